// The script library "Ts::Graphics": bitmaps, contexts on bitmaps and on the current script draw surface.

#include <gtest/gtest.h>

#include <angelscript.h>
#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/MemMessageLog.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/CairoBridges.h"
#include "gui/graphics/DrawSurface.h"
#include "scripting/ASEngine.h"
#include "scripting/GraphicsLibrary.h"
#include "tests/support/XvfbServer.h"

using namespace Tarsk;
using namespace Tarsk::AngelScriptEngine;
using namespace Tarsk::Graphics;
using Tarsk::CoreUtilities::CMemMessageLog;

namespace
{

// Bytes B, G, R, A of a pixel of a 32-bit bitmap.
uint32_t PixelOf(IBitmap& bitmap, int x, int y)
{
    const auto* row =
        static_cast<const uint8_t*>(bitmap.GetPixels()) + dynamic_cast<CDIBBitmap&>(bitmap).GetStride() * y;
    uint32_t pixel;
    std::memcpy(&pixel, row + 4 * x, 4);
    return pixel;
}

class GraphicsLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("FONTCONFIG_FILE", TARSK_TEST_DATA_DIR "/gui/fonts.conf", 1);
        char pattern[] = "/tmp/tarsk_graphics_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        std::filesystem::create_directories(m_root / "images");
        std::filesystem::create_directories(m_root / "out");
        ASSERT_TRUE(m_engine.CreateEngine(&m_log));
        ASSERT_TRUE(m_engine.ImportLibrary("Ts::Graphics"));
        ASSERT_EQ(m_log.GetCount(), 0) << Messages();
        m_engine.SetFileAccessRoots({(m_root / "images").string()}, {(m_root / "out").string()},
                                    (m_root / "images").string().c_str());
    }

    void TearDown() override
    {
        m_engine.ReleaseEngine();
        std::filesystem::remove_all(m_root);
    }

    bool Run(const std::string& code)
    {
        IASScript* script = m_engine.CreateScript(code.c_str(), &m_log, "draw", 0);
        if (!script)
            return false;
        const bool result = script->Execute(&m_log);
        delete script;
        return result;
    }

    // Runs a body that returns a Bitmap handle; the caller releases the result.
    BitmapWrapper* RunBitmap(const std::string& body)
    {
        const int typeId = m_engine.GetEngine()->GetTypeIdByDecl("Ts::Graphics::Bitmap@");
        IASScript* script = m_engine.CreateEvalScript(body.c_str(), typeId, &m_log);
        BitmapWrapper* bitmap = nullptr;
        if (script && !script->Evaluate(&bitmap, typeId, &m_log))
            bitmap = nullptr;
        delete script;
        return bitmap;
    }

    int RunInt(const std::string& body)
    {
        IASScript* script = m_engine.CreateEvalScript(body.c_str(), AngelScript::asTYPEID_INT32, &m_log);
        int value = -1000;
        if (script && !script->Evaluate(&value, AngelScript::asTYPEID_INT32, &m_log))
            value = -1000;
        delete script;
        return value;
    }

    std::string Messages() const
    {
        std::string all;
        for (int32_t i = 0; i < m_log.GetRecords().GetSize(); ++i)
            all += std::string(m_log.GetRecords()[i].text.GetCString()) + "\n";
        return all;
    }

    std::filesystem::path m_root;
    CMemMessageLog m_log;
    CASEngine m_engine;
};

}  // namespace

TEST_F(GraphicsLibraryTest, CreateBitmapFollowsTheBitmapLimits)
{
    struct SCase
    {
        const char* arguments;
        bool created;
        int width;
        int bits;
    };
    const SCase cases[] = {
        {"10, 10", true, 10, 32},
        {"10, 10, Ts::Graphics::k32Bits", true, 10, 32},
        {"7, 3, Ts::Graphics::k8Bits", true, 7, 8},
        {"0, 10", false, 0, 0},
        {"-5, 5", false, 0, 0},
        {"20000, 1", false, 0, 0},
        {"16384, 16384", false, 0, 0},  // beyond the byte limit
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        BitmapWrapper* bitmap =
            RunBitmap(std::string("return Ts::Graphics::CreateBitmap(") + c.arguments + ");");
        EXPECT_EQ(bitmap != nullptr, c.created) << Messages();
        if (!bitmap)
            continue;
        EXPECT_EQ(bitmap->GetWidth(), c.width);
        EXPECT_EQ(bitmap->GetBitmap()->GetBitsPerPixel(), c.bits);
        bitmap->Release();
    }
    EXPECT_EQ(
        RunInt(
            "Ts::Graphics::Bitmap@ b = Ts::Graphics::CreateBitmap(10, 4); return b.width * 100 + b.height;"),
        1004)
        << Messages();
}

