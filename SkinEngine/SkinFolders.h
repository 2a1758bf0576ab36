#pragma once
// Where a skin's files may be, and where a running skin may read, write and show files.
// The skin's own files (documents, images, fonts, scripts, sub-skins) lie inside the skin's own folder or the
// skin folders the application allows (the factory and the user skins), every link resolved on both sides:
// skins come from strangers and their folders may ship links of their own. While it runs, a skin (its actions
// and its scripts) reads those folders, the application's data folders and the files the user picked in its
// dialogs, and writes only inside the data folders (never into a skin folder) or to files the user picked.
// Every such file is checked as it is opened, so that a link swapped in after a check leads nowhere.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/FileAccessRules.h"

namespace Tarsk::Core
{
class IMessageLog;
}

namespace Tarsk::AppEngine
{

class CSkinFolders
{
public:
    // Files a skin names are read up to this size.
    static constexpr int64_t kMaxFileSize = int64_t(64) << 20;

    CSkinFolders() = default;
    // roots: the allowed skin folders; baseFolder: the skin's own folder, also where relative paths start;
    // rules: the application's folders for the running skin (the skin folders are added to them as folders
    // read and never written).
    CSkinFolders(const std::vector<std::string>& roots, const std::string& baseFolder,
                 const System::CFileAccessRules& rules = System::CFileAccessRules());

    const std::vector<std::string>& GetRoots() const { return m_roots; }
    const std::string& GetBaseFolder() const { return m_baseFolder; }
    bool IsEmpty() const { return m_roots.empty(); }

    // A regular file of at most kMaxFileSize bytes inside the skin folders: resolved receives its path with
    // every link resolved, for a reader that opens it with System::OpenResolvedFile. Otherwise false with
    // error naming the path and the reason.
    bool ResolveFile(const char* path, std::string& resolved, std::string& error) const;
    // The check and the read in one, for the skin's own files (at most maxSize bytes).
    bool ReadFile(const char* path, int64_t maxSize, std::string& content, std::string& error) const;

    // What the running skin may read, write and show.
    const System::CFileAccessRules& GetRules() const { return m_rules; }

private:
    std::vector<std::string> m_roots;
    std::string m_baseFolder;
    System::CFileAccessRules m_rules;
};

// Messages that a skin may cause again and again (a timer that fails at every tick) go to the log once.
class CReportOnce
{
public:
    void Report(Core::IMessageLog* log, int32_t kind, const std::string& text);

private:
    std::unordered_set<std::string> m_reported;
};

}  // namespace Tarsk::AppEngine
