// The native side of CWidget: view creation, the paint pass into the top level's back buffer, input,
// pointer tracking, hit testing and focus.

#include <X11/Xlib.h>

#include <cstring>
#include <memory>
#include <string>

#include "gui/Cursor.h"
#include "gui/GUIUtils.h"
#include "gui/LightWidget.h"
#include "gui/Widget.h"
#include "gui/Window.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/CairoBridges.h"
#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/DrawUtils.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/OSXNativeEvents.h"
#include "gui/x11/X11Class.h"
#include "gui/x11/X11SystemClasses.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"
#include "gui/x11/X11WidgetNative.h"

namespace Tarsk::GUI
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using namespace Private;

namespace
{

const char* const kWidgetBaseName = "CWidget";

// Null when the view belongs to no widget or to one that is not a CWidget, so each class method
// below tests the result before using it.
CWidget* WidgetOf(CX11Object* pReceiver)
{
    return dynamic_cast<CWidget*>(CWidgetBase::FromView(pReceiver));
}

// Starts the lookup at the superclass of the receiver's current class, which skips the method that
// is running. A null receiver and a class without a superclass both answer 0.
intptr_t SendToSuperclass(CX11Object* pReceiver, const char* selector, void* pArgument = nullptr)
{
    CX11Class* pClass = pReceiver ? pReceiver->GetClass() : nullptr;
    return pClass && pClass->GetSuperclass() ? SendToClass(pClass->GetSuperclass(), pReceiver, selector, pArgument) : 0;
}

// The paint host sends the dirty rectangle as the argument. The widget finds the finer damage
// region by itself in OnDraw, through the host's current paint context.
intptr_t DrawRect(CX11Object* pReceiver, const char* selector, void* pArgument)
{
    CWidget* pWidget = WidgetOf(pReceiver);
    if (!pWidget || !pArgument)
        return 0;
    COSXNativeDrawEvent event(pReceiver, selector, *static_cast<C2DRectangle*>(pArgument));
    pWidget->OnDraw(event);
    return 0;
}

// Answers for the view from the widget's state. IsTransparent may in turn ask the native
// superclass, but never this method, so the two do not call each other in a circle.
intptr_t IsOpaque(CX11Object* pReceiver, const char* selector, void*)
{
    CWidget* pWidget = WidgetOf(pReceiver);
    return pWidget ? !pWidget->IsTransparent() : SendToSuperclass(pReceiver, selector);
}

// Nonzero for a live widget: the click that activates the window also reaches the view and is not
// used up by the activation.
intptr_t AcceptsFirstMouse(CX11Object* pReceiver, const char*, void*)
{
    return WidgetOf(pReceiver) != nullptr;
}

// Native modifier bits of the flags-changed message.
const unsigned int kOptionFlag = Mod1Mask;
const unsigned int kShiftFlag = ShiftMask;

}  // namespace

// The three members are the built-in targets. The focus methods at the end compare the current
// targets with them to tell whether others were installed.
CWidget::CWidget() : m_EventsHandler(this), m_MouseTarget(this), m_KeyboardTarget(this)
{
    m_pCursor = new CCursor(OSXGUIUtils::CreateStandardCursor(kCursorNormal));
}

CWidget::~CWidget()
{
    delete m_pOffscreenBitmap;
    m_pOffscreenBitmap = nullptr;
}

// Gives false without touching the position when the parent is null or its host is not an IWidget.
bool CWidget::CreateInLightWidget(ILightWidget* pParent)
{
    // A light widget has no view of its own: the native widget goes into the light tree's host, shifted by
    // where the light widget sits in it, so that it appears over the light widget.
    IWidget* pHost = pParent ? dynamic_cast<IWidget*>(pParent->GetHostWidget()) : nullptr;
    if (!pHost)
        return false;
    // With the light widget at (30, 40) in its host and this widget at (5, 5), the view is made at
    // (35, 45). The sum is stored, so from here on the position is in the host's coordinates.
    const C2DPoint offset = pParent->GetPositionInHost();
    const C2DPoint position = GetPosition();
    SetPosition(C2DPoint(position.x + offset.x, position.y + offset.y));
    return Create(pHost);
}

