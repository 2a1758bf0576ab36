/*
 * Drives X11 views, windows, cursors and message boxes through opaque handles, which the functions
 * resolve to CX11View, CX11Window or a cursor table entry before doing anything. A change is
 * typically recorded in the local object and mirrored to the X server where an X window exists,
 * after which the affected areas are marked for repainting. The connection belongs to
 * CX11EventLoop: helpers use it only if it is already open, and only message boxes open it. Cursor
 * state is static here and shared by the cursor functions, window destruction and the connection's
 * close listener.
 */
#include "gui/x11/OSXGUIUtils.h"

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gui/GUITestResponder.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11MessageBox.h"
#include "gui/x11/X11SystemClasses.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"
#include "gui/x11/X11Window.h"
#include "gui/x11/X11WindowAnchor.h"

namespace Tarsk::GUI::OSXGUIUtils
{

using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;

namespace
{

// These strings are keys for looking up members and methods by name at run time, so the code that
// stores under a name and the code that reads it must spell it identically. Nothing checks this at
// compile time.
const char* const kWidgetIvar = "m_GUIWidgetBaseMember";
const char* const kWindowMember = "m_GUIWindowBaseMember";
const char* const kActionTargetBaseName = "COSXActionTarget";
const char* const kActionTargetIvar = "m_callbackMember";
const char* const kActionSelector = "onAction:";
const char* const kOwningWindowQuery = "CWindowBase_GetOwningWindow";
const char* const kSetEnabledSelector = "setEnabled:";

// Never connects by itself, unlike OpenDisplay. Callers test the result for null and then skip the
// server part of their work.
Display* GetDisplay()
{
    return CX11EventLoop::Get().GetDisplay();
}

// The display, connecting first when the loop has not yet.
Display* OpenDisplay()
{
    CX11EventLoop& loop = CX11EventLoop::Get();
    return loop.OpenDisplay() ? loop.GetDisplay() : nullptr;
}

// Passing False makes the server create the atom if nobody has used the name yet, so a property or
// message can be named even when no other client knows it.
Atom GetAtom(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

// Window handles are CX11Object pointers stored as void*, and the cast back has to name that same
// type before FromObject narrows it to a window.
CX11Window* WindowOfHandle(void* handle)
{
    return handle ? CX11Window::FromObject(static_cast<CX11Object*>(handle)) : nullptr;
}

// The window record whose content view this is; none for any other view.
CX11Window* ContentViewWindow(CX11View* view)
{
    // A content view has no superview and does have an X window. The editor's root view can meet
    // both conditions too, so the record found for the X window must also name this view as its
    // content.
    if (!view || view->GetSuperview() || !view->GetX11Window())
        return nullptr;
    CX11Window* window = CX11Window::FromX11Window(view->GetX11Window());
    return window && window->GetContentView() == view ? window : nullptr;
}

// A top level of its own (the editor's root view) whose frame is its X window's place in its X parent.
bool IsTopLevelWithWindow(CX11View* view)
{
    return view && view->GetX11Window();
}

// Looks for the root window property by which a window manager following the EWMH convention
// announces itself. A missing property, a wrong format or a zero window id all count as no window
// manager.
bool HasWindowManager(Display* display)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool present = false;
    // Xlib hands back format 32 data as an array of longs, even where a long has 64 bits. That is
    // why the value is read as unsigned long and not as a 32-bit integer.
    if (XGetWindowProperty(display, DefaultRootWindow(display), GetAtom(display, "_NET_SUPPORTING_WM_CHECK"), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        present = *reinterpret_cast<unsigned long*>(data) != 0;
    if (data)
        XFree(data);
    return present;
}

// Left, right, top and bottom decorations the window manager reports; all 0 without one.
void GetFrameExtents(Display* display, Window window, long extents[4])
{
    // Zeroed before the query so that every failure path leaves usable numbers. Callers add or
    // subtract the extents without checking whether the property was there.
    extents[0] = extents[1] = extents[2] = extents[3] = 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, GetAtom(display, "_NET_FRAME_EXTENTS"), 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && count == 4 && format == 32)
    {
        const long* values = reinterpret_cast<long*>(data);
        // Negative extents are raised to 0, so decorations can only enlarge a frame. Values of 2,
        // 2, 24, 2 mean 2 pixels left and right, 24 on top and 2 below.
        for (int i = 0; i < 4; ++i)
            extents[i] = std::max(0L, values[i]);
    }
    if (data)
        XFree(data);
}

// Gives the client area without decorations, in root window coordinates. Both outputs are written
// only after both server calls succeed, so on false the caller's values are untouched.
bool GetClientGeometry(Display* display, Window window, C2DPoint& screenOrigin, C2DSize& size)
{
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth))
        return false;
    Window child = 0;
    int rootX = 0, rootY = 0;
    // XGetGeometry reports a position relative to the X parent, which may be a window manager's
    // frame rather than the root. Translating the window's own corner (0, 0) gives the true screen
    // position in either case.
    if (!XTranslateCoordinates(display, window, root, 0, 0, &rootX, &rootY, &child))
        return false;
    screenOrigin = C2DPoint(rootX, rootY);
    size = C2DSize(int32_t(width), int32_t(height));
    return true;
}

// A window centred by its owner's code, placed over what it belongs to at its content size now (its
// frame, when the window manager has told it, included).
void CentreAgain(Display* display, CX11Window* pWindow, const C2DSize& contentSize)
{
    long extents[4];
    GetFrameExtents(display, pWindow->GetX11Window(), extents);
    // The whole frame is centred, not just the client area. Content of 400 by 300 with extents 2,
    // 2, 24, 2 is placed as 404 by 326.
    const C2DSize size(contentSize.width + int32_t(extents[0] + extents[1]),
                       contentSize.height + int32_t(extents[2] + extents[3]));
    CX11Window* pOwner = pWindow->GetOwner();
    // Without an owner the anchor search gets window 0 and has to find a place by other means. The
    // corner that comes back is for the frame, which matches what XMoveWindow asks of a window
    // manager under default gravity.
    const C2DPoint corner =
        Private::CentreOver(Private::FindWindowAnchor(pOwner ? pOwner->GetX11Window() : 0), size);
    XMoveWindow(display, pWindow->GetX11Window(), corner.x, corner.y);
}

// Sends a client message about a window to the root, where a window manager listens. The window
// field only says which window is meant; it is not the destination. The fifth data item stays 0
// from the memset.
void SendRootMessage(Display* display, Window window, const char* type, long d0, long d1, long d2 = 0,
                     long d3 = 0)
{
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = GetAtom(display, type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = d0;
    event.xclient.data.l[1] = d1;
    event.xclient.data.l[2] = d2;
    event.xclient.data.l[3] = d3;
    // The two substructure masks select the client that manages the root's children. With other
    // masks the event would not reach the window manager.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

// Viewable means that the window and all its ancestors are mapped. A mapped window inside an
// unmapped parent gives false, as does a failed query.
bool WindowIsViewable(Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Asks for activation and also sets the focus itself, so it works with or without a window
// manager. Raising is separate because FocusView and MakeWindowKey must not change the stacking
// order here.
void FocusX11Window(Display* display, Window window, bool raise)
{
    if (raise)
        XRaiseWindow(display, window);
    // A window manager decides on activation; without one the focus is set directly.
    SendRootMessage(display, window, "_NET_ACTIVE_WINDOW", 1, CurrentTime, 0);
    // XSetInputFocus on a window that is not viewable is a BadMatch error. A window just asked to
    // map may not be viewable yet, so the wish is stored in its record to be honoured when it
    // maps.
    if (WindowIsViewable(display, window))
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    else if (CX11Window* pWindow = CX11Window::FromX11Window(window))
        pWindow->SetFocusedOnMap(true);
    XFlush(display);
}

// The server reports focus window 0 when nothing has the focus, and a missing window is also 0.
// The second test keeps those two from matching.
bool HasInputFocus(Display* display, Window window)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus == window && window != 0;
}

// The local frame is updated even without a display, so later reads of the position agree with
// what was asked.
void MoveTopLevel(CX11View* view, const C2DPoint& origin)
{
    view->SetFrameOrigin(origin);
    if (Display* display = GetDisplay())
    {
        XMoveWindow(display, view->GetX11Window(), origin.x, origin.y);
        XFlush(display);
    }
}

void ResizeTopLevel(CX11View* view, const C2DSize& size)
{
    // A window manager holds a fixed-size top level to its hints: they change first.
    Private::UpdateFixedSizeHints(view->GetX11Window(),
                                  C2DSize(std::max(size.width, 1), std::max(size.height, 1)));
    view->SetFrameSize(size);
    if (Display* display = GetDisplay())
    {
        // X has no empty windows.
        XResizeWindow(display, view->GetX11Window(), unsigned(std::max(size.width, 1)),
                      unsigned(std::max(size.height, 1)));
        XFlush(display);
    }
}

// Marks a rectangle of the parent (where the view was or is now) for display.
void InvalidateInParent(CX11View* view, const C2DRectangle& frame)
{
    // A view without a superview has nothing behind it to repaint here, so the call then does
    // nothing.
    if (CX11View* parent = view->GetSuperview())
        InvalidateViewRect(parent, frame);
}

// Cursors --------------------------------------------------------------------------------------------------

struct SCursor
{
    const char* name;      // the cursor theme's name
    unsigned int shape;    // the core cursor font's stand-in
    int32_t references;    // the table holds one of its own
    Cursor x11Cursor;      // made on first use on the loop's connection
};

// CursorIndex returns fixed positions into this table, so entries cannot be reordered or inserted
// without changing its numbers. Handles given to callers are addresses of these entries, which
// therefore must stay in place.
SCursor s_Cursors[] = {
    {"left_ptr", XC_left_ptr, 1, 0},
    {"hand2", XC_hand2, 1, 0},
    {"crosshair", XC_crosshair, 1, 0},
    {"sb_up_arrow", XC_sb_up_arrow, 1, 0},
    {"sb_h_double_arrow", XC_sb_h_double_arrow, 1, 0},
    {"sb_v_double_arrow", XC_sb_v_double_arrow, 1, 0},
    {"not-allowed", XC_X_cursor, 1, 0},
    {"xterm", XC_xterm, 1, 0},
    {"openhand", XC_fleur, 1, 0},
};

// Never null: it starts at the arrow, and SetCurrentCursor replaces it only with an entry of the
// table.
SCursor* s_pCurrentCursor = &s_Cursors[0];
// The window that last received the current cursor. It is 0 before the first one, when the pointer
// was over no toolkit window, and after that window or the connection has gone.
Window s_CurrentCursorWindow = 0;

// Index into s_Cursors of a cursor kind; the arrow for kinds without a cursor of their own.
size_t CursorIndex(int32_t kind)
{
    switch (kind)
    {
        case kCursorHand:
            return 1;
        case kCursorCross:
            return 2;
        case kCursorUp:
            return 3;
        // The general resize kind shares the horizontal double arrow with the horizontal kind.
        case kCursorSize:
        case kCursorSizeH:
            return 4;
        case kCursorSizeV:
            return 5;
        case kCursorNo:
            return 6;
        case kCursorIBeam:
            return 7;
        case kCursorOpenHand:
            return 8;
        default:
            return 0;
    }
}

// Compares addresses and never reads through the handle, so null or a foreign pointer simply gives
// null. The functions taking a cursor handle from a caller all pass it through here first.
SCursor* AsCursor(void* handle)
{
    for (SCursor& cursor : s_Cursors)
        if (handle == &cursor)
            return &cursor;
    return nullptr;
}

// Makes the X cursor on first use and keeps its id in the table entry. It returns 0 without a
// display and caches nothing, so a later call can still succeed.
Cursor MakeX11Cursor(SCursor* cursor)
{
    if (cursor->x11Cursor)
        return cursor->x11Cursor;
    Display* display = GetDisplay();
    if (!display)
        return 0;
    // The listener is added once per process and not once per connection. When it runs it clears
    // the cached ids, and the next call makes cursors anew on whatever connection is then open.
    static bool s_bListening = false;
    if (!s_bListening)
    {
        s_bListening = true;
        CX11EventLoop::Get().AddCloseListener([](Display*) { OnConnectionClosing(); });
    }
    // The theme is tried by name first. If it has no such cursor the result is 0 and the core
    // font's shape is used, so a theme without "openhand" gives XC_fleur.
    cursor->x11Cursor = XcursorLibraryLoadCursor(display, cursor->name);
    if (!cursor->x11Cursor)
        cursor->x11Cursor = XCreateFontCursor(display, cursor->shape);
    return cursor->x11Cursor;
}

// The deepest window of the toolkit under the pointer; 0 when the pointer is over none.
Window FindToolkitWindowUnderPointer(Display* display)
{
    CX11EventLoop& loop = CX11EventLoop::Get();
    Window current = DefaultRootWindow(display);
    Window found = 0;
    // Each round asks which child of the current window holds the pointer and descends into it.
    // The limit of 64 levels bounds the number of server round trips.
    for (int depth = 0; depth < 64 && current; ++depth)
    {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display, current, &root, &child, &rootX, &rootY, &x, &y, &mask) || !child)
            break;
        // Windows of others, such as a window manager's frame, are passed through without being
        // recorded. The search goes on below them because a toolkit window may lie inside, and the
        // last match is the deepest.
        if (loop.FindWindowHandler(child) || CX11Window::FromX11Window(child))
            found = child;
        current = child;
    }
    return found;
}

// Message boxes --------------------------------------------------------------------------------------------

void RunMessageBox(const CMessageBoxSettings& settings, TCompletion<int32_t> done, void* parent)
{
    // The box is built before any display is needed, since its title, buttons and auto-close time
    // also feed the test record and the error output.
    auto box = std::make_unique<Private::CX11MessageBox>(settings);

    // Describes the box for a test as the user would see it: the text is sanitised, and the title
    // and button captions come from the box itself.
    CGUITestRecord record;
    record.kind = CGUITestRecord::kMessageBox;
    record.title = box->GetTitle().c_str();
    record.text = Private::CX11MessageBox::SanitizeText(settings.text).c_str();
    record.style = settings.type;
    record.autoClose = box->GetAutoCloseSeconds();
    for (int32_t i = 0; i < box->GetButtonCount(); ++i)
        record.items.emplace_back(box->GetButtonTitle(i).c_str());
    // Without a queued answer the box answers as if Return was pressed, or closes itself when it would.
    CGUITestAnswer answer(box->GetAutoCloseSeconds() > 0 ? -1 : box->GetButtonAnswer(0));
    // The same variable supplies the default answer and receives the actual one. A true result
    // means a test has taken over: no box is shown and no display is opened.
    if (CGUITestResponder::Respond(record, answer, answer))
    {
        // An answer outside the buttons becomes -1, the value for no button. With two buttons, 0
        // and 1 pass through while 2 turns into -1.
        const int32_t index = answer.index >= 0 && answer.index < box->GetButtonCount() ? answer.index : -1;
        // The test stands in for the user's click; a box that closed by itself had none.
        auto give = [done = std::move(done), index, gesture = CCarriedGesture()]() mutable {
            gesture.Run(index >= 0, [&] { done(index); });
        };
        // The completion runs exactly once on this path if the responder takes it for later, and
        // otherwise right here before the function returns.
        if (!CGUITestResponder::KeepForLater(give))
            give();
        return;
    }

    if (!OpenDisplay())
    {
        // Nowhere to show it: the message still reaches whoever reads the error output.
        std::fprintf(stderr, "%s: %s\n", box->GetTitle().c_str(), record.text.GetCString());
        // Completion still happens without a display, with -1 as for a box nobody answered, so a
        // caller waiting for it is not left hanging.
        done(-1);
        return;
    }
    // Both the box and the completion are handed over here, so neither may be used afterwards.
    Private::CX11MessageBox::Show(std::move(box), parent, std::move(done));
}

void ShowSimpleBox(void* parent, const char* text, const char* title, int32_t type, TCompletion<int32_t> done)
{
    CMessageBoxSettings settings;
    settings.text = text;
    settings.title = title;
    settings.type = type;
    RunMessageBox(settings, std::move(done), parent);
}

// Action targets -------------------------------------------------------------------------------------------

intptr_t ActionTargetOnAction(CX11Object* receiver, const char*, void*)
{
    // The command comes from the receiver's own member, where CreateActionTarget put it. One
    // function can thus serve every target, and a target holding a null command does nothing.
    if (auto* command = static_cast<Core::ICommand*>(receiver->GetIvar(kActionTargetIvar)))
        command->Execute();
    return 0;
}

}  // namespace

