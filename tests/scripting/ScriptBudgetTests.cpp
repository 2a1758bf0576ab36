// What the scripts of one skin may use together: the shape of what they hand the compiler, the memory and
// the time of every engine sharing one budget.

#include <gtest/gtest.h>

#include <angelscript.h>

#include <memory>
#include <string>

#include "core/HostClock.h"
#include "core/MemMessageLog.h"
#include "scripting/ASEngine.h"
#include "scripting/ScriptBudget.h"
#include "scripting/ScriptCompileInput.h"
#include "tests/support/TextCopies.h"

using namespace Tarsk;
using namespace Tarsk::AngelScriptEngine;
using Tarsk::CoreUtilities::CMemMessageLog;

namespace ScriptBudgetTests
{
namespace
{

using TarskTest::Repeat;
using TarskTest::Numbered;

std::string AllMessages(const CMemMessageLog& log)
{
    std::string all;
    for (int32_t i = 0; i < log.GetRecords().GetSize(); ++i)
        all += std::string(log.GetRecords()[i].text.GetCString()) + "\n";
    return all;
}

int CountOf(const CMemMessageLog& log, const std::string& part)
{
    const std::string all = AllMessages(log);
    int count = 0;
    for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1))
        ++count;
    return count;
}

// A clock the test moves, and scripts too through "spend(ms)".
class CManualClock : public virtual System::IHostClock
{
public:
    uint64_t GetTicks() const override { return m_ns; }
    void GetTimebase(uint32_t& numerator, uint32_t& denominator) const override
    {
        numerator = 1;
        denominator = 1;
    }
    void Advance(uint64_t ms) { m_ns += ms * 1000000; }

private:
    uint64_t m_ns = 1000000000;
};

CManualClock* g_clock = nullptr;

void Spend(int ms)
{
    if (g_clock && ms > 0)
        g_clock->Advance(uint64_t(ms));
}

}  // namespace

// The shapes the compiler takes quadratic time over are refused by their first offending statement, block or
// scope; ordinary code, long initialisation lists and enumerations, braces in strings and comments pass.
TEST(ScriptShapeTest, OffendingShapesAreFoundWhereTheyStart)
{
    struct SCase
    {
        const char* name;
        std::string code;
        bool body;
        EScriptShape expected;
        int32_t line;
    };
    const SCase cases[] = {
        {"functions", Numbered("int f#(int x) { return x + #; }\n", 2100), false, EScriptShape::kDeclarations,
         2049},
        {"globals in one declaration", "int " + Numbered("g#, ", 2100) + "last;", false, EScriptShape::kDeclarations,
         1},
        {"members in one declaration", "class C { int " + Numbered("g#, ", 1100) + "last; }", false,
         EScriptShape::kScopeDeclarations, 1},
        {"class properties", "class C {\n" + Numbered("int p#;\n", 1100) + "}", false,
         EScriptShape::kScopeDeclarations, 1026},
        {"funcdefs in namespaces", Numbered("namespace N# { funcdef int F(); funcdef void G(); }\n", 800), false,
         EScriptShape::kDeclarations, 683},
        {"locals of one block", Numbered("int x# = 1;\n", 1100), true, EScriptShape::kBlockStatements, 1025},
        {"locals in one declaration", "int " + Numbered("x# = 1, ", 1100) + "y = 2;", true,
         EScriptShape::kBlockStatements, 1},
        {"a long expression", "int x = 1;\nx = " + Repeat("x * 3 + ", 600) + "1;", true,
         EScriptShape::kStatementTokens, 2},
        {"blocks of a few locals each", Numbered("{ int a = #; int b = a; }\n", 400), true, EScriptShape::kWithin, 0},
        {"a long initialisation list", "array<double> t = {" + Repeat("0.5, ", 5000) + "1};", true,
         EScriptShape::kWithin, 0},
        {"a long enumeration", "enum E { " + Numbered("v# = #, ", 1000) + "last }", false, EScriptShape::kWithin, 0},
        {"a class with methods", "class C {\n" + Numbered("int m#() const { int a = #; return a * 2; }\n", 300) +
                                     "}\n",
         false, EScriptShape::kWithin, 0},
        {"braces in strings and comments",
         "string s = \"" + Repeat("{;", 3000) + "\"; // " + Repeat(";", 3000) + "\n/* " + Repeat("{", 3000) + " */",
         true, EScriptShape::kWithin, 0},
        {"statements in a for", "for (int i = 0; i < 10; ++i) { " + Repeat("i += 1; ", 200) + "}", true,
         EScriptShape::kWithin, 0},
    };
    SScriptShapeLimits limits;
    limits.tokens = CScriptBudget::kMaxTokens;
    limits.declarations = CScriptBudget::kMaxDeclarations;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SScriptMeasure measure;
        int32_t line = -1;
        EXPECT_EQ(MeasureScript(c.code.data(), c.code.size(), c.body, limits, measure, line), c.expected);
        EXPECT_EQ(line, c.line);
    }
    // Tokens in all: words, numbers, strings and operators are one each.
    SScriptMeasure measure;
    int32_t line = 0;
    const std::string code = "int x = 12.5e3 + y * \"text\"; x >>= 2;";
    EXPECT_EQ(MeasureScript(code.data(), code.size(), true, limits, measure, line), EScriptShape::kWithin);
    EXPECT_EQ(measure.tokens, 11);
}

