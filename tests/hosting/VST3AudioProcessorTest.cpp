// The hosted VST3 processor against the VST3 test module: configuration discovery, set-up, block slicing,
// channel mapping, bypass, MIDI in and out, the idle timer, and real-time behaviour.
#include <atomic>
#include <thread>
#include <vector>

#include "dsp/TransportInfo.h"
#include "hosting/BufferMIDITarget.h"
#include "hosting/vst3/VST3AudioProcessor.h"
#include "hosting/vst3/VST3ComponentHandler.h"
#include "tests/hosting/StreamsHelper.h"
#include "tests/hosting/VST3TestSupport.h"
#include "tests/support/AllocationCounter.h"

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;
using Tarsk::Audio::DSP::CFilterInitConfig;
using Tarsk::Audio::DSP::CProcessBlock;
using Tarsk::Audio::MIDI::CBufferMIDITarget;
using Tarsk::Audio::MIDI::CMIDIEvent;
using Tarsk::Audio::VST3Host::CVST3AudioProcessor;
using Tarsk::Audio::VST3Host::CVST3ComponentHandler;
using VST3TestModule::ArrangementPolicy;
using VST3TestModule::ParamSpec;

// Counts calls made through a value-changed provider. It is registered by address from a test's
// stack, so it has to be taken off the provider before it goes out of scope.
class CCounter : public Tarsk::Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

// Fills in the fields these tests vary and leaves the rest at ParamSpec's defaults. A step count
// of 0 is a continuous parameter; n steps give n + 1 values, so 1 is an on/off switch.
ParamSpec Param(ParamID id, int32_t flags, int32_t steps = 0)
{
    ParamSpec p;
    p.id = id;
    p.title = "P" + std::to_string(id);
    p.flags = flags;
    p.stepCount = steps;
    return p;
}

constexpr int32_t kAuto = ParameterInfo::kCanAutomate;

// A plug-in instance, its processor and a component handler wired as the plug-in adapter does.
struct CHosted
{
    // The timer is off by default, so a test calls OnTimer itself and controls exactly when a tick
    // happens. The processor takes its interfaces from plugin, which therefore has to be
    // constructed first.
    explicit CHosted(bool startTimer = false)
        : processor(plugin.processor, plugin.component, plugin.controller, startTimer)
    {
        // The handler starts with the one reference that the destructor gives back. It is built on
        // the processor's params adapter, which is the way edits made by the plug-in reach the
        // host's parameters. A module configured without a controller has nobody to hand it to.
        handler = new CVST3ComponentHandler(&processor.GetParamsAdapter());
        if (plugin.controller)
            plugin.controller->setComponentHandler(handler);
    }
    // The order matters: the processor is closed while the handler still stands, then the handler
    // is cleared, because it was given a pointer into the processor, which is destroyed right
    // after this body. The release drops only the reference taken by new; a reference held
    // elsewhere may keep the handler alive beyond the processor.
    ~CHosted()
    {
        processor.Close();
        handler->Clear();
        handler->release();
    }
    // Sets up at a fixed 48000 Hz, the rate on which ContextAdvancesWithEachSlice bases its
    // musical and system times. Counts left at -1 ask for no particular number of channels.
    void Initialize(int32_t maxBlockSize, int32_t inputs = -1, int32_t outputs = -1)
    {
        CFilterInitConfig config;
        config.maxBlockSize = maxBlockSize;
        config.inputsCount = inputs;
        config.outputsCount = outputs;
        processor.Initialize(config, 48000);
    }

    // Declared ahead of processor on purpose: members are built in this order and destroyed in
    // reverse, so the plug-in's interfaces exist before the processor uses them and outlast it.
    VST3TestSupport::CInstance plugin;
    CVST3AudioProcessor processor;
    CVST3ComponentHandler* handler;
};

// Tests against the module's shared log and configuration. A test sets the configuration first,
// then builds CHosted, since the processor already queries the plug-in in its constructor. The
// readers below return copies made under the log's lock, so an expectation can look at them while
// a timer or another thread goes on processing.
class VST3AudioProcessor : public VST3TestSupport::CModuleTest
{
protected:
    static std::vector<int32_t> BlockSizes()
    {
        std::lock_guard<std::mutex> guard(Log().lock);
        return Log().blockSizes;
    }
    static std::vector<VST3TestModule::ReceivedPoint> Points()
    {
        std::lock_guard<std::mutex> guard(Log().lock);
        return Log().points;
    }
    static std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> guard(Log().lock);
        return Log().events;
    }
    // Empties only what processing records. Set-ups, contexts and tried arrangements stay, so a
    // test can still look at them after this call; Log().Clear() is used where the tries have to
    // go too.
    static void ClearProcessLog()
    {
        std::lock_guard<std::mutex> guard(Log().lock);
        Log().blockSizes.clear();
        Log().points.clear();
        Log().events.clear();
    }
};

