#pragma once
// A parametric figure of two model curves: both are sampled at the same positions t of their x axes; the
// first gives the horizontal coordinate and the second the vertical one. Display only.

#include <cstdint>
#include <vector>

#include "core/Command.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CurveViewer.h"
#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "widgets/ExtraPixels.h"

namespace Tarsk::DataModel::GUIWidgets
{

class CXYCurvesGraphics : public Graphics::C2DGraphicsBase, public virtual IExtraPixels
{
public:
    enum EGraphStyle
    {
        kDots = 0,
        kCurve = 1
    };

    // Both viewers are not owned and must outlive the graphics.
    CXYCurvesGraphics(const Controls::ICurveViewer& xViewer, const Controls::ICurveViewer& yViewer);
    ~CXYCurvesGraphics() override;

    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint&) override { return true; }
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override { return true; }

    void SetColor(const Graphics::CRGBColor& color);
    void SetPenStyle(int32_t style);
    void SetGraphStyle(EGraphStyle style);
    EGraphStyle GetGraphStyle() const { return m_graphStyle; }
    // The samples of t from 0 to 1; drawing takes at most max(1024, 4 × the larger side) of them.
    void SetPositionsCount(int32_t count);
    int32_t GetPositionsCount() const { return m_positionsCount; }
    void SetAntiAlias(bool antiAlias);
    bool IsAntiAlias() const { return m_antiAlias; }

    // From the zoom of each viewer's y configuration, the one that maps the curve's values.
    double GetXExtraPixels() const override;
    double GetYExtraPixels() const override;
    // Also notified on every redraw request, so that whoever publishes the settings refreshes them.
    Core::IEventProvider& GetChangedEvent() const override { return m_changed.GetEvent(); }

private:
    void OnViewerChanged() { Redraw(); }
    void OnRedrawRequest(const Core::C2DRectangle&) { m_changed.Notify(); }

    const Controls::ICurveViewer& m_xViewer;  // not owned
    const Controls::ICurveViewer& m_yViewer;  // not owned
    Graphics::CRGBColor m_color;
    int32_t m_penStyle = 0;
    EGraphStyle m_graphStyle = kDots;
    CExtraPixelsNotifier m_changed;
    bool m_clamp = false;
    bool m_antiAlias = false;
    int32_t m_positionsCount = 1024;
    double m_opacity = 1.0;
    Core::TCommand<CXYCurvesGraphics> m_redrawCommand;
    Core::TArgCommand<CXYCurvesGraphics, const Core::C2DRectangle&> m_redrawRequestCommand;
    std::vector<Core::C2DRealPoint> m_points;  // kept between draws
};

// XY_CURVES_GRAPH: owns one curve viewer per curve and the graphics over both.
class CXYCurvesViewer : public GUI::CLightWidget
{
public:
    CXYCurvesViewer(const IConstCaptureCurve* xCurve, const IConstCaptureCurve* yCurve);
    ~CXYCurvesViewer() override;

    Graphics::I2DGraphics* GetGraphics() override { return &m_graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_graphics; }

    Controls::CCurveViewer& GetXCurveViewer() { return m_xViewer; }
    Controls::CCurveViewer& GetYCurveViewer() { return m_yViewer; }
    CXYCurvesGraphics& GetXYCurvesGraphics() { return m_graphics; }

private:
    Controls::CCurveViewer m_xViewer;
    Controls::CCurveViewer m_yViewer;
    CXYCurvesGraphics m_graphics;
};

}  // namespace Tarsk::DataModel::GUIWidgets
