/*
 * Exercises the rules that decide whether a parameter's value and its metadata items are saved and
 * loaded, and the XML that results. The policy combines the metadata entries "persistent",
 * "locked" and "lock_context" with the "ApplicativeContext" attribute of the current operation. A
 * table checks its answers directly against two kinds of metadata store. The fixture then runs the
 * policy through the serializing functions, writing a document and loading it back under different
 * contexts. Metadata and contexts are passed by address, so they have to stay alive while a
 * descriptor or document uses them.
 */
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/NamedAttributes.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/DataModelPersistencyPolicy.h"
#include "datamodel/MetaDataValueSerializer.h"
#include "datamodel/MTSharedMetadata.h"
#include "datamodel/ModelDynamicObjectBuilder.h"
#include "datamodel/StringInfo.h"
#include "tests/datamodel/DataModelTestSupport.h"
#include "tests/datamodel/TestMetadata.h"

using namespace Tarsk;
using namespace Tarsk::DataModel;
using namespace Tarsk::DataModel::Objects;
using namespace Tarsk::Serialization;
using Tarsk::DataModelTests::CTestMetadata;
using Tarsk::DataModelTests::CTestXmlDocument;
using Tarsk::DataModelTests::MakeContext;

namespace
{

// Stands for a null context pointer, as distinct from a context that exists but lacks the
// attribute. The table expects both to leave a lock without effect.
constexpr const char* kNoContext = nullptr;
constexpr const char* kContextWithoutApplicative = "";  // a context that does not name a purpose

struct SPolicyCase
{
    const char* label;
    bool hasMetadata;
    // An empty optional means that the entry is not added at all, which differs from an entry
    // holding 0: a missing "persistent" allows saving, a 0 forbids it.
    std::optional<double> persistent;
    std::optional<double> locked;
    const char* lockContext;         // null: no "lock_context" entry
    const char* applicativeContext;  // kNoContext: no context at all
    bool write;
    // Differs from write only through a lock: a locked value is still saved, but not overwritten
    // on loading.
    bool read;
    bool writeLockedItem;  // ShouldSerializeMetaDataValue("locked"), also the reading answer
};

// Reading the rows: "persistent" 0 blocks both directions while 0.5 counts as set, but "locked"
// 0.5 does not lock. A lock applies in the contexts listed in "lock_context", or in Preset when
// that entry is missing. The last column depends on the context alone: with metadata present, the
// "locked" item is left out wherever a lock would apply, even if its value is 0 or it does not
// exist.
const SPolicyCase kPolicyCases[] = {
    {"no metadata", false, {}, {}, nullptr, "Preset", true, true, true},
    {"empty metadata", true, {}, {}, nullptr, "Preset", true, true, false},
    {"persistent 0", true, 0.0, {}, nullptr, "Undo", false, false, true},
    {"persistent 0.5", true, 0.5, {}, nullptr, "Preset", true, true, false},
    {"persistent 1", true, 1.0, {}, nullptr, kNoContext, true, true, true},
    {"locked in Preset", true, {}, 1.0, nullptr, "Preset", true, false, false},
    {"locked, Undo", true, {}, 1.0, nullptr, "Undo", true, true, true},
    {"locked, no context", true, {}, 1.0, nullptr, kNoContext, true, true, true},
    {"locked, no applicative", true, {}, 1.0, nullptr, kContextWithoutApplicative, true, true, true},
    {"locked 0.5", true, {}, 0.5, nullptr, "Preset", true, true, false},
    {"locked 0", true, {}, 0.0, nullptr, "Preset", true, true, false},
    {"lock_context Undo, Preset", true, {}, 1.0, "Undo", "Preset", true, true, true},
    {"lock_context Undo, Undo", true, {}, 1.0, "Undo", "Undo", true, false, false},
    {"both contexts, Undo", true, {}, 1.0, "Preset;Undo", "Undo", true, false, false},
    {"both contexts, Preset", true, {}, 1.0, "Preset;Undo", "Preset", true, false, false},
    {"whole items only", true, {}, 1.0, "Presets;XUndo", "Preset", true, true, true},
    {"persistent 0 wins over lock", true, 0.0, 1.0, "Undo", "Preset", false, false, true},
};

// A parameter descriptor whose default is the value (the shared metadata's entries start at it).
CParamInfo EntryInfo(double value)
{
    // The range is far wider than the 0 to 1 the table uses, so no limit can alter an entry.
    CParamInfo info;
    info.SetMin(-1e9);
    info.SetMax(1e9);
    info.SetDefault(value);
    return info;
}

// The same entries in the plain test store and in shared thread-safe metadata, which the policy and the
// serializers read through a path of their own.
struct SBothMetadata
{
    CTestMetadata plain;
    CMTSharedMetadata shared;

