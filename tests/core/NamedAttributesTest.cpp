/*
 * Exercises a set of named string values together with the free functions that read entries as
 * numbers, colors or paths, expand variables in them and copy them by prefix. Entries go in
 * through SetValue and come back either one at a time or through Contents, which turns a whole set
 * into a sorted map so that two sets compare whatever their order. The number and color readers
 * take a fallback, chosen in each test so that it differs from a value that was really parsed.
 * Sets are local to their test; the process locale is the one piece of shared state that gets
 * changed, and it has to be put back.
 */
#include "core/NamedAttributes.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <map>
#include <memory>
#include <string>

using namespace Tarsk::Containers;
using Tarsk::Core::CCharString;

namespace {

// Names and values come from two separate iterators that the caller owns and that must deliver
// entries in the same order. A name delivered twice would collapse into one map entry, so callers
// that care also check the size.
std::map<std::string, std::string> Contents(const IConstNamedAttributes& attributes) {
    std::map<std::string, std::string> result;
    std::unique_ptr<IConstValueIterator<const char*>> names(attributes.CreateNamesIterator());
    std::unique_ptr<IConstValueIterator<const char*>> values(attributes.CreateValuesIterator());
    for (names->First(), values->First(); !names->IsDone(); names->Next(), values->Next()) {
        EXPECT_FALSE(values->IsDone());
        result[names->GetCurrent()] = values->GetCurrent();
    }
    // The loop stops on the names alone, so this catches a values iterator that has entries left
    // over; the check inside the loop catches one that ends early.
    EXPECT_TRUE(values->IsDone());
    return result;
}

} // namespace

TEST(NamedAttributes, SetReplaceRemoveAndClear) {
    CNamedAttributes set;
    set.SetValue("a", "1");
    set.SetValue("b", "two");
    set.SetValue("a", "longer value");
    set.SetValue("", "refused");
    set.SetValue(nullptr, "ignored");
    // Five calls leave two entries: the second "a" replaces the first, and the empty and null
    // names add nothing.
    EXPECT_EQ(2, set.GetCount());
    EXPECT_STREQ("longer value", set.GetValue("a"));
    EXPECT_EQ(nullptr, set.GetValue(""));
    EXPECT_EQ(nullptr, set.GetValue(nullptr));
    EXPECT_EQ(nullptr, set.GetValue("missing"));

    // A null value does not remove the entry. It is stored as an empty string, which keeps
    // "present but empty" distinct from the null that GetValue returns for an absent name.
    set.SetValue("b", nullptr);
    ASSERT_NE(nullptr, set.GetValue("b"));
    EXPECT_STREQ("", set.GetValue("b"));

    set.RemoveValue("a");
    set.RemoveValue("missing");
    set.RemoveValue(nullptr);
    EXPECT_EQ(1, set.GetCount());
    EXPECT_EQ(nullptr, set.GetValue("a"));

    set.Clear();
    EXPECT_EQ(0, set.GetCount());
    set.SetValue("c", "3");
    EXPECT_STREQ("3", set.GetValue("c"));
}

TEST(NamedAttributes, IteratorsWalkInStepAndCopiesAreDeep) {
    CNamedAttributes set;
    // Name and value end in the same number, so a mismatched pair such as name3 with value4 fails
    // the suffix comparison below, where substr drops "name" (4) and "value" (5).
    for (int i = 0; i < 40; ++i)
        set.SetValue(("name" + std::to_string(i)).c_str(), ("value" + std::to_string(i)).c_str());
    const auto contents = Contents(set);
    ASSERT_EQ(40u, contents.size());
    for (const auto& [name, value] : contents)
        EXPECT_EQ(name.substr(4), value.substr(5));

    CNamedAttributes copy(set);
    // The cast hides the concrete type, so construction goes through the interface and not through
    // the copy constructor used one line above.
    CNamedAttributes fromInterface(static_cast<const IConstNamedAttributes&>(set));
    CNamedAttributes assigned;
    // Assignment must replace the old contents, not merge into them: a surviving "stale" would
    // make the final comparison fail.
    assigned.SetValue("stale", "x");
    assigned = set;
    // Changed only after all three copies exist, so a copy that shared storage with the source
    // would now show "changed".
    set.SetValue("name1", "changed");
    EXPECT_STREQ("value1", copy.GetValue("name1"));
    EXPECT_EQ(contents, Contents(copy));
    EXPECT_EQ(contents, Contents(fromInterface));
    EXPECT_EQ(contents, Contents(assigned));

    CNamedAttributes empty;
    std::unique_ptr<IConstValueIterator<const char*>> names(empty.CreateNamesIterator());
    EXPECT_TRUE(names->IsDone());
    EXPECT_FALSE(names->First());
    EXPECT_FALSE(names->Next());
}

