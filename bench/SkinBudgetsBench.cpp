// Hostile skins at the edges of the skin budgets, each loaded by the skin-hosting widget in a window of the
// bench's own X connection standing for a host's (run under Xvfb; skipped without a display), then painted and
// run for a few passes of the event loop. Reported per case: the user-interface thread's processor time for
// the load (load_s) and for the passes after it (paint_s), and the most resident memory the case added
// (peak_MiB, resident memory sampled every millisecond on a thread of its own). The cases are the worst of what the
// bounds refuse (sixteen sub-skins holding 56 MiB of script memory each, ten sub-skins of 990 000 elements,
// a 15 MiB script of small functions, a progressive JPEG repeating its scans 789 times, a canvas stroking
// 20 000 crossing segments 50 wide, a thousand curves millions of pixels across, a TIFF naming its size or its
// coding twice, a PNG whose size overflows 64 bits) and the worst of what they let through (the most elements,
// compile input of the worst shapes, the most scans for the largest JPEG, the most a TIFF may have libtiff
// decode, the most complex path a canvas may draw, arcs of millions of pixels and degrees, the most segments
// curves may become).
// Timers that write without the user asking run the event loop for 3 s; they also report the files written
// (written), the ticks (n) and what the folder they write into holds (folder_MiB). Also the model of nested
// collections built by the model factory alone, without a user interface.

#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "bench/BenchSkinHost.h"
#include "core/MemMessageLog.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/graphics/ImageFile.h"
#include "gui/HostEmbedding.h"
#include "gui/IsolationWidget.h"
#include "skin-ui/GUISkinWidget.h"
#include "tests/support/ImageFileWriters.h"
#include "tests/support/ProcessMeasures.h"
#include "tests/support/TextCopies.h"

using namespace Tarsk;