// The view is made inside the window's present content widget. Without one nothing is created and
// the result is false, yet this widget is still handed to the window as its content.
bool CWidget::CreateInWindow(IWindow* pParent)
{
    if (!pParent)
        return false;
    bool bCreated = false;
    if (IWidget* pContent = pParent->GetContentWidget())
        bCreated = Create(pContent);
    pParent->SetContentWidget(this, false);
    return bCreated;
}

bool CWidget::CreateChild(void* pParentView)
{
    return CreateView(pParentView, CX11View::GetDefaultClass(), kWidgetBaseName);
}

// Makes the view, links it with the widget, puts it under the parent, then asks the events target
// whether to stay open. False means that no view is left: the class could not be made, the parent
// is not a view, the target refused, or a handler closed the widget during the last notifications.
bool CWidget::CreateView(void* pParentView, CX11Class* pSuperclass, const char* baseName)
{
    // A widget has one view at a time, so a repeated call replaces the earlier one.
    if (m_pView)
        DestroyNative();
    const C2DPoint position = GetNativePosition();
    const C2DSize size = m_Size;
    CX11Class* pClass = GetNativeClass(pSuperclass, baseName);
    if (!pClass)
        return false;
    const C2DRectangle rect(position, size);
    auto* pView = new CX11View(pClass, rect);
    // The links and the visible and enabled states are set before the view joins the tree, because
    // joining can already give it an X window and should find it complete.
    OSXGUIUtils::AttachWidget(pView, this);
    pView->SetIvar(GetWidgetIvarName(), this);
    OSXGUIUtils::ShowView(pView, m_bVisible);
    OSXGUIUtils::EnableView(pView, m_bEnabled);
    if (!Private::AddViewToParent(pParentView, pView))
    {
        // Not a view: nobody would own the new one.
        pView->SetFrameworkWidget(nullptr);
        // The link back to the widget is cut before the deletion, and m_pView has not yet received
        // the new view, so neither side is left pointing at the other.
        delete pView;
        m_pNativeSuperclass = nullptr;
        return false;
    }
    // Set before the open event, so that the target's handler already finds a native view behind
    // the widget.
    m_pView = pView;
    SetOpacity(GetOpacity());
    AttachToCurrentThread();

    COSXOpenEvent openEvent(rect);
    // The target can veto the creation here. The view is then already in its parent and has to be
    // destroyed through DestroyNative, not just deleted as above.
    if (!NotifyOpen(openEvent))
    {
        DestroyNative();
        m_pView = nullptr;
        return false;
    }
    StartTracking();
    m_LastKnownSize = GetSize();
    HandleFrameChange();
    m_SizeChangedEvent.Notify();
    // The handlers called just above may have destroyed the view, so it is tested again before the
    // first paint is requested and for the result.
    if (m_pView)
        OSXGUIUtils::InvalidateView(m_pView);
    return m_pView != nullptr;
}

void CWidget::ClientToScreen(IWidget* pWidget, C2DPoint& point)
{
    if (pWidget)
        OSXGUIUtils::ViewToScreen(pWidget->GetNativeHandle(), point);
}

// Decides whether the mouse counts as over the widget, for hit testing and for tracking. Bounds
// are not looked at: an opaque widget that accepts the mouse answers true for every point. A
// transparent one asks its graphics, and without graphics its whole area counts.
bool CWidget::ContainsPoint(const C2DPoint& point)
{
    if (!AcceptsMouse())
        return false;
    if (!IsTransparent())
        return true;
    Tarsk::Graphics::I2DGraphics* pGraphics = GetGraphics();
    return !pGraphics || pGraphics->HitTest(point);
}

// Without a target nobody can object, so the opening goes ahead.
bool CWidget::NotifyOpen(const IWindowCreateEvent& event)
{
    IWidgetEventsTarget* pTarget = GetEventsTarget();
    return !pTarget || pTarget->OnOpen(event);
}

void CWidget::NotifyNativeEvent(INativeEvent& nativeEvent)
{
    if (IWidgetEventsTarget* pTarget = GetEventsTarget())
        pTarget->OnNativeEvent(Private::CEvent(&nativeEvent));
}

