/*
 * Connects trees of CX11View objects with X11 windows: events come in by window id and leave as
 * selector messages to views, and damage leaves as pixels. Damage gathers in a region; a posted
 * request then walks the view tree, draws into a cairo back buffer and copies the painted
 * rectangles to the window. Other programs' windows are kept in a map of their own as views
 * without a host, each with a request serial that tells old events from current ones. Posted
 * requests hold a window id instead of a pointer and look their object up again when they run.
 */
#include "gui/x11/X11ViewHost.h"
#include "gui/x11/X11Modality.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "gui/GUIUtils.h"
#include "gui/graphics/PaintCounts.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/OSXNativeEvents.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11SystemClasses.h"
#include "gui/x11/X11Tooltips.h"
#include "gui/x11/X11Window.h"
#include "gui/x11/X11WindowAnchor.h"

namespace Tarsk::GUI
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;

namespace
{

// Selected on every window that gets a host, created here or attached to. StructureNotifyMask
// reports moves, resizes and the end of the window itself, not of its children.
const long kHostEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask |
                            StructureNotifyMask | FocusChangeMask | VisibilityChangeMask;

// Finds hosts by window id without owning them: the constructor enters a host and the destructor
// takes it out.
std::unordered_map<TX11WindowId, CX11ViewHost*>& Hosts()
{
    // Built at the first call, so it does not depend on the order in which static objects of
    // different source files are constructed.
    static std::unordered_map<TX11WindowId, CX11ViewHost*> hosts;
    return hosts;
}

// The context of the draw message being sent at the moment, null outside painting. It points to a
// local variable of PaintContent, so it must not be kept after the message returns.
Tarsk::Graphics::CPaintContext* s_pCurrentPaintContext = nullptr;

// Hands the events of our top-level windows to their hosts.
class CHostHandler : public IX11EventHandler
{
public:
    void OnX11Event(XEvent& event) override
    {
        // Looked up for each event, so one still queued for a window whose host has been deleted
        // is dropped here.
        if (CX11ViewHost* pHost = CX11ViewHost::FromWindow(event.xany.window))
            pHost->OnX11Event(event);
    }
};

// Holds no state: all hosts share it, and the window in the event picks the host.
CHostHandler s_HostHandler;

cairo_rectangle_int_t ToCairoRectangle(const C2DRectangle& rect)
{
    return cairo_rectangle_int_t{rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
}

// Finds the host again when a posted paint runs: it may have gone meanwhile.
class CDisplayRequest : public IX11Perform
{
public:
    explicit CDisplayRequest(TX11WindowId window) : m_Window(window) {}
    void Perform() override
    {
        if (CX11ViewHost* pHost = CX11ViewHost::FromWindow(m_Window))
            pHost->PaintScheduledDamage();
    }

private:
    TX11WindowId m_Window;
};

// Foreign windows --------------------------------------------------------------------------------------

// A foreign window's record with the request serial of our first look at the window. The server reuses
// the id of a destroyed window, so news it sent before that request (the end of an earlier window with
// the id above all) is not about the window the record stands for.
struct SForeignRecord
{
    CX11View* pView;
    unsigned long serial;
};

// Owns the views in it: DeleteForeignView takes a record out and deletes its view.
std::unordered_map<TX11WindowId, SForeignRecord>& ForeignViews()
{
    static std::unordered_map<TX11WindowId, SForeignRecord> views;
    return views;
}

void DeleteForeignView(TX11WindowId window)
{
    auto& views = ForeignViews();
    auto it = views.find(window);
    if (it == views.end())
        return;
    // Copied out first, because the erase invalidates the iterator. Record and registration go
    // before the view does, so a lookup made while the view is being destroyed no longer finds it.
    CX11View* pView = it->second.pView;
    views.erase(it);
    CX11EventLoop::Get().UnregisterWindow(window);
    delete pView;  // sends "dealloc": an adapter of the view lets go of it and deletes itself
}

// Whether the event is news of the window the record stands for, not of an earlier one with its id.
bool IsNewsOfForeignRecord(const XEvent& event)
{
    auto& views = ForeignViews();
    auto it = views.find(event.xany.window);
    // An event carries the serial of the last request the server had processed when it sent the
    // event. With a record made at serial 500, a DestroyNotify with serial 480 is about an earlier
    // window and is ignored, while one with 500 or more counts.
    return it != views.end() && event.xany.serial >= it->second.serial;
}

class CForeignWindowHandler : public IX11EventHandler
{
public:
    void OnX11Event(XEvent& event) override
    {
        if (!IsNewsOfForeignRecord(event))
            return;
        // In these events xany.window is the window the news was selected on, and the second field
        // is the window it is about. They differ for news of a child, which is passed over.
        if (event.type == DestroyNotify && event.xdestroywindow.window == event.xany.window)
            DeleteForeignView(event.xdestroywindow.window);
        else if (event.type == ConfigureNotify && event.xconfigure.window == event.xany.window)
        {
            if (CX11View* pView = Private::FindForeignView(event.xconfigure.window))
                pView->SetFrame(C2DRectangle(event.xconfigure.x, event.xconfigure.y, event.xconfigure.width,
                                             event.xconfigure.height));
        }
    }
};

CForeignWindowHandler s_ForeignHandler;

// A window that vanished under us goes as if the server had told us, in the next loop pass; only its
// own record, not one made meanwhile for a new window with the id.
class CForeignGoneRequest : public IX11Perform
{
public:
    CForeignGoneRequest(TX11WindowId window, unsigned long serial) : m_Window(window), m_Serial(serial) {}
    void Perform() override
    {
        auto& views = ForeignViews();
        auto it = views.find(m_Window);
        if (it != views.end() && it->second.serial == m_Serial)
            DeleteForeignView(m_Window);
    }

private:
    TX11WindowId m_Window;
    unsigned long m_Serial;
};

void PostForeignGone(TX11WindowId window)
{
    auto& views = ForeignViews();
    auto it = views.find(window);
    if (it == views.end())
        return;
    // The view is deleted from a posted request, not here, because callers reach this point while
    // they still hold the pointer to it.
    CX11EventLoop& loop = CX11EventLoop::Get();
    loop.Post(std::make_unique<CForeignGoneRequest>(window, it->second.serial), loop.GetUIThread(), kX11ModesCommon);
}

// Keys -------------------------------------------------------------------------------------------------

// The modifier bits a key sets, from the server's modifier map.
unsigned int KeyModifierMask(Display* pDisplay, unsigned int keycode)
{
    XModifierKeymap* pMap = XGetModifierMapping(pDisplay);
    if (!pMap)
        return 0;
    // The map has eight rows of max_keypermod keycodes, in the order of the modifier bits, so the
    // row number gives the bit. With four keys per row, a keycode at index 9 is in row 2 and
    // yields 1 << 2, which is ControlMask. Unused slots hold 0, so keycode 0 must not match, and a
    // key listed in several rows collects all their bits.
    unsigned int mask = 0;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int k = 0; k < pMap->max_keypermod; ++k)
            if (keycode != 0 && pMap->modifiermap[modifier * pMap->max_keypermod + k] == keycode)
                mask |= 1u << modifier;
    XFreeModifiermap(pMap);
    return mask;
}

bool IsModifierKeyEvent(XKeyEvent& key)
{
    // Index 0 asks for the unshifted symbol, so the answer does not change with the modifiers
    // already held.
    const KeySym keysym = XLookupKeysym(&key, 0);
    return IsModifierKey(keysym) || keysym == XK_ISO_Level3_Shift || keysym == XK_ISO_Level5_Shift;
}

}  // namespace

