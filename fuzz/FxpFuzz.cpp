// Program (.fxp) and bank (.fxb) files: any bytes are read or refused within their size; what is read is
// consistent (as many parameters as counted), and a chunk program written back reads to the same data.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "tools/VSTPresetFile.h"

using namespace Tarsk::Tools;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<char> bytes(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    CVSTPresetData preset;
    std::string error;
    if (!ReadVSTPresetFile(bytes, preset, &error))
    {
        TARSK_FUZZ_CHECK(!error.empty(), "a refusal says why");
        return 0;
    }
    TARSK_FUZZ_CHECK(preset.name.size() <= 28, "a name fits its field");
    TARSK_FUZZ_CHECK(preset.chunk.size() <= size, "a chunk comes from the file");
    if (!preset.isChunk)
        TARSK_FUZZ_CHECK(preset.numParams >= 0 && preset.params.size() == size_t(preset.numParams),
                         "as many parameters as counted");
    if (!preset.isChunk || preset.isBank)
        return 0;

    // Names are written zero-terminated within the field.
    const std::string name = preset.name.substr(0, 27);
    const std::vector<char> written =
        WriteVSTChunkProgramFile(preset.uniqueID, preset.version, preset.numParams, name, preset.chunk);
    CVSTPresetData back;
    TARSK_FUZZ_CHECK(ReadVSTPresetFile(written, back, &error), "a written program reads");
    TARSK_FUZZ_CHECK(back.isChunk && !back.isBank, "a chunk program reads as one");
    TARSK_FUZZ_CHECK(back.uniqueID == preset.uniqueID && back.version == preset.version &&
                         back.numParams == preset.numParams && back.name == name && back.chunk == preset.chunk,
                     "a chunk program survives writing");
    return 0;
}
