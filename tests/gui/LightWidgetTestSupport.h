/*
 * Stands in for the window and the input routing around a light-widget tree. A root is attached to
 * the recording host and the simple manager: repaint requests climb the tree and end in the host's
 * list, while focus and capture end in the manager's public fields, where a test can read or set
 * them. A logging widget returns one handler object for both mouse and keyboard, so both kinds of
 * call land in a single ordered log. These records grow until a test clears them.
 */
#pragma once
// What the light-widget tests share: a host that records its repaint requests, a mouse event of a
// given position, and widgets that log what their handlers receive.

#include <string>
#include <vector>

#include "core/EventProvider.h"
#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"

namespace LightWidgetTest
{

// A shown host that keeps every rectangle it is asked to repaint.
class CRecordingHost : public Tarsk::GUI::IWidgetBase
{
public:
    // In order of arrival and in the host's coordinates, one entry for each Invalidate call,
    // repeated rectangles included.
    std::vector<Tarsk::Core::C2DRectangle> invalidated;
    // Answers both IsVisible and IsShown. Changing it raises no event, so widgets notice it when
    // they next ask.
    bool shown = true;

    bool IsEnabled() const override { return true; }
    Tarsk::Core::IEventProvider& GetEnabledChangedEvent() override { return m_Event; }
    void SetEnabled(bool) override {}
    void* GetNativeWindow() override { return nullptr; }
    void SetVisible(bool) override {}
    bool IsVisible() const override { return shown; }
    bool IsShown() override { return shown; }
    Tarsk::Core::IEventProvider& GetVisibilityChangedEvent() override { return m_Event; }
    void SetPosition(const Tarsk::Core::C2DPoint&) override {}
    void MoveBy(const Tarsk::Core::C2DVector&) override {}
    Tarsk::Core::C2DPoint GetPosition() override { return {}; }
    void BringToFront() override {}
    bool IsTransparent() override { return false; }
    void SetFocus(bool) override {}
    bool HasFocus() override { return false; }
    Tarsk::Core::IEventProvider& GetFocusChangedEvent() override { return m_Event; }
    void SetOpacity(float) override {}
    float GetOpacity() const override { return 1.0f; }
    Tarsk::Core::IEventProvider& GetOpacityChangedEvent() override { return m_Event; }
    Tarsk::GUI::TInputEventProvider& GetInputEvent() override { return m_InputEvent; }
    void SetFocusOnMouseOver(bool) override {}
    bool IsFocusOnMouseOver() const override { return false; }
    bool IsMouseOver() const override { return false; }
    bool HitTest(const Tarsk::Core::C2DPoint&) override { return true; }
    Tarsk::GUI::THoverPointEventProvider& GetHoverPointEvent() override { return m_HoverEvent; }
    Tarsk::Core::IEventProvider& GetMouseOverChangedEvent() override { return m_Event; }
    void SetAcceptsMouse(bool) override {}
    bool AcceptsMouse() const override { return true; }
    void Invalidate(const Tarsk::Core::C2DRectangle& rect) override { invalidated.push_back(rect); }
    // Leaves no trace in the list; only requests that name a rectangle are recorded.
    void InvalidateAll() override {}
    void SetCursor(const Tarsk::GUI::ICursor*) override {}
    Tarsk::GUI::ICursor* GetCursor() const override { return nullptr; }
    // The host is its own origin, so a widget's position in it is the sum of the positions from
    // the root down.
    Tarsk::Core::C2DPoint GetPositionInHost() override { return {}; }
    Tarsk::Core::IEventProvider& GetPositionInHostChangedEvent() override { return m_Event; }
    void SetSize(const Tarsk::Core::C2DSize&) override {}
    Tarsk::Core::C2DSize GetSize() const override { return {}; }
    Tarsk::Core::IEventProvider& GetSizeChangedEvent() const override { return m_Event; }

private:
    // Shared by the plain events above, none of which the host raises itself. It is mutable
    // because GetSizeChangedEvent is const but returns a non-const reference.
    mutable Tarsk::Core::CEventProvider m_Event;
    Tarsk::GUI::TInputEventProvider m_InputEvent;
    Tarsk::GUI::THoverPointEventProvider m_HoverEvent;
};

// A plain input manager for trees without an adapter.
class CSimpleInputManager : public Tarsk::GUI::IInputManager
{
public:
    // Returns the widget that had the focus before, or null.
    Tarsk::GUI::ILightWidget* SetFocus(Tarsk::GUI::ILightWidget* pWidget) override;
    Tarsk::GUI::ILightWidget* GetFocus() override { return focus; }
    Tarsk::GUI::ILightWidget* SetCapture(Tarsk::GUI::ILightWidget* pWidget) override
    {
        // After the swap the parameter holds the earlier capture, which is the value to return.
        // Unlike SetFocus, this tells neither widget.
        std::swap(capture, pWidget);
        return pWidget;
    }
    Tarsk::GUI::ILightWidget* GetCapture() override { return capture; }
    bool IsCapture(Tarsk::GUI::ILightWidget* pWidget) override { return pWidget == capture; }
    void Forget(Tarsk::GUI::ILightWidget* pWidget) override
    {
        // Logged for widgets that held neither focus nor capture too. The fields are then cleared
        // silently, without the OnFocusLost call that SetFocus would make.
        forgotten.push_back(pWidget);
        if (focus == pWidget)
            focus = nullptr;
        if (capture == pWidget)
            capture = nullptr;
    }