TEST(NamedAttributes, NumberReaders) {
    CNamedAttributes set;
    set.SetValue("hex", "0x10");
    set.SetValue("spaced", "   42");
    set.SetValue("letters", "abc");
    set.SetValue("percent", "50%");
    set.SetValue("empty", "");
    set.SetValue("real", "2.5e1dB");
    set.SetValue("negative", "-3.75");

    // The fallback -1 tells "no number found" from a parsed zero. Reading is decimal and stops at
    // the first character that does not fit: "0x10" yields the 0 before the "x", "50%" yields 50,
    // and "2.5e1dB" stops at the point and yields 2.
    struct IntCase {
        const char* name;
        int32_t expected;
    } ints[] = {{"hex", 0}, {"spaced", 42}, {"letters", -1}, {"percent", 50}, {"empty", -1}, {"missing", -1},
                {"real", 2}};
    for (const IntCase& c : ints)
        EXPECT_EQ(c.expected, GetIntAttribute(set, c.name, -1)) << c.name;

    // Here the exponent counts: 2.5e1 is 25, and the trailing "dB" is ignored.
    EXPECT_EQ(25.0, GetDoubleAttribute(set, "real", 0));
    EXPECT_EQ(-3.75, GetDoubleAttribute(set, "negative", 0));
    EXPECT_EQ(7.5, GetDoubleAttribute(set, "letters", 7.5));
    EXPECT_EQ(7.5, GetDoubleAttribute(set, "missing", 7.5));
    // Values such as -3.75 and 1.5 are exact in binary, so plain equality works for float as well
    // as double.
    EXPECT_EQ(-3.75f, GetFloatAttribute(set, "negative", 0));
    EXPECT_EQ(1.5f, GetFloatAttribute(set, "empty", 1.5f));

    EXPECT_TRUE(AttributeEquals(set, "hex", "0x10"));
    EXPECT_FALSE(AttributeEquals(set, "hex", "0X10"));
    // An absent attribute equals nothing, not even the empty string.
    EXPECT_FALSE(AttributeEquals(set, "missing", ""));
}

