/*
 * Decides whether script texts compile within a limit of processor time, by asking a checker
 * process and remembering its answers. A text's digest is looked up first in a store shared by the
 * process; on a miss, Prepare brings the checker to the state needed (started, context sent,
 * module built), Request sends the work, and a verdict marked keep goes into the store. CheckLoad
 * runs a module and its bodies against one shrinking budget, while CheckLater gives a single body
 * a limit of its own. The store and the program path have mutexes; a check's own members have
 * none, so one object serves one thread at a time.
 */
#include "scripting/ScriptCompileCheck.h"

#include <glib.h>

#include <atomic>
#include <list>
#include <mutex>
#include <unordered_map>

#include "core/ModuleLocation.h"
#include "scripting/ScriptBudget.h"
#include "scripting/ScriptChecker.h"
#include "scripting/ScriptCompileContext.h"

namespace Tarsk::AngelScriptEngine
{

namespace
{

std::atomic<int64_t> g_starts{0};

std::mutex& ProgramMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& ProgramPath()
{
    static std::string path;
    return path;
}

// "<folder>/<file without its extension> data/<program>" of the module that holds this code.
std::string DefaultProgram()
{
    const System::CModuleLocation module;
    const std::string path = module.GetPath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    std::string name = path.substr(slash + 1);
    // Searched in the file name alone, so a dot in a folder is never cut at: "/opt/v1.2/skin.so"
    // gives "/opt/v1.2/skin data/" and the program's name.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return path.substr(0, slash + 1) + name + " data/" + CScriptCompileCheck::kProgramName;
}

// A SHA-256 of what is added, as 32 bytes: a key no skin can make collide with another's.
class CDigest
{
public:
    CDigest() : m_checksum(g_checksum_new(G_CHECKSUM_SHA256)) {}
    ~CDigest() { g_checksum_free(m_checksum); }
    CDigest(const CDigest&) = delete;
    CDigest& operator=(const CDigest&) = delete;

    // Without the lengths, the parts "ab", "c" and "a", "bc" would hash alike.
    CDigest& Add(const std::string& bytes)
    {
        // Lengths first, so that no two lists of parts give the same bytes.
        CCheckWriter length;
        length.U64(bytes.size());
        Update(length.GetBytes());
        Update(bytes);
        return *this;
    }
    // Reading the digest closes a GChecksum, so nothing can be added afterwards; each key takes a
    // new CDigest.
    std::string Finish()
    {
        guint8 digest[32];
        gsize size = sizeof(digest);
        g_checksum_get_digest(m_checksum, digest, &size);
        return std::string(reinterpret_cast<const char*>(digest), size);
    }

private:
    void Update(const std::string& bytes)
    {
        // g_checksum_update takes a signed length: long texts go in parts.
        constexpr size_t kPart = size_t(1) << 30;
        for (size_t at = 0; at < bytes.size(); at += kPart)
            g_checksum_update(m_checksum, reinterpret_cast<const guchar*>(bytes.data() + at),
                              gssize(std::min(kPart, bytes.size() - at)));
    }

    GChecksum* m_checksum;
};

// The verdicts of this process, the oldest let go first past a number and size.
class CVerdicts
{
public:
    static CVerdicts& Get()
    {
        static CVerdicts verdicts;
        return verdicts;
    }

    bool Find(const std::string& key, SCheckVerdict& verdict)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_index.find(key);
        if (found == m_index.end())
            return false;
        // Splicing moves the node without copying it, so the iterator held in the index stays
        // valid.
        m_order.splice(m_order.begin(), m_order, found->second);
        // The caller gets a copy: Kept may rewrite it for a smaller limit, and the stored one must
        // stay as it was measured.
        verdict = found->second->second;
        return true;
    }

