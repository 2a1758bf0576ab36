/*
 * Runs the checker process: it reads framed requests, has a real script engine compile what they
 * hold, and writes a framed answer for each. A context request replays recorded registrations and
 * adds script sections, a module request builds those sections, and a body request compiles one
 * function against the module, so they must come in that order. The engine and its module live
 * across requests. Each request runs under a processor-time timer that ends the whole process, so
 * a request that runs out of time gets no answer.
 */
#include "scripting/ScriptCheckServer.h"

#include <angelscript.h>
#include <scriptbuilder.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "scripting/ASAppScriptEngine.h"
#include "scripting/ScriptCheckProtocol.h"
#include "scripting/ScriptCompileCheck.h"
#include "scripting/ScriptCompileContext.h"

using namespace AngelScript;

namespace Tarsk::AngelScriptEngine
{

namespace
{

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers with macros, Clang through __has_feature. When true,
// RunScriptCheckServer sets no address-space limit.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// What the checker's address space may grow to: far beyond what a compile reaches within its time, far below
// what would trouble the machine. (A sanitizer's shadow memory needs more address space than any limit.)
constexpr rlim_t kAddressSpaceBytes = rlim_t(2) << 30;

uint64_t ProcessCpuNs()
{
    // Processor time of the whole process: time spent blocked waiting for a request does not
    // count.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// The process ends (SIGPROF's default) once it has used limitMs more of processor time.
void ArmLimit(uint32_t limitMs)
{
    // The interval stays zero, so the timer fires once. 2500 ms become 2 s and 500000
    // microseconds, as tv_usec must stay below a million. A limit of 0 would disarm the timer,
    // which is why Serve refuses it.
    itimerval timer{};
    timer.it_value.tv_sec = limitMs / 1000;
    timer.it_value.tv_usec = suseconds_t(limitMs % 1000) * 1000;
    setitimer(ITIMER_PROF, &timer, nullptr);
}

void DisarmLimit()
{
    // An all-zero value stops the timer.
    itimerval timer{};
    setitimer(ITIMER_PROF, &timer, nullptr);
}

// Moves all of length bytes through io (read or write) across interruptions; false once the other end is
// gone.
template <class TBytes, class TIo>
bool Whole(int descriptor, TBytes* bytes, size_t length, TIo io)
{
    while (length > 0)
    {
        // A socket may move fewer bytes than asked: of 8 wanted, 3 may come first, and the next
        // round asks for the other 5. A length of 0 succeeds without any call.
        const ssize_t moved = io(descriptor, bytes, length);
        if (moved > 0)
        {
            bytes += moved;
            length -= size_t(moved);
        }
        else if (moved < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

bool ReadAll(int input, char* bytes, size_t length)
{
    return Whole(input, bytes, length, ::read);
}

bool WriteAll(int output, const char* bytes, size_t length)
{
    return Whole(output, bytes, length, ::write);
}

bool ReadFrame(int input, std::string& frame)
{
    char header[8];
    // The end of input, a header cut short and a length over the bound all give false, and the
    // serving loop ends.
    if (!ReadAll(input, header, sizeof(header)))
        return false;
    CCheckReader reader(header, sizeof(header));
    uint64_t length = 0;
    if (!reader.U64(length) || length > kMaxCheckFrameBytes)
        return false;
    frame.resize(size_t(length));
    return ReadAll(input, frame.data(), frame.size());
}

// Includes were resolved by the engine that recorded the context: its included sections are in the context.
int IgnoreInclude(const char*, const char*, CScriptBuilder*, void*)
{
    // Zero tells the builder that the include was dealt with. Without a callback it would load the
    // file from disk itself.
    return 0;
}

}  // namespace

// What the engine needs to stay in place while it lives: the message callback holds this object's
// address and registered globals point into the blocks.
class CScriptCheckEngine::CState
{
public:
    static void OnMessage(const asSMessageInfo* message, void* param)
    {
        // The pointer given to SetMessageCallback in Init. Once the bound is reached later
        // messages are dropped, so the first ones are kept.
        auto* self = static_cast<CState*>(param);
        if (!self || !message || self->messages.size() >= kMaxCheckMessages)
            return;
        SCompilerMessage kept;
        kept.type = message->type;
        kept.section = message->section ? message->section : "";
        kept.row = message->row;
        kept.column = message->col;
        kept.text = message->message ? message->message : "";
        // With both texts cut, a message takes at most 28 + 2 * 4096 = 8220 bytes in the answer,
        // so 1000 of them stay below kMaxCheckAnswerBytes. The cut counts bytes and may fall
        // inside a UTF-8 character.
        if (kept.section.size() > kMaxCheckMessageBytes)
            kept.section.resize(kMaxCheckMessageBytes);
        if (kept.text.size() > kMaxCheckMessageBytes)
            kept.text.resize(kMaxCheckMessageBytes);
        self->messages.push_back(std::move(kept));
    }

    AppEngineAngelScript::CASAppScriptEngine application;
    asIScriptEngine* engine = nullptr;
    CScriptBuilder builder;
    // Each block is an allocation of its own, so the addresses handed to the engine stay valid
    // when the vector grows.
    std::vector<std::unique_ptr<char[]>> blocks;
    // Size of the newest block, the one that global properties are placed in.
    int32_t blockSize = 0;
    std::vector<SCompilerMessage> messages;
};

CScriptCheckEngine::CScriptCheckEngine() : m_state(std::make_unique<CState>()) {}

CScriptCheckEngine::~CScriptCheckEngine() = default;

bool CScriptCheckEngine::Init()
{
    // The application object creates the engine, so this comes before anything that uses it. The
    // message callback is set before the module starts and before Apply registers anything.
    if (!m_state->application.Init())
        return false;
    m_state->engine = m_state->application.GetEngine().GetEngine();
    m_state->engine->SetMessageCallback(asFUNCTION(CState::OnMessage), m_state.get(), asCALL_CDECL);
    m_state->builder.SetIncludeCallback(IgnoreInclude, nullptr);
    return m_state->builder.StartNewModule(m_state->engine, "") >= 0;
}

asIScriptEngine* CScriptCheckEngine::GetEngine() const
{
    return m_state->engine;
}

std::vector<SCompilerMessage> CScriptCheckEngine::TakeMessages()
{
    std::vector<SCompilerMessage> messages = std::move(m_state->messages);
    // A moved-from vector has no guaranteed content; clearing it makes sure the next request
    // starts with none.
    m_state->messages.clear();
    return messages;
}

bool CScriptCheckEngine::Apply(const char* events, size_t length)
{
    CCheckReader reader(events, length);
    asIScriptEngine* engine = m_state->engine;
    while (!reader.AtEnd())
    {
        uint8_t event = 0;
        if (!reader.U8(event))
            return false;
        std::string nameSpace;
        // Only these three events carry a namespace, and it precedes their own fields. Leaving it
        // unread would shift every later read.
        if (event == kEventProxyType || event == kEventObjectProperty || event == kEventGlobalProperty)
            if (!reader.Text(nameSpace))
                return false;
        switch (event)
        {
            case kEventLibrary:
            {
                std::string name;
                if (!reader.Text(name))
                    return false;
                m_state->application.GetEngine().ImportLibrary(name.c_str());
                break;
            }
            case kEventProxyType:
            {
                int32_t proxyKind = 0;
                std::string className;
                std::string element;
                if (!reader.I32(proxyKind) || !reader.Text(className) || !reader.Text(element))
                    return false;
                // The namespace is a setting of the engine that the registration below takes up,
                // so it has to be set first.
                engine->SetDefaultNamespace(nameSpace.c_str());
                AppEngineAngelScript::RegisterProxyType(engine, proxyKind, className.c_str(),
                                                        element.empty() ? nullptr : element.c_str());
                break;
            }
            case kEventObjectProperty:
            {
                std::string typeName;
                std::string declaration;
                int32_t offset = 0;
                if (!reader.Text(typeName) || !reader.Text(declaration) || !reader.I32(offset))
                    return false;
                engine->SetDefaultNamespace(nameSpace.c_str());
                engine->RegisterObjectProperty(typeName.c_str(), declaration.c_str(), offset);
                break;
            }
            case kEventGlobalBlock:
            {
                int32_t size = 0;
                // A negative size would turn into a huge one in the conversion to size_t.
                if (!reader.I32(size) || size < 0)
                    return false;
                // Globals get addresses of their own, as in the recording engine's block: nothing reads them.
                m_state->blocks.push_back(std::make_unique<char[]>(size_t(size) + 1));
                m_state->blockSize = size;
                break;
            }
            case kEventGlobalProperty:
            {
                std::string declaration;
                int32_t offset = 0;
                // An offset equal to the size passes, as a block has one byte more than its size:
                // offset 16 in a block of 16 still points at a byte of it. A property that comes
                // before any block is refused.
                if (!reader.Text(declaration) || !reader.I32(offset) || m_state->blocks.empty() ||
                    offset < 0 || offset > m_state->blockSize)
                    return false;
                engine->SetDefaultNamespace(nameSpace.c_str());
                engine->RegisterGlobalProperty(declaration.c_str(), m_state->blocks.back().get() + offset);
                break;
            }
            case kEventSection:
            {
                std::string name;
                std::string code;
                int32_t lineOffset = 0;
                if (!reader.Text(name) || !reader.Text(code) || !reader.I32(lineOffset))
                    return false;
                // The section is only added here; BuildModule compiles it. The line offset shifts
                // the lines the compiler reports.
                m_state->builder.AddSectionFromMemory(name.c_str(), code.c_str(), unsigned(code.size()),
                                                      lineOffset);
                break;
            }
            default:
                // An unknown event has no known length, so nothing after it could be read.
                return false;
        }
        // Back to the global namespace, so that the next event does not inherit this one's.
        engine->SetDefaultNamespace("");
    }
    // What the engine said of its registrations the recording engine said too.
    m_state->messages.clear();
    return true;
}

bool CScriptCheckEngine::BuildModule()
{
    return m_state->builder.BuildModule() >= 0;
}

bool CScriptCheckEngine::CompileBody(const std::string& section, const std::string& text, int32_t lineOffset)
{
    asIScriptModule* module = m_state->builder.GetModule();
    asIScriptFunction* function = nullptr;
    // Flags of 0 keep the function out of the module, so a body compiled later does not see it or
    // clash with its name.
    const bool compiled =
        module && module->CompileFunction(section.c_str(), text.c_str(), lineOffset, 0, &function) >= 0;
    // The function comes with a reference for the caller; without the release each compiled body
    // would stay in memory.
    if (function)
        function->Release();
    return compiled;
}

namespace
{

// Answers one request; false when it is broken (the checker then ends).
bool Serve(CScriptCheckEngine& engine, const std::string& request, SCheckAnswer& answer)
{
    CCheckReader reader(request.data(), request.size());
    uint8_t kind = 0;
    uint32_t limitMs = 0;
    if (!reader.U8(kind) || !reader.U32(limitMs) || limitMs == 0)
        return false;
    // Drops messages left from before, so the answer holds this request's only.
    engine.TakeMessages();
    const uint64_t start = ProcessCpuNs();
    ArmLimit(limitMs);
    bool ok = false;
    bool accepted = false;
    switch (kind)
    {
        case kCheckContext:
        {
            // Five bytes are already read: one of kind and four of limit. A request of 105 bytes
            // leaves 100 bytes of events.
            const size_t rest = request.size() - 5;
            ok = engine.Apply(request.data() + 5, rest);
            accepted = ok;
            break;
        }
        case kCheckModule:
            // This request has no fields of its own: the sections came with the context requests.
            ok = reader.AtEnd();
            accepted = ok && engine.BuildModule();
            break;
        case kCheckBody:
        {
            std::string section;
            std::string text;
            int32_t lineOffset = 0;
            ok = reader.Text(section) && reader.Text(text) && reader.I32(lineOffset) && reader.AtEnd();
            // Scripts that do not compile are still a good request: ok stays true, accepted is
            // false, and the messages say why.
            accepted = ok && engine.CompileBody(section, text, lineOffset);
            break;
        }
        default:
            break;
    }
    // Disarmed before the answer is written, so that neither sending it nor reading the next
    // request counts against this limit.
    DisarmLimit();
    answer.cpuNs = ProcessCpuNs() - start;
    answer.accepted = accepted;
    answer.messages = engine.TakeMessages();
    return ok;
}

}  // namespace

int RunScriptCheckServer(int input, int output)
{
    // Whatever the engine that started it had set, the limit of processor time ends the checker.
    signal(SIGPROF, SIG_DFL);
    // No core file is written if the compiler crashes.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    if (!kSanitized)
    {
        // Allocations beyond the limit fail instead of taking the machine's memory.
        rlimit memory{kAddressSpaceBytes, kAddressSpaceBytes};
        setrlimit(RLIMIT_AS, &memory);
    }
    // Setting the engine up is no request's work; it is bounded like one.
    ArmLimit(CScriptCompileCheck::kConfigureLimitMs);
    auto engine = std::make_unique<CScriptCheckEngine>();
    const bool ready = engine->Init();
    DisarmLimit();
    // The exit status tells the cases apart: 3 for an engine that could not be set up, 4 for a
    // broken request, 5 for an answer that could not be written, 0 for the end of input.
    if (!ready)
        return 3;
    std::string request;
    while (ReadFrame(input, request))
    {
        SCheckAnswer answer;
        if (!Serve(*engine, request, answer))
            return 4;
        CCheckWriter frame;
        // Eight bytes hold the place of the length, which is known only once the answer is
        // written. An accepted answer without messages has 13 bytes: the frame has 21 and its
        // length says 13.
        frame.U64(0);
        WriteCheckAnswer(frame, answer);
        std::string& bytes = frame.GetBytes();
        CCheckWriter length;
        length.U64(bytes.size() - 8);
        bytes.replace(0, 8, length.GetBytes());
        if (!WriteAll(output, bytes.data(), bytes.size()))
            return 5;
    }
    // The engine is left as it is: the process ends.
    (void)engine.release();
    return 0;
}

}  // namespace Tarsk::AngelScriptEngine
