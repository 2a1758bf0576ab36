/*
 * Checks how a capture value wrapper turns an object's getter, setter and event sources into one
 * parameter: values convert on the way in and out, and change and gesture notifications come from
 * the object's own provider where one was given, otherwise from the wrapper. The tests build a
 * wrapper over a recording object, attach counters to its providers, drive it, then compare what
 * the object received with what was announced. Wrappers are destroyed before the object whose
 * providers they listen to. The last tests cover wrappers over descriptors, captures and actions,
 * and adapters that delete an object through an interface.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "SkinEngine/DestroyAdapter.h"
#include "SkinEngine/SubObjectWrappers.h"
#include "core/Capture.h"
#include "core/Command.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/CaptureParamTimerProxy.h"
#include "tests/support/ManualTimerProvider.h"

namespace
{

using namespace Tarsk;
using DataModel::TCaptureValueWrapper;
using DataModel::TConstCaptureValueWrapper;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::CStringInfo;
using DataModel::Objects::IConstParamInfo;
using DataModel::Objects::IConstStringInfo;

// The values are explicit because the mode wrapper reports the underlying number: kAuto has to
// read as 2.0.
enum class EMode : int32_t
{
    kOff = 0,
    kOn = 1,
    kAuto = 2
};

// An object with properties of every getter type; records what its setters and operations receive.
class CHolderObject
{
public:
    bool GetFlag() const { return flag; }
    // The list grows on a set that leaves the value unchanged too, so a test can count calls,
    // which the field alone would not show.
    void SetFlag(bool value) { flag = value, flagSets.push_back(value); }
    int GetSteps() const { return steps; }
    void SetSteps(int value) { steps = value, intSets.push_back(value); }
    EMode GetMode() const { return mode; }
    void SetMode(EMode value) { mode = value; }
    float GetLevel() const { return level; }
    void SetLevel(float value) { level = value; }
    const char* GetLabel() const { return label.c_str(); }
    // Null becomes empty text, because assigning a null pointer to a std::string is undefined.
    void SetLabel(const char* value) { label = value ? value : ""; }
    void Begin() { ++begins; }
    void End() { ++ends; }

    bool flag = false;
    int steps = 0;
    EMode mode = EMode::kOff;
    float level = 0.f;
    std::string label = "none";
    std::vector<bool> flagSets;
    std::vector<int> intSets;
    int begins = 0;
    int ends = 0;
    // The setters do not touch these three providers. A test notifies them by hand, which
    // separates the moment a value is stored from the moment its source announces it.
    Core::CEventProvider changed;
    Core::CEventProvider beginGesture;
    Core::CEventProvider endGesture;
};

using CFlagWrapper = TCaptureValueWrapper<CHolderObject, IConstParamInfo, CParamInfo, bool, bool>;
using CStepsWrapper = TCaptureValueWrapper<CHolderObject, IConstParamInfo, CParamInfo, int, int>;
using CModeWrapper = TCaptureValueWrapper<CHolderObject, IConstParamInfo, CParamInfo, EMode, EMode>;
using CLevelWrapper = TCaptureValueWrapper<CHolderObject, IConstParamInfo, CParamInfo, float, float>;
using CLabelWrapper = TCaptureValueWrapper<CHolderObject, IConstStringInfo, CStringInfo, const char*, const char*>;
using CConstFlagWrapper = TConstCaptureValueWrapper<CHolderObject, IConstParamInfo, CParamInfo, bool>;

// Counts the notifications of one provider.
class CCounter
{
public:
    // Registration happens in the constructor body, when m_command is already built although it is
    // declared last. The destructor unregisters before m_command goes. The provider is not owned
    // and has to outlive the counter, so tests declare a counter after the wrapper it watches.
    explicit CCounter(Core::IEventProvider* provider) : m_provider(provider) { m_provider->AddListener(&m_command); }
    ~CCounter() { m_provider->RemoveAllListeners(&m_command); }
    int count = 0;

private:
    void OnNotify() { ++count; }
    Core::IEventProvider* m_provider;
    Core::TCommand<CCounter> m_command{this, &CCounter::OnNotify};
};

TEST(CaptureValueWrapper, GetterResultsBecomeParameterValues)
{
    CHolderObject object;
    // The fields are written directly, so the values can reach the wrappers through the getters
    // only.
    object.flag = true;
    object.steps = -7;
    object.mode = EMode::kAuto;
    object.level = 0.25f;
    CFlagWrapper flag(&object, &CHolderObject::GetFlag, &CHolderObject::SetFlag, nullptr, nullptr, nullptr);
    CStepsWrapper steps(&object, &CHolderObject::GetSteps, &CHolderObject::SetSteps, nullptr, nullptr, nullptr);
    CModeWrapper mode(&object, &CHolderObject::GetMode, &CHolderObject::SetMode, nullptr, nullptr, nullptr);
    CLevelWrapper level(&object, &CHolderObject::GetLevel, &CHolderObject::SetLevel, nullptr, nullptr, nullptr);
    CLabelWrapper label(&object, &CHolderObject::GetLabel, &CHolderObject::SetLabel, nullptr, nullptr, nullptr);
    EXPECT_EQ(flag.GetValue(), 1.0);
    EXPECT_EQ(steps.GetValue(), -7.0);
    EXPECT_EQ(mode.GetValue(), 2.0);
    // 0.25 is exact in both float and double, so the widened value can be compared without a
    // tolerance.
    EXPECT_EQ(level.GetValue(), 0.25);
    EXPECT_STREQ(label.GetValue(), "none");
}

// One double given to both a bool and an int setter, with the argument each of them has to
// receive.
struct SSetCase
{
    double value;
    bool flag;
    int steps;
};

class CaptureValueWrapperSet : public testing::TestWithParam<SSetCase>
{
};

// The bool is a test against zero, not a conversion by way of the integer: 0.3 arrives as true in
// the flag setter and as 0 in the steps setter.
TEST_P(CaptureValueWrapperSet, ConvertsToTheSetterType)
{
    const SSetCase& c = GetParam();
    CHolderObject object;
    CFlagWrapper flag(&object, &CHolderObject::GetFlag, &CHolderObject::SetFlag, nullptr, nullptr, nullptr);
    CStepsWrapper steps(&object, &CHolderObject::GetSteps, &CHolderObject::SetSteps, nullptr, nullptr, nullptr);
    flag.SetValue(c.value);
    steps.SetValue(c.value);
    // The size is asserted, not just expected, because the next line indexes the list. It also
    // proves that one SetValue makes exactly one setter call.
    ASSERT_EQ(object.flagSets.size(), 1u);
    EXPECT_EQ(object.flagSets[0], c.flag) << c.value;
    ASSERT_EQ(object.intSets.size(), 1u);
    EXPECT_EQ(object.intSets[0], c.steps) << c.value;
}

// NaN has to give false and 0, although a plain C++ cast of NaN to bool yields true. Fractions are
// cut toward zero, so -2.7 gives -2 and not -3. 1e300 and negative infinity stop at the limits of
// int, where a plain cast would be undefined.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureValueWrapperSet,
    testing::Values(SSetCase{0.3, true, 0}, SSetCase{-0.0, false, 0},
                    SSetCase{std::numeric_limits<double>::quiet_NaN(), false, 0}, SSetCase{-2.7, true, -2},
                    SSetCase{2.999, true, 2}, SSetCase{1e300, true, std::numeric_limits<int>::max()},
                    SSetCase{-std::numeric_limits<double>::infinity(), true, std::numeric_limits<int>::min()}));

TEST(CaptureValueWrapper, WithoutASourceEverySetNotifiesOnce)
{
    CHolderObject object;
    CStepsWrapper steps(&object, &CHolderObject::GetSteps, &CHolderObject::SetSteps, nullptr, nullptr, nullptr);
    // No change source was passed, so this provider has to be notified by the wrapper itself from
    // within SetValue.
    CCounter changes(steps.GetValueChangedEventProvider());
    steps.SetValue(3);
    EXPECT_EQ(changes.count, 1);
    steps.SetValue(3);
    EXPECT_EQ(changes.count, 2) << "an unchanged value is announced too";
    EXPECT_EQ(object.steps, 3);
}

TEST(CaptureValueWrapper, WithASourceTheSourceAnnouncesChanges)
{
    CHolderObject object;
    CStepsWrapper steps(&object, &CHolderObject::GetSteps, &CHolderObject::SetSteps, nullptr, nullptr,
                        &object.changed);
    CCounter changes(steps.GetValueChangedEventProvider());
    steps.SetValue(4);
    // SetSteps stored 4 but did not notify "changed", and the wrapper adds no announcement of its
    // own. If it did, an object that notifies from its setter would be announced twice.
    EXPECT_EQ(changes.count, 0);
    object.changed.Notify();
    EXPECT_EQ(changes.count, 1);
}

TEST(CaptureValueWrapper, OwnGesturesNotifyOncePerEdge)
{
    CHolderObject object;
    CStepsWrapper steps(&object, &CHolderObject::GetSteps, &CHolderObject::SetSteps, nullptr, nullptr, nullptr);
    CCounter begins(steps.GetBeginCaptureEventProvider());
    CCounter ends(steps.GetEndCaptureEventProvider());
    // With neither operations nor sources the wrapper keeps the captured state itself, so an end
    // that has no open begin is dropped.
    steps.EndCapture();
    EXPECT_EQ(ends.count, 0) << "no end without a begin";
    steps.BeginCapture();
    // Begins are not nested: the second one is swallowed, and a single EndCapture below is enough
    // to clear the flag.
    steps.BeginCapture();
    EXPECT_EQ(begins.count, 1);
    EXPECT_TRUE(steps.IsCaptured());
    steps.EndCapture();
    steps.EndCapture();
    EXPECT_EQ(ends.count, 1);
    EXPECT_FALSE(steps.IsCaptured());
}

TEST(CaptureValueWrapper, GestureSourcesAndOperations)
{
    CHolderObject object;
    // The null in the middle is the change source. The two operations come before it and the two
    // gesture sources after it.
    CStepsWrapper steps(&object, &CHolderObject::GetSteps, &CHolderObject::SetSteps, &CHolderObject::Begin,
                        &CHolderObject::End, nullptr, &object.beginGesture, &object.endGesture);
    CCounter begins(steps.GetBeginCaptureEventProvider());
    CCounter ends(steps.GetEndCaptureEventProvider());
    // With both a source and an operation, the operation runs and the source announces the edge.
    steps.BeginCapture();
    EXPECT_EQ(object.begins, 1);
    // Calling the operation is not an announcement. Begin only counts its calls, so listeners hear
    // nothing until the object's provider is notified.
    EXPECT_EQ(begins.count, 0);
    object.beginGesture.Notify();
    EXPECT_EQ(begins.count, 1);
    EXPECT_TRUE(steps.IsCaptured());
    // Relays follow the source without looking at the flag.
    object.beginGesture.Notify();
    // Unlike the wrapper's own gestures, two begins in a row from a source count twice. Filtering
    // repeats is left to the source.
    EXPECT_EQ(begins.count, 2);
    steps.EndCapture();
    EXPECT_EQ(object.ends, 1);
    object.endGesture.Notify();
    EXPECT_EQ(ends.count, 1);
    EXPECT_FALSE(steps.IsCaptured());
}

TEST(CaptureValueWrapper, DisconnectFallsBackToTheDescriptor)
{
    CHolderObject object;
    object.steps = 9;
    CStepsWrapper steps(&object, &CHolderObject::GetSteps, &CHolderObject::SetSteps, nullptr, nullptr,
                        &object.changed, &object.beginGesture, &object.endGesture);
    // The last argument, 5, is the default. It differs from the object's 9, so the checks below
    // can tell which of the two GetValue answers with.
    CParamInfo prepared(DataModel::Objects::kParamTypeInteger, "steps", "", "", nullptr, 0, 16, 5);
    steps.GetInfo().CopyFrom(prepared);
    // Opens a gesture and leaves it open, so that Disconnect is tried on a captured wrapper.
    object.beginGesture.Notify();
    EXPECT_TRUE(steps.IsCaptured());
    EXPECT_EQ(steps.GetValue(), 9.0);

    // The counter listens to the wrapper, not to the object, and stays attached across Disconnect.
    // A count of 0 after the object's notifications therefore shows that the relay is gone, not
    // that nobody was listening.
    CCounter changes(steps.GetValueChangedEventProvider());
    steps.Disconnect();
    // The object still holds 9, so 5 can only come from the descriptor. The open gesture is
    // dropped as well, without any end from the source.
    EXPECT_EQ(steps.GetValue(), 5.0);
    EXPECT_FALSE(steps.IsCaptured());
    object.changed.Notify();
    object.beginGesture.Notify();
    EXPECT_EQ(changes.count, 0);
    EXPECT_FALSE(steps.IsCaptured());
    EXPECT_EQ(object.changed.GetListenersCount(), 0);
    EXPECT_EQ(object.beginGesture.GetListenersCount(), 0);

    steps.SetValue(3);  // ignored, but still announced: there is no source any more
    EXPECT_EQ(object.steps, 9);
    EXPECT_EQ(changes.count, 1);
    steps.Disconnect();  // twice is harmless
}

TEST(CaptureValueWrapper, TearDownLeavesNoRelayBehind)
{
    CHolderObject object;
    {
        // The read-only wrapper has no setter or operations to pass, but it relays the same three
        // sources. The inner block ends its life while the object is still alive to be inspected.
        CConstFlagWrapper flag(&object, &CHolderObject::GetFlag, &object.changed, &object.beginGesture,
                               &object.endGesture);
        EXPECT_EQ(object.changed.GetListenersCount(), 1);
    }
    // A relay left registered here would be a dangling listener, and the Notify below would call
    // into a destroyed wrapper.
    EXPECT_EQ(object.changed.GetListenersCount(), 0);
    EXPECT_EQ(object.beginGesture.GetListenersCount(), 0);
    EXPECT_EQ(object.endGesture.GetListenersCount(), 0);
    object.changed.Notify();  // nothing left to reach
}

TEST(CaptureValueWrapper, StringWrapperDefaultsToTheDescriptorText)
{
    CHolderObject object;
    CLabelWrapper label(&object, &CHolderObject::GetLabel, &CHolderObject::SetLabel, nullptr, nullptr, nullptr);
    label.SetValue("drive");
    EXPECT_EQ(object.label, "drive");
    // The text has to differ from "drive", which the object keeps after Disconnect, or the last
    // check could not tell the two sources apart.
    label.GetInfo().SetDefaultValue("fallback");
    label.Disconnect();
    EXPECT_STREQ(label.GetValue(), "fallback");
}

TEST(SubObjectWrappers, DescriptorDefaultAndCapturingFollowTheirObject)
{
    DataModel::Objects::CCaptureParam param;
    param.GetInfo().SetMax(10);
    // The wrapped object is itself a descriptor: its default is presented as a parameter value,
    // and the descriptor's event serves as the change source.
    DataModel::CParamInfoValueWrapper defaultValue(&param.GetInfo(), &DataModel::Objects::IParamInfo::GetDefault,
                                                   &DataModel::Objects::IParamInfo::SetDefault, nullptr, nullptr,
                                                   param.GetInfo().GetEventProvider());
    CCounter changes(defaultValue.GetValueChangedEventProvider());
    defaultValue.SetValue(4);
    EXPECT_EQ(param.GetInfo().GetDefault(), 4.0);
    EXPECT_EQ(defaultValue.GetValue(), 4.0);
    // SetDefault notifies the descriptor's event during the call, so here the source speaks at
    // once. An extra announcement by the wrapper would make this 2.
    EXPECT_EQ(changes.count, 1) << "announced once, by the descriptor's event";

    // The cast selects the interface to which the member pointer belongs. Capturing is a state to
    // read, so it comes out as 0.0 or 1.0 and no setter is passed.
    DataModel::CCapturingParamWrapper capturing(static_cast<Core::IConstCapture*>(&param),
                                                &Core::IConstCapture::IsCaptured, param.GetBeginCaptureEventProvider());
    EXPECT_EQ(capturing.GetValue(), 0.0);
    param.BeginCapture();
    EXPECT_EQ(capturing.GetValue(), 1.0);

    DataModel::CObjectNameWrapper name(static_cast<DataModel::IObjectInfo*>(&param.GetInfo()),
                                       &DataModel::IObjectInfo::GetName, &DataModel::IObjectInfo::SetName, nullptr,
                                       nullptr, param.GetInfo().GetEventProvider());
    name.SetValue("gain");
    EXPECT_STREQ(param.GetInfo().GetName(), "gain");
}

TEST(DestroyAdapter, DestroysItsObjectThroughTheVirtualDeletion)
{
    // The count is kept outside the probe, by reference, so it can still be read after the probe
    // has been deleted.
    struct CProbe : public Core::IDisconnect
    {
        explicit CProbe(int& d) : destroyed(d) {}
        ~CProbe() override { ++destroyed; }
        void Disconnect() override {}
        int& destroyed;
    };
    int destroyed = 0;
    // The probe is handed over as IDisconnect and the holder is kept as IDestroy, so its own
    // destructor runs only if deletion is virtual along the whole way.
    Core::IDestroy* holder = CoreUtilities::MakeDestroyAdapter<Core::IDisconnect>(new CProbe(destroyed));
    delete holder;
    EXPECT_EQ(destroyed, 1);
    delete CoreUtilities::MakeDestroyAdapter<Core::IDisconnect>(nullptr);  // a null object is fine
}

// A timer proxy held through its own proxy interface leaves the timer when the holder goes.
TEST(DestroyAdapter, ReleasesATimerProxyThroughItsProxyInterface)
{
    TarskTest::CManualTimerProvider timers;
    DataModel::Objects::CCaptureParam source;
    using IProxy = DataModel::TICaptureObjectTimerProxy<DataModel::IConstCaptureParam, DataModel::ICaptureParam>;
    IProxy* proxy = new DataModel::Objects::CCaptureParamTimerProxy(&source, &timers);
    // Creating the proxy registers one timer. Without this check the 0 at the end would also pass
    // for a proxy that never registered.
    ASSERT_EQ(timers.GetTimersCount(), 1);
    delete CoreUtilities::MakeDestroyAdapter<IProxy>(proxy);
    EXPECT_EQ(timers.GetTimersCount(), 0);
}

// ".running" of an action: follows the action's execution and notifies at its start and end only.
TEST(CaptureValueWrapper, ActionRunningFollowsTheOutermostExecution)
{
    // The body reads the wrapper while the action is executing. The pointer is filled in later
    // because of a circle: the wrapper needs the action, the action needs the command, and the
    // command needs this state.
    struct CState
    {
        DataModel::CActionRunningParamWrapper* wrapper = nullptr;
        std::vector<double> seenInside;
        void Run() { seenInside.push_back(wrapper->GetValue()); }
    } state;
    Core::TCommand<CState> body(&state, &CState::Run);
    DataModel::Objects::CAction action(&body, false);
    DataModel::Objects::IConstAction* constAction = &action;
    DataModel::CActionRunningParamWrapper running(constAction, &DataModel::Objects::IConstAction::IsExecuting,
                                                  constAction->GetExecutionEvent());
    state.wrapper = &running;
    CCounter notified(running.GetValueChangedEventProvider());

    EXPECT_EQ(running.GetValue(), 0.0);
    action.Execute();
    // The braces make a list with the one element 1.0, so this also checks that the body ran
    // exactly once.
    EXPECT_EQ(state.seenInside, std::vector<double>{1.0});
    EXPECT_EQ(running.GetValue(), 0.0);
    EXPECT_EQ(notified.count, 2);  // start and end

    running.Disconnect();
    // The body still runs and reads the wrapper here, so a disconnected wrapper has to remain
    // callable. Only the notifications stop, leaving the count at 2.
    action.Execute();
    EXPECT_EQ(notified.count, 2);
    EXPECT_EQ(running.GetValue(), 0.0);
}

}  // namespace
