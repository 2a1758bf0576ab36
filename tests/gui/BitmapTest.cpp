/*
 * Checks the bitmap classes against real pixel memory: which format and row length each depth
 * gets, which sizes are refused, and how colours are stored, drawn and cleared. The tests reach
 * the same bytes by several routes, such as GetPixels, a pixel access object, a draw surface or a
 * cairo image, so a value written by one can be checked through another. Much of the rest is about
 * lifetime: clones, images and draw surfaces share one counted block of pixels, and the tests
 * delete the bitmap first to show that the remaining holder keeps the block usable.
 */
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "gui/graphics/Bitmap.h"
#include "gui/graphics/CairoBridges.h"
#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/DrawUtils.h"
#include "gui/graphics/Image.h"
#include "gui/graphics/PixelAccess.h"
#include "tests/gui/GraphicsTestSupport.h"

using namespace Tarsk::Graphics;
using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using TarskTest::CCanvas;

namespace
{

// One row of the depth table: what is asked for, then what the bitmap must report. The requested
// and the reported depth are separate fields because they can differ: 24 comes back as 32, and 1
// comes back as 8.
struct SDepthCase
{
    int32_t requested;
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    // Bytes per row with padding, not pixels per row.
    int32_t stride;
};

}  // namespace

TEST(BitmapTest, DepthsGiveTheirPixelFormatAndStride)
{
    // Rows are padded up to a multiple of four bytes. Three 16-bit pixels need 6 bytes and get 8,
    // four need exactly 8 and get no padding, and five 8-bit pixels also end up at 8.
    const SDepthCase cases[] = {
        {32, 3, 2, 32, 12}, {24, 3, 2, 32, 12}, {16, 3, 2, 16, 8}, {16, 4, 1, 16, 8},
        {8, 3, 2, 8, 4},    {1, 3, 2, 8, 4},    {8, 5, 1, 8, 8},
    };
    for (const SDepthCase& c : cases)
    {
        SCOPED_TRACE(c.requested);
        CDIBBitmap bitmap(c.width, c.height, c.requested);
        ASSERT_NE(bitmap.GetNativeBitmap(), nullptr);
        EXPECT_EQ(bitmap.GetSize(), C2DSize(c.width, c.height));
        EXPECT_EQ(bitmap.GetBitsPerPixel(), c.bitsPerPixel);
        EXPECT_EQ(bitmap.GetStride(), c.stride);
        const uint8_t* pixels = static_cast<const uint8_t*>(bitmap.GetPixels());
        // Runs over stride times height rather than width times height, so the padding bytes must
        // be zero as well.
        for (int32_t i = 0; i < c.stride * c.height; ++i)
            ASSERT_EQ(pixels[i], 0) << "the block starts zero-filled";
    }
}

// A refused bitmap is still a usable object: the getters answer with null or a zero size, the
// Create methods return null, and Clear may be called. Only the requested depth is kept,
// unconverted, so 24 stays 24 here although a bitmap with pixels would report 32.
TEST(BitmapTest, EmptyOversizedOrUnknownBitmapsHaveNoContext)
{
    struct
    {
        // There are separate reasons for refusal: a zero or negative side, the unsupported depth
        // 12, a side that is too long, and too many pixels. 16385x1 has few pixels, so it fails on
        // its side alone, while 8192x8193 is just one row more than the 8192x8192 accepted below.
        int32_t width, height, depth;
    } const cases[] = {{0, 10, 32}, {10, 0, 24}, {-5, 10, 8}, {10, 10, 12}, {16385, 1, 32}, {16384, 16384, 32},
                       {8192, 8193, 32}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.depth);
        CDIBBitmap bitmap(c.width, c.height, c.depth);
        EXPECT_EQ(bitmap.GetNativeBitmap(), nullptr);
        EXPECT_EQ(bitmap.GetSize(), C2DSize(0, 0));
        EXPECT_EQ(bitmap.GetBitsPerPixel(), c.depth);
        EXPECT_EQ(bitmap.GetPixels(), nullptr);
        EXPECT_EQ(bitmap.CreateDrawSurface(), nullptr);
        EXPECT_EQ(bitmap.CreateImage(), nullptr);
        EXPECT_EQ(bitmap.CreatePixelAccess(), nullptr);
        // Has no result to compare; the call only has to return when there are no pixels.
        bitmap.Clear();
    }
    // The largest square side that stays within the pixel budget is accepted.
    CDIBBitmap largest(8192, 8192, 32);
    EXPECT_NE(largest.GetNativeBitmap(), nullptr);
}

