/*
 * Implements widgets that have no native view of their own and live as a tree inside one host
 * widget. Redraw requests climb the tree: Invalidate converts a rectangle to the parent's
 * coordinates, takes off what siblings above cover, and ends at the host. Painting descends:
 * CRecursiveGraphics draws a widget's own graphics, then its children in list order, so the last
 * child lies on top. Input reaches the widget's targets, which update the state, call the handler
 * and then notify listeners. Only the root knows the host and the input manager; the others ask
 * their parents.
 */
#include "gui/LightWidget.h"

#include <algorithm>
#include <memory>

#include "gui/Cursor.h"
#include "gui/GUIUtils.h"
#include "gui/Widget.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/DrawUtils.h"
#include "gui/graphics/ImageGraphics.h"
#include "gui/graphics/PaintCounts.h"

namespace Tarsk::GUI
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using Tarsk::Core::C2DVector;
using Tarsk::Graphics::I2DGraphics;
using Tarsk::Graphics::IDrawSurface;

namespace
{

C2DRectangle RectOf(ILightWidget* pWidget)
{
    return C2DRectangle(pWidget->GetPosition(), pWidget->GetSize());
}

// Offset that takes a point from the parent's coordinates to those of a child at this position:
// for a child at (20, 10) it is (-20, -10).
C2DVector Negated(const C2DPoint& point)
{
    return C2DVector(-point.x, -point.y);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Children iterator

class CLightWidget::CChildrenIterator : public virtual ILightWidgetIterator
{
public:
    // Starts at the end, so IsDone is true until First or Last is called. The iterator refers to
    // the live list, and removing the child it stands on leaves it invalid.
    explicit CChildrenIterator(std::list<THolder>& children) : m_Children(children), m_It(children.end()) {}

    bool IsDone() const override { return m_It == m_Children.end(); }
    void Close() override { m_It = m_Children.end(); }
    bool First() override
    {
        m_It = m_Children.begin();
        return !IsDone();
    }
    bool Next() override
    {
        if (m_It != m_Children.end())
            ++m_It;
        return !IsDone();
    }
    bool Last() override
    {
        // An empty list has no element before its end, so std::prev must not be applied to it.
        m_It = m_Children.empty() ? m_Children.end() : std::prev(m_Children.end());
        return !IsDone();
    }
    bool Previous() override
    {
        if (m_It == m_Children.end())
            return false;
        // Stepping back from the first child moves to the end position, which is how a backward
        // walk comes to report IsDone. A further Previous then stays there and answers false.
        m_It = m_It == m_Children.begin() ? m_Children.end() : std::prev(m_It);
        return !IsDone();
    }
    const ILightWidget* GetCurrent() const override { return IsDone() ? nullptr : m_It->Get(); }
    ILightWidget* GetCurrent() override { return IsDone() ? nullptr : m_It->Get(); }

private:
    std::list<THolder>& m_Children;
    std::list<THolder>::iterator m_It;
};

// ---------------------------------------------------------------------------------------------------
// Recursive graphics

CLightWidget::CRecursiveGraphics::CRecursiveGraphics(CLightWidget* pWidget)
    : m_pWidget(pWidget), m_RedrawRequestCommand(this, &CRecursiveGraphics::OnRedrawRequest)
{
    // The widget's event must already exist here and must still exist in the destructor, so in the
    // widget it has to be declared before m_RecursiveGraphics.
    m_pWidget->m_RedrawRequestEvent.AddListener(m_RedrawRequestCommand);
}

CLightWidget::CRecursiveGraphics::~CRecursiveGraphics()
{
    Tarsk::Core::TIArgCommand<const C2DRectangle&>* pCommand = &m_RedrawRequestCommand;
    m_pWidget->m_RedrawRequestEvent.RemoveListener(pCommand, false);
    delete m_pCache;
}

void CLightWidget::CRecursiveGraphics::OnRedrawRequest(const C2DRectangle& rect)
{
    // Invalidate raises this for the widget's own changes and for visible changes of its children,
    // which call Invalidate on their parent. The cached picture holds both, so either makes it
    // stale.
    m_bCacheDirty = true;
    m_RedrawEvent.Notify(rect);
}

void CLightWidget::CRecursiveGraphics::SetBuffered(bool bBuffered)
{
    m_bBuffered = bBuffered;
    if (!bBuffered)
    {
        // Without buffering the picture need not be kept; Draw makes a new bitmap when it needs
        // one.
        delete m_pCache;
        m_pCache = nullptr;
        m_bCacheDirty = true;
    }
}

bool CLightWidget::CRecursiveGraphics::IsTransparent() const
{
    const I2DGraphics* pGraphics = m_pWidget->GetGraphics();
    return !pGraphics || pGraphics->IsTransparent();
}

void CLightWidget::CRecursiveGraphics::SetSize(const C2DSize& size)
{
    if (I2DGraphics* pGraphics = m_pWidget->GetGraphics())
        pGraphics->SetSize(size);
}

C2DSize CLightWidget::CRecursiveGraphics::GetSize() const
{
    return m_pWidget->GetSize();
}

Tarsk::Core::IEventProvider& CLightWidget::CRecursiveGraphics::GetSizeChangedEvent() const
{
    const I2DGraphics* pGraphics = m_pWidget->GetGraphics();
    // Falls back to the widget's own event, so that callers have a provider to listen to even
    // without graphics.
    return pGraphics ? pGraphics->GetSizeChangedEvent() : m_pWidget->m_SizeChangedEvent;
}

bool CLightWidget::CRecursiveGraphics::SetOpacity(double opacity)
{
    // Unbuffered, the opacity must be taken by the widget's own graphics, which cannot fade the
    // children with it; a widget with children is therefore refused. Buffered, Draw applies the
    // opacity to the finished bitmap, so children make no difference.
    if (!m_bBuffered)
    {
        I2DGraphics* pGraphics = m_pWidget->GetGraphics();
        if (m_pWidget->HasChildren() || !pGraphics || !pGraphics->SetOpacity(opacity))
            return false;
    }
    m_pWidget->m_Opacity = float(std::clamp(opacity, 0.0, 1.0));
    return true;
}

bool CLightWidget::CRecursiveGraphics::HitTest(const C2DPoint& point)
{
    I2DGraphics* pGraphics = m_pWidget->GetGraphics();
    if (pGraphics && pGraphics->HitTest(point))
        return true;
    for (THolder& holder : m_pWidget->m_Children)
    {
        ILightWidget* pChild = holder.Get();
        const C2DPoint position = pChild->GetPosition();
        // Children expect points in their own coordinates: (50, 30) on a child at (40, 10) is
        // tested as (10, 20). The call recurses, so a hit on a deep descendant counts too.
        if (pChild->GetRecursiveGraphics()->HitTest(C2DPoint(point.x - position.x, point.y - position.y)))
            return true;
    }
    return false;
}

void CLightWidget::CRecursiveGraphics::DrawDirect(IDrawSurface& surface)
{
    // The widget's own graphics come first so that the children paint over them.
    if (I2DGraphics* pGraphics = m_pWidget->GetGraphics())
        pGraphics->Draw(surface);
    if (m_pWidget->m_Children.empty())
        return;
    // Children outside what is being painted (the damage, the visible part) are not drawn at all: among
    // thousands of children a paint of a few costs what those few cost.
    const std::vector<C2DRectangle> clip = Tarsk::Graphics::DrawUtils::GetClipRectangles(surface);
    for (THolder& holder : m_pWidget->m_Children)
    {
        ILightWidget* pChild = holder.Get();
        if (!pChild->IsVisible())
            continue;
        const C2DRectangle rect = RectOf(pChild);
        // rect and the clip rectangles are both in this widget's coordinates, because the
        // translation to the child happens only later.
        if (!Tarsk::Graphics::DrawUtils::IntersectsAny(rect, clip))
            continue;
        // The saved state confines the child's clip and translation to this one child; without the
        // matching restore the next child would be drawn shifted. Clipping comes before
        // translating because rect is still in our coordinates.
        surface.SaveState();
        Tarsk::Graphics::DrawUtils::ClipToRectangle(surface, rect);
        if (!Tarsk::Graphics::DrawUtils::IsClipEmpty(surface))
        {
            surface.GetTransform()->Translate(rect.origin.x, rect.origin.y);
            pChild->GetRecursiveGraphics()->Draw(surface);
        }
        surface.RestoreState();
    }
}

void CLightWidget::CRecursiveGraphics::Draw(IDrawSurface& surface)
{
    namespace DrawUtils = Tarsk::Graphics::DrawUtils;
    if (!m_pWidget->IsVisible())
        return;
    Tarsk::Graphics::PaintCounts::CountWidgetDrawn();
    const C2DSize size = GetSize();
    surface.SaveState();
    DrawUtils::ClipToRectangle(surface, C2DRectangle(C2DPoint(), size));

    // Rounds to the nearest step: opacity 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to
    // 255.
    const int32_t alpha = int32_t(double(m_pWidget->m_Opacity) * 255.0 + 0.5);
    I2DGraphics* pGraphics = m_pWidget->GetGraphics();
    bool bGraphicsTookOpacity = false;
    if (pGraphics)
    {
        // With children or a buffer the opacity is applied once, to the whole bitmap below. The
        // graphics must then paint at full strength, or a widget at 0.5 would show its own
        // graphics at 0.25.
        if (m_pWidget->HasChildren() || m_bBuffered)
            pGraphics->SetOpacity(1.0);
        else
            bGraphicsTookOpacity = pGraphics->SetOpacity(m_pWidget->m_Opacity);
    }

    // Three outcomes. An unbuffered widget that is opaque, or whose graphics took the opacity,
    // paints straight to the surface. Otherwise the widget and its children are painted into a
    // bitmap that is blended as one, so that overlapping children do not show through each other.
    // With alpha 0 or an empty size that second way draws nothing.
    if ((alpha >= 255 || bGraphicsTookOpacity) && !m_bBuffered)
        DrawDirect(surface);
    else if (alpha > 0 && size.width > 0 && size.height > 0)
    {
        // The bitmap is made for one size, so after a resize it is replaced rather than stretched.
        if (m_pCache && m_pCache->GetSize() != size)
        {
            delete m_pCache;
            m_pCache = nullptr;
        }
        if (!m_pCache)
        {
            m_pCache = new Tarsk::Graphics::CDIBBitmap(size, 32);
            m_bCacheDirty = true;
        }
        // A buffered widget repaints its bitmap only after a change; an unbuffered one uses the
        // bitmap just for blending and refills it on every paint.
        if (m_bCacheDirty || !m_bBuffered)
        {
            // See-through drawing leaves some pixels untouched, and the previous picture would
            // remain visible in them.
            if (m_pWidget->IsTransparent())
                m_pCache->Clear();
            std::unique_ptr<IDrawSurface> pCacheSurface(m_pCache->CreateDrawSurface(&surface));
            if (pCacheSurface)
            {
                DrawDirect(*pCacheSurface);
                // Drawing is flushed and the surface released before the bitmap is read for
                // blending.
                pCacheSurface->Flush();
            }
            pCacheSurface.reset();
            m_bCacheDirty = false;
        }
        DrawUtils::DrawBitmapWithAlpha(surface, *m_pCache, C2DPoint(), C2DPoint(), size, alpha);
    }
    surface.RestoreState();
}

// ---------------------------------------------------------------------------------------------------
// Mouse and keyboard targets

void CLightWidget::CLightMouseTarget::ButtonDown(const IMouseEvent& event, bool bLeft)
{
    // A press counts as the pointer being over the widget even when no enter came before it.
    m_bMouseOver = true;
    m_pWidget->UpdateState();
    if (bLeft)
        m_pWidget->GetMouseHandler()->OnLeftButtonDown(event);
    else
        m_pWidget->GetMouseHandler()->OnRightButtonDown(event);
    m_pWidget->m_InputEvent.Notify(event);
    // Focus is taken last, after the handler and the listeners. m_pWidget is used throughout, so
    // none of them may delete the widget during the call.
    m_pWidget->SetFocus(true);
}

void CLightWidget::CLightMouseTarget::OnLeftButtonDown(const IMouseEvent& event) { ButtonDown(event, true); }
void CLightWidget::CLightMouseTarget::OnRightButtonDown(const IMouseEvent& event) { ButtonDown(event, false); }

// The handler runs before the listeners, so a listener sees the widget as the handler left it.
// These operations change neither the mouse-over flag nor the state.
#define TARSK_LIGHT_MOUSE_FORWARD(Operation, EventType)                       \
    void CLightWidget::CLightMouseTarget::Operation(const EventType& event) \
    {                                                                         \
        m_pWidget->GetMouseHandler()->Operation(event);                       \
        m_pWidget->m_InputEvent.Notify(event);                                \
    }

TARSK_LIGHT_MOUSE_FORWARD(OnLeftButtonUp, IMouseEvent)
TARSK_LIGHT_MOUSE_FORWARD(OnLeftClick, IMouseEvent)
TARSK_LIGHT_MOUSE_FORWARD(OnLeftDoubleClick, IMouseEvent)
TARSK_LIGHT_MOUSE_FORWARD(OnRightButtonUp, IMouseEvent)
TARSK_LIGHT_MOUSE_FORWARD(OnRightClick, IMouseEvent)
TARSK_LIGHT_MOUSE_FORWARD(OnRightDoubleClick, IMouseEvent)
TARSK_LIGHT_MOUSE_FORWARD(OnMouseMove, IMouseEvent)
TARSK_LIGHT_MOUSE_FORWARD(OnMouseDrag, IMouseEvent)
TARSK_LIGHT_MOUSE_FORWARD(OnMouseWheel, IMouseWheelEvent)
#undef TARSK_LIGHT_MOUSE_FORWARD

void CLightWidget::CLightMouseTarget::OnMouseEnter(const IMouseEvent& event)
{
    // The flag is set before UpdateState, which reads it, and both come before the handler, so
    // handler and listeners already find the new state.
    m_bMouseOver = true;
    m_pWidget->UpdateState();
    m_pWidget->GetMouseHandler()->OnMouseEnter(event);
    m_pWidget->m_InputEvent.Notify(event);
    m_pWidget->m_MouseOverChangedEvent.Notify();
    if (m_bFocusOnMouseOver && IsInKeyWindow(m_pWidget->GetHostWidget()))
        m_pWidget->SetFocus(true);
}

void CLightWidget::CLightMouseTarget::OnMouseHover(const IMouseEvent& event)
{
    // Hovering also marks the pointer as over the widget, but does not raise the mouse-over change
    // event; only enter and leave do.
    m_bMouseOver = true;
    m_pWidget->UpdateState();
    m_pWidget->GetMouseHandler()->OnMouseHover(event);
    m_pWidget->m_InputEvent.Notify(event);
    m_pWidget->m_HoverPointEvent.Notify(event.GetPosition());
}

void CLightWidget::CLightMouseTarget::OnMouseLeave(const IEvent& event)
{
    // Cleared first, because UpdateState would otherwise pick the mouse-over state again.
    m_bMouseOver = false;
    m_pWidget->UpdateState();
    m_pWidget->GetMouseHandler()->OnMouseLeave(event);
    m_pWidget->m_InputEvent.Notify(event);
    m_pWidget->m_MouseOverChangedEvent.Notify();
}

void CLightWidget::CLightKeyboardTarget::OnKeyDown(const IKeyEvent& event)
{
    m_pWidget->GetKeyboardHandler()->OnKeyDown(event);
    m_pWidget->m_InputEvent.Notify(event);
}

void CLightWidget::CLightKeyboardTarget::OnKeyUp(const IKeyEvent& event)
{
    m_pWidget->GetKeyboardHandler()->OnKeyUp(event);
    m_pWidget->m_InputEvent.Notify(event);
}

void CLightWidget::CLightKeyboardTarget::OnCharacter(const IKeyEvent& event)
{
    m_pWidget->GetKeyboardHandler()->OnCharacter(event);
    m_pWidget->m_InputEvent.Notify(event);
}

bool CLightWidget::CLightKeyboardTarget::WantsKey(const IKeyEvent& event)
{
    // The answer is the handler's alone; listeners are told but cannot change it. As a wanted key
    // is followed by OnKeyDown, they hear of the same key press twice, once for the question and
    // once for the key.
    const bool bWants = m_pWidget->GetKeyboardHandler()->WantsKey(event);
    m_pWidget->m_InputEvent.Notify(event);
    return bWants;
}

void CLightWidget::CLightKeyboardTarget::OnFocusGained(const IEvent& event)
{
    // UpdateState asks the input manager who has the focus, so the manager must record the new
    // focus before it calls this, or the state stays behind.
    m_pWidget->UpdateState();
    m_pWidget->GetKeyboardHandler()->OnFocusGained(event);
    m_pWidget->m_InputEvent.Notify(event);
    m_pWidget->m_FocusChangedEvent.Notify();
}

void CLightWidget::CLightKeyboardTarget::OnFocusLost(const IEvent& event)
{
    // As with gaining focus, the manager must already have moved the focus away; otherwise
    // HasFocus still answers true and the state remains focused.
    m_pWidget->UpdateState();
    m_pWidget->GetKeyboardHandler()->OnFocusLost(event);
    m_pWidget->m_InputEvent.Notify(event);
    m_pWidget->m_FocusChangedEvent.Notify();
}

// ---------------------------------------------------------------------------------------------------
// The widget

CLightWidget::CLightWidget()
    : m_MouseTarget(this),
      m_KeyboardTarget(this),
      m_RecursiveGraphics(this),
      m_InvalidateCommand(this, &CLightWidget::OnInvalidateCommand),
      m_ResizeCommand(this, &CLightWidget::OnGraphicsResized)
{
    m_State.SetValue(kStateNormal);
    m_pCursor = new CCursor(GUIUtils::CreateStandardCursor(kCursorNormal));
}

CLightWidget::~CLightWidget()
{
    // The children go first, while the parent link still leads to the input manager and the host,
    // so that they can be forgotten and their areas repainted.
    RemoveAllChildren();
    if (m_pParent)
    {
        // Deleted while still a child: the parent must not keep (or delete) it. The graphics belonged
        // to the derived part and are gone, so the last known size stands for the area.
        if (IInputManager* pManager = GetInputManager())
            ForgetSubtree(pManager);
        // The entry is taken out by hand instead of through RemoveChild, which would call back
        // into this half-destroyed widget for its size.
        if (auto* pParent = dynamic_cast<CLightWidget*>(m_pParent))
        {
            auto it = pParent->Find(this);
            if (it != pParent->m_Children.end())
            {
                // Detached before erasing, so that an owning holder does not delete this widget a
                // second time.
                it->Detach();
                pParent->EraseChild(it, this);
                if (m_bVisible)
                    pParent->Invalidate(C2DRectangle(m_Position, m_LastSize));
            }
        }
        m_pParent = nullptr;
    }
    else if (m_pInputManager)
        ForgetSubtree(m_pInputManager);
    delete m_pCursor;
    m_pCursor = nullptr;
}

void CLightWidget::ConnectGraphics()
{
    // GetGraphics is overridden by derived classes, so the base constructor cannot use it; each
    // derived constructor calls this once its graphics exist. The flag keeps a repeated call from
    // adding the listeners twice.
    I2DGraphics* pGraphics = GetGraphics();
    if (!pGraphics || m_bGraphicsConnected)
        return;
    pGraphics->GetRedrawEvent().AddListener(m_InvalidateCommand);
    pGraphics->GetSizeChangedEvent().AddListener(m_ResizeCommand);
    m_LastSize = pGraphics->GetSize();
    m_bGraphicsConnected = true;
}

void CLightWidget::DisconnectGraphics()
{
    // Has to run in the derived destructor while the graphics are still alive. By the time the
    // base destructor runs, GetGraphics no longer reaches the derived override.
    I2DGraphics* pGraphics = GetGraphics();
    if (!pGraphics || !m_bGraphicsConnected)
        return;
    Tarsk::Core::TIArgCommand<const C2DRectangle&>* pInvalidate = &m_InvalidateCommand;
    pGraphics->GetRedrawEvent().RemoveListener(pInvalidate, false);
    Tarsk::Core::ICommand* pResize = &m_ResizeCommand;
    pGraphics->GetSizeChangedEvent().RemoveListener(pResize, false);
    m_bGraphicsConnected = false;
}

void CLightWidget::OnGraphicsResized()
{
    // The graphics already report the new size, so the old area comes from m_LastSize. When a
    // widget shrinks from 100 to 60 wide, this first call repaints the strip from 60 to 100 that
    // it gives up; the second covers the new area. m_LastSize is renewed only after both.
    Invalidate(C2DRectangle(C2DPoint(), m_LastSize));
    InvalidateAll();
    m_LastSize = GetSize();
}

void CLightWidget::UpdateState()
{
    // The order is a ranking: disabled beats mouse-over, which beats focused. A focused widget
    // under the pointer therefore shows as mouse-over and returns to focused when the pointer
    // leaves.
    EWidgetState state = kStateNormal;
    if (!m_bEnabled)
        state = kStateDisabled;
    else if (m_MouseTarget.m_bMouseOver)
        state = kStateMouseOver;
    else if (HasFocus())
        state = kStateFocused;
    m_State.SetValue(state);
}

void CLightWidget::SetEnabled(bool bEnabled)
{
    if (bEnabled == m_bEnabled)
        return;
    m_bEnabled = bEnabled;
    UpdateState();
    m_EnabledChangedEvent.Notify();
}

void* CLightWidget::GetNativeWindow()
{
    IWidgetBase* pHost = GetHostWidget();
    return pHost ? pHost->GetNativeWindow() : nullptr;
}

void CLightWidget::SetVisible(bool bVisible)
{
    if (bVisible == m_bVisible)
        return;
    // Invalidate ignores widgets that are not shown, so hiding must request the repaint before the
    // flag falls and showing must request it after the flag rises.
    if (m_bVisible)
        InvalidateAll();
    m_bVisible = bVisible;
    if (bVisible)
        InvalidateAll();
    m_VisibilityChangedEvent.Notify();
    NotifyShownChanged();
}

bool CLightWidget::IsShown()
{
    // A widget is shown only if it and all its ancestors are visible and the root's host is shown.
    // A root without a host is never shown.
    if (!m_bVisible)
        return false;
    if (m_pParent)
        return m_pParent->IsShown();
    return m_pHost && m_pHost->IsShown();
}

void CLightWidget::SetPosition(const C2DPoint& position)
{
    if (position == m_Position)
        return;
    if (IsShown())
    {
        // InvalidateAll maps through m_Position, so one call before the change covers the area
        // left behind and one after it covers the new area.
        InvalidateAll();
        m_Position = position;
        InvalidateAll();
    }
    else
        m_Position = position;
    m_PositionChangedEvent.Notify();
    NotifyPositionInHostChanged();
}

void CLightWidget::MoveBy(const C2DVector& offset)
{
    if (offset.dx == 0 && offset.dy == 0)
        return;
    SetPosition(C2DPoint(m_Position.x + offset.dx, m_Position.y + offset.dy));
}

void CLightWidget::BringToFront()
{
    ILightWidget* pParent = m_pParent;
    if (!pParent)
        return;
    // AddChild appends at the end of the list, which is the top. RemoveChild reports whether the
    // parent owned the widget, and that ownership is handed back; between the two calls nobody
    // owns it. The local pParent is needed because removal clears m_pParent.
    const bool bOwned = pParent->RemoveChild(this);
    pParent->AddChild(this, bOwned);
    if (IsShown())
        InvalidateAll();
}

bool CLightWidget::IsTransparent()
{
    const I2DGraphics* pGraphics = GetGraphics();
    // Partial opacity counts as see-through, so Occlude does not take such a widget's own area as
    // hiding what lies behind it.
    return !pGraphics || pGraphics->IsTransparent() || m_Opacity < 1.0f;
}

void CLightWidget::SetFocus(bool bFocus)
{
    IInputManager* pManager = GetInputManager();
    if (!pManager)
        return;
    if (bFocus)
        pManager->SetFocus(this);
    else if (pManager->GetFocus() == this)
        pManager->SetFocus(nullptr);
}

bool CLightWidget::HasFocus()
{
    IInputManager* pManager = GetInputManager();
    return pManager && pManager->GetFocus() == this;
}

void CLightWidget::SetOpacity(float opacity)
{
    // Clamped before the comparison, so asking for 1.5 on a fully opaque widget changes nothing
    // and raises no event.
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    if (opacity == m_Opacity)
        return;
    m_Opacity = opacity;
    if (IsShown())
        InvalidateAll();
    m_OpacityChangedEvent.Notify();
}

void CLightWidget::SetFocusOnMouseOver(bool bFocus)
{
    m_MouseTarget.m_bFocusOnMouseOver = bFocus;
    if (bFocus && m_MouseTarget.m_bMouseOver)
        SetFocus(true);
}

bool CLightWidget::HitTest(const C2DPoint& point)
{
    I2DGraphics* pGraphics = GetGraphics();
    // Tests the widget's own graphics only; CRecursiveGraphics::HitTest includes the children.
    return pGraphics && pGraphics->HitTest(point);
}

void CLightWidget::Occlude(C2DRectangle& rect, ILightWidget* pSibling, const C2DRectangle& clip, int32_t& budget)
{
    // Reduces rect by what pSibling hides. rect and clip are in the coordinates of the parent that
    // holds pSibling, and rect is back in them on return. budget is shared by the whole search and
    // falls by one per widget looked at, visible or not; when it runs out, rect merely stays
    // larger than necessary, which costs extra painting but loses none.
    if (budget <= 0)
        return;
    --budget;
    if (!pSibling->IsVisible())
        return;
    C2DRectangle bounds = RectOf(pSibling).Intersection(clip);
    if (bounds.IsEmpty())
        return;
    if (!pSibling->IsTransparent())
    {
        rect.Subtract(bounds);
        return;
    }
    // A sibling that does not touch rect cannot hide part of it, so its children need no visit.
    if (rect.Intersection(bounds).IsEmpty())
        return;
    // A see-through sibling hides nothing itself; its opaque children may.
    const C2DVector toSibling = Negated(pSibling->GetPosition());
    // The children's positions are relative to the sibling, so rect and bounds move into its
    // coordinates: with the sibling at (20, 10), a rect at (30, 15) becomes one at (10, 5). The
    // offset after the loop takes it back to (30, 15).
    rect.Offset(toSibling);
    bounds.Offset(toSibling);
    std::unique_ptr<ILightWidgetIterator> pIt(pSibling->CreateChildrenIterator());
    for (bool bMore = pIt->First(); bMore && !rect.IsEmpty() && budget > 0; bMore = pIt->Next())
        Occlude(rect, pIt->GetCurrent(), bounds, budget);
    const C2DPoint back = pSibling->GetPosition();
    rect.Offset(C2DVector(back.x, back.y));
}

void CLightWidget::Invalidate(const C2DRectangle& rect)
{
    // rect is in this widget's own coordinates. Nothing happens, not even the events below, for an
    // empty rectangle or a widget that is not shown.
    if (rect.size.width <= 0 || rect.size.height <= 0 || !IsShown())
        return;
    if (m_pParent)
    {
        const C2DRectangle parentArea(C2DPoint(), m_pParent->GetSize());
        C2DRectangle inParent = rect;
        inParent.Offset(C2DVector(m_Position.x, m_Position.y));
        // Parts outside the parent are never visible. For a widget at (40, 30) in a 100 by 100
        // parent, a rect 80 wide from the left edge becomes 40 to 120 and is cut to 40 to 100.
        inParent = inParent.Intersection(parentArea);
        int32_t budget = kOcclusionBudget;
        if (auto* pParent = dynamic_cast<CLightWidget*>(m_pParent))
        {
            // Siblings later in the list are painted over this one, so only those after it can
            // hide the area.
            auto it = pParent->Find(this);
            if (it != pParent->m_Children.end())
                for (++it; it != pParent->m_Children.end() && !inParent.IsEmpty() && budget > 0; ++it)
                    Occlude(inParent, it->Get(), parentArea, budget);
        }
        else
        {
            // From the top down: every sibling met before this one lies above it.
            std::unique_ptr<ILightWidgetIterator> pIt(m_pParent->CreateChildrenIterator());
            for (bool bMore = pIt->Last(); bMore && pIt->GetCurrent() != this && !inParent.IsEmpty() && budget > 0;
                 bMore = pIt->Previous())
                Occlude(inParent, pIt->GetCurrent(), parentArea, budget);
        }
        // The parent repeats the same steps one level up, until the root passes the rest to the
        // host. A fully hidden area stops here.
        if (!inParent.IsEmpty())
            m_pParent->Invalidate(inParent);
    }
    else if (m_pHost)
        m_pHost->Invalidate(rect);
    // Raised even when siblings hide the area: the widget's own picture changed, and this event
    // marks its cached bitmap stale.
    m_RedrawRequestEvent.Notify(rect);
    m_InvalidatedEvent.Notify();
}

void CLightWidget::InvalidateAll()
{
    Invalidate(C2DRectangle(C2DPoint(), GetSize()));
}

void CLightWidget::SetCursor(const ICursor* pCursor)
{
    ICursor* pOld = m_pCursor;
    // Cloned before the old cursor is deleted, because pCursor may be the very cursor held now.
    // The widget owns the copy.
    m_pCursor = pCursor ? pCursor->Clone() : nullptr;
    delete pOld;
}

C2DPoint CLightWidget::GetPositionInHost()
{
    C2DPoint position = m_Position;
    // Adds the positions of all ancestors: a widget at (5, 5) in one at (20, 10) under a root at
    // (0, 0) lies at (25, 15).
    for (ILightWidget* pAncestor = m_pParent; pAncestor; pAncestor = pAncestor->GetParent())
        position += pAncestor->GetPosition();
    return position;
}

IWidgetBase* CLightWidget::GetHostWidget()
{
    return m_pParent ? m_pParent->GetHostWidget() : m_pHost;
}

IInputManager* CLightWidget::GetInputManager()
{
    return m_pParent ? m_pParent->GetInputManager() : m_pInputManager;
}

void CLightWidget::AttachToHost(IWidgetBase* pHost, IInputManager* pInputManager)
{
    // The old manager can be reached only through the present parent or root, so it must forget
    // the subtree before either link changes. SetParent clears m_pHost and m_pInputManager, which
    // is why the new values are stored last.
    if (IInputManager* pManager = GetInputManager())
        ForgetSubtree(pManager);
    if (m_pParent)
        SetParent(nullptr, false);
    m_pHost = pHost;
    m_pInputManager = pInputManager;
}

void CLightWidget::NotifyShownChanged()
{
    // Hidden children are told as well, so listeners should ask IsShown rather than assume a
    // change. They must not remove children from a list being walked here.
    m_ShownChangedEvent.Notify();
    for (THolder& holder : m_Children)
        holder.Get()->NotifyShownChanged();
}

void CLightWidget::NotifyPositionInHostChanged()
{
    m_PositionInHostChangedEvent.Notify();
    for (THolder& holder : m_Children)
        holder.Get()->NotifyPositionInHostChanged();
}

void CLightWidget::ForgetTree(IInputManager* pManager, ILightWidget* pWidget)
{
    // Works through the interface only, so it also covers descendants that are not CLightWidget.
    pManager->Forget(pWidget);
    std::unique_ptr<ILightWidgetIterator> pIt(pWidget->CreateChildrenIterator());
    for (bool bMore = pIt->First(); bMore; bMore = pIt->Next())
        ForgetTree(pManager, pIt->GetCurrent());
}

void CLightWidget::ForgetSubtree(IInputManager* pManager)
{
    pManager->Forget(this);
    for (THolder& holder : m_Children)
        ForgetTree(pManager, holder.Get());
}

std::list<CLightWidget::THolder>::iterator CLightWidget::Find(ILightWidget* pChild)
{
    // Both ways answer m_Children.end() for a widget that is not a child, which callers rely on as
    // their test.
    if (m_pChildIndex)
    {
        auto found = m_pChildIndex->find(pChild);
        return found == m_pChildIndex->end() ? m_Children.end() : found->second;
    }
    return std::find_if(m_Children.begin(), m_Children.end(),
                        [pChild](const THolder& holder) { return holder.m_object == pChild; });
}

void CLightWidget::AppendChild(ILightWidget* pChild, bool bOwned)
{
    m_Children.emplace_back(pChild, bOwned);
    // Small lists are searched directly; once there are kIndexChildrenFrom children an index from
    // child to list position is built and then kept up with each change. Storing positions works
    // because std::list iterators stay valid while other elements come and go.
    if (m_pChildIndex)
        m_pChildIndex->emplace(pChild, std::prev(m_Children.end()));
    else if (m_Children.size() >= kIndexChildrenFrom)
    {
        m_pChildIndex = std::make_unique<TChildIndex>();
        m_pChildIndex->reserve(m_Children.size());
        for (auto it = m_Children.begin(); it != m_Children.end(); ++it)
            m_pChildIndex->emplace(it->m_object, it);
    }
}

void CLightWidget::EraseChild(std::list<THolder>::iterator it, const ILightWidget* pChild)
{
    // pChild is passed separately because the holder at it may already have been detached or moved
    // from. The index survives shrinking and is dropped only with the last child.
    if (m_pChildIndex)
        m_pChildIndex->erase(pChild);
    m_Children.erase(it);
    if (m_Children.empty())
        m_pChildIndex.reset();
}

void CLightWidget::SetParent(ILightWidget* pParent, bool bOwned)
{
    // Must come first: the manager is found through the old parent, and afterwards it could no
    // longer be told to drop this subtree.
    if (IInputManager* pManager = GetInputManager())
        ForgetSubtree(pManager);
    if (pParent != m_pParent)
    {
        ILightWidget* pOld = m_pParent;
        // When the call came from RemoveChild, the old parent has already unlinked this widget, so
        // this finds nothing and the mutual calls end.
        if (pOld)
            pOld->RemoveChild(this);
        m_pParent = pParent;
        if (pParent)
            pParent->AddChild(this, bOwned);
    }
    // A child gets host and manager from its parent, and a detached widget has neither until
    // AttachToHost, so these are cleared in every case.
    m_pHost = nullptr;
    m_pInputManager = nullptr;
}

void CLightWidget::AddChild(ILightWidget* pChild, bool bOwned)
{
    if (!pChild || pChild == this)
        return;
    // For a new child, SetParent calls back into AddChild. In that inner call the parent already
    // matches, so it goes on to append the child; back here Find meets the entry and only the
    // ownership is set. The child is thus listed once. Adding an existing child again changes its
    // ownership but not its place.
    pChild->SetParent(this, bOwned);
    auto it = Find(pChild);
    if (it != m_Children.end())
    {
        it->m_owned = bOwned ? 1 : 0;
        return;
    }
    AppendChild(pChild, bOwned);
    Invalidate(RectOf(pChild));
}

bool CLightWidget::RemoveChild(ILightWidget* pChild)
{
    auto it = Find(pChild);
    if (it == m_Children.end())
        return false;
    const bool bOwned = it->IsOwned();
    // Unlinked first: the child's SetParent asks us to remove it again and must find nothing.
    THolder holder(std::move(*it));
    EraseChild(it, pChild);
    pChild->SetParent(nullptr, false);
    // The child keeps its position and size, so the area it occupied can still be computed after
    // it has left the list.
    Invalidate(RectOf(pChild));
    // The holder must not delete the child here. The result tells whether this widget owned it; if
    // true, the caller is now responsible for it.
    holder.Detach();
    return bOwned;
}

void CLightWidget::RemoveAllChildren()
{
    std::list<THolder> children;
    // With the list emptied up front, the RemoveChild that each child's SetParent calls back finds
    // nothing, and the loop below walks a list nobody else changes.
    children.swap(m_Children);
    m_pChildIndex.reset();
    IInputManager* pManager = GetInputManager();
    for (THolder& holder : children)
    {
        ILightWidget* pChild = holder.Get();
        if (pManager)
            ForgetTree(pManager, pChild);
        if (pChild->IsVisible())
            Invalidate(RectOf(pChild));
        // A child that lives on must not point back at us.
        pChild->SetParent(nullptr, false);
    }
    // Deletes the owned children. Their parent pointers are already null, so their destructors do
    // not reach back into this widget.
    children.clear();
}

ILightWidgetIterator* CLightWidget::CreateChildrenIterator()
{
    // The caller owns the iterator and deletes it; it must not outlive this widget.
    return new CChildrenIterator(m_Children);
}

void CLightWidget::SetSize(const C2DSize& size)
{
    // The size lives in the graphics, so a widget without any ignores the call. Repainting is left
    // to OnGraphicsResized, which the graphics' size event triggers.
    if (I2DGraphics* pGraphics = GetGraphics())
        pGraphics->SetSize(size);
}

C2DSize CLightWidget::GetSize() const
{
    const I2DGraphics* pGraphics = GetGraphics();
    return pGraphics ? pGraphics->GetSize() : C2DSize();
}

C2DPoint CLightWidget::ClientToScreen(const C2DPoint& point)
{
    IWidgetBase* pHost = GetHostWidget();
    // Without a host there is no screen position, and the result is (0, 0) whatever the point.
    if (!pHost)
        return C2DPoint();
    C2DPoint result = point;
    result += GetPositionInHost();
    CWidget::ClientToScreen(dynamic_cast<IWidget*>(pHost), result);
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Concrete widgets

namespace LightWidgets
{

CBitmapLightWidget::CBitmapLightWidget() : m_pImage(new Tarsk::Graphics::CImageGraphics(true))
{
    // Called here and not in the base class because m_pImage has to exist first.
    ConnectGraphics();
}

CBitmapLightWidget::~CBitmapLightWidget()
{
    // The listeners are removed while the image still exists; after the delete there would be
    // nothing to remove them from.
    DisconnectGraphics();
    delete m_pImage;
    m_pImage = nullptr;
}

I2DGraphics* CBitmapLightWidget::GetGraphics()
{
    return m_pImage;
}

const I2DGraphics* CBitmapLightWidget::GetGraphics() const
{
    return m_pImage;
}

CGraphicsLightWidget::CGraphicsLightWidget(I2DGraphics* pGraphics, bool bOwned) : m_Graphics(pGraphics, bOwned)
{
    ConnectGraphics();
}

CGraphicsLightWidget::~CGraphicsLightWidget()
{
    // Graphics that the widget does not own may live on, and would otherwise keep commands that
    // point to a destroyed widget. The holder m_Graphics is destroyed only after this body, so the
    // graphics can still be reached.
    DisconnectGraphics();
}

}  // namespace LightWidgets
}  // namespace Tarsk::GUI
