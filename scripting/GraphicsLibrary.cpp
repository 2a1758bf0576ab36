#include "scripting/GraphicsLibrary.h"

#include <angelscript.h>

#include <cstring>
#include <string>

#include "core/FilePath.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/CairoBridges.h"
#include "gui/graphics/ImageFile.h"
#include "scripting/ScriptFileAccess.h"

using namespace AngelScript;

namespace Tarsk::Graphics
{

namespace
{

IDrawSurface* g_currentScriptDrawSurface = nullptr;

// ---- functions behind the script declarations

BitmapWrapper* ScriptLoadImageFile(const std::string& filePath)
{
    const AngelScriptEngine::CScriptFileAccess* access = AngelScriptEngine::CScriptFileAccess::FromActiveScript();
    System::CFilePath resolved;
    if (!access || !access->Resolve(filePath.c_str(), false, resolved))
        return nullptr;
    bool hasAlpha = false;
    TNativeBitmap context = LoadImageFile(resolved.GetPath(), hasAlpha);
    return context ? new BitmapWrapper(new CBitmap(context)) : nullptr;
}

bool ScriptSaveImageFile(const BitmapWrapper& bitmap, const std::string& filePath)
{
    const AngelScriptEngine::CScriptFileAccess* access = AngelScriptEngine::CScriptFileAccess::FromActiveScript();
    System::CFilePath resolved;
    if (!access || !access->Resolve(filePath.c_str(), true, resolved))
        return false;
    return SaveImageFile(bitmap.GetBitmap(), resolved.GetPath());
}

// Sizes beyond the bitmap limits give no pixels and so a null handle.
BitmapWrapper* ScriptCreateBitmap(int32_t width, int32_t height, int32_t format)
{
    CDIBBitmap* bitmap = new CDIBBitmap(width, height, format);
    if (!bitmap->GetNativeBitmap())
    {
        delete bitmap;
        return nullptr;
    }
    return new BitmapWrapper(bitmap);
}

DrawSurfaceWrapper* ScriptGetCurrentContext()
{
    return g_currentScriptDrawSurface ? new DrawSurfaceWrapper(g_currentScriptDrawSurface, false) : nullptr;
}

void PathText(IDrawPath* path, const std::string& text)
{
    path->Text(text.c_str());
}

void SelectBitmap(IDrawPatternSelect* select, const BitmapWrapper& bitmap, double x, double y, int32_t extend,
                  int32_t filter)
{
    select->SetBitmap(bitmap.GetBitmap(), extend, filter, x, y);
}

DrawPatternWrapper* WrapPattern(IDrawPattern* pattern)
{
    return pattern ? new DrawPatternWrapper(pattern) : nullptr;
}

GradientDrawPatternWrapper* WrapGradient(IGradientDrawPattern* gradient)
{
    return gradient ? new GradientDrawPatternWrapper(gradient) : nullptr;
}

DrawPatternWrapper* FactoryNewRGB(IDrawPatternFactory* factory, double r, double g, double b)
{
    return WrapPattern(factory->NewRGB(r, g, b));
}

DrawPatternWrapper* FactoryNewRGBA(IDrawPatternFactory* factory, double r, double g, double b, double a)
{
    return WrapPattern(factory->NewRGBA(r, g, b, a));
}

GradientDrawPatternWrapper* FactoryNewLinearGradient(IDrawPatternFactory* factory, double x0, double y0, double x1,
                                                     double y1)
{
    return WrapGradient(factory->NewLinearGradient(x0, y0, x1, y1));
}

GradientDrawPatternWrapper* FactoryNewRadialGradient(IDrawPatternFactory* factory, double cx0, double cy0,
                                                     double radius1, double cx1, double cy1, double radius2)
{
    return WrapGradient(factory->NewRadialGradient(cx0, cy0, radius1, cx1, cy1, radius2));
}

void SelectFontFace(IDrawFont* font, const std::string& family, int32_t slant, int32_t weight)
{
    font->SelectFontFace(family.c_str(), slant, weight);
}

template <class T>
void RegisterCounted(asIScriptEngine* e, const char* type)
{
    e->RegisterObjectType(type, 0, asOBJ_REF);
    e->RegisterObjectBehaviour(type, asBEHAVE_ADDREF, "void f()", asMETHOD(T, AddRef), asCALL_THISCALL);
    e->RegisterObjectBehaviour(type, asBEHAVE_RELEASE, "void f()", asMETHOD(T, Release), asCALL_THISCALL);
}

void RegisterPatternMethods(asIScriptEngine* e, const char* type)
{
    e->RegisterObjectMethod(type, "void SelectAsSource()", asMETHOD(DrawPatternWrapper, SelectAsSource),
                            asCALL_THISCALL);
    e->RegisterObjectMethod(type, "void SelectAsMask()", asMETHOD(DrawPatternWrapper, SelectAsMask),
                            asCALL_THISCALL);
    e->RegisterObjectMethod(type, "void SetExtend(PatternExtend ext)", asMETHOD(DrawPatternWrapper, SetExtend),
                            asCALL_THISCALL);
    e->RegisterObjectMethod(type, "void SetFilter(PatternFilter filter)", asMETHOD(DrawPatternWrapper, SetFilter),
                            asCALL_THISCALL);
}

void RegisterTypes(asIScriptEngine* e)
{
    // 1. Bitmap
    RegisterCounted<BitmapWrapper>(e, "Bitmap");
    e->RegisterObjectMethod("Bitmap", "int get_width()const", asMETHOD(BitmapWrapper, GetWidth), asCALL_THISCALL);
    e->RegisterObjectMethod("Bitmap", "int get_height()const", asMETHOD(BitmapWrapper, GetHeight), asCALL_THISCALL);
    e->RegisterGlobalFunction("Bitmap@ LoadImageFile(const string& filePath)", asFUNCTION(ScriptLoadImageFile),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("bool SaveImageFile(const Bitmap& bmp,const string& filePath)",
                              asFUNCTION(ScriptSaveImageFile), asCALL_CDECL);
    e->RegisterGlobalFunction("Bitmap@  CreateBitmap(int width,int height,EPixelFormat format=Ts::Graphics::k32Bits)",
                              asFUNCTION(ScriptCreateBitmap), asCALL_CDECL);

    // 2. DrawSettings
    e->RegisterObjectType("DrawSettings", 0, asOBJ_REF | asOBJ_NOCOUNT);
    e->RegisterObjectMethod("DrawSettings", "void set_lineWidth(double x)", asMETHOD(IDrawSettings, SetLineWidth),
                            asCALL_THISCALL);

    // 3. DrawPath
    e->RegisterObjectType("DrawPath", 0, asOBJ_REF | asOBJ_NOCOUNT);
    e->RegisterObjectMethod("DrawPath", "void MoveTo(double x,double y)", asMETHOD(IDrawPath, MoveTo),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("DrawPath", "void LineTo(double x,double y)", asMETHOD(IDrawPath, LineTo),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("DrawPath", "void CurveTo(double x1,double y1,double x2, double y2,double x3, double y3)",
                            asMETHOD(IDrawPath, CurveTo), asCALL_THISCALL);
    e->RegisterObjectMethod("DrawPath", "void Arc(double xc,double yc,double radius, double angle1,double angle2)",
                            asMETHOD(IDrawPath, Arc), asCALL_THISCALL);
    e->RegisterObjectMethod("DrawPath",
                            "void ArcNegative(double xc,double yc,double radius, double angle1,double angle2)",
                            asMETHOD(IDrawPath, ArcNegative), asCALL_THISCALL);
    e->RegisterObjectMethod("DrawPath", "void Rectangle(double x1,double y1,double w, double h)",
                            asMETHOD(IDrawPath, Rectangle), asCALL_THISCALL);
    e->RegisterObjectMethod("DrawPath", "void Text(const string&)", asFUNCTION(PathText), asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("DrawPath", "void NewSubPath()", asMETHOD(IDrawPath, NewSubPath), asCALL_THISCALL);
    e->RegisterObjectMethod("DrawPath", "void Close()", asMETHOD(IDrawPath, Close), asCALL_THISCALL);
    e->RegisterObjectMethod("DrawPath", "void Clear()", asMETHOD(IDrawPath, Clear), asCALL_THISCALL);

    // 4. DrawTransform
    e->RegisterObjectType("DrawTransform", 0, asOBJ_REF | asOBJ_NOCOUNT);
    e->RegisterObjectMethod("DrawTransform", "void Translate(double x,double y)", asMETHOD(IDrawTransform, Translate),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("DrawTransform", "void Scale(double sx,double sy)", asMETHOD(IDrawTransform, Scale),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("DrawTransform", "void Rotate(double x)", asMETHOD(IDrawTransform, Rotate),
                            asCALL_THISCALL);

    // 5. DrawPattern and 6. GradientDrawPattern (no conversion between them)
    RegisterCounted<DrawPatternWrapper>(e, "DrawPattern");
    RegisterPatternMethods(e, "DrawPattern");
    RegisterCounted<GradientDrawPatternWrapper>(e, "GradientDrawPattern");
    RegisterPatternMethods(e, "GradientDrawPattern");
    e->RegisterObjectMethod("GradientDrawPattern", "void AddColorStopRGB(double offset,double r,double g,double b)",
                            asMETHOD(GradientDrawPatternWrapper, AddColorStopRGB), asCALL_THISCALL);
    e->RegisterObjectMethod("GradientDrawPattern",
                            "void AddColorStopRGBA(double offset,double r,double g,double b,double a)",
                            asMETHOD(GradientDrawPatternWrapper, AddColorStopRGBA), asCALL_THISCALL);

    // 7. DrawPatternSelect
    e->RegisterObjectType("DrawPatternSelect", 0, asOBJ_REF | asOBJ_NOCOUNT);
    e->RegisterObjectMethod("DrawPatternSelect", "void SetRGB(double r,double g,double b)",
                            asMETHOD(IDrawPatternSelect, SetRGB), asCALL_THISCALL);
    e->RegisterObjectMethod("DrawPatternSelect", "void SetRGBA(double r,double g,double b,double a)",
                            asMETHOD(IDrawPatternSelect, SetRGBA), asCALL_THISCALL);
    e->RegisterObjectMethod("DrawPatternSelect",
                            "void SetBitmap(const Bitmap& bmp,double x=0, double y=0,"
                            "PatternExtend ext=Ts::Graphics::kExtendNone,"
                            "PatternFilter filter=Ts::Graphics::kFilterBilinear)",
                            asFUNCTION(SelectBitmap), asCALL_CDECL_OBJFIRST);

    // 8. DrawPatternFactory
    e->RegisterObjectType("DrawPatternFactory", 0, asOBJ_REF | asOBJ_NOCOUNT);
    e->RegisterObjectMethod("DrawPatternFactory", "DrawPattern@ NewRGB(double r,double g,double b)",
                            asFUNCTION(FactoryNewRGB), asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("DrawPatternFactory", "DrawPattern@ NewRGBA(double r,double g,double b,double a)",
                            asFUNCTION(FactoryNewRGBA), asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("DrawPatternFactory",
                            "GradientDrawPattern@ NewLinearGradient(double x0,double y0,double x1,double y1)",
                            asFUNCTION(FactoryNewLinearGradient), asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("DrawPatternFactory",
                            "GradientDrawPattern@ NewRadialGradient(double cx0,double cy0,double radius1,double cx1,"
                            "double cy1,double radius2)",
                            asFUNCTION(FactoryNewRadialGradient), asCALL_CDECL_OBJFIRST);

    // 9. DrawFont
    e->RegisterObjectType("DrawFont", 0, asOBJ_REF | asOBJ_NOCOUNT);
    e->RegisterObjectMethod("DrawFont",
                            "void SelectFontFace(const string& family, FontSlant slant=Ts::Graphics::kFontSlantNormal, "
                            "FontWeight weight=Ts::Graphics::kFontWeightNormal)",
                            asFUNCTION(SelectFontFace), asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("DrawFont", "void SetFontSize(double size)", asMETHOD(IDrawFont, SetFontSize),
                            asCALL_THISCALL);

    // 10. Context (the clipping part is not offered)
    RegisterCounted<DrawSurfaceWrapper>(e, "Context");
    e->RegisterObjectMethod("Context", "DrawSettings& get_settings()", asMETHOD(DrawSurfaceWrapper, GetSettings),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "DrawPath& get_path()", asMETHOD(DrawSurfaceWrapper, GetPath),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "DrawPatternSelect& get_source()", asMETHOD(DrawSurfaceWrapper, GetSource),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "DrawPatternSelect& get_mask()", asMETHOD(DrawSurfaceWrapper, GetMask),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "DrawTransform& get_transform()", asMETHOD(DrawSurfaceWrapper, GetTransform),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "DrawFont& get_font()", asMETHOD(DrawSurfaceWrapper, GetFont),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "DrawPatternFactory& get_patterns()",
                            asMETHOD(DrawSurfaceWrapper, GetPatterns), asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "void Paint()", asMETHOD(DrawSurfaceWrapper, Paint), asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "void PaintWithAlpha(double alpha)", asMETHOD(DrawSurfaceWrapper, PaintWithAlpha),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "void PaintWithMask()", asMETHOD(DrawSurfaceWrapper, PaintWithMask),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "void StrokePath()", asMETHOD(DrawSurfaceWrapper, StrokePath),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "void FillPath()", asMETHOD(DrawSurfaceWrapper, FillPath), asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "void ClipWithPath()", asMETHOD(DrawSurfaceWrapper, ClipWithPath),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "void SaveState()", asMETHOD(DrawSurfaceWrapper, SaveState), asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "void RestoreState()", asMETHOD(DrawSurfaceWrapper, RestoreState),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "void WriteText(const string&)", asMETHOD(DrawSurfaceWrapper, WriteText),
                            asCALL_THISCALL);

    // 11. and 12.
    e->RegisterObjectMethod("Bitmap", "Context@ BuildContext()", asMETHOD(BitmapWrapper, BuildContext),
                            asCALL_THISCALL);
    e->RegisterGlobalFunction("Context@ GetCurrentContext()", asFUNCTION(ScriptGetCurrentContext), asCALL_CDECL);
}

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

// ---- wrappers

void BitmapWrapper::Release()
{
    if (--m_count == 0)
        delete this;
}

BitmapWrapper::~BitmapWrapper()
{
    delete m_bitmap;
}

int32_t BitmapWrapper::GetWidth() const
{
    return m_bitmap ? m_bitmap->GetSize().width : 0;
}

int32_t BitmapWrapper::GetHeight() const
{
    return m_bitmap ? m_bitmap->GetSize().height : 0;
}

DrawSurfaceWrapper* BitmapWrapper::BuildContext()
{
    IDrawSurface* surface = m_bitmap ? m_bitmap->CreateDrawSurface() : nullptr;
    return surface ? new DrawSurfaceWrapper(surface, true) : nullptr;
}

void DrawPatternWrapper::Release()
{
    if (--m_count == 0)
        delete this;
}

DrawPatternWrapper::~DrawPatternWrapper()
{
    delete m_pattern;
}

void DrawPatternWrapper::SelectAsSource()
{
    m_pattern->SelectAsSource();
}

void DrawPatternWrapper::SelectAsMask()
{
    m_pattern->SelectAsMask();
}

void DrawPatternWrapper::SetExtend(int32_t extend)
{
    m_pattern->SetExtend(extend);
}

void DrawPatternWrapper::SetFilter(int32_t filter)
{
    m_pattern->SetFilter(filter);
}

GradientDrawPatternWrapper::GradientDrawPatternWrapper(IGradientDrawPattern* gradient)
    : DrawPatternWrapper(gradient), m_gradient(gradient)
{
}

void GradientDrawPatternWrapper::AddColorStopRGB(double offset, double r, double g, double b)
{
    m_gradient->AddColorStopRGB(offset, r, g, b);
}

void GradientDrawPatternWrapper::AddColorStopRGBA(double offset, double r, double g, double b, double a)
{
    m_gradient->AddColorStopRGBA(offset, r, g, b, a);
}

void DrawSurfaceWrapper::Release()
{
    if (--m_count == 0)
        delete this;
}

IDrawSettings* DrawSurfaceWrapper::GetSettings() { return m_surface.Get()->GetSettings(); }
IDrawPath* DrawSurfaceWrapper::GetPath() { return m_surface.Get()->GetPath(); }
IDrawPatternSelect* DrawSurfaceWrapper::GetSource() { return m_surface.Get()->GetSource(); }
IDrawPatternSelect* DrawSurfaceWrapper::GetMask() { return m_surface.Get()->GetMask(); }
IDrawTransform* DrawSurfaceWrapper::GetTransform() { return m_surface.Get()->GetTransform(); }
IDrawClipping* DrawSurfaceWrapper::GetClipping() { return m_surface.Get()->GetClipping(); }
IDrawFont* DrawSurfaceWrapper::GetFont() { return m_surface.Get()->GetFont(); }
IDrawPatternFactory* DrawSurfaceWrapper::GetPatterns() { return m_surface.Get()->GetPatternFactory(); }
void DrawSurfaceWrapper::Paint() { m_surface.Get()->Paint(); }
void DrawSurfaceWrapper::PaintWithAlpha(double alpha) { m_surface.Get()->PaintWithAlpha(alpha); }
void DrawSurfaceWrapper::PaintWithMask() { m_surface.Get()->PaintWithMask(); }
void DrawSurfaceWrapper::StrokePath() { m_surface.Get()->StrokePath(); }
void DrawSurfaceWrapper::FillPath() { m_surface.Get()->FillPath(); }
void DrawSurfaceWrapper::ClipWithPath() { m_surface.Get()->ClipWithPath(); }
void DrawSurfaceWrapper::WriteText(const std::string& text) { m_surface.Get()->WriteText(text.c_str()); }
void DrawSurfaceWrapper::SaveState() { m_surface.Get()->SaveState(); }
void DrawSurfaceWrapper::RestoreState() { m_surface.Get()->RestoreState(); }

// ---- library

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
    RegisterTypes(e);
    e->SetDefaultNamespace("");
}

}  // namespace Tarsk::Graphics
