#pragma once
// The linked peak detector of the dynamics blocks: one envelope per channel, rising with the attack and
// falling with the release coefficient, and the largest envelope of a frame as the level that drives one
// gain for every channel.

#include <cmath>
#include <cstdint>

#include "dsp/Array.h"
#include "dsp/Denormals.h"
#include "dsp/filters/TimeConstants.h"

namespace Tarsk::Audio::DSP::Algorithm
{

class CPeakEnvelopeDetector
{
public:
    // Envelopes at 0, both coefficients 0 (immediate).
    explicit CPeakEnvelopeDetector(int32_t channels = 0) : envelopes(channels > 0 ? channels : 0, true) {}

    // Keeps the envelopes of the first channels; channels gained start at 0.
    void SetChannelsCount(int32_t channels) { envelopes.SetSize(channels > 0 ? channels : 0); }
    int32_t GetChannelsCount() const { return envelopes.GetSize(); }

    void Reset()
    {
        for (int32_t c = 0; c < envelopes.GetSize(); ++c)
            envelopes[c] = 0;
    }

    // Times in samples; a time of 0 makes the envelope follow at once.
    void SetTimes(double attackSamples, double decaySamples)
    {
        releaseSamples = TruncateSamples(decaySamples);
        releaseCoefficient = OnePoleCoefficient(decaySamples);
        attackCoefficient = OnePoleCoefficient(attackSamples);
    }

    // False once an envelope has taken an infinity or NaN, which it would keep for good.
    bool IsFinite() const
    {
        for (int32_t c = 0; c < envelopes.GetSize(); ++c)
            if (!std::isfinite(envelopes[c]))
                return false;
        return true;
    }

    // Moves every channel's envelope towards |frame value| and answers the largest envelope.
    double Process(const double* frame)
    {
        double level = 0;
        double* e = envelopes.GetData();
        const int32_t channels = envelopes.GetSize();
        for (int32_t c = 0; c < channels; ++c)
        {
            const double x = std::fabs(frame[c]);
            double envelope = e[c];
            envelope = (envelope - x) * (envelope < x ? attackCoefficient : releaseCoefficient) + x;
            envelope = FlushDenormal(envelope);
            e[c] = envelope;
            if (envelope > level)
                level = envelope;
        }
        return level;
    }

    double releaseCoefficient = 0;
    double attackCoefficient = 0;
    // The release time in whole samples, for the tail.
    int32_t releaseSamples = 0;
    Core::Array<double> envelopes;
};

}  // namespace Tarsk::Audio::DSP::Algorithm
