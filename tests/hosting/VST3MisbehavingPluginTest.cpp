// Hosted VST3 plug-ins that misbehave (the test module told to): a kilobyte of text past every text field
// and string it is given, and a throw from any call. The host reads every text within its buffer (the
// sanitizers watch), refuses a plug-in that throws and names the call (nothing more of it is called but what
// lets it go), and a slot keeps the state its plug-in last gave.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/MemDataObject.h"
#include "hosting/HostedPluginGuard.h"
#include "hosting/vst3/VST3PluginAdapter.h"
#include "hosting/vst3/VST3PluginPropertyValue.h"
#include "tests/hosting/StreamsHelper.h"
#include "tests/hosting/VST3PluginSupport.h"

namespace
{
using namespace Steinberg;
using Tarsk::Audio::VST3Host::ClassIdToText;
using Tarsk::Audio::VST3Host::CVST3PluginAdapter;
using Tarsk::Audio::VST3Host::CVST3PluginPropertyValue;
using Tarsk::Serialization::CMemDataObject;
using VST3TestModule::ParamSpec;

FUID MisbehavingEchoClass()
{
    return FUID(VST3TestModule::kProcessorCid.bytes);
}

ParamSpec MisbehavingParam(Vst::ParamID id, const char* title,
                           int32_t flags = Vst::ParameterInfo::kCanAutomate, int32_t steps = 0)
{
    ParamSpec param;
    param.id = id;
    param.title = title;
    param.units = "dB";
    param.flags = flags;
    param.stepCount = steps;
    return param;
}

class VST3MisbehavingPlugin : public VST3PluginSupport::CInstalledModules
{
protected:
    void SetUp() override
    {
        CInstalledModules::SetUp();
        // A parameter, and programs of the root unit through a program-change parameter.
        Echo().params = {MisbehavingParam(1, "Gain"),
                         MisbehavingParam(2, "Program", Vst::ParameterInfo::kIsProgramChange, 2)};
    }
    VST3TestModule::Config& Echo() { return Config("TestEcho"); }
    VST3TestModule::CallLog& EchoLog() { return Log("TestEcho"); }
    std::unique_ptr<CVST3PluginAdapter> Create(std::string* refusal = nullptr, std::string* failure = nullptr)
    {
        return std::unique_ptr<CVST3PluginAdapter>(
            CVST3PluginAdapter::Create(Bundle("TestEcho").c_str(), MisbehavingEchoClass(), refusal, failure));
    }

    // Everything a host asks of a plug-in without its editor, once: set-up, blocks, bypass, parameters
    // (texts both ways, values, ranges), programs, preset files, the state.
    void Exercise(CVST3PluginAdapter& adapter)
    {
        auto& processor = adapter.GetVST3Processor();
        Tarsk::Audio::DSP::CFilterInitConfig config;
        config.maxBlockSize = 64;
        processor.Initialize(config, 48000.0);
        HostingTest::CChannels inputs(2, 64), outputs(2, 64);
        inputs.Set(0, std::vector<float>(64, 0.5f));
        inputs.Set(1, std::vector<float>(64, 0.5f));
        Tarsk::Audio::DSP::CProcessBlock block;
        block.inputs = &inputs.List();
        block.outputs = &outputs.List();
        block.framesCount = 64;
        processor.Process(block);
        processor.OnTimer();
        processor.SetBypass(true);
        processor.IsBypassed();
        processor.SetBypass(false);
        processor.GetLatency();
        processor.GetTailSize();
        auto& params = processor.GetParams();
        for (int32_t i = 0; i < params.GetCount(); ++i)
        {
            auto& param = params.Get(i);
            param.SetValue(0.25);
            const auto& info = param.GetInfo();
            char* text = nullptr;
            info.GetValueToText()->ValueToText(&text, param.GetValue());
            EXPECT_TRUE(text && std::string(text).size() <= 4 * 128);
            double value = 0;
            info.GetValueToText()->TextToValue(text ? text : "", &value);
            delete[] text;
            info.GetMin();
            info.GetMax();
            info.GetDefault();
            info.GetPositionMapper()->ValueToPosition(0.5);
        }
        auto& presets = adapter.GetPresets();
        for (int32_t i = 0; i < presets.GetCount(); ++i)
            presets.Get(i).Load();
        const std::string path = m_home + "/echo.vstpreset";
        if (adapter.GetFileSaver()->SaveFile(path.c_str()))
            adapter.GetFileLoader()->LoadFile(path.c_str());
        CMemDataObject state;
        if (adapter.Serialize(state))
            adapter.DeSerialize(state);
        processor.Process(block);
        processor.Stop();
        m_outputs = outputs.Samples(0);
    }

