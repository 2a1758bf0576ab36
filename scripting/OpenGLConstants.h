#pragma once

#include <cstdint>

namespace Tarsk::AngelScriptEngine
{

// One constant of the script OpenGL library: its script declaration and its value.
struct SOpenGLConstant
{
    const char* declaration;
    uint32_t value;
};

constexpr int32_t kOpenGLConstantCount = 572;
extern SOpenGLConstant g_openGLConstants[kOpenGLConstantCount];

}  // namespace Tarsk::AngelScriptEngine
