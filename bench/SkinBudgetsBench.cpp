// Hostile skins at the edges of the skin budgets, each loaded by the skin-hosting widget in a window of the
// bench's own X connection standing for a host's (run under Xvfb; skipped without a display), then painted and
// run for a few passes of the event loop. Reported per case: the user-interface thread's processor time for
// the load (load_s) and for the passes after it (paint_s), and the most resident memory the case added
// (peak_MiB, resident memory sampled every millisecond on a thread of its own). The cases are the worst of what the
// bounds refuse (sixteen sub-skins holding 56 MiB of script memory each, ten sub-skins of 990 000 elements,
// a 15 MiB script of small functions, a progressive JPEG repeating its scans 789 times, a canvas stroking
// 20 000 crossing segments 50 wide, a thousand curves millions of pixels across) and the worst of what they let
// through (the most elements, compile input of the worst shapes, the most scans for the largest JPEG, the most
// complex path a canvas may draw, arcs of millions of pixels and degrees, the most segments curves may become).
// Timers that write without the user asking run the event loop for 3 s; they also report the files written
// (written), the ticks (n) and what the folder they write into holds (folder_MiB). Also the model of nested
// collections built by the model factory alone, without a user interface.

#include <X11/Xlib.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "core/MemMessageLog.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/HostEmbedding.h"
#include "gui/IsolationWidget.h"
#include "gui/WidgetAdapter.h"
#include "skin-ui/GUISkinWidget.h"
#include "skin-ui/SkinWidgetsRegistration.h"
#include "tests/support/ImageFileWriters.h"
#include "tests/support/TextCopies.h"
#include "tests/support/ProcessMeasures.h"

using namespace Tarsk;

namespace
{

using TarskTest::ThreadSeconds;

// The most resident memory seen while it lives, sampled every millisecond (the kernel's high-water mark
// misses memory handed back to it through some paths).
class CPeakSampler
{
public:
    CPeakSampler() : m_before(TarskTest::ProcessStatusKiB("VmRSS:")), m_thread([this] { Sample(); }) {}
    ~CPeakSampler() { Stop(); }
    // MiB above what was resident at the start.
    double Stop()
    {
        if (m_thread.joinable())
        {
            m_stop = true;
            m_thread.join();
        }
        return double(m_peak.load() - m_before) / 1024.0;
    }

private:
    void Sample()
    {
        const long page = sysconf(_SC_PAGESIZE) / 1024;
        while (!m_stop)
        {
            long size = 0;
            long resident = 0;
            std::ifstream statm("/proc/self/statm");
            if (statm >> size >> resident && resident * page > m_peak)
                m_peak = resident * page;
            usleep(1000);
        }
    }