// Bitmaps hold pixels outside the script engine's allocator: they count against the scripts' memory all
// the same, so that a timer keeping bitmaps ends with "Out of memory" instead of taking the host's memory.
TEST_F(GraphicsLibraryTest, BitmapsCountAgainstTheScriptsMemory)
{
    m_engine.GetMemoryBudget().SetLimit(size_t(16) << 20);
    m_log.Clear();
    EXPECT_FALSE(Run("array<Ts::Graphics::Bitmap@> kept;\n"
                     "for (int i = 0; i < 100; ++i) kept.insertLast(Ts::Graphics::CreateBitmap(1024, 1024));\n"
                     "if (kept[99] is null) print(\"refused\");"));
    EXPECT_NE(Messages().find("Out of memory"), std::string::npos) << Messages();
    // What the run kept is given back with it.
    m_engine.CollectGarbageFull();
    EXPECT_LT(m_engine.GetMemoryBudget().GetUsed(), size_t(4) << 20);
    EXPECT_EQ(RunInt("Ts::Graphics::Bitmap@ b = Ts::Graphics::CreateBitmap(512, 512); return b.width;"), 512);
}

TEST_F(GraphicsLibraryTest, ABitmapContextFillsAndTheFileDecodesToTheSameColour)
{
    const std::string out = (m_root / "out" / "red.png").string();
    ASSERT_TRUE(
        Run("Ts::Graphics::Bitmap@ b = Ts::Graphics::CreateBitmap(12, 8);\n"
            "Ts::Graphics::Context@ c = b.BuildContext();\n"
            "c.source.SetRGB(1, 0, 0);\n"
            "c.path.Rectangle(0, 0, 12, 8);\n"
            "c.FillPath();\n"
            "@c = null;\n"
            "if (!Ts::Graphics::SaveImageFile(b, \"" +
            out + "\")) print(\"not saved\");\n"))
        << Messages();
    EXPECT_EQ(m_log.GetCount(), 0) << Messages();

    cairo_surface_t* decoded = cairo_image_surface_create_from_png(out.c_str());
    ASSERT_EQ(cairo_surface_status(decoded), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(decoded), 12);
    cairo_surface_flush(decoded);
    uint32_t pixel;
    std::memcpy(&pixel,
                cairo_image_surface_get_data(decoded) + cairo_image_surface_get_stride(decoded) * 4 + 4 * 6,
                4);
    EXPECT_EQ(pixel, 0xFFFF0000u);  // opaque (255, 0, 0)
    cairo_surface_destroy(decoded);
}

TEST_F(GraphicsLibraryTest, ImageFilesStayInsideTheAllowedFolders)
{
    const std::string outside = (m_root / "elsewhere.png").string();
    const std::string inImages = (m_root / "images" / "x.png").string();
    struct SCase
    {
        std::string path;
        bool saved;
    };
    const SCase cases[] = {
        {(m_root / "out" / "ok.png").string(), true},
        {outside, false},
        {inImages, false},  // a read root is not a write root
        {(m_root / "out" / ".." / "escaped.png").string(), false},
        {"", false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RunInt("Ts::Graphics::Bitmap@ b = Ts::Graphics::CreateBitmap(2, 2);"
                         "return Ts::Graphics::SaveImageFile(b, \"" +
                         c.path + "\") ? 1 : 0;"),
                  c.saved ? 1 : 0)
            << Messages();
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(inImages));
    EXPECT_FALSE(std::filesystem::exists(m_root / "escaped.png"));
}