// Host ---------------------------------------------------------------------------------------------------

CX11ViewHost::CX11ViewHost(CX11View* pView, TX11WindowId window, bool bOwnsWindow)
    : m_pView(pView), m_Window(window), m_bOwnsWindow(bOwnsWindow), m_pDamage(cairo_region_create()),
      m_pUnsent(cairo_region_create())
{
    // The map entry, the view's link to its host and the event registration belong together; the
    // destructor takes all three back.
    Hosts()[window] = this;
    pView->SetX11Window(window);
    pView->SetHost(this);
    CX11EventLoop::Get().RegisterWindow(window, &s_HostHandler);
}

CX11ViewHost* CX11ViewHost::CreateChildWindow(CX11View* pView, TX11WindowId parent)
{
    CX11EventLoop& loop = CX11EventLoop::Get();
    // The display is opened on demand here, while AttachToWindow needs one that is open already.
    Display* pDisplay = loop.OpenDisplay() ? loop.GetDisplay() : nullptr;
    // A view has at most one host, so a second request for the same view returns null and leaves
    // the first in place.
    if (!pView || !pDisplay || !parent || pView->GetHost())
        return nullptr;
    const C2DRectangle frame = pView->GetFrame();
    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof(attributes));
    // No background: nothing but our own paint covers the window.
    attributes.background_pixmap = 0;
    // On a resize the server keeps the old pixels at the top left until the repaint arrives,
    // instead of discarding them.
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = kHostEventMask;
    // XCreateWindow returns an id even when the server will refuse the request, and the error
    // comes later. The count is taken before and compared after a sync, which makes the server
    // answer first.
    const uint64_t errors = CX11EventLoop::GetErrorCount();
    // The position is in the parent's coordinates, as the view's frame is here. The server rejects
    // a width or height of 0, so an empty view still gets a window of one pixel.
    const Window window = XCreateWindow(pDisplay, parent, frame.origin.x, frame.origin.y,
                                        unsigned(std::max(frame.size.width, 1)), unsigned(std::max(frame.size.height, 1)),
                                        0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWBackPixmap | CWBitGravity | CWEventMask, &attributes);
    XSync(pDisplay, False);
    if (!window || CX11EventLoop::GetErrorCount() != errors)
    {
        if (window && CX11EventLoop::GetErrorCount() == errors)
            XDestroyWindow(pDisplay, window);
        return nullptr;
    }
    // The host owns this window and destroys it in its destructor; with AttachToWindow the window
    // stays with whoever made it.
    auto* pHost = new CX11ViewHost(pView, window, true);
    // An editor inside another program's window: our own windows opened from it belong to that program's.
    if (Private::IsEmbeddedInForeignWindow(parent))
    {
        pHost->m_bEmbedded = true;
        Private::NoteEmbeddedWindowActive(window);
    }
    // The window of a hidden view exists but stays unmapped.
    if (!pView->IsHidden())
        XMapWindow(pDisplay, window);
    XFlush(pDisplay);
    return pHost;
}

CX11ViewHost* CX11ViewHost::AttachToWindow(CX11View* pView, TX11WindowId window)
{
    CX11EventLoop& loop = CX11EventLoop::Get();
    Display* pDisplay = loop.GetDisplay();
    if (!pView || !pDisplay || !window || pView->GetHost())
        return nullptr;
    // A client has one event mask per window, so this replaces what the program had selected on it
    // before.
    XSelectInput(pDisplay, window, kHostEventMask);
    return new CX11ViewHost(pView, window, false);
}