    long m_before;
    std::atomic<long> m_peak{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

using TarskTest::Numbered;

// A canvas of the given size whose one render runs script on the context c, drawing in white.
std::string CanvasScriptSkin(int width, int height, const std::string& script)
{
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    return "<SKIN width=\"" + w + "\" height=\"" + h + "\" background_color=\"#202020\"><CANVAS width=\"" + w +
           "\" height=\"" + h +
           "\" render_script=\"Ts::Graphics::Context@ c = Ts::Graphics::GetCurrentContext(); "
           "c.source.SetRGB(1, 1, 1); " +
           script + "\"/></SKIN>";
}

// A canvas of the given size whose one render strokes count scattered segments, width wide.
std::string CanvasSkin(int width, int height, int count, int lineWidth)
{
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    return CanvasScriptSkin(width, height,
                            "c.settings.lineWidth = " + std::to_string(lineWidth) +
                                "; uint seed = 7; c.path.MoveTo(0, 0); for (int i = 0; i &lt; " +
                                std::to_string(count) +
                                "; ++i) { seed = seed * 1103515245 + 12345; c.path.LineTo((seed &gt;&gt; 8) % " + w +
                                ", (seed &gt;&gt; 4) % " + h + "); } c.StrokePath();");
}

// A skin whose timer runs script every 5 ms, without the user asking; the script counts the ticks in n and
// what it wrote in written.
std::string TimerSkin(const std::string& script)
{
    return "<SKIN width=\"100\" height=\"100\"><MODEL><PARAM id=\"n\" max=\"100000000\"/><PARAM id=\"written\" "
           "max=\"100000000\"/><TIMER id=\"tick\" refresh_time_ms=\"5\"/><ACTION type=\"Script\" id=\"write\" "
           "requires=\"n;written\" script=\"" +
           script + " n = n + 1;\"/><ACTION_TRIGGER action_id=\"write\" event_id=\"tick.elapsed\"/></MODEL></SKIN>";
}

// The folder skins may write into.
std::string Documents()
{
    return "/tmp/tarsk-budgets-bench-documents";
}

// The folder of every case, written once.
const std::string& Folder()
{
    static const std::string folder = [] {
        std::string pattern = "/tmp/tarsk-budgets-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        const std::string f = pattern;
        static std::string removed;
        removed = f;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
            std::filesystem::remove_all(Documents(), ignored);
        });
        // Sub-skins sharing the script memory: 16 x 56 MiB.
        Write(f + "/subskin-memory.xml", "<SKIN width=\"200\" height=\"100\"><REPEAT count=\"16\"><ORVEL_WIDGET "
                                         "src=\"grab.xml\" width=\"10\" height=\"10\"/></REPEAT></SKIN>");
        Write(f + "/grab.xml", "<SKIN width=\"10\" height=\"10\"><MODEL><SCRIPT src=\"grab.as\"/></MODEL></SKIN>");
        Write(f + "/grab.as", "array<double> kept(7340032);\n");
        // Sub-skins sharing the parse work: 10 x 990 000 elements; and the most one skin may have.
        Write(f + "/subskin-elements.xml", "<SKIN width=\"200\" height=\"100\"><REPEAT count=\"10\"><ORVEL_WIDGET "
                                           "src=\"elements.xml\" width=\"10\" height=\"10\"/></REPEAT></SKIN>");
        Write(f + "/elements.xml", "<SKIN width=\"10\" height=\"10\"><REPEAT count=\"990\"><REPEAT count=\"1000\">"
                                   "<VARIABLE id=\"v\" value=\"1\" override=\"true\"/></REPEAT></REPEAT></SKIN>");
        Write(f + "/elements-allowed.xml", "<SKIN width=\"10\" height=\"10\"><REPEAT count=\"495\"><REPEAT count=\"1000\">"
                                           "<VARIABLE id=\"v\" value=\"1\" override=\"true\"/></REPEAT></REPEAT></SKIN>");
        // Compile input: 15 MiB of small functions; and the worst shapes the bounds let through.
        std::string big;
        for (int i = 0; big.size() < (size_t(15) << 20); ++i)
            big += "int f" + std::to_string(i) + "() { return " + std::to_string(i) + "; }\n";
        Write(f + "/big.as", big);
        Write(f + "/locals.as", "void locals() {\n" + Numbered("{ " + Numbered("int x# = 1; ", 1023) + "}\n", 12) + "}\n");
        Write(f + "/funcdefs.as", Numbered("namespace N# { funcdef int F(); funcdef void G(); }\n", 682));
        Write(f + "/expressions.as",
              "int expressions() {\nint x = 1;\n" + Numbered("x = " + Numbered("x * # + ", 510) + "1;\n", 30) +
                  "return x; }\n");
        for (const char* name : {"big", "locals", "funcdefs", "expressions"})
            Write(f + "/compile-" + name + ".xml", std::string("<SKIN width=\"10\" height=\"10\"><MODEL><SCRIPT src=\"") +
                                                       name + ".as\"/></MODEL></SKIN>");
        // Progressive JPEGs of 4000 x 4000 pixels in full colour resolution: plain grey, its scans repeated to
        // 784 (4 MiB) and to the 28 the size allows (33); noise, the 16 MiB such a file may have.
        const std::string grey = TarskTest::JpegBytes(4000, 4000, nullptr, {true, false, 75, true});
        TarskTest::WriteBytes(f + "/scans.jpg", TarskTest::RepeatJpegScans(grey, 86));
        TarskTest::WriteBytes(f + "/scans-allowed.jpg", TarskTest::RepeatJpegScans(grey, 2));
        const auto noise = [](int32_t x, int32_t y) {
            uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
            v ^= v >> 13;
            return 0xFF000000u | (v & 0xFFFFFF);
        };
        TarskTest::WriteBytes(f + "/data-allowed.jpg", TarskTest::JpegBytes(4000, 4000, noise, {true, false, 70, true}));
        for (const char* name : {"scans", "scans-allowed", "data-allowed"})
            Write(f + "/jpeg-" + name + ".xml", std::string("<SKIN width=\"100\" height=\"100\"><IMAGE image=\"") + name +
                                                    ".jpg\" width=\"100\" height=\"100\"/></SKIN>");
        // Canvases: 20 000 crossing segments 50 wide, and about the most complex paths drawn on a small and a large
        // canvas.
        Write(f + "/canvas-20000.xml", CanvasSkin(400, 300, 20000, 50));
        Write(f + "/canvas-allowed.xml", CanvasSkin(400, 300, 1850, 50));
        Write(f + "/canvas-allowed-large.xml", CanvasSkin(1200, 800, 1300, 50));
        // Canvases of huge arcs and curves: an arc of a million degrees and pixels, and one of ten million
        // degrees and five million pixels, filled; a thousand curves four million pixels across, stroked; and
        // about the most segments the curves of a path may become, 40 curves across the canvas stroked 50 wide.
        Write(f + "/canvas-arc-million.xml",
              CanvasScriptSkin(400, 300, "c.path.Arc(200, 150, 1e6, 0, 1e6); c.FillPath();"));
        Write(f + "/canvas-arc-five-million.xml",
              CanvasScriptSkin(400, 300, "c.path.Arc(200, 150, 5e6, 0, 1e7); c.FillPath();"));
        Write(f + "/canvas-curves.xml",
              CanvasScriptSkin(400, 300, "c.path.MoveTo(0, 0); for (int i = 0; i &lt; 1000; ++i) "
                                         "c.path.CurveTo(4e6, -4e6, -4e6, 4e6, i % 400, i % 300); c.StrokePath();"));
        Write(f + "/canvas-curves-allowed.xml",
              CanvasScriptSkin(400, 300, "c.settings.lineWidth = 50; for (int i = 0; i &lt; 40; ++i) { "
                                         "c.path.MoveTo(0, i * 6); c.path.CurveTo(2e5, -2e5, -2e5, 2e5, 400, "
                                         "300 - i * 6); } c.StrokePath();"));
        // Writes no click asked for: 8 MiB files under new names, and 1 MiB over one file, every 5 ms.
        std::filesystem::remove_all(Documents());
        std::filesystem::create_directories(Documents());
        Write(f + "/writes-new.xml",
              TimerSkin("file w; if (w.open(&quot;" + Documents() +
                        "/big&quot; + int(n) + &quot;.bin&quot;, &quot;w&quot;) &gt;= 0) { string s; "
                        "s.resize(8388608); w.writeString(s); if (w.close() &gt;= 0) written = written + 1; }"));
        Write(f + "/writes-same.xml",
              TimerSkin("file w; if (w.open(&quot;" + Documents() +
                        "/same.bin&quot;, &quot;w&quot;) &gt;= 0) { string s; s.resize(1048576); w.writeString(s); "
                        "if (w.close() &gt;= 0) written = written + 1; }"));
        // Nested collections, 4096 x 4096.
        Write(f + "/collections.xml", "<MODEL><COLLECTION id=\"outer\" count=\"4096\"><COLLECTION id=\"$item_id$.inner\" "
                                      "count=\"4096\"><PARAM id=\"$item_id$.value\" max=\"1\"/></COLLECTION></COLLECTION>"
                                      "</MODEL>");
        return f;
    }();
    return folder;
}

struct SHost
{
    Display* display = nullptr;
    Window window = 0;
    GUI::IWidget* widget = nullptr;
};

// A host window for every case, made once.
SHost* Host()
{
    static SHost host;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        AppEngine::RegisterSkinWidgetClasses();
        host.display = XOpenDisplay(nullptr);
        if (!host.display)
            return nullptr;
        host.window = XCreateSimpleWindow(host.display, DefaultRootWindow(host.display), 0, 0, 1200, 800, 0, 0, 0);
        XMapWindow(host.display, host.window);
        XSync(host.display, False);
        GUI::HostEmbedding::RunPendingEvents();
        void* view = GUI::HostEmbedding::GetHostWindowView(uintptr_t(host.window));
        host.widget = view ? GUI::GetOrAdaptWidget(view) : nullptr;
    }
    return host.widget ? &host : nullptr;
}