TEST_F(GraphicsLibraryTest, LoadImageFileReadsInsideTheReadRootsOnly)
{
    // A 3 x 5 picture inside the images folder and a copy outside every root.
    CDIBBitmap picture(3, 5, 32);
    ASSERT_TRUE(SaveImageFile(&picture, (m_root / "images" / "knob.png").c_str()));
    ASSERT_TRUE(SaveImageFile(&picture, (m_root / "secret.png").c_str()));
    {
        std::FILE* file = std::fopen((m_root / "images" / "broken.png").c_str(), "w");
        std::fputs("no png", file);
        std::fclose(file);
    }

    const std::string load = "Ts::Graphics::Bitmap@ b = Ts::Graphics::LoadImageFile(\"";
    const std::string size = "\"); return b is null ? -1 : b.width * 10 + b.height;";
    struct SCase
    {
        std::string path;
        int expected;
    };
    const SCase cases[] = {
        {"knob.png", 35},
        {(m_root / "images" / "knob.png").string(), 35},
        {(m_root / "secret.png").string(), -1},
        {"../secret.png", -1},
        {"missing.png", -1},
        {"broken.png", -1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RunInt(load + c.path + size), c.expected) << Messages();
    }
}

TEST_F(GraphicsLibraryTest, GetCurrentContextDrawsOnTheCurrentSurfaceOnly)
{
    EXPECT_EQ(GetCurrentScriptDrawSurface(), nullptr);
    EXPECT_EQ(RunInt("return Ts::Graphics::GetCurrentContext() is null ? 1 : 0;"), 1);

    CDIBBitmap canvas(40, 30, 32);
    IDrawSurface* surface = canvas.CreateDrawSurface();
    ASSERT_NE(surface, nullptr);
    IDrawSurface* previous = SetCurrentScriptDrawSurface(surface);
    EXPECT_EQ(previous, nullptr);
    ASSERT_TRUE(
        Run("Ts::Graphics::Context@ c = Ts::Graphics::GetCurrentContext();\n"
            "c.source.SetRGB(1, 1, 1);\n"
            "c.Paint();\n"
            "c.SaveState();\n"
            "c.transform.Translate(20, 15);\n"
            "Ts::Graphics::GradientDrawPattern@ g = c.patterns.NewLinearGradient(-10, 0, 10, 0);\n"
            "g.AddColorStopRGB(0, 0, 0, 1);\n"
            "g.AddColorStopRGB(1, 0, 1, 0);\n"
            "g.SelectAsSource();\n"
            "c.path.Arc(0, 0, 10, 0, 360);\n"
            "c.FillPath();\n"
            "c.path.Clear();  // filling keeps the path\n"
            "c.RestoreState();\n"
            "c.settings.lineWidth = 2;\n"
            "c.source.SetRGBA(1, 0, 0, 1);\n"
            "c.path.MoveTo(0, 29);\n"
            "c.path.LineTo(40, 29);\n"
            "c.StrokePath();\n"))
        << Messages();
    EXPECT_EQ(SetCurrentScriptDrawSurface(previous), surface);
    surface->Flush();
    if (const char* folder = ::TarskTest::GetPngOutputFolder())
        SaveImageFile(&canvas, (std::string(folder) + "/script_current_context.png").c_str());

    EXPECT_EQ(PixelOf(canvas, 1, 1), 0xFFFFFFFFu);    // painted white
    EXPECT_EQ(PixelOf(canvas, 39, 29), 0xFFFF0000u);  // the red line along the bottom
    const uint32_t centre = PixelOf(canvas, 20, 15);  // inside the gradient disc
    EXPECT_NE(centre, 0xFFFFFFFFu);
    EXPECT_EQ((centre >> 16) & 0xFF, 0u);  // no red in the blue-to-green gradient
    delete surface;

    // Outside any render again.
    EXPECT_EQ(RunInt("return Ts::Graphics::GetCurrentContext() is null ? 1 : 0;"), 1);
}

