/*
 * Paints a surface as a colour map: Draw samples the viewer on a grid, turns each value into a
 * colour between the low and the high one, writes it to a 32-bit image and has that image scaled
 * to the drawer's size. The image is kept between draws and may be larger than the current grid,
 * so only part of it is valid. Colour and sampling setters announce a change through the settings
 * event, while the orientation asks for a redraw directly. The drawer listens to its viewer, which
 * must outlive it.
 */
#include "widgets/GUISurfaceColorMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "widgets/ColorMapImage.h"

namespace Tarsk::DataModel::GUIWidgets
{

using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using Tarsk::Graphics::CRGBColor;

namespace
{

// Grid points along one axis: its positions when it has some, else its pixels times the sample rate.
int32_t GridPoints(const Controls::IParamViewerConfig& config, int32_t length, float rate)
{
    // A count of -1 means the axis has no positions of its own. Its length then decides: 200
    // pixels at a rate of 0.5 ask for 100 points, before the work limit is applied.
    const double visible = config.GetVisiblePositionsCount();
    // Markup sets the positions counts, the sample rate and the size: one draw stays bounded.
    return LimitAxisCount(visible != -1 ? visible + 0.5 : double(float(length) * rate),
                          GetAxisWorkLimit(length));
}

bool IsSameColor(const CRGBColor& a, const CRGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

uint32_t Premultiply(uint8_t component, uint32_t alpha)
{
    // Adding 127 rounds to the nearest integer: 200 at alpha 130 gives 26127 / 255 = 102, where
    // plain division would give 101. The result never exceeds alpha, as premultiplied pixels
    // require.
    return (component * alpha + 127) / 255;
}

}  // namespace

CGUISurfaceColorMapDrawer::CGUISurfaceColorMapDrawer(Controls::CSurfaceViewer& viewer)
    : m_Viewer(viewer),
      m_Image(0, 0, 32),
      m_RedrawListener(this, &CGUISurfaceColorMapDrawer::OnRedrawRequest),
      m_ZoomListener(this, &CGUISurfaceColorMapDrawer::OnChanged),
      m_ViewerListener(this, &CGUISurfaceColorMapDrawer::OnViewerChanged)
{
    // The range must start with the same colours as the members, because the setters return early
    // when the new colour equals the stored one.
    m_ColorRange.SetStartColor(m_LowColor);
    m_ColorRange.SetEndColor(m_HighColor);
    GetRedrawEvent().AddListener(m_RedrawListener);
    m_Viewer.GetZoomChangedEvent()->AddListener(m_ZoomListener);
    m_Viewer.GetChangedEvent()->AddListener(m_ViewerListener);
}

CGUISurfaceColorMapDrawer::~CGUISurfaceColorMapDrawer()
{
    GetRedrawEvent().RemoveAllListeners(&m_RedrawListener);
    m_Viewer.GetZoomChangedEvent()->RemoveAllListeners(&m_ZoomListener);
    m_Viewer.GetChangedEvent()->RemoveAllListeners(&m_ViewerListener);
}

bool CGUISurfaceColorMapDrawer::SetOpacity(double opacity)
{
    m_Opacity = opacity;
    return true;
}

void CGUISurfaceColorMapDrawer::SetLowColor(const CRGBColor& color)
{
    if (IsSameColor(color, m_LowColor))
        return;
    m_LowColor = color;
    m_ColorRange.SetStartColor(color);
    m_SettingsEvent.Notify();
}

void CGUISurfaceColorMapDrawer::SetHighColor(const CRGBColor& color)
{
    if (IsSameColor(color, m_HighColor))
        return;
    m_HighColor = color;
    m_ColorRange.SetEndColor(color);
    m_SettingsEvent.Notify();
}

void CGUISurfaceColorMapDrawer::SetSampleRate(float rate)
{
    if (rate == m_SampleRate)
        return;
    // The rate matters only for an axis without a positions count; ComputeGrid ignores it for the
    // others.
    m_SampleRate = rate;
    m_SettingsEvent.Notify();
}

void CGUISurfaceColorMapDrawer::SetAntiAlias(bool antiAlias)
{
    if (antiAlias == m_bAntiAlias)
        return;
    m_bAntiAlias = antiAlias;
    m_SettingsEvent.Notify();
}

void CGUISurfaceColorMapDrawer::SetOrientation(int32_t orientation)
{
    if (orientation == m_Orientation)
        return;
    m_Orientation = orientation;
    Redraw();
}

double CGUISurfaceColorMapDrawer::GetXExtraPixels() const
{
    return GetExtraPixels(GetSize().width, m_Viewer.GetXConfig().GetZoom());
}

double CGUISurfaceColorMapDrawer::GetYExtraPixels() const
{
    return GetExtraPixels(GetSize().height, m_Viewer.GetYConfig().GetZoom());
}

C2DSize CGUISurfaceColorMapDrawer::ComputeGrid() const
{
    const C2DSize size = GetSize();
    const int32_t nx = GridPoints(m_Viewer.GetXConfig(), size.width, m_SampleRate);
    const int32_t ny = GridPoints(m_Viewer.GetYConfig(), size.height, m_SampleRate);
    // When the axes are swapped, 30 x points and 20 y points become a grid 20 wide and 30 high.
    // Draw swaps its sampling arguments to match.
    return m_Orientation == 1 ? C2DSize(ny, nx) : C2DSize(nx, ny);
}

void CGUISurfaceColorMapDrawer::Draw(Tarsk::Graphics::IDrawSurface& surface)
{
    const C2DSize size = GetSize();
    const C2DSize grid = ComputeGrid();
    const int32_t columns = grid.width;
    const int32_t rows = grid.height;
    // One point along an axis would make the step below a division by zero.
    if (columns < 2 || rows < 2)
        return;

    const C2DSize image = m_Image.GetSize();
    // The image is replaced only when it is too small in some dimension. A 50 by 40 grid on a 200
    // by 100 widget gets a 200 by 100 image, of which the grid fills one corner.
    if (image.width < std::max(columns, size.width) || image.height < std::max(rows, size.height))
        m_Image.SetSize(C2DSize(std::max(columns, size.width), std::max(rows, size.height)));
    uint8_t* pixels = static_cast<uint8_t*>(m_Image.GetPixels());
    if (!pixels)
        return;
    const int32_t stride = m_Image.GetStride();

    // The image holds premultiplied pixels: every channel is scaled by the common alpha.
    const uint32_t alpha = uint32_t(std::clamp(int32_t(m_Opacity * 255 + 0.5), 0, 255));
    const bool bSwapped = m_Orientation == 1;
    const double columnStep = 1.0 / (columns - 1);
    const double rowStep = 1.0 / (rows - 1);
    // Both coordinates run from 0 to 1 across the grid: five columns sample 0, 0.25, 0.5, 0.75 and
    // 1.
    double a = 0;
    for (int32_t c = 0; c < columns; ++c, a += columnStep)
    {
        double b = 0;
        for (int32_t r = 0; r < rows; ++r, b += rowStep)
        {
            // With swapped axes the columns walk y and the rows walk x, so the arguments trade
            // places.
            const double v = bSwapped ? m_Viewer.GetZPosition(true, b, a) : m_Viewer.GetZPosition(true, a, b);
            CRGBColor color;
            m_ColorRange.GetColor(v, color);
            // Rows are stored in reverse: with four rows, r = 0 lands in row 3, so the largest b
            // comes first in memory. The stride counts bytes, hence the cast only after the offset
            // is added.
            uint32_t* row = reinterpret_cast<uint32_t*>(pixels + int64_t(rows - 1 - r) * stride);
            row[c] = alpha << 24 | Premultiply(color.red, alpha) << 16 |
                     Premultiply(color.green, alpha) << 8 | Premultiply(color.blue, alpha);
        }
    }
    // The bilinear scaling blends the grid's last column and row with their neighbours in the image:
    // those get a copy of the edge, so that the plot does not fade towards stale pixels.
    const C2DSize extent = m_Image.GetSize();
    if (columns < extent.width)
        for (int32_t r = 0; r < rows; ++r)
        {
            uint32_t* row = reinterpret_cast<uint32_t*>(pixels + int64_t(r) * stride);
            row[columns] = row[columns - 1];
        }
    if (rows < extent.height)
    {
        // Includes the column just added, so the corner pixel is filled too: 50 columns in a
        // 200-pixel-wide image copy 51 pixels, while a grid as wide as the image copies just its
        // own.
        const int32_t copied = std::min(columns + 1, extent.width);
        std::memcpy(pixels + int64_t(rows) * stride, pixels + int64_t(rows - 1) * stride, size_t(copied) * 4);
    }
    // The opacity is already in the pixels, so 1.0 is passed to keep it from being applied twice.
    DrawColorMapImage(surface, m_Image, C2DRectangle(0, 0, columns, rows),
                      C2DRectangle(0, 0, size.width, size.height), 1.0);
}

CGUISurfaceColorMap::CGUISurfaceColorMap(const IConstCaptureSurface* pSurface)
    : m_Viewer(pSurface), m_Drawer(m_Viewer)
{
    SetAcceptsMouse(false);
    ConnectGraphics();
}

CGUISurfaceColorMap::~CGUISurfaceColorMap()
{
    // Done in the destructor body, while the drawer member still exists.
    DisconnectGraphics();
}

}  // namespace Tarsk::DataModel::GUIWidgets
