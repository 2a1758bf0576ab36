/*
 * Draws a curve as a line, a filled area or bars, and tests points against it. Draw asks
 * GetSampling how many points to evaluate and how far apart, turns the surface into a frame where
 * x follows the curve and y grows with the value, then hands over to DrawLine or DrawBars. HitTest
 * works out the same geometry in pixel rows without the surface. Curve positions and the default
 * level pass through ReplaceNonFinite, so that infinities and NaN never reach the path. The
 * viewers at the end connect these graphics, or a grid, to a curve.
 */
#include "widgets/CurveGraph.h"

#include <cmath>

#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/DrawUtils.h"

namespace Tarsk::DataModel::GUIWidgets
{

namespace
{

constexpr int32_t kAntialiasNone = 1;
constexpr int32_t kAntialiasBest = 6;

// Stores the value and tells whether it differed, so that the setters redraw only on a real
// change.
template <class T>
bool Change(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// Outside the visible range: above the top for +∞, below the bottom for −∞ and NaN.
double ReplaceNonFinite(double position)
{
    if (std::isfinite(position))
        return position;
    // A comparison with NaN is false, so NaN takes the same branch as minus infinity.
    return position > 0 ? 2.0 : -1.0;
}

}  // namespace

// How the x axis is sampled, in the graph's own orientation: "along" runs with the curve's x axis.
struct CCurveGraphics::SSampling
{
    int32_t count;
    // Distance between samples in pixels, not necessarily whole.
    double spacing;
    int32_t along;
    double lastX;  // along - 1
    double lastY;  // across - 1
};

CCurveGraphics::CCurveGraphics(const Controls::ICurveViewer& viewer)
    : m_viewer(viewer), m_redrawCommand(this, &CCurveGraphics::OnViewerChanged)
{
    // The extra pixels depend on both the size and the zoom, so both events are followed; the
    // destructor ends this.
    m_extraPixels.Follow(m_viewer.GetZoomChangedEvent());
    m_extraPixels.Follow(&GetSizeChangedEvent());
    m_viewer.GetChangedEvent()->AddListener(m_redrawCommand);
}

CCurveGraphics::~CCurveGraphics()
{
    m_viewer.GetChangedEvent()->RemoveAllListeners(&m_redrawCommand);
    m_extraPixels.StopFollowing();
}

bool CCurveGraphics::SetOpacity(double opacity)
{
    // Requests no redraw; the next Draw picks the value up.
    m_opacity = opacity;
    return true;
}

void CCurveGraphics::SetColor(const Graphics::CRGBColor& color)
{
    if (Change(m_color, color))
        Redraw();
}

void CCurveGraphics::SetPenStyle(int32_t style)
{
    if (Change(m_penStyle, style))
        Redraw();
}

void CCurveGraphics::SetGraphStyle(int32_t style)
{
    if (Change(m_graphStyle, style))
        Redraw();
}

void CCurveGraphics::SetSampleRate(float rate)
{
    // Compared bit for bit in effect: a NaN rate is stored once and does not redraw again.
    if (m_sampleRate == rate || (rate != rate && m_sampleRate != m_sampleRate))
        return;
    m_sampleRate = rate;
    Redraw();
}

void CCurveGraphics::SetAntiAlias(bool antiAlias)
{
    if (Change(m_antiAlias, antiAlias))
        Redraw();
}

void CCurveGraphics::SetLineWidth(float width)
{
    // NaN never equals itself, so without the second test a NaN width would redraw on every call.
    if (m_lineWidth == width || (width != width && m_lineWidth != m_lineWidth))
        return;
    m_lineWidth = width;
    Redraw();
}

double CCurveGraphics::GetXExtraPixels() const
{
    return GetExtraPixels(GetSize().width, m_viewer.GetXConfig().GetZoom());
}

double CCurveGraphics::GetYExtraPixels() const
{
    return GetExtraPixels(GetSize().height, m_viewer.GetYConfig().GetZoom());
}

double CCurveGraphics::Position(double xPosition) const
{
    return ReplaceNonFinite(m_viewer.GetYPosition(false, xPosition));
}

double CCurveGraphics::DefaultLevel() const
{
    return ReplaceNonFinite(m_viewer.GetYConfig().GetDefaultPosition(false));
}

// Returns false when there is nothing to draw; the sampling may then be partly filled and must not
// be used.
bool CCurveGraphics::GetSampling(SSampling& sampling) const
{
    const Core::C2DSize size = GetSize();
    if (size.width < 1 || size.height < 1)
        return false;
    const bool vertical = m_viewer.IsVertical();
    sampling.along = vertical ? size.height : size.width;
    const int32_t across = vertical ? size.width : size.height;
    sampling.lastX = sampling.along - 1;
    sampling.lastY = across - 1;

    // No more evaluations than the work limit of the axis, whatever count or rate the markup asked: one
    // sample fewer, so that the point that may end the line on the right edge stays within it.
    const int32_t maxCount = GetAxisWorkLimit(sampling.along) - 1;
    const double positions = m_viewer.GetXConfig().GetVisiblePositionsCount();
    // A count of -1 marks an axis without discrete positions, which is sampled by rate instead.
    if (std::trunc(positions) != -1)
    {
        const int32_t count = LimitAxisCount(positions, maxCount);
        if (count < 2)
            return false;
        sampling.count = count;
        // The first and last samples fall on the end pixels: 5 positions over 101 pixels are 25
        // apart.
        sampling.spacing = double(sampling.along - 1) / (count - 1);
    }
    else
    {
        const float rate = m_sampleRate;
        // Written as a negation so that NaN is refused along with zero and negative rates, before
        // the division below.
        if (!(rate > 0))
            return false;
        if (double(sampling.along) * rate > maxCount)
        {
            // As many samples as allowed, spread over the whole axis.
            sampling.count = maxCount;
            sampling.spacing = sampling.lastX / (maxCount - 1);
        }
        else
        {
            // The rate is in samples per pixel: 0.5 over 100 pixels gives 50 samples 2 apart, the
            // last at 98. DrawLine then adds the end point at 99.
            sampling.count = int32_t(float(sampling.along * rate) + 0.5f);
            sampling.spacing = 1.0 / rate;
        }
    }
    // A one-pixel axis with discrete positions gives a spacing of 0, with which the loop in
    // DrawBars would never advance.
    return sampling.spacing > 0 && sampling.count >= 2;
}

void CCurveGraphics::Draw(Graphics::IDrawSurface& surface)
{
    SSampling sampling;
    if (!GetSampling(sampling))
        return;
    const Core::C2DSize size = GetSize();
    surface.SaveState();
    Graphics::DrawUtils::SetSourceColor(surface, m_color, m_opacity);
    Graphics::DrawUtils::SetPenStyle(surface, m_penStyle);
    surface.GetSettings()->SetLineWidth(m_lineWidth);
    surface.GetSettings()->SetAntialias(m_antiAlias ? kAntialiasBest : kAntialiasNone);

    // The value axis points up from the bottom row (or right from the left column when vertical) and
    // every sample lies on a pixel centre.
    Graphics::IDrawTransform* transform = surface.GetTransform();
    // Together with the flip below, the rotation swaps the axes: x runs down the surface and the
    // value to the right, as HitTest assumes.
    if (m_viewer.IsVertical())
        transform->Rotate(90);
    else
        transform->Translate(0, size.height);
    transform->Scale(1, -1);
    // At a height of 100, level 0 lands at 99.5 and level 99 at 0.5, the centres of the bottom and
    // top rows.
    transform->Translate(0.5, 0.5);

    if (m_graphStyle == kBarGraph)
        DrawBars(surface, sampling);
    else
        DrawLine(surface, sampling, m_graphStyle == kFilled);
    surface.RestoreState();
}

void CCurveGraphics::DrawLine(Graphics::IDrawSurface& surface, const SSampling& s, bool filled)
{
    Graphics::IDrawPath* path = surface.GetPath();
    path->Clear();
    double clipX, clipY, clipWidth, clipHeight;
    surface.GetClipping()->GetClipExtents(clipX, clipY, clipWidth, clipHeight);
    const double base = filled ? DefaultLevel() * s.lastY : 0;
    // A single-pixel axis has a lastX of 0, which must not become a divisor.
    auto toPosition = [&](double x) { return s.lastX > 0 ? x / s.lastX : 0.0; };

    // Samples left of the clip are skipped unevaluated; the line stops one sample past its right edge.
    int32_t i = 0;
    double x = 0;
    // One sample before the clip is kept, so that the line enters from outside: with the clip at
    // 50 and a spacing of 10, drawing starts at 40.
    while (x < clipX - s.spacing && i < s.count)
    {
        ++i;
        x += s.spacing;
    }
    bool started = false;
    double lastX = 0;
    const double right = clipX + clipWidth + s.spacing;
    for (; x < right && i < s.count; ++i, x += s.spacing)
    {
        const double y = Position(toPosition(x)) * s.lastY;
        if (!started)
        {
            if (filled)
            {
                // A filled shape starts on the default level and returns to it before closing, so
                // the area lies between that level and the curve.
                path->MoveTo(x, base);
                path->LineTo(x, y);
            }
            else
                path->MoveTo(x, y);
            started = true;
        }
        else
            path->LineTo(x, y);
        lastX = x;
    }
    if (!started)
        return;
    // Applies only when the samples ran out, not when the clip ended the loop: the line is then
    // carried on to the last pixel. This is the evaluation GetSampling keeps in reserve.
    if (i >= s.count && lastX < s.lastX)
    {
        path->LineTo(s.lastX, Position(1.0) * s.lastY);
        lastX = s.lastX;
    }
    if (filled)
    {
        path->LineTo(lastX, base);
        path->Close();
        surface.FillPath();
    }
    else
        surface.StrokePath();
}

void CCurveGraphics::DrawBars(Graphics::IDrawSurface& surface, const SSampling& s)
{
    Graphics::IDrawPath* path = surface.GetPath();
    double clipX, clipY, clipWidth, clipHeight;
    surface.GetClipping()->GetClipExtents(clipX, clipY, clipWidth, clipHeight);
    const double base = DefaultLevel() * s.lastY;
    int32_t i = 0;
    double x = 0;
    while (x < clipX - s.spacing && i < s.count)
    {
        ++i;
        x += s.spacing;
    }
    double right = clipX + clipWidth + s.spacing;
    // The axis length ends this loop, not the sample count: with 101 pixels and a spacing of 25,
    // the last bar stands at 100.
    if (right > s.along)
        right = s.along;
    for (; x < right; x += s.spacing)
    {
        const double y = Position(s.lastX > 0 ? x / s.lastX : 0.0) * s.lastY;
        // A value on the default level has a bar of no length, so nothing is stroked.
        if (y == base)
            continue;
        path->Clear();
        path->MoveTo(x, base);
        path->LineTo(x, y);
        surface.StrokePath();
    }
}

bool CCurveGraphics::HitTest(const Core::C2DPoint& point)
{
    const Core::C2DSize size = GetSize();
    if (size.width < 1 || size.height < 1)
        return false;
    // In the graph's own frame: u along the curve's x axis, a down from the level of the maximum.
    const bool vertical = m_viewer.IsVertical();
    const int32_t along = vertical ? size.height : size.width;
    const int32_t across = vertical ? size.width : size.height;
    const int32_t u = vertical ? point.y : point.x;
    // Vertical graphs have their maximum at the right edge, so the distance is counted from there.
    const int32_t a = vertical ? across - 1 - point.x : point.y;
    const double lastX = along - 1;
    const double lastY = across - 1;

    const double f = Position(lastX > 0 ? u / lastX : 0.0);
    // With lastY at 99 and a position of 0.75, the curve lies on row 25.
    const int32_t r = TruncateToPixel(lastY * (1 - f) + 0.5);
    // A line accepts four rows around it: for row 25 those are 23 to 26.
    if (m_graphStyle != kBarGraph && m_graphStyle != kFilled)
        return r - 2 <= a && a < r + 2;
    const int32_t rb = TruncateToPixel(lastY * (1 - DefaultLevel()) + 0.5);
    // Filled and bar graphs are hit between curve and default level. With the level on row 50, a
    // curve on row 25 accepts rows 25 to 49, and one on row 70 accepts rows 50 to 70. Gaps between
    // bars count as hits too.
    if (a < rb)
        return a > r - 1;
    return a < r + 1;
}

// The graphics subscribe to m_viewer in their constructor and unsubscribe in their destructor, so
// m_viewer must be built first and destroyed last.
CGUICurveViewer::CGUICurveViewer(const IConstCaptureCurve* curve) : m_viewer(curve), m_graphics(m_viewer)
{
    ConnectGraphics();
    SetAcceptsMouse(false);
}

CGUICurveViewer::~CGUICurveViewer() { DisconnectGraphics(); }

CGUICurveGridViewer::CGUICurveGridViewer(const IConstCaptureCurve* curve)
    : m_viewer(curve),
      m_graphics(&m_viewer.GetXConfig(), &m_viewer.GetYConfig()),
      m_orientationCommand(this, &CGUICurveGridViewer::OnViewerChanged)
{
    // The grid takes the two axis configurations but not the viewer itself, so changes of the
    // viewer are received here.
    m_viewer.GetChangedEvent()->AddListener(m_orientationCommand);
    ConnectGraphics();
    SetAcceptsMouse(false);
}

CGUICurveGridViewer::~CGUICurveGridViewer()
{
    DisconnectGraphics();
    // The command is registered with the viewer by address, so it is removed before either member
    // is destroyed.
    m_viewer.GetChangedEvent()->RemoveAllListeners(&m_orientationCommand);
}

}  // namespace Tarsk::DataModel::GUIWidgets
