/*
 * Plays queued steps against a modal window while the test waits in the toolkit's event loop. The
 * state object is the command of a loop timer: a tick runs the step at the front and drops it once
 * it answers true, so steps finish in the order they were added. They advance only while the loop
 * runs, which is what RunUntil is for. Clicks and keys share one XTest object.
 */
#include <gtest/gtest.h>

#include "tests/plugin-ui/ModalDialogDriver.h"

#include <deque>

#include "core/Command.h"
#include "gui/GUIUtils.h"
#include "gui/Window.h"
#include "gui/x11/OSXTimerProvider.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11Window.h"
#include "tests/support/XTestInput.h"
#include "tests/support/X11Windows.h"

// Xlib after GoogleTest.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace PluginUITest
{

namespace
{

TarskTest::CXTestInput& Input()
{
    static TarskTest::CXTestInput input;
    return input;
}

}  // namespace

struct CModalDialogDriver::SState : public Tarsk::Core::ICommand
{
    SState() : timers(&Tarsk::GUI::CX11EventLoop::Get()) {}
    // With the timer's 20 ms this makes 30 seconds, well inside the 90 that RunUntil waits.
    static constexpr int kGiveUpTicks = 1500;

    void Execute() override
    {
        if (gaveUp)
            return;
        // Counted over the driver's whole life, not per step. The flag is set before the callback
        // runs, so giveUp is called once at most.
        if (++ticks >= kGiveUpTicks)
        {
            gaveUp = true;
            if (giveUp)
                giveUp();
            return;
        }
        if (!steps.empty() && steps.front()())
            steps.pop_front();
    }
    Tarsk::GUI::COSXTimerProvider timers;
    std::deque<std::function<bool()>> steps;
    std::function<void()> giveUp;
    int ticks = 0;
    bool gaveUp = false;
};

CModalDialogDriver::CModalDialogDriver() : m_pState(std::make_unique<SState>())
{
    m_pState->timers.AddTimer(20, m_pState.get());
}

CModalDialogDriver::~CModalDialogDriver()
{
    // The timer knows the state by a bare pointer, so it must go before the state does.
    m_pState->timers.RemoveTimer(m_pState.get(), false);
}

void CModalDialogDriver::AddStep(std::function<bool()> step)
{
    m_pState->steps.push_back(std::move(step));
}

void CModalDialogDriver::SetGiveUp(std::function<void()> giveUp)
{
    m_pState->giveUp = std::move(giveUp);
}

int CModalDialogDriver::GetPendingCount() const
{
    return int(m_pState->steps.size()) + (m_pState->gaveUp ? 1 : 0);
}

bool CModalDialogDriver::RunUntil(const std::function<bool()>& done)
{
    // The give-up comes after its ticks; a little more for what it makes happen.
    return Tarsk::GUI::CX11EventLoop::Get().Run(Tarsk::GUI::kX11ModeDefault, done, int64_t(90) * 1000 * 1000 * 1000);
}

bool CModalDialogDriver::IsShown(Tarsk::GUI::IWindow& window)
{
    return window.GetNativeHandle() != nullptr && window.IsVisible();
}

bool CModalDialogDriver::ClickWidget(Tarsk::GUI::IWidget& widget)
{
    void* view = widget.GetNativeHandle();
    if (!view)
        return false;
    // The screen origin in the widget's coordinates gives the widget's place on the screen.
    Tarsk::Core::C2DPoint origin(0, 0);
    Tarsk::GUI::GUIUtils::ScreenToWidget(view, origin);
    const Tarsk::Core::C2DSize size = widget.GetSize();
    TarskTest::CXTestInput& input = Input();
    // For a widget at (100, 50) the origin came back as (-100, -50); with a size of 80 by 20 the
    // pointer goes to (140, 60), its middle.
    input.MovePointer(-origin.x + size.width / 2, -origin.y + size.height / 2);
    input.Sync();
    input.Click(1);
    input.Sync();
    return true;
}

bool CModalDialogDriver::TapEscape(Tarsk::GUI::IWindow& window)
{
    window.BringToFront();
    window.SetFocus(true);
    // Keys go to the focused window, so the step is tried again until this one has the focus.
    if (!window.HasFocus())
        return false;
    Input().TapKey(XK_Escape);
    Input().Sync();
    return true;
}

bool CModalDialogDriver::SendCloseRequest(Tarsk::GUI::IWindow& window)
{
    auto* record = Tarsk::GUI::CX11Window::FromObject(static_cast<Tarsk::GUI::CX11Object*>(window.GetNativeHandle()));
    Display* display = Tarsk::GUI::CX11EventLoop::Get().GetDisplay();
    if (!record || !display)
        return false;
    TarskTest::SendCloseRequest(display, record->GetX11Window());
    return true;
}

}  // namespace PluginUITest
