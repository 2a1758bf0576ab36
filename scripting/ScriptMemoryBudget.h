#pragma once
// The memory one script engine's scripts may hold. Skins come from strangers: a script that builds a huge
// array or string, or keeps adding to a global, must end with "Out of memory" long before the host runs out.
//
// What counts: every allocation the script engine makes while the engine is active on a thread (its objects,
// its own bookkeeping, arrays), the text of its strings (reported by the string functions, which live
// outside the engine's allocator) and an estimate of what dictionaries hold. Arrays and strings are refused
// at the allocation that would pass the limit; anything else that passes it ends the running script at its
// next loop step or call. The engine's allocator itself never refuses: the engine does not expect it to.

#include <atomic>
#include <cstddef>
#include <unordered_map>

namespace AngelScript
{
class asIScriptEngine;
}

namespace Tarsk::AngelScriptEngine
{

class CScriptMemoryBudget
{
public:
    static constexpr size_t kDefaultLimit = size_t(64) << 20;

    explicit CScriptMemoryBudget(size_t limit = kDefaultLimit) : m_limit(limit) {}
    ~CScriptMemoryBudget();
    CScriptMemoryBudget(const CScriptMemoryBudget&) = delete;
    CScriptMemoryBudget& operator=(const CScriptMemoryBudget&) = delete;

    void SetLimit(size_t limit) { m_limit = limit; }
    size_t GetLimit() const { return m_limit; }
    // Everything counted, estimates included.
    size_t GetUsed() const { return m_used.load(std::memory_order_relaxed) + m_estimated; }
    bool IsExceeded() const { return GetUsed() > m_limit; }
    bool HasRoomFor(size_t bytes) const { return bytes <= m_limit && GetUsed() <= m_limit - bytes; }

    void Charge(size_t bytes) { m_used.fetch_add(bytes, std::memory_order_relaxed); }
    void Refund(size_t bytes) { m_used.fetch_sub(bytes, std::memory_order_relaxed); }

    // A string's text: capacity replaces what the same string was charged before. False, with nothing
    // changed, when the growth does not fit, unless force (the string has grown already) is set.
    bool ChargeString(const void* string, size_t capacity, bool force = false);
    void ForgetString(const void* string);

    // What the engine's dictionaries hold, measured by walking the engine's collected objects; each engine
    // that shares the budget has its own measure.
    void MeasureDictionaries(AngelScript::asIScriptEngine* engine);
    void ForgetDictionaries(AngelScript::asIScriptEngine* engine);

    // While an activity is alive on a thread, the engine allocations made on that thread count against its
    // budget; with enforce set (a script runs), arrays past the limit are refused.
    class CActivity
    {
    public:
        CActivity(CScriptMemoryBudget& budget, bool enforce);
        ~CActivity();
        CActivity(const CActivity&) = delete;
        CActivity& operator=(const CActivity&) = delete;

    private:
        CScriptMemoryBudget* m_previousBudget;
        bool m_previousEnforce;
    };

    // The budget of the activity on this thread, or null.
    static CScriptMemoryBudget* GetActive();

private:
    size_t m_limit;
    std::atomic<size_t> m_used{0};
    size_t m_estimated = 0;                                  // the engines' measures together
    std::unordered_map<const void*, size_t> m_dictionaries;  // measure by engine
    std::unordered_map<const void*, size_t> m_strings;       // charged capacity by string
};

}  // namespace Tarsk::AngelScriptEngine
