/*
 * Checks how a record's MIDI settings and its last controller message appear to a skin as
 * parameters. Except for the last one, the tests build a source record, publish it into a model
 * fixture and look up objects by identifiers such as midi.input0.cc. They then write on one side
 * and read the other. Changes made in the source are announced by the published parameters when
 * the fixture's manual timer advances, so notifications are counted before and after a tick. The
 * last test uses wrappers directly, without a model or a timer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "PublicationTestSupport.h"
#include "core/RefreshTime.h"
#include "datamodel/ParamValueToText.h"
#include "plugin-ui/publication/MIDIControlParams.h"

namespace PublicationTest
{
namespace
{

using DataModel::Objects::IConstParamInfo;

// The converter hands over an array that the caller releases with delete[], so the text is copied
// first. Starting from null turns a converter that writes nothing into an empty string.
std::string Text(const IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText()->ValueToText(&text, value);
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

TEST(MIDIControlParams, TheLastMessageIsAlwaysThereItsFieldsOnlyWhenNamed)
{
    CTestRecord source;
    struct SCase
    {
        std::initializer_list<const char*> exposed;
        bool channel;
        bool cc;
    };
    // None of the cases names midi.last_message itself, and the first names none of its fields
    // either, yet the object must be found in all three.
    const SCase cases[] = {
        {{"dsp.input0"}, false, false},
        {{"midi.last_message.cc"}, false, true},
        {{"midi.last_message.channel", "midi.last_message.cc"}, true, true},
    };
    for (const SCase& c : cases)
    {
        SModelFixture f;
        CExactExposure exposure(c.exposed);
        f.Publish(source, &exposure);
        SCOPED_TRACE(*c.exposed.begin());
        Runtime::IDynamicObject* lastMessage = f.Find("midi.last_message");
        ASSERT_NE(nullptr, lastMessage);
        // GetInterface answers with an untyped pointer, so the identifier and the type in the cast
        // have to be changed together.
        auto* refresh = static_cast<Core::IRefreshTime*>(
            lastMessage->GetInterface("{27D125AE-F5BF-49a3-BFC1-50C5E94910B9}"));
        ASSERT_NE(nullptr, refresh);
        // The same 50 that the other tests advance the timer by to reach the next tick.
        EXPECT_EQ(50, refresh->GetRefreshTime());
        EXPECT_EQ(c.channel, f.Find("midi.last_message.channel") != nullptr);
        EXPECT_EQ(c.cc, f.Find("midi.last_message.cc") != nullptr);
        // Settings get no such exception: a field that the exposure doesn't name is not published.
        EXPECT_EQ(nullptr, f.Find("midi.input0.channel"));
    }
}

TEST(MIDIControlParams, TheLastMessageReachesTheSkinAtTheNextTick)
{
    CTestRecord source;
    SModelFixture f;
    f.Publish(source, nullptr);
    DataModel::IConstCaptureParam* channel = f.ConstParam("midi.last_message.channel");
    DataModel::IConstCaptureParam* cc = f.ConstParam("midi.last_message.cc");
    ASSERT_NE(nullptr, channel);
    ASSERT_NE(nullptr, cc);
    // Param looks for the writable interface, ConstParam for the read-only one. A skin may watch
    // the received message but not write it.
    EXPECT_EQ(nullptr, f.Param("midi.last_message.cc"));
    EXPECT_STREQ("Channel", channel->GetInfo().GetName());
    EXPECT_EQ(1u, channel->GetInfo().GetType());
    // A received message has a channel from 1 to 16, whereas the channel of an input setting
    // starts at 0, as the descriptor table further down shows.
    EXPECT_EQ(1.0, channel->GetInfo().GetMin());
    EXPECT_EQ(16.0, channel->GetInfo().GetMax());
    EXPECT_EQ(1.0, channel->GetInfo().GetDefault());
    EXPECT_STREQ("CC", cc->GetInfo().GetName());
    EXPECT_EQ(0.0, cc->GetInfo().GetMin());
    EXPECT_EQ(127.0, cc->GetInfo().GetMax());
    EXPECT_EQ(0.0, cc->GetInfo().GetDefault());

    CNotificationCounter channelCount(channel->GetValueChangedEventProvider());
    CNotificationCounter ccCount(cc->GetValueChangedEventProvider());
    IMIDICCMessage& message = source.midi->GetLastMessageForWriting();
    message.SetChannel(5);
    message.SetNumber(74);
    // The message has already changed, but nothing is announced before the timer runs.
    EXPECT_EQ(0, channelCount.Count());
    f.timers.Advance(50);
    EXPECT_EQ(5.0, channel->GetValue());
    EXPECT_EQ(74.0, cc->GetValue());
    // Two setters were called before the tick, yet each parameter announces once: the changes are
    // gathered until then.
    EXPECT_EQ(1, channelCount.Count());
    EXPECT_EQ(1, ccCount.Count());

    // A new value on the same channel and controller still notifies both, with unchanged values.
    message.SetValue(100);
    f.timers.Advance(50);
    EXPECT_EQ(2, channelCount.Count());
    EXPECT_EQ(2, ccCount.Count());
    EXPECT_EQ(5.0, channel->GetValue());
}

TEST(MIDIControlParams, SettingDescriptorsAreNamedAfterTheirParameter)
{
    CTestRecord source;
    // Range and text format are set on the third input parameter, and the min and max of its MIDI
    // setting must take them over: 1.5 reads "1.500 dB" within -24 to 24. They have to be in place
    // before Publish.
    source.Input(2).GetInfo().SetValueToText(
        new DataModel::Objects::CParamValueToText("%.3f", false, "{value} dB"), 1);
    source.Input(2).GetInfo().SetMin(-24);
    source.Input(2).GetInfo().SetMax(24);
    SModelFixture f;
    f.Publish(source, nullptr);
    struct SCase
    {
        const char* id;
        const char* name;
        // In the rows below this is 0 for the enabled switch, 1 for channel and cc, and 2 for min
        // and max.
        uint32_t type;
        double min, max, def;
        double sample;
        const char* sampleText;
        const char* unit;
    };
    const SCase cases[] = {
        {"midi.input0.channel", "In0 Channel", 1, 0, 16, 0, 7, "7", ""},
        {"midi.input0.cc", "In0 CC", 1, 0, 127, 65, 12, "12", ""},
        {"midi.input0.enabled", "In0 Enabled", 0, 0, 1, 0, 1, "On", ""},
        {"midi.input2.min", "In2 min", 2, -24, 24, 0, 1.5, "1.500 dB", "dB"},
        {"midi.input2.max", "In2 max", 2, -24, 24, 0, -3, "-3.000 dB", "dB"},
        {"midi.output1.cc", "Out1 CC", 1, 0, 127, 65, 3, "3", ""},
        {"midi.output1.max", "Out1 max", 2, 0, 10, 0, 0, "", "dB"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.id);
        DataModel::ICaptureParam* param = f.Param(c.id);
        ASSERT_NE(nullptr, param);
        const IConstParamInfo& info = param->GetInfo();
        EXPECT_STREQ(c.name, info.GetName());
        EXPECT_EQ(c.type, info.GetType());
        EXPECT_EQ(c.min, info.GetMin());
        EXPECT_EQ(c.max, info.GetMax());
        EXPECT_EQ(c.def, info.GetDefault());
        // A null unit and an empty one both count as no unit.
        EXPECT_STREQ(c.unit, info.GetUnit() ? info.GetUnit() : "");
        // An empty sampleText skips the comparison, as in the midi.output1.max row.
        if (*c.sampleText)
        {
            EXPECT_EQ(c.sampleText, Text(info, c.sample));
        }
    }
    EXPECT_EQ("Off", Text(f.Param("midi.input1.enabled")->GetInfo(), 0));
}

TEST(MIDIControlParams, WritesReachTheSettingConvertedButNotClamped)
{
    CTestRecord source;
    SModelFixture f;
    f.Publish(source, nullptr);
    IMIDICCSetting& setting = source.midi->GetInputSettings().Get(0);
    DataModel::ICaptureParam* channel = f.Param("midi.input0.channel");
    DataModel::ICaptureParam* enabled = f.Param("midi.input0.enabled");
    DataModel::ICaptureParam* min = f.Param("midi.input0.min");
    ASSERT_NE(nullptr, channel);
    struct SCase
    {
        DataModel::ICaptureParam* param;
        double written;
        // Reads the setting itself rather than the published parameter, so a value that only the
        // proxy remembers would not pass.
        std::function<double()> stored;
    };
    const SCase cases[] = {
        {channel, 2.9, [&] { return double(setting.GetChannel()); }},
        {channel, -0.5, [&] { return double(setting.GetChannel()); }},
        {channel, 17, [&] { return double(setting.GetChannel()); }},
        {enabled, 0.4, [&] { return setting.IsMIDIEnabled() ? 1.0 : 0.0; }},
        {enabled, 0, [&] { return setting.IsMIDIEnabled() ? 1.0 : 0.0; }},
        {enabled, std::numeric_limits<double>::quiet_NaN(),
         [&] { return setting.IsMIDIEnabled() ? 1.0 : 0.0; }},
        {min, 0.25, [&] { return setting.GetMin(); }},
    };
    // One result per case, in order: 2.9 is cut to 2, -0.5 to 0, and 17 is kept although the
    // descriptor ends at 16. For the switch 0.4 counts as on because it isn't zero, while NaN
    // counts as off. The real-valued min takes 0.25 unchanged. The cases share one setting, so the
    // channel is left at 17 for the part below.
    const double expected[] = {2, 0, 17, 1, 0, 0, 0.25};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        cases[i].param->SetValue(cases[i].written);
        EXPECT_EQ(expected[i], cases[i].stored());
    }

    // Writing what the setting already holds notifies nothing anywhere.
    f.timers.Advance(50);
    // The tick just before lets the announcements of the writes above arrive. Zeroing the counts
    // any earlier would mix them into this part.
    f.change.count = 0;
    f.midiInput.count = 0;
    CNotificationCounter settingCount(setting.GetChangedEventProvider());
    CNotificationCounter channelCount(channel->GetValueChangedEventProvider());
    // The third case left the channel at 17, so this write changes nothing.
    channel->SetValue(17);
    f.timers.Advance(100);
    EXPECT_EQ(0, settingCount.Count());
    EXPECT_EQ(0, channelCount.Count());
    EXPECT_EQ(0, f.change.count);
    EXPECT_EQ(0, f.midiInput.count);
}

// The parameter proxy in front of a setting keeps what the setting really holds: a write that the setting
// turns into its current value leaves the proxy showing that value, with polling or without.
TEST(MIDIControlParams, AFractionalChannelShowsWhatTheSettingKeeps)
{
    for (bool alwaysPoll : {false, true})
    {
        SCOPED_TRACE(alwaysPoll ? "always poll" : "on notification");
        CTestRecord source;
        IMIDICCSetting& setting = source.midi->GetInputSettings().Get(1);
        // Set before publishing, so the parameter starts out at 2.
        setting.SetChannel(2);
        SModelFixture f;
        f.Publish(source, nullptr, alwaysPoll);
        DataModel::ICaptureParam* channel = f.Param("midi.input1.channel");
        CNotificationCounter channelCount(channel->GetValueChangedEventProvider());
        // 2.5 is cut to 2, which the setting already holds. No change means no notification that
        // could correct the proxy, so it has to read the value back itself instead of showing 2.5.
        channel->SetValue(2.5);
        EXPECT_EQ(2, setting.GetChannel());
        EXPECT_EQ(2.0, channel->GetValue());
        f.timers.Advance(100);
        EXPECT_EQ(2.0, channel->GetValue());
        EXPECT_EQ(0, channelCount.Count());

        // 3.5 is cut to 3, a real change from 2. It is announced once during the write, and the
        // later ticks must not announce it again.
        channel->SetValue(3.5);
        EXPECT_EQ(3, setting.GetChannel());
        EXPECT_EQ(3.0, channel->GetValue());
        EXPECT_EQ(1, channelCount.Count());
        f.timers.Advance(100);
        EXPECT_EQ(1, channelCount.Count());
    }
}

// A setting has one changed event for all its fields. Without polling that event makes the proxies
// of all five announce at the next tick; with polling only the field whose value really differs
// does.
TEST(MIDIControlParams, AChangeOfOneFieldMarksTheFiveProxiesOfItsSetting)
{
    for (bool alwaysPoll : {false, true})
    {
        SCOPED_TRACE(alwaysPoll ? "always poll" : "on notification");
        CTestRecord::SOptions options;
        // Setting 3 needs a fourth input parameter to be published; with the default options the
        // names end at midi.input2, as the next test shows.
        options.inputs = 5;
        CTestRecord source(options);
        SModelFixture f;
        f.Publish(source, nullptr, alwaysPoll);
        std::vector<std::unique_ptr<CNotificationCounter>> counters;
        for (int32_t field = 0; field < kMIDICCSettingFieldCount; ++field)
        {
            // Counters are added in field order, so counters[field] below belongs to the field of
            // that number.
            const std::string id = std::string("midi.input3.") + GetMIDICCSettingFieldSuffix(field);
            counters.push_back(
                std::make_unique<CNotificationCounter>(f.Param(id.c_str())->GetValueChangedEventProvider()));
        }
        CNotificationCounter otherSetting(f.Param("midi.input2.max")->GetValueChangedEventProvider());

        source.midi->GetInputSettings().Get(3).SetMax(8);
        for (const auto& counter : counters)
            EXPECT_EQ(0, counter->Count());
        f.timers.Advance(50);
        // The condition groups as (not polling, or the field is max) ? 1 : 0. Without polling that
        // expects one notification from each field, with polling one from max and none from the
        // other four.
        for (int32_t field = 0; field < kMIDICCSettingFieldCount; ++field)
            EXPECT_EQ(!alwaysPoll || field == kMIDICCSettingMax ? 1 : 0, counters[field]->Count())
                << GetMIDICCSettingFieldSuffix(field);
        EXPECT_EQ(8.0, f.Param("midi.input3.max")->GetValue());
        EXPECT_EQ(0, otherSetting.Count());
        // Every published field of the setting carries the change, MIDI input and state listeners.
        EXPECT_EQ(alwaysPoll ? 1 : 5, f.change.count);
        EXPECT_EQ(alwaysPoll ? 1 : 5, f.state.count);
        EXPECT_EQ(alwaysPoll ? 1 : 5, f.midiInput.count);
        EXPECT_EQ(0, f.midiOutput.count);

        // An output setting must reach the output listeners only, so the input count has to stay
        // where the first change left it.
        source.midi->GetOutputSettings().Get(1).SetMIDIEnabled(true);
        f.timers.Advance(50);
        EXPECT_EQ(alwaysPoll ? 1 : 5, f.midiOutput.count);
        EXPECT_EQ(alwaysPoll ? 1 : 5, f.midiInput.count);
    }
}

TEST(MIDIControlParams, SettingsBeyondTheParametersAreSkipped)
{
    CTestRecord source;
    // More settings than parameters on both sides.
    source.midi = std::make_unique<CMIDIController>(5, 4);
    // The record holds a bare pointer to the controller, so it must be set again after the
    // controller was replaced.
    source.record.m_midiController = source.midi.get();
    SModelFixture f;
    f.Publish(source, nullptr);
    EXPECT_NE(nullptr, f.Find("midi.input2.enabled"));
    EXPECT_NE(nullptr, f.Find("midi.output1.enabled"));
    for (const char* id :
         {"midi.input3.channel", "midi.input4.enabled", "midi.output2.cc", "midi.output3.min"})
        EXPECT_EQ(nullptr, f.Find(id)) << id;

    // Without output parameters no output setting has a name.
    source.record.m_outputParams = nullptr;
    // A fresh fixture, so that nothing published above can answer the lookups.
    SModelFixture g;
    g.Publish(source, nullptr);
    EXPECT_NE(nullptr, g.Find("midi.input0.cc"));
    EXPECT_EQ(nullptr, g.Find("midi.output0.cc"));
}

TEST(MIDIControlParams, WrappersMadeForDialogsFollowTheirSourceAndLetGo)
{
    CMIDICCSetting setting;
    DataModel::Objects::CParamInfo paramInfo(DataModel::Objects::kParamTypeReal, "Gain", "dB", "", nullptr,
                                             -12, 12, 0);
    // The caller owns the wrapper. It was never published, so no timer stands in between and a
    // change of the setting is announced at once.
    std::unique_ptr<IParamWrapper> max(CreateMIDICCSettingWrapper(setting, kMIDICCSettingMax, paramInfo));
    CNotificationCounter count(max->GetValueChangedEventProvider());
    setting.SetMax(6);
    EXPECT_EQ(1, count.Count());
    EXPECT_EQ(6.0, max->GetValue());
    // The wrapper announces no write of its own: the setting's event does.
    max->SetValue(6);
    // The setting already held 6, so its event did not fire and the count stays at 1.
    EXPECT_EQ(1, count.Count());
    // Gestures only move the wrapper's own flag.
    max->BeginCapture();
    // Captures don't nest: it is a flag and not a counter, so the single EndCapture below undoes
    // both begins.
    max->BeginCapture();
    EXPECT_TRUE(max->IsCaptured());
    max->EndCapture();
    EXPECT_FALSE(max->IsCaptured());

    max->Disconnect();
    EXPECT_EQ(0, ListenersOf(setting.GetChangedEventProvider()));
    // Without its source the wrapper reads 0, and the write of 3 goes nowhere: the setting keeps
    // its 6.
    EXPECT_EQ(0.0, max->GetValue());
    max->SetValue(3);
    EXPECT_EQ(6.0, setting.GetMax());
    // Disconnecting and the write after it add exactly one notification between them.
    EXPECT_EQ(2, count.Count());

    CMIDICCMessage message;
    std::unique_ptr<IConstParamWrapper> number(CreateMIDIMessageWrapper(message, kMIDIMessageNumber));
    message.SetNumber(9);
    EXPECT_EQ(9.0, number->GetValue());
    number.reset();
    // Destroying a wrapper without calling Disconnect must also take its listener away, or the
    // message would later notify an object that is gone.
    EXPECT_EQ(0, ListenersOf(message.GetChangedEventProvider()));
}

}  // namespace
}  // namespace PublicationTest
