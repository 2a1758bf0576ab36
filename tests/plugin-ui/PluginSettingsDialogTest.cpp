/*
 * Checks the settings dialog and its general page by creating real windows under Xvfb and reading
 * back what the widgets show. Two fixtures own the values that the page or dialog edits, so a test
 * can change a value and look at the widget, or use the widget and look at the value. A null value
 * pointer picks the form: without a rate there is no rate field, without the global-skin value
 * there is no check box. Dialog tests call Make, then Open, then either show the window themselves
 * or use RunWith, which plays the user until an answer arrives.
 */
#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/MemDataObject.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/CaptureText.h"
#include "datamodel/Value.h"
#include "gui/GUITestResponder.h"
#include "gui/Window.h"
#include "plugin-ui/GeneralSettingsPane.h"
#include "plugin-ui/PluginSettingsDialog.h"
#include "plugin/MIDICCMessageTimerProxy.h"
#include "plugin/MIDIController.h"
#include "tests/plugin-ui/ModalDialogDriver.h"
#include "tests/plugin-ui/OnScreenSupport.h"
#include "tests/support/ManualTimerProvider.h"
#include "tests/support/XvfbServer.h"
#include "widgets/FineEditDialogs.h"
#include "widgets/SysParamControls.h"

using Tarsk::Audio::Plugin::CConstMIDICCMessageTimerProxy;
using Tarsk::Audio::Plugin::CGeneralSettingsPane;
using Tarsk::Audio::Plugin::CMIDIController;
using Tarsk::Audio::Plugin::CPluginSettingsDialog;
using Tarsk::DataModel::CCaptureText;
using Tarsk::DataModel::IConstCaptureParam;
using Tarsk::DataModel::Objects::CCaptureParam;
using Tarsk::GUI::CGUITestRecord;
using Tarsk::GUI::CGUITestResponder;

using namespace PluginUITest;

namespace
{

using TBoolValue = Tarsk::Core::TValue<bool, Tarsk::Core::CEventProvider>;
using TRealValue = Tarsk::Core::TValue<double, Tarsk::Core::CEventProvider>;

// A skin file on the disk, removed with the fixture.
class CScratchSkin
{
public:
    CScratchSkin()
    {
        // The process id keeps test processes that run side by side apart. Two instances in one
        // process would share the folder, and the first destructor would remove it for both.
        m_Folder = std::filesystem::temp_directory_path() / ("pui3_skins_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Folder);
        m_Path = (m_Folder / "Dark.xml").string();
        if (FILE* file = std::fopen(m_Path.c_str(), "w"))
        {
            std::fputs("<SKIN/>\n", file);
            std::fclose(file);
        }
    }
    ~CScratchSkin() { std::filesystem::remove_all(m_Folder); }
    const std::string& GetPath() const { return m_Path; }
    // The closing slash is needed twice: the browse test compares this with the folder the file
    // dialog is given, and appends "Missing.xml" to it directly.
    std::string GetFolder() const { return m_Folder.string() + "/"; }

private:
    std::filesystem::path m_Folder;
    std::string m_Path;
};

// Holds one general page in a plain window. The values are declared before the widgets, so they
// outlive the page that was given their addresses.
class GeneralSettingsPane : public ::testing::Test
{
protected:
    void SetUp() override { TARSK_REQUIRE_XVFB(); }
    void TearDown() override
    {
        // The pane was created inside the window's content widget, so the child goes before its
        // parent.
        pane.reset();
        window.reset();
    }
    // Either pointer may be null, which leaves that control off the page. A failed ASSERT in here
    // returns from this method only, not from the test that called it.
    void Open(Tarsk::Core::TIValue<bool>* useGlobal, Tarsk::Core::TIValue<double>* rate)
    {
        pane = std::make_unique<CGeneralSettingsPane>(skinPath, useGlobal, rate);
        window = std::make_unique<Tarsk::GUI::CGenericWindow>();
        window->SetWindowFlags(Tarsk::GUI::CWindow::kFlagTitleBar | Tarsk::GUI::CWindow::kFlagClose);
        ASSERT_TRUE(window->Create(nullptr));
        window->SetSize(Tarsk::Core::C2DSize(CPluginSettingsDialog::kPaneWidth, 160));
        pane->SetSize(Tarsk::Core::C2DSize(CPluginSettingsDialog::kPaneWidth, 160));
        ASSERT_TRUE(pane->Create(window->GetContentWidget()));
        // The screenshots are taken from the screen's origin, so the window has to sit there.
        window->SetPosition(Tarsk::Core::C2DPoint(0, 0));
        window->SetVisible(true);
        Pump(20);
    }
    // This and PathRowDisabled are not opposites: when only one of the two widgets is enabled both
    // return false, so a half-switched row fails whichever one a test expects.
    bool PathRowEnabled() { return pane->GetSkinPathField().IsEnabled() && pane->GetBrowseButton().IsEnabled(); }
    bool PathRowDisabled() { return !pane->GetSkinPathField().IsEnabled() && !pane->GetBrowseButton().IsEnabled(); }

