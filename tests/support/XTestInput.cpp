/*
 * Drives the pointer, buttons and keys of the X server over a connection that the constructor
 * opens once the test server runs. If a step there fails, the connection stays null and the input
 * methods return without effect, so a test has to ask IsValid to notice. Each input is followed by
 * a sync, which keeps the order at the server but does not wait for the toolkit under test.
 */
#include "tests/support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "tests/support/XvfbServer.h"

namespace TarskTest
{

CXTestInput::CXTestInput()
{
    // A fixture's member is made before the fixture starts the server: connecting first would reach no
    // display (every input lost) or the developer's own.
    if (EnsureXvfb() == nullptr)
        return;
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr)
        return;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
}

CXTestInput::~CXTestInput()
{
    if (m_display != nullptr)
        XCloseDisplay(m_display);
}

void CXTestInput::MovePointer(int x, int y)
{
    if (m_display == nullptr)
        return;
    // The last argument is a delay in milliseconds; CurrentTime is 0, so the move happens at once.
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), x, y, CurrentTime);
    XSync(m_display, False);
}

void CXTestInput::PressButton(unsigned int button)
{
    if (m_display == nullptr)
        return;
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XSync(m_display, False);
}

void CXTestInput::ReleaseButton(unsigned int button)
{
    if (m_display == nullptr)
        return;
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    XSync(m_display, False);
}

void CXTestInput::Click(unsigned int button)
{
    PressButton(button);
    ReleaseButton(button);
}

void CXTestInput::PressKey(unsigned long keysym)
{
    if (m_display == nullptr)
        return;
    const KeyCode code = XKeysymToKeycode(m_display, keysym);
    // Zero means that no key carries the symbol. A code names a key and not a level: on a usual
    // layout "a" and "A" share one, so a capital needs Shift pressed separately.
    if (code == 0)
        return;
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XSync(m_display, False);
}

void CXTestInput::ReleaseKey(unsigned long keysym)
{
    if (m_display == nullptr)
        return;
    const KeyCode code = XKeysymToKeycode(m_display, keysym);
    if (code == 0)
        return;
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    XSync(m_display, False);
}

void CXTestInput::TapKey(unsigned long keysym)
{
    PressKey(keysym);
    ReleaseKey(keysym);
}

void CXTestInput::Sync()
{
    if (m_display != nullptr)
        XSync(m_display, False);
}

}  // namespace TarskTest
