#pragma once
// Reaching the desktop: the standard per-user and machine-wide folders, and handing a document, a folder or a
// web address to the desktop's open command. Free operations without state; no user-interface objects.

#include <cstdint>
#include <string>

namespace Tarsk::System
{

// Each folder operation sets folder to null first; on success it receives a new[] text that the caller
// frees with delete[], normalized as a file path ("/" separators, no repeated "/"). Null when the system
// has no such folder (no home folder at all).

// Per-user settings: $XDG_CONFIG_HOME, else ~/.config.
void GetUserPreferencesFolder(char*& folder);
// Per-user data: $XDG_DATA_HOME, else ~/.local/share.
void GetUserLibraryFolder(char*& folder);
// The XDG documents folder (user-dirs.dirs), else ~/Documents.
void GetUserDocumentsFolder(char*& folder);
// The machine-wide program folder, "/usr/lib"; the program-files variants give the same folder.
void GetApplicationsFolder(char*& folder);
void GetProgramFilesFolder(char*& folder);
void GetProgramFilesFolderX86(char*& folder);

// Opens target with the desktop's default handler ("xdg-open", started without a shell, in a session of its
// own, with GetOpenArgument's argument). The opener is watched for a quarter of a second, long enough to hear
// that no program opens the target (false), and never waited for beyond: one that stays in the foreground for
// as long as the document is open counts as started (true). Refused targets answer false without starting
// anything.
bool OpenWithApplication(const char* target, const char* application);

// What OpenWithApplication hands the opener for target, checked: false (argument empty) when it refuses.
// Targets often come from skins, so:
//  - the caller never chooses the program: the application "Finder" with a target reveals the target by
//    opening the folder that contains it; any other application name is ignored; an application without a
//    target answers false;
//  - "http"/"https" and "mailto" addresses pass CheckDesktopAddress, and the address it builds again from the
//    checked parts is the argument, never the text given; other schemes are refused;
//  - of local paths only existing folders and regular files that no desktop would run (not executable, not
//    ".desktop" files, not links to those), without control characters; a relative path is taken from the
//    current folder and handed on as an absolute path, so that it can never read as an option.
bool GetOpenArgument(const char* target, const char* application, std::string& argument);

// Whether target starts with "scheme:", the scheme as URLs spell it (a letter, then letters, digits, "+",
// "-" or ".").
bool HasURLScheme(const char* target);

// How many open commands this process has started; tests wait for their stand-in to report that many.
uint64_t GetOpenCommandsStarted();

}  // namespace Tarsk::System