TEST_F(VST3AudioProcessor, DiscoveryProbesEveryCandidateAndKeepsDistinctConfigurations)
{
    {
        CHosted hosted;  // stereo in, stereo out, only its own arrangement accepted
        {
            // The guard gets its own scope because std::mutex is not recursive: anything further
            // down that takes the log's lock on this thread would otherwise deadlock.
            std::lock_guard<std::mutex> guard(Log().lock);
            // Eight candidates for the input bus times eight for the output bus: every pair is
            // offered, although just one of them ends up as a configuration.
            EXPECT_EQ(Log().triedInputs.size(), 64u);
        }
        const auto& info = hosted.processor.GetProcessInfo();
        ASSERT_EQ(info.GetIOConfigurations().GetCount(), 1);
        EXPECT_EQ(info.GetInputsInfo().GetCount(), 2);
        EXPECT_EQ(info.GetOutputsInfo().GetCount(), 2);
    }
    // Changed before the next CHosted is built: discovery happens during construction, as the list
    // is read below without any Initialize.
    VST3TestModule::GetConfig().arrangements = ArrangementPolicy::AcceptMonoOrOwn;
    {
        CHosted hosted;
        const auto& list = hosted.processor.GetProcessInfo().GetIOConfigurations();
        // Each side takes mono or its own stereo: the main configuration first, then in candidate order,
        // the stereo/stereo candidate skipped as a duplicate.
        const int32_t expected[][2] = {{2, 2}, {1, 1}, {2, 1}, {1, 2}};
        ASSERT_EQ(list.GetCount(), 4);
        for (int32_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(list.Get(i).GetInputsInfo().GetCount(), expected[i][0]) << i;
            EXPECT_EQ(list.Get(i).GetOutputsInfo().GetCount(), expected[i][1]) << i;
        }
        // Initialising for a configuration arranges the plug-in's buses for it.
        CFilterInitConfig config;
        // Index 2 is the {2, 1} entry, stereo in and mono out, so the output bus has to read back
        // as mono afterwards.
        config.configurationIndex = 2;
        hosted.processor.Initialize(config, 44100);
        // Compares addresses: the current configuration is the list's own entry, not a copy of it.
        EXPECT_EQ(&hosted.processor.GetCurrentIOConfiguration(), &list.Get(2));
        SpeakerArrangement arrangement = 0;
        ASSERT_EQ(hosted.plugin.processor->getBusArrangement(kOutput, 0, arrangement), kResultOk);
        EXPECT_EQ(arrangement, SpeakerArr::kMono);
    }
    // Two input buses and one output bus: three classes; with one active input bus the other inputs' class
    // makes no other arrangement, so each arrangement is tried once: 8 x 8 with one input bus, 8 x 8 x 8
    // with two.
    VST3TestModule::GetConfig().inputBuses = {2, 2};
    // Drops the tries logged by the two hosts above, so that the sum below counts one discovery
    // alone.
    Log().Clear();
    {
        CHosted hosted;
        // Declared after hosted, so the lock is released before hosted's destructor closes the
        // plug-in.
        std::lock_guard<std::mutex> guard(Log().lock);
        EXPECT_EQ(Log().triedInputs.size(), 64u + 512u);
    }
}

TEST_F(VST3AudioProcessor, DefaultArrangements)
{
    struct Case
    {
        int32_t channels;
        SpeakerArrangement arrangement;
    };
    // An arrangement is a set of speaker bits, one per channel, so the number of set bits has to
    // equal the channel count: 0x2D037 has 1 + 3 + 0 + 2 + 3 = 9. No channels give the empty set.
    const Case cases[] = {{0, 0}, {1, 0x80000}, {2, 0x3}, {6, 0x3F}, {9, 0x2D037}, {14, 0x2FE3F},
                          {15, 0x7FFF}, {24, 0x7307FFFF}};
    for (const Case& c : cases)
        EXPECT_EQ(CVST3AudioProcessor::DefaultArrangement(c.channels), c.arrangement) << c.channels;
}

TEST_F(VST3AudioProcessor, LongBlocksAreProcessedInSlicesOfTheMaximumBlockSize)
{
    struct Case
    {
        int32_t maxBlockSize;
        int32_t setUp;
        std::vector<int32_t> slices;
    };
    // A maximum of 0 or less falls back to 1024. The 3000 frames are then cut into full slices and
    // a remainder: 2 x 1024 + 952, or 5 x 512 + 440; with 4096 the block fits whole and is passed
    // at its real length, not padded.
    const Case cases[] = {
        {0, 1024, {1024, 1024, 952}},
        {-1, 1024, {1024, 1024, 952}},
        {512, 512, {512, 512, 512, 512, 512, 440}},
        {4096, 4096, {3000}},
    };
    for (const Case& c : cases)
    {
        CHosted hosted;
        hosted.Initialize(c.maxBlockSize);
        {
            std::lock_guard<std::mutex> guard(Log().lock);
            ASSERT_FALSE(Log().setups.empty());
            // The last recorded set-up is the one in force, whatever was recorded before it.
            EXPECT_EQ(Log().setups.back().maxSamplesPerBlock, c.setUp);
            EXPECT_EQ(Log().setups.back().processMode, kRealtime);
            EXPECT_EQ(Log().setups.back().symbolicSampleSize, kSample32);
        }
        HostingTest::CChannels inputs(2, 3000), outputs(2, 3000);
        CProcessBlock block;
        block.inputs = &inputs.List();
        block.outputs = &outputs.List();
        block.framesCount = 3000;
        ClearProcessLog();
        hosted.processor.Process(block);
        EXPECT_EQ(BlockSizes(), c.slices) << c.maxBlockSize;
    }
}

