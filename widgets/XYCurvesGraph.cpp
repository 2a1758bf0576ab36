/*
 * Plots two curves against each other: a shared input t runs from 0 to 1, the x viewer's value at
 * t gives the horizontal place and the y viewer's value the vertical one. Draw samples both into
 * m_points and then strokes line segments or fills small squares. Changes in the viewers reach the
 * graphics through commands registered in the constructor, so both viewers must outlive it.
 * CXYCurvesViewer holds the viewers and the graphics together as one widget.
 */
#include "widgets/XYCurvesGraph.h"

#include <cmath>

#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/DrawUtils.h"

namespace Tarsk::DataModel::GUIWidgets
{

namespace
{

constexpr int32_t kNoAntialias = 1;
constexpr int32_t kAntialiasGood = 5;

bool IsFinite(const Core::C2DRealPoint& point) { return std::isfinite(point.x) && std::isfinite(point.y); }

}  // namespace

CXYCurvesGraphics::CXYCurvesGraphics(const Controls::ICurveViewer& xViewer, const Controls::ICurveViewer& yViewer)
    : m_xViewer(xViewer),
      m_yViewer(yViewer),
      m_redrawCommand(this, &CXYCurvesGraphics::OnViewerChanged),
      m_redrawRequestCommand(this, &CXYCurvesGraphics::OnRedrawRequest)
{
    // Zoom and size are what GetXExtraPixels and GetYExtraPixels are computed from, so m_changed
    // follows these three events.
    m_changed.Follow(m_xViewer.GetZoomChangedEvent());
    m_changed.Follow(m_yViewer.GetZoomChangedEvent());
    m_changed.Follow(&GetSizeChangedEvent());
    GetRedrawEvent().AddListener(m_redrawRequestCommand);
    m_xViewer.GetChangedEvent()->AddListener(m_redrawCommand);
    m_yViewer.GetChangedEvent()->AddListener(m_redrawCommand);
}

CXYCurvesGraphics::~CXYCurvesGraphics()
{
    // The commands are members of this object, so they must leave the viewers' events before they
    // are destroyed.
    m_xViewer.GetChangedEvent()->RemoveAllListeners(&m_redrawCommand);
    m_yViewer.GetChangedEvent()->RemoveAllListeners(&m_redrawCommand);
    GetRedrawEvent().RemoveAllListeners(&m_redrawRequestCommand);
    m_changed.StopFollowing();
}

bool CXYCurvesGraphics::SetOpacity(double opacity)
{
    m_opacity = opacity;
    return true;
}

void CXYCurvesGraphics::SetColor(const Graphics::CRGBColor& color)
{
    // An unchanged value causes no repaint; the setters below follow the same pattern.
    if (color == m_color)
        return;
    m_color = color;
    Redraw();
}

void CXYCurvesGraphics::SetPenStyle(int32_t style)
{
    if (style == m_penStyle)
        return;
    m_penStyle = style;
    Redraw();
}

void CXYCurvesGraphics::SetGraphStyle(EGraphStyle style)
{
    if (style == m_graphStyle)
        return;
    m_graphStyle = style;
    Redraw();
}

void CXYCurvesGraphics::SetPositionsCount(int32_t count)
{
    if (count == m_positionsCount)
        return;
    // Stored as given, even below 2; Draw applies the limits.
    m_positionsCount = count;
    Redraw();
}

void CXYCurvesGraphics::SetAntiAlias(bool antiAlias)
{
    if (antiAlias == m_antiAlias)
        return;
    m_antiAlias = antiAlias;
    Redraw();
}

double CXYCurvesGraphics::GetXExtraPixels() const
{
    // The x viewer's y zoom is used because that curve's values run along the width.
    return GetExtraPixels(GetSize().width, m_xViewer.GetYConfig().GetZoom());
}

double CXYCurvesGraphics::GetYExtraPixels() const
{
    return GetExtraPixels(GetSize().height, m_yViewer.GetYConfig().GetZoom());
}

void CXYCurvesGraphics::Draw(Graphics::IDrawSurface& surface)
{
    const Core::C2DSize size = GetSize();
    const int32_t longest = size.width > size.height ? size.width : size.height;
    // The longer side sets the limit on the number of samples. Fewer than 2 would make the step
    // below divide by zero, and returning before SaveState leaves the surface's state stack
    // balanced.
    const int32_t n = LimitAxisCount(m_positionsCount, GetAxisWorkLimit(longest));
    if (n < 2 || !m_xViewer.GetCurve() || !m_yViewer.GetCurve())
        return;
    surface.SaveState();
    Graphics::DrawUtils::SetSourceColor(surface, m_color, m_opacity);
    Graphics::DrawUtils::SetPenStyle(surface, m_penStyle);
    surface.GetSettings()->SetAntialias(m_antiAlias ? kAntialiasGood : kNoAntialias);

    // A value at the bottom of a y range lies on the bottom pixel row.
    const double lastX = size.width - 1;
    // For a size of 101 by 51, lastX is 100 and lastY is 50: a y value of 0 lands on row 50, a
    // value of 1 on row 0, and an x value of 0.25 on column 25.
    const double lastY = size.height - 1;
    m_points.resize(size_t(n));
    // With n = 5 the step is 0.25 and t takes 0, 0.25, 0.5, 0.75 and 1. As t is a running sum,
    // rounding can leave the last one slightly off 1 for other counts.
    const double step = 1.0 / (n - 1);
    double t = 0;
    for (int32_t i = 0; i < n; ++i, t += step)
    {
        m_points[size_t(i)].x = float(m_xViewer.GetYPosition(m_clamp, t) * lastX);
        m_points[size_t(i)].y = float(lastY - m_yViewer.GetYPosition(m_clamp, t) * lastY);
    }

    // Points that are not numbers (a curve answering NaN or infinity) are left out.
    Graphics::IDrawPath* path = surface.GetPath();
    if (m_graphStyle == kCurve)
    {
        // Each segment is a path of its own, so a bad point removes just the segments that touch
        // it: if point 2 of 0 to 4 is NaN, 0-1 and 3-4 are still drawn.
        for (size_t i = 1; i < m_points.size(); ++i)
        {
            if (!IsFinite(m_points[i - 1]) || !IsFinite(m_points[i]))
                continue;
            path->Clear();
            path->MoveTo(m_points[i - 1].x, m_points[i - 1].y);
            path->LineTo(m_points[i].x, m_points[i].y);
            surface.StrokePath();
        }
    }
    else
    {
        // The squares, one unit wide and high, are gathered in one path and filled together.
        path->Clear();
        for (const Core::C2DRealPoint& point : m_points)
            if (IsFinite(point))
                path->Rectangle(point.x, point.y, 1, 1);
        surface.FillPath();
    }
    surface.RestoreState();
}

CXYCurvesViewer::CXYCurvesViewer(const IConstCaptureCurve* xCurve, const IConstCaptureCurve* yCurve)
    : m_xViewer(xCurve), m_yViewer(yCurve), m_graphics(m_xViewer, m_yViewer)
{
    // The constructor of m_graphics already calls both viewers, so they have to be declared before
    // it in the class.
    ConnectGraphics();
    SetAcceptsMouse(false);
}

CXYCurvesViewer::~CXYCurvesViewer() { DisconnectGraphics(); }

}  // namespace Tarsk::DataModel::GUIWidgets
