/*
 * Declares a widget whose plain state can be read and set with or without a native view. Simple
 * getters answer inline from fields; setters such as SetEnabled and SetSize are defined out of
 * line, while the mouse and hover-focus flags are merely stored. m_pView separates the two phases:
 * null means the widget is only a description, non-null makes IsCreated() true. The change events
 * are members handed out by reference, so such a reference must not be used after the widget is
 * gone.
 */
#pragma once
// The platform-neutral base of every native widget: the widget's state kept in fields so that it can
// be configured before its native view exists, its event providers, and each setter turned into the
// matching native view operation once a view is attached.

#include "gui/WidgetInterfaces.h"

namespace Tarsk::GUI
{

class CWidgetRoot : public virtual IWidget, public virtual IWindowProc
{
public:
    CWidgetRoot();
    // Fires the deleted event and forgets the view; the view itself is the derived classes' business.
    ~CWidgetRoot() override;

    // A copy would hold the same m_pCursor, and both objects would then own it.
    CWidgetRoot(const CWidgetRoot&) = delete;
    CWidgetRoot& operator=(const CWidgetRoot&) = delete;

    // IObject
    bool IsEnabled() const override { return m_bEnabled; }
    Tarsk::Core::IEventProvider& GetEnabledChangedEvent() override { return m_EnabledChangedEvent; }
    void SetEnabled(bool bEnabled) override;
    void* GetNativeWindow() override;
    void SetVisible(bool bVisible) override;
    // Answers the stored flag, not what is on the screen: it is true by default, even before a
    // view exists.
    bool IsVisible() const override { return m_bVisible; }
    bool IsShown() override;
    Tarsk::Core::IEventProvider& GetVisibilityChangedEvent() override { return m_VisibilityChangedEvent; }
    void SetPosition(const Tarsk::Core::C2DPoint& position) override;
    void MoveBy(const Tarsk::Core::C2DVector& offset) override;
    Tarsk::Core::C2DPoint GetPosition() override;
    void BringToFront() override;
    bool IsTransparent() override;
    void SetFocus(bool bFocus) override;
    bool HasFocus() override;
    Tarsk::Core::IEventProvider& GetFocusChangedEvent() override { return m_FocusChangedEvent; }
    void SetOpacity(float opacity) override;
    float GetOpacity() const override { return m_Opacity; }
    Tarsk::Core::IEventProvider& GetOpacityChangedEvent() override { return m_OpacityChangedEvent; }
    TInputEventProvider& GetInputEvent() override { return m_InputEvent; }

    // IWidgetBase
    void SetFocusOnMouseOver(bool bFocus) override { m_bFocusOnMouseOver = bFocus; }
    bool IsFocusOnMouseOver() const override { return m_bFocusOnMouseOver; }
    bool IsMouseOver() const override { return m_bMouseOver; }
    bool HitTest(const Tarsk::Core::C2DPoint& point) override;
    THoverPointEventProvider& GetHoverPointEvent() override { return m_HoverPointEvent; }
    Tarsk::Core::IEventProvider& GetMouseOverChangedEvent() override { return m_MouseOverChangedEvent; }
    // Only stores the flag; no event fires here, so code that depends on it has to ask
    // AcceptsMouse().
    void SetAcceptsMouse(bool bAccepts) override { m_bAcceptsMouse = bAccepts; }
    bool AcceptsMouse() const override { return m_bAcceptsMouse; }
    void SetCursor(const ICursor* pCursor) override;
    ICursor* GetCursor() const override { return m_pCursor; }
    // Forwards to the virtual GetNativePosition(), so overriding that one changes this answer as
    // well.
    Tarsk::Core::C2DPoint GetPositionInHost() override { return GetNativePosition(); }
    Tarsk::Core::IEventProvider& GetPositionInHostChangedEvent() override { return m_PositionChangedEvent; }

    // IWidget
    void* GetNativeHandle() const override { return m_pView; }
    IWidget* GetParent() override;
    void SetParent(IWidget* pParent) override;
    IWidgetIterator* CreateChildrenIterator() override;
    void PlaceAbove(IWidget* pWidget) override;
    Tarsk::Core::C2DPoint GetNativePosition() override;
    Tarsk::Core::C2DPoint GetScreenPosition() override;
    Tarsk::Core::IEventProvider& GetWindowChangedEvent() override { return m_WindowChangedEvent; }

    // ISystemObject and I2DSize
    void DestroyNative() override;
    Tarsk::Core::IEventProvider& GetNativeDestroyedEvent() override { return m_NativeDestroyedEvent; }
    // Derived from m_pView instead of a flag of its own, so the two cannot disagree; clearing the
    // pointer is enough to make the widget count as uncreated.
    bool IsCreated() const override { return m_pView != nullptr; }
    void SetSize(const Tarsk::Core::C2DSize& size) override;
    Tarsk::Core::C2DSize GetSize() const override;
    Tarsk::Core::IEventProvider& GetSizeChangedEvent() const override { return m_SizeChangedEvent; }
    Tarsk::Core::C2DSize GetClientSize() override;
    Tarsk::Core::C2DRectangle GetClientRect() override;
    // Not part of IWidget: a holder of an IWidget pointer needs a cast to CWidgetRoot, as
    // CWindowRoot::WatchContentDeletion does. When the destructor fires it, the derived parts are
    // already destroyed, so a listener may drop its pointer but must not call derived behaviour.
    Tarsk::Core::IEventProvider& GetDeletedEvent() { return m_DeletedEvent; }

protected:
    void* m_pView = nullptr;
    ICursor* m_pCursor = nullptr;  // owned
    Tarsk::Core::CEventProvider m_MouseOverChangedEvent;
    bool m_bMouseOver = false;
    Tarsk::Core::CEventProvider m_DeletedEvent;
    Tarsk::Core::CEventProvider m_NativeDestroyedEvent;
    mutable Tarsk::Core::CEventProvider m_SizeChangedEvent;
    Tarsk::Core::CEventProvider m_FocusChangedEvent;
    THoverPointEventProvider m_HoverPointEvent;
    TInputEventProvider m_InputEvent;
    Tarsk::Core::CEventProvider m_OpacityChangedEvent;
    Tarsk::Core::CEventProvider m_EnabledChangedEvent;
    Tarsk::Core::CEventProvider m_VisibilityChangedEvent;
    Tarsk::Core::CEventProvider m_PositionChangedEvent;
    Tarsk::Core::CEventProvider m_WindowChangedEvent;
    bool m_bEnabled = true;
    // Mutable so that the const GetSize() is able to update it.
    mutable Tarsk::Core::C2DSize m_Size;
    bool m_bVisible = true;
    Tarsk::Core::C2DPoint m_Position;
    float m_Opacity = 1.0f;
    bool m_bAcceptsMouse = true;
    bool m_bFocusOnMouseOver = false;
};

}  // namespace Tarsk::GUI