TEST_F(VST3AudioProcessor, ChannelsAreMappedOntoThePluginsBuses)
{
    // Runs from 0.01 to 1.00 without a zero, so a silent channel cannot pass for a copied one. The
    // comparisons are exact: the test module hands its input on unchanged.
    std::vector<float> ramp(100);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.01f * float(i + 1);
    {
        // A stereo plug-in fed one input stream gets it on both channels.
        CHosted hosted;
        hosted.Initialize(256);
        HostingTest::CChannels inputs(1, 100), outputs(2, 100);
        inputs.Set(0, ramp);
        CProcessBlock block{&inputs.List(), &outputs.List(), 100};
        hosted.processor.Process(block);
        EXPECT_EQ(outputs.Samples(0), ramp);
        EXPECT_EQ(outputs.Samples(1), ramp);
    }
    VST3TestModule::GetConfig().inputBuses = {1};
    VST3TestModule::GetConfig().outputBuses = {1};
    {
        // A mono plug-in fills both outputs of a two-output block.
        CHosted hosted;
        hosted.Initialize(256);
        HostingTest::CChannels inputs(2, 100), outputs(2, 100);
        inputs.Set(0, ramp);
        CProcessBlock block{&inputs.List(), &outputs.List(), 100};
        hosted.processor.Process(block);
        EXPECT_EQ(outputs.Samples(0), ramp);
        EXPECT_EQ(outputs.Samples(1), ramp);
    }
    VST3TestModule::GetConfig().inputBuses = {2};
    VST3TestModule::GetConfig().outputBuses = {2};
    {
        // A stereo plug-in in a block of three outputs: the third is silenced.
        CHosted hosted;
        hosted.Initialize(256);
        HostingTest::CChannels inputs(2, 100), outputs(3, 100);
        inputs.Set(0, ramp);
        inputs.Set(1, ramp);
        // Filled with 0.5 beforehand, so the zeros expected below prove that the host wrote the
        // channel the plug-in does not have, rather than leaving it alone.
        outputs.Set(2, std::vector<float>(100, 0.5f));
        CProcessBlock block{&inputs.List(), &outputs.List(), 100};
        hosted.processor.Process(block);
        EXPECT_EQ(outputs.Samples(1), ramp);
        EXPECT_EQ(outputs.Samples(2), std::vector<float>(100, 0.0f));
    }
}

// A fixed transport in 3/4 at 120 bpm, placed just before a bar line: the bar starts at quarter 0
// and lasts three quarters, and the position is 2.98. The musical position is chosen for that
// crossing and does not follow from the sample position.
class CVST3AudioProcessorTransport : public Tarsk::Audio::DSP::ITransportInfo
{
public:
    double GetTempo() const override { return 120; }
    int32_t GetTimeSigNumerator() const override { return 3; }
    int32_t GetTimeSigDenominator() const override { return 4; }
    bool IsPlaying() const override { return true; }
    bool IsCycleActive() const override { return false; }
    bool IsRecording() const override { return false; }
    int64_t GetSamplePosition() const override { return 48000; }
    double GetTimePosition() const override { return 1; }
    double GetPPQPosition() const override { return 2.98; }
    double GetBarStartPosition() const override { return 0; }
    double GetCycleStartPosition() const override { return 0; }
    double GetCycleEndPosition() const override { return 0; }
    int32_t GetSMPTEFrameRate() const override { return 0; }
    double GetSMPTEOffset() const override { return 0; }
};

