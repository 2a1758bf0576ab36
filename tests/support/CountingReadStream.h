#pragma once
// A read stream over another that counts every read a reader makes, at every nesting level: the work a reader
// does on a document, measured in reads rather than in time. Past a limit it stops the reader at once (by
// throwing), so that a reader that loops over a count a document declares fails its test at once instead of
// running for minutes.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>

#include "core/DataStream.h"
#include "core/MalformedDataReport.h"
#include "core/XmlDataObject.h"

namespace TarskTest
{

// Thrown by CCountingReadStream when a reader makes more reads than allowed.
class CTooManyReads : public std::runtime_error
{
public:
    CTooManyReads() : std::runtime_error("the reader made more reads than the document holds values") {}
};

class CCountingReadStream : public virtual Tarsk::Serialization::IReadDataStream
{
public:
    // Counts into reads; throws CTooManyReads on the read after the limit.
    CCountingReadStream(const Tarsk::Serialization::IReadDataStream& inner, int64_t& reads, int64_t limit)
        : m_inner(inner), m_reads(reads), m_limit(limit)
    {
    }

    bool IsIncremental() const override { return m_inner.IsIncremental(); }
    bool ReadBool(const char* name, bool& value) const override
    {
        return Count(), m_inner.ReadBool(name, value);
    }
    bool ReadInt(const char* name, int32_t& value) const override
    {
        return Count(), m_inner.ReadInt(name, value);
    }
    bool ReadInt64(const char* name, int64_t& value) const override
    {
        return Count(), m_inner.ReadInt64(name, value);
    }
    bool ReadFloat(const char* name, float& value) const override
    {
        return Count(), m_inner.ReadFloat(name, value);
    }
    bool ReadDouble(const char* name, double& value) const override
    {
        return Count(), m_inner.ReadDouble(name, value);
    }
    bool ReadString(const char* name, char*& text) const override
    {
        return Count(), m_inner.ReadString(name, text);
    }
    bool ReadData(const char* name, void*& data, int32_t& size) const override
    {
        return Count(), m_inner.ReadData(name, data, size);
    }
    bool ReadData(const char* name, void*& data, uint64_t& size) const override
    {
        return Count(), m_inner.ReadAllocatedData(name, data, size);
    }
    bool ReadObject(const char* name, Tarsk::Serialization::IDeSerialize& reader) const override
    {
        Count();
        // Nested levels count into the same total.
        struct CNested : public virtual Tarsk::Serialization::IDeSerialize
        {
            CNested(Tarsk::Serialization::IDeSerialize& reader, int64_t& reads, int64_t limit)
                : reader(reader), reads(reads), limit(limit)
            {
            }
            bool DeSerialize(const Tarsk::Serialization::IReadDataStream& stream) override
            {
                CCountingReadStream counted(stream, reads, limit);
                return reader.DeSerialize(counted);
            }
            Tarsk::Serialization::IDeSerialize& reader;
            int64_t& reads;
            int64_t limit;
        } nested(reader, m_reads, m_limit);
        return m_inner.ReadObject(name, nested);
    }
    bool ReadData(const char* name, void* buffer, uint64_t& length) const override
    {
        return Count(), m_inner.ReadDataIntoBuffer(name, buffer, length);
    }
    const Tarsk::Containers::IConstNamedAttributes* GetContext() const override
    {
        return m_inner.GetContext();
    }

private:
    void Count() const
    {
        if (++m_reads > m_limit)
            throw CTooManyReads();
    }

    const Tarsk::Serialization::IReadDataStream& m_inner;
    int64_t& m_reads;
    int64_t m_limit;
};

// The reads a reader makes on a document, stopped past the limit (the answer is then above it).
template <class TRead>
int64_t CountReads(const Tarsk::Serialization::IReadDataStream& document, int64_t limit, const TRead& read)
{
    int64_t reads = 0;
    CCountingReadStream counted(document, reads, limit);
    try
    {
        read(static_cast<const Tarsk::Serialization::IReadDataStream&>(counted));
    }
    catch (const CTooManyReads&)
    {
    }
    return reads;
}

// A document's compact text (as PrintToString gives it).
inline std::string PrintedDocument(Tarsk::Serialization::CXmlDataObject& document)
{
    char* text = nullptr;
    if (!document.PrintToString(text) || !text)
        return std::string();
    std::string printed(text);
    delete[] text;
    return printed;
}

// The text with every attribute of that name (a list's stored count, say) set to the value.
inline std::string Declaring(const std::string& text, const std::string& attribute, int64_t value)
{
    return std::regex_replace(text, std::regex("([ <])" + attribute + "=\"[^\"]*\""),
                              "$1" + attribute + "=\"" + std::to_string(value) + "\"");
}

// The largest count a document can declare.
inline constexpr int64_t kHugeCount = 2147483647;

// A reader over a document that declares more entries than it holds: the document its writer writes, with the
// count attribute set to the declared count.
struct SDeclaredCountCase
{
    const char* name;
    std::function<void(Tarsk::Serialization::CXmlDataObject&)> write;
    const char* countAttribute;
    int64_t declared;
    // The read; its answer, which a malformed document makes false unless anyResult.
    std::function<bool(const Tarsk::Serialization::IReadDataStream&)> read;
    // What the report of malformed data then says, in part.
    const char* said;
    bool anyResult = false;
};

// Runs the case: the read makes at most maxReads reads of the document, and reports the malformed count.
inline void ExpectReadOfWhatIsHeld(const SDeclaredCountCase& c, int64_t maxReads)
{
    SCOPED_TRACE(c.name);
    Tarsk::Serialization::CXmlDataObject written("Root");
    c.write(written);
    const std::string text = Declaring(PrintedDocument(written), c.countAttribute, c.declared);
    ASSERT_NE(text.find(std::to_string(c.declared)), std::string::npos) << text;
    Tarsk::Serialization::CXmlDataObject document("Root");
    ASSERT_TRUE(document.Parse(text.c_str(), text.size()));
    Tarsk::Serialization::CMalformedDataReport report;
    bool result = true;
    const int64_t reads =
        CountReads(document, maxReads,
                   [&](const Tarsk::Serialization::IReadDataStream& stream) { result = c.read(stream); });
    EXPECT_LE(reads, maxReads);
    if (!c.anyResult)
        EXPECT_FALSE(result);
    EXPECT_NE(report.GetText().find(c.said), std::string::npos) << report.GetText();
}

}  // namespace TarskTest
