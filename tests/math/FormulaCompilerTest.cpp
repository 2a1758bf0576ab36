/*
 * Exercises the formula compiler, which turns text into a tree of math objects that the caller
 * owns, or gives null when it refuses the text. The tests take each result into a unique_ptr, then
 * evaluate it against a value worked out by hand, compare its type id, or expect null. Depth is
 * the shared theme of the later tests: Chain writes a long sum together with its expected value,
 * LongestAcceptedChain grows such sums until one is refused, and the longest is then cloned,
 * stored and read back. CWrapped adds nesting around a stored formula, so that the depth of the
 * whole document is tried as well.
 */
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "math/BinaryFunctionsCombination.h"
#include "math/Constant.h"
#include "math/ConstantComposition.h"
#include "math/FunctionsAggregate.h"
#include "math/FunctionsCombination.h"
#include "math/TBinaryFunction.h"
#include "math/TFunction.h"
#include "math/formula/FormulaCompiler.h"
#include "math/formula/FormulaRecognizer.h"
#include "math/MathObjectTypes.h"
#include "core/TypeSerializer.h"
#include "core/XmlDataObject.h"

using namespace Tarsk::Math;
using namespace Tarsk::Serialization;

namespace
{

// NaN compares unequal to everything, itself included, so the loop must recognise this marker with
// std::isnan and not with ==.
constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

// One row of the table below: a text, and either the value it evaluates to or kNull for a refusal.
struct ConstantCase
{
    const char* formula;
    double value;  // kNull: the compile gives null
};

TEST(FormulaCompiler, ConstantFormulas)
{
    // The rows fix precedence and grouping. Equal operators group to the left, powers too: 2^3^2
    // is (2^3)^2 = 64, not 2^9 = 512, and 10 - 4 - 3 is 3. A prefix minus binds tighter than ^, so
    // -2^2 is (-2)^2 = 4. The remainder takes the sign of the dividend, as -7 % 3 = -1 shows.
    // Comparisons and logic give 1 or 0.
    const ConstantCase cases[] = {
        {"1 + 2 * 3", 7.0},
        {"2^3^2", 64.0},
        {"-2^2", 4.0},
        {"10 - 4 - 3", 3.0},
        {"2^-1", 0.5},
        {"1 - -2", 3.0},
        {"-(-2)", 2.0},
        {"true + 1", 2.0},
        {"false", 0.0},
        {"not 0", 1.0},
        {"!2", 0.0},
        {"3 > 2 and 2 > 3", 0.0},
        {"3 > 2 && 3 >= 3", 1.0},
        {"0 or 0 || 1", 1.0},
        {"1 = 1", 1.0},
        {"1 == 2", 0.0},
        {"1 <> 2", 1.0},
        {"1 != 1", 0.0},
        {"2 <= 1", 0.0},
        {"1 < 2", 1.0},
        {"7 % 3", 1.0},
        {"-7 % 3", -1.0},
        {"1 / 4", 0.25},
        {".5 * 4", 2.0},
        {"pi", 3.141592653589793},
        {"exp(0) + log(1)", 1.0},
        {"sqrt(16)", 4.0},
        {"abs(-2.5)", 2.5},
        {"floor(2.5) + ceil(2.5)", 5.0},
        {"round(2.5)", 3.0},
        {"cos(0) + sin(0) + tan(0)", 1.0},
        {"cosh(0) + sinh(0) + tanh(0)", 1.0},
        {"min(3, -1)", -1.0},
        {"max(min(1, 2), 0.5)", 1.0},
        // A stray character is skipped by the lexer and rejects nothing.
        {"2?", 2.0},
        // Rejected by the grammar.
        {"--2", kNull},
        {"2x", kNull},
        {"1e3", kNull},
        {"", kNull},
        {" ", kNull},
        {"+1", kNull},
        {"(1", kNull},
        // Accepted by the grammar, without meaning for the builder.
        {"PI", kNull},
        {"x", kNull},
        {"pi()", kNull},
        {"f()", kNull},
        {"f(1)", kNull},
        {"min(1, 2, 3)", kNull},
        {"if(1, 2, 3)", kNull},
        {"max(1)", kNull},
        {"sin(1, 2)", kNull},
        {"'s'", kNull},
        {"#2024-01-01#", kNull},
        {"1 + 's'", kNull},
        {"sin('s')", kNull},
        {"min(1, #d#)", kNull},
    };
    for (const ConstantCase& c : cases)
    {
        std::unique_ptr<IConstant> constant(CFormulaCompiler::CompileConstant(c.formula));
        // A refusal is checked and the row left here, because the lines below dereference the
        // pointer.
        if (std::isnan(c.value))
        {
            EXPECT_EQ(constant, nullptr) << "formula: " << c.formula;
            continue;
        }
        // ASSERT ends the whole test at the first formula that is unexpectedly refused, since
        // evaluating a null result would crash the run; the message names the formula.
        ASSERT_NE(constant, nullptr) << "formula: " << c.formula;
        EXPECT_DOUBLE_EQ(constant->Evaluate(), c.value) << "formula: " << c.formula;
    }
    EXPECT_EQ(CFormulaCompiler::CompileConstant(nullptr), nullptr);
}

TEST(FormulaCompiler, PiIsExact)
{
    std::unique_ptr<IConstant> pi(CFormulaCompiler::CompileConstant("pi"));
    ASSERT_NE(pi, nullptr);
    // EXPECT_DOUBLE_EQ accepts a difference of up to 4 units in the last place, so the bits are
    // compared to demand the very double nearest to pi. memcpy reads them without breaking the
    // aliasing rules.
    double value = pi->Evaluate();
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    EXPECT_EQ(bits, 0x400921FB54442D18ULL);
}

TEST(FormulaCompiler, NumbersIgnoreTheProcessLocale)
{
    // A locale with a decimal comma must not change how "2.5" reads.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the pointer refers to.
    std::string saved = previous != nullptr ? previous : "C";
    // The second locale is tried only if the first is not installed. A failed setlocale leaves the
    // locale as it was, so the skip has nothing to restore.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    std::unique_ptr<IConstant> constant(CFormulaCompiler::CompileConstant("2.5 + .25"));
    // Restored before the assertions: a failing ASSERT returns at once and would leave the decimal
    // comma in force for the tests that follow in this process.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_NE(constant, nullptr);
    EXPECT_DOUBLE_EQ(constant->Evaluate(), 2.75);
}

TEST(FormulaCompiler, OneObjectPerNodeOfTheRightKind)
{
    std::unique_ptr<IConstant> sum(CFormulaCompiler::CompileConstant("1 + 2"));
    ASSERT_NE(sum, nullptr);
    EXPECT_STREQ(sum->GetTypeId(), CConstantsCombination::kTypeId);
    std::unique_ptr<IConstant> negated(CFormulaCompiler::CompileConstant("-2"));
    ASSERT_NE(negated, nullptr);
    EXPECT_STREQ(negated->GetTypeId(), CConstantComposition::kTypeId);
    // Parentheses group without adding a node: (2) gives the plain constant itself.
    std::unique_ptr<IConstant> number(CFormulaCompiler::CompileConstant("(2)"));
    ASSERT_NE(number, nullptr);
    EXPECT_STREQ(number->GetTypeId(), CConstant::kTypeId);

    // No folding: 2 + 3 of a curve is a combination of two constant curves.
    std::unique_ptr<IFunction> curve(CFormulaCompiler::CompileFunction("2 + 3", "x"));
    ASSERT_NE(curve, nullptr);
    EXPECT_STREQ(curve->GetTypeId(), CFunctionsCombination::kTypeId);
    auto* combination = dynamic_cast<CFunctionsCombination*>(curve.get());
    ASSERT_NE(combination, nullptr);
    EXPECT_STREQ(combination->GetFunc1()->GetTypeId(), CConstantFunction::kTypeId);
    EXPECT_STREQ(combination->GetFunc2()->GetTypeId(), CConstantFunction::kTypeId);
    // Neither operand depends on the variable, so the sum is 5 wherever it is evaluated.
    for (double x : {-1e9, 0.0, 7.0})
        EXPECT_EQ(curve->Evaluate(x), 5.0);

    // A prefix operator on a curve is a composition applying the operand first.
    std::unique_ptr<IFunction> negatedCurve(CFormulaCompiler::CompileFunction("-sqrt(x)", "x"));
    ASSERT_NE(negatedCurve, nullptr);
    EXPECT_STREQ(negatedCurve->GetTypeId(), CFunctionsComposition::kTypeId);
    // Operand first: sqrt(9) = 3, then the negation gives -3. The other order would take the root
    // of -9.
    EXPECT_DOUBLE_EQ(negatedCurve->Evaluate(9.0), -3.0);
}

TEST(FormulaCompiler, FunctionsOfOneVariable)
{
    std::unique_ptr<IFunction> square(CFormulaCompiler::CompileFunction("x * x", "x"));
    ASSERT_NE(square, nullptr);
    EXPECT_DOUBLE_EQ(square->Evaluate(3.0), 9.0);

    // A dot is part of the name, so gain.db is one variable. At 3 the result is 9 - max(3, 1) = 6;
    // at 0.5 it is 0.25 - max(0.5, 1) = -0.75, which takes the other branch of max.
    std::unique_ptr<IFunction> named(CFormulaCompiler::CompileFunction("gain.db ^ 2 - max(gain.db, 1)", "gain.db"));
    ASSERT_NE(named, nullptr);
    EXPECT_DOUBLE_EQ(named->Evaluate(3.0), 6.0);
    EXPECT_DOUBLE_EQ(named->Evaluate(0.5), -0.75);

    // "pi" wins over a variable of that name.
    std::unique_ptr<IFunction> pi(CFormulaCompiler::CompileFunction("pi", "pi"));
    ASSERT_NE(pi, nullptr);
    EXPECT_STREQ(pi->GetTypeId(), CConstantFunction::kTypeId);
    EXPECT_DOUBLE_EQ(pi->Evaluate(1.0), 3.141592653589793);

    // Names must match the declared variable exactly, case included. A null or empty variable name
    // is refused even when the formula itself is well formed, and so is a call of an unknown
    // function.
    EXPECT_EQ(CFormulaCompiler::CompileFunction("y", "x"), nullptr);
    EXPECT_EQ(CFormulaCompiler::CompileFunction("X", "x"), nullptr);
    EXPECT_EQ(CFormulaCompiler::CompileFunction("sin(x)", nullptr), nullptr);
    EXPECT_EQ(CFormulaCompiler::CompileFunction("x", ""), nullptr);
    EXPECT_EQ(CFormulaCompiler::CompileFunction(nullptr, "x"), nullptr);
    EXPECT_EQ(CFormulaCompiler::CompileFunction("g(x)", "x"), nullptr);
}

// A builder of two variables, used here on its own (the compile operations only use it parametrized).
TEST(FormulaCompiler, BinaryBuilderMapsItsVariables)
{
    // One builder serves three compiles in a row, the last of them refused, so nothing from an
    // earlier formula may carry over into the next.
    CBinaryFunctionFormulaBuilder builder;
    std::unique_ptr<IBinaryFunction> surface(CFormulaCompiler::CompileWithBuilder<IBinaryFunction>(builder, "x - 2 * y"));
    ASSERT_NE(surface, nullptr);
    EXPECT_STREQ(surface->GetTypeId(), CBinaryFunctionsCombination::kTypeId);
    // 10 - 2 * 3 = 4. Swapping the two variables would give 3 - 20 = -17, so the value also proves
    // which argument is x.
    EXPECT_DOUBLE_EQ(surface->Evaluate(10.0, 3.0), 4.0);
    EXPECT_DOUBLE_EQ(std::unique_ptr<IBinaryFunction>(CFormulaCompiler::CompileWithBuilder<IBinaryFunction>(
                                                          builder, "-abs(y) + pi * 0"))
                         ->Evaluate(1.0, -4.0),
                     -4.0);
    EXPECT_EQ(CFormulaCompiler::CompileWithBuilder<IBinaryFunction>(builder, "z"), nullptr);
}

TEST(FormulaCompiler, DeletingTreesLeavesSharedInstancesUsable)
{
    // Each round builds, clones and deletes a tree with the same operators. If deleting a tree
    // also destroyed an operator object that others share, a later round or the calls after the
    // loop would meet it.
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<IFunction> f(CFormulaCompiler::CompileFunction("-abs(x) + min(x, 1) * not x", "x"));
        ASSERT_NE(f, nullptr);
        // At -2: -2 + min(-2, 1) * 0 = -2, as "not" of a nonzero value is 0. At 0 "not" gives 1
        // but min gives 0, and at 3 the sum is -3 + 1 * 0.
        EXPECT_DOUBLE_EQ(f->Evaluate(-2.0), -2.0);
        EXPECT_DOUBLE_EQ(f->Evaluate(0.0), 0.0 + 0.0 * 1.0);
        EXPECT_DOUBLE_EQ(f->Evaluate(3.0), -3.0);
        std::unique_ptr<IFunction> clone(f->Clone());
        // The original goes first, so the clone must evaluate without any node that the original
        // owned.
        f.reset();
        EXPECT_DOUBLE_EQ(clone->Evaluate(-2.0), -2.0);
    }
    // The shared operators are called directly once the trees and clones are gone.
    EXPECT_DOUBLE_EQ(GetSum()->Evaluate(1.0, 2.0), 3.0);
    EXPECT_DOUBLE_EQ(GetNegate()->Evaluate(2.0), -2.0);
    EXPECT_DOUBLE_EQ(GetIdentity()->Evaluate(5.0), 5.0);
    EXPECT_DOUBLE_EQ(GetMin()->Evaluate(1.0, 2.0), 1.0);
}

