#pragma once
// Synthetic input for GUI tests: pointer moves, button clicks and key strokes sent to the test's X server
// through the XTEST extension on a connection of its own, so that the toolkit under test receives them as
// it would a user's. The test server is started first when it is not running yet (a fixture's member is made
// before the fixture's SetUp); TARSK_REQUIRE_XVFB() still tells a test that the server failed.

// Xlib's macros (None, Bool, Status, ...) collide with GoogleTest and with our own names, so this header
// keeps them out: Display is Xlib's _XDisplay, a key symbol is an unsigned long (KeySym).
struct _XDisplay;

namespace TarskTest
{

class CXTestInput
{
public:
    CXTestInput();
    ~CXTestInput();
    CXTestInput(const CXTestInput&) = delete;
    CXTestInput& operator=(const CXTestInput&) = delete;

    // False when the display could not be opened or has no XTEST extension.
    bool IsValid() const { return m_display != nullptr; }
    _XDisplay* GetDisplay() const { return m_display; }

    // Screen coordinates.
    void MovePointer(int x, int y);
    // X button numbers: 1 left, 2 middle, 3 right, 4/5 wheel up/down.
    void PressButton(unsigned int button);
    void ReleaseButton(unsigned int button);
    void Click(unsigned int button);
    void PressKey(unsigned long keysym);
    void ReleaseKey(unsigned long keysym);
    void TapKey(unsigned long keysym);

    // Waits until the server has processed every request sent so far.
    void Sync();

private:
    _XDisplay* m_display = nullptr;
};

}  // namespace TarskTest
