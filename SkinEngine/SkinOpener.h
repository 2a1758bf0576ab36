#pragma once
// What a skin may hand to the desktop.

#include <string>

#include "SkinEngine/SkinFolders.h"

namespace Tarsk::AppEngine
{

// Hands a web address, or a file or folder inside the skin folders, to the desktop's opener for a skin:
// only in the chain a control of that skin (owner) runs for the user's click or key press, or that the
// user's answer in a box it showed runs, and once per gesture (gui/UserGesture.h). A web address
// that carries the user's home folder is refused, no local path outside the skin folders is handed on, and
// of the skin's own files only documents (web pages, PDF, text, pictures) and folders, never what the
// desktop might run.
// reveal opens the folder that holds the target. False with refusal set when nothing was started.
bool OpenForSkin(const char* target, bool reveal, const CSkinFolders& folders, const void* owner,
                 std::string& refusal);

}  // namespace Tarsk::AppEngine
