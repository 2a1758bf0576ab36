/*
 * Checks the set of exposed identifiers that the skin model works with, through its adding,
 * matching, counting, clearing and copying. Adding an identifier also records its dotted and
 * indexed prefixes, while an entry with a star is kept as a pattern and counted apart from the
 * exact names. Two parameterised suites run tables of cases for Contains and CopyTo, each case on
 * fresh sets. The plain tests cover what a table row cannot show: null and empty input, counts,
 * and copying a set into itself.
 */
#include <gtest/gtest.h>

#include "SkinEngine/SkinModelExposure.h"

namespace
{

using Tarsk::AppEngine::CSkinModelExposure;

// One row adds a single entry and asks about a single identifier, so a failure points at one rule.
struct SContainsCase
{
    const char* added;
    const char* identifier;
    bool contained;
};

class ExposureContains : public testing::TestWithParam<SContainsCase>
{
};

TEST_P(ExposureContains, AddsPrefixesAndMatchesPatterns)
{
    const SContainsCase& c = GetParam();
    CSkinModelExposure set;
    set.Add(c.added);
    EXPECT_EQ(set.Contains(c.identifier), c.contained) << c.added << " / " << c.identifier;
}

// Prefixes end at a dot or before an index: coll[3].gain gives coll[3] and coll, but not the cut
// piece coll[3. The dot itself is dropped, so a.b does not contain "a.", whereas a..b does because
// its last dot follows "a.". A star matches across dots and matches nothing at all, a question
// mark is a plain character, and case counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExposureContains,
    testing::Values(SContainsCase{"a.b", "a", true}, SContainsCase{"a.b", "a.b", true},
                    SContainsCase{"a.b", "b", false}, SContainsCase{"a.b", "a.c", false},
                    SContainsCase{"a.b", "a.", false}, SContainsCase{"a.b.c", "a.b", true},
                    SContainsCase{"meters.*", "meters", true}, SContainsCase{"meters.*", "meters.left", true},
                    SContainsCase{"meters.*", "meters.left.peak", true},
                    SContainsCase{"meters.*", "Meters.left", false}, SContainsCase{"meters.*", "metersx", false},
                    SContainsCase{"*", "anything.at[1].all", true}, SContainsCase{"*", "", true},
                    SContainsCase{"coll[3].gain", "coll[3]", true}, SContainsCase{"coll[3].gain", "coll[3].gain", true},
                    SContainsCase{"coll[3].gain", "coll", true}, SContainsCase{"coll[3].gain", "coll[3", false},
                    SContainsCase{"a..b", "a.", true}, SContainsCase{"a..b", "a..b", true},
                    SContainsCase{"Gain", "gain", false}, SContainsCase{"a*c", "abbc", true},
                    SContainsCase{"a*c", "abcd", false}, SContainsCase{"a?c", "abc", false}));

TEST(SkinModelExposure, EmptyAndNullIdentifiersAddNothing)
{
    CSkinModelExposure set;
    set.Add("");
    set.Add(nullptr);
    EXPECT_EQ(set.GetExactCount(), 0);
    EXPECT_EQ(set.GetPatternsCount(), 0);
    EXPECT_FALSE(set.Contains(""));
    EXPECT_FALSE(set.Contains(nullptr));

    // The star matches the empty string in the table above, so null needs its own check to stay
    // outside the set.
    set.Add("*");
    EXPECT_FALSE(set.Contains(nullptr)) << "null is never contained, even by '*'";
}

// Repeated entries and shared prefixes must not raise the counts. A pattern adds one to the
// pattern count and its prefix to the exact count, so m.* takes the latter from 4 to 5.
TEST(SkinModelExposure, CountsEveryPrefixOnce)
{
    CSkinModelExposure set;
    set.Add("list[2].x");
    set.Add("list[2].x");
    set.Add("list[2].y");
    // list[2], list[2].x, list[2].y, list
    EXPECT_EQ(set.GetExactCount(), 4);
    set.Add("m.*");
    set.Add("m.*");
    EXPECT_EQ(set.GetPatternsCount(), 1);
    EXPECT_EQ(set.GetExactCount(), 5);  // and m
}

