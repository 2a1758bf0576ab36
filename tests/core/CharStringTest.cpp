/*
 * Checks CCharString, a string that owns a char array, for its text and for the buffer behind it.
 * Length counts the characters, size adds the terminator, and capacity is the room the string
 * reckons with. Helpers compare a string with an expected text or with the state without a buffer,
 * or prepare a chosen capacity. Many expected capacities follow from two rules: step by step
 * growth takes one and a half times the old capacity, rounded up to a multiple of 4, and shrinking
 * happens just when the new size is below two thirds of the capacity.
 */
#include "core/CharString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tarsk::Core::CCharString;

namespace
{

void ExpectText(const CCharString& s, const char* text)
{
    ASSERT_NE(s.GetCString(), nullptr);
    EXPECT_STREQ(s.GetCString(), text);
    EXPECT_EQ(s.GetLength(), int32_t(std::strlen(text)));
    // An empty string may have size 0 without a buffer or size 1 with one, so the size is compared
    // for longer texts alone.
    if (*text)
    {
        EXPECT_EQ(s.GetSize(), int32_t(std::strlen(text)) + 1);
    }
}

void ExpectEmptyWithoutBuffer(const CCharString& s)
{
    EXPECT_STREQ(s.GetCString(), "");
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(s.GetBuffer(), nullptr);
    EXPECT_EQ(s.GetCapacity(), 0);
}

// A string whose buffer has exactly the given capacity (a multiple of 4) and the given text.
CCharString WithCapacity(int32_t capacity, const char* text)
{
    CCharString s;
    // Reserve counts characters, and the terminator adds one: Reserve(15) gives the capacity 16.
    // Passing false below keeps the assignment from giving that room back.
    s.Reserve(capacity - 1, true);
    s.AssignCString(text, false);
    return s;
}

}  // namespace

TEST(CharStringTest, AppendingOneCharAtATimeGrowsByHalfInMultiplesOfFour)
{
    CCharString s;
    std::vector<int32_t> capacities{s.GetCapacity()};
    for (int i = 0; i < 150; ++i)
    {
        char c[2] = {char('a' + i % 26), 0};
        s.AppendCString(c);
        if (s.GetCapacity() != capacities.back())
            capacities.push_back(s.GetCapacity());
        ASSERT_EQ(s.GetLength(), i + 1);
        ASSERT_EQ(s.GetCString()[i], c[0]);
    }
    // Worked from the growth rule: the fourth character needs size 5, and 4 * 1.5 = 6 rounds up to
    // 8; 12 * 1.5 = 18 rounds up to 20; 108 * 1.5 = 162 rounds up to 164, which holds the final
    // size of 151.
    EXPECT_EQ(capacities, (std::vector<int32_t>{0, 4, 8, 12, 20, 32, 48, 72, 108, 164}));
}

TEST(CharStringTest, BufferIsKeptBetweenTwoThirdsOfTheCapacityAndTheCapacity)
{
    CCharString s = WithCapacity(96, "");
    ASSERT_EQ(s.GetCapacity(), 96);
    const char* buffer = s.GetBuffer();
    // Two thirds of 96 is 64, so sizes 96 down to 64 keep the same array. The 62 characters after
    // the loop need size 63, which falls below the limit and brings the capacity down to 64.
    for (int32_t size = 96; size >= 64; --size)
    {
        std::string text(size_t(size - 1), 'x');
        s.AssignCString(text.c_str(), true);
        ASSERT_EQ(s.GetCapacity(), 96) << "size " << size;
        ASSERT_EQ(s.GetBuffer(), buffer) << "size " << size;
    }
    s.AssignCString(std::string(62, 'y').c_str(), true);
    EXPECT_EQ(s.GetCapacity(), 64);
    ExpectText(s, std::string(62, 'y').c_str());
}

TEST(CharStringTest, AssignmentShrinksOnlyWhenAllowed)
{
    CCharString s = WithCapacity(16, "");
    s.AssignCString("abcdefghij", true);
    EXPECT_EQ(s.GetCapacity(), 16);  // size 11 is at least two thirds of 16

    CCharString shrinking = WithCapacity(16, "abcdefghij");
    shrinking.AssignCString("abc", true);
    EXPECT_EQ(shrinking.GetCapacity(), 4);
    ExpectText(shrinking, "abc");

    CCharString keeping = WithCapacity(16, "abcdefghij");
    keeping.AssignCString("abc", false);
    EXPECT_EQ(keeping.GetCapacity(), 16);
    ExpectText(keeping, "abc");

    // The operators allow shrinking.
    keeping = "x";
    EXPECT_EQ(keeping.GetCapacity(), 4);
}

