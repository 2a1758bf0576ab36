// The VST wrapper over the real plug-in core, with a small spy effect as processor, driven through its
// AEffect record by the fake host: the silence path, MIDI both ways, transport, latency reports, output
// parameters with automation, the pass-through, chunks and set-up.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "datamodel/ParamInfo.h"
#include "dsp/BaseCoreDSPFilter.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/ParamsValues.h"
#include "dsp/ProcessInfo.h"
#include "dsp/TransportInfo.h"
#include "plugin/MIDIEvent.h"
#include "plugin/PluginProductInfo.h"
#include "plugin/vst/VSTPlug.h"
#include "plugin/vst/VSTPlugFactory.h"
#include "tests/support/AllocationCounter.h"
#include "tests/plugin/vst/FakeHost.h"

using namespace TarskExt::VSTPlugin;
using namespace TarskTest;
using Tarsk::Audio::DSP::CProcessBlock;
using Tarsk::DataModel::Objects::CParamInfo;

namespace
{

// Inputs "Gain" (0 to 2) and "Latency" (samples); one public output; a tail of its own; everything it is
// asked is recorded.
class CSpyFilter : public Tarsk::Audio::DSP::CBaseCoreDSPFilter
{
public:
    CSpyFilter(int32_t inputs, int32_t outputs, int32_t tail) : m_info(inputs, outputs), m_outputValues(1)
    {
        CParamInfos params(2);
        params.GetItem(0) =
            CParamInfo(Tarsk::DataModel::Objects::kParamTypeReal, "Gain", "", "", nullptr, 0, 2, 1);
        params.GetItem(1) =
            CParamInfo(Tarsk::DataModel::Objects::kParamTypeInteger, "Latency", "smp", "", nullptr, 0, 64, 0);
        SetInputParams(params);
        CParamInfos outputsInfo(1);
        outputsInfo.GetItem(0) = CParamInfo(Tarsk::DataModel::Objects::kParamTypeReal,
                                            "A rather long level name", "dB", "", nullptr, -60, 0, -60);
        SetOutputParams(outputsInfo);
        SetTailSize(tail);
        m_outputValues.SetValue(0, -60);
    }
    CSpyFilter(const CSpyFilter& other)
        : CBaseCoreDSPFilter(other), m_info(other.m_info), m_outputValues(other.m_outputValues)
    {
    }
    IFilter* Clone() const override { return new CSpyFilter(*this); }
    const Tarsk::Audio::DSP::IConstFilterProductInfo& GetProductInfo() const override
    {
        static const Tarsk::Audio::DSP::CFilterProductInfo info("Spy Vendor", "Spy", "1.0", "", "", 5, "");
        return info;
    }
    const Tarsk::Audio::DSP::IProcessInfo& GetProcessInfo() const override { return m_info; }
    const Tarsk::Audio::DSP::IConstParamsValues& GetOutputParamsValues() const override
    {
        return m_outputValues;
    }

    void OnInputsChanged(const Tarsk::Audio::DSP::IConstParamsValues& values) override
    {
        gain = values.GetValue(0);
        SetLatency(int32_t(values.GetValue(1)));
    }
    void DoProcess(const CProcessBlock& block) override
    {
        ++processed;
        // No glides here: the block runs on its new values.
        if (block.variations)
            SetInputs(block.variations->GetNextProperties());
        midiSeen = block.midiInput ? block.midiInput->GetCount() : -1;
        if (midiSeen > 0)
            firstMIDI = block.midiInput->Get(0);
        hadTransport = block.transport != nullptr;
        if (block.transport && askTransport)
            for (int i = 0; i < 3; ++i)
                tempo = block.transport->GetTempo();
        if (emitMIDI && block.midiOutput)
            block.midiOutput->SendMIDIEvent(Tarsk::Audio::MIDI::CMIDIEvent(0xB0, 7, 99, 5.0));
        for (int32_t c = 0; c < block.outputs->GetCount() && c < block.inputs->GetCount(); ++c)
        {
            const float* in = block.inputs->Get(c).GetConstData();
            float* out = block.outputs->Get(c).GetData();
            const int32_t stride = block.inputs->Get(c).GetStride();
            for (int32_t i = 0; i < block.framesCount; ++i)
                out[i] = float(in[i * stride] * gain);
        }
    }
    bool ProcessSilence(const CProcessBlock& block) override
    {
        ++silenceCalls;
        return CBaseCoreDSPFilter::ProcessSilence(block);
    }
    void SetLevel(double level) { m_outputValues.SetValue(0, level); }