CX11ViewHost::~CX11ViewHost()
{
    CX11EventLoop& loop = CX11EventLoop::Get();
    if (m_bEmbedded)
        Private::ForgetEmbeddedWindow(m_Window);
    // Boxes, menus and dialogs that belong to this window close with it, unanswered.
    Private::CX11Modality::Get().HolderGone(m_Window);
    auto& hosts = Hosts();
    auto it = hosts.find(m_Window);
    // The entry may belong to a later host with the same window id, which has to stay findable.
    if (it != hosts.end() && it->second == this)
        hosts.erase(it);
    loop.UnregisterWindow(m_Window);
    Display* pDisplay = loop.GetDisplay();
    if (pDisplay && m_pGC)
        XFreeGC(pDisplay, static_cast<GC>(m_pGC));
    // After a DestroyNotify the id is no longer ours and may be given to another window, so it
    // must not be destroyed again. The graphics context lives apart from the window and is freed
    // in either case.
    if (pDisplay && m_bOwnsWindow && !m_bWindowGone)
    {
        XDestroyWindow(pDisplay, m_Window);
        XFlush(pDisplay);
    }
    if (m_pView && m_pView->GetHost() == this)
        m_pView->SetHost(nullptr);
    ReleaseBackBuffer();
    cairo_region_destroy(m_pDamage);
    cairo_region_destroy(m_pUnsent);
}

void CX11ViewHost::ReleaseBackBuffer()
{
    if (m_pImage)
    {
        // XDestroyImage also frees the memory behind data, but that memory belongs to cairo and
        // goes with the surface. The image goes first because it points into the surface.
        auto* pImage = static_cast<XImage*>(m_pImage);
        pImage->data = nullptr;  // the pixels are the buffer's
        XDestroyImage(pImage);
        m_pImage = nullptr;
    }
    if (m_pBackBuffer)
        cairo_surface_destroy(m_pBackBuffer);
    m_pBackBuffer = nullptr;
}

CX11ViewHost* CX11ViewHost::FromWindow(TX11WindowId window)
{
    auto& hosts = Hosts();
    auto it = hosts.find(window);
    return it == hosts.end() ? nullptr : it->second;
}

Tarsk::Graphics::CPaintContext* CX11ViewHost::GetCurrentPaintContext()
{
    return s_pCurrentPaintContext;
}

void CX11ViewHost::ForgetSubtree(CX11View* pView)
{
    // The capture is a plain pointer. It has to be dropped when its view, or an ancestor of it,
    // leaves the tree, or the next drag or release would be sent to a view that is no longer
    // there.
    if (m_pCapture && (m_pCapture == pView || m_pCapture->IsDescendantOf(pView)))
        m_pCapture = nullptr;
}

void CX11ViewHost::AddDamage(const C2DRectangle& rect)
{
    // The rectangle is in the top view's coordinates. What lies outside the view is cut off, and a
    // rectangle with nothing left neither adds damage nor schedules a paint.
    const C2DRectangle cut = rect.Intersection(m_pView->GetBounds());
    if (cut.IsEmpty())
        return;
    const cairo_rectangle_int_t r = ToCairoRectangle(cut);
    cairo_region_union_rectangle(m_pDamage, &r);
    // A region of many rectangles costs at every union, and every view it reaches clips by all of them:
    // past a few dozen, the damage is the rectangle around them (thousands of widgets repainting at once
    // are repainted in one pass over that area).
    if (cairo_region_num_rectangles(m_pDamage) > kMaxDamageRectangles)
    {
        // Two rectangles of 10 by 10 at (0, 0) and (90, 90), for example, would become one of 100
        // by 100 at (0, 0): more pixels to paint, but a single clip.
        cairo_rectangle_int_t extents;
        cairo_region_get_extents(m_pDamage, &extents);
        cairo_region_destroy(m_pDamage);
        m_pDamage = cairo_region_create_rectangle(&extents);
    }
    ScheduleDisplay();
}

bool CX11ViewHost::HasDamage() const
{
    return !cairo_region_is_empty(m_pDamage);
}

void CX11ViewHost::ScheduleDisplay()
{
    // One posted request serves all the damage added before it runs. The flag is cleared before
    // any view draws, so damage added during drawing posts a new request.
    if (m_bDisplayScheduled)
        return;
    CX11EventLoop& loop = CX11EventLoop::Get();
    m_bDisplayScheduled = true;
    loop.Post(std::make_unique<CDisplayRequest>(m_Window), loop.GetUIThread(), kX11ModesCommon);
}

void CX11ViewHost::PaintScheduledDamage()
{
    if (!m_bWindowGone && HasDamage())
    {
        bool bSeen = !m_bFullyObscured;
        Display* pDisplay = CX11EventLoop::Get().GetDisplay();
        XWindowAttributes attributes;
        // IsViewable means that the window and all its ancestors are mapped, so a mapped window
        // inside an unmapped one is not painted either. The question costs a round trip and is
        // skipped when the window is known to be covered.
        if (bSeen && pDisplay && XGetWindowAttributes(pDisplay, m_Window, &attributes))
            bSeen = attributes.map_state == IsViewable;
        if (!bSeen)
        {
            // Kept for when the window shows again; a later damage asks again.
            m_bDisplayScheduled = false;
            return;
        }
    }
    PaintDamage();
}

void CX11ViewHost::PaintDamage()
{
    // This path does not ask whether the window can be seen; PaintScheduledDamage does that first,
    // while DisplayViewIfNeeded comes straight here to paint at once.
    PaintDamageToBackBuffer();
    SendToWindow();
}

