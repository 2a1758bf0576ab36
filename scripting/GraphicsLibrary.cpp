/*
 * Registers the drawing types that scripts see under "Ts::Graphics" and implements them as
 * wrappers over native bitmaps, surfaces and patterns. A script obtains a Context from the surface
 * being rendered or from a bitmap, then reaches its parts (path, source, font and others) by
 * reference. Part calls go through small forwarding functions that first ask
 * DrawSurfaceWrapper::Usable whether the surface may still be drawn on. Costly calls are measured
 * and charged to the running script's budget before they happen. A refusal normally shows as a
 * script exception, and the native call is then skipped.
 */
#include "scripting/GraphicsLibrary.h"

#include <angelscript.h>

#include <cstring>
#include <string>

#include "core/FilePath.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/CairoBridges.h"
#include "gui/graphics/ImageFile.h"
#include "scripting/ScriptBudget.h"
#include "scripting/ScriptFileAccess.h"

using namespace AngelScript;

namespace Tarsk::Graphics
{

namespace
{

// The surface of the render in progress, or null between renders. It is not owned here. Usable
// compares a borrowed context's surface with this pointer, so its identity decides whether such a
// context still works.
IDrawSurface* g_currentScriptDrawSurface = nullptr;

// ---- functions behind the script declarations

// Room in the running scripts' memory for bytes more; the script exception "Out of memory" otherwise.
static bool HasScriptMemoryFor(size_t bytes)
{
    // This only asks and reserves nothing. Without an active memory budget the request passes.
    const AngelScriptEngine::CScriptMemoryBudget* budget = AngelScriptEngine::CScriptMemoryBudget::GetActive();
    if (!budget || budget->HasRoomFor(bytes))
        return true;
    // An exception can only be set on a running context. Native callers without one get just the
    // false result.
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException("Out of memory");
    return false;
}

// Charges work to the running run's drawing (none running: each call on its own); the script exception
// "Drawing too costly for one run" and false past what the run has left.
bool ChargeDrawWork(int64_t units)
{
    // With a running script its own budget decides. Otherwise the same ceiling applies to this one
    // call and nothing accumulates, so two calls of kMaxRunDrawWork each would both pass. A
    // negative amount is refused in that case.
    AngelScriptEngine::CScriptBudget* budget = AngelScriptEngine::CScriptBudget::FromActiveScript();
    if (budget ? budget->ChargeDrawWork(units)
               : units >= 0 && units <= AngelScriptEngine::CScriptBudget::kMaxRunDrawWork)
        return true;
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException("Drawing too costly for one run");
    return false;
}

// Decoding a file's pixel and encoding one, in the units of the drawing work (about a nanosecond each).
constexpr int64_t kDecodeCostPerPixel = 8;
// As an example, a picture of 1000 by 1000 pixels costs 8,000,000 units to decode, 16,000,000 to
// encode and 1,000,000 to clear.
constexpr int64_t kEncodeCostPerPixel = 16;
// Making a bitmap clears its pixels.
constexpr int64_t kClearCostPerPixel = 1;

// Gives the script a new bitmap handle, or null when the path is not resolved, a budget refuses
// the picture or decoding yields no image. The path is resolved by the running script's file
// access, so without a running script there is nothing to resolve it and the answer is null.
BitmapWrapper* ScriptLoadImageFile(const std::string& filePath)
{
    const AngelScriptEngine::CScriptFileAccess* access =
        AngelScriptEngine::CScriptFileAccess::FromActiveScript();
    // The decoder gets this resolved path and not the script's own text, so the file opened is the
    // one that Resolve accepted.
    System::CFilePath resolved;
    if (!access || !access->Resolve(filePath.c_str(), false, resolved))
        return nullptr;
    // The decoded pixels count against the scripts' memory and the decoding against the run's drawing work:
    // asked by the decoder with its own size, before it allocates the picture, which then has that very size.
    struct SScriptMemoryCheck final : IImageSizeCheck
    {
        // The decoder calls this with the picture's size. Memory is asked first, so a picture that
        // does not fit uses up none of the run's drawing work.
        bool AllowImage(const char*, int32_t width, int32_t height, std::string& problem) override
        {
            // Widening before multiplying matters: 30000 by 30000 pixels at 4 bytes is
            // 3,600,000,000, which a 32-bit int cannot hold.
            if (!HasScriptMemoryFor(size_t(width) * size_t(height) * 4))
            {
                // The helper has already raised the script exception. This text tells the decoder
                // why it must stop.
                problem = "Out of memory";
                return false;
            }
            if (!ChargeDrawWork(int64_t(width) * int64_t(height) * kDecodeCostPerPixel))
            {
                problem = "Drawing too costly for one run";
                return false;
            }
            return true;
        }
    } check;
    const SDecodedImage decoded = DecodeImageFile(resolved.GetPath(), &check);
    if (!decoded.context)
        return nullptr;
    // The same formula as in AllowImage, so the amount the wrapper gives back at its end is the
    // amount that was checked.
    const size_t bytes = size_t(decoded.context->GetWidth()) * size_t(decoded.context->GetHeight()) * 4;
    // The wrapper owns the CBitmap and deletes it. It also keeps the budget that is active now,
    // because its destructor refunds these bytes and may run when another budget, or none, is
    // active.
    return new BitmapWrapper(new CBitmap(decoded.context), AngelScriptEngine::CScriptMemoryBudget::GetActive(), bytes);
}

// Encodes the whole PNG in memory and writes it only if that succeeded, so a failed encoding
// leaves the target file untouched. The script sees a plain false for a failed encoding or save,
// and an exception as well when the drawing work runs out.
bool ScriptSaveImageFile(const BitmapWrapper& bitmap, const std::string& filePath)
{
    const AngelScriptEngine::CScriptFileAccess* access =
        AngelScriptEngine::CScriptFileAccess::FromActiveScript();
    std::string png;
    std::string error;
    // Access is tested first, so a call without it is not charged. The charge precedes the
    // encoding and stays spent if encoding or saving then fails. A 1920 by 1080 bitmap costs
    // 2,073,600 * 16 = 33,177,600 units.
    if (!access || !ChargeDrawWork(int64_t(bitmap.GetWidth()) * int64_t(bitmap.GetHeight()) * kEncodeCostPerPixel))
        return false;
    return EncodePngImage(bitmap.GetBitmap(), png) && access->SaveFile(filePath.c_str(), png, error);
}

// Sizes beyond the bitmap limits give no pixels and so a null handle.
BitmapWrapper* ScriptCreateBitmap(int32_t width, int32_t height, int32_t format)
{
    // Four bytes are counted per pixel whatever the format, so 100 by 50 gives 20,000 bytes and,
    // divided by 4 again below, 5,000 units of clearing. A zero or negative side counts as 0
    // bytes, passes the budgets and is left to the pixel test after construction.
    const size_t bytes = width > 0 && height > 0 ? size_t(width) * size_t(height) * 4 : 0;
    // A side over the limit gives a silent null before either budget is asked. The two budget
    // checks raise exceptions instead.
    if (width > kMaxBitmapSide || height > kMaxBitmapSide || !HasScriptMemoryFor(bytes) ||
        !ChargeDrawWork(int64_t(bytes / 4) * kClearCostPerPixel))
        return nullptr;
    CDIBBitmap* bitmap = new CDIBBitmap(width, height, format);
    // The constructor cannot report failure, so a missing native bitmap is the sign of it. The
    // object must be deleted here because no wrapper owns it yet.
    if (!bitmap->GetNativeBitmap())
    {
        delete bitmap;
        return nullptr;
    }
    return new BitmapWrapper(bitmap, AngelScriptEngine::CScriptMemoryBudget::GetActive(), bytes);
}

// Each call makes a new wrapper that borrows the surface: false marks it as not owned. Scripts may
// keep the handle after the render, but Usable then refuses it. Outside a render the script gets
// null and no exception.
DrawSurfaceWrapper* ScriptGetCurrentContext()
{
    return g_currentScriptDrawSurface ? new DrawSurfaceWrapper(g_currentScriptDrawSurface, false) : nullptr;
}

// ---- the surface's parts as scripts see them

using SPart = DrawSurfaceWrapper::SPart;

// Calls a member of one part of the context's surface, when the context can still draw.
template <class TPart, TPart* (IDrawSurface::*Getter)(), auto Method, class... TArgs>
void Forward(SPart* part, TArgs... args)
{
    // Usability is tested on every call and not when the part was fetched, because a script can
    // hold a context beyond the render it belongs to. Usable raises the exception itself.
    IDrawSurface* surface = part->context->Usable();
    if (!surface)
        return;
    // A surface that has no such part makes the call do nothing, without an exception.
    if (TPart* target = (surface->*Getter)())
        (target->*Method)(args...);
}

// Fixes the part type and its getter, so a registration names only the method and its argument
// types. Each instance is a plain function taking the SPart first, the shape that
// asCALL_CDECL_OBJFIRST needs.
template <auto Method, class... TArgs>
void ForwardSettings(SPart* part, TArgs... args)
{
    Forward<IDrawSettings, &IDrawSurface::GetSettings, Method, TArgs...>(part, args...);
}

// Path elements, each counted (Weight elements: a rectangle is four segments) before it is added.
template <auto Method, int Weight, class... TArgs>
void ForwardPath(SPart* part, TArgs... args)
{
    // When the count would pass the limit, GrowPath has raised the exception and the path stays as
    // it was.
    if (part->context->GrowPath(Weight))
        Forward<IDrawPath, &IDrawSurface::GetPath, Method, TArgs...>(part, args...);
}

// An arc counts the curves it becomes (more for a larger radius at the current scale), before it is added.
template <bool Negative>
void PathArc(SPart* part, double xc, double yc, double radius, double angle1, double angle2)
{
    // Unlike ForwardPath, this needs the path before counting, since only the path can tell how
    // many elements the arc becomes. Angles and direction go into the count too, so they must
    // match the call made below.
    IDrawSurface* surface = part->context->Usable();
    IDrawPath* path = surface ? surface->GetPath() : nullptr;
    if (!path || !part->context->GrowPath(path->CountArcElements(radius, angle1, angle2, Negative)))
        return;
    if (Negative)
        path->ArcNegative(xc, yc, radius, angle1, angle2);
    else
        path->Arc(xc, yc, radius, angle1, angle2);
}

// The element count that GrowPath checks is kept in the wrapper and not in the surface's path, so
// both have to be told of the clearing.
void PathClear(SPart* part)
{
    part->context->ClearPath();
    Forward<IDrawPath, &IDrawSurface::GetPath, &IDrawPath::Clear>(part);
}

template <auto Method, class... TArgs>
void ForwardTransform(SPart* part, TArgs... args)
{
    Forward<IDrawTransform, &IDrawSurface::GetTransform, Method, TArgs...>(part, args...);
}

template <auto Method, class... TArgs>
void ForwardFont(SPart* part, TArgs... args)
{
    Forward<IDrawFont, &IDrawSurface::GetFont, Method, TArgs...>(part, args...);
}

// The source and the mask selectors share one script type; the part tells them apart.
IDrawPatternSelect* SelectorOf(SPart* part)
{
    // The surface is checked before the part is identified, so a null result for an unusable
    // context comes with the exception already raised.
    IDrawSurface* surface = part->context->Usable();
    if (!surface)
        return nullptr;
    // The address of the part decides: the context's m_maskPart means the mask, and any other part
    // means the source. This works because scripts get references to the parts inside the wrapper
    // and not copies.
    return part == &part->context->m_maskPart ? surface->GetMask() : surface->GetSource();
}

template <auto Method, class... TArgs>
void ForwardSelect(SPart* part, TArgs... args)
{
    if (IDrawPatternSelect* select = SelectorOf(part))
        (select->*Method)(args...);
}

// Adds the outlines of the text to the path, counted by an estimate because the real number of
// elements is not known beforehand. The length is in bytes, so "Hello" counts 5 * 32 = 160
// elements and a character of several UTF-8 bytes counts 32 for each. The length test comes first
// and keeps the multiplication small.
void PathText(SPart* part, const std::string& text)
{
    // A glyph's outline is some tens of elements.
    constexpr int64_t kElementsPerCharacter = 32;
    if (text.size() <= size_t(DrawSurfaceWrapper::kMaxPathElements) &&
        part->context->GrowPath(int64_t(text.size()) * kElementsPerCharacter))
        Forward<IDrawPath, &IDrawSurface::GetPath, &IDrawPath::Text, const char*>(part, text.c_str());
    else if (asIScriptContext* context = asGetActiveContext())
        context->SetException("Path too long");
}

// The script order of arguments is position, extend, filter, while the native call takes extend,
// filter, position. Both pairs convert into each other silently, so a mix-up would compile.
void SelectBitmap(SPart* part, const BitmapWrapper& bitmap, double x, double y, int32_t extend,
                  int32_t filter)
{
    if (IDrawPatternSelect* select = SelectorOf(part))
        select->SetBitmap(bitmap.GetBitmap(), extend, filter, x, y);
}

// The template arguments are written out because the native method takes a C string. The pointer
// stays valid only for the duration of this call.
void SelectFontFace(SPart* part, const std::string& family, int32_t slant, int32_t weight)
{
    Forward<IDrawFont, &IDrawSurface::GetFont, &IDrawFont::SelectFontFace, const char*, int32_t, int32_t>(
        part, family.c_str(), slant, weight);
}

// Null either because the context is no longer usable, with the exception raised, or because the
// surface has no factory, without one. The four functions below turn both into a null handle.
IDrawPatternFactory* FactoryOf(SPart* part)
{
    IDrawSurface* surface = part->context->Usable();
    return surface ? surface->GetPatternFactory() : nullptr;
}

// The wrapper takes over the new pattern and holds a reference on the context, so the surface
// wrapper lives at least as long as the patterns made from it.
DrawPatternWrapper* FactoryNewRGB(SPart* part, double r, double g, double b)
{
    IDrawPatternFactory* factory = FactoryOf(part);
    IDrawPattern* pattern = factory ? factory->NewRGB(r, g, b) : nullptr;
    return pattern ? new DrawPatternWrapper(pattern, part->context) : nullptr;
}

DrawPatternWrapper* FactoryNewRGBA(SPart* part, double r, double g, double b, double a)
{
    IDrawPatternFactory* factory = FactoryOf(part);
    IDrawPattern* pattern = factory ? factory->NewRGBA(r, g, b, a) : nullptr;
    return pattern ? new DrawPatternWrapper(pattern, part->context) : nullptr;
}

// The gradient gets its own wrapper type because adding colour stops needs the gradient interface
// and a count of the stops. Ownership is the same as for plain patterns.
GradientDrawPatternWrapper* FactoryNewLinearGradient(SPart* part, double x0, double y0, double x1, double y1)
{
    IDrawPatternFactory* factory = FactoryOf(part);
    IGradientDrawPattern* gradient = factory ? factory->NewLinearGradient(x0, y0, x1, y1) : nullptr;
    return gradient ? new GradientDrawPatternWrapper(gradient, part->context) : nullptr;
}

GradientDrawPatternWrapper* FactoryNewRadialGradient(SPart* part, double cx0, double cy0, double radius1,
                                                     double cx1, double cy1, double radius2)
{
    IDrawPatternFactory* factory = FactoryOf(part);
    IGradientDrawPattern* gradient =
        factory ? factory->NewRadialGradient(cx0, cy0, radius1, cx1, cy1, radius2) : nullptr;
    return gradient ? new GradientDrawPatternWrapper(gradient, part->context) : nullptr;
}

// The part getters hand out the address of a member of the context and do not check usability.
// Fetching a part of an expired context therefore succeeds, and the exception comes with the first
// call on it.
SPart* ContextSettings(DrawSurfaceWrapper* context)
{
    return &context->m_settingsPart;
}
SPart* ContextPath(DrawSurfaceWrapper* context)
{
    return &context->m_pathPart;
}
SPart* ContextSource(DrawSurfaceWrapper* context)
{
    return &context->m_sourcePart;
}
SPart* ContextMask(DrawSurfaceWrapper* context)
{
    return &context->m_maskPart;
}
SPart* ContextTransform(DrawSurfaceWrapper* context)
{
    return &context->m_transformPart;
}
SPart* ContextFont(DrawSurfaceWrapper* context)
{
    return &context->m_fontPart;
}
SPart* ContextPatterns(DrawSurfaceWrapper* context)
{
    return &context->m_patternsPart;
}

// The parts are reached by reference only: a handle kept past its context would outlive the surface.
void RegisterPartType(asIScriptEngine* e, const char* type)
{
    // These types have no reference counting behaviours: their memory belongs to the context that
    // contains them. Scripts can neither create them nor keep handles to them.
    e->RegisterObjectType(type, 0, asOBJ_REF | asOBJ_NOHANDLE);
}

// Registers a type whose handles scripts may keep. T supplies AddRef and Release, and the engine
// calls them as handles are copied and dropped. No factory behaviour is given, so scripts get such
// objects only from registered functions and methods.
template <class T>
void RegisterCounted(asIScriptEngine* e, const char* type)
{
    e->RegisterObjectType(type, 0, asOBJ_REF);
    e->RegisterObjectBehaviour(type, asBEHAVE_ADDREF, "void f()", asMETHOD(T, AddRef), asCALL_THISCALL);
    e->RegisterObjectBehaviour(type, asBEHAVE_RELEASE, "void f()", asMETHOD(T, Release), asCALL_THISCALL);
}

// Also used for "GradientDrawPattern", whose objects are then called through methods of the base
// class. This relies on the DrawPatternWrapper part starting at the same address as the gradient
// wrapper.
void RegisterPatternMethods(asIScriptEngine* e, const char* type)
{
    e->RegisterObjectMethod(type, "void SelectAsSource()", asMETHOD(DrawPatternWrapper, SelectAsSource),
                            asCALL_THISCALL);
    e->RegisterObjectMethod(type, "void SelectAsMask()", asMETHOD(DrawPatternWrapper, SelectAsMask),
                            asCALL_THISCALL);
    e->RegisterObjectMethod(type, "void SetExtend(PatternExtend ext)",
                            asMETHOD(DrawPatternWrapper, SetExtend), asCALL_THISCALL);
    e->RegisterObjectMethod(type, "void SetFilter(PatternFilter filter)",
                            asMETHOD(DrawPatternWrapper, SetFilter), asCALL_THISCALL);
}

// The order matters because a declaration can only name types already registered. The enumerations
// must exist before this runs, "Bitmap" comes before the selectors that take one, and the bitmap's
// BuildContext waits until the end because it returns a "Context".
void RegisterTypes(asIScriptEngine* e)
{
    // 1. Bitmap
    RegisterCounted<BitmapWrapper>(e, "Bitmap");
    e->RegisterObjectMethod("Bitmap", "int get_width()const", asMETHOD(BitmapWrapper, GetWidth),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("Bitmap", "int get_height()const", asMETHOD(BitmapWrapper, GetHeight),
                            asCALL_THISCALL);
    e->RegisterGlobalFunction("Bitmap@ LoadImageFile(const string& filePath)",
                              asFUNCTION(ScriptLoadImageFile), asCALL_CDECL);
    e->RegisterGlobalFunction("bool SaveImageFile(const Bitmap& bmp,const string& filePath)",
                              asFUNCTION(ScriptSaveImageFile), asCALL_CDECL);
    e->RegisterGlobalFunction(
        "Bitmap@  CreateBitmap(int width,int height,EPixelFormat format=Ts::Graphics::k32Bits)",
        asFUNCTION(ScriptCreateBitmap), asCALL_CDECL);

    // 2. DrawSettings
    RegisterPartType(e, "DrawSettings");
    // Template instances are passed to asFunctionPtr directly, since the commas between template
    // arguments would be taken as separators by the macro asFUNCTION. The argument types must
    // agree with the declaration string, which the C++ compiler cannot check.
    e->RegisterObjectMethod("DrawSettings", "void set_lineWidth(double x)",
                            asFunctionPtr(ForwardSettings<&IDrawSettings::SetLineWidth, double>),
                            asCALL_CDECL_OBJFIRST);

    // 3. DrawPath
    RegisterPartType(e, "DrawPath");
    e->RegisterObjectMethod("DrawPath", "void MoveTo(double x,double y)",
                            asFunctionPtr(ForwardPath<&IDrawPath::MoveTo, 1, double, double>),
                            asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("DrawPath", "void LineTo(double x,double y)",
                            asFunctionPtr(ForwardPath<&IDrawPath::LineTo, 1, double, double>),
                            asCALL_CDECL_OBJFIRST);
    // A curve counts as a single element, like a line. GrowPath limits the length of the path,
    // while the cost of drawing it is measured later in Drawable.
    e->RegisterObjectMethod(
        "DrawPath", "void CurveTo(double x1,double y1,double x2, double y2,double x3, double y3)",
        asFunctionPtr(ForwardPath<&IDrawPath::CurveTo, 1, double, double, double, double, double, double>),
        asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod(
        "DrawPath", "void Arc(double xc,double yc,double radius, double angle1,double angle2)",
        asFunctionPtr(PathArc<false>),
        asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod(
        "DrawPath", "void ArcNegative(double xc,double yc,double radius, double angle1,double angle2)",
        asFunctionPtr(PathArc<true>),
        asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("DrawPath", "void Rectangle(double x1,double y1,double w, double h)",
                            asFunctionPtr(ForwardPath<&IDrawPath::Rectangle, 4, double, double, double, double>),
                            asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("DrawPath", "void Text(const string&)", asFUNCTION(PathText),
                            asCALL_CDECL_OBJFIRST);
    // Weight 0: this adds nothing to the count, so it still passes when the path is exactly full.
    // Close counts 1 for the segment back to the start.
    e->RegisterObjectMethod("DrawPath", "void NewSubPath()",
                            asFunctionPtr(ForwardPath<&IDrawPath::NewSubPath, 0>), asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("DrawPath", "void Close()", asFunctionPtr(ForwardPath<&IDrawPath::Close, 1>),
                            asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("DrawPath", "void Clear()", asFUNCTION(PathClear), asCALL_CDECL_OBJFIRST);

    // 4. DrawTransform
    RegisterPartType(e, "DrawTransform");
    e->RegisterObjectMethod("DrawTransform", "void Translate(double x,double y)",
                            asFunctionPtr(ForwardTransform<&IDrawTransform::Translate, double, double>),
                            asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("DrawTransform", "void Scale(double sx,double sy)",
                            asFunctionPtr(ForwardTransform<&IDrawTransform::Scale, double, double>),
                            asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("DrawTransform", "void Rotate(double x)",
                            asFunctionPtr(ForwardTransform<&IDrawTransform::Rotate, double>),
                            asCALL_CDECL_OBJFIRST);

    // 5. DrawPattern and 6. GradientDrawPattern (no conversion between them)
    RegisterCounted<DrawPatternWrapper>(e, "DrawPattern");
    // The methods are registered separately for both pattern types, as a script type does not
    // inherit the methods of another registered type.
    RegisterPatternMethods(e, "DrawPattern");
    RegisterCounted<GradientDrawPatternWrapper>(e, "GradientDrawPattern");
    RegisterPatternMethods(e, "GradientDrawPattern");
    e->RegisterObjectMethod("GradientDrawPattern",
                            "void AddColorStopRGB(double offset,double r,double g,double b)",
                            asMETHOD(GradientDrawPatternWrapper, AddColorStopRGB), asCALL_THISCALL);
    e->RegisterObjectMethod("GradientDrawPattern",
                            "void AddColorStopRGBA(double offset,double r,double g,double b,double a)",
                            asMETHOD(GradientDrawPatternWrapper, AddColorStopRGBA), asCALL_THISCALL);

    // 7. DrawPatternSelect
    RegisterPartType(e, "DrawPatternSelect");
    e->RegisterObjectMethod("DrawPatternSelect", "void SetRGB(double r,double g,double b)",
                            asFunctionPtr(ForwardSelect<&IDrawPatternSelect::SetRGB, double, double, double>),
                            asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod(
        "DrawPatternSelect", "void SetRGBA(double r,double g,double b,double a)",
        asFunctionPtr(ForwardSelect<&IDrawPatternSelect::SetRGBA, double, double, double, double>),
        asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("DrawPatternSelect",
                            "void SetBitmap(const Bitmap& bmp,double x=0, double y=0,"
                            "PatternExtend ext=Ts::Graphics::kExtendNone,"
                            "PatternFilter filter=Ts::Graphics::kFilterBilinear)",
                            asFUNCTION(SelectBitmap), asCALL_CDECL_OBJFIRST);

    // 8. DrawPatternFactory
    RegisterPartType(e, "DrawPatternFactory");
    e->RegisterObjectMethod("DrawPatternFactory", "DrawPattern@ NewRGB(double r,double g,double b)",
                            asFUNCTION(FactoryNewRGB), asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("DrawPatternFactory", "DrawPattern@ NewRGBA(double r,double g,double b,double a)",
                            asFUNCTION(FactoryNewRGBA), asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("DrawPatternFactory",
                            "GradientDrawPattern@ NewLinearGradient(double x0,double y0,double x1,double y1)",
                            asFUNCTION(FactoryNewLinearGradient), asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod(
        "DrawPatternFactory",
        "GradientDrawPattern@ NewRadialGradient(double cx0,double cy0,double radius1,double cx1,"
        "double cy1,double radius2)",
        asFUNCTION(FactoryNewRadialGradient), asCALL_CDECL_OBJFIRST);

    // 9. DrawFont
    RegisterPartType(e, "DrawFont");
    e->RegisterObjectMethod(
        "DrawFont",
        "void SelectFontFace(const string& family, FontSlant slant=Ts::Graphics::kFontSlantNormal, "
        "FontWeight weight=Ts::Graphics::kFontWeightNormal)",
        asFUNCTION(SelectFontFace), asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("DrawFont", "void SetFontSize(double size)",
                            asFunctionPtr(ForwardFont<&IDrawFont::SetFontSize, double>),
                            asCALL_CDECL_OBJFIRST);

    // 10. Context (the clipping part is not offered)
    RegisterCounted<DrawSurfaceWrapper>(e, "Context");
    // The parts are returned by reference and, being asOBJ_NOHANDLE types, cannot be kept in
    // handles. Source and mask return the same script type, and SelectorOf tells them apart
    // afterwards.
    e->RegisterObjectMethod("Context", "DrawSettings& get_settings()", asFUNCTION(ContextSettings),
                            asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("Context", "DrawPath& get_path()", asFUNCTION(ContextPath),
                            asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("Context", "DrawPatternSelect& get_source()", asFUNCTION(ContextSource),
                            asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("Context", "DrawPatternSelect& get_mask()", asFUNCTION(ContextMask),
                            asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("Context", "DrawTransform& get_transform()", asFUNCTION(ContextTransform),
                            asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("Context", "DrawFont& get_font()", asFUNCTION(ContextFont),
                            asCALL_CDECL_OBJFIRST);
    e->RegisterObjectMethod("Context", "DrawPatternFactory& get_patterns()", asFUNCTION(ContextPatterns),
                            asCALL_CDECL_OBJFIRST);
    // The drawing calls bind to the wrapper's own methods and not to forwarders, because they have
    // to be measured and charged before they reach the surface.
    e->RegisterObjectMethod("Context", "void Paint()", asMETHOD(DrawSurfaceWrapper, Paint), asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "void PaintWithAlpha(double alpha)",
                            asMETHOD(DrawSurfaceWrapper, PaintWithAlpha), asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "void PaintWithMask()", asMETHOD(DrawSurfaceWrapper, PaintWithMask),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "void StrokePath()", asMETHOD(DrawSurfaceWrapper, StrokePath),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "void FillPath()", asMETHOD(DrawSurfaceWrapper, FillPath),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "void ClipWithPath()", asMETHOD(DrawSurfaceWrapper, ClipWithPath),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "void SaveState()", asMETHOD(DrawSurfaceWrapper, SaveState),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "void RestoreState()", asMETHOD(DrawSurfaceWrapper, RestoreState),
                            asCALL_THISCALL);
    e->RegisterObjectMethod("Context", "void WriteText(const string&)",
                            asMETHOD(DrawSurfaceWrapper, WriteText), asCALL_THISCALL);

    // 11. and 12.
    e->RegisterObjectMethod("Bitmap", "Context@ BuildContext()", asMETHOD(BitmapWrapper, BuildContext),
                            asCALL_THISCALL);
    e->RegisterGlobalFunction("Context@ GetCurrentContext()", asFUNCTION(ScriptGetCurrentContext),
                              asCALL_CDECL);
}

// Enumeration arguments reach C++ as int32_t and are passed on to the native calls unchanged, so
// these numbers must stay equal to what those calls expect. Existing scripts may also rely on
// them.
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
    // The object may be gone after this, so a caller must not touch it again without holding
    // another reference.
    if (--m_count == 0)
        delete this;
}

BitmapWrapper::~BitmapWrapper()
{
    // The pixels are freed before their bytes are refunded, so the budget never shows room that is
    // still occupied. The budget is null for a bitmap made while none was active.
    delete m_bitmap;
    if (m_budget)
        m_budget->Refund(m_bytes);
}

int32_t BitmapWrapper::GetWidth() const
{
    return m_bitmap ? m_bitmap->GetSize().width : 0;
}

int32_t BitmapWrapper::GetHeight() const
{
    return m_bitmap ? m_bitmap->GetSize().height : 0;
}

// Each call makes a new surface that the returned context owns. Such a context does not depend on
// a render in progress and stays usable for as long as a script holds it.
DrawSurfaceWrapper* BitmapWrapper::BuildContext()
{
    IDrawSurface* surface = m_bitmap ? m_bitmap->CreateDrawSurface() : nullptr;
    return surface ? new DrawSurfaceWrapper(surface, true) : nullptr;
}

DrawPatternWrapper::DrawPatternWrapper(IDrawPattern* pattern, DrawSurfaceWrapper* context)
    : m_pattern(pattern), m_context(context)
{
    // A script may drop its context and keep the pattern. This reference keeps the surface alive
    // for the later calls on the pattern.
    if (m_context)
        m_context->AddRef();
}

void DrawPatternWrapper::Release()
{
    if (--m_count == 0)
        delete this;
}

DrawPatternWrapper::~DrawPatternWrapper()
{
    // The pattern goes first: releasing the context may drop its last reference and destroy an
    // owned surface, which the pattern should not outlive.
    delete m_pattern;
    if (m_context)
        m_context->Release();
}

// A pattern is usable exactly while its context is, so one kept from an earlier render is refused
// with the context's exception. A pattern without a context has no such condition.
IDrawPattern* DrawPatternWrapper::Usable()
{
    return (!m_context || m_context->Usable()) ? m_pattern : nullptr;
}

void DrawPatternWrapper::SelectAsSource()
{
    if (IDrawPattern* pattern = Usable())
        pattern->SelectAsSource();
}

void DrawPatternWrapper::SelectAsMask()
{
    if (IDrawPattern* pattern = Usable())
        pattern->SelectAsMask();
}

void DrawPatternWrapper::SetExtend(int32_t extend)
{
    if (IDrawPattern* pattern = Usable())
        pattern->SetExtend(extend);
}

void DrawPatternWrapper::SetFilter(int32_t filter)
{
    if (IDrawPattern* pattern = Usable())
        pattern->SetFilter(filter);
}

// m_gradient is a second, typed pointer to the object that the base class already holds as
// m_pattern. The base destructor deletes it, so it must not be deleted here too.
GradientDrawPatternWrapper::GradientDrawPatternWrapper(IGradientDrawPattern* gradient,
                                                       DrawSurfaceWrapper* context)
    : DrawPatternWrapper(gradient, context), m_gradient(gradient)
{
}

// Checks the context and reserves one stop before the caller adds it. The count starts over with
// each gradient, and the first stop after kMaxColorStops raises the exception and changes nothing.
// A failed usability check does not use up a stop.
bool GradientDrawPatternWrapper::AddStop()
{
    if (!Usable())
        return false;
    if (m_stops < kMaxColorStops)
    {
        ++m_stops;
        return true;
    }
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException("Too many colour stops");
    return false;
}

void GradientDrawPatternWrapper::AddColorStopRGB(double offset, double r, double g, double b)
{
    if (AddStop())
        m_gradient->AddColorStopRGB(offset, r, g, b);
}

void GradientDrawPatternWrapper::AddColorStopRGBA(double offset, double r, double g, double b, double a)
{
    if (AddStop())
        m_gradient->AddColorStopRGBA(offset, r, g, b, a);
}

void DrawSurfaceWrapper::Release()
{
    if (--m_count == 0)
        delete this;
}

// An owned surface can be used at any time, a borrowed one only while it is the current render's.
// The pointer is compared and not followed, so a surface destroyed after its render is not
// touched. If a render on surface B starts inside one on surface A, contexts of A are refused
// until A is made current again.
IDrawSurface* DrawSurfaceWrapper::Usable()
{
    IDrawSurface* surface = m_surface.Get();
    if (surface && (m_surface.IsOwned() || surface == g_currentScriptDrawSurface))
        return surface;
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException("Context used outside its render");
    return nullptr;
}

// Like the getters that follow, this answers null when the context cannot be used, with the script
// exception already raised, so callers must test the result.
IDrawSettings* DrawSurfaceWrapper::GetSettings()
{
    IDrawSurface* surface = Usable();
    return surface ? surface->GetSettings() : nullptr;
}

IDrawPath* DrawSurfaceWrapper::GetPath()
{
    IDrawSurface* surface = Usable();
    return surface ? surface->GetPath() : nullptr;
}

IDrawPatternSelect* DrawSurfaceWrapper::GetSource()
{
    IDrawSurface* surface = Usable();
    return surface ? surface->GetSource() : nullptr;
}

IDrawPatternSelect* DrawSurfaceWrapper::GetMask()
{
    IDrawSurface* surface = Usable();
    return surface ? surface->GetMask() : nullptr;
}

IDrawTransform* DrawSurfaceWrapper::GetTransform()
{
    IDrawSurface* surface = Usable();
    return surface ? surface->GetTransform() : nullptr;
}

IDrawClipping* DrawSurfaceWrapper::GetClipping()
{
    IDrawSurface* surface = Usable();
    return surface ? surface->GetClipping() : nullptr;
}

IDrawFont* DrawSurfaceWrapper::GetFont()
{
    IDrawSurface* surface = Usable();
    return surface ? surface->GetFont() : nullptr;
}

IDrawPatternFactory* DrawSurfaceWrapper::GetPatterns()
{
    IDrawSurface* surface = Usable();
    return surface ? surface->GetPatternFactory() : nullptr;
}

// Asks the surface what the call would cost and charges it in advance. Null means either an
// unusable context or too little work left, and in both cases the caller must not draw.
IDrawSurface* DrawSurfaceWrapper::Affordable(IDrawSurface::EDrawCall call, const IDrawPath::SWork* path,
                                             const char* text)
{
    IDrawSurface* surface = Usable();
    return surface && ChargeDrawWork(surface->MeasureDrawWork(call, path, text)) ? surface : nullptr;
}

void DrawSurfaceWrapper::Paint()
{
    if (IDrawSurface* surface = Affordable(IDrawSurface::EDrawCall::kPaint))
        surface->Paint();
}

void DrawSurfaceWrapper::PaintWithAlpha(double alpha)
{
    // Charged like a plain Paint, so the alpha value does not change the cost.
    if (IDrawSurface* surface = Affordable(IDrawSurface::EDrawCall::kPaint))
        surface->PaintWithAlpha(alpha);
}

void DrawSurfaceWrapper::PaintWithMask()
{
    if (IDrawSurface* surface = Affordable(IDrawSurface::EDrawCall::kMask))
        surface->PaintWithMask();
}

bool DrawSurfaceWrapper::GrowPath(int64_t elements)
{
    // Written as a subtraction because adding a very large element count to m_pathElements could
    // overflow. The count never passes the limit here, so the difference is not negative. With 3
    // elements left, a rectangle (4) is refused and leaves the count alone, while a line (1) is
    // still accepted.
    if (elements <= kMaxPathElements - m_pathElements)
    {
        m_pathElements += elements;
        return true;
    }
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException("Path too long");
    return false;
}

// The common gate of stroke, fill and clip: a usable surface with a path, then fixed limits on the
// path's complexity, then the charge. The limits hold for each call separately, however much work
// the run has left.
IDrawSurface* DrawSurfaceWrapper::Drawable(IDrawSurface::EDrawCall call)
{
    IDrawSurface* surface = Usable();
    IDrawPath* path = surface ? surface->GetPath() : nullptr;
    if (!path)
        return nullptr;
    // A stroke is measured differently from the area inside the path. Fill and clip share the same
    // measure.
    const IDrawPath::SWork work = path->MeasureWork(call == IDrawSurface::EDrawCall::kStroke);
    // Values equal to a limit still pass. A path refused here costs the run nothing, because the
    // charge comes after this test.
    if (work.segments > kMaxDrawSegments || work.rows > kMaxDrawRows || work.rowPairs > kMaxDrawRowPairs)
    {
        if (asIScriptContext* context = asGetActiveContext())
            context->SetException("Path too complex to draw");
        return nullptr;
    }
    return ChargeDrawWork(surface->MeasureDrawWork(call, &work, nullptr)) ? surface : nullptr;
}

void DrawSurfaceWrapper::StrokePath()
{
    if (IDrawSurface* surface = Drawable(IDrawSurface::EDrawCall::kStroke))
        surface->StrokePath();
}

void DrawSurfaceWrapper::FillPath()
{
    if (IDrawSurface* surface = Drawable(IDrawSurface::EDrawCall::kFill))
        surface->FillPath();
}

void DrawSurfaceWrapper::ClipWithPath()
{
    if (IDrawSurface* surface = Drawable(IDrawSurface::EDrawCall::kClip))
        surface->ClipWithPath();
}

void DrawSurfaceWrapper::WriteText(const std::string& text)
{
    // The surface must be usable before its font size can be asked. The size test below is a
    // negated "at most", so a size that is not a number is refused too, which a plain "greater
    // than" would let through.
    IDrawSurface* surface = Usable();
    if (!surface)
        return;
    // Glyphs are rendered whole at their size on the device and kept by the font's cache: none larger than this.
    const char* refused = text.size() > size_t(kMaxTextBytes)                    ? "Text too long to draw"
                          : !(surface->GetDeviceFontSize() <= kMaxTextPixels) ? "Text too large to draw"
                                                                                : nullptr;
    // A null message means that both limits are kept. Refused text is not measured or charged.
    if (refused)
    {
        if (asIScriptContext* context = asGetActiveContext())
            context->SetException(refused);
        return;
    }
    if (ChargeDrawWork(surface->MeasureDrawWork(IDrawSurface::EDrawCall::kText, nullptr, text.c_str())))
        surface->WriteText(text.c_str());
}

void DrawSurfaceWrapper::SaveState()
{
    // Saving and restoring the state are not charged to the drawing work. They need only a usable
    // context.
    if (IDrawSurface* surface = Usable())
        surface->SaveState();
}

void DrawSurfaceWrapper::RestoreState()
{
    if (IDrawSurface* surface = Usable())
        surface->RestoreState();
}

// ---- library

IDrawSurface* SetCurrentScriptDrawSurface(IDrawSurface* surface)
{
    // The previous surface is returned so that the caller can put it back after its render, which
    // lets renders nest. Passing null ends script access to borrowed surfaces. This must happen
    // before the surface is destroyed, since Usable accepts whatever pointer is current.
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
    // A script library built with AS_MAX_PORTABILITY has no native calling conventions, and the
    // registrations here use them throughout. In that case nothing is registered and scripts do
    // not find the namespace.
    if (!e || std::strstr(asGetLibraryOptions(), "AS_MAX_PORTABILITY"))
        return;
    // Registrations go into the engine's current default namespace, so it is set for both steps
    // and then put back to the global one. Otherwise whatever is registered next would land in
    // "Ts::Graphics". The enumerations come first because method declarations and their default
    // arguments name them.
    e->SetDefaultNamespace("Ts::Graphics");
    RegisterEnumerations(e);
    RegisterTypes(e);
    e->SetDefaultNamespace("");
}

}  // namespace Tarsk::Graphics
