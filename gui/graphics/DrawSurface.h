#pragma once
// The one drawing context of the toolkit and the parts it hands out. Values of enumerations are
// cairo's own; angles are degrees; colour components and alpha run from 0 to 1; text is UTF-8.

#include <cstdint>

#include "core/DynamicObject.h"
#include "gui/graphics/NativeFont.h"

namespace Tarsk::Graphics
{

class IBitmap;
class IFont;
class IDrawPattern;
class IGradientDrawPattern;

class IDrawSettings
{
public:
    virtual void SetAntialias(int32_t antialias) = 0;
    virtual void SetOperator(int32_t op) = 0;
    virtual void SetFillRule(int32_t fillRule) = 0;
    virtual void SetTolerance(double tolerance) = 0;
    virtual void SetLineWidth(double width) = 0;
    virtual void SetLineCap(int32_t lineCap) = 0;
    virtual void SetLineJoin(int32_t lineJoin) = 0;
    virtual void SetDash(const double* dashes, int32_t count, double offset) = 0;
    virtual ~IDrawSettings() {}
};

class IDrawTransform
{
public:
    virtual void Translate(double x, double y) = 0;
    virtual void Scale(double sx, double sy) = 0;
    // Positive angles turn clockwise on the screen; quarter turns are exact.
    virtual void Rotate(double degrees) = 0;
    virtual ~IDrawTransform() {}
};

class IDrawClipping
{
public:
    // In user space: origin and size.
    virtual void GetClipExtents(double& x, double& y, double& width, double& height) = 0;
    virtual void ReservedClipOperation() = 0;
    virtual bool IsInClip(double x, double y) = 0;
    virtual ~IDrawClipping() {}
};

class IDrawFont
{
public:
    // Relative to the pen position on the baseline; mode 1 takes the vertical extent from the font.
    virtual void GetTextExtents(const char* text, int32_t mode, double& x, double& y, double& width,
                                double& height) = 0;
    virtual void GetTextSize(const char* text, int32_t mode, double& width, double& height) = 0;
    // Slant 0 normal, 1 italic, 2 oblique; weight 0 normal, 1 bold.
    virtual void SelectFontFace(const char* family, int32_t slant, int32_t weight) = 0;
    virtual void SetFontSize(double size) = 0;
    virtual void SetNativeFont(TNativeFont font) = 0;
    virtual void SetFont(const IFont* font) = 0;
    virtual ~IDrawFont() {}
};

class IDrawPatternFactory
{
public:
    // New patterns belong to the caller and must not outlive their surface; null when cairo refuses.
    virtual IDrawPattern* NewRGB(double r, double g, double b) = 0;
    virtual IDrawPattern* NewRGBA(double r, double g, double b, double a) = 0;
    // The bitmap's top-left corner lands at (x, y).
    virtual IDrawPattern* NewBitmapPattern(const IBitmap* bitmap, double x, double y) = 0;
    virtual IGradientDrawPattern* NewLinearGradient(double x0, double y0, double x1, double y1) = 0;
    virtual IGradientDrawPattern* NewRadialGradient(double cx0, double cy0, double radius0, double cx1, double cy1,
                                                    double radius1) = 0;
    virtual ~IDrawPatternFactory() {}
};

class IDrawPath
{
public:
    virtual void MoveTo(double x, double y) = 0;
    virtual void LineTo(double x, double y) = 0;
    virtual void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
    virtual void Arc(double xc, double yc, double radius, double angle1, double angle2) = 0;
    virtual void ArcNegative(double xc, double yc, double radius, double angle1, double angle2) = 0;
    virtual void Rectangle(double x, double y, double width, double height) = 0;
    virtual void RelMoveTo(double dx, double dy) = 0;
    virtual void RelLineTo(double dx, double dy) = 0;
    virtual void RelCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) = 0;
    virtual void Text(const char* text) = 0;
    virtual void NewSubPath() = 0;
    virtual void Close() = 0;
    virtual void Clear() = 0;
    // Corners, not a size.
    virtual void GetExtents(double& x1, double& y1, double& x2, double& y2) = 0;
    // Arcs are cut to the turns that draw something: a sweep of more than a full turn keeps the rest of its
    // last turn and one turn, or two when it turns an even number of times (so that an even-odd fill stays
    // as it was). How many elements such an arc adds to the path (the curves that approximate it within
    // the tolerance at the current transformation, and the lines to its start), for callers that bound a
    // path's size before building it.
    virtual int64_t CountArcElements(double radius, double angle1, double angle2, bool negative) = 0;
    // What filling or stroking the path asks of the rasteriser, in the device's pixels, told from the path's
    // elements and their geometry alone, in time linear in their count (nothing is flattened): the segments
    // the curves become at the tolerance (a curve's bound follows its control points' second differences; a
    // stroke adds the pen's vertices its curves turn through); the rows each segment crosses within the
    // clip (widened by the line for a stroke), summed; and for every row the square of the lines and the
    // monotone pieces of curves crossing it, summed, which bounds the work of those crossing one another.
    // Untrusted drawing is bounded by these.
    // Also the device box the path's points lie in (curves' control points included), widened for a stroke
    // by as far as its line and joins reach; empty (left > right) for a path without points.
    struct SWork
    {
        int64_t segments = 0;
        int64_t rows = 0;
        int64_t rowPairs = 0;
        double left = 0;
        double top = 0;
        double right = -1;
        double bottom = -1;
    };
    virtual SWork MeasureWork(bool stroke) = 0;
    virtual ~IDrawPath() {}
};

