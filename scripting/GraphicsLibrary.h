#pragma once
// The script library "Ts::Graphics": draw surfaces and bitmaps for scripts. A script canvas draws by
// running its render script while its surface is the current script draw surface.

#include <cstdint>
#include <string>

#include "scripting/ScriptMemoryBudget.h"
#include "core/Ownership.h"
#include "gui/graphics/DrawSurface.h"

namespace AngelScript
{
class asIScriptEngine;
}

namespace Tarsk::Graphics
{

// Stores the surface that GetCurrentContext hands to scripts (not owned) and returns the previous one, so
// that nested renders restore each other's surface.
IDrawSurface* SetCurrentScriptDrawSurface(IDrawSurface* surface);
IDrawSurface* GetCurrentScriptDrawSurface();

// Registers the library on an engine; at most once per engine. Registers nothing when the AngelScript
// library cannot make native calls ("AS_MAX_PORTABILITY").
void RegisterGraphicsLibrary(AngelScript::asIScriptEngine* engine);

class DrawSurfaceWrapper;

// Script objects of the library. Each has a plain count that starts at 1 (scripts run on the user-interface
// thread) and deletes what it owns, then itself, when the count reaches 0.

// Script type Bitmap: owns its bitmap.
class BitmapWrapper
{
public:
    // The pixels count against the budget of the scripts that made the bitmap (none: uncounted) until the
    // bitmap goes.
    explicit BitmapWrapper(IBitmap* bitmap, AngelScriptEngine::CScriptMemoryBudget* budget = nullptr,
                           size_t bytes = 0)
        : m_bitmap(bitmap), m_budget(budget), m_bytes(bytes)
    {
        if (m_budget)
            m_budget->Charge(m_bytes);
    }
    BitmapWrapper(const BitmapWrapper&) = delete;
    BitmapWrapper& operator=(const BitmapWrapper&) = delete;

    void AddRef() { ++m_count; }
    void Release();
    int32_t GetRefCount() const { return m_count; }

    IBitmap* GetBitmap() const { return m_bitmap; }
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    // A context drawing into the bitmap's pixels, null when the bitmap gives no surface. The bitmap must
    // outlive it.
    DrawSurfaceWrapper* BuildContext();

private:
    ~BitmapWrapper();

    IBitmap* m_bitmap;
    AngelScriptEngine::CScriptMemoryBudget* m_budget;
    size_t m_bytes;
    int32_t m_count = 1;
};

// Script type DrawPattern: owns its pattern, and holds the context whose surface made it, since the pattern
// acts on that surface.
class DrawPatternWrapper
{
public:
    DrawPatternWrapper(IDrawPattern* pattern, DrawSurfaceWrapper* context);
    DrawPatternWrapper(const DrawPatternWrapper&) = delete;
    DrawPatternWrapper& operator=(const DrawPatternWrapper&) = delete;

    void AddRef() { ++m_count; }
    void Release();
    int32_t GetRefCount() const { return m_count; }

    virtual void SelectAsSource();
    virtual void SelectAsMask();
    virtual void SetExtend(int32_t extend);
    virtual void SetFilter(int32_t filter);

protected:
    virtual ~DrawPatternWrapper();
    // The pattern while its surface can be drawn on; otherwise raises a script exception and gives null.
    IDrawPattern* Usable();

    IDrawPattern* m_pattern;
    DrawSurfaceWrapper* m_context;
    int32_t m_count = 1;
};

// Script type GradientDrawPattern: the same pattern seen as a gradient for its colour stops.
class GradientDrawPatternWrapper : public DrawPatternWrapper
{
public:
    GradientDrawPatternWrapper(IGradientDrawPattern* gradient, DrawSurfaceWrapper* context);

    // The compositor looks through a gradient's stops for every pixel drawn: a gradient holds at most this
    // many (a script exception past them).
    static constexpr int32_t kMaxColorStops = 1024;

    void AddColorStopRGB(double offset, double r, double g, double b);
    void AddColorStopRGBA(double offset, double r, double g, double b, double a);

private:
    // Counts a stop more: false (a script exception past the bound) when it is not added.
    bool AddStop();