    std::vector<float> m_outputs;
};

// A kilobyte of text past every field and string the plug-in writes: what the host keeps is each text
// within its field, and the plug-in still runs, saves and restores.
TEST_F(VST3MisbehavingPlugin, KilobyteTextsAreReadWithinTheirFields)
{
    Echo().longTexts = true;
    const auto listed = CVST3PluginAdapter::ListPlugins(Bundle("TestEcho").c_str());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(std::string(listed[0].name.GetCString()), std::string(64, 'L'));
    auto adapter = Create();
    ASSERT_NE(adapter, nullptr);
    const auto& info = adapter->GetProductInfo();
    EXPECT_EQ(std::string(info.GetName()), std::string(64, 'L'));
    EXPECT_EQ(std::string(info.GetVendor()), std::string(64, 'L'));
    EXPECT_STREQ(info.GetVersion(), "1.0.0");
    auto& params = adapter->GetProcessor()->GetParams();
    ASSERT_GE(params.GetCount(), 1);
    EXPECT_EQ(std::string(params.Get(0).GetInfo().GetName()), std::string(127, 'L'));
    EXPECT_EQ(std::string(params.Get(0).GetInfo().GetUnit()), std::string(127, 'L'));
    char* text = nullptr;
    params.Get(0).GetInfo().GetValueToText()->ValueToText(&text, 0.5);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), std::string(128, 'L'));
    delete[] text;
    ASSERT_EQ(adapter->GetPresets().GetCount(), 3);
    EXPECT_EQ(std::string(adapter->GetPresets().Get(2).GetName()), std::string(128, 'L'));

    Exercise(*adapter);
    EXPECT_FALSE(adapter->GetGuard()->IsRefused());
    EXPECT_EQ(m_outputs, std::vector<float>(64, 0.5f)) << "it still runs";
}

