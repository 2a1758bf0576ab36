/*
 * Checks how a bypass manager switches a filter off and on without clicks, by cross-fading its
 * output with the dry signal and fading its input. Probe filters give a known output and record
 * the input, MIDI and calls they receive, so both sides of the manager can be observed. Switching
 * off fades the output first and then the input; switching on runs the two in reverse. A probe
 * gets its latency and is initialized before the manager's Init, and a bypass set before Init
 * starts without a fade. Further tests cover the delay that keeps the dry signal in line with the
 * filter's latency, silent blocks, MIDI, allocations and filters that follow their input while
 * switched off.
 */
#include "dsp/FilterBypassManager.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dsp/CompositeTestFilters.h"
#include "tests/support/AllocationCounter.h"

using namespace Tarsk::Audio::DSP;
using TarskDspTest::CProbeFilter;
using TarskDspTest::InitConfig;
using TarskDspTest::MakeBlock;
using TarskDspTest::MakeStreams;
namespace MIDI = Tarsk::Audio::MIDI;

namespace
{

constexpr double kProbeRate = 48000.0;

// At this rate a ramp of 20 ms lasts exactly 882 samples, which the fade tests count.
constexpr double kBypassRate = 44100;
// 0.5 and its halves are exact in single precision, so dry output can be compared with EXPECT_EQ.
constexpr float kDry = 0.5f;

// A probe whose processed output (1) differs from the dry input (0.5): out = 0.5 + 0.5 x weight.
struct CFixture
{
    explicit CFixture(int32_t latency = 0, int32_t maxBlock = 1) : probe(1, 1)
    {
        // A scale of 0 with an offset of 1 makes the output a constant 1 whatever the input, so
        // fading the probe's input never shows in the output.
        probe.scale = 0;
        probe.offset = 1;
        probe.tail = -1;
        // Set before Init, since the manager takes over the latency there and otherwise only at
        // its next block.
        probe.SetLatencySamples(latency);
        probe.Initialize(InitConfig(maxBlock), kBypassRate);
        manager.Init(&probe, maxBlock, kBypassRate);
        manager.SetRampTime(20);
    }

    // Runs one-frame blocks until the manager is steady; answers the frames spent in each fade.
    void RunFades(int32_t& outputFade, int32_t& inputFade)
    {
        // The input is dry signal throughout, and one-frame blocks let the phase be read before
        // every single sample. A frame counts towards the fade it starts in.
        CDynamicAudioStreams in = MakeStreams(1, 1, kDry), out = MakeStreams(1, 1);
        outputFade = inputFade = 0;
        // The guard stops a manager that never gets steady from hanging the test; the longest case
        // here needs 2000 frames.
        for (int guard = 0; guard < 10000 && manager.GetPhase() != CFilterBypassManager::kSteady; ++guard)
        {
            (manager.GetPhase() == CFilterBypassManager::kOutputFade ? outputFade : inputFade) += 1;
            manager.Process(MakeBlock(&in, &out, 1));
        }
    }

