/*
 * Checks how CModelState walks over live objects: Store copies their values into a record, and
 * Restore finds the objects by name and writes the values back. The fixture builds a small model,
 * which the tests change directly between the two calls. The last argument of Restore chooses
 * between an incremental walk, which leaves alone what the record does not name, and a complete
 * one, which also resets objects that the record lacks. Other tests cover metadata that keeps
 * objects out or locks them, the order in which initialisers run, groups that contain themselves,
 * and the proxy that fetches metadata items.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ModelStateTestSupport.h"
#include "core/MemDataObject.h"
#include "core/NamedAttributes.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/DataModelObjectTypes.h"
#include "datamodel/DataModelPersistencyPolicy.h"
#include "datamodel/MTSharedMetadata.h"
#include "datamodel/ModelDynamicObjectBuilder.h"
#include "datamodel/ObjectsGroup.h"
#include "math/Constant.h"
#include "math/MathObjectTypes.h"

namespace
{

using namespace Tarsk;
using namespace SkinStateTest;
using AppEngine::CModelState;
using DataModel::Objects::CCaptureCurve;
using DataModel::Objects::CCaptureCustomProperty;
using DataModel::Objects::CCaptureParam;
using DataModel::Objects::CCaptureString;

// Writes a name to the journal whenever the parameter's value changes.
class CChangeRecorder
{
public:
    // The command is a member with its own initialiser, so it is complete before the body hands
    // its address to the provider.
    CChangeRecorder(Core::IEventProvider* provider, std::vector<std::string>& journal, const char* name)
        : m_provider(provider), m_journal(journal), m_name(name)
    {
        m_provider->AddListener(&m_command);
    }
    // The provider is called once more here, so it has to outlive the recorder. Without this call
    // it would keep the address of a destroyed command.
    ~CChangeRecorder() { m_provider->RemoveAllListeners(&m_command); }

private:
    void OnChanged() { m_journal.push_back(m_name); }
    Core::IEventProvider* m_provider;
    // Held by reference, so that several sources can write to one journal and their order can be
    // compared.
    std::vector<std::string>& m_journal;
    std::string m_name;
    Core::TCommand<CChangeRecorder> m_command{this, &CChangeRecorder::OnChanged};
};

// A small model: the objects, their dynamic objects in a dictionary, and a group holding two of them.
class ModelStateWalks : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Math::RegisterMathObjectTypes();
        DataModel::RegisterDataModelObjectTypes();
    }

    // Gives the objects values that differ from their defaults, so that restored, reset and
    // untouched can be told apart: drive holds 3 with a default of 1, gain 0.25 with 0.5, and
    // label "warm" with "plain".
    ModelStateWalks()
    {
        gain.GetInfo().SetName("gain");
        gain.GetInfo().SetMax(1);
        gain.GetInfo().SetDefault(0.5);
        gain.SetValue(0.25);
        drive.GetInfo().SetName("drive");
        drive.GetInfo().SetMax(10);
        drive.GetInfo().SetDefault(1);
        drive.SetValue(3);
        label.SetValue("warm");
        label.GetInfo().SetDefaultValue("plain");
        shape.SetValue(Math::CConstantFunction(4.0));
        setup.GetInfo().SetName("setup");
        inner.GetInfo().SetMax(100);
        inner.SetValue(42);

        // The name given to the dictionary is the one that ends up in the record. It is separate
        // from the name in the object's info: label gets no info name here and is still found as
        // "label".
        Add("gain", builder.CreateParamDynamicObject(&gain, false));
        Add("drive", builder.CreateParamDynamicObject(&drive, false));
        Add("label", builder.CreateStringDynamicObject(&label, false));
        Add("shape", builder.CreateCurveDynamicObject(&shape, false));
        Add("setup", builder.CreateCustomPropertyDynamicObject(&setup, false));
        innerObject.reset(builder.CreateParamDynamicObject(&inner, false));
        groupObject.reset(builder.CreateObjectsGroupDynamicObject(&group, false));
        group.AddObject("inner", innerObject.get());
        // The fixture owns the group's dynamic object, because groups can refer to it as well as
        // the dictionary; the dictionary must not delete it.
        Add("panel", groupObject.get(), false);
    }

    // This body runs before any member is destroyed, so the dictionary and the group let go of
    // their entries while the objects behind them still exist.
    ~ModelStateWalks() override
    {
        objects.RemoveAll();
        group.Disconnect();
    }

    // ASSERT_TRUE returns from the function it is in and so cannot be used directly in a
    // constructor. Here it can, but after a failure the constructor carries on with its next line.
    void Add(const char* name, Runtime::IDynamicObject* object, bool owned = true)
    {
        ASSERT_TRUE(objects.Add(name, object, owned)) << name;
    }

    // Keeps the order of the entries, so comparing the result checks the sorting as well as the
    // names.
    static std::vector<std::string> Names(const std::vector<AppEngine::CNamedParam>& entries)
    {
        std::vector<std::string> names;
        for (const auto& entry : entries)
            names.emplace_back(entry.GetName().GetCString());
        return names;
    }

    // Members are destroyed in reverse order: first the dictionary, then the dynamic objects, then
    // the group and the capture objects that they refer to. Keep this order when adding members.
    DataModel::CModelDynamicObjectBuilder builder;
    CCaptureParam gain;
    CCaptureParam drive;
    CCaptureString label;
    CCaptureCurve shape;
    CCaptureCustomProperty setup;
    CCaptureParam inner;
    DataModel::CObjectsGroup group;
    std::unique_ptr<Runtime::IDynamicObject> innerObject;
    std::unique_ptr<Runtime::IDynamicObject> groupObject;
    Runtime::CDynamicObjectsDictionary objects;
};

// Every value compared at the end is changed after the Store, so a match can only come from the
// record that went through the stream. The objects were added with gain before drive, but Store
// leaves the list sorted.
TEST_F(ModelStateWalks, StoreWriteReadRestoreBringsValuesBack)
{
    CModelState state;
    state.Store(objects, nullptr);
    EXPECT_EQ(Names(state.GetParams()), (std::vector<std::string>{"drive", "gain"}));
    ASSERT_EQ(state.GetCurves().size(), 1u);
    ASSERT_EQ(state.GetStrings().size(), 1u);
    ASSERT_EQ(state.GetProperties().size(), 1u);
    ASSERT_EQ(state.GetGroups().size(), 1u);
    EXPECT_EQ(Names(state.GetGroups()[0].GetValue().GetParams()), std::vector<std::string>{"inner"});
    EXPECT_FALSE(state.IsBound()) << "no factory";

    Serialization::CMemDataObject stream;
    ASSERT_TRUE(state.Serialize(stream));

    gain.SetValue(0.9);
    drive.SetValue(7);
    label.SetValue("cold");
    shape.SetValue(Math::CConstantFunction(-1.0));
    inner.SetValue(1);

    CModelState read;
    ASSERT_TRUE(read.DeSerialize(stream));
    read.Restore(objects, nullptr, false);
    EXPECT_EQ(gain.GetValue(), 0.25);
    EXPECT_EQ(drive.GetValue(), 3.0);
    EXPECT_STREQ(label.GetValue(), "warm");
    EXPECT_EQ(shape.GetValue().Evaluate(0.0), 4.0);
    EXPECT_EQ(inner.GetValue(), 42.0);
}

// The collection and the recorder on gain write to the same journal, which shows the order across
// two lists: the count is applied before the parameter.
TEST_F(ModelStateWalks, CollectionCountsComeFirstAndOnlyWhenDifferent)
{
    std::vector<std::string> journal;
    CTestCollection steps(journal, 2);
    // The dictionary takes over the dynamic object, as Add does by default, while the collection
    // itself stays with the test.
    Runtime::CDynamicObject* stepsObject = new Runtime::CDynamicObject;
    stepsObject->AddInterface<DataModel::ICollection>(&steps, false);
    Add("steps", stepsObject);
    CChangeRecorder gainChanges(gain.GetValueChangedEventProvider(), journal, "gain");

    CModelState state;
    state.Store(objects, nullptr);
    ASSERT_EQ(state.GetCollectionCounts().size(), 1u);
    EXPECT_STREQ(state.GetCollectionCounts()[0].GetName().GetCString(), "steps.count");
    EXPECT_EQ(state.GetCollectionCounts()[0].GetValue(), 2);

    state.Restore(objects, nullptr, true);
    EXPECT_TRUE(journal.empty()) << "equal count and values: nothing touched";

    // Both stored values now differ from the live ones, 4 against 2 and 0.75 against 0.25, so each
    // of them causes one event. The parameter drive is equal and stays silent.
    state.GetCollectionCounts()[0].SetValue(4);
    state.GetParams()[1].SetValue(0.75);  // gain
    state.Restore(objects, nullptr, true);
    EXPECT_EQ(journal, (std::vector<std::string>{"count:4", "gain"}));

    // A stored count that would make a collection without end is not applied.
    journal.clear();
    state.GetCollectionCounts()[0].SetValue(2147483647);
    // The name has one character and the suffix six, so taking the suffix off without a check
    // would give a negative length.
    state.GetCollectionCounts().emplace_back("x", -3);  // too short a name for ".count": skipped
    state.Restore(objects, nullptr, true);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(steps.GetCount(), 4);
}

// The same record is applied twice, so the difference comes from the last argument alone. The
// first pass sets gain and leaves the rest; the second also takes drive from 3 to 1 and label from
// "warm" to "plain".
TEST_F(ModelStateWalks, CompleteRestoreResetsWhatTheRecordLacks)
{
    CModelState state;
    state.GetParams().emplace_back("gain", 0.125);
    state.Restore(objects, nullptr, true);
    EXPECT_EQ(gain.GetValue(), 0.125);
    EXPECT_EQ(drive.GetValue(), 3.0) << "an incremental restore leaves the rest";
    EXPECT_STREQ(label.GetValue(), "warm");

    state.Restore(objects, nullptr, false);
    EXPECT_EQ(gain.GetValue(), 0.125);
    EXPECT_EQ(drive.GetValue(), 1.0) << "reset to its default";
    EXPECT_STREQ(label.GetValue(), "plain");
    EXPECT_EQ(shape.GetValue().Evaluate(0.0), shape.GetInfo().GetDefaultFunction().Evaluate(0.0));
    EXPECT_EQ(inner.GetValue(), 42.0) << "a group not in the record is not entered";
}

// The "persistent" item in the metadata of drive keeps its value out of the parameter list. Its
// metadata record is decided on separately and is still written.
TEST_F(ModelStateWalks, NonPersistentObjectsAreNeitherSavedNorReset)
{
    DataModel::Objects::CMTSharedMetadata metadata;
    metadata.AddConstParam("persistent", DataModel::Objects::CParamInfo(DataModel::Objects::kParamTypeBoolean,
                                                                        "persistent", "", "", nullptr, 0, 1, 0));
    drive.GetInfo().SetMetadata(&metadata);

    CModelState state;
    state.Store(objects, nullptr);
    EXPECT_EQ(Names(state.GetParams()), std::vector<std::string>{"gain"});
    ASSERT_EQ(state.GetMeta().size(), 1u) << "its metadata items are carried";
    EXPECT_STREQ(state.GetMeta()[0].GetName().GetCString(), "drive.meta");

    drive.SetValue(9);
    // The record has no entry for drive, and a complete restore would normally reset it to 1. The
    // 9 shows that it is left out of the reset too.
    state.Restore(objects, nullptr, false);
    EXPECT_EQ(drive.GetValue(), 9.0);

    // Even a record that names it does not change it.
    state.GetParams().emplace_back("drive", 2.0);
    state.Restore(objects, nullptr, true);
    EXPECT_EQ(drive.GetValue(), 9.0);
}

TEST_F(ModelStateWalks, WritableMetadataItemsTravelInTheirOwnRecord)
{
    DataModel::Objects::CMTSharedMetadata metadata;
    metadata.AddParam("weight", DataModel::Objects::CParamInfo(DataModel::Objects::kParamTypeReal, "weight", "", "",
                                                               nullptr, 0, 10, 0));
    gain.GetInfo().SetMetadata(&metadata);
    // CreateObject returns an untyped pointer, so the cast is right only because the type id asked
    // for belongs to the same interface. The object has to go back through ReleaseObject with that
    // id, as the last line of the test does.
    auto* weight = static_cast<DataModel::ICaptureParam*>(
        gain.GetInfo().GetMetadata()->CreateObject("weight", DataModel::ICaptureParam::kTypeId, nullptr));
    ASSERT_NE(weight, nullptr);
    weight->SetValue(6);

    CModelState state;
    state.Store(objects, nullptr);
    ASSERT_EQ(state.GetMeta().size(), 1u);
    EXPECT_EQ(Names(state.GetMeta()[0].GetValue().GetParams()), std::vector<std::string>{"weight"});

    // Store has captured the 6, so this 2 has to give way to it. An incremental restore is enough,
    // because the record names the item.
    weight->SetValue(2);
    state.Restore(objects, nullptr, true);
    EXPECT_EQ(weight->GetValue(), 6.0);
    gain.GetInfo().GetMetadata()->ReleaseObject(weight, DataModel::ICaptureParam::kTypeId);
}

// The journal shows the life of an initialiser: "create" when the factory is asked for one,
// "connect" when it gets the info of the live property, and "run" when Restore executes it.
TEST_F(ModelStateWalks, CustomPropertyInitialisers)
{
    CTestInitFactory factory;
    // Unbound record with a factory: a fresh initialiser is connected and run, also on a null value,
    // which leaves the property as it is.
    CModelState state(&factory);
    // The entry is put straight into the list and has no initialiser yet, so the "create" comes
    // from the Restore below.
    state.GetProperties().emplace_back("setup", nullptr);
    const DataModel::Objects::IDynamicPropertyValue* before = &setup.GetValue();
    state.Restore(objects, nullptr, true);
    EXPECT_EQ(factory.journal.events, (std::vector<std::string>{"create", "connect:setup", "run:null"}));
    EXPECT_EQ(&setup.GetValue(), before);
    EXPECT_TRUE(state.IsBound());

    // Bound now: no further initialiser.
    factory.journal.events.clear();
    state.Restore(objects, nullptr, true);
    EXPECT_TRUE(factory.journal.events.empty());

    // A record captured with a factory is bound and carries connected initialisers.
    CModelState captured(&factory);
    captured.Store(objects, nullptr);
    EXPECT_EQ(factory.journal.events, (std::vector<std::string>{"create", "connect:setup"}));
    EXPECT_TRUE(captured.IsBound());
    factory.journal.events.clear();
    // Rebinding makes the record unbound again and gives the entry a new initialiser, which is the
    // first "create". Restore then makes another one, connects it and runs it with the captured
    // value, which is not null this time.
    captured.RebindPropertyValues();
    captured.Restore(objects, nullptr, true);
    EXPECT_EQ(factory.journal.events,
              (std::vector<std::string>{"create", "create", "connect:setup", "run:value"}));

    // Without a factory nothing runs.
    CModelState plain;
    plain.GetProperties().emplace_back("setup", new DataModel::Objects::CEmptyDynamicPropertyValue);
    factory.journal.events.clear();
    plain.Restore(objects, nullptr, true);
    EXPECT_TRUE(factory.journal.events.empty());
}

// An entry is applied only if its name is found and the object is of the kind that the list holds.
// The good entries for drive and label show that a skipped one does not end the walk.
TEST_F(ModelStateWalks, UnknownNamesAndOtherKindsAreSkipped)
{
    CModelState state;
    state.GetParams().emplace_back("missing", 1.0);
    state.GetParams().emplace_back("label", 1.0);  // a string, not a parameter
    state.GetStrings().emplace_back("gain", Core::CCharString("text"));
    state.GetStrings().emplace_back("label", Core::CCharString("bright"));
    state.GetCurves().emplace_back("shape", nullptr);  // a null function is not applied
    state.GetGroups().emplace_back("nowhere", CModelState());
    state.GetMeta().emplace_back("missing.meta", CModelState());
    state.GetParams().emplace_back("drive", 5.0);
    // Store and reading leave the lists sorted; entries added by hand need this call to get into
    // the same order.
    state.SortByName();
    state.Restore(objects, nullptr, true);
    EXPECT_EQ(drive.GetValue(), 5.0);
    EXPECT_STREQ(label.GetValue(), "bright");
    EXPECT_EQ(gain.GetValue(), 0.25);
    EXPECT_EQ(shape.GetValue().Evaluate(0.0), 4.0);
}

// A group that is met again inside itself is left out of the record. So panel has no "self" entry,
// and a holds b, whose own group list is empty instead of leading back to a.
TEST_F(ModelStateWalks, GroupsThatHoldThemselvesAreWalkedOnce)
{
    // panel holds itself; a and b hold each other.
    group.AddObject("self", groupObject.get());
    DataModel::CObjectsGroup a;
    DataModel::CObjectsGroup b;
    std::unique_ptr<Runtime::IDynamicObject> aObject(builder.CreateObjectsGroupDynamicObject(&a, false));
    std::unique_ptr<Runtime::IDynamicObject> bObject(builder.CreateObjectsGroupDynamicObject(&b, false));
    a.AddObject("b", bObject.get());
    b.AddObject("a", aObject.get());
    // The same object is also in panel. The check on panel's parameters shows that an object
    // within reach of two groups is not dropped, unlike a group inside itself.
    b.AddObject("inner", innerObject.get());
    Add("a", aObject.get(), false);

    CModelState state;
    state.Store(objects, nullptr);
    ASSERT_EQ(state.GetGroups().size(), 2u);  // a, panel
    const CModelState& panel = state.GetGroups()[1].GetValue();
    EXPECT_TRUE(panel.GetGroups().empty());
    EXPECT_EQ(Names(panel.GetParams()), std::vector<std::string>{"inner"});
    const CModelState& aState = state.GetGroups()[0].GetValue();
    ASSERT_EQ(aState.GetGroups().size(), 1u);
    EXPECT_TRUE(aState.GetGroups()[0].GetValue().GetGroups().empty());

    // A record that names the group inside itself over and over is applied without recursion too.
    CModelState nested;
    CModelState* level = &nested;
    for (int i = 0; i < 50; ++i)
    {
        level->GetGroups().emplace_back(i == 0 ? "panel" : "self", CModelState());
        level = &level->GetGroups().back().GetValue();
        level->GetParams().emplace_back("inner", static_cast<double>(i));
    }
    nested.Restore(objects, nullptr, true);
    // Only the outermost level is applied, giving 0.0; going all the way down would have left
    // 49.0.
    EXPECT_EQ(inner.GetValue(), 0.0);
    nested.Restore(objects, nullptr, false);

    Serialization::CMemDataObject stream;
    ASSERT_TRUE(state.Serialize(stream));
    CModelState read;
    ASSERT_TRUE(read.DeSerialize(stream));
    inner.SetValue(3);
    read.Restore(objects, nullptr, false);
    // The record was stored while inner still held 42, before the nested record set it to 0, so 42
    // is what comes back.
    EXPECT_EQ(inner.GetValue(), 42.0);

    // Both groups are locals that refer to each other, so the links are cut before either is
    // destroyed. The dictionary does not own a's object and has to drop it here, or the fixture's
    // destructor would still find a pointer to a deleted object.
    a.Disconnect();
    b.Disconnect();
    objects.Remove("a");
}

struct SLockCase
{
    const char* context;  // the applicative context, or null for no context
    // True where the lock does not apply, so that Restore brings the stored value back.
    bool restored;
};

class ModelStateLocks : public ModelStateWalks, public testing::WithParamInterface<SLockCase>
{
};

// A locked object differs from one that is not persistent: its value is saved, but not applied
// where the lock holds. The restore is a complete one, so 8.0 also shows that drive is not reset
// to its default of 1.
TEST_P(ModelStateLocks, LockedObjectsKeepTheirValueInTheirContexts)
{
    DataModel::Objects::CMTSharedMetadata metadata;
    metadata.AddLockedParam();  // locked in "Preset" by default
    drive.GetInfo().SetMetadata(&metadata);
    Containers::CNamedAttributes attributes;
    if (GetParam().context)
        attributes.SetValue(Serialization::kApplicativeContext, GetParam().context);
    const Containers::IConstNamedAttributes* context = GetParam().context ? &attributes : nullptr;

    CModelState state;
    state.Store(objects, context);
    EXPECT_EQ(Names(state.GetParams()), (std::vector<std::string>{"drive", "gain"})) << "locked objects are saved";
    // The lock itself travels only where it does not apply.
    const bool lockCarried = !state.GetMeta().empty();
    // One flag serves both checks: "Preset" gives no metadata entry and keeps 8.0, while "Undo"
    // and no context give an entry and 3.0.
    EXPECT_EQ(lockCarried, GetParam().restored) << (GetParam().context ? GetParam().context : "no context");

    drive.SetValue(8);
    state.Restore(objects, context, false);
    EXPECT_EQ(drive.GetValue(), GetParam().restored ? 3.0 : 8.0)
        << (GetParam().context ? GetParam().context : "no context");
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelStateLocks,
                         testing::Values(SLockCase{"Preset", false}, SLockCase{"Undo", true},
                                         SLockCase{nullptr, true}));

// A metadata store that counts what it hands out and gets back.
class CCountingMetadata : public virtual Runtime::INamedObjectsFactory
{
public:
    // Counts every request, including those it turns down, while live grows only when an object is
    // handed out. Asking for "item" as an ICaptureParam therefore raises created alone.
    void* CreateObject(const char* name, const char* interfaceId, System::IThreadInvoker*) const override
    {
        ++created;
        if (std::string(name) != "item" || std::string(interfaceId) != DataModel::IConstObjectInfo::kTypeId)
            return nullptr;
        ++live;
        // The cast to the interface comes before the conversion to void*, because ReleaseObject
        // casts back to that same interface. The address of the interface part may differ from
        // that of the whole object.
        return static_cast<DataModel::IConstObjectInfo*>(new DataModel::CObjectInfo("item"));
    }
    bool ReleaseObject(void* object, const char* interfaceId) const override
    {
        EXPECT_STREQ(interfaceId, DataModel::IConstObjectInfo::kTypeId);
        delete static_cast<DataModel::IConstObjectInfo*>(object);
        --live;
        return true;
    }
    // Null means that there are no names to go through, which the last part of the test below
    // relies on.
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override { return nullptr; }

    // Mutable, because the interface declares both counting methods const.
    mutable int created = 0;
    mutable int live = 0;
};

// The proxy keeps the answer for each type id. Four requests for two ids reach the store twice,
// and only the first id yields an object, so created is 2 and live is 1.
TEST(MetadataItemPersistentProxy, AsksOncePerInterfaceAndHandsObjectsBack)
{
    CCountingMetadata metadata;
    {
        // The block ends the life of the proxy before the final count; its destructor returns the
        // object, so the store has to outlive it.
        AppEngine::CMetadataItemPersistentProxy proxy(metadata, "item");
        const void* info = proxy.GetInterface(DataModel::IConstObjectInfo::kTypeId);
        EXPECT_NE(info, nullptr);
        EXPECT_EQ(proxy.GetConstInterface(DataModel::IConstObjectInfo::kTypeId), info);
        EXPECT_EQ(proxy.GetInterface(DataModel::ICaptureParam::kTypeId), nullptr);
        EXPECT_EQ(proxy.GetInterface(DataModel::ICaptureParam::kTypeId), nullptr);
        EXPECT_EQ(metadata.created, 2) << "a missing interface is remembered too";
        EXPECT_EQ(metadata.live, 1);
    }
    EXPECT_EQ(metadata.live, 0);

    // Without item names there is nothing to build.
    Runtime::CDynamicObjectsDictionary items;
    EXPECT_FALSE(AppEngine::BuildMetadataDictionaryForSave(metadata, items, nullptr,
                                                           DataModel::CDataModelPersistencyPolicy::GetInstance()));
    EXPECT_EQ(items.GetCount(), 0);
}

}  // namespace
