// The skin model: registration and ownership, placeholders, sleep and wake, its lists, persistent
// objects and their change events, the saved state and the script engine.

#include <gtest/gtest.h>

#include "ModelStateTestSupport.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelHelpers.h"
#include "SkinEngine/SubObjectWrappers.h"
#include "SkinModelTestSupport.h"
#include "core/MemMessageLog.h"
#include "datamodel/CaptureParamTimerProxy.h"
#include "datamodel/MTSharedMetadata.h"
#include "tests/support/ManualTimerProvider.h"
#include "scripting/ASAppScriptEngine.h"

namespace SkinModelTest
{
namespace
{

using namespace Tarsk::DataModel;
using AppEngine::CModelState;
using AppEngine::CSkinModel;
using AppEngine::CSkinModelExposure;
using AppEngine::FindObjectById;
using Objects::CParamInfo;
using SkinStateTest::CXmlState;

// Exercises the skin model through a fixture that gives each test a fresh model and an in-memory
// log. Tests hand heap objects to the model, which then owns them, and read the outcome back
// through its dictionaries, its counts, counting listeners and a journal of strings written by
// recording objects. The order of journal entries is the evidence for the order of pausing,
// refreshing, disconnecting and destroying. Clear ends activity but keeps the objects, while
// DestroyObjects deletes them. The fixture's model outlives the locals of a test body, so tests
// that lend it stack objects call one of the two before returning.
class SkinModel : public ::testing::Test
{
protected:
    // Declared before the model because members are destroyed in reverse order: the model holds a
    // pointer to this log, which therefore stays valid throughout the model's destructor.
    CoreUtilities::CMemMessageLog log;
    CSkinModel model{nullptr, nullptr, nullptr, &log};

    // T selects the interface asked of the object, so one identifier can be checked under several
    // interfaces, as the collection test does with "list".
    template <class T>
    T* Find(const char* id)
    {
        return FindObjectById<T>(model.GetObjects(), id, false, nullptr);
    }