// A path that would hold the rasteriser for seconds (thousands of segments crossing one another, a wide
// stroke over a tall surface, curves millions of pixels across, a line too wide for its pen) is refused with
// a script exception before it is drawn; a curve of a point per pixel across a wide canvas, arcs of millions of
// pixels and degrees, and shapes of ordinary sizes draw; a path may hold only so many elements, an arc
// counting the curves it becomes.
TEST_F(GraphicsLibraryTest, PathsTooComplexToDrawAreRefused)
{
    m_engine.SetScriptTimeout(0);  // the bounds end the cases, not the clock
    struct SCase
    {
        const char* name;
        int width;
        int height;
        std::string script;
        const char* exception;  // null: drawn
    };
    // Points scattered over the surface (a fixed sequence) or a curve along it.
    const std::string scattered = "uint seed = 1; for (int i = 0; i < COUNT; ++i) { seed = seed * 1103515245 + 12345; "
                                  "c.path.LineTo((seed >> 8) % W, (seed >> 4) % H); }\n";
    auto with = [](std::string text, const std::string& count) {
        for (size_t at = text.find("COUNT"); at != std::string::npos; at = text.find("COUNT"))
            text.replace(at, 5, count);
        return text;
    };
    const SCase cases[] = {
        {"twenty thousand crossing segments stroked 50 wide", 400, 300,
         "c.settings.lineWidth = 50;\n" + with(scattered, "20000") + "c.StrokePath();\n", "Path too complex to draw"},
        {"four thousand crossing segments filled", 400, 300, with(scattered, "4000") + "c.FillPath();\n",
         "Path too complex to draw"},
        {"a thousand crossing segments on a tall surface", 300, 4096,
         "c.settings.lineWidth = 20;\n" + with(scattered, "1000") + "c.StrokePath();\n", "Path too complex to draw"},
        {"a curve of a point per pixel, stroked and filled", 4000, 300,
         "c.settings.lineWidth = 3;\nfor (int x = 0; x < W; ++x) c.path.LineTo(x, 150 + 100 * sin(x / 40.0));\n"
         "c.StrokePath();\nc.path.LineTo(W, H); c.path.LineTo(0, H); c.path.Close(); c.FillPath();\n",
         nullptr},
        {"two hundred crossing segments", 400, 300, "c.settings.lineWidth = 5;\n" + with(scattered, "200") +
         "c.StrokePath();\n", nullptr},
        // Arcs and curves of any size are measured from their geometry, and an arc's turns beyond those that
        // draw are never handed on: the whole surface is filled at once, or the path is refused at once.
        {"an arc of a million degrees and a million pixels, filled", 400, 300,
         "c.path.Arc(200, 150, 1e6, 0, 1e6);\nc.FillPath();\n", nullptr},
        {"an arc of ten million degrees and five million pixels, filled", 400, 300,
         "c.path.Arc(200, 150, 5e6, 0, 1e7);\nc.FillPath();\n", nullptr},
        {"a thousand curves four million pixels across, stroked", 400, 300,
         "for (int i = 0; i < 1000; ++i) c.path.CurveTo(4e6, -4e6, -4e6, 4e6, (i * 37) % W, (i * 53) % H);\n"
         "c.StrokePath();\n", "Path too complex to draw"},
        {"a thousand arcs of a million degrees and a million pixels, filled", 400, 300,
         "for (int i = 0; i < 1000; ++i) c.path.Arc(200, 150, 1e6, 0, 1e6);\nc.FillPath();\n",
         "Path too complex to draw"},
        {"two thousand arcs of a million pixels", 400, 300,
         "for (int i = 0; i < 2000; ++i) c.path.Arc(200, 150, 1e6, 0, 1e6);\nprint(\"built\");\n", "Path too long"},
        {"a line a hundred million million pixels wide", 400, 300,
         "c.settings.lineWidth = 1e14;\nc.path.LineTo(W, H);\nc.StrokePath();\n", "Path too complex to draw"},
        {"circles, arcs and curves of ordinary sizes, stroked and filled", 400, 300,
         "c.settings.lineWidth = 4;\nfor (int i = 0; i < 200; ++i) { c.path.NewSubPath(); "
         "c.path.Arc(20 + (i % 20) * 19, 20 + (i / 20) * 27, 5 + i % 30, 0, 360); }\n"
         "c.path.MoveTo(0, 0); c.path.CurveTo(W, 0, 0, H, W, H); c.path.ArcNegative(200, 150, 120, 0, 1080);\n"
         "c.StrokePath();\nc.FillPath();\n", nullptr},
        {"a path of seventy thousand elements", 400, 300,
         "for (int i = 0; i < 70000; ++i) c.path.LineTo(i % 400, 1);\nprint(\"built\");\n", "Path too long"},
        {"cleared paths grow again", 400, 300,
         "for (int n = 0; n < 4; ++n) { for (int i = 0; i < 60000; ++i) c.path.LineTo(i % 400, 1); "
         "c.path.Clear(); }\n", nullptr},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_log.Clear();
        CDIBBitmap canvas(c.width, c.height, 32);
        IDrawSurface* surface = canvas.CreateDrawSurface();
        ASSERT_NE(surface, nullptr);
        IDrawSurface* previous = SetCurrentScriptDrawSurface(surface);
        const std::string script = "Ts::Graphics::Context@ c = Ts::Graphics::GetCurrentContext();\n"
                                   "const int W = " + std::to_string(c.width) + "; const int H = " +
                                   std::to_string(c.height) + ";\nc.source.SetRGB(1, 0, 0);\nc.path.MoveTo(0, 0);\n" +
                                   c.script;
        const bool drawn = Run(script);
        SetCurrentScriptDrawSurface(previous);
        surface->Flush();
        delete surface;
        EXPECT_EQ(drawn, c.exception == nullptr) << Messages();
        if (c.exception)
        {
            EXPECT_NE(Messages().find(std::string("Exception: ") + c.exception), std::string::npos) << Messages();
            EXPECT_EQ(Messages().find("built"), std::string::npos);
        }
    }
}

