/*
 * Exercises a store of named metadata entries that share one mutex and can be attached to
 * parameter descriptors. Entries are created from a copied descriptor and then reached by name
 * through TNamedObject proxies, which fail for a writable interface on a read-only entry. A
 * descriptor clones the metadata it is given, so a test has to fill the store before it calls
 * SetMetadata. The later tests follow the entries into the persistency policy and the value
 * serializers, compare two serializer paths with each other, and use proxies from several threads.
 */
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "datamodel/CaptureObjects.h"
#include "datamodel/DataModelPersistencyPolicy.h"
#include "datamodel/MTSharedMetadata.h"
#include "datamodel/MetaDataValueSerializer.h"
#include "datamodel/ModelDynamicObjectBuilder.h"
#include "datamodel/NamedObject.h"
#include "datamodel/NamedObjectsFactoryAggregate.h"
#include "math/Constant.h"
#include "tests/datamodel/DataModelTestSupport.h"
#include "tests/datamodel/TestMetadata.h"

using namespace Tarsk;
using namespace Tarsk::DataModel;
using namespace Tarsk::DataModel::Objects;
using namespace Tarsk::Serialization;
using Tarsk::DataModelTests::CTestXmlDocument;
using Tarsk::DataModelTests::MakeContext;

namespace
{

// The iterator belongs to the caller, hence the delete, and a null iterator counts as no names.
// Order and duplicates are kept, which the aggregate test relies on.
std::vector<std::string> StoredNames(const Runtime::INamedObjectsFactory& store)
{
    std::vector<std::string> result;
    Containers::IConstValueIterator<const char*>* names = store.CreateNamesIterator();
    if (!names)
        return result;
    for (names->First(); !names->IsDone(); names->Next())
        result.push_back(names->GetCurrent());
    delete names;
    return result;
}

// The converter hands out an array that the caller must free with delete[], so the text is copied
// first. A pointer left null gives an empty string.
std::string ValueTextOf(const IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText()->ValueToText(&text, value);
    std::string result(text ? text : "");
    delete[] text;
    return result;
}

}  // namespace

TEST(SharedMetadataTest, ReadOnlyLockedEntry)
{
    CMTSharedMetadata metadata;
    EXPECT_TRUE(StoredNames(metadata).empty());  // a fresh store's walk is done at once
    // Without an argument the entry is read-only and starts at 1. With one, as in the next test,
    // it is writable and starts at the given value.
    ASSERT_NE(metadata.AddLockedParam(), nullptr);

    Runtime::TNamedObject<IConstCaptureParam> locked(&metadata, "locked");
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->GetValue(), 1);
    EXPECT_STREQ(locked->GetInfo().GetName(), "Locked");
    EXPECT_STREQ(locked->GetInfo().GetComment(), "Item is Locked when loading presets");
    EXPECT_EQ(locked->GetInfo().GetType(), static_cast<uint32_t>(kParamTypeBoolean));
    EXPECT_EQ(ValueTextOf(locked->GetInfo(), 1), "On");

    // A proxy tests false when the entry does not offer the requested interface. Both ways to
    // change the value are closed here: the setter interface and the one for serialization.
    EXPECT_FALSE(Runtime::TNamedObject<ICaptureParam>(&metadata, "locked"));
    EXPECT_FALSE(Runtime::TNamedObject<IValueSerializable>(&metadata, "locked", kIValueSerializableId));
    EXPECT_FALSE(Runtime::TNamedObject<IConstCaptureParam>(&metadata, "missing"));
    EXPECT_EQ(StoredNames(metadata), std::vector<std::string>{"locked"});
}

