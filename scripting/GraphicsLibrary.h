#pragma once
// The script library "Ts::Graphics": draw surfaces and bitmaps for scripts. A script canvas draws by
// running its render script while its surface is the current script draw surface.

namespace AngelScript
{
class asIScriptEngine;
}

namespace Tarsk::Graphics
{

class IDrawSurface;

// Stores the surface that GetCurrentContext hands to scripts (not owned) and returns the previous one, so
// that nested renders restore each other's surface.
IDrawSurface* SetCurrentScriptDrawSurface(IDrawSurface* surface);
IDrawSurface* GetCurrentScriptDrawSurface();

// Registers the library on an engine; at most once per engine. Registers nothing when the AngelScript
// library cannot make native calls ("AS_MAX_PORTABILITY").
void RegisterGraphicsLibrary(AngelScript::asIScriptEngine* engine);

}  // namespace Tarsk::Graphics