// The first two operands sit deepest; numbers there keep the tree exactly as deep as the chain is long.
std::string Chain(int operands, double x, double& value)
{
    // Operands after the first alternate between " - 1" and " + x". Chain(4, 2.5, value) returns
    // "1 - 1 + x - 1" and sets value to 1 - 1 + 2.5 - 1 = 1.5. The text does not depend on the
    // argument x, only the value does. The value is summed from left to right, the order in which
    // the compiled tree evaluates, so rounding agrees.
    std::string text = "1";
    value = 1.0;
    for (int i = 1; i < operands; ++i)
    {
        text += (i % 2 != 0) ? " - 1" : " + x";
        value += (i % 2 != 0) ? -1.0 : x;
    }
    return text;
}

// The longest chain the compiler accepts: every longer one is refused.
int LongestAcceptedChain()
{
    // Chain needs somewhere to put its value; here only its text matters.
    double value = 0.0;
    int operands = 1;
    while (operands < CFormulaRecognizer::kMaxTreeDepth)
    {
        // Tries one operand more than the count known to work, so operands holds the last accepted
        // length when the loop stops. The limit in the loop condition ends the search even if
        // nothing is refused.
        std::unique_ptr<IFunction> f(CFormulaCompiler::CompileFunction(Chain(operands + 1, 0.0, value).c_str(), "x"));
        if (!f)
            break;
        ++operands;
    }
    return operands;
}

