// MIDI in the plug-in core: bank select and program change, controllers moving inputs, output controllers.

#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "plugin/MIDICCMessage.h"
#include "tests/plugin/CoreTestSupport.h"
#include "tests/plugin/PluginTestSupport.h"

namespace CoreTest
{
namespace
{

// Records the program changes it is asked to apply, and on which thread.
class CRecordingCore : public CAudioPluginInternals
{
public:
    using CAudioPluginInternals::CAudioPluginInternals;

    // The entry goes in under the lock, which is released before the base class does the real
    // work, so m_mutex is never held while a program change is carried out.
    void ApplyProgramChange(int32_t bank, int32_t program) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_applied.push_back({bank, program, std::this_thread::get_id()});
        }
        CAudioPluginInternals::ApplyProgramChange(bank, program);
    }

    struct SApplied
    {
        int32_t bank;
        int32_t program;
        std::thread::id thread;
    };
    // Returns a copy made under the lock, so the test thread can poll and inspect the list while
    // the core's thread may still be adding to it.
    std::vector<SApplied> GetApplied() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_applied;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<SApplied> m_applied;
};

// The harness builds its core through makeCore, and the tests rely on that when they cast
// harness.core to CRecordingCore. The clock is handed over as a plain pointer, so it is declared
// before the harness and destroyed after it.
CCoreHarness::SOptions RecordingOptions(const System::IHostClock* clock)
{
    CCoreHarness::SOptions options;
    options.clock = clock;
    options.makeCore = [](const AudioPluginDescription& description, IStaticSettings& settings,
                          const System::IHostClock* c) -> CAudioPluginInternals* {
        return new CRecordingCore(description, settings, c);
    };
    return options;
}

// Channels are counted from 1 here and from 0 in the status byte: channel 3 gives 0xB0 | 2 = 0xB2.
MIDI::CMIDIEvent ControlChange(int channel, int controller, int value)
{
    return MIDI::CMIDIEvent(static_cast<uint8_t>(0xB0 | (channel - 1)), static_cast<uint8_t>(controller),
                            static_cast<uint8_t>(value));
}

MIDI::CMIDIEvent ProgramChange(int channel, int program)
{
    // A program change has a single data byte. The constructor takes three bytes, so the last is a
    // filler and the size is set to 2 to leave it out of the message.
    MIDI::CMIDIEvent event(static_cast<uint8_t>(0xC0 | (channel - 1)), static_cast<uint8_t>(program), 0);
    event.SetSize(2);
    return event;
}

// The velocity is fixed at 100; it must not be 0, because MIDI reads a note-on with velocity 0 as
// a note-off.
MIDI::CMIDIEvent NoteOn(int channel, int note)
{
    return MIDI::CMIDIEvent(static_cast<uint8_t>(0x90 | (channel - 1)), static_cast<uint8_t>(note), 100);
}

}  // namespace

TEST(CoreMIDI, BankSelectThenProgramChangeIsAppliedOnTheCoresThread)
{
    System::CManualHostClock clock;
    CCoreHarness harness(RecordingOptions(&clock));
    auto& core = static_cast<CRecordingCore&>(*harness.core);
    harness.config->GetDefaultSettings().SetProgramChangeChannel(0);

    CMIDICCMessage scratch;
    // Controller 0 carries the upper half of the bank number and controller 32 the lower half,
    // seven bits each: 1 * 128 + 2 = 130.
    core.HandleMIDIEvent(ControlChange(1, 0, 1), scratch);
    core.HandleMIDIEvent(ControlChange(1, 32, 2), scratch);
    // The result is false although the program change was noted: it is only pending at this point,
    // and nothing has been applied yet.
    EXPECT_FALSE(core.HandleMIDIEvent(ProgramChange(1, 5), scratch));
    EXPECT_TRUE(core.IsProgramChangePending());
    EXPECT_EQ(130, core.GetCurrentMIDIBank());
    EXPECT_TRUE(core.GetApplied().empty());

    // The program-change timer's next tick, 50 ms later on the core's clock.
    clock.AdvanceMilliseconds(50);
    // The clock moves only by hand, so the loop is woken to notice that its timer is now due.
    core.GetMessageLoop().Wake();
    // The change is applied on another thread, hence the polling. The assertion also protects the
    // front() call below from an empty list.
    ASSERT_TRUE(WaitFor([&] { return !core.GetApplied().empty(); }));
    const CRecordingCore::SApplied applied = core.GetApplied().front();
    EXPECT_EQ(130, applied.bank);
    EXPECT_EQ(5, applied.program);
    EXPECT_NE(std::this_thread::get_id(), applied.thread);
    EXPECT_FALSE(core.IsProgramChangePending());
    // Lets the loop run on after the first application, so that a repeated one would show up in
    // the count.
    harness.FlushLoop();
    EXPECT_EQ(1u, core.GetApplied().size());
}

