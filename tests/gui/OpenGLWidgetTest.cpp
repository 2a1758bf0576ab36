// The OpenGL view under Xvfb with Mesa: its own X child window, the placeholder scene read back from the
// GL back buffer and from the screen, the camera's values and events, and the mouse gestures.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "gui/opengl/OpenGLWidget.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11View.h"
#include "tests/gui/OpenGLTestSupport.h"
#include "tests/gui/WidgetTestSupport.h"

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using namespace Tarsk::GUI;
using namespace Tarsk::GUI::OpenGL;
using namespace WidgetTest;

namespace
{

// A hand-made mouse event for calling the mouse target directly, without X. The left button always
// reads as held, so one type serves presses, drags and releases; bControl or bRight turns a drag
// from a turn into a pan.
class CFakeMouseEvent : public virtual IMouseEvent
{
public:
    CFakeMouseEvent(int x, int y, bool bControl = false, bool bRight = false)
        : m_Position(x, y), m_bControl(bControl), m_bRight(bRight)
    {
    }
    INativeEvent& GetNativeEvent() const override { return m_Dummy; }
    C2DPoint GetPosition() const override { return m_Position; }
    bool IsModifierKeyDown(int32_t index) const override { return index == ModifierControl && m_bControl; }
    bool IsButtonDown(int32_t index) const override { return index == ButtonLeft || (index == ButtonRight && m_bRight); }
    bool IsAnyButtonDown() const override { return true; }

private:
    C2DPoint m_Position;
    bool m_bControl;
    bool m_bRight;
    // Mutable because GetNativeEvent is const yet must hand out a non-const reference.
    mutable Private::CDummyEvent m_Dummy;
};

// The wheel counterpart of the fake mouse event: a delta in wheel steps, with Shift as the one
// modifier that can read as down.
class CFakeWheelEvent : public virtual IMouseWheelEvent
{
public:
    CFakeWheelEvent(int32_t delta, bool bShift) : m_Delta(delta), m_bShift(bShift) {}
    INativeEvent& GetNativeEvent() const override { return m_Dummy; }
    int32_t GetWheelDelta() const override { return m_Delta; }
    bool IsModifierKeyDown(int32_t index) const override { return index == ModifierShift && m_bShift; }

private:
    int32_t m_Delta;
    bool m_bShift;
    mutable Private::CDummyEvent m_Dummy;
};

// Appends its name to a shared log when executed.
class CNamedLogger : public Tarsk::Core::ICommand
{
public:
    CNamedLogger(std::vector<std::string>& log, std::string name) : m_Log(log), m_Name(std::move(name)) {}
    void Execute() override { m_Log.push_back(m_Name); }

private:
    // Held by reference, so the log has to outlive every logger that writes to it.
    std::vector<std::string>& m_Log;
    std::string m_Name;
};

// Logs the six camera events and the capture's edges of a widget.
class CCameraLog
{
public:
    // Registers logger i with provider i, so events fired before this object exists are not in the
    // log. Tests that set the camera afterwards clear the log before they check a gesture.
    explicit CCameraLog(COpenGLWidget& widget) : m_Widget(widget)
    {
        // The order must match the cases in Provider: index 2 is "tz" there too, and the last two
        // are the capture's edges.
        const char* names[] = {"tx", "ty", "tz", "rx", "ry", "rz", "begin", "end"};
        for (const char* name : names)
            m_Loggers.emplace_back(std::make_unique<CNamedLogger>(log, name));
        for (int i = 0; i < 8; ++i)
            Provider(i)->AddListener(*m_Loggers[size_t(i)]);
    }
    // The providers refer to loggers owned by this object, so they are detached before m_Loggers
    // is destroyed. This also means the widget must still be alive when the log goes out of scope.
    ~CCameraLog()
    {
        for (int i = 0; i < 8; ++i)
            Provider(i)->RemoveAllListeners(m_Loggers[size_t(i)].get());
    }
    // Declared before m_Loggers and therefore destroyed after it, so the loggers' references stay
    // valid to the end.
    std::vector<std::string> log;

private:
    Tarsk::Core::IEventProvider* Provider(int i)
    {
        switch (i)
        {
        case 0: return m_Widget.GetTranslationXEvent();
        case 1: return m_Widget.GetTranslationYEvent();
        case 2: return m_Widget.GetTranslationZEvent();
        case 3: return m_Widget.GetRotationXEvent();
        case 4: return m_Widget.GetRotationYEvent();
        case 5: return m_Widget.GetRotationZEvent();
        case 6: return m_Widget.GetCapture()->GetBeginCaptureEventProvider();
        // Index 7, the end of the capture, is the default so that every path returns a provider.
        default: return m_Widget.GetCapture()->GetEndCaptureEventProvider();
        }
    }
    COpenGLWidget& m_Widget;
    std::vector<std::unique_ptr<CNamedLogger>> m_Loggers;
};

// The order in which a reset is expected to report the camera values: translations first, then
// rotations, each x, y, z.
const std::vector<std::string> kAllSix = {"tx", "ty", "tz", "rx", "ry", "rz"};

// Keeps the pixels of the last frame, read from the back buffer before it is shown.
class CReadBackWidget : public COpenGLWidget
{
public:
    // Lets the base class draw first, then copies the result while the same GL context is still
    // current. The size and frame count are updated after the pixels, so a test that sees a new
    // count also finds matching pixels.
    void Render() override
    {
        COpenGLWidget::Render();
        const Tarsk::Core::C2DSize size = GetSize();
        pixels.assign(size_t(size.width) * size_t(size.height) * 4, 0);
        // Rows must follow each other without padding, because At computes offsets from width
        // alone.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, size.width, size.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        width = size.width;
        height = size.height;
        ++frames;
    }
    // (x, y) from the top left, as the user sees it.
    SPixel At(int x, int y) const
    {
        // glReadPixels delivers the bottom row first, so y is flipped. In a 200 x 200 frame, At(2,
        // 2) reads row 197 and starts at byte (197 * 200 + 2) * 4 = 157608. Neither coordinate is
        // range-checked, and a frame must have been drawn before.
        const size_t index = (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
        return SPixel{pixels[index], pixels[index + 1], pixels[index + 2]};
    }
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    // Counts finished frames since construction and never goes back; PaintFrames waits on it.
    int frames = 0;
};

class OpenGLWidgetOnScreen : public WidgetOnScreen
{
protected:
    // The driver is pinned before the base fixture sets anything up, so it is already held when a
    // test makes its first GL context.
    void SetUp() override
    {
        OpenGLTest::KeepGLDriverLoaded();
        WidgetOnScreen::SetUp();
    }
    // Position and size are set before Create, so the X child window can start with the right
    // frame. A failed Create is recorded but the widget is still returned, so a caller that
    // depends on the context has to check HasContext itself.
    CReadBackWidget* MakeGL(IWidget* pParent, const C2DRectangle& frame)
    {
        auto* pWidget = Keep(new CReadBackWidget);
        pWidget->SetPosition(frame.origin);
        pWidget->SetSize(frame.size);
        EXPECT_TRUE(pWidget->Create(pParent));
        return pWidget;
    }
    // The X children of a window, bottom to top.
    std::vector<Window> Children(Window window)
    {
        Window root = 0, parent = 0, *pChildren = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;
        // On failure the result stays empty. The child array belongs to the caller and is released
        // with XFree; it is null when the window has no children.
        if (XQueryTree(m_pDisplay, window, &root, &parent, &pChildren, &count))
            result.assign(pChildren, pChildren + count);
        if (pChildren)
            XFree(pChildren);
        return result;
    }
    // Invalidates the view, waits for the root to paint, then pumps until the view's total frame
    // count reaches frames. That is a total and not an increment: passing 1 is met by a frame
    // drawn earlier, so a test that needs a fresh one passes pWidget->frames + 1.
    bool PaintFrames(CReadBackWidget* pWidget, IWidget* pRoot, int frames)
    {
        pWidget->InvalidateAll();
        return WaitForPaint(pRoot) && PumpUntil([&] { return pWidget->frames >= frames; });
    }
};

// Compares exactly, without tolerance, so it suits only flat, unblended colours such as the pure
// red and black used here.
bool SameColor(const SPixel& pixel, int r, int g, int b)
{
    return pixel.r == r && pixel.g == g && pixel.b == b;
}

}  // namespace

TEST_F(OpenGLWidgetOnScreen, PlaceholderSceneShowsTheCubeFrontThroughItsOwnChildWindow)
{
    CIsolationWidget* pRoot = MakeRoot({0, 0, 300, 200});
    const Window rootWindow = RootXWindow(pRoot);
    ASSERT_NE(rootWindow, 0u);
    // Taken before the view exists, so windows the root may already have do not disturb the count
    // below.
    const std::vector<Window> before = Children(rootWindow);

    auto* pGL = new CReadBackWidget;
    Keep(pGL);
    // Without a context there is nothing to ask GL for, and the three strings must be empty rather
    // than null, since EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(pGL->GetGLVendor(), "");
    EXPECT_STREQ(pGL->GetGLRenderer(), "");
    EXPECT_STREQ(pGL->GetGLVersion(), "");
    pGL->SetPosition(C2DPoint(0, 0));
    pGL->SetSize({200, 200});
    ASSERT_TRUE(pGL->Create(pRoot));
    ASSERT_TRUE(pGL->HasContext());
    EXPECT_STRNE(pGL->GetGLVendor(), "");
    EXPECT_STRNE(pGL->GetGLRenderer(), "");
    EXPECT_STRNE(pGL->GetGLVersion(), "");

    // A plain native widget beside it adds no X window; the GL view adds exactly its own.
    MakeShow(pRoot, {210, 10, 80, 80}, nullptr);
    std::vector<Window> after = Children(rootWindow);
    ASSERT_EQ(after.size(), before.size() + 1);
    // XQueryTree lists children bottom to top, so the last entry is the topmost window.
    EXPECT_EQ(after.back(), pGL->GetGLWindow());

    // Moves the camera back from the scene, so that the cube's front and some background around it
    // are both in view.
    pGL->SetTranslationZ(-6);
    ASSERT_TRUE(PaintFrames(pGL, pRoot, 1));
    ASSERT_EQ(pGL->width, 200);
    // A point right of the centre lands on the red front face, while the corner checked next
    // misses the cube and shows the black background.
    EXPECT_TRUE(SameColor(pGL->At(170, 100), 255, 0, 0)) << pGL->At(170, 100).r << "," << pGL->At(170, 100).g;
    EXPECT_TRUE(SameColor(pGL->At(2, 2), 0, 0, 0));

    // What the screen shows: the swapped frame in the child window.
    XSync(m_pDisplay, False);
    // At only proves what was in the back buffer; reading the window itself proves that the
    // buffers were swapped. The XSync before it makes the server finish the requests sent so far.
    const SPixel screenRed = ReadPixel(m_pDisplay, pGL->GetGLWindow(), 170, 100);
    EXPECT_TRUE(SameColor(screenRed, 255, 0, 0)) << screenRed.r << "," << screenRed.g << "," << screenRed.b;
    SavePicture(m_pDisplay, pGL->GetGLWindow(), "OpenGLPlaceholderScene");
}

TEST_F(OpenGLWidgetOnScreen, ChildWindowFollowsFrameAndVisibility)
{
    CIsolationWidget* pRoot = MakeRoot({0, 0, 300, 200});
    CReadBackWidget* pGL = MakeGL(pRoot, {20, 30, 100, 80});
    ASSERT_TRUE(pGL->HasContext());
    // XGetGeometry reports the position relative to the parent window. The view sits directly in
    // the root, so these numbers equal its widget frame.
    auto geometry = [&](int& x, int& y, unsigned& w, unsigned& h) {
        Window root = 0;
        unsigned border = 0, depth = 0;
        XGetGeometry(m_pDisplay, pGL->GetGLWindow(), &root, &x, &y, &w, &h, &border, &depth);
    };
    auto mapped = [&] {
        XWindowAttributes attributes;
        XGetWindowAttributes(m_pDisplay, pGL->GetGLWindow(), &attributes);
        // A window that is mapped under an unmapped ancestor is IsUnviewable and counts as mapped
        // here, so this tests the window's own state and not whether it can be seen.
        return attributes.map_state != IsUnmapped;
    };
    int x = 0, y = 0;
    unsigned w = 0, h = 0;
    geometry(x, y, w, h);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 30);
    EXPECT_EQ(w, 100u);
    EXPECT_EQ(h, 80u);
    EXPECT_TRUE(mapped());

