// Cost of the script engine wrapper's main operations: compiling a snippet, evaluating a short expression
// and running a compiled command.

#include <benchmark/benchmark.h>

#include <angelscript.h>
#include <scriptany.h>

#include <string>

#include "scripting/ASEngine.h"

namespace
{

using namespace Tarsk::AngelScriptEngine;

// A 20-line snippet of the kind skin actions hold.
const char* const kSnippet =
    "double a = 1.5;\n"
    "double b = 2.5;\n"
    "double c = a * b;\n"
    "int count = 0;\n"
    "for (int i = 0; i < 4; ++i)\n"
    "{\n"
    "    count += i;\n"
    "}\n"
    "if (c > 3)\n"
    "{\n"
    "    c -= 1;\n"
    "}\n"
    "else\n"
    "{\n"
    "    c += 1;\n"
    "}\n"
    "string text = \"value\";\n"
    "text += \" \" + c;\n"
    "array<double> values = {a, b, c};\n"
    "values.insertLast(double(count));\n";

void BM_CompileSnippet(benchmark::State& state)
{
    // The engine is set up before the loop, so its creation is not part of the measured time.
    CASEngine engine;
    if (!engine.CreateEngine(nullptr))
    {
        state.SkipWithError("no engine");
        // SkipWithError only marks the run as failed and does not leave the function, hence the
        // return.
        return;
    }
    for (auto _ : state)
    {
        IASScript* script = engine.CreateScript(kSnippet, nullptr, "bench", 0);
        benchmark::DoNotOptimize(script);
        // Each pass frees its own script, so the figure covers destroying it as well as compiling
        // it.
        delete script;
    }
}
BENCHMARK(BM_CompileSnippet)->Unit(benchmark::kMicrosecond);

void BM_EvalExpression(benchmark::State& state)
{
    CASEngine engine;
    if (!engine.CreateEngine(nullptr))
    {
        state.SkipWithError("no engine");
        return;
    }
    for (auto _ : state)
    {
        AngelScript::CScriptAny* any = engine.Eval("1+2");
        benchmark::DoNotOptimize(any);
        // The result is reference counted and may be null; its release is timed along with the
        // evaluation.
        if (any)
            any->Release();
    }
}
BENCHMARK(BM_EvalExpression)->Unit(benchmark::kMicrosecond);

void BM_ExecuteCommand(benchmark::State& state)
{
    CASEngine engine;
    // The globals must be built before the command is compiled, because its text names x, y and z.
    if (!engine.CreateEngine(nullptr) ||
        !engine.AddScriptSection("g", "double x = 1.25; double y = 2.5; double z;", nullptr) ||
        !engine.Build(nullptr))
    {
        state.SkipWithError("no engine");
        return;
    }
    // Compiled once here, so the loop times execution alone.
    CASCommand command(engine.CreateScript("z = x + y;", nullptr, "bench", 0), true, nullptr);
    if (!command.GetScript().IsSet())
    {
        state.SkipWithError("no script");
        return;
    }
    // Every pass stores 1.25 + 2.5 = 3.75 in z; nothing accumulates, so passes do equal work.
    for (auto _ : state)
        command.Execute();
}
// Without a Unit call this one reports in nanoseconds, the library's default.
BENCHMARK(BM_ExecuteCommand);

}  // namespace
