/*
 * Builds a skin model from small XML snippets and checks when its timers and triggers run an
 * action. The fixture owns a message log, a timer provider advanced by hand, a command queue and a
 * capture counter, and the model works on all of them. Build parses a snippet into the model,
 * advancing the timers makes them tick, and the bound action counts its runs. A synchronous
 * trigger shows in that count at once, an asynchronous one after the queue has been run. One test
 * drives the timer class alone, without a model.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "SkinEngine/ActionTrigger.h"
#include "SkinEngine/AppEngineTimer.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "SkinEngine/SkinUI.h"
#include "core/Command.h"
#include "core/MemMessageLog.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObjects.h"
#include "tests/support/ManualTimerProvider.h"

namespace
{

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using Strings = std::vector<std::string>;

// Queues asynchronous commands until the test runs them.
class CQueueInvoker : public virtual System::IThreadInvoker
{
public:
    // Commands still waiting at this point are deleted unexecuted, so a test may end with a filled
    // queue and leak nothing.
    ~CQueueInvoker() override { Drop(); }
    bool InvokeSync(Core::ICommand* command, int32_t owned) override
    {
        command->Execute();
        if (owned)
            delete command;
        return true;
    }
    // A nonzero owned hands the command to the queue, which deletes it after its run or in Drop. A
    // command passed with zero must stay alive until one of the two has happened.
    bool InvokeAsync(Core::ICommand* command, int32_t owned) override
    {
        m_queue.push_back({command, owned != 0});
        return true;
    }
    bool IsInvokerThread() override { return true; }
    void Run()
    {
        while (!m_queue.empty())
        {
            // The entry is copied and popped before it executes, so a command may queue another
            // one while it runs. The loop then picks up the new entry in the same call.
            auto [command, owned] = m_queue.front();
            m_queue.pop_front();
            command->Execute();
            if (owned)
                delete command;
        }
    }
    void Drop()
    {
        for (auto& [command, owned] : m_queue)
            if (owned)
                delete command;
        m_queue.clear();
    }
    size_t GetQueued() const { return m_queue.size(); }

private:
    std::deque<std::pair<Core::ICommand*, bool>> m_queue;
};

// The skin's capture: a counter whose first begin and last end count as one gesture.
class CSkinUIProbe : public virtual ISkinUI
{
public:
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_begin; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_end; }
    bool IsCaptured() const override { return count > 0; }
    // Begins and ends are merely counted, so nested captures stay open until the last end: two
    // begins and one end leave the count at 1, still captured. The event providers are not
    // notified.
    void BeginCapture() override { ++count; }
    void EndCapture() override { --count; }
    ISkinModel* GetModel() override { return nullptr; }
    void AddSubSkin(ISkinUI*) override {}
    void RemoveSubSkin(ISkinUI*) override {}
    void Unload() override {}
    int count = 0;

private:
    // Mutable because the const getters return non-const pointers to these members.
    mutable Core::CEventProvider m_begin;
    mutable Core::CEventProvider m_end;
};

class SkinModelTriggers : public ::testing::Test
{
protected:
    SkinModelTriggers()
    {
        model = std::make_unique<CSkinModel>(&timers, &invoker, nullptr, &log);
        auto* action = new DataModel::Objects::CAction(&body, false);
        // A non-fatal check, since the fatal gtest assertions return from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(model->ExposeAction("act", action, nullptr, 1));
    }
    ~SkinModelTriggers() override { model.reset(); }

    // Clears the log first, so Errors covers the latest build alone. The parser and factory are
    // gone on return, but the model keeps what earlier builds put into it; that is why later
    // snippets in a test use new timer ids or refer to old timers.
    bool Build(const char* content)
    {
        log.Clear();
        CSkinParser parser(&log);
        CSkinModelFactory factory(&log, &parser, model.get(), nullptr);
        factory.SetSkinUIFactory(&skin);
        // What a pre-parse would mark, without "alive": the model is built more than once.
        for (const char* pattern : {"*.elapsed", "*.enabled", "*.refresh_time_ms"})
            model->GetReferencedIds().Add(pattern);
        return parser.ParseString((std::string("<MODEL>") + content + "</MODEL>").c_str());
    }

    Strings Errors() const
    {
        Strings texts;
        for (int32_t i = 0; i < log.GetRecords().GetSize(); ++i)
            if (log.GetRecords()[i].kind == Core::IMessageLog::kError)
                texts.push_back(log.GetRecords()[i].text.GetCString());
        return texts;
    }

    // The action's target. Besides all runs it counts those that happen while the probe is
    // captured, which tells whether a delayed run still fell inside its gesture.
    struct CBody
    {
        int runs = 0;
        int capturedRuns = 0;
        CSkinUIProbe* skin = nullptr;
        void Run()
        {
            ++runs;
            if (skin && skin->IsCaptured())
                ++capturedRuns;
        }
    };

    CoreUtilities::CMemMessageLog log;
    TarskTest::CManualTimerProvider timers;
    CQueueInvoker invoker;
    CSkinUIProbe skin;
    CBody bodyState{0, 0, &skin};
    Core::TCommand<CBody> body{&bodyState, &CBody::Run};
    // Declared last because it holds pointers to the members above: members are destroyed in
    // reverse order, so the model goes before its log, timers and invoker.
    std::unique_ptr<CSkinModel> model;
};

TEST_F(SkinModelTriggers, ATimerTicksIntoATriggerThatRunsAtOnceWithoutAsync)
{
    ASSERT_TRUE(Build(R"(<TIMER id="t" refresh_time_ms="20"/>
                         <ACTION_TRIGGER action_id="act" event_id="t.elapsed" async="no"/>)"));
    EXPECT_EQ(timers.GetOnlyPeriod(), 20);
    timers.Advance(20);
    EXPECT_EQ(bodyState.runs, 1) << "inside the notification";
    // Another 40 ms at a period of 20 give two ticks, which takes the count from 1 to 3.
    timers.Advance(40);
    EXPECT_EQ(bodyState.runs, 3);
}

TEST_F(SkinModelTriggers, EventIdsMakeOneTriggerPerEvent)
{
    ASSERT_TRUE(Build(R"(<TIMER id="a" refresh_time_ms="10"/><TIMER id="b" refresh_time_ms="15"/>
                         <TIMER id="c" refresh_time_ms="1"/>
                         <ACTION_TRIGGER action_id="act" event_ids="a.elapsed;b.elapsed" event_id="c.elapsed"/>)"));
    // In 30 ms timer a ticks at 10, 20 and 30, and b at 15 and 30. Had event_id been used as well,
    // c would have added 30 runs.
    timers.Advance(30);
    EXPECT_EQ(bodyState.runs, 3 + 2) << "a and b, not c";

    ASSERT_TRUE(Build(R"(<TIMER id="d" refresh_time_ms="7"/>
                         <ACTION_TRIGGER action_id="act" event_ids="" event_id="d.elapsed"/>)"));
    bodyState.runs = 0;
    // The triggers of the first build are still there, but the clock moves from 30 to 37, short of
    // the next ticks of a at 40 and b at 45. The single run therefore comes from d.
    timers.Advance(7);
    EXPECT_EQ(bodyState.runs, 1 + 0) << "an empty list falls back to event_id";
}

TEST_F(SkinModelTriggers, NotificationsWhileAsleepRunTheActionOnceOnWaking)
{
    ASSERT_TRUE(Build(R"(<TIMER id="t" refresh_time_ms="5"/><ACTION_TRIGGER action_id="act" event_id="t.elapsed"/>)"));
    model->Enable(false);
    timers.Advance(15);  // three ticks: a timer keeps running while its model sleeps
    EXPECT_EQ(bodyState.runs, 0);
    // The three missed ticks collapse into one run, made inside Enable: without an async attribute
    // the run does not go through the queue.
    model->Enable(true);
    EXPECT_EQ(bodyState.runs, 1);
}

TEST_F(SkinModelTriggers, AnAsynchronousTriggerKeepsTheGestureUntilItsRun)
{
    ASSERT_TRUE(Build(R"(<TIMER id="t" refresh_time_ms="5"/>
                         <ACTION_TRIGGER action_id="act" event_id="t.elapsed" async="true"/>)"));
    skin.BeginCapture();
    // The capture count goes from 1 to 2 here, as the trigger takes its own capture along with the
    // queued run. EndCapture lowers it to 1, and the run gives back the last one.
    timers.Advance(5);
    EXPECT_EQ(bodyState.runs, 0);
    EXPECT_EQ(invoker.GetQueued(), 1u);
    skin.EndCapture();
    EXPECT_TRUE(skin.IsCaptured()) << "the trigger holds the gesture";
    invoker.Run();
    EXPECT_EQ(bodyState.runs, 1);
    EXPECT_EQ(bodyState.capturedRuns, 1);
    EXPECT_FALSE(skin.IsCaptured());

    timers.Advance(5);  // outside a gesture: no capture is taken
    invoker.Run();
    EXPECT_EQ(bodyState.runs, 2);
    EXPECT_EQ(bodyState.capturedRuns, 1);
}

TEST_F(SkinModelTriggers, ARunQueuedBeforeTheModelWentDoesNothing)
{
    ASSERT_TRUE(Build(R"(<TIMER id="t" refresh_time_ms="5"/>
                         <ACTION_TRIGGER action_id="act" event_id="t.elapsed" async="true"/>)"));
    skin.BeginCapture();
    timers.Advance(5);
    skin.EndCapture();
    ASSERT_EQ(invoker.GetQueued(), 1u);
    // The queued command outlives the trigger it was made for. The capture count drops from 1 to 0
    // here, without waiting for the queue.
    model.reset();
    EXPECT_FALSE(skin.IsCaptured()) << "a destroyed trigger gives its captures back";
    invoker.Run();  // ASan: nothing of the trigger is touched
    EXPECT_EQ(bodyState.runs, 0);
}

// Both triggers of one element read the same condition, which the model releases once (ASan).
TEST_F(SkinModelTriggers, AConditionGatesEveryTriggerOfItsElement)
{
    auto* x = new DataModel::Objects::CCaptureParam;
    x->GetInfo().SetMax(1);
    ASSERT_TRUE(model->ExposeParam("x", x, nullptr, 1));
    ASSERT_TRUE(Build(R"(<TIMER id="a" refresh_time_ms="10"/><TIMER id="b" refresh_time_ms="10"/>
                         <ACTION_TRIGGER action_id="act" event_ids="a.elapsed;b.elapsed" condition_formula="x"/>)"));
    timers.Advance(10);
    EXPECT_EQ(bodyState.runs, 0) << "x is 0";
    // Any value above the initial 0 will do here: 0.5 already opens the condition. Both timers
    // tick at 20 ms, one run for each of the two triggers.
    x->SetValue(0.5);
    timers.Advance(10);
    EXPECT_EQ(bodyState.runs, 2);

    // The build fails, yet a trigger on the existing timer a is created without a condition.
    // Setting x to 0 closes the two older triggers, so the one run counted below belongs to the
    // new trigger.
    EXPECT_FALSE(Build(R"(<ACTION_TRIGGER action_id="act" event_id="a.elapsed" condition_formula="x+("/>)"));
    EXPECT_EQ(Errors(), Strings{"Cannot create action trigger, invalid condition formula."});
    bodyState.runs = 0;
    x->SetValue(0);
    timers.Advance(10);
    EXPECT_EQ(bodyState.runs, 1) << "the trigger without its condition still runs";
}

TEST_F(SkinModelTriggers, TriggerElementsReportTheirFaults)
{
    // Each case builds into the same model and is compared with the errors of its own build. In
    // the fourth the timer follows the trigger, yet its event is reported as having the wrong type
    // instead of being missing, so the lookup sees elements declared later.
    const struct
    {
        const char* element;
        Strings errors;
    } cases[] = {
        {R"(<ACTION_TRIGGER event_id="x"/>)", {"Cannot create action trigger: empty 'action_id' and 'script' attributes."}},
        {R"(<ACTION_TRIGGER action_id="act"/>)", {"Cannot create action trigger: 'event_id' field is empty."}},
        {R"(<ACTION_TRIGGER action_id="act" event_id="nothing"/>)", {"nothing: Unknown identifier (object does not exist)."}},
        {R"(<ACTION_TRIGGER action_id="t.elapsed" event_id="t.elapsed"/><TIMER id="t"/>)",
         {"t.elapsed: Unknown action identifier (wrong object type)."}},
        {R"(<TIMER/>)", {"Cannot create timer, id field is empty."}},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(Build(c.element)) << c.element;
        EXPECT_EQ(Errors(), c.errors) << c.element;
    }
}

TEST(AppEngineTimer, RegistersOnlyWhileEnabledAndNotifiesChangesOnly)
{
    TarskTest::CManualTimerProvider timers;
    CAppEngineTimer timer(&timers);
    int changes = 0;
    struct CCount
    {
        int* count;
        void Add() { ++*count; }
    } counter{&changes};
    Core::TCommand<CCount> onChange(&counter, &CCount::Add);
    timer.GetEnabledChangedEvent()->AddListener(onChange);
    timer.SetRefreshTime(25);
    EXPECT_EQ(timers.GetTimersCount(), 0) << "a period while disabled registers nothing";
    timer.Enable(true);
    // Enabling twice must neither register a second timer nor notify again, hence one timer and
    // one change.
    timer.Enable(true);
    EXPECT_EQ(timers.GetTimersCount(), 1);
    EXPECT_EQ(timers.GetOnlyPeriod(), 25);
    EXPECT_EQ(changes, 1);
    // A new period on a running timer replaces the registration; GetOnlyPeriod would not fit if
    // the old one stayed beside it.
    timer.SetRefreshTime(40);
    EXPECT_EQ(timers.GetOnlyPeriod(), 40);
    timer.Enable(false);
    EXPECT_EQ(timers.GetTimersCount(), 0);
    // onChange is declared after the timer and so destroyed before it. Removing the listener first
    // keeps the timer from holding a dangling command.
    timer.GetEnabledChangedEvent()->RemoveAllListeners(&onChange);
}

TEST_F(SkinModelTriggers, ATimerElementStartsEnabledWithPeriodZeroAndPublishesItsSettings)
{
    ASSERT_TRUE(Build(R"(<TIMER id="t"/>)"));
    EXPECT_EQ(timers.GetOnlyPeriod(), 0);
    model->DestroyObjects();
    EXPECT_EQ(timers.GetTimersCount(), 0) << "a destroyed timer leaves the provider";
    // DestroyObjects removed the action along with the timer, so "act" has to be exposed again.
    ASSERT_TRUE(model->ExposeAction("act", new DataModel::Objects::CAction(&body, false), nullptr, 1));
    ASSERT_TRUE(Build(R"(<TIMER id="u" enabled="false"/>)"));
    EXPECT_EQ(timers.GetTimersCount(), 0);
    auto* period = Runtime::QueryInterface<DataModel::ICaptureParam>(model->GetObjects().Find("u.refresh_time_ms"));
    auto* enabled = Runtime::QueryInterface<DataModel::ICaptureParam>(model->GetObjects().Find("u.enabled"));
    ASSERT_NE(period, nullptr);
    ASSERT_NE(enabled, nullptr);
    // The period is stored while the timer is disabled, and enabling it then registers with the
    // stored 30.
    period->SetValue(30);
    EXPECT_EQ(timers.GetTimersCount(), 0);
    enabled->SetValue(1);
    EXPECT_EQ(timers.GetOnlyPeriod(), 30);
}

}  // namespace
