// What a hosted VST3 plug-in declares sizes the host's buffers and its search of the arrangements the plug-in
// accepts. The test module declares extremes: the host refuses what it cannot use, saying why, and searches
// any bus layout in bounded work; a plug-in that throws is refused where it threw, and its stored state is
// kept.
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/MemDataObject.h"
#include "hosting/vst3/VST3PluginAdapter.h"
#include "hosting/vst3/VST3PluginPropertyValue.h"
#include "tests/hosting/StreamsHelper.h"
#include "tests/hosting/VST3PluginSupport.h"

namespace
{
using namespace Steinberg;
using Steinberg::Vst::ParamID;
using Steinberg::Vst::SpeakerArrangement;
using Tarsk::Audio::VST3Host::ClassIdToText;
using Tarsk::Audio::VST3Host::CVST3AudioProcessor;
using Tarsk::Audio::VST3Host::CVST3PluginAdapter;
using Tarsk::Audio::VST3Host::CVST3PluginPropertyValue;
using Tarsk::Serialization::CMemDataObject;

FUID EchoClass()
{
    return FUID(VST3TestModule::kProcessorCid.bytes);
}

class VST3Declarations : public VST3PluginSupport::CInstalledModules
{
protected:
    VST3TestModule::Config& Echo() { return Config("TestEcho"); }
    VST3TestModule::CallLog& EchoLog() { return Log("TestEcho"); }
    std::unique_ptr<CVST3PluginAdapter> Create(std::string* refusal = nullptr)
    {
        return std::unique_ptr<CVST3PluginAdapter>(
            CVST3PluginAdapter::Create(Bundle("TestEcho").c_str(), EchoClass(), refusal));
    }
};

TEST_F(VST3Declarations, PluginsDeclaringMoreThanCanBeHostedAreRefusedWithTheReason)
{
    struct Case
    {
        const char* what;
        std::vector<int32_t> inputs;
        std::vector<int32_t> outputs;
        uint32_t latency;
        int32_t parameters;
        const char* refusal;  // empty: hosted
    };
    const Case cases[] = {
        {"the widest that can be hosted", {64}, {32, 32}, 192000, 16, ""},
        {"a mono bus for each channel", std::vector<int32_t>(64, 1), {2}, 0, 0, ""},
        {"no buses", {}, {}, 0, 0, ""},
        {"a bus of a thousand million channels", {1000000000}, {2}, 0, 0,
         "The plug-in declares an audio input bus of 1000000000 channels; at most 64 can be hosted."},
        {"a bus of 65 channels", {2}, {65}, 0, 0,
         "The plug-in declares an audio output bus of 65 channels; at most 64 can be hosted."},
        {"a bus of fewer than no channels", {-1}, {2}, 0, 0,
         "The plug-in declares an audio input bus of -1 channels; at most 64 can be hosted."},
        {"65 channels on two buses", {33, 32}, {2}, 0, 0,
         "The plug-in declares 65 audio input channels; at most 64 can be hosted."},
        {"65 buses", {2}, std::vector<int32_t>(65, 1), 0, 0,
         "The plug-in declares 65 audio output buses; at most 64 can be hosted."},
        {"a latency beyond a second at 192 kHz", {2}, {2}, 192001, 0,
         "The plug-in declares a latency of 192001 samples; at most 192000 can be compensated."},
        {"the longest latency", {2}, {2}, 4294967295u, 0,
         "The plug-in declares a latency of 4294967295 samples; at most 192000 can be compensated."},
        {"more parameters than can be hosted", {2}, {2}, 0, 65537,
         "The plug-in declares 65537 parameters; at most 65536 can be hosted."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Echo().inputBuses = c.inputs;
        Echo().outputBuses = c.outputs;
        Echo().latency = c.latency;
        Echo().params.clear();
        for (int32_t i = 0; i < c.parameters; ++i)
        {
            VST3TestModule::ParamSpec p;
            p.id = ParamID(i + 1);
            Echo().params.push_back(p);
        }
        std::string refusal = "stale";
        std::unique_ptr<CVST3PluginAdapter> adapter = Create(&refusal);
        EXPECT_EQ(refusal, c.refusal);
        ASSERT_EQ(adapter != nullptr, *c.refusal == '\0');
        if (adapter)
        {
            // What is hosted is set up for what it declares.
            CVST3AudioProcessor& processor = adapter->GetVST3Processor();
            Tarsk::Audio::DSP::CFilterInitConfig config;
            config.maxBlockSize = 64;
            processor.Initialize(config, 48000);
            EXPECT_EQ(processor.GetLatency(), int32_t(c.latency));
            EXPECT_GE(processor.GetProcessInfo().GetIOConfigurations().GetCount(), 1);
        }
        adapter.reset();
        // A refused plug-in is given back all the same.
        EXPECT_EQ(EchoLog().instances.load(), 0);
    }
}

// A plug-in that accepts every arrangement it is offered, with many buses: the search tries each
// arrangement once, bus counts from the fewest up, within its bounds, and reads each accepted arrangement's
// buses once; the small configurations a host asks for are found whatever the bus count.
TEST_F(VST3Declarations, TheSearchOfArrangementsIsBoundedWhateverTheBuses)
{
    const struct
    {
        int32_t inputBuses;
        int32_t outputBuses;
        int32_t channels;
    } layouts[] = {{1, 16, 2}, {4, 4, 2}, {16, 16, 2}, {64, 64, 1}};
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE(std::to_string(layout.inputBuses) + " x " + std::to_string(layout.outputBuses));
        Echo().inputBuses.assign(size_t(layout.inputBuses), layout.channels);
        Echo().outputBuses.assign(size_t(layout.outputBuses), layout.channels);
        Echo().arrangements = VST3TestModule::ArrangementPolicy::AcceptAll;
        EchoLog().Clear();
        std::unique_ptr<CVST3PluginAdapter> adapter = Create();
        ASSERT_NE(adapter, nullptr);

        std::lock_guard<std::mutex> guard(EchoLog().lock);
        const auto& inputs = EchoLog().triedInputs;
        const auto& outputs = EchoLog().triedOutputs;
        ASSERT_EQ(inputs.size(), outputs.size());
        EXPECT_LE(inputs.size(), size_t(CVST3AudioProcessor::kMaxArrangementTries));
        std::set<std::pair<std::vector<SpeakerArrangement>, std::vector<SpeakerArrangement>>> tried;
        int64_t activeBuses = 0;
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            EXPECT_TRUE(tried.insert({inputs[i], outputs[i]}).second) << "arrangement " << i << " tried again";
            for (const auto* side : {&inputs[i], &outputs[i]})
                for (SpeakerArrangement a : *side)
                    activeBuses += a != 0 ? 1 : 0;
        }
        // The declarations once, then the active buses of each accepted arrangement once.
        EXPECT_LE(EchoLog().busInfoCalls.load(), layout.inputBuses + layout.outputBuses + activeBuses);

        const auto& info = adapter->GetVST3Processor().GetProcessInfo();
        const auto& list = info.GetIOConfigurations();
        EXPECT_LE(list.GetCount(), CVST3AudioProcessor::kMaxConfigurations);
        // The main configuration first: every bus, as declared.
        EXPECT_EQ(list.Get(0).GetInputsInfo().GetCount(), layout.inputBuses * layout.channels);
        EXPECT_EQ(list.Get(0).GetOutputsInfo().GetCount(), layout.outputBuses * layout.channels);
        // One bus each way, mono and stereo both ways.
        for (const auto& [in, out] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{1, 2}, std::pair{2, 1}})
        {
            bool found = false;
            for (int32_t i = 0; i < list.GetCount() && !found; ++i)
                found = list.Get(i).GetInputBuses().GetCount() == 1 && list.Get(i).GetOutputBuses().GetCount() == 1 &&
                        list.Get(i).GetInputsInfo().GetCount() == in && list.Get(i).GetOutputsInfo().GetCount() == out;
            EXPECT_TRUE(found) << in << " in, " << out << " out";
        }
    }
}

