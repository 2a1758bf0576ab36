#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/ActionWrapper.h"
#include "tests/datamodel/ThreadingTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::Objects;
using Tarsk::DataModelTests::CDrainableInvoker;

namespace
{

// The object behind the actions: a journal of calls, an enabled state with its own event.
class CTarget
{
public:
    void Run() { journal.push_back("run"); }
    void Show() const { journal.push_back("show"); }
    bool GetEnabled() const { return enabled; }
    void SetEnabled(bool value)
    {
        journal.push_back(value ? "set on" : "set off");
        enabled = value;
        enabledEvent.Notify();
    }
    Core::IEventProvider* GetEnabledEvent() { return &enabledEvent; }
    System::IThreadInvoker* GetInvoker() const { return invoker; }

    mutable std::vector<std::string> journal;
    bool enabled = true;
    Core::CEventProvider enabledEvent;
    System::IThreadInvoker* invoker = nullptr;
};

class CWrapperEventCounter
{
public:
    explicit CWrapperEventCounter(Core::IEventProvider* provider) : m_provider(provider), m_command(this, &CWrapperEventCounter::Hit)
    {
        m_provider->AddListener(&m_command);
    }
    ~CWrapperEventCounter() { m_provider->RemoveAllListeners(&m_command); }
    int count = 0;

private:
    void Hit() { ++count; }
    Core::IEventProvider* m_provider;
    Core::TCommand<CWrapperEventCounter> m_command;
};

}  // namespace

TEST(ActionWrapperTest, RunsTheMemberOnTheCallingThreadWithItsOwnFlag)
{
    CTarget target;
    TActionWrapper<CTarget> action(&target, &CTarget::Run, nullptr, nullptr, nullptr, "Load...");
    EXPECT_STREQ(action.GetInfo().GetName(), "Load...");
    CWrapperEventCounter executing(action.GetExecutingEvent());
    CWrapperEventCounter enabled(action.GetEnabledChangedEvent());
    EXPECT_TRUE(action.IsEnabled());
    EXPECT_FALSE(action.IsExecuting());

    static_cast<Core::ICommand&>(action).Execute();
    EXPECT_EQ(target.journal, (std::vector<std::string>{"run"}));
    EXPECT_EQ(executing.count, 2);

    // Its own flag: a change notifies once, a repeat not at all, and a disabled action does not run.
    action.SetEnabled(false);
    action.SetEnabled(false);
    EXPECT_EQ(enabled.count, 1);
    action.Execute();
    EXPECT_EQ(target.journal.size(), 1u);
    static_cast<Core::IEnable&>(action).Enable(true);
    EXPECT_EQ(enabled.count, 2);
    action.Execute();
    EXPECT_EQ(target.journal.size(), 2u);
}

TEST(ActionWrapperTest, FollowsTheObjectsEnabledStateThroughItsEvent)
{
    CTarget target;
    TActionWrapper<CTarget> action(&target, &CTarget::Run, &CTarget::GetEnabled, &CTarget::SetEnabled,
                                   &CTarget::GetEnabledEvent);
    CWrapperEventCounter enabled(action.GetEnabledChangedEvent());

    // The object changes by itself: the wrapper relays its event and answers its state.
    target.enabled = false;
    target.enabledEvent.Notify();
    EXPECT_EQ(enabled.count, 1);
    EXPECT_FALSE(action.IsEnabled());

    // Set through the wrapper: the setter runs, and the object's event is the single notification.
    action.SetEnabled(true);
    EXPECT_TRUE(target.enabled);
    EXPECT_EQ(enabled.count, 2);
    EXPECT_EQ(target.journal, (std::vector<std::string>{"set on"}));
    action.SetEnabled(true);
    EXPECT_EQ(enabled.count, 2);

    // A setter without an event: the wrapper notifies itself.
    CTarget quiet;
    TActionWrapper<CTarget> setterOnly(&quiet, &CTarget::Run, nullptr, &CTarget::SetEnabled);
    CWrapperEventCounter setterOnlyEnabled(setterOnly.GetEnabledChangedEvent());
    setterOnly.SetEnabled(false);
    EXPECT_FALSE(quiet.enabled);
    EXPECT_EQ(setterOnlyEnabled.count, 1);
}