void CX11ViewHost::PaintDamageToBackBuffer()
{
    m_bDisplayScheduled = false;
    if (!HasDamage() || m_bWindowGone)
        return;
    const C2DSize size = m_pView->GetFrame().size;
    // An empty view has nothing to draw into. The damage stays and is painted once the view has a
    // size.
    if (size.width <= 0 || size.height <= 0)
        return;
    // The buffer has exactly the size of the view, so a resize shows up here, at the next paint,
    // as a mismatch.
    if (!m_pBackBuffer || cairo_image_surface_get_width(m_pBackBuffer) != size.width ||
        cairo_image_surface_get_height(m_pBackBuffer) != size.height)
    {
        ReleaseBackBuffer();
        m_pBackBuffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height);
        // A new buffer has nothing worth keeping: all of it is painted.
        const cairo_rectangle_int_t all{0, 0, size.width, size.height};
        cairo_region_union_rectangle(m_pDamage, &all);
    }
    // Leaves before the damage is taken, so it is still there for a later attempt.
    if (cairo_surface_status(m_pBackBuffer) != CAIRO_STATUS_SUCCESS)
        return;
    // The damage is swapped for an empty region before the views draw. A view that asks for a
    // repaint from its draw code adds to the new region and does not change the one being walked.
    cairo_region_t* pRegion = m_pDamage;
    m_pDamage = cairo_region_create();
    const cairo_rectangle_int_t all{0, 0, size.width, size.height};
    // Damage may have been recorded while the view was larger, so it is cut to the present size.
    cairo_region_intersect_rectangle(pRegion, &all);
    Tarsk::Graphics::PaintCounts::CountPaint();

    // What lies below every view: the window background.
    cairo_t* cr = cairo_create(m_pBackBuffer);
    for (int i = 0, n = cairo_region_num_rectangles(pRegion); i < n; ++i)
    {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(pRegion, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_clip(cr);
    // Red is in the lowest byte: 0x00E8ECF0 gives red 0xF0, green 0xEC and blue 0xE8.
    const uint32_t background = OSXGUIUtils::GetSystemColor(kSystemColorWindowBackground);
    // Replaces the old pixels, alpha included, instead of blending with what the last paint left.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, (background & 0xFF) / 255.0, ((background >> 8) & 0xFF) / 255.0,
                         ((background >> 16) & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);

    // The top view starts at (0, 0) whatever its frame's origin is, since that origin only places
    // the window in its parent.
    PaintView(m_pView, m_pBackBuffer, C2DPoint(), pRegion, C2DPoint());
    // SendToWindow reads the pixels directly from memory, so cairo has to finish its drawing
    // first.
    cairo_surface_flush(m_pBackBuffer);
    // Joined rather than assigned, so an area painted earlier and not sent yet is kept.
    cairo_region_union(m_pUnsent, pRegion);
    cairo_region_destroy(pRegion);
}

void CX11ViewHost::PaintView(CX11View* pView, cairo_surface_t* pTarget, const C2DPoint& targetOrigin,
                             const cairo_region_t* pRegion, const C2DPoint& viewOrigin)
{
    // The alive check comes first because an earlier draw message may have deleted the view. A
    // hidden or fully transparent view takes its whole subtree with it.
    if (!CX11View::IsAlive(pView) || pView->IsHidden() || pView->GetAlpha() <= 0.0)
        return;
    // pRegion and viewOrigin are in the top view's coordinates at every depth. targetOrigin is the
    // point of those coordinates that lies at pixel (0, 0) of the target.
    const C2DRectangle rect(viewOrigin, pView->GetFrame().size);
    cairo_region_t* pClip = cairo_region_copy(pRegion);
    const cairo_rectangle_int_t r = ToCairoRectangle(rect);
    cairo_region_intersect_rectangle(pClip, &r);
    if (cairo_region_is_empty(pClip))
    {
        cairo_region_destroy(pClip);
        return;
    }
    if (pView->GetAlpha() < 1.0)
    {
        // The view and its sub-views go into a group that is laid over what lies below with the alpha.
        cairo_rectangle_int_t extents;
        // The group covers only the damaged part. Extents of 50 by 20 at (30, 40) give a surface
        // of that size with (30, 40) as its target origin, and a view at (25, 40) then draws with
        // the origin (-5, 0).
        cairo_region_get_extents(pClip, &extents);
        cairo_surface_t* pGroup = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, extents.width, extents.height);
        if (cairo_surface_status(pGroup) == CAIRO_STATUS_SUCCESS)
        {
            PaintContent(pView, pGroup, C2DPoint(extents.x, extents.y), pClip, viewOrigin);
            cairo_surface_flush(pGroup);
            cairo_t* cr = cairo_create(pTarget);
            // Lets the clip and the group be placed in the top view's coordinates, also when the
            // target is itself the group of an ancestor.
            cairo_translate(cr, -targetOrigin.x, -targetOrigin.y);
            for (int i = 0, n = cairo_region_num_rectangles(pClip); i < n; ++i)
            {
                cairo_rectangle_int_t c;
                cairo_region_get_rectangle(pClip, i, &c);
                cairo_rectangle(cr, c.x, c.y, c.width, c.height);
            }
            // The extents can cover pixels that are not damaged. The view is blended in there
            // already, and laying it over them again would make it too strong.
            cairo_clip(cr);
            cairo_set_source_surface(cr, pGroup, extents.x, extents.y);
            cairo_paint_with_alpha(cr, pView->GetAlpha());
            cairo_destroy(cr);
            cairo_surface_mark_dirty(pTarget);
        }
        cairo_surface_destroy(pGroup);
    }
    else
        PaintContent(pView, pTarget, targetOrigin, pClip, viewOrigin);
    cairo_region_destroy(pClip);
}

