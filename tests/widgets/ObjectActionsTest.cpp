/*
 * Runs the actions that save, load, copy and paste a model object, through files, dialogs and the
 * system clipboard. The fixture holds the model, a log, a timer moved by hand and a scratch
 * folder. A test exposes objects in the model, has Make create and connect an action, runs it with
 * RunByUser, then checks the object, the file, the log or the recorded dialogs. Objects have to be
 * exposed before Make, because connecting is when identifiers are looked up, and dialog answers
 * have to be queued before the action runs.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ActionsTestSupport.h"
#include "core/Clipboard.h"
#include "core/DynamicObject.h"
#include "core/NamedAttributes.h"
#include "core/XmlDataObject.h"
#include "datamodel/CaptureObjects.h"
#include "gui/GUITestResponder.h"
#include "SkinEngine/ObjectKindTexts.h"
#include "math/Constant.h"
#include "tests/support/ManualTimerProvider.h"
#include "tests/support/XvfbServer.h"
#include "widgets/LoadCopyObjectActions.h"
#include "widgets/ObjectActions.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using namespace Tarsk::AppEngine::GUIActions;
using namespace ActionsTest;
using ObjectActionsAttributes = std::vector<std::pair<const char*, std::string>>;

namespace
{

// A file that cannot be opened gives an empty string, so a later search in the text fails instead
// of throwing.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    // Streaming the buffer copies the bytes as they are, with white space and line ends kept.
    text << in.rdbuf();
    return text.str();
}

// The model seen by actions, with a timer provider that the test advances.
class CTimedModelView : public IAppModelConnect
{
public:
    // Holds references only, so the model and the timers must outlive the view; the fixture
    // declares both before it.
    CTimedModelView(CSkinModel& model, System::ITimerProvider& timers) : m_model(model), m_timers(timers) {}
    Runtime::IDynamicObject* GetObject(const char* identifier) override { return m_model.GetObjects().Find(identifier); }
    System::IThreadInvoker* GetThreadInvoker() override { return nullptr; }
    // Lets the test decide when time passes: polling runs when the test calls Advance, not by the
    // clock.
    System::ITimerProvider* GetTimerProvider() override { return &m_timers; }

private:
    CSkinModel& m_model;
    System::ITimerProvider& m_timers;
};

// Member order matters here: the model takes the address of the log, the view refers to the model
// and the timers, and the skin folder and the rules are built from the scratch folder, so each
// comes after what it uses. Actions are locals of the test bodies and are gone before any of these
// members.
class ObjectActions : public ::testing::Test
{
protected:
    // The range goes in before the value, so a value such as 2 meets the final range and not the
    // one a new parameter starts with. The fixture never deletes the parameter; the returned
    // pointer is there for the test to read and change it.
    DataModel::Objects::CCaptureParam* AddParam(const char* id, double value = 0, double min = -1, double max = 3)
    {
        auto* param = new DataModel::Objects::CCaptureParam;
        param->GetInfo().SetMax(max);
        param->GetInfo().SetMin(min);
        param->SetValue(value);
        EXPECT_TRUE(model.ExposeParam(id, param, nullptr, 1));
        return param;
    }
    DataModel::Objects::CCaptureCurve* AddCurve(const char* id, double value)
    {
        auto* curve = new DataModel::Objects::CCaptureCurve;
        // A constant function has the same value everywhere, so evaluating it at one point is
        // enough to tell two curves apart.
        curve->SetValue(Math::CConstantFunction(value));
        EXPECT_TRUE(model.ExposeCurve(id, curve, nullptr, 1));
        return curve;
    }
    // Connect comes last, so that its messages reach the log and the folder rules are already in
    // place. The action is returned even when Connect fails, which lets a test run an unconnected
    // action; the outcome goes to the optional pointer.
    std::unique_ptr<ICustomAction> Make(ICustomActionFactory& factory, const ObjectActionsAttributes& attributes,
                                        bool* connected = nullptr)
    {
        Containers::CNamedAttributes named;
        for (const auto& [name, value] : attributes)
            named.SetValue(name, value.c_str());
        std::unique_ptr<ICustomAction> action(factory.CreateAction(named));
        // The asserting form of this check needs a function that returns nothing, so the expecting
        // form is used here.
        EXPECT_NE(action, nullptr);
        action->SetMessageLog(&log);
        // The test's folder stands for the application's data folder, which holds the skin's own folder.
        ActionsTest::GiveSkinFolders(*action, skinFolder, {}, rules);
        const bool ok = action->Connect(view);
        if (connected)
            *connected = ok;
        return action;
    }

    CRecordingLog log;
    CSkinModel model{nullptr, nullptr, nullptr, &log};
    TarskTest::CManualTimerProvider timers;
    CTimedModelView view{model, timers};
    CScratchFolder folder;
    std::string skinFolder = folder.MakeFolder("skin");
    // The rules name the scratch folder as a whole, and the skin's folder lies inside it; anything
    // in another scratch folder is outside.
    System::CFileAccessRules rules = ActionsTest::SkinRules({folder.GetPath()});
    GUI::CGUITestResponder responder;
};

TEST_F(ObjectActions, SaveObjectWritesTheParameterAsAttributesUnderTheFirstRoot)
{
    AddParam("gain", 0.25);
    // Both roots exist, so it is their order in root_path that decides where the file goes, not
    // which of them can be found.
    std::filesystem::create_directories(folder.GetPath() + "/first");
    std::filesystem::create_directories(folder.GetPath() + "/second");
    CSaveObjectActionFactory factory;
    // Starts false, so the check below passes only if Connect really answered true.
    bool connected = false;
    auto action = Make(factory,
                       {{"object_id", "gain"},
                        {"file_path", "gain.xml"},
                        {"root_path", folder.GetPath() + "/first;" + folder.GetPath() + "/second"},
                        {"applicative_type", "Fulminor Gain"}},
                       &connected);
    ASSERT_TRUE(connected);
    ActionsTest::RunByUser(*action);
    const std::string written = folder.GetPath() + "/first/gain.xml";
    ASSERT_TRUE(std::filesystem::exists(written));
    EXPECT_FALSE(std::filesystem::exists(folder.GetPath() + "/second/gain.xml"));

    Serialization::CXmlDataObject document("Root", 0);
    // Loading the file proves that it is well-formed XML; the searches below then look at the raw
    // attributes.
    ASSERT_TRUE(document.LoadFile(written.c_str()));
    const std::string text = ReadText(written);
    EXPECT_NE(text.find("<Export "), std::string::npos) << text;
    EXPECT_NE(text.find("applicative_type=\"Fulminor Gain\""), std::string::npos) << text;
    EXPECT_NE(text.find("data_type=\"IConstCaptureParam\""), std::string::npos) << text;
    // The closing quote is left out on purpose of the pattern: 0.25 and 0.250000 both match, so
    // the number of decimals does not matter.
    EXPECT_NE(text.find("content=\"0.25"), std::string::npos) << text;

    // What was saved loads back into the object.
    model.GetObjects().Find("gain");
    CLoadObjectActionFactory loadFactory;
    auto* gain = FindObjectById<DataModel::ICaptureParam>(model.GetObjects(), "gain", false);
    // Moves the value away from 0.25, so that finding 0.25 again can only come from the file.
    gain->SetValue(2);
    // The path is absolute here, so no root_path is needed. The applicative type is the one the
    // file was saved with.
    auto load = Make(loadFactory, {{"object_id", "gain"}, {"file_path", written}, {"applicative_type", "Fulminor Gain"}});
    ActionsTest::RunByUser(*load);
    EXPECT_DOUBLE_EQ(gain->GetValue(), 0.25);
}

// A file the skin names is written only inside the data folder, never into the skin's own folder (a skin must
// not rewrite itself) and never through a link; missing folders are made on demand. Each refusal is logged.
TEST_F(ObjectActions, SaveObjectWritesOnlyInsideTheDataFolder)
{
    AddParam("gain", 0.5);
    // A second scratch folder that the rules do not name, so nothing may appear in it.
    CScratchFolder elsewhere;
    CSaveObjectActionFactory factory;
    // The folder the two climbing rows start from: one step up from inner lands in the data folder
    // and is written, two steps up leave it and are refused.
    folder.MakeFolder("inner");
    folder.Write("skin/skin.xml", "<SKIN/>");
    ASSERT_EQ(symlink(elsewhere.GetPath().c_str(), (folder.GetPath() + "/out").c_str()), 0);
    // The target of this link does not exist. A writer that followed the link would create it, and
    // the check that the other folder is empty would fail.
    ASSERT_EQ(symlink((elsewhere.GetPath() + "/target.xml").c_str(), (folder.GetPath() + "/link.xml").c_str()), 0);
    // Each row: file_path, root_path, the file written (empty: none).
    const struct
    {
        std::string path;
        std::string root;
        std::string written;
    } cases[] = {
        {"exports/gain.xml", folder.GetPath(), folder.GetPath() + "/exports/gain.xml"},
        {folder.GetPath() + "/new/deeper/gain.xml", "", folder.GetPath() + "/new/deeper/gain.xml"},
        {elsewhere.GetPath() + "/gain.xml", "", ""},
        {"../gain.xml", folder.GetPath() + "/inner", folder.GetPath() + "/gain.xml"},
        {"../../gain.xml", folder.GetPath() + "/inner", ""},
        {"gain.xml", elsewhere.GetPath(), ""},
        {"gain.xml", "", ""},  // the skin's own folder
        {skinFolder + "/skin.xml", "", ""},
        {"out/gain.xml", folder.GetPath(), ""},
        {"link.xml", folder.GetPath(), ""},
    };
    for (const auto& c : cases)
    {
        // Cleared before Make, so a message from connecting counts as well as one from running.
        log.messages.clear();
        auto action = Make(factory, {{"object_id", "gain"}, {"file_path", c.path}, {"root_path", c.root}});
        ActionsTest::RunByUser(*action);
        if (!c.written.empty())
        {
            EXPECT_NE(ReadText(c.written).find("content=\"0.5"), std::string::npos) << c.path;
            EXPECT_TRUE(log.messages.empty()) << c.path;
        }
        else
        {
            // Stops the test here if the count is wrong, because the next line reads the first
            // message.
            ASSERT_EQ(log.messages.size(), 1u) << c.path;
            // Searching backwards from position 0 can match only at the start of the text, so this
            // is a test for the prefix.
            EXPECT_EQ(log.messages[0].text.rfind("SaveObject: ", 0), 0u) << log.messages[0].text;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.GetPath()));
    EXPECT_EQ(ReadText(skinFolder + "/skin.xml"), "<SKIN/>");
    EXPECT_FALSE(std::filesystem::exists(skinFolder + "/gain.xml"));
    // A writer that replaced the name instead of following it would have turned the link into a
    // plain file.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.GetPath() + "/link.xml"));

    // Nothing is missing at execution either: an unknown object is reported while connecting only.
    bool connected = true;
    // The flag starts true, so reading false afterwards proves that Connect reported the unknown
    // object.
    auto missing = Make(factory, {{"object_id", "nothing"}, {"file_path", folder.GetPath() + "/missing.xml"}},
                        &connected);
    EXPECT_FALSE(connected);
    // Drops what connecting logged, so that the check below sees only what running the unconnected
    // action says.
    log.messages.clear();
    ActionsTest::RunByUser(*missing);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_FALSE(std::filesystem::exists(folder.GetPath() + "/missing.xml"));
}

TEST_F(ObjectActions, SaveDialogWritesTheChosenFileAndAFailedSaveKeepsTheOldOne)
{
    AddParam("gain", 0.75);
    // Starts at -1, which is neither the 1 of success nor the 0 of failure, so any write to it
    // shows.
    AddParam("result", -1);
    CLaunchObjectSaveDialogActionFactory factory;
    bool connected = false;
    auto action = Make(factory,
                       {{"object_id", "gain"}, {"file_types", "*.gex"}, {"result_param_id", "result"}, {"title", "Save"}},
                       &connected);
    ASSERT_TRUE(connected);
    // The extension comes from the file type pattern: "*.gex" gives "gex".
    EXPECT_STREQ(dynamic_cast<CLaunchObjectSaveDialogAction*>(action.get())->GetDefaultExtension(), "gex");
    auto* result = FindObjectById<DataModel::ICaptureParam>(model.GetObjects(), "result", false);

    // The user's choice is the grant: the file is written wherever the user chose it.
    CScratchFolder elsewhere;
    const std::string chosen = elsewhere.GetPath() + "/mine.gex";
    // The answer must be queued before the run, which shows the dialog and takes it.
    responder.QueueTexts({chosen.c_str()});
    ActionsTest::RunByUser(*action);
    ASSERT_NE(responder.GetLastRecord(), nullptr);
    EXPECT_EQ(responder.GetLastRecord()->kind, GUI::CGUITestRecord::kSaveFileDialog);
    EXPECT_DOUBLE_EQ(result->GetValue(), 1);
    ASSERT_TRUE(std::filesystem::exists(chosen));
    EXPECT_NE(ReadText(chosen).find("content=\"0.75"), std::string::npos);

    // A value that cannot be written leaves the old file as it was; the result is 0.
    auto* broken = new Runtime::CDynamicObject;
    // This object offers the constant parameter interface and nothing else; saving it is expected
    // to fail.
    broken->AddInterface(new Core::TOwnership<DataModel::IConstCaptureParam>(new DataModel::Objects::CCaptureParam, true),
                         DataModel::IConstCaptureParam::kTypeId);
    ASSERT_TRUE(model.GetObjects().Add("broken", broken, true));
    auto failing = Make(factory, {{"object_id", "broken"}, {"result_param_id", "result"}});
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the action runs.
    std::ofstream(chosen) << "old content";
    responder.QueueTexts({chosen.c_str()});
    ActionsTest::RunByUser(*failing);
    EXPECT_EQ(ReadText(chosen), "old content");
    EXPECT_DOUBLE_EQ(result->GetValue(), 0);

    // Cancelled: 0, nothing written.
    result->SetValue(1);
    // An index of -1 cancels the dialog. The result was put back to 1 just above, since the failed
    // save had already left the 0 that is expected here.
    responder.QueueIndex(-1);
    ActionsTest::RunByUser(*action);
    EXPECT_DOUBLE_EQ(result->GetValue(), 0);
}

TEST_F(ObjectActions, LoadDialogReadsTheChosenExportFile)
{
    auto* gain = AddParam("gain", 0.5);
    AddParam("result", -1);
    // Outside every folder of the skin's: the user's choice is the grant.
    CScratchFolder elsewhere;
    const std::string path = elsewhere.GetPath() + "/saved.xml";
    // The file is written by the helper and not through a save dialog, so only the loading side is
    // under test.
    ASSERT_TRUE(WriteExportFile(*model.GetObjects().Find("gain"), path.c_str(), "", ""));
    // Differs from the saved 0.5, so the value checked below must have been read from the file.
    gain->SetValue(-0.5);
    CLaunchObjectLoadDialogActionFactory factory;
    auto action = Make(factory, {{"object_id", "gain"}, {"result_param_id", "result"}});
    responder.QueueTexts({path.c_str()});
    ActionsTest::RunByUser(*action);
    EXPECT_EQ(responder.GetLastRecord()->kind, GUI::CGUITestRecord::kOpenFileDialog);
    EXPECT_DOUBLE_EQ(gain->GetValue(), 0.5);
    EXPECT_DOUBLE_EQ(FindObjectById<DataModel::ICaptureParam>(model.GetObjects(), "result", false)->GetValue(), 1);
}

TEST_F(ObjectActions, PastingACurveIntoAParameterShowsThePasteError)
{
    // The clipboard belongs to the window system, so a display is needed before it is used.
    TARSK_REQUIRE_XVFB();
    ASSERT_TRUE(System::CClipboard::GetInstance().IsAvailable());
    // Stands at 1 so that a paste that lowers it and forgets to raise it again is noticed below.
    AddParam("alive", 1, 0, 1);
    auto* gain = AddParam("gain", 0.5);
    auto* other = AddParam("other", 2);
    AddCurve("shape", 0.3);
    auto* target = AddCurve("target", 0.9);

    CCopyObjectActionFactory copyFactory;
    CPasteObjectActionFactory pasteFactory;
    auto copyCurve = Make(copyFactory, {{"object_id", "shape"}});
    ActionsTest::RunByUser(*copyCurve);

    // This action is run twice: it fails while a curve is on the clipboard and succeeds once a
    // parameter has replaced it.
    auto pasteParam = Make(pasteFactory, {{"object_id", "gain"}});
    ActionsTest::RunByUser(*pasteParam);
    ASSERT_EQ(responder.GetRecords().size(), 1u);
    EXPECT_STREQ(responder.GetRecords()[0].text.GetCString(), "Could not paste data from clipboard.");
    EXPECT_STREQ(responder.GetRecords()[0].title.GetCString(), "Paste Error");
    EXPECT_DOUBLE_EQ(gain->GetValue(), 0.5);

    // Into another curve it replaces the function; "alive" is back to 1 afterwards.
    responder.ClearRecords();
    auto pasteCurve = Make(pasteFactory, {{"object_id", "target"}});
    ActionsTest::RunByUser(*pasteCurve);
    EXPECT_TRUE(responder.GetRecords().empty());
    // The target was created with 0.9, so 0.3 shows that the function came from the copied curve.
    EXPECT_DOUBLE_EQ(target->GetValue().Evaluate(0.0), 0.3);
    EXPECT_DOUBLE_EQ(FindObjectById<DataModel::ICaptureParam>(model.GetObjects(), "alive", false)->GetValue(), 1);

    // A parameter pasted into a parameter.
    auto copyParam = Make(copyFactory, {{"object_id", "other"}});
    ActionsTest::RunByUser(*copyParam);
    // The clipboard is read at each run, so the action that failed before needs no new connection.
    ActionsTest::RunByUser(*pasteParam);
    EXPECT_TRUE(responder.GetRecords().empty());
    EXPECT_DOUBLE_EQ(gain->GetValue(), other->GetValue());
}

TEST_F(ObjectActions, EnabledParameterFollowsTheClipboardWithoutEndingTheUsersGesture)
{
    TARSK_REQUIRE_XVFB();
    ASSERT_TRUE(System::CClipboard::GetInstance().IsAvailable());
    AddParam("alive", 1, 0, 1);
    AddParam("gain", 0.5);
    AddCurve("shape", 0.3);
    // The name is the action's id attribute, "paste", with ".enabled" added. It is exposed before
    // the action is made, so that connecting can find it.
    auto* enabled = AddParam("paste.enabled", -1, 0, 1);

    CCopyObjectActionFactory copyFactory;
    auto copyCurve = Make(copyFactory, {{"object_id", "shape"}});
    ActionsTest::RunByUser(*copyCurve);

    CPasteObjectActionFactory pasteFactory;
    auto paste = Make(pasteFactory, {{"object_id", "gain"}, {"id", "paste"}, {"applicative_type", "gains"}});
    EXPECT_EQ(timers.GetOnlyPeriod(), CPasteObjectAction::kPollPeriodMs);
    // No time has passed yet, so the value was already set while connecting and not by the first
    // poll.
    EXPECT_DOUBLE_EQ(enabled->GetValue(), 0) << "a curve cannot go into a parameter";

    // The user holds the parameter in a gesture while a matching copy arrives.
    enabled->BeginCapture();
    auto copyGain = Make(copyFactory, {{"object_id", "gain"}, {"applicative_type", "gains"}});
    ActionsTest::RunByUser(*copyGain);
    // One period is enough for the poll to see the new clipboard content.
    timers.Advance(CPasteObjectAction::kPollPeriodMs);
    EXPECT_DOUBLE_EQ(enabled->GetValue(), 1);
    // The poll writes the parameter without a capture of its own; ending one here would cut off
    // the user's gesture.
    EXPECT_TRUE(enabled->IsCaptured()) << "the user's gesture goes on";
    enabled->EndCapture();
    EXPECT_FALSE(enabled->IsCaptured());

    // Another applicative type cannot be pasted.
    auto copyOther = Make(copyFactory, {{"object_id", "gain"}, {"applicative_type", "levels"}});
    ActionsTest::RunByUser(*copyOther);
    // The object and its data type are the same as before; only "levels" in place of "gains" makes
    // the poll turn the parameter back to 0.
    timers.Advance(CPasteObjectAction::kPollPeriodMs);
    EXPECT_DOUBLE_EQ(enabled->GetValue(), 0);
    EXPECT_FALSE(enabled->IsCaptured());

    paste->Disconnect();
    // A timer left behind would go on polling for an action that is no longer connected.
    EXPECT_EQ(timers.GetTimersCount(), 0);
}

}  // namespace
