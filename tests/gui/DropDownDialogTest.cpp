/*
 * Runs the drop-down dialog on an X display and checks which answer each way of ending it gives.
 * The fixture builds and paints a dialog, a driver made beforehand sends keys or clicks to the
 * window with its title, and the test pumps the event loop until the completion delivers the
 * answer. An answer holds a confirmed flag and a selected index, with -1 for no index. The final
 * test replaces the window with a responder that answers at once.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/DropDownDialog.h"
#include "gui/GUITestResponder.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11Menu.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"
#include "gui/x11/X11Window.h"
#include "tests/gui/DialogDriver.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/XvfbServer.h"

#include <X11/keysym.h>

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using namespace Tarsk::GUI;
using Tarsk::GUI::Dialogs::CDropDownDialog;
using DialogTest::CDialogDriver;

namespace
{

// Holds no dialog itself: each test makes its own and passes it to the static helpers, so nothing
// carries over but the event loop.
class DropDownDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        ASSERT_TRUE(CX11EventLoop::Get().OpenDisplay());
    }
    void TearDown() override { WidgetTest::Pump(2); }

    // A dialog with the choices, created and painted.
    static void Make(CDropDownDialog& dialog, const char* title, const std::vector<const char*>& choices)
    {
        // Title, message and choices are set before the window is created. An ASSERT that fails in
        // here leaves only this helper, and the calling test runs on.
        dialog.SetTitle(title);
        dialog.SetMessage("Pick the plug-in to load:");
        for (const char* choice : choices)
            dialog.AddChoice(choice);
        ASSERT_TRUE(dialog.CreateInNativeWindow(nullptr));
        CX11View* pTop = CX11View::FromHandle(dialog.GetContentView());
        ASSERT_NE(pTop, nullptr);
        // The wait ends when a back buffer exists and no damage is left, that is, after the first
        // paint. Positions, sizes and pictures taken earlier might not be final.
        EXPECT_TRUE(WidgetTest::PumpUntil([pTop] {
            return pTop->GetHost() && pTop->GetHost()->GetBackBuffer() && !pTop->GetHost()->HasDamage();
        }));
    }
    // Gives 0 if no window record belongs to the dialog's native handle.
    static unsigned long XWindowOf(CDropDownDialog& dialog)
    {
        CX11Window* pRecord = CX11Window::FromObject(static_cast<CX11Object*>(dialog.GetNativeHandle()));
        return pRecord ? pRecord->GetX11Window() : 0;
    }
    // Shows the dialog and lets the loop run until its answer arrives: never inside Show, always from a
    // later pass of the loop.
    static CDropDownDialog::SAnswer ShowAndPump(CDropDownDialog& dialog)
    {
        std::optional<CDropDownDialog::SAnswer> answer;
        dialog.Show([&answer](CDropDownDialog::SAnswer given) { answer = given; });
        EXPECT_FALSE(answer.has_value()) << "an answer inside Show";
        EXPECT_TRUE(WidgetTest::PumpUntil([&] { return answer.has_value(); }, 3000));
        // If no answer came in time, the stand-by value has index 99, which no test here expects,
        // so the caller fails as well.
        return answer.value_or(CDropDownDialog::SAnswer{true, 99});
    }
    // The middle of a widget in the window's coordinates.
    static C2DPoint Middle(IWidget& widget)
    {
        const C2DPoint position = widget.GetPosition();
        const C2DSize size = widget.GetSize();
        return C2DPoint(position.x + size.width / 2, position.y + size.height / 2);
    }
};

// Nothing is picked by hand: the first choice is selected from the start, and Return acts as a
// press of the default button, Ok.
TEST_F(DropDownDialog, ChoicesAppearInOrderWithTheFirstSelectedAndReturnConfirmsIt)
{
    CDropDownDialog dialog;
    Make(dialog, "Choose A", {"A", "B", "C"});
    Widgets::CDropDownList& list = dialog.GetChoiceList();
    ASSERT_EQ(list.GetItemsCount(), 3);
    CX11Menu* pMenu = list.GetNativeMenu();
    ASSERT_NE(pMenu, nullptr);
    EXPECT_EQ(pMenu->GetItem(0)->title, "A");
    EXPECT_EQ(pMenu->GetItem(1)->title, "B");
    EXPECT_EQ(pMenu->GetItem(2)->title, "C");
    EXPECT_EQ(list.GetSelectedIndex(), 0);
    EXPECT_STREQ(dialog.GetOkButton().GetText(), "Ok");
    EXPECT_STREQ(dialog.GetCancelButton().GetText(), "Cancel");
    EXPECT_TRUE(dialog.GetOkButton().IsDefault());

    // Laid out as a column inside margins of 20 and 10: message, list across the width, buttons on the
    // right with Ok before Cancel.
    const C2DSize content = dialog.GetContentWidget()->GetSize();
    EXPECT_EQ(list.GetPosition().x, 20);
    EXPECT_EQ(list.GetSize().width, content.width - 40);
    EXPECT_EQ(dialog.GetMessageAdapter().GetPosition().y, 10);
    // The message starts at the upper margin of 10, and a gap of 5 separates it from the list. A
    // message 30 high would put the list at y = 45.
    EXPECT_EQ(list.GetPosition().y, dialog.GetMessageAdapter().GetSize().height + 10 + 5);
    const C2DPoint ok = dialog.GetOkButton().GetPosition();
    const C2DPoint cancel = dialog.GetCancelButton().GetPosition();
    EXPECT_EQ(cancel.x + dialog.GetCancelButton().GetSize().width, content.width - 20);
    EXPECT_EQ(ok.x + dialog.GetOkButton().GetSize().width + 10, cancel.x);
    EXPECT_EQ(cancel.y + dialog.GetCancelButton().GetSize().height, content.height - 10);
    // Taken before the dialog is answered, because answering closes the window.
    WidgetTest::SavePicture(CX11EventLoop::Get().GetDisplay(), XWindowOf(dialog), "DropDownDialog");

    // The driver must exist before ShowAndPump, which does not return until there is an answer.
    // The title is how it is told which window to work on.
    CDialogDriver driver("Choose A", [](CDialogDriver::CInput& input) { input.TapKey(XK_Return); });
    const CDropDownDialog::SAnswer answer = ShowAndPump(dialog);
    EXPECT_TRUE(answer.confirmed);
    EXPECT_EQ(answer.selectedIndex, 0);
    // Its results are read only after it has finished. ForcedClose must be false, so that the
    // answer counts as the work of the key.
    driver.Join();
    EXPECT_TRUE(driver.Found());
    EXPECT_FALSE(driver.ForcedClose());
    EXPECT_FALSE(dialog.IsCreated());
}

// Both ways drop the selection: the answer is -1 although item A is selected from the start. The
// Cancel button behaves differently, as the next test shows.
TEST_F(DropDownDialog, EscapeAndTheCloseBoxAnswerFalseWithoutAnIndex)
{
    for (const bool bEscape : {true, false})
    {
        CDropDownDialog dialog;
        const std::string title = bEscape ? "Escape" : "Close box";
        Make(dialog, title.c_str(), {"A", "B"});
        CDialogDriver driver(title, [bEscape](CDialogDriver::CInput& input) {
            if (bEscape)
                input.TapKey(XK_Escape);
            else
                input.RequestClose();
        });
        const CDropDownDialog::SAnswer answer = ShowAndPump(dialog);
        EXPECT_FALSE(answer.confirmed) << title;
        EXPECT_EQ(answer.selectedIndex, -1) << title;
        driver.Join();
        EXPECT_FALSE(driver.ForcedClose()) << title;
    }
}

// The Cancel button reports the current selection along with its refusal, so callers have to look
// at the confirmed flag and not judge by the index.
TEST_F(DropDownDialog, CancelAfterChoosingAnotherItemAnswersFalseWithThatIndex)
{
    CDropDownDialog dialog;
    Make(dialog, "Choose B", {"A", "B", "C"});
    const C2DPoint cancel = Middle(dialog.GetCancelButton());
    // The list's menu opens with its selected item (A) over the list; B lies one item further down.
    Widgets::CDropDownList& list = dialog.GetChoiceList();
    const C2DPoint listMiddle = Middle(list);
    CX11Menu* pMenu = list.GetNativeMenu();
    ASSERT_NE(pMenu, nullptr);
    const Tarsk::Core::C2DRectangle a = pMenu->GetItemRect(0), b = pMenu->GetItemRect(1);
    // Item A is centred on the list's height, and B follows at its distance within the menu. With
    // a list 24 high and items 20 high, one directly below the other, the middle of B lies 2 + 20
    // + 10 = 32 below the list's top.
    const C2DPoint itemB(list.GetPosition().x + b.origin.x + b.size.width / 2,
                         list.GetPosition().y + (list.GetSize().height - a.size.height) / 2 + (b.origin.y - a.origin.y) +
                             b.size.height / 2);
    // Captures finished coordinates by value, so the driver need not touch any widget while the
    // loop runs.
    CDialogDriver driver("Choose B", [=](CDialogDriver::CInput& input) {
        input.Click(listMiddle.x, listMiddle.y);
        // The menu must be open before B is clicked, and gone before the click on Cancel, which it
        // might otherwise receive. A failed ASSERT ends only this lambda.
        ASSERT_TRUE(input.WaitForPopup(true));
        input.Click(itemB.x, itemB.y);
        ASSERT_TRUE(input.WaitForPopup(false));
        input.Click(cancel.x, cancel.y);
    });
    const CDropDownDialog::SAnswer answer = ShowAndPump(dialog);
    EXPECT_FALSE(answer.confirmed);
    EXPECT_EQ(answer.selectedIndex, 1);
    driver.Join();
    EXPECT_FALSE(driver.ForcedClose());
}

// An empty list does not block Ok. A confirmed answer may therefore carry -1, and callers must
// check the index before using it.
TEST_F(DropDownDialog, OkWithoutChoicesAnswersTrueWithoutAnIndex)
{
    CDropDownDialog dialog;
    Make(dialog, "Nothing to choose", {});
    EXPECT_EQ(dialog.GetChoiceList().GetItemsCount(), 0);
    const C2DPoint ok = Middle(dialog.GetOkButton());
    CDialogDriver driver("Nothing to choose", [ok](CDialogDriver::CInput& input) { input.Click(ok.x, ok.y); });
    const CDropDownDialog::SAnswer answer = ShowAndPump(dialog);
    EXPECT_TRUE(answer.confirmed);
    EXPECT_EQ(answer.selectedIndex, -1);
    driver.Join();
    EXPECT_FALSE(driver.ForcedClose());
}

// Without a window the answer is a refusal, even with a choice added. It still arrives after Show
// has returned, which ShowAndPump checks, so callers can rely on one order.
TEST_F(DropDownDialog, ANeverCreatedDialogAnswersInTheNextPass)
{
    CDropDownDialog dialog;
    dialog.AddChoice("A");
    const CDropDownDialog::SAnswer answer = ShowAndPump(dialog);
    EXPECT_FALSE(answer.confirmed);
    EXPECT_EQ(answer.selectedIndex, -1);
}

// While a responder exists, Show asks it and calls the completion before returning, so no window
// is created and nothing is pumped.
TEST_F(DropDownDialog, TheTestResponderAnswersWithoutShowingAnything)
{
    CGUITestResponder responder;
    const struct
    {
        CGUITestAnswer answer;
        bool bQueued;
        bool expected;
        int32_t expectedIndex;
    } cases[] = {
        {CGUITestAnswer(2), true, true, 2},
        {CGUITestAnswer(-1), true, false, -1},
        {CGUITestAnswer(), false, false, -1},
        {[] {
             CGUITestAnswer answer(1);
             answer.texts.emplace_back("Cancel");
             return answer;
         }(),
         true, false, 1},
        {[] {
             CGUITestAnswer answer(-1);
             answer.texts.emplace_back("Ok");
             return answer;
         }(),
         true, true, -1},
    };
    for (const auto& c : cases)
    {
        CDropDownDialog dialog;
        dialog.SetTitle("Plug-ins");
        dialog.SetMessage("Which one?");
        dialog.AddChoice("A");
        dialog.AddChoice("B");
        dialog.AddChoice("C");
        if (c.bQueued)
            responder.QueueAnswer(c.answer);
        // The responder answers at once, through the completion.
        std::optional<CDropDownDialog::SAnswer> answer;
        dialog.Show([&answer](CDropDownDialog::SAnswer given) { answer = given; });
        ASSERT_TRUE(answer.has_value()) << c.answer.index;
        EXPECT_EQ(answer->confirmed, c.expected) << c.answer.index;
        EXPECT_EQ(answer->selectedIndex, c.expectedIndex) << c.answer.index;
    }
    // Read after the loop's dialogs are destroyed, so the record has to hold its own title,
    // message and items.
    const CGUITestRecord* pRecord = responder.GetLastRecord();
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->kind, CGUITestRecord::kDialog);
    EXPECT_STREQ(pRecord->title.GetCString(), "Plug-ins");
    EXPECT_STREQ(pRecord->text.GetCString(), "Which one?");
    ASSERT_EQ(pRecord->items.size(), 3u);
    EXPECT_STREQ(pRecord->items[1].title.GetCString(), "B");
}

}  // namespace
