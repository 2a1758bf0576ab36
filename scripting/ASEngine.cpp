/*
 * Hosts one AngelScript engine for its owner: creates it with its add-ons, compiles script
 * sections and single texts, and runs them within bounds of time, memory and nesting. CreateEngine
 * comes first; sections are then gathered in one builder module, BuildWithScripts compiles them
 * and sets up their globals, and later texts are compiled against that module. Texts pass the
 * nesting and budget checks before they reach the builder or, wrapped as a function, the compiler.
 * Runs go through CASEngine::Run, where a top-level run resets the clock and the timeout and
 * memory flags that its nested runs then share. The callbacks at the end feed the log and abort a
 * run that passes a bound.
 */
#include "scripting/ASEngine.h"

#include <angelscript.h>
#include <scriptany.h>
#include <scriptarray.h>
#include <scriptbuilder.h>
#include <scriptdictionary.h>
#include <scripthandle.h>
#include <scriptmath.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/CharString.h"
#include "core/RegularFile.h"
#include "scripting/GraphicsLibrary.h"
#include "scripting/ScriptNesting.h"
#include "scripting/ScriptString.h"
#include "scripting/OpenGLLibrary.h"

using namespace AngelScript;

namespace Tarsk::AngelScriptEngine
{

namespace
{

// Serves both as the name of the fallback module and as the section name in messages about a text
// that came without one.
const char* const kLocalScriptName = "_LocalScript_";

void PrepareThreadsOnce()
{
    // The library's thread support is process-wide while engines come and go, so it is prepared by
    // the first engine and undone at process exit, not when an engine is released.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       asPrepareMultithread();
                       std::atexit([] { asUnprepareMultithread(); });
                   });
}

void AppendInt(Core::CCharString& text, int value)
{
    // The longest 32-bit value, "-2147483648", takes 11 characters and the terminator, so 16 bytes
    // hold any int.
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%d", value);
    text.AppendCString(buffer);
}

// Section "menu.as", row 3 and column 7 append " in menu.as(3:7)". A message without a section
// gets no location at all, since a row alone would point nowhere.
void AppendLocation(Core::CCharString& text, const char* section, int row, int column)
{
    if (!section || !*section)
        return;
    text.AppendCString(" in ");
    text.AppendCString(section);
    text.AppendCString("(");
    AppendInt(text, row);
    text.AppendCString(":");
    AppendInt(text, column);
    text.AppendCString(")");
}

// An engine message as the log shows it: "Error: " or "Warning: ", the message, and where it was found.
void AddCompilerMessage(Core::IMessageLog& log, int type, const char* text, const char* section, int row,
                        int column)
{
    Core::CCharString line;
    // Types other than error and warning keep this kind and get no prefix.
    int32_t kind = Core::IMessageLog::kInformation;
    if (type == asMSGTYPE_ERROR)
    {
        line.AppendCString("Error: ");
        kind = Core::IMessageLog::kError;
    }
    else if (type == asMSGTYPE_WARNING)
    {
        line.AppendCString("Warning: ");
        kind = Core::IMessageLog::kWarning;
    }
    line.AppendCString(text ? text : "");
    AppendLocation(line, section, row, column);
    log.AddMessage(kind, line.GetCString(), 0);
}

// The whole function the engine compiles for code: "<return type> _LocalScript_() {\n" code "\n;}"; empty
// when the return type has no declaration.
std::string ComposeLocalFunction(asIScriptEngine* engine, const char* code, int32_t returnTypeId)
{
    // Type id 0 stands for void here and in CopyReturnValue. The flag asks for the namespace too,
    // so that the declaration still names the type when compiled in the global namespace.
    const char* declaration = returnTypeId == 0 ? "void" : engine->GetTypeDeclaration(returnTypeId, true);
    if (!declaration)
        return std::string();
    std::string text = declaration;
    // The header takes a line of its own, so the code starts on row 2. A line argument of 0 gives
    // the compiler an offset of -1, which reports that row as 1 again.
    text += " _LocalScript_() {\n";
    text += code;
    // The line break keeps a trailing "//" comment in the code from swallowing the closing brace,
    // and the semicolon ends a last statement written without one: "x = 1" compiles as "x = 1",
    // then ";}".
    text += "\n;}";
    return text;
}

// The module to compile local functions in: the given one, else the engine's "_LocalScript_".
asIScriptModule* LocalFunctionModule(asIScriptEngine* engine, int32_t returnTypeId, asIScriptModule* module)
{
    // Functions compiled in a given module see its globals and functions; those in the fallback
    // module have just what is registered with the engine.
    if (module)
        return module;
    // Looking a module up frees unused types: the return type is held meanwhile.
    asITypeInfo* type =
        (returnTypeId & asTYPEID_MASK_OBJECT) ? engine->GetTypeInfoById(returnTypeId) : nullptr;
    if (type)
        type->AddRef();
    // asGM_ALWAYS_CREATE replaces an existing module of this name, so nothing of an earlier local
    // function is visible to the next one.
    module = engine->GetModule(kLocalScriptName, asGM_ALWAYS_CREATE);
    if (type)
        type->Release();
    return module;
}

// False (with a message through the engine) when the text nests deeper than the engine's parser can take.
bool NestingAllowed(asIScriptEngine* engine, const char* section, const char* code, size_t length, int32_t lineOffset)
{
    // The check sets this to the line within the text. Adding lineOffset turns it into the line of
    // the surrounding source, so that the message points where the author of the script wrote it.
    int32_t line = 0;
    if (CheckScriptNesting(code, length, kMaxScriptNesting, line))
        return true;
    // Going through WriteMessage brings the refusal to the log by the same callback as the
    // compiler's own errors.
    engine->WriteMessage(section ? section : kLocalScriptName, line + lineOffset, 0, asMSGTYPE_ERROR,
                         "Script nests too deeply: brackets, conditions or statements inside one another "
                         "beyond the limit");
    return false;
}

// False (with a message through the engine) when the text asks more of the compiler than the budget allows.
bool CompileInputAllowed(asIScriptEngine* engine, CScriptBudget* budget, const char* section, const char* code,
                         size_t length, int32_t lineOffset, bool functionBody, bool duringRun)
{
    // An engine without a budget takes any text. Otherwise the budget supplies both the wording
    // and the line of the refusal, and the two flags tell it whether the text is a function body
    // and whether scripts are running.
    std::string error;
    int32_t line = 0;
    if (!budget || budget->CheckCompileInput(code, length, functionBody, duringRun, error, line))
        return true;
    engine->WriteMessage(section ? section : kLocalScriptName, line + lineOffset, 0, asMSGTYPE_ERROR, error.c_str());
    return false;
}

}  // namespace