TEST(FormulaCompiler, LongChainsCompileUpToTheStoredDepthBound)
{
    const int longest = LongestAcceptedChain();
    // The stored form takes two levels per operator; the bound leaves room for a few dozen operands.
    EXPECT_GE(longest, 35);
    double expected = 0.0;
    std::string text = Chain(longest, 2.5, expected);
    std::unique_ptr<IFunction> deepest(CFormulaCompiler::CompileFunction(text.c_str(), "x"));
    ASSERT_NE(deepest, nullptr);
    EXPECT_DOUBLE_EQ(deepest->Evaluate(2.5), expected);
    EXPECT_LE(CFormulaCompiler::GetStoredDepth(*deepest, 1000), CFormulaCompiler::kMaxStoredDepth);
    std::unique_ptr<IFunction> clone(deepest->Clone());
    deepest.reset();
    EXPECT_DOUBLE_EQ(clone->Evaluate(2.5), expected);

    // Longer chains are refused by every compile operation, up to the recognizer's own bound.
    for (int operands : {longest + 1, longest + 20, CFormulaRecognizer::kMaxTreeDepth})
    {
        // Overwrites expected as well, which is no longer needed by now.
        text = Chain(operands, 2.5, expected);
        EXPECT_EQ(std::unique_ptr<IFunction>(CFormulaCompiler::CompileFunction(text.c_str(), "x")), nullptr)
            << operands;
        EXPECT_EQ(std::unique_ptr<TIParametrizedFunction<IFunction>>(
                      CFormulaCompiler::CompileParametrizedFunction(text.c_str(), "x")),
                  nullptr)
            << operands;
    }
}

