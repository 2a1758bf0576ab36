#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datamodel/CaptureObjects.h"
#include "gui/graphics/Bitmap.h"
#include "tests/widgets/ControlsOnScreen.h"
#include "tests/widgets/LinearWidgetsInput.h"
#include "widgets/FineEditDialogs.h"
#include "widgets/GUIImageParamKnob.h"

// Xlib after GoogleTest.
#include <X11/keysym.h>

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using Tarsk::DataModel::GUIWidgets::CGUIImageParamKnob;
using Tarsk::DataModel::GUIWidgets::CGUISysParamFineEditDialog;
using Tarsk::DataModel::GUIWidgets::CGUISysStringFineEditDialog;
using Tarsk::DataModel::Objects::CCaptureParam;
using Tarsk::Graphics::CDIBBitmap;
using namespace WidgetsTest;

namespace
{

class FineEditDialog : public ControlsOnScreen
{
protected:
    void SetUp() override
    {
        ControlsOnScreen::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        SetRange(param, 0, 10, 0, 4);
        param.GetInfo().SetName("Drive");
        image = std::make_unique<CDIBBitmap>(64, 64, 32);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image->GetPixels()) + y * image->GetStride())[x] =
                    0xFF336699u;
        MakeKnob();
    }
    void MakeKnob()
    {
        knob = std::make_unique<CGUIImageParamKnob>(&param);
        knob->GetKnobGraphics().SetImagesCount(1);
        for (int32_t state = 0; state < 5; ++state)
            knob->GetKnobGraphics().SetStateImage(state, image.get(), nullptr);
        knob->GetKnobGraphics().SetImagesCount(128);
        knob->GetKnobGraphics().SetImagesCount(-1);
        knob->GetKnobGraphics().UpdateSize();
        knob->SetSize(C2DSize(64, 64));
        Show(knob.get());
        FocusHost();
    }
    void TearDown() override
    {
        Hide();
        knob.reset();
        ControlsOnScreen::TearDown();
    }

    CGUISysParamFineEditDialog* Dialog() { return knob->GetMouseControl().GetFineEditDialog(); }
    bool WaitForKeyDialog()
    {
        return PumpUntil([this] { return Dialog() && Dialog()->IsCreated() && Dialog()->HasFocus(); });
    }
    void Type(const std::vector<unsigned long>& keys)
    {
        for (unsigned long key : keys)
            TapKey(key);
    }

    CCaptureParam param;
    std::unique_ptr<CDIBBitmap> image;
    std::unique_ptr<CGUIImageParamKnob> knob;
};

}  // namespace

TEST_F(FineEditDialog, OpensAtTheClickTitledAndSelectedAndWritesOnReturn)
{
    DoubleClickAt(5, 7);
    ASSERT_TRUE(WaitForKeyDialog());
    CGUISysParamFineEditDialog* dialog = Dialog();
    EXPECT_EQ(OnScreen(5, 7), dialog->GetPosition());
    EXPECT_STREQ("Drive", dialog->GetTitle());
    EXPECT_EQ(110, dialog->GetEditBox().GetSize().width);
    const std::string shown = dialog->GetEditBox().GetFieldText();
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(0, dialog->GetEditBox().GetSelectionStart());
    EXPECT_EQ(int32_t(shown.size()), dialog->GetEditBox().GetSelectionEnd());
    EXPECT_TRUE(param.IsCaptured());
    Pump(20);
    SaveScreenPicture("fine_edit_dialog");

    CParamLog log(param);
    Type({XK_2, XK_period, XK_5});
    EXPECT_EQ(0, log.Writes());
    TapKey(XK_Return);
    ASSERT_TRUE(PumpUntil([dialog] { return !dialog->IsCreated(); }));
    EXPECT_EQ(2.5, param.GetValue());
    EXPECT_EQ((std::vector<std::string>{"set 2.5000*", "end"}), log.entries);
    EXPECT_FALSE(param.IsCaptured());
}

TEST_F(FineEditDialog, EscapeClosesAndEndsTheGestureOnce)
{
    DoubleClickAt(20, 20);
    ASSERT_TRUE(WaitForKeyDialog());
    CGUISysParamFineEditDialog* dialog = Dialog();
    // The first click of the double click made a gesture of its own; the dialog's is still open.
    CParamLog log(param);
    TapKey(XK_Escape);
    ASSERT_TRUE(PumpUntil([dialog] { return !dialog->IsCreated(); }));
    Pump(10);
    EXPECT_EQ(1, log.Count("end"));
    EXPECT_EQ(0, log.Writes());
    EXPECT_FALSE(param.IsCaptured());
}

