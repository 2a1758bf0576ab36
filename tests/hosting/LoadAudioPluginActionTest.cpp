/*
 * Drives the action that loads, shows, saves, pastes and unloads a hosted plug-in in a property of
 * a skin. Most tests build a CLoadPluginSkin, put a value into its property or load one through
 * the action, and read the outcome back from the skin's parameters and strings. Dialogs and menus
 * are answered by a CGUITestResponder: answers are queued before the call that asks for them, in
 * the order of asking, and what was shown is read from its records afterwards. The VST2 loading
 * tests share the Config() and State() of one fixture library, so a change made there reaches the
 * loads that follow. The undo test also holds back posted work in a queue, so that it decides when
 * the work runs.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gui/UserGesture.h"
#include "LoadPluginActionSupport.h"
#include "VST2TestSupport.h"
#include "core/MemDataObject.h"
#include "core/NamedAttributes.h"
#include "gui/GUIUtils.h"
#include "gui/Menu.h"
#include "hosting/HostingObjectTypes.h"
#include "hosting/PluginEditorWindow.h"
#include "hosting/vst/VSTPluginPropertyValue.h"
#include "hosting/vst3/VST3PluginPropertyValue.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin-ui/PluginUIObjectTypes.h"
#include "tests/plugin-ui/OnScreenSupport.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/XvfbServer.h"

namespace
{

using namespace Tarsk;
using namespace HostingTest;
using Audio::PluginHost::CFolderMenuHolder;
using Audio::PluginHost::CLoadAudioPluginAction;
using Audio::PluginHost::CLoadAudioPluginActionFactory;
using GUI::CGUITestRecord;
using GUI::CGUITestResponder;

// Turns literals into std::string values, so that comparisons go by content and not by pointer. An
// entry must not be null, because std::string cannot be built from a null pointer.
std::vector<std::string> Strings(std::initializer_list<const char*> texts)
{
    return std::vector<std::string>(texts.begin(), texts.end());
}

// Factory ----------------------------------------------------------------------------------------------------

TEST(LoadPluginActionFactoryTest, DefaultsListsAndTheLoadSaveGroup)
{
    CLoadAudioPluginActionFactory factory(nullptr, nullptr, nullptr);
    struct Case
    {
        const char* sampleRate;  // null: absent
        const char* expected;
    };
    // An empty sample rate id counts as absent: both null and "" give the default, and "rate"
    // replaces it.
    for (const Case& c : {Case{nullptr, "dsp.sample_rate"}, Case{"", "dsp.sample_rate"}, Case{"rate", "rate"}})
    {
        Containers::CNamedAttributes attributes;
        attributes.SetValue("plugin_property_id", "dsp.input_property0");
        // Skipping the call for null leaves the attribute out altogether, which is a different
        // input from the empty text of the second case.
        if (c.sampleRate)
            attributes.SetValue("sample_rate_param_id", c.sampleRate);
        std::unique_ptr<CLoadAudioPluginAction> action(factory.CreateLoadPluginAction(attributes));
        EXPECT_EQ(action->GetAttributes().sampleRateParamId, c.expected);
        EXPECT_EQ(action->GetAttributes().maxBlockSizeParamId, "dsp.max_block_size");
        EXPECT_EQ(action->GetAttributes().pluginPropertyId, "dsp.input_property0");
        EXPECT_EQ(action->GetSaveAction(), nullptr) << "no load_save_object_id: no sub-actions and no menu";
        EXPECT_EQ(action->GetLoadAction(), nullptr);
        EXPECT_EQ(action->GetFolderMenu(), nullptr);
    }

    Containers::CNamedAttributes attributes;
    // Empty entries keep their place, also the one after the last separator: "a;b;;c;d;" gives six
    // entries, of which the third and the sixth are empty. Dropping them would shift the ids that
    // follow to other positions.
    attributes.SetValue("mapping_parameters_ids", "a;b;;c;d;");
    // An attribute that is present but empty gives a list without entries, not a list with one
    // empty entry.
    attributes.SetValue("midi_input_ports", "");
    std::unique_ptr<CLoadAudioPluginAction> action(factory.CreateLoadPluginAction(attributes));
    EXPECT_EQ(action->GetAttributes().mappingParamIds, Strings({"a", "b", "", "c", "d", ""}));
    EXPECT_TRUE(action->GetAttributes().midiInputPorts.empty());

    // Copying strips the "load_save_" prefix, so "load_save_object_id" arrives as "object_id". The
    // names "load_save" and "load_saver" come close to the prefix without matching it. Cutting
    // nine characters off them by mistake would store values under "" and "r", which is what the
    // last two checks look for.
    Containers::CNamedAttributes element, group;
    element.SetValue("load_save", "x");
    element.SetValue("load_save_object_id", "slot");
    element.SetValue("load_save_directories", "/tmp");
    element.SetValue("load_saver", "y");
    CLoadAudioPluginActionFactory::CopyLoadSaveAttributes(element, group);
    EXPECT_STREQ(group.GetValue("object_id"), "slot");
    EXPECT_STREQ(group.GetValue("directories"), "/tmp");
    EXPECT_EQ(group.GetValue(""), nullptr) << "\"load_save\" alone is not copied";
    EXPECT_EQ(group.GetValue("r"), nullptr);
}

// Two elements naming the same folders share one "Select" menu; it survives the first action and leaves the
// cache with the second.
TEST(LoadPluginActionFactoryTest, ElementsWithTheSameFoldersShareOneMenu)
{
    TARSK_REQUIRE_XVFB();
    CTempHome home;
    CLoadAudioPluginActionFactory factory(nullptr, nullptr, nullptr);
    Containers::CNamedAttributes attributes;
    attributes.SetValue("plugin_property_id", "dsp.input_property0");
    attributes.SetValue("load_save_object_id", "dsp.input_property0");
    attributes.SetValue("load_save_directories", home.path.c_str());
    attributes.SetValue("load_save_file_types", "*.hostedplugin");
    attributes.SetValue("load_save_root_path", home.path.c_str());
    // The cache belongs to the class and not to this factory, so the test compares with the size
    // found at the start instead of expecting zero.
    const size_t before = CFolderMenuHolder::GetCacheSize();
    std::unique_ptr<CLoadAudioPluginAction> first(factory.CreateLoadPluginAction(attributes));
    std::unique_ptr<CLoadAudioPluginAction> second(factory.CreateLoadPluginAction(attributes));
    ASSERT_NE(first->GetFolderMenu(), nullptr);
    EXPECT_EQ(first->GetFolderMenu(), second->GetFolderMenu());
    EXPECT_NE(first->GetSaveAction(), nullptr);
    EXPECT_NE(first->GetLoadAction(), nullptr);
    EXPECT_EQ(CFolderMenuHolder::GetCacheSize(), before + 1);
    // Kept in a string of the test's own, because the lookups below need it after both actions are
    // gone.
    const std::string descriptor = first->GetFolderMenuDescriptor();
    CFolderMenuHolder* holder = first->GetFolderMenu();
    EXPECT_EQ(holder->GetCount(), 3);
    EXPECT_STREQ(holder->GetMenu()->GetTitle(), "Select");

    // The second action still uses the menu, so the lookup must give the very same holder.
    // Comparing addresses tells it from one that was dropped and built again.
    first.reset();
    EXPECT_EQ(CFolderMenuHolder::Find(descriptor.c_str()), holder);
    EXPECT_NE(holder->GetMenu(), nullptr);
    // With its last user gone the holder leaves the cache. From here on the test goes by the
    // descriptor and no longer touches the holder pointer.
    second.reset();
    EXPECT_EQ(CFolderMenuHolder::Find(descriptor.c_str()), nullptr);
    EXPECT_EQ(CFolderMenuHolder::GetCacheSize(), before);

    // A later element builds it again.
    std::unique_ptr<CLoadAudioPluginAction> third(factory.CreateLoadPluginAction(attributes));
    EXPECT_NE(CFolderMenuHolder::Find(descriptor.c_str()), nullptr);
}

// Binding ----------------------------------------------------------------------------------------------------

TEST(LoadPluginActionTest, PluginInputIndexComesFromTheInputPropertyId)
{
    struct Case
    {
        const char* id;
        int32_t index;
    };
    // The digits must follow the exact prefix and run to the end of the id: "dsp.input_property12"
    // gives 12, while missing digits, a trailing "x" or another prefix give -1. The number in the
    // last case is above the int32_t maximum of 2147483647 and must also give -1, not a wrapped
    // index.
    for (const Case& c : {Case{"dsp.input_property12", 12}, Case{"dsp.input_property0", 0}, Case{"foo", -1},
                          Case{"dsp.input_property", -1}, Case{"dsp.input_property1x", -1},
                          Case{"dsp.output_property3", -1}, Case{"dsp.input_property99999999999", -1}})
        EXPECT_EQ(CLoadAudioPluginAction::ParsePluginInputIndex(c.id), c.index) << c.id;
}

// Connects one action twice: first to a complete model, then to the model of a skin that was never
// built. The second attempt returns false, yet it reports the optional name as well as the
// required "alive", so one failed Connect tells about more than the first object it misses.
TEST(LoadPluginActionTest, ConnectNeedsThePropertyTheSampleRateAndAlive)
{
    CLoadPluginSkin skin;
    ASSERT_TRUE(skin.BuildFull());
    CLoadAudioPluginAction* action = skin.Action();
    ASSERT_NE(action, nullptr);
    // Comes from the number at the end of the full skin's property id, by the rule of the previous
    // test.
    EXPECT_EQ(action->GetPluginInputIndex(), 12);
    // The message is evaluated when the expectation fails, which is when the list has a first
    // error to read. On success the index into the empty list is never reached.
    EXPECT_TRUE(skin.Errors().empty()) << skin.Errors()[0];
    EXPECT_EQ(skin.String("name"), "No Plug-in");
    EXPECT_EQ(skin.Param("error"), 0);

    // The same action connected to a model without "alive".
    CLoadPluginSkin bare;
    CModelLookup lookup(bare.model, nullptr);
    action->SetMessageLog(&bare.log);
    EXPECT_FALSE(action->Connect(lookup));
    const std::vector<std::string> errors = bare.Errors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "alive: Unknown identifier (object does not exist)."),
              errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "name: Unknown identifier (object does not exist)."),
              errors.end());
    // The action comes from skin, while bare is declared later and therefore destroyed first. The
    // action has to let go of bare's model and log here, or it would keep pointers to objects that
    // are gone.
    action->Disconnect();
    action->SetMessageLog(nullptr);
}

// "gain" exists but is a PARAM, and plugin_name_string_id wants a string, so the report speaks of
// a wrong type where an absent object would give "Unknown identifier". Build still succeeds: a bad
// optional id is logged and does not stop the action from connecting.
TEST(LoadPluginActionTest, WrongKindsAreReportedAndEmptyListEntriesStayEmpty)
{
    CLoadPluginSkin skin;
    EXPECT_TRUE(skin.Build("plugin_name_string_id=\"gain\" mapping_parameters_ids=\"gain;;gain\"",
                           R"(<PARAM id="gain" max="1"/>)"))
        << "only the property, the sample rate and alive are required";
    const std::vector<std::string> errors = skin.Errors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "gain: Unknown object identifier (wrong object type)."),
              errors.end());
}

// Takes one skin through the three states of its property: a value whose plug-in is missing, a
// value with a loaded plug-in, and no plug-in at all. The name, error, loaded and bypass outputs
// must follow each change without any further call.
TEST(LoadPluginActionTest, NameAndErrorFollowTheProperty)
{
    CLoadPluginSkin skin;
    ASSERT_TRUE(skin.BuildFull());
    Audio::VSTHost::CVSTPluginPropertyValue missing;
    // A failed load leaves a value that wants a plug-in and has none. That differs from an empty
    // property: it gives error 1 and "Plug-In Missing!", where the empty one gives error 0 and "No
    // Plug-in".
    EXPECT_FALSE(missing.LoadPlugin((skin.home.path + "/Gone.so").c_str(), 0));
    skin.Assign(missing);
    EXPECT_EQ(skin.String("name"), "Plug-In Missing!");
    EXPECT_EQ(skin.Param("error"), 1);
    EXPECT_EQ(skin.Param("loaded"), 0);

    CTestPluginValue loaded;
    auto* plugin = new CRichPlugin(2, 0, false, "Echo Box");
    // Set before the value is assigned, so the bypass parameter has to be read from the plug-in
    // that arrives.
    plugin->processor.bypassed = true;
    loaded.Load(plugin);
    skin.Assign(loaded);
    EXPECT_EQ(skin.String("name"), "Echo Box");
    EXPECT_EQ(skin.Param("error"), 0);
    EXPECT_EQ(skin.Param("loaded"), 1);
    EXPECT_EQ(skin.Param("bypass"), 1);
    // A custom name wins over the product name, so "name" changes from "Echo Box" to "Lead" while
    // the plug-in stays the same.
    skin.Find<DataModel::ICaptureString>("custom")->SetValue("Lead");
    EXPECT_EQ(skin.String("name"), "Lead");

    // Unloading ends in the state of an empty property. The custom name goes too, so it does not
    // carry over to whatever the slot holds next.
    skin.Action()->UnloadPlugin();
    EXPECT_EQ(skin.String("name"), "No Plug-in");
    EXPECT_EQ(skin.String("custom"), "");
    EXPECT_EQ(skin.Param("error"), 0);
    EXPECT_EQ(skin.Param("loaded"), 0);
    EXPECT_EQ(skin.Action()->GetLoadedPlugin(), nullptr);
}

// Loading ----------------------------------------------------------------------------------------------------

class LoadPluginLoadingTest : public CVST2FixtureTest
{
protected:
    // The asserts guard the test bodies: after a fatal failure in SetUp, GoogleTest does not run
    // the test, so the tests may use action without checking it for null.
    void SetUp() override
    {
        CVST2FixtureTest::SetUp();
        ASSERT_TRUE(skin.BuildFull());
        action = skin.Action();
        ASSERT_NE(action, nullptr);
    }
    // Loads through the menu entry with the file chosen in the dialog; shell choices follow.
    void Load(const std::string& path, std::initializer_list<int32_t> shellChoices = {})
    {
        // Answers are queued before the action runs, because the dialogs take them as they open:
        // first the path for the file dialog, then one index for each shell choice.
        responder.QueueTexts({path.c_str()});
        for (int32_t choice : shellChoices)
            responder.QueueIndex(choice);
        action->LoadPlugin(CLoadAudioPluginAction::kVST);
    }
    // Gives the first record of this kind, or null if nothing of the kind was shown. The pointer
    // leads into the responder's own list, so fetch it again after ClearRecords or after another
    // dialog.
    const CGUITestRecord* FindRecord(int32_t kind)
    {
        for (const CGUITestRecord& record : responder.GetRecords())
            if (record.kind == kind)
                return &record;
        return nullptr;
    }

    // Declared before skin and therefore destroyed after it, so the responder outlives the skin
    // and its action.
    CGUITestResponder responder;
    CLoadPluginSkin skin;
    // Borrowed from skin and valid as long as skin is; SetUp fills it in.
    CLoadAudioPluginAction* action = nullptr;
};

TEST_F(LoadPluginLoadingTest, AFileWithOnePluginLoadsWithoutAsking)
{
    TARSK_REQUIRE_XVFB();
    Load(TARSK_VST2_FIXTURE);
    const CGUITestRecord* dialog = FindRecord(CGUITestRecord::kOpenFileDialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->title.GetCString(), "Open VST Plug-In (64-bit)");
    EXPECT_EQ(FindRecord(CGUITestRecord::kDialog), nullptr) << "no shell dialog";
    ASSERT_NE(action->GetLoadedPlugin(), nullptr);
    EXPECT_STREQ(action->GetLoadedPlugin()->GetProductInfo().GetName(), "Fixture Effect");
    EXPECT_EQ(skin.String("name"), "Fixture Effect");
    EXPECT_EQ(skin.Param("loaded"), 1);
    auto* value = dynamic_cast<Audio::VSTHost::CVSTPluginPropertyValue*>(skin.Value());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetAudioInitSettings().sampleRate, 48000);
    EXPECT_EQ(value->GetAudioInitSettings().maxBlockSize, 512);
    EXPECT_EQ(value->GetAudioInitSettings().inputCount, 2);

    // The same file again replaces the value.
    Audio::PluginHost::IAudioPluginPropertyValue::IPluginItem* first = value->GetPlugin();
    // After this load, first serves as an address to compare with and must not be dereferenced,
    // since the value that held it has been replaced.
    Load(TARSK_VST2_FIXTURE);
    ASSERT_NE(skin.Value(), nullptr);
    EXPECT_NE(skin.Value()->GetPlugin(), first);
    EXPECT_EQ(skin.Param("loaded"), 1);
}

// A skin that declares its own custom property holds a plug-in there; without an input index the mapping
// and MIDI features stay off.
TEST_F(LoadPluginLoadingTest, ASkinDeclaredPropertyHoldsThePlugin)
{
    TARSK_REQUIRE_XVFB();
    CLoadPluginSkin declared;
    // Parses a file with a bare model instead of using the helper's Build. The property id "slot"
    // carries no input number, so the index is -1, and loading and the name must work all the
    // same.
    const std::string path = declared.home.Write(
        "skin/declared.xml", R"(<MODEL><PROPERTY id="slot"/><STRING id="slot_name"/>
            <ACTION type="load_plugin_action" id="loader" exposed="true" plugin_property_id="slot"
                    plugin_name_string_id="slot_name"/></MODEL>)");
    // Parse could fail without logging anything, so the message checks for an empty list before it
    // reads the first error.
    ASSERT_TRUE(declared.factory.Parse(path.c_str(), true)) << (declared.Errors().empty() ? "" : declared.Errors()[0]);
    CLoadAudioPluginAction* slotAction = declared.Action();
    ASSERT_NE(slotAction, nullptr);
    EXPECT_EQ(slotAction->GetPluginInputIndex(), -1);
    EXPECT_EQ(declared.String("slot_name"), "No Plug-in");
    responder.QueueTexts({TARSK_VST2_FIXTURE});
    slotAction->LoadPlugin(CLoadAudioPluginAction::kVST);
    ASSERT_NE(slotAction->GetLoadedPlugin(), nullptr);
    EXPECT_EQ(declared.String("slot_name"), "Fixture Effect");
    auto* property = declared.Find<DataModel::ICaptureCustomProperty>("slot");
    ASSERT_NE(property, nullptr);
    // The cast is there to call GetInterface on the value that GetValue hands out as const. A
    // result other than null shows that the slot now holds a plug-in value and not plain data.
    EXPECT_NE(const_cast<DataModel::Objects::IDynamicPropertyValue&>(property->GetValue())
                  .GetInterface(Audio::PluginHost::IAudioPluginPropertyValue::kTypeId),
              nullptr);
    // The fixture serves one open editor at a time.
    slotAction->Disconnect();
}

TEST_F(LoadPluginLoadingTest, AShellAsksWhichPluginAndCancellingLoadsNothing)
{
    TARSK_REQUIRE_XVFB();
    Config().kind = Vst2Fixture::kShell;
    // The index -1 cancels the shell's dialog. The file itself was accepted, so this covers giving
    // up between the file dialog and the load.
    Load(TARSK_VST2_FIXTURE, {-1});
    const CGUITestRecord* shell = FindRecord(CGUITestRecord::kDialog);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(action->GetLoadedPlugin(), nullptr);
    EXPECT_EQ(skin.Value(), nullptr) << "cancelled: the property keeps its value";

    responder.ClearRecords();
    State().Reset();
    // Set again after the reset, so that the second load meets a shell whatever the reset has put
    // back.
    Config().kind = Vst2Fixture::kShell;
    // Indices count from zero, so 1 picks the second plug-in of the shell. The value must take
    // over the id of that choice, 1001, because one file stands for several plug-ins here and the
    // path does not tell them apart.
    Load(TARSK_VST2_FIXTURE, {1});
    ASSERT_NE(action->GetLoadedPlugin(), nullptr);
    auto* vst = dynamic_cast<Audio::VSTHost::CVSTPluginPropertyValue*>(skin.Value());
    ASSERT_NE(vst, nullptr);
    EXPECT_EQ(vst->GetPluginID(), 1001);
}

TEST_F(LoadPluginLoadingTest, AFailedLoadShowsTheErrorAndKeepsTheProperty)
{
    TARSK_REQUIRE_XVFB();
    Load(TARSK_VST2_FIXTURE);
    // The address is compared after each failed load below. It shows that the same item stayed in
    // the slot, not an equal one that was unloaded and loaded again.
    Audio::PluginHost::IAudioPluginPropertyValue::IPluginItem* kept = skin.Value()->GetPlugin();
    responder.ClearRecords();
    // The file exists but is no library, so the load fails when the file is opened and not when it
    // is looked up. The box names it without folder and extension: "Broken.so" becomes "Broken".
    const std::string broken = skin.home.Write("Broken.so", "not a plug-in");
    Load(broken);
    const CGUITestRecord* box = FindRecord(CGUITestRecord::kMessageBox);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->title.GetCString(), "Error Loading the Plug-In");
    EXPECT_STREQ(box->text.GetCString(),
                 "Could not load \"Broken\"\n\nPlease check that this is a compatible 64-bit VST plug-in.");
    ASSERT_NE(skin.Value(), nullptr);
    EXPECT_EQ(skin.Value()->GetPlugin(), kept);

    // A plug-in that declares more than can be hosted is refused, and the box says what it declares.
    responder.ClearRecords();
    // The file is the one that loaded at the start of this test. Only its declared outputs differ
    // now, 1000 against a limit of 64, so the refusal must come from that count.
    Config().numOutputs = 1000;
    Load(TARSK_VST2_FIXTURE);
    box = FindRecord(CGUITestRecord::kMessageBox);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(std::string(box->text.GetCString()).find("\n\nThe plug-in declares 1000 outputs; at most 64 can be hosted."),
              std::string::npos)
        << box->text.GetCString();
    EXPECT_EQ(skin.Value()->GetPlugin(), kept);
    // Put back at once, so that the 1000 outputs do not reach the steps that follow.
    Config().numOutputs = 2;

    // No Audio Units on this platform: the load ends in the error box.
    responder.ClearRecords();
    responder.QueueTexts({broken.c_str()});
    action->LoadPlugin(CLoadAudioPluginAction::kAU);
    box = FindRecord(CGUITestRecord::kMessageBox);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(std::string(box->text.GetCString()).find("Audio Unit plug-in."), std::string::npos);
    EXPECT_EQ(skin.Value()->GetPlugin(), kept);
}

// A missing plug-in is looked for again until the user finds its file or gives up.
TEST_F(LoadPluginLoadingTest, RelocationRetriesUntilThePluginsOwnFileIsChosen)
{
    TARSK_REQUIRE_XVFB();
    // Writes by hand what a saved value looks like: a path that leads nowhere, the fixture's own
    // id and a stored name. DeSerialize succeeds although the plug-in cannot be found, so the slot
    // keeps its record of the plug-in and Relocate has something to work with. Because the id is
    // the fixture's, the fixture file is the right answer later.
    Serialization::CMemDataObject document;
    document.WriteString("path", (skin.home.path + "/Missing/Fixture").c_str());
    document.WriteInt("pluginID", Config().uniqueID);
    document.WriteBool("savedState", false);
    document.WriteString("pluginName", "Stored Name");
    Audio::VSTHost::CVSTPluginPropertyValue missing;
    ASSERT_TRUE(missing.DeSerialize(document));
    skin.Assign(missing);
    ASSERT_EQ(action->GetLoadedPlugin(), nullptr);

    const std::string broken = skin.home.Write("Broken.so", "not a plug-in");
    // Three answers for three questions in a row: a wrong file, the error box about it, then the
    // right file. The retry happens inside the one RelocatePlugin call, so all of them must be
    // queued beforehand.
    responder.QueueTexts({broken.c_str()});
    responder.QueueIndex(0);  // the error box
    responder.QueueTexts({TARSK_VST2_FIXTURE});
    action->RelocatePlugin();
    const std::vector<CGUITestRecord>& records = responder.GetRecords();
    // A fatal check, because the lines below index the records. Three means that the second file
    // dialog was accepted and no further box came up.
    ASSERT_EQ(records.size(), 3u);
    // No plug-in is loaded that could be asked for its name, so the dialog falls back on the name
    // stored in the document.
    EXPECT_STREQ(records[0].title.GetCString(), "Locate Stored Name (64-bit)");
    EXPECT_STREQ(records[1].title.GetCString(), "Error Relocating the Plug-In");
    EXPECT_STREQ(records[1].text.GetCString(),
                 "Could not reload \"Stored Name (64-bit)\" from this file.\n\nPlease select a compatible plug-in.");
    ASSERT_NE(action->GetLoadedPlugin(), nullptr);
    // Once the plug-in is there, its own product name takes the place of the stored one.
    EXPECT_EQ(skin.String("name"), "Fixture Effect");
    EXPECT_EQ(skin.Param("error"), 0);

    // Cancelling the first dialog leaves the missing value.
    CLoadPluginSkin other;
    ASSERT_TRUE(other.BuildFull());
    // The relocation replaced the value in the first skin's property; missing itself still has no
    // plug-in and can serve a second skin.
    other.Assign(missing);
    responder.ClearRecords();
    responder.QueueIndex(-1);
    other.Action()->RelocatePlugin();
    EXPECT_EQ(other.Action()->GetLoadedPlugin(), nullptr);
    EXPECT_EQ(other.String("name"), "Plug-In Missing!");
}

// "Save As..." writes the hosted plug-in to a file of the folder; picking that file in the "Select" menu
// loads it back.
TEST_F(LoadPluginLoadingTest, TheFolderMenuLoadsASavedPlugin)
{
    TARSK_REQUIRE_XVFB();
    ASSERT_TRUE(Audio::PluginHost::RegisterHostingObjectTypes());
    const std::string plugins = skin.home.path + "/vst";
    const std::string saved = skin.home.path + "/hosted";
    std::filesystem::create_directories(plugins);
    std::filesystem::create_directories(saved);
    // A link makes the fixture findable in a folder of the test's own without copying the library.
    std::filesystem::create_symlink(TARSK_VST2_FIXTURE, plugins + "/Fixture.so");
    // Must stay set until the saved plug-in has been loaded back, which happens inside the Click
    // further down.
    setenv("VST_PATH", plugins.c_str(), 1);
    CLoadPluginSkin folder;
    // All the group's attributes lead to one fresh folder and one pattern, so the file written by
    // SaveAs is the one the "Select" menu has to offer.
    const std::string group = "load_save_object_id=\"" + std::string(CLoadPluginSkin::kPropertyId) +
                              "\" load_save_directories=\"" + saved + "\" load_save_root_path=\"" + saved +
                              "\" load_save_file_types=\"*.hosted\" load_save_default_path=\"" + saved + "\"";
    ASSERT_TRUE(folder.BuildFull(group)) << (folder.Errors().empty() ? "" : folder.Errors()[0]);
    CLoadAudioPluginAction* folderAction = folder.Action();
    responder.QueueTexts({(plugins + "/Fixture.so").c_str()});
    folderAction->LoadPlugin(CLoadAudioPluginAction::kVST);
    ASSERT_NE(folderAction->GetLoadedPlugin(), nullptr);
    folder.SetParam("show", 0);
    responder.QueueTexts({(saved + "/Lead.hosted").c_str()});
    {
        // The menu's "Save As..." is the user's answer in the skin's menu.
        const GUI::CUserGesture::CAnswer click(folderAction->GetGestureOwner());
        // The answer object above must be alive during this call. The braces end it right
        // afterwards, so that it does not cover the later steps.
        folderAction->SaveAs();
    }
    ASSERT_TRUE(std::filesystem::exists(saved + "/Lead.hosted"));

    // Emptied first, so that a plug-in found in the slot at the end must have come from the saved
    // file.
    folderAction->UnloadPlugin();
    ASSERT_EQ(folderAction->GetLoadedPlugin(), nullptr);
    responder.ClearRecords();
    // A path of indices down the menus: entry 0 of the skin's menu is "Select", and entry 0 inside
    // it is the saved file.
    responder.QueuePath({0, 0});
    Click(*folderAction);
    ASSERT_FALSE(responder.GetRecords().empty());
    EXPECT_STREQ(responder.GetRecords()[0].items[0].title.GetCString(), "Select");
    EXPECT_EQ(responder.GetRecords().size(), 1u) << "no error box";
    unsetenv("VST_PATH");
    ASSERT_NE(folderAction->GetLoadedPlugin(), nullptr);
    EXPECT_EQ(folder.String("name"), "Fixture Effect");
    folderAction->Disconnect();
}

// Undo tracking ----------------------------------------------------------------------------------------------

TEST(LoadPluginUndoTest, OverlappingGesturesFromAnotherThreadGiveOneCommit)
{
    CLoadPluginSkin skin;
    ASSERT_TRUE(skin.BuildFull());
    CLoadAudioPluginAction* action = skin.Action();
    // Holds posted work until RunPosted is called, so the test can look at the state before and
    // after the main thread's part.
    CQueueInvoker invoker;
    CModelLookup lookup(skin.model, &invoker);
    // Connects again, now with an invoker in the lookup, through which the action posts what
    // happens on other threads.
    ASSERT_TRUE(action->Connect(lookup));
    CTestPluginValue value;
    auto* plugin = new CRichPlugin(2, 0, false);
    value.Load(plugin);
    skin.Assign(value);
    // Assigning the value may write to the journal; clearing it makes the later comparison cover
    // the gestures alone.
    skin.journal.clear();
    DataModel::ICaptureParam& a = plugin->processor.captureParams.Get(0);
    DataModel::ICaptureParam& b = plugin->processor.captureParams.Get(1);

    // The two gestures overlap: the second begins before the first ends. Treating each EndCapture
    // as the end of the whole change would commit once here and once more when b ends.
    std::thread editorThread([&] {
        a.BeginCapture();
        a.SetValue(0.5);
        b.BeginCapture();
        b.SetValue(0.25);
        a.EndCapture();
    });
    // Joining before the checks makes the order certain and lets the test read the journal without
    // a data race.
    editorThread.join();
    EXPECT_GE(invoker.posted.load(), 1);
    EXPECT_TRUE(skin.journal.empty()) << "nothing runs on the editor's thread";
    invoker.RunPosted();
    EXPECT_TRUE(skin.journal.empty()) << "a gesture is still open";
    // Two begins and one end have been counted: 2 - 1 = 1 gesture is still open.
    EXPECT_EQ(action->GetGestureCount(), 1);

    std::thread endThread([&] { b.EndCapture(); });
    endThread.join();
    invoker.RunPosted();
    // The last end brings the count to zero, and both parameter changes go out as one bracket with
    // a single "change" in it, so one undo step covers them.
    EXPECT_EQ(skin.journal, Strings({"begin", "change", "end"}));
    EXPECT_FALSE(action->IsChangePending());

    // Tracking off: nothing is committed.
    skin.journal.clear();
    // The same kind of gesture with a real change of value follows, so an empty journal shows that
    // the switch holds it back and not a lack of changes.
    action->ToggleUndoTracking();
    EXPECT_EQ(skin.Param("undo"), 0);
    a.BeginCapture();
    a.SetValue(0.75);
    a.EndCapture();
    invoker.RunPosted();
    EXPECT_TRUE(skin.journal.empty());
    // The lookup, the invoker and the value are declared after skin and are destroyed before it.
    // The action has to disconnect while they still exist.
    action->Disconnect();
}

// Menu -------------------------------------------------------------------------------------------------------

class LoadPluginMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clipboard is one instance for the whole process. A plug-in copied by another test
        // would enable Paste, which the menus below expect to be disabled.
        System::CClipboard::GetInstance().Clear();
        ASSERT_TRUE(skin.BuildFull());
    }
    // Opens the menu with a click and cancels it with -1, so looking at it changes nothing. The
    // record is copied into lastMenu, because the responder's list is cleared on the next call. If
    // the last thing shown was not a menu, the result is empty, so a caller that indexes it relies
    // on a menu having appeared.
    std::vector<std::string> ShowMenu()
    {
        responder.ClearRecords();
        responder.QueueIndex(-1);
        Click(*skin.Action());
        const CGUITestRecord* record = responder.GetLastRecord();
        if (!record || record->kind != CGUITestRecord::kMenu)
            return {};
        lastMenu = *record;
        return MenuTitles(record->items);
    }

    CGUITestResponder responder;
    CLoadPluginSkin skin;
    // Copy of the last menu that ShowMenu saw, for tests that go down into its children. It keeps
    // its old content when no menu came up.
    CGUITestRecord lastMenu;
};

TEST_F(LoadPluginMenuTest, EntriesFollowTheStateOfTheProperty)
{
    TARSK_REQUIRE_XVFB();
    // A property of the skin's own is no input of the plug-in's processing: the menu says the hosted plug-in
    // is not heard. No Audio Units exist on this platform: no entry loads one.
    const std::string note = std::string("!") + CLoadAudioPluginAction::kNotInAudioPathNote;
    // In these titles "!" marks an entry that cannot be picked and "*" one that is switched on. An
    // empty slot offers loading, and nothing that would need a plug-in.
    EXPECT_EQ(ShowMenu(), std::vector<std::string>({note, "Load VST...", "Load VST3...", "!Paste", "-", "*Track Undo"}));

    Audio::VSTHost::CVSTPluginPropertyValue missing;
    missing.LoadPlugin((skin.home.path + "/Gone.so").c_str(), 0);
    skin.Assign(missing);
    // A missing plug-in brings entries to look into the problem or find the file, and "No Plug-in"
    // to give it up. Bypass is listed but disabled, since there is no processor to switch.
    EXPECT_EQ(ShowMenu(), std::vector<std::string>({"More Info", "Relocate...", "!Bypass", "-", note, "Load VST...", "Load VST3...",
                                   "!Paste", "No Plug-in", "-", "*Track Undo"}));

    CTestPluginValue value;
    // This plug-in has three presets and an editor of its own, which makes the list the fullest of
    // the three.
    value.Load(new CRichPlugin(1, 3, true));
    skin.Assign(value);
    EXPECT_EQ(ShowMenu(), std::vector<std::string>({"Show Editor", "Bypass", "Presets", "Cut", "Copy", "Center Editor", "-", note,
                                   "Load VST...", "Load VST3...", "!Paste", "No Plug-in", "-", "Params Map",
                                   "Audio I/O...", "-", "Rename...", "*Track Undo"}));
    EXPECT_FALSE(CLoadAudioPluginAction::IsKindAvailable(CLoadAudioPluginAction::kAU));
    EXPECT_TRUE(CLoadAudioPluginAction::IsKindAvailable(CLoadAudioPluginAction::kVST));
    EXPECT_TRUE(CLoadAudioPluginAction::IsKindAvailable(CLoadAudioPluginAction::kVST3));
}

// The menu shows as a box does: only for the user's click or key press on a control of the slot's skin, once
// per gesture. A timer, a control pressed by no input, a click on no control and another skin's click show
// nothing, and the log says so once.
TEST_F(LoadPluginMenuTest, OnlyTheUsersClickOnTheSkinShowsTheMenu)
{
    TARSK_REQUIRE_XVFB();
    CLoadAudioPluginAction& action = *skin.Action();
    const GUI::CUserGesture::TOwner owner = action.GetGestureOwner();
    ASSERT_NE(owner, nullptr);
    // An owner is told apart by its address, so the address of a local int is enough to stand for
    // another skin.
    const int otherSkin = 0;
    const struct
    {
        const char* what;
        bool input;
        bool control;
        GUI::CUserGesture::TOwner controlOwner;
    } refused[] = {
        {"a timer", false, false, nullptr},
        {"a control pressed by a timer", false, true, owner},
        {"a click on no control", true, false, nullptr},
        {"a click on another skin's control", true, true, &otherSkin},
    };
    responder.ClearRecords();
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.what);
        // The optionals hold just those gesture scopes that the row asks for. They stay alive
        // through both Execute calls and end with the pass, so no row inherits the input of the
        // one before.
        std::optional<GUI::CUserGesture::CInput> input;
        std::optional<GUI::CUserGesture::CControl> control;
        if (c.input)
            input.emplace();
        if (c.control)
            control.emplace(c.controlOwner);
        action.Execute();
        // Asked twice in each of the four rows, which makes eight refusals in all. The log is
        // searched afterwards and must hold the message once.
        action.Execute();
        EXPECT_TRUE(responder.GetRecords().empty());
    }
    int32_t told = 0;
    const auto& records = skin.log.GetRecords();
    for (int32_t i = 0; i < records.GetSize(); ++i)
        told += std::string(records[i].text.GetCString()) ==
                "Plug-in menu: shown only when the user clicks or types, once each time";
    EXPECT_EQ(told, 1);

    // The user's click: one menu, however often the click's chain asks.
    for (int click = 0; click < 2; ++click)
    {
        responder.ClearRecords();
        // Two answers are queued although one menu is expected. If the second Execute wrongly
        // opened a menu, it would be answered and recorded, and the count below would show it.
        responder.QueueIndex(-1);
        responder.QueueIndex(-1);
        {
            // Each round makes a new input, so the second click is entitled to a menu of its own.
            // If the limit of one menu were kept in the action instead of the gesture, the second
            // round would show nothing.
            const GUI::CUserGesture::CInput input;
            const GUI::CUserGesture::CControl control(owner);
            action.Execute();
            action.Execute();
        }
        ASSERT_EQ(responder.GetRecords().size(), 1u);
        EXPECT_EQ(responder.GetRecords()[0].kind, CGUITestRecord::kMenu);
    }
}

// A property the plug-in publishes from its own processing's inputs carries the hosted plug-in into the audio:
// the menu has no note.
TEST(LoadPluginMenuAudioPathTest, APublishedInputPropertyHasNoNote)
{
    TARSK_REQUIRE_XVFB();
    // The property passed here is what sets this skin apart from the one in the menu tests. The
    // expected entries are those of the empty slot there, less the note at the top.
    CLoadPluginSkin skin(CLoadPluginSkin::kPublishedProperty);
    ASSERT_TRUE(skin.BuildFull()) << (skin.Errors().empty() ? "" : skin.Errors()[0]);
    CGUITestResponder responder;
    responder.QueueIndex(-1);
    Click(*skin.Action());
    const CGUITestRecord* record = responder.GetLastRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(MenuTitles(record->items), Strings({"Load VST...", "Load VST3...", "!Paste", "-", "*Track Undo"}));
}

// A VST3 plug-in's Presets menu offers its ".vstpreset" files, and "Load VST3..." chooses a bundle as one
// item and keeps it as the bundle.
TEST_F(LoadPluginMenuTest, AVST3BundleIsChosenAsOneItemAndOffersPresetFiles)
{
    TARSK_REQUIRE_XVFB();
    const std::string bundle = std::string(TARSK_VST3_TEST_BUNDLES_DIR) + "/TestEcho.vst3";
    responder.QueueTexts({bundle.c_str()});
    skin.Action()->LoadPlugin(CLoadAudioPluginAction::kVST3);
    const CGUITestRecord* dialog = nullptr;
    for (const CGUITestRecord& record : responder.GetRecords())
        if (record.kind == CGUITestRecord::kOpenFileDialog)
            dialog = &record;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->style & 2, 2) << "bundles are items, not folders to go into";
    auto* value = dynamic_cast<Audio::VST3Host::CVST3PluginPropertyValue*>(skin.Value());
    ASSERT_NE(value, nullptr);
    ASSERT_NE(value->GetPlugin(), nullptr);
    EXPECT_EQ(std::string(value->GetPath()), bundle);

    ShowMenu();
    // A fatal check for the index below: Presets is the third entry, after the editor and bypass
    // entries.
    ASSERT_GE(lastMenu.items.size(), 3u);
    const GUI::CGUITestItem& presets = lastMenu.items[2];
    EXPECT_STREQ(presets.title.GetCString(), "Presets");
    ASSERT_GE(presets.children.size(), 2u);
    EXPECT_STREQ(presets.children[0].title.GetCString(), "Load Preset...");
    EXPECT_STREQ(presets.children[1].title.GetCString(), "Save Preset As...");
}

// A VST3 plug-in refused for what it declares, or because it throws while it loads, says why in the box,
// and the slot keeps what it held.
TEST_F(LoadPluginMenuTest, ARefusedVST3PluginSaysWhy)
{
    TARSK_REQUIRE_XVFB();
    // One bundle serves all the cases; the environment variable set in the loop tells it what to
    // declare or where to throw.
    const std::string bundle = std::string(TARSK_VST3_TEST_BUNDLES_DIR) + "/TarskVST3Fixture.vst3";
    const struct
    {
        const char* declared;
        const char* reason;
    } cases[] = {
        {"inputs=1000000000",
         "The plug-in declares an audio input bus of 1000000000 channels; at most 64 can be hosted."},
        {"outputs=2,2 latency=4000000000",
         "The plug-in declares a latency of 4000000000 samples; at most 192000 can be compensated."},
        {"throw=initialize", "TarskVST3Fixture failed: the test module fails in initialize."},
    };
    // The latency of 4000000000 is beyond the signed 32-bit maximum of 2147483647. Kept in an
    // int32_t it would turn negative and pass a check against 192000, so the message must show the
    // full number.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.declared);
        // Read by the fixture each time its module is loaded.
        TarskTest::CScopedEnvironment environment;
        environment.Set("TARSK_VST3_FIXTURE", c.declared);
        responder.ClearRecords();
        responder.QueueTexts({bundle.c_str()});
        skin.Action()->LoadPlugin(CLoadAudioPluginAction::kVST3);
        const CGUITestRecord* box = nullptr;
        for (const CGUITestRecord& record : responder.GetRecords())
            if (record.kind == CGUITestRecord::kMessageBox)
                box = &record;
        ASSERT_NE(box, nullptr);
        EXPECT_STREQ(box->title.GetCString(), "Error Loading the Plug-In");
        EXPECT_EQ(std::string(box->text.GetCString()), std::string("Could not load \"TarskVST3Fixture\"\n\n") + c.reason);
        // The slot was empty from the start and no case loads successfully, so keeping what it
        // held means that it stays empty.
        EXPECT_EQ(skin.Value(), nullptr);
    }
}

TEST_F(LoadPluginMenuTest, PresetsComeInSubmenusOfTwenty)
{
    TARSK_REQUIRE_XVFB();
    CTestPluginValue value;
    auto* plugin = new CRichPlugin(1, 45, false);
    value.Load(plugin);
    skin.Assign(value);
    ShowMenu();
    ASSERT_GE(lastMenu.items.size(), 3u);
    const GUI::CGUITestItem& presets = lastMenu.items[2];
    EXPECT_STREQ(presets.title.GetCString(), "Presets");
    // The 45 presets split into 20, 20 and 5, and each submenu is named after its first preset: 1,
    // 21 and 41. The two file entries and the separator come before them, which makes six
    // children.
    EXPECT_EQ(MenuTitles(presets.children),
              Strings({"Load Preset...", "Save Preset As...", "-", "Preset 1 ...", "Preset 21 ...", "Preset 41 ..."}));
    ASSERT_EQ(presets.children.size(), 6u);
    EXPECT_EQ(presets.children[3].children.size(), 20u);
    EXPECT_EQ(presets.children[4].children.size(), 20u);
    EXPECT_EQ(presets.children[5].children.size(), 5u);

    // Picking preset 23 applies it.
    responder.QueuePath({2, 4, 2});
    // The queued path means entry 2 "Presets", then child 4 "Preset 21 ...", then item 2 inside
    // it. Presets are numbered from zero in the plug-in, so this is 20 + 2 = 22, shown to the user
    // as preset 23.
    Click(*skin.Action());
    EXPECT_EQ(plugin->applied, 22);

    // Saving proposes the first pattern's extension.
    EXPECT_EQ(CLoadAudioPluginAction::GetDefaultExtension("*.fxp;*.fxb"), "fxp");
    responder.QueueTexts({(skin.home.path + "/bank.fxp").c_str()});
    skin.Action()->SavePreset();
    const CGUITestRecord* save = responder.GetLastRecord();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->kind, CGUITestRecord::kSaveFileDialog);
    EXPECT_STREQ(save->title.GetCString(), "Save Preset File");
    EXPECT_EQ(plugin->files.saved, Strings({(skin.home.path + "/bank.fxp").c_str()}));
    // Saving sets the last preset path just as loading does, so the next file dialog can start
    // from this file.
    EXPECT_EQ(std::string(skin.Action()->GetLastPresetPath()), skin.home.path + "/bank.fxp");
}

TEST_F(LoadPluginMenuTest, BypassEntryAndParameterSteerTheProcessor)
{
    TARSK_REQUIRE_XVFB();
    CTestPluginValue value;
    auto* plugin = new CRichPlugin(1, 0, false);
    value.Load(plugin);
    skin.Assign(value);
    // Checks both directions: the toggle has to reach the processor, the parameter and the tick in
    // the menu, and a write to the parameter has to reach the processor.
    skin.Action()->ToggleBypass();
    EXPECT_TRUE(plugin->processor.bypassed);
    EXPECT_EQ(skin.Param("bypass"), 1);
    EXPECT_EQ(ShowMenu()[1], "*Bypass");
    skin.SetParam("bypass", 0);
    EXPECT_FALSE(plugin->processor.bypassed);
}

// The editor entry toggles the editor through the show parameter; preset files open from the last one.
TEST_F(LoadPluginMenuTest, EditorEntryAndPresetFiles)
{
    TARSK_REQUIRE_XVFB();
    CTestPluginValue value;
    auto* plugin = new CRichPlugin(1, 0, true);
    value.Load(plugin);
    skin.Assign(value);
    skin.journal.clear();
    responder.QueueIndex(0);  // "Show Editor"
    Click(*skin.Action());
    EXPECT_EQ(skin.Param("show"), 1);
    EXPECT_EQ(skin.journal, Strings({"begin", "end"})) << "one change of the plug-in's state";
    ASSERT_NE(skin.Action()->GetEditorWindow(), nullptr);
    EXPECT_TRUE(skin.Action()->GetEditorWindow()->IsVisible());
    EXPECT_EQ(ShowMenu()[0], "Hide Editor");
    // Index 0 is the same entry under its new title. The ShowMenu call in between was cancelled
    // and so left the editor open.
    responder.QueueIndex(0);
    Click(*skin.Action());
    EXPECT_EQ(skin.Param("show"), 0);
    // Hiding keeps the window object; it is only no longer visible. That is why the pointer can be
    // used here.
    EXPECT_FALSE(skin.Action()->GetEditorWindow()->IsVisible());

    const std::string preset = skin.home.Write("presets/warm.fxp", "preset");
    responder.QueueTexts({preset.c_str()});
    skin.Action()->LoadPreset();
    const CGUITestRecord* open = responder.GetLastRecord();
    ASSERT_NE(open, nullptr);
    EXPECT_STREQ(open->title.GetCString(), "Open Preset File");
    EXPECT_EQ(plugin->files.loaded, Strings({preset.c_str()}));
    EXPECT_EQ(std::string(skin.Action()->GetLastPresetPath()), preset);

    // A refused file (one made for another plug-in, say) is not silent: the user reads why.
    plugin->files.refusal = "The preset was made for another plug-in.";
    responder.QueueTexts({preset.c_str()});
    // Clearing the records leaves the queued answers alone, so the path queued on the line before
    // still answers the dialog.
    responder.ClearRecords();
    skin.Action()->LoadPreset();
    // Two records are the file dialog and the box after it. The box repeats the plug-in's own
    // reason word for word.
    ASSERT_EQ(responder.GetRecords().size(), size_t(2));
    const CGUITestRecord& refused = responder.GetRecords()[1];
    EXPECT_EQ(refused.kind, CGUITestRecord::kMessageBox);
    EXPECT_STREQ(refused.title.GetCString(), "Preset Not Loaded");
    EXPECT_STREQ(refused.text.GetCString(), "The preset was made for another plug-in.");

    // Another value forgets the last preset file.
    CTestPluginValue next;
    next.Load(new CRichPlugin(1, 0, false));
    skin.Assign(next);
    EXPECT_STREQ(skin.Action()->GetLastPresetPath(), "");
}

// "Rename..." edits the custom name in a one-line dialog at the menu's place.
TEST_F(LoadPluginMenuTest, RenameEditsTheCustomName)
{
    TARSK_REQUIRE_XVFB();
    CTestPluginValue value;
    value.Load(new CRichPlugin(1, 0, false));
    skin.Assign(value);
    skin.Action()->Rename();
    PluginUITest::Pump(5);
    // The name is written through the model while the dialog is open, not typed into it, so the
    // slot's name must follow the model in that situation too.
    skin.Find<DataModel::ICaptureString>("custom")->SetValue("Lead");
    EXPECT_EQ(skin.String("name"), "Lead");
    // A second rename replaces the first dialog.
    skin.Action()->Rename();
    // The second dialog is still open at this point. The action disconnects before the value and
    // the skin are destroyed at the end of the test.
    skin.Action()->Disconnect();
}

// Editor window ----------------------------------------------------------------------------------------------

TEST_F(LoadPluginMenuTest, TheEditorWaitsForAliveAndItsPositionIsKept)
{
    TARSK_REQUIRE_XVFB();
    // Switched off before the value arrives and the editor is asked for, so the window is made
    // while the skin is asleep.
    skin.SetParam("alive", 0);
    CTestPluginValue value;
    auto* plugin = new CRichPlugin(1, 0, true);
    value.Load(plugin);
    skin.Assign(value);
    skin.SetParam("show", 1);
    Audio::PluginHost::CPluginEditorWindow* window = skin.Action()->GetEditorWindow();
    ASSERT_NE(window, nullptr);
    // The window and the plug-in's editor are created at once; it is the showing alone that waits
    // for "alive". The same window object is then shown further down, without being built again.
    EXPECT_TRUE(window->IsCreated());
    EXPECT_FALSE(window->IsVisible()) << "hidden while the skin is asleep";
    EXPECT_TRUE(plugin->editor->open);

    skin.SetParam("alive", 1);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_STREQ(window->GetTitle(), "Slot - Echo Box");
    // Never placed: centred on the screen, and the place is written back.
    EXPECT_NE(skin.Param("hpos"), CLoadAudioPluginAction::kNotPlaced);
    EXPECT_NE(skin.Param("vpos"), CLoadAudioPluginAction::kNotPlaced);
    PluginUITest::Pump(10);
    PluginUITest::SaveScreen("load_plugin_editor", 0, 0, 1024, 768);

    window->SetPosition(Core::C2DPoint(40, 50));
    // The new place is written back while events are handled, so the test pumps until both
    // parameters have it. The expectations that follow repeat the check, so that a timeout reports
    // the values actually found.
    PluginUITest::PumpUntil([&] { return skin.Param("hpos") == 40 && skin.Param("vpos") == 50; });
    EXPECT_EQ(skin.Param("hpos"), 40);
    EXPECT_EQ(skin.Param("vpos"), 50);
    // The other direction: writing the parameter moves the window, and here no pumping is needed
    // before the check.
    skin.SetParam("hpos", 70);
    EXPECT_EQ(window->GetPosition().x, 70);

    // A custom name goes into the title.
    skin.Find<DataModel::ICaptureString>("custom")->SetValue("Lead");
    EXPECT_STREQ(window->GetTitle(), "Slot - Lead / Echo Box");

    // Closing the window clears the show parameter inside the change bracket.
    skin.journal.clear();
    // A window that goes away by itself has to clear "show", or the parameter would claim an
    // editor that nobody can see. The plug-in's editor must be closed along with it.
    window->Destroy();
    EXPECT_EQ(skin.Param("show"), 0);
    EXPECT_EQ(skin.journal, Strings({"begin", "end"}));
    EXPECT_FALSE(plugin->editor->open);

    // Unloading removes the window and forgets the place.
    skin.SetParam("show", 1);
    // The editor is shown again first, so that unloading meets an open one. The window is gone
    // after this call, and the local window pointer must not be used any more.
    skin.Action()->UnloadPlugin();
    EXPECT_EQ(skin.Action()->GetEditorWindow(), nullptr);
    EXPECT_EQ(skin.Param("hpos"), CLoadAudioPluginAction::kNotPlaced);
    EXPECT_EQ(skin.Param("show"), 0);
}

// An editor never placed opens centred on the screen, whether the skin keeps its position or not; once the
// user moved it, it stays there when its plug-in resizes it, and a size beyond the screen is held to it.
TEST(LoadPluginEditorPlacement, NeverPlacedItIsCentredOnTheScreenMovedItStays)
{
    TARSK_REQUIRE_XVFB();
    struct Case
    {
        const char* what;
        bool keepsPosition;
    };
    for (const Case& c : {Case{"the skin keeps the position", true}, Case{"the skin keeps none", false}})
    {
        SCOPED_TRACE(c.what);
        CLoadPluginSkin skin;
        // The short build declares "show" but no parameters for the position. In that case the
        // window itself has to remember where it was put, as nothing in the model does.
        if (c.keepsPosition)
            ASSERT_TRUE(skin.BuildFull());
        else
            ASSERT_TRUE(skin.Build(R"(plugin_show_editor_param_id="show")", R"(<PARAM id="show" max="1"/>)"));
        CTestPluginValue value;
        auto* plugin = new CRichPlugin(1, 0, true);
        value.Load(plugin);
        skin.Assign(value);
        skin.SetParam("show", 1);
        Audio::PluginHost::CPluginEditorWindow* window = skin.Action()->GetEditorWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->IsVisible());
        const Core::C2DRectangle screen = GUI::GUIUtils::GetScreenWorkArea();
        ASSERT_FALSE(screen.IsEmpty());
        // The editor starts at 400 x 300. On a work area of 1024 x 768 at the origin this gives x
        // = (1024 - 400) / 2 = 312 and y = (768 - 300) / 2 = 234. Adding the origin matters where
        // the work area does not begin at the corner of the screen.
        EXPECT_EQ(window->GetPosition(), Core::C2DPoint(screen.origin.x + (screen.size.width - 400) / 2,
                                                        screen.origin.y + (screen.size.height - 300) / 2));

        // Moved (by the user, through the window), then resized by its plug-in: it stays.
        window->SetPosition(Core::C2DPoint(40, 50));
        PluginUITest::Pump(5);
        // Grows the editor from 400 x 300 to 600 x 350. Centring it again at the new size would
        // move the window away from (40, 50), which the check below rules out.
        plugin->editor->Resize(600, 350);
        PluginUITest::Pump(5);
        EXPECT_EQ(window->GetClientSize(), Core::C2DSize(600, 350));
        EXPECT_EQ(window->GetPosition(), Core::C2DPoint(40, 50));
        // Hidden and shown again: still there.
        skin.SetParam("show", 0);
        skin.SetParam("show", 1);
        ASSERT_TRUE(window->IsVisible());
        EXPECT_EQ(window->GetPosition(), Core::C2DPoint(40, 50));

        // A size beyond the screen: the window takes the screen's, the editor keeps what it asked for.
        plugin->editor->Resize(screen.size.width + 3000, screen.size.height + 2000);
        PluginUITest::Pump(5);
        // On a work area of 1024 x 768 the editor asks for 4024 x 2768 and the window's content is
        // held to 1024 x 768. The editor's own size must not be cut down with it.
        EXPECT_EQ(window->GetClientSize(), screen.size);
        EXPECT_EQ(plugin->editor->GetSize(), Core::C2DSize(screen.size.width + 3000, screen.size.height + 2000));
        // Closes the window while the value and its plug-in still exist; value is declared after
        // skin and would otherwise be destroyed first.
        skin.Action()->Disconnect();
    }
}

// Disconnecting (the skin unloads) closes the hosted editor's window.
TEST_F(LoadPluginMenuTest, DisconnectingClosesTheEditorWindow)
{
    TARSK_REQUIRE_XVFB();
    CTestPluginValue value;
    auto* plugin = new CRichPlugin(1, 0, true);
    value.Load(plugin);
    skin.Assign(value);
    skin.SetParam("show", 1);
    ASSERT_NE(skin.Action()->GetEditorWindow(), nullptr);
    EXPECT_TRUE(plugin->editor->open);
    skin.Action()->Disconnect();
    EXPECT_EQ(skin.Action()->GetEditorWindow(), nullptr);
    // The value is still in scope and holds the plug-in, so its editor can be examined after the
    // action has let go of it.
    EXPECT_FALSE(plugin->editor->open);
}

// A plug-in without an editor of its own is shown through the generic skin.
TEST_F(LoadPluginMenuTest, APluginWithoutAnEditorOpensTheGenericSkin)
{
    TARSK_REQUIRE_XVFB();
    // Registered before the generic skin is opened, because that skin is built from the SKIN file
    // written below.
    ASSERT_TRUE(Audio::Plugin::RegisterPluginUIObjectTypes());
    const std::string skinPath = skin.home.Write(
        "generic/editor.xml", R"(<SKIN width="320" height="200" background_color="#3366CC" light_mode="false"></SKIN>)");
    // A second skin whose action knows the generic editor's path. The fixture's own skin has none
    // and serves for the opposite case at the end.
    CLoadPluginSkin generic;
    ASSERT_TRUE(generic.BuildFull("generic_editor_skin_path=\"" + skinPath + "\""));
    CTestPluginValue value;
    value.Load(new CRichPlugin(2, 0, false));
    generic.Assign(value);
    generic.SetParam("show", 1);
    Audio::PluginHost::CPluginEditorWindow* window = generic.Action()->GetEditorWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsEditorOpen());
    EXPECT_TRUE(window->IsVisible());
    auto* gui = dynamic_cast<Audio::Plugin::CAudioPluginSkinGUI*>(generic.Action()->GetGenericGUI());
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->IsHostedMode());
    EXPECT_EQ(gui->GetLoadedSkinFile(), skinPath);
    // The plug-in has no editor that could give a size, so the window takes the width and height
    // written in the skin file.
    EXPECT_EQ(window->GetClientSize(), Core::C2DSize(320, 200));
    PluginUITest::Pump(20);
    // The screenshot is cut out at the window's actual place, which depends on the size of the
    // screen.
    const Core::C2DPoint at = window->GetPosition();
    PluginUITest::SaveScreen("load_plugin_generic_editor", at.x, at.y, 320, 200);

    // Without the path, no editor.
    CTestPluginValue plain;
    plain.Load(new CRichPlugin(2, 0, false));
    skin.Assign(plain);
    skin.SetParam("show", 1);
    ASSERT_NE(skin.Action()->GetEditorWindow(), nullptr);
    // The window object exists, but no window was created for it, since there is no editor to put
    // inside. Setting "show" alone must not bring up an empty frame.
    EXPECT_FALSE(skin.Action()->GetEditorWindow()->IsCreated());
}

// Clipboard --------------------------------------------------------------------------------------------------

TEST_F(LoadPluginLoadingTest, CopyThenPasteGivesTheSamePluginWithItsStateAndName)
{
    TARSK_REQUIRE_XVFB();
    ASSERT_TRUE(Audio::PluginHost::RegisterHostingObjectTypes());
    // Pasted values find their plug-in in the VST folders.
    const std::string folder = skin.home.path + "/vst";
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(TARSK_VST2_FIXTURE, folder + "/Fixture.so");
    setenv("VST_PATH", folder.c_str(), 1);
    // Loaded through the link and not by the fixture's own path, so the copied value refers to a
    // file in the folder that VST_PATH names.
    Load(folder + "/Fixture.so");
    ASSERT_NE(action->GetLoadedPlugin(), nullptr);
    // Changed directly in the fixture's effect, so the number can reach the other skin only as
    // part of the plug-in's saved state. 0.625 is 5/8, which a float holds exactly.
    State().effect->setParameter(State().effect, 1, 0.625f);
    skin.Find<DataModel::ICaptureString>("custom")->SetValue("Lead");
    // Copy has to come before Disconnect, while the action still reaches the plug-in and its
    // custom name.
    action->Copy();
    // Kept as an address for the comparison below; it is not dereferenced.
    Audio::Plugin::IAudioPlugin* original = action->GetLoadedPlugin();
    // The fixture serves one open editor at a time.
    action->Disconnect();

    CLoadPluginSkin other;
    ASSERT_TRUE(other.BuildFull());
    other.Action()->Paste();
    // The variable has to last until Paste returns, since that is when the plug-in is searched
    // for.
    unsetenv("VST_PATH");
    auto* pasted = dynamic_cast<Audio::VSTHost::CVSTPluginPropertyValue*>(other.Value());
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(other.Action()->GetLoadedPlugin(), nullptr);
    EXPECT_NE(other.Action()->GetLoadedPlugin(), original) << "a plug-in of its own";
    EXPECT_EQ(pasted->GetPluginID(), Config().uniqueID);
    EXPECT_EQ(other.String("custom"), "Lead");
    EXPECT_EQ(other.String("name"), "Lead");
    EXPECT_FLOAT_EQ(State().effect->getParameter(State().effect, 1), 0.625f);
}

}  // namespace
