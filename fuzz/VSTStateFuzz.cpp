// Hosted VST 2.4 plug-ins' program (.fxp) and bank (.fxb) files and the state kept for a plug-in that is
// missing. The first byte chooses the reader, the rest is its input:
// - even: a program or bank file. Counts stay within their bounds and a chunk within the file; a file
//   written from what was read reads to the same contents, and writing that again gives the same bytes.
// - odd: a kept state as an XML document. What was kept writes a document that reads back to a state
//   writing the same document.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzDocuments.h"
#include "fuzz/FuzzSupport.h"
#include "hosting/vst/VSTPresetFile.h"
#include "hosting/vst/VSTStateData.h"

using namespace Tarsk::Audio::VSTHost;

namespace
{

// Values compare by their bits: a NaN read from a file must come back as the same NaN.
bool SameValues(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

bool SameRecord(const VSTProgramRecord& a, const VSTProgramRecord& b)
{
    return a.name == b.name && SameValues(a.params, b.params);
}

bool SameContents(const VSTPresetFileContents& a, const VSTPresetFileContents& b)
{
    if (a.kind != b.kind || a.uniqueID != b.uniqueID || a.pluginVersion != b.pluginVersion ||
        a.numParams != b.numParams || a.numPrograms != b.numPrograms || a.chunk != b.chunk ||
        !SameRecord(a.program, b.program) || a.programs.size() != b.programs.size())
        return false;
    for (size_t i = 0; i < a.programs.size(); ++i)
        if (!SameRecord(a.programs[i], b.programs[i]))
            return false;
    return true;
}

void CheckPresetFile(const char* data, size_t size)
{
    // A load reads the header first: alone, it decides as the whole file does on all it checks.
    VSTPresetFileHeader header;
    std::string headerError;
    const bool headerHolds =
        ParseVSTPresetHeader(data, std::min(size, kPresetFileHeaderSize), size, header, &headerError);
    TARSK_FUZZ_CHECK(headerHolds || !headerError.empty(), "a refused header says why");

    VSTPresetFileContents read;
    std::string error;
    if (!ParseVSTPresetFile(data, size, read, &error))
    {
        TARSK_FUZZ_CHECK(!error.empty(), "a refusal says why");
        TARSK_FUZZ_CHECK(!headerHolds || header.kind == VSTPresetKind::kProgram || header.kind == VSTPresetKind::kBank,
                         "a file refused whole is refused by its header, unless one of its records is damaged");
        return;
    }
    TARSK_FUZZ_CHECK(headerHolds && header.kind == read.kind && header.uniqueID == read.uniqueID &&
                         header.numParams == read.numParams && header.numPrograms == read.numPrograms &&
                         header.currentProgram == read.currentProgram,
                     "the header reads as the whole file does");
    if (read.kind == VSTPresetKind::kChunkProgram || read.kind == VSTPresetKind::kChunkBank)
        TARSK_FUZZ_CHECK(header.chunkOffset + header.chunkSize <= size && header.chunkSize == read.chunk.size() &&
                             std::equal(read.chunk.begin(), read.chunk.end(), data + header.chunkOffset),
                         "the chunk the header places is the file's chunk");
    TARSK_FUZZ_CHECK(read.numParams >= 0 && read.numParams <= kMaxPresetFileCount, "a parameter count in bounds");
    TARSK_FUZZ_CHECK(read.numPrograms >= 0 && read.numPrograms <= kMaxPresetFileCount, "a program count in bounds");
    TARSK_FUZZ_CHECK(read.chunk.size() <= size, "a chunk comes from the file");
    TARSK_FUZZ_CHECK(read.programs.size() <= size_t(read.numPrograms), "no more programs than counted");
    TARSK_FUZZ_CHECK(read.program.name.size() <= 28, "a name fits its field");

    const std::vector<char> written = BuildVSTPresetFile(read);
    VSTPresetFileContents again;
    TARSK_FUZZ_CHECK(ParseVSTPresetFile(written.data(), written.size(), again, &error), "a written file reads");
    const std::vector<char> rewritten = BuildVSTPresetFile(again);
    TARSK_FUZZ_CHECK(rewritten == written, "writing what a written file holds gives the same bytes");
    VSTPresetFileContents third;
    TARSK_FUZZ_CHECK(ParseVSTPresetFile(rewritten.data(), rewritten.size(), third, &error) && SameContents(again, third),
                     "a written file reads to the contents it was written from");
    TARSK_FUZZ_CHECK(again.chunk == read.chunk && again.kind == read.kind && again.uniqueID == read.uniqueID,
                     "the chunk, the kind and the plug-in survive writing");
}

void CheckKeptState(const char* data, size_t size)
{
    CVSTStateData read;
    if (!TarskFuzz::ReadDocument(data, size, read))
        return;
    const std::string first = TarskFuzz::PrintDocument(read);
    TARSK_FUZZ_CHECK(!first.empty(), "a kept state writes a document");
    CVSTStateData again;
    bool readBack = false;
    TARSK_FUZZ_CHECK(TarskFuzz::ReadDocument(first.data(), first.size(), again, &readBack), "the document parses");
    TARSK_FUZZ_CHECK(TarskFuzz::PrintDocument(again) == first, "a kept state written and read writes the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* input = reinterpret_cast<const char*>(data + 1);
    if (data[0] % 2 == 0)
        CheckPresetFile(input, size - 1);
    else
        CheckKeptState(input, size - 1);
    return 0;
}