// While the dialog is up its editor waits for it: the wheel turns nothing there, and a click beside the
// dialog writes what was typed (nothing when it cannot be read) and closes it, the click going nowhere else.
TEST_F(FineEditDialog, AClickBesideTheDialogAnswersItAndGoesNowhereElse)
{
    const struct
    {
        const char* what;
        std::vector<unsigned long> keys;
        double value;  // afterwards
    } cases[] = {{"a value", {XK_2, XK_period, XK_5}, 2.5}, {"a text that cannot be read", {XK_a, XK_b, XK_c}, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        param.SetValue(4);
        DoubleClickAt(5, 40);
        ASSERT_TRUE(WaitForKeyDialog());
        CGUISysParamFineEditDialog* dialog = Dialog();
        Type(c.keys);
        CParamLog log(param);
        ClickAt(20, 10, 4);  // the wheel over the knob
        Pump(10);
        EXPECT_TRUE(dialog->IsCreated());
        EXPECT_EQ(0, log.Writes()) << "the wheel turns nothing";
        ClickAt(30, 10);  // beside the dialog, on the knob
        ResetClicks();
        ASSERT_TRUE(PumpUntil([dialog] { return !dialog->IsCreated(); }));
        Pump(10);
        EXPECT_EQ(c.value, param.GetValue());
        EXPECT_EQ(0, log.Count("begin")) << "the click turns nothing";
        EXPECT_EQ(1, log.Count("end")) << "the dialog's gesture ends";
        EXPECT_FALSE(param.IsCaptured());
        EXPECT_TRUE(Dialog() == nullptr || !Dialog()->IsCreated()) << "no other dialog";
    }
}

// Return on a text that cannot be read leaves the dialog open for another try, the text selected and
// marked; Escape then closes it without writing.
TEST_F(FineEditDialog, ReturnOnATextThatCannotBeReadKeepsTheDialogOpen)
{
    DoubleClickAt(5, 40);
    ASSERT_TRUE(WaitForKeyDialog());
    CGUISysParamFineEditDialog* dialog = Dialog();
    CParamLog log(param);
    Type({XK_a, XK_b, XK_c});
    TapKey(XK_Return);
    ASSERT_TRUE(PumpUntil([dialog] { return dialog->GetEditBox().IsShowingRefusedText(); }));
    Pump(10);
    EXPECT_TRUE(dialog->IsCreated());
    EXPECT_EQ("abc", dialog->GetEditBox().GetFieldText());
    EXPECT_EQ(0, dialog->GetEditBox().GetSelectionStart());
    EXPECT_EQ(3, dialog->GetEditBox().GetSelectionEnd());
    EXPECT_EQ(4, param.GetValue());
    EXPECT_TRUE(param.IsCaptured()) << "the gesture goes on";

    SaveScreenPicture("fine_edit_dialog_refused");
    TapKey(XK_Escape);
    ASSERT_TRUE(PumpUntil([dialog] { return !dialog->IsCreated(); }));
    EXPECT_EQ(4, param.GetValue());
    EXPECT_EQ(0, log.Count("begin"));
    EXPECT_EQ(1, log.Count("end"));
    EXPECT_FALSE(param.IsCaptured());
}

TEST_F(FineEditDialog, LosingKeyStatusClosesOnTheNextLoopTurn)
{
    DoubleClickAt(20, 20);
    ASSERT_TRUE(WaitForKeyDialog());
    CGUISysParamFineEditDialog* dialog = Dialog();
    FocusHost();
    // The close is posted, not run inside the key-status notification.
    ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsClosePending() || !dialog->IsCreated(); }));
    if (dialog->IsClosePending())
    {
        EXPECT_TRUE(dialog->IsCreated());
    }
    ASSERT_TRUE(PumpUntil([dialog] { return !dialog->IsCreated(); }));
    EXPECT_FALSE(param.IsCaptured());
}

TEST_F(FineEditDialog, ADialogDeletedBeforeItsPostedCloseIsNotTouched)
{
    DoubleClickAt(20, 20);
    ASSERT_TRUE(WaitForKeyDialog());
    CGUISysParamFineEditDialog* dialog = Dialog();
    // The key status has gone (asked of the server) but the loop has not turned yet: what the key-status
    // listener does posts the close and leaves the window open.
    FocusHost(false);
    ASSERT_FALSE(dialog->HasFocus());
    dialog->CloseIfInactive();
    EXPECT_TRUE(dialog->IsClosePending());
    EXPECT_TRUE(dialog->IsCreated());
    dialog->CloseIfInactive();  // posted once only
    // The dialog goes with its knob before the close runs.
    Hide();
    knob.reset();
    Pump(20);
    EXPECT_FALSE(param.IsCaptured());
}

TEST_F(FineEditDialog, FollowsTheKnobToAnotherParameter)
{
    CCaptureParam other;
    SetRange(other, 0, 10, 0, 7);
    other.GetInfo().SetName("Tone");
    DoubleClickAt(20, 20);
    ASSERT_TRUE(WaitForKeyDialog());
    CGUISysParamFineEditDialog* dialog = Dialog();
    knob->GetControl().SetParam(&other);
    EXPECT_EQ(&other, dialog->GetParamEditBox().GetTextControl().GetParam());
    EXPECT_TRUE(other.IsCaptured());
    EXPECT_FALSE(param.IsCaptured());
    Type({XK_1});
    TapKey(XK_Return);
    ASSERT_TRUE(PumpUntil([dialog] { return !dialog->IsCreated(); }));
    EXPECT_EQ(1, other.GetValue());
    EXPECT_EQ(4, param.GetValue());
    EXPECT_FALSE(other.IsCaptured());
    knob->GetControl().SetParam(&param);
}

