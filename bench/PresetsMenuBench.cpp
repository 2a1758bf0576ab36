// The editor's presets menu over a user presets folder of many files, with the stereo plug-in's real core and
// editor in this process and the menu on screen (an X display: run under Xvfb; skipped without one):
// - BM_PresetsMenu/<files>/<changed>: what a click on the presets drop-down costs the host's thread, from the
//   editor's "OpenPresetsMenu" work (the folders' listing brought up to date, the menu filled and shown)
//   until the menu's window is painted ("show_ms"), and from the user's Escape until the menu and its entries
//   are gone ("close_ms"); the time of an iteration is both together. "listed" is the number of presets the
//   menu lists. With changed 1 the folder changed just before each click, so that its listing is made again.
// - BM_PresetsRescan/<files>/<changed>: the listing brought up to date alone, the folder unchanged (0) or
// just
//   changed (1).
// - BM_PresetsArrowWalk/<files>: the top bar's arrow walking forward 1 000 presets from the middle of the
//   folder, far past what the menu lists, loading each file in turn ("per_step_us").
// - BM_PresetsMenuScroll/<files>: with the presets menu up (4 096 items listed, taller than any screen: its
//   window takes the screen's height and scrolls), the wheel turned down the whole list in one burst until its
//   end shows ("wheel_ms", and "per_click_us" a click, each one a repaint), then Home and End until the top and
//   the end show ("keys_ms"). The menu measures its items once and draws only the ones its window shows.
// The folder's files are written by the benchmark, which then dates the folder's last change a while back,
// as a user's folder is.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effect/Fulminor.h"
#include "gui/Menu.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11Menu.h"
#include "plugin-ui/AudioPluginModel.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin/AudioPluginConfig.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/AudioPluginInternals.h"
#include "plugin/GUIConnections.h"
#include "plugin/PluginProductInfo.h"
#include "plugin/PresetsManager.h"