TEST(CoreMIDI, ProgramChangeCases)
{
    struct SEvent
    {
        enum EKind
        {
            kCC,
            kPC
        } kind;
        // For a program change, number is the program and value is not used.
        int channel, number, value;
    };
    struct SCase
    {
        const char* name;
        // The cases show the meaning: -1 turns program changes off, 0 accepts them from channels
        // 1, 3 and 9 alike, and 5 accepts channel 5 but not channel 3.
        int32_t programChannel;
        std::vector<SEvent> events;
        bool applied;
        int32_t bank, program;
    };
    // With both halves the bank is MSB * 128 + LSB, but an MSB alone is taken as the bank itself:
    // 4 gives bank 4, not 512. Bank and program are compared only where a change is expected, so
    // the zeros in the other rows are fillers.
    const SCase cases[] = {
        {"program changes off", -1, {{SEvent::kCC, 1, 0, 1}, {SEvent::kPC, 1, 5, 0}}, false, 0, 0},
        {"LSB alone", 0, {{SEvent::kCC, 3, 32, 3}, {SEvent::kPC, 3, 2, 0}}, true, 3, 2},
        {"MSB alone", 0, {{SEvent::kCC, 1, 0, 4}, {SEvent::kPC, 1, 1, 0}}, true, 4, 1},
        {"no bank select", 0, {{SEvent::kPC, 9, 7, 0}}, true, 0, 7},
        {"cancelled by a controller", 0, {{SEvent::kPC, 2, 4, 0}, {SEvent::kCC, 2, 7, 64}}, false, 0, 0},
        {"other channel", 5, {{SEvent::kPC, 3, 4, 0}}, false, 0, 0},
        {"its channel", 5, {{SEvent::kPC, 5, 4, 0}}, true, 0, 4},
        {"last one wins", 0, {{SEvent::kPC, 1, 4, 0}, {SEvent::kPC, 1, 6, 0}}, true, 0, 6},
    };
    for (const SCase& c : cases)
    {
        System::CManualHostClock clock;  // the loop's timers never run: the test runs the timer body
        CCoreHarness harness(RecordingOptions(&clock));
        auto& core = static_cast<CRecordingCore&>(*harness.core);
        harness.config->GetDefaultSettings().SetProgramChangeChannel(c.programChannel);
        CMIDICCMessage scratch;
        for (const SEvent& e : c.events)
            core.HandleMIDIEvent(e.kind == SEvent::kCC ? ControlChange(e.channel, e.number, e.value)
                                                       : ProgramChange(e.channel, e.number),
                                 scratch);
        // The first call applies what is pending and the second must find nothing left, so an
        // accepted change is recorded exactly once.
        core.OnProgramChangeTimer();
        core.OnProgramChangeTimer();
        const auto applied = core.GetApplied();
        ASSERT_EQ(c.applied ? 1u : 0u, applied.size()) << c.name;
        if (c.applied)
        {
            EXPECT_EQ(c.bank, applied[0].bank) << c.name;
            EXPECT_EQ(c.program, applied[0].program) << c.name;
        }
    }
}

