// XML data objects: a text that parses prints to a document that parses again and prints the same, and
// the typed reads of its root never fail in ways other than answering false.

#include <cstdint>
#include <cstring>
#include <string>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CXmlDataObject first("Root");
    if (!first.Parse(reinterpret_cast<const char*>(data), size))
        return 0;
    for (const char* name : {"a", "value", "data", "text", "p0"})
        ReadEverything(first, name);
    const std::string printed = Print(first);

    CXmlDataObject second("Root");
    TARSK_FUZZ_CHECK(second.Parse(printed.data(), printed.size()), "a printed document parses");
    TARSK_FUZZ_CHECK(Print(second) == printed, "print, parse, print gives the same document");
    return 0;
}
