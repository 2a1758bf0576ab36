#pragma once
// The X side of a top-level view record: its X window, the back buffer its views paint into, the damage
// waiting to be painted, and the dispatch of the window's X events into the views (paint, hit-tested
// clicks, drags to the view that took the press, keys to the first responder, pointer tracking, frame
// changes, key status). Also the records of foreign X windows (the host's editor window and its
// relatives), which live until their window is destroyed. No Xlib types here.

#include <cstdint>

#include <cairo.h>

#include "core/Geometry.h"
#include "gui/graphics/NativeFont.h"
#include "gui/x11/X11View.h"

union _XEvent;

namespace Tarsk::GUI
{

class CX11ViewHost
{
public:
    // Makes an InputOutput child window of parent at the view's frame, without a background of its own,
    // and attaches it to the view (which owns the host from then on). Null without a display or when X
    // refuses (a parent that is gone).
    static CX11ViewHost* CreateChildWindow(CX11View* pView, TX11WindowId parent);
    // Attaches a host to a view over an X window made elsewhere (a toolkit window's content); the window
    // is not destroyed by the host.
    static CX11ViewHost* AttachToWindow(CX11View* pView, TX11WindowId window);
    ~CX11ViewHost();

    CX11ViewHost(const CX11ViewHost&) = delete;
    CX11ViewHost& operator=(const CX11ViewHost&) = delete;

    CX11View* GetView() const { return m_pView; }
    TX11WindowId GetWindow() const { return m_Window; }
    // Whether the window has the keyboard focus (FocusIn, FocusOut).
    bool IsKey() const { return m_bKey; }

    // Adds a rectangle of the top level to the damage and asks for a paint in the next loop pass (one paint
    // for every damage added until then). Beyond kMaxDamageRectangles rectangles the damage is their extents.
    void AddDamage(const Tarsk::Core::C2DRectangle& rect);
    static constexpr int kMaxDamageRectangles = 32;
    bool HasDamage() const;
    // Paints the damage now (back to front into the back buffer) and copies it to the window.
    void PaintDamage();
    // The paint asked for by AddDamage: none while the window cannot be seen (fully covered, or unmapped
    // with an ancestor, as a host that hides its editor window leaves it). The damage waits for the
    // window to show again, which the server tells with a visibility change and an exposure.
    void PaintScheduledDamage();
    // The two halves of PaintDamage: the damage is painted into the back buffer and remembered as not yet
    // sent; SendToWindow copies what was painted and not yet sent to the window.
    void PaintDamageToBackBuffer();
    void SendToWindow();
    // The top level's back buffer (null before the first paint).
    cairo_surface_t* GetBackBuffer() const { return m_pBackBuffer; }

    void OnX11Event(_XEvent& event);

    // Forgets the view and its descendants (they leave the tree or die).
    void ForgetSubtree(CX11View* pView);

    // The host of an X window of ours; null for others.
    static CX11ViewHost* FromWindow(TX11WindowId window);
    // The paint context of the drawRect: being sent; null outside a paint.
    static Tarsk::Graphics::CPaintContext* GetCurrentPaintContext();

private:
    CX11ViewHost(CX11View* pView, TX11WindowId window, bool bOwnsWindow);

    void ScheduleDisplay();
    void PaintView(CX11View* pView, cairo_surface_t* pTarget, const Tarsk::Core::C2DPoint& targetOrigin,
                   const cairo_region_t* pRegion, const Tarsk::Core::C2DPoint& viewOrigin);
    void PaintContent(CX11View* pView, cairo_surface_t* pTarget, const Tarsk::Core::C2DPoint& targetOrigin,
                      const cairo_region_t* pClip, const Tarsk::Core::C2DPoint& viewOrigin);
    void ReleaseBackBuffer();
    void OnButton(_XEvent& event);
    void OnMotion(_XEvent& event);
    void OnKey(_XEvent& event);
    void UpdateTracking(_XEvent& event, const Tarsk::Core::C2DPoint& point, bool bLeft);
    CX11View* HitTest(const Tarsk::Core::C2DPoint& point);

    CX11View* m_pView;
    TX11WindowId m_Window;
    bool m_bOwnsWindow;
    // A child of another program's window (an editor in its host).
    bool m_bEmbedded = false;
    bool m_bWindowGone = false;
    bool m_bKey = false;
    bool m_bDisplayScheduled = false;
    // From the window's visibility changes; unmapping an ancestor sends none, so each scheduled paint
    // asks the server whether the window is viewable.
    bool m_bFullyObscured = false;
    cairo_surface_t* m_pBackBuffer = nullptr;
    cairo_region_t* m_pDamage;
    cairo_region_t* m_pUnsent;  // painted into the back buffer, not yet copied to the window
    void* m_pGC = nullptr;
    void* m_pImage = nullptr;     // an XImage over the back buffer's pixels, made on the first copy
    int m_WindowDepth = -1;       // the window's depth and visual never change: asked for once
    void* m_pVisual = nullptr;
    CX11View* m_pCapture = nullptr;  // the view that took the press, until the last button is up
};

namespace Private
{

// What the system view class does for "setNeedsDisplayInRect:": the rectangle (view coordinates, cut
// to the view) joins its top level's damage.
void AddViewDamage(CX11View* pView, const Tarsk::Core::C2DRectangle& rect);
// "displayIfNeeded": the view's top level paints its damage now.
void DisplayViewIfNeeded(CX11View* pView);
// A key event (argument: the X event) that nobody wanted goes once to the top-level window of the host
// that holds the view's X window; nothing for the toolkit's own windows.
void PassKeyToHost(CX11View* pView, void* pXEvent);

// The record of a foreign X window, made on first use with the window's geometry; null without a
// display, for a window that does not exist and for a window of a host of ours; a toolkit window
// answers its content view. The record is deleted (its "dealloc" sent) when the
// window is destroyed, and the adopted-views machinery selects the structure events that tell us.
CX11View* GetForeignView(TX11WindowId window);
// The record of a foreign window when one was made.
CX11View* FindForeignView(TX11WindowId window);
// Deletes the record of a foreign window now (its "dealloc" sent), as if the window had gone, and stops
// the window's events on our connection. News of the window sent before a record was made for it (of an
// earlier window with the same id) never reaches that record.
void ForgetForeignView(TX11WindowId window);
// Whether the record stands for a foreign window.
bool IsForeignView(const CX11View* pView);
// Asks for the structure events of the foreign window on our connection (or stops); a window that is
// gone meanwhile is taken as destroyed: its record goes in the next loop pass.
void WatchForeignWindow(CX11View* pView, bool bWatch);
// The X children of a view's window, bottom to top, as view records (ours, or foreign records made on
// the way); empty when the window is gone (its record then goes in the next loop pass).
std::vector<CX11View*> QueryWindowChildren(CX11View* pView);
// Adds the view as the parent's last sub-view; under a foreign window's record the view gets an X
// window of its own. False when the parent is not a view.
bool AddViewToParent(void* pParent, CX11View* pView);

}  // namespace Private

}  // namespace Tarsk::GUI
