/*
 * Runs widgets against a real X server and lets a test act on them step by step. The fixture
 * builds a chain of host window, root widget and adapter, and takes it down in the reverse order.
 * The host window lives on its own X connection, apart from the event loop's, so work on one
 * connection has to be synced before the other relies on it. Input is sent, synced and then
 * pumped, because the widgets see events only while the loop runs.
 */
#include <gtest/gtest.h>

#include "tests/widgets/ControlsOnScreen.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "gui/Widget.h"
#include "gui/WidgetAdapter.h"
#include "gui/x11/OSXNativeEvents.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/XvfbServer.h"

// Xlib after GoogleTest.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using Tarsk::DataModel::Objects::CCaptureParam;
using namespace Tarsk::GUI;

namespace WidgetsTest
{

// Each failed round sleeps 2 ms, so the default 400 passes wait at least 0.8 s before giving up.
// The condition is tested once more after the last sleep, so it must tolerate being called passes
// + 1 times.
bool PumpUntil(const std::function<bool()>& condition, int passes)
{
    CX11EventLoop& loop = CX11EventLoop::Get();
    for (int i = 0; i < passes; ++i)
    {
        // The round trip brings the events of earlier requests into the queue before the loop
        // runs.
        if (loop.GetDisplay())
            XSync(loop.GetDisplay(), False);
        loop.RunPending();
        if (condition())
            return true;
        usleep(2000);
    }
    return condition();
}

void Pump(int passes)
{
    int n = 0;
    // The condition counts its own calls: with 6 passes it turns true in the sixth round, after
    // five sleeps.
    PumpUntil([&n, passes] { return ++n >= passes; }, passes);
}

void SetRange(CCaptureParam& param, double min, double max, double defaultValue, double value)
{
    param.GetInfo().SetMax(max);
    param.GetInfo().SetMin(min);
    param.GetInfo().SetDefault(defaultValue);
    param.SetValue(value);
}

CParamLog::CParamLog(CCaptureParam& param)
    : m_Param(param), m_Begin(this, &CParamLog::OnBegin), m_End(this, &CParamLog::OnEnd), m_Set(this, &CParamLog::OnSet)
{
    // The destructor uses the parameter again to unregister, so the parameter must outlive the
    // log.
    m_Param.GetBeginCaptureEventProvider()->AddListener(m_Begin);
    m_Param.GetEndCaptureEventProvider()->AddListener(m_End);
    m_Param.GetValueChangedEventProvider()->AddListener(m_Set);
}

CParamLog::~CParamLog()
{
    m_Param.GetBeginCaptureEventProvider()->RemoveAllListeners(&m_Begin);
    m_Param.GetEndCaptureEventProvider()->RemoveAllListeners(&m_End);
    m_Param.GetValueChangedEventProvider()->RemoveAllListeners(&m_Set);
}

void CParamLog::OnSet()
{
    char text[64];
    // A value of 0.5 inside a gesture logs "set 0.5000*", and Count needs exactly that text, star
    // included.
    std::snprintf(text, sizeof(text), "set %.4f%s", m_Param.GetValue(), m_Param.IsCaptured() ? "*" : "");
    entries.push_back(text);
}

int CParamLog::Count(const std::string& entry) const
{
    int n = 0;
    for (const std::string& e : entries)
        n += e == entry;
    return n;
}

int CParamLog::Writes() const
{
    int n = 0;
    for (const std::string& e : entries)
        n += e.rfind("set ", 0) == 0;
    return n;
}

// Also true when nothing was written, so pair it with a check of Writes().
bool CParamLog::AllWritesCaptured() const
{
    for (const std::string& e : entries)
        if (e.rfind("set ", 0) == 0 && e.back() != '*')
            return false;
    return true;
}

void ControlsOnScreen::SetUp()
{
    TARSK_REQUIRE_XVFB();
    ASSERT_TRUE(CX11EventLoop::Get().OpenDisplay());
    m_pInput = std::make_unique<TarskTest::CXTestInput>();
    ASSERT_TRUE(m_pInput->IsValid());
    m_pHostDisplay = XOpenDisplay(nullptr);
    ASSERT_NE(m_pHostDisplay, nullptr);
    m_Host = XCreateSimpleWindow(m_pHostDisplay, DefaultRootWindow(m_pHostDisplay), 40, 40, 300, 200, 0, 0,
                                 0xFFFFFF);
    XMapWindow(m_pHostDisplay, m_Host);
    // The window must exist on the server before the event loop's connection refers to it by id.
    XSync(m_pHostDisplay, False);
    IWidget* pHost = GetOrAdaptWidget(Private::GetForeignView(m_Host));
    ASSERT_NE(pHost, nullptr);
    m_pRoot = std::make_unique<CIsolationWidget>();
    m_pRoot->SetSize(C2DSize(300, 200));
    ASSERT_TRUE(m_pRoot->Create(pHost));
    // Park the pointer away from the widgets.
    m_pInput->MovePointer(5, 5);
    m_pInput->Sync();
    // The counter is shared by the whole process, so clicks of an earlier test could otherwise
    // extend this one's series.
    CX11ClickCounter::Get().Reset();
}

void ControlsOnScreen::TearDown()
{
    // A failed assertion in SetUp leaves the later members null, hence the checks here.
    if (m_pInput)
    {
        // Held keys and buttons are server state, so a test that stopped halfway could leave them
        // down for the next one.
        for (unsigned long key : {XK_Shift_L, XK_Alt_L, XK_Control_L})
            m_pInput->ReleaseKey(key);
        m_pInput->ReleaseButton(1);
        m_pInput->Sync();
    }
    m_pAdapter.reset();
    m_pRoot.reset();
    if (m_pHostDisplay)
    {
        XDestroyWindow(m_pHostDisplay, m_Host);
        XSync(m_pHostDisplay, False);
        const unsigned long host = m_Host;
        // The other connection destroyed the window, so the loop has to run until it has dropped
        // its view of that id.
        PumpUntil([host] { return Private::FindForeignView(host) == nullptr; });
        XCloseDisplay(m_pHostDisplay);
    }
    Pump(2);
}

void ControlsOnScreen::Show(ILightWidget* pWidget)
{
    m_pAdapter = std::make_unique<CLightWidgetAdapter>(pWidget, false);
    // A failed assertion returns only from Show; the calling test carries on.
    ASSERT_TRUE(m_pAdapter->Create(m_pRoot.get()));
    ASSERT_TRUE(WaitForPaint());
}

void ControlsOnScreen::Hide() { m_pAdapter.reset(); }

bool ControlsOnScreen::WaitForPaint()
{
    CX11View* top = CX11View::FromObject(static_cast<CX11Object*>(m_pAdapter->GetNativeHandle()))->GetTopLevel();
    // Lack of damage alone is not enough: the back buffer must exist too.
    return PumpUntil(
        [top] { return top->GetHost() && top->GetHost()->GetBackBuffer() && !top->GetHost()->HasDamage(); });
}

C2DPoint ControlsOnScreen::OnScreen(int x, int y)
{
    C2DPoint point(x, y);
    CWidget::ClientToScreen(m_pAdapter.get(), point);
    return point;
}

void ControlsOnScreen::MoveTo(int x, int y)
{
    const C2DPoint point = OnScreen(x, y);
    m_pInput->MovePointer(int(point.x), int(point.y));
    m_pInput->Sync();
    Pump();
}

void ControlsOnScreen::Button(unsigned int button, bool press)
{
    if (press)
        m_pInput->PressButton(button);
    else
        m_pInput->ReleaseButton(button);
    m_pInput->Sync();
    Pump();
}

void ControlsOnScreen::ClickAt(int x, int y, unsigned int button)
{
    MoveTo(x, y);
    CX11ClickCounter::Get().Reset();
    Button(button, true);
    Button(button, false);
}

void ControlsOnScreen::ResetClicks() { CX11ClickCounter::Get().Reset(); }

void ControlsOnScreen::DoubleClickAt(int x, int y)
{
    MoveTo(x, y);
    // Resetting after the move and just before the press keeps an earlier click from joining this
    // pair.
    CX11ClickCounter::Get().Reset();
    // Both clicks are queued without pumping in between, which keeps them close together in time.
    m_pInput->Click(1);
    m_pInput->Click(1);
    m_pInput->Sync();
    Pump(10);
}

void ControlsOnScreen::Key(unsigned long keysym, bool press)
{
    if (press)
        m_pInput->PressKey(keysym);
    else
        m_pInput->ReleaseKey(keysym);
    m_pInput->Sync();
    Pump();
}

void ControlsOnScreen::TapKey(unsigned long keysym)
{
    Key(keysym, true);
    Key(keysym, false);
}

// Without pumping, the focus change has reached the server but the loop has not yet been run to
// handle it.
void ControlsOnScreen::FocusHost(bool bPump)
{
    XSetInputFocus(m_pHostDisplay, m_Host, RevertToParent, CurrentTime);
    XSync(m_pHostDisplay, False);
    if (bPump)
        Pump();
}

uint32_t ControlsOnScreen::PixelAt(int x, int y)
{
    const C2DPoint point = OnScreen(x, y);
    // Subtracting the host's origin turns screen into window coordinates: screen (50, 60) is
    // window (10, 20).
    XImage* image = XGetImage(m_pHostDisplay, m_Host, int(point.x) - 40, int(point.y) - 40, 1, 1, AllPlanes, ZPixmap);
    // The failure value lies above 0xFFFFFF, so it can't equal a real colour.
    const uint32_t value = image ? uint32_t(XGetPixel(image, 0, 0) & 0xFFFFFF) : 0x1000000u;
    if (image)
        XDestroyImage(image);
    return value;
}


void ControlsOnScreen::SavePicture(const char* name, int width, int height)
{
    TarskTest::SaveAreaPicture(m_pHostDisplay, m_Host, 0, 0, width, height, name);
}

void ControlsOnScreen::SaveScreenPicture(const char* name)
{
    // The area spans 20 to 360 across and 20 to 260 down, a 20-pixel margin around the host
    // window.
    TarskTest::SaveAreaPicture(m_pHostDisplay, DefaultRootWindow(m_pHostDisplay), 20, 20, 340, 240, name);
}


}  // namespace WidgetsTest
