/*
 * Paints small widget trees into an X window and reads single pixels back to check what reached
 * the screen. A test builds views under a root, waits for a paint, then compares colours or the
 * number of draws a counting fill has seen. Invalidating records work that the event loop carries
 * out later, so a check on the result has to follow a wait. The cases cover stacking, opacity, the
 * offscreen bitmap, an unmapped host window and deferred display.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawSurface.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"
#include "tests/gui/WidgetTestSupport.h"

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using Tarsk::Graphics::C2DRectangleGraphics;
using Tarsk::Graphics::CColorDrawer;
using Tarsk::Graphics::CRGBColor;
using namespace Tarsk::GUI;
using namespace WidgetTest;

namespace
{

// A colour fill that counts its draws.
class CCountingDrawer : public CColorDrawer
{
public:
    explicit CCountingDrawer(const CRGBColor& color) : CColorDrawer(color, true) {}
    void Draw(Tarsk::Graphics::IDrawSurface& surface) override
    {
        ++draws;
        CColorDrawer::Draw(surface);
    }
    int32_t draws = 0;
};

// The tolerance is inclusive and applies to each channel on its own: with 127 expected and a
// tolerance of 1, 126 to 128 pass. The default of 0 asks for an exact match.
bool IsColor(const SPixel& pixel, int r, int g, int b, int tolerance = 0)
{
    return std::abs(pixel.r - r) <= tolerance && std::abs(pixel.g - g) <= tolerance && std::abs(pixel.b - b) <= tolerance;
}

std::string Describe(const SPixel& pixel)
{
    return "(" + std::to_string(pixel.r) + ", " + std::to_string(pixel.g) + ", " + std::to_string(pixel.b) + ")";
}

using WidgetPaint = WidgetOnScreen;

}  // namespace

TEST_F(WidgetPaint, ViewsPaintBackToFrontIntoTheRootsWindow)
{
    CIsolationWidget* pRoot = MakeRoot();
    // A red fill inside the isolation widget.
    CShowWidget* pRed = MakeShow(pRoot, C2DRectangle(20, 30, 40, 30), new CColorDrawer(CRGBColor(255, 0, 0), true));
    // An outline over a blue parent lets the blue show inside it.
    CShowWidget* pBlue = MakeShow(pRoot, C2DRectangle(100, 20, 120, 90), new CColorDrawer(CRGBColor(0, 0, 255), true));
    auto* pOutlineGraphics = new C2DRectangleGraphics;
    pOutlineGraphics->SetColor(CRGBColor(255, 255, 0));
    CShowWidget* pOutline = MakeShow(pBlue, C2DRectangle(20, 20, 40, 30), pOutlineGraphics);
    // Half-transparent red over white.
    CShowWidget* pWhite = MakeShow(pRoot, C2DRectangle(20, 120, 120, 60), new CColorDrawer(CRGBColor(255, 255, 255), true));
    CShowWidget* pHalf = MakeShow(pWhite, C2DRectangle(10, 10, 40, 30), new CColorDrawer(CRGBColor(255, 0, 0), true));
    pHalf->SetOpacity(0.5f);
    ASSERT_TRUE(WaitForPaint(pRoot));
    SavePicture(m_pHostDisplay, m_Host, "widget-paint");

    // Points are in the widget's own coordinates and may lie outside it: the red fill is 40 wide,
    // so x 39 is its last column and x 40 shows the root's background. At opacity 0.5 green and
    // blue come to 0 * 0.5 + 255 * 0.5 = 127.5, and a tolerance of 1 accepts rounding either way.
    const struct
    {
        IWidget* pWidget;
        int x, y;
        int r, g, b, tolerance;
        const char* what;
    } cases[] = {
        {pRed, 5, 5, 255, 0, 0, 0, "red fill"},
        {pRed, 39, 29, 255, 0, 0, 0, "red fill's last pixel"},
        {pRed, 40, 5, 0xEC, 0xEC, 0xEC, 0, "background right of the fill"},
        {pOutline, 20, 15, 0, 0, 255, 0, "inside the outline"},
        {pOutline, 0, 0, 255, 255, 0, 0, "outline"},
        {pHalf, 5, 5, 255, 127, 127, 1, "half-transparent red over white"},
        {pWhite, 5, 5, 255, 255, 255, 0, "white beside it"},
    };
    for (const auto& c : cases)
    {
        const SPixel pixel = PixelOf(c.pWidget, c.x, c.y);
        EXPECT_TRUE(IsColor(pixel, c.r, c.g, c.b, c.tolerance)) << c.what << ": " << Describe(pixel);
    }

    // Repainting only a parent repaints the children over it.
    pWhite->InvalidateAll();
    ASSERT_TRUE(WaitForPaint(pRoot));
    EXPECT_TRUE(IsColor(PixelOf(pHalf, 5, 5), 255, 127, 127, 1)) << Describe(PixelOf(pHalf, 5, 5));

    // Hidden views are not painted; what lies below shows.
    pRed->SetVisible(false);
    ASSERT_TRUE(WaitForPaint(pRoot));
    // (25, 35) in the root is (5, 5) in the red widget at (20, 30), the point that was red before.
    EXPECT_TRUE(IsColor(PixelOf(pRoot, 25, 35), 0xEC, 0xEC, 0xEC)) << Describe(PixelOf(pRoot, 25, 35));
}

TEST_F(WidgetPaint, OffscreenBitmapFollowsTheSizeAndTheMode)
{
    CIsolationWidget* pRoot = MakeRoot();
    auto* pGraphics = new CCountingDrawer(CRGBColor(0, 160, 0));
    CShowWidget* pWidget = MakeShow(pRoot, C2DRectangle(10, 10, 40, 30), pGraphics);
    pWidget->SetOffscreenMode(2);
    EXPECT_EQ(pWidget->GetOffscreenBitmap(), nullptr);  // made at the next paint
    pWidget->InvalidateAll();
    ASSERT_TRUE(WaitForPaint(pRoot));
    ASSERT_NE(pWidget->GetOffscreenBitmap(), nullptr);
    EXPECT_EQ(pWidget->GetOffscreenBitmap()->GetSize(), C2DSize(40, 30));
    EXPECT_EQ(pWidget->GetOffscreenBitmap()->GetBitsPerPixel(), 32);
    EXPECT_TRUE(IsColor(PixelOf(pWidget, 39, 29), 0, 160, 0)) << Describe(PixelOf(pWidget, 39, 29));

    // Nothing is invalidated by hand here: the size change itself has to lead to a paint that
    // replaces the bitmap.
    pWidget->SetSize(C2DSize(60, 40));
    ASSERT_TRUE(WaitForPaint(pRoot));
    ASSERT_NE(pWidget->GetOffscreenBitmap(), nullptr);
    EXPECT_EQ(pWidget->GetOffscreenBitmap()->GetSize(), C2DSize(60, 40));
    EXPECT_TRUE(IsColor(PixelOf(pWidget, 59, 39), 0, 160, 0)) << Describe(PixelOf(pWidget, 59, 39));

    // A widget without width paints nothing.
    const int32_t draws = pGraphics->draws;
    pWidget->SetSize(C2DSize(0, 40));
    pWidget->InvalidateAll();
    // The root is invalidated as well, so that the area the widget covered before is painted again
    // and its background can be checked below.
    pRoot->InvalidateAll();
    ASSERT_TRUE(WaitForPaint(pRoot));
    EXPECT_EQ(pGraphics->draws, draws);
    EXPECT_TRUE(IsColor(PixelOf(pRoot, 15, 15), 0xEC, 0xEC, 0xEC)) << Describe(PixelOf(pRoot, 15, 15));

    pWidget->SetOffscreenMode(1);
    // Switching to mode 1 drops the bitmap at once, whereas mode 2 makes one at a later paint.
    EXPECT_EQ(pWidget->GetOffscreenBitmap(), nullptr);
    pWidget->SetSize(C2DSize(20, 20));
    pWidget->SetOffscreenMode(2);
    pWidget->InvalidateAll();
    ASSERT_TRUE(WaitForPaint(pRoot));
    ASSERT_NE(pWidget->GetOffscreenBitmap(), nullptr);
    EXPECT_EQ(pWidget->GetOffscreenBitmap()->GetSize(), C2DSize(20, 20));
}

// A host that hides its editor window (unmaps it) leaves the editor's window unviewable: nothing is painted
// then, whatever asks for it; the damage waits and is painted when the window shows again.
TEST_F(WidgetPaint, AWindowThatCannotBeSeenIsNotPaintedUntilItShows)
{
    CIsolationWidget* pRoot = MakeRoot();
    auto* pGraphics = new CCountingDrawer(CRGBColor(200, 0, 0));
    CShowWidget* pWidget = MakeShow(pRoot, C2DRectangle(10, 10, 40, 30), pGraphics);
    ASSERT_TRUE(WaitForPaint(pRoot));
    const int32_t draws = pGraphics->draws;

    XUnmapWindow(m_pHostDisplay, m_Host);
    // Waits until the server has handled the unmapping; otherwise the invalidations below could be
    // painted while the window still shows.
    XSync(m_pHostDisplay, False);
    pWidget->InvalidateAll();
    pRoot->InvalidateAll();
    // Pumps a fixed amount instead of waiting for a paint, because none may come.
    Pump(20);
    EXPECT_EQ(pGraphics->draws, draws);
    CX11View* pView = CX11View::FromObject(static_cast<CX11Object*>(pRoot->GetNativeHandle()));
    ASSERT_NE(pView, nullptr);
    ASSERT_NE(pView->GetTopLevel()->GetHost(), nullptr);
    EXPECT_TRUE(pView->GetTopLevel()->GetHost()->HasDamage());

    XMapWindow(m_pHostDisplay, m_Host);
    XSync(m_pHostDisplay, False);
    // The test invalidates nothing after the mapping, so this paint has to come from the window
    // showing again.
    ASSERT_TRUE(WaitForPaint(pRoot));
    EXPECT_GT(pGraphics->draws, draws);
    EXPECT_TRUE(IsColor(PixelOf(pWidget, 5, 5), 200, 0, 0)) << Describe(PixelOf(pWidget, 5, 5));
}

TEST_F(WidgetPaint, DeferredDisplayPostsOneDisplayCommand)
{
    CIsolationWidget* pRoot = MakeRoot();
    CShowWidget* pWidget = MakeShow(pRoot, C2DRectangle(10, 10, 40, 30), new CColorDrawer(CRGBColor(9, 9, 9), true));
    ASSERT_TRUE(WaitForPaint(pRoot));
    CX11EventLoop& loop = CX11EventLoop::Get();

    // Without deferred display invalidations only ask the top level for its next paint.
    size_t before = loop.GetQueuedCount();
    for (int i = 0; i < 10; ++i)
        pWidget->Invalidate(C2DRectangle(i, i, 5, 5));
    // Nothing is pumped between the two counts, so the difference is exactly what ten
    // invalidations queue. It serves as the baseline for the deferred case.
    const size_t plain = loop.GetQueuedCount() - before;
    EXPECT_FALSE(pWidget->IsDisplayPending());
    ASSERT_TRUE(WaitForPaint(pRoot));

    // The setter returns the previous setting: false here, true when it is switched off again
    // below.
    EXPECT_FALSE(pWidget->SetDeferredDisplay(true));
    before = loop.GetQueuedCount();
    for (int i = 0; i < 10; ++i)
        pWidget->Invalidate(C2DRectangle(i, i, 5, 5));
    // The ten rectangles differ, yet they share one display command: the first invalidation posts
    // it, and the others find it pending. Posting one per call would give plain + 10.
    EXPECT_EQ(loop.GetQueuedCount() - before, plain + 1);
    EXPECT_TRUE(pWidget->IsDisplayPending());
    ASSERT_TRUE(PumpUntil([pWidget] { return !pWidget->IsDisplayPending(); }));
    ASSERT_TRUE(WaitForPaint(pRoot));
    EXPECT_TRUE(pWidget->SetDeferredDisplay(false));

    // A view that goes away drops its pending display command.
    pWidget->SetDeferredDisplay(true);
    pWidget->InvalidateAll();
    EXPECT_TRUE(pWidget->IsDisplayPending());
    pWidget->DestroyNative();
    EXPECT_FALSE(pWidget->IsDisplayPending());
    // Runs the loop once the view is gone, so that a display command left in the queue would show
    // itself here.
    Pump(3);
}
