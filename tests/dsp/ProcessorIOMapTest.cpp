/*
 * Checks how an IO configuration is chosen for requested channel counts, and how a map between
 * streams and processor channels is edited, inverted and stored. The matching tests build a
 * CProcessInfo with a list of configurations and expect an index into that list, or -1 when none
 * serves. The map tests set a count per side, which creates the mapping, then edit entries and
 * read back the reverse table from channel to stream. Stored forms go through data objects, where
 * -1 is both the count of an unset side and the entry of an unmapped stream. CRawMap writes stored
 * maps directly, so reading can be tried with numbers that the setters would not produce.
 */
#include "dsp/ProcessorIOMap.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/IncrementalMemDataObject.h"
#include "core/MemDataObject.h"
#include "core/XmlDataObject.h"
#include "dsp/Filter.h"
#include "dsp/IOConfigurationMatching.h"
#include "dsp/ProcessInfo.h"

using namespace Tarsk::Audio::DSP;
using Tarsk::Serialization::CIncrementalMemDataObject;
using Tarsk::Serialization::CMemDataObject;

namespace
{

// The order of the list matters: configurations are added one by one, and the tests expect their
// positions as indices. The two counts are the processor's own and are independent of the list.
CProcessInfo WithConfigurations(int32_t inputs, int32_t outputs, std::initializer_list<CIOConfiguration> list)
{
    CProcessInfo info(inputs, outputs);
    for (const CIOConfiguration& configuration : list)
        info.AddIOConfiguration(configuration);
    return info;
}

// Writes a map object with a count and entries under the given prefix.
class CRawMap : public virtual Tarsk::Serialization::ISerialize
{
public:
    // The count is written as given and need not agree with the number of entries, which lets a
    // test claim 2147483646 entries while supplying two.
    CRawMap(const char* prefix, int32_t count, std::initializer_list<int32_t> entries)
        : m_prefix(prefix), m_count(count), m_entries(entries)
    {
    }
    bool Serialize(Tarsk::Serialization::IWriteDataStream& stream) const override
    {
        // With the prefix "in" and two entries the keys are inCount, in0 and in1.
        stream.WriteInt((m_prefix + "Count").c_str(), m_count);
        int32_t i = 0;
        for (int32_t entry : m_entries)
            stream.WriteInt((m_prefix + std::to_string(i++)).c_str(), entry);
        return true;
    }

private:
    std::string m_prefix;
    int32_t m_count;
    std::vector<int32_t> m_entries;
};

// Lists the reverse table: the position is the channel, the value is the input mapped to it, and
// -1 marks a channel without an input.
std::vector<int32_t> ReverseInputs(const CProcessorIOMap& map)
{
    std::vector<int32_t> table;
    for (int32_t c = 0; c < map.GetInputChannelsTableLength(); ++c)
        table.push_back(map.GetInputOfChannel(c));
    return table;
}

}  // namespace

TEST(IOConfigurationMatching, SmallestSurplusWinsAndEarlierKeepsTies)
{
    const CProcessInfo info =
        WithConfigurations(4, 6, {CIOConfiguration(1, 1), CIOConfiguration(4, 4), CIOConfiguration(2, 6)});
    // (1, 1) is too small. (4, 4) leaves 2 + 2 spare channels and (2, 6) leaves 0 + 4, so both
    // have a surplus of 4 and the earlier index 1 wins.
    EXPECT_EQ(1, FindBestIOConfiguration(info, 2, 2));
    EXPECT_EQ(2, FindBestIOConfiguration(info, 2, 6));  // exact
    EXPECT_EQ(0, FindBestIOConfiguration(info, 1, 1));
    EXPECT_EQ(-1, FindBestIOConfiguration(info, 8, 8));  // nothing has enough channels
    // Without listed configurations the answer is -1, even though the processor's own 4 and 6
    // channels would hold the request.
    EXPECT_EQ(-1, FindBestIOConfiguration(CProcessInfo(4, 6), 2, 2));
}

