/*
 * Finds a top-level window by its exact title among the root's direct children and sends synthetic
 * events to a window. The search syncs, lists the children and reads the title only of those that
 * are viewable. The two senders fill in an event, send it and sync, so the server has handled it
 * on return, while the receiving program still has to read it.
 */
#include "tests/support/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace TarskTest
{

namespace
{

std::string TitleOf(Display* display, Window window)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    std::string title;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 4096 bytes are read. A missing property still
    // answers Success but leaves data null, which leads to the older name.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
            Success &&
        data)
        title.assign(reinterpret_cast<char*>(data), items);
    else
    {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name)
            title = name;
        if (name)
            XFree(name);
    }
    if (data)
        XFree(data);
    return title;
}

}  // namespace

unsigned long FindTopLevel(Display* display, const std::string& title)
{
    XSync(display, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    // XQueryTree lists children from the bottom of the stack to the top, so of two equal titles
    // the lower window is found.
    for (unsigned int i = 0; i < count && !found; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            TitleOf(display, children[i]) == title)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

void SendKeyPress(Display* display, unsigned long window, unsigned long keysym)
{
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.keycode = XKeysymToKeycode(display, keysym);
    XSendEvent(display, window, False, KeyPressMask, &event);
    XSync(display, False);
}

void SendCloseRequest(Display* display, unsigned long window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty mask the server delivers the event to the client that created the window,
    // whatever events it selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

}  // namespace TarskTest
