/*
 * Decides what a window is placed over and which window it is transient for. FindWindowAnchor
 * takes both from the given owner, else from the embedded window used last, else it takes just the
 * screen. ApplyAnchorTransientFor writes the target to the X window, and CentreOver turns the area
 * into a position. The list of embedded windows is the shared state behind this: it is ordered by
 * use, so noting and forgetting windows changes the next answer.
 */
#include "gui/x11/X11WindowAnchor.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11ViewHost.h"
#include "gui/x11/X11Window.h"

namespace Tarsk::GUI::Private
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;

namespace
{

// Embedded editors' windows, the one the user touched last at the end. User-interface thread only.
std::vector<TX11WindowId>& EmbeddedWindows()
{
    static std::vector<TX11WindowId> windows;
    return windows;
}

Display* CurrentDisplay()
{
    return CX11EventLoop::Get().GetDisplay();
}

bool HasProperty(Display* display, Window window, Atom property)
{
    int count = 0;
    // Null when the window has no properties, in which case the loop does not run and nothing is
    // freed.
    Atom* properties = XListProperties(display, window, &count);
    bool found = false;
    for (int i = 0; properties && i < count && !found; ++i)
        found = properties[i] == property;
    if (properties)
        XFree(properties);
    return found;
}

// The top-level window of the program that holds window: the first ancestor a window manager manages
// (it carries WM_STATE), else, without a window manager, the ancestor just below the root.
Window ClientTopLevelOf(Display* display, Window window)
{
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    Window current = window;
    Window topmost = 0;
    // Climbs one parent at a time, at most 64 levels. If a window cannot be queried, the highest
    // ancestor reached so far is the answer.
    for (int depth = 0; current && depth < 64; ++depth)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count))
            return topmost;
        // Xlib allocates the list of children even though only the parent is wanted.
        if (children)
            XFree(children);
        // The starting window does not count, since the window holding it is wanted.
        if (current != window && HasProperty(display, current, wmState))
            return current;
        // The root is next, so this is the outermost window. If that is the starting window
        // itself, nothing holds it and the result is 0.
        if (parent == root || parent == 0)
            return current == window ? 0 : current;
        topmost = parent;
        current = parent;
    }
    return topmost;
}

// The window's area in root coordinates (empty when it cannot be read).
C2DRectangle RootRectOf(Display* display, Window window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return C2DRectangle();
    int x = 0, y = 0;
    Window child = 0;
    // The position in the attributes is relative to the parent, so the window's own corner (0, 0)
    // is translated to the root instead.
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child);
    return C2DRectangle(x, y, attributes.width, attributes.height);
}

C2DRectangle ScreenRect(Display* display)
{
    const int screen = DefaultScreen(display);
    return C2DRectangle(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
}

// A CARDINAL list property of the root window, at most `most` values; empty when it is absent.
std::vector<long> RootCardinals(Display* display, const char* name, long most)
{
    std::vector<long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False), 0, most, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && format == 32)
    {
        // Xlib delivers 32-bit property data as an array of long, also where a long has 64 bits,
        // so it must be read as long.
        const long* read = reinterpret_cast<const long*>(data);
        values.assign(read, read + count);
    }
    if (data)
        XFree(data);
    return values;
}

}  // namespace

C2DRectangle ScreenWorkArea()
{
    Display* display = CurrentDisplay();
    if (!display)
        return C2DRectangle();
    const C2DRectangle screen = ScreenRect(display);
    // Four numbers (x, y, width, height) per desktop; the current desktop's, else the first.
    const std::vector<long> desktop = RootCardinals(display, "_NET_CURRENT_DESKTOP", 1);
    const long index = desktop.empty() ? 0 : desktop[0];
    const std::vector<long> areas = RootCardinals(display, "_NET_WORKAREA", 4 * 64);
    // Desktop 1 uses values 4 to 7 and so needs at least eight of them. A missing or too short
    // list gives the whole screen.
    if (index < 0 || size_t(index) * 4 + 4 > areas.size())
        return screen;
    const long* area = &areas[size_t(index) * 4];
    // Only an area on the screen counts: a window manager's stale or odd numbers leave the screen.
    const long left = std::max(area[0], long(screen.origin.x));
    const long top = std::max(area[1], long(screen.origin.y));
    const long right = std::min(area[0] + area[2], long(screen.origin.x + screen.size.width));
    const long bottom = std::min(area[1] + area[3], long(screen.origin.y + screen.size.height));
    // On a 1920 by 1080 screen, an area at (0, 30) of 5000 by 1050 is cut to 1920 by 1050. One
    // that lies entirely off the screen has no width or height left and is replaced by the screen.
    if (area[2] <= 0 || area[3] <= 0 || right - left < 1 || bottom - top < 1)
        return screen;
    return C2DRectangle(int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top));
}

// Removing the window before adding it keeps the list free of duplicates: noting A in the list A,
// B, C gives B, C, A.
void NoteEmbeddedWindowActive(TX11WindowId window)
{
    std::vector<TX11WindowId>& windows = EmbeddedWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
    windows.push_back(window);
}

