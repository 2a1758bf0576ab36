/*
 * Opens a parameter's MIDI setup dialog in a real X window and checks its texts, the values it
 * writes to a MIDI setting, its learn mode and how it closes. Every test runs twice, the bool
 * parameter choosing whether the dialog edits an input or an output setting. A test calls Open()
 * first, since the native controls are looked up by position in the created dialog. Edits then go
 * through those controls, and their effects are read back from the setting and from two logs, one
 * for capture calls and one for change notifications.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Capture.h"
#include "core/Command.h"
#include "datamodel/ParamInfo.h"
#include "gui/Buttons.h"
#include "gui/TextLightWidget.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11Menu.h"
#include "plugin-ui/ControlSetupDialog.h"
#include "plugin/MIDIController.h"
#include "plugin/MIDICCMessageTimerProxy.h"
#include "tests/plugin-ui/OnScreenSupport.h"
#include "tests/support/ManualTimerProvider.h"
#include "tests/support/XTestInput.h"
#include "tests/support/XvfbServer.h"
#include "widgets/FineEditDialogs.h"
#include "widgets/SysParamControls.h"

// Xlib after GoogleTest.
#include <X11/keysym.h>

using Tarsk::Audio::Plugin::CConstMIDICCMessageTimerProxy;
using Tarsk::Audio::Plugin::CGUIControlSetupDialog;
using Tarsk::Audio::Plugin::CMIDICCMessage;
using Tarsk::Audio::Plugin::CMIDIController;
using Tarsk::Audio::Plugin::IMIDICCSetting;
using Tarsk::DataModel::GUIWidgets::CGUISysParamCheckBox;
using Tarsk::DataModel::GUIWidgets::CGUISysParamDropDownList;
using Tarsk::DataModel::GUIWidgets::CGUISysParamTextEditBox;
using Tarsk::DataModel::Objects::CParamInfo;

using namespace PluginUITest;

namespace
{

// Logs the gesture the dialog brackets each edit with, and the dialog's change notifications.
class CLoggingCapture : public Tarsk::Core::CCapture
{
public:
    void BeginCapture() override
    {
        log.push_back("begin");
        CCapture::BeginCapture();
    }
    void EndCapture() override
    {
        log.push_back("end");
        CCapture::EndCapture();
    }
    std::vector<std::string> log;
};

// Keeps a reference to the log but its own copy of the entry text, so the vector has to outlive
// the command.
class CLogCommand : public Tarsk::Core::ICommand
{
public:
    CLogCommand(std::vector<std::string>& log, const char* entry) : m_Log(log), m_Entry(entry) {}
    void Execute() override { m_Log.push_back(m_Entry); }

private:
    std::vector<std::string>& m_Log;
    std::string m_Entry;
};

class ControlSetupDialog : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        info.SetName("Drive");
        info.SetUnit("dB");
        info.SetMin(-24);
        info.SetMax(24);
        dialog = std::make_unique<CGUIControlSetupDialog>(Setting(), proxy, info, capture, IsOutput());
        dialog->GetChangeEvent().AddListener(changeCommand);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a SetUp that failed or skipped, in which case no
        // dialog was made.
        if (dialog)
            dialog->GetChangeEvent().RemoveAllListeners(&changeCommand);
        dialog.reset();
    }

    bool IsOutput() const { return GetParam(); }
    IMIDICCSetting& Setting()
    {
        return IsOutput() ? controller.GetOutputSettings().Get(0) : controller.GetInputSettings().Get(0);
    }
    // Returns false when creation fails or the window is not visible before PumpUntil gives up, so
    // tests assert on it. It can be called again after Destroy().
    bool Open()
    {
        if (!dialog->Create(nullptr))
            return false;
        dialog->SetPosition(Tarsk::Core::C2DPoint(20, 30));
        dialog->SetVisible(true);
        return PumpUntil([this] { return dialog->IsVisible(); });
    }
    template <class T>
    T* Control(int index)
    {
        // An index past the end throws from at(), while a control of another type gives a null
        // pointer.
        return dynamic_cast<T*>(dialog->GetNativeControls().at(size_t(index)).get());
    }
    // Native controls in row order: [automation], MIDI, channel, CC, learn, curve.
    int First() const { return IsOutput() ? 1 : 0; }
    // Outputs have the automation box at index 0, which shifts the rest by one: the channel field
    // is control 1 for an input and 2 for an output.
    CGUISysParamTextEditBox* ChannelBox() { return Control<CGUISysParamTextEditBox>(First() + 1); }
    CGUISysParamTextEditBox* NumberBox() { return Control<CGUISysParamTextEditBox>(First() + 2); }
    CGUISysParamCheckBox* LearnBox() { return Control<CGUISysParamCheckBox>(First() + 3); }
    CGUISysParamDropDownList* CurveList() { return Control<CGUISysParamDropDownList>(First() + 4); }
    std::vector<std::string> Labels()
    {
        std::vector<std::string> texts;
        for (const auto& widget : dialog->GetLabels())
            if (auto* label = dynamic_cast<Tarsk::GUI::LightWidgets::CTextLightWidget*>(widget.get()))
                texts.push_back(label->m_Text.GetValue());
        return texts;
    }
    // Brackets the value with a capture, as one complete edit; the gesture test relies on this to
    // find one begin and one end.
    void TypeInto(CGUISysParamTextEditBox* box, const char* text)
    {
        box->GetTextControl().BeginCapture();
        box->GetTextControl().SetValue(text);
        box->GetTextControl().EndCapture();
    }

    // Members are built in this order and destroyed in reverse: the proxy takes the controller's
    // last message and the timers, and the dialog takes the proxy, info and capture, so each must
    // come after what it uses.
    TarskTest::CManualTimerProvider timers;
    CMIDIController controller{2, 2};
    CConstMIDICCMessageTimerProxy proxy{controller.GetLastMessage(), timers};
    CParamInfo info;
    CLoggingCapture capture;
    std::vector<std::string> changes;
    CLogCommand changeCommand{changes, "change"};
    std::unique_ptr<CGUIControlSetupDialog> dialog;
};

}  // namespace

TEST_P(ControlSetupDialog, TitleColumnsAndChannelRangeFollowTheParameterKind)
{
    ASSERT_TRUE(Open());
    EXPECT_STREQ("\"Drive\" - MIDI & Automation Setttings", dialog->GetTitle());
    std::vector<std::string> expected;
    if (IsOutput())
        expected = {"Enable", "Autom."};
    // Column titles come first and the row's texts after them; the comparison covers order as well
    // as content.
    for (const char* text : {"Enable", "MIDI", "Channel", IsOutput() ? "(1-16)" : "(0-16)", "CC", "(0-127)",
                             "Control", "Response", "Control", "Min", "Control", "Max"})
        expected.push_back(text);
    EXPECT_EQ(expected, Labels());
    // Check boxes, two fields, learn and the curve list; the range texts are light controls.
    EXPECT_EQ(size_t(IsOutput() ? 6 : 5), dialog->GetNativeControls().size());
    EXPECT_EQ(size_t(2), dialog->GetLightControls().size());
    EXPECT_STREQ("Learn", LearnBox()->GetText());
    EXPECT_TRUE(LearnBox()->IsPushLike());

    // Out-of-range channels end at the nearest limit: 0 is valid for an input but becomes 1 for an
    // output, and 17 becomes 16 for both.
    TypeInto(ChannelBox(), "0");
    EXPECT_EQ(IsOutput() ? 1 : 0, Setting().GetChannel());
    TypeInto(ChannelBox(), "17");
    EXPECT_EQ(16, Setting().GetChannel());
    TypeInto(NumberBox(), "21");
    EXPECT_EQ(21, Setting().GetNumber());

    Pump(30);
    SaveScreen(IsOutput() ? "control_setup_output" : "control_setup_input", 0, 0, 640, 200);
}

TEST_P(ControlSetupDialog, CurveListRunsBackwardsForOutputs)
{
    ASSERT_TRUE(Open());
    CGUISysParamDropDownList* list = CurveList();
    ASSERT_NE(nullptr, list);
    // Stops the test on a wrong count, because items up to index 12 are read below.
    ASSERT_EQ(13, list->GetItemsCount());
    const auto* menu = list->GetNativeMenu();
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(IsOutput() ? "Slow 5" : "Fast 5", menu->GetItem(0)->title);
    EXPECT_EQ(IsOutput() ? "Fast 5" : "Slow 5", menu->GetItem(12)->title);
    EXPECT_EQ("Linear", menu->GetItem(6)->title);
    // The list shows the stored curve (linear) when it opens.
    EXPECT_EQ(6, list->GetSelectedIndex());

    // Drives the list's handler directly, in the order of a user's choice, without opening the
    // menu.
    list->GetEventsHandler()->OnBeginChange();
    list->GetEventsHandler()->OnSelectionChanged(0);
    list->GetEventsHandler()->OnEndChange();
    // The setting stores the list index in both directions, so the same 0 reads "Fast 5" for an
    // input and "Slow 5" for an output.
    EXPECT_EQ(0, Setting().GetCurve());
}

TEST_P(ControlSetupDialog, LearnTakesTheNextControllerUntilTheWindowCloses)
{
    ASSERT_TRUE(Open());
    LearnBox()->Click();
    EXPECT_TRUE(dialog->GetLearner().IsEnabled());

    CMIDICCMessage message;
    message.SetChannel(3);
    message.SetNumber(21);
    message.SetValue(100);
    controller.GetLastMessageForWriting().Set(message, true);
    // The timers are manual, so the proxy's refresh has to be triggered by advancing a full
    // refresh period.
    timers.Advance(CConstMIDICCMessageTimerProxy::kDefaultRefreshTime);
    EXPECT_EQ(21, Setting().GetNumber());
    EXPECT_EQ(3, Setting().GetChannel());
    EXPECT_EQ("21", std::string(NumberBox()->GetFieldText()));
    EXPECT_EQ("3", std::string(ChannelBox()->GetFieldText()));
    EXPECT_TRUE(LearnBox()->IsChecked());

    // Destroying the window also empties the control list, so control pointers fetched earlier
    // must not be used afterwards; the accessors look them up again.
    dialog->Destroy();
    EXPECT_FALSE(dialog->GetLearner().IsEnabled());
    EXPECT_TRUE(dialog->GetNativeControls().empty());

    // Opened again, the dialog builds its controls anew over the same model.
    ASSERT_TRUE(Open());
    // Learn mode does not survive closing, whereas the learned number is read back from the
    // setting.
    EXPECT_FALSE(LearnBox()->IsChecked());
    EXPECT_EQ("21", std::string(NumberBox()->GetFieldText()));
}

TEST_P(ControlSetupDialog, EachEditNotifiesOnceAtItsStartInsideOneGesture)
{
    ASSERT_TRUE(Open());
    // First() is the MIDI enable box for both kinds, as it skips the automation box of an output.
    Control<CGUISysParamCheckBox>(First())->Click();
    EXPECT_TRUE(Setting().IsMIDIEnabled());
    EXPECT_EQ((std::vector<std::string>{"begin", "end"}), capture.log);
    EXPECT_EQ(std::vector<std::string>{"change"}, changes);

    // Both logs are emptied so that the text edit is counted apart from the click.
    capture.log.clear();
    changes.clear();
    TypeInto(NumberBox(), "30");
    EXPECT_EQ((std::vector<std::string>{"begin", "end"}), capture.log);
    EXPECT_EQ(std::vector<std::string>{"change"}, changes);
    EXPECT_FALSE(capture.IsCaptured());
}

TEST_P(ControlSetupDialog, EscapeClosesTheWindow)
{
    ASSERT_TRUE(Open());
    dialog->BringToFront();
    dialog->SetFocus(true);
    // The key press goes to whichever window has the focus, so the test waits until the dialog has
    // it.
    ASSERT_TRUE(PumpUntil([this] { return dialog->HasFocus(); }));
    // Learning is switched on so that the last check can show that closing by key ends it too.
    LearnBox()->Click();
    TarskTest::CXTestInput input;
    input.TapKey(XK_Escape);
    // The key travels through the X server, so the window closes only once its events are pumped.
    EXPECT_TRUE(PumpUntil([this] { return !dialog->IsCreated(); }));
    EXPECT_FALSE(dialog->GetLearner().IsEnabled());
}

// The lambda names the two runs, so false is reported with the suffix "Input" and true with
// "Output" instead of an index.
INSTANTIATE_TEST_SUITE_P(InputAndOutput, ControlSetupDialog, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Output" : "Input"; });
