/*
 * Covers one MIDI controller setting from its fields to its use in scaling a parameter. The first
 * tests fix the defaults, the names and the rule that a setter notifies when the value really
 * changes. The next ones write settings to XML and read them back, including older versions,
 * partial streams and unusable values, where the return value tells whether the data was complete.
 * After that come copying between lists, and the mapping of controller positions to parameter
 * values and back through range and curve. Small fakes log setter calls or wrap pointers as a
 * list, so that order and counts can be compared exactly.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/IncrementalMemDataObject.h"
#include "core/XmlDataObject.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/PositionMappers.h"
#include "datamodel/ResponseCurves.h"
#include "plugin/MIDICCSetting.h"
#include "plugin/MIDIValueMapping.h"
#include "tests/plugin/PluginTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::Audio::Plugin;
using Tarsk::DataModel::Objects::CParamInfo;
using Tarsk::PluginTests::CEventCounter;
using Tarsk::Serialization::CXmlDataObject;

namespace
{

// NaN is unequal even to itself, so a plain "is it different" test would take it for a change each
// time.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The declaration that starts the printed text; expected elements are appended to it and compared
// as one string.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// PrintToString passes back an array that the caller must free with delete[]. A null result
// becomes an empty string, so a failed print shows as a mismatch instead of a crash.
std::string Print(CXmlDataObject& xml)
{
    char* text = nullptr;
    EXPECT_TRUE(xml.PrintToString(text));
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

// Leaves both flags at their defaults, which are off for this kind of setting; tests that need
// them call the setters afterwards. The arguments end with min, max and type, and the minimum may
// exceed the maximum.
CMIDICCSetting MakeSetting(int32_t channel, int32_t number, int32_t curve, double min, double max, int32_t type)
{
    CMIDICCSetting setting;
    setting.SetChannel(channel);
    setting.SetNumber(number);
    setting.SetCurve(curve);
    setting.SetMin(min);
    setting.SetMax(max);
    setting.SetType(type);
    return setting;
}

// Reads a setting from an XML element holding the given attributes.
bool ReadFromXml(CMIDICCSetting& setting, const std::string& attributes)
{
    const std::string text = "<s " + attributes + "/>";
    CXmlDataObject xml("s");
    // A parse failure is reported here, so the returned bool speaks for the setting's own read
    // alone.
    EXPECT_TRUE(xml.Parse(text.c_str(), text.size()));
    return setting.DeSerialize(xml);
}

// Logs the setter calls that reach it, in order.
class CSetterLog : public virtual IMIDICCSetting
{
public:
    // Logs without comparing, unlike the real setting, so a call that brings an equal value is
    // visible too.
    void SetMIDIEnabled(bool) override { log.push_back("midi"); }
    bool IsMIDIEnabled() const override { return false; }
    int32_t GetType() const override { return 0; }
    void SetType(int32_t) override { log.push_back("type"); }
    int32_t GetChannel() const override { return 0; }
    void SetChannel(int32_t) override { log.push_back("channel"); }
    int32_t GetNumber() const override { return 0; }
    void SetNumber(int32_t) override { log.push_back("number"); }
    void SetAutomationEnabled(bool) override { log.push_back("automation"); }
    bool IsAutomationEnabled() const override { return false; }
    int32_t GetCurve() const override { return 0; }
    void SetCurve(int32_t) override { log.push_back("curve"); }
    double GetMin() const override { return 0; }
    void SetMin(double) override { log.push_back("min"); }
    double GetMax() const override { return 0; }
    void SetMax(double) override { log.push_back("max"); }
    Core::IEventProvider* GetChangedEventProvider() const override { return &m_event; }

    std::vector<std::string> log;

private:
    // Mutable because the const getter returns a non-const provider.
    mutable Core::CEventProvider m_event;
};

// Presents existing settings as a list. The pointers are not owned and must outlive it, and Get
// does not check the index, so callers have to stay below GetCount.
class CSettingsVector : public virtual IMIDICCSettings
{
public:
    explicit CSettingsVector(std::vector<IMIDICCSetting*> items) : m_items(std::move(items)) {}
    int32_t GetCount() const override { return static_cast<int32_t>(m_items.size()); }
    const IMIDICCSetting& Get(int32_t index) const override { return *m_items[index]; }
    IMIDICCSetting& Get(int32_t index) override { return *m_items[index]; }

private:
    std::vector<IMIDICCSetting*> m_items;
};

}  // namespace

TEST(MIDICCSettingTest, FreshSettingsAndNames)
{
    CMIDICCSetting output;
    // The two kinds start out differing in the automation flag: on for inputs, off for outputs.
    CInputMIDICCSetting input;
    EXPECT_FALSE(output.IsAutomationEnabled());
    EXPECT_TRUE(input.IsAutomationEnabled());
    EXPECT_TRUE(input.GetDefaultAutomation());
    EXPECT_EQ(0, output.GetChannel());
    EXPECT_EQ(kMIDICurveLinear, output.GetCurve());
    EXPECT_EQ(kMIDICCTypeControlChange, output.GetType());
    EXPECT_EQ(0.0, output.GetMin());
    EXPECT_EQ(0.0, output.GetMax());

    // The position in this array is the curve's number, so "Linear" is 6. Stored data holds the
    // names, so changing a name would make existing data unreadable.
    const char* curves[] = {"Log3", "Log2", "Log1", "Log0", "Square Root", "Log", "Linear",
                            "Exp",  "Square", "Exp0", "Exp1", "Exp2", "Exp3"};
    for (int32_t kind = 0; kind < 13; ++kind)
    {
        EXPECT_STREQ(curves[kind], GetMIDICurveName(kind));
        EXPECT_EQ(kind, FindMIDICurve(curves[kind]));
    }
    // The first number past the table has no name and gives null; the lookups the other way give
    // -1 for an unknown name and respect upper and lower case.
    EXPECT_EQ(nullptr, GetMIDICurveName(13));
    EXPECT_EQ(-1, FindMIDICurve("log3"));
    EXPECT_STREQ("NoteOnOff", GetMIDICCTypeName(1));
    EXPECT_EQ(2, FindMIDICCType("Note"));
    EXPECT_EQ(-1, FindMIDICCType("cc"));
}

TEST(MIDICCSettingTest, SettersNotifyOnlyRealChanges)
{
    CMIDICCSetting setting;
    // Attached to a fresh setting, so the count starts at zero and covers the calls below.
    CEventCounter changes(setting.GetChangedEventProvider());

    setting.SetChannel(3);
    setting.SetChannel(3);
    setting.SetNumber(7);
    setting.SetMIDIEnabled(true);
    setting.SetMIDIEnabled(true);
    setting.SetAutomationEnabled(false);  // already off
    setting.SetCurve(2);
    setting.SetType(1);
    setting.SetMin(0.5);
    setting.SetMax(0.25);
    setting.SetMax(0.25);
    // One each for channel, number, MIDI flag, curve, type, min and max. The repeated calls and
    // the automation flag that was already off add nothing.
    EXPECT_EQ(7, changes.count);

    // A NaN compares as equal: never stored, never notified.
    setting.SetMin(kNaN);
    setting.SetMax(kNaN);
    EXPECT_EQ(0.5, setting.GetMin());
    EXPECT_EQ(0.25, setting.GetMax());
    EXPECT_EQ(7, changes.count);
}

TEST(MIDICCSettingTest, CopiesTakeEveryFieldWithoutNotifying)
{
    CInputMIDICCSetting source;
    source.SetChannel(9);
    source.SetNumber(100);
    source.SetMIDIEnabled(true);
    // Switched away from the input default on purpose: the current flag and the default must now
    // travel as two separate values.
    source.SetAutomationEnabled(false);
    source.SetCurve(11);
    source.SetMin(-2);
    source.SetMax(5);
    source.SetType(2);

    CMIDICCSetting target;
    CEventCounter changes(target.GetChangedEventProvider());
    // Assignment must leave the target's event in place, since the counter is still registered
    // with it, and must not raise it.
    target = source;
    EXPECT_EQ(0, changes.count);
    // The cast selects construction from the interface, a different route from the assignment
    // above; both results go through the same checks.
    const CMIDICCSetting copy(static_cast<const IMIDICCSetting&>(source));
    for (const CMIDICCSetting* s : {static_cast<const CMIDICCSetting*>(&target), &copy})
    {
        EXPECT_EQ(9, s->GetChannel());
        EXPECT_EQ(100, s->GetNumber());
        EXPECT_TRUE(s->IsMIDIEnabled());
        EXPECT_FALSE(s->IsAutomationEnabled());
        // The default travels along: the target started as a kind with automation off by default
        // and now reports the source's default of on.
        EXPECT_TRUE(s->GetDefaultAutomation());
        EXPECT_EQ(11, s->GetCurve());
        EXPECT_EQ(-2.0, s->GetMin());
        EXPECT_EQ(5.0, s->GetMax());
        EXPECT_EQ(2, s->GetType());
    }
    // The copy has an event of its own.
    EXPECT_NE(copy.GetChangedEventProvider(), source.GetChangedEventProvider());
}

TEST(MIDICCSettingTest, WritesItsValuesInOrder)
{
    // Curve 11 and type 1 have to come out as the names "Exp2" and "NoteOnOff". The whole text is
    // compared, so the order of the keys is fixed as well.
    CMIDICCSetting setting = MakeSetting(3, 7, 11, 0.25, 4, 1);
    setting.SetMIDIEnabled(true);
    CXmlDataObject xml("s");
    EXPECT_TRUE(setting.Serialize(xml));
    EXPECT_EQ(kDecl +
                  "<s channel=\"3\" version=\"3\" number=\"7\" midiEnabled=\"1\" automationEnabled=\"0\" "
                  "curve=\"Exp2\" min=\"0.25\" max=\"4\" type=\"NoteOnOff\"/>",
              Print(xml));
}

TEST(MIDICCSettingTest, CurveOrTypeWithoutANameIsNotWritten)
{
    // Numbers just outside the names: curves run from 0 to 12, so 13 and -1 have none, and type 3
    // lies past "Note", which is 2.
    const struct
    {
        int32_t curve;
        int32_t type;
        const char* expected;
    } cases[] = {
        {13, 0,
         "<s channel=\"0\" version=\"3\" number=\"0\" midiEnabled=\"0\" automationEnabled=\"0\" min=\"0\" max=\"0\" "
         "type=\"CC\"/>"},
        {-1, 0,
         "<s channel=\"0\" version=\"3\" number=\"0\" midiEnabled=\"0\" automationEnabled=\"0\" min=\"0\" max=\"0\" "
         "type=\"CC\"/>"},
        {6, 3,
         "<s channel=\"0\" version=\"3\" number=\"0\" midiEnabled=\"0\" automationEnabled=\"0\" curve=\"Linear\" "
         "min=\"0\" max=\"0\"/>"},
    };
    for (const auto& c : cases)
    {
        CMIDICCSetting setting = MakeSetting(0, 0, c.curve, 0, 0, c.type);
        CXmlDataObject xml("s");
        // The write reports failure but still puts out all the other values; only the attribute
        // without a name is left out.
        EXPECT_FALSE(setting.Serialize(xml));
        EXPECT_EQ(kDecl + c.expected, Print(xml));
    }
}

TEST(MIDICCSettingTest, ReadsEachStoredVersion)
{
    const struct
    {
        const char* name;
        bool inputSetting;
        const char* attributes;
        // False means that something was missing or not understood, not that nothing was read:
        // channel, number, min and max are checked as taken in all rows.
        bool result;
        // Comes from "midiEnabled" in version 3 and from "enabled" before it. The row without a
        // version stores both with opposite values and expects the old one to win.
        bool midi;
        // Stored in version 3; in the other rows it is the default of the setting's kind, which is
        // why version 2 appears once as output and once as input.
        bool automation;
        // The number of the stored name, so "Log" is 5 and "Exp3" is 12. A missing or unknown name
        // gives "Linear".
        int32_t curve;
        // "Note" is 2. An unknown or unread type leaves 0, which a fresh setting has as well.
        int32_t type;
    } cases[] = {
        {"version 3", false,
         "channel=\"2\" version=\"3\" number=\"5\" midiEnabled=\"1\" automationEnabled=\"1\" curve=\"Log\" "
         "min=\"1\" max=\"2\" type=\"Note\"",
         true, true, true, 5, 2},
        // Older data: "enabled" is the MIDI flag and automation takes the default of the setting's kind.
        {"version 2, output", false,
         "channel=\"2\" version=\"2\" number=\"5\" enabled=\"1\" curve=\"Log\" min=\"1\" max=\"2\" type=\"Note\"",
         true, true, false, 5, 2},
        {"version 2, input", true,
         "channel=\"2\" version=\"2\" number=\"5\" enabled=\"1\" curve=\"Log\" min=\"1\" max=\"2\" type=\"Note\"",
         true, true, true, 5, 2},
        // Version 1 has no type: a stored one is not read.
        {"version 1", false,
         "channel=\"2\" version=\"1\" number=\"5\" enabled=\"0\" curve=\"Log\" min=\"1\" max=\"2\" type=\"Note\"",
         true, false, false, 5, 0},
        // Without a version the new flags and the type are not read, and the read reports the gap.
        {"no version", false,
         "channel=\"2\" number=\"5\" midiEnabled=\"1\" enabled=\"0\" curve=\"Log\" min=\"1\" max=\"2\" "
         "type=\"Note\"",
         false, false, false, 5, 0},
        {"lower-case curve", false,
         "channel=\"2\" version=\"3\" number=\"5\" midiEnabled=\"1\" automationEnabled=\"1\" curve=\"log\" "
         "min=\"1\" max=\"2\" type=\"Note\"",
         false, true, true, kMIDICurveLinear, 2},
        {"unknown type", false,
         "channel=\"2\" version=\"3\" number=\"5\" midiEnabled=\"1\" automationEnabled=\"1\" curve=\"Exp3\" "
         "min=\"1\" max=\"2\" type=\"Pitch\"",
         false, true, true, 12, 0},
        {"missing curve", false,
         "channel=\"2\" version=\"3\" number=\"5\" midiEnabled=\"1\" automationEnabled=\"1\" min=\"1\" max=\"2\" "
         "type=\"CC\"",
         false, true, true, kMIDICurveLinear, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMIDICCSetting output;
        CInputMIDICCSetting input;
        // Binds to one of the two objects without copying, so the input kind keeps its own
        // automation default. Both are made anew for each row, so no row sees values left by
        // another.
        CMIDICCSetting& setting = c.inputSetting ? static_cast<CMIDICCSetting&>(input) : output;
        setting.SetCurve(3);  // a read always starts the curve over from "Linear"
        EXPECT_EQ(c.result, ReadFromXml(setting, c.attributes));
        EXPECT_EQ(2, setting.GetChannel());
        EXPECT_EQ(5, setting.GetNumber());
        EXPECT_EQ(c.midi, setting.IsMIDIEnabled());
        EXPECT_EQ(c.automation, setting.IsAutomationEnabled());
        EXPECT_EQ(c.curve, setting.GetCurve());
        EXPECT_EQ(1.0, setting.GetMin());
        EXPECT_EQ(2.0, setting.GetMax());
        EXPECT_EQ(c.type, setting.GetType());
    }
}

// Stored ranges that are no numbers keep the current range.
TEST(MIDICCSettingTest, NonFiniteStoredRangesAreNotTaken)
{
    for (const char* range : {"min=\"nan\" max=\"inf\"", "min=\"-inf\" max=\"-nan\"", "min=\"x\" max=\"\""})
    {
        SCOPED_TRACE(range);
        CMIDICCSetting setting;
        // Values other than the fresh 0.0, so a range that was kept can be told from one that was
        // reset.
        setting.SetMin(0.25);
        setting.SetMax(0.75);
        ReadFromXml(setting, std::string("channel=\"2\" version=\"3\" number=\"5\" curve=\"Log\" ") + range);
        EXPECT_EQ(0.25, setting.GetMin());
        EXPECT_EQ(0.75, setting.GetMax());
        // A refused range does not stop the read: the number stored beside it is still taken.
        EXPECT_EQ(5, setting.GetNumber());
    }
}

// A stored channel (0 to 16) or number (0 to 127) outside its range is no setting: the current one stays,
// and the read says it was not complete.
TEST(MIDICCSettingTest, StoredChannelsAndNumbersOutOfRangeAreNotTaken)
{
    // Rows hold both ends of each range and values just outside, for example channel 16 is taken
    // and 17 is not. A refused channel does not affect the number, and the other way round.
    const struct
    {
        const char* values;
        int32_t channel;
        int32_t number;
    } cases[] = {
        {"channel=\"0\" number=\"127\"", 0, 127},
        {"channel=\"16\" number=\"0\"", 16, 0},
        {"channel=\"17\" number=\"5\"", 3, 5},
        {"channel=\"-1\" number=\"5\"", 3, 5},
        {"channel=\"2\" number=\"128\"", 2, 9},
        {"channel=\"2\" number=\"-2147483648\"", 2, 9},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.values);
        CMIDICCSetting setting;
        // 3 and 9 mark "kept" and are stored by no row. A new row must not store them either, or
        // the completeness check below would misjudge it.
        setting.SetChannel(3);
        setting.SetNumber(9);
        const bool complete = ReadFromXml(setting, std::string(c.values) +
                                                      " version=\"3\" midiEnabled=\"1\" automationEnabled=\"0\" "
                                                      "curve=\"Linear\" min=\"0\" max=\"1\" type=\"CC\"");
        EXPECT_EQ(c.channel, setting.GetChannel());
        EXPECT_EQ(c.number, setting.GetNumber());
        // Completeness follows from the markers: channel 17 leaves 3 in place, so the read must
        // return false, while channel 16 with number 0 replaces both and must return true.
        EXPECT_EQ(complete, c.channel != 3 && c.number != 9);
    }
}

TEST(MIDICCSettingTest, PartialStreamReadsTheNewValuesAndKeepsMissingOnes)
{
    // An undo step carries the new keys whatever version it names.
    Serialization::CIncrementalMemDataObject stream(nullptr, true, nullptr);
    // In XML, version 1 would keep the type from being read; here the type and both flags must
    // arrive all the same.
    stream.WriteInt("version", 1);
    stream.WriteBool("midiEnabled", true);
    stream.WriteBool("automationEnabled", true);
    stream.WriteString("type", "NoteOnOff");
    // Starts with both flags off and type 0, so the three streamed values show as changes, while
    // the channel, number and range differ from the defaults and prove that they were kept.
    CMIDICCSetting setting = MakeSetting(4, 9, 2, 0.5, 0.75, 0);
    EXPECT_FALSE(setting.DeSerialize(stream));  // channel, number, curve, min and max are missing
    EXPECT_TRUE(setting.IsMIDIEnabled());
    EXPECT_TRUE(setting.IsAutomationEnabled());
    EXPECT_EQ(1, setting.GetType());
    EXPECT_EQ(4, setting.GetChannel());
    EXPECT_EQ(9, setting.GetNumber());
    EXPECT_EQ(0.5, setting.GetMin());
}

TEST(MIDICCSettingTest, RoundTripNotifiesOnceAndOnlyForChanges)
{
    // Channel 16 and number 127 are the top of their ranges, and curve 0 is the first name, so the
    // round trip also covers the limits.
    CMIDICCSetting source = MakeSetting(16, 127, 0, -1.5, 3.25, 2);
    source.SetMIDIEnabled(true);
    CXmlDataObject xml("s");
    ASSERT_TRUE(source.Serialize(xml));

    CMIDICCSetting target;
    CEventCounter changes(target.GetChangedEventProvider());
    EXPECT_TRUE(target.DeSerialize(xml));
    // Seven fields differ from a fresh setting, yet the read raises a single event once it has
    // them.
    EXPECT_EQ(1, changes.count);
    EXPECT_EQ(16, target.GetChannel());
    EXPECT_EQ(127, target.GetNumber());
    EXPECT_TRUE(target.IsMIDIEnabled());
    EXPECT_EQ(0, target.GetCurve());
    EXPECT_EQ(-1.5, target.GetMin());
    EXPECT_EQ(3.25, target.GetMax());
    EXPECT_EQ(2, target.GetType());

    EXPECT_TRUE(target.DeSerialize(xml));
    // The second read ends with the values already held and stays silent, even though a read
    // starts the curve over from "Linear" on its way.
    EXPECT_EQ(1, changes.count);
}

TEST(MIDICCSettingTest, CopyListsSetsFieldsInOrderOverTheCommonEntries)
{
    CMIDICCSetting a = MakeSetting(1, 2, 3, 4, 5, 1);
    CMIDICCSetting b = MakeSetting(6, 7, 8, 9, 10, 2);
    CSetterLog logA;
    CSettingsVector source({&a, &b});
    // One entry against two in the source: the copy must stop at the shorter list, since Get would
    // run past the end here.
    CSettingsVector destination({&logA});
    CopyMIDICCSettings(source, destination);
    const std::vector<std::string> order = {"type",   "channel", "midi", "automation",
                                            "number", "curve",   "max",  "min"};
    // The eight calls belong to the first entry alone. Both flags are logged though they equal
    // what the log's getters report, so the copy calls the setters without comparing first. Max is
    // set before min.
    EXPECT_EQ(order, logA.log);

    // The destination's extra entries are left alone; setters notify only real changes.
    CMIDICCSetting c;
    CMIDICCSetting d = MakeSetting(11, 12, 1, 0, 1, 0);
    CSettingsVector shortSource({&a});
    CSettingsVector longDestination({&c, &d});
    // Counters are attached after the settings are filled, so they see the copy and nothing
    // earlier.
    CEventCounter changesC(c.GetChangedEventProvider());
    CEventCounter changesD(d.GetChangedEventProvider());
    CopyMIDICCSettings(shortSource, longDestination);
    EXPECT_EQ(1, c.GetType());
    EXPECT_EQ(5.0, c.GetMax());
    EXPECT_EQ(6, changesC.count);  // the two flags were already equal
    EXPECT_EQ(0, changesD.count);
    EXPECT_EQ(11, d.GetChannel());
}

TEST(MIDIValueMappingTest, LinearRangeAndInversion)
{
    const CParamInfo unit(DataModel::Objects::kParamTypeReal, "x", "", "", nullptr, 0.0, 1.0, 0.0);
    CMIDICCSetting setting = MakeSetting(0, 0, kMIDICurveLinear, 0.0, 1.0, 0);
    // Positions are controller values divided by 127, so 0 and 127 must hit the ends of the range
    // exactly.
    EXPECT_DOUBLE_EQ(0.0, DenormalizeParamValue(unit, setting, 0.0 / 127));
    EXPECT_DOUBLE_EQ(1.0, DenormalizeParamValue(unit, setting, 127.0 / 127));
    EXPECT_DOUBLE_EQ(64.0 / 127, DenormalizeParamValue(unit, setting, 64.0 / 127));
    EXPECT_DOUBLE_EQ(0.25, NormalizeParamValue(unit, setting, 0.25));

    // A minimum above the maximum turns the direction round: the value 0.25 lies at (0.25 - 1) /
    // (0 - 1) = 0.75.
    setting.SetMin(1.0);
    setting.SetMax(0.0);
    EXPECT_DOUBLE_EQ(1.0, DenormalizeParamValue(unit, setting, 0.0));
    EXPECT_DOUBLE_EQ(0.0, DenormalizeParamValue(unit, setting, 1.0));
    EXPECT_DOUBLE_EQ(0.75, NormalizeParamValue(unit, setting, 0.25));

    // Outside the setting's range the position stops at its ends; a NaN position gives 1.
    setting.SetMin(0.25);
    setting.SetMax(0.75);
    EXPECT_EQ(0.0, NormalizeParamValue(unit, setting, 0.0));
    EXPECT_EQ(1.0, NormalizeParamValue(unit, setting, 1.0));
    EXPECT_EQ(1.0, NormalizeParamValue(unit, setting, kNaN));

    // min == max: every position gives that value; the reverse is the plain position difference.
    setting.SetMin(0.5);
    setting.SetMax(0.5);
    // With a range of zero width the position has no effect: 0.5 + 0.9 * 0 = 0.5.
    EXPECT_DOUBLE_EQ(0.5, DenormalizeParamValue(unit, setting, 0.9));
    // Dividing by the width is impossible here, so the result is the bare difference 0.75 - 0.5 =
    // 0.25. For 0.1 the difference is -0.4, which is cut to 0.
    EXPECT_DOUBLE_EQ(0.25, NormalizeParamValue(unit, setting, 0.75));
    EXPECT_EQ(0.0, NormalizeParamValue(unit, setting, 0.1));
}

TEST(MIDIValueMappingTest, CurveAndParameterScaleCombine)
{
    // A logarithmic parameter: the controller's half way is the geometric middle of the setting's range.
    const CParamInfo frequency(DataModel::Objects::kParamTypeReal, "f", "Hz", "", nullptr, 20.0, 20000.0, 1000.0,
                               new DataModel::Objects::CLogPositionMapper(2, 20.0, 20000.0));
    CMIDICCSetting setting = MakeSetting(0, 0, kMIDICurveLinear, 100.0, 10000.0, 0);
    // On the logarithmic scale from 20 to 20000, 100 lies at about 0.233 and 10000 at about 0.900.
    // Half way between is about 0.566, which is 1000 again, the square root of 100 * 10000. A
    // linear mix of the two values would give 5050.
    EXPECT_NEAR(1000.0, DenormalizeParamValue(frequency, setting, 0.5), 1e-9);
    EXPECT_NEAR(0.5, NormalizeParamValue(frequency, setting, 1000.0), 1e-12);

    // Every curve bends the way and its inverse brings it back.
    const CParamInfo unit(DataModel::Objects::kParamTypeReal, "x", "", "", nullptr, 0.0, 1.0, 0.0);
    for (int32_t curve = 0; curve < kMIDICurveCount; ++curve)
    {
        SCOPED_TRACE(curve);
        setting = MakeSetting(0, 0, curve, 0.0, 1.0, 0);
        const Math::IFunction* f = nullptr;
        // The forward function is enough here, so null is passed for the other result.
        DataModel::Objects::GetResponseCurveFunctions(curve, &f, nullptr);
        // Parameter and setting both span 0 to 1, so scaling changes nothing and the result must
        // be the bare curve value.
        EXPECT_NEAR(f->Evaluate(0.3), DenormalizeParamValue(unit, setting, 0.3), 1e-12);
        // Goes through the curve and its inverse, hence the wider tolerance than for the single
        // step above.
        EXPECT_NEAR(0.3, NormalizeParamValue(unit, setting, DenormalizeParamValue(unit, setting, 0.3)), 1e-9);
    }
}
