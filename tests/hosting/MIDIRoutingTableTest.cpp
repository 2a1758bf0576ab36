/*
 * These tests check a table of MIDI routes: how adding and pattern removal change it, how tables
 * compare and clone, how they are stored and read back, and how a factory creates them. Most tests
 * fill a table through AddConnection, apply one operation and compare the resulting list as text,
 * so order counts as well as content. The storage tests write to an in-memory data object, with
 * small function-backed adapters that build or inspect nested objects key by key.
 */
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/MemDataObject.h"
#include "core/ObjectsFactory.h"
#include "datamodel/DynamicPropertyValue.h"
#include "hosting/HostingObjectTypes.h"
#include "hosting/MIDIRoutingTable.h"

using Tarsk::Audio::PluginHost::CMIDIRoutingTable;
using Tarsk::DataModel::Objects::CEmptyDynamicPropertyValue;
using Tarsk::DataModel::Objects::IDynamicPropertyValue;
using Tarsk::Serialization::CMemDataObject;
using Connection = CMIDIRoutingTable::MIDIConnection;
using Connections = std::vector<Connection>;

namespace
{

// Each connection given must be one that AddConnection accepts at that point, so a negative field
// or a repeated route fails the calling test. EXPECT is used because gtest's ASSERT macros need a
// function returning void; filling goes on after a failure.
CMIDIRoutingTable Table(const Connections& connections)
{
    CMIDIRoutingTable table;
    for (const auto& c : connections)
        EXPECT_TRUE(table.AddConnection(c));
    return table;
}

// Turns a list into one string, so that a failed comparison prints both lists in full. A route {0,
// 1, 1, 3, 5} becomes "(0,1,1,3,5)", and an empty list becomes an empty string.
std::string Describe(const Connections& connections)
{
    std::string text;
    for (const auto& c : connections)
        text += "(" + std::to_string(c.sourceType) + "," + std::to_string(c.sourceIndex) + "," +
                std::to_string(c.destinationType) + "," + std::to_string(c.destinationIndex) + "," +
                std::to_string(c.channel) + ")";
    return text;
}

// Nested objects written and read by a function, to build and inspect stored forms key by key.
class CWriter : public virtual Tarsk::Serialization::ISerialize
{
public:
    explicit CWriter(std::function<void(Tarsk::Serialization::IWriteDataStream&)> write) : m_write(std::move(write)) {}
    // Reports success whatever the function did, since the function returns nothing.
    bool Serialize(Tarsk::Serialization::IWriteDataStream& stream) const override
    {
        m_write(stream);
        return true;
    }

private:
    std::function<void(Tarsk::Serialization::IWriteDataStream&)> m_write;
};

class CReader : public virtual Tarsk::Serialization::IDeSerialize
{
public:
    explicit CReader(std::function<bool(const Tarsk::Serialization::IReadDataStream&)> read) : m_read(std::move(read)) {}
    // The function's own result is passed on, so a lambda decides whether its object counts as
    // read.
    bool DeSerialize(const Tarsk::Serialization::IReadDataStream& stream) override { return m_read(stream); }

private:
    std::function<bool(const Tarsk::Serialization::IReadDataStream&)> m_read;
};

void WriteConnection(Tarsk::Serialization::IWriteDataStream& list, const std::string& name, const Connection& c)
{
    // Capturing by reference is enough because the temporary writer lives until the WriteObject
    // call has finished.
    list.WriteObject(name.c_str(), CWriter([&](Tarsk::Serialization::IWriteDataStream& item) {
                         item.WriteInt("sourceType", c.sourceType);
                         item.WriteInt("sourceIndex", c.sourceIndex);
                         item.WriteInt("destinationType", c.destinationType);
                         item.WriteInt("destinationIndex", c.destinationIndex);
                         item.WriteInt("channel", c.channel);
                     }));
}

}  // namespace