// Loads the skin, then runs the event loop for eight passes, or for seconds of wall time when given.
void LoadSkin(benchmark::State& state, const char* file, double seconds = 0)
{
    SHost* host = Host();
    if (!host)
    {
        state.SkipWithError("no X display (run under Xvfb)");
        return;
    }
    const std::string path = Folder() + "/" + file;
    double load = 0;
    double paint = 0;
    double peak = 0;
    for (auto _ : state)
    {
        CPeakSampler sampler;
        auto* root = new GUI::CIsolationWidget;
        root->SetPosition(Core::C2DPoint(0, 0));
        root->SetSize(Core::C2DSize(1200, 800));
        root->Create(host->widget);
        auto* skin = new AppEngine::CGUISkinWidget;
        skin->SetShowLoadingReport(false);
        skin->ShowWarnings(false);
        skin->SetFileRoots({Folder()}, {Documents()});
        skin->SetPosition(Core::C2DPoint(0, 0));
        const double start = ThreadSeconds();
        skin->Open(root, path.c_str(), true);
        const double loaded = ThreadSeconds();
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (int pass = 0; pass < 8 || std::chrono::steady_clock::now() < until; ++pass)
        {
            GUI::HostEmbedding::RunPendingEvents();
            XSync(host->display, False);
            if (seconds > 0)
                usleep(1000);
        }
        const double painted = ThreadSeconds();
        // The worst of the iterations: the allocator keeps what the first one freed for the next.
        load = std::max(load, loaded - start);
        paint = std::max(paint, painted - loaded);
        peak = std::max(peak, sampler.Stop());
        std::string label = skin->IsLoaded() ? "loaded" : "refused";
        const auto& records = skin->GetMessageLog().GetRecords();
        for (int32_t i = 0; i < records.GetSize(); ++i)
        {
            const std::string text = records[i].text.GetCString();
            if (text.find("Path too complex") != std::string::npos && label.find("path") == std::string::npos)
                label += ", path refused";
            if (text.find("Files not written") != std::string::npos && label.find("writes") == std::string::npos)
                label += ", writes refused";
        }
        state.SetLabel(label);
        if (seconds > 0)
            for (const char* id : {"n", "written"})
                if (auto* param = Runtime::QueryInterface<DataModel::IConstCaptureParam>(
                        skin->GetModel().GetObjects().Find(id)))
                    state.counters[id] = std::max(double(state.counters[id]), param->GetValue());
        skin->DestroyNative();
        delete skin;
        root->DestroyNative();
        delete root;
        GUI::HostEmbedding::RunPendingEvents();
    }
    state.counters["load_s"] = load;
    state.counters["paint_s"] = paint;
    state.counters["peak_MiB"] = peak;
    if (seconds > 0)
    {
        uintmax_t written = 0;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(Documents(), ignored))
            written += entry.is_regular_file() ? entry.file_size() : 0;
        state.counters["folder_MiB"] = double(written) / double(1 << 20);
    }
}

