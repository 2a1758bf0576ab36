// Program and bank files of hosted VST 2.4 plug-ins (see VSTPresetFile.h).

#include "hosting/vst/VSTPresetFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <new>

#include "core/AtomicFileSave.h"
#include "core/RegularFile.h"
#include "core/UserFolders.h"
#include "hosting/HostedPluginFailure.h"
#include "hosting/HostedText.h"

namespace Tarsk::Audio::VSTHost
{

namespace
{

// Converts between the state of a loaded VST 2.4 effect and the bytes of program and bank files,
// in both directions. Saving runs from SaveFile through BuildFile, which queries the plug-in, to
// BuildVSTPresetFile, which lays out the bytes, and then to an atomic write. Loading checks the
// header and the plug-in's identity before it reads the body, and only then does Apply change the
// plug-in. Plug-in calls go through m_calls, whose refused state is checked around these steps
// because a failing plug-in is not reported by the individual calls. Records are read from and
// written to the plug-in's currently selected program, so the right one must be selected first.
constexpr size_t kProgramHeaderSize = 56;
// Both sizes start with the 28 bytes of WriteHeader, seven 32-bit words. A program adds its
// 28-byte name, giving 56; a bank adds 128 reserved bytes, giving 156. Record values or the chunk
// length follow directly.
constexpr size_t kBankHeaderSize = 156;
constexpr size_t kNameSize = 28;

constexpr uint32_t FourCC(const char (&text)[5])
{
    // Each char becomes unsigned before it is shifted, and the first one lands in the top byte, so
    // "CcnK" gives 0x43636E4B and matches what ReadU32 returns for those four bytes in a file.
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

uint32_t Reversed(uint32_t code)
{
    return (code >> 24) | ((code >> 8) & 0xff00u) | ((code << 8) & 0xff0000u) | (code << 24);
}

// True when code is the magic in either byte order.
bool IsChunkCode(uint32_t code, const char (&text)[5])
{
    // Only the codes are accepted in either byte order; the counts, lengths and values beside them
    // are read high byte first whichever way the code was written.
    return code == FourCC(text) || Reversed(code) == FourCC(text);
}

uint32_t ReadU32(const char* at)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(at);
    // The bytes are combined by value, so the result depends neither on the machine's byte order
    // nor on the alignment of the pointer. The caller must have checked that four bytes are there.
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

int32_t ReadI32(const char* at)
{
    return static_cast<int32_t>(ReadU32(at));
}

float ReadFloat(const char* at)
{
    const uint32_t bits = ReadU32(at);
    float value;
    // Copying the bits avoids reading an integer through a float pointer, which the language does
    // not allow. The bytes 3F 80 00 00 become 1.0.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void WriteU32(std::vector<char>& out, uint32_t value)
{
    out.push_back(char(value >> 24));
    out.push_back(char(value >> 16));
    out.push_back(char(value >> 8));
    out.push_back(char(value));
}

void WriteFloat(std::vector<char>& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    WriteU32(out, bits);
}

std::string ReadName(const char* at)
{
    size_t length = 0;
    // A name may fill all 28 bytes without a terminator, so the length is bounded by the field and
    // not left to strlen.
    while (length < kNameSize && at[length] != '\0')
        ++length;
    return std::string(at, length);
}

void WriteName(std::vector<char>& out, const std::string& name)
{
    char field[kNameSize] = {};
    // At most 27 bytes are copied into the zeroed field, so a written name is always terminated. A
    // longer one is cut by bytes, and a shorter one is padded with zeros.
    std::memcpy(field, name.data(), std::min(name.size(), kNameSize - 1));
    out.insert(out.end(), field, field + kNameSize);
}

// Returns false in every case so that a parser can report and leave in one statement; error may be
// null when the caller wants no reason.
bool Fail(std::string* error, const char* reason)
{
    if (error)
        *error = reason;
    return false;
}

// The regular program record at offset; its values must lie inside the file.
bool ParseRecord(const char* data, uint64_t size, uint64_t offset, VSTProgramRecord& record, uint64_t& end,
                 std::string* error)
{
    // Checked before any byte of the record is read, since in a bank the offset depends on the
    // parameter counts of the records before it.
    if (offset + kProgramHeaderSize > size)
        return Fail(error, "a program record runs past the end of the file");
    const char* at = data + offset;
    if (!IsChunkCode(ReadU32(at), "CcnK") || !IsChunkCode(ReadU32(at + 8), "FxCk"))
        return Fail(error, "a program record of the bank is not a program");
    const int32_t count = ReadI32(at + 24);
    if (count < 0 || count > kMaxPresetFileCount)
        return Fail(error, "the parameter count is impossible");
    // The count is already bounded and the product is taken in 64 bits, so it cannot wrap. A
    // record at offset 0 with 3 parameters ends at 56 + 12 = 68, which is also where the next
    // record of a bank would start.
    end = offset + kProgramHeaderSize + 4u * uint64_t(count);
    if (end > size)
        return Fail(error, "the parameter values run past the end of the file");
    record.name = ReadName(at + 28);
    record.params.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        record.params[size_t(i)] = ReadFloat(at + kProgramHeaderSize + 4 * size_t(i));
    return true;
}

// The chunk whose length is at offset of the header's bytes; it must lie inside the file.
bool LocateChunk(const char* data, size_t available, uint64_t fileSize, uint64_t offset, VSTPresetFileHeader& header,
                 std::string* error)
{
    // Two limits apply: fileSize is the length of the whole file, while available is how much of
    // it the caller holds in data. The length field must be inside both, but the chunk itself only
    // has to be inside the file.
    if (offset + 4 > fileSize || offset + 4 > available)
        return Fail(error, "the file ends before the chunk length");
    const int32_t length = ReadI32(data + offset);
    // A negative length is ruled out before the cast, which would turn it into a huge unsigned
    // number. For a chunk program the length is at 56 and the chunk starts at 60; for a chunk bank
    // they are at 156 and 160.
    if (length < 0 || offset + 4 + uint64_t(length) > fileSize)
        return Fail(error, "the chunk runs past the end of the file");
    header.chunkOffset = offset + 4;
    header.chunkSize = uint64_t(length);
    return true;
}

// Writes the 28 bytes common to the four kinds, in the order ParseVSTPresetHeader reads them. The
// count means parameters for a program and programs for a bank. The format version is 1, so a
// saved bank does not name its current program.
void WriteHeader(std::vector<char>& out, const char (&kind)[5], const VSTPresetFileContents& contents,
                 int32_t count)
{
    WriteU32(out, FourCC("CcnK"));
    WriteU32(out, 0);  // the byte size, set once the file is complete
    WriteU32(out, FourCC(kind));
    WriteU32(out, 1);
    WriteU32(out, uint32_t(contents.uniqueID));
    WriteU32(out, uint32_t(contents.pluginVersion));
    WriteU32(out, uint32_t(count));
}

void WriteRecord(std::vector<char>& out, const VSTPresetFileContents& contents, const VSTProgramRecord& record)
{
    // Inside a bank the record does not begin at 0, so its own size field has to be found relative
    // to where it starts.
    const size_t start = out.size();
    WriteHeader(out, "FxCk", contents, int32_t(record.params.size()));
    WriteName(out, record.name);
    for (float value : record.params)
        WriteFloat(out, value);
    // The size leaves out the code and the size field itself, 8 bytes. A record with 2 parameters
    // takes 56 + 8 = 64 bytes and stores 56, high byte first.
    const uint32_t byteSize = uint32_t(out.size() - start - 8);
    for (int i = 0; i < 4; ++i)
        out[start + 4 + size_t(i)] = char(byteSize >> (24 - 8 * i));
}

}  // namespace

namespace
{

// What a header says, as the contents of its file: no values, records or chunk yet.
VSTPresetFileContents ContentsOfHeader(const VSTPresetFileHeader& header)
{
    VSTPresetFileContents contents;
    contents.kind = header.kind;
    contents.uniqueID = header.uniqueID;
    contents.pluginVersion = header.pluginVersion;
    contents.numParams = header.numParams;
    contents.numPrograms = header.numPrograms;
    contents.currentProgram = header.currentProgram;
    contents.program.name = header.programName;
    return contents;
}

}  // namespace

// Works on just the first bytes of a file, so LoadFile can judge a file before reading it whole.
// Reads are limited by available and declared sizes by fileSize. On failure the header may be
// partly filled and must not be used.
bool ParseVSTPresetHeader(const char* data, size_t available, uint64_t fileSize, VSTPresetFileHeader& header,
                          std::string* error)
{
    header = VSTPresetFileHeader();
    // Nothing past kPresetFileHeaderSize is looked at. That constant has to be at least 160, or
    // the length of a chunk bank, at 156 to 159, would never be reachable.
    available = size_t(std::min<uint64_t>({uint64_t(available), fileSize, kPresetFileHeaderSize}));
    if (!data || fileSize < 28 || available < 28)
        return Fail(error, "the file is too short for a program or bank");
    if (!IsChunkCode(ReadU32(data), "CcnK"))
        return Fail(error, "the file is no program or bank");
    // Version 2 differs from 1 only in a bank's current program, kept in what version 1 left reserved.
    const int32_t formatVersion = ReadI32(data + 12);
    if (formatVersion > 2)
        return Fail(error, "the file's format version is not supported");
    header.uniqueID = ReadI32(data + 16);
    header.pluginVersion = ReadI32(data + 20);
    const uint32_t kind = ReadU32(data + 8);
    if (IsChunkCode(kind, "FxCk") || IsChunkCode(kind, "FPCh"))
    {
        if (fileSize < kProgramHeaderSize || available < kProgramHeaderSize)
            return Fail(error, "the file is too short for a program");
        header.numParams = ReadI32(data + 24);
        if (IsChunkCode(kind, "FPCh"))
        {
            // Only declared beside a chunk, but held to the same bound as a program's values.
            if (header.numParams < 0 || header.numParams > kMaxPresetFileCount)
                return Fail(error, "the parameter count is impossible");
            header.kind = VSTPresetKind::kChunkProgram;
            header.programName = ReadName(data + 28);
            return LocateChunk(data, available, fileSize, kProgramHeaderSize, header, error);
        }
        header.kind = VSTPresetKind::kProgram;
        if (header.numParams < 0 || header.numParams > kMaxPresetFileCount)
            return Fail(error, "the parameter count is impossible");
        // Only the declared size is tested here; the values may lie beyond the bytes at hand and
        // are decoded later by ParseRecord.
        if (kProgramHeaderSize + 4u * uint64_t(header.numParams) > fileSize)
            return Fail(error, "the parameter values run past the end of the file");
        return true;
    }
    if (IsChunkCode(kind, "FxBk") || IsChunkCode(kind, "FBCh"))
    {
        if (fileSize < kBankHeaderSize || available < kBankHeaderSize)
            return Fail(error, "the file is too short for a bank");
        header.numPrograms = ReadI32(data + 24);
        if (header.numPrograms < 0 || header.numPrograms > kMaxPresetFileCount)
            return Fail(error, "the program count is impossible");
        if (formatVersion == 2)
            header.currentProgram = ReadI32(data + 28);
        if (IsChunkCode(kind, "FBCh"))
        {
            header.kind = VSTPresetKind::kChunkBank;
            return LocateChunk(data, available, fileSize, kBankHeaderSize, header, error);
        }
        header.kind = VSTPresetKind::kBank;
        // Every program needs at least its 56-byte header, so the file size limits the count
        // before ParseVSTPresetFile allocates that many records. Ten programs need at least 156 +
        // 560 = 716 bytes.
        if (kBankHeaderSize + uint64_t(header.numPrograms) * kProgramHeaderSize > fileSize)
            return Fail(error, "the programs run past the end of the file");
        return true;
    }
    return Fail(error, "the file is of an unknown kind");
}

// Needs the whole file in data, so the same size serves as available and as file size. The
// contents are reset first and may be partly filled when it returns false.
bool ParseVSTPresetFile(const char* data, size_t size64, VSTPresetFileContents& contents, std::string* error)
{
    const uint64_t size = size64;
    contents = VSTPresetFileContents();
    VSTPresetFileHeader header;
    if (!ParseVSTPresetHeader(data, size64, size, header, error))
        return false;
    contents = ContentsOfHeader(header);
    switch (header.kind)
    {
        case VSTPresetKind::kChunkProgram:
        case VSTPresetKind::kChunkBank:
            // LocateChunk has already shown that this range lies inside the file, and here the
            // file is entirely in memory.
            contents.chunk.assign(data + header.chunkOffset, data + header.chunkOffset + header.chunkSize);
            return true;
        case VSTPresetKind::kProgram:
        {
            uint64_t end = 0;
            return ParseRecord(data, size, 0, contents.program, end, error);
        }
        case VSTPresetKind::kBank:
        {
            uint64_t offset = kBankHeaderSize;
            contents.programs.resize(size_t(contents.numPrograms));
            // The offset is passed twice: by value as the start of the record and by reference as
            // its end. Each call thus moves it to the next record, whose place is known only once
            // the parameter count of this one has been read.
            for (VSTProgramRecord& record : contents.programs)
                if (!ParseRecord(data, size, offset, record, offset, error))
                    return false;
            return true;
        }
    }
    return Fail(error, "the file is of an unknown kind");
}

std::vector<char> BuildVSTPresetFile(const VSTPresetFileContents& contents)
{
    std::vector<char> out;
    switch (contents.kind)
    {
        // Returns at once because WriteRecord has already written the size of a file that is a
        // single record, and no chunk follows.
        case VSTPresetKind::kProgram: WriteRecord(out, contents, contents.program); return out;
        case VSTPresetKind::kChunkProgram:
            WriteHeader(out, "FPCh", contents, contents.numParams);
            WriteName(out, contents.program.name);
            break;
        case VSTPresetKind::kBank:
        case VSTPresetKind::kChunkBank:
            // A regular bank counts the records that are really written below, while a chunk bank
            // can only declare the plug-in's number of programs, since its chunk is opaque.
            WriteHeader(out, contents.kind == VSTPresetKind::kBank ? "FxBk" : "FBCh", contents,
                        int32_t(contents.kind == VSTPresetKind::kBank ? contents.programs.size()
                                                                      : size_t(contents.numPrograms)));
            // The zeros bring the 28 header bytes to kBankHeaderSize, where the parser expects the
            // first record or the chunk length.
            out.resize(out.size() + 128, '\0');
            if (contents.kind == VSTPresetKind::kBank)
                for (const VSTProgramRecord& record : contents.programs)
                    WriteRecord(out, contents, record);
            break;
    }
    if (contents.kind != VSTPresetKind::kBank)
    {
        WriteU32(out, uint32_t(contents.chunk.size()));
        out.insert(out.end(), contents.chunk.begin(), contents.chunk.end());
    }
    // Set last, when the length is known. A bank of two programs with one parameter each takes 156
    // + 2 * 60 = 276 bytes and stores 268. The parser here does not read this field but relies on
    // the real file size.
    const uint32_t byteSize = uint32_t(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + size_t(i)] = char(byteSize >> (24 - 8 * i));
    return out;
}

// The guard has to be declared before m_calls in the class: members are initialized in the order
// of their declaration, and m_calls is handed *m_ownGuard here.
CVSTPresetFile::CVSTPresetFile(AEffect* effect)
    : m_ownGuard(std::make_unique<PluginHost::CHostedPluginGuard>()),
      m_calls(effect, *m_ownGuard),
      m_effect(effect)
{
    FindDefaultFolder();
}

CVSTPresetFile::CVSTPresetFile(const CVSTEffectCalls& calls) : m_calls(calls), m_effect(calls.GetEffect())
{
    FindDefaultFolder();
}

void CVSTPresetFile::FindDefaultFolder()
{
    char* library = System::CreateUserLibraryFolder();
    if (library)
    {
        const std::string audio = std::string(library) + "/Audio";
        const std::string presets = audio + "/Presets";
        struct stat info;
        // The Presets folder is chosen only when it exists as a directory, or as a link to one;
        // otherwise its parent is used without a check. Without a library folder m_defaultFolder
        // is left as it is.
        m_defaultFolder = stat(presets.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? presets : audio;
        // The folder text belongs to the caller and was allocated as an array.
        delete[] library;
    }
}

VstIntPtr CVSTPresetFile::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr)
{
    return m_calls.Dispatch(opcode, index, value, ptr);
}

// Reads whichever program is selected at the moment, so BuildFile selects each program before it
// calls this. The values are asked for one by one, and a refusal on the way is left for the caller
// to check.
VSTProgramRecord CVSTPresetFile::FillRecord()
{
    VSTProgramRecord record;
    PluginHost::CHostedText name;
    Dispatch(effGetProgramName, 0, 0, name.Get());
    record.name = name.Read(kNameSize - 1);
    record.params.resize(size_t(std::max(m_effect->numParams, 0)));
    for (int32_t i = 0; i < m_effect->numParams; ++i)
        record.params[size_t(i)] = m_calls.GetParameter(i);
    return record;
}

void CVSTPresetFile::ApplyRecord(const VSTProgramRecord& record)
{
    // The plug-in may read up to its own name limit, or write into what it is handed: a zero-filled text
    // buffer.
    PluginHost::CHostedText name;
    std::memcpy(name.Get(), record.name.data(), std::min(record.name.size(), kNameSize - 1));
    Dispatch(effSetProgramName, 0, 0, name.Get());
    // Only parameters that both sides have are set. With 5 stored values and 3 parameters the last
    // two are ignored; with fewer values the remaining parameters keep theirs. An empty list
    // therefore sets the name alone.
    const size_t count = std::min(record.params.size(), size_t(std::max(m_effect->numParams, 0)));
    for (size_t i = 0; i < count; ++i)
        m_calls.SetParameter(VstInt32(i), record.params[i]);
}

// Collects the plug-in's state and writes to bytes only on success. The plug-in's chunk flag, not
// the caller, decides between a chunk and plain values.
bool CVSTPresetFile::BuildFile(bool bank, std::vector<char>& bytes, std::string* error)
{
    auto fail = [&](const std::string& reason)
    {
        if (error)
            *error = reason;
        return false;
    };
    if (m_calls.IsRefused())
        return fail(PluginHost::DescribePluginFailure(PluginName(), m_calls.GetGuard().GetFailure(), false));
    VSTPresetFileContents contents;
    contents.uniqueID = m_effect->uniqueID;
    contents.pluginVersion = m_effect->version;
    contents.numParams = m_effect->numParams;
    contents.numPrograms = m_effect->numPrograms;
    if (m_effect->flags & effFlagsProgramChunks)
    {
        contents.kind = bank ? VSTPresetKind::kChunkBank : VSTPresetKind::kChunkProgram;
        void* chunk = nullptr;
        const VstIntPtr length = Dispatch(effGetChunk, bank ? 0 : 1, 0, &chunk);
        // Checked before length and chunk are looked at, since the answer of a refused call says
        // nothing about the state.
        if (m_calls.IsRefused())
            return fail(
                PluginHost::DescribePluginFailure(PluginName(), m_calls.GetGuard().GetFailure(), false));
        // Only a chunk that a file can hold and that can be read back.
        const std::string bad = DescribeBadChunk(length, chunk, kMaxPresetChunkSize);
        if (!bad.empty())
            return fail(PluginName() + " gave no chunk to save: " + bad + ".");
        // Copied before the plug-in is called again, because the memory is the plug-in's own and a
        // later call may reuse it.
        if (length > 0)
            contents.chunk.assign(static_cast<const char*>(chunk), static_cast<const char*>(chunk) + length);
        if (!bank)
            contents.program.name = FillRecord().name;
    }
    else if (!bank)
    {
        contents.kind = VSTPresetKind::kProgram;
        contents.program = FillRecord();
    }
    else
    {
        contents.kind = VSTPresetKind::kBank;
        // Taken before any other program is selected, since switching may discard edits the
        // plug-in has not stored. With 3 programs and the second one current, programs 0 and 2 are
        // selected and read, this copy fills place 1, and program 1 is then selected and written
        // back.
        const VSTProgramRecord current = FillRecord();
        const auto currentIndex = int32_t(Dispatch(effGetProgram, 0, 0, nullptr));
        for (int32_t i = 0; i < m_effect->numPrograms; ++i)
        {
            if (i == currentIndex)
            {
                contents.programs.push_back(current);
                continue;
            }
            Dispatch(effSetProgram, 0, i, nullptr);
            contents.programs.push_back(FillRecord());
        }
        // Leave the plug-in as it was, with any unsaved edits of the current program.
        if (currentIndex >= 0)
        {
            Dispatch(effSetProgram, 0, currentIndex, nullptr);
            ApplyRecord(current);
        }
    }
    // A plug-in that threw while its programs were read gives a file of zeros and defaults: none is written.
    if (m_calls.IsRefused())
        return fail(PluginHost::DescribePluginFailure(PluginName(), m_calls.GetGuard().GetFailure(), false));
    bytes = BuildVSTPresetFile(contents);
    return true;
}

std::string CVSTPresetFile::PluginName() const
{
    if (!m_pluginName.empty())
        return m_pluginName;
    // Capitalized because the name opens the sentences of the error messages.
    return "The plug-in";
}

bool CVSTPresetFile::SaveFile(const char* path)
{
    m_saveError.clear();
    if (!path || !m_effect)
    {
        m_saveError = "No plug-in is loaded to save a preset of.";
        return false;
    }
    const size_t length = std::strlen(path);
    // The extension alone decides: a path ending in exactly ".fxb", in lower case, saves the bank,
    // and any other path the current program. The length test keeps the comparison from starting
    // before the text.
    const bool bank = length >= 4 && std::strcmp(path + length - 4, ".fxb") == 0;
    std::vector<char> bytes;
    std::string error;
    bool built = false;
    // What our own steps fail to allocate for what the plug-in gives is refused like what it throws.
    if (!PluginHost::RunHostedStep([&] { built = BuildFile(bank, bytes, &error); }, &error) || !built)
    {
        m_saveError = "The preset \"" + std::string(path) + "\" was not saved. " + error;
        return false;
    }
    // The string is made from a range of bytes, so zeros inside the file do not cut it short.
    if (!Serialization::SaveTextAtomically(path, std::string(bytes.begin(), bytes.end())))
    {
        m_saveError = "The preset \"" + std::string(path) + "\" could not be written.";
        return false;
    }
    return true;
}

// True means that the steps were carried out, not that the plug-in accepted them: the answers to
// the set calls are not looked at, so LoadFile asks the guard afterwards.
bool CVSTPresetFile::Apply(VSTPresetFileContents contents)
{
    if (!m_effect || contents.uniqueID != m_effect->uniqueID)
        return false;
    switch (contents.kind)
    {
        case VSTPresetKind::kChunkBank:
        case VSTPresetKind::kChunkProgram:
        {
            const bool program = contents.kind == VSTPresetKind::kChunkProgram;
            // The plug-in may keep or change what it is handed: the contents are its own.
            std::vector<char>& chunk = contents.chunk;
            Dispatch(effSetChunk, program ? 1 : 0, VstIntPtr(chunk.size()), chunk.empty() ? nullptr : chunk.data());
            // The name follows the chunk, which might otherwise replace it, and goes with an empty
            // value list so that nothing the chunk restored is overwritten.
            if (program)
                ApplyRecord(VSTProgramRecord{contents.program.name, {}});
            else if (contents.currentProgram >= 0 && contents.currentProgram < m_effect->numPrograms)
                Dispatch(effSetProgram, 0, contents.currentProgram, nullptr);
            return true;
        }
        case VSTPresetKind::kProgram: ApplyRecord(contents.program); return true;
        case VSTPresetKind::kBank:
        {
            // A bank of 128 programs loaded into a plug-in with 16 gives 16; programs the bank
            // does not have are left untouched.
            const int32_t count =
                std::min(int32_t(contents.programs.size()), std::max(m_effect->numPrograms, 0));
            // The bank's own current program when it names one, else the plug-in's.
            const auto current = contents.currentProgram >= 0 && contents.currentProgram < count
                                     ? contents.currentProgram
                                     : int32_t(Dispatch(effGetProgram, 0, 0, nullptr));
            for (int32_t i = 0; i < count; ++i)
            {
                // Left for after the loop: with a count of 3 and program 0 current, the order is
                // 1, 2, 0.
                if (i == current)
                    continue;
                Dispatch(effSetProgram, 0, i, nullptr);
                ApplyRecord(contents.programs[size_t(i)]);
            }
            // The current program last, so that it stays selected.
            if (current >= 0 && current < count)
            {
                Dispatch(effSetProgram, 0, current, nullptr);
                ApplyRecord(contents.programs[size_t(current)]);
            }
            return true;
        }
    }
    return false;
}

namespace
{

// A plug-in's four-character identity as it is usually shown ('abcd'), or its number when it is not
// printable.
std::string IdentityText(int32_t id)
{
    const auto value = uint32_t(id);
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const char c = char((value >> shift) & 0xFF);
        // The test also catches bytes above 0x7E where char is signed, as they are negative there.
        // 0x41424344 is shown as 'ABCD', while 5 has a zero top byte and is shown as 5.
        if (c < 0x20 || c > 0x7E)
            return std::to_string(value);
        text += c;
    }
    return "'" + text + "'";
}

}  // namespace

bool CVSTPresetFile::Refuse(std::string reason)
{
    m_loadError = std::move(reason);
    return false;
}

// Nothing stored in the file reaches the plug-in until every check of the file has passed, so a
// file refused before Apply leaves the plug-in's state alone. Each refusal puts its reason in
// m_loadError.
bool CVSTPresetFile::LoadFile(const char* path)
{
    m_loadError.clear();
    if (!path || !m_effect)
        return Refuse("No plug-in is loaded to take the preset.");
    const std::string name = path;
    // Only a regular file (a pipe would block the user interface) no larger than a file holding the largest
    // state the host keeps for a plug-in, checked before anything is read.
    const System::COpenedRegularFile file(path, kMaxPresetFileSize);
    if (!file.IsOpen())
        return Refuse("The preset cannot be loaded: " + file.GetError() + ".");
    const auto fileSize = uint64_t(file.GetSize());
    if (fileSize == 0)
        return Refuse("The file \"" + name + "\" is empty.");

    // The header first: what the file is, whom it is for and what it says it holds.
    std::string error;
    char headerBytes[kPresetFileHeaderSize] = {};
    const size_t available = size_t(std::min<uint64_t>(fileSize, kPresetFileHeaderSize));
    VSTPresetFileHeader header;
    if (!file.ReadRange(0, available, headerBytes))
        return Refuse("The preset cannot be loaded: " + name + ": file cannot be read.");
    // The true file size is passed with only the first bytes, so a chunk said to be longer than
    // the file is refused before memory is reserved for it.
    if (!ParseVSTPresetHeader(headerBytes, available, fileSize, header, &error))
        return Refuse("The file \"" + name + "\" is not a preset that can be loaded: " + error + ".");
    if (header.uniqueID != m_effect->uniqueID)
    {
        PluginHost::CHostedText effectName;
        // The plug-in is asked for its name only when none is known yet; an empty answer falls
        // back to a general phrase.
        if (m_pluginName.empty())
            Dispatch(effGetEffectName, 0, 0, effectName.Get());
        const std::string text = m_pluginName.empty() ? effectName.Read(63) : m_pluginName;
        const std::string loaded = !text.empty() ? text : std::string("the loaded plug-in");
        return Refuse("The preset \"" + name + "\" was made for another plug-in (" + IdentityText(header.uniqueID) +
                      "), not for " + loaded + " (" + IdentityText(m_effect->uniqueID) + ").");
    }

    // Then the body, once, into one buffer: a chunk alone, or the file whose values are decoded.
    VSTPresetFileContents contents;
    try
    {
        if (header.kind == VSTPresetKind::kChunkProgram || header.kind == VSTPresetKind::kChunkBank)
        {
            contents = ContentsOfHeader(header);
            // Only the chunk is read, straight into the buffer Apply hands over, so a large state
            // is not held in memory twice.
            contents.chunk.resize(size_t(header.chunkSize));
            if (!file.ReadRange(int64_t(header.chunkOffset), contents.chunk.size(), contents.chunk.data()))
                return Refuse("The file \"" + name + "\" is not a preset that can be loaded: it ended while it was read.");
        }
        else
        {
            std::vector<char> bytes(static_cast<size_t>(fileSize));
            if (!file.ReadRange(0, bytes.size(), bytes.data()))
                return Refuse("The file \"" + name + "\" is not a preset that can be loaded: it ended while it was read.");
            // Parses the header again from the newly read bytes, so the contents depend on this
            // read alone and not on the earlier one.
            if (!ParseVSTPresetFile(bytes.data(), bytes.size(), contents, &error))
                return Refuse("The file \"" + name + "\" is not a preset that can be loaded: " + error + ".");
        }
    }
    catch (const std::bad_alloc&)
    {
        return Refuse("The preset cannot be loaded: " + name + ": not enough memory to read the file.");
    }
    bool applied = false;
    std::string failure;
    if (m_calls.IsRefused())
        return Refuse(
            "The preset \"" + name + "\" could not be applied. " +
            PluginHost::DescribePluginFailure(PluginName(), m_calls.GetGuard().GetFailure(), false));
    // The contents are moved into Apply and must not be used after this.
    if (!PluginHost::RunHostedStep([&] { applied = Apply(std::move(contents)); }, &failure))
        return Refuse("The preset \"" + name + "\" could not be applied. " + failure);
    // Apply may return true although a call inside it was refused, so the guard is asked again
    // before success is reported.
    if (m_calls.IsRefused())
        return Refuse(
            "The preset \"" + name + "\" could not be applied. " +
            PluginHost::DescribePluginFailure(PluginName(), m_calls.GetGuard().GetFailure(), false));
    // Apply compares the identity once more, which matters for plain programs and banks because
    // their id comes from the second read of the file.
    if (!applied)
        return Refuse("The preset \"" + name + "\" could not be applied.");
    return true;
}

}  // namespace Tarsk::Audio::VSTHost