TEST_F(VST3AudioProcessor, ContextAdvancesWithEachSlice)
{
    CHosted hosted;
    // A maximum of 0 means 1024, so the 3000 frames below arrive in three slices, each with a
    // context of its own.
    hosted.Initialize(0);
    HostingTest::CChannels inputs(2, 3000), outputs(2, 3000);
    CVST3AudioProcessorTransport transport;
    CProcessBlock block{&inputs.List(), &outputs.List(), 3000};
    block.transport = &transport;
    hosted.processor.Process(block);
    std::vector<ProcessContext> contexts;
    {
        std::lock_guard<std::mutex> guard(Log().lock);
        contexts = Log().contexts;
    }
    ASSERT_EQ(contexts.size(), 3u);
    // 120 beats a minute are 2 quarters a second, spread over 48000 samples.
    const double quarterPerSample = 2.0 / 48000;  // 120 bpm
    for (size_t i = 0; i < 3; ++i)
    {
        const ProcessContext& c = contexts[i];
        EXPECT_TRUE(c.state & ProcessContext::kPlaying);
        EXPECT_TRUE(c.state & ProcessContext::kSystemTimeValid);
        EXPECT_TRUE(c.state & ProcessContext::kTempoValid);
        // The transport is read for the block's start and the host adds the frames already done:
        // 48000, 49024, 50048.
        EXPECT_EQ(c.projectTimeSamples, 48000 + 1024 * int64(i));
        EXPECT_NEAR(c.projectTimeMusic, 2.98 + 1024 * i * quarterPerSample, 1e-9);
        EXPECT_DOUBLE_EQ(c.sampleRate, 48000);
        EXPECT_EQ(c.timeSigNumerator, 3);
    }
    // The bar of three quarters that the position crossed.
    EXPECT_DOUBLE_EQ(contexts[0].barPositionMusic, 0);
    // The second slice starts at 2.98 + 1024 x 2 / 48000 = 3.0227, past the bar line at 3, so the
    // bar start has to move on from the transport's 0 by one bar of three quarters.
    EXPECT_DOUBLE_EQ(contexts[1].barPositionMusic, 3);
    // System time advances by the frames' duration, not by how fast the slices are run: 2048
    // frames at 48 kHz are about 42.67 ms. The tolerance is 1000 ns.
    EXPECT_NEAR(double(contexts[2].systemTime - contexts[0].systemTime), 2048 / 48000.0 * 1e9, 1e3);
}

TEST_F(VST3AudioProcessor, InterleavedStreamsAreCopiedThroughScratch)
{
    CHosted hosted;
    // Ten frames then take three slices, 4 + 4 + 2, so a position that is not carried over between
    // slices shows up as repeated samples.
    hosted.Initialize(4);  // slices of 4 frames
    float in[20], out[20] = {};
    for (int i = 0; i < 20; ++i)
        in[i] = float(i);
    // Both streams lie over the same 20 floats with a step of 2, starting at 0 and at 1, so frame
    // n is at 2n on the left and 2n + 1 on the right. Comparing the whole array afterwards also
    // catches a write to the neighbouring channel.
    Tarsk::Audio::DSP::CAudioStream inLeft(in, 20, 0, 2, false), inRight(in, 20, 1, 2, false);
    Tarsk::Audio::DSP::CAudioStream outLeft(out, 20, 0, 2, false), outRight(out, 20, 1, 2, false);
    HostingTest::CStreamList inputs, outputs;
    inputs.Add(inLeft);
    inputs.Add(inRight);
    outputs.Add(outLeft);
    outputs.Add(outRight);
    CProcessBlock block{&inputs, &outputs, 10};
    hosted.processor.Process(block);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(out[i], in[i]) << i;
}

// A latency the plug-in reports after set-up is followed by the host's bypass path from the audio thread
// without allocating: the path was sized with room at set-up, and a latency beyond the room is compensated
// up to it.
TEST_F(VST3AudioProcessor, LaterLatencyIsFollowedWithoutAllocatingOnTheAudioThread)
{
    // Without a controller there is no bypass parameter, so SetBypass uses the host's own delayed
    // dry path, which is what this test is about.
    VST3TestModule::GetConfig().hasController = false;
    VST3TestModule::GetConfig().latency = 2;
    CHosted hosted;
    hosted.Initialize(64);
    hosted.processor.SetBypass(true);
    HostingTest::CChannels inputs(2, 4), outputs(2, 4);
    inputs.Set(0, {1, 2, 3, 4});
    CProcessBlock block{&inputs.List(), &outputs.List(), 4};
    hosted.processor.Process(block);

    // The processor is not told: it has to notice the new value during the next Process. The dry
    // signal so far is 1, 2, 3, 4, 1, 2, 3, 4, and its frames 4 to 7 read three samples late are
    // 2, 3, 4, 1.
    VST3TestModule::GetConfig().latency = 3;
    {
        // Created right before the call and gone before the comparison, so that the vectors the
        // test itself builds are not counted.
        TarskTest::CAllocationCounter counter;
        hosted.processor.Process(block);
        EXPECT_EQ(counter.GetCount(), 0);
    }
    // The history continues: the first block's end, then this block's start, three samples late.
    EXPECT_EQ(outputs.Samples(0), (std::vector<float>{2, 3, 4, 1}));

    // Far beyond any room reserved at set-up. Only the absence of allocations is checked here, not
    // the sound.
    VST3TestModule::GetConfig().latency = 1000000;
    {
        TarskTest::CAllocationCounter counter;
        hosted.processor.Process(block);
        EXPECT_EQ(counter.GetCount(), 0);
    }
}