// Views ----------------------------------------------------------------------------------------------------

void InvalidateViewRect(void* view, const C2DRectangle& rect)
{
    if (CX11View* pView = CX11View::FromHandle(view))
    {
        // The message takes its argument by address as a plain pointer, so the const rectangle is
        // copied into a local first.
        C2DRectangle argument = rect;
        pView->Send(kX11SelectorSetNeedsDisplayInRect, &argument);
    }
}

// Marks the view's bounds, which are in its own coordinates. InvalidateInParent, by contrast,
// works with frames, which are in the parent's.
void InvalidateView(void* view)
{
    if (CX11View* pView = CX11View::FromHandle(view))
        InvalidateViewRect(pView, pView->GetBounds());
}

void MoveViewBy(void* view, int32_t dx, int32_t dy)
{
    CX11View* pView = CX11View::FromHandle(view);
    // A window's content view moves with its window, never inside it.
    if (!pView || (dx == 0 && dy == 0) || ContentViewWindow(pView))
        return;
    // The old frame has to be saved before the move, because afterwards it is the only record of
    // the area the view uncovered.
    const C2DRectangle old = pView->GetFrame();
    const C2DPoint origin(old.origin.x + dx, old.origin.y + dy);
    // A content view has an X window too and would pass this test, which is why it was turned away
    // above. What remains is a root view whose X window must move along with its frame.
    if (IsTopLevelWithWindow(pView))
        MoveTopLevel(pView, origin);
    else
        pView->SetFrameOrigin(origin);
    InvalidateInParent(pView, old);
    InvalidateView(pView);
}