TEST(CharStringTest, EmptyStringsReadAsEmptyTextAndHoldNoBuffer)
{
    CCharString byDefault;
    ExpectEmptyWithoutBuffer(byDefault);
    CCharString fromNull(static_cast<const char*>(nullptr));
    ExpectEmptyWithoutBuffer(fromNull);

    CCharString cleared("some text");
    cleared.Clear(true);
    ExpectEmptyWithoutBuffer(cleared);

    CCharString kept("some text");
    kept.Clear(false);
    EXPECT_STREQ(kept.GetCString(), "");
    EXPECT_EQ(kept.GetLength(), 0);
    // Nine characters and the terminator round up to 12, and Clear(false) leaves that room in
    // place.
    EXPECT_EQ(kept.GetCapacity(), 12);

    // A null text releases the buffer whatever the flag says.
    CCharString nulled = WithCapacity(8, "abc");
    nulled.AssignCString(nullptr, false);
    ExpectEmptyWithoutBuffer(nulled);

    CCharString assignedNull("abc");
    assignedNull = static_cast<const char*>(nullptr);
    ExpectEmptyWithoutBuffer(assignedNull);
}

TEST(CharStringTest, CopiesAreIndependent)
{
    CCharString a("hello");
    CCharString b(a);
    CCharString c;
    c = a;
    b.AppendCString(" world");
    c.MakeLower();
    a.Truncate(1);
    ExpectText(a, "h");
    ExpectText(b, "hello world");
    ExpectText(c, "hello");

    const CCharString& itself = c;
    c = itself;  // self-assignment keeps the text
    ExpectText(c, "hello");

    CCharString moved(std::move(b));
    ExpectText(moved, "hello world");
}

TEST(CharStringTest, AdoptedBufferHasCapacityEqualToSize)
{
    CCharString s("previous text that gets freed");
    char* buffer = new char[8];
    std::strcpy(buffer, "abcde");
    // Adopt takes over the array itself, so the test does not delete it. The capacity comes from
    // the text, 5 + 1 = 6, not from the 8 chars allocated, which a raw pointer cannot tell.
    s.Adopt(buffer);
    EXPECT_EQ(s.GetBuffer(), buffer);
    EXPECT_EQ(s.GetSize(), 6);
    EXPECT_EQ(s.GetCapacity(), 6);
    ExpectText(s, "abcde");

    // Growing from an adopted buffer follows the growth rule again.
    s.AppendCString("f");
    // Size 7 exceeds 6, and 6 * 1.5 = 9 rounds up to 12.
    EXPECT_EQ(s.GetCapacity(), 12);
    ExpectText(s, "abcdef");

    char* other = new char[4];
    std::strcpy(other, "xyz");
    // With true the string takes the array over, so it must come from new[]; with false, below, it
    // copies, which is why a local array will do there.
    CCharString adopting(other, true);
    EXPECT_EQ(adopting.GetBuffer(), other);
    EXPECT_EQ(adopting.GetCapacity(), 4);

    adopting.Adopt(nullptr);
    ExpectEmptyWithoutBuffer(adopting);

    char text[] = "copied";
    CCharString copying(text, false);
    EXPECT_NE(copying.GetBuffer(), text);
    ExpectText(copying, "copied");
}

TEST(CharStringTest, DetachAndCreateCopyHandOutArrays)
{
    CCharString s("abc");
    const char* buffer = s.GetBuffer();
    // Detach hands the array to the caller, who frees it with delete[], and leaves the string
    // without a buffer.
    char* detached = s.Detach();
    EXPECT_EQ(detached, buffer);
    EXPECT_STREQ(detached, "abc");
    ExpectEmptyWithoutBuffer(s);
    EXPECT_EQ(s.GetSize(), 0);
    delete[] detached;

    EXPECT_EQ(s.Detach(), nullptr);

    CCharString cleared("xyz");
    cleared.Clear(false);
    // Clear(false) kept the array, so Detach still returns one, holding an empty text. The string
    // without a buffer returned null above.
    char* stale = cleared.Detach();
    ASSERT_NE(stale, nullptr);
    EXPECT_STREQ(stale, "");
    delete[] stale;

    char* copy = CCharString("text").CreateCopy();
    EXPECT_STREQ(copy, "text");
    delete[] copy;

    // Unlike Detach, CreateCopy gives an array even for an empty string, and the caller has to
    // free that one too.
    char* emptyCopy = CCharString().CreateCopy();
    ASSERT_NE(emptyCopy, nullptr);
    EXPECT_EQ(emptyCopy[0], 0);
    delete[] emptyCopy;
}