TEST(IOConfigurationMatching, ExactMatchIncludesBuses)
{
    const CBusInfo twoBuses[] = {CBusInfo("Main", 0, 2), CBusInfo("Aux", 0, 2)};
    CProcessInfo info = WithConfigurations(
        4, 2,
        {CIOConfiguration(4, 2, "One bus"), CIOConfiguration(4, 2, "Two buses", nullptr, nullptr, 2, 0, twoBuses, nullptr)});
    // Both configurations have 4 inputs and 2 outputs, so only the requested bus count can
    // separate them. One without explicit buses passes as having a single input bus, and when no
    // bus counts are given the tie goes to the earlier one.
    EXPECT_EQ(1, FindBestIOConfiguration(info, 4, 2, 2, 0));
    EXPECT_EQ(0, FindBestIOConfiguration(info, 4, 2, 1, 0));
    EXPECT_EQ(0, FindBestIOConfiguration(info, 4, 2));
}

TEST(IOConfigurationMatching, FitInitConfigLowersCountsToTheChosenConfiguration)
{
    const CProcessInfo info = WithConfigurations(2, 2, {CIOConfiguration(1, 1), CIOConfiguration(2, 2)});
    CFilterInitConfig config;
    // A default config gets index 1, the configuration as wide as the processor, and not simply
    // the first entry. The counts are still -1 afterwards.
    FitInitConfig(info, config);
    EXPECT_EQ(1, config.configurationIndex);
    EXPECT_EQ(-1, config.inputsCount);
    EXPECT_EQ(-1, config.outputsCount);

    // The config is reused with index 1 left from the call above, so the -1 expected below also
    // proves that an old index is overwritten. Each count is lowered on its own: inputs stay at 1,
    // outputs drop from 8 to 2.
    config.inputsCount = 1;
    config.outputsCount = 8;  // nothing serves 8 outputs: the main configuration, counts lowered to it
    FitInitConfig(info, config);
    EXPECT_EQ(-1, config.configurationIndex);
    EXPECT_EQ(1, config.inputsCount);
    EXPECT_EQ(2, config.outputsCount);
}

TEST(IOConfigurationMatching, BusHelpers)
{
    CIOConfiguration noBuses(4, 0);
    // With the bus list emptied, all 4 inputs count as bus 0 and any further bus has no channels.
    noBuses.GetInputBusInfos().SetCount(0, true);
    EXPECT_EQ(4, GetInputBusChannelsCount(noBuses, 0));
    EXPECT_EQ(0, GetInputBusChannelsCount(noBuses, 1));
    EXPECT_TRUE(HasInputs(noBuses));
    EXPECT_FALSE(HasOutputs(noBuses));
    const CBusInfo buses[] = {CBusInfo("Main", 0, 2), CBusInfo("Side", 0, 1)};
    const CIOConfiguration sideChain(3, 2, "", nullptr, nullptr, 2, 0, buses, nullptr);
    EXPECT_EQ(1, GetInputBusChannelsCount(sideChain, 1));
    // A negative bus index gives 0 channels, the same answer as an index past the last bus.
    EXPECT_EQ(0, GetInputBusChannelsCount(sideChain, -1));

    CProcessInfo info = WithConfigurations(2, 2, {sideChain, CIOConfiguration(0, 0)});
    // The maximum runs over the listed configurations: sideChain brings 2 input buses, while a
    // side without explicit buses adds at most one.
    EXPECT_EQ(2, GetMaxInputBusesCount(info));
    EXPECT_EQ(1, GetMaxOutputBusesCount(info));
    EXPECT_EQ(0, GetMaxInputBusesCount(CProcessInfo()));
}

