#pragma once
// A model curve drawn through the two axes of a curve viewer: as a line, as bars from the y axis's
// default value or as an area filled down to it; and the grid of the same axes. Display only.

#include <cstdint>

#include "core/Command.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CurveViewer.h"
#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "widgets/ExtraPixels.h"
#include "widgets/Grid.h"

namespace Tarsk::DataModel::GUIWidgets
{

class CCurveGraphics : public Graphics::C2DGraphicsBase, public virtual IExtraPixels
{
public:
    enum EGraphStyle
    {
        kCurve = 0,
        kBarGraph = 1,
        kFilled = 2
    };

    // The viewer is not owned and must outlive the graphics.
    explicit CCurveGraphics(const Controls::ICurveViewer& viewer);
    ~CCurveGraphics() override;

    void Draw(Graphics::IDrawSurface& surface) override;
    // Between the curve and the default value's level for bars and areas; within two pixels of the
    // curve for a line. Follows the orientation.
    bool HitTest(const Core::C2DPoint& point) override;
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override { return true; }

    void SetColor(const Graphics::CRGBColor& color);
    void SetPenStyle(int32_t style);
    void SetGraphStyle(int32_t style);
    // Samples per pixel along a continuous x axis.
    void SetSampleRate(float rate);
    void SetAntiAlias(bool antiAlias);
    bool GetAntiAlias() const { return m_antiAlias; }
    void SetLineWidth(float width);

    double GetXExtraPixels() const override;
    double GetYExtraPixels() const override;
    Core::IEventProvider& GetChangedEvent() const override { return m_extraPixels.GetEvent(); }

private:
    struct SSampling;
    // The y position at an x position; infinities and NaN moved outside the visible range.
    double Position(double xPosition) const;
    double DefaultLevel() const;
    bool GetSampling(SSampling& sampling) const;
    void DrawLine(Graphics::IDrawSurface& surface, const SSampling& s, bool filled);
    void DrawBars(Graphics::IDrawSurface& surface, const SSampling& s);
    void OnViewerChanged() { Redraw(); }

    const Controls::ICurveViewer& m_viewer;  // not owned
    Graphics::CRGBColor m_color;
    int32_t m_penStyle = 0;
    int32_t m_graphStyle = kCurve;
    CExtraPixelsNotifier m_extraPixels;
    float m_sampleRate = 1.0f;
    double m_opacity = 1.0;
    bool m_antiAlias = false;
    float m_lineWidth = 1.0f;
    Core::TCommand<CCurveGraphics> m_redrawCommand;
};

// CURVE_GRAPH: owns the curve viewer (over the skin's placeholder curve until the element handler
// connects the real one) and the curve graphics.
class CGUICurveViewer : public GUI::CLightWidget
{
public:
    explicit CGUICurveViewer(const IConstCaptureCurve* curve);
    ~CGUICurveViewer() override;

    Graphics::I2DGraphics* GetGraphics() override { return &m_graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_graphics; }

    Controls::CCurveViewer& GetCurveViewer() { return m_viewer; }
    CCurveGraphics& GetCurveGraphics() { return m_graphics; }

private:
    Controls::CCurveViewer m_viewer;
    CCurveGraphics m_graphics;
};

// CURVE_GRID: the grid of a curve's two axes; turns with the viewer's orientation.
class CGUICurveGridViewer : public GUI::CLightWidget
{
public:
    explicit CGUICurveGridViewer(const IConstCaptureCurve* curve);
    ~CGUICurveGridViewer() override;

    Graphics::I2DGraphics* GetGraphics() override { return &m_graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_graphics; }

    Controls::CCurveViewer& GetCurveViewer() { return m_viewer; }
    CGridGraphics& GetGridGraphics() { return m_graphics; }

private:
    void OnViewerChanged() { m_graphics.SetVertical(m_viewer.IsVertical()); }

    Controls::CCurveViewer m_viewer;
    CGridGraphics m_graphics;
    Core::TCommand<CGUICurveGridViewer> m_orientationCommand;
};

}  // namespace Tarsk::DataModel::GUIWidgets
