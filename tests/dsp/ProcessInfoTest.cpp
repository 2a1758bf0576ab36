/*
 * Checks how channel lists, buses and selectable configurations are built, copied and derived from
 * one another. The early cases look at a single configuration; the later ones at a process info
 * that owns a list of them besides main channels and buses of its own. Those main lists are
 * brought in line with the list by two separate update calls, one for channels and one for buses,
 * made after the configurations have been added. Bus layouts are mostly compared as whole lists of
 * plain values, so one expectation covers order, names and channel ranges.
 */
#include "dsp/ProcessInfo.h"

#include <string>

#include <gtest/gtest.h>

using namespace Tarsk::Audio::DSP;

namespace
{

// Holds the name as a string, so equality compares text and not the addresses the bus descriptors
// return.
struct BusView
{
    std::string name;
    int32_t first;
    int32_t count;
    bool operator==(const BusView&) const = default;
};

// Flattens through the interface, so the same helper serves the buses of a configuration and of a
// process info.
std::vector<BusView> Buses(const Tarsk::Containers::IConstVector<IBusInfo>& buses)
{
    std::vector<BusView> result;
    for (int32_t i = 0; i < buses.GetCount(); ++i)
        result.push_back({buses.Get(i).GetName(), buses.Get(i).GetFirstChannel(), buses.Get(i).GetChannelsCount()});
    return result;
}

}  // namespace

TEST(IOConfiguration, CountsGiveDefaultChannelsAndOneBusPerSideWithChannels)
{
    CIOConfiguration config(0, 2, "Sides");
    EXPECT_STREQ("Sides", config.GetName());
    EXPECT_EQ(0, config.GetInputsInfo().GetCount());
    ASSERT_EQ(2, config.GetOutputsInfo().GetCount());
    EXPECT_STREQ("Out", config.GetOutputsInfo().Get(1).GetName());
    // With 0 inputs there is no bus at all, not a bus of 0 channels.
    EXPECT_TRUE(Buses(config.GetInputBuses()).empty());
    EXPECT_EQ((std::vector<BusView>{{"Output", 0, 2}}), Buses(config.GetOutputBuses()));

    const CInputInfo inputs[] = {CInputInfo("Left"), CInputInfo("Right", "R")};
    CIOConfiguration named(2, 1, "", inputs);
    EXPECT_STREQ("Right", named.GetInputsInfo().Get(1).GetName());
    EXPECT_STREQ("R", named.GetInputsInfo().Get(1).GetComment());
    EXPECT_EQ((std::vector<BusView>{{"Input", 0, 2}}), Buses(named.GetInputBuses()));

    // Negative counts act as 0: no channels, and so no default bus either.
    CIOConfiguration negative(-3, -1, "x");
    EXPECT_EQ(0, negative.GetInputsInfo().GetCount());
    EXPECT_EQ(0, negative.GetOutputBuses().GetCount());
}

TEST(IOConfiguration, GivenBusesAreMadeContiguous)
{
    // Only names and sizes survive: the given starts 5 and 7 are replaced by running sums, 0 and 0
    // + 2 = 2.
    const CBusInfo given[] = {CBusInfo("Main", 5, 2), CBusInfo("Aux", 7, 2)};
    CIOConfiguration config(4, 2, "", nullptr, nullptr, 2, 0, given, nullptr);
    EXPECT_EQ((std::vector<BusView>{{"Main", 0, 2}, {"Aux", 2, 2}}), Buses(config.GetInputBuses()));
    // The outputs have a bus count of 0, so their 2 channels still get the default bus.
    EXPECT_EQ((std::vector<BusView>{{"Output", 0, 2}}), Buses(config.GetOutputBuses()));

    // A bus count without descriptors leaves default buses and no "Input" bus.
    CIOConfiguration unnamed(4, 0, "", nullptr, nullptr, 2, 0, nullptr, nullptr);
    // No bus covers the 4 input channels here, so bus sizes need not add up to the channel count.
    EXPECT_EQ((std::vector<BusView>{{"", 0, 0}, {"", 0, 0}}), Buses(unnamed.GetInputBuses()));
    EXPECT_EQ(0, unnamed.GetOutputBuses().GetCount());
}

TEST(ProcessInfo, DefaultAndMainConfiguration)
{
    CProcessInfo empty;
    // -1 stands for no current configuration.
    EXPECT_EQ(-1, empty.GetCurrentIOConfigurationIndex());
    EXPECT_STREQ("", empty.GetName());
    EXPECT_EQ(0, empty.GetInputsInfo().GetCount());
    EXPECT_EQ(0, empty.GetOutputBuses().GetCount());
    EXPECT_EQ(0, empty.GetIOConfigurations().GetCount());

    CProcessInfo stereo(2, 2);
    EXPECT_STREQ("Main", stereo.GetName());
    EXPECT_EQ((std::vector<BusView>{{"Input", 0, 2}}), Buses(stereo.GetInputBuses()));
}

