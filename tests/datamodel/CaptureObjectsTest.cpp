/*
 * Checks the capture objects themselves: parameter, string, curve, surface and custom property. A
 * set raises the value-set event even if nothing changes, while the value-changed event depends on
 * the kind's own comparison: the clamped number, the text, the object's identity or the property's
 * content. Gestures raise begin and end only when the state flips. The last tests pass in an
 * external lock and use probes to see whether listeners run inside it. Counters and probes
 * unregister in their destructors, so they are declared after the object they watch.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Command.h"
#include "core/MTEventProvider.h"
#include "core/ObjectsFactory.h"
#include "datamodel/CaptureObjects.h"
#include "math/Constant.h"
#include "math/TFunction.h"

using namespace Tarsk;
using namespace Tarsk::DataModel;
using namespace Tarsk::DataModel::Objects;

namespace
{

// Counts the notifications of one event provider for as long as it lives.
class CCaptureEventCounter
{
public:
    // Counts from zero at the moment of attaching, so earlier changes of the object are left out.
    explicit CCaptureEventCounter(Core::IEventProvider* provider) : m_provider(provider), m_command(this, &CCaptureEventCounter::Hit)
    {
        m_provider->AddListener(m_command);
    }
    // The command calls Hit on this object, so it has to leave the provider before the counter is
    // gone.
    ~CCaptureEventCounter() { m_provider->RemoveAllListeners(&m_command); }

    int count = 0;

private:
    void Hit() { ++count; }

    Core::IEventProvider* m_provider;
    Core::TCommand<CCaptureEventCounter> m_command;
};

// The four events of a capture object.
template <class TObject>
struct SObjectEvents
{
    // Created after the descriptor and the starting value are set up, so that the setup does not
    // show in the counts.
    explicit SObjectEvents(TObject& object)
        : changed(object.GetValueChangedEventProvider()),
          set(object.GetValueSetEventProvider()),
          begin(object.GetBeginCaptureEventProvider()),
          end(object.GetEndCaptureEventProvider())
    {
    }

    CCaptureEventCounter changed;
    CCaptureEventCounter set;
    CCaptureEventCounter begin;
    CCaptureEventCounter end;
};

// NaN is unequal even to itself, so a plain comparison with the old value would take it for a
// change each time.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(CaptureParamTest, ClampsToRangeAndNotifiesOnlyRealChanges)
{
    CCaptureParam param;
    // Together with the minimum of 0 this gives the range 0 to 1 that the cases rely on.
    param.GetInfo().SetMax(1);
    SObjectEvents<CCaptureParam> events(param);

    struct SCase
    {
        double set;
        double expected;
        int changed;  // value-changed notifications expected for this set
    };
    // The cases build on each other, so their order matters. The value goes from 0 to 1, back to
    // 0, stays there for NaN and 0, then moves to 0.25 and stays: three changes in six sets.
    const SCase cases[] = {
        {2, 1, 1},      // above the maximum
        {-1, 0, 1},     // below the minimum
        {kNaN, 0, 0},   // NaN leaves the value
        {0, 0, 0},      // same value
        {0.25, 0.25, 1},
        {0.25, 0.25, 0},
    };
    // The counters are never reset, so the expected numbers are running totals. The sets grow with
    // each case, NaN included.
    int sets = 0;
    int changes = 0;
    for (const SCase& c : cases)
    {
        param.SetValue(c.set);
        ++sets;
        changes += c.changed;
        EXPECT_EQ(param.GetValue(), c.expected) << "set " << c.set;
        EXPECT_EQ(events.changed.count, changes) << "set " << c.set;
        EXPECT_EQ(events.set.count, sets) << "set " << c.set;
    }
}

TEST(CaptureParamTest, InvertedRangeGivesTheMaximum)
{
    CCaptureParam param;
    // The minimum 5 lies above the maximum 2. The upper bound wins: 3 would be raised to 5 and is
    // then cut to 2, and -10 ends the same way.
    param.GetInfo().SetMin(5);
    param.GetInfo().SetMax(2);
    param.SetValue(3);
    EXPECT_EQ(param.GetValue(), 2);
    param.SetValue(-10);
    EXPECT_EQ(param.GetValue(), 2);
}

TEST(CaptureParamTest, NeitherRoundsNorSnapsByType)
{
    CCaptureParam param;
    // The type does not take part in a set; only the range does. The maximum of 10 keeps the clamp
    // from hiding that 2.6 stays as it is.
    param.GetInfo().SetType(kParamTypeInteger);
    param.GetInfo().SetMax(10);
    param.SetValue(2.6);
    EXPECT_EQ(param.GetValue(), 2.6);
}

TEST(CaptureParamTest, DescriptorChangeConstrainsTheCurrentValue)
{
    CCaptureParam param;
    param.GetInfo().SetMax(10);
    param.SetValue(8);
    SObjectEvents<CCaptureParam> events(param);

    // The new maximum pulls the value from 8 down to 4 without a call to SetValue. Listeners of
    // the value-set event can therefore tell edits from corrections.
    param.GetInfo().SetMax(4);
    EXPECT_EQ(param.GetValue(), 4);
    EXPECT_EQ(events.changed.count, 1);
    EXPECT_EQ(events.set.count, 0);  // not an edit

    // A descriptor change that leaves 4 inside its range raises no value event.
    param.GetInfo().SetComment("unrelated");
    EXPECT_EQ(events.changed.count, 1);
}

TEST(CaptureObjectTest, GesturesFireOncePerStateChange)
{
    CCaptureParam param;
    SObjectEvents<CCaptureParam> events(param);

    param.EndCapture();  // without a gesture: nothing
    EXPECT_EQ(events.end.count, 0);
    EXPECT_FALSE(param.IsCaptured());

    // The state is a flag, not a depth: two begins need just one end, and the extra end is
    // ignored.
    param.BeginCapture();
    param.BeginCapture();
    EXPECT_TRUE(param.IsCaptured());
    param.SetValue(0);  // values may be set inside a gesture
    param.EndCapture();
    param.EndCapture();

    EXPECT_EQ(events.begin.count, 1);
    EXPECT_EQ(events.end.count, 1);
    EXPECT_FALSE(param.IsCaptured());
}

TEST(CaptureStringTest, TextRules)
{
    // Null becomes empty text at construction, but SetValue further down stores it as null.
    CCaptureString nullText(nullptr);
    EXPECT_STREQ(nullText.GetValue(), "");

    CCaptureString text("abc");
    SObjectEvents<CCaptureString> events(text);

    struct SCase
    {
        const char* set;
        int changes;  // total value-changed notifications afterwards
    };
    // Null and empty text count as different values. Starting from "abc", the changes are to
    // empty, to null and to "x"; the repeats add nothing.
    const SCase cases[] = {
        {"abc", 0}, {"", 1}, {"", 1}, {nullptr, 2}, {nullptr, 2}, {"x", 3},
    };
    int sets = 0;
    for (const SCase& c : cases)
    {
        text.SetValue(c.set);
        ++sets;
        if (c.set)
            EXPECT_STREQ(text.GetValue(), c.set);
        else
            EXPECT_EQ(text.GetValue(), nullptr);
        EXPECT_EQ(events.changed.count, c.changes);
        EXPECT_EQ(events.set.count, sets);
    }
}

TEST(CaptureStringTest, SetFromItsOwnTextOrATailOfIt)
{
    CCaptureString text("prefix-tail");
    // "prefix-" has 7 characters, so the argument is the tail inside the buffer about to be
    // replaced. The new text has to be copied before the old one is freed.
    text.SetValue(text.GetValue() + 7);  // points into the held copy
    EXPECT_STREQ(text.GetValue(), "tail");
}

TEST(CaptureStringTest, SetTextIfChanged)
{
    CCaptureString text("a");
    SObjectEvents<CCaptureString> events(text);
    // The result is true even when the text is equal, so it does not tell whether something
    // changed.
    EXPECT_TRUE(text.SetTextIfChanged("a"));
    EXPECT_EQ(events.changed.count, 0);
    EXPECT_TRUE(text.SetTextIfChanged("b"));
    EXPECT_STREQ(text.GetValue(), "b");
    EXPECT_EQ(events.changed.count, 1);
    // Unlike SetValue, this call raises no value-set event, even when it replaces the text.
    EXPECT_EQ(events.set.count, 0);
}

TEST(CaptureCurveTest, ComparesByIdentity)
{
    CCaptureCurve curve;
    SObjectEvents<CCaptureCurve> events(curve);

    Math::CConstantFunction outside(3);
    // The curve stores a clone, so its held object never has the address of the argument. Passing
    // the same function twice therefore counts as two changes.
    curve.SetValue(outside);
    curve.SetValue(outside);  // a new clone each time
    EXPECT_EQ(events.changed.count, 2);
    EXPECT_NE(&curve.GetValue(), &outside);
    EXPECT_EQ(curve.GetValue().Evaluate(0), 3);

    // Passing the held object is the one case here where the identities match: no change, though
    // the set is still counted as the third.
    curve.SetValue(curve.GetValue());  // the held object itself
    EXPECT_EQ(events.changed.count, 2);
    EXPECT_EQ(events.set.count, 3);
}

TEST(CaptureCurveTest, Construction)
{
    // Without a function the curve starts with the identity, which returns its argument, so 0.75
    // stays 0.75.
    CCaptureCurve identity(nullptr, 0);
    EXPECT_STREQ(identity.GetValue().GetTypeId(), Math::GetIdentity()->GetTypeId());
    EXPECT_NE(&identity.GetValue(), Math::GetIdentity());  // an owned copy, not the shared instance
    EXPECT_EQ(identity.GetValue().Evaluate(0.75), 0.75);

    auto* owned = new Math::CConstantFunction(2);
    CCaptureCurve adopting(owned, 1);
    EXPECT_EQ(&adopting.GetValue(), owned);  // adopted, freed by the curve

    // With the flag 0 the curve uses the caller's object directly instead of a copy, so the caller
    // has to keep it alive as long as the curve.
    Math::CConstantFunction borrowed(4);
    {
        CCaptureCurve borrowing(&borrowed, 0);
        EXPECT_EQ(&borrowing.GetValue(), &borrowed);
    }
    EXPECT_EQ(borrowed.Evaluate(0), 4);  // still alive
}

TEST(CaptureSurfaceTest, NullKeepsTheDescriptorDefault)
{
    CCaptureSurface surface;
    EXPECT_EQ(surface.GetValue().Evaluate(1, 2), 0);
    // The surface starts with an object of its own, not the descriptor's instance, so replacing
    // its value leaves the descriptor's default alone.
    EXPECT_NE(&surface.GetValue(), &surface.GetInfo().GetDefaultFunction());

    SObjectEvents<CCaptureSurface> events(surface);
    Math::CConstantBinaryFunction f(5);
    surface.SetValue(f);
    EXPECT_EQ(surface.GetValue().Evaluate(0, 0), 5);
    // As with curves, passing the held object is no change, so the count stays at the one from the
    // set before.
    surface.SetValue(surface.GetValue());
    EXPECT_EQ(events.changed.count, 1);
}

TEST(CaptureCustomPropertyTest, ComparesByContent)
{
    CCaptureCustomProperty property;
    SObjectEvents<CCaptureCustomProperty> events(property);
    // A different object than the one held, yet equal to it. A comparison by identity, as curves
    // use it, would report a change here.
    CEmptyDynamicPropertyValue empty;
    property.SetValue(empty);  // equal by content: nothing changes
    EXPECT_EQ(events.changed.count, 0);
    EXPECT_EQ(events.set.count, 1);
    EXPECT_NE(&property.GetValue(), &property.GetInfo().GetDefaultValue());
}

TEST(CaptureObjectTest, InterfaceIds)
{
    // The ids are written out so that an altered one fails the test. The comparison is
    // case-sensitive, and the ids mix upper and lower case.
    EXPECT_STREQ(Runtime::TTypeTraits<IConstCaptureParam>::GetId(), "{99671D9A-E4F3-4fd8-BCCD-6F28E23A6B3F}");
    EXPECT_STREQ(Runtime::TTypeTraits<ICaptureParam>::GetId(), "{0EDF723E-2CF6-4a83-A57A-8BEA35A7C866}");
    EXPECT_STREQ(Runtime::TTypeTraits<IConstCaptureString>::GetId(), "{30196F3F-B5D5-4571-930A-83D3F0E32D16}");
    EXPECT_STREQ(Runtime::TTypeTraits<ICaptureString>::GetId(), "{1D41C51D-D802-4836-BFC9-14D33EDE6974}");
    EXPECT_STREQ(Runtime::TTypeTraits<IConstCaptureCurve>::GetId(), "{AAFF14E1-90D5-4e7b-96A5-FB6FE8A42F04}");
    EXPECT_STREQ(Runtime::TTypeTraits<ICaptureCurve>::GetId(), "{AED469E0-03FF-49c1-B1C6-EE8EFB1A691B}");
    EXPECT_STREQ(Runtime::TTypeTraits<IConstCaptureSurface>::GetId(), "{72BCFC64-1048-4321-BA13-3A56808BD2F3}");
    EXPECT_STREQ(Runtime::TTypeTraits<ICaptureSurface>::GetId(), "{98B642F9-935C-4f63-94FD-66A23E6E11B2}");
    EXPECT_STREQ(Runtime::TTypeTraits<IConstCaptureCustomProperty>::GetId(),
                 "{3DBC9638-F75F-40c4-866D-74377031ECC8}");
    EXPECT_STREQ(Runtime::TTypeTraits<ICaptureCustomProperty>::GetId(), "{D6F430BF-27F2-4412-95D9-BFCACAB3FDDD}");
    EXPECT_STREQ(Runtime::TTypeTraits<Core::IValueChangedEventProvider>::GetId(),
                 "{DC3A7CEB-F679-4717-9E05-43AA308C0208}");
    EXPECT_STREQ(Runtime::TTypeTraits<IConstCaptureCurve>::GetName(), "IConstCaptureCurve");
    EXPECT_STREQ(Runtime::TTypeTraits<ICaptureCustomProperty>::GetName(), "ICaptureCustomProperty");
}

namespace
{

// Records whether listeners run inside the lock.
class CCountingLock : public virtual Core::ILock
{
public:
    // Blocks nobody and only keeps count. The depth tells whether the caller is inside the lock
    // right now, and the other number tells how often it was taken.
    void Lock() override
    {
        ++depth;
        ++locks;
    }
    void Unlock() override { --depth; }

    int depth = 0;
    int locks = 0;
};

// Looks at the lock's depth at the moment of each notification. It keeps references to the
// provider and the lock, so both have to outlive it.
class CLockProbe
{
public:
    CLockProbe(Core::IEventProvider* provider, const CCountingLock& lock)
        : m_provider(provider), m_lock(lock), m_command(this, &CLockProbe::Hit)
    {
        m_provider->AddListener(m_command);
    }
    ~CLockProbe() { m_provider->RemoveAllListeners(&m_command); }

    int calls = 0;
    int unlockedCalls = 0;

private:
    void Hit()
    {
        ++calls;
        // A depth of 0 means the listener was called outside the lock.
        if (m_lock.depth == 0)
            ++unlockedCalls;
    }

    Core::IEventProvider* m_provider;
    const CCountingLock& m_lock;
    Core::TCommand<CLockProbe> m_command;
};

}  // namespace

TEST(CaptureObjectTest, ExternalLockCoversChangesAndTheirNotifications)
{
    CCountingLock lock;
    // The lock is passed by pointer and stays a local of the test, declared first so that it
    // outlives the parameter.
    TCaptureParam<System::CMTEventProvider> param(&lock);
    param.GetInfo().SetMax(1);
    CLockProbe changed(param.GetValueChangedEventProvider(), lock);
    CLockProbe set(param.GetValueSetEventProvider(), lock);
    CLockProbe begin(param.GetBeginCaptureEventProvider(), lock);
    CLockProbe end(param.GetEndCaptureEventProvider(), lock);

    // Descriptor setup and listener registration come earlier and may have used the lock, so only
    // the difference is checked.
    const int locksBefore = lock.locks;
    param.BeginCapture();
    param.SetValue(0.5);
    // This call takes the lock itself, so it must count like the others: four calls, four locks.
    // It also raises value-changed but not value-set, hence two changes against one set below.
    param.ApplyValueLocked(0.25);
    param.EndCapture();
    EXPECT_EQ(lock.locks - locksBefore, 4);
    EXPECT_EQ(lock.depth, 0);

    // The second baseline separates the reads from the four calls above.
    const int locksAfter = lock.locks;
    EXPECT_EQ(param.GetValue(), 0.25);
    EXPECT_FALSE(param.IsCaptured());
    EXPECT_EQ(lock.locks, locksAfter);  // reads never lock

    EXPECT_EQ(changed.calls, 2);
    EXPECT_EQ(set.calls, 1);
    EXPECT_EQ(begin.calls, 1);
    EXPECT_EQ(end.calls, 1);
    // The sum is zero only if no listener of the four events ran outside the lock.
    EXPECT_EQ(changed.unlockedCalls + set.unlockedCalls + begin.unlockedCalls + end.unlockedCalls, 0);

    // ApplyValueLocked skips the parameter's clamp.
    param.ApplyValueLocked(7);
    // The maximum is 1, yet 7 is kept, so callers of ApplyValueLocked have to bring the value into
    // range themselves.
    EXPECT_EQ(param.GetValue(), 7);
}

TEST(CaptureObjectTest, ASurfaceTakesItsLockAtConstruction)
{
    CCountingLock lock;
    // The null function gives the default surface, and the third argument is the lock, which has
    // to outlive the surface.
    CCaptureSurface surface(nullptr, 1, &lock);
    CLockProbe changed(surface.GetValueChangedEventProvider(), lock);
    CLockProbe begin(surface.GetBeginCaptureEventProvider(), lock);
    Math::CConstantBinaryFunction f(2);
    surface.BeginCapture();
    surface.SetValue(f);
    // The lock is taken even though nothing changes: this call is one of the four counted below,
    // but the value-changed count stays at 1.
    surface.ApplyValueLocked(surface.GetValue());  // the held object itself: no change
    surface.EndCapture();
    // Counted from construction without a baseline, so creating the surface and adding the probes
    // took no lock.
    EXPECT_EQ(lock.locks, 4);
    EXPECT_EQ(lock.depth, 0);
    EXPECT_EQ(changed.calls, 1);
    EXPECT_EQ(begin.calls, 1);
    EXPECT_EQ(changed.unlockedCalls + begin.unlockedCalls, 0);
    EXPECT_EQ(surface.GetLock(), &lock);
    // A surface built without arguments has no lock, so code that asks for it has to expect null.
    EXPECT_EQ(CCaptureSurface().GetLock(), nullptr);
}