    void Store(const std::string& key, const SCheckVerdict& verdict)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_index.find(key);
        if (found != m_index.end())
        {
            // An older verdict for the same key is taken out with its size first, otherwise
            // m_bytes would count it twice.
            m_bytes -= SizeOf(found->second->second);
            m_order.erase(found->second);
            m_index.erase(found);
        }
        m_order.emplace_front(key, verdict);
        m_index[key] = m_order.begin();
        m_bytes += SizeOf(verdict);
        // A verdict that alone exceeds kMaxBytes is dropped again here with all the others; the
        // test for an empty list then ends the loop.
        while (!m_order.empty() && (m_order.size() > kMaxEntries || m_bytes > kMaxBytes))
        {
            m_bytes -= SizeOf(m_order.back().second);
            // The index entry goes first, because its key is read from the node that pop_back
            // destroys.
            m_index.erase(m_order.back().first);
            m_order.pop_back();
        }
    }

private:
    static constexpr size_t kMaxEntries = 8192;
    static constexpr size_t kMaxBytes = size_t(16) << 20;

    // An estimate: fixed allowances for the structures plus the lengths of their strings. It must
    // give the same result when a verdict is stored and when it is removed, or m_bytes drifts.
    static size_t SizeOf(const SCheckVerdict& verdict)
    {
        size_t size = 128 + verdict.detail.size();
        for (const SCompilerMessage& message : verdict.messages)
            size += 64 + message.section.size() + message.text.size();
        return size;
    }

    std::mutex m_mutex;
    std::list<std::pair<std::string, SCheckVerdict>> m_order;  // the most recently used first
    std::unordered_map<std::string, std::list<std::pair<std::string, SCheckVerdict>>::iterator> m_index;
    size_t m_bytes = 0;
};

// Rounds up, so that a part of a millisecond is not lost: 1,500,000 ns becomes 2 ms. The result
// lies between 1 ms and an hour.
uint32_t MsOf(uint64_t ns)
{
    // At least a millisecond: a limit of 0 is none.
    const uint64_t ms = (ns + 999999) / 1000000;
    return uint32_t(ms < 1 ? 1 : ms > 3600000 ? 3600000 : ms);
}

// Leaves keep false, so a failure of the moment is not stored and the next check tries again.
SCheckVerdict Failed(const std::string& detail)
{
    SCheckVerdict verdict;
    verdict.kind = SCheckVerdict::kFailed;
    verdict.detail = detail;
    return verdict;
}

}  // namespace

void CScriptCompileCheck::SetProgram(const std::string& path)
{
    std::lock_guard<std::mutex> lock(ProgramMutex());
    ProgramPath() = path;
}

std::string CScriptCompileCheck::GetProgram()
{
    std::lock_guard<std::mutex> lock(ProgramMutex());
    // An empty path means none is set, so the default is looked up on first use, and again after
    // SetProgram with an empty string.
    if (ProgramPath().empty())
        ProgramPath() = DefaultProgram();
    return ProgramPath();
}

int64_t CScriptCompileCheck::GetStartCount()
{
    return g_starts.load();
}

CScriptCompileCheck::CScriptCompileCheck(const CScriptCompileContext& context) : m_context(context) {}

// Defined here because the header only declares CScriptChecker, and destroying the unique_ptr
// needs the whole type.
CScriptCompileCheck::~CScriptCompileCheck() = default;

CScriptCompileCheck::TKey CScriptCompileCheck::ModuleKey()
{
    const std::string& events = m_context.GetEvents();
    // Spares hashing the whole context for each body. The starting size of size_t(-1) makes the
    // first call hash even an empty context.
    if (m_keyedSize != events.size())
    {
        CDigest digest;
        m_moduleKey = digest.Add("module").Add(events).Finish();
        m_keyedSize = events.size();
    }
    return m_moduleKey;
}

// The module's key is part of it, so a changed context gives every body a new key. The body's name
// is left out: bodies that differ only in name share a verdict.
CScriptCompileCheck::TKey CScriptCompileCheck::BodyKey(const TKey& module, const SCheckedBody& body)
{
    CDigest digest;
    return digest.Add("body")
        .Add(module)
        .Add(body.section)
        .Add(body.text)
        .Add(std::to_string(body.lineOffset))
        .Finish();
}