TEST(ProcessorIOMap, CountsMappingsAndReverseTables)
{
    CProcessorIOMap map;
    EXPECT_FALSE(map.IsSet());
    EXPECT_EQ(-1, map.GetInputMapping(0));

    // The first count given to an unset side fills in the identity mapping. Setting one side is
    // enough for IsSet.
    map.SetInputsCount(3);
    EXPECT_TRUE(map.IsSet());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), ReverseInputs(map));
    EXPECT_EQ(2, map.GetInputMapping(2));
    // An index outside the side returns -1, so a caller cannot tell a missing input from an
    // unmapped one by this value alone.
    EXPECT_EQ(-1, map.GetInputMapping(3));
    EXPECT_EQ(-1, map.GetInputMapping(-1));
    EXPECT_EQ(3, map.GetInputStreamMapper().GetCount());

    // The reverse table is as long as the highest mapped channel plus one. Moving input 0 to
    // channel 5 makes it 6 long and leaves -1 at channel 0, which has lost its input.
    map.SetInputMapping(0, 5);
    EXPECT_EQ((std::vector<int32_t>{-1, 1, 2, -1, -1, 0}), ReverseInputs(map));
    map.SetInputMapping(2, 1);  // two inputs on channel 1: the higher one is listed
    // Input 1 is written last, yet input 2 is the one listed: the winner depends on the input
    // number and not on the order of the calls.
    map.SetInputMapping(1, 1);
    EXPECT_EQ(2, map.GetInputOfChannel(1));
    map.SetInputMapping(7, 0);  // no such input
    EXPECT_EQ(5, map.GetInputMapping(0));

    map.SetOutputsCount(2);
    EXPECT_EQ(2, static_cast<int32_t>(map.GetEmptyStreams().size()));
    map.SetOutputsCount(4);  // growing a set side keeps its mapping; new outputs are unmapped
    EXPECT_EQ(1, map.GetOutputMapping(1));
    EXPECT_EQ(-1, map.GetOutputMapping(3));
}

TEST(ProcessorIOMap, StoredFormRoundTrips)
{
    CProcessorIOMap unset;
    CMemDataObject stored;
    ASSERT_TRUE(unset.Serialize(stored));
    int32_t count = 0;
    EXPECT_TRUE(stored.ReadInt("inputsCount", count));
    EXPECT_EQ(-1, count);
    EXPECT_TRUE(stored.ReadInt("outputsCount", count));
    EXPECT_EQ(-1, count);
    bool mute = true;
    EXPECT_TRUE(stored.ReadBool("muteUnusedChannels", mute));
    EXPECT_FALSE(mute);
    EXPECT_FALSE(stored.HasValue("inputsMap"));
    EXPECT_FALSE(stored.HasValue("outputsMap"));
    CProcessorIOMap read;
    // The target starts with 2 inputs so that reading a stored -1 has to clear a side that was
    // set, not merely leave an empty one alone.
    read.SetInputsCount(2);
    EXPECT_TRUE(read.DeSerialize(stored));
    EXPECT_EQ(unset, read);

    CProcessorIOMap set;
    set.SetInputsCount(3);
    set.SetInputMapping(1, 6);
    set.SetOutputsCount(2);
    set.SetOutputMapping(0, -1);
    set.SetMuteUnusedChannels(true);
    Tarsk::Serialization::CXmlDataObject xml("IOMap");
    ASSERT_TRUE(set.Serialize(xml));
    CProcessorIOMap back;
    EXPECT_TRUE(back.DeSerialize(xml));
    EXPECT_EQ(set, back);
    // The reverse table is not among the compared values, so it is checked separately. Input 1 on
    // channel 6 needs a table of 7 entries.
    EXPECT_EQ(1, back.GetInputOfChannel(6));
    EXPECT_EQ(7, back.GetInputChannelsTableLength());
    EXPECT_EQ(2, back.GetOutputStreamMapper().GetCount());

    // Only counts, maps and the flag count for equality.
    CProcessorIOMap other(set);
    other.GetInputStreamMapper().SetCount(9);
    EXPECT_EQ(set, other);
    other.SetMuteUnusedChannels(false);
    EXPECT_NE(set, other);
}

