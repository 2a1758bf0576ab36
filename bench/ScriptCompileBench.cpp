// Scripts whose compile time follows their shape (tests/support/ScriptShapes.h), loaded by the skin-hosting
// widget in a window of the bench's own standing for a host's (run under Xvfb; skipped without a display):
// the first open, where the script checker compiles the skin's scripts first, and two more, where the
// verdicts are kept. Reported per case: the user-interface thread's processor time and the time on the clock
// of the first open (first_thread_s, first_s) and of the slowest later one (again_thread_s, again_s), the
// slowest event-loop pass of the skin running (pass_s: a timer's exec is checked there), the most resident
// memory the case added to the host (peak_MiB) and the most any checker process held (checker_MiB). Each case
// is meant to run in a process of its own (--benchmark_filter), so that no verdict of an earlier case is
// kept.
//
// BM_ScriptShapeInProcess compiles the same scripts on the calling thread with an engine of its own and no
// checker: what a skin's open took before. BM_ScriptNearTheLimit loads scripts that take the checker about
// its limit; BM_ScriptHonest* are skins as their authors write them.

#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSkinHost.h"
#include "core/Dictionary.h"
#include "core/DynamicObject.h"
#include "gui/IsolationWidget.h"
#include "scripting/ASAppScriptEngine.h"
#include "skin-ui/GUISkinWidget.h"
#include "tests/support/ProcessMeasures.h"
#include "tests/support/ScriptShapes.h"

using namespace Tarsk;

namespace
{

using TarskTest::ThreadSeconds;

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The folder of every case, written once: one folder a shape, and the honest skins.
const std::string& Folder()
{
    static const std::string folder = []
    {
        const std::string pattern = TarskBench::MakeBenchFolder("tarsk-compile-bench");
        const std::vector<TarskTest::SScriptShape> shapes = TarskTest::ScriptShapes();
        for (size_t i = 0; i < shapes.size(); ++i)
        {
            const std::string shape = pattern + "/shape" + std::to_string(i);
            std::filesystem::create_directories(shape);
            Write(shape + "/shape.as", shapes[i].file);
            Write(shape + "/skin.xml", TarskTest::ScriptShapeSkin(shapes[i]));
        }
        // A skin as its authors write one: a script file of helpers, actions that call them on a timer.
        std::string helpers;
        for (int i = 0; i < 40; ++i)
            helpers += "double Curve" + std::to_string(i) +
                       "(double x) { double y = x; for (int k = 0; k < 4; ++k) "
                       "y = y * 0.5 + " +
                       std::to_string(i) + "; return y; }\n";
        Write(pattern + "/helpers.as", helpers);
        std::string model =
            "<PARAM id=\"level\" max=\"1000\"/><SCRIPT src=\"helpers.as\"/><TIMER id=\"tick\" "
            "refresh_time_ms=\"20\"/>";
        for (int i = 0; i < 10; ++i)
            model += "<ACTION type=\"Script\" id=\"a" + std::to_string(i) +
                     "\" requires=\"level\" script=\"level = Curve" + std::to_string(i) + "(level) + " +
                     std::to_string(i) + ";\"/><ACTION_TRIGGER action_id=\"a" + std::to_string(i) +
                     "\" event_id=\"tick.elapsed\"/>";
        Write(pattern + "/honest.xml",
              "<SKIN width=\"200\" height=\"100\"><MODEL>" + model +
                  "</MODEL><TEXT text=\"honest\" width=\"100\" height=\"20\"/></SKIN>");
        // Collection items with an action each: each item's code is checked on its own.
        Write(pattern + "/items.xml",
              "<SKIN width=\"200\" height=\"100\"><MODEL><COLLECTION id=\"items\" count=\"256\"><PARAM "
              "id=\"$item_id$.value\" max=\"10\"/><ACTION type=\"Script\" id=\"$item_id$.bump\" "
              "script=\"this.value = "
              "this.value + 1;\"/></COLLECTION></MODEL><TEXT text=\"items\" width=\"100\" "
              "height=\"20\"/></SKIN>");
        return pattern;
    }();
    return folder;
}

// The most resident memory of any child reaped so far (the checkers), in MiB.
double ChildrenPeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The processor time of the children reaped so far (the checkers), in seconds.
double ChildrenSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void LoadSkin(benchmark::State& state, const std::string& path)
{
    TarskBench::SSkinHost* host = TarskBench::SkinHost();
    if (!host)
    {
        state.SkipWithError("no X display (run under Xvfb)");
        return;
    }
    double firstThread = 0;
    double first = 0;
    double againThread = 0;
    double again = 0;
    double pass = 0;
    double passWall = 0;
    double peak = 0;
    int iteration = 0;
    for (auto _ : state)
    {
        TarskBench::CPeakSampler sampler;
        TarskBench::CHostedSkin hosted(*host, Folder());
        AppEngine::CGUISkinWidget* skin = &hosted.Skin();
        const auto clock = std::chrono::steady_clock::now();
        const double start = ThreadSeconds();
        hosted.Open(path);
        const double thread = ThreadSeconds() - start;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - clock).count();
        // A second of the skin running: its timers, and what they compile.
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
             std::chrono::steady_clock::now() < until;)
        {
            const double before = ThreadSeconds();
            const auto passStart = std::chrono::steady_clock::now();
            TarskBench::SyncSkinHost(*host);
            pass = std::max(pass, ThreadSeconds() - before);
            passWall =
                std::max(passWall,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - passStart).count());
            usleep(5000);
        }
        if (iteration++ == 0)
        {
            firstThread = thread;
            first = wall;
        }
        else
        {
            againThread = std::max(againThread, thread);
            again = std::max(again, wall);
        }
        peak = std::max(peak, sampler.Stop());
        state.SetLabel(skin->IsLoaded() ? "loaded" : "refused");
    }
    state.counters["first_thread_s"] = firstThread;
    state.counters["first_s"] = first;
    state.counters["again_thread_s"] = againThread;
    state.counters["again_s"] = again;
    state.counters["pass_thread_s"] = pass;
    state.counters["pass_s"] = passWall;
    state.counters["peak_MiB"] = peak;
    state.counters["checker_MiB"] = ChildrenPeakMiB();
    state.counters["checker_s"] = ChildrenSeconds();
}