    // Names nothing on the disk; the field is still expected to show it unchanged.
    CCaptureText skinPath{"/no/such/folder/Skin.xml"};
    TBoolValue useGlobal;
    TRealValue rate;
    std::unique_ptr<Tarsk::GUI::CGenericWindow> window;
    std::unique_ptr<CGeneralSettingsPane> pane;
};

}  // namespace

TEST_F(GeneralSettingsPane, PresetFormShowsTheGlobalSkinSwitchThatDisablesThePathRow)
{
    useGlobal.SetValue(false);
    Open(&useGlobal, nullptr);
    // The comparison covers the order as well as the texts, and the missing "Hz" and rate label
    // show that the null rate left out the whole row.
    EXPECT_EQ((std::vector<std::string>{"Use global skin", "Skin file path:"}), pane->GetShownLabels());
    EXPECT_EQ(nullptr, pane->GetRefreshRateField());
    ASSERT_NE(nullptr, pane->GetUseGlobalSkinBox());
    EXPECT_FALSE(pane->GetUseGlobalSkinBox()->IsChecked());
    EXPECT_EQ("/no/such/folder/Skin.xml", pane->GetSkinPathField().GetFieldText());
    EXPECT_EQ(500, pane->GetSkinPathField().GetSize().width);
    EXPECT_EQ(20, pane->GetSkinPathField().GetSize().height);
    EXPECT_STREQ("Browse...", pane->GetBrowseButton().GetText());
    EXPECT_TRUE(PathRowEnabled());

    // One click has to travel from the box into the opener's value and from there to the path row;
    // the second click below proves the way back.
    pane->GetUseGlobalSkinBox()->Click();
    EXPECT_TRUE(useGlobal.GetValue());
    EXPECT_TRUE(PathRowDisabled());
    // Gives the repaint time to reach the screen before it is captured.
    Pump(30);
    SaveScreen("general_settings_pane_preset", 0, 0, CPluginSettingsDialog::kPaneWidth + 20, 180);

    pane->GetUseGlobalSkinBox()->Click();
    EXPECT_FALSE(useGlobal.GetValue());
    EXPECT_TRUE(PathRowEnabled());
}

TEST_F(GeneralSettingsPane, PathRowIsDisabledFromTheOpeningWhileTheGlobalSkinIsUsed)
{
    // Set before the page exists, so the row's state must come from reading the value at creation;
    // no change event will arrive to correct it.
    useGlobal.SetValue(true);
    Open(&useGlobal, nullptr);
    EXPECT_TRUE(pane->GetUseGlobalSkinBox()->IsChecked());
    EXPECT_TRUE(PathRowDisabled());
    // A change made elsewhere reaches the page too.
    useGlobal.SetValue(false);
    // Nothing is pumped after the change, so the page has to react inside SetValue itself.
    EXPECT_TRUE(PathRowEnabled());
}

TEST_F(GeneralSettingsPane, GlobalFormShowsTheRefreshRateWithoutDecimals)
{
    rate.SetValue(50.0);
    Open(nullptr, &rate);
    EXPECT_EQ((std::vector<std::string>{"Skin file path:", "Output data refresh rate:", "Hz"}),
              pane->GetShownLabels());
    EXPECT_EQ(nullptr, pane->GetUseGlobalSkinBox());
    ASSERT_NE(nullptr, pane->GetRefreshRateField());
    EXPECT_EQ("50", pane->GetRefreshRateField()->GetFieldText());
    EXPECT_EQ(35, pane->GetRefreshRateField()->GetSize().width);
    EXPECT_TRUE(PathRowEnabled());

    // Typed values go into the opener's value, within 1 to 500 Hz.
    auto& text = pane->GetRefreshRateField()->GetTextControl();
    // 25 is in range and is stored as typed, 900 is cut to 500 and 0 is raised to 1. All three are
    // whole numbers, which a double holds exactly, so the plain comparison below is enough.
    for (const auto& [typed, stored] : std::vector<std::pair<const char*, double>>{{"25", 25}, {"900", 500}, {"0", 1}})
    {
        SCOPED_TRACE(typed);
        // The capture calls bracket the change as one edit, and the stored value is checked only
        // once the edit has ended.
        text.BeginCapture();
        text.SetValue(typed);
        text.EndCapture();
        EXPECT_EQ(stored, rate.GetValue());
    }
    Pump(30);
    SaveScreen("general_settings_pane_global", 0, 0, CPluginSettingsDialog::kPaneWidth + 20, 180);
}

TEST_F(GeneralSettingsPane, BrowseOffersSkinFilesAndTakesTheChosenPath)
{
    CScratchSkin skin;
    struct SCase
    {
        std::string startPath;
        std::string expectedFolder;
        std::string expectedFile;
    };
    // An existing file is preselected; a path naming nothing (or nothing at all) preselects nothing.
    const std::vector<SCase> cases = {{skin.GetPath(), skin.GetFolder(), "Dark.xml"},
                                      {skin.GetFolder() + "Missing.xml", "", ""},
                                      {"", "", ""}};
    // With both values null the page is just the path row, which is all that browsing needs.
    Open(nullptr, nullptr);
    for (const SCase& item : cases)
    {
        SCOPED_TRACE(item.startPath);
        // The start path is set anew in each round because the round before left the chosen path
        // behind.
        skinPath.SetValue(item.startPath.c_str());
        // A fresh responder for each round starts without records, so the dialog of this round is
        // the first record.
        CGUITestResponder responder;
        // Index 0 with a text stands for accepting the file dialog with that path; the cancelled
        // run at the end queues -1 and no text.
        Tarsk::GUI::CGUITestAnswer answer(0);
        answer.texts.emplace_back("/chosen/Light.xml");
        responder.QueueAnswer(answer);
        pane->GetBrowseButton().Click();
        // Checked without pumping, so the file dialog must be asked for and answered within the
        // click. This is an ASSERT because the record is read by index next.
        ASSERT_EQ(size_t(1), responder.GetRecords().size());
        const CGUITestRecord& record = responder.GetRecords()[0];
        EXPECT_EQ(CGUITestRecord::kOpenFileDialog, record.kind);
        ASSERT_EQ(size_t(1), record.items.size());
        EXPECT_EQ("*.xml", record.items[0].title);
        ASSERT_EQ(size_t(2), record.values.size());
        // The first value is the start folder and the second the preselected file name. For
        // "Dark.xml" in the scratch folder they are that folder with its slash and "Dark.xml"; for
        // the missing file both are empty.
        EXPECT_EQ(item.expectedFolder, record.values[0].GetCString());
        EXPECT_EQ(item.expectedFile, record.values[1].GetCString());
        // The choice has to arrive in both places: the opener's value and the visible field.
        EXPECT_STREQ("/chosen/Light.xml", skinPath.GetValue());
        EXPECT_EQ("/chosen/Light.xml", pane->GetSkinPathField().GetFieldText());
    }

    // Cancelling keeps the path.
    CGUITestResponder responder;
    responder.QueueIndex(-1);
    pane->GetBrowseButton().Click();
    EXPECT_EQ(size_t(1), responder.GetRecords().size());
    EXPECT_STREQ("/chosen/Light.xml", skinPath.GetValue());
}

namespace
{

// Owns everything a settings dialog refers to. The dialog is declared last, so even without
// TearDown it would be destroyed before the proxy, the controller and the parameters.
class PluginSettingsDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        // The last as long a name and as wide a range as the effect's longest.
        for (const char* name : {"Drive", "Tone", "Post Comb Frequency"})
        {
            auto param = std::make_unique<CCaptureParam>();
            param->GetInfo().SetName(name);
            // The count of parameters already owned tells which name is being handled: 0 for
            // "Drive", 1 for "Tone" and 2 for "Post Comb Frequency", which alone gets the wide
            // range.
            param->GetInfo().SetMax(owned.size() == 2 ? 22000 : 10);
            // The raw pointer is taken before the move, which leaves the local pointer empty.
            params.push_back(param.get());
            owned.push_back(std::move(param));
        }
    }
    void TearDown() override
    {
        dialog.reset();
        proxy.reset();
    }
    // A global-settings form when withRate, else a preset form.
    void Make(int32_t inputs, int32_t outputs, bool withRate)
    {
        // The old objects go in order of use, dialog first and then proxy. Replacing the
        // controller while they lived would leave them with references into a destroyed one.
        dialog.reset();
        proxy.reset();
        // These counts decide how many MIDI settings exist on each side. The parameter lists keep
        // their length, so 0 inputs means parameters without settings, and the input tab is then
        // expected to be missing.
        controller = std::make_unique<CMIDIController>(inputs, outputs);
        proxy = std::make_unique<CConstMIDICCMessageTimerProxy>(controller->GetLastMessage(), timers);
        // The rate and the three global switches exclude each other: exactly one group is passed
        // and the other is null. The same parameter list serves as inputs and outputs.
        dialog = std::make_unique<CPluginSettingsDialog>(
            *proxy, skinPath, params, controller->GetInputSettings(), params, controller->GetOutputSettings(),
            withRate ? &rate : nullptr, withRate ? nullptr : &useGlobal, withRate ? nullptr : &inputDefault,
            withRate ? nullptr : &outputDefault);
    }
    void Open()
    {
        // Created hidden, so a test can restore a state or choose a tab before the window appears.
        dialog->SetVisible(false);
        ASSERT_TRUE(dialog->Create(nullptr));
        dialog->SetTitle("Settings");
        dialog->Center();
    }
    // The panes the tabs show, in tab order.
    std::vector<Tarsk::GUI::IWidget*> TabbedPanes()
    {
        std::vector<Tarsk::GUI::IWidget*> panes;
        // A pane without a tab still exists as an object but is never created as a widget, so
        // IsCreated tells which ones are in use.
        for (Tarsk::GUI::IWidget* pane : std::vector<Tarsk::GUI::IWidget*>{
                 &dialog->GetGeneralPane(), &dialog->GetInputPane(), &dialog->GetOutputPane()})
            if (pane->IsCreated())
                panes.push_back(pane);
        return panes;
    }
    // Runs the dialog while the driver plays the user: wait for the window, then the finishing step.
    bool RunWith(const std::function<bool()>& finish)
    {
        CModalDialogDriver driver;
        // If the steps do not get through, cancelling the dialog still brings an answer, so the
        // wait below has something to end on.
        driver.SetGiveUp([this] { dialog->OnCancel(); });
        driver.AddStep([this] { return CModalDialogDriver::IsShown(*dialog); });
        driver.AddStep([] {
            Pump(5);
            return true;
        });
        driver.AddStep(finish);
        // An empty optional means no answer yet, which a plain bool could not tell apart from a
        // refusal.
        std::optional<bool> result;
        // Show is expected to return at once and deliver the answer later, while the driver runs.
        // The callback writes to a local, so the answer has to come before this method returns.
        dialog->Show([&result](bool confirmed) { result = confirmed; });
        EXPECT_FALSE(result.has_value()) << "an answer inside the call";
        EXPECT_TRUE(driver.RunUntil([&] { return result.has_value(); }));
        // Steps left over would mean that the dialog was answered before the finishing step had
        // its turn.
        EXPECT_EQ(0, driver.GetPendingCount());
        // A missing answer counts as false; the expectation on RunUntil has then already failed
        // the test.
        return result.value_or(false);
    }

