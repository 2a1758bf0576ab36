/*
 * Joins one native widget to a tree of light widgets. Native mouse events enter through
 * CMouseTarget, which picks a receiver by capture or by FindWidget and passes most of them on in
 * the receiver's own coordinates; key events go through CKeyboardTarget to the focused widget
 * alone. Both work on the focus and capture kept by CInputManager, while the widget under the
 * pointer is kept in the mouse target. Handlers may change this state while they run, so several
 * routes read it again after a call. Size and enabled state are mirrored between the root and the
 * host in both directions.
 */
#include "gui/LightWidgetAdapter.h"

#include <memory>

#include "gui/graphics/2DGraphics.h"

namespace Tarsk::GUI
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;

namespace
{

// The event as the receiver sees it: positions in its own coordinates.
class CWidgetEvent : public Private::CTranslatedMouseEvent
{
public:
    CWidgetEvent(const IMouseEvent& event, ILightWidget* pWidget) : CTranslatedMouseEvent(event)
    {
        // The offset is the negated place of the widget in the host: for a widget at (30, 40) it
        // is (-30, -40), so a press at host point (35, 50) reads as (5, 10) inside the widget.
        const C2DPoint position = pWidget->GetPositionInHost();
        offset = C2DPoint(-position.x, -position.y);
    }
};

// Used when the adapter gets a null root, so that the rest of the class can count on a root. The
// caller owns the result; the constructor therefore forces ownership on in that case, whatever
// bOwned says.
ILightWidget* MakeEmptyRoot()
{
    return new LightWidgets::CGraphicsLightWidget(new Tarsk::Graphics::C2DEmptyGraphics(true, false), true);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Input manager

ILightWidget* CLightWidgetAdapter::CInputManager::SetFocus(ILightWidget* pWidget)
{
    ILightWidget* pPrevious = m_pFocus;
    // Stored before any handler runs, so a handler that asks GetFocus sees the new widget already.
    m_pFocus = pWidget;
    Private::CDummyEvent empty;
    // The old widget is told first, and not at all when it simply keeps the focus.
    if (pPrevious && pPrevious != pWidget)
        pPrevious->GetKeyboardTarget()->OnFocusLost(empty);
    // The new widget hears of its focus by one of two ways. If the host has yet to gain the keys,
    // only the native focus is requested, and CKeyboardTarget::OnFocusGained passes the news on
    // when it arrives. If the host has them already, as when the focus moves from one light widget
    // to another, no native event would come, so the widget is told directly.
    const bool bWanted = m_pFocus != nullptr;
    if (bWanted != m_pHost->HasFocus())
        m_pHost->CWidgetRoot::SetFocus(bWanted);
    else if (m_pFocus && m_pFocus != pPrevious)
        m_pFocus->GetKeyboardTarget()->OnFocusGained(empty);
    return pPrevious;
}

// Only records the widget; neither the old nor the new holder is notified. Null ends the capture.
ILightWidget* CLightWidgetAdapter::CInputManager::SetCapture(ILightWidget* pWidget)
{
    ILightWidget* pPrevious = m_pCapture;
    m_pCapture = pWidget;
    return pPrevious;
}

// Clears the three pointers to a widget without calling it, so none is left pointing at a widget
// that goes away. The comparisons in the mouse routes rely on this to notice a removal made by a
// handler.
void CLightWidgetAdapter::CInputManager::Forget(ILightWidget* pWidget)
{
    if (!pWidget)
        return;
    if (m_pFocus == pWidget)
        m_pFocus = nullptr;
    if (m_pCapture == pWidget)
        m_pCapture = nullptr;
    if (m_pMouseTarget->m_pMouseOver == pWidget)
        m_pMouseTarget->m_pMouseOver = nullptr;
}

ILightWidget* CLightWidgetAdapter::CInputManager::TakeFocus()
{
    ILightWidget* pFocus = m_pFocus;
    m_pFocus = nullptr;
    return pFocus;
}

// ---------------------------------------------------------------------------------------------------
// Mouse routing

ILightWidget* CLightWidgetAdapter::FindWidget(ILightWidget* pWidget, const C2DPoint& point)
{
    // A hidden widget takes its whole subtree out of the search. The null test also covers the
    // root pointer that the destructor clears.
    if (!pWidget || !pWidget->IsShown())
        return nullptr;
    std::unique_ptr<ILightWidgetIterator> pIt(pWidget->CreateChildrenIterator());
    // Children are tried from last to first, so where siblings overlap the later one wins.
    for (bool bMore = pIt->Last(); bMore; bMore = pIt->Previous())
    {
        ILightWidget* pChild = pIt->GetCurrent();
        const C2DPoint position = pChild->GetPosition();
        if (!pChild->IsVisible() || !point.IsInside(C2DRectangle(position, pChild->GetSize())))
            continue;
        // The point is rebased for each level: (50, 60) in the parent is (10, 20) in a child at
        // (40, 40). A child that finds no taker does not end the search; an earlier sibling
        // beneath it may still take the point.
        if (ILightWidget* pFound = FindWidget(pChild, C2DPoint(point.x - position.x, point.y - position.y)))
            return pFound;
    }
    // The widget itself comes after its children, and its enabled state, mouse acceptance and hit
    // test decide only for itself.
    if (pWidget->IsEnabled() && pWidget->AcceptsMouse() && pWidget->HitTest(point))
        return pWidget;
    return nullptr;
}

void CLightWidgetAdapter::CMouseTarget::ButtonDown(const IMouseEvent& event, bool bLeft)
{
    ILightWidget* pWidget = FindWidget(m_pRoot, event.GetPosition());
    if (!bLeft && pWidget && m_ContextClickHandler && m_ContextClickHandler(*pWidget))
    {
        // Leaves before the capture and the focus are touched, so both stay as they were while the
        // handler deals with the press.
        m_bRightPressTaken = true;
        return;
    }
    // Set even when nothing was hit: a press on an empty place ends an earlier capture.
    m_pManager->SetCapture(pWidget);
    if (!pWidget)
        return;
    // A click gives the keys to a widget that takes them (those that take the focus when the mouse
    // enters): inside a host's window the mouse may have entered before the window had the keys.
    if (pWidget->IsFocusOnMouseOver() && m_pManager->GetFocus() != pWidget)
        m_pManager->SetFocus(pWidget);
    CWidgetEvent translated(event, pWidget);
    if (bLeft)
        pWidget->GetMouseTarget()->OnLeftButtonDown(translated);
    else
        pWidget->GetMouseTarget()->OnRightButtonDown(translated);
}

void CLightWidgetAdapter::CMouseTarget::ButtonUp(const IMouseEvent& event, bool bLeft)
{
    // Skips the release that belongs to a press the handler took, once; the next right press
    // starts afresh.
    if (!bLeft && m_bRightPressTaken)
    {
        m_bRightPressTaken = false;
        return;
    }
    ILightWidget* pCapture = m_pManager->GetCapture();
    // The widget that took the press also gets the release, wherever the pointer is by then.
    // Without a capture the release goes to the widget under the pointer, which gets no click.
    ILightWidget* pWidget = pCapture ? pCapture : FindWidget(m_pRoot, event.GetPosition());
    if (pWidget)
    {
        CWidgetEvent translated(event, pWidget);
        IMouseTarget* pTarget = pWidget->GetMouseTarget();
        if (bLeft)
            pTarget->OnLeftButtonUp(translated);
        else
            pTarget->OnRightButtonUp(translated);
        // The handler may have removed the widget; only a capture that still stands gets the click.
        if (pWidget == pCapture && m_pManager->GetCapture() == pCapture)
        {
            if (bLeft)
                pTarget->OnLeftClick(translated);
            else
                pTarget->OnRightClick(translated);
        }
    }
    // The capture lasts until the last button is up: with both buttons held, the first release
    // keeps it and the second drops it.
    if (!event.IsAnyButtonDown())
        m_pManager->SetCapture(nullptr);
}

void CLightWidgetAdapter::CMouseTarget::OnLeftButtonDown(const IMouseEvent& event) { ButtonDown(event, true); }
void CLightWidgetAdapter::CMouseTarget::OnRightButtonDown(const IMouseEvent& event) { ButtonDown(event, false); }
void CLightWidgetAdapter::CMouseTarget::OnLeftButtonUp(const IMouseEvent& event) { ButtonUp(event, true); }
void CLightWidgetAdapter::CMouseTarget::OnRightButtonUp(const IMouseEvent& event) { ButtonUp(event, false); }

void CLightWidgetAdapter::CMouseTarget::OnLeftDoubleClick(const IMouseEvent& event)
{
    if (ILightWidget* pWidget = FindWidget(m_pRoot, event.GetPosition()))
        pWidget->GetMouseTarget()->OnLeftDoubleClick(CWidgetEvent(event, pWidget));
}

void CLightWidgetAdapter::CMouseTarget::OnRightDoubleClick(const IMouseEvent& event)
{
    // Unlike the left double click, this one prefers the capture holder to the widget under the
    // pointer.
    ILightWidget* pWidget = m_pManager->GetCapture();
    if (!pWidget)
        pWidget = FindWidget(m_pRoot, event.GetPosition());
    if (pWidget)
        pWidget->GetMouseTarget()->OnRightDoubleClick(CWidgetEvent(event, pWidget));
}

void CLightWidgetAdapter::CMouseTarget::OnMouseEnter(const IMouseEvent& event)
{
    m_pMouseOver = nullptr;
    ILightWidget* pWidget = FindWidget(m_pRoot, event.GetPosition());
    if (!pWidget)
        return;
    pWidget->GetMouseTarget()->OnMouseEnter(CWidgetEvent(event, pWidget));
    m_pMouseOver = pWidget;
}

void CLightWidgetAdapter::CMouseTarget::OnMouseMove(const IMouseEvent& event)
{
    ILightWidget* pCapture = m_pManager->GetCapture();
    ILightWidget* pWidget = pCapture ? pCapture : FindWidget(m_pRoot, event.GetPosition());
    // A captured widget stays the receiver outside its bounds, so its leave has to be found by hit
    // test here. Clearing the mouse-over then makes the code below send it plain moves until the
    // pointer comes back.
    if (pWidget && pWidget == pCapture && pWidget->IsMouseOver())
    {
        CWidgetEvent translated(event, pWidget);
        if (!pWidget->HitTest(translated.GetPosition()))
        {
            pWidget->GetMouseTarget()->OnMouseLeave(translated);
            m_pMouseOver = nullptr;
        }
    }
    if (m_pMouseOver)
    {
        if (m_pMouseOver == pWidget)
        {
            pWidget->GetMouseTarget()->OnMouseMove(CWidgetEvent(event, pWidget));
            return;
        }
        // Cleared before the call, so the leaving widget's handler no longer finds itself as the
        // mouse-over widget. Going from A to B, A gets a leave and B an enter; B's first move
        // comes with the next event.
        ILightWidget* pLeft = m_pMouseOver;
        m_pMouseOver = nullptr;
        pLeft->GetMouseTarget()->OnMouseLeave(Private::CEvent(&event.GetNativeEvent()));
    }
    if (!pWidget)
    {
        m_pMouseOver = nullptr;
        return;
    }
    CWidgetEvent translated(event, pWidget);
    // A captured widget with the pointer outside gets the move but no enter, and is not recorded
    // as mouse-over.
    if (pWidget == pCapture && !pWidget->HitTest(translated.GetPosition()))
        pWidget->GetMouseTarget()->OnMouseMove(translated);
    else
    {
        m_pMouseOver = pWidget;
        pWidget->GetMouseTarget()->OnMouseEnter(translated);
    }
}

void CLightWidgetAdapter::CMouseTarget::OnMouseHover(const IMouseEvent& event)
{
    if (ILightWidget* pWidget = FindWidget(m_pRoot, event.GetPosition()))
        pWidget->GetMouseTarget()->OnMouseHover(CWidgetEvent(event, pWidget));
}

void CLightWidgetAdapter::CMouseTarget::OnMouseLeave(const IEvent& event)
{
    ILightWidget* pWidget = m_pMouseOver;
    m_pMouseOver = nullptr;
    if (pWidget)
        pWidget->GetMouseTarget()->OnMouseLeave(event);
}

void CLightWidgetAdapter::CMouseTarget::OnMouseDrag(const IMouseEvent& event)
{
    // A drag belongs to the widget that took the press; without a capture it goes nowhere.
    ILightWidget* pCapture = m_pManager->GetCapture();
    if (!pCapture)
        return;
    CWidgetEvent translated(event, pCapture);
    // The pointer has come back over the captured widget during the drag, so the enter precedes
    // the drag event.
    if (!m_pMouseOver && pCapture->HitTest(translated.GetPosition()))
    {
        m_pMouseOver = pCapture;
        pCapture->GetMouseTarget()->OnMouseEnter(translated);
    }
    // The enter handler may have given up the capture or removed the widget. Forget clears the
    // capture for a removed widget, so this comparison must come before pCapture is used again;
    // the same holds after the drag handler below.
    if (m_pManager->GetCapture() != pCapture)
        return;
    pCapture->GetMouseTarget()->OnMouseDrag(translated);
    if (m_pManager->GetCapture() != pCapture)
        return;
    // Leaving is checked after the drag was delivered, so the widget sees the position that took
    // the pointer out before it gets the leave.
    if (m_pMouseOver && pCapture->IsMouseOver() && !pCapture->HitTest(translated.GetPosition()))
    {
        pCapture->GetMouseTarget()->OnMouseLeave(translated);
        m_pMouseOver = nullptr;
    }
}

void CLightWidgetAdapter::CMouseTarget::OnMouseWheel(const IMouseWheelEvent& event)
{
    // The wheel turns what the pointer is over, as on every desktop: the focus follows clicks and keys,
    // and inside a host's window it may never have arrived. A wheel event that knows no position (one
    // made by code) goes to the widget the pointer was last seen over.
    ILightWidget* pWidget = m_pMouseOver;
    if (const auto* pPositioned = dynamic_cast<const IPositionEvent*>(&event))
        pWidget = FindWidget(m_pRoot, pPositioned->GetPosition());
    // The event is passed on as it came: a position in it stays in host coordinates, unlike in the
    // other mouse events.
    if (pWidget)
        pWidget->GetMouseTarget()->OnMouseWheel(event);
}

// ---------------------------------------------------------------------------------------------------
// Keyboard routing

void CLightWidgetAdapter::CKeyboardTarget::OnKeyDown(const IKeyEvent& event)
{
    // Keys go to the focused widget only; with no focus they are dropped.
    if (ILightWidget* pFocus = m_pManager->GetFocus())
        pFocus->GetKeyboardTarget()->OnKeyDown(event);
}

void CLightWidgetAdapter::CKeyboardTarget::OnKeyUp(const IKeyEvent& event)
{
    if (ILightWidget* pFocus = m_pManager->GetFocus())
        pFocus->GetKeyboardTarget()->OnKeyUp(event);
}

void CLightWidgetAdapter::CKeyboardTarget::OnCharacter(const IKeyEvent& event)
{
    if (ILightWidget* pFocus = m_pManager->GetFocus())
        pFocus->GetKeyboardTarget()->OnCharacter(event);
}

bool CLightWidgetAdapter::CKeyboardTarget::WantsKey(const IKeyEvent& event)
{
    ILightWidget* pFocus = m_pManager->GetFocus();
    // Without a focused widget no key is wanted.
    return pFocus && pFocus->GetKeyboardTarget()->WantsKey(event);
}

void CLightWidgetAdapter::CKeyboardTarget::OnFocusGained(const IEvent& event)
{
    // Completes CInputManager::SetFocus, which stores the widget before it asks for the native
    // focus.
    if (ILightWidget* pFocus = m_pManager->GetFocus())
        pFocus->GetKeyboardTarget()->OnFocusGained(event);
}

void CLightWidgetAdapter::CKeyboardTarget::OnFocusLost(const IEvent&)
{
    // SetFocus tells the focused widget of the loss. Dropping the capture as well ends a press in
    // progress, so its release brings no click.
    m_pManager->SetFocus(nullptr);
    m_pManager->SetCapture(nullptr);
}

// ---------------------------------------------------------------------------------------------------
// The adapter

CLightWidgetAdapter::CLightWidgetAdapter(ILightWidget* pRoot, bool bOwned)
    : CWidgetEventsTarget(&m_EventsHandler),
      m_Root(pRoot ? pRoot : MakeEmptyRoot(), pRoot ? bOwned : true),
      m_InputManager(this, &m_LightMouseTarget),
      m_LightMouseTarget(m_Root.Get(), &m_InputManager),
      m_LightKeyboardTarget(&m_InputManager),
      m_SizeFollowCommand(this, &CLightWidgetAdapter::OnRootSizeChanged),
      m_EnableFollowCommand(this, &CLightWidgetAdapter::OnRootEnabledChanged)
{
    SetOffscreenMode(2);
    ILightWidget* pRootWidget = m_Root.Get();
    // m_Root is declared before the two input objects, because the mouse target reads it while
    // being built. The input manager gets the address of a mouse target not yet built, which it
    // only stores.
    pRootWidget->AttachToHost(this, &m_InputManager);
    pRootWidget->GetEnabledChangedEvent().AddListener(m_EnableFollowCommand);
    pRootWidget->GetRecursiveGraphics()->GetSizeChangedEvent().AddListener(m_SizeFollowCommand);
    // The listeners report later changes only, so the present size and enabled state are copied
    // once here.
    CWidgetRoot::SetSize(pRootWidget->GetSize());
    CWidgetRoot::SetEnabled(pRootWidget->IsEnabled());
}

CLightWidgetAdapter::~CLightWidgetAdapter()
{
    ILightWidget* pRoot = m_Root.Get();
    Tarsk::Core::ICommand* pEnable = &m_EnableFollowCommand;
    // The commands are members of this adapter, and a root that is not owned may outlive it, so
    // both listeners come off first.
    pRoot->GetEnabledChangedEvent().RemoveListener(pEnable, false);
    Tarsk::Core::ICommand* pSize = &m_SizeFollowCommand;
    pRoot->GetRecursiveGraphics()->GetSizeChangedEvent().RemoveListener(pSize, false);
    pRoot->SetParent(nullptr, false);
    m_Root.Set(nullptr, false);
    // The native tear-down follows after this body; with a null root FindWidget finds nothing
    // instead of using a root that may be deleted.
    m_LightMouseTarget.m_pRoot = nullptr;
}

bool CLightWidgetAdapter::Create(IWidget* pParent)
{
    // Needs a parent that already has a native handle; otherwise the answer is false and nothing
    // is created.
    return pParent && pParent->GetNativeHandle() && CreateChild(pParent->GetNativeHandle());
}

void CLightWidgetAdapter::SetAcceptsMouse(bool bAccepts)
{
    // Both levels need the flag: ContainsPoint asks the host, FindWidget asks the root.
    m_Root.Get()->SetAcceptsMouse(bAccepts);
    CWidget::SetAcceptsMouse(bAccepts);
}

void CLightWidgetAdapter::SetCursor(const ICursor* pCursor)
{
    m_Root.Get()->SetCursor(pCursor);
}

ICursor* CLightWidgetAdapter::GetCursor() const
{
    const ILightWidget* pOver = m_LightMouseTarget.m_pMouseOver;
    return pOver ? pOver->GetCursor() : nullptr;
}

bool CLightWidgetAdapter::ContainsPoint(const C2DPoint& point)
{
    return AcceptsMouse() && FindWidget(m_Root.Get(), point) != nullptr;
}

Tarsk::Graphics::I2DGraphics* CLightWidgetAdapter::GetGraphics()
{
    ILightWidget* pRoot = m_Root.Get();
    // The root is null once the destructor has let it go.
    return pRoot ? pRoot->GetRecursiveGraphics() : nullptr;
}

void CLightWidgetAdapter::OnSize(const ISizeEvent& event)
{
    // The native size sets the root's graphics; a change made on the root's side comes back
    // through OnRootSizeChanged.
    m_Root.Get()->GetRecursiveGraphics()->SetSize(event.GetSize());
    CWidgetEventsTarget::OnSize(event);
}

void CLightWidgetAdapter::OnEnable(const IEnableEvent& event)
{
    m_Root.Get()->SetEnabled(event.IsEnabled());
    CWidgetEventsTarget::OnEnable(event);
}

void CLightWidgetAdapter::OnClose(const IEvent& event)
{
    DropFocusAndMouseOver();
    CWidgetEventsTarget::OnClose(event);
}

void CLightWidgetAdapter::DropFocusAndMouseOver()
{
    // The focus is taken out before the host gives up the native one, so the OnFocusLost that this
    // brings finds no widget and the old one is not told twice.
    if (ILightWidget* pFocus = m_InputManager.TakeFocus())
    {
        Private::CDummyEvent empty;
        pFocus->GetKeyboardTarget()->OnFocusLost(empty);
    }
    if (CWidgetRoot::HasFocus())
        CWidgetRoot::SetFocus(false);
    // Dropped silently: the widget gets no leave event.
    m_LightMouseTarget.m_pMouseOver = nullptr;
}

void CLightWidgetAdapter::Clear()
{
    // Must come before the children go, since the focused widget is still called here.
    DropFocusAndMouseOver();
    m_Root.Get()->RemoveAllChildren();
}

void CLightWidgetAdapter::OnRootSizeChanged()
{
    SetSize(m_Root.Get()->GetSize());
}

void CLightWidgetAdapter::OnRootEnabledChanged()
{
    SetEnabled(m_Root.Get()->IsEnabled());
}

}  // namespace Tarsk::GUI