TEST(SharedMetadataTest, WritableEntriesAreSharedByTheirProxies)
{
    CMTSharedMetadata metadata;
    // This is the stored entry itself and not a proxy, so it shows whether a write through a proxy
    // reached the store.
    CMTCaptureParam* entry = metadata.AddLockedParam(false);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetValue(), 0);
    // The entry uses the store's own mutex, so holding that mutex covers several calls on the
    // entry. The threading test below depends on this.
    EXPECT_EQ(entry->GetLock(), &metadata.GetLock());
    EXPECT_EQ(metadata.AddLockedParam(true), nullptr);  // the name is taken: the first entry stays

    {
        // The writer ends with this scope, so the value read afterwards has to come from the entry
        // and not from a proxy that is still alive.
        Runtime::TNamedObject<ICaptureParam> writer(&metadata, "locked");
        ASSERT_TRUE(writer);
        EXPECT_STREQ(writer->GetInfo().GetComment(), "If true, item is Locked when loading presets");
        writer->SetValue(1);
    }
    Runtime::TNamedObject<IConstCaptureParam> reader(&metadata, "locked");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->GetValue(), 1);
    EXPECT_EQ(entry->GetValue(), 1);

    CMTCaptureString* context = metadata.AddLockContext("Preset");
    ASSERT_NE(context, nullptr);
    Runtime::TNamedObject<IConstCaptureString> text(&metadata, "lock_context");
    ASSERT_TRUE(text);
    EXPECT_STREQ(text->GetValue(), "Preset");
    EXPECT_STREQ(text->GetInfo().GetName(), "Lock Context");
}

TEST(SharedMetadataTest, AddCopiesTheDescriptorAndStartsAtItsDefault)
{
    CMTSharedMetadata metadata;
    // The default 3 is neither zero nor one of the limits, so an entry that starts at 3 can only
    // have taken it from the default.
    CParamInfo info(kParamTypeReal, "Amount", "dB", "", nullptr, -10, 10, 3);
    CMTCaptureParam* amount = metadata.AddParam("amount", info);
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->GetValue(), 3);
    EXPECT_STREQ(amount->GetInfo().GetUnit(), "dB");
    info.SetMax(1);  // the entry keeps its own copy
    EXPECT_EQ(amount->GetInfo().GetMax(), 10);

    CCurveInfo curveInfo;
    // The function is a temporary, so the descriptor has to keep a copy for the later Evaluate
    // calls to work.
    curveInfo.SetDefaultFunction(Math::CConstantFunction(4));
    CMTCaptureCurve* curve = metadata.AddConstCurve("curve", curveInfo);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetValue().Evaluate(0), 4);
    EXPECT_FALSE(Runtime::TNamedObject<ICaptureCurve>(&metadata, "curve"));
    Runtime::TNamedObject<IConstCaptureCurve> curveProxy(&metadata, "curve");
    ASSERT_TRUE(curveProxy);
    EXPECT_EQ(curveProxy->GetValue().Evaluate(0), 4);

    // These descriptors are temporaries as well and are gone after the statement, which is why
    // each Add call has to copy.
    EXPECT_NE(metadata.AddSurface("surface", CSurfaceInfo()), nullptr);
    EXPECT_NE(metadata.AddCustomProperty("property", CCustomPropertyInfo()), nullptr);
    EXPECT_NE(metadata.AddConstString("note", CStringInfo("Note", "", "hello")), nullptr);
    Runtime::TNamedObject<IConstCaptureString> note(&metadata, "note");
    ASSERT_TRUE(note);
    EXPECT_STREQ(note->GetValue(), "hello");
}

