#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "math/formula/FormulaRecognizer.h"
#include "math/formula/FormulaToken.h"

using Tarsk::Math::CFormulaNode;
using Tarsk::Math::CFormulaRecognizer;
namespace FormulaToken = Tarsk::Math::FormulaToken;

namespace
{

// Lisp-style picture of a tree: a leaf is its text, an inner node "(text child ...)".
std::string Picture(CFormulaNode node)
{
    if (node.IsNull())
        return "<null>";
    const char* text = node.GetText();
    std::string result = text != nullptr ? text : "<no text>";
    int count = node.GetChildCount();
    if (count == 0)
        return result;
    result = "(" + result;
    for (int i = 0; i < count; ++i)
        result += " " + Picture(node.GetChild(i));
    return result + ")";
}

// The tree of an accepted text, or "rejected".
std::string Recognize(const char* formula)
{
    CFormulaRecognizer recognizer(formula);
    if (!recognizer.IsAccepted())
        return "rejected";
    return Picture(recognizer.GetRoot());
}

struct TreeCase
{
    const char* formula;
    const char* tree;
};

TEST(FormulaGrammar, TreeShapes)
{
    const TreeCase cases[] = {
        // Precedence and left association at every level, POW included.
        {"1 + 2 * 3", "(+ 1 (* 2 3))"},
        {"2^3^2", "(^ (^ 2 3) 2)"},
        {"-2^2", "(^ (NEGATE 2) 2)"},
        {"2^-2", "(^ 2 (NEGATE 2))"},
        {"10 - 4 - 3", "(- (- 10 4) 3)"},
        {"1 - -2", "(- 1 (NEGATE 2))"},
        {"-(-2)", "(NEGATE (NEGATE 2))"},
        {"not a = b", "(= (not (PARAM a)) (PARAM b))"},
        {"!a", "(! (PARAM a))"},
        {"a < b < c", "(< (< (PARAM a) (PARAM b)) (PARAM c))"},
        {"a or b and c == d", "(or (PARAM a) (and (PARAM b) (== (PARAM c) (PARAM d))))"},
        {"a || b && c != d <= e", "(|| (PARAM a) (&& (PARAM b) (!= (PARAM c) (<= (PARAM d) (PARAM e)))))"},
        {"a <> b", "(<> (PARAM a) (PARAM b))"},
        {"a >= b % 2 / 3", "(>= (PARAM a) (/ (% (PARAM b) 2) 3))"},
        {"(1 + 2) * 3", "(* (+ 1 2) 3)"},
        {"((((7))))", "7"},
        // Calls: the name is the root, arguments in order; f() is a childless name.
        {"min(1, x)", "(min 1 (PARAM x))"},
        {"f()", "f"},
        {"f(-1, not 0, (2))", "(f (NEGATE 1) (not 0) 2)"},
        {"g(f(x))", "(g (f (PARAM x)))"},
        // Keywords only in lower case and only as whole words.
        {"orx + true1 + Or + TRUE", "(+ (+ (+ (PARAM orx) (PARAM true1)) (PARAM Or)) (PARAM TRUE))"},
        {"and.b", "(PARAM and.b)"},
        {"x.y$z * $a * _b", "(* (* (PARAM x.y$z) (PARAM $a)) (PARAM _b))"},
        {"true or false", "(or true false)"},
        {"a or(b)", "(or (PARAM a) (PARAM b))"},
        // Literals are leaves with their text as written.
        {".5", ".5"},
        {"0.25", "0.25"},
        {"'it\\'s \\u00e9\\n'", "'it\\'s \\u00e9\\n'"},
        {"#2024-01-01 12:00#", "#2024-01-01 12:00#"},
        // Whitespace of the five kinds between tokens.
        {"\t1\n+\r2\f", "(+ 1 2)"},
        {"not x", "(not (PARAM x))"},
        {"notx", "(PARAM notx)"},
        // A character that starts no token is reported and skipped, and rejects nothing.
        {"2?", "2"},
        {"2 \xe9+ 3", "(+ 2 3)"},
        {"\v1", "1"},
        // The runtime's recovery skips the failed character and the one that follows it.
        {"a & b", "(PARAM a)"},
        {"'bad \\q escape'", "(PARAM escape)"},
    };
    for (const TreeCase& c : cases)
        EXPECT_EQ(Recognize(c.formula), c.tree) << "formula: " << c.formula;
}

TEST(FormulaGrammar, RejectedTexts)
{
    const char* rejected[] = {
        "",
        " ",
        "\t\n",
        "+1",
        "--2",
        "- -2",
        "not not x",
        "-not x",
        "2x",
        "1e3",
        "5.",
        "1 2",
        "(1",
        "1)",
        "()",
        "f(1,)",
        "f(,1)",
        "1 +",
        "* 2",
        "a b",
        "x(",
        "a & & b",
        "'open",
        "#open",
        "'\\q'",
        "'\\u12G'",
        "\v",
        "#",
    };
    for (const char* formula : rejected)
        EXPECT_EQ(Recognize(formula), "rejected") << "formula: " << formula;
    CFormulaRecognizer none(nullptr);
    EXPECT_FALSE(none.IsAccepted());
    EXPECT_TRUE(none.GetRoot().IsNull());
}

TEST(FormulaGrammar, SyntaxErrorsAreCounted)
{
    CFormulaRecognizer good("a + 1");
    EXPECT_TRUE(good.IsAccepted());
    EXPECT_EQ(good.GetErrorCount(), 0);
    CFormulaRecognizer bad("a + + 1");
    EXPECT_FALSE(bad.IsAccepted());
    EXPECT_GT(bad.GetErrorCount(), 0);
}

TEST(FormulaGrammar, TokenTypesOfNodes)
{
    CFormulaRecognizer recognizer("f(-x, 1.5, 2, true, 'a', #d#) % 2 ^ 1");
    ASSERT_TRUE(recognizer.IsAccepted());
    CFormulaNode root = recognizer.GetRoot();
    EXPECT_EQ(root.GetType(), FormulaToken::Mod);
    CFormulaNode call = root.GetChild(0);
    EXPECT_EQ(call.GetType(), FormulaToken::Ident);
    EXPECT_STREQ(call.GetText(), "f");
    ASSERT_EQ(call.GetChildCount(), 6);
    CFormulaNode negate = call.GetChild(0);
    EXPECT_EQ(negate.GetType(), FormulaToken::Negate);
    EXPECT_STREQ(negate.GetText(), "NEGATE");
    CFormulaNode param = negate.GetChild(0);
    EXPECT_EQ(param.GetType(), FormulaToken::Param);
    EXPECT_STREQ(param.GetText(), "PARAM");
    EXPECT_EQ(param.GetChild(0).GetType(), FormulaToken::Ident);
    EXPECT_EQ(call.GetChild(1).GetType(), FormulaToken::Float);
    EXPECT_EQ(call.GetChild(2).GetType(), FormulaToken::Integer);
    EXPECT_EQ(call.GetChild(3).GetType(), FormulaToken::Boolean);
    EXPECT_EQ(call.GetChild(4).GetType(), FormulaToken::String);
    EXPECT_EQ(call.GetChild(5).GetType(), FormulaToken::DateTime);
    EXPECT_EQ(root.GetChild(1).GetType(), FormulaToken::Pow);
    EXPECT_TRUE(call.GetChild(6).IsNull());
    EXPECT_TRUE(call.GetChild(-1).IsNull());
}

TEST(FormulaGrammar, BytesAboveAsciiAreCharactersNotEncodings)
{
    // Inside a string every byte from 32 to 255 is a character; outside one it starts no token.
    EXPECT_EQ(Recognize("'\xc3\xa9\xff'"), "'\xc3\xa9\xff'");
    EXPECT_EQ(Recognize("\xff\xfe\x80"), "rejected");
    EXPECT_EQ(Recognize("\x01" "1"), "1");
}

TEST(FormulaGrammar, PathologicalNestingIsRejectedWithoutRecursion)
{
    const int kDeep = 100000;
    std::string parens = std::string(kDeep, '(') + "1" + std::string(kDeep, ')');
    EXPECT_EQ(Recognize(parens.c_str()), "rejected");

    std::string calls;
    for (int i = 0; i < kDeep; ++i)
        calls += "f(";
    calls += "1" + std::string(kDeep, ')');
    EXPECT_EQ(Recognize(calls.c_str()), "rejected");

    std::string unbalanced(kDeep, '(');
    EXPECT_EQ(Recognize(unbalanced.c_str()), "rejected");

    // Nesting that a skin may plausibly hold still passes.
    int nesting = CFormulaRecognizer::kMaxNesting;
    std::string fine = std::string(nesting, '(') + "-(1)" + std::string(nesting - 1, ')') + ")";
    EXPECT_EQ(Recognize(fine.c_str()), "rejected");
    fine = std::string(nesting - 1, '(') + "-(1)" + std::string(nesting - 1, ')');
    EXPECT_EQ(Recognize(fine.c_str()), "(NEGATE 1)");
}

TEST(FormulaGrammar, LongOperatorChainsAreBoundedInDepth)
{
    // A chain leans to the left: its tree is as deep as it is long.
    auto chain = [](int operands) {
        std::string text = "1";
        for (int i = 1; i < operands; ++i)
            text += "+1";
        return text;
    };
    std::string ok = chain(CFormulaRecognizer::kMaxTreeDepth);
    CFormulaRecognizer accepted(ok.c_str());
    EXPECT_TRUE(accepted.IsAccepted());
    EXPECT_EQ(CFormulaRecognizer::GetTreeDepth(accepted.GetRoot(), 1 << 30), CFormulaRecognizer::kMaxTreeDepth);

    std::string tooDeep = chain(CFormulaRecognizer::kMaxTreeDepth + 1);
    EXPECT_FALSE(CFormulaRecognizer(tooDeep.c_str()).IsAccepted());
}

TEST(FormulaGrammar, HugeAndTruncatedTextsAreHandled)
{
    std::string huge(1 << 20, ' ');
    huge[0] = '1';
    EXPECT_EQ(Recognize(huge.c_str()), "rejected");
    std::string stray(CFormulaRecognizer::kMaxFormulaLength, '\x01');
    stray[0] = '7';
    EXPECT_EQ(Recognize(stray.c_str()), "7");

    // The text ends at its first zero byte.
    const char withNul[] = "1 + 2\0 + 3";
    EXPECT_EQ(Recognize(withNul), "(+ 1 2)");
    const char cutOperand[] = "1 +\0 2";
    EXPECT_EQ(Recognize(cutOperand), "rejected");
}

// Each thread keeps the runtime's objects between recognitions: nothing of one recognition (errors,
// tokens, tree nodes, texts) may show in the next, however many there are and whatever they were.
TEST(FormulaGrammar, RecognitionsInSequenceMatchFirstRecognitions)
{
    // Clean texts first: a recognition with errors starts the next one afresh.
    const char* formulas[] = {
        "1 + 2 * 3",
        "f(-1, not 0, (2))",
        "'it\\'s \\u00e9\\n'",
        "((((7))))",
        "x.y$z * $a * _b",
        "sin(x * 2 + 1) * max(x, 0.5) - abs(x - 3) / (1 + exp(-x)) + floor(x) % 3 ^ 2 - not (x > 1 and x)",
        "min(1, x)",
        "a + + 1",
        "'open",
        "2 \xe9+ 3",
        "a & b",
        "",
    };
    const size_t kClean = 7;
    // The tree of each formula when it is the first recognition of its thread.
    std::vector<std::string> first;
    for (const char* formula : formulas)
    {
        std::string picture;
        std::thread([&] { picture = Recognize(formula); }).join();
        first.push_back(picture);
    }
    std::vector<std::string> mismatches;
    auto check = [&](int rounds, size_t count) {
        for (int round = 0; round < rounds; ++round)
            for (size_t i = 0; i < count; ++i)
            {
                std::string picture = Recognize(formulas[i]);
                if (picture != first[i] && mismatches.size() < 10)
                    mismatches.push_back(std::to_string(round) + ": " + formulas[i] + " -> " + picture);
            }
    };
    std::thread([&] {
        check(5, std::size(formulas));
        // Enough clean rounds to outgrow every pool of the runtime a few times.
        check(150, kClean);
        check(2, std::size(formulas));
    }).join();
    EXPECT_TRUE(mismatches.empty()) << mismatches.front();
    EXPECT_EQ(first[0], "(+ 1 (* 2 3))");
    EXPECT_EQ(first[kClean], "rejected");
}

TEST(FormulaGrammar, RecognizersAliveTogetherKeepTheirOwnTrees)
{
    CFormulaRecognizer outer("a * (b + 1)");
    {
        CFormulaRecognizer inner("f(x, -2)");
        CFormulaRecognizer bad("1 +");
        EXPECT_FALSE(bad.IsAccepted());
        EXPECT_EQ(Picture(inner.GetRoot()), "(f (PARAM x) (NEGATE 2))");
    }
    EXPECT_EQ(Recognize("c - d"), "(- (PARAM c) (PARAM d))");
    EXPECT_EQ(Picture(outer.GetRoot()), "(* (PARAM a) (+ (PARAM b) 1))");
    EXPECT_EQ(outer.GetErrorCount(), 0);
    CFormulaRecognizer after("a + 1");
    EXPECT_TRUE(after.IsAccepted());
    EXPECT_EQ(after.GetErrorCount(), 0);
}

TEST(FormulaGrammar, ThreadsRecognizeSideBySide)
{
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&results, t] {
            std::string formula = "x" + std::to_string(t) + " + " + std::to_string(t);
            std::string expected = "(+ (PARAM x" + std::to_string(t) + ") " + std::to_string(t) + ")";
            for (int i = 0; i < 200 && results[t].empty(); ++i)
                if (Recognize(formula.c_str()) != expected || (i % 50 == 0 && Recognize("1 +") != "rejected"))
                    results[t] = "mismatch at " + std::to_string(i);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& result : results)
        EXPECT_EQ(result, "");
}

}  // namespace
