/*
 * Tests how a model document is loaded against the plug-in's record, and which defines the record
 * yields for markup. The define tests fill an attribute list from a record and compare it by name.
 * The loading tests copy a fixture into a temporary folder, load it into a model next to a shared
 * one, and look up which objects arrived. Manual timers drive the links, so a value moves along a
 * link only when the test advances them. A last case loads plain model files without any record.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ModelTestSupport.h"
#include "PublicationTestSupport.h"
#include "SkinEngine/SkinModel.h"
#include "StereoCoreFixture.h"
#include "core/NamedAttributes.h"
#include "datamodel/CaptureObjects.h"
#include "plugin-ui/publication/PluginModelLoading.h"
#include "plugin/AudioPluginDataPath.h"

namespace PublicationTest
{
namespace
{

using Tarsk::AppEngine::CSkinModel;
using ModelTest::CTempFolder;

std::string DataFolder()
{
    // The returned array belongs to the caller, so the smart pointer frees it once the text is
    // copied; a null result becomes an empty string.
    std::unique_ptr<char[]> folder(GetPluginDataFolderPath());
    return folder ? folder.get() : "";
}

TEST(PluginDefines, TheStereoPluginIsDescribedToMarkup)
{
    SStereoCore stereo;
    Containers::CNamedAttributes defines;
    // A value set beforehand shows that SetPluginDefines replaces an existing define and does not
    // keep the old one.
    defines.SetValue("PLUGIN_NAME", "stale");
    SetPluginDefines(stereo.core->GetGUIConnections(), defines);

    struct SCase
    {
        const char* name;
        std::string value;
    };
    for (const SCase& c : {SCase{"PLUGIN_NAME", "Varnhold's Fulminor"}, SCase{"PLUGIN_VERSION", "1.11"},
                           SCase{"PLUGIN_MANUFACTURER", "Varnhold Audio"},
                           SCase{"PLUGIN_INPUT_PARAMS_COUNT", "89"}, SCase{"PLUGIN_DATA_PATH", DataFolder()},
                           SCase{"PLUGIN_AUDIO_INPUTS_COUNT", "4"}, SCase{"PLUGIN_AUDIO_OUTPUTS_COUNT", "2"},
                           SCase{"PLUGIN_USER_DOCUMENTS_PATH", stereo.root + "/user/"},
                           SCase{"PLUGIN_OUTPUT_PARAMS_COUNT", "0"}})
        EXPECT_STREQ(c.value.c_str(), defines.GetValue(c.name)) << c.name;
    // The table compares the data path with this same function's result, so an empty folder name
    // has to be ruled out separately.
    EXPECT_FALSE(DataFolder().empty());
    EXPECT_NE(nullptr, defines.GetValue("PLUGIN_COPYRIGHT"));
    EXPECT_NE(nullptr, defines.GetValue("PLUGIN_PRIVATE_OUTPUT_PARAMS_COUNT"));
}

TEST(PluginDefines, MissingPartsOfTheRecordLeaveTheirDefinesOutOrCountZero)
{
    // The record is thinned in two ways: options leave parts out when it is built, and two
    // pointers are cleared afterwards.
    CTestRecord::SOptions options;
    options.processInfo = false;
    options.objects = false;
    CTestRecord source(options);
    source.record.m_outputCurves = nullptr;
    source.record.m_productInfo = nullptr;
    Containers::CNamedAttributes defines;
    SetPluginDefines(source.record, defines);

    EXPECT_STREQ("0", defines.GetValue("PLUGIN_OUTPUT_CURVES_COUNT"));
    EXPECT_STREQ("3", defines.GetValue("PLUGIN_INPUT_PARAMS_COUNT"));
    for (const char* absent : {"PLUGIN_AUDIO_INPUTS_COUNT", "PLUGIN_AUDIO_OUTPUTS_COUNT", "PLUGIN_NAME",
                               "PLUGIN_VERSION", "PLUGIN_COPYRIGHT", "PLUGIN_MANUFACTURER",
                               "PLUGIN_USER_DOCUMENTS_PATH"})
        EXPECT_EQ(nullptr, defines.GetValue(absent)) << absent;
    EXPECT_STREQ(DataFolder().c_str(), defines.GetValue("PLUGIN_DATA_PATH")) << "always set";
    // Of 17 defines, the seven names listed above are absent, which leaves 10; adding a define
    // changes the 17.
    EXPECT_EQ(17 - 7, defines.GetCount());
}

// The plug-in model, a shared model named "shared" with an exposed parameter "gain", both on this thread.
struct SLoading
{
    SLoading() : model(&timers, nullptr, nullptr, &log), shared(&timers, nullptr, nullptr, nullptr)
    {
        shared.SetName("shared");
        gain = new DataModel::Objects::CCaptureParam();
        gain->GetInfo().SetMax(10.0);
        shared.ExposeParam("gain", gain, nullptr, 1);
        shared.AddExposedObject("gain", nullptr);
    }
    // Members are destroyed in reverse order, so shared, change and state would go before model.
    // Destroying the model's objects here, while all members still exist, keeps them from
    // outliving what they may refer to.
    ~SLoading() { model.DestroyObjects(); }

    bool Load(const char* fixture)
    {
        // Each load copies the fixture to the same name in the folder, so a second load in one
        // test overwrites the first file.
        const std::string path = folder.CopyFixture(fixture, "model.model");
        return LoadPluginModel(path.c_str(), model, source.record, &log, &change, &state, &shared, nullptr);
    }
    int32_t ObjectCount()
    {
        // The iterator is owned here, and First answers false for an empty collection, so the
        // count is then 0.
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(model.GetObjects().CreateNamesIterator());
        int32_t count = 0;
        for (bool more = names->First(); more; more = names->Next())
            ++count;
        return count;
    }

    TarskTest::CManualTimerProvider timers;
    CoreUtilities::CMemMessageLog log;
    CTestRecord source;
    CSkinModel model;
    CSkinModel shared;
    DataModel::Objects::CCaptureParam* gain = nullptr;
    CCountingCommand change;
    CCountingCommand state;
    CTempFolder folder;
};

TEST(PluginModelLoading, ADocumentGetsOnlyThePluginObjectsItRefersToAndFindsTheSharedModels)
{
    SLoading f;
    ASSERT_TRUE(f.Load("input0-and-shared.model")) << ::testing::PrintToString(
        ModelTest::MessagesOf(f.log, Core::IMessageLog::kError));
    EXPECT_STREQ("plugin", f.model.GetName());
    for (const char* present : {"dsp.input0", "midi.last_message", "shared.gain"})
        EXPECT_NE(nullptr, f.model.GetObjects().Find(present)) << present;
    for (const char* absent : {"dsp.input0.paused", "dsp.input1", "dsp.output0", "dsp.sample_rate", "dsp.input_curve0",
                               "midi.input0.cc", "shared.hidden"})
        EXPECT_EQ(nullptr, f.model.GetObjects().Find(absent)) << absent;
    // Pointer equality is the point: a wrapper with the same value would pass a lookup by name but
    // not this check.
    EXPECT_EQ(f.model.GetObjects().Find("shared.gain"), f.shared.GetObjects().Find("gain"))
        << "the shared object itself, no proxy";

    // The link runs: the plug-in's input reaches the shared parameter.
    auto* input = Runtime::QueryInterface<DataModel::ICaptureParam>(f.model.GetObjects().Find("dsp.input0"));
    ASSERT_NE(nullptr, input);
    // 7.5 lies within the gain's maximum of 10, so the shared parameter can take it unclipped. The
    // final check compares with what the input reads back, which also holds if the input adjusts
    // the value.
    input->SetValue(7.5);
    f.timers.Advance(50);
    EXPECT_DOUBLE_EQ(input->GetValue(), f.gain->GetValue());
}

TEST(PluginModelLoading, AFailingPreParseAnswersFalseAndLeavesTheModelEmpty)
{
    SLoading f;
    EXPECT_FALSE(f.Load("broken.model"));
    // A load that fails must not leave some of its objects behind, so the count has to be 0 and
    // not merely small.
    EXPECT_EQ(0, f.ObjectCount());
    EXPECT_GT(f.log.GetCountOfKind(Core::IMessageLog::kError), 0);
}

TEST(PluginModelLoading, APlainModelFileGetsNoPluginObjectAndNoDefine)
{
    CTempFolder folder;
    // The document asks for both things a plain load does not supply: a define in its id and
    // plug-in objects in its link.
    const std::string path = folder.Write("m.model", "<MODEL id=\"$PLUGIN_NAME$\"><PARAM_LINK from=\"dsp.input0\" "
                                                     "to=\"dsp.input1\"/></MODEL>");
    CoreUtilities::CMemMessageLog log;
    CSkinModel model(nullptr, nullptr, nullptr, &log);
    EXPECT_FALSE(AppEngine::LoadModelFile(path.c_str(), model, &log)) << "nothing publishes dsp.input0 here";
    EXPECT_EQ(nullptr, model.GetObjects().Find("dsp.input0"));
    EXPECT_STRNE("Varnhold's Fulminor", model.GetName());

    const std::string empty = folder.Write("e.model", "<MODEL id=\"global\"/>");
    // The same model is used again after the failed load, so this also shows that the failure does
    // not block a later one.
    EXPECT_TRUE(AppEngine::LoadModelFile(empty.c_str(), model, &log));
    EXPECT_STREQ("global", model.GetName());
}

}  // namespace
}  // namespace PublicationTest