    IGradientDrawPattern* m_gradient;
    int32_t m_stops = 0;
};

// Script type Context: a surface, owned (built on a bitmap) or borrowed (the current script draw surface).
// A borrowed surface lives for one paint pass, so the context draws only while its surface is the current
// script draw surface; used later it raises a script exception.
//
// Scripts come from skins: a path may hold kMaxPathElements elements (an arc counts the curves it becomes,
// its sweep cut to the turns that draw), and filling, stroking or clipping with one is refused (a script
// exception) when it asks the rasteriser more than the bounds below, which keep one such call well under a
// second however large the path's curves or however it crosses itself. The work is told from the path's
// elements and their geometry before anything of it is drawn, never by flattening it: the script's own
// time bound cannot stop a call into the rasteriser once it has started.
//
// For the same reason every call that draws (paints, masks, fills, strokes, clips, text, and making, loading
// and saving bitmaps) is measured before it is made, from what it is (IDrawSurface::MeasureDrawWork: the
// pixels it touches through its source's and mask's filters at their scale, their gradients' stops, its
// glyphs at their size), and charged to the run's drawing work (CScriptBudget::kMaxRunDrawWork); past it the
// call is refused with the script exception "Drawing too costly for one run". Text is drawn kMaxTextBytes at a
// time, its glyphs at most kMaxTextPixels high on the device.
class DrawSurfaceWrapper
{
public:
    static constexpr int64_t kMaxPathElements = 65536;
    static constexpr int64_t kMaxDrawSegments = 262144;
    static constexpr int64_t kMaxDrawRows = 1000000;
    static constexpr int64_t kMaxDrawRowPairs = 500000000;
    static constexpr int64_t kMaxTextBytes = 4096;
    static constexpr double kMaxTextPixels = 256;

    // What scripts see of the surface's parts (settings, path, selectors, transform, font, pattern factory):
    // a part of this context, so that every use can check the context first. Scripts reach them only by
    // reference and cannot keep them.
    struct SPart
    {
        DrawSurfaceWrapper* context;
    };

    DrawSurfaceWrapper(IDrawSurface* surface, bool owned) : m_surface(surface, owned) {}
    DrawSurfaceWrapper(const DrawSurfaceWrapper&) = delete;
    DrawSurfaceWrapper& operator=(const DrawSurfaceWrapper&) = delete;

    void AddRef() { ++m_count; }
    void Release();
    int32_t GetRefCount() const { return m_count; }
    IDrawSurface* GetSurface() { return m_surface.Get(); }
    bool IsOwned() const { return m_surface.IsOwned(); }
    // The surface while it can be drawn on; otherwise raises a script exception and gives null.
    IDrawSurface* Usable();

    virtual IDrawSettings* GetSettings();
    virtual IDrawPath* GetPath();
    virtual IDrawPatternSelect* GetSource();
    virtual IDrawPatternSelect* GetMask();
    virtual IDrawTransform* GetTransform();
    virtual IDrawClipping* GetClipping();
    virtual IDrawFont* GetFont();
    virtual IDrawPatternFactory* GetPatterns();
    virtual void Paint();
    virtual void PaintWithAlpha(double alpha);
    virtual void PaintWithMask();
    virtual void StrokePath();
    virtual void FillPath();
    virtual void ClipWithPath();
    virtual void WriteText(const std::string& text);
    virtual void SaveState();
    virtual void RestoreState();

    // Counts elements added to the path (a script exception, and false, past the bound); Clear starts again.
    bool GrowPath(int64_t elements);
    void ClearPath() { m_pathElements = 0; }

    SPart m_settingsPart{this};
    SPart m_pathPart{this};
    SPart m_sourcePart{this};
    SPart m_maskPart{this};
    SPart m_transformPart{this};
    SPart m_fontPart{this};
    SPart m_patternsPart{this};

protected:
    virtual ~DrawSurfaceWrapper() = default;

private:
    // The surface when drawing its path stays within the bounds and the run's drawing work; otherwise a script
    // exception and null.
    IDrawSurface* Drawable(IDrawSurface::EDrawCall call);
    // The surface when the call's work fits what the run's drawing has left (charged); otherwise a script
    // exception and null.
    IDrawSurface* Affordable(IDrawSurface::EDrawCall call, const IDrawPath::SWork* path = nullptr,
                             const char* text = nullptr);

    Core::TOwnership<IDrawSurface> m_surface;
    int32_t m_count = 1;
    int64_t m_pathElements = 0;
};

}  // namespace Tarsk::Graphics
