/*
 * Converts between bytes and Base64 text, three bytes to four characters at a time. Encoding sizes
 * its block up front and pads the last group. Decoding rests on the length function, which counts
 * bytes per group from the padding alone; the allocating forms size their block with it and hand
 * over to the buffer form, whose writes follow the same padding tests.
 */
#include "core/Base64.h"

#include <cstring>

namespace Tarsk::Serialization {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet decode as 0: the decoder does not validate.
struct DecodeTable {
    uint8_t values[256];
    DecodeTable() {
        memset(values, 0, sizeof(values));
        for (int i = 0; i < 64; ++i)
            values[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    }
};

// The table is built once, on first use; the unsigned cast keeps characters above 127 from giving
// a negative index.
inline uint8_t SixBits(char c) {
    static const DecodeTable table;
    return table.values[static_cast<uint8_t>(c)];
}

} // namespace

char* EncodeBase64(const void* bytes, uint64_t count) {
    // Rounds up to whole groups: 3 bytes need 4 characters and 4 bytes need 8. The extra character
    // allocated below holds the terminator.
    const uint64_t length = (count + 2) / 3 * 4;
    char* text = new char[length + 1];
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    char* out = text;
    uint64_t i = 0;
    for (; i + 3 <= count; i += 3) {
        // Bytes 77, 97, 110 split into the six-bit values 19, 22, 5, 46, giving "TWFu".
        const uint8_t b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
        *out++ = kAlphabet[b0 >> 2];
        *out++ = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *out++ = kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
        *out++ = kAlphabet[b2 & 63];
    }
    const uint64_t rest = count - i;
    if (rest == 1) {
        // Eight bits fill one character and two bits of the next, whose low four bits are zero:
        // byte 77 gives "TQ==".
        const uint8_t b0 = in[i];
        *out++ = kAlphabet[b0 >> 2];
        *out++ = kAlphabet[(b0 & 3) << 4];
        *out++ = '=';
        *out++ = '=';
    } else if (rest == 2) {
        const uint8_t b0 = in[i], b1 = in[i + 1];
        *out++ = kAlphabet[b0 >> 2];
        *out++ = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *out++ = kAlphabet[(b1 & 15) << 2];
        *out++ = '=';
    }
    *out = '\0';
    return text;
}

uint64_t GetBase64DecodedLength(const char* text, uint64_t length) {
    if (text == nullptr || length == 0 || length % 4 != 0)
        return 0;
    uint64_t total = 0;
    for (uint64_t i = 0; i < length; i += 4) {
        // A "=" in third place counts as padding only if the fourth is "=" too; otherwise the
        // group keeps that byte, and the decoder applies the same rule.
        const bool pad2 = text[i + 2] == '=';
        const bool pad3 = text[i + 3] == '=';
        if (pad2 && pad3)
            total += 1;
        else if (pad3)
            total += 2;
        else
            total += 3;
    }
    return total;
}

uint64_t DecodeBase64(void* buffer, const char* text) {
    const uint64_t length = text ? strlen(text) : 0;
    const uint64_t decoded = GetBase64DecodedLength(text, length);
    if (decoded == 0)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // Each group writes exactly what GetBase64DecodedLength counted for it.
    for (uint64_t i = 0; i < length; i += 4) {
        const char c2 = text[i + 2], c3 = text[i + 3];
        const uint8_t x0 = SixBits(text[i]), x1 = SixBits(text[i + 1]);
        const uint8_t x2 = SixBits(c2), x3 = SixBits(c3);
        *out++ = static_cast<uint8_t>((x0 << 2) | (x1 >> 4));
        if (!(c2 == '=' && c3 == '='))
            *out++ = static_cast<uint8_t>((x1 << 4) | (x2 >> 2));
        if (c3 != '=')
            *out++ = static_cast<uint8_t>((x2 << 6) | x3);
    }
    return decoded;
}

void* DecodeBase64(const char* text, uint64_t& count) {
    if (text == nullptr)
        return nullptr;
    const uint64_t length = strlen(text);
    if (length % 4 != 0)
        return nullptr;
    const uint64_t decoded = GetBase64DecodedLength(text, length);
    // Allocated even for zero bytes, so that an empty text returns a non-null block and null keeps
    // meaning failure.
    uint8_t* block = new uint8_t[decoded];
    if (decoded != 0)
        DecodeBase64(block, text);
    count = decoded;
    return block;
}

void* DecodeBase64(const char* text, int32_t& count) {
    uint64_t wide = 0;
    void* block = DecodeBase64(text, wide);
    // A block that a 32-bit count cannot describe is refused rather than cut.
    if (block != nullptr && wide > static_cast<uint64_t>(INT32_MAX)) {
        // The void pointer must regain its element type, since the block came from new uint8_t[].
        delete[] static_cast<uint8_t*>(block);
        block = nullptr;
    }
    count = block ? static_cast<int32_t>(wide) : 0;
    return block;
}

} // namespace Tarsk::Serialization
