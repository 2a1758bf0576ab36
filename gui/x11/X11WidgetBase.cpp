// The native side of CWidgetBase: the run-time view class and its methods, the area tracker, the
// thread objects and the view's disappearance.

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "gui/Cursor.h"
#include "gui/GUIUtils.h"
#include "gui/InputTargets.h"
#include "gui/WidgetAdapter.h"
#include "gui/WidgetBase.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/OSXNativeEvents.h"
#include "gui/x11/OSXThreadInvoker.h"
#include "gui/x11/OSXTimerProvider.h"
#include "gui/x11/X11Class.h"
#include "gui/x11/X11SystemClasses.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11WidgetNative.h"

namespace Tarsk::GUI
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using namespace Private;

namespace
{

const char* const kTrackerBaseName = "CWidgetBase_ObjCAreaTrackerClass";
const char* const kTrackerIvar = "m_GUIWidgetBaseDataMember";
const char* const kFrameChangedSelector = "CWidgetBase_OnFrameChanged:";
const char* const kSetShouldNotMoveSelector = "vhaExtSetShouldNotMoveWhileResize:";
const char* const kShouldNotMoveSelector = "vhaExtShouldNotMoveWhileResize";

}  // namespace

const char* GetWidgetIvarName()
{
    // Built on the first call and kept for the rest of the program, so the pointer returned from
    // c_str() stays valid after the call.
    static const std::string name = std::string(kWidgetIvarBaseName) + OSXGUIUtils::GetModuleClassSuffix();
    return name.c_str();
}

// The methods of the run-time view classes ---------------------------------------------------------------

struct SWidgetBaseNative
{
    static CWidgetBase* Widget(CX11Object* pReceiver) { return CWidgetBase::FromView(pReceiver); }

    // Serves the mouse, key and scroll selectors that CreateNativeClass registers. The widget
    // handles the event first, in OnNativeInput, and the listeners of its input event come second.
    // Without a view, a widget or an X event nothing is done.
    static intptr_t Input(CX11Object* pReceiver, const char* selector, void* pArgument)
    {
        CX11View* pView = CX11View::FromObject(pReceiver);
        CWidgetBase* pWidget = Widget(pReceiver);
        if (!pView || !pWidget || !pArgument)
            return 0;
        COSXNativeNSEvent event(pView, selector, static_cast<XEvent*>(pArgument));
        const XEvent* pXEvent = static_cast<XEvent*>(pArgument);
        // Only button presses and releases get a click count. It has to be on the event before
        // OnNativeInput and the listeners read it.
        if (pXEvent->type == ButtonPress || pXEvent->type == ButtonRelease)
            event.SetClickCount(CX11ClickCounter::Get().GetLastCount());
        pWidget->OnNativeInput(event);
        // The handler may have destroyed the view or the widget.
        if (CX11View::IsAlive(pView) && Widget(pView) == pWidget)
            pWidget->GetInputEvent().Notify(event);
        return 0;
    }

    // The argument points to the point to test. The widget's handler leaves its answer in the
    // event, and the view found goes back to the sender as an integer.
    static intptr_t HitTest(CX11Object* pReceiver, const char* selector, void* pArgument)
    {
        CWidgetBase* pWidget = Widget(pReceiver);
        if (!pWidget || !pArgument)
            return 0;
        COSXNativeHitTestEvent event(pReceiver, selector, *static_cast<C2DPoint*>(pArgument));
        pWidget->OnHitTest(event);
        // The cast to CX11Object* comes first because the receiver turns the integer back into
        // exactly that type, as Track does. A pointer of another class in the hierarchy could have
        // a different address.
        return reinterpret_cast<intptr_t>(static_cast<CX11Object*>(event.GetResult()));
    }

    static intptr_t AcceptsFirstResponder(CX11Object* pReceiver, const char* selector, void*)
    {
        CWidgetBase* pWidget = Widget(pReceiver);
        if (!pWidget)
            return 0;
        COSXNativeBoolReturnEvent event(pReceiver, selector);
        pWidget->OnAcceptsFirstResponder(event);
        return event.GetResult();
    }

