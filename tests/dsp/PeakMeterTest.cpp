#include <gtest/gtest.h>

#include <cmath>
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

using namespace Tarsk::Audio::DSP;
using namespace Tarsk::Audio::DSP::Filters;
using TarskDspTest::CBlockHarness;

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