// Every drawing call is measured from what it is before the compositor sees it, and charged to the run: a
// bitmap painted at a tenth of its size through the "good" filter over a large surface (as source, mask or
// fill, whatever the transformation is by the time it is drawn), one at a sixteenth through "best", a gradient
// of a thousand stops repeated every few pixels, text a thousand pixels high or thousands of characters long,
// and paints each within bounds but many in one run are refused with a script exception; a gradient takes at
// most 1024 stops. The same shapes at ordinary sizes draw: a bitmap halved, a bitmap shrunk to a tenth onto the
// part of the surface it covers, a gradient of sixteen stops, a masked paint, a line of text, and a source
// brought back by RestoreState is measured as what it is.
TEST_F(GraphicsLibraryTest, DrawingCallsAreMeasuredBeforeTheyAreDrawn)
{
    m_engine.SetScriptTimeout(0);  // the bounds end the cases, not the clock
    struct SCase
    {
        const char* name;
        int width;
        int height;
        std::string script;
        const char* exception;  // null: drawn
        int64_t centre;         // the pixel at the centre afterwards (-1: not looked at)
    };
    // A bitmap of 1024 x 1024 pixels, blue.
    const std::string source = "Ts::Graphics::Bitmap@ src = Ts::Graphics::CreateBitmap(1024, 1024);\n"
                               "{ Ts::Graphics::Context@ s = src.BuildContext(); s.source.SetRGB(0, 0, 1); s.Paint(); }\n";
    const std::string goodTenth = "c.transform.Scale(0.1, 0.1);\nc.source.SetBitmap(src, 0, 0, "
                                  "Ts::Graphics::kExtendRepeat, Ts::Graphics::kFilterGood);\n";
    const SCase cases[] = {
        {"a bitmap at a tenth through the good filter over 2048 x 2048", 2048, 2048,
         source + goodTenth + "c.Paint();\n", "Drawing too costly for one run", 0},
        {"the same, drawn after the transformation went back", 2048, 2048,
         source + goodTenth + "c.transform.Scale(10, 10);\nc.PaintWithAlpha(0.5);\n", "Drawing too costly for one run",
         0},
        {"the same as a mask", 2048, 2048,
         source + "c.source.SetRGB(1, 0, 0);\nc.transform.Scale(0.1, 0.1);\nc.mask.SetBitmap(src, 0, 0, "
                  "Ts::Graphics::kExtendRepeat, Ts::Graphics::kFilterGood);\nc.PaintWithMask();\n",
         "Drawing too costly for one run", 0},
        {"the same filling a rectangle over the surface", 2048, 2048,
         source + goodTenth + "c.path.Rectangle(0, 0, W * 10, H * 10);\nc.FillPath();\n",
         "Drawing too costly for one run", 0},
        {"a bitmap at a sixteenth through the best filter over 512 x 512", 512, 512,
         source + "c.transform.Scale(0.0625, 0.0625);\nc.source.SetBitmap(src, 0, 0, Ts::Graphics::kExtendRepeat, "
                  "Ts::Graphics::kFilterBest);\nc.Paint();\n",
         "Drawing too costly for one run", 0},
        {"a radial gradient of 1024 stops repeated every three pixels over 3600 x 3600", 3600, 3600,
         "Ts::Graphics::GradientDrawPattern@ g = c.patterns.NewRadialGradient(W / 2, H / 2, 0, W / 2, H / 2, 3);\n"
         "for (int i = 0; i < 1024; ++i) g.AddColorStopRGB(i / 1024.0, i % 2, 0, 1);\n"
         "g.SetExtend(Ts::Graphics::kExtendRepeat);\ng.SelectAsSource();\nc.Paint();\n",
         "Drawing too costly for one run", 0},
        {"forty thousand colour stops", 64, 64,
         "Ts::Graphics::GradientDrawPattern@ g = c.patterns.NewLinearGradient(0, 0, 3, 0);\n"
         "for (int i = 0; i < 40000; ++i) g.AddColorStopRGB(i / 40000.0, i % 2, 0, 1);\nprint(\"built\");\n",
         "Too many colour stops", 0},
        {"text a thousand pixels high", 512, 512,
         "c.font.SetFontSize(1000);\nc.path.MoveTo(0, 500);\nc.WriteText(\"Ts\");\n", "Text too large to draw", 0},
        {"text five thousand characters long", 512, 512,
         "string t;\nt.resize(5000);\nfor (uint i = 0; i < t.length(); ++i) t[i] = 65;\nc.WriteText(t);\n",
         "Text too long to draw", 0},
        {"a hundred paints of a bitmap at a quarter through the good filter, each within bounds", 512, 512,
         source + "c.transform.Scale(0.25, 0.25);\nc.source.SetBitmap(src, 0, 0, Ts::Graphics::kExtendRepeat, "
                  "Ts::Graphics::kFilterGood);\nfor (int i = 0; i < 100; ++i) c.PaintWithAlpha(0.1);\n",
         "Drawing too costly for one run", -1},
        // Ordinary drawing.
        {"a bitmap halved through the bilinear filter", 512, 512,
         source + "c.transform.Scale(0.5, 0.5);\nc.source.SetBitmap(src);\nc.Paint();\n", nullptr, 0xFF0000FFu},
        {"a bitmap at a tenth through the good filter onto the part it covers", 2048, 2048,
         source + "c.transform.Translate(W / 2 - 50, H / 2 - 50);\nc.transform.Scale(0.1, 0.1);\n"
                  "c.source.SetBitmap(src, 0, 0, Ts::Graphics::kExtendNone, Ts::Graphics::kFilterGood);\nc.Paint();\n",
         nullptr, 0xFF0000FFu},
        {"a gradient of sixteen stops, a masked paint and a line of text", 1024, 768,
         "Ts::Graphics::GradientDrawPattern@ g = c.patterns.NewLinearGradient(0, 0, W, 0);\n"
         "for (int i = 0; i < 16; ++i) g.AddColorStopRGB(i / 15.0, 0, 1, 0);\n"
         "g.SelectAsSource();\nc.path.Rectangle(0, 0, W, H);\nc.FillPath();\nc.path.Clear();\n"
         "c.source.SetRGB(1, 0, 0);\nc.mask.SetRGBA(0, 0, 0, 1);\nc.PaintWithMask();\n"
         "c.source.SetRGB(1, 1, 1);\nc.font.SetFontSize(14);\nc.path.MoveTo(10, 20);\nc.WriteText(\"Ordinary text\");\n",
         nullptr, 0xFFFF0000u},
        {"a source brought back by RestoreState", 2048, 2048,
         source + "c.source.SetRGB(0, 1, 0);\nc.SaveState();\n" + goodTenth + "c.RestoreState();\nc.Paint();\n", nullptr,
         0xFF00FF00u},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_log.Clear();
        CDIBBitmap canvas(c.width, c.height, 32);
        IDrawSurface* surface = canvas.CreateDrawSurface();
        ASSERT_NE(surface, nullptr);
        IDrawSurface* previous = SetCurrentScriptDrawSurface(surface);
        const std::string script = "Ts::Graphics::Context@ c = Ts::Graphics::GetCurrentContext();\n"
                                   "const int W = " + std::to_string(c.width) + "; const int H = " +
                                   std::to_string(c.height) + ";\n" + c.script;
        const bool drawn = Run(script);
        SetCurrentScriptDrawSurface(previous);
        surface->Flush();
        delete surface;
        EXPECT_EQ(drawn, c.exception == nullptr) << Messages();
        if (c.exception)
        {
            EXPECT_NE(Messages().find(std::string("Exception: ") + c.exception), std::string::npos) << Messages();
            EXPECT_EQ(Messages().find("built"), std::string::npos);
        }
        // A refused call leaves the surface as it was.
        if (c.centre >= 0)
        {
            EXPECT_EQ(PixelOf(canvas, c.width / 2, c.height / 2), uint32_t(c.centre));
        }
    }
}