    // Both directions of a focus change come through here. The handler can refuse by leaving a
    // zero result. The focus flag changes and listeners are told only when the change was granted
    // and differs from the current state, so becoming first responder twice in a row notifies
    // once. A view without a widget agrees to the change.
    static intptr_t ChangeFirstResponder(CX11Object* pReceiver, const char* selector, bool bBecome)
    {
        CWidgetBase* pWidget = Widget(pReceiver);
        if (!pWidget)
            return 1;
        COSXNativeBoolReturnEvent event(pReceiver, selector);
        if (bBecome)
            pWidget->OnBecomeFirstResponder(event);
        else
            pWidget->OnResignFirstResponder(event);
        if (event.GetResult() && pWidget->m_bHasFocus != bBecome)
        {
            pWidget->m_bHasFocus = bBecome;
            pWidget->m_FocusChangedEvent.Notify();
        }
        return event.GetResult();
    }
    static intptr_t BecomeFirstResponder(CX11Object* pReceiver, const char* selector, void*)
    {
        return ChangeFirstResponder(pReceiver, selector, true);
    }
    static intptr_t ResignFirstResponder(CX11Object* pReceiver, const char* selector, void*)
    {
        return ChangeFirstResponder(pReceiver, selector, false);
    }

    // Answers from the widget's flag without asking the superclass. A view without a widget says
    // yes.
    static intptr_t CanBecomeKeyView(CX11Object* pReceiver, const char*, void*)
    {
        CWidgetBase* pWidget = Widget(pReceiver);
        return pWidget ? pWidget->m_bCanBecomeKeyView : 1;
    }

    // With a widget attached, OnNativeDestroyed hands the call on to the superclass through
    // DefaultProc in the middle of its own steps. Without one nobody else would do so, and the
    // call is sent to the superclass from here.
    static intptr_t Dealloc(CX11Object* pReceiver, const char* selector, void*)
    {
        if (CWidgetBase* pWidget = Widget(pReceiver))
        {
            COSXNativeEvent event(pReceiver, selector);
            pWidget->OnNativeDestroyed(event);
            return 0;
        }
        CX11Class* pClass = pReceiver->GetClass();
        return pClass && pClass->GetSuperclass() ? SendToClass(pClass->GetSuperclass(), pReceiver, selector) : 0;
    }

    // Registered for both hiding and unhiding. The new state is read from the view, not from the
    // selector, so a repeated message that changes nothing reaches no listener.
    static intptr_t VisibilityChanged(CX11Object* pReceiver, const char*, void*)
    {
        CX11View* pView = CX11View::FromObject(pReceiver);
        CWidgetBase* pWidget = Widget(pReceiver);
        if (!pView || !pWidget)
            return 0;
        const bool bVisible = !pView->IsHidden();
        if (bVisible != pWidget->m_bVisible)
        {
            pWidget->m_bVisible = bVisible;
            pWidget->m_VisibilityChangedEvent.Notify();
        }
        return 0;
    }

    // The superclass acts first, then the widget's hook. The value is read back from the event
    // only after both have run, and listeners hear of it only when it differs from the stored
    // flag.
    static intptr_t SetEnabled(CX11Object* pReceiver, const char* selector, void* pArgument)
    {
        CWidgetBase* pWidget = Widget(pReceiver);
        if (!pWidget || !pArgument)
            return 0;
        COSXNativeBoolEvent event(pReceiver, selector, *static_cast<bool*>(pArgument));
        pWidget->DefaultProc(event);
        pWidget->OnNativeEnable(event);
        if (event.GetValue() != pWidget->m_bEnabled)
        {
            pWidget->m_bEnabled = event.GetValue();
            pWidget->m_EnabledChangedEvent.Notify();
        }
        return 0;
    }

