#pragma once
// One second-order section run on every channel of a frame: the coefficients are shared, each channel
// keeps its own state. The equalizer blocks process their frames with it.

#include <cstdint>

#include "dsp/Array.h"
#include "dsp/BiquadFiltersCascadeProc.h"
#include "dsp/Denormals.h"

namespace Tarsk::Audio::DSP::Algorithm
{

class CBiquadProc
{
public:
    // Coefficients all 0 (the section outputs silence until designed), one zeroed state per channel.
    explicit CBiquadProc(int32_t channels);

    // Keeps the states of the first channels; channels gained start from zero.
    void SetChannelsCount(int32_t channels);
    int32_t GetChannelsCount() const { return states.GetSize(); }
    // Every channel's state back to zero.
    void Reset();

    // Filters frame values 0 .. channels - 1 in place; values of further channels are left as they are.
    void ProcessFrame(double* frame)
    {
        const CBiquadCoefficients c = coefficients;
        CBiquadSectionState* s = states.GetData();
        const int32_t channels = states.GetSize();
        for (int32_t ch = 0; ch < channels; ++ch)
        {
            CBiquadSectionState& state = s[ch];
            const double x = frame[ch];
            const double y = FlushDenormal(c.b0 * x + c.b1 * state.x1 + c.b2 * state.x2 + c.c1 * state.y1 +
                                           c.c2 * state.y2);
            state.x2 = state.x1;
            state.x1 = x;
            state.y2 = state.y1;
            state.y1 = y;
            frame[ch] = y;
        }
    }

    CBiquadCoefficients coefficients;
    Core::Array<CBiquadSectionState> states;
};

}  // namespace Tarsk::Audio::DSP::Algorithm