TEST_F(GraphicsLibraryTest, NestedSurfacesRestoreTheOuterOne)
{
    CDIBBitmap outerBitmap(4, 4, 32);
    CDIBBitmap innerBitmap(4, 4, 32);
    IDrawSurface* outer = outerBitmap.CreateDrawSurface();
    IDrawSurface* inner = innerBitmap.CreateDrawSurface();
    ASSERT_TRUE(outer && inner);

    IDrawSurface* beforeOuter = SetCurrentScriptDrawSurface(outer);
    IDrawSurface* beforeInner = SetCurrentScriptDrawSurface(inner);
    EXPECT_EQ(beforeInner, outer);
    EXPECT_EQ(GetCurrentScriptDrawSurface(), inner);
    SetCurrentScriptDrawSurface(beforeInner);
    EXPECT_EQ(GetCurrentScriptDrawSurface(), outer);
    // The outer render's script draws on the outer surface again.
    ASSERT_TRUE(
        Run("Ts::Graphics::Context@ c = Ts::Graphics::GetCurrentContext();"
            "c.source.SetRGB(0, 0, 1); c.Paint();"))
        << Messages();
    SetCurrentScriptDrawSurface(beforeOuter);
    EXPECT_EQ(GetCurrentScriptDrawSurface(), nullptr);
    outer->Flush();
    inner->Flush();
    EXPECT_EQ(PixelOf(outerBitmap, 2, 2), 0xFF0000FFu);
    EXPECT_EQ(PixelOf(innerBitmap, 2, 2), 0u);
    delete inner;
    delete outer;
}