    static intptr_t FrameChanged(CX11Object* pReceiver, const char*, void*)
    {
        if (CWidgetBase* pWidget = Widget(pReceiver))
            pWidget->HandleFrameChange();
        return 0;
    }

    static intptr_t MovedToWindow(CX11Object* pReceiver, const char* selector, void*)
    {
        if (CWidgetBase* pWidget = Widget(pReceiver))
        {
            COSXNativeEvent event(pReceiver, selector);
            // The superclass deals with the move before the listeners are told of it.
            pWidget->DefaultProc(event);
            pWidget->m_WindowChangedEvent.Notify();
        }
        return 0;
    }

    static intptr_t SetShouldNotMove(CX11Object* pReceiver, const char*, void* pArgument)
    {
        if (CWidgetBase* pWidget = Widget(pReceiver); pWidget && pArgument)
            pWidget->m_bShouldNotMoveWhileResize = *static_cast<bool*>(pArgument);
        return 0;
    }

    // A view without a widget answers 1, while a widget starts again from false after ForgetView
    // has run.
    static intptr_t ShouldNotMove(CX11Object* pReceiver, const char*, void*)
    {
        CWidgetBase* pWidget = Widget(pReceiver);
        return pWidget ? pWidget->m_bShouldNotMoveWhileResize : 1;
    }

    // The area tracker: the pointer entered, left or moved in the view's tracking area.
    static intptr_t Track(CX11Object* pTracker, const char* selector, void* pArgument)
    {
        // The receiver is the tracker object and not a view, so the widget comes from the instance
        // variable set in the constructor. The view is looked up afresh through the widget, since
        // the tracker outlives single views.
        auto* pWidget = static_cast<CWidgetBase*>(pTracker->GetIvar(kTrackerIvar));
        CX11View* pView = pWidget ? CX11View::FromHandle(pWidget->m_pView) : nullptr;
        auto* pXEvent = static_cast<XEvent*>(pArgument);
        if (!pView || !pXEvent)
            return 0;
        COSXNativeNSEvent event(pView, selector, pXEvent);
        // Exits and cursor updates skip the hit test below and go straight to OnNativeTracking.
        const bool bMoved = !std::strcmp(selector, "mouseMoved:");
        const bool bEntered = !std::strcmp(selector, "mouseEntered:");
        if (bMoved || bEntered)
        {
            CX11View* pTop = pView->GetTopLevel();
            C2DPoint point;
            // Motion and crossing events keep their coordinates in different members of the XEvent
            // union, so the type decides which one may be read.
            if (pXEvent->type == MotionNotify)
                point = C2DPoint(pXEvent->xmotion.x, pXEvent->xmotion.y);
            else if (pXEvent->type == EnterNotify || pXEvent->type == LeaveNotify)
                point = C2DPoint(pXEvent->xcrossing.x, pXEvent->xcrossing.y);
            // The hit test expects a point in the coordinates around the top-level view, so that
            // view's frame origin is added. With the origin at (5, 5), a pointer at (10, 20) is
            // tested as (15, 25).
            C2DPoint inParent(point.x + pTop->GetFrame().origin.x, point.y + pTop->GetFrame().origin.y);
            CX11View* pHit = CX11View::FromObject(reinterpret_cast<CX11Object*>(pTop->Send(kX11SelectorHitTest, &inParent)));
            if (pHit != pView)
            {
                // Another view covers the widget here: it is not under the pointer.
                if (bMoved && pWidget->m_bMouseOver)
                {
                    // Moving onto a covering view counts as leaving. The widget sees the event
                    // first and may clear the flag itself; if it has not, the flag is cleared here
                    // and the listeners are told. An entered event over a covering view is
                    // dropped, and in neither case do the input listeners hear of it.
                    pWidget->OnNativeTracking(event);
                    if (CX11View::IsAlive(pView) && pWidget->m_bMouseOver)
                    {
                        pWidget->m_bMouseOver = false;
                        pWidget->m_MouseOverChangedEvent.Notify();
                    }
                }
                return 0;
            }
            // Set on each move or entry that hits the view. A widget without a cursor of its own
            // gets the normal one, so that the cursor of a neighbouring widget does not stay on.
            ICursor* pCursor = pWidget->GetCursor();
            void* pNativeCursor = pCursor ? pCursor->GetNativeCursor() : nullptr;
            OSXGUIUtils::SetCurrentCursor(pNativeCursor ? pNativeCursor : OSXGUIUtils::GetStandardCursor(kCursorNormal));
        }
        pWidget->OnNativeTracking(event);
        // OnNativeTracking may have destroyed the view or given the widget another one. Listeners
        // are told only while the same view is still attached.
        if (CX11View::IsAlive(pView) && pWidget->m_pView == pView)
            pWidget->GetInputEvent().Notify(event);
        return 0;
    }

