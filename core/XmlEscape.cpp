/*
 * Converts text to a form that can stand in XML and back again. EscapeXML collects its result in a
 * string and copies that to a new[] array. DecodeXmlEntities walks the text and hands each "&" to
 * DecodeXmlCharacterReference, which tries a numeric reference first and then the table of named
 * entities. The count passed back, not the character, tells the caller whether a reference was
 * decoded.
 */
#include "core/XmlEscape.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace Tarsk::Core {

char* EscapeXML(const char* text) {
    if (text == nullptr || *text == '\0')
        return nullptr;
    std::string out;
    out.reserve(strlen(text) + 16);
    for (const char* p = text; *p; ++p) {
        // Unsigned, because where char is signed a byte of 128 or more would be negative and pass
        // the test for control characters below.
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (c < 32) {
                // Six characters and the terminator: a line feed becomes "&#x0A;".
                char ref[8];
                snprintf(ref, sizeof(ref), "&#x%02X;", c);
                out += ref;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    char* result = new char[out.size() + 1];
    memcpy(result, out.c_str(), out.size() + 1);
    return result;
}

} // namespace Tarsk::Core

namespace Tarsk::Serialization {

namespace {

int DigitValue(char c, unsigned base) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16) {
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
    }
    return -1;
}

// Reads digits up to ";" into the low 8 bits of the number; null when the
// digits are missing or malformed or no ";" closes them.
const char* DecodeNumber(const char* digits, unsigned base, char& character, int& count) {
    unsigned value = 0;
    const char* p = digits;
    for (; *p && *p != ';'; ++p) {
        const int d = DigitValue(*p, base);
        if (d < 0)
            return nullptr;
        // Masking at each step gives the same low byte as masking at the end, and long digit runs
        // cannot overflow: "321" goes 3, 32, 321 and leaves 65, an "A".
        value = (value * base + static_cast<unsigned>(d)) & 0xFF;
    }
    if (*p != ';' || p == digits)
        return nullptr;
    character = static_cast<char>(value);
    count = 1;
    return p + 1;
}

struct Entity {
    const char* text;
    size_t length;
    char character;
};

const Entity kEntities[] = {
    {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''},
};

} // namespace

const char* DecodeXmlCharacterReference(const char* text, char& character, int& count) {
    count = 0;
    if (text == nullptr)
        return nullptr;
    if (text[0] == '&' && text[1] == '#') {
        if (text[2] == 'x')
            return DecodeNumber(text + 3, 16, character, count);
        if (text[2] != '\0')
            return DecodeNumber(text + 2, 10, character, count);
    }
    // The texts include the ";", so "&lt" without it matches nothing here.
    for (const Entity& entity : kEntities) {
        if (strncmp(text, entity.text, entity.length) == 0) {
            character = entity.character;
            count = 1;
            return text + entity.length;
        }
    }
    character = text[0];
    // At the terminator the position stays put, so a caller is never moved past the end.
    return text[0] ? text + 1 : text;
}

char* DecodeXmlEntities(const char* text) {
    if (text == nullptr || *text == '\0')
        return nullptr;
    const size_t length = strlen(text);
    // Decoding never lengthens the text.
    char* result = new char[length + 1];
    char* out = result;
    const char* p = text;
    while (*p) {
        if (*p != '&') {
            *out++ = *p++;
            continue;
        }
        char c = 0;
        int count = 0;
        const char* next = DecodeXmlCharacterReference(p, c, count);
        if (next == nullptr)
            break;
        // With count 0 only the "&" is skipped and the text after it is copied as usual: "a&b"
        // becomes "ab".
        if (count == 1)
            *out++ = c;
        p = next;
    }
    *out = '\0';
    return result;
}

} // namespace Tarsk::Serialization
