#pragma once
// Where scripts may open files. Scripts come with skins and are untrusted: the script type "file" and the
// image functions open only paths that lie under folders the engine's owner allows.

#include <string>
#include <vector>

#include "core/FilePath.h"

namespace AngelScript
{
class asIScriptEngine;
}

namespace Tarsk::AngelScriptEngine
{

class CScriptFileAccess
{
public:
    void SetRoots(const std::vector<std::string>& readRoots, const std::vector<std::string>& writeRoots,
                  const char* baseFolder);

    // Resolves path (relative ones against baseFolder, or the configured base folder when it is null) and
    // answers true only when the result lies under one of the read roots, or of the write roots when
    // forWriting is set.
    bool Resolve(const char* path, bool forWriting, System::CFilePath& resolved,
                 const char* baseFolder = nullptr) const;

    // Makes the access rules of an engine reachable from its registered functions.
    static void Attach(AngelScript::asIScriptEngine* engine, CScriptFileAccess* access);
    static const CScriptFileAccess* FromEngine(AngelScript::asIScriptEngine* engine);
    // The rules of the engine whose script is running on this thread, or null.
    static const CScriptFileAccess* FromActiveScript();

private:
    std::vector<std::string> m_readRoots;
    std::vector<std::string> m_writeRoots;
    std::string m_baseFolder;
};

// Registers the script type "file" with the declarations of the AngelScript file add-on; its open checks the
// path against the engine's access rules ("r" under the read roots, "w" and "a" under the write roots).
void RegisterCheckedScriptFile(AngelScript::asIScriptEngine* engine);

}  // namespace Tarsk::AngelScriptEngine