TEST_F(VST3AudioProcessor, PluginWithoutControllerIsBypassedByTheHostAndClosedProcessorsDoNothing)
{
    VST3TestModule::GetConfig().hasController = false;
    VST3TestModule::GetConfig().latency = 2;
    VST3TestModule::GetConfig().tail = kInfiniteTail;
    CHosted hosted;
    ASSERT_EQ(hosted.plugin.controller, nullptr);
    EXPECT_EQ(hosted.processor.GetParams().GetCount(), 0);
    EXPECT_EQ(hosted.processor.GetBypassParamIndex(), -1);
    // An infinite tail is reported as -1, so callers must not treat the result as a plain sample
    // count.
    EXPECT_EQ(hosted.processor.GetTailSize(), -1);
    EXPECT_EQ(hosted.processor.GetLatency(), 2);
    hosted.Initialize(64);
    hosted.processor.SetBypass(true);
    EXPECT_TRUE(hosted.processor.IsBypassed());
    HostingTest::CChannels inputs(2, 4), outputs(2, 4);
    inputs.Set(0, {1, 2, 3, 4});
    CProcessBlock block{&inputs.List(), &outputs.List(), 4};
    ClearProcessLog();
    hosted.processor.Process(block);
    // Two samples of silence, then the input two samples late, matching the declared latency, so
    // that bypassing does not shift the track in time.
    EXPECT_EQ(outputs.Samples(0), (std::vector<float>{0, 0, 1, 2}));
    EXPECT_TRUE(BlockSizes().empty());

    // From here on latency and tail read 0 and each of the following calls has to return without
    // reaching the plug-in; Initialize does not bring a closed processor back to life.
    hosted.processor.Close();
    EXPECT_EQ(hosted.processor.GetLatency(), 0);
    EXPECT_EQ(hosted.processor.GetTailSize(), 0);
    hosted.processor.SetBypass(false);
    hosted.processor.Process(block);
    hosted.processor.Initialize(CFilterInitConfig(), 44100);
    hosted.processor.OnTimer();
    EXPECT_TRUE(BlockSizes().empty());
}

