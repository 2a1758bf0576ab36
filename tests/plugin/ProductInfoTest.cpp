/*
 * Checks the fixed descriptions of the stereo and mono builds, the package record, and the
 * conversion of integers to text. The description tests only read objects handed out by reference,
 * so identity is compared by address where it matters. The conversion tests first switch the whole
 * process to a locale that groups digits, through a guard object that puts the old one back when
 * the test's scope ends. Other code running during that scope sees the switched locale too.
 */
#include <clocale>
#include <locale>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "plugin/IntToString.h"
#include "plugin/PluginProductInfo.h"

using namespace Tarsk;
using namespace Tarsk::Audio::Plugin;
namespace DSP = Tarsk::Audio::DSP;

namespace
{

// Digit grouping with dots and a comma for decimals, as many European locales have.
class CGroupingNumpunct : public std::numpunct<char>
{
protected:
    char do_thousands_sep() const override { return '.'; }
    char do_decimal_point() const override { return ','; }
    // The string is a list of group sizes held as byte values, so "\3" means groups of three
    // digits, and the last size repeats: 1234567 prints as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

// Puts a comma-decimal, digit-grouping locale in place for the test's duration.
class CCommaLocale
{
public:
    // The new locale owns the facet and deletes it with its last copy, so nothing here frees it.
    // Installing it returns the locale that was in force, which the initializer saves in the same
    // step.
    CCommaLocale() : m_previous(std::locale::global(std::locale(std::locale::classic(), new CGroupingNumpunct)))
    {
        const char* c = std::setlocale(LC_ALL, nullptr);
        // The text setlocale returns may be overwritten by the next setlocale call, so it is
        // copied before the switch below.
        m_previousC = c ? c : "C";
        // On a system without this locale the call changes nothing and returns null. The C++
        // locale installed above still groups digits, so the test does not depend on it.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    ~CCommaLocale()
    {
        // The C locale is restored from its saved name first. Installing a named C++ locale sets
        // the C locale as well, so that step comes last.
        std::setlocale(LC_ALL, m_previousC.c_str());
        std::locale::global(m_previous);
    }

private:
    std::locale m_previous;
    std::string m_previousC;
};

}  // namespace

TEST(ProductInfoTest, BothBuildsDifferOnlyInTheirNames)
{
    const DSP::CFilterProductInfo& stereo = GetStereoProductInfo();
    const DSP::CFilterProductInfo& mono = GetMonoProductInfo();
    EXPECT_STREQ("Varnhold Audio", stereo.GetVendor());
    EXPECT_STREQ("Varnhold's Fulminor", stereo.GetName());
    EXPECT_STREQ("VH Fulminor", stereo.GetShortName());
    EXPECT_STREQ("Varnhold's Fulminor (Mono)", mono.GetName());
    EXPECT_STREQ("VH Fulminor (Mono)", mono.GetShortName());
    for (const DSP::CFilterProductInfo* info : {&stereo, &mono})
    {
        EXPECT_STREQ("1.11", info->GetVersion());
        EXPECT_EQ(5, info->GetCategory());
        EXPECT_STREQ("", info->GetComment());
        EXPECT_STREQ(stereo.GetCopyright(), info->GetCopyright());
    }
    // Comparing addresses shows that the selector hands out the same two objects, with true
    // meaning mono, and not equal copies.
    EXPECT_EQ(&mono, &GetPluginProductInfo(true));
    EXPECT_EQ(&stereo, &GetPluginProductInfo(false));
}

TEST(ProductInfoTest, PackageInformation)
{
    const CPackageInfo& package = GetPluginPackageInfo();
    EXPECT_STREQ("Varnhold Audio", package.GetCompanyName());
    EXPECT_STREQ("Varnhold's Fulminor", package.GetPackageName());
    EXPECT_STREQ("", package.GetPackageSubFolder());

    // The plug-in core starts from an empty record and copies the description's into it.
    CPackageInfo core(nullptr, nullptr, nullptr);
    EXPECT_STREQ("", core.GetCompanyName());
    core.Assign(package);
    EXPECT_STREQ("Varnhold's Fulminor", core.GetPackageName());
    // Assigning an empty record over a filled one must clear the old texts, and null texts read
    // back as empty strings, not as null.
    core.Assign(CPackageInfo(nullptr, nullptr, nullptr));
    EXPECT_STREQ("", core.GetCompanyName());
    EXPECT_STREQ("", core.GetPackageName());
}

TEST(IntToStringTest, ClassicDigitsWhateverTheProcessLocale)
{
    CCommaLocale comma;
    // The cases cover zero, a sign, a number long enough to be grouped, and both ends of the
    // 32-bit range. The lowest value is written as a subtraction because 2147483648 does not fit
    // an int before the minus is applied.
    const struct
    {
        int32_t value;
        const char* text;
    } cases[] = {{0, "0"}, {-1, "-1"}, {1234567, "1234567"}, {2147483647, "2147483647"},
                 {-2147483647 - 1, "-2147483648"}};
    for (const auto& c : cases)
    {
        // Starting from other text shows that the conversion replaces the content and does not
        // append to it.
        Core::CCharString text("previous");
        Core::IntToString(c.value, text, true);
        EXPECT_STREQ(c.text, text.GetCString());
    }
    // The locale really groups digits, so the test would see a stream that ignored the classic locale.
    std::ostringstream plain;
    // A stream takes the global locale when it is constructed, so this one has to be made while
    // the guard is alive.
    plain << 1234567;
    EXPECT_EQ("1.234.567", plain.str());
}

// The third argument decides what happens to spare capacity: false keeps the 200 reserved before,
// true lets the short text shrink the buffer below that.
TEST(IntToStringTest, KeepsOrReleasesCapacityAsAsked)
{
    Core::CCharString text;
    text.Reserve(200);
    Core::IntToString(42, text, false);
    EXPECT_STREQ("42", text.GetCString());
    EXPECT_GE(text.GetCapacity(), 200);
    Core::IntToString(7, text, true);
    EXPECT_STREQ("7", text.GetCString());
    EXPECT_LT(text.GetCapacity(), 200);
}