// Compiles a text outside the methods of CASEngine, so only the nesting bound applies here and no
// compile budget. The caller owns one reference to the returned function; every failure, from a
// null argument to a compile error, gives null.
asIScriptFunction* CompileLocalFunction(asIScriptEngine* engine, const char* code, int32_t returnTypeId,
                                        asIScriptModule* module, const char* sectionName, int32_t line)
{
    if (!engine || !code)
        return nullptr;
    if (!NestingAllowed(engine, sectionName && *sectionName ? sectionName : nullptr, code, std::strlen(code), line - 1))
        return nullptr;
    const std::string text = ComposeLocalFunction(engine, code, returnTypeId);
    if (text.empty())
        return nullptr;
    module = LocalFunctionModule(engine, returnTypeId, module);
    if (!module)
        return nullptr;
    const char* section = (sectionName && *sectionName) ? sectionName : kLocalScriptName;
    asIScriptFunction* function = nullptr;
    // With compile flags of 0 the function is not added to the module: it is reachable by this
    // pointer alone and lives as long as its references.
    if (module->CompileFunction(section, text.c_str(), line - 1, 0, &function) < 0)
        return nullptr;
    return function;
}

// Must run before the context is unprepared or its state popped, because both drop the return
// value. For an object the destination must already be a constructed object of the type, since it
// is assigned to; for a handle it should hold null, since the old pointer is overwritten without a
// release.
void CopyReturnValue(asIScriptEngine* engine, asIScriptContext* context, void* destination, int32_t typeId)
{
    void* value = context->GetAddressOfReturnValue();
    if (!engine || !destination || typeId == 0 || !value)
        return;
    // Handles are tested first because the id of a handle such as "any@" carries object bits as
    // well, and would otherwise be assigned as an object.
    if (typeId & asTYPEID_OBJHANDLE)
    {
        void* object = *static_cast<void**>(value);
        *static_cast<void**>(destination) = object;
        // The context gives up its own reference when it is unprepared, so the copied handle needs
        // one of its own. A null handle is copied as null.
        if (object)
            engine->AddRefScriptObject(object, engine->GetTypeInfoById(typeId));
    }
    else if (typeId & asTYPEID_MASK_OBJECT)
        engine->AssignScriptObject(destination, value, engine->GetTypeInfoById(typeId));
    else
        std::memcpy(destination, value, engine->GetSizeOfPrimitiveType(typeId));
}

// ---- CASScript

CASEngine::CASScript::CASScript(asIScriptFunction* function, CASEngine& owner)
    : m_function(function), m_owner(owner)
{
}

// Gives back the reference that came with the compiled function. The script also holds a plain
// reference to its CASEngine, so it must not be run once that object is gone.
CASEngine::CASScript::~CASScript()
{
    if (m_function)
        m_function->Release();
}

// The return type does not matter here: success means that the function ran to its end.
bool CASEngine::CASScript::Execute(Core::IMessageLog* log)
{
    return Run(nullptr, 0, false, log);
}

// Success also needs the function's return type to be exactly typeId; an equal type behind another
// id, such as the handle of an object type, does not count.
bool CASEngine::CASScript::Evaluate(void* destination, int32_t typeId, Core::IMessageLog* log)
{
    return Run(destination, typeId, true, log);
}

// Runs the function on the owner's shared context, either as a top-level run or nested in the
// script that is calling. The result is copied after the run and before the context is cleaned,
// and each path past the nesting step ends in LeaveNestedRun or Unprepare, so the context is left
// ready for its next user.
bool CASEngine::CASScript::Run(void* destination, int32_t typeId, bool evaluate, Core::IMessageLog* log)
{
    CTemporaryLog temporary(m_owner, log);
    asIScriptContext* context = m_owner.m_context;
    if (!m_function || !context)
        return false;
    bool nested = false;
    // The context is busy when a running script executes a bytecode item. Prepare fails on an
    // active context, so the state of the caller is pushed aside first and restored by
    // LeaveNestedRun.
    if (asGetActiveContext() == context)
    {
        if (!m_owner.EnterNestedRun() || context->PushState() < 0)
            return false;
        nested = true;
    }
    const bool finished = m_owner.Run(context, m_function, nested) == asEXECUTION_FINISHED;
    bool result = finished;
    if (evaluate)
    {
        // The types are compared after the run, so a script of the wrong type has had its effects
        // even though Evaluate answers false and leaves the destination untouched.
        const bool sameType = m_function->GetReturnTypeId() == typeId;
        if (finished && sameType && destination && typeId != 0 && m_owner.m_engine)
            CopyReturnValue(m_owner.m_engine, context, destination, typeId);
        result = finished && sameType;
    }
    if (nested)
        m_owner.LeaveNestedRun(context);
    else
        context->Unprepare();
    return result;
}

// ---- CASEngine

CASEngine::CASEngine(std::shared_ptr<CScriptBudget> budget)
    : m_scripts(budget ? std::move(budget) : std::make_shared<CScriptBudget>()),
      m_ownBudget(m_scripts.use_count() == 1),
      m_budget(m_scripts->GetMemory())
{
    m_generator.Seed();
}

// The engine holds raw pointers to this object and to its file access, budget and strings, so it
// is shut down here, before the members are destroyed.
CASEngine::~CASEngine()
{
    ReleaseEngine();
}

// Brings the object back to the state before CreateEngine; safe to repeat, since each pointer is
// cleared as it goes. The context and the builder go before the engine they work on.
void CASEngine::ReleaseAll()
{
    if (m_context)
    {
        m_context->Release();
        m_context = nullptr;
    }
    delete m_builder;
    m_builder = nullptr;
    // Only the pointer is dropped: the module belongs to the engine and goes with it.
    m_module = nullptr;
    if (m_engine)
    {
        // Done while the engine pointer still identifies whose dictionaries are meant.
        m_budget.ForgetDictionaries(m_engine);
        CScriptMemoryBudget::CActivity activity(m_budget, false);
        m_engine->ShutDownAndRelease();
        m_engine = nullptr;
    }
    // The strings outlive the engine because its shutdown still hands string constants back to
    // their factory.
    m_strings.reset();
    m_jit = nullptr;
    m_openGLImported = false;
    m_graphicsImported = false;
    m_anyTypeId = 0;
    m_runDepth = 0;
    // The checker compiled for the engine that goes: it ends with it.
    m_check.reset();
    // What was recorded for the checker and the three module flags describe the old module; kept,
    // they would make the next engine skip its check or refuse its scripts.
    m_compileContext.Clear();
    m_moduleChecked = false;
    m_moduleRefused = false;
    m_moduleBuilt = false;
    // Frees the data the library keeps for the calling thread.
    asThreadCleanup();
}

void CASEngine::ReleaseEngine()
{
    ReleaseAll();
}

