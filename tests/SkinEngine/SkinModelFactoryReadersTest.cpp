/*
 * Runs the factory's attribute readers one at a time and checks the object each one fills and the
 * messages it logs. Attributes reach a reader either straight from Attributes() or through RunIn,
 * which parses a one-element document so that the reader runs inside the parser. Parser, log,
 * model and factory are shared within a test, so tests that compare messages over several cases
 * clear the log before each. Where a reader also publishes a sub-object, the test first adds its
 * identifier to the model's referenced set, then calls the reader and looks the object up. File
 * loading is tested apart, against a temporary folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ParserTestSupport.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "core/Enable.h"
#include "core/NamedAttributes.h"
#include "core/RefreshTime.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/ParamValueToText.h"
#include "datamodel/Reverse.h"

namespace
{

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using Containers::CNamedAttributes;
using Containers::IConstNamedAttributes;
using DataModel::ICaptureParam;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::CParamValueToText;

// Returns the set by value, so it can be passed as a temporary for the length of one reader call.
// An empty list gives a set without attributes, which shows what a reader does by default.
CNamedAttributes Attributes(std::initializer_list<std::pair<const char*, const char*>> values)
{
    CNamedAttributes attributes;
    for (const auto& [name, value] : values)
        attributes.SetValue(name, value);
    return attributes;
}

// Runs a reader as an element handler, so that its messages name the element being read.
class CCall : public virtual Core::TIArgReturnCommand<bool, const IConstNamedAttributes&>
{
public:
    explicit CCall(std::function<bool(const IConstNamedAttributes&)> call) : m_call(std::move(call)) {}
    // The reader's result becomes the handler's result, and a false one makes the whole parse
    // fail; RunIn relies on this to report it.
    bool Execute(const IConstNamedAttributes& attributes) override { return m_call(attributes); }

private:
    std::function<bool(const IConstNamedAttributes&)> m_call;
};

// Keeps whatever period it is given, without limits. The starting 50 matters: the refresh time
// test expects it back as the default of the published parameter.
class CRefreshing : public virtual Core::IRefreshTime
{
public:
    void SetRefreshTime(int32_t ms) override { period = ms; }
    int32_t GetRefreshTime() const override { return period; }
    int32_t period = 50;
};

class CReversible : public virtual DataModel::IReverse
{
public:
    void SetReverse(bool value) override
    {
        // Only a real change raises the event, so an object that mirrors this one and writes the
        // same value back causes no further round.
        if (value != reverse)
        {
            // Stored before notifying, because a listener that calls IsReverse from its handler
            // has to see the new state.
            reverse = value;
            changed.Notify();
        }
    }
    bool IsReverse() const override { return reverse; }
    Core::IEventProvider* GetReverseChangedEventProvider() const override { return &changed; }
    bool reverse = false;
    // Mutable because the const getter hands out a non-const pointer to it.
    mutable Core::CEventProvider changed;
};

class SkinModelFactoryReaders : public TarskTest::ParserTest
{
protected:
    // The parser and log belong to the base class, so they exist before model and factory take
    // their addresses. The last argument of the factory is the parent model; there is none here.
    SkinModelFactoryReaders() : model(nullptr, nullptr, nullptr, &log), factory(&log, &parser, &model, nullptr) {}

    // Parses <MODEL><element .../></MODEL> with the call as the element's handler.
    bool RunIn(const char* element, const std::string& attributes,
               std::function<bool(const IConstNamedAttributes&)> call)
    {
        // Loops call this again for the same element with a new handler. The lambdas capture
        // locals of their own pass by reference, so the handler of an earlier pass must not run
        // once a new one is registered.
        parser.RegisterOpenElementHandler(element, new CCall(std::move(call)));
        // The attribute text goes in as it stands, so it must already be valid markup:
        // "PARAM_LINK" with from="a" gives <MODEL><PARAM_LINK from="a"/></MODEL>.
        const std::string text = std::string("<MODEL><") + element + " " + attributes + "/></MODEL>";
        return parser.ParseString(text.c_str());
    }

    template <class T>
    T* Find(const char* id)
    {
        return Runtime::QueryInterface<T>(model.GetObjects().Find(id));
    }

    // Descriptors read here; the model holds their enumeration strings, so they outlive it.
    CParamInfo& NewInfo()
    {
        // Each descriptor has its own allocation, so references returned earlier stay valid when
        // the vector grows.
        infos.push_back(std::make_unique<CParamInfo>());
        return *infos.back();
    }

    // Must stay above model. Members are destroyed in reverse order: factory, then model, then
    // these descriptors.
    std::vector<std::unique_ptr<CParamInfo>> infos;
    CSkinModel model;
    CSkinModelFactory factory;
    TarskTest::CTempFolder folder;
};

// The attribute gives only the part between "%" and "f", so ".2" becomes "%.2f". Text such as "x"
// or "s" would turn the conversion into one for another type; it is refused and the converter
// keeps its "%.1f".
TEST_F(SkinModelFactoryReaders, ValueFormatsAreSingleFloatingPointConversions)
{
    const struct
    {
        const char* value;
        const char* format;
        bool warned;
    } cases[] = {
        {".2", "%.2f", false}, {"+8.3", "%+8.3f", false}, {"", "%f", false},
        {"x", "%.1f", true},   {".2x", "%.1f", true},     {"s", "%.1f", true},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        // A new converter for each case, so that "%.1f" after a refused value is the format kept,
        // not one left by the case before.
        CParamValueToText converter("%.1f", false, "{value}");
        const std::string attributes = std::string("value_format=\"") + c.value + "\"";
        // True for refused values as well: a bad format costs a warning, not the parse.
        EXPECT_TRUE(RunIn("PARAM_TO_STRING_LINK", attributes, [&](const IConstNamedAttributes& a) {
            return factory.ReadValueFormatAttributes(converter, a);
        }));
        EXPECT_STREQ(converter.GetFormat(), c.format) << c.value;
        const std::string warning =
            std::string("PARAM_TO_STRING_LINK, '") + c.value + "' : Invalid value format. Using default.";
        // Holds for a warned case only if this is the single warning logged, so a repeated message
        // fails too.
        EXPECT_EQ(Warnings() == std::vector<std::string>{warning}, c.warned) << c.value;
    }
}

// Reads twice into one converter. The flags and the digit count are written on each read, so a
// second read without them switches them back off, while the template is replaced only when
// "content" is present.
TEST_F(SkinModelFactoryReaders, ValueFormatFlagsAreSetOnEveryRead)
{
    CParamValueToText converter;
    factory.ReadValueFormatAttributes(converter, Attributes({{"content", "{value} dB"},
                                                             {"value_suffix", "true"},
                                                             {"drop_trailing_zeros", "true"},
                                                             {"significant_digits", "3"},
                                                             {"add_space_after_value", "true"}}));
    EXPECT_STREQ(converter.GetTemplate(), "{value} dB");
    EXPECT_TRUE(converter.GetUseSIPrefixes());
    EXPECT_TRUE(converter.GetRemoveTrailingZeros());
    EXPECT_EQ(converter.GetSignificantDigits(), 3);
    EXPECT_TRUE(converter.GetSpaceBeforePrefix());

    factory.ReadValueFormatAttributes(converter, Attributes({}));
    EXPECT_STREQ(converter.GetTemplate(), "{value} dB") << "kept without \"content\"";
    EXPECT_FALSE(converter.GetUseSIPrefixes());
    EXPECT_FALSE(converter.GetRemoveTrailingZeros());
    EXPECT_EQ(converter.GetSignificantDigits(), -1);
    EXPECT_FALSE(converter.GetSpaceBeforePrefix());
}

TEST_F(SkinModelFactoryReaders, LinkAndConnectionEndsNameTheMissingAttribute)
{
    const struct
    {
        const char* attributes;
        bool connection;
        const char* error;
    } cases[] = {
        {"from=\"a\"", false, "PARAM_LINK: invalid link, missing to attribute."},
        {"", false, "PARAM_LINK: invalid link, missing to attribute."},
        {"to=\"b\"", false, "PARAM_LINK: invalid link, missing from attribute."},
        {"from=\"a\" to=\"b\"", false, nullptr},
        {"id1=\"a\"", true, "PARAM_LINK: invalid connection, missing id2 attribute."},
        {"id2=\"b\"", true, "PARAM_LINK: invalid connection, missing id1 attribute."},
        {"id1=\"a\" id2=\"b\"", true, nullptr},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        std::string first;
        std::string second;
        const bool ok = RunIn("PARAM_LINK", c.attributes, [&](const IConstNamedAttributes& a) {
            return c.connection ? factory.ReadConnectionEnds(a, first, second) : factory.ReadLinkEnds(a, first, second);
        });
        // A null error marks a case that must succeed and log nothing; the others must fail with
        // exactly one message.
        EXPECT_EQ(ok, c.error == nullptr) << c.attributes;
        EXPECT_EQ(Errors(), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{}) << c.attributes;
    }
}

// The names decide the maximum: min + count - 1. Three names from 0 give 0 + 3 - 1 = 2, which
// overrides the given 5 and causes the warning. Two names from 1 give 2, and without a max there
// is nothing to disagree with.
TEST_F(SkinModelFactoryReaders, EnumerationNamesSetTheRangeAndWarnWhenTheyDisagree)
{
    CParamInfo& info = NewInfo();
    EXPECT_TRUE(factory.ReadParamDescriptor(
        info, Attributes({{"type", "enumeration"}, {"min", "0"}, {"max", "5"}, {"enum_values", "a;b;c"}})));
    EXPECT_EQ(Warnings(), (std::vector<std::string>{
                              "the number of values in the enumeration list is different from specified min/max range"}));
    EXPECT_EQ(info.GetMin(), 0.0);
    EXPECT_EQ(info.GetMax(), 2.0);
    char* text = nullptr;
    // ValueToText allocates the text and the caller frees it with delete[]. The value 1 is the
    // second name because the range starts at 0.
    info.GetValueToText()->ValueToText(&text, 1);
    EXPECT_STREQ(text, "b");
    delete[] text;

    log.Clear();
    CParamInfo& agreeing = NewInfo();
    factory.ReadParamDescriptor(agreeing,
                                Attributes({{"type", "enumeration"}, {"min", "1"}, {"enum_values", "x;y"}}));
    EXPECT_TRUE(Warnings().empty()) << "no max given";
    EXPECT_EQ(agreeing.GetMax(), 2.0);
}

// With a prefix only the prefixed names count: "x_" takes 0.5 from x_min and ignores the plain min
// of 7. The same row shows that a missing default reads as 0 even when 0 lies outside the range
// 0.5 to 4. Without a type attribute the type is 2.
TEST_F(SkinModelFactoryReaders, DescriptorsReadRangeDefaultUnitAndFormat)
{
    const struct
    {
        std::vector<std::pair<const char*, const char*>> attributes;
        const char* prefix;
        uint32_t type;
        double min, max, def;
    } cases[] = {
        {{{"type", "boolean"}}, nullptr, 0, 0, 1, 0},
        {{{"type", "boolean"}, {"default", "1"}}, nullptr, 0, 0, 1, 1},
        {{{"type", "integer"}, {"min", "-3"}, {"max", "9"}, {"default", "2"}}, nullptr, 1, -3, 9, 2},
        {{{"x_min", "0.5"}, {"x_max", "4"}, {"min", "7"}}, "x_", 2, 0.5, 4, 0},
    };
    for (const auto& c : cases)
    {
        CNamedAttributes attributes;
        for (const auto& [name, value] : c.attributes)
            attributes.SetValue(name, value);
        CParamInfo& info = NewInfo();
        EXPECT_TRUE(factory.ReadParamDescriptor(info, attributes, c.prefix));
        EXPECT_EQ(info.GetType(), c.type);
        EXPECT_EQ(info.GetMin(), c.min);
        EXPECT_EQ(info.GetMax(), c.max);
        EXPECT_EQ(info.GetDefault(), c.def);
    }

    CParamInfo& info = NewInfo();
    // The descriptor reader handles the value format too: ".2" becomes "%.2f", so 1.5 is shown as
    // "1.50".
    factory.ReadParamDescriptor(info, Attributes({{"unit", "dB"}, {"name", "Gain"}, {"value_format", ".2"}}));
    EXPECT_STREQ(info.GetUnit(), "dB");
    EXPECT_STREQ(info.GetName(), "Gain");
    char* text = nullptr;
    info.GetValueToText()->ValueToText(&text, 1.5);
    EXPECT_STREQ(text, "1.50");
    delete[] text;
}

TEST_F(SkinModelFactoryReaders, AReferencedEnumerationListIsPublishedAndRenamesTheValues)
{
    // Added before the read, since the reader publishes the list while it reads. The identifier is
    // the object's own plus the attribute name: "p" and "enum_values".
    model.GetReferencedIds().Add("p.enum_values");
    CParamInfo& info = NewInfo();
    EXPECT_TRUE(factory.ReadParamDescriptor(
        info, Attributes({{"id", "p"}, {"type", "enumeration"}, {"enum_values", "a;b"}})));
    auto* names = Find<DataModel::ICaptureString>("p.enum_values");
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names->GetValue(), "a;b");
    EXPECT_STREQ(names->GetInfo().GetName(), "Enum Values");
    // The new list has three names where the old one had two, so "high" for the value 2 can only
    // come from the text set here. The converter follows the published string after the read is
    // over.
    names->SetValue("low;mid;high");
    char* text = nullptr;
    info.GetValueToText()->ValueToText(&text, 2);
    EXPECT_STREQ(text, "high");
    delete[] text;
}

TEST_F(SkinModelFactoryReaders, ObjectInfoNamesAndLocks)
{
    // Starts with a name and a comment already set, so that clearing and replacing can be told
    // from doing nothing.
    CParamInfo info(2, "old", "", "old comment");
    factory.ReadObjectInfoAttributes(info, Attributes({{"comment", "c"}}));
    EXPECT_STREQ(info.GetName() ? info.GetName() : "", "") << "an absent name clears it";
    EXPECT_STREQ(info.GetComment(), "c");
    EXPECT_EQ(info.GetMetadata(), nullptr);

    // The prefix applies to the lock attributes as well. Metadata was null after the first read
    // and appears only with them; its content is not checked.
    factory.ReadObjectInfoAttributes(info, Attributes({{"x_locked", "true"}, {"x_lock_context", "Preset"}}), "x_");
    EXPECT_NE(info.GetMetadata(), nullptr);
}

// Only the text "false" switches the object off. Any other text, such as "no", counts as on, and
// so does a missing attribute, which the null value stands for.
TEST_F(SkinModelFactoryReaders, EnabledIsOnUnlessFalse)
{
    const std::pair<const char*, bool> cases[] = {{nullptr, true}, {"true", true}, {"false", false}, {"no", true}};
    for (const auto& [value, enabled] : cases)
    {
        Core::CEnable object;
        // Starts in the opposite state, so a reader that leaves the object alone fails the case.
        object.Enable(!enabled);
        CNamedAttributes attributes;
        if (value)
            attributes.SetValue("enabled", value);
        EXPECT_TRUE(factory.ReadEnabledAttribute(object, attributes));
        EXPECT_EQ(object.IsEnabled(), enabled) << (value ? value : "absent");
    }
}

// The prefix is part of the published identifier: "v" with "y_" gives "v.y_reverse". The attribute
// is applied first, so the parameter's default is the state after it: 0 for enabled, 1 for
// reverse.
TEST_F(SkinModelFactoryReaders, ReferencedFlagsArePublishedAsParameters)
{
    Core::CEnable enable;
    CReversible reversible;
    model.GetReferencedIds().Add("t.enabled");
    model.GetReferencedIds().Add("v.y_reverse");
    EXPECT_TRUE(factory.ReadEnabledAttribute(enable, Attributes({{"id", "t"}, {"enabled", "false"}})));
    EXPECT_TRUE(factory.ReadReverseAttribute(reversible, Attributes({{"id", "v"}, {"y_reverse", "true"}}), "y_"));
    EXPECT_TRUE(reversible.IsReverse());

    auto* enabled = Find<ICaptureParam>("t.enabled");
    auto* reverse = Find<ICaptureParam>("v.y_reverse");
    ASSERT_NE(enabled, nullptr);
    ASSERT_NE(reverse, nullptr);
    EXPECT_EQ(enabled->GetInfo().GetDefault(), 0.0) << "the state after the attribute";
    EXPECT_EQ(reverse->GetInfo().GetDefault(), 1.0);
    char* text = nullptr;
    reverse->GetInfo().GetValueToText()->ValueToText(&text, 1);
    EXPECT_STREQ(text, "reverse");
    delete[] text;

    // The link works both ways: setting the parameter changes the object, and changing the object
    // moves the parameter.
    enabled->SetValue(1);
    EXPECT_TRUE(enable.IsEnabled());
    reversible.SetReverse(false);
    EXPECT_EQ(reverse->GetValue(), 0.0);
    // The published parameters are tied to enable and reversible, which are destroyed at the end
    // of this body, before the fixture's model. Clearing now lets them go while both still exist.
    model.Clear();
}

// Unlike the flags, the default here is the period from before the attribute: the object starts at
// 50 and the attribute sets 20, so the default is 50 and the value 20.
TEST_F(SkinModelFactoryReaders, ARefreshPeriodSubObjectDefaultsToThePeriodBefore)
{
    CRefreshing object;
    model.GetReferencedIds().Add("m.refresh_time_ms");
    EXPECT_TRUE(factory.ReadRefreshTimeAttribute(object, Attributes({{"id", "m"}, {"refresh_time_ms", "20"}})));
    EXPECT_EQ(object.period, 20);
    auto* period = Find<ICaptureParam>("m.refresh_time_ms");
    ASSERT_NE(period, nullptr);
    EXPECT_EQ(period->GetInfo().GetDefault(), 50.0);
    EXPECT_EQ(period->GetInfo().GetMax(), 1000000.0);
    EXPECT_STREQ(period->GetInfo().GetUnit(), "ms");
    EXPECT_EQ(period->GetValue(), 20.0);
    period->SetValue(35);
    EXPECT_EQ(object.period, 35);

    CRefreshing unreferenced;
    // The last argument names the attribute to read. The period is applied although "n.period" is
    // not referenced; only the parameter is left out.
    EXPECT_TRUE(factory.ReadRefreshTimeAttribute(unreferenced, Attributes({{"id", "n"}, {"period", "7"}}), "period"));
    EXPECT_EQ(unreferenced.period, 7);
    EXPECT_EQ(model.GetObjects().Find("n.period"), nullptr);
    // Done while object still exists, because the published period writes to it.
    model.Clear();
}

TEST_F(SkinModelFactoryReaders, TextFilesAreReadWholeFromRegularFilesOnly)
{
    // Starts as a junk pointer, so the null expected below must have been written by the loader.
    char* text = reinterpret_cast<char*>(1);
    const std::string empty = folder.Write("empty.txt", "");
    EXPECT_TRUE(CSkinModelFactory::LoadTextFile(empty.c_str(), text, &log));
    EXPECT_EQ(text, nullptr);

    // The length is explicit because of the zero inside: 11 characters, the zero and "tail" make
    // 16 bytes. The string comparison stops at that zero; the check of text[16] finds the
    // terminator added after the last file byte.
    const std::string full = folder.Write("script.as", std::string("void f() {}\0tail", 16));
    ASSERT_TRUE(CSkinModelFactory::LoadTextFile(full.c_str(), text, &log));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "void f() {}");
    EXPECT_EQ(text[16], '\0');
    delete[] text;

    const std::string missing = folder.GetPath() + "missing.as";
    // Sparse: takes no room on disk.
    const std::string huge = folder.Write("huge.as", "");
    // One byte over the limit, the smallest size that must be refused.
    ASSERT_EQ(truncate(huge.c_str(), CSkinModelFactory::kMaxTextFileSize + 1), 0);
    // A missing file, a directory, a device that never ends and a file over the limit all fail
    // with the same message.
    for (const std::string& path : {missing, folder.GetPath(), std::string("/dev/zero"), huge})
    {
        log.Clear();
        EXPECT_FALSE(CSkinModelFactory::LoadTextFile(path.c_str(), text, &log)) << path;
        // On the first pass text still holds the pointer freed above, so null here shows that a
        // failed load resets it too.
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(Errors(), (std::vector<std::string>{"Failed to open file '" + path + "'"}));
    }
}

}  // namespace