// Xlib last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace
{

using namespace Tarsk;
using namespace Tarsk::Audio::Plugin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The core's folders below one scratch folder.
class CBenchPaths : public CAudioPluginFilePathsBase
{
public:
    explicit CBenchPaths(const std::string& root)
    {
        for (const char* folder :
             {"/factory", "/factory/Presets", "/user", "/user/Presets", "/user/Skins", "/prefs"})
            ::mkdir((root + folder).c_str(), 0700);
        m_factoryDataFolder = (root + "/factory").c_str();
        m_factoryPresetsFolder = (root + "/factory/Presets/").c_str();
        m_userDataFolder = (root + "/user/").c_str();
        m_userPresetsFolder = (root + "/user/Presets/").c_str();
        m_userSkinsFolder = (root + "/user/Skins/").c_str();
        m_factorySkinsFolder = (root + "/factory/Skins/").c_str();
        m_preferencesFolder = (root + "/prefs/").c_str();
        m_globalSettingsFile = (root + "/prefs/global.pref").c_str();
        m_modelFile = (root + "/factory/Model/model.model").c_str();
        m_globalModelFile = (root + "/factory/Model/global.model").c_str();
    }
};

// The stereo core and its editor over a user presets folder of the given number of preset files, each a
// preset the core saved.
class CPresetsMenuBench
{
public:
    explicit CPresetsMenuBench(int32_t files) : m_root(MakeRoot()), m_config(m_root)
    {
        AudioPluginDescription description;
        description.createPluginModel = &CreateAudioPluginModel;
        description.processor = new PluginsFilters::CStereoFulminor();
        description.productInfo = &GetPluginProductInfo(false);
        description.packageInfo = &GetPluginPackageInfo();
        Audio::DSP::CFilterInitConfig init;
        description.processor->Initialize(init, 48000.0);
        m_core = std::make_unique<CAudioPluginInternals>(description, m_config);
        // Connected as the wrapper connects it (without host parameters): its record then names its presets.
        m_core->Connect(nullptr, nullptr, nullptr, nullptr);
        Audio::DSP::CFilterInitConfig setup;
        setup.maxBlockSize = 512;
        m_core->Setup(setup, 48000.0);
        m_record = dynamic_cast<const CGUIConnections&>(m_core->GetGUIConnections());
        m_record.m_dataPaths = &m_config.GetDataPaths();

        const std::string saved = m_root + "/saved.preset";
        m_core->GetPresetsManager().SavePresetFile(saved.c_str());
        std::ifstream in(saved, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        char name[64];
        for (int32_t i = 0; i < files; ++i)
        {
            std::snprintf(name, sizeof(name), "/user/Presets/p%06d.preset", int(i));
            std::ofstream(m_root + name, std::ios::binary) << content;
        }
        // The folder as a user's is: last changed a while ago.
        Touch(m_root + "/user/Presets", 1000000000);
        m_core->GetPresetsManager().RefreshPresetsList();
        m_gui.Connect(&m_record);
    }
    ~CPresetsMenuBench()
    {
        m_gui.Connect(nullptr);
        m_core.reset();
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    CPresetsMenuBench(const CPresetsMenuBench&) = delete;
    CPresetsMenuBench& operator=(const CPresetsMenuBench&) = delete;

    CAudioPluginSkinGUI& GetEditor() { return m_gui; }
    // Sets a folder's modification time (seconds since 1970; 0: now), as a change in it would.
    static void Touch(const std::string& folder, int64_t seconds)
    {
        const struct timespec times[2] = {{time_t(seconds), seconds ? 0 : UTIME_NOW},
                                          {time_t(seconds), seconds ? 0 : UTIME_NOW}};
        ::utimensat(AT_FDCWD, folder.c_str(), times, 0);
    }
    const std::string& GetRoot() const { return m_root; }
    CPresetsManager& GetPresets() { return m_core->GetPresetsManager(); }

private:
    static std::string MakeRoot()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarsk-presets-menu-XXXXXX";
        return mkdtemp(pattern.data()) ? pattern : std::string();
    }

    std::string m_root;
    TAudioPluginConfig<CBenchPaths> m_config;
    std::unique_ptr<CAudioPluginInternals> m_core;
    CGUIConnections m_record;
    CAudioPluginSkinGUI m_gui;
};

// The colour of the screen at a point, as 0xRRGGBB.
unsigned long ScreenPixel(Display* display, int x, int y)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

// Passes of the event loop until the condition holds (or a minute went by).
bool RunUntil(const std::function<bool()>& done)
{
    GUI::CX11EventLoop& loop = GUI::CX11EventLoop::Get();
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!done())
    {
        if (Clock::now() > deadline)
            return false;
        loop.RunPending(GUI::kX11ModesCommon);
    }
    return true;
}

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_PresetsMenu(benchmark::State& state)
{
    GUI::CX11EventLoop& loop = GUI::CX11EventLoop::Get();
    if (!loop.OpenDisplay())
    {
        state.SkipWithError("no X display (run under Xvfb)");
        return;
    }
    Display* display = loop.GetDisplay();
    CPresetsMenuBench bench(int32_t(state.range(0)));
    const bool changed = state.range(1) != 0;
    // The menu opens with its first item under the pointer: its window is white until it is painted.
    const int x = 200, y = 150;
    double showMs = 0, closeMs = 0;
    int64_t listed = 0;
    for (auto _ : state)
    {
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
        XSync(display, False);
        const unsigned long before = ScreenPixel(display, x + 2, y + 4);
        if (changed)
            CPresetsMenuBench::Touch(bench.GetRoot() + "/user/Presets", 0);
        const auto opened = Clock::now();
        bench.GetEditor().OpenPresetsMenu();
        unsigned long seen = before;
        const bool shown = RunUntil(
            [&]
            {
                seen = ScreenPixel(display, x + 2, y + 4);
                return seen != before && seen != 0xFFFFFF;
            });
        const double show = MillisecondsSince(opened);
        // What the menu's entries hold on to: the scan they list, gone with the last of them.
        std::shared_ptr<CUserPresets> scan = bench.GetPresets().GetUserPresetsSnapshot();
        listed = scan ? int64_t(scan.use_count()) - 2 : 0;
        const auto closing = Clock::now();
        const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
        XTestFakeKeyEvent(display, escape, True, 0);
        XTestFakeKeyEvent(display, escape, False, 0);
        XFlush(display);
        const bool closed = RunUntil([&] { return scan.use_count() <= 2; });
        const double close = MillisecondsSince(closing);
        if (!shown || !closed)
        {
            char error[128];
            std::snprintf(error, sizeof(error), "the menu did not %s (pixel %06lx, before %06lx)",
                          shown ? "close" : "show", seen, before);
            state.SkipWithError(error);
            return;
        }
        showMs += show;
        closeMs += close;
        state.SetIterationTime((show + close) / 1000.0);
    }
    const double iterations = double(state.iterations());
    state.counters["show_ms"] = showMs / iterations;
    state.counters["close_ms"] = closeMs / iterations;
    state.counters["listed"] = double(listed);
}
BENCHMARK(BM_PresetsMenu)
    ->Args({30000, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// The menu windows up now.
std::vector<Window> MenuWindows(Display* display)
{
    std::vector<Window> shown;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.override_redirect &&
                attributes.map_state == IsViewable)
                shown.push_back(children[i]);
        }
    if (children)
        XFree(children);
    return shown;
}

void BM_PresetsMenuScroll(benchmark::State& state)
{
    GUI::CX11EventLoop& loop = GUI::CX11EventLoop::Get();
    if (!loop.OpenDisplay())
    {
        state.SkipWithError("no X display (run under Xvfb)");
        return;
    }
    Display* display = loop.GetDisplay();
    const int files = int(state.range(0));
    CPresetsMenuBench bench(files);
    const int mark = GUI::CX11Menu::GetScrollMarkHeight();
    const int clicks = std::min(files, int(GUI::kMaxListedItems)) / 3 + 10;
    double wheelMs = 0, keysMs = 0;
    auto tap = [&](KeySym key) {
        const KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, 0);
        XTestFakeKeyEvent(display, code, False, 0);
        XFlush(display);
    };
    for (auto _ : state)
    {
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 5, 5);
        XSync(display, False);
        bench.GetEditor().OpenPresetsMenu();
        XWindowAttributes frame{};
        // Up and painted: the lower mark's arrow is dark.
        auto markShown = [&](int end) {
            const int y = end < 0 ? frame.y + mark / 2 : frame.y + frame.height - mark / 2;
            return (ScreenPixel(display, frame.x + frame.width / 2, y) & 0xFF) < 0x80;
        };
        const bool shown = RunUntil(
            [&]
            {
                const std::vector<Window> windows = MenuWindows(display);
                return windows.size() == 1 && XGetWindowAttributes(display, windows[0], &frame) && markShown(1);
            });
        if (!shown)
        {
            state.SkipWithError("the menu did not show a scroll mark: is it taller than the screen?");
            return;
        }
        XTestFakeMotionEvent(display, DefaultScreen(display), frame.x + frame.width / 2, frame.y + frame.height / 2,
                             0);
        XSync(display, False);
        const auto wheel = Clock::now();
        for (int i = 0; i < clicks; ++i)
        {
            XTestFakeButtonEvent(display, 5, True, 0);
            XTestFakeButtonEvent(display, 5, False, 0);
        }
        XFlush(display);
        const bool ended = RunUntil([&] { return !markShown(1); });
        const double wheeled = MillisecondsSince(wheel);
        const auto keys = Clock::now();
        tap(XK_Home);
        const bool top = RunUntil([&] { return !markShown(-1); });
        tap(XK_End);
        const bool end = RunUntil([&] { return !markShown(1); });
        const double keyed = MillisecondsSince(keys);
        tap(XK_Escape);
        const bool closed = RunUntil([&] { return MenuWindows(display).empty(); });
        if (!ended || !top || !end || !closed)
        {
            state.SkipWithError("the menu did not scroll to its ends");
            return;
        }
        wheelMs += wheeled;
        keysMs += keyed;
        state.SetIterationTime((wheeled + keyed) / 1000.0);
    }
    const double iterations = double(state.iterations());
    state.counters["wheel_ms"] = wheelMs / iterations;
    state.counters["per_click_us"] = wheelMs * 1000.0 / (iterations * clicks);
    state.counters["keys_ms"] = keysMs / iterations;
}
BENCHMARK(BM_PresetsMenuScroll)->Arg(5000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_PresetsRescan(benchmark::State& state)
{
    CPresetsMenuBench bench(int32_t(state.range(0)));
    const bool changed = state.range(1) != 0;
    for (auto _ : state)
    {
        if (changed)
        {
            state.PauseTiming();
            CPresetsMenuBench::Touch(bench.GetRoot() + "/user/Presets", 0);
            state.ResumeTiming();
        }
        bench.GetPresets().RefreshPresetsList();
    }
}
BENCHMARK(BM_PresetsRescan)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_PresetsArrowWalk(benchmark::State& state)
{
    CPresetsMenuBench bench(int32_t(state.range(0)));
    CPresetsManager& presets = bench.GetPresets();
    // From the middle of the folder, far past what the menu lists.
    const int32_t steps = 1000;
    double seconds = 0;
    for (auto _ : state)
    {
        presets.SetCurrentPresetIndex(presets.GetFactoryPresetsCount() + presets.GetUserPresetsCount() / 2);
        const auto start = Clock::now();
        for (int32_t step = 0; step < steps; ++step)
            presets.NextPreset();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["per_step_us"] = seconds * 1e6 / (double(steps) * double(state.iterations()));
}
BENCHMARK(BM_PresetsArrowWalk)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
