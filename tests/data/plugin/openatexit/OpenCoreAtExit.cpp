// A program that ends with a plug-in core still open, as a test, tool or fuzz program may: the core's message
// loop goes on with its idle work (the effect's meters and lookup tables) while the program's exit handlers
// run. Built twice: with its exit handlers in the core's exit list, and linked without it, as an outside tool
// or test harness links the core. Either way its exit must leave the static objects that thread uses alone.
// It waits, after every other exit handler, until the loop has done its idle work a few more times, says how
// often, and ends with status 0; a sanitizer report fails it.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/Command.h"
#include "datamodel/MTCaptureObjects.h"
#include "effect/Fulminor.h"
#include "plugin/AudioPluginConfig.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/AudioPluginDescription.h"
#include "plugin/AudioPluginInternals.h"
#include "plugin/PluginProductInfo.h"
#include "tests/plugin/ScratchDataPaths.h"

using namespace Tarsk;
using namespace Tarsk::Audio::Plugin;
namespace DSP = Tarsk::Audio::DSP;

namespace
{

using TarskTest::CScratchDataPaths;

// Plain values: nothing here needs an exit handler of its own.
std::atomic<int> g_idlePasses{0};
std::atomic<bool> g_ending{false};

// Registered before any static object of the program exists, so it runs after all of their handlers.
void WaitForIdlePassesAtExit()
{
    if (!g_ending.load())
        return;
    const int before = g_idlePasses.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (g_idlePasses.load() < before + 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf("idle passes while the program ended: %d\n", g_idlePasses.load() - before);
    std::fflush(stdout);
}

__attribute__((constructor(102))) void RegisterFirst()
{
    std::atexit(&WaitForIdlePassesAtExit);
}

struct SOpenCore
{
    void CountIdlePass() { g_idlePasses.fetch_add(1); }

    std::unique_ptr<TAudioPluginConfig<CScratchDataPaths>> config;
    std::unique_ptr<CAudioPluginInternals> core;
    Core::TCommand<SOpenCore> outputsUpdated{this, &SOpenCore::CountIdlePass};
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <scratch folder>\n", argv[0]);
        return 2;
    }
    // Never deleted: the core is open when the program ends.
    auto* open = new SOpenCore;
    open->config = std::make_unique<TAudioPluginConfig<CScratchDataPaths>>(argv[1]);
    AudioPluginDescription description;
    description.processor = new PluginsFilters::CStereoFulminor();
    description.productInfo = &GetPluginProductInfo(false);
    description.packageInfo = &GetPluginPackageInfo();
    open->core = std::make_unique<CAudioPluginInternals>(description, *open->config);
    open->core->Connect(nullptr, nullptr, nullptr, &open->outputsUpdated);
    DSP::CFilterInitConfig setup;
    setup.maxBlockSize = 512;
    open->core->Setup(setup, 48000.0);
    // Without blocks the core considers the host stopped after a while and does the idle work itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (g_idlePasses.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (g_idlePasses.load() == 0)
    {
        std::fprintf(stderr, "the core did no idle work\n");
        return 1;
    }
    g_ending.store(true);
    return 0;
}
