/*
 * Tests the shared part of every filter through a recording filter that logs what its hooks
 * receive. Initialize picks a configuration, limits the channel counts, prepares, resets and, if
 * asked, sends the default parameters. After that, blocks arrive through Process or
 * ProcessSilence. Silent frames add up until the filter's tail is used up, from then on blocks are
 * skipped and the outputs silenced, and a call to Process sets the count back to zero.
 */
#include "dsp/BaseCoreDSPFilter.h"

#include <memory>

#include <gtest/gtest.h>

#include "dsp/DynamicAudioStream.h"
#include "dsp/FilterPropertiesVariations.h"
#include "dsp/LegacyPresets.h"
#include "tests/dsp/TestFilters.h"

using namespace Tarsk::Audio::DSP;
using TarskDspTest::CRecordingFilter;

namespace
{

// Filling goes through GetData(), so the streams are not marked silent even when the value is 0.
CDynamicAudioStreams Streams(int32_t count, int32_t frames, float value)
{
    CDynamicAudioStreams streams(count);
    for (int32_t c = 0; c < count; ++c)
    {
        streams.GetItem(c).SetLength(frames);
        for (int32_t i = 0; i < frames; ++i)
            streams.GetItem(c).GetData()[i] = value;
    }
    return streams;
}

// Looks at the samples themselves, not at the silence mark. Indexing without the stride is valid
// here because the dynamic streams passed in have stride 1.
bool AllZero(const IAudioStream& stream)
{
    for (int32_t i = 0; i < stream.GetLength(); ++i)
        if (stream.GetConstData()[i] != 0)
            return false;
    return true;
}

// A value of -1 leaves the choice to the filter: its default configuration, and that
// configuration's own channel counts.
CFilterInitConfig Config(int32_t configurationIndex = -1, int32_t inputs = -1, int32_t outputs = -1,
                         bool applyDefaults = true)
{
    CFilterInitConfig config;
    config.applyDefaults = applyDefaults;
    config.configurationIndex = configurationIndex;
    config.inputsCount = inputs;
    config.outputsCount = outputs;
    return config;
}

}  // namespace

TEST(BaseCoreDSPFilter, SilentBlocksAreSkippedOnceTheTailHasPassed)
{
    struct Case
    {
        int32_t tail;
        bool keepProcessing;
        // A block is processed while the silent frames before it are fewer than the tail. With a
        // tail of 1000, blocks starting at 0, 256, 512 and 768 run and the one at 1024 is skipped,
        // so 4. A tail of 256 lets just the first block through. A tail of -1 never ends, and
        // keepProcessing overrides a tail of 0.
        int processedBlocks;  // of 8 silent blocks of 256 frames
    } cases[] = {{1000, false, 4}, {-1, false, 8}, {0, false, 0}, {0, true, 8}, {256, false, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tail);
        CRecordingFilter filter;
        filter.tail = c.tail;
        filter.keepProcessing = c.keepProcessing;
        filter.Initialize(Config(), 48000);
        CDynamicAudioStreams in = Streams(2, 256, 0), out = Streams(2, 256, 0.5f);
        CProcessBlock block;
        block.inputs = &in;
        block.outputs = &out;
        block.framesCount = 256;
        for (int b = 0; b < 8; ++b)
        {
            const bool processed = b < c.processedBlocks;
            // Puts sound back and drops the silence mark of the previous round, so the checks
            // below show what this block did.
            out.GetItem(0).GetData()[3] = 0.5f;
            EXPECT_EQ(processed, filter.ProcessSilence(block)) << b;
            EXPECT_EQ(processed, !out.GetItem(0).IsSilent()) << b;
            if (!processed)
            {
                EXPECT_TRUE(AllZero(out.Get(0)) && AllZero(out.Get(1))) << b;
            }
        }
        EXPECT_EQ(c.processedBlocks, filter.processed);
        // Each skipped block is reported once with its frame count. A tail of 1000 gives four
        // entries of 256.
        EXPECT_EQ(std::vector<int32_t>(8 - c.processedBlocks, 256), filter.skipped);
        // The count goes on rising through skipped blocks, to 2048 frames here.
        EXPECT_EQ(8 * 256, filter.GetSilentFramesCount());
    }
}

