/*
 * Sends synthetic pointer input to two widgets on an X server and checks the values they write to
 * their bound parameters. The fixture builds a chain of host window, isolation widget and adapter,
 * and each test puts its own widget at the end of it. A test step injects an event, pumps the
 * event loop so the widget can handle it, then reads the parameters. Because the widgets and
 * parameters are locals of the test body, each test drops the adapter before it returns.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>

#include "datamodel/CaptureObjects.h"
#include "gui/IsolationWidget.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/Widget.h"
#include "gui/WidgetAdapter.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11ViewHost.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/XTestInput.h"
#include "tests/support/XvfbServer.h"
#include "widgets/GUIParamMouseCoordinates.h"
#include "widgets/GUIXYZoomSelector.h"

// Xlib after GoogleTest.
#include <X11/Xlib.h>

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using Tarsk::DataModel::GUIWidgets::CGUIParamMouseCoordinates;
using Tarsk::DataModel::GUIWidgets::CGUIXYZoomSelector;
using Tarsk::DataModel::Objects::CCaptureParam;
using namespace Tarsk::GUI;

namespace
{

void PumpEvents(int passes = 6)
{
    WidgetTest::Pump(passes);
}

void InputSetRange(CCaptureParam& param, double min, double max, double defaultValue)
{
    param.GetInfo().SetMax(max);
    param.GetInfo().SetMin(min);
    param.GetInfo().SetDefault(defaultValue);
    param.SetValue(defaultValue);
}

// A light widget shown by an adapter in a host's editor window (on a connection of its own) at (40, 40)
// on the screen, driven by the XTEST extension as a user would.
class OnScreenInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        ASSERT_TRUE(CX11EventLoop::Get().OpenDisplay());
        m_pInput = std::make_unique<TarskTest::CXTestInput>();
        ASSERT_TRUE(m_pInput->IsValid());
        m_pHostDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(m_pHostDisplay, nullptr);
        m_Host = XCreateSimpleWindow(m_pHostDisplay, DefaultRootWindow(m_pHostDisplay), 40, 40, 300, 200, 0,
                                     0, 0xFFFFFF);
        XMapWindow(m_pHostDisplay, m_Host);
        // The toolkit uses another connection, and X gives no order between connections. The sync
        // makes sure that the window exists on the server before it is adapted below.
        XSync(m_pHostDisplay, False);
        IWidget* pHost = GetOrAdaptWidget(Tarsk::GUI::Private::GetForeignView(m_Host));
        ASSERT_NE(pHost, nullptr);
        m_pRoot = std::make_unique<CIsolationWidget>();
        m_pRoot->SetSize(C2DSize(300, 200));
        ASSERT_TRUE(m_pRoot->Create(pHost));
    }

    void TearDown() override
    {
        // Teardown runs from the innermost part outwards: the adapter was created inside the root,
        // and the root inside the host window.
        m_pAdapter.reset();
        m_pRoot.reset();
        // GoogleTest calls TearDown even when an assertion stopped SetUp, so the display may still
        // be null here.
        if (m_pHostDisplay)
        {
            XDestroyWindow(m_pHostDisplay, m_Host);
            XSync(m_pHostDisplay, False);
            const unsigned long host = m_Host;
            // Pumping lets the toolkit notice that the window is gone and drop its view. X can
            // reuse window ids, so a stale entry could otherwise match a later host.
            WidgetTest::PumpUntil([host] { return Tarsk::GUI::Private::FindForeignView(host) == nullptr; });
            XCloseDisplay(m_pHostDisplay);
        }
        PumpEvents(2);
    }

    void Show(ILightWidget* pWidget)
    {
        m_pAdapter = std::make_unique<CLightWidgetAdapter>(pWidget, false);
        ASSERT_TRUE(m_pAdapter->Create(m_pRoot.get()));
        PumpEvents(20);
    }

    void MoveTo(int x, int y)
    {
        C2DPoint point(x, y);
        // XTEST positions the pointer in screen coordinates, while the tests give points relative
        // to the widget.
        CWidget::ClientToScreen(m_pAdapter.get(), point);
        m_pInput->MovePointer(point.x, point.y);
        m_pInput->Sync();
        PumpEvents();
    }
    // Press and release are separate calls so that a test can move the pointer while the button is
    // held. Button 1 is the left one, 3 the right one.
    void Button(unsigned int button, bool press)
    {
        if (press)
            m_pInput->PressButton(button);
        else
            m_pInput->ReleaseButton(button);
        m_pInput->Sync();
        PumpEvents();
    }

    std::unique_ptr<TarskTest::CXTestInput> m_pInput;
    Display* m_pHostDisplay = nullptr;
    Window m_Host = 0;
    std::unique_ptr<CIsolationWidget> m_pRoot;
    std::unique_ptr<CLightWidgetAdapter> m_pAdapter;
};

TEST_F(OnScreenInput, XYPadFollowsThePointerButNotDrags)
{
    CCaptureParam x;
    CCaptureParam y;
    InputSetRange(x, 0, 1, 0.3);
    InputSetRange(y, 0, 1, 0.3);
    CGUIParamMouseCoordinates pad(&x, &y);
    pad.SetSize(C2DSize(101, 101));
    Show(&pad);

    struct SCase
    {
        int px, py;
        double x, y;
    };
    // On a 101-pixel side the last pixel is 100, so x = px / 100 and y = 1 - py / 100, with y
    // growing upwards: (20, 20) gives 0.2 and 0.8. The last case leaves both values at 0.5, which
    // the drag check below relies on.
    for (const SCase& c :
         {SCase{20, 20, 0.2, 0.8}, SCase{0, 100, 0, 0}, SCase{100, 0, 1, 1}, SCase{50, 50, 0.5, 0.5}})
    {
        MoveTo(c.px, c.py);
        EXPECT_DOUBLE_EQ(c.x, x.GetValue()) << c.px << "," << c.py;
        EXPECT_DOUBLE_EQ(c.y, y.GetValue()) << c.px << "," << c.py;
    }
    // A drag writes nothing; once released, the pointer hovers again where it stands.
    Button(1, true);
    // As a hover this point would write 0.7 to both parameters.
    MoveTo(70, 30);
    EXPECT_DOUBLE_EQ(0.5, x.GetValue());
    EXPECT_DOUBLE_EQ(0.5, y.GetValue());
    Button(1, false);
    MoveTo(80, 40);
    EXPECT_DOUBLE_EQ(0.8, x.GetValue());
    EXPECT_DOUBLE_EQ(0.6, y.GetValue());
    // The pad is destroyed when this body ends, before TearDown runs, so the adapter pointing to
    // it has to go first.
    m_pAdapter.reset();
}

TEST_F(OnScreenInput, ZoomSelectorDragZoomsAndRightClickResets)
{
    CCaptureParam x, y, xZoom, xOffset, yZoom, yOffset;
    InputSetRange(x, 0, 1, 0);
    InputSetRange(y, 0, 1, 0);
    InputSetRange(xZoom, 1, 16, 1);
    InputSetRange(yZoom, 1, 16, 1);
    InputSetRange(xOffset, 0, 1, 0);
    InputSetRange(yOffset, 0, 1, 0);
    CGUIXYZoomSelector selector(&x, &y, &xZoom, &xOffset, &yZoom, &yOffset);
    selector.SetSize(C2DSize(200, 100));
    Show(&selector);

    MoveTo(10, 10);
    Button(1, true);
    MoveTo(30, 20);
    EXPECT_TRUE(selector.GetMouseControl().IsSelecting());
    EXPECT_TRUE(xZoom.IsCaptured());
    MoveTo(59, 29);
    // Both end pixels count: 59 - 10 + 1 = 50 wide and 29 - 10 + 1 = 20 high.
    EXPECT_EQ(Tarsk::Core::C2DRectangle(10, 10, 50, 20), selector.GetSelectorGraphics().GetSelection());
    Button(1, false);
    // The zoom is the widget's size over the selection's: 200 / 50 = 4 and 100 / 20 = 5, both
    // inside the 1 to 16 range.
    EXPECT_DOUBLE_EQ(4, xZoom.GetValue());
    EXPECT_DOUBLE_EQ(5, yZoom.GetValue());
    const double cx = (10 + 60) / 2.0 / 199;
    // The selection's centre, 35 / 199 of the width, must land in the middle of the zoomed view. A
    // point p appears at p * zoom - (zoom - 1) * offset, which makes the offset about 0.068.
    EXPECT_NEAR(0.5, cx * 4 - 3 * xOffset.GetValue(), 1e-12);
    EXPECT_FALSE(xZoom.IsCaptured());

    MoveTo(100, 50);
    Button(3, true);
    Button(3, false);
    EXPECT_DOUBLE_EQ(1, xZoom.GetValue());
    EXPECT_DOUBLE_EQ(1, yZoom.GetValue());
    EXPECT_DOUBLE_EQ(0, xOffset.GetValue());
    EXPECT_DOUBLE_EQ(0, yOffset.GetValue());
    m_pAdapter.reset();
}

}  // namespace
