#pragma once
// A compressor with linked channels: above the threshold the output level rises Ratio dB per dB of input
// (Ratio 1: no compression, 0: the output is held at the threshold).

#include <cstdint>

#include "dsp/filters/SimpleDynamicsFilter.h"

namespace Tarsk::Audio::DSP::Filters
{

class CSimpleCompressor : public TSimpleDynamicsFilter<CCompressorLaw>
{
public:
    explicit CSimpleCompressor(int32_t channels);
    CSimpleCompressor(const CSimpleCompressor& other);
    ~CSimpleCompressor() override;

    IFilter* Clone() const override;
    const IConstFilterProductInfo& GetProductInfo() const override;
};

}  // namespace Tarsk::Audio::DSP::Filters
