#pragma once
// The interfaces of everything the user sees: what native windows, native widgets and light widgets
// share (IObject), what native and light widgets share (IWidgetBase), native widgets (IWidget), and the
// small companions for native handles, default handling, creation under a parent and widget events.
// Geometry is integer pixels, top-left origin, y down, relative to the parent. User-interface thread only.

#include <cstdint>

#include "core/Enable.h"
#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "core/Iterator.h"
#include "datamodel/2DGraphics.h"
#include "gui/InputEvents.h"

namespace Tarsk::System
{
class ITimerProvider;
class IThreadInvoker;
}  // namespace Tarsk::System

namespace Tarsk::GUI
{

class ICursor;
class ILightWidget;
class IWindow;
class IWidget;

typedef Tarsk::Core::TArgEventProvider<const IEvent&> TInputEventProvider;
typedef Tarsk::Core::TArgEventProvider<const Tarsk::Core::C2DPoint&> THoverPointEventProvider;

class IObject : public virtual Tarsk::Core::IEnable, public virtual Tarsk::Graphics::I2DSize
{
public:
    virtual Tarsk::Core::IEventProvider& GetEnabledChangedEvent() = 0;
    virtual void SetEnabled(bool bEnabled) = 0;
    // The native window that holds the object.
    virtual void* GetNativeWindow() = 0;
    virtual void SetVisible(bool bVisible) = 0;
    virtual bool IsVisible() const = 0;
    // The object and all its ancestors are shown.
    virtual bool IsShown() = 0;
    virtual Tarsk::Core::IEventProvider& GetVisibilityChangedEvent() = 0;
    virtual void SetPosition(const Tarsk::Core::C2DPoint& position) = 0;
    virtual void MoveBy(const Tarsk::Core::C2DVector& offset) = 0;
    virtual Tarsk::Core::C2DPoint GetPosition() = 0;
    virtual void BringToFront() = 0;
    virtual bool IsTransparent() = 0;
    virtual void SetFocus(bool bFocus) = 0;
    virtual bool HasFocus() = 0;
    virtual Tarsk::Core::IEventProvider& GetFocusChangedEvent() = 0;
    // Clamped to 0 .. 1.
    virtual void SetOpacity(float opacity) = 0;
    virtual float GetOpacity() const = 0;
    virtual Tarsk::Core::IEventProvider& GetOpacityChangedEvent() = 0;
    // The native events the object receives.
    virtual TInputEventProvider& GetInputEvent() = 0;

    // IEnable in the object's terms.
    void Enable(bool bEnabled) override { SetEnabled(bEnabled); }
    Tarsk::Core::IEventProvider* GetEnableEventProvider() override { return &GetEnabledChangedEvent(); }
};

class IWidgetBase : public virtual IObject
{
public:
    // The state a skin widget picks its image frame by.
    enum EWidgetState : int32_t
    {
        kStateDisabled = 0,
        kStateNormal = 1,
        kStateFocused = 2,
        kStateMouseOver = 3,
    };