TEST(CharStringTest, GetCharAtAnswersTheTerminatorOrAStaticZero)
{
    CCharString s("abc");
    EXPECT_EQ(s.GetCharAt(0), s.GetBuffer());
    EXPECT_EQ(*s.GetCharAt(2), 'c');
    EXPECT_EQ(s.GetCharAt(3), s.GetBuffer() + 3);
    EXPECT_EQ(*s.GetCharAt(3), 0);
    // Index 3 is the terminator inside the buffer. An index beyond it or below zero must give a
    // zero stored elsewhere, not an address computed from the buffer.
    for (int32_t index : {-1, 4, 1000})
    {
        ASSERT_NE(s.GetCharAt(index), nullptr);
        EXPECT_EQ(*s.GetCharAt(index), 0);
        EXPECT_NE(s.GetCharAt(index), s.GetBuffer() + index);
    }
    CCharString empty;
    ASSERT_NE(empty.GetCharAt(0), nullptr);
    EXPECT_EQ(*empty.GetCharAt(0), 0);
}

TEST(CharStringTest, ReserveMakesRoomWithoutChangingTheText)
{
    CCharString empty;
    empty.Reserve(30, false);
    EXPECT_GE(empty.GetCapacity(), 31);
    EXPECT_EQ(empty.GetSize(), 1);
    ExpectText(empty, "");
    ASSERT_NE(empty.GetBuffer(), nullptr);
    EXPECT_EQ(empty.GetBuffer()[0], 0);

    CCharString s("abcdef");
    s.Reserve(100, false);
    EXPECT_EQ(s.GetCapacity(), 104);
    ExpectText(s, "abcdef");
    const char* buffer = s.GetBuffer();
    // 6 + 90 characters and the terminator need 97, which fits into 104, so the array must not
    // move.
    s.AppendCString(std::string(90, 'x').c_str());
    EXPECT_EQ(s.GetBuffer(), buffer);

    // A request below the current length never cuts the text.
    CCharString big = WithCapacity(64, "0123456789");
    // Shrinking is allowed here, but no further than the 10 characters in use: size 11 rounds up
    // to 12.
    big.Reserve(2, true);
    EXPECT_EQ(big.GetCapacity(), 12);
    ExpectText(big, "0123456789");
}

TEST(CharStringTest, TruncateCutsOnlyLongerTexts)
{
    struct Case
    {
        int32_t length;
        const char* expected;
    } cases[] = {{3, "abc"}, {0, ""}, {-5, ""}, {6, "abcdef"}, {10, "abcdef"}};
    for (const Case& c : cases)
    {
        CCharString s("abcdef");
        // A negative length cuts to nothing and a length past the end changes nothing. The
        // capacity stays at 8, which is size 7 rounded up.
        s.Truncate(c.length, false);
        EXPECT_STREQ(s.GetCString(), c.expected) << c.length;
        EXPECT_EQ(s.GetLength(), int32_t(std::strlen(c.expected)));
        EXPECT_EQ(s.GetCapacity(), 8);
    }
    CCharString shrinking(std::string(40, 'z').c_str());
    shrinking.Truncate(5, true);
    EXPECT_EQ(shrinking.GetCapacity(), 8);
    ExpectText(shrinking, "zzzzz");
}

