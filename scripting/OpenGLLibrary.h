#pragma once
// The script library "OpenGL": the fixed-function OpenGL 1.1 type names, constants and the functions that
// take plain numbers, plus four light and material functions that take script arrays. The functions act on
// whatever OpenGL context is current while the script runs.

#include <cstdint>

namespace AngelScript
{
class asIScriptEngine;
}

namespace Tarsk::AngelScriptEngine
{

constexpr int32_t kOpenGLTypedefCount = 14;
constexpr int32_t kOpenGLFunctionCount = 187;

// Registers the library on an engine; at most once per engine. Registers nothing when the AngelScript
// library cannot make native calls ("AS_MAX_PORTABILITY").
void RegisterOpenGLLibrary(AngelScript::asIScriptEngine* engine);

// How many values the array forms read for a parameter name.
int32_t OpenGLParameterValueCount(uint32_t pname);

}  // namespace Tarsk::AngelScriptEngine