// The engines of one skin share their compile input: what one compiled at load counts for the next, while
// an engine with a budget of its own compiles the same again. Text compiled while a script runs (exec)
// is bounded on its own and never counts towards the total.
TEST(ScriptBudgetTest, EnginesOfOneSkinShareTheirCompileInput)
{
    // About 40 000 tokens each: one fits, two do not.
    const std::string half = Numbered("double v#(double x) { return x * # + 1; }\n", 600) +
                             "void filler() {\n" + Numbered("{ double a = #; a = a * 2 + 1; }\n", 2200) + "}\n";
    auto shared = std::make_shared<CScriptBudget>();
    CMemMessageLog log;
    CASEngine first(shared);
    CASEngine second(shared);
    CASEngine alone;
    for (CASEngine* engine : {&first, &second, &alone})
        ASSERT_TRUE(engine->CreateEngine(&log));
    ASSERT_TRUE(first.AddScriptSection("first", half.c_str(), &log)) << AllMessages(log);
    ASSERT_TRUE(first.Build(&log)) << AllMessages(log);
    EXPECT_GT(shared->GetCompiledTokens(), CScriptBudget::kMaxTokens / 2);
    EXPECT_FALSE(second.AddScriptSection("second", half.c_str(), &log));
    EXPECT_EQ(CountOf(log, "Script too large: the skin's scripts have more than 65536 words and signs"), 1)
        << AllMessages(log);
    log.Clear();
    ASSERT_TRUE(alone.AddScriptSection("alone", half.c_str(), &log)) << AllMessages(log);
    ASSERT_TRUE(alone.AddScriptSection("again", half.c_str(), &log) == false);
    log.Clear();

    // exec of a text of 10 000 tokens while a script runs; one of a few hundred runs and counts nothing.
    const int64_t before = shared->GetCompiledTokens();
    std::unique_ptr<IASScript> big(first.CreateScript(
        "string code; for (int i = 0; i < 2500; ++i) code += \"{ x = 1; } \"; exec(\"int x = 0; \" + code);", &log,
        "big", 0));
    std::unique_ptr<IASScript> small(first.CreateScript("exec(\"int y = 1; y = y + 1;\");", &log, "small", 0));
    ASSERT_TRUE(big && small) << AllMessages(log);
    const int64_t loaded = shared->GetCompiledTokens();
    EXPECT_GT(loaded, before);
    big->Execute(&log);
    EXPECT_EQ(CountOf(log, "more than 8192 words and signs in one text compiled while scripts run"), 1)
        << AllMessages(log);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(small->Execute(&log)) << AllMessages(log);
    EXPECT_EQ(shared->GetCompiledTokens(), loaded);
}