    pGL->SetPosition(C2DPoint(40, 10));
    pGL->SetSize({150, 120});
    // A few rounds of the event loop come before the check, so the test does not require the new
    // frame to reach the X server at once.
    Pump(3);
    geometry(x, y, w, h);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(w, 150u);
    EXPECT_EQ(h, 120u);

    pGL->SetVisible(false);
    Pump(2);
    EXPECT_FALSE(mapped());
    pGL->SetVisible(true);
    Pump(2);
    EXPECT_TRUE(mapped());
}

TEST_F(OpenGLWidgetOnScreen, ChildWindowFollowsItsAncestors)
{
    CIsolationWidget* pRoot = MakeRoot({0, 0, 300, 200});
    // The panel is a plain widget without an X window of its own. The GL window therefore hangs
    // directly in the root's window, and X will neither move nor hide it along with the panel: the
    // view has to do both.
    CShowWidget* pPanel = MakeShow(pRoot, {10, 10, 250, 180}, nullptr);
    CReadBackWidget* pGL = MakeGL(pPanel, {5, 5, 100, 80});
    ASSERT_TRUE(pGL->HasContext());
    auto origin = [&] {
        Window root = 0;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        XGetGeometry(m_pDisplay, pGL->GetGLWindow(), &root, &x, &y, &w, &h, &border, &depth);
        return C2DPoint(x, y);
    };
    auto mapped = [&] {
        XWindowAttributes attributes;
        XGetWindowAttributes(m_pDisplay, pGL->GetGLWindow(), &attributes);
        return attributes.map_state != IsUnmapped;
    };
    // The offsets of panel and view add up: 10 + 5 = 15 on both axes. After the panel moves to
    // (30, 20) the same sum gives (35, 25).
    EXPECT_EQ(origin(), C2DPoint(15, 15));
    pPanel->SetPosition(C2DPoint(30, 20));
    Pump(2);
    EXPECT_EQ(origin(), C2DPoint(35, 25));
    // Only the panel is hidden. The view's own visible flag is untouched, yet its X window must be
    // unmapped and must come back with the panel.
    pPanel->SetVisible(false);
    Pump(2);
    EXPECT_FALSE(mapped());
    pPanel->SetVisible(true);
    Pump(2);
    EXPECT_TRUE(mapped());
}