TEST(CharStringTest, ComparisonsUseStrcmpAndNullIsEmpty)
{
    // The string named empty has no buffer, and a null C string compares as an empty text, so
    // these and the empty string with a buffer count as equal.
    CCharString abc("abc"), abd("abd"), empty, emptyWithBuffer("");
    EXPECT_TRUE(abc < abd);
    EXPECT_FALSE(abd < abc);
    EXPECT_FALSE(abc < abc);
    EXPECT_TRUE(empty < abc);
    EXPECT_TRUE(abc == CCharString("abc"));
    EXPECT_TRUE(abc != abd);
    EXPECT_TRUE(abc == "abc");
    EXPECT_TRUE("abc" == abc);
    EXPECT_TRUE(abc != "ABC");
    EXPECT_TRUE(empty == static_cast<const char*>(nullptr));
    EXPECT_TRUE(empty == emptyWithBuffer);
    EXPECT_TRUE(emptyWithBuffer == "");
    EXPECT_FALSE(abc == static_cast<const char*>(nullptr));
}

TEST(CharStringTest, AppendForms)
{
    CCharString s;
    s.AppendCString(nullptr);
    s.AppendCString("");
    ExpectEmptyWithoutBuffer(s);
    s.AppendCString("ab");
    s.Append(CCharString("cd"));
    s.AppendChars("efgh", 2);
    s.AppendChars("zz", -1);
    s += "!";
    ExpectText(s, "abcdef!");

    CCharString chars;
    // A count of zero gives an empty string its terminator, so the size is 1, whereas appending
    // null or "" above left it without a buffer.
    chars.AppendChars("xyz", 0);
    ExpectText(chars, "");
    EXPECT_EQ(chars.GetSize(), 1);
}

TEST(CharStringTest, InsertPutsTextBeforePosition)
{
    struct Case
    {
        const char* text;
        // Position 3, the length, appends. Outside 0 to 3 the string stays as it is.
        int32_t position;
        const char* expected;
    } cases[] = {
        {"XY", 0, "XYabc"}, {"XY", 1, "aXYbc"}, {"XY", 3, "abcXY"}, {"XY", 4, "abc"},
        {"XY", -1, "abc"},  {nullptr, 1, "abc"}, {"", 1, "abc"},
    };
    for (const Case& c : cases)
    {
        CCharString s("abc");
        s.Insert(c.text, c.position);
        EXPECT_STREQ(s.GetCString(), c.expected) << c.position;
        EXPECT_EQ(s.GetLength(), int32_t(std::strlen(c.expected)));
    }
    CCharString empty;
    empty.Insert("text", 0);
    ExpectText(empty, "text");

    CCharString roomy = WithCapacity(64, "abc");
    roomy.Insert("X", 1);
    EXPECT_EQ(roomy.GetCapacity(), 64);
}

TEST(CharStringTest, SubStrings)
{
    const CCharString source("abcdef");
    struct Case
    {
        // Both ends are inclusive. A last index of -1 means the end of the text and a first index
        // below zero counts as 0, so -4 to 1 gives "ab". -2 has no special meaning and makes an
        // inverted, empty range.
        int32_t first, last;
        const char* expected;
    } cases[] = {
        {2, -1, "cdef"}, {2, 100, "cdef"}, {0, 0, "a"}, {1, 3, "bcd"}, {-4, 1, "ab"},
        {6, -1, ""},     {50, 60, ""},     {4, 2, ""},  {3, -2, ""},
    };
    for (const Case& c : cases)
    {
        CCharString out("previous");
        source.GetSubString(c.first, c.last, out);
        EXPECT_STREQ(out.GetCString(), c.expected) << c.first << ".." << c.last;
        EXPECT_EQ(out.GetLength(), int32_t(std::strlen(c.expected)));
    }
    CCharString out;
    source.GetSubString(2, -1, out);
    EXPECT_EQ(out.GetSize(), 5);

    // First past the end releases the buffer; an inverted range only clears it when shrinking is forbidden.
    source.GetSubString(6, -1, out);
    ExpectEmptyWithoutBuffer(out);
    out = "previous";
    source.GetSubString(4, 2, out);
    EXPECT_NE(out.GetBuffer(), nullptr);

    CCharString left;
    left.AssignLeft(CCharString("abc"), 10);
    ExpectText(left, "abc");
    EXPECT_EQ(left.GetSize(), 4);
    left.AssignLeft(CCharString("abcdef"), 2);
    ExpectText(left, "ab");
    // A count of zero or an empty source releases the buffer even though the flag forbids
    // shrinking.
    left.AssignLeft(CCharString("abcdef"), 0, false);
    ExpectEmptyWithoutBuffer(left);
    left = "xyz";
    left.AssignLeft(CCharString(), 5, false);
    ExpectEmptyWithoutBuffer(left);
}