// Starts from nothing on each call, whatever an earlier engine held. The builder is made last,
// after every step that can fail, so an engine that was only half set up has none and EnsureModule
// refuses to work with it.
bool CASEngine::CreateEngine(Core::IMessageLog* log)
{
    CTemporaryLog temporary(*this, log);
    ReleaseAll();
    // An engine with a budget of its own starts again; one sharing a skin's budget starts where the skin's
    // scripts are, and is not made at all once they have no room left for one.
    if (m_ownBudget)
        m_scripts->Restart();
    else if (!m_budget.HasRoomFor(kEngineBytes))
    {
        // Shifting by 20 turns bytes into MiB: a limit of 67108864 bytes is reported as 64 MiB.
        if (m_messageLog)
            m_messageLog->AddMessage(Core::IMessageLog::kError,
                                     ("Script memory exceeded: scripts may hold " +
                                      std::to_string(m_budget.GetLimit() >> 20) + " MiB")
                                         .c_str(),
                                     0);
        return false;
    }
    PrepareThreadsOnce();
    CScriptMemoryBudget::CActivity activity(m_budget, false);

    // The version from the header lets the library return null when the linked binary does not
    // match it.
    m_engine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
    if (!m_engine)
        return false;
    // Set before anything is registered, so that errors in the registrations below reach the log.
    if (m_engine->SetMessageCallback(asFUNCTION(OnMessage), this, asCALL_CDECL) < 0)
        return false;

    // Garbage then waits for the CollectGarbage methods, or for EndTopLevelRun when memory is
    // exceeded, instead of being collected in the middle of a script.
    m_engine->SetEngineProperty(asEP_AUTO_GARBAGE_COLLECT, 0);
    m_engine->SetEngineProperty(asEP_ALLOW_UNSAFE_REFERENCES, 1);
    // Without line cues the line callback is reached at fewer places, such as loops, and not at
    // each statement. OnLine therefore counts steps, and a stretch of straight code may end before
    // a bound is noticed.
    m_engine->SetEngineProperty(asEP_BUILD_WITHOUT_LINE_CUES, 1);
    m_engine->SetEngineProperty(asEP_OPTIMIZE_BYTECODE, 1);
    // Kept for the check below: scripts that write 'a' for a number would mean something else
    // without this setting, so an engine that lacks it is not used.
    const int characterLiterals = m_engine->SetEngineProperty(asEP_USE_CHARACTER_LITERALS, 1);
    m_engine->SetEngineProperty(asEP_INCLUDE_JIT_INSTRUCTIONS, 1);
    // get_/set_ methods act as property accessors without the "property" keyword, as in older engines.
    m_engine->SetEngineProperty(asEP_PROPERTY_ACCESSOR_MODE, 2);
    // Runaway recursion ends in the script exception "Stack overflow" instead of exhausting memory.
    m_engine->SetEngineProperty(asEP_MAX_STACK_SIZE, kMaxStackBytes);
    // The first limit bounds the stack in bytes, this one the number of nested calls, so that deep
    // recursion with tiny frames ends as well.
    m_engine->SetEngineProperty(asEP_MAX_CALL_STACK_SIZE, kMaxCallFrames);
    // BuildModule then leaves the globals alone; BuildWithScripts sets them up itself on
    // m_context, where OnLine can stop an endless initialiser.
    m_engine->SetEngineProperty(asEP_INIT_GLOBAL_VARS_AFTER_BUILD, 0);
    if (characterLiterals < 0)
        return false;

    // Arrays and strings come before the dictionary, whose key list is an array of strings and
    // cannot be registered without both.
    RegisterScriptArray(m_engine, true);
    m_strings = std::make_unique<CScriptStrings>(m_budget);
    m_strings->Register(m_engine);
    RegisterScriptMath(m_engine);
    RegisterCheckedScriptFile(m_engine);
    RegisterScriptHandle(m_engine);
    RegisterScriptAny(m_engine);
    RegisterScriptDictionary(m_engine);
    CScriptFileAccess::Attach(m_engine, &m_fileAccess);
    CScriptBudget::Attach(m_engine, m_scripts.get());

    // The id of the handle type, not of "any" itself: Eval and CompileEval compile their texts to
    // return it. It can be looked up only after the add-on above is registered.
    m_anyTypeId = m_engine->GetTypeIdByDecl("any@");
    if (!RegisterEngineApi())
        return false;

    // One context serves the top-level runs in turn; scripts started from within a run push its
    // state instead of taking another context.
    m_context = m_engine->CreateContext();
    if (!m_context)
        return false;
    m_context->SetExceptionCallback(asFUNCTION(OnException), this, asCALL_CDECL);
    m_context->SetLineCallback(asFUNCTION(OnLine), this, asCALL_CDECL);

    // Collects the sections and handles their include directives, which it passes to OnInclude.
    m_builder = new CScriptBuilder();
    m_builder->SetIncludeCallback(OnInclude, this);
    return true;
}

// The functions are bound to this very object, which must therefore keep its address while the
// engine lives. Only the last result is returned, but the library remembers an earlier failed
// registration and then refuses to build modules.
bool CASEngine::RegisterEngineApi()
{
    asIScriptEngine* e = m_engine;
    e->RegisterGlobalFunction("void print(const string &in)", asMETHOD(CASEngine, Print),
                              asCALL_THISCALL_ASGLOBAL, this);
    e->RegisterGlobalFunction("double rand(double min=0,double max=1)", asMETHOD(CASEngine, Rand),
                              asCALL_THISCALL_ASGLOBAL, this);
    // The type gets reference counting but no factory, so a script cannot construct one and has to
    // obtain it from compile or compileEval.
    e->RegisterObjectType("bytecode", 0, asOBJ_REF);
    e->RegisterObjectBehaviour("bytecode", asBEHAVE_ADDREF, "void f()", asMETHOD(IBytecodeItem, AddRef),
                               asCALL_THISCALL);
    e->RegisterObjectBehaviour("bytecode", asBEHAVE_RELEASE, "void f()", asMETHOD(IBytecodeItem, Release),
                               asCALL_THISCALL);
    e->RegisterGlobalFunction("bool exec(const string &in)", asMETHOD(CASEngine, Exec),
                              asCALL_THISCALL_ASGLOBAL, this);
    e->RegisterGlobalFunction("bool exec(const bytecode &in)", asMETHOD(CASEngine, ExecBytecode),
                              asCALL_THISCALL_ASGLOBAL, this);
    e->RegisterGlobalFunction("bytecode@ compile(const string &in)", asMETHOD(CASEngine, Compile),
                              asCALL_THISCALL_ASGLOBAL, this);
    e->RegisterGlobalFunction("any@ eval(const string &in)", asMETHOD(CASEngine, Eval),
                              asCALL_THISCALL_ASGLOBAL, this);
    e->RegisterGlobalFunction("any@ eval(const bytecode &in)", asMETHOD(CASEngine, EvalBytecode),
                              asCALL_THISCALL_ASGLOBAL, this);
    return e->RegisterGlobalFunction("bytecode@ compileEval(const string &in)",
                                     asMETHOD(CASEngine, CompileEval), asCALL_THISCALL_ASGLOBAL, this) >= 0;
}

// The module is made on first use and then kept, so files, sections and single texts all end up in
// the same one. False means that CreateEngine has not succeeded.
bool CASEngine::EnsureModule()
{
    if (m_module)
        return true;
    if (!m_builder || !m_engine)
        return false;
    if (m_builder->StartNewModule(m_engine, "") < 0)
        return false;
    m_module = m_builder->GetModule();
    return m_module != nullptr;
}

