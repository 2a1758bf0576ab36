#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ActionsTestSupport.h"
#include "SkinEngine/SkinGesture.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureInterfaces.h"
#include "core/XmlDataObject.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/MetaDataValueSerializer.h"
#include "datamodel/ModelDynamicObjectBuilder.h"
#include "gui/GUITestResponder.h"
#include "tests/support/OpenCommandStandIn.h"
#include "widgets/GUIActionFactories.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ActionsTest::CRecordingLog;
using ActionsTest::CScratchFolder;

namespace
{

// A skin's MODEL names the registered types; the model connects them after the build, reports their
// lookups into the skin's log, and runs them as model actions. Only referenced (here: exposed) actions are
// built.
TEST(SkinActions, ModelDocumentCreatesConnectsAndRunsTheRegisteredTypes)
{
    CRecordingLog log;
    CSkinParser parser(&log);
    CSkinModel model(nullptr, nullptr, nullptr, &log);
    CSkinModelFactory factory(&log, &parser, &model, nullptr);
    ASSERT_TRUE(GUIActions::AddGUIActionFactories(factory));
    EXPECT_FALSE(GUIActions::AddGUIActionFactories(factory)) << "the names are taken";

    CScratchFolder folder;
    // The answer parameter starts at 3, a value neither button gives, so a written 0 or 1 stands
    // out. The save action names a curve where it needs a writable string, which is the connection
    // error expected below.
    const std::string path = folder.Write("model.xml", R"(<MODEL>
        <PARAM id="answer" min="-1" max="3" default="3"/>
        <CURVE id="shape"/>
        <ACTION type="DisplayMessageBox" id="ask" exposed="true" title="Reset" message="Reset all?" style="warning"
                button0="Yes" button1="No" close_button="button1" result_param_id="answer"/>
        <ACTION type="DisplayFileSaveDialog" id="save" exposed="true" file_path_string_id="shape"/>
        <ACTION type="DisplayFolderSelectDialog" id="pick"/>
        <ACTION type="OpenDirectory" id="show" url="."/>
        <ACTION type="DisplayFileOpenDialog" id="open"/>
        </MODEL>)");
    EXPECT_FALSE(factory.Parse(path.c_str(), true)) << "one action cannot connect";
    // Searches the whole log, so other messages may come before or after; kind and exact text must
    // match on the same message.
    bool reported = false;
    for (const ActionsTest::SLogged& message : log.messages)
        reported |= message.kind == Core::IMessageLog::kError &&
                    message.text == "shape: Unknown writable string identifier (wrong object type).";
    EXPECT_TRUE(reported);

    auto* ask = Runtime::QueryInterface<DataModel::Objects::IAction>(model.GetObjects().Find("ask"));
    ASSERT_NE(ask, nullptr);
    GUI::CGUITestResponder responder;
    // The answer has to be queued before the action runs. Index 0 stands for button0, "Yes".
    responder.QueueIndex(0);
    ActionsTest::RunByUser(*ask, GestureOwnerOf(&model));
    ASSERT_NE(responder.GetLastRecord(), nullptr);
    EXPECT_STREQ(responder.GetLastRecord()->text.GetCString(), "Reset all?");
    EXPECT_EQ(responder.GetLastRecord()->style, 3);
    // Two items for button0 and button1: close_button names one of them and adds none of its own.
    EXPECT_EQ(responder.GetLastRecord()->items.size(), 2u);
    auto* answer = Runtime::QueryInterface<DataModel::ICaptureParam>(model.GetObjects().Find("answer"));
    ASSERT_NE(answer, nullptr);
    // The index of the chosen button becomes the parameter's value, so 3 turns into 0.
    EXPECT_EQ(answer->GetValue(), 0.0);

    // Once the model lets go of its objects, the action keeps running without them.
    model.Clear();
    // This time the answer is 1. An action still connected would write 1 to the parameter; the box
    // is shown, which makes a second record, but the value stays 0.
    responder.QueueIndex(1);
    ActionsTest::RunByUser(*ask, GestureOwnerOf(&model));
    EXPECT_EQ(responder.GetRecords().size(), 2u);
    EXPECT_EQ(answer->GetValue(), 0.0);
}

// The object-loading, object-copying and address types come from markup like the others; their texts
// reach them as written.
TEST(SkinActions, ModelDocumentLoadsObjectsAndOpensAddresses)
{
    Tarsk::Tests::COpenCommandStandIn openCommand;
    CRecordingLog log;
    CSkinParser parser(&log);
    CSkinModel model(nullptr, nullptr, nullptr, &log);
    CSkinModelFactory factory(&log, &parser, &model, nullptr);
    ASSERT_TRUE(GUIActions::AddGUIActionFactories(factory));

    CScratchFolder folder;
    // An export file of a parameter at 0.5.
    DataModel::Objects::CCaptureParam source;
    // The maximum is set before the value, so that 0.5 is set within the final range.
    source.GetInfo().SetMax(1);
    source.SetValue(0.5);
    std::unique_ptr<Runtime::IDynamicObject> object(
        DataModel::CModelDynamicObjectBuilder().CreateParamDynamicObject(&source, false));
    Serialization::CXmlDataObject document("Export");
    ASSERT_TRUE(document.WriteString("data_type", "IConstCaptureParam"));
    ASSERT_TRUE(Serialization::SerializeValueWithMetaData(document, "content", object.get(), nullptr));
    // Write is used for the path it returns; SaveFile then puts the real document in place of the
    // empty text.
    const std::string exported = folder.Write("sets/half.xml", "");
    ASSERT_TRUE(document.SaveFile(exported.c_str()));

    // The raw string is closed and reopened around the folder's path, because root_path is known
    // only at run time. The string "which" holds a path relative to it, so the file loaded is
    // sets/half.xml below that folder.
    const std::string path = folder.Write("model.xml", R"(<MODEL>
        <PARAM id="gain" min="0" max="1" default="0" exposed="true"/>
        <STRING id="which" default="sets/half.xml" exposed="true"/>
        <ACTION type="LoadObject" id="load" exposed="true" object_id="gain" file_path_string_id="which"
                root_path=")" + folder.GetPath() + R"("/>
        <ACTION type="OpenUrl" id="web" exposed="true" url="https://example.org/a//b" application="Calculator"/>
        <ACTION type="CopyObject" id="copy" exposed="true" object_id="nothing"/>
        </MODEL>)");
    EXPECT_FALSE(factory.Parse(path.c_str(), true)) << "the copy action finds no object";
    bool reported = false;
    for (const ActionsTest::SLogged& message : log.messages)
        reported |= message.kind == Core::IMessageLog::kError &&
                    message.text == "nothing: Unknown identifier (object does not exist).";
    EXPECT_TRUE(reported);

    GUI::CGUITestResponder responder;
    auto* load = Runtime::QueryInterface<DataModel::Objects::IAction>(model.GetObjects().Find("load"));
    ASSERT_NE(load, nullptr);
    ActionsTest::RunByUser(*load, GestureOwnerOf(&model));
    auto* gain = Runtime::QueryInterface<DataModel::IConstCaptureParam>(model.GetObjects().Find("gain"));
    ASSERT_NE(gain, nullptr);
    // The gain was built with its default 0, so 0.5 can only have come from the export file.
    EXPECT_EQ(gain->GetValue(), 0.5);
    // The file name is taken from the connected string, so loading asks nothing and shows no
    // message.
    EXPECT_TRUE(responder.GetRecords().empty());

    auto* web = Runtime::QueryInterface<DataModel::Objects::IAction>(model.GetObjects().Find("web"));
    ASSERT_NE(web, nullptr);
    ActionsTest::RunByUser(*web, GestureOwnerOf(&model));
    // Exactly one call with one argument: the double slash in the address is kept, and the
    // application attribute does not show up in the command.
    EXPECT_EQ(openCommand.GetCalls(), (std::vector<std::vector<std::string>>{{"https://example.org/a//b"}}));

    auto* copy = Runtime::QueryInterface<DataModel::Objects::IAction>(model.GetObjects().Find("copy"));
    ASSERT_NE(copy, nullptr);
    ActionsTest::RunByUser(*copy, GestureOwnerOf(&model));  // nothing to copy: nothing happens
}

}  // namespace
