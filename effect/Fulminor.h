#pragma once
// The effect: one serial chain of nineteen stages around the distortion core, with two equalizer
// sub-chains, five side-chain taps that decide where the core's envelope listens, and a limiter at the
// end. The effect owns its blocks as members and republishes a fixed selection of their inputs, meters
// and curves under prefixed names. Hosts, saved states and skins address these entries by position, so
// the order in which BuildChain exposes them is part of the effect's interface and must never change.
//
// Channel layout inside the chain: 0..n-1 carry the main signal, n..2n-1 the side chain that drives the
// core's envelope. The taps and the core see all 2n channels; every other stage works on the n main
// channels and the chain carries the side chain past it.
//
// CStereoFulminor is the stereo build's effect (n = 2); the mono build uses CFulminor(1) directly.

#include <array>
#include <cstdint>

#include "dsp/DynamicAudioStream.h"
#include "dsp/FilterChain.h"
#include "dsp/filters/BrickwallLimiter.h"
#include "dsp/filters/ButterworthFilter.h"
#include "dsp/filters/CombFilter.h"
#include "dsp/filters/Gain.h"
#include "dsp/filters/PeakFilter.h"
#include "dsp/filters/PeakMeter.h"
#include "dsp/filters/ShelfFilter.h"
#include "dsp/filters/SideChainSelector.h"
#include "dsp/filters/SimpleCompressor.h"
#include "dsp/filters/SimpleGate.h"
#include "dsp/filters/SpectrumAnalyzer.h"
#include "effect/FulminorCore.h"
#include "math/FunctionsAggregate.h"

namespace PluginsFilters
{

class CFulminor : public Tarsk::Audio::DSP::CFilterChain
{
public:
    // Where the core's side chain is taken, as the "Side Chain" input's values.
    enum ESideChainSource : int32_t
    {
        kSourceInput = 0,
        kSourceGate = 1,
        kSourceComp = 2,
        kSourcePreamp = 3,
        kSourceExternal = 4,
        kSourcesCount = 5
    };

    static constexpr int32_t kInputParamsCount = 88;
    static constexpr int32_t kOutputCurvesCount = 25;
    static constexpr int32_t kEqualizerStagesCount = 11;
    static constexpr int32_t kResponseBandsCount = 9;

    // One equalizer: its sub-chain and its eleven blocks, in chain order high-pass, low shelf, three
    // peaks, high shelf, low-pass, comb, gain, analyser, meter. The chain is declared first so that the
    // blocks it points at go before it.
    struct CEqualizer
    {
        explicit CEqualizer(int32_t channels);
        // Copies the eleven blocks; the chain is new and empty until the owner builds it.
        CEqualizer(const CEqualizer& other);
        CEqualizer& operator=(const CEqualizer&) = delete;

        // The nine blocks whose linear responses multiply into the equalizer's response, in the order
        // gain, high-pass, low shelf, peaks 1 to 3, high shelf, low-pass, comb.
        std::array<Tarsk::Audio::DSP::IFilter*, kResponseBandsCount> ResponseBlocks();

        Tarsk::Audio::DSP::CFilterChain chain;
        Tarsk::Audio::DSP::Filters::CGain gain;
        Tarsk::Audio::DSP::Filters::CButterworthHighPassFilter highPass;
        Tarsk::Audio::DSP::Filters::CLowShelfFilter lowShelf;
        std::array<Tarsk::Audio::DSP::Filters::CPeakFilter, 3> peaks;
        Tarsk::Audio::DSP::Filters::CHighShelfFilter highShelf;
        Tarsk::Audio::DSP::Filters::CButterworthLowPassFilter lowPass;
        Tarsk::Audio::DSP::Filters::CCombFilter comb;
        Tarsk::Audio::DSP::Filters::CSpectrumAnalyzer analyzer;
        Tarsk::Audio::DSP::Filters::CPeakMeter meter;
    };

    // channels: n >= 1 (smaller values count as 1).
    explicit CFulminor(int32_t channels);
    // Copies every block with its settings and state and builds the chain again around the copies.
    CFulminor(const CFulminor& other);
    CFulminor& operator=(const CFulminor&) = delete;
    ~CFulminor() override;

    // Always a CFulminor, also when copying the stereo build's effect.
    Tarsk::Audio::DSP::IFilter* Clone() const override;
    // The chain's, and room for a cleaned copy of a block's inputs.
    void Initialize(const Tarsk::Audio::DSP::CFilterInitConfig& config, double sampleRate) override;
    // Infinities and NaN in the inputs are taken as silence: the chain then reads a copy in which they are
    // 0. Should a stage's state turn non-finite all the same, the block's non-finite output samples
    // become 0 and every stage's state is reset at the end of the block, so that the next block is
    // finite again. Blocks with finite inputs and outputs only pay for one look at each sample.
    void Process(const Tarsk::Audio::DSP::CProcessBlock& block) override;
    // The chain's update, then the two equalizer response curves.
    void UpdateOutputObjects() override;
    // Channel counts per stage: the taps and the core see the side chain, the others the main channels.
    void AdjustInitConfig(Tarsk::Audio::DSP::CFilterInitConfig& config, int32_t itemIndex) override;
    int32_t GetStageOutputsCount(int32_t itemIndex) const override;

