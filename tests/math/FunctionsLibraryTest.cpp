/*
 * Checks the scalar functions used as audio-style building blocks: arithmetic, comparisons,
 * decibels, curves and range mapping. Tables of cases hold plain function pointers with inputs and
 * expected results, and one loop per table calls them and compares through SameBits, so NaN and
 * the sign of zero are part of the contract. Where rounding is unavoidable, the tests use a
 * tolerance or compare with the C library instead. The tests share nothing but the constants and
 * SameBits, so they can run in any order.
 */
#include "math/FunctionsLibrary.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace
{

using Tarsk::Math::FunctionsLibrary;
using Unary = double (*)(double);
using Binary = double (*)(double, double);

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Exact results: compared bit for bit, so that the sign of zero counts too.
bool SameBits(double a, double b)
{
    // NaN is unequal even to itself, so the comparison below would reject an expected NaN. Two
    // NaNs match whatever their sign or payload; a NaN against a number does not.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // The == operator takes 0.0 and -0.0 as equal, so signbit has to tell them apart. Without it,
    // a Negate that returned 0.0 for 0.0 would pass although -0.0 is expected.
    return a == b && std::signbit(a) == std::signbit(b);
}

struct UnaryCase
{
    const char* name;
    Unary f;
    double x;
    double expected;
};

TEST(FunctionsLibrary, UnaryExactValues)
{
    // Round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3, where rounding to even
    // would give 2 and -2. Its result is bound to the int32 range: 3e9, -3e9, NaN and infinity all
    // give -2147483648, the value x86 conversion instructions return for an input that does not
    // fit. Square roots of negative inputs give 0, whereas logarithms of them give NaN. TodB is 20
    // * log10(x), so 10 becomes 20.
    const UnaryCase cases[] = {
        {"Identity", FunctionsLibrary::Identity, -2.5, -2.5},
        {"Negate", FunctionsLibrary::Negate, 3.0, -3.0},
        {"Negate of 0 is -0", FunctionsLibrary::Negate, 0.0, -0.0},
        {"Square", FunctionsLibrary::Square, -3.0, 9.0},
        {"SquareRoot", FunctionsLibrary::SquareRoot, 16.0, 4.0},
        {"SquareRoot below 0", FunctionsLibrary::SquareRoot, -4.0, 0.0},
        {"Exp 0", FunctionsLibrary::Exp, 0.0, 1.0},
        {"Log 1", FunctionsLibrary::Log, 1.0, 0.0},
        {"Log 0", FunctionsLibrary::Log, 0.0, -kInf},
        {"Log of negative", FunctionsLibrary::Log, -1.0, kNaN},
        {"TodB 1", FunctionsLibrary::TodB, 1.0, 0.0},
        {"TodB 0", FunctionsLibrary::TodB, 0.0, -kInf},
        {"TodB 10", FunctionsLibrary::TodB, 10.0, 20.0},
        {"FromdB 0", FunctionsLibrary::FromdB, 0.0, 1.0},
        {"FromdB 20", FunctionsLibrary::FromdB, 20.0, 10.0},
        {"Not 0", FunctionsLibrary::Not, 0.0, 1.0},
        {"Not -0", FunctionsLibrary::Not, -0.0, 1.0},
        {"Not -0.5", FunctionsLibrary::Not, -0.5, 0.0},
        {"Not NaN", FunctionsLibrary::Not, kNaN, 0.0},
        {"Cos 0", FunctionsLibrary::Cos, 0.0, 1.0},
        {"Sin 0", FunctionsLibrary::Sin, 0.0, 0.0},
        {"Tan 0", FunctionsLibrary::Tan, 0.0, 0.0},
        {"Cosh 0", FunctionsLibrary::Cosh, 0.0, 1.0},
        {"Sinh 0", FunctionsLibrary::Sinh, 0.0, 0.0},
        {"Tanh 0", FunctionsLibrary::Tanh, 0.0, 0.0},
        {"Floor", FunctionsLibrary::Floor, -1.5, -2.0},
        {"Ceil", FunctionsLibrary::Ceil, -1.5, -1.0},
        {"Round 0.5", FunctionsLibrary::Round, 0.5, 1.0},
        {"Round -0.5", FunctionsLibrary::Round, -0.5, -1.0},
        {"Round 2.5", FunctionsLibrary::Round, 2.5, 3.0},
        {"Round -2.5", FunctionsLibrary::Round, -2.5, -3.0},
        {"Round 1.49", FunctionsLibrary::Round, 1.49, 1.0},
        {"Round 0", FunctionsLibrary::Round, 0.0, 0.0},
        {"Round 3e9 out of range", FunctionsLibrary::Round, 3e9, -2147483648.0},
        {"Round -3e9 out of range", FunctionsLibrary::Round, -3e9, -2147483648.0},
        {"Round largest int32", FunctionsLibrary::Round, 2147483647.0, 2147483647.0},
        {"Round NaN", FunctionsLibrary::Round, kNaN, -2147483648.0},
        {"Round infinity", FunctionsLibrary::Round, kInf, -2147483648.0},
        {"Abs", FunctionsLibrary::Abs, -2.0, 2.0},
        {"Abs of -0 is 0", FunctionsLibrary::Abs, -0.0, 0.0},
    };
    // EXPECT_PRED2 prints both values when the predicate fails, and the name tells which row it
    // was, since the loop runs on after a failure.
    for (const UnaryCase& c : cases)
        EXPECT_PRED2(SameBits, c.f(c.x), c.expected) << c.name;
}

TEST(FunctionsLibrary, TranscendentalsMatchTheCLibrary)
{
    // The comparison is exact, so a faster approximation in the library would fail here even if it
    // were off by one bit. The inputs keep the results finite, because EXPECT_EQ could not match a
    // NaN.
    for (double x : {-2.0, -0.3, 0.7, 1.9})
    {
        EXPECT_EQ(FunctionsLibrary::Exp(x), std::exp(x));
        EXPECT_EQ(FunctionsLibrary::Cos(x), std::cos(x));
        EXPECT_EQ(FunctionsLibrary::Sin(x), std::sin(x));
        EXPECT_EQ(FunctionsLibrary::Tan(x), std::tan(x));
        EXPECT_EQ(FunctionsLibrary::Cosh(x), std::cosh(x));
        EXPECT_EQ(FunctionsLibrary::Sinh(x), std::sinh(x));
        EXPECT_EQ(FunctionsLibrary::Tanh(x), std::tanh(x));
    }
}

TEST(FunctionsLibrary, DecibelConversions)
{
    // 10^(-6 / 20) = 10^-0.3 = 0.501187, so -6 dB is close to one half but not equal to it. In the
    // other direction, 20 * log10(0.5) = -6.0206.
    EXPECT_NEAR(FunctionsLibrary::FromdB(-6.0), 0.501187, 1e-6);
    EXPECT_NEAR(FunctionsLibrary::FromdB(FunctionsLibrary::TodB(0.25)), 0.25, 1e-12);
    EXPECT_NEAR(FunctionsLibrary::TodB(0.5), -6.0206, 1e-4);
}

TEST(FunctionsLibrary, NormalizedPairsMapTheUnitIntervalAndInvertEachOther)
{
    struct Pair
    {
        const char* name;
        Unary exp;
        Unary log;
        // The base of the curve in the formula below. The four bases less one are 1, 10, 100 and
        // 1000, and that difference is the divisor that brings the end of the curve to 1.
        double base;
    };
    const Pair pairs[] = {
        {"NormExp/NormLog", FunctionsLibrary::NormExp, FunctionsLibrary::NormLog, 2.0},
        {"NormExp1/NormLog1", FunctionsLibrary::NormExp1, FunctionsLibrary::NormLog1, 11.0},
        {"NormExp2/NormLog2", FunctionsLibrary::NormExp2, FunctionsLibrary::NormLog2, 101.0},
        {"NormExp3/NormLog3", FunctionsLibrary::NormExp3, FunctionsLibrary::NormLog3, 1001.0},
    };
    for (const Pair& p : pairs)
    {
        // Zero must come back exactly, since base^0 - 1 cancels without error. At 1 the power and
        // the logarithm may round, so a small tolerance is allowed there.
        EXPECT_EQ(p.exp(0.0), 0.0) << p.name;
        EXPECT_EQ(p.log(0.0), 0.0) << p.name;
        EXPECT_NEAR(p.exp(1.0), 1.0, 1e-15) << p.name;
        EXPECT_NEAR(p.log(1.0), 1.0, 1e-15) << p.name;
        // Both orders are tried, because a wrong constant in one function of a pair shows up as a
        // failed inverse even where the end points are right.
        EXPECT_NEAR(p.log(p.exp(0.5)), 0.5, 1e-14) << p.name;
        EXPECT_NEAR(p.exp(p.log(0.5)), 0.5, 1e-14) << p.name;
        // (base^x - 1) / (base - 1)
        EXPECT_NEAR(p.exp(0.3), (std::pow(p.base, 0.3) - 1.0) / (p.base - 1.0), 1e-14) << p.name;
    }
    // Stronger curvature with a higher index: the midpoint sinks lower.
    EXPECT_GT(FunctionsLibrary::NormExp(0.5), FunctionsLibrary::NormExp1(0.5));
    // At 0.5 the formula reduces to 1 / (sqrt(base) + 1), which gives about 0.414, 0.232, 0.090
    // and 0.031 for the four bases.
    EXPECT_GT(FunctionsLibrary::NormExp1(0.5), FunctionsLibrary::NormExp2(0.5));
    EXPECT_GT(FunctionsLibrary::NormExp2(0.5), FunctionsLibrary::NormExp3(0.5));
}

struct BinaryCase
{
    const char* name;
    Binary f;
    double a;
    double b;
    double expected;
};

// For equal operands Max and Min return the second one, which shows only in the sign of zero:
// Max(0, -0) is -0 and Max(-0, 0) is 0. Swapping the operands of the comparison inside would
// change these rows. Comparisons and logic return 1.0 or 0.0, and a negative operand counts as
// true.
TEST(FunctionsLibrary, BinaryExactValues)
{
    // Modulo works on operands cut to int32, and the remainder takes the sign of the dividend: 7.9
    // and 3.9 become 7 and 3 and give 1, while -7 and 3 give -1. An operand of 3e9 does not fit
    // and becomes -2147483648, whose remainder by 7 is -2. INT32_MIN by -1 has its own row because
    // the quotient overflows and the plain integer operation traps on x86.
    const BinaryCase cases[] = {
        {"Average", FunctionsLibrary::Average, 1.0, 4.0, 2.5},
        {"Max", FunctionsLibrary::Max, 1.0, 4.0, 4.0},
        {"Max of 0 and -0 is -0", FunctionsLibrary::Max, 0.0, -0.0, -0.0},
        {"Max of -0 and 0 is 0", FunctionsLibrary::Max, -0.0, 0.0, 0.0},
        {"Min", FunctionsLibrary::Min, 1.0, 4.0, 1.0},
        {"Min of 0 and -0 is -0", FunctionsLibrary::Min, 0.0, -0.0, -0.0},
        {"Sum", FunctionsLibrary::Sum, 1.5, 2.0, 3.5},
        {"Difference", FunctionsLibrary::Difference, 1.5, 2.0, -0.5},
        {"Product", FunctionsLibrary::Product, 1.5, -2.0, -3.0},
        {"Power", FunctionsLibrary::Power, 2.0, 10.0, 1024.0},
        {"Division", FunctionsLibrary::Division, 3.0, 4.0, 0.75},
        {"Division by 0", FunctionsLibrary::Division, 1.0, 0.0, kInf},
        {"Division 0 by 0", FunctionsLibrary::Division, 0.0, 0.0, kNaN},
        {"Module", FunctionsLibrary::Module, 3.0, 4.0, 5.0},
        {"Distance", FunctionsLibrary::Distance, 2.0, 5.0, 3.0},
        {"Equality equal", FunctionsLibrary::Equality, 2.0, 2.0, 1.0},
        {"Equality 0 and -0", FunctionsLibrary::Equality, 0.0, -0.0, 1.0},
        {"Equality differing", FunctionsLibrary::Equality, 2.0, 3.0, 0.0},
        {"Equality NaN", FunctionsLibrary::Equality, kNaN, kNaN, 0.0},
        {"NotEqual differing", FunctionsLibrary::NotEqual, 2.0, 3.0, 1.0},
        {"NotEqual equal", FunctionsLibrary::NotEqual, 2.0, 2.0, 0.0},
        {"LowerThan", FunctionsLibrary::LowerThan, 1.0, 2.0, 1.0},
        {"LowerThan equal", FunctionsLibrary::LowerThan, 2.0, 2.0, 0.0},
        {"LowerThanEqual equal", FunctionsLibrary::LowerThanEqual, 2.0, 2.0, 1.0},
        {"LowerThanEqual greater", FunctionsLibrary::LowerThanEqual, 3.0, 2.0, 0.0},
        {"GreaterThan", FunctionsLibrary::GreaterThan, 3.0, 2.0, 1.0},
        {"GreaterThan equal", FunctionsLibrary::GreaterThan, 2.0, 2.0, 0.0},
        {"GreaterThanEqual equal", FunctionsLibrary::GreaterThanEqual, 2.0, 2.0, 1.0},
        {"GreaterThanEqual lower", FunctionsLibrary::GreaterThanEqual, 1.0, 2.0, 0.0},
        {"And both non-zero", FunctionsLibrary::And, 2.0, -1.0, 1.0},
        {"And with 0", FunctionsLibrary::And, 0.0, 1.0, 0.0},
        {"Or of zeros", FunctionsLibrary::Or, 0.0, 0.0, 0.0},
        {"Or with one non-zero", FunctionsLibrary::Or, 0.0, 3.0, 1.0},
        {"Modulo 7 3", FunctionsLibrary::Modulo, 7.0, 3.0, 1.0},
        {"Modulo -7 3", FunctionsLibrary::Modulo, -7.0, 3.0, -1.0},
        {"Modulo 7 -3", FunctionsLibrary::Modulo, 7.0, -3.0, 1.0},
        {"Modulo truncates first", FunctionsLibrary::Modulo, 7.9, 3.9, 1.0},
        {"Modulo by -1", FunctionsLibrary::Modulo, 7.0, -1.0, 0.0},
        {"Modulo INT32_MIN by -1", FunctionsLibrary::Modulo, -2147483648.0, -1.0, 0.0},
        {"Modulo out of range operand", FunctionsLibrary::Modulo, 3e9, 7.0, -2.0},
        {"X", FunctionsLibrary::X, 1.0, 2.0, 1.0},
        {"Y", FunctionsLibrary::Y, 1.0, 2.0, 2.0},
    };
    for (const BinaryCase& c : cases)
        EXPECT_PRED2(SameBits, c.f(c.a, c.b), c.expected) << c.name;
}

TEST(FunctionsLibrary, ModuloByAZeroDivisorDoesNotTrap)
{
    // Divisors whose integer part is 0, NaN operands: a plain number comes back.
    for (double divisor : {0.0, -0.0, 0.5, -0.9})
        EXPECT_EQ(FunctionsLibrary::Modulo(5.0, divisor), 0.0) << divisor;
    // Only the absence of NaN is required, so the number that a NaN operand turns into is not
    // fixed by this test.
    EXPECT_FALSE(std::isnan(FunctionsLibrary::Modulo(kNaN, 3.0)));
    EXPECT_FALSE(std::isnan(FunctionsLibrary::Modulo(5.0, kNaN)));
}

TEST(FunctionsLibrary, NormalizeAndDenormalize)
{
    EXPECT_EQ(FunctionsLibrary::Normalize(3.0, 2.0, 4.0), 0.5);
    EXPECT_EQ(FunctionsLibrary::Normalize(5.0, 2.0, 2.0), 3.0);  // empty range: no division
    // An inverted range is divided as it stands: (-1 - 0) / (-2 - 0) = 0.5. Only equal ends skip
    // the division, and then x - min is returned, 5 - 2 = 3 in the line above.
    EXPECT_EQ(FunctionsLibrary::Normalize(-1.0, 0.0, -2.0), 0.5);
    EXPECT_EQ(FunctionsLibrary::Denormalize(0.5, 2.0, 4.0), 3.0);
    // 10.25 / 12 has no exact binary form, so the exact return to 7.25 holds for these numbers and
    // is not promised for others.
    EXPECT_EQ(FunctionsLibrary::Denormalize(FunctionsLibrary::Normalize(7.25, -3.0, 9.0), -3.0, 9.0), 7.25);
}

}  // namespace