    virtual void SetFocusOnMouseOver(bool bFocus) = 0;
    virtual bool IsFocusOnMouseOver() const = 0;
    virtual bool IsMouseOver() const = 0;
    // Whether the widget reacts to the mouse at the point (widget coordinates).
    virtual bool HitTest(const Tarsk::Core::C2DPoint& point) = 0;
    virtual THoverPointEventProvider& GetHoverPointEvent() = 0;
    virtual Tarsk::Core::IEventProvider& GetMouseOverChangedEvent() = 0;
    virtual void SetAcceptsMouse(bool bAccepts) = 0;
    virtual bool AcceptsMouse() const = 0;
    virtual void Invalidate(const Tarsk::Core::C2DRectangle& rect) = 0;
    virtual void InvalidateAll() = 0;
    // The widget keeps a clone; none removes its cursor.
    virtual void SetCursor(const ICursor* pCursor) = 0;
    virtual ICursor* GetCursor() const = 0;
    // Position relative to the native view that draws the widget.
    virtual Tarsk::Core::C2DPoint GetPositionInHost() = 0;
    virtual Tarsk::Core::IEventProvider& GetPositionInHostChangedEvent() = 0;
};

// Objects backed by a native handle.
class ISystemObject
{
public:
    virtual void DestroyNative() = 0;
    virtual Tarsk::Core::IEventProvider& GetNativeDestroyedEvent() = 0;
    virtual bool IsCreated() const = 0;
    virtual Tarsk::Core::C2DSize GetClientSize() = 0;
    virtual Tarsk::Core::C2DRectangle GetClientRect() = 0;
    virtual Tarsk::System::ITimerProvider* GetTimerProvider() = 0;
    virtual Tarsk::System::IThreadInvoker* GetThreadInvoker() = 0;
    virtual ~ISystemObject() {}
};

// The platform's own handling of a native event.
class IWindowProc
{
public:
    virtual void DefaultProc(INativeEvent& nativeEvent) = 0;
    virtual ~IWindowProc() {}
};

typedef Tarsk::Containers::IIterator<IWidget> IWidgetIterator;

class IWidget : public virtual IWidgetBase, public virtual ISystemObject
{
public:
    // The native view; none before creation and after destruction.
    virtual void* GetNativeHandle() const = 0;
    virtual void ReservedHook() = 0;
    // The framework widget of the parent view; a foreign parent view gets an adapter.
    virtual IWidget* GetParent() = 0;
    virtual void SetParent(IWidget* pParent) = 0;
    // Owned by the caller.
    virtual IWidgetIterator* CreateChildrenIterator() = 0;
    virtual void PlaceAbove(IWidget* pWidget) = 0;
    virtual bool CanBecomeKeyView() = 0;
    virtual void SetCanBecomeKeyView(bool bCan) = 0;
    virtual Tarsk::Core::C2DPoint GetNativePosition() = 0;
    // Top-left corner in top-left screen coordinates.
    virtual Tarsk::Core::C2DPoint GetScreenPosition() = 0;
    virtual Tarsk::Core::IEventProvider& GetWindowChangedEvent() = 0;
    virtual void ReservedHook2() = 0;
    // 0 and 1 paint straight into the view, 2 through an off-screen bitmap.
    virtual void SetOffscreenMode(int32_t mode) = 0;
    // Answers the previous value.
    virtual bool SetDeferredDisplay(bool bDeferred) = 0;
};

// Creation under a parent; each answers whether the native object exists afterwards.
class IChildCreate
{
public:
    virtual bool CreateInLightWidget(ILightWidget* pParent) = 0;
    virtual bool Create(IWidget* pParent) = 0;
    virtual bool CreateInWindow(IWindow* pParent) = 0;
    virtual ~IChildCreate() {}
};

class ICreatableWidget : public virtual IWidget, public virtual IChildCreate
{
};

class IWidgetBaseEventsTarget
{
public:
    virtual void OnSize(const ISizeEvent& event) = 0;
    virtual void OnMove(const IPositionEvent& event) = 0;
    virtual void OnEnable(const IEnableEvent& event) = 0;
    virtual void OnShow(const IEvent& event) = 0;
    virtual ~IWidgetBaseEventsTarget() {}
};

class IWidgetEventsTarget : public virtual IWidgetBaseEventsTarget
{
public:
    // False cancels the creation.
    virtual bool OnOpen(const IWindowCreateEvent& event) = 0;
    virtual void OnClose(const IEvent& event) = 0;
    virtual void OnNativeEvent(const IEvent& event) = 0;
};

// Hands every widget event to a delegate (not owned; it must outlive this object).
class CWidgetEventsTarget : public virtual IWidgetEventsTarget
{
public:
    explicit CWidgetEventsTarget(IWidgetEventsTarget* pDelegate) : m_pDelegate(pDelegate) {}

    void OnSize(const ISizeEvent& event) override { m_pDelegate->OnSize(event); }
    void OnMove(const IPositionEvent& event) override { m_pDelegate->OnMove(event); }
    void OnEnable(const IEnableEvent& event) override { m_pDelegate->OnEnable(event); }
    void OnShow(const IEvent& event) override { m_pDelegate->OnShow(event); }
    bool OnOpen(const IWindowCreateEvent& event) override { return m_pDelegate->OnOpen(event); }
    void OnClose(const IEvent& event) override { m_pDelegate->OnClose(event); }
    void OnNativeEvent(const IEvent& event) override { m_pDelegate->OnNativeEvent(event); }

private:
    IWidgetEventsTarget* m_pDelegate;
};

// The events target of a native widget by default: it lets every creation go on and hands native events
// to the platform's own handling.
class CNativeWidgetEventsHandler : public virtual IWidgetEventsTarget
{
public:
    explicit CNativeWidgetEventsHandler(IWindowProc* pWindowProc) : m_pWindowProc(pWindowProc) {}

    void OnSize(const ISizeEvent&) override {}
    void OnMove(const IPositionEvent&) override {}
    void OnEnable(const IEnableEvent&) override {}
    void OnShow(const IEvent&) override {}
    bool OnOpen(const IWindowCreateEvent&) override { return true; }
    void OnClose(const IEvent&) override {}
    void OnNativeEvent(const IEvent& event) override
    {
        if (m_pWindowProc)
            m_pWindowProc->DefaultProc(event.GetNativeEvent());
    }

private:
    IWindowProc* m_pWindowProc;  // not owned
};

// Whether the native window that holds the object is the key window.
bool IsInKeyWindow(IObject* pObject);

}  // namespace Tarsk::GUI
