// INI data objects: a file that loads saves to a text that loads again and saves the same, and the typed
// reads of its root never fail in ways other than answering false.

#include <cstdint>
#include <string>

#include "core/IniDataObject.h"
#include "fuzz/FuzzSupport.h"

using namespace Tarsk::Serialization;

namespace
{

void ReadEverything(const CIniDataObject& document, const char* name)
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
    const std::string path = TarskFuzz::ScratchFolder() + "/input.ini";
    TARSK_FUZZ_CHECK(TarskFuzz::WriteFile(path, data, size), "scratch file written");
    CIniDataObject first("Root");
    if (!first.LoadFile(path.c_str()))
        return 0;
    for (const char* name : {"a", "value", "data", "text", "x"})
        ReadEverything(first, name);
    const std::string saved = first.SaveToString();

    TARSK_FUZZ_CHECK(TarskFuzz::WriteFile(path, saved.data(), saved.size()), "scratch file written");
    CIniDataObject second("Root");
    TARSK_FUZZ_CHECK(second.LoadFile(path.c_str()), "a saved document loads");
    TARSK_FUZZ_CHECK(second.SaveToString() == saved, "load, save, load gives the same document");
    return 0;
}
