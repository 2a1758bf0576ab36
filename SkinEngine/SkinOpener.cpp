#include "SkinEngine/SkinOpener.h"

#include <strings.h>

#include "core/DesktopAddress.h"
#include "core/FilePath.h"
#include "core/SystemUtilities.h"
#include "gui/UserGesture.h"

namespace Tarsk::AppEngine
{

namespace
{

// The kinds of document a skin may show from its own folder. Anything else could be something the
// desktop runs rather than shows (a program, an archive of one, a script, a launcher).
bool IsShownDocument(const std::string& path)
{
    static const char* const kExtensions[] = {".html", ".htm", ".pdf", ".txt", ".md",
                                              ".rtf",  ".png", ".jpg", ".jpeg"};
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    for (const char* extension : kExtensions)
        if (strcasecmp(path.c_str() + dot, extension) == 0)
            return true;
    return false;
}

}  // namespace

bool OpenForSkin(const char* target, bool reveal, const CSkinFolders& folders, const void* owner,
                 std::string& refusal)
{
    refusal.clear();
    const std::string shown = target ? target : "";
    if (shown.empty())
    {
        refusal = "nothing to open";
        return false;
    }
    // What goes to the opener is exactly what was checked here: the address built again from its parts, or
    // the resolved path of the document or folder shown.
    std::string handed;
    switch (System::CheckDesktopAddress(target, handed, refusal))
    {
    case System::EDesktopAddress::kRefused:
        return false;
    case System::EDesktopAddress::kWeb:
    case System::EDesktopAddress::kMail:
        if (reveal)
        {
            refusal = shown + ": an address has no folder to show";
            return false;
        }
        break;
    case System::EDesktopAddress::kLocalPath:
    {
        std::string error;
        bool folder = false;
        if (!folders.GetRules().ResolveShown(target, handed, folder, error))
        {
            refusal = error + "; it is not opened";
            return false;
        }
        if (!reveal && !folder && !IsShownDocument(handed))
        {
            refusal = shown + ": only documents (web pages, PDF, text, pictures) and folders are opened";
            return false;
        }
        if (reveal)
        {
            // The folder shown must be one the skin may show as well; it is what the opener gets.
            System::CFilePath parent(handed.c_str());
            parent.RemoveLastComponent();
            std::string shownFolder;
            if (!folders.GetRules().ResolveShown(parent.GetPath(), shownFolder, folder, error) || !folder)
            {
                refusal = shown + ": its folder is outside the folders a skin may show; it is not shown";
                return false;
            }
            handed = shownFolder;
        }
        break;
    }
    }
    if (!GUI::CUserGesture::Consume(owner))
    {
        refusal = shown + ": opened only when the user clicks or types, once each time";
        return false;
    }
    if (!System::OpenWithApplication(handed.c_str(), nullptr))
    {
        refusal = shown + ": the desktop's opener could not be started";
        return false;
    }
    return true;
}

}  // namespace Tarsk::AppEngine
