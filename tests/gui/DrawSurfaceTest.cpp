/*
 * Checks the drawing interfaces by drawing on small bitmaps and comparing single pixels, matrices,
 * extents and counts with known numbers or with what cairo draws itself. A test usually sets up
 * path, source or mask through the objects the surface hands out, paints, and then reads the
 * canvas. Where the interface has no getter, the test takes the cairo context out of the surface
 * and asks cairo directly. State stays on that one context, so the order of calls within a test
 * matters, while each canvas starts afresh. The last tests compare the predicted cost of arcs and
 * paths with the elements cairo really makes.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "gui/graphics/Bitmap.h"
#include "gui/graphics/CairoBridges.h"
#include "gui/graphics/CairoDrawSurface.h"
#include "gui/graphics/DrawUtils.h"
#include "gui/graphics/PixelAccess.h"
#include "tests/gui/GraphicsTestSupport.h"

using namespace Tarsk::Graphics;
using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using TarskTest::CCanvas;

namespace
{

// The pointer is borrowed: the tests use it to look at or prepare cairo's state, and never destroy
// it.
cairo_t* ContextOf(IDrawSurface& surface)
{
    return static_cast<cairo_t*>(surface.GetInterface(IDrawSurface::kCairoContextId));
}

// Reads the transformation back from cairo itself, so a test sees what drawing will use. The
// result is a copy and does not follow later changes.
cairo_matrix_t MatrixOf(IDrawSurface& surface)
{
    cairo_matrix_t m;
    cairo_get_matrix(ContextOf(surface), &m);
    return m;
}

// A 20 × 20 bitmap whose pixel (x, y) has red x × 10 and green y × 10.
std::unique_ptr<CDIBBitmap> MakeGradientBitmap()
{
    std::unique_ptr<CDIBBitmap> bitmap(new CDIBBitmap(20, 20, 32));
    // Declared after the bitmap, so it is destroyed first, and the pixel access has ended before a
    // caller uses the bitmap. The largest value written is 19 × 10 = 190, which fits a byte.
    std::unique_ptr<IRGBPixelAccess> access(bitmap->CreatePixelAccess());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            access->SetPixel(C2DPoint(x, y), CRGBColor(uint8_t(x * 10), uint8_t(y * 10), 0));
    return bitmap;
}

}  // namespace

// Multiples of 90 degrees must give exact zeros and ones. Plain cos(M_PI / 2) is about 6e-17, not
// 0, and would fail the exact comparison. Angles are equal modulo a full turn, so 450 and -270
// give the matrix of 90, and NAN leaves the identity.
TEST(DrawSurfaceTest, QuarterTurnsAreExact)
{
    CCanvas canvas(4, 4);
    struct
    {
        double degrees;
        double xx, yx, xy, yy;
    } const cases[] = {
        {90, 0, 1, -1, 0},   {450, 0, 1, -1, 0},  {-270, 0, 1, -1, 0}, {180, -1, 0, 0, -1},
        {-180, -1, 0, 0, -1}, {270, 0, -1, 1, 0}, {-90, 0, -1, 1, 0},  {0, 1, 0, 0, 1},
        {360, 1, 0, 0, 1},   {-720, 1, 0, 0, 1},  {NAN, 1, 0, 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.degrees);
        // Rotations accumulate in the context, so each case has to start from the identity.
        cairo_identity_matrix(ContextOf(*canvas.surface));
        canvas.surface->GetTransform()->Rotate(c.degrees);
        const cairo_matrix_t m = MatrixOf(*canvas.surface);
        EXPECT_EQ(m.xx, c.xx);
        EXPECT_EQ(m.yx, c.yx);
        EXPECT_EQ(m.xy, c.xy);
        EXPECT_EQ(m.yy, c.yy);
        EXPECT_EQ(m.x0, 0.0);
        EXPECT_EQ(m.y0, 0.0);
    }
    cairo_identity_matrix(ContextOf(*canvas.surface));
    // 30 degrees is no quarter turn and goes through ordinary sine and cosine, so a small
    // tolerance is allowed here.
    canvas.surface->GetTransform()->Rotate(30);
    const cairo_matrix_t m = MatrixOf(*canvas.surface);
    EXPECT_NEAR(m.xx, std::cos(M_PI / 6), 1e-12);
    EXPECT_NEAR(m.yx, std::sin(M_PI / 6), 1e-12);
}

// Tells degrees from radians by the shape: a quarter circle from (10, 0) to (0, 10) stays within 0
// to 10 on both axes. Read as radians, 90 would be more than fourteen turns, and the extents would
// reach down to -10.
TEST(DrawSurfaceTest, ArcAnglesAreDegrees)
{
    CCanvas canvas(4, 4);
    IDrawPath* path = canvas.surface->GetPath();
    path->MoveTo(0, 0);
    path->Arc(0, 0, 10, 0, 90);
    double x1, y1, x2, y2;
    path->GetExtents(x1, y1, x2, y2);
    EXPECT_NEAR(x1, 0, 1e-6);
    EXPECT_NEAR(y1, 0, 1e-6);
    EXPECT_NEAR(x2, 10, 1e-6);
    EXPECT_NEAR(y2, 10, 1e-6);
    double x, y;
    // The arc leaves the current point at its end, which is where a following line would start.
    cairo_get_current_point(ContextOf(*canvas.surface), &x, &y);
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, 10, 1e-6);
}

// cairo_stroke, cairo_fill and cairo_clip each drop the current path. Here one rectangle is
// stroked, filled and then used as the clip without being set again, so the surface's calls have
// to preserve it.
TEST(DrawSurfaceTest, StrokeAndFillKeepThePath)
{
    CCanvas canvas(20, 20);
    IDrawSurface& s = *canvas.surface;
    s.GetPath()->Rectangle(5, 5, 10, 10);
    s.GetSource()->SetRGB(0, 0, 1);
    s.StrokePath();
    s.GetSource()->SetRGB(1, 0, 0);
    s.FillPath();
    EXPECT_EQ(canvas.Pixel(10, 10), 0xFFFF0000u) << "the fill used the stroked outline";
    EXPECT_EQ(canvas.Pixel(2, 2), 0xFFFFFFFFu);
    s.ClipWithPath();
    // The path has survived the clip as well, so it is cleared by hand. The clip stays in force:
    // the green paint reaches (10, 10) and leaves (2, 2) white.
    s.GetPath()->Clear();
    s.GetSource()->SetRGB(0, 1, 0);
    s.Paint();
    EXPECT_EQ(canvas.Pixel(10, 10), 0xFF00FF00u);
    EXPECT_EQ(canvas.Pixel(2, 2), 0xFFFFFFFFu);
    canvas.Save("stroke-fill-clip");
}

// A mask is not part of what SaveState and RestoreState keep. Whichever mask was selected last
// applies, even when it was selected between the two calls.
TEST(DrawSurfaceTest, MaskBelongsToTheSurfaceNotToTheState)
{
    CCanvas canvas(10, 10);
    IDrawSurface& s = *canvas.surface;
    s.GetSource()->SetRGB(0, 0, 0);
    s.PaintWithMask();
    EXPECT_EQ(canvas.Pixel(5, 5), 0xFF000000u) << "without a mask it paints";

    // Back to white, so the next result comes from the next masked paint alone.
    s.GetSource()->SetRGB(1, 1, 1);
    s.Paint();
    s.GetMask()->SetRGBA(0, 0, 0, 0.5);
    s.SaveState();
    // Alpha 0 lets nothing through. If RestoreState brought back the 0.5 mask, the black paint
    // below would leave about 128 instead of 255.
    s.GetMask()->SetRGBA(0, 0, 0, 0.0);
    s.RestoreState();
    s.GetSource()->SetRGB(0, 0, 0);
    s.PaintWithMask();
    EXPECT_EQ(canvas.Red(5, 5), 255) << "the empty mask selected inside the saved state still holds";

    s.GetSource()->SetRGB(1, 1, 1);
    s.Paint();
    s.GetMask()->SetRGBA(0, 0, 0, 0.5);
    s.SaveState();
    s.RestoreState();
    s.GetSource()->SetRGB(0, 0, 0);
    s.PaintWithMask();
    // Half of black over white gives 255 × 0.5 = 127.5, so either rounding is accepted.
    EXPECT_NEAR(canvas.Red(5, 5), 128, 1);

    std::unique_ptr<IDrawPattern> pattern(s.GetPatternFactory()->NewRGBA(0, 0, 0, 1.0));
    ASSERT_TRUE(pattern);
    pattern->SelectAsMask();
    pattern.reset();  // the surface keeps its own reference
    s.GetSource()->SetRGB(0, 0, 1);
    s.PaintWithMask();
    EXPECT_EQ(canvas.Pixel(5, 5), 0xFF0000FFu);
}

// Ids are compared character by character, case included: the first string is found in capitals
// and not in small letters. Null and the empty string give a null pointer, not a crash.
TEST(DrawSurfaceTest, InterfaceIdsAreExact)
{
    CCanvas canvas(4, 4);
    IDrawSurface& s = *canvas.surface;
    EXPECT_NE(s.GetInterface("{EFF15238-B378-4259-BF2A-958202B7F8A2}"), nullptr);
    EXPECT_EQ(s.GetInterface("{eff15238-b378-4259-bf2a-958202b7f8a2}"), nullptr);
    EXPECT_EQ(s.GetInterface("{b7124001-4058-4c35-8760-a88ef7da49c8}"), nullptr);
    EXPECT_EQ(s.GetInterface(nullptr), nullptr);
    EXPECT_EQ(s.GetInterface(""), nullptr);
    EXPECT_EQ(s.GetInterface(IDrawSurface::kNativeContextId), nullptr) << "a bitmap has no paint context";
    // The const and the non-const lookup must lead to the same context.
    EXPECT_EQ(s.GetConstInterface(IDrawSurface::kCairoContextId), s.GetInterface(IDrawSurface::kCairoContextId));
}

// A line one pixel wide is sharp only if its path runs at half coordinates. On whole coordinates
// it would cover two pixel rows by half each and show as grey.
TEST(DrawSurfaceTest, OnePixelLinesGoThroughPixelCentres)
{
    CCanvas canvas(12, 12);
    IDrawSurface& s = *canvas.surface;
    s.GetSettings()->SetLineWidth(1.0);
    DrawUtils::SetSourceColor(s, CRGBColor(0, 0, 0), 1.0);
    // A rectangle of 10 × 10 at the origin colours pixels 0 and 9 on each axis. The outline lies
    // inside the rectangle, so pixel 10 stays white.
    DrawUtils::StrokeRectangle(s, C2DRectangle(0, 0, 10, 10));
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(canvas.Red(i, 0), 0);
        EXPECT_EQ(canvas.Red(i, 9), 0);
        EXPECT_EQ(canvas.Red(0, i), 0);
        EXPECT_EQ(canvas.Red(9, i), 0);
    }
    EXPECT_EQ(canvas.Red(1, 1), 255);
    EXPECT_EQ(canvas.Red(10, 5), 255);
    EXPECT_EQ(canvas.Red(5, 10), 255);
    canvas.Save("stroke-rectangle");

    CCanvas line(12, 12);
    line.surface->GetSettings()->SetLineWidth(1.0);
    DrawUtils::SetSourceColor(*line.surface, CRGBColor(0, 0, 0), 1.0);
    // The ink reaches from x = 2 to x = 8.5: pixels 2 to 7 are black and pixel 8 is half covered.
    // The row is y = 5 alone, with 4 and 6 untouched.
    DrawUtils::StrokePixelLine(*line.surface, C2DPoint(2, 5), C2DPoint(8, 5));
    for (int x = 2; x < 8; ++x)
        EXPECT_EQ(line.Red(x, 5), 0) << x;
    EXPECT_NEAR(line.Red(8, 5), 128, 1) << "the line ends in the middle of pixel 8";
    EXPECT_EQ(line.Red(1, 5), 255);
    EXPECT_EQ(line.Red(5, 4), 255);
    EXPECT_EQ(line.Red(5, 6), 255);

    CCanvas vertical(12, 12);
    vertical.surface->GetSettings()->SetLineWidth(1.0);
    DrawUtils::SetSourceColor(*vertical.surface, CRGBColor(0, 0, 0), 1.0);
    DrawUtils::StrokePixelLine(*vertical.surface, C2DPoint(3, 2), C2DPoint(3, 8));
    EXPECT_EQ(vertical.Red(3, 5), 0);
    EXPECT_EQ(vertical.Red(2, 5), 255);
    // Differs from the horizontal line, which covers its first pixel in full: this one begins at y
    // = 2.5, so its first pixel is half covered.
    EXPECT_NEAR(vertical.Red(3, 2), 128, 1) << "a vertical line starts at the pixel's centre";
}

// The two ways to place a bitmap read their coordinates in opposite senses. SetBitmap names the
// bitmap's point that lands on the canvas origin, while NewBitmapPattern names the canvas point
// where the bitmap's corner lands.
TEST(DrawSurfaceTest, BitmapPlacement)
{
    std::unique_ptr<CDIBBitmap> bitmap = MakeGradientBitmap();
    {
        CCanvas canvas(10, 10);
        // Bitmap point (10, 5) comes to (0, 0), giving red 100 and green 50. Canvas (3, 2) then
        // shows bitmap point (13, 7), so 130 and 70.
        canvas.surface->GetSource()->SetBitmap(bitmap.get(), 0, 4, 10, 5);
        canvas.surface->Paint();
        EXPECT_EQ(canvas.Red(0, 0), 100);
        EXPECT_EQ(canvas.Green(0, 0), 50);
        EXPECT_EQ(canvas.Red(3, 2), 130);
        EXPECT_EQ(canvas.Green(3, 2), 70);
    }
    {
        CCanvas canvas(30, 30);
        // The corner lies at canvas (10, 5), so canvas (12, 8) shows bitmap point (2, 3), with red
        // 20 and green 30. The bitmap ends before x = 30 and y = 25, and beyond it the pattern
        // paints nothing.
        std::unique_ptr<IDrawPattern> pattern(canvas.surface->GetPatternFactory()->NewBitmapPattern(bitmap.get(), 10, 5));
        ASSERT_TRUE(pattern);
        pattern->SelectAsSource();
        canvas.surface->Paint();
        EXPECT_EQ(canvas.Pixel(10, 5), 0xFF000000u) << "the bitmap's corner";
        EXPECT_EQ(canvas.Red(12, 8), 20);
        EXPECT_EQ(canvas.Green(12, 8), 30);
        EXPECT_EQ(canvas.Pixel(5, 5), 0xFFFFFFFFu) << "nothing outside the bitmap (no extend)";
        EXPECT_EQ(canvas.Pixel(5, 27), 0xFFFFFFFFu);
    }
    {
        // The mask selection places the bitmap like the source selection.
        CCanvas canvas(10, 10, 255, 255, 255);
        CDIBBitmap mask(20, 20, 8);
        uint8_t* grey = static_cast<uint8_t*>(mask.GetPixels());
        // One opaque byte at column 10 of row 5. Rows are GetStride() bytes apart, which may be
        // more than the width. Shifted by (10, 5) it falls on canvas (0, 0), the one pixel of the
        // three checked that turns black.
        grey[5 * mask.GetStride() + 10] = 255;
        canvas.surface->GetMask()->SetBitmap(&mask, 0, 3, 10, 5);
        canvas.surface->GetSource()->SetRGB(0, 0, 0);
        canvas.surface->PaintWithMask();
        EXPECT_EQ(canvas.Red(0, 0), 0);
        EXPECT_EQ(canvas.Red(1, 0), 255);
        EXPECT_EQ(canvas.Red(0, 1), 255);
    }
}

// The two calls look alike but return different things. For a rectangle at (10, 20) of 5 × 7 the
// clip gives 5 and 7 as a size, and the path gives 15 and 27 as its far corner.
TEST(DrawSurfaceTest, ClipExtentsAreASizeAndPathExtentsCorners)
{
    CCanvas canvas(50, 50);
    IDrawSurface& s = *canvas.surface;
    s.GetPath()->Rectangle(10, 20, 5, 7);
    s.ClipWithPath();
    double x, y, w, h;
    s.GetClipping()->GetClipExtents(x, y, w, h);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 7);
    double x1, y1, x2, y2;
    s.GetPath()->GetExtents(x1, y1, x2, y2);
    EXPECT_EQ(x2, 15);
    EXPECT_EQ(y2, 27);
    EXPECT_TRUE(s.GetClipping()->IsInClip(12, 22));
    EXPECT_FALSE(s.GetClipping()->IsInClip(2, 2));
}

// A cairo context that meets an unmatched restore or pop goes into an error state for good and
// ignores all later drawing. The surface therefore has to refuse such calls before they reach
// cairo.
TEST(DrawSurfaceTest, UnmatchedRestoreAndPopLeaveTheContextUsable)
{
    CCanvas canvas(8, 8);
    IDrawSurface& s = *canvas.surface;
    s.RestoreState();
    EXPECT_EQ(s.PopGroup(), nullptr);
    s.PushGroup();
    // cairo saves a state of its own when a group begins, so the depth of saved states has to be
    // counted per group. Passing this restore on would upset the PopGroup below.
    s.RestoreState();  // would pop the group's state
    s.GetSource()->SetRGB(1, 0, 0);
    s.Paint();
    std::unique_ptr<IDrawPattern> group(s.PopGroup());
    ASSERT_TRUE(group);
    group->SelectAsSource();
    // Paints went into the group until the pop. Painting its pattern brings the red onto the
    // canvas.
    s.Paint();
    EXPECT_EQ(cairo_status(ContextOf(s)), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(canvas.Pixel(3, 3), 0xFFFF0000u);
}

// Numbers outside cairo's enumerations, and null bitmaps or dashes, must change nothing: neither
// the earlier setting nor the context's status.
TEST(DrawSurfaceTest, InvalidEnumerationValuesAreIgnored)
{
    CCanvas canvas(8, 8);
    IDrawSurface& s = *canvas.surface;
    std::unique_ptr<IGradientDrawPattern> gradient(s.GetPatternFactory()->NewLinearGradient(0, 0, 8, 0));
    ASSERT_TRUE(gradient);
    gradient->AddColorStopRGB(0, 1, 0, 0);
    gradient->AddColorStopRGBA(1, 0, 0, 1, 1);
    gradient->SetExtend(99);
    gradient->SetFilter(-1);
    gradient->SelectAsSource();
    s.GetSettings()->SetOperator(1000);
    s.GetSettings()->SetAntialias(-3);
    s.GetSettings()->SetLineCap(7);
    s.GetSettings()->SetLineJoin(7);
    s.GetSettings()->SetFillRule(9);
    s.GetSettings()->SetDash(nullptr, 3, 0);
    // A null bitmap has to leave the gradient selected as source, since the paint below still
    // expects its colours.
    s.GetSource()->SetBitmap(nullptr, 0, 0, 0, 0);
    s.GetMask()->SetBitmap(nullptr, 0, 0, 0, 0);
    EXPECT_EQ(s.GetPatternFactory()->NewBitmapPattern(nullptr, 0, 0), nullptr);
    s.Paint();
    EXPECT_EQ(cairo_status(ContextOf(s)), CAIRO_STATUS_SUCCESS);
    // Pixel 0 has its centre at 0.5 of 8, so red is 1 - 0.0625, about 239 of 255. Pixel 7 mirrors
    // this in blue.
    EXPECT_GT(canvas.Red(0, 0), 200);
    EXPECT_GT(canvas.Blue(7, 0), 200);
}

// cairo puts a context into an error state when it is given malformed UTF-8, so text has to be
// repaired before it is passed on.
TEST(DrawSurfaceTest, InvalidUtf8TextDoesNotBreakTheContext)
{
    CCanvas canvas(60, 20);
    IDrawSurface& s = *canvas.surface;
    s.GetFont()->SelectFontFace("DejaVu Sans", 0, 0);
    s.GetFont()->SetFontSize(12);
    s.GetSource()->SetRGB(0, 0, 0);
    s.GetPath()->MoveTo(2, 14);
    // \xff can never occur in UTF-8, and \xc3 announces a second byte that "(" is not. The next
    // string breaks off after two bytes of three, and \x80 further down is a continuation byte
    // with no start.
    s.WriteText("ab\xff\xc3(");
    s.GetPath()->Text("\xe2\x82");
    double w, h;
    s.GetFont()->GetTextSize("\x80", 0, w, h);
    EXPECT_GT(w, 0) << "the replacement character is measured";
    EXPECT_EQ(cairo_status(ContextOf(s)), CAIRO_STATUS_SUCCESS);
    canvas.Save("invalid-utf8");
}

// Drawing through a paint context uses coordinates relative to its origin, with the clip given in
// those same coordinates. The origin (10, 5) and the clip of 15 × 10 cover columns 10 to 24 and
// rows 5 to 14 of the back buffer.
TEST(DrawSurfaceTest, PaintContextSurfaceIsTranslatedAndClipped)
{
    // A new image surface is cleared to transparent, so a pixel that still reads 0 was never
    // painted.
    cairo_surface_t* backBuffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
    CPaintContext context;
    context.pTarget = backBuffer;
    context.origin = C2DPoint(10, 5);
    context.clip = C2DRectangle(0, 0, 15, 10);
    std::unique_ptr<IAdaptedDrawSurface> surface(CreateDrawSurfaceForCGContext(&context, -1, -1));
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->GetInterface(IDrawSurface::kNativeContextId), &context);
    double x, y, w, h;
    surface->GetClipping()->GetClipExtents(x, y, w, h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 15);
    EXPECT_EQ(h, 10);
    surface->GetSource()->SetRGB(1, 0, 0);
    surface->Paint();
    EXPECT_EQ(surface->ReleaseNativeContext(), &context);
    // The surface goes before the pixels are read and before the back buffer and the context it
    // was made from.
    surface.reset();
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(backBuffer));
    // cairo gives the stride in bytes, and the pixels are read as 32-bit words, hence the division
    // by 4.
    const int stride = cairo_image_surface_get_stride(backBuffer) / 4;
    // First and last pixel inside the clip, followed by the neighbours just below, to the right of
    // and above it.
    EXPECT_EQ(pixels[5 * stride + 10], 0xFFFF0000u);
    EXPECT_EQ(pixels[14 * stride + 24], 0xFFFF0000u);
    EXPECT_EQ(pixels[15 * stride + 24], 0u);
    EXPECT_EQ(pixels[5 * stride + 25], 0u);
    EXPECT_EQ(pixels[4 * stride + 10], 0u);
    cairo_surface_destroy(backBuffer);

    EXPECT_EQ(CreateDrawSurfaceForCGContext(nullptr, 10, 10), nullptr);
    // A context without a target is refused just like a null one.
    CPaintContext empty;
    EXPECT_EQ(CreateDrawSurfaceForCGContext(&empty, 10, 10), nullptr);
}

// A damage region narrows the paint further: only columns and rows 2 to 4 may change, so (3, 3)
// turns blue and (6, 6) stays empty.
TEST(DrawSurfaceTest, PaintContextDamageLimitsThePaint)
{
    cairo_surface_t* backBuffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
    const cairo_rectangle_int_t damaged = {2, 2, 3, 3};
    cairo_region_t* damage = cairo_region_create_rectangle(&damaged);
    CPaintContext context;
    context.pTarget = backBuffer;
    context.pDamage = damage;
    std::unique_ptr<IAdaptedDrawSurface> surface(CreateDrawSurfaceForCGContext(&context, 20, 20));
    ASSERT_TRUE(surface);
    surface->GetSource()->SetRGB(0, 0, 1);
    surface->Paint();
    surface.reset();
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(backBuffer));
    // The rows are 20 words apart because ARGB32 uses four bytes a pixel and needs no padding.
    EXPECT_EQ(pixels[3 * 20 + 3], 0xFF0000FFu);
    EXPECT_EQ(pixels[6 * 20 + 6], 0u);
    // The region stays the test's own and is released here, after the surface that was limited by
    // it.
    cairo_region_destroy(damage);
    cairo_surface_destroy(backBuffer);
}

namespace
{

// Lines and curves of the path as cairo holds it (arcs are curves there), or of its flattened form.
int64_t CountPathSegments(cairo_t* cr, bool flat)
{
    cairo_path_t* path = flat ? cairo_copy_path_flat(cr) : cairo_copy_path(cr);
    int64_t count = 0;
    // Each element takes a header and its points, so the step is the header's length, not 1. Moves
    // draw nothing and are left out, while a closing element would count.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length)
        count += path->data[i].header.type != CAIRO_PATH_MOVE_TO;
    cairo_path_destroy(path);
    return count;
}

}  // namespace

// An arc of up to two turns goes to cairo as it is, drawn to the same pixels; one of more keeps the rest of its
// last turn and one or two turns, as many as keep the parity of its turns: stroked, filled by winding and by
// even-odd, every pixel is what cairo draws of the whole sweep, within the tolerance its curves are drawn to.
// And the elements it is counted for before it is added are never fewer than cairo makes of it, whatever its
// radius and scale.
TEST(DrawSurfaceTest, ArcsDrawAsTheirWholeSweepWithOnlyTheTurnsThatDraw)
{
    // The three ways react differently to repeated turns. Even-odd changes with each extra turn,
    // so it shows whether their parity was kept.
    enum EMode
    {
        kStroke,
        kWinding,
        kEvenOdd
    };
    // cut: more than two turns, which cairo cuts into other curves than the whole sweep's.
    const struct
    {
        double angle1;
        double angle2;
        bool negative;
        bool cut;
    } arcs[] = {
        {0, 90, false, false},           {30, 390, false, false},     {-45, 720, false, false},
        {10, 3 * 360 + 40, false, true}, {0, 4 * 360 + 10, false, true}, {200, 10, false, false},
        {0, 5 * 360, true, false},       {90, -7 * 360 - 100, true, true}, {5000, 5000 + 3 * 360 + 30, false, true},
    };
    for (const auto& arc : arcs)
        for (const EMode mode : {kStroke, kWinding, kEvenOdd})
        {
            SCOPED_TRACE(std::to_string(arc.angle1) + " to " + std::to_string(arc.angle2) + " mode " +
                         std::to_string(int(mode)));
            CCanvas ours(60, 60);
            CCanvas cairos(60, 60);
            cairo_t* cr = ContextOf(*cairos.surface);
            IDrawPath* path = ours.surface->GetPath();
            // Starting at the centre adds a line from there to the arc's start, so the fills are
            // wedges and the joining line is compared too.
            path->MoveTo(30, 30);
            cairo_move_to(cr, 30, 30);
            if (arc.negative)
            {
                path->ArcNegative(30, 30, 20, arc.angle1, arc.angle2);
                cairo_arc_negative(cr, 30, 30, 20, arc.angle1 * (M_PI / 180), arc.angle2 * (M_PI / 180));
            }
            else
            {
                path->Arc(30, 30, 20, arc.angle1, arc.angle2);
                cairo_arc(cr, 30, 30, 20, arc.angle1 * (M_PI / 180), arc.angle2 * (M_PI / 180));
            }
            ours.surface->GetSource()->SetRGB(0, 0, 0);
            cairo_set_source_rgb(cr, 0, 0, 0);
            if (mode == kStroke)
            {
                ours.surface->GetSettings()->SetLineWidth(3);
                cairo_set_line_width(cr, 3);
                ours.surface->StrokePath();
                cairo_stroke(cr);
            }
            else
            {
                const int32_t rule = mode == kEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
                ours.surface->GetSettings()->SetFillRule(rule);
                cairo_set_fill_rule(cr, cairo_fill_rule_t(rule));
                ours.surface->FillPath();
                cairo_fill(cr);
            }
            int different = 0;
            int most = 0;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 60; ++x)
                {
                    // Black on white leaves the coverage in any one channel, so red is enough.
                    const int difference = std::abs(int(ours.Red(x, y)) - int(cairos.Red(x, y)));
                    different += difference > 0;
                    most = std::max(most, difference);
                }
            // Up to two turns, the very same pixels; beyond, edges within the tolerance (a tenth of a pixel).
            if (arc.cut)
                EXPECT_LE(most, 26);
            else
                EXPECT_EQ(different, 0);
        }

    // Counted before they are added: never fewer elements than cairo makes, and not many more.
    const struct
    {
        double radius;
        double scale;
        double sweep;
    } sizes[] = {
        {10, 1, 90}, {10, 1, 360}, {300, 1, 270}, {1e4, 1, 360}, {1e6, 1, 1e6}, {5e6, 1, 1e7},
        {50, 1e3, 720}, {1, 1e-3, 45}, {0, 1, 90}, {1e6, 1, -1e6},
    };
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(std::to_string(size.radius) + " scaled " + std::to_string(size.scale) + " over " +
                     std::to_string(size.sweep));
        CCanvas canvas(4, 4);
        cairo_t* cr = ContextOf(*canvas.surface);
        cairo_scale(cr, size.scale, size.scale);
        IDrawPath* path = canvas.surface->GetPath();
        // Asked before the arc exists, as a caller would do to refuse one that is too large. The
        // scale is already set, because cairo splits an arc by its radius in device pixels.
        const int64_t counted = path->CountArcElements(size.radius, 0, size.sweep, false);
        path->MoveTo(0, 0);
        const int64_t before = CountPathSegments(cr, false);
        path->Arc(0, 0, size.radius, 0, size.sweep);
        // Includes the line from (0, 0) to the arc's start. For the sweep of -1e6 the end angle is
        // raised by 2778 turns to 80 degrees, so both the count and the arc must come out small.
        const int64_t made = CountPathSegments(cr, false) - before;
        EXPECT_GE(counted, made);
        EXPECT_LE(counted, made + 16);
    }
    CCanvas canvas(4, 4);
    // Angles and radii that are not finite count as no elements. In the last call both angles are
    // finite, but their difference of 2e308 overflows a double to infinity.
    EXPECT_EQ(canvas.surface->GetPath()->CountArcElements(NAN, 0, 90, false), 0);
    EXPECT_EQ(canvas.surface->GetPath()->CountArcElements(10, 0, INFINITY, false), 0);
    EXPECT_EQ(canvas.surface->GetPath()->CountArcElements(10, -1e308, 1e308, false), 0);
}

// The work of a path is told from its elements: a curve's segments are never fewer than cairo flattens it
// into, whatever its size; rows count only within the clip; and a curve of a million pixels costs its
// measure no more than one of ten.
TEST(DrawSurfaceTest, PathWorkIsToldFromTheElementsWithoutFlattening)
{
    const struct
    {
        double size;
        double bend;
    } curves[] = {{10, 1}, {100, 0.5}, {1000, 2}, {1e4, 1}, {3e4, 0.1}, {3e4, 3}, {200, -4}};
    for (const auto& curve : curves)
    {
        SCOPED_TRACE(std::to_string(curve.size) + " bent " + std::to_string(curve.bend));
        CCanvas canvas(400, 300);
        cairo_t* cr = ContextOf(*canvas.surface);
        IDrawPath* path = canvas.surface->GetPath();
        path->MoveTo(0, 150);
        path->CurveTo(curve.size * curve.bend, -curve.size, -curve.size * curve.bend, curve.size, curve.size, 150);
        for (const bool stroke : {false, true})
        {
            const IDrawPath::SWork work = path->MeasureWork(stroke);
            // Flattening here gives the true number for comparison. The estimate may be too high
            // but never too low, or costly paths would pass as cheap.
            EXPECT_GE(work.segments, CountPathSegments(cr, true));
            // A cubic curve crosses a given row at most three times. The bound allows four
            // crossings for each of the 300 rows, and one more row per segment.
            EXPECT_LE(work.rows, work.segments + 4 * 300);
        }
    }

    // Lines: rows within the clip only, and the square of the crossings per row.
    CCanvas canvas(100, 50);
    IDrawPath* path = canvas.surface->GetPath();
    path->MoveTo(10, -1000);
    path->LineTo(20, 1000);
    path->LineTo(30, -1000);
    path->MoveTo(0, 60);
    path->LineTo(100, 80);
    const IDrawPath::SWork work = path->MeasureWork(false);
    // The line from y = 60 to 80 lies below the clip, so it counts as a segment but adds no rows.
    // The edge that filling adds to close the open figure is not counted.
    EXPECT_EQ(work.segments, 3);
    // The two long lines count 51 rows each for a clip 50 pixels high, not the 2000 they span.
    // With two crossings in a row, each row adds 2 × 2 = 4 pairs.
    EXPECT_EQ(work.rows, 2 * 51);
    EXPECT_EQ(work.rowPairs, 51 * 4);
}
