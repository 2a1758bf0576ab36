/*
 * Walks delimited text in both directions and checks the tokens and the end state. First or Last
 * places the tokenizer, Next and Previous move it, and each returns whether it now stands on a
 * token. Once a move runs off the end, IsDone is true and the text is empty until First or Last
 * starts again.
 */
#include "core/StringTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tarsk::Core::CCharString;
using Tarsk::Core::CStringTokenizer;

namespace
{

// Collects the tokens from first to last and checks on the way that IsDone turns true only after
// the walk has ended.
std::vector<std::string> Forward(const char* text, char delimiter)
{
    CCharString source(text);
    CStringTokenizer tok(source, delimiter);
    std::vector<std::string> tokens;
    for (bool ok = tok.First(); ok; ok = tok.Next())
    {
        EXPECT_FALSE(tok.IsDone());
        tokens.emplace_back(tok.GetToken().GetCString());
    }
    EXPECT_TRUE(tok.IsDone());
    EXPECT_STREQ(tok.GetCString(), "");
    return tokens;
}

std::vector<std::string> Backward(const char* text, char delimiter)
{
    CCharString source(text);
    CStringTokenizer tok(source, delimiter);
    std::vector<std::string> tokens;
    for (bool ok = tok.Last(); ok; ok = tok.Previous())
        tokens.emplace_back(tok.GetToken().GetCString());
    EXPECT_TRUE(tok.IsDone());
    return tokens;
}

}  // namespace

TEST(StringTokenizer, SplitsTheSameWayInBothDirections)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> tokens;
    };
    // Each delimiter separates two tokens, so n delimiters give n + 1 tokens, empty ones included:
    // ",a,,b," has four commas and five tokens. Only the empty text breaks this pattern, with no
    // token at all.
    const Case cases[] = {
        {",a,,b,", {"", "a", "", "b", ""}},
        {"a,b", {"a", "b"}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {",", {"", ""}},
        {"abc", {"abc"}},
        {"", {}},
        {"one,two,,three", {"one", "two", "", "three"}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Forward(c.text, ','), c.tokens) << "'" << c.text << "'";
        std::vector<std::string> reversed(c.tokens.rbegin(), c.tokens.rend());
        EXPECT_EQ(Backward(c.text, ','), reversed) << "'" << c.text << "'";
    }
}

TEST(StringTokenizer, ChangingDirectionMovesToTheNeighbour)
{
    CCharString source(",a,,b,");
    CStringTokenizer tok(source, ',');

    // The tokens are "", "a", "", "b", "", so one step back from the last lands on "b".
    ASSERT_TRUE(tok.Last());
    ASSERT_TRUE(tok.Previous());
    EXPECT_STREQ(tok.GetCString(), "b");
    ASSERT_TRUE(tok.Next());
    EXPECT_STREQ(tok.GetCString(), "");  // the final empty token
    // An empty token and the end have the same text; only the return value or IsDone tells them
    // apart.
    EXPECT_FALSE(tok.Next());

    CCharString words("x,y,z");
    CStringTokenizer walk(words, ',');
    ASSERT_TRUE(walk.First());
    ASSERT_TRUE(walk.Next());
    ASSERT_TRUE(walk.Next());
    EXPECT_STREQ(walk.GetCString(), "z");
    ASSERT_TRUE(walk.Previous());
    EXPECT_STREQ(walk.GetCString(), "y");
    ASSERT_TRUE(walk.Previous());
    EXPECT_STREQ(walk.GetCString(), "x");
    ASSERT_TRUE(walk.Next());
    EXPECT_STREQ(walk.GetCString(), "y");
}

TEST(StringTokenizer, FinishedWalkStaysFinishedUntilRestarted)
{
    CCharString source("a,b");
    CStringTokenizer tok(source, ',');
    ASSERT_TRUE(tok.First());
    ASSERT_TRUE(tok.Next());
    EXPECT_FALSE(tok.Next());
    // Running off the end is final: Previous does not step back onto "b".
    EXPECT_FALSE(tok.Previous());
    EXPECT_TRUE(tok.IsDone());
    EXPECT_STREQ(tok.GetCString(), "");

    ASSERT_TRUE(tok.Last());
    EXPECT_STREQ(tok.GetCString(), "b");
    EXPECT_FALSE(tok.IsDone());
}

TEST(StringTokenizer, NextWithoutFirstStartsAtTheFirstToken)
{
    CCharString source("ab,c");
    CStringTokenizer tok(source, ',');
    // On a fresh tokenizer Next acts like First, so the first token is not skipped.
    ASSERT_TRUE(tok.Next());
    EXPECT_STREQ(tok.GetCString(), "ab");
}
