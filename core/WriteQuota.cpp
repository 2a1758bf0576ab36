#include "core/WriteQuota.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>

namespace Tarsk::System
{

namespace
{

std::atomic<int64_t (*)()> g_clock{nullptr};

int64_t NowMs()
{
    if (int64_t (*now)() = g_clock.load())
        return now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The skins of one process are a handful; the accounts of the least recently loaded ones that nothing holds
// make room for new ones.
constexpr size_t kMaxAccounts = 64;

struct SAccounts
{
    std::mutex lock;
    std::list<std::pair<std::string, std::shared_ptr<CWriteAccount>>> recent;  // most recent first
};

SAccounts& Accounts()
{
    static SAccounts accounts;
    return accounts;
}

}  // namespace

// ---- the account

std::shared_ptr<CWriteAccount> CWriteAccount::ForSkin(const std::string& key)
{
    if (key.empty())
        return std::make_shared<CWriteAccount>();
    SAccounts& accounts = Accounts();
    std::lock_guard<std::mutex> lock(accounts.lock);
    auto& recent = accounts.recent;
    for (auto it = recent.begin(); it != recent.end(); ++it)
        if (it->first == key)
        {
            recent.splice(recent.begin(), recent, it);
            return recent.front().second;
        }
    if (recent.size() >= kMaxAccounts)
    {
        auto unused = std::find_if(recent.rbegin(), recent.rend(),
                                   [](const auto& entry) { return entry.second.use_count() == 1; });
        // Every account in use: the skin gets one of its own, as before it was kept.
        if (unused == recent.rend())
            return std::make_shared<CWriteAccount>();
        recent.erase(std::next(unused).base());
    }
    recent.emplace_front(key, std::make_shared<CWriteAccount>());
    return recent.front().second;
}

int64_t CWriteAccount::GetBytes() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bytes;
}

int64_t CWriteAccount::GetFiles() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return int64_t(m_files.size()) + m_folders;
}

// ---- one load's quota

CWriteQuota::CWriteQuota(std::shared_ptr<CWriteAccount> account)
    : m_account(account ? std::move(account) : std::make_shared<CWriteAccount>())
{
}

void CWriteQuota::SetClockForTests(int64_t (*now)())
{
    g_clock.store(now);
}

bool CWriteQuota::Refuse(EKind kind, std::string& error)
{
    error = kind == kFull ? "not written: a skin writes at most " + std::to_string(CWriteAccount::kMaxBytes >> 20) +
                                " MiB in " + std::to_string(CWriteAccount::kMaxFiles) +
                                " files and folders into the plug-in's documents folder"
                          : "not written: without the user's click a skin writes at most " +
                                std::to_string(kUnaskedBurst) + " files at once, then one a second";
    if (!m_report)
        return false;
    bool tell = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        tell = !m_reported[kind];
        m_reported[kind] = true;
    }
    if (tell)
        m_report("Files " + error);
    error.clear();
    return false;
}

bool CWriteQuota::BeginWrite(const std::string& path, bool counted, std::string& error)
{
    error.clear();
    if (!m_asked || !m_asked())
    {
        bool allowed = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const int64_t now = NowMs();
            if (m_lastRefill >= 0 && now > m_lastRefill)
                m_tokens = std::min(double(kUnaskedBurst),
                                    m_tokens + double(now - m_lastRefill) / double(kUnaskedIntervalMs));
            m_lastRefill = now;
            allowed = m_tokens >= 1;
            if (allowed)
                m_tokens -= 1;
        }
        if (!allowed)
            return Refuse(kRate, error);
    }
    if (!counted)
        return true;
    bool room = false;
    {
        std::lock_guard<std::mutex> lock(m_account->m_lock);
        room = m_account->m_files.count(path) != 0 ||
               int64_t(m_account->m_files.size()) + m_account->m_folders < CWriteAccount::kMaxFiles;
    }
    return room || Refuse(kFull, error);
}

int64_t CWriteQuota::GetRoom(const std::string& path, bool counted) const
{
    if (!counted)
        return INT64_MAX;
    std::lock_guard<std::mutex> lock(m_account->m_lock);
    const auto found = m_account->m_files.find(path);
    const int64_t before = found == m_account->m_files.end() ? 0 : found->second;
    return std::max<int64_t>(0, CWriteAccount::kMaxBytes - m_account->m_bytes + before);
}

bool CWriteQuota::EndWrite(const std::string& path, bool counted, int64_t size, std::string& error)
{
    error.clear();
    if (!counted)
        return true;
    {
        std::lock_guard<std::mutex> lock(m_account->m_lock);
        const auto found = m_account->m_files.find(path);
        const bool known = found != m_account->m_files.end();
        const int64_t before = known ? found->second : 0;
        const int64_t files = int64_t(m_account->m_files.size()) + m_account->m_folders + (known ? 0 : 1);
        if (size >= 0 && files <= CWriteAccount::kMaxFiles &&
            m_account->m_bytes - before + size <= CWriteAccount::kMaxBytes)
        {
            m_account->m_bytes += size - before;
            m_account->m_files[path] = size;
            return true;
        }
    }
    return Refuse(kFull, error);
}

bool CWriteQuota::AddFolders(int64_t count, bool counted, std::string& error)
{
    error.clear();
    if (!counted || count <= 0)
        return true;
    {
        std::lock_guard<std::mutex> lock(m_account->m_lock);
        if (int64_t(m_account->m_files.size()) + m_account->m_folders + count <= CWriteAccount::kMaxFiles)
        {
            m_account->m_folders += count;
            return true;
        }
    }
    return Refuse(kFull, error);
}

}  // namespace Tarsk::System