    // The plain store takes writability as a flag, the shared one through a choice of method. Both
    // have to receive the same entries, or a failure would show different data and not a different
    // reading path.
    void AddParam(const char* name, double value, bool writable)
    {
        plain.AddParam(name, value, writable);
        if (writable)
            shared.AddParam(name, EntryInfo(value));
        else
            shared.AddConstParam(name, EntryInfo(value));
    }
    void AddString(const char* name, const char* text)
    {
        plain.AddString(name, text);
        shared.AddString(name, CStringInfo(name, "", text));
    }
};

}  // namespace

TEST(PersistencyPolicyTest, DecisionsByMetadataAndContext)
{
    const IDataModelPersistencyPolicy& policy = CDataModelPersistencyPolicy::GetInstance();
    EXPECT_EQ(&CDataModelPersistencyPolicy::GetInstance(), &policy);

    for (const SPolicyCase& c : kPolicyCases)
        for (bool sharedMetadata : {false, true})
    {
        // Built anew for each combination, so no entry carries over, and declared before the
        // descriptor that will point into it.
        SBothMetadata both;
        if (c.persistent)
            both.AddParam("persistent", *c.persistent, true);
        // Added read-only while "persistent" is writable, so the policy is shown to read both
        // kinds.
        if (c.locked)
            both.AddParam("locked", *c.locked, false);
        if (c.lockContext)
            both.AddString("lock_context", c.lockContext);
        // Both branches need one common type, so one is cast to the shared interface and the other
        // converts to it. The reference refers to the chosen store itself.
        const Runtime::IClonableNamedObjectsFactory& metadata =
            sharedMetadata ? static_cast<const Runtime::IClonableNamedObjectsFactory&>(both.shared) : both.plain;
        CParamInfo info;
        if (c.hasMetadata)
            info.SetMetadata(&metadata);
        const std::string label = std::string(c.label) + (sharedMetadata ? ", shared" : "");

        // Three states are built: a context with the attribute, one holding only an unrelated
        // attribute, and a null pointer.
        Containers::CNamedAttributes context;
        if (c.applicativeContext && *c.applicativeContext)
            context.SetValue("ApplicativeContext", c.applicativeContext);
        else if (c.applicativeContext)
            context.SetValue("Other", "x");
        const Containers::IConstNamedAttributes* contextPointer = c.applicativeContext ? &context : nullptr;

        EXPECT_EQ(policy.ShouldSerializeValue(contextPointer, &info), c.write) << label;
        EXPECT_EQ(policy.ShouldDeSerializeValue(contextPointer, &info), c.read) << label;
        // The item functions take the store itself and not a descriptor, so a missing store is
        // passed as null.
        const Runtime::INamedObjectsFactory* store = c.hasMetadata ? &metadata : nullptr;
        EXPECT_EQ(policy.ShouldSerializeMetaDataValue(contextPointer, store, "locked"), c.writeLockedItem) << label;
        EXPECT_EQ(policy.ShouldDeSerializeMetaDataValue(contextPointer, store, "locked"), c.writeLockedItem) << label;
        // Other items are always written and read.
        EXPECT_TRUE(policy.ShouldSerializeMetaDataValue(contextPointer, store, "persistent")) << label;
        EXPECT_TRUE(policy.ShouldDeSerializeMetaDataValue(contextPointer, store, "lock_context")) << label;
    }
    // Without a descriptor and a context nothing can forbid the operation, so both answers are
    // true.
    EXPECT_TRUE(policy.ShouldSerializeValue(nullptr, nullptr));
    EXPECT_TRUE(policy.ShouldDeSerializeValue(nullptr, nullptr));
}

