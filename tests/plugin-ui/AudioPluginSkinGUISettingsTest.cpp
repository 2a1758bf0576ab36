/*
 * Drives the plugin editor's MIDI setup menu and its preset and global settings dialogs on a
 * virtual X display. The fixture builds an editor inside a foreign host window, with its own MIDI
 * settings, global defaults, two small skins and a history that counts steps. Menus are answered
 * by a queued choice, while dialogs run without blocking and are played by a driver from the event
 * loop. Skin reloads and history points are posted, so tests pump the loop before they judge them.
 * Each test starts with all counters at zero and the preset marked as unchanged.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/HistoryManager.h"
#include "datamodel/CaptureObjects.h"
#include "gui/GUITestResponder.h"
#include "gui/x11/X11EventLoop.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin-ui/ControlSetupDialog.h"
#include "plugin-ui/MIDIAutomSetupCommand.h"
#include "plugin-ui/PluginSettingsDialog.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/AudioPluginDefaultSettings.h"
#include "plugin/MIDIController.h"
#include "plugin/PluginProductInfo.h"
#include "tests/plugin-ui/ModalDialogDriver.h"
#include "tests/plugin-ui/OnScreenSupport.h"
#include "tests/support/CountingHistory.h"
#include "tests/support/XTestInput.h"
#include "tests/support/XvfbServer.h"
#include "widgets/FineEditDialogs.h"
#include "widgets/SysParamControls.h"
#include "skin-ui/GUISkinWidget.h"

// Xlib after GoogleTest.
#include <X11/Xlib.h>

using namespace Tarsk;
using namespace Tarsk::Audio::Plugin;
using namespace PluginUITest;
using DataModel::GUIWidgets::CGUISysParamTextEditBox;
using GUI::CGUITestRecord;
using GUI::CGUITestResponder;

namespace
{

using TarskTest::CCountingHistory;

// Each parameter is held by pointer, so a reference from Get stays valid however the vector moves
// its elements.
class CInputParamList : public Containers::IVector<DataModel::ICaptureParam>
{
public:
    explicit CInputParamList(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            auto param = std::make_unique<DataModel::Objects::CCaptureParam>();
            param->GetInfo().SetName(("In " + std::to_string(i)).c_str());
            param->GetInfo().SetMax(10);
            m_Params.push_back(std::move(param));
        }
    }
    int32_t GetCount() const override { return int32_t(m_Params.size()); }
    const DataModel::ICaptureParam& Get(int32_t index) const override { return *m_Params[size_t(index)]; }
    DataModel::ICaptureParam& Get(int32_t index) override { return *m_Params[size_t(index)]; }

private:
    std::vector<std::unique_ptr<DataModel::Objects::CCaptureParam>> m_Params;
};

// Offers the same kind of list through the read-only interface that outputs need, so its
// parameters are also named "In 0" and so on.
class COutputParamList : public Containers::IConstVector<DataModel::IConstCaptureParam>
{
public:
    explicit COutputParamList(int32_t count) : m_Inputs(count) {}
    int32_t GetCount() const override { return m_Inputs.GetCount(); }
    const DataModel::IConstCaptureParam& Get(int32_t index) const override { return m_Inputs.Get(index); }

private:
    CInputParamList m_Inputs;
};

// Default-constructed infos. The tests use the list to say how many settings there are, three
// inputs and two outputs, and look at nothing else in it.
class CInfoList : public IConstParamInfoList
{
public:
    explicit CInfoList(int32_t count) : m_Infos(size_t(count)) {}
    int32_t GetCount() const override { return int32_t(m_Infos.size()); }
    const DataModel::Objects::IConstParamInfo& Get(int32_t index) const override { return m_Infos[size_t(index)]; }

private:
    std::vector<DataModel::Objects::CParamInfo> m_Infos;
};

class CCountCommand : public Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

// What a test compares of a list of settings.
std::vector<std::vector<int32_t>> Describe(const IConstMIDICCSettings& settings)
{
    std::vector<std::vector<int32_t>> rows;
    for (int32_t i = 0; i < settings.GetCount(); ++i)
    {
        const IMIDICCSetting& s = settings.Get(i);
        // Each row is channel, number, MIDI flag, automation flag. Tests change single cells by
        // position: row 1, column 1 is the number of the second setting.
        rows.push_back({s.GetChannel(), s.GetNumber(), s.IsMIDIEnabled() ? 1 : 0, s.IsAutomationEnabled() ? 1 : 0});
    }
    return rows;
}

void Fill(IMIDICCSettings& settings, int32_t channel, int32_t firstNumber)
{
    // All settings share the channel and get consecutive numbers: channel 9 from 20 on gives 20,
    // 21 and 22 for three settings. The automation flag is left as it was.
    for (int32_t i = 0; i < settings.GetCount(); ++i)
    {
        settings.Get(i).SetChannel(channel);
        settings.Get(i).SetNumber(firstNumber + i);
        settings.Get(i).SetMIDIEnabled(true);
    }
}

void TypeInto(GUI::IWidget* widget, const char* text)
{
    auto* box = dynamic_cast<CGUISysParamTextEditBox*>(widget);
    // A null widget and one of another type both end here, as the cast gives null for either. The
    // assertion leaves this helper but not the calling test.
    ASSERT_NE(nullptr, box);
    // The value is set inside a capture, as one editing gesture, so the field sees a begin, a
    // change and an end.
    box->GetTextControl().BeginCapture();
    box->GetTextControl().SetValue(text);
    box->GetTextControl().EndCapture();
}

void WriteSkin(const std::string& path, int width)
{
    if (FILE* file = std::fopen(path.c_str(), "w"))
    {
        // The skins differ in width alone; the tests tell them apart by their path.
        std::fprintf(file, "<SKIN name=\"Test\" background_color=\"#204060\" width=\"%d\" height=\"90\"/>\n", width);
        std::fclose(file);
    }
}

class AudioPluginSkinGUISettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        m_Folder = std::filesystem::temp_directory_path() / ("pui3_editor_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Folder);
        // Both variables point into the temporary folder before the paths and the global settings
        // are made, so that whatever these derive from them stays out of the user's own
        // configuration.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
        {
            const char* value = std::getenv(name);
            m_SavedEnvironment.emplace_back(name, value ? value : "");
            setenv(name, m_Folder.c_str(), 1);
        }
        skinA = (m_Folder / "A.xml").string();
        skinB = (m_Folder / "B.xml").string();
        WriteSkin(skinA, 160);
        WriteSkin(skinB, 200);

        paths = std::make_unique<CAudioPluginDllFilePaths>(nullptr, (m_Folder / "VH Fulminor VST.so").c_str());
        global = std::make_unique<CAudioPluginDefaultSettings>(*paths);
        // Three inputs and two outputs, the same counts as in midi and in the two parameter lists.
        // The settings are copied between these by index, so the counts have to agree.
        global->BuildDefaultCCSettings(CInfoList(3), CInfoList(2));
        CMIDIController defaults(3, 2);
        // Channels 9 and 10 with numbers from 20 and 30 differ from what the tests fill in later
        // (3 and 50, 4 and 60), so the defaults can be recognized after they have been taken over.
        Fill(defaults.GetInputSettings(), 9, 20);
        Fill(defaults.GetOutputSettings(), 10, 30);
        global->SetInputCCSettings(defaults.GetConstInputSettings());
        global->SetOutputCCSettings(defaults.GetConstOutputSettings());
        global->SetSkinFile(skinA.c_str());
        // The preset starts with settings of its own, so a flag that is true later was set by the
        // operation under test.
        inputDefault.SetValue(false);
        outputDefault.SetValue(false);

        // The editor is given addresses of the fixture's members, which therefore have to exist as
        // long as it is connected.
        connections.m_productInfo = &GetPluginProductInfo(false);
        connections.m_inputParams = &inputs;
        connections.m_outputParams = &outputs;
        connections.m_midiController = &midi;
        connections.m_globalSettings = global.get();
        connections.m_defaultInputMIDISettings = &inputDefault;
        connections.m_defaultOutputMIDISettings = &outputDefault;
        connections.m_history = &history;
        gui.Connect(&connections);
        gui.GetStateChangedEvent()->AddListener(stateChanged);
        gui.GetChangedSincePresetLoadedEvent()->AddListener(modifiedChanged);

        // The host's window, made on a connection of its own as a host's would be.
        m_pHostDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, m_pHostDisplay);
        Display* display = m_pHostDisplay;
        m_Host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
        XMapWindow(display, m_Host);
        // The editor uses this window from another connection. The sync makes sure the server has
        // created it before its number is handed over.
        XSync(display, False);
        // The preset names its skin itself, although it is the same file as the global one. A
        // later change of the global skin must therefore not reach the editor.
        gui.SetSkinFile(skinA.c_str());
        gui.SetUseGlobalSkin(false);
        ASSERT_TRUE(gui.Open(reinterpret_cast<void*>(uintptr_t(m_Host))));
        gui.SetVisible(true);
        ASSERT_EQ(skinA, gui.GetLoadedSkinFile());
        // Lets work posted by the opening finish first; otherwise it could still count after the
        // counters have been cleared below.
        Pump(10);
        // The host's choice of skin counts as a change; each test starts from a freshly loaded preset.
        gui.SetChangedSincePresetLoaded(false);
        history.steps = 0;
        stateChanged.count = 0;
        modifiedChanged.count = 0;
    }
    void TearDown() override
    {
        // The order runs backwards through the setup: the command made by the editor goes first,
        // then the listeners, then the editor's windows and its connections. The host window that
        // contains them is destroyed last.
        command.reset();
        gui.GetStateChangedEvent()->RemoveAllListeners(&stateChanged);
        gui.GetChangedSincePresetLoadedEvent()->RemoveAllListeners(&modifiedChanged);
        gui.Close();
        gui.Connect(nullptr);
        if (m_pHostDisplay)
        {
            if (m_Host)
                XDestroyWindow(m_pHostDisplay, m_Host);
            XCloseDisplay(m_pHostDisplay);
        }
        for (const auto& [name, value] : m_SavedEnvironment)
            setenv(name.c_str(), value.c_str(), 1);
        std::filesystem::remove_all(m_Folder);
    }

    // The menu of a setup command answered with one choice; the record of what it showed.
    CGUITestRecord Choose(int32_t index)
    {
        // The responder must exist while the command runs, since it answers the menu in place of a
        // user. An index counts separators too, and -1 dismisses the menu.
        CGUITestResponder responder;
        responder.QueueIndex(index);
        command->Execute();
        EXPECT_EQ(size_t(1), responder.GetRecords().size());
        // EXPECT does not stop the test, so an empty record is returned when no menu was shown
        // instead of reading past the end.
        return responder.GetRecords().empty() ? CGUITestRecord() : responder.GetRecords()[0];
    }
    // Runs an operation that shows a settings dialog; the steps play the user once it shows.
    void RunDialog(const std::function<void()>& open, const std::function<void(CPluginSettingsDialog&)>& edit,
                   bool ok)
    {
        CModalDialogDriver driver;
        // If the steps get stuck, the dialog is cancelled so that the wait below can end and the
        // test fails instead of hanging.
        driver.SetGiveUp([this] {
            if (CPluginSettingsDialog* dialog = gui.GetRunningSettingsDialog())
                dialog->OnCancel();
        });
        // A step that returns false is tried again. This one holds the rest back until the dialog
        // exists and is shown.
        driver.AddStep([this] {
            CPluginSettingsDialog* dialog = gui.GetRunningSettingsDialog();
            return dialog && CModalDialogDriver::IsShown(*dialog);
        });
        driver.AddStep([this, edit] {
            // A few rounds of the loop let the new dialog settle before its fields are edited.
            Pump(5);
            edit(*gui.GetRunningSettingsDialog());
            return true;
        });
        // Presses the real button instead of calling OnOk or OnCancel, so the way from the click
        // to the applied answer is covered too.
        driver.AddStep([this, ok] {
            CPluginSettingsDialog& dialog = *gui.GetRunningSettingsDialog();
            return CModalDialogDriver::ClickWidget(ok ? dialog.GetOkButton() : dialog.GetCancelButton());
        });
        open();
        // The dialog holds nobody: the loop serves it until the user's answer has been applied.
        EXPECT_NE(nullptr, gui.GetRunningSettingsDialog());
        // Both conditions are needed: the steps have all been played, and the dialog has gone,
        // which happens after its answer was handled.
        EXPECT_TRUE(driver.RunUntil([&] { return driver.GetPendingCount() == 0 && !gui.GetRunningSettingsDialog(); }));
        EXPECT_EQ(0, driver.GetPendingCount());
        EXPECT_EQ(nullptr, gui.GetRunningSettingsDialog());
    }

    std::filesystem::path m_Folder;
    std::vector<std::pair<std::string, std::string>> m_SavedEnvironment;
    std::string skinA;
    std::string skinB;
    // Declared ahead of the editor together with the other things it points to, so they are
    // destroyed after it. The command comes last because the editor makes it.
    std::unique_ptr<CAudioPluginDllFilePaths> paths;
    std::unique_ptr<CAudioPluginDefaultSettings> global;
    CInputParamList inputs{3};
    COutputParamList outputs{2};
    CMIDIController midi{3, 2};
    Core::TValue<bool, Core::CEventProvider> inputDefault;
    Core::TValue<bool, Core::CEventProvider> outputDefault;
    CCountingHistory history;
    CGUIConnections connections;
    CCountCommand stateChanged;
    CCountCommand modifiedChanged;
    CAudioPluginSkinGUI gui;
    Display* m_pHostDisplay = nullptr;
    unsigned long m_Host = 0;
    std::unique_ptr<CAudioPluginSkinGUI::CMIDIAutomSetupCommand> command;
};

}  // namespace

TEST_F(AudioPluginSkinGUISettings, SetupMenuLearnsUnlearnsAndBracketsEachUseWithOneGesture)
{
    // Counting begins and ends apart shows whether each use closes the gesture it opened. Both are
    // locals registered with the editor, so they are taken off again at the end of the test.
    CCountCommand begins, ends;
    auto& capture = gui.GetSkinWidget()->GetSkinUIData();
    capture.GetBeginCaptureEventProvider()->AddListener(begins);
    capture.GetEndCaptureEventProvider()->AddListener(ends);
    command.reset(gui.CreateMIDIAutomSetupCommand(false, 1));
    ASSERT_NE(nullptr, command);
    // There are three inputs, 0 to 2, so index 3 is the first that must give no command.
    EXPECT_EQ(nullptr, gui.CreateMIDIAutomSetupCommand(false, 3));
    IMIDICCSetting& setting = midi.GetInputSettings().Get(1);
    // The flag starts as true here so that the test can see when a use makes the preset leave the
    // default settings.
    inputDefault.SetValue(true);
    // A use that changed the setting or the flag is one step of the skin's history.
    gui.GetSkinWidget()->SetHistoryManager(&history);

    // A dismissed menu: it is recorded in full, but the flag stays set and no history step is
    // made.
    CGUITestRecord record = Choose(-1);
    EXPECT_EQ(CGUITestRecord::kMenu, record.kind);
    std::vector<std::string> titles;
    for (const auto& item : record.items)
        titles.emplace_back(item.title.GetCString());
    EXPECT_EQ((std::vector<std::string>{"MIDI Learn", "MIDI Unlearn", "Enable Automation",
                                        "Control Settings...", "All Controls Settings...", "",
                                        "Inputs are always automatable by the host"}),
              titles);
    // Stops the test here if the count is wrong, since the items are indexed directly below.
    ASSERT_EQ(size_t(7), record.items.size());
    EXPECT_FALSE(record.items[0].checked);
    // Inputs are always automatable: the item shows it and cannot change it, and the note below says so.
    EXPECT_TRUE(record.items[2].checked);
    EXPECT_FALSE(record.items[2].enabled);
    EXPECT_TRUE(record.items[5].separator);
    EXPECT_FALSE(record.items[6].enabled);
    EXPECT_TRUE(inputDefault.GetValue());
    EXPECT_EQ(0, history.steps);

    // Starting to learn also enables MIDI for the setting and clears the default flag. Together
    // these are one history step.
    Choose(0);
    EXPECT_TRUE(command->IsLearning());
    EXPECT_TRUE(setting.IsMIDIEnabled());
    EXPECT_FALSE(inputDefault.GetValue());
    EXPECT_EQ(1, history.steps);
    // The record shows the menu as it was before the choice took effect, so the item is still
    // checked although this choice ends the learning. Ending it leaves the setting enabled and
    // adds no step.
    EXPECT_TRUE(Choose(0).items[0].checked);
    EXPECT_FALSE(command->IsLearning());
    EXPECT_TRUE(setting.IsMIDIEnabled());
    EXPECT_EQ(1, history.steps);

    // Learning starts once more, but MIDI is already enabled and the flag already cleared, so this
    // use adds no step. The unlearn that follows switches MIDI off and makes the second one.
    Choose(0);
    EXPECT_TRUE(Choose(1).items[0].checked);
    EXPECT_FALSE(command->IsLearning());
    EXPECT_FALSE(setting.IsMIDIEnabled());
    EXPECT_EQ(2, history.steps);
    gui.GetSkinWidget()->SetHistoryManager(nullptr);

    // Five uses: the dismissed menu, three times learn and one unlearn. The dismissed one opens
    // and closes a gesture as well.
    EXPECT_EQ(5, begins.count);
    EXPECT_EQ(5, ends.count);
    EXPECT_FALSE(capture.IsCaptured());
    capture.GetBeginCaptureEventProvider()->RemoveAllListeners(&begins);
    capture.GetEndCaptureEventProvider()->RemoveAllListeners(&ends);
}

TEST_F(AudioPluginSkinGUISettings, SetupMenuOfAnOutputTogglesAutomationAndKeepsOneControlDialog)
{
    command.reset(gui.CreateMIDIAutomSetupCommand(true, 0));
    ASSERT_NE(nullptr, command);
    IMIDICCSetting& setting = midi.GetOutputSettings().Get(0);
    outputDefault.SetValue(true);
    const bool automation = setting.IsAutomationEnabled();
    // Item 2 is the automation switch, which can be used for an output. The record holds its state
    // before the choice and the setting holds the state after it.
    CGUITestRecord record = Choose(2);
    EXPECT_TRUE(record.items[2].enabled);
    EXPECT_EQ(automation, record.items[2].checked);
    EXPECT_EQ(!automation, setting.IsAutomationEnabled());
    EXPECT_FALSE(outputDefault.GetValue());

    TarskTest::CXTestInput input;
    input.MovePointer(120, 140);
    // The server must know the new pointer position before the menu choice, because the dialog is
    // placed where the mouse is.
    input.Sync();
    Choose(3);
    CGUIControlSetupDialog* dialog = command->GetControlSetupDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_TRUE(dialog->IsOutput());
    // The dialog appears through the event loop, so its position is checked once it is shown.
    ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsCreated() && dialog->IsShown(); }));
    EXPECT_EQ(Core::C2DPoint(120, 140), dialog->GetPosition());

    // Chosen again while open: the same dialog comes to the new mouse position.
    input.MovePointer(300, 60);
    input.Sync();
    Choose(3);
    EXPECT_EQ(dialog, command->GetControlSetupDialog());
    EXPECT_TRUE(dialog->IsCreated());
    EXPECT_EQ(Core::C2DPoint(300, 60), dialog->GetPosition());

    // An edit in the dialog makes the preset stop following the default output settings.
    outputDefault.SetValue(true);
    auto* automationBox = dynamic_cast<DataModel::GUIWidgets::CGUISysParamCheckBox*>(
        dialog->GetNativeControls().at(0).get());
    ASSERT_NE(nullptr, automationBox);
    automationBox->Click();
    // This is the second toggle, after the one from the menu, so the setting is back at its first
    // value.
    EXPECT_EQ(automation, setting.IsAutomationEnabled());
    EXPECT_FALSE(outputDefault.GetValue());
    EXPECT_FALSE(gui.GetSkinWidget()->GetSkinUIData().IsCaptured());
}

TEST_F(AudioPluginSkinGUISettings, AllControlsSettingsOpensThePresetSettingsOnTheParametersPage)
{
    for (const bool isOutput : {false, true})
    {
        SCOPED_TRACE(isOutput ? "output" : "input");
        // A new command for each kind replaces the one of the previous round.
        command.reset(gui.CreateMIDIAutomSetupCommand(isOutput, 0));
        ASSERT_NE(nullptr, command);
        int32_t shownTab = -1;
        RunDialog(
            [this] {
                // The responder answers the menu and ends with this function. The settings dialog
                // opened by the choice goes on afterwards under the driver of RunDialog.
                CGUITestResponder responder;
                responder.QueueIndex(4);
                command->Execute();
            },
            [&shownTab](CPluginSettingsDialog& dialog) { shownTab = dialog.GetTabWidget().GetSelectedTab(); },
            false);
        // Tab 0 holds the general settings, tab 1 the inputs and tab 2 the outputs.
        EXPECT_EQ(isOutput ? 2 : 1, shownTab);
        EXPECT_FALSE(gui.GetSkinWidget()->GetSkinUIData().IsCaptured());
    }
}

TEST_F(AudioPluginSkinGUISettings, PresetSettingsOkWithTheDefaultFlagTakesTheGlobalDefaults)
{
    // Values unlike the global defaults, so that taking these over is visible in every row.
    Fill(midi.GetInputSettings(), 3, 50);
    Fill(midi.GetOutputSettings(), 4, 60);
    const auto outputsBefore = Describe(midi.GetConstOutputSettings());
    std::string title;
    RunDialog([this] { gui.ShowPresetSettings(1); },
              [&title](CPluginSettingsDialog& dialog) {
                  title = dialog.GetTitle();
                  // This edit must lose: the switch below makes the inputs follow the global
                  // settings, and so channel 5 appears nowhere afterwards.
                  TypeInto(dialog.GetInputPane().GetRows()[0].channel, "5");
                  TypeInto(dialog.GetOutputPane().GetRows()[1].number, "99");
                  // The input page's "Use global setting" switch.
                  dynamic_cast<DataModel::GUIWidgets::CGUISysParamCheckBox*>(
                      dialog.GetInputPane().GetUseGlobalBox())
                      ->Click();
              },
              true);
    EXPECT_EQ("Varnhold's Fulminor Current Preset Settings", title);
    // The global settings are read into a separate controller so that both sides can be compared
    // as rows: channel 9 with the numbers 20, 21 and 22.
    CMIDIController defaults(3, 2);
    global->GetInputCCSettings(defaults.GetInputSettings());
    EXPECT_EQ(Describe(defaults.GetConstInputSettings()), Describe(midi.GetConstInputSettings()));
    EXPECT_TRUE(inputDefault.GetValue());
    // The output list took what was edited.
    auto outputsExpected = outputsBefore;
    // The second output had number 61 from the fill and now has the typed 99; the remaining cells
    // must be as before.
    outputsExpected[1][1] = 99;
    EXPECT_EQ(outputsExpected, Describe(midi.GetConstOutputSettings()));
    EXPECT_FALSE(outputDefault.GetValue());
    EXPECT_TRUE(gui.IsChangedSincePresetLoaded());
    // The history point is made from the event loop, so the test pumps until it arrives. The
    // switch, the edit and the flag together count as one step.
    EXPECT_TRUE(PumpUntil([this] { return history.steps == 1; }));
    EXPECT_EQ(1, stateChanged.count);
}

TEST_F(AudioPluginSkinGUISettings, PresetSettingsOkWithANewSkinReloadsItAndCancelChangesOnlyTheTab)
{
    // Cancel: nothing changes but the remembered tab.
    const auto inputsBefore = Describe(midi.GetConstInputSettings());
    // -1 asks for no particular page, so the dialog opens on the remembered one. A number such as
    // 0 further down overrides the memory.
    RunDialog([this] { gui.ShowPresetSettings(-1); },
              [this](CPluginSettingsDialog& dialog) {
                  TypeInto(dialog.GetInputPane().GetRows()[0].channel, "5");
                  dialog.GetGeneralPane().GetSkinPathField().GetTextCapture()->SetValue(skinB.c_str());
                  dialog.SelectTab(2);
              },
              false);
    EXPECT_EQ(inputsBefore, Describe(midi.GetConstInputSettings()));
    EXPECT_EQ(skinA, gui.GetCurrentSkinPath());
    EXPECT_FALSE(gui.IsChangedSincePresetLoaded());
    // Gives a posted history step the chance to arrive; without the pumping, a count of 0 would
    // prove little.
    Pump(20);
    EXPECT_EQ(0, history.steps);
    EXPECT_EQ(0, stateChanged.count);
    int32_t reopenedOn = -1;
    RunDialog([this] { gui.ShowPresetSettings(-1); },
              [&reopenedOn](CPluginSettingsDialog& dialog) { reopenedOn = dialog.GetTabWidget().GetSelectedTab(); },
              false);
    // The tab was chosen in a dialog that was cancelled, and it is remembered all the same.
    EXPECT_EQ(2, reopenedOn);

    // Ok with another skin file.
    RunDialog([this] { gui.ShowPresetSettings(0); },
              [this](CPluginSettingsDialog& dialog) {
                  EXPECT_EQ(0, dialog.GetTabWidget().GetSelectedTab());
                  dialog.GetGeneralPane().GetSkinPathField().GetTextCapture()->SetValue(skinB.c_str());
              },
              true);
    // The path changes with the answer, while the skin itself is loaded by a posted reload, so one
    // is checked at once and the other after pumping.
    EXPECT_EQ(skinB, gui.GetCurrentSkinPath());
    EXPECT_TRUE(PumpUntil([this] { return gui.GetLoadedSkinFile() == skinB; }));
    EXPECT_TRUE(gui.IsChangedSincePresetLoaded());
    EXPECT_EQ(1, modifiedChanged.count);
    Pump(20);
    // The new path and the reload that follows it must not make a step each.
    EXPECT_EQ(1, history.steps);
}

TEST_F(AudioPluginSkinGUISettings, AReloadDroppedWithTheClosedViewsDoesNotHoldBackTheNextOne)
{
    // Leaves a reload of the second skin posted but not yet carried out when the function returns.
    RunDialog([this] { gui.ShowPresetSettings(0); },
              [this](CPluginSettingsDialog& dialog) {
                  dialog.GetGeneralPane().GetSkinPathField().GetTextCapture()->SetValue(skinB.c_str());
              },
              true);
    // The host closes the editor before the posted reload ran, and opens it again.
    gui.Close();
    ASSERT_TRUE(gui.Open(reinterpret_cast<void*>(uintptr_t(m_Host))));
    gui.SetVisible(true);
    // Opening loads the current path directly, so the new skin is there without the lost reload.
    EXPECT_EQ(skinB, gui.GetLoadedSkinFile());
    RunDialog([this] { gui.ShowPresetSettings(0); },
              [this](CPluginSettingsDialog& dialog) {
                  dialog.GetGeneralPane().GetSkinPathField().GetTextCapture()->SetValue(skinA.c_str());
              },
              true);
    // This change needs a reload of its own. If the dropped one still counted as pending, none
    // would be posted and the wait would run out.
    EXPECT_TRUE(PumpUntil([this] { return gui.GetLoadedSkinFile() == skinA; }));
}

TEST_F(AudioPluginSkinGUISettings, GlobalSettingsAreSavedAndReloadTheSkinOnlyForTheGlobalSkin)
{
    std::string title;
    RunDialog([this] { gui.ShowGlobalSettings(); },
              [this, &title](CPluginSettingsDialog& dialog) {
                  title = dialog.GetTitle();
                  EXPECT_EQ("50", dialog.GetGeneralPane().GetRefreshRateField()->GetFieldText());
                  // One edit on each page, in differing rows, so the check of the file covers the
                  // general, input and output parts.
                  TypeInto(dialog.GetGeneralPane().GetRefreshRateField(), "75");
                  TypeInto(dialog.GetInputPane().GetRows()[2].channel, "7");
                  TypeInto(dialog.GetOutputPane().GetRows()[0].number, "44");
                  dialog.GetGeneralPane().GetSkinPathField().GetTextCapture()->SetValue(skinB.c_str());
              },
              true);
    EXPECT_EQ("Varnhold's Fulminor Global Settings", title);

    // Read back from the file.
    CAudioPluginDefaultSettings saved(*paths);
    saved.BuildDefaultCCSettings(CInfoList(3), CInfoList(2));
    ASSERT_TRUE(saved.Load());
    CMIDIController read(3, 2);
    saved.GetInputCCSettings(read.GetInputSettings());
    saved.GetOutputCCSettings(read.GetOutputSettings());
    EXPECT_EQ(7, read.GetInputSettings().Get(2).GetChannel());
    // A row that was not edited keeps the channel 9 given in SetUp.
    EXPECT_EQ(9, read.GetInputSettings().Get(0).GetChannel());
    EXPECT_EQ(44, read.GetOutputSettings().Get(0).GetNumber());
    EXPECT_EQ(75.0, saved.GetOutputRefreshRate());
    // GetSkinFile sets the pointer to a buffer that the caller releases with delete[]. The check
    // also copes with null.
    char* skin = nullptr;
    saved.GetSkinFile(skin);
    EXPECT_EQ(skinB, std::string(skin ? skin : ""));
    delete[] skin;

    // The preset has a skin of its own: nothing reloads.
    Pump(20);
    EXPECT_EQ(skinA, gui.GetLoadedSkinFile());
    EXPECT_EQ(0, history.steps);
    EXPECT_FALSE(gui.IsChangedSincePresetLoaded());

    // With the global skin in use, a new global skin is loaded.
    gui.SetUseGlobalSkin(true);
    // Accepted without an edit. The dialog already shows the second skin as the global one while
    // the first is still loaded, so the answer has to bring the editor in line with the global
    // settings.
    RunDialog([this] { gui.ShowGlobalSettings(); },
              [this](CPluginSettingsDialog& dialog) {
                  EXPECT_EQ(skinB, dialog.GetGeneralPane().GetSkinPathField().GetFieldText());
              },
              true);
    EXPECT_TRUE(PumpUntil([this] { return gui.GetLoadedSkinFile() == skinB; }));
    EXPECT_TRUE(gui.IsChangedSincePresetLoaded());
    Pump(20);
    // Saving the global settings made no step earlier in this test, so the one counted here comes
    // from the change of the editor's skin.
    EXPECT_EQ(1, history.steps);
}

TEST_F(AudioPluginSkinGUISettings, ResetPresetMIDISettingsTakesTheGlobalDefaults)
{
    // Moves both lists away from the defaults, or the comparison below could pass without the
    // reset doing anything.
    Fill(midi.GetInputSettings(), 3, 50);
    Fill(midi.GetOutputSettings(), 4, 60);
    gui.ResetPresetMIDISettings();
    // A separate controller receives the global defaults, and both lists are compared with it row
    // by row.
    CMIDIController defaults(3, 2);
    global->GetInputCCSettings(defaults.GetInputSettings());
    global->GetOutputCCSettings(defaults.GetOutputSettings());
    EXPECT_EQ(Describe(defaults.GetConstInputSettings()), Describe(midi.GetConstInputSettings()));
    EXPECT_EQ(Describe(defaults.GetConstOutputSettings()), Describe(midi.GetConstOutputSettings()));
    EXPECT_TRUE(inputDefault.GetValue());
    EXPECT_TRUE(outputDefault.GetValue());
    // Inputs, outputs and both flags change together and must give one posted step.
    EXPECT_TRUE(PumpUntil([this] { return history.steps == 1; }));

    // No point while the history restores a step; the flag commands clear the flags.
    history.restoring = true;
    gui.ResetPresetMIDISettings();
    Pump(20);
    EXPECT_EQ(1, history.steps);
    // Each command clears its own flag and leaves the other alone, so the output flag is checked
    // in between. Both flags are true at this point because of the reset.
    gui.GetClearInputDefaultsCommand().Execute();
    EXPECT_FALSE(inputDefault.GetValue());
    EXPECT_TRUE(outputDefault.GetValue());
    gui.GetClearOutputDefaultsCommand().Execute();
    EXPECT_FALSE(outputDefault.GetValue());
}
