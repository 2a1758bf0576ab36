#pragma once
// Program (.fxp) and bank (.fxb) files of hosted VST 2.4 plug-ins: big-endian records holding either
// parameter values or one opaque chunk. The files are untrusted: the header is read and checked first (its
// kind, the plug-in it is for, and every count and length in 64 bits against the file's size), so that a
// file for another plug-in or one announcing more than it holds costs nothing more; then the body is read
// once, into one buffer, and decoded whole before any of it reaches the plug-in, so that a damaged file
// changes nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosting/FileLoaderSaver.h"
#include "hosting/HostedPluginGuard.h"
#include "hosting/vst/VSTEffectCalls.h"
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
// Largest chunk a file holds (written or read): the largest state kept for a hosted plug-in.
constexpr int64_t kMaxPresetChunkSize = int64_t(1) << 30;
// Largest file read: a chunk as large as the largest state kept for a hosted plug-in, with its headers.
constexpr int64_t kMaxPresetFileSize = (int64_t(1) << 30) + 4096;
// The bytes of a file that hold everything its header says: a bank's header and its chunk length.
constexpr size_t kPresetFileHeaderSize = 160;

// What the header of a program or bank file says, checked against the file's size.
struct VSTPresetFileHeader
{
    VSTPresetKind kind = VSTPresetKind::kProgram;
    int32_t uniqueID = 0;
    int32_t pluginVersion = 0;
    int32_t numParams = 0;
    int32_t numPrograms = 0;
    int32_t currentProgram = -1;
    // A chunk program's name.
    std::string programName;
    // Chunk kinds: where the chunk lies in the file.
    uint64_t chunkOffset = 0;
    uint64_t chunkSize = 0;
};

// The header in the first `available` bytes (up to kPresetFileHeaderSize) of a file of fileSize bytes; false,
// with the reason, for a file that is no program or bank, a format version above 2, an impossible count, or
// values, records or a chunk that the header places past the end of the file. Magics and kinds are accepted
// in either byte order.
bool ParseVSTPresetHeader(const char* data, size_t available, uint64_t fileSize, VSTPresetFileHeader& header,
                          std::string* error);
// False, with the reason, for bytes whose header is refused as above, or a record inside that is not one
// or runs past the end.
bool ParseVSTPresetFile(const char* data, size_t size, VSTPresetFileContents& contents, std::string* error);
// The bytes of the file; the byte-size field holds the number of bytes after it.
std::vector<char> BuildVSTPresetFile(const VSTPresetFileContents& contents);

// The program and bank files of one effect (borrowed).
class CVSTPresetFile : public virtual System::IFileLoader, public virtual System::IFileSaver
{
public:
    // Calls the effect through the guard of its adapter.
    explicit CVSTPresetFile(const CVSTEffectCalls& calls);
    // Calls the effect through a guard of its own.
    explicit CVSTPresetFile(AEffect* effect);

    const char* GetFileFilter() const override { return "*.fxp;*.fxb"; }
    // The user's presets folder: <data home>/Audio/Presets when it exists, else <data home>/Audio.
    const char* GetDefaultFolder() const override { return m_defaultFolder.c_str(); }
    // False, with nothing applied, for an unreadable or damaged file or one made for another plug-in;
    // GetLoadError then says which.
    bool LoadFile(const char* path) override;
    std::string GetLoadError() const override { return m_loadError; }
    // A bank when the path ends in ".fxb" exactly, else the current program. Written to a temporary name
    // and renamed; false, with any old file left, when it cannot be written or the plug-in gives nothing to
    // write (it threw, or answered a chunk that is none); GetSaveError then says why.
    bool SaveFile(const char* path) override;
    std::string GetSaveError() const override { return m_saveError; }
    // The plug-in's name in what the user is told.
    void SetPluginName(const std::string& name) { m_pluginName = name; }

    // The file's bytes as SaveFile would write them; false, with the reason for the user when `error` is
    // given, when the plug-in throws or gives an impossible chunk.
    bool BuildFile(bool bank, std::vector<char>& bytes, std::string* error = nullptr);
    // Applies a decoded file; false when it belongs to another plug-in or is of no kind this applies. A
    // chunk goes to the plug-in as the contents hold it: they are the plug-in's to keep or change.
    bool Apply(VSTPresetFileContents contents);

private:
    void FindDefaultFolder();
    VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr);
    VSTProgramRecord FillRecord();
    void ApplyRecord(const VSTProgramRecord& record);

    // What LoadFile tells the user when it refuses a file.
    bool Refuse(std::string reason);
    // "<name>", or the effect's own name, or "the plug-in".
    std::string PluginName() const;

    // A guard of its own when made for an effect alone.
    std::unique_ptr<PluginHost::CHostedPluginGuard> m_ownGuard;
    CVSTEffectCalls m_calls;
    AEffect* m_effect;
    std::string m_defaultFolder;
    std::string m_loadError;
    std::string m_saveError;
    std::string m_pluginName;
};

}  // namespace Tarsk::Audio::VSTHost
