#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/HSVColorRange.h"
#include "gui/graphics/ImageCatalog.h"
#include "gui/graphics/ImageFile.h"
#include "gui/graphics/ImageGraphics.h"
#include "gui/graphics/ImageSizeGate.h"
#include "gui/graphics/PixelAccess.h"
#include "tests/gui/GraphicsTestSupport.h"
#include "tests/support/ImageFileWriters.h"

using namespace Tarsk::Graphics;
using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using TarskTest::CCanvas;

namespace
{

std::string TempPath(const char* name) { return TarskTest::GetPictureFolder() + "/" + name; }

// Writes a PNG of the given colour type from rows of samples as libpng expects them.
bool WritePng(const std::string& path, int width, int height, int colorType, int bitDepth,
              const std::vector<std::vector<uint8_t>>& rows, const std::vector<png_color>& palette = {},
              const std::vector<uint8_t>& transparency = {})
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!transparency.empty())
        png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
    png_write_info(png, info);
    for (const auto& row : rows)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}

// 2 × 1 RGBA: an opaque half-red pixel of alpha 128 and a fully transparent one.
std::string WriteRGBAPng(const char* name)
{
    const std::string path = TempPath(name);
    WritePng(path, 2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{255, 0, 0, 128, 10, 20, 30, 0}});
    return path;
}

uint32_t PixelWord(TNativeBitmap context, int x, int y)
{
    return reinterpret_cast<const uint32_t*>(context->GetPixels() + y * context->GetStride())[x];
}

struct SLoaded
{
    explicit SLoaded(const std::string& path) : context(LoadImageFile(path.c_str(), hasAlpha)) {}
    ~SLoaded() { ReleaseNativeBitmapContext(context); }
    bool hasAlpha = false;
    TNativeBitmap context;
};

// A shared bitmap of one colour.
std::unique_ptr<CDIBBitmap> Solid(int w, int h, CRGBColor color)
{
    std::unique_ptr<CDIBBitmap> bitmap(new CDIBBitmap(w, h, 32));
    std::unique_ptr<IRGBPixelAccess> access(bitmap->CreatePixelAccess());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            access->SetPixel(C2DPoint(x, y), color);
    return bitmap;
}

}  // namespace

TEST(ImageFileTest, ContentChoosesTheDecoder)
{
    // The same RGBA file under any name is read by the PNG reader, which reports its transparency.
    const std::string png = WriteRGBAPng("choose.PNG");
    std::ifstream source(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    std::ofstream(TempPath("choose.bak"), std::ios::binary) << bytes;
    std::ofstream(TempPath("choose"), std::ios::binary) << bytes;
    struct
    {
        std::string path;
        bool hasAlpha;
    } const cases[] = {{png, true}, {TempPath("choose.bak"), true}, {TempPath("choose"), true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        SLoaded loaded(c.path);
        ASSERT_NE(loaded.context, nullptr);
        EXPECT_EQ(loaded.hasAlpha, c.hasAlpha);
        EXPECT_EQ(loaded.context->GetWidth(), 2);
        EXPECT_EQ(loaded.context->GetBitsPerPixel(), 32);
    }
}

TEST(ImageFileTest, PngPixelsArePremultipliedWords)
{
    SLoaded rgba(WriteRGBAPng("rgba.png"));
    ASSERT_NE(rgba.context, nullptr);
    EXPECT_TRUE(rgba.hasAlpha);
    EXPECT_EQ(PixelWord(rgba.context, 0, 0), 0x80800000u) << "A 128, R 255 gives red 128";
    EXPECT_EQ(PixelWord(rgba.context, 1, 0), 0u);

    const std::string palettePath = TempPath("palette.png");
    ASSERT_TRUE(WritePng(palettePath, 3, 1, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1, 2}},
                         {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}));
    SLoaded palette(palettePath);
    ASSERT_NE(palette.context, nullptr);
    EXPECT_FALSE(palette.hasAlpha);
    EXPECT_EQ(PixelWord(palette.context, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelWord(palette.context, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(PixelWord(palette.context, 2, 0), 0xFF0000FFu);

    const std::string keyedPath = TempPath("palette-trns.png");
    ASSERT_TRUE(WritePng(keyedPath, 2, 1, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1}}, {{255, 0, 0}, {0, 255, 0}}, {0}));
    SLoaded keyed(keyedPath);
    ASSERT_NE(keyed.context, nullptr);
    EXPECT_TRUE(keyed.hasAlpha);
    EXPECT_EQ(PixelWord(keyed.context, 0, 0), 0u);
    EXPECT_EQ(PixelWord(keyed.context, 1, 0), 0xFF00FF00u);

    const std::string greyPath = TempPath("grey16.png");
    ASSERT_TRUE(WritePng(greyPath, 1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {{0x80, 0x00, 0xFF, 0xFF}}));
    SLoaded grey(greyPath);
    ASSERT_NE(grey.context, nullptr);
    EXPECT_EQ(PixelWord(grey.context, 0, 0), 0xFF808080u);

    // One-bit grey reads as black and white, not as nearly black.
    const std::string bitsPath = TempPath("grey1.png");
    ASSERT_TRUE(WritePng(bitsPath, 8, 1, PNG_COLOR_TYPE_GRAY, 1, {{0x0F}}));
    SLoaded bits(bitsPath);
    ASSERT_NE(bits.context, nullptr);
    EXPECT_EQ(PixelWord(bits.context, 0, 0), 0xFF000000u);
    EXPECT_EQ(PixelWord(bits.context, 7, 0), 0xFFFFFFFFu);
}

TEST(ImageFileTest, BrokenAndHugeFilesGiveNone)
{
    const std::string png = WriteRGBAPng("whole.png");
    std::ifstream source(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    std::ofstream(TempPath("truncated.png"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(TempPath("text.png")) << "not an image";
    std::ofstream(TempPath("text.jpg")) << "not an image";
    // A valid file whose header claims 20000 × 1.
    std::vector<std::vector<uint8_t>> wide(1, std::vector<uint8_t>(20000, 0));
    ASSERT_TRUE(WritePng(TempPath("wide.png"), 20000, 1, PNG_COLOR_TYPE_GRAY, 8, wide));
    std::ofstream(TempPath("wide.bmp"), std::ios::binary)
        << std::ifstream(TempPath("wide.png"), std::ios::binary).rdbuf();
    const std::string cases[] = {TempPath("truncated.png"), TempPath("text.png"), TempPath("text.jpg"),
                                 TempPath("wide.png"),      TempPath("wide.bmp"), TempPath("missing.png"),
                                 TempPath("missing.gif"),   ""};
    for (const std::string& path : cases)
    {
        SCOPED_TRACE(path);
        bool hasAlpha = true;
        EXPECT_EQ(LoadImageFile(path.c_str(), hasAlpha), nullptr);
        EXPECT_FALSE(hasAlpha);
    }
    bool hasAlpha = true;
    EXPECT_EQ(LoadImageFile(nullptr, hasAlpha), nullptr);
}

TEST(ImageFileTest, PlatformDecoderReadsJpeg)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 8);
    gdk_pixbuf_fill(pixbuf, 0x2080C000);  // r 0x20, g 0x80, b 0xC0
    const std::string path = TempPath("colour.jpg");
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, "quality", "95", nullptr));
    g_object_unref(pixbuf);
    SLoaded loaded(path);
    ASSERT_NE(loaded.context, nullptr);
    EXPECT_FALSE(loaded.hasAlpha);
    EXPECT_EQ(loaded.context->GetWidth(), 16);
    EXPECT_EQ(loaded.context->GetHeight(), 8);
    const uint32_t word = PixelWord(loaded.context, 7, 3);
    EXPECT_EQ(word >> 24, 0xFFu);
    EXPECT_NEAR(int((word >> 16) & 0xFF), 0x20, 4);
    EXPECT_NEAR(int((word >> 8) & 0xFF), 0x80, 4);
    EXPECT_NEAR(int(word & 0xFF), 0xC0, 4);
}