TEST(CharStringTest, Searches)
{
    const CCharString s("abcabc");
    EXPECT_EQ(s.FindChar('b'), 1);
    EXPECT_EQ(s.FindChar('b', 2), 4);
    EXPECT_EQ(s.FindChar('b', -3), 1);
    EXPECT_EQ(s.FindChar('z'), -1);
    // The terminator can be searched for and lies at index 6, the length. A start of 6 is still
    // valid, 7 is not.
    EXPECT_EQ(s.FindChar(0), 6);
    EXPECT_EQ(s.FindChar(0, 6), 6);
    EXPECT_EQ(s.FindChar('a', 7), -1);
    EXPECT_EQ(CCharString("abc").FindChar(0, 0), 3);
    EXPECT_EQ(CCharString().FindChar(0), 0);

    EXPECT_EQ(s.Find("bc"), 1);
    EXPECT_EQ(s.Find("bc", 2), 4);
    EXPECT_EQ(s.Find("bc", -1), 1);
    EXPECT_EQ(s.Find("cab"), 2);
    EXPECT_EQ(s.Find("abcabcd"), -1);
    EXPECT_EQ(s.Find(""), 0);
    EXPECT_EQ(s.Find("", 3), 3);
    EXPECT_EQ(s.Find("c", 6), -1);
    EXPECT_EQ(s.Find(nullptr), -1);
    // An empty pattern is found at the start position in a string with text, but not in one
    // without.
    EXPECT_EQ(CCharString().Find(""), -1);

    EXPECT_EQ(CCharString("abc").ReverseFindChar('a', 0), 0);
    EXPECT_EQ(s.ReverseFindChar('a'), 3);
    EXPECT_EQ(s.ReverseFindChar('a', 2), 0);
    EXPECT_EQ(s.ReverseFindChar('a', 100), 3);
    EXPECT_EQ(s.ReverseFindChar(0), 6);
    EXPECT_EQ(s.ReverseFindChar('z'), -1);
    EXPECT_EQ(CCharString().ReverseFindChar('a'), -1);

    // Matches do not overlap: "aa" counts at 0 and 2, not at 1.
    EXPECT_EQ(CCharString("aaaa").Count("aa"), 2);
    EXPECT_EQ(s.Count("abc"), 2);
    EXPECT_EQ(s.Count("x"), 0);
    EXPECT_EQ(s.Count(""), 0);
    EXPECT_EQ(s.Count(nullptr), 0);
}

TEST(CharStringTest, ReplaceBuildsAnExactBuffer)
{
    CCharString s("axbx");
    EXPECT_EQ(s.Replace("x", "yy"), 2);
    ExpectText(s, "ayybyy");
    // Two matches add one character each: 4 + 2 and 1 for the terminator make 7, not rounded to a
    // multiple of 4.
    EXPECT_EQ(s.GetCapacity(), 7);

    CCharString removed("abab");
    EXPECT_EQ(removed.Replace("ab", ""), 2);
    ExpectEmptyWithoutBuffer(removed);

    struct Case
    {
        const char* text;
        const char* pattern;
        const char* replacement;
        int32_t count;
        const char* expected;
    } cases[] = {
        {"aaaa", "aa", "b", 2, "bb"},
        {"aaa", "aa", "b", 1, "ba"},
        {"hello world", "o", nullptr, 2, "hell wrld"},
        {"hello", "xyz", "q", 0, "hello"},
        {"hello", "", "q", 0, "hello"},
        {"hello", nullptr, "q", 0, "hello"},
        {"a.b.c", ".", "::", 2, "a::b::c"},
        {"abc", "abc", "abc", 1, "abc"},
    };
    for (const Case& c : cases)
    {
        CCharString t(c.text);
        // With no match the capacity stays as it was; a replacement, even of "abc" by "abc", ends
        // with a capacity equal to the size.
        int32_t capacity = t.GetCapacity();
        EXPECT_EQ(t.Replace(c.pattern, c.replacement), c.count) << c.text;
        ExpectText(t, c.expected);
        EXPECT_EQ(t.GetCapacity(), c.count == 0 ? capacity : t.GetSize()) << c.text;
    }
}