    // The class is registered once and found by its name for later widgets. Its instance variable
    // and methods are added before it is registered. The result is null when the class cannot be
    // allocated.
    static CX11Class* TrackerClass()
    {
        char* name = OSXGUIUtils::MakeModuleClassName(kTrackerBaseName);
        CX11Class* pClass = OSXGUIUtils::GetClassByName(name);
        if (!pClass)
        {
            pClass = OSXGUIUtils::AllocateClass(name, kX11RootClassName);
            if (pClass)
            {
                pClass->AddIvar(kTrackerIvar);
                for (const char* selector : {"mouseMoved:", "mouseEntered:", "mouseExited:", "cursorUpdate:"})
                    pClass->AddMethod(selector, Track);
                OSXGUIUtils::RegisterClass(pClass);
            }
        }
        // The name is an array that the caller of MakeModuleClassName owns, so it is released on
        // every path.
        delete[] name;
        return pClass;
    }
};

// CWidgetBase --------------------------------------------------------------------------------------------

CWidgetBase* CWidgetBase::FromView(void* pHandle)
{
    CX11View* pView = CX11View::FromHandle(pHandle);
    if (!pView)
        return nullptr;
    // The link stored in the view wins; only a view without one is looked up among the adapters.
    if (CWidgetBase* pWidget = pView->GetFrameworkWidget())
        return pWidget;
    return FindAdapter(pView);
}

// The timer provider and the thread invoker exist from the start but are bound to a thread only by
// AttachToCurrentThread. The tracker belongs to the widget and holds a plain pointer back to it,
// so it must not be used after the widget is gone.
CWidgetBase::CWidgetBase()
    : m_pTimerProvider(std::make_unique<COSXTimerProvider>()),
      m_pThreadInvoker(std::make_unique<COSXThreadInvoker>()),
      m_DisplayCommand(this, &CWidgetBase::DisplayIfNeeded)
{
    LoadApplicationFramework();
    if (CX11Class* pClass = SWidgetBaseNative::TrackerClass())
    {
        m_pAreaTracker = new CX11Object(pClass);
        m_pAreaTracker->SetIvar(kTrackerIvar, this);
    }
}

// The links from the view to the widget are cut before the view is destroyed, so that its dealloc
// method does not find a half-destroyed widget through them. StopTracking has to run while m_pView
// is still set, because it looks the view up there, and before the tracker is deleted, because the
// view refers to it.
CWidgetBase::~CWidgetBase()
{
    if (CX11View* pView = CX11View::FromHandle(m_pView))
    {
        if (pView->GetFrameworkWidget() == this)
            pView->SetFrameworkWidget(nullptr);
        pView->SetIvar(GetWidgetIvarName(), nullptr);
        StopTracking();
        m_pView = nullptr;
        OSXGUIUtils::DestroyView(pView);
    }
    delete m_pAreaTracker;
    m_pAreaTracker = nullptr;
    m_pThreadInvoker.reset();
    m_pTimerProvider.reset();
}

Tarsk::System::ITimerProvider* CWidgetBase::GetTimerProvider()
{
    return m_pTimerProvider.get();
}

Tarsk::System::IThreadInvoker* CWidgetBase::GetThreadInvoker()
{
    return m_pThreadInvoker.get();
}

