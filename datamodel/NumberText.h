#pragma once
// Number texts of the data model: printing and reading always use the classic "C" locale whatever the
// process locale is, and number formats that come from outside are checked before printf sees them.

#include <cstdint>

namespace Tarsk::DataModel::Objects
{

// The format used wherever a given one cannot be used.
inline constexpr const char* kDefaultNumberFormat = "%.2f";

// True when the format holds exactly one floating-point conversion (e, E, f, F, g, G, a or A, with
// optional flags "-+ #0", a width and a precision of at most three digits each and an optional "l")
// and otherwise only literal text ("%%" included). Anything else (other conversions, "*", "%n",
// length modifiers that change the argument type) could read or write memory and is refused.
bool IsSafeNumberFormat(const char* format);

// Prints value with format in the classic locale into buffer (size chars, always zero-terminated;
// longer output is cut). A format that IsSafeNumberFormat refuses is replaced by kDefaultNumberFormat.
// Answers the length of the text in the buffer.
int32_t PrintNumber(char* buffer, int32_t size, const char* format, double value);

// strtod and strtol in the classic locale: answer the number of chars consumed (leading blanks
// included), 0 for a null text or when nothing could be read; value is written only when something
// was read.
int32_t ReadDouble(const char* text, double& value);
int32_t ReadLong(const char* text, long& value, int base = 10);

}  // namespace Tarsk::DataModel::Objects
