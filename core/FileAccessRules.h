#pragma once
// Where content from outside (a skin and its scripts) may read, write and show files while it runs: inside
// the folders its owner allows, and the files the user picked in a file dialog it opened. Every read and write
// goes through here and is checked as it is opened (ConfinedFile.h), so that a link swapped in after a check
// leads nowhere.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/WriteQuota.h"

namespace Tarsk::System
{

class CPendingFile;

// The files and folders the user picked in file dialogs: the user's choice grants access to that path (and
// to nothing else around it). Shared by every copy of the rules of one skin.
class CUserPicks
{
public:
    // An absolute path a dialog answered. An existing one is kept with its links resolved (a link the user
    // picked counts where it leads); a new file's name is kept under its resolved folder.
    void Add(const char* path);
    bool Contains(const std::string& resolvedPath) const;

private:
    mutable std::mutex m_lock;
    std::set<std::string> m_paths;
};

class CFileAccessRules
{
public:
    // Folders whose files and sub-folders may be read and shown, never written.
    void SetReadFolders(const std::vector<std::string>& folders) { m_readFolders = folders; }
    // Folders inside which files may be written (and read and shown) and missing folders created.
    void SetWriteFolders(const std::vector<std::string>& folders) { m_writeFolders = folders; }
    // Folders never written, even inside a write folder (the skin folders, the presets, the preferences).
    void SetProtectedFolders(const std::vector<std::string>& folders) { m_protectedFolders = folders; }
    void AddReadFolder(const std::string& folder) { m_readFolders.push_back(folder); }
    void AddProtectedFolder(const std::string& folder) { m_protectedFolders.push_back(folder); }
    // Where relative paths start; none: relative paths are refused.
    void SetBaseFolder(const std::string& folder) { m_baseFolder = folder; }
    // The record of the user's picks; the rules start without one (nothing picked counts).
    void SetUserPicks(std::shared_ptr<CUserPicks> picks) { m_picks = std::move(picks); }
    // What the skin may write and how often (WriteQuota.h); the rules start with a quota of their own, which
    // their copies share.
    void SetWriteQuota(std::shared_ptr<CWriteQuota> quota) { m_quota = std::move(quota); }
    const std::shared_ptr<CWriteQuota>& GetWriteQuota() const { return m_quota; }

    const std::vector<std::string>& GetReadFolders() const { return m_readFolders; }
    const std::vector<std::string>& GetWriteFolders() const { return m_writeFolders; }
    const std::vector<std::string>& GetProtectedFolders() const { return m_protectedFolders; }
    const std::string& GetBaseFolder() const { return m_baseFolder; }
    const std::shared_ptr<CUserPicks>& GetUserPicks() const { return m_picks; }

    // Records a path the user picked in a dialog (absolute, as the dialog answered it). Without a record of
    // picks nothing is kept.
    void Pick(const char* path) const;

    // Reading: a regular file of at most maxSize bytes inside a read or write folder, or picked by the user;
    // a read-only descriptor, opened so that what is opened is what was checked. resolved receives the path
    // with its links resolved. -1 with error naming path and the reason otherwise.
    int OpenFile(const char* path, int64_t maxSize, std::string& resolved, std::string& error) const;
    bool ReadFile(const char* path, int64_t maxSize, std::string& content, std::string& error) const;
    // The resolved path of a file that may be read, for a reader that opens resolved paths itself
    // (OpenResolvedFile), without opening it.
    bool ResolveForReading(const char* path, std::string& resolved, std::string& error) const;

    // Writing: text saved under a temporary name and renamed over path. Path lies inside a write folder and
    // outside the protected ones (its missing folders are created), or is a file the user picked. Every
    // write goes through the rules' quota: inside the write folders the skin's share of bytes and files, and
    // for writes the user did not ask for, their rate. A refused write writes nothing; error is empty when the
    // refusal was told to the skin's log already (the quota's).
    bool SaveFile(const char* path, const std::string& text, std::string& error) const;
    // A file written piece by piece: its pending file begun (with the old content first when appending, the
    // copy held by the ticket before it is made) and its ticket begun with the quota. Before each write the
    // writer grows the ticket to the size the file will have (GrowWrite); CommitWrite replaces the old file
    // unless the file, or the most it was asked to hold (attempted), passes what it may hold, in which case the
    // pending file is dropped and the old one stays. Either way the ticket ends: what the file holds counts for
    // its path, or everything goes back. The quota's Close drops a write still under way.
    static constexpr int64_t kMaxWrittenFileSize = int64_t(64) << 20;
    bool BeginWrite(const char* path, bool append, CPendingFile& file, CWriteTicket& ticket,
                    std::string& error) const;
    static bool GrowWrite(CWriteTicket& ticket, int64_t size, std::string& error);
    bool CommitWrite(CPendingFile& file, CWriteTicket& ticket, int64_t attempted, std::string& error) const;
    // Where path would be written (resolved folder and plain name), its missing folders created, for a writer
    // that fills a pending file itself.
    bool ResolveForWriting(const char* path, std::string& folder, std::string& name, std::string& error) const;

    // A missing folder is created (with its missing parents) inside a write folder, outside the protected
    // ones, each counted by the quota. True when the folder exists afterwards; an existing folder answers
    // true wherever it is.
    bool CreateFolder(const char* path, std::string& error) const;

    // Showing: an existing file or folder inside a read or write folder, or picked by the user, reached
    // without a link swapped in after the check; resolved receives its path with its links resolved.
    bool ResolveShown(const char* path, std::string& resolved, bool& folder, std::string& error) const;

    // path made absolute against the base folder, normalized; "" when that is impossible.
    std::string MakeAbsolute(const char* path) const { return Absolute(path); }

private:
    // Where a write goes, and whether the quota's share counts it.
    struct SWrite
    {
        std::string folder;
        std::string name;
        std::string target;
        bool counted = false;
    };
    // Resolves a write's place (its missing folders made) and asks the quota to begin it.
    bool BeginCountedWrite(const char* path, SWrite& write, CWriteTicket& ticket, std::string& error) const;
    std::string Absolute(const char* path) const;
    bool IsPicked(const std::string& resolvedPath) const;
    bool InsideAny(const std::string& resolvedPath, const std::vector<std::string>& folders) const;
    bool Readable(const std::string& resolvedPath) const;
    bool Writable(const std::string& resolvedPath) const;

    std::vector<std::string> m_readFolders;
    std::vector<std::string> m_writeFolders;
    std::vector<std::string> m_protectedFolders;
    std::string m_baseFolder;
    std::shared_ptr<CUserPicks> m_picks;
    std::shared_ptr<CWriteQuota> m_quota = std::make_shared<CWriteQuota>();
};

}  // namespace Tarsk::System