// The absolute counterpart of MoveViewBy, with the same split between views with and without an X
// window. An unchanged position returns early and causes no repaint.
void SetViewPosition(void* view, const C2DPoint& position)
{
    CX11View* pView = CX11View::FromHandle(view);
    if (!pView || ContentViewWindow(pView))
        return;
    const C2DRectangle old = pView->GetFrame();
    if (old.origin == position)
        return;
    if (IsTopLevelWithWindow(pView))
        MoveTopLevel(pView, position);
    else
        pView->SetFrameOrigin(position);
    InvalidateInParent(pView, old);
    InvalidateView(pView);
}

// A content view reports (0, 0) because its place is that of its window, which GetWindowPosition
// gives.
C2DPoint GetViewPosition(void* view)
{
    CX11View* pView = CX11View::FromHandle(view);
    if (!pView || ContentViewWindow(pView))
        return C2DPoint();
    return pView->GetFrame().origin;
}

C2DSize GetViewSize(void* view)
{
    CX11View* pView = CX11View::FromHandle(view);
    return pView ? pView->GetFrame().size : C2DSize();
}

// The rectangle is in the view's own coordinates, so its corner is (0, 0) wherever the view sits
// in its parent.
C2DRectangle GetViewClientRect(void* view)
{
    return C2DRectangle(C2DPoint(), GetViewSize(view));
}

