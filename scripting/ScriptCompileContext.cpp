/*
 * Records what an engine's compiler is given as one ordered stream of events, and passes
 * registrations on to the engine. Each registration is written before the engine is called and
 * whatever it returns, so the stream also holds those it turned down. Begin opens the events that
 * depend on the namespace; the others write their tag alone. The order and types of the fields
 * written are the format its reader must follow.
 */
#include "scripting/ScriptCompileContext.h"

#include <angelscript.h>

#include "scripting/ASProxies.h"

using namespace AngelScript;

namespace Tarsk::AngelScriptEngine
{

void CScriptCompileContext::Begin(ECompileEvent event, asIScriptEngine* engine)
{
    m_events.U8(event);
    // Registrations depend on the engine's default namespace at the time.
    const char* nameSpace = engine ? engine->GetDefaultNamespace() : nullptr;
    // A null engine or namespace is written as an empty name, so the field is present in every
    // such event.
    m_events.Text(nameSpace ? nameSpace : "");
}

bool CScriptCompileContext::RegisterProxyType(asIScriptEngine* engine, int32_t kind, const char* className,
                                              const char* elementTypeName)
{
    Begin(kEventProxyType, engine);
    m_events.I32(kind);
    m_events.Text(className ? className : "");
    m_events.Text(elementTypeName ? elementTypeName : "");
    return AppEngineAngelScript::RegisterProxyType(engine, kind, className, elementTypeName);
}

int CScriptCompileContext::RegisterObjectProperty(asIScriptEngine* engine, const char* typeName,
                                                  const char* declaration, int32_t offset)
{
    Begin(kEventObjectProperty, engine);
    m_events.Text(typeName ? typeName : "");
    m_events.Text(declaration ? declaration : "");
    m_events.I32(offset);
    return engine->RegisterObjectProperty(typeName, declaration, offset);
}

void CScriptCompileContext::BeginGlobalBlock(int32_t size)
{
    m_events.U8(kEventGlobalBlock);
    m_events.I32(size);
}

// The address goes to the engine only, as it means nothing in another process; the record has the
// offset in the block last begun.
int CScriptCompileContext::RegisterGlobalProperty(asIScriptEngine* engine, const char* declaration,
                                                  void* address, int32_t offset)
{
    Begin(kEventGlobalProperty, engine);
    m_events.Text(declaration ? declaration : "");
    m_events.I32(offset);
    return engine->RegisterGlobalProperty(declaration, address);
}

void CScriptCompileContext::RecordLibrary(const char* name)
{
    m_events.U8(kEventLibrary);
    m_events.Text(name ? name : "");
}

void CScriptCompileContext::RecordSection(const char* name, const char* code, size_t length,
                                          int32_t lineOffset, bool topLevel)
{
    m_events.U8(kEventSection);
    m_events.Text(name ? name : "");
    // Null code is written with length 0, whatever length was passed, so nothing is read through
    // the null pointer.
    m_events.Text(code ? code : "", code ? length : 0);
    m_events.I32(lineOffset);
    // topLevel decides only whether the name is listed; the event in the stream is the same either
    // way.
    if (topLevel && name)
        m_scriptNames.emplace_back(name);
}

void CScriptCompileContext::Clear()
{
    m_events.GetBytes().clear();
    m_scriptNames.clear();
}

}  // namespace Tarsk::AngelScriptEngine
