// Cost of one Evaluate call of typical function objects: the leaves and a small chain of a formula.

#include <benchmark/benchmark.h>

#include "math/Constant.h"
#include "math/FunctionsAggregate.h"
#include "math/FunctionsCombination.h"
#include "math/TBinaryFunction.h"
#include "math/TFunction.h"

namespace
{

using namespace Tarsk::Math;

// Evaluates over a sweep of arguments so that nothing is folded into a constant, through a pointer that
// the compiler cannot see through, so that every call is the virtual call that callers make.
void Sweep(benchmark::State& state, const IFunction& object)
{
    const IFunction* function = &object;
    benchmark::DoNotOptimize(function);
    double x = 0.0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(function->Evaluate(x));
        x += 1e-3;
        if (x > 1.0)
            x = 0.0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EvaluateConstant(benchmark::State& state)
{
    const CConstantFunction constant(2.5);
    Sweep(state, constant);
}
BENCHMARK(BM_EvaluateConstant);

void BM_EvaluateElementarySin(benchmark::State& state)
{
    Sweep(state, *GetSin());
}
BENCHMARK(BM_EvaluateElementarySin);

void BM_EvaluateElementarySquare(benchmark::State& state)
{
    Sweep(state, *GetSquare());
}
BENCHMARK(BM_EvaluateElementarySquare);

// NormLog(|-(sin(x))^2|) ^ 0.5: five chained elementary functions.
void BM_EvaluateComposition5(benchmark::State& state)
{
    CFunctionsComposition chain(5, true);
    chain.SetFunction(0, GetSin()->Clone());
    chain.SetFunction(1, GetSquare()->Clone());
    chain.SetFunction(2, GetNegate()->Clone());
    chain.SetFunction(3, GetAbs()->Clone());
    chain.SetFunction(4, GetSquareRoot()->Clone());
    Sweep(state, chain);
}
BENCHMARK(BM_EvaluateComposition5);

// The same depth as nested objects: each level a composition of one function over the level below.
void BM_EvaluateNestedDepth5(benchmark::State& state)
{
    IFunction* inner = GetSin()->Clone();
    for (const IFunction* outer : {GetSquare(), GetNegate(), GetAbs(), GetSquareRoot()})
    {
        auto* level = new CFunctionsComposition(2, true);
        level->SetFunction(0, inner);
        level->SetFunction(1, outer->Clone());
        inner = level;
    }
    Sweep(state, *inner);
    delete inner;
}
BENCHMARK(BM_EvaluateNestedDepth5);

// h(f(x), g(x)) with library leaves: three virtual calls.
void BM_EvaluateCombination(benchmark::State& state)
{
    const CFunctionsCombination combination(GetSin(), GetCos(), GetProduct(), false);
    Sweep(state, combination);
}
BENCHMARK(BM_EvaluateCombination);

}  // namespace
