#include "scripting/ScriptMemoryBudget.h"

#include <angelscript.h>
#include <scriptarray.h>
#include <scriptdictionary.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

using namespace AngelScript;

namespace Tarsk::AngelScriptEngine
{

namespace
{

// What a string costs beyond its text, and a dictionary entry beyond its key (the tree node around it).
constexpr size_t kDictionaryEntryBytes = 96;
// Strings this short keep their text inside the string object, which the engine's allocator counts.
constexpr size_t kInlineStringCapacity = 15;

// The engine allocations made while a budget is active, so that their release is refunded to it, whatever
// thread or activity releases them.
//
// The engine's allocation functions are process-wide and shared by every copy of this library that a host
// loads (a stereo and a mono plug-in). They are therefore plain malloc and free with the bookkeeping beside
// them, never a header inside the block: a block allocated under another copy's functions, or before any
// were installed, is freed correctly by ours and the other way round. Each copy installs its functions when
// one of its engines becomes active; a block freed under another copy's functions is simply never refunded.
struct SRegistry
{
    std::mutex mutex;
    std::unordered_map<void*, std::pair<CScriptMemoryBudget*, size_t>> blocks;
    std::atomic<size_t> count{0};
    std::atomic<bool> installed{false};

    ~SRegistry()
    {
        // This copy of the library is going away: its functions must not be called any more.
        if (installed.load())
        {
            asResetGlobalMemoryFunctions();
            CScriptArray::SetMemoryFunctions(asAllocMem, asFreeMem);
        }
    }
};

SRegistry& Registry()
{
    static SRegistry registry;
    return registry;
}

// The activity on this thread (plain pointers: nothing to destroy when the thread ends).
thread_local CScriptMemoryBudget* t_budget = nullptr;
thread_local bool t_enforce = false;

void* CountedAlloc(size_t size)
{
    void* block = std::malloc(size);
    CScriptMemoryBudget* budget = t_budget;
    if (block && budget)
    {
        SRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.blocks[block] = {budget, size};
        registry.count.fetch_add(1, std::memory_order_relaxed);
        budget->Charge(size);
    }
    return block;
}

void CountedFree(void* block)
{
    if (!block)
        return;
    SRegistry& registry = Registry();
    if (registry.count.load(std::memory_order_relaxed) != 0)
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        const auto found = registry.blocks.find(block);
        if (found != registry.blocks.end())
        {
            found->second.first->Refund(found->second.second);
            registry.blocks.erase(found);
            registry.count.fetch_sub(1, std::memory_order_relaxed);
        }
    }
    std::free(block);
}

// Arrays handle a refused allocation themselves, with the script exception "Out of memory".
void* ArrayAlloc(size_t size)
{
    if (t_enforce && t_budget && !t_budget->HasRoomFor(size))
        return nullptr;
    return asAllocMem(size);
}

void ArrayFree(void* block)
{
    asFreeMem(block);
}

}  // namespace

CScriptMemoryBudget::~CScriptMemoryBudget()
{
    SRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (auto it = registry.blocks.begin(); it != registry.blocks.end();)
    {
        if (it->second.first == this)
        {
            it = registry.blocks.erase(it);
            registry.count.fetch_sub(1, std::memory_order_relaxed);
        }
        else
            ++it;
    }
}

bool CScriptMemoryBudget::ChargeString(const void* string, size_t capacity, bool force)
{
    const auto found = m_strings.find(string);
    const size_t before = found == m_strings.end() ? 0 : found->second;
    const size_t after = capacity > kInlineStringCapacity ? capacity : 0;
    if (after > before)
    {
        if (!force && !HasRoomFor(after - before))
            return false;
        Charge(after - before);
    }
    else
        Refund(before - after);
    if (after == 0)
    {
        if (found != m_strings.end())
            m_strings.erase(found);
    }
    else if (found != m_strings.end())
        found->second = after;
    else
        m_strings.emplace(string, after);
    return true;
}

void CScriptMemoryBudget::ForgetString(const void* string)
{
    const auto found = m_strings.find(string);
    if (found == m_strings.end())
        return;
    Refund(found->second);
    m_strings.erase(found);
}

void CScriptMemoryBudget::MeasureDictionaries(asIScriptEngine* engine)
{
    if (!engine)
        return;
    // Dictionary entries live in the dictionary's own tree, outside the engine's allocator; every
    // dictionary is a collected object, so the collector's list finds them all.
    size_t bytes = 0;
    {
        void* object = nullptr;
        asITypeInfo* type = nullptr;
        for (asUINT i = 0; engine->GetObjectInGC(i, nullptr, &object, &type) >= 0; ++i)
        {
            if (!object || !type || std::strcmp(type->GetName(), "dictionary") != 0)
                continue;
            const CScriptDictionary* dictionary = static_cast<const CScriptDictionary*>(object);
            for (auto it = dictionary->begin(); it != dictionary->end(); ++it)
                bytes += kDictionaryEntryBytes + it.GetKey().size();
        }
    }
    size_t& measured = m_dictionaries[engine];
    m_estimated = m_estimated - measured + bytes;
    measured = bytes;
}

void CScriptMemoryBudget::ForgetDictionaries(asIScriptEngine* engine)
{
    const auto found = m_dictionaries.find(engine);
    if (found == m_dictionaries.end())
        return;
    m_estimated -= found->second;
    m_dictionaries.erase(found);
}

CScriptMemoryBudget::CActivity::CActivity(CScriptMemoryBudget& budget, bool enforce)
    : m_previousBudget(t_budget), m_previousEnforce(t_enforce)
{
    if (!m_previousBudget)
    {
        // The outermost activity makes sure this copy's functions are the installed ones.
        asSetGlobalMemoryFunctions(CountedAlloc, CountedFree);
        CScriptArray::SetMemoryFunctions(ArrayAlloc, ArrayFree);
        Registry().installed.store(true);
    }
    t_budget = &budget;
    t_enforce = enforce;
}

CScriptMemoryBudget::CActivity::~CActivity()
{
    t_budget = m_previousBudget;
    t_enforce = m_previousEnforce;
}

CScriptMemoryBudget* CScriptMemoryBudget::GetActive()
{
    return t_budget;
}

}  // namespace Tarsk::AngelScriptEngine
