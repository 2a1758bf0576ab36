/*
 * Drives a real X display for the end-to-end tests. It starts a window manager if one is
 * installed, creates the host window an editor is embedded in, finds and describes the windows
 * that appear, reads pixels, and sends mouse and keyboard input through the XTest extension.
 * CScreen uses one connection for windows and queries and a second one for input. Positions inside
 * the editor pass through ToScreen before they reach the pointer methods, which take root
 * coordinates. Sending input only ensures that the server has it; WaitUntil polls for effects that
 * show up later.
 */
#include "tests/e2e/E2EDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/ScreenPicture.h"

namespace E2E
{

namespace
{

// A value of -1 means there is no child process to stop.
pid_t g_managerPid = -1;
bool g_managerRunning = false;

// Runs at process exit. The check on the pid matters because kill gives 0 and negative numbers a
// wider meaning: -1 would signal every process the user may signal. Waiting afterwards collects
// the child, so no zombie is left.
void StopWindowManager()
{
    if (g_managerPid <= 0)
        return;
    kill(g_managerPid, SIGTERM);
    int status = 0;
    waitpid(g_managerPid, &status, 0);
    g_managerPid = -1;
}

// Walks the colon-separated folders and looks for an executable file. For "/usr/bin:/bin" the
// first colon is at 8, so the first folder is characters 0 to 7 and the next search starts at 9.
bool ProgramOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // Start may equal the size after a trailing colon. The substr is still valid there and gives
    // an empty folder, which is skipped.
    while (start <= folders.size())
    {
        const size_t end = folders.find(':', start);
        const std::string folder =
            folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

Atom Intern(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

// The window a window manager names on the root as its check window, or 0.
Window SupportingWindow(Display* display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window result = 0;
    // Xlib delivers items of format 32 as an array of unsigned long, even where that type has 64
    // bits, so the data is read through that type.
    if (XGetWindowProperty(display, window, Intern(display, "_NET_SUPPORTING_WM_CHECK"), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        result = Window(*reinterpret_cast<unsigned long*>(data));
    // The data is freed apart from the test above, since a property of another type or size may
    // also have been allocated.
    if (data)
        XFree(data);
    return result;
}

// The default handler of Xlib ends the process on an error. Returning lets the test go on, and a
// failed query shows in its return value instead.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

// Key code and whether Shift is needed for a key symbol in the server's map.
bool KeyFor(Display* display, KeySym keysym, KeyCode& code, bool& shift)
{
    code = XKeysymToKeycode(display, keysym);
    // The server gives 0 for a symbol that no key carries; shift is then left untouched.
    if (code == 0)
        return false;
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display, code, 1, &perCode);
    shift = false;
    if (map)
    {
        // The first entry is the plain symbol and the second the one with Shift. On a US layout
        // the percent sign shares the key of 5, so map[1] matches and Shift is needed.
        shift = perCode > 1 && map[0] != keysym && map[1] == keysym;
        XFree(map);
    }
    return true;
}


}  // namespace

void InstallErrorHandler()
{
    // Xlib has one error handler per process; each copy of the toolkit chains the displays it does not
    // own to the one it found. Ours sits at the bottom, first: a window that vanished while the test
    // looked at it is no error of the test.
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(&IgnoreErrors); });
}

// The start is tried once per process. Later calls return the stored result, a failed start
// included.
bool EnsureWindowManager()
{
    InstallErrorHandler();
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // TARSK_E2E_NO_WINDOW_MANAGER runs the cases as on a machine without one.
                       const char* without = std::getenv("TARSK_E2E_NO_WINDOW_MANAGER");
                       // A variable that is set but empty counts as not set.
                       if ((without && *without) || !ProgramOnPath("openbox"))
                           return;
                       Display* display = XOpenDisplay(nullptr);
                       if (!display)
                           return;
                       const pid_t pid = fork();
                       if (pid == 0)
                       {
                           // Asks the kernel to end the manager if the test process dies without
                           // running its exit handlers.
                           prctl(PR_SET_PDEATHSIG, SIGTERM);
                           const int devNull = open("/dev/null", O_WRONLY);
                           if (devNull >= 0)
                           {
                               dup2(devNull, STDOUT_FILENO);
                               dup2(devNull, STDERR_FILENO);
                           }
                           execlp("openbox", "openbox", "--sm-disable", "--config-file",
                                  TARSK_E2E_OPENBOX_CONFIG, static_cast<char*>(nullptr));
                           // Reached only when execlp fails. _exit leaves out the exit handlers
                           // and stream buffers inherited from the test process, which must not
                           // run twice.
                           _exit(127);
                       }
                       if (pid < 0)
                       {
                           XCloseDisplay(display);
                           return;
                       }
                       g_managerPid = pid;
                       std::atexit(StopWindowManager);
                       // Managing once it names its check window on the root.
                       g_managerRunning =
                           WaitUntil(
                               [&]
                               {
                                   int status = 0;
                                   // If the manager has already ended, waiting longer is
                                   // pointless. The pid is cleared and true ends the polling, and
                                   // the check on the pid after it turns the result into false.
                                   if (waitpid(pid, &status, WNOHANG) == pid)
                                   {
                                       g_managerPid = -1;
                                       return true;
                                   }
                                   return SupportingWindow(display, DefaultRootWindow(display)) != 0;
                               }) &&
                           g_managerPid > 0;
                       XCloseDisplay(display);
                   });
    return g_managerRunning;
}

