/*
 * Keeps two end colours as hue, saturation and value, mixes the three separately for a position
 * and turns the mix back into RGB. Hue is mixed as a plain number, not along the shorter way
 * round: from 0.5 to 5.5 the middle is 3.0, opposite red. Positions are not clamped, so those
 * outside 0 to 1 extrapolate.
 */
#include "gui/graphics/HSVColorRange.h"

#include <algorithm>
#include <cmath>

namespace Tarsk::Graphics
{

namespace
{

void ToHSV(const CRGBColor& c, double& h, double& s, double& v)
{
    const double r = c.red;
    const double g = c.green;
    const double b = c.blue;
    const double max = std::max(r, std::max(g, b));
    const double min = std::min(r, std::min(g, b));
    h = s = v = 0.0;
    // Black keeps all three at 0; going on would divide by a zero maximum.
    if (max == 0.0)
        return;
    v = max;
    s = (max - min) / max;
    const double d = max - min;
    if (d == 0.0)
        return;
    // The largest channel picks the pair of sextants: (255, 128, 0) gives 128 / 255, about 0.5.
    if (r == max)
        h = (g - b) / d;
    else if (g == max)
        h = (b - r) / d + 2.0;
    else
        h = (r - g) / d + 4.0;
    // Red with more blue than green comes out negative: (255, 0, 128) gives -0.5, wrapped to 5.5.
    if (h < 0.0)
        h += 6.0;
}

// False when the hue's sextant is not 0 to 5.
bool ToRGB(double h, double s, double v, double& r, double& g, double& b)
{
    // A grey needs no hue, so it succeeds even with a hue outside the sextants.
    if (s == 0.0)
    {
        r = g = b = v;
        return true;
    }
    // p is the smallest channel and q the spread: h 1.5, s 0.5, v 200 give p 100, q 100 and the
    // colour (150, 200, 100).
    const double p = (1.0 - s) * v;
    const double q = v - p;
    // Written as a negation so that a NaN hue is refused too, before the conversion to int.
    if (!(h >= 0.0 && h < 6.0))
        return false;
    switch (int(h))
    {
    case 0:
        r = v, g = q * h + p, b = p;
        break;
    case 1:
        r = q * (2.0 - h) + p, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = q * (h - 2.0) + p;
        break;
    case 3:
        r = p, g = q * (4.0 - h) + p, b = v;
        break;
    case 4:
        r = q * (h - 4.0) + p, g = p, b = v;
        break;
    default:
        r = v, g = p, b = q * (6.0 - h) + p;
        break;
    }
    return true;
}

// Bytes of out-of-range values are kept within 0 to 255 rather than wrapped.
uint8_t ToByte(double value)
{
    // NaN also ends here as 0; values in between are truncated, 254.9 to 254.
    if (!(value > 0.0))
        return 0;
    return value >= 255.0 ? 255 : uint8_t(value);
}

}  // namespace

uint8_t CHSVColorRange::SetStartColor(const CRGBColor& color)
{
    ToHSV(color, m_dStartHue, m_dStartSaturation, m_dStartValue);
    return std::max(color.red, std::max(color.green, color.blue));
}

void CHSVColorRange::SetEndColor(const CRGBColor& color)
{
    ToHSV(color, m_dEndHue, m_dEndSaturation, m_dEndValue);
}

void CHSVColorRange::GetColor(double position, CRGBColor& color) const
{
    double r, g, b;
    if (!ToRGB(m_dStartHue + (m_dEndHue - m_dStartHue) * position,
               m_dStartSaturation + (m_dEndSaturation - m_dStartSaturation) * position,
               m_dStartValue + (m_dEndValue - m_dStartValue) * position, r, g, b))
        return;
    color = CRGBColor(ToByte(r), ToByte(g), ToByte(b));
}

void CHSVColorRange::GetColorComponents(double position, double& red, double& green, double& blue) const
{
    double r, g, b;
    if (!ToRGB(m_dStartHue + (m_dEndHue - m_dStartHue) * position,
               m_dStartSaturation + (m_dEndSaturation - m_dStartSaturation) * position,
               m_dStartValue + (m_dEndValue - m_dStartValue) * position, r, g, b))
        return;
    // Unlike the bytes of GetColor, these are not clamped, so an extrapolated value can leave 0 to
    // 1.
    red = r / 255.0;
    green = g / 255.0;
    blue = b / 255.0;
}

}  // namespace Tarsk::Graphics
