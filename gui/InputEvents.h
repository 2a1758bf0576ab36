#pragma once
// Platform-neutral input events. Events are made on the stack by the code that raises them and are
// valid only during the call; a receiver never keeps one.

#include <cstdint>

#include "core/Geometry.h"

namespace Tarsk::GUI
{

class INativeEvent;

// Key codes that skin widgets compare with; the values are fixed.
enum EKeyCode : int32_t
{
    KeyCharacter = 0,  // the key means its character (GetCharacter)
    KeyReturn = 1,
    KeySpace = 2,
    KeyTab = 3,
    KeyEscape = 4,
    KeyShift = 5,
    KeyAlt = 6,  // also the menu key
    KeyUp = 7,
    KeyDown = 8,
    KeyLeft = 9,
    KeyRight = 10,
    KeyPageUp = 11,
    KeyPageDown = 12,
    KeyDelete = 13,  // forward delete
    KeyBackspace = 14,
    KeyOther = 15,
};

// Modifier indices of IsModifierKeyDown; other indices answer false.
enum EModifierKey : int32_t
{
    ModifierAlt = 0,
    ModifierShift = 1,
    ModifierControl = 2,
};

// Button indices of IsButtonDown; other indices answer false.
enum EMouseButton : int32_t
{
    ButtonLeft = 0,
    ButtonRight = 1,
    ButtonMiddle = 2,
};

class IEvent
{
public:
    // The platform event behind this one; an empty event when there is none.
    virtual INativeEvent& GetNativeEvent() const = 0;
    virtual ~IEvent() = default;
};

// The platform's message behind an event: what the default handling needs.
class INativeEvent
{
public:
    // Runs the platform's implementation of the message on the receiver, as the given class record
    // implements it (nothing when it does not, or without class or message).
    virtual void CallDefault(void* pSuperclass) = 0;
    // The receiving view or window.
    virtual void* GetNativeObject() const = 0;
    // The message; null for none.
    virtual const char* GetSelector() const = 0;
    // The platform input event of an input message; null for other kinds.
    virtual void* GetNativeArgument() const = 0;
    // The rectangle of a draw message, the point of a hit-test message; null for other kinds.
    virtual void* GetNativeData() const = 0;
    virtual ~INativeEvent() = default;
};

class IPositionEvent : public virtual IEvent
{
public:
    // Integer pixels from the top left of the receiving widget, y down.
    virtual Tarsk::Core::C2DPoint GetPosition() const = 0;
};

class IMouseEvent : public virtual IPositionEvent
{
public:
    virtual bool IsModifierKeyDown(int32_t index) const = 0;
    virtual bool IsButtonDown(int32_t index) const = 0;
    virtual bool IsAnyButtonDown() const = 0;
};

class IMouseWheelEvent : public virtual IEvent
{
public:
    // Notches, positive away from the user.
    virtual int32_t GetWheelDelta() const = 0;
    virtual bool IsModifierKeyDown(int32_t index) const = 0;
};

class IKeyEvent : public virtual IEvent
{
public:
    virtual int32_t GetKeyCode() const = 0;
    // The event's one character truncated to 8 bits; -1 when it has none or several.
    virtual int32_t GetCharacter() const = 0;
    virtual bool IsModifierKeyDown(int32_t index) const = 0;
    virtual int32_t GetRepeatCount() const = 0;
};

class ISizeEvent : public virtual IEvent
{
public:
    virtual Tarsk::Core::C2DSize GetSize() const = 0;
};

class IWindowCreateEvent : public virtual IEvent
{
public:
    // Where the widget or window is created.
    virtual Tarsk::Core::C2DRectangle GetRectangle() const = 0;
};

class IEnableEvent : public virtual IEvent
{
public:
    virtual bool IsEnabled() const = 0;
};

namespace Private
{

// The empty event: no native object, no message, no data, and a default handling that does nothing.
class CDummyEvent : public virtual IEvent, public virtual INativeEvent
{
public:
    INativeEvent& GetNativeEvent() const override { return const_cast<CDummyEvent&>(*this); }
    void CallDefault(void*) override {}
    void* GetNativeObject() const override { return nullptr; }
    const char* GetSelector() const override { return nullptr; }
    void* GetNativeArgument() const override { return nullptr; }
    void* GetNativeData() const override { return nullptr; }
};

}  // namespace Private

}  // namespace Tarsk::GUI
