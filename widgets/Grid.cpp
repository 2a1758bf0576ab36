#include "widgets/Grid.h"

#include <cmath>
#include <vector>

#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/DrawUtils.h"

namespace Tarsk::DataModel::GUIWidgets
{

struct CGridGraphics::SAxis
{
    const Controls::IParamViewerConfig* config;
    int32_t subdivCount;
    int32_t length;      // pixels along the axis
    int32_t across;      // length of each line
    bool flipped;        // index 0 at the far end (rows counted from the bottom)
    bool verticalLines;  // each line is a column
};

namespace
{

enum EPen
{
    kNoPen,
    kMainPen,
    kSubdivPen,
    kOriginPen
};

template <class T>
bool Change(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

}  // namespace

CGridGraphics::CGridGraphics(const Controls::IParamViewerConfig* xConfig, const Controls::IParamViewerConfig* yConfig)
    : m_xConfig(xConfig), m_yConfig(yConfig), m_redrawCommand(this, &CGridGraphics::OnConfigChanged)
{
    m_extraPixels.Follow(&GetSizeChangedEvent());
    for (const Controls::IParamViewerConfig* config : {m_xConfig, m_yConfig})
    {
        if (!config)
            continue;
        config->GetConfigChangedEvent()->AddListener(m_redrawCommand);
        m_extraPixels.Follow(config->GetZoomChangedEvent());
    }
}

CGridGraphics::~CGridGraphics()
{
    for (const Controls::IParamViewerConfig* config : {m_xConfig, m_yConfig})
        if (config)
            config->GetConfigChangedEvent()->RemoveAllListeners(&m_redrawCommand);
    m_extraPixels.StopFollowing();
}

bool CGridGraphics::SetOpacity(double opacity)
{
    m_opacity = opacity;
    return true;
}

void CGridGraphics::SetShowXLines(bool show)
{
    if (Change(m_showXLines, show))
        Redraw();
}

void CGridGraphics::SetShowYLines(bool show)
{
    if (Change(m_showYLines, show))
        Redraw();
}

void CGridGraphics::SetColor(const Graphics::CRGBColor& color)
{
    if (Change(m_color, color))
        Redraw();
}

void CGridGraphics::SetOriginColor(const Graphics::CRGBColor& color)
{
    if (Change(m_originColor, color))
        Redraw();
}

void CGridGraphics::SetSubdivColor(const Graphics::CRGBColor& color)
{
    if (Change(m_subdivColor, color))
        Redraw();
}

void CGridGraphics::SetPenStyle(int32_t style)
{
    if (Change(m_penStyle, style))
        Redraw();
}

void CGridGraphics::SetOriginPenStyle(int32_t style)
{
    if (Change(m_originPenStyle, style))
        Redraw();
}

void CGridGraphics::SetSubdivPenStyle(int32_t style)
{
    if (Change(m_subdivPenStyle, style))
        Redraw();
}

void CGridGraphics::SetXSubdivCount(int32_t count)
{
    if (Change(m_xSubdivCount, count))
        Redraw();
}

void CGridGraphics::SetYSubdivCount(int32_t count)
{
    if (Change(m_ySubdivCount, count))
        Redraw();
}

void CGridGraphics::SetVertical(bool vertical)
{
    if (Change(m_vertical, vertical))
        Redraw();
}

double CGridGraphics::GetXExtraPixels() const
{
    return GetExtraPixels(GetSize().width, m_xConfig ? m_xConfig->GetZoom() : 1.0);
}

double CGridGraphics::GetYExtraPixels() const
{
    return GetExtraPixels(GetSize().height, m_yConfig ? m_yConfig->GetZoom() : 1.0);
}

void CGridGraphics::SelectPen(Graphics::IDrawSurface& surface, const Graphics::CRGBColor& color, int32_t penStyle)
{
    Graphics::DrawUtils::SetSourceColor(surface, color, m_opacity);
    Graphics::DrawUtils::SetPenStyle(surface, penStyle);
}

void CGridGraphics::DrawLine(Graphics::IDrawSurface& surface, const SAxis& axis, int32_t coordinate)
{
    if (axis.verticalLines)
        Graphics::DrawUtils::StrokePixelLine(surface, Core::C2DPoint(coordinate, 0),
                                             Core::C2DPoint(coordinate, axis.across));
    else
        Graphics::DrawUtils::StrokePixelLine(surface, Core::C2DPoint(0, coordinate),
                                             Core::C2DPoint(axis.across, coordinate));
}

// Main and subdivision lines from the origin outwards, first towards increasing positions, then towards
// decreasing ones; the origin line itself first when asked.
void CGridGraphics::DrawAxisLines(Graphics::IDrawSurface& surface, const SAxis& axis, bool withOrigin)
{
    const Controls::IParamViewerConfig& config = *axis.config;
    const int32_t limit = GetAxisWorkLimit(axis.length);
    double n = config.GetVisiblePositionsCount();
    if (n == -1)
        n = axis.length;
    if (n > limit)
        n = limit;
    if (!(n > 1))
        return;
    const double origin = config.GetDefaultPosition(false);
    if (!std::isfinite(origin))
        return;
    const double step = 1.0 / (n - 1);
    const double span = axis.length - 1;
    auto toCoordinate = [&](double position) {
        const int32_t index = TruncateToPixel(position * span + 0.5);
        return axis.flipped ? axis.length - 1 - index : index;
    };

    // Subdivisions are bounded with the main lines: together no more than the limit along the axis.
    int32_t subdivs = axis.subdivCount < 0 ? 0 : axis.subdivCount;
    const double maxSubdivs = std::floor(limit / (n - 1)) - 1;
    if (subdivs > maxSubdivs)
        subdivs = maxSubdivs > 0 ? int32_t(maxSubdivs) : 0;
    int32_t offsets[64];
    std::vector<int32_t> manyOffsets;
    int32_t* subdivOffsets = offsets;
    if (subdivs > 64)
    {
        manyOffsets.resize(size_t(subdivs));
        subdivOffsets = manyOffsets.data();
    }
    const float parts = float(subdivs + 1);
    for (int32_t k = 1; k <= subdivs; ++k)
        subdivOffsets[k - 1] = TruncateToPixel((double(float(k)) * step / double(parts)) * span + 0.5);

    // On a logarithmic axis the subdivisions split the values between two main lines evenly, as on log
    // paper: with main lines a decade apart and 8 subdivisions, the lines of 2, 3, ... 9 times the lower
    // value. Their distances from a main line then differ per subdivision, as fractions of the step
    // measured from the line of the lower value.
    std::vector<double> logFractions;
    const auto* logConfig = dynamic_cast<const Controls::CParamViewerConfig*>(&config);
    const Objects::IConstParamInfo* info = config.GetParamInfo();
    if (subdivs > 0 && logConfig && logConfig->IsLogScale() && info && info->GetMin() > 0 &&
        info->GetMax() > info->GetMin())
    {
        // The values of two neighbouring main lines differ by this factor: the step is in zoomed positions.
        const double ratio = std::pow(info->GetMax() / info->GetMin(), step / config.GetZoom());
        if (std::isfinite(ratio) && ratio > 1)
        {
            logFractions.resize(size_t(subdivs));
            for (int32_t k = 1; k <= subdivs; ++k)
                logFractions[size_t(k - 1)] = std::log(1 + k * (ratio - 1) / (subdivs + 1)) / std::log(ratio);
        }
    }
    const bool reversed = config.IsReverse();
    // The subdivisions between the main line at a position and its neighbour one step back in the walk.
    auto subdivisionLine = [&](double position, int32_t coordinate, int32_t direction, int32_t move, int32_t k) {
        if (logFractions.empty())
            return coordinate - move * subdivOffsets[k];
        const double lower = direction > 0 ? position - step : position;
        const double fraction = logFractions[size_t(k)];
        return toCoordinate(lower + (reversed ? 1 - fraction : fraction) * step);
    };

    EPen pen = kNoPen;
    auto usePen = [&](EPen wanted) {
        if (pen == wanted)
            return;
        pen = wanted;
        if (wanted == kMainPen)
            SelectPen(surface, m_color, m_penStyle);
        else if (wanted == kSubdivPen)
            SelectPen(surface, m_subdivColor, m_subdivPenStyle);
        else
            SelectPen(surface, m_originColor, m_originPenStyle);
    };

    if (withOrigin)
    {
        usePen(kOriginPen);
        DrawLine(surface, axis, toCoordinate(origin));
    }

    const int32_t coordinateSign = axis.flipped ? -1 : 1;
    for (int32_t direction : {1, -1})
    {
        // Which way the lines move on the screen, and whether a coordinate is still short of the far edge.
        const int32_t move = direction * coordinateSign;
        auto beforeFarEdge = [&](int32_t coordinate) { return move > 0 ? coordinate < axis.length : coordinate >= 0; };
        double position = origin;
        // Far outside a zoomed view, jump close to it: the lines skipped would all lie off the widget.
        const double outside = direction > 0 ? -position : position - 1;
        if (outside > 2 * step)
            position += direction * (std::floor(outside / step) - 1) * step;
        position += direction * step;
        int32_t coordinate = toCoordinate(position);
        for (int32_t guard = 0; beforeFarEdge(coordinate) && guard <= limit + 2; ++guard)
        {
            if (subdivs > 0)
            {
                usePen(kSubdivPen);
                for (int32_t k = 0; k < subdivs; ++k)
                {
                    const int32_t line = subdivisionLine(position, coordinate, direction, move, k);
                    // A log subdivision next to a main line outside the view may fall outside too.
                    if (logFractions.empty() || (line >= 0 && line < axis.length))
                        DrawLine(surface, axis, line);
                }
            }
            usePen(kMainPen);
            DrawLine(surface, axis, coordinate);
            position += direction * step;
            coordinate = toCoordinate(position);
        }
        // The subdivisions between the last main line and the one beyond the edge.
        for (int32_t k = 0; k < subdivs; ++k)
        {
            const int32_t line = subdivisionLine(position, coordinate, direction, move, k);
            if (!beforeFarEdge(line) || (!logFractions.empty() && (line < 0 || line >= axis.length)))
                continue;
            usePen(kSubdivPen);
            DrawLine(surface, axis, line);
        }
    }
}

void CGridGraphics::Draw(Graphics::IDrawSurface& surface)
{
    const Core::C2DSize size = GetSize();
    if (size.width <= 0 || size.height <= 0)
        return;
    const bool hasX = m_xConfig && m_xConfig->GetParamInfo();
    const bool hasY = m_yConfig && m_yConfig->GetParamInfo();
    surface.SaveState();
    surface.GetSettings()->SetLineWidth(1.0);

    const SAxis xAxis = m_vertical ? SAxis{m_xConfig, m_xSubdivCount, size.height, size.width, false, false}
                                   : SAxis{m_xConfig, m_xSubdivCount, size.width, size.height, false, true};
    const SAxis yAxis = m_vertical ? SAxis{m_yConfig, m_ySubdivCount, size.width, size.height, false, true}
                                   : SAxis{m_yConfig, m_ySubdivCount, size.height, size.width, true, false};
    if (hasX && m_showXLines)
        DrawAxisLines(surface, xAxis, false);
    if (hasY && m_showYLines)
        DrawAxisLines(surface, yAxis, true);

    // The x origin line lies above everything else.
    if (hasX && m_showXLines)
    {
        double n = m_xConfig->GetVisiblePositionsCount();
        if (n == -1)
            n = xAxis.length;
        const double origin = m_xConfig->GetDefaultPosition(false);
        if (n > 0 && std::isfinite(origin))
        {
            SelectPen(surface, m_originColor, m_originPenStyle);
            DrawLine(surface, xAxis, TruncateToPixel(origin * (xAxis.length - 1) + 0.5));
        }
    }
    surface.RestoreState();
}

CGUIGrid::CGUIGrid(const Objects::IConstParamInfo* xInfo, const Objects::IConstParamInfo* yInfo)
    : m_xConfig(xInfo), m_yConfig(yInfo), m_graphics(&m_xConfig, &m_yConfig)
{
    ConnectGraphics();
    SetAcceptsMouse(false);
}

CGUIGrid::~CGUIGrid() { DisconnectGraphics(); }

}  // namespace Tarsk::DataModel::GUIWidgets