TEST(BitmapTest, PixelAccessStoresEachLayout)
{
    {
        CDIBBitmap bitmap(4, 3, 32);
        std::unique_ptr<IRGBPixelAccess> access(bitmap.CreatePixelAccess());
        ASSERT_TRUE(access);
        access->SetPixel(C2DPoint(2, 1), CRGBColor(10, 20, 30));
        // Pixel (2, 1) of a 4-pixel-wide bitmap: one row of 16 bytes plus two pixels of 4 bytes
        // gives offset 24. The bytes lie there as blue, green, red, and then an alpha that
        // SetPixel sets to 255.
        const uint8_t* bytes = static_cast<const uint8_t*>(bitmap.GetPixels()) + 1 * 16 + 2 * 4;
        EXPECT_EQ(bytes[0], 30);
        EXPECT_EQ(bytes[1], 20);
        EXPECT_EQ(bytes[2], 10);
        EXPECT_EQ(bytes[3], 255);
        EXPECT_EQ(access->GetPixel(C2DPoint(2, 1)), CRGBColor(10, 20, 30));
        EXPECT_EQ(access->GetPixel(C2DPoint(1, 1)), CRGBColor(0, 0, 0));
    }
    {
        CDIBBitmap bitmap(3, 2, 8);
        std::unique_ptr<IRGBPixelAccess> access(bitmap.CreatePixelAccess());
        ASSERT_TRUE(access);
        access->SetPixel(C2DPoint(1, 1), CRGBColor(10, 20, 30));
        // Three pixels pad to a 4-byte row, so (1, 1) is byte 5. The colour is reduced to one
        // grey: (10 + 2 * 20 + 30) >> 2 = 20. Reading gives that grey in all three channels, so
        // the original colour can't be recovered.
        EXPECT_EQ(static_cast<const uint8_t*>(bitmap.GetPixels())[4 + 1], 20);
        EXPECT_EQ(access->GetPixel(C2DPoint(1, 1)), CRGBColor(20, 20, 20));
    }
    {
        CDIBBitmap bitmap(3, 2, 16);
        std::unique_ptr<IRGBPixelAccess> access(bitmap.CreatePixelAccess());
        ASSERT_TRUE(access);
        access->SetPixel(C2DPoint(2, 1), CRGBColor(255, 128, 8));
        // The pointer counts 16-bit words, so the 8-byte row is 4 words and pixel (2, 1) is word
        // 6. Each channel keeps its top five bits: 255 becomes 31, 128 becomes 16 and 8 becomes 1.
        // GetPixel returns these small values as they are and does not scale them back to 0..255.
        const uint16_t word = static_cast<const uint16_t*>(bitmap.GetPixels())[4 + 2];
        EXPECT_EQ(word, (31 << 10) | (16 << 5) | 1);
        EXPECT_EQ(access->GetPixel(C2DPoint(2, 1)), CRGBColor(31, 16, 1));
    }
    {
        // The 24-bit layout is tested on a plain array because CDIBBitmap turns a request for 24
        // into 32 bits. Two pixels take 6 bytes, padded to a row of 8, so pixel (1, 1) starts at 8
        // + 3 = 11.
        uint8_t pixels[2 * 8] = {};
        CDIB24PixelAccess access(pixels, C2DSize(2, 2), 8);
        access.SetPixel(C2DPoint(1, 1), CRGBColor(1, 2, 3));
        EXPECT_EQ(pixels[8 + 3], 3);
        EXPECT_EQ(pixels[8 + 4], 2);
        EXPECT_EQ(pixels[8 + 5], 1);
        EXPECT_EQ(access.GetPixel(C2DPoint(1, 1)), CRGBColor(1, 2, 3));
    }
}