TEST_F(VST3AudioProcessor, BypassWithoutParameterDelaysTheDrySignalAndStillDeliversEdits)
{
    VST3TestModule::GetConfig().latency = 3;
    VST3TestModule::GetConfig().params = {Param(1, kAuto)};
    CHosted hosted;
    hosted.Initialize(256);
    ASSERT_EQ(hosted.processor.GetBypassParamIndex(), -1);
    hosted.processor.SetBypass(true);
    EXPECT_TRUE(hosted.processor.IsBypassed());
    HostingTest::CChannels inputs(2, 8), outputs(2, 8);
    inputs.Set(0, {1, 2, 3, 4, 5, 6, 7, 8});
    inputs.Set(1, {1, 2, 3, 4, 5, 6, 7, 8});
    CProcessBlock block{&inputs.List(), &outputs.List(), 8};
    ClearProcessLog();
    hosted.processor.Process(block);
    // The delay is the plug-in's latency of 3. The last three input samples, 6, 7 and 8, stay in
    // the delay line and open the next block.
    EXPECT_EQ(outputs.Samples(0), (std::vector<float>{0, 0, 0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(BlockSizes().empty());  // the plug-in is not run

    // With the plug-in not run for audio, the edit travels in a process call of 0 samples, which
    // is the single entry in the block sizes below. The first block had no edit pending and so
    // caused no call.
    hosted.processor.GetParamsAdapter().GetParam(0).SetValue(0.75);
    hosted.processor.Process(block);
    EXPECT_EQ(outputs.Samples(0), (std::vector<float>{6, 7, 8, 1, 2, 3, 4, 5}));
    EXPECT_EQ(BlockSizes(), std::vector<int32_t>{0});
    ASSERT_EQ(Points().size(), 1u);
    EXPECT_EQ(Points()[0].id, 1u);
    EXPECT_DOUBLE_EQ(Points()[0].value, 0.75);
}

TEST_F(VST3AudioProcessor, BypassParameterMovesToItsMaximumAndThePluginKeepsRunning)
{
    VST3TestModule::GetConfig().params = {Param(1, kAuto), Param(2, kAuto | ParameterInfo::kIsBypass, 1)};
    CHosted hosted;
    hosted.Initialize(256);
    // This is an index into the parameter list, where the bypass comes second; the plug-in itself
    // is addressed by the id, which is 2 in the points below.
    ASSERT_EQ(hosted.processor.GetBypassParamIndex(), 1);
    hosted.processor.SetBypass(true);
    EXPECT_DOUBLE_EQ(hosted.processor.GetParamsAdapter().GetParam(1).GetValue(), 1.0);
    EXPECT_TRUE(hosted.processor.IsBypassed());
    HostingTest::CChannels inputs(2, 64), outputs(2, 64);
    CProcessBlock block{&inputs.List(), &outputs.List(), 64};
    ClearProcessLog();
    hosted.processor.Process(block);
    hosted.processor.Process(block);
    // With a bypass parameter the plug-in does the bypassing itself, so both blocks still reach it
    // at full length.
    EXPECT_EQ(BlockSizes(), (std::vector<int32_t>{64, 64}));
    ASSERT_EQ(Points().size(), 1u);  // the bypass value, once
    EXPECT_EQ(Points()[0].id, 2u);
    EXPECT_DOUBLE_EQ(Points()[0].value, 1.0);
    hosted.processor.SetBypass(false);
    EXPECT_FALSE(hosted.processor.IsBypassed());
}

TEST_F(VST3AudioProcessor, NotesHeldWhenBypassingAreReleasedOnReturn)
{
    CHosted hosted;
    hosted.Initialize(256);
    HostingTest::CChannels inputs(2, 64), outputs(2, 64);
    CBufferMIDITarget midi(16);
    CProcessBlock block{&inputs.List(), &outputs.List(), 64};
    // The block points at the target's own event list, so each Clear and SendMIDIEvent below
    // changes what the next Process sees without touching the block again.
    block.midiInput = &midi.GetConstEvents();

    // The low half of the status byte is the channel counted from 0: 0x92 is what the expectations
    // below call channel 2.
    midi.SendMIDIEvent(CMIDIEvent(0x92, 60, 100, 10));  // note on, channel 3
    hosted.processor.Process(block);
    midi.Clear();
    hosted.processor.SetBypass(true);
    midi.SendMIDIEvent(CMIDIEvent(0x82, 60, 0, 5));  // its note-off arrives while bypassed
    // Releasing this one too would send a note-off without a note-on, which is why exactly one
    // event is expected.
    midi.SendMIDIEvent(CMIDIEvent(0x82, 61, 0, 6));  // a note the plug-in never got
    hosted.processor.Process(block);
    midi.Clear();
    hosted.processor.SetBypass(false);
    ClearProcessLog();
    hosted.processor.Process(block);
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, Event::kNoteOffEvent);
    // Sent at the start of the first block after the return, not at offset 5, where it came in
    // during the bypassed block.
    EXPECT_EQ(events[0].sampleOffset, 0);
    EXPECT_EQ(events[0].noteOff.channel, 2);
    EXPECT_EQ(events[0].noteOff.pitch, 60);
    ClearProcessLog();
    hosted.processor.Process(block);
    EXPECT_TRUE(Events().empty());  // sent once
}

TEST_F(VST3AudioProcessor, MIDIInputBecomesEventsAndParameterPoints)
{
    // The controllers are expected at ids 1000 above their VST3 numbers: 129 for pitch bend and 1
    // for the modulation wheel. The third parameter takes program changes; its 10 steps allow
    // programs 0 to 10.
    VST3TestModule::GetConfig().params = {Param(1129, 0), Param(1001, 0), Param(7, kAuto | ParameterInfo::kIsProgramChange, 10)};
    CHosted hosted;
    hosted.Initialize(256);
    ASSERT_EQ(hosted.processor.GetProgramChangeParamIndex(), 2);
    HostingTest::CChannels inputs(2, 64), outputs(2, 64);
    CBufferMIDITarget midi(16);
    CProcessBlock block{&inputs.List(), &outputs.List(), 64};
    block.midiInput = &midi.GetConstEvents();
    midi.SendMIDIEvent(CMIDIEvent(0xE0, 0x00, 0x40, 3));    // pitch bend at centre
    midi.SendMIDIEvent(CMIDIEvent(0xC0, 5, 0, 4));          // program 5 of 10 steps
    midi.SendMIDIEvent(CMIDIEvent(0xC0, 11, 0, 5));         // beyond the steps: nothing
    midi.SendMIDIEvent(CMIDIEvent(0x90, 64, 127, 6));       // note on
    midi.SendMIDIEvent(CMIDIEvent(0xB0, 1, 127, 7));        // modulation wheel
    midi.SendMIDIEvent(CMIDIEvent(0xF8, 0, 0, 8));          // clock: no counterpart
    ClearProcessLog();
    hosted.processor.Process(block);
    const auto points = Points();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].id, 1129u);
    // Low byte 0x00 and high byte 0x40 make 0x40 x 128 = 8192, the centre of the 14-bit range, and
    // it has to land on exactly 0.5; dividing by 16383 would give 0.50003 and fail.
    EXPECT_DOUBLE_EQ(points[0].value, 0.5);
    EXPECT_EQ(points[0].offset, 3);
    EXPECT_EQ(points[1].id, 7u);
    // Program 5 over 10 steps is 5 / 10.
    EXPECT_DOUBLE_EQ(points[1].value, 0.5);
    EXPECT_EQ(points[2].id, 1001u);
    EXPECT_DOUBLE_EQ(points[2].value, 1.0);
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, Event::kNoteOnEvent);
    EXPECT_EQ(events[0].sampleOffset, 6);
    EXPECT_FLOAT_EQ(events[0].noteOn.velocity, 1.0f);
}