TEST_F(GraphicsLibraryTest, PatternsAndTextBelongToTheirHandles)
{
    // Handles copied, released in either order and dropped while selected: every pattern is deleted once
    // (the address checker reports a second deletion or a leak).
    ASSERT_TRUE(
        Run("Ts::Graphics::Bitmap@ b = Ts::Graphics::CreateBitmap(64, 24);\n"
            "Ts::Graphics::Context@ c = b.BuildContext();\n"
            "Ts::Graphics::GradientDrawPattern@ g = c.patterns.NewRadialGradient(8, 8, 1, 8, 8, 8);\n"
            "Ts::Graphics::GradientDrawPattern@ h = g;\n"
            "@g = null;\n"
            "h.AddColorStopRGBA(0, 1, 1, 1, 1);\n"
            "h.SetExtend(Ts::Graphics::kExtendPad);\n"
            "h.SetFilter(Ts::Graphics::kFilterNearest);\n"
            "h.SelectAsSource();\n"
            "@h = null;\n"
            "c.Paint();\n"
            "Ts::Graphics::DrawPattern@ p = c.patterns.NewRGBA(0, 0, 0, 0.5);\n"
            "p.SelectAsMask();\n"
            "c.source.SetRGB(0, 0, 0);\n"
            "c.PaintWithMask();\n"
            "c.font.SelectFontFace(\"DejaVu Sans\", Ts::Graphics::kFontSlantNormal, "
            "Ts::Graphics::kFontWeightBold);\n"
            "c.font.SetFontSize(12);\n"
            "c.path.MoveTo(2, 18);\n"
            "c.WriteText(\"Ts\");\n"
            "c.path.Text(\"x\");\n"
            "c.path.Close();\n"
            "c.path.Clear();\n"
            "c.mask.SetRGBA(0, 0, 0, 1);\n"
            "c.source.SetBitmap(b, 1, 1, Ts::Graphics::kExtendRepeat);\n"
            "c.PaintWithAlpha(0.5);\n"))
        << Messages();
    EXPECT_EQ(m_log.GetCount(), 0) << Messages();
}

