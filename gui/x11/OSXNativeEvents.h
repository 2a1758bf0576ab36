#pragma once
// Event objects over the X11 layer's messages. A native view's overridden method wraps its message
// into a message event and hands it to the framework widget, which may let it reach the default
// behaviour (CallDefault with the superclass record); input messages also become the neutral input
// events, built from the X event.

#include <cstdint>

#include "core/Geometry.h"
#include "gui/InputEvents.h"

union _XEvent;

namespace Tarsk::GUI
{

class CX11Class;
class CX11Object;
class CX11View;

namespace Private
{

// A message without argument: the receiver and the selector.
class COSXNativeEvent : public virtual IEvent, public virtual INativeEvent
{
public:
    COSXNativeEvent(CX11Object* pReceiver, const char* selector) : m_pReceiver(pReceiver), m_Selector(selector) {}

    INativeEvent& GetNativeEvent() const override { return const_cast<COSXNativeEvent&>(*this); }
    // Sends the message to the receiver through the class record's implementation, when the record
    // responds to it.
    void CallDefault(void* pSuperclass) override;
    void* GetNativeObject() const override { return m_pReceiver; }
    const char* GetSelector() const override { return m_Selector; }
    void* GetNativeArgument() const override { return nullptr; }
    void* GetNativeData() const override { return nullptr; }

    CX11Object* GetReceiver() const { return m_pReceiver; }

protected:
    // The argument the message is sent with, and what to keep of the answer.
    virtual void* GetMessageArgument() { return nullptr; }
    virtual void KeepResult(intptr_t) {}

private:
    CX11Object* m_pReceiver;
    const char* m_Selector;
};

class COSXNativeBoolReturnEvent : public COSXNativeEvent
{
public:
    using COSXNativeEvent::COSXNativeEvent;
    bool GetResult() const { return m_bResult; }
    void SetResult(bool bResult) { m_bResult = bResult; }

protected:
    void KeepResult(intptr_t result) override { m_bResult = result != 0; }

private:
    bool m_bResult = false;
};

class COSXNativeBoolEvent : public COSXNativeEvent
{
public:
    COSXNativeBoolEvent(CX11Object* pReceiver, const char* selector, bool bValue)
        : COSXNativeEvent(pReceiver, selector), m_bValue(bValue)
    {
    }
    bool GetValue() const { return m_bValue; }

protected:
    void* GetMessageArgument() override { return &m_bValue; }

private:
    bool m_bValue;
};

// An input message with its X event.
class COSXNativeNSEvent : public COSXNativeEvent
{
public:
    COSXNativeNSEvent(CX11Object* pReceiver, const char* selector, _XEvent* pEvent)
        : COSXNativeEvent(pReceiver, selector), m_pEvent(pEvent)
    {
    }
    void CallDefault(void* pSuperclass) override;
    void* GetNativeArgument() const override { return m_pEvent; }