    // Points the response products at the nine blocks' current linear curves and the response curves at
    // the products in dB. Stores pointers only: allocates nothing after the first call.
    void UpdateResponseFunctions();

    int32_t GetChannelsCount() const { return m_channels; }
    // Positions of the two "Input EQ" curves in the output-curve list.
    int32_t GetPreResponseCurveIndex() const { return m_preResponseIndex; }
    int32_t GetPostResponseCurveIndex() const { return m_postResponseIndex; }
    // Item index of each tap in the chain, by source.
    int32_t GetTapItemIndex(int32_t source) const { return m_tapItems[size_t(source)]; }
    int32_t GetCoreItemIndex() const { return m_coreItem; }

    // The blocks, for owners and tests that look inside.
    const CFulminorCore& GetCore() const { return m_core; }
    const CEqualizer& GetPreEqualizer() const { return m_preEq; }
    const CEqualizer& GetPostEqualizer() const { return m_postEq; }
    const Tarsk::Audio::DSP::Filters::CSideChainSelector& GetTap(int32_t source) const
    {
        return m_taps[size_t(source)];
    }

    // The side-chain source a "Side Chain" value selects: rounded and kept within the five sources, so
    // that exactly one tap is active for any value.
    static int32_t SideChainSource(double value);

private:
    void BuildChain();
    void BuildEqualizer(CEqualizer& equalizer);
    // Raises the own curve's flag when any of the nine blocks reports a changed response, then lowers
    // the blocks' flags.
    void CollectResponseChanges(CEqualizer& equalizer, int32_t curveIndex);
    static void BindResponse(CEqualizer& equalizer, Tarsk::Math::CFunctionsProduct& product,
                             Tarsk::Math::CFunctionsComposition& curve);
    bool IsTapItem(int32_t itemIndex) const;
    // The larger of twice the chain's outputs and its inputs: the channels a tap carries.
    int32_t SideChainWidth() const;

    // The inputs with non-finite samples replaced by 0; sized for the largest block at Initialize.
    const Tarsk::Audio::DSP::CProcessBlock& CleanInputs(const Tarsk::Audio::DSP::CProcessBlock& block);

    int32_t m_channels;
    Tarsk::Audio::DSP::CDynamicAudioStreams m_cleanInputs;
    Tarsk::Audio::DSP::CProcessBlock m_cleanBlock;

    Tarsk::Audio::DSP::Filters::CGain m_inputGain;
    Tarsk::Audio::DSP::Filters::CPeakMeter m_inputMeter;
    // By source: "Input", "Gate", "Comp", "Preamp", "External".
    std::array<Tarsk::Audio::DSP::Filters::CSideChainSelector, kSourcesCount> m_taps;
    Tarsk::Audio::DSP::Filters::CSimpleGate m_gate;
    Tarsk::Audio::DSP::Filters::CSimpleCompressor m_compressor;
    Tarsk::Audio::DSP::Filters::CGain m_makeupGain;
    Tarsk::Audio::DSP::Filters::CPeakMeter m_makeupMeter;
    CEqualizer m_preEq;
    CFulminorCore m_core;
    Tarsk::Audio::DSP::Filters::CGain m_distortionGain;
    Tarsk::Audio::DSP::Filters::CPeakMeter m_distortionMeter;
    CEqualizer m_postEq;
    Tarsk::Audio::DSP::Filters::CGain m_outputGain;
    Tarsk::Audio::DSP::Filters::CBrickwallLimiter m_limiter;
    Tarsk::Audio::DSP::Filters::CPeakMeter m_outputMeter;
    // The six meters above and in the equalizers, measured together at the end of each block.
    Tarsk::Audio::DSP::Filters::CPeakMeterGroup m_meterGroup;

    // Neither owns its operands.
    Tarsk::Math::CFunctionsProduct m_preResponseProduct;
    Tarsk::Math::CFunctionsComposition m_preResponseCurve;
    Tarsk::Math::CFunctionsProduct m_postResponseProduct;
    Tarsk::Math::CFunctionsComposition m_postResponseCurve;
    int32_t m_preResponseIndex = -1;
    int32_t m_postResponseIndex = -1;

    std::array<int32_t, kSourcesCount> m_tapItems{};
    int32_t m_coreItem = -1;
};

// The stereo build's effect.
class CStereoFulminor : public CFulminor
{
public:
    CStereoFulminor();
    ~CStereoFulminor() override;
};

}  // namespace PluginsFilters