// Binds asynchronous calls to the calling thread and timers to the X11 event loop. OnNativeDetach
// undoes both.
void CWidgetBase::AttachToCurrentThread()
{
    m_pThreadInvoker->SetThread(pthread_self());
    m_pTimerProvider->SetRunLoop(&CX11EventLoop::Get());
}

bool CWidgetBase::IsInMainThread()
{
    return m_pThreadInvoker->IsInvokerThread();
}

// Finds or creates the view class for one pair of base name and superclass. The superclass's name
// is part of the class name: the same base name over superclasses A and B gives two classes ending
// in _A and _B, each with its own default methods behind it.
CX11Class* CWidgetBase::GetNativeClass(CX11Class* pSuperclass, const char* baseName)
{
    if (!pSuperclass || !baseName)
        return nullptr;
    char* moduleName = OSXGUIUtils::MakeModuleClassName(baseName);
    const std::string name = std::string(moduleName) + "_" + pSuperclass->GetName();
    delete[] moduleName;
    CX11Class* pClass = OSXGUIUtils::GetClassByName(name.c_str());
    if (!pClass)
    {
        pClass = CreateNativeClass(pSuperclass, name.c_str());
        if (pClass)
            OSXGUIUtils::RegisterClass(pClass);
    }
    // Also set when the class existed already, because DefaultProc needs the superclass for this
    // widget's view and does nothing without it.
    if (pClass)
        m_pNativeSuperclass = pSuperclass;
    return pClass;
}

// Returns the class with its methods but not yet registered; GetNativeClass does that afterwards.
// Null when the class cannot be allocated.
CX11Class* CWidgetBase::CreateNativeClass(CX11Class* pSuperclass, const char* className)
{
    CX11Class* pClass = OSXGUIUtils::AllocateClass(className, pSuperclass ? pSuperclass->GetName() : nullptr);
    if (!pClass)
        return nullptr;
    for (const char* selector : {"mouseDown:", "mouseDragged:", "mouseUp:", "rightMouseDown:", "rightMouseDragged:",
                                 "rightMouseUp:", "otherMouseDown:", "otherMouseDragged:", "otherMouseUp:", "keyDown:",
                                 "keyUp:", "flagsChanged:", "scrollWheel:"})
        pClass->AddMethod(selector, SWidgetBaseNative::Input);
    pClass->AddMethod(kX11SelectorHitTest, SWidgetBaseNative::HitTest);
    pClass->AddMethod(kX11SelectorAcceptsFirstResponder, SWidgetBaseNative::AcceptsFirstResponder);
    pClass->AddMethod(kX11SelectorBecomeFirstResponder, SWidgetBaseNative::BecomeFirstResponder);
    pClass->AddMethod(kX11SelectorResignFirstResponder, SWidgetBaseNative::ResignFirstResponder);
    pClass->AddMethod(kX11SelectorCanBecomeKeyView, SWidgetBaseNative::CanBecomeKeyView);
    pClass->AddMethod(kX11SelectorDealloc, SWidgetBaseNative::Dealloc);
    pClass->AddMethod("viewDidHide", SWidgetBaseNative::VisibilityChanged);
    pClass->AddMethod("viewDidUnhide", SWidgetBaseNative::VisibilityChanged);
    pClass->AddMethod("setEnabled:", SWidgetBaseNative::SetEnabled);
    pClass->AddMethod(kFrameChangedSelector, SWidgetBaseNative::FrameChanged);
    pClass->AddMethod("viewDidMoveToWindow", SWidgetBaseNative::MovedToWindow);
    pClass->AddMethod(kSetShouldNotMoveSelector, SWidgetBaseNative::SetShouldNotMove);
    pClass->AddMethod(kShouldNotMoveSelector, SWidgetBaseNative::ShouldNotMove);
    return pClass;
}