// Converts the view's own corner (0, 0). ViewToScreen leaves the point alone when it fails, so a
// view without an X window gives (0, 0).
C2DPoint GetViewScreenPosition(void* view)
{
    C2DPoint point;
    ViewToScreen(view, point);
    return point;
}

void SetViewSize(void* view, const C2DSize& size)
{
    CX11View* pView = CX11View::FromHandle(view);
    if (!pView)
        return;
    // Views are top-left: a new size keeps the top-left corner, and sub-views keep their places.
    const C2DRectangle old = pView->GetFrame();
    // Resizing a content view means resizing its window, so the request goes through
    // SetWindowContentSize, which also handles hints and centring. This case must come before the
    // general X window test, which a content view would pass as well.
    if (CX11Window* window = ContentViewWindow(pView))
    {
        pView->SetFrameSize(size);
        SetWindowContentSize(window, size);
    }
    else if (IsTopLevelWithWindow(pView))
        ResizeTopLevel(pView, size);
    else
        pView->SetFrameSize(size);
    // Marks the old area, so that a view that shrank leaves no remains in its parent.
    InvalidateInParent(pView, old);
    InvalidateView(pView);
}

void ShowView(void* view, bool visible)
{
    CX11View* pView = CX11View::FromHandle(view);
    if (!pView)
        return;
    pView->SetHidden(!visible);
    // The hidden flag is enough for a view drawn inside another, but an X window of its own must
    // be mapped or unmapped too. A content view is left out because ShowWindow maps its window.
    if (IsTopLevelWithWindow(pView) && !ContentViewWindow(pView))
    {
        if (Display* display = GetDisplay())
        {
            if (visible)
                XMapWindow(display, pView->GetX11Window());
            else
                XUnmapWindow(display, pView->GetX11Window());
            XFlush(display);
        }
    }
    // Needed in both directions: on hiding, the parent has to paint over the place the view
    // leaves.
    InvalidateInParent(pView, pView->GetFrame());
    if (visible)
        InvalidateView(pView);
}

// A view counts as visible only if no ancestor is hidden. Whether its window is mapped or covered
// plays no part.
bool IsViewVisible(void* view)
{
    CX11View* pView = CX11View::FromHandle(view);
    return pView && !pView->IsHiddenOrHasHiddenAncestor();
}

void EnableView(void* view, bool enabled)
{
    CX11View* pView = CX11View::FromHandle(view);
    // Only controls know an enabled state.
    if (!pView || !pView->RespondsToSelector(kSetEnabledSelector))
        return;
    // Read before the state is set, since afterwards old and new are equal. The message goes out
    // even without a change; only the repaint depends on it.
    const bool bChanged = pView->IsEnabled() != enabled;
    pView->SetEnabled(enabled);
    bool argument = enabled;
    pView->Send(kSetEnabledSelector, &argument);
    // The control's face and text show the state: greyed or not at once, not at the next unrelated paint.
    if (bChanged)
        InvalidateView(pView);
}

// The view answers for itself through the message, and a zero reply or an unresolved handle means
// not opaque.
bool IsViewOpaque(void* view)
{
    CX11View* pView = CX11View::FromHandle(view);
    return pView && pView->Send(kX11SelectorIsOpaque) != 0;
}

void DestroyView(void* view)
{
    CX11View* pView = CX11View::FromHandle(view);
    if (!pView)
        return;
    // The window must let go of its content view first, or its record would keep a pointer to a
    // deleted object.
    if (CX11Window* window = ContentViewWindow(pView))
        window->SetContentView(nullptr);
    // Done before the delete because it needs the view's frame and superview.
    InvalidateInParent(pView, pView->GetFrame());
    delete pView;
}

void BringViewToFront(void* view)
{
    CX11View* pView = CX11View::FromHandle(view);
    CX11View* parent = pView ? pView->GetSuperview() : nullptr;
    if (!parent)
        return;
    // The view is already a child of this parent. Adding it again without an index asks for the
    // default place, which is the front.
    parent->AddSubview(pView);
    InvalidateView(pView);
}

void PlaceViewAbove(void* view, void* below)
{
    CX11View* pView = CX11View::FromHandle(view);
    CX11View* pBelow = CX11View::FromHandle(below);
    CX11View* parent = pView ? pView->GetSuperview() : nullptr;
    // Stacking order exists only among siblings, so views with different parents, or a view paired
    // with itself, are left as they are.
    if (!parent || !pBelow || pBelow == pView || pBelow->GetSuperview() != parent)
        return;
    pView->RemoveFromSuperview();
    // The index is read after the removal because taking a view out can shift its siblings. With
    // A, B, C and A going above B, B is then at 0, A goes in at 1 and the order is B, A, C. The
    // index from before would have put A behind C's place.
    parent->AddSubview(pView, pBelow->GetIndexInSuperview() + 1);
    InvalidateView(pView);
}

// Keyboard focus has two levels: the X window with the input focus, and the first responder inside
// its top-level view. This sets both, responder first, and needs an open display.
void FocusView(void* view)
{
    CX11View* pView = CX11View::FromHandle(view);
    CX11View* top = pView ? pView->GetTopLevel() : nullptr;
    Display* display = GetDisplay();
    if (!top || !top->GetX11Window() || !display)
        return;
    CX11View* previous = top->GetFirstResponder();
    if (previous != pView)
    {
        // The view that has the keys may keep them; one that refuses them leaves nobody with them.
        if (previous && !previous->Send(kX11SelectorResignFirstResponder))
            return;
        // A view that declines still costs the previous one its place, because that one has
        // already resigned. The first responder is then null.
        top->SetFirstResponder(pView->Send(kX11SelectorBecomeFirstResponder) ? pView : nullptr);
    }
    // Runs even when the view was already first responder, since another X window may have held
    // the input focus meanwhile.
    FocusX11Window(display, top->GetX11Window(), false);
}

// Both levels must agree: a first responder in a window without the input focus does not count as
// focused.
bool ViewHasFocus(void* view)
{
    CX11View* pView = CX11View::FromHandle(view);
    CX11View* top = pView ? pView->GetTopLevel() : nullptr;
    Display* display = GetDisplay();
    return top && display && top->GetFirstResponder() == pView && HasInputFocus(display, top->GetX11Window());
}

