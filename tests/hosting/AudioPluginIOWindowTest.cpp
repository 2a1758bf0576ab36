/*
 * Tests the window that edits a processor I/O map on a live X display: how many inputs and outputs
 * are used and which host channel each one takes. The fixture holds the map, a test processor and
 * the window, and a test calls MakeProcessor before Open because the window is built on both.
 * Choices go in through Pick, clicks or synthetic keys, and the checks then compare the widgets
 * with the map. The last test shows the window over an owner instead, where a timer command makes
 * an edit and ends it while the event loop runs.
 */
#include <gtest/gtest.h>

#include <optional>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Command.h"
#include "core/TimerProvider.h"
#include "dsp/ProcessorIOMap.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11Menu.h"
#include "gui/x11/X11Window.h"
#include "hosting/AudioPluginIOWindow.h"
#include "tests/hosting/TestPlugin.h"
#include "tests/plugin-ui/OnScreenSupport.h"
#include "tests/support/XTestInput.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/X11Windows.h"
#include "widgets/SysParamControls.h"

// Xlib after GoogleTest.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using Tarsk::Audio::DSP::CProcessorIOMap;
using Tarsk::Audio::PluginHost::CAudioPluginIOWindow;
using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using Tarsk::DataModel::GUIWidgets::CGUISysParamDropDownList;
using Tarsk::GUI::Widgets::CDropDownList;
using Tarsk::GUI::Widgets::CDropDownListWidgetBase;
using HostingTest::CTestProcessor;
using namespace PluginUITest;

namespace
{

// Gives an empty vector for a null list or one without a native menu, so a missing list shows up
// as a failed comparison in the calling test.
std::vector<std::string> Items(const CDropDownListWidgetBase* list)
{
    std::vector<std::string> items;
    if (!list || !list->GetNativeMenu())
        return items;
    // The count comes from the list and the titles from its menu, so the loop relies on both
    // holding the same items in the same order.
    for (int32_t i = 0; i < list->GetItemsCount(); ++i)
        items.push_back(list->GetNativeMenu()->GetItem(i)->title);
    return items;
}

// What a user's pick in a list does: the list shows the item, then its handler runs the change.
void Pick(CDropDownListWidgetBase* list, int32_t index)
{
    // A fatal assertion leaves only this helper; the calling test carries on with its next line.
    ASSERT_NE(nullptr, list);
    // The index counts menu items, not channels. In a count list item 0 is automatic and item 1 is
    // zero, so index 3 means a count of 2; in a channel list item 0 is "None", so index 2 is
    // "Channel 2", which the map stores as 1.
    list->SelectItem(index);
    list->GetEventsHandler()->OnBeginChange();
    list->GetEventsHandler()->OnSelectionChanged(index);
    list->GetEventsHandler()->OnEndChange();
}

class AudioPluginIOWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        ASSERT_TRUE(Tarsk::GUI::CX11EventLoop::Get().OpenDisplay());
    }
    void TearDown() override
    {
        // The window goes first and the loop is pumped afterwards, so events left over from it are
        // handled before the next test uses the same shared event loop.
        window.reset();
        Pump(2);
    }

    // A processor with the largest counts given and a current configuration of current channels.
    void MakeProcessor(int32_t maxInputs, int32_t maxOutputs, int32_t currentInputs, int32_t currentOutputs)
    {
        // The largest counts and the current configuration are independent here: a processor with
        // no channels at all can still report a current configuration of 2 inputs and 1 output,
        // which one case of the count list test uses.
        processor = std::make_unique<CTestProcessor>(maxInputs, maxOutputs);
        processor->current = Tarsk::Audio::DSP::CIOConfiguration(currentInputs, currentOutputs, "Main");
        map.SetLimits(maxInputs, maxOutputs);
    }
    // Opened without a modal run, so that the test can look at it and operate it.
    void Open(int32_t hostInputs, int32_t hostOutputs)
    {
        // The host's counts are separate from the processor's. They decide which channels the
        // lists offer: with 8 processor inputs and 2 host inputs, each input list stops at
        // "Channel 2".
        window = std::make_unique<CAudioPluginIOWindow>(map, *processor, hostInputs, hostOutputs);
        window->SetTitle("Echo Box Audio I/O");
        ASSERT_TRUE(window->CreateInNativeWindow(nullptr));
        window->SetPosition(C2DPoint(10, 10));
        // X shows a window asynchronously, so positions, sizes and visibility mean little until
        // this wait has succeeded.
        ASSERT_TRUE(PumpUntil([this] { return window->IsVisible(); }));
    }
    // A null cell counts as not shown; the window answers null for a row past the last one.
    static bool Shown(const Tarsk::Layout::ILayoutCell* cell) { return cell && cell->IsDisplayedInTree(); }
    // Gives one entry for each input the processor can have, not for each one in use: 2 chosen out
    // of 4 gives true, true, false, false. Both the layout cell and the list inside it must be
    // visible for a true.
    std::vector<bool> InputRowsShown() const
    {
        std::vector<bool> shown;
        for (int32_t i = 0; i < window->GetMaxInputs(); ++i)
            shown.push_back(Shown(window->GetInputRowCell(i)) && window->GetInputChannelList(i)->IsVisible());
        return shown;
    }
    void Save(const char* name)
    {
        // Pending layout and drawing must be done before the position and size are read, or the
        // picture would be cut to an outdated rectangle.
        Pump(30);
        const C2DPoint at = window->GetPosition();
        const C2DSize size = window->GetSize();
        SaveScreen(name, at.x, at.y, size.width, size.height);
    }

    // Members are destroyed in reverse order, so the window goes before the processor and the map
    // it was built on. Tests that loop over cases keep to the same rule by resetting the window
    // before MakeProcessor replaces the processor.
    CProcessorIOMap map;
    std::unique_ptr<CTestProcessor> processor;
    std::unique_ptr<CAudioPluginIOWindow> window;
};

