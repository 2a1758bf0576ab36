// The hosted plug-in's audio processor through the real binary interface: configuration, block slicing,
// streams, MIDI both ways, bypass, the transport and the steady path without allocation.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "StreamsHelper.h"
#include "dsp/TransportInfo.h"
#include "VST2TestSupport.h"
#include "hosting/BufferMIDITarget.h"
#include "plugin/MIDIEvent.h"
#include "tests/support/AllocationCounter.h"

namespace HostingTest
{
namespace
{

using namespace Vst2Fixture;
using Tarsk::Audio::DSP::CFilterInitConfig;
using Tarsk::Audio::DSP::CProcessBlock;
using Tarsk::Audio::MIDI::CBufferMIDITarget;
using Tarsk::Audio::MIDI::CMIDIEvent;

// A channel whose frames lie `stride` floats apart.
class CStridedStream : public virtual Tarsk::Audio::DSP::IAudioStream
{
public:
    // The buffer holds frames * stride floats: 16 frames at stride 3 take 48, and GetLength
    // divides 48 by 3 to get the 16 back, so the stride must not be zero. The floats between
    // frames start at zero, so code that ignores the stride reads zeros where samples belong.
    CStridedStream(int32_t frames, int32_t stride) : m_samples(size_t(frames * stride), 0.0f), m_stride(stride) {}
    const float* GetConstData() const override { return m_samples.data(); }
    float* GetData() override { return m_samples.data(); }
    int32_t GetLength() const override { return int32_t(m_samples.size()) / m_stride; }
    int32_t GetStride() const override { return m_stride; }
    // The stream claims to carry sound throughout and drops SetSilent, so a reader cannot skip its
    // samples on the strength of the flag, and a test judges the samples themselves.
    bool IsSilent() const override { return false; }
    void SetSilent(bool) override {}
    // The frame is not range-checked; it has to lie in 0 to GetLength() - 1. Frame 7 at stride 3
    // is float 21 of the buffer.
    float& At(int32_t frame) { return m_samples[size_t(frame * m_stride)]; }

private:
    std::vector<float> m_samples;
    int32_t m_stride;
};

// Fixed answers whose tempo and time signature differ from the 100 BPM and 4/4 reported without a
// transport, so a test can tell where a value came from. Only playing and frameRate can be changed
// between blocks.
class CTransport : public virtual Tarsk::Audio::DSP::ITransportInfo
{
public:
    double GetTempo() const override { return 128.0; }
    int32_t GetTimeSigNumerator() const override { return 3; }
    int32_t GetTimeSigDenominator() const override { return 8; }
    bool IsPlaying() const override { return playing; }
    bool IsCycleActive() const override { return false; }
    bool IsRecording() const override { return false; }
    // 4410 samples are 0.1 seconds at 44100 Hz, the rate the transport tests start with, so this
    // agrees with GetTimePosition.
    int64_t GetSamplePosition() const override { return 4410; }
    double GetTimePosition() const override { return 0.1; }
    double GetPPQPosition() const override { return 0.2; }
    double GetBarStartPosition() const override { return 0.0; }
    double GetCycleStartPosition() const override { return 0.0; }
    double GetCycleEndPosition() const override { return 0.0; }
    int32_t GetSMPTEFrameRate() const override { return frameRate; }
    double GetSMPTEOffset() const override { return 2.0; }

    bool playing = true;
    int32_t frameRate = 2;
};

// What the plug-in declares when it loads has to be in Config() before Start(), which loads it.
// After that, Process() can be called repeatedly on the same instance, and State() tells what
// reached the plug-in.
class VST2AudioProcessorTest : public CVST2FixtureTest
{
protected:
    // Loads the fixture as configured and initialises it.
    void Start(int32_t maxBlockSize = 512, double sampleRate = 48000.0, int32_t inputs = -1, int32_t outputs = -1)
    {
        // On a second Start in one test the new plug-in is loaded before the assignment destroys
        // the old adapter, so for a moment both exist.
        m_adapter = Load();
        ASSERT_NE(m_adapter, nullptr);
        CFilterInitConfig config;
        config.maxBlockSize = maxBlockSize;
        config.inputsCount = inputs;
        config.outputsCount = outputs;
        Processor().Initialize(config, sampleRate);
        // Loading and initialising already call the plug-in. Clearing these two logs lets a test
        // count only the blocks and opcodes that it causes itself.
        State().blocks.clear();
        State().opcodes.clear();
    }
    Tarsk::Audio::VSTHost::CVSTAudioProcessor& Processor() { return m_adapter->GetVSTProcessor(); }

