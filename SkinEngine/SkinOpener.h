#pragma once
// What a skin may hand to the desktop.

#include <string>

#include "SkinEngine/SkinFolders.h"

namespace Tarsk::AppEngine
{

// Hands a web address, or a file or folder inside the skin folders, to the desktop's opener for a skin:
// only while the user's click or key press is handled (or just after), and once per gesture. A web address
// that carries the user's home folder is refused, no local path outside the skin folders is handed on, and
// of the skin's own files only documents (web pages, PDF, text, pictures) and folders, never what the
// desktop might run.
// reveal opens the folder that holds the target. False with refusal set when nothing was started.
bool OpenForSkin(const char* target, bool reveal, const CSkinFolders& folders, std::string& refusal);

}  // namespace Tarsk::AppEngine
