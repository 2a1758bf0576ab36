#pragma once
// What a skin may hand to the desktop.

#include <string>

#include "SkinEngine/SkinFolders.h"

namespace Tarsk::AppEngine
{

// Hands an address or a file or folder to the desktop's opener for a skin: only while the user's click or key
// press is handled (or just after), and once per gesture. Addresses are checked by their parts: web pages
// ("http", "https") and mail ("mailto") in their plain forms only (System::CheckDesktopAddress). Local paths
// must be files or folders the skin may show (its folders, the application's folders, what the user picked),
// checked as they are reached; of files only documents (web pages, PDF, text, pictures), never what the
// desktop might run. reveal opens the folder that holds the target. False with refusal set when nothing was
// started.
bool OpenForSkin(const char* target, bool reveal, const CSkinFolders& folders, std::string& refusal);

}  // namespace Tarsk::AppEngine
