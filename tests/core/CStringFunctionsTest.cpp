/*
 * Checks the free functions for C strings: comparing, searching, parsing numbers, matching
 * wildcards and cutting UTF-8 text. Where a null text is passed the tests expect a plain answer
 * (0, -1, false or no effect), except that two nulls count as equal. Searches answer with an index
 * or -1, but FindOneOf answers with an offset from its start position. Wildcards and UTF-8 cutting
 * are driven by tables, so a new rule there is one more row.
 */
#include "core/CStringFunctions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Tarsk::Core;

TEST(CStringFunctions, LengthAndEquality)
{
    EXPECT_EQ(SafeStrLen(nullptr), 0);
    EXPECT_EQ(SafeStrLen("abc"), 3);

    EXPECT_TRUE(StringsEqual(nullptr, nullptr));
    EXPECT_FALSE(StringsEqual(nullptr, ""));
    EXPECT_FALSE(StringsEqual("", nullptr));
    EXPECT_TRUE(StringsEqual("", ""));
    EXPECT_FALSE(StringsEqual("abc", "abC"));
}

TEST(CStringFunctions, CaseConversionInPlace)
{
    char text[] = "hello world";
    CapitalizeFirst(text);
    EXPECT_STREQ(text, "Hello world");
    MakeUpper(text);
    EXPECT_STREQ(text, "HELLO WORLD");

    char empty[] = "";
    CapitalizeFirst(empty);
    MakeUpper(nullptr);
    CapitalizeFirst(nullptr);
    EXPECT_STREQ(empty, "");
}

TEST(CStringFunctions, FindChar)
{
    // The terminator counts as a character at index 3, so a start of 3 still finds it, while a
    // start of 4 is out of range. A negative start counts as 0.
    EXPECT_EQ(FindChar("abc", '\0', 0), 3);
    EXPECT_EQ(FindChar("abcabc", 'b', 2), 4);
    EXPECT_EQ(FindChar("abc", 'a', -5), 0);
    EXPECT_EQ(FindChar("abc", 'x', 0), -1);
    EXPECT_EQ(FindChar("abc", '\0', 3), 3);
    EXPECT_EQ(FindChar("abc", 'a', 4), -1);
    EXPECT_EQ(FindChar(nullptr, 'a', 0), -1);
}

TEST(CStringFunctions, ReverseFindCharTreatsZeroStartAsTheEnd)
{
    EXPECT_EQ(ReverseFindChar("abc", 'c', 0), 2);
    // Looks backwards from index 2 and finds the first a. A start that is zero, negative or past
    // the end stands for the end of the text.
    EXPECT_EQ(ReverseFindChar("abcabc", 'a', 2), 0);
    EXPECT_EQ(ReverseFindChar("abcabc", 'a', 10), 3);
    EXPECT_EQ(ReverseFindChar("abcabc", 'a', -1), 3);
    EXPECT_EQ(ReverseFindChar("abc", 'x', 0), -1);
    EXPECT_EQ(ReverseFindChar(nullptr, 'a', 0), -1);
}

TEST(CStringFunctions, FindSubStringAndFindOneOf)
{
    EXPECT_EQ(FindSubString("abcabc", "bc", 0), 1);
    EXPECT_EQ(FindSubString("abcabc", "bc", 2), 4);
    EXPECT_EQ(FindSubString("abcabc", "bc", 6), -1);
    EXPECT_EQ(FindSubString("abcabc", "x", 0), -1);
    EXPECT_EQ(FindSubString(nullptr, "a", 0), -1);
    EXPECT_EQ(FindSubString(nullptr, "a", -3), -1);
    EXPECT_EQ(FindSubString("abc", nullptr, 0), -1);

    EXPECT_EQ(FindOneOf("key=value;x", "=;", 0), 3);
    // From 4 on the text is "value;x", and the semicolon is 5 characters into it; the caller adds
    // the start to get index 9.
    EXPECT_EQ(FindOneOf("key=value;x", "=;", 4), 5);  // offset from start
    EXPECT_EQ(FindOneOf("abc", "=;", 1), 2);          // none: the rest of the text
    EXPECT_EQ(FindOneOf("abc", "=;", 3), -1);
    EXPECT_EQ(FindOneOf(nullptr, "=", 0), -1);
}

TEST(CStringFunctions, ParseNumbersReportConsumedChars)
{
    int32_t i = 7;
    EXPECT_EQ(ParseInt(nullptr, i, 10), 0);
    EXPECT_EQ(i, 7);
    // Two spaces, the sign and two digits are consumed: 5 characters. A return of 0 means that
    // nothing was parsed.
    EXPECT_EQ(ParseInt("  -42xyz", i, 10), 5);
    EXPECT_EQ(i, -42);
    EXPECT_EQ(ParseInt("ff", i, 16), 2);
    EXPECT_EQ(i, 255);
    EXPECT_EQ(ParseInt("xyz", i, 10), 0);

    double d = 1.5;
    EXPECT_EQ(ParseDouble(nullptr, d), 0);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(ParseDouble("2.25e1;", d), 6);
    EXPECT_EQ(d, 22.5);
}