    // The caller owns the result until it hands it to the model. The descriptor is filled before
    // the value is set, so the value meets its real range: NewParam(0, 10, 2) starts at 2.
    static Objects::CCaptureParam* NewParam(double min, double max, double defaultValue)
    {
        auto* param = new Objects::CCaptureParam;
        // The descriptor is a temporary that dies at the end of this statement, so its contents
        // have to be copied; the cast names the interface through which CopyFrom reads it.
        param->GetInfo().CopyFrom(static_cast<const Objects::IConstParamInfo&>(
            CParamInfo(Objects::kParamTypeReal, "Param", "", "", nullptr, min, max, defaultValue)));
        param->SetValue(defaultValue);
        return param;
    }
};

// A refused registration still transfers ownership. The caller must not delete the second object,
// although ExposeParam returned false for it.
TEST_F(SkinModel, AnIdentifierTakenTwiceKeepsTheFirstAndOwnsBoth)
{
    // The parameters keep a reference to this local and write to it as they die, hence the
    // explicit DestroyObjects below while it still exists.
    CJournal journal;
    auto* first = new CJournalParam(journal, "first");
    auto* second = new CJournalParam(journal, "second");
    EXPECT_TRUE(model.ExposeParam("p", first, nullptr, 1));
    EXPECT_FALSE(model.ExposeParam("p", second, nullptr, 1));
    EXPECT_EQ(log.GetCountOfKind(Core::IMessageLog::kError), 1);
    EXPECT_EQ(Find<ICaptureParam>("p"), static_cast<ICaptureParam*>(first));
    // Compares addresses: the "p.info" entry is the first parameter's own descriptor, not a copy,
    // which is why the renaming below shows through "p.name".
    EXPECT_EQ(Find<Objects::IConstParamInfo>("p.info"), &first->GetInfo());
    // The second has none of its sub-objects either, and no dictionary entry refers to it.
    first->GetInfo().SetName("Renamed");
    EXPECT_STREQ(Find<IConstCaptureString>("p.name")->GetValue(), "Renamed");

    model.DestroyObjects();
    // Both were handed over, first then second, and they are deleted in the reverse of that order.
    EXPECT_EQ(journal, (CJournal{"~second", "~first"}));
    EXPECT_EQ(model.GetObjects().Find("p"), nullptr);
}

TEST_F(SkinModel, NullObjectsAndIdentifiersAreRefusedAndHandedOverObjectsStillOwned)
{
    CJournal journal;
    // The object is real and only its identifier is null, so the model has to take it over even
    // while refusing it; the journal shows its deletion at the end.
    EXPECT_FALSE(model.ExposeParam(nullptr, new CJournalParam(journal, "nameless"), nullptr, 1));
    EXPECT_FALSE(model.ExposeConstParam("p", nullptr, nullptr, 1));
    EXPECT_FALSE(model.ExposeEventProvider("e", nullptr, nullptr, 1));
    EXPECT_FALSE(model.ExposeEventProvider(nullptr, new Core::CEventProvider, nullptr, 1));
    EXPECT_FALSE(model.ExposeCollection(nullptr, new SkinStateTest::CTestCollection(journal), nullptr, 1));
    // Nothing is registered under this identifier. Persistent and exposed entries refer to objects
    // already in the main dictionary, so there is nothing to add.
    EXPECT_FALSE(model.AddPersistentObject("missing", nullptr, true));
    EXPECT_FALSE(model.AddExposedObject("missing", nullptr));
    model.DestroyObjects();
    EXPECT_EQ(journal, (CJournal{"~nameless"}));
}

TEST_F(SkinModel, PlaceholdersStandForWhatIsMissing)
{
    ICaptureString* string = model.GetMissingString();
    EXPECT_STREQ(string->GetValue(), "?");
    EXPECT_STREQ(string->GetInfo().GetName(), "?");
    EXPECT_STREQ(string->GetInfo().GetComment(), "String not found");

    ICaptureParam* param = model.GetMissingParam();
    EXPECT_STREQ(param->GetInfo().GetName(), "?");
    EXPECT_STREQ(param->GetInfo().GetUnit(), "?");
    EXPECT_STREQ(param->GetInfo().GetComment(), "Parameter not found");
    EXPECT_EQ(param->GetInfo().GetType(), static_cast<uint32_t>(Objects::kParamTypeReal));
    EXPECT_EQ(param->GetInfo().GetMin(), 0.0);
    EXPECT_EQ(param->GetInfo().GetMax(), 0.0);
    // The placeholder's minimum and maximum are both 0, so writing 5 leaves 0. Code that writes to
    // a missing parameter therefore cannot alter what later readers of the placeholder get.
    param->SetValue(5);
    EXPECT_EQ(param->GetValue(), 0.0) << "held within its empty range";

    EXPECT_STREQ(model.GetMissingCurve()->GetInfo().GetComment(), "Curve not found");
    EXPECT_STREQ(model.GetMissingCurve()->GetInfo().GetXInfo().GetUnit(), "?");
    EXPECT_EQ(model.GetMissingCurve()->GetValue().Evaluate(0.5), 0.0);
    EXPECT_EQ(model.GetMissingSurface()->GetValue().Evaluate(0.5, 0.5), 0.0);
    EXPECT_STREQ(model.GetMissingSurface()->GetInfo().GetComment(), "Surface not found");
    EXPECT_STREQ(model.GetMissingSurface()->GetInfo().GetZInfo().GetComment(), "Parameter not found");

    Objects::IConstAction* action = model.GetMissingAction();
    EXPECT_STREQ(action->GetInfo().GetName(), "?");
    EXPECT_STREQ(action->GetInfo().GetComment(), "Action not found");
    CListen runs(action->GetExecutionEvent());
    action->Execute();  // runs nothing
    EXPECT_FALSE(action->IsExecuting());

    EXPECT_TRUE(Identifiers(model.GetObjects()).empty()) << "placeholders are never registered";
}

// Five calls are made but only two change the state: false to true and true to false. Repeating
// the current state, including the initial false, notifies nobody.
TEST_F(SkinModel, EnableNotifiesRealChangesOnly)
{
    CListen changes(model.GetEnabledChangedEvent());
    EXPECT_FALSE(model.IsEnabled());
    model.Enable(false);
    EXPECT_EQ(changes.Count(), 0);
    model.Enable(true);
    model.Enable(true);
    EXPECT_EQ(changes.Count(), 1);
    EXPECT_TRUE(model.IsEnabled());
    model.Enable(false);
    model.Enable(false);
    EXPECT_EQ(changes.Count(), 2);
    // Both getters return the same provider, so a listener added through one is reached by the
    // other.
    EXPECT_EQ(model.GetEnableEventProvider(), model.GetEnabledChangedEvent());
}

TEST_F(SkinModel, ActiveObjectsPauseWhileTheModelSleeps)
{
    CJournal journal;
    CRecordingActive early(journal, "early");
    // The object lives on the stack and is passed with 0, which leaves ownership here; the test of
    // Clear passes 1 with a heap object.
    model.AddActiveObject(&early, 0);
    EXPECT_EQ(journal, (CJournal{"early:pause"})) << "added asleep: paused at once";
    model.Enable(true);
    CRecordingActive late(journal, "late");
    model.AddActiveObject(&late, 0);
    model.Enable(false);
    // An object added while the model is awake gets no call at that moment, so "late" has no
    // resume entry. Going to sleep then pauses both, in the order they were added.
    EXPECT_EQ(journal, (CJournal{"early:pause", "early:resume", "early:pause", "late:pause"}));
    model.Clear();  // before the links go
}

// Loading while awake is a full cycle: sleep, restore the values, refresh the proxies, wake. The
// steps are checked through one journal shared by the link and the proxy.
TEST_F(SkinModel, LoadStateOnALiveModelSleepsThenRefreshesProxiesWithTheNewValues)
{
    auto* gain = NewParam(0, 10, 0);
    ASSERT_TRUE(model.ExposeParam("gain", gain, nullptr, 1));
    ASSERT_TRUE(model.AddPersistentObject("gain", nullptr, false));
    CJournal journal;
    // The probe reads the parameter at the moment of the refresh. An entry of "update:7" thus
    // proves that the loaded value was in place before the proxy was refreshed; a refresh made too
    // early would have recorded 0.
    auto* proxy = new CRecordingProxy(journal, [gain] { return std::to_string(static_cast<int>(gain->GetValue())); });
    ASSERT_TRUE(model.ExposeProxyParam("remote", proxy, nullptr, 1));
    CRecordingActive link(journal, "link");
    model.AddActiveObject(&link, 0);
    model.Enable(true);
    // Drops the entries produced by adding the link to a sleeping model and by waking it, so that
    // only the effects of the load remain.
    journal.clear();

    CModelState record;
    record.GetParams().emplace_back("gain", 7.0);
    CListen enabled(model.GetEnabledChangedEvent());
    model.LoadState(record, nullptr, false);
    // One notification for going to sleep and one for waking again. Listeners see both, even
    // though the model ends in the state it started in.
    EXPECT_EQ(enabled.Count(), 2);
    EXPECT_TRUE(model.IsEnabled());
    EXPECT_EQ(gain->GetValue(), 7.0);
    // The refresh falls between pause and resume, so the link is still paused while the proxy
    // takes up the new value.
    EXPECT_EQ(journal, (CJournal{"link:pause", "update:7", "link:resume"}));

    // Asleep, a load neither wakes the model nor notifies.
    model.Enable(false);
    CListen enabledAsleep(model.GetEnabledChangedEvent());
    model.LoadState(record, nullptr, false);
    EXPECT_EQ(enabledAsleep.Count(), 0);
    EXPECT_FALSE(model.IsEnabled());

    journal.clear();
    model.EnableProxyUpdates(false);
    EXPECT_EQ(journal, (CJournal{"disable"}));
    model.Clear();  // before the link goes
}

// The list accepts the same pointer more than once, and removal takes out every entry for it:
// three entries become one after a single call.
TEST_F(SkinModel, ListsKeepTheirEntriesUntilClear)
{
    CRecordingDisconnect twice;
    CRecordingDisconnect once;
    model.AddDisconnectable(&twice, 0);
    model.AddDisconnectable(&once, 0);
    model.AddDisconnectable(&twice, 0);
    EXPECT_EQ(model.GetDisconnectCount(), 3);
    model.RemoveDisconnectable(&twice);
    EXPECT_EQ(model.GetDisconnectCount(), 1);
    model.Clear();
    // Removed entries are forgotten without being disconnected; Clear reaches only what is still
    // listed.
    EXPECT_EQ(twice.count, 0);
    EXPECT_EQ(once.count, 1);
    EXPECT_EQ(model.GetDisconnectCount(), 0);
}

TEST_F(SkinModel, ClearDisconnectsAndKeepsObjectsDestroyObjectsEmptiesEverything)
{
    CJournal journal;
    ASSERT_TRUE(model.ExposeParam("p", new CJournalParam(journal, "p"), nullptr, 1));
    ASSERT_TRUE(model.ExposeObjectsGroup("g", new DataModel::CObjectsGroup, nullptr, 1));
    ASSERT_TRUE(model.AddPersistentObject("p", nullptr, true));
    ASSERT_TRUE(model.AddExposedObject("p", nullptr));
    model.GetReferencedIds().Add("p");
    model.GetExposedIds().Add("p");
    // Passed with 1 below, so the model owns this heap object and the test never deletes it.
    auto* link = new CRecordingActive(journal, "link");
    model.AddActiveObject(link, 1);
    CRecordingDisconnect disconnect;
    model.AddDisconnectable(&disconnect, 0);
    model.Enable(true);
    // Taken after registration, so it also holds the sub-object identifiers. Comparing whole sets
    // shows that Clear removes none of them.
    const std::set<std::string> before = Identifiers(model.GetObjects());

    model.Clear();
    EXPECT_FALSE(model.IsEnabled());
    EXPECT_EQ(Identifiers(model.GetObjects()), before);
    EXPECT_NE(model.GetPersistentObjects().Find("p"), nullptr);
    EXPECT_EQ(disconnect.count, 1);
    // The first pause comes from being added asleep and the resume from Enable(true). Clear adds
    // the last two: it puts the model to sleep first, so a link is paused before it is
    // disconnected.
    EXPECT_EQ(journal, (CJournal{"link:pause", "link:resume", "link:pause", "link:disconnect"}));
    EXPECT_EQ(model.GetActiveCount(), 0);
    model.Clear();  // again: nothing left to disconnect
    EXPECT_EQ(disconnect.count, 1);

    model.DestroyObjects();
    EXPECT_TRUE(Identifiers(model.GetObjects()).empty());
    EXPECT_TRUE(Identifiers(model.GetPersistentObjects()).empty());
    EXPECT_TRUE(Identifiers(model.GetExposedObjects()).empty());
    EXPECT_FALSE(model.GetReferencedIds().Contains("p"));
    EXPECT_FALSE(model.GetExposedIds().Contains("p"));
    EXPECT_EQ(model.GetOwnedCount(), 0);
    EXPECT_EQ(journal.back(), "~p");

    // Filled again afterwards.
    EXPECT_TRUE(model.ExposeParam("p", NewParam(0, 1, 0), nullptr, 1));
}

// Notes, as it dies, how many listeners its descriptor still has (its own range keeper is one).
class CListenedParam : public CJournalParam
{
public:
    using CJournalParam::CJournalParam;
    // Runs before the base class destructors, so the descriptor is still intact and its listeners
    // can be counted. The result is -1 if the provider is not a CEventProvider.
    ~CListenedParam() override
    {
        auto* event = dynamic_cast<Core::CEventProvider*>(GetInfo().GetEventProvider());
        listenersAtDeath = event ? event->GetListenersCount() : -1;
        if (record)
            *record = listenersAtDeath;
    }
    // Points outside the object, because the count is only known during destruction and the member
    // holding it cannot be read afterwards.
    int* record = nullptr;
    int listenersAtDeath = -1;
};

TEST_F(SkinModel, DisconnectableObjectsAreDisconnectedByClearOnlyWhenRegistered)
{
    CParamInfo descriptor(Objects::kParamTypeReal, "Drive", "", "", nullptr, 0, 10, 3);
    // The wrapper's value is whatever GetDefault returns on the outside descriptor, so it follows
    // that descriptor for as long as the two are connected.
    auto* wrapper = new CConstParamInfoValueWrapper(&descriptor, &Objects::IConstParamInfo::GetDefault,
                                                    descriptor.GetEventProvider());
    // Gives the wrapper's own descriptor the default of 3. This is the value it falls back to once
    // it has lost the outside one.
    wrapper->GetInfo().CopyFrom(static_cast<const Objects::IConstParamInfo&>(descriptor));
    // Lists the identifiers that count as referred to. "unseen" is deliberately absent, so its
    // registration is accepted but it enters neither the dictionary nor the disconnect list, which
    // leaves two entries.
    CSkinModelExposure referenced;
    referenced.Add("drive");
    referenced.Add("run");
    ASSERT_TRUE(model.ExposeDisconnectableConstParam("drive", wrapper, &referenced, 1));
    int ran = 0;
    struct CRun : public virtual Core::ICommand
    {
        explicit CRun(int& ran) : ran(ran) {}
        void Execute() override { ++ran; }
        int& ran;
    };
    auto* action = new Objects::CAction(new CRun(ran), true);
    ASSERT_TRUE(model.ExposeDisconnectableAction("run", action, &referenced, 1));
    auto* unseen = new Objects::CAction(new CRun(ran), true);
    ASSERT_TRUE(model.ExposeDisconnectableAction("unseen", unseen, &referenced, 1));
    EXPECT_EQ(model.GetDisconnectCount(), 2);

    model.Clear();
    EXPECT_EQ(wrapper->GetObject(), nullptr);
    // Changed only after the disconnection: a wrapper still connected would now read 5 instead of
    // 3.
    descriptor.SetDefault(5);
    EXPECT_EQ(wrapper->GetValue(), 3.0) << "reads its own default once disconnected";
    // Both actions are still alive, since Clear deletes nothing. "run" was disconnected and does
    // nothing, while "unseen" was never listed and raises the count to 1.
    action->Execute();
    unseen->Execute();
    EXPECT_EQ(ran, 1) << "only the unregistered action still runs";
    model.DestroyObjects();  // before the descriptor goes
}

// Parameters and other owned objects share one order of destruction. Something handed over later
// may therefore depend on something handed over earlier.
TEST_F(SkinModel, OwnedObjectsDieNewestFirst)
{
    CJournal journal;
    model.AddOwnedObject(new CJournalHolder(journal, "a"));
    auto* p = new CListenedParam(journal, "p");
    int listenersAtDeath = -1;
    p->record = &listenersAtDeath;
    ASSERT_TRUE(model.ExposeParam("p", p, nullptr, 1));
    // Besides the range keeper, at least one sub-object made by ExposeParam listens here. Without
    // this check, the final count of 1 would not prove that any listener had gone.
    EXPECT_GT(dynamic_cast<Core::CEventProvider*>(p->GetInfo().GetEventProvider())->GetListenersCount(), 1);
    model.AddOwnedObject(new CJournalHolder(journal, "b"));
    model.DestroyObjects();
    EXPECT_EQ(journal, (CJournal{"~b", "~p", "~a"}));
    // p's sub-objects listen to p's descriptor: they went before it.
    EXPECT_EQ(listenersAtDeath, 1);
}

TEST_F(SkinModel, CollectionsAreRegisteredDisconnectedAndFollowedWhenPersistent)
{
    CJournal journal;
    auto* collection = new SkinStateTest::CTestCollection(journal, 2);
    ASSERT_TRUE(model.ExposeCollection("list", collection, nullptr, 1));
    EXPECT_EQ(Identifiers(model.GetObjects()), (std::set<std::string>{"list"})) << "no sub-objects";
    EXPECT_EQ(Find<IConstCollection>("list"), collection);
    EXPECT_EQ(Find<ICollection>("list"), collection);
    // Exposing a collection also puts it on the disconnect list, with no separate call to
    // AddDisconnectable.
    EXPECT_EQ(model.GetDisconnectCount(), 1);
    ASSERT_TRUE(model.AddPersistentObject("list", nullptr, true));
    CListen states(model.GetStateChangedEvent());
    collection->SetCount(3);
    EXPECT_EQ(states.Count(), 1);
    model.Clear();
    collection->SetCount(4);
    EXPECT_EQ(states.Count(), 1) << "no longer followed after Clear";

    CSkinModelExposure referenced;
    referenced.Add("other");
    // True means that the model accepted the collection, not that it can be found: its identifier
    // is not among the referenced ones, so it is neither registered nor listed for disconnection.
    EXPECT_TRUE(model.ExposeConstCollection("hidden", new SkinStateTest::CTestCollection(journal), &referenced, 1));
    EXPECT_EQ(model.GetObjects().Find("hidden"), nullptr);
    EXPECT_EQ(model.GetDisconnectCount(), 0);
}

TEST_F(SkinModel, PersistentObjectsAnnounceValueAndMetadataChanges)
{
    for (const bool trackState : {false, true})
    {
        // A new model for each pass, so that "gain" is free again and nothing carries over from
        // the previous setting of trackState.
        CSkinModel state(nullptr, nullptr, nullptr, nullptr);
        auto* gain = NewParam(0, 10, 0);
        Objects::CMTSharedMetadata metadata;
        metadata.AddParam("weight", CParamInfo(Objects::kParamTypeReal, "weight", "", "", nullptr, 0, 1, 0));
        // The read-only counterpart of "weight". It gets no watcher, which is why the watched
        // count below is 1 and not 2.
        metadata.AddConstParam("fixed", CParamInfo(Objects::kParamTypeReal, "fixed", "", "", nullptr, 0, 1, 0));
        gain->GetInfo().SetMetadata(&metadata);
        ASSERT_TRUE(state.ExposeParam("gain", gain, nullptr, 1));
        ASSERT_TRUE(state.AddPersistentObject("gain", nullptr, trackState));
        EXPECT_FALSE(state.AddPersistentObject("gain", nullptr, trackState)) << "taken";
        EXPECT_EQ(state.GetWatchedCount(), 1) << "a writable metadata item is watched";
        CListen values(state.GetValueChangedEvent());
        CListen states(state.GetStateChangedEvent());

        gain->SetValue(4);
        EXPECT_EQ(values.Count(), 1);
        // The flag governs only the state event. The value event fires in both passes.
        EXPECT_EQ(states.Count(), trackState ? 1 : 0);

        // The item is created on request and has to be given back through ReleaseObject with the
        // same type identifier, as done below. Setting it reaches the model's events although the
        // parameter's own value stays at 4.
        auto* weight = static_cast<ICaptureParam*>(
            gain->GetInfo().GetMetadata()->CreateObject("weight", ICaptureParam::kTypeId, nullptr));
        ASSERT_NE(weight, nullptr);
        weight->SetValue(0.5);
        EXPECT_EQ(values.Count(), 2);
        EXPECT_EQ(states.Count(), trackState ? 2 : 0);
        gain->GetInfo().GetMetadata()->ReleaseObject(weight, ICaptureParam::kTypeId);

        // Removed, it is no longer followed.
        state.RemoveObject("gain");
        EXPECT_EQ(state.GetWatchedCount(), 0);
        EXPECT_EQ(state.GetPersistentObjects().Find("gain"), nullptr);
        EXPECT_EQ(state.GetObjects().Find("gain"), nullptr);
        // The pointer is still used here: RemoveObject takes the identifier out of the
        // dictionaries, but the parameter itself lives on. The value count staying at 2 shows that
        // its listener is gone.
        gain->SetValue(5);
        EXPECT_EQ(values.Count(), 2);
    }
}

TEST_F(SkinModel, MetadataWatchersFollowSerializableItemsOnly)
{
    Objects::CMTSharedMetadata inner;
    inner.AddParam("depth", CParamInfo(Objects::kParamTypeReal, "depth", "", "", nullptr, 0, 1, 0));
    CParamInfo weightInfo(Objects::kParamTypeReal, "weight", "", "", nullptr, 0, 1, 0);
    // Nests one set of metadata inside an item of another, so the builder has to descend a level
    // to find "depth".
    weightInfo.SetMetadata(&inner);
    Objects::CMTSharedMetadata metadata;
    metadata.AddParam("weight", weightInfo);
    metadata.AddConstParam("fixed", CParamInfo(Objects::kParamTypeReal, "fixed", "", "", nullptr, 0, 1, 0));
    metadata.AddLockContext("Preset");
    CParamInfo descriptor;
    descriptor.SetMetadata(&metadata);

    // The caller owns the returned chain, and the smart pointer releases it at the end of the
    // test.
    std::unique_ptr<AppEngine::MetadataHelperCallback> chain(model.BuildMetadataWatchers(descriptor, true));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->CountNodes(), 3) << "weight, its nested depth, and lock_context; not the read-only item";