TEST_F(AudioPluginIOWindow, CountListsOfferAutomaticThenEveryCountWithTheSingularForOne)
{
    struct SCase
    {
        // A count of -1 leaves a side automatic. The selected index is the count plus one, since
        // the automatic item comes first: -1 selects 0, 0 selects 1 and 1 selects 2.
        int32_t maxInputs, maxOutputs, inputsCount, outputsCount;
        std::vector<std::string> inputs, outputs;
        int32_t inputsSelected, outputsSelected;
    };
    const SCase cases[] = {
        // Automatic sides name the current configuration's count.
        {4, 2, -1, -1, {"Automatic (2)", "0 Inputs", "1 Input", "2 Inputs", "3 Inputs", "4 Inputs"},
         {"Automatic (1)", "0 Outputs", "1 Output", "2 Outputs"}, 0, 0},
        // A set count is selected and the automatic item carries no number.
        {2, 2, 1, 0, {"Automatic", "0 Inputs", "1 Input", "2 Inputs"}, {"Automatic", "0 Outputs", "1 Output", "2 Outputs"},
         2, 1},
        // A processor without channels: automatic and none.
        {0, 0, -1, -1, {"Automatic (2)", "0 Inputs"}, {"Automatic (1)", "0 Outputs"}, 0, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.maxInputs);
        // The map is a fixture member, so without a fresh one the counts of the previous case
        // would carry over.
        map = CProcessorIOMap();
        // The 2 and 1 given here are the numbers in "Automatic (2)" and "Automatic (1)". They come
        // from the current configuration, so they appear even in the case whose largest counts are
        // zero.
        MakeProcessor(c.maxInputs, c.maxOutputs, 2, 1);
        map.SetInputsCount(c.inputsCount);
        map.SetOutputsCount(c.outputsCount);
        Open(2, 2);
        EXPECT_EQ(c.inputs, Items(window->GetInputsCountList()));
        EXPECT_EQ(c.outputs, Items(window->GetOutputsCountList()));
        EXPECT_EQ(c.inputsSelected, window->GetInputsCountList()->GetSelectedIndex());
        EXPECT_EQ(c.outputsSelected, window->GetOutputsCountList()->GetSelectedIndex());
        EXPECT_EQ(c.maxInputs, window->GetMaxInputs());
        // Rows run from 0 to the largest count minus one, so asking for the row at the count
        // itself gives null; with no inputs, even row 0 is null.
        EXPECT_EQ(nullptr, window->GetInputRowCell(c.maxInputs));
        window.reset();
    }
}