TEST(CStringFunctions, WildcardMatch)
{
    struct Case
    {
        const char* text;
        const char* pattern;
        bool caseSensitive;
        // Ends the text and the pattern alike, whichever of them contains it: "abc;def" matches
        // "abc", and "abc" matches "abc;zzz".
        char endMarker;
        bool expected;
    };
    // A star matches zero or more characters. "abcbc" against "*bc" needs a second try: the first
    // bc leaves text over, so the star has to stretch to the last one.
    const Case cases[] = {
        {"Mississippi", "*SIP*", false, '\0', true},
        {"Mississippi", "*SIP*", true, '\0', false},
        {"Mississippi", "M*iss*pi", true, '\0', true},
        {"Mississippi", "M*iss*pix", true, '\0', false},
        {"abc;def", "abc", true, ';', true},
        {"abc", "abc;zzz", true, ';', true},
        {"abcd;", "abc", true, ';', false},
        {"", "*", true, '\0', true},
        {"anything", "*", true, '\0', true},
        {"", "", true, '\0', true},
        {"a", "", true, '\0', false},
        {"", "a", true, '\0', false},
        {"abc", "a**c", true, '\0', true},
        {"abc", "abc*", true, '\0', true},
        {"meters.left.peak", "meters.*", true, '\0', true},
        {"meter.left", "meters.*", true, '\0', false},
        {"abcdef", "abc*;zzz", true, ';', true},
        {"xbc;def", "a*", true, ';', false},
        {"abcbc", "*bc", true, '\0', true},
        {"abcb", "*bc", true, '\0', false},
        {"ABC", "abc", false, '\0', true},
        {"a?c", "abc", false, '\0', false},    // no single-char wildcard
        {"\xC4", "\xE4", false, '\0', false},  // only A-Z fold
    };
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.text, c.pattern, c.caseSensitive, c.endMarker), c.expected)
            << "'" << c.text << "' against '" << c.pattern << "'";

    EXPECT_FALSE(WildcardMatch(nullptr, "*"));
    EXPECT_FALSE(WildcardMatch("a", nullptr));
    EXPECT_TRUE(HasWildcard("a*"));
    EXPECT_FALSE(HasWildcard("abc"));
    EXPECT_FALSE(HasWildcard(nullptr));
}

TEST(CStringFunctions, ContainsToken)
{
    EXPECT_TRUE(ContainsToken("ab", "x;ab;cd", ';'));
    EXPECT_TRUE(ContainsToken("ab", "ab", ';'));
    EXPECT_TRUE(ContainsToken("ab", "abc;ab", ';'));  // a rejected occurrence does not end the search
    EXPECT_TRUE(ContainsToken("ab", "cd;ab", ';'));
    // The token has to fill a whole field between separators; "xab" and "abc" merely contain it.
    // An empty token is not found even in the empty field of "a;;b".
    EXPECT_FALSE(ContainsToken("ab", "xab;cd", ';'));
    EXPECT_FALSE(ContainsToken("ab", "abc", ';'));
    EXPECT_FALSE(ContainsToken("ab", "a", ';'));
    EXPECT_FALSE(ContainsToken("", "a;;b", ';'));
    EXPECT_FALSE(ContainsToken(nullptr, "ab", ';'));
    EXPECT_FALSE(ContainsToken("ab", nullptr, ';'));
}

TEST(CStringFunctions, ShortenUtf8CutsOnlyBetweenCharacters)
{
    struct SCase
    {
        const char* text;
        // A limit in bytes, without the terminator. "€x" cut to 2 would split the three-byte
        // character, so it goes entirely and the text is empty. In "a𝄞b" a limit of 4 has room for
        // three of the four bytes, so just "a" stays.
        size_t maxBytes;
        const char* expected;
    };
    // "é" is two bytes, "€" three, "𝄞" four.
    const SCase cases[] = {
        {"abc", 3, "abc"},          {"abc", 2, "ab"},         {"abc", 0, ""},
        {"aé", 2, "a"},             {"aé", 3, "aé"},          {"€x", 1, ""},
        {"€x", 2, ""},              {"€x", 3, "€"},           {"a𝄞b", 4, "a"},
        {"a𝄞b", 5, "a𝄞"},          {"", 5, ""},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " to " + std::to_string(c.maxBytes));
        std::string text = c.text;
        EXPECT_EQ(ShortenUtf8(text, c.maxBytes), std::strlen(c.text) > c.maxBytes);
        EXPECT_EQ(text, c.expected);
        // The char pointer form cuts in place, so it gets a writable copy, with the terminator
        // included by the + 1.
        std::vector<char> buffer(c.text, c.text + std::strlen(c.text) + 1);
        EXPECT_EQ(ShortenUtf8(buffer.data(), c.maxBytes), std::strlen(c.text) > c.maxBytes);
        EXPECT_STREQ(buffer.data(), c.expected);
    }
    EXPECT_FALSE(ShortenUtf8(static_cast<char*>(nullptr), 4));
}
