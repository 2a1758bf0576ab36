/*
 * Checks XML escaping and decoding against tables of C strings, so a new case is usually one more
 * row. Escaping and whole-text decoding are tested separately and then chained, where the decoder
 * must undo what the escaper wrote. The lowest-level test decodes a single reference and also
 * checks how far the input pointer moved. Strings returned by the escaper and the whole-text
 * decoder are heap arrays that the tests must free.
 */
#include "core/XmlEscape.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using Tarsk::Core::EscapeXML;
using Tarsk::Serialization::DecodeXmlEntities;
using Tarsk::Serialization::DecodeXmlCharacterReference;

namespace {
// Takes ownership of a returned array and frees it with delete[]; a null pointer is accepted and
// frees nothing.
std::unique_ptr<char[]> Own(char* text) { return std::unique_ptr<char[]>(text); }
}

TEST(XmlEscape, EscapesSpecialAndControlCharacters) {
    struct Case {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"a&b", "a&amp;b"},
        {"<x y='1'>\"", "&lt;x y=&apos;1&apos;&gt;&quot;"},
        {"line\nbreak\t", "line&#x0A;break&#x09;"},
        {"\x1F", "&#x1F;"},
        {"caf\xC3\xA9", "caf\xC3\xA9"}, // bytes of 128 and above pass unchanged
        {"&#x41;", "&amp;#x41;"},
        {"&#x", "&amp;#x"},
    };
    for (const Case& c : cases) {
        auto escaped = Own(EscapeXML(c.text));
        ASSERT_NE(nullptr, escaped) << c.text;
        EXPECT_STREQ(c.escaped, escaped.get()) << c.text;
    }
    // Empty input gives null, not an empty string, so callers must treat null as a possible
    // result.
    EXPECT_EQ(nullptr, EscapeXML(nullptr));
    EXPECT_EQ(nullptr, EscapeXML(""));
}

// Texts that look like references must survive an escape and decode pair:
// passing "&#x..." through unescaped would turn "&#x41;" into "A" and cut
// "a&#xZZb" short at the malformed reference.
TEST(XmlEscape, EscapeThenDecodeGivesTheTextBack) {
    // "&#x41;" becomes "&amp;#x41;" and decodes to "&#x41;" again, which holds only if the decoder
    // does not rescan the ampersand it has just produced. An empty text cannot be listed here,
    // because its null result would fail the assertion below.
    const char* texts[] = {"plain", "a&b<c>\"d'", "&#x41;", "a&#xZZb", "x&#12", "&amp;", "tab\there\r\n", "&"};
    for (const char* text : texts) {
        auto escaped = Own(EscapeXML(text));
        auto decoded = Own(DecodeXmlEntities(escaped.get()));
        ASSERT_NE(nullptr, decoded) << text;
        EXPECT_STREQ(text, decoded.get());
    }
}

TEST(XmlEntities, DecodesReferences) {
    struct Case {
        const char* text;
        const char* decoded;
    } cases[] = {
        {"a&amp;b&#65;&#x42;", "a&bAB"},
        {"a&b", "ab"},             // a lone ampersand is dropped
        {"a&#12", "a"},            // malformed numeric reference ends the decoding
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"x&nbsp;y", "xnbsp;y"},
        {"&#x4a;&#X4A;z", "J"},    // "&#X" is decimal, and X is no decimal digit
    };
    for (const Case& c : cases) {
        auto decoded = Own(DecodeXmlEntities(c.text));
        ASSERT_NE(nullptr, decoded) << c.text;
        EXPECT_STREQ(c.decoded, decoded.get()) << c.text;
    }
    EXPECT_EQ(nullptr, DecodeXmlEntities(nullptr));
    EXPECT_EQ(nullptr, DecodeXmlEntities(""));
}

TEST(XmlEntities, DecodeXmlCharacterReferenceDecodesOneReference) {
    struct Case {
        const char* text;
        char character;
        // A count of 0 with an advance of 1 means no reference was recognised and only the
        // ampersand was passed over.
        int count;
        int advance; // -1: null result
    } cases[] = {
        {"&#x41;", 'A', 1, 6},
        {"&#65;", 'A', 1, 5},
        {"&#x141;", 'A', 1, 7},  // low 8 bits
        {"&#321;", 'A', 1, 6},
        {"&amp;rest", '&', 1, 5},
        {"&apos;", '\'', 1, 6},
        {"&nbsp;x", '&', 0, 1},
        {"&", '&', 0, 1},
        {"&#", '&', 0, 1},
        {"&#65", 0, 0, -1},
        {"&#x41", 0, 0, -1},
        {"&#x", 0, 0, -1},
        {"&#x;", 0, 0, -1},
        {"&#6a;", 0, 0, -1},
        {"&#xG1;", 0, 0, -1},
    };
    for (const Case& c : cases) {
        char character = 0;
        // Starts at a value no case expects, so a count of 0 shows that the call wrote it, even
        // when it returns null.
        int count = 42;
        const char* next = DecodeXmlCharacterReference(c.text, character, count);
        if (c.advance < 0) {
            EXPECT_EQ(nullptr, next) << c.text;
            EXPECT_EQ(0, count) << c.text;
            continue;
        }
        ASSERT_NE(nullptr, next) << c.text;
        // The result points just past the semicolon: "&#x141;" advances 7, and its value 321 is
        // 256 + 65, leaving 'A'.
        EXPECT_EQ(c.text + c.advance, next) << c.text;
        EXPECT_EQ(c.count, count) << c.text;
        EXPECT_EQ(c.character, character) << c.text;
    }
}
