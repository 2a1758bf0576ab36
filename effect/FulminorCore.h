#pragma once
// The distortion core: a leaf DSP block whose envelope follower, driven by the average absolute level of the
// side-chain channels, sets how much of the shaped signal is blended in. Each main channel passes a
// phase-shift allpass cascade, the transfer curve (oversampled 1x, 2x or 4x), a decimator and a dry/wet mix
// against a dry copy that went through the same oversampling filters. Parameter changes glide sample by
// sample inside a block and every block ends on the exact new values.
//
// Channel layout: 2N inputs (N main channels, then N side-chain channels) and N outputs. The core publishes
// two meters and five curves (input waveform, input and output histograms, the static response and the full
// transfer function). Processing never allocates; everything is sized in Prepare.

#include <array>
#include <cstdint>

#include "core/Vector.h"
#include "dsp/BaseCoreDSPFilter.h"
#include "dsp/BiquadFiltersCascadeProc.h"
#include "dsp/ChannelsFrameBuffer.h"
#include "dsp/Dirty.h"
#include "dsp/DoublePair.h"
#include "dsp/ParamsValues.h"
#include "dsp/ProcessInfo.h"
#include "dsp/ValueVector.h"
#include "effect/DecimatorProc.h"
#include "effect/FulminorCoreDescriptors.h"
#include "math/Histogram.h"
#include "effect/OversamplerProc.h"
#include "effect/ShapedEnvelopeProc.h"
#include "effect/TransferFunction.h"
#include "math/LUTFunction.h"

namespace PluginsFilters
{

class CFulminorCore : public Tarsk::Audio::DSP::CBaseCoreDSPFilter
{
public:
    using CWaveShapingFunction = Fulminor::CWaveShapingFunction;
    using CAsymWaveShapingFunction = Fulminor::CAsymWaveShapingFunction;
    using CTransferFunction = Fulminor::CTransferFunction;
    using CHistogram = Tarsk::Math::THistogram<Tarsk::Math::FloatNearestTable>;
    using CHistogramFunction = Tarsk::Math::THistogramFunction<Tarsk::Math::FloatNearestTable>;
    using CWaveform = Tarsk::Math::TCircularLUTFunction<Tarsk::Math::FloatNearestTable>;

    static constexpr int32_t kParamsCount = Fulminor::kInputParamsCount;
    static constexpr int32_t kHistogramBins = 151;
    // The largest phase-shift order: 50 second-order sections.
    static constexpr int32_t kMaxShiftOrder = 100;
    // Room for the current values and two orders of per-sample differences.
    static constexpr int32_t kCookedSets = 3;
    // Frames a block without ramps is processed in at a time, stage after stage.
    static constexpr int32_t kBlockFrames = 64;

    // channels: N >= 1 main channels (values below 1 count as 1).
    explicit CFulminorCore(int32_t channels);
    // Takes over the settings and processing state but no display history; a copy is prepared and given its
    // inputs before it processes.
    CFulminorCore(const CFulminorCore& other);
    ~CFulminorCore() override;

    Tarsk::Audio::DSP::IFilter* Clone() const override;
    const Tarsk::Audio::DSP::IConstFilterProductInfo& GetProductInfo() const override;
    const Tarsk::Audio::DSP::IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    // Two seconds.
    int32_t GetTailSize() const override;
    void UpdateOutputObjects() override;
    const Tarsk::Audio::DSP::IConstParamInfos& GetPrivateOutputParamsInfo() const override;
    const Tarsk::Audio::DSP::IConstParamsValues& GetPrivateOutputParamsValues() const override { return m_meters; }
    const Tarsk::Audio::DSP::IConstCurveValues& GetOutputCurves() const override { return m_curves; }
    Tarsk::Audio::DSP::IDirtyFlags& GetOutputCurvesDirtyFlags() override { return m_curveFlags; }

