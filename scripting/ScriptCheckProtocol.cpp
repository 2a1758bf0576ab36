/*
 * Turns numbers, texts and whole answers into bytes and back, the same on every machine. Numbers
 * go lowest byte first at fixed width, and a text is its 64-bit length followed by its bytes.
 * Nothing in the bytes names a field, so ReadCheckAnswer must read in exactly the order
 * WriteCheckAnswer writes.
 */
#include "scripting/ScriptCheckProtocol.h"

#include <cstring>

namespace Tarsk::AngelScriptEngine
{

namespace
{

// Little-endian, whatever the machine.
template <class TValue>
void Append(std::string& bytes, TValue value)
{
    for (size_t shift = 0; shift < 8 * sizeof(TValue); shift += 8)
        bytes.push_back(char((value >> shift) & 0xFF));
}

template <class TValue>
bool Take(const char*& at, const char* end, TValue& value)
{
    // Checked before anything changes: a failed read leaves both the position and the value alone.
    if (size_t(end - at) < sizeof(TValue))
        return false;
    value = 0;
    // The bytes 10 27 00 00 (hexadecimal) give 0x2710, which is 10000.
    for (size_t i = 0; i < sizeof(TValue); ++i)
        value |= TValue(uint8_t(at[i])) << (8 * i);
    at += sizeof(TValue);
    return true;
}

}  // namespace

void CCheckWriter::U32(uint32_t value)
{
    Append(m_bytes, value);
}

void CCheckWriter::U64(uint64_t value)
{
    Append(m_bytes, value);
}

void CCheckWriter::Text(const char* text, size_t length)
{
    U64(length);
    m_bytes.append(text, length);
}

bool CCheckReader::U8(uint8_t& value)
{
    if (m_at == m_end)
        return false;
    value = uint8_t(*m_at++);
    return true;
}

bool CCheckReader::I32(int32_t& value)
{
    uint32_t read = 0;
    if (!U32(read))
        return false;
    value = int32_t(read);
    return true;
}

bool CCheckReader::U32(uint32_t& value)
{
    return Take(m_at, m_end, value);
}

bool CCheckReader::U64(uint64_t& value)
{
    return Take(m_at, m_end, value);
}

bool CCheckReader::Text(std::string& text)
{
    uint64_t length = 0;
    // The length is held against the bytes that remain before the text is assigned, so a false
    // length causes no large allocation.
    if (!U64(length) || length > uint64_t(m_end - m_at))
        return false;
    text.assign(m_at, size_t(length));
    m_at += length;
    return true;
}

void WriteCheckAnswer(CCheckWriter& writer, const SCheckAnswer& answer)
{
    writer.U8(answer.accepted ? 1 : 0);
    writer.U64(answer.cpuNs);
    writer.U32(uint32_t(answer.messages.size()));
    for (const SCompilerMessage& message : answer.messages)
    {
        writer.I32(message.type);
        writer.Text(message.section);
        writer.I32(message.row);
        writer.I32(message.column);
        writer.Text(message.text);
    }
}

bool ReadCheckAnswer(CCheckReader& reader, SCheckAnswer& answer)
{
    uint8_t accepted = 0;
    uint32_t count = 0;
    // The count is bounded before the loop. On failure the answer may be partly filled, so callers
    // use it only after true.
    if (!reader.U8(accepted) || !reader.U64(answer.cpuNs) || !reader.U32(count) || count > kMaxCheckMessages)
        return false;
    answer.accepted = accepted != 0;
    answer.messages.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        SCompilerMessage message;
        if (!reader.I32(message.type) || !reader.Text(message.section) || !reader.I32(message.row) ||
            !reader.I32(message.column) || !reader.Text(message.text))
            return false;
        answer.messages.push_back(std::move(message));
    }
    // Bytes left over after the last message make the answer broken too.
    return reader.AtEnd();
}

}  // namespace Tarsk::AngelScriptEngine