    // No test here ticks these timers, so the proxy's polling cannot disturb the results.
    TarskTest::CManualTimerProvider timers;
    std::unique_ptr<CMIDIController> controller;
    std::unique_ptr<CConstMIDICCMessageTimerProxy> proxy;
    std::vector<std::unique_ptr<CCaptureParam>> owned;
    std::vector<const IConstCaptureParam*> params;
    CCaptureText skinPath{"/skins/Dark.xml"};
    TBoolValue useGlobal;
    TBoolValue inputDefault;
    TBoolValue outputDefault;
    TRealValue rate;
    std::unique_ptr<CPluginSettingsDialog> dialog;
};

}  // namespace

TEST_F(PluginSettingsDialog, TabsFollowTheSettingsListsAndHaveTheirFixedSizes)
{
    useGlobal.SetValue(false);
    inputDefault.SetValue(false);
    outputDefault.SetValue(false);
    struct SCase
    {
        int32_t inputs;
        int32_t outputs;
        int32_t tabs;
    };
    // The general tab is always there and each side with settings adds one: 3 and 3 make three
    // tabs, 0 and 3 make two, 0 and 0 make one.
    for (const SCase& item : {SCase{3, 3, 3}, SCase{0, 3, 2}, SCase{3, 0, 2}, SCase{0, 0, 1}})
    {
        SCOPED_TRACE(std::to_string(item.inputs) + " inputs, " + std::to_string(item.outputs) + " outputs");
        Make(item.inputs, item.outputs, false);
        Open();
        EXPECT_EQ(item.tabs, dialog->GetTabWidget().GetTabsCount());
        std::vector<Tarsk::GUI::IWidget*> expected = {&dialog->GetGeneralPane()};
        if (item.inputs > 0)
            expected.push_back(&dialog->GetInputPane());
        if (item.outputs > 0)
            expected.push_back(&dialog->GetOutputPane());
        // Compares pointers, so both the choice of panes and their order count. No tab has been
        // selected yet, so the panes must all be created with the dialog and not on first use.
        EXPECT_EQ(expected, TabbedPanes());
        // At least the least size; as wide as the widest table needs (one row's long name widens them).
        const Tarsk::Core::C2DSize tabs = dialog->GetTabWidget().GetSize();
        EXPECT_EQ(540, tabs.height);
        EXPECT_GE(tabs.width, 710);
        // Each pane is 15 narrower and 30 lower than the tab widget: at the least width of 710 it
        // measures 695 by 510.
        for (Tarsk::GUI::IWidget* pane : TabbedPanes())
            EXPECT_EQ(Tarsk::Core::C2DSize(tabs.width - 15, 510), pane->GetSize());
        if (item.inputs == 0 && item.outputs == 0)
        {
            EXPECT_EQ(710, tabs.width) << "no table: the least width";
        }
        EXPECT_STREQ("Ok", dialog->GetOkButton().GetText());
        EXPECT_STREQ("Cancel", dialog->GetCancelButton().GetText());
        // The buttons sit under the tabs, "Ok" left of "Cancel", at the right edge.
        const auto ok = dialog->GetOkButton().GetPosition();
        const auto cancel = dialog->GetCancelButton().GetPosition();
        EXPECT_GT(ok.y, dialog->GetTabWidget().GetPosition().y + 540);
        EXPECT_LT(ok.x, cancel.x);
        EXPECT_EQ(ok.y, cancel.y);
        if (item.tabs == 1)
        {
            EXPECT_EQ(0, dialog->GetTabWidget().GetSelectedTab());
        }
        // The last tab is the output tab whenever there are outputs.
        if (item.outputs > 0)
        {
            // With 3 and 3 the output tab has index 2, with 0 and 3 it moves up to index 1.
            dialog->SelectTab(item.tabs - 1);
            EXPECT_TRUE(PumpUntil([this] { return dialog->GetOutputPane().IsShown(); }));
        }
        // Destroy takes the window down but not the dialog object, so the tab widget can still be
        // asked for its count.
        dialog->Destroy();
        EXPECT_EQ(0, dialog->GetTabWidget().GetTabsCount());
        dialog.reset();
    }
}

