#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/ParamInfo.h"
#include "dsp/DynamicAudioStream.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/FilterPropertiesVariations.h"
#include "dsp/filters/PeakMeter.h"
#include "tests/dsp/FilterBlockHarness.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/BitPattern.h"

using namespace Tarsk::Audio::DSP;
using namespace Tarsk::Audio::DSP::Filters;
using TarskDspTest::CBlockHarness;
using TarskTest::BitsOf;

namespace
{

constexpr double kMeterRate = 48000;

CPeakMeter::CConfig MeterConfig(int32_t channels, bool privateOutputs = false)
{
    CPeakMeter::CConfig config;
    config.channels = channels;
    config.floor = -60;
    config.ceiling = 0;
    config.maxCeiling = 10;
    config.privateOutputs = privateOutputs;
    return config;
}

std::vector<float> ConstantBlock(int frames, float value) { return std::vector<float>(size_t(frames), value); }

// Feeds one mono block to a meter (no outputs).
void Feed(CBlockHarness& harness, const std::vector<float>& samples) { harness.Process({samples}, 0); }

double Output(const CPeakMeter& meter, int32_t index) { return meter.GetOutputParamsValues().GetValue(index); }

}  // namespace

TEST(PeakMeter, Descriptors)
{
    CPeakMeter meter(MeterConfig(2, false));
    const auto& outputs = meter.GetOutputParamsInfo();
    const char* names[] = {"Peak(1)", "Peak Hold(1)", "Peak Max(1)", "Clipped(1)",
                           "Peak(2)", "Peak Hold(2)", "Peak Max(2)", "Clipped(2)"};
    ASSERT_EQ(8, outputs.GetCount());
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_STREQ(names[i], outputs.Get(i).GetName());
    EXPECT_EQ(-60, outputs.Get(0).GetMin());
    EXPECT_EQ(0, outputs.Get(1).GetMax());
    EXPECT_EQ(10, outputs.Get(2).GetMax());
    EXPECT_EQ(-60, outputs.Get(2).GetDefault());
    EXPECT_EQ(0u, outputs.Get(3).GetType());
    char* text = nullptr;
    outputs.Get(3).GetValueToText()->ValueToText(&text, 1);
    EXPECT_STREQ("Clip", text);
    delete[] text;
    outputs.Get(0).GetValueToText()->ValueToText(&text, -3.25);
    EXPECT_STREQ("-3.2", text);
    delete[] text;
    EXPECT_EQ(8, meter.GetOutputParamsValues().GetCount());
    EXPECT_EQ(0, meter.GetPrivateOutputParamsValues().GetCount());
    EXPECT_EQ(-60, Output(meter, 4));
    EXPECT_EQ(0, Output(meter, 3));

    CPeakMeter single(MeterConfig(1, true));
    ASSERT_EQ(4, single.GetPrivateOutputParamsInfo().GetCount());
    EXPECT_STREQ("Peak", single.GetPrivateOutputParamsInfo().Get(0).GetName());
    EXPECT_STREQ("Clipped", single.GetPrivateOutputParamsInfo().Get(3).GetName());
    EXPECT_EQ(0, single.GetOutputParamsInfo().GetCount());
    EXPECT_EQ(0, single.GetOutputParamsValues().GetCount());
    EXPECT_EQ(4, single.GetPrivateOutputParamsValues().GetCount());
    EXPECT_EQ(1, single.GetProcessInfo().GetInputsInfo().GetCount());
    EXPECT_EQ(0, single.GetProcessInfo().GetOutputsInfo().GetCount());

    const auto& inputs = single.GetInputParamsInfo();
    ASSERT_EQ(7, inputs.GetCount());
    const char* inputNames[] = {"Attack",           "Hold",       "Release",       "Meter Hold",
                                "Hold Reset Speed", "Clip Reset", "Max Peak Reset"};
    const double defaults[] = {0, 0, 400, 1500, 15, 0, 0};
    for (int32_t i = 0; i < 7; ++i)
    {
        EXPECT_STREQ(inputNames[i], inputs.Get(i).GetName());
        EXPECT_EQ(defaults[i], inputs.Get(i).GetDefault());
    }
    EXPECT_EQ(3u, inputs.Get(5).GetType());
    EXPECT_STREQ("Resets the Clip Memory when value changes", inputs.Get(5).GetComment());
    EXPECT_STREQ("dB/s", inputs.Get(4).GetUnit());
    EXPECT_STREQ("Peak Meter", single.GetProductInfo().GetName());
    EXPECT_STREQ("Peak Level Meter", single.GetProductInfo().GetComment());
}

