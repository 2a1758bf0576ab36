/*
 * Drives a buffer that turns separate channel streams into one frame of doubles per sample and
 * back. BeginBlock decides whether the block can be served; after that each sample is gathered,
 * changed in place through the frame pointer and scattered to the outputs. The tests pin what a
 * frame holds at its start, how strides and tiny values are treated, when a block is refused, and
 * that channel counts within the prepared size need no allocation.
 */
#include "dsp/ChannelsFrameBuffer.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/DynamicAudioStream.h"
#include "dsp/EmptyStream.h"
#include "tests/support/AllocationCounter.h"

using namespace Tarsk::Audio::DSP;

namespace
{

// Runs the gather / process / scatter steps over a block.
template <class TStep>
bool RunFrames(CChannelsFrameBuffer& buffer, const IConstAudioStreams& in, IAudioStreams& out, int32_t frames,
               TStep step)
{
    // A refused block returns before the first gather, so neither the step nor the outputs are
    // touched.
    if (!buffer.BeginBlock(in, out, frames))
        return false;
    for (int32_t i = 0; i < frames; ++i)
    {
        buffer.GatherFrame();
        step(buffer.GetFrame());
        buffer.ScatterFrame();
    }
    return true;
}

// Each value encodes its place as value + 100 x channel + index, so a misplaced sample shows where
// it came from: channel 1, index 2 with value 1 is 103.
CDynamicAudioStreams FrameStreams(int32_t count, int32_t length, float value)
{
    CDynamicAudioStreams streams(count);
    for (int32_t c = 0; c < count; ++c)
    {
        streams.GetItem(c).SetLength(length);
        for (int32_t i = 0; i < length; ++i)
            streams.GetItem(c).GetData()[i] = value + float(c * 100 + i);
    }
    return streams;
}

}  // namespace

TEST(ChannelsFrameBuffer, ExtraOutputsStartEveryFrameAtZero)
{
    CChannelsFrameBuffer buffer(2, 4, 0);
    CDynamicAudioStreams in = FrameStreams(2, 3, 1);
    // Outputs start with nonzero values, so zeros seen in the extra slots cannot come from
    // untouched memory.
    CDynamicAudioStreams out = FrameStreams(4, 3, -9);
    std::vector<double> seen;
    ASSERT_TRUE(RunFrames(buffer, in, out, 3, [&](double* frame) {
        seen.push_back(frame[2]);
        seen.push_back(frame[3]);
        frame[2] = frame[3] = 42;  // must not leak into the next frame
        frame[0] *= 2;
    }));
    // Three frames with two extra outputs each give six zeros, although the step leaves 42 in both
    // slots every time.
    EXPECT_EQ(std::vector<double>(6, 0), seen);
    EXPECT_EQ(2.0f, out.Get(0).GetConstData()[0]);
    EXPECT_EQ(6.0f, out.Get(0).GetConstData()[2]);
    EXPECT_EQ(103.0f, out.Get(1).GetConstData()[2]);
    EXPECT_EQ(42.0f, out.Get(3).GetConstData()[1]);
}

TEST(ChannelsFrameBuffer, FollowsStridesAndWritesDenormalsAsPositiveZero)
{
    std::vector<float> interleaved{1, 2, 3, 4, 5, 6};
    std::vector<float> output(6, 7);
    // Both streams share one array with stride 2 and offsets 0 and 1, so left reads 1, 3, 5 and
    // right reads 2, 4, 6.
    CAudioStream inL(interleaved.data(), 6, 0, 2, false), inR(interleaved.data(), 6, 1, 2, false);
    CAudioStream outL(output.data(), 6, 0, 2, false), outR(output.data(), 6, 1, 2, false);
    // Holds plain pointers and owns nothing, so the four streams have to outlive it.
    struct CPair : IAudioStreams
    {
        IAudioStream* s[2];
        int32_t GetCount() const override { return 2; }
        const IAudioStream& Get(int32_t i) const override { return *s[i]; }
        IAudioStream& Get(int32_t i) override { return *s[i]; }
    } in, out;
    in.s[0] = &inL;
    in.s[1] = &inR;
    out.s[0] = &outL;
    out.s[1] = &outR;
    // A silent output has to lose its flag once samples are written to it.
    outR.SetSilent(true);

    CChannelsFrameBuffer buffer(2, 2, 0);
    const double denormal = std::numeric_limits<float>::denorm_min();
    int32_t frameIndex = 0;
    ASSERT_TRUE(RunFrames(buffer, in, out, 3, [&](double* frame) {
        std::swap(frame[0], frame[1]);
        // Only the middle frame is replaced. The other two show the swap: (1, 2) becomes (2, 1)
        // and (5, 6) becomes (6, 5).
        if (frameIndex++ == 1)
            frame[0] = -denormal, frame[1] = -0.0;
    }));
    EXPECT_FALSE(outR.IsSilent());
    EXPECT_EQ((std::vector<float>{2, 1, 0, 0, 6, 5}), output);
    EXPECT_FALSE(std::signbit(output[2]));
    EXPECT_FALSE(std::signbit(output[3]));
}