TEST(MIDIRoutingTable, AddingKeepsOneSortedSetOfRoutes)
{
    struct Case
    {
        const char* name;
        Connections before;
        Connection added;
        bool answer;
        Connections after;
    };
    // Fields run source type, source index, destination type, destination index, channel, where
    // channel 0 stands for all channels. Between the same two ends, an all-channels route and
    // single-channel routes exclude each other and the newest wins: adding channel 0 to channels 5
    // and 9 leaves one route. Duplicates and negative fields are refused.
    const Case cases[] = {
        {"all channels replace single channels", {{0, 1, 1, 3, 5}, {0, 1, 1, 3, 9}}, {0, 1, 1, 3, 0}, true,
         {{0, 1, 1, 3, 0}}},
        {"a single channel replaces all channels", {{0, 1, 1, 3, 0}}, {0, 1, 1, 3, 5}, true, {{0, 1, 1, 3, 5}}},
        {"single channels add up", {{0, 1, 1, 3, 5}}, {0, 1, 1, 3, 2}, true, {{0, 1, 1, 3, 2}, {0, 1, 1, 3, 5}}},
        {"other ends are untouched", {{0, 1, 1, 4, 5}, {0, 2, 1, 3, 0}}, {0, 1, 1, 3, 0}, true,
         {{0, 1, 1, 3, 0}, {0, 1, 1, 4, 5}, {0, 2, 1, 3, 0}}},
        {"the same route twice", {{0, 1, 1, 3, 5}}, {0, 1, 1, 3, 5}, false, {{0, 1, 1, 3, 5}}},
        {"the same all-channels route twice", {{0, 1, 1, 3, 0}}, {0, 1, 1, 3, 0}, false, {{0, 1, 1, 3, 0}}},
        {"negative source kind", {{0, 1, 1, 3, 0}}, {-1, 1, 1, 3, 0}, false, {{0, 1, 1, 3, 0}}},
        {"negative source index", {}, {0, -1, 1, 3, 0}, false, {}},
        {"negative destination kind", {}, {0, 1, -1, 3, 0}, false, {}},
        {"negative destination index", {}, {0, 1, 1, -2, 0}, false, {}},
        {"negative channel", {{0, 1, 1, 3, 0}}, {0, 1, 1, 3, -1}, false, {{0, 1, 1, 3, 0}}},
        {"default connection", {}, Connection(), false, {}},
        {"sorted by all five fields", {{1, 2, 0, 0, 0}}, {0, 5, 1, 2, 0}, true, {{0, 5, 1, 2, 0}, {1, 2, 0, 0, 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMIDIRoutingTable table = Table(c.before);
        EXPECT_EQ(c.answer, table.AddConnection(c.added));
        // Checked for refused additions too, which must leave the table as it was.
        EXPECT_EQ(Describe(c.after), Describe(table.GetConnections()));
    }

    // The routes go in unsorted and exercise the tie-breaks: {0, 3, 0, 1, 0} precedes {0, 3, 1, 1,
    // 2} by destination type, channel 2 precedes channel 7, and {1, 0, 0, 2, 0} comes last because
    // source type outweighs its lower source index.
    const CMIDIRoutingTable mixed =
        Table({{1, 0, 0, 2, 0}, {0, 3, 1, 1, 7}, {0, 3, 1, 1, 2}, {0, 1, 1, 9, 0}, {0, 3, 0, 1, 0}});
    EXPECT_EQ(Describe({{0, 1, 1, 9, 0}, {0, 3, 0, 1, 0}, {0, 3, 1, 1, 2}, {0, 3, 1, 1, 7}, {1, 0, 0, 2, 0}}),
              Describe(mixed.GetConnections()));
}

TEST(MIDIRoutingTable, RemovingMatchesPatternsWithWildcards)
{
    // Input routes of two ports to plug-ins 3 and 4, output routes of plug-in 3 to two ports.
    const Connections routes = {{0, 0, 1, 3, 0}, {0, 1, 1, 3, 5}, {0, 1, 1, 4, 0}, {1, 3, 0, 0, 0}, {1, 3, 0, 1, 0}};
    struct Case
    {
        const char* name;
        Connection pattern;
        bool answer;
        Connections left;
    };
    // In a pattern, -1 matches any value of an end field and channel 0 matches any channel. So {0,
    // -1, 1, 3, 0} removes both {0, 0, 1, 3, 0} and {0, 1, 1, 3, 5}. The answer tells whether a
    // route was removed. The routes are listed in sorted order already, so they also serve as the
    // expected result when nothing matches.
    const Case cases[] = {
        {"every input route to plug-in 3", {0, -1, 1, 3, 0}, true,
         {{0, 1, 1, 4, 0}, {1, 3, 0, 0, 0}, {1, 3, 0, 1, 0}}},
        {"every output route of plug-in 3", {1, 3, -1, -1, 0}, true,
         {{0, 0, 1, 3, 0}, {0, 1, 1, 3, 5}, {0, 1, 1, 4, 0}}},
        {"one channel only", {0, 1, 1, 3, 5}, true, {{0, 0, 1, 3, 0}, {0, 1, 1, 4, 0}, {1, 3, 0, 0, 0}, {1, 3, 0, 1, 0}}},
        {"a channel no route has", {0, 1, 1, 3, 6}, false, routes},
        {"no match", {0, 7, -1, -1, 0}, false, routes},
        {"everything", Connection(), true, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh table for each case keeps one removal from affecting the next.
        CMIDIRoutingTable table = Table(routes);
        EXPECT_EQ(c.answer, table.RemoveConnections(c.pattern));
        EXPECT_EQ(Describe(c.left), Describe(table.GetConnections()));
    }
}

TEST(MIDIRoutingTable, ClonesCompareEqualAndDifferencesDoNot)
{
    const CMIDIRoutingTable table = Table({{0, 1, 1, 3, 0}, {1, 3, 0, 0, 0}});
    // The caller owns the clone, so it is put in a smart pointer at once.
    std::unique_ptr<IDynamicPropertyValue> clone(table.Clone());
    ASSERT_NE(nullptr, clone);
    EXPECT_TRUE(table.IsEqual(*clone));
    EXPECT_TRUE(clone->IsEqual(table));
    EXPECT_EQ(clone.get(), clone->GetInterface(CMIDIRoutingTable::kTypeId));

    CMIDIRoutingTable shorter = Table({{0, 1, 1, 3, 0}});
    CMIDIRoutingTable otherChannel = Table({{0, 1, 1, 3, 2}, {1, 3, 0, 0, 0}});
    // A value of another type must compare as unequal.
    const CEmptyDynamicPropertyValue empty;
    EXPECT_FALSE(table.IsEqual(shorter));
    EXPECT_FALSE(table.IsEqual(otherChannel));
    EXPECT_FALSE(table.IsEqual(empty));
    EXPECT_TRUE(CMIDIRoutingTable().IsEqual(CMIDIRoutingTable()));

    // The table answers to its own type id only among the ids tried here: the base interface's id
    // and a null id both give null.
    EXPECT_EQ(nullptr, table.GetConstInterface(IDynamicPropertyValue::kTypeId));
    EXPECT_EQ(nullptr, table.GetConstInterface(nullptr));
    EXPECT_STREQ("{8AEA2701-2745-4DF5-A676-A38410DC2723}", table.GetTypeId());
}

TEST(MIDIRoutingTable, StoredFormRoundTrips)
{
    // Added in reverse order, so finding {0, 5, 1, 2, 3} under "c0" shows that the sorted order is
    // what gets stored.
    const CMIDIRoutingTable table = Table({{1, 2, 0, 0, 0}, {0, 5, 1, 2, 3}});
    CMemDataObject stored;
    EXPECT_TRUE(table.Serialize(stored));

    // The layout itself: a list "c" inside "connections", in table order, each item with its five keys.
    int32_t count = 0;
    Connection first, second;
    std::vector<std::string> missingKeys;
    // Collects absent keys instead of stopping at the first.
    CReader itemKeys([&](const Tarsk::Serialization::IReadDataStream& item) {
        for (const char* key : {"sourceType", "sourceIndex", "destinationType", "destinationIndex", "channel"})
        {
            int32_t value = 0;
            if (!item.ReadInt(key, value))
                missingKeys.push_back(key);
        }
        return true;
    });
    // "c0" is read twice, once as a connection and once key by key, so the key names are checked
    // apart from the connection's own reading code.
    CReader list([&](const Tarsk::Serialization::IReadDataStream& stream) {
        stream.ReadInt("cCount", count);
        stream.ReadObject("c0", first);
        stream.ReadObject("c1", second);
        return stream.ReadObject("c0", itemKeys);
    });
    ASSERT_TRUE(stored.ReadObject("connections", list));
    EXPECT_EQ(2, count);
    EXPECT_EQ(Connection(0, 5, 1, 2, 3), first);
    EXPECT_EQ(Connection(1, 2, 0, 0, 0), second);
    EXPECT_TRUE(missingKeys.empty());

    // Starts with three unrelated routes to prove that reading replaces the contents instead of
    // adding to them.
    CMIDIRoutingTable read = Table({{0, 0, 0, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 2, 0}});
    EXPECT_TRUE(read.DeSerialize(stored));
    EXPECT_TRUE(read.IsEqual(table)) << Describe(read.GetConnections());
}

TEST(MIDIRoutingTable, ReadingTrustsOnlyWhatIsStored)
{
    struct Case
    {
        const char* name;
        int32_t count;
        Connections items;  // stored in this order as c0, c1 ...
        bool answer;
        Connections table;
    };
    // Reading sorts what it finds but keeps duplicates that AddConnection would refuse. With a
    // count of 2000000000 and two items, it answers false yet keeps those two, sorted. A negative
    // count fails with an empty table, while zero succeeds and ignores the stored item.
    const Case cases[] = {
        {"unsorted data is sorted", 2, {{1, 0, 0, 0, 0}, {0, 0, 1, 0, 0}}, true, {{0, 0, 1, 0, 0}, {1, 0, 0, 0, 0}}},
        {"duplicates are kept as stored", 2, {{0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}}, true,
         {{0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}}},
        {"a huge count", 2000000000, {{0, 1, 1, 0, 0}, {0, 0, 1, 0, 0}}, false, {{0, 0, 1, 0, 0}, {0, 1, 1, 0, 0}}},
        {"a negative count", -4, {{0, 1, 1, 0, 0}}, false, {}},
        {"a count of zero", 0, {{0, 1, 1, 0, 0}}, true, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMemDataObject stored;
        stored.WriteObject("connections", CWriter([&](Tarsk::Serialization::IWriteDataStream& list) {
                               // The count is written independently of the items, so the two can
                               // disagree.
                               list.WriteInt("cCount", c.count);
                               for (size_t i = 0; i < c.items.size(); ++i)
                                   WriteConnection(list, "c" + std::to_string(i), c.items[i]);
                           }));

        CMIDIRoutingTable table;
        EXPECT_EQ(c.answer, table.DeSerialize(stored));
        EXPECT_EQ(Describe(c.table), Describe(table.GetConnections()));
    }

    CMIDIRoutingTable table = Table({{0, 1, 1, 3, 0}});
    EXPECT_FALSE(table.DeSerialize(CMemDataObject())) << "nothing stored";
    CMemDataObject partial;
    partial.WriteObject("connections", CWriter([](Tarsk::Serialization::IWriteDataStream& list) {
                            // The count agrees with the single item, which leaves the four absent
                            // keys as the reason for failure.
                            list.WriteInt("cCount", 1);
                            list.WriteObject("c0", CWriter([](Tarsk::Serialization::IWriteDataStream& item) {
                                                 item.WriteInt("sourceType", 1);
                                             }));
                        }));
    EXPECT_FALSE(table.DeSerialize(partial)) << "a connection with missing fields";
}

TEST(MIDIRoutingTable, FactoryCreatesTablesForTheExactPairOnly)
{
    Tarsk::Runtime::CObjectsFactory registry;
    EXPECT_TRUE(Tarsk::Audio::PluginHost::RegisterHostingObjectTypes(registry));
    EXPECT_TRUE(Tarsk::Audio::PluginHost::RegisterHostingObjectTypes(registry)) << "twice is harmless";

    // The first id selects the class and the second the interface, which has to agree with the
    // type in the cast.
    auto* created = static_cast<IDynamicPropertyValue*>(
        registry.CreateObject("{8AEA2701-2745-4DF5-A676-A38410DC2723}", "{DED55871-A4C3-4ccf-856E-9EBFB0637FD9}"));
    ASSERT_NE(nullptr, created);
    const auto* table = static_cast<const CMIDIRoutingTable*>(created->GetConstInterface(CMIDIRoutingTable::kTypeId));
    ASSERT_NE(nullptr, table);
    EXPECT_TRUE(table->GetConnections().empty());
    // The table pointer refers to the same object, so this one delete ends both.
    delete created;

    // Creation needs both ids exactly: leaving out the second, writing it in lower case, naming
    // another class or passing a null class id each gives null.
    EXPECT_EQ(nullptr, registry.CreateObject(CMIDIRoutingTable::kTypeId));
    EXPECT_EQ(nullptr, registry.CreateObject(CMIDIRoutingTable::kTypeId, "{ded55871-a4c3-4ccf-856e-9ebfb0637fd9}"));
    EXPECT_EQ(nullptr, registry.CreateObject(CEmptyDynamicPropertyValue::kTypeId, IDynamicPropertyValue::kTypeId));
    EXPECT_EQ(nullptr, registry.CreateObject(nullptr, IDynamicPropertyValue::kTypeId));
}
