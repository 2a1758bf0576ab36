#pragma once
// Power spectrum of one signal from overlapping Hann-windowed real FFTs: every bin is smoothed with separate
// rise and fall times, and the curves (level in dB per point, and a maximum that falls back at a set rate)
// are rebuilt from the smoothed powers when the owner asks for them.
//
// Storage can be reserved ahead for the largest configuration, so that later configurations, feeding and
// curve rebuilding allocate nothing.

#include <cmath>
#include <cstdint>

#include "dsp/Array.h"
#include "math/RealFFT.h"

namespace Tarsk::Audio::DSP::Algorithm
{

// The work tables of the real FFT for one transform size.
template <class T>
class TFFT
{
public:
    // Entry 0 of the index table is cleared on every size change, so that the transform rebuilds its tables.
    void SetSize(int32_t size)
    {
        m_size = size;
        m_indexes.SetSize(int32_t(std::sqrt(double(size))) + 2);
        m_table.SetSize(size);
        m_indexes[0] = 0;
    }
    // Grows the tables for sizes up to `size` without changing the current one.
    void Reserve(int32_t size);
    int32_t GetSize() const { return m_size; }

    // In place; the published real-DFT packing (DC in 0, Nyquist in 1, bin k in 2k and 2k + 1).
    void Forward(T* data) { Math::RealFFT(m_size, 1, data, m_indexes.GetData(), m_table.GetData()); }

private:
    int32_t m_size = 0;
    Core::Array<int32_t> m_indexes;
    Core::Array<T> m_table;
};

// One analysis window: where the next sample goes (negative while waiting to start) and its samples.
struct CFFTLocalData
{
    int32_t position = 0;
    Core::Array<double> buffer;
};

template <class T>
class TFFTAnalyzer
{
public:
    // Unconfigured: no windows, no bins; it analyses nothing until configured.
    TFFTAnalyzer();
    // Copies everything and reserves what the source had reserved.
    TFFTAnalyzer(const TFFTAnalyzer& other);
    TFFTAnalyzer& operator=(const TFFTAnalyzer& other);
    TFFTAnalyzer(TFFTAnalyzer&& other) noexcept = default;
    TFFTAnalyzer& operator=(TFFTAnalyzer&& other) noexcept = default;
    ~TFFTAnalyzer();

    // Storage for configurations up to these sizes, so that they allocate nothing.
    void Reserve(int32_t fftSize, int32_t windowsCount, int32_t binsCount);

    // fftSize a power of two of at least 2; times in samples (0: immediate); points up to the highest
    // frequency. Any change of layout marks the curves for rebuilding; a new FFT size restarts the
    // analysis (smoothed powers cleared, windows restarted, the maximum curve taking the instant one).
    void Configure(int32_t fftSize, int32_t windowsCount, double sampleRate, double attackSamples,
                   double releaseSamples, double highestFrequency);
    // Absolute threshold as a power, relative threshold as a fraction of the distance in dB from the floor
    // to the loudest bin. Both apply from the first call on.
    void SetThresholds(double absolutePower, double relative);
    // How fast the maximum curve falls, in dB per sample.
    void SetPeakFall(double dBPerSample) { m_peakFall = dBPerSample; }
    // The level shown below the thresholds, dB.
    void SetFloor(double floor);
    // The windows' start offset as a fraction of the FFT size, at most 1; used when the analysis restarts.
    void SetPhase(double phase) { m_phase = phase > 1 ? 1 : phase; }

    void Feed(T sample)
    {
        if (m_samplesSinceUpdate < INT32_MAX)
            ++m_samplesSinceUpdate;
        m_skippedRun = 0;
        const int32_t n = m_fftSize;
        const T* window = m_window.GetData();
        CFFTLocalData* windows = m_windows.GetData();
        for (int32_t i = 0; i < m_windows.GetSize(); ++i)
        {
            CFFTLocalData& w = windows[i];
            int32_t p = w.position;
            if (p >= 0)
                w.buffer[p] = window[p] * sample;
            if (++p == n)
            {
                p = 0;
                Transform(w.buffer.GetData());
            }
            w.position = p;
        }
    }

    // The block was skipped: the windows move on over silence without transforming.
    void Skip(int32_t frames);
    // Smoothed powers cleared and windows restarted; the curves keep their values.
    void Reset();

    // Rebuilds both curves when new analysis arrived since the last rebuild; true when it did.
    bool UpdateCurves();

    // Samples of silence after which the displayed curves have settled at the floor.
    int32_t GetTailSize() const;

    int32_t GetFFTSize() const { return m_fftSize; }
    int32_t GetWindowsCount() const { return m_windows.GetSize(); }
    int32_t GetWindowPosition(int32_t window) const { return m_windows[window].position; }
    int32_t GetBinsCount() const { return m_binsCount; }
    const T* GetWindowTable() const { return m_window.GetData(); }
    double GetWindowNorm() const { return m_windowNorm; }
    const float* GetSmoothedPower() const { return m_smoothedPower.GetData(); }
    // Level in dB per point, x evenly from 0 to GetHighestPointFrequency().
    const T* GetInstantValues() const { return m_instant.GetData(); }
    const T* GetMaximumValues() const { return m_maximum.GetData(); }
    double GetHighestPointFrequency() const { return m_highestPoint; }
    float GetAttackCoefficient() const { return m_attackCoefficient; }
    float GetReleaseCoefficient() const { return m_releaseCoefficient; }
    double GetReleaseSamples() const { return m_releaseSamples; }
    double GetFloor() const { return m_floor; }
    double GetAbsoluteThreshold() const { return m_absoluteThreshold; }
    double GetRelativeThreshold() const { return m_relativeThreshold; }
    double GetPeakFall() const { return m_peakFall; }
    double GetPhase() const { return m_phase; }
    bool AreCurvesDirty() const { return m_curvesDirty; }
    int32_t GetSamplesSinceUpdate() const { return m_samplesSinceUpdate; }

private:
    void Transform(T* data);
    void RestartWindows();

    int32_t m_fftSize = 0;
    Core::Array<CFFTLocalData> m_windows;
    Core::Array<T> m_window;
    double m_windowNorm = 0;
    TFFT<T> m_fft;
    int32_t m_binsCount = 0;
    Core::Array<float> m_smoothedPower;
    Core::Array<T> m_instant;
    Core::Array<T> m_maximum;
    double m_highestPoint = 0;
    float m_attackCoefficient = 0;
    float m_releaseCoefficient = 0;
    double m_releaseSamples = 0;
    double m_floor = -120;
    double m_absoluteThreshold = 0;
    double m_relativeThreshold = 0;
    double m_peakFall = 0;
    bool m_absoluteOn = false;
    bool m_relativeOn = false;
    bool m_curvesDirty = false;
    int32_t m_samplesSinceUpdate = 0;
    // Samples skipped since anything else wrote the windows. Past three FFT sizes (every window's wait for
    // its start, at most two, and a whole window) every window holds zeros only, which a skip leaves as
    // they are: it then only moves the windows on.
    int32_t m_skippedRun = 0;
    double m_phase = 0;
    // What Reserve was asked for, so that copies reserve the same.
    int32_t m_reservedFFTSize = 0;
    int32_t m_reservedWindows = 0;
    int32_t m_reservedBins = 0;
};

extern template class TFFT<double>;
extern template class TFFTAnalyzer<double>;

}  // namespace Tarsk::Audio::DSP::Algorithm
