/*
 * Checks the conversion between parameter values and text: numbers with prefixes and templates,
 * enum names, ratios, and the helper functions for rounding, parsing and format checking. Most
 * tests run a table through a converter, with ConvertedText taking over the allocated text. Where
 * parsing is tested, the output starts with a value no row expects, so a failed parse that still
 * writes to it is noticed. The converters are tried alone first and then through CParamDataToText,
 * which combines its own format with the converter held by a descriptor.
 */
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/Command.h"
#include "datamodel/EnumToText.h"
#include "datamodel/NumberText.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/ParamValueHelpers.h"
#include "datamodel/ParamValueToText.h"
#include "datamodel/RatioToText.h"

using namespace Tarsk::DataModel::Objects;

namespace
{

const double kValueToTextNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Takes ownership of the text, which converters allocate with new[]. Null becomes a visible
// marker, since building a std::string from a null pointer is undefined.
std::string ConvertedText(const IParamValueToText& converter, double value)
{
    char* text = nullptr;
    converter.ValueToText(&text, value);
    std::string result = text ? text : "<null>";
    delete[] text;
    return result;
}

struct CChangeCounter
{
    int count = 0;
    void Hit() { ++count; }
};

// Switches the process to a locale whose decimal separator is a comma for the life of the object.
class CCommaLocale
{
public:
    CCommaLocale()
    {
        // With a null name setlocale merely reports the current locale. The result is copied
        // because a later setlocale call may overwrite the storage it points to.
        const char* previous = std::setlocale(LC_ALL, nullptr);
        m_previous = previous ? previous : "C";
        // Locale names differ between systems, so several are tried and the first installed one is
        // used. A failed call leaves the locale as it was, and IsActive then stays false.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"})
            if (std::setlocale(LC_ALL, name))
            {
                m_active = true;
                break;
            }
    }
    ~CCommaLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    bool IsActive() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

}  // namespace

TEST(ParamValueToTextTest, FormatsWithSIPrefixes)
{
    // From 1000 upwards the value is divided by its multiplier: 1500 becomes 1.50k. Negative
    // values and 1e15, beyond the largest prefix, are printed plain. A small value takes a prefix
    // when it is no larger than that multiplier: 0.001 becomes 1.00m and 0.002 stays 0.00, while
    // 2e-6 lies above 1e-6, is therefore shown in m and prints as 0.00m.
    struct
    {
        double value;
        const char* expected;
    } cases[] = {
        {1500, "1.50k"},   {0.0005, "0.50m"},   {0.002, "0.00"},     {999.9, "999.90"},  {1000, "1.00k"},
        {-1500, "-1500.00"}, {0.001, "1.00m"},  {0.01, "0.01"},      {0.5, "0.50"},      {0, "0.00"},
        {2.5e6, "2.50M"},  {3e9, "3.00G"},      {1e12, "1.00T"},     {1e15, "1000000000000000.00"},
        {1e-6, "1.00u"},   {2.5e-10, "0.25p"}, {2e-6, "0.00m"}, {1e-13, "0.00"},    {kInf, "inf"},
    };
    CParamValueToText converter("%.2f", true, "{value}");
    for (const auto& c : cases)
        EXPECT_EQ(ConvertedText(converter, c.value), c.expected) << "value " << c.value;
}

TEST(ParamValueToTextTest, RoundingTrailingZerosAndSpace)
{
    // Rounding comes first, then the format, then trimming, then the prefix. With two digits 1.234
    // becomes 1.2, is printed as 1.200 and loses its zeros. With digits at -1 there is no rounding
    // and no minimum length, so 2.000 shrinks to 2 and loses the separator too. Trimming works
    // from the end of the formatted number: in "1.50 dB" the last character is no zero, so nothing
    // is removed.
    struct
    {
        const char* format;
        bool si;
        int digits;
        bool removeZeros;
        bool space;
        double value;
        const char* expected;
    } cases[] = {
        {"%.3f", false, 2, true, false, 1.234, "1.2"},    // never below digits + 1 chars
        {"%.3f", false, 2, true, false, 2.0, "2.0"},
        {"%.3f", false, -1, true, false, 1.5, "1.5"},
        {"%.3f", false, -1, true, false, 2.0, "2"},
        {"%.0f", false, -1, true, false, 100, "100"},     // no separator: zeros stay
        {"%.3f", false, 3, true, false, 1234.5, "1230"},
        {"%.3f", false, 3, false, false, 0.012345, "0.012"},
        {"%.1f", true, -1, false, true, 1500, "1.5 k"},
        {"%.1f", true, -1, false, true, 15, "15.0 "},     // the blank comes without a prefix too
        {"%.2f", true, -1, true, true, 1500, "1.5 k"},
        {"%.2f dB", false, -1, true, false, 1.5, "1.50 dB"},
    };
    for (const auto& c : cases)
    {
        CParamValueToText converter(c.format, c.si, "{value}");
        converter.SetSignificantDigits(c.digits);
        converter.SetRemoveTrailingZeros(c.removeZeros);
        converter.SetSpaceBeforePrefix(c.space);
        EXPECT_EQ(ConvertedText(converter, c.value), c.expected) << c.format << " " << c.value;
    }
}

TEST(ParamValueToTextTest, ExpandsTemplates)
{
    // Two opening braces stand for one literal brace, while closing braces are not paired:
    // "{{value}}" gives "{value}}". In "x{{{value}" the first two braces make the literal one and
    // the third opens the key. Unknown, unclosed or differently cased keys are copied as they
    // stand.
    struct
    {
        const char* tmpl;
        const char* expected;
    } cases[] = {
        {"{value}", "1.00"},
        {"{{value}}", "{value}}"},
        {"a{value", "a{value"},
        {"{foo} {value} Hz", "{foo} 1.00 Hz"},
        {"x{{{value}", "x{1.00"},
        {"a{b{{c", "a{b{c"},
        {"{VALUE}", "{VALUE}"},
        {"{unit}", "{unit}"},  // descriptor keys are unknown here
        {"", ""},
    };
    for (const auto& c : cases)
    {
        CParamValueToText converter("%.2f", false, c.tmpl);
        EXPECT_EQ(ConvertedText(converter, 1), c.expected) << c.tmpl;
    }
}

TEST(ParamValueToTextTest, SettersNotifyOnlyOnChangeAndCloneKeepsSettings)
{
    CParamValueToText converter("%.2f", true, "{value}");
    CChangeCounter counter;
    Tarsk::Core::TCommand<CChangeCounter> listener(&counter, &CChangeCounter::Hit);
    converter.GetChangedEvent()->AddListener(&listener);

    // These repeat the constructor arguments and the defaults, which are -1 digits, zeros kept and
    // no blank, so no setter has anything to report.
    converter.SetFormat("%.2f");
    converter.SetTemplate("{value}");
    converter.SetUseSIPrefixes(true);
    converter.SetSignificantDigits(-1);
    converter.SetRemoveTrailingZeros(false);
    converter.SetSpaceBeforePrefix(false);
    EXPECT_EQ(counter.count, 0);

    converter.SetFormat("%.3f");
    converter.SetTemplate("{value} s");
    converter.SetUseSIPrefixes(false);
    converter.SetSignificantDigits(2);
    converter.SetRemoveTrailingZeros(true);
    converter.SetSpaceBeforePrefix(true);
    // One event for each of the six setters above.
    EXPECT_EQ(counter.count, 6);

    std::unique_ptr<IParamValueToText> clone(converter.Clone());
    EXPECT_EQ(ConvertedText(*clone, 1.234), ConvertedText(converter, 1.234));
    // The two blanks have different sources: one comes from SetSpaceBeforePrefix, which adds it
    // even with prefixes off, the other from the template.
    EXPECT_EQ(ConvertedText(*clone, 1.234), "1.2  s");
    // The listener was declared after the converter and is destroyed first, so it has to be taken
    // off before the scope ends.
    converter.GetChangedEvent()->RemoveAllListeners(&listener);
}

TEST(ParamValueToTextTest, ParsesRealNumbers)
{
    CParamValueToText converter;
    double value = -7;
    // Leading blanks are skipped and text after the number is ignored.
    EXPECT_TRUE(converter.TextToValue(" 12.5abc", &value));
    EXPECT_DOUBLE_EQ(value, 12.5);
    value = -7;
    EXPECT_FALSE(converter.TextToValue("abc", &value));
    EXPECT_FALSE(converter.TextToValue(nullptr, &value));
    // Both failed calls must leave the output untouched.
    EXPECT_EQ(value, -7);
}

TEST(NumberFormatTest, OnlyOneFloatingPointConversionIsSafe)
{
    // A printf-style format applied to one double must consume exactly that argument. A star would
    // read a further int, L expects a long double, and %n writes through a pointer. Literal text,
    // %% and the l modifier change nothing about the argument and pass, but at least one real
    // conversion is required. Very large widths and precisions are refused as well.
    struct
    {
        const char* format;
        bool safe;
    } cases[] = {
        {"%.2f", true},      {"%+.1f", true},     {"%.2f dB", true},   {"100%% %.0f", true},
        {"%e", true},        {"%10.3g", true},    {"%lf", true},       {"%-08.3E", true},
        {"%a", true},        {"%s%n%s", false},   {"%n", false},       {"%d", false},
        {"%s", false},       {"%.2f%.2f", false}, {"abc", false},      {"", false},
        {nullptr, false},    {"%*.2f", false},    {"%.*f", false},     {"%Lf", false},
        {"%1$f", false},     {"%.2f%", false},    {"%9999f", false},   {"%.1000f", false},
        {"%%", false},       {"%.2f%s", false},   {"%hhf", false},     {"%'f", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeNumberFormat(c.format), c.safe) << (c.format ? c.format : "<null>");
}

TEST(NumberFormatTest, HostileFormatsFallBackToTheDefault)
{
    CParamValueToText valueToText("%s%n%s", false, "{value}");
    // The refused format is replaced by two decimals, not applied in part.
    EXPECT_EQ(ConvertedText(valueToText, 1.5), "1.50");
    valueToText.SetFormat("%x %p");
    EXPECT_EQ(ConvertedText(valueToText, 1.5), "1.50");
    // The fallback is not sticky: the next accepted format takes effect.
    valueToText.SetFormat("%.1f");
    EXPECT_EQ(ConvertedText(valueToText, 1.5), "1.5");

    CRatioToText ratio("%s%n%s");
    EXPECT_EQ(ConvertedText(ratio, 2), "1:2.00");
    // Below 1 the reciprocal goes on the left: 1 / 0.5 = 2.00.
    EXPECT_EQ(ConvertedText(ratio, 0.5), "2.00:1");
}

TEST(NumberFormatTest, ClassicLocaleWhateverTheProcessLocale)
{
    CCommaLocale locale;
    if (!locale.IsActive())
        GTEST_SKIP() << "no locale with a decimal comma installed";

    // Created after the switch, so construction as well as conversion runs under the comma locale.
    // Formatting by that locale would give "1,50k", and parsing by it would stop at the point and
    // read 2.75 as 2.
    CParamValueToText converter("%.2f", true, "{value}");
    EXPECT_EQ(ConvertedText(converter, 1500), "1.50k");
    double value = 0;
    EXPECT_TRUE(converter.TextToValue("2.75", &value));
    EXPECT_DOUBLE_EQ(value, 2.75);
    EXPECT_EQ(ConvertedText(CRatioToText("%.1f"), 0.25), "4.0:1");
    EXPECT_TRUE(ParseParamValue("0.5", &value, kParamTypeReal));
    EXPECT_DOUBLE_EQ(value, 0.5);
    char* text = nullptr;
    FormatParamValue(&text, kParamTypeReal, 1);
    EXPECT_STREQ(text, "1.00");
    delete[] text;
}

TEST(RoundToSignificantDigitsTest, Table)
{
    // For values below 1 the digits count as decimal places: three digits turn 0.012345 into
    // 0.012. Digits of 0 or less round to a whole number with halves going away from zero, so -2.5
    // becomes -3. Zero and the infinities come back unchanged, as do 1e-310 and the row with 400
    // digits, where a power of ten would leave the range of a double.
    struct
    {
        int digits;
        double value;
        double expected;
    } cases[] = {
        {3, 1234.5, 1230},  {3, 0.5678, 0.568}, {3, 0.012345, 0.012}, {3, -1234.5, -1230},
        {-1, 2.5, 3},       {-1, -2.5, -3},     {0, 1.4999, 1},       {-1, -1.5, -2},
        {3, 0, 0},          {3, kInf, kInf},    {3, -kInf, -kInf},    {3, 1e-310, 1e-310},
        {400, 1.5, 1.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RoundToSignificantDigits(c.digits, c.value), c.expected)
            << c.digits << " " << c.value;
    // NaN is unequal even to itself, so it cannot be a row of the table.
    EXPECT_TRUE(std::isnan(RoundToSignificantDigits(3, kValueToTextNaN)));
}

TEST(ParseParamValueTest, Table)
{
    // The type decides what is accepted. Types 0 and 3 also take the words yes, true, no and
    // false, which must match in full and in lower case: "Yes" and "yes " fail. Type 1 cuts the
    // fraction, so "2.9" gives 2, while types 2 and 7 keep it. Numbers may be followed by other
    // text, but words may not.
    struct
    {
        const char* text;
        uint32_t type;
        bool ok;
        double expected;
    } cases[] = {
        {" 12abc", 2, true, 12},  {"2.9", 1, true, 2},     {"2.9", 2, true, 2.9},  {"1e3", 2, true, 1000},
        {"1e3", 7, true, 1000},   {"yes", 0, true, 1},     {"true", 3, true, 1},   {"no", 0, true, 0},
        {"false", 3, true, 0},    {"2", 0, true, 2},       {"Yes", 0, false, 0},   {"true", 1, false, 0},
        {"yes", 2, false, 0},     {"abc", 2, false, 0},    {"", 2, false, 0},      {nullptr, 2, false, 0},
        {" -4", 1, true, -4},     {"yes ", 0, false, 0},
    };
    for (const auto& c : cases)
    {
        double value = -99;
        EXPECT_EQ(ParseParamValue(c.text, &value, c.type), c.ok) << (c.text ? c.text : "<null>") << " " << c.type;
        // On failure the starting value of -99 must still be there.
        EXPECT_DOUBLE_EQ(value, c.ok ? c.expected : -99) << (c.text ? c.text : "<null>");
    }
}

TEST(FormatParamValueTest, DefaultFormatByType)
{
    struct
    {
        uint32_t type;
        const char* expected;
    } cases[] = {{0, "1"}, {1, "1"}, {2, "1.00"}, {3, "1"}, {7, "1.00"}};
    for (const auto& c : cases)
    {
        // FormatParamValue allocates the text, and the caller frees it with delete[].
        char* text = nullptr;
        FormatParamValue(&text, c.type, 1);
        EXPECT_STREQ(text, c.expected);
        delete[] text;
    }
}

TEST(ParamDataToTextTest, ShowsTheDescriptor)
{
    // The descriptor's converter prints one decimal and the outer one none. This tells
    // {text_value}, which uses the former, from {value}, which uses the latter.
    CParamInfo info(kParamTypeReal, "Freq", "Hz", "Cutoff", new CParamValueToText("%.1f", false, "{value}"), 20,
                    20000, 1000);
    CParamDataToText converter("%.0f", false,
                               "{name}: {value} {unit} [{min}..{max}] d={default} ({comment}) {text_value} {x}");
    CChangeCounter counter;
    Tarsk::Core::TCommand<CChangeCounter> listener(&counter, &CChangeCounter::Hit);
    converter.GetChangedEvent()->AddListener(&listener);
    converter.SetParamInfo(info);
    EXPECT_EQ(counter.count, 1);
    converter.GetChangedEvent()->RemoveAllListeners(&listener);

    EXPECT_EQ(ConvertedText(converter, 440), "Freq: 440 Hz [20..20000] d=1000 (Cutoff) 440.0 {x}");

    // A clone keeps the formatting but starts over with the empty real descriptor.
    std::unique_ptr<IParamValueToText> clone(converter.Clone());
    // Without a descriptor converter {text_value} falls back to the two decimals of the real type,
    // while {value} still uses the copied "%.0f".
    EXPECT_EQ(ConvertedText(*clone, 440), ": 440  [0..0] d=0 () 440.00 {x}");
}

// "{text_value} {unit}", as settings pages and value fields show a value: one blank between value and
// unit, and the multiplier a frequency text ends with joined to its unit.
TEST(ParamDataToTextTest, AValueTextAndItsUnitReadAsOne)
{
    // Makes a new converter at each call, as each row gives its own to a descriptor. Three digits
    // keep at least four characters, so 1500 becomes 1.5, then "1.50" and finally "1.50 k".
    const auto frequency = []
    {
        auto* text = new CParamValueToText("%.2f", true, "{value}");
        text->SetSignificantDigits(3);
        text->SetRemoveTrailingZeros(true);
        text->SetSpaceBeforePrefix(true);
        return text;
    };
    // The last rows mark the limits of the joining rule. "5.0 " already ends with a blank and gets
    // no second one. "Park 5 k" ends like a number with a multiplier, so the unit is attached
    // directly, while the k of "Dark" belongs to the word and the blank stays.
    struct SCase
    {
        IParamValueToText* text;
        const char* unit;
        double value;
        const char* shown;
    } cases[] = {
        {frequency(), "Hz", 20, "20.0 Hz"},
        {frequency(), "Hz", 22000, "22.0 kHz"},
        {frequency(), "Hz", 1500, "1.50 kHz"},
        {new CParamValueToText("%.1f", false, "{value}"), "dB", -40, "-40.0 dB"},
        {new CParamValueToText("%.1f", false, "{value} "), "ms", 5, "5.0 ms"},
        {new CEnumToText("Park 5 k;Walk", 0), "x", 0, "Park 5 kx"},
        {new CEnumToText("Dark;Walk", 0), "x", 0, "Dark x"},
    };
    for (const SCase& c : cases)
    {
        CParamInfo info(kParamTypeReal, "P", c.unit, "", c.text, 0, 30000, 0);
        CParamDataToText converter("%.1f", false, "{text_value} {unit}");
        converter.SetParamInfo(info);
        EXPECT_EQ(ConvertedText(converter, c.value), c.shown);
        // A host shows the number as the display and the multiplier with the unit as the label, joined by
        // one blank: the same text.
        char* valueText = nullptr;
        c.text->ValueToText(&valueText, c.value);
        std::string number, multiplier;
        // For 22000 the text "22.0 k" splits into "22.0" and "k"; joined again with the unit this
        // gives "22.0 kHz".
        SplitValueText(valueText, number, multiplier);
        delete[] valueText;
        EXPECT_EQ(number + " " + multiplier + c.unit, c.shown);
    }
    // Elsewhere in a template the value text stays as it is.
    CParamInfo info(kParamTypeReal, "P", "Hz", "", frequency(), 20, 22000, 20);
    // The bracket separates value and unit, so the blank before k is kept and nothing is joined.
    CParamDataToText converter("%.1f", false, "[{text_value}]{unit}");
    converter.SetParamInfo(info);
    EXPECT_EQ(ConvertedText(converter, 22000), "[22.0 k]Hz");
}

TEST(ParamDataToTextTest, ParsesThroughTheDescriptorThenByItsType)
{
    CParamInfo info(kParamTypeBoolean, "Switch", nullptr, "", new CEnumToText("Off;On", 0), 0, 1, 0);
    CParamDataToText converter("%.0f", false, "{text_value}");
    converter.SetParamInfo(info);
    EXPECT_EQ(ConvertedText(converter, 1), "On");
    EXPECT_EQ(ConvertedText(converter, 0), "Off");

    double value = -1;
    // The enum names are tried first and here match without regard to case.
    EXPECT_TRUE(converter.TextToValue("on", &value));
    EXPECT_EQ(value, 1);
    // "no" is neither an enum name nor a number, so it is parsed by the descriptor's type.
    EXPECT_TRUE(converter.TextToValue("no", &value));  // the boolean fallback of the descriptor's type
    EXPECT_EQ(value, 0);
    value = -1;
    EXPECT_FALSE(converter.TextToValue("maybe", &value));
    EXPECT_EQ(value, -1);
}

TEST(EnumToTextTest, ValuesToNames)
{
    // The value is rounded to the nearest whole number and then counted from the first value: 0.49
    // gives Off, 0.5 gives On, and -0.5 rounds to -1 and is out of bounds. NaN and huge values
    // have to be caught before a conversion to int, which would be undefined for them. An empty
    // list has no names, but "A;" has two, the second one empty.
    struct
    {
        const char* names;
        int first;
        double value;
        const char* expected;
    } cases[] = {
        {"Off;On", 0, 0.49, "Off"},          {"Off;On", 0, 0.5, "On"},
        {"Off;On", 0, 1.5, "Out Of Bounds"}, {"Off;On", 0, -0.5, "Out Of Bounds"},
        {"Off;On", 0, kValueToTextNaN, "Out Of Bounds"}, {"Off;On", 0, 1e300, "Out Of Bounds"},
        {"Off;On", 0, -1e300, "Out Of Bounds"}, {"Off;On", 0, kInf, "Out Of Bounds"},
        {"A;B;C", 1, 1, "A"},                {"A;B;C", 1, 3, "C"},
        {"A;B;C", 1, 0, "Out Of Bounds"},    {"A;", 0, 1, ""},
        {";A", -1, -1, ""},                  {"", 0, 0, "Out Of Bounds"},
        {nullptr, 0, 0, "Out Of Bounds"},    {"No Clip;Clip", 0, 1, "Clip"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertedText(CEnumToText(c.names, c.first), c.value), c.expected)
            << (c.names ? c.names : "<null>") << " " << c.value;
}

TEST(EnumToTextTest, NamesToValues)
{
    // A name gives the first value plus its index: "c" in a list from 5 gives 5 + 2 = 7. Of equal
    // names the first wins. Text that matches no name is read as a number with the fraction cut
    // and no range check, so "7" is accepted for a list of two.
    struct
    {
        const char* names;
        int first;
        bool caseSensitive;
        const char* text;
        bool ok;
        double expected;
    } cases[] = {
        {"Off;On", 0, false, "on", true, 1},   {"Off;On", 0, true, "on", false, 0},
        {"Off;On", 0, true, "On", true, 1},    {"Off;On", 0, false, "OFF", true, 0},
        {"Off;On", 0, false, "7", true, 7},    {"Off;On", 0, false, "2.9", true, 2},
        {"Off;On", 0, false, "maybe", false, 0}, {"A;B;C", 5, false, "c", true, 7},
        {"", 0, false, "5", true, 5},          {"A;A", 0, false, "a", true, 0},
        {"Off;On", 0, false, nullptr, false, 0},
    };
    for (const auto& c : cases)
    {
        CEnumToText converter(c.names, c.first);
        converter.SetCaseSensitive(c.caseSensitive);
        double value = -99;
        EXPECT_EQ(converter.TextToValue(c.text, &value), c.ok) << c.names << " " << (c.text ? c.text : "<null>");
        EXPECT_EQ(value, c.ok ? c.expected : -99);
    }
}

TEST(EnumToTextTest, SetNamesAndClone)
{
    CEnumToText converter("Off;On", 0);
    converter.SetCaseSensitive(true);
    // Replaces names and first value together but keeps the case flag set before.
    converter.SetNames("Low;Mid;High", 1);
    EXPECT_EQ(converter.GetFirstValue(), 1);
    EXPECT_EQ(converter.GetNamesCount(), 3);
    std::unique_ptr<IParamValueToText> clone(converter.Clone());
    EXPECT_EQ(ConvertedText(*clone, 2), "Mid");
    double value = 0;
    EXPECT_FALSE(clone->TextToValue("mid", &value));  // the case flag was copied
    EXPECT_TRUE(clone->TextToValue("High", &value));
    // Third name of a list that starts at 1: 1 + 2 = 3.
    EXPECT_EQ(value, 3);
}

TEST(RatioToTextTest, ValuesToText)
{
    // Values below 1 are shown by their reciprocal on the left, so 0.25 gives 1 / 0.25 = "4.0:1"
    // and -2 gives "-0.5:1". Zero and NaN have no usable reciprocal and become "oo:1". Exactly 1
    // is written without decimals, whatever the format.
    struct
    {
        double value;
        const char* expected;
    } cases[] = {
        {0.25, "4.0:1"}, {2, "1:2.0"}, {0, "oo:1"}, {kValueToTextNaN, "oo:1"}, {1, "1:1"}, {-2, "-0.5:1"}, {10, "1:10.0"},
    };
    CRatioToText converter("%.1f");
    for (const auto& c : cases)
        EXPECT_EQ(ConvertedText(converter, c.value), c.expected) << c.value;

    std::string huge = ConvertedText(converter, 1e300);
    // Written out, 1e300 needs more than 300 characters; the text is cut to 99, with the leading
    // digits kept.
    EXPECT_EQ(huge.size(), 99u);
    EXPECT_EQ(huge.substr(0, 6), "1:1000");
    // The reciprocal of 1e-300 is just as long, so the other branch needs the same limit.
    std::string tiny = ConvertedText(converter, 1e-300);
    EXPECT_LE(tiny.size(), 99u);
}

TEST(RatioToTextTest, TextToValues)
{
    // The right side is divided by the left: "2:1" gives 1 / 2 = 0.5. A left side of 0 gives 0
    // instead of a division by zero, just as "oo:1" does. A lone number stands for itself, an
    // empty right side counts as 1, and a further colon with what follows is ignored.
    struct
    {
        const char* text;
        bool ok;
        double expected;
    } cases[] = {
        {"1:4", true, 4},   {"2:1", true, 0.5},   {"oo:1", true, 0},  {"oo:1 and more", true, 0},
        {"0:1", true, 0},   {"3", true, 3},       {"1:", true, 1},    {"4.0:1", true, 0.25},
        {"abc", false, 0},  {"oo:2", false, 0},   {nullptr, false, 0}, {"1:2:3", true, 2},
    };
    CRatioToText converter("%.1f");
    for (const auto& c : cases)
    {
        double value = -99;
        EXPECT_EQ(converter.TextToValue(c.text, &value), c.ok) << (c.text ? c.text : "<null>");
        EXPECT_DOUBLE_EQ(value, c.ok ? c.expected : -99) << (c.text ? c.text : "<null>");
    }
    std::unique_ptr<IParamValueToText> clone(converter.Clone());
    // The one decimal shows that the clone has taken over the format.
    EXPECT_EQ(ConvertedText(*clone, 0.25), "4.0:1");
}
