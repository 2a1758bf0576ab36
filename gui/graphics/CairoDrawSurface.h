#pragma once
// The draw surface over a cairo context, its path, selectors and patterns, and the surface of a
// paint pass over a native context.

#include <vector>

#include <cairo.h>

#include "gui/graphics/DrawSurface.h"

namespace Tarsk::Graphics
{

class IFontDescription;

class CairoPath : public virtual IDrawPath
{
public:
    // Takes its own reference of the context.
    explicit CairoPath(cairo_t* cr);
    ~CairoPath() override;

    CairoPath(const CairoPath&) = delete;
    CairoPath& operator=(const CairoPath&) = delete;

    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void Arc(double xc, double yc, double radius, double angle1, double angle2) override;
    void ArcNegative(double xc, double yc, double radius, double angle1, double angle2) override;
    void Rectangle(double x, double y, double width, double height) override;
    void RelMoveTo(double dx, double dy) override;
    void RelLineTo(double dx, double dy) override;
    void RelCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    void Text(const char* text) override;
    void NewSubPath() override;
    void Close() override;
    void Clear() override;
    void GetExtents(double& x1, double& y1, double& x2, double& y2) override;
    int64_t CountArcElements(double radius, double angle1, double angle2, bool negative) override;
    SWork MeasureWork(bool stroke) override;

private:
    cairo_t* m_pContext;
};

class CairoDrawSurface;

class CairoPattern : public virtual IDrawPattern
{
public:
    // Takes over the caller's reference of the pattern.
    CairoPattern(CairoDrawSurface* surface, cairo_pattern_t* pattern);
    ~CairoPattern() override;

    CairoPattern(const CairoPattern&) = delete;
    CairoPattern& operator=(const CairoPattern&) = delete;

    void SelectAsSource() override;
    void SelectAsMask() override;
    void SetExtend(int32_t extend) override;
    void SetFilter(int32_t filter) override;

    cairo_pattern_t* GetPattern() const { return m_pPattern; }

protected:
    CairoDrawSurface* m_pSurface;
    cairo_pattern_t* m_pPattern;
};

class CairoGradientPattern : public CairoPattern, public virtual IGradientDrawPattern
{
public:
    CairoGradientPattern(CairoDrawSurface* surface, cairo_pattern_t* pattern) : CairoPattern(surface, pattern) {}