    CProbeFilter probe;
    // Declared after the probe, so it is destroyed first and never holds a pointer to a dead
    // filter.
    CFilterBypassManager manager;
};

// A list that claims three events but aborts when one is read. The manager must pass the list on
// whole, without looking into it.
class CEvents : public virtual Tarsk::Containers::IConstVector<MIDI::IConstMIDIEvent>
{
public:
    int32_t GetCount() const override { return 3; }
    const MIDI::IConstMIDIEvent& Get(int32_t) const override { std::abort(); }
};

// Records the address of each list it receives, which lets a test check that the very same list
// arrived. Single events are accepted but not recorded.
class CRecordingTarget : public virtual MIDI::IMIDITarget
{
public:
    bool SendMIDIEvent(const MIDI::IConstMIDIEvent&) override { return true; }
    bool SendMIDIEvents(const Tarsk::Containers::IConstVector<MIDI::IConstMIDIEvent>& events) override
    {
        received.push_back(&events);
        return true;
    }
    std::vector<const void*> received;
};

// A probe that follows its dry input while switched off when `follows` says so, and records what it saw.
class CFollowingProbe : public CProbeFilter
{
public:
    CFollowingProbe() : CProbeFilter(1, 1) {}
    // Counts the call before deciding, so a probe that declines still shows that it was asked.
    bool FollowBypassedInput(const CProcessBlock& block) override
    {
        ++followCalls;
        if (!follows)
            return false;
        const IAudioStream& in0 = block.inputs->Get(0);
        // Takes the last frame of channel 0. Samples lie one stride apart, and the index is
        // widened to 64 bits before the multiplication so that it cannot overflow.
        followedLast = in0.GetConstData()[int64_t(block.framesCount - 1) * in0.GetStride()];
        return true;
    }
    bool follows = true;
    int32_t followCalls = 0;
    // Starts at -1, a value no input here contains, so a block that was never followed is noticed.
    float followedLast = -1;
};

// Claims to do its own bypass, which tells the manager to leave its signal alone.
class CSelfBypassingProbe : public CProbeFilter
{
public:
    CSelfBypassingProbe() : CProbeFilter(1, 1) {}
    bool HandlesOwnBypass() const override { return true; }
};

}  // namespace

// The step is the gain change per sample. A 20 ms ramp gives about 1/882, which a latency of 64
// leaves alone, while a latency of 1000 stretches the fade to 1/1000. A ramp time of zero or less
// gives 0, meaning no fade.
TEST(FilterBypassManager, StepFollowsRampTimeRateAndLatency)
{
    struct Case
    {
        double rampTime;
        int32_t latency;
        float step;
    } cases[] = {
        {20, 0, static_cast<float>(999.999952502551 / (kBypassRate * 20))},
        {20, 64, static_cast<float>(999.999952502551 / (kBypassRate * 20))},
        {20, 1000, 1.0f / 1000},
        {0, 0, 0.0f},
        {-5, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.latency);
        CFixture fixture(c.latency);
        fixture.manager.SetRampTime(c.rampTime);
        EXPECT_EQ(c.step, fixture.manager.GetStep());
        EXPECT_EQ(c.latency, fixture.manager.GetLatency());
        // Switching off turns the same step downwards. In the cases without a ramp this compares
        // -0.0f with 0.0f, which are equal.
        fixture.manager.SetBypass(true);
        EXPECT_EQ(-c.step, fixture.manager.GetStep());
    }
}

TEST(FilterBypassManager, TwoFadesOf882SamplesPerSwitchAt44100)
{
    CFixture fixture;
    EXPECT_NEAR(1.0 / 882, fixture.manager.GetStep(), 1e-9);

    // Off: the output fades to the dry signal first, then the filter's input fades out.
    fixture.manager.SetBypass(true);
    // The filter learns of the switch at once, not when the fades are over.
    EXPECT_TRUE(fixture.probe.IsBypassed());
    EXPECT_EQ(CFilterBypassManager::kOutputFade, fixture.manager.GetPhase());
    int32_t outputFade = 0, inputFade = 0;
    fixture.RunFades(outputFade, inputFade);
    EXPECT_EQ(882, outputFade);
    EXPECT_EQ(882, inputFade);
    // Exactly 0 and, further down, exactly 1: the gain is set to its end value, so rounding from
    // 882 additions does not remain.
    EXPECT_EQ(0.0f, fixture.manager.GetGain());

    // On: the input fades in first, then the output fades back.
    fixture.manager.SetBypass(false);
    EXPECT_EQ(CFilterBypassManager::kInputFade, fixture.manager.GetPhase());
    fixture.RunFades(outputFade, inputFade);
    EXPECT_EQ(882, inputFade);
    EXPECT_EQ(882, outputFade);
    EXPECT_EQ(1.0f, fixture.manager.GetGain());
}

