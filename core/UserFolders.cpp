#include "core/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/RegularFile.h"
#include "core/TextCopy.h"

namespace Tarsk::System
{

namespace
{

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

std::string GetHome()
{
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home))
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        IsAbsolute(result->pw_dir))
        return result->pw_dir;
    return std::string();
}

// The variable when it holds an absolute path, else <home>/<fallback>; "" when neither is there.
std::string GetBaseFolder(const char* variable, const std::string& home, const char* fallback)
{
    const char* value = std::getenv(variable);
    if (IsAbsolute(value))
        return value;
    return home.empty() ? std::string() : home + "/" + fallback;
}

std::string GetPreferencesBase(const std::string& home) { return GetBaseFolder("XDG_CONFIG_HOME", home, ".config"); }

// The value of one line `XDG_DOCUMENTS_DIR="..."`, unquoted and unescaped; false when the line is not
// that assignment or its value is not a plain quoted text.
bool ParseDocumentsLine(const std::string& line, std::string& value)
{
    static const char kKey[] = "XDG_DOCUMENTS_DIR";
    size_t pos = line.find_first_not_of(" \t");
    if (pos == std::string::npos || line.compare(pos, sizeof(kKey) - 1, kKey) != 0)
        return false;
    pos = line.find_first_not_of(" \t", pos + sizeof(kKey) - 1);
    if (pos == std::string::npos || line[pos] != '=')
        return false;
    pos = line.find_first_not_of(" \t", pos + 1);
    if (pos == std::string::npos || line[pos] != '"')
        return false;
    value.clear();
    for (++pos; pos < line.size(); ++pos)
    {
        const char c = line[pos];
        if (c == '"')
            return true;
        if (c == '\\' && pos + 1 < line.size())
            ++pos;
        value += line[pos];
    }
    return false;  // no closing quote
}

// The documents folder that user-dirs.dirs names, or "" when it names none we can use. Only "$HOME" is
// expanded: the file is data, never a shell script.
std::string ReadDocumentsFolder(const std::string& preferencesBase, const std::string& home)
{
    if (preferencesBase.empty())
        return std::string();
    // A few hundred bytes as the desktop writes it; the file is read at every plug-in instance's creation,
    // so one of any other size is not read at all.
    constexpr int64_t kMaxUserDirsFileSize = int64_t(64) << 10;
    std::string content;
    std::string error;
    if (!System::ReadRegularFile((preferencesBase + "/user-dirs.dirs").c_str(), kMaxUserDirsFileSize, content, error))
        content.clear();
    std::istringstream file(content);
    std::string line;
    std::string found;
    while (std::getline(file, line))
    {
        std::string value;
        if (ParseDocumentsLine(line, value))
            found = value;  // the last assignment wins, as in a shell
    }
    if (found.compare(0, 5, "$HOME") == 0 && (found.size() == 5 || found[5] == '/'))
    {
        // "$HOME/" alone means the folder is disabled: fall back to the default.
        if (home.empty() || found.find_first_not_of('/', 5) == std::string::npos)
            return std::string();
        return home + found.substr(5);
    }
    return IsAbsolute(found.c_str()) ? found : std::string();
}

}  // namespace

char* CreateUserHomeFolder()
{
    const std::string home = GetHome();
    return home.empty() ? nullptr : CoreUtilities::CopyText(home.c_str());
}

char* CreateUserPreferencesBaseFolder()
{
    const std::string base = GetPreferencesBase(GetHome());
    return base.empty() ? nullptr : CoreUtilities::CopyText(base.c_str());
}

char* CreateUserLibraryFolder()
{
    const std::string library = GetBaseFolder("XDG_DATA_HOME", GetHome(), ".local/share");
    return library.empty() ? nullptr : CoreUtilities::CopyText(library.c_str());
}

char* CreateUserDocumentsFolder()
{
    const std::string home = GetHome();
    std::string documents = ReadDocumentsFolder(GetPreferencesBase(home), home);
    if (documents.empty() && !home.empty())
        documents = home + "/Documents";
    return documents.empty() ? nullptr : CoreUtilities::CopyText(documents.c_str());
}

}  // namespace Tarsk::System
