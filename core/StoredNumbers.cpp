#include "core/StoredNumbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <limits>
#include <locale>
#include <sstream>
#include <type_traits>

namespace Tarsk::Serialization
{

namespace
{

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool StartsWithWord(const char* text, const char* word)
{
    for (; *word; ++text, ++word)
        if (Lower(*text) != *word)
            return false;
    return true;
}

const char* SkipBlanks(const char* text)
{
    while (IsBlank(*text))
        ++text;
    return text;
}

// An optional sign and then a digit (or, for real numbers, a point and a digit).
bool StartsWithNumber(const char* text, bool real)
{
    if (*text == '+' || *text == '-')
        ++text;
    if (IsDigit(*text))
        return true;
    return real && *text == '.' && IsDigit(text[1]);
}

template <typename T>
bool Extract(const char* text, T& value)
{
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    T parsed{};
    stream >> parsed;
    // A number out of range stores the stream's saturated result.
    value = parsed;
    return true;
}

// A text that is one plain decimal number and nothing else, read without a stream; null for any other text
// (a sign '+', trailing characters, a value out of range, a subnormal one), which goes through the stream.
// Both round the same way, so the value is the stream's.
template <typename T>
bool ExtractPlain(const char* text, T& value)
{
    if (*text == '+')
        return false;
    const char* end = text + std::strlen(text);
    T parsed{};
    const std::from_chars_result result = std::from_chars(text, end, parsed);
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    if constexpr (std::is_floating_point_v<T>)
    {
        if (parsed != 0 && !std::isnormal(parsed))
            return false;
    }
    value = parsed;
    return true;
}

template <typename T>
bool ParseInteger(const char* text, T& value)
{
    if (text == nullptr)
        return false;
    text = SkipBlanks(text);
    if (!StartsWithNumber(text, false))
        return false;
    if constexpr (!std::is_same_v<T, bool>)
    {
        if (ExtractPlain(text, value))
            return true;
    }
    return Extract(text, value);
}

// "inf", "infinity" and "nan" (also "nan(...)"), in any case and with an optional sign.
template <typename T>
bool ParseNonFinite(const char* text, T& value)
{
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    if (StartsWithWord(text, "inf"))
    {
        value = negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        return true;
    }
    if (StartsWithWord(text, "nan"))
    {
        const T nan = std::numeric_limits<T>::quiet_NaN();
        value = negative ? -nan : nan;
        return true;
    }
    return false;
}

// A text that is only a short run of decimal digits after an optional '-': the value exactly (whole
// numbers below 10^15 are exact in a double, and in a float whatever the rounding, as the stream's), or
// false for any other text.
template <typename T>
bool ExtractWholeNumber(const char* text, T& value)
{
    constexpr int kMaxDigits = 15;
    const bool negative = *text == '-';
    const char* p = negative ? text + 1 : text;
    uint64_t whole = 0;
    int digits = 0;
    for (; IsDigit(*p); ++p, ++digits)
    {
        if (digits == kMaxDigits)
            return false;
        whole = whole * 10 + uint64_t(*p - '0');
    }
    if (digits == 0 || *p != '\0')
        return false;
    const double magnitude = static_cast<double>(whole);
    value = static_cast<T>(negative ? -magnitude : magnitude);
    return true;
}

template <typename T>
bool ParseReal(const char* text, T& value)
{
    if (text == nullptr)
        return false;
    text = SkipBlanks(text);
    if (ExtractWholeNumber(text, value))
        return true;
    if (ParseNonFinite(text, value))
        return true;
    if (!StartsWithNumber(text, true))
        return false;
    if (ExtractPlain(text, value))
        return true;
    return Extract(text, value);
}

// What a stream in the classic locale prints ("%g" with the stream's precision, 6 unless a positive one is
// given; integers in decimal), without building a stream and its locale for every number.
// printf follows the thread's locale, which a host may have set to one with a decimal comma: the text must
// not, so the classic locale is put in place for the call (a per-thread switch, nothing global).
class CClassicNumericLocale
{
public:
    CClassicNumericLocale() : m_previous(Classic() ? uselocale(Classic()) : nullptr) {}
    ~CClassicNumericLocale()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    CClassicNumericLocale(const CClassicNumericLocale&) = delete;
    CClassicNumericLocale& operator=(const CClassicNumericLocale&) = delete;

private:
    static locale_t Classic()
    {
        static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return classic;
    }
    locale_t m_previous;
};

// A whole number of at most 15 digits and fewer digits than the precision, as "%.*g" prints it: its
// digits, a sign for negative numbers and for negative zero. False for any other value.
bool FormatWholeNumber(double value, int precision, std::string& text)
{
    constexpr double kLimit = 1e15;
    if (!(value > -kLimit && value < kLimit))
        return false;
    const auto whole = static_cast<int64_t>(value);
    if (static_cast<double>(whole) != value)
        return false;
    const uint64_t magnitude = whole < 0 ? uint64_t(0) - uint64_t(whole) : uint64_t(whole);
    if (precision < 15)
    {
        uint64_t limit = 1;
        for (int i = 0; i < precision; ++i)
            limit *= 10;
        if (magnitude >= limit)
            return false;
    }
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* p = end;
    uint64_t rest = magnitude;
    do
    {
        *--p = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (std::signbit(value))
        *--p = '-';
    text.assign(p, end);
    return true;
}

bool FormatDouble(double value, int precision, std::string& text)
{
    if (FormatWholeNumber(value, precision > 0 ? precision : 6, text))
        return true;
    // to_chars prints a finite value as "%.*g" does in the classic locale, without the locale switch.
    if (std::isfinite(value))
    {
        char buffer[64];
        const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                                          std::chars_format::general, precision > 0 ? precision : 6);
        if (result.ec == std::errc())
        {
            text.assign(buffer, result.ptr);
            return true;
        }
    }
    const CClassicNumericLocale classic;
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%.*g", precision > 0 ? precision : 6, value);
    if (length < 0)
        return false;
    if (size_t(length) < sizeof buffer)
    {
        text.assign(buffer, size_t(length));
        return true;
    }
    // A precision far above what a double holds: print into a buffer of the right size.
    std::string wide(size_t(length) + 1, '\0');
    std::snprintf(wide.data(), wide.size(), "%.*g", precision, value);
    wide.resize(size_t(length));
    text.swap(wide);
    return true;
}

bool FormatInteger(long long value, std::string& text)
{
    char buffer[32];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (result.ec != std::errc())
        return false;
    text.assign(buffer, result.ptr);
    return true;
}

}  // namespace

bool ParseStoredNumber(const char* text, bool& value)
{
    // "1" is true and "0" false; other numbers read as a stream extraction reads them.
    if (text != nullptr && (text[0] == '0' || text[0] == '1') && text[1] == '\0')
    {
        value = text[0] == '1';
        return true;
    }
    return ParseInteger(text, value);
}

bool ParseStoredNumber(const char* text, int32_t& value) { return ParseInteger(text, value); }
bool ParseStoredNumber(const char* text, int64_t& value) { return ParseInteger(text, value); }
bool ParseStoredNumber(const char* text, float& value) { return ParseReal(text, value); }
bool ParseStoredNumber(const char* text, double& value) { return ParseReal(text, value); }

bool FormatStoredNumber(int32_t value, int, std::string& text) { return FormatInteger(value, text); }
bool FormatStoredNumber(int64_t value, int, std::string& text) { return FormatInteger(value, text); }
bool FormatStoredNumber(double value, int precision, std::string& text)
{
    return FormatDouble(value, precision, text);
}

}  // namespace Tarsk::Serialization