    // A null argument stays null in the block, which is how a test leaves out a stream list, MIDI
    // or the transport. The midiOut target is passed on as it is, without being cleared, so events
    // of an earlier block stay in it unless the caller clears them.
    void Process(CChannels* inputs, CChannels* outputs, int32_t frames, CBufferMIDITarget* midiIn = nullptr,
                 CBufferMIDITarget* midiOut = nullptr, const Tarsk::Audio::DSP::ITransportInfo* transport = nullptr)
    {
        CProcessBlock block;
        block.inputs = inputs ? &inputs->List() : nullptr;
        block.outputs = outputs ? &outputs->List() : nullptr;
        block.framesCount = frames;
        block.midiInput = midiIn ? &midiIn->GetConstEvents() : nullptr;
        block.midiOutput = midiOut;
        block.transport = transport;
        Processor().Process(block);
    }

    // Owns the plug-in from one Process call to the next, which the tests of latency, owed
    // releases and transport changes depend on, as their results carry over between blocks.
    std::unique_ptr<Tarsk::Audio::VSTHost::CVSTPluginAdapter> m_adapter;
};

TEST_F(VST2AudioProcessorTest, LongBlocksGoInSlicesOfTheMaximumBlockSize)
{
    struct Case
    {
        int32_t maxBlockSize;
        std::vector<int32_t> slices;
    };
    // A maximum of 0 or -1 falls back to slices of 1024, so 3000 frames become 1024 + 1024 + 952.
    // With 512 there are five full slices, 2560 frames, and a rest of 440. A maximum above the
    // block length leaves the block whole.
    const Case cases[] = {
        {0, {1024, 1024, 952}},
        {-1, {1024, 1024, 952}},
        {512, {512, 512, 512, 512, 512, 440}},
        {4096, {3000}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.maxBlockSize);
        State().Reset();
        Start(c.maxBlockSize);
        CChannels inputs(2, 3000), outputs(2, 3000);
        // The only sample that is not zero is the last frame of channel 0. With slices of 1024 it
        // is frame 951 of the third slice, so it comes out at 2999 only if both input and output
        // pointers advance by the 2048 frames before it.
        inputs.Stream(0).GetData()[2999] = 0.5f;
        Process(&inputs, &outputs, 3000);
        EXPECT_EQ(State().blocks, c.slices);
        EXPECT_EQ(outputs.Samples(0)[2999], 0.5f) << "every slice writes its own part of the outputs";
        EXPECT_EQ(outputs.Samples(1)[2999], 0.0f);
    }
}

TEST_F(VST2AudioProcessorTest, EventsOfASlicedBlockGoWithTheirSlice)
{
    // A maximum of 0 gives slices starting at 0, 1024 and 2048. Each event has its slice's start
    // taken off its time: 1500 - 1024 = 476 in slice 1, and 2999 - 2048 = 951 in slice 2.
    Start(0);
    CChannels inputs(2, 3000), outputs(2, 3000);
    CBufferMIDITarget midi(8);
    midi.SendMIDIEvent(CMIDIEvent(0x90, 60, 100, 10.0));
    midi.SendMIDIEvent(CMIDIEvent(0x90, 61, 100, 1500.0));
    midi.SendMIDIEvent(CMIDIEvent(0x80, 61, 0, 2999.0));
    Process(&inputs, &outputs, 3000, &midi);
    ASSERT_EQ(State().events.size(), 3u);
    const int32_t expected[3][2] = {{0, 10}, {1, 476}, {2, 951}};  // slice, offset in the slice
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(State().events[i].block, expected[i][0]);
        EXPECT_EQ(State().events[i].deltaFrames, expected[i][1]);
    }
}

TEST_F(VST2AudioProcessorTest, MissingAndStridedStreams)
{
    // One input stream feeds every input of the plug-in.
    Start();
    CChannels one(1, 16), outputs(2, 16);
    one.Set(0, std::vector<float>(16, 0.75f));
    Process(&one, &outputs, 16);
    EXPECT_EQ(State().lastInputs[0][5], 0.75f);
    EXPECT_EQ(State().lastInputs[1][5], 0.75f);

    // Two streams and four inputs: inputs 3 and 4 are silent.
    State().Reset();
    // Set after Reset, which clears the previous settings, and before Start, which loads the
    // plug-in that declares these four inputs.
    Config().numInputs = 4;
    Start();
    CChannels two(2, 16);
    two.Set(0, std::vector<float>(16, 0.5f));
    two.Set(1, std::vector<float>(16, 0.25f));
    Process(&two, &outputs, 16);
    EXPECT_EQ(State().lastInputs[0][3], 0.5f);
    EXPECT_EQ(State().lastInputs[1][3], 0.25f);
    EXPECT_EQ(State().lastInputs[2][3], 0.0f);
    EXPECT_EQ(State().lastInputs[3][3], 0.0f);

    // Strided streams go through scratch channels both ways; a missing output gets a throw-away one.
    State().Reset();
    Start();
    // The two inputs have different strides, so using one stride for both shows up. Only one
    // output stream is given although the plug-in has two outputs.
    CStridedStream in0(16, 2), in1(16, 3), out0(16, 2);
    for (int32_t i = 0; i < 16; ++i)
    {
        in0.At(i) = float(i);
        in1.At(i) = float(-i);
    }
    CStreamList ins, outs;
    ins.Add(in0);
    ins.Add(in1);
    outs.Add(out0);
    // The block is built by hand because the Process helper takes CChannels, not a list of single
    // streams.
    CProcessBlock block;
    block.inputs = &ins;
    block.outputs = &outs;
    block.framesCount = 16;
    Processor().Process(block);
    // Frame 7 of in1 lies at float 21. Read as if contiguous, float 7 would be one of the gaps and
    // give 0 instead of -7.
    EXPECT_EQ(State().lastInputs[1][7], -7.0f);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(out0.At(i), float(i)) << i;
}

TEST_F(VST2AudioProcessorTest, MidiEventsToThePlugin)
{
    // A maximum of 4096 keeps the 4000 frames in one slice, so the 3000 events compete for a
    // single call to the plug-in.
    Start(4096);
    CChannels inputs(2, 4000), outputs(2, 4000);
    CBufferMIDITarget midi(3000);
    for (int32_t i = 0; i < 3000; ++i)
        midi.SendMIDIEvent(CMIDIEvent(0xB0, 7, uint8_t(i % 128), double(i)));
    Process(&inputs, &outputs, 4000, &midi);
    ASSERT_EQ(State().eventsPerCall.size(), 1u);
    // One call carries at most 2048 events. The last 952 are dropped; they do not follow in a
    // second call, as the single entry in eventsPerCall shows.
    EXPECT_EQ(State().eventsPerCall[0], 2048);
    ASSERT_EQ(State().events.size(), 2048u);
    for (const Event& event : State().events)
        ASSERT_EQ(event.byteSize, 32);
    EXPECT_EQ(State().events[5].data[2], 5);
    EXPECT_EQ(State().events[5].data[3], 0) << "unused bytes are zero";
}

TEST_F(VST2AudioProcessorTest, MidiFromThePluginBetweenBlocksComesFirst)
{
    // With the echo on, the plug-in sends back the events it receives, so the output block mixes
    // an event sent between blocks with one sent during processing.
    Config().echoMidi = true;
    Start();
    CChannels inputs(2, 64), outputs(2, 64);

    VstMidiEvent between{};
    between.type = kVstMidiType;
    between.byteSize = sizeof(VstMidiEvent);
    between.deltaFrames = 3;
    between.midiData[0] = char(0x90);
    between.midiData[1] = 40;
    between.midiData[2] = 90;
    // Laid out like the interface's event list: a count, a reserved word, then the pointers. The
    // count is 1, so only events[0] has to be set.
    struct
    {
        VstInt32 numEvents = 1;
        VstIntPtr reserved = 0;
        VstEvent* events[2];
    } record;
    record.events[0] = reinterpret_cast<VstEvent*>(&between);
    // No block is running here, so the host has no output to write to and must keep the event
    // until the next Process.
    EXPECT_EQ(CallHost(audioMasterProcessEvents, 0, 0, &record), 1);

    CBufferMIDITarget midiIn(4), midiOut(8);
    midiIn.SendMIDIEvent(CMIDIEvent(0x90, 50, 100, 7.0));
    Process(&inputs, &outputs, 64, &midiIn, &midiOut);
    ASSERT_EQ(midiOut.GetCount(), 2);
    const auto& first = midiOut.GetConstEvents().Get(0);
    const auto& second = midiOut.GetConstEvents().Get(1);
    EXPECT_EQ(first.GetData()[1], 40);
    // The event keeps its own offset of 3 in the block that delivers it, ahead of the echoed note
    // at 7.
    EXPECT_EQ(first.GetTimeStamp(), 3.0);
    EXPECT_EQ(first.GetSize(), 3);
    EXPECT_EQ(second.GetData()[1], 50);

    // A full buffer refuses further events until a block empties it.
    for (int32_t i = 0; i < 2048; ++i)
        ASSERT_EQ(CallHost(audioMasterProcessEvents, 0, 0, &record), 1);
    EXPECT_EQ(CallHost(audioMasterProcessEvents, 0, 0, &record), 0);
    record.numEvents = 0;
    EXPECT_EQ(CallHost(audioMasterProcessEvents, 0, 0, &record), 0);
    EXPECT_EQ(CallHost(audioMasterProcessEvents, 0, 0, nullptr), 0);
}

TEST_F(VST2AudioProcessorTest, BypassWithoutThePluginsOwnDelaysTheInputs)
{
    Config().initialDelay = 3;
    Start();
    // The rest of the test depends on this: only without a bypass of the plug-in's own does the
    // host route the inputs through its delay line.
    ASSERT_FALSE(Processor().CanBypass());
    Processor().SetBypass(true);
    CChannels inputs(2, 8), outputs(2, 8);
    inputs.Set(0, {1, 2, 3, 4, 5, 6, 7, 8});
    inputs.Set(1, {-1, -2, -3, -4, -5, -6, -7, -8});
    Process(&inputs, &outputs, 8);
    // The plug-in gets neither a block nor effSetBypass; the host produces the outputs alone.
    EXPECT_TRUE(State().blocks.empty());
    EXPECT_EQ(State().Count(effSetBypass), 0);
    // Output frame n is input frame n - 3, the declared latency, so switching to bypass does not
    // shift the signal in time. The first three frames are zero because nothing was played before
    // them.
    EXPECT_EQ(outputs.Samples(0), (std::vector<float>{0, 0, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(outputs.Samples(1), (std::vector<float>{0, 0, 0, -1, -2, -3, -4, -5}));
}

// A latency the plug-in reports only once it runs, or changes later, is followed by the bypass path: the
// bypassed outputs continue the processed ones sample for sample, delayed by the same latency.
TEST_F(VST2AudioProcessorTest, BypassFollowsLatencyChangesReportedAtAnyTime)
{
    struct Case
    {
        const char* what;
        int32_t reportedWhileProcessing;  // -1: reported by the test, from its own thread
        int32_t latency;
    };
    const Case cases[] = {
        {"0 at load, 240 once processing", 240, 240},
        {"reported from another thread, beyond the prepared room", -1, 70000},
        {"reported while processing, then bypassed", 3000, 3000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        State().Reset();
        // The plug-in itself delays its outputs by the latency it reports, so the processed and
        // bypassed parts can be compared with one formula.
        Config().delayOutputs = true;
        Config().latencyWhileProcessing = c.reportedWhileProcessing;
        Start(256);
        if (c.reportedWhileProcessing < 0)
        {
            // The new latency is written into the effect record first; the host reads it in answer
            // to audioMasterIOChanged, so the reverse order would announce the old value.
            State().effect->initialDelay = c.latency;
            EXPECT_EQ(CallHost(audioMasterIOChanged), 1);
        }
        // A ramp through the plug-in, then through the bypass path; both give the ramp delayed by the latency.
        const int32_t block = 256;
        // Rounds down to whole blocks and adds two, which leaves more than one full block of
        // delayed ramp before the switch. A latency of 240 gives 2 * 256 = 512 frames, 3000 gives
        // 13 * 256 = 3328 and 70000 gives 275 * 256 = 70400.
        const int32_t processed = (c.latency / block + 2) * block;
        std::vector<float> out;
        CChannels inputs(2, block), outputs(2, block);
        // The ramp starts at 1, so silence cannot pass for a ramp value. It ends below 72000,
        // where a float still holds whole numbers exactly, so the comparison can be exact.
        float next = 1.0f;
        for (int32_t frame = 0; frame < processed + 4 * block; frame += block)
        {
            if (frame == processed)
                Processor().SetBypass(true);
            std::vector<float> ramp(static_cast<size_t>(block));
            for (float& sample : ramp)
                sample = next++;
            inputs.Set(0, ramp);
            inputs.Set(1, ramp);
            Process(&inputs, &outputs, block);
            const std::vector<float> left = outputs.Samples(0);
            out.insert(out.end(), left.begin(), left.end());
        }
        if (c.reportedWhileProcessing >= 0)
        {
            EXPECT_EQ(State().ioChangedAnswer, 1);
        }
        EXPECT_EQ(Processor().GetLatency(), c.latency);
        int32_t wrong = 0;
        // Input frame t holds t + 1, so output frame t must hold t - latency + 1: with a latency
        // of 240 the check starts at frame 496 and expects 257. It starts before the switch in
        // each case, so it covers both paths and the seam. Mismatches are counted to give one
        // failure instead of thousands.
        for (int32_t t = c.latency + block; t < int32_t(out.size()); ++t)
            wrong += out[size_t(t)] != float(t - c.latency + 1) ? 1 : 0;
        EXPECT_EQ(wrong, 0) << "first sample " << out[size_t(processed)] << " after the switch";
        Processor().SetBypass(false);
        // The plug-in is unloaded here, before the next round resets State(), so its closing calls
        // do not land in the fresh record.
        m_adapter.reset();
    }
}

TEST_F(VST2AudioProcessorTest, BypassOfThePluginItself)
{
    // With a bypass of its own the plug-in is told through effSetBypass and still receives the
    // blocks, unlike the delay line path, where it receives none.
    Config().canBypass = 1;
    Start();
    Processor().SetBypass(true);
    EXPECT_EQ(State().bypassValue, 1);
    CChannels inputs(2, 8), outputs(2, 8);
    Process(&inputs, &outputs, 8);
    EXPECT_EQ(State().blocks, std::vector<int32_t>{8});
    Processor().SetBypass(false);
    EXPECT_EQ(State().bypassValue, 0);
}

TEST_F(VST2AudioProcessorTest, NotesReleasedDuringBypassAreReleasedAfterIt)
{
    Start();
    CChannels inputs(2, 32), outputs(2, 32);
    CBufferMIDITarget midi(8);
    // After this block the plug-in holds notes 60 and 62 and the sustain pedal, on MIDI channel 2.
    // These are the three things it can later be owed a release for.
    midi.SendMIDIEvent(CMIDIEvent(0x91, 60, 100, 0.0));
    midi.SendMIDIEvent(CMIDIEvent(0xB1, 64, 127, 1.0));
    midi.SendMIDIEvent(CMIDIEvent(0x91, 62, 100, 2.0));
    Process(&inputs, &outputs, 32, &midi);

    Processor().SetBypass(true);
    midi.Clear();
    midi.SendMIDIEvent(CMIDIEvent(0x81, 60, 0, 5.0));
    midi.SendMIDIEvent(CMIDIEvent(0x91, 62, 0, 6.0));    // a note-on of velocity 0 releases too
    midi.SendMIDIEvent(CMIDIEvent(0xB1, 64, 0, 7.0));    // the pedal goes up
    midi.SendMIDIEvent(CMIDIEvent(0x81, 70, 0, 8.0));    // never held: not owed
    Process(&inputs, &outputs, 32, &midi);

    Processor().SetBypass(false);
    State().events.clear();
    midi.Clear();
    midi.SendMIDIEvent(CMIDIEvent(0x91, 64, 100, 4.0));
    Process(&inputs, &outputs, 32, &midi);
    ASSERT_EQ(State().events.size(), 4u);
    // The owed releases come first, at offset 0, since their times belonged to a block that is
    // over; the new note keeps its offset of 4. The note-on of velocity 0 arrives as a plain
    // note-off, 0x81, and note 70 is missing because it was not held.
    const uint8_t expected[4][3] = {{0x81, 60, 0}, {0x81, 62, 0}, {0xB1, 64, 0}, {0x91, 64, 100}};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(State().events[i].data[0], expected[i][0]);
        EXPECT_EQ(State().events[i].data[1], expected[i][1]);
        EXPECT_EQ(State().events[i].data[2], expected[i][2]);
        EXPECT_EQ(State().events[i].deltaFrames, i < 3 ? 0 : 4);
    }

    // Nothing is owed twice.
    State().events.clear();
    Process(&inputs, &outputs, 32);
    EXPECT_TRUE(State().events.empty());
}

// Every channel-mode message of the bypassed blocks reaches the plug-in at the start of the first block after
// them, after the releases it is owed, in the order they came; a controller sent again on its channel counts
// once, where it came last. Other controllers of those blocks stay behind, as the notes do.
TEST_F(VST2AudioProcessorTest, ChannelModeMessagesDuringBypassReachThePluginAfterIt)
{
    Start();
    CChannels inputs(2, 32), outputs(2, 32);
    CBufferMIDITarget midi(32);
    midi.SendMIDIEvent(CMIDIEvent(0x90, 60, 100, 0.0));
    Process(&inputs, &outputs, 32, &midi);

    Processor().SetBypass(true);
    midi.Clear();
    // Of these 13 messages three do not come through: the first 126 on channel 1, replaced by the
    // later one with value 2, controller 7, and the note-on for 70. The note-off for 60 is owed,
    // since that note was started before the bypass. Controller 123 is kept twice because the
    // channels differ.
    const uint8_t sent[][3] = {
        {0xB0, 126, 1}, {0xB3, 120, 0}, {0xB0, 7, 90},   {0xB0, 121, 0}, {0x80, 60, 0}, {0xB0, 122, 0},
        {0xB0, 123, 0}, {0xB0, 124, 0}, {0xB0, 125, 0}, {0xB0, 126, 2}, {0xB0, 127, 0}, {0x90, 70, 100},
        {0xBF, 123, 0},
    };
    for (size_t i = 0; i < std::size(sent); ++i)
        midi.SendMIDIEvent(CMIDIEvent(sent[i][0], sent[i][1], sent[i][2], double(i)));
    Process(&inputs, &outputs, 32, &midi);

    Processor().SetBypass(false);
    State().events.clear();
    midi.Clear();
    midi.SendMIDIEvent(CMIDIEvent(0x90, 64, 100, 3.0));
    Process(&inputs, &outputs, 32, &midi);
    // Ten kept messages and the new note make eleven. The release of note 60 leads although it
    // came fifth; the mode messages follow in their order of arrival.
    const uint8_t expected[][3] = {
        {0x80, 60, 0},  {0xB3, 120, 0}, {0xB0, 121, 0}, {0xB0, 122, 0}, {0xB0, 123, 0}, {0xB0, 124, 0},
        {0xB0, 125, 0}, {0xB0, 126, 2}, {0xB0, 127, 0}, {0xBF, 123, 0}, {0x90, 64, 100},
    };
    ASSERT_EQ(State().events.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(State().events[i].data[0], expected[i][0]);
        EXPECT_EQ(State().events[i].data[1], expected[i][1]);
        EXPECT_EQ(State().events[i].data[2], expected[i][2]);
        // Only the last event belongs to the current block and keeps its offset of 3; the others
        // go to frame 0.
        EXPECT_EQ(State().events[i].deltaFrames, i + 1 < std::size(expected) ? 0 : 3);
    }

    // Nothing is kept twice.
    State().events.clear();
    Process(&inputs, &outputs, 32);
    EXPECT_TRUE(State().events.empty());
}

TEST_F(VST2AudioProcessorTest, TailSizes)
{
    // In the plug-in interface 0 means that no tail size is given, reported here as -1, and 1
    // means no tail, reported as 0. Other answers are a length in samples.
    const std::pair<VstIntPtr, int32_t> cases[] = {{0, -1}, {1, 0}, {4410, 4410}};
    Start();
    for (const auto& [answer, tail] : cases)
    {
        // The answer changes while the plug-in is loaded, so GetTailSize has to ask again on each
        // call instead of keeping the first answer.
        Config().tail = answer;
        EXPECT_EQ(Processor().GetTailSize(), tail) << answer;
    }
}

TEST_F(VST2AudioProcessorTest, TransportWithoutAndWithAHost)
{
    Config().canTimeInfo = 1;
    Start(512, 44100.0);
    CChannels inputs(2, 16), outputs(2, 16);
    Process(&inputs, &outputs, 16);
    // The reference is kept for the whole test, so the processor has to refresh this one record in
    // place.
    const VstTimeInfo& info = *Processor().GetTimeInfo();
    EXPECT_EQ(info.tempo, 100.0);
    EXPECT_EQ(info.timeSigNumerator, 4);
    EXPECT_EQ(info.timeSigDenominator, 4);
    EXPECT_EQ(info.sampleRate, 44100.0);
    // The comparison is exact: without a transport the tempo and time signature are filled with
    // defaults but not flagged as valid.
    EXPECT_EQ(info.flags, kVstNanosValid | kVstPpqPosValid | kVstBarsValid);

    CTransport transport;
    Process(&inputs, &outputs, 16, nullptr, nullptr, &transport);
    EXPECT_EQ(info.flags & (kVstTransportChanged | kVstTransportPlaying), kVstTransportChanged | kVstTransportPlaying);
    EXPECT_EQ(info.tempo, 128.0);
    EXPECT_EQ(info.timeSigNumerator, 3);
    EXPECT_EQ(info.timeSigDenominator, 8);
    EXPECT_EQ(info.samplePos, 4410.0);
    // The offset counts 1/80 of a frame: 2.0 frames * 80 = 160.
    EXPECT_EQ(info.smpteOffset, 160);
    EXPECT_EQ(info.smpteFrameRate, kVstSmpte25fps);
    EXPECT_NE(info.flags & kVstTempoValid, 0);
    EXPECT_NE(info.flags & kVstTimeSigValid, 0);
    EXPECT_NE(info.flags & kVstSmpteValid, 0);
    Process(&inputs, &outputs, 16, nullptr, nullptr, &transport);
    // The changed flag marks only the block in which playing started; the second playing block no
    // longer has it.
    EXPECT_EQ(info.flags & (kVstTransportChanged | kVstTransportPlaying), kVstTransportPlaying);

    const std::pair<int32_t, int32_t> rates[] = {{1, kVstSmpte24fps},   {3, kVstSmpte2997fps}, {4, kVstSmpte2997dfps},
                                                 {5, kVstSmpte30fps},   {6, kVstSmpte30dfps},  {7, kVstSmpte239fps},
                                                 {8, kVstSmpte249fps},  {9, kVstSmpte599fps},  {10, kVstSmpte60fps}};
    for (const auto& [code, rate] : rates)
    {
        transport.frameRate = code;
        Process(&inputs, &outputs, 16, nullptr, nullptr, &transport);
        EXPECT_EQ(info.smpteFrameRate, rate) << code;
    }
    // Codes outside 1 to 10 name no frame rate, so the SMPTE flag must go even though the previous
    // block had set it.
    for (int32_t code : {0, 11, -1})
    {
        transport.frameRate = code;
        Process(&inputs, &outputs, 16, nullptr, nullptr, &transport);
        EXPECT_EQ(info.flags & kVstSmpteValid, 0) << code;
    }
}

TEST_F(VST2AudioProcessorTest, TheFirstTransportRequestStartsTheRefresh)
{
    // canTimeInfo is left unset here, so the host learns that the plug-in wants the transport only
    // from its first request.
    Config().askTime = true;
    Start(512, 44100.0);
    CChannels inputs(2, 16), outputs(2, 16);
    CTransport transport;
    Process(&inputs, &outputs, 16, nullptr, nullptr, &transport);
    Process(&inputs, &outputs, 16, nullptr, nullptr, &transport);
    ASSERT_EQ(State().times.size(), 2u);
    // Only the second answer is checked, since the first request is the one that starts the
    // refresh.
    EXPECT_EQ(State().times[1].tempo, 128.0);
}

TEST_F(VST2AudioProcessorTest, SpeakerArrangementsAndConfiguration)
{
    struct Case
    {
        int32_t inputs, outputs;
        int32_t inputType, outputType;
    };
    const Case cases[] = {{2, 2, kSpeakerArrStereo, kSpeakerArrStereo},
                          {1, 2, kSpeakerArrMono, kSpeakerArrStereo},
                          {6, 6, kSpeakerArrUserDefined, kSpeakerArrUserDefined},
                          {0, 2, kSpeakerArrEmpty, kSpeakerArrStereo}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.inputs);
        State().Reset();
        // Six channels each way leave room for the widest case; the smaller ones ask for fewer
        // than the plug-in has.
        Config().numInputs = 6;
        Config().numOutputs = 6;
        Start(512, 48000.0, c.inputs, c.outputs);
        EXPECT_EQ(State().inputArrangementType, c.inputType);
        EXPECT_EQ(State().inputArrangementChannels, c.inputs);
        EXPECT_EQ(State().outputArrangementType, c.outputType);
        EXPECT_EQ(Processor().GetCurrentIOConfiguration().GetInputsInfo().GetCount(), c.inputs);
        EXPECT_EQ(Processor().GetCurrentIOConfiguration().GetOutputsInfo().GetCount(), c.outputs);
    }

    // A refused arrangement keeps all the plug-in's channels.
    State().Reset();
    // The plug-in turns down the requested 1 in and 1 out, so the host stays with the two channels
    // each way. The names count from 1, so index 1 is "In 2".
    Config().speakerAnswer = 0;
    Start(512, 48000.0, 1, 1);
    EXPECT_EQ(Processor().GetCurrentIOConfiguration().GetInputsInfo().GetCount(), 2);
    EXPECT_STREQ(Processor().GetProcessInfo().GetInputsInfo().Get(1).GetName(), "In 2");
    EXPECT_STREQ(Processor().GetProcessInfo().GetOutputsInfo().Get(0).GetName(), "Out 1");
}

TEST_F(VST2AudioProcessorTest, SwitchingOnAndOffOnce)
{
    Start();
    EXPECT_TRUE(Processor().IsStarted());
    Processor().Start();
    Processor().Stop();
    Processor().Stop();
    Processor().Start();
    // Start() leaves the processor switched on with a cleared log. The repeated Start and the
    // second Stop send nothing, so one switch off and one switch on make 2.
    EXPECT_EQ(State().Count(effMainsChanged), 2);
}

TEST_F(VST2AudioProcessorTest, SteadyProcessingAllocatesNothing)
{
    Config().canTimeInfo = 1;
    Config().echoMidi = true;
    // The transport, the MIDI echo, the latency and a strided output are used together, so one run
    // passes through the paths that need buffers.
    Config().initialDelay = 16;
    Start(256);
    CChannels inputs(2, 256), outputs(2, 256);
    CStridedStream strided(256, 2);
    CBufferMIDITarget midiIn(16), midiOut(64);
    CTransport transport;
    for (int32_t i = 0; i < 8; ++i)
        midiIn.SendMIDIEvent(CMIDIEvent(0x90, uint8_t(60 + i), 100, double(i * 10)));
    CStreamList outs;
    outs.Add(strided);
    outs.Add(outputs.Stream(1));

    auto run = [&](bool bypassed) {
        Processor().SetBypass(bypassed);
        // Each run echoes up to 8 events into room for 64, so the target has to be emptied or it
        // would fill up within the 20 runs.
        midiOut.Clear();
        CProcessBlock block;
        block.inputs = &inputs.List();
        block.outputs = &outs;
        block.framesCount = 256;
        block.midiInput = &midiIn.GetConstEvents();
        block.midiOutput = &midiOut;
        block.transport = &transport;
        Processor().Process(block);
    };
    // Both paths run once before the counter exists, so memory that is set up on first use is not
    // counted.
    run(false);
    run(true);
    TarskTest::CAllocationCounter counter;
    // Runs 4, 9, 14 and 19 are bypassed, so the count also covers the switches into bypass and
    // back out of it.
    for (int32_t i = 0; i < 20; ++i)
        run(i % 5 == 4);
    EXPECT_EQ(counter.GetCount(), 0);
}

}  // namespace
}  // namespace HostingTest