// Blocks of 441 frames are half a fade each, so two blocks make the output fade and two more the
// input fade.
TEST(FilterBypassManager, SwitchingOffCrossFadesOutputThenFadesTheFiltersInput)
{
    CFixture fixture(0, 441);
    CDynamicAudioStreams in = MakeStreams(1, 441, kDry), out = MakeStreams(1, 441);
    CProcessBlock block = MakeBlock(&in, &out, 441);
    fixture.manager.SetBypass(true);

    fixture.manager.Process(block);  // first half of the output fade
    // The first frame still has full weight, because the gain is applied before it is stepped.
    EXPECT_EQ(1.0f, out.Get(0).GetConstData()[0]);
    // Frame 440 has weight 1 - 440/882, about 0.501, so the output is 0.5 + 0.5 x 0.501, about
    // 0.751.
    EXPECT_NEAR(kDry + kDry * (1 - 440.0 / 882), out.Get(0).GetConstData()[440], 1e-5);
    fixture.manager.Process(block);  // second half: ends on the dry signal
    // The last frame of the fade still carries a weight of 1/882. Zero is reached after it, which
    // is when the phase changes.
    EXPECT_NEAR(kDry + kDry / 882, out.Get(0).GetConstData()[440], 1e-5);
    EXPECT_EQ(CFilterBypassManager::kInputFade, fixture.manager.GetPhase());

    fixture.manager.Process(block);  // input fade: the output stays dry, the filter hears less and less
    EXPECT_EQ(kDry, out.Get(0).GetConstData()[0]);
    EXPECT_EQ(kDry, out.Get(0).GetConstData()[440]);
    EXPECT_EQ(kDry, fixture.probe.firstInput);
    // The same ramp now scales what the filter hears: 0.5 x (1 - 440/882), about 0.251 at the end
    // of this block.
    EXPECT_NEAR(kDry * (1 - 440.0 / 882), fixture.probe.lastInput, 1e-5);
    fixture.manager.Process(block);
    EXPECT_NEAR(kDry / 882, fixture.probe.lastInput, 1e-5);
    EXPECT_EQ(CFilterBypassManager::kSteady, fixture.manager.GetPhase());

    // Switched off and steady: the filter runs on silence, the output is dry.
    fixture.manager.Process(block);
    // The filter is still processed, so that its states decay on silence instead of freezing with
    // old signal in them.
    EXPECT_EQ(0.0f, fixture.probe.lastInput);
    EXPECT_EQ(kDry, out.Get(0).GetConstData()[100]);
}

// The 20 ms ramp would take 882 samples, but the latency of 1000 is longer and sets the length of
// all four fades.
TEST(FilterBypassManager, FadesNeverShorterThanTheLatency)
{
    CFixture fixture(1000);
    EXPECT_EQ(1.0f / 1000, fixture.manager.GetStep());
    fixture.manager.SetBypass(true);
    int32_t outputFade = 0, inputFade = 0;
    fixture.RunFades(outputFade, inputFade);
    // 1000 single-precision steps of 0.001 fall a rounding short of the end; the fade still lasts 1000.
    EXPECT_EQ(1000, outputFade);
    EXPECT_EQ(1000, inputFade);
    fixture.manager.SetBypass(false);
    fixture.RunFades(outputFade, inputFade);
    EXPECT_EQ(1000, inputFade);
    EXPECT_EQ(1000, outputFade);
}