    CParamInfo plain;
    // A descriptor without metadata yields null rather than an empty chain, so callers have to
    // check before using the result.
    EXPECT_EQ(model.BuildMetadataWatchers(plain, true), nullptr);
}

TEST_F(SkinModel, ExposedObjectsAreBorrowedAndAClashIsIgnored)
{
    ASSERT_TRUE(model.ExposeParam("p", NewParam(0, 1, 0), nullptr, 1));
    EXPECT_TRUE(model.AddExposedObject("p", nullptr));
    // Adding the same identifier again still returns true, unlike AddPersistentObject, which
    // returns false when the identifier is taken.
    EXPECT_TRUE(model.AddExposedObject("p", nullptr));
    EXPECT_EQ(model.GetExposedObjects().Find("p"), model.GetObjects().Find("p"));
    model.RemoveObject("p");
    // Removing the object from the model also drops the borrowed entry, so the exposed dictionary
    // keeps no pointer under that identifier.
    EXPECT_EQ(model.GetExposedObjects().Find("p"), nullptr);
}

TEST_F(SkinModel, SerializeWritesTheStateAndDeSerializeRestoresOrResets)
{
    // The default of 2 differs from every value set below, so a reset to the default cannot be
    // mistaken for a value that was kept or restored.
    auto* gain = NewParam(0, 10, 2);
    ASSERT_TRUE(model.ExposeParam("gain", gain, nullptr, 1));
    ASSERT_TRUE(model.AddPersistentObject("gain", nullptr, true));
    gain->SetValue(6);

    CXmlState written;
    ASSERT_TRUE(model.Serialize(written));
    const std::string text = written.Print();
    EXPECT_NE(text.find("<state"), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"gain\""), std::string::npos) << text;

