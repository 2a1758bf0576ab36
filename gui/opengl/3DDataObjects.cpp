/*
 * Draws model data with immediate-mode OpenGL: a coloured surface, a grid and a trajectory with
 * its ribbon. Each object reads its axis ranges and values from viewer or configuration members at
 * draw time, so a change needs no cached geometry to be rebuilt, just a notification. For that,
 * the constructors attach the inherited m_ChangeCommand to those members' events and the
 * destructors detach it. Setters store the new value first and then call NotifyIfVisible, so a
 * hidden object has the value ready when it is next drawn.
 */
#include "gui/opengl/3DDataObjects.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace Tarsk::DataModel::GUIWidgets
{

using Tarsk::Graphics::CRGBColor;

namespace
{

bool SameColor(const CRGBColor& a, const CRGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Positions drawn on an axis: its discrete count, or the given count for a continuous axis.
int32_t AxisCount(const Controls::IParamViewerConfig& config, int32_t continuousCount)
{
    const int32_t count = config.GetEffectivePositionsCount();
    return count == -1 ? continuousCount : count;
}

// Steps between the first and the last position: those of the zoomed window when it shows more than
// one position, else those of the count.
double AxisDivisions(const Controls::IParamViewerConfig& config, int32_t count)
{
    const double zoomed = config.GetVisiblePositionsCount();
    // The result may be fractional: a count of 11 gives 10 divisions, while a window showing 5.5
    // positions gives 4.5.
    return zoomed > 1 ? zoomed - 1 : count - 1.0;
}

void SetGLColor(const CRGBColor& color, float alpha)
{
    const float scale = 1.0f / 255.0f;
    glColor4f(color.red * scale, color.green * scale, color.blue * scale, alpha);
}

}  // namespace

// Colour surface -----------------------------------------------------------------------------------------

C3DColorSurface::C3DColorSurface(const IConstCaptureSurface* pSurface) : m_SurfaceViewer(pSurface)
{
    // m_ColorRange holds its own end colours, so they have to be set together with m_LowColor and
    // m_HighColor, here and in both setters.
    m_ColorRange.SetStartColor(m_LowColor);
    m_ColorRange.SetEndColor(m_HighColor);
    m_SurfaceViewer.GetChangedEvent()->AddListener(m_ChangeCommand);
}

C3DColorSurface::~C3DColorSurface()
{
    // Detached here, while the viewer and the inherited command both still exist.
    m_SurfaceViewer.GetChangedEvent()->RemoveAllListeners(&m_ChangeCommand);
}

void C3DColorSurface::SetLowColor(uint8_t red, uint8_t green, uint8_t blue)
{
    const CRGBColor color(red, green, blue);
    // An unchanged colour returns early and causes no repaint.
    if (SameColor(color, m_LowColor))
        return;
    m_LowColor = color;
    m_ColorRange.SetStartColor(color);
    NotifyIfVisible();
}

void C3DColorSurface::SetHighColor(uint8_t red, uint8_t green, uint8_t blue)
{
    const CRGBColor color(red, green, blue);
    if (SameColor(color, m_HighColor))
        return;
    m_HighColor = color;
    m_ColorRange.SetEndColor(color);
    NotifyIfVisible();
}

void C3DColorSurface::SetDrawStyle(int32_t style)
{
    if (style == m_DrawStyle)
        return;
    m_DrawStyle = style;
    NotifyIfVisible();
}

void C3DColorSurface::DrawObject()
{
    const Controls::IParamViewerConfig& xConfig = m_SurfaceViewer.GetXConfig();
    const Controls::IParamViewerConfig& yConfig = m_SurfaceViewer.GetYConfig();
    int32_t nx = AxisCount(xConfig, 128);
    int32_t ny = AxisCount(yConfig, 128);
    // One position spans no quad, and its zero divisions would make the step below infinite.
    if (nx < 2 || ny < 2)
        return;
    double xDivisions = AxisDivisions(xConfig, nx);
    double yDivisions = AxisDivisions(yConfig, ny);
    // A huge axis is sampled coarser over the same range rather than stalling the paint.
    if (nx > kMaxSamplesPerAxis)
    {
        // The steps shrink in the same proportion as the samples. With nx = 2048 and 2047
        // divisions, 2047 * 1023 / 2047 = 1023 divisions remain for 1024 samples, which still
        // cover a range of 1. This must run before nx is overwritten.
        xDivisions *= (kMaxSamplesPerAxis - 1.0) / (nx - 1.0);
        nx = kMaxSamplesPerAxis;
    }
    if (ny > kMaxSamplesPerAxis)
    {
        yDivisions *= (kMaxSamplesPerAxis - 1.0) / (ny - 1.0);
        ny = kMaxSamplesPerAxis;
    }

    // The same quads are sent for every style; the polygon mode decides whether their corners,
    // edges or areas are drawn.
    glPolygonMode(GL_FRONT_AND_BACK, m_DrawStyle == DrawStylePoints      ? GL_POINT
                                     : m_DrawStyle == DrawStyleWireframe ? GL_LINE
                                                                         : GL_FILL);
    const double alpha = GetOpacity();
    // z is returned unclamped for the vertex, and the clamped copy serves the colour: z = 1.3 is
    // drawn at 1.3 in the colour of 1.0. NaN would pass through std::clamp unchanged, so it is
    // mapped to the low end before the colour lookup.
    auto evaluate = [this](double x, double y, double& z, std::array<double, 3>& color) {
        z = m_SurfaceViewer.GetZPosition(false, x, y);
        // Outside the z range the end colours hold; the vertex keeps its place.
        const double position = std::isnan(z) ? 0.0 : std::clamp(z, 0.0, 1.0);
        m_ColorRange.GetColorComponents(position, color[0], color[1], color[2]);
    };
    auto vertex = [alpha](double x, double y, double z, const std::array<double, 3>& color) {
        glColor4d(color[0], color[1], color[2], alpha);
        glVertex3d(x, y, z);
    };

    glBegin(GL_QUADS);
    // The buffers are members so that a repaint with the same ny reuses their memory.
    m_ZRow.resize(size_t(ny));
    m_ColorRow.resize(size_t(ny));
    const double dx = 1.0 / xDivisions;
    const double dy = 1.0 / yDivisions;
    double x = xConfig.GetStartPosition(false);
    const double yStart = yConfig.GetStartPosition(false);
    double y = yStart;
    // The first column is sampled on its own. Each later column then needs just its own ny
    // samples, and every grid point is evaluated once: 128 by 128 positions take 16384
    // evaluations, where sampling four corners per quad would take 64516.
    for (int32_t row = 0; row < ny; ++row)
    {
        evaluate(x, y, m_ZRow[size_t(row)], m_ColorRow[size_t(row)]);
        y += dy;
    }
    for (int32_t column = 1; column < nx; ++column)
    {
        const double nextX = x + dx;
        y = yStart;
        double z = 0;
        std::array<double, 3> color{};
        evaluate(nextX, y, z, color);
        for (int32_t row = 0; row + 1 < ny; ++row)
        {
            const double nextY = y + dy;
            double nextZ = 0;
            std::array<double, 3> nextColor{};
            evaluate(nextX, nextY, nextZ, nextColor);
            // The four corners go round the quad's edge; another order would make it cross itself.
            // Entry row + 1 still holds the previous column here, since entries are overwritten
            // only up to the current row, after its quad.
            vertex(x, y, m_ZRow[size_t(row)], m_ColorRow[size_t(row)]);
            vertex(nextX, y, z, color);
            vertex(nextX, nextY, nextZ, nextColor);
            vertex(x, nextY, m_ZRow[size_t(row) + 1], m_ColorRow[size_t(row) + 1]);
            // This column's row value replaces the previous column's once its quad is out.
            m_ZRow[size_t(row)] = z;
            m_ColorRow[size_t(row)] = color;
            z = nextZ;
            color = nextColor;
            y = nextY;
        }
        // The loop stores rows 0 to ny - 2, one per quad, so the last row is stored here. With ny
        // = 3 the loop writes entries 0 and 1, and this writes 2.
        m_ZRow[size_t(ny) - 1] = z;
        m_ColorRow[size_t(ny) - 1] = color;
        x = nextX;
    }
    glEnd();
}

// Grid ---------------------------------------------------------------------------------------------------

C3DGrid::C3DGrid(const Objects::IConstParamInfo* pX, const Objects::IConstParamInfo* pY,
                 const Objects::IConstParamInfo* pZ)
    : m_XConfig(pX), m_YConfig(pY), m_ZConfig(pZ)
{
    // All three axes share one command, so a change on any of them repaints the grid.
    for (Controls::CParamViewerConfig* pConfig : {&m_XConfig, &m_YConfig, &m_ZConfig})
        pConfig->GetConfigChangedEvent()->AddListener(m_ChangeCommand);
}

C3DGrid::~C3DGrid()
{
    for (Controls::CParamViewerConfig* pConfig : {&m_XConfig, &m_YConfig, &m_ZConfig})
        pConfig->GetConfigChangedEvent()->RemoveAllListeners(&m_ChangeCommand);
}

void C3DGrid::SetColor(uint8_t red, uint8_t green, uint8_t blue)
{
    const CRGBColor color(red, green, blue);
    if (SameColor(color, m_Color))
        return;
    m_Color = color;
    NotifyIfVisible();
}

void C3DGrid::DrawObject()
{
    const Controls::CParamViewerConfig* configs[3] = {&m_XConfig, &m_YConfig, &m_ZConfig};
    float start[3], end[3], def[3], step[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        // A continuous axis gets 11 positions, which makes 10 divisions and a step of 0.1 when it
        // is not zoomed.
        const int32_t count = AxisCount(*configs[axis], 11);
        // One axis with a single position suppresses the whole grid. The check sits in a loop
        // before glBegin so that this return cannot leave a primitive open.
        if (count <= 1)
            return;
        step[axis] = float(1.0 / std::min(AxisDivisions(*configs[axis], count), double(kMaxDivisions)));
    }
    SetGLColor(m_Color, GetOpacity());
    glBegin(GL_LINES);
    for (int axis = 0; axis < 3; ++axis)
    {
        start[axis] = float(configs[axis]->GetStartPosition(false));
        end[axis] = float(configs[axis]->GetEndPosition(false));
        def[axis] = float(configs[axis]->GetDefaultPosition(false));
    }
    // Two lines per position of the axis: one in each plane that holds the axis.
    auto lines = [&](int axis, float value) {
        float p[3];
        // Draws one line that runs in the direction "along" while the other two coordinates stay
        // put. For axis 0 at 0.3 the first call goes from (0.3, start y, default z) to (0.3, end
        // y, default z).
        auto emit = [&](int along, float from, float to, int fixed) {
            p[axis] = value;
            p[fixed] = def[fixed];
            p[along] = from;
            glVertex3fv(p);
            p[along] = to;
            glVertex3fv(p);
        };
        // x: (y runs, z default) then (z runs, y default); y: (x, z) then (z, x); z: (y, x) then (x, y).
        if (axis == 0)
        {
            emit(1, start[1], end[1], 2);
            emit(2, start[2], end[2], 1);
        }
        else if (axis == 1)
        {
            emit(0, start[0], end[0], 2);
            emit(2, start[2], end[2], 0);
        }
        else
        {
            emit(1, start[1], end[1], 0);
            emit(0, start[0], end[0], 1);
        }
    };
    for (int axis = 0; axis < 3; ++axis)
    {
        const float s = step[axis];
        // Adding the step repeatedly gathers float error, and the quarter step keeps the last line
        // from being lost to it. With a step of 0.1 the limit is 0.025 past the end, so a line at
        // 1.0000001 is drawn and one at 1.1 is not.
        const float tolerance = 0.25f * s;
        // Upwards from the default, then downwards below it; a step too small to move a float ends a run.
        int32_t n = 0;
        // The line limit is one more than the division limit because 4096 divisions from end to
        // end need 4097 lines.
        for (float v = def[axis]; v < end[axis] + tolerance && n < kMaxLinesPerRun; v += s, ++n)
        {
            lines(axis, v);
            if (v + s == v)
                break;
        }
        n = 0;
        // Starts one step below the default, whose own line the upward run has already drawn.
        for (float v = def[axis] - s; v > start[axis] - tolerance && n < kMaxLinesPerRun; v -= s, ++n)
        {
            lines(axis, v);
            if (v - s == v)
                break;
        }
    }
    glEnd();
}

// Trajectory ---------------------------------------------------------------------------------------------

C3DXYZCurves::C3DXYZCurves(const IConstCaptureCurve* pXCurve, const IConstCaptureCurve* pYCurve)
    : m_XViewer(pXCurve), m_YViewer(pYCurve)
{
    m_XViewer.GetChangedEvent()->AddListener(m_ChangeCommand);
    m_YViewer.GetChangedEvent()->AddListener(m_ChangeCommand);
}

C3DXYZCurves::~C3DXYZCurves()
{
    m_XViewer.GetChangedEvent()->RemoveAllListeners(&m_ChangeCommand);
    m_YViewer.GetChangedEvent()->RemoveAllListeners(&m_ChangeCommand);
}

void C3DXYZCurves::SetColor(uint8_t red, uint8_t green, uint8_t blue)
{
    const CRGBColor color(red, green, blue);
    if (SameColor(color, m_Color))
        return;
    m_Color = color;
    NotifyIfVisible();
}

void C3DXYZCurves::SetPositionsCount(int32_t count)
{
    if (count == m_PositionsCount)
        return;
    m_PositionsCount = count;
    NotifyIfVisible();
}

void C3DXYZCurves::DrawObject()
{
    const int32_t n = std::min(m_PositionsCount, kMaxDrawnPositions);
    // A single point makes no segment, and n - 1 is the divisor of both steps below.
    if (n < 2)
        return;
    const double aStart = m_XViewer.GetXConfig().GetStartPosition(false);
    const double aStep = (m_XViewer.GetXConfig().GetEndPosition(false) - aStart) / (n - 1);
    const double bStart = m_YViewer.GetXConfig().GetStartPosition(false);
    const double bStep = (m_YViewer.GetXConfig().GetEndPosition(false) - bStart) / (n - 1);
    // Both parameters advance by the same index, each over its own range. For ranges 0 to 1 and
    // 0.5 to 1 with n = 3, a is 0, 0.5, 1 and b is 0.5, 0.75, 1, so the third coordinate is 0.25,
    // 0.625, 1.
    auto point = [&](int32_t i, float p[3]) {
        const double a = aStart + i * aStep;
        const double b = bStart + i * bStep;
        p[0] = float(m_XViewer.GetYPosition(false, a));
        p[1] = float(m_YViewer.GetYPosition(false, b));
        p[2] = float((a + b) * 0.5);
    };

    glBegin(GL_LINES);
    SetGLColor(m_Color, GetOpacity());
    // GL_LINES takes vertices in pairs, so n points give 2(n - 1) vertices: four points send 1 + 2
    // + 2 + 1 = 6, which makes three segments.
    for (int32_t i = 0; i < n; ++i)
    {
        float p[3];
        point(i, p);
        glVertex3fv(p);
        // Inner points end one segment and start the next.
        if (i > 0 && i < n - 1)
            glVertex3fv(p);
    }
    glEnd();

    // The ribbon: quads between the trajectory and the axis line through the curves' default point.
    glBegin(GL_QUADS);
    SetGLColor(m_Color, GetOpacity() * 0.5f);
    const float cx = float(m_XViewer.GetYConfig().GetDefaultPosition(false));
    const float cy = float(m_YViewer.GetYConfig().GetDefaultPosition(false));
    // The first point opens a quad with two vertices. Each later point closes it with its first
    // two and opens the next with its last two, in reversed order so that the corners go round the
    // edge. The two vertices left over after the last point form no complete quad, and OpenGL
    // ignores them.
    for (int32_t i = 0; i < n; ++i)
    {
        float p[3];
        point(i, p);
        const float axis[3] = {cx, cy, p[2]};
        if (i == 0)
        {
            glVertex3fv(axis);
            glVertex3fv(p);
        }
        else
        {
            glVertex3fv(p);
            glVertex3fv(axis);
            glVertex3fv(axis);
            glVertex3fv(p);
        }
    }
    glEnd();
}

}  // namespace Tarsk::DataModel::GUIWidgets