    _XEvent* GetXEvent() const { return m_pEvent; }
    // False keeps the event from the default handling.
    void SetPassOn(bool bPassOn) { m_bPassOn = bPassOn; }
    bool GetPassOn() const { return m_bPassOn; }
    // Our own click count of a button press (CX11ClickCounter); 0 for other events.
    int32_t GetClickCount() const { return m_ClickCount; }
    void SetClickCount(int32_t count) { m_ClickCount = count; }

protected:
    void* GetMessageArgument() override { return m_pEvent; }

private:
    _XEvent* m_pEvent;
    bool m_bPassOn = true;
    int32_t m_ClickCount = 0;
};

class COSXNativeDrawEvent : public COSXNativeEvent
{
public:
    COSXNativeDrawEvent(CX11Object* pReceiver, const char* selector, const Tarsk::Core::C2DRectangle& dirty)
        : COSXNativeEvent(pReceiver, selector), m_Dirty(dirty)
    {
    }
    void* GetNativeData() const override { return const_cast<Tarsk::Core::C2DRectangle*>(&m_Dirty); }

protected:
    void* GetMessageArgument() override { return &m_Dirty; }

private:
    Tarsk::Core::C2DRectangle m_Dirty;
};

class COSXNativeHitTestEvent : public COSXNativeEvent
{
public:
    // The point is in the receiver's parent coordinates.
    COSXNativeHitTestEvent(CX11Object* pReceiver, const char* selector, const Tarsk::Core::C2DPoint& point)
        : COSXNativeEvent(pReceiver, selector), m_Point(point)
    {
    }
    void* GetNativeData() const override { return const_cast<Tarsk::Core::C2DPoint*>(&m_Point); }
    CX11View* GetResult() const { return m_pResult; }
    void SetResult(CX11View* pResult) { m_pResult = pResult; }

protected:
    void* GetMessageArgument() override { return &m_Point; }
    void KeepResult(intptr_t result) override;

private:
    Tarsk::Core::C2DPoint m_Point;
    CX11View* m_pResult = nullptr;
};

class COSXNativeNotificationEvent : public COSXNativeEvent
{
public:
    COSXNativeNotificationEvent(CX11Object* pReceiver, const char* selector, void* pNotification)
        : COSXNativeEvent(pReceiver, selector), m_pNotification(pNotification)
    {
    }

protected:
    void* GetMessageArgument() override { return m_pNotification; }

private:
    void* m_pNotification;
};

class COSXNativeShouldCloseEvent : public COSXNativeEvent
{
public:
    COSXNativeShouldCloseEvent(CX11Object* pReceiver, const char* selector, CX11Object* pSender)
        : COSXNativeEvent(pReceiver, selector), m_pSender(pSender)
    {
    }
    // The framework's answer; the default handling's answer is not kept.
    bool GetResult() const { return m_bResult; }
    void SetResult(bool bResult) { m_bResult = bResult; }

protected:
    void* GetMessageArgument() override { return m_pSender; }

private:
    CX11Object* m_pSender;
    bool m_bResult = true;
};

// Input events -----------------------------------------------------------------------------------

// Modifier state of an X event (before the event, as X reports it): 0 Alt (Mod1), 1 Shift, 2 Control.
bool IsX11ModifierDown(const _XEvent* pEvent, int32_t index);
// The key code of a key press or release; 15 for other events.
int32_t GetX11KeyCode(const _XEvent* pEvent);
// The key's one character truncated to 8 bits; -1 for none, several, or not a key event.
int32_t GetX11KeyCharacter(const _XEvent* pEvent);

class COSXMouseEvent : public virtual IMouseEvent
{
public:
    // Button states: left, third (middle), right.
    COSXMouseEvent(COSXNativeNSEvent& nativeEvent, bool bLeft, bool bThird, bool bRight)
        : m_NativeEvent(nativeEvent), m_bLeft(bLeft), m_bThird(bThird), m_bRight(bRight)
    {
    }
    INativeEvent& GetNativeEvent() const override { return m_NativeEvent; }
    // The X event's pointer position in the receiving view; (0, 0) without a view or event.
    Tarsk::Core::C2DPoint GetPosition() const override;
    bool IsModifierKeyDown(int32_t index) const override;
    bool IsButtonDown(int32_t index) const override;
    bool IsAnyButtonDown() const override;
    int32_t GetClickCount() const { return m_NativeEvent.GetClickCount(); }

private:
    COSXNativeNSEvent& m_NativeEvent;
    bool m_bLeft, m_bThird, m_bRight;
};

// Also a position event: the pointer's place decides which light widget the wheel turns.
class COSXMouseWheelEvent : public virtual IMouseWheelEvent, public virtual IPositionEvent
{
public:
    explicit COSXMouseWheelEvent(COSXNativeNSEvent& nativeEvent) : m_NativeEvent(nativeEvent) {}
    INativeEvent& GetNativeEvent() const override { return m_NativeEvent; }
    // The pointer's position in the receiving view, as for a mouse event.
    Tarsk::Core::C2DPoint GetPosition() const override;
    // Button 4 one notch up (+1), button 5 one down (-1); sideways buttons and other events 0.
    int32_t GetWheelDelta() const override;
    bool IsModifierKeyDown(int32_t index) const override;

private:
    COSXNativeNSEvent& m_NativeEvent;
};

class COSXKeyEvent : public virtual IKeyEvent
{
public:
    explicit COSXKeyEvent(COSXNativeNSEvent& nativeEvent) : m_NativeEvent(nativeEvent) {}
    INativeEvent& GetNativeEvent() const override { return m_NativeEvent; }
    int32_t GetKeyCode() const override;
    int32_t GetCharacter() const override;
    bool IsModifierKeyDown(int32_t index) const override;
    int32_t GetRepeatCount() const override { return 1; }

private:
    COSXNativeNSEvent& m_NativeEvent;
};

// A modifier key (5 shift, 6 alt) that went down or up; the default handling gets nothing of it.
class COSXModifierKeyEvent : public virtual IKeyEvent
{
public:
    COSXModifierKeyEvent(const COSXNativeNSEvent& nativeEvent, int32_t keyCode)
        : m_pEvent(nativeEvent.GetXEvent()), m_KeyCode(keyCode)
    {
    }
    INativeEvent& GetNativeEvent() const override { return m_Dummy; }
    int32_t GetKeyCode() const override { return m_KeyCode; }
    int32_t GetCharacter() const override { return -1; }
    bool IsModifierKeyDown(int32_t index) const override { return IsX11ModifierDown(m_pEvent, index); }
    int32_t GetRepeatCount() const override { return 1; }

private:
    const _XEvent* m_pEvent;
    int32_t m_KeyCode;
    mutable CDummyEvent m_Dummy;
};

// A view moved: its new origin in its parent, top-left.
class COSXPositionEvent : public virtual IPositionEvent
{
public:
    explicit COSXPositionEvent(const Tarsk::Core::C2DPoint& origin) : m_Origin(origin) {}
    INativeEvent& GetNativeEvent() const override { return m_Dummy; }
    Tarsk::Core::C2DPoint GetPosition() const override { return m_Origin; }

private:
    Tarsk::Core::C2DPoint m_Origin;
    mutable CDummyEvent m_Dummy;
};

class COSXSizeEvent : public virtual ISizeEvent
{
public:
    explicit COSXSizeEvent(const Tarsk::Core::C2DSize& size) : m_Size(size) {}
    INativeEvent& GetNativeEvent() const override { return m_Dummy; }
    Tarsk::Core::C2DSize GetSize() const override { return m_Size; }

private:
    Tarsk::Core::C2DSize m_Size;
    mutable CDummyEvent m_Dummy;
};

class COSXOpenEvent : public virtual IWindowCreateEvent
{
public:
    explicit COSXOpenEvent(const Tarsk::Core::C2DRectangle& rectangle) : m_Rectangle(rectangle) {}
    INativeEvent& GetNativeEvent() const override { return m_Dummy; }
    Tarsk::Core::C2DRectangle GetRectangle() const override { return m_Rectangle; }

private:
    Tarsk::Core::C2DRectangle m_Rectangle;
    mutable CDummyEvent m_Dummy;
};

class COSXEnableEvent : public virtual IEnableEvent
{
public:
    explicit COSXEnableEvent(COSXNativeBoolEvent& nativeEvent) : m_NativeEvent(nativeEvent) {}
    INativeEvent& GetNativeEvent() const override { return m_NativeEvent; }
    bool IsEnabled() const override { return m_NativeEvent.GetValue(); }

private:
    COSXNativeBoolEvent& m_NativeEvent;
};

}  // namespace Private

// Click counting of our own: a press continues the series of the previous one when it is the same
// button on the same view, at most 400 ms later and at most 4 pixels away (screen coordinates).
class CX11ClickCounter
{
public:
    static constexpr uint32_t kMaxIntervalMs = 400;
    static constexpr int32_t kMaxDistance = 4;

    // The counter of the library's loop.
    static CX11ClickCounter& Get();

    // Counts a press (time is the X server's milliseconds) and answers its click count, from 1.
    int32_t Press(uint32_t button, const void* pView, unsigned long timeMs, int32_t xRoot, int32_t yRoot);
    // The count of the last press (for its release); 0 before any.
    int32_t GetLastCount() const { return m_Count; }
    // The next press starts a new series (the view went away, a modal loop began).
    void Reset() { m_Count = 0; }

private:
    uint32_t m_Button = 0;
    const void* m_pView = nullptr;
    unsigned long m_Time = 0;
    int32_t m_X = 0, m_Y = 0;
    int32_t m_Count = 0;
};

}  // namespace Tarsk::GUI
