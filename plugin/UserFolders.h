#pragma once
// Where the user's own folders are: the base of per-user preferences and the documents folder, as the
// desktop's conventions give them. Each answer is a new[] text that the caller frees, or null when the
// system gives no such folder (no home folder at all). Nothing is created here.

namespace Tarsk::Audio::Plugin
{

// $HOME when it is an absolute path, else the home folder of the user's account entry.
char* CreateUserHomeFolder();
// $XDG_CONFIG_HOME when it is an absolute path, else <home>/.config.
char* CreateUserPreferencesBaseFolder();
// XDG_DOCUMENTS_DIR of <preferences base>/user-dirs.dirs when it names an absolute folder (directly or
// below "$HOME"), else <home>/Documents.
char* CreateUserDocumentsFolder();

}  // namespace Tarsk::Audio::Plugin
