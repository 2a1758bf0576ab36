/*
 * Checks how mouse, keyboard and widget events travel through chains of targets, using fake events
 * so that no display is needed. A target passes an operation to its parent or delegate, and the
 * answer comes back along the same way. At the end of a chain an operation is recorded, dropped,
 * or handed to a window procedure for default handling. The fakes below give fixed answers, so a
 * changed result points to the forwarding.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/InputTargets.h"
#include "gui/WidgetInterfaces.h"

using Tarsk::Core::C2DPoint;
using namespace Tarsk::GUI;

namespace
{

// Reports Shift and the right button as down and the others as up. The mix of true and false
// answers lets a test notice a wrapper that swaps or invents an index.
class CTargetMouseEvent : public virtual IMouseEvent
{
public:
    explicit CTargetMouseEvent(C2DPoint position) : m_Position(position) {}
    INativeEvent& GetNativeEvent() const override { return m_Dummy; }
    C2DPoint GetPosition() const override { return m_Position; }
    bool IsModifierKeyDown(int32_t index) const override { return index == ModifierShift; }
    bool IsButtonDown(int32_t index) const override { return index == ButtonRight; }
    bool IsAnyButtonDown() const override { return true; }

private:
    C2DPoint m_Position;
    // Mutable because the const GetNativeEvent has to hand out a non-const reference.
    mutable Private::CDummyEvent m_Dummy;
};

class CFakeKeyEvent : public virtual IKeyEvent
{
public:
    explicit CFakeKeyEvent(int32_t code) : m_Code(code) {}
    INativeEvent& GetNativeEvent() const override { return m_Dummy; }
    int32_t GetKeyCode() const override { return m_Code; }
    int32_t GetCharacter() const override { return -1; }
    bool IsModifierKeyDown(int32_t) const override { return false; }
    int32_t GetRepeatCount() const override { return 1; }

private:
    int32_t m_Code;
    mutable Private::CDummyEvent m_Dummy;
};

// Records every operation that reaches it.
class CRecordingMouseTarget : public CMouseTarget
{
public:
    std::vector<std::string> log;
    void OnLeftButtonDown(const IMouseEvent&) override { log.push_back("down"); }
    void OnLeftClick(const IMouseEvent&) override { log.push_back("click"); }
    void OnMouseLeave(const IEvent&) override { log.push_back("leave"); }
    void OnMouseWheel(const IMouseWheelEvent&) override { log.push_back("wheel"); }
};

class CWantsEscape : public CKeyboardTarget
{
public:
    bool WantsKey(const IKeyEvent& event) override { return event.GetKeyCode() == KeyEscape; }
};

class CCountingWindowProc : public IWindowProc
{
public:
    int32_t count = 0;
    void DefaultProc(INativeEvent&) override { ++count; }
};

class CEventsTarget : public CNativeWidgetEventsHandler
{
public:
    CEventsTarget() : CNativeWidgetEventsHandler(nullptr) {}
    // Starts as false, the opposite of what the default handler answers, so a target that ignored
    // its delegate would be noticed.
    bool answer = false;
    bool OnOpen(const IWindowCreateEvent&) override { return answer; }
};

class CFakeCreateEvent : public virtual IWindowCreateEvent
{
public:
    INativeEvent& GetNativeEvent() const override { return m_Dummy; }
    Tarsk::Core::C2DRectangle GetRectangle() const override { return {}; }

private:
    mutable Private::CDummyEvent m_Dummy;
};

}  // namespace

TEST(InputTargets, MouseTargetForwardsToItsParentAndDropsWithoutOne)
{
    CTargetMouseEvent event(C2DPoint(3, 4));
    Private::CEvent leave(nullptr);
    CRecordingMouseTarget parent;
    CMouseTarget child(&parent);
    child.OnLeftButtonDown(event);
    child.OnLeftClick(event);
    child.OnMouseLeave(leave);
    child.OnRightClick(event);  // the parent does not treat it: dropped there
    // Compares the order as well as the content; the right click leaves no entry because the
    // recording parent does not override it.
    EXPECT_EQ(parent.log, (std::vector<std::string>{"down", "click", "leave"}));

    // Without a parent every one of the fourteen operations is dropped quietly.
    CMouseTarget orphan;
    orphan.OnLeftButtonDown(event);
    orphan.OnLeftButtonUp(event);
    orphan.OnLeftClick(event);
    orphan.OnLeftDoubleClick(event);
    orphan.OnRightButtonDown(event);
    orphan.OnRightButtonUp(event);
    orphan.OnRightClick(event);
    orphan.OnRightDoubleClick(event);
    orphan.OnMouseEnter(event);
    orphan.OnMouseMove(event);
    orphan.OnMouseHover(event);
    orphan.OnMouseLeave(leave);
    orphan.OnMouseDrag(event);
    EXPECT_EQ(orphan.GetParentTarget(), nullptr);
}

TEST(InputTargets, KeyboardChainAnswersWhatItsLastTargetAnswers)
{
    // Built from the end of the chain to its start, since each target points to the next. The
    // locals are destroyed in reverse, so no target outlives the one it points to.
    CWantsEscape last;
    CKeyboardTarget middle(&last);
    CKeyboardTarget first(&middle);
    EXPECT_TRUE(first.WantsKey(CFakeKeyEvent(KeyEscape)));
    EXPECT_FALSE(first.WantsKey(CFakeKeyEvent(KeyReturn)));
    CKeyboardTarget orphan;
    EXPECT_FALSE(orphan.WantsKey(CFakeKeyEvent(KeyEscape)));
}

TEST(InputTargets, NativeTargetsHandTheirShareToTheDefaultHandling)
{
    CCountingWindowProc proc;
    CNativeMouseTarget mouse(&proc);
    CNativeKeyboardTarget keyboard(&proc);
    // The braces matter: with round ones, event(C2DPoint()) would be parsed as the declaration of
    // a function.
    CTargetMouseEvent event{C2DPoint()};
    Private::CEvent plain(nullptr);

    // Enter, move, leave and the right click stay with the widget.
    mouse.OnMouseEnter(event);
    mouse.OnMouseMove(event);
    mouse.OnMouseLeave(plain);
    mouse.OnRightClick(event);
    EXPECT_EQ(proc.count, 0);
    mouse.OnLeftButtonDown(event);
    mouse.OnLeftButtonUp(event);
    mouse.OnLeftClick(event);
    mouse.OnLeftDoubleClick(event);
    mouse.OnRightButtonDown(event);
    mouse.OnRightButtonUp(event);
    mouse.OnRightDoubleClick(event);
    mouse.OnMouseHover(event);
    mouse.OnMouseDrag(event);
    // One call to the default handling for each of the nine operations since the last check.
    EXPECT_EQ(proc.count, 9);

    const CFakeKeyEvent key(KeyCharacter);
    EXPECT_FALSE(keyboard.WantsKey(key));
    keyboard.OnKeyDown(key);
    keyboard.OnKeyUp(key);
    keyboard.OnCharacter(key);
    keyboard.OnFocusGained(plain);
    keyboard.OnFocusLost(plain);
    // The keyboard target shares the procedure, so the count goes on from 9: five notifications
    // make 14. WantsKey is a question and adds nothing.
    EXPECT_EQ(proc.count, 14);
}

TEST(InputTargets, TranslatedEventMovesOnlyThePosition)
{
    CTargetMouseEvent event(C2DPoint(15, 25));
    Private::CTranslatedMouseEvent translated(event);
    EXPECT_EQ(translated.GetPosition(), C2DPoint(15, 25));
    // The offset is added to the original position: 15 - 10 = 5 and 25 - 20 = 5. Until it is set,
    // the position passes through unchanged.
    translated.offset = C2DPoint(-10, -20);
    EXPECT_EQ(translated.GetPosition(), C2DPoint(5, 5));
    EXPECT_TRUE(translated.IsButtonDown(ButtonRight));
    EXPECT_FALSE(translated.IsButtonDown(ButtonLeft));
    EXPECT_TRUE(translated.IsModifierKeyDown(ModifierShift));
    EXPECT_TRUE(translated.IsAnyButtonDown());
    // Compares addresses: the fake holds its native event as a member, so a wrapper around a copy
    // of the fake would return a different one.
    EXPECT_EQ(&translated.GetNativeEvent(), &event.GetNativeEvent());
}

TEST(InputTargets, EventsTargetDelegatesTheOpenAnswerUnchanged)
{
    CEventsTarget delegate;
    CWidgetEventsTarget target(&delegate);
    CFakeCreateEvent create;
    EXPECT_FALSE(target.OnOpen(create));
    // Changed after the target was built, so the target has to ask its delegate at each opening.
    delegate.answer = true;
    EXPECT_TRUE(target.OnOpen(create));

    // The default events target lets every creation go on.
    CNativeWidgetEventsHandler handler(nullptr);
    EXPECT_TRUE(handler.OnOpen(create));
}

TEST(InputTargets, EmptyEventHasNothingBehindIt)
{
    Private::CDummyEvent dummy;
    EXPECT_EQ(&dummy.GetNativeEvent(), static_cast<INativeEvent*>(&dummy));
    EXPECT_EQ(dummy.GetNativeObject(), nullptr);
    EXPECT_EQ(dummy.GetSelector(), nullptr);
    EXPECT_EQ(dummy.GetNativeData(), nullptr);
    dummy.CallDefault(nullptr);  // does nothing
    // An event made from null still returns a usable native event reference, one whose selector is
    // null.
    Private::CEvent event(nullptr);
    EXPECT_EQ(event.GetNativeEvent().GetSelector(), nullptr);
}