TEST(ActionWrapperTest, NestedRunsBracketTheExecutingEventOnceAndTearDownUnlistens)
{
    struct CReentrant
    {
        TActionWrapper<CReentrant>* action = nullptr;
        std::vector<bool> executing;
        void Run()
        {
            executing.push_back(action->IsExecuting());
            if (executing.size() == 1)
                action->Execute();
        }
    } target;
    TActionWrapper<CReentrant> action(&target, &CReentrant::Run);
    target.action = &action;
    CWrapperEventCounter executing(action.GetExecutingEvent());
    action.Execute();
    EXPECT_EQ(target.executing, (std::vector<bool>{true, true}));
    EXPECT_EQ(executing.count, 2);
    EXPECT_FALSE(action.IsExecuting());

    // Deleting the wrapper leaves no listener on the object's event; a disconnected one runs nothing.
    CTarget object;
    {
        TActionWrapper<CTarget> scoped(&object, &CTarget::Run, &CTarget::GetEnabled, nullptr,
                                       &CTarget::GetEnabledEvent);
        EXPECT_EQ(object.enabledEvent.GetListenersCount(), 1);
    }
    EXPECT_EQ(object.enabledEvent.GetListenersCount(), 0);
    TActionWrapper<CTarget> disconnected(&object, &CTarget::Run, &CTarget::GetEnabled, nullptr,
                                         &CTarget::GetEnabledEvent);
    disconnected.Disconnect();
    EXPECT_EQ(object.enabledEvent.GetListenersCount(), 0);
    disconnected.Execute();
    EXPECT_TRUE(object.journal.empty());
}

TEST(ConstAsyncActionWrapperTest, QueuesOnTheInvokerAndIsAlwaysEnabled)
{
    CTarget target;
    CDrainableInvoker invoker;
    TConstAsyncActionWrapper<const CTarget> action(&target, &CTarget::Show, &invoker, "About");
    EXPECT_STREQ(action.GetInfo().GetName(), "About");
    CWrapperEventCounter executing(action.GetExecutingEvent());

    action.SetEnabled(false);
    EXPECT_TRUE(action.IsEnabled());
    action.Execute();
    action.Execute();
    EXPECT_TRUE(target.journal.empty());  // nothing runs on the caller's thread
    EXPECT_EQ(invoker.Drain(), 2);
    EXPECT_EQ(target.journal, (std::vector<std::string>{"show", "show"}));
    EXPECT_EQ(executing.count, 4);

    // Without an invoker nothing is queued or run.
    TConstAsyncActionWrapper<const CTarget> unbound(&target, &CTarget::Show);
    unbound.Execute();
    EXPECT_EQ(target.journal.size(), 2u);
}

TEST(ConstAsyncActionWrapperTest, QueuedCallsNeverRunAfterDisconnectOrDeletion)
{
    CTarget target;
    CDrainableInvoker invoker;
    {
        TConstAsyncActionWrapper<const CTarget> deleted(&target, &CTarget::Show, &invoker);
        deleted.Execute();
    }
    TConstAsyncActionWrapper<const CTarget> disconnected(&target, &CTarget::Show, &invoker);
    disconnected.Execute();
    disconnected.Disconnect();
    disconnected.Execute();
    EXPECT_EQ(invoker.Drain(), 2);  // the queued calls ran as no-ops (ASan: nothing touched the deleted one)
    EXPECT_TRUE(target.journal.empty());
}

TEST(ConstAsyncActionWrapperTest, FollowsTheObjectsEnabledQueryAndAsksItForTheThread)
{
    CTarget target;
    CDrainableInvoker invoker;
    TConstAsyncActionWrapper<CTarget> action(&target, &CTarget::Run, nullptr, "Undo", "",
                                             &CTarget::GetEnabled, &CTarget::GetEnabledEvent);
    action.SetThreadInvokerGetter(&CTarget::GetInvoker);
    CWrapperEventCounter enabledChanges(action.GetEnabledChangedEvent());

    // The object's thread comes after the action: nothing is queued before it exists.
    action.Execute();
    EXPECT_EQ(invoker.Drain(), 0);
    target.invoker = &invoker;
    EXPECT_EQ(action.GetThreadInvoker(), &invoker);

    target.SetEnabled(false);
    EXPECT_EQ(enabledChanges.count, 1);
    EXPECT_FALSE(action.IsEnabled());
    action.Execute();  // disabled: not queued
    EXPECT_EQ(invoker.Drain(), 0);

    // Enabled when queued, disabled by the time it runs: it does not run.
    target.SetEnabled(true);
    action.Execute();
    target.SetEnabled(false);
    EXPECT_EQ(invoker.Drain(), 1);
    target.SetEnabled(true);
    action.Execute();
    EXPECT_EQ(invoker.Drain(), 1);
    EXPECT_EQ(target.journal, (std::vector<std::string>{"set off", "set on", "set off", "set on", "run"}));
    EXPECT_EQ(enabledChanges.count, 4);

    action.Disconnect();
    EXPECT_EQ(target.enabledEvent.GetListenersCount(), 0);
}