// A clone is a second handle on the same pixels, not a copy. Both handles report the same count,
// and deleting one lowers it for the other; the pixels last until the final handle goes.
TEST(BitmapTest, ClonesShareOneRecord)
{
    CDIBBitmap bitmap(4, 4, 32);
    const void* pixels = bitmap.GetPixels();
    ISharedBitmap* clone = bitmap.Clone();
    EXPECT_EQ(bitmap.GetRefCount(), 2);
    EXPECT_EQ(clone->GetRefCount(), 2);
    EXPECT_EQ(clone->GetPixels(), pixels);
    delete clone;
    EXPECT_EQ(bitmap.GetRefCount(), 1);
    EXPECT_EQ(bitmap.GetPixels(), pixels);

    // The pixels stay with the clone when the original goes.
    CDIBBitmap* original = new CDIBBitmap(2, 2, 8);
    std::unique_ptr<ISharedBitmap> survivor(original->Clone());
    delete original;
    EXPECT_EQ(survivor->GetRefCount(), 1);
    // Writes through the clone after the original is gone, so the block must still be allocated.
    static_cast<uint8_t*>(survivor->GetPixels())[0] = 7;
}

// An image made from a bitmap takes a share in the pixels instead of copying them, so it must work
// on after the bitmap leaves its scope. The caller owns both the image and its clone and deletes
// each.
TEST(BitmapTest, NativeImageOutlivesItsBitmap)
{
    IImage* image = nullptr;
    {
        CDIBBitmap bitmap(5, 3, 32);
        std::unique_ptr<IRGBPixelAccess>(bitmap.CreatePixelAccess())->SetPixel(C2DPoint(4, 2), CRGBColor(1, 2, 3));
        image = bitmap.CreateImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(bitmap.GetRefCount(), 2) << "the image holds the pixels";
        EXPECT_EQ(cairo_image_surface_get_data(image->GetNativeImage()), bitmap.GetPixels()) << "no copy";
    }
    EXPECT_EQ(image->GetSize(), C2DSize(5, 3));
    EXPECT_EQ(image->GetBitsPerPixel(), 32);
    const uint8_t* data = cairo_image_surface_get_data(image->GetNativeImage());
    const int stride = cairo_image_surface_get_stride(image->GetNativeImage());
    // Pixel (4, 2) is two rows down and four 4-byte pixels in. Byte 0 is blue and byte 2 is red,
    // so the colour (1, 2, 3) reads as 3 and 1.
    EXPECT_EQ(data[2 * stride + 4 * 4 + 0], 3);
    EXPECT_EQ(data[2 * stride + 4 * 4 + 2], 1);
    // Clone belongs to the sharing interface, not to IImage, hence the cast. The count is 2 for
    // the image and its clone; the bitmap's share ended with its scope.
    ISharedImage* clone = dynamic_cast<ISharedImage*>(image)->Clone();
    EXPECT_EQ(clone->GetRefCount(), 2);
    delete image;
    EXPECT_EQ(clone->GetRefCount(), 1);
    delete clone;
}

TEST(BitmapTest, SetSizeMakesNewPixelsOrNone)
{
    CDIBBitmap bitmap(2, 2, 8);
    static_cast<uint8_t*>(bitmap.GetPixels())[0] = 9;
    bitmap.SetSize(C2DSize(6, 3));
    EXPECT_EQ(bitmap.GetSize(), C2DSize(6, 3));
    EXPECT_EQ(bitmap.GetBitsPerPixel(), 8);
    // The 9 written before the resize is gone: SetSize starts from a fresh zeroed block and
    // carries no content over.
    EXPECT_EQ(static_cast<const uint8_t*>(bitmap.GetPixels())[0], 0);
    bitmap.SetSize(C2DSize(6, 0));
    EXPECT_EQ(bitmap.GetNativeBitmap(), nullptr);
    EXPECT_EQ(bitmap.GetSize(), C2DSize(0, 0));
    EXPECT_EQ(bitmap.GetBitsPerPixel(), 8) << "the depth is remembered without pixels";
}

TEST(BitmapTest, ClearZeroesTheWholeBlock)
{
    const int32_t depths[] = {8, 16, 24, 32};
    for (int32_t depth : depths)
    {
        SCOPED_TRACE(depth);
        CDIBBitmap bitmap(5, 3, depth);
        // Fills the padding too, so a Clear that covered only the visible pixels would fail. At
        // depth 8, five pixels sit in an 8-byte row, leaving 3 padding bytes in each.
        std::memset(bitmap.GetPixels(), 0xAB, size_t(bitmap.GetStride() * 3));
        bitmap.Clear();
        const uint8_t* pixels = static_cast<const uint8_t*>(bitmap.GetPixels());
        for (int32_t i = 0; i < bitmap.GetStride() * 3; ++i)
            ASSERT_EQ(pixels[i], 0);
    }
}