TEST_F(PluginSettingsDialog, OkConfirmsAndCancelEscapeAndTheCloseBoxDoNot)
{
    struct SCase
    {
        const char* name;
        bool expected;
    };
    for (const SCase& item : {SCase{"Ok", true}, SCase{"Cancel", false}, SCase{"Escape", false},
                              SCase{"close box", false}})
    {
        SCOPED_TRACE(item.name);
        // Every way of closing gets a new dialog, as each run ends with the window destroyed.
        Make(3, 3, true);
        Open();
        // A string rather than the char pointer, so that the lambda compares text and not
        // addresses.
        const std::string name = item.name;
        const bool result = RunWith([this, name] {
            if (name == "Ok")
                return CModalDialogDriver::ClickWidget(dialog->GetOkButton());
            if (name == "Cancel")
                return CModalDialogDriver::ClickWidget(dialog->GetCancelButton());
            if (name == "Escape")
                return CModalDialogDriver::TapEscape(*dialog);
            return CModalDialogDriver::SendCloseRequest(*dialog);
        });
        EXPECT_EQ(item.expected, result);
        // Answering must also destroy the window, whichever way it was closed.
        EXPECT_FALSE(dialog->IsCreated());
        dialog.reset();
    }
}

TEST_F(PluginSettingsDialog, LayoutStateKeepsTheSelectedTab)
{
    Tarsk::Serialization::CMemDataObject memory;

    // Closed on tab 2: the state says so and brings the next dialog back to it.
    Make(3, 3, true);
    Open();
    dialog->SelectTab(2);
    // Cancelled on purpose: the tab is layout, not a setting, so it is kept even though the
    // dialog's answer is false.
    EXPECT_FALSE(RunWith([this] { return CModalDialogDriver::ClickWidget(dialog->GetCancelButton()); }));
    memory.Clear();
    // The window is already gone at this point, so the dialog has to remember the tab from before
    // it closed.
    EXPECT_TRUE(dialog->Serialize(memory));
    // Starting from -1 keeps a failed read from passing as version 0.
    int32_t version = -1, tab = -1;
    EXPECT_TRUE(memory.ReadInt("v", version));
    EXPECT_TRUE(memory.ReadInt("tab", tab));
    EXPECT_EQ(0, version);
    EXPECT_EQ(2, tab);
    dialog.reset();

    Make(3, 3, true);
    Open();
    EXPECT_TRUE(dialog->DeSerialize(memory));
    // -1 means that the opener asks for no page, so the restored tab 2 must stay selected.
    dialog->SelectTab(-1);
    EXPECT_EQ(2, dialog->GetTabWidget().GetSelectedTab());
    // The opener's page wins over the stored one.
    dialog->SelectTab(1);
    EXPECT_EQ(1, dialog->GetTabWidget().GetSelectedTab());
    dialog.reset();

    // A state without "tab" selects nothing: the opener's page applies.
    Tarsk::Serialization::CMemDataObject partial;
    // Only the version is written. DeSerialize must then report false and leave the tab chosen
    // before it alone.
    partial.WriteInt("v", 0);
    Make(3, 3, true);
    Open();
    dialog->SelectTab(1);
    EXPECT_FALSE(dialog->DeSerialize(partial));
    EXPECT_EQ(1, dialog->GetTabWidget().GetSelectedTab());
}