TEST(ChannelsFrameBuffer, RefusesBlocksItCannotServe)
{
    CChannelsFrameBuffer buffer(2, 2, 0);
    CDynamicAudioStreams two = FrameStreams(2, 8, 1);
    CDynamicAudioStreams one = FrameStreams(1, 8, 1);
    CDynamicAudioStreams outs = FrameStreams(2, 8, 5);
    CDynamicAudioStreams shortOuts = FrameStreams(2, 4, 5);
    // The flag serves as a probe: writing the stream would clear it, so it must survive the
    // refusals.
    outs.GetItem(0).SetSilent(true);
    auto touch = [](double*) {};
    // The first call lacks an input channel, and the second has outputs of 4 samples for 8 frames.
    EXPECT_FALSE(RunFrames(buffer, one, outs, 8, touch));
    EXPECT_FALSE(RunFrames(buffer, two, shortOuts, 8, touch));
    EXPECT_TRUE(outs.GetItem(0).IsSilent());  // nothing was written

    // Empty (stride-0) inputs serve any length.
    CEmptyStreams silence(2, 8);
    EXPECT_TRUE(RunFrames(buffer, silence, outs, 8, touch));
    EXPECT_EQ(0.0f, outs.Get(1).GetConstData()[7]);
}

TEST(ChannelsFrameBuffer, PrepareSizesTablesAndProcessingAllocatesNothing)
{
    CChannelsFrameBuffer buffer(4, 4, 2);
    // The third argument 2 gives the mask 2^2 - 1 = 3, so every fourth frame recomputes: 0 and 8
    // do, 3 does not.
    EXPECT_EQ(3, buffer.GetRecomputeMask());
    EXPECT_TRUE(buffer.IsRecomputeFrame(0));
    EXPECT_FALSE(buffer.IsRecomputeFrame(3));
    EXPECT_TRUE(buffer.IsRecomputeFrame(8));

    buffer.SetChannelsCount(1, 2);
    EXPECT_EQ(1, buffer.GetInputsCount());
    EXPECT_EQ(2, buffer.GetOutputsCount());
    CDynamicAudioStreams in = FrameStreams(1, 256, 0);
    CDynamicAudioStreams out = FrameStreams(2, 256, 0);

    // Counting starts after the streams exist. The buffer was built for 4 by 4 channels, so moving
    // between 2 by 2 and 1 by 2 has to fit the storage it already holds.
    TarskTest::CAllocationCounter counter;
    buffer.SetChannelsCount(2, 2);
    buffer.SetChannelsCount(1, 2);
    RunFrames(buffer, in, out, 256, [](double* frame) { frame[1] = frame[0] * 0.5; });
    EXPECT_EQ(0, counter.GetCount());
    // The last input sample is 255, and half of it is 127.5.
    EXPECT_EQ(127.5f, out.Get(1).GetConstData()[255]);

    CChannelsFrameBuffer copy(buffer);
    EXPECT_EQ(1, copy.GetInputsCount());
    EXPECT_EQ(3, CChannelsFrameBuffer(1, 1, 2).GetRecomputeMask());
}