TEST(SharedMetadataTest, CloneIsIndependent)
{
    CMTSharedMetadata source;
    source.AddLockedParam(false)->SetValue(1);
    source.AddLockContext("Undo");
    CParamInfo fixedInfo(kParamTypeReal, "Fixed", "", "", nullptr, 0, 10, 2);
    // Read-only concerns the proxies: the pointer returned to the creator still writes. The value
    // 7 differs from the default 2, so the clone shows whether it copied the value or started
    // afresh.
    source.AddConstParam("fixed", fixedInfo)->SetValue(7);

    std::unique_ptr<Runtime::IClonableNamedObjectsFactory> clone(source.Clone());
    {
        Runtime::TNamedObject<ICaptureParam> locked(clone.get(), "locked");
        ASSERT_TRUE(locked);  // writable in the clone too
        EXPECT_EQ(locked->GetValue(), 1);
        // The source has to stay at 1 after this write; sharing an entry between the two stores
        // would turn it into 0.
        locked->SetValue(0);
    }
    Runtime::TNamedObject<IConstCaptureParam> sourceLocked(&source, "locked");
    EXPECT_EQ(sourceLocked->GetValue(), 1);

    Runtime::TNamedObject<IConstCaptureParam> fixed(clone.get(), "fixed");
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->GetValue(), 7);  // the current value, not the default
    EXPECT_FALSE(Runtime::TNamedObject<ICaptureParam>(clone.get(), "fixed"));  // still read-only
    Runtime::TNamedObject<IConstCaptureString> context(clone.get(), "lock_context");
    ASSERT_TRUE(context);
    EXPECT_STREQ(context->GetValue(), "Undo");

    // A descriptor stores its own clone.
    CParamInfo described;
    described.SetMetadata(&source);
    ASSERT_NE(described.GetMetadata(), nullptr);
    EXPECT_NE(described.GetMetadata(), &source);
    // The lookup goes through the descriptor's own clone, which must carry the 1 that was set on
    // the source.
    Runtime::TNamedObject<IConstCaptureParam> copied(described.GetMetadata(), "locked");
    EXPECT_EQ(copied->GetValue(), 1);
}

TEST(SharedMetadataTest, AggregateIsAskedFirstAndClonedAlong)
{
    // Neither new object is deleted in this test: the extra store is handed to the aggregate, and
    // the aggregate to the metadata.
    auto* extra = new DataModelTests::CTestMetadata;
    extra->AddParam("persistent", 0);
    // Has the same name as the store's own entry but the value 0 instead of 1, so the value read
    // tells which of the two answered.
    extra->AddParam("locked", 0);
    auto* aggregate = new CNamedObjectsFactoryAggregate;
    aggregate->AddFactory(extra);

    CMTSharedMetadata metadata;
    metadata.AddLockedParam();
    metadata.SetAggregate(aggregate);
    // The aggregate's names come first, sorted although "persistent" was added before "locked",
    // and the store's own follow. The walk does not merge duplicates, so "locked" appears twice.
    EXPECT_EQ(StoredNames(metadata), (std::vector<std::string>{"locked", "persistent", "locked"}));

    Runtime::TNamedObject<IConstCaptureParam> locked(&metadata, "locked");
    EXPECT_EQ(locked->GetValue(), 0);  // the aggregate answers first
    Runtime::TNamedObject<IConstCaptureParam> persistent(&metadata, "persistent");
    ASSERT_TRUE(persistent);

    // The name "persistent" exists in the aggregate alone, so finding it in the clone proves that
    // the aggregate was cloned too.
    std::unique_ptr<Runtime::IClonableNamedObjectsFactory> clone(metadata.Clone());
    Runtime::TNamedObject<IConstCaptureParam> clonedPersistent(clone.get(), "persistent");
    ASSERT_TRUE(clonedPersistent);
    EXPECT_EQ(clonedPersistent->GetValue(), 0);
}

