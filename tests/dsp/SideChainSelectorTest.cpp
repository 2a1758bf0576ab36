/*
 * Checks a filter that takes main and auxiliary channels and decides what its second half of
 * outputs carries. The first half passes the main channels through. The second half carries the
 * auxiliary channels when the side chain is selected and repeats the main channels otherwise. Each
 * input is filled with its own constant, so one output sample tells which input reached it. The
 * tests cover the described buses, the switching value, the timing of a change, the clone and
 * blocks with too few streams.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datamodel/ParamInfo.h"
#include "dsp/DynamicAudioStream.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/filters/SideChainSelector.h"
#include "tests/dsp/FilterBlockHarness.h"

using namespace Tarsk::Audio::DSP;
using namespace Tarsk::Audio::DSP::Filters;
using TarskDspTest::CBlockHarness;
using TarskDspTest::CChannels;

namespace
{

// Renders each bus as name(first channel,channel count), so one string comparison checks order,
// names and ranges together. Two buses of 2 channels give "Main(0,2)Aux(2,2)".
std::string BusNames(const Tarsk::Containers::IConstVector<IBusInfo>& buses)
{
    std::string text;
    for (int32_t i = 0; i < buses.GetCount(); ++i)
        text += std::string(buses.Get(i).GetName()) + "(" + std::to_string(buses.Get(i).GetFirstChannel()) + "," +
                std::to_string(buses.Get(i).GetChannelsCount()) + ")";
    return text;
}

// Four channels of distinct constants: m0, m1, a0, a1.
CChannels Inputs(int frames = 8)
{
    return {std::vector<float>(frames, 1.0f), std::vector<float>(frames, 2.0f), std::vector<float>(frames, 3.0f),
            std::vector<float>(frames, 4.0f)};
}

// Takes one sample per channel, so it needs non-empty channels and says nothing about the rest of
// the block. Tests that care compare front and back as well.
std::vector<float> Firsts(const CChannels& channels)
{
    std::vector<float> values;
    for (const auto& channel : channels)
        values.push_back(channel.front());
    return values;
}

}  // namespace

TEST(SideChainSelector, ProcessInformation)
{
    CSideChainSelector stereo({2});
    const IProcessInfo& info = stereo.GetProcessInfo();
    EXPECT_STREQ("Main", info.GetName());
    EXPECT_EQ(4, info.GetInputsInfo().GetCount());
    EXPECT_EQ(4, info.GetOutputsInfo().GetCount());
    EXPECT_EQ("Main(0,2)Aux(2,2)", BusNames(info.GetInputBuses()));
    EXPECT_EQ("Main(0,2)Aux(2,2)", BusNames(info.GetOutputBuses()));
    // A selector for 2 channels per bus also offers a 1-channel layout, listed first. The one for
    // a single channel per bus, further down, lists no configurations.
    ASSERT_EQ(2, info.GetIOConfigurations().GetCount());
    const IIOConfiguration& narrow = info.GetIOConfigurations().Get(0);
    EXPECT_STREQ("", narrow.GetName());
    EXPECT_EQ(2, narrow.GetInputsInfo().GetCount());
    EXPECT_EQ(2, narrow.GetOutputsInfo().GetCount());
    EXPECT_EQ("Main(0,1)Aux(1,1)", BusNames(narrow.GetInputBuses()));
    EXPECT_EQ("Main(0,1)Aux(1,1)", BusNames(narrow.GetOutputBuses()));
    const IIOConfiguration& wide = info.GetIOConfigurations().Get(1);
    EXPECT_EQ(4, wide.GetInputsInfo().GetCount());
    EXPECT_EQ("Main(0,2)Aux(2,2)", BusNames(wide.GetOutputBuses()));
    // No configuration has been chosen through Initialize yet, so the current index is -1.
    EXPECT_EQ(-1, info.GetCurrentIOConfigurationIndex());

    CSideChainSelector mono({1});
    EXPECT_EQ(2, mono.GetProcessInfo().GetInputsInfo().GetCount());
    EXPECT_EQ("Main(0,1)Aux(1,1)", BusNames(mono.GetProcessInfo().GetInputBuses()));
    EXPECT_EQ(0, mono.GetProcessInfo().GetIOConfigurations().GetCount());

    const auto& param = mono.GetInputParamsInfo().Get(0);
    EXPECT_STREQ("Side Chain", param.GetName());
    EXPECT_EQ(0u, param.GetType());
    EXPECT_EQ(0, param.GetDefault());
    EXPECT_EQ(1, param.GetMax());
    EXPECT_STREQ("Side Chain selector", mono.GetProductInfo().GetName());
    EXPECT_EQ(0, mono.GetTailSize());
    EXPECT_EQ(0, mono.GetLatency());
}

TEST(SideChainSelector, Routing)
{
    struct SCase
    {
        double value;
        std::vector<float> outputs;
    };
    const SCase cases[] = {
        {0, {1, 2, 1, 2}},
        {0.5, {1, 2, 1, 2}},  // exactly half counts as off
        {0.51, {1, 2, 3, 4}},
        {1, {1, 2, 3, 4}},
    };
    for (const SCase& c : cases)
    {
        // A new selector for each case keeps one choice from leaking into the next.
        CSideChainSelector selector({2});
        CBlockHarness harness(selector, 48000);
        harness.Apply({{0, c.value}});
        const CChannels out = harness.Process(Inputs(), 4);
        EXPECT_EQ(c.outputs, Firsts(out)) << c.value;
        // The inputs are constant, so equal first and last samples show that the routing did not
        // switch inside the block.
        for (const auto& channel : out)
            EXPECT_EQ(channel.front(), channel.back());
    }
}

TEST(SideChainSelector, NarrowConfigurationRoutesItsOwnHalf)
{
    CSideChainSelector selector({2});
    CFilterInitConfig config;
    // Each half is one channel here: input 0 is main and input 1 is auxiliary. With the side chain
    // off by default, both outputs must carry input 0. Treating two channels as the main half
    // would let the 9 through to output 1.
    config.configurationIndex = 0;  // 2 in, 2 out
    selector.Initialize(config, 48000);
    CDynamicAudioStreams in(2), out(2);
    SetStreamsLength(in, 4);
    SetStreamsLength(out, 4);
    for (int i = 0; i < 4; ++i)
    {
        in.GetItem(0).GetData()[i] = 1;
        in.GetItem(1).GetData()[i] = 9;
    }
    CProcessBlock block;
    block.inputs = &in;
    block.outputs = &out;
    block.framesCount = 4;
    selector.Process(block);
    EXPECT_EQ(1, out.Get(0).GetConstData()[3]);
    EXPECT_EQ(1, out.Get(1).GetConstData()[3]);
}

TEST(SideChainSelector, ChoiceChangesAtBlockBoundaries)
{
    CSideChainSelector selector({2});
    CBlockHarness harness(selector, 48000);
    // Unlike Apply in the routing test, this change travels with the next block and does not
    // precede it.
    harness.Change(0, 1);
    // One routing for the whole block, the one in force when it started; the new one from its end on.
    const CChannels first = harness.Process(Inputs(), 4);
    EXPECT_EQ((std::vector<float>{1, 2, 1, 2}), Firsts(first));
    // The last output shows 2 with the choice off and 4 with it on, so it would reveal a switch in
    // the middle of the block.
    EXPECT_EQ(first[3].front(), first[3].back());
    EXPECT_TRUE(selector.IsSideChainSelected());
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), Firsts(harness.Process(Inputs(), 4)));

    // The clone carries the current choice, not the parameter's default.
    std::unique_ptr<IFilter> clone(selector.Clone());
    EXPECT_TRUE(dynamic_cast<CSideChainSelector&>(*clone).IsSideChainSelected());
}

TEST(SideChainSelector, MissingStreamsLeaveTheOutputsAlone)
{
    CSideChainSelector selector({2});
    CBlockHarness harness(selector, 48000);
    CDynamicAudioStreams out(4);
    SetStreamsLength(out, 4);
    // The 7 is a marker: a block without input streams must not even clear the outputs.
    for (int32_t c = 0; c < 4; ++c)
        out.GetItem(c).GetData()[0] = 7;
    CProcessBlock block;
    block.outputs = &out;
    block.framesCount = 4;
    selector.Process(block);
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_EQ(7, out.Get(c).GetConstData()[0]);

    // Fewer streams than the configuration: what exists is routed, nothing is read past the end.
    CDynamicAudioStreams in(1), shortOut(3);
    SetStreamsLength(in, 4);
    SetStreamsLength(shortOut, 4);
    in.GetItem(0).GetData()[0] = 5;
    block.inputs = &in;
    block.outputs = &shortOut;
    selector.Process(block);
    EXPECT_EQ(5, shortOut.Get(0).GetConstData()[0]);
    EXPECT_EQ(5, shortOut.Get(2).GetConstData()[0]);
}
