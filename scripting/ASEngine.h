#pragma once
// The AngelScript engine wrapper: one engine with its module, context and script builder, the engine API
// that scripts call (print, rand, exec, compile, eval, compileEval and the type bytecode), compiled
// snippets as IASScript and the command that runs one.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Command.h"
#include "core/HostClock.h"
#include "core/MessageLog.h"
#include "core/Ownership.h"
#include "core/Random.h"
#include "scripting/ScriptBudget.h"
#include "scripting/ScriptCompileCheck.h"
#include "scripting/ScriptCompileContext.h"
#include "scripting/ScriptFileAccess.h"
#include "scripting/ScriptMemoryBudget.h"

namespace AngelScript
{
class asIScriptEngine;
class asIScriptContext;
class asIScriptModule;
class asIScriptFunction;
class asIJITCompiler;
class CScriptBuilder;
class CScriptAny;
struct asSMessageInfo;
}  // namespace AngelScript

namespace Tarsk::AngelScriptEngine
{

class CScriptStrings;

// A compiled script function. Created by the engine wrapper, owned by the caller, and destroyed before the
// wrapper's engine is released or re-created.
class IASScript
{
public:
    virtual bool Execute(Core::IMessageLog* log) = 0;
    // Runs the function and copies its return value into destination when its type id is typeId.
    virtual bool Evaluate(void* destination, int32_t typeId, Core::IMessageLog* log) = 0;
    virtual ~IASScript() {}
};

// The script type "bytecode": a counted item that owns one compiled script.
typedef Core::IRefCountItem<IASScript&> IBytecodeItem;
typedef Core::RefCountItem<IASScript&, Core::OwnedPtr<IASScript>> CBytecodeItem;

// Compiles code as a stand-alone function "<return type> _LocalScript_() { code }" that is not added to the
// module's global scope; without a module the engine's module "_LocalScript_" is used. Null on failure.
AngelScript::asIScriptFunction* CompileLocalFunction(AngelScript::asIScriptEngine* engine, const char* code,
                                                     int32_t returnTypeId,
                                                     AngelScript::asIScriptModule* module,
                                                     const char* sectionName, int32_t line);

// Copies the return value of a finished execution into destination (handles gain a reference).
void CopyReturnValue(AngelScript::asIScriptEngine* engine, AngelScript::asIScriptContext* context,
                     void* destination, int32_t typeId);

class CASEngine
{
public:
    class CASScript : public virtual IASScript
    {
    public:
        CASScript(AngelScript::asIScriptFunction* function, CASEngine& owner);
        ~CASScript() override;
        CASScript(const CASScript&) = delete;
        CASScript& operator=(const CASScript&) = delete;

        bool Execute(Core::IMessageLog* log) override;
        bool Evaluate(void* destination, int32_t typeId, Core::IMessageLog* log) override;

    private:
        bool Run(void* destination, int32_t typeId, bool evaluate, Core::IMessageLog* log);

        AngelScript::asIScriptFunction* m_function;
        CASEngine& m_owner;
    };

    // Default bound of one top-level script run.
    static constexpr uint32_t kDefaultTimeoutMs = 5000;
    // Bounds that turn runaway recursion into the script exception "Stack overflow".
    static constexpr uint32_t kMaxStackBytes = 1024 * 1024;
    static constexpr uint32_t kMaxCallFrames = 4096;
    static constexpr int32_t kMaxNestedRuns = 64;
    // Script files (and the files they include) larger than this are not read.
    static constexpr int64_t kMaxScriptFileSize = int64_t(16) << 20;
    // About what a new engine with its types takes (some 170 KiB): an engine sharing a budget is made only
    // with this much room left in it.
    static constexpr size_t kEngineBytes = size_t(256) << 10;

    // The budget is shared with the other engines of a skin; without one the engine has its own.
    explicit CASEngine(std::shared_ptr<CScriptBudget> budget = nullptr);
    virtual ~CASEngine();
    CASEngine(const CASEngine&) = delete;
    CASEngine& operator=(const CASEngine&) = delete;

    virtual void CollectGarbageStep();
    virtual void CollectGarbageFull();

    bool CreateEngine(Core::IMessageLog* log);
    void ReleaseEngine();
    void SetMessageLog(Core::IMessageLog* log) { m_messageLog = m_ownerLog = log; }
    Core::IMessageLog* GetMessageLog() const { return m_messageLog; }
    AngelScript::asIScriptEngine* GetEngine() const { return m_engine; }

    bool AddScriptFile(const char* path, Core::IMessageLog* log);
    bool AddScriptSection(const char* sectionName, const char* code, Core::IMessageLog* log);
    bool Build(Core::IMessageLog* log);

