#pragma once
// What an engine's compiler sees beyond the engine's standard set-up (CASAppScriptEngine::Init): the
// libraries imported, the script classes and globals of the model's objects, and the sections handed to the
// module, in the order they came. The engine records each as it makes it, so that the script checker sets up
// an engine that compiles exactly as this one, and so that a verdict is kept for exactly this context.
//
// The record is a stream of events (ECompileEvent, each written with CCheckWriter); the checker replays it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scripting/ScriptCheckProtocol.h"

namespace AngelScript
{
class asIScriptEngine;
}

namespace Tarsk::AngelScriptEngine
{

enum ECompileEvent : uint8_t
{
    kEventLibrary = 'L',         // name
    kEventProxyType = 'P',       // namespace, proxy kind, class name, element type name ("" for none)
    kEventObjectProperty = 'O',  // namespace, type, declaration, offset
    kEventGlobalBlock = 'G',     // size of the block the following globals lie in
    kEventGlobalProperty = 'g',  // namespace, declaration, offset in the block
    kEventSection = 'S',         // name, code, line offset
};

class CScriptCompileContext
{
public:
    // Registrations of the script model, made and recorded.
    bool RegisterProxyType(AngelScript::asIScriptEngine* engine, int32_t kind, const char* className,
                           const char* elementTypeName);
    int RegisterObjectProperty(AngelScript::asIScriptEngine* engine, const char* typeName,
                               const char* declaration, int32_t offset);
    // Globals lie in blocks of the given size; each global is registered at its offset in the last one.
    void BeginGlobalBlock(int32_t size);
    int RegisterGlobalProperty(AngelScript::asIScriptEngine* engine, const char* declaration, void* address,
                               int32_t offset);

    // Recorded only: the engine imports libraries and hands sections to its builder itself.
    void RecordLibrary(const char* name);
    // A section as the builder gets it; a section the engine was asked for by name (a script file, a
    // skin's section) is topLevel, one that a script includes is not.
    void RecordSection(const char* name, const char* code, size_t length, int32_t lineOffset, bool topLevel);

    void Clear();

    const std::string& GetEvents() const { return m_events.GetBytes(); }
    // The names of the top-level sections, in order: what a message about the whole module names.
    const std::vector<std::string>& GetScriptNames() const { return m_scriptNames; }

private:
    void Begin(ECompileEvent event, AngelScript::asIScriptEngine* engine);

    CCheckWriter m_events;
    std::vector<std::string> m_scriptNames;
};

}  // namespace Tarsk::AngelScriptEngine