    // Moves the value away from the saved 6, so that reading 6 afterwards can only come from the
    // restored text.
    gain->SetValue(1);
    CXmlState again(text);
    ASSERT_TRUE(again.ok);
    EXPECT_TRUE(model.DeSerialize(again));
    EXPECT_EQ(gain->GetValue(), 6.0);

    struct Case
    {
        bool incremental;
        double expected;
    };
    // The record holds nothing for "gain". An incremental read leaves the current 6 alone, while a
    // complete one resets the parameter to its default of 2. Both return false.
    for (const Case c : {Case{true, 6.0}, Case{false, 2.0}})
    {
        gain->SetValue(6);
        CXmlState empty("<State/>");
        ASSERT_TRUE(empty.ok);
        const bool read = c.incremental ? model.DeSerialize(*empty.Incremental()) : model.DeSerialize(empty);
        EXPECT_FALSE(read);
        EXPECT_EQ(gain->GetValue(), c.expected) << (c.incremental ? "incremental" : "complete");
    }
}

// A real application script engine that notes what the model does to it.
class CNotedEngine : public AppEngineAngelScript::CASAppScriptEngine
{
public:
    explicit CNotedEngine(CJournal& journal) : m_journal(journal) {}
    ~CNotedEngine() override { m_journal.push_back("destroyed"); }
    // Forwards to the real engine after noting the call; without that, the engine under test would
    // never carry out its own disconnection.
    void Disconnect() override
    {
        m_journal.push_back("disconnected");
        CASAppScriptEngine::Disconnect();
    }

private:
    CJournal& m_journal;
};