TEST_F(OpenGLWidgetOnScreen, ClearCurrentPutsBackTheContextThatWasCurrent)
{
    CIsolationWidget* pRoot = MakeRoot({0, 0, 300, 200});
    CReadBackWidget* pGL = MakeGL(pRoot, {0, 0, 100, 100});
    ASSERT_TRUE(pGL->HasContext());

    // Nothing current before: nothing current after.
    ASSERT_EQ(glXGetCurrentContext(), nullptr);
    // MakeCurrent and ClearCurrent form a pair: the first remembers what was current, which here
    // is nothing, and the second restores it.
    ASSERT_TRUE(pGL->MakeCurrent());
    EXPECT_NE(glXGetCurrentContext(), nullptr);
    pGL->ClearCurrent();
    EXPECT_EQ(glXGetCurrentContext(), nullptr);

    // A host's own context on its own window survives our drawing.
    int attributes[] = {GLX_RGBA, GLX_DEPTH_SIZE, 16, GLX_DOUBLEBUFFER, None};
    XVisualInfo* pVisual = glXChooseVisual(m_pDisplay, DefaultScreen(m_pDisplay), attributes);
    ASSERT_NE(pVisual, nullptr);
    XSetWindowAttributes windowAttributes{};
    // A window whose visual differs from its parent's needs a colormap made for that visual, or
    // XCreateWindow fails with BadMatch.
    windowAttributes.colormap =
        XCreateColormap(m_pDisplay, DefaultRootWindow(m_pDisplay), pVisual->visual, AllocNone);
    const Window hostWindow = XCreateWindow(m_pDisplay, DefaultRootWindow(m_pDisplay), 0, 0, 50, 50, 0,
                                            pVisual->depth, InputOutput, pVisual->visual, CWColormap, &windowAttributes);
    GLXContext hostContext = glXCreateContext(m_pDisplay, pVisual, nullptr, True);
    ASSERT_NE(hostContext, nullptr);
    ASSERT_TRUE(glXMakeCurrent(m_pDisplay, hostWindow, hostContext));
    // Asks for one frame more than already drawn, so the view is sure to have used its own context
    // while the host's was current.
    ASSERT_TRUE(PaintFrames(pGL, pRoot, pGL->frames + 1));
    EXPECT_EQ(glXGetCurrentContext(), hostContext);
    // The drawable is checked as well, because restoring the context on the wrong window would
    // send the host's later drawing elsewhere.
    EXPECT_EQ(glXGetCurrentDrawable(), hostWindow);
    // The context is released before it is destroyed, since GLX puts off destroying one that is
    // still current. Only then do its window and colormap go.
    glXMakeCurrent(m_pDisplay, None, nullptr);
    glXDestroyContext(m_pDisplay, hostContext);
    XDestroyWindow(m_pDisplay, hostWindow);
    XFreeColormap(m_pDisplay, windowAttributes.colormap);
    XFree(pVisual);
}

