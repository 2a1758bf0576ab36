// Budgets of the whole skin, through the editor as a host opens it: sub-skins share one bound for script
// memory, parse work and compile input; work no other bound counts (a script's compile input, a progressive
// JPEG's scans, a canvas's path, a script's share of the thread's time) is bounded too. And art in every
// format a skin may use is shown.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "EditorInHostWindowFixture.h"
#include "OnScreenSupport.h"
#include "SkinEngine/SkinModel.h"
#include "StereoCoreFixture.h"
#include "datamodel/CaptureInterfaces.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "scripting/ASAppScriptEngine.h"
#include "skin-ui/GUISkinWidget.h"
#include "tests/support/ImageFileWriters.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/ProcessMeasures.h"

namespace SharedSkinBudgetsTest
{
namespace
{

using PluginUITest::Pump;
using PluginUITest::PumpUntil;

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Quarters of red, green, blue and half-transparent white.
uint32_t Quarters(int32_t x, int32_t y)
{
    if (y < 16)
        return x < 24 ? 0xFFFF0000u : 0xFF00FF00u;
    return x < 24 ? 0xFF0000FFu : 0x80FFFFFFu;
}

class SharedSkinBudgets : public PublicationTest::CEditorInHostWindow
{
protected:
    void ConnectEditor() override
    {
        m_stereo = std::make_unique<PublicationTest::SStereoCore>();
        m_gui.Connect(&m_stereo->core->GetGUIConnections());
    }

    // Copies a fixture folder (under tests/data) into the user skins folder of the core; answers the copy.
    std::string Install(const char* from, const char* name)
    {
        const std::string skins = m_stereo->root + "/user/Skins";
        const std::string folder = skins + "/" + name;
        std::filesystem::create_directories(skins);
        std::filesystem::copy(std::string(TARSK_TEST_DATA_DIR) + "/" + from + "/" + name, folder,
                              std::filesystem::copy_options::recursive);
        return folder;
    }

    // Loads the skin as the editor does and lets it run for a few passes; records time and memory.
    bool Load(const std::string& path, int passes = 0)
    {
        const auto start = std::chrono::steady_clock::now();
        const long before = TarskTest::ResidentKiB();
        if (!m_opened)
        {
            m_opened = m_gui.Open(reinterpret_cast<void*>(m_host));
            m_gui.SetVisible(true);
        }
        const bool loaded = m_gui.BuildModelAndLoadSkin(path);
        Pump(passes);
        m_growthKiB = TarskTest::ResidentKiB() - before;
        // The time is only reported: a loaded machine makes any bound on it a lottery (the benchmark holds it).
        std::printf("[ budgets ] %s: %s, %.2f s, %+ld KiB\n", path.substr(path.rfind('/') + 1).c_str(),
                    loaded ? "loaded" : "refused",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), m_growthKiB);
        return loaded;
    }

    // The skin's bounds end its scripts' work in the case that calls this, not the clock: a loaded machine may
    // take longer than a run's 50 ms, or than the scripts' share of the thread, to reach the call a bound
    // refuses.
    void UntimedScripts()
    {
        Tarsk::AppEngine::CGUISkinWidget* skin = m_gui.GetSkinWidget();
        auto* engine = skin ? dynamic_cast<Tarsk::AppEngineAngelScript::CASAppScriptEngine*>(
                                  skin->GetModel().GetScriptEngine())
                            : nullptr;
        ASSERT_NE(engine, nullptr);
        engine->GetEngine().SetScriptTimeout(0);
        engine->GetEngine().SetOverrunLimit(0);
    }

    // 0xRRGGBB of a point of the editor as the screen shows it.
    uint32_t ScreenPixel(int x, int y)
    {
        XSync(m_display, False);
        XImage* image = XGetImage(m_display, m_host, x, y, 1, 1, AllPlanes, ZPixmap);
        const uint32_t value = image ? uint32_t(XGetPixel(image, 0, 0) & 0xFFFFFF) : 0xFFFFFFFFu;
        if (image)
            XDestroyImage(image);
        return value;
    }