TEST_F(AudioPluginIOWindow, AutomaticCountHidesTheColumnAndChoosingACountShowsItsRows)
{
    MakeProcessor(4, 2, 2, 2);
    Open(4, 2);
    EXPECT_FALSE(Shown(window->GetInputChannelsLabelCell()));
    EXPECT_EQ(std::vector<bool>(4, false), InputRowsShown());
    const int32_t closedHeight = window->GetSize().height;

    // "2 Inputs": the map leaves automatic with input i on channel i, and two rows show it.
    Pick(window->GetInputsCountList(), 3);
    EXPECT_EQ(2, map.GetInputsCount());
    EXPECT_TRUE(Shown(window->GetInputChannelsLabelCell()));
    EXPECT_EQ((std::vector<bool>{true, true, false, false}), InputRowsShown());
    // Channel numbers in the map start at 0 and "None" takes item 0, so input 0 on channel 0
    // selects index 1 and input 1 on channel 1 selects index 2.
    EXPECT_EQ(1, window->GetInputChannelList(0)->GetSelectedIndex());
    EXPECT_EQ(2, window->GetInputChannelList(1)->GetSelectedIndex());
    EXPECT_EQ((std::vector<std::string>{"None", "Channel 1", "Channel 2", "Channel 3", "Channel 4"}),
              Items(window->GetInputChannelList(0)));
    // The new size arrives through the event loop, so it is read only after pumping.
    Pump(10);
    // The window grows with the rows.
    EXPECT_GT(window->GetSize().height, closedHeight + 40);
    Save("audio_io_two_of_four_inputs");

    // "0 Inputs" hides the title and every row again.
    Pick(window->GetInputsCountList(), 1);
    EXPECT_EQ(0, map.GetInputsCount());
    EXPECT_FALSE(Shown(window->GetInputChannelsLabelCell()));
    EXPECT_EQ(std::vector<bool>(4, false), InputRowsShown());
    Pump(10);
    // Exact equality shows that hiding the rows gives back all the height they took.
    EXPECT_EQ(closedHeight, window->GetSize().height);
}

TEST_F(AudioPluginIOWindow, ChannelListsShowWhatTheHostOffersAndNeverRewriteTheMap)
{
    MakeProcessor(8, 2, 2, 2);
    map.SetInputsCount(2);
    map.SetOutputsCount(2);
    // Channel 5 is titled "Channel 6", beyond the two inputs the host offers below. Output 0 gets
    // -1, which stands for no channel.
    map.SetInputMapping(1, 5);
    map.SetOutputMapping(0, -1);
    // Copied before the window opens, so a write made by opening it or by refreshing its labels
    // would show in the comparison further down.
    const CProcessorIOMap before = map;

    // Two host inputs: channel 6 is not offered and shows as "None". No host outputs: "None" only.
    Open(2, 0);
    EXPECT_EQ((std::vector<std::string>{"None", "Channel 1", "Channel 2"}), Items(window->GetInputChannelList(1)));
    EXPECT_EQ(1, window->GetInputChannelList(0)->GetSelectedIndex());
    EXPECT_EQ(0, window->GetInputChannelList(1)->GetSelectedIndex());
    for (int32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(std::vector<std::string>{"None"}, Items(window->GetOutputChannelList(i)));
        EXPECT_EQ(0, window->GetOutputChannelList(i)->GetSelectedIndex());
    }
    // The list falls back to "None" while the map still holds 5: only a pick by the user may
    // replace a channel that the host does not offer.
    EXPECT_EQ(5, map.GetInputMapping(1));
    window->UpdateChannelLabels();
    EXPECT_TRUE(before == map);

    // The user's picks write the map: a channel, then "None".
    Pick(window->GetInputChannelList(1), 2);
    // Index 2 is "Channel 2", stored as 1.
    EXPECT_EQ(1, map.GetInputMapping(1));
    Pick(window->GetInputChannelList(0), 0);
    EXPECT_EQ(-1, map.GetInputMapping(0));
    // Another count refills the lists and keeps what was chosen.
    Pick(window->GetOutputsCountList(), 2);
    EXPECT_EQ(1, map.GetOutputsCount());
    EXPECT_EQ(2, window->GetInputChannelList(1)->GetSelectedIndex());
    EXPECT_EQ(0, window->GetInputChannelList(0)->GetSelectedIndex());

    window->GetMuteBox()->Click();
    EXPECT_TRUE(map.GetMuteUnusedChannels());

    // Closing releases what the opening made; opening again rebuilds it over the same lists and map.
    window->Destroy();
    // Destroy ends the native window but not the object: its getters answer null until it is
    // created again.
    EXPECT_EQ(nullptr, window->GetInputsCountList());
    EXPECT_EQ(nullptr, window->GetMuteBox());
    EXPECT_EQ(nullptr, window->GetInputRowCell(0));
    EXPECT_EQ(nullptr, window->GetInputChannelsLabelCell());
    ASSERT_TRUE(window->CreateInNativeWindow(nullptr));
    EXPECT_EQ(2, window->GetInputChannelList(1)->GetSelectedIndex());
    EXPECT_EQ((std::vector<std::string>{"None", "Channel 1", "Channel 2"}), Items(window->GetInputChannelList(1)));
    // Index 2 is "1 Output", read back from the map that the earlier pick wrote.
    EXPECT_EQ(2, window->GetOutputsCountList()->GetSelectedIndex());
    EXPECT_TRUE(window->GetMuteBox()->IsChecked());
    EXPECT_TRUE(Shown(window->GetInputRowCell(1)));
}

