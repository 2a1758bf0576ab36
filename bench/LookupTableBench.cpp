#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "math/LookupTable.h"

namespace
{

// One table evaluation per iteration, at positions that walk over the whole range so that every segment and
// both clamped ends are visited.
template <class TTable>
void BM_LookupTableEvaluate(benchmark::State& state)
{
    using T = typename TTable::ValueType;
    TTable table(2048);
    table.SetRange(T(0.001), T(1));
    table.Fill([](double x) { return 20.0 * std::log10(x); });
    std::vector<T> positions(4096);
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = T(-0.1 + 1.2 * double(i) / double(positions.size()));
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(table.Evaluate(positions[i]));
        i = (i + 1) & (positions.size() - 1);
    }
}

}  // namespace

using namespace Tarsk::Core;
BENCHMARK(BM_LookupTableEvaluate<TLookupTable<float, TNearestInterpolator<float, float>>>);
BENCHMARK(BM_LookupTableEvaluate<TLookupTable<double, TLinearInterpolator<double, double>>>);
BENCHMARK(BM_LookupTableEvaluate<TLookupTable<float, TConstrainedSplineInterpolator<float, float>>>);
BENCHMARK(BM_LookupTableEvaluate<TLookupTable<double, TConstrainedSplineInterpolator<double, double>>>);
