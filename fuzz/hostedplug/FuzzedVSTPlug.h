#pragma once
// A VST 2.4 plug-in whose declarations and answers come from the fuzzer: the fuzz program hands it a script
// before the host loads it. The script's head gives the effect record (the counts, latency and flags in a
// compact form that mostly gives small values and sometimes any 32-bit number), and the rest is a pool of
// bytes that every dispatcher answer, every text it writes, its parameters, its chunk, its audio and its
// calls back to the host take their values from, in order, until the pool runs dry (then zeros).
//
// It behaves as a plug-in may within the binary interface: it writes no more than each text's documented
// length (but not always a terminator), hands over a chunk it keeps, and passes the host records of the
// sizes they declare. Everything else (counts, answers, latencies, values, events) is whatever the script
// says.
//
// A script whose kind says "misbehaves" goes beyond the interface as plug-ins do: its texts may be of any
// length the host's text buffers hold (hosting/HostedText.h: up to kHostedTextUnits, without a terminator
// then), its chunks come in every bad form (no data for a size, a negative size, sizes beyond what a state
// may hold), and it throws from the call the head names (counting every call of the host: its entry point,
// the dispatcher, the parameter functions, processReplacing).

#include <cstddef>
#include <cstdint>

namespace FuzzedVSTPlug
{

// The declarations read from a script's head.
struct SDeclarations
{
    bool noEffect = false;
    bool wrongMagic = false;
    bool noProcessReplacing = false;
    bool misbehaves = false;
    // The call (1 for the first) that throws; 0: none. Only for a script that misbehaves.
    int32_t throwAt = 0;
    int32_t numParams = 0;
    int32_t numPrograms = 0;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    int32_t initialDelay = 0;
    int32_t flags = 0;
    int32_t uniqueID = 0;
    // Where the answer pool begins.
    size_t headSize = 0;
};

// The longest text a misbehaving script writes: a text buffer of the host, whole.
constexpr int32_t kLongestText = 4096;

// Reads bytes in order; zeros once they run out.
class CScriptReader
{
public:
    CScriptReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Next() { return m_at < m_size ? m_data[m_at++] : 0; }
    int32_t Next32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(Next()) << (8 * i);
        return int32_t(value);
    }
    // Mostly 0 to smallRange - 1; a first byte of 250 or more gives any 32-bit number.
    int32_t Count(int32_t smallRange, int32_t step = 1)
    {
        const uint8_t first = Next();
        return first >= 250 ? Next32() : int32_t(first % smallRange) * step;
    }
    size_t GetPosition() const { return m_at; }
    size_t GetRemaining() const { return m_at < m_size ? m_size - m_at : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

inline SDeclarations ReadDeclarations(const uint8_t* data, size_t size)
{
    CScriptReader reader(data, size);
    SDeclarations d;
    const uint8_t kind = reader.Next();
    d.noEffect = (kind & 0x01) != 0;
    d.wrongMagic = (kind & 0x02) != 0;
    d.noProcessReplacing = (kind & 0x04) != 0;
    d.misbehaves = (kind & 0x08) != 0;
    d.numParams = reader.Count(24);
    d.numPrograms = reader.Count(12);
    // Across the bounds of what can be hosted (64 channels, a latency of 192000 samples).
    d.numInputs = reader.Count(72);
    d.numOutputs = reader.Count(72);
    d.initialDelay = reader.Count(250, 1000);
    const uint8_t flags = reader.Next();
    // HasEditor, CanReplacing, ProgramChunks, IsSynth, CanDoubleReplacing.
    const int32_t bits[] = {1 << 0, 1 << 4, 1 << 5, 1 << 8, 1 << 12};
    for (int i = 0; i < 5; ++i)
        if (flags & (1 << i))
            d.flags |= bits[i];
    d.uniqueID = reader.Next32();
    if (d.misbehaves)
        d.throwAt = reader.Count(250);
    d.headSize = reader.GetPosition();
    return d;
}

using SetScriptProc = void (*)(const uint8_t* data, size_t size);
constexpr const char* kSetScriptName = "FuzzedVSTPlugSetScript";
// Frees the effects the host never closed (those it refused).
using ReleaseAllProc = void (*)();
constexpr const char* kReleaseAllName = "FuzzedVSTPlugReleaseAll";

}  // namespace FuzzedVSTPlug