// A verdict is measured under one limit and asked for under another. Accepted at 300 ms, it
// becomes out of time for a limit of 200 ms; out of time at 200 ms, it stands for 200 ms or less
// but needs a new check for 300 ms. A refusal stands whatever the limit.
bool CScriptCompileCheck::Kept(const TKey& key, uint64_t limitNs, SCheckVerdict& verdict)
{
    if (!CVerdicts::Get().Find(key, verdict))
        return false;
    if (verdict.kind == SCheckVerdict::kAccepted && verdict.cpuNs > limitNs)
    {
        // Accepted under a larger limit: beyond this one.
        verdict.kind = SCheckVerdict::kOutOfTime;
        verdict.cpuNs = limitNs;
        return true;
    }
    // Out of a smaller limit than this one: only a new check tells.
    return !(verdict.kind == SCheckVerdict::kOutOfTime && verdict.cpuNs < limitNs);
}

void CScriptCompileCheck::Keep(const TKey& key, const SCheckVerdict& verdict)
{
    if (verdict.keep)
        CVerdicts::Get().Store(key, verdict);
}

// Needs a checker, which Prepare provides. A refusal is an answer too and leaves the checker
// running.
SCheckVerdict CScriptCompileCheck::Request(const std::string& request, uint32_t limitMs)
{
    SCheckAnswer answer;
    std::string detail;
    const CScriptChecker::EResult result = m_checker->Exchange(request, limitMs, answer, detail);
    SCheckVerdict verdict;
    switch (result)
    {
        case CScriptChecker::kAnswered:
            verdict.kind = answer.accepted ? SCheckVerdict::kAccepted : SCheckVerdict::kRefused;
            verdict.messages = std::move(answer.messages);
            verdict.cpuNs = answer.cpuNs;
            verdict.keep = true;
            return verdict;
        case CScriptChecker::kOutOfTime:
            verdict.kind = SCheckVerdict::kOutOfTime;
            // The limit in whole milliseconds, rounded up by MsOf: for 1.5 ms it records 2 ms, so
            // asking again with 1.5 ms finds this verdict still good.
            verdict.cpuNs = uint64_t(limitMs) * 1000000;
            verdict.keep = true;
            break;
        case CScriptChecker::kFailed:
            verdict = Failed(detail);
            break;
        case CScriptChecker::kNoAnswer:
            verdict = Failed(detail);
            break;
    }
    // Reached for everything but an answer: the checker has ended, and the next Prepare starts
    // another.
    m_checker.reset();
    return verdict;
}

bool CScriptCompileCheck::Prepare(bool module, SCheckVerdict& verdict)
{
    if (!m_checker || !m_checker->IsRunning())
    {
        std::string error;
        m_checker = CScriptChecker::Start(GetProgram(), error);
        // A new process knows nothing of the context or the module, so both are sent again.
        m_sent = 0;
        m_moduleBuilt = false;
        if (!m_checker)
        {
            verdict = Failed("it cannot be started: " + error);
            return false;
        }
        ++g_starts;
    }
    const std::string& events = m_context.GetEvents();
    if (m_sent < events.size())
    {
        CCheckWriter request;
        request.U8(kCheckContext);
        request.U32(kConfigureLimitMs);
        // Only what was recorded since the last time: with 900 bytes sent and 1000 recorded, the
        // last 100 go.
        request.GetBytes().append(events, m_sent, std::string::npos);
        const SCheckVerdict configured = Request(request.GetBytes(), kConfigureLimitMs);
        if (configured.kind != SCheckVerdict::kAccepted)
        {
            verdict = Failed(configured.kind == SCheckVerdict::kOutOfTime
                                 ? "it took more than " + std::to_string(kConfigureLimitMs) +
                                       " ms to set up its engine"
                                 : "it could not set up its engine: " + configured.detail);
            return false;
        }
        m_sent = events.size();
    }
    if (module && !m_moduleBuilt)
    {
        CCheckWriter request;
        request.U8(kCheckModule);
        // Built once already within the skin's limit: it gets that limit again.
        request.U32(CScriptBudget::kCompileCreditMs);
        // This rebuilding is neither stored nor charged to the caller's limit; only its success
        // matters here.
        const SCheckVerdict built = Request(request.GetBytes(), CScriptBudget::kCompileCreditMs);
        if (built.kind != SCheckVerdict::kAccepted)
        {
            verdict = Failed("its module does not build there again");
            return false;
        }
        m_moduleBuilt = true;
    }
    return true;
}

