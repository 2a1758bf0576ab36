#pragma once
// Number texts of the XML and INI documents: written and read with the classic "C" locale, whatever the
// process's is. Reading skips leading blanks and ignores what follows the number, as a stream extraction
// does, but a text that holds no number at all is a failed read, never a silent 0. Infinities and NaN
// are written as "inf", "-inf", "nan" (or "-nan") and read back as such.

#include <cstdint>
#include <string>

namespace Tarsk::Serialization
{

// False (value untouched) when the text is null or does not start with a number.
bool ParseStoredNumber(const char* text, bool& value);
bool ParseStoredNumber(const char* text, int32_t& value);
bool ParseStoredNumber(const char* text, int64_t& value);
bool ParseStoredNumber(const char* text, float& value);
bool ParseStoredNumber(const char* text, double& value);

// precision <= 0 keeps the stream's default. False when the stream fails.
bool FormatStoredNumber(int32_t value, int precision, std::string& text);
bool FormatStoredNumber(int64_t value, int precision, std::string& text);
bool FormatStoredNumber(double value, int precision, std::string& text);

}  // namespace Tarsk::Serialization