// The first source that can answer decides: an opacity below 1, then the graphics, then the native
// superclass. With neither graphics nor a view the widget counts as transparent.
bool CWidget::IsTransparent()
{
    if (GetOpacity() < 1.0f)
        return true;
    if (Tarsk::Graphics::I2DGraphics* pGraphics = GetGraphics())
        return pGraphics->IsTransparent();
    CX11View* pView = CX11View::FromHandle(m_pView);
    if (!pView || !m_pNativeSuperclass)
        return true;
    // Sent to the native superclass and not to the view: the view's own class answers with
    // IsOpaque above, which would call back into this method without end.
    return SendToClass(m_pNativeSuperclass, pView, kX11SelectorIsOpaque) == 0;
}

// Only mode 2 paints through the bitmap. Other modes free it at once, and a return to mode 2 makes
// a new one at the next paint.
void CWidget::SetOffscreenMode(int32_t mode)
{
    m_OffscreenMode = mode;
    if (mode != 2)
    {
        delete m_pOffscreenBitmap;
        m_pOffscreenBitmap = nullptr;
    }
}

// While there is no view, the graphics get their size directly from here. Once a view exists, this
// method leaves them alone and only passes the size to the base.
void CWidget::SetSize(const C2DSize& size)
{
    Tarsk::Graphics::I2DGraphics* pGraphics = GetGraphics();
    if (pGraphics && !m_pView)
        pGraphics->SetSize(size);
    CWidgetRoot::SetSize(size);
}

// Keeps one bitmap between paints and replaces it when the widget's size differs, for instance
// after growing from 100 x 50 to 120 x 50. An empty size frees it and returns null, which makes
// OnDraw skip the drawing. The widget keeps ownership.
Tarsk::Graphics::CDIBBitmap* CWidget::GetOffscreenBitmapForPaint()
{
    const C2DSize size = GetSize();
    if (size.width <= 0 || size.height <= 0)
    {
        delete m_pOffscreenBitmap;
        m_pOffscreenBitmap = nullptr;
        return nullptr;
    }
    if (m_pOffscreenBitmap && m_pOffscreenBitmap->GetSize() != size)
    {
        delete m_pOffscreenBitmap;
        m_pOffscreenBitmap = nullptr;
    }
    if (!m_pOffscreenBitmap)
        m_pOffscreenBitmap = new Tarsk::Graphics::CDIBBitmap(size, 32);
    return m_pOffscreenBitmap;
}

