/*
 * Checks how the objects of a plug-in record are published into a skin model under textual
 * identifiers, and how the published proxies follow their sources afterwards. A test usually
 * builds a CTestRecord as the source, publishes it through SModelFixture, changes the source,
 * advances the fixture's timers by hand and then reads the proxies. Options and record pointers
 * have to be set before publishing, because that is when the set of objects is decided. The source
 * is declared before the fixture, so the model is destroyed first, while what its proxies listen
 * to still exists. The last two tests cover listeners on descriptor metadata, which react without
 * a timer tick.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "PublicationTestSupport.h"
#include "core/RefreshTime.h"
#include "plugin-ui/publication/ExposePluginObjects.h"

namespace PublicationTest
{
namespace
{

using DataModel::Objects::IConstParamInfo;

// Every object of a record with 3 inputs, 2 outputs, 1 private output, one object of each other kind
// and a MIDI control.
const std::vector<std::string> kAllObjects = {
    "dsp.sample_rate",
    "dsp.max_block_size",
    "dsp.connected_inputs_count",
    "dsp.connected_outputs_count",
    "dsp.input_busses_count",
    "dsp.output_busses_count",
    "dsp.input0",
    "dsp.input0.paused",
    "dsp.input1",
    "dsp.input1.paused",
    "dsp.input2",
    "dsp.input2.paused",
    "dsp.output0",
    "dsp.output0.paused",
    "dsp.output1",
    "dsp.output1.paused",
    "dsp.private_output0",
    "dsp.private_output0.paused",
    "dsp.input_curve0",
    "dsp.input_curve0.paused",
    "dsp.output_curve0",
    "dsp.output_curve0.paused",
    "dsp.input_string0",
    "dsp.input_string0.paused",
    "dsp.output_string0",
    "dsp.output_string0.paused",
    "dsp.input_surface0",
    "dsp.input_surface0.paused",
    "dsp.output_surface0",
    "dsp.output_surface0.paused",
    "dsp.input_property0",
    "dsp.input_property0.paused",
    "dsp.output_property0",
    "dsp.output_property0.paused",
    "midi.last_message",
    "midi.last_message.channel",
    "midi.last_message.cc",
    "midi.input0.channel",
    "midi.input0.cc",
    "midi.input0.min",
    "midi.input0.max",
    "midi.input0.enabled",
    "midi.input1.channel",
    "midi.input1.cc",
    "midi.input1.min",
    "midi.input1.max",
    "midi.input1.enabled",
    "midi.input2.channel",
    "midi.input2.cc",
    "midi.input2.min",
    "midi.input2.max",
    "midi.input2.enabled",
    "midi.output0.channel",
    "midi.output0.cc",
    "midi.output0.min",
    "midi.output0.max",
    "midi.output0.enabled",
    "midi.output1.channel",
    "midi.output1.cc",
    "midi.output1.min",
    "midi.output1.max",
    "midi.output1.enabled",
};

// A null exposure set means no filtering. The identifiers are checked from both sides: each one in
// the list must be found, and the first index past several ranges must not be, such as
// "dsp.input3" for a record with inputs 0 to 2.
TEST(ExposePluginObjects, WithoutAnExposureSetEveryObjectComesWithItsPauseSwitch)
{
    CTestRecord source;
    SModelFixture f;
    f.Publish(source, nullptr);
    for (const std::string& id : kAllObjects)
        EXPECT_NE(nullptr, f.Find(id.c_str())) << id;
    // Nothing beyond the record's indexes, and no switch for the single figures or the MIDI objects.
    for (const char* id :
         {"dsp.input3", "dsp.output2", "dsp.private_output1", "dsp.input_curve1", "midi.input3.cc",
          "dsp.sample_rate.paused", "midi.input0.cc.paused", "midi.last_message.paused"})
        EXPECT_EQ(nullptr, f.Find(id)) << id;
    // Every indexed object and every switch is a parameter; the proxies of "dsp." objects tick at 50 ms.
    EXPECT_NE(nullptr, f.Param("dsp.input0.paused"));
    EXPECT_NE(nullptr, f.ConstParam("dsp.output0"));
    // The static_cast checks nothing at run time, so the interface identifier and the target type
    // have to name the same interface. Change them only together.
    auto* refresh = static_cast<Core::IRefreshTime*>(
        f.Find("dsp.input1")->GetInterface("{27D125AE-F5BF-49a3-BFC1-50C5E94910B9}"));
    ASSERT_NE(nullptr, refresh);
    EXPECT_EQ(50, refresh->GetRefreshTime());
}

// Filtering is tested twice: first with a set that answers only for the exact identifiers given,
// then with the set a pre-parse fills, which also answers for the holder of a listed sub-object.
TEST(ExposePluginObjects, TheExposureSetDecidesObjectAndSwitchSeparately)
{
    struct SCase
    {
        // An initializer_list only refers to its elements. Initialising the array directly from
        // braces keeps them alive for as long as the array itself.
        std::initializer_list<const char*> exposed;
        bool proxy;
        // Expected presence of "dsp.input2.paused". Listing the switch alone yields neither
        // object, since a switch is published only along with the proxy it pauses; listing both
        // identifiers yields both.
        bool pauseSwitch;
    };
    const SCase cases[] = {
        {{"dsp.input2.paused"}, false, false},
        {{"dsp.input2"}, true, false},
        {{"dsp.input2", "dsp.input2.paused"}, true, true},
        {{"dsp.input1"}, false, false},
    };
    for (const SCase& c : cases)
    {
        CTestRecord source;
        SModelFixture f;
        CExactExposure exposure(c.exposed);
        f.Publish(source, &exposure);
        // The label is only the first identifier, so the second and third cases both report
        // "dsp.input2". Reading it also requires every case to list at least one identifier.
        SCOPED_TRACE(*c.exposed.begin());
        EXPECT_EQ(c.proxy, f.Find("dsp.input2") != nullptr);
        EXPECT_EQ(c.pauseSwitch, f.Find("dsp.input2.paused") != nullptr);
        // Nothing else of the "dsp." side, and of the MIDI side only what is always there.
        for (const char* id : {"dsp.input0", "dsp.sample_rate", "dsp.output0", "midi.input2.cc"})
            EXPECT_EQ(nullptr, f.Find(id)) << id;
        EXPECT_NE(nullptr, f.Find("midi.last_message"));
    }

    // The set a pre-parse fills counts the holder of a referenced sub-object as referenced too.
    CTestRecord source;
    SModelFixture f;
    // The same single identifier as in the first case above, with the opposite outcome: here the
    // holder "dsp.input2" counts as referenced, so the proxy is published and its switch can come
    // with it.
    AppEngine::CSkinModelExposure referenced;
    referenced.Add("dsp.input2.paused");
    f.Publish(source, &referenced);
    EXPECT_NE(nullptr, f.Find("dsp.input2"));
    EXPECT_NE(nullptr, f.Find("dsp.input2.paused"));
    EXPECT_EQ(nullptr, f.Find("dsp.input1"));
}

// Runs the same table with and without process information. Only the upper limit of the counts
// depends on it; name, unit, type, minimum, default and value must be the same in both runs.
TEST(ExposePluginObjects, FiguresCarryTheirBuiltDescriptors)
{
    constexpr double largest = std::numeric_limits<double>::max();
    struct SCase
    {
        const char* id;
        const char* name;
        const char* unit;
        uint32_t type;
        double max;
        // Upper limit when nothing is known about the channels and busses: the counts fall back to
        // the largest 32-bit signed integer, while sample rate and block size keep the same limit
        // either way.
        double maxWithoutProcessInfo;
        double value;
    };
    // The process information has 2 inputs, 2 outputs and one bus on each side.
    const SCase cases[] = {
        {"dsp.sample_rate", "Sample Rate", "Hz", 2, largest, largest, 48000},
        {"dsp.max_block_size", "Max Block Size", "samples", 2, largest, largest, 512},
        {"dsp.connected_inputs_count", "Connected Audio Inputs", "", 1, 2, 2147483647.0, 2},
        {"dsp.connected_outputs_count", "Connected Audio Outputs", "", 1, 2, 2147483647.0, 2},
        {"dsp.input_busses_count", "Audio Input Busses", "", 1, 1, 2147483647.0, 1},
        {"dsp.output_busses_count", "Audio Output Busses", "", 1, 1, 2147483647.0, 1},
    };
    for (bool withProcessInfo : {true, false})
    {
        CTestRecord::SOptions options;
        options.processInfo = withProcessInfo;
        CTestRecord source(options);
        SModelFixture f;
        f.Publish(source, nullptr);
        for (const SCase& c : cases)
        {
            SCOPED_TRACE(std::string(c.id) + (withProcessInfo ? " with" : " without") + " process info");
            DataModel::IConstCaptureParam* param = f.ConstParam(c.id);
            // Ends the whole test on failure, not just this round, because the lines below
            // dereference the pointer.
            ASSERT_NE(nullptr, param);
            // A figure is reachable as a constant parameter only. The null result shows that the
            // model offers no writable access to it.
            EXPECT_EQ(nullptr, f.Param(c.id));
            const IConstParamInfo& info = param->GetInfo();
            EXPECT_STREQ(c.name, info.GetName());
            // A null unit is treated like an empty one, since EXPECT_STREQ tells a null pointer
            // and an empty string apart.
            EXPECT_STREQ(c.unit, info.GetUnit() ? info.GetUnit() : "");
            EXPECT_EQ(c.type, info.GetType());
            EXPECT_EQ(0.0, info.GetMin());
            EXPECT_EQ(withProcessInfo ? c.max : c.maxWithoutProcessInfo, info.GetMax());
            EXPECT_EQ(0.0, info.GetDefault());
            // The value comes from the record's own sources, so the connected inputs still read 2
            // when the process information, and with it the limit of 2, is absent.
            EXPECT_EQ(c.value, param->GetValue());
        }
    }
}

TEST(ExposePluginObjects, AFigureChangeShowsAtTheNextTick)
{
    CTestRecord source;
    SModelFixture f;
    f.Publish(source, nullptr);
    DataModel::IConstCaptureParam* rate = f.ConstParam("dsp.sample_rate");
    DataModel::IConstCaptureParam* inputs = f.ConstParam("dsp.connected_inputs_count");
    // Attached after publishing, so it counts only what the later change causes.
    CNotificationCounter rateCount(rate->GetValueChangedEventProvider());
    source.sampleRate.SetValue(96000.0);
    source.inputChannels.SetValue(1);
    // The proxy holds its own copy: the source is already at 96000, yet 48000 stays visible until
    // the timer fires.
    EXPECT_EQ(48000.0, rate->GetValue());
    // One full refresh period of the proxies, which is the shortest advance that makes them read
    // their sources again.
    f.timers.Advance(50);
    EXPECT_EQ(96000.0, rate->GetValue());
    EXPECT_EQ(1.0, inputs->GetValue());
    EXPECT_EQ(1, rateCount.Count());
}

// Covers the descriptors of the switches first, then the effect of a switch on an input and on an
// output. A paused proxy keeps its last value, and the changes made meanwhile collapse into one
// update after resuming.
TEST(ExposePluginObjects, PauseSwitchesAreNamedAndStopTheirProxies)
{
    CTestRecord source;
    SModelFixture f;
    f.Publish(source, nullptr);
    struct SCase
    {
        const char* object;
        const char* pauseSwitch;
        // The name in the descriptor is not always the identifier: switches of outputs and private
        // outputs carry the name of the object without ".paused", the others listed here carry the
        // full identifier.
        const char* switchName;
    };
    const SCase cases[] = {
        {"dsp.input0", "dsp.input0.paused", "dsp.input0.paused"},
        {"dsp.output0", "dsp.output0.paused", "dsp.output0"},
        {"dsp.private_output0", "dsp.private_output0.paused", "dsp.private_output0"},
        {"dsp.input_curve0", "dsp.input_curve0.paused", "dsp.input_curve0.paused"},
        {"dsp.output_string0", "dsp.output_string0.paused", "dsp.output_string0.paused"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pauseSwitch);
        DataModel::ICaptureParam* pauseSwitch = f.Param(c.pauseSwitch);
        ASSERT_NE(nullptr, pauseSwitch);
        const IConstParamInfo& info = pauseSwitch->GetInfo();
        EXPECT_STREQ(c.switchName, info.GetName());
        EXPECT_EQ(0u, info.GetType());
        EXPECT_EQ(0.0, info.GetMin());
        EXPECT_EQ(1.0, info.GetMax());
        EXPECT_EQ(0.0, info.GetDefault());
        EXPECT_EQ(0.0, pauseSwitch->GetValue());
    }

    // Input parameter 0, paused: several source changes and ticks do not reach the proxy.
    DataModel::ICaptureParam* pauseSwitch = f.Param("dsp.input0.paused");
    DataModel::IConstCaptureParam* input = f.ConstParam("dsp.input0");
    CNotificationCounter switchCount(pauseSwitch->GetValueChangedEventProvider());
    CNotificationCounter inputCount(input->GetValueChangedEventProvider());
    pauseSwitch->SetValue(1);
    EXPECT_EQ(1.0, pauseSwitch->GetValue());
    // The switch itself acts at once: its value and its notification are there without any timer
    // advance, unlike those of the proxies it controls.
    EXPECT_EQ(1, switchCount.Count());
    for (double value : {3.0, 4.0, 5.0})
    {
        source.Input(0).SetValue(value);
        f.timers.Advance(50);
    }
    // Still the value from before the pause, although the source went through 3, 4 and 5 with a
    // tick after each.
    EXPECT_EQ(0.0, input->GetValue());
    EXPECT_EQ(0, inputCount.Count());
    EXPECT_EQ(1.0, pauseSwitch->GetValue());

    // Resumed: the next tick publishes what piled up, once.
    pauseSwitch->SetValue(0);
    EXPECT_EQ(0.0, pauseSwitch->GetValue());
    f.timers.Advance(50);
    EXPECT_EQ(5.0, input->GetValue());
    // Three source changes give a single notification carrying the last value, 5; the intermediate
    // 3 and 4 are not replayed.
    EXPECT_EQ(1, inputCount.Count());

    // The output's switch works the same way.
    DataModel::ICaptureParam* outputSwitch = f.Param("dsp.output0.paused");
    DataModel::IConstCaptureParam* output = f.ConstParam("dsp.output0");
    // A value between the limits pauses too: 0.5 is enough to hold the output at 0 while its
    // source moves to 7.
    outputSwitch->SetValue(0.5);
    source.Output(0).SetValue(7);
    // Two refresh periods, so the unchanged value below cannot be explained by a tick that was not
    // yet due.
    f.timers.Advance(100);
    EXPECT_EQ(0.0, output->GetValue());
    outputSwitch->SetValue(0);
    f.timers.Advance(50);
    EXPECT_EQ(7.0, output->GetValue());
}

// The fixture has one counter for changes and one for state. Input objects raise both, a trigger
// raises only the change counter, and outputs raise neither.
TEST(ExposePluginObjects, ListenersFollowInputObjectsAndTriggersLeaveTheStateAlone)
{
    CTestRecord::SOptions options;
    // Turns input 1 into the trigger used by the second case; the other inputs stay ordinary
    // parameters.
    options.triggerIndex = 1;
    CTestRecord source(options);
    SModelFixture f;
    f.Publish(source, nullptr);

    struct SCase
    {
        const char* what;
        // Captures the source by reference and runs only inside the loop below, after the counters
        // are cleared.
        std::function<void()> change;
        int changeCount;
        int stateCount;
    };
    const SCase cases[] = {
        {"input parameter", [&] { source.Input(0).SetValue(2); }, 1, 1},
        {"trigger", [&] { source.Input(1).SetValue(1); }, 1, 0},
        {"input curve", [&] { NotifyWithoutChange(source.inputCurves.At(0).GetValueChangedEventProvider()); },
         1, 1},
        {"input string", [&] { source.inputStrings.At(0).SetValue("text"); }, 1, 1},
        {"input surface",
         [&] { NotifyWithoutChange(source.inputSurfaces.At(0).GetValueChangedEventProvider()); }, 1, 1},
        {"input property",
         [&] { NotifyWithoutChange(source.inputProperties.At(0).GetValueChangedEventProvider()); }, 1, 1},
        // Outputs have no listeners.
        {"output parameter", [&] { source.Output(0).SetValue(3); }, 0, 0},
        {"output curve",
         [&] { NotifyWithoutChange(source.outputCurves.At(0).GetValueChangedEventProvider()); }, 0, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // All cases share one fixture, so the counters start from zero each time and the expected
        // numbers stay independent of the order of the table.
        f.change.count = 0;
        f.state.count = 0;
        c.change();
        // The listeners follow the proxies: nothing before the tick.
        EXPECT_EQ(0, f.change.count);
        f.timers.Advance(50);
        EXPECT_EQ(c.changeCount, f.change.count);
        EXPECT_EQ(c.stateCount, f.state.count);
    }
    // None of the cases touches a MIDI setting, so the two MIDI listeners must have stayed silent
    // through the entire loop.
    EXPECT_EQ(0, f.midiInput.count);
    EXPECT_EQ(0, f.midiOutput.count);
}

// Runs the same steps in both modes. With polling, the proxy compares values at each tick; without
// it, a source notification is what makes the proxy publish at the next tick.
TEST(ExposePluginObjects, AlwaysPollReadsEveryTickAndNotifiesOnlyRealChanges)
{
    for (bool alwaysPoll : {true, false})
    {
        SCOPED_TRACE(alwaysPoll ? "always poll" : "on notification");
        CTestRecord source;
        SModelFixture f;
        f.Publish(source, nullptr, alwaysPoll);
        DataModel::IConstCaptureParam* input = f.ConstParam("dsp.input0");
        DataModel::IConstCaptureParam* output = f.ConstParam("dsp.output0");
        CNotificationCounter inputCount(input->GetValueChangedEventProvider());
        CNotificationCounter outputCount(output->GetValueChangedEventProvider());

        // A silent change shows at the next tick only when polling.
        SetSilently(source.Input(0), 4);
        SetSilently(source.Output(0), 6);
        f.timers.Advance(50);
        EXPECT_EQ(alwaysPoll ? 4.0 : 0.0, input->GetValue());
        EXPECT_EQ(alwaysPoll ? 6.0 : 0.0, output->GetValue());
        EXPECT_EQ(alwaysPoll ? 1 : 0, inputCount.Count());
        EXPECT_EQ(alwaysPoll ? 1 : 0, outputCount.Count());

        // A notification that changes nothing is published only without polling.
        NotifyWithoutChange(source.Input(0).GetValueChangedEventProvider());
        NotifyWithoutChange(source.Output(0).GetValueChangedEventProvider());
        f.timers.Advance(50);
        // Both modes arrive at 1 by different routes. Polling counted the silent change at the
        // first tick and ignores the empty notification; otherwise the first tick counted 0 and
        // the notification now brings in the 4 and the 6 that had been missed.
        EXPECT_EQ(1, inputCount.Count());
        EXPECT_EQ(1, outputCount.Count());
        EXPECT_EQ(4.0, input->GetValue());
        EXPECT_EQ(6.0, output->GetValue());
    }
}

// Each part of the record is optional on its own: leaving one out removes its objects and
// switches, and the neighbouring parts are still published.
TEST(ExposePluginObjects, WithoutMIDIControlOrRecordPartsOnlyTheRestIsPublished)
{
    CTestRecord::SOptions options;
    options.midi = false;
    options.objects = false;
    CTestRecord source(options);
    // Must happen before publishing. Clearing this pointer drops "dsp.sample_rate" but not
    // "dsp.max_block_size", and clearing the output parameters drops "dsp.output0" but not
    // "dsp.private_output0".
    source.record.m_sampleRate = nullptr;
    source.record.m_outputParams = nullptr;
    SModelFixture f;
    f.Publish(source, nullptr);
    EXPECT_NE(nullptr, f.Find("dsp.input0.paused"));
    EXPECT_NE(nullptr, f.Find("dsp.max_block_size"));
    EXPECT_NE(nullptr, f.Find("dsp.private_output0"));
    for (const char* id : {"dsp.sample_rate", "dsp.output0", "dsp.output0.paused", "dsp.input_curve0",
                           "midi.last_message", "midi.input0.cc"})
        EXPECT_EQ(nullptr, f.Find(id)) << id;

    // A null record or model, or a model without timers, is no fault.
    ExposePluginObjects(nullptr, &f.model, nullptr, nullptr, nullptr, nullptr, nullptr, false);
    ExposePluginObjects(&source.record, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false);
    AppEngine::CSkinModel untimed(nullptr, nullptr, nullptr, nullptr);
    ExposePluginObjects(&source.record, &untimed, nullptr, nullptr, nullptr, nullptr, nullptr, false);
    // Without timers nothing is added, even though this same record gave "dsp.input0.paused" to
    // the model with timers.
    EXPECT_EQ(nullptr, untimed.GetObjects().Find("dsp.input0"));
}

// An identifier clash must neither replace the object already there nor end the publication of
// what remains.
TEST(ExposePluginObjects, AnIdentifierTakenBeforeIsSkippedAndPublishingGoesOn)
{
    CTestRecord source;
    SModelFixture f;
    auto* taken = new Runtime::CDynamicObject(0);
    // Has to come before publishing, so that the identifier is occupied when the proxy for input 1
    // is to be added.
    ASSERT_TRUE(f.model.GetObjects().Add("dsp.input1", taken, true));
    f.Publish(source, nullptr);
    // Compares the pointer, because a mere presence check would also pass if the proxy had
    // replaced the earlier object.
    EXPECT_EQ(taken, f.Find("dsp.input1"));
    EXPECT_NE(nullptr, f.Find("dsp.input2"));
    EXPECT_NE(nullptr, f.Find("midi.output1.enabled"));
}

// Counts listeners on the sources before, during and after the life of a model, to show that
// proxies and MIDI objects unsubscribe and that their timers are gone.
TEST(ExposePluginObjects, TheModelDestroysEverythingAndLeavesTheSourcesUntouched)
{
    CTestRecord source;
    // Taken as a baseline instead of assuming zero, so that listeners the record itself may hold
    // do not disturb the comparison.
    const int32_t before = ListenersOf(source.Input(0).GetValueChangedEventProvider());
    const int32_t settingBefore =
        ListenersOf(source.midi->GetInputSettings().Get(0).GetChangedEventProvider());
    {
        SModelFixture f;
        f.Publish(source, nullptr, true);
        // Polling is on here, and the proxy still subscribes to its source, so there is a
        // subscription to undo in this mode as well.
        EXPECT_GT(ListenersOf(source.Input(0).GetValueChangedEventProvider()), before);
        EXPECT_GT(ListenersOf(source.midi->GetInputSettings().Get(0).GetChangedEventProvider()),
                  settingBefore);
        EXPECT_GT(f.timers.GetTimersCount(), 0);
        // Called explicitly so that the timer count can be read while the fixture still exists;
        // the listener counts are compared after the fixture is gone.
        f.model.DestroyObjects();
        EXPECT_EQ(0, f.timers.GetTimersCount());
    }
    EXPECT_EQ(before, ListenersOf(source.Input(0).GetValueChangedEventProvider()));
    EXPECT_EQ(settingBefore, ListenersOf(source.midi->GetInputSettings().Get(0).GetChangedEventProvider()));
    EXPECT_EQ(0, ListenersOf(source.sampleRate.GetValueChangedEventProvider()));
    EXPECT_EQ(0, ListenersOf(source.inputCurves.At(0).GetValueChangedEventProvider()));
    // These last changes have no expectation of their own: a listener left behind would now be
    // called on a destroyed object.
    source.Input(0).SetValue(1);
    source.midi->GetInputSettings().Get(0).SetChannel(3);
    source.sampleRate.SetValue(44100);
}

// Publishing also follows the metadata of an input's descriptor and listens to the entries that
// carry a value.
TEST(AttachMetadataListeners, ValueEntriesOfInputObjectsNotifyBothListeners)
{
    CTestRecord source;
    CLoopMetadata metadata;
    CLoopMetadata::SEntry& locked = metadata.AddEntry("locked", true, false);
    metadata.AddEntry("label", false, false);
    // Set before publishing, since that is when the metadata is walked.
    source.Input(2).GetInfo().SetMetadata(&metadata);
    SModelFixture f;
    f.Publish(source, nullptr);
    // Only "locked" gets an event. The entry "label" carries no value and is passed over,
    // otherwise the count would be 2.
    EXPECT_EQ(1, metadata.CreatedEvents());
    locked.event.Notify();
    // No timer advance is needed: metadata events reach the listeners directly, not through a
    // proxy.
    EXPECT_EQ(1, f.change.count);
    EXPECT_EQ(1, f.state.count);
}

// The only entry leads back to the metadata that holds it, so without a bound the walk would not
// end. It calls AttachMetadataListeners directly, with no record involved.
TEST(AttachMetadataListeners, AMetadataThatLeadsBackToItselfStopsAtTheDepthBound)
{
    CLoopMetadata metadata;
    CLoopMetadata::SEntry& loop = metadata.AddEntry("loop", true, true);
    DataModel::CObjectInfo descriptor("looping", "", nullptr);
    descriptor.SetMetadata(&metadata);
    SModelFixture f;
    // Returns the number of listeners attached, one for each level walked until the bound. The
    // state listener is null here, which is allowed and leaves its counter at 0.
    EXPECT_EQ(kMaxMetadataListenerDepth, AttachMetadataListeners(f.model, descriptor, &f.change, nullptr));
    EXPECT_EQ(kMaxMetadataListenerDepth, metadata.CreatedEvents());
    loop.event.Notify();
    // All the levels reach the same entry, so one notification arrives once for each listener
    // attached to it.
    EXPECT_EQ(kMaxMetadataListenerDepth, f.change.count);
    EXPECT_EQ(0, f.state.count);

    // Without listeners nothing is followed at all.
    EXPECT_EQ(0, AttachMetadataListeners(f.model, descriptor, nullptr, nullptr));
    // The attached listeners belong to the model's objects: once these are destroyed, another
    // notification leaves the counter where it was.
    f.model.DestroyObjects();
    loop.event.Notify();
    EXPECT_EQ(kMaxMetadataListenerDepth, f.change.count);
}

}  // namespace
}  // namespace PublicationTest
