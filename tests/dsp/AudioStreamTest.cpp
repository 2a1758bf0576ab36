/*
 * Exercises audio streams as strided views of float samples that carry a silence mark, and the
 * functions that copy, mix, clear and cross-fade vectors of them. The mark and the samples have to
 * agree: silencing zeroes the view's samples, and asking for writable data drops the mark. The
 * tests therefore read results through the const accessor and set marks only after filling. Small
 * ramps and constants serve as input, so each expected value can be worked out by hand.
 */
#include "dsp/AudioStream.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/AudioStreamFunctions.h"
#include "dsp/DynamicAudioStream.h"
#include "dsp/EmptyStream.h"
#include "dsp/VectorMapper.h"
#include "tests/support/AllocationCounter.h"

using namespace Tarsk::Audio::DSP;

namespace
{

// A vector over caller-owned streams.
class CStreamList : public IAudioStreams
{
public:
    // Keeps bare pointers, so the streams must outlive the list. An empty list is valid and stands
    // for a vector without channels.
    CStreamList(std::initializer_list<IAudioStream*> streams) : m_streams(streams) {}
    int32_t GetCount() const override { return int32_t(m_streams.size()); }
    const IAudioStream& Get(int32_t i) const override { return *m_streams[i]; }
    IAudioStream& Get(int32_t i) override { return *m_streams[i]; }

private:
    std::vector<IAudioStream*> m_streams;
};

// Consecutive values make each sample tell its own position, so a wrong stride or offset shows up
// as a wrong number.
std::vector<float> Ramp(int32_t n, float start = 1)
{
    std::vector<float> v(n);
    for (int32_t i = 0; i < n; ++i)
        v[i] = start + float(i);
    return v;
}

// Uses the const accessor because GetData() would clear the silence mark that later checks depend
// on. With stride 0 each frame reads the same first sample.
std::vector<float> Read(const IAudioStream& s, int32_t frames)
{
    std::vector<float> v;
    for (int32_t i = 0; i < frames; ++i)
        v.push_back(s.GetConstData()[i * s.GetStride()]);
    return v;
}

}  // namespace

TEST(AudioStream, LengthFollowsBufferStrideAndOffset)
{
    std::vector<float> buffer(512);
    struct Case
    {
        // The frame count is the number of samples reachable from the offset, rounded up. Length
        // 6, offset 2 and stride 3 reach samples 2 and 5, so 2 frames. Stride 0 is counted like
        // stride 1, which gives 512 frames for 512 samples.
        int32_t length, offset, stride, frames;
    } cases[] = {{512, 0, 2, 256}, {512, 1, 2, 256}, {512, 0, 0, 512}, {512, 0, 1, 512},
                 {6, 2, 3, 2},     {512, 1, 1, 511}, {0, 0, 1, 0}};
    for (const Case& c : cases)
    {
        CAudioStream view(buffer.data(), c.length, c.offset, c.stride, false);
        EXPECT_EQ(c.frames, view.GetLength()) << c.length << " " << c.offset << " " << c.stride;
        EXPECT_EQ(buffer.data() + c.offset, view.GetConstData());
    }
}

TEST(AudioStream, SilencingAnInterleavedViewZeroesOnlyItsOwnSamples)
{
    std::vector<float> buffer = Ramp(512);
    CAudioStream left(buffer.data(), 512, 0, 2, false);
    CAudioStream right(buffer.data(), 512, 1, 2, false);
    EXPECT_FALSE(left.IsSilent());

    // The right view covers the odd indices. The even ones belong to the left view and must keep i
    // + 1.
    right.SetSilent(true);
    EXPECT_TRUE(right.IsSilent());
    for (int32_t i = 0; i < 512; ++i)
        EXPECT_EQ(i % 2 ? 0.0f : float(i + 1), buffer[i]) << i;

    // Asking for write access means sound will be written.
    right.GetData();
    EXPECT_FALSE(right.IsSilent());
    EXPECT_FALSE(left.IsSilent());
}