TEST(PeakMeter, LevelFollowerHoldAndRelease)
{
    CPeakMeter meter(MeterConfig(1));
    CBlockHarness harness(meter, kMeterRate);
    harness.Apply({{CPeakMeter::kHold, 10}});  // 480 samples
    Feed(harness, {1.0f});
    EXPECT_EQ(1.0, meter.GetLevelState(0).level);  // Attack 0: at once
    Feed(harness, ConstantBlock(480, 0.0f));
    EXPECT_EQ(1.0, meter.GetLevelState(0).level);  // held
    // Release 400 ms at 48 kHz: a tenth of the distance in 19200 samples.
    Feed(harness, ConstantBlock(19200, 0.0f));
    EXPECT_NEAR(0.1, meter.GetLevelState(0).level, 1e-9);
    EXPECT_EQ(1.0, meter.GetLevelState(0).maximum);
    meter.UpdateOutputs();
    EXPECT_NEAR(-20, Output(meter, CPeakMeter::kPeak), 1e-6);
    EXPECT_NEAR(0, Output(meter, CPeakMeter::kPeakMax), 1e-9);
    // Meter Hold 1500 ms has not run out yet.
    EXPECT_NEAR(0, Output(meter, CPeakMeter::kPeakHold), 1e-9);
}

TEST(PeakMeter, PeakHoldFallsAtTheResetSpeed)
{
    CPeakMeter meter(MeterConfig(1));
    CBlockHarness harness(meter, kMeterRate);
    harness.Apply({{CPeakMeter::kMeterHold, 100}, {CPeakMeter::kRelease, 0}});
    Feed(harness, {1.0f});
    Feed(harness, ConstantBlock(4800, 0.0f));
    EXPECT_EQ(1.0, meter.GetHoldState(0).value);
    // 15 dB per second: one second later the hold reads -15 dB.
    Feed(harness, ConstantBlock(48000, 0.0f));
    meter.UpdateOutputs();
    EXPECT_NEAR(-15, Output(meter, CPeakMeter::kPeakHold), 0.01);

    // With speed 0 the hold never falls once its time is over, and adds nothing to the tail.
    harness.Apply({{CPeakMeter::kHoldResetSpeed, 0}});
    EXPECT_EQ(1.0, meter.GetHoldDecay());
    EXPECT_EQ(0, meter.GetDecaySamples());
    const double held = meter.GetHoldState(0).value;
    Feed(harness, ConstantBlock(48000, 0.0f));
    EXPECT_EQ(held, meter.GetHoldState(0).value);
    EXPECT_EQ(4800, meter.GetTailSize());
}

TEST(PeakMeter, ClipMemoryAndMaximumReset)
{
    CPeakMeter meter(MeterConfig(1));
    CBlockHarness harness(meter, kMeterRate);
    Feed(harness, {1.0f, -1.0f});
    EXPECT_FALSE(meter.GetLevelState(0).clipped);
    Feed(harness, {-1.0001f});
    EXPECT_TRUE(meter.GetLevelState(0).clipped);
    Feed(harness, ConstantBlock(4800, 0.0f));
    meter.UpdateOutputs();
    EXPECT_EQ(1, Output(meter, CPeakMeter::kClipped));

    // Any change of the reset parameter, up or down, clears the memory.
    harness.Apply({{CPeakMeter::kClipReset, 1}});
    EXPECT_FALSE(meter.GetLevelState(0).clipped);
    Feed(harness, {2.0f});
    harness.Apply({{CPeakMeter::kClipReset, 1}});
    EXPECT_TRUE(meter.GetLevelState(0).clipped);
    harness.Apply({{CPeakMeter::kClipReset, 0}});
    EXPECT_FALSE(meter.GetLevelState(0).clipped);

    EXPECT_GT(meter.GetLevelState(0).maximum, 1.9);
    harness.Apply({{CPeakMeter::kMaxPeakReset, 1}});
    EXPECT_EQ(0, meter.GetLevelState(0).maximum);
    Feed(harness, {0.5f});
    harness.Apply({{CPeakMeter::kMaxPeakReset, 0}});
    EXPECT_EQ(0, meter.GetLevelState(0).maximum);

    // A reset keeps the clip and maximum memories; only the followers start again.
    Feed(harness, {3.0f});
    meter.Reset();
    EXPECT_EQ(0, meter.GetLevelState(0).level);
    EXPECT_EQ(0, meter.GetHoldState(0).value);
    EXPECT_TRUE(meter.GetLevelState(0).clipped);
    EXPECT_EQ(3.0, meter.GetLevelState(0).maximum);
}

