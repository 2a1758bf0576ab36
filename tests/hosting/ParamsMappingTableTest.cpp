/*
 * Checks how CParamsMappingTable holds pairs of plug-in and parameter indexes, and how it stores,
 * reads, copies and compares them. Tables are built from a list of entries and turned into text
 * such as "(2,3)(-1,-1)", so a whole table is compared at once. The stored form is also written
 * and read by hand through small adapters around lambdas, which lets the tests check the key names
 * and supply counts that disagree with the entries. The last test covers the separate clipboard
 * list, whose reader likewise returns only the items that exist.
 */
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/MemDataObject.h"
#include "core/ObjectsFactory.h"
#include "datamodel/DynamicPropertyValue.h"
#include "hosting/HostingObjectTypes.h"
#include "hosting/MIDIRoutingTable.h"
#include "hosting/ParamsMappingTable.h"

using Tarsk::Audio::PluginHost::CParamsMappingTable;
using Tarsk::DataModel::Objects::CEmptyDynamicPropertyValue;
using Tarsk::DataModel::Objects::IDynamicPropertyValue;
using Tarsk::Serialization::CMemDataObject;
using Entry = CParamsMappingTable::PluginParamIndex;

namespace
{

// Resize has to come first, since Get hands out a reference to an entry that must already exist.
CParamsMappingTable MappingTable(const std::vector<Entry>& entries)
{
    CParamsMappingTable table;
    table.Resize(int32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        table.Get(int32_t(i)) = entries[i];
    return table;
}

// Free entries are written out too, so a gap or a wrong length shows in the text.
std::string DescribeMapping(const CParamsMappingTable& table)
{
    std::string text;
    for (const Entry& e : table.GetEntries())
        text += "(" + std::to_string(e.pluginPropIndex) + "," + std::to_string(e.paramIndex) + ")";
    return text;
}

// Lets a lambda stand where the stream expects an object to write. It reports success whatever the
// lambda did. The lambdas here capture by reference, so an adapter must not outlive the scope that
// made it.
class CMapWriter : public virtual Tarsk::Serialization::ISerialize
{
public:
    explicit CMapWriter(std::function<void(Tarsk::Serialization::IWriteDataStream&)> write) : m_write(std::move(write)) {}
    bool Serialize(Tarsk::Serialization::IWriteDataStream& stream) const override
    {
        m_write(stream);
        return true;
    }

private:
    std::function<void(Tarsk::Serialization::IWriteDataStream&)> m_write;
};

// The reading counterpart, which passes on the lambda's own answer, so a missing key inside can
// make the surrounding ReadObject fail.
class CMapReader : public virtual Tarsk::Serialization::IDeSerialize
{
public:
    explicit CMapReader(std::function<bool(const Tarsk::Serialization::IReadDataStream&)> read) : m_read(std::move(read)) {}
    bool DeSerialize(const Tarsk::Serialization::IReadDataStream& stream) override { return m_read(stream); }

private:
    std::function<bool(const Tarsk::Serialization::IReadDataStream&)> m_read;
};

// A stored "map" with the given count and entries "m0" ... written by hand.
void WriteStoredMap(CMemDataObject& stored, int32_t count, const std::vector<Entry>& entries)
{
    stored.WriteObject("map", CMapWriter([&](Tarsk::Serialization::IWriteDataStream& map) {
                           // The count is written as given, even when it disagrees with the number
                           // of entries; the tests of mismatched counts depend on that.
                           map.WriteInt("mCount", count);
                           for (size_t i = 0; i < entries.size(); ++i)
                               map.WriteObject(("m" + std::to_string(i)).c_str(), entries[i]);
                       }));
}

}  // namespace

TEST(ParamsMappingTable, EntriesAreFreeWhenEitherIndexIsMissing)
{
    struct Case
    {
        Entry entry;
        bool free;
    };
    // An index of 0 is valid, so {1, 0} is taken, while one -1 on either side is enough to make an
    // entry free. A default entry is free as well.
    const Case cases[] = {{{0, -1}, true}, {{-1, 7}, true}, {{1, 0}, false}, {{-1, -1}, true}, {Entry(), true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.entry.pluginPropIndex) + "," + std::to_string(c.entry.paramIndex));
        EXPECT_EQ(c.free, c.entry.IsFree());
    }
    Entry taken(1, 0);
    taken.Release();
    EXPECT_EQ(-1, taken.pluginPropIndex);
    EXPECT_EQ(-1, taken.paramIndex);