    // A skin's engine compiles nothing on the host's thread that the script checker has not compiled first
    // within its limit of processor time (ScriptCompileCheck.h): the module and the scripts known when it is
    // built together, every text compiled later on its own. Off by default (an application's own engine).
    void SetCompileChecked(bool checked) { m_checked = checked; }
    bool IsCompileChecked() const { return m_checked; }
    // What the compiler sees beyond the engine's standard set-up, recorded for the checker; registrations
    // made after the set-up go through it.
    CScriptCompileContext& GetCompileContext() { return m_compileContext; }

    // A script compiled when the module is built: its code, where it comes from and how a message names it.
    struct SScriptSource
    {
        std::string code;
        std::string section;
        int32_t line = 0;
        std::string name;
    };
    // Builds the module (as Build does) and compiles each source as a script (as CreateScript does); scripts
    // gets one entry per source, null for one that was refused. False when anything was refused; when the
    // module is, or the checker stops at a script that takes too long, nothing is compiled, and built (when
    // given) tells so.
    bool BuildWithScripts(const std::vector<SScriptSource>& sources,
                          std::vector<std::unique_ptr<CASScript>>& scripts, Core::IMessageLog* log,
                          bool* built = nullptr);

    // The caller owns the result.
    // name: how a message of the script checker names the script (by default its section and line).
    CASScript* CreateScript(const char* code, Core::IMessageLog* log, const char* sectionName, int32_t line,
                            const std::string& name = std::string());
    CASScript* CreateEvalScript(const char* code, int32_t returnTypeId, Core::IMessageLog* log);

    // "OpenGL" and "Ts::Graphics"; each registers once per engine.
    bool ImportLibrary(const char* name);

    // Folders that the scripts' file type and image functions may open: reading under readRoots, writing
    // under writeRoots; relative paths are taken from baseFolder. With no roots every open fails.
    void SetFileAccessRoots(const std::vector<std::string>& readRoots,
                            const std::vector<std::string>& writeRoots, const char* baseFolder);
    // The whole set of rules of a skin's scripts (its folders, the data folders, the user's picks).
    void SetFileAccessRules(const System::CFileAccessRules& rules);

    // Bound of one top-level run in milliseconds (0: unbounded), measured on the given clock (null: the
    // host's).
    void SetScriptTimeout(uint32_t milliseconds) { m_timeoutMs = milliseconds; }
    uint32_t GetScriptTimeout() const { return m_timeoutMs; }
    // After that many top-level runs in a row (of every engine sharing the budget) end at the time bound,
    // or once the scripts took more than their share of the thread's time, no engine of the budget runs a
    // script any more until it is created again with a budget of its own, and one of them says so once
    // (0: never stops).
    void SetOverrunLimit(int32_t runs) { m_overrunLimit = runs; }
    bool IsStopped() const { return m_scripts->IsStopped(); }
    // The memory the engine's scripts may hold, and the whole budget it shares.
    CScriptMemoryBudget& GetMemoryBudget() { return m_budget; }
    CScriptBudget& GetScriptBudget() { return *m_scripts; }
    void SetClock(const System::IHostClock* clock) { m_clock = clock; }

    int32_t GetAnyTypeId() const { return m_anyTypeId; }
    AngelScript::asIScriptContext* GetContext() const { return m_context; }

    // Compiles and runs code on the running context (nested) or the wrapper's own; copies the return value
    // into destination when typeId is not 0. Returns the context's result (0: finished), negative on failure.
    int32_t ExecuteString(const char* code, void* destination, int32_t typeId);

    // Engine API, called from scripts.
    void Print(const std::string& text);
    double Rand(double minimum, double maximum);
    bool Exec(const std::string& code);
    bool ExecBytecode(const IBytecodeItem& bytecode);
    IBytecodeItem* Compile(const std::string& code);
    AngelScript::CScriptAny* Eval(const std::string& code);
    AngelScript::CScriptAny* EvalBytecode(const IBytecodeItem& bytecode);
    IBytecodeItem* CompileEval(const std::string& code);

    // "return any(<text>);" unless the text contains "return"; one trailing ';' is dropped first.
    static std::string WrapEvalText(const std::string& text);

private:
    friend class CASScript;

    // Installs a log as the default for one call and restores the previous one on every path.
    class CTemporaryLog
    {
    public:
        CTemporaryLog(CASEngine& engine, Core::IMessageLog* log)
            : m_engine(engine), m_previous(engine.m_messageLog)
        {
            if (log)
                m_engine.m_messageLog = log;
        }
        ~CTemporaryLog() { m_engine.m_messageLog = m_previous; }
        CTemporaryLog(const CTemporaryLog&) = delete;
        CTemporaryLog& operator=(const CTemporaryLog&) = delete;

    private:
        CASEngine& m_engine;
        Core::IMessageLog* m_previous;
    };

