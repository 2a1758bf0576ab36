/*
 * Holds the rules that depend on a parameter's type: its name, its default format, snapping, and
 * conversion from and to text. Boolean and integer types print without decimals, and a type not
 * named in a switch is handled as a real. ConformParamValue limits a value and passes it on to
 * SnapParamValue, which rounds integers through RoundToSignificantDigits. The functions share no
 * state.
 */
#include "datamodel/ParamValueHelpers.h"

#include <cmath>
#include <cstring>

#include "core/CStringFunctions.h"
#include "datamodel/NumberText.h"

namespace Tarsk::DataModel::Objects
{

uint32_t ParamTypeFromName(const char* name)
{
    if (Core::StringsEqual(name, "boolean"))
        return kParamTypeBoolean;
    if (Core::StringsEqual(name, "integer") || Core::StringsEqual(name, "enumeration"))
        return kParamTypeInteger;
    return kParamTypeReal;
}

const char* GetDefaultTextFormat(uint32_t type)
{
    switch (type)
    {
    case kParamTypeBoolean:
    case kParamTypeInteger:
    case kParamTypeBoolean2:
        return "%.0f";
    default:
        return "%.2f";
    }
}

double SnapParamValue(uint32_t type, double value, double min, double max)
{
    switch (type)
    {
    case kParamTypeBoolean:
    case kParamTypeBoolean2:
        // The exact middle goes to min: between 0 and 1, 0.5 gives 0 and 0.51 gives 1. A NaN value
        // fails the comparison and gives min as well.
        return value - min > (max - min) * 0.5 ? max : min;
    case kParamTypeInteger:
        return RoundToSignificantDigits(-1, value);
    default:
        return value;
    }
}

double ConformParamValue(uint32_t type, double value, double min, double max)
{
    // The bounds std::fmin and std::fmax give; a pair in order (as descriptors give them) without the calls,
    // which stay for the others: NaNs, and zeros of both signs, where compilers differ.
    const bool ordered = min < max;
    // Bounds in reverse order work too: 5 between 10 and 0 stays 5.
    const double low = ordered ? min : std::fmin(min, max);
    const double high = ordered ? max : std::fmax(min, max);
    if (value < low)
        value = low;
    else if (value > high)
        value = high;
    return SnapParamValue(type, value, low, high);
}

double RoundToSignificantDigits(int32_t digits, double value)
{
    // Zero equals its own negative and leaves here, since its logarithm below would be infinite.
    if (value == -value || !std::isfinite(value))
        return value;
    // Mirroring sends halves away from zero: -2.5 with 0 digits gives -3.
    if (value < 0)
        return -RoundToSignificantDigits(digits, -value);
    if (digits <= 0)
        return std::floor(value + 0.5);
    // m moves the wanted digits in front of the point: 1234.5 with 3 digits has a log10 of about
    // 3.09, so m = 3 - 4 = -1 and f = 0.1; 123.45 rounds to 123, which gives 1230.
    double m = digits - std::trunc(std::log10(value) + 1);
    double f = std::pow(10.0, m);
    double scaled = value * f;
    // Far below the smallest normal number or with absurd digit counts the scale overflows: nothing
    // sensible can be rounded there, so the value stays.
    if (!std::isfinite(scaled) || f == 0)
        return value;
    return std::floor(scaled + 0.5) / f;
}

bool ParseParamValue(const char* text, double* value, uint32_t type)
{
    if (!text || !value)
        return false;
    switch (type)
    {
    case kParamTypeInteger:
    case kParamTypeBoolean:
    case kParamTypeBoolean2:
    {
        // A number is tried before the words, and a boolean takes it as it stands: "2" gives 2.
        // The words below must match in case.
        long n = 0;
        if (ReadLong(text, n, 10) > 0)
        {
            *value = static_cast<double>(n);
            return true;
        }
        if (type == kParamTypeInteger)
            return false;
        if (std::strcmp(text, "true") == 0 || std::strcmp(text, "yes") == 0)
        {
            *value = 1;
            return true;
        }
        if (std::strcmp(text, "false") == 0 || std::strcmp(text, "no") == 0)
        {
            *value = 0;
            return true;
        }
        return false;
    }
    default:
    {
        double x = 0;
        if (ReadDouble(text, x) == 0)
            return false;
        *value = x;
        return true;
    }
    }
}

void FormatParamValue(char** text, uint32_t type, double value)
{
    if (!text)
        return;
    // The longest "%.2f" text of a finite double has 313 characters, so the buffer holds it.
    char buffer[512];
    int32_t length = PrintNumber(buffer, sizeof buffer, GetDefaultTextFormat(type), value);
    *text = new char[length + 1];
    std::memcpy(*text, buffer, static_cast<size_t>(length) + 1);
}

}  // namespace Tarsk::DataModel::Objects
