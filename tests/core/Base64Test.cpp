/*
 * Checks that bytes turned into Base64 text and back come out unchanged, and what the decoders
 * answer for bad input. Encoding and decoding hand out new[] arrays that the caller frees, and one
 * form of decoding writes into a buffer the caller provides.
 */
#include "core/Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Tarsk::Serialization;

TEST(Base64, EncodesWithPadding) {
    struct Case {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="}, {"foobar", "Zm9vYmFy"},
    };
    for (const Case& c : cases) {
        char* text = EncodeBase64(c.bytes, strlen(c.bytes));
        EXPECT_STREQ(c.text, text) << c.bytes;
        delete[] text;
    }
}

TEST(Base64, DecodedLength) {
    EXPECT_EQ(2u, GetBase64DecodedLength("YWI=", 4));
    EXPECT_EQ(1u, GetBase64DecodedLength("YQ==", 4));
    EXPECT_EQ(6u, GetBase64DecodedLength("Zm9vYmFy", 8));
    EXPECT_EQ(0u, GetBase64DecodedLength("YWJ", 3));
    EXPECT_EQ(0u, GetBase64DecodedLength(nullptr, 4));
    EXPECT_EQ(0u, GetBase64DecodedLength("", 0));
}

TEST(Base64, RoundTripsEveryByteValue) {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<unsigned char>(255 - i));
    // The counts leave 0, 1 and 2 bytes over after groups of three, so both padded endings and the
    // unpadded one occur.
    for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(254), size_t(256)}) {
        char* text = EncodeBase64(bytes.data(), count);
        // Starts at a wrong value, so the round with zero bytes shows that the count is really
        // written.
        uint64_t decodedCount = 999;
        void* block = DecodeBase64(text, decodedCount);
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(count, decodedCount);
        EXPECT_EQ(0, memcmp(bytes.data(), block, count));
        delete[] static_cast<unsigned char*>(block);
        delete[] text;
    }
}

TEST(Base64, DecodesIntoCallerBuffer) {
    unsigned char buffer[8];
    memset(buffer, 0xEE, sizeof(buffer));
    EXPECT_EQ(2u, DecodeBase64(buffer, "YWI="));
    EXPECT_EQ('a', buffer[0]);
    EXPECT_EQ('b', buffer[1]);
    EXPECT_EQ(0xEE, buffer[2]); // nothing past the decoded length
    EXPECT_EQ(0u, DecodeBase64(buffer, "YWJ"));
}

TEST(Base64, MalformedAndEmptyTexts) {
    uint64_t wide = 77;
    EXPECT_EQ(nullptr, DecodeBase64("YWJ", wide));
    // On failure the 64-bit form leaves the count alone, while the 32-bit form sets it to 0. Empty
    // text is no failure: it gives an array of no bytes that still has to be freed.
    EXPECT_EQ(77u, wide);
    EXPECT_EQ(nullptr, DecodeBase64(static_cast<const char*>(nullptr), wide));

    int32_t narrow = 77;
    EXPECT_EQ(nullptr, DecodeBase64("YWJ", narrow));
    EXPECT_EQ(0, narrow);

    void* empty = DecodeBase64("", narrow);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0, narrow);
    delete[] static_cast<unsigned char*>(empty);
}
