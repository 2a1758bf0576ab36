#pragma once
// A colour range interpolated in HSV space, for colour maps: hue in sextants 0 to 6, saturation 0 to 1,
// value 0 to 255.

#include <cstdint>

#include "gui/graphics/Color.h"

namespace Tarsk::Graphics
{

class CHSVColorRange
{
public:
    CHSVColorRange() = default;

    // Returns the largest of the three bytes.
    uint8_t SetStartColor(const CRGBColor& color);
    void SetEndColor(const CRGBColor& color);

    // Each of hue, saturation and value interpolated from start to end; a position whose hue falls
    // outside the six sextants leaves the colour unchanged.
    void GetColor(double position, CRGBColor& color) const;
    // The same as fractions: value / 255.
    void GetColorComponents(double position, double& red, double& green, double& blue) const;

private:
    double m_dStartHue = 0.0;
    double m_dStartSaturation = 0.0;
    double m_dStartValue = 0.0;
    double m_dEndHue = 0.0;
    double m_dEndSaturation = 0.0;
    double m_dEndValue = 255.0;
};

}  // namespace Tarsk::Graphics