TEST(AudioStream, OwnedBuffersAreFreedAndStreamVectorsIndexTheirArray)
{
    // The closing true arguments hand over ownership: each stream takes its sample buffer, and the
    // vector takes the array of streams. That is why the test deletes nothing itself.
    auto* streams = new CAudioStream[2];
    streams[0].SetBuffer(new float[8](), 8, 0, 1, true);
    streams[1].SetBuffer(new float[4](), 4, 0, 1, true);
    CAudioStreams owned(streams, 2, true);
    EXPECT_EQ(2, owned.GetCount());
    EXPECT_EQ(4, owned.Get(1).GetLength());
    // A null array counts as empty even though 3 streams are asked for.
    EXPECT_EQ(0, CAudioStreams(nullptr, 3, false).GetCount());
}

TEST(DynamicAudioStream, GrowthAddsZerosAndKeepsSilence)
{
    CDynamicAudioStream stream(4);
    float* data = stream.GetData();
    for (int32_t i = 0; i < 4; ++i)
        data[i] = 9;
    // Frames 2 and 3 still hold 9 in the old storage at this point, so regaining them must clear
    // them.
    stream.SetLength(2);
    stream.SetLength(4);  // regained inside the old storage: still zero
    EXPECT_EQ((std::vector<float>{9, 9, 0, 0}), Read(stream, 4));

    stream.SetSilent(true);
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), Read(stream, 4));
    // Growing a silent stream adds only zeros, so the mark remains true and is kept.
    stream.SetLength(64);
    EXPECT_TRUE(stream.IsSilent());
    for (float v : Read(stream, 64))
        EXPECT_EQ(0.0f, v);

    CDynamicAudioStream copy;
    copy = stream;
    EXPECT_EQ(64, copy.GetLength());
    EXPECT_TRUE(copy.IsSilent());
    EXPECT_EQ(1, copy.GetStride());
}

TEST(DynamicAudioStream, CollectionsGainEmptyChannelsAndZeroedFrames)
{
    CDynamicAudioStreams streams;
    SetStreamsCount(streams, 3);
    SetStreamsLength(streams, 4);
    // Channel 2 gets a sample of 8 and channel 1 a silence mark, so that state left over from
    // before the shrink would be noticed after the regrowth.
    streams.GetItem(2).GetData()[1] = 8;
    streams.GetItem(1).SetSilent(true);
    SetStreamsCount(streams, 1);
    SetStreamsCount(streams, 3);  // inside the old storage: fresh channels, not the old ones
    for (int32_t c = 1; c < 3; ++c)
    {
        EXPECT_EQ(0, streams.Get(c).GetLength());
        EXPECT_FALSE(streams.Get(c).IsSilent());
    }
    SetStreamsLength(streams, 4);
    EXPECT_EQ(std::vector<float>(4, 0), Read(streams.Get(2), 4));
}

TEST(EmptyStream, ReadsAsZerosWithOneSampleOfStorage)
{
    CEmptyStreams streams(3, 1024);
    EXPECT_EQ(3, streams.GetCount());
    const IAudioStream& stream = streams.Get(2);
    // All channels share one stream object. That is why a write through channel 0 and a silencing
    // through channel 1 are both seen through channel 2 below.
    EXPECT_EQ(&streams.Get(0), &stream);
    EXPECT_EQ(1024, stream.GetLength());
    EXPECT_EQ(0, stream.GetStride());
    EXPECT_TRUE(stream.IsSilent());

    // Prefilled with 5, so the zeros can only come from the copy.
    std::vector<float> out(1024, 5);
    CAudioStream destination(out.data(), 1024, 0, 1, false);
    CopyAudioStream(stream, destination, 1024);
    for (float v : out)
        ASSERT_EQ(0.0f, v);

    // Something written into it is visible until it is silenced again.
    streams.Get(0).GetData()[0] = 2;
    EXPECT_FALSE(stream.IsSilent());
    streams.Get(1).SetSilent(true);
    EXPECT_TRUE(stream.IsSilent());
}

