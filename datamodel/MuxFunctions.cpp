/*
 * Reduces the values of one walk to a single double. Every merge function restarts the iterator it
 * is given with First and reads to the end, or to the first failing pair, so the caller need not
 * position it but finds it moved. Two templates hold the loops for extremes and for order checks,
 * and the small lambdas passed to them supply only the comparison. The table ties each attribute
 * text to its function for the two lookups at the end.
 */
#include "datamodel/MuxFunctions.h"

#include <cstring>

namespace Tarsk::DataModel::Objects
{

namespace
{

// The first value is the starting result and keep(value, result) decides each replacement: 3, 7, 5
// with "greater" gives 7. A NaN in first place stays, since every comparison with it is false; a
// later NaN is passed over.
template <class TKeep>
double Extremum(TMuxValuesIterator& values, TKeep keep)
{
    if (!values.First())
        return 0.0;
    double result = values.GetCurrent()->GetValue();
    while (values.Next())
    {
        const double value = values.GetCurrent()->GetValue();
        if (keep(value, result))
            result = value;
    }
    return result;
}

// Stops at the first pair that is out of order.
template <class TInOrder>
double Ordered(TMuxValuesIterator& values, TInOrder inOrder)
{
    if (!values.First())
        return 1.0;
    double previous = values.GetCurrent()->GetValue();
    while (values.Next())
    {
        const double value = values.GetCurrent()->GetValue();
        if (!inOrder(previous, value))
            return 0.0;
        // Only neighbours are compared: 1, 3, 2 with "less" passes 1 and 3, then fails at 3 and 2.
        previous = value;
    }
    return 1.0;
}

struct SNamedMux
{
    const char* name;
    TMuxFunction function;
};

const SNamedMux kMuxFunctions[] = {
    {"max", &MuxMax},        {"min", &MuxMin},         {"mean", &MuxMean},    {"-max", &MuxNegMax},
    {"-min", &MuxNegMin},    {"-mean", &MuxNegMean},   {"<", &MuxLower},      {"<=", &MuxLowerEqual},
    {">", &MuxGreater},      {">=", &MuxGreaterEqual}, {"=", &MuxEqual},
};

}  // namespace

double MuxMax(TMuxValuesIterator& values)
{
    return Extremum(values, [](double value, double kept) { return value > kept; });
}

double MuxMin(TMuxValuesIterator& values)
{
    return Extremum(values, [](double value, double kept) { return value < kept; });
}

double MuxMean(TMuxValuesIterator& values)
{
    if (!values.First())
        return 0.0;
    double sum = 0.0;
    int count = 0;
    do
    {
        sum += values.GetCurrent()->GetValue();
        ++count;
    } while (values.Next());
    // count is at least 1 here because First succeeded.
    return sum / count;
}

double MuxNegMax(TMuxValuesIterator& values) { return -MuxMax(values); }
double MuxNegMin(TMuxValuesIterator& values) { return -MuxMin(values); }
double MuxNegMean(TMuxValuesIterator& values) { return -MuxMean(values); }

double MuxLower(TMuxValuesIterator& values)
{
    return Ordered(values, [](double a, double b) { return a < b; });
}

double MuxLowerEqual(TMuxValuesIterator& values)
{
    // As a negated test this accepts a pair holding a NaN, while the direct comparisons of the
    // other order functions reject it.
    return Ordered(values, [](double a, double b) { return !(a > b); });
}

double MuxGreater(TMuxValuesIterator& values)
{
    return Ordered(values, [](double a, double b) { return a > b; });
}

double MuxGreaterEqual(TMuxValuesIterator& values)
{
    return Ordered(values, [](double a, double b) { return a >= b; });
}

double MuxEqual(TMuxValuesIterator& values)
{
    return Ordered(values, [](double a, double b) { return a == b; });
}

TMuxFunction FindMuxFunction(const char* name)
{
    if (!name)
        return nullptr;
    // Names must match exactly, case included.
    for (const SNamedMux& entry : kMuxFunctions)
        if (std::strcmp(entry.name, name) == 0)
            return entry.function;
    return nullptr;
}

TMuxFunction MuxFunctionFromName(const char* name)
{
    TMuxFunction function = FindMuxFunction(name);
    return function ? function : &MuxMean;
}

}  // namespace Tarsk::DataModel::Objects
