// A hosted VST 2.4 plug-in whose pins change after the host set it up (the pin-changer fixture): the blocks
// keep the channels they were set up with until the configuring thread follows the change, the plug-in is
// never handed a missing or short channel array, the audio thread allocates nothing meanwhile, and the
// configuring thread never waits for a block to end.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "VST2FixturePlugins.h"
#include "core/Bundle.h"
#include "tests/support/AllocationCounter.h"

namespace HostingTest
{
namespace
{

using Tarsk::Audio::DSP::CFilterInitConfig;
using Tarsk::Audio::DSP::CProcessBlock;
using Tarsk::Audio::VSTHost::CVSTAudioProcessor;
using Tarsk::Audio::VSTHost::CVSTPluginAdapter;

constexpr int32_t kStreams = 8;
// The maximum block size the plug-in is set up for; the blocks are twice as long, so that the host slices
// them and a change taken in the first slice meets the second.
constexpr int32_t kFrames = 64;
constexpr int32_t kBlock = 2 * kFrames;

class VST2PinChangesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_adapter.reset(CVSTPluginAdapter::LoadFromFile(TARSK_VST2_PINS, 0));
        ASSERT_NE(m_adapter, nullptr);
        for (int32_t c = 0; c < kStreams; ++c)
            m_inputs.Set(c, std::vector<float>(size_t(kBlock), 0.01f * float(c + 1)));
    }
    AEffect& Effect() { return *m_adapter->GetEffect(); }
    CVSTAudioProcessor& Processor() { return m_adapter->GetVSTProcessor(); }
    // Asks the fixture for pins, taken at once (on this thread) or in its next block.
    void AskPins(int32_t inputs, int32_t outputs, bool whileProcessing)
    {
        Effect().setParameter(&Effect(), kPinChangerWhileProcessing, whileProcessing ? 1.0f : 0.0f);
        Effect().setParameter(&Effect(), kPinChangerInputs, float(inputs) / 100.0f);
        Effect().setParameter(&Effect(), kPinChangerOutputs, float(outputs) / 100.0f);
    }
    void Initialize()
    {
        CFilterInitConfig config;
        config.maxBlockSize = kFrames;
        config.inputsCount = -1;
        config.outputsCount = -1;
        Processor().Initialize(config, 48000.0);
    }
    // One block over every stream, the outputs cleared first.
    void Process()
    {
        for (int32_t c = 0; c < kStreams; ++c)
            m_outputs.Set(c, std::vector<float>(size_t(kBlock), -1.0f));
        ProcessAsIs();
    }
    // The block alone, as the audio thread runs it.
    void ProcessAsIs()
    {
        CProcessBlock block;
        block.inputs = &m_inputs.List();
        block.outputs = &m_outputs.List();
        block.framesCount = kBlock;
        Processor().Process(block);
    }
    // The first and last sample of each output stream.
    std::vector<std::pair<float, float>> Outputs()
    {
        std::vector<std::pair<float, float>> ends;
        for (int32_t c = 0; c < kStreams; ++c)
        {
            const std::vector<float> samples = m_outputs.Samples(c);
            ends.emplace_back(samples.front(), samples.back());
        }
        return ends;
    }
    // Output streams 0 to count - 1 carry what the plug-in writes with that many inputs.
    void ExpectOutputs(int32_t count, int32_t inputs)
    {
        const auto ends = Outputs();
        for (int32_t j = 0; j < count && j < kStreams; ++j)
        {
            EXPECT_FLOAT_EQ(ends[size_t(j)].first, PinChangerOutput(j, inputs)) << "output " << j;
            EXPECT_FLOAT_EQ(ends[size_t(j)].second, PinChangerOutput(j, inputs)) << "output " << j;
        }
    }

    std::unique_ptr<CVSTPluginAdapter> m_adapter;
    CChannels m_inputs{kStreams, kBlock};
    CChannels m_outputs{kStreams, kBlock};
};