void CX11ViewHost::PaintContent(CX11View* pView, cairo_surface_t* pTarget, const C2DPoint& targetOrigin,
                                const cairo_region_t* pClip, const C2DPoint& viewOrigin)
{
    // The view gets its damage in its own coordinates: with the view at (25, 40), a clip that
    // starts at (30, 40) starts at (5, 0) for the view.
    cairo_region_t* pDamage = cairo_region_copy(pClip);
    cairo_region_translate(pDamage, -viewOrigin.x, -viewOrigin.y);
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(pDamage, &extents);

    Tarsk::Graphics::CPaintContext context;
    context.pTarget = pTarget;
    // Where the view's own (0, 0) lies in the target, in pixels. It is negative when the view
    // starts left of or above a group.
    context.origin = C2DPoint(viewOrigin.x - targetOrigin.x, viewOrigin.y - targetOrigin.y);
    context.pDamage = pDamage;
    C2DRectangle dirty(extents.x, extents.y, extents.width, extents.height);
    // Restored after the message, so a paint started from within a draw message does not leave the
    // outer one without its context.
    Tarsk::Graphics::CPaintContext* pPrevious = s_pCurrentPaintContext;
    s_pCurrentPaintContext = &context;
    // The message carries only the rectangle around the damage; the exact region is in the
    // context.
    pView->Send(kX11SelectorDrawRect, &dirty);
    s_pCurrentPaintContext = pPrevious;
    cairo_region_destroy(pDamage);
    if (!CX11View::IsAlive(pView))
        return;

    // A copy: a drawing view may change its sub-views.
    const std::vector<CX11View*> subviews = pView->GetSubviews();
    for (CX11View* pSubview : subviews)
    {
        // Since the copy was made, a sub-view may have been deleted or moved to another parent.
        // One with an X window of its own is not drawn into this buffer.
        if (!CX11View::IsAlive(pSubview) || pSubview->GetX11Window() || pSubview->GetSuperview() != pView)
            continue;
        const C2DPoint origin(viewOrigin.x + pSubview->GetFrame().origin.x,
                              viewOrigin.y + pSubview->GetFrame().origin.y);
        // The clip is already cut to this view, so a sub-view cannot paint outside its parent.
        // Later sub-views are painted over earlier ones.
        PaintView(pSubview, pTarget, targetOrigin, pClip, origin);
    }
}

void CX11ViewHost::SendToWindow()
{
    if (cairo_region_is_empty(m_pUnsent))
        return;
    // Taken over as a whole: the region counts as dealt with from here on, also on the paths that
    // return without sending.
    cairo_region_t* pRegion = m_pUnsent;
    m_pUnsent = cairo_region_create();
    Display* pDisplay = CX11EventLoop::Get().GetDisplay();
    if (!pDisplay || !m_pBackBuffer || m_bWindowGone)
    {
        cairo_region_destroy(pRegion);
        return;
    }
    // A negative depth means not asked yet. Depth and visual stay the same for a window's whole
    // life, so one round trip is enough.
    if (m_WindowDepth < 0)
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(pDisplay, m_Window, &attributes))
        {
            cairo_region_destroy(pRegion);
            return;
        }
        m_WindowDepth = attributes.depth;
        m_pVisual = attributes.visual;
    }
    // The buffer's pixels fit 24- and 32-bit TrueColor only.
    if (m_WindowDepth != 24 && m_WindowDepth != 32)
    {
        cairo_region_destroy(pRegion);
        return;
    }
    if (!m_pGC)
        m_pGC = XCreateGC(pDisplay, m_Window, 0, nullptr);
    // The image copies nothing: it describes the back buffer's own memory. It can be reused from
    // paint to paint, but only as long as that buffer exists, which is why ReleaseBackBuffer drops
    // both together.
    if (!m_pImage)
        m_pImage = XCreateImage(pDisplay, static_cast<Visual*>(m_pVisual), unsigned(m_WindowDepth), ZPixmap, 0,
                                reinterpret_cast<char*>(cairo_image_surface_get_data(m_pBackBuffer)),
                                unsigned(cairo_image_surface_get_width(m_pBackBuffer)),
                                unsigned(cairo_image_surface_get_height(m_pBackBuffer)), 32,
                                cairo_image_surface_get_stride(m_pBackBuffer));
    if (m_pImage)
    {
        for (int i = 0, n = cairo_region_num_rectangles(pRegion); i < n; ++i)
        {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(pRegion, i, &r);
            // Source and destination positions are equal because the buffer and the window share
            // their top left corner.
            XPutImage(pDisplay, m_Window, static_cast<GC>(m_pGC), static_cast<XImage*>(m_pImage), r.x, r.y, r.x,
                      r.y, unsigned(r.width), unsigned(r.height));
        }
        XFlush(pDisplay);
    }
    cairo_region_destroy(pRegion);
}

CX11View* CX11ViewHost::HitTest(const C2DPoint& point)
{
    // The hit-test message takes a point in the coordinates of the view's parent. For a frame at
    // (100, 50), the window point (10, 5) becomes (110, 55).
    C2DPoint inParent(point.x + m_pView->GetFrame().origin.x, point.y + m_pView->GetFrame().origin.y);
    return CX11View::FromObject(reinterpret_cast<CX11Object*>(m_pView->Send(kX11SelectorHitTest, &inParent)));
}

