/*
 * Compares the number formatter and parser for stored files with the plain library routes,
 * snprintf and stream extraction, which serve as the reference. Random values cover the broad
 * range, and fixed lists cover the places where a shortcut could go wrong, such as digit limits,
 * signed zeros, overflow and trailing characters. The random engines have fixed seeds, so a
 * failure comes back on the next run.
 */
#include "core/StoredNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>

using namespace Tarsk::Serialization;

namespace {

// The texts stored files hold were printed with "%.*g" in the classic locale and read back by a stream
// extraction; every faster path must give the same bytes and the same values.
std::string Printf(double value, int precision) {
    // Ample room: "%g" changes to an exponent for large and tiny values, so even 40 digits with
    // sign, point and leading zeros stay far below this size.
    char buffer[512];
    snprintf(buffer, sizeof(buffer), "%.*g", precision, value);
    return buffer;
}

// The stream state is not looked at, since the stored value is what counts. A failed extraction
// leaves 0, and an integer out of range leaves the nearest limit: "2147483648" read as int32_t
// gives 2147483647.
template <typename T>
T StreamValue(const std::string& text) {
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    T value{};
    stream >> value;
    return value;
}

double RandomDouble(std::mt19937_64& random) {
    switch (random() % 4) {
    case 0: { // any bit pattern that is a finite number
        uint64_t bits = random();
        double value;
        memcpy(&value, &bits, sizeof(value));
        // NaN and infinity are replaced because the callers compare with ASSERT_EQ, and NaN never
        // equals itself.
        return std::isfinite(value) ? value : 0.25;
    }
    case 1: // whole numbers as parameters hold them
        // The cast comes before the subtraction, since the engine's result is unsigned and would
        // wrap below zero. The range is -100000 to 100000.
        return double(int64_t(random() % 200001) - 100000);
    case 2: // short decimals
        return double(int64_t(random() % 20001) - 10000) / 100.0;
    default: // values of a unit range
        // The shift keeps 53 bits, which a double holds exactly; scaling by 2^-53 then gives a
        // value from 0 up to but not including 1.
        return std::ldexp(double(random() >> 11), -53);
    }
}

} // namespace

TEST(StoredNumbers, RealsPrintAsPrintfInTheClassicLocale) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const double value = RandomDouble(random);
        for (int precision : {0, 6, 11, 20, 40}) {
            std::string text;
            ASSERT_TRUE(FormatStoredNumber(value, precision, text));
            // Precision 0 stands for 6 in the formatter, while printf would treat 0 as 1, so the
            // reference gets 6 explicitly.
            ASSERT_EQ(Printf(value, precision > 0 ? precision : 6), text) << value << " at " << precision;
        }
    }
    const double specials[] = {0.0, -0.0, std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::max(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), 1e-310, 123456789012345678.0};
    for (double value : specials) {
        std::string text;
        ASSERT_TRUE(FormatStoredNumber(value, 20, text));
        // Comparing texts also checks the sign of -0.0 and the spelling of NaN, which comparing
        // values would miss.
        EXPECT_EQ(Printf(value, 20), text) << value;
    }
    // Whole numbers around the limits of their shortcut: as many digits as the precision, 15 digits.
    const double wholes[] = {-0.0, 9.0, 10.0, 99999.0, 100000.0, 999999.0, 1000000.0, -999999.0, -1000000.0,
                             99999999999.0, 100000000000.0, 999999999999999.0, 1e15, -999999999999999.0, -1e15,
                             9007199254740992.0, 1e15 + 0.5, -4503599627370495.5};
    for (double value : wholes) {
        // The precision decides the form: 999999 at 6 prints all its digits, while 1000000 at 6
        // becomes "1e+06".
        for (int precision : {1, 2, 6, 11, 14, 15, 16, 20}) {
            std::string text;
            ASSERT_TRUE(FormatStoredNumber(value, precision, text));
            EXPECT_EQ(Printf(value, precision), text) << value << " at " << precision;
        }
    }
}

TEST(StoredNumbers, IntegersPrintInDecimal) {
    // INT64_MIN has no positive counterpart in int64_t, so code that negates before printing would
    // overflow on it.
    const int64_t values[] = {0, -1, 7, INT32_MIN, INT32_MAX, INT64_MIN, INT64_MAX};
    for (int64_t value : values) {
        std::string text;
        ASSERT_TRUE(FormatStoredNumber(value, 0, text));
        EXPECT_EQ(std::to_string(value), text);
    }
}

TEST(StoredNumbers, ReadsGiveTheValuesOfAStreamExtraction) {
    std::mt19937_64 random(11);
    for (int i = 0; i < 20000; ++i) {
        const double value = RandomDouble(random);
        for (int precision : {6, 11, 20}) {
            const std::string text = Printf(value, precision);
            double d = 0;
            ASSERT_TRUE(ParseStoredNumber(text.c_str(), d)) << text;
            // The reference is the text read back, not the original value, because 6 or 11 digits
            // may have rounded it.
            ASSERT_EQ(StreamValue<double>(text), d) << text;
            float f = 0;
            ASSERT_TRUE(ParseStoredNumber(text.c_str(), f)) << text;
            ASSERT_EQ(StreamValue<float>(text), f) << text;
        }
    }
    // Texts at the edges: signs, blanks, trailing characters, ranges, subnormals.
    const char* texts[] = {"+5",     " 42",       "1.",        ".5",       "-0",        "12abc",
                           "1e400",  "-1e400",    "1e-310",    "1e-50",    "5e-324",    "007",
                           "3.4e39", "1.5e-45",   "2147483648", "-2147483649", "9223372036854775808",
                           "-9223372036854775808", "0x10", "1e", "1e+",   "- 3",
                           // whole numbers around the limit of their shortcut, and what ends them
                           "0", "1", "2", "-", "00", "000123", "-000", "999999999999999", "-999999999999999",
                           "1000000000000000", "16777217", "-16777217", "33554435", "123456789012345678901",
                           "5 ", "5\t", "5.", "5x", "1-"};
    for (const char* text : texts) {
        double d = -3;
        // The parser may refuse a text here; only an accepted one must match. The start value -3
        // is the result of none of these texts, so accepting without storing a value would show.
        if (ParseStoredNumber(text, d)) {
            const double expected = StreamValue<double>(text);
            EXPECT_TRUE(d == expected || (std::isnan(d) && std::isnan(expected))) << text;
        }
        float f = -3;
        // 16777217 is 2^24 + 1, which a float cannot hold, so it reads as 16777216; 33554435 reads
        // as 33554436.
        if (ParseStoredNumber(text, f)) {
            EXPECT_EQ(StreamValue<float>(text), f) << text;
        }
        int32_t i = -3;
        if (ParseStoredNumber(text, i)) {
            EXPECT_EQ(StreamValue<int32_t>(text), i) << text;
        }
        int64_t l = -3;
        if (ParseStoredNumber(text, l)) {
            EXPECT_EQ(StreamValue<int64_t>(text), l) << text;
        }
        bool b = false;
        // A stream reads a bool as a number by default: 0 gives false and 1 gives true, and
        // another number such as 2 stores true but marks the read as failed.
        if (ParseStoredNumber(text, b)) {
            EXPECT_EQ(StreamValue<bool>(text), b) << text;
        }
    }
}