// Points the view's frame and pointer messages at this widget. Without a view nothing happens and
// the flag stays as it was. The view does not own the tracker it is given.
void CWidgetBase::StartTracking()
{
    CX11View* pView = CX11View::FromHandle(m_pView);
    if (!pView)
        return;
    pView->SetFrameChangeSelector(kFrameChangedSelector);
    pView->SetTrackingOwner(m_pAreaTracker);
    m_bTrackingInstalled = true;
}

void CWidgetBase::StopTracking()
{
    CX11View* pView = CX11View::FromHandle(m_pView);
    if (!m_bTrackingInstalled || !pView)
        return;
    pView->SetFrameChangeSelector(nullptr);
    // Another owner may have been set since StartTracking; it is left in place.
    if (pView->GetTrackingOwner() == m_pAreaTracker)
        pView->SetTrackingOwner(nullptr);
    m_bTrackingInstalled = false;
}

// Drops only the widget's side of the link and does not touch the view. From here on DefaultProc
// does nothing until a new view and GetNativeClass supply both pointers again.
void CWidgetBase::ForgetView()
{
    m_pView = nullptr;
    m_pNativeSuperclass = nullptr;
    m_bShouldNotMoveWhileResize = false;
}

// Runs when the view is being deallocated, and the order matters. Listeners hear of it first,
// while the view is still attached. Then threads, timers and tracking are let go, and only then
// does the superclass get the call. ForgetView comes last because DefaultProc and StopTracking
// both need what it clears.
void CWidgetBase::OnNativeDestroyed(INativeEvent& nativeEvent)
{
    CX11View* pView = CX11View::FromHandle(m_pView);
    m_NativeDestroyedEvent.Notify();
    Private::CEvent event(&nativeEvent);
    OnNativeDetach(nativeEvent);
    StopTracking();
    m_InputEvent.Notify(event);
    DefaultProc(nativeEvent);
    if (pView && pView->GetFrameworkWidget() == this)
        pView->SetFrameworkWidget(nullptr);
    ForgetView();
}

// Runs the superclass's method for the event. Without a view or a known superclass the event is
// left as it is, so a handler's caller then reads the result the event was created with.
void CWidgetBase::DefaultProc(INativeEvent& nativeEvent)
{
    if (m_pView && m_pNativeSuperclass)
        nativeEvent.CallDefault(m_pNativeSuperclass);
}

void CWidgetBase::OnNativeInput(INativeEvent& nativeEvent)
{
    DefaultProc(nativeEvent);
}

void CWidgetBase::OnNativeTracking(INativeEvent&) {}

// The pending flag must be cleared as well. If it stayed set and the queued command never ran,
// Invalidate would queue no display for the next view.
void CWidgetBase::OnNativeDetach(INativeEvent&)
{
    m_pThreadInvoker->SetThread(std::nullopt);
    m_pTimerProvider->SetRunLoop(nullptr);
    m_bDisplayPending = false;
}

void CWidgetBase::OnFrameChanged() {}

// As in the responder handlers below, the superclass's method fills in the result that the native
// method then returns to the sender.
void CWidgetBase::OnHitTest(INativeEvent& nativeEvent)
{
    DefaultProc(nativeEvent);
}

void CWidgetBase::OnAcceptsFirstResponder(INativeEvent& nativeEvent)
{
    DefaultProc(nativeEvent);
}

void CWidgetBase::OnBecomeFirstResponder(INativeEvent& nativeEvent)
{
    DefaultProc(nativeEvent);
}

void CWidgetBase::OnResignFirstResponder(INativeEvent& nativeEvent)
{
    DefaultProc(nativeEvent);
}

// Empty because SetEnabled has already run the superclass's method; calling DefaultProc here would
// run it twice.
void CWidgetBase::OnNativeEnable(INativeEvent&) {}

// With deferred display at most one display command is pending. The first call queues it and later
// ones only mark more area until DisplayIfNeeded runs, so three calls in a row lead to one
// command. When queueing fails the flag stays false and the next call tries again.
void CWidgetBase::Invalidate(const C2DRectangle& rect)
{
    OSXGUIUtils::InvalidateViewRect(m_pView, rect);
    if (m_bDeferredDisplay && !m_bDisplayPending && m_pView)
        m_bDisplayPending = m_pThreadInvoker->InvokeAsync(&m_DisplayCommand, 0);
}

