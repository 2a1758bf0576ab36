#pragma once
// Where the user's own folders are: the home, the base of per-user preferences, the per-user data (library)
// folder and the documents folder, as the desktop's conventions give them. Each answer is a new[] text that the
// caller frees, or null when the system gives no such folder (no home folder at all). Nothing is created here.

namespace Tarsk::System
{

// $HOME when it is an absolute path, else the home folder of the user's account entry.
char* CreateUserHomeFolder();
// $XDG_CONFIG_HOME when it is an absolute path, else <home>/.config.
char* CreateUserPreferencesBaseFolder();
// $XDG_DATA_HOME when it is an absolute path, else <home>/.local/share.
char* CreateUserLibraryFolder();
// XDG_DOCUMENTS_DIR of <preferences base>/user-dirs.dirs when it names an absolute folder (directly or
// below "$HOME"), else <home>/Documents.
char* CreateUserDocumentsFolder();

}  // namespace Tarsk::System