// Only PNG, JPEG, GIF, BMP and TIFF files are decoded, told apart by their content; the size a header
// declares is read without decoding and checked first; a pipe is never opened for a read that would wait.
TEST(ImageFileTest, HeadersAreReadFirstAndOnlyKnownFormatsAreDecoded)
{
    const std::string png = WriteRGBAPng("header.png");
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 24, 12);
    gdk_pixbuf_fill(pixbuf, 0x2080C000);
    const std::string jpeg = TempPath("header.jpg");
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, jpeg.c_str(), "jpeg", nullptr, "quality", "90", nullptr));
    g_object_unref(pixbuf);
    // A JPEG file under a PNG name, and a PNG under a JPEG name: the content decides.
    std::ofstream(TempPath("jpeg.png"), std::ios::binary) << std::ifstream(jpeg, std::ios::binary).rdbuf();
    std::ofstream(TempPath("png.jpg"), std::ios::binary) << std::ifstream(png, std::ios::binary).rdbuf();
    // SVG, whatever it is called, is no image here; nor is a GIF without an image or a BMP without a header.
    const std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="16000" height="16000">)svg"
                            R"svg(<filter id="b"><feGaussianBlur stdDeviation="900"/></filter>)svg"
                            R"svg(<rect width="16000" height="16000" filter="url(#b)"/></svg>)svg";
    for (const char* name : {"blur.svg", "blur.png", "blur.jpg"})
        std::ofstream(TempPath(name)) << svg;
    std::ofstream(TempPath("tiny.gif"), std::ios::binary) << "GIF89a\x01\x00\x01\x00\x00\x00\x00;";
    std::ofstream(TempPath("tiny.bmp"), std::ios::binary) << "BM";
    // A PNG that declares 16000 x 16000 in a few hundred bytes.
    std::vector<std::vector<uint8_t>> row(1, std::vector<uint8_t>(16, 0));
    ASSERT_TRUE(WritePng(TempPath("declared.png"), 16, 1, PNG_COLOR_TYPE_GRAY, 8, row));
    {
        std::fstream patch(TempPath("declared.png"), std::ios::in | std::ios::out | std::ios::binary);
        const unsigned char big[8] = {0, 0, 0x3E, 0x80, 0, 0, 0x3E, 0x80};
        patch.seekp(16);
        patch.write(reinterpret_cast<const char*>(big), 8);
    }
    const std::string fifo = TempPath("pipe.png");
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct SCase
    {
        std::string path;
        EImageFormat format;
        int32_t width;
        int32_t height;
        bool decoded;
    };
    const SCase cases[] = {
        {png, EImageFormat::kPNG, 2, 1, true},
        {jpeg, EImageFormat::kJPEG, 24, 12, true},
        {TempPath("jpeg.png"), EImageFormat::kJPEG, 24, 12, true},
        {TempPath("png.jpg"), EImageFormat::kPNG, 2, 1, true},
        {TempPath("blur.svg"), EImageFormat::kNone, 0, 0, false},
        {TempPath("blur.png"), EImageFormat::kNone, 0, 0, false},
        {TempPath("blur.jpg"), EImageFormat::kNone, 0, 0, false},
        {TempPath("tiny.gif"), EImageFormat::kNone, 0, 0, false},
        {TempPath("tiny.bmp"), EImageFormat::kNone, 0, 0, false},
        // More than its bytes can describe: refused unread.
        {TempPath("declared.png"), EImageFormat::kNone, 0, 0, false},
        {fifo, EImageFormat::kNone, 0, 0, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        SImageFileInfo info;
        EXPECT_EQ(ReadImageFileInfo(c.path.c_str(), info), c.format != EImageFormat::kNone);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        bool hasAlpha = false;
        TNativeBitmap context = LoadImageFile(c.path.c_str(), hasAlpha);
        EXPECT_EQ(context != nullptr, c.decoded);
        if (context)
        {
            EXPECT_EQ(context->GetWidth(), c.width);
            EXPECT_EQ(context->GetHeight(), c.height);
        }
        ReleaseNativeBitmapContext(context);
    }
    std::remove(fifo.c_str());
    EXPECT_TRUE(IsDecodableImageSize(4096, 4096));
    EXPECT_FALSE(IsDecodableImageSize(4096, 4096 + 1));
    EXPECT_TRUE(IsDecodableImageSize(16384, 1024));
    EXPECT_FALSE(IsDecodableImageSize(16385, 1));
}

namespace
{

// Quarters of red, green, blue and half-transparent white; corners read in the middle of each quarter.
uint32_t Quarters(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    if (!bottom)
        return right ? 0xFF00FF00u : 0xFFFF0000u;
    return right ? 0x80FFFFFFu : 0xFF0000FFu;
}

struct SQuarterCase
{
    const char* name;
    std::function<bool(const std::string&, const TarskTest::TPixelFunction&)> write;
    EImageFormat format;
    bool keepsAlpha;  // the format stores the half-transparent quarter
};

}  // namespace

// GIF, BMP and TIFF files are decoded through the platform decoder with their colours and, where the format
// has it, their transparency (premultiplied), a GIF's transparent index included.
TEST(ImageFileTest, GifBmpAndTiffShowTheirPictures)
{
    constexpr int32_t kWidth = 20;
    constexpr int32_t kHeight = 10;
    const SQuarterCase cases[] = {
        {"quarters.gif",
         [](const std::string& path, const TarskTest::TPixelFunction& pixel) {
             return TarskTest::WriteBytes(path, TarskTest::GifBytes(kWidth, kHeight, pixel));
         },
         EImageFormat::kGIF, true},
        {"quarters.bmp",
         [](const std::string& path, const TarskTest::TPixelFunction& pixel) {
             return TarskTest::WritePixbufFile(path, "bmp", kWidth, kHeight, pixel, false);
         },
         EImageFormat::kBMP, false},
        {"quarters.tif",
         [](const std::string& path, const TarskTest::TPixelFunction& pixel) {
             return TarskTest::WritePixbufFile(path, "tiff", kWidth, kHeight, pixel, true, {{"compression", "5"}});
         },
         EImageFormat::kTIFF, true},
        {"quarters-deflate.tif",
         [](const std::string& path, const TarskTest::TPixelFunction& pixel) {
             return TarskTest::WritePixbufFile(path, "tiff", kWidth, kHeight, pixel, false, {{"compression", "8"}});
         },
         EImageFormat::kTIFF, false},
    };
    for (const SQuarterCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath(c.name);
        ASSERT_TRUE(c.write(path, [](int32_t x, int32_t y) { return Quarters(x, y, kWidth, kHeight); }));
        SImageFileInfo info;
        ASSERT_TRUE(ReadImageFileInfo(path.c_str(), info));
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.width, kWidth);
        EXPECT_EQ(info.height, kHeight);
        SLoaded loaded(path);
        ASSERT_NE(loaded.context, nullptr);
        EXPECT_EQ(loaded.context->GetWidth(), kWidth);
        EXPECT_EQ(loaded.context->GetHeight(), kHeight);
        EXPECT_EQ(PixelWord(loaded.context, 2, 2), 0xFFFF0000u);
        EXPECT_EQ(PixelWord(loaded.context, 17, 2), 0xFF00FF00u);
        EXPECT_EQ(PixelWord(loaded.context, 2, 7), 0xFF0000FFu);
        EXPECT_EQ(loaded.hasAlpha, c.keepsAlpha);
        // GIF keeps transparency as all or nothing: the half-transparent quarter is left out.
        const uint32_t expected = !c.keepsAlpha ? 0xFFFFFFFFu : c.format == EImageFormat::kGIF ? 0u : 0x80808080u;
        EXPECT_EQ(PixelWord(loaded.context, 17, 7), expected);
    }
}

