/*
 * Checks that a control bound to an action passes on the action's changes, can be moved to another
 * action and leaves no listener behind, and that a system button shows its action's name and
 * enabled state. The first tests need no window: commands added as listeners write names into a
 * journal, which records the events and their order. The last test creates the button on screen,
 * clicks it and reads pixels back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActionsTestSupport.h"
#include "datamodel/Action.h"
#include "tests/gui/NativeControlsSupport.h"
#include "widgets/ActionControl.h"

using Tarsk::Core::C2DPoint;
using Tarsk::DataModel::Controls::CActionControl;
using Tarsk::DataModel::GUIWidgets::CGUISysActionButton;
using Tarsk::DataModel::Objects::CAction;
using ActionsTest::CJournalCommand;
using Journal = std::vector<std::string>;

namespace
{

// The control's three events, in the order they fire.
class CControlEvents
{
public:
    explicit CControlEvents(CActionControl& control) : m_control(control)
    {
        control.GetActionChangedEvent().AddListener(m_action);
        control.GetEnableChangedEvent().AddListener(m_enable);
        control.GetInfoChangedEvent().AddListener(m_info);
    }
    // The listeners are members of this object, so they are taken off before they are destroyed.
    // The control must outlive this object, so declare it first.
    ~CControlEvents()
    {
        m_control.GetActionChangedEvent().RemoveAllListeners(&m_action);
        m_control.GetEnableChangedEvent().RemoveAllListeners(&m_enable);
        m_control.GetInfoChangedEvent().RemoveAllListeners(&m_info);
    }
    // Declared ahead of the commands, which keep a reference to it, so it is built before them and
    // destroyed after them.
    Journal journal;

private:
    CActionControl& m_control;
    CJournalCommand m_action{journal, "action"};
    CJournalCommand m_enable{journal, "enable"};
    CJournalCommand m_info{journal, "info"};
};

// Each row: whether the old and the new action are enabled, and the events a re-connection fires.
TEST(ActionControl, ReconnectFiresActionEnableAndInfoChangesInOrder)
{
    struct Case
    {
        bool oldEnabled;
        bool newEnabled;
        Journal events;
    };
    // "enable" is expected only where the two flags differ. "action" and "info" are expected in
    // each row, even though both actions still have the same default name.
    const Case cases[] = {
        {true, false, {"action", "enable", "info"}},
        {true, true, {"action", "info"}},
        {false, true, {"action", "enable", "info"}},
        {false, false, {"action", "info"}},
    };
    for (const Case& c : cases)
    {
        CAction oldAction, newAction;
        oldAction.SetEnabled(c.oldEnabled);
        newAction.SetEnabled(c.newEnabled);
        // Declared after both actions, so it is destroyed while they still exist.
        CActionControl control(oldAction);
        CControlEvents events(control);
        control.Connect(newAction);
        EXPECT_EQ(events.journal, c.events) << c.oldEnabled << " -> " << c.newEnabled;
        EXPECT_EQ(&control.GetAction(), &newAction);
        EXPECT_EQ(control.IsEnabled(), c.newEnabled);

        // Only the new action is followed from now on.
        events.journal.clear();
        // Toggling, rather than setting a fixed value, makes a real change in each row, so a
        // listener left on the old action would show in the journal.
        oldAction.SetEnabled(!oldAction.IsEnabled());
        oldAction.GetInfo().SetName("old");
        EXPECT_TRUE(events.journal.empty());
        newAction.SetEnabled(!newAction.IsEnabled());
        newAction.GetInfo().SetName("new");
        // No "action" here: the connection stays, and only the state of the connected action
        // changes.
        EXPECT_EQ(events.journal, (Journal{"enable", "info"}));
    }
}

TEST(ActionControl, ControlGoneBeforeItsActionLeavesNoListener)
{
    CAction action;
    {
        CActionControl control(action);
        EXPECT_EQ(dynamic_cast<Tarsk::Core::CEventProvider*>(action.GetEnableChangedEvent())->GetListenersCount(), 1);
    }
    EXPECT_EQ(dynamic_cast<Tarsk::Core::CEventProvider*>(action.GetEnableChangedEvent())->GetListenersCount(), 0);
    action.SetEnabled(false);  // nothing dangling to notify
    action.GetInfo().SetName("renamed");
}

TEST(SysActionButton, FollowsTheActionWithoutAWindow)
{
    Journal journal;
    CAction action(new CJournalCommand(journal, "run"), true);
    action.GetInfo().SetName("Render");
    action.SetEnabled(false);
    CAction other;  // outlives the button, which moves to it
    CGUISysActionButton button(action);
    EXPECT_EQ(button.GetSize(), Tarsk::Core::C2DSize(80, 25));
    EXPECT_FALSE(button.IsEnabled());
    EXPECT_STREQ(button.GetText(), "Render");
    button.OnClick();
    EXPECT_TRUE(journal.empty()) << "a disabled action does not run";
    action.SetEnabled(true);
    EXPECT_TRUE(button.IsEnabled());
    action.GetInfo().SetName("Go");
    EXPECT_STREQ(button.GetText(), "Go");

    // Moved to another action: the button follows that one.
    other.SetEnabled(false);
    // Set before the connection, so the button has to read the new action's state on connecting
    // and cannot rely on a later change event.
    other.GetInfo().SetName("Other");
    button.GetActionControl().Connect(other);
    EXPECT_FALSE(button.IsEnabled());
    EXPECT_STREQ(button.GetText(), "Other");
}

using SysActionButtonOnScreen = ControlsTest::ControlsOnScreen;

TEST_F(SysActionButtonOnScreen, DisabledWithItsActionRunsOnceOnAClickAndRelabels)
{
    MakeWindow(200, 80);
    Journal journal;
    CAction action(new CJournalCommand(journal, "run"), true);
    action.GetInfo().SetName("Export");
    action.SetEnabled(false);
    CGUISysActionButton button(action);
    button.SetPosition(C2DPoint(20, 20));
    ASSERT_TRUE(button.Create(Content()));
    Settle();
    Save("SysActionButtonDisabled");
    // The middle of the 80 × 25 button: 80 / 2 = 40 and 25 / 2 = 12.
    ClickAt(&button, 40, 12);
    EXPECT_TRUE(journal.empty());

    action.SetEnabled(true);
    Settle();
    ClickAt(&button, 40, 12);
    // A single entry shows both that this click ran the action once and that the click made while
    // disabled was not kept for later.
    EXPECT_EQ(journal, (Journal{"run"}));

    action.GetInfo().SetName("Export all");
    Settle();
    EXPECT_STREQ(button.GetText(), "Export all");
    Save("SysActionButtonRenamed");
    // The face is light when enabled and the title is drawn in dark ink somewhere across the middle row.
    int r, g, b;
    // Near the corner, away from the title, so this reads the face.
    PixelAt(&button, 4, 4, r, g, b);
    EXPECT_GT(r, 150);
    bool inked = false;
    // Where the strokes fall depends on the font, so one dark pixel anywhere from x = 10 to 69 is
    // enough, and the scan stops there.
    for (int x = 10; x < 70 && !inked; ++x)
    {
        PixelAt(&button, x, 12, r, g, b);
        inked = r < 100 && g < 100 && b < 100;
    }
    EXPECT_TRUE(inked) << "the title shows";
}

}  // namespace
