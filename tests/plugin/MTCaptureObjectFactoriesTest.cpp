/*
 * Exercises the factories that carry a plug-in's values between threads. An input factory keeps a
 * reference-counted current item. A change raises an event and marks the item, and
 * AcquireChangedItem then hands it to the audio thread with a reference of its own. A replaced
 * item waits in a pending list until a release pass finds no other holder, so freeing stays off
 * the audio thread. Output factories work the other way round: they point at the effect's object
 * and own a copy only after a different value is set. Deletions are checked through a process-wide
 * log.
 */
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/CriticalSection.h"
#include "core/Lock.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/StringInfo.h"
#include "dsp/ValueVector.h"
#include "math/Constant.h"
#include "plugin/MTCaptureObjectFactory.h"
#include "plugin/MTRefCountCaptureObjectFactory.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/plugin/TestPropertyValues.h"

using namespace Tarsk;
using namespace Tarsk::Audio::Plugin;
using Tarsk::DataModel::Objects::CCurveInfo;
using Tarsk::DataModel::Objects::CStringInfo;
using Tarsk::DataModel::Objects::IConstCurveInfo;
using Tarsk::DataModel::Objects::IConstCustomPropertyInfo;
using Tarsk::DataModel::Objects::IConstStringInfo;
using Tarsk::DataModel::Objects::IDynamicPropertyValue;
using Tarsk::PluginTests::CDeletionLog;
using Tarsk::PluginTests::CEventCounter;
using Tarsk::PluginTests::CRecordingPropertyInfo;
using Tarsk::PluginTests::CRecordingValue;

namespace
{

// Owns the descriptors and hands out references to them. Each descriptor has its own allocation,
// so a reference stays valid while the list grows. The tests declare the list before the factories
// built from it, so it is destroyed after them.
template <class T>
class CInfoList : public virtual Containers::IConstVector<T>
{
public:
    void Add(std::unique_ptr<T> info) { m_infos.push_back(std::move(info)); }
    int32_t GetCount() const override { return static_cast<int32_t>(m_infos.size()); }
    // The index is not checked; callers keep it between 0 and GetCount() - 1.
    const T& Get(int32_t index) const override { return *m_infos[index]; }

private:
    std::vector<std::unique_ptr<T>> m_infos;
};

// A recursive lock that counts how often it was taken.
class CCountingLock : public virtual Core::ILock
{
public:
    void Lock() override
    {
        m_section.Lock();
        // Counted after the section is entered, so the section itself protects the counter.
        ++locks;
    }
    void Unlock() override { m_section.Unlock(); }

    int locks = 0;

private:
    System::CCriticalSection m_section;
};

// Frees the texts returned by CreateValue, which the caller owns as char arrays.
struct STextDeleter
{
    void operator()(char* text) const { delete[] text; }
};
using CText = std::unique_ptr<char[], STextDeleter>;

class MTRefCountFactoryTest : public ::testing::Test
{
protected:
    // The log is shared by the whole process and Take empties it, so deletions left by an earlier
    // test don't count in the next one.
    void SetUp() override { CDeletionLog::Get().Take(); }
};

}  // namespace

TEST_F(MTRefCountFactoryTest, CollectionStartsEveryFactoryAtItsDefault)
{
    CInfoList<IConstStringInfo> infos;
    // The third argument is the default text: "first" for item 0 and an empty text for item 1.
    // Both come back below from CreateValue before any SetValue call.
    infos.Add(std::make_unique<CStringInfo>("a", "", "first"));
    infos.Add(std::make_unique<CStringInfo>("b", "", ""));
    CCountingLock lock;
    CMTInputStringFactories factories(infos, &lock);
    ASSERT_EQ(2, factories.GetCount());

    CText first(factories.Get(0).CreateValue());
    CText second(factories.Get(1).CreateValue());
    EXPECT_STREQ("first", first.get());
    ASSERT_NE(nullptr, second.get());  // an input text is never null
    EXPECT_STREQ("", second.get());
    EXPECT_STREQ("b", factories.Get(1).GetInfo().GetName());
    // A lower bound, because only the two CreateValue calls above are certain to be counted; other
    // uses of the lock may add to it.
    EXPECT_GE(lock.locks, 2);  // copies are made under the inputs lock

    // The first hand-over takes every item; the next one nothing until a value changes.
    for (int32_t i = 0; i < 2; ++i)
    {
        CMTInputStringFactory& factory = factories.GetItem(i);
        EXPECT_TRUE(factory.IsChanged());
        Core::IRefCountItem<const char*>* item = factory.AcquireChangedItem();
        ASSERT_NE(nullptr, item);
        // One reference belongs to the factory's current item and one to the caller, who has to
        // give it back with Release.
        EXPECT_EQ(2, item->GetRefCount());
        EXPECT_EQ(nullptr, factory.AcquireChangedItem());
        item->Release();
    }
}

