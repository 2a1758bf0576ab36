#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "PublicationTestSupport.h"
#include "effect/Fulminor.h"
#include "plugin/AudioPluginConfig.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/AudioPluginInternals.h"

namespace PublicationTest
{
namespace
{

// The core's folders below one temporary folder of the test home.
class CCorePaths : public CAudioPluginFilePathsBase
{
public:
    explicit CCorePaths(const std::string& root)
    {
        for (const char* folder : {"/factory", "/factory/Presets", "/user", "/user/Presets", "/prefs"})
            ::mkdir((root + folder).c_str(), 0700);
        m_factoryDataFolder = (root + "/factory").c_str();
        m_factoryPresetsFolder = (root + "/factory/Presets/").c_str();
        m_userDataFolder = (root + "/user/").c_str();
        m_userPresetsFolder = (root + "/user/Presets/").c_str();
        m_preferencesFolder = (root + "/prefs/").c_str();
        m_globalSettingsFile = (root + "/prefs/global.pref").c_str();
    }
};

std::string MakeCoreFolder()
{
    std::string pattern = std::string(getenv("HOME")) + "/core-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// The stereo plug-in's core, connected to host parameter objects as the wrapper connects it.
struct SStereoCore
{
    SStereoCore() : root(MakeCoreFolder()), config(root)
    {
        AudioPluginDescription description;
        description.processor = new PluginsFilters::CStereoFulminor();
        Audio::DSP::CFilterInitConfig init;
        init.variationFrames = 2;
        description.processor->Initialize(init, 44100.0);
        core = std::make_unique<CAudioPluginInternals>(description, config);
        const Audio::DSP::IConstParamInfos& inputInfos = core->GetInputParamsInfo();
        for (int32_t i = 0; i < inputInfos.GetCount(); ++i)
            inputs.items.push_back(MakeHostParam(inputInfos.Get(i)));
        const Audio::DSP::IConstParamInfos& outputInfos = core->GetOutputParamsInfo();
        for (int32_t i = 0; i < outputInfos.GetCount(); ++i)
            outputs.items.push_back(MakeHostParam(outputInfos.Get(i)));
        core->Connect(&inputs, &outputs, nullptr, &outputsUpdated);
        Audio::DSP::CFilterInitConfig setup;
        setup.maxBlockSize = 256;
        core->Setup(setup, 48000.0);
    }
    ~SStereoCore()
    {
        core.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    static std::unique_ptr<DataModel::Objects::CMTCaptureParam> MakeHostParam(
        const DataModel::Objects::IConstParamInfo& info)
    {
        auto param = std::make_unique<DataModel::Objects::CMTCaptureParam>(nullptr);
        param->GetInfo().CopyFrom(info);
        param->SetValue(info.GetDefault());
        return param;
    }

    std::string root;
    TAudioPluginConfig<CCorePaths> config;
    CParams inputs;
    CConstParams outputs;
    CCountingCommand outputsUpdated;
    std::unique_ptr<CAudioPluginInternals> core;
};

TEST(PluginCorePublication, TheStereoCoresRecordIsPublishedAndOutlivesTheModel)
{
    SStereoCore stereo;
    const IPluginGUIConnections& record = stereo.core->GetGUIConnections();
    Core::IEventProvider* driveEvent = stereo.inputs.At(1).GetValueChangedEventProvider();
    const int32_t listenersBefore = ListenersOf(driveEvent);
    {
        SModelFixture f;
        f.ExposePluginObjectsInto(record, nullptr, false);
        DataModel::ICaptureParam* bypass = f.Param("dsp.input0");
        ASSERT_NE(nullptr, bypass);
        EXPECT_STREQ("Bypass", bypass->GetInfo().GetName());
        EXPECT_NE(nullptr, f.Find("dsp.input88"));
        EXPECT_NE(nullptr, f.Find("dsp.input88.paused"));
        EXPECT_EQ(nullptr, f.Find("dsp.input89"));
        EXPECT_NE(nullptr, f.Find("midi.input88.cc"));
        EXPECT_STREQ("Bypass Enabled", f.Param("midi.input0.enabled")->GetInfo().GetName());
        EXPECT_EQ(48000.0, f.ConstParam("dsp.sample_rate")->GetValue());
        EXPECT_EQ(256.0, f.ConstParam("dsp.max_block_size")->GetValue());
        EXPECT_EQ(4.0, f.ConstParam("dsp.connected_inputs_count")->GetInfo().GetMax());

        // An edit in the skin reaches the host parameter at once; a host change shows at the next tick.
        DataModel::ICaptureParam* drive = f.Param("dsp.input1");
        const DataModel::Objects::IConstParamInfo& driveInfo = drive->GetInfo();
        const double target = driveInfo.GetMax();
        drive->SetValue(target);
        EXPECT_EQ(target, stereo.inputs.At(1).GetValue());
        stereo.inputs.At(1).SetValue(driveInfo.GetMin());
        EXPECT_EQ(target, drive->GetValue());
        f.timers.Advance(50);
        EXPECT_EQ(driveInfo.GetMin(), drive->GetValue());
        EXPECT_GT(ListenersOf(driveEvent), listenersBefore);
    }
    // The model took everything with it; the core's objects are still there and work.
    EXPECT_EQ(listenersBefore, ListenersOf(driveEvent));
    stereo.inputs.At(1).SetValue(stereo.inputs.At(1).GetInfo().GetDefault());
    stereo.core->GetMIDIController().GetInputSettings().Get(88).SetNumber(20);
    EXPECT_EQ(20, stereo.core->GetMIDIController().GetInputSettings().Get(88).GetNumber());
}

}  // namespace
}  // namespace PublicationTest
