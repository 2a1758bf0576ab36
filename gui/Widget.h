#pragma once
// The concrete base of every native widget: creates its native view under a parent, applies the stored
// state to it, paints its graphics into the view (straight or through an off-screen bitmap), turns the
// view's mouse, key, focus and enable messages into calls on its mouse, keyboard and events targets,
// and decides which of its points react to the mouse.

#include <cstdint>

#include "gui/InputTargets.h"
#include "gui/WidgetBase.h"

namespace Tarsk::Graphics
{
class CDIBBitmap;
class I2DGraphics;
}  // namespace Tarsk::Graphics

namespace Tarsk::GUI
{

class CWidget : public CWidgetBase, public virtual ICreatableWidget
{
public:
    CWidget();
    // Deletes the off-screen bitmap, then the base tear-downs (the view leaves its parent).
    ~CWidget() override;

    // IChildCreate
    bool CreateInLightWidget(ILightWidget* pParent) override;
    bool CreateInWindow(IWindow* pParent) override;
    bool Create(IWidget* pParent) override = 0;

    // The creation routine of every Create: a view of the run-time class for the superclass and the base
    // name under the parent view (a native handle). True when a view is attached afterwards.
    bool CreateView(void* pParentView, CX11Class* pSuperclass, const char* baseName);
    // CreateView with the plain view class and the base name "CWidget".
    bool CreateChild(void* pParentView);
    // A point of the widget (top-left coordinates) into top-left screen coordinates, in place.
    static void ClientToScreen(IWidget* pWidget, Tarsk::Core::C2DPoint& point);

    // Whether the widget reacts to the mouse at the point (widget coordinates).
    virtual bool ContainsPoint(const Tarsk::Core::C2DPoint& point);
    virtual bool NotifyOpen(const IWindowCreateEvent& event);
    // The paint pass (the event carries the rectangle to draw).
    virtual void OnDraw(INativeEvent& drawEvent);
    virtual void NotifyNativeEvent(INativeEvent& nativeEvent);
    // The graphics object the widget shows; none here.
    virtual Tarsk::Graphics::I2DGraphics* GetGraphics() { return nullptr; }
    virtual IWidgetEventsTarget* GetEventsTarget() { return &m_EventsHandler; }
    virtual IMouseTarget* GetMouseTarget() { return &m_MouseTarget; }
    virtual IKeyboardTarget* GetKeyboardTarget() { return &m_KeyboardTarget; }

    bool IsTransparent() override;
    void ReservedHook2() override {}
    void SetOffscreenMode(int32_t mode) override;
    int32_t GetOffscreenMode() const { return m_OffscreenMode; }
    // The off-screen bitmap of mode 2 (none before the first paint in that mode).
    const Tarsk::Graphics::CDIBBitmap* GetOffscreenBitmap() const { return m_pOffscreenBitmap; }
    void SetSize(const Tarsk::Core::C2DSize& size) override;

    CX11Class* CreateNativeClass(CX11Class* pSuperclass, const char* className) override;
    void OnNativeInput(INativeEvent& nativeEvent) override;
    void OnNativeTracking(INativeEvent& nativeEvent) override;
    void OnNativeDetach(INativeEvent& nativeEvent) override;
    void OnFrameChanged() override;
    void OnHitTest(INativeEvent& nativeEvent) override;
    void OnAcceptsFirstResponder(INativeEvent& nativeEvent) override;
    void OnBecomeFirstResponder(INativeEvent& nativeEvent) override;
    void OnResignFirstResponder(INativeEvent& nativeEvent) override;
    void OnNativeEnable(INativeEvent& nativeEvent) override;

protected:
    // The bitmap of mode 2 at the widget's size: kept while the size holds, none while it is empty.
    Tarsk::Graphics::CDIBBitmap* GetOffscreenBitmapForPaint();

    CNativeWidgetEventsHandler m_EventsHandler;
    CNativeMouseTarget m_MouseTarget;
    CNativeKeyboardTarget m_KeyboardTarget;
    bool m_bRightButtonPressed = false;
    bool m_bLeftButtonPressed = false;
    bool m_bOtherButtonPressed = false;
    uint32_t m_LastModifierFlags = 0;
    Tarsk::Graphics::CDIBBitmap* m_pOffscreenBitmap = nullptr;  // owned
    int32_t m_OffscreenMode = 1;
};

}  // namespace Tarsk::GUI
