/*
 * Shows string viewers in a window, works them with clicks and keys, and checks both what reaches
 * the string and what is drawn. Widgets, tooltips and logs refer to a string or parameter that the
 * test owns, so it is declared before them and outlives them. Window changes arrive as events, so
 * the tests pump or wait for a paint before they look at the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodel/CaptureObjects.h"
#include "tests/widgets/ControlsOnScreen.h"
#include "widgets/StringViewers.h"

// Xlib after GoogleTest.
#include <X11/keysym.h>

using Tarsk::Core::C2DSize;
using Tarsk::DataModel::GUIWidgets::CGUIStringEditableViewer;
using Tarsk::DataModel::GUIWidgets::CGUIStringViewer;
using Tarsk::DataModel::GUIWidgets::CGUISysParamTooltip;
using Tarsk::DataModel::GUIWidgets::CGUISysStringTooltip;
using Tarsk::DataModel::Objects::CCaptureParam;
using Tarsk::DataModel::Objects::CCaptureString;
using namespace WidgetsTest;

namespace
{

// "begin", "end" and "set <text>" of a string.
class CStringLog
{
public:
    explicit CStringLog(CCaptureString& string)
        : m_String(string), m_Begin(this, &CStringLog::OnBegin), m_End(this, &CStringLog::OnEnd),
          m_Set(this, &CStringLog::OnSet)
    {
        // The listeners are members of this log, so the destructor must take them off again; the
        // string therefore has to outlive the log.
        string.GetBeginCaptureEventProvider()->AddListener(m_Begin);
        string.GetEndCaptureEventProvider()->AddListener(m_End);
        string.GetValueChangedEventProvider()->AddListener(m_Set);
    }
    ~CStringLog()
    {
        m_String.GetBeginCaptureEventProvider()->RemoveAllListeners(&m_Begin);
        m_String.GetEndCaptureEventProvider()->RemoveAllListeners(&m_End);
        m_String.GetValueChangedEventProvider()->RemoveAllListeners(&m_Set);
    }
    std::vector<std::string> entries;

private:
    void OnBegin() { entries.push_back("begin"); }
    void OnEnd() { entries.push_back("end"); }
    // The value is read when the change is announced, so the entry holds the new text.
    void OnSet() { entries.push_back(std::string("set ") + m_String.GetValue()); }

    CCaptureString& m_String;
    Tarsk::Core::TCommand<CStringLog> m_Begin, m_End, m_Set;
};

using StringViewers = ControlsOnScreen;

TEST_F(StringViewers, TextFieldClickOpensTheDialogAClickBesideAnswersItAndRightPressRestoresTheDefault)
{
    CCaptureString text("Preset 1");
    text.GetInfo().SetDefaultValue("Init");
    {
        CGUIStringEditableViewer field(&text, true);
        field.SetSize(C2DSize(120, 20));
        Show(&field);

        // The dialog opens at the click, to its right: the second click is left of it, and answers it (the
        // field's editor waits for the dialog) instead of opening another.
        ClickAt(100, 10);
        ResetClicks();
        auto* dialog = field.GetMouseEvents().GetDialog();
        ASSERT_NE(nullptr, dialog);
        // Waiting for the focus matters as much as for the window, since the key tapped next goes
        // to whatever has it.
        ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsCreated() && dialog->HasFocus(); }));
        TapKey(XK_x);
        // The log starts with the dialog already open, so it records only the answer: "x" replaces
        // the whole of "Preset 1", then the capture ends.
        CStringLog log(text);
        ClickAt(5, 10);
        ResetClicks();
        ASSERT_TRUE(PumpUntil([dialog] { return !dialog->IsCreated(); }));
        EXPECT_EQ((std::vector<std::string>{"set x", "end"}), log.entries) << "what was typed is written";
        EXPECT_TRUE(field.GetMouseEvents().GetDialog() == dialog) << "no other dialog";
        Hide();
    }
    // Checked after the field is destroyed: neither it nor its dialog may leave the string
    // captured.
    EXPECT_FALSE(text.IsCaptured());
    text.SetValue("Preset 1");

    // A field without a dialog: the right press alone restores the default.
    CGUIStringEditableViewer other(&text, true);
    other.SetSize(C2DSize(120, 20));
    Show(&other);
    CStringLog log(text);
    // Button 3 is the right button in X11.
    ClickAt(10, 10, 3);
    EXPECT_EQ((std::vector<std::string>{"begin", "set Init", "end"}), log.entries);
    EXPECT_EQ(nullptr, other.GetMouseEvents().GetDialog());
    EXPECT_FALSE(text.IsCaptured());
    Hide();
}

TEST_F(StringViewers, ChangingTheStringRedrawsTheTextAndTheTooltips)
{
    CCaptureString text("");
    CGUIStringViewer viewer(&text, true);
    viewer.SetSize(C2DSize(120, 20));
    Show(&viewer);
    ASSERT_TRUE(WaitForPaint());
    // Counts dark pixels by their low byte, in the left half of the viewer and without its two top
    // and bottom rows. The empty string must give 0, which makes any later count the text's own.
    auto inkedPixels = [this] {
        int inked = 0;
        for (int y = 2; y < 18; ++y)
            for (int x = 0; x < 60; ++x)
                inked += (PixelAt(x, y) & 0xFF) < 0x80 ? 1 : 0;
        return inked;
    };
    EXPECT_EQ(0, inkedPixels());
    CGUISysStringTooltip tip(&text, true);
    text.SetValue("Warm tape");
    // The new text shows only after the next paint; pixels read earlier would still be those of
    // the empty string.
    ASSERT_TRUE(WaitForPaint());
    EXPECT_GT(inkedPixels(), 20);
    EXPECT_STREQ("Warm tape", tip.GetText());
    SavePicture("string_viewer", 140, 30);
    Hide();

    CCaptureParam drive;
    // The last argument is the starting value: 2 becomes "2.0" through the format and "2.0 dB"
    // through the template.
    SetRange(drive, 0, 10, 0, 2);
    CGUISysParamTooltip paramTip(&drive, false);
    paramTip.GetTextViewer().GetConverter().SetTemplate("{value} dB");
    paramTip.GetTextViewer().GetConverter().SetFormat("%.1f");
    EXPECT_STREQ("2.0 dB", paramTip.GetText());
    drive.SetValue(7.5);
    EXPECT_STREQ("7.5 dB", paramTip.GetText());
}

}  // namespace