    void OnInputsChanged(const Tarsk::Audio::DSP::IConstParamsValues& values) override;
    void UpdateOutputParams() override;
    void UpdateOutputCurves() override;
    void Prepare(const Tarsk::Audio::DSP::CFilterInitConfig& config, double sampleRate) override;
    void DoReset() override;
    void DoProcess(const Tarsk::Audio::DSP::CProcessBlock& block) override;

    // The per-sample shaper: the transfer function applied at the rate of `depth` active 2x stages.
    static void OversampledShape(Tarsk::Audio::DSP::Algorithm::OversamplerProc& oversampler,
                                 const CTransferFunction& transfer, double& sample, int32_t channel, int32_t depth);

    // Converts a set of 29 values into internal units in cooked set `set` (0: current values, 1 and 2:
    // per-sample differences). False, changing nothing, for any other count or set.
    bool CookParameters(const Tarsk::Audio::DSP::IConstParamsValues& values, int32_t set);
    double GetCookedValue(int32_t set, int32_t index) const { return m_cooked[set][index]; }

    // Read access for owners and tests.
    int32_t GetChannelsCount() const { return m_channels; }
    const CTransferFunction& GetTransferFunction() const { return m_transfer; }
    const CAsymWaveShapingFunction& GetResponse() const { return m_response; }
    const Tarsk::Audio::DSP::Algorithm::ShapedEnvelopeProc<double>& GetEnvelope() const { return m_envelope; }
    const Tarsk::Audio::DSP::Algorithm::ButterworthFilterProc<double>& GetPhaseShifter() const
    {
        return m_phaseShift;
    }
    const Tarsk::Audio::DSP::Algorithm::OversamplerProc& GetWetOversampler() const { return m_wet; }
    const Tarsk::Audio::DSP::Algorithm::OversamplerProc& GetDryOversampler() const { return m_dry; }
    const Tarsk::Audio::DSP::Algorithm::DecimatorProc& GetDecimator(int32_t channel) const
    {
        return m_decimators[channel];
    }
    const CHistogram& GetInputHistogram() const { return m_inputHistogram; }
    const CHistogram& GetOutputHistogram()
    {
        SyncOutputHistogram(false);
        return m_outputHistogram;
    }
    const CWaveform& GetWaveform() const { return m_waveform; }
    bool IsShapeMixChanged() const { return m_shapeMixChanged; }

private:
    // The frame loop's view of the core.
    class CFrameProcessor;

    void BuildProcessInfo();
    void BindOutputCurves();
    // Everything derived from cooked set 0; runs after every input update and every frame of a glide.
    void UpdateDerivedValues();
    void DesignPhaseShift(double amount, double omega);
    // Applies the cooked settings that are not recomputed per frame (oversampling, decimation, display curve).
    void ApplyCookedSettings();
    void ProcessFrame(double* frame);
    // A block without ramps, with the results of the frame loop: the envelope for a run of frames first,
    // then every stage over the run, channels two at a time, then the per-frame meters and the mix.
    void ProcessBlock(int32_t frames);
    void ProcessRun(int32_t start, int32_t count);
    // A run whose every stage hands its input back (no phase shift, no oversampling, the diagonal curve at
    // full blend, no decimation, full mix) on finite inputs: each output is the input as ProcessRun would
    // write it, the histograms and the waveform take what they would take. False, changing nothing, when
    // the run needs the stages.
    bool PassRunThrough(int32_t start, int32_t count, const double* amounts);
    void CountPendingValues();
    // Brings a following output histogram up to the input one's counts: the bins (for reading) or its whole
    // state, after which it counts on its own again.
    void SyncOutputHistogram(bool whole);
    // One frame's sum over the channels into the waveform ring (nothing before the ring is sized).
    void PushWaveformValue(double sum);
    // Counts slots written at the ring's current index; a write elsewhere (index reset) counts as all.
    void NoteWaveformWrites(int32_t slots, bool fromCurrentIndex = true);
    // The display takes the ring as it stands: the slots written since its last copy, or all of it. True
    // when what it shows changed.
    bool CopyWaveformToDisplay();
    // The decimators (in place on the wet run) and the mix of a channel pair or a single channel over a run,
    // written to the outputs from frame `start` on.
    void FinishPair(int32_t c, int32_t start, int32_t count, const Tarsk::Audio::DSP::DoublePair* dry,
                    Tarsk::Audio::DSP::DoublePair* wet, double mix);
    void FinishSingle(int32_t c, int32_t start, int32_t count, const double* dry, double* wet, double mix);
    void CompensateDry(double& sample, int32_t channel);
    void AdvanceSteps();