// Every call of the host into the plug-in once it is created (the editor's are the editor window's test):
// a throw refuses the plug-in naming the call; one made while it is created refuses the load, saying so.
// The host goes on, the refused plug-in is called no more, and its outputs are silent.
TEST_F(VST3MisbehavingPlugin, AThrowFromAnyCallRefusesThePluginAndNamesTheCall)
{
    struct SCase
    {
        const char* thrown;  // the module's name of the call
        const char* named;   // what the host says, when the plug-in was created; empty: refused at creation
    };
    const SCase cases[] = {
        {"getParameterInfo", ""},
        {"getLatencySamples", ""},
        {"getProgramName", ""},
        {"setComponentState", ""},
        {"getState", ""},
        {"setupProcessing", "IAudioProcessor::setupProcessing"},
        {"setActive", "IComponent::setActive"},
        {"activateBus", "IComponent::activateBus"},
        {"setProcessing", "IAudioProcessor::setProcessing"},
        {"process", "IAudioProcessor::process"},
        {"getParamStringByValue", "IEditController::getParamStringByValue"},
        {"getParamValueByString", "IEditController::getParamValueByString"},
        {"setParamNormalized", "IEditController::setParamNormalized"},
        {"plainParamToNormalized", "IEditController::plainParamToNormalized"},
        {"controller.getState", "IEditController::getState"},
        {"setState", "IComponent::setState"},
        {"controller.setState", "IEditController::setState"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.thrown);
        Echo().throwFrom = c.thrown;
        std::string refusal, failure;
        {
            auto adapter = Create(&refusal, &failure);
            const std::string words = std::string("the test module fails in ") + c.thrown;
            if (!*c.named)
            {
                EXPECT_EQ(adapter, nullptr);
                EXPECT_NE(failure.find(words), std::string::npos) << failure;
                EXPECT_NE(refusal.find(" failed: " + words), std::string::npos) << refusal;
                EXPECT_EQ(EchoLog().instances.load(), 0) << "everything given back";
                continue;
            }
            ASSERT_NE(adapter, nullptr) << refusal;
            Exercise(*adapter);
            Tarsk::Audio::PluginHost::CHostedPluginGuard& guard = *adapter->GetGuard();
            ASSERT_TRUE(guard.IsRefused());
            EXPECT_EQ(guard.GetFailure(), words + " (in " + c.named + ")");
            EXPECT_TRUE(adapter->GetVST3Processor().HasFailed());

            // Called no more: the same work again reaches nothing of it, and its outputs are silent.
            const size_t calls = EchoLog().calls.size(), blocks = EchoLog().blockSizes.size();
            Exercise(*adapter);
            EXPECT_EQ(EchoLog().calls.size(), calls);
            EXPECT_EQ(EchoLog().blockSizes.size(), blocks);
            EXPECT_EQ(m_outputs, std::vector<float>(64, 0.0f)) << "silent";
            EXPECT_FALSE(adapter->GetFileSaver()->SaveFile((m_home + "/after.vstpreset").c_str()));
            EXPECT_NE(adapter->GetFileSaver()->GetSaveError().find(words + " (in " + c.named + ")"),
                      std::string::npos)
                << adapter->GetFileSaver()->GetSaveError();
            CMemDataObject state;
            EXPECT_FALSE(adapter->Serialize(state));
            EXPECT_EQ(adapter->GetStateFailure(), words + " (in " + c.named + ")");
        }
        EXPECT_EQ(EchoLog().instances.load(), 0) << "everything given back, refused or not";
    }
}

// A plug-in that throws while the project is saved is refused: the project keeps the slot and the state the
// plug-in last gave (here, the one it was restored with); let go, the slot says why; read again, the slot
// loads it with that state.
TEST_F(VST3MisbehavingPlugin, AThrowWhenTheStateIsTakenKeepsTheStateLastGiven)
{
    const std::string key = "plugin" + ClassIdToText(MisbehavingEchoClass());
    CMemDataObject stored;
    stored.WriteString("path", CVST3PluginPropertyValue::MakeStoredPath(Bundle("TestEcho").c_str()).c_str());
    stored.WriteString("pluginID", ClassIdToText(MisbehavingEchoClass()).c_str());
    stored.WriteBool("savedState", true);
    stored.WriteObject(key.c_str(), VST3PluginSupport::MakeState(42));
    stored.WriteString("pluginName", "Stored Echo");

    CVST3PluginPropertyValue value;
    ASSERT_TRUE(value.DeSerialize(stored));
    ASSERT_NE(value.GetPlugin(), nullptr);
    EXPECT_EQ(Echo().stateValue, 42);
    Echo().stateValue = 7;  // what it would give now
    Echo().throwFrom = "getState";
    CMemDataObject written;
    ASSERT_TRUE(value.Serialize(written));
    EXPECT_EQ(VST3PluginSupport::StoredValue(written, key.c_str()), 42);
    ASSERT_TRUE(value.IsPluginRefused());
    EXPECT_TRUE(value.LetGoOfRefusedPlugin());
    EXPECT_EQ(value.GetPlugin(), nullptr);
    EXPECT_EQ(value.GetLoadError(),
              "Test Echo failed: the test module fails in getState (in IComponent::getState).");
    CMemDataObject kept;
    ASSERT_TRUE(value.Serialize(kept));
    EXPECT_EQ(VST3PluginSupport::StoredValue(kept, key.c_str()), 42);

    Echo().throwFrom.clear();
    Echo().stateValue = 0;
    CVST3PluginPropertyValue reopened;
    EXPECT_TRUE(reopened.DeSerialize(kept));
    ASSERT_NE(reopened.GetPlugin(), nullptr);
    EXPECT_EQ(Echo().stateValue, 42);
}

}  // namespace
