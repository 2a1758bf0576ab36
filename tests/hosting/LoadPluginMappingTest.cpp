/*
 * Exercises the action that ties a hosted plug-in's parameters to the controls of a skin, from its
 * menu down to the values the plug-in receives. The mapping lives in a table held by a skin
 * property: a row's place is the control, and its content names a plug-in input and a parameter.
 * Tests change that table through the action or by assigning it whole, then read back the table,
 * the name strings, the enabled flags and the message. Calls made from the plug-in's thread only
 * take effect on the controls once the test empties the invoker's queue. Later parts cover MIDI
 * routes, the clipboard, the audio I/O window, and the release of mappings when the plug-in is
 * replaced, with VST2 and VST3 modules.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gui/UserGesture.h"
#include "LoadPluginActionSupport.h"
#include "VST2TestSupport.h"
#include "VST3PluginSupport.h"
#include "core/ObjectClipboard.h"
#include "hosting/HostingObjectTypes.h"
#include "hosting/LoadAudioPluginMapping.h"
#include "hosting/MIDIRoutingTable.h"
#include "hosting/ParamsMappingTable.h"
#include "hosting/vst/VSTPluginPropertyValue.h"
#include "hosting/vst3/VST3PluginPropertyValue.h"
#include "tests/support/XvfbServer.h"

namespace
{

using namespace Tarsk;
using namespace HostingTest;
using Audio::PluginHost::CLoadAudioPluginAction;
using Audio::PluginHost::CMIDIRoutingTable;
using Audio::PluginHost::CParamsMappingTable;
using GUI::CGUITestRecord;
using GUI::CGUITestResponder;
using Entry = CParamsMappingTable::PluginParamIndex;

// Fewer than the 10 parameters the fixture is configured with, so mapping them all runs out of
// controls. Several expected strings below spell out eight rows and must change along with this
// number.
constexpr int32_t kControls = 8;
constexpr int32_t kMappedInput = 12;  // the input index of CLoadPluginSkin's property

// Writes one "(input,parameter)" pair per row in control order, so the third pair belongs to
// control 2 and a released row reads "(-1,-1)". A null table gives an empty text, which makes a
// comparison fail instead of crashing the test.
std::string MappingOf(const CParamsMappingTable* table)
{
    std::string text;
    for (int32_t j = 0; table && j < table->GetCount(); ++j)
        text += "(" + std::to_string(table->Get(j).pluginPropIndex) + "," + std::to_string(table->Get(j).paramIndex) + ")";
    return text;
}

// Each route is written as source type, source index, destination type, destination index and
// channel. In the routes expected below, type 0 goes with a port and type 1 with the plug-in, so
// "(0,1,1,12,5)" is input port 1 feeding input 12 on channel 5.
std::string RoutesOf(const CMIDIRoutingTable* table)
{
    std::string text;
    // The conditional yields a CConnections object for a null table too, and the range-for keeps
    // that temporary alive until the loop ends.
    for (const auto& c : table ? table->GetConnections() : CMIDIRoutingTable::CConnections())
        text += "(" + std::to_string(c.sourceType) + "," + std::to_string(c.sourceIndex) + "," +
                std::to_string(c.destinationType) + "," + std::to_string(c.destinationIndex) + "," +
                std::to_string(c.channel) + ")";
    return text;
}

// Counts the values assigned to a property.
class CAssignCounter : public virtual Core::ICommand
{
public:
    // Counting assignments shows a difference that the table's content cannot: assigning an equal
    // table again would leave the same text but raise this count.
    void Execute() override { ++count; }
    int count = 0;
};

// The mapping objects of a hosting skin: 8 controls "c0" ... with names "Control 0" ..., their name strings
// "n0" ... (default "-") and enabled flags "e0" ..., the mapping and routing properties and a message string.
void AddMappingObjects(CLoadPluginSkin& skin)
{
    for (int32_t j = 0; j < kControls; ++j)
    {
        const std::string index = std::to_string(j);
        // The range 0 to 100 differs from the hosted range on purpose: a hosted 0.25 has to arrive
        // as 25, which shows that the value passed through both mappings.
        skin.AddParam(("c" + index).c_str(), 0, 100, 0)->GetInfo().SetName(("Control " + index).c_str());
        auto* name = new DataModel::Objects::CCaptureString("-");
        // Tests expect the string of a released control to read "-" again, so the default is set
        // in addition to the initial value.
        name->GetInfo().SetDefaultValue("-");
        skin.model.ExposeString(("n" + index).c_str(), name, nullptr, 1);
        skin.AddParam(("e" + index).c_str(), 0, 1, 0);
    }
    skin.model.ExposeProperty("mapping", new DataModel::Objects::CCaptureCustomProperty, nullptr, 1);
    skin.model.ExposeProperty("routing", new DataModel::Objects::CCaptureCustomProperty, nullptr, 1);
    skin.model.ExposeString("message", new DataModel::Objects::CCaptureString(""), nullptr, 1);
}

// The three lists are matched by place: the entry at position j in each of them belongs to control
// j. The three input ports and two output ports are what the MIDI routing test counts on.
std::string MappingAttributes()
{
    std::string controls, names, enabled;
    for (int32_t j = 0; j < kControls; ++j)
    {
        // The separator goes in front of each entry but the first, giving "c0;c1;c2" with no empty
        // entry at either end.
        const std::string sep = j ? ";" : "";
        controls += sep + "c" + std::to_string(j);
        names += sep + "n" + std::to_string(j);
        enabled += sep + "e" + std::to_string(j);
    }
    return "param_mapping_property_id=\"mapping\" midi_routing_property_id=\"routing\" message_string_id=\"message\" "
           "mapping_parameters_ids=\"" + controls + "\" mapping_parameters_names_strings_ids=\"" + names +
           "\" mapping_enabled_param_ids=\"" + enabled +
           "\" midi_input_ports=\"In A;In B;In C\" midi_output_ports=\"Out A;Out B\"";
}

DataModel::ICaptureCustomProperty* MappingProperty(CLoadPluginSkin& skin)
{
    return skin.Find<DataModel::ICaptureCustomProperty>("mapping");
}

// The table belongs to the property's current value, so callers ask again after a change instead
// of keeping the pointer. The cast is only valid because the interface is requested by this very
// class's type id.
const CParamsMappingTable* MappingTableOf(CLoadPluginSkin& skin)
{
    return static_cast<const CParamsMappingTable*>(
        MappingProperty(skin)->GetValue().GetConstInterface(CParamsMappingTable::kTypeId));
}

// Replaces the whole table in one bracketed change, with the vector's order giving the controls.
// Two entries make a table of two rows even though the skin has eight controls; the controls past
// the end then count as unmapped.
void SetMappingTable(CLoadPluginSkin& skin, const std::vector<Entry>& entries)
{
    CParamsMappingTable table;
    table.Resize(int32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        table.Get(int32_t(i)) = entries[i];
    MappingProperty(skin)->BeginCapture();
    MappingProperty(skin)->SetValue(table);
    MappingProperty(skin)->EndCapture();
}

// Each test starts with a built skin and a connected action but no plug-in. That leaves room to
// adjust Config() or switch to the queue before LoadFixture, since the configuration has to be in
// place when the plug-in loads.
class LoadPluginMappingTest : public CVST2FixtureTest
{
protected:
    void SetUp() override
    {
        CVST2FixtureTest::SetUp();
        Config().numParams = 10;
        // Registration runs again for each test, and one test calls it a second time itself, so it
        // has to succeed for types that are already registered.
        ASSERT_TRUE(Audio::PluginHost::RegisterHostingObjectTypes());
        AddMappingObjects(skin);
        ASSERT_TRUE(skin.BuildFull(MappingAttributes())) << (skin.Errors().empty() ? "" : skin.Errors()[0]);
        action = skin.Action();
        ASSERT_NE(action, nullptr);
    }
    // GoogleTest calls this even when SetUp stopped at a failed assertion, hence the null check on
    // the action. Some tests have already disconnected by now, so Disconnect must tolerate a
    // second call.
    void TearDown() override
    {
        // The fixture serves one plug-in's editor at a time.
        if (action)
            action->Disconnect();
    }
    // Loads the fixture into the action's property.
    void LoadFixture(CLoadPluginSkin& into)
    {
        // The action prepares the empty value first, then the plug-in is loaded into it, and only
        // then is it assigned to the property. An ASSERT failing here leaves this helper only; the
        // calling test continues.
        Audio::VSTHost::CVSTPluginPropertyValue value;
        into.Action()->SetupNewValue(value);
        ASSERT_TRUE(value.LoadPlugin(TARSK_VST2_FIXTURE, 0));
        into.Assign(value);
        ASSERT_NE(into.Action()->GetLoadedPlugin(), nullptr);
    }
    // Runs the action's invoker on a queue the test empties.
    void UseQueue()
    {
        // Connects the action a second time, now with a lookup that hands it the test's invoker.
        // Work the action posts then waits until RunPosted is called, which lets a test look at
        // the state before and after. Tests call this before loading the plug-in.
        lookup = std::make_unique<CModelLookup>(skin.model, &invoker);
        ASSERT_TRUE(action->Connect(*lookup));
    }
    DataModel::ICaptureParam& Control(int32_t j)
    {
        return *skin.Find<DataModel::ICaptureParam>(("c" + std::to_string(j)).c_str());
    }
    // What the hosted plug-in's own editor does, from the plug-in's thread.
    void FromPluginThread(std::function<void()> work)
    {
        // Joining at once means the two threads never work at the same time: when this returns,
        // the plug-in's calls are finished, and whatever they posted still waits in the queue for
        // RunPosted.
        std::thread thread(std::move(work));
        thread.join();
    }
    // Opens the action's menu and returns its top-level titles, where a leading star marks a
    // checked item. The result is empty if the last thing shown was not a menu.
    std::vector<std::string> ShowMenu()
    {
        responder.ClearRecords();
        // The answer -1 chooses no item, so looking at the menu changes nothing.
        responder.QueueIndex(-1);
        Click(*action);
        const CGUITestRecord* record = responder.GetLastRecord();
        if (!record || record->kind != CGUITestRecord::kMenu)
            return {};
        // The record is copied because the next ClearRecords would drop it, while MenuItem still
        // searches it.
        lastMenu = *record;
        return MenuTitles(record->items);
    }
    // Looks through the top level of the menu last seen by ShowMenu, by the plain title without
    // the star. Items without a title are passed over, as a string cannot be compared with null.
    // The pointer refers into lastMenu and is void after the next ShowMenu.
    const GUI::CGUITestItem* MenuItem(const std::string& title)
    {
        for (const GUI::CGUITestItem& item : lastMenu.items)
            if (item.title.GetCString() && title == item.title.GetCString())
                return &item;
        return nullptr;
    }

    CGUITestResponder responder;
    CLoadPluginSkin skin;
    CLoadAudioPluginAction* action = nullptr;
    CQueueInvoker invoker;
    // Built from the skin's model and the invoker, and declared after both, so it is destroyed
    // before them.
    std::unique_ptr<CModelLookup> lookup;
    CGUITestRecord lastMenu;
};

TEST_F(LoadPluginMappingTest, MapAllParamsFillsTheControlsAndReleasingFreesOne)
{
    TARSK_REQUIRE_XVFB();
    LoadFixture(skin);
    // Parameter 2 gets a value before it is mapped, so the control must fetch it when the mapping
    // is made; no later change would bring it over.
    State().effect->setParameter(State().effect, 2, 0.25f);
    action->MapAllParams();
    // Parameters take the controls in order until those run out: 0 to 7 are mapped, 8 and 9 are
    // left over, and the message says so.
    EXPECT_EQ(MappingOf(MappingTableOf(skin)), "(12,0)(12,1)(12,2)(12,3)(12,4)(12,5)(12,6)(12,7)");
    EXPECT_EQ(skin.String("message"), CLoadAudioPluginAction::kNotEnoughControlsMessage);
    EXPECT_EQ(skin.String("message"), "Not enough controls for all parameters.");
    EXPECT_EQ(action->GetMappedParamCount(), 8);
    EXPECT_EQ(skin.String("n2"), "Param 2");
    EXPECT_EQ(skin.Param("e7"), 1);
    EXPECT_DOUBLE_EQ(skin.Param("c2"), 25.0) << "the control takes the hosted value through both mappings";

    // The menu shows the mapping; sub-menu items name their controls.
    const std::vector<std::string> titles = ShowMenu();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "*Params Map"), titles.end());
    const GUI::CGUITestItem* paramsMap = MenuItem("Params Map");
    ASSERT_NE(paramsMap, nullptr);
    const std::vector<std::string> items = MenuTitles(paramsMap->children);
    // Four fixed entries, counting the separator, are followed by ten parameters. Parameter p is
    // therefore at p + 4, and items[12] is parameter 8, the first one without a control: no star
    // and no control name.
    ASSERT_EQ(items.size(), 14u);
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 6),
              (std::vector<std::string>{"Map All Params", "Learn Mode (Off)", "Reset All Assignments", "-",
                                        "*Param 0 (Control 0)", "*Param 1 (Control 1)"}));
    EXPECT_EQ(items[12], "Param 8");

    // Choosing a mapped parameter releases it: its control is reset.
    action->ToggleParamMapping(3);
    // The released row stays in the table as "(-1,-1)". Removing it would shift parameters 4 to 7
    // onto other controls, because a row's place is its control.
    EXPECT_EQ(MappingOf(MappingTableOf(skin)), "(12,0)(12,1)(12,2)(-1,-1)(12,4)(12,5)(12,6)(12,7)");
    EXPECT_EQ(skin.String("n3"), "-");
    EXPECT_EQ(skin.Param("e3"), 0);
    EXPECT_EQ(action->GetMappedParamCount(), 7);
    // Choosing an unmapped one takes the first free control.
    action->ToggleParamMapping(9);
    // Row 3 is the only free one, so parameter 9 lands there rather than in a ninth row, which
    // would have no control.
    EXPECT_EQ(MappingOf(MappingTableOf(skin)), "(12,0)(12,1)(12,2)(12,9)(12,4)(12,5)(12,6)(12,7)");
    EXPECT_EQ(skin.String("message"), "Param 9 mapped to Control 3");
    EXPECT_EQ(skin.String("n3"), "Param 9");
    // A control without a name of its own is told by its place.
    action->ToggleParamMapping(9);
    // The name is cleared while parameter 9 is released, so that the next toggle has to compose
    // its message from a control without a name.
    dynamic_cast<DataModel::Objects::CCaptureParam&>(Control(3)).GetInfo().SetName("");
    action->ToggleParamMapping(9);
    // The fallback counts from one: the control at index 3 is told as "Control 4", whereas the
    // name it had before was "Control 3".
    EXPECT_EQ(skin.String("message"), "Param 9 mapped to Control 4");
    // Full: nothing changes and the user is told.
    responder.ClearRecords();
    action->ToggleParamMapping(8);
    EXPECT_EQ(MappingOf(MappingTableOf(skin)), "(12,0)(12,1)(12,2)(12,9)(12,4)(12,5)(12,6)(12,7)");
    const CGUITestRecord* box = responder.GetLastRecord();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, CGUITestRecord::kMessageBox);
    EXPECT_STREQ(box->title.GetCString(), "Parameter Mapping Failed");
    EXPECT_STREQ(box->text.GetCString(), "Could not map parameter: all controls are already assigned.");

    // An entry beyond the plug-in's parameters stays in the table without a mapped parameter.
    SetMappingTable(skin, {{kMappedInput, 40}, {kMappedInput, 1}});
    // The plug-in has parameters 0 to 9, so the row for parameter 40 cannot be tied to anything
    // and only the second row counts. The row itself must survive, as the next line checks.
    EXPECT_EQ(action->GetMappedParamCount(), 1);
    EXPECT_EQ(MappingOf(MappingTableOf(skin)), "(12,40)(12,1)");
    EXPECT_EQ(skin.String("n2"), "-") << "controls beyond the table are reset";
}

// Two actions share one table and one set of controls, and tell their rows apart by input index, 0
// for the first and 1 for the second. Each may count and release only its own rows, while free
// rows are open to both.
TEST(LoadPluginMappingSharedTest, ResettingOneInputLeavesTheOthersEntries)
{
    CLoadPluginSkin skin;
    AddMappingObjects(skin);
    auto* first = new DataModel::Objects::CCaptureCustomProperty;
    auto* second = new DataModel::Objects::CCaptureCustomProperty;
    skin.model.ExposeProperty("dsp.input_property0", first, nullptr, 1);
    skin.model.ExposeProperty("dsp.input_property1", second, nullptr, 1);
    const std::string attributes = MappingAttributes();
    const std::string path = skin.home.Write(
        "skin/two.xml", "<MODEL><ACTION type=\"load_plugin_action\" id=\"a0\" exposed=\"true\" "
                        "plugin_property_id=\"dsp.input_property0\" " + attributes +
                            "/><ACTION type=\"load_plugin_action\" id=\"a1\" exposed=\"true\" "
                            "plugin_property_id=\"dsp.input_property1\" " + attributes + "/></MODEL>");
    ASSERT_TRUE(skin.factory.Parse(path.c_str(), true));
    skin.Find<DataModel::ICaptureParam>("alive")->SetValue(1);
    CLoadAudioPluginAction* a0 = skin.Action("a0");
    CLoadAudioPluginAction* a1 = skin.Action("a1");
    ASSERT_NE(a0, nullptr);
    ASSERT_NE(a1, nullptr);
    CTestPluginValue v0, v1;
    v0.Load(new CRichPlugin(3, 0, false));
    v1.Load(new CRichPlugin(3, 0, false));
    // Both properties must hold a plug-in before the first toggle, since a parameter can only be
    // mapped once its plug-in is loaded.
    for (auto [property, value] : {std::pair{first, &v0}, std::pair{second, &v1}})
    {
        property->BeginCapture();
        property->SetValue(*value);
        property->EndCapture();
    }
    a0->ToggleParamMapping(2);
    a1->MapAllParams();
    a0->ToggleParamMapping(0);
    // The rows follow the calls: a0 takes row 0, a1 appends its three parameters as rows 1 to 3,
    // and a0's second mapping goes to row 4. Neither action overwrites the other's rows.
    EXPECT_EQ(MappingOf(MappingTableOf(skin)), "(0,2)(1,0)(1,1)(1,2)(0,0)");
    EXPECT_EQ(a0->GetMappedParamCount(), 2);
    EXPECT_EQ(a1->GetMappedParamCount(), 3);

    a1->ResetAllAssignments();
    // The reset blanks rows 1 to 3 but does not shorten the table, so a0's parameter 0 stays with
    // control 4.
    EXPECT_EQ(MappingOf(MappingTableOf(skin)), "(0,2)(-1,-1)(-1,-1)(-1,-1)(0,0)");
    EXPECT_EQ(a0->GetMappedParamCount(), 2);
    EXPECT_EQ(a1->GetMappedParamCount(), 0);
    // Freed entries are reused first.
    a1->ToggleParamMapping(1);
    // The new mapping goes to row 1, the first blank one, although a1 did not have parameter 1
    // there by right of order: before the reset that row held parameter 0.
    EXPECT_EQ(MappingOf(MappingTableOf(skin)), "(0,2)(1,1)(-1,-1)(-1,-1)(0,0)");
}

// Without a message string the user is told in a box; long parameter lists come in sub-menus of 20.
TEST(LoadPluginMappingMenuTest, ManyParametersAndNoMessageString)
{
    TARSK_REQUIRE_XVFB();
    CGUITestResponder responder;
    CLoadPluginSkin skin;
    AddMappingObjects(skin);
    std::string attributes = MappingAttributes();
    // Cuts the attribute out together with its trailing space, so the action has no message string
    // at all rather than an empty id. If the attribute were ever spelled differently, replace
    // would throw on the position find returns and the test would fail visibly.
    attributes.replace(attributes.find("message_string_id=\"message\" "), std::string("message_string_id=\"message\" ").size(), "");
    ASSERT_TRUE(skin.BuildFull(attributes));
    CTestPluginValue value;
    auto* plugin = new CRichPlugin(45, 0, false);
    // Names count from one and indices from zero, so parameter 22 is called "P23".
    for (int32_t i = 0; i < 45; ++i)
        plugin->processor.captureParams.params[size_t(i)]->GetInfo().SetName(("P" + std::to_string(i + 1)).c_str());
    value.Load(plugin);
    skin.Assign(value);
    CLoadAudioPluginAction* action = skin.Action();

    action->MapAllParams();
    ASSERT_NE(responder.GetLastRecord(), nullptr);
    EXPECT_EQ(responder.GetLastRecord()->kind, CGUITestRecord::kMessageBox);
    EXPECT_STREQ(responder.GetLastRecord()->title.GetCString(), "Not Enough Controls for All Parameters");
    EXPECT_STREQ(responder.GetLastRecord()->text.GetCString(),
                 "All parameters could not be mapped: not enough controls available.");
    EXPECT_EQ(action->GetMappedParamCount(), kControls) << "the table is assigned all the same";

    // Items of mapped parameters name their control; a group with one of them is checked.
    SetMappingTable(skin, {{-1, -1}, {kMappedInput, 22}});
    responder.ClearRecords();
    responder.QueueIndex(-1);
    Click(*action);
    ASSERT_NE(responder.GetLastRecord(), nullptr);
    // The items belong to the responder's record, so the checks on them come before the records
    // are cleared further down.
    const std::vector<GUI::CGUITestItem>& items = responder.GetLastRecord()->items;
    auto paramsMap = std::find_if(items.begin(), items.end(), [](const GUI::CGUITestItem& item) {
        return item.title.GetCString() && std::string(item.title.GetCString()) == "Params Map";
    });
    ASSERT_NE(paramsMap, items.end());
    EXPECT_TRUE(paramsMap->checked);
    EXPECT_EQ(MenuTitles(paramsMap->children), (std::vector<std::string>{"Map All Params", "Learn Mode (Off)",
                                                                        "Reset All Assignments", "-", "P1 ...",
                                                                        "*P21 ...", "P41 ..."}));
    ASSERT_EQ(paramsMap->children.size(), 7u);
    // The 45 parameters are split as 20, 20 and 5, and each sub-menu is titled with the name of
    // its first parameter: "P1 ...", "P21 ..." and "P41 ...".
    EXPECT_EQ(paramsMap->children[4].children.size(), 20u);
    EXPECT_EQ(paramsMap->children[6].children.size(), 5u);
    // Index 22 falls in the second group, which starts at index 20, so it is item 2 there. Its row
    // is the second of the table, hence "Control 1". The blank first row adds no check mark.
    EXPECT_EQ(MenuTitles(paramsMap->children[5].children)[2], "*P23 (Control 1)");

    // Learn mode shows in its item.
    action->ToggleLearnMode();
    responder.ClearRecords();
    responder.QueueIndex(-1);
    Click(*action);
    ASSERT_NE(responder.GetLastRecord(), nullptr);
    for (const GUI::CGUITestItem& item : responder.GetLastRecord()->items)
        if (item.title.GetCString() && std::string(item.title.GetCString()) == "Params Map") {
            EXPECT_EQ(MenuTitles(item.children)[1], "*Learn Mode (On)");
        }
    // There is no fixture here to disconnect the action at the end, so the test does it while the
    // skin still exists.
    action->Disconnect();
}

// Goes through who may move a mapped control: the user's drag wins over automation, a gesture in
// the plug-in's editor is mirrored, a released control is left alone, and a mapping made during a
// gesture joins it.
TEST_F(LoadPluginMappingTest, MappedControlsFollowTheHostedParameterOnlyInItsOwnGestures)
{
    UseQueue();
    LoadFixture(skin);
    action->ToggleParamMapping(2);
    ASSERT_EQ(action->GetMappedParamCount(), 1);
    DataModel::ICaptureParam& control = Control(0);
    AEffect* effect = State().effect;

    // The user drags the control: automation of the hosted parameter does not move it.
    control.BeginCapture();
    control.SetValue(60);
    // The effect's value is changed first and the host is told afterwards from the other thread.
    // If the news were followed, the control would jump from 60 to 50.
    effect->setParameter(effect, 2, 0.5f);
    FromPluginThread([&] { CallHost(audioMasterAutomate, 2, 0, nullptr, 0.5f); });
    invoker.RunPosted();
    EXPECT_DOUBLE_EQ(control.GetValue(), 60);
    control.EndCapture();

    // A gesture in the plug-in's own editor is mirrored on the control, on this thread only.
    FromPluginThread([&] {
        CallHost(audioMasterBeginEdit, 2);
        CallHost(audioMasterAutomate, 2, 0, nullptr, 0.5f);
    });
    EXPECT_FALSE(control.IsCaptured()) << "nothing runs on the plug-in's thread";
    // The begin and the new value were posted in that order, so running the queue first opens a
    // gesture on the control and then moves it to 0.5 of its range, which is 50.
    invoker.RunPosted();
    EXPECT_TRUE(control.IsCaptured());
    EXPECT_DOUBLE_EQ(control.GetValue(), 50);
    effect->setParameter(effect, 2, 0.75f);
    FromPluginThread([&] { CallHost(audioMasterAutomate, 2, 0, nullptr, 0.75f); });
    invoker.RunPosted();
    // The hosted gesture is still open from before, so further automation keeps moving the control
    // without a new begin.
    EXPECT_DOUBLE_EQ(control.GetValue(), 75);

    // Rebuilding the mapping disconnects the mapped parameter mid-gesture: the gesture ends on the control.
    action->ResetAllAssignments();
    EXPECT_FALSE(control.IsCaptured());
    FromPluginThread([&] {
        CallHost(audioMasterAutomate, 2, 0, nullptr, 0.75f);
        CallHost(audioMasterEndEdit, 2);
    });
    // The value 10 is far from the plug-in's 75, so if one of the calls just made still reached
    // the control, the check after the queue has run would show it.
    control.SetValue(10);
    invoker.RunPosted();
    EXPECT_DOUBLE_EQ(control.GetValue(), 10) << "a released control no longer follows";

    // A mapping made while the hosted gesture runs begins it on the control at once.
    FromPluginThread([&] { CallHost(audioMasterBeginEdit, 2); });
    action->ToggleParamMapping(2);
    EXPECT_TRUE(control.IsCaptured());
    // The end has to close the gesture that the mapping opened, although the control never saw a
    // posted begin for it.
    FromPluginThread([&] { CallHost(audioMasterEndEdit, 2); });
    invoker.RunPosted();
    EXPECT_FALSE(control.IsCaptured());
}

// Learning assigns the next parameter touched in the plug-in to a free control. A failed attempt
// must leave the parameter ready to learn, so that it succeeds once a control is released.
TEST_F(LoadPluginMappingTest, LearningWaitsForAFreeControl)
{
    UseQueue();
    LoadFixture(skin);
    std::vector<Entry> taken;
    // The rows are taken by input 3, another slot. The table is full for this action even though
    // none of its own parameters is mapped.
    for (int32_t j = 0; j < kControls; ++j)
        taken.emplace_back(3, j);
    SetMappingTable(skin, taken);
    action->ToggleLearnMode();
    ASSERT_TRUE(action->IsLearnMode());
    ASSERT_EQ(action->GetLearnerCount(), 10);
    // Cleared so that a "begin" found later can only come from the learning attempt and not from
    // assigning the table.
    skin.journal.clear();

    FromPluginThread([&] { CallHost(audioMasterAutomate, 4, 0, nullptr, 0.5f); });
    invoker.RunPosted();
    EXPECT_EQ(skin.String("message"), "Mapping failed: no control available.");
    // The attempt found no row, so the learner is not used up and parameter 4 may try again.
    EXPECT_TRUE(action->GetLearner(4)->MayLearn());
    EXPECT_NE(std::find(skin.journal.begin(), skin.journal.end(), "begin"), skin.journal.end())
        << "learning runs inside the change bracket";

    taken[5].Release();
    SetMappingTable(skin, taken);
    // Starting and ending an edit is enough to be learnt here; no new value is sent this time.
    FromPluginThread([&] {
        CallHost(audioMasterBeginEdit, 4);
        CallHost(audioMasterEndEdit, 4);
    });
    invoker.RunPosted();
    EXPECT_EQ(MappingTableOf(skin)->Get(5), Entry(kMappedInput, 4));
    // Once mapped, the parameter stops learning, so touching it again does not claim a second
    // control.
    EXPECT_FALSE(action->GetLearner(4)->MayLearn());
    EXPECT_EQ(action->GetMappedParamCount(), 1);
    EXPECT_EQ(skin.String("message"), "Param 4 mapped to Control 5");

    // Unloading ends learn mode.
    action->UnloadPlugin();
    EXPECT_FALSE(action->IsLearnMode());
    EXPECT_EQ(action->GetLearnerCount(), 0);
    EXPECT_EQ(action->GetMappedParamCount(), 0);
    // Whatever is still queued after the unload runs here, while the skin and the action exist.
    invoker.RunPosted();
}

// Routes are edited row by row: a choice that matches the present state assigns nothing, a
// repeated choice removes its route, and other ports' rows are left as they are.
TEST_F(LoadPluginMappingTest, MIDIRoutingEditsOnlyWhatChanges)
{
    TARSK_REQUIRE_XVFB();
    LoadFixture(skin);
    auto* routing = skin.Find<DataModel::ICaptureCustomProperty>("routing");
    CAssignCounter assigned;
    routing->GetValueChangedEventProvider()->AddListener(assigned);
    // Reads the table afresh on each call, because an edit assigns a new value to the property.
    auto routes = [&] {
        return RoutesOf(
            static_cast<const CMIDIRoutingTable*>(routing->GetValue().GetConstInterface(CMIDIRoutingTable::kTypeId)));
    };

    action->RouteMIDIInput({-1, 0});
    // Port -1 stands for all input ports and channel 0 for all channels, so each of the three
    // ports gets one row that leads to input 12.
    EXPECT_EQ(routes(), "(0,0,1,12,0)(0,1,1,12,0)(0,2,1,12,0)");
    EXPECT_EQ(assigned.count, 1);
    action->RouteMIDIInput({-1, 0});
    EXPECT_EQ(assigned.count, 1) << "nothing changed, nothing assigned";

    action->RouteMIDIInput({1, 5});
    // Choosing channel 5 on port 1 takes the place of that port's all-channels row instead of
    // adding a second one; ports 0 and 2 keep theirs.
    EXPECT_EQ(routes(), "(0,0,1,12,0)(0,1,1,12,5)(0,2,1,12,0)");
    action->RouteMIDIInput({1, 5});
    EXPECT_EQ(routes(), "(0,0,1,12,0)(0,2,1,12,0)") << "a checked channel is removed";
    action->RouteMIDIInput({0, -1});
    // Channel -1 removes the port's routes, here the row of port 0.
    EXPECT_EQ(routes(), "(0,2,1,12,0)");

    action->RouteMIDIOutput(1);
    // An output route has the plug-in as its source: type 1, index 12, leading to port 1. Choosing
    // the same output again removes it.
    EXPECT_EQ(routes(), "(0,2,1,12,0)(1,12,0,1,0)");
    action->RouteMIDIOutput(1);
    EXPECT_EQ(routes(), "(0,2,1,12,0)");
    action->RouteMIDIOutput(CLoadAudioPluginAction::kMIDIOutputAll);
    EXPECT_EQ(routes(), "(0,2,1,12,0)(1,12,0,0,0)(1,12,0,1,0)");
    const int before = assigned.count;
    action->RouteMIDIOutput(5);
    // Only output ports 0 and 1 exist, so index 5 must not even cause an assignment.
    EXPECT_EQ(assigned.count, before);

    ShowMenu();
    const GUI::CGUITestItem* output = MenuItem("MIDI Output");
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->checked);
    EXPECT_EQ(MenuTitles(output->children), (std::vector<std::string>{"None", "*All Outputs", "-", "*Out A", "*Out B"}));
    const GUI::CGUITestItem* input = MenuItem("MIDI Input");
    ASSERT_NE(input, nullptr);
    const std::vector<std::string> inputs = MenuTitles(input->children);
    EXPECT_EQ(inputs, (std::vector<std::string>{"None", "All Inputs", "-", "In A", "In B", "*In C"}));
    ASSERT_EQ(input->children.size(), 6u);
    const std::vector<std::string> portC = MenuTitles(input->children[5].children);
    // "None", "All Channels" and a separator come before the 16 channels, which makes 19 items and
    // puts channel 16 at index 18.
    ASSERT_EQ(portC.size(), 19u);
    EXPECT_EQ(portC[0], "None");
    EXPECT_EQ(portC[1], "*All Channels");
    EXPECT_EQ(portC[18], "Channel 16");
    // The counter is a local object while the property belongs to the fixture's skin, so it has to
    // be taken off before the test returns.
    routing->GetValueChangedEventProvider()->RemoveAllListeners(&assigned);

    // Choosing "All Inputs" from the menu itself.
    const std::vector<std::string> top = MenuTitles(lastMenu.items);
    const auto inputItem = std::find(top.begin(), top.end(), "*MIDI Input");
    ASSERT_NE(inputItem, top.end());
    // The path is the index of "MIDI Input" in the top menu, looked up because it depends on the
    // entries above, then item 1 in it, "All Inputs".
    responder.QueuePath({int32_t(inputItem - top.begin()), 1});
    Click(*action);
    // Ports 0 and 1 are added, and the input rows come out in port order ahead of the two output
    // routes, which are untouched.
    EXPECT_EQ(routes(), "(0,0,1,12,0)(0,1,1,12,0)(0,2,1,12,0)(1,12,0,0,0)(1,12,0,1,0)");
}

// Copies a plug-in with two mapped parameters and pastes it into two other skins: one with room
// for both, and one with a single free control, where the second mapping has to be reported as
// failed.
TEST_F(LoadPluginMappingTest, PasteWithMapRestoresThePluginAndItsMapping)
{
    // The clipboard connects to the display when first used.
    TARSK_REQUIRE_XVFB();
    // Emptied first, so that content left by an earlier test cannot satisfy the checks for
    // pasteable data.
    System::CClipboard::GetInstance().Clear();
    // Pasted values find their plug-in in the VST folders.
    const std::string folder = skin.home.path + "/vst";
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(TARSK_VST2_FIXTURE, folder + "/Fixture.so");
    // The variable belongs to the whole process. It must stay set until the last paste has loaded
    // its plug-in and is removed afterwards, so that other tests do not see this folder.
    setenv("VST_PATH", folder.c_str(), 1);
    Audio::VSTHost::CVSTPluginPropertyValue value;
    action->SetupNewValue(value);
    ASSERT_TRUE(value.LoadPlugin((folder + "/Fixture.so").c_str(), 0));
    skin.Assign(value);
    // Mapped in the order 6, 1, so the pasted rows show whether the order of the controls is kept
    // or the parameters are sorted.
    action->ToggleParamMapping(6);
    action->ToggleParamMapping(1);
    action->Copy();
    {
        // One copy has to offer two things: the plug-in value itself and the list of its mappings.
        // PasteWithMap needs both.
        Serialization::CObjectClipboard objects(System::CClipboard::GetInstance());
        ASSERT_TRUE(objects.CanPasteAs(Audio::PluginHost::IAudioPluginPropertyValue::kTypeId, nullptr));
        ASSERT_TRUE(objects.CanPaste(CParamsMappingTable::kClipboardListType, nullptr));
    }
    action->Disconnect();

    CLoadPluginSkin other;
    AddMappingObjects(other);
    ASSERT_TRUE(other.BuildFull(MappingAttributes()));
    SetMappingTable(other, {{3, 0}, {-1, -1}});
    responder.ClearRecords();
    other.Action()->PasteWithMap();
    ASSERT_NE(other.Value(), nullptr) << (other.Errors().empty() ? "" : other.Errors()[0]);
    ASSERT_NE(other.Action()->GetLoadedPlugin(), nullptr) << other.Value()->GetPluginName();
    // The row of input 3 is kept, parameter 6 fills the blank row 1 and parameter 1 is appended as
    // row 2. The pasted rows carry input 12, the one of the receiving action.
    EXPECT_EQ(MappingOf(MappingTableOf(other)), "(3,0)(12,6)(12,1)");
    EXPECT_EQ(other.Action()->GetMappedParamCount(), 2);
    EXPECT_EQ(other.String("n1"), "Param 6");
    other.Action()->Disconnect();

    // A third skin with one free control cannot take both.
    CLoadPluginSkin full;
    AddMappingObjects(full);
    ASSERT_TRUE(full.BuildFull(MappingAttributes()));
    std::vector<Entry> taken;
    // Row 4 becomes (-1,4). It is treated as free because of its input index alone, as the paste
    // below shows by using it.
    for (int32_t j = 0; j < kControls; ++j)
        taken.emplace_back(j == 4 ? -1 : 3, j);
    SetMappingTable(full, taken);
    responder.ClearRecords();
    full.Action()->PasteWithMap();
    unsetenv("VST_PATH");
    ASSERT_NE(full.Action()->GetLoadedPlugin(), nullptr);
    // The first pasted mapping gets the only free control. Parameter 1 then finds none, which is
    // what the message box reports.
    EXPECT_EQ(MappingTableOf(full)->Get(4), Entry(kMappedInput, 6));
    bool reported = false;
    // The whole list is searched because the paste may show more than one thing, and the box need
    // not be the last.
    for (const CGUITestRecord& record : responder.GetRecords())
        if (record.kind == CGUITestRecord::kMessageBox &&
            std::string(record.title.GetCString()) == "Incomplete Parameter Mapping")
        {
            reported = true;
            EXPECT_STREQ(record.text.GetCString(), "Could not map all parameters: all controls are already assigned.");
        }
    EXPECT_TRUE(reported);
    full.Action()->Disconnect();
}

}  // namespace

// Audio I/O ---------------------------------------------------------------------------------------------------

#include "gui/Buttons.h"
#include "gui/x11/X11EventLoop.h"
#include "hosting/AudioPluginIOWindow.h"
#include "widgets/SysParamControls.h"

namespace
{

// Runs inside the I/O window's modal loop: once the window has the focus, picks 3 inputs and presses OK.
class CAudioIOScript : public Tarsk::Core::ICommand
{
public:
    explicit CAudioIOScript(CLoadAudioPluginAction& action) : m_action(action) {}
    // Called on each timer tick. Until the window exists and has the focus it does nothing and
    // waits for the next tick; after acting once, m_done makes later ticks return at once.
    void Execute() override
    {
        Audio::PluginHost::CAudioPluginIOWindow* window = m_action.GetAudioIOWindow();
        if (m_done || !window || !window->IsCreated())
            return;
        // A window that never takes the focus is closed after a while: the test fails instead of hanging.
        if (++m_ticks > 3000)
        {
            // At 10 ms a tick, 3000 ticks are about 30 seconds, which is within the 60 seconds the
            // test's event loop is given.
            m_done = true;
            window->Destroy();
            return;
        }
        if (!window->HasFocus())
            return;
        // Set before the list and the button are touched, so that a tick arriving while they are
        // handled cannot run the script twice.
        m_done = true;
        // The title is copied now because the window is gone once OK has been applied.
        title = window->GetTitle() ? window->GetTitle() : "";
        auto* list = window->GetInputsCountList();
        list->SelectItem(3);
        // The three calls deliver the selection as one bracketed change, in the order begin,
        // change, end, before OK is pressed.
        list->GetEventsHandler()->OnBeginChange();
        list->GetEventsHandler()->OnSelectionChanged(3);
        list->GetEventsHandler()->OnEndChange();
        window->GetOkButton().Click();
    }

    std::string title;

private:
    CLoadAudioPluginAction& m_action;
    bool m_done = false;
    int m_ticks = 0;
};

// Drives the real window: a script on a timer edits the input count and presses OK while the test
// runs the event loop. The action then replaces the property's value with a new plug-in instance,
// which must carry over the old one's parameter values.
TEST_F(LoadPluginMappingTest, AudioIOGivesANewValueWithTheEditedMapAndTheSameState)
{
    TARSK_REQUIRE_XVFB();
    ASSERT_TRUE(GUI::CX11EventLoop::Get().OpenDisplay());
    // The new value finds its plug-in in the VST folders.
    const std::string folder = skin.home.path + "/vst";
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(TARSK_VST2_FIXTURE, folder + "/Fixture.so");
    setenv("VST_PATH", folder.c_str(), 1);
    Audio::VSTHost::CVSTPluginPropertyValue value;
    action->SetupNewValue(value);
    ASSERT_TRUE(value.LoadPlugin((folder + "/Fixture.so").c_str(), 0));
    skin.Assign(value);
    // Kept only to compare addresses afterwards. The instance it points to is replaced, so it must
    // not be used after OK.
    Audio::PluginHost::IAudioPluginPropertyValue::IPluginItem* first = skin.Value()->GetPlugin();
    // 0.625 is exact in binary, so the transfer to the new instance adds no rounding of its own.
    State().effect->setParameter(State().effect, 1, 0.625f);
    const int32_t inputsBefore = skin.Value()->GetIOMap().GetInputsCount();

    GUI::CFrameWindow owner;
    owner.SetSize(Core::C2DSize(200, 100));
    ASSERT_TRUE(owner.CreateInNativeWindow(nullptr));
    CAudioIOScript script(*action);
    // The owner window serves as the source of the timer. The call to EditAudioIO returns while
    // its window is still up, so the script can only act once the loop below runs.
    ASSERT_TRUE(owner.GetTimerProvider()->AddTimer(10, &script));
    action->EditAudioIO();
    ASSERT_NE(action->GetAudioIOWindow(), nullptr) << "the window is up; nothing waits for it";
    // The loop serves the window until the user's Ok is applied.
    GUI::CX11EventLoop::Get().Run(GUI::kX11ModeDefault, [&] { return action->GetAudioIOWindow() == nullptr; },
                                  int64_t(60) * 1000 * 1000 * 1000);
    // The script is declared after the owner and so destroyed first; the timer must let go of it
    // before that.
    owner.GetTimerProvider()->RemoveTimer(&script, false);
    // The folder is needed until OK has been applied, as the new value loads the plug-in at that
    // moment.
    unsetenv("VST_PATH");

    EXPECT_EQ(script.title, "Fixture Effect Audio I/O");
    EXPECT_EQ(action->GetAudioIOWindow(), nullptr);
    auto* replaced = dynamic_cast<Audio::VSTHost::CVSTPluginPropertyValue*>(skin.Value());
    ASSERT_NE(replaced, nullptr) << "a value of the same class";
    EXPECT_NE(replaced->GetIOMap().GetInputsCount(), inputsBefore);
    EXPECT_EQ(replaced->GetIOMap().GetInputsCount(), 2) << "the third entry of the count list";
    ASSERT_NE(replaced->GetPlugin(), nullptr);
    EXPECT_NE(replaced->GetPlugin(), first) << "a new instance of the plug-in";
    // State() now refers to the new instance, so this reads the value there and not in the one
    // that was set above.
    EXPECT_FLOAT_EQ(State().effect->getParameter(State().effect, 1), 0.625f);
    EXPECT_EQ(action->GetLoadedPlugin(), &replaced->GetPlugin()->Get());
}

// Skin controls steer their hosted parameters ---------------------------------------------------------------

// The position of a hosted parameter's value, through its own mapper: what the plug-in itself holds.
double HostedPosition(const DataModel::IConstCaptureParam& hosted)
{
    return hosted.GetInfo().GetPositionMapper()->ValueToPosition(hosted.GetValue());
}

// Control 0 of a mapping skin and hosted parameter `p` of the loaded plug-in, mapped: a drag of the control is
// one gesture of the hosted parameter and one undo step, changes outside a drag reach the plug-in too, the
// plug-in's own changes move the control without bouncing back, and a released control steers nothing.
void CheckControlSteersHostedParam(CLoadPluginSkin& skin, CLoadAudioPluginAction& action, CQueueInvoker& invoker,
                                   int32_t p)
{
    ASSERT_NE(action.GetLoadedPlugin(), nullptr);
    // The reference leads into the loaded plug-in, so it holds only as long as that plug-in stays
    // loaded.
    DataModel::ICaptureParam& hosted = action.GetLoadedPlugin()->GetProcessor()->GetParams().Get(p);
    DataModel::ICaptureParam& control = *skin.Find<DataModel::ICaptureParam>("c0");
    action.ToggleParamMapping(p);
    ASSERT_EQ(action.GetMappedParamCount(), 1);
    // Mapping is itself a change and may post work. The queue is run and the journal emptied, so
    // that the later comparison sees the drag alone.
    invoker.RunPosted();
    skin.journal.clear();

    control.BeginCapture();
    EXPECT_TRUE(hosted.IsCaptured()) << "the drag begins a gesture of the hosted parameter";
    control.SetValue(30);
    // The control runs from 0 to 100, so 30 is position 0.3 on the hosted side, whatever the range
    // of the hosted value.
    EXPECT_NEAR(HostedPosition(hosted), 0.3, 1e-6);
    control.SetValue(45);
    EXPECT_NEAR(HostedPosition(hosted), 0.45, 1e-6);
    EXPECT_TRUE(skin.journal.empty()) << "nothing is committed while the drag runs";
    control.EndCapture();
    EXPECT_FALSE(hosted.IsCaptured());
    // The journal gets its entries when the queue runs; two values set in one drag must still give
    // a single "change".
    invoker.RunPosted();
    EXPECT_EQ(skin.journal, (std::vector<std::string>{"begin", "change", "end"})) << "one drag, one undo step";
    EXPECT_FALSE(control.IsCaptured()) << "the drag's own news do not come back as a gesture";
    // The tolerance allows for a value that went through a plug-in holding single precision, as
    // VST2 does.
    EXPECT_NEAR(control.GetValue(), 45, 1e-4);

    // A change outside a drag (a skin preset, a script) reaches the plug-in as well.
    control.SetValue(80);
    EXPECT_NEAR(HostedPosition(hosted), 0.8, 1e-6);
    invoker.RunPosted();

    // The other way: the plug-in's own change, on its thread, moves the control and stays as it was set.
    const double twenty = hosted.GetInfo().GetPositionMapper()->PositionToValue(0.2);
    // Set from another thread, as a plug-in does when it changes itself, and joined at once so
    // that only the posted news is left to handle.
    std::thread([&] { hosted.SetValue(twenty); }).join();
    invoker.RunPosted();
    EXPECT_NEAR(control.GetValue(), 20, 1e-4);
    EXPECT_NEAR(HostedPosition(hosted), 0.2, 1e-6);

    // Released, the control steers nothing.
    action.ToggleParamMapping(p);
    ASSERT_EQ(action.GetMappedParamCount(), 0);
    control.BeginCapture();
    control.SetValue(90);
    control.EndCapture();
    EXPECT_FALSE(hosted.IsCaptured());
    EXPECT_NEAR(HostedPosition(hosted), 0.2, 1e-6);
    invoker.RunPosted();
}

// Only the parameters a user may set are offered: listed in "Params Map", mapped by "Map All Params" and learnt;
// a stored entry of another one gets no mapped parameter and choosing it does nothing.
void CheckOnlySettableParamsAreOffered(CLoadPluginSkin& skin, CLoadAudioPluginAction& action,
                                       CQueueInvoker& invoker, const std::vector<int32_t>& offered,
                                       int32_t withheld)
{
    ASSERT_NE(action.GetLoadedPlugin(), nullptr);
    // The offered indices are the basis for the rest: the menu, "Map All Params" and the learners
    // must all agree with this list.
    EXPECT_EQ(action.GetOfferedParams(), offered);

    CGUITestResponder responder;
    responder.QueueIndex(-1);
    Click(action);
    const CGUITestRecord* menu = responder.GetLastRecord();
    ASSERT_NE(menu, nullptr);
    const GUI::CGUITestItem* paramsMap = nullptr;
    for (const GUI::CGUITestItem& item : menu->items)
        if (item.title.GetCString() && std::string(item.title.GetCString()) == "Params Map")
            paramsMap = &item;
    ASSERT_NE(paramsMap, nullptr);
    std::vector<std::string> expectedItems = {"Map All Params", "Learn Mode (Off)", "Reset All Assignments", "-"};
    Audio::Plugin::IAudioProcessorParams& params = action.GetLoadedPlugin()->GetProcessor()->GetParams();
    // Nothing is mapped at this point, so the plain names are expected, with no star and no
    // control in brackets.
    for (int32_t p : offered)
        expectedItems.emplace_back(params.Get(p).GetInfo().GetName());
    EXPECT_EQ(MenuTitles(paramsMap->children), expectedItems);
    EXPECT_TRUE(paramsMap->enabled);

    action.MapAllParams();
    std::string mapped;
    // Withheld parameters leave no gap in the rows: with 0, 2 and 4 offered, the table begins
    // "(12,0)(12,2)(12,4)". It ends with the offered list or with the last control, whichever
    // comes first.
    for (size_t i = 0; i < offered.size() && i < size_t(kControls); ++i)
        mapped += "(" + std::to_string(kMappedInput) + "," + std::to_string(offered[i]) + ")";
    EXPECT_EQ(MappingOf(MappingTableOf(skin)), mapped);
    action.ResetAllAssignments();
    // Taken as the reference for the learning check, because a reset leaves blank rows behind
    // rather than an empty table.
    const std::string reset = MappingOf(MappingTableOf(skin));

    action.ToggleLearnMode();
    EXPECT_EQ(action.GetLearnerCount(), int32_t(offered.size()));
    std::thread([&] { params.Get(withheld).SetValue(params.Get(withheld).GetInfo().GetMax()); }).join();
    invoker.RunPosted();
    EXPECT_EQ(MappingOf(MappingTableOf(skin)), reset) << "a withheld parameter is not learnt";
    action.ToggleLearnMode();

    // A stored entry of a withheld parameter stays in the table without steering anything; choosing the
    // parameter releases it and shows no error.
    SetMappingTable(skin, {{kMappedInput, withheld}, {kMappedInput, offered[0]}});
    // Both rows belong to this input, but only the offered parameter is tied to its control.
    EXPECT_EQ(action.GetMappedParamCount(), 1);
    responder.ClearRecords();
    action.ToggleParamMapping(withheld);
    EXPECT_EQ(MappingOf(MappingTableOf(skin)), "(-1,-1)(" + std::to_string(kMappedInput) + "," +
                                                   std::to_string(offered[0]) + ")");
    // Row 0 is free now, so an offered parameter would take it. For the withheld one the table
    // must stay as it is.
    action.ToggleParamMapping(withheld);
    EXPECT_EQ(MappingOf(MappingTableOf(skin)), "(-1,-1)(" + std::to_string(kMappedInput) + "," +
                                                   std::to_string(offered[0]) + ")");
    EXPECT_TRUE(responder.GetRecords().empty()) << "no message box";
    invoker.RunPosted();
}

TEST_F(LoadPluginMappingTest, ASkinControlSteersItsHostedVST2Parameter)
{
    UseQueue();
    LoadFixture(skin);
    CheckControlSteersHostedParam(skin, *action, invoker, 2);
    // The plug-in itself received the values, in single precision.
    ASSERT_FALSE(State().setParams.empty());
    // The first value the plug-in receives is the drag's 30 as 0.3. Mapping the parameter and
    // starting the gesture must therefore not have sent anything before it.
    EXPECT_EQ(State().setParams.front(), (std::pair<int32_t, float>(2, 0.3f)));
}

TEST_F(LoadPluginMappingTest, OnlyAutomatableVST2ParametersAreOfferedWhereThePluginSays)
{
    TARSK_REQUIRE_XVFB();
    UseQueue();
    // The plug-in answers effCanBeAutomated: no for parameters 1 and 3.
    Config().automatable = 0x3FF & ~0xAull;
    // The mask has bits 0 to 9 set except 1 and 3, and is in place before the load. Eight
    // parameters remain, exactly as many as there are controls.
    LoadFixture(skin);
    CheckOnlySettableParamsAreOffered(skin, *action, invoker, {0, 2, 4, 5, 6, 7, 8, 9}, 3);
}

TEST_F(LoadPluginMappingTest, AVST2PluginThatSaysNoToAllOffersEveryParameter)
{
    UseQueue();
    // If no parameter is said to be automatable, offering none would leave nothing to map, so the
    // whole list of three is expected.
    Config().numParams = 3;
    LoadFixture(skin);
    EXPECT_EQ(action->GetOfferedParams(), (std::vector<int32_t>{0, 1, 2}));
    invoker.RunPosted();
}

// "No Plug-in", loading a plug-in and a file of the folder menu that brings another plug-in release the
// slot's mappings and end learning; another slot's entries stay, and nothing of the old mapping reaches the
// new plug-in.
TEST_F(LoadPluginMappingTest, ReplacingOrUnloadingThePluginReleasesItsMappings)
{
    TARSK_REQUIRE_XVFB();
    UseQueue();
    // One way of losing the plug-in: how it is done, and whether another plug-in is loaded
    // afterwards. The loop checks the same release for each of them.
    struct SCase
    {
        const char* name;
        std::function<void()> replace;
        bool loaded;
    };
    const std::vector<SCase> cases = {
        {"No Plug-in", [&] { action->UnloadPlugin(); }, false},
        {"Load VST...",
         [&] {
             responder.QueueTexts({TARSK_VST2_FIXTURE});
             action->LoadPlugin(CLoadAudioPluginAction::kVST);
         },
         true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoadFixture(skin);
        // Rows 0 and 2 are this slot's and row 1 is another slot's, so the release has to pick out
        // its rows instead of clearing the table.
        SetMappingTable(skin, {{kMappedInput, 0}, {3, 5}, {kMappedInput, 2}});
        action->ToggleLearnMode();
        ASSERT_EQ(action->GetMappedParamCount(), 2);
        ASSERT_EQ(skin.String("n0"), "Param 0");
        // A message is put there by hand, so that finding it empty afterwards shows it was really
        // cleared.
        skin.Find<DataModel::ICaptureString>("message")->SetValue("Param 0 mapped to Control 0");
        Audio::PluginHost::IAudioPluginPropertyValue::IPluginItem* old = skin.Value()->GetPlugin();

        c.replace();
        EXPECT_EQ(skin.String("message"), "") << "nothing said of a plug-in that went";
        EXPECT_EQ(MappingOf(MappingTableOf(skin)), "(-1,-1)(3,5)(-1,-1)") << "the other slot's entry stays";
        EXPECT_EQ(action->GetMappedParamCount(), 0);
        EXPECT_FALSE(action->IsLearnMode());
        EXPECT_EQ(action->GetLearnerCount(), 0);
        EXPECT_EQ(skin.String("n0"), "-");
        EXPECT_EQ(skin.Param("e2"), 0);
        EXPECT_EQ(action->GetLoadedPlugin() != nullptr, c.loaded);
        if (c.loaded)
        {
            EXPECT_NE(skin.Value()->GetPlugin(), old);
        }

        // The controls that steered the old plug-in steer nothing now.
        State().setParams.clear();
        // Control 0 is dragged and control 2 is set outside a drag, because both ways reached the
        // plug-in while the rows existed.
        Control(0).BeginCapture();
        Control(0).SetValue(70);
        Control(0).EndCapture();
        Control(2).SetValue(10);
        EXPECT_TRUE(State().setParams.empty());
        invoker.RunPosted();
    }
}

TEST_F(LoadPluginMappingTest, AFileOfTheFolderMenuWithAnotherPluginReleasesTheMapping)
{
    TARSK_REQUIRE_XVFB();
    ASSERT_TRUE(Audio::PluginHost::RegisterHostingObjectTypes());
    const std::string plugins = skin.home.path + "/vst";
    const std::string saved = skin.home.path + "/hosted";
    std::filesystem::create_directories(plugins);
    std::filesystem::create_directories(saved);
    std::filesystem::create_symlink(TARSK_VST2_FIXTURE, plugins + "/Fixture.so");
    setenv("VST_PATH", plugins.c_str(), 1);
    // The fixture's own action gives way first, since the test plug-in serves one editor at a time
    // and the second skin is about to load it.
    action->Disconnect();
    CLoadPluginSkin folder;
    AddMappingObjects(folder);
    const std::string group = "load_save_object_id=\"" + std::string(CLoadPluginSkin::kPropertyId) +
                              "\" load_save_directories=\"" + saved + "\" load_save_root_path=\"" + saved +
                              "\" load_save_file_types=\"*.hosted\" load_save_default_path=\"" + saved + "\" ";
    ASSERT_TRUE(folder.BuildFull(group + MappingAttributes())) << (folder.Errors().empty() ? "" : folder.Errors()[0]);
    CLoadAudioPluginAction* folderAction = folder.Action();
    // This text answers the file dialog that LoadPlugin opens, and has to be queued before the
    // call.
    responder.QueueTexts({(plugins + "/Fixture.so").c_str()});
    folderAction->LoadPlugin(CLoadAudioPluginAction::kVST);
    ASSERT_NE(folderAction->GetLoadedPlugin(), nullptr);
    folder.SetParam("show", 0);
    responder.QueueTexts({(saved + "/Lead.hosted").c_str()});
    {
        // The menu's "Save As..." is the user's answer in the skin's menu.
        const GUI::CUserGesture::CAnswer click(folderAction->GetGestureOwner());
        folderAction->SaveAs();
    }
    ASSERT_TRUE(std::filesystem::exists(saved + "/Lead.hosted"));

    // Mapped only after saving, so the table holds a row that choosing the file must release.
    folderAction->ToggleParamMapping(4);
    ASSERT_EQ(MappingOf(MappingTableOf(folder)), "(12,4)");
    Audio::PluginHost::IAudioPluginPropertyValue::IPluginItem* old = folder.Value()->GetPlugin();
    // The "Select" menu comes after the loaded plug-in's entries.
    responder.ClearRecords();
    responder.QueueIndex(-1);
    // The menu is opened once without choosing anything, only to find where "Select" stands, as
    // its index depends on the entries above it.
    Click(*folderAction);
    ASSERT_FALSE(responder.GetRecords().empty());
    const std::vector<std::string> titles = MenuTitles(responder.GetRecords()[0].items);
    const auto select = std::find(titles.begin(), titles.end(), "Select");
    ASSERT_NE(select, titles.end());
    responder.ClearRecords();
    // The second opening follows the path to the first entry under "Select"; the folder holds just
    // the file saved above.
    responder.QueuePath({int32_t(select - titles.begin()), 0});
    Click(*folderAction);
    unsetenv("VST_PATH");
    ASSERT_NE(folderAction->GetLoadedPlugin(), nullptr);
    // The file names the same plug-in, yet choosing it creates a new instance, and that alone is
    // enough to release the mapping.
    EXPECT_NE(folder.Value()->GetPlugin(), old);
    EXPECT_EQ(MappingOf(MappingTableOf(folder)), "(-1,-1)");
    EXPECT_EQ(folderAction->GetMappedParamCount(), 0);
    folderAction->Disconnect();
}

// The same with the VST3 test module: its parameters are plain values with their own mapping, and its
// read-only and hidden parameters are the plug-in's own.
class LoadPluginMappingVST3Test : public VST3PluginSupport::CInstalledModules
{
protected:
    void SetUp() override
    {
        CInstalledModules::SetUp();
        ASSERT_TRUE(Audio::PluginHost::RegisterHostingObjectTypes());
        AddMappingObjects(skin);
        ASSERT_TRUE(skin.BuildFull(MappingAttributes())) << (skin.Errors().empty() ? "" : skin.Errors()[0]);
        action = skin.Action();
        ASSERT_NE(action, nullptr);
        // The queue is used from the start here, so each test in this class must call RunPosted
        // before it looks at the effect of the plug-in's own changes.
        lookup = std::make_unique<CModelLookup>(skin.model, &invoker);
        ASSERT_TRUE(action->Connect(*lookup));
    }
    void TearDown() override
    {
        if (action)
            action->Disconnect();
        // Runs the remaining work after the action has disconnected and before the base class
        // takes down the modules.
        invoker.RunPosted();
        CInstalledModules::TearDown();
    }
    // Loads the test module with the parameters given.
    void LoadModule(const std::vector<VST3TestModule::ParamSpec>& params)
    {
        // The parameters are set before the load, because the module is asked for them when it is
        // loaded.
        Config("TestEcho").params = params;
        Audio::VST3Host::CVST3PluginPropertyValue value;
        action->SetupNewValue(value);
        ASSERT_TRUE(value.LoadPlugin(Bundle("TestEcho").c_str(), Steinberg::FUID(VST3TestModule::kProcessorCid.bytes)));
        skin.Assign(value);
        ASSERT_NE(action->GetLoadedPlugin(), nullptr);
    }
    // The id is the plug-in's own number and differs from the index the mapping uses: an id of 10
    // in first place is parameter 0. The lower end of the plain range keeps its default unless the
    // caller sets it.
    static VST3TestModule::ParamSpec Param(Steinberg::Vst::ParamID id, const char* title, int32_t flags,
                                           double plainMax = 1)
    {
        VST3TestModule::ParamSpec spec;
        spec.id = id;
        spec.title = title;
        spec.flags = flags;
        spec.plainMax = plainMax;
        return spec;
    }

    CLoadPluginSkin skin;
    CLoadAudioPluginAction* action = nullptr;
    CQueueInvoker invoker;
    std::unique_ptr<CModelLookup> lookup;
};

using VST3ParamFlags = Steinberg::Vst::ParameterInfo;

TEST_F(LoadPluginMappingVST3Test, ASkinControlSteersItsHostedVST3Parameter)
{
    // A parameter in decibels, -60 to +12: the control's position is the plug-in's normalized value.
    VST3TestModule::ParamSpec gain = Param(10, "Gain", VST3ParamFlags::kCanAutomate, 12);
    gain.plainMin = -60;
    LoadModule({gain, Param(11, "Mix", VST3ParamFlags::kCanAutomate)});
    // Index 0 is the gain, the parameter whose plain range does not start at zero, so a mix-up of
    // values and positions would show.
    CheckControlSteersHostedParam(skin, *action, invoker, 0);
}

TEST_F(LoadPluginMappingVST3Test, ReadOnlyAndHiddenVST3ParametersAreNotOffered)
{
    TARSK_REQUIRE_XVFB();
    // The automation flag alone does not decide: "Current Program" is hidden and "Level" read-only
    // although both carry it. Only indices 0 and 4, with neither of these marks, may be offered.
    LoadModule({Param(1, "Gain", VST3ParamFlags::kCanAutomate),
                Param(2, "Buffer Size", VST3ParamFlags::kIsReadOnly | VST3ParamFlags::kIsHidden, 8192),
                Param(3, "Current Program", VST3ParamFlags::kCanAutomate | VST3ParamFlags::kIsHidden),
                Param(4, "Level", VST3ParamFlags::kCanAutomate | VST3ParamFlags::kIsReadOnly),
                Param(5, "Mix", VST3ParamFlags::kCanAutomate)});
    // Index 2 serves as the withheld one: it can be automated and is merely hidden.
    CheckOnlySettableParamsAreOffered(skin, *action, invoker, {0, 4}, 2);
}

TEST_F(LoadPluginMappingVST3Test, LoadingAnotherVST3PluginOrNoneReleasesTheMapping)
{
    TARSK_REQUIRE_XVFB();
    LoadModule({Param(1, "Gain", VST3ParamFlags::kCanAutomate), Param(2, "Mix", VST3ParamFlags::kCanAutomate)});
    CGUITestResponder responder;
    DataModel::ICaptureParam& control = *skin.Find<DataModel::ICaptureParam>("c0");
    // Loading comes first because it leaves a plug-in in place, which the second pass needs in
    // order to map a parameter and then unload.
    for (const bool unload : {false, true})
    {
        SCOPED_TRACE(unload ? "No Plug-in" : "Load VST3...");
        action->ToggleParamMapping(1);
        // The second pass gives the same single row, since the first pass left row 0 blank and it
        // is reused.
        ASSERT_EQ(MappingOf(MappingTableOf(skin)), "(12,1)");
        if (unload)
            action->UnloadPlugin();
        else
        {
            // The same bundle is chosen again; a fresh load counts as another plug-in even then.
            responder.QueueTexts({Bundle("TestEcho").c_str()});
            action->LoadPlugin(CLoadAudioPluginAction::kVST3);
            ASSERT_NE(action->GetLoadedPlugin(), nullptr);
        }
        EXPECT_EQ(MappingOf(MappingTableOf(skin)), "(-1,-1)");
        EXPECT_EQ(action->GetMappedParamCount(), 0);
        EXPECT_EQ(skin.String("n0"), "-");
        if (!unload)
        {
            DataModel::ICaptureParam& fresh = action->GetLoadedPlugin()->GetProcessor()->GetParams().Get(1);
            const double value = fresh.GetValue();
            // Picks a value the control does not have already, 20 if it stands at 70, so that the
            // call is a real change that would reach a plug-in still connected.
            control.SetValue(control.GetValue() == 70 ? 20 : 70);
            EXPECT_EQ(fresh.GetValue(), value) << "the control steers nothing of the new plug-in";
        }
        invoker.RunPosted();
    }
}

}  // namespace