TEST_F(OpenGLWidgetOnScreen, RealWheelAndRightClickReachTheViewThroughItsWindow)
{
    CIsolationWidget* pRoot = MakeRoot({0, 0, 300, 200});
    CReadBackWidget* pGL = MakeGL(pRoot, {50, 20, 200, 160});
    ASSERT_TRUE(WaitForPaint(pRoot));
    CCameraLog events(*pGL);
    pGL->SetTranslationZ(-2);
    // The setter above has logged a "tz" of its own, which must not count as part of the wheel
    // gesture.
    events.log.clear();
    const C2DPoint point = OnScreen(pGL, 100, 80);
    m_pInput->MovePointer(point.x, point.y);
    m_pInput->Click(4);  // wheel away from the user
    m_pInput->Sync();
    // The click travels through the X server and arrives some time later. Since "end" is the last
    // event of a gesture, waiting for it means the whole gesture has been handled.
    ASSERT_TRUE(PumpUntil([&] { return !events.log.empty() && events.log.back() == "end"; }));
    // One step away from the user takes 0.3 off: -2 - 0.3 = -2.3.
    EXPECT_FLOAT_EQ(pGL->GetTranslationZ(), -2.3f);
    EXPECT_EQ(events.log, (std::vector<std::string>{"begin", "tz", "end"}));

    events.log.clear();
    // X button 3 is the right button, which resets the camera.
    m_pInput->Click(3);
    m_pInput->Sync();
    // A full reset logs eight entries: "begin", the six camera values and "end".
    ASSERT_TRUE(PumpUntil([&] { return events.log.size() >= 8; }));
    EXPECT_EQ(events.log, (std::vector<std::string>{"begin", "tx", "ty", "tz", "rx", "ry", "rz", "end"}));
    EXPECT_FLOAT_EQ(pGL->GetTranslationZ(), 0.0f);
}

