#pragma once
// What a skin's script engine and its script checker say to each other. The checker is a small program of
// the product (tarsk-script-check, in the factory data folder) that compiles a skin's scripts before the
// engine does, under a limit of processor time: a compiler's time follows the shape of what it compiles in
// ways no measure of the text foresees, so the text is tried where running out of time ends a process of
// its own and holds no host call.
//
// Both directions carry frames: a 64-bit length, then that many bytes. A request starts with its kind; an
// answer holds the verdict, the processor time the checker took and the compiler's messages.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tarsk::AngelScriptEngine
{

// One message of the compiler, as an engine's message callback receives it.
struct SCompilerMessage
{
    int32_t type = 0;  // asMSGTYPE_ERROR, asMSGTYPE_WARNING or asMSGTYPE_INFORMATION
    std::string section;
    int32_t row = 0;
    int32_t column = 0;
    std::string text;
};

enum ECheckRequest : uint8_t
{
    // The engine's configuration and sections since the last such request (a compile context, see
    // ScriptCompileContext.h), applied under the configuration limit.
    kCheckContext = 'C',
    // Build the module of the sections given.
    kCheckModule = 'M',
    // Compile one function's text against the module: section, text, line offset.
    kCheckBody = 'B',
};

struct SCheckAnswer
{
    bool accepted = false;
    uint64_t cpuNs = 0;
    std::vector<SCompilerMessage> messages;
};

// The checker keeps this many messages of one answer (an engine's log keeps fewer).
constexpr size_t kMaxCheckMessages = 1000;
// and this much of one message's text.
constexpr size_t kMaxCheckMessageBytes = 4096;
// Frames longer than these are refused as broken: a request holds the skin's scripts; an answer holds no
// more than its messages (a checker that would send more is no checker to listen to).
constexpr uint64_t kMaxCheckFrameBytes = uint64_t(1) << 30;
constexpr uint64_t kMaxCheckAnswerBytes = uint64_t(16) << 20;

class CCheckWriter
{
public:
    void U8(uint8_t value) { m_bytes.push_back(char(value)); }
    void I32(int32_t value) { U32(uint32_t(value)); }
    void U32(uint32_t value);
    void U64(uint64_t value);
    void Text(const std::string& text) { Text(text.data(), text.size()); }
    void Text(const char* text, size_t length);

    const std::string& GetBytes() const { return m_bytes; }
    std::string& GetBytes() { return m_bytes; }

private:
    std::string m_bytes;
};

// Reads what a writer wrote; every read fails once the bytes run out.
class CCheckReader
{
public:
    CCheckReader(const char* bytes, size_t length) : m_at(bytes), m_end(bytes + length) {}

    bool U8(uint8_t& value);
    bool I32(int32_t& value);
    bool U32(uint32_t& value);
    bool U64(uint64_t& value);
    bool Text(std::string& text);
    bool AtEnd() const { return m_at == m_end; }

private:
    const char* m_at;
    const char* m_end;
};

void WriteCheckAnswer(CCheckWriter& writer, const SCheckAnswer& answer);
bool ReadCheckAnswer(CCheckReader& reader, SCheckAnswer& answer);

}  // namespace Tarsk::AngelScriptEngine