class IDrawPatternSelect
{
public:
    virtual void SetRGB(double r, double g, double b) = 0;
    virtual void SetRGBA(double r, double g, double b, double a) = 0;
    // The bitmap's point (x, y) lands on the user-space origin.
    virtual void SetBitmap(const IBitmap* bitmap, int32_t extend, int32_t filter, double x, double y) = 0;
    virtual ~IDrawPatternSelect() {}
};

class IDrawPattern
{
public:
    virtual void SelectAsSource() = 0;
    virtual void SelectAsMask() = 0;
    virtual void SetExtend(int32_t extend) = 0;
    virtual void SetFilter(int32_t filter) = 0;
    virtual ~IDrawPattern() {}
};

class IGradientDrawPattern : public virtual IDrawPattern
{
public:
    virtual void AddColorStopRGB(double offset, double r, double g, double b) = 0;
    virtual void AddColorStopRGBA(double offset, double r, double g, double b, double a) = 0;
};

class IDrawSurface : public virtual Runtime::IDynamicObject
{
public:
    // Ids of GetInterface, compared exactly.
    static constexpr const char* kCairoContextId = "{EFF15238-B378-4259-BF2A-958202B7F8A2}";
    static constexpr const char* kNativeContextId = "{C2CE2AC1-241E-42EF-8AE6-A24463B7B392}";
    static constexpr const char* kTargetBitmapId = "{B7124001-4058-4C35-8760-A88EF7DA49C8}";

    // The parts belong to the surface and are never null.
    virtual IDrawSettings* GetSettings() = 0;
    virtual IDrawPath* GetPath() = 0;
    virtual IDrawPatternSelect* GetSource() = 0;
    virtual IDrawPatternSelect* GetMask() = 0;
    virtual IDrawTransform* GetTransform() = 0;
    virtual IDrawClipping* GetClipping() = 0;
    virtual IDrawFont* GetFont() = 0;
    virtual IDrawPatternFactory* GetPatternFactory() = 0;

    virtual void Paint() = 0;
    virtual void PaintWithAlpha(double alpha) = 0;
    // Paints through the surface's mask pattern, or plainly without one.
    virtual void PaintWithMask() = 0;
    // The three keep the path current.
    virtual void StrokePath() = 0;
    virtual void FillPath() = 0;
    virtual void ClipWithPath() = 0;
    virtual void WriteText(const char* text) = 0;
    virtual void SaveState() = 0;
    virtual void RestoreState() = 0;
    virtual void PushGroup() = 0;
    virtual IDrawPattern* PopGroup() = 0;
    virtual void ShowPage() = 0;
    virtual void Flush() = 0;
    virtual void MarkDirty() = 0;

    // What one drawing call asks of the compositor, told before anything is drawn from what the call is, in
    // time linear in its size: the device pixels it may touch (the clip, narrowed to the path's box for a fill,
    // a stroke or a clip, to the text's box for text, and to a bitmap's own extent where the operator leaves
    // the rest alone), each weighted by what a pixel costs through the source pattern (and the mask pattern
    // for kMask): nothing more for a colour, the samples of its filter at the scale it is drawn at for a bitmap,
    // the colour stops for a gradient; plus what the call costs once (the bitmaps' pixels handed to the
    // compositor, the gradients' stops, the text's glyphs at their size on the device, the path's segments and
    // rows, given in path for the calls that draw one). In units of about a nanosecond of the compositor's work
    // on a current machine, never less than it takes; untrusted drawing is bounded by these.
    enum class EDrawCall
    {
        kPaint,
        kMask,
        kFill,
        kStroke,
        kClip,
        kText,
    };
    virtual int64_t MeasureDrawWork(EDrawCall call, const IDrawPath::SWork* path, const char* text) = 0;
    // How high the current font's em square is on the device, in pixels.
    virtual double GetDeviceFontSize() = 0;
};

// A surface over a paint pass's native context.
class IAdaptedDrawSurface : public virtual IDrawSurface
{
public:
    // Flushes and lets go of the cairo context; afterwards only the deletion may be called.
    virtual TNativeContext ReleaseNativeContext() = 0;
};

}  // namespace Tarsk::Graphics
