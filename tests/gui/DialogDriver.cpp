/*
 * Finds a dialog by its title through Xlib and plays a script of input against it from a second
 * thread. The constructor starts Drive, which polls for the window and its focus, fills a CInput
 * with the window's screen offset and the pop-ups to ignore, and hands it to the script. Once the
 * thread runs, the display connection in m_Input is used by that thread alone until Join returns.
 * The two result flags are final only after Join.
 */
#include "tests/gui/DialogDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "gui/x11/X11EventLoop.h"
#include "tests/support/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace DialogTest
{

namespace
{

using TClock = std::chrono::steady_clock;

// Polls every 5 ms. The condition is tested before the clock, so it gets one try even when the
// deadline has already passed, and it may store what it found in captured variables, as Drive does
// with the window.
template <class TCondition>
bool WaitFor(TClock::time_point deadline, TCondition condition)
{
    while (!condition())
    {
        if (TClock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A viewable top-level window: the one titled so, or (bPopup) any override-redirect one not in ignored.
Window FindWindow(Display* display, const std::string& title, bool bPopup, const std::vector<Window>& ignored = {})
{
    // Looks at direct children of the root window. XQueryTree lists them from bottom to top, so
    // the lowest match in the stack is returned, and 0 stands for none.
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (unsigned int i = 0; i < count && !found; ++i)
    {
        XWindowAttributes attributes;
        // A window can go away after the tree was read; a failed request just skips it.
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (bPopup)
        {
            if (attributes.override_redirect &&
                std::find(ignored.begin(), ignored.end(), children[i]) == ignored.end())
                found = children[i];
            continue;
        }
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so up to 4096 bytes of title are read. The string is
        // built from the returned item count.
        if (XGetWindowProperty(display, children[i], netName, 0, 1024, False, utf8, &type, &format, &items, &after,
                               &data) == Success &&
            data && std::string(reinterpret_cast<char*>(data), items) == title)
            found = children[i];
        if (data)
            XFree(data);
    }
    if (children)
        XFree(children);
    return found;
}

// For a failing wait: the override-redirect windows on screen, with their frames.
void PrintPopups(Display* display)
{
    // Doubles as the ignore list, so each search yields the next pop-up and the loop ends when
    // none is left.
    std::vector<Window> printed;
    while (const Window popup = FindWindow(display, std::string(), true, printed))
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, popup, &attributes))
            std::fprintf(stderr, "pop-up 0x%lx at %d,%d size %dx%d\n", popup, attributes.x, attributes.y,
                         attributes.width, attributes.height);
        printed.push_back(popup);
    }
}

}  // namespace

// With the dialog at 200,100 a click at 15,20 lands on 215,120. The offset is read once in Drive,
// so the dialog must stay where it is. The pause between move and press lets the dialog handle the
// motion first.
void CDialogDriver::CInput::Click(int x, int y)
{
    m_pInput->MovePointer(m_Left + x, m_Top + y);
    m_pInput->Sync();
    Settle();
    m_pInput->Click(1);
    Settle();
}

void CDialogDriver::CInput::TapKey(unsigned long keysym)
{
    m_pInput->TapKey(keysym);
    Settle();
}

void CDialogDriver::CInput::TypeText(const char* text)
{
    for (const char* p = text; *p; ++p)
        m_pInput->TapKey(static_cast<unsigned char>(*p));  // Latin-1 keysyms are their characters
    Settle();
}

// Has its own limit of 10 seconds and returns false when it runs out, after printing the pop-ups
// still on screen.
bool CDialogDriver::CInput::WaitForPopup(bool bShown)
{
    const bool bDone = WaitFor(TClock::now() + std::chrono::seconds(10), [&] {
        return (FindWindow(m_pInput->GetDisplay(), std::string(), true, m_Ignored) != 0) == bShown;
    });
    if (!bDone)
        PrintPopups(m_pInput->GetDisplay());
    Settle();
    return bDone;
}

void CDialogDriver::CInput::RequestClose()
{
    TarskTest::SendCloseRequest(m_pInput->GetDisplay(), m_Window);
    Settle();
}

void CDialogDriver::CInput::Settle()
{
    m_pInput->Sync();
    // The dialog's loop runs on the other thread; give it time to take the events off its queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

CDialogDriver::CDialogDriver(std::string title, TScript script) : m_Title(std::move(title)), m_Script(std::move(script))
{
    // The dialog may vanish between two requests of a search: such errors are expected, not fatal.
    if (m_Input.IsValid())
        Tarsk::GUI::CX11EventLoop::AddOwnDisplay(m_Input.GetDisplay());
    // Started last, when the other members are set and the display is registered, because Drive
    // uses them at once.
    m_Thread = std::thread([this] { Drive(); });
}

CDialogDriver::~CDialogDriver()
{
    // The thread must end before the display is unregistered, and destroying a joinable
    // std::thread would terminate the program.
    Join();
    if (m_Input.IsValid())
        Tarsk::GUI::CX11EventLoop::RemoveOwnDisplay(m_Input.GetDisplay());
}

void CDialogDriver::Join()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

void CDialogDriver::Drive()
{
    if (!m_Input.IsValid())
        return;
    Display* display = m_Input.GetDisplay();
    const auto deadline = TClock::now() + std::chrono::seconds(20);
    Window window = 0;
    if (!WaitFor(deadline, [&] { return (window = FindWindow(display, m_Title, false)) != 0; }))
        return;
    m_bFound = true;
    // The result is not used: if the focus has not come by the shared 20 second deadline, the
    // script runs anyway and Found stays true.
    WaitFor(deadline, [&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus == window;
    });
    CInput input;
    input.m_pInput = &m_Input;
    input.m_Window = window;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &input.m_Left, &input.m_Top, &child);
    // Pop-ups already on screen (a tooltip left by an earlier case) are not the dialog's.
    while (const Window popup = FindWindow(display, std::string(), true, input.m_Ignored))
        input.m_Ignored.push_back(popup);
    input.Settle();
    m_Script(input);
    // A fresh limit, since the script may have used up the first deadline.
    if (!WaitFor(TClock::now() + std::chrono::seconds(10),
                 [&] { return FindWindow(display, m_Title, false) == 0; }))
    {
        // Set before the request goes out, so a test woken by the closing dialog already sees it.
        m_bForced = true;
        TarskTest::SendCloseRequest(display, window);
    }
}

}  // namespace DialogTest
