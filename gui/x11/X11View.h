#pragma once
// The native view of the X11 layer: a record of our own, not an X window. Views form a tree owned
// from the top: a parent owns its sub-views, kept bottom to top. Only a top level (a toolkit window's
// content, the editor's root view) has an X window; everything inside is painted into it and hit
// tested by the toolkit. Every view counts as flipped: frames are top-left, y down, in the parent's
// coordinates, and a top level's frame is its place in its X parent (screen or host window).

#include <cstdint>
#include <vector>

#include "core/Geometry.h"
#include "gui/x11/X11Class.h"

namespace Tarsk::GUI
{

class CWidgetBase;
class CX11ViewHost;

// Sent without argument to the sub-views of a view that was shown, hidden or moved (see WatchAncestors).
inline constexpr const char* kX11SelectorAncestorDidChange = "ancestorDidChange";

// The X11 window id (XID) without pulling Xlib into every user of views.
typedef unsigned long TX11WindowId;

class CX11View : public CX11Object
{
public:
    // A view of the class (the system view class when null) with the frame.
    explicit CX11View(CX11Class* pClass = nullptr, const Tarsk::Core::C2DRectangle& frame = {});
    // Sends itself "dealloc", takes itself out of its parent and deletes its sub-views, top first.
    ~CX11View() override;

    // Hierarchy ---------------------------------------------------------------------------------
    CX11View* GetSuperview() const { return m_pSuperview; }
    const std::vector<CX11View*>& GetSubviews() const { return m_Subviews; }
    // Puts the view on top of the sub-views (index < 0 or past the end), or at index from the bottom;
    // a view that had another parent leaves it first. The parent owns it from then on. False for
    // null, the view itself or one of its ancestors.
    bool AddSubview(CX11View* pView, int32_t index = -1);
    // Leaves the parent without being deleted; the caller owns the view again.
    void RemoveFromSuperview();
    // Stacking index among the parent's sub-views; -1 without a parent.
    int32_t GetIndexInSuperview() const;
    // The view at the top of its part of the tree: the nearest view, this one included, that has no
    // parent or an X window of its own.
    CX11View* GetTopLevel();
    bool IsTopLevel() const { return !m_pSuperview || m_X11Window != 0; }
    bool IsDescendantOf(const CX11View* pAncestor) const;

    // Frame -------------------------------------------------------------------------------------
    const Tarsk::Core::C2DRectangle& GetFrame() const { return m_Frame; }
    // A real change is announced to the view through its frame-change selector, when it has one.
    void SetFrame(const Tarsk::Core::C2DRectangle& frame);
    void SetFrameOrigin(const Tarsk::Core::C2DPoint& origin) { SetFrame({origin, m_Frame.size}); }
    void SetFrameSize(const Tarsk::Core::C2DSize& size) { SetFrame({m_Frame.origin, size}); }
    // The selector sent (without argument) after each frame change; null for none.
    void SetFrameChangeSelector(const char* selector) { m_FrameChangeSelector = selector; }
    // (0, 0) and the frame's size.
    Tarsk::Core::C2DRectangle GetBounds() const { return {Tarsk::Core::C2DPoint(), m_Frame.size}; }

    // Coordinates -------------------------------------------------------------------------------
    // A point of this view in the coordinates of its top level (the top level's own coordinates).
    Tarsk::Core::C2DPoint ConvertToTopLevel(const Tarsk::Core::C2DPoint& point) const;
    // A point of the top level into this view.
    Tarsk::Core::C2DPoint ConvertFromTopLevel(const Tarsk::Core::C2DPoint& point) const;
    // A point of pFrom (the top level when null) into this view; false when they are in different trees.
    bool ConvertFromView(const Tarsk::Core::C2DPoint& point, const CX11View* pFrom, Tarsk::Core::C2DPoint& result) const;
    // This view's frame in top-level coordinates.
    Tarsk::Core::C2DRectangle GetFrameInTopLevel() const;

