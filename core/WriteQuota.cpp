/*
 * Grants or refuses file writes against two limits: a token bucket for writes no user gesture
 * started, and a shared per-skin account of bytes and files. BeginWrite passes both and registers
 * the ticket with its quota. Grow then reserves bytes as the file gets larger, and Finish turns
 * the reservation into the file's recorded size, while Release or Close hands it back. Quota and
 * tickets share one state block, whose lock is taken before the account's lock wherever both are
 * held.
 */
#include "core/WriteQuota.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>

namespace Tarsk::System
{

namespace
{

// Null means the steady clock; SetClockForTests swaps in another source for the whole process.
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
    // The list is kept in order of use, so a hit moves to the front and the back holds the best
    // candidates for removal.
    auto& recent = accounts.recent;
    for (auto it = recent.begin(); it != recent.end(); ++it)
        if (it->first == key)
        {
            // Splicing relinks the node without copying it, so the entry is then at the front.
            recent.splice(recent.begin(), recent, it);
            return recent.front().second;
        }
    if (recent.size() >= kMaxAccounts)
    {
        // A count of 1 means only this list holds the account. It cannot rise meanwhile, because
        // new references are taken from the list only under this lock. The search runs from the
        // back, so the least recently loaded idle account goes first.
        auto unused = std::find_if(recent.rbegin(), recent.rend(),
                                   [](const auto& entry) { return entry.second.use_count() == 1; });
        // Every account in use: the skin gets one of its own, as before it was kept.
        if (unused == recent.rend())
            return std::make_shared<CWriteAccount>();
        // A reverse iterator's base lies one element past the one it names, so the next one's base
        // is the entry to erase.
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
    // New files under way count before they finish, so parallel writes cannot together pass the
    // limit.
    return int64_t(m_files.size()) + m_folders + m_newFiles;
}

// ---- one load's quota

CWriteQuota::CWriteQuota(std::shared_ptr<CWriteAccount> account)
    : m_account(account ? std::move(account) : std::make_shared<CWriteAccount>())
{
}

CWriteQuota::~CWriteQuota()
{
    Close();
}

void CWriteQuota::SetClockForTests(int64_t (*now)())
{
    g_clock.store(now);
}

void CWriteQuota::SetReport(std::function<void(const std::string&)> report)
{
    std::lock_guard<std::mutex> lock(m_state->lock);
    m_state->report = std::move(report);
}

bool CWriteQuota::Refuse(SState& state, EKind kind, std::string& error)
{
    error = kind == kFull ? "not written: a skin writes at most " + std::to_string(CWriteAccount::kMaxBytes >> 20) +
                                " MiB in " + std::to_string(CWriteAccount::kMaxFiles) +
                                " files and folders into the plug-in's documents folder"
                          : "not written: without the user's click a skin writes at most " +
                                std::to_string(kUnaskedBurst) + " files at once, then one a second";
    // Copied under the lock and called after it, so a report that comes back to this quota does
    // not deadlock.
    std::function<void(const std::string&)> report;
    {
        std::lock_guard<std::mutex> lock(state.lock);
        if (!state.report)
            return false;
        if (!state.reported[kind])
            report = state.report;
        // Marked per kind: a later refusal of the same kind calls no report but still clears the
        // error, as the log already has it.
        state.reported[kind] = true;
    }
    // Told outside the lock: the log may be read by whoever waits on it.
    if (report)
        report("Files " + error);
    error.clear();
    return false;
}

bool CWriteQuota::BeginWrite(const std::string& path, bool counted, CWriteTicket& ticket, std::string& error)
{
    error.clear();
    // A ticket used again first gives back what its earlier write held.
    ticket.Release();
    // Writes the user asked for neither take a token nor refill the bucket.
    if (!m_asked || !m_asked())
    {
        bool allowed = false;
        {
            std::lock_guard<std::mutex> lock(m_rateLock);
            const int64_t now = NowMs();
            // Tokens grow by elapsed time over the interval, up to the burst. From 0 tokens, 2500
            // ms later there are 2.5: two writes pass and 0.5 is left for the next refill. The
            // starting value of -1 skips this on the first call, when the bucket is full.
            if (m_lastRefill >= 0 && now > m_lastRefill)
                m_tokens = std::min(double(kUnaskedBurst),
                                    m_tokens + double(now - m_lastRefill) / double(kUnaskedIntervalMs));
            m_lastRefill = now;
            allowed = m_tokens >= 1;
            if (allowed)
                m_tokens -= 1;
        }
        if (!allowed)
            return Refuse(*m_state, kRate, error);
    }
    bool room = false;
    {
        // Held until the ticket is registered, so Close either refuses this write or finds it in
        // the set.
        std::lock_guard<std::mutex> stateLock(m_state->lock);
        if (m_state->closed)
        {
            error = "not written: the skin was unloaded";
            return false;
        }
        bool newFile = false;
        if (counted)
        {
            std::lock_guard<std::mutex> lock(m_account->m_lock);
            newFile = m_account->m_files.count(path) == 0;
            // Rewriting a recorded file needs no new place, so it passes even when the account is
            // full.
            room = !newFile || int64_t(m_account->m_files.size()) + m_account->m_folders + m_account->m_newFiles <
                                   CWriteAccount::kMaxFiles;
            if (room && newFile)
                ++m_account->m_newFiles;
        }
        else
            room = true;
        if (room)
        {
            ticket.m_state = m_state;
            ticket.m_account = m_account;
            ticket.m_path = path;
            ticket.m_counted = counted;
            ticket.m_newFile = newFile;
            ticket.m_held = 0;
            m_state->writes.insert(&ticket);
        }
    }
    // Refuse takes the state lock itself, so it is called only after the block above has let go of
    // it.
    return room || Refuse(*m_state, kFull, error);
}

bool CWriteQuota::AddFolders(int64_t count, bool counted, std::string& error)
{
    error.clear();
    if (!counted || count <= 0)
        return true;
    {
        std::lock_guard<std::mutex> lock(m_account->m_lock);
        // With 250 places in use, 6 more folders fit and 7 are refused as a whole.
        if (int64_t(m_account->m_files.size()) + m_account->m_folders + m_account->m_newFiles + count <=
            CWriteAccount::kMaxFiles)
        {
            m_account->m_folders += count;
            return true;
        }
    }
    return Refuse(*m_state, kFull, error);
}

void CWriteQuota::GiveBackFolders(int64_t count)
{
    std::lock_guard<std::mutex> lock(m_account->m_lock);
    // Clamped between zero and the folders counted, so the total never goes negative.
    m_account->m_folders -= std::min(std::max<int64_t>(count, 0), m_account->m_folders);
}

void CWriteQuota::Close()
{
    // The lock stays held while the discards run, so a discard must not call back into the ticket
    // or quota. A second Close finds no writes left.
    std::lock_guard<std::mutex> lock(m_state->lock);
    m_state->closed = true;
    for (CWriteTicket* ticket : m_state->writes)
    {
        // The leftover file is removed before its bytes are given back, so the account does not
        // free room still taken on the disk.
        if (ticket->m_discard)
            ticket->m_discard();
        ticket->m_discard = nullptr;
        ticket->GiveBack();
        // Without its state the ticket is inactive: a later Grow fails, and Finish and Release do
        // nothing.
        ticket->m_state.reset();
        ticket->m_account.reset();
    }
    m_state->writes.clear();
}

// ---- one write under way

bool CWriteTicket::Grow(int64_t size, std::string& error)
{
    error.clear();
    if (!m_state)
    {
        error = "not written: the skin was unloaded";
        return false;
    }
    // Keeps the state, and so its mutex, alive for the whole call even if the quota goes first.
    const std::shared_ptr<CWriteQuota::SState> state = m_state;
    {
        std::lock_guard<std::mutex> stateLock(state->lock);
        if (state->closed)
        {
            error = "not written: the skin was unloaded";
            return false;
        }
        // A smaller size gives nothing back here; Finish settles the difference.
        if (size <= m_held)
            return true;
        if (!m_counted)
        {
            m_held = size;
            return true;
        }
        std::lock_guard<std::mutex> lock(m_account->m_lock);
        // Only the growth is charged. With 30 MiB counted, 1 of them held here, growing to 3 MiB
        // takes the last 2, and growing to 4 is refused.
        if (size - m_held <= CWriteAccount::kMaxBytes - m_account->m_bytes)
        {
            m_account->m_bytes += size - m_held;
            m_held = size;
            return true;
        }
    }
    return CWriteQuota::Refuse(*state, CWriteQuota::kFull, error);
}

void CWriteTicket::Finish(int64_t size)
{
    if (!m_state)
        return;
    // Declared before the guard so that it is destroyed after it: the reset below may drop another
    // reference to the mutex being held.
    const std::shared_ptr<CWriteQuota::SState> state = m_state;
    std::lock_guard<std::mutex> stateLock(state->lock);
    if (m_counted)
    {
        std::lock_guard<std::mutex> lock(m_account->m_lock);
        // The old file is gone: its bytes, and what the write held beyond the file's size, come back.
        const auto found = m_account->m_files.find(m_path);
        const int64_t before = found == m_account->m_files.end() ? 0 : found->second;
        const int64_t kept = std::min(std::max<int64_t>(size, 0), m_held);
        // With an old file of 100 bytes, 300 held and a final size of 250, the total falls by 300
        // - 250 + 100 = 150, from 400 to the 250 that remain.
        m_account->m_bytes -= m_held - kept + before;
        m_account->m_files[m_path] = kept;
        // The reserved place passes to the entry just stored in the map.
        if (m_newFile)
            --m_account->m_newFiles;
    }
    m_newFile = false;
    m_held = 0;
    state->writes.erase(this);
    m_state.reset();
    m_account.reset();
    m_discard = nullptr;
}

void CWriteTicket::Release()
{
    if (!m_state)
        return;
    const std::shared_ptr<CWriteQuota::SState> state = m_state;
    std::lock_guard<std::mutex> stateLock(state->lock);
    GiveBack();
    state->writes.erase(this);
    m_state.reset();
    m_account.reset();
    m_discard = nullptr;
}

// Zeroes what it returns, so a second call gives nothing back twice. Uncounted writes never
// touched the account and only reset their own fields.
void CWriteTicket::GiveBack()
{
    if (m_counted && m_account)
    {
        std::lock_guard<std::mutex> lock(m_account->m_lock);
        m_account->m_bytes -= m_held;
        if (m_newFile)
            --m_account->m_newFiles;
    }
    m_newFile = false;
    m_held = 0;
}

}  // namespace Tarsk::System
