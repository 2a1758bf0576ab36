// Load and unload of a skin of parameter widgets in a window: a TABLE of 40 rows holding 400 knobs on one
// 64-frame strip, 400 value texts and 400 image buttons, bound to 88 parameters. The load is the whole
// of it: pre-parse, full pass, link, and the opening of the widgets into the window. The unload clears
// the skin data (model cleared, controls let go of their parameters, everything released). Needs an X
// display (run under Xvfb); skipped without one.

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "BenchSkinWidget.h"

#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/SkinUIFactory.h"
#include "core/MemMessageLog.h"
#include "gui/Window.h"
#include "gui/x11/X11EventLoop.h"

namespace
{

using namespace Tarsk;

constexpr int kParams = 88;
constexpr int kRows = 40;
constexpr int kPerRow = 10;

// The strip: 64 frames of 32 x 32 stacked from top to bottom, a pointer turning from frame to frame.
std::string WriteStrip(const std::string& folder)
{
    const std::string path = folder + "/knob.png";
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32 * 64);
    cairo_t* cr = cairo_create(surface);
    for (int i = 0; i < 64; ++i)
    {
        const double cy = 32.0 * i + 16.0, angle = (0.75 + 1.5 * i / 63.0) * M_PI;
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.25);
        cairo_arc(cr, 16, cy, 14, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 0.8, 0.2);
        cairo_move_to(cr, 16, cy);
        cairo_line_to(cr, 16 + 12 * std::cos(angle), cy + 12 * std::sin(angle));
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return path;
}

std::string MakeSkin(const std::string& strip)
{
    std::string text = "<SKIN>";
    for (int i = 0; i < kParams; ++i)
        text += R"(<PARAM id="p)" + std::to_string(i) + R"(" max="10" default="5"/>)";
    text += R"(<TABLE spacing="2">)";
    int n = 0;
    for (int row = 0; row < kRows; ++row)
    {
        text += "<TABLE_ROW>";
        for (int i = 0; i < kPerRow; ++i, ++n)
        {
            const std::string param = "p" + std::to_string(n % kParams);
            text += R"(<IMAGE_PARAM_KNOB param_id=")" + param + R"(" images_count="64" image=")" + strip + R"("/>)";
            text += R"(<PARAM_TEXT param_id=")" + param + R"(" width="40"/>)";
            text += R"(<IMAGE_PARAM_BUTTON param_id=")" + param + R"(" images_count="64" image=")" + strip + R"("/>)";
        }
        text += "</TABLE_ROW>";
    }
    return text + "</TABLE></SKIN>";
}

// The window, the skin text and the folder of the strip, shared by both benchmarks.
struct SSetup
{
    SSetup()
    {
        if (!GUI::CX11EventLoop::Get().OpenDisplay())
            return;
        char pattern[] = "/tmp/tarsk-param-widgets-bench-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            folder = made;
        skin = MakeSkin(WriteStrip(folder));
        window.SetWindowFlags(GUI::CWindow::kFlagTitleBar);
        window.SetSize(Core::C2DSize(1600, 1000));
        ready = window.CreateInNativeWindow(nullptr) && window.GetContentWidget();
    }
    ~SSetup()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    bool ready = false;
    std::string folder;
    std::string skin;
    GUI::CGenericWindow window;
};

SSetup& Setup()
{
    static SSetup setup;
    return setup;
}

bool Load(SSetup& setup, TarskBench::CBenchSkinWidget& host, CoreUtilities::CMemMessageLog& log)
{
    AppEngine::CSkinParser parser(&log);
    AppEngine::CSkinUIFactory factory(&log, &parser, &host, nullptr, nullptr);
    return factory.LoadString(setup.skin.c_str(), nullptr);
}

void BM_ParamWidgetsSkinLoad(benchmark::State& state)
{
    SSetup& setup = Setup();
    if (!setup.ready)
    {
        state.SkipWithError("no X display");
        return;
    }
    CoreUtilities::CMemMessageLog log;
    for (auto _ : state)
    {
        TarskBench::CBenchSkinWidget host(setup.window.GetContentWidget());
        const bool loaded = Load(setup, host, log);
        state.PauseTiming();
        if (!loaded)
            state.SkipWithError("the skin did not load");
        host.skinData.Clear();
        log.Clear();
        state.ResumeTiming();
    }
    state.counters["widgets"] = 3 * kRows * kPerRow;
}
BENCHMARK(BM_ParamWidgetsSkinLoad)->Unit(benchmark::kMillisecond);

void BM_ParamWidgetsSkinUnload(benchmark::State& state)
{
    SSetup& setup = Setup();
    if (!setup.ready)
    {
        state.SkipWithError("no X display");
        return;
    }
    CoreUtilities::CMemMessageLog log;
    for (auto _ : state)
    {
        state.PauseTiming();
        TarskBench::CBenchSkinWidget host(setup.window.GetContentWidget());
        if (!Load(setup, host, log))
            state.SkipWithError("the skin did not load");
        log.Clear();
        state.ResumeTiming();
        host.skinData.Clear();
    }
}
BENCHMARK(BM_ParamWidgetsSkinUnload)->Unit(benchmark::kMillisecond);

}  // namespace