    bool EnsureModule();
    void ReleaseAll();
    // Code compiled as a function body, bounded as compile input first (during a run: on its own), then
    // checked by the checker when the engine is checked.
    AngelScript::asIScriptFunction* CompileBody(const char* code, int32_t returnTypeId,
                                                const char* sectionName, int32_t line,
                                                const std::string& name = std::string());
    // The nesting and compile-input bounds of a function body and the function the compiler gets for it;
    // false (with the bound's message) when one refuses it.
    bool PrepareBody(const char* code, int32_t returnTypeId, const char* sectionName, int32_t line,
                     const std::string& name, SCheckedBody& body);
    AngelScript::asIScriptFunction* CompilePrepared(const SCheckedBody& body, int32_t returnTypeId);
    // The builder gets a section, recorded for the checker while the module is not built.
    int AddBuilderSection(const char* name, const char* code, size_t length, bool topLevel);
    int AddScriptFileSection(const char* path, bool topLevel);
    static int OnInclude(const char* include, const char* from, AngelScript::CScriptBuilder* builder,
                         void* param);
    // The checker's verdict on the module and the bodies known when it is built; false when the module is
    // refused or the check stopped at a body (each said in the log).
    bool CheckModule(const std::vector<SCheckedBody>& bodies, std::vector<SCheckVerdict>& verdicts);
    // The checker's verdict on a body compiled later; false (said in the log) when it is refused.
    bool CheckLaterBody(const SCheckedBody& body);
    // What the log says of a verdict that refuses: the compiler's messages, or one message naming the script
    // and the limit it passed (the skin's, or that of a text compiled while scripts run), with stop that
    // the skin's scripts compile nothing more.
    void Report(const SCheckVerdict& verdict, const std::string& name, bool skinLimit, bool stop);
    // "the text compiled at <section>(<line>)" of the running script, for texts compiled while it runs.
    std::string RunningTextName() const;
    bool RegisterEngineApi();
    // Prepares and executes function on context; nested tells whether the context's state was pushed.
    int32_t Run(AngelScript::asIScriptContext* context, AngelScript::asIScriptFunction* function,
                bool nested);
    bool EnterNestedRun();
    void LeaveNestedRun(AngelScript::asIScriptContext* context);
    uint64_t ElapsedMs() const;
    // The start and the end of a top-level run: the time bound, the overrun count and the stop.
    void BeginTopLevelRun();
    void EndTopLevelRun();

    static void OnMessage(const AngelScript::asSMessageInfo* message, void* param);
    static void OnException(AngelScript::asIScriptContext* context, void* param);
    static void OnLine(AngelScript::asIScriptContext* context, void* param);

    // Both outlive the engine they serve.
    std::shared_ptr<CScriptBudget> m_scripts;
    bool m_ownBudget;
    CScriptMemoryBudget& m_budget;
    std::unique_ptr<CScriptStrings> m_strings;
    AngelScript::asIScriptEngine* m_engine = nullptr;
    AngelScript::asIScriptContext* m_context = nullptr;
    AngelScript::asIScriptModule* m_module = nullptr;
    AngelScript::asIJITCompiler* m_jit = nullptr;  // no JIT compiler on this platform
    AngelScript::CScriptBuilder* m_builder = nullptr;
    Core::IMessageLog* m_messageLog = nullptr;
    // The log of the engine's owner (its skin), whatever log an operation names for the while.
    Core::IMessageLog* m_ownerLog = nullptr;
    bool m_openGLImported = false;
    bool m_graphicsImported = false;
    int32_t m_anyTypeId = 0;
    Core::CRandomGenerator m_generator;

    CScriptFileAccess m_fileAccess;
    CScriptCompileContext m_compileContext;
    std::unique_ptr<CScriptCompileCheck> m_check;
    bool m_checked = false;
    bool m_moduleChecked = false;  // the module's verdict is in
    bool m_moduleRefused = false;  // by the check: the engine compiles nothing more
    bool m_moduleBuilt = false;    // sections added later are never compiled
    const System::IHostClock* m_clock = nullptr;
    uint32_t m_timeoutMs = kDefaultTimeoutMs;
    uint64_t m_runStartTicks = 0;
    int32_t m_runDepth = 0;
    bool m_timedOut = false;
    int32_t m_overrunLimit = 0;
    bool m_outOfMemory = false;
    uint32_t m_stepsSinceMeasure = 0;
};

// A command that runs a script; skin actions hold such commands.
class CASCommand : public virtual Core::ICommand
{
public:
    CASCommand(IASScript* script = nullptr, bool owned = false, Core::IMessageLog* log = nullptr)
        : m_script(script, owned), m_log(log)
    {
    }

    void Execute() override
    {
        if (m_script.IsSet())
            m_script.Get()->Execute(m_log);
    }

    Core::TOwnership<IASScript>& GetScript() { return m_script; }
    void SetMessageLog(Core::IMessageLog* log) { m_log = log; }

private:
    Core::TOwnership<IASScript> m_script;
    Core::IMessageLog* m_log;
};

}  // namespace Tarsk::AngelScriptEngine