TEST(OpenGLWidgetCamera, WheelStepsAndClampsWhileSettersTakeAnyValue)
{
    struct SCase
    {
        float startZ;
        int32_t delta;
        bool bShift;
        float expectedZ;
        bool bNotifies;
    };
    // The wheel moves z by 0.3 a step, or 0.03 with Shift, and keeps it within -10 to 0. From -9.9
    // a step would reach -10.2 and so stops at -10. The "tz" event depends on whether the value
    // really changed and not on whether the wheel moved.
    const SCase cases[] = {
        {-2.0f, 1, false, -2.3f, true},    // the plain step
        {-2.0f, 1, true, -2.03f, true},    // Shift is fine
        {-2.0f, -1, false, -1.7f, true},   // towards the viewer
        {-9.9f, 1, false, -10.0f, true},   // stops at the far end
        {-10.0f, 3, false, -10.0f, false}, // already there
        {-0.1f, -1, false, 0.0f, true},    // stops at the near end
        {-20.0f, 0, false, -10.0f, true},  // a set value outside the range is pulled back in
        {-5.0f, 0, false, -5.0f, false},   // a zero delta inside the range changes nothing
    };
    for (const SCase& c : cases)
    {
        COpenGLWidget widget;
        widget.SetTranslationZ(c.startZ);
        EXPECT_FLOAT_EQ(widget.GetTranslationZ(), c.startZ);  // any value goes through the setter
        // Attached after the start value is set, so only the wheel's events are logged.
        CCameraLog events(widget);
        widget.GetMouseTarget()->OnMouseWheel(CFakeWheelEvent(c.delta, c.bShift));
        EXPECT_NEAR(widget.GetTranslationZ(), c.expectedZ, 1e-6) << c.startZ << " " << c.delta;
        // The capture's edges are expected in every case, even when z stays where it was.
        std::vector<std::string> expected{"begin"};
        if (c.bNotifies)
            expected.push_back("tz");
        expected.push_back("end");
        EXPECT_EQ(events.log, expected) << c.startZ << " " << c.delta;
    }
}

TEST(OpenGLWidgetCamera, RightClickResetsAndNotifiesAllSixInOneGesture)
{
    COpenGLWidget widget;
    CCameraLog events(widget);
    // At the defaults already: still every event.
    widget.GetMouseTarget()->OnRightButtonDown(CFakeMouseEvent(5, 5));
    std::vector<std::string> expected{"begin"};
    expected.insert(expected.end(), kAllSix.begin(), kAllSix.end());
    expected.push_back("end");
    EXPECT_EQ(events.log, expected);

    // Changing a default leaves the current camera alone; the values take effect at the next
    // reset. The right click below must then bring back -4 and 45, and 0 for the values whose
    // defaults were not touched.
    widget.SetDefaultTranslationZ(-4);
    widget.SetDefaultRotationY(45);
    widget.SetTranslationX(3);
    widget.SetRotationX(10);
    events.log.clear();
    widget.GetMouseTarget()->OnRightButtonDown(CFakeMouseEvent(5, 5));
    EXPECT_EQ(events.log, expected);
    EXPECT_FLOAT_EQ(widget.GetTranslationX(), 0);
    EXPECT_FLOAT_EQ(widget.GetTranslationZ(), -4);
    EXPECT_FLOAT_EQ(widget.GetRotationX(), 0);
    EXPECT_NEAR(widget.GetRotationY(), 45, 1e-4);
}

