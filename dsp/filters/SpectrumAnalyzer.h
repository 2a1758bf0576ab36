#pragma once
// Measures the power spectrum of its input channels (or of their average, merged) and publishes per
// channel an "Instant Spectrum" and a falling "Max Spectrum" curve, level in dB over frequency in Hz.
// Inputs only: the analysis runs in Analyze, the curves are rebuilt at the output refresh rate and handed
// to the curve objects in UpdateOutputObjects.
//
// Buffers are reserved for the largest precision at initialisation, so that parameter changes on the audio
// thread allocate nothing; only the published curve tables are resized, when their point count changes.

#include <cstdint>
#include <vector>

#include "core/Random.h"
#include "dsp/Array.h"
#include "dsp/BaseCoreDSPFilter.h"
#include "dsp/Dirty.h"
#include "dsp/ProcessInfo.h"
#include "dsp/ValueVector.h"
#include "dsp/filters/FFTAnalyzer.h"
#include "math/LUTFunction.h"

namespace Tarsk::Audio::DSP::Filters
{

class CSpectrumAnalyzer : public CBaseCoreDSPFilter
{
public:
    struct CConfig
    {
        int32_t channels = 1;
        // Ends of the "Instant Spectrum" x axis, Hz.
        double minFrequency = 20;
        double maxFrequency = 22000;
        // Low end of both y axes, dB (the high end is 0 dB).
        double minGain = -120;
        // Analyse the average of all channels as one signal (ignored with one channel).
        bool mergeChannels = false;
        // Start offset of the analysis windows as a fraction of the FFT size; negative asks for a random
        // fraction; values above 1 count as 1.
        double phase = 0;
        // Seed of the random phase; negative seeds from the clock.
        int64_t randomSeed = -1;
    };

    enum EParam
    {
        kPrecision = 0,
        kSpeed = 1,
        kAttack = 2,
        kRelease = 3,
        kPeakReset = 4,
        kAbsThreshold = 5,
        kRelThreshold = 6
    };

    using CAnalyzer = Algorithm::TFFTAnalyzer<double>;
    using CCurveFunction = Math::TLUTFunction<Math::DoubleSplineTable>;

    // The level shown below the thresholds, dB.
    static constexpr double kFloor = -200;
    // The points of the curves reach this frequency.
    static constexpr double kHighestFrequency = 22000;

    explicit CSpectrumAnalyzer(const CConfig& config);
    // Copies every member, then binds the copy's own curves (and draws a new random phase when asked for).
    CSpectrumAnalyzer(const CSpectrumAnalyzer& other);
    CSpectrumAnalyzer& operator=(const CSpectrumAnalyzer&) = delete;
    ~CSpectrumAnalyzer() override;

    IFilter* Clone() const override;
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    int32_t GetTailSize() const override;
    void UpdateOutputObjects() override;
    const IConstCurveValues& GetOutputCurves() const override { return m_curves; }
    IDirtyFlags& GetOutputCurvesDirtyFlags() override { return m_curveFlags; }
    // Ignored while the sample rate is 0.
    void OnInputsChanged(const IConstParamsValues& values) override;
    void SkipSamples(int32_t frames) override;
    void UpdateOutputCurves() override;
    void Prepare(const CFilterInitConfig& config, double sampleRate) override;
    void DoReset() override;
    // Keeps the block's input changes when it has no streams to analyse.
    void DoProcess(const CProcessBlock& block) override;
    void Analyze(const IAudioStreams& inputs, const IAudioStreams& outputs, int32_t frames,
                 const IConstFilterPropertiesVariations* variations) override;

    // The power of two nearest to rate / 44100 x 2^(precision + 4), ties going down; precision within 1 to
    // 10 and at least 2.
    static int32_t FFTSizeFor(double sampleRate, double precision);
    // Overlapping windows for a speed in percent (0 to 200): at least 1.
    static int32_t WindowsCountFor(int32_t fftSize, double speed, double sampleRate);
    // Points of the curves up to the highest frequency.
    static int32_t BinsCountFor(int32_t fftSize, double sampleRate);

    bool IsMerged() const { return m_merged; }
    int32_t GetAnalyzersCount() const { return int32_t(m_analyzers.size()); }
    const CAnalyzer& GetAnalyzer(int32_t index) const { return m_analyzers[size_t(index)]; }
    double GetPhase() const { return m_phase; }
    const CCurveFunction& GetInstantFunction(int32_t channel) const { return m_instantFunctions[size_t(channel)]; }
    const CCurveFunction& GetMaximumFunction(int32_t channel) const { return m_maximumFunctions[size_t(channel)]; }

private:
    void Bind();
    // Floor and phase as every analyser of this block has them.
    void SetUpAnalyzer(CAnalyzer& analyzer) const;
    void ReserveAnalyzers();
    static void CopyCurve(const double* values, int32_t count, double highest, CCurveFunction& function);

    CProcessInfo m_processInfo;
    int32_t m_channels;
    std::vector<CAnalyzer> m_analyzers;
    bool m_merged;
    float m_mergeGain;
    Core::Array<int32_t> m_readPositions;
    Core::Array<const float*> m_readData;
    Core::Array<int32_t> m_readStrides;
    bool m_randomPhase;
    double m_phase;
    Core::CRandomGenerator m_random;
    std::vector<CCurveFunction> m_instantFunctions;
    std::vector<CCurveFunction> m_maximumFunctions;
    Containers::TPointersValueVector<Math::IFunction> m_curves;
    Core::CDirtyFlags m_curveFlags;
    Core::Array<bool> m_analysisChanged;
    double m_minFrequency;
    double m_maxFrequency;
    double m_minGain;
};

}  // namespace Tarsk::Audio::DSP::Filters