// The block sizes lie below, at and above the latency of 64, so the delay line must carry samples
// over from one block to the next in every way.
TEST(FilterBypassManager, DrySignalIsDelayedByTheLatencyAcrossBlocks)
{
    for (int32_t latency : {0, 64})
    {
        SCOPED_TRACE(latency);
        CProbeFilter probe(2, 2);
        probe.SetLatencySamples(latency);
        probe.tail = -1;
        // 256 is the largest block in the list below, and the manager gets the same limit.
        probe.Initialize(InitConfig(256), kBypassRate);
        CFilterBypassManager manager;
        manager.SetBypass(true);  // switched off from the start: no fade
        manager.Init(&probe, 256, kBypassRate);
        manager.SetRampTime(20);
        EXPECT_EQ(CFilterBypassManager::kSteady, manager.GetPhase());

        int64_t t = 0;
        for (int32_t frames : {100, 37, 256, 5, 64, 1, 200})
        {
            CDynamicAudioStreams in = MakeStreams(2, frames), out = MakeStreams(2, frames);
            for (int32_t i = 0; i < frames; ++i)
            {
                // Each sample holds its own position plus one, so an output value tells where it
                // came from and 0 can only mean silence. The second channel is negated to reveal a
                // mix-up of channels.
                in.GetItem(0).GetData()[i] = float(t + i + 1);
                in.GetItem(1).GetData()[i] = -float(t + i + 1);
            }
            manager.Process(MakeBlock(&in, &out, frames));
            for (int32_t i = 0; i < frames; ++i)
            {
                // With a latency of 64, the first frame of the second block (t = 100) has source
                // 36 and must read 37. A negative source lies before the start and must read as
                // silence.
                const int64_t source = t + i - latency;
                ASSERT_EQ(source < 0 ? 0.0f : float(source + 1), out.Get(0).GetConstData()[i]) << t + i;
                ASSERT_EQ(source < 0 ? 0.0f : -float(source + 1), out.Get(1).GetConstData()[i]) << t + i;
            }
            t += frames;
            // The filter keeps running, on silence.
            EXPECT_EQ(0.0f, probe.lastInput);
        }
    }
}

// Turning back halfway reverses the running fade from its current gain instead of starting a new
// one, so the level does not jump.
TEST(FilterBypassManager, SwitchingBackDuringTheOutputFadeUnwindsIt)
{
    CFixture fixture(0, 441);
    CDynamicAudioStreams in = MakeStreams(1, 441, kDry), out = MakeStreams(1, 441);
    fixture.manager.SetBypass(true);
    fixture.manager.Process(MakeBlock(&in, &out, 441));
    fixture.manager.SetBypass(false);
    EXPECT_EQ(CFilterBypassManager::kOutputFade, fixture.manager.GetPhase());
    EXPECT_GT(fixture.manager.GetStep(), 0);
    fixture.manager.Process(MakeBlock(&in, &out, 441));
    // 441 frames down need just 441 frames up, so a single block brings the manager back to
    // steady.
    EXPECT_EQ(CFilterBypassManager::kSteady, fixture.manager.GetPhase());
    EXPECT_EQ(1.0f, fixture.manager.GetGain());
    // The filter heard its full input all along: no input fade happened.
    EXPECT_EQ(kDry, fixture.probe.lastInput);
    fixture.manager.Process(MakeBlock(&in, &out, 441));
    EXPECT_EQ(1.0f, out.Get(0).GetConstData()[0]);
}

TEST(FilterBypassManager, WithoutRampTimeTheSwitchIsImmediate)
{
    CFixture fixture(0, 16);
    fixture.manager.SetRampTime(0);
    fixture.manager.SetBypass(true);
    // Steady straight after the switch, before any block has run.
    EXPECT_EQ(CFilterBypassManager::kSteady, fixture.manager.GetPhase());
    CDynamicAudioStreams in = MakeStreams(1, 16, kDry), out = MakeStreams(1, 16);
    fixture.manager.Process(MakeBlock(&in, &out, 16));
    EXPECT_EQ(kDry, out.Get(0).GetConstData()[0]);
    fixture.manager.SetBypass(false);
    fixture.manager.Process(MakeBlock(&in, &out, 16));
    EXPECT_EQ(1.0f, out.Get(0).GetConstData()[0]);
}

