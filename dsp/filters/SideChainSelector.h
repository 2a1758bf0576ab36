#pragma once
// Chooses what a downstream detector hears as its side chain: with "Side Chain" on, the "Main" and "Aux"
// buses pass straight through; with it off, the main input also goes to the aux outputs, so that a block
// fed by the aux outputs hears the main signal. The choice changes only at block boundaries.

#include <cstdint>

#include "dsp/BaseCoreDSPFilter.h"
#include "dsp/ProcessInfo.h"

namespace Tarsk::Audio::DSP::Filters
{

class CSideChainSelector : public CBaseCoreDSPFilter
{
public:
    struct CConfig
    {
        // Channels per bus; at least 1.
        int32_t channels = 1;
    };

    explicit CSideChainSelector(const CConfig& config);
    CSideChainSelector(const CSideChainSelector& other);
    CSideChainSelector& operator=(const CSideChainSelector&) = delete;
    ~CSideChainSelector() override;

    IFilter* Clone() const override;
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    void OnInputsChanged(const IConstParamsValues& values) override;
    void DoProcess(const CProcessBlock& block) override;

    // True when the external side chain is routed through.
    bool IsSideChainSelected() const { return m_selected; }

private:
    CProcessInfo m_processInfo;
    bool m_selected = false;
};

}  // namespace Tarsk::Audio::DSP::Filters