TEST_F(MTRefCountFactoryTest, StringValuesChangeOnlyWhenTheTextDoes)
{
    CMTInputStringFactory factory;
    // Set before the counter is attached, so this first change is not in the counts below.
    factory.SetValue("abc");
    CEventCounter changes(factory.GetValueChangedEventProvider());
    // Taking the item clears the changed mark, and releasing it at once leaves the factory as the
    // only holder. Without the release, "abc" would stay pending after it is replaced.
    factory.AcquireChangedItem()->Release();

    factory.SetValue("abc");
    EXPECT_EQ(0, changes.count);
    EXPECT_FALSE(factory.IsChanged());

    factory.SetValue("abd");
    EXPECT_EQ(1, changes.count);
    EXPECT_TRUE(factory.IsChanged());
    EXPECT_EQ(0, factory.GetPendingCount());  // the replaced text was deleted by that very call

    // A null text becomes an empty current text and counts as a change.
    factory.SetValue(nullptr);
    EXPECT_EQ(2, changes.count);
    CText copy(factory.CreateValue());
    // CreateValue turns the null input into an empty text, so readers need no null check.
    ASSERT_NE(nullptr, copy.get());
    EXPECT_STREQ("", copy.get());

    // An adopted text equal to the current one changes nothing and is freed at once.
    factory.SetValue("same");
    // AdoptValue takes ownership of the copy even when it rejects it. Setting "same" raised the
    // count from 2 to 3, and this equal text leaves it at 3.
    factory.AdoptValue(Core::CCharString("same").CreateCopy());
    EXPECT_EQ(3, changes.count);
    EXPECT_EQ(0, factory.GetPendingCount());
    factory.AdoptValue(Core::CCharString("other").CreateCopy());
    EXPECT_EQ(4, changes.count);
    CText adopted(factory.CreateValue());
    EXPECT_STREQ("other", adopted.get());
}

// Curves have no comparison by content here: two functions count as equal only if they are the
// same object.
TEST_F(MTRefCountFactoryTest, CurvesCompareByIdentity)
{
    CMTInputCurveFactory factory;
    // Both functions evaluate to 1.0, so a comparison by result would see no change between them.
    Math::CConstantFunction a(1.0);
    Math::CConstantFunction b(1.0);
    factory.SetValue(a);
    CEventCounter changes(factory.GetValueChangedEventProvider());

    // The current item holds a clone, so even the caller's own object is another object.
    factory.SetValue(a);
    EXPECT_EQ(1, changes.count);
    factory.SetValue(b);
    EXPECT_EQ(2, changes.count);

    std::unique_ptr<Math::IFunction> copy(factory.CreateValue());
    // The copy is the caller's to delete and evaluates like the curve set last.
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(1.0, copy->Evaluate(0.0));

    // Adopting the object the current item already holds: nothing to wrap, nothing to free twice.
    auto* owned = new Math::CConstantFunction(3.0);
    // Adoption stores this very object instead of a clone, which is why the second call with the
    // same pointer can be recognised as no change.
    factory.AdoptValue(owned);
    EXPECT_EQ(3, changes.count);
    factory.AdoptValue(owned);
    EXPECT_EQ(3, changes.count);
    EXPECT_EQ(0, factory.GetPendingCount());
    // Adopting null is ignored and the current curve stays, unlike a null text passed to a string
    // factory's SetValue.
    factory.AdoptValue(nullptr);
    EXPECT_EQ(3, changes.count);
}

TEST_F(MTRefCountFactoryTest, CustomPropertiesUseTheirOwnEquality)
{
    CMTInputCustomPropertyFactory factory;
    // The argument is a temporary that dies with this statement, so the factory has to keep a copy
    // of its own.
    factory.SetValue(CRecordingValue(1));
    CEventCounter changes(factory.GetValueChangedEventProvider());
    factory.SetValue(CRecordingValue(1));
    EXPECT_EQ(0, changes.count);
    factory.SetValue(CRecordingValue(2));
    EXPECT_EQ(1, changes.count);

    // The adopted equal value is owned by the factory and deleted by the call's release pass.
    CDeletionLog::Get().Take();
    // Equal to the current value 2, so no event follows. The factory still owns the object, and
    // exactly one deletion is logged.
    factory.AdoptValue(new CRecordingValue(2));
    EXPECT_EQ(1, changes.count);
    const auto deletions = CDeletionLog::Get().Take();
    ASSERT_EQ(1u, deletions.size());
    EXPECT_EQ(2, deletions[0].content);
}