// Skins are written with "." decimals even when the host runs under a
// comma-decimal locale.
TEST(NamedAttributes, NumberReadersIgnoreTheProcessLocale) {
    // A failed setlocale changes nothing, so skipping here leaves no locale to restore.
    if (setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no comma-decimal locale installed";
    CNamedAttributes set;
    set.SetValue("gain", "0.25");
    EXPECT_EQ(0.25, GetDoubleAttribute(set, "gain", 0));
    EXPECT_EQ(0.25f, GetFloatAttribute(set, "gain", 0));
    // The locale belongs to the whole process and would leak into later tests. The checks above
    // use EXPECT, which continues after a failure, so this line is still reached.
    setlocale(LC_ALL, "C");
}

TEST(NamedAttributes, ColorReader) {
    CNamedAttributes set;
    set.SetValue("orange", "#FF8000");
    set.SetValue("bare", "FF8000");
    set.SetValue("short", "#F80");
    set.SetValue("lower", "#0a0b0c");
    set.SetValue("hash", "#");
    set.SetValue("late", "x#123456");
    const uint32_t fallback = PackColor(1, 2, 3);
    // Red sits in the lowest byte: FF, 80, 00 packs to 0x0080FF, the reverse of the written order.
    EXPECT_EQ(0x0080FFu, GetColorAttribute(set, "orange", fallback));
    EXPECT_EQ(PackColor(255, 128, 0), GetColorAttribute(set, "orange", fallback));
    EXPECT_EQ(fallback, GetColorAttribute(set, "bare", fallback));
    // Three digits are not doubled up. "F80" is read as the number 0x000F80, so red is 0, green
    // 0x0F and blue 0x80, which packs to 0x800F00, or 8392448.
    EXPECT_EQ(8392448u, GetColorAttribute(set, "short", fallback));
    EXPECT_EQ(PackColor(0x0a, 0x0b, 0x0c), GetColorAttribute(set, "lower", fallback));
    // A "#" with no digits after it counts as a color of value 0, so the fallback is not used.
    EXPECT_EQ(0u, GetColorAttribute(set, "hash", fallback));
    EXPECT_EQ(0u, GetColorAttribute(set, "late", fallback)); // read from the second character, the "#"
    EXPECT_EQ(0x030201u, GetColorAttribute(set, "missing", fallback));
}

TEST(NamedAttributes, PathReader) {
    CNamedAttributes set;
    set.SetValue("relative", "images\\knob.png");
    set.SetValue("absolute", "/usr//share/x.png");
    set.SetValue("doubled", "a//b");
    // The base is joined with exactly one separator whether or not it ends in one, an absolute
    // value ignores it, and an empty base leaves the value relative. Backslashes become "/" and
    // repeated slashes shrink to one.
    struct Case {
        const char* name;
        const char* base;
        const char* expected;
    } cases[] = {
        {"relative", "/skins/default/", "/skins/default/images/knob.png"},
        {"relative", "/skins/default", "/skins/default/images/knob.png"},
        {"relative", "", "images/knob.png"},
        {"absolute", "/skins/", "/usr/share/x.png"},
        {"doubled", "/base//", "/base/a/b"},
    };
    for (const Case& c : cases) {
        // The result is a new character array that the caller must release with delete[], hence
        // the array form of unique_ptr.
        std::unique_ptr<char[]> path(GetPathAttribute(set, c.name, c.base));
        ASSERT_NE(nullptr, path) << c.name;
        EXPECT_STREQ(c.expected, path.get()) << c.name << " in " << c.base;
    }
    EXPECT_EQ(nullptr, GetPathAttribute(set, "missing", "/base"));
}

TEST(NamedAttributes, ReplaceVariables) {
    CNamedAttributes variables;
    variables.SetValue("width", "120");
    variables.SetValue("a", "1");
    variables.SetValue("b", "2");
    variables.SetValue("x", "[$a$]");
    // The flag reports whether anything was substituted. An unknown name keeps its delimiters, and
    // its closing one may open the next name: in "$q$a$q$" the name "q" fails, "a" then matches,
    // and "$q", "1" and "q$" remain.
    struct Case {
        const char* text;
        bool replaced;
        const char* result;
    } cases[] = {
        {"w=$width$px", true, "w=120px"},
        {"w=$height$px", false, "w=$height$px"},
        {"single $ delimiter", false, "single $ delimiter"},
        {"no delimiter", false, "no delimiter"},
        {"$a$$b$", true, "12"},            // back to back
        {"$a$b$", true, "12"},             // a closing delimiter opens the next name
        {"$q$a$q$", true, "$q1q$"},        // the text between two candidates is itself a name
        {"$a$ and $b", true, "1 and $b"},  // the last delimiter has no partner
        {"$x$", true, "[$a$]"},            // inserted values are not scanned again
        {"$$", false, "$$"},
    };
    for (const Case& c : cases) {
        CCharString text(c.text);
        EXPECT_EQ(c.replaced, ReplaceVariables(variables, text, '$')) << c.text;
        EXPECT_STREQ(c.result, text.GetCString()) << c.text;
    }
}

TEST(NamedAttributes, ReplaceVariablesInAttributesAndCopyPrefixed) {
    CNamedAttributes variables;
    variables.SetValue("w", "120");
    CNamedAttributes element;
    element.SetValue("width", "$w$");
    element.SetValue("label", "size $w$ px");
    element.SetValue("plain", "$h$");
    // One substitution in any value is enough for true; "plain" names an unknown variable and
    // stays as it was.
    EXPECT_TRUE(ReplaceVariablesInAttributes(variables, element, '$'));
    EXPECT_STREQ("120", element.GetValue("width"));
    EXPECT_STREQ("size 120 px", element.GetValue("label"));
    EXPECT_STREQ("$h$", element.GetValue("plain"));
    // The first pass used up both "$w$" references, and "$h$" still has no variable, so there is
    // nothing left to replace.
    EXPECT_FALSE(ReplaceVariablesInParam(variables, element, '$'));

    CNamedAttributes source;
    source.SetValue("knob.color", "#fff");
    source.SetValue("knob.size", "10");
    source.SetValue("other", "x");
    // Removing the prefix from this name leaves an empty one, which a set does not accept, so the
    // target ends up with two entries.
    source.SetValue("knob.", "refused");
    CNamedAttributes target;
    CopyPrefixedAttributes(source, target, "knob.");
    EXPECT_EQ((std::map<std::string, std::string>{{"color", "#fff"}, {"size", "10"}}), Contents(target));
    CNamedAttributes all;
    // A null prefix copies every entry under its full name, "knob." included.
    CopyPrefixedAttributes(source, all, nullptr);
    EXPECT_EQ(Contents(source), Contents(all));

    // Into itself: the walk must survive the insertions.
    CopyPrefixedAttributes(source, source, "knob.");
    EXPECT_STREQ("10", source.GetValue("size"));
    EXPECT_STREQ("10", source.GetValue("knob.size"));
}
