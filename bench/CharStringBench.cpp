/*
 * Times four uses of strings: growth by single appends, formatting into a kept buffer, replacement
 * of a substring, and lookup in a hash map keyed by C strings. What is built inside a timed loop
 * counts towards the result, what is built before it does not.
 */
#include <benchmark/benchmark.h>

#include <boost/unordered_map.hpp>

#include "core/CharString.h"
#include "core/StringHash.h"

using Tarsk::Core::CCharString;

// Appending char by char: geometric growth keeps the number of reallocations logarithmic.
static void BM_CharStringAppendChars(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Built anew in each iteration, so every pass starts from an empty string and pays for the
        // growth again.
        CCharString s;
        for (int64_t i = 0; i < state.range(0); ++i)
            s.AppendChars("x", 1);
        benchmark::DoNotOptimize(s.GetBuffer());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CharStringAppendChars)->Arg(64)->Arg(4096);

// Re-formatting values of similar width into one string reuses its buffer.
static void BM_CharStringFormat(benchmark::State& state)
{
    CCharString s;
    double value = 0.0;
    for (auto _ : state)
    {
        s.Format("%.3f dB", value);
        value += 0.125;
        benchmark::DoNotOptimize(s.GetBuffer());
    }
}
BENCHMARK(BM_CharStringFormat);

static void BM_CharStringReplace(benchmark::State& state)
{
    for (auto _ : state)
    {
        CCharString s("dsp.input.gain;dsp.input.mute;dsp.output.gain;dsp.output.meter");
        benchmark::DoNotOptimize(s.Replace("dsp.", "plugin.dsp."));
    }
}
BENCHMARK(BM_CharStringReplace);

static void BM_StringKeyedMapLookup(benchmark::State& state)
{
    boost::unordered_map<const char*, int, boost::hash<const char*>, Tarsk::CoreUtilities::CCharEquals> map;
    static const char* const keys[] = {"{83A9F6B1-2360-44f2-9EA2-C0A75A47A554}", "gain", "threshold", "ceiling",
                                       "attack", "release", "mix", "oversampling"};
    for (int i = 0; i < 8; ++i)
        map[keys[i]] = i;
    int64_t n = 0;
    // The mask wraps n over the eight keys: n = 8 gives 0 again. The pointers are the ones
    // inserted above, so each lookup is a hit.
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(keys[n++ & 7]));
}
BENCHMARK(BM_StringKeyedMapLookup);