// Pins that grow, shrink, start from none or go past what can be hosted, taken at once or inside a block:
// the blocks until the change is followed keep the channels set up (the sanitizers see every access of the
// plug-in to the arrays), and once followed the plug-in's outputs reach as many streams as it has.
TEST_F(VST2PinChangesTest, PinsChangedAfterSetUpKeepEveryBlockWithinItsArrays)
{
    struct Case
    {
        const char* what;
        int32_t setUpInputs, setUpOutputs;
        int32_t laterInputs, laterOutputs;
        bool whileProcessing;
    };
    const Case cases[] = {
        {"more pins, taken in a block", 2, 2, 6, 6, true},
        {"more pins, taken on the host's thread", 2, 2, 6, 6, false},
        {"no outputs at set-up, then two", 2, 0, 2, 2, true},
        {"nothing at set-up, then one input and three outputs", 0, 0, 1, 3, true},
        {"every pin taken away", 3, 3, 0, 0, true},
        {"fewer outputs than inputs", 4, 4, 4, 1, true},
        {"more than can be hosted", 2, 2, 72, 72, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        AskPins(c.setUpInputs, c.setUpOutputs, false);
        Initialize();
        ASSERT_EQ(Processor().GetProcessInfo().GetOutputsInfo().GetCount(), c.setUpOutputs);
        Process();
        ExpectOutputs(c.setUpOutputs, c.setUpInputs);

        AskPins(c.laterInputs, c.laterOutputs, c.whileProcessing);
        Process();
        const bool hostable = c.laterInputs <= 64 && c.laterOutputs <= 64;
        if (c.whileProcessing)
        {
            EXPECT_EQ(Effect().numOutputs, c.laterOutputs) << "taken in the block";
            EXPECT_TRUE(Processor().IsSetUpOwed());
            // The next block runs with the channels set up: those it had still reach their streams.
            Process();
            if (hostable)
                ExpectOutputs(std::min(c.setUpOutputs, c.laterOutputs), c.laterInputs);
            Processor().FollowChanges();
        }
        EXPECT_FALSE(Processor().IsSetUpOwed());
        Process();
        if (hostable)
        {
            EXPECT_EQ(Processor().GetProcessInfo().GetInputsInfo().GetCount(), c.laterInputs);
            EXPECT_EQ(Processor().GetProcessInfo().GetOutputsInfo().GetCount(), c.laterOutputs);
            ExpectOutputs(c.laterOutputs, c.laterInputs);
        }
        else
        {
            // Not called while it has more than can be hosted: the block takes the bypass path.
            for (int32_t j = 0; j < kStreams; ++j)
                EXPECT_FLOAT_EQ(m_outputs.Samples(j).back(), 0.01f * float(j + 1)) << j;
        }
        m_adapter.reset();
    }
}

// While pins change inside the blocks (reported from the audio thread) the audio thread allocates nothing:
// the change waits for the configuring thread.
TEST_F(VST2PinChangesTest, BlocksAllocateNothingWhilePinsChange)
{
    Initialize();
    Process();
    int64_t allocations = 0;
    for (const int32_t outputs : {6, 0, 3})
    {
        AskPins(1, outputs, true);
        {
            TarskTest::CAllocationCounter counter;
            for (int32_t i = 0; i < 4; ++i)
                ProcessAsIs();
            allocations += counter.GetCount();
        }
        EXPECT_TRUE(Processor().IsSetUpOwed()) << outputs;
        Processor().SetBypass(false);  // the configuring thread follows
        EXPECT_EQ(Processor().GetProcessInfo().GetOutputsInfo().GetCount(), outputs);
    }
    EXPECT_EQ(allocations, 0);
}

// A change reported from another thread while a block is being processed: that thread goes on at once, and
// the change is followed by the next call of the configuring thread.
TEST_F(VST2PinChangesTest, AChangeDuringABlockIsFollowedLaterWithoutWaiting)
{
    Tarsk::System::BundleRef bundle = Tarsk::System::LoadBundle(TARSK_VST2_PINS);
    auto hold = reinterpret_cast<void (*)(bool)>(Tarsk::System::GetBundleFunction(bundle, "Vst2PinChangerHold"));
    auto holding = reinterpret_cast<bool (*)()>(Tarsk::System::GetBundleFunction(bundle, "Vst2PinChangerHolding"));
    ASSERT_TRUE(hold && holding);
    Initialize();
    Process();

    hold(true);
    std::thread audio([this] { Process(); });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!holding() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(holding());
    // Taken at once on this thread, which reports it while the block holds the set-up.
    AskPins(2, 5, false);
    EXPECT_TRUE(Processor().IsSetUpOwed()) << "noted, not waited for";
    EXPECT_TRUE(holding()) << "the block is still running";
    hold(false);
    audio.join();
    Tarsk::System::ReleaseCFObject(bundle);

    Process();
    ExpectOutputs(2, 2);
    Processor().SetBypass(false);
    EXPECT_FALSE(Processor().IsSetUpOwed());
    Process();
    ExpectOutputs(5, 2);
}

}  // namespace
}  // namespace HostingTest
