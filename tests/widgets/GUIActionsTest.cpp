/*
 * Runs the skin actions that show file, folder and message dialogs or open a directory, and checks
 * what they show and write back. A test exposes objects in the model, has a factory build an
 * action from text attributes and connects it to the model's view. It then queues an answer with
 * the responder and runs the action as a user gesture. The responder keeps a record of each
 * dialog, which is compared along with the values left in the model. Objects must be exposed
 * before the action is connected, and answers queued before it runs.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ActionsTestSupport.h"
#include "core/NamedAttributes.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObjects.h"
#include "gui/GUITestResponder.h"
#include "tests/support/OpenCommandStandIn.h"
#include "widgets/FileDialogActions.h"
#include "widgets/SystemActions.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using namespace Tarsk::AppEngine::GUIActions;
using namespace ActionsTest;
using Tarsk::GUI::CGUITestAnswer;
using Tarsk::GUI::CGUITestRecord;
using Tarsk::GUI::CGUITestResponder;
using Attributes = std::vector<std::pair<const char*, std::string>>;

namespace
{

// Listens to a parameter's begin-capture event, so the count is the number of gestures started.
// The tests keep it as a local while the parameter lives on in the model, so it has to be removed
// from the event before it goes out of scope.
class CGestureCounter : public Core::ICommand
{
public:
    void Execute() override { ++count; }
    int32_t count = 0;
};

class GUIActions : public ::testing::Test
{
protected:
    // The default range of -1 to 3 has room for the -1 that stands for no root or no button, and
    // for the 3 that a test uses as a value no answer produces.
    DataModel::Objects::CCaptureParam* AddParam(const char* id, double min = -1, double max = 3)
    {
        auto* param = new DataModel::Objects::CCaptureParam;
        param->GetInfo().SetMax(max);
        param->GetInfo().SetMin(min);
        EXPECT_TRUE(model.ExposeParam(id, param, nullptr, 1));
        return param;
    }
    DataModel::Objects::CCaptureString* AddString(const char* id, const char* value = "")
    {
        auto* text = new DataModel::Objects::CCaptureString(value);
        EXPECT_TRUE(model.ExposeString(id, text, nullptr, 1));
        return text;
    }
    // Curves serve only as objects of the wrong kind for a lookup, so no pointer is handed back.
    void AddCurve(const char* id)
    {
        EXPECT_TRUE(model.ExposeCurve(id, new DataModel::Objects::CCaptureCurve, nullptr, 1));
    }
    // An action that records its name, and the value of "result" when that exists.
    void AddAction(const char* id)
    {
        auto* action = new DataModel::Objects::CAction(new CJournalCommand(journal, id), true);
        EXPECT_TRUE(model.ExposeAction(id, action, nullptr, 1));
    }

    // The action made by the factory from the attributes, connected with the log.
    std::unique_ptr<ICustomAction> Make(ICustomActionFactory& factory, const Attributes& attributes,
                                        bool* connected = nullptr, Core::IMessageLog* actionLog = nullptr)
    {
        // These attributes last only until this method returns, so an action cannot go on reading
        // from them when it runs later.
        Containers::CNamedAttributes named;
        for (const auto& [name, value] : attributes)
            named.SetValue(name, value.c_str());
        std::unique_ptr<ICustomAction> action(factory.CreateAction(named));
        EXPECT_NE(action, nullptr);
        // The log and the folders are set before Connect, because connecting is when identifiers
        // are looked up and failures reported.
        action->SetMessageLog(actionLog ? actionLog : &log);
        // The test's folder stands for the skin's own, unless a test names another.
        ActionsTest::GiveSkinFolders(*action, skinFolder.empty() ? folder.GetPath() : skinFolder, {}, rules);
        // The answer is not asserted here, since some tests expect Connect to fail. Callers that
        // care pass a flag to receive it.
        const bool ok = action->Connect(view);
        if (connected)
            *connected = ok;
        return action;
    }

    const CGUITestRecord& LastRecord()
    {
        // Stands in when nothing has been shown yet, so that a comparison fails on empty fields
        // instead of a null pointer being followed.
        static const CGUITestRecord none;
        return responder.GetLastRecord() ? *responder.GetLastRecord() : none;
    }

    // Members are destroyed in reverse order: the view goes before the model it looks at, and the
    // model with its actions goes before the journal those actions write to.
    CRecordingLog log;
    std::vector<std::string> journal;
    CSkinModel model{nullptr, nullptr, nullptr, nullptr};
    CModelView view{model};
    CGUITestResponder responder;
    CScratchFolder folder;
    std::string skinFolder;
    System::CFileAccessRules rules = ActionsTest::SkinRules();
    CLaunchFileOpenDialogActionFactory openFactory;
    CLaunchFileSaveDialogActionFactory saveFactory;
    CLaunchFolderSelectDialogActionFactory folderFactory;
    CShowMessageBoxActionFactory boxFactory;
    COpenDirectoryActionFactory directoryFactory;
};

// Each row: the factory, the attributes, what Connect answers and the messages it logs.
TEST_F(GUIActions, LookupsReportMissingAndWrongKindObjects)
{
    // One object of each kind lets an attribute name something that exists but does not fit. The
    // identifiers "x" and "gone" are left out on purpose, to tell a missing object from a wrong
    // one.
    AddCurve("c1");
    AddParam("p");
    AddString("s");
    AddAction("go");
    struct Case
    {
        ICustomActionFactory* factory;
        Attributes attributes;
        bool connected;
        std::vector<std::string> messages;
    };
    // A failed lookup does not stop the ones after it: the save row reports both "p" and "s", in
    // that order. Its file name also refers to "s", which is a string there and so gives no
    // message.
    const Case cases[] = {
        {&openFactory, {{"result_param_id", "c1"}}, false,
         {"c1: Unknown writable parameter identifier (wrong object type)."}},
        {&openFactory, {{"file_path_string_id", "x"}}, false, {"x: Unknown identifier (object does not exist)."}},
        {&saveFactory, {{"file_path_string_id", "p"}, {"file_name_string_id", "s"}, {"root_path_index_param_id", "s"}},
         false,
         {"p: Unknown writable string identifier (wrong object type).",
          "s: Unknown writable parameter identifier (wrong object type)."}},
        {&openFactory, {{"file_path_string_id", "s"}, {"result_param_id", "p"}}, true, {}},
        {&folderFactory, {{"file_path_string_id", "c1"}}, false,
         {"c1: Unknown writable string identifier (wrong object type)."}},
        {&folderFactory, {}, true, {}},
        {&boxFactory, {{"button0", "Ok"}, {"button0_action_id", "p"}, {"result_param_id", "go"}}, false,
         {"p: Unknown action identifier (wrong object type).",
          "go: Unknown writable parameter identifier (wrong object type)."}},
        {&boxFactory, {{"button0", "Ok"}, {"button0_action_id", "go"}, {"result_param_id", "p"}}, true, {}},
        // The open-directory action works without its string: Connect still succeeds.
        {&directoryFactory, {{"url_string_id", "c1"}}, true, {"c1: Unknown string identifier (wrong object type)."}},
        {&directoryFactory, {{"url_string_id", "gone"}}, true, {"gone: Unknown identifier (object does not exist)."}},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        // Starts as the opposite of what is expected, so a flag that Make never set would fail the
        // comparison.
        bool connected = !c.connected;
        Make(*c.factory, c.attributes, &connected);
        EXPECT_EQ(connected, c.connected) << c.attributes.front().first;
        // The whole list is compared, so the order, the error level and the absence of further
        // messages are all checked.
        std::vector<SLogged> expected;
        for (const std::string& text : c.messages)
            expected.push_back({Core::IMessageLog::kError, text, 0});
        EXPECT_EQ(log.messages, expected) << (c.messages.empty() ? "" : c.messages.front());
    }

    // Without a log nothing is reported and only Connect's answer tells.
    Containers::CNamedAttributes named;
    named.SetValue("result_param_id", "c1");
    std::unique_ptr<ICustomAction> action(openFactory.CreateAction(named));
    // The last row has left a message in the log, which would spoil the check that it stays empty.
    log.Clear();
    EXPECT_EQ(action->SetMessageLog(nullptr), nullptr);
    EXPECT_FALSE(action->Connect(view));
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(GUIActions, OpenDialogFindsTheFileUnderTheSecondRootAndWritesTheChoiceRelativeToIt)
{
    // Only the second root holds sub/a.xml, so finding it requires going past the first one.
    const std::string first = folder.MakeFolder("first");
    const std::string second = folder.MakeFolder("second");
    folder.Write("second/sub/a.xml");
    DataModel::Objects::CCaptureString* path = AddString("path", "sub/a.xml");
    DataModel::Objects::CCaptureString* name = AddString("name", "old");
    DataModel::Objects::CCaptureParam* rootIndex = AddParam("root");
    DataModel::Objects::CCaptureParam* result = AddParam("result");
    CGestureCounter rootGestures, resultGestures;
    rootIndex->GetBeginCaptureEventProvider()->AddListener(rootGestures);
    result->GetBeginCaptureEventProvider()->AddListener(resultGestures);

    bool connected = false;
    // The empty entry between the two semicolons is skipped without using up an index, so the
    // second folder has root index 1 and not 2.
    auto action = Make(openFactory,
                       {{"file_path_string_id", "path"},
                        {"file_name_string_id", "name"},
                        {"root_path", first + ";;" + second},
                        {"root_path_index_param_id", "root"},
                        {"result_param_id", "result"},
                        {"file_types", "*.xml"},
                        {"title", "Pick"}},
                       &connected);
    EXPECT_TRUE(connected);

    // Index 0 accepts the dialog with the given path as the choice, while the -1 queued further
    // down cancels it.
    CGUITestAnswer answer(0);
    answer.texts.emplace_back((second + "/sub/b.xml").c_str());
    responder.QueueAnswer(answer);
    ActionsTest::RunByUser(*action);
    const CGUITestRecord& shown = LastRecord();
    EXPECT_EQ(shown.kind, CGUITestRecord::kOpenFileDialog);
    EXPECT_STREQ(shown.title.GetCString(), "Pick");
    // The file that was found is split at its last separator: the folder, with its trailing slash,
    // is the first value and the file name the second.
    ASSERT_EQ(shown.values.size(), 2u);
    EXPECT_EQ(std::string(shown.values[0].GetCString()), second + "/sub/");
    EXPECT_STREQ(shown.values[1].GetCString(), "a.xml");
    // The choice second/sub/b.xml loses its root and becomes "sub/b.xml". The name string gets the
    // bare "b" without folder or extension, and the result 1 means accepted.
    EXPECT_STREQ(path->GetValue(), "sub/b.xml");
    EXPECT_STREQ(name->GetValue(), "b");
    EXPECT_EQ(rootIndex->GetValue(), 1.0);
    EXPECT_EQ(result->GetValue(), 1.0);
    EXPECT_EQ(rootGestures.count, 1) << "the root index is written in a gesture";
    EXPECT_EQ(resultGestures.count, 1);

    // Cancelled: only the result changes, to 0.
    responder.QueueIndex(-1);
    ActionsTest::RunByUser(*action);
    EXPECT_STREQ(path->GetValue(), "sub/b.xml");
    EXPECT_STREQ(name->GetValue(), "b");
    EXPECT_EQ(rootIndex->GetValue(), 1.0);
    EXPECT_EQ(result->GetValue(), 0.0);
    // Unchanged counts show that the root index was not touched at all, rather than written again
    // with the same value. The result does get a gesture of its own.
    EXPECT_EQ(rootGestures.count, 1);
    EXPECT_EQ(resultGestures.count, 2);

    // A choice outside every root is written whole, with root index -1.
    const std::string elsewhere = folder.Write("elsewhere/c.xml");
    // Reuses the accepting answer and replaces only the chosen path.
    answer.texts = {elsewhere.c_str()};
    responder.QueueAnswer(answer);
    ActionsTest::RunByUser(*action);
    EXPECT_EQ(std::string(path->GetValue()), elsewhere);
    EXPECT_EQ(rootIndex->GetValue(), -1.0);

    // The counters end with this test body, but the parameters belong to the fixture's model and
    // outlive them.
    rootIndex->GetBeginCaptureEventProvider()->RemoveAllListeners(&rootGestures);
    result->GetBeginCaptureEventProvider()->RemoveAllListeners(&resultGestures);
}

// Each row: the file types, the name typed in the save dialog, and the path written.
TEST_F(GUIActions, SaveDialogAppendsTheFirstFileTypeOnly)
{
    const std::string root = folder.MakeFolder("root");
    struct Case
    {
        const char* fileTypes;  // null: absent
        const char* typed;
        const char* written;
    };
    // Only the first type supplies an extension, so "name" becomes "name.xml" even though *.txt is
    // listed too. A name that already ends in .txt is kept, and a wildcard, empty or absent type
    // adds nothing.
    const Case cases[] = {
        {"*.xml;*.txt", "name", "name.xml"},
        {"*.xml;*.txt", "name.txt", "name.txt"},
        {nullptr, "name", "name"},
        {"*", "name", "name"},
        {"*.*", "name", "name"},
        {"", "name", "name"},
    };
    int32_t row = 0;
    for (const Case& c : cases)
    {
        // Strings from earlier rows stay exposed in the model, so each row needs an identifier of
        // its own.
        const std::string id = "path" + std::to_string(row++);
        DataModel::Objects::CCaptureString* path = AddString(id.c_str());
        Attributes attributes = {{"file_path_string_id", id}, {"root_path", root}};
        // A null leaves the attribute out altogether, which is a different case from the row with
        // an empty text.
        if (c.fileTypes)
            attributes.push_back({"file_types", c.fileTypes});
        auto action = Make(saveFactory, attributes);
        CGUITestAnswer answer(0);
        // The typed name lies directly in the root, so what is written back relative to it is the
        // file name alone.
        answer.texts.emplace_back((root + "/" + c.typed).c_str());
        responder.QueueAnswer(answer);
        ActionsTest::RunByUser(*action);
        EXPECT_EQ(LastRecord().kind, CGUITestRecord::kSaveFileDialog);
        EXPECT_STREQ(path->GetValue(), c.written) << (c.fileTypes ? c.fileTypes : "(absent)") << " " << c.typed;
    }
}

TEST_F(GUIActions, SaveDialogProposesTheNameInTheFirstRootAndOpenDialogDoesNot)
{
    const std::string root = folder.MakeFolder("root");
    AddString("path");
    AddString("name", "preset");
    // Both actions get the same attributes, so any difference between the records comes from the
    // kind of dialog.
    const Attributes attributes = {{"file_path_string_id", "path"}, {"file_name_string_id", "name"}, {"root_path", root}};

    auto save = Make(saveFactory, attributes);
    ActionsTest::RunByUser(*save);
    ASSERT_EQ(LastRecord().values.size(), 2u);
    // With an empty path the save dialog starts in the root, with a trailing slash, and proposes
    // the name string's value.
    EXPECT_EQ(std::string(LastRecord().values[0].GetCString()), root + "/");
    EXPECT_STREQ(LastRecord().values[1].GetCString(), "preset");

    auto open = Make(openFactory, attributes);
    ActionsTest::RunByUser(*open);
    ASSERT_EQ(LastRecord().values.size(), 2u);
    // The open dialog gets the same root without the slash and no name, because the name string is
    // not used to look for a file.
    EXPECT_EQ(std::string(LastRecord().values[0].GetCString()), root);
    EXPECT_STREQ(LastRecord().values[1].GetCString(), "");

    // Without a path string the dialog is not placed at all, and the name is still written.
    auto unplaced = Make(saveFactory, {{"file_name_string_id", "name"}, {"default_path", root}});
    CGUITestAnswer answer(0);
    answer.texts.emplace_back((root + "/other.bin").c_str());
    responder.QueueAnswer(answer);
    ActionsTest::RunByUser(*unplaced);
    EXPECT_STREQ(LastRecord().values[0].GetCString(), "");
    EXPECT_STREQ(LastRecord().values[1].GetCString(), "");
    // The extension is dropped on the way into the name string, so other.bin leaves "other".
    EXPECT_STREQ(Runtime::QueryInterface<DataModel::ICaptureString>(view.GetObject("name"))->GetValue(), "other");
}

// Each row: the "default_path" below the scratch folder, whether it is created and shown. The data folder
// holds the skin's own folder, as the user's documents folder of the plug-in holds the user skins.
TEST_F(GUIActions, MissingDefaultFolderIsCreatedOnlyWhereTheSkinMayWrite)
{
    folder.MakeFolder("allowed");
    folder.MakeFolder("outside");
    // From here on Make uses this folder as the skin's own in place of the scratch folder.
    skinFolder = folder.MakeFolder("allowed/skin");
    // The rules are handed over inside Make, so they have to be set before an action is made.
    rules.SetWriteFolders({folder.GetPath() + "/allowed"});
    AddString("path");
    struct Case
    {
        const char* relative;
        bool created;
    };
    // The rows with ".." begin with "allowed" as text but lead to places beside it, so the
    // resolved path has to decide. The last row lies inside the writable folder and is still
    // refused, because it is in the skin's own folder.
    const Case cases[] = {
        {"allowed/new/deeper", true},
        {"allowed", true},  // exists already
        {"outside/new", false},
        {"allowed/../escape", false},
        {"allowed/new/../../climb", false},
        {"allowed/skin/new", false},
    };
    for (const Case& c : cases)
    {
        const std::string wanted = folder.GetPath() + "/" + c.relative;
        auto action = Make(openFactory, {{"file_path_string_id", "path"}, {"default_path", wanted}});
        ActionsTest::RunByUser(*action);
        // Where the folder is refused, the dialog is still shown, only with an empty starting
        // folder.
        EXPECT_EQ(std::filesystem::is_directory(wanted), c.created) << c.relative;
        ASSERT_EQ(LastRecord().values.size(), 2u);
        EXPECT_EQ(std::string(LastRecord().values[0].GetCString()), c.created ? wanted : std::string())
            << c.relative;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.GetPath() + "/escape"));
    EXPECT_FALSE(std::filesystem::exists(folder.GetPath() + "/climb"));

    // A link in the data folder that leads out of it creates nothing behind it.
    ASSERT_EQ(symlink((folder.GetPath() + "/outside").c_str(), (folder.GetPath() + "/allowed/out").c_str()), 0);
    ActionsTest::RunByUser(
        *Make(openFactory, {{"file_path_string_id", "path"}, {"default_path", folder.GetPath() + "/allowed/out/new"}}));
    EXPECT_FALSE(std::filesystem::exists(folder.GetPath() + "/outside/new"));

    // Without a data folder nothing is created anywhere.
    rules.SetWriteFolders({});
    // A sibling of this folder was created by the first row, so only the emptied list of write
    // folders can explain a refusal.
    const std::string wanted = folder.GetPath() + "/allowed/other";
    ActionsTest::RunByUser(*Make(openFactory, {{"file_path_string_id", "path"}, {"default_path", wanted}}));
    EXPECT_FALSE(std::filesystem::exists(wanted));
}

TEST_F(GUIActions, FolderDialogStartsInTheResolvedFolderAndWritesTheChoiceRelativeToItsRoot)
{
    const std::string first = folder.MakeFolder("first");
    const std::string second = folder.MakeFolder("second");
    folder.MakeFolder("second/presets");
    // The relative "presets" exists only beneath the second root, which makes that one both the
    // starting place and the base for the choice.
    DataModel::Objects::CCaptureString* path = AddString("path", "presets");
    auto action = Make(folderFactory, {{"file_path_string_id", "path"}, {"root_path", first + ";" + second}});

    CGUITestAnswer answer(0);
    answer.texts.emplace_back((second + "/presets/mine").c_str());
    responder.QueueAnswer(answer);
    ActionsTest::RunByUser(*action);
    EXPECT_EQ(LastRecord().kind, CGUITestRecord::kFolderDialog);
    ASSERT_FALSE(LastRecord().values.empty());
    // Unlike the file dialogs, the starting folder has no trailing slash and there is no name
    // split off from it.
    EXPECT_EQ(std::string(LastRecord().values[0].GetCString()), second + "/presets");
    // The chosen folder was never created on disk: the choice is made relative by its path and
    // need not exist.
    EXPECT_STREQ(path->GetValue(), "presets/mine");

    // Nothing resolves: the text is handed on normalized; a cancel writes nothing.
    path->SetValue("nowhere//deep");
    responder.QueueIndex(-1);
    ActionsTest::RunByUser(*action);
    EXPECT_STREQ(LastRecord().values[0].GetCString(), "nowhere/deep");
    EXPECT_STREQ(path->GetValue(), "nowhere//deep");
}

TEST_F(GUIActions, MessageBoxButtonsFollowOneAnotherFromTheFirst)
{
    AddParam("result");
    // Buttons are counted from button0 up to the first number that is missing. Without a button1
    // the count is 1, so button2 and its action are ignored.
    auto action = Make(boxFactory, {{"title", "Question"},
                                    {"message", "Sure?"},
                                    {"button0", "Yes"},
                                    {"button2", "Maybe"},
                                    {"button2_action_id", "never_looked_up"},
                                    {"result_param_id", "result"}});
    EXPECT_TRUE(log.messages.empty()) << "an action of a button beyond the count is not looked up";
    responder.QueueIndex(0);
    ActionsTest::RunByUser(*action);
    const CGUITestRecord& shown = LastRecord();
    EXPECT_EQ(shown.kind, CGUITestRecord::kMessageBox);
    EXPECT_STREQ(shown.title.GetCString(), "Question");
    EXPECT_STREQ(shown.text.GetCString(), "Sure?");
    ASSERT_EQ(shown.items.size(), 1u);
    EXPECT_STREQ(shown.items[0].title.GetCString(), "Yes");
}

TEST_F(GUIActions, MessageBoxAnswerIsWrittenBeforeTheButtonActionRuns)
{
    DataModel::Objects::CCaptureParam* result = AddParam("result");
    // None of the queued answers yields 3, so a result that was never written can be told from one
    // that was.
    result->SetValue(3);
    AddAction("zero");
    AddAction("one");
    // The action of button 1 notes the result it finds.
    class CNoteResult : public Core::ICommand
    {
    public:
        CNoteResult(std::vector<std::string>& journal, DataModel::ICaptureParam& param) : m_journal(journal), m_param(param) {}
        // Reads the parameter at the moment the action runs, so the journal says "result 1" only
        // if the answer was written beforehand. The other order would give "result 3".
        void Execute() override { m_journal.push_back("result " + std::to_string(int(m_param.GetValue()))); }

    private:
        std::vector<std::string>& m_journal;
        DataModel::ICaptureParam& m_param;
    };
    auto* noting = new DataModel::Objects::CAction(new CNoteResult(journal, *result), true);
    ASSERT_TRUE(model.ExposeAction("note", noting, nullptr, 1));
    CGestureCounter gestures;
    result->GetBeginCaptureEventProvider()->AddListener(gestures);

    // Each row: close button, time-out text, the queued answer, the result and the journal.
    struct Case
    {
        const char* closeButton;
        const char* timeout;
        int32_t answer;
        double result;
        std::vector<std::string> journal;
        int32_t autoClose;
    };
    // An answer of -1 means the box closed without a button. With close_button set to button1 this
    // counts as pressing that button: the result is 1 and its action runs. With none, or with
    // button7 which does not exist, the result stays -1 and no action runs. A pressed button wins
    // over the close button, and a time-out of "abc" or "0" means no time-out.
    const Case cases[] = {
        {"button1", "5", -1, 1, {"result 1"}, 5},
        {nullptr, "5", -1, -1, {}, 5},
        {"button7", "5", -1, -1, {}, 5},
        {"button1", "5", 0, 0, {"zero"}, 5},
        {"button1", "abc", 1, 1, {"result 1"}, 0},
        {"button1", "0", -1, 1, {"result 1"}, 0},
    };
    for (const Case& c : cases)
    {
        Attributes attributes = {{"button0", "A"}, {"button0_action_id", "zero"}, {"button1", "B"},
                                 {"button1_action_id", "note"}, {"timeout", c.timeout}, {"result_param_id", "result"}};
        if (c.closeButton)
            attributes.push_back({"close_button", c.closeButton});
        auto action = Make(boxFactory, attributes);
        journal.clear();
        // Undoes what the row before wrote, so an old result cannot pass for a new one.
        result->SetValue(3);
        // Reset after the value is put back, so that only gestures made by the run itself are
        // counted.
        gestures.count = 0;
        responder.QueueIndex(c.answer);
        ActionsTest::RunByUser(*action);
        EXPECT_EQ(result->GetValue(), c.result) << c.closeButton << " " << c.answer;
        // Exactly one gesture is made per run, also when the box closes without a button and -1 is
        // written.
        EXPECT_EQ(gestures.count, 1);
        EXPECT_EQ(journal, c.journal) << c.closeButton << " " << c.answer;
        EXPECT_EQ(LastRecord().autoClose, c.autoClose) << c.timeout;
    }
    // Covers every row: neither the unknown close button nor the unreadable time-out is reported
    // as an error.
    EXPECT_TRUE(log.messages.empty());
    result->GetBeginCaptureEventProvider()->RemoveAllListeners(&gestures);
}

// Boxes and dialogs appear for a click or key press of the user, one per gesture: a timer that asks for
// one at every tick gets none, and the log says so once.
TEST_F(GUIActions, BoxesAndDialogsAppearOnlyForTheUser)
{
    AddString("path");
    auto box = Make(boxFactory, {{"message", "hello"}, {"title", "Hi"}});
    auto dialog = Make(openFactory, {{"file_path_string_id", "path"}});
    // Drops anything logged while connecting, so the count below covers only the runs.
    log.messages.clear();
    for (int tick = 0; tick < 5; ++tick)
    {
        // Execute is called directly instead of through RunByUser, which leaves the run without a
        // user gesture.
        box->Execute();
        dialog->Execute();
    }
    EXPECT_TRUE(responder.GetRecords().empty());
    // Ten refused runs leave two messages, because each action reports its refusal only the first
    // time.
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_EQ(log.messages[0].text, "Message box \"Hi\": shown only when the user clicks or types, once each time");
    EXPECT_EQ(log.messages[1].text, "File open dialog: shown only when the user clicks or types, once each time");
    {
        // These two objects stand for a click on a control, and the gesture lasts only as long as
        // this block.
        const GUI::CUserGesture::CInput click;
        const GUI::CUserGesture::CControl button(nullptr);
        responder.QueueIndex(0);
        box->Execute();
        dialog->Execute();
    }
    // The box ran first and used up the gesture, so the dialog after it was not shown even though
    // the click was still in progress.
    ASSERT_EQ(responder.GetRecords().size(), 1u);
    EXPECT_EQ(responder.GetRecords()[0].kind, GUI::CGUITestRecord::kMessageBox);
}

// Each row: "style", the box type shown.
TEST_F(GUIActions, MessageBoxStyles)
{
    // The words are matched with their case, so "Warning" is not "warning" and falls back to type
    // 1, as the empty and absent styles do.
    const std::pair<const char*, int32_t> cases[] = {
        {"info", 1}, {"warning", 3}, {"error", 2}, {"none", 0}, {"Warning", 1}, {"", 1}, {nullptr, 1},
    };
    for (const auto& [style, type] : cases)
    {
        Attributes attributes = {{"message", "m"}};
        if (style)
            attributes.push_back({"style", style});
        ActionsTest::RunByUser(*Make(boxFactory, attributes));
        EXPECT_EQ(LastRecord().style, type) << (style ? style : "(absent)");
        // No button attribute was given, yet the box still has one button to close it with.
        ASSERT_EQ(LastRecord().items.size(), 1u) << "the default button";
    }
}

TEST_F(GUIActions, OpenDirectoryHandsTheOpenCommandAnExistingAbsoluteFolder)
{
    // Takes the place of the system's open command and keeps the arguments of each call, so no
    // file manager is started.
    Tarsk::Tests::COpenCommandStandIn openCommand;
    const std::string first = folder.MakeFolder("first");
    const std::string second = folder.MakeFolder("second");
    const std::string file = folder.Write("second/docs/read.txt");
    const std::string docs = second + "/docs";
    // A relative url is tried beneath these roots. Only the second one holds "docs", so both
    // "docs" and "docs/read.txt" lead to second/docs, the latter because a file gives way to the
    // folder it is in.
    const std::string roots = first + ";" + second;

    // Each row: "url", what the open command receives (nothing when empty).
    const std::pair<std::string, std::string> cases[] = {
        {file, docs},
        {docs, docs},
        // The folder goes out with its links resolved, trailing separators gone.
        {docs + "//", docs},
        {"docs", docs},
        {"docs/read.txt", docs},
        {"unknown/place", ""},
        {folder.GetPath() + "/missing/file.txt", ""},
        {"", ""},
    };
    for (const auto& [url, opened] : cases)
    {
        openCommand.ClearCalls();
        ActionsTest::RunByUser(*Make(directoryFactory, {{"url", url}, {"root_path", roots}}));
        // Each call is a list of arguments. A row that opens something expects one call with the
        // folder as its single argument, and the others expect no call at all.
        std::vector<std::vector<std::string>> expected;
        if (!opened.empty())
            expected.push_back({opened});
        EXPECT_EQ(openCommand.GetCalls(), expected) << url;
    }

    // The string replaces "url" at each run; its last value stays once it is gone.
    DataModel::Objects::CCaptureString* url = AddString("url", file.c_str());
    // The url "ignored" names no folder, so anything opened here must come from the string.
    auto action = Make(directoryFactory, {{"url", "ignored"}, {"url_string_id", "url"}});
    openCommand.ClearCalls();
    ActionsTest::RunByUser(*action);
    url->SetValue(first.c_str());
    ActionsTest::RunByUser(*action);
    // After this the action no longer follows the string. The change to the second folder goes
    // unseen, and the third run opens the first folder again.
    action->Disconnect();
    url->SetValue(second.c_str());
    ActionsTest::RunByUser(*action);
    EXPECT_EQ(openCommand.GetCalls(), (std::vector<std::vector<std::string>>{{docs}, {first}, {first}}));
}

}  // namespace
