#pragma once
// Coefficient designs of the stock equalizer and cut filters, all in the cascades' convention
// y = b0 x + b1 x1 + b2 x2 + c1 y1 + c2 y2 (c1, c2 added). Angular frequencies are in radians per sample.
// The designs run on the audio thread at every frame of a parameter ramp: they never allocate.

#include <cstdint>

#include "dsp/BiquadFiltersCascadeProc.h"

namespace Tarsk::Audio::DSP::Algorithm
{

// Shelves with slope 1; s = 10^(gain dB / 80), so that the shelf's gain is s^4 and its midpoint gain s^2.
CBiquadCoefficients DesignHighShelf(double omega0, double s);
CBiquadCoefficients DesignLowShelf(double omega0, double s);
// Bell with alpha = h sin(omega0): h is half the bandwidth value, taken as 1/Q. a = 10^(gain dB / 40).
CBiquadCoefficients DesignPeak(double omega0, double h, double a);

// Designs a Butterworth cascade of the (possibly fractional) order, clamped to [0, maxOrder]: ceil(order)
// / 2 sections with the pole angles of the fractional order, a first-order stage for odd ceilings, and
// the weights that cross-fade the stage being added or removed. Resizes the channel states for the new
// section count inside the storage reserved for maxOrder.
void DesignButterworth(ButterworthFilterProc<double>& cascade, double omega0, double order, int32_t maxOrder,
                       bool highPass);

}  // namespace Tarsk::Audio::DSP::Algorithm