// A skin's teardown lets its controls go, then destroys their parameters, then the widgets: a dialog
// open at that moment, or closed a moment before, lets go of the parameter with its knob.
TEST_F(FineEditDialog, ADialogLetsGoOfItsParameterWithTheKnob)
{
    for (const bool closedFirst : {false, true})
    {
        SCOPED_TRACE(closedFirst);
        auto doomed = std::make_unique<CCaptureParam>();
        SetRange(*doomed, 0, 10, 0, 5);
        knob->GetControl().SetParam(doomed.get());
        DoubleClickAt(20, 20);
        ASSERT_TRUE(WaitForKeyDialog());
        CGUISysParamFineEditDialog* dialog = Dialog();
        Type({XK_3});
        if (closedFirst)
        {
            TapKey(XK_Return);
            ASSERT_TRUE(PumpUntil([dialog] { return !dialog->IsCreated(); }));
            EXPECT_EQ(3, doomed->GetValue());
        }
        EXPECT_TRUE(knob->GetControl().DropConnection());
        EXPECT_FALSE(dialog->IsCreated()) << "nothing left to edit";
        EXPECT_EQ(nullptr, dialog->GetParamEditBox().GetTextControl().GetParam());
        EXPECT_FALSE(doomed->IsCaptured());
        doomed.reset();
        Pump(10);
        // The knob and its dialog go later, with their skin's widgets.
        Hide();
        knob.reset();
        Pump(10);
        MakeKnob();
    }
}

TEST_F(FineEditDialog, StringDialogIsOneHundredTenWideUnlessSet)
{
    Tarsk::DataModel::Objects::CCaptureString text;
    text.SetValue("name");
    CGUISysStringFineEditDialog dialog(text);
    EXPECT_EQ(110, dialog.GetEditBox().GetSize().width);
    dialog.SetEditWidth(120);
    EXPECT_EQ(120, dialog.GetEditBox().GetSize().width);
    ASSERT_TRUE(dialog.OpenAt(*knob, C2DPoint(0, 0)));
    ASSERT_TRUE(PumpUntil([&dialog] { return dialog.HasFocus(); }));
    EXPECT_TRUE(text.IsCaptured());
    Type({XK_a, XK_b});
    TapKey(XK_Return);
    ASSERT_TRUE(PumpUntil([&dialog] { return !dialog.IsCreated(); }));
    EXPECT_STREQ("ab", text.GetValue());
    EXPECT_FALSE(text.IsCaptured());
}

TEST_F(FineEditDialog, TheEKeyOpensItAtTheKnobsTopLeftCorner)
{
    MoveTo(32, 32);
    knob->SetFocus(true);
    FocusHost();
    ASSERT_TRUE(PumpUntil([this] { return knob->HasFocus(); }));
    TapKey(XK_e);
    CGUISysParamFineEditDialog* dialog = knob->GetKeyboardControl().GetFineEditDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsCreated() && dialog->HasFocus(); }));
    EXPECT_EQ(OnScreen(0, 0), dialog->GetPosition());
    EXPECT_TRUE(param.IsCaptured());
    TapKey(XK_Escape);
    ASSERT_TRUE(PumpUntil([dialog] { return !dialog->IsCreated(); }));
    EXPECT_FALSE(param.IsCaptured());
}

TEST_F(FineEditDialog, TheKeyUpOfEKeepsTheDialogsGestureWhileStepKeysEndTheirOwn)
{
    // Delivered straight to the knob's keyboard control: where the window system sends a key-up once the
    // dialog has opened is not something the knob may rely on.
    using LinearWidgetsTest::CKeyEvent;
    auto& keys = knob->GetKeyboardControl();
    keys.OnKeyDown(CKeyEvent(Tarsk::GUI::KeyCharacter, 'e'));
    keys.OnKeyUp(CKeyEvent(Tarsk::GUI::KeyCharacter, 'e'));
    CGUISysParamFineEditDialog* dialog = keys.GetFineEditDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(param.IsCaptured());
    dialog->Close();
    ASSERT_TRUE(PumpUntil([dialog] { return !dialog->IsCreated(); }));
    EXPECT_FALSE(param.IsCaptured());

    keys.OnKeyDown(CKeyEvent(Tarsk::GUI::KeyUp));
    EXPECT_TRUE(param.IsCaptured());
    keys.OnKeyUp(CKeyEvent(Tarsk::GUI::KeyUp));
    EXPECT_FALSE(param.IsCaptured());
}
