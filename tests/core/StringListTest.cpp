/*
 * Checks that an index outside the list, negative or too large, gives the first entry instead of
 * failing.
 */
#include "core/StringList.h"

#include <gtest/gtest.h>

using namespace Tarsk::CoreUtilities;

TEST(StringList, ItemFallsBackToTheFirstEntryAndIsNoneForAnEmptyList)
{
    TStringList list;
    EXPECT_TRUE(IsStringListEmpty(list));
    // With no first entry to fall back on the answer is null, so callers must check for it.
    EXPECT_EQ(GetStringListItem(list, 0), nullptr);
    EXPECT_EQ(GetStringListItem(list, -1), nullptr);

    list.push_back("first");
    list.push_back("second");
    list.push_back("third");
    EXPECT_FALSE(IsStringListEmpty(list));
    const struct
    {
        int32_t index;
        const char* expected;
    } cases[] = {{0, "first"}, {1, "second"}, {2, "third"}, {3, "first"}, {-1, "first"}, {INT32_MAX, "first"}, {INT32_MIN, "first"}};
    for (const auto& c : cases)
        EXPECT_STREQ(GetStringListItem(list, c.index), c.expected) << c.index;
}
