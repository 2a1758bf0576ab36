/*
 * Drives CMultiChannelDelayLine with short blocks of counting samples, so an expected output shows
 * directly which earlier sample was read. The usual path is Configure to size the histories,
 * SetDelay to choose how far back to read, then Process to record the input and write the delayed
 * output, or Feed to record alone. The line carries its history from one block to the next, so
 * calls within a test build on each other, and adding or moving one shifts the later expectations.
 * A block without inputs takes the flushing path, which empties what the delay still holds.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "hosting/MultiChannelDelayLine.h"
#include "tests/hosting/StreamsHelper.h"
#include "tests/support/AllocationCounter.h"

using Tarsk::Audio::DSP::CMultiChannelDelayLine;
using Tarsk::Audio::DSP::CProcessBlock;
using Tarsk::Audio::DSP::IAudioStream;
using Tarsk::Core::TCircularBuffer;
using HostingTest::CChannels;
using HostingTest::CStreamList;

namespace
{

using Samples = std::vector<float>;

// Either list may be null, which is how the tests reach the flushing and do-nothing paths. The
// block refers to the caller's lists, so they must outlive its use.
CProcessBlock Block(CStreamList* inputs, CStreamList* outputs, int32_t frames)
{
    CProcessBlock block;
    block.inputs = inputs;
    block.outputs = outputs;
    block.framesCount = frames;
    return block;
}

// Runs one mono block through Process and answers the output.
Samples ProcessMono(CMultiChannelDelayLine& line, const Samples& input)
{
    const auto frames = static_cast<int32_t>(input.size());
    CChannels in(1, frames), out(1, frames);
    in.Set(0, input);
    EXPECT_TRUE(line.Process(Block(&in.List(), &out.List(), frames)));
    return out.Samples(0);
}

// Records one mono block without asking for output. An output list is passed all the same, because
// Feed records nothing when either list is missing; filling it with -9 makes a stray write
// visible.
void FeedMono(CMultiChannelDelayLine& line, const Samples& input)
{
    const auto frames = static_cast<int32_t>(input.size());
    CChannels in(1, frames), out(1, frames);
    in.Set(0, input);
    out.Set(0, Samples(input.size(), -9.0f));
    line.Feed(Block(&in.List(), &out.List(), frames));
    EXPECT_EQ(Samples(input.size(), -9.0f), out.Samples(0)) << "feeding writes no output";
}

// A stream that records what was done to it and never touches its one sample on SetSilent.
class CWatchedStream : public virtual IAudioStream
{
public:
    const float* GetConstData() const override { return &m_sample; }
    // Counts requests for writable data, so a test can tell marking a stream silent from clearing
    // its samples. GetConstData leaves the count alone, which lets the test look at the sample
    // afterwards.
    float* GetData() override
    {
        ++dataRequests;
        return &m_sample;
    }
    int32_t GetLength() const override { return 1; }
    int32_t GetStride() const override { return 1; }
    bool IsSilent() const override { return silent; }
    void SetSilent(bool value) override { silent = value; }

    int dataRequests = 0;
    bool silent = false;

private:
    float m_sample = 7.0f;
};

}  // namespace

TEST(MultiChannelDelayLine, DelaysBlocksByWholeSamples)
{
    struct Case
    {
        const char* name;
        int32_t maxDelay;
        int32_t delay;
        std::vector<Samples> inputs;
        std::vector<Samples> outputs;
    };
    // In "delay 3 across blocks" the inputs 1 to 7 arrive as 2, 2 and 3 frames. The first three
    // outputs are silence, and the fourth frame, in the middle of the second block, gives 1, so
    // block borders must not disturb the delay. With a delay equal to the capacity, the slot to
    // read is the one about to be overwritten: its old sample has to be taken before the new one
    // is stored.
    const Case cases[] = {
        {"delay 3", 3, 3, {{1, 2, 3, 4, 5}}, {{0, 0, 0, 1, 2}}},
        {"delay 3 across blocks", 3, 3, {{1, 2}, {3, 4}, {5, 6, 7}}, {{0, 0}, {0, 1}, {2, 3, 4}}},
        {"delay 0 copies", 0, 0, {{1, 2, 3}}, {{1, 2, 3}}},
        {"delay 1", 4, 1, {{1, 2, 3}, {4}}, {{0, 1, 2}, {3}}},
        {"delay equal to the capacity", 4, 4, {{1, 2, 3, 4, 5, 6}}, {{0, 0, 0, 0, 1, 2}}},
        {"delay longer than a block", 8, 6, {{1, 2}, {3, 4}, {5, 6}, {7, 8}}, {{0, 0}, {0, 0}, {0, 0}, {1, 2}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMultiChannelDelayLine line;
        // Configure comes first so that the delay fits the history already there; a larger delay
        // would make SetDelay resize it.
        line.Configure(c.maxDelay, 1);
        line.SetDelay(c.delay);
        for (size_t b = 0; b < c.inputs.size(); ++b)
            EXPECT_EQ(c.outputs[b], ProcessMono(line, c.inputs[b])) << "block " << b;
    }
}

TEST(MultiChannelDelayLine, HistoryContinuesAcrossBypassSwitches)
{
    // Fed while the plug-in processed, then bypassed: the delayed path picks up the recorded signal.
    CMultiChannelDelayLine line;
    line.Configure(3, 1);
    line.SetDelay(3);
    FeedMono(line, {1, 2, 3, 4, 5});
    // Five samples were fed, so 6 is the sixth and reads three back, giving 3; 7 then gives 4.
    EXPECT_EQ((Samples{3, 4}), ProcessMono(line, {6, 7}));

    // Delay 0 copies and still records, so a later delay reads the copied signal.
    CMultiChannelDelayLine zero;
    zero.Configure(8, 1);
    zero.SetDelay(0);
    EXPECT_EQ((Samples{1, 2, 3, 4, 5}), ProcessMono(zero, {1, 2, 3, 4, 5}));
    // The history already holds 8, so this changes the reading distance without a resize that
    // would lose the samples copied before. Sample 6 then reads 4.
    zero.SetDelay(2);
    EXPECT_EQ((Samples{4, 5, 6}), ProcessMono(zero, {6, 7, 8}));
}

// Growing keeps the recorded signal: a longer delay set afterwards reads what was fed before, and samples
// older than the old history read as silence.
TEST(MultiChannelDelayLine, GrowingKeepsTheRecordedSignal)
{
    CMultiChannelDelayLine line;
    line.Configure(3, 1);  // a history of 4
    FeedMono(line, {1, 2, 3, 4, 5, 6});
    line.Grow(2);  // never smaller
    EXPECT_EQ(line.GetMaxDelay(), 3);
    line.Grow(12);
    EXPECT_EQ(line.GetMaxDelay(), 12);
    EXPECT_EQ(line.GetChannel(0).GetSize(), 16);
    line.SetDelay(4);
    // The history of 4 held 3, 4, 5 and 6 when it grew. Sample 7 reads four back and finds 3, the
    // oldest one kept; sample 11 reads 7 from its own block.
    EXPECT_EQ((Samples{3, 4, 5, 6, 7}), ProcessMono(line, {7, 8, 9, 10, 11}));
    line.SetDelay(10);
    // Sample 12 reads ten back to 2, which the old history of 4 had already overwritten, so it
    // gives silence. Samples 13 and 14 reach 3 and 4, which survived the growth.
    EXPECT_EQ((Samples{0, 3, 4}), ProcessMono(line, {12, 13, 14}));
}

TEST(MultiChannelDelayLine, ProcessesInPlaceAndPerChannel)
{
    CMultiChannelDelayLine line;
    line.Configure(4, 2);
    line.SetDelay(2);
    CChannels io(2, 4);
    io.Set(0, {1, 2, 3, 4});
    io.Set(1, {10, 20, 30, 40});
    // The same list serves as input and output, so each input sample must be read before the
    // delayed one replaces it. Different values per channel would show histories being mixed up.
    EXPECT_TRUE(line.Process(Block(&io.List(), &io.List(), 4)));
    EXPECT_EQ((Samples{0, 0, 1, 2}), io.Samples(0));
    EXPECT_EQ((Samples{0, 0, 10, 20}), io.Samples(1));
}

TEST(MultiChannelDelayLine, CapacityFollowsTheDelayInPowersOfTwo)
{
    CMultiChannelDelayLine line;
    // An unconfigured line already has one channel with a history of a single sample, so SetDelay
    // works on it without Configure.
    EXPECT_EQ(1, line.GetChannelsCount());
    EXPECT_EQ(1, line.GetChannel(0).GetSize());
    line.SetDelay(1000);
    EXPECT_EQ(1024, line.GetChannel(0).GetSize());
    line.SetDelay(1024);
    EXPECT_EQ(1024, line.GetChannel(0).GetSize());
    // The history shrinks here because no configured maximum holds it up: 3 rounds up to 4,
    // although 1024 was there before.
    line.SetDelay(3);
    EXPECT_EQ(4, line.GetChannel(0).GetSize()) << "a delay beyond the configured maximum sizes for itself";

    line.Configure(100, 3);
    EXPECT_EQ(3, line.GetChannelsCount());
    for (int32_t c = 0; c < 3; ++c)
    {
        EXPECT_EQ(128, line.GetChannel(c).GetSize());
        EXPECT_EQ(0, line.GetChannel(c).position);
    }
    EXPECT_EQ(3, line.GetDelay(0)) << "configuring keeps the delays";
    EXPECT_EQ(0, line.GetDelay(2)) << "new channels start without delay";

    struct SizeCase
    {
        int32_t requested;
        int32_t size;
    };
    // Sizes round up to a power of two, zero and negative requests give 1, and a request for 1
    // gives 2. The mask is then size minus one, such as 3 for a size of 4, so masking an index
    // wraps it round the buffer.
    for (const auto& c : {SizeCase{1, 2}, SizeCase{0, 1}, SizeCase{-5, 1}, SizeCase{2, 2}, SizeCase{3, 4}})
    {
        TCircularBuffer<float> buffer;
        buffer.SetSize(c.requested);
        EXPECT_EQ(c.size, buffer.GetSize()) << "SetSize(" << c.requested << ")";
        EXPECT_EQ(c.size - 1, buffer.mask);
    }
}

TEST(MultiChannelDelayLine, GrowingTheDelayClearsOnlyResizedHistories)
{
    CMultiChannelDelayLine line;
    line.Configure(4, 1);
    line.SetDelay(2);
    ProcessMono(line, {1, 2, 3, 4});
    line.SetDelay(3);  // still fits in 4: the history stays
    EXPECT_EQ((Samples{2, 3, 4}), ProcessMono(line, {5, 6, 7}));
    // Unlike Grow, a resize through SetDelay drops the recorded signal. Six silent samples come
    // out before the new 1, where a kept history would have given 2 to 7 first.
    line.SetDelay(6);  // needs 8: the history starts again from silence
    EXPECT_EQ((Samples{0, 0, 0, 0, 0, 0, 1, 2}), ProcessMono(line, {1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(MultiChannelDelayLine, OutputsBeyondTheInputsAreOnlyMarkedSilent)
{
    CMultiChannelDelayLine line;
    line.Configure(2, 4);
    line.SetDelay(1);
    CChannels in(2, 1);
    in.Set(0, {5});
    in.Set(1, {6});
    CChannels out(2, 1);
    // Two inputs meet four outputs, so these two have no source. Their untouched 7 and zero data
    // requests show that only the silent flag was set.
    CWatchedStream third, fourth;
    CStreamList outputs;
    outputs.Add(out.Stream(0));
    outputs.Add(out.Stream(1));
    outputs.Add(third);
    outputs.Add(fourth);
    EXPECT_TRUE(line.Process(Block(&in.List(), &outputs, 1)));
    for (CWatchedStream* stream : {&third, &fourth})
    {
        EXPECT_TRUE(stream->silent);
        EXPECT_EQ(0, stream->dataRequests);
        EXPECT_EQ(7.0f, *stream->GetConstData());
    }
}

TEST(MultiChannelDelayLine, FlushEmitsWhatIsLeftThenReportsTheEnd)
{
    struct Case
    {
        const char* name;
        int32_t blockFrames;
        std::vector<bool> answers;
        Samples emitted;
    };
    // After 1 to 5 at a delay of 3, the samples 3, 4 and 5 are still inside. Process answers true
    // while a block carries some of them and false once none are left: in blocks of 2 that is 3,
    // 4, then 5, 0, then an empty block. Even the false block is written with zeros, replacing the
    // -1 filled in beforehand.
    const Case cases[] = {
        {"one long block", 5, {true, false}, {3, 4, 5, 0, 0, 0, 0, 0, 0, 0}},
        {"blocks of 2", 2, {true, true, false}, {3, 4, 5, 0, 0, 0}},
        {"blocks of 1", 1, {true, true, true, false}, {3, 4, 5, 0}},
        {"blocks of 3", 3, {true, false}, {3, 4, 5, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMultiChannelDelayLine line;
        line.Configure(3, 1);
        line.SetDelay(3);
        ProcessMono(line, {1, 2, 3, 4, 5});
        Samples emitted;
        for (size_t b = 0; b < c.answers.size(); ++b)
        {
            CChannels out(1, c.blockFrames);
            out.Set(0, Samples(size_t(c.blockFrames), -1.0f));
            // A block without inputs goes through Process, which flushes.
            EXPECT_EQ(c.answers[b], line.Process(Block(nullptr, &out.List(), c.blockFrames))) << "block " << b;
            const Samples samples = out.Samples(0);
            emitted.insert(emitted.end(), samples.begin(), samples.end());
        }
        EXPECT_EQ(c.emitted, emitted);
        // A block with inputs starts the count again.
        ProcessMono(line, {9});
        CChannels out(1, 1);
        EXPECT_TRUE(line.Flush(Block(nullptr, &out.List(), 1)));
    }
}

TEST(MultiChannelDelayLine, FlushClearsUndelayedOutputsAndMissingListsDoNothing)
{
    CMultiChannelDelayLine line;
    line.Configure(4, 2);
    line.SetDelay(0);
    CChannels out(2, 3);
    out.Set(0, {1, 2, 3});
    out.Set(1, {4, 5, 6});
    // False means no delayed signal was left, not that the outputs were skipped: they are still
    // cleared, so old samples are not heard again.
    EXPECT_FALSE(line.Flush(Block(nullptr, &out.List(), 3))) << "nothing is delayed";
    EXPECT_EQ((Samples{0, 0, 0}), out.Samples(0));
    EXPECT_EQ((Samples{0, 0, 0}), out.Samples(1));

    line.SetDelay(2);
    CChannels in(2, 3);
    in.Set(0, {1, 2, 3});
    EXPECT_FALSE(line.Process(Block(&in.List(), nullptr, 3)));
    EXPECT_FALSE(line.Flush(Block(&in.List(), nullptr, 3)));
    EXPECT_FALSE(line.Process(Block(nullptr, nullptr, 3)));
    line.Feed(Block(&in.List(), nullptr, 3));
    line.Feed(Block(nullptr, &out.List(), 3));
    // None of those recorded anything.
    CChannels probe(2, 2);
    // Had one of the calls above recorded the frames 1, 2, 3, this block would read 2 and 3 at a
    // delay of 2 instead of silence.
    EXPECT_TRUE(line.Process(Block(&probe.List(), &out.List(), 2)));
    EXPECT_EQ(0.0f, out.Samples(0)[0]);
    EXPECT_EQ(0.0f, out.Samples(0)[1]);
}

TEST(MultiChannelDelayLine, ShortStreamsAreNeitherOverreadNorOverwritten)
{
    CMultiChannelDelayLine line;
    line.Configure(2, 1);
    line.SetDelay(1);
    CChannels in(1, 2), out(1, 2);
    in.Set(0, {1, 2});
    // The block claims more frames than either stream holds: missing input reads as silence.
    EXPECT_TRUE(line.Process(Block(&in.List(), &out.List(), 4)));
    EXPECT_EQ((Samples{0, 1}), out.Samples(0));
    // The line recorded 1, 2, 0, 0 for the four claimed frames, so the next sample reads 0.
    // Stopping at the input's end would have given 2 here and put the history out of step with
    // time.
    EXPECT_EQ((Samples{0}), ProcessMono(line, {7})) << "the two frames past the input's end recorded silence";
}

TEST(MultiChannelDelayLine, ConfiguredLineAllocatesNothingPerBlock)
{
    CMultiChannelDelayLine line;
    // The maximum of 512 covers the delays of 100 to 107 used below, so SetDelay never has to
    // resize a history in the loop.
    line.Configure(512, 2);
    CChannels in(2, 256), out(2, 256);
    in.Set(0, Samples(256, 0.5f));
    in.Set(1, Samples(256, -0.5f));
    const CProcessBlock block = Block(&in.List(), &out.List(), 256);
    const CProcessBlock flush = Block(nullptr, &out.List(), 256);

    // Counting starts after the line, streams and blocks exist, which keeps their own allocations
    // out of the result.
    TarskTest::CAllocationCounter counter;
    for (int i = 0; i < 8; ++i)
    {
        line.SetDelay(100 + i);
        line.Process(block);
        line.Feed(block);
        line.Flush(flush);
    }
    line.SetDelay(0);
    line.Process(block);
    EXPECT_EQ(0, counter.GetCount());
}
