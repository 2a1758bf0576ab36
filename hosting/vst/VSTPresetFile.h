#pragma once
// Program (.fxp) and bank (.fxb) files of hosted VST 2.4 plug-ins: big-endian records holding either
// parameter values or one opaque chunk. The files are untrusted: every count and length is checked in
// 64 bits against the bytes present before anything is read, and a file is decoded whole before any of
// it reaches the plug-in, so that a damaged file changes nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hosting/FileLoaderSaver.h"
#include "plugin/vst/VSTInterface.h"

namespace Tarsk::Audio::VSTHost
{

enum class VSTPresetKind : int32_t
{
    kProgram,       // one program of parameter values
    kChunkProgram,  // one program as the plug-in's chunk
    kBank,          // every program, as parameter values
    kChunkBank,     // every program as one chunk
};

struct VSTProgramRecord
{
    // At most 27 characters.
    std::string name;
    std::vector<float> params;
};

struct VSTPresetFileContents
{
    VSTPresetKind kind = VSTPresetKind::kProgram;
    int32_t uniqueID = 0;
    int32_t pluginVersion = 0;
    // Program files: the declared parameter count (also for chunks), the name and the values.
    int32_t numParams = 0;
    VSTProgramRecord program;
    // Bank files: the declared program count and, for regular banks, the records.
    int32_t numPrograms = 0;
    // Banks of format version 2 name the program that was current when they were saved; -1: none.
    int32_t currentProgram = -1;
    std::vector<VSTProgramRecord> programs;
    // Chunk files.
    std::vector<char> chunk;
};

// Largest program or parameter count a file may declare; beyond it the file is refused.
constexpr int32_t kMaxPresetFileCount = 65536;
// Largest file read: a chunk as large as the largest state kept for a hosted plug-in, with its headers.
constexpr int64_t kMaxPresetFileSize = (int64_t(1) << 30) + 4096;

// False, with the reason, for bytes that are no program or bank file, a format version above 2, an
// impossible count or a record, value or chunk running past the end. Magics and kinds are accepted in
// either byte order.
bool ParseVSTPresetFile(const char* data, size_t size, VSTPresetFileContents& contents, std::string* error);
// The bytes of the file; the byte-size field holds the number of bytes after it.
std::vector<char> BuildVSTPresetFile(const VSTPresetFileContents& contents);

// The program and bank files of one effect (borrowed).
class CVSTPresetFile : public virtual System::IFileLoader, public virtual System::IFileSaver
{
public:
    explicit CVSTPresetFile(AEffect* effect);

    const char* GetFileFilter() const override { return "*.fxp;*.fxb"; }
    // The user's presets folder: <data home>/Audio/Presets when it exists, else <data home>/Audio.
    const char* GetDefaultFolder() const override { return m_defaultFolder.c_str(); }
    // False, with nothing applied, for an unreadable or damaged file or one made for another plug-in;
    // GetLoadError then says which.
    bool LoadFile(const char* path) override;
    std::string GetLoadError() const override { return m_loadError; }
    // A bank when the path ends in ".fxb" exactly, else the current program. Written to a temporary name
    // and renamed; false, with any old file left, when it cannot be written.
    bool SaveFile(const char* path) override;

    // The file's bytes as SaveFile would write them; false when the plug-in gives an impossible chunk.
    bool BuildFile(bool bank, std::vector<char>& bytes);
    // Applies a decoded file; false when it belongs to another plug-in or is of no kind this applies.
    bool Apply(const VSTPresetFileContents& contents);

private:
    VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr);
    VSTProgramRecord FillRecord();
    void ApplyRecord(const VSTProgramRecord& record);

    // What LoadFile tells the user when it refuses a file.
    bool Refuse(std::string reason);

    AEffect* m_effect;
    std::string m_defaultFolder;
    std::string m_loadError;
};

}  // namespace Tarsk::Audio::VSTHost
