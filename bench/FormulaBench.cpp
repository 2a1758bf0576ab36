/*
 * Times the formula code in two halves: turning text into a function object, and evaluating that
 * object. The compile cases and the recognition case share one text, so the gap between them shows
 * what building the objects costs. The evaluation cases compile once before the loop and time only
 * Evaluate.
 */
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "math/formula/FormulaCompiler.h"
#include "math/formula/FormulaRecognizer.h"

using namespace Tarsk::Math;

namespace
{

// 50 tokens: calls, every precedence level, prefix operators and parentheses.
const char kFiftyTokens[] = "sin(x * 2 + 1) * max(x, 0.5) - abs(x - 3) / (1 + exp(-x)) + floor(x) % 3 ^ 2 - not (x > 1 and x)";

void BM_FormulaCompileFunction50Tokens(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The function is destroyed in every iteration, so the time includes freeing its objects.
        std::unique_ptr<IFunction> f(CFormulaCompiler::CompileFunction(kFiftyTokens, "x"));
        benchmark::DoNotOptimize(f.get());
    }
}
BENCHMARK(BM_FormulaCompileFunction50Tokens);

void BM_FormulaCompileParametrized50Tokens(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The name passed is y, which the text does not contain, so x is not the named variable
        // here.
        std::unique_ptr<TIParametrizedFunction<IFunction>> f(
            CFormulaCompiler::CompileParametrizedFunction(kFiftyTokens, "y"));
        benchmark::DoNotOptimize(f.get());
    }
}
BENCHMARK(BM_FormulaCompileParametrized50Tokens);

// The recognition alone (lexer, parser, tree), without building objects.
void BM_FormulaRecognize50Tokens(benchmark::State& state)
{
    for (auto _ : state)
    {
        CFormulaRecognizer recognizer(kFiftyTokens);
        benchmark::DoNotOptimize(recognizer.IsAccepted());
    }
}
BENCHMARK(BM_FormulaRecognize50Tokens);

// A chain of n operands is 2n - 1 objects; items are those objects, so the rate is per evaluated node.
void BM_FormulaEvaluatePerNode(benchmark::State& state)
{
    const int operands = int(state.range(0));
    std::string text = "x";
    // Four operands give "x * 0.5 + x * 0.5": 4 operands and 3 operators, 7 nodes.
    for (int i = 1; i < operands; ++i)
        text += (i % 2 != 0) ? " * 0.5" : " + x";
    std::unique_ptr<IFunction> f(CFormulaCompiler::CompileFunction(text.c_str(), "x"));
    if (f == nullptr)
    {
        state.SkipWithError("formula did not compile");
        return;
    }
    double x = 0.25;
    for (auto _ : state)
    {
        double y = f->Evaluate(x);
        benchmark::DoNotOptimize(y);
        // The argument changes on each pass but hardly moves: after a million iterations x is
        // 0.251.
        x += 1e-9;
    }
    state.SetItemsProcessed(state.iterations() * (2 * operands - 1));
}
BENCHMARK(BM_FormulaEvaluatePerNode)->Arg(8)->Arg(64)->Arg(512);

void BM_FormulaEvaluate50Tokens(benchmark::State& state)
{
    std::unique_ptr<IFunction> f(CFormulaCompiler::CompileFunction(kFiftyTokens, "x"));
    // From 0.25, x > 1 stays false for the first 750 million steps.
    double x = 0.25;
    for (auto _ : state)
    {
        double y = f->Evaluate(x);
        benchmark::DoNotOptimize(y);
        x += 1e-9;
    }
}
BENCHMARK(BM_FormulaEvaluate50Tokens);

}  // namespace