    void AddColorStopRGB(double offset, double r, double g, double b) override;
    void AddColorStopRGBA(double offset, double r, double g, double b, double a) override;
};

class CairoDrawSurface : public virtual IDrawSurface,
                         public virtual IDrawSettings,
                         public virtual IDrawTransform,
                         public virtual IDrawClipping,
                         public virtual IDrawFont,
                         public virtual IDrawPatternFactory
{
public:
    // Takes its own reference of the context; the caller keeps and later drops its own.
    explicit CairoDrawSurface(cairo_t* cr);
    ~CairoDrawSurface() override;

    CairoDrawSurface(const CairoDrawSurface&) = delete;
    CairoDrawSurface& operator=(const CairoDrawSurface&) = delete;

    // IDynamicObject
    void* GetInterface(const char* interfaceId) override;
    const void* GetConstInterface(const char* interfaceId) const override;

    // IDrawSurface
    IDrawSettings* GetSettings() override { return this; }
    IDrawPath* GetPath() override { return &m_Path; }
    IDrawPatternSelect* GetSource() override { return &m_SourceSelector; }
    IDrawPatternSelect* GetMask() override { return &m_MaskSelector; }
    IDrawTransform* GetTransform() override { return this; }
    IDrawClipping* GetClipping() override { return this; }
    IDrawFont* GetFont() override { return this; }
    IDrawPatternFactory* GetPatternFactory() override { return this; }
    void Paint() override;
    void PaintWithAlpha(double alpha) override;
    void PaintWithMask() override;
    void StrokePath() override;
    void FillPath() override;
    void ClipWithPath() override;
    void WriteText(const char* text) override;
    void SaveState() override;
    void RestoreState() override;
    void PushGroup() override;
    IDrawPattern* PopGroup() override;
    void ShowPage() override;
    void Flush() override;
    void MarkDirty() override;
    int64_t MeasureDrawWork(EDrawCall call, const IDrawPath::SWork* path, const char* text) override;
    double GetDeviceFontSize() override;

    // IDrawSettings
    void SetAntialias(int32_t antialias) override;
    void SetOperator(int32_t op) override;
    void SetFillRule(int32_t fillRule) override;
    void SetTolerance(double tolerance) override;
    void SetLineWidth(double width) override;
    void SetLineCap(int32_t lineCap) override;
    void SetLineJoin(int32_t lineJoin) override;
    void SetDash(const double* dashes, int32_t count, double offset) override;

    // IDrawTransform
    void Translate(double x, double y) override;
    void Scale(double sx, double sy) override;
    void Rotate(double degrees) override;

    // IDrawPatternFactory
    IDrawPattern* NewRGB(double r, double g, double b) override;
    IDrawPattern* NewRGBA(double r, double g, double b, double a) override;
    IDrawPattern* NewBitmapPattern(const IBitmap* bitmap, double x, double y) override;
    IGradientDrawPattern* NewLinearGradient(double x0, double y0, double x1, double y1) override;
    IGradientDrawPattern* NewRadialGradient(double cx0, double cy0, double radius0, double cx1, double cy1,
                                            double radius1) override;

    // IDrawFont
    void GetTextExtents(const char* text, int32_t mode, double& x, double& y, double& width, double& height) override;
    void GetTextSize(const char* text, int32_t mode, double& width, double& height) override;
    void SelectFontFace(const char* family, int32_t slant, int32_t weight) override;
    void SetFontSize(double size) override;
    void SetNativeFont(TNativeFont font) override;
    void SetFont(const IFont* font) override;

    // IDrawClipping
    void GetClipExtents(double& x, double& y, double& width, double& height) override;
    void ReservedClipOperation() override {}
    bool IsInClip(double x, double y) override;

    cairo_t* GetContext() const { return m_pContext; }
    // Makes the pattern the mask (one more reference taken); null clears it.
    void SetMaskPattern(cairo_pattern_t* pattern);
    cairo_pattern_t* GetMaskPattern() const { return m_pMaskPattern; }
    // A source was just set: cairo keeps it in the user space then in effect, whatever the transformation is
    // when it is drawn, and so does the measure of the work drawing it takes.
    void NoteSourceSet();

protected:
    // Drops the surface's own context reference (flushing first); the parts keep theirs until deletion.
    void DropContext();

private:
    class CairoMaskPatternSelector : public virtual IDrawPatternSelect
    {
    public:
        explicit CairoMaskPatternSelector(CairoDrawSurface* surface) : m_pSurface(surface) {}
        void SetRGB(double r, double g, double b) override;
        void SetRGBA(double r, double g, double b, double a) override;
        void SetBitmap(const IBitmap* bitmap, int32_t extend, int32_t filter, double x, double y) override;

    private:
        CairoDrawSurface* m_pSurface;
    };

    class CairoSourcePatternSelector : public virtual IDrawPatternSelect
    {
    public:
        CairoSourcePatternSelector(cairo_t* cr, CairoDrawSurface* surface);
        ~CairoSourcePatternSelector() override;
        CairoSourcePatternSelector(const CairoSourcePatternSelector&) = delete;
        CairoSourcePatternSelector& operator=(const CairoSourcePatternSelector&) = delete;
        void SetRGB(double r, double g, double b) override;
        void SetRGBA(double r, double g, double b, double a) override;
        void SetBitmap(const IBitmap* bitmap, int32_t extend, int32_t filter, double x, double y) override;

    private:
        cairo_t* m_pContext;
        CairoDrawSurface* m_pSurface;
    };

    // The transformation in effect when the current source was set; unknown for one set before this surface
    // was made (its work is then measured at the worst its filter can do).
    struct SSourceSpace
    {
        cairo_matrix_t userToDevice;
        bool known;
    };

    void ApplyFont(TNativeFont font, const IFontDescription& description);

    enum EStackEntry : char
    {
        kSavedState,
        kGroup
    };

    cairo_t* m_pContext;
    CairoPath m_Path;
    cairo_pattern_t* m_pMaskPattern = nullptr;
    IBitmap* m_pTargetBitmap = nullptr;
    CairoMaskPatternSelector m_MaskSelector;
    CairoSourcePatternSelector m_SourceSelector;
    std::vector<EStackEntry> m_StateStack;
    SSourceSpace m_SourceSpace{{1, 0, 0, 1, 0, 0}, false};
    std::vector<SSourceSpace> m_SavedSourceSpaces;  // one for each entry of the state stack
};

class CAdaptedCairoSurface : public CairoDrawSurface, public virtual IAdaptedDrawSurface
{
public:
    CAdaptedCairoSurface(cairo_t* cr, TNativeContext context) : CairoDrawSurface(cr), m_pNativeContext(context) {}
    ~CAdaptedCairoSurface() override;

    TNativeContext ReleaseNativeContext() override;

private:
    TNativeContext m_pNativeContext;
};

// Valid cairo enumeration values; others are ignored by the setters, so that a value from a script or
// a skin cannot put the paint pass's context into an error state.
bool IsValidExtend(int32_t extend);
bool IsValidFilter(int32_t filter);

}  // namespace Tarsk::Graphics