// Wraps the host's current cairo context in a draw surface, clips it to the damage and lets the
// graphics draw, either straight into it or by way of the offscreen bitmap. A widget without
// graphics leaves the painting to its native class.
void CWidget::OnDraw(INativeEvent& drawEvent)
{
    Tarsk::Graphics::I2DGraphics* pGraphics = GetGraphics();
    CX11View* pView = CX11View::FromHandle(m_pView);
    if (!pGraphics || !pView)
    {
        DefaultProc(drawEvent);
        return;
    }
    Tarsk::Graphics::CPaintContext* pContext = CX11ViewHost::GetCurrentPaintContext();
    const C2DSize bounds = pView->GetFrame().size;
    std::unique_ptr<Tarsk::Graphics::IAdaptedDrawSurface> pSurface(
        Tarsk::Graphics::CreateDrawSurfaceForCGContext(pContext, bounds.width, bounds.height));
    if (!pSurface)
        return;

    // The rectangles being drawn, in the widget's coordinates.
    std::vector<C2DRectangle> rects;
    // The region is preferred because it keeps separate rectangles apart. Damage of 10 x 10 in two
    // opposite corners of a 100 x 100 widget clips to those two squares, where the single dirty
    // rectangle would have to span everything between them.
    if (pContext->pDamage)
        for (int i = 0, n = cairo_region_num_rectangles(pContext->pDamage); i < n; ++i)
        {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(pContext->pDamage, i, &r);
            rects.emplace_back(r.x, r.y, r.width, r.height);
        }
    else if (auto* pDirty = static_cast<C2DRectangle*>(drawEvent.GetNativeData()))
        rects.push_back(*pDirty);
    // Used for both surfaces, so that the bitmap and the window are limited to the same area. The
    // path is emptied before and after, or the rectangles would stay in the path that the graphics
    // start from.
    auto clip = [&rects](Tarsk::Graphics::IDrawSurface& surface) {
        Tarsk::Graphics::IDrawPath* pPath = surface.GetPath();
        pPath->Clear();
        for (const C2DRectangle& rect : rects)
            pPath->Rectangle(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        surface.ClipWithPath();
        pPath->Clear();
    };
    clip(*pSurface);

    if (m_OffscreenMode == 2)
    {
        if (Tarsk::Graphics::CDIBBitmap* pBitmap = GetOffscreenBitmapForPaint())
        {
            // The bitmap still holds the previous paint, which would show through wherever a
            // transparent widget draws nothing. The whole bitmap is erased although only the
            // damage is redrawn; that does no harm, since the copy below is clipped to the damage
            // too.
            if (IsTransparent())
                pBitmap->Clear();
            std::unique_ptr<Tarsk::Graphics::IDrawSurface> pBitmapSurface(pBitmap->CreateDrawSurface(pSurface.get()));
            if (pBitmapSurface)
            {
                clip(*pBitmapSurface);
                pGraphics->Draw(*pBitmapSurface);
                // The bitmap's surface is let go before the bitmap is read, so the drawing is
                // finished by then.
                pBitmapSurface.reset();
            }
            const C2DRectangle client = GetClientRect();
            Tarsk::Graphics::DrawUtils::DrawBitmapWithAlpha(*pSurface, *pBitmap, C2DPoint(), client.origin,
                                                            pBitmap->GetSize(), 255);
        }
    }
    else
        pGraphics->Draw(*pSurface);
    // The context was only borrowed from the running paint pass, so the surface gives it back
    // before it is destroyed.
    pSurface->ReleaseNativeContext();
}

// Adds the methods that CWidget answers itself to the class made by the base. The instance
// variable must carry the same name that CreateView uses when it stores the widget in a new view.
// Null when the base cannot make the class.
CX11Class* CWidget::CreateNativeClass(CX11Class* pSuperclass, const char* className)
{
    CX11Class* pClass = CWidgetBase::CreateNativeClass(pSuperclass, className);
    if (!pClass)
        return nullptr;
    pClass->AddMethod(kX11SelectorDrawRect, DrawRect);
    pClass->AddMethod(kX11SelectorIsOpaque, IsOpaque);
    pClass->AddMethod(kX11SelectorAcceptsFirstMouse, AcceptsFirstMouse);
    pClass->AddIvar(GetWidgetIvarName());
    return pClass;
}

// Picks the handler by selector name, keeps the pressed state of the left and right buttons and
// passes the event to the mouse or keyboard target. Selectors not listed here go to the default
// handling while there is a view.
void CWidget::OnNativeInput(INativeEvent& nativeEvent)
{
    auto* pEvent = dynamic_cast<COSXNativeNSEvent*>(&nativeEvent);
    const char* selector = nativeEvent.GetSelector();
    if (!pEvent || !selector || !pEvent->GetXEvent())
    {
        if (m_pView)
            DefaultProc(nativeEvent);
        return;
    }
    const int32_t clicks = pEvent->GetClickCount();
    auto is = [selector](const char* name) { return std::strcmp(selector, name) == 0; };
    if (is("mouseDown:"))
    {
        m_bLeftButtonPressed = true;
        COSXMouseEvent event(*pEvent, true, m_bOtherButtonPressed, m_bRightButtonPressed);
        // Odd click counts are presses, even ones the second half of a double click. A quick
        // double click therefore arrives as down, up, click, up, double click, without a second
        // down.
        if (clicks % 2 == 1)
            GetMouseTarget()->OnLeftButtonDown(event);
    }
    else if (is("mouseUp:"))
    {
        // Remembered before it is cleared: a release whose press did not come to this widget is
        // reported as a button up, but not as a click.
        const bool bPressed = m_bLeftButtonPressed;
        m_bLeftButtonPressed = false;
        COSXMouseEvent event(*pEvent, false, m_bOtherButtonPressed, m_bRightButtonPressed);
        GetMouseTarget()->OnLeftButtonUp(event);
        if (bPressed)
        {
            // Counts 1 and 3 give a click, 2 and 4 a double click, and 0 gives neither.
            if (clicks % 2 == 1)
                GetMouseTarget()->OnLeftClick(event);
            else if (clicks != 0)
                GetMouseTarget()->OnLeftDoubleClick(event);
        }
    }
    else if (is("rightMouseDown:"))
    {
        COSXMouseEvent event(*pEvent, m_bLeftButtonPressed, m_bOtherButtonPressed, false);
        m_bRightButtonPressed = true;
        if (clicks % 2 == 1)
            GetMouseTarget()->OnRightButtonDown(event);
    }
    else if (is("rightMouseUp:"))
    {
        const bool bPressed = m_bRightButtonPressed;
        m_bRightButtonPressed = false;
        COSXMouseEvent event(*pEvent, m_bLeftButtonPressed, m_bOtherButtonPressed, false);
        GetMouseTarget()->OnRightButtonUp(event);
        if (bPressed)
        {
            // Unlike the left button, only a count of exactly 2 makes a double click here; a count
            // of 4 ends with the button up.
            if (clicks % 2 == 1)
                GetMouseTarget()->OnRightClick(event);
            else if (clicks == 2)
                GetMouseTarget()->OnRightDoubleClick(event);
        }
    }
    else if (is("mouseDragged:") || is("rightMouseDragged:") || is("otherMouseDragged:"))
    {
        COSXMouseEvent event(*pEvent, m_bLeftButtonPressed, m_bOtherButtonPressed, m_bRightButtonPressed);
        GetMouseTarget()->OnMouseDrag(event);
    }
    else if (is("keyDown:") || is("keyUp:"))
    {
        COSXKeyEvent event(*pEvent);
        IKeyboardTarget* pTarget = GetKeyboardTarget();
        // The target is asked first, so that a key it does not want can travel on through the
        // default handling.
        if (pTarget->WantsKey(event))
        {
            if (is("keyDown:"))
                pTarget->OnKeyDown(event);
            else
                pTarget->OnKeyUp(event);
        }
        else
            DefaultProc(nativeEvent);
    }
    else if (is("flagsChanged:"))
    {
        const uint32_t flags = pEvent->GetXEvent()->xkey.state;
        // One message can change several modifiers, so each bit is compared with the last known
        // flags and reported as its own key. Going from no flags to Alt and Shift gives two key
        // downs; going on to Shift alone gives one key up for Alt.
        for (const auto& [bit, code] : {std::pair<uint32_t, int32_t>{kOptionFlag, KeyAlt}, {kShiftFlag, KeyShift}})
        {
            if ((flags & bit) == (m_LastModifierFlags & bit))
                continue;
            COSXModifierKeyEvent event(*pEvent, code);
            IKeyboardTarget* pTarget = GetKeyboardTarget();
            if (pTarget->WantsKey(event))
            {
                if (flags & bit)
                    pTarget->OnKeyDown(event);
                else
                    pTarget->OnKeyUp(event);
            }
        }
        // Stored even when the target wanted none of the keys, or the next message would report
        // the same change again. The default handling also follows in either case.
        m_LastModifierFlags = flags;
        DefaultProc(nativeEvent);
    }
    else if (is("scrollWheel:"))
    {
        COSXMouseWheelEvent event(*pEvent);
        GetMouseTarget()->OnMouseWheel(event);
    }
    else if (m_pView)
        DefaultProc(nativeEvent);
}

// Turns raw pointer movement into enter, move and leave. Since ContainsPoint decides, moving onto
// a see-through part of the widget is a leave, although the pointer is still within its frame.
void CWidget::OnNativeTracking(INativeEvent& nativeEvent)
{
    auto* pEvent = dynamic_cast<COSXNativeNSEvent*>(&nativeEvent);
    const char* selector = nativeEvent.GetSelector();
    if (!pEvent || !selector)
        return;
    if (!std::strcmp(selector, "mouseExited:"))
    {
        // The pointer may already have left through a transparent part; the flag keeps the target
        // from getting a second leave.
        if (m_bMouseOver)
        {
            m_bMouseOver = false;
            GetMouseTarget()->OnMouseLeave(Private::CEvent(&nativeEvent));
            m_MouseOverChangedEvent.Notify();
        }
    }
    else if (!std::strcmp(selector, "mouseMoved:"))
    {
        COSXMouseEvent event(*pEvent, m_bLeftButtonPressed, m_bOtherButtonPressed, m_bRightButtonPressed);
        if (ContainsPoint(event.GetPosition()))
        {
            // The flag changes before the target is called, and the enter comes before the first
            // move, so each leave is paired with one enter.
            if (!m_bMouseOver)
            {
                m_bMouseOver = true;
                GetMouseTarget()->OnMouseEnter(event);
                m_MouseOverChangedEvent.Notify();
            }
            GetMouseTarget()->OnMouseMove(event);
        }
        else if (m_bMouseOver)
        {
            m_bMouseOver = false;
            GetMouseTarget()->OnMouseLeave(event);
            m_MouseOverChangedEvent.Notify();
        }
    }
}

// The target hears of the closing before the base class handles the detaching.
void CWidget::OnNativeDetach(INativeEvent& nativeEvent)
{
    if (IWidgetEventsTarget* pTarget = GetEventsTarget())
        pTarget->OnClose(Private::CEvent(&nativeEvent));
    CWidgetBase::OnNativeDetach(nativeEvent);
}

// Reports the size first and then the position, both on every call, even if just one of them
// changed. Nothing is sent without a view.
void CWidget::OnFrameChanged()
{
    IWidgetEventsTarget* pTarget = GetEventsTarget();
    CX11View* pView = CX11View::FromHandle(m_pView);
    if (!pTarget || !pView)
        return;
    pTarget->OnSize(COSXSizeEvent(GetSize()));
    pTarget->OnMove(COSXPositionEvent(pView->GetFrame().origin));
}

// The native class searches first, sub-views included. Its answer is changed only when it is this
// very view; a hit in a sub-view, or no hit, stands.
void CWidget::OnHitTest(INativeEvent& nativeEvent)
{
    DefaultProc(nativeEvent);
    auto* pEvent = dynamic_cast<COSXNativeHitTestEvent*>(&nativeEvent);
    CX11View* pView = CX11View::FromHandle(m_pView);
    if (!pEvent || !pView || pEvent->GetResult() != pView)
        return;
    const C2DPoint inParent = *static_cast<C2DPoint*>(nativeEvent.GetNativeData());
    // The message carries the point in the parent's coordinates. With the frame at (20, 10), the
    // point (25, 30) becomes (5, 20) in the widget.
    const C2DPoint local(inParent.x - pView->GetFrame().origin.x, inParent.y - pView->GetFrame().origin.y);
    // Transparent parts let the click through to the views below.
    if (!ContainsPoint(local))
        pEvent->SetResult(nullptr);
}

// A keyboard or mouse target other than the built-in ones is reason enough to take the focus;
// otherwise the native class decides.
void CWidget::OnAcceptsFirstResponder(INativeEvent& nativeEvent)
{
    auto* pEvent = dynamic_cast<COSXNativeBoolReturnEvent*>(&nativeEvent);
    if (GetKeyboardTarget() != &m_KeyboardTarget || GetMouseTarget() != &m_MouseTarget)
    {
        if (pEvent)
            pEvent->SetResult(true);
    }
    else
        DefaultProc(nativeEvent);
}

// The target is told of the focus in any case, but the answer is forced to true only under the
// condition used in OnAcceptsFirstResponder.
void CWidget::OnBecomeFirstResponder(INativeEvent& nativeEvent)
{
    GetKeyboardTarget()->OnFocusGained(Private::CEvent(&nativeEvent));
    if (GetKeyboardTarget() != &m_KeyboardTarget || GetMouseTarget() != &m_MouseTarget)
        if (auto* pEvent = dynamic_cast<COSXNativeBoolReturnEvent*>(&nativeEvent))
            pEvent->SetResult(true);
}

// Mirrors OnBecomeFirstResponder: the loss is always reported, and with installed targets the view
// agrees to give up the focus.
void CWidget::OnResignFirstResponder(INativeEvent& nativeEvent)
{
    GetKeyboardTarget()->OnFocusLost(Private::CEvent(&nativeEvent));
    if (GetKeyboardTarget() != &m_KeyboardTarget || GetMouseTarget() != &m_MouseTarget)
        if (auto* pEvent = dynamic_cast<COSXNativeBoolReturnEvent*>(&nativeEvent))
            pEvent->SetResult(true);
}

void CWidget::OnNativeEnable(INativeEvent& nativeEvent)
{
    auto* pEvent = dynamic_cast<COSXNativeBoolEvent*>(&nativeEvent);
    IWidgetEventsTarget* pTarget = GetEventsTarget();
    if (pEvent && pTarget)
        pTarget->OnEnable(COSXEnableEvent(*pEvent));
}

}  // namespace Tarsk::GUI