namespace
{

class MetaDataSerializationTest : public ::testing::Test
{
protected:
    MetaDataSerializationTest()
    {
        m_gain.GetInfo().SetMax(1);
        m_gain.GetInfo().SetDefault(0.5);
        // The value differs from the default 0.5, so a value that was loaded cannot be mistaken
        // for one that was reset.
        m_gain.SetValue(0.25);
        m_object.reset(CModelDynamicObjectBuilder().CreateParamDynamicObject(&m_gain, false));
    }

    // Attached by address, so a later change to the test's metadata takes effect in the next
    // Write.
    void Attach(const CTestMetadata& metadata) { m_gain.GetInfo().SetMetadata(&metadata, 0); }

    std::string Write(const char* applicativeContext, bool expectedResult = true)
    {
        Containers::CNamedAttributes context = MakeContext(applicativeContext);
        CTestXmlDocument document;
        document.SetContext(&context);
        EXPECT_EQ(SerializeValueWithMetaData(document, "gain", m_object.get(), m_policy), expectedResult);
        // The context is a local that the document only points to, so it is detached once writing
        // is done.
        document.SetContext(nullptr);
        return document.PrintBody();
    }

    // Declared before m_object, which works on this parameter by address, and so destroyed after
    // it.
    CCaptureParam m_gain;
    std::unique_ptr<Runtime::IDynamicObject> m_object;
    const IDataModelPersistencyPolicy* m_policy = &CDataModelPersistencyPolicy::GetInstance();
};

}  // namespace

TEST_F(MetaDataSerializationTest, WrittenLayouts)
{
    EXPECT_EQ(Write(nullptr), "<Preset gain=\"0.25\"/>");  // no metadata: no ".meta"

    CTestMetadata metadata;
    metadata.AddParam("persistent", 1);
    metadata.AddString("lock_context", "Undo");
    Attach(metadata);
    // The value is an attribute of the parent, and its items are attributes of a child named after
    // it with ".meta" added, in the order they were added to the store.
    EXPECT_EQ(Write(nullptr), "<Preset gain=\"0.25\"><gain.meta persistent=\"1\" lock_context=\"Undo\"/></Preset>");

    // Refused by the policy: only the ".meta" object, and the write still counts as done.
    metadata.FindParam("persistent")->SetValue(0);
    // The items are decided apart from the value, so "persistent" 0 is itself saved while the gain
    // is not.
    EXPECT_EQ(Write("Preset"), "<Preset><gain.meta persistent=\"0\" lock_context=\"Undo\"/></Preset>");
}

TEST_F(MetaDataSerializationTest, NoMetaObjectWhenEveryItemIsLeftOut)
{
    CTestMetadata metadata;
    metadata.AddParam("locked", 1);         // refused in its lock context
    metadata.AddParam("fixed", 3, false);  // read-only: no value serializer
    Attach(metadata);
    // No "lock_context" is present, so Preset is the lock context and the "locked" item is left
    // out. With "fixed" left out too, no empty element is written. The gain still is, as a lock
    // only stops loading.
    EXPECT_EQ(Write("Preset"), "<Preset gain=\"0.25\"/>");
    EXPECT_EQ(Write("Undo"), "<Preset gain=\"0.25\"><gain.meta locked=\"1\"/></Preset>");
}

TEST_F(MetaDataSerializationTest, ItemWithMetadataOfItsOwnNestsIt)
{
    CTestMetadata inner;
    inner.AddString("note", "x");
    CTestMetadata metadata;
    // An item is written like any other value, so metadata attached to it yields a ".meta" child
    // inside its parent's.
    metadata.AddParam("persistent", 1).GetInfo().SetMetadata(&inner, 0);
    Attach(metadata);
    EXPECT_EQ(Write(nullptr),
              "<Preset gain=\"0.25\"><gain.meta persistent=\"1\"><persistent.meta note=\"x\"/></gain.meta></Preset>");
}

