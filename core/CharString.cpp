/*
 * Implements the owned zero-terminated text on top of a growing char vector whose size includes
 * the zero. Assignments of texts and parts of texts end in AssignChars, which resizes without
 * keeping the old content; appending and inserting resize with it kept. Reading goes through
 * GetCString, which substitutes a static empty text when the size is below 2, so an empty string
 * needs no buffer. Before a resize, chars that lie in the string's own buffer are first moved to a
 * temporary copy, since the resize may free them. A result whose size would not fit in 32 bits
 * leaves the string as it was.
 */
#include "core/CharString.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tarsk
{
namespace Core
{

namespace
{
using CNonCopying = TNCDynamicVector<char, CExpGrowthStrategy>;

// Lengths are signed 32-bit; a text that would not fit is refused rather than wrapped.
bool FitsSize(int64_t size) { return size >= 0 && size <= INT32_MAX; }

// A private copy of a text that lies inside the buffer about to be replaced.
struct CTextCopy
{
    // Adds its own zero after count chars, so the source needs no terminator there while Insert
    // can still take strlen of the copy.
    CTextCopy(const char* chars, size_t count) : m_text(new char[count + 1])
    {
        std::memcpy(m_text, chars, count);
        m_text[count] = 0;
    }
    ~CTextCopy() { delete[] m_text; }
    // Copying is barred because two holders would delete the same array.
    CTextCopy(const CTextCopy&) = delete;
    CTextCopy& operator=(const CTextCopy&) = delete;
    char* m_text;
};
}  // namespace

// Shared by all empty strings and never part of a buffer, so a pointer to it must not be freed or
// written through.
const char CCharString::s_empty[1] = {0};

CCharString::CCharString(const char* text) { AssignCString(text, true); }

CCharString::CCharString(char* text, bool adopt)
{
    if (adopt)
        Adopt(text);
    else
        AssignCString(text, true);
}

// The base starts empty and only the text is taken over, not the capacity of other. An empty other
// arrives as "" rather than null, so the copy gets size 1 instead of no buffer.
CCharString::CCharString(const CCharString& other) : CCharStringVector() { AssignCString(other.GetCString(), true); }

CCharString& CCharString::operator=(const CCharString& other)
{
    if (this != &other)
        AssignCString(other.GetCString(), true);
    return *this;
}

CCharString& CCharString::operator=(const char* text)
{
    AssignCString(text, true);
    return *this;
}

// Tests against the whole capacity, not the size, because a reallocation frees the unused tail
// too. The addresses are compared as integers since ordering pointers of unrelated arrays has no
// defined result.
bool CCharString::IsInBuffer(const char* text) const
{
    if (!text || !m_data)
        return false;
    auto p = reinterpret_cast<uintptr_t>(text);
    auto b = reinterpret_cast<uintptr_t>(m_data);
    return p >= b && p < b + uintptr_t(m_capacity);
}

void CCharString::MakeEmptyAndRelease()
{
    m_size = 0;
    // A buffer of capacity 1, as left by adopting an empty text, is kept and just terminated.
    if (m_capacity >= 2)
    {
        delete[] m_data;
        m_data = nullptr;
        m_capacity = 0;
    }
    else if (m_data)
    {
        m_data[0] = 0;
    }
}

void CCharString::AssignChars(const char* chars, int32_t count, bool allowShrink)
{
    if (IsInBuffer(chars))
    {
        // The recursion ends after one level, because the copy lies outside the buffer.
        CTextCopy copy(chars, size_t(count));
        AssignChars(copy.m_text, count, allowShrink);
        return;
    }
    // The old content is not needed: the non-copying resize avoids copying it on a reallocation.
    CNonCopying::SetSize(count + 1, allowShrink);
    if (count > 0)
        std::memcpy(m_data, chars, size_t(count));
    m_data[count] = 0;
}

void CCharString::AssignCString(const char* text, bool allowShrink)
{
    if (!text)
    {
        MakeEmptyAndRelease();
        return;
    }
    size_t length = std::strlen(text);
    // The terminator must fit too, so the longest accepted text has 2147483646 chars; for a longer
    // one the old text stays.
    if (!FitsSize(int64_t(length) + 1))
        return;
    AssignChars(text, int32_t(length), allowShrink);
}

void CCharString::Assign(const CCharString& other, bool allowShrink)
{
    AssignCString(other.GetCString(), allowShrink);
}

void CCharString::Adopt(char* buffer)
{
    // Adopting the buffer already held must not free it; the call then just measures the text
    // again.
    if (buffer != m_data)
        delete[] m_data;
    m_data = buffer;
    if (buffer)
    {
        // The real allocation may be larger, but strlen is all that is known: "abc" gives size and
        // capacity 4.
        m_size = m_capacity = int32_t(std::strlen(buffer) + 1);
    }
    else
    {
        m_size = m_capacity = 0;
    }
}

char* CCharString::Detach()
{
    char* buffer = m_data;
    // Whatever happened to the size, the caller receives a zero-terminated text.
    if (buffer && m_size < 2)
        buffer[0] = 0;
    // Forgetting the buffer here keeps the destructor from freeing what the caller now owns.
    m_data = nullptr;
    m_size = m_capacity = 0;
    return buffer;
}

char* CCharString::CreateCopy() const
{
    // Goes by the stored length, not strlen, so a zero char inside the text is copied along. An
    // empty string yields a one-char array holding the zero.
    int32_t length = GetLength();
    char* copy = new char[size_t(length) + 1];
    std::memcpy(copy, GetCString(), size_t(length));
    copy[length] = 0;
    return copy;
}

const char* CCharString::GetCharAt(int32_t index) const
{
    if (m_size < 1 || index < 0 || index > GetLength())
        return s_empty;
    return m_data + index;
}

// Grows to the wanted size and then sets the old size again without shrinking, which leaves the
// capacity behind. For "abc" (size 4) and length 10 the size goes to 11 and back to 4. The sum is
// 64-bit so that a length of INT32_MAX does not overflow, and a length below the current text is
// raised to it.
void CCharString::Reserve(int32_t length, bool allowShrink)
{
    int32_t oldSize = m_size;
    int64_t need = int64_t(length) + 1;
    if (need < oldSize)
        need = oldSize;
    if (!FitsSize(need))
        return;
    SetSize(int32_t(need), allowShrink);
    SetSize(oldSize > 1 ? oldSize : 1, false);
    // A string that had no buffer now has one with undefined content, so it needs its zero.
    if (oldSize < 2)
        m_data[0] = 0;
}

void CCharString::Truncate(int32_t length, bool allowShrink)
{
    if (length < 0)
        length = 0;
    if (length >= GetLength())
        return;
    // The zero goes in before the resize, which keeps the first length + 1 chars: "hello" cut to 2
    // becomes "he" with size 3.
    m_data[length] = 0;
    SetSize(length + 1, allowShrink);
}

void CCharString::Clear(bool allowShrink)
{
    if (allowShrink && m_capacity >= 2)
    {
        MakeEmptyAndRelease();
        return;
    }
    m_size = 0;
    if (m_data)
        m_data[0] = 0;
}

bool CCharString::operator<(const CCharString& other) const
{
    return std::strcmp(GetCString(), other.GetCString()) < 0;
}

bool CCharString::operator==(const CCharString& other) const
{
    return std::strcmp(GetCString(), other.GetCString()) == 0;
}

bool CCharString::operator==(const char* text) const { return std::strcmp(GetCString(), text ? text : "") == 0; }

void CCharString::AppendCString(const char* text, bool allowShrink)
{
    if (!text || !*text)
        return;
    // The clamp keeps a huge length from turning negative in the conversion; AppendChars then
    // refuses it, as there is no room for the zero.
    AppendChars(text, int32_t(std::min<size_t>(std::strlen(text), INT32_MAX)), allowShrink);
}

void CCharString::Append(const CCharString& other, bool allowShrink) { AppendCString(other.GetCString(), allowShrink); }

void CCharString::AppendChars(const char* chars, int32_t count, bool allowShrink)
{
    if (count < 0 || (!chars && count > 0))
        return;
    if (IsInBuffer(chars))
    {
        CTextCopy copy(chars, size_t(count));
        AppendChars(copy.m_text, count, allowShrink);
        return;
    }
    int32_t length = GetLength();
    if (!FitsSize(int64_t(length) + count + 1))
        return;
    // The new chars start on the old terminator: "ab" plus "cd" resizes to 5, copies to index 2
    // and puts the zero at 4.
    SetSize(length + count + 1, allowShrink);
    if (count > 0)
        std::memcpy(m_data + length, chars, size_t(count));
    m_data[length + count] = 0;
}

void CCharString::Insert(const char* text, int32_t position)
{
    int32_t length = GetLength();
    if (!text || position < 0 || position > length || !*text)
        return;
    if (IsInBuffer(text))
    {
        CTextCopy copy(text, std::strlen(text));
        Insert(copy.m_text, position);
        return;
    }
    size_t textLength = std::strlen(text);
    if (!FitsSize(int64_t(length) + int64_t(textLength) + 1))
        return;
    SetSize(length + int32_t(textLength) + 1, false);
    // An empty string may have had no buffer, so the terminator that the next step moves is
    // written first.
    m_data[length] = 0;
    // Moves the tail with its zero; the ranges may overlap, hence memmove. Inserting "bc" at 1
    // into "ad" moves "d" to index 3, then fills 1 and 2.
    std::memmove(m_data + position + textLength, m_data + position, size_t(length - position) + 1);
    std::memcpy(m_data + position, text, textLength);
}

void CCharString::AssignLeft(const CCharString& other, int32_t count, bool allowShrink)
{
    int32_t otherLength = other.GetLength();
    if (count <= 0 || otherLength == 0)
    {
        MakeEmptyAndRelease();
        return;
    }
    // Reading m_data directly is fine because a length above 0 implies a buffer. With other being
    // this string, AssignChars notices the overlap.
    AssignChars(other.m_data, count < otherLength ? count : otherLength, allowShrink);
}

void CCharString::AssignSubString(const CCharString& other, int32_t first, int32_t last, bool allowShrink)
{
    int32_t otherLength = other.GetLength();
    if (first < 0)
        first = 0;
    if (first >= otherLength)
    {
        MakeEmptyAndRelease();
        return;
    }
    // Both ends are included, so 1 to 3 of "hello" is the 3 chars "ell". A negative last other
    // than -1 falls below first and empties the string.
    if (last == -1 || last >= otherLength)
        last = otherLength - 1;
    if (last < first)
    {
        Clear(allowShrink);
        return;
    }
    AssignChars(other.m_data + first, last - first + 1, allowShrink);
}

void CCharString::GetSubString(int32_t first, int32_t last, CCharString& out) const
{
    out.AssignSubString(*this, first, last, false);
}

int32_t CCharString::FindChar(char ch, int32_t start) const
{
    int32_t length = GetLength();
    if (start < 0)
        start = 0;
    if (start > length)
        return -1;
    const char* text = GetCString();
    // The terminator's index takes part, so that searching for the zero char finds the end.
    const void* hit = std::memchr(text + start, ch, size_t(length - start) + 1);
    return hit ? int32_t(static_cast<const char*>(hit) - text) : -1;
}

int32_t CCharString::Find(const char* pattern, int32_t start) const
{
    if (!pattern)
        return -1;
    if (start < 0)
        start = 0;
    if (start >= GetLength())
        return -1;
    // An empty pattern matches at start, but by the test above not at the end of the text.
    if (!*pattern)
        return start;
    const char* text = GetCString();
    const char* hit = std::strstr(text + start, pattern);
    return hit ? int32_t(hit - text) : -1;
}

int32_t CCharString::ReverseFindChar(char ch, int32_t start) const
{
    int32_t length = GetLength();
    // Unlike the free helper of this name, a start of 0 examines index 0 alone; a negative one
    // searches from the terminator.
    if (start < 0 || start >= length)
        start = length;
    const char* text = GetCString();
    for (int32_t i = start; i >= 0; --i)
    {
        if (text[i] == ch)
            return i;
    }
    return -1;
}

int32_t CCharString::Count(const char* pattern) const
{
    if (!pattern || !*pattern)
        return 0;
    size_t patternLength = std::strlen(pattern);
    int32_t count = 0;
    // Continues behind the whole hit, so "aa" occurs twice in "aaaa", not three times.
    for (const char* p = std::strstr(GetCString(), pattern); p; p = std::strstr(p + patternLength, pattern))
        ++count;
    return count;
}

int32_t CCharString::Replace(const char* pattern, const char* replacement)
{
    if (!pattern || !*pattern)
        return 0;
    if (!replacement)
        replacement = "";
    int32_t count = Count(pattern);
    if (count == 0)
        return 0;
    int64_t patternLength = int64_t(std::strlen(pattern));
    int64_t replacementLength = int64_t(std::strlen(replacement));
    // Count fixes the size before anything is built: "-" replaced by "--" in "a-b-c" gives 5 + 2 *
    // (2 - 1) = 7.
    int64_t newLength = GetLength() + count * (replacementLength - patternLength);
    if (!FitsSize(newLength + 1))
        return 0;
    if (newLength == 0)
    {
        MakeEmptyAndRelease();
        return count;
    }
    // Built in a new buffer: pattern and replacement may lie inside the old one.
    char* result = new char[size_t(newLength) + 1];
    char* out = result;
    const char* text = GetCString();
    for (const char* hit = std::strstr(text, pattern); hit; hit = std::strstr(text, pattern))
    {
        std::memcpy(out, text, size_t(hit - text));
        out += hit - text;
        std::memcpy(out, replacement, size_t(replacementLength));
        out += replacementLength;
        text = hit + patternLength;
    }
    std::strcpy(out, text);
    // Freed after the last read of text, pattern and replacement, which may all point into it.
    delete[] m_data;
    m_data = result;
    m_size = m_capacity = int32_t(newLength + 1);
    return count;
}

bool CCharString::ToInt(int32_t& value, int base) const
{
    const char* text = GetCString();
    char* end = nullptr;
    long result = std::strtol(text, &end, base);
    // Written even when nothing was parsed: "12px" gives 12 and true, "px" gives 0 and false.
    value = static_cast<int32_t>(result);
    return end && end != text;
}

bool CCharString::ToDouble(double& value) const
{
    const char* text = GetCString();
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end && end != text;
}

void CCharString::MakeLower()
{
    int32_t length = GetLength();
    // The cast matters because tolower is undefined for negative values other than EOF, which
    // chars above 127 can be.
    for (int32_t i = 0; i < length; ++i)
        m_data[i] = char(std::tolower(static_cast<unsigned char>(m_data[i])));
}

bool CCharString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool done = FormatV(format, args);
    va_end(args);
    return done;
}

bool CCharString::FormatV(const char* format, va_list args)
{
    if (!format)
        return false;
    // Arguments may point into this string's own buffer, so the text is never formatted in place.
    char local[512];
    va_list copy;
    // vsnprintf uses up its argument list, and a long text needs a second pass over args.
    va_copy(copy, args);
    int length = std::vsnprintf(local, sizeof(local), format, copy);
    va_end(copy);
    if (length < 0 || !FitsSize(int64_t(length) + 1))
        return false;
    if (size_t(length) < sizeof(local))
    {
        // Texts of up to 511 chars end here. The resize may free chars the arguments point to, but
        // they are already formatted.
        CNonCopying::SetSize(length + 1, false);
        std::memcpy(m_data, local, size_t(length) + 1);
        return true;
    }
    int32_t capacity = m_strategy.TargetCapacity(length + 1, m_capacity);
    if (capacity < m_capacity)
        capacity = m_capacity;
    char* buffer = new char[size_t(capacity)];
    va_copy(copy, args);
    int written = std::vsnprintf(buffer, size_t(capacity), format, copy);
    va_end(copy);
    // Both passes must agree on the length, otherwise the new buffer is dropped and the old text
    // stays.
    if (written != length)
    {
        delete[] buffer;
        return false;
    }
    // The old buffer lives until here because the second pass may have read arguments from it.
    delete[] m_data;
    m_data = buffer;
    m_capacity = capacity;
    m_size = length + 1;
    return true;
}

}  // namespace Core
}  // namespace Tarsk