TEST(StreamFunctions, CopyHandlesStridesSilenceAndAliasing)
{
    // Interleaved source to a plain destination.
    std::vector<float> interleaved = Ramp(8);
    std::vector<float> plain(4, 0);
    // Starts at index 1 with stride 2, so it reads 2, 4, 6, 8 from the ramp 1 to 8.
    CAudioStream right(interleaved.data(), 8, 1, 2, false);
    CAudioStream destination(plain.data(), 4, 0, 1, false);
    CopyAudioStream(right, destination, 4);
    EXPECT_EQ((std::vector<float>{2, 4, 6, 8}), plain);

    // A silent source of the destination's exact length only marks it silent.
    CDynamicAudioStream silent(256);
    silent.SetSilent(true);
    CDynamicAudioStream same(256), longer(512);
    // Sample 300 lies past the 256 copied frames. Marking this longer stream silent would wipe it,
    // so the copy has to zero just the first 256 samples.
    longer.GetData()[300] = 7;
    CopyAudioStream(silent, same, 256);
    EXPECT_TRUE(same.IsSilent());
    CopyAudioStream(silent, longer, 256);
    EXPECT_FALSE(longer.IsSilent());
    EXPECT_EQ(0.0f, longer.GetConstData()[255]);
    EXPECT_EQ(7.0f, longer.GetConstData()[300]);

    // Two views of the same samples: nothing to do.
    CAudioStream alias(interleaved.data(), 8, 1, 2, false);
    CopyAudioStream(right, alias, 4);
    CopyAudioStream(right, right, 4);
    EXPECT_EQ(2.0f, interleaved[1]);

    // A stride-0 destination receives one frame; frames past a destination's end are not written.
    float one = 0;
    CAudioStream single(&one, 1, 0, 0, false);
    CopyAudioStream(destination, single, 4);
    EXPECT_EQ(2.0f, one);
    std::vector<float> small(3, -1);
    small.push_back(-5);  // guard sample past the view
    CAudioStream shortView(small.data(), 3, 0, 1, false);
    // Asks for 4 frames of a 3-frame view. The copy stops at the view's length, so the guard value
    // -5 stays.
    CopyAudioStream(destination, shortView, 4);
    EXPECT_EQ((std::vector<float>{2, 4, 6, -5}), small);
}

TEST(StreamFunctions, CopyAndMixRepeatTheLastSource)
{
    CDynamicAudioStream a(4), b(4);
    for (int32_t i = 0; i < 4; ++i)
    {
        a.GetData()[i] = float(i);
        b.GetData()[i] = 10;
    }
    CDynamicAudioStream d0(4), d1(4), d2(4);
    // Two sources for three destinations: when the sources run out, the last one feeds the
    // remaining destinations.
    CStreamList one{&a}, two{&a, &b}, three{&d0, &d1, &d2};
    CopyAudioStreams(one, three, 4);
    for (const CDynamicAudioStream* d : {&d0, &d1, &d2})
        EXPECT_EQ((std::vector<float>{0, 1, 2, 3}), Read(*d, 4));

    MixAudioStreams(two, three, 4);
    // The destinations already hold 0, 1, 2, 3 from the copy. The first gains a again and doubles,
    // while the second and third each gain the constant 10 of b.
    EXPECT_EQ((std::vector<float>{0, 2, 4, 6}), Read(d0, 4));
    EXPECT_EQ((std::vector<float>{10, 11, 12, 13}), Read(d1, 4));
    EXPECT_EQ((std::vector<float>{10, 11, 12, 13}), Read(d2, 4));

    // Silent sources add nothing and leave a silent destination silent.
    b.SetSilent(true);
    // With b silent too, nothing reaches this destination and its mark must survive. The first
    // destination still gains a once more, which gives the 0, 3, 6, 9 checked at the end.
    d1.SetSilent(true);
    MixAudioStreams(two, three, 4);
    EXPECT_TRUE(d1.IsSilent());
    EXPECT_EQ((std::vector<float>{10, 11, 12, 13}), Read(d2, 4));

    CStreamList none{};
    CopyAudioStreams(none, three, 4);  // nothing happens
    EXPECT_EQ((std::vector<float>{0, 3, 6, 9}), Read(d0, 4));
}

TEST(StreamFunctions, ClearMarksWholeStreamsAndZeroesRuns)
{
    CDynamicAudioStream stream(8);
    for (int32_t i = 0; i < 8; ++i)
        stream.GetData()[i] = 1;
    // Clearing 3 of 8 frames leaves sound behind, so the stream may not be marked silent. Only a
    // clear over the full length sets the mark.
    ClearAudioStream(stream, 3);
    EXPECT_FALSE(stream.IsSilent());
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 1, 1, 1, 1}), Read(stream, 8));
    ClearAudioStream(stream, 8);
    EXPECT_TRUE(stream.IsSilent());
    EXPECT_EQ(std::vector<float>(8, 0), Read(stream, 8));

    // A stale silent mark does not keep old samples alive.
    std::vector<float> buffer(4, 3);
    CAudioStream view(buffer.data(), 4, 0, 1, false);
    view.SetSilent(true);
    // Writes behind the view's back: the mark stays set while a sample is no longer zero. A clear
    // that returned early on the mark would leave the 6 in place.
    buffer[2] = 6;
    CStreamList list{&view};
    ClearAudioStreams(list);
    EXPECT_TRUE(view.IsSilent());
    EXPECT_EQ(std::vector<float>(4, 0), buffer);
}