TEST(BaseCoreDSPFilter, SilenceFeedsEmptyInputsAndProcessRestartsTheTail)
{
    CRecordingFilter filter;
    filter.tail = 300;
    filter.Initialize(Config(), 44100);
    CDynamicAudioStreams in = Streams(2, 256, 0.25f), out = Streams(2, 256, 0);
    CProcessBlock block;
    block.inputs = &in;
    block.outputs = &out;
    block.framesCount = 256;

    EXPECT_TRUE(filter.ProcessSilence(block));
    EXPECT_NE(&in, filter.lastInputs);
    EXPECT_EQ(2, filter.lastInputCount);  // the current configuration's inputs
    EXPECT_EQ(0, filter.lastInputStride);
    EXPECT_EQ(1, filter.analyzed);
    EXPECT_TRUE(filter.ProcessSilence(block));
    // The tail is 300: blocks starting at 0 and 256 silent frames run, the one at 512 does not.
    EXPECT_FALSE(filter.ProcessSilence(block));

    filter.Process(block);
    EXPECT_EQ(&in, filter.lastInputs);
    EXPECT_EQ(0, filter.GetSilentFramesCount());
    // Two processed silent blocks and one normal block make 3. The skipped block was not analyzed.
    EXPECT_EQ(3, filter.analyzed);
    EXPECT_TRUE(filter.ProcessSilence(block));

    // No outputs: nothing happens.
    CProcessBlock noOutputs = block;
    noOutputs.outputs = nullptr;
    // Four blocks have been processed by now: two silent ones, one normal one, and one silent one
    // after the tail restarted.
    const int before = filter.processed;
    EXPECT_FALSE(filter.ProcessSilence(noOutputs));
    EXPECT_EQ(before, filter.processed);
    // Process without inputs skips Analyze but still runs DoProcess.
    CProcessBlock noInputs = block;
    noInputs.inputs = nullptr;
    filter.Process(noInputs);
    EXPECT_EQ(before + 1, filter.processed);
    EXPECT_EQ(4, filter.analyzed);
}

TEST(BaseCoreDSPFilter, SkippedBlockEndsOnTheNewInputValues)
{
    CRecordingFilter filter;
    filter.Initialize(Config(), 48000);
    CFilterPropertiesVariations variations;
    variations.Reset(filter, 1);
    // Settles the starting values first, so that the 0.9 set next is the only change left when the
    // variations are computed.
    variations.ApplyPendingChanges();
    variations.GetNext().SetParam(0, 0.9);
    variations.ComputeVariations(64);

    CDynamicAudioStreams out = Streams(2, 64, 1);
    CProcessBlock block;
    block.outputs = &out;
    block.framesCount = 64;
    block.variations = &variations;
    // Drops the default values that Initialize sent, leaving only what the skipped block delivers.
    filter.inputs.clear();
    EXPECT_FALSE(filter.ProcessSilence(block));
    ASSERT_EQ(1u, filter.inputs.size());  // only the next set carries raised parameter flags
    // Parameters keep moving during skipped blocks. Otherwise the filter would wake up with the
    // old 0.5 in place of 0.9.
    EXPECT_EQ((std::vector<double>{0.9, 100}), filter.inputs.back());
}

TEST(BaseCoreDSPFilter, InitializeClampsCountsAndChoosesTheConfiguration)
{
    struct Case
    {
        int32_t index, inputs, outputs;
        const char* configuration;
        // Requested counts above what the configuration has are cut down: 8 inputs become 2 for
        // Main. Smaller requests are kept, down to 0 outputs. The indices -1, 2 and -7 all lead to
        // Main.
        int32_t expectedInputs, expectedOutputs;
    } cases[] = {{-1, -1, -1, "Main", 2, 2}, {-1, 8, 1, "Main", 2, 1}, {0, -1, -1, "Mono", 1, 1},
                 {1, 3, -1, "Quad", 3, 4},   {2, -1, -1, "Main", 2, 2}, {-7, 1, 0, "Main", 1, 0}};
    for (const Case& c : cases)
    {
        CRecordingFilter filter;
        filter.Initialize(Config(c.index, c.inputs, c.outputs), 96000);
        EXPECT_STREQ(c.configuration, filter.GetCurrentIOConfiguration().GetName()) << c.index;
        EXPECT_EQ(c.expectedInputs, filter.GetInputsCount()) << c.index;
        EXPECT_EQ(c.expectedOutputs, filter.GetOutputsCount()) << c.index;
        // The preparation hook must see the limited counts, not the requested ones.
        EXPECT_EQ((std::vector<int32_t>{c.expectedInputs, c.expectedOutputs}), filter.preparedCounts);
        EXPECT_EQ(96000, filter.preparedRate);
        EXPECT_EQ(96000, filter.GetSampleRate());
        EXPECT_EQ(1, filter.resets);
    }
}