// The connection stays open on purpose: the server destroys the windows of a client when its
// connection closes.
XWindow CreateOffscreenWindow(int width, int height)
{
    static Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width),
                                              unsigned(height), 0, 0, 0);
    // The window must exist at the server before another connection can use its id.
    XSync(display, False);
    return window;
}

void DestroyOffscreenWindow(XWindow window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XDestroyWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
}

// Turns a path of titles into the keys that reach the entry. With File, a separator and Edit at
// the top, and Cut and Copy under Edit, the path Edit, Copy gives Down, Down, Right, Down, Return.
std::vector<unsigned long> MenuKeys(const std::vector<SMenuItem>& menu,
                                    std::initializer_list<const char*> path)
{
    std::vector<unsigned long> keys;
    const std::vector<SMenuItem>* level = &menu;
    size_t depth = 0;
    for (const char* title : path)
    {
        const SMenuItem* found = nullptr;
        // The first Down of a submenu opened with Right is done by the menu itself.
        bool first = depth > 0;
        for (const SMenuItem& item : *level)
        {
            // Separators and disabled entries cost no key, so they must not be counted. A disabled
            // target is therefore never found.
            if (item.separator || !item.enabled)
                continue;
            if (!first)
                keys.push_back(XK_Down);
            first = false;
            if (item.title == title)
            {
                found = &item;
                break;
            }
        }
        // A missing title at any level gives an empty list, not the keys of half the path.
        if (!found)
            return {};
        ++depth;
        if (depth < path.size())
        {
            keys.push_back(XK_Right);
            level = &found->children;
        }
        else
            keys.push_back(XK_Return);
    }
    return keys;
}

bool HasWindowManager()
{
    return g_managerRunning;
}

// Checks at least once, even with a timeout of 0, and once more after the deadline, in case the
// condition became true during the last pause. The steady clock keeps the timeout independent of
// changes to the system time.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

CScreen::CScreen()
{
    m_display = XOpenDisplay(nullptr);
    m_input = XOpenDisplay(nullptr);
}

CScreen::~CScreen()
{
    // The host window goes first, since destroying it needs the open connection.
    DestroyHostWindow();
    if (m_input)
        XCloseDisplay(m_input);
    if (m_display)
        XCloseDisplay(m_display);
}

