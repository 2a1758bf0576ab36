#include <benchmark/benchmark.h>

#include <pthread.h>

#include <atomic>
#include <thread>

#include "gui/x11/OSXThreadInvoker.h"
#include "gui/x11/X11EventLoop.h"

namespace
{

class CCountCommand : public Tarsk::Core::ICommand
{
public:
    void Execute() override { ++runs; }
    std::atomic<int64_t> runs{0};
};

constexpr int kPosts = 10000;

}  // namespace

// 10 000 commands posted from another thread, then drained by one pass of the user-interface
// thread's loop: the time of the drain.
static void BM_ThreadInvokerDrainPostedCommands(benchmark::State& state)
{
    Tarsk::GUI::CX11EventLoop loop;
    Tarsk::GUI::COSXThreadInvoker invoker(pthread_self(), &loop);
    CCountCommand command;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::thread poster([&] {
            for (int i = 0; i < kPosts; ++i)
                invoker.InvokeAsync(&command, 0);
        });
        poster.join();
        state.ResumeTiming();
        loop.RunPending();
    }
    if (command.runs != static_cast<int64_t>(state.iterations()) * kPosts)
        state.SkipWithError("not every command ran");
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_ThreadInvokerDrainPostedCommands)->Unit(benchmark::kMillisecond);

// The same while the poster is still posting: from the first post to the last command run.
static void BM_ThreadInvokerPostAndDrainConcurrently(benchmark::State& state)
{
    Tarsk::GUI::CX11EventLoop loop;
    Tarsk::GUI::COSXThreadInvoker invoker(pthread_self(), &loop);
    CCountCommand command;
    int64_t expected = 0;
    for (auto _ : state)
    {
        expected += kPosts;
        std::thread poster([&] {
            for (int i = 0; i < kPosts; ++i)
                invoker.InvokeAsync(&command, 0);
        });
        loop.Run(Tarsk::GUI::kX11ModeDefault, [&] { return command.runs == expected; });
        poster.join();
    }
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_ThreadInvokerPostAndDrainConcurrently)->Unit(benchmark::kMillisecond)->UseRealTime();