TEST(PeakMeter, NoSampleRateNoChanges)
{
    CPeakMeter meter(MeterConfig(1));
    CBlockHarness harness(meter, 0);
    Feed(harness, {1.5f});
    ASSERT_TRUE(meter.GetLevelState(0).clipped);
    harness.Apply({{CPeakMeter::kClipReset, 1}, {CPeakMeter::kMaxPeakReset, 1}, {CPeakMeter::kAttack, 100}});
    EXPECT_TRUE(meter.GetLevelState(0).clipped);
    EXPECT_EQ(1.5, meter.GetLevelState(0).maximum);
    EXPECT_EQ(0, meter.GetAttackCoefficient());
    EXPECT_EQ(0, meter.GetReleaseSamples());
}

TEST(PeakMeter, OutputsAreClampedToTheirRanges)
{
    CPeakMeter meter(MeterConfig(2));
    CBlockHarness harness(meter, kMeterRate);
    meter.UpdateOutputs();
    EXPECT_EQ(-60, Output(meter, 0));  // level 0 reads the floor
    harness.Process({{2.0f}, {0.001f}}, 0);
    meter.UpdateOutputs();
    EXPECT_EQ(0, Output(meter, CPeakMeter::kPeak));
    EXPECT_EQ(0, Output(meter, CPeakMeter::kPeakHold));
    EXPECT_NEAR(6.0206, Output(meter, CPeakMeter::kPeakMax), 1e-4);
    EXPECT_EQ(1, Output(meter, CPeakMeter::kClipped));
    EXPECT_NEAR(-60, Output(meter, 4 + CPeakMeter::kPeak), 1e-5);
    EXPECT_EQ(0, Output(meter, 4 + CPeakMeter::kClipped));
}

TEST(PeakMeter, SilentChannelsBelowTheFloorAreSkipped)
{
    CPeakMeter meter(MeterConfig(1));
    CBlockHarness harness(meter, kMeterRate);
    harness.Apply({{CPeakMeter::kHold, 100}});
    CDynamicAudioStreams in(1), out(0);
    SetStreamsLength(in, 64);
    in.GetItem(0).SetSilent(true);
    CProcessBlock block;
    block.inputs = &in;
    block.outputs = &out;
    block.framesCount = 64;
    meter.Process(block);
    EXPECT_EQ(0, meter.GetLevelState(0).holdCounter);  // not a single frame walked

    // Above the threshold the level keeps falling through silence.
    Feed(harness, {1.0f});
    meter.Process(block);
    EXPECT_EQ(64, meter.GetLevelState(0).holdCounter);
}

TEST(PeakMeter, Tail)
{
    CPeakMeter meter(MeterConfig(1));
    CBlockHarness harness(meter, kMeterRate);
    // Release 19200 x 0.05 x 70 = 67200; meter hold 72000 + decay 64000 x 0.05 x 60 = 264000.
    EXPECT_EQ(264000, meter.GetTailSize());
    harness.Apply({{CPeakMeter::kRelease, 3000}, {CPeakMeter::kHold, 500}, {CPeakMeter::kMeterHold, 3000},
                   {CPeakMeter::kHoldResetSpeed, 0.01}});
    EXPECT_EQ(480000, meter.GetTailSize());  // ten seconds at most
}