int CASEngine::AddBuilderSection(const char* name, const char* code, size_t length, bool topLevel)
{
    // Sections added once the module is built are never compiled: the checker needs none of them.
    if (!m_moduleBuilt)
        m_compileContext.RecordSection(name, code, length, 0, topLevel);
    // The builder scans the text at once and calls OnInclude for each include it meets, which
    // comes back here for the included file. A section name it already has yields 0 and adds
    // nothing, which callers count as success; this also ends circular includes.
    return m_builder->AddSectionFromMemory(name, code, static_cast<unsigned>(length), 0);
}

// A script file as a section of the builder: only a regular file of bounded size, read without blocking,
// whose text nests and asks of the compiler within the bounds; its own includes are taken relative to it.
int CASEngine::AddScriptFileSection(const char* path, bool topLevel)
{
    std::string content;
    std::string error;
    // A skin's engine reads only what its rules allow, checked as it is opened; an engine of the
    // application's own reads the file it is given.
    const bool read = m_fileAccess.HasFolders()
                          ? m_fileAccess.ReadFile(path, kMaxScriptFileSize, content, error)
                          : System::ReadRegularFile(path, kMaxScriptFileSize, content, error);
    if (!read)
    {
        // The path stands in as the section, so the log names the file that could not be read. The
        // -1 returned next also fails the section that included it.
        m_engine->WriteMessage(path, 0, 0, asMSGTYPE_ERROR, error.c_str());
        return -1;
    }
    if (!NestingAllowed(m_engine, path, content.data(), content.size(), 0) ||
        !CompileInputAllowed(m_engine, m_scripts.get(), path, content.data(), content.size(), 0, false,
                             false))
        return -1;
    return AddBuilderSection(path, content.data(), content.size(), topLevel);
}

// Includes of the builder follow the engine's read roots, taken relative to the including file.
int CASEngine::OnInclude(const char* include, const char* from, CScriptBuilder* builder, void* param)
{
    // Set as the callback's parameter in CreateEngine. A negative answer makes the builder give up
    // the section holding the include.
    auto* self = static_cast<CASEngine*>(param);
    asIScriptEngine* engine = builder->GetEngine();
    char* folder = System::CFilePath(from).CreateFolderPath();
    System::CFilePath resolved;
    // Sections added from memory have no folder: their includes start from the configured base folder.
    bool allowed =
        self->m_fileAccess.Resolve(include, false, resolved, (folder && *folder) ? folder : nullptr);
    // The folder is a new array owned by this function, and Resolve above was its last use.
    delete[] folder;
    if (!allowed)
    {
        Core::CCharString text("Include outside the allowed folders: ");
        text.AppendCString(include);
        engine->WriteMessage(from, 0, 0, asMSGTYPE_ERROR, text.GetCString());
        return -1;
    }
    // Resolve yields the full path, which becomes the section name, so includes inside that file
    // are in turn resolved relative to its own folder.
    return self->AddScriptFileSection(resolved.GetPath(), false);
}

bool CASEngine::AddScriptFile(const char* path, Core::IMessageLog* log)
{
    CTemporaryLog temporary(*this, log);
    CScriptMemoryBudget::CActivity activity(m_budget, false);
    if (!path || !EnsureModule())
        return false;
    return AddScriptFileSection(path, true) >= 0;
}

// Only gathers the text: syntax errors in it appear at Build. Unlike a file, a section added while
// scripts run is checked with the budget's bounds for running scripts.
bool CASEngine::AddScriptSection(const char* sectionName, const char* code, Core::IMessageLog* log)
{
    CTemporaryLog temporary(*this, log);
    CScriptMemoryBudget::CActivity activity(m_budget, false);
    if (!sectionName || !code || !EnsureModule())
        return false;
    const size_t length = std::strlen(code);
    if (!NestingAllowed(m_engine, sectionName, code, length, 0) ||
        !CompileInputAllowed(m_engine, m_scripts.get(), sectionName, code, length, 0, false, m_runDepth > 0))
        return false;
    return AddBuilderSection(sectionName, code, length, true) >= 0;
}

bool CASEngine::Build(Core::IMessageLog* log)
{
    std::vector<std::unique_ptr<CASScript>> none;
    return BuildWithScripts({}, none, log);
}

// Checks the sources, builds the module, sets up its globals and compiles each source against it.
// scripts[i] belongs to sources[i] and is null where that one failed. With three sources of which
// the second has a syntax error, built becomes true, the result is false, and the first and third
// scripts can be used.
bool CASEngine::BuildWithScripts(const std::vector<SScriptSource>& sources,
                                 std::vector<std::unique_ptr<CASScript>>& scripts, Core::IMessageLog* log,
                                 bool* built)
{
    CTemporaryLog temporary(*this, log);
    CScriptMemoryBudget::CActivity activity(m_budget, false);
    if (built)
        *built = false;
    scripts.clear();
    scripts.resize(sources.size());
    if (!EnsureModule() || !m_context)
        return false;
    // Each script's own bounds first, in order, as if each were compiled alone.
    std::vector<SCheckedBody> bodies(sources.size());
    std::vector<bool> prepared(sources.size(), false);
    // Holds the prepared bodies without gaps, unlike bodies, which has one entry for each source.
    // The verdicts follow this shorter list.
    std::vector<SCheckedBody> checked;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        const SScriptSource& source = sources[i];
        prepared[i] =
            PrepareBody(source.code.c_str(), 0, source.section.c_str(), source.line, source.name, bodies[i]);
        if (prepared[i])
            checked.push_back(bodies[i]);
    }
    std::vector<SCheckVerdict> verdicts;
    bool ok = true;
    // A checked module is built once: what would be built again the checker never saw.
    const bool build = !(m_checked && m_moduleBuilt);
    // A module refused by an earlier call stays refused until the engine is released.
    if (m_moduleRefused)
        return false;
    if (m_checked && !m_moduleChecked)
    {
        // Marked before the check, so that a module is checked at most once, whatever the outcome.
        m_moduleChecked = true;
        // Refused once, and told: what the skin would compile in it later is refused without a word.
        m_moduleRefused = !CheckModule(checked, verdicts);
        if (m_moduleRefused)
            return false;
    }
    if (build)
    {
        m_moduleBuilt = true;
        if (m_builder->BuildModule() < 0)
            return false;
        // The global variables are set up on the engine's own context, under the same time bound as every
        // run: the engine's internal one would let an endless initialiser hold the thread for good.
        if (m_scripts->IsStopped())
            return false;
        // The same bracket as in Run: the initialisers get a fresh clock, and the raised depth
        // makes any text they compile count as compiled during a run.
        BeginTopLevelRun();
        ++m_runDepth;
        int result;
        {
            CScriptMemoryBudget::CActivity running(m_budget, true);
            result = m_module->ResetGlobalVars(m_context);
        }
        --m_runDepth;
        EndTopLevelRun();
        // Frees the context for the scripts that follow, whether or not the initialisers finished.
        m_context->Unprepare();
        if (result < 0)
            return false;
    }
    if (built)
        *built = true;
    // Walks the verdicts in step with the prepared sources. If the second of three sources was not
    // prepared, verdicts 0 and 1 belong to sources 0 and 2. Past the end of the verdicts, as in a
    // call after the module's check, there is none and the body is checked by itself.
    size_t next = 0;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        if (!prepared[i])
        {
            ok = false;
            continue;
        }
        // A script the checker refused gets the compiler's messages it gave there, and is not compiled here;
        // one the module's check did not take is checked alone.
        const SCheckVerdict* verdict = next < verdicts.size() ? &verdicts[next] : nullptr;
        ++next;
        if (verdict && verdict->kind != SCheckVerdict::kAccepted)
        {
            Report(*verdict, bodies[i].name, true, false);
            ok = false;
            continue;
        }
        if (!verdict && m_checked && !CheckLaterBody(bodies[i]))
        {
            ok = false;
            continue;
        }
        // Type id 0 matches the void function that PrepareBody composed above. The new CASScript
        // takes over the function's reference.
        asIScriptFunction* function = CompilePrepared(bodies[i], 0);
        if (function)
            scripts[i] = std::make_unique<CASScript>(function, *this);
        else
            ok = false;
    }
    return ok;
}