// The memory of every engine of a skin counts against one budget: what one engine keeps, the next cannot
// have; once no room is left for one, no further engine is made.
TEST(ScriptBudgetTest, EnginesOfOneSkinShareTheirMemory)
{
    auto shared = std::make_shared<CScriptBudget>();
    CScriptMemoryBudget& memory = shared->GetMemory();
    CMemMessageLog log;
    auto first = std::make_unique<CASEngine>(shared);
    auto second = std::make_unique<CASEngine>(shared);
    ASSERT_TRUE(first->CreateEngine(&log));
    ASSERT_TRUE(second->CreateEngine(&log));
    memory.SetLimit(memory.GetUsed() + (size_t(24) << 20));
    for (CASEngine* engine : {first.get(), second.get()})
    {
        engine->SetScriptTimeout(120000);  // memory ends the runs, not the clock
        ASSERT_TRUE(engine->AddScriptSection("m", "array<array<double>@> kept;", &log));
        ASSERT_TRUE(engine->Build(&log)) << AllMessages(log);
    }
    const char* keep = "for (int i = 0; i < 16; ++i) kept.insertLast(array<double>(131072));";  // 16 MiB
    std::unique_ptr<IASScript> firstKeeps(first->CreateScript(keep, &log, "first", 0));
    std::unique_ptr<IASScript> secondKeeps(second->CreateScript(keep, &log, "second", 0));
    ASSERT_TRUE(firstKeeps && secondKeeps);
    EXPECT_TRUE(firstKeeps->Execute(&log)) << AllMessages(log);
    EXPECT_FALSE(secondKeeps->Execute(&log));
    EXPECT_GE(CountOf(log, "Out of memory") + CountOf(log, "Script memory exceeded"), 1) << AllMessages(log);
    EXPECT_LE(memory.GetUsed(), memory.GetLimit() + (size_t(2) << 20));

    // Filled to the last 64 KiB: another engine of the skin is not made.
    std::unique_ptr<IASScript> more(
        first->CreateScript("while (true) kept.insertLast(array<double>(8192));", &log, "more", 0));
    ASSERT_TRUE(more);
    EXPECT_FALSE(more->Execute(&log));
    EXPECT_FALSE(memory.HasRoomFor(CASEngine::kEngineBytes));
    log.Clear();
    CASEngine third(shared);
    EXPECT_FALSE(third.CreateEngine(&log));
    EXPECT_EQ(CountOf(log, "Script memory exceeded"), 1) << AllMessages(log);
    // Everything comes back when the engines go.
    firstKeeps.reset();
    secondKeeps.reset();
    more.reset();
    first.reset();
    second.reset();
    EXPECT_EQ(memory.GetUsed(), 0u);
}

// Scripts of one skin may take a share of the thread's time. A script that runs into the time bound and then
// stays just under it, again and again, never makes three overruns in a row, yet holds the thread: it is
// stopped by its share, in every engine of the skin, with one message. Light scripts run on for good.
TEST(ScriptBudgetTest, ScriptsThatKeepTakingMoreThanTheirShareStop)
{
    CManualClock clock;
    g_clock = &clock;
    auto run = [&](const std::shared_ptr<CScriptBudget>& shared, int heavy, int light, int periodMs, int runs,
                   CMemMessageLog& log) {
        CASEngine first(shared);
        CASEngine second(shared);
        for (CASEngine* engine : {&first, &second})
        {
            EXPECT_TRUE(engine->CreateEngine(&log));
            engine->GetEngine()->RegisterGlobalFunction("void spend(int)", AngelScript::asFUNCTION(Spend),
                                                        AngelScript::asCALL_CDECL);
            engine->SetClock(&clock);
            engine->SetScriptTimeout(50);
            engine->SetOverrunLimit(3);
        }
        const std::string heavyCode = "spend(" + std::to_string(heavy) + "); for (int i = 0; i < 3; ++i) {}";
        const std::string lightCode = "spend(" + std::to_string(light) + "); for (int i = 0; i < 3; ++i) {}";
        std::unique_ptr<IASScript> a(first.CreateScript(heavyCode.c_str(), &log, "a", 0));
        std::unique_ptr<IASScript> b(second.CreateScript(lightCode.c_str(), &log, "b", 0));
        for (int i = 0; i < runs; ++i)
        {
            clock.Advance(uint64_t(periodMs));
            (i % 2 == 0 ? a : b)->Execute(&log);
        }
        EXPECT_EQ(first.IsStopped(), second.IsStopped());
        return first.IsStopped();
    };
    {
        // Cut off at 50 ms, then 49 ms, every 60 ms.
        CMemMessageLog log;
        auto shared = std::make_shared<CScriptBudget>();
        EXPECT_TRUE(run(shared, 60, 49, 10, 400, log));
        EXPECT_EQ(CountOf(log, "Scripts stopped: they took more than 250 ms of every second"), 1) << AllMessages(log);
        EXPECT_EQ(CountOf(log, "runs in a row"), 0);
    }
    {
        // 10 ms of every 100, for an hour.
        CMemMessageLog log;
        auto shared = std::make_shared<CScriptBudget>();
        EXPECT_FALSE(run(shared, 10, 10, 100, 36000, log));
        EXPECT_EQ(CountOf(log, "Scripts stopped"), 0) << AllMessages(log);
    }
    {
        // A burst that fits the reserve: a second and a half of runs, then quiet.
        CMemMessageLog log;
        auto shared = std::make_shared<CScriptBudget>();
        EXPECT_FALSE(run(shared, 30, 30, 1, 50, log));
        EXPECT_FALSE(run(shared, 1, 1, 1000, 100, log));
        EXPECT_EQ(CountOf(log, "Scripts stopped"), 0) << AllMessages(log);
    }
    g_clock = nullptr;
}

}  // namespace ScriptBudgetTests
