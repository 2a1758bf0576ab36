// The effect's editor as a host sees it, through the stereo module's binary interface (dlopen) and a
// window of the bench's own X connection standing for the host's editor window:
// - open: effEditOpen with the factory default skin (pre-parse, model, load) and the idle calls until
//   the first paint has covered the window (probed at a few points that the skin paints);
// - full redraw: the whole editor window is invalidated (painted over with a sentinel colour and exposed
//   again), then idled until every probe shows the skin again.
// Both need an X display (run under Xvfb) and are skipped without one; the module must find its factory
// data folder beside it (built by the tarsk_factory_data target).

#include <benchmark/benchmark.h>

#include <string>

#include "BenchEditorHost.h"

#ifdef TARSK_VST_STEREO_MODULE

namespace
{

using TarskBench::CEditorBenchHost;

void BM_EditorOpenWithDefaultSkin(benchmark::State& state)
{
    CEditorBenchHost host;
    std::string error;
    if (!host.Start(error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state)
    {
        if (!host.Open())
        {
            state.SkipWithError("the editor did not open and paint");
            return;
        }
        state.PauseTiming();
        host.Close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditorOpenWithDefaultSkin)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_EditorFullRedraw(benchmark::State& state)
{
    CEditorBenchHost host;
    std::string error;
    if (!host.Start(error) || !host.Open())
    {
        state.SkipWithError(error.empty() ? "the editor did not open and paint" : error.c_str());
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        host.Invalidate();
        state.ResumeTiming();
        if (!host.IdleUntilPainted())
        {
            state.SkipWithError("the editor did not repaint");
            return;
        }
    }
    host.Close();
}
BENCHMARK(BM_EditorFullRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

#endif