void SetViewParent(void* view, void* parent)
{
    CX11View* pView = CX11View::FromHandle(view);
    CX11View* pParent = CX11View::FromHandle(parent);
    // Without a new parent nobody would own the view: it stays where it is.
    if (!pView || !pParent)
        return;
    // Read before the move because the view keeps the same coordinates in its new parent. At (10,
    // 20) in the old one, it ends up at (10, 20) in the new one.
    const C2DPoint position = GetViewPosition(pView);
    if (pView->GetSuperview() == pParent)
        return;
    // Must precede AddSubview, which changes the superview and would leave the old parent's area
    // unpainted.
    if (CX11View* old = pView->GetSuperview())
        InvalidateViewRect(old, pView->GetFrame());
    // The new parent can refuse the view. In that case neither its frame nor its X window is
    // touched.
    if (!pParent->AddSubview(pView))
        return;
    // A hosted view's frame is its place inside the top level's X window, not inside its direct
    // parent. At (10, 20) in a parent that starts at (100, 50) of the top level, it gets (110,
    // 70), and the X window is reparented to the same spot.
    if (pView->GetHost())
    {
        // A view with a window of ours (the editor's root) takes its window along to the new parent's.
        const C2DPoint origin = pParent->ConvertToTopLevel(position);
        pView->SetFrameOrigin(origin);
        Display* display = GetDisplay();
        const Window parentWindow = pParent->GetTopLevel()->GetX11Window();
        if (display && parentWindow)
        {
            XReparentWindow(display, pView->GetX11Window(), parentWindow, origin.x, origin.y);
            XFlush(display);
        }
        InvalidateView(pView);
        return;
    }
    pView->SetFrameOrigin(position);
    InvalidateView(pView);
    InvalidateView(pParent);
}

void* GetParentView(void* view)
{
    CX11View* pView = CX11View::FromHandle(view);
    return pView ? static_cast<CX11Object*>(pView->GetSuperview()) : nullptr;
}

// Finds the window through the X window of the view's top level. A top level without a window
// record, such as one embedded elsewhere, can give null even though it is on screen.
void* GetViewWindow(void* view)
{
    CX11View* pView = CX11View::FromHandle(view);
    if (!pView)
        return nullptr;
    CX11View* top = pView->GetTopLevel();
    return top->GetX11Window() ? static_cast<CX11Object*>(CX11Window::FromX11Window(top->GetX11Window())) : nullptr;
}

bool ViewHitTest(void* view, const C2DPoint& point)
{
    CX11View* pView = CX11View::FromHandle(view);
    if (!pView)
        return false;
    // The hit test message expects a point in the superview's coordinates, while callers give one
    // in the view's own. With the frame at (30, 40), the point (5, 6) is sent as (35, 46).
    C2DPoint inParent(point.x + pView->GetFrame().origin.x, point.y + pView->GetFrame().origin.y);
    return pView->Send(kX11SelectorHitTest, &inParent) != 0;
}

// Converts in two steps: the server maps screen to top-level coordinates, then the view hierarchy
// maps those to the view. The point is both input and output and stays as it was on any failure.
void ScreenToView(void* view, C2DPoint& point)
{
    CX11View* pView = CX11View::FromHandle(view);
    Display* display = GetDisplay();
    if (!pView || !display)
        return;
    const Window top = pView->GetTopLevel()->GetX11Window();
    if (!top)
        return;
    Window child = 0;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(display, DefaultRootWindow(display), top, point.x, point.y, &x, &y, &child))
        return;
    point = pView->ConvertFromTopLevel(C2DPoint(x, y));
}

// The reverse of ScreenToView, so the order of the steps is reversed too: hierarchy first, then
// server. Asking the server each time means the result follows a window that has been moved by
// others.
void ViewToScreen(void* view, C2DPoint& point)
{
    CX11View* pView = CX11View::FromHandle(view);
    Display* display = GetDisplay();
    if (!pView || !display)
        return;
    const Window top = pView->GetTopLevel()->GetX11Window();
    if (!top)
        return;
    const C2DPoint inTop = pView->ConvertToTopLevel(point);
    Window child = 0;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(display, top, DefaultRootWindow(display), inTop.x, inTop.y, &x, &y, &child))
        return;
    point = C2DPoint(x, y);
}

// The widget is recorded twice, as a member of the view and under a name for lookups by string, so
// both ways of finding it agree.
void AttachWidget(void* view, CWidgetBase* widget)
{
    CX11View* pView = CX11View::FromHandle(view);
    if (!pView || !widget)
        return;
    pView->SetFrameworkWidget(widget);
    pView->SetIvar(kWidgetIvar, widget);
}

// Windows --------------------------------------------------------------------------------------------------

C2DPoint GetWindowPosition(void* window)
{
    CX11Window* pWindow = WindowOfHandle(window);
    Display* display = GetDisplay();
    C2DPoint origin;
    C2DSize size;
    if (!pWindow || !display || !GetClientGeometry(display, pWindow->GetX11Window(), origin, size))
        return C2DPoint();
    long extents[4];
    GetFrameExtents(display, pWindow->GetX11Window(), extents);
    // Steps from the client corner back to the frame corner. A client at (102, 124) with 2 pixels
    // of border on the left and 24 on top gives (100, 100), the same corner that SetWindowPosition
    // takes.
    return C2DPoint(origin.x - int32_t(extents[0]), origin.y - int32_t(extents[2]));
}

void SetWindowPosition(void* window, const C2DPoint& position)
{
    CX11Window* pWindow = WindowOfHandle(window);
    Display* display = GetDisplay();
    if (!pWindow || !display)
        return;
    // With the default gravity a window manager puts its frame's corner where the client asks.
    pWindow->SetCentred(false);
    pWindow->SetCentredWhenFramed(false);
    XMoveWindow(display, pWindow->GetX11Window(), position.x, position.y);
    XFlush(display);
}

// Reading and writing both refer to the frame's corner, so repeated moves do not drift by the size
// of the decorations.
void MoveWindowBy(void* window, int32_t dx, int32_t dy)
{
    if (!WindowOfHandle(window) || (dx == 0 && dy == 0))
        return;
    C2DPoint position = GetWindowPosition(window);
    SetWindowPosition(window, C2DPoint(position.x + dx, position.y + dy));
}

// Asks the server for its current size, which can differ for a while from the size last requested
// if a window manager has yet to grant it.
C2DSize GetWindowClientSize(void* window)
{
    CX11Window* pWindow = WindowOfHandle(window);
    Display* display = GetDisplay();
    C2DPoint origin;
    C2DSize size;
    if (!pWindow || !display || !GetClientGeometry(display, pWindow->GetX11Window(), origin, size))
        return C2DSize();
    return size;
}

