#pragma once
// 3-D objects that show model data in axis positions (0 .. 1 per axis for the usual configuration):
// a coloured surface of a model surface, a grid through the axes' default point, and the trajectory
// of two model curves over a common parameter.

#include <array>
#include <cstdint>
#include <vector>

#include "datamodel/CurveViewer.h"
#include "datamodel/ParamViewerConfig.h"
#include "datamodel/SurfaceViewer.h"
#include "gui/graphics/Color.h"
#include "gui/graphics/HSVColorRange.h"
#include "gui/opengl/3DObjects.h"

namespace Tarsk::DataModel::GUIWidgets
{

enum E3DDrawStyle : int32_t
{
    DrawStylePoints = 0,
    DrawStyleWireframe = 1,
    DrawStyleSolid = 2,  // also any other value
};

// The surface's z positions as quads coloured from the low to the high colour (HSV interpolation).
class C3DColorSurface : public Tarsk::GUI::OpenGL::C3DObjectBase
{
public:
    // The surface is not owned and must outlive the object.
    explicit C3DColorSurface(const IConstCaptureSurface* pSurface);
    ~C3DColorSurface() override;

    void DrawObject() override;

    void SetLowColor(uint8_t red, uint8_t green, uint8_t blue);
    void SetHighColor(uint8_t red, uint8_t green, uint8_t blue);
    void SetDrawStyle(int32_t style);
    int32_t GetDrawStyle() const { return m_DrawStyle; }
    Controls::CSurfaceViewer& GetSurfaceViewer() { return m_SurfaceViewer; }

    // More samples per axis than this are taken over the same range with this many.
    static constexpr int32_t kMaxSamplesPerAxis = 1024;

private:
    Controls::CSurfaceViewer m_SurfaceViewer;
    Tarsk::Graphics::CRGBColor m_LowColor{0, 0, 0};
    Tarsk::Graphics::CRGBColor m_HighColor{255, 255, 255};
    int32_t m_DrawStyle = DrawStyleSolid;
    Tarsk::Graphics::CHSVColorRange m_ColorRange;
    // The previous column's values, carried into the next column's quads.
    std::vector<double> m_ZRow;
    std::vector<std::array<double, 3>> m_ColorRow;
};

// Three planes of lines through the axes' default point, one line per position step.
class C3DGrid : public Tarsk::GUI::OpenGL::C3DObjectBase
{
public:
    // The descriptors are not owned and must outlive the object.
    C3DGrid(const Objects::IConstParamInfo* pX, const Objects::IConstParamInfo* pY, const Objects::IConstParamInfo* pZ);
    ~C3DGrid() override;

    void DrawObject() override;

    Controls::CParamViewerConfig& GetXConfig() { return m_XConfig; }
    Controls::CParamViewerConfig& GetYConfig() { return m_YConfig; }
    Controls::CParamViewerConfig& GetZConfig() { return m_ZConfig; }
    void SetColor(uint8_t red, uint8_t green, uint8_t blue);

    // More steps than this between an axis's ends are drawn with this many, over the same range.
    static constexpr int32_t kMaxDivisions = 4096;
    // The most lines drawn in one direction from the default position on one axis.
    static constexpr int32_t kMaxLinesPerRun = kMaxDivisions + 1;

private:
    Controls::CParamViewerConfig m_XConfig;
    Controls::CParamViewerConfig m_YConfig;
    Controls::CParamViewerConfig m_ZConfig;
    Tarsk::Graphics::CRGBColor m_Color{225, 225, 225};
};

// The point (x curve at a, y curve at b, (a + b) / 2) for a and b running over their curves' x ranges
// together, as a line and as a half-transparent ribbon down to the axis line through the curves'
// default point.
class C3DXYZCurves : public Tarsk::GUI::OpenGL::C3DObjectBase
{
public:
    // The curves are not owned and must outlive the object.
    C3DXYZCurves(const IConstCaptureCurve* pXCurve, const IConstCaptureCurve* pYCurve);
    ~C3DXYZCurves() override;

    void DrawObject() override;

    Controls::CCurveViewer& GetXCurveViewer() { return m_XViewer; }
    Controls::CCurveViewer& GetYCurveViewer() { return m_YViewer; }
    void SetColor(uint8_t red, uint8_t green, uint8_t blue);
    const Tarsk::Graphics::CRGBColor& GetColor() const { return m_Color; }
    void SetPositionsCount(int32_t count);
    int32_t GetPositionsCount() const { return m_PositionsCount; }

    // A larger positions count is drawn with this many points.
    static constexpr int32_t kMaxDrawnPositions = 65536;

private:
    Controls::CCurveViewer m_XViewer;
    Controls::CCurveViewer m_YViewer;
    Tarsk::Graphics::CRGBColor m_Color{0, 0, 0};
    int32_t m_PositionsCount = 1024;
};

}  // namespace Tarsk::DataModel::GUIWidgets
