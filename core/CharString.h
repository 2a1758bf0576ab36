#pragma once
// The framework's 8-bit, zero-terminated string.

#include <cstdarg>
#include <cstdint>

#include "core/DynamicVector.h"

namespace Tarsk
{
namespace Core
{

using CCharStringVector = TDynamicVector<char, CExpGrowthStrategy, TMemoryCopier<char>>;

// An owned buffer of chars. The size counts the terminating zero (a text of n chars has size n + 1); a size
// below 2 is the empty string, which may have no buffer at all and always reads as "", never as null. The
// capacity is 0 or a multiple of 4, except for an adopted buffer, whose capacity equals its size.
//
// Operations that take allowShrink hand it to SetSize; the constructors and assignment operators pass true.
// Every operation that takes a text also accepts a text inside this string's own buffer.
class CCharString : public CCharStringVector
{
public:
    CCharString() = default;
    CCharString(const char* text);  // NOLINT: implicit by design, strings are built from C strings everywhere
    // adopt false: copies text; adopt true: takes the array-new allocated text as the buffer (see Adopt).
    CCharString(char* text, bool adopt);
    CCharString(const CCharString& other);
    CCharString(CCharString&& other) noexcept = default;
    ~CCharString() override = default;

    CCharString& operator=(const CCharString& other);
    CCharString& operator=(CCharString&& other) noexcept = default;
    CCharString& operator=(const char* text);

    // Null empties the string and releases a buffer of capacity 2 or more whatever allowShrink says.
    void AssignCString(const char* text, bool allowShrink = true);
    void Assign(const CCharString& other, bool allowShrink = true);

    // Frees the current buffer and takes an array-new allocated, zero-terminated buffer as its own:
    // size = capacity = strlen + 1. Null leaves the string empty without a buffer.
    void Adopt(char* buffer);
    // Hands out the buffer (null when there is none), to be freed with delete[]; the string is left empty
    // without a buffer.
    char* Detach();
    // A new array copy of the text with its zero, freed by the caller with delete[]; never null.
    char* CreateCopy() const;

    const char* GetCString() const { return m_size < 2 ? s_empty : m_data; }
    operator const char*() const { return GetCString(); }  // NOLINT: implicit by design
    char* GetBuffer() { return m_data; }
    const char* GetBuffer() const { return m_data; }
    int32_t GetLength() const { return m_size > 0 ? m_size - 1 : 0; }
    bool IsEmpty() const { return m_size < 2; }

    // The char at index for 0 <= index <= length (index == length is the terminator); a static zero char
    // for any other index.
    const char* GetCharAt(int32_t index) const;

    // Makes room for length chars without changing the text.
    void Reserve(int32_t length, bool allowShrink = false);
    // Cuts the text to length chars when it is longer.
    void Truncate(int32_t length, bool allowShrink = false);
    // Size 0; with allowShrink a buffer of capacity 2 or more is released.
    void Clear(bool allowShrink = true);

    bool operator<(const CCharString& other) const;
    bool operator==(const CCharString& other) const;
    bool operator!=(const CCharString& other) const { return !(*this == other); }
    // A null text compares as the empty text.
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }

    void AppendCString(const char* text, bool allowShrink = true);
    void Append(const CCharString& other, bool allowShrink = true);
    void AppendChars(const char* chars, int32_t count, bool allowShrink = true);
    CCharString& operator+=(const char* text)
    {
        AppendCString(text);
        return *this;
    }
    // Inserts text before the char at position (position == length appends); the capacity never shrinks.
    void Insert(const char* text, int32_t position);

    // The first min(count, other's length) chars of other.
    void AssignLeft(const CCharString& other, int32_t count, bool allowShrink = true);
    // The chars first to last of other, both included; last -1 means up to the end.
    void AssignSubString(const CCharString& other, int32_t first, int32_t last, bool allowShrink = true);
    void GetSubString(int32_t first, int32_t last, CCharString& out) const;

    // Searches answer an index or -1.
    int32_t FindChar(char ch, int32_t start = 0) const;
    int32_t Find(const char* pattern, int32_t start = 0) const;
    int32_t ReverseFindChar(char ch, int32_t start = -1) const;
    // Non-overlapping occurrences, left to right.
    int32_t Count(const char* pattern) const;
    // Replaces every non-overlapping occurrence of pattern; returns the number of replacements.
    int32_t Replace(const char* pattern, const char* replacement);

    bool ToInt(int32_t& value, int base = 10) const;
    bool ToDouble(double& value) const;
    void MakeLower();

    // Replaces the text by the printf-style formatting of the arguments; the result is always the whole
    // text. The capacity never shrinks. False (string unchanged) on a null format or a formatting error.
    bool Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

private:
    static const char s_empty[1];

    bool IsInBuffer(const char* text) const;
    // Empty string; a buffer of capacity 2 or more is released.
    void MakeEmptyAndRelease();
    // Replaces the text by count chars (not zero-terminated needed) without keeping the old content.
    void AssignChars(const char* chars, int32_t count, bool allowShrink);
};

}  // namespace Core
}  // namespace Tarsk