TEST_F(AudioPluginIOWindow, LongChannelListsContinueInFurtherColumns)
{
    MakeProcessor(24, 2, 24, 2);
    map.SetInputsCount(24);
    Open(24, 2);
    Pump(10);
    auto* first = window->GetInputChannelList(0);
    auto* last = window->GetInputChannelList(23);
    EXPECT_TRUE(last->IsVisible());
    // Row 23 must lie clearly to the right of row 0, and its lower edge must stay within 430 of
    // the top of row 0. Together these rule out one tall column of 24 rows.
    EXPECT_GT(last->GetPosition().x, first->GetPosition().x + 100);
    EXPECT_LT(last->GetPosition().y + last->GetSize().height, first->GetPosition().y + 430);
    Save("audio_io_twenty_four_inputs");
}

TEST_F(AudioPluginIOWindow, StereoAndSideChainLayouts)
{
    struct SCase
    {
        const char* picture;
        int32_t inputs, outputs;
    };
    for (const SCase& c : {SCase{"audio_io_stereo", 2, 2}, SCase{"audio_io_side_chain", 4, 2}})
    {
        map = CProcessorIOMap();
        MakeProcessor(c.inputs, c.outputs, c.inputs, c.outputs);
        map.SetInputsCount(c.inputs);
        map.SetOutputsCount(c.outputs);
        Open(c.inputs, c.inputs);
        // Every control lies inside the window and the rows of a column line up.
        const C2DSize size = window->GetSize();
        for (int32_t i = 0; i < c.inputs; ++i)
        {
            CDropDownList* list = window->GetInputChannelList(i);
            // Two or four rows have to fit in a single column, so all lists share the left edge of
            // the first.
            EXPECT_EQ(list->GetPosition().x, window->GetInputChannelList(0)->GetPosition().x);
            EXPECT_LE(list->GetPosition().x + list->GetSize().width, size.width);
            EXPECT_LE(list->GetPosition().y + list->GetSize().height, size.height);
        }
        EXPECT_LE(window->GetCancelButton().GetPosition().x + window->GetCancelButton().GetSize().width,
                  size.width);
        Save(c.picture);
        window.reset();
    }
}

// How the window ends, and what ShowOver answers then.
enum class EEnd
{
    kOk,
    kReturn,
    kCancel,
    kEscape,
    kCloseBox,
    // The one ending that leaves the callback uncalled; the other five give an answer.
    kOwnerCloses
};

// Runs from the loop while the window is up: once it has the focus, makes an edit and ends it.
class CScript : public Tarsk::Core::ICommand
{
public:
    // Keeps references only, so the window and the owner must exist for as long as the timer can
    // run Execute.
    CScript(CAudioPluginIOWindow& window, EEnd end, Tarsk::GUI::CWindow& owner)
        : m_Window(window), m_End(end), m_Owner(owner)
    {
    }
    void Execute() override
    {
        // A window that never takes the focus is closed after a while, so that the test fails instead of hanging.
        if (!m_bDone && ++m_Ticks > 3000 && m_Window.IsCreated())
        {
            // This path leaves m_bDone false, because the check below returns once the window is
            // gone. The test therefore sees both a script that is not done and a forced close.
            m_bForced = true;
            m_Window.Destroy();
        }
        // Return and Escape travel through the X server to whichever window has the focus, so
        // acting earlier could send them elsewhere.
        if (m_bDone || !m_Window.IsCreated() || !m_Window.HasFocus())
            return;
        // Set before acting, so a tick that arrives during or after the ending does not edit or
        // click a second time.
        m_bDone = true;
        Pick(m_Window.GetInputsCountList(), 3);
        switch (m_End)
        {
            case EEnd::kOk: m_Window.GetOkButton().Click(); break;
            case EEnd::kCancel: m_Window.GetCancelButton().Click(); break;
            case EEnd::kReturn: m_Input.TapKey(XK_Return); break;
            case EEnd::kEscape: m_Input.TapKey(XK_Escape); break;
            case EEnd::kOwnerCloses: m_Owner.Destroy(); break;
            case EEnd::kCloseBox:
            {
                // A close box is a message sent to an X window, so the X identifier has to be
                // found from the toolkit's native handle first.
                auto* record = Tarsk::GUI::CX11Window::FromObject(
                    static_cast<Tarsk::GUI::CX11Object*>(m_Window.GetNativeHandle()));
                TarskTest::SendCloseRequest(m_Input.GetDisplay(), record->GetX11Window());
                break;
            }
        }
        m_Input.Sync();
    }
    bool IsDone() const { return m_bDone; }
    bool WasForced() const { return m_bForced; }

private:
    CAudioPluginIOWindow& m_Window;
    EEnd m_End;
    Tarsk::GUI::CWindow& m_Owner;
    TarskTest::CXTestInput m_Input;
    bool m_bDone = false;
    bool m_bForced = false;
    // Counts only until the script has acted, since the condition in Execute stops at m_bDone
    // before it increments.
    int m_Ticks = 0;
};