// An unknown window changes nothing. When the last one is removed, the one used before it becomes
// the active one.
void ForgetEmbeddedWindow(TX11WindowId window)
{
    std::vector<TX11WindowId>& windows = EmbeddedWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

TX11WindowId GetActiveEmbeddedWindow()
{
    const std::vector<TX11WindowId>& windows = EmbeddedWindows();
    return windows.empty() ? 0 : windows.back();
}

bool IsEmbeddedInForeignWindow(TX11WindowId parent)
{
    // Foreign means a real window id that belongs to neither a view host nor a window record of
    // this layer.
    return parent && !CX11ViewHost::FromWindow(parent) && !CX11Window::FromX11Window(parent);
}

SWindowAnchor FindWindowAnchor(TX11WindowId owner)
{
    SWindowAnchor anchor;
    Display* display = CurrentDisplay();
    if (!display)
        return anchor;
    anchor.over = ScreenRect(display);
    if (owner)
    {
        const C2DRectangle rect = RootRectOf(display, owner);
        // An owner whose area cannot be read leaves the screen as the anchor. The embedded windows
        // are not tried in its place.
        if (!rect.IsEmpty())
        {
            const std::vector<TX11WindowId>& windows = EmbeddedWindows();
            const bool embedded = std::find(windows.begin(), windows.end(), owner) != windows.end();
            // An embedded window is not a top-level window, so the hint has to name the program's
            // window around it. The area to centre over remains the embedded window's own.
            anchor.transientFor = embedded ? ClientTopLevelOf(display, owner) : owner;
            anchor.over = rect;
        }
        return anchor;
    }
    const std::vector<TX11WindowId>& windows = EmbeddedWindows();
    // From the window used last to the oldest, passing over those whose area cannot be read.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    {
        const C2DRectangle rect = RootRectOf(display, *it);
        if (rect.IsEmpty())
            continue;
        anchor.transientFor = ClientTopLevelOf(display, *it);
        anchor.over = rect;
        break;
    }
    return anchor;
}

void ApplyAnchorTransientFor(TX11WindowId window, TX11WindowId holder)
{
    Display* display = CurrentDisplay();
    if (!display || !window)
        return;
    const SWindowAnchor anchor = FindWindowAnchor(holder);
    // A window must not be transient for itself. Without another target the property is removed,
    // so that a hint from an earlier holder does not linger.
    if (anchor.transientFor && anchor.transientFor != window)
        XSetTransientForHint(display, window, anchor.transientFor);
    else
        XDeleteProperty(display, window, XA_WM_TRANSIENT_FOR);
    XFlush(display);
}

C2DPoint CentreOver(const SWindowAnchor& anchor, const C2DSize& size)
{
    Display* display = CurrentDisplay();
    const C2DRectangle screen = display ? ScreenRect(display) : anchor.over;
    // A 400 by 300 window over an area at (100, 100) of 800 by 600 goes to (300, 250). The limits
    // below then keep it on the screen: a 2000 wide window on a 1920 wide screen is first limited
    // to -80 and then raised to 0.
    int32_t x = anchor.over.origin.x + (anchor.over.size.width - size.width) / 2;
    int32_t y = anchor.over.origin.y + (anchor.over.size.height - size.height) / 2;
    // On the screen, its top-left corner first: a window larger than the screen shows its title bar.
    x = std::max(screen.origin.x, std::min(x, screen.origin.x + screen.size.width - size.width));
    y = std::max(screen.origin.y, std::min(y, screen.origin.y + screen.size.height - size.height));
    return C2DPoint(x, y);
}

C2DPoint CentreInWorkArea(const C2DSize& size)
{
    const C2DRectangle area = ScreenWorkArea();
    // In a work area at (0, 30) of 1920 by 1050, a 400 by 300 window goes to (760, 405).
    int32_t x = area.origin.x + (area.size.width - size.width) / 2;
    int32_t y = area.origin.y + (area.size.height - size.height) / 2;
    // Its top-left corner first: a window larger than the area shows its title bar.
    x = std::max(area.origin.x, std::min(x, area.origin.x + area.size.width - size.width));
    y = std::max(area.origin.y, std::min(y, area.origin.y + area.size.height - size.height));
    return C2DPoint(x, y);
}

void UpdateFixedSizeHints(TX11WindowId window, const C2DSize& size)
{
    Display* display = CurrentDisplay();
    if (!display || !window || size.width <= 0 || size.height <= 0)
        return;
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display, window, &hints, &supplied))
        return;
    // Equal minimum and maximum sizes mark a window that the user cannot resize. Only such a
    // window is updated; the hints of a resizable one stay as they are.
    const bool fixed = (hints.flags & PMinSize) && (hints.flags & PMaxSize) &&
                       hints.min_width == hints.max_width && hints.min_height == hints.max_height;
    if (!fixed || (hints.min_width == size.width && hints.min_height == size.height))
        return;
    // Only the sizes change in the hints just read, so the other fields are written back as they
    // were. With the old limits left in place, a window manager could hold the window at its
    // former size.
    hints.min_width = hints.max_width = size.width;
    hints.min_height = hints.max_height = size.height;
    XSetWMNormalHints(display, window, &hints);
    XFlush(display);
}

}  // namespace Tarsk::GUI::Private