TEST(SharedMetadataTest, PolicyReadsTheStockEntries)
{
    const CDataModelPersistencyPolicy& policy = CDataModelPersistencyPolicy::GetInstance();
    CMTSharedMetadata metadata;
    metadata.AddLockedParam();
    CParamInfo info;
    info.SetMetadata(&metadata);

    Containers::CNamedAttributes preset = MakeContext("Preset");
    Containers::CNamedAttributes undo = MakeContext("Undo");
    // The entry "locked" is 1 and there is no "lock_context", in which case the lock holds for
    // Preset and not for Undo.
    EXPECT_FALSE(policy.ShouldDeSerializeValue(&preset, &info));
    EXPECT_TRUE(policy.ShouldDeSerializeValue(&undo, &info));

    // Naming Undo as the lock context swaps both answers: the lock now holds there and no longer
    // for Preset.
    CMTSharedMetadata undoOnly;
    undoOnly.AddLockedParam(true);
    undoOnly.AddLockContext("Undo");
    // Replaces the metadata set before. Both entries are added first, because the descriptor keeps
    // a clone that later additions would not reach.
    info.SetMetadata(&undoOnly);
    EXPECT_TRUE(policy.ShouldDeSerializeValue(&preset, &info));
    EXPECT_FALSE(policy.ShouldDeSerializeValue(&undo, &info));
}

TEST(SharedMetadataTest, ValuesWithSharedMetadataRoundTrip)
{
    CMTSharedMetadata metadata;
    metadata.AddLockedParam(true);
    metadata.AddLockContext("Undo");
    CCaptureParam gain;
    gain.GetInfo().SetMax(1);
    gain.GetInfo().SetMetadata(&metadata);
    gain.SetValue(0.25);
    std::unique_ptr<Runtime::IDynamicObject> object(CModelDynamicObjectBuilder().CreateParamDynamicObject(&gain, false));
    const IDataModelPersistencyPolicy* policy = &CDataModelPersistencyPolicy::GetInstance();

    // In its lock context the "locked" item is neither written nor read.
    Containers::CNamedAttributes undo = MakeContext("Undo");
    CTestXmlDocument saved;
    saved.SetContext(&undo);
    EXPECT_TRUE(SerializeValueWithMetaData(saved, "gain", object.get(), policy));
    saved.SetContext(nullptr);
    // The lock does not stop the value itself from being written. Of the two metadata entries,
    // "lock_context" alone appears.
    EXPECT_EQ(saved.PrintBody(), "<Preset gain=\"0.25\"><gain.meta lock_context=\"Undo\"/></Preset>");

    struct SCase
    {
        const char* context;
        double expected;
    };
    // The saved text names Undo as its lock context. Reading in Preset therefore loads 0.25, while
    // reading in Undo meets the lock and leaves the 1 that was set before.
    const SCase cases[] = {{"Preset", 0.25}, {"Undo", 1}};
    for (const SCase& c : cases)
    {
        // Differs from the saved 0.25, so a value that was skipped can be told from one that was
        // read.
        gain.SetValue(1);
        CTestXmlDocument document;
        ASSERT_TRUE(document.ParseText(saved.Print()));
        Containers::CNamedAttributes context = MakeContext(c.context);
        document.SetContext(&context);
        // A value held back by the lock is no failure: the call returns true in both cases.
        EXPECT_TRUE(DeSerializeValueWithMetaData(document, "gain", object.get(), policy));
        // The context is declared after the document and so destroyed before it. Clearing the
        // pointer keeps the document from holding a dangling one.
        document.SetContext(nullptr);
        EXPECT_EQ(gain.GetValue(), c.expected) << c.context;
    }
}

