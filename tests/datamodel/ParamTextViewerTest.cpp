/*
 * Exercises a read-only text viewer and an editable text control, each bound to one parameter.
 * Changes of the parameter or its descriptor are formatted to text and announced to listeners;
 * typed text goes the other way, being parsed, limited to the range and written inside a begin/end
 * gesture. CTextLog stores the text as it stands during each notification, so the tests can check
 * passing states and their order, not only the final text. Logs and counters start listening when
 * constructed, so where they are declared decides which changes they see.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Command.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamTextViewer.h"
#include "datamodel/ParamValueToText.h"
#include "datamodel/RatioToText.h"
#include "tests/datamodel/DataModelTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::Controls;
using namespace Tarsk::DataModel::Objects;
using Tarsk::DataModelTests::CEventCounter;

namespace
{

// The descriptor is filled first, so the value is set under the new type and range. The minimum is
// passed a second time as the default, and the null stands where other tests give a value-to-text
// object, which leaves the viewer with its default format.
void ConfigureTextParam(CCaptureParam& param, uint32_t type, const char* unit, double min, double max, double value)
{
    param.GetInfo().CopyValuesFrom(CParamInfo(type, "p", unit, "", nullptr, min, max, min));
    param.SetValue(value);
}

// Records the text shown at each notification.
class CTextLog
{
public:
    explicit CTextLog(const CBaseParamTextViewer& viewer) : m_viewer(viewer), m_command(this, &CTextLog::Hit)
    {
        m_viewer.GetValueChangedEventProvider()->AddListener(m_command);
    }
    // Uses the viewer, so a log has to be destroyed before the viewer it watches. Declaring the
    // log after the viewer ensures that.
    ~CTextLog() { m_viewer.GetValueChangedEventProvider()->RemoveAllListeners(&m_command); }

    std::vector<std::string> texts;

private:
    // Copies the text into a string during the notification; reading it afterwards would miss a
    // text that is shown for one notification only.
    void Hit() { texts.emplace_back(m_viewer.GetValue()); }

    const CBaseParamTextViewer& m_viewer;
    Core::TCommand<CTextLog> m_command;
};

TEST(ParamTextViewer, FormatsByTypeWithValueAndUnit)
{
    const struct
    {
        uint32_t type;
        double value;
        const char* byDescriptor;  // default template
        const char* byFormat;      // template "{value}"
    } cases[] = {
        {kParamTypeInteger, 3, "3 dB", "3"},
        {kParamTypeBoolean, 1, "1 dB", "1"},
        {kParamTypeReal, 2.5, "2.50 dB", "2.5"},
        {kParamTypeReal, 1500, "1500.00 dB", "1500.0"},  // no SI prefixes
    };
    for (const auto& c : cases)
    {
        CCaptureParam param;
        ConfigureTextParam(param, c.type, "dB", 0, 2000, c.value);
        CBaseParamTextViewer viewer(&param);
        EXPECT_STREQ(c.byDescriptor, viewer.GetValue()) << c.value;
        // The new template applies without another SetValue. It drops the unit and also the fixed
        // two decimals: 2.5 goes from "2.50 dB" to "2.5".
        viewer.GetConverter().SetTemplate("{value}");
        EXPECT_STREQ(c.byFormat, viewer.GetValue()) << c.value;
    }
}

TEST(ParamTextViewer, FollowsValueDescriptorAndGestures)
{
    CCaptureParam param;
    CCaptureParam other;
    ConfigureTextParam(param, kParamTypeInteger, "dB", 0, 10, 3);
    CBaseParamTextViewer viewer(&param);
    EXPECT_EQ(&param, viewer.GetParam());
    // Attached after the value 3 was set, so "3 dB" never appears in the log.
    CTextLog log(viewer);
    CEventCounter begin(viewer.GetBeginCaptureEventProvider());
    CEventCounter end(viewer.GetEndCaptureEventProvider());

    param.SetValue(4);
    // Setting an equal value produces no further text.
    param.SetValue(4);
    // A unit change alone reformats the text, giving "4 Hz" with the value still 4. Of the four
    // calls only two leave an entry.
    param.GetInfo().SetUnit("Hz");
    param.GetInfo().SetName("q");  // the text does not change
    EXPECT_EQ((std::vector<std::string>{"4 dB", "4 Hz"}), log.texts);

    param.BeginCapture();
    EXPECT_TRUE(viewer.IsCaptured());
    param.EndCapture();
    EXPECT_FALSE(viewer.IsCaptured());
    EXPECT_EQ(1, begin.count);
    EXPECT_EQ(1, end.count);

    // Rebinding moves every listener.
    ConfigureTextParam(other, kParamTypeInteger, "ms", 0, 10, 8);
    viewer.SetParam(&other);
    EXPECT_STREQ("8 ms", viewer.GetValue());
    // Value, descriptor and gesture of the old parameter are each touched once, as each has a
    // listener of its own that could have been left behind.
    param.SetValue(1);
    param.GetInfo().SetUnit("x");
    param.BeginCapture();
    EXPECT_STREQ("8 ms", viewer.GetValue());
    EXPECT_EQ(1, begin.count);
}

// The control and the log are held by pointer so that the constructor body can configure the
// parameter before they exist. Members are destroyed in reverse order, so the counters and the log
// stop listening before the control and the parameter go.
struct SControlFixture : public ::testing::Test
{
    SControlFixture()
    {
        ConfigureTextParam(param, kParamTypeInteger, "dB", 0, 10, 3);
        control = std::make_unique<CParamTextControl>(&param);
        log = std::make_unique<CTextLog>(*control);
        // The counters are members and already listen when the constructor body runs, so setting
        // the value 3 has been counted.
        changed.count = 0;  // the set-up's own value
    }

    CCaptureParam param;
    std::unique_ptr<CParamTextControl> control;
    std::unique_ptr<CTextLog> log;
    CEventCounter begin{param.GetBeginCaptureEventProvider()};
    CEventCounter end{param.GetEndCaptureEventProvider()};
    CEventCounter changed{param.GetValueChangedEventProvider()};
};

using ParamTextControl = SControlFixture;

TEST_F(ParamTextControl, TextThatDoesNotParseChangesNothing)
{
    // A braced list in a range loop needs one element type, hence the cast on the null. Null is
    // treated like empty text and logged as "".
    for (const char* text : {"abc", "", static_cast<const char*>(nullptr)})
    {
        log->texts.clear();
        EXPECT_FALSE(control->SetText(text));
        EXPECT_EQ(3, param.GetValue());
        // The typed text for one notification, then the formatted value again.
        EXPECT_EQ((std::vector<std::string>{text ? text : "", "3 dB"}), log->texts);
    }
    // The counters are not reset inside the loop, so zero here covers all three texts.
    EXPECT_EQ(0, changed.count);
    EXPECT_EQ(0, begin.count);
}

TEST_F(ParamTextControl, ParsedTextIsWrittenInsideOneGesture)
{
    control->SetValue("7");
    EXPECT_EQ(7, param.GetValue());
    EXPECT_EQ(1, begin.count);
    EXPECT_EQ(1, end.count);
    EXPECT_EQ(1, changed.count);
    EXPECT_FALSE(param.IsCaptured());
    EXPECT_EQ((std::vector<std::string>{"7", "7 dB"}), log->texts);

    // Inside a gesture already open, no second one.
    control->BeginCapture();
    EXPECT_TRUE(control->IsCaptured());
    EXPECT_TRUE(control->SetText("5"));
    // Still captured after SetText: ending the gesture there would close the one the caller
    // opened.
    EXPECT_TRUE(param.IsCaptured());
    control->EndCapture();
    EXPECT_EQ(5, param.GetValue());
    EXPECT_EQ(2, begin.count);
    EXPECT_EQ(2, end.count);
}

TEST_F(ParamTextControl, ValuesOutsideTheRangeAreLimited)
{
    // The result tells whether the text could be read, not whether the number was taken as typed:
    // 25 is stored as 10 and still returns true.
    EXPECT_TRUE(control->SetText("25"));
    EXPECT_EQ(10, param.GetValue());
    EXPECT_STREQ("10 dB", control->GetValue());
    EXPECT_TRUE(control->SetText("-4"));
    EXPECT_EQ(0, param.GetValue());
    EXPECT_STREQ("0 dB", control->GetValue());
}

TEST(ParamTextControlReal, NaNIsNotAValue)
{
    CCaptureParam param;
    ConfigureTextParam(param, kParamTypeReal, "", 0, 1, 0.5);
    CParamTextControl control(&param);
    // NaN compares false with both limits, so limiting to the range cannot be relied on to stop
    // it. It has to be refused as unreadable.
    EXPECT_FALSE(control.SetText("nan"));
    EXPECT_EQ(0.5, param.GetValue());
    EXPECT_TRUE(control.SetText("0.25"));
    EXPECT_EQ(0.25, param.GetValue());
    EXPECT_EQ(&param, control.GetParam());
}

// What a user types is read as the field shows values: numbers with the field's own multipliers, with or
// without the unit and blanks; what it cannot read leaves the value as it was, never another one.
TEST(ParamTextControlTyped, ReadsWhatTheFieldShowsAndRefusesTheRest)
{
    // A frequency shown with multipliers ("2.00 k Hz"), a time shown without ("10.0 ms"), a list, a ratio.
    auto frequencyText = new CParamValueToText("%.2f", true, "{value}");
    frequencyText->SetSignificantDigits(3);
    frequencyText->SetRemoveTrailingZeros(true);
    frequencyText->SetSpaceBeforePrefix(true);
    CCaptureParam frequency, time, list, ratio;
    // The descriptor passed in is a temporary, so the copy must carry a converter that stays
    // usable after this statement.
    frequency.GetInfo().CopyValuesFrom(
        CParamInfo(kParamTypeReal, "f", "Hz", "", frequencyText, 20, 22000, 1000));
    time.GetInfo().CopyValuesFrom(CParamInfo(kParamTypeReal, "t", "ms", "",
                                             new CParamValueToText("%.1f", false, "{value}"), 0.1, 500, 10));
    // Entries are numbered from the minimum 0, so "Gate" is 1 and "Comp" is 2.
    list.GetInfo().CopyValuesFrom(
        CParamInfo(kParamTypeInteger, "l", "", "", new CEnumToText("Input;Gate;Comp"), 0, 2, 0));
    ratio.GetInfo().CopyValuesFrom(
        CParamInfo(kParamTypeReal, "r", "", "", new CRatioToText("%.1f"), 1, 20, 1));
    struct
    {
        CCaptureParam* param;
        const char* typed;
        bool read;
        // Used only where read is true; a refused row expects the value from before the call.
        double value;
    } cases[] = {
        {&frequency, "2000", true, 2000},
        {&frequency, "2k", true, 2000},
        {&frequency, "2kHz", true, 2000},
        {&frequency, "2 k Hz", true, 2000},
        {&frequency, "2.00 k", true, 2000},
        {&frequency, " 2.5 khz ", true, 2500},
        {&frequency, "1.5e3", true, 1500},
        {&frequency, "22.0 k Hz", true, 22000},
        {&frequency, "2x", false, 0},
        {&frequency, "2 kk", false, 0},
        {&frequency, "2 Hz 3", false, 0},
        {&frequency, "k", false, 0},
        {&frequency, "inf", false, 0},
        {&frequency, "Hz", false, 0},
        {&time, "25", true, 25},
        {&time, "25 ms", true, 25},
        {&time, "25ms", true, 25},
        {&time, "2m", false, 0},
        {&time, "2 s", false, 0},
        {&list, "Gate", true, 1},
        {&list, "comp", true, 2},
        {&list, "2", true, 2},
        {&list, "Gat", false, 0},
        {&list, "1x", false, 0},
        {&ratio, "1:4", true, 4},
        {&ratio, "4", true, 4},
        {&ratio, "1:4x", false, 0},
    };
    // Multipliers depend on the field: "2k" is 2000 for the frequency, while "2m" is refused for
    // the time and not read as 0.002. Letter case is ignored in "khz" and "comp", but a partial
    // entry such as "Gat" is refused.
    for (const auto& c : cases)
    {
        CParamTextControl control(c.param);
        // Read back because only the descriptors were filled above, without a SetValue. Restoring
        // it at the end keeps each row independent of the one before.
        const double before = c.param->GetValue();
        EXPECT_EQ(control.SetText(c.typed), c.read) << c.typed;
        EXPECT_DOUBLE_EQ(c.param->GetValue(), c.read ? c.value : before) << c.typed;
        c.param->SetValue(before);
    }
}

}  // namespace