// A table of many parameters with long names scrolls down but never sideways: the dialog is as wide as its
// widest table (its last column, "Control Max", shows whole).
TEST_F(PluginSettingsDialog, TheControlTablesFitTheirPanesSideways)
{
    // Adds to the three parameters from SetUp, which makes 43 rows on each side, enough to need
    // the vertical bar.
    for (int i = 0; i < 40; ++i)
    {
        auto param = std::make_unique<CCaptureParam>();
        param->GetInfo().SetName(("Pre High Shelf Frequency " + std::to_string(i)).c_str());
        param->GetInfo().SetMax(22000);
        params.push_back(param.get());
        owned.push_back(std::move(param));
    }
    // One setting per parameter on both sides, so that both tables are full length.
    Make(int32_t(params.size()), int32_t(params.size()), false);
    Open();
    dialog->SetVisible(true);
    ASSERT_TRUE(PumpUntil([this] { return dialog->IsShown(); }));
    for (const int32_t tab : {1, 2})
    {
        SCOPED_TRACE(tab);
        dialog->SelectTab(tab);
        Pump(20);
        // The cast gives both branches a common type; the input and output panes are read through
        // their shared scrolling base.
        Tarsk::GUI::Widgets::CScrollablePane& pane = tab == 1 ? static_cast<Tarsk::GUI::Widgets::CScrollablePane&>(
                                                                    dialog->GetInputPane())
                                                              : dialog->GetOutputPane();
        EXPECT_TRUE(pane.IsVerticalBarShown());
        EXPECT_FALSE(pane.IsHorizontalBarShown());
        ASSERT_NE(pane.GetContent(), nullptr);
        // The vertical bar takes its width from the pane, so the content has to fit beside it and
        // not merely within the pane.
        EXPECT_LE(pane.GetContent()->GetSize().width + Tarsk::GUI::Widgets::CScrollablePane::kBarWidth,
                  pane.GetSize().width);
    }
    // Widening for long names has a limit; the 40 leaves room for what surrounds the pane.
    EXPECT_LE(dialog->GetSize().width, CPluginSettingsDialog::kMaxPaneWidth + 40);
}