// The same fill is made at each depth and read back in that depth's own terms. For (200, 100, 50),
// 16 bits give (25, 12, 6), and 8 bits give the grey 450 >> 2 = 112, with green counted twice.
TEST(BitmapTest, DrawSurfacesDrawIntoEveryDepth)
{
    struct
    {
        int32_t depth;
        CRGBColor expected;
    } const cases[] = {
        {32, CRGBColor(200, 100, 50)},
        {24, CRGBColor(200, 100, 50)},
        {16, CRGBColor(200 >> 3, 100 >> 3, 50 >> 3)},
        {8, CRGBColor((200 + 200 + 50) >> 2, (200 + 200 + 50) >> 2, (200 + 200 + 50) >> 2)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.depth);
        CDIBBitmap bitmap(6, 4, c.depth);
        IDrawSurface* surface = bitmap.CreateDrawSurface(nullptr);
        ASSERT_NE(surface, nullptr);
        DrawUtils::SetSourceColor(*surface, CRGBColor(200, 100, 50), 1.0);
        // Covers columns 2 to 4 and rows 1 to 2. The reads below take one pixel inside, then the
        // neighbours just left and just right of the edge.
        DrawUtils::FillRectangle(*surface, Tarsk::Core::C2DRectangle(2, 1, 3, 2));
        // The surface goes before the pixels are read, so the checks see finished drawing.
        delete surface;
        std::unique_ptr<IRGBPixelAccess> access(bitmap.CreatePixelAccess());
        EXPECT_EQ(access->GetPixel(C2DPoint(3, 2)), c.expected);
        EXPECT_EQ(access->GetPixel(C2DPoint(1, 1)), CRGBColor(0, 0, 0));
        EXPECT_EQ(access->GetPixel(C2DPoint(5, 1)), CRGBColor(0, 0, 0));
    }
}

TEST(BitmapTest, DrawSurfaceKeepsThePixelsOfAGoneBitmap)
{
    // Scripts may let go of a bitmap before the context they built on it.
    CDIBBitmap* bitmap = new CDIBBitmap(8, 8, 32);
    IDrawSurface* surface = bitmap->CreateDrawSurface();
    ASSERT_NE(surface, nullptr);
    delete bitmap;
    // Both the drawing and the surface's own deletion happen after the bitmap is gone, so the
    // surface needs its own share of the pixels. The grey bitmap below repeats this for depth 8.
    surface->GetSource()->SetRGB(1, 0, 0);
    surface->Paint();
    delete surface;

    CDIBBitmap* grey = new CDIBBitmap(8, 8, 8);
    surface = grey->CreateDrawSurface();
    delete grey;
    surface->Paint();
    delete surface;
}

TEST(BitmapTest, TargetBitmapOfABitmapSurfaceViewsTheSamePixels)
{
    CDIBBitmap bitmap(4, 4, 32);
    std::unique_ptr<IDrawSurface> surface(bitmap.CreateDrawSurface());
    // The surface keeps this bitmap and hands out the same pointer each time, so the caller must
    // not delete it.
    IBitmap* target = static_cast<IBitmap*>(surface->GetInterface(IDrawSurface::kTargetBitmapId));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target, surface->GetInterface(IDrawSurface::kTargetBitmapId)) << "made once and kept";
    EXPECT_EQ(target->GetPixels(), bitmap.GetPixels());
    EXPECT_EQ(target->GetSize(), C2DSize(4, 4));
    EXPECT_EQ(bitmap.GetRefCount(), 2) << "the surface holds the pixels, the adapter does not";
}

