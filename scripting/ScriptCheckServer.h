#pragma once
// The script checker's side (the program tarsk-script-check): an engine set up as a skin's engine is
// (CASAppScriptEngine::Init, then the events of the skin's compile context), which compiles what it is sent
// under a limit of processor time and answers with the compiler's verdict and messages. Nothing it compiles
// ever runs. It ends when the other end closes, or, killed by its own interval timer, when a request takes
// longer than its limit.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scripting/ScriptCheckProtocol.h"

namespace AngelScript
{
class asIScriptEngine;
}

namespace Tarsk::AngelScriptEngine
{

// The checker's engine: set up as a skin's engine is, then as a compile context's events say; it compiles
// and keeps the compiler's messages (at most kMaxCheckMessages).
class CScriptCheckEngine
{
public:
    CScriptCheckEngine();
    ~CScriptCheckEngine();
    CScriptCheckEngine(const CScriptCheckEngine&) = delete;
    CScriptCheckEngine& operator=(const CScriptCheckEngine&) = delete;

    bool Init();
    // False when the events are broken; registrations the engine refuses are no failure (the recording
    // engine refused them too).
    bool Apply(const char* events, size_t length);
    bool BuildModule();
    bool CompileBody(const std::string& section, const std::string& text, int32_t lineOffset);
    std::vector<SCompilerMessage> TakeMessages();
    AngelScript::asIScriptEngine* GetEngine() const;

private:
    class CState;
    std::unique_ptr<CState> m_state;
};

// Serves requests read from input, answering on output, until input ends; the exit status of the program.
int RunScriptCheckServer(int input, int output);

}  // namespace Tarsk::AngelScriptEngine
