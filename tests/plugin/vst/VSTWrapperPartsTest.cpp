// The pieces of the VST wrapper that stand on their own: the answers computed from the product and the
// I/O description, the parameter adapters, the transport, the MIDI output target and the editor.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/PositionMappers.h"
#include "dsp/ProcessInfo.h"
#include "plugin/MIDICCSetting.h"
#include "plugin/MIDIEvent.h"
#include "plugin/PluginDrivenChange.h"
#include "plugin/vst/VSTHostNotifier.h"
#include "plugin/vst/VSTMIDITarget.h"
#include "plugin/vst/VSTParamAdapter.h"
#include "plugin/vst/VSTPlugEditor.h"
#include "plugin/vst/VSTPlugRules.h"
#include "plugin/vst/VSTTransportInfo.h"
#include "tests/plugin/vst/FakeHost.h"

using namespace TarskExt::VSTPlugin;
using namespace TarskTest;
using Tarsk::Audio::DSP::CBusInfo;
using Tarsk::Audio::DSP::CIOConfiguration;
using Tarsk::Audio::DSP::CProcessInfo;
using Tarsk::DataModel::Objects::CParamInfo;

namespace
{

// ---- answers ----

TEST(VSTPlugRules, VendorVersionFromVersionText)
{
    // A null text is one of the inputs, so the failure message below prints "null" instead of
    // streaming a null pointer.
    struct CCase
    {
        const char* text;
        VstInt32 expected;
    };
    // Parts that are absent count as zero: "2" and "1." give whole thousands, 2000 and 1000. Minor
    // digits keep their place, so "1.05" gives 1050 and "1.11" gives 1110. Text with no number in
    // front, empty text and null give 0.
    const CCase cases[] = {{"1.11", 1110}, {"1.2.3", 1230}, {"2", 2000},  {"1.05", 1050}, {"3.0.1", 3001},
                           {"", 0},        {nullptr, 0},    {"1.", 1000}, {"x.y", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ComputeVendorVersion(c.text), c.expected) << (c.text ? c.text : "null");
}

TEST(VSTPlugRules, CategoriesCapabilitiesAndTail)
{
    // The position in the table is the product's category number and the entry is the VST category
    // it must map to, so the order of the entries matters.
    const VstPlugCategory expected[] = {
        kPlugCategAnalysis, kPlugCategMastering, kPlugCategEffect,  kPlugCategMastering, kPlugCategEffect,
        kPlugCategEffect,   kPlugCategRoomFx,    kPlugCategRoomFx,  kPlugCategEffect,    kPlugCategUnknown,
        kPlugCategSynth,    kPlugCategGenerator, kPlugCategUnknown, kPlugCategUnknown,   kPlugCategUnknown};
    for (int32_t c = 0; c < 15; ++c)
        EXPECT_EQ(MapPlugCategory(c), expected[c]) << c;
    // One past the last entry and a negative number must both give the unknown category and not
    // index outside a table.
    EXPECT_EQ(MapPlugCategory(15), kPlugCategUnknown);
    EXPECT_EQ(MapPlugCategory(-1), kPlugCategUnknown);

    // The same question is asked twice, because an answer may depend on whether the plug-in has an
    // editor.
    struct CCase
    {
        const char* text;
        VstInt32 withoutEditor;
        VstInt32 withEditor;
    };
    // Only "hasCockosViewAsConfig" differs between the two columns. Its answer has the top bit set
    // and doesn't fit a signed 32-bit constant, so the explicit cast is needed inside the braces.
    // "Bypass" beside "bypass" shows that the match is case-sensitive; unknown, empty and null
    // texts give 0.
    const CCase cases[] = {{"sizeWindow", 1, 1},
                           {"conformsToWindowRules", 1, 1},
                           {"sendVstEvents", 1, 1},
                           {"sendVstMidiEvent", 1, 1},
                           {"receiveVstEvents", 1, 1},
                           {"receiveVstMidiEvent", 1, 1},
                           {"receiveVstTimeInfo", 1, 1},
                           {"bypass", 1, 1},
                           {"hasCockosViewAsConfig", 0, VstInt32(0xbeef0000u)},
                           {"offline", 0, 0},
                           {"Bypass", 0, 0},
                           {"", 0, 0},
                           {nullptr, 0, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(AnswerCanDo(c.text, false), c.withoutEditor) << (c.text ? c.text : "null");
        EXPECT_EQ(AnswerCanDo(c.text, true), c.withEditor) << (c.text ? c.text : "null");
    }

    // In the VST 2 interface a tail of 0 means the default and 1 means no tail, so a product tail
    // of 0 samples has to be answered as 1. A negative length gives 0, and lengths such as 88200
    // pass through unchanged.
    EXPECT_EQ(AnswerTailSize(0), 1);
    EXPECT_EQ(AnswerTailSize(-1), 0);
    EXPECT_EQ(AnswerTailSize(88200), 88200);
}

// The stereo effect's supported configurations: main + side chain in, out; mono and stereo.
CProcessInfo MakeStereoEffectInfo()
{
    const CBusInfo monoBuses[] = {CBusInfo("Main", 0, 1), CBusInfo("Aux", 0, 1)};
    const CBusInfo stereoBuses[] = {CBusInfo("Main", 0, 2), CBusInfo("Aux", 0, 2)};
    const CBusInfo monoOut[] = {CBusInfo("Output", 0, 1)};
    const CBusInfo stereoOut[] = {CBusInfo("Output", 0, 2)};
    // The process information declares the largest layout: four inputs, as two stereo buses, and
    // two outputs. The pin test relies on these four inputs even when a smaller configuration is
    // current.
    CProcessInfo info(4, 2, nullptr, nullptr, 2, 1, stereoBuses, stereoOut);
    // The order of these additions is the index the tests use: 0 is mono with side chain, 1 mono,
    // 2 stereo with side chain, 3 stereo. Reordering them breaks the expected numbers below.
    info.AddIOConfiguration(CIOConfiguration(2, 1, "Mono SC", nullptr, nullptr, 2, 1, monoBuses, monoOut));
    info.AddIOConfiguration(CIOConfiguration(1, 1, "Mono"));
    info.AddIOConfiguration(
        CIOConfiguration(4, 2, "Stereo SC", nullptr, nullptr, 2, 1, stereoBuses, stereoOut));
    info.AddIOConfiguration(CIOConfiguration(2, 2, "Stereo"));
    return info;
}

TEST(VSTPlugRules, IOConfigurationForTheHostCounts)
{
    const CProcessInfo stereo = MakeStereoEffectInfo();
    struct CCase
    {
        int32_t inputs, outputs, expected;
    };
    // A host that connects 2/2 gets index 2, not the exact 2/2 entry at index 3: the earlier
    // configuration, whose main bus alone has two channels, is taken. In the same way 1/1 gives 0
    // and not 1. More inputs than the configurations have, as in 8/2, gives -1, and 0/0 gives the
    // first entry.
    const CCase cases[] = {{4, 2, 2}, {2, 2, 2}, {1, 1, 0}, {2, 1, 0}, {8, 2, -1}, {0, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FindIOConfiguration(stereo, c.inputs, c.outputs), c.expected)
            << c.inputs << "/" << c.outputs;
    // Declared counts of 0 count as the other side; no configuration at all gives -1.
    CProcessInfo generator(0, 2);
    // With no declared inputs, 0/2 is compared as 2/2, which is why a host asking for 2/2 finds
    // it.
    generator.AddIOConfiguration(CIOConfiguration(0, 2, "Out"));
    EXPECT_EQ(FindIOConfiguration(generator, 2, 2), 0);
    EXPECT_EQ(FindIOConfiguration(CProcessInfo(2, 1), 2, 1), -1);

    // Both counts are changed in place. A side of 0 takes the count of the other side, so 0/3
    // becomes 3/3; when both are 0 there is nothing to copy and the result is stereo, 2/2.
    int32_t in = 0, out = 3;
    NormalizeChannelCounts(in, out);
    EXPECT_EQ(in, 3);
    in = 0, out = 0;
    NormalizeChannelCounts(in, out);
    EXPECT_EQ(in, 2);
    EXPECT_EQ(out, 2);
}

TEST(VSTPlugRules, PinsDescribeTheCurrentConfigurationAndTheRest)
{
    const CProcessInfo stereo = MakeStereoEffectInfo();
    // Asks for one pin and hands back both the filled structure and whether the index was
    // answered. An arrangement of -1 stands for no speaker arrangement from the host.
    auto pin = [](const CProcessInfo& info, const Tarsk::Audio::DSP::IIOConfiguration& current, bool input,
                  int32_t index, int32_t arrangement, int32_t hostCount, bool* answered)
    {
        VstPinProperties p;
        // Filling with a pattern instead of zeros makes a field that FillPinProperties leaves
        // alone distinguishable from one it sets to 0.
        std::memset(&p, 0x55, sizeof(p));
        *answered = FillPinProperties(info, current, input, index, arrangement, hostCount, p);
        return p;
    };
    bool answered = false;
    // The full configuration: two stereo buses in.
    const auto& full = stereo.GetIOConfigurations().Get(2);
    // Two stereo buses make the pairs 0/1 and 2/3. Only the first pin of a pair carries the stereo
    // flag, so pins 0 and 2 have it and pins 1 and 3 are merely active.
    for (int32_t i = 0; i < 4; ++i)
    {
        const VstPinProperties p = pin(stereo, full, true, i, -1, 4, &answered);
        // Stops the test here, since the fields of an unanswered pin would be nothing but the fill
        // pattern.
        ASSERT_TRUE(answered);
        EXPECT_EQ(p.flags, kVstPinIsActive | ((i % 2) == 0 ? kVstPinIsStereo : 0)) << i;
        EXPECT_EQ(p.arrangementType, kSpeakerArrStereo) << i;
        EXPECT_STREQ(p.label, "In");
        EXPECT_EQ(p.shortLabel[0], 0x55);  // left as the host passed it
    }
    // Index 4 is the first one past the four declared inputs.
    pin(stereo, full, true, 4, -1, 4, &answered);
    EXPECT_FALSE(answered);
    // A host arrangement in force wins.
    VstPinProperties withSpeakers = pin(stereo, full, false, 1, kSpeakerArrStereo, 2, &answered);
    // The arrangement passed in is copied to arrangementType and marked with kVstPinUseSpeaker, so
    // the host reads the type and not the pairing flags.
    EXPECT_EQ(withSpeakers.flags, kVstPinIsActive | kVstPinUseSpeaker);
    EXPECT_EQ(withSpeakers.arrangementType, kSpeakerArrStereo);

    // One main and one side-chain input: pins 2 and 3 exist only in the process information.
    const auto& mono = stereo.GetIOConfigurations().Get(0);
    // Each bus has a single channel here, so no pin starts a pair and the stereo flag must be
    // missing even on even indexes.
    for (int32_t i = 0; i < 2; ++i)
    {
        const VstPinProperties p = pin(stereo, mono, true, i, -1, 2, &answered);
        EXPECT_TRUE(answered);
        EXPECT_EQ(p.flags, kVstPinIsActive);
        EXPECT_EQ(p.arrangementType, kSpeakerArrMono);
    }
    // These pins are still answered and labelled, but with no active flag: the current
    // configuration has two inputs while the process information declares four.
    for (int32_t i = 2; i < 4; ++i)
    {
        const VstPinProperties p = pin(stereo, mono, true, i, -1, 2, &answered);
        EXPECT_TRUE(answered);
        EXPECT_EQ(p.flags, 0);
        EXPECT_STREQ(p.label, "In");
    }
    // The limit is the process information's four inputs, not the current configuration's two. A
    // negative index is refused as well.
    pin(stereo, mono, true, 4, -1, 2, &answered);
    EXPECT_FALSE(answered);
    pin(stereo, mono, true, -1, -1, 2, &answered);
    EXPECT_FALSE(answered);
}

// ---- parameter adapters ----

// Records what the adapters ask of their effect.
class CRecordingEffect : public AudioEffectX
{
public:
    // One program and four parameters; the host side is the static callback of the fake host.
    CRecordingEffect() : AudioEffectX(&CFakeHost::Callback, 1, 4) {}
    // Only logs the write and doesn't pass it back to an adapter, so a test sees just what the
    // adapter sent. CEchoEffect below covers the round trip.
    void setParameter(VstInt32 index, float value) override { log.push_back({index, value}); }
    std::vector<std::pair<VstInt32, float>> log;
};

// The order of the members matters. The host exists before the effect that calls it, and the
// descriptors come before the adapters, which refer to them and don't copy them, so they are also
// destroyed after them.
struct CAdapterFixture
{
    CFakeHost host;
    CRecordingEffect effect;
    // 0: a frequency on a logarithmic scale; 1: a stepped integer 0..4.
    CParamInfo frequency{Tarsk::DataModel::Objects::kParamTypeReal,
                         "Frequency",
                         "Hz",
                         "",
                         nullptr,
                         20,
                         20000,
                         1000,
                         new Tarsk::DataModel::Objects::CLogPositionMapper(
                             Tarsk::DataModel::Objects::kParamTypeReal, 20, 20000)};
    // Five names for the values 0 to 4, so neighbouring steps lie 0.25 apart on the host's 0..1
    // scale.
    CParamInfo steps{Tarsk::DataModel::Objects::kParamTypeInteger,
                     "Mode",
                     "",
                     "",
                     new Tarsk::DataModel::Objects::CEnumToText("A;B;C;D;E"),
                     0,
                     4,
                     2};
    CVSTParamAdapter adapter;
    CVSTParamAdapter stepped;
    // Counts the notifications of both adapters together, since they share one listener. The tests
    // compare running totals.
    int changes = 0;
    Tarsk::Core::TCommand<CAdapterFixture> listener{this, &CAdapterFixture::OnChange};

    CAdapterFixture()
    {
        // The host indexes 3 and 1 are deliberately unlike the order of the members, so a mixed-up
        // index shows in the recorded calls.
        adapter.Init(&effect, 3, frequency, nullptr);
        stepped.Init(&effect, 1, steps, nullptr);
        adapter.GetValueChangedEventProvider()->AddListener(listener);
        stepped.GetValueChangedEventProvider()->AddListener(listener);
    }
    void OnChange() { ++changes; }
};

TEST(VSTParamAdapter, NormalizesThroughTheDescriptorAndNotifiesOnlyRealChanges)
{
    CAdapterFixture f;
    EXPECT_EQ(f.adapter.GetValue(), 1000.0);
    EXPECT_STREQ(f.adapter.GetInfo().GetName(), "Frequency");
    // The scale is logarithmic: 1000 Hz between 20 and 20000 gives log(50) / log(1000), about
    // 0.566, where a linear scale would give about 0.049.
    const float h = f.adapter.GetHostValue();
    EXPECT_NEAR(h, std::log(1000.0 / 20) / std::log(1000.0), 1e-6);

    // The host writing what the adapter already shows changes nothing.
    f.adapter.SetFromHost(h);
    // The value in h was rounded to float, so mapping it back need not give exactly 1000. The
    // write still has to count as no change, or a host that repeats its own reading would cause
    // notifications.
    EXPECT_EQ(f.changes, 0);
    f.adapter.SetFromHost(1.0f);
    EXPECT_NEAR(f.adapter.GetValue(), 20000.0, 1e-6);
    EXPECT_EQ(f.changes, 1);
    // Out of range clamps, not-a-number is ignored.
    f.adapter.SetFromHost(7.0f);
    // 7.0 clamps to 1.0, which the adapter shows already, so the total stays at 1.
    EXPECT_EQ(f.changes, 1);
    // If not-a-number got through, it would raise the total checked below. Only the next write,
    // clamped from -3 to 0 and so to 20 Hz, may add to it.
    f.adapter.SetFromHost(std::nanf(""));
    f.adapter.SetFromHost(-3.0f);
    EXPECT_NEAR(f.adapter.GetValue(), 20.0, 1e-9);
    EXPECT_EQ(f.changes, 2);

    // A stepped parameter: a host value that lands on the same step notifies nobody.
    EXPECT_EQ(f.stepped.GetHostValue(), 0.5f);
    // 0.55 * 4 is 2.2, which lands on step 2, the current one. 0.75 * 4 below is exactly 3 and so
    // is a real change.
    f.stepped.SetFromHost(0.55f);
    EXPECT_EQ(f.stepped.GetValue(), 2.0);
    EXPECT_EQ(f.changes, 2);
    f.stepped.SetFromHost(0.75f);
    EXPECT_EQ(f.stepped.GetValue(), 3.0);
    EXPECT_EQ(f.changes, 3);
    // No host call comes from the host side.
    EXPECT_TRUE(f.effect.log.empty());
    EXPECT_EQ(f.host.Count(audioMasterAutomate), 0);
}

// Forwards the adapter's writes back to it as the plug-in does: its setParameter is the host side.
class CEchoEffect : public AudioEffectX
{
public:
    CEchoEffect() : AudioEffectX(&CFakeHost::Callback, 1, 4) {}
    // Hands the value back while the adapter's SetValue is still running, so SetFromHost is
    // entered from within the write.
    void setParameter(VstInt32, float value) override
    {
        ++calls;
        if (target)
            target->SetFromHost(value);
    }
    // Set by the test once the adapter is initialized. While it is null, writes are counted but go
    // no further.
    CVSTParamAdapter* target = nullptr;
    int calls = 0;
};

// TCommand binds an object and one of its member functions, so the count needs a small type of its
// own.
struct CChangeCounter
{
    void OnChange() { ++changes; }
    int changes = 0;
};

TEST(VSTParamAdapter, SharesItsDescriptorAndKeepsItsOwnWriteWhenTheEffectHandsItBack)
{
    CFakeHost host;
    CEchoEffect effect;
    CParamInfo info(Tarsk::DataModel::Objects::kParamTypeReal, "Drive", "dB", "", nullptr, -24, 24, 0);
    // An adapter that has not been given a descriptor must still answer, with an empty name and
    // the value 0.
    CVSTParamAdapter empty;
    EXPECT_STREQ(empty.GetInfo().GetName(), "");
    EXPECT_EQ(empty.GetValue(), 0.0);

    CVSTParamAdapter adapter;
    adapter.Init(&effect, 2, info, nullptr);
    effect.target = &adapter;
    // The descriptor (and with it its metadata) is the one given, not a copy.
    EXPECT_EQ(&adapter.GetInfo(), &info);
    // The descriptor is compared through the same base type, because the address of a base part
    // can differ from that of the whole object.
    EXPECT_EQ(&adapter.GetObjectInfo(), static_cast<const Tarsk::DataModel::IConstObjectInfo*>(&info));
    CChangeCounter counter;
    Tarsk::Core::TCommand<CChangeCounter> listener(&counter, &CChangeCounter::OnChange);
    adapter.GetValueChangedEventProvider()->AddListener(listener);
    int& changes = counter.changes;

    // The host value coming back is the write's own: the exact value stays, notified once. A value the
    // float host value cannot carry exactly shows that nothing was read back from it.
    for (double value : {1.0 / 3.0, -23.999999, 24.0, 0.1})
    {
        // Taken before each write, so the check is for exactly one notification per value and not
        // for a total.
        const int before = changes;
        adapter.SetValue(value);
        // Exact comparison is intended. In the range -24..24 the value 1/3 becomes about 0.50694
        // for the host; rounded to float and mapped back, it would come out slightly off.
        EXPECT_EQ(adapter.GetValue(), value);
        EXPECT_EQ(changes, before + 1);
    }
    // One setParameter for each of the four values: the echo starts no further write.
    EXPECT_EQ(effect.calls, 4);
    // The host's own writes still go through.
    adapter.SetFromHost(1.0f);
    // Outside a SetValue the same SetFromHost is a genuine host write. It moves the value from 0.1
    // to 24 and is the fifth change.
    EXPECT_EQ(adapter.GetValue(), 24.0);
    EXPECT_EQ(changes, 5);
}

TEST(VSTParamAdapter, WritesReachTheHostAsAutomationOnlyDuringAGesture)
{
    CAdapterFixture f;
    f.stepped.SetValue(4.0);
    // The effect receives the value with or without a gesture; only the automation call depends on
    // one. Step 4 of 0..4 arrives as 1.0 under host index 1.
    ASSERT_EQ(f.effect.log.size(), 1u);
    EXPECT_EQ(f.effect.log[0].first, 1);
    EXPECT_EQ(f.effect.log[0].second, 1.0f);
    EXPECT_EQ(f.host.Count(audioMasterAutomate), 0);
    EXPECT_EQ(f.changes, 1);

    // Starting twice opens a single edit at the host, and stopping twice further down closes a
    // single one, so the host's begin and end calls stay paired.
    f.stepped.StartCapture();
    f.stepped.StartCapture();
    EXPECT_TRUE(f.stepped.IsCaptured());
    EXPECT_EQ(f.host.Count(audioMasterBeginEdit), 1);
    f.stepped.SetValue(0.0);
    const auto automation = f.host.Calls(audioMasterAutomate);
    // Guards the element access that follows.
    ASSERT_EQ(automation.size(), 1u);
    EXPECT_EQ(automation[0].index, 1);
    EXPECT_EQ(automation[0].opt, 0.0f);
    // The same value again notifies nobody but still tells the host.
    f.stepped.SetValue(0.0);
    // The total is 2: first from 2 to 4, then from 4 to 0. The repeated 0 adds no notification,
    // though the host has now received two automation calls.
    EXPECT_EQ(f.changes, 2);
    EXPECT_EQ(f.host.Count(audioMasterAutomate), 2);

    // With notifications off (a state being loaded) an open gesture records no automation.
    f.stepped.EnableNotifications(false);
    // The effect still gets the value, as 3 / 4 = 0.75; switching notifications off silences only
    // the way to the host.
    f.stepped.SetValue(3.0);
    EXPECT_EQ(f.host.Count(audioMasterAutomate), 2);
    EXPECT_EQ(f.effect.log.back().second, 0.75f);
    f.stepped.EnableNotifications(true);

    // Output publication never automates.
    f.stepped.SetOutputValue(1.0);
    EXPECT_EQ(f.host.Count(audioMasterAutomate), 2);

    f.stepped.StopCapture();
    f.stepped.StopCapture();
    EXPECT_EQ(f.host.Count(audioMasterEndEdit), 1);
    ASSERT_EQ(f.host.Calls(audioMasterEndEdit)[0].index, 1);
    // Not a number is refused before anything happens.
    const size_t calls = f.effect.log.size();
    // The value stays at 1.0, set as output above, and the effect's log doesn't grow.
    f.stepped.SetValue(std::nan(""));
    EXPECT_EQ(f.effect.log.size(), calls);
    EXPECT_EQ(f.stepped.GetValue(), 1.0);
}

TEST(VSTParamAdapter, CollectionsNumberTheirAdaptersAndSwitchNotifications)
{
    CFakeHost host;
    CRecordingEffect effect;
    Tarsk::CoreUtilities::TDynamicCollection<CParamInfo, Tarsk::DataModel::Objects::IConstParamInfo> infos(3);
    infos.GetItem(0) =
        CParamInfo(Tarsk::DataModel::Objects::kParamTypeBoolean, "Bypass", "", "", nullptr, 0, 1, 0);
    infos.GetItem(1) =
        CParamInfo(Tarsk::DataModel::Objects::kParamTypeReal, "Drive", "", "", nullptr, 0, 11, 5.5);
    infos.GetItem(2) =
        CParamInfo(Tarsk::DataModel::Objects::kParamTypeReal, "Mix", "%", "", nullptr, 0, 100, 100);
    // One setting for three parameters, so the first adapter gets it and the ones beyond the end
    // of the list get null.
    Tarsk::Audio::Plugin::CInputMIDICCSettings settings(1);
    settings.GetItem(0).SetMin(0);
    settings.GetItem(0).SetMax(1);
    // The last argument is the host index of the first adapter; the others follow on, giving 5, 6
    // and 7.
    CVSTParamsAdapter inputs(&effect, infos, &settings, 5);
    ASSERT_EQ(inputs.GetCount(), 3);
    EXPECT_EQ(inputs.GetAdapter(0).GetHostIndex(), 5);
    EXPECT_EQ(inputs.GetAdapter(2).GetHostIndex(), 7);
    EXPECT_EQ(inputs.GetAdapter(0).GetSetting(), &settings.Get(0));
    EXPECT_EQ(inputs.GetAdapter(2).GetSetting(), nullptr);
    // An adapter starts at its descriptor's default. 5.5 of 0..11 is exactly half, which float can
    // hold without rounding.
    EXPECT_EQ(inputs.Get(1).GetValue(), 5.5);
    EXPECT_EQ(inputs.GetAdapter(1).GetHostValue(), 0.5f);
    // The switch is on the collection, but each adapter holds its own state; the last one is read
    // to show that it was reached.
    inputs.EnableNotifications(false);
    EXPECT_FALSE(inputs.GetAdapter(2).AreNotificationsEnabled());

    // Outputs continue after the inputs, at 8, and here use the same descriptors.
    CConstVSTParamsAdapter outputs(&effect, infos, nullptr, 8);
    EXPECT_EQ(outputs.GetCount(), 3);
    EXPECT_EQ(outputs.Get(2).GetValue(), 100.0);
    EXPECT_STREQ(outputs.Get(2).GetInfo().GetUnit(), "%");
}

// A notifier as the wrapper sets it up: the host has the effect open, and this thread is its GUI thread.
struct CNotifierFixture : CAdapterFixture
{
    CVSTHostNotifier notifier;

    // The thread that calls NoteGUIThread becomes the GUI thread. Work done in a std::thread by
    // the tests is therefore off it, and its reports have to wait.
    CNotifierFixture()
    {
        notifier.SetEffect(&effect);
        notifier.SetListening(true);
        notifier.NoteGUIThread();
        adapter.SetNotifier(&notifier);
        stepped.SetNotifier(&notifier);
    }
};

using Tarsk::Audio::Plugin::CPluginDrivenChange;

TEST(VSTHostNotifier, RestoredValuesAreNoAutomationAndTheHostReadsThemAgainOnce)
{
    CNotifierFixture f;
    const auto restore = [&](double value)
    {
        // As a state is read: a gesture of the plug-in's own around the value.
        const CPluginDrivenChange restoring(CPluginDrivenChange::EKind::kRestore);
        // Outside a restore, this capture would reach the host as begin and end of an edit.
        f.stepped.StartCapture();
        f.stepped.SetValue(value);
        f.stepped.StopCapture();
    };

    // On the host's GUI thread: the host is asked once, when the outermost restore ends, and hears no
    // gesture and no value.
    {
        // Keeps a restore open around the nested one, so the end of the inner restore is not yet
        // the moment to ask the host.
        const CPluginDrivenChange outer(CPluginDrivenChange::EKind::kRestore);
        restore(4.0);
        // A second parameter changes within the same outer restore, and still only one display
        // update may follow.
        f.adapter.SetValue(50.0);
        EXPECT_EQ(f.host.Count(audioMasterUpdateDisplay), 0) << "not before the restore ends";
    }
    EXPECT_EQ(f.host.Count(audioMasterUpdateDisplay), 1);
    // Begin, value and end are added up, so a single call of any of these kinds fails the check.
    EXPECT_EQ(f.host.Count(audioMasterAutomate) + f.host.Count(audioMasterBeginEdit) +
                  f.host.Count(audioMasterEndEdit),
              0);
    EXPECT_EQ(f.stepped.GetValue(), 4.0);
    // A restore that changes nothing the host shows asks for nothing.
    restore(4.0);
    EXPECT_EQ(f.host.Count(audioMasterUpdateDisplay), 1);

    // On another thread the request waits for the wrapper's next chance on a thread of the host's.
    std::thread([&] { restore(1.0); }).join();
    EXPECT_EQ(f.host.Count(audioMasterUpdateDisplay), 1);
    // The first call delivers the waiting request and clears it; the second finds nothing, so the
    // count rises by one only.
    f.notifier.ReportDisplayUpdate();
    f.notifier.ReportDisplayUpdate();
    EXPECT_EQ(f.host.Count(audioMasterUpdateDisplay), 2);

    // A controller's value waiting to be reported is replaced by a restore, not reported after it.
    std::thread(
        [&]
        {
            // Without a kind the change is a control change, not a restore. Made off the GUI
            // thread, its value is kept until ReportPending.
            const CPluginDrivenChange byTheController;
            f.stepped.SetValue(3.0);
        })
        .join();
    // The restore has to drop the waiting 3.0. Otherwise the ReportPending that follows would
    // automate a value that the restore has already replaced.
    restore(0.0);
    f.stepped.ReportPending();
    EXPECT_EQ(f.host.Count(audioMasterAutomate), 0);
    // Without a restore the controller is heard as before, as a value alone.
    std::thread(
        [&]
        {
            const CPluginDrivenChange byTheController;
            f.stepped.SetValue(2.0);
        })
        .join();
    f.stepped.ReportPending();
    // The value alone is sent, with no begin of an edit around it, because no gesture was
    // captured.
    EXPECT_EQ(f.host.Count(audioMasterAutomate), 1);
    EXPECT_EQ(f.host.Count(audioMasterBeginEdit), 0);

    // Before the host has the effect open, nothing is asked.
    f.host.calls.clear();
    // A request made while not listening is dropped, not put off: listening again and reporting
    // still produces no call.
    f.notifier.SetListening(false);
    restore(4.0);
    f.notifier.SetListening(true);
    f.notifier.ReportDisplayUpdate();
    EXPECT_TRUE(f.host.calls.empty());
}

TEST(VSTHostNotifier, AnEditorCountsAsIdledOnlyWhileItsIdleCallsCome)
{
    CVSTHostNotifier notifier;
    EXPECT_FALSE(notifier.IsEditorIdled()) << "no editor";
    notifier.SetEditorOpen(true);
    EXPECT_TRUE(notifier.IsEditorIdled()) << "just opened";
    // A host that hides the editor stops idling it; after a while it no longer counts as idled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls until the notifier gives up on the editor. The deadline turns a notifier that never
    // does into a failed check instead of a test that hangs.
    while (notifier.IsEditorIdled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(notifier.IsEditorIdled());
    // A single idle call is enough for the editor to count as idled again.
    notifier.NoteEditorIdle();
    EXPECT_TRUE(notifier.IsEditorIdled());
    notifier.SetEditorOpen(false);
    // Closing takes effect at once, even though an idle call has only just come in.
    EXPECT_FALSE(notifier.IsEditorIdled());
}

// A restore's end reaches each listener once, nested restores end once, and a listener outside a restore
// is not kept.
TEST(PluginDrivenChange, RestoresEndOnceForEachListener)
{
    // Counts the calls, so that an extra notification is noticed as well as a missing one.
    struct CListener : Tarsk::Audio::Plugin::IRestoreEndListener
    {
        void OnRestoreEnded() override { ++ends; }
        int ends = 0;
    } first, second;
    // False tells the caller that no restore is running and no call will come, so it has to act by
    // itself.
    EXPECT_FALSE(CPluginDrivenChange::NotifyAtRestoreEnd(first));
    {
        // A control change is active without being a restore, so it takes no listeners either.
        const CPluginDrivenChange control;
        EXPECT_TRUE(CPluginDrivenChange::IsActive());
        EXPECT_FALSE(CPluginDrivenChange::IsRestoring());
        EXPECT_FALSE(CPluginDrivenChange::NotifyAtRestoreEnd(first));
    }
    {
        const CPluginDrivenChange outer(CPluginDrivenChange::EKind::kRestore);
        {
            const CPluginDrivenChange inner(CPluginDrivenChange::EKind::kRestore);
            // Although the innermost change is a control change, the thread still counts as
            // restoring because restores enclose it.
            const CPluginDrivenChange control;
            EXPECT_TRUE(CPluginDrivenChange::IsRestoring());
            EXPECT_TRUE(CPluginDrivenChange::NotifyAtRestoreEnd(first));
            // Registering twice is accepted but leads to one call only, as the final count of 1
            // shows.
            EXPECT_TRUE(CPluginDrivenChange::NotifyAtRestoreEnd(first));
        }
        // The inner restore has ended at this point, yet the listener waits for the outermost one.
        EXPECT_EQ(first.ends, 0);
        EXPECT_TRUE(CPluginDrivenChange::NotifyAtRestoreEnd(second));
        // The restore open on this thread must not be visible on another.
        std::thread([&] { EXPECT_FALSE(CPluginDrivenChange::IsRestoring()) << "per thread"; }).join();
    }
    EXPECT_EQ(first.ends, 1);
    EXPECT_EQ(second.ends, 1);
    EXPECT_FALSE(CPluginDrivenChange::IsActive());
    {
        const CPluginDrivenChange again(CPluginDrivenChange::EKind::kRestore);
    }
    EXPECT_EQ(first.ends, 1) << "the list goes with the restore that ended";
}

// ---- transport ----

TEST(VSTTransportInfo, AsksTheHostOncePerBlockAndOnlyWhenAsked)
{
    CFakeHost host;
    CRecordingEffect effect;
    // A half sample below zero shows the rounding, and the low sample rate makes the time easy to
    // follow: -2.5 / 50 = -0.05 seconds.
    host.timeInfo.samplePos = -2.5;
    host.timeInfo.sampleRate = 50.0;
    host.timeInfo.tempo = 133.0;
    host.timeInfo.cycleStartPos = 4.0;
    host.timeInfo.cycleEndPos = 12.0;
    host.timeInfo.smpteOffset = 160;
    host.timeInfo.smpteFrameRate = kVstSmpte30fps;
    // Tempo, cycle and SMPTE are marked valid; the musical position, the bar start and the time
    // signature are not.
    host.timeInfo.flags = kVstTempoValid | kVstCyclePosValid | kVstSmpteValid | kVstTransportPlaying;
    {
        // Constructing alone must not call the host, so a block that reads nothing costs nothing.
        CVSTTransportInfo unused(effect);
    }
    EXPECT_EQ(host.Count(audioMasterGetTime), 0);
    {
        CVSTTransportInfo transport(effect);
        EXPECT_EQ(transport.GetTempo(), 133.0);
        // Halves round away from zero: -2.5 gives -3 here, and 2.5 gives 3 below. The time
        // position is computed from the unrounded sample position.
        EXPECT_EQ(transport.GetSamplePosition(), -3);
        EXPECT_EQ(transport.GetTimePosition(), -0.05);
        EXPECT_TRUE(transport.IsPlaying());
        EXPECT_FALSE(transport.IsRecording());
        EXPECT_EQ(transport.GetCycleStartPosition(), 4.0);
        EXPECT_EQ(transport.GetCycleEndPosition(), 12.0);
        EXPECT_EQ(transport.GetSMPTEFrameRate(), 5);
        // The host counts the offset in eightieths of a frame, so 160 / 80 gives 2 frames.
        EXPECT_EQ(transport.GetSMPTEOffset(), 2.0);
        // Values whose flag is missing read 0.
        EXPECT_EQ(transport.GetPPQPosition(), 0.0);
        EXPECT_EQ(transport.GetTimeSigNumerator(), 0);
        EXPECT_EQ(transport.GetBarStartPosition(), 0.0);
        // Repeated reads have to use the answer already fetched; the count below stays at 1.
        for (int i = 0; i < 10; ++i)
            transport.GetTempo();
    }
    ASSERT_EQ(host.Count(audioMasterGetTime), 1);
    EXPECT_EQ(host.Calls(audioMasterGetTime)[0].value, 0xfe00);

    host.timeInfo.samplePos = 2.5;
    // A new object asks the host again, which makes this the second call.
    EXPECT_EQ(CVSTTransportInfo(effect).GetSamplePosition(), 3);
    host.giveTimeInfo = false;
    // The host gives no time information now. Everything reads as 0 or false, and the missing
    // answer is remembered too: three reads add one call, making three in all.
    CVSTTransportInfo none(effect);
    EXPECT_EQ(none.GetTempo(), 0.0);
    EXPECT_FALSE(none.IsPlaying());
    EXPECT_EQ(none.GetSamplePosition(), 0);
    EXPECT_EQ(host.Count(audioMasterGetTime), 3);

    // The position in the table is the host's frame rate number. Numbers outside it, 14 and -1,
    // give 0.
    const int32_t codes[] = {1, 2, 3, 5, 4, 6, 1, 1, 7, 8, 9, 10, 0, 0};
    for (int32_t rate = 0; rate < 14; ++rate)
        EXPECT_EQ(CVSTTransportInfo::ToFrameRateCode(rate), codes[rate]) << rate;
    EXPECT_EQ(CVSTTransportInfo::ToFrameRateCode(14), 0);
    EXPECT_EQ(CVSTTransportInfo::ToFrameRateCode(-1), 0);
}

// ---- MIDI output ----

TEST(VSTMIDITarget, FillsTheHostListUpTo2048EventsPerBlock)
{
    CVSTMIDIOutputList list;
    // The target writes into the list it is given, so the results are read from the list.
    CVSTMIDITarget target(list);
    Tarsk::Audio::MIDI::CMIDIEvent note(0x90, 60, 100, 17.9);
    ASSERT_TRUE(target.SendMIDIEvent(note));
    const VstMidiEvent& first = list.GetEvent(0);
    EXPECT_EQ(first.type, kVstMidiType);
    EXPECT_EQ(first.byteSize, 32);
    // The time of 17.9 is cut to 17, not rounded to 18.
    EXPECT_EQ(first.deltaFrames, 17);
    // The bytes are plain char, so a status byte of 0x90 may read as negative; the cast makes the
    // comparison hold either way.
    EXPECT_EQ(uint8_t(first.midiData[0]), 0x90);
    EXPECT_EQ(first.midiData[1], 60);
    EXPECT_EQ(first.midiData[2], 100);
    EXPECT_EQ(first.noteLength, 0);
    // The host's list holds pointers to the events inside this object, so the list has to stay
    // alive while the host reads it.
    EXPECT_EQ(list.GetEvents()->events[0], reinterpret_cast<const VstEvent*>(&first));

    // Starts at 1 because the first slot is already taken. After the loop the list is full and the
    // next event is refused without changing the count.
    for (int32_t i = 1; i < CVSTMIDIOutputList::kCapacity; ++i)
        ASSERT_TRUE(target.SendMIDIEvent(note));
    EXPECT_FALSE(target.SendMIDIEvent(note));
    EXPECT_EQ(list.GetCount(), 2048);

    // A vector of events stops at the first refusal.
    class CEvents : public Tarsk::Containers::IConstVector<Tarsk::Audio::MIDI::IConstMIDIEvent>
    {
    public:
        explicit CEvents(int32_t count) : m_count(count) {}
        int32_t GetCount() const override { return m_count; }
        // Every index yields the same event; only the number of events matters here.
        const Tarsk::Audio::MIDI::IConstMIDIEvent& Get(int32_t) const override { return m_event; }

    private:
        int32_t m_count;
        Tarsk::Audio::MIDI::CMIDIEvent m_event{0xB0, 7, 64};
    };
    // The list is still full, so even a single event is refused. After Clear there is room again,
    // and an empty vector counts as success.
    EXPECT_FALSE(target.SendMIDIEvents(CEvents(1)));
    list.Clear();
    EXPECT_TRUE(target.SendMIDIEvents(CEvents(0)));
    EXPECT_TRUE(target.SendMIDIEvents(CEvents(3)));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetEvent(2).midiData[1], 7);
}

// ---- editor ----

class CPartsFakeGUI : public Tarsk::Audio::Plugin::IPluginGUI
{
public:
    void Connect(const Tarsk::Audio::Plugin::IPluginGUIConnections*) override {}
    Tarsk::Core::IEventProvider* GetStateChangedEvent() override { return &m_stateChanged; }
    void BeginStateLoad() override {}
    void EndStateLoad() override {}
    void GetSize(int32_t& width, int32_t& height) const override
    {
        // The parameters hide the members of the same name, hence the explicit this.
        width = this->width;
        height = this->height;
    }
    Tarsk::Core::IEventProvider* GetSizeChangedEvent() override { return &sizeChanged; }
    bool Open(void* parent) override
    {
        // The parent is never used as a window, only logged as a number, so the tests can pass
        // made-up values.
        log += "open " + std::to_string(reinterpret_cast<intptr_t>(parent)) + ";";
        // A null parent fails to open, which lets a caller's handling of failure be told apart
        // from success.
        return parent != nullptr;
    }
    void SetVisible(bool visible) override { log += visible ? "show;" : "hide;"; }
    void Close() override { log += "close;"; }
    void* GetNativeView() const override { return nullptr; }
    bool Serialize(Tarsk::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Tarsk::Serialization::IReadDataStream&) override { return true; }

    // Open to the tests, which change the size first and then raise sizeChanged themselves.
    int32_t width = 640;
    int32_t height = 480;
    std::string log;
    Tarsk::Core::CEventProvider sizeChanged;

private:
    Tarsk::Core::CEventProvider m_stateChanged;
};

TEST(VSTPlugEditor, ForwardsToTheUserInterfaceAndResizesOnlyWhileOpen)
{
    CFakeHost host;
    CRecordingEffect effect;
    // Declared outside the inner block so that it outlives the editor; the notification after the
    // block shows that the editor has removed its listener.
    CPartsFakeGUI gui;
    {
        VSTPlugEditor editor(&effect, &gui);
        ERect* rect = nullptr;
        ASSERT_TRUE(editor.getRect(&rect));
        EXPECT_EQ(rect->right, 640);
        EXPECT_EQ(rect->bottom, 480);
        EXPECT_EQ(gui.log, "");  // no stand-by view yet: nothing is opened for the size

        // A size change before the editor is open must not resize a window the host hasn't shown.
        gui.sizeChanged.Notify();
        EXPECT_EQ(host.Count(audioMasterSizeWindow), 0);
        EXPECT_TRUE(editor.open(reinterpret_cast<void*>(42)));
        EXPECT_TRUE(editor.IsGUIOpen());
        gui.width = 800;
        gui.sizeChanged.Notify();
        const auto resize = host.Calls(audioMasterSizeWindow);
        ASSERT_EQ(resize.size(), 1u);
        // The host call carries the width as index and the height as value.
        EXPECT_EQ(resize[0].index, 800);
        EXPECT_EQ(resize[0].value, 480);
        editor.close();
        EXPECT_FALSE(editor.IsGUIOpen());
        // After close the same notification has no effect, so the count stays at 1.
        gui.sizeChanged.Notify();
        EXPECT_EQ(host.Count(audioMasterSizeWindow), 1);

        // With a stand-by view the interface loads there before the host shows it.
        editor.SetStandbyView(reinterpret_cast<void*>(7));
        // Asking for the size now opens and shows the interface in the stand-by view. The log
        // keeps the full order: the host's window 42 first, closed, then view 7.
        editor.getRect(&rect);
        EXPECT_EQ(rect->right, 800);
        EXPECT_EQ(gui.log, "open 42;show;close;open 7;show;");
    }
    // The editor's listener is gone with it.
    gui.sizeChanged.Notify();
    EXPECT_EQ(host.Count(audioMasterSizeWindow), 1);

    // Without a user interface the size is zero, and opening still reports success even with a
    // null window.
    VSTPlugEditor bare(&effect, nullptr);
    ERect* rect = nullptr;
    ASSERT_TRUE(bare.getRect(&rect));
    EXPECT_EQ(rect->right, 0);
    EXPECT_TRUE(bare.open(nullptr));
}

}  // namespace
