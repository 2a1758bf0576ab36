/*
 * Keeps the running totals that bound what a skin's scripts may use. Text for the compiler is
 * measured by MeasureScript and counted while the skin loads; each ended run pays its time out of
 * a credit that refills with the clock; drawing calls draw on an allowance that ChargeRunTime
 * opens anew. Refusals come back as false and set no stop flag here. Native functions find the
 * budget through a user-data slot of the engine whose script is running.
 */
#include "scripting/ScriptBudget.h"

#include <angelscript.h>

#include <algorithm>

namespace Tarsk::AngelScriptEngine
{

namespace
{

// Engine user-data slot of the budget ("TsSB").
constexpr AngelScript::asPWORD kBudgetUserData = 0x54735342;

}  // namespace

bool CScriptBudget::CheckCompileInput(const char* code, size_t length, bool functionBody, bool duringRun,
                                      std::string& error, int32_t& line)
{
    SScriptShapeLimits limits;
    // A total spent already is passed at the first token or declaration.
    limits.tokens = duringRun ? kMaxRunTimeTokens : std::max<int64_t>(kMaxTokens - m_compiled.tokens, 1);
    // With 2000 declarations counted, a text loaded now may have 48; a text compiled during a run
    // gets the whole bound.
    limits.declarations = std::max(kMaxDeclarations - (duringRun ? 0 : m_compiled.declarations), 1);
    SScriptMeasure measure;
    switch (MeasureScript(code, length, functionBody, limits, measure, line))
    {
        case EScriptShape::kWithin:
            // Only text that passed is counted, so a refused text leaves the totals as they were.
            if (!duringRun)
            {
                m_compiled.tokens += measure.tokens;
                m_compiled.declarations += measure.declarations;
            }
            return true;
        case EScriptShape::kStatementTokens:
            error = "Script too complex: a statement of more than " + std::to_string(limits.statementTokens) +
                    " words and signs";
            break;
        case EScriptShape::kBlockStatements:
            error = "Script too complex: a block of more than " + std::to_string(limits.blockStatements) +
                    " statements";
            break;
        case EScriptShape::kScopeDeclarations:
            error = "Script too complex: more than " + std::to_string(limits.scopeDeclarations) +
                    " declarations in one scope";
            break;
        case EScriptShape::kTokens:
            error = duringRun ? "Script too large: more than " + std::to_string(kMaxRunTimeTokens) +
                                    " words and signs in one text compiled while scripts run"
                              : "Script too large: the skin's scripts have more than " + std::to_string(kMaxTokens) +
                                    " words and signs";
            break;
        case EScriptShape::kDeclarations:
            error = "Script too large: the skin's scripts have more than " + std::to_string(kMaxDeclarations) +
                    " declarations outside functions";
            break;
    }
    return false;
}

bool CScriptBudget::ChargeRunTime(uint64_t nowNs, uint64_t usedNs)
{
    const int64_t reserveNs = int64_t(kReserveMs) * 1000000;
    // The share of the time since the last run comes back, up to the reserve.
    if (m_timed && nowNs > m_lastNs)
    {
        // Dividing first gives microseconds: one idle second is 1000000 of them, times 250 is 250
        // ms of credit. The cap keeps the cast to a signed value in range.
        const uint64_t earned = std::min<uint64_t>((nowNs - m_lastNs) / 1000 * kShareMsPerSecond, uint64_t(reserveNs));
        m_creditNs = std::min(m_creditNs + int64_t(earned), reserveNs);
    }
    m_timed = true;
    m_runDrawWork = 0;
    // A clock value older than the last one does not move the mark back, so no interval earns
    // credit twice.
    m_lastNs = std::max(m_lastNs, nowNs);
    // One charge is capped at 1000 reserves (2000 s), which keeps the cast and the subtraction in
    // range.
    m_creditNs -= int64_t(std::min<uint64_t>(usedNs, uint64_t(reserveNs) * 1000));
    return m_creditNs >= 0;
}

void CScriptBudget::Restart()
{
    m_compiled = SScriptMeasure();
    m_creditNs = int64_t(kReserveMs) * 1000000;
    m_lastNs = 0;
    m_timed = false;
    m_stopped = false;
    m_compilingStopped = false;
    m_compileCreditNs = uint64_t(kCompileCreditMs) * 1000000;
    m_overruns = 0;
    m_runDrawWork = 0;
}

bool CScriptBudget::ChargeDrawWork(int64_t units)
{
    // Comparing with what is left, instead of adding first, cannot overflow for a huge request.
    if (units < 0 || units > kMaxRunDrawWork - m_runDrawWork)
        return false;
    m_runDrawWork += units;
    return true;
}

void CScriptBudget::Attach(AngelScript::asIScriptEngine* engine, CScriptBudget* budget)
{
    if (engine)
        engine->SetUserData(budget, kBudgetUserData);
}

CScriptBudget* CScriptBudget::FromActiveScript()
{
    // Null when no script is executing on this thread.
    AngelScript::asIScriptContext* context = AngelScript::asGetActiveContext();
    AngelScript::asIScriptEngine* engine = context ? context->GetEngine() : nullptr;
    return engine ? static_cast<CScriptBudget*>(engine->GetUserData(kBudgetUserData)) : nullptr;
}

}  // namespace Tarsk::AngelScriptEngine