// Builds two nested windows: the outer one plays the host, and the inner one is the parent whose
// child GetEditorWindow looks for. Without mapping, the host stays hidden until MapHostWindow is
// called.
bool CScreen::CreateHostWindow(int width, int height, bool mapped)
{
    if (!m_display)
        return false;
    const Window root = DefaultRootWindow(m_display);
    m_host = XCreateSimpleWindow(m_display, root, 0, 0, unsigned(width), unsigned(height), 0, 0, 0x303030);
    XStoreName(m_display, m_host, "E2E Host");
    XClassHint classHint;
    classHint.res_name = const_cast<char*>("e2ehost");
    classHint.res_class = const_cast<char*>("E2EHost");
    XSetClassHint(m_display, m_host, &classHint);
    // A host's plug-in window: its size is the editor's.
    if (XSizeHints* hints = XAllocSizeHints())
    {
        // Equal minimum and maximum sizes tell a window manager that the window cannot be resized.
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints(m_display, m_host, hints);
        XFree(hints);
    }
    m_container =
        XCreateSimpleWindow(m_display, m_host, 0, 0, unsigned(width), unsigned(height), 0, 0, 0xFF00FF);
    // A mapped child stays invisible as long as its parent is unmapped, so this may happen before
    // the host is shown.
    XMapWindow(m_display, m_container);
    XSync(m_display, False);
    return !mapped || MapHostWindow();
}

bool CScreen::MapHostWindow()
{
    if (!m_display || !m_host)
        return false;
    XMapWindow(m_display, m_host);
    XSync(m_display, False);
    // A window manager may take over the map request and carry it out later, so the sync alone
    // does not prove that the window is visible.
    return WaitUntil(
        [&]
        {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(m_display, m_host, &attributes) && attributes.map_state == IsViewable;
        });
}

// Destroying the host also destroys the windows inside it. Both ids are cleared, so a second call
// does nothing.
void CScreen::DestroyHostWindow()
{
    if (m_display && m_host)
    {
        XDestroyWindow(m_display, m_host);
        XSync(m_display, False);
    }
    m_host = 0;
    m_container = 0;
}

Window CScreen::GetEditorWindow() const
{
    if (!m_display || !m_container)
        return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window editor = 0;
    // The server lists children from bottom to top, so the last one is the topmost.
    if (XQueryTree(m_display, m_container, &root, &parent, &children, &count) && count > 0)
        editor = children[count - 1];
    if (children)
        XFree(children);
    return editor;
}

SPoint CScreen::EditorOrigin() const
{
    const Window editor = GetEditorWindow();
    int x = 0, y = 0;
    Window child = 0;
    // Without an editor the origin stays at 0, 0.
    if (editor)
        XTranslateCoordinates(m_display, editor, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return SPoint{x, y};
}

SPoint CScreen::ToScreen(const SRect& editorRect) const
{
    const SPoint origin = EditorOrigin();
    const SPoint centre = editorRect.Centre();
    return SPoint{origin.x + centre.x, origin.y + centre.y};
}

SWindowInfo CScreen::Describe(Window window) const
{
    SWindowInfo info;
    info.window = window;
    XWindowAttributes attributes{};
    // A window that has already gone comes back with nothing but its id filled in.
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return info;
    info.mapped = attributes.map_state == IsViewable;
    info.overrideRedirect = attributes.override_redirect;
    int x = 0, y = 0;
    Window child = 0;
    // The position in the attributes is relative to the parent, which can be a frame of the window
    // manager, so it is translated to the root.
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    info.rect = SRect{x, y, attributes.width, attributes.height};
    Window owner = 0;
    if (XGetTransientForHint(m_display, window, &owner))
        info.transientFor = owner;
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(m_display, window, &hints, &supplied))
    {
        info.hintFlags = hints.flags;
        // The flags say which of the limits were really given; the others are not read.
        if (hints.flags & PMinSize)
        {
            info.minWidth = hints.min_width;
            info.minHeight = hints.min_height;
        }
        if (hints.flags & PMaxSize)
        {
            info.maxWidth = hints.max_width;
            info.maxHeight = hints.max_height;
        }
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in units of 32 bits, so 1024 allows a title of up to 4096 bytes. The
    // count that comes back is in bytes here, as the format is 8.
    if (XGetWindowProperty(m_display, window, Intern(m_display, "_NET_WM_NAME"), 0, 1024, False,
                           Intern(m_display, "UTF8_STRING"), &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        info.title.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    // Older clients set only the plain name property, which is read when the UTF-8 title is empty.
    if (info.title.empty())
    {
        char* name = nullptr;
        if (XFetchName(m_display, window, &name) && name)
        {
            info.title = name;
            XFree(name);
        }
    }
    return info;
}

// Collects windows from two places. A manager may wrap ordinary windows in frames, so those are
// taken from its client list, while menus and other windows that bypass it are found among the
// children of the root. Without a manager, all visible children of the root count.
std::vector<SWindowInfo> CScreen::PluginWindows() const
{
    std::vector<SWindowInfo> windows;
    if (!m_display)
        return windows;
    XSync(m_display, False);
    const Window root = DefaultRootWindow(m_display);
    std::vector<Window> candidates;
    if (HasWindowManager())
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, root, Intern(m_display, "_NET_CLIENT_LIST"), 0, 4096, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data && format == 32)
            for (unsigned long i = 0; i < count; ++i)
                candidates.push_back(Window(reinterpret_cast<unsigned long*>(data)[i]));
        if (data)
            XFree(data);
    }
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(m_display, root, &rootReturn, &parent, &children, &count))
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(m_display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            // Under a manager, an ordinary child of the root can be one of its frames and would
            // describe the wrong window.
            if (attributes.override_redirect || !HasWindowManager())
                candidates.push_back(children[i]);
        }
    if (children)
        XFree(children);
    const Window check = SupportingWindow(m_display, root);
    for (Window window : candidates)
    {
        if (window == m_host || window == check)
            continue;
        SWindowInfo info = Describe(window);
        // The window may have been closed or hidden since the list was read.
        if (info.mapped)
            windows.push_back(info);
    }
    return windows;
}