TEST(ProcessInfo, CopiesAreEqualAndIndependent)
{
    CProcessInfo info(2, 2);
    info.AddIOConfiguration(CIOConfiguration(1, 1, "Mono"));
    const CBusInfo sideChain[] = {CBusInfo("Main", 0, 2), CBusInfo("Side", 0, 2)};
    info.AddIOConfiguration(CIOConfiguration(4, 2, "Side chain", nullptr, nullptr, 2, 0, sideChain, nullptr));
    info.AddIOConfiguration(CIOConfiguration(2, 2, "Stereo"));
    info.SetCurrentIOConfigurationIndex(1);

    CProcessInfo copy(info);
    // The cast picks construction through the interface instead of the copy constructor; both must
    // carry over the index, the list and the buses.
    CProcessInfo fromInterface(static_cast<const IProcessInfo&>(info));
    for (const CProcessInfo* c : {&copy, &fromInterface})
    {
        EXPECT_EQ(1, c->GetCurrentIOConfigurationIndex());
        ASSERT_EQ(3, c->GetIOConfigurations().GetCount());
        const IIOConfiguration& side = c->GetIOConfigurations().Get(1);
        EXPECT_STREQ("Side chain", side.GetName());
        EXPECT_EQ((std::vector<BusView>{{"Main", 0, 2}, {"Side", 2, 2}}), Buses(side.GetInputBuses()));
    }

    // Renaming a bus deep inside the copy must not show in the source, which proves that the
    // nested lists are not shared.
    copy.GetIOConfigurationsList().GetItem(1).GetInputBusInfos().GetItem(1).SetName("Changed");
    EXPECT_STREQ("Side", info.GetIOConfigurations().Get(1).GetInputBuses().Get(1).GetName());

    CProcessInfo assigned;
    assigned = info;
    EXPECT_EQ(3, assigned.GetIOConfigurations().GetCount());
    EXPECT_STREQ("Main", assigned.GetName());
}

TEST(ProcessInfo, MainListsFollowTheSupportedConfigurations)
{
    const CInputInfo named[] = {CInputInfo("A"), CInputInfo("B")};
    CProcessInfo info(2, 2, named);
    info.AddIOConfiguration(CIOConfiguration(2, 2, "one"));
    info.AddIOConfiguration(CIOConfiguration(4, 1, "two"));
    info.UpdateChannelsFromConfigurations();
    // Each side takes its largest count, even from different configurations: inputs max(2, 4) = 4,
    // outputs max(2, 1) = 2. Existing names stay, and the added inputs get the default one.
    ASSERT_EQ(4, info.GetInputsInfo().GetCount());
    EXPECT_EQ(2, info.GetOutputsInfo().GetCount());
    EXPECT_STREQ("A", info.GetInputsInfo().Get(0).GetName());
    EXPECT_STREQ("B", info.GetInputsInfo().Get(1).GetName());
    EXPECT_STREQ("In", info.GetInputsInfo().Get(3).GetName());

    CProcessInfo none(2, 2);
    none.UpdateChannelsFromConfigurations();
    // Without configurations the largest count is 0, so the main channels go away.
    EXPECT_EQ(0, none.GetInputsInfo().GetCount());
    none.UpdateBusesFromConfigurations();  // nothing to choose from: buses stay
    EXPECT_EQ(1, none.GetInputBuses().GetCount());
}

TEST(ProcessInfo, BusesComeFromTheRichestConfigurationPerSide)
{
    const CBusInfo twoSmall[] = {CBusInfo("a", 0, 1), CBusInfo("b", 0, 1)};
    const CBusInfo twoLarge[] = {CBusInfo("c", 0, 2), CBusInfo("d", 0, 2)};
    const CBusInfo twoLargeToo[] = {CBusInfo("e", 0, 2), CBusInfo("f", 0, 2)};
    // The three cases rank the candidates: at 2 channels each, two buses beat one; at two buses
    // each, 4 channels beat 2; on a full tie the first one added stays.
    struct Case
    {
        std::vector<CIOConfiguration> configurations;
        std::vector<BusView> inputs;
    } cases[] = {
        {{CIOConfiguration(2, 2, "1"), CIOConfiguration(2, 2, "2", nullptr, nullptr, 2, 0, twoSmall, nullptr)},
         {{"a", 0, 1}, {"b", 1, 1}}},
        {{CIOConfiguration(2, 2, "1", nullptr, nullptr, 2, 0, twoSmall, nullptr),
          CIOConfiguration(4, 2, "2", nullptr, nullptr, 2, 0, twoLarge, nullptr)},
         {{"c", 0, 2}, {"d", 2, 2}}},
        {{CIOConfiguration(4, 2, "1", nullptr, nullptr, 2, 0, twoLarge, nullptr),
          CIOConfiguration(4, 2, "2", nullptr, nullptr, 2, 0, twoLargeToo, nullptr)},
         {{"c", 0, 2}, {"d", 2, 2}}},
    };
    for (Case& c : cases)
    {
        // Starts with one channel per side, so a bus of 2 channels afterwards can only come from
        // the configurations.
        CProcessInfo info(1, 1);
        for (const CIOConfiguration& configuration : c.configurations)
            info.AddIOConfiguration(configuration);
        info.UpdateBusesFromConfigurations();
        EXPECT_EQ(c.inputs, Buses(info.GetInputBuses()));
        EXPECT_EQ((std::vector<BusView>{{"Output", 0, 2}}), Buses(info.GetOutputBuses()));
    }
}