TEST(FilterBypassManager, MidiPassesThroughWhileSwitchedOff)
{
    CFixture fixture(0, 8);
    CEvents events;
    CRecordingTarget target;
    CDynamicAudioStreams in = MakeStreams(1, 8, kDry), out = MakeStreams(1, 8);
    CProcessBlock block = MakeBlock(&in, &out, 8);
    block.midiInput = &events;
    block.midiOutput = &target;

    // Switched on, the filter gets the events and the target itself.
    fixture.manager.Process(block);
    // Compared by address: while switched on, the manager puts nothing between the filter and its
    // MIDI.
    EXPECT_EQ(&events, fixture.probe.lastMidiInput);
    EXPECT_EQ(&target, fixture.probe.lastMidiOutput);
    // The manager must not forward the events itself here, or they would arrive twice once the
    // filter sent them on.
    EXPECT_TRUE(target.received.empty());

    // Removes the fades, so the next block already runs in the switched-off state.
    fixture.manager.SetRampTime(0);
    fixture.manager.SetBypass(true);
    fixture.manager.Process(block);
    // Now the manager passes the list straight to the target. The filter gets an empty list and
    // some other target, so that nothing it sends can mix with the events passed through.
    ASSERT_EQ(1u, target.received.size());
    EXPECT_EQ(&events, target.received[0]);
    ASSERT_NE(nullptr, fixture.probe.lastMidiInput);
    EXPECT_EQ(0, fixture.probe.lastMidiInput->GetCount());
    EXPECT_NE(&target, fixture.probe.lastMidiOutput);

    // Silence concerns only the audio: events that come with a silent block still have to get
    // through.
    fixture.manager.ProcessSilence(block);
    EXPECT_EQ(2u, target.received.size());
}

TEST(FilterBypassManager, LatencyChangesTakeEffectAtTheNextBlock)
{
    CFixture fixture(0, 8);
    CDynamicAudioStreams in = MakeStreams(1, 8, kDry), out = MakeStreams(1, 8);
    fixture.probe.SetLatencySamples(1000);
    // The manager keeps its own copy of the latency until a block begins, so the delay and the
    // fade length change together and never in the middle of a block.
    EXPECT_EQ(0, fixture.manager.GetLatency());
    fixture.manager.Process(MakeBlock(&in, &out, 8));
    EXPECT_EQ(1000, fixture.manager.GetLatency());
    EXPECT_EQ(1.0f / 1000, fixture.manager.GetStep());
}

// Without latency the dry signal is the input itself; a latency that appears later, while switched off,
// delays the dry signal from silence, never from samples heard before it appeared.
TEST(FilterBypassManager, LatencyAppearingWhileSwitchedOffStartsTheDelayFromSilence)
{
    CProbeFilter probe(1, 1);
    probe.tail = -1;
    probe.Initialize(InitConfig(8), kBypassRate);
    CFilterBypassManager manager;
    manager.SetBypass(true);
    manager.Init(&probe, 8, kBypassRate);
    CDynamicAudioStreams in = MakeStreams(1, 8), out = MakeStreams(1, 8);
    for (int32_t i = 0; i < 8; ++i)
        in.GetItem(0).GetData()[i] = float(i + 1);
    // This block runs without latency, so the dry signal must come out undelayed.
    manager.Process(MakeBlock(&in, &out, 8));
    for (int32_t i = 0; i < 8; ++i)
        ASSERT_EQ(float(i + 1), out.Get(0).GetConstData()[i]) << i;

    // 3 is shorter than a block of 8, while 20 reaches across several blocks.
    for (int32_t latency : {3, 20})
    {
        SCOPED_TRACE(latency);
        // The previous case left its latency on the shared probe, and each manager has to start
        // without one.
        probe.SetLatencySamples(0);
        CFilterBypassManager later;
        later.SetBypass(true);
        later.Init(&probe, 8, kBypassRate);
        // Heard before the latency appears: none of these samples may turn up again in the output
        // collected below.
        later.Process(MakeBlock(&in, &out, 8));
        probe.SetLatencySamples(latency);
        std::vector<float> heard;
        for (int block = 0; block < 4; ++block)
        {
            later.Process(MakeBlock(&in, &out, 8));
            heard.insert(heard.end(), out.Get(0).GetConstData(), out.Get(0).GetConstData() + 8);
        }
        // The input repeats 1 to 8 in each block. With a latency of 3 the output is 0, 0, 0, 1, 2
        // and so on; with 20, sample 20 is the first 1 and sample 31 reads 11 % 8 + 1 = 4.
        for (int32_t i = 0; i < int32_t(heard.size()); ++i)
            ASSERT_EQ(i < latency ? 0.0f : float((i - latency) % 8 + 1), heard[size_t(i)]) << i;
    }
}

