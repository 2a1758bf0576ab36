#pragma once
// Where a skin's files may be: the skin's own folder and the skin folders the application allows (the
// factory and the user skins), every link resolved on both sides. Skins come from strangers and their folders
// may ship links of their own; a file a skin names outside these folders is not read, and nothing outside
// them is handed to the desktop.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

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
    // roots: the allowed skin folders; baseFolder: the skin's own folder, also where relative paths start.
    CSkinFolders(const std::vector<std::string>& roots, const std::string& baseFolder);

    const std::vector<std::string>& GetRoots() const { return m_roots; }
    const std::string& GetBaseFolder() const { return m_baseFolder; }
    bool IsEmpty() const { return m_roots.empty(); }

    // A regular file of at most kMaxFileSize bytes inside the folders: resolved receives its path with
    // every link resolved. Otherwise false with error naming the path and the reason.
    bool ResolveFile(const char* path, std::string& resolved, std::string& error) const;
    // An existing file or folder inside the folders, the same way.
    bool ResolveExisting(const char* path, std::string& resolved, std::string& error) const;

private:
    bool Resolve(const char* path, bool fileOnly, std::string& resolved, std::string& error) const;

    std::vector<std::string> m_roots;
    std::string m_baseFolder;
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
