// What a hosted VST 2.4 plug-in declares sizes the host's buffers. The test plug-in declares extreme channel
// counts and latencies: the host refuses what it cannot use, saying why, and sizes the bypass path's delay
// line to the latency the plug-in reports, no more.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "VST2TestSupport.h"

namespace HostingTest
{
namespace
{

using Tarsk::Audio::VSTHost::CVSTPluginAdapter;

class VST2DeclarationsTest : public CVST2FixtureTest
{
protected:
    // The next fixture plug-in loaded declares these, and nothing of the last one is left.
    void Declare(int32_t inputs, int32_t outputs, int32_t latency)
    {
        State().Reset();
        Config().numInputs = inputs;
        Config().numOutputs = outputs;
        Config().initialDelay = latency;
    }
};

TEST_F(VST2DeclarationsTest, PluginsDeclaringMoreThanCanBeHostedAreRefusedWithTheReason)
{
    static_assert(CVSTPluginAdapter::kMaxChannelsCount == 64 && CVSTPluginAdapter::kMaxLatency == 192000);
    const struct
    {
        int32_t inputs;
        int32_t outputs;
        int32_t latency;
        const char* refusal;  // empty: hosted
    } cases[] = {
        {64, 64, 192000, ""},
        {0, 0, 0, ""},
        {2, 2, -5, ""},  // taken as no latency, as it always was
        {65, 2, 0, "The plug-in declares 65 inputs; at most 64 can be hosted."},
        {2, 1024, 0, "The plug-in declares 1024 outputs; at most 64 can be hosted."},
        {-1, 2, 0, "The plug-in declares -1 inputs; at most 64 can be hosted."},
        {2, 2, 192001, "The plug-in declares a latency of 192001 samples; at most 192000 can be compensated."},
        {2, 2, INT_MAX, "The plug-in declares a latency of 2147483647 samples; at most 192000 can be compensated."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.inputs) + " in, " + std::to_string(c.outputs) + " out, latency " +
                     std::to_string(c.latency));
        Declare(c.inputs, c.outputs, c.latency);
        std::string refusal = "stale";
        std::unique_ptr<CVSTPluginAdapter> adapter(
            CVSTPluginAdapter::LoadFromFile(TARSK_VST2_FIXTURE, 0, 48000.0, 512, &refusal));
        EXPECT_EQ(adapter != nullptr, *c.refusal == '\0');
        EXPECT_EQ(refusal, c.refusal);
        adapter.reset();
        // A refused effect is closed all the same.
        EXPECT_EQ(State().liveEffects, 0);
    }

    // A record that is no effect at all gives no reason of its own.
    State().Reset();
    Config().kind = Vst2Fixture::kWrongMagic;
    std::string refusal = "stale";
    EXPECT_EQ(CVSTPluginAdapter::LoadFromFile(TARSK_VST2_FIXTURE, 0, 0.0, 0, &refusal), nullptr);
    EXPECT_EQ(refusal, "");
}

// The delay line holds one history a channel (the fewer of inputs and outputs) as long as the latency, with
// a fixed room for a latency the plug-in reports only once it runs; a long latency gets its own length, not
// twice it, and the widest plug-in that can be hosted at the longest latency takes 64 MiB.
TEST_F(VST2DeclarationsTest, TheBypassLineIsAsLongAsTheReportedLatency)
{
    const struct
    {
        int32_t inputs;
        int32_t outputs;
        int32_t latency;
        int32_t capacity;
    } cases[] = {
        {2, 2, 0, 32768},
        {64, 2, 40000, 65536},
        {64, 64, 100000, 131072},
        {64, 64, 192000, 262144},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.inputs) + " in, " + std::to_string(c.outputs) + " out, latency " +
                     std::to_string(c.latency));
        Declare(c.inputs, c.outputs, c.latency);
        std::unique_ptr<CVSTPluginAdapter> adapter = Load();
        ASSERT_NE(adapter, nullptr);
        Tarsk::Audio::DSP::CFilterInitConfig config;
        config.maxBlockSize = 512;
        adapter->GetVSTProcessor().Initialize(config, 48000.0);
        const auto& line = adapter->GetVSTProcessor().GetBypassLine();
        ASSERT_EQ(line.GetChannelsCount(), std::min(c.inputs, c.outputs));
        for (int32_t i = 0; i < line.GetChannelsCount(); ++i)
            EXPECT_EQ(line.GetChannel(i).GetSize(), c.capacity) << "channel " << i;
        EXPECT_EQ(line.GetMaxDelay(), std::max(c.latency, 32768));
    }
}

}  // namespace
}  // namespace HostingTest