void BM_SkinBudgets_ModelOfNestedCollections(benchmark::State& state)
{
    const std::string path = Folder() + "/collections.xml";
    double peak = 0;
    for (auto _ : state)
    {
        CPeakSampler sampler;
        CoreUtilities::CMemMessageLog log;
        AppEngine::CSkinParser parser(&log);
        AppEngine::CSkinModel model(nullptr, nullptr, nullptr, &log);
        {
            AppEngine::CSkinModelFactory factory(&log, &parser, &model, nullptr);
            benchmark::DoNotOptimize(factory.Parse(path.c_str(), false));
        }
        model.DestroyObjects();
        peak = std::max(peak, sampler.Stop());
    }
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_SkinBudgets_ModelOfNestedCollections)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

#define TARSK_SKIN_BUDGET_CASE(name, file)                                                      \
    void BM_SkinBudgets_##name(benchmark::State& state) { LoadSkin(state, file); }             \
    BENCHMARK(BM_SkinBudgets_##name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)

TARSK_SKIN_BUDGET_CASE(SubSkinsScriptMemory, "subskin-memory.xml");
TARSK_SKIN_BUDGET_CASE(SubSkinsElements, "subskin-elements.xml");
TARSK_SKIN_BUDGET_CASE(ElementsAllowed, "elements-allowed.xml");
TARSK_SKIN_BUDGET_CASE(CompileBigScript, "compile-big.xml");
TARSK_SKIN_BUDGET_CASE(CompileLocalsAllowed, "compile-locals.xml");
TARSK_SKIN_BUDGET_CASE(CompileFuncdefsAllowed, "compile-funcdefs.xml");
TARSK_SKIN_BUDGET_CASE(CompileExpressionsAllowed, "compile-expressions.xml");
TARSK_SKIN_BUDGET_CASE(JpegScans, "jpeg-scans.xml");
TARSK_SKIN_BUDGET_CASE(JpegScansAllowed, "jpeg-scans-allowed.xml");
TARSK_SKIN_BUDGET_CASE(JpegDataAllowed, "jpeg-data-allowed.xml");
TARSK_SKIN_BUDGET_CASE(Canvas20000Segments, "canvas-20000.xml");
TARSK_SKIN_BUDGET_CASE(CanvasAllowed, "canvas-allowed.xml");
TARSK_SKIN_BUDGET_CASE(CanvasAllowedLarge, "canvas-allowed-large.xml");
TARSK_SKIN_BUDGET_CASE(CanvasArcMillion, "canvas-arc-million.xml");
TARSK_SKIN_BUDGET_CASE(CanvasArcFiveMillion, "canvas-arc-five-million.xml");
TARSK_SKIN_BUDGET_CASE(CanvasCurves, "canvas-curves.xml");
TARSK_SKIN_BUDGET_CASE(CanvasCurvesAllowed, "canvas-curves-allowed.xml");

#define TARSK_SKIN_WRITES_CASE(name, file)                                                       \
    void BM_SkinBudgets_##name(benchmark::State& state) { LoadSkin(state, file, 3.0); }         \
    BENCHMARK(BM_SkinBudgets_##name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)

TARSK_SKIN_WRITES_CASE(TimerWritesNewFiles, "writes-new.xml");
TARSK_SKIN_WRITES_CASE(TimerRewritesOneFile, "writes-same.xml");