// An animated GIF shows its first image; what follows it is never handed to the decoder, so frames of
// broken codes, or thousands of frames, cost nothing.
TEST(ImageFileTest, GifDecodesItsFirstImageOnly)
{
    const auto pixel = [](int32_t x, int32_t) { return x < 4 ? 0xFF102030u : 0xFFF0E0D0u; };
    const std::string broken = TempPath("broken-frames.gif");
    ASSERT_TRUE(TarskTest::WriteBytes(broken, TarskTest::GifBytes(8, 4, pixel, 3, true)));
    const std::string many = TempPath("many-frames.gif");
    ASSERT_TRUE(TarskTest::WriteBytes(many, TarskTest::GifBytes(64, 64, pixel, 5000)));
    for (const std::string& path : {broken, many})
    {
        SCOPED_TRACE(path);
        SLoaded loaded(path);
        ASSERT_NE(loaded.context, nullptr);
        EXPECT_EQ(PixelWord(loaded.context, 1, 1), 0xFF102030u);
        EXPECT_EQ(PixelWord(loaded.context, 6, 1), 0xFFF0E0D0u);
    }
    // A first image larger than the logical screen counts with its own size, which its codes must describe.
    std::string large = TarskTest::GifBytes(8, 4, pixel);
    const size_t descriptor = large.find('\x2C', 13 + 3 * 256);
    ASSERT_NE(descriptor, std::string::npos);
    large[descriptor + 5] = char(0x00);
    large[descriptor + 6] = char(0x48);  // width 0x4800 = 18432
    const std::string largePath = TempPath("large-frame.gif");
    ASSERT_TRUE(TarskTest::WriteBytes(largePath, large));
    SImageFileInfo info;
    EXPECT_FALSE(ReadImageFileInfo(largePath.c_str(), info));
    EXPECT_NE(info.problem.find("declaring 18432 x 4 pixels, more than its"), std::string::npos) << info.problem;
    SLoaded refused(largePath);
    EXPECT_EQ(refused.context, nullptr);
}

// TIFF files of the compressions read here decode; the others (JPEG inside TIFF among them) are refused
// from their header, with a reason.
TEST(ImageFileTest, TiffCompressionsOutsideTheReadOnesAreRefused)
{
    const auto grey = [](int32_t, int32_t) { return 0xFF808080u; };
    const std::string path = TempPath("compressed.tif");
    ASSERT_TRUE(TarskTest::WritePixbufFile(path, "tiff", 4, 4, grey, false, {{"compression", "1"}}));
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The compression entry of the first directory (tag 259, little-endian as gdk-pixbuf writes it).
    const uint32_t directory = uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8 | uint8_t(bytes[6]) << 16 |
                               uint32_t(uint8_t(bytes[7])) << 24;
    const uint32_t entries = uint8_t(bytes[directory]) | uint8_t(bytes[directory + 1]) << 8;
    size_t compression = 0;
    for (uint32_t i = 0; i < entries; ++i)
    {
        const size_t entry = directory + 2 + i * 12;
        if ((uint8_t(bytes[entry]) | uint8_t(bytes[entry + 1]) << 8) == 259)
            compression = entry + 8;
    }
    ASSERT_NE(compression, 0u);
    const struct
    {
        uint16_t scheme;
        bool read;
    } cases[] = {{1, true}, {7, false}, {6, false}, {34712, false}, {50000, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scheme);
        bytes[compression] = char(c.scheme & 0xFF);
        bytes[compression + 1] = char(c.scheme >> 8);
        const std::string variant = TempPath("scheme.tif");
        ASSERT_TRUE(TarskTest::WriteBytes(variant, bytes));
        SImageFileInfo info;
        EXPECT_EQ(ReadImageFileInfo(variant.c_str(), info), c.read);
        EXPECT_EQ(info.problem.find("compressed by scheme " + std::to_string(c.scheme)) != std::string::npos,
                  !c.read)
            << info.problem;
        SLoaded loaded(variant);
        EXPECT_EQ(loaded.context != nullptr, c.read);
    }
}