TEST(PeakMeter, CloneCarriesTheState)
{
    CPeakMeter meter(MeterConfig(2));
    CBlockHarness harness(meter, kMeterRate);
    harness.Process({{0.5f, 1.2f}, {0.25f, 0.0f}}, 0);
    std::unique_ptr<IFilter> clone(meter.Clone());
    const CPeakMeter& copy = dynamic_cast<const CPeakMeter&>(*clone);
    EXPECT_EQ(meter.GetLevelState(0).level, copy.GetLevelState(0).level);
    EXPECT_TRUE(copy.GetLevelState(0).clipped);
    EXPECT_EQ(0.25, copy.GetLevelState(1).maximum);
    EXPECT_EQ(meter.GetTailSize(), copy.GetTailSize());
}

TEST(PeakMeter, MissingStreamsStillTakeTheInputChanges)
{
    CPeakMeter meter(MeterConfig(2));
    CBlockHarness harness(meter, kMeterRate);
    harness.Change(CPeakMeter::kRelease, 100);
    harness.Process({{0.5f}}, 0);  // one stream for two channels: nothing measured
    EXPECT_EQ(0, meter.GetLevelState(0).level);
    EXPECT_EQ(4800, meter.GetReleaseSamples());
}

TEST(PeakMeter, BlocksAllocateNothing)
{
    CPeakMeter meter(MeterConfig(2));
    meter.Initialize(CFilterInitConfig(), kMeterRate);
    CFilterPropertiesVariations variations;
    variations.Reset(meter, 1);
    variations.ApplyPendingChanges();
    CDynamicAudioStreams in(2), out(0);
    SetStreamsLength(in, 256);
    for (int32_t i = 0; i < 256; ++i)
        in.GetItem(0).GetData()[i] = in.GetItem(1).GetData()[i] = float(i % 5) * 0.3f;
    CProcessBlock block;
    block.inputs = &in;
    block.outputs = &out;
    block.framesCount = 256;
    TarskTest::CAllocationCounter counter;
    for (int n = 0; n < 4; ++n)
    {
        variations.GetNext().SetParam(CPeakMeter::kClipReset, n & 1);
        variations.ComputeVariations(256);
        block.variations = &variations;
        meter.Process(block);
        variations.ApplyPendingChanges();
        block.variations = nullptr;
        meter.Process(block);
        meter.UpdateOutputs();
    }
    EXPECT_EQ(0, counter.GetCount());
}

TEST(PeakMeter, ChannelsMeasuredTogetherMatchMetersOfOneChannel)
{
    // Three channels: two are measured as a pair, the third alone; each must read as a meter of its own.
    constexpr int32_t kFrames = 700;
    std::vector<std::vector<float>> signals(3, std::vector<float>(kFrames));
    for (int32_t i = 0; i < kFrames; ++i)
    {
        signals[0][size_t(i)] = float(0.9 * std::sin(0.05 * i));
        signals[1][size_t(i)] = i < 300 ? 1.4f : 0.0f;  // clips, then falls
        signals[2][size_t(i)] = float(0.2 * std::sin(0.011 * i) * std::exp(-0.004 * i));
    }
    CPeakMeter together(MeterConfig(3));
    CBlockHarness harness(together, kMeterRate);
    harness.Change(CPeakMeter::kHold, 2);
    harness.Change(CPeakMeter::kMeterHold, 3);
    harness.Process(signals, 0);
    harness.Process(signals, 0);
    together.UpdateOutputs();
    for (int32_t c = 0; c < 3; ++c)
    {
        CPeakMeter alone(MeterConfig(1));
        CBlockHarness single(alone, kMeterRate);
        single.Change(CPeakMeter::kHold, 2);
        single.Change(CPeakMeter::kMeterHold, 3);
        Feed(single, signals[size_t(c)]);
        Feed(single, signals[size_t(c)]);
        alone.UpdateOutputs();
        EXPECT_EQ(together.GetLevelState(c).level, alone.GetLevelState(0).level) << "channel " << c;
        EXPECT_EQ(together.GetLevelState(c).maximum, alone.GetLevelState(0).maximum) << "channel " << c;
        EXPECT_EQ(together.GetLevelState(c).clipped, alone.GetLevelState(0).clipped) << "channel " << c;
        EXPECT_EQ(together.GetHoldState(c).value, alone.GetHoldState(0).value) << "channel " << c;
        EXPECT_EQ(together.GetHoldState(c).counter, alone.GetHoldState(0).counter) << "channel " << c;
        for (int32_t k = 0; k < CPeakMeter::kOutputsPerChannel; ++k)
            EXPECT_EQ(Output(together, CPeakMeter::kOutputsPerChannel * c + k), Output(alone, k));
    }
    EXPECT_TRUE(together.GetLevelState(1).clipped);
    EXPECT_FALSE(together.GetLevelState(0).clipped);
}

