/*
 * Shows a grid, a curve graph and a colour scale in a real X11 window, then checks pixels of the
 * result and that a mouse press passes through to the background. The test uses its own display
 * connection to make the host window and to read it back, while the widgets are driven by the
 * event loop. XSync and pumping the loop bring the two sides into step before anything is checked.
 * Teardown runs from the inside out: adapter, root widget, host window, connection.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "datamodel/CaptureObjects.h"
#include "gui/IsolationWidget.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/Widget.h"
#include "gui/WidgetAdapter.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"
#include "tests/support/XTestInput.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/XvfbServer.h"
#include "widgets/ColorScale.h"
#include "widgets/CurveGraph.h"
#include "widgets/Grid.h"

// Xlib after GoogleTest.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace Tarsk;
using namespace Tarsk::GUI;
using namespace Tarsk::DataModel::GUIWidgets;
using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::DataModel::Objects::CCaptureCurve;
using Tarsk::DataModel::Objects::CParamInfo;
using Tarsk::Graphics::CRGBColor;

namespace
{

constexpr int kHostX = 40;
constexpr int kHostY = 40;

// XSync makes the server handle what was sent and deliver its events, so RunPending finds them in
// the same pass. The short sleep leaves time for work that needs further passes.
void DisplayWidgetsPump(int32_t passes)
{
    CX11EventLoop& loop = CX11EventLoop::Get();
    for (int32_t i = 0; i < passes; ++i)
    {
        if (loop.GetDisplay())
            XSync(loop.GetDisplay(), False);
        loop.RunPending();
        usleep(2000);
    }
}

template <class TCondition>
bool DisplayWidgetsPumpUntil(TCondition condition)
{
    // Gives up after 400 passes of at least 2 ms each, so a condition that stays false costs
    // upwards of 0.8 seconds. The check after the loop catches one that the last pass made true.
    for (int32_t i = 0; i < 400; ++i)
    {
        if (condition())
            return true;
        DisplayWidgetsPump(1);
    }
    return condition();
}

// A white background that logs the mouse presses it receives.
class CBackground : public LightWidgets::CGraphicsLightWidget
{
public:
    class CPressLog : public CMouseTarget
    {
    public:
        void OnLeftButtonDown(const IMouseEvent&) override { ++presses; }
        int32_t presses = 0;
    };

    CBackground() : CGraphicsLightWidget(new Graphics::CColorDrawer(CRGBColor(255, 255, 255), true), true) {}
    // The log is a member, so the pointer handed out stays valid as long as the background does.
    IMouseTarget* GetMouseHandler() override { return &log; }
    CPressLog log;
};

}  // namespace

// A grid with a curve graph over it and a colour scale, hosted in an editor window on the test server.
TEST(DisplayWidgetsOnScreen, DrawInTheirWindowAndLetTheMouseThrough)
{
    TARSK_REQUIRE_XVFB();
    ASSERT_TRUE(CX11EventLoop::Get().OpenDisplay());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), kHostX, kHostY, 300, 200, 0, 0,
                                            0xFFFFFF);
    XMapWindow(display, host);
    // The window must exist on the server before code outside this connection looks it up by its
    // id.
    XSync(display, False);
    IWidget* hostWidget = GetOrAdaptWidget(Private::GetForeignView(host));
    ASSERT_NE(hostWidget, nullptr);

    const CParamInfo axis(DataModel::Objects::kParamTypeInteger, "x", "", "", nullptr, 0, 10, 0);
    const CParamInfo unit(DataModel::Objects::kParamTypeReal, "y", "", "", nullptr, 0, 1, 0);
    CCaptureCurve curve;  // the identity
    curve.GetInfo().SetXInfo(unit);
    curve.GetInfo().SetYInfo(unit);
    {
        auto* background = new CBackground;
        background->SetSize(Core::C2DSize(300, 200));
        auto* grid = new CGUIGrid(&axis, nullptr);
        grid->GetGridGraphics().SetColor(CRGBColor(255, 0, 0));
        grid->SetPosition(C2DPoint(20, 20));
        grid->SetSize(Core::C2DSize(101, 51));
        auto* graph = new CGUICurveViewer(&curve);
        graph->GetCurveGraphics().SetColor(CRGBColor(0, 0, 255));
        graph->SetPosition(C2DPoint(20, 20));
        graph->SetSize(Core::C2DSize(101, 51));
        auto* scale = new CGUIColorScaleViewer(&unit);
        scale->SetPosition(C2DPoint(150, 20));
        scale->SetSize(Core::C2DSize(100, 20));
        // The graph comes after the grid at the same place and size, so it is drawn over the grid.
        // The blue pixel checked below depends on this order.
        background->AddChild(grid, true);
        background->AddChild(graph, true);
        background->AddChild(scale, true);

        auto root = std::make_unique<CIsolationWidget>();
        root->SetSize(Core::C2DSize(300, 200));
        ASSERT_TRUE(root->Create(hostWidget));
        auto adapter = std::make_unique<CLightWidgetAdapter>(background, true);
        ASSERT_TRUE(adapter->Create(root.get()));
        CX11View* top = CX11View::FromObject(static_cast<CX11Object*>(adapter->GetNativeHandle()))->GetTopLevel();
        // Pixels are meaningful only once the host has a back buffer and no damage is left to
        // paint.
        ASSERT_TRUE(DisplayWidgetsPumpUntil([top] { return top->GetHost() && top->GetHost()->GetBackBuffer() && !top->GetHost()->HasDamage(); }));

        auto pixel = [&](int x, int y) {
            C2DPoint point(x, y);
            CWidget::ClientToScreen(adapter.get(), point);
            // The point is now in screen coordinates but XGetImage wants them relative to the
            // window, so the host's origin is taken off again.
            XImage* image = XGetImage(display, host, point.x - kHostX, point.y - kHostY, 1, 1, AllPlanes, ZPixmap);
            // A failed read gives 0x1000000, one above the largest 24-bit colour, so it can match
            // no expected value.
            const unsigned long value = image ? XGetPixel(image, 0, 0) & 0xFFFFFF : 0x1000000;
            if (image)
                XDestroyImage(image);
            return value;
        };
        TarskTest::SaveAreaPicture(display, host, 0, 0, 300, 200, "display_widgets_on_screen");
        // The axis runs from 0 to 10 over 101 columns, which puts a line at every tenth column: 30
        // is the value 3, 100 is the value 10, and 35 falls between two lines.
        EXPECT_EQ(0xFF0000u, pixel(20 + 30, 20 + 5));   // a main line of the grid
        EXPECT_EQ(0xFF0000u, pixel(20 + 100, 20 + 5));  // the last one, on the right edge
        EXPECT_EQ(0xFFFFFFu, pixel(20 + 35, 20 + 5));   // between two lines: the background
        // At column 55 of 0 to 100 the identity gives 0.55, or 27.5 rows up from the bottom row
        // 50, hence row 22.5. The column also lies between the grid lines at 50 and 60.
        EXPECT_EQ(0x0000FFu, pixel(20 + 55, 20 + 23));  // the curve, over the grid
        EXPECT_EQ(0x000000u, pixel(150, 30));           // the scale from black...
        EXPECT_EQ(0xFEFEFEu, pixel(249, 30));           // ...to (nearly) white

        // A press on the grid, away from the curve, reaches the background beneath both.
        TarskTest::CXTestInput input;
        ASSERT_TRUE(input.IsValid());
        // At column 35 the curve runs near row 32, well below row 5.
        C2DPoint point(20 + 35, 20 + 5);
        CWidget::ClientToScreen(adapter.get(), point);
        input.MovePointer(point.x, point.y);
        input.Sync();
        // Lets the pointer's arrival be handled before the button goes down.
        DisplayWidgetsPump(6);
        input.PressButton(1);
        input.Sync();
        DisplayWidgetsPump(6);
        input.ReleaseButton(1);
        input.Sync();
        EXPECT_TRUE(DisplayWidgetsPumpUntil([background] { return background->log.presses == 1; }));
        // The adapter was created inside the root, so it goes first, and both go before the window
        // that holds them.
        adapter.reset();
        root.reset();
    }
    XDestroyWindow(display, host);
    XSync(display, False);
    // The foreign view is dropped only after the loop has run, so the wait comes before the
    // connection is closed.
    EXPECT_TRUE(DisplayWidgetsPumpUntil([host] { return Private::FindForeignView(host) == nullptr; }));
    XCloseDisplay(display);
    DisplayWidgetsPump(2);
}