TEST_F(MetaDataSerializationTest, LockedValueKeptWhenLoadingAPresetOnly)
{
    CTestMetadata metadata;
    // Read-only, so it is not written. The lock that applies on loading therefore comes from the
    // live metadata, not from the document.
    metadata.AddParam("locked", 1, false);
    Attach(metadata);
    const std::string saved = Write("Preset");

    struct SCase
    {
        const char* context;
        double expected;
    };
    // 1 is the live value set before each load and means it was kept; 0.25 is the saved value and
    // means it was replaced.
    const SCase cases[] = {{"Preset", 1}, {"Undo", 0.25}, {nullptr, 0.25}};
    for (const SCase& c : cases)
    {
        m_gain.SetValue(1);
        CTestXmlDocument document;
        ASSERT_TRUE(document.ParseText(saved));
        Containers::CNamedAttributes context = MakeContext(c.context);
        document.SetContext(&context);
        // A value held back by its lock still counts as success; the unchanged gain is the only
        // sign of it.
        EXPECT_TRUE(DeSerializeValueWithMetaData(document, "gain", m_object.get(), m_policy));
        EXPECT_EQ(m_gain.GetValue(), c.expected) << (c.context ? c.context : "none");
        document.SetContext(nullptr);
    }
}

TEST_F(MetaDataSerializationTest, LockContextUndoRestoresFromPresetsOnly)
{
    CTestMetadata metadata;
    metadata.AddParam("locked", 1, false);
    // Replaces the implied Preset and does not add to it: now Undo keeps the live value 1, while
    // Preset loads 0.25.
    metadata.AddString("lock_context", "Undo");
    Attach(metadata);
    const std::string saved = Write("Undo");

    struct SCase
    {
        const char* context;
        double expected;
    };
    const SCase cases[] = {{"Preset", 0.25}, {"Undo", 1}};
    for (const SCase& c : cases)
    {
        m_gain.SetValue(1);
        CTestXmlDocument document;
        ASSERT_TRUE(document.ParseText(saved));
        Containers::CNamedAttributes context = MakeContext(c.context);
        document.SetContext(&context);
        EXPECT_TRUE(DeSerializeValueWithMetaData(document, "gain", m_object.get(), m_policy));
        EXPECT_EQ(m_gain.GetValue(), c.expected) << c.context;
        document.SetContext(nullptr);
    }
}

TEST_F(MetaDataSerializationTest, MetadataItemsReadBackAndResetWhenAbsent)
{
    CTestMetadata metadata;
    // Writable this time, so the item can be saved and read back.
    metadata.AddParam("locked", 1);
    metadata.AddString("lock_context", "Undo");
    Attach(metadata);
    // Written without a purpose in the context, because Preset would refuse the "locked" item if
    // "lock_context" did not name another one.
    const std::string saved = Write(nullptr);

    CCaptureParam& locked = *metadata.FindParam("locked");
    CCaptureString& lockContext = *metadata.FindString("lock_context");
    // Both items are moved away from what was saved, so finding 1 and "Undo" again proves that
    // they came from the document.
    locked.SetValue(0);
    lockContext.SetValue("Other");
    CTestXmlDocument document;
    ASSERT_TRUE(document.ParseText(saved));
    // A null policy means no rule is consulted, so the lock that was just read cannot hold
    // anything back.
    EXPECT_TRUE(DeSerializeValueWithMetaData(document, "gain", m_object.get(), nullptr));
    EXPECT_EQ(locked.GetValue(), 1);
    EXPECT_STREQ(lockContext.GetValue(), "Undo");

    // A state without ".meta": incremental keeps the items, complete resets them to their defaults.
    CTestXmlDocument bare;
    ASSERT_TRUE(bare.ParseText("<Preset gain=\"0.75\"/>"));
    // A view on the same document, so the two loads differ only in mode. The incremental one has
    // to run first, because the complete one wipes the items it checks.
    auto incremental = bare.IncrementalView();
    EXPECT_TRUE(DeSerializeValueWithMetaData(incremental, "gain", m_object.get(), nullptr));
    EXPECT_EQ(locked.GetValue(), 1);
    EXPECT_STREQ(lockContext.GetValue(), "Undo");
    EXPECT_EQ(m_gain.GetValue(), 0.75);

    EXPECT_TRUE(DeSerializeValueWithMetaData(bare, "gain", m_object.get(), nullptr));
    // The 1 passed to AddParam is only the starting value in this store; the default is 0, and
    // that is what a reset restores. The string falls back to empty in the same way.
    EXPECT_EQ(locked.GetValue(), 0);
    EXPECT_STREQ(lockContext.GetValue(), "");
}