// Follows value 10 through its whole life: current, handed to the audio thread, replaced, pending,
// released by its holder and finally deleted on the test's thread.
TEST_F(MTRefCountFactoryTest, ItemHeldByTheAudioThreadIsNeverDeletedThere)
{
    CInfoList<IConstCustomPropertyInfo> infos;
    infos.Add(std::make_unique<CRecordingPropertyInfo>("p", 10));
    System::CCriticalSection inputsLock;
    CMTInputCustomPropertyFactories factories(infos, &inputsLock);
    CMTInputCustomPropertyFactory& factory = factories.GetItem(0);
    CDeletionLog::Get().Take();

    using TItem = CMTInputCustomPropertyFactory::TItem;
    TItem* handedOver = nullptr;
    std::thread::id audioThread;
    // One block start on a thread of its own: release the item handed over before, take the new one.
    auto blockStart = [&] {
        // The thread is joined before blockStart returns, so handedOver and audioThread can be
        // shared without further synchronisation.
        std::thread audio([&] {
            audioThread = std::this_thread::get_id();
            // The item is taken and the old one released under the same lock the factories were
            // given.
            Core::CAutoLock lock(inputsLock);
            // Null means nothing has changed since the last block; the item already held then
            // stays in use.
            if (TItem* item = factory.AcquireChangedItem())
            {
                // The old item is released only once a new one has arrived, so the audio side
                // holds a value at every moment after the first block.
                if (handedOver)
                    handedOver->Release();
                handedOver = item;
            }
        });
        audio.join();
    };

    blockStart();
    ASSERT_NE(nullptr, handedOver);
    EXPECT_EQ(10, dynamic_cast<const CRecordingValue&>(handedOver->Get()).GetContent());

    // The value is replaced while the audio thread still processes the old one: it stays pending.
    const CRecordingValue twenty(20);
    factory.SetValue(twenty);
    // Value 10 had two references, the factory's and the audio thread's. Replacing it moves the
    // factory's one to the pending list, so the count is still 2 and neither of the next two
    // passes may delete it.
    EXPECT_EQ(1, factory.GetPendingCount());
    factory.ReleaseUnreferencedValues();
    factories.ReleaseUnreferencedValues();
    EXPECT_EQ(1, factory.GetPendingCount());
    EXPECT_FALSE(CDeletionLog::Get().WasDeleted(10));

    // The next block drops its reference: that only brings the count down to the pending list's one.
    blockStart();
    EXPECT_EQ(20, dynamic_cast<const CRecordingValue&>(handedOver->Get()).GetContent());
    EXPECT_FALSE(CDeletionLog::Get().WasDeleted(10));
    EXPECT_EQ(1, factory.GetPendingCount());

    // The next release pass, on this thread, deletes it.
    factory.ReleaseUnreferencedValues();
    EXPECT_EQ(0, factory.GetPendingCount());
    // Gives back the audio side's reference to value 20. The factory still holds that item as its
    // current one, so this call doesn't delete it.
    handedOver->Release();
    int deletionsOfTen = 0;
    for (const auto& deletion : CDeletionLog::Get().Take())
        if (deletion.content == 10)
        {
            ++deletionsOfTen;
            EXPECT_EQ(std::this_thread::get_id(), deletion.thread);
            // audioThread now holds the id from the second block, the one that released value 10,
            // so this checks the thread that could have freed it by mistake.
            EXPECT_NE(audioThread, deletion.thread);
        }
    EXPECT_EQ(1, deletionsOfTen);
}

