// XML data objects: a text that parses prints to a document that parses again and prints the same, and
// the typed reads of its root never fail in ways other than answering false. A text the compact reader
// takes is one the document model takes too, and both read it alike, as they read the document model's
// print when the compact reader takes that.

#include <cstdint>
#include <cstring>
#include <string>

#include "core/CompactXml.h"
#include "core/XmlDataObject.h"
#include "fuzz/FuzzSupport.h"

using namespace Tarsk::Serialization;

namespace
{

std::string Print(CXmlDataObject& document)
{
    char* text = nullptr;
    TARSK_FUZZ_CHECK(document.PrintToString(text) && text != nullptr, "a parsed document prints");
    std::string printed = text;
    delete[] text;
    return printed;
}

// Every reader of the stream on one name; only the absence of faults is checked.
void ReadEverything(const CXmlDataObject& document, const char* name)
{
    bool flag;
    int32_t number;
    int64_t wide;
    float single;
    double value;
    document.ReadBool(name, flag);
    document.ReadInt(name, number);
    document.ReadInt64(name, wide);
    document.ReadFloat(name, single);
    document.ReadDouble(name, value);
    char* text = nullptr;
    if (document.ReadString(name, text))
        delete[] text;
    void* data = nullptr;
    int32_t size = 0;
    if (document.ReadData(name, data, size))
        delete[] static_cast<char*>(data);
    uint64_t length = 4;
    char buffer[4];
    document.ReadData(name, static_cast<void*>(buffer), length);
}

const char* const kNames[] = {"a", "value", "data", "text", "p0", "_x0000_"};

// What a stream answers for the probed names, through each typed read, nested objects to two levels.
std::string Transcript(const IReadDataStream& stream, int depth)
{
    std::string out;
    char buffer[64];
    for (const char* name : kNames)
    {
        int64_t wide = 0;
        out += stream.ReadInt64(name, wide) ? "l" + std::to_string(wide) : "l-";
        double value = 0;
        if (stream.ReadDouble(name, value))
        {
            std::snprintf(buffer, sizeof(buffer), " d%a", value);
            out += buffer;
        }
        else
            out += " d-";
        char* text = nullptr;
        if (stream.ReadString(name, text))
        {
            out += " s'" + std::string(text) + "'";
            delete[] text;
        }
        else
            out += " s-";
        void* data = nullptr;
        int32_t size = 0;
        if (stream.ReadData(name, data, size))
        {
            out += " x" + std::string(static_cast<const char*>(data), size_t(size));
            delete[] static_cast<char*>(data);
        }
        else
            out += " x-";
        if (depth > 0)
        {
            struct CNested : IDeSerialize
            {
                int depth;
                std::string text;
                explicit CNested(int d) : depth(d) {}
                bool DeSerialize(const IReadDataStream& s) override
                {
                    text = Transcript(s, depth);
                    return true;
                }
            } nested(depth - 1);
            out += stream.ReadObject(name, nested) ? " o{" + nested.text + "}" : " o-";
        }
        out += "\n";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CXmlDataObject first("Root");
    const bool parsed = first.Parse(reinterpret_cast<const char*>(data), size);
    CCompactXmlReader compact;
    if (compact.Parse(reinterpret_cast<const char*>(data), size))
    {
        TARSK_FUZZ_CHECK(parsed, "a text the compact reader takes, the document model takes");
        TARSK_FUZZ_CHECK(Transcript(compact, 2) == Transcript(first, 2), "both read the text alike");
    }
    if (!parsed)
        return 0;
    for (const char* name : {"a", "value", "data", "text", "p0"})
        ReadEverything(first, name);
    const std::string printed = Print(first);

    CXmlDataObject second("Root");
    TARSK_FUZZ_CHECK(second.Parse(printed.data(), printed.size()), "a printed document parses");
    TARSK_FUZZ_CHECK(Print(second) == printed, "print, parse, print gives the same document");
    CCompactXmlReader reprinted;
    if (reprinted.Parse(printed.data(), printed.size()))
        TARSK_FUZZ_CHECK(Transcript(reprinted, 2) == Transcript(second, 2), "both read a print alike");
    return 0;
}