    int32_t m_channels;
    Tarsk::Audio::DSP::CChannelsFrameBuffer m_frameBuffer;
    Tarsk::Audio::DSP::Algorithm::OversamplerProc m_wet;
    Tarsk::Audio::DSP::Algorithm::OversamplerProc m_dry;
    CHistogram m_inputHistogram;
    CHistogram m_outputHistogram;
    // The runs' histogram values, narrowed, until the end of the block (or until they fill up): counted
    // in one go, the histograms' fixed costs are paid once per block.
    static constexpr int32_t kHistogramPending = 1024;
    std::array<float, kHistogramPending> m_pendingInputValues{};
    std::array<float, kHistogramPending> m_pendingOutputValues{};
    int32_t m_pendingValues = 0;
    // Whether every pending output value falls in the bin of its input value (runs passed through).
    bool m_pendingTwin = true;
    // While the two histograms would count alike (equal states, fed values of equal bins), the output one
    // is left as it was and only the input one counts; the output one takes the input one's counts when
    // they are read, or wholly when the two part.
    bool m_outputFollowsInput = true;
    // Values of equal bins counted into both since they last differed: a window of them makes them equal.
    int32_t m_twinValues = 0;
    Tarsk::Audio::DSP::CProcessInfo m_processInfo;
    Tarsk::Audio::DSP::Algorithm::ShapedEnvelopeProc<double> m_envelope;
    CTransferFunction m_transfer;
    Tarsk::Core::Array<Tarsk::Audio::DSP::Algorithm::DecimatorProc> m_decimators;
    Tarsk::Audio::DSP::Algorithm::ButterworthFilterProc<double> m_phaseShift;
    // One frame of the main channels: phase-shifted, dry path, wet path.
    Tarsk::Core::Array<double> m_frameScratch;
    // A run of frames of every channel pair (phase-shifted, dry, wet, and six times the run for the
    // oversampling stages), the same for an odd last channel, and the run's envelope amounts.
    Tarsk::Core::Array<Tarsk::Audio::DSP::DoublePair> m_pairScratch;
    Tarsk::Core::Array<double> m_singleScratch;
    Tarsk::Core::Array<double> m_runAmounts;
    Tarsk::Audio::DSP::CParamsValues m_meters;
    CWaveform m_waveform;
    CWaveform m_waveformDisplay;
    // Ring slots written since the display's last copy, from the index the display then took: a publication
    // copies those slots only. At or beyond the ring's size (as after any other change of the ring), the
    // whole ring.
    int32_t m_waveformWritten = INT32_MAX;
    int32_t m_waveformDisplayIndex = 0;
    CAsymWaveShapingFunction m_response;
    // The curves as last published: a publication marks only the curves that show something else since.
    CAsymWaveShapingFunction m_publishedResponse;
    CTransferFunction m_publishedTransfer;
    bool m_curvesPublished = false;
    CHistogramFunction m_inputDisplay;
    CHistogramFunction m_outputDisplay;
    Tarsk::Core::CDirtyFlags m_curveFlags;
    Tarsk::Containers::TPointersValueVector<Tarsk::Math::IFunction> m_curves;

    // Not taken over by copies.
    double m_cooked[kCookedSets][kParamsCount] = {};
    bool m_cookedValid = false;
    // Step sets cooked for the current block (0 to 2).
    int32_t m_stepSets = 0;
    double m_samplesPerMs = 0;
    double m_radiansPerSample = 0;
    int32_t m_firstSideChain = 0;
    double m_averaging = 0;
    bool m_shapeMixChanged = false;
};

}  // namespace PluginsFilters
