#include "scripting/GraphicsLibrary.h"

#include <angelscript.h>

#include <cstring>

using namespace AngelScript;

namespace Tarsk::Graphics
{

namespace
{

IDrawSurface* g_currentScriptDrawSurface = nullptr;

void RegisterEnumerations(asIScriptEngine* e)
{
    e->RegisterEnum("PatternExtend");
    e->RegisterEnumValue("PatternExtend", "kExtendNone", 0);
    e->RegisterEnumValue("PatternExtend", "kExtendRepeat", 1);
    e->RegisterEnumValue("PatternExtend", "kExtendReflect", 2);
    e->RegisterEnumValue("PatternExtend", "kExtendPad", 3);

    e->RegisterEnum("PatternFilter");
    e->RegisterEnumValue("PatternFilter", "kFilterFast", 0);
    e->RegisterEnumValue("PatternFilter", "kFilterGood", 1);
    e->RegisterEnumValue("PatternFilter", "kFilterBest", 2);
    e->RegisterEnumValue("PatternFilter", "kFilterNearest", 3);
    e->RegisterEnumValue("PatternFilter", "kFilterBilinear", 4);
    e->RegisterEnumValue("PatternFilter", "kFilterGaussian", 5);

    e->RegisterEnum("FontSlant");
    e->RegisterEnumValue("FontSlant", "kFontSlantNormal", 0);
    e->RegisterEnumValue("FontSlant", "kFontSlantItalic", 1);

    e->RegisterEnum("FontWeight");
    e->RegisterEnumValue("FontWeight", "kFontWeightNormal", 0);
    e->RegisterEnumValue("FontWeight", "kFontWeightBold", 1);

    e->RegisterEnum("EPixelFormat");
    e->RegisterEnumValue("EPixelFormat", "k8Bits", 8);
    e->RegisterEnumValue("EPixelFormat", "k24Bits", 24);
    e->RegisterEnumValue("EPixelFormat", "k32Bits", 32);
}

}  // namespace

IDrawSurface* SetCurrentScriptDrawSurface(IDrawSurface* surface)
{
    IDrawSurface* previous = g_currentScriptDrawSurface;
    g_currentScriptDrawSurface = surface;
    return previous;
}

IDrawSurface* GetCurrentScriptDrawSurface()
{
    return g_currentScriptDrawSurface;
}

void RegisterGraphicsLibrary(asIScriptEngine* e)
{
    if (!e || std::strstr(asGetLibraryOptions(), "AS_MAX_PORTABILITY"))
        return;
    e->SetDefaultNamespace("Ts::Graphics");
    RegisterEnumerations(e);
    e->SetDefaultNamespace("");
}

}  // namespace Tarsk::Graphics
