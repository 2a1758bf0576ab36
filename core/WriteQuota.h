#pragma once
// How much a skin writes, and how often. A skin writes only inside the plug-in's documents folder (and to files
// the user picked), but without a bound a timer writing large files fills the disk, and one rewriting a file
// every few milliseconds keeps the disk flushing. So each skin has a share of the folders it may write, in
// bytes and in files (folders made count as files), kept for the skin across its loads in one process; and
// what it writes unasked (from timers, triggers, scripts no click started) goes at a bounded rate. Past
// either the write is refused before anything of it is written, the old file stays as it was, and the skin's
// log says so once.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Tarsk::System
{

// What one skin has written into the folders it may write: every file it wrote, with its size.
class CWriteAccount
{
public:
    static constexpr int64_t kMaxBytes = int64_t(32) << 20;
    static constexpr int64_t kMaxFiles = 256;

    // The account of the skin whose document is at key (a resolved path), shared by every load of that skin
    // in this process; a fresh one of its own for an empty key.
    static std::shared_ptr<CWriteAccount> ForSkin(const std::string& key);

    int64_t GetBytes() const;
    int64_t GetFiles() const;

private:
    friend class CWriteQuota;

    mutable std::mutex m_lock;
    std::unordered_map<std::string, int64_t> m_files;
    int64_t m_bytes = 0;
    int64_t m_folders = 0;
};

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

    // True while the user's click or key asked for what the skin does now (none: never).
    void SetAsked(std::function<bool()> asked) { m_asked = std::move(asked); }
    // Where refusals are told, each kind once (none: nowhere).
    void SetReport(std::function<void(const std::string&)> report) { m_report = std::move(report); }
    const std::shared_ptr<CWriteAccount>& GetAccount() const { return m_account; }

    // Each write of a file at path (resolved; counted: it lies in the folders the account covers) asks
    // BeginWrite before anything of it is written, and EndWrite with its final size before it replaces the
    // old file. Refused: false with error, which is empty once the skin's log was told of the refusal.
    bool BeginWrite(const std::string& path, bool counted, std::string& error);
    // The most bytes the file at path may hold: what the account has left, what it held before given back.
    int64_t GetRoom(const std::string& path, bool counted) const;
    bool EndWrite(const std::string& path, bool counted, int64_t size, std::string& error);
    // Folders about to be made.
    bool AddFolders(int64_t count, bool counted, std::string& error);

    // For tests: the milliseconds of a steady clock (null: the system's).
    static void SetClockForTests(int64_t (*now)());

private:
    enum EKind
    {
        kFull,
        kRate,
        kKinds
    };
    bool Refuse(EKind kind, std::string& error);

    std::shared_ptr<CWriteAccount> m_account;
    std::function<bool()> m_asked;
    std::function<void(const std::string&)> m_report;
    std::mutex m_lock;
    double m_tokens = kUnaskedBurst;
    int64_t m_lastRefill = -1;
    bool m_reported[kKinds] = {};
};

}  // namespace Tarsk::System
