/*
 * Turns a frequency and a gain or order into recursive filter coefficients for shelves, a bell and
 * a Butterworth cut. Each design divides by its own leading feedback term and stores the other
 * feedback terms negated, since the cascades add them. The shelves and the bell return one section
 * by value; the Butterworth design writes into the caller's cascade.
 */
#include "dsp/filters/FilterDesign.h"

#include <cmath>
#include <numbers>

namespace Tarsk::Audio::DSP::Algorithm
{

namespace
{

constexpr double kHalfSqrt2 = 0.7071067811865476;

}  // namespace

// At s = 1 numerator and denominator match and the signal passes unchanged. Otherwise DC keeps
// gain 1 and Nyquist gets a * a: 12 dB gives s = 1.413, a = 1.995 and 3.98 at the top.
CBiquadCoefficients DesignHighShelf(double omega0, double s)
{
    const double cs = std::cos(omega0);
    const double a = s * s;
    const double g = 2.0 * s * std::sin(omega0) * kHalfSqrt2;
    const double a0 = (a + 1) - (a - 1) * cs + g;
    CBiquadCoefficients c;
    c.b0 = a * ((a + 1) + (a - 1) * cs + g) / a0;
    c.b1 = -2.0 * a * ((a - 1) + (a + 1) * cs) / a0;
    c.b2 = a * ((a + 1) + (a - 1) * cs - g) / a0;
    c.c1 = -2.0 * ((a - 1) - (a + 1) * cs) / a0;
    c.c2 = (g - ((a + 1) - (a - 1) * cs)) / a0;
    return c;
}

CBiquadCoefficients DesignLowShelf(double omega0, double s)
{
    const double cs = std::cos(omega0);
    const double a = s * s;
    const double g = 2.0 * s * std::sin(omega0) * kHalfSqrt2;
    const double a0 = (a + 1) + (a - 1) * cs + g;
    CBiquadCoefficients c;
    c.b0 = a * ((a + 1) - (a - 1) * cs + g) / a0;
    c.b1 = 2.0 * a * ((a - 1) - (a + 1) * cs) / a0;
    c.b2 = a * ((a + 1) - (a - 1) * cs - g) / a0;
    c.c1 = 2.0 * ((a - 1) + (a + 1) * cs) / a0;
    c.c2 = (g - ((a + 1) + (a - 1) * cs)) / a0;
    return c;
}

// At omega0 the gain is (alpha * a) / (alpha / a) = a * a, while DC and Nyquist stay at 1; a must
// not be 0.
CBiquadCoefficients DesignPeak(double omega0, double h, double a)
{
    const double cs = std::cos(omega0);
    const double alpha = h * std::sin(omega0);
    const double a0 = 1.0 + alpha / a;
    CBiquadCoefficients c;
    c.b0 = (1.0 + alpha * a) / a0;
    c.b1 = -2.0 * cs / a0;
    c.b2 = (1.0 - alpha * a) / a0;
    c.c1 = 2.0 * cs / a0;
    c.c2 = -(1.0 - alpha / a) / a0;
    return c;
}

void DesignButterworth(ButterworthFilterProc<double>& cascade, double omega0, double order, int32_t maxOrder,
                       bool highPass)
{
    // Beyond the reserved order the cascade would have to grow on the audio thread; a NaN counts as 0.
    if (!(order > 0.0))
        order = 0.0;
    if (order > maxOrder)
        order = maxOrder;
    const int32_t m = static_cast<int32_t>(std::ceil(order));
    const int32_t sections = m / 2;
    cascade.sections.SetSize(sections);
    cascade.odd = (m & 1) != 0;
    cascade.piOverOrder = order > 0.0 ? std::numbers::pi / order : 0.0;

    // Order 3.5 gives m = 4, d = 0.5 and both mixes 0.5; order 3 gives d = 0 and a first-order mix
    // of 1.
    const double d = m - order;
    if (cascade.odd)
    {
        cascade.lastSectionMix = 0.0;
        cascade.firstOrderMix = 1.0 - d;
    }
    else
    {
        cascade.lastSectionMix = 1.0 - d;
        cascade.firstOrderMix = d;
    }
    cascade.UpdateChannelStates();

    const double s = std::sin(omega0);
    const double k = std::cos(omega0);
    for (int32_t i = 0; i < sections; ++i)
    {
        // This is 1 / (2Q) of the pole pair: order 4 gives 0.383 and 0.924.
        const double q = std::sin((i + 0.5) * cascade.piOverOrder);
        const double alpha = q * s;
        const double l = 1.0 / (1.0 + alpha);
        CBiquadCoefficients& c = cascade.sections[i];
        const double mm = (highPass ? 1.0 + k : 1.0 - k) * l;
        c.b0 = mm / 2;
        c.b1 = highPass ? -mm : mm;
        c.b2 = mm / 2;
        c.c1 = 2.0 * k * l;
        c.c2 = (alpha - 1.0) * l;
    }
    if (cascade.odd)
    {
        // The bilinear form with tan(omega0 / 2) = s / (1 + k) multiplied out; omega0 must stay
        // below pi, where this denominator reaches 0.
        const double h = 1.0 / (1.0 + s + k);
        if (highPass)
        {
            cascade.b0 = (1.0 + k) * h;
            cascade.b1 = -(1.0 + k) * h;
            cascade.c1 = (1.0 + k - s) * h;
        }
        else
        {
            cascade.b0 = s * h;
            cascade.b1 = s * h;
            cascade.c1 = (1.0 - s + k) * h;
        }
    }
}

}  // namespace Tarsk::Audio::DSP::Algorithm
