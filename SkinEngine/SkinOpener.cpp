#include "SkinEngine/SkinOpener.h"

#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/FilePath.h"
#include "core/SystemUtilities.h"
#include "gui/UserGesture.h"

namespace Tarsk::AppEngine
{

namespace
{

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()))
        return entry->pw_dir ? entry->pw_dir : "";
    return std::string();
}

// The address with its %XX escapes decoded ('+' stays: it is no path character anyway).
std::string Decoded(const char* address)
{
    std::string text;
    for (const char* c = address; *c; ++c)
    {
        auto hex = [](char h) -> int
        {
            if (h >= '0' && h <= '9')
                return h - '0';
            if (h >= 'a' && h <= 'f')
                return h - 'a' + 10;
            if (h >= 'A' && h <= 'F')
                return h - 'A' + 10;
            return -1;
        };
        if (c[0] == '%' && c[1] && c[2] && hex(c[1]) >= 0 && hex(c[2]) >= 0)
        {
            text += static_cast<char>(hex(c[1]) * 16 + hex(c[2]));
            c += 2;
        }
        else
            text += *c;
    }
    return text;
}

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

// An address that names the user's home folder (the user's name and where the files are) tells a web site
// what it has no business knowing.
bool CarriesHomeFolder(const char* address)
{
    std::string home = HomeFolder();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    if (home.size() <= 1)
        return false;
    return std::strstr(address, home.c_str()) != nullptr || Decoded(address).find(home) != std::string::npos;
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
    std::string handed;
    if (System::IsWebAddress(target))
    {
        if (reveal)
        {
            refusal = shown + ": a web address has no folder to show";
            return false;
        }
        if (CarriesHomeFolder(target))
        {
            refusal = shown + ": the address carries the user's home folder; it is not opened";
            return false;
        }
        handed = shown;
    }
    else if (System::HasURLScheme(target))
    {
        refusal = shown + ": only web addresses and the skin's own files are opened";
        return false;
    }
    else
    {
        std::string error;
        if (!folders.ResolveExisting(target, handed, error))
        {
            refusal = error + "; it is not opened";
            return false;
        }
        if (!reveal && !System::IsDirectory(handed.c_str()) && !IsShownDocument(handed))
        {
            refusal = shown + ": only documents (web pages, PDF, text, pictures) and folders are opened";
            return false;
        }
        if (reveal)
        {
            // The folder shown must lie inside the skin folders as well.
            System::CFilePath parent(handed.c_str());
            parent.RemoveLastComponent();
            std::string shownFolder;
            if (!folders.ResolveExisting(parent.GetPath(), shownFolder, error))
            {
                refusal = shown + ": its folder is outside the skin folders; it is not shown";
                return false;
            }
        }
    }
    if (!GUI::CUserGesture::Consume(owner))
    {
        refusal = shown + ": opened only when the user clicks or types, once each time";
        return false;
    }
    if (!System::OpenWithApplication(handed.c_str(), reveal ? "Finder" : nullptr))
    {
        refusal = shown + ": the desktop's opener could not be started";
        return false;
    }
    return true;
}

}  // namespace Tarsk::AppEngine