// JPEG files are read by libjpeg: baseline, progressive and CMYK ones show their colours. A progressive
// file may repeat its scans only so often for its size, and one whose coefficients would not fit its bound
// is refused before decoding.
TEST(ImageFileTest, JpegScansAndCoefficientsAreBounded)
{
    const auto pixel = [](int32_t x, int32_t) { return x < 32 ? 0xFF2080C0u : 0xFFC08020u; };
    const std::string coloured[] = {
        TarskTest::JpegBytes(64, 16, pixel, {}),
        TarskTest::JpegBytes(64, 16, pixel, {true}),
        TarskTest::JpegBytes(64, 16, pixel, {false, true, 95}),
    };
    for (const std::string& bytes : coloured)
    {
        const std::string path = TempPath("colours.jpg");
        ASSERT_TRUE(TarskTest::WriteBytes(path, bytes));
        SLoaded loaded(path);
        ASSERT_NE(loaded.context, nullptr);
        EXPECT_FALSE(loaded.hasAlpha);
        const uint32_t left = PixelWord(loaded.context, 8, 8);
        const uint32_t right = PixelWord(loaded.context, 56, 8);
        EXPECT_EQ(left >> 24, 0xFFu);
        EXPECT_NEAR(int((left >> 16) & 0xFF), 0x20, 6);
        EXPECT_NEAR(int((left >> 8) & 0xFF), 0x80, 6);
        EXPECT_NEAR(int(left & 0xFF), 0xC0, 6);
        EXPECT_NEAR(int((right >> 16) & 0xFF), 0xC0, 6);
        EXPECT_NEAR(int(right & 0xFF), 0x20, 6);
    }
    // A simple progression has ten scans, nine after the first; 4096 x 4096 pixels may have 32. 3700 x 3700
    // pixels of four inks keep 109 million bytes of coefficients; 4096 x 4096 in halved colour 50 million.
    ASSERT_EQ(MaxJpegScans(4096, 4096), 32);
    const std::string progressive = TarskTest::JpegBytes(4096, 4096, nullptr, {true});
    std::string padded = progressive.substr(0, 2);
    for (int i = 0; i < 272; ++i)
        padded += std::string("\xFF\xEF\xFF\xFF", 4) + std::string(65533, 'p');
    padded += progressive.substr(2);
    struct
    {
        const char* name;
        std::string bytes;
        bool decoded;
    } const cases[] = {
        {"repeated-within.jpg", TarskTest::RepeatJpegScans(progressive, 2), true},  // 28 scans
        {"repeated-beyond.jpg", TarskTest::RepeatJpegScans(progressive, 3), false},  // 37 scans
        // Padded with application segments to 17 MiB.
        {"large.jpg", padded, false},
        {"coefficients.jpg", TarskTest::JpegBytes(3700, 3700, nullptr, {true, true, 50, true}), false},
        {"coefficients-halved.jpg", TarskTest::JpegBytes(4096, 4096, nullptr, {true, false, 50}), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath(c.name);
        ASSERT_TRUE(TarskTest::WriteBytes(path, c.bytes));
        // The header reader finds what the decoder would refuse, and says why.
        SImageFileInfo info;
        EXPECT_EQ(ReadImageFileInfo(path.c_str(), info), c.decoded);
        EXPECT_EQ(info.problem.find("a progressive JPEG of") == 0, !c.decoded) << info.problem;
        SLoaded loaded(path);
        EXPECT_EQ(loaded.context != nullptr, c.decoded);
    }
    EXPECT_EQ(MaxJpegScans(64, 16), 65536);
    EXPECT_EQ(MaxJpegScans(16384, 2048), kMinJpegScans);
}

namespace
{

// The bytes with the big-endian 16-bit value at offset changed.
std::string WithBigEndian16(std::string bytes, size_t offset, uint32_t value)
{
    bytes[offset] = char((value >> 8) & 0xFF);
    bytes[offset + 1] = char(value & 0xFF);
    return bytes;
}

}  // namespace

// A compressed format has a most pixels a byte of it can give (Deflate 1032 bytes a byte, LZW 4096 bytes per
// code of 12 bits, runs of 255 pixels in two bytes, a bit per JPEG block, a bit per CCITT row): a header
// declaring more pixels than the file's bytes can describe is refused before a decoder sees it, with the
// reason; honest files of the same kinds are read. A BMP header of an unknown size (which gdk-pixbuf's loader
// would reserve) and an arithmetic-coded JPEG are refused too.
TEST(ImageFileTest, HeadersDeclaringMoreThanTheirBytesDescribeAreRefusedUnread)
{
    const std::string jpeg = TarskTest::JpegBytes(64, 16, nullptr, {});
    const size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    std::string arithmetic = jpeg;
    arithmetic[frame + 1] = char(0xC9);
    std::string g4 = TarskTest::CcittTiffBytes(100, 100, true);
    // The height entry (tag 257, the second) of the hand-made directory, raised to 16384 rows.
    g4[8 + 2 + 12 + 8] = char(0x00);
    g4[8 + 2 + 12 + 9] = char(0x40);
    std::string hugeHeader = "BM";
    for (const uint32_t value : {45u, 0u, 54u, 0xFFFFFFF0u, 16u, 16u})
        for (int shift = 0; shift < 32; shift += 8)
            hugeHeader += char((value >> shift) & 0xFF);
    hugeHeader.resize(45, '\0');
    const std::string bmpPath = TempPath("whole.bmp");
    ASSERT_TRUE(TarskTest::WritePixbufFile(bmpPath, "bmp", 64, 64, nullptr, false));
    std::ifstream bmpFile(bmpPath, std::ios::binary);
    const std::string bmp((std::istreambuf_iterator<char>(bmpFile)), std::istreambuf_iterator<char>());

    const struct
    {
        const char* name;
        std::string bytes;
        const char* problem;  // null: read and decoded
    } cases[] = {
        {"solid.gif", TarskTest::SolidGifBytes(2000, 2000), nullptr},
        {"screen.gif", TarskTest::SolidGifBytes(1, 1, 0x808080, 5657, 5657), "a GIF declaring 5657 x 5657 pixels, more than its"},
        {"runs.bmp", TarskTest::RleBmpBytes(300, 200), nullptr},
        {"runs-declared.bmp", TarskTest::RleBmpBytes(5657, 5657, true), "a BMP declaring 5657 x 5657 pixels, more than its 2 bytes"},
        {"whole.bmp", bmp, nullptr},
        {"cut.bmp", bmp.substr(0, bmp.size() / 2), "a BMP declaring 64 x 64 pixels, more than its"},
        {"huge-header.bmp", hugeHeader, ""},
        {"rows.tif", TarskTest::CcittTiffBytes(100, 100, true), nullptr},
        {"rows-declared.tif", g4, "a TIFF image declaring 100 x 16384 pixels, more than its"},
        {"plain.jpg", jpeg, nullptr},
        {"declared.jpg", WithBigEndian16(WithBigEndian16(jpeg, frame + 5, 4000), frame + 7, 4000),
         "a JPEG declaring 4000 x 4000 pixels, more than its"},
        {"arithmetic.jpg", arithmetic, "a JPEG of coding process 9"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath(c.name);
        ASSERT_TRUE(TarskTest::WriteBytes(path, c.bytes));
        SImageFileInfo info;
        EXPECT_EQ(ReadImageFileInfo(path.c_str(), info), c.problem == nullptr) << info.problem;
        if (c.problem)
            EXPECT_EQ(info.problem.find(c.problem), 0u) << info.problem;
        SLoaded loaded(path);
        EXPECT_EQ(loaded.context != nullptr, c.problem == nullptr);
    }
}

namespace
{

// A check that records what it is asked and allows up to a number of pixels.
class CRecordingCheck final : public IImageSizeCheck
{
public:
    explicit CRecordingCheck(int64_t allowedPixels = kMaxImagePixels) : m_allowed(allowedPixels) {}
    bool AllowImage(const char* filePath, int32_t width, int32_t height, std::string& problem) override
    {
        asked.push_back({filePath ? filePath : "", width, height});
        if (int64_t(width) * height <= m_allowed)
            return true;
        problem = "over the test's " + std::to_string(m_allowed) + " pixels";
        return false;
    }
    struct SAsk
    {
        std::string path;
        int32_t width;
        int32_t height;
    };
    std::vector<SAsk> asked;

private:
    int64_t m_allowed;
};

// A BMP header of 40 bytes declaring width x height of 32 bits, and a few bytes of pixels.
std::string DeclaredBmpBytes(uint32_t width, uint32_t height)
{
    std::string bytes = "BM";
    for (const uint32_t value : {14u + 40u + 16u, 0u, 14u + 40u, 40u, width, height})
        for (int shift = 0; shift < 32; shift += 8)
            bytes += char((value >> shift) & 0xFF);
    bytes += std::string("\x01\x00\x20\x00", 4);  // one plane, 32 bits
    bytes.resize(14 + 40 + 16, '\0');
    return bytes;
}

}  // namespace

// Every decoder asks the check once, with the size it read itself, before it allocates the picture, and the
// picture it makes has exactly that size: the size the header reader found too (a GIF's logical screen, which
// its first image is cut to). Refused by the check, no picture is made and the check's reason is the reason.
TEST(ImageFileTest, EveryDecoderAsksItsOwnSizeOnceAndMakesExactlyThatPicture)
{
    const auto pixel = [](int32_t x, int32_t y) { return (x + y) % 2 ? 0xFF2080C0u : 0xFFC08020u; };
    const auto pixbuf = [&](const char* type, int32_t w, int32_t h, bool alpha, const char* compression) {
        return [=](const std::string& path) {
            std::vector<std::pair<std::string, std::string>> options;
            if (compression)
                options.push_back({"compression", compression});
            return TarskTest::WritePixbufFile(path, type, w, h, pixel, alpha, options);
        };
    };
    const auto bytes = [](std::string content) {
        return [content](const std::string& path) { return TarskTest::WriteBytes(path, content); };
    };
    // A GIF whose first image, 16 x 4, is wider than its logical screen of 8 x 4.
    std::string wideFrame = TarskTest::GifBytes(16, 4, pixel);
    wideFrame[6] = 8;
    const struct
    {
        const char* name;
        std::function<bool(const std::string&)> write;
        int32_t width;
        int32_t height;
    } cases[] = {
        {"asked.png", pixbuf("png", 37, 11, true, nullptr), 37, 11},
        {"asked.jpg", bytes(TarskTest::JpegBytes(40, 24, pixel, {})), 40, 24},
        {"asked-progressive.jpg", bytes(TarskTest::JpegBytes(40, 24, pixel, {true})), 40, 24},
        {"asked-cmyk.jpg", bytes(TarskTest::JpegBytes(40, 24, pixel, {false, true})), 40, 24},
        {"asked.gif", bytes(TarskTest::GifBytes(30, 7, pixel)), 30, 7},
        {"asked-screen.gif", bytes(TarskTest::SolidGifBytes(5, 3, 0x808080, 12, 9)), 12, 9},
        {"asked-wide-frame.gif", bytes(wideFrame), 8, 4},
        {"asked.bmp", pixbuf("bmp", 21, 13, false, nullptr), 21, 13},
        {"asked-runs.bmp", bytes(TarskTest::RleBmpBytes(300, 2)), 300, 2},
        {"asked-none.tif", pixbuf("tiff", 19, 9, false, "1"), 19, 9},
        {"asked-lzw.tif", pixbuf("tiff", 19, 9, true, "5"), 19, 9},
        {"asked-deflate.tif", pixbuf("tiff", 19, 9, true, "8"), 19, 9},
        {"asked-packbits.tif", pixbuf("tiff", 19, 9, false, "32773"), 19, 9},
        {"asked-g4.tif", bytes(TarskTest::CcittTiffBytes(50, 20, true)), 50, 20},
        {"asked-tiles.tif", bytes(TarskTest::TiledGreyTiffBytes(40, 20, 16, pixel)), 40, 20},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath(c.name);
        ASSERT_TRUE(c.write(path));
        SImageFileInfo info;
        ASSERT_TRUE(ReadImageFileInfo(path.c_str(), info)) << info.problem;
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);

        CRecordingCheck allowing;
        SDecodedImage decoded = DecodeImageFile(path.c_str(), &allowing);
        ASSERT_NE(decoded.context, nullptr) << decoded.problem;
        EXPECT_EQ(decoded.context->GetWidth(), c.width);
        EXPECT_EQ(decoded.context->GetHeight(), c.height);
        ASSERT_EQ(allowing.asked.size(), 1u);
        EXPECT_EQ(allowing.asked[0].path, path);
        EXPECT_EQ(allowing.asked[0].width, c.width);
        EXPECT_EQ(allowing.asked[0].height, c.height);
        ReleaseNativeBitmapContext(decoded.context);

        CRecordingCheck refusing(int64_t(c.width) * c.height - 1);
        decoded = DecodeImageFile(path.c_str(), &refusing);
        EXPECT_EQ(decoded.context, nullptr);
        EXPECT_TRUE(decoded.refusedByCheck);
        EXPECT_EQ(decoded.problem, "over the test's " + std::to_string(int64_t(c.width) * c.height - 1) + " pixels");
        EXPECT_FALSE(decoded.broken);
        EXPECT_EQ(refusing.asked.size(), 1u);
    }
    // The tiles are put together where they belong.
    SLoaded tiled(TempPath("asked-tiles.tif"));
    ASSERT_NE(tiled.context, nullptr);
    EXPECT_EQ(PixelWord(tiled.context, 17, 4), 0xFF202020u);
    EXPECT_EQ(PixelWord(tiled.context, 39, 19), 0xFFC0C0C0u);
}

// Headers that a decoder would read otherwise than the checks did, and sizes whose products overflow 64 bits,
// are refused from the header with one reason, before any decoder runs: nothing is asked of the check. A TIFF
// naming a tag twice (libtiff takes the first: a size of 16384 x 16384 behind a checked 64 x 48, a JPEG coding
// behind a checked LZW), a PNG, BMP or TIFF declaring 2^31 - 1 on each side in a few bytes, a TIFF whose tiles
// or samples would have libtiff decode far more than its picture, a GIF whose first image reaches beyond the
// bounds of one image while its screen does not, a BMP declaring a colour table larger than its indexes reach.
TEST(ImageFileTest, HeadersThatDisagreeWithTheirDecodersOrOverflowAreRefusedBeforeDecoding)
{
    const uint32_t big = 0x7FFFFFFF;
    std::string farFrame = TarskTest::SolidGifBytes(4097, 4096);
    farFrame[6] = 8;
    farFrame[7] = 0;
    farFrame[8] = 4;
    farFrame[9] = 0;
    // Runs of 8-bit indexes whose header declares 2^32 - 1 colours (gdk-pixbuf's loader, reading the count as
    // -1, reserved 4 GiB for the table).
    std::string colours = TarskTest::RleBmpBytes(300, 2);
    for (int i = 0; i < 4; ++i)
        colours[46 + i] = char(0xFF);
    const struct
    {
        const char* name;
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"size-twice.tif", TarskTest::TiffNamingItsSizeTwice(16384, 16384, 64, 48),
         "a TIFF image naming ImageWidth twice"},
        {"size-twice-8192.tif", TarskTest::TiffNamingItsSizeTwice(8192, 8192, 64, 48),
         "a TIFF image naming ImageWidth twice"},
        {"size-twice-smaller.tif", TarskTest::TiffNamingItsSizeTwice(16, 16, 64, 48),
         "a TIFF image naming ImageWidth twice"},
        {"jpeg-then-lzw.tif", TarskTest::TiffNamingCompressionTwice(7, 5, 64, 48),
         "a TIFF image naming Compression twice"},
        {"old-jpeg-then-lzw.tif", TarskTest::TiffNamingCompressionTwice(6, 5, 64, 48),
         "a TIFF image naming Compression twice"},
        {"jpeg2000-then-lzw.tif", TarskTest::TiffNamingCompressionTwice(34712, 5, 64, 48),
         "a TIFF image naming Compression twice"},
        {"tag-twice.tif",
         TarskTest::HandTiffBytes({{256, 4, {8}}, {257, 4, {8}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
                                   {273, 4, {TarskTest::kTiffDataOffset}}, {277, 3, {1}}, {279, 4, {64}},
                                   {305, 3, {1}}, {305, 3, {2}}},
                                  std::string(64, 'x')),
         "a TIFF image naming tag 305 twice"},
        {"overflow.png", TarskTest::DeclaredPngBytes(big, big, 16, 6), "a PNG declaring 2147483647 x 2147483647 pixels, more than its"},
        {"overflow.bmp", DeclaredBmpBytes(big, big), "a BMP declaring 2147483647 x 2147483647 pixels, more than its"},
        {"overflow.tif",
         TarskTest::HandTiffBytes({{256, 4, {big}}, {257, 4, {big}}, {258, 3, std::vector<uint32_t>(64, 64)},
                                   {259, 3, {5}}, {262, 3, {2}}, {273, 4, {TarskTest::kTiffDataOffset}},
                                   {277, 3, {64}}, {279, 4, {64}}},
                                  std::string(64, 'x')),
         "a TIFF image declaring 2147483647 x 2147483647 pixels, more than its"},
        {"tiles.tif",
         TarskTest::HandTiffBytes({{256, 4, {16}}, {257, 4, {16}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
                                   {277, 3, {1}}, {322, 4, {16384}}, {323, 4, {16384}},
                                   {324, 4, {TarskTest::kTiffDataOffset}}, {325, 4, {256}}},
                                  std::string(256, 'x')),
         "a TIFF image whose tiles hold 268435456 bytes uncompressed; at most 128 MiB are read"},
        {"samples.tif",
         TarskTest::HandTiffBytes({{256, 4, {1100}}, {257, 4, {1024}}, {258, 3, std::vector<uint32_t>(64, 16)},
                                   {259, 3, {5}}, {262, 3, {1}}, {273, 4, {TarskTest::kTiffDataOffset}},
                                   {277, 3, {64}}, {278, 4, {1024}}, {279, 4, {65536}}},
                                  std::string(65536, '\0')),
         "a TIFF image whose strips hold 144179200 bytes uncompressed"},
        {"far-frame.gif", farFrame, "a GIF whose first image reaches 4097 x 4096 pixels, more than one image may have"},
        {"colours.bmp", colours, "a BMP image whose colour table declares 4294967295 colours; 8 bits a pixel index at most 256"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath(c.name);
        ASSERT_TRUE(TarskTest::WriteBytes(path, c.bytes));
        CRecordingCheck check;
        const SDecodedImage decoded = DecodeImageFile(path.c_str(), &check);
        EXPECT_EQ(decoded.context, nullptr);
        EXPECT_EQ(decoded.problem.find(c.problem), 0u) << decoded.problem;
        EXPECT_FALSE(decoded.refusedByCheck);
        EXPECT_FALSE(decoded.broken);
        EXPECT_TRUE(check.asked.empty()) << "asked " << check.asked[0].width << " x " << check.asked[0].height;
    }
}

// A file whose header passes and whose data its decoder cannot read is told from one a bound refuses: it is
// broken, its size was asked (and allowed) first, and the decoder's reason is kept.
TEST(ImageFileTest, DataTheDecoderCannotReadIsBrokenNotRefused)
{
    std::string shortStrip = TarskTest::HandTiffBytes({{256, 4, {64}}, {257, 4, {48}}, {258, 3, {8}}, {259, 3, {5}},
                                                       {262, 3, {1}}, {273, 4, {TarskTest::kTiffDataOffset}},
                                                       {277, 3, {1}}, {278, 4, {48}}, {279, 4, {64}}},
                                                      std::string(64, '\xFF'));
    const struct
    {
        const char* name;
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"broken-data.png", TarskTest::DeclaredPngBytes(16, 16, 8, 6, 64), "the PNG image cannot be decoded: "},
        {"broken-codes.tif", shortStrip, "the TIFF image cannot be decoded"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath(c.name);
        ASSERT_TRUE(TarskTest::WriteBytes(path, c.bytes));
        CRecordingCheck check;
        const SDecodedImage decoded = DecodeImageFile(path.c_str(), &check);
        EXPECT_EQ(decoded.context, nullptr);
        EXPECT_TRUE(decoded.broken);
        EXPECT_FALSE(decoded.refusedByCheck);
        EXPECT_EQ(decoded.problem.find(c.problem), 0u) << decoded.problem;
        EXPECT_EQ(check.asked.size(), 1u);
    }
}

// The size gate every decoder asks: the decoder's size must be the header's, within the bounds of one image,
// and allowed by the check; a second question only passes with the same size.
TEST(ImageSizeGateTest, TheDecodersSizeMustBeTheHeadersWithinTheBoundsAndAllowed)
{
    SImageFileInfo header;
    header.format = EImageFormat::kTIFF;
    header.width = 64;
    header.height = 48;
    {
        CImageSizeGate gate("a.tif", header, nullptr);
        EXPECT_FALSE(gate.Allow(16384, 16384));
        EXPECT_EQ(gate.GetProblem(), "its header reads 64 x 48 pixels where its decoder reads 16384 x 16384 pixels");
        EXPECT_FALSE(gate.WasAllowed());
        EXPECT_FALSE(gate.Allow(64, 48)) << "a refusal stands";
    }
    {
        CRecordingCheck check;
        CImageSizeGate gate("a.tif", header, &check);
        EXPECT_TRUE(gate.Allow(64, 48));
        EXPECT_TRUE(gate.Allow(64, 48));
        EXPECT_EQ(check.asked.size(), 1u) << "the check is asked once";
        EXPECT_FALSE(gate.Allow(65, 48));
        EXPECT_EQ(gate.GetProblem(), "its decoder read a second size, 65 x 48 pixels, after 64 x 48 pixels");
        EXPECT_FALSE(gate.WasAllowed());
    }
    {
        CRecordingCheck check(100);
        CImageSizeGate gate("a.tif", header, &check);
        EXPECT_FALSE(gate.Allow(64, 48));
        EXPECT_TRUE(gate.IsRefusedByCheck());
        EXPECT_EQ(gate.GetProblem(), "over the test's 100 pixels");
    }
    header.width = 4096;
    header.height = 4097;
    {
        CRecordingCheck check;
        CImageSizeGate gate("a.tif", header, &check);
        EXPECT_FALSE(gate.Allow(4096, 4097));
        EXPECT_EQ(gate.GetProblem(), "the image is 4096 x 4097 pixels, more than one image may have");
        EXPECT_TRUE(check.asked.empty());
    }
    EXPECT_FALSE(IsDecodableImageSize(int64_t(1) << 32, int64_t(1) << 32));
    EXPECT_FALSE(IsDecodableImageSize(-1, -1));
}

TEST(ImageCatalogTest, MaskHitsAboveTheThreshold)
{
    CDynamicImageCatalog catalog(2);
    std::unique_ptr<CDIBBitmap> image = Solid(10, 10, CRGBColor(1, 2, 3));
    CDIBBitmap mask(4, 1, 32);
    {
        std::unique_ptr<IRGBPixelAccess> access(mask.CreatePixelAccess());
        access->SetPixel(C2DPoint(0, 0), CRGBColor(255, 255, 255));
        access->SetPixel(C2DPoint(1, 0), CRGBColor(50, 50, 50));
        access->SetPixel(C2DPoint(2, 0), CRGBColor(51, 51, 51));
    }
    catalog.SetImage(0, image.get(), &mask);
    catalog.SetImage(1, image.get(), nullptr);
    struct
    {
        int index;
        C2DPoint point;
        bool hit;
    } const cases[] = {
        {0, C2DPoint(10, 20), true},  {0, C2DPoint(11, 20), false}, {0, C2DPoint(12, 20), true},
        {0, C2DPoint(13, 20), false}, {0, C2DPoint(14, 20), false}, {0, C2DPoint(9, 20), false},
        {1, C2DPoint(10, 20), true},  {1, C2DPoint(19, 29), true},  {1, C2DPoint(15, 30), false},
        {1, C2DPoint(20, 25), false}, {1, C2DPoint(9, 25), false},  {2, C2DPoint(10, 20), false},
        {-1, C2DPoint(10, 20), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalog.HitTest(c.index, c.point, C2DPoint(10, 20), 0.2f), c.hit)
            << c.index << " at " << c.point.x << "," << c.point.y;
    EXPECT_EQ(image->GetRefCount(), 3) << "the catalog holds clones";
    EXPECT_TRUE(catalog.HaveSameSize(0, 1));
    EXPECT_FALSE(catalog.HaveSameSize(0, 5));
    EXPECT_FALSE(catalog.IsTransparent(0));
    EXPECT_TRUE(catalog.IsTransparent(7));
    EXPECT_EQ(catalog.GetImageSize(1), C2DSize(10, 10));
    EXPECT_EQ(catalog.GetImage(3), nullptr);
}

TEST(ImageCatalogTest, CountChangesAndEmptySlots)
{
    std::unique_ptr<CDIBBitmap> image = Solid(4, 4, CRGBColor(9, 9, 9));
    CDynamicImageCatalog catalog(-3);
    EXPECT_EQ(catalog.GetImagesCount(), 0);
    catalog.SetImage(0, image.get(), nullptr);
    EXPECT_EQ(image->GetRefCount(), 1);
    catalog.SetImagesCount(3);
    catalog.SetImage(2, image.get(), nullptr);
    catalog.SetAlphaImage(1, image.get(), nullptr, 100);
    EXPECT_EQ(image->GetRefCount(), 3);
    EXPECT_TRUE(catalog.IsTransparent(1));
    EXPECT_TRUE(catalog.IsTransparent(0));
    catalog.SetImage(1, nullptr, nullptr);
    EXPECT_EQ(catalog.GetImage(1), nullptr);
    catalog.SetImagesCount(0);
    EXPECT_EQ(image->GetRefCount(), 1);
    catalog.SetImage(0, image.get(), nullptr);
    EXPECT_EQ(catalog.GetImage(0), nullptr);
    EXPECT_EQ(image->GetRefCount(), 1);
    catalog.SetImagesCount(2);
    EXPECT_EQ(catalog.GetImage(1), nullptr) << "new slots are empty";
}

TEST(ImageCatalogTest, AlphaElementDrawsWithAlphaTimesOpacity)
{
    std::unique_ptr<CDIBBitmap> image = Solid(4, 4, CRGBColor(255, 255, 255));
    CDynamicImageCatalog catalog(2);
    catalog.SetAlphaImage(0, image.get(), nullptr, 200);
    catalog.SetImage(1, image.get(), nullptr);
    CCanvas canvas(12, 6, 0, 0, 0);
    catalog.DrawImage(0, *canvas.surface, C2DRectangle(0, 0, 10, 10), C2DPoint(0, 0), 0.5);
    EXPECT_NEAR(canvas.Red(1, 1), 100, 1) << "200 × 0.5";
    EXPECT_EQ(canvas.Red(5, 1), 0) << "the source is cut to the image";
    catalog.DrawImage(1, *canvas.surface, C2DRectangle(1, 1, 2, 2), C2DPoint(6, 0), 1.0);
    EXPECT_EQ(canvas.Red(6, 0), 255);
    EXPECT_EQ(canvas.Red(7, 1), 255);
    EXPECT_EQ(canvas.Red(8, 1), 0);
    catalog.DrawImage(1, *canvas.surface, C2DRectangle(0, 0, 4, 4), C2DPoint(6, 2), 0.25);
    EXPECT_NEAR(canvas.Red(9, 5), 64, 1);
    catalog.DrawImage(5, *canvas.surface, C2DRectangle(0, 0, 4, 4), C2DPoint(0, 0), 1.0);
}

TEST(ImageGraphicsTest, DrawModes)
{
    // A 4 × 4 image: red with a green top-left pixel.
    std::unique_ptr<CDIBBitmap> image = Solid(4, 4, CRGBColor(255, 0, 0));
    std::unique_ptr<IRGBPixelAccess>(image->CreatePixelAccess())->SetPixel(C2DPoint(0, 0), CRGBColor(0, 255, 0));
    CImageGraphics graphics(true);
    EXPECT_EQ(graphics.GetImageSize(), C2DSize(0, 0));
    EXPECT_TRUE(graphics.IsTransparent());
    graphics.SetImage(image.get(), nullptr);
    EXPECT_FALSE(graphics.IsTransparent());
    graphics.SetSize(C2DSize(10, 6));
    {
        CCanvas canvas(12, 8, 0, 0, 0);
        graphics.Draw(*canvas.surface);
        EXPECT_EQ(canvas.Pixel(0, 0), 0xFF00FF00u);
        EXPECT_EQ(canvas.Pixel(3, 3), 0xFFFF0000u);
        EXPECT_EQ(canvas.Pixel(4, 0), 0xFF000000u) << "drawn once";
    }
    graphics.SetDrawMode(CImageGraphics::kTiled);
    {
        CCanvas canvas(12, 8, 0, 0, 0);
        graphics.Draw(*canvas.surface);
        EXPECT_EQ(canvas.Pixel(4, 4), 0xFF00FF00u);
        EXPECT_EQ(canvas.Pixel(8, 4), 0xFF00FF00u);
        EXPECT_EQ(canvas.Pixel(9, 5), 0xFFFF0000u);
        EXPECT_EQ(canvas.Pixel(10, 0), 0xFF000000u) << "cut at the drawer's size";
        EXPECT_EQ(canvas.Pixel(0, 6), 0xFF000000u);
        canvas.Save("image-tiled");
    }
    graphics.SetDrawMode(CImageGraphics::kStretched);
    {
        CCanvas canvas(12, 8, 0, 0, 0);
        graphics.SetSize(C2DSize(8, 8));
        graphics.Draw(*canvas.surface);
        EXPECT_EQ(canvas.Pixel(1, 1), 0xFF00FF00u);
        EXPECT_EQ(canvas.Pixel(2, 1), 0xFFFF0000u);
        EXPECT_EQ(canvas.Pixel(7, 7), 0xFFFF0000u);
        EXPECT_EQ(canvas.Pixel(8, 7), 0xFF000000u);
        canvas.Save("image-stretched");
    }
    // A new image with a transparent part shows nothing of the old one.
    CDIBBitmap clear(4, 4, 32);
    graphics.SetImage(&clear, nullptr);
    {
        CCanvas canvas(12, 8, 0, 0, 255);
        graphics.Draw(*canvas.surface);
        EXPECT_EQ(canvas.Pixel(1, 1), 0xFF0000FFu);
    }
    graphics.FitSizeToImage();
    EXPECT_EQ(graphics.GetSize(), C2DSize(4, 4));
}

TEST(ImageGraphicsTest, HitTestsByMode)
{
    std::unique_ptr<CDIBBitmap> image = Solid(10, 10, CRGBColor(255, 0, 0));
    CImageGraphics graphics(true);
    graphics.SetImage(image.get(), nullptr);
    graphics.SetSize(C2DSize(30, 30));
    EXPECT_TRUE(graphics.HitTest(C2DPoint(5, 5)));
    EXPECT_FALSE(graphics.HitTest(C2DPoint(15, 5)));
    graphics.SetDrawMode(CImageGraphics::kTiled);
    EXPECT_TRUE(graphics.HitTest(C2DPoint(15, 25)));
    EXPECT_FALSE(graphics.HitTest(C2DPoint(-1, 5))) << "the remainder keeps the coordinate's sign";
    graphics.SetDrawMode(CImageGraphics::kStretched);
    EXPECT_TRUE(graphics.HitTest(C2DPoint(100, 100)));
    CImageGraphics passive(false);
    passive.SetImage(image.get(), nullptr);
    EXPECT_FALSE(passive.HitTest(C2DPoint(1, 1)));
    EXPECT_TRUE(passive.SetOpacity(0.5));
}

TEST(HSVColorRangeTest, InterpolatesInHSV)
{
    CHSVColorRange range;
    CRGBColor color;
    range.GetColor(0.5, color);
    EXPECT_EQ(color, CRGBColor(127, 127, 127)) << "the default ramp runs from black to white";
    EXPECT_EQ(range.SetStartColor(CRGBColor(0, 0, 0)), 0);
    range.SetEndColor(CRGBColor(255, 0, 0));
    range.GetColor(0.5, color);
    EXPECT_EQ(color, CRGBColor(127, 63, 63));
    double r, g, b;
    range.GetColorComponents(0.5, r, g, b);
    EXPECT_DOUBLE_EQ(r, 127.5 / 255.0);
    EXPECT_DOUBLE_EQ(g, 63.75 / 255.0);

    CHSVColorRange grey;
    EXPECT_EQ(grey.SetStartColor(CRGBColor(255, 255, 255)), 255);
    grey.SetEndColor(CRGBColor(0, 0, 0));
    for (double position : {0.0, 0.3, 0.5, 0.9, 1.0})
    {
        grey.GetColor(position, color);
        EXPECT_EQ(color.red, color.green) << position;
        EXPECT_EQ(color.green, color.blue) << position;
    }

    // A hue outside the six sextants leaves the colour as it was; values outside 0 to 255 are kept in.
    CHSVColorRange hues;
    hues.SetStartColor(CRGBColor(255, 0, 0));
    hues.SetEndColor(CRGBColor(255, 0, 255));
    color = CRGBColor(1, 2, 3);
    hues.GetColor(2.0, color);
    EXPECT_EQ(color, CRGBColor(1, 2, 3));
    CHSVColorRange bright;
    bright.GetColor(3.0, color);
    EXPECT_EQ(color, CRGBColor(255, 255, 255));
    bright.GetColor(-1.0, color);
    EXPECT_EQ(color, CRGBColor(0, 0, 0));
}