void CX11ViewHost::OnX11Event(XEvent& event)
{
    switch (event.type)
    {
    case Expose:
        // The exposed part is drawn afresh by the views; it is not copied again from the back
        // buffer.
        AddDamage(C2DRectangle(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height));
        break;
    case VisibilityNotify:
        if (event.xvisibility.window == m_Window)
        {
            m_bFullyObscured = event.xvisibility.state == VisibilityFullyObscured;
            // Shown again: the damage kept meanwhile is painted.
            if (!m_bFullyObscured && HasDamage())
                ScheduleDisplay();
        }
        break;
    case ConfigureNotify:
        if (event.xconfigure.window == m_Window)
        {
            const C2DRectangle frame(event.xconfigure.x, event.xconfigure.y, event.xconfigure.width,
                                     event.xconfigure.height);
            // Compared before SetFrame overwrites the old size. A mere move updates the frame and
            // needs no repaint.
            const bool bResized = frame.size != m_pView->GetFrame().size;
            m_pView->SetFrame(frame);
            if (bResized)
                AddDamage(m_pView->GetBounds());
        }
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == m_Window)
        {
            // The host lives on without its window: painting and sending stop, and the destructor
            // leaves the id alone.
            m_bWindowGone = true;
            CX11EventLoop::Get().UnregisterWindow(m_Window);
        }
        break;
    case FocusIn:
    case FocusOut:
        // NotifyPointer comes only from where the pointer is, and NotifyInferior from focus moving
        // between the window and a child of it. Neither changes whether this window has the keys.
        if (event.xfocus.detail != NotifyPointer && event.xfocus.detail != NotifyInferior)
            m_bKey = event.type == FocusIn;
        break;
    case ButtonPress:
    case ButtonRelease:
        if (event.type == ButtonPress)
        {
            Private::Tooltips::Dismiss();
            if (m_bEmbedded)
                Private::NoteEmbeddedWindowActive(m_Window);
        }
        OnButton(event);
        break;
    case MotionNotify:
        OnMotion(event);
        // The messages sent by OnMotion can end the view, so it is checked before the tooltips get
        // it.
        if (CX11View::IsAlive(m_pView))
            Private::Tooltips::PointerMoved(m_pView, C2DPoint(event.xmotion.x, event.xmotion.y),
                                   C2DPoint(event.xmotion.x_root, event.xmotion.y_root));
        break;
    case EnterNotify:
        UpdateTracking(event, C2DPoint(event.xcrossing.x, event.xcrossing.y), false);
        break;
    case LeaveNotify:
        Private::Tooltips::Dismiss(true);
        // Leaving for a child window of ours (an OpenGL view) or during a grab still counts as leaving.
        UpdateTracking(event, C2DPoint(event.xcrossing.x, event.xcrossing.y), true);
        break;
    case KeyPress:
    case KeyRelease:
        if (event.type == KeyPress)
        {
            Private::Tooltips::Dismiss();
            if (m_bEmbedded)
                Private::NoteEmbeddedWindowActive(m_Window);
        }
        OnKey(event);
        break;
    default:
        break;
    }
}

void CX11ViewHost::OnButton(XEvent& event)
{
    const unsigned int button = event.xbutton.button;
    const bool bPress = event.type == ButtonPress;
    const C2DPoint point(event.xbutton.x, event.xbutton.y);
    // X reports one notch of the wheel as a press and a release of button 4 or 5. Only the press
    // is passed on, so a notch scrolls once.
    if (button == Button4 || button == Button5)
    {
        if (bPress)
            if (CX11View* pView = HitTest(point))
                pView->Send("scrollWheel:", &event);
        return;
    }
    if (button != Button1 && button != Button2 && button != Button3)
        return;
    const char* selector = nullptr;
    if (bPress)
    {
        CX11View* pView = HitTest(point);
        if (!pView)
            return;
        // From here on the view gets the drags and the release, even when the pointer has left it.
        // A press of another button moves the capture to the view under that press.
        m_pCapture = pView;
        CX11ClickCounter::Get().Press(button, pView, event.xbutton.time, event.xbutton.x_root, event.xbutton.y_root);
        // A click gives the keys to a view that takes them.
        CX11View* pTop = m_pView;
        if (pTop->GetFirstResponder() != pView && pView->Send(kX11SelectorAcceptsFirstResponder))
            OSXGUIUtils::FocusView(pView);
        // Both the question and the change of focus run view code, which may have deleted the
        // view.
        if (!CX11View::IsAlive(pView))
            return;
        selector = button == Button1 ? "mouseDown:" : button == Button3 ? "rightMouseDown:" : "otherMouseDown:";
        pView->Send(selector, &event);
    }
    else
    {
        // Read before the capture is cleared below, so the view that took the press also gets the
        // last release.
        CX11View* pView = m_pCapture ? m_pCapture : HitTest(point);
        // The state in a button event is the one just before it, so the released button is still
        // set in it. With left and right held, releasing left leaves Button3Mask and the capture
        // stays; releasing right then leaves 0 and ends it.
        const unsigned int buttons = (Button1Mask | Button2Mask | Button3Mask) & event.xbutton.state;
        const unsigned int thisButton = button == Button1 ? Button1Mask : button == Button2 ? Button2Mask : Button3Mask;
        if ((buttons & ~thisButton) == 0)
            m_pCapture = nullptr;
        if (!pView)
            return;
        selector = button == Button1 ? "mouseUp:" : button == Button3 ? "rightMouseUp:" : "otherMouseUp:";
        pView->Send(selector, &event);
    }
}

void CX11ViewHost::OnMotion(XEvent& event)
{
    const unsigned int state = event.xmotion.state;
    // With several buttons held, the left one decides the message, then the right one.
    if (m_pCapture && (state & (Button1Mask | Button2Mask | Button3Mask)))
    {
        const char* selector = (state & Button1Mask)   ? "mouseDragged:"
                               : (state & Button3Mask) ? "rightMouseDragged:"
                                                       : "otherMouseDragged:";
        m_pCapture->Send(selector, &event);
    }
    // Runs during a drag too, so tracked views still get their entries, exits and moves.
    UpdateTracking(event, C2DPoint(event.xmotion.x, event.xmotion.y), false);
}

