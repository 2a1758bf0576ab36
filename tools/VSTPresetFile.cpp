/*
 * Turns the bytes of a program or bank file into a CVSTPresetData, builds a chunk program file in
 * memory, and moves whole files between disk and memory. ReadVSTPresetFile checks the outer
 * header, reads a bank header itself and hands the program record to ReadProgram. Both draw their
 * fields in file order from a CReader, whose position is the state they share, so the order of the
 * reads is the file layout. The first read that fails ends the parse through Fail, and the result
 * may then be partly filled.
 */
#include "tools/VSTPresetFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "plugin/vst/VSTInterface.h"

namespace Tarsk::Tools
{

namespace
{

// Reads big-endian fields, refusing to run past the end.
class CReader
{
public:
    // Keeps a reference, so the vector must outlive the reader and keep its size meanwhile.
    explicit CReader(const std::vector<char>& bytes) : m_bytes(bytes) {}

    // A failed read leaves both the position and the value as they were.
    bool Int(int32_t& value)
    {
        if (Remaining() < 4)
            return false;
        uint32_t v = 0;
        // The cast to uint8_t stops a byte of 0x80 or more from being sign-extended over the
        // higher bits. Bytes 00 00 01 02 give 258.
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | uint8_t(m_bytes[m_position + i]);
        m_position += 4;
        value = int32_t(v);
        return true;
    }
    bool Float(float& value)
    {
        int32_t bits = 0;
        if (!Int(bits))
            return false;
        // Copies the bit pattern; a plain conversion would turn the integer into a different
        // number.
        std::memcpy(&value, &bits, sizeof(value));
        return true;
    }
    bool Text(std::string& text, size_t size)
    {
        if (Remaining() < size)
            return false;
        const char* start = m_bytes.data() + m_position;
        // The text ends at the first zero or, without one, at the full field width. The position
        // moves by the whole field either way, so the next field stays aligned.
        text.assign(start, strnlen(start, size));
        m_position += size;
        return true;
    }
    bool Bytes(std::vector<char>& out, size_t size)
    {
        if (Remaining() < size)
            return false;
        out.assign(m_bytes.begin() + long(m_position), m_bytes.begin() + long(m_position + size));
        m_position += size;
        return true;
    }
    bool Skip(size_t size)
    {
        if (Remaining() < size)
            return false;
        m_position += size;
        return true;
    }
    // Cannot wrap below zero, because each read checks its size before it moves the position.
    size_t Remaining() const { return m_bytes.size() - m_position; }

private:
    const std::vector<char>& m_bytes;
    size_t m_position = 0;
};

void PutInt(std::vector<char>& out, int32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((uint32_t(value) >> shift) & 0xff));
}

// Returns false so that a caller can set the reason and leave in one statement; error may be null.
bool Fail(std::string* error, const char* reason)
{
    if (error)
        *error = reason;
    return false;
}

// The part of a program record after its 'CcnK' header and size.
bool ReadProgram(CReader& reader, CVSTPresetData& data, std::string* error)
{
    int32_t kind = 0, formatVersion = 0;
    if (!reader.Int(kind) || !reader.Int(formatVersion) || !reader.Int(data.uniqueID) ||
        !reader.Int(data.version) || !reader.Int(data.numParams) || !reader.Text(data.name, 28))
        return Fail(error, "truncated program header");
    if (kind == fMagic)
    {
        // Dividing the bytes left avoids the overflow that multiplying the count could cause, and
        // the check comes before the resize, so a false count cannot ask for a huge allocation.
        if (data.numParams < 0 || size_t(data.numParams) > reader.Remaining() / 4)
            return Fail(error, "parameter count runs past the end of the file");
        data.params.resize(size_t(data.numParams));
        // The results need no check here, as the count was already held against the bytes left.
        for (float& value : data.params)
            reader.Float(value);
        return true;
    }
    if (kind == chunkPresetMagic)
    {
        int32_t size = 0;
        // The sign is tested before the cast, since a negative size would become a huge size_t.
        if (!reader.Int(size) || size < 0 || !reader.Bytes(data.chunk, size_t(size)))
            return Fail(error, "chunk size runs past the end of the file");
        data.isChunk = true;
        return true;
    }
    return Fail(error, "unknown program kind");
}

}  // namespace

