#pragma once
// What the skin engine uses of the application script engine: loading the skin's scripts, turning script
// actions into commands, and exposing the model's objects to the scripts.

#include <cstdint>
#include <memory>

#include "core/Command.h"
#include "core/Dictionary.h"
#include "core/FileAccessRules.h"
#include "core/MessageLog.h"
#include "datamodel/Disconnect.h"

namespace Tarsk::AngelScriptEngine
{
class CScriptBudget;
}

namespace Tarsk::AppEngine
{

class IScriptLoader
{
public:
    // Add code to the script module; messages go to log (null: the engine's default log).
    virtual bool AddScriptFile(const char* path, Core::IMessageLog* log) = 0;
    virtual bool AddScriptSection(const char* sectionName, const char* code, Core::IMessageLog* log) = 0;
    // "OpenGL" or "Ts::Graphics".
    virtual bool ImportLibrary(const char* name) = 0;
    // A command that runs code once the module is compiled, owned by the caller; null when none can be
    // made. A standing word "this" in the code stands for thisName when that is neither null nor empty.
    // The command must be destroyed before the engine is disconnected.
    virtual Core::ICommand* CreateCommand(const char* code, const char* thisName, const char* sectionName,
                                          int32_t line) = 0;
    // Builds the module once, then compiles the commands created since the last call.
    virtual bool Compile(Core::IMessageLog* log) = 0;
    virtual ~IScriptLoader() {}
};

class IAppScriptEngine : public virtual Core::IDisconnect, public virtual IScriptLoader
{
public:
    // Prepares the script classes of the objects offered and measures their layout.
    virtual bool PreCompileScriptModel(const Runtime::IConstDynamicObjectsDictionary& objects) = 0;
    // Declares the objects as script globals of their kinds. The dictionary is kept (it must outlive the
    // engine's Disconnect) so that collection items created later reach the scripts.
    virtual bool BuildScriptModel(const Runtime::IConstDynamicObjectsDictionary& objects) = 0;
    // Where the scripts' runs report (exceptions, timeouts, prints) when no operation names a log: the log of
    // the skin that owns the engine.
    virtual void SetMessageLog(Core::IMessageLog* log) { (void)log; }
    // Where the scripts, and the files they name and include, may read and write (none by default).
    virtual void SetFileAccessRules(const System::CFileAccessRules& rules) { (void)rules; }
};

class IAppScriptEngineFactory
{
public:
    // A new, initialized engine owned by the caller; null when it cannot be initialized.
    virtual IAppScriptEngine* CreateAppScriptEngine() = 0;
    // The same, its scripts sharing the budget of the other engines of one skin (a factory whose engines
    // have no budget makes a plain one).
    virtual IAppScriptEngine* CreateAppScriptEngineSharing(const std::shared_ptr<AngelScriptEngine::CScriptBudget>&)
    {
        return CreateAppScriptEngine();
    }
    virtual ~IAppScriptEngineFactory() {}
};

}  // namespace Tarsk::AppEngine