// Climbs from the focused window towards the root, so focus in a nested child of the window counts
// too. The focus can also be none or PointerRoot, which are not windows to climb from.
bool CScreen::HasFocusIn(XWindow window) const
{
    if (!m_display || !window)
        return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    while (focus && focus != PointerRoot)
    {
        if (focus == window)
            return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, focus, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        if (parent == root)
            return false;
        // The root has no parent, so focus on the root itself gives 0 here and ends the loop.
        focus = parent;
    }
    return false;
}

// Tests for a grab by trying one. AlreadyGrabbed means that another client holds the keyboard; if
// the attempt succeeds, it is undone at once so that it does not take keys from the windows under
// test.
bool CScreen::IsKeyboardGrabbed() const
{
    if (!m_input)
        return false;
    const int result =
        XGrabKeyboard(m_input, DefaultRootWindow(m_input), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (result == GrabSuccess)
        XUngrabKeyboard(m_input, CurrentTime);
    XSync(m_input, False);
    return result == AlreadyGrabbed;
}

std::vector<uint32_t> CScreen::Grab(Window window, const SRect& area) const
{
    std::vector<uint32_t> pixels;
    if (!m_display || !window || area.IsEmpty())
        return pixels;
    XSync(m_display, False);
    // The area must lie inside the window and the window must be viewable, otherwise the server
    // refuses and the result is empty.
    XImage* image = XGetImage(m_display, window, area.x, area.y, unsigned(area.width), unsigned(area.height),
                              AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    // Pixels are stored row by row: in an area 10 wide, the pixel at x 3, y 2 has index 23.
    pixels.reserve(size_t(area.width) * size_t(area.height));
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            pixels.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return pixels;
}

void CScreen::SavePng(Window window, const std::string& name) const
{
    if (!m_display)
        return;
    XSync(m_display, False);
    TarskTest::SaveWindowPicture(m_display, window, name);
}

void CScreen::SaveScreenPng(const std::string& name) const
{
    if (m_display)
        SavePng(DefaultRootWindow(m_display), name);
}

void CScreen::MoveTo(const SPoint& p)
{
    if (!m_input)
        return;
    XTestFakeMotionEvent(m_input, DefaultScreen(m_input), p.x, p.y, CurrentTime);
    XSync(m_input, False);
}

void CScreen::Click(const SPoint& p, unsigned int button)
{
    if (!m_input)
        return;
    // Button events go to whatever is under the pointer, so the move has to come first.
    MoveTo(p);
    XTestFakeButtonEvent(m_input, button, True, CurrentTime);
    XTestFakeButtonEvent(m_input, button, False, CurrentTime);
    XSync(m_input, False);
}

// No pause lies between the clicks, which keeps them within a usual double-click time.
void CScreen::DoubleClick(const SPoint& p)
{
    Click(p);
    Click(p);
}

void CScreen::Drag(const SPoint& from, const SPoint& to, int steps)
{
    if (!m_input)
        return;
    MoveTo(from);
    XTestFakeButtonEvent(m_input, 1, True, CurrentTime);
    XSync(m_input, False);
    for (int i = 1; i <= steps; ++i)
    {
        // Each step is seen by the editor's loop on its own, as a hand's movement is.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The multiplication comes before the division, so integer rounding does not add up and
        // the last step lands exactly on the end point. From 10 to 20 in 4 steps the positions are
        // 12, 15, 17 and 20.
        MoveTo(SPoint{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    }
    XTestFakeButtonEvent(m_input, 1, False, CurrentTime);
    XSync(m_input, False);
}

void CScreen::Wheel(const SPoint& p, int clicks)
{
    if (!m_input)
        return;
    MoveTo(p);
    // X reports the wheel as buttons, 4 for up and 5 for down, with one press and release per
    // notch. A value of -3 sends button 5 three times, and 0 sends nothing.
    const unsigned int button = clicks > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(clicks); ++i)
    {
        XTestFakeButtonEvent(m_input, button, True, CurrentTime);
        XTestFakeButtonEvent(m_input, button, False, CurrentTime);
    }
    XSync(m_input, False);
}

// Leaves the key down until ReleaseKey is called with the same symbol. Only the key itself is
// sent; the Shift that KeyFor may report is used in TapKey alone.
void CScreen::PressKey(unsigned long keysym)
{
    KeyCode code = 0;
    bool shift = false;
    if (!m_input || !KeyFor(m_input, keysym, code, shift))
        return;
    XTestFakeKeyEvent(m_input, code, True, CurrentTime);
    XSync(m_input, False);
}

void CScreen::ReleaseKey(unsigned long keysym)
{
    KeyCode code = 0;
    bool shift = false;
    if (!m_input || !KeyFor(m_input, keysym, code, shift))
        return;
    XTestFakeKeyEvent(m_input, code, False, CurrentTime);
    XSync(m_input, False);
}

void CScreen::TapKey(unsigned long keysym)
{
    KeyCode code = 0;
    bool shift = false;
    if (!m_input || !KeyFor(m_input, keysym, code, shift))
        return;
    const KeyCode shiftCode = XKeysymToKeycode(m_input, XK_Shift_L);
    // Shift has to enclose the whole key stroke. For a percent sign on a US layout the order is
    // Shift down, 5 down, 5 up, Shift up.
    if (shift)
        XTestFakeKeyEvent(m_input, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(m_input, code, True, CurrentTime);
    XTestFakeKeyEvent(m_input, code, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(m_input, shiftCode, False, CurrentTime);
    XSync(m_input, False);
}

// Sends one key stroke per character. The punctuation needs the table because XStringToKeysym
// expects names such as "period", while letters and digits are their own names.
void CScreen::Type(const std::string& text)
{
    for (const char c : text)
    {
        KeySym keysym = NoSymbol;
        switch (c)
        {
            case ' ':
                keysym = XK_space;
                break;
            case '.':
                keysym = XK_period;
                break;
            case ',':
                keysym = XK_comma;
                break;
            case '-':
                keysym = XK_minus;
                break;
            case '+':
                keysym = XK_plus;
                break;
            case '%':
                keysym = XK_percent;
                break;
            case '/':
                keysym = XK_slash;
                break;
            case '_':
                keysym = XK_underscore;
                break;
            case ':':
                keysym = XK_colon;
                break;
            case '(':
                keysym = XK_parenleft;
                break;
            case ')':
                keysym = XK_parenright;
                break;
            default:
            {
                const char name[2] = {c, 0};
                keysym = XStringToKeysym(name);
                break;
            }
        }
        // A character left out would type another text than the case means (a path to another file).
        if (keysym == NoSymbol)
        {
            // Marks the test as failed but goes on, so every character without a key is reported
            // in one run.
            ADD_FAILURE() << "no key types '" << c << "' of \"" << text << "\"";
            continue;
        }
        TapKey(keysym);
    }
}

}  // namespace E2E
