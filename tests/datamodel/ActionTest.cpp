/*
 * Checks when a CAction runs its command, which events it fires around the run, and who deletes
 * the command. CLambdaCommand wraps a lambda as that command and reports its deletion through an
 * outside counter, while CActionEventCounter listens to one event provider for as long as it
 * lives. A test builds an action, attaches counters, then executes or switches the action and
 * compares the totals. A counter unlistens in its destructor, so it is declared after the action
 * it watches and goes first. One complete run adds two to the execution count, for its start and
 * its end.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Command.h"
#include "core/TypeInfo.h"
#include "datamodel/Action.h"
#include "datamodel/Collection.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::Objects;

namespace
{

// A command running a function, counting its deletions.
class CLambdaCommand : public Core::ICommand
{
public:
    // The counter behind deletions must outlive the command, since the destructor writes to it;
    // null means nobody counts.
    CLambdaCommand(std::function<void()> body, int* deletions = nullptr)
        : m_body(std::move(body)), m_deletions(deletions)
    {
    }
    ~CLambdaCommand() override
    {
        if (m_deletions)
            ++*m_deletions;
    }
    void Execute() override { m_body(); }

private:
    std::function<void()> m_body;
    int* m_deletions;
};

// Counts the notifications of one provider.
class CActionEventCounter
{
public:
    // Registers the address of its own member, so the object must stay in place, and the provider
    // must outlive it.
    explicit CActionEventCounter(Core::IEventProvider* provider)
        : m_provider(provider), m_command(this, &CActionEventCounter::Hit)
    {
        m_provider->AddListener(&m_command);
    }
    ~CActionEventCounter() { m_provider->RemoveAllListeners(&m_command); }

    int count = 0;
    // Runs inside the notification, after count went up, so a test can look at the action's state
    // at that moment.
    std::function<void()> onHit;

private:
    void Hit()
    {
        ++count;
        if (onHit)
            onHit();
    }

    Core::IEventProvider* m_provider;
    Core::TCommand<CActionEventCounter> m_command;
};

TEST(ActionTest, ExecutesOnlyWhileEnabledWithCommand)
{
    int runs = 0;
    CAction action(new CLambdaCommand([&] { ++runs; }), true);
    CActionEventCounter execution(action.GetExecutionEvent());
    EXPECT_TRUE(action.IsEnabled());
    action.Execute();
    EXPECT_EQ(runs, 1);
    // One hit as the run starts and one as it ends.
    EXPECT_EQ(execution.count, 2);

    action.SetEnabled(false);
    action.Execute();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(execution.count, 2);

    // Through the command side as widgets use it.
    action.SetEnabled(true);
    // The cast makes the call go through the base interface rather than the class's own method.
    static_cast<Core::ICommand&>(action).Execute();
    EXPECT_EQ(runs, 2);

    // With no command there is no run to announce, so even the start event stays away.
    CAction empty;
    CActionEventCounter emptyExecution(empty.GetExecutionEvent());
    empty.Execute();
    EXPECT_EQ(emptyExecution.count, 0);
    EXPECT_FALSE(empty.IsExecuting());
}

TEST(ActionTest, EnableNotifiesOncePerChange)
{
    CAction action;
    CActionEventCounter enable(action.GetEnableEventProvider());
    // The counts are running totals. The action starts enabled, so the first step changes nothing;
    // the totals then go 1, 1, 2, 2, as a repeated value adds none.
    struct
    {
        bool value;
        int expectedCount;
    } steps[] = {{true, 0}, {false, 1}, {false, 1}, {true, 2}, {true, 2}};
    for (const auto& step : steps)
    {
        action.SetEnabled(step.value);
        EXPECT_EQ(action.IsEnabled(), step.value);
        EXPECT_EQ(enable.count, step.expectedCount);
    }
    // The core enable side reaches the same state and event.
    static_cast<Core::IEnable&>(action).Enable(false);
    EXPECT_FALSE(action.IsEnabled());
    EXPECT_EQ(enable.count, 3);
}

TEST(ActionTest, NestedExecutionFiresTheEventAtOuterStartAndEndOnly)
{
    CAction action;
    int runs = 0;
    std::vector<bool> executingInside;
    action.SetCommand(new CLambdaCommand(
                          [&]
                          {
                              // Recorded before the nested call, so the two entries belong to the
                              // outer and the inner run.
                              executingInside.push_back(action.IsExecuting());
                              // Only the first run calls back in; without this check the recursion
                              // would never end.
                              if (++runs == 1)
                                  action.Execute();
                          }),
                      true);
    CActionEventCounter execution(action.GetExecutionEvent());
    std::vector<bool> executingAtEvent;
    execution.onHit = [&] { executingAtEvent.push_back(action.IsExecuting()); };

    action.Execute();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(execution.count, 2);
    EXPECT_EQ(executingInside, (std::vector<bool>{true, true}));
    // The flag is already set when the start event fires and already cleared when the end event
    // does. The inner run adds no entry.
    EXPECT_EQ(executingAtEvent, (std::vector<bool>{true, false}));
    EXPECT_FALSE(action.IsExecuting());
}

TEST(ActionTest, DisabledByItsOwnCommandCompletesThenIgnoresExecution)
{
    CAction action;
    int runs = 0;
    action.SetCommand(new CLambdaCommand(
                          [&]
                          {
                              ++runs;
                              action.SetEnabled(false);
                          }),
                      true);
    CActionEventCounter execution(action.GetExecutionEvent());
    action.Execute();
    action.Execute();
    EXPECT_EQ(runs, 1);
    // Both hits come from the first run: disabling the action midway does not suppress its end
    // event, and the second call fires nothing.
    EXPECT_EQ(execution.count, 2);
}

TEST(ActionTest, CommandOwnershipOnDisconnectAndReplace)
{
    int deletions = 0;
    {
        auto* command = new CLambdaCommand([] {}, &deletions);
        CAction action(command, true);
        // Deleting the old command before noticing it is the new one would leave the action with a
        // dangling pointer.
        action.SetCommand(command, true);  // the same command: kept
        EXPECT_EQ(deletions, 0);
        action.Disconnect();
        EXPECT_EQ(deletions, 1);
        EXPECT_EQ(action.GetCommand(), nullptr);
        CActionEventCounter execution(action.GetExecutionEvent());
        action.Execute();
        EXPECT_EQ(execution.count, 0);
    }
    EXPECT_EQ(deletions, 1);  // the tear-down does not delete it again

    deletions = 0;
    // Lives on the stack, so the action must not delete it; passing false below leaves ownership
    // here.
    CLambdaCommand borrowed([] {}, nullptr);
    {
        CAction action(new CLambdaCommand([] {}, &deletions), true);
        action.SetCommand(&borrowed, false);
        // The owned command goes as soon as it is replaced, not when the action ends.
        EXPECT_EQ(deletions, 1);
    }
    EXPECT_EQ(deletions, 1);
    {
        CAction action(new CLambdaCommand([] {}, &deletions), true);
    }
    // Here the action's destructor deletes the command it still owns, raising the total from 1 to
    // 2.
    EXPECT_EQ(deletions, 2);
}

// A command that disconnects its own action while it runs stays alive until the run ends.
TEST(ActionTest, CommandDisconnectingItsActionWhileRunningIsDeletedAfterTheRun)
{
    int deletions = 0;
    int afterDisconnect = 0;
    CAction action;
    action.SetCommand(new CLambdaCommand(
                          [&]
                          {
                              action.Disconnect();
                              // The running lambda and its captures live inside the command, so
                              // deleting it at this point would destroy them in mid-call.
                              EXPECT_EQ(deletions, 0);
                              ++afterDisconnect;
                          },
                          &deletions),
                      true);
    CActionEventCounter execution(action.GetExecutionEvent());
    action.Execute();
    EXPECT_EQ(afterDisconnect, 1);
    EXPECT_EQ(deletions, 1);
    // The end event still fires although the command was disconnected during the run.
    EXPECT_EQ(execution.count, 2);
    action.Execute();
    EXPECT_EQ(afterDisconnect, 1);
}

TEST(ActionTest, InterfaceIdentity)
{
    // The comparison is exact, including letter case, so a changed digit or a changed case in an
    // identifier fails here.
    EXPECT_STREQ(Runtime::TTypeTraits<IConstAction>::GetId(), "{4C631B07-8FDD-4987-9124-736B79C0F3E0}");
    EXPECT_STREQ(Runtime::TTypeTraits<IConstAction>::GetName(), "IConstAction");
    EXPECT_STREQ(Runtime::TTypeTraits<DataModel::IConstCollection>::GetId(),
                 "{678763D0-382C-4946-A1B9-5F13ACD72127}");
    EXPECT_STREQ(Runtime::TTypeTraits<DataModel::ICollection>::GetId(),
                 "{933F7F5A-E9E7-41f1-BD26-D139A3175F33}");

    CAction action;
    action.GetInfo().SetName("Undo");
    // The const interface must show the name set through the mutable one.
    const IConstAction& constAction = action;
    EXPECT_STREQ(constAction.GetInfo().GetName(), "Undo");
}

}  // namespace
