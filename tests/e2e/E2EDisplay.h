#pragma once
// The screen side of the end-to-end editor tests: the test's X server (tests/support starts one Xvfb
// per program) with a small window manager on it when the machine has one (openbox), the host's
// top-level window and the container the editor opens in, the user's mouse and keyboard (XTest), and
// what the user sees: windows, their hints and pixels, written as PNG pictures for a person to look at.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/e2e/E2ELayout.h"

// Xlib's macros (None, Bool, Status, ...) collide with the project's names: this header keeps them out.
struct _XDisplay;

namespace E2E
{

// An X window id.
using XWindow = unsigned long;

// Installs the test's X error handler once, before any copy of the toolkit installs its own.
void InstallErrorHandler();
// Starts the window manager once for the program (stopped at exit); false when it is not installed or
// did not take the screen. Call after TARSK_REQUIRE_XVFB().
bool EnsureWindowManager();
bool HasWindowManager();

// Polls the condition every few milliseconds until it holds or the time is up (the plug-in's own
// thread moves on meanwhile); answers the last result.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

// A top-level window as the window manager and the user see it.
struct SWindowInfo
{
    XWindow window = 0;
    std::string title;
    // The client area in root coordinates, as mapped.
    SRect rect;
    bool mapped = false;
    bool overrideRedirect = false;
    XWindow transientFor = 0;
    // WM_NORMAL_HINTS: flags and the sizes they give (0 when absent).
    long hintFlags = 0;
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
};

// A window of its own connection, never mapped, of the given size: what an editor laid out off screen
// opens in. Destroyed with DestroyOffscreenWindow.
XWindow CreateOffscreenWindow(int width, int height);
void DestroyOffscreenWindow(XWindow window);

// The key strokes that pick an item of a menu opened with the mouse: Down to each enabled item up to the
// one wanted, Right into a submenu, Return on the last title. Empty when the path is not in the menu.
std::vector<unsigned long> MenuKeys(const std::vector<SMenuItem>& menu,
                                    std::initializer_list<const char*> path);

class CScreen
{
public:
    CScreen();
    ~CScreen();
    CScreen(const CScreen&) = delete;
    CScreen& operator=(const CScreen&) = delete;

    _XDisplay* GetDisplay() const { return m_display; }

    // The host's top-level window of the given client size, titled, mapped (and managed by the window
    // manager when one runs), with a container child in which the editor opens. Unmapped: as a host that
    // opens the editor in a new window before it shows it; MapHostWindow shows it, where the window manager
    // places it.
    bool CreateHostWindow(int width, int height, bool mapped = true);
    bool MapHostWindow();
    XWindow GetHostWindow() const { return m_host; }
    XWindow GetContainer() const { return m_container; }
    void DestroyHostWindow();
    // The editor's window (the container's child), 0 when there is none.
    XWindow GetEditorWindow() const;
    // The editor's top-left corner in root coordinates.
    SPoint EditorOrigin() const;
    SPoint ToScreen(const SRect& editorRect) const;

    // Every top-level window that is not the host's: managed clients (or, without a window manager,
    // mapped children of the root) and pop-ups (override-redirect children of the root).
    std::vector<SWindowInfo> PluginWindows() const;
    SWindowInfo Describe(XWindow window) const;

    // Whether the keyboard focus is the window or one inside it.
    bool HasFocusIn(XWindow window) const;
    // Whether another client holds the keyboard (a pop-up menu that tracks the keys).
    bool IsKeyboardGrabbed() const;

    // Pixels of a window (0xRRGGBB), row by row; empty when it cannot be read.
    std::vector<uint32_t> Grab(XWindow window, const SRect& area) const;
    // The editor's pixels in an area of editor coordinates.
    std::vector<uint32_t> GrabEditor(const SRect& area) const { return Grab(GetEditorWindow(), area); }
    // A picture of the window to $TARSK_TEST_PNG_DIR/<name>.png when that folder is set.
    void SavePng(XWindow window, const std::string& name) const;
    // The same for the whole screen as the user sees it.
    void SaveScreenPng(const std::string& name) const;

    // The user's hands, in root coordinates.
    void MoveTo(const SPoint& p);
    void Click(const SPoint& p, unsigned int button = 1);
    void DoubleClick(const SPoint& p);
    // Press at from, move in steps to to, release.
    void Drag(const SPoint& from, const SPoint& to, int steps = 10);
    // Wheel clicks over the point: positive up, negative down.
    void Wheel(const SPoint& p, int clicks);
    void TapKey(unsigned long keysym);
    void PressKey(unsigned long keysym);
    void ReleaseKey(unsigned long keysym);
    // Printable ASCII as key strokes (Shift for capitals); a character no key types fails the case.
    void Type(const std::string& text);

private:
    _XDisplay* m_display = nullptr;
    _XDisplay* m_input = nullptr;
    XWindow m_host = 0;
    XWindow m_container = 0;
};

}  // namespace E2E