void CX11ViewHost::UpdateTracking(XEvent& event, const C2DPoint& point, bool bLeft)
{
    // Every tracked view of this top level with the part of it that shows (cut by its ancestors).
    struct STracked
    {
        CX11View* pView;
        // Whether the pointer is inside as of this event. The view itself remembers the state
        // before it, and the two are compared when the messages go out.
        bool bInside;
    };
    std::vector<STracked> tracked;
    struct SWalker
    {
        std::vector<STracked>& out;
        C2DPoint point;
        bool bLeft;
        void WalkChild(CX11View* pView, const C2DRectangle& cut, const C2DPoint& origin, bool bShown)
        {
            // A hidden ancestor hides everything below it. Such views are still collected, as not
            // inside, so one that was hidden under the pointer gets its exit.
            bShown = bShown && !pView->IsHidden();
            if (pView->GetTrackingOwner())
                out.push_back({pView, !bLeft && bShown && !cut.IsEmpty() && point.IsInside(cut)});
            for (CX11View* pSubview : pView->GetSubviews())
            {
                if (pSubview->GetX11Window())
                    continue;
                C2DRectangle frame = pSubview->GetFrame();
                frame.origin += origin;
                // For a parent of 100 by 100 and a child 50 wide at x = 80, the cut is 20 wide, so
                // a pointer at x = 110 is not inside the child. The child's full origin is passed
                // on, not that of the cut, or its own sub-views would be misplaced.
                WalkChild(pSubview, frame.Intersection(cut), frame.origin, bShown);
            }
        }
    };
    SWalker walker{tracked, point, bLeft};
    walker.WalkChild(m_pView, m_pView->GetBounds(), C2DPoint(), true);

    // Exits first, then entries, then moves, each to a view that still exists and still tracks.
    auto send = [&](const char* selector, bool bInsideWanted, bool bChange) {
        for (const STracked& item : tracked)
        {
            // The list was made before any message went out, and each message may delete views or
            // end their tracking, so both are asked again for every item.
            if (!CX11View::IsAlive(item.pView) || !item.pView->GetTrackingOwner() || item.bInside != bInsideWanted)
                continue;
            const bool bWasInside = item.pView->IsPointerInTrackingArea();
            // Exits and entries want a changed state, moves an unchanged one. A view newly entered
            // by a motion event is marked inside by the second pass, so the third also sends it a
            // move.
            if (bChange != (bWasInside != item.bInside))
                continue;
            // Set before the message goes out, so an update started by the receiver does not
            // report the same change twice.
            if (bChange)
                item.pView->SetPointerInTrackingArea(item.bInside);
            item.pView->GetTrackingOwner()->Send(selector, &event);
        }
    };
    send("mouseExited:", false, true);
    send("mouseEntered:", true, true);
    // Crossing events stop at exits and entries; only real motion is reported as a move.
    if (event.type == MotionNotify)
        send("mouseMoved:", true, false);
}

void CX11ViewHost::OnKey(XEvent& event)
{
    // Keys go to the view that has the focus, or to the top view when there is none.
    CX11View* pTarget = m_pView->GetFirstResponder();
    if (!pTarget)
        pTarget = m_pView;
    if (IsModifierKeyEvent(event.xkey))
    {
        // The flags after the change, as a flags-changed message carries them.
        XEvent changed = event;
        // The state in a key event is the one before the key took effect. Pressing Shift alone
        // arrives with state 0 and is sent with 1; its release arrives with 1 and is sent with 0.
        const unsigned int mask = KeyModifierMask(event.xkey.display, event.xkey.keycode);
        changed.xkey.state = event.type == KeyPress ? (event.xkey.state | mask) : (event.xkey.state & ~mask);
        pTarget->Send("flagsChanged:", &changed);
        return;
    }
    pTarget->Send(event.type == KeyPress ? "keyDown:" : "keyUp:", &event);
}

// Free functions -----------------------------------------------------------------------------------------

namespace Private
{

void AddViewDamage(CX11View* pView, const C2DRectangle& rect)
{
    if (!pView)
        return;
    // The rectangle is in the view's own coordinates and is cut to its bounds before it is
    // converted.
    const C2DRectangle cut = rect.Intersection(pView->GetBounds());
    if (cut.IsEmpty())
        return;
    CX11View* pTop = pView->GetTopLevel();
    CX11ViewHost* pHost = pTop->GetHost();
    // Without a host there is nothing to paint into, and the damage is not remembered.
    if (!pHost)
        return;
    // Cut by every ancestor on the way up: nothing outside a parent shows.
    C2DRectangle inTop(pView->ConvertToTopLevel(cut.origin), cut.size);
    // Starts with the view itself and stops before the top view, whose bounds AddDamage cuts by.
    for (CX11View* pAncestor = pView; pAncestor != pTop; pAncestor = pAncestor->GetSuperview())
        inTop = inTop.Intersection(pAncestor->GetFrameInTopLevel());
    pHost->AddDamage(inTop);
}

void DisplayViewIfNeeded(CX11View* pView)
{
    // Paints all the damage of the host at once, not just that of this view.
    if (CX11ViewHost* pHost = pView ? pView->GetTopLevel()->GetHost() : nullptr)
        pHost->PaintDamage();
}

void PassKeyToHost(CX11View* pView, void* pXEvent)
{
    CX11EventLoop& loop = CX11EventLoop::Get();
    Display* pDisplay = loop.GetDisplay();
    auto* pEvent = static_cast<XEvent*>(pXEvent);
    if (!pDisplay || !pView || !pEvent || (pEvent->type != KeyPress && pEvent->type != KeyRelease))
        return;
    Window window = pView->GetTopLevel()->GetX11Window();
    if (!window)
        return;
    // Up to the child of the root: the host's top-level window.
    const uint64_t errors = CX11EventLoop::GetErrorCount();
    // Each step up is a round trip to the server; the limit keeps the number of them bounded.
    for (int depth = 0; depth < 64; ++depth)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(pDisplay, window, &root, &parent, &children, &count))
            return;
        if (children)
            XFree(children);
        if (!parent || parent == root)
            break;
        window = parent;
    }
    // Our own windows would only hand the key back to us.
    if (CX11EventLoop::GetErrorCount() != errors || CX11ViewHost::FromWindow(window) || CX11Window::FromX11Window(window))
        return;
    XEvent copy = *pEvent;
    copy.xkey.window = window;
    copy.xkey.subwindow = 0;
    // With True, the event goes on to an ancestor when no client has selected this kind of key
    // event on the window.
    XSendEvent(pDisplay, window, True, pEvent->type == KeyPress ? KeyPressMask : KeyReleaseMask, &copy);
    XFlush(pDisplay);
}