void CWidgetBase::InvalidateAll()
{
    OSXGUIUtils::InvalidateView(m_pView);
    // Shares the pending flag with Invalidate, so mixing the two still queues one command.
    if (m_bDeferredDisplay && !m_bDisplayPending && m_pView)
        m_bDisplayPending = m_pThreadInvoker->InvokeAsync(&m_DisplayCommand, 0);
}

void CWidgetBase::DisplayIfNeeded()
{
    // Cleared before the view draws, so that an invalidation made during drawing can queue another
    // display. The view is looked up only now because it may have gone since the command was
    // queued.
    m_bDisplayPending = false;
    if (CX11View* pView = CX11View::FromHandle(m_pView))
        pView->Send(kX11SelectorDisplayIfNeeded);
}

void CWidgetBase::SetOpacity(float opacity)
{
    // NaN compares false with both limits and would pass through the clamp, so it is replaced by
    // full opacity first. Other values are limited: 1.7 becomes 1 and -0.2 becomes 0.
    if (std::isnan(opacity))
        opacity = 1.0f;
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    if (CX11View* pView = CX11View::FromHandle(m_pView))
        pView->SetAlpha(opacity);
    CWidgetRoot::SetOpacity(opacity);
}

// Asks the view, so that a view class with its own method can decide. For classes made here the
// question ends at the widget's flag, which is also the answer without a view.
bool CWidgetBase::CanBecomeKeyView()
{
    CX11View* pView = CX11View::FromHandle(m_pView);
    return pView ? pView->Send(kX11SelectorCanBecomeKeyView) != 0 : m_bCanBecomeKeyView;
}

// Returns the previous setting so that a caller can restore it. Switching it off does not withdraw
// a display that is already queued.
bool CWidgetBase::SetDeferredDisplay(bool bDeferred)
{
    const bool bPrevious = m_bDeferredDisplay;
    m_bDeferredDisplay = bDeferred;
    return bPrevious;
}

void CWidgetBase::DestroyNative()
{
    CX11View* pView = CX11View::FromHandle(m_pView);
    if (!pView)
        return;
    // The view's deallocation normally reaches OnNativeDestroyed, which forgets it.
    OSXGUIUtils::DestroyView(pView);
    // Still set only when the deallocation did not reach OnNativeDestroyed. Its steps are then
    // made up for below, without the view and without a call to the superclass.
    if (!m_pView)
        return;
    // The record is gone already: nothing of it may be touched any more.
    m_NativeDestroyedEvent.Notify();
    Private::CDummyEvent empty;
    OnNativeDetach(empty);
    // StopTracking needs the view, so only its flag is reset.
    m_bTrackingInstalled = false;
    ForgetView();
}

// Compares the frame with the one seen last and tells only the listeners concerned: a move from
// (0, 0) to (10, 0) at the same size reports a position change alone. OnFrameChanged and the input
// listeners are called each time, even when nothing differs.
void CWidgetBase::HandleFrameChange()
{
    const C2DSize size = GetSize();
    const C2DPoint position = GetPosition();
    const bool bSizeChanged = size != m_LastKnownSize;
    const bool bPositionChanged = position != m_LastKnownPosition;
    // Views are top-left: sub-views keep their distance to the top edge without being moved.
    m_LastKnownSize = size;
    // Both values are stored before any handler runs, so a handler that changes the frame again is
    // compared with the new state and not the old one.
    m_LastKnownPosition = position;
    OnFrameChanged();
    if (bSizeChanged)
        m_SizeChangedEvent.Notify();
    if (bPositionChanged)
        m_PositionChangedEvent.Notify();
    Private::CDummyEvent empty;
    m_InputEvent.Notify(empty);
}

}  // namespace Tarsk::GUI