// A stored slot of the test module, its component state carrying the value.
CMemDataObject StoredSlot(const std::string& bundle, int32_t value)
{
    const std::string idText = ClassIdToText(EchoClass());
    CMemDataObject slot;
    slot.WriteString("path", CVST3PluginPropertyValue::MakeStoredPath(bundle.c_str()).c_str());
    slot.WriteString("pluginID", idText.c_str());
    slot.WriteBool("savedState", true);
    slot.WriteObject(("plugin" + idText).c_str(), VST3PluginSupport::MakeState(value));
    slot.WriteString("pluginName", "Stored Echo");
    return slot;
}

// The value in the component state a slot writes, or -1.
int32_t WrittenValue(const CVST3PluginPropertyValue& value)
{
    CMemDataObject written;
    value.Serialize(written);
    return VST3PluginSupport::StoredValue(written, ("plugin" + ClassIdToText(EchoClass())).c_str());
}

// A plug-in that throws through its interface, at each step of being loaded, restored, set up and run: no
// exception reaches the caller; where it threw while it was loaded, restored or set up, the slot refuses it
// with the plug-in's own words, keeps the state it stores, and gives everything back; one that throws while
// it processes goes silent and is called no more. Once it behaves, the same stored slot loads it with that
// state.
TEST_F(VST3Declarations, APluginThatThrowsIsRefusedAndItsStoredStateKept)
{
    const struct
    {
        const char* call;
        bool refused;
    } cases[] = {
        {"initialize", true}, {"getBusInfo", true}, {"setBusArrangements", true}, {"getState", true},
        {"setupProcessing", true}, {"setActive", true}, {"setState", true}, {"process", false},
    };
    Tarsk::Audio::DSP::AudioInitSettings settings;
    settings.sampleRate = 48000;
    settings.maxBlockSize = 64;
    const CMemDataObject stored = StoredSlot(Bundle("TestEcho"), 42);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        Echo().throwFrom = c.call;
        Echo().stateValue = 0;
        {
            CVST3PluginPropertyValue value;
            value.SetAudioInit(settings);
            EXPECT_TRUE(value.DeSerialize(stored));
            EXPECT_EQ(value.GetPlugin() == nullptr, c.refused);
            EXPECT_STREQ(value.GetPluginName(), c.refused ? "Stored Echo" : "Test Echo");
            if (c.refused)
            {
                // Named by its stored name until it is created, by its own after.
                EXPECT_NE(
                    value.GetLoadError().find(
                        std::string(" failed while restoring its state: the test module fails in ") + c.call),
                    std::string::npos)
                    << value.GetLoadError();
                EXPECT_EQ(WrittenValue(value), 42) << "the stored state is written back";
            }
            else
            {
                CVST3AudioProcessor& processor = value.GetAdapter()->GetVST3Processor();
                HostingTest::CChannels inputs(2, 64), outputs(2, 64);
                inputs.Set(0, std::vector<float>(64, 0.5f));
                inputs.Set(1, std::vector<float>(64, 0.5f));
                outputs.Set(0, std::vector<float>(64, 0.25f));
                outputs.Set(1, std::vector<float>(64, 0.25f));
                Tarsk::Audio::DSP::CProcessBlock block;
                block.inputs = &inputs.List();
                block.outputs = &outputs.List();
                block.framesCount = 64;
                processor.Process(block);
                EXPECT_TRUE(processor.HasFailed());
                EXPECT_EQ(outputs.Samples(0), std::vector<float>(64, 0.0f)) << "silent";
                EXPECT_EQ(outputs.Samples(1), std::vector<float>(64, 0.0f));
                Echo().throwFrom.clear();
                const size_t blocks = EchoLog().blockSizes.size();
                processor.Process(block);
                EXPECT_EQ(EchoLog().blockSizes.size(), blocks) << "not called again";
            }
            // The user asks the slot to load it: refused for the same reason.
            if (c.refused)
            {
                Echo().throwFrom = c.call;
                CVST3PluginPropertyValue chosen;
                chosen.SetAudioInit(settings);
                const bool loaded = chosen.LoadPlugin(Bundle("TestEcho").c_str(), EchoClass());
                // Only a stored state reaches setState.
                EXPECT_EQ(loaded, std::string(c.call) == "setState");
                if (!loaded)
                {
                    EXPECT_NE(chosen.GetLoadError().find(std::string(" failed: the test module fails in ") +
                                                         c.call),
                              std::string::npos)
                        << chosen.GetLoadError();
                }
            }
        }
        EXPECT_EQ(EchoLog().instances.load(), 0) << "everything given back";

        // It behaves again: the stored slot loads it with its state.
        Echo().throwFrom.clear();
        CVST3PluginPropertyValue again;
        again.SetAudioInit(settings);
        EXPECT_TRUE(again.DeSerialize(stored));
        ASSERT_NE(again.GetPlugin(), nullptr);
        EXPECT_EQ(Echo().stateValue, 42);
        EXPECT_EQ(again.GetLoadError(), "");
    }
}

}  // namespace