    int processed = 0;
    int silenceCalls = 0;
    int midiSeen = 0;
    Tarsk::Audio::MIDI::CMIDIEvent firstMIDI;
    bool hadTransport = false;
    bool askTransport = false;
    bool emitMIDI = false;
    double tempo = 0;
    double gain = 1;

private:
    Tarsk::Audio::DSP::CProcessInfo m_info;
    Tarsk::Audio::DSP::CParamsValues m_outputValues;
};

const Tarsk::Audio::DSP::CFilterProductInfo& SpyProduct()
{
    static const Tarsk::Audio::DSP::CFilterProductInfo info("Tarsk Tests", "Spy Plug", "1.2.3", "", "", 5,
                                                            "");
    return info;
}

// One wrapper over a spy, created and closed through the AEffect record.
struct CPlug
{
    CFakeHost& host;
    CSpyFilter* spy;
    CVSTPlug* plug;
    AEffect* effect;

    CPlug(CFakeHost& fakeHost, int32_t inputs, int32_t outputs, int32_t tail,
          Tarsk::Audio::Plugin::IPluginGUI* userInterface = nullptr)
        : host(fakeHost)
    {
        spy = new CSpyFilter(inputs, outputs, tail);
        Tarsk::Audio::Plugin::AudioPluginDescription description;
        description.processor = spy;
        description.userInterface = userInterface;
        description.productInfo = &SpyProduct();
        description.packageInfo = &Tarsk::Audio::Plugin::GetPluginPackageInfo();
        plug = CreateVSTPlug(&CFakeHost::Callback, VstFourCC('S', 'p', 'y', '1'), description);
        effect = plug ? plug->getAeffect() : nullptr;
        if (effect)
            Dispatch(effOpen);
    }
    ~CPlug()
    {
        if (effect)
            Dispatch(effClose);
    }
    VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    void Resume(float rate = 44100.0f, VstIntPtr block = 256)
    {
        Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        Dispatch(effSetBlockSize, 0, block);
        Dispatch(effMainsChanged, 0, 1);
    }
    // Runs one block of the given input value on every channel; answers the first output channel.
    std::vector<float> Run(int32_t frames, float value, float outputFill = 7.0f)
    {
        std::vector<std::vector<float>> in(size_t(effect->numInputs),
                                           std::vector<float>(size_t(frames), value));
        std::vector<std::vector<float>> out(size_t(effect->numOutputs),
                                            std::vector<float>(size_t(frames), outputFill));
        std::vector<float*> inputs, outputs;
        for (auto& channel : in)
            inputs.push_back(channel.data());
        for (auto& channel : out)
            outputs.push_back(channel.data());
        effect->processReplacing(effect, inputs.data(), outputs.data(), frames);
        return out.empty() ? std::vector<float>() : out[0];
    }
};

// A user interface that only reports what is done to it.
class CFakeGUI : public Tarsk::Audio::Plugin::IPluginGUI
{
public:
    explicit CFakeGUI(std::string& log) : m_log(log) {}
    ~CFakeGUI() override { m_log += "deleted;"; }
    void Connect(const Tarsk::Audio::Plugin::IPluginGUIConnections* connections) override
    {
        m_log += connections ? "connect;" : "disconnect;";
    }
    Tarsk::Core::IEventProvider* GetStateChangedEvent() override { return &m_stateChanged; }
    void BeginStateLoad() override {}
    void EndStateLoad() override {}
    void GetSize(int32_t& width, int32_t& height) const override
    {
        width = 320;
        height = 200;
    }
    Tarsk::Core::IEventProvider* GetSizeChangedEvent() override { return &m_sizeChanged; }
    bool Open(void* parent) override
    {
        m_log += "open;";
        return parent != nullptr;
    }
    void SetVisible(bool) override {}
    void Close() override { m_log += "close;"; }
    void* GetNativeView() const override { return nullptr; }
    bool Serialize(Tarsk::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Tarsk::Serialization::IReadDataStream&) override { return true; }

private:
    std::string& m_log;
    Tarsk::Core::CEventProvider m_stateChanged;
    Tarsk::Core::CEventProvider m_sizeChanged;
};

bool AllEqual(const std::vector<float>& samples, float value)
{
    for (float s : samples)
        if (s != value)
            return false;
    return true;
}

VstMidiEvent MakeMIDI(uint8_t status, uint8_t data1, uint8_t data2, VstInt32 delta)
{
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = delta;
    event.midiData[0] = char(status);
    event.midiData[1] = char(data1);
    event.midiData[2] = char(data2);
    return event;
}

TEST(VSTPlug, QuietBlocksTakeTheSilencePathAndPastTheTailAreClearedUnprocessed)
{
    CFakeHost host;
    CPlug p(host, 2, 2, 1024);
    ASSERT_NE(p.effect, nullptr);
    p.Resume();
    p.Run(256, 0.5f);
    EXPECT_EQ(p.spy->processed, 1);
    EXPECT_EQ(p.spy->silenceCalls, 0);

    // Alternating samples of the largest magnitude that still counts as silence.
    std::vector<float> out;
    for (int block = 0; block < 4; ++block)
        out = p.Run(256, block % 2 ? 1e-10f : -1e-10f);
    EXPECT_EQ(p.spy->silenceCalls, 4);
    EXPECT_EQ(p.spy->processed, 5);  // within the tail: empty inputs still processed
    out = p.Run(256, 1e-10f);
    EXPECT_EQ(p.spy->silenceCalls, 5);
    EXPECT_EQ(p.spy->processed, 5);    // past the tail: skipped...
    EXPECT_TRUE(AllEqual(out, 0.0f));  // ...and the outputs cleared

    // One sample above the threshold anywhere makes the block loud.
    {
        std::vector<float> left(256, 0.0f), right(256, 0.0f), outL(256), outR(256);
        right[200] = 2e-10f;
        float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        p.effect->processReplacing(p.effect, inputs, outputs, 256);
    }
    EXPECT_EQ(p.spy->silenceCalls, 5);
    EXPECT_EQ(p.spy->processed, 6);
}

TEST(VSTPlug, ABlockWithoutInputsIsNeverSilent)
{
    CFakeHost host;
    CPlug p(host, 0, 2, 0);
    ASSERT_NE(p.effect, nullptr);
    EXPECT_EQ(p.effect->numInputs, 2);  // a zero count takes the other one
    p.Resume();
    p.Run(64, 0.0f);
    p.Run(64, 0.0f);
    EXPECT_EQ(p.spy->silenceCalls, 0);
    EXPECT_EQ(p.spy->processed, 2);
}

TEST(VSTPlug, MIDIFromTheHostReachesTheEffectForOneBlock)
{
    CFakeHost host;
    CPlug p(host, 2, 2, 0);
    p.Resume();
    // A note-on, a system-exclusive event (ignored) and a null entry.
    VstMidiEvent note = MakeMIDI(0x90, 60, 100, 17);
    VstMidiSysexEvent sysex{};
    sysex.type = kVstSysExType;
    sysex.byteSize = sizeof(sysex);
    std::vector<char> storage(sizeof(VstEvents) + 3 * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = 3;
    // The record's array is declared with two entries and runs on into the storage.
    VstEvent** events = list->events;
    events[0] = reinterpret_cast<VstEvent*>(&sysex);
    events[1] = nullptr;
    events[2] = reinterpret_cast<VstEvent*>(&note);
    EXPECT_EQ(p.Dispatch(effProcessEvents, 0, 0, list), 1);
    p.Run(64, 0.5f);
    ASSERT_EQ(p.spy->midiSeen, 1);
    EXPECT_EQ(p.spy->firstMIDI.GetSize(), 3);
    EXPECT_EQ(p.spy->firstMIDI.GetTimeStamp(), 17.0);
    EXPECT_EQ(p.spy->firstMIDI.GetData()[0], 0x90);
    EXPECT_EQ(p.spy->firstMIDI.GetData()[1], 60);
    p.Run(64, 0.5f);
    EXPECT_EQ(p.spy->midiSeen, 0);

    // More than 2048 events in one block: the first 2048 are queued.
    std::vector<VstMidiEvent> many(2100, MakeMIDI(0x80, 1, 0, 0));
    std::vector<char> big(sizeof(VstEvents) + many.size() * sizeof(VstEvent*));
    auto* bigList = reinterpret_cast<VstEvents*>(big.data());
    bigList->numEvents = VstInt32(many.size());
    for (size_t i = 0; i < many.size(); ++i)
        VstEventSlots(bigList)[i] = reinterpret_cast<VstEvent*>(&many[i]);
    p.Dispatch(effProcessEvents, 0, 0, bigList);
    p.Run(64, 0.5f);
    EXPECT_EQ(p.spy->midiSeen, 2048);
}

TEST(VSTPlug, MIDIFromTheEffectGoesToTheHostAtTheEndOfTheBlock)
{
    CFakeHost host;
    CPlug p(host, 2, 2, 0);
    p.Resume();
    p.spy->emitMIDI = true;
    host.calls.clear();
    p.Run(64, 0.5f);
    const auto sent = host.Calls(audioMasterProcessEvents);
    ASSERT_GE(sent.size(), 1u);
    ASSERT_EQ(sent[0].midi.size(), 1u);
    EXPECT_EQ(uint8_t(sent[0].midi[0].midiData[0]), 0xB0);
    EXPECT_EQ(sent[0].midi[0].midiData[2], 99);
    EXPECT_EQ(sent[0].midi[0].deltaFrames, 5);
    EXPECT_EQ(sent[0].midi[0].byteSize, 32);
}

TEST(VSTPlug, TransportIsAskedOncePerBlockOnlyWhenTheHostOffersIt)
{
    {
        CFakeHost host;
        host.timeInfo.tempo = 97.0;
        host.timeInfo.flags = kVstTempoValid;
        CPlug p(host, 2, 2, 0);
        p.Resume();
        p.spy->askTransport = true;
        host.calls.clear();
        p.Run(64, 0.5f);
        EXPECT_EQ(p.spy->tempo, 97.0);
        EXPECT_EQ(host.Count(audioMasterGetTime), 1);
        p.spy->askTransport = false;
        p.Run(64, 0.5f);
        EXPECT_EQ(host.Count(audioMasterGetTime), 1);
    }
    {
        CFakeHost host;
        host.sendsTimeInfo = false;
        CPlug p(host, 2, 2, 0);
        p.Resume();
        p.Run(64, 0.5f);
        EXPECT_FALSE(p.spy->hadTransport);
    }
}

TEST(VSTPlug, ALatencyChangeIsReportedOnceOffTheAudioThread)
{
    CFakeHost host;
    CPlug p(host, 2, 2, 0);
    p.Resume();
    EXPECT_EQ(p.effect->initialDelay, 0);
    // "Latency" at 32 samples of 64: the effect takes it during a block, the bypass manager's delay line
    // at the start of the next one.
    p.effect->setParameter(p.effect, 2, 0.5f);
    p.Run(64, 0.5f);
    p.Run(64, 0.5f);
    EXPECT_EQ(p.effect->initialDelay, 32);
    p.plug->OnLatencyTimer();
    p.plug->OnLatencyTimer();
    EXPECT_EQ(host.Count(audioMasterIOChanged), 1);

    // The core's own 100 ms timer does the same; wait generously for it.
    p.effect->setParameter(p.effect, 2, 0.25f);
    p.Run(64, 0.5f);
    p.Run(64, 0.5f);
    EXPECT_EQ(p.effect->initialDelay, 16);
    for (int i = 0; i < 400 && host.Count(audioMasterIOChanged) < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(host.Count(audioMasterIOChanged), 2);
}

TEST(VSTPlug, OutputParametersShowAndAreAutomatedOncePerChangeWithoutAGesture)
{
    CFakeHost host;
    CPlug p(host, 2, 2, 0);
    ASSERT_EQ(p.effect->numParams, 4);  // Bypass, Gain, Latency, one output
    char text[64];
    p.Dispatch(effGetParamName, 3, 0, text);
    EXPECT_STREQ(text, "OUT:A rather long level");
    p.Dispatch(effGetParamLabel, 3, 0, text);
    EXPECT_STREQ(text, "dB");
    p.Dispatch(effGetParamName, 4, 0, text);
    EXPECT_STREQ(text, "Unknown");
    p.Dispatch(effGetParamDisplay, 99, 0, text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(p.effect->getParameter(p.effect, 99), 0.0f);
    p.effect->setParameter(p.effect, -1, 1.0f);
    p.effect->setParameter(p.effect, 99, 1.0f);

    auto& setting = p.plug->GetCore().GetMIDIController().GetOutputSettings().Get(0);
    setting.SetAutomationEnabled(true);
    host.calls.clear();
    // Values the plug-in publishes are its own changes: automation alone, once per new value, reported
    // after the block while no editor idles on the host's user-interface thread.
    p.Resume();
    for (int block = 0; block < 3; ++block)
    {
        p.spy->SetLevel(-30.0 + block);
        // Past the refresh period of 882 samples at 44.1 kHz.
        p.Run(1024, 0.5f);
        p.spy->SetLevel(-30.0 + block);
        p.Run(1024, 0.5f);
    }
    EXPECT_EQ(host.Count(audioMasterBeginEdit), 0);
    const std::vector<CHostCall> automated = host.Calls(audioMasterAutomate);
    ASSERT_GE(automated.size(), 3u);
    for (size_t i = 0; i < automated.size(); ++i)
    {
        EXPECT_EQ(automated[i].index, 3);
        if (i > 0)
        {
            EXPECT_NE(automated[i].opt, automated[i - 1].opt) << "a value is reported once";
        }
    }
    EXPECT_EQ(p.plug->GetOutputAdapters().GetAdapter(0).GetValue(), -28.0);
    EXPECT_EQ(automated.back().opt, p.plug->GetOutputAdapters().GetAdapter(0).GetHostValue());
    p.Dispatch(effMainsChanged, 0, 0);
    EXPECT_EQ(host.Count(audioMasterEndEdit), 0);

    // Without automation the values are published silently.
    setting.SetAutomationEnabled(false);
    p.Resume();
    host.calls.clear();
    p.spy->SetLevel(-10.0);
    p.Run(1024, 0.5f);
    EXPECT_EQ(host.Count(audioMasterAutomate), 0);
    EXPECT_EQ(p.plug->GetOutputAdapters().GetAdapter(0).GetValue(), -10.0);
}

TEST(VSTPlug, AConfigurationWithoutOutputsPassesTheInputsThrough)
{
    CFakeHost host;
    CPlug p(host, 2, 0, 0);
    ASSERT_EQ(p.effect->numOutputs, 2);
    p.Resume();
    std::vector<float> left(32, 0.25f), right(32, -0.5f), outL(32, 9.0f), outR(32, 9.0f);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    p.effect->processReplacing(p.effect, inputs, outputs, 32);
    EXPECT_TRUE(AllEqual(outL, 0.25f));
    EXPECT_TRUE(AllEqual(outR, -0.5f));

    // One input and two outputs: both outputs carry the input.
    VstSpeakerArrangement in{}, out{};
    in.type = kSpeakerArrMono;
    in.numChannels = 1;
    out.type = kSpeakerArrStereo;
    out.numChannels = 2;
    EXPECT_EQ(p.Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
    std::fill(outL.begin(), outL.end(), 9.0f);
    std::fill(outR.begin(), outR.end(), 9.0f);
    p.effect->processReplacing(p.effect, inputs, outputs, 32);
    EXPECT_TRUE(AllEqual(outL, 0.25f));
    EXPECT_TRUE(AllEqual(outR, 0.25f));
}

TEST(VSTPlug, SetUpFollowsTheHostRateAndBadHostInputIsRefused)
{
    CFakeHost host;
    CPlug p(host, 2, 2, 0);
    p.Resume(48000.0f, 512);
    EXPECT_EQ(p.plug->GetCore().GetSampleRateValue().GetValue(), 48000.0);
    EXPECT_EQ(p.plug->GetCore().GetMaxBlockSizeValue().GetValue(), 512.0);
    EXPECT_EQ(p.Dispatch(effGetTailSize), 1);

    // Gain 2 (normalized 1) doubles the signal.
    p.effect->setParameter(p.effect, 1, 1.0f);
    const auto out = p.Run(64, 0.25f);
    EXPECT_EQ(out.back(), 0.5f);

    // Buffers that are not there are not touched.
    p.effect->processReplacing(p.effect, nullptr, nullptr, 64);
    float* missing[2] = {nullptr, nullptr};
    p.effect->processReplacing(p.effect, missing, missing, 64);

    // Bypass through the dispatcher.
    EXPECT_EQ(p.Dispatch(effSetBypass, 0, 1), 1);
    EXPECT_EQ(p.effect->getParameter(p.effect, 0), 1.0f);
    EXPECT_TRUE(p.plug->IsBypassed());
    char text[32];
    p.Dispatch(effGetParamDisplay, 0, 0, text);
    EXPECT_STREQ(text, "On");
    p.Dispatch(effSetBypass, 0, 0);
    EXPECT_FALSE(p.plug->IsBypassed());

    // Chunks: the size counts the terminating zero; a chunk of no bytes or of noise changes nothing.
    void* data = nullptr;
    const VstIntPtr size = p.Dispatch(effGetChunk, 1, 0, &data);
    ASSERT_GT(size, 1);
    EXPECT_EQ(static_cast<const char*>(data)[size - 1], 0);
    EXPECT_EQ(VstIntPtr(std::strlen(static_cast<const char*>(data))) + 1, size);
    const std::string chunk(static_cast<const char*>(data), size_t(size));
    EXPECT_EQ(p.Dispatch(effSetChunk, 1, 0, &data), 0);
    std::vector<char> noise(300);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    EXPECT_EQ(p.Dispatch(effSetChunk, 1, VstIntPtr(noise.size()), noise.data()), 0);
    EXPECT_EQ(p.effect->getParameter(p.effect, 1), 1.0f);
    EXPECT_EQ(p.Dispatch(effSetChunk, 1, VstIntPtr(chunk.size()), const_cast<char*>(chunk.data())), 1);
    EXPECT_EQ(p.effect->getParameter(p.effect, 1), 1.0f);
}

TEST(VSTPlug, AUserInterfaceGivesTheEffectAnEditor)
{
    CFakeHost host;
    std::string log;
    {
        CPlug p(host, 2, 2, 0, new CFakeGUI(log));
        ASSERT_NE(p.effect, nullptr);
        EXPECT_TRUE(p.effect->flags & effFlagsHasEditor);
        // The answer travels as a 32-bit value, as hosts have always received it.
        char question[] = "hasCockosViewAsConfig";
        EXPECT_EQ(uint32_t(p.Dispatch(effCanDo, 0, 0, question)), 0xbeef0000u);
        ERect* rect = nullptr;
        EXPECT_EQ(p.Dispatch(effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->right, 320);
        EXPECT_EQ(p.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(0x10)), 1);
        p.Dispatch(effEditClose);
    }
    // The core connects the interface, the factory hands it the same record again; closing the effect
    // disconnects it and deletes it.
    EXPECT_EQ(log, "connect;connect;open;close;disconnect;deleted;");

    CPlug plain(host, 2, 2, 0);
    char question[] = "hasCockosViewAsConfig";
    EXPECT_EQ(plain.Dispatch(effCanDo, 0, 0, question), 0);
    EXPECT_FALSE(plain.effect->flags & effFlagsHasEditor);
}

// What a restore (a host's chunk, or a state the plug-in reads by itself on a thread of its own, as a
// program change does) tells the host: no automation, and one request to read the parameters again from a
// thread of the host's: the one the host loads the chunk on; else the editor's idle call, or, while no
// editor is idled (none, or one the host hides), the end of the next audio block.
TEST(VSTPlug, RestoresAskTheHostToReadAgainAndNeverAutomate)
{
    CFakeHost host;
    std::string log;
    CPlug p(host, 2, 2, 0, new CFakeGUI(log));
    p.Resume();
    const auto chunkWithGain = [&](float gain)
    {
        p.effect->setParameter(p.effect, 1, gain);
        void* data = nullptr;
        const VstIntPtr size = p.Dispatch(effGetChunk, 0, 0, &data);
        return std::string(static_cast<const char*>(data), size_t(size));
    };
    const std::string loud = chunkWithGain(1.0f);
    const std::string quiet = chunkWithGain(0.25f);
    const auto counts = [&]
    {
        return std::make_pair(host.Count(audioMasterUpdateDisplay),
                              host.Count(audioMasterAutomate) + host.Count(audioMasterBeginEdit));
    };
    host.calls.clear();

    // The host's own restore: asked at once, whatever thread the host loads on.
    for (const bool otherThread : {false, true})
    {
        const std::string& chunk = otherThread ? quiet : loud;
        const auto load = [&]
        { p.Dispatch(effSetChunk, 0, VstIntPtr(chunk.size()), const_cast<char*>(chunk.data())); };
        const int before = host.Count(audioMasterUpdateDisplay);
        if (otherThread)
            std::thread(load).join();
        else
            load();
        EXPECT_EQ(host.Count(audioMasterUpdateDisplay), before + 1);
    }
    EXPECT_EQ(p.effect->getParameter(p.effect, 1), 0.25f);
    // The same state again changes nothing the host shows.
    p.Dispatch(effSetChunk, 0, VstIntPtr(quiet.size()), const_cast<char*>(quiet.data()));
    EXPECT_EQ(counts(), std::make_pair(2, 0));

    // Read by the plug-in on a thread of its own: without an editor, the next block asks.
    std::thread([&] { p.plug->GetCore().ReadStateChunk(loud.c_str(), loud.size() - 1); }).join();
    EXPECT_EQ(counts(), std::make_pair(2, 0));
    p.Run(64, 0.5f);
    EXPECT_EQ(counts(), std::make_pair(3, 0));

    // With an editor the host idles, its idle call does (if no block came first).
    EXPECT_EQ(p.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(0x10)), 1);
    std::thread([&] { p.plug->GetCore().ReadStateChunk(quiet.c_str(), quiet.size() - 1); }).join();
    p.Dispatch(effEditIdle);
    p.Run(64, 0.5f);
    EXPECT_EQ(counts(), std::make_pair(4, 0));

    // An editor the host hides is no longer idled: the block does not wait for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (p.plug->GetHostNotifier().IsEditorIdled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::thread([&] { p.plug->GetCore().ReadStateChunk(loud.c_str(), loud.size() - 1); }).join();
    p.Run(64, 0.5f);
    EXPECT_EQ(counts(), std::make_pair(5, 0));
    EXPECT_EQ(p.effect->getParameter(p.effect, 1), 1.0f);
    p.Dispatch(effEditClose);
}

TEST(VSTPlug, ASteadyBlockWithMIDIAndTransportAllocatesNothing)
{
    CFakeHost host;
    host.timeInfo.flags = kVstTempoValid;
    host.timeInfo.tempo = 120;
    CPlug p(host, 2, 2, 0);
    p.Resume();
    p.spy->askTransport = true;
    p.spy->emitMIDI = true;
    p.plug->GetCore().GetMIDIController().GetOutputSettings().Get(0).SetAutomationEnabled(true);
    std::vector<float> left(1024, 0.5f), right(1024, -0.5f), outL(1024), outR(1024);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    VstMidiEvent note = MakeMIDI(0x90, 64, 90, 3);
    std::vector<char> storage(sizeof(VstEvents) + sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = 1;
    list->events[0] = reinterpret_cast<VstEvent*>(&note);
    // Warm up: the host's call records and the first publication.
    for (int block = 0; block < 4; ++block)
    {
        p.Dispatch(effProcessEvents, 0, 0, list);
        p.effect->processReplacing(p.effect, inputs, outputs, 1024);
    }
    host.recording = false;
    for (int block = 0; block < 3; ++block)
    {
        p.effect->setParameter(p.effect, 1, block % 2 ? 0.25f : 0.75f);
        p.spy->SetLevel(-20.0 - block);
        TarskTest::CAllocationCounter counter;
        p.Dispatch(effProcessEvents, 0, 0, list);
        p.effect->processReplacing(p.effect, inputs, outputs, 1024);
        EXPECT_EQ(counter.GetCount(), 0) << "block " << block;
    }
    EXPECT_EQ(p.spy->midiSeen, 1);
}

}  // namespace