TEST(CoreMIDI, ControllersMoveTheParametersThatFollowThemInsideAGesture)
{
    CCoreHarness harness;
    CAudioPluginInternals& core = *harness.core;
    harness.config->GetDefaultSettings().SetProgramChangeChannel(-1);
    IMIDICCSettings& settings = core.GetMIDIController().GetInputSettings();
    // Both parameters follow controller 7 over their full range, so value 127 means the maximum,
    // 1.0 for the first and 10.0 for the second, and value 0 the minimum. Channel 0 listens to
    // messages of either channel used here.
    for (int32_t index : {1, 2})
    {
        settings.Get(index).SetMIDIEnabled(true);
        settings.Get(index).SetType(kMIDICCTypeControlChange);
        settings.Get(index).SetChannel(0);
        settings.Get(index).SetNumber(7);
        settings.Get(index).SetMin(core.GetInputParamsInfo().Get(index).GetMin());
        settings.Get(index).SetMax(core.GetInputParamsInfo().Get(index).GetMax());
    }
    // "Tone" listens on channel 2 only.
    settings.Get(2).SetChannel(2);

    Tarsk::PluginTests::CEventCounter begins(harness.params->At(1).GetBeginCaptureEventProvider());
    Tarsk::PluginTests::CEventCounter ends(harness.params->At(1).GetEndCaptureEventProvider());
    CMIDICCMessage scratch;
    EXPECT_TRUE(core.HandleMIDIEvent(ControlChange(2, 7, 127), scratch));
    EXPECT_EQ(2, scratch.GetChannel());
    EXPECT_EQ(7, scratch.GetNumber());
    EXPECT_EQ(127, scratch.GetValue());
    EXPECT_DOUBLE_EQ(1.0, harness.params->At(1).GetValue());
    EXPECT_DOUBLE_EQ(10.0, harness.params->At(2).GetValue());
    EXPECT_EQ(1, begins.count);
    EXPECT_EQ(1, ends.count);
    EXPECT_FALSE(harness.params->At(1).IsCaptured());

    // Sent on channel 1, this reaches only the first parameter; the second keeps its 10.0.
    EXPECT_TRUE(core.HandleMIDIEvent(ControlChange(1, 7, 0), scratch));
    EXPECT_DOUBLE_EQ(0.0, harness.params->At(1).GetValue());
    EXPECT_DOUBLE_EQ(10.0, harness.params->At(2).GetValue());

    // A parameter dragged in the user interface keeps its gesture open.
    harness.params->At(1).BeginCapture();
    EXPECT_TRUE(core.HandleMIDIEvent(ControlChange(1, 7, 127), scratch));
    EXPECT_TRUE(harness.params->At(1).IsCaptured());
    // The two earlier messages each opened and closed a gesture, and BeginCapture opened the
    // third. The message inside it adds neither a begin nor an end, so the counts are 3 and 2.
    EXPECT_EQ(3, begins.count);
    EXPECT_EQ(2, ends.count);
    harness.params->At(1).EndCapture();

    // Controllers of other numbers, and other messages, move nothing.
    EXPECT_TRUE(core.HandleMIDIEvent(ControlChange(1, 8, 0), scratch));
    EXPECT_FALSE(core.HandleMIDIEvent(NoteOn(1, 60), scratch));
    EXPECT_DOUBLE_EQ(1.0, harness.params->At(1).GetValue());

    // Without parameter objects there is nothing to move.
    CCoreHarness::SOptions options;
    options.connect = false;
    CCoreHarness unconnected(options);
    EXPECT_FALSE(unconnected.core->HandleMIDIEvent(ControlChange(1, 7, 64), scratch));
}

TEST(CoreMIDI, AnOutputSendsItsControllerOnceAfterEachSetup)
{
    CCoreHarness harness;
    CAudioPluginInternals& core = *harness.core;
    IMIDICCSetting& setting = core.GetMIDIController().GetOutputSettings().Get(0);
    MIDI::CMIDIEvent event;
    EXPECT_FALSE(core.GetOutputMIDICC(0, event));  // MIDI off by default
    setting.SetMIDIEnabled(true);
    setting.SetChannel(3);
    setting.SetNumber(20);
    setting.SetMin(0);
    setting.SetMax(1);

    harness.filter->SetLevel(0.5);
    ASSERT_TRUE(core.GetOutputMIDICC(0, event));
    EXPECT_EQ(3, event.GetSize());
    EXPECT_EQ(0xB2, event.GetData()[0]);
    EXPECT_EQ(20, event.GetData()[1]);
    // The range 0 to 1 is spread over 0 to 127: 0.5 gives 63.5, which is rounded up to 64.
    EXPECT_EQ(64, event.GetData()[2]);
    EXPECT_EQ(0.0, event.GetTimeStamp());
    // The output still has the value just sent, so there is nothing new to send.
    EXPECT_FALSE(core.GetOutputMIDICC(0, event));

    // A new setup makes the output send again although its level is still 0.5, and again only
    // once.
    harness.Setup(false);
    EXPECT_TRUE(core.GetOutputMIDICC(0, event));
    EXPECT_FALSE(core.GetOutputMIDICC(0, event));

    harness.filter->SetLevel(1.0);
    ASSERT_TRUE(core.GetOutputMIDICC(0, event));
    EXPECT_EQ(127, event.GetData()[2]);
    EXPECT_FALSE(core.GetOutputMIDICC(1, event));
    EXPECT_FALSE(core.GetOutputMIDICC(-1, event));
}

}  // namespace CoreTest