    CParamsMappingTable table = MappingTable({{2, 3}});
    // Growing keeps the existing entry and adds free ones behind it.
    table.Resize(3);
    EXPECT_EQ("(2,3)(-1,-1)(-1,-1)", DescribeMapping(table));
}

TEST(ParamsMappingTable, StoredFormRoundTripsAndKeepsItsLayout)
{
    const CParamsMappingTable table = MappingTable({{0, 5}, {-1, -1}, {1, 2}});
    CMemDataObject stored;
    EXPECT_TRUE(table.Serialize(stored));

    int32_t count = 0;
    std::vector<std::string> found;
    // Reads the keys by name instead of through DeSerialize: a key renamed in both the writer and
    // the reader would still pass a round trip, yet tables stored earlier could no longer be read.
    // Asking for "m3" as well shows that nothing follows the third entry.
    CMapReader layout([&](const Tarsk::Serialization::IReadDataStream& map) {
        map.ReadInt("mCount", count);
        for (const char* name : {"m0", "m1", "m2", "m3"})
        {
            // Starts at 99 because -1 is a value really stored for the free entry, so an index
            // that was not read cannot pass for one.
            int32_t plugin = 99, param = 99;
            CMapReader item([&](const Tarsk::Serialization::IReadDataStream& entry) {
                return entry.ReadInt("pluginPropIndex", plugin) && entry.ReadInt("paramIndex", param);
            });
            if (map.ReadObject(name, item))
                found.push_back(std::string(name) + "=" + std::to_string(plugin) + "," + std::to_string(param));
        }
        return true;
    });
    ASSERT_TRUE(stored.ReadObject("map", layout));
    EXPECT_EQ(3, count);
    EXPECT_EQ((std::vector<std::string>{"m0=0,5", "m1=-1,-1", "m2=1,2"}), found);

    CParamsMappingTable read;
    EXPECT_TRUE(read.DeSerialize(stored));
    EXPECT_TRUE(read.IsEqual(table));
    EXPECT_EQ("(0,5)(-1,-1)(1,2)", DescribeMapping(read));
}

TEST(ParamsMappingTable, ReadingTrustsOnlyTheEntriesReallyStored)
{
    // A shorter stored table shrinks a longer one.
    {
        CMemDataObject stored;
        WriteStoredMap(stored, 2, {{3, 4}, {5, 6}});
        // Four entries against two stored ones: reading must replace the contents and drop the
        // last two, not merely overwrite the front.
        CParamsMappingTable table = MappingTable({{0, 0}, {0, 1}, {0, 2}, {0, 3}});
        EXPECT_TRUE(table.DeSerialize(stored));
        EXPECT_EQ("(3,4)(5,6)", DescribeMapping(table));
    }
    // A hostile count does not grow the table beyond what is there.
    {
        CMemDataObject stored;
        WriteStoredMap(stored, 2000000000, {{3, 4}, {5, 6}});
        CParamsMappingTable table;
        // The answer is left unchecked here; what matters is that the table ends with the two
        // stored entries and not with two billion free ones.
        table.DeSerialize(stored);
        EXPECT_EQ("(3,4)(5,6)", DescribeMapping(table));
    }
    // A negative count, and no "map" at all, leave an empty table empty.
    {
        CMemDataObject stored;
        // One entry is stored despite the count of -5, so an empty result shows that the negative
        // count stops the reading.
        WriteStoredMap(stored, -5, {{3, 4}});
        CParamsMappingTable table;
        EXPECT_FALSE(table.DeSerialize(stored));
        EXPECT_EQ(0, table.GetCount());
        CMemDataObject nothing;
        EXPECT_FALSE(table.DeSerialize(nothing));
        EXPECT_EQ(0, table.GetCount());
    }
}