namespace
{

// A meter with its own input changes, initialised for blocks of up to 512 frames.
struct SMeterRig
{
    explicit SMeterRig(int32_t channels) : meter(MeterConfig(channels)), in(channels), out(0)
    {
        CFilterInitConfig config;
        config.maxBlockSize = 512;
        meter.Initialize(config, kMeterRate);
        variations.Reset(meter, 1);
        variations.ApplyPendingChanges();
        SetStreamsLength(in, 512);
    }
    // One block; with `changes`, through the input changes (never deferred).
    void Process(int32_t frames, const std::vector<std::pair<int32_t, double>>& changes = {})
    {
        CProcessBlock block;
        block.inputs = &in;
        block.outputs = &out;
        block.framesCount = frames;
        for (const auto& change : changes)
            variations.GetNext().SetParam(change.first, change.second);
        if (!changes.empty())
        {
            variations.ComputeVariations(frames);
            block.variations = &variations;
        }
        meter.Process(block);
        if (!changes.empty())
            variations.ApplyPendingChanges();
    }

    CPeakMeter meter;
    CFilterPropertiesVariations variations;
    CDynamicAudioStreams in, out;
};

void ExpectSameMeterState(const CPeakMeter& a, const CPeakMeter& b, const std::string& where)
{
    for (int32_t c = 0; c < a.GetInputsCount(); ++c)
    {
        SCOPED_TRACE(where + ", channel " + std::to_string(c));
        ASSERT_EQ(BitsOf(a.GetLevelState(c).level), BitsOf(b.GetLevelState(c).level));
        ASSERT_EQ(a.GetLevelState(c).holdCounter, b.GetLevelState(c).holdCounter);
        ASSERT_EQ(a.GetLevelState(c).clipped, b.GetLevelState(c).clipped);
        ASSERT_EQ(BitsOf(a.GetLevelState(c).maximum), BitsOf(b.GetLevelState(c).maximum));
        ASSERT_EQ(BitsOf(a.GetHoldState(c).value), BitsOf(b.GetHoldState(c).value));
        ASSERT_EQ(a.GetHoldState(c).counter, b.GetHoldState(c).counter);
    }
}

}  // namespace