// A writer that nests its member under a number of wrapper objects, as the documents that hold a formula do.
class CWrapped : public virtual ISerializable
{
public:
    // Owns neither pointer. function is used for writing and may be null in a reader; read is the
    // address of the caller's pointer, which receives the object read.
    CWrapped(int levels, const IFunction* function, IFunction** read) : m_levels(levels), m_function(function), m_read(read) {}
    bool Serialize(IWriteDataStream& stream) const override
    {
        // Level 0 holds the function under "f"; each higher level holds a copy of this object, one
        // level lower, under "w". With m_levels 2 the members nest as w, w, f.
        if (m_levels == 0)
        {
            const CTypeSerializer writer(m_function);
            return stream.WriteObject("f", writer);
        }
        const CWrapped inner(m_levels - 1, m_function, m_read);
        return stream.WriteObject("w", inner);
    }
    bool DeSerialize(const IReadDataStream& stream) override
    {
        // Must follow the same names and the same number of levels as Serialize, so a reader needs
        // the levels value that the writer had.
        if (m_levels == 0)
        {
            TRuntimeDeSerializer<IFunction> reader(m_read);
            return stream.ReadObject("f", reader);
        }
        // The inner object passes on the same m_read, so the function found at the bottom reaches
        // the caller's pointer directly.
        CWrapped inner(m_levels - 1, m_function, m_read);
        return stream.ReadObject("w", inner);
    }

private:
    int m_levels;
    const IFunction* m_function;
    IFunction** m_read;
};