void BM_ScriptShape(benchmark::State& state)
{
    LoadSkin(state, Folder() + "/shape" + std::to_string(state.range(0)) + "/skin.xml");
}
BENCHMARK(BM_ScriptShape)
    ->DenseRange(0, int(TarskTest::ScriptShapes().size()) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// A chain of classes of one method each, length long: its compile time grows with the square of the length.
std::string ChainScript(int length)
{
    return "class C0 { void m0() {} }\n" +
           TarskTest::NumberedScript("class C@ : C# { void m@() {} }\n", length - 1);
}

// The chain as long as the argument: the longest compile the checker lets through, near its limit, is the
// most the host's thread then compiles itself.
void BM_ScriptNearTheLimit(benchmark::State& state)
{
    const std::string length = std::to_string(state.range(0));
    const std::string folder = Folder() + "/chain" + length;
    std::filesystem::create_directories(folder);
    Write(folder + "/chain.as", ChainScript(int(state.range(0))));
    Write(folder + "/skin.xml",
          "<SKIN width=\"120\" height=\"60\"><MODEL><SCRIPT src=\"chain.as\"/></MODEL><TEXT "
          "text=\"chain\" width=\"100\" height=\"20\"/></SKIN>");
    LoadSkin(state, folder + "/skin.xml");
}
BENCHMARK(BM_ScriptNearTheLimit)
    ->DenseRange(150, 300, 25)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_ScriptHonest(benchmark::State& state)
{
    LoadSkin(state, Folder() + "/honest.xml");
}
BENCHMARK(BM_ScriptHonest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ScriptHonestItems(benchmark::State& state)
{
    LoadSkin(state, Folder() + "/items.xml");
}
BENCHMARK(BM_ScriptHonestItems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// An engine of the calling thread's own with no checker, over an empty model: where a skin's scripts were
// compiled before.
struct SUncheckedEngine
{
    SUncheckedEngine()
    {
        engine.Init();
        engine.PreCompileScriptModel(objects);
        engine.BuildScriptModel(objects);
    }
    ~SUncheckedEngine() { engine.Disconnect(); }

    Runtime::CDynamicObjectsDictionary objects;  // outlives the engine's proxies
    AppEngineAngelScript::CASAppScriptEngine engine;
};

// The shape compiled where it was before: on the calling thread, by an engine of its own with no checker (the
// module with the action's code; an exec text alone, against the module).
void BM_ScriptShapeInProcess(benchmark::State& state)
{
    const TarskTest::SScriptShape shape = TarskTest::ScriptShapes()[size_t(state.range(0))];
    double thread = 0;
    double peak = 0;
    for (auto _ : state)
    {
        TarskBench::CPeakSampler sampler;
        SUncheckedEngine unchecked;
        AppEngineAngelScript::CASAppScriptEngine& engine = unchecked.engine;
        const double start = ThreadSeconds();
        engine.AddScriptSection("shape.as", shape.file.c_str(), nullptr);
        std::unique_ptr<Core::ICommand> command(
            shape.action.empty() ? nullptr : engine.CreateCommand(shape.action.c_str(), "", "skin.xml", 1));
        const bool compiled = engine.Compile(nullptr);
        if (shape.action == "exec(slow);")
        {
            // The text the timer's action compiles.
            const std::string text = shape.file.substr(shape.file.find("string slow = \"") + 15);
            const std::string literal = text.substr(0, text.rfind('"'));
            std::string body;
            for (size_t i = 0; i < literal.size(); ++i)
            {
                const bool lineBreak = literal[i] == '\\' && i + 1 < literal.size() && literal[i + 1] == 'n';
                body += lineBreak ? '\n' : literal[i];
                i += lineBreak ? 1 : 0;
            }
            delete engine.GetEngine().CreateScript(body.c_str(), nullptr, "exec", 1);
        }
        thread = ThreadSeconds() - start;
        peak = std::max(peak, sampler.Stop());
        state.SetLabel(compiled ? "compiled" : "refused");
        command.reset();
    }
    state.counters["thread_s"] = thread;
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_ScriptShapeInProcess)
    ->DenseRange(0, int(TarskTest::ScriptShapes().size()) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The chain compiled on the calling thread, as the skin's engine compiles it once the checker let it through.
void BM_ScriptNearTheLimitInProcess(benchmark::State& state)
{
    const std::string script = ChainScript(int(state.range(0)));
    double thread = 0;
    for (auto _ : state)
    {
        SUncheckedEngine unchecked;
        const double start = ThreadSeconds();
        unchecked.engine.AddScriptSection("chain.as", script.c_str(), nullptr);
        unchecked.engine.Compile(nullptr);
        thread = std::max(thread, ThreadSeconds() - start);
    }
    state.counters["thread_s"] = thread;
}
BENCHMARK(BM_ScriptNearTheLimitInProcess)
    ->DenseRange(150, 300, 25)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
