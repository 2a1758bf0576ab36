#pragma once
// Plain scalar functions of one and two doubles: the leaves of every function object and formula. They are
// evaluated per sample and per drawn pixel, so they keep no state, never allocate and stay inline.

#include <cmath>
#include <cstdint>

namespace Tarsk::Math
{

// Signatures of the library's functions, as template arguments of the function classes.
using UnaryLibraryFunction = double (*)(double);
using BinaryLibraryFunction = double (*)(double, double);

class FunctionsLibrary
{
public:
    // Unary functions.
    static double Identity(double x) { return x; }
    static double Negate(double x) { return -x; }
    static double Square(double x) { return x * x; }
    static double SquareRoot(double x) { return x < 0.0 ? 0.0 : std::sqrt(x); }
    static double Exp(double x) { return std::exp(x); }
    static double Log(double x) { return std::log(x); }

    // Normalized exponential and logarithmic pairs: each maps [0, 1] onto itself, and its two members are
    // each other's inverse there. The constants are ln(base) and 1/ln(base) for the bases 2, 11, 101, 1001.
    static double NormExp(double x) { return std::exp(x * 0.6931471805599453) - 1.0; }
    static double NormLog(double x) { return std::log(x + 1.0) * 1.4426950408889634; }
    static double NormExp1(double x) { return (std::exp(x * 2.3978952727983707) - 1.0) * 0.1; }
    static double NormLog1(double x) { return std::log(x * 10.0 + 1.0) * 0.4170323914242463; }
    static double NormExp2(double x) { return (std::exp(x * 4.61512051684126) - 1.0) * 0.01; }
    static double NormLog2(double x) { return std::log(x * 100.0 + 1.0) * 0.21667906533553166; }
    static double NormExp3(double x) { return (std::exp(x * 6.90875477931522) - 1.0) * 0.001; }
    static double NormLog3(double x) { return std::log(x * 1000.0 + 1.0) * 0.1447438839476537; }

    // Amplitude ratio to and from decibels.
    static double TodB(double x) { return std::log10(x) * 20.0; }
    static double FromdB(double x) { return std::pow(10.0, x * 0.05); }

    static double Not(double x) { return x == 0.0 ? 1.0 : 0.0; }
    static double Cos(double x) { return std::cos(x); }
    static double Sin(double x) { return std::sin(x); }
    static double Tan(double x) { return std::tan(x); }
    static double Cosh(double x) { return std::cosh(x); }
    static double Sinh(double x) { return std::sinh(x); }
    static double Tanh(double x) { return std::tanh(x); }
    static double Floor(double x) { return std::floor(x); }
    static double Ceil(double x) { return std::ceil(x); }
    // Halves go away from zero; the result is an int32 (INT32_MIN when out of range or NaN).
    static double Round(double x) { return double(TruncateToInt32(x > 0.0 ? x + 0.5 : x - 0.5)); }
    static double Abs(double x) { return std::fabs(x); }

    // Binary functions; a is the first argument.
    static double Average(double a, double b) { return (a + b) * 0.5; }
    // Equal values (0 and -0 included) give the second argument.
    static double Max(double a, double b) { return a > b ? a : b; }
    static double Min(double a, double b) { return a < b ? a : b; }
    static double Sum(double a, double b) { return a + b; }
    static double Difference(double a, double b) { return a - b; }
    static double Product(double a, double b) { return a * b; }
    static double Power(double a, double b) { return std::pow(a, b); }
    static double Division(double a, double b) { return a / b; }
    // The length of the vector (a, b), not a remainder.
    static double Module(double a, double b) { return std::sqrt(b * b + a * a); }
    static double Distance(double a, double b) { return std::fabs(a - b); }
    static double Equality(double a, double b) { return a == b ? 1.0 : 0.0; }
    static double NotEqual(double a, double b) { return a != b ? 1.0 : 0.0; }
    static double LowerThan(double a, double b) { return a < b ? 1.0 : 0.0; }
    static double LowerThanEqual(double a, double b) { return a <= b ? 1.0 : 0.0; }
    static double GreaterThan(double a, double b) { return a > b ? 1.0 : 0.0; }
    static double GreaterThanEqual(double a, double b) { return a >= b ? 1.0 : 0.0; }
    static double And(double a, double b) { return a != 0.0 && b != 0.0 ? 1.0 : 0.0; }
    static double Or(double a, double b) { return a != 0.0 || b != 0.0 ? 1.0 : 0.0; }
    // Integer remainder of the truncated operands, with the sign of the first (-7, 3 gives -1). A divisor
    // whose integer part is 0 gives 0 rather than trapping; -1 gives 0 (and avoids INT32_MIN % -1).
    static double Modulo(double a, double b)
    {
        int32_t divisor = TruncateToInt32(b);
        if (divisor == 0 || divisor == -1)
            return 0.0;
        return double(TruncateToInt32(a) % divisor);
    }
    static double X(double a, double /*b*/) { return a; }
    static double Y(double /*a*/, double b) { return b; }

    // A value to the unit interval of [lo, hi] and back; an empty range never divides.
    static double Normalize(double v, double lo, double hi) { return hi == lo ? v - lo : (v - lo) / (hi - lo); }
    static double Denormalize(double n, double lo, double hi) { return n * (hi - lo) + lo; }

    // Truncation toward zero; a value outside the int32 range (or NaN) gives INT32_MIN, as the processor's
    // conversion does, without the undefined behaviour of a plain cast.
    static int32_t TruncateToInt32(double x)
    {
        if (x > -2147483649.0 && x < 2147483648.0)
            return int32_t(x);
        return INT32_MIN;
    }
};

}  // namespace Tarsk::Math
