/*
 * Checks the joystick, scratch pad and slider with real pointer input on an X server. The fixture
 * opens a host window on its own display connection, builds a root widget inside it and shows the
 * tested light widget through an adapter. Pointer moves and button presses go out through XTEST,
 * come back as X events and are handled when the helpers pump the event loop. Expectations
 * therefore follow a pump, and teardown runs from the adapter outwards to the host window.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>

#include "gui/IsolationWidget.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/Widget.h"
#include "gui/WidgetAdapter.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11ViewHost.h"
#include "tests/support/XTestInput.h"
#include "tests/support/XvfbServer.h"
#include "tests/widgets/LinearWidgetsInput.h"
#include "tests/widgets/LinearWidgetsTestSupport.h"
#include "widgets/ImageJoystick.h"
#include "widgets/LinearSlider.h"
#include "widgets/ScratchPad.h"

// Xlib after GoogleTest.
#include <X11/Xlib.h>

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using namespace Tarsk::GUI;
using namespace Tarsk::DataModel::GUIWidgets;
using namespace LinearWidgetsTest;

namespace
{

// Runs the loop until the condition holds or the passes run out, and returns the condition's last
// result. The default of 400 passes sleeps 2 ms each, about 0.8 s at most. The condition is
// checked once more after the last sleep, so it may be called passes + 1 times.
bool PumpUntilDone(const std::function<bool()>& condition, int passes = 400)
{
    CX11EventLoop& loop = CX11EventLoop::Get();
    for (int i = 0; i < passes; ++i)
    {
        // The display may not be open when teardown follows a failed setup. XSync waits until the
        // server has handled earlier requests, and False keeps the queued events for RunPending.
        if (loop.GetDisplay())
            XSync(loop.GetDisplay(), False);
        loop.RunPending();
        if (condition())
            return true;
        usleep(2000);
    }
    return condition();
}

void PumpPasses(int passes = 6)
{
    int n = 0;
    // The condition counts its own calls, so it turns true on the last pass: six passes run the
    // loop six times and sleep five times.
    PumpUntilDone([&n, passes] { return ++n >= passes; }, passes);
}

// Light widgets shown by an adapter in a host window at (40, 40) on the screen, driven through XTEST.
class LinearWidgetsOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        ASSERT_TRUE(CX11EventLoop::Get().OpenDisplay());
        m_pInput = std::make_unique<TarskTest::CXTestInput>();
        ASSERT_TRUE(m_pInput->IsValid());
        // The host window belongs to a second connection, so it is foreign to the event loop's own
        // display.
        m_pHostDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(m_pHostDisplay, nullptr);
        m_Host = XCreateSimpleWindow(m_pHostDisplay, DefaultRootWindow(m_pHostDisplay), 40, 40, 300, 200, 0,
                                     0, 0xFFFFFF);
        XMapWindow(m_pHostDisplay, m_Host);
        // The server must know the window before its id is used from the other connection, as
        // requests from two connections have no fixed order.
        XSync(m_pHostDisplay, False);
        IWidget* pHost = GetOrAdaptWidget(Tarsk::GUI::Private::GetForeignView(m_Host));
        ASSERT_NE(pHost, nullptr);
        m_pRoot = std::make_unique<CIsolationWidget>();
        m_pRoot->SetSize(C2DSize(300, 200));
        ASSERT_TRUE(m_pRoot->Create(pHost));
    }

    void TearDown() override
    {
        // The adapter is created inside the root and the root inside the host window, so they are
        // released in the opposite order.
        m_pAdapter.reset();
        m_pRoot.reset();
        // TearDown also runs when an assertion stops SetUp, possibly before this connection was
        // opened.
        if (m_pHostDisplay)
        {
            XDestroyWindow(m_pHostDisplay, m_Host);
            XSync(m_pHostDisplay, False);
            const unsigned long host = m_Host;
            // The loop hears of the window's destruction through an event, so it is pumped until
            // the foreign view for this id is gone. That keeps one test's view out of the next.
            PumpUntilDone([host] { return Tarsk::GUI::Private::FindForeignView(host) == nullptr; });
            XCloseDisplay(m_pHostDisplay);
        }
        PumpPasses(2);
    }

    void Show(ILightWidget* pWidget)
    {
        // The adapter is a fixture member and outlives the test body, while the shown widget is a
        // local there. This is why each test resets the adapter before it ends.
        m_pAdapter = std::make_unique<CLightWidgetAdapter>(pWidget, false);
        ASSERT_TRUE(m_pAdapter->Create(m_pRoot.get()));
        PumpPasses(20);
    }

    void MoveTo(int x, int y)
    {
        C2DPoint point(x, y);
        // XTEST moves the pointer in screen coordinates, so the widget point is converted in place
        // first.
        CWidget::ClientToScreen(m_pAdapter.get(), point);
        m_pInput->MovePointer(point.x, point.y);
        m_pInput->Sync();
        PumpPasses();
    }
    void Button(bool press)
    {
        if (press)
            m_pInput->PressButton(1);
        else
            m_pInput->ReleaseButton(1);
        m_pInput->Sync();
        PumpPasses();
    }
    void Drag(int x0, int y0, int x1, int y1)
    {
        MoveTo(x0, y0);
        Button(true);
        // The stop halfway gives the widget a move before the final one while the button is held,
        // as in a real drag: from (50, 50) to (70, 50) it passes (60, 50).
        MoveTo((x0 + x1) / 2, (y0 + y1) / 2);
        MoveTo(x1, y1);
        Button(false);
    }

    std::unique_ptr<TarskTest::CXTestInput> m_pInput;
    Display* m_pHostDisplay = nullptr;
    Window m_Host = 0;
    std::unique_ptr<CIsolationWidget> m_pRoot;
    std::unique_ptr<CLightWidgetAdapter> m_pAdapter;
};

}  // namespace

// A joystick over a scratch pad: the handle drags the joystick, any other point the pad below.
TEST_F(LinearWidgetsOnScreen, JoystickTakesOnlyItsHandleAndThePadBelowTheRest)
{
    SParam padX(0.5, 0.5), padY(0.5, 0.5), padZ;
    CParamScratchPad pad(&padX.param, &padY.param, &padZ.param);
    pad.SetSize(C2DSize(300, 200));
    SParam x(0.5, 0.5), y(0.5, 0.5), z;
    CGUIImageParamJoystick stick(&x.param, &y.param, &z.param);
    auto handle = MakeSolid(20, 20, kGreen);
    // Every look gets the same image, so the handle's shape does not change with the widget's
    // state.
    for (int32_t look = 0; look < CImageJoystickGraphics::kLooksCount; ++look)
        stick.GetJoystickGraphics().SetImage(look, handle.get(), nullptr);
    stick.SetSize(C2DSize(100, 100));
    stick.GetJoystickGraphics().SetXMargin(10);
    stick.GetJoystickGraphics().SetYMargin(10);
    pad.AddChild(&stick, false);
    Show(&pad);

    // The handle spans (40, 40) to (60, 60); dragging it by 20 px right moves x by 20 of 80 pixels.
    Drag(50, 50, 70, 50);
    // 0.5 + 20 / 80 = 0.75; y stays because the drag is level.
    EXPECT_NEAR(0.75, x.Value(), 1e-9);
    EXPECT_NEAR(0.5, y.Value(), 1e-9);
    // The pad lies under the handle too, so its unchanged value shows that the joystick kept the
    // drag to itself.
    EXPECT_EQ(0.5, padX.Value());
    EXPECT_EQ(1, x.ends.count);

    // Inside the joystick but off the handle: the pad takes the drag (40 px for the whole range).
    Drag(20, 80, 30, 70);
    EXPECT_NEAR(0.75, x.Value(), 1e-9);
    EXPECT_NEAR(0.75, padX.Value(), 1e-9);
    EXPECT_NEAR(0.75, padY.Value(), 1e-9);

    // "E" opens the fine-edit dialog of z, whose gesture lasts as long as the window.
    const CKeyEvent e(KeyCharacter, 'e');
    // The keys go straight to the pad's handler, so this part does not depend on keyboard focus.
    pad.GetKeyboardHandler()->OnKeyDown(e);
    pad.GetKeyboardHandler()->OnKeyUp(e);
    PumpPasses();
    CGUISysParamFineEditDialog* pDialog = pad.GetKeyboardControl().GetFineEditDialog();
    // A fatal check, because the pointer is used below.
    ASSERT_NE(nullptr, pDialog);
    EXPECT_EQ(1, padZ.begins.count);
    EXPECT_EQ(0, padZ.ends.count);
    pDialog->Close();
    // The end of the gesture is checked after the loop has run, so closing may finish there.
    PumpPasses();
    EXPECT_EQ(1, padZ.ends.count);
    // The joystick is declared after the pad and so destroyed before it. Removing it first keeps
    // the pad from holding a dead child.
    pad.RemoveChild(&stick);
    m_pAdapter.reset();
}

TEST_F(LinearWidgetsOnScreen, SliderJumpsToTheTrackAndFollowsTheDrag)
{
    SParam value(0.0, 0.0);
    CSkinLinearParamSlider slider(&value.param);
    slider.SetOrientation(true);
    auto plain = MakeSolid(101, 6, kBlue), selected = MakeSolid(101, 6, kRed), thumb = MakeSolid(11, 10, kGreen);
    CSkinParamLinearSliderGraphics& g = slider.GetSliderGraphics();
    for (int32_t state = 0; state < CSkinParamLinearSliderGraphics::kImagesCount; ++state)
    {
        g.GetTrack().GetImages().SetImage(state, plain.get(), nullptr);
        g.GetTrack().GetSelectedImages().SetImage(state, selected.get(), nullptr);
        g.GetThumb().GetCatalog().SetImage(state, thumb.get(), nullptr);
    }
    // The size is worked out from the images, so it comes after they are set and before the slider
    // takes it.
    g.UpdateSize();
    slider.SetSize(g.GetSize());
    Show(&slider);

    // The track starts at x 5 of the slider: a press at track x 50 jumps there, the drag goes on.
    MoveTo(5 + 50, 5);
    Button(true);
    // Read with the button still down: the jump comes from the press, not from the release.
    EXPECT_NEAR(50.0 / 101, value.Value(), 1e-9);
    MoveTo(5 + 70, 5);
    // The drag continues from the value reached by the jump: 20 px more gives 50/101 + 20/101.
    EXPECT_NEAR(70.0 / 101, value.Value(), 1e-9);
    Button(false);
    // The jump and the drag share one gesture.
    EXPECT_EQ(1, value.begins.count);
    EXPECT_EQ(1, value.ends.count);
    m_pAdapter.reset();
}
