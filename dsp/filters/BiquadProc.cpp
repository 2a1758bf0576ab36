#include "dsp/filters/BiquadProc.h"

namespace Tarsk::Audio::DSP::Algorithm
{

CBiquadProc::CBiquadProc(int32_t channels) : states(channels > 0 ? channels : 0, true) {}

void CBiquadProc::SetChannelsCount(int32_t channels)
{
    states.SetSize(channels);
}

void CBiquadProc::Reset()
{
    for (int32_t c = 0; c < states.GetSize(); ++c)
        states[c] = CBiquadSectionState();
}

}  // namespace Tarsk::Audio::DSP::Algorithm