// Runs three threads against one factory: this one writes, one takes items as the audio thread
// would, and one runs release passes without pause.
TEST_F(MTRefCountFactoryTest, ConcurrentWritersReleasersAndAudioThreadNeverFreeOnTheAudioThread)
{
    System::CCriticalSection inputsLock;
    CMTInputCustomPropertyFactory factory;
    factory.SetValue(CRecordingValue(0));
    // The lock is set before the threads start, so all of them work under it from their first
    // call.
    factory.SetLock(&inputsLock);
    CDeletionLog::Get().Take();

    constexpr int kRounds = 2000;
    std::atomic<bool> writing{true};
    std::thread::id audioThread;
    std::thread audio([&] {
        audioThread = std::this_thread::get_id();
        // Local to the audio thread, which keeps at most one item between rounds.
        CMTInputCustomPropertyFactory::TItem* held = nullptr;
        while (writing.load())
        {
            Core::CAutoLock lock(inputsLock);
            if (auto* item = factory.AcquireChangedItem())
            {
                if (held)
                    held->Release();
                held = item;
            }
        }
        // The last item is given back after the loop, outside the lock. The factory still holds it
        // as current or pending, so this release must not be the one that deletes it.
        if (held)
            held->Release();
    });
    std::thread releaser([&] {
        while (writing.load())
            factory.ReleaseUnreferencedValues();
    });
    for (int i = 1; i <= kRounds; ++i)
    {
        // Mixes both ways of writing: 3, 6, 9 and so on are adopted, the others copied. In 2000
        // rounds that gives 666 adoptions and 1334 copies.
        if (i % 3 == 0)
            factory.AdoptValue(new CRecordingValue(i));
        else
            factory.SetValue(CRecordingValue(i));
        // Copies the current value while the releaser is busy; a result must come back in each
        // round, whatever the other threads do.
        std::unique_ptr<IDynamicPropertyValue> copy(factory.CreateValue());
        EXPECT_NE(nullptr, copy);
    }
    writing.store(false);
    // Both threads must have ended before the final pass. Only then are there no outside
    // references left, so a single pass can empty the pending list.
    audio.join();
    releaser.join();
    factory.ReleaseUnreferencedValues();
    EXPECT_EQ(0, factory.GetPendingCount());

    // audioThread was written by the other thread; the join above makes it readable here.
    for (const auto& deletion : CDeletionLog::Get().Take())
        EXPECT_NE(audioThread, deletion.thread) << deletion.content;
}

TEST_F(MTRefCountFactoryTest, OwnerThreadAloneReleasesPendingValues)
{
    CMTInputCustomPropertyFactory factory;
    factory.SetValue(CRecordingValue(1));
    // Takes the id of a different thread, so that the test's own thread is not the owner.
    pthread_t owner{};
    std::thread ownerThread([&] { owner = pthread_self(); });
    ownerThread.join();

    factory.SetOwnerThread(owner);
    factory.SetValue(CRecordingValue(2));  // replaced value 1 stays: this is not the owner thread
    factory.ReleaseUnreferencedValues();
    // Neither the pass inside SetValue nor the explicit one removed value 1, although nobody else
    // holds it.
    EXPECT_EQ(1, factory.GetPendingCount());

    // With this thread as owner, the same call that did nothing before now deletes the value.
    factory.SetOwnerThread(pthread_self());
    factory.ReleaseUnreferencedValues();
    EXPECT_EQ(0, factory.GetPendingCount());

    // With no owner set, SetValue's own pass works on the calling thread again, so value 2 is gone
    // as soon as 3 replaces it.
    factory.ClearOwnerThread();
    factory.SetValue(CRecordingValue(3));
    EXPECT_EQ(0, factory.GetPendingCount());
}

TEST_F(MTRefCountFactoryTest, TearDownLeavesAHeldItemToItsLastHolder)
{
    // Named values outlive the checks below, so a logged deletion of 5 or 6 can only come from the
    // factory's copies.
    const CRecordingValue five(5);
    const CRecordingValue six(6);
    Core::IRefCountItem<const IDynamicPropertyValue&>* held = nullptr;
    {
        CMTInputCustomPropertyFactory factory;
        factory.SetValue(five);
        held = factory.AcquireChangedItem();
        // Value 5 moves to the pending list, with the second reference in held.
        factory.SetValue(six);
    }
    CDeletionLog& log = CDeletionLog::Get();
    // Value 6 was never handed out, so it goes with the factory. Value 5 only loses the factory's
    // reference and lives on through held, whose Release then deletes it.
    EXPECT_TRUE(log.WasDeleted(6));
    EXPECT_FALSE(log.WasDeleted(5));
    held->Release();
    EXPECT_TRUE(log.WasDeleted(5));
}

// Capture is a state, not a nesting count: two begins are ended by one EndCapture, and a call that
// doesn't change the state fires nothing.
TEST_F(MTRefCountFactoryTest, CaptureEdgesFireOnce)
{
    CMTInputStringFactory factory;
    CEventCounter begins(factory.GetBeginCaptureEventProvider());
    CEventCounter ends(factory.GetEndCaptureEventProvider());
    factory.EndCapture();
    EXPECT_EQ(0, ends.count);
    factory.BeginCapture();
    factory.BeginCapture();
    EXPECT_TRUE(factory.IsCaptured());
    factory.EndCapture();
    factory.EndCapture();
    EXPECT_EQ(1, begins.count);
    EXPECT_EQ(1, ends.count);
    EXPECT_FALSE(factory.IsCaptured());
}