namespace
{

// One row of the comparison below: which entries the metadata gets and how they start. Transcript
// builds a new store from it on each call.
struct SSharedSetup
{
    const char* label;
    // False selects AddLockedParam without an argument, whose entry starts at 1, so a row with
    // false here has to set the next field to true.
    bool lockedWritable;
    bool locked;
    const char* lockContext;  // null: no "lock_context" entry
    double persistent;        // negative: no "persistent" entry
};

// A policy of another class with the standard answers: asked through its interface, under no shortcut.
class CSamePolicy : public CDataModelPersistencyPolicy
{
};

// What a value with shared metadata writes and then reads back, in the given contexts. With an empty
// aggregate installed the serializers take the general path, through proxies of the entries.
std::string Transcript(const SSharedSetup& setup, bool general, const IDataModelPersistencyPolicy* policy,
                       const char* writeContext, const char* readContext)
{
    CMTSharedMetadata metadata;
    CMTCaptureParam* locked = setup.lockedWritable ? metadata.AddLockedParam(setup.locked) : metadata.AddLockedParam();
    CMTCaptureString* lockContext = setup.lockContext ? metadata.AddLockContext(setup.lockContext) : nullptr;
    if (setup.persistent >= 0)
    {
        CParamInfo info;
        info.SetMax(1);
        info.SetDefault(setup.persistent);
        metadata.AddConstParam("persistent", info);
    }
    // Has to come before SetMetadata. The descriptor clones the store together with its aggregate,
    // so one installed later would not reach gain, and both runs would take the same path.
    if (general)
        metadata.SetAggregate(new CNamedObjectsFactoryAggregate);
    CCaptureParam gain;
    gain.GetInfo().SetMax(1);
    gain.GetInfo().SetMetadata(&metadata);
    gain.SetValue(0.25);
    std::unique_ptr<Runtime::IDynamicObject> object(CModelDynamicObjectBuilder().CreateParamDynamicObject(&gain, false));

    std::string transcript;
    const auto note = [&](const char* step) {
        transcript += std::string(step) + ": gain " + std::to_string(gain.GetValue()) + ", locked " +
                      std::to_string(locked->GetValue()) + ", lock_context " +
                      (lockContext ? lockContext->GetValue() : "-") + "\n";
    };
    Containers::CNamedAttributes written = MakeContext(writeContext);
    CTestXmlDocument saved;
    saved.SetContext(&written);
    // The result goes into the transcript as a word, so success on one path and refusal on the
    // other counts as a difference even when the printed text is equal.
    transcript += SerializeValueWithMetaData(saved, "gain", object.get(), policy) ? "written " : "refused ";
    saved.SetContext(nullptr);
    transcript += saved.PrintBody() + "\n";

    // The first text is what this run has just written. The second holds a value without any
    // metadata element, whatever the setup says.
    const std::string texts[] = {saved.Print(), "<Preset gain=\"0.75\"/>"};
    for (const std::string& text : texts)
    {
        // Neither text holds 1 for gain, as they carry 0.25 and 0.75, so a gain that was not read
        // shows up as 1.
        gain.SetValue(1);
        locked->SetValue(setup.locked ? 0 : 1);
        if (lockContext)
            lockContext->SetValue("Other");
        CTestXmlDocument document;
        if (!document.ParseText(text))
            return "unreadable";
        Containers::CNamedAttributes read = MakeContext(readContext);
        document.SetContext(&read);
        transcript += DeSerializeValueWithMetaData(document, "gain", object.get(), policy) ? "read " : "not read ";
        document.SetContext(nullptr);
        note("complete");
        // The same document is read a second time through its incremental view, after gain is set
        // back to 1. The return value is dropped here; the recorded state is what gets compared.
        auto incremental = document.IncrementalView();
        gain.SetValue(1);
        DeSerializeValueWithMetaData(incremental, "gain", object.get(), policy);
        note("incremental");
    }
    return transcript;
}

}  // namespace

