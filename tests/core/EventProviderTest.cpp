/*
 * Checks two event providers, one that notifies its listeners without an argument and one that
 * passes them a value. A listener logs its name and then runs an action set by the test, so a test
 * can notify, add or remove from inside a notification and compare the log with the expected order
 * of calls. The two providers differ in ways that callers must know. A nested notification ends
 * the outer walk of the plain provider but not that of the one with an argument, and
 * RemoveListener takes out the first registration in the plain one but every registration in the
 * other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/CallbackHelper.h"
#include "core/EventProvider.h"

using Tarsk::Core::CEventProvider;
using Tarsk::Core::ICommand;
using Tarsk::Core::TCommand;
using Tarsk::Core::TConstCommand;

namespace
{

// A named listener that logs its calls and then runs an optional action.
class CEventListener
{
public:
    CEventListener(std::string name, std::vector<std::string>& log) : m_Name(std::move(name)), m_Log(log) {}
    virtual ~CEventListener() {}

    void OnNotify()
    {
        // Logged before the action runs, so that calls caused by the action appear after this one.
        m_Log.push_back(m_Name);
        if (m_Action)
            m_Action();
    }

    std::string m_Name;
    std::vector<std::string>& m_Log;
    std::function<void()> m_Action;
    // The command holds the address of this listener and the provider holds the address of the
    // command, so a registered listener must stay where it is.
    TCommand<CEventListener> m_Command{this, &CEventListener::OnNotify};
};

class EventProviderTest : public ::testing::Test
{
protected:
    // Declared first, because the listeners keep a reference to it.
    std::vector<std::string> log;
    CEventProvider provider;
    CEventListener a{"A", log}, b{"B", log}, c{"C", log};

    void AddABC()
    {
        provider.AddListener(a.m_Command);
        // Passed by pointer here and by reference in the neighbouring lines, so both forms of
        // AddListener are exercised.
        provider.AddListener(&b.m_Command);
        provider.AddListener(c.m_Command);
    }
    typedef std::vector<std::string> TLog;
};

TEST_F(EventProviderTest, NotifiesInInsertionOrderAndDuplicatesTwice)
{
    AddABC();
    provider.Notify();
    EXPECT_EQ(log, (TLog{"A", "B", "C"}));

    log.clear();
    provider.AddListener(a.m_Command);
    provider.Notify();
    EXPECT_EQ(log, (TLog{"A", "B", "C", "A"}));
    // The count is of registrations, not of distinct listeners: A is counted twice.
    EXPECT_EQ(provider.GetListenersCount(), 4);
}

TEST_F(EventProviderTest, NestedNotifySkipsRunningListenerAndEndsOuterWalk)
{
    AddABC();
    b.m_Action = [&] { provider.Notify(); };
    provider.Notify();
    // The outer walk calls A and B. The nested walk started by B calls A, skips B because it is
    // still running, and calls C. Back in the outer walk nothing more is called, so C appears
    // once.
    EXPECT_EQ(log, (TLog{"A", "B", "A", "C"}));

    // The executing flags are all cleared again: a second notification is a full walk.
    log.clear();
    b.m_Action = nullptr;
    provider.Notify();
    EXPECT_EQ(log, (TLog{"A", "B", "C"}));
}

TEST_F(EventProviderTest, DisabledProviderCountsPendingAndCallsNobody)
{
    AddABC();
    provider.EnableNotifications(false);
    provider.EnableNotifications(false);  // no change: the count is kept
    // While notifications are off, a call to Notify just adds one to the pending count. Switching
    // them on again resets the count to 0.
    for (int i = 0; i < 3; ++i)
        provider.Notify();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(provider.GetPendingNotifications(), 3);
    EXPECT_FALSE(provider.AreNotificationsEnabled());

    provider.EnableNotifications(true);
    EXPECT_TRUE(log.empty());  // never replayed
    EXPECT_EQ(provider.GetPendingNotifications(), 0);

    provider.Notify();
    EXPECT_EQ(log, (TLog{"A", "B", "C"}));
}

struct SRemovalCase
{
    const char* name;
    char remover;      // listener whose action removes
    char removed;      // listener removed
    bool all;          // RemoveAllListeners instead of RemoveListener
    // The log of the walk during which the removal happens; the walk after it is checked
    // separately.
    std::vector<std::string> expected;
};

TEST_F(EventProviderTest, RemovalDuringWalkIsSafe)
{
    // The removed listener may be the running one, the next one or the last one. After "B removes
    // itself" C must still be called, so the walk may neither lose its place nor skip the
    // follower.
    const SRemovalCase cases[] = {
        {"B removes next C", 'B', 'C', false, {"A", "B"}},
        {"B removes itself", 'B', 'B', false, {"A", "B", "C"}},
        {"A removes B before its turn", 'A', 'B', false, {"A", "C"}},
        {"C removes itself (last)", 'C', 'C', true, {"A", "B", "C"}},
        {"A removes itself, all form", 'A', 'A', true, {"A", "B", "C"}},
        {"B removes all of C", 'B', 'C', true, {"A", "B"}},
    };
    // Without and with a crowd of silent listeners ahead: a long list is looked up differently.
    for (const int fillers : {0, 40})
    for (const SRemovalCase& tc : cases)
    {
        SCOPED_TRACE(std::string(tc.name) + " after " + std::to_string(fillers) + " others");
        std::vector<std::string> caseLog;
        CEventProvider p;
        CEventListener la{"A", caseLog}, lb{"B", caseLog}, lc{"C", caseLog};
        CEventListener* byName[] = {&la, &lb, &lc};
        // Turns the letter into an index: 'C' - 'A' is 2, which picks lc.
        CEventListener* remover = byName[tc.remover - 'A'];
        CEventListener* removed = byName[tc.removed - 'A'];
        std::vector<std::string> silentLog;
        // Logs elsewhere, so the expected lists are the same with and without the crowd. One
        // command is registered 40 times, which also puts many duplicates in the list.
        CEventListener silent{"S", silentLog};
        for (int i = 0; i < fillers; ++i)
            p.AddListener(silent.m_Command);
        p.AddListener(la.m_Command);
        p.AddListener(lb.m_Command);
        p.AddListener(lc.m_Command);
        remover->m_Action = [&p, removed, &tc] {
            // RemoveListener takes the pointer by reference and may set it to null, so it needs a
            // variable of its own.
            ICommand* pCommand = &removed->m_Command;
            if (tc.all)
                p.RemoveAllListeners(pCommand);
            else
                p.RemoveListener(pCommand, false);
        };
        p.Notify();
        EXPECT_EQ(caseLog, tc.expected);
        EXPECT_FALSE(p.HasListener(&removed->m_Command));
        // Three listeners plus the fillers, less the one removed. Both forms of removal give this
        // number, as the removed listener is registered once.
        EXPECT_EQ(p.GetListenersCount(), 2 + fillers);
        // Removing a listener behind the crowd must not make a filler run twice or be skipped.
        EXPECT_EQ(silentLog.size(), static_cast<size_t>(fillers));

        // The list is intact afterwards.
        caseLog.clear();
        // Without its action the second walk is a plain one, which shows that the remaining order
        // was kept.
        remover->m_Action = nullptr;
        p.Notify();
        std::vector<std::string> remaining;
        for (CEventListener* l : byName)
            if (l != removed)
                remaining.push_back(l->m_Name);
        EXPECT_EQ(caseLog, remaining);
    }
}

TEST_F(EventProviderTest, RemovingAListenerRunningFurtherUpTheStackIsSafe)
{
    // A notifies again; inside that nested walk B removes A, whose outer call is still running.
    AddABC();
    a.m_Action = [&] {
        a.m_Action = nullptr;
        provider.Notify();
    };
    b.m_Action = [&] {
        b.m_Action = nullptr;
        ICommand* pCommand = &a.m_Command;
        provider.RemoveListener(pCommand, false);
    };
    provider.Notify();
    // A logs and notifies again. The nested walk skips A, which is running, calls B, which removes
    // A, and goes on to C. When A's outer call returns, its registration is gone and the outer
    // walk ends without repeating B or C.
    EXPECT_EQ(log, (TLog{"A", "B", "C"}));

    log.clear();
    provider.Notify();
    EXPECT_EQ(log, (TLog{"B", "C"}));
}

TEST_F(EventProviderTest, RemoveListenerRemovesOnlyTheFirstRegistration)
{
    provider.AddListener(a.m_Command);
    provider.AddListener(b.m_Command);
    provider.AddListener(a.m_Command);
    ICommand* pCommand = &a.m_Command;
    provider.RemoveListener(pCommand, false);
    // Without the destroy flag the caller's pointer is left unchanged.
    EXPECT_EQ(pCommand, &a.m_Command);
    provider.Notify();
    // From A, B, A the first A goes and the second keeps its place behind B.
    EXPECT_EQ(log, (TLog{"B", "A"}));

    provider.AddListener(a.m_Command);
    // The list is B, A, A at this point, and one call takes out both registrations of A.
    provider.RemoveAllListeners(&a.m_Command);
    log.clear();
    provider.Notify();
    EXPECT_EQ(log, (TLog{"B"}));
}

TEST_F(EventProviderTest, ListenerAddedDuringWalk)
{
    CEventListener d{"D", log};
    AddABC();

    // Added by the first listener: reached by the same walk.
    a.m_Action = [&] {
        a.m_Action = nullptr;
        provider.AddListener(d.m_Command);
    };
    provider.Notify();
    EXPECT_EQ(log, (TLog{"A", "B", "C", "D"}));
    provider.RemoveAllListeners(&d.m_Command);

    // Added by the last listener: the walk has already read the end.
    log.clear();
    c.m_Action = [&] {
        c.m_Action = nullptr;
        provider.AddListener(d.m_Command);
    };
    provider.Notify();
    EXPECT_EQ(log, (TLog{"A", "B", "C"}));
    log.clear();
    provider.Notify();
    EXPECT_EQ(log, (TLog{"A", "B", "C", "D"}));
}

TEST_F(EventProviderTest, RemoveWithDestroyDeletesEvenUnregisteredCommands)
{
    ICommand* pRegistered = new TCommand<CEventListener>(&a, &CEventListener::OnNotify);
    // Never registered. With the destroy flag set it is deleted all the same, so the flag must not
    // be passed for a command that someone else still owns.
    ICommand* pStranger = new TCommand<CEventListener>(&b, &CEventListener::OnNotify);
    provider.AddListener(pRegistered);

    provider.RemoveListener(pRegistered, true);
    provider.RemoveListener(pStranger, true);
    EXPECT_EQ(pRegistered, nullptr);
    EXPECT_EQ(pStranger, nullptr);  // the leak checker confirms both were deleted

    ICommand* pNull = nullptr;
    // A null pointer is accepted even with the destroy flag, and adding null registers nothing and
    // returns null.
    provider.RemoveListener(pNull, true);
    EXPECT_EQ(provider.AddListener(static_cast<ICommand*>(nullptr)), nullptr);
    // Would call a deleted or null command if one had stayed in the list.
    provider.Notify();
    EXPECT_TRUE(log.empty());
}

TEST_F(EventProviderTest, ProviderRelaysToAnotherThroughConstCommand)
{
    CEventProvider downstream;
    downstream.AddListener(a.m_Command);
    // Bound to a const method, hence the const form of the command. Through it a provider is
    // itself a listener of another.
    TConstCommand<CEventProvider> relay(&downstream, &CEventProvider::Notify);
    provider.AddListener(relay);
    provider.AddListener(b.m_Command);
    provider.Notify();
    // The downstream walk finishes inside the relay's turn, so A comes before B.
    EXPECT_EQ(log, (TLog{"A", "B"}));
}

TEST_F(EventProviderTest, ProviderNeverOwnsItsListeners)
{
    ICommand* pCommand = new TCommand<CEventListener>(&a, &CEventListener::OnNotify);
    {
        CEventProvider p;
        p.AddListener(pCommand);
    }
    // The provider's destruction dropped the registration but not the command, which the test must
    // delete itself.
    pCommand->Execute();  // still alive after the provider is gone
    delete pCommand;
    EXPECT_EQ(log, (TLog{"A"}));
}

TEST_F(EventProviderTest, CallbackHelperRegistersForItsLifetime)
{
    provider.AddListener(b.m_Command);
    {
        // Registers the command on construction and takes it out on destruction: the first
        // notification logs B and A, the one after the block just B.
        Tarsk::CoreUtilities::CCallbackHelper holder(&provider, &a.m_Command);
        provider.Notify();
    }
    provider.Notify();
    EXPECT_EQ(log, (TLog{"B", "A", "B"}));
}

TEST_F(EventProviderTest, LongListsKeepOrderDuplicatesAndFirstOnlyRemoval)
{
    // Random additions and removals against a plain model, through growth well past a short list,
    // back to empty and up again; the order of the calls must match the model at every step.
    std::vector<std::unique_ptr<CEventListener>> listeners;
    // Held by pointer, so that growth of the vector does not move the commands whose addresses the
    // provider keeps.
    for (int i = 0; i < 12; ++i)
        listeners.push_back(std::make_unique<CEventListener>("L" + std::to_string(i), log));
    // Holds listener indices in the order of registration; a listener registered twice appears
    // twice.
    std::vector<int> model;
    // A fixed seed makes each run repeat the same sequence, so a failure can be reproduced.
    std::mt19937 random(62);
    const int targets[] = {70, 0, 50, 3, 90, 0};
    for (const int target : targets)
    {
        SCOPED_TRACE("towards " + std::to_string(target));
        // Compared with != because RemoveAllListeners can drop several registrations at once and
        // land below the target. From 4 entries towards 3 it may leave 1, and the loop then grows
        // the list again.
        while (static_cast<int>(model.size()) != target)
        {
            const int who = static_cast<int>(random() % listeners.size());
            ICommand* pCommand = &listeners[who]->m_Command;
            const bool bGrow = static_cast<int>(model.size()) < target;
            const unsigned op = random() % 4;
            // While growing, three draws out of four add and 0 removes one registration. While
            // shrinking, 0 adds, 1 removes all registrations of the chosen listener, and 2 and 3
            // remove its first one.
            if (bGrow ? op != 0 : op == 0)
            {
                provider.AddListener(pCommand);
                model.push_back(who);
            }
            else if (op == 1)
            {
                provider.RemoveAllListeners(pCommand);
                model.erase(std::remove(model.begin(), model.end(), who), model.end());
            }
            else
            {
                provider.RemoveListener(pCommand, false);
                auto first = std::find(model.begin(), model.end(), who);
                // The chosen listener may not be registered at the moment. The removal must then
                // change nothing, in the provider as in the model.
                if (first != model.end())
                    model.erase(first);
            }
            ASSERT_EQ(provider.GetListenersCount(), static_cast<int32_t>(model.size()));
            ASSERT_EQ(provider.HasListener(pCommand), std::count(model.begin(), model.end(), who) > 0);

            log.clear();
            // A full walk after each step catches a wrong order at the step that caused it, not
            // just a wrong count.
            provider.Notify();
            TLog expected;
            for (int i : model)
                expected.push_back(listeners[i]->m_Name);
            ASSERT_EQ(log, expected);
        }
    }
}

// ---- TArgEventProvider ----

class CArgListener
{
public:
    CArgListener(char name, std::vector<std::string>& log) : m_Name(name), m_Log(log) {}
    virtual ~CArgListener() {}

    void OnNotify(int value)
    {
        // The value in the log tells which walk made the call: "A2" is A called by Notify(2).
        m_Log.push_back(std::string(1, m_Name) + std::to_string(value));
        if (m_Action)
            m_Action(value);
    }

    char m_Name;
    std::vector<std::string>& m_Log;
    std::function<void(int)> m_Action;
    Tarsk::Core::TArgCommand<CArgListener, int> m_Command{this, &CArgListener::OnNotify};
};

class ArgEventProviderTest : public ::testing::Test
{
protected:
    typedef std::vector<std::string> TLog;
    typedef Tarsk::Core::TIArgCommand<int> TListener;
    TLog log;
    Tarsk::Core::TArgEventProvider<int> provider;
    CArgListener a{'A', log}, b{'B', log}, c{'C', log};

    void AddABC()
    {
        provider.AddListener(a.m_Command);
        provider.AddListener(&b.m_Command);
        provider.AddListener(c.m_Command);
    }
};

TEST_F(ArgEventProviderTest, PassesTheArgumentInOrder)
{
    AddABC();
    provider.Notify(7);
    EXPECT_EQ(log, (TLog{"A7", "B7", "C7"}));
}

TEST_F(ArgEventProviderTest, NestedNotifyWalksAllIdleListenersThenOuterWalkGoesOn)
{
    AddABC();
    b.m_Action = [&](int v) {
        // Notifies again just from the outer walk, which carries the value 1.
        if (v == 1)
            provider.Notify(2);
    };
    provider.Notify(1);
    // The nested walk with 2 calls A and C and skips B, which is running. The outer walk then goes
    // on to C with 1, so C is called twice, unlike with the provider that passes no argument.
    EXPECT_EQ(log, (TLog{"A1", "B1", "A2", "C2", "C1"}));
}

TEST_F(ArgEventProviderTest, RemoveListenerRemovesEveryRegistration)
{
    AddABC();
    provider.AddListener(a.m_Command);
    TListener* pCommand = &a.m_Command;
    provider.RemoveListener(pCommand, false);
    // Four registrations less both of A's leave B and C, although the call was not
    // RemoveAllListeners.
    EXPECT_EQ(provider.GetListenersCount(), 2);
    provider.Notify(0);
    EXPECT_EQ(log, (TLog{"B0", "C0"}));

    TListener* pOwned = new Tarsk::Core::TArgCommand<CArgListener, int>(&a, &CArgListener::OnNotify);
    provider.AddListener(pOwned);
    // Registered twice, so the single removal below has to take out both entries: one left behind
    // would refer to a deleted command.
    provider.AddListener(pOwned);
    provider.RemoveListener(pOwned, true);
    EXPECT_EQ(pOwned, nullptr);
    EXPECT_EQ(provider.GetListenersCount(), 2);
}

TEST_F(ArgEventProviderTest, RemovalDuringWalkIsSafe)
{
    AddABC();
    // B removes itself and C; A's registration stays.
    b.m_Action = [&](int) {
        // A variable of its own, since RemoveListener takes the pointer by reference.
        TListener* pSelf = &b.m_Command;
        provider.RemoveListener(pSelf, false);
        provider.RemoveAllListeners(&c.m_Command);
    };
    provider.Notify(1);
    // C is removed before its turn and must not be called, even though the running entry B went as
    // well.
    EXPECT_EQ(log, (TLog{"A1", "B1"}));

    log.clear();
    provider.Notify(2);
    EXPECT_EQ(log, (TLog{"A2"}));

    // A removes B before its turn: the walk goes on with C.
    log.clear();
    b.m_Action = nullptr;
    // B and C go back in behind A, which restores the order A, B, C for the last walk.
    provider.AddListener(b.m_Command);
    provider.AddListener(c.m_Command);
    a.m_Action = [&](int) { provider.RemoveAllListeners(&b.m_Command); };
    provider.Notify(3);
    EXPECT_EQ(log, (TLog{"A3", "C3"}));
}

}  // namespace