TEST(ParamsMappingTable, ClonesCompareEqualAndTheFactoryKnowsOnlyItsPair)
{
    const CParamsMappingTable table = MappingTable({{0, 5}, {1, 2}});
    // Clone hands over a new object, which the unique_ptr owns from here on.
    std::unique_ptr<IDynamicPropertyValue> clone(table.Clone());
    ASSERT_NE(nullptr, clone);
    EXPECT_TRUE(table.IsEqual(*clone));
    EXPECT_EQ(clone.get(), clone->GetInterface(CParamsMappingTable::kTypeId));
    // Equality needs the same length, the same indexes in each entry and the same type; a
    // different kind of value is unequal, not an error.
    EXPECT_FALSE(table.IsEqual(MappingTable({{0, 5}})));
    EXPECT_FALSE(table.IsEqual(MappingTable({{0, 5}, {1, 3}})));
    EXPECT_FALSE(table.IsEqual(CEmptyDynamicPropertyValue()));
    EXPECT_FALSE(table.IsEqual(Tarsk::Audio::PluginHost::CMIDIRoutingTable()));
    EXPECT_EQ(nullptr, table.GetConstInterface(nullptr));
    // The table answers only to its own type id, not to that of its base interface.
    EXPECT_EQ(nullptr, table.GetConstInterface(IDynamicPropertyValue::kTypeId));
    // The id is spelled out so that a change to the constant itself fails here.
    EXPECT_STREQ("{D0A22DA4-83B1-4dd4-A037-7509D066EE26}", table.GetTypeId());

    Tarsk::Runtime::CObjectsFactory registry;
    ASSERT_TRUE(Tarsk::Audio::PluginHost::RegisterHostingObjectTypes(registry));
    std::unique_ptr<IDynamicPropertyValue> made(static_cast<IDynamicPropertyValue*>(
        registry.CreateObject(CParamsMappingTable::kTypeId, "{DED55871-A4C3-4ccf-856E-9EBFB0637FD9}")));
    ASSERT_NE(nullptr, made);
    ASSERT_NE(nullptr, made->GetInterface(CParamsMappingTable::kTypeId));
    EXPECT_EQ(0, static_cast<CParamsMappingTable*>(made->GetInterface(CParamsMappingTable::kTypeId))->GetCount());
    // Both ids have to match: the type id alone, the type id given twice, and an id differing in
    // its last digit all create nothing.
    EXPECT_EQ(nullptr, registry.CreateObject(CParamsMappingTable::kTypeId));
    EXPECT_EQ(nullptr, registry.CreateObject(CParamsMappingTable::kTypeId, CParamsMappingTable::kTypeId));
    EXPECT_EQ(nullptr, registry.CreateObject("{D0A22DA4-83B1-4dd4-A037-7509D066EE27}",
                                             "{DED55871-A4C3-4ccf-856E-9EBFB0637FD9}"));
}

TEST(ParamsMappingTable, ClipboardListOfParameterIndexes)
{
    CMemDataObject stored;
    EXPECT_TRUE(CParamsMappingTable::WriteParamsList(stored, {4, 0, 9}));
    // The second item starts at -1 so that the stored 0 can be told from a value never read.
    int32_t count = 0, second = -1;
    EXPECT_TRUE(stored.ReadInt("itemCount", count));
    EXPECT_TRUE(stored.ReadInt("item1", second));
    EXPECT_EQ(3, count);
    EXPECT_EQ(0, second);

    // Longer than the stored list, to show that reading replaces the old contents instead of
    // adding to them or leaving a tail of sevens.
    std::list<int32_t> longer{7, 7, 7, 7, 7};
    EXPECT_TRUE(CParamsMappingTable::ReadParamsList(stored, longer));
    EXPECT_EQ((std::list<int32_t>{4, 0, 9}), longer);

    // A count the items do not back gives only the items there are.
    CMemDataObject hostile;
    hostile.WriteInt("itemCount", 2000000000);
    hostile.WriteInt("item0", 3);
    std::list<int32_t> read;
    // False does not mean the list is empty or untouched: the item read before the gap stays in
    // it.
    EXPECT_FALSE(CParamsMappingTable::ReadParamsList(hostile, read));
    EXPECT_EQ((std::list<int32_t>{3}), read);
}