// True means that the module may be built, not that each script is good: a script with plain
// compile errors keeps its verdict, and BuildWithScripts reports and skips just that one.
bool CASEngine::CheckModule(const std::vector<SCheckedBody>& bodies, std::vector<SCheckVerdict>& verdicts)
{
    if (!m_check)
        m_check = std::make_unique<CScriptCompileCheck>(m_compileContext);
    SCheckVerdict module;
    m_check->CheckLoad(bodies, m_scripts->GetCompileCredit(), module, verdicts);
    // The time spent is charged even when the module is refused, which lowers the credit that a
    // later check outside a run finds.
    m_scripts->ChargeCompile(module.cpuNs);
    for (const SCheckVerdict& verdict : verdicts)
        m_scripts->ChargeCompile(verdict.cpuNs);
    if (module.kind != SCheckVerdict::kAccepted)
    {
        std::string names;
        const std::vector<std::string>& scripts = m_compileContext.GetScriptNames();
        // Five recorded scripts named a to e are reported as "a, b, c and 2 more".
        for (size_t i = 0; i < scripts.size() && i < 3; ++i)
            names += (i ? ", " : "") + scripts[i];
        if (scripts.size() > 3)
            names += " and " + std::to_string(scripts.size() - 3) + " more";
        Report(module, names.empty() ? std::string("the skin's scripts") : names, true, false);
        return false;
    }
    // A script that took the rest of the time, or that the checker could not judge, refuses the module with
    // it: the skin is refused, and the scripts after it are not tried.
    if (!verdicts.empty() &&
        (verdicts.back().kind == SCheckVerdict::kOutOfTime || verdicts.back().kind == SCheckVerdict::kFailed))
    {
        // The last verdict belongs to the body at the same position. The list can be shorter than
        // bodies when checking ended early, hence the index from its own size.
        Report(verdicts.back(), bodies[verdicts.size() - 1].name, true, false);
        return false;
    }
    return true;
}

// Judges one text that is not part of the module's check. Ordinary compile errors refuse just this
// text, while running out of time or a checker failure stops compiling altogether.
bool CASEngine::CheckLaterBody(const SCheckedBody& body)
{
    if (m_scripts->IsCompilingStopped())
        return false;
    if (!m_check)
        m_check = std::make_unique<CScriptCompileCheck>(m_compileContext);
    // A text compiled while scripts run gets its share of the run; one compiled outside runs (a collection
    // item's code) what is left of the skin's time, and never less.
    const bool running = m_runDepth > 0;
    // Milliseconds to nanoseconds, the unit of the credit. If this came to 20 ms, a text outside a
    // run would get 20 ms with 5 ms of credit left, and 80 ms with 80 ms left.
    const uint64_t least = uint64_t(CScriptBudget::kRunCompileMs) * 1000000;
    const uint64_t credit = m_scripts->GetCompileCredit();
    const uint64_t limit = running ? least : std::max(credit, least);
    const SCheckVerdict verdict = m_check->CheckLater(body, limit);
    // During a run the check is already part of the elapsed time that EndTopLevelRun charges, so
    // it is not charged to the compile credit too.
    if (!running)
        m_scripts->ChargeCompile(verdict.cpuNs);
    if (verdict.kind == SCheckVerdict::kAccepted)
        return true;
    const bool stop = verdict.kind != SCheckVerdict::kRefused;
    // The third argument selects the limit named in the message: the skin's when its remaining
    // credit set the bound, else the one for a single text.
    Report(verdict, body.name, !running && credit > least, stop);
    // A text that takes too long, or that the checker cannot judge, ends what the skin's scripts compile:
    // no check of another text holds the thread again.
    if (stop)
        m_scripts->StopCompiling();
    return false;
}

void CASEngine::Report(const SCheckVerdict& verdict, const std::string& name, bool skinLimit, bool stop)
{
    // The log of the current operation has priority; the owner's log is used when there is none.
    Core::IMessageLog* log = m_messageLog ? m_messageLog : m_ownerLog;
    if (!log)
        return;
    if (verdict.kind == SCheckVerdict::kRefused)
    {
        // Compile errors are passed on as the checker collected them, with their own sections and
        // rows, and go to this one log only.
        for (const SCompilerMessage& message : verdict.messages)
            AddCompilerMessage(*log, message.type, message.text.c_str(), message.section.c_str(),
                               message.row, message.column);
        return;
    }
    std::string text =
        verdict.kind != SCheckVerdict::kOutOfTime
            ? "Script refused: the script checker could not compile " + name + " (" + verdict.detail + ")"
        : skinLimit ? "Script refused: compiling " + name + " takes longer than the " +
                          std::to_string(CScriptBudget::kCompileCreditMs) +
                          " ms the skin's scripts may take to compile"
                    : "Script refused: compiling " + name + " takes longer than the " +
                          std::to_string(CScriptBudget::kRunCompileMs) +
                          " ms a text compiled while scripts run may take";
    if (stop)
        text += "; the skin's scripts compile nothing more until the skin is loaded again";
    log->AddMessage(Core::IMessageLog::kError, text.c_str(), 0);
    // The skin's log hears of it too when the operation's log is another one (a collection item's, whose
    // messages stay with the item).
    if (m_ownerLog && m_ownerLog != log)
        m_ownerLog->AddMessage(Core::IMessageLog::kError, text.c_str(), 0);
}