TEST(BaseCoreDSPFilter, InitializeAppliesDefaultsOnlyWhenAsked)
{
    CRecordingFilter filter;
    filter.SetBypass(true);
    filter.Initialize(Config(-1, -1, -1, true), 48000);
    ASSERT_EQ(1u, filter.inputs.size());
    EXPECT_EQ((std::vector<double>{0.5, 100}), filter.inputs[0]);
    EXPECT_TRUE(filter.IsBypassed());

    // Preparing again without defaults sends no parameters but still resets the filter.
    filter.Initialize(Config(-1, -1, -1, false), 48000);
    EXPECT_EQ(1u, filter.inputs.size());
    EXPECT_EQ(2, filter.resets);
    filter.Reset();
    EXPECT_EQ(3, filter.resets);
}

TEST(BaseCoreDSPFilter, OnlyParameterChangesReachTheHook)
{
    CRecordingFilter filter;
    CFilterProperties properties;
    properties.Resize(filter);
    // Raises a change for a string only, which must not reach the parameter hook.
    properties.SetString(0, "new");
    filter.SetInputs(properties);
    EXPECT_TRUE(filter.inputs.empty());
    properties.SetParam(1, 440);
    filter.SetInputs(properties);
    ASSERT_EQ(1u, filter.inputs.size());
    // The hook receives the full set of values: parameter 0 was never set and arrives as 0.
    EXPECT_EQ((std::vector<double>{0, 440}), filter.inputs[0]);
}

TEST(BaseCoreDSPFilter, DefaultsOfTheBaseAndCopies)
{
    CRecordingFilter filter;
    filter.tail = 12;
    filter.SetBypass(true);
    filter.Initialize(Config(0), 22050);

    EXPECT_FALSE(filter.HandlesOwnBypass());
    EXPECT_EQ(nullptr, filter.GetInternalState());
    EXPECT_EQ(nullptr, filter.GetOutputDataSync());
    EXPECT_EQ(0, filter.GetLatency());
    EXPECT_EQ(0, filter.GetOutputParamsValues().GetCount());
    EXPECT_EQ(0, filter.GetPrivateOutputParamsValues().GetCount());
    EXPECT_EQ(0, filter.GetOutputStrings().GetCount());
    EXPECT_EQ(0, filter.GetOutputCurves().GetCount());
    EXPECT_EQ(0, filter.GetOutputSurfaces().GetCount());
    EXPECT_EQ(0, filter.GetOutputCustomProperties().GetCount());
    EXPECT_EQ(0, filter.GetOutputCurvesDirtyFlags().GetCount());
    EXPECT_EQ(0, filter.GetOutputParamsInfo().GetCount());
    EXPECT_EQ(0, filter.GetLegacyPresets().GetCount());
    // Two separate filters return the same address, so the empty collections are shared and not
    // held per filter.
    EXPECT_EQ(&CRecordingFilter().GetOutputParamsValues(), &filter.GetOutputParamsValues());

    // Clone returns an object the caller must delete, so it goes straight into a unique_ptr.
    std::unique_ptr<IFilter> clone(filter.Clone());
    auto* copy = dynamic_cast<CRecordingFilter*>(clone.get());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(22050, copy->GetSampleRate());
    EXPECT_TRUE(copy->IsBypassed());
    EXPECT_EQ(0, copy->GetCurrentConfigurationIndex());
    EXPECT_EQ(1, copy->GetInputsCount());
    ASSERT_EQ(2, copy->GetInputParamsInfo().GetCount());
    EXPECT_STREQ("Cutoff", copy->GetInputParamsInfo().Get(1).GetName());
    // The descriptors are copied too: equal content at a different address, so the clone does not
    // refer back to its source.
    EXPECT_NE(&filter.GetInputParamsInfo().Get(1), &copy->GetInputParamsInfo().Get(1));
    EXPECT_STREQ("abc", copy->GetInputStringsInfo().Get(0).GetDefaultValue());
    EXPECT_STREQ("Test block", copy->GetProductInfo().GetShortName());
}
