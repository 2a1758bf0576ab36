#pragma once
// Snapping, rounding, parsing and default printing of parameter values by parameter type.

#include <cstdint>

namespace Tarsk::DataModel::Objects
{

// Parameter types.
enum EParamType : uint32_t
{
    kParamTypeBoolean = 0,
    kParamTypeInteger = 1,  // also enumerations
    kParamTypeReal = 2,
    kParamTypeBoolean2 = 3,  // a second boolean kind (reset triggers)
};

// The type named by a skin's type attribute: "boolean" 0, "integer" and "enumeration" 1, anything
// else (or null) 2.
uint32_t ParamTypeFromName(const char* name);

// "%.0f" for the boolean and integer types, "%.2f" for real and unknown types.
const char* GetDefaultTextFormat(uint32_t type);

// Boolean kinds go to min or max (the exact midpoint gives min, NaN gives min), integers to the nearest
// integer with halves away from zero, other types stay.
double SnapParamValue(uint32_t type, double value, double min, double max);

// A value read from outside (a state, a preset, an undo step) as the descriptor allows it: clamped into
// [min, max] (either order), then snapped as above. The value must be finite.
double ConformParamValue(uint32_t type, double value, double min, double max);

// Rounds to digits significant digits (values below 0.1 keep one fewer, powers of ten aside); digits <= 0
// rounds to the nearest integer, halves away from zero. Zero, NaN and infinities come back unchanged.
double RoundToSignificantDigits(int32_t digits, double value);

// Reads a value as the type wants it: a real number (types 2 and 4 and above), a base-10 integer (1), or
// for the boolean kinds a base-10 integer or exactly "true"/"yes" (1) or "false"/"no" (0). Leading blanks
// are skipped and trailing chars ignored. False (value untouched) for null or unreadable text.
bool ParseParamValue(const char* text, double* value, uint32_t type);

// Prints value with the type's default text format into a new array the caller frees with delete[].
void FormatParamValue(char** text, uint32_t type, double value);

}  // namespace Tarsk::DataModel::Objects