TEST(OpenGLWidgetCamera, SettersNotifyOnlyRealChangesAndResetNotifiesInOrder)
{
    COpenGLWidget widget;
    CCameraLog events(widget);
    widget.SetRotationX(30);
    EXPECT_NEAR(widget.GetRotationX(), 30.0f, 1e-5);
    // Setting the value it already has must stay silent. Of the five setter calls here two are
    // repeats, which leaves three log entries.
    widget.SetRotationX(30);
    widget.SetTranslationY(1.5f);
    widget.SetTranslationY(1.5f);
    widget.SetRotationZ(-90);
    EXPECT_NEAR(widget.GetRotationZ(), -90.0f, 1e-4);
    EXPECT_EQ(events.log, (std::vector<std::string>{"rx", "ty", "rz"}));

    // Ratios and defaults notify nothing.
    events.log.clear();
    widget.SetXRatio(2);
    widget.SetDefaultRotationX(10);
    widget.SetDefaultTranslationX(1);
    EXPECT_FLOAT_EQ(widget.GetXRatio(), 2);
    EXPECT_TRUE(events.log.empty());

    // Called directly, the reset reports all six values, changed or not, but no "begin" and "end":
    // those come from the mouse gesture around it. It also picks up the defaults of 10 and 1 set
    // above.
    widget.ResetView();
    EXPECT_EQ(events.log, kAllSix);
    EXPECT_NEAR(widget.GetRotationX(), 10.0f, 1e-5);
    EXPECT_FLOAT_EQ(widget.GetTranslationX(), 1);
}

TEST(OpenGLWidgetCamera, DecompositionRebuildsTheRotationMatrix)
{
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 random(20261216);
    std::uniform_real_distribution<float> wide(-179.9f, 179.9f);
    // The y angle stays away from 90 degrees, where turns about x and z can no longer be told
    // apart. That case gets its own exact matrices below.
    std::uniform_real_distribution<float> narrow(-89.0f, 89.0f);
    const float toRadians = 0.017453292519943295f;
    // Takes a matrix apart into angles and builds it again. The matrices are compared and not the
    // angles, because different angle triples can describe the same rotation.
    auto check = [](const float m[16], const char* what) {
        float rx = 0, ry = 0, rz = 0;
        COpenGLWidget::DecomposeRotationMatrix(m, rx, ry, rz);
        float rebuilt[16];
        COpenGLWidget::BuildRotationMatrix(rx, ry, rz, rebuilt);
        // The ASSERT inside leaves only this lambda, so after a mismatch the loops outside go on
        // with the next matrix.
        for (int i = 0; i < 16; ++i)
            ASSERT_NEAR(rebuilt[i], m[i], 1e-5) << what << " element " << i;
    };
    for (int i = 0; i < 2000; ++i)
    {
        float m[16];
        COpenGLWidget::BuildRotationMatrix(wide(random) * toRadians, narrow(random) * toRadians,
                                           wide(random) * toRadians, m);
        check(m, "random");
    }
    // Looking straight along x: m[8] is exactly -1 or 1.
    for (const float sign : {1.0f, -1.0f})
        for (const float rx : {0.0f, 0.7f, -2.5f})
        {
            // The cosine of a rounded 90 degrees is not exactly 0, so the matrix is written out by
            // hand. With sign 1 and rx 0 its first three columns are (0, 0, 1), (0, 1, 0) and (-1,
            // 0, 0), which puts -1 in m[8].
            const float c = std::cos(rx), s = std::sin(rx);
            // Rx(-rx) * Ry(-sign * 90 degrees), built exactly.
            const float m[16] = {0, sign * s, sign * c, 0, 0, c, -s, 0, -sign, 0, 0, 0, 0, 0, 0, 1};
            check(m, "gimbal");
        }
}