TEST(ProcessorIOMap, HostileStoredMapsAreRefusedWithoutAllocating)
{
    // The refused counts and entries lie just outside the legal range or far above it. Since -1 is
    // legal for both, -2 is the first bad channel below.
    struct Case
    {
        const char* what;
        int32_t inputsCount;
        int32_t mapCount;
        int32_t entry;
    } cases[] = {
        {"huge count", 2147483646, 1, 0},
        {"count below -1", -7, 1, 0},
        {"huge map length", 2, 2147483646, 0},
        {"negative map length", 2, -3, 0},
        {"huge channel", 2, 2, 2147483646},
        {"channel below -1", 2, 2, -2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CMemDataObject stored;
        stored.WriteInt("inputsCount", c.inputsCount);
        stored.WriteInt("outputsCount", -1);
        stored.WriteObject("inputsMap", CRawMap("in", c.mapCount, {c.entry, 1}));
        stored.WriteBool("muteUnusedChannels", true);
        CProcessorIOMap map;
        map.SetInputsCount(1);
        // A refused read must leave the map as it was, including the mute flag that the stored
        // data sets to true. The table length is checked as well because equality does not cover
        // it.
        const CProcessorIOMap before(map);
        EXPECT_FALSE(map.DeSerialize(stored));
        EXPECT_EQ(before, map);
        EXPECT_EQ(1, map.GetInputChannelsTableLength());
    }

    // The processor's own channel counts bound what a stored map may name.
    CProcessorIOMap stereo;
    stereo.SetLimits(2, 2);
    CMemDataObject stored;
    // Three inputs exceed the limit of 2, so the count alone is enough to refuse the read.
    stored.WriteInt("inputsCount", 3);
    stored.WriteInt("outputsCount", -1);
    EXPECT_FALSE(stereo.DeSerialize(stored));
    stored.WriteInt("inputsCount", 2);
    // The count fits now, but with 2 channels the legal ones are 0 and 1, so the entry 2 is
    // refused. Writing under the same name again below replaces this map.
    stored.WriteObject("inputsMap", CRawMap("in", 2, {1, 2}));
    EXPECT_FALSE(stereo.DeSerialize(stored));
    stored.WriteObject("inputsMap", CRawMap("in", 2, {1, 0}));
    EXPECT_TRUE(stereo.DeSerialize(stored));
    EXPECT_EQ(0, stereo.GetInputMapping(1));
    // The setter clamps 5 to the limit of 2, whereas reading a count above the limit fails.
    stereo.SetInputsCount(5);
    EXPECT_EQ(2, stereo.GetInputsCount());
}

TEST(ProcessorIOMap, MissingValues)
{
    CProcessorIOMap map;
    map.SetInputsCount(2);
    map.SetMuteUnusedChannels(true);

    // A complete stream without the map: the read fails and the flag falls back to false.
    CMemDataObject complete;
    complete.WriteInt("inputsCount", 2);
    complete.WriteInt("outputsCount", -1);
    CProcessorIOMap fromComplete(map);
    // A failed read does not promise an unchanged object in general: here the missing flag
    // replaces the earlier true.
    EXPECT_FALSE(fromComplete.DeSerialize(complete));
    EXPECT_FALSE(fromComplete.GetMuteUnusedChannels());

    // An incremental stream keeps what it does not carry.
    CIncrementalMemDataObject incremental(nullptr, true, nullptr);
    incremental.WriteInt("outputsCount", 1);
    CProcessorIOMap fromIncremental(map);
    // Only an output count arrives, without a map for it, and the read still succeeds. The inputs
    // and the flag keep the values copied from map.
    EXPECT_TRUE(fromIncremental.DeSerialize(incremental));
    EXPECT_TRUE(fromIncremental.GetMuteUnusedChannels());
    EXPECT_EQ(2, fromIncremental.GetInputsCount());
    EXPECT_EQ(1, fromIncremental.GetOutputsCount());
}