// The deepest formula the compiler accepts is stored and read back through an XML file, also beneath as many
// levels of other objects as the documents leave it.
TEST(FormulaCompiler, TheDeepestAcceptedFormulaRoundTripsThroughAnXmlFile)
{
    RegisterMathObjectTypes();
    const int longest = LongestAcceptedChain();
    double expected = 0.0;
    const std::string text = Chain(longest, 1.75, expected);
    std::unique_ptr<IFunction> deepest(CFormulaCompiler::CompileFunction(text.c_str(), "x"));
    ASSERT_NE(deepest, nullptr);

    // mkdtemp replaces the X characters in place, so this has to be a writable array; afterwards
    // it holds the real folder name.
    char folder[] = "/tmp/formula_xml_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/formula.xml";
    // The root and the member "formula" are two levels; the wrappers fill the rest of what the documents
    // may put around a formula.
    const int headroom = kMaxXmlElementDepth - CFormulaCompiler::kMaxStoredDepth - 2;
    for (int levels : {0, headroom})
    {
        SCOPED_TRACE(levels);
        CXmlDataObject xml("Root");
        // Starts null in each pass, so a read that produces nothing is caught by the assertion on
        // back. The writer is given its address too but does not use it.
        IFunction* read = nullptr;
        CWrapped writer(levels, deepest.get(), &read);
        ASSERT_TRUE(xml.WriteObject("formula", writer));
        ASSERT_TRUE(xml.SaveFile(path.c_str()));

        // A second, empty document, so that the function can come only from the file.
        CXmlDataObject loaded("Root");
        ASSERT_TRUE(loaded.LoadFile(path.c_str()));
        CWrapped reader(levels, nullptr, &read);
        // EXPECT rather than ASSERT: the test goes on to take ownership of whatever was read, even
        // when the read reports failure.
        EXPECT_TRUE(loaded.ReadObject("formula", reader));
        std::unique_ptr<IFunction> back(read);
        ASSERT_NE(back, nullptr);
        for (double x : {-3.0, 0.0, 1.75, 10.0})
        {
            double value = 0.0;
            // Called for its value at this x; the returned text is dropped. The text compiled
            // above is the same for every x.
            Chain(longest, x, value);
            EXPECT_DOUBLE_EQ(back->Evaluate(x), value) << x;
        }
    }
    // rmdir removes only an empty folder, so the file goes first.
    std::remove(path.c_str());
    rmdir(folder);
}

