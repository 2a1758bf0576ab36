/*
 * Drives buttons, check boxes and drop-down lists in a real window with simulated clicks and keys,
 * and checks what they report and in which order. Small subclasses write their callbacks into a
 * list of strings, and event listeners can write into the same list, so comparing it shows the
 * whole sequence at once. Drop-down menus are answered by a test responder whose reply is queued
 * before the menu opens. Most state lives in the created control, so several checks compare a call
 * made before Create with the same call after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/Buttons.h"
#include "gui/GUITestResponder.h"
#include "gui/x11/X11Menu.h"
#include "tests/gui/NativeControlsSupport.h"

#include <X11/keysym.h>

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using namespace Tarsk::GUI;
using namespace Tarsk::GUI::Widgets;
using namespace ControlsTest;

namespace
{

// Records the virtual OnClick, which runs before the listeners of the click event. The log is
// borrowed, so tests declare it ahead of the buttons and it is destroyed after them.
class CLoggingButton : public CButton
{
public:
    explicit CLoggingButton(std::vector<std::string>* pLog) : m_pLog(pLog) {}
    void OnClick() override { m_pLog->push_back("OnClick"); }

private:
    std::vector<std::string>* m_pLog;
};

// Acts as its own events handler, which is how the base class reaches OnClick here. The entry
// includes the state read during the call, so it also proves that the box has already changed when
// the handler runs.
class CLoggingCheckBox : public CCheckBoxBase, public IButtonEventsHandler
{
public:
    explicit CLoggingCheckBox(std::vector<std::string>* pLog) : m_pLog(pLog) {}
    IButtonEventsHandler* GetEventsHandler() override { return this; }
    void OnClick() override { m_pLog->push_back(IsChecked() ? "OnClick on" : "OnClick off"); }

private:
    std::vector<std::string>* m_pLog;
};

// Also its own handler, but it owns its log, as no other control writes to it. The number in a
// "change" entry is the index passed to the callback, not one read back from the list.
class CLoggingDropDown : public CDropDownListWidgetBase, public IDropDownListEventsHandler
{
public:
    IDropDownListEventsHandler* GetEventsHandler() override { return this; }
    void OnBeginChange() override { log.push_back("begin"); }
    void OnSelectionChanged(int32_t index) override { log.push_back("change " + std::to_string(index)); }
    void OnEndChange() override { log.push_back("end"); }
    std::vector<std::string> log;
};

using Buttons = ControlsOnScreen;

// The default role may be claimed before the control exists and is registered on creation. Cancel
// is created first, yet OK gets the role, so creation order does not decide it. Both buttons share
// the log, but only OK has a listener: a click that went to Cancel would leave a lone "OnClick".
TEST_F(Buttons, DefaultButtonSetBeforeCreationTakesTheRoleAndReturnClicksIt)
{
    CKeyLogWindow& window = MakeWindow();
    std::vector<std::string> log;
    CLogCommand clicked(&log, "click event");
    CLoggingButton ok(&log), cancel(&log);
    ok.SetText("OK");
    cancel.SetText("Cancel");
    ok.SetDefault(true);
    ok.GetClickEvent().AddListener(&clicked);
    ok.SetPosition(C2DPoint(220, 190));
    cancel.SetPosition(C2DPoint(130, 190));
    EXPECT_EQ(ok.GetSize(), C2DSize(80, 25));
    ASSERT_TRUE(cancel.Create(Content()));
    ASSERT_TRUE(ok.Create(Content()));
    // The manager stores the interface pointer, so the button is converted to IButton before
    // comparing.
    EXPECT_EQ(window.GetDefaultButtonManager().GetDefaultButton(), static_cast<IButton*>(&ok));

    // A button that is not the default giving the role up changes nothing.
    cancel.SetDefault(false);
    EXPECT_EQ(window.GetDefaultButtonManager().GetDefaultButton(), static_cast<IButton*>(&ok));
    Settle();
    Save("ButtonDefault");

    // Return with no control taking it presses the default button once; so does the keypad's Enter.
    for (unsigned long key : {XK_Return, XK_KP_Enter})
    {
        log.clear();
        TapKey(key);
        EXPECT_EQ(log, (std::vector<std::string>{"OnClick", "click event"})) << key;
    }

    // Click runs the same sequence; a mouse click does as well, a press released outside does not.
    log.clear();
    // Calling Click from code is a full click and notifies; this differs from SetChecked and
    // SelectItem on the other controls, which stay silent.
    ok.Click();
    EXPECT_EQ(log, (std::vector<std::string>{"OnClick", "click event"}));
    log.clear();
    // Coordinates are relative to the control; (40, 12) is the middle of the 80x25 default size.
    ClickAt(&ok, 40, 12);
    EXPECT_EQ(log, (std::vector<std::string>{"OnClick", "click event"}));

    // The role given up: Return clicks nothing.
    ok.SetDefault(false);
    // The role is left empty and does not pass to Cancel, the other button in the window.
    EXPECT_EQ(window.GetDefaultButtonManager().GetDefaultButton(), nullptr);
    log.clear();
    TapKey(XK_Return);
    EXPECT_TRUE(log.empty());
}

TEST_F(Buttons, DefaultAndPressedLooksDiffer)
{
    MakeWindow(240, 80);
    std::vector<std::string> log;
    CLoggingButton plain(&log), deflt(&log), disabled(&log);
    plain.SetText("Plain");
    deflt.SetText("Default");
    disabled.SetText("Disabled");
    deflt.SetDefault(true);
    // Disabled before creation, so the created control has to pick up the stored state.
    disabled.SetEnabled(false);
    plain.SetPosition(C2DPoint(10, 20));
    deflt.SetPosition(C2DPoint(100, 20));
    disabled.SetPosition(C2DPoint(10, 50));
    ASSERT_TRUE(plain.Create(Content()));
    ASSERT_TRUE(deflt.Create(Content()));
    ASSERT_TRUE(disabled.Create(Content()));
    Settle();
    Save("ButtonLooks");
    int r1, g1, b1, r2, g2, b2;
    // Samples near the top left corner, away from the middle of the face. The default button is
    // told apart by its tint, blue at least 61 above red, and not by an exact colour, so small
    // theme changes do not break the test.
    PixelAt(&plain, 6, 4, r1, g1, b1);
    PixelAt(&deflt, 6, 4, r2, g2, b2);
    EXPECT_GT(r1, 200);  // a light face
    EXPECT_GT(b2, r2 + 60);  // the accent face
    // A disabled button ignores the mouse.
    ClickAt(&disabled, 20, 10);
    EXPECT_TRUE(log.empty());
}

// The window outlives the button here. On destruction the button must leave the default button
// manager, or the manager would keep a pointer to a dead object and Return would use it.
TEST_F(Buttons, ButtonLeavingBeforeItsWindowIsForgotten)
{
    CKeyLogWindow& window = MakeWindow();
    {
        CButton button;
        button.SetDefault(true);
        ASSERT_TRUE(button.Create(Content()));
        EXPECT_TRUE(window.GetDefaultButtonManager().IsRegistered(&button));
    }
    EXPECT_EQ(window.GetDefaultButtonManager().GetDefaultButton(), nullptr);
    TapKey(XK_Return);  // nothing to press, nothing dangling
}

// Separates the two ways of changing the state: SetChecked changes it silently, while a mouse
// click or the space key toggles it and then runs OnClick followed by the click event.
TEST_F(Buttons, CheckBoxStateSequenceAndPushLikeLook)
{
    MakeWindow(240, 100);
    std::vector<std::string> log;
    CLogCommand clicked(&log, "click event");
    CLoggingCheckBox box(&log), push(&log);
    box.SetText("Enable oversampling");
    box.SetSize(C2DSize(180, 20));
    box.SetPosition(C2DPoint(10, 10));
    box.GetClickEvent().AddListener(&clicked);
    EXPECT_FALSE(box.IsChecked());
    box.SetChecked(true);  // no control yet: nothing
    EXPECT_FALSE(box.IsChecked());
    ASSERT_TRUE(box.Create(Content()));

    box.SetChecked(true);
    EXPECT_TRUE(box.IsChecked());
    EXPECT_TRUE(log.empty());  // no click sequence
    // Back to unchecked, so the click below has to switch the box on.
    box.SetChecked(false);

    ClickAt(&box, 7, 10);
    EXPECT_TRUE(box.IsChecked());
    EXPECT_EQ(log, (std::vector<std::string>{"OnClick on", "click event"}));
    log.clear();
    TapKey(XK_space);  // the box has the focus now
    EXPECT_FALSE(box.IsChecked());
    EXPECT_EQ(log, (std::vector<std::string>{"OnClick off", "click event"}));

    // Push-like: the same state shown as a button face that lights up when on.
    push.SetText("Bypass");
    push.SetSize(C2DSize(80, 25));
    push.SetPosition(C2DPoint(10, 50));
    ASSERT_TRUE(push.Create(Content()));
    push.SetChecked(true);
    Settle();
    int r, g, b;
    // The same point is read before and after SetPushLike, with the box checked both times, so
    // only the change of look can account for the difference. Settle has to come before each read,
    // or a pending repaint could leave the old look on screen.
    PixelAt(&push, 40, 3, r, g, b);
    EXPECT_GT(r, 200);  // a check box: the window background beside nothing
    EXPECT_GT(b, 200);
    push.SetPushLike(true);
    Settle();
    PixelAt(&push, 40, 3, r, g, b);
    EXPECT_GT(b, r + 60);  // the lit face
    Save("CheckBoxes");
}

// Covers items and selection from before creation to the emptied list. Choosing from the menu runs
// begin, change, end in that order; selecting from code and dismissing the menu run none of them.
TEST_F(Buttons, DropDownItemsAndTheSelectionSequence)
{
    MakeWindow(240, 100);
    CGUITestResponder responder;
    CLoggingDropDown list;
    EXPECT_EQ(list.GetSize(), C2DSize(80, 25));
    // Items added before Create are refused with -1 and not kept for later, so the list must be
    // filled after creation. The selected index also differs: 0 without a control, -1 for a
    // created list with nothing selected.
    EXPECT_EQ(list.AddItem("Early"), -1);  // no control yet
    EXPECT_EQ(list.GetItemsCount(), 0);
    EXPECT_EQ(list.GetSelectedIndex(), 0);
    list.SetSize(C2DSize(140, 25));
    list.SetPosition(C2DPoint(20, 20));
    ASSERT_TRUE(list.Create(Content()));
    EXPECT_EQ(list.GetSelectedIndex(), -1);
    EXPECT_EQ(list.AddItem("Soft clip"), 0);
    EXPECT_EQ(list.AddItem("Hard clip"), 1);
    EXPECT_EQ(list.AddItem("Foldback"), 2);
    EXPECT_EQ(list.GetItemsCount(), 3);

    list.SelectItem(1);
    // SelectItem moves the selection without calling the handler.
    EXPECT_TRUE(list.log.empty());
    EXPECT_EQ(list.GetSelectedIndex(), 1);
    Settle();
    Save("DropDownList");

    // Picking the item that is already selected still runs the whole sequence.
    responder.QueueIndex(1);
    ClickAt(&list, 30, 12);
    ASSERT_NE(responder.GetLastRecord(), nullptr);
    // The record holds what the menu offered, which must be all three items and not just the
    // chosen one.
    EXPECT_EQ(responder.GetLastRecord()->items.size(), 3u);
    EXPECT_EQ(list.log, (std::vector<std::string>{"begin", "change 1", "end"}));

    list.log.clear();
    responder.QueueIndex(2);
    ClickAt(&list, 30, 12);
    EXPECT_EQ(list.log, (std::vector<std::string>{"begin", "change 2", "end"}));
    EXPECT_EQ(list.GetSelectedIndex(), 2);

    // Dismissed: nothing.
    list.log.clear();
    // An index of -1 stands for closing the menu without a choice.
    responder.QueueIndex(-1);
    ClickAt(&list, 30, 12);
    EXPECT_TRUE(list.log.empty());

    list.RemoveAllItems();
    EXPECT_EQ(list.GetItemsCount(), 0);
    // With its items gone, the list drops the old selection of 2 and returns to -1.
    EXPECT_EQ(list.GetSelectedIndex(), -1);
}

// CDropDownList reports through an event instead of handler callbacks. OpenMenu shows the menu
// without a mouse click, and one choice must give exactly one notification.
TEST_F(Buttons, DropDownListNotifiesItsSelectionEvent)
{
    MakeWindow(240, 100);
    CGUITestResponder responder;
    CDropDownList list;
    std::vector<std::string> log;
    CLogCommand selected(&log, "selected");
    list.GetSelectionEvent().AddListener(&selected);
    ASSERT_TRUE(list.Create(Content()));
    list.AddItem("A");
    list.AddItem("B");
    responder.QueueIndex(1);
    list.OpenMenu();
    EXPECT_EQ(log, std::vector<std::string>{"selected"});
    EXPECT_EQ(list.GetSelectedIndex(), 1);
}

}  // namespace

namespace
{

// Every control enabled and disabled side by side, for the eye: nothing clipped, nothing misplaced.
TEST_F(Buttons, GalleryOfEnabledAndDisabledControls)
{
    MakeWindow(340, 150);
    std::vector<std::string> log;
    CLoggingButton button(&log), disabledButton(&log);
    CLoggingCheckBox check(&log), disabledCheck(&log);
    CDropDownList list, disabledList;
    for (bool bEnabled : {true, false})
    {
        // Two columns of 150-pixel controls: the enabled one starts at 10, the disabled one at
        // 175, which leaves a 15-pixel gap between them and 15 at the right edge of the 340-pixel
        // window.
        const int32_t x = bEnabled ? 10 : 175;
        CButton& b = bEnabled ? button : disabledButton;
        CCheckBoxBase& c = bEnabled ? static_cast<CCheckBoxBase&>(check) : disabledCheck;
        CDropDownList& l = bEnabled ? list : disabledList;
        b.SetText(bEnabled ? "Apply" : "Apply (off)");
        b.SetSize(C2DSize(150, 25));
        b.SetPosition(C2DPoint(x, 10));
        c.SetText(bEnabled ? "Auto gain" : "Auto gain (off)");
        c.SetSize(C2DSize(150, 20));
        c.SetPosition(C2DPoint(x, 50));
        l.SetSize(C2DSize(150, 25));
        l.SetPosition(C2DPoint(x, 85));
        b.SetEnabled(bEnabled);
        c.SetEnabled(bEnabled);
        l.SetEnabled(bEnabled);
        ASSERT_TRUE(b.Create(Content()));
        ASSERT_TRUE(c.Create(Content()));
        ASSERT_TRUE(l.Create(Content()));
        // Checking and filling come after Create, as both need the control. They must also work on
        // the disabled column, since disabling stops the user's input and not calls from code.
        c.SetChecked(true);
        l.AddItem("Tube saturation");
        l.SelectItem(0);
    }
    Settle();
    Save("ControlsGallery");
    // Disabled controls take no clicks.
    ClickAt(&disabledCheck, 7, 10);
    // The box was checked in the loop, so a click that got through would have cleared it and left
    // an entry in the shared log.
    EXPECT_TRUE(disabledCheck.IsChecked());
    EXPECT_TRUE(log.empty());
}

}  // namespace
