/*
 * Drives the MIDI controller settings pane in a real window on a virtual X server and checks that
 * its rows and the controller's input settings stay in step. The fixture gives four inputs
 * distinct values and offers the pane three parameters; each test opens the pane through Open,
 * works its checkboxes, lists and text fields, and reads both widgets and settings. Received
 * controllers are played by writing the controller's last message and then advancing a manual
 * timer, since the message proxy that the pane listens to runs on that timer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/CaptureObjects.h"
#include "datamodel/Value.h"
#include "gui/Window.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11Menu.h"
#include "plugin-ui/MIDICCSettingsPane.h"
#include "plugin/MIDICCMessageTimerProxy.h"
#include "plugin/MIDIController.h"
#include "tests/plugin-ui/OnScreenSupport.h"
#include "tests/support/ManualTimerProvider.h"
#include "tests/support/XvfbServer.h"
#include "widgets/FineEditDialogs.h"
#include "widgets/SysParamControls.h"

using Tarsk::Audio::Plugin::CConstMIDICCMessageTimerProxy;
using Tarsk::Audio::Plugin::CMIDICCMessage;
using Tarsk::Audio::Plugin::CMIDICCSettingsPane;
using Tarsk::Audio::Plugin::CMIDIController;
using Tarsk::DataModel::IConstCaptureParam;
using Tarsk::DataModel::GUIWidgets::CGUISysParamCheckBox;
using Tarsk::DataModel::GUIWidgets::CGUISysParamDropDownList;
using Tarsk::DataModel::GUIWidgets::CGUISysParamTextEditBox;
using Tarsk::DataModel::Objects::CCaptureParam;

using namespace PluginUITest;

namespace
{

// The pane's rows hand out plain widgets. The cast gives null when a row uses another control
// class, so changing a control's type in the pane means changing the matching helper too.
CGUISysParamCheckBox* Box(Tarsk::GUI::IWidget* widget) { return dynamic_cast<CGUISysParamCheckBox*>(widget); }
CGUISysParamDropDownList* List(Tarsk::GUI::IWidget* widget)
{
    return dynamic_cast<CGUISysParamDropDownList*>(widget);
}
CGUISysParamTextEditBox* Edit(Tarsk::GUI::IWidget* widget) { return dynamic_cast<CGUISysParamTextEditBox*>(widget); }

class MIDICCSettingsPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        // Three parameters against the controller's four inputs: the last setting gets no row,
        // which lets a test see that writing to all rows leaves it alone.
        for (const char* name : {"Drive", "Tone", "Level"})
        {
            auto param = std::make_unique<CCaptureParam>();
            param->GetInfo().SetName(name);
            param->GetInfo().SetMin(0);
            param->GetInfo().SetMax(10);
            // The bare pointer is taken before the move, because param is null afterwards. The
            // object itself doesn't move, so the pointer stays valid as long as owned holds it.
            params.push_back(param.get());
            owned.push_back(std::move(param));
        }
        // Distinct values that opening must keep.
        for (int32_t i = 0; i < controller.GetInputSettings().GetCount(); ++i)
        {
            auto& setting = controller.GetInputSettings().Get(i);
            // Inputs 0 to 3 get channels 2 to 5, numbers 40 to 43 and curves 0 to 3, with MIDI on
            // for inputs 1 and 3 only.
            setting.SetChannel(i + 2);
            setting.SetNumber(40 + i);
            setting.SetCurve(i);
            setting.SetMIDIEnabled(i % 2 == 1);
        }
    }
    void TearDown() override
    {
        // The pane was created inside the window's content widget, so it goes first.
        pane.reset();
        window.reset();
    }
    // A null useDefault opens the pane without its box for the global settings. A failed ASSERT
    // leaves only this function, not the test that called it.
    void Open(Tarsk::Core::TIValue<bool>* useDefault)
    {
        pane = std::make_unique<CMIDICCSettingsPane>(proxy, params, controller.GetInputSettings(), useDefault);
        window = std::make_unique<Tarsk::GUI::CGenericWindow>();
        window->SetWindowFlags(Tarsk::GUI::CWindow::kFlagTitleBar | Tarsk::GUI::CWindow::kFlagClose);
        ASSERT_TRUE(window->Create(nullptr));
        window->SetSize(Tarsk::Core::C2DSize(760, 260));
        pane->SetSize(Tarsk::Core::C2DSize(760, 260));
        // The window has to be created by now, as its content widget becomes the pane's parent.
        ASSERT_TRUE(pane->Create(window->GetContentWidget()));
        window->SetPosition(Tarsk::Core::C2DPoint(0, 0));
        window->SetVisible(true);
        Pump(20);
    }
    // Hands the choice straight to the list's events handler, so no menu has to open. The
    // selection change is bracketed by begin and end, like one finished gesture.
    void Pick(CGUISysParamDropDownList* list, int32_t index)
    {
        list->GetEventsHandler()->OnBeginChange();
        list->GetEventsHandler()->OnSelectionChanged(index);
        list->GetEventsHandler()->OnEndChange();
    }

    // Order matters here: members are destroyed from the bottom up, so the proxy goes before the
    // controller whose last message it was given and before the timers it runs on.
    TarskTest::CManualTimerProvider timers;
    CMIDIController controller{4, 0};
    CConstMIDICCMessageTimerProxy proxy{controller.GetLastMessage(), timers};
    std::vector<std::unique_ptr<CCaptureParam>> owned;
    std::vector<const IConstCaptureParam*> params;
    Tarsk::Core::TValue<bool, Tarsk::Core::CEventProvider> useDefault;
    std::unique_ptr<Tarsk::GUI::CGenericWindow> window;
    std::unique_ptr<CMIDICCSettingsPane> pane;
};

}  // namespace

TEST_F(MIDICCSettingsPane, OneRowPerParameterAndOpeningKeepsTheSettings)
{
    Open(nullptr);
    ASSERT_EQ(size_t(3), pane->GetRows().size());
    EXPECT_EQ(nullptr, pane->GetUseGlobalBox());
    // All four settings are checked, also the one without a row: controls that wrote their own
    // start values back while opening would show up here.
    for (int32_t i = 0; i < 4; ++i)
    {
        const auto& setting = controller.GetInputSettings().Get(i);
        EXPECT_EQ(i + 2, setting.GetChannel());
        EXPECT_EQ(40 + i, setting.GetNumber());
        EXPECT_EQ(i, setting.GetCurve());
        EXPECT_EQ(i % 2 == 1, setting.IsMIDIEnabled());
    }
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& row = pane->GetRows()[i];
        EXPECT_EQ(nullptr, row.automation);
        // Row 0 must show channel "2", curve 0 and an unchecked box, row 1 channel "3", curve 1
        // and a checked one.
        EXPECT_EQ(std::to_string(i + 2), Edit(row.channel)->GetFieldText());
        EXPECT_EQ(int32_t(i), List(row.curve)->GetSelectedIndex());
        EXPECT_EQ(i % 2 == 1, Box(row.midi)->IsChecked());
    }
    // The all-parameters controls start at their defaults.
    EXPECT_FALSE(Box(pane->GetAllRow().midi)->IsChecked());
    EXPECT_EQ(6, List(pane->GetAllRow().curve)->GetSelectedIndex());
    EXPECT_EQ("0", Edit(pane->GetAllRow().channel)->GetFieldText());

    // An input accepts channel 0.
    auto& text = Edit(pane->GetRows()[0].channel)->GetTextControl();
    // The edit is bracketed as one capture. The channel was 2 before, so a 0 in the setting can
    // only come from this text.
    text.BeginCapture();
    text.SetValue("0");
    text.EndCapture();
    EXPECT_EQ(0, controller.GetInputSettings().Get(0).GetChannel());
}

TEST_F(MIDICCSettingsPane, AllParametersColumnsWriteEveryRow)
{
    Open(nullptr);
    CGUISysParamDropDownList* allCurve = List(pane->GetAllRow().curve);
    // Ties index 9 to a known menu entry before it is picked.
    EXPECT_EQ("Slow 2", allCurve->GetNativeMenu()->GetItem(9)->title);
    Pick(allCurve, 9);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(9, controller.GetInputSettings().Get(int32_t(i)).GetCurve());
        EXPECT_EQ(9, List(pane->GetRows()[i].curve)->GetSelectedIndex());
    }
    // The setting without a parameter row is left alone.
    EXPECT_EQ(3, controller.GetInputSettings().Get(3).GetCurve());

    // Settings 0 and 2 were off and 1 was on. All three being on afterwards shows that the box's
    // new state is written to the rows, rather than each row being toggled.
    Box(pane->GetAllRow().midi)->Click();
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(controller.GetInputSettings().Get(int32_t(i)).IsMIDIEnabled());
        EXPECT_TRUE(Box(pane->GetRows()[i].midi)->IsChecked());
    }
    Pump(30);
    SaveScreen("midi_cc_settings_pane", 0, 0, 780, 280);
}

// Learning takes the next controller that arrives: pressing "Learn" changes nothing, one row learns at
// a time, the controller's channel and number are taken with MIDI control turned on, and learning stops.
TEST_F(MIDICCSettingsPane, LearningTakesTheNextControllerOnceOnOneRow)
{
    Open(nullptr);
    auto& settings = controller.GetInputSettings();
    const int32_t channel = settings.Get(0).GetChannel();
    const int32_t number = settings.Get(0).GetNumber();
    // SetUp already left this off; it is stated again because the check that learning turns MIDI
    // on depends on it.
    settings.Get(2).SetMIDIEnabled(false);
    CGUISysParamCheckBox* first = Box(pane->GetRows()[0].learn);
    CGUISysParamCheckBox* third = Box(pane->GetRows()[2].learn);
    EXPECT_STREQ("Learn", first->GetText());
    first->Click();
    EXPECT_TRUE(first->IsChecked());
    timers.Advance(CConstMIDICCMessageTimerProxy::kDefaultRefreshTime);
    EXPECT_EQ(channel, settings.Get(0).GetChannel()) << "nothing received, nothing learnt";
    EXPECT_EQ(number, settings.Get(0).GetNumber());
    third->Click();
    EXPECT_TRUE(third->IsChecked());
    EXPECT_FALSE(first->IsChecked());

    CMIDICCMessage message;
    message.SetChannel(7);
    message.SetNumber(21);
    // Storing the message is not enough: the pane hears of it through the proxy, so the timer has
    // to advance before the settings are read.
    controller.GetLastMessageForWriting().Set(message, true);
    timers.Advance(CConstMIDICCMessageTimerProxy::kDefaultRefreshTime);
    EXPECT_EQ(7, settings.Get(2).GetChannel());
    EXPECT_EQ(21, settings.Get(2).GetNumber());
    EXPECT_TRUE(settings.Get(2).IsMIDIEnabled()) << "what was learnt works at once";
    EXPECT_TRUE(Box(pane->GetRows()[2].midi)->IsChecked());
    EXPECT_EQ("21", Edit(pane->GetRows()[2].number)->GetFieldText());
    EXPECT_FALSE(third->IsChecked()) << "one controller, then learning stops";
    EXPECT_EQ(channel, settings.Get(0).GetChannel());
    EXPECT_EQ(number, settings.Get(0).GetNumber());
    // Input 1 never learnt and still has its number from SetUp.
    EXPECT_EQ(41, settings.Get(1).GetNumber());

    // The next controller goes nowhere.
    message.SetNumber(22);
    // Only the number differs now, 22 instead of 21, so a row that was still learning would show
    // it after the next refresh.
    controller.GetLastMessageForWriting().Set(message, true);
    timers.Advance(CConstMIDICCMessageTimerProxy::kDefaultRefreshTime);
    EXPECT_EQ(21, settings.Get(2).GetNumber());
}

TEST_F(MIDICCSettingsPane, GlobalSettingDisablesEveryTiedControl)
{
    // Set before Open, so the pane has to take up the state while it is being built.
    useDefault.SetValue(true);
    Open(&useDefault);
    ASSERT_NE(nullptr, pane->GetUseGlobalBox());
    EXPECT_TRUE(Box(pane->GetUseGlobalBox())->IsChecked());
    auto allControls = [this] {
        std::vector<bool> states;
        const auto& all = pane->GetAllRow();
        for (auto* widget : {all.midi, all.channel, all.curve})
            states.push_back(widget->IsEnabled());
        for (const auto& row : pane->GetRows())
        {
            for (auto* widget : {row.midi, row.channel, row.number, row.learn, row.curve})
                states.push_back(widget->IsEnabled());
            states.push_back(row.min->IsEnabled());
            states.push_back(row.max->IsEnabled());
        }
        return states;
    };
    // Three controls in the all-parameters row and seven in each of three rows make 24. Comparing
    // whole vectors also fails when a row is missing.
    const size_t count = 3 + 3 * 7;
    EXPECT_EQ(std::vector<bool>(count, false), allControls());
    // The box must stay usable while it is checked, or the user could not leave the global
    // settings again.
    EXPECT_TRUE(pane->GetUseGlobalBox()->IsEnabled());

    Box(pane->GetUseGlobalBox())->Click();
    EXPECT_FALSE(useDefault.GetValue());
    EXPECT_EQ(std::vector<bool>(count, true), allControls());
    Pump(30);
    SaveScreen("midi_cc_settings_pane_global", 0, 0, 780, 280);
}