    Tarsk::GUI::ILightWidget* focus = nullptr;
    Tarsk::GUI::ILightWidget* capture = nullptr;
    // May name widgets that have been deleted since, so compare these pointers but do not follow
    // them.
    std::vector<Tarsk::GUI::ILightWidget*> forgotten;
};

class CMouseEvent : public Tarsk::GUI::IMouseEvent, public Tarsk::GUI::Private::CDummyEvent
{
public:
    // The defaults give an event at (0, 0) with no button down, enough for notices whose position
    // does not matter.
    explicit CMouseEvent(int x = 0, int y = 0, bool buttonDown = false) : m_Position(x, y), m_bDown(buttonDown) {}
    // The qualified call picks the dummy event's version; an unqualified one would call this
    // method again without end.
    Tarsk::GUI::INativeEvent& GetNativeEvent() const override { return CDummyEvent::GetNativeEvent(); }
    Tarsk::Core::C2DPoint GetPosition() const override { return m_Position; }
    bool IsModifierKeyDown(int32_t) const override { return false; }
    // Index 0 is the one button that can be down; any other index answers false.
    bool IsButtonDown(int32_t index) const override { return index == 0 && m_bDown; }
    bool IsAnyButtonDown() const override { return m_bDown; }

private:
    Tarsk::Core::C2DPoint m_Position;
    bool m_bDown;
};

// Logs mouse and focus notifications by name ("down", "enter", "drag", "focus lost" ...).
class CLoggingHandlers : public Tarsk::GUI::CMouseTarget, public Tarsk::GUI::CKeyboardTarget
{
public:
    std::vector<std::string> log;
    // Compares whole entries, so counting "down" leaves out "right down" and "key down 65".
    int Count(const std::string& name) const;
    void Clear() { log.clear(); }

    void OnLeftButtonDown(const Tarsk::GUI::IMouseEvent&) override { log.push_back("down"); }
    void OnLeftButtonUp(const Tarsk::GUI::IMouseEvent&) override { log.push_back("up"); }
    void OnLeftClick(const Tarsk::GUI::IMouseEvent&) override { log.push_back("click"); }
    void OnLeftDoubleClick(const Tarsk::GUI::IMouseEvent&) override { log.push_back("double"); }
    void OnRightButtonDown(const Tarsk::GUI::IMouseEvent&) override { log.push_back("right down"); }
    void OnRightButtonUp(const Tarsk::GUI::IMouseEvent&) override { log.push_back("right up"); }
    void OnRightClick(const Tarsk::GUI::IMouseEvent&) override { log.push_back("right click"); }
    void OnMouseEnter(const Tarsk::GUI::IMouseEvent&) override { log.push_back("enter"); }
    void OnMouseMove(const Tarsk::GUI::IMouseEvent&) override { log.push_back("move"); }
    void OnMouseLeave(const Tarsk::GUI::IEvent&) override { log.push_back("leave"); }
    void OnMouseDrag(const Tarsk::GUI::IMouseEvent&) override { log.push_back("drag"); }
    void OnMouseWheel(const Tarsk::GUI::IMouseWheelEvent&) override { log.push_back("wheel"); }
    void OnFocusGained(const Tarsk::GUI::IEvent&) override { log.push_back("focus gained"); }
    // Answers what the test has set and logs nothing. OnKeyDown logs its key whatever this
    // answers.
    bool WantsKey(const Tarsk::GUI::IKeyEvent&) override { return wantsKeys; }
    void OnKeyDown(const Tarsk::GUI::IKeyEvent& event) override { log.push_back("key down " + std::to_string(event.GetKeyCode())); }
    void OnFocusLost(const Tarsk::GUI::IEvent&) override;

    // Set by OnFocusLost: whether the widget still had its parent then.
    Tarsk::GUI::ILightWidget* pWidget = nullptr;
    // Keeps the value from the latest loss of focus; Clear empties the log but does not reset it.
    bool parentAtFocusLost = false;
    bool wantsKeys = false;
};

// One colour, hit inside its own size only (as image drawers are).
class CBoundedColorDrawer : public Tarsk::Graphics::CColorDrawer
{
public:
    explicit CBoundedColorDrawer(const Tarsk::Graphics::CRGBColor& color) : CColorDrawer(color, true) {}
    // Measures from the drawer's own origin to its current size, so the result follows a resize.
    bool HitTest(const Tarsk::Core::C2DPoint& point) override;
};

// A widget filled with one colour (hit inside its size) whose handlers log.
class CLoggingWidget : public Tarsk::GUI::LightWidgets::CGraphicsLightWidget
{
public:
    // Also points the handlers back at this widget, which OnFocusLost needs to look at the parent.
    CLoggingWidget(const Tarsk::Core::C2DRectangle& rect, const Tarsk::Graphics::CRGBColor& color);
    Tarsk::GUI::IMouseTarget* GetMouseHandler() override { return &handlers; }
    Tarsk::GUI::IKeyboardTarget* GetKeyboardHandler() override { return &handlers; }

    // Part of the widget, so the log goes with it; copy out what is needed before deleting the
    // widget.
    CLoggingHandlers handlers;
};

}  // namespace LightWidgetTest