TEST_F(PluginSettingsDialog, PresetFormShowsEveryPane)
{
    useGlobal.SetValue(false);
    inputDefault.SetValue(false);
    // Unlike the input side, so the pictures cover both values of the switch.
    outputDefault.SetValue(true);
    Make(3, 3, false);
    Open();
    dialog->SetVisible(true);
    dialog->SetPosition(Tarsk::Core::C2DPoint(0, 0));
    ASSERT_TRUE(PumpUntil([this] { return dialog->IsShown(); }));
    EXPECT_NE(nullptr, dialog->GetGeneralPane().GetUseGlobalSkinBox());
    EXPECT_NE(nullptr, dialog->GetInputPane().GetUseGlobalBox());
    Pump(30);
    // One size serves all three pictures, since changing tabs is not meant to resize the dialog.
    const Tarsk::Core::C2DSize size = dialog->GetSize();
    SaveScreen("plugin_settings_dialog_general", 0, 0, size.width + 10, size.height + 10);
    dialog->SelectTab(1);
    Pump(30);
    SaveScreen("plugin_settings_dialog_input", 0, 0, size.width + 10, size.height + 10);
    dialog->SelectTab(2);
    Pump(30);
    SaveScreen("plugin_settings_dialog_output", 0, 0, size.width + 10, size.height + 10);
}