TEST_F(GraphicsLibraryTest, NothingOutlivesTheSurfaceItDrawsOn)
{
    ASSERT_TRUE(m_engine.AddScriptSection("canvas",
                                          "Ts::Graphics::Context@ kept;\n"
                                          "Ts::Graphics::DrawPattern@ keptPattern;\n"
                                          "void render()\n"
                                          "{\n"
                                          "    @kept = Ts::Graphics::GetCurrentContext();\n"
                                          "    @keptPattern = kept.patterns.NewRGB(0, 1, 0);\n"
                                          "    keptPattern.SelectAsSource();\n"
                                          "    kept.Paint();\n"
                                          "}\n",
                                          &m_log));
    ASSERT_TRUE(m_engine.Build(&m_log)) << Messages();

    {
        CDIBBitmap canvas(4, 4, 32);
        IDrawSurface* surface = canvas.CreateDrawSurface();
        IDrawSurface* previous = SetCurrentScriptDrawSurface(surface);
        EXPECT_TRUE(Run("render();")) << Messages();
        SetCurrentScriptDrawSurface(previous);
        surface->Flush();
        EXPECT_EQ(PixelOf(canvas, 1, 1), 0xFF00FF00u);
        delete surface;  // the paint pass is over
    }
    // A context and a pattern kept from that render refuse to draw instead of touching the deleted surface.
    struct SCase
    {
        const char* code;
        bool runs;
    };
    const SCase cases[] = {
        {"kept.Paint();", false},
        {"kept.source.SetRGB(1, 0, 0);", false},
        {"kept.path.MoveTo(1, 1);", false},
        {"kept.settings.lineWidth = 3;", false},
        {"keptPattern.SelectAsSource();", false},
        {"Ts::Graphics::DrawPattern@ p = kept.patterns.NewRGB(1, 1, 1); if (p is null) print(\"none\");",
         false},
        // A pattern keeps the context it came from, and with it a surface built on a bitmap.
        {"Ts::Graphics::Bitmap@ b = Ts::Graphics::CreateBitmap(4, 4);\n"
         "Ts::Graphics::DrawPattern@ p = b.BuildContext().patterns.NewRGB(1, 0, 0);\n"
         "p.SelectAsSource();",
         true},
        // A bitmap selected as source keeps its pixels while the context draws with it.
        {"Ts::Graphics::Bitmap@ b = Ts::Graphics::CreateBitmap(4, 4);\n"
         "Ts::Graphics::Context@ c = b.BuildContext();\n"
         "Ts::Graphics::Bitmap@ source = Ts::Graphics::CreateBitmap(4, 4);\n"
         "c.source.SetBitmap(source);\n"
         "@source = null;\n"
         "c.Paint();\n"
         "@b = null;\n"
         "c.Paint();",
         true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        m_log.Clear();
        EXPECT_EQ(Run(c.code), c.runs) << Messages();
        if (!c.runs)
        {
            ASSERT_GT(m_log.GetCount(), 0);
            EXPECT_EQ(std::string(m_log.GetRecords()[0].text.GetCString())
                          .rfind("Exception: Context used outside its render in draw(", 0),
                      0u)
                << Messages();
        }
    }
    ASSERT_TRUE(Run("@kept = null; @keptPattern = null;"));
}

TEST_F(GraphicsLibraryTest, NullHandlesRaiseTheNullPointerException)
{
    EXPECT_FALSE(Run("Ts::Graphics::Context@ c = Ts::Graphics::GetCurrentContext();\nc.Paint();"));
    ASSERT_EQ(m_log.GetCount(), 1) << Messages();
    EXPECT_EQ(std::string(m_log.GetRecords()[0].text.GetCString())
                  .rfind("Exception: Null pointer access in draw(", 0),
              0u)
        << Messages();
}

TEST_F(GraphicsLibraryTest, TheLibraryIsDeclaredInItsNamespaceOnly)
{
    // Without the namespace the names are unknown; DrawPattern and GradientDrawPattern do not convert.
    const char* failing[] = {
        "Bitmap@ b = null;",
        // The surface's parts are reached by reference only and cannot be kept.
        "Ts::Graphics::DrawPath@ p = Ts::Graphics::GetCurrentContext().path;",
        "Ts::Graphics::DrawPatternSelect@ s;",
        ("Ts::Graphics::Context@ c = Ts::Graphics::GetCurrentContext(); "
         "Ts::Graphics::DrawPattern@ p = c.patterns.NewLinearGradient(0, 0, 1, 1);"),
    };
    for (const char* code : failing)
    {
        SCOPED_TRACE(code);
        m_log.Clear();
        EXPECT_EQ(m_engine.CreateScript(code, &m_log, "draw", 0), nullptr);
        EXPECT_GT(m_log.GetCountOfKind(0), 0);
    }
    // Importing again registers nothing new.
    const AngelScript::asUINT types = m_engine.GetEngine()->GetObjectTypeCount();
    EXPECT_TRUE(m_engine.ImportLibrary("Ts::Graphics"));
    EXPECT_EQ(m_engine.GetEngine()->GetObjectTypeCount(), types);
}
