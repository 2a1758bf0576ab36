#pragma once
// The two input targets every widget has, native or light: a mouse target and a keyboard target.
// Forwarding bases hand what they do not handle to a parent target; the native default targets hand
// it back to the platform's own handling through the widget's window procedure.

#include <cstdint>

#include "gui/InputEvents.h"

namespace Tarsk::GUI
{

class IWindowProc;
class IWindowCreateEvent;

class IMouseTarget
{
public:
    virtual void OnLeftButtonDown(const IMouseEvent& event) = 0;
    virtual void OnLeftButtonUp(const IMouseEvent& event) = 0;
    virtual void OnLeftClick(const IMouseEvent& event) = 0;
    virtual void OnLeftDoubleClick(const IMouseEvent& event) = 0;
    virtual void OnRightButtonDown(const IMouseEvent& event) = 0;
    virtual void OnRightButtonUp(const IMouseEvent& event) = 0;
    virtual void OnRightClick(const IMouseEvent& event) = 0;
    virtual void OnRightDoubleClick(const IMouseEvent& event) = 0;
    virtual void OnMouseEnter(const IMouseEvent& event) = 0;
    virtual void OnMouseMove(const IMouseEvent& event) = 0;
    virtual void OnMouseHover(const IMouseEvent& event) = 0;
    // The event may carry no position.
    virtual void OnMouseLeave(const IEvent& event) = 0;
    virtual void OnMouseDrag(const IMouseEvent& event) = 0;
    virtual void OnMouseWheel(const IMouseWheelEvent& event) = 0;
    virtual ~IMouseTarget() {}
};

class IKeyboardTarget
{
public:
    // Raised only after WantsKey answered true.
    virtual void OnKeyDown(const IKeyEvent& event) = 0;
    virtual void OnKeyUp(const IKeyEvent& event) = 0;
    virtual void OnCharacter(const IKeyEvent& event) = 0;
    // False sends the key on to the platform's default handling (menus, host shortcuts).
    virtual bool WantsKey(const IKeyEvent& event) = 0;
    virtual void OnFocusGained(const IEvent& event) = 0;
    virtual void OnFocusLost(const IEvent& event) = 0;
    virtual ~IKeyboardTarget() {}
};

// Hands every operation to the parent target (none: dropped). Handlers override what they treat.
class CMouseTarget : public virtual IMouseTarget
{
public:
    explicit CMouseTarget(IMouseTarget* pParent = nullptr) : m_pParent(pParent) {}

    void OnLeftButtonDown(const IMouseEvent& event) override;
    void OnLeftButtonUp(const IMouseEvent& event) override;
    void OnLeftClick(const IMouseEvent& event) override;
    void OnLeftDoubleClick(const IMouseEvent& event) override;
    void OnRightButtonDown(const IMouseEvent& event) override;
    void OnRightButtonUp(const IMouseEvent& event) override;
    void OnRightClick(const IMouseEvent& event) override;
    void OnRightDoubleClick(const IMouseEvent& event) override;
    void OnMouseEnter(const IMouseEvent& event) override;
    void OnMouseMove(const IMouseEvent& event) override;
    void OnMouseHover(const IMouseEvent& event) override;
    void OnMouseLeave(const IEvent& event) override;
    void OnMouseDrag(const IMouseEvent& event) override;
    void OnMouseWheel(const IMouseWheelEvent& event) override;

    IMouseTarget* GetParentTarget() const { return m_pParent; }

private:
    IMouseTarget* m_pParent;  // not owned
};

class CKeyboardTarget : public virtual IKeyboardTarget
{
public:
    explicit CKeyboardTarget(IKeyboardTarget* pParent = nullptr) : m_pParent(pParent) {}

    void OnKeyDown(const IKeyEvent& event) override;
    void OnKeyUp(const IKeyEvent& event) override;
    void OnCharacter(const IKeyEvent& event) override;
    // The parent's answer; false without a parent.
    bool WantsKey(const IKeyEvent& event) override;
    void OnFocusGained(const IEvent& event) override;
    void OnFocusLost(const IEvent& event) override;