// Returns null for the first calls, as many as refusals says, and a new engine for each call after
// that. With refusals at 1, call 1 gives null and call 2 an engine, which the receiver then owns.
class CNotedFactory : public virtual AppEngine::IAppScriptEngineFactory
{
public:
    explicit CNotedFactory(CJournal& journal) : m_journal(journal) {}
    AppEngine::IAppScriptEngine* CreateAppScriptEngine() override
    {
        ++calls;
        if (calls <= refusals)
            return nullptr;
        auto* engine = new CNotedEngine(m_journal);
        // A non-fatal check, because the fatal kind returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(engine->Init());
        return engine;
    }
    int calls = 0;
    int refusals = 0;

private:
    CJournal& m_journal;
};

TEST_F(SkinModel, TheScriptEngineIsMadeOnDemandAndOwned)
{
    EXPECT_EQ(model.GetOrCreateScriptEngine(), nullptr) << "no factory";

    CJournal journal;
    CNotedFactory factory(journal);
    factory.refusals = 1;
    // The setter returns the factory it replaces: null here, and this factory when it is taken out
    // again at the end.
    EXPECT_EQ(model.SetScriptEngineFactory(&factory), nullptr);
    // The refusal is not remembered as a final answer, so the next request asks the factory once
    // more.
    EXPECT_EQ(model.GetOrCreateScriptEngine(), nullptr);
    EXPECT_EQ(model.GetScriptEngine(), nullptr);
    AppEngine::IAppScriptEngine* engine = model.GetOrCreateScriptEngine();
    ASSERT_NE(engine, nullptr) << "asked again after a refusal";
    EXPECT_EQ(model.GetOrCreateScriptEngine(), engine);
    // One refused call and one successful one. The repeated request was served with the engine
    // already held.
    EXPECT_EQ(factory.calls, 2);
    EXPECT_TRUE(engine->AddScriptSection("main", "int twice(int x) { return 2 * x; }", &log));
    EXPECT_TRUE(engine->Compile(&log));
    journal.clear();  // the engine resets itself while it starts

    model.Clear();
    EXPECT_EQ(journal, (CJournal{"disconnected"}));
    EXPECT_EQ(model.GetScriptEngine(), engine) << "kept until the objects go";
    model.DestroyObjects();
    EXPECT_EQ(journal, (CJournal{"disconnected", "destroyed"}));
    EXPECT_EQ(model.GetScriptEngine(), nullptr);
    // Takes out the local factory before it goes out of scope, since the fixture's model lives
    // longer than this test body.
    EXPECT_EQ(model.SetScriptEngineFactory(nullptr), &factory);

    // The library's own factory: the engine dies with the model.
    CSkinModel other(nullptr, nullptr, nullptr, nullptr);
    other.SetScriptEngineFactory(&AppEngineAngelScript::CASAppScriptEngineFactory::GetInstance());
    EXPECT_NE(other.GetOrCreateScriptEngine(), nullptr);
}

