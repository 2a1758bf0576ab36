// Programs built beside the libraries (tests, fuzz programs, benchmarks) name the script checker of their
// build; a plug-in module finds its own in its factory data folder.

#include "scripting/ScriptCompileCheck.h"

namespace
{

const bool g_scriptCheckProgramSet = []
{
    Tarsk::AngelScriptEngine::CScriptCompileCheck::SetProgram(TARSK_SCRIPT_CHECK_PROGRAM);
    return true;
}();

}  // namespace