TEST(MTOutputFactoryTest, RefersToTheEffectsObjectsAndPublishesChanges)
{
    CInfoList<IConstCurveInfo> infos;
    infos.Add(std::make_unique<CCurveInfo>("gain", ""));
    infos.Add(std::make_unique<CCurveInfo>("phase", ""));
    Math::CConstantFunction gain(2.0);
    Math::CConstantFunction phase(-1.0);
    // The vector stores plain pointers to the two functions on the stack, as an effect would
    // expose its own objects.
    Containers::TPointersValueVector<Math::IFunction> values(2);
    values.Set(0, &gain);
    values.Set(1, &phase);
    CCountingLock outputsLock;
    CMTOutputCurveFactories factories(infos, values, &outputsLock);
    CMTOutputCurveFactory& factory = factories.GetItem(0);
    EXPECT_STREQ("phase", factories.Get(1).GetInfo().GetName());
    EXPECT_FALSE(factory.OwnsValue());

    // The copy is a separate object owned by the caller, even though the factory itself owns
    // nothing yet.
    std::unique_ptr<Math::IFunction> copy(factories.Get(0).CreateValue());
    EXPECT_EQ(2.0, copy->Evaluate(0.0));

    // The first publication notifies every output once.
    CEventCounter changes(factory.GetValueChangedEventProvider());
    CEventCounter inner(factory.GetInnerValueChangedEventProvider());
    // Each output starts out marked, so the first call notifies and clears the mark, and the
    // second finds nothing to do.
    EXPECT_TRUE(factory.NotifyIfChanged());
    EXPECT_FALSE(factory.NotifyIfChanged());
    EXPECT_EQ(1, changes.count);

    // A value equal to the current one (the same object) still marks and notifies.
    factory.SetValue(gain);
    EXPECT_EQ(2, changes.count);
    // The inner event follows a change of the object referred to. The factory still points at
    // gain, so it stays silent while the value event fires.
    EXPECT_EQ(0, inner.count);
    EXPECT_TRUE(factory.IsChanged());

    // Another object becomes an owned copy; pointing back at the effect's object deletes that copy.
    Math::CConstantFunction other(7.0);
    factory.SetValue(other);
    EXPECT_TRUE(factory.OwnsValue());
    // The factory now holds another object, its copy of other. The value event fires too, taking
    // its count from 2 to 3.
    EXPECT_EQ(1, inner.count);
    copy.reset(factory.CreateValue());
    EXPECT_EQ(7.0, copy->Evaluate(0.0));
    factory.SetReference(gain);
    EXPECT_FALSE(factory.OwnsValue());
    EXPECT_EQ(2, inner.count);
    EXPECT_EQ(3, changes.count);  // publication notifies, pointing does not
    // SetReference left the output marked, so the change is announced by this call and the count
    // goes from 3 to 4.
    EXPECT_TRUE(factory.NotifyIfChanged());
    EXPECT_EQ(4, changes.count);
}

TEST(MTOutputFactoryTest, StringsCopyTheTextOrNothing)
{
    CInfoList<IConstStringInfo> infos;
    infos.Add(std::make_unique<CStringInfo>("status", "", ""));
    infos.Add(std::make_unique<CStringInfo>("none", "", ""));
    const char effectText[] = "ready";
    Containers::CTextsValueVector values(2);
    values.SetItem(0, effectText);
    // The lock is optional: with null the factories work without one.
    CMTOutputStringFactories factories(infos, values, nullptr);

    CText copy(factories.Get(0).CreateValue());
    EXPECT_STREQ("ready", copy.get());
    // A different address shows that the text was copied, so the caller may free it without
    // touching the effect's array.
    EXPECT_NE(effectText, copy.get());
    // The effect never set this text, and an output passes the null on, where an input would give
    // an empty text.
    EXPECT_EQ(nullptr, factories.Get(1).CreateValue());

    CMTOutputStringFactory& factory = factories.GetItem(1);
    // Setting a text on an output that had none gives the factory a copy to own.
    factory.SetValue("set");
    EXPECT_TRUE(factory.OwnsValue());
    copy.reset(factory.CreateValue());
    EXPECT_STREQ("set", copy.get());
}
