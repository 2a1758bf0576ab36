#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Helpers on zero-terminated texts. Every function accepts null texts and out-of-range
// positions and answers 0, false or -1 for them instead of failing.
namespace Tarsk::Core
{

// strlen; 0 for null.
int32_t SafeStrLen(const char* text);

// Two nulls are equal; null differs from every text, the empty one included.
bool StringsEqual(const char* a, const char* b);

// Upper-cases the first char in place.
void CapitalizeFirst(char* text);

// Upper-cases every char in place.
void MakeUpper(char* text);

// First index at or after start (negative counts as 0) holding ch, the terminator's index included;
// -1 when none, for null, or when start is past the length.
int32_t FindChar(const char* text, char ch, int32_t start = 0);

// Index of the first occurrence of pattern at or after start; -1 when none or start is at or past the length.
int32_t FindSubString(const char* text, const char* pattern, int32_t start = 0);

// Length of the run beginning at start that holds none of chars (an offset from start);
// -1 when start is at or past the length.
int32_t FindOneOf(const char* text, const char* chars, int32_t start = 0);

// Last index at or before start holding ch. A start of 0 or less, or one at or past the length,
// searches from the terminator's index. -1 when none or for null.
int32_t ReverseFindChar(const char* text, char ch, int32_t start = 0);

// The value of a hexadecimal digit (either case); -1 for any other char.
int HexDigitValue(char c);

// strtol into value; returns the number of chars consumed (0 for null, value then untouched).
int32_t ParseInt(const char* text, int32_t& value, int32_t base = 10);

// strtod into value; returns the number of chars consumed (0 for null, value then untouched).
int32_t ParseDouble(const char* text, double& value);

// Matches text against a pattern where '*' stands for any run of chars. Text and pattern end at
// their terminator or at their first endMarker char. Without case sensitivity only A-Z fold.
bool WildcardMatch(const char* text, const char* pattern, bool caseSensitive = true, char endMarker = '\0');

// True when the text holds a '*'.
bool HasWildcard(const char* text);

// True when word occurs in text as a whole item of a list separated by separator.
bool ContainsToken(const char* word, const char* text, char separator);

// Cuts a writable zero-terminated text to at most maxBytes bytes, never inside a UTF-8 character: a
// character the limit would split goes whole. Answers true when it cut. Null is left alone.
bool ShortenUtf8(char* text, size_t maxBytes);
bool ShortenUtf8(std::string& text, size_t maxBytes);

}  // namespace Tarsk::Core