// Names a text without a section by the script line that asked for it, such as "the text compiled
// at menu.as(12)". Level 0 is the innermost function of the active context; a context of another
// engine is ignored, since its position says nothing about this text.
std::string CASEngine::RunningTextName() const
{
    asIScriptContext* running = asGetActiveContext();
    const char* section = nullptr;
    int column = 0;
    const int line =
        running && running->GetEngine() == m_engine ? running->GetLineNumber(0, &column, &section) : 0;
    if (!section || !*section)
        return "a text compiled while scripts run";
    return "the text compiled at " + std::string(section) + "(" + std::to_string(line) + ")";
}

// The caller owns the returned script. Null covers a missing engine, a refused text and a compile
// error alike; the details are in the log.
CASEngine::CASScript* CASEngine::CreateScript(const char* code, Core::IMessageLog* log,
                                              const char* sectionName, int32_t line, const std::string& name)
{
    CTemporaryLog temporary(*this, log);
    CScriptMemoryBudget::CActivity activity(m_budget, false);
    if (!EnsureModule() || !m_engine || !m_context)
        return nullptr;
    asIScriptFunction* function = CompileBody(code, 0, sectionName, line, name);
    return function ? new CASScript(function, *this) : nullptr;
}

// Like CreateScript, but the text must return a value of the given type. There is no section, so
// messages use the name of a local script and rows counted within the text.
CASEngine::CASScript* CASEngine::CreateEvalScript(const char* code, int32_t returnTypeId,
                                                  Core::IMessageLog* log)
{
    CTemporaryLog temporary(*this, log);
    CScriptMemoryBudget::CActivity activity(m_budget, false);
    if (!EnsureModule() || !m_engine || !m_context)
        return nullptr;
    asIScriptFunction* function = CompileBody(code, returnTypeId, nullptr, 0);
    return function ? new CASScript(function, *this) : nullptr;
}

// Applies the bounds and composes the function, but compiles nothing, so BuildWithScripts can
// prepare its sources before the module exists.
bool CASEngine::PrepareBody(const char* code, int32_t returnTypeId, const char* sectionName, int32_t line,
                            const std::string& name, SCheckedBody& body)
{
    if (!m_engine || !code)
        return false;
    const char* section = sectionName && *sectionName ? sectionName : nullptr;
    // Nesting first: a deep text is refused as such, whatever else it asks.
    if (!NestingAllowed(m_engine, section, code, std::strlen(code), line - 1) ||
        !CompileInputAllowed(m_engine, m_scripts.get(), section, code, std::strlen(code), line - 1, true,
                             m_runDepth > 0))
        return false;
    body.text = ComposeLocalFunction(m_engine, code, returnTypeId);
    if (body.text.empty())
        return false;
    // These go to the checker and the compiler alike, so both report the same positions.
    body.section = section ? section : kLocalScriptName;
    body.lineOffset = line - 1;
    // The name appears in refusals: the caller's if given, else one like "menu.as(12)", else for a
    // text compiled during a run the line that compiled it.
    if (!name.empty())
        body.name = name;
    else if (section)
        body.name = std::string(section) + "(" + std::to_string(line) + ")";
    else
        body.name = m_runDepth > 0 ? RunningTextName() : "a script";
    return true;
}

// Expects a body that has passed PrepareBody and, in a checked engine, the checker. It is compiled
// in the main module, so it can use the skin's functions and globals. The caller owns the returned
// reference.
asIScriptFunction* CASEngine::CompilePrepared(const SCheckedBody& body, int32_t returnTypeId)
{
    asIScriptModule* module = LocalFunctionModule(m_engine, returnTypeId, m_module);
    asIScriptFunction* function = nullptr;
    if (!module ||
        module->CompileFunction(body.section.c_str(), body.text.c_str(), body.lineOffset, 0, &function) < 0)
        return nullptr;
    return function;
}

// The single way for a text outside BuildWithScripts to be compiled. The cheap bounds come before
// the checker, and once the module is refused it fails without a message.
asIScriptFunction* CASEngine::CompileBody(const char* code, int32_t returnTypeId, const char* sectionName,
                                          int32_t line, const std::string& name)
{
    SCheckedBody body;
    if (m_moduleRefused || !PrepareBody(code, returnTypeId, sectionName, line, name, body))
        return nullptr;
    if (m_checked && !CheckLaterBody(body))
        return nullptr;
    return CompilePrepared(body, returnTypeId);
}

// The result tells whether the name is known, so importing a library twice is harmless and still
// true. The flags end with the engine, so a new engine needs its imports again, before scripts
// that use them are compiled.
bool CASEngine::ImportLibrary(const char* name)
{
    if (!name)
        return false;
    if (std::strcmp(name, "OpenGL") == 0)
    {
        if (!m_openGLImported && m_engine)
        {
            m_openGLImported = true;
            m_compileContext.RecordLibrary(name);
            RegisterOpenGLLibrary(m_engine);
        }
        return true;
    }
    if (std::strcmp(name, "Ts::Graphics") == 0)
    {
        if (!m_graphicsImported && m_engine)
        {
            m_graphicsImported = true;
            m_compileContext.RecordLibrary(name);
            Graphics::RegisterGraphicsLibrary(m_engine);
        }
        return true;
    }
    return false;
}

void CASEngine::SetFileAccessRoots(const std::vector<std::string>& readRoots,
                                   const std::vector<std::string>& writeRoots, const char* baseFolder)
{
    m_fileAccess.SetRoots(readRoots, writeRoots, baseFolder);
}

void CASEngine::SetFileAccessRules(const System::CFileAccessRules& rules)
{
    m_fileAccess.SetRules(rules);
}

void CASEngine::CollectGarbageStep()
{
    if (m_engine)
    {
        CScriptMemoryBudget::CActivity activity(m_budget, false);
        // A single step keeps the pause short, so garbage goes away over several calls. The
        // dictionaries are measured afterwards because the step may have freed some.
        m_engine->GarbageCollect(asGC_ONE_STEP, 1);
        m_budget.MeasureDictionaries(m_engine);
    }
}

void CASEngine::CollectGarbageFull()
{
    if (m_engine)
    {
        CScriptMemoryBudget::CActivity activity(m_budget, false);
        // Runs a whole cycle at once and can therefore take noticeably longer than a step.
        m_engine->GarbageCollect(asGC_FULL_CYCLE, 1);
        m_budget.MeasureDictionaries(m_engine);
    }
}

// ---- running

bool CASEngine::EnterNestedRun()
{
    // Each nested run also uses native stack, which the engine's script stack limits do not cover:
    // a text that executes itself through exec would otherwise recurse in C++ without end.
    if (m_runDepth < kMaxNestedRuns)
        return true;
    // The exception lands in the calling script, which ends there, instead of merely seeing its
    // exec or eval fail.
    if (asIScriptContext* active = asGetActiveContext())
        active->SetException("Stack overflow");
    return false;
}

void CASEngine::LeaveNestedRun(asIScriptContext* context)
{
    // Popped first, so that the Abort below hits the caller's restored state and not the nested
    // one that has already ended.
    context->PopState();
    // A nested run that timed out or ran out of memory ends the run that called it too, even when that one
    // has no loop left.
    if (m_timedOut || m_outOfMemory)
        context->Abort();
}