bool ReadVSTPresetFile(const std::vector<char>& bytes, CVSTPresetData& data, std::string* error)
{
    // Clears what an earlier read left in a reused object.
    data = CVSTPresetData();
    CReader reader(bytes);
    int32_t magic = 0, byteSize = 0, kind = 0;
    if (!reader.Int(magic) || magic != cMagic)
        return Fail(error, "not a VST program or bank file");
    if (!reader.Int(byteSize) || byteSize < 0)
        return Fail(error, "truncated file");
    if (!reader.Int(kind))
        return Fail(error, "truncated file");
    if (kind == fMagic || kind == chunkPresetMagic)
    {
        // ReadProgram expects to read the kind itself, which the first reader has already passed.
        // A second reader therefore starts again just after the magic and the size, 8 bytes in.
        CReader program(bytes);
        program.Skip(8);
        return ReadProgram(program, data, error);
    }
    if (kind != bankMagic && kind != chunkBankMagic)
        return Fail(error, "unknown file kind");
    data.isBank = true;
    int32_t formatVersion = 0, currentProgram = 0;
    if (!reader.Int(formatVersion) || !reader.Int(data.uniqueID) || !reader.Int(data.version) ||
        !reader.Int(data.numPrograms) || !reader.Int(currentProgram) || !reader.Skip(124))
        return Fail(error, "truncated bank header");
    if (kind == chunkBankMagic)
    {
        int32_t size = 0;
        if (!reader.Int(size) || size < 0 || !reader.Bytes(data.chunk, size_t(size)))
            return Fail(error, "chunk size runs past the end of the file");
        data.isChunk = true;
        return true;
    }
    if (data.numPrograms < 1)
        return Fail(error, "bank without programs");
    int32_t programMagic = 0, programSize = 0;
    // After these two fields the reader stands at the kind, where ReadProgram begins.
    if (!reader.Int(programMagic) || programMagic != cMagic || !reader.Int(programSize))
        return Fail(error, "bank program without header");
    CVSTPresetData program;
    if (!ReadProgram(reader, program, error))
        return false;
    // A regular bank holds parameter programs; one that holds a chunk would otherwise read as no values.
    if (program.isChunk)
        return Fail(error, "bank program holds a chunk instead of parameter values");
    // The ID and version stay those of the bank header; the program's own are dropped.
    data.numParams = program.numParams;
    data.params = std::move(program.params);
    data.name = program.name;
    return true;
}

std::vector<char> WriteVSTChunkProgramFile(int32_t uniqueID, int32_t version, int32_t numParams,
                                           const std::string& name, const std::vector<char>& chunk)
{
    std::vector<char> out;
    PutInt(out, cMagic);
    // Everything after the size field: five ints, the name, the chunk size and the chunk.
    PutInt(out, int32_t(5 * 4 + 28 + 4 + chunk.size()));
    PutInt(out, chunkPresetMagic);
    PutInt(out, 1);
    PutInt(out, uniqueID);
    PutInt(out, version);
    PutInt(out, numParams);
    char field[28] = {};
    // Copies at most 27 characters into the zeroed field, so a longer name is cut and a zero still
    // ends it.
    std::memcpy(field, name.data(), std::min(name.size(), sizeof(field) - 1));
    out.insert(out.end(), field, field + sizeof(field));
    PutInt(out, int32_t(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

bool ReadWholeFile(const std::string& path, std::vector<char>& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // Reaching the end of the file is normal here, so bad() is asked and not fail().
    return !file.bad();
}

bool WriteWholeFile(const std::string& path, const std::vector<char>& bytes)
{
    // Being in the same folder keeps the rename within one file system.
    const std::string temporary = path + ".tmp";
    {
        // The inner scope closes the stream before the file is renamed.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file)
            return false;
        file.write(bytes.data(), std::streamsize(bytes.size()));
        if (!file.flush())
        {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace Tarsk::Tools