// Outside input must never crash, overflow the stack or leak, whatever the compile operation.
TEST(FormulaCompiler, BadInputGivesNullOrAValue)
{
    const int kDeep = 100000;
    // Balanced and meaningful, a plain 1 within 100000 pairs of parentheses, so its nesting is
    // what is tried.
    std::string parens = std::string(kDeep, '(') + "1" + std::string(kDeep, ')');
    std::string calls;
    for (int i = 0; i < kDeep; ++i)
        calls += "sin(";
    calls += "x" + std::string(kDeep, ')');
    std::string negations;
    // Each minus gets its own parenthesis, because the grammar already refuses two in a row, as in
    // --2.
    for (int i = 0; i < kDeep; ++i)
        negations += "-(";
    negations += "1" + std::string(kDeep, ')');
    std::string megabyte;
    // The piece is 8 characters long, so 131072 of them make exactly 1048576 characters; the
    // closing 1 completes the last product.
    while (megabyte.size() < (1u << 20))
        megabyte += "x + 1 * ";
    megabyte += "1";
    // A 1 followed by 1048575 spaces: long input without any nesting.
    std::string spaces(1u << 20, ' ');
    spaces[0] = '1';
    std::string highBytes;
    // The bytes 128 to 255 alone. Stray ones are skipped, which leaves no formula at all.
    for (int c = 128; c < 256; ++c)
        highBytes += char(c);
    const char withNul[] = "x + 1\0 + y";

    const std::string rejected[] = {parens, calls, negations, megabyte, spaces, highBytes, "'\xe9'"};
    for (const std::string& input : rejected)
    {
        // The inputs that use x have no meaning as constants in any case; for those, the compiles
        // that declare x are the ones that try depth and size. The unique_ptr frees a result that
        // should not have been there.
        EXPECT_EQ(std::unique_ptr<IConstant>(CFormulaCompiler::CompileConstant(input.c_str())), nullptr);
        EXPECT_EQ(std::unique_ptr<IFunction>(CFormulaCompiler::CompileFunction(input.c_str(), "x")), nullptr);
        EXPECT_EQ(std::unique_ptr<TIParametrizedFunction<IBinaryFunction>>(
                      CFormulaCompiler::CompileParametrizedBinaryFunction(input.c_str(), "x", "y")),
                  nullptr);
    }

    // The bytes after a zero are not part of the formula.
    std::unique_ptr<IFunction> cut(CFormulaCompiler::CompileFunction(withNul, "x"));
    ASSERT_NE(cut, nullptr);
    // Only "x + 1" is read, giving 3 at 2. Had the rest counted, the undeclared y would have made
    // the result null.
    EXPECT_DOUBLE_EQ(cut->Evaluate(2.0), 3.0);
    // Stray high bytes between tokens are skipped.
    std::unique_ptr<IConstant> sum(CFormulaCompiler::CompileConstant("1 + \xff\xfe 2"));
    ASSERT_NE(sum, nullptr);
    EXPECT_DOUBLE_EQ(sum->Evaluate(), 3.0);
    // The hex escape ends before the x, which is no hex digit, so the text is one stray byte
    // followed by the variable.
    std::unique_ptr<IFunction> stray(CFormulaCompiler::CompileFunction("\x80x", "x"));
    ASSERT_NE(stray, nullptr);
    EXPECT_DOUBLE_EQ(stray->Evaluate(4.0), 4.0);
}

}  // namespace