uint64_t CASEngine::ElapsedMs() const
{
    const System::IHostClock* clock = m_clock ? m_clock : System::CHostClock::GetDefault();
    uint32_t numerator = 1;
    uint32_t denominator = 1;
    clock->GetTimebase(numerator, denominator);
    const uint64_t ticks = clock->GetTicks() - m_runStartTicks;
    // Floating point avoids overflow of the 64-bit product. With a timebase of 125/3, 2400000
    // ticks are 100000000 ns, returned as 100 ms. A denominator of 0 counts as 1.
    const long double nanoseconds =
        static_cast<long double>(ticks) * numerator / (denominator ? denominator : 1);
    return static_cast<uint64_t>(nanoseconds / 1000000.0L);
}

// Nested runs do not come here: they share the start time and flags of the outermost run, so a
// script cannot gain time by splitting its work into exec calls.
void CASEngine::BeginTopLevelRun()
{
    const System::IHostClock* clock = m_clock ? m_clock : System::CHostClock::GetDefault();
    m_runStartTicks = clock->GetTicks();
    m_timedOut = false;
    m_outOfMemory = false;
    m_stepsSinceMeasure = 0;
    m_budget.MeasureDictionaries(m_engine);
}

// Settles a finished run: measures memory, charges the time, logs a bound that was hit, and
// decides whether scripts may go on. It must follow each BeginTopLevelRun, whose start time it
// reads.
void CASEngine::EndTopLevelRun()
{
    // What the run left behind, dictionaries included; garbage is collected before memory counts as
    // exceeded.
    m_budget.MeasureDictionaries(m_engine);
    if (m_budget.IsExceeded() && m_engine)
    {
        {
            CScriptMemoryBudget::CActivity activity(m_budget, false);
            m_engine->GarbageCollect(asGC_FULL_CYCLE, 1);
        }
        // Measured again because the collection may have freed dictionaries, and an old figure
        // would still count as exceeded.
        m_budget.MeasureDictionaries(m_engine);
    }
    // The time every run takes counts against the scripts' share of the thread, whatever bound ended it.
    const System::IHostClock* clock = m_clock ? m_clock : System::CHostClock::GetDefault();
    uint32_t numerator = 1;
    uint32_t denominator = 1;
    clock->GetTimebase(numerator, denominator);
    const uint64_t now = clock->GetTicks();
    auto nanoseconds = [&](uint64_t ticks) {
        return uint64_t(static_cast<long double>(ticks) * numerator / (denominator ? denominator : 1));
    };
    // A clock reading before the start counts as 0 ticks; the unsigned difference would otherwise
    // wrap to an enormous time.
    const bool withinShare =
        m_scripts->ChargeRunTime(nanoseconds(now), nanoseconds(now >= m_runStartTicks ? now - m_runStartTicks : 0));
    if (!m_timedOut && !m_outOfMemory && withinShare)
    {
        // Overruns count only in a row, so one run within all bounds starts the count anew.
        m_scripts->ClearOverruns();
        return;
    }
    if (m_messageLog && (m_timedOut || m_outOfMemory))
        m_messageLog->AddMessage(Core::IMessageLog::kError,
                                 m_timedOut ? "Script timeout"
                                            : ("Script memory exceeded: scripts may hold " +
                                               std::to_string(m_budget.GetLimit() >> 20) + " MiB")
                                                  .c_str(),
                                 0);
    // A limit of 0 or less turns stopping off, for the share of time as well: long runs are still
    // aborted and logged, but scripts go on being run.
    if (m_overrunLimit <= 0 || m_scripts->IsStopped())
        return;
    // The overrun is counted only when this run hit a bound. With a limit of 3, scripts are
    // stopped once the count reaches 3, while one exceeding of the share is enough without any
    // count.
    const bool overrun = (m_timedOut || m_outOfMemory) && m_scripts->CountOverrun() >= m_overrunLimit;
    if (!overrun && withinShare)
        return;
    // Scripts that hold the user interface at every run, or that keep taking more than their share of it,
    // are not run again until the skin is loaded anew.
    m_scripts->Stop();
    if (!m_messageLog)
        return;
    const std::string text =
        overrun ? "Scripts stopped: " + std::to_string(m_overrunLimit) + " runs in a row took longer than " +
                      std::to_string(m_timeoutMs) + " ms or more memory than allowed"
                : "Scripts stopped: they took more than " + std::to_string(CScriptBudget::kShareMsPerSecond) +
                      " ms of every second of the user interface's time, beyond a reserve of " +
                      std::to_string(CScriptBudget::kReserveMs) + " ms";
    m_messageLog->AddMessage(Core::IMessageLog::kError, text.c_str(), 0);
}

// Returns the context's execution state, or the negative error of Prepare. The context keeps the
// return value afterwards, so the caller copies it and then unprepares the context or pops the
// nested state.
int32_t CASEngine::Run(asIScriptContext* context, asIScriptFunction* function, bool nested)
{
    if (m_scripts->IsStopped())
        return asEXECUTION_ABORTED;
    // Prepared before the run begins, so a failure here needs no EndTopLevelRun and charges no
    // time.
    int32_t result = context->Prepare(function);
    if (result < 0)
        return result;
    if (!nested)
        BeginTopLevelRun();
    ++m_runDepth;
    {
        // Limited to the execution itself: the measuring and collecting in EndTopLevelRun must
        // work even when memory is used up.
        CScriptMemoryBudget::CActivity running(m_budget, true);
        result = context->Execute();
    }
    --m_runDepth;
    if (!nested)
        EndTopLevelRun();
    return result;
}

// Compiles a text, runs it once and drops it. The result is asEXECUTION_FINISHED on success and -1
// when the text does not compile or no run can be started; the destination is written only on
// success.
int32_t CASEngine::ExecuteString(const char* code, void* destination, int32_t typeId)
{
    asIScriptFunction* function = nullptr;
    {
        // Compiling is counted but never refused: the compiler does not expect its allocations to fail.
        CScriptMemoryBudget::CActivity compiling(m_budget, false);
        function = CompileBody(code, typeId, nullptr, 0);
    }
    if (!function)
        return -1;

    // An active context of this engine means that a script is calling through exec or eval, and
    // the text runs nested on it. Otherwise the shared context is used, or a temporary one if
    // there is none.
    asIScriptContext* context = asGetActiveContext();
    bool nested = false;
    bool created = false;
    if (context && context->GetEngine() == m_engine)
    {
        if (!EnterNestedRun() || context->PushState() < 0)
        {
            // The function was compiled before the nesting was checked, so its reference must be
            // given back on this way out too.
            function->Release();
            return -1;
        }
        nested = true;
    }
    else if (m_context)
        context = m_context;
    else
    {
        context = m_engine->CreateContext();
        created = context != nullptr;
        if (!context)
        {
            function->Release();
            return -1;
        }
        // A temporary context needs the same callbacks as the shared one: without OnLine neither
        // the time nor the memory bound would end its run.
        context->SetExceptionCallback(asFUNCTION(OnException), this, asCALL_CDECL);
        context->SetLineCallback(asFUNCTION(OnLine), this, asCALL_CDECL);
    }

    const int32_t result = Run(context, function, nested);
    if (result == asEXECUTION_FINISHED && destination && typeId != 0)
        CopyReturnValue(m_engine, context, destination, typeId);

    if (nested)
        LeaveNestedRun(context);
    else
        context->Unprepare();
    // Released after the context has let go of it; the compiled text exists nowhere else.
    function->Release();
    if (created)
        context->Release();
    return result;
}