TEST_F(AudioPluginIOWindow, OnlyOkAnswersTrueAndTheMapKeepsTheEditsEitherWay)
{
    struct SCase
    {
        EEnd end;
        bool answer;
    };
    for (const SCase& c : {SCase{EEnd::kOk, true}, SCase{EEnd::kReturn, true}, SCase{EEnd::kCancel, false},
                           SCase{EEnd::kEscape, false}, SCase{EEnd::kCloseBox, false},
                           SCase{EEnd::kOwnerCloses, false}})
    {
        SCOPED_TRACE(int(c.end));
        map = CProcessorIOMap();
        MakeProcessor(4, 2, 2, 2);
        // The editor's window the dialog opens over; it goes with it.
        Tarsk::GUI::CFrameWindow owner;
        owner.SetSize(C2DSize(200, 100));
        ASSERT_TRUE(owner.CreateInNativeWindow(nullptr));
        // Open is not used, because ShowOver brings the window up itself. The timer is added
        // beforehand; its ticks do nothing until the window exists and has the focus.
        window = std::make_unique<CAudioPluginIOWindow>(map, *processor, 2, 2);
        window->SetTitle("Echo Box Audio I/O");
        CScript script(*window, c.end, owner);
        ASSERT_TRUE(window->GetTimerProvider()->AddTimer(10, &script));
        // The optional keeps three outcomes apart: no answer yet, confirmed and declined.
        std::optional<bool> answer;
        window->ShowOver(owner.GetContentWidget(), [&answer](bool confirmed) { answer = confirmed; });
        EXPECT_FALSE(answer.has_value()) << "nothing is answered inside the call";
        // The window closing with its owner closes it unanswered.
        const bool answered = c.end != EEnd::kOwnerCloses;
        // Waits for the answer as well as for the window to be gone, so the two may come in either
        // order. For the closing owner no answer is due, so only the window is waited for.
        Tarsk::GUI::CX11EventLoop::Get().Run(
            Tarsk::GUI::kX11ModeDefault,
            [&] { return script.IsDone() && !window->IsCreated() && (answer.has_value() || !answered); },
            int64_t(60) * 1000 * 1000 * 1000);
        // The timer holds the address of a local object, so it must be removed before this pass of
        // the loop ends.
        window->GetTimerProvider()->RemoveTimer(&script, false);
        EXPECT_TRUE(script.IsDone());
        EXPECT_FALSE(script.WasForced());
        EXPECT_FALSE(window->IsCreated());
        if (answered)
            EXPECT_EQ(answer, std::optional<bool>(c.answer));
        else
        {
            // Runs whatever is still queued, so that an answer arriving late would be caught by
            // the next check.
            Tarsk::GUI::CX11EventLoop::Get().RunPending();
            EXPECT_FALSE(answer.has_value());
        }
        // The script picked "2 Inputs" in each case, and input 1 sits on channel 1 even after
        // Cancel or Escape: edits go straight into the map and are not rolled back. Undoing them
        // is up to the caller.
        EXPECT_EQ(2, map.GetInputsCount());
        EXPECT_EQ(1, map.GetInputMapping(1));
        window.reset();
    }
}

}  // namespace