    IKeyboardTarget* GetParentTarget() const { return m_pParent; }

private:
    IKeyboardTarget* m_pParent;  // not owned
};

// The default mouse target of a native widget: presses, releases, clicks, drags and the wheel go to the
// platform's own handling; enter, move, leave and the right click are dropped.
class CNativeMouseTarget : public virtual IMouseTarget
{
public:
    explicit CNativeMouseTarget(IWindowProc* pWindowProc) : m_pWindowProc(pWindowProc) {}

    void OnLeftButtonDown(const IMouseEvent& event) override { Default(event); }
    void OnLeftButtonUp(const IMouseEvent& event) override { Default(event); }
    void OnLeftClick(const IMouseEvent& event) override { Default(event); }
    void OnLeftDoubleClick(const IMouseEvent& event) override { Default(event); }
    void OnRightButtonDown(const IMouseEvent& event) override { Default(event); }
    void OnRightButtonUp(const IMouseEvent& event) override { Default(event); }
    void OnRightClick(const IMouseEvent&) override {}
    void OnRightDoubleClick(const IMouseEvent& event) override { Default(event); }
    void OnMouseEnter(const IMouseEvent&) override {}
    void OnMouseMove(const IMouseEvent&) override {}
    void OnMouseHover(const IMouseEvent& event) override { Default(event); }
    void OnMouseLeave(const IEvent&) override {}
    void OnMouseDrag(const IMouseEvent& event) override { Default(event); }
    void OnMouseWheel(const IMouseWheelEvent& event) override { Default(event); }

private:
    void Default(const IEvent& event);
    IWindowProc* m_pWindowProc;  // not owned
};

// The default keyboard target of a native widget: wants no key, hands every notification to the
// platform's own handling.
class CNativeKeyboardTarget : public virtual IKeyboardTarget
{
public:
    explicit CNativeKeyboardTarget(IWindowProc* pWindowProc) : m_pWindowProc(pWindowProc) {}

    void OnKeyDown(const IKeyEvent& event) override { Default(event); }
    void OnKeyUp(const IKeyEvent& event) override { Default(event); }
    void OnCharacter(const IKeyEvent& event) override { Default(event); }
    bool WantsKey(const IKeyEvent&) override { return false; }
    void OnFocusGained(const IEvent& event) override { Default(event); }
    void OnFocusLost(const IEvent& event) override { Default(event); }

private:
    void Default(const IEvent& event);
    IWindowProc* m_pWindowProc;  // not owned
};

namespace Private
{

// A mouse event seen from a child: the position moved by an offset, everything else as the wrapped event.
class CTranslatedMouseEvent : public virtual IMouseEvent
{
public:
    explicit CTranslatedMouseEvent(const IMouseEvent& event) : m_Event(event) {}

    INativeEvent& GetNativeEvent() const override { return m_Event.GetNativeEvent(); }
    Tarsk::Core::C2DPoint GetPosition() const override
    {
        const Tarsk::Core::C2DPoint position = m_Event.GetPosition();
        return Tarsk::Core::C2DPoint(position.x + offset.x, position.y + offset.y);
    }
    bool IsModifierKeyDown(int32_t index) const override { return m_Event.IsModifierKeyDown(index); }
    bool IsButtonDown(int32_t index) const override { return m_Event.IsButtonDown(index); }
    bool IsAnyButtonDown() const override { return m_Event.IsAnyButtonDown(); }

    // Added to the wrapped position.
    Tarsk::Core::C2DPoint offset;

private:
    const IMouseEvent& m_Event;
};

// An event that carries only its native event (leave notifications without a position).
class CEvent : public virtual IEvent
{
public:
    explicit CEvent(INativeEvent* pNativeEvent) : m_pNativeEvent(pNativeEvent) {}
    INativeEvent& GetNativeEvent() const override { return m_pNativeEvent ? *m_pNativeEvent : m_Dummy; }

private:
    INativeEvent* m_pNativeEvent;  // not owned
    mutable CDummyEvent m_Dummy;
};

}  // namespace Private

}  // namespace Tarsk::GUI