C2DSize GetWindowSize(void* window)
{
    CX11Window* pWindow = WindowOfHandle(window);
    Display* display = GetDisplay();
    if (!pWindow || !display)
        return C2DSize();
    const C2DSize client = GetWindowClientSize(window);
    long extents[4];
    GetFrameExtents(display, pWindow->GetX11Window(), extents);
    return C2DSize(client.width + int32_t(extents[0] + extents[1]), client.height + int32_t(extents[2] + extents[3]));
}

// Unlike GetViewClientRect, the corner here is the client area's position on the screen.
C2DRectangle GetWindowClientRect(void* window)
{
    CX11Window* pWindow = WindowOfHandle(window);
    Display* display = GetDisplay();
    C2DPoint origin;
    C2DSize size;
    if (!pWindow || !display || !GetClientGeometry(display, pWindow->GetX11Window(), origin, size))
        return C2DRectangle();
    return C2DRectangle(origin, size);
}

void SetWindowContentSize(void* window, const C2DSize& size)
{
    CX11Window* pWindow = WindowOfHandle(window);
    Display* display = GetDisplay();
    if (!pWindow || !display)
        return;
    // A window manager holds a fixed-size window to its hints, not to the size asked for: they change
    // first, so that it grants the resize that follows.
    Private::UpdateFixedSizeHints(pWindow->GetX11Window(),
                                  C2DSize(std::max(size.width, 1), std::max(size.height, 1)));
    // X rejects a window with a zero width or height, so each side is at least 1. The content view
    // below still gets the size as asked.
    XResizeWindow(display, pWindow->GetX11Window(), unsigned(std::max(size.width, 1)),
                  unsigned(std::max(size.height, 1)));
    // A centred window would be off centre at its new size. It is placed again once and the flag
    // is cleared, so later resizes keep its corner.
    if (pWindow->IsCentred())
    {
        CentreAgain(display, pWindow, size);
        pWindow->SetCentred(false);
    }
    if (CX11View* content = pWindow->GetContentView())
    {
        content->SetFrameSize(size);
        InvalidateView(content);
    }
    XFlush(display);
}

// Takes the size of the whole frame and subtracts the decorations. With extents 2, 2, 24, 2, a
// request for 404 by 326 gives content of 400 by 300. Before the window manager reports any
// extents, the two sizes are equal.
void SetWindowSize(void* window, const C2DSize& size)
{
    CX11Window* pWindow = WindowOfHandle(window);
    Display* display = GetDisplay();
    if (!pWindow || !display)
        return;
    long extents[4];
    GetFrameExtents(display, pWindow->GetX11Window(), extents);
    SetWindowContentSize(window, C2DSize(size.width - int32_t(extents[0] + extents[1]),
                                         size.height - int32_t(extents[2] + extents[3])));
}

void ShowWindow(void* window, bool show)
{
    CX11Window* pWindow = WindowOfHandle(window);
    Display* display = GetDisplay();
    if (!pWindow || !display)
        return;
    // Records what was asked for, not what the server has done. IsWindowVisible reads this flag
    // and can be true before the window is actually mapped.
    pWindow->SetVisible(show);
    if (show)
    {
        // The window manager reads the hints when the window maps: they must give the size its content
        // asked for (the server may not have that size yet: a window manager grants it in its own time).
        if (CX11View* content = pWindow->GetContentView())
        {
            const C2DSize size(std::max(content->GetFrame().size.width, 1),
                               std::max(content->GetFrame().size.height, 1));
            Private::UpdateFixedSizeHints(pWindow->GetX11Window(), size);
            // Done before mapping so that the window first appears in its place. The flag stays
            // set here, which lets the next content resize centre it once more.
            if (pWindow->IsCentred())
                CentreAgain(display, pWindow, size);
        }
        XMapRaised(display, pWindow->GetX11Window());
    }
    else
        XWithdrawWindow(display, pWindow->GetX11Window(), DefaultScreen(display));
    XFlush(display);
}

bool IsWindowVisible(void* window)
{
    CX11Window* pWindow = WindowOfHandle(window);
    return pWindow && pWindow->IsVisible();
}

void ActivateWindow(void* window)
{
    CX11Window* pWindow = WindowOfHandle(window);
    Display* display = GetDisplay();
    if (!pWindow || !display)
        return;
    // A window mapped here is often not viewable yet when the focus is requested below.
    // FocusX11Window then leaves a note in the record to focus it on mapping.
    if (!pWindow->IsVisible())
    {
        pWindow->SetVisible(true);
        XMapRaised(display, pWindow->GetX11Window());
    }
    FocusX11Window(display, pWindow->GetX11Window(), true);
}

// Gives the keys without raising the window or mapping it. For a hidden window the wish is kept
// until it maps.
void MakeWindowKey(void* window)
{
    CX11Window* pWindow = WindowOfHandle(window);
    Display* display = GetDisplay();
    if (pWindow && display)
        FocusX11Window(display, pWindow->GetX11Window(), false);
}

bool IsWindowKey(void* window)
{
    CX11Window* pWindow = WindowOfHandle(window);
    Display* display = GetDisplay();
    return pWindow && display && HasInputFocus(display, pWindow->GetX11Window());
}