// Meters measured by a group read, to the last bit, like the same meters measured on the spot: over long
// stretches (holds running out and falling), clipping, non-finite samples, levels falling towards the
// denormal range, time constants the group leaves to the meter, blocks with input changes, blocks of
// another length, more channels than one pass of the group takes, and state read before the group ran.
TEST(PeakMeterGroup, MetersMeasuredTogetherReadAsMeasuredAlone)
{
    struct SMeterCase
    {
        int32_t channels;
        std::vector<std::pair<int32_t, double>> settings;
    };
    const std::vector<SMeterCase> cases = {
        {2, {}},
        {1, {}},
        {2, {{CPeakMeter::kMeterHold, 3}}},  // the hold runs out within blocks
        {2, {{CPeakMeter::kRelease, 1}, {CPeakMeter::kHoldResetSpeed, 60}}},  // falls to the denormal range
        {2, {{CPeakMeter::kHold, 2}}},                                        // a level hold: on its own
        {1, {{CPeakMeter::kAttack, 1}}},                                      // a slow attack: on its own
        {2, {}},
        {2, {}},
        {2, {}},
        {2, {}},
        {2, {}},  // past one pass of the group
    };
    CPeakMeterGroup group;
    std::vector<std::unique_ptr<SMeterRig>> grouped, alone;
    for (const SMeterCase& c : cases)
        for (auto* rigs : {&grouped, &alone})
        {
            rigs->push_back(std::make_unique<SMeterRig>(c.channels));
            if (!c.settings.empty())
                rigs->back()->Process(1, c.settings);
        }
    for (auto& rig : grouped)
        EXPECT_TRUE(group.Add(rig->meter));
    EXPECT_EQ(group.GetCount(), int32_t(cases.size()));

    uint32_t random = 1;
    for (int32_t block = 0; block < 260; ++block)
    {
        const int32_t frames = block % 7 == 3 ? 333 : 512;
        for (size_t m = 0; m < cases.size(); ++m)
            for (int32_t c = 0; c < cases[m].channels; ++c)
            {
                float* a = grouped[m]->in.GetItem(c).GetData();
                float* b = alone[m]->in.GetItem(c).GetData();
                for (int32_t i = 0; i < frames; ++i)
                {
                    random = random * 1664525u + 1013904223u;
                    const double noise = double(random >> 8) / 16777216.0 - 0.5;
                    // Bursts of noise with quiet gaps (holds run out), a clipping stretch, one impulse per
                    // second for the fast-falling meter, an infinity and a NaN now and then.
                    double x = (block / 20) % 3 == 2 ? 0.0 : noise * (0.2 + 0.1 * double(m % 4) + 0.3 * c);
                    if (block >= 40 && block < 45)
                        x *= 6;
                    if (m == 3)
                        x = (block % 90 == 0 && i == 0) ? 1.0 : 0.0;
                    float sample = float(x);
                    if (block == 70 && i == 100 && m == 0)
                        sample = INFINITY;
                    if (block == 71 && i == 5 && m == 1)
                        sample = NAN;
                    a[i] = b[i] = sample;
                }
            }
        // Now and then a block with input changes, or of another length for one meter.
        const bool changing = block % 50 == 25;
        for (size_t m = 0; m < cases.size(); ++m)
        {
            const int32_t length = (m == 2 && block % 11 == 5) ? frames - 1 : frames;
            std::vector<std::pair<int32_t, double>> changes;
            if (changing)
                changes.push_back({CPeakMeter::kMaxPeakReset, double((block / 50) % 2)});
            grouped[m]->Process(length, changes);
            alone[m]->Process(length, changes);
        }
        if (block % 9 == 4)
        {
            // Read before the group ran: the meters measure their own blocks.
            for (size_t m = 0; m < cases.size(); ++m)
            {
                grouped[m]->meter.UpdateOutputs();
                alone[m]->meter.UpdateOutputs();
                for (int32_t k = 0; k < grouped[m]->meter.GetOutputParamsValues().GetCount(); ++k)
                    ASSERT_EQ(Output(grouped[m]->meter, k), Output(alone[m]->meter, k)) << "meter " << m;
            }
        }
        group.Measure();
        for (size_t m = 0; m < cases.size(); ++m)
            ExpectSameMeterState(grouped[m]->meter, alone[m]->meter,
                                 "block " + std::to_string(block) + ", meter " + std::to_string(m));
    }
    // The stretch covered what it is meant to: clipping, a hold that fell, a level in the flush.
    EXPECT_TRUE(grouped[0]->meter.GetLevelState(0).clipped);
    EXPECT_EQ(grouped[3]->meter.GetLevelState(0).level, 0.0);
}