// ---- engine API

void CASEngine::Print(const std::string& text)
{
    // Printed text goes to the log as information, or to standard output when there is none,
    // flushed so that it shows up at once.
    if (m_messageLog)
    {
        m_messageLog->AddMessage(Core::IMessageLog::kInformation, text.c_str(), 0);
        return;
    }
    if (!text.empty())
    {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
}

double CASEngine::Rand(double minimum, double maximum)
{
    return m_generator.UniformDouble(minimum, maximum);
}

bool CASEngine::Exec(const std::string& code)
{
    if (!EnsureModule())
        return false;
    // False covers compile errors, exceptions and aborted runs alike; the script that called exec
    // goes on unless a shared bound was hit.
    return ExecuteString(code.c_str(), nullptr, 0) == asEXECUTION_FINISHED;
}

bool CASEngine::ExecBytecode(const IBytecodeItem& bytecode)
{
    return bytecode.Get().Execute(nullptr);
}

IBytecodeItem* CASEngine::Compile(const std::string& code)
{
    // Section and line are left out, so refusals name the script line that called compile. A text
    // that does not compile gives the script a null handle.
    IASScript* script = CreateScript(code.c_str(), nullptr, nullptr, 0);
    return script ? new CBytecodeItem(script) : nullptr;
}

CScriptAny* CASEngine::Eval(const std::string& code)
{
    const std::string wrapped = WrapEvalText(code);
    if (!EnsureModule())
        return nullptr;
    // Starts as null because CopyReturnValue overwrites it without a release. The reference added
    // there passes on to the calling script.
    CScriptAny* result = nullptr;
    if (ExecuteString(wrapped.c_str(), &result, m_anyTypeId) != asEXECUTION_FINISHED)
    {
        if (result)
            result->Release();
        return nullptr;
    }
    return result;
}

// Suits items from compileEval, whose function returns "any@". An item from compile returns void:
// it is run, but the types differ and the script gets null.
CScriptAny* CASEngine::EvalBytecode(const IBytecodeItem& bytecode)
{
    CScriptAny* result = nullptr;
    if (!bytecode.Get().Evaluate(&result, m_anyTypeId, nullptr))
    {
        if (result)
            result->Release();
        return nullptr;
    }
    return result;
}

IBytecodeItem* CASEngine::CompileEval(const std::string& code)
{
    const std::string wrapped = WrapEvalText(code);
    // Compiled with the same type id that EvalBytecode later asks for, which is what lets its type
    // check pass.
    IASScript* script = CreateEvalScript(wrapped.c_str(), m_anyTypeId, nullptr);
    return script ? new CBytecodeItem(script) : nullptr;
}

// Turns an expression into a function body: "1 + 2;" becomes "return any(1 + 2);". A text
// containing "return" is taken as a complete body and has to return a suitable value itself.
std::string CASEngine::WrapEvalText(const std::string& text)
{
    if (text.find("return") != std::string::npos)
        return text;
    std::string body = text;
    // Left in place, the final semicolon would end up inside the parentheses and break the syntax.
    // One is removed, and only as the very last character.
    if (!body.empty() && body.back() == ';')
        body.pop_back();
    return "return any(" + body + ");";
}

// ---- callbacks

void CASEngine::OnMessage(const asSMessageInfo* message, void* param)
{
    // The object that CreateEngine registered with the callback. Without a log at this moment the
    // message is dropped, which is why operations set up theirs before they touch the engine.
    CASEngine* self = static_cast<CASEngine*>(param);
    if (!self || !self->m_messageLog)
        return;
    if (!message)
    {
        self->m_messageLog->AddMessage(Core::IMessageLog::kInformation, "Unknown Error", 0);
        return;
    }
    Core::CCharString text;
    int32_t kind = Core::IMessageLog::kInformation;
    if (message->type == asMSGTYPE_ERROR)
    {
        text.AppendCString("Error: ");
        kind = Core::IMessageLog::kError;
    }
    else if (message->type == asMSGTYPE_WARNING)
    {
        text.AppendCString("Warning: ");
        kind = Core::IMessageLog::kWarning;
    }
    text.AppendCString(message->message);
    AppendLocation(text, message->section, message->row, message->col);
    self->m_messageLog->AddMessage(kind, text.GetCString(), 0);
}

void CASEngine::OnException(asIScriptContext* context, void* param)
{
    CASEngine* self = static_cast<CASEngine*>(param);
    if (!self || !self->m_messageLog || !context)
        return;
    // The line reads like "Exception: Null pointer access in menu.as(12:5)". The position is that
    // of the exception, not of the outermost call.
    Core::CCharString text("Exception: ");
    text.AppendCString(context->GetExceptionString());
    int column = 0;
    const char* section = nullptr;
    const int line = context->GetExceptionLineNumber(&column, &section);
    AppendLocation(text, section, line, column);
    self->m_messageLog->AddMessage(Core::IMessageLog::kError, text.GetCString(), 0);
}

// The context calls this as a script proceeds, and it is what enforces the bounds: it sets the
// flags and aborts. The flags stay set until the next top-level run, so LeaveNestedRun and
// EndTopLevelRun can still see why the run ended.
void CASEngine::OnLine(asIScriptContext* context, void* param)
{
    CASEngine* self = static_cast<CASEngine*>(param);
    if (!self)
        return;
    // Dictionaries grow outside the engine's allocator: measured every so many steps.
    constexpr uint32_t kStepsBetweenMeasures = 4096;
    // Measuring on every step would be costly. The count starts at 0 with each top-level run, so
    // dictionaries are measured at steps 4096, 8192 and so on, besides the start and the end.
    if (++self->m_stepsSinceMeasure >= kStepsBetweenMeasures)
    {
        self->m_stepsSinceMeasure = 0;
        self->m_budget.MeasureDictionaries(self->m_engine);
    }
    // Asked on every call, as memory from the engine's allocator can pass the limit between two
    // measurements.
    if (self->m_budget.IsExceeded())
        self->m_outOfMemory = true;
    // Once a run has timed out, every state of the context is aborted in turn, nested runs first.
    if (self->m_timeoutMs != 0 && !self->m_timedOut && self->ElapsedMs() >= self->m_timeoutMs)
        self->m_timedOut = true;
    if (self->m_timedOut || self->m_outOfMemory)
        context->Abort();
}

}  // namespace Tarsk::AngelScriptEngine
