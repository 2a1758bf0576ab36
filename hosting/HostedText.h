#pragma once
// Every buffer a hosted plug-in writes a text into (names, labels, displays, program and bank names, effect,
// vendor and product names, VST3 strings, and the records that carry such texts) comes from here, with one
// size: far more than any interface names, since plug-ins write past the 8, 24 or 64 characters they were
// given (many ignore the limits). It is zero-filled before the call, so that a text left unterminated ends
// inside it, and read up to its size at most, cut between two characters.
//
// Header only: the offline host (tools/) uses it without the hosting library.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>

namespace Tarsk::Audio::PluginHost
{

// Units (bytes, or UTF-16 units) of a text buffer handed to a hosted plug-in; also the room behind a record.
constexpr size_t kHostedTextUnits = 4096;

// The text at `text`, up to its terminator and at most maxUnits units, cut at a character's start (a UTF-8
// lead byte, or not between the two units of a UTF-16 surrogate pair).
template <class TChar>
std::basic_string<TChar> ReadHostedText(const TChar* text, size_t maxUnits)
{
    if (!text)
        return std::basic_string<TChar>();
    size_t length = 0;
    while (length < maxUnits && text[length] != TChar(0))
        ++length;
    // Possibly cut at the bound (nothing past it is read): a character the bound falls into goes whole.
    if (length == maxUnits && length > 0)
    {
        if constexpr (sizeof(TChar) == 1)
        {
            size_t lead = length - 1;
            while (lead > 0 && length - lead < 4 && (static_cast<uint8_t>(text[lead]) & 0xC0u) == 0x80u)
                --lead;
            const auto first = static_cast<uint8_t>(text[lead]);
            const size_t units = first >= 0xF0u ? 4 : first >= 0xE0u ? 3 : first >= 0xC0u ? 2 : 1;
            if (lead + units > length)
                length = lead;
        }
        else
        {
            const auto last = static_cast<uint32_t>(text[length - 1]);
            if (last >= 0xD800u && last <= 0xDBFFu)
                --length;
        }
    }
    return std::basic_string<TChar>(text, length);
}

// A fixed-size text field of a record, read within the field.
template <class TChar, size_t N>
std::basic_string<TChar> ReadHostedField(const TChar (&field)[N])
{
    return ReadHostedText(field, N);
}

// A zero-filled text buffer for one call.
template <class TChar>
class THostedText
{
public:
    static constexpr size_t kUnits = kHostedTextUnits;

    THostedText() { Clear(); }
    THostedText(const THostedText&) = delete;
    THostedText& operator=(const THostedText&) = delete;

    // Zero-fills it again, for the next call.
    void Clear() { std::fill(m_units, m_units + kUnits + 1, TChar(0)); }
    // What the plug-in writes into: kUnits units.
    TChar* Get() { return m_units; }
    // What it wrote, at most maxUnits units (never past the buffer).
    std::basic_string<TChar> Read(size_t maxUnits = kUnits) const
    {
        return ReadHostedText(m_units, std::min(maxUnits, kUnits));
    }

private:
    // One unit more than handed over: it stays zero whatever is written into the rest.
    TChar m_units[kUnits + 1];
};

using CHostedText = THostedText<char>;
using CHostedText16 = THostedText<char16_t>;

// A record with text fields (a pin's properties, a parameter's or a bus's information, a class's
// description) at the start of a zero-filled buffer with a text buffer's room behind it, so that a text
// written past its field, or past the record, stays in our memory. Its fields are read with ReadHostedField.
template <class TRecord>
class THostedRecord
{
    static_assert(std::is_trivially_destructible_v<TRecord>, "a record the plug-in fills is plain data");

public:
    THostedRecord()
    {
        std::fill(m_bytes, m_bytes + sizeof(m_bytes), static_cast<unsigned char>(0));
        m_record = new (m_bytes) TRecord{};
    }
    THostedRecord(const THostedRecord&) = delete;
    THostedRecord& operator=(const THostedRecord&) = delete;

    // Zero-filled again (the record value-initialised), for the next call.
    void Clear()
    {
        std::fill(m_bytes, m_bytes + sizeof(m_bytes), static_cast<unsigned char>(0));
        m_record = new (m_bytes) TRecord{};
    }
    TRecord& Get() { return *m_record; }
    TRecord* operator->() { return m_record; }
    const TRecord& Get() const { return *m_record; }

private:
    alignas(TRecord) unsigned char m_bytes[sizeof(TRecord) + kHostedTextUnits * sizeof(char16_t)];
    TRecord* m_record;
};

}  // namespace Tarsk::Audio::PluginHost