// Adds or removes one state atom such as _NET_WM_STATE_ABOVE. Who may change the list depends on
// the window: the window manager once it is shown, this code before that.
void SetWindowState(void* window, const char* stateName, bool bOn)
{
    CX11Window* pWindow = WindowOfHandle(window);
    Display* display = GetDisplay();
    if (!pWindow || !display || !stateName)
        return;
    const Window x11Window = pWindow->GetX11Window();
    const Atom wanted = GetAtom(display, stateName);
    if (pWindow->IsVisible() && HasWindowManager(display))
    {
        // A mapped window's state belongs to the window manager: ask it.
        SendRootMessage(display, x11Window, "_NET_WM_STATE", bOn ? 1 /* add */ : 0 /* remove */, long(wanted), 0, 1);
        XFlush(display);
        return;
    }
    // Read when the window is mapped (or by nobody but us without a window manager).
    const Atom state = GetAtom(display, "_NET_WM_STATE");
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;
    // The list is read first because it is written back whole: other states already set on the
    // window would be lost otherwise. The length counts 32-bit units, so up to 64 atoms are read.
    if (XGetWindowProperty(display, x11Window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32)
    {
        const auto* read = reinterpret_cast<Atom*>(data);
        atoms.assign(read, read + count);
    }
    if (data)
        XFree(data);
    // If the atom is already as wanted the property is left alone, which also prevents duplicates
    // in the list.
    const bool present = std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
    if (present == bOn)
        return;
    if (bOn)
        atoms.push_back(wanted);
    else
        atoms.erase(std::remove(atoms.begin(), atoms.end(), wanted), atoms.end());
    XChangeProperty(display, x11Window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
    XFlush(display);
}

void SetWindowTopMost(void* window)
{
    // Set before activation so that a window still hidden carries the state when it maps and the
    // window manager reads it.
    SetWindowState(window, "_NET_WM_STATE_ABOVE", true);
    ActivateWindow(window);
}

void SetWindowAlpha(void* window, float opacity)
{
    CX11Window* pWindow = WindowOfHandle(window);
    Display* display = GetDisplay();
    if (!pWindow || !display)
        return;
    const double alpha = double(opacity);
    pWindow->SetAlpha(alpha);
    const Atom property = GetAtom(display, "_NET_WM_WINDOW_OPACITY");
    // The property cannot hold more than fully opaque, which is also what no property means.
    if (!(alpha < 1.0))
        XDeleteProperty(display, pWindow->GetX11Window(), property);
    else
    {
        // Scales 0 to 1 onto the full 32-bit range and cuts off the fraction: 0.5 gives
        // 2147483647. Negative values count as 0. The variable is an unsigned long because Xlib
        // expects longs for format 32.
        const unsigned long value = (unsigned long)(std::max(alpha, 0.0) * double(0xFFFFFFFFu));
        XChangeProperty(display, pWindow->GetX11Window(), property, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
    }
    XFlush(display);
}

bool IsWindowOpaque(void* window)
{
    CX11Window* pWindow = WindowOfHandle(window);
    return pWindow && pWindow->GetAlpha() == 1.0;
}

void SetWindowTitle(void* window, const char* title)
{
    CX11Window* pWindow = WindowOfHandle(window);
    Display* display = GetDisplay();
    if (!pWindow || !display)
        return;
    // The same clean-up as for message box text. The result is kept in a local because the
    // pointers passed to Xlib below refer to its memory.
    const std::string text = Private::CX11MessageBox::SanitizeText(title);
    const Window x11Window = pWindow->GetX11Window();
    XChangeProperty(display, x11Window, GetAtom(display, "_NET_WM_NAME"), GetAtom(display, "UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    // The older name for window managers without the UTF-8 one, in the best encoding Xlib can give.
    char* list[1] = {const_cast<char*>(text.c_str())};
    XTextProperty property;
    // A positive result is the number of characters the encoding could not express, and the
    // property is still usable. Only negative values are errors, so the test is not for equality.
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property) >= Success)
    {
        XSetWMName(display, x11Window, &property);
        XFree(property.value);
    }
    XFlush(display);
}

// Prefers the UTF-8 name and falls back to the older one, in step with the two that SetWindowTitle
// writes. The title is cleared first and stays empty if neither can be read.
void GetWindowTitle(void* window, Core::CCharString& title)
{
    title.Clear();
    CX11Window* pWindow = WindowOfHandle(window);
    Display* display = GetDisplay();
    if (!pWindow || !display)
        return;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is in units of 4 bytes, so up to 262144 bytes of title are read. An existing but
    // empty name also ends the search, with an empty title.
    if (XGetWindowProperty(display, pWindow->GetX11Window(), GetAtom(display, "_NET_WM_NAME"), 0, 1 << 16, False,
                           GetAtom(display, "UTF8_STRING"), &type, &format, &count, &after, &data) == Success &&
        data && format == 8)
    {
        title.AppendChars(reinterpret_cast<const char*>(data), int32_t(count));
        XFree(data);
        return;
    }
    if (data)
        XFree(data);
    XTextProperty property;
    if (XGetWMName(display, pWindow->GetX11Window(), &property))
    {
        char** list = nullptr;
        int listCount = 0;
        // As in SetWindowTitle, a positive result only counts unconvertible characters. Just the
        // first string of the list is used, and both the list and the property value have to be
        // freed.
        if (Xutf8TextPropertyToTextList(display, &property, &list, &listCount) >= Success && list)
        {
            if (listCount > 0)
                title = list[0];
            XFreeStringList(list);
        }
        XFree(property.value);
    }
}

void SetOwningWindow(void* window, void* owner)
{
    CX11Window* pWindow = WindowOfHandle(window);
    CX11Window* pOwner = WindowOfHandle(owner);
    // A null owner is a valid request to have none, whereas a handle that is no window is refused.
    // If SetOwner declines, the hint stays as it was and the server agrees with the record.
    if (!pWindow || (owner && !pOwner) || !pWindow->SetOwner(pOwner))
        return;
    if (Display* display = GetDisplay())
    {
        // The hint tells a window manager which window this one belongs to, so it can keep the two
        // together. Without an owner it is removed, since a stale id would still tie them.
        if (pOwner)
            XSetTransientForHint(display, pWindow->GetX11Window(), pOwner->GetX11Window());
        else
            XDeleteProperty(display, pWindow->GetX11Window(), XA_WM_TRANSIENT_FOR);
        XFlush(display);
    }
}

void* GetOwningWindow(void* window)
{
    CX11Window* pWindow = WindowOfHandle(window);
    if (!pWindow)
        return nullptr;
    // A class that answers this query decides the owner itself, and its reply takes precedence
    // over the owner kept in the record.
    if (pWindow->RespondsToSelector(kOwningWindowQuery))
        return reinterpret_cast<void*>(pWindow->Send(kOwningWindowQuery));
    return static_cast<CX11Object*>(pWindow->GetOwner());
}

void DestroyWindow(void* window)
{
    CX11Window* pWindow = WindowOfHandle(window);
    if (!pWindow)
        return;
    pWindow->SetOwner(nullptr);
    // The id is copied because it is needed after the record has been deleted. The window leaves
    // the loop before that, so the loop cannot deliver events to an object that is gone.
    const Window x11Window = pWindow->GetX11Window();
    CX11EventLoop& loop = CX11EventLoop::Get();
    loop.UnregisterWindow(x11Window);
    delete pWindow;
    if (Display* display = loop.GetDisplay())
    {
        // The server may reuse an id. A new window with the same one would otherwise look as if it
        // already had the current cursor, and SetCurrentCursor would skip it.
        if (s_CurrentCursorWindow == x11Window)
            s_CurrentCursorWindow = 0;
        XDestroyWindow(display, x11Window);
        XFlush(display);
    }
}

// The window counterpart of AttachWidget, storing the pointer both as a member and under its name.
// A null pointer is ignored, so this cannot be used to detach.
void AttachWindow(void* window, void* frameworkWindow)
{
    CX11Window* pWindow = WindowOfHandle(window);
    if (!pWindow || !frameworkWindow)
        return;
    pWindow->SetFrameworkWindow(frameworkWindow);
    pWindow->SetIvar(kWindowMember, frameworkWindow);
}

// Facade bodies --------------------------------------------------------------------------------------------

void ShowInformationMessage(void* parent, const char* text, const char* title, TCompletion<int32_t> done)
{
    ShowSimpleBox(parent, text, title, CMessageBoxSettings::kTypeInformation, std::move(done));
}

void ShowWarningMessage(void* parent, const char* text, const char* title, TCompletion<int32_t> done)
{
    ShowSimpleBox(parent, text, title, CMessageBoxSettings::kTypeWarning, std::move(done));
}

void ShowErrorMessage(void* parent, const char* text, const char* title, TCompletion<int32_t> done)
{
    ShowSimpleBox(parent, text, title, CMessageBoxSettings::kTypeError, std::move(done));
}

void ShowMessageBox(const CMessageBoxSettings& settings, TCompletion<int32_t> done, void* parent)
{
    RunMessageBox(settings, std::move(done), parent);
}

void* GetCurrentCursor()
{
    return s_pCurrentCursor;
}

// Works on the toolkit window under the pointer, not on one the caller names. It has to be called
// again when the pointer enters another window.
void SetCurrentCursor(void* cursor)
{
    SCursor* pCursor = AsCursor(cursor);
    Display* display = GetDisplay();
    if (!pCursor)
        return;
    const Window window = display ? FindToolkitWindowUnderPointer(display) : 0;
    // Skips the request only if both cursor and window are unchanged. The same arrow over a
    // different window still has to be defined there.
    if (pCursor == s_pCurrentCursor && window == s_CurrentCursorWindow)
        return;
    // Remembered even when no window was found or no display is open, so GetCurrentCursor returns
    // the cursor last chosen.
    s_pCurrentCursor = pCursor;
    s_CurrentCursorWindow = window;
    if (window)
    {
        XDefineCursor(display, window, MakeX11Cursor(pCursor));
        XFlush(display);
    }
}

// Gives (0, 0) without a display or when the query fails, which also happens if the pointer is on
// another X screen. Callers cannot tell that from the real corner.
C2DPoint GetMouseScreenPosition()
{
    Display* display = GetDisplay();
    if (!display)
        return C2DPoint();
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask))
        return C2DPoint();
    return C2DPoint(rootX, rootY);
}

C2DRectangle GetScreenWorkArea()
{
    return Private::ScreenWorkArea();
}

// Loads nothing and gives null for every path. The other cursor functions accept null and ignore
// it.
void* CreateCursorFromFile(const char*)
{
    return nullptr;
}

// The caller borrows the entry and owes no release. CreateStandardCursor returns the same address
// but counts a reference, which ReleaseCursor gives back.
void* GetStandardCursor(int32_t kind)
{
    return &s_Cursors[CursorIndex(kind)];
}

void* CreateStandardCursor(int32_t kind)
{
    SCursor* cursor = &s_Cursors[CursorIndex(kind)];
    ++cursor->references;
    return cursor;
}

void RetainCursor(void* cursor)
{
    if (SCursor* pCursor = AsCursor(cursor))
        ++pCursor->references;
}

void ReleaseCursor(void* cursor)
{
    // The standard cursors live as long as the library; the table keeps its own reference.
    if (SCursor* pCursor = AsCursor(cursor); pCursor && pCursor->references > 1)
        --pCursor->references;
}

// Makes the X cursor if needed. The id belongs to the table, which frees it when the connection
// closes, so callers must not keep it beyond that or free it.
unsigned long GetX11Cursor(void* cursor)
{
    SCursor* pCursor = AsCursor(cursor);
    return pCursor ? MakeX11Cursor(pCursor) : 0;
}

const char* GetCursorShapeName(int32_t kind)
{
    return s_Cursors[CursorIndex(kind)].name;
}

uint32_t GetSystemColor(int32_t kind)
{
    // The toolkit's own theme: black text on white, light grey windows, white controls.
    switch (kind)
    {
        case kSystemColorText:
            return 0x000000;
        case kSystemColorTextBackground:
            return 0xFFFFFF;
        case kSystemColorWindowBackground:
            return 0xECECEC;
        case kSystemColorControlBackground:
            return 0xFFFFFF;
        // Unknown kinds give 0, which is the same value as the black used for text.
        default:
            return 0;
    }
}

// Creates the class on first use and finds it by name after that, so repeated calls return the
// same one.
CX11Class* GetActionTargetClass()
{
    char* name = MakeModuleClassName(kActionTargetBaseName);
    if (!name)
        return nullptr;
    CX11Class* pClass = GetClassByName(name);
    if (!pClass)
    {
        pClass = AllocateClass(name, kX11RootClassName);
        if (pClass)
        {
            // The member and the method are added before registration, which is when the class
            // becomes available for making objects.
            pClass->AddIvar(kActionTargetIvar);
            pClass->AddMethod(kActionSelector, ActionTargetOnAction);
            RegisterClass(pClass);
        }
        else
            pClass = GetClassByName(name);
    }
    // The name is an array this function owns, and it is released whether or not a class was
    // found.
    delete[] name;
    return pClass;
}

// The caller receives a new object and owns it. It holds a plain pointer to the command, which
// must therefore stay alive for as long as the action can be sent.
CX11Object* CreateActionTarget(Core::ICommand* command)
{
    CX11Class* pClass = GetActionTargetClass();
    if (!pClass)
        return nullptr;
    auto* target = new CX11Object(pClass);
    target->SetIvar(kActionTargetIvar, command);
    return target;
}

// Cursor ids mean nothing on another connection, so they are freed while this one is still open
// and then forgotten. The chosen cursor itself is kept, and clearing the window makes the next
// SetCurrentCursor define it again.
void OnConnectionClosing()
{
    Display* display = GetDisplay();
    for (SCursor& cursor : s_Cursors)
    {
        if (cursor.x11Cursor && display)
            XFreeCursor(display, cursor.x11Cursor);
        cursor.x11Cursor = 0;
    }
    s_CurrentCursorWindow = 0;
}

}  // namespace Tarsk::GUI::OSXGUIUtils