// The ones enter at frames 0 to 31 and leave 64 frames later, at 64 to 95. The first silent block
// covers frames 32 to 63 and is still empty, the second carries the ones, and the third is empty
// again.
TEST(FilterBypassManager, SilentBlocksStillDeliverTheDelayedDryTail)
{
    CProbeFilter probe(1, 1);
    probe.SetLatencySamples(64);
    probe.Initialize(InitConfig(32), kBypassRate);
    CFilterBypassManager manager;
    manager.SetBypass(true);
    manager.Init(&probe, 32, kBypassRate);
    CDynamicAudioStreams in = MakeStreams(1, 32, 1.0f), out = MakeStreams(1, 32);
    manager.Process(MakeBlock(&in, &out, 32));
    EXPECT_EQ(0.0f, out.Get(0).GetConstData()[31]);

    // The filter itself is past its tail (0), but the dry ones are still on their way out.
    const bool expected[] = {false, true, false};
    for (bool sounds : expected)
    {
        // The answer tells whether the output block contains sound, so a caller must not stop at
        // the first false while the delay still holds signal. There is no input here, hence the
        // null streams.
        EXPECT_EQ(sounds, manager.ProcessSilence(MakeBlock(nullptr, &out, 32)));
        EXPECT_EQ(sounds ? 1.0f : 0.0f, out.Get(0).GetConstData()[0]);
    }
}

TEST(FilterBypassManager, FilterHandlingItsOwnBypassRunsUnwrapped)
{
    CSelfBypassingProbe probe;
    probe.offset = 1;
    probe.scale = 0;
    probe.Initialize(InitConfig(8), kBypassRate);
    CFilterBypassManager manager;
    manager.Init(&probe, 8, kBypassRate);
    manager.SetRampTime(20);
    manager.SetBypass(true);
    // The flag still reaches the filter, which depends on it to carry out the bypass itself.
    EXPECT_TRUE(probe.IsBypassed());
    CDynamicAudioStreams in = MakeStreams(1, 8, kDry), out = MakeStreams(1, 8);
    manager.Process(MakeBlock(&in, &out, 8));
    EXPECT_EQ(1.0f, out.Get(0).GetConstData()[0]);
}

// A manager without Init must accept calls and leave the output as it is. The 3 filled in
// beforehand would be lost if it wrote dry signal or silence.
TEST(FilterBypassManager, WithoutFilterNothingHappens)
{
    CFilterBypassManager manager;
    CDynamicAudioStreams in = MakeStreams(1, 8, kDry), out = MakeStreams(1, 8, 3.0f);
    manager.SetBypass(true);
    manager.Process(MakeBlock(&in, &out, 8));
    EXPECT_FALSE(manager.ProcessSilence(MakeBlock(nullptr, &out, 8)));
    EXPECT_EQ(3.0f, out.Get(0).GetConstData()[0]);
}

TEST(FilterBypassManager, BlocksAllocateNothingOnceInitialized)
{
    // A latency of 64 brings the dry delay line into the count as well.
    CFixture fixture(64, 128);
    CDynamicAudioStreams in = MakeStreams(1, 128, kDry), out = MakeStreams(1, 128);
    CProcessBlock block = MakeBlock(&in, &out, 128);
    CProcessBlock silent = MakeBlock(nullptr, &out, 128);
    fixture.manager.Process(block);
    TarskTest::CAllocationCounter counter;
    for (int round = 0; round < 2; ++round)
    {
        fixture.manager.SetBypass(round == 0);
        // 20 processed blocks of 128 are 2560 frames, more than the 1764 of both fades, so each
        // round passes through every phase and on into the steady state.
        for (int b = 0; b < 20; ++b)
        {
            fixture.manager.Process(block);
            fixture.manager.ProcessSilence(silent);
        }
    }
    EXPECT_EQ(0, counter.GetCount());
}

