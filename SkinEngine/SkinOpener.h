#pragma once
// What a skin may hand to the desktop.

#include <string>

#include "SkinEngine/SkinFolders.h"

namespace Tarsk::AppEngine
{

// Hands an address or a file or folder to the desktop's opener for a skin: only in the chain a control of
// that skin (owner) runs for the user's click or key press, or that the user's answer in a box it showed
// runs, and once per gesture (gui/UserGesture.h). Addresses are checked by their parts: web pages ("http",
// "https") and mail ("mailto") in their plain forms only (System::CheckDesktopAddress). Local paths must be
// files or folders the skin may show (its folders, the application's folders, what the user picked),
// checked as they are reached; of files only documents (web pages, PDF, text, pictures), never what the
// desktop might run. reveal opens the folder that holds the target. False with refusal set when nothing was
// started.
bool OpenForSkin(const char* target, bool reveal, const CSkinFolders& folders, const void* owner,
                 std::string& refusal);

}  // namespace Tarsk::AppEngine
