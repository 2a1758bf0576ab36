// Audio Units without an Audio Unit system: identities, names and categories, the empty listing, and the
// property value that keeps a stored unit's state and writes it back value for value.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "TestPlugin.h"
#include "core/MemDataObject.h"
#include "core/ObjectsFactory.h"
#include "hosting/HostingObjectTypes.h"
#include "hosting/au/AUComponent.h"
#include "hosting/au/AUPluginPropertyValue.h"

namespace
{

using namespace Tarsk;
using Audio::AUHost::AUComponentID;
using Audio::AUHost::CAUPluginAdapter;
using Audio::AUHost::CAUPluginPropertyValue;
using Audio::AUHost::CAUStateData;
using Audio::AUHost::FourCharCodeFromText;
using Serialization::CMemDataObject;

// An in-memory document that calls itself incremental, so a reader takes a value it lacks as
// unchanged instead of missing. The state test uses it to change "bypassed" alone.
class CIncrementalObject : public CMemDataObject
{
public:
    bool IsIncremental() const override { return true; }
};

// The four characters are packed with the first in the highest byte: 0x61 0x75 0x66 0x78 is
// 1635083896. The codes stand in decimal because the state keys spell them that way.
constexpr uint32_t kAUEffect = 1635083896;        // "aufx"
constexpr uint32_t kManufacturer = 1467513210;  // "Wmbz"
constexpr uint32_t kSubType = 1633837924;       // "abcd"

// Returns "<missing>" for an absent value, so that a test can tell it from one stored as an empty
// string.
std::string ReadText(const CMemDataObject& data, const char* name)
{
    char* text = nullptr;
    if (!data.ReadString(name, text))
        return "<missing>";
    // A successful read may still leave a null pointer, which counts as empty text. The buffer
    // belongs to the caller and goes back with delete[].
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

// Writes the values as the nested object's own, one by one.
class CFlatState : public virtual Serialization::ISerialize
{
public:
    explicit CFlatState(CMemDataObject values) : m_values(std::move(values)) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override { return m_values.WriteAllTo(stream); }

private:
    // Held by value, so the object can be handed to WriteObject as a temporary.
    CMemDataObject m_values;
};

// The values of the unit state stored under the key (none when it is missing).
CMemDataObject StoredState(const CMemDataObject& document, const std::string& key)
{
    CAUStateData state;
    // The result is left unchecked: with no object under the key the state keeps its initial,
    // empty values, and the comparison that follows reports the difference.
    document.ReadObject(key.c_str(), state);
    return state.GetValues();
}

// A unit state as an adapter writes it where units exist.
CMemDataObject UnitState(const AUComponentID& id, bool bypassed, const char* chunk)
{
    CMemDataObject state;
    state.WriteInt("version", 1);
    state.WriteBool("bypassed", bypassed);
    // WriteInt takes a signed number, so each code is stored by its bit pattern; converting back
    // to uint32_t gives the same code, even for one above 0x7fffffff.
    state.WriteInt("auId.type", int32_t(id.type));
    state.WriteInt("auId.subType", int32_t(id.subType));
    state.WriteInt("auId.manufacturer", int32_t(id.manufacturer));
    // The length leaves out the terminating zero, so the chunk is plain bytes with a size, and
    // Chunk() rebuilds the text from that size.
    state.WriteData("chunk", chunk, std::strlen(chunk));
    return state;
}

std::string Chunk(const CMemDataObject& state)
{
    void* data = nullptr;
    uint64_t size = 0;
    if (!state.ReadAllocatedData("chunk", data, size))
        return "<missing>";
    std::string result(static_cast<const char*>(data), size_t(size));
    // The buffer is the caller's to release, and delete[] cannot work through a void pointer,
    // hence the cast to a byte type first.
    delete[] static_cast<unsigned char*>(data);
    return result;
}

// The state of a document read back as written: every value, in any order.
void ExpectSameState(const CMemDataObject& written, const CMemDataObject& original)
{
    // Together with the six named checks below, equal counts rule out an extra value in either
    // document.
    EXPECT_EQ(written.GetCount(), original.GetCount());
    for (const char* name : {"version", "auId.type", "auId.subType", "auId.manufacturer"})
    {
        // The two start out different, so a read that fails on both sides cannot pass as equal
        // values. The bools below do the same.
        int32_t a = 0, b = 1;
        EXPECT_TRUE(written.ReadInt(name, a)) << name;
        EXPECT_TRUE(original.ReadInt(name, b)) << name;
        EXPECT_EQ(a, b) << name;
    }
    bool a = false, b = true;
    EXPECT_TRUE(written.ReadBool("bypassed", a));
    EXPECT_TRUE(original.ReadBool("bypassed", b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(Chunk(written), Chunk(original));
}

TEST(AUComponents, CodesNamesAndCategories)
{
    struct CodeCase
    {
        const char* text;
        uint32_t code;
    };
    // Only the first four characters count, so "aufxtra" equals "aufx". Shorter text fills the
    // high bytes and leaves zeros below: "ab" is 0x61, 0x62, 0, 0. Null and empty text both give
    // 0.
    const CodeCase codes[] = {
        {"aufx", kAUEffect}, {"aufxtra", kAUEffect}, {"ab", 0x61620000u}, {"", 0}, {nullptr, 0}, {"\xff\x01zz", 0xff017a7au},
    };
    for (const CodeCase& c : codes)
        EXPECT_EQ(FourCharCodeFromText(c.text), c.code) << (c.text ? c.text : "null");

    struct NameCase
    {
        const char* name;
        const char* plugin;
        const char* maker;
    };
    // The split is at the first colon, with the blanks around it dropped, so "A:B:C" is maker "A"
    // and product "B:C". A colon with nothing before it does not split: ":X" stays whole as the
    // product name.
    const NameCase names[] = {
        {"Maker:  Product", "Product", "Maker"},
        {"Maker \t:\tProduct Two", "Product Two", "Maker"},
        {"Product", "Product", ""},
        {":X", ":X", ""},
        {"A:B:C", "B:C", "A"},
        {"Maker:", "", "Maker"},
        {"", "", ""},
        {nullptr, "", ""},
    };
    for (const NameCase& c : names)
    {
        // Both outputs start with old text, which shows that they are overwritten even when the
        // name is null or has no maker.
        Core::CCharString plugin("old"), maker("old");
        Audio::AUHost::SplitComponentName(c.name, plugin, maker);
        EXPECT_STREQ(plugin.GetCString(), c.plugin) << (c.name ? c.name : "null");
        EXPECT_STREQ(maker.GetCString(), c.maker) << (c.name ? c.name : "null");
    }

    struct CategoryCase
    {
        const char* type;
        int32_t category;
        bool accepted;
    };
    // The last two rows are the refused ones: "auou" and the code 0 of an empty text both land in
    // category 14 and are not accepted.
    const CategoryCase categories[] = {
        {"aufx", 2, true}, {"aumf", 2, true}, {"augn", 11, true}, {"aumi", 12, true},
        {"aumu", 10, true}, {"aupn", 13, true}, {"auou", 14, false}, {"", 14, false},
    };
    for (const CategoryCase& c : categories)
    {
        const uint32_t type = FourCharCodeFromText(c.type);
        EXPECT_EQ(Audio::AUHost::GetComponentTypeCategory(type), c.category) << c.type;
        EXPECT_EQ(Audio::AUHost::IsAcceptedComponentType(type), c.accepted) << c.type;
    }
    EXPECT_STREQ(Audio::AUHost::GetComponentsFolder(), "/Library/Audio/Plug-ins/Components");
}

// Null, empty and existing folders all list nothing, and creation returns null for a full identity
// just as for the zero one. The property value tests below build on this: their units can only be
// kept as stored data.
TEST(AUComponents, NoUnitIsEverFound)
{
    EXPECT_TRUE(CAUPluginAdapter::ListComponents(nullptr).empty());
    EXPECT_TRUE(CAUPluginAdapter::ListComponents("").empty());
    EXPECT_TRUE(CAUPluginAdapter::ListComponents("/tmp").empty());
    EXPECT_EQ(CAUPluginAdapter::Create(AUComponentID{}), nullptr);
    EXPECT_EQ(CAUPluginAdapter::Create(AUComponentID{kAUEffect, kSubType, kManufacturer}), nullptr);
}

TEST(AUStateData, KeepsTheSixValuesAndNothingElse)
{
    const AUComponentID id{kAUEffect, kSubType, kManufacturer};
    CMemDataObject original = UnitState(id, true, "class data");
    original.WriteString("unrelated", "dropped");
    CAUStateData kept;
    ASSERT_TRUE(kept.DeSerialize(original));
    // The values are written from a const copy, so this also checks that copying carries the chunk
    // along.
    const CAUStateData copy = kept;
    CMemDataObject written;
    ASSERT_TRUE(copy.Serialize(written));
    EXPECT_FALSE(written.HasValue("unrelated"));
    ExpectSameState(written, UnitState(id, true, "class data"));

    // An incremental reader with only "bypassed" keeps the rest, the chunk included.
    CIncrementalObject onlyBypass;
    onlyBypass.WriteBool("bypassed", false);
    // Five of the six values are absent here and the read still succeeds, because the reader is
    // incremental.
    EXPECT_TRUE(kept.DeSerialize(onlyBypass));
    CMemDataObject after;
    ASSERT_TRUE(kept.Serialize(after));
    EXPECT_EQ(Chunk(after), "class data");
    bool bypassed = true;
    EXPECT_TRUE(after.ReadBool("bypassed", bypassed));
    EXPECT_FALSE(bypassed);

    // A complete reader without the chunk drops it and reports the state incomplete.
    CMemDataObject withoutChunk = UnitState(id, true, "x");
    withoutChunk.RemoveValue("chunk");
    // A false result does not mean that nothing was taken: the values that were present are in
    // place afterwards, as the check of "auId.type" shows.
    EXPECT_FALSE(kept.DeSerialize(withoutChunk));
    EXPECT_FALSE(kept.GetValues().HasValue("chunk"));
    EXPECT_TRUE(kept.GetValues().HasValue("auId.type"));
}

TEST(AUPluginPropertyValue, StateKeyAndRegistration)
{
    CAUPluginPropertyValue value;
    // Loading fails because no unit can be created, yet the value takes over the identity, and the
    // state key is built from it.
    EXPECT_FALSE(value.LoadPlugin(AUComponentID{kAUEffect, kSubType, kManufacturer}, "Name"));
    // The key's order is type, manufacturer, subtype, while AUComponentID lists the subtype
    // second. Changing the order would leave states in existing documents unfound under their key.
    EXPECT_EQ(value.GetStateKey(), "plugin_1635083896_1467513210_1633837924");
    value.LoadPlugin(AUComponentID{0xffffffffu, 1, 0}, "Name");
    // The parts are printed unsigned: 0xffffffff appears as 4294967295 and not as -1.
    EXPECT_EQ(value.GetStateKey(), "plugin_4294967295_0_1");

    // Registration has to come before CreateObjectOfType, which finds the class by its type id.
    ASSERT_TRUE(Audio::PluginHost::RegisterHostingObjectTypes());
    for (const char* interfaceId :
         {Audio::PluginHost::IAudioPluginPropertyValue::kTypeId, DataModel::Objects::IDynamicPropertyValue::kTypeId})
    {
        // The void pointer stands for the interface that was asked for, so it may only be cast
        // back to that one. That is why the two branches below cast and delete through different
        // types.
        void* object = Runtime::CreateObjectOfType(CAUPluginPropertyValue::kTypeId, interfaceId);
        ASSERT_NE(object, nullptr) << interfaceId;
        if (std::string(interfaceId) == Audio::PluginHost::IAudioPluginPropertyValue::kTypeId)
        {
            auto* created = static_cast<Audio::PluginHost::IAudioPluginPropertyValue*>(object);
            EXPECT_EQ(created->GetPlugin(), nullptr);
            EXPECT_STREQ(created->GetTypeId(), CAUPluginPropertyValue::kTypeId);
            EXPECT_NE(created->GetInterface(CAUPluginPropertyValue::kTypeId), nullptr);
            delete created;
        }
        else
            delete static_cast<DataModel::Objects::IDynamicPropertyValue*>(object);
    }
}

TEST(AUPluginPropertyValue, AnEmptyValueWritesNoState)
{
    CAUPluginPropertyValue value;
    CMemDataObject written;
    ASSERT_TRUE(value.Serialize(written));
    EXPECT_TRUE(written.HasValue("ioMap"));
    EXPECT_EQ(ReadText(written, "type"), "au");
    EXPECT_EQ(ReadText(written, "pluginName"), "");
    // Starts as true, so the false checked below must have come from the document.
    bool saved = true;
    EXPECT_TRUE(written.ReadBool("savedState", saved));
    EXPECT_FALSE(saved);
    EXPECT_FALSE(written.HasValue("plugin_0_0_0"));

    CAUPluginPropertyValue reread;
    // The read succeeds without any state because "savedState" is false, so none is expected.
    EXPECT_TRUE(reread.DeSerialize(written));
    EXPECT_EQ(reread.GetPlugin(), nullptr);
    EXPECT_EQ(reread.GetStateData(), nullptr);
}

TEST(AUPluginPropertyValue, AStoredUnitIsKeptAndWrittenBackValueForValue)
{
    const AUComponentID id{kAUEffect, kSubType, kManufacturer};
    CAUPluginPropertyValue source;
    // The load fails here, but the identity and the name stay, which is enough for Serialize to
    // write a document for this unit.
    source.LoadPlugin(id, "Product");
    const std::string key = source.GetStateKey();
    CMemDataObject document;
    ASSERT_TRUE(source.Serialize(document));
    // Replaces the empty state that Serialize stored under this key with a full one of six values.
    document.WriteObject(key.c_str(), CFlatState(UnitState(id, true, "class data")));

    CAUPluginPropertyValue value;
    EXPECT_TRUE(value.DeSerialize(document));
    EXPECT_EQ(value.GetPlugin(), nullptr);
    ASSERT_NE(value.GetStateData(), nullptr);
    EXPECT_TRUE(value.GetComponentID() == id);
    EXPECT_STREQ(value.GetPluginName(), "Product");

    // The clone belongs to the test. It goes through the same checks as the original, so it must
    // carry the identity, name and state as well.
    std::unique_ptr<CAUPluginPropertyValue> copy(dynamic_cast<CAUPluginPropertyValue*>(value.Clone()));
    for (const CAUPluginPropertyValue* v : {&value, copy.get()})
    {
        CMemDataObject written;
        ASSERT_TRUE(v->Serialize(written));
        EXPECT_EQ(ReadText(written, "pluginName"), "Product");
        for (const auto& [name, code] : {std::pair<const char*, uint32_t>{"pluginID.type", kAUEffect},
                                         {"pluginID.subType", kSubType},
                                         {"pluginID.manufacturer", kManufacturer}})
        {
            int32_t read = 0;
            EXPECT_TRUE(written.ReadInt(name, read)) << name;
            EXPECT_EQ(uint32_t(read), code) << name;
        }
        bool saved = false;
        EXPECT_TRUE(written.ReadBool("savedState", saved) && saved);
        ExpectSameState(StoredState(written, key), UnitState(id, true, "class data"));
    }

    // An older document with the state under "plugin" is read; without "savedState" it is incomplete.
    CMemDataObject older;
    ASSERT_TRUE(source.Serialize(older));
    older.RemoveValue(key.c_str());
    older.WriteObject("plugin", CFlatState(UnitState(id, false, "older")));
    CAUPluginPropertyValue fromOlder;
    EXPECT_TRUE(fromOlder.DeSerialize(older));
    CMemDataObject olderWritten;
    ASSERT_TRUE(fromOlder.Serialize(olderWritten));
    // The state was read from "plugin" but is written under the key made of the identity, so
    // saving moves an older document to the newer form.
    EXPECT_EQ(Chunk(StoredState(olderWritten, key)), "older");
    older.RemoveValue("plugin");
    CAUPluginPropertyValue withoutState;
    // The flag still says that a state was saved and neither place holds one, so the read reports
    // false.
    EXPECT_FALSE(withoutState.DeSerialize(older));
    older.RemoveValue("savedState");
    CAUPluginPropertyValue noFlag;
    EXPECT_FALSE(noFlag.DeSerialize(older));

    // Another identity replaces the kept state; the empty state it stored counts as incomplete.
    CMemDataObject other;
    CAUPluginPropertyValue otherSource;
    otherSource.LoadPlugin(AUComponentID{kAUEffect, kSubType + 1, kManufacturer}, "Other");
    ASSERT_TRUE(otherSource.Serialize(other));
    // The result is false, yet the new identity and name are taken over. The count of 0 below
    // shows that nothing of the former unit's state, such as its chunk, stays behind.
    EXPECT_FALSE(value.DeSerialize(other));
    EXPECT_EQ(value.GetComponentID().subType, kSubType + 1);
    EXPECT_STREQ(value.GetPluginName(), "Other");
    EXPECT_EQ(value.GetStateData()->GetValues().GetCount(), 0);
}

// A unit that can be opened (a stand-in here): the same identity applies the state to the loaded unit
// without reloading it, and a changed I/O map sets the unit up again.
class CAUValueWithStandIn : public CAUPluginPropertyValue
{
public:
    // Mutable because CreateAdapter is const and still has to record its calls.
    mutable int32_t creations = 0;
    // Borrowed: the test looks at the unit through this pointer but never deletes it. It points at
    // the newest unit created.
    mutable HostingTest::CTestPlugin* last = nullptr;

protected:
    Audio::Plugin::IAudioPlugin* CreateAdapter(const AUComponentID&) const override
    {
        ++creations;
        last = new HostingTest::CTestPlugin(2, 2, nullptr, "Stand-in Unit");
        return last;
    }
};

TEST(AUPluginPropertyValue, ALoadedUnitIsNotReloadedForItsOwnIdentity)
{
    const AUComponentID id{kAUEffect, kSubType, kManufacturer};
    CAUValueWithStandIn value;
    ASSERT_TRUE(value.LoadPlugin(id, "Stored"));
    // A loaded unit holds its own state, so no stored data is kept beside it, and the name comes
    // from the unit instead of the "Stored" passed in.
    EXPECT_EQ(value.GetStateData(), nullptr);
    EXPECT_STREQ(value.GetPluginName(), "Stand-in Unit");
    Audio::DSP::AudioInitSettings settings;
    settings.sampleRate = 48000;
    settings.maxBlockSize = 256;
    settings.inputCount = 2;
    settings.outputCount = 2;
    value.SetAudioInit(settings);
    // Counted after SetAudioInit, so that only an initialisation caused by the later DeSerialize
    // can raise the number.
    const size_t inits = value.last->processor.inits.size();

    CMemDataObject document;
    ASSERT_TRUE(value.Serialize(document));
    EXPECT_TRUE(document.HasValue(value.GetStateKey().c_str()));
    Audio::DSP::CProcessorIOMap map;
    // The document was written by the value itself, so its identity matches, and the map put in
    // here is the part that was changed.
    map.SetInputsCount(1);
    document.WriteObject("ioMap", map);
    EXPECT_TRUE(value.DeSerialize(document));
    // Still one creation, so last points at the same unit as before, and the rise in its
    // initialisations below comes from setting it up again.
    EXPECT_EQ(value.creations, 1);
    EXPECT_GT(value.last->processor.inits.size(), inits);

    CAUValueWithStandIn other;
    other.LoadPlugin(id, "Stored");
    EXPECT_FALSE(value.IsEqual(other));  // the base never reports two plug-in values equal
}

}  // namespace
