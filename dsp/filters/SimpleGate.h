#pragma once
// A downward expander with linked channels: below the threshold the level falls Ratio times faster than
// the input's (Ratio 1: no effect, 30: close to a hard gate).

#include <cstdint>

#include "dsp/filters/SimpleDynamicsFilter.h"

namespace Tarsk::Audio::DSP::Filters
{

class CSimpleGate : public TSimpleDynamicsFilter<CGateLaw>
{
public:
    explicit CSimpleGate(int32_t channels);
    CSimpleGate(const CSimpleGate& other);
    ~CSimpleGate() override;

    IFilter* Clone() const override;
    const IConstFilterProductInfo& GetProductInfo() const override;
};

}  // namespace Tarsk::Audio::DSP::Filters