TEST_F(VST3AudioProcessor, OutputEventsReachTheTargetAndOutputChangesTheControllerAndTheHost)
{
    // Channel and pitch lie outside what MIDI can carry, to show how they are brought into range:
    // pitch 200 is limited to 127, while channel 20 comes out as 1, neither limited to the last
    // channel nor wrapped round.
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.sampleOffset = 10;
    e.noteOn.channel = 20;
    e.noteOn.pitch = 200;
    e.noteOn.velocity = 1.0f;
    Event ignored{};
    // This type gets no MIDI message, so each slice yields one message instead of two.
    ignored.type = Event::kDataEvent;
    VST3TestModule::GetConfig().outputEvents = {e, ignored};
    VST3TestModule::GetConfig().outputParamChange = true;
    VST3TestModule::GetConfig().params = {Param(1, kAuto)};
    CHosted hosted;
    hosted.Initialize(256);
    const double before = hosted.processor.GetParamsAdapter().GetMirrorValue(0);
    HostingTest::CChannels inputs(2, 600), outputs(2, 600);
    CBufferMIDITarget target(16);
    CProcessBlock block{&inputs.List(), &outputs.List(), 600};
    block.midiOutput = &target;
    hosted.processor.Process(block);  // three slices: 256, 256 and 88
    ASSERT_EQ(target.GetCount(), 3);
    const auto& out = target.GetConstEvents();
    EXPECT_EQ(Tarsk::Audio::MIDI::GetMessageType(out.Get(0)), Tarsk::Audio::MIDI::kMIDINoteOn);
    EXPECT_EQ(Tarsk::Audio::MIDI::GetChannel(out.Get(0)), 1);
    EXPECT_EQ(Tarsk::Audio::MIDI::GetNoteNumber(out.Get(0)), 127);
    EXPECT_EQ(Tarsk::Audio::MIDI::GetVelocity(out.Get(0)), 127);
    EXPECT_DOUBLE_EQ(out.Get(0).GetTimeStamp(), 10);
    // The plug-in gives offsets within its slice; the host adds the slice's start in the block,
    // here 256 + 10.
    EXPECT_DOUBLE_EQ(out.Get(1).GetTimeStamp(), 266);

    // The processor's output value reaches the host's side at once and the controller when delivered, on
    // another thread than the audio thread; the model parameter tells its listeners then.
    EXPECT_NE(before, 1.0);
    EXPECT_DOUBLE_EQ(hosted.processor.GetParamsAdapter().GetMirrorValue(0), 1.0);
    // Added after Process and before delivery, so the count shows that the listeners are told by
    // DeliverOutputValues.
    CCounter changed;
    hosted.processor.GetParamsAdapter().GetParam(0).GetValueChangedEventProvider()->AddListener(changed);
    hosted.processor.DeliverOutputValues();
    EXPECT_DOUBLE_EQ(hosted.processor.GetParamsAdapter().GetParam(0).GetValue(), 1.0);
    EXPECT_EQ(changed.count, 1);
    // Delivered once; and not sent back to the plug-in as an edit of the host's.
    hosted.processor.DeliverOutputValues();
    EXPECT_EQ(changed.count, 1);
    ClearProcessLog();
    hosted.processor.Process(block);
    EXPECT_TRUE(Points().empty());
    // Taken off while both ends still exist: changed is destroyed before hosted, whose parameter
    // would otherwise keep pointing at it.
    Tarsk::Core::ICommand* listener = &changed;
    hosted.processor.GetParamsAdapter().GetParam(0).GetValueChangedEventProvider()->RemoveListener(listener, false);
}

// A note-on of velocity 0 is a note-off: one that arrives while bypassed releases its note on return.
TEST_F(VST3AudioProcessor, ANoteOnOfVelocityZeroDuringBypassIsReleasedOnReturn)
{
    CHosted hosted;
    hosted.Initialize(256);
    HostingTest::CChannels inputs(2, 64), outputs(2, 64);
    CBufferMIDITarget midi(16);
    CProcessBlock block{&inputs.List(), &outputs.List(), 64};
    block.midiInput = &midi.GetConstEvents();
    midi.SendMIDIEvent(CMIDIEvent(0x90, 62, 100, 1));
    hosted.processor.Process(block);
    midi.Clear();
    hosted.processor.SetBypass(true);
    midi.SendMIDIEvent(CMIDIEvent(0x90, 62, 0, 2));
    hosted.processor.Process(block);
    midi.Clear();
    hosted.processor.SetBypass(false);
    ClearProcessLog();
    hosted.processor.Process(block);
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, Event::kNoteOffEvent);
    EXPECT_EQ(events[0].noteOff.pitch, 62);
}

TEST_F(VST3AudioProcessor, IdleHostStopsCountingAsProcessingAndTheTimerDeliversEdits)
{
    VST3TestModule::GetConfig().params = {Param(1, kAuto)};
    CHosted hosted;
    hosted.Initialize(256);
    HostingTest::CChannels inputs(2, 64), outputs(2, 64);
    CProcessBlock block{&inputs.List(), &outputs.List(), 64};
    hosted.processor.Process(block);
    // This tick only notes that a block arrived since the last one and starts the count of idle
    // ticks afresh; nine idle ticks are still tolerated after it.
    hosted.processor.OnTimer();  // the block is seen
    for (int i = 0; i < 9; ++i)
        hosted.processor.OnTimer();
    EXPECT_TRUE(hosted.processor.IsHostProcessing());
    hosted.processor.OnTimer();  // the tenth tick without a block
    EXPECT_FALSE(hosted.processor.IsHostProcessing());

    ClearProcessLog();
    // The edit comes from the plug-in's side, through the component handler. As no block is coming
    // to carry it, the next tick passes it on in a process call of 0 samples.
    hosted.plugin.GetDriver()->Edit(1, {0.4});
    hosted.processor.OnTimer();
    EXPECT_EQ(BlockSizes(), std::vector<int32_t>{0});
    ASSERT_EQ(Points().size(), 1u);
    EXPECT_DOUBLE_EQ(Points()[0].value, 0.4);
    hosted.processor.OnTimer();  // nothing new: no call
    EXPECT_EQ(BlockSizes().size(), 1u);

    hosted.processor.Process(block);
    EXPECT_TRUE(hosted.processor.IsHostProcessing());
}

