/*
 * Converts between numbers and text in a fixed locale, so the decimal separator is a point
 * whatever the process uses. Printing first checks the format, then switches the calling thread's
 * locale around one snprintf call. Reading needs no switch, since strtod_l and strtol_l take the
 * locale as an argument. If the classic locale could not be created, all three fall back to the
 * current one.
 */
#include "datamodel/NumberText.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace Tarsk::DataModel::Objects
{

namespace
{

// The classic locale, created once and kept for the life of the process.
locale_t ClassicLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Skips up to three digits; false when more follow.
bool SkipNumber(const char*& p)
{
    // "123" passes and leaves p behind it, "1234" fails at the fourth digit, and no digits at all
    // also pass.
    int digits = 0;
    while (*p >= '0' && *p <= '9')
    {
        if (++digits > 3)
            return false;
        ++p;
    }
    return true;
}

}  // namespace

bool IsSafeNumberFormat(const char* format)
{
    if (!format)
        return false;
    int conversions = 0;
    for (const char* p = format; *p; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        // p now stands on the second '%', and the loop's own step moves past it.
        if (*p == '%')
            continue;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0')
            ++p;
        if (!SkipNumber(p))
            return false;
        if (*p == '.')
        {
            ++p;
            if (!SkipNumber(p))
                return false;
        }
        // One 'l' changes nothing for a floating-point conversion, so "%lf" equals "%f". A second
        // one, as in "%lld", reaches the default case.
        if (*p == 'l')
            ++p;
        switch (*p)
        {
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            ++conversions;
            break;
        default:
            // Returning at once also keeps the loop's ++p from stepping over the terminating zero.
            return false;  // also a lone '%' at the end
        }
    }
    // Exactly one, because PrintNumber passes a single double: "%.1f %%" counts 1 and passes, "%f
    // %f" counts 2.
    return conversions == 1;
}

int32_t PrintNumber(char* buffer, int32_t size, const char* format, double value)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    if (!IsSafeNumberFormat(format))
        format = kDefaultNumberFormat;

    locale_t classic = ClassicLocale();
    // uselocale affects only the calling thread, so other threads keep their locale.
    locale_t previous = classic ? uselocale(classic) : static_cast<locale_t>(nullptr);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::snprintf(buffer, static_cast<size_t>(size), format, value);
#pragma GCC diagnostic pop
    if (classic)
        uselocale(previous);

    if (n < 0)
    {
        buffer[0] = 0;
        return 0;
    }
    // snprintf answers the full length even when it cuts. 123.5 with "%.2f" needs 6 chars; with
    // size 4 the buffer holds "123" and the answer is 3.
    return n < size ? n : size - 1;
}

int32_t ReadDouble(const char* text, double& value)
{
    if (!text)
        return 0;
    char* end = nullptr;
    locale_t classic = ClassicLocale();
    double result = classic ? strtod_l(text, &end, classic) : std::strtod(text, &end);
    if (end == text)
        return 0;
    // Text after the number is left alone: "1.5 dB" gives 1.5 and answers 3.
    value = result;
    return static_cast<int32_t>(end - text);
}

int32_t ReadLong(const char* text, long& value, int base)
{
    if (!text)
        return 0;
    char* end = nullptr;
    locale_t classic = ClassicLocale();
    // A value out of range is clamped to the limits of long and still counts as read. "0x1F" with
    // base 16 gives 31 and answers 4.
    long result = classic ? strtol_l(text, &end, base, classic) : std::strtol(text, &end, base);
    if (end == text)
        return 0;
    value = result;
    return static_cast<int32_t>(end - text);
}

}  // namespace Tarsk::DataModel::Objects