CX11View* FindForeignView(TX11WindowId window)
{
    auto& views = ForeignViews();
    auto it = views.find(window);
    return it == views.end() ? nullptr : it->second.pView;
}

void ForgetForeignView(TX11WindowId window)
{
    // Our interest in the window ends with its record. The error of a window that is gone already is
    // taken here (synchronously) rather than by a later request's error check.
    Display* pDisplay = CX11EventLoop::Get().GetDisplay();
    if (pDisplay && FindForeignView(window))
    {
        // Must come before the record is deleted, while the window is still known to be one we
        // have looked at.
        XSelectInput(pDisplay, window, NoEventMask);
        XSync(pDisplay, False);
    }
    DeleteForeignView(window);
}

bool IsForeignView(const CX11View* pView)
{
    // Having an X window is not enough, as hosted views have one too: the record for that id must
    // hold this very view.
    return pView && pView->GetX11Window() && FindForeignView(pView->GetX11Window()) == pView;
}

CX11View* GetForeignView(TX11WindowId window)
{
    // A window with a host is painted by our own view, so it gets no second view here.
    if (!window || CX11ViewHost::FromWindow(window))
        return nullptr;
    // A toolkit window is no stranger: its content view stands for it.
    if (CX11Window* pWindow = CX11Window::FromX11Window(window))
        return pWindow->GetContentView();
    // One window keeps one view: repeated calls return the same pointer until the record is
    // deleted.
    if (CX11View* pView = FindForeignView(window))
        return pView;
    CX11EventLoop& loop = CX11EventLoop::Get();
    Display* pDisplay = loop.OpenDisplay() ? loop.GetDisplay() : nullptr;
    if (!pDisplay)
        return nullptr;
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    const uint64_t errors = CX11EventLoop::GetErrorCount();
    // No other request may be issued between this line and the next, or the serial would be that
    // of the other request.
    const unsigned long serial = NextRequest(pDisplay);  // the serial of the XGetGeometry below
    const Status status = XGetGeometry(pDisplay, window, &root, &x, &y, &width, &height, &border, &depth);
    // The window can be gone by now or the id may never have been valid; no record is made then.
    if (!status || CX11EventLoop::GetErrorCount() != errors)
        return nullptr;
    // The view has no parent and no host. It belongs to the record, so callers must not delete it.
    auto* pView = new CX11View(nullptr, C2DRectangle(x, y, int32_t(width), int32_t(height)));
    pView->SetX11Window(window);
    ForeignViews()[window] = SForeignRecord{pView, serial};
    // This only routes events. None are selected here; WatchForeignWindow does that.
    loop.RegisterWindow(window, &s_ForeignHandler);
    return pView;
}

void WatchForeignWindow(CX11View* pView, bool bWatch)
{
    Display* pDisplay = CX11EventLoop::Get().GetDisplay();
    if (!pDisplay || !IsForeignView(pView))
        return;
    // The window may have vanished at any time. The sync brings the error in before the counts are
    // compared, and the record then goes in the next loop pass.
    const uint64_t errors = CX11EventLoop::GetErrorCount();
    XSelectInput(pDisplay, pView->GetX11Window(), bWatch ? StructureNotifyMask : NoEventMask);
    XSync(pDisplay, False);
    if (CX11EventLoop::GetErrorCount() != errors)
        PostForeignGone(pView->GetX11Window());
}

std::vector<CX11View*> QueryWindowChildren(CX11View* pView)
{
    std::vector<CX11View*> result;
    Display* pDisplay = CX11EventLoop::Get().GetDisplay();
    if (!pDisplay || !pView || !pView->GetX11Window())
        return result;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    const uint64_t errors = CX11EventLoop::GetErrorCount();
    // The server lists children from the bottom of the stack to the top, and the result keeps that
    // order.
    const Status status = XQueryTree(pDisplay, pView->GetX11Window(), &root, &parent, &children, &count);
    if (!status || CX11EventLoop::GetErrorCount() != errors)
    {
        if (IsForeignView(pView))
            PostForeignGone(pView->GetX11Window());
        return result;
    }
    for (unsigned int i = 0; i < count; ++i)
    {
        // Our own hosts answer with their view, other windows with a record that is made on
        // demand. A child that vanished since the query yields null and is left out.
        if (CX11ViewHost* pHost = CX11ViewHost::FromWindow(children[i]))
            result.push_back(pHost->GetView());
        else if (CX11View* pChild = GetForeignView(children[i]))
            result.push_back(pChild);
    }
    // Xlib allocated the list, and it is null when there are no children.
    if (children)
        XFree(children);
    return result;
}

bool AddViewToParent(void* pParent, CX11View* pView)
{
    CX11View* pParentView = pParent ? CX11View::FromObject(static_cast<CX11Object*>(pParent)) : nullptr;
    if (!pParentView || !pView || !pParentView->AddSubview(pView))
        return false;
    CX11View* pTop = pParentView->GetTopLevel();
    // A top view with a window but no host stands for a window of another program.
    if (!pTop->GetHost() && pTop->GetX11Window())
    {
        // Nobody of ours paints there: the view gets a window of its own inside the foreign one.
        C2DRectangle frame = pView->GetFrame();
        // The new window is placed directly in the foreign window, so the frame has to be in that
        // window's coordinates: a view at (5, 5) in a parent at (20, 30) moves to (25, 35). This
        // must happen before CreateChildWindow, which reads the frame.
        frame.origin = pParentView->ConvertToTopLevel(frame.origin);
        pView->SetFrame(frame);
        CX11ViewHost::CreateChildWindow(pView, pTop->GetX11Window());
    }
    return true;
}

}  // namespace Private

}  // namespace Tarsk::GUI