TEST_F(SkinModel, ProxiesAndTimerProxiesAreListed)
{
    CJournal journal;
    CSkinModelExposure referenced;
    referenced.Add("seen");
    // Both calls succeed, but "unseen" is missing from the referenced identifiers and so never
    // joins the list that is refreshed on waking.
    EXPECT_TRUE(model.ExposeProxyParam("seen", new CRecordingProxy(journal, nullptr), &referenced, 1));
    EXPECT_TRUE(model.ExposeProxyParam("unseen", new CRecordingProxy(journal, nullptr), &referenced, 1));
    EXPECT_EQ(model.GetProxyCount(), 1) << "only proxies that the skin refers to are refreshed";
    model.Enable(true);
    // Nothing follows the colon because these proxies have no probe. A single entry confirms that
    // the unlisted proxy was not refreshed.
    EXPECT_EQ(journal, (CJournal{"update:"}));
}

TEST_F(SkinModel, ATimerProxyOffersItsRefreshTimeAndCatchesUpOnWaking)
{
    TarskTest::CManualTimerProvider timers;
    Objects::CCaptureParam source;
    // The range has to admit the 4 set further down, as a parameter holds its value within its
    // limits.
    source.GetInfo().SetMax(10);
    auto* proxy = new Objects::CCaptureParamTimerProxy(&source, &timers);
    ASSERT_TRUE(model.ExposeTimerProxyParam("remote", proxy, nullptr, 1));
    EXPECT_EQ(model.GetProxyCount(), 1);
    // The string must be the identifier of the interface named in the cast, because static_cast
    // checks nothing at run time.
    auto* refresh = static_cast<Core::IRefreshTime*>(
        model.GetObjects().Find("remote")->GetInterface("{27D125AE-F5BF-49a3-BFC1-50C5E94910B9}"));
    ASSERT_NE(refresh, nullptr);
    refresh->SetRefreshTime(120);
    // Set through the interface found in the dictionary and read from the proxy itself: the
    // registered object passes the time on to the proxy.
    EXPECT_EQ(proxy->GetRefreshTime(), 120);
    EXPECT_NE(model.GetObjects().Find("remote.info"), nullptr) << "sub-objects made on the proxy";

    // Changed while the model is asleep, and the manual timer is never advanced, so the proxy can
    // only learn of the 4 through the refresh on waking.
    source.SetValue(4);
    model.Enable(true);
    EXPECT_EQ(Find<IConstCaptureParam>("remote")->GetValue(), 4.0) << "refreshed on waking, before any tick";
    // The proxy was built on the local source and timer provider, so it has to be deleted before
    // they go out of scope.
    model.DestroyObjects();
}