SCheckVerdict CScriptCompileCheck::RequestBody(const SCheckedBody& body, uint64_t limitNs)
{
    CCheckWriter request;
    request.U8(kCheckBody);
    request.U32(MsOf(limitNs));
    request.Text(body.section);
    request.Text(body.text);
    request.I32(body.lineOffset);
    return Request(request.GetBytes(), MsOf(limitNs));
}

void CScriptCompileCheck::CheckLoad(const std::vector<SCheckedBody>& bodies, uint64_t limitNs,
                                    SCheckVerdict& module, std::vector<SCheckVerdict>& verdicts)
{
    CheckModuleAndBodies(bodies, limitNs, module, verdicts);
    // A skin has many engines (its sub-skins') and most compile nothing once loaded: the checker ends with
    // the load, and starts again for a text compiled later.
    m_checker.reset();
}

// When the module is not accepted, verdicts stays empty and module tells why.
void CScriptCompileCheck::CheckModuleAndBodies(const std::vector<SCheckedBody>& bodies, uint64_t limitNs,
                                               SCheckVerdict& module, std::vector<SCheckVerdict>& verdicts)
{
    verdicts.clear();
    uint64_t remaining = limitNs;
    const TKey moduleKey = ModuleKey();
    if (!Kept(moduleKey, remaining, module))
    {
        if (!Prepare(false, module))
            return;
        CCheckWriter request;
        request.U8(kCheckModule);
        request.U32(MsOf(remaining));
        module = Request(request.GetBytes(), MsOf(remaining));
        // Spares the first body's Prepare from building the module a second time.
        m_moduleBuilt = module.kind == SCheckVerdict::kAccepted;
        Keep(moduleKey, module);
    }
    if (module.kind != SCheckVerdict::kAccepted)
        return;
    // Kept verdicts are charged their recorded time as well. With a limit of 500 ms, a module of
    // 120 ms leaves 380 ms, and a body of 50 ms leaves 330 ms for the next. The minimum keeps the
    // unsigned difference from wrapping when the time taken exceeds what remained.
    remaining -= std::min(module.cpuNs, remaining);
    for (const SCheckedBody& body : bodies)
    {
        const TKey key = BodyKey(moduleKey, body);
        SCheckVerdict verdict;
        if (!Kept(key, remaining, verdict))
        {
            // Reached only on a miss, so a load whose verdicts are all kept starts no checker.
            if (Prepare(true, verdict))
            {
                verdict = RequestBody(body, remaining);
                Keep(key, verdict);
            }
        }
        verdicts.push_back(verdict);
        // A refused body does not end the loop: its time is charged and the next one is checked.
        if (verdict.kind == SCheckVerdict::kOutOfTime || verdict.kind == SCheckVerdict::kFailed)
            return;
        remaining -= std::min(verdict.cpuNs, remaining);
    }
}

SCheckVerdict CScriptCompileCheck::CheckLater(const SCheckedBody& body, uint64_t limitNs)
{
    const TKey key = BodyKey(ModuleKey(), body);
    SCheckVerdict verdict;
    if (Kept(key, limitNs, verdict))
        return verdict;
    // Outside limitNs: setting up and building the module run under limits of their own.
    if (!Prepare(true, verdict))
        return verdict;
    verdict = RequestBody(body, limitNs);
    Keep(key, verdict);
    return verdict;
}

}  // namespace Tarsk::AngelScriptEngine
