/*
 * Smooths the power spectra of several staggered windows into one level per bin, then turns those
 * levels into an instant curve and a slowly falling maximum curve, both in dB. Configure sizes the
 * windows, transform and bins; Transform folds one full window into m_smoothedPower; UpdateCurves
 * rebuilds the curves if m_curvesDirty was raised since the last time. Skip moves the windows over
 * silence without transforming. Frames counted in m_samplesSinceUpdate decide how far the maxima
 * fall at the next rebuild.
 */
#include "dsp/filters/FFTAnalyzer.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "dsp/filters/TimeConstants.h"

namespace Tarsk::Audio::DSP::Algorithm
{

namespace
{

constexpr double kLn01 = -2.302585092994046;
constexpr double kPi = 3.14159265358979323846;

// Grows an array's storage to `capacity` elements without changing its size. Every table here is written
// in full when it is given a size (the transform's index table is reset to rebuild its tables), so the
// reserved room is not cleared.
template <class T>
void ReserveArray(Core::Array<T>& array, int32_t capacity)
{
    array.ReserveUninitialized(capacity);
}

// Subnormal floats would slow every later smoothing step; they become 0.
inline float FlushFloat(float value)
{
    // The mask picks the exponent bits, which are all clear just for zeros and subnormals of
    // either sign.
    return (std::bit_cast<uint32_t>(value) & 0x7F800000u) == 0 ? 0.0f : value;
}

}  // namespace

template <class T>
void TFFT<T>::Reserve(int32_t size)
{
    ReserveArray(m_indexes, int32_t(std::sqrt(double(size))) + 2);
    ReserveArray(m_table, size);
}

template <class T>
TFFTAnalyzer<T>::TFFTAnalyzer() = default;

template <class T>
TFFTAnalyzer<T>::TFFTAnalyzer(const TFFTAnalyzer& other)
{
    *this = other;
}

template <class T>
TFFTAnalyzer<T>& TFFTAnalyzer<T>::operator=(const TFFTAnalyzer& other)
{
    if (this == &other)
        return *this;
    m_fftSize = other.m_fftSize;
    m_windows = other.m_windows;
    m_window = other.m_window;
    m_windowNorm = other.m_windowNorm;
    m_fft = other.m_fft;
    m_binsCount = other.m_binsCount;
    m_smoothedPower = other.m_smoothedPower;
    m_instant = other.m_instant;
    m_maximum = other.m_maximum;
    m_highestPoint = other.m_highestPoint;
    m_attackCoefficient = other.m_attackCoefficient;
    m_releaseCoefficient = other.m_releaseCoefficient;
    m_releaseSamples = other.m_releaseSamples;
    m_floor = other.m_floor;
    m_absoluteThreshold = other.m_absoluteThreshold;
    m_relativeThreshold = other.m_relativeThreshold;
    m_peakFall = other.m_peakFall;
    m_absoluteOn = other.m_absoluteOn;
    m_relativeOn = other.m_relativeOn;
    m_curvesDirty = other.m_curvesDirty;
    m_samplesSinceUpdate = other.m_samplesSinceUpdate;
    m_skippedRun = 0;  // what the windows of the copy hold is not known here
    m_phase = other.m_phase;
    // Copied arrays hold just their sizes; the copy gets the same room as the source.
    Reserve(other.m_reservedFFTSize, other.m_reservedWindows, other.m_reservedBins);
    return *this;
}

template <class T>
TFFTAnalyzer<T>::~TFFTAnalyzer() = default;

template <class T>
void TFFTAnalyzer<T>::Reserve(int32_t fftSize, int32_t windowsCount, int32_t binsCount)
{
    if (fftSize > m_reservedFFTSize)
        m_reservedFFTSize = fftSize;
    if (windowsCount > m_reservedWindows)
        m_reservedWindows = windowsCount;
    if (binsCount > m_reservedBins)
        m_reservedBins = binsCount;

    // Windows beyond the size keep their buffers inside the array's storage.
    const int32_t windows = m_windows.GetSize();
    if (m_reservedWindows > windows)
        m_windows.SetSize(m_reservedWindows);
    for (int32_t i = 0; i < m_windows.GetSize(); ++i)
        ReserveArray(m_windows[i].buffer, m_reservedFFTSize);
    // The size must go back, because Configure compares it with the requested count and
    // RestartWindows spaces the windows by it.
    m_windows.SetSize(windows);

    ReserveArray(m_window, m_reservedFFTSize);
    m_fft.Reserve(m_reservedFFTSize);
    ReserveArray(m_smoothedPower, m_reservedBins);
    ReserveArray(m_instant, m_reservedBins);
    ReserveArray(m_maximum, m_reservedBins);
}

// Rebuilds only what its arguments change, so new attack or release times leave the spectrum
// running. A new window count clears the sample buffers; a new FFT size also clears the smoothed
// powers, whose bins then stand for other frequencies. Unusable arguments leave everything as it
// was.
template <class T>
void TFFTAnalyzer<T>::Configure(int32_t fftSize, int32_t windowsCount, double sampleRate, double attackSamples,
                                double releaseSamples, double highestFrequency)
{
    if (fftSize < 2 || windowsCount < 1 || !(sampleRate > 0))
        return;
    const int32_t n = fftSize;
    const int32_t w = windowsCount;
    m_skippedRun = 0;
    const bool sizeChanged = n != m_fftSize;
    if (sizeChanged || w != m_windows.GetSize())
    {
        m_curvesDirty = true;
        m_fftSize = n;
        m_windows.SetSize(w);
        for (int32_t i = 0; i < w; ++i)
        {
            CFFTLocalData& window = m_windows[i];
            window.buffer.SetSize(n);
            std::memset(window.buffer.GetData(), 0, sizeof(double) * size_t(n));
            // A negative position is the number of samples a window still waits before it records.
            // With n = 1024 and 4 windows they start at 0, -256, -512 and -768, so one of them
            // fills every 256 samples.
            window.position = -int32_t(int64_t(i) * n / w);
        }
        if (sizeChanged)
        {
            m_fft.SetSize(n);
            m_window.SetSize(n);
            for (int32_t i = 0; i < n; ++i)
                m_window[i] = T(0.5 - 0.5 * std::cos(2 * kPi * i / (n - 1)));
            m_windowNorm = n;
        }
    }

    // The bin nearest the highest frequency, plus one for bin 0: 4096 points at 48000 Hz up to
    // 20000 Hz give 1707 + 1 = 1708.
    const double points = std::floor(n * highestFrequency / sampleRate + 0.5) + 1;
    const int32_t bins = points < 1 ? 1 : TruncateSamples(points);
    if (bins != m_binsCount || sizeChanged)
        m_highestPoint = double(bins) * sampleRate / (n - 1);
    if (bins != m_binsCount)
    {
        m_binsCount = bins;
        m_smoothedPower.SetSize(bins);
        m_instant.SetSize(bins);
        m_maximum.SetSize(bins);
        for (int32_t i = 0; i < bins; ++i)
        {
            m_instant[i] = T(m_floor);
            m_maximum[i] = T(m_floor);
            m_smoothedPower[i] = 0;
        }
    }

    // The share of the old level kept per transform, one of which falls due every n / w samples.
    // Power drops by 20 dB in releaseSamples: with n = 4096, 4 windows and 48000 samples the
    // factor is 0.1^(2048 / 48000), about 0.906. A time of 0 gives 0, which follows the input at
    // once.
    m_releaseCoefficient = releaseSamples != 0 ? float(std::exp(kLn01 * n / (w * 0.5 * releaseSamples))) : 0.0f;
    m_attackCoefficient = attackSamples != 0 ? float(std::exp(kLn01 * n / (attackSamples * 0.5 * w))) : 0.0f;
    m_releaseSamples = releaseSamples;

    if (sizeChanged)
    {
        for (int32_t i = 0; i < m_binsCount; ++i)
            m_smoothedPower[i] = 0;
        RestartWindows();
        m_samplesSinceUpdate = 0;
        m_curvesDirty = true;
        for (int32_t i = 0; i < m_binsCount; ++i)
            m_maximum[i] = m_instant[i];
    }
}

// Buffers need no clearing here: each window starts at or before 0 and takes n new samples before
// it is full. m_phase delays all windows alike by that fraction of the FFT size.
template <class T>
void TFFTAnalyzer<T>::RestartWindows()
{
    const int32_t n = m_fftSize, w = m_windows.GetSize();
    const int32_t offset = int32_t(n * m_phase);
    m_skippedRun = 0;
    for (int32_t i = 0; i < w; ++i)
        m_windows[i].position = -int32_t(int64_t(i) * n / w) - offset;
}

template <class T>
void TFFTAnalyzer<T>::SetThresholds(double absolutePower, double relative)
{
    if (absolutePower != m_absoluteThreshold || relative != m_relativeThreshold || !m_absoluteOn || !m_relativeOn)
        m_curvesDirty = true;
    m_absoluteThreshold = absolutePower;
    m_relativeThreshold = relative;
    m_absoluteOn = true;
    m_relativeOn = true;
}

template <class T>
void TFFTAnalyzer<T>::SetFloor(double floor)
{
    if (floor != m_floor)
    {
        m_floor = floor;
        m_curvesDirty = true;
    }
}

// Works in place and overwrites data with its spectrum. The samples must already carry the window,
// which is not applied here although the scale allows for it.
template <class T>
void TFFTAnalyzer<T>::Transform(T* data)
{
    m_curvesDirty = true;
    m_fft.Forward(data);
    const int32_t n = m_fftSize;
    const int32_t half = n / 2;
    const int32_t bins = half + 1 < m_binsCount ? half + 1 : m_binsCount;
    // The Hann window halves a sine's amplitude: 4 / N^2 brings a full-scale sine on a bin to A^2 / 4.
    const double scale = 4.0 / (double(n) * double(n));
    const float attack = m_attackCoefficient, release = m_releaseCoefficient;
    float* smoothed = m_smoothedPower.GetData();
    for (int32_t k = 0; k < bins; ++k)
    {
        double power;
        // Bins 0 and n / 2 are purely real and share the first pair of slots, so data[1] belongs
        // to bin n / 2 and is no imaginary part of bin 0.
        if (k == 0)
            power = double(data[0]) * data[0];
        else if (k == half)
            power = double(data[1]) * data[1];
        else
            power = double(data[2 * k]) * data[2 * k] + double(data[2 * k + 1]) * data[2 * k + 1];
        power *= scale;
        const double s = smoothed[k];
        smoothed[k] = FlushFloat(float(power + (s - power) * (power >= s ? attack : release)));
    }
}

// Moves every window on as if zeros had been recorded, but runs no transform when one fills, so
// the smoothed powers stay as they are. With n = 1024, a window at -256 skipping 1000 frames waits
// for 256, clears 744 and ends at 744.
template <class T>
void TFFTAnalyzer<T>::Skip(int32_t frames)
{
    if (frames <= 0)
        return;
    const int64_t since = int64_t(m_samplesSinceUpdate) + frames;
    m_samplesSinceUpdate = since > INT32_MAX ? INT32_MAX : int32_t(since);
    const int32_t n = m_fftSize;
    // A window can wait up to n samples for its stagger and, with a phase of at most 1, n more for
    // that, then needs n to be overwritten. After 3n skipped frames all buffers hold zeros and
    // clearing can stop.
    const bool zeroed = int64_t(m_skippedRun) >= 3 * int64_t(n);
    const int64_t skipped = int64_t(m_skippedRun) + frames;
    m_skippedRun = skipped > INT32_MAX ? INT32_MAX : int32_t(skipped);
    for (int32_t i = 0; i < m_windows.GetSize(); ++i)
    {
        CFFTLocalData& w = m_windows[i];
        int32_t p = w.position;
        int32_t remaining = frames;
        while (remaining > 0)
        {
            if (p < 0)
            {
                const int32_t step = -p < remaining ? -p : remaining;
                p += step;
                remaining -= step;
                continue;
            }
            const int32_t run = n - p < remaining ? n - p : remaining;
            if (!zeroed)
                std::memset(w.buffer.GetData() + p, 0, sizeof(double) * size_t(run));
            p += run;
            remaining -= run;
            if (p == n)
                p = 0;
        }
        w.position = p;
    }
}

template <class T>
void TFFTAnalyzer<T>::Reset()
{
    for (int32_t i = 0; i < m_binsCount; ++i)
        m_smoothedPower[i] = 0;
    RestartWindows();
    m_samplesSinceUpdate = 0;
    m_curvesDirty = true;
}

// Returns whether the curves were rebuilt. While nothing is dirty the frames keep adding up, and
// the next rebuild takes the whole fall of the maxima at once.
template <class T>
bool TFFTAnalyzer<T>::UpdateCurves()
{
    if (!m_curvesDirty)
        return false;
    m_curvesDirty = false;

    const double floorPower = std::pow(10.0, m_floor / 10);
    double threshold = floorPower;
    if (m_absoluteOn && m_absoluteThreshold > threshold)
        threshold = m_absoluteThreshold;
    const float* smoothed = m_smoothedPower.GetData();
    if (m_relativeOn)
    {
        // The level lying the given fraction of the way, in dB, from the floor to the loudest bin.
        double loudest = float(floorPower);
        for (int32_t i = 0; i < m_binsCount; ++i)
            if (smoothed[i] > loudest)
                loudest = smoothed[i];
        // Both terms are doubled dB values, which the division by 20 undoes. With a floor of -100
        // dB, a loudest bin at -20 dB and a fraction of 0.5, the threshold is -60 dB.
        const double relative =
            std::pow(10.0, ((20 * std::log10(loudest) - 2 * m_floor) * m_relativeThreshold + 2 * m_floor) / 20);
        if (relative > threshold)
            threshold = relative;
    }

    const double fall = m_peakFall * m_samplesSinceUpdate;
    for (int32_t i = 0; i < m_binsCount; ++i)
    {
        // The threshold is never below the floor's power, which is above 0, so the logarithm never
        // sees an empty bin.
        const double level = smoothed[i] >= threshold ? 10 * std::log10(double(smoothed[i])) : m_floor;
        m_instant[i] = T(level);
        const double fallen = double(m_maximum[i]) - fall;
        m_maximum[i] = T(fallen > level ? fallen : level);
    }
    m_samplesSinceUpdate = 0;
    return true;
}

// The time for a full-scale level to sink to the floor, by release or by peak fall, whichever is
// longer, plus two FFT lengths. A floor of -100 dB and a release of 48000 samples, at 20 dB per
// release, take 240000. A peak fall near 0 is left out, as it would give an endless tail.
template <class T>
int32_t TFFTAnalyzer<T>::GetTailSize() const
{
    const double floor = std::fabs(m_floor);
    const double release = std::trunc(0.05 * floor * m_releaseSamples);
    const double fall = m_peakFall > 0.00001 ? std::trunc(floor / m_peakFall) : 0;
    return TruncateSamples((release > fall ? release : fall) + 2.0 * m_fftSize);
}

// The member templates are defined in this source file, so another sample type needs its own
// instantiation here to link.
template class TFFT<double>;
template class TFFTAnalyzer<double>;

}  // namespace Tarsk::Audio::DSP::Algorithm
