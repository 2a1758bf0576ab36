#pragma once
// Program (.fxp) and bank (.fxb) files of VST 2.4 effects: big-endian records holding either parameter
// values or one opaque chunk. Reading checks every size against the bytes present.

#include <cstdint>
#include <string>
#include <vector>

namespace Tarsk::Tools
{

struct CVSTPresetData
{
    bool isBank = false;
    // True for 'FPCh' and 'FBCh' files: the state is the chunk, not the parameters.
    bool isChunk = false;
    int32_t uniqueID = 0;
    int32_t version = 0;
    int32_t numParams = 0;
    int32_t numPrograms = 0;
    std::string name;
    std::vector<float> params;
    std::vector<char> chunk;
};

// False, with the reason, when the bytes are no program or bank file or a size runs past the end. A
// regular bank yields its first program's parameters.
bool ReadVSTPresetFile(const std::vector<char>& bytes, CVSTPresetData& data, std::string* error);
// A program file holding a chunk ('FPCh').
std::vector<char> WriteVSTChunkProgramFile(int32_t uniqueID, int32_t version, int32_t numParams,
                                           const std::string& name, const std::vector<char>& chunk);

// The whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<char>& bytes);
// Written to a temporary name beside the file and renamed over it.
bool WriteWholeFile(const std::string& path, const std::vector<char>& bytes);

}  // namespace Tarsk::Tools
