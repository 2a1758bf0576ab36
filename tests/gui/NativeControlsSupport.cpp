/*
 * Implements the fixture that drives native controls with real pointer and key input. SetUp opens
 * the display and the XTEST input, and MakeWindow must come next, because the input helpers expect
 * a painted, focused window. Each helper sends its input, then Settle flushes it to the server,
 * pumps the loop and waits for painting, so a test can check results as soon as a helper returns.
 */
#include "tests/gui/NativeControlsSupport.h"

#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/OSXNativeEvents.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"
#include "gui/x11/X11Window.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using namespace Tarsk::GUI;

namespace ControlsTest
{

// Shift is noted only together with Control: Control+Shift+Z gives "Control+Shift+z", while
// Shift+Z gives plain "z". The event then goes on to the base class, so logging does not swallow
// keys.
void CKeyLogWindow::OnKey(INativeEvent& nativeEvent)
{
    auto* pEvent = static_cast<XEvent*>(nativeEvent.GetNativeArgument());
    if (pEvent && pEvent->type == KeyPress)
    {
        const char* name = XKeysymToString(XLookupKeysym(&pEvent->xkey, 0));
        std::string entry = name ? name : "?";
        if (pEvent->xkey.state & ControlMask)
            entry = "Control+" + std::string((pEvent->xkey.state & ShiftMask) ? "Shift+" : "") + entry;
        keys.push_back(entry);
    }
    CFrameWindow::OnKey(nativeEvent);
}

void ControlsOnScreen::SetUp()
{
    TARSK_REQUIRE_XVFB();
    ASSERT_TRUE(CX11EventLoop::Get().OpenDisplay());
    m_pDisplay = CX11EventLoop::Get().GetDisplay();
    m_pInput = std::make_unique<TarskTest::CXTestInput>();
    ASSERT_TRUE(m_pInput->IsValid());
}

void ControlsOnScreen::TearDown()
{
    // The window goes first, so that the passes after it can handle the events its destruction
    // causes.
    m_pWindow.reset();
    WidgetTest::Pump(2);
}

CKeyLogWindow& ControlsOnScreen::MakeWindow(int32_t width, int32_t height)
{
    m_pWindow = std::make_unique<CKeyLogWindow>();
    m_pWindow->SetTitle("Controls");
    m_pWindow->SetSize(C2DSize(width, height));
    m_pWindow->SetPosition(C2DPoint(60, 60));
    EXPECT_TRUE(m_pWindow->CreateInNativeWindow(nullptr));
    EXPECT_TRUE(WaitForPaint());
    // The keys go to the window: the pointer rests in it and it has the input focus.
    m_pInput->MovePointer(62, 62);
    m_pInput->Sync();
    OSXGUIUtils::ActivateWindow(m_pWindow->GetNativeHandle());
    Settle();
    return *m_pWindow;
}

IWidget* ControlsOnScreen::Content()
{
    return m_pWindow ? m_pWindow->GetContentWidget() : nullptr;
}

unsigned long ControlsOnScreen::XWindow()
{
    CX11Window* pRecord = m_pWindow ? CX11Window::FromObject(static_cast<CX11Object*>(m_pWindow->GetNativeHandle())) : nullptr;
    return pRecord ? pRecord->GetX11Window() : 0;
}

bool ControlsOnScreen::WaitForPaint()
{
    CX11View* pTop = m_pWindow ? CX11View::FromHandle(m_pWindow->GetContentView()) : nullptr;
    if (!pTop)
        return false;
    // Painted means that the host has a back buffer and no damage left to draw.
    return WidgetTest::PumpUntil([pTop] {
        return pTop->GetHost() && pTop->GetHost()->GetBackBuffer() && !pTop->GetHost()->HasDamage();
    });
}

void ControlsOnScreen::Settle(int32_t passes)
{
    // The server must have taken the input before the loop is pumped, or the passes could run
    // before its events arrive.
    m_pInput->Sync();
    WidgetTest::Pump(passes);
    WaitForPaint();
}

void ControlsOnScreen::ClickAt(IWidget* pWidget, int32_t x, int32_t y, unsigned int button)
{
    C2DPoint point(x, y);
    // Converts the point in place, since the pointer is moved in screen coordinates and not in
    // those of the widget.
    CWidget::ClientToScreen(pWidget, point);
    m_pInput->MovePointer(point.x, point.y);
    m_pInput->Sync();
    WidgetTest::Pump(2);
    m_pInput->Click(button);
    Settle();
}

void ControlsOnScreen::TapKey(unsigned long keysym)
{
    m_pInput->TapKey(keysym);
    Settle();
}

void ControlsOnScreen::TapWith(unsigned long modifier, unsigned long keysym)
{
    m_pInput->PressKey(modifier);
    m_pInput->TapKey(keysym);
    m_pInput->ReleaseKey(modifier);
    Settle();
}

void ControlsOnScreen::TapWith2(unsigned long modifier1, unsigned long modifier2, unsigned long keysym)
{
    m_pInput->PressKey(modifier1);
    m_pInput->PressKey(modifier2);
    m_pInput->TapKey(keysym);
    // Released in reverse order, so the first modifier is held around the whole stroke.
    m_pInput->ReleaseKey(modifier2);
    m_pInput->ReleaseKey(modifier1);
    Settle();
}

void ControlsOnScreen::TypeText(const char* text)
{
    for (const char* p = text; *p; ++p)
    {
        m_pInput->TapKey(static_cast<unsigned char>(*p));  // Latin-1 keysyms are their characters
        // Each character is handled before the next is sent; two passes keep long texts quick.
        Settle(2);
    }
    Settle();
}

void ControlsOnScreen::PixelAt(IWidget* pWidget, int32_t x, int32_t y, int& r, int& g, int& b)
{
    // The pixel is read from the whole window, so the widget's own position is added to the point.
    const C2DPoint origin = pWidget->GetNativePosition();
    const WidgetTest::SPixel pixel = WidgetTest::ReadPixel(m_pDisplay, XWindow(), origin.x + x, origin.y + y);
    r = pixel.r, g = pixel.g, b = pixel.b;
}

void ControlsOnScreen::Save(const char* name)
{
    WidgetTest::SavePicture(m_pDisplay, XWindow(), name);
}

}  // namespace ControlsTest