TEST_F(OpenGLWidgetOnScreen, ControlDragPansKeepingThePointUnderTheCursor)
{
    CIsolationWidget* pRoot = MakeRoot({0, 0, 300, 200});
    CReadBackWidget* pGL = MakeGL(pRoot, {0, 0, 200, 160});
    ASSERT_TRUE(pGL->HasContext());
    pGL->SetTranslationZ(-5);
    pGL->SetTranslationX(0.25f);
    CCameraLog events(*pGL);
    IMouseTarget* pTarget = pGL->GetMouseTarget();

    // The expected move from GLU with the view's own projection.
    ASSERT_TRUE(pGL->MakeCurrent());
    // Both are state of the view's context, so they are read between MakeCurrent and ClearCurrent.
    GLint viewport[4];
    GLdouble projection[16];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    pGL->ClearCurrent();
    // With an identity model-view matrix gluUnProject answers in eye coordinates, where the plane
    // through the scene's origin lies at z = -5, the translation set above.
    const GLdouble identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    auto onPlane = [&](int x, int y, double& px, double& py) {
        double x0, y0, z0, x1, y1, z1;
        // Depth 0 and depth 1 give the points on the near and far planes below the same pixel, and
        // so the ray through it.
        gluUnProject(x, y, 0, identity, projection, viewport, &x0, &y0, &z0);
        gluUnProject(x, y, 1, identity, projection, viewport, &x1, &y1, &z1);
        // Solves z0 + t * (z1 - z0) = -5. If the near point were at -1 and the far one at -101, t
        // would be 4 / 100 = 0.04.
        const double t = (z0 - -5.0) / (z0 - z1);
        px = x0 + t * (x1 - x0);
        py = y0 + t * (y1 - y0);
    };
    double qx, qy, px, py;
    onPlane(60, 50, qx, qy);
    onPlane(110, 90, px, py);

    pTarget->OnLeftButtonDown(CFakeMouseEvent(60, 50));
    // Control is down only in the drag event, not in the press before it, so the choice between
    // pan and turn is made from the drag.
    pTarget->OnMouseDrag(CFakeMouseEvent(110, 90, true));
    pTarget->OnLeftButtonUp(CFakeMouseEvent(110, 90));
    EXPECT_NEAR(pGL->GetTranslationX(), 0.25 + (px - qx), 1e-4);
    // onPlane passes y counted from the top, while GLU counts from the bottom, so its y
    // differences have the opposite sign. Dragging down from 50 to 90 gives py > qy, and the scene
    // must move down, by qy - py.
    EXPECT_NEAR(pGL->GetTranslationY(), qy - py, 1e-4);
    EXPECT_FLOAT_EQ(pGL->GetTranslationZ(), -5);
    EXPECT_EQ(events.log, (std::vector<std::string>{"begin", "tx", "ty", "end"}));
    EXPECT_FLOAT_EQ(pGL->GetRotationX(), 0);

    // Both buttons pan too.
    events.log.clear();
    pTarget->OnLeftButtonDown(CFakeMouseEvent(110, 90));
    // Retraces the first drag backwards with the right button held in place of Control, so the
    // translation must return to its start of (0.25, 0).
    pTarget->OnMouseDrag(CFakeMouseEvent(60, 50, false, true));
    pTarget->OnLeftButtonUp(CFakeMouseEvent(60, 50));
    EXPECT_NEAR(pGL->GetTranslationX(), 0.25, 1e-4);
    EXPECT_NEAR(pGL->GetTranslationY(), 0, 1e-4);
    EXPECT_EQ(events.log, (std::vector<std::string>{"begin", "tx", "ty", "end"}));
}