TEST(CharStringTest, NumberConversions)
{
    struct IntCase
    {
        const char* text;
        int base;
        bool ok;
        int32_t value;
    } ints[] = {
        {"42", 10, true, 42},     {"  -17xyz", 10, true, -17}, {"ff", 16, true, 255}, {"0x1A", 16, true, 26},
        {"0x1A", 0, true, 26},    {"abc", 10, false, 0},       {"", 10, false, 0},    {"101", 2, true, 5},
        {"4294967297", 10, true, 1},
    };
    for (const IntCase& c : ints)
    {
        // The odd start value shows that a failed conversion stores 0. 4294967297 is 2^32 + 1, and
        // its low 32 bits give 1 with no failure reported. Base 0 takes the base from the 0x
        // prefix.
        int32_t value = -999;
        EXPECT_EQ(CCharString(c.text).ToInt(value, c.base), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    double d = 0;
    EXPECT_TRUE(CCharString("2.5e3 rest").ToDouble(d));
    EXPECT_DOUBLE_EQ(d, 2500.0);
    EXPECT_FALSE(CCharString("x").ToDouble(d));
    EXPECT_FALSE(CCharString().ToDouble(d));
}

TEST(CharStringTest, MakeLower)
{
    CCharString s("MiXeD 123 ÄB");
    s.MakeLower();
    EXPECT_STREQ(s.GetCString(), "mixed 123 Äb");
}

TEST(CharStringTest, FormatAlwaysGivesTheWholeText)
{
    CCharString s;
    ASSERT_TRUE(s.Format("%d-%s", 12345, "0123456789abcdef"));
    ExpectText(s, "12345-0123456789abcdef");
    EXPECT_EQ(s.GetLength(), 22);

    // A placeholder shorter than the result only saves nothing: the text still comes out whole.
    CCharString small("ab");
    std::string longArgument(5000, 'q');
    ASSERT_TRUE(small.Format("<%s>", longArgument.c_str()));
    EXPECT_EQ(std::string(small.GetCString()), "<" + longArgument + ">");
    EXPECT_EQ(small.GetSize(), 5003);
    EXPECT_GE(small.GetCapacity(), 5003);

    // The capacity never shrinks.
    int32_t capacity = small.GetCapacity();
    ASSERT_TRUE(small.Format("%d", 7));
    ExpectText(small, "7");
    EXPECT_EQ(small.GetCapacity(), capacity);

    CCharString empty;
    ASSERT_TRUE(empty.Format("%s", ""));
    ExpectText(empty, "");
    const char* noFormat = nullptr;
    EXPECT_FALSE(empty.Format(noFormat, 0));  // the argument is never read
    ExpectText(empty, "");
}

TEST(CharStringTest, TextsFromTheOwnBufferAreCopiedFirst)
{
    CCharString s("abcdef");
    // The argument points into the string's own buffer, while the size has to grow from 7 to 13.
    // Freeing the old array before the copy would leave the argument dangling.
    s.AppendCString(s.GetCString());
    ExpectText(s, "abcdefabcdef");

    s.AssignCString(s.GetCString() + 3);
    ExpectText(s, "defabcdef");

    // The inserted text is the whole string as it was before the gap opened: "def" + "defabcdef" +
    // "abcdef".
    s.Insert(s.GetCString(), 3);
    ExpectText(s, "defdefabcdefabcdef");

    s.AssignLeft(s, 4);
    ExpectText(s, "defd");

    s.AssignSubString(s, 1, 2);
    ExpectText(s, "ef");

    s.AppendChars(s.GetCString(), 2);
    ExpectText(s, "efef");

    // Both arguments read the buffer that receives the result, so the old text must survive until
    // the new one is built.
    s.Format("%s+%s", s.GetCString(), s.GetCString());
    ExpectText(s, "efef+efef");

    std::string longText(3000, 'k');
    s = longText.c_str();
    s.Format("[%s]", s.GetCString());
    EXPECT_EQ(std::string(s.GetCString()), "[" + longText + "]");

    s = "x.y";
    // The pattern is ".y" and the replacement "x.y", both read from the string being rebuilt: "x"
    // + "x.y".
    EXPECT_EQ(s.Replace(s.GetCString() + 1, s.GetCString()), 1);
    ExpectText(s, "xx.y");
}