    bool m_opened = false;
    long m_growthKiB = 0;
};

// Sixteen sub-skins each keeping 56 MiB in a script share the skin's 64 MiB: the first has its memory, the
// others run out of it, and the editor stays far from the gigabyte they asked for.
TEST_F(SharedSkinBudgets, SubSkinsShareTheScriptsMemory)
{
    const std::string folder = Install("hostile-skins", "shared-budgets");
    Load(folder + "/subskin-memory.xml", 20);
    EXPECT_GE(Count("Out of memory") + Count("Script memory exceeded"), 1) << Messages();
    // One sub-skin's 56 MiB, not sixteen's 896.
    EXPECT_LT(m_growthKiB, 200L * 1024);
}

// Ten sub-skins each replaying 990 000 elements (each under one parse's bound) share the skin's bound of
// elements: the skin is refused at once, with the bound named.
TEST_F(SharedSkinBudgets, SubSkinsShareTheParseWork)
{
    const std::string folder = Install("hostile-skins", "shared-budgets");
    EXPECT_FALSE(Load(folder + "/subskin-elements.xml"));
    EXPECT_GE(Count("the skin's parses hand on more than 1000000 elements together"), 1) << Messages();
}

// Sub-skins compiling 1200 functions each share the skin's 2048 declarations: the second is refused.
TEST_F(SharedSkinBudgets, SubSkinsShareTheCompileInput)
{
    const std::string folder = Install("hostile-skins", "shared-budgets");
    std::string functions;
    for (int i = 0; i < 1200; ++i)
        functions += "int f" + std::to_string(i) + "(int x) { return x + " + std::to_string(i) + "; }\n";
    WriteText(folder + "/functions.as", functions);
    Load(folder + "/subskin-scripts.xml");
    EXPECT_GE(Count("Script too large: the skin's scripts have more than 2048 declarations outside functions"), 1)
        << Messages();
}

// A script file of 15 MiB of small functions is refused before the compiler sees it, instead of compiling
// for more than a minute.
TEST_F(SharedSkinBudgets, ABigScriptIsRefusedBeforeCompiling)
{
    const std::string folder = Install("hostile-skins", "shared-budgets");
    std::string big;
    for (int i = 0; big.size() < (size_t(15) << 20); ++i)
        big += "int f" + std::to_string(i) + "() { return " + std::to_string(i) + "; }\n";
    WriteText(folder + "/big.as", big);
    EXPECT_FALSE(Load(folder + "/compile.xml"));
    EXPECT_GE(Count("Script too large"), 1) << Messages();
}

// A progressive JPEG of 4000 x 4000 pixels repeating its scans is refused from its markers, without decoding
// a scan, and the skin's log names the bound.
TEST_F(SharedSkinBudgets, ProgressiveJpegScansAreBounded)
{
    const std::string folder = Install("hostile-skins", "shared-budgets");
    const std::string progressive = TarskTest::JpegBytes(4000, 4000, nullptr, {true, false, 75});
    ASSERT_TRUE(TarskTest::WriteBytes(folder + "/scans.jpg", TarskTest::RepeatJpegScans(progressive, 86)));
    EXPECT_FALSE(Load(folder + "/progressive.xml"));
    EXPECT_GE(Count("scans.jpg: a progressive JPEG of more than 33 scans"), 1) << Messages();
}

// A canvas whose one render strokes twenty thousand crossing segments fifty pixels wide draws nothing of
// it: its script ends with an exception in the skin's log, and the editor goes on painting.
TEST_F(SharedSkinBudgets, ACanvasPathTooComplexToDrawIsRefused)
{
    const std::string folder = Install("hostile-skins", "shared-budgets");
    ASSERT_TRUE(Load(folder + "/canvas.xml")) << Messages();
    EXPECT_TRUE(PumpUntil([this] { return Count("Exception: Path too complex to draw") >= 1; })) << Messages();
    TarskTest::SaveWindowPicture(m_display, m_host, "shared_budgets_canvas");
    EXPECT_EQ(ScreenPixel(200, 150), 0x202020u) << "the background, not the scribble";
}

// Arcs and curves of huge radius are told from their elements, never flattened to see: an arc of a million
// degrees fills the canvas at once (its turns beyond those that draw never reach the rasteriser), curves
// millions of pixels across are refused at once, and shapes of ordinary sizes draw as ever. The editor's
// memory stays far from the hundreds of megabytes flattening them took.
TEST_F(SharedSkinBudgets, CanvasArcsAndCurvesOfHugeSizeAreDrawnOrRefusedAtOnce)
{
    const std::string folder = Install("hostile-skins", "shared-budgets");
    const struct
    {
        const char* name;
        const char* script;
        bool drawn;
    } cases[] = {
        {"arc-million", "c.path.Arc(200, 150, 1e6, 0, 1e6); c.FillPath();", true},
        {"arc-five-million", "c.path.Arc(200, 150, 5e6, 0, 1e7); c.FillPath();", true},
        // A hundred of them (the unit tests of the library take a thousand): a loaded machine may take the
        // render's 50 ms to build a thousand.
        {"curves-four-million",
         "c.path.MoveTo(0, 0); for (int i = 0; i &lt; 100; ++i) c.path.CurveTo(4e6, -4e6, -4e6, 4e6, i * 4, "
         "i * 3); c.StrokePath();",
         false},
        {"arcs-hundred", "for (int i = 0; i &lt; 100; ++i) c.path.Arc(200, 150, 1e6, 0, 1e6); c.FillPath();", false},
        {"ordinary", "c.path.Arc(200, 150, 60, 0, 360); c.FillPath(); c.path.Clear(); c.path.MoveTo(0, 0); "
                     "c.path.CurveTo(400, 0, 0, 300, 400, 300); c.settings.lineWidth = 6; c.StrokePath();",
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string skin = folder + "/" + c.name + ".xml";
        WriteText(skin, std::string("<SKIN width=\"400\" height=\"300\" background_color=\"#202020\">"
                                    "<CANVAS id=\"shape\" width=\"400\" height=\"300\" render_script=\""
                                    "Ts::Graphics::Context@ c = Ts::Graphics::GetCurrentContext(); "
                                    "c.source.SetRGB(1, 1, 1); ") +
                            c.script + "\"/></SKIN>");
        ASSERT_TRUE(Load(skin, 10)) << Messages();
        if (!c.drawn)
            EXPECT_TRUE(PumpUntil([this] { return Count("Exception: Path too complex to draw") >= 1; }))
                << Messages();
        Pump(5);
        TarskTest::SaveWindowPicture(m_display, m_host, (std::string("shared_budgets_") + c.name).c_str());
        EXPECT_EQ(Count("Exception"), c.drawn ? 0 : 1) << Messages();
        EXPECT_EQ(ScreenPixel(200, 150), c.drawn ? 0xFFFFFFu : 0x202020u);
        EXPECT_LT(m_growthKiB, 100L * 1024);
    }
}

// Every drawing call of a canvas's script is measured before the compositor sees it: a bitmap painted at a
// tenth of its size through the "good" filter over a large bitmap, the same as a mask, a radial gradient of 256
// stops repeated every few pixels over one as large, and a gradient given forty thousand stops are
// refused with one exception in the skin's log while the editor goes on painting its background; a canvas that
// paints a bitmap halved, a gradient of sixteen stops, a masked paint and a line of text is drawn.
TEST_F(SharedSkinBudgets, CanvasDrawingCallsAreMeasuredBeforeTheyAreDrawn)
{
    const std::string folder = Install("hostile-skins", "shared-budgets");
    // A white bitmap of 1024 x 1024 pixels, and one of 2048 x 2048 to draw on.
    const std::string bitmaps =
        "Ts::Graphics::Bitmap@ src = Ts::Graphics::CreateBitmap(1024, 1024); "
        "{ Ts::Graphics::Context@ s = src.BuildContext(); s.source.SetRGB(1, 1, 1); s.Paint(); } "
        "Ts::Graphics::Bitmap@ big = Ts::Graphics::CreateBitmap(2048, 2048); "
        "Ts::Graphics::Context@ b = big.BuildContext(); b.transform.Scale(0.1, 0.1); ";
    const struct
    {
        const char* name;
        std::string script;
        const char* exception;  // null: drawn
    } cases[] = {
        {"draw-scaled-paint",
         bitmaps + "b.source.SetBitmap(src, 0, 0, Ts::Graphics::kExtendRepeat, Ts::Graphics::kFilterGood); "
                   "b.Paint(); c.source.SetBitmap(big); c.Paint();",
         "Drawing too costly for one run"},
        {"draw-scaled-mask",
         bitmaps + "b.source.SetRGB(1, 1, 1); b.mask.SetBitmap(src, 0, 0, Ts::Graphics::kExtendRepeat, "
                   "Ts::Graphics::kFilterGood); b.PaintWithMask(); c.source.SetBitmap(big); c.Paint();",
         "Drawing too costly for one run"},
        {"draw-gradient-256-stops",
         "Ts::Graphics::Bitmap@ big = Ts::Graphics::CreateBitmap(2048, 2048); "
         "Ts::Graphics::Context@ b = big.BuildContext(); "
         "Ts::Graphics::GradientDrawPattern@ g = b.patterns.NewRadialGradient(1024, 1024, 0, 1024, 1024, 3); "
         "for (int i = 0; i &lt; 256; ++i) g.AddColorStopRGB(i / 256.0, 1, i % 2, 1); "
         "g.SetExtend(Ts::Graphics::kExtendRepeat); g.SelectAsSource(); b.Paint(); "
         "c.source.SetBitmap(big); c.Paint();",
         "Drawing too costly for one run"},
        {"draw-gradient-40000-stops",
         "Ts::Graphics::GradientDrawPattern@ g = c.patterns.NewLinearGradient(0, 0, 3, 0); "
         "for (int i = 0; i &lt; 40000; ++i) g.AddColorStopRGB(i / 40000.0, 1, i % 2, 1); "
         "g.SetExtend(Ts::Graphics::kExtendRepeat); g.SelectAsSource(); c.Paint();",
         "Too many colour stops"},
        // A red bitmap halved onto the left half, a green-to-blue gradient of sixteen stops top right, yellow
        // through a half-transparent mask bottom right, and a line of text over the red.
        {"draw-ordinary",
         "Ts::Graphics::Bitmap@ src = Ts::Graphics::CreateBitmap(300, 400); "
         "{ Ts::Graphics::Context@ s = src.BuildContext(); s.source.SetRGB(1, 0, 0); s.Paint(); } "
         "c.SaveState(); c.transform.Scale(0.5, 0.5); "
         "c.source.SetBitmap(src, 0, 0, Ts::Graphics::kExtendNone, Ts::Graphics::kFilterGood); c.Paint(); "
         "c.RestoreState(); "
         "Ts::Graphics::GradientDrawPattern@ g = c.patterns.NewLinearGradient(150, 0, 300, 0); "
         "for (int i = 0; i &lt; 16; ++i) g.AddColorStopRGB(i / 15.0, 0, 1 - i / 15.0, i / 15.0); "
         "g.SelectAsSource(); c.path.Rectangle(150, 0, 150, 100); c.FillPath(); c.path.Clear(); "
         "c.SaveState(); c.path.Rectangle(150, 100, 150, 100); c.ClipWithPath(); c.path.Clear(); "
         "c.source.SetRGB(1, 1, 0); c.mask.SetRGBA(0, 0, 0, 0.5); c.PaintWithMask(); c.RestoreState(); "
         "c.source.SetRGB(1, 1, 1); c.font.SetFontSize(16); c.path.MoveTo(8, 190); "
         "c.WriteText(&quot;Ordinary drawing&quot;);",
         nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string skin = folder + "/" + c.name + ".xml";
        // As large as the host's window shows.
        WriteText(skin, std::string("<SKIN width=\"300\" height=\"200\" background_color=\"#202020\">"
                                    "<CANVAS id=\"shape\" width=\"300\" height=\"200\" render_script=\""
                                    "Ts::Graphics::Context@ c = Ts::Graphics::GetCurrentContext(); ") +
                            c.script + "\"/></SKIN>");
        ASSERT_TRUE(Load(skin, 0)) << Messages();
        UntimedScripts();
        Pump(10);
        if (c.exception)
        {
            EXPECT_TRUE(PumpUntil([&] { return Count(std::string("Exception: ") + c.exception) >= 1; }))
                << Messages();
        }
        Pump(5);
        TarskTest::SaveWindowPicture(m_display, m_host, (std::string("shared_budgets_") + c.name).c_str());
        EXPECT_EQ(Count("Exception"), c.exception ? 1 : 0) << Messages();
        EXPECT_LT(m_growthKiB, 160L * 1024);
        if (c.exception)
        {
            EXPECT_EQ(ScreenPixel(150, 100), 0x202020u) << "nothing drawn";
            continue;
        }
        EXPECT_EQ(ScreenPixel(75, 100), 0xFF0000u);
        const uint32_t gradient = ScreenPixel(225, 50);
        EXPECT_EQ(gradient >> 16, 0u);
        EXPECT_GT(gradient & 0xFF, 0x40u);
        EXPECT_GT((gradient >> 8) & 0xFF, 0x40u);
        const uint32_t masked = ScreenPixel(225, 150);
        EXPECT_EQ(masked >> 16, (masked >> 8) & 0xFF) << std::hex << masked;
        EXPECT_GT(masked >> 16, 0x60u) << std::hex << masked;
        EXPECT_LT(masked & 0xFF, 0x40u) << std::hex << masked;
    }
}

// A script cut off at the time bound every other run, and taking nothing in between, never makes three
// overruns in a row; it takes most of the thread's time all the same and is stopped by its share.
TEST_F(SharedSkinBudgets, ScriptsThatShortenThemselvesAreStoppedByTheirShare)
{
    const std::string folder = Install("hostile-skins", "shared-budgets");
    ASSERT_TRUE(Load(folder + "/shortening.xml")) << Messages();
    const std::string stopped = "Scripts stopped: they took more than 250 ms of every second";
    bool seen = false;
    for (int round = 0; round < 4 && !seen; ++round)
        seen = PumpUntil([&] { return Count(stopped) >= 1; });
    EXPECT_TRUE(seen) << Messages();
    EXPECT_EQ(Count(stopped), 1) << Messages();
    EXPECT_EQ(Count("runs in a row"), 0) << Messages();
    Tarsk::AppEngine::CGUISkinWidget* skin = m_gui.GetSkinWidget();
    ASSERT_NE(skin, nullptr);
    auto* runs = Tarsk::Runtime::QueryInterface<Tarsk::DataModel::IConstCaptureParam>(
        skin->GetModel().GetObjects().Find("runs"));
    ASSERT_NE(runs, nullptr);
    const double atStop = runs->GetValue();
    Pump(50);
    EXPECT_EQ(runs->GetValue(), atStop) << "no script runs once they are stopped";
}

// A skin with art in GIF, BMP, TIFF, JPEG and PNG shows every picture, with its transparency where the format
// keeps it (GIF's transparent colour, TIFF's and PNG's alpha).
TEST_F(SharedSkinBudgets, GifBmpAndTiffArtIsShown)
{
    const std::string folder = Install("plugin-ui", "art-formats");
    ASSERT_TRUE(TarskTest::WriteBytes(folder + "/quarters.gif", TarskTest::GifBytes(48, 32, Quarters)));
    ASSERT_TRUE(TarskTest::WritePixbufFile(folder + "/quarters.bmp", "bmp", 48, 32, Quarters, false));
    ASSERT_TRUE(TarskTest::WritePixbufFile(folder + "/quarters.tif", "tiff", 48, 32, Quarters, true,
                                           {{"compression", "5"}}));
    ASSERT_TRUE(TarskTest::WriteBytes(folder + "/quarters.jpg", TarskTest::JpegBytes(48, 32, Quarters, {true})));
    ASSERT_TRUE(TarskTest::WritePixbufFile(folder + "/quarters.png", "png", 48, 32, Quarters, true));
    ASSERT_TRUE(Load(folder + "/skin.xml", 10)) << Messages();
    EXPECT_EQ(Count("image"), 0) << Messages();
    PumpUntil([this] { return ScreenPixel(6 + 12, 6 + 8) == 0xFF0000u; });
    TarskTest::SaveAreaPicture(m_display, m_host, 0, 0, 276, 64, "shared_budgets_art_formats");
    struct
    {
        const char* format;
        uint32_t transparentQuarter;  // over the skin's #404040
    } const formats[] = {
        {"GIF", 0x404040}, {"BMP", 0xFFFFFF}, {"TIFF", 0xA0A0A0}, {"JPEG", 0xFFFFFF}, {"PNG", 0xA0A0A0},
    };
    auto near = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8)
                return false;
        return true;
    };
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(formats[i].format);
        const int x = 6 + i * (48 + 6);
        const int y = 6;
        EXPECT_TRUE(near(ScreenPixel(x + 12, y + 8), 0xFF0000)) << std::hex << ScreenPixel(x + 12, y + 8);
        EXPECT_TRUE(near(ScreenPixel(x + 36, y + 8), 0x00FF00)) << std::hex << ScreenPixel(x + 36, y + 8);
        EXPECT_TRUE(near(ScreenPixel(x + 12, y + 24), 0x0000FF)) << std::hex << ScreenPixel(x + 12, y + 24);
        EXPECT_TRUE(near(ScreenPixel(x + 36, y + 24), formats[i].transparentQuarter))
            << std::hex << ScreenPixel(x + 36, y + 24);
    }
}

}  // namespace
}  // namespace SharedSkinBudgetsTest