TEST(BitmapTest, CairoBitmapViewsAnImageSurface)
{
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 5, 2);
    // The bitmap takes its own reference, so the creator can drop its one at once and the surface
    // lives on.
    CCairoBitmap bitmap(image);
    cairo_surface_destroy(image);
    EXPECT_EQ(bitmap.GetSize(), C2DSize(5, 2));
    EXPECT_EQ(bitmap.GetBitsPerPixel(), 24);
    // There is no native bitmap context behind a cairo surface, and CreateImage returns null as
    // well; pixel access and drawing still work.
    EXPECT_EQ(bitmap.GetNativeBitmap(), nullptr);
    EXPECT_EQ(bitmap.CreateImage(), nullptr);
    std::unique_ptr<IRGBPixelAccess> access(bitmap.CreatePixelAccess());
    ASSERT_TRUE(access);
    // The last pixel of the row is chosen on purpose. The depth reads as 24, but cairo stores
    // these pixels in 4 bytes each. A Clear that worked with 3 bytes per pixel would stop at 15,
    // or 16 when padded, and miss this pixel at bytes 16 to 19.
    access->SetPixel(C2DPoint(4, 1), CRGBColor(9, 8, 7));
    EXPECT_EQ(access->GetPixel(C2DPoint(4, 1)), CRGBColor(9, 8, 7));
    bitmap.Clear();
    EXPECT_EQ(access->GetPixel(C2DPoint(4, 1)), CRGBColor(0, 0, 0)) << "the whole 32-bit row is cleared";
    std::unique_ptr<IDrawSurface> surface(bitmap.CreateDrawSurface());
    ASSERT_TRUE(surface);
    surface->GetSource()->SetRGB(0, 1, 0);
    surface->Paint();
    // Cairo needs a flush before its pixels are read directly, as the access object does next.
    surface->Flush();
    EXPECT_EQ(access->GetPixel(C2DPoint(0, 0)), CRGBColor(0, 255, 0));

    // Drawn as a source, the view keeps the surface's pixels alive on its own.
    CCanvas* canvas = new CCanvas(5, 2);
    {
        CCairoBitmap* view = new CCairoBitmap(bitmap.GetSurface());
        canvas->surface->GetSource()->SetBitmap(view, 0, 3, 0, 0);
        // Deleted between SetBitmap and Paint, so the paint works only if the source holds the
        // cairo surface itself and not the view.
        delete view;
    }
    canvas->surface->Paint();
    EXPECT_EQ(canvas->Pixel(0, 0), 0xFF00FF00u);
    delete canvas;

    const struct
    {
        cairo_format_t format;
        int32_t bits;
    } formats[] = {{CAIRO_FORMAT_ARGB32, 32}, {CAIRO_FORMAT_A8, 8}, {CAIRO_FORMAT_A1, 1},
                   {CAIRO_FORMAT_RGB16_565, 16}, {CAIRO_FORMAT_RGB30, 24}};
    for (const auto& f : formats)
    {
        cairo_surface_t* s = cairo_image_surface_create(f.format, 3, 3);
        CCairoBitmap view(s);
        cairo_surface_destroy(s);
        EXPECT_EQ(view.GetBitsPerPixel(), f.bits) << f.format;
    }
}

TEST(BitmapTest, AdapterWithoutOwnershipFreesNothing)
{
    // One context passes through two adapters and is released once, by hand, at the end. If either
    // adapter freed it, the later uses would touch freed memory.
    TNativeBitmap context = CreateNativeBitmapContext(4, 4, 32);
    {
        CBitmapAdapter adapter(context);
        adapter.DropOwnership();
    }
    {
        CBitmapAdapter adapter(context);
        // Detaching returns the context and leaves the adapter empty, so its destructor has
        // nothing to free.
        EXPECT_EQ(adapter.DetachNativeBitmap(), context);
        EXPECT_EQ(adapter.GetNativeBitmap(), nullptr);
    }
    ReleaseNativeBitmapContext(context);
}

TEST(BitmapTest, SaveImageFileWritesAPng)
{
    CDIBBitmap bitmap(3, 2, 32);
    std::unique_ptr<IRGBPixelAccess>(bitmap.CreatePixelAccess())->SetPixel(C2DPoint(1, 1), CRGBColor(255, 0, 0));
    const std::string path = TarskTest::GetPictureFolder() + "/saved.png";
    ASSERT_TRUE(SaveImageFile(&bitmap, path.c_str()));
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(read), 3);
    const uint32_t* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(read) +
                                                            cairo_image_surface_get_stride(read));
    // Adding one stride moved to the second row. SetPixel made (1, 1) opaque red, while its
    // untouched neighbour stays zero in alpha too, so the file must keep transparency.
    EXPECT_EQ(row[1], 0xFFFF0000u);
    EXPECT_EQ(row[0], 0u);
    cairo_surface_destroy(read);

    CDIBBitmap empty(0, 0, 32);
    // Failures are reported by the return value: a bitmap without pixels, a folder that does not
    // exist, and a null path.
    EXPECT_FALSE(SaveImageFile(&empty, path.c_str()));
    EXPECT_FALSE(SaveImageFile(&bitmap, (TarskTest::GetPictureFolder() + "/missing/x.png").c_str()));
    EXPECT_FALSE(SaveImageFile(&bitmap, nullptr));
}