TEST_F(OpenGLWidgetOnScreen, LeftDragTurnsAndStillOrTinyDragsDoNothing)
{
    CIsolationWidget* pRoot = MakeRoot({0, 0, 300, 200});
    CReadBackWidget* pGL = MakeGL(pRoot, {0, 0, 200, 160});
    ASSERT_TRUE(pGL->HasContext());
    pGL->SetTranslationZ(-5);
    CCameraLog events(*pGL);
    IMouseTarget* pTarget = pGL->GetMouseTarget();

    // Sideways from the centre: a turn about the y axis.
    pTarget->OnLeftButtonDown(CFakeMouseEvent(100, 80));
    pTarget->OnMouseDrag(CFakeMouseEvent(130, 80));
    pTarget->OnLeftButtonUp(CFakeMouseEvent(130, 80));
    // A turn reports all three angles together, although here x and z stay at about 0.
    EXPECT_EQ(events.log, (std::vector<std::string>{"begin", "rx", "ry", "rz", "end"}));
    EXPECT_NEAR(pGL->GetRotationX(), 0, 1e-3);
    EXPECT_LT(pGL->GetRotationY(), -1.0f);  // the scene turns with the pointer: its front goes right
    EXPECT_NEAR(pGL->GetRotationZ(), 0, 1e-3);

    // A drag back to where it started turns nothing and notifies nothing; so does a drag without a press.
    const float ry = pGL->GetRotationY();
    events.log.clear();
    pTarget->OnLeftButtonDown(CFakeMouseEvent(70, 40));
    pTarget->OnMouseDrag(CFakeMouseEvent(70, 40));
    pTarget->OnLeftButtonUp(CFakeMouseEvent(70, 40));
    // The button was released just before, so this drag belongs to no gesture and must be ignored
    // despite its distance.
    pTarget->OnMouseDrag(CFakeMouseEvent(150, 150));
    EXPECT_EQ(events.log, (std::vector<std::string>{"begin", "end"}));
    EXPECT_FLOAT_EQ(pGL->GetRotationY(), ry);

    // A view smaller than 2 x 2 ignores drags.
    pGL->SetSize({1, 1});
    Pump(2);
    events.log.clear();
    pTarget->OnLeftButtonDown(CFakeMouseEvent(0, 0));
    pTarget->OnMouseDrag(CFakeMouseEvent(1, 0, true));
    pTarget->OnMouseDrag(CFakeMouseEvent(0, 1));
    pTarget->OnLeftButtonUp(CFakeMouseEvent(0, 1));
    EXPECT_EQ(events.log, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(OpenGLWidgetOnScreen, ViewMadeStraightInTheHostWindowDrawsInsideItsOwnWindow)
{
    CReadBackWidget* pGL = MakeGL(m_pHostWidget, {20, 10, 120, 100});
    ASSERT_TRUE(pGL->HasContext());
    // Two windows are nested here: the one the view gets as a top-level inside the host, and the
    // GL window, which must be its only child.
    const Window own = RootXWindow(pGL);
    ASSERT_NE(own, 0u);
    EXPECT_EQ(Children(own), std::vector<Window>{pGL->GetGLWindow()});
    pGL->SetTranslationZ(-6);
    // The view is its own root in this test, so it is passed for both roles.
    ASSERT_TRUE(PaintFrames(pGL, pGL, 1));
    XSync(m_pDisplay, False);
    const SPixel corner = ReadPixel(m_pDisplay, pGL->GetGLWindow(), 2, 2);
    EXPECT_TRUE(SameColor(corner, 0, 0, 0));
    EXPECT_EQ(pGL->width, 120);
}

TEST(OpenGLWidgetCamera, WithoutContextDragsChangeNothing)
{
    COpenGLWidget widget;
    // The widget is given a size but never created, so the drags cannot be ignored merely because
    // the view is too small.
    widget.SetSize({100, 100});
    EXPECT_FALSE(widget.HasContext());
    EXPECT_FALSE(widget.MakeCurrent());
    // Follows a MakeCurrent that failed, so there is nothing to undo and the call must do no harm.
    widget.ClearCurrent();
    CCameraLog events(widget);
    IMouseTarget* pTarget = widget.GetMouseTarget();
    pTarget->OnLeftButtonDown(CFakeMouseEvent(10, 10));
    pTarget->OnMouseDrag(CFakeMouseEvent(60, 30));
    // Control makes this a pan, so turning and panning are both tried without a context. Each
    // needs the view's projection or size, and neither may report a change.
    pTarget->OnMouseDrag(CFakeMouseEvent(20, 70, true));
    pTarget->OnLeftButtonUp(CFakeMouseEvent(20, 70));
    EXPECT_EQ(events.log, (std::vector<std::string>{"begin", "end"}));
    EXPECT_STREQ(widget.GetGLVendor(), "");
}

TEST_F(OpenGLWidgetOnScreen, ViewMovedToAnotherTopLevelTakesItsWindowAlong)
{
    CIsolationWidget* pFirst = MakeRoot({0, 0, 150, 200});
    CIsolationWidget* pSecond = MakeRoot({150, 0, 150, 200});
    CReadBackWidget* pGL = MakeGL(pFirst, {10, 10, 100, 100});
    ASSERT_TRUE(pGL->HasContext());
    // Asks the X server for the parent, so the result does not depend on what the widgets believe.
    auto parentOf = [&](Window window) {
        Window root = 0, parent = 0, *pChildren = nullptr;
        unsigned int count = 0;
        XQueryTree(m_pDisplay, window, &root, &parent, &pChildren, &count);
        if (pChildren)
            XFree(pChildren);
        return parent;
    };
    EXPECT_EQ(parentOf(pGL->GetGLWindow()), RootXWindow(pFirst));

    auto* pView = CX11View::FromObject(static_cast<CX11Object*>(pGL->GetNativeHandle()));
    auto* pSecondView = CX11View::FromObject(static_cast<CX11Object*>(pSecond->GetNativeHandle()));
    // Moves the native view straight into the other top-level, without creating the widget again.
    // The GL window has to follow by itself.
    ASSERT_TRUE(pSecondView->AddSubview(pView));
    ASSERT_TRUE(pGL->HasContext());
    EXPECT_EQ(parentOf(pGL->GetGLWindow()), RootXWindow(pSecond));
    // Nothing may stay behind: the first root has no X children left once the view has gone.
    EXPECT_TRUE(Children(RootXWindow(pFirst)).empty());
    pGL->SetTranslationZ(-6);
    // One frame beyond the current count, so a frame drawn before the move cannot satisfy the
    // wait.
    ASSERT_TRUE(PaintFrames(pGL, pSecond, pGL->frames + 1));
    EXPECT_TRUE(SameColor(pGL->At(2, 2), 0, 0, 0));
}