TEST(StreamFunctions, CrossFadeRampsEveryChannelFromTheSameGain)
{
    CDynamicAudioStream a(8), b(8), out0(8), out1(8);
    for (int32_t i = 0; i < 8; ++i)
    {
        a.GetData()[i] = 0;
        b.GetData()[i] = 1;
    }
    CStreamList as{&a}, bs{&b}, outs{&out0, &out1};
    float gain = 0;
    // With a at 0 and b at 1 the output equals the weight of b. Frame i uses the gain before its
    // own step, so the weights run 0, 0.25, 0.5, 0.75 and then stay limited at 1. The result is
    // false because the fade has reached its end.
    EXPECT_FALSE(CrossFadeAudioStreams(as, bs, outs, 8, gain, -1, 0.25f));
    EXPECT_EQ(1.0f, gain);
    const std::vector<float> weights{0, 0.25f, 0.5f, 0.75f, 1, 1, 1, 1};
    EXPECT_EQ(weights, Read(out0, 8));
    // The second output starts at gain 0 again instead of carrying on from where the first one
    // ended.
    EXPECT_EQ(weights, Read(out1, 8));

    // Half-way: still fading; a channel limit leaves the other outputs alone.
    out1.SetSilent(true);
    gain = 1;
    EXPECT_TRUE(CrossFadeAudioStreams(as, bs, outs, 2, gain, 1, -0.25f));
    // Two steps of -0.25 from 1 use the weights 1 and 0.75 and leave 0.5 for the next block. The
    // result is true since the fade has not reached 0.
    EXPECT_EQ(0.5f, gain);
    EXPECT_EQ((std::vector<float>{1, 0.75f}), Read(out0, 2));
    EXPECT_TRUE(out1.IsSilent());

    // Without channels the gain stays.
    CStreamList none{};
    gain = 0.5f;
    EXPECT_TRUE(CrossFadeAudioStreams(as, bs, none, 8, gain, -1, 0.25f));
    EXPECT_EQ(0.5f, gain);
}

TEST(StreamFunctions, AllocateNothing)
{
    CDynamicAudioStream a(64), b(64), c(64);
    CStreamList as{&a}, bs{&b}, cs{&c};
    TarskTest::CAllocationCounter counter;
    CopyAudioStreams(as, cs, 64);
    MixAudioStreams(bs, cs, 64);
    ClearAudioStream(c, 32);
    float gain = 0;
    CrossFadeAudioStreams(as, bs, cs, 64, gain, -1, 0.01f);
    ClearAudioStreams(cs);
    // Built while the counter runs, so constructing empty streams is also held to allocating
    // nothing.
    CEmptyStreams empty(2, 64);
    CopyAudioStreams(empty, cs, 64);
    EXPECT_EQ(0, counter.GetCount());
}

TEST(VectorMapper, SlotsPointIntoOtherVectorsAndSurviveShortening)
{
    CDynamicAudioStream a(1), b(1);
    CStreamList sources{&a, &b};
    Tarsk::Containers::TVectorMapper<IAudioStream> mapper(2);
    // Slot 0 takes stream 1 and slot 1 takes stream 0. The crossed order shows that a slot follows
    // its mapping and not its own index.
    mapper.Map(0, &sources, 1);
    mapper.Map(1, &sources, 0);
    EXPECT_EQ(&b, &mapper.Get(0));
    EXPECT_EQ(&a, &mapper.Get(1));

    TarskTest::CAllocationCounter counter;
    // Shortening must leave the mapping of slot 1 in place, because the count goes back to 2
    // without another Map call.
    mapper.SetCount(1);
    EXPECT_EQ(1, mapper.GetCount());
    mapper.SetCount(2);
    EXPECT_EQ(0, counter.GetCount());
    EXPECT_EQ(&a, &mapper.Get(1));
}
