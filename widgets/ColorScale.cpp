/*
 * Paints a colour legend by writing one pixel per band into a small bitmap and stretching that
 * over the whole area. Draw chooses the number of bands, has RebuildStrip recompute them, then
 * scales the used part of the strip. Colour, orientation and configuration changes merely request
 * a redraw, since the bands are computed afresh in Draw. The viewer ties the graphics to an axis
 * configuration of its own.
 */
#include "widgets/ColorScale.h"

#include <cmath>

#include "gui/graphics/DrawUtils.h"
#include "math/FunctionsLibrary.h"
#include "widgets/ExtraPixels.h"

namespace Tarsk::DataModel::GUIWidgets
{

namespace
{

constexpr int32_t kFilterNearest = 3;

}  // namespace

CColorScaleGraphics::CColorScaleGraphics(const Controls::IParamViewerConfig& config)
    : m_redrawCommand(this, &CColorScaleGraphics::OnConfigChanged), m_config(config), m_strip(0, 0, 32)
{
    m_config.GetConfigChangedEvent()->AddListener(m_redrawCommand);
}

CColorScaleGraphics::~CColorScaleGraphics() { m_config.GetConfigChangedEvent()->RemoveAllListeners(&m_redrawCommand); }

bool CColorScaleGraphics::SetOpacity(double opacity)
{
    // Unlike the colour setters this requests no redraw; the value takes effect at the next Draw,
    // through the alpha of the rebuilt strip.
    m_opacity = opacity;
    return true;
}

void CColorScaleGraphics::SetLowColor(const Graphics::CRGBColor& color)
{
    m_range.SetStartColor(color);
    Redraw();
}

void CColorScaleGraphics::SetHighColor(const Graphics::CRGBColor& color)
{
    m_range.SetEndColor(color);
    Redraw();
}

void CColorScaleGraphics::SetOrientation(int32_t orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    Redraw();
}

// Needs a count of at least 2, because the step divides by count - 1; Draw checks this.
void CColorScaleGraphics::RebuildStrip(int32_t count)
{
    const bool vertical = m_orientation == kVertical;
    const Core::C2DSize size = GetSize();
    const Core::C2DSize current = m_strip.GetSize();
    const int32_t length = vertical ? size.height : size.width;
    const int32_t wantedLength = count > length ? count : length;
    const Core::C2DSize wanted = vertical ? Core::C2DSize(1, wantedLength) : Core::C2DSize(wantedLength, 1);
    // Each dimension only grows: a strip of 200 by 1 that turns vertical with a length of 100
    // becomes 200 by 100.
    if (current.width < wanted.width || current.height < wanted.height)
        m_strip.SetSize(Core::C2DSize(current.width > wanted.width ? current.width : wanted.width,
                                      current.height > wanted.height ? current.height : wanted.height));
    uint8_t* pixels = static_cast<uint8_t*>(m_strip.GetPixels());
    if (!pixels)
        return;
    const int32_t stride = m_strip.GetStride();

    // Rounded and clamped to a byte: an opacity of 0.5 gives 128, and a red of 200 is then stored
    // as 100.
    int64_t alpha = int64_t(m_opacity * 255 + 0.5);
    alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
    const Objects::IConstParamInfo* info = m_config.GetParamInfo();
    const double low = info ? info->GetMin() : 0;
    const double high = info ? info->GetMax() : 0;
    const double step = 1.0 / (count - 1);
    // Row 0 is the top, so a vertical strip starts at the maximum and steps down: five bands take
    // the positions 1, 0.75, 0.5, 0.25 and 0.
    double position = vertical ? 1.0 : 0.0;
    for (int32_t i = 0; i < count; ++i)
    {
        const double value = m_config.PositionToValue(position);
        Graphics::CRGBColor colour;
        // The colour follows the value's place between minimum and maximum, not the band's
        // position, which matters where the axis maps the two unevenly.
        m_range.GetColor(Math::FunctionsLibrary::Normalize(value, low, high), colour);
        // The bitmap holds premultiplied pixels: a translucent strip keeps its colours when composited.
        const uint32_t pixel = uint32_t(alpha) << 24 | uint32_t(colour.red * alpha / 255) << 16 |
                               uint32_t(colour.green * alpha / 255) << 8 | uint32_t(colour.blue * alpha / 255);
        // Vertical bands go one per row, a stride apart; horizontal ones lie side by side in the
        // first row.
        uint8_t* row = vertical ? pixels + int64_t(i) * stride : pixels;
        reinterpret_cast<uint32_t*>(row)[vertical ? 0 : i] = pixel;
        position += vertical ? -step : step;
    }
}

void CColorScaleGraphics::Draw(Graphics::IDrawSurface& surface)
{
    const Core::C2DSize size = GetSize();
    const bool vertical = m_orientation == kVertical;
    const int32_t length = vertical ? size.height : size.width;
    // One band per position, or per pixel of a continuous axis; never more than the axis's work limit.
    const double positions = m_config.GetVisiblePositionsCount();
    const int32_t count =
        positions != -1 ? LimitAxisCount(positions + 0.5, GetAxisWorkLimit(length)) : (length > 0 ? length : 0);
    if (count >= 2)
        RebuildStrip(count);

    // Only what the strip holds can be shown: with fewer than two bands it keeps its last picture.
    const Core::C2DSize strip = m_strip.GetSize();
    // Before the first rebuild the strip is empty, and one that failed to grow is shorter than
    // count; neither is drawn.
    if (count < 1 || (vertical ? strip.height : strip.width) < count || strip.width < 1 || strip.height < 1)
        return;
    const Core::C2DRectangle source =
        vertical ? Core::C2DRectangle(0, 0, 1, count) : Core::C2DRectangle(0, 0, count, 1);
    // The nearest filter keeps the edges between bands sharp instead of blending neighbours.
    Graphics::DrawUtils::DrawBitmapScaled(surface, m_strip, source, Core::C2DRectangle(Core::C2DPoint(0, 0), size),
                                          kFilterNearest, 1.0);
}

// The graphics subscribe to m_config while being built, so m_config must stay declared before
// them; it is then also destroyed after them.
CGUIColorScaleViewer::CGUIColorScaleViewer(const Objects::IConstParamInfo* info) : m_config(info), m_graphics(m_config)
{
    ConnectGraphics();
    SetAcceptsMouse(false);
}

CGUIColorScaleViewer::~CGUIColorScaleViewer() { DisconnectGraphics(); }

}  // namespace Tarsk::DataModel::GUIWidgets