// Meters of one signal (as stages that hand their input back leave it along a chain) are measured once
// where their states agree, and each still reads, to the last bit, like a meter measured alone: meters with
// the same history, one that heard a louder signal first and meets the others again, one whose maximum was
// reset (its maximum below its hold), one whose hold runs out within blocks (left to itself) and one joining
// with a hold counter of its own.
TEST(PeakMeterGroup, MetersOfOneSignalReadAsMeasuredAlone)
{
    constexpr int32_t kMeters = 6;
    CPeakMeterGroup group;
    std::vector<std::unique_ptr<SMeterRig>> grouped, alone;
    for (int32_t m = 0; m < kMeters; ++m)
        for (auto* rigs : {&grouped, &alone})
        {
            rigs->push_back(std::make_unique<SMeterRig>(2));
            if (m == 4)
                rigs->back()->Process(1, {{CPeakMeter::kMeterHold, 3}});
        }
    for (auto& rig : grouped)
        ASSERT_TRUE(group.Add(rig->meter));

    uint32_t random = 3;
    for (int32_t block = 0; block < 200; ++block)
    {
        const int32_t frames = block % 5 == 2 ? 333 : 512;
        std::vector<float> signal(size_t(2 * frames));
        for (float& x : signal)
        {
            random = random * 1664525u + 1013904223u;
            // Bursts with quiet gaps, so that holds run out and levels meet again.
            x = (block / 15) % 3 == 2 ? 0.0f : float((double(random >> 8) / 16777216.0 - 0.5) * 0.8);
        }
        for (int32_t m = 0; m < kMeters; ++m)
        {
            // Meter 2 hears the signal louder at first; meter 5 joins late, with a hold counter of its own.
            // A loud stretch for all before meter 3's maximum is reset.
            const float gain = ((m == 2 && block < 20) ? 1.8f : 1.0f) * (block >= 50 && block < 54 ? 2.0f : 1.0f);
            const bool silentStart = m == 5 && block < 37;
            for (auto* rig : {grouped[size_t(m)].get(), alone[size_t(m)].get()})
                for (int32_t c = 0; c < 2; ++c)
                    for (int32_t i = 0; i < frames; ++i)
                        rig->in.GetItem(c).GetData()[i] =
                            silentStart ? 0.0f : gain * signal[size_t(c * frames + i)];
            std::vector<std::pair<int32_t, double>> changes;
            if (m == 3 && block == 60)
                changes.push_back({CPeakMeter::kMaxPeakReset, 1});
            grouped[size_t(m)]->Process(frames, changes);
            alone[size_t(m)]->Process(frames, changes);
        }
        group.Measure();
        for (int32_t m = 0; m < kMeters; ++m)
            ExpectSameMeterState(grouped[size_t(m)]->meter, alone[size_t(m)]->meter,
                                 "block " + std::to_string(block) + ", meter " + std::to_string(m));
    }
    // The stretch covered what it is meant to: meter 2 back with the others, meter 3's maximum below theirs.
    EXPECT_EQ(grouped[2]->meter.GetLevelState(0).level, grouped[0]->meter.GetLevelState(0).level);
    EXPECT_LT(grouped[3]->meter.GetLevelState(0).maximum, grouped[0]->meter.GetLevelState(0).maximum);
}

TEST(PeakMeterGroup, CopiesAndDepartedMetersMeasureTheirOwnBlocks)
{
    SMeterRig grouped(2), alone(2);
    for (int32_t i = 0; i < 512; ++i)
        for (int32_t c = 0; c < 2; ++c)
            grouped.in.GetItem(c).GetData()[i] = alone.in.GetItem(c).GetData()[i] =
                float(0.7 * std::sin(0.01 * i * (c + 1)));
    auto group = std::make_unique<CPeakMeterGroup>();
    ASSERT_TRUE(group->Add(grouped.meter));
    EXPECT_TRUE(group->Add(grouped.meter));  // already a member
    CPeakMeterGroup other;
    EXPECT_FALSE(other.Add(grouped.meter));  // a member of one group only

    grouped.Process(512);
    alone.Process(512);
    // A copy taken while the block waits for the group measures it at its first use.
    std::unique_ptr<IFilter> copy(grouped.meter.Clone());
    auto& copied = dynamic_cast<CPeakMeter&>(*copy);
    EXPECT_EQ(copied.GetGroup(), nullptr);
    copied.UpdateOutputs();
    ExpectSameMeterState(copied, alone.meter, "copy");

    // Leaving the group measures what waits; a destroyed group lets its meters go.
    grouped.Process(512);
    alone.Process(512);
    group->Remove(grouped.meter);
    EXPECT_EQ(group->GetCount(), 0);
    ExpectSameMeterState(grouped.meter, alone.meter, "removed");
    ASSERT_TRUE(group->Add(grouped.meter));
    group.reset();
    EXPECT_EQ(grouped.meter.GetGroup(), nullptr);
    grouped.Process(512);
    alone.Process(512);
    ExpectSameMeterState(grouped.meter, alone.meter, "after the group");
    {
        // A meter destroyed first leaves its group.
        CPeakMeterGroup keeper;
        auto departing = std::make_unique<CPeakMeter>(MeterConfig(1));
        keeper.Add(*departing);
        departing.reset();
        EXPECT_EQ(keeper.GetCount(), 0);
        keeper.Measure();
    }
}
