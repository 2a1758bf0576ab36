#pragma once
// What the scripts of one skin may use together, whatever engine runs them (the skin's own, each sub-skin's):
// memory, time on the user-interface thread, and text for the compiler. The engines of a skin share one
// budget through a shared pointer, so that sixteen sub-skins get what one skin gets, not sixteen times as
// much; an engine made without one has a budget of its own.

#include <cstddef>
#include <cstdint>
#include <string>

#include "scripting/ScriptCompileInput.h"
#include "scripting/ScriptMemoryBudget.h"

namespace AngelScript
{
class asIScriptEngine;
}

namespace Tarsk::AngelScriptEngine
{

class CScriptBudget
{
public:
    // Text compiled while the skin loads (script files and sections, the code of actions and triggers),
    // all engines together: tokens are words, numbers, strings and signs.
    static constexpr int64_t kMaxTokens = 65536;
    static constexpr int32_t kMaxDeclarations = 2048;
    // One text compiled while a script runs (exec, eval, compile): bounded on its own, as the run's time
    // bound ends the run right after it.
    static constexpr int64_t kMaxRunTimeTokens = 8192;
    // The share of the thread's time the scripts may take, over a reserve for bursts (a skin's start, a
    // drag that runs a trigger at every move).
    static constexpr uint32_t kShareMsPerSecond = 250;
    static constexpr uint32_t kReserveMs = 2000;
    // Processor time the script checker (ScriptCompileCheck.h) may take for the skin's scripts compiled
    // outside runs, all engines together (the modules and texts known when the skin loads, collection items'
    // code made later), and for one text compiled while scripts run (exec, eval, compile), which is also the
    // least any text gets. The engines compile what passed again: the host's thread spends about as much
    // again.
    static constexpr uint32_t kCompileCreditMs = 400;
    static constexpr uint32_t kRunCompileMs = 25;
    // What the drawing calls of one top-level run may ask of the compositor together, in its units of about a
    // nanosecond (IDrawSurface::MeasureDrawWork): each call is measured and charged before it is drawn, so that
    // no call holds the thread longer than the run's own bound could stop.
    static constexpr int64_t kMaxRunDrawWork = int64_t(1) << 27;

    CScriptBudget() = default;
    CScriptBudget(const CScriptBudget&) = delete;
    CScriptBudget& operator=(const CScriptBudget&) = delete;

    CScriptMemoryBudget& GetMemory() { return m_memory; }
    const CScriptMemoryBudget& GetMemory() const { return m_memory; }

    // Text for the compiler: a script section or file, or with functionBody the body of one function. Text
    // compiled while the skin loads counts against the totals; text compiled while a script runs (duringRun)
    // is bounded on its own. False, with what was passed in error and its line (from 1), when a bound is.
    bool CheckCompileInput(const char* code, size_t length, bool functionBody, bool duringRun, std::string& error,
                           int32_t& line);
    int64_t GetCompiledTokens() const { return m_compiled.tokens; }
    int32_t GetCompiledDeclarations() const { return m_compiled.declarations; }

    // A top-level run that ended at nowNs (any monotonic clock, the same for every call) took usedNs. False
    // once the scripts have taken more than their share: kShareMsPerSecond of every second since the first
    // run, beyond the reserve.
    bool ChargeRunTime(uint64_t nowNs, uint64_t usedNs);
    // What is left of the reserve, in nanoseconds (negative once spent).
    int64_t GetTimeCredit() const { return m_creditNs; }

    // Stopped scripts run no more until the skin is loaded again.
    bool IsStopped() const { return m_stopped; }
    void Stop() { m_stopped = true; }
    // What the script checker may still spend on the skin's scripts compiled outside runs, in nanoseconds;
    // charged with what each check took.
    uint64_t GetCompileCredit() const { return m_compileCreditNs; }
    void ChargeCompile(uint64_t ns) { m_compileCreditNs -= ns < m_compileCreditNs ? ns : m_compileCreditNs; }
    // Once a text compiled after the skin loaded took too long in the script checker (or the checker could
    // not judge it), the skin's engines compile nothing more until the skin is loaded again.
    bool IsCompilingStopped() const { return m_compilingStopped; }
    void StopCompiling() { m_compilingStopped = true; }
    // Charges a drawing call's work to the running run: false, with nothing charged, when it passes what the
    // run's drawing has left. A top-level run's end (ChargeRunTime) gives the next one the whole bound.
    bool ChargeDrawWork(int64_t units);
    int64_t GetRunDrawWork() const { return m_runDrawWork; }
    // Makes the budget reachable from the functions an engine's scripts call, and finds the budget of the
    // engine whose script runs on this thread (null: none).
    static void Attach(AngelScript::asIScriptEngine* engine, CScriptBudget* budget);
    static CScriptBudget* FromActiveScript();
    // Runs in a row, of any engine, that ended at the time or memory bound.
    int32_t CountOverrun() { return ++m_overruns; }
    void ClearOverruns() { m_overruns = 0; }

    // Everything but the memory back to a new budget's state: an engine with a budget of its own starts again
    // when it is created again.
    void Restart();

private:
    CScriptMemoryBudget m_memory;
    SScriptMeasure m_compiled;
    int64_t m_creditNs = int64_t(kReserveMs) * 1000000;
    uint64_t m_lastNs = 0;
    bool m_timed = false;
    bool m_stopped = false;
    bool m_compilingStopped = false;
    uint64_t m_compileCreditNs = uint64_t(kCompileCreditMs) * 1000000;
    int32_t m_overruns = 0;
    int64_t m_runDrawWork = 0;
};

}  // namespace Tarsk::AngelScriptEngine