// Shared metadata is written and read through a path of its own (its mutex taken once for a value, the
// standard policy answering under it): what it writes and reads is what the general path does.
TEST(SharedMetadataTest, TheDirectPathWritesAndReadsAsTheProxiesDo)
{
    // Six setups, three policies and nine pairs of contexts make 324 comparisons. The label and
    // contexts streamed after a failure identify the combination.
    const SSharedSetup setups[] = {
        {"unlocked", true, false, nullptr, -1},          {"locked", true, true, nullptr, -1},
        {"locked for undo", true, true, "Undo", -1},      {"read-only lock", false, true, "Preset;Undo", -1},
        {"not persistent", true, true, nullptr, 0},       {"persistent", true, false, "Undo", 1},
    };
    const CSamePolicy same;
    // The null policy checks that the two paths also agree when there is no policy to ask.
    const IDataModelPersistencyPolicy* policies[] = {&CDataModelPersistencyPolicy::GetInstance(), &same, nullptr};
    const char* contexts[] = {"Preset", "Undo", nullptr};
    for (const SSharedSetup& setup : setups)
        for (const IDataModelPersistencyPolicy* policy : policies)
            for (const char* writeContext : contexts)
                for (const char* readContext : contexts)
                {
                    // Both calls build their store, parameter and documents anew, so nothing
                    // carries over between them and the flag is the one thing that differs.
                    const std::string direct = Transcript(setup, false, policy, writeContext, readContext);
                    EXPECT_EQ(direct, Transcript(setup, true, policy, writeContext, readContext))
                        << setup.label << ", written in " << (writeContext ? writeContext : "none") << ", read in "
                        << (readContext ? readContext : "none") << (policy == &same ? ", same policy" : "")
                        << (policy ? "" : ", no policy");
                }
}

TEST(SharedMetadataTest, ProxiesOfSeveralThreadsRunUnderTheMutex)
{
    CMTSharedMetadata metadata;
    // The maximum lies far above the expected total of 800, so limiting the value to its range
    // cannot affect the count.
    CParamInfo info(kParamTypeReal, "Count", "", "", nullptr, 0, 1e9, 0);
    metadata.AddParam("count", info);

    constexpr int kThreads = 4;
    constexpr int kRuns = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&metadata] {
            for (int i = 0; i < kRuns; ++i)
            {
                // The proxy is created before the lock is taken and destroyed after it is
                // released, since locals go in reverse order. The store thus has to cope with
                // threads creating and releasing proxies at the same time.
                Runtime::TNamedObject<ICaptureParam> count(&metadata, "count");
                // Read-modify-write under the mutex, which is recursive for the proxy's own calls.
                Core::CAutoLock lock(metadata.GetLock());
                // Without the lock around both calls, two threads could read 5 and both write 6,
                // which would lose one increment.
                count->SetValue(count->GetValue() + 1);
            }
        });
    }
    // Clones are made and dropped while the threads are writing, so Clone has to work against
    // concurrent changes and must leave the count alone.
    for (int i = 0; i < kRuns; ++i)
        std::unique_ptr<Runtime::IClonableNamedObjectsFactory>(metadata.Clone());
    for (std::thread& thread : threads)
        thread.join();
    Runtime::TNamedObject<IConstCaptureParam> count(&metadata, "count");
    // All threads are joined, so the total is final: 4 * 200 = 800. A double holds such whole
    // numbers exactly, which allows the comparison without a tolerance.
    EXPECT_EQ(count->GetValue(), kThreads * kRuns);
}

TEST(SharedMetadataTest, TheSharedKindIsRecognisedAsDynamicCastRecognisesIt)
{
    // Shared metadata, a class derived from it, and another kind of metadata.
    class CDerivedMetadata : public CMTSharedMetadata
    {
    };
    CMTSharedMetadata shared;
    CDerivedMetadata derived;
    Tarsk::DataModelTests::CTestMetadata other;
    // The null entry stands for a descriptor without metadata: the function has to accept it and
    // return null.
    const Runtime::INamedObjectsFactory* factories[] = {&shared, &derived, &other, nullptr};
    for (const Runtime::INamedObjectsFactory* factory : factories)
        EXPECT_EQ(factory ? dynamic_cast<const CMTSharedMetadata*>(factory) : nullptr, AsMTSharedMetadata(factory));
    // The loop would also pass if both sides were null, so these two lines pin down the pointers
    // for the shared store and for the derived one.
    EXPECT_EQ(&shared, AsMTSharedMetadata(&shared));
    EXPECT_EQ(static_cast<const CMTSharedMetadata*>(&derived), AsMTSharedMetadata(&derived));
}
