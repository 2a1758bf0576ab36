/*
 * Takes the raw text buffers that serialization calls hand out, turns them into strings and frees
 * them, and wraps a read stream so that a test decides what it answers for its incremental flag.
 * The wrapper passes reads on to the inner stream and wraps nested objects again, so the chosen
 * flag holds at every depth.
 */
#pragma once
// Helpers shared by the serialization tests.

#include <cstring>
#include <string>

#include "core/DataStream.h"
#include "core/XmlDataObject.h"

namespace SerializationTest
{

using namespace Tarsk::Serialization;

// The compact text of a document without its declaration.
inline std::string PrintBody(CXmlDataObject& xml)
{
    char* text = nullptr;
    if (!xml.PrintToString(text) || !text)
        return {};
    std::string result(text);
    // The text is copied first, as the caller owns the buffer and has to release it with delete[].
    delete[] text;
    const size_t end = result.find("?>");
    // Only a declaration at the very start is cut. With its closing mark at position 19, the first
    // 21 characters go.
    if (result.rfind("<?xml", 0) == 0 && end != std::string::npos)
        result.erase(0, end + 2);
    return result;
}

// Takes over the buffer and frees it. Null becomes "<null>", so a test can tell it from an empty
// text.
inline std::string TakeText(char* text)
{
    std::string result = text ? text : "<null>";
    delete[] text;
    return result;
}

// Reads through another stream but answers a chosen incremental flag, so that readers can be run
// over an incremental stream that has content.
class CFlaggedReadStream : public virtual IReadDataStream
{
public:
    CFlaggedReadStream(const IReadDataStream& inner, bool incremental) : m_inner(inner), m_incremental(incremental) {}

    bool IsIncremental() const override { return m_incremental; }
    bool ReadBool(const char* name, bool& value) const override { return m_inner.ReadBool(name, value); }
    bool ReadInt(const char* name, int32_t& value) const override { return m_inner.ReadInt(name, value); }
    bool ReadInt64(const char* name, int64_t& value) const override { return m_inner.ReadInt64(name, value); }
    bool ReadFloat(const char* name, float& value) const override { return m_inner.ReadFloat(name, value); }
    bool ReadDouble(const char* name, double& value) const override { return m_inner.ReadDouble(name, value); }
    bool ReadString(const char* name, char*& text) const override { return m_inner.ReadString(name, text); }
    bool ReadData(const char* name, void*& data, int32_t& size) const override
    {
        return m_inner.ReadData(name, data, size);
    }
    bool ReadData(const char* name, void*& data, uint64_t& size) const override
    {
        return m_inner.ReadAllocatedData(name, data, size);
    }
    bool ReadObject(const char* name, IDeSerialize& reader) const override
    {
        // Nested levels answer the same flag.
        struct CNested : public virtual IDeSerialize
        {
            CNested(IDeSerialize& reader, bool incremental) : reader(reader), incremental(incremental) {}
            bool DeSerialize(const IReadDataStream& stream) override
            {
                // The inner stream passes its own child stream here, which would answer its own
                // flag. The wrapper lives only for this call, so the reader must not keep it.
                CFlaggedReadStream flagged(stream, incremental);
                return reader.DeSerialize(flagged);
            }
            IDeSerialize& reader;
            bool incremental;
        } nested(reader, m_incremental);
        return m_inner.ReadObject(name, nested);
    }
    bool ReadData(const char* name, void* buffer, uint64_t& length) const override
    {
        return m_inner.ReadDataIntoBuffer(name, buffer, length);
    }
    const Tarsk::Containers::IConstNamedAttributes* GetContext() const override { return m_inner.GetContext(); }

private:
    // Not owned: the inner stream must outlive this wrapper.
    const IReadDataStream& m_inner;
    bool m_incremental;
};

}  // namespace SerializationTest