// A filter that kept up with its dry input while switched off has current states, so it can return
// without fading its input in. That takes both a filter that agrees to follow and a latency of 0.
TEST(FilterBypassManager, AFilterThatFollowedItsDryInputComesBackAtOnce)
{
    struct CCase
    {
        const char* name;
        bool follows;
        int32_t latency;
        bool immediate;
    };
    const CCase cases[] = {
        {"following, no latency", true, 0, true},
        {"declining", false, 0, false},
        {"with latency: never asked", true, 5, false},
    };
    for (const CCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFollowingProbe probe;
        probe.follows = c.follows;
        probe.scale = 0;
        probe.offset = 1;
        probe.tail = -1;
        probe.SetLatencySamples(c.latency);
        probe.Initialize(InitConfig(64), kProbeRate);
        CFilterBypassManager manager;
        manager.Init(&probe, 64, kProbeRate);
        manager.SetRampTime(20);
        CDynamicAudioStreams in = MakeStreams(1, 64, kDry), out = MakeStreams(1, 64);
        // Only the last sample differs, so reading 0.25 later shows that the filter was given the
        // block up to its final frame.
        in.GetItem(0).GetData()[63] = 0.25f;
        const CProcessBlock block = MakeBlock(&in, &out, 64);

        // Switched off, the fades run with the filter processing: nothing is followed during them.
        manager.SetBypass(true);
        // At 48000 Hz a fade is 960 samples, or 15 blocks of 64, so both take 30 blocks and the
        // guard of 1000 is never the limit.
        for (int guard = 0; guard < 1000 && manager.GetPhase() != CFilterBypassManager::kSteady; ++guard)
            manager.Process(block);
        EXPECT_EQ(0, probe.followCalls);
        // The first block that starts in the steady state, and so the first where the filter may
        // be asked to follow.
        manager.Process(block);
        EXPECT_EQ(c.latency == 0 ? 1 : 0, probe.followCalls);
        if (c.follows && c.latency == 0)
        {
            EXPECT_EQ(0.25f, probe.followedLast);
        }
        EXPECT_EQ(kDry, out.Get(0).GetConstData()[10]);

        manager.SetBypass(false);
        // The decision falls inside SetBypass itself, so the phase already shows it before the
        // next block.
        EXPECT_EQ(c.immediate, manager.GetPhase() == CFilterBypassManager::kSteady);
        manager.Process(block);
        // The processed signal (1) at once, or the dry one while the input fades in.
        EXPECT_EQ(c.immediate ? 1.0f : kDry, out.Get(0).GetConstData()[0]);
    }
}

TEST(FilterBypassManager, SwitchingOnBeforeAnyBlockWasFollowedStillFades)
{
    CFollowingProbe probe;
    probe.Initialize(InitConfig(64), kProbeRate);
    CFilterBypassManager manager;
    manager.Init(&probe, 64, kProbeRate);
    manager.SetRampTime(20);
    manager.SetBypass(true);
    CDynamicAudioStreams in = MakeStreams(1, 64, kDry), out = MakeStreams(1, 64);
    // Stops as soon as the phase turns steady, so every block so far belonged to a fade and the
    // filter was never asked to follow.
    for (int guard = 0; guard < 1000 && manager.GetPhase() != CFilterBypassManager::kSteady; ++guard)
        manager.Process(MakeBlock(&in, &out, 64));
    manager.SetBypass(false);
    EXPECT_EQ(CFilterBypassManager::kInputFade, manager.GetPhase());

    // A new initialization forgets what was followed.
    manager.SetBypass(true);
    // Ends the fade at once, so the block below already runs steady and is followed.
    manager.ResetRamp();
    manager.Process(MakeBlock(&in, &out, 64));
    EXPECT_EQ(1, probe.followCalls);
    // Init must drop the record of that followed block, as the filter's states may no longer match
    // the input. Switching on therefore fades the input in again.
    manager.Init(&probe, 64, kProbeRate);
    manager.SetBypass(false);
    EXPECT_EQ(CFilterBypassManager::kInputFade, manager.GetPhase());
}