TEST(SkinModelExposure, ClearEmptiesBothSets)
{
    CSkinModelExposure set;
    set.Add("a.b");
    set.Add("x.*");
    set.Clear();
    EXPECT_FALSE(set.Contains("a"));
    EXPECT_FALSE(set.Contains("x.y"));
    // The sum is zero only if both counts are, since neither can be negative.
    EXPECT_EQ(set.GetExactCount() + set.GetPatternsCount(), 0);
}

struct SCopyCase
{
    const char* prefix;
    const char* replacement;
    const char* entry;
    const char* expected;   // contained in the target
    const char* notExpected;  // not contained, or null
};

class ExposureCopyTo : public testing::TestWithParam<SCopyCase>
{
};

// The target starts empty, so whatever it contains came through CopyTo, either unchanged or with
// its prefix rewritten.
TEST_P(ExposureCopyTo, RewritesALeadingPrefix)
{
    const SCopyCase& c = GetParam();
    CSkinModelExposure source;
    CSkinModelExposure target;
    source.Add(c.entry);
    source.CopyTo(target, c.prefix, c.replacement);
    EXPECT_TRUE(target.Contains(c.expected)) << c.entry << " -> " << c.expected;
    if (c.notExpected)
    {
        EXPECT_FALSE(target.Contains(c.notExpected)) << c.entry << " -> not " << c.notExpected;
    }
}

// With no replacement the prefix and its dot are dropped, so main.gain becomes gain; with sub it
// becomes sub.gain, which brings sub along as its own prefix. The prefix must match from the start
// and up to a dot, which leaves xmain.gain alone. Patterns are rewritten like exact names. A null
// or empty prefix copies entries as they are, even when a replacement is given.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExposureCopyTo,
    testing::Values(SCopyCase{"main", nullptr, "main.gain", "gain", "main.gain"},
                    SCopyCase{"main", nullptr, "other.gain", "other.gain", "gain"},
                    SCopyCase{"main", nullptr, "xmain.gain", "xmain.gain", "gain"},
                    SCopyCase{"main", "sub", "main.gain", "sub.gain", "main.gain"},
                    SCopyCase{"main", "sub", "main.gain", "sub", "gain"},
                    SCopyCase{"main", nullptr, "main.meters.*", "meters.left", "main.meters.left"},
                    SCopyCase{nullptr, nullptr, "main.gain", "main.gain", nullptr},
                    SCopyCase{"", "sub", "main.gain", "main.gain", "sub.gain"}));

TEST(SkinModelExposure, CopyToOfMainGainAddsNothingElse)
{
    CSkinModelExposure source;
    CSkinModelExposure target;
    source.Add("main.gain");
    source.CopyTo(target, "main", nullptr);
    // main is the prefix of main.gain: copied unchanged; main.gain becomes gain.
    EXPECT_EQ(target.GetExactCount(), 2);
    EXPECT_TRUE(target.Contains("main"));
    EXPECT_TRUE(target.Contains("gain"));
}

// The replacement starts with the prefix it replaces, so main.sub.a would itself qualify for
// rewriting to main.sub.sub.a, and so on without end. The copy must therefore not keep processing
// the entries it adds. The original main.a stays, because copying does not remove anything from
// the source.
TEST(SkinModelExposure, CopyToItselfTerminates)
{
    CSkinModelExposure set;
    set.Add("main.a");
    set.Add("main.b.*");
    set.CopyTo(set, "main", "main.sub");
    EXPECT_TRUE(set.Contains("main.sub.a"));
    EXPECT_TRUE(set.Contains("main.sub.b.x"));
    EXPECT_TRUE(set.Contains("main.a"));
}

}  // namespace
