/*
 * Runs the actions that load and copy model objects, open addresses and files, and show file
 * dialogs, mostly as tables of cases over one fixture. Make builds an action and connects it to
 * the fixture's model, log and folder rules; RunByUser runs it as a gesture of the user, while a
 * bare Execute stands for the tick of a timer. The log, the dialog records and the target's value
 * are shared by the cases of a test, so they are reset between rows. A file picked in one action's
 * dialog is granted through the shared rules, which is how another action may then load or save
 * it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "ActionsTestSupport.h"
#include "core/Clipboard.h"
#include "core/NamedAttributes.h"
#include "core/ObjectClipboard.h"
#include "core/XmlDataObject.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/DataModelPersistencyPolicy.h"
#include "datamodel/MetaDataValueSerializer.h"
#include "datamodel/ModelDynamicObjectBuilder.h"
#include "gui/GUITestResponder.h"
#include "tests/datamodel/TestMetadata.h"
#include "tests/support/OpenCommandStandIn.h"
#include "tests/support/XvfbServer.h"
#include "widgets/FileDialogActions.h"
#include "widgets/LoadCopyObjectActions.h"
#include "widgets/ObjectActions.h"
#include "widgets/SystemActions.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using namespace Tarsk::AppEngine::GUIActions;
using namespace ActionsTest;
using Tarsk::GUI::CGUITestAnswer;
using Tarsk::GUI::CGUITestRecord;
using Tarsk::GUI::CGUITestResponder;
using ObjectAndUrlActionsAttributes = std::vector<std::pair<const char*, std::string>>;
using Calls = std::vector<std::vector<std::string>>;

namespace
{

// One policy serves both for writing export files and for reading pasted data, so both sides agree
// on which metadata is kept.
const DataModel::IDataModelPersistencyPolicy* Policy()
{
    return &DataModel::CDataModelPersistencyPolicy::GetInstance();
}

// Counts what it is told to count when an event fires.
class CCall : public Core::ICommand
{
public:
    // The function is kept by value, but what it captured by reference must outlive this object.
    explicit CCall(std::function<void()> call) : m_call(std::move(call)) {}
    void Execute() override { m_call(); }

private:
    std::function<void()> m_call;
};

// Reads the content entry of a pasted document into an object.
class CContentReader : public Serialization::IDeSerialize
{
public:
    // The object is borrowed: it must stay alive until the paste is over.
    explicit CContentReader(Runtime::IDynamicObject* object) : m_object(object) {}
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        // Reads the entry that WriteExport writes too. The result goes back to the caller of the
        // paste, so a failed read is seen there.
        return Serialization::DeSerializeValueWithMetaData(stream, kObjectContentEntry, m_object, Policy());
    }

private:
    Runtime::IDynamicObject* m_object;
};

// Model, view, rules and factories are rebuilt for each test. The view refers to the model and so
// is declared after it.
class ObjectAndUrlActions : public ::testing::Test
{
protected:
    // The default range of -1 to 3 leaves room for 2, which many tests use as the mark of a value
    // that was not touched. Minimum and maximum are set before the value.
    DataModel::Objects::CCaptureParam* AddParam(const char* id, double value = 0, double min = -1, double max = 3)
    {
        auto* param = new DataModel::Objects::CCaptureParam;
        param->GetInfo().SetMax(max);
        param->GetInfo().SetMin(min);
        param->SetValue(value);
        EXPECT_TRUE(model.ExposeParam(id, param, nullptr, 1));
        return param;
    }
    // The string plays the part of a text the skin binds to, such as a path or an address; tests
    // change it between runs through the returned pointer.
    DataModel::Objects::CCaptureString* AddString(const char* id, const char* value = "")
    {
        auto* text = new DataModel::Objects::CCaptureString(value);
        EXPECT_TRUE(model.ExposeString(id, text, nullptr, 1));
        return text;
    }

    // The action gets its log and folders before Connect, which is when missing objects are
    // reported. The actions of a test are given the same rules, so a file picked through one of
    // them is granted to the others. The optional flag receives Connect's answer, and a failed
    // connection still returns the action.
    std::unique_ptr<ICustomAction> Make(ICustomActionFactory& factory, const ObjectAndUrlActionsAttributes& attributes,
                                        bool* connected = nullptr)
    {
        Containers::CNamedAttributes named;
        for (const auto& [name, value] : attributes)
            named.SetValue(name, value.c_str());
        std::unique_ptr<ICustomAction> action(factory.CreateAction(named));
        EXPECT_NE(action, nullptr);
        action->SetMessageLog(&log);
        // The test's folder stands for the skin's own.
        ActionsTest::GiveSkinFolders(*action, folder.GetPath(), {}, rules);
        const bool ok = action->Connect(view);
        if (connected)
            *connected = ok;
        return action;
    }

    // An export file holding a parameter's value, written the way the object-saving action writes it;
    // null types are left out.
    std::string WriteExport(const std::string& relativePath, double value, const char* applicativeType,
                            const char* dataType)
    {
        // A parameter of its own on the stack, never exposed in the model, so writing a file
        // leaves the objects under test alone.
        DataModel::Objects::CCaptureParam source;
        source.GetInfo().SetMin(-1);
        source.GetInfo().SetMax(3);
        source.SetValue(value);
        // The dynamic object is built over the source, so the source has to live at least as long;
        // it is declared first for that reason.
        std::unique_ptr<Runtime::IDynamicObject> object(
            DataModel::CModelDynamicObjectBuilder().CreateParamDynamicObject(&source, false));
        Serialization::CXmlDataObject document("Export");
        // A null type leaves the attribute out altogether, which is a different case from writing
        // an empty one.
        if (applicativeType)
        {
            EXPECT_TRUE(document.WriteString("applicative_type", applicativeType));
        }
        if (dataType)
        {
            EXPECT_TRUE(document.WriteString("data_type", dataType));
        }
        EXPECT_TRUE(Serialization::SerializeValueWithMetaData(document, kObjectContentEntry, object.get(), Policy()));
        // Puts an empty file in place, with the folders on the way to it, and gives its full path;
        // SaveFile then overwrites it.
        const std::string path = folder.Write(relativePath, "");
        EXPECT_TRUE(document.SaveFile(path.c_str()));
        return path;
    }

    // The error boxes shown since the last call.
    int32_t TakeLoadErrorBoxes()
    {
        int32_t count = 0;
        for (const CGUITestRecord& record : responder.GetRecords())
        {
            // Any other dialog among the records fails the test, so tests that also show file
            // dialogs clear the records before calling this.
            EXPECT_EQ(record.kind, CGUITestRecord::kMessageBox);
            EXPECT_STREQ(record.text.GetCString(), "Could not load data from file.");
            EXPECT_STREQ(record.title.GetCString(), "Load File Error");
            ++count;
        }
        // Clearing makes the next call count from zero, so each row of a table is judged alone.
        responder.ClearRecords();
        return count;
    }

    // Checks the kind and level of each message on the way, so the tables need to list only the
    // texts.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const SLogged& message : log.messages)
        {
            EXPECT_EQ(message.kind, Core::IMessageLog::kError);
            EXPECT_EQ(message.level, 0);
            texts.push_back(message.text);
        }
        return texts;
    }

    CRecordingLog log;
    // The model is built without the log, so what the log holds comes from the actions, which
    // receive it in Make.
    CSkinModel model{nullptr, nullptr, nullptr, nullptr};
    CModelView view{model};
    CGUITestResponder responder;
    CScratchFolder folder;
    System::CFileAccessRules rules = ActionsTest::SkinRules();
    // The factories are members, so the tables can point at them and the tests can share them.
    CLoadObjectActionFactory loadFactory;
    CCopyObjectActionFactory copyFactory;
    COpenURLActionFactory urlFactory;
    CLaunchFileOpenDialogActionFactory openFactory;
};

// Each row: the factory, the attributes, what Connect answers and the messages it logs.
TEST_F(ObjectAndUrlActions, LookupsReportMissingAndWrongKindObjects)
{
    AddParam("p");
    // One parameter and one string: each row that names the wrong kind uses one of them where the
    // other is expected.
    AddString("s");
    struct Case
    {
        ICustomActionFactory* factory;
        ObjectAndUrlActionsAttributes attributes;
        bool connected;
        std::vector<std::string> messages;
    };
    // No "alive" parameter exists yet. The load and copy rows look for it after their other
    // lookups, so this message comes last; its absence alone does not make Connect fail, as the
    // two rows that answer true show.
    const std::string noAlive = "alive: Unknown identifier (object does not exist).";
    const Case cases[] = {
        {&loadFactory, {{"object_id", "p"}, {"root_path_index_param_id", "s"}}, false,
         {"s: Unknown parameter identifier (wrong object type).", noAlive}},
        {&loadFactory, {{"object_id", "p"}, {"file_path_string_id", "p"}}, false,
         {"p: Unknown object identifier (wrong object type).", noAlive}},
        {&loadFactory, {{"object_id", "gone"}}, false, {"gone: Unknown identifier (object does not exist).", noAlive}},
        {&loadFactory, {{"object_id", "s"}, {"file_path_string_id", "s"}, {"root_path_index_param_id", "p"}}, true,
         {noAlive}},
        {&copyFactory, {{"object_id", "p"}}, true, {noAlive}},
        {&copyFactory, {}, false, {": Unknown identifier (object does not exist).", noAlive}},
        // The open action always connects, and looks nothing up that it is not given.
        {&urlFactory, {}, true, {}},
        {&urlFactory, {{"url_string_id", "p"}, {"application_string_id", "none"}, {"root_path_index_param_id", "s"}},
         true,
         {"p: Unknown string identifier (wrong object type).", "none: Unknown identifier (object does not exist).",
          "s: Unknown parameter identifier (wrong object type)."}},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        // Starts as the opposite of what is expected, so an answer that never arrived fails the
        // check.
        bool connected = !c.connected;
        // The returned action is dropped at once: only connecting is under test in this table.
        Make(*c.factory, c.attributes, &connected);
        const std::string label = c.attributes.empty() ? "(none)" : c.attributes.front().second;
        EXPECT_EQ(connected, c.connected) << label;
        EXPECT_EQ(Messages(), c.messages) << label;
    }

    // The model's "alive" parameter, when there is one, is found whatever else fails.
    AddParam("alive", 1);
    // The same attributes as in the first row follow, now with "alive" in the model: Connect still
    // answers false, but the second message is gone.
    log.Clear();
    bool connected = true;
    Make(loadFactory, {{"object_id", "p"}, {"root_path_index_param_id", "s"}}, &connected);
    EXPECT_FALSE(connected);
    EXPECT_EQ(Messages(), std::vector<std::string>{"s: Unknown parameter identifier (wrong object type)."});
}

// Each row: which roots hold the file, the root index parameter (absent: none), the value read.
TEST_F(ObjectAndUrlActions, LoadObjectResolvesARelativePathAgainstTheRootsInOrder)
{
    const std::string a = folder.MakeFolder("a");
    const std::string b = folder.MakeFolder("b");
    DataModel::Objects::CCaptureParam* target = AddParam("target");
    // The range reaches from -1 to 9, so the rows can set an index below the first root and one
    // beyond the last.
    DataModel::Objects::CCaptureParam* rootIndex = AddParam("root", 0, -1, 9);
    struct Case
    {
        bool inA;
        bool inB;
        const char* rootIndex;  // null: no parameter
        double indexValue;
        double read;  // 0: nothing read, the error box shown
    };
    // An index is cut to a whole number: 1.9 becomes 1 and picks the second root, 0.75. When the
    // chosen root lacks the file, the others are tried, so index 1 with the file only in the first
    // gives 0.25. The indices 5 and -1 name no root, and the search starts at the first.
    const Case cases[] = {
        {true, true, nullptr, 0, 0.25}, {false, true, nullptr, 0, 0.75}, {true, true, "root", 1, 0.75},
        {true, true, "root", 1.9, 0.75}, {true, false, "root", 1, 0.25}, {true, true, "root", 5, 0.25},
        {true, true, "root", -1, 0.25}, {false, false, nullptr, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Removes what the row before left. Removing a file that does not exist is no error, so
        // the first row needs no special case.
        std::filesystem::remove(a + "/sets/x.xml");
        std::filesystem::remove(b + "/sets/x.xml");
        if (c.inA)
            WriteExport("a/sets/x.xml", 0.25, "Tone", "IConstCaptureParam");
        if (c.inB)
            WriteExport("b/sets/x.xml", 0.75, "Tone", "IConstCaptureParam");
        // Neither file holds 0, so 0 afterwards means that nothing was read.
        target->SetValue(0);
        rootIndex->SetValue(c.indexValue);
        // The literal stands for two backslashes, and the file lies under a forward slash, so
        // backslashes count as separators and a run of them as one. The doubled semicolon adds an
        // empty root that is not counted: index 1 still means b.
        ObjectAndUrlActionsAttributes attributes = {{"object_id", "target"}, {"file_path", "sets\\\\x.xml"}, {"root_path", a + ";;" + b},
                                 {"applicative_type", "Tone"}};
        if (c.rootIndex)
            attributes.push_back({"root_path_index_param_id", c.rootIndex});
        // The action is a temporary that lives to the end of this statement, which is long enough
        // for the run.
        ActionsTest::RunByUser(*Make(loadFactory, attributes));
        EXPECT_EQ(target->GetValue(), c.read) << c.inA << c.inB << " " << c.indexValue;
        // A row that reads nothing must show exactly one box, and a row that reads must show none.
        EXPECT_EQ(TakeLoadErrorBoxes(), c.read == 0 ? 1 : 0) << c.inA << c.inB << " " << c.indexValue;
    }
}

// Each row: the types in the file (null: absent), the type the action expects, whether the value is read.
TEST_F(ObjectAndUrlActions, LoadObjectChecksTheTypesTheFileCarries)
{
    DataModel::Objects::CCaptureParam* target = AddParam("target", 2);
    struct Case
    {
        const char* fileApplicative;
        const char* fileData;
        const char* expected;
        bool read;
    };
    // A type that the file lacks is not checked. An empty expected type accepts any applicative
    // type, yet the data type still has to fit: "Other" with the parameter type loads, "Tone" with
    // the string type does not. Case matters, so "tone" is not "Tone".
    const Case cases[] = {
        {"Tone", "IConstCaptureParam", "Tone", true},
        {nullptr, nullptr, "Tone", true},
        {"Tone", "IConstCaptureString", "Tone", false},
        {"Tone", "IConstCaptureString", "", false},
        {"Other", "IConstCaptureParam", "Tone", false},
        {"Other", "IConstCaptureParam", "", true},
        {nullptr, "IConstCaptureParam", "Tone", true},
        {"tone", nullptr, "Tone", false},
    };
    int32_t row = 0;
    for (const Case& c : cases)
    {
        // Each row gets a file name of its own from the counter, so no row can read the file of
        // another.
        const std::string path = WriteExport("file" + std::to_string(row++) + ".xml", 0.5, c.fileApplicative, c.fileData);
        // The file holds 0.5, so 2 afterwards means the load was refused and left the value alone.
        target->SetValue(2);
        ActionsTest::RunByUser(*Make(loadFactory, {{"object_id", "target"}, {"file_path", path}, {"applicative_type", c.expected}}));
        const std::string label = std::string(c.fileApplicative ? c.fileApplicative : "-") + " " +
                                  (c.fileData ? c.fileData : "-") + " " + c.expected;
        EXPECT_EQ(target->GetValue(), c.read ? 0.5 : 2.0) << label;
        EXPECT_EQ(TakeLoadErrorBoxes(), c.read ? 0 : 1) << label;
    }
}

// Files that cannot be read fail at once with the box: a pipe would otherwise block the user interface.
TEST_F(ObjectAndUrlActions, LoadObjectRefusesWhatIsNoReadableExportFile)
{
    DataModel::Objects::CCaptureParam* target = AddParam("target", 2);
    const std::string fifo = folder.GetPath() + "/pipe.xml";
    // No one writes to this pipe, so an ordinary blocking open for reading would wait for ever and
    // hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Cut off inside an attribute, so it is no well-formed XML.
    const std::string notXml = folder.Write("broken.xml", "<Export content=");
    // Well-formed and of the right data type, but without the content entry that holds the value.
    const std::string noContent = folder.Write("empty.xml", "<Export data_type=\"IConstCaptureParam\"/>");
    DataModel::Objects::CCaptureString* path = AddString("path");
    // In turn: a pipe, a folder, broken XML, an export without content, a missing file and an
    // empty path.
    const std::string cases[] = {fifo, folder.GetPath(), notXml, noContent, folder.GetPath() + "/missing.xml", ""};
    // One action serves for all the files: it takes the path from the string object at each run.
    auto action = Make(loadFactory, {{"object_id", "target"}, {"file_path_string_id", "path"}});
    for (const std::string& file : cases)
    {
        target->SetValue(2);
        // Changing the string is enough to point the connected action at the next file.
        path->SetValue(file.c_str());
        ActionsTest::RunByUser(*action);
        EXPECT_EQ(target->GetValue(), 2.0) << file;
        EXPECT_EQ(TakeLoadErrorBoxes(), 1) << file;
    }

    // A file that loads while no object is connected shows nothing.
    const std::string good = WriteExport("good.xml", 1, nullptr, "IConstCaptureParam");
    // The file itself is good; the unknown object is the only thing that keeps this load from
    // doing anything.
    ActionsTest::RunByUser(*Make(loadFactory, {{"object_id", "nothing"}, {"file_path", good}}));
    EXPECT_EQ(TakeLoadErrorBoxes(), 0);
}

TEST_F(ObjectAndUrlActions, LoadObjectPutsTheModelToSleepOnlyWhenItWasAwake)
{
    DataModel::Objects::CCaptureParam* target = AddParam("target");
    DataModel::Objects::CCaptureParam* alive = AddParam("alive", 1, 0, 1);
    std::vector<double> aliveSeen;
    // Notes the value of "alive" at the moment the target changes, which the values left after the
    // run could not show.
    CCall noteAlive([&] { aliveSeen.push_back(alive->GetValue()); });
    target->GetValueChangedEventProvider()->AddListener(noteAlive);
    const std::string file = WriteExport("x.xml", 0.5, nullptr, nullptr);
    auto action = Make(loadFactory, {{"object_id", "target"}, {"file_path", file}});

    ActionsTest::RunByUser(*action);
    EXPECT_EQ(target->GetValue(), 0.5);
    // Exactly one entry, and it is 0: the model was already asleep when the value arrived, and the
    // value changed once.
    EXPECT_EQ(aliveSeen, std::vector<double>{0});
    // Woken again once the load was over.
    EXPECT_EQ(alive->GetValue(), 1.0);

    target->SetValue(0);
    // Emptied so that the next check sees only the second run.
    aliveSeen.clear();
    // The model is now asleep before the load begins, so there is no awake state to go back to.
    alive->SetValue(0);
    ActionsTest::RunByUser(*action);
    EXPECT_EQ(target->GetValue(), 0.5);
    EXPECT_EQ(aliveSeen, std::vector<double>{0});
    EXPECT_EQ(alive->GetValue(), 0.0) << "a sleeping model is not woken";
    EXPECT_EQ(TakeLoadErrorBoxes(), 0);
    // The listener is a local, while the target lives in the model until the fixture goes; it must
    // be taken off before it is destroyed.
    target->GetValueChangedEventProvider()->RemoveAllListeners(&noteAlive);
}

// The load context is the purpose the persistency policy sees: a value locked for presets is not loaded
// as a preset, but is as anything else.
TEST_F(ObjectAndUrlActions, LoadContextReachesThePersistencyPolicy)
{
    DataModel::Objects::CCaptureParam* target = AddParam("target", 2);
    DataModelTests::CTestMetadata metadata;
    metadata.AddParam("locked", 1);
    // The metadata belongs to the target and not to the source of the file, so it is the target's
    // lock that decides.
    target->GetInfo().SetMetadata(&metadata, 0);
    const std::string file = WriteExport("x.xml", 0.5, nullptr, nullptr);
    const std::pair<const char*, double> cases[] = {{"Preset", 2}, {"Undo", 0.5}, {"", 0.5}};
    for (const auto& [context, value] : cases)
    {
        // Back to 2, the value that the locked "Preset" row must leave in place.
        target->SetValue(2);
        ActionsTest::RunByUser(*Make(loadFactory, {{"object_id", "target"}, {"file_path", file}, {"load_context", context}}));
        EXPECT_EQ(target->GetValue(), value) << context;
        // Holds for the locked row as well: a value the policy keeps back is no failed load, so no
        // box appears.
        EXPECT_EQ(TakeLoadErrorBoxes(), 0) << context;
    }
    // The metadata is a local and the parameter outlives it, so the parameter must let go of it
    // here.
    target->GetInfo().SetMetadata(nullptr, 0);
}

TEST_F(ObjectAndUrlActions, CopyObjectPutsTheValueOnTheSystemClipboard)
{
    TARSK_REQUIRE_XVFB();
    System::CClipboard& system = System::CClipboard::GetInstance();
    ASSERT_TRUE(system.IsAvailable());
    DataModel::Objects::CCaptureParam* source = AddParam("source", 0.75);
    DataModel::Objects::CCaptureParam* second = AddParam("second", 0);
    DataModelTests::CTestMetadata metadata;
    metadata.AddParam("locked", 1);
    // The metadata is attached to the source, because on copying it is the source's lock that is
    // written or left out.
    source->GetInfo().SetMetadata(&metadata, 0);
    // The data type of the copy is a fixed prefix followed by the interface name. The format name
    // and the paste below are both given this whole string.
    const std::string dataType = std::string("{A94BDC9F-2AAA-4E3B-B357-9653AF2678CC}") + "IConstCaptureParam";

    // Each row: the copy context, whether the lock item is written (the policy leaves it out for presets).
    const std::pair<const char*, bool> cases[] = {{"Preset", false}, {"Undo", true}, {"", true}};
    for (const auto& [context, lockWritten] : cases)
    {
        // Six bytes: the five letters and the closing zero. The entry is there to be cleared by
        // the copy.
        ASSERT_TRUE(system.SetData("stale", 6, "text/plain"));
        ActionsTest::RunByUser(*Make(copyFactory, {{"object_id", "source"}, {"applicative_type", "Tone"}, {"copy_context", context}}));
        EXPECT_FALSE(system.HasFormat("text/plain")) << "the clipboard is cleared first";
        Core::CCharString format;
        // The format name is made from the data type and the applicative type together, so data
        // copied under another applicative type has another format.
        Serialization::CObjectClipboard::MakeFormatName(dataType.c_str(), "Tone", format);
        ASSERT_TRUE(system.HasFormat(format.GetCString())) << format.GetCString();
        std::unique_ptr<Core::IConstBuffer> data(system.GetData(format.GetCString()));
        ASSERT_NE(data, nullptr);
        // Reads the data as text up to its closing zero.
        const std::string text(static_cast<const char*>(data->GetData()));
        // Compares two truth values, so a lock item that is there when it should not be fails just
        // like a missing one.
        EXPECT_EQ(text.find("locked") != std::string::npos, lockWritten) << context << ": " << text;

        second->SetValue(0);
        Serialization::CObjectClipboard clipboard(system);
        // Reads the clipboard back without the paste action, so a failure here points at the copy.
        CContentReader reader(model.GetObjects().Find("second"));
        EXPECT_TRUE(clipboard.PasteObject(reader, dataType.c_str(), "Tone"));
        EXPECT_EQ(second->GetValue(), 0.75) << context;
    }
    // Detaches the local metadata before it is destroyed, since the parameter lives on in the
    // model.
    source->GetInfo().SetMetadata(nullptr, 0);

    // Without an applicative type the data goes under the empty category; a missing object copies nothing.
    ActionsTest::RunByUser(*Make(copyFactory, {{"object_id", "second"}}));
    Core::CCharString format;
    Serialization::CObjectClipboard::MakeFormatName(dataType.c_str(), "", format);
    EXPECT_TRUE(system.HasFormat(format.GetCString()));
    // The counter changes with the clipboard, so an equal count afterwards shows that the run with
    // a missing object did not even clear it.
    const int32_t changes = system.GetChangeCount();
    ActionsTest::RunByUser(*Make(copyFactory, {{"object_id", "missing"}}));
    EXPECT_EQ(system.GetChangeCount(), changes);
}

TEST_F(ObjectAndUrlActions, OpenUrlHandsTheTargetAloneToTheOpenCommand)
{
    // Takes the place of the desktop's open command and records each call, so nothing is really
    // opened.
    Tarsk::Tests::COpenCommandStandIn openCommand;
    const std::string a = folder.MakeFolder("a");
    const std::string b = folder.MakeFolder("b");
    // The same relative path exists under both roots, so the result tells which root was used.
    const std::string inB = folder.Write("b/docs/manual.pdf");
    const std::string inA = folder.Write("a/docs/manual.pdf");
    const std::string roots = a + ";" + b;
    // Points at the second root, but counts only for the row that names this parameter.
    AddParam("root", 1, -1, 9);

    // Each row: the attributes, what the open command receives (nothing: empty).
    const std::pair<ObjectAndUrlActionsAttributes, std::string> cases[] = {
        {{{"url", "https://example.org/a?b=1"}}, "https://example.org/a?b=1"},
        {{{"url", "https://example.org/a//b"}, {"root_path", roots}}, "https://example.org/a//b"},
        {{{"url", ""}, {"application", ""}}, ""},
        {{{"application", "Calculator"}}, ""},
        {{{"url", "https://example.org/"}, {"application", "Calculator"}}, "https://example.org/"},
        {{{"url", "https://example.org/"}, {"application", "/usr/bin/xterm"}}, "https://example.org/"},
        {{{"url", "docs/manual.pdf"}, {"root_path", roots}}, inA},
        {{{"url", "docs//manual.pdf"}, {"root_path", roots}, {"root_path_index_param_id", "root"}}, inB},
        {{{"url", inB}, {"application", "Finder"}}, b + "/docs"},
        {{{"url", "docs/missing.pdf"}, {"root_path", roots}}, ""},
    };
    // Web addresses are handed on unchanged, with a double slash kept even when roots are given,
    // and the application named with one has no effect. A relative file path is looked up in the
    // roots and its double slash is folded. "Finder" with a file opens the folder that holds it,
    // an application without an address opens nothing, and neither does a missing file.
    for (const auto& [attributes, opened] : cases)
    {
        openCommand.ClearCalls();
        ActionsTest::RunByUser(*Make(urlFactory, attributes));
        // A call is recorded as its list of arguments, so the expected value means one call with
        // the target as its only argument.
        const Calls expected = opened.empty() ? Calls{} : Calls{{opened}};
        EXPECT_EQ(openCommand.GetCalls(), expected) << attributes.front().second;
    }

    // The strings replace the stored texts at each run; the last values stay once they are gone.
    std::filesystem::remove(inA);
    // With the first root's copy just removed, the relative path used further down can only be
    // found under b.
    DataModel::Objects::CCaptureString* url = AddString("url", "https://example.org/one");
    DataModel::Objects::CCaptureString* application = AddString("app", "Calculator");
    // The text "ignored" is never opened, because the connected string replaces it before the
    // first run.
    auto action = Make(urlFactory,
                       {{"url", "ignored"}, {"url_string_id", "url"}, {"application_string_id", "app"}, {"root_path", roots}});
    openCommand.ClearCalls();
    ActionsTest::RunByUser(*action);
    url->SetValue("https://example.org/two");
    ActionsTest::RunByUser(*action);
    // The same action goes from a web address to a relative file, and "Finder" now counts, so the
    // folder is opened.
    url->SetValue("docs/manual.pdf");
    application->SetValue("Finder");
    ActionsTest::RunByUser(*action);
    action->Disconnect();
    // Set after Disconnect, so it must not be picked up: the fourth run repeats the folder of the
    // third.
    url->SetValue("https://example.org/three");
    ActionsTest::RunByUser(*action);
    EXPECT_EQ(openCommand.GetCalls(),
              (Calls{{"https://example.org/one"}, {"https://example.org/two"}, {b + "/docs"}, {b + "/docs"}}));
    auto* open = dynamic_cast<COpenURLAction*>(action.get());
    ASSERT_NE(open, nullptr);
    // The texts stored in the action are those taken over at the last connected run, not the
    // attributes it was made with.
    EXPECT_STREQ(open->GetUrl(), "docs/manual.pdf");
    EXPECT_STREQ(open->GetApplication(), "Finder");
}

TEST_F(ObjectAndUrlActions, OpenDialogAllowsEveryFileWithoutFileTypes)
{
    AddString("path");
    // A style of 1 means that the dialog lets the user choose every file, which is expected when
    // no types are given; with "*.xml" it is 0.
    const std::pair<const char*, int32_t> cases[] = {{nullptr, 1}, {"*.xml", 0}};
    for (const auto& [types, everyType] : cases)
    {
        ObjectAndUrlActionsAttributes attributes = {{"file_path_string_id", "path"}};
        if (types)
            attributes.push_back({"file_types", types});
        // Cancelling is enough here, as only the record of the dialog is looked at.
        responder.QueueIndex(-1);
        ActionsTest::RunByUser(*Make(openFactory, attributes));
        ASSERT_NE(responder.GetLastRecord(), nullptr);
        EXPECT_EQ(responder.GetLastRecord()->kind, CGUITestRecord::kOpenFileDialog);
        EXPECT_EQ(responder.GetLastRecord()->style, everyType) << (types ? types : "(absent)");
    }
}

}  // namespace

namespace
{

// What a skin hands to the desktop, for a gesture of the user: web pages and mails in their plain forms, told
// by their parts (an address may name the user's home folder: that is no secret of the user's files), and
// files and folders the skin may show (its own, the application's folders, what the user picked); never a
// path outside them (a link the skin ships leads nowhere), another scheme, a mail field that attaches files
// or a program. Each refusal goes to the log once.
TEST_F(ObjectAndUrlActions, OpenUrlHandsOnlyPlainAddressesAndFilesTheSkinMayShow)
{
    Tarsk::Tests::COpenCommandStandIn openCommand;
    const std::string page = folder.Write("page.html");
    // Stands for an application folder: readable by the skin through the rules, though outside its
    // own folder.
    CScratchFolder product;
    const std::string manual = product.Write("manual.pdf");
    const std::string presets = product.MakeFolder("Presets");
    CScratchFolder elsewhere;
    const std::string picked = elsewhere.Write("notes.txt");
    // Lies beside the picked file and is never picked, so it shows that a pick grants one file and
    // not its folder.
    const std::string other = elsewhere.Write("other.txt");
    rules.SetReadFolders({product.GetPath()});
    // Does what an answer in a file dialog would do. The rules are complete before the first Make.
    rules.Pick(picked.c_str());
    // Through this link, a path that looks as if it stayed inside the skin's folder leads to the
    // root of the file system.
    ASSERT_EQ(symlink("/", (folder.GetPath() + "/home").c_str()), 0);
    ASSERT_EQ(symlink("/etc/passwd", (folder.GetPath() + "/passwd.txt").c_str()), 0);
    // The variable may be unset, and a string must not be built from a null pointer, hence the
    // fallback.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/nonexistent";
    // Each row: the address, what the opener receives (empty: nothing).
    const std::pair<std::string, std::string> cases[] = {
        {"https://example.org/help", "https://example.org/help"},
        {"https://example.com" + home + "-tips", "https://example.com" + home + "-tips"},
        {"HTTPS://example.org/?q=%2Fhome%2Fstudio", "https://example.org/?q=%2Fhome%2Fstudio"},
        {"http://[::1]:8080/x", ""},
        {"mailto:support@example.org", "mailto:support@example.org"},
        {"mailto:a@example.org,b@example.org?subject=Hello%20there&body=Hi&cc=c@example.org",
         "mailto:a@example.org,b@example.org?subject=Hello%20there&body=Hi&cc=c@example.org"},
        {"mailto:?to=a@example.org", "mailto:?to=a@example.org"},
        {"page.html", page},
        {page, page},
        {manual, manual},
        {presets, presets},
        {picked, picked},
        {other, ""},
        {"/etc/passwd", ""},
        {"/", ""},
        {"home/etc/passwd", ""},
        {"passwd.txt", ""},
        {"../page.html", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"data:text/html,hi", ""},
        {"ftp://example.org/", ""},
        {"https://user@example.org/", ""},
        {"https://example.org@evil.example/", ""},
        {"https:///etc/passwd", ""},
        {"https://exa mple.org/", ""},
        {"https://example.org/\n", ""},
        {"https://ex%61mple.org/", ""},
        {"mailto:a@example.org?attach=/etc/passwd", ""},
        {"mailto:a@example.org?%61ttach=/etc/passwd", ""},
        {"mailto:a@example.org?ATTACHMENT=/etc/passwd", ""},
        {"mailto:a@example.org?cc=x%0ABcc:%20y@example.org", ""},
        {"mailto://a@example.org", ""},
        {"mailto:", ""},
        {"mailto:Someone <a@example.org>", ""},
    };
    // The scheme is told without regard to case and handed on in small letters. Percent signs are
    // kept in a query but refused in a host name; a user name before the host, a space or a line
    // end refuses the address. Mail fields are compared after decoding, so an attachment field is
    // refused in its encoded spelling too, and so is an encoded line break in a field.
    for (const auto& [url, opened] : cases)
    {
        openCommand.ClearCalls();
        // Cleared before Make, so a refused row has to give exactly one message for connecting and
        // running together.
        log.messages.clear();
        ActionsTest::RunByUser(*Make(urlFactory, {{"url", url}}));
        const Calls expected = opened.empty() ? Calls{} : Calls{{opened}};
        EXPECT_EQ(openCommand.GetCalls(), expected) << url;
        EXPECT_EQ(log.messages.size(), opened.empty() ? 1u : 0u) << url;
    }

    // A timer opens nothing, at any tick, and says so once.
    auto action = Make(urlFactory, {{"url", "https://example.org/tick"}});
    openCommand.ClearCalls();
    log.messages.clear();
    // A bare Execute carries no gesture, unlike RunByUser, so even a plain web address is refused;
    // ten ticks must still give a single message.
    for (int tick = 0; tick < 10; ++tick)
        action->Execute();
    EXPECT_TRUE(openCommand.GetCalls().empty());
    // Ends the test when there is no message, since the next line reads the first one.
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text,
              "OpenUrl: https://example.org/tick: opened only when the user clicks or types, once each time");
}

// The user's answer in a dialog the skin showed grants that file, and that file only: an "Import..." that
// picks an export file anywhere loads it through the dialog's string, an "Export..." saves through it; a
// neighbour of the picked file, never picked, stays out of reach.
TEST_F(ObjectAndUrlActions, FilesPickedInTheSkinsDialogsMayBeLoadedAndSaved)
{
    CLaunchFileSaveDialogActionFactory saveDialogFactory;
    CSaveObjectActionFactory saveFactory;
    DataModel::Objects::CCaptureParam* target = AddParam("target", 0.25);
    AddString("path");
    CScratchFolder elsewhere;
    // Does not exist yet: a save dialog may name a new file, and the grant has to cover its
    // creation.
    const std::string exported = elsewhere.GetPath() + "/mine.xml";

    // The four actions are tied together only by the string "path": the two dialogs write it, and
    // save and load read it at each run. All are connected before any file is picked, so the grant
    // has to reach actions that already exist.
    auto choose = Make(saveDialogFactory, {{"file_path_string_id", "path"}, {"file_types", "*.xml"}});
    auto save = Make(saveFactory, {{"object_id", "target"}, {"file_path_string_id", "path"}});
    auto load = Make(loadFactory, {{"object_id", "target"}, {"file_path_string_id", "path"}});
    auto pick = Make(openFactory, {{"file_path_string_id", "path"}});

    responder.QueueTexts({exported.c_str()});
    ActionsTest::RunByUser(*choose);
    ActionsTest::RunByUser(*save);
    // On failure, shows the last message logged, which should name the reason for the refusal.
    ASSERT_TRUE(std::filesystem::exists(exported)) << (log.messages.empty() ? "" : log.messages.back().text);

    target->SetValue(2);
    // A copy of the good export, so the file itself would load; only the missing grant can stop
    // it.
    const std::string neighbour = elsewhere.GetPath() + "/other.xml";
    std::filesystem::copy_file(exported, neighbour);
    responder.QueueTexts({exported.c_str()});
    ActionsTest::RunByUser(*pick);
    // The save and open dialogs were recorded as well, and TakeLoadErrorBoxes accepts nothing but
    // error boxes.
    responder.ClearRecords();
    ActionsTest::RunByUser(*load);
    EXPECT_DOUBLE_EQ(target->GetValue(), 0.25);
    EXPECT_EQ(TakeLoadErrorBoxes(), 0);

    // The string now names the neighbour, which the user never picked.
    target->SetValue(2);
    log.messages.clear();
    // Sets the string directly, with no dialog: naming a path must not be enough to reach it.
    Runtime::QueryInterface<DataModel::ICaptureString>(view.GetObject("path"))->SetValue(neighbour.c_str());
    ActionsTest::RunByUser(*load);
    EXPECT_DOUBLE_EQ(target->GetValue(), 2.0);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, "LoadObject: " + neighbour + ": file is outside the folders a skin may read");
    // Writing is refused too, although the file exists. The load has already logged a message, so
    // the last one is looked at.
    ActionsTest::RunByUser(*save);
    EXPECT_NE(log.messages.back().text.find("not written, outside the folders a skin may write"), std::string::npos)
        << log.messages.back().text;

    // A cancelled dialog grants nothing.
    const std::string cancelled = elsewhere.GetPath() + "/cancelled.xml";
    // Names the file by hand before the dialog is cancelled, so the save has a path to try and
    // only the grant is lacking.
    Runtime::QueryInterface<DataModel::ICaptureString>(view.GetObject("path"))->SetValue(cancelled.c_str());
    responder.QueueIndex(-1);
    ActionsTest::RunByUser(*choose);
    ActionsTest::RunByUser(*save);
    EXPECT_FALSE(std::filesystem::exists(cancelled));
}

// A file the skin names is loaded only from where the skin may read; a load that fails during a gesture shows the
// box (one from outside too, the log saying why), one that fails at every tick of a timer goes to the log once
// instead of a box per tick.
TEST_F(ObjectAndUrlActions, LoadObjectStaysInTheSkinFoldersAndTimersShowNoBoxes)
{
    DataModel::Objects::CCaptureParam* target = AddParam("target", 2);
    CScratchFolder outside;
    // The export is built here by hand because WriteExport writes into the skin's folder, and this
    // file has to lie outside it.
    DataModel::Objects::CCaptureParam source;
    source.GetInfo().SetMin(-1);
    source.GetInfo().SetMax(3);
    source.SetValue(0.5);
    // Built over the local source, which is declared before it and so outlives it.
    std::unique_ptr<Runtime::IDynamicObject> object(
        DataModel::CModelDynamicObjectBuilder().CreateParamDynamicObject(&source, false));
    const std::string secret = outside.Write("export.xml", "");
    {
        // The document is needed only until the file is saved, so it gets a scope of its own.
        Serialization::CXmlDataObject document("Export");
        ASSERT_TRUE(Serialization::SerializeValueWithMetaData(document, kObjectContentEntry, object.get(), Policy()));
        ASSERT_TRUE(document.SaveFile(secret.c_str()));
    }
    // A link inside the skin's folder that leads to the outside one.
    ASSERT_EQ(symlink(outside.GetPath().c_str(), (folder.GetPath() + "/out").c_str()), 0);
    // Three names for the same file: its own path, a relative path through the link and an
    // absolute path through the link. The last two look as if they lay inside the skin's folder.
    for (const std::string& path : {secret, std::string("out/export.xml"), folder.GetPath() + "/out/export.xml"})
    {
        auto load = Make(loadFactory, {{"object_id", "target"}, {"file_path", path}});
        // Cleared after Make, because connecting has already logged the missing "alive" parameter,
        // which would spoil the count below.
        log.messages.clear();
        ActionsTest::RunByUser(*load);
        EXPECT_EQ(target->GetValue(), 2.0) << path;
        EXPECT_EQ(TakeLoadErrorBoxes(), 1) << path;
        ASSERT_EQ(log.messages.size(), 1u) << path;
        EXPECT_NE(log.messages[0].text.find("file is outside the folders a skin may read"), std::string::npos)
            << log.messages[0].text;
        // A timer trying the same shows nothing and says it no more.
        for (int tick = 0; tick < 3; ++tick)
            load->Execute();
        EXPECT_EQ(TakeLoadErrorBoxes(), 0) << path;
        EXPECT_EQ(log.messages.size(), 1u) << path;
    }

    // This path lies inside the skin's folder, so the load fails because the file is missing and
    // not because of the rules.
    auto failing = Make(loadFactory, {{"object_id", "target"}, {"file_path", "missing.xml"}});
    log.messages.clear();
    // No run by the user came before, so the one message expected is logged by the ticks
    // themselves.
    for (int tick = 0; tick < 10; ++tick)
        failing->Execute();
    EXPECT_EQ(TakeLoadErrorBoxes(), 0);
    EXPECT_EQ(log.messages.size(), 1u);
    // Having been reported in the log does not silence the action: a gesture after ten failed
    // ticks still shows the box.
    ActionsTest::RunByUser(*failing);
    EXPECT_EQ(TakeLoadErrorBoxes(), 1);
}

}  // namespace
