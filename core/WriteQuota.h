#pragma once
// How much a skin writes, and how often. A skin writes only inside the plug-in's documents folder (and to files
// the user picked), but without a bound a timer writing large files fills the disk, and one rewriting a file
// every few milliseconds keeps the disk flushing. So each skin has a share of the folders it may write, in
// bytes and in files (folders made count as files), kept for the skin across its loads in one process; and
// what it writes unasked (from timers, triggers, scripts no click started) goes at a bounded rate. Past
// either the write is refused before anything of it is written, the old file stays as it was, and the skin's
// log says so once.
//
// The share counts what is on the disk at every moment: a file being written holds its bytes from the first
// one written (its temporary file lies beside the old file until it replaces it), a write that fails gives
// back all it held, and the writes a skin leaves unfinished when it is unloaded are dropped.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace Tarsk::System
{

// What one skin has written into the folders it may write: every file it wrote, with its size, and what its
// writes under way hold.
class CWriteAccount
{
public:
    static constexpr int64_t kMaxBytes = int64_t(32) << 20;
    static constexpr int64_t kMaxFiles = 256;

    // The account of the skin whose document is at key (a resolved path), shared by every load of that skin
    // in this process; a fresh one of its own for an empty key.
    static std::shared_ptr<CWriteAccount> ForSkin(const std::string& key);

    // The files written and what the files being written hold so far.
    int64_t GetBytes() const;
    // The files written, the folders made and the new files being written.
    int64_t GetFiles() const;

private:
    friend class CWriteQuota;
    friend class CWriteTicket;

    mutable std::mutex m_lock;
    std::unordered_map<std::string, int64_t> m_files;
    int64_t m_bytes = 0;
    int64_t m_folders = 0;
    int64_t m_newFiles = 0;  // writes under way of files not written before
};

class CWriteTicket;

// One load of a skin: its account, whether the user asked for what it writes now, its rate of unasked writes
// and where its refusals are told. Shared by every copy of the skin's file rules (CFileAccessRules).
class CWriteQuota
{
public:
    // Writes no gesture of the user started: this many at once, then one each interval.
    static constexpr int kUnaskedBurst = 8;
    static constexpr int64_t kUnaskedIntervalMs = 1000;

    // Null: an account of its own.
    explicit CWriteQuota(std::shared_ptr<CWriteAccount> account = nullptr);
    // Closes the quota (Close).
    ~CWriteQuota();
    CWriteQuota(const CWriteQuota&) = delete;
    CWriteQuota& operator=(const CWriteQuota&) = delete;

    // True while the user's click or key asked for what the skin does now (none: never).
    void SetAsked(std::function<bool()> asked) { m_asked = std::move(asked); }
    // Where refusals are told, each kind once (none: nowhere).
    void SetReport(std::function<void(const std::string&)> report);
    const std::shared_ptr<CWriteAccount>& GetAccount() const { return m_account; }

    // Each write of a file at path (resolved; counted: it lies in the folders the account covers) begins here,
    // before anything of it is written: the rate of unasked writes, and for a counted file not written before
    // one of the account's files, which the ticket holds until it finishes. The ticket then holds the bytes the
    // file is given room for (CWriteTicket::Grow) and gives everything back unless it finishes. Refused: false
    // with error, which is empty once the skin's log was told of the refusal.
    bool BeginWrite(const std::string& path, bool counted, CWriteTicket& ticket, std::string& error);
    // Folders about to be made; those that could not be made are given back.
    bool AddFolders(int64_t count, bool counted, std::string& error);
    void GiveBackFolders(int64_t count);

    // The skin is unloaded: every write under way is dropped (its temporary file removed through its ticket)
    // and gives back what it held, and nothing more is written through this quota.
    void Close();

    // For tests: the milliseconds of a steady clock (null: the system's).
    static void SetClockForTests(int64_t (*now)());

private:
    friend class CWriteTicket;
    enum EKind
    {
        kFull,
        kRate,
        kKinds
    };
    // What the quota's tickets share with it, whichever goes first.
    struct SState
    {
        std::mutex lock;
        std::function<void(const std::string&)> report;
        bool reported[kKinds] = {};
        bool closed = false;
        std::set<CWriteTicket*> writes;
    };
    static bool Refuse(SState& state, EKind kind, std::string& error);

    std::shared_ptr<CWriteAccount> m_account;
    std::shared_ptr<SState> m_state = std::make_shared<SState>();
    std::function<bool()> m_asked;
    std::mutex m_rateLock;
    double m_tokens = kUnaskedBurst;
    int64_t m_lastRefill = -1;
};

// One write under way, begun by CWriteQuota::BeginWrite: what its file holds on the disk counts against the
// skin's account (when the file is counted) from the first byte, and goes back to it unless Finish says the file
// replaced the old one. Used on one thread at a time, with its quota's other writes.
class CWriteTicket
{
public:
    CWriteTicket() = default;
    ~CWriteTicket() { Release(); }
    CWriteTicket(const CWriteTicket&) = delete;
    CWriteTicket& operator=(const CWriteTicket&) = delete;

    bool IsActive() const { return bool(m_state); }
    // The file may hold size bytes from now (its temporary file, before anything more of it is written): false,
    // and nothing more held, when the account has no room for them or the quota was closed. The error is empty
    // once the skin's log was told.
    bool Grow(int64_t size, std::string& error);
    int64_t GetHeld() const { return m_held; }
    // Called (once, on the thread of the quota's Close) when the quota drops the write: removes what the write
    // left on the disk.
    void SetDiscard(std::function<void()> discard) { m_discard = std::move(discard); }
    // The file replaced the old one and holds size bytes (at most what it held): they count for its path from
    // now, instead of the old file's.
    void Finish(int64_t size);
    // Gives back everything held; the ticket is inactive afterwards.
    void Release();

private:
    friend class CWriteQuota;
    // Gives back what the write holds in the account; the caller holds the state's lock.
    void GiveBack();

    std::shared_ptr<CWriteQuota::SState> m_state;
    std::shared_ptr<CWriteAccount> m_account;
    std::function<void()> m_discard;
    std::string m_path;
    bool m_counted = false;
    bool m_newFile = false;
    int64_t m_held = 0;
};

}  // namespace Tarsk::System