TEST_F(SkinModel, AttributeReadersNameKinds)
{
    struct Case
    {
        const char* text;  // null: no attribute
        uint32_t curve;
        uint32_t type;
    };
    // Each text is given to both readers, and each treats the other's names as unknown. Unknown
    // text, empty text and a missing attribute all give 6 and 2. Matching is case-sensitive:
    // "exp3" gives 12, but "Exp3" falls back to 6.
    const Case cases[] = {
        {"square_root", 4, 2}, {"exp3", 12, 2},       {nullptr, 6, 2},     {"log3", 0, 2},
        {"enumeration", 6, 1}, {"integer", 6, 1},     {"boolean", 6, 0},   {"foo", 6, 2},
        {"Exp3", 6, 2},        {"square", 8, 2},      {"", 6, 2},
    };
    for (const Case& c : cases)
    {
        Containers::CNamedAttributes attributes;
        // For the null row the attribute is left out altogether, which keeps that case distinct
        // from the row with empty text.
        if (c.text)
            attributes.SetValue("kind", c.text);
        const char* label = c.text ? c.text : "<none>";
        EXPECT_EQ(AppEngine::ParseResponseCurveKind(attributes, "kind"), c.curve) << label;
        EXPECT_EQ(AppEngine::ParseParamType(attributes, "kind"), c.type) << label;
    }
}

}  // namespace
}  // namespace SkinModelTest