namespace
{

using TarskTest::ThreadSeconds;

using TarskBench::CPeakSampler;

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
    static const std::string folder = []
    {
        const std::string f = TarskBench::MakeBenchFolder("tarsk-budgets-bench");
        std::atexit([] {
            std::error_code ignored;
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
        // Drawing calls of a canvas's script, each beyond what a run may draw (a bitmap at a tenth through the
        // "good" filter over a bitmap of 2048 x 2048, as source and as mask; one at a sixteenth through "best"
        // over 512 x 512; a radial gradient of 1024 stops repeated every 3 pixels over 2048 x 2048), and about
        // the most of each a run may draw, onto the canvas itself.
        const std::string source = "Ts::Graphics::Bitmap@ src = Ts::Graphics::CreateBitmap(1024, 1024); { "
                                   "Ts::Graphics::Context@ s = src.BuildContext(); s.Paint(); } ";
        const std::string small = "Ts::Graphics::Bitmap@ src = Ts::Graphics::CreateBitmap(256, 256); { "
                                  "Ts::Graphics::Context@ s = src.BuildContext(); s.Paint(); } ";
        const auto onBitmap = [](int side) {
            return "Ts::Graphics::Bitmap@ big = Ts::Graphics::CreateBitmap(" + std::to_string(side) + ", " +
                   std::to_string(side) + "); Ts::Graphics::Context@ b = big.BuildContext(); ";
        };
        const auto scaled = [](const char* on, const char* scale, const char* filter, bool mask) {
            const std::string o = on;
            return o + ".transform.Scale(" + scale + ", " + scale + "); " + o + (mask ? ".mask" : ".source") +
                   ".SetBitmap(src, 0, 0, Ts::Graphics::kExtendRepeat, Ts::Graphics::kFilter" + filter + "); " + o +
                   (mask ? ".PaintWithMask(); " : ".Paint(); ");
        };
        const auto gradient = [](const char* on, int side) {
            const std::string o = on;
            const std::string middle = std::to_string(side / 2);
            return "Ts::Graphics::GradientDrawPattern@ g = " + o + ".patterns.NewRadialGradient(" + middle + ", " +
                   middle + ", 0, " + middle + ", " + middle + ", 3); for (int i = 0; i &lt; 1024; ++i) "
                   "g.AddColorStopRGB(i / 1024.0, 1, i % 2, 1); g.SetExtend(Ts::Graphics::kExtendRepeat); "
                   "g.SelectAsSource(); " + o + ".Paint(); ";
        };
        Write(f + "/draw-good.xml",
              CanvasScriptSkin(400, 300, source + onBitmap(2048) + scaled("b", "0.1", "Good", false)));
        Write(f + "/draw-good-mask.xml",
              CanvasScriptSkin(400, 300, source + onBitmap(2048) + scaled("b", "0.1", "Good", true)));
        Write(f + "/draw-best.xml",
              CanvasScriptSkin(400, 300, source + onBitmap(512) + scaled("b", "0.0625", "Best", false)));
        Write(f + "/draw-gradient.xml", CanvasScriptSkin(400, 300, onBitmap(2048) + gradient("b", 2048)));
        // Each drawn render says so ("drawn", counted as renders).
        const std::string drawn = "print(&quot;drawn&quot;);";
        Write(f + "/draw-good-allowed.xml",
              CanvasScriptSkin(425, 425, small + scaled("c", "0.1", "Good", false) + drawn));
        Write(f + "/draw-good-sparse-allowed.xml",
              CanvasScriptSkin(69, 69, small + scaled("c", "0.01", "Good", false) + drawn));
        Write(f + "/draw-best-allowed.xml",
              CanvasScriptSkin(55, 55, small + scaled("c", "0.0625", "Best", false) + drawn));
        Write(f + "/draw-gradient-allowed.xml", CanvasScriptSkin(495, 495, gradient("c", 495) + drawn));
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
        // Eight files a timer opens for writing at its first tick and keeps open, writing a mebibyte more into
        // each at every tick.
        Write(f + "/open-files.as",
              "array<file@> files;\nstring chunk;\n"
              "void Tick(int n, int &out written)\n{\n    written = 0;\n    if (n == 0)\n    {\n"
              "        chunk.resize(1048576);\n        for (int i = 0; i < 8; ++i)\n        {\n"
              "            file@ f = file();\n            if (f.open(\"" + Documents() +
                  "/open\" + i + \".bin\", \"w\") >= 0)\n"
              "                files.insertLast(f);\n        }\n    }\n"
              "    for (uint i = 0; i < files.length(); ++i)\n        if (files[i].writeString(chunk) >= 0)\n"
              "            ++written;\n}\n");
        Write(f + "/open-files.xml",
              "<SKIN width=\"100\" height=\"100\"><MODEL><SCRIPT src=\"open-files.as\"/><PARAM id=\"n\" "
              "max=\"100000000\"/><PARAM id=\"written\" max=\"100000000\"/><TIMER id=\"tick\" "
              "refresh_time_ms=\"5\"/><ACTION type=\"Script\" id=\"write\" requires=\"n;written\" script=\"int w "
              "= 0; Tick(int(n), w); written = written + w; n = n + 1;\"/><ACTION_TRIGGER action_id=\"write\" "
              "event_id=\"tick.elapsed\"/></MODEL></SKIN>");
        // Nested collections, 4096 x 4096.
        Write(f + "/collections.xml", "<MODEL><COLLECTION id=\"outer\" count=\"4096\"><COLLECTION id=\"$item_id$.inner\" "
                                      "count=\"4096\"><PARAM id=\"$item_id$.value\" max=\"1\"/></COLLECTION></COLLECTION>"
                                      "</MODEL>");
        return f;
    }();
    return folder;
}

// Images at the bounds, one skin each, written when a case first asks for them (the largest take seconds to
// make): every format at the most pixels one image may have (side x side), plain and, where the format's cost
// follows its data, noise; the hostile files of a few bytes that declare millions of pixels.
int32_t BoundSide()
{
    int32_t side = 1;
    while (int64_t(side + 1) * (side + 1) <= Graphics::kMaxImagePixels)
        ++side;
    return side;
}

uint32_t Noise(int32_t x, int32_t y)
{
    uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return 0xFF000000u | (v & 0xFFFFFF);
}

// A GIF of noise in 255 colours: every pixel its own code or nearly.
uint32_t PaletteNoise(int32_t x, int32_t y)
{
    const uint32_t v = Noise(x, y) % 255;
    return 0xFF000000u | (v * 0x010101u);
}

// A BMP that asks gdk-pixbuf's loader for a buffer of its header's size: 4 GiB.
std::string HugeHeaderBmp()
{
    std::string bytes = "BM";
    for (const uint32_t value : {45u, 0u, 54u, 0xFFFFFFF0u, 16u, 16u})
        for (int shift = 0; shift < 32; shift += 8)
            bytes += char((value >> shift) & 0xFF);
    bytes.resize(45, '\0');
    return bytes;
}

// The most a TIFF may have libtiff decode: 16-bit RGBA at the bound of one image, Deflate, in strips of 256
// rows, 128 MiB uncompressed.
bool WriteSixteenBitTiff(const std::string& path, int32_t side)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(side));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(side));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    const uint16_t extra[] = {EXTRASAMPLE_ASSOCALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 256);
    std::vector<uint16_t> row(size_t(side) * 4);
    bool ok = true;
    for (int32_t y = 0; y < side && ok; ++y)
    {
        for (int32_t x = 0; x < side; ++x)
        {
            const uint32_t noise = Noise(x, y);
            uint16_t* p = row.data() + size_t(x) * 4;
            // Noise in red's high byte, gradients in green and blue: 56 MiB compressed, within a file's 64.
            p[0] = uint16_t((noise & 0xFF) << 8);
            p[1] = uint16_t(y * 16);
            p[2] = uint16_t(x * 16);
            p[3] = 0xFFFF;
        }
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

std::string ImageSkin(const std::string& name)
{
    const std::string folder = Folder();
    const std::string skin = folder + "/image-" + name + ".xml";
    if (std::filesystem::exists(skin))
        return skin;
    const int32_t side = BoundSide();
    const std::string path = folder + "/" + name;
    bool written = true;
    if (name == "plain.png")
        written = TarskTest::WritePixbufFile(path, "png", side, side, nullptr, true);
    else if (name == "noise.png")
        written = TarskTest::WritePixbufFile(path, "png", side, side, Noise, false, {{"compression", "1"}});
    else if (name == "noise.jpg")
        written = TarskTest::WriteBytes(path, TarskTest::JpegBytes(side, side, Noise, {false, false, 90, true}));
    else if (name == "plain.gif")
        written = TarskTest::WriteBytes(path, TarskTest::SolidGifBytes(side, side));
    else if (name == "noise.gif")  // the most data a GIF's image may have: about 1.9 MiB
        written = TarskTest::WriteBytes(path, TarskTest::GifBytes(1180, 1180, PaletteNoise));
    else if (name == "plain.bmp")
        written = TarskTest::WritePixbufFile(path, "bmp", side, side, nullptr, false);
    else if (name == "runs.bmp")
        written = TarskTest::WriteBytes(path, TarskTest::RleBmpBytes(side, side));
    else if (name.rfind("plain-", 0) == 0 && name.size() > 10 && name.substr(name.size() - 4) == ".tif")
    {
        // plain-<compression>.tif: none 1, LZW 5, Deflate 8, PackBits 32773. Uncompressed and PackBits
        // without alpha: the alpha byte breaks every run, and with it either file is larger than 64 MiB.
        const std::string compression = name.substr(6, name.size() - 10);
        written = TarskTest::WritePixbufFile(path, "tiff", side, side, nullptr, compression == "5" || compression == "8",
                                             {{"compression", compression}});
    }
    else if (name == "g3.tif" || name == "g4.tif")
        written = TarskTest::WriteBytes(path, TarskTest::CcittTiffBytes(side, side, name == "g4.tif"));
    else if (name == "declared.gif")  // 35 bytes: a screen of 5657 x 5657 around one pixel
        written = TarskTest::WriteBytes(path, TarskTest::SolidGifBytes(1, 1, 0x808080, 5657, 5657));
    else if (name == "declared.bmp")  // about 70 bytes of runs for 5657 x 5657 pixels
        written = TarskTest::WriteBytes(path, TarskTest::RleBmpBytes(5657, 5657, true));
    else if (name == "huge-header.bmp")
        written = TarskTest::WriteBytes(path, HugeHeaderBmp());
    else if (name == "declared-deflate.tif")  // 5657 x 5657, beyond the bound of one image
        written = TarskTest::WritePixbufFile(path, "tiff", 5657, 5657, nullptr, true, {{"compression", "8"}});
    else if (name == "size-twice.tif")  // 3 KB: 16384 x 16384 named first, then 64 x 48
        written = TarskTest::WriteBytes(path, TarskTest::TiffNamingItsSizeTwice(16384, 16384, 64, 48));
    else if (name == "size-twice-8192.tif")
        written = TarskTest::WriteBytes(path, TarskTest::TiffNamingItsSizeTwice(8192, 8192, 64, 48));
    else if (name == "compression-twice.tif")  // JPEG named first, then LZW
        written = TarskTest::WriteBytes(path, TarskTest::TiffNamingCompressionTwice(7, 5, 64, 48));
    else if (name == "overflow.png")  // 2^31 - 1 pixels a side, 16-bit RGBA, in 61 bytes
        written = TarskTest::WriteBytes(path, TarskTest::DeclaredPngBytes(0x7FFFFFFF, 0x7FFFFFFF, 16, 6));
    else if (name == "sixteen-bit.tif")
        written = WriteSixteenBitTiff(path, side);
    if (!written)
        std::abort();
    Write(skin, "<SKIN width=\"200\" height=\"200\"><IMAGE image=\"" + name +
                    "\" width=\"200\" height=\"200\"/></SKIN>");
    return skin;
}

// Loads the skin, then runs the event loop for eight passes, or for seconds of wall time when given.
void LoadSkin(benchmark::State& state, const std::string& path, double seconds = 0)
{
    TarskBench::SSkinHost* host = TarskBench::SkinHost();
    if (!host)
    {
        state.SkipWithError("no X display (run under Xvfb)");
        return;
    }
    double load = 0;
    double reload = 0;
    double paint = 0;
    double peak = 0;
    int iteration = 0;
    for (auto _ : state)
    {
        CPeakSampler sampler;
        TarskBench::CHostedSkin hosted(*host, Folder(), Documents());
        AppEngine::CGUISkinWidget* skin = &hosted.Skin();
        const double start = ThreadSeconds();
        hosted.Open(path);
        const double loaded = ThreadSeconds();
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (int pass = 0; pass < 8 || std::chrono::steady_clock::now() < until; ++pass)
        {
            TarskBench::SyncSkinHost(*host);
            if (seconds > 0)
                usleep(1000);
        }
        const double painted = ThreadSeconds();
        // The worst of the iterations: the allocator keeps what the first one freed for the next. The first
        // load apart: what an editor's first open costs, the later ones what a reopen costs.
        double& worst = iteration++ == 0 ? load : reload;
        worst = std::max(worst, loaded - start);
        paint = std::max(paint, painted - loaded);
        peak = std::max(peak, sampler.Stop());
        std::string label = skin->IsLoaded() ? "loaded" : "refused";
        int renders = 0;
        const auto& records = skin->GetMessageLog().GetRecords();
        for (int32_t i = 0; i < records.GetSize(); ++i)
        {
            const std::string text = records[i].text.GetCString();
            if (text.find("Path too complex") != std::string::npos && label.find("path") == std::string::npos)
                label += ", path refused";
            if (text.find("Files not written") != std::string::npos && label.find("writes") == std::string::npos)
                label += ", writes refused";
            if (text.find("Exception: Drawing too costly") != std::string::npos &&
                label.find("drawing") == std::string::npos)
                label += ", drawing refused";
            if (text.find("Script timeout") != std::string::npos && label.find("timed") == std::string::npos)
                label += ", a run timed out";
            if (text == "drawn")
                ++renders;
            // An image refused: what the log says of it, without its folder.
            if (records[i].kind == 0 && text.find(Folder()) == 0)
            {
                label += ": " + text.substr(Folder().size() + 1, 90);
                break;
            }
        }
        state.SetLabel(label);
        if (renders > 0)
            state.counters["renders"] = renders;
        if (seconds > 0)
            for (const char* id : {"n", "written"})
                if (auto* param = Runtime::QueryInterface<DataModel::IConstCaptureParam>(
                        skin->GetModel().GetObjects().Find(id)))
                    state.counters[id] = std::max(double(state.counters[id]), param->GetValue());
    }
    state.counters["load_s"] = load;
    if (iteration > 1)
        state.counters["reload_s"] = reload;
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

void LoadSkin(benchmark::State& state, const char* file, double seconds = 0)
{
    LoadSkin(state, Folder() + "/" + file, seconds);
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

// A skin of text widgets all showing one string that a timer of 20 ms changes, idled as a host idles its
// editor (a pass of the event loop every 20 ms) for two seconds: the processor time of the longest idle
// call and of all of them together per second (idle_max_s, idle_load), and how many changes came through.
void RunTextTimer(benchmark::State& state)
{
    TarskBench::SSkinHost* host = TarskBench::SkinHost();
    if (!host)
    {
        state.SkipWithError("no X display (run under Xvfb)");
        return;
    }
    const std::string path = Folder() + "/text-timer.xml";
    if (!std::filesystem::exists(path))
        Write(path, "<SKIN width=\"1200\" height=\"800\" background_color=\"#202020\"><MODEL>"
                    "<PARAM id=\"n\" max=\"1000000000\"/><STRING id=\"s\" default=\"0\"/>"
                    "<TIMER id=\"tick\" refresh_time_ms=\"20\"/>"
                    "<ACTION type=\"Script\" id=\"step\" requires=\"n;s\" script=\"n = n + 1; "
                    "s = formatFloat(n, &quot;&quot;, 0, 0);\"/>"
                    "<ACTION_TRIGGER action_id=\"step\" event_id=\"tick.elapsed\"/></MODEL>"
                    "<COLUMN><REPEAT count=\"90\"><ROW><REPEAT count=\"88\"><TEXT string_id=\"s\" width=\"13\" "
                    "height=\"8\" font_size=\"7\" text_color=\"#E0E0E0\"/></REPEAT></ROW></REPEAT></COLUMN></SKIN>");
    double longest = 0;
    double load = 0;
    double peak = 0;
    double changes = 0;
    for (auto _ : state)
    {
        CPeakSampler sampler;
        TarskBench::CHostedSkin hosted(*host, Folder());
        AppEngine::CGUISkinWidget* skin = &hosted.Skin();
        hosted.Open(path);
        TarskBench::SyncSkinHost(*host);
        auto* counter = Runtime::QueryInterface<DataModel::IConstCaptureParam>(skin->GetModel().GetObjects().Find("n"));
        const double first = counter ? counter->GetValue() : 0;
        const auto begin = std::chrono::steady_clock::now();
        double total = 0;
        while (std::chrono::steady_clock::now() - begin < std::chrono::seconds(2))
        {
            const double start = ThreadSeconds();
            TarskBench::SyncSkinHost(*host);
            const double spent = ThreadSeconds() - start;
            longest = std::max(longest, spent);
            total += spent;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        changes = counter ? counter->GetValue() - first : 0;
        load = std::max(load, total / 2);
        peak = std::max(peak, sampler.Stop());
        state.SetLabel(skin->IsLoaded() ? "loaded" : "refused");
    }
    state.counters["idle_max_s"] = longest;
    state.counters["idle_load"] = load;
    state.counters["changes"] = changes;
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(RunTextTimer)->Name("BM_SkinBudgets_TextTimer")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The timer that keeps eight files open and writes into them, run for 3 s of the event loop: besides the
// user-interface thread's processor time and the most resident memory, the most the documents folder held on
// the disk at any pass (disk_peak_MiB, temporary files included) and what it holds once the skin is unloaded
// (after_MiB), with the writes that went through (written) and the ticks (n).
void RunOpenFiles(benchmark::State& state)
{
    TarskBench::SSkinHost* host = TarskBench::SkinHost();
    if (!host)
    {
        state.SkipWithError("no X display (run under Xvfb)");
        return;
    }
    const auto folderBytes = [] {
        uintmax_t bytes = 0;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Documents(), ignored))
            bytes += entry.is_regular_file(ignored) ? entry.file_size(ignored) : 0;
        return double(bytes) / double(1 << 20);
    };
    // The cases' files are written first, outside what is measured.
    const std::string path = Folder() + "/open-files.xml";
    double paint = 0;
    double peak = 0;
    double disk = 0;
    double after = 0;
    for (auto _ : state)
    {
        std::filesystem::remove_all(Documents());
        std::filesystem::create_directories(Documents());
        CPeakSampler sampler;
        {
            TarskBench::CHostedSkin hosted(*host, Folder(), Documents());
            AppEngine::CGUISkinWidget* skin = &hosted.Skin();
            hosted.Open(path);
            const double start = ThreadSeconds();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (std::chrono::steady_clock::now() < until)
            {
                TarskBench::SyncSkinHost(*host);
                disk = std::max(disk, folderBytes());
                usleep(1000);
            }
            paint = std::max(paint, ThreadSeconds() - start);
            for (const char* id : {"n", "written"})
                if (auto* param = Runtime::QueryInterface<DataModel::IConstCaptureParam>(
                        skin->GetModel().GetObjects().Find(id)))
                    state.counters[id] = param->GetValue();
            state.SetLabel(skin->IsLoaded() ? "loaded" : "refused");
        }
        after = std::max(after, folderBytes());
        peak = std::max(peak, sampler.Stop());
    }
    state.counters["paint_s"] = paint;
    state.counters["peak_MiB"] = peak;
    state.counters["disk_peak_MiB"] = disk;
    state.counters["after_MiB"] = after;
}
BENCHMARK(RunOpenFiles)->Name("BM_SkinBudgets_TimerKeepsFilesOpen")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

#define TARSK_SKIN_IMAGE_CASE(name, file)                                                      \
    void BM_SkinBudgets_##name(benchmark::State& state) { LoadSkin(state, ImageSkin(file)); } \
    BENCHMARK(BM_SkinBudgets_##name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)

TARSK_SKIN_IMAGE_CASE(ImagePngPlain, "plain.png");
TARSK_SKIN_IMAGE_CASE(ImagePngNoise, "noise.png");
TARSK_SKIN_IMAGE_CASE(ImageJpegNoise, "noise.jpg");
TARSK_SKIN_IMAGE_CASE(ImageGifPlain, "plain.gif");
TARSK_SKIN_IMAGE_CASE(ImageGifNoise, "noise.gif");
TARSK_SKIN_IMAGE_CASE(ImageBmpPlain, "plain.bmp");
TARSK_SKIN_IMAGE_CASE(ImageBmpRuns, "runs.bmp");
TARSK_SKIN_IMAGE_CASE(ImageTiffNone, "plain-1.tif");
TARSK_SKIN_IMAGE_CASE(ImageTiffLzw, "plain-5.tif");
TARSK_SKIN_IMAGE_CASE(ImageTiffDeflate, "plain-8.tif");
TARSK_SKIN_IMAGE_CASE(ImageTiffPackBits, "plain-32773.tif");
TARSK_SKIN_IMAGE_CASE(ImageTiffG3, "g3.tif");
TARSK_SKIN_IMAGE_CASE(ImageTiffG4, "g4.tif");
TARSK_SKIN_IMAGE_CASE(ImageGifDeclared, "declared.gif");
TARSK_SKIN_IMAGE_CASE(ImageBmpDeclared, "declared.bmp");
TARSK_SKIN_IMAGE_CASE(ImageBmpHugeHeader, "huge-header.bmp");
TARSK_SKIN_IMAGE_CASE(ImageTiffDeflateOverBound, "declared-deflate.tif");
TARSK_SKIN_IMAGE_CASE(ImageTiffSizeTwice, "size-twice.tif");
TARSK_SKIN_IMAGE_CASE(ImageTiffSizeTwice8192, "size-twice-8192.tif");
TARSK_SKIN_IMAGE_CASE(ImageTiffCompressionTwice, "compression-twice.tif");
TARSK_SKIN_IMAGE_CASE(ImagePngOverflow, "overflow.png");
TARSK_SKIN_IMAGE_CASE(ImageTiffSixteenBit, "sixteen-bit.tif");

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

TARSK_SKIN_BUDGET_CASE(DrawGood, "draw-good.xml");
TARSK_SKIN_BUDGET_CASE(DrawGoodMask, "draw-good-mask.xml");
TARSK_SKIN_BUDGET_CASE(DrawBest, "draw-best.xml");
TARSK_SKIN_BUDGET_CASE(DrawGradient, "draw-gradient.xml");
TARSK_SKIN_BUDGET_CASE(DrawGoodAllowed, "draw-good-allowed.xml");
TARSK_SKIN_BUDGET_CASE(DrawGoodSparseAllowed, "draw-good-sparse-allowed.xml");
TARSK_SKIN_BUDGET_CASE(DrawBestAllowed, "draw-best-allowed.xml");
TARSK_SKIN_BUDGET_CASE(DrawGradientAllowed, "draw-gradient-allowed.xml");

#define TARSK_SKIN_WRITES_CASE(name, file)                                                       \
    void BM_SkinBudgets_##name(benchmark::State& state) { LoadSkin(state, file, 3.0); }         \
    BENCHMARK(BM_SkinBudgets_##name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)

TARSK_SKIN_WRITES_CASE(TimerWritesNewFiles, "writes-new.xml");
TARSK_SKIN_WRITES_CASE(TimerRewritesOneFile, "writes-same.xml");
