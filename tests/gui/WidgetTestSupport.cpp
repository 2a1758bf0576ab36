/*
 * Puts widgets into a window that a second X connection owns and checks them from outside, through
 * the server. SetUp opens the loop's display, makes the foreign window and adapts it to a widget;
 * the Make helpers create widgets below that one, and the pixel helpers read the result back.
 * Painting and events arrive through the loop, so a test has to pump before it reads. TearDown
 * goes backwards: widgets, window, connection.
 */
#include <gtest/gtest.h>

#include "tests/gui/WidgetTestSupport.h"

#include <unistd.h>

#include <chrono>
#include <string>

#include "gui/x11/OSXNativeEvents.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/XvfbServer.h"

#include <X11/Xutil.h>

namespace WidgetTest
{

bool CLoggingKeyboardTarget::WantsKey(const Tarsk::GUI::IKeyEvent& event)
{
    // An empty list wants no key. The two log methods below don't consult the list; they record
    // what they are handed.
    for (int32_t code : wanted)
        if (code == event.GetKeyCode())
            return true;
    return false;
}

void CLoggingKeyboardTarget::OnKeyDown(const Tarsk::GUI::IKeyEvent& event)
{
    log.push_back("down " + std::to_string(event.GetKeyCode()));
}

void CLoggingKeyboardTarget::OnKeyUp(const Tarsk::GUI::IKeyEvent& event)
{
    log.push_back("up " + std::to_string(event.GetKeyCode()));
}

CShowWidget::~CShowWidget()
{
    // The view goes before the graphics it shows.
    DestroyNative();
}

Tarsk::GUI::IMouseTarget* CShowWidget::GetMouseTarget()
{
    return pMouse ? static_cast<Tarsk::GUI::IMouseTarget*>(pMouse) : CCustomWidget::GetMouseTarget();
}

Tarsk::GUI::IKeyboardTarget* CShowWidget::GetKeyboardTarget()
{
    return pKeyboard ? static_cast<Tarsk::GUI::IKeyboardTarget*>(pKeyboard) : CCustomWidget::GetKeyboardTarget();
}

void CShowWidget::OnFrameChanged()
{
    CCustomWidget::OnFrameChanged();
    // The constructor accepts null graphics, and such a widget has nothing to resize.
    if (m_pGraphics)
        m_pGraphics->SetSize(GetSize());
}

bool PumpUntil(const std::function<bool()>& condition, int32_t passes)
{
    Tarsk::GUI::CX11EventLoop& loop = Tarsk::GUI::CX11EventLoop::Get();
    // The given passes, and on a busy machine at least 10 ms for each: the server and the timers may
    // wait for a core.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(10) * passes;
    // It gives up once both limits are used up. With 400 passes the sleeps alone add up to 0.8 s,
    // but the deadline keeps the loop going for 4 s.
    for (int32_t i = 0; i < passes || std::chrono::steady_clock::now() < deadline; ++i)
    {
        // XSync waits until the server has handled the requests sent so far, so the events they
        // cause are queued before RunPending looks.
        if (loop.GetDisplay())
            XSync(loop.GetDisplay(), False);
        loop.RunPending();
        if (condition())
            return true;
        usleep(2000);
    }
    return condition();
}

void Pump(int32_t passes)
{
    int32_t n = 0;
    // The condition counts its own calls, one a pass, so Pump(5) ends in the fifth pass after four
    // sleeps and doesn't wait for the 50 ms deadline.
    PumpUntil([&n, passes] { return ++n >= passes; }, passes);
}

SPixel ReadPixel(Display* pDisplay, unsigned long window, int x, int y)
{
    // A failed read leaves -1 in the channels, which can't be mistaken for black or another real
    // colour.
    SPixel pixel;
    XImage* pImage = XGetImage(pDisplay, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!pImage)
        return pixel;
    // The shifts expect a 0xRRGGBB pixel: 0x336699 gives 51, 102, 153.
    const unsigned long value = XGetPixel(pImage, 0, 0);
    pixel.r = int((value >> 16) & 0xFF);
    pixel.g = int((value >> 8) & 0xFF);
    pixel.b = int(value & 0xFF);
    XDestroyImage(pImage);
    return pixel;
}

void SavePicture(Display* pDisplay, unsigned long window, const char* name)
{
    TarskTest::SaveWindowPicture(pDisplay, window, name);
}

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using namespace Tarsk::GUI;

void WidgetOnScreen::SetUp()
{
    TARSK_REQUIRE_XVFB();
    ASSERT_TRUE(CX11EventLoop::Get().OpenDisplay());
    m_pDisplay = CX11EventLoop::Get().GetDisplay();
    m_pInput = std::make_unique<TarskTest::CXTestInput>();
    ASSERT_TRUE(m_pInput->IsValid());
    CX11ClickCounter::Get().Reset();
    // The host's editor window, on a connection of its own as a host would have it.
    m_pHostDisplay = XOpenDisplay(nullptr);
    ASSERT_NE(m_pHostDisplay, nullptr);
    m_Host = XCreateSimpleWindow(m_pHostDisplay, DefaultRootWindow(m_pHostDisplay), kHostX, kHostY, 300, 200, 0, 0,
                                 0xFFFFFF);
    XSelectInput(m_pHostDisplay, m_Host, KeyPressMask | KeyReleaseMask);
    XMapWindow(m_pHostDisplay, m_Host);
    // X keeps requests in order within one connection only, so the window must exist at the server
    // before the loop's connection looks it up.
    XSync(m_pHostDisplay, False);
    m_pHostView = Tarsk::GUI::Private::GetForeignView(m_Host);
    ASSERT_NE(m_pHostView, nullptr);
    m_pHostWidget = GetOrAdaptWidget(m_pHostView);
    ASSERT_NE(m_pHostWidget, nullptr);
}

void WidgetOnScreen::TearDown()
{
    // Widgets made later may sit inside earlier ones, so the last made goes first.
    for (auto it = m_Widgets.rbegin(); it != m_Widgets.rend(); ++it)
        it->reset();
    m_Widgets.clear();
    // GoogleTest runs TearDown after a failed SetUp too, so the connection or the window may not
    // exist.
    if (m_pHostDisplay)
    {
        if (m_Host)
        {
            XDestroyWindow(m_pHostDisplay, m_Host);
            XSync(m_pHostDisplay, False);
            const unsigned long host = m_Host;
            EXPECT_TRUE(PumpUntil([host] { return Tarsk::GUI::Private::FindForeignView(host) == nullptr; }));
        }
        XCloseDisplay(m_pHostDisplay);
    }
    Pump(2);
}

CCounter& WidgetOnScreen::Counter()
{
    m_Counters.push_back(std::make_unique<CCounter>());
    return *m_Counters.back();
}

CIsolationWidget* WidgetOnScreen::MakeRoot(const C2DRectangle& frame)
{
    // Kept before Create, so the fixture owns the widget even when creation fails.
    auto* pRoot = Keep(new CIsolationWidget);
    pRoot->SetPosition(frame.origin);
    pRoot->SetSize(frame.size);
    EXPECT_TRUE(pRoot->Create(m_pHostWidget));
    return pRoot;
}

CShowWidget* WidgetOnScreen::MakeShow(IWidget* pParent, const C2DRectangle& frame,
                                      Tarsk::Graphics::I2DGraphics* pGraphics)
{
    auto* pWidget = Keep(new CShowWidget(pGraphics));
    pWidget->SetPosition(frame.origin);
    pWidget->SetSize(frame.size);
    EXPECT_TRUE(pWidget->Create(pParent));
    return pWidget;
}

unsigned long WidgetOnScreen::RootXWindow(IWidget* pRoot)
{
    return CX11View::FromObject(static_cast<CX11Object*>(pRoot->GetNativeHandle()))->GetX11Window();
}

bool WidgetOnScreen::WaitForPaint(IWidget* pRoot)
{
    CX11View* pView = CX11View::FromObject(static_cast<CX11Object*>(pRoot->GetNativeHandle()));
    if (!pView)
        return false;
    CX11View* pTop = pView->GetTopLevel();
    // No damage is not enough by itself: without a back buffer nothing has been painted yet.
    const bool bPainted = PumpUntil([pTop] {
        return pTop->GetHost() && pTop->GetHost()->GetBackBuffer() && !pTop->GetHost()->HasDamage();
    });
    // PixelOf reads on the other connection, so the drawing sent on this one must have reached the
    // server first.
    XSync(m_pDisplay, False);
    return bPainted;
}

C2DPoint WidgetOnScreen::OnScreen(IWidget* pWidget, int x, int y)
{
    C2DPoint point(x, y);
    CWidget::ClientToScreen(pWidget, point);
    return point;
}

SPixel WidgetOnScreen::PixelOf(IWidget* pWidget, int x, int y)
{
    const C2DPoint point = OnScreen(pWidget, x, y);
    // Screen to window coordinates: (50, 60) on the screen is (10, 20) in the host's window.
    return ReadPixel(m_pHostDisplay, m_Host, point.x - kHostX, point.y - kHostY);
}

}  // namespace WidgetTest