    // The deepest shown view under the point, given in the parent's coordinates (the default hit test);
    // null when the point is outside or the view is hidden.
    CX11View* HitTest(const Tarsk::Core::C2DPoint& pointInSuperview);

    // State -------------------------------------------------------------------------------------
    bool IsHidden() const { return m_bHidden; }
    // A change sends "viewDidHide" or "viewDidUnhide" to the view.
    void SetHidden(bool bHidden);
    // Hidden itself or below a hidden ancestor.
    bool IsHiddenOrHasHiddenAncestor() const;
    bool IsEnabled() const { return m_bEnabled; }
    void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled; }
    double GetAlpha() const { return m_Alpha; }
    // Clamped to 0 .. 1 (NaN counts as 1).
    void SetAlpha(double alpha);

    // The framework widget the view belongs to (not owned).
    CWidgetBase* GetFrameworkWidget() const { return m_pFrameworkWidget; }
    void SetFrameworkWidget(CWidgetBase* pWidget) { m_pFrameworkWidget = pWidget; }

    // The view that takes the keys of this top level (kept on the top level; none when the view has
    // left the tree or was deleted).
    CX11View* GetFirstResponder() const { return m_pFirstResponder; }
    void SetFirstResponder(CX11View* pView) { m_pFirstResponder = pView; }

    // The X window of a top level (or of a view that needs a real child window); 0 for none.
    TX11WindowId GetX11Window() const { return m_X11Window; }
    void SetX11Window(TX11WindowId window) { m_X11Window = window; }

    // Pointer tracking: the object that receives "mouseEntered:", "mouseExited:" and "mouseMoved:" for
    // the view's visible rectangle (not owned; null for none), and whether the pointer is inside it.
    CX11Object* GetTrackingOwner() const { return m_pTrackingOwner; }
    void SetTrackingOwner(CX11Object* pOwner);
    bool IsPointerInTrackingArea() const { return m_bPointerInArea; }
    void SetPointerInTrackingArea(bool bInside) { m_bPointerInArea = bInside; }

    // The X window, back buffer and event dispatch of a top level with a window of ours (owned).
    CX11ViewHost* GetHost() const { return m_pHost; }
    void SetHost(CX11ViewHost* pHost) { m_pHost = pHost; }

    // While at least one watcher is registered, a view that is shown, hidden or moved sends
    // kX11SelectorAncestorDidChange to every sub-view (below it, inside its top level) that answers it:
    // views with an X window of their own inside the top level follow their ancestors this way.
    static void WatchAncestors(bool bWatch);

    // Whether the pointer still names a view record that exists (views may go away during dispatch).
    static bool IsAlive(const CX11View* pView);

    // The system view class, used when a view is made without one.
    static CX11Class* GetDefaultClass();
    // The object as a view; null for null or another kind of object.
    static CX11View* FromObject(CX11Object* pObject) { return dynamic_cast<CX11View*>(pObject); }
    // A native view handle as the toolkit passes it around (a CX11Object*) as a view; null for null or another kind.
    static CX11View* FromHandle(void* pHandle) { return FromObject(static_cast<CX11Object*>(pHandle)); }

private:
    Tarsk::Core::C2DRectangle m_Frame;
    CX11View* m_pSuperview = nullptr;
    std::vector<CX11View*> m_Subviews;  // bottom to top, owned
    CWidgetBase* m_pFrameworkWidget = nullptr;
    CX11View* m_pFirstResponder = nullptr;  // on a top level
    TX11WindowId m_X11Window = 0;
    CX11ViewHost* m_pHost = nullptr;
    CX11Object* m_pTrackingOwner = nullptr;
    const char* m_FrameChangeSelector = nullptr;
    bool m_bPointerInArea = false;
    double m_Alpha = 1.0;
    bool m_bHidden = false;
    bool m_bEnabled = true;
};

}  // namespace Tarsk::GUI
