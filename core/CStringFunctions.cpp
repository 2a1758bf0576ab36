/*
 * Helpers for zero-terminated strings: searching, changing case, parsing numbers, matching
 * wildcards and lists, and shortening UTF-8. They work on the caller's memory without allocating,
 * and pointers are checked for null before the text is read. The searches that take a start
 * position raise a negative one to zero or treat it as unset, and report -1 for null text. Both
 * shortening forms share one helper that picks the cut.
 */
#include "core/CStringFunctions.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace Tarsk::Core
{

int32_t SafeStrLen(const char* text)
{
    return text ? static_cast<int32_t>(std::strlen(text)) : 0;
}

bool StringsEqual(const char* a, const char* b)
{
    // Two null pointers are equal, but null and an empty string are not.
    if (!a || !b)
        return a == b;
    return std::strcmp(a, b) == 0;
}

void CapitalizeFirst(char* text)
{
    // toupper is defined only for unsigned char values and EOF, so a negative char must be
    // converted first.
    if (text && *text)
        *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

void MakeUpper(char* text)
{
    if (!text)
        return;
    for (; *text; ++text)
        *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

int32_t FindChar(const char* text, char ch, int32_t start)
{
    if (!text)
        return -1;
    const int32_t length = SafeStrLen(text);
    if (start < 0)
        start = 0;
    if (start > length)
        return -1;
    // The range includes the terminator, so searching for a zero character returns the length.
    for (int32_t i = start; i <= length; ++i)
    {
        if (text[i] == ch)
            return i;
    }
    return -1;
}

int32_t FindSubString(const char* text, const char* pattern, int32_t start)
{
    const int32_t length = SafeStrLen(text);
    if (start < 0)
        start = 0;
    // Null text has length 0 and always leaves here, before strstr could receive it.
    if (start >= length || !pattern)
        return -1;
    const char* found = std::strstr(text + start, pattern);
    return found ? static_cast<int32_t>(found - text) : -1;
}

int32_t FindOneOf(const char* text, const char* chars, int32_t start)
{
    const int32_t length = SafeStrLen(text);
    if (start < 0)
        start = 0;
    if (start >= length)
        return -1;
    return static_cast<int32_t>(std::strcspn(text + start, chars ? chars : ""));
}

int32_t ReverseFindChar(const char* text, char ch, int32_t start)
{
    if (!text)
        return -1;
    const int32_t length = SafeStrLen(text);
    // A start of 0, or one outside the text, means searching back from the terminator.
    const int32_t from = (start > 0 && start < length) ? start : length;
    for (int32_t i = from; i >= 0; --i)
    {
        if (text[i] == ch)
            return i;
    }
    return -1;
}

int32_t ParseInt(const char* text, int32_t& value, int32_t base)
{
    if (!text)
        return 0;
    char* end = nullptr;
    // The return value is the number of characters consumed: "12ab" in base 10 stores 12 and
    // returns 2. Without digits it stores 0 and returns 0, while null text leaves value untouched.
    value = static_cast<int32_t>(std::strtol(text, &end, base));
    return static_cast<int32_t>(end - text);
}

int32_t ParseDouble(const char* text, double& value)
{
    if (!text)
        return 0;
    char* end = nullptr;
    value = std::strtod(text, &end);
    return static_cast<int32_t>(end - text);
}

namespace
{

// Folds only the ASCII letters, so matching does not depend on the locale as toupper does.
inline char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// Matches greedily and remembers only the latest star. With text "abcbd" and pattern "a*bd", the
// star first takes nothing and "b" matches, but "d" fails against "c"; the star's run then grows
// to "bc" and "bd" matches the rest. Earlier stars need no retry, because their parts already
// matched as far left as possible.
bool WildcardMatch(const char* text, const char* pattern, bool caseSensitive, char endMarker)
{
    if (!text || !pattern)
        return false;

    // The marker ends text and pattern alike, so either may be a field inside a longer string.
    auto atEnd = [endMarker](const char* p) { return *p == '\0' || *p == endMarker; };
    auto same = [caseSensitive](char a, char b)
    { return caseSensitive ? a == b : FoldAscii(a) == FoldAscii(b); };

    const char* t = text;
    const char* p = pattern;
    const char* afterStar = nullptr;  // pattern position after the last star
    const char* starText = nullptr;   // text position where that star's run began

    while (!atEnd(t))
    {
        if (!atEnd(p) && *p == '*')
        {
            while (!atEnd(p) && *p == '*')
                ++p;
            // A star that ends the pattern takes the rest of the text.
            if (atEnd(p))
                return true;
            afterStar = p;
            starText = t;
            continue;
        }
        if (!atEnd(p) && same(*p, *t))
        {
            ++p;
            ++t;
            continue;
        }
        // Without an earlier star there is nothing to extend, so the first mismatch is final.
        if (!afterStar || atEnd(starText))
            return false;
        // Let the star absorb one more char and retry from there.
        ++starText;
        t = starText;
        p = afterStar;
    }

    // The text is used up here; leftover stars can match nothing, but any other leftover character
    // means failure.
    while (!atEnd(p) && *p == '*')
        ++p;
    return atEnd(p);
}

bool HasWildcard(const char* text)
{
    return text && std::strchr(text, '*') != nullptr;
}

bool ContainsToken(const char* word, const char* text, char separator)
{
    if (!word || !text || !*word)
        return false;
    const size_t wordLength = std::strlen(word);
    if (wordLength > std::strlen(text))
        return false;

    const char* from = text;
    while (const char* found = std::strstr(from, word))
    {
        // The first test guards found[-1] at the start of the text. Looking for "ab" in "cab,ab"
        // with a comma, the hit at 1 follows "c" and is rejected, while the one at 4 is accepted.
        const bool startsItem = found == text || found[-1] == separator;
        const char after = found[wordLength];
        const bool endsItem = after == '\0' || after == separator;
        if (startsItem && endsItem)
            return true;
        from = found + wordLength;
    }
    return false;
}

namespace
{

// Where a text of `length` bytes is cut to at most maxBytes: back over the continuation bytes of a
// character that the limit splits.
size_t Utf8CutPosition(const char* text, size_t length, size_t maxBytes)
{
    if (length <= maxBytes)
        return length;
    // text[cut] is the first byte dropped; if it is a continuation byte, its character began
    // earlier and must go whole. For bytes 61 C3 A9 and a limit of 2, the cut moves from 2 to 1.
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

}  // namespace

bool ShortenUtf8(char* text, size_t maxBytes)
{
    if (!text)
        return false;
    // Reads no further than one byte past the limit.
    const size_t length = strnlen(text, maxBytes + 1);
    const size_t cut = Utf8CutPosition(text, length, maxBytes);
    if (cut == length)
        return false;
    text[cut] = '\0';
    return true;
}

bool ShortenUtf8(std::string& text, size_t maxBytes)
{
    const size_t cut = Utf8CutPosition(text.c_str(), text.size(), maxBytes);
    if (cut == text.size())
        return false;
    text.resize(cut);
    return true;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Zero is a valid digit value, so -1 marks a character that is not hexadecimal.
    return -1;
}

}  // namespace Tarsk::Core