TEST_F(VST3AudioProcessor, RealTimerDeliversEditsOnItsOwnThread)
{
    VST3TestModule::GetConfig().params = {Param(1, kAuto)};
    CHosted hosted(true);
    hosted.Initialize(256);
    hosted.processor.Close();  // stops the timer; later ticks find no plug-in
    CHosted live(true);
    live.Initialize(256);
    // With no block at all, the host stops counting as processing after 1.5 s, then edits flow.
    live.plugin.GetDriver()->Edit(1, {0.9});
    bool delivered = false;
    // Polls rather than waiting a fixed time: 200 rounds of 50 ms at most, ending as soon as the
    // edit has been logged.
    for (int i = 0; i < 200 && !delivered; ++i)  // up to 10 s
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const auto& p : Points())
            delivered = delivered || (p.id == 1 && p.value == 0.9);
    }
    EXPECT_TRUE(delivered);
}

TEST_F(VST3AudioProcessor, SteadyProcessingAllocatesNothing)
{
    VST3TestModule::GetConfig().params = {Param(1, kAuto), Param(2, kAuto)};
    // The module's recording appends to vectors, which would allocate inside the counted stretch.
    VST3TestModule::GetConfig().recordProcess = false;
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.noteOn.velocity = 0.5f;
    VST3TestModule::GetConfig().outputEvents = {e};
    CHosted hosted;
    hosted.Initialize(256);
    // One input and three outputs against a stereo plug-in, so the paths that duplicate and
    // silence channels are covered too. The 700 frames take slices of 256, 256 and 188, and the
    // pitch bend at 300 falls in the second, 44 frames in.
    HostingTest::CChannels inputs(1, 700), outputs(3, 700);
    CBufferMIDITarget midiIn(64), midiOut(64);
    midiIn.SendMIDIEvent(CMIDIEvent(0x90, 60, 100, 3));
    midiIn.SendMIDIEvent(CMIDIEvent(0xE0, 0, 0x40, 300));
    CProcessBlock block{&inputs.List(), &outputs.List(), 700};
    block.midiInput = &midiIn.GetConstEvents();
    block.midiOutput = &midiOut;
    // Runs before the counter exists, so anything allocated on first use is left out; what follows
    // has to manage with that.
    hosted.processor.Process(block);  // warm-up
    midiOut.Clear();
    TarskTest::CAllocationCounter counter;
    for (int i = 0; i < 20; ++i)
    {
        // Alternates between the two parameters with changing values, so the counted blocks also
        // carry edits to the plug-in.
        hosted.processor.GetParamsAdapter().SetMirrorValue(i % 2, i / 20.0);
        hosted.processor.Process(block);
        midiOut.Clear();
    }
    // Still within the count: switching to bypass and the first bypassed block must not allocate
    // either.
    hosted.processor.SetBypass(true);
    hosted.processor.Process(block);
    EXPECT_EQ(counter.GetCount(), 0);
}

TEST_F(VST3AudioProcessor, PluginEditsDuringProcessingAreSafe)
{
    VST3TestModule::GetConfig().params = {Param(1, kAuto), Param(2, 0)};
    CHosted hosted(true);
    hosted.Initialize(128);
    std::atomic<bool> stop{false};
    // Ids 1 and 2 are edited in turn while the main thread processes and sets parameter 0, which
    // is id 1, so one parameter is written from both sides at once; the running timer adds a third
    // thread.
    std::thread editor([&] {
        for (int i = 0; !stop; ++i)
        {
            hosted.plugin.GetDriver()->Edit(1 + i % 2, {(i % 10) / 10.0});
            std::this_thread::yield();
        }
    });
    HostingTest::CChannels inputs(2, 128), outputs(2, 128);
    CProcessBlock block{&inputs.List(), &outputs.List(), 128};
    for (int i = 0; i < 300; ++i)
    {
        hosted.processor.Process(block);
        hosted.processor.GetParamsAdapter().GetParam(0).SetValue((i % 7) / 7.0);
    }
    // The thread uses hosted and stop by reference, so it has to be joined before either is
    // destroyed. An ASSERT that returned before this point would destroy a joinable std::thread,
    // which ends the program.
    stop = true;
    editor.join();
    // How the two threads interleave is not fixed, so the test asks only that some edits arrived,
    // not which or how many.
    EXPECT_FALSE(Points().empty());
}

}  // namespace
