/*
 * Feeds audio sample by sample into one FFT analyser per channel, or into a single one for the
 * average, and copies the results into the tables behind the curves. Analyze feeds the samples,
 * UpdateOutputCurves notes in m_analysisChanged which analysers have new curves, and
 * UpdateOutputObjects copies those and marks the curve flags dirty. Prepare needs a known sample
 * rate, so that buffers are reserved before OnInputsChanged configures the analysers. The curve
 * list points into the object's own function vectors, which must therefore keep their size after
 * Bind.
 */
#include "dsp/filters/SpectrumAnalyzer.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/ModuleUse.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/ParamInfo.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/FilterPropertiesVariations.h"
#include "dsp/filters/TimeConstants.h"

namespace Tarsk::Audio::DSP::Filters
{

namespace
{

using namespace DataModel::Objects;
using Algorithm::TruncateSamples;

// The positions must match EParam, since OnInputsChanged reads the values by those indices. The
// Precision and Speed ranges agree with the clamps in FFTSizeFor and WindowsCountFor and with the
// maxima used by ReserveAnalyzers, so widening a range here alone has no effect.
const CBaseCoreDSPFilter::CParamInfos& AnalyzerInputs()
{
    static const System::TModuleStatic<CBaseCoreDSPFilter::CParamInfos> list(
        []
        {
            CBaseCoreDSPFilter::CParamInfos infos;
            infos.SetCount(7, true);
            infos.GetItem(0) =
                CParamInfo(kParamTypeInteger, "Precision", "",
                           "Precision of the audio to frequencies transform.", nullptr, 1, 10, 7);
            infos.GetItem(1) = CParamInfo(kParamTypeReal, "Speed", "%", "", nullptr, 0, 200, 100);
            infos.GetItem(2) = CParamInfo(kParamTypeReal, "Attack", "ms", "", nullptr, 0, 5000, 0);
            infos.GetItem(3) = CParamInfo(kParamTypeReal, "Release", "ms", "", nullptr, 0, 5000, 300);
            infos.GetItem(4) = CParamInfo(kParamTypeReal, "Peak Reset", "dB/s", "", nullptr, 0, 60, 0);
            infos.GetItem(5) = CParamInfo(kParamTypeReal, "Abs Threshold", "dB", "", nullptr, -120, 0, -120);
            infos.GetItem(6) = CParamInfo(kParamTypeReal, "Rel Threshold", "%", "", nullptr, 0, 100, 0);
            return infos;
        }());
    return list.Get();
}

// Host values outside a parameter's range (or NaN) must not size buffers beyond what was reserved.
double Clamp(double value, double min, double max)
{
    // The negated test is also true for NaN, which therefore becomes min; testing value < min
    // would let NaN through as the result.
    if (!(value >= min))
        return min;
    return value > max ? max : value;
}

}  // namespace

// Members initialise in the order the class declares them, so m_mergeGain can rely on m_channels
// and m_merged. A negative channel count becomes 0. Merging with no channels still creates one
// analyser, which is why m_analysisChanged has at least one element.
CSpectrumAnalyzer::CSpectrumAnalyzer(const CConfig& config)
    : m_processInfo(config.channels > 0 ? config.channels : 0, 0),
      m_channels(config.channels > 0 ? config.channels : 0),
      m_merged(config.mergeChannels && config.channels != 1),
      m_mergeGain(m_merged && m_channels > 0 ? 1.0f / float(m_channels) : 1.0f),
      m_readPositions(m_channels),
      m_readData(m_channels),
      m_readStrides(m_channels),
      m_randomPhase(config.phase < 0),
      m_phase(config.phase > 1 ? 1 : config.phase),
      m_instantFunctions(size_t(m_channels)),
      m_maximumFunctions(size_t(m_channels)),
      m_curves(2 * m_channels),
      m_curveFlags(2 * m_channels),
      m_analysisChanged(m_channels > 0 ? m_channels : 1),
      m_minFrequency(config.minFrequency),
      m_maxFrequency(config.maxFrequency),
      m_minGain(config.minGain)
{
    SetInputParams(AnalyzerInputs());

    const CParamInfo instantX(kParamTypeReal, "Frequency", "Hz", "", nullptr, m_minFrequency, m_maxFrequency,
                              m_minFrequency);
    const CParamInfo maximumX(kParamTypeReal, "Frequency", "Hz", "", nullptr, 10, 22000, 10);
    const CParamInfo y(kParamTypeReal, "Gain", "dB", "", nullptr, m_minGain, 0, m_minGain);
    m_outputCurves.SetCount(2 * m_channels, true);
    // Even entries are instant curves and odd ones maximum curves, the same layout as in m_curves
    // and m_curveFlags; two channels use entries 0 to 3.
    for (int32_t j = 0; j < m_channels; ++j)
    {
        CCurveInfo& instant = m_outputCurves.GetItem(2 * j);
        CCurveInfo& maximum = m_outputCurves.GetItem(2 * j + 1);
        instant = CCurveInfo("Instant Spectrum", "", instantX, y, nullptr);
        maximum = CCurveInfo("Max Spectrum", "", maximumX, y, nullptr);
        if (m_channels > 1)
        {
            char name[64];
            std::snprintf(name, sizeof name, "Instant Spectrum(%d)", int(j + 1));
            instant.SetName(name);
            std::snprintf(name, sizeof name, "Max Spectrum(%d)", int(j + 1));
            maximum.SetName(name);
        }
    }

    // A fixed phase has to be set here, because SetUpAnalyzer touches the phase only in random
    // mode. In random mode m_phase is still negative at this point, and Bind replaces it.
    m_analyzers.resize(m_merged ? 1 : size_t(m_channels));
    for (CAnalyzer& analyzer : m_analyzers)
        analyzer.SetPhase(m_phase);
    // Seeding has to precede Bind, which draws the phase from this generator.
    if (m_randomPhase)
    {
        if (config.randomSeed >= 0)
            m_random.Seed(uint32_t(config.randomSeed));
        else
            m_random.Seed();
    }
    Bind();
}

// m_curves and m_curveFlags take only their element counts from the source. Copied curve pointers
// would lead to the source's functions and dangle once it is destroyed, so Bind points them at
// this object's vectors instead.
CSpectrumAnalyzer::CSpectrumAnalyzer(const CSpectrumAnalyzer& other)
    : IFilter(),
      CBaseCoreDSPFilter(other),
      m_processInfo(other.m_processInfo),
      m_channels(other.m_channels),
      m_analyzers(other.m_analyzers),
      m_merged(other.m_merged),
      m_mergeGain(other.m_mergeGain),
      m_readPositions(other.m_readPositions),
      m_readData(other.m_readData),
      m_readStrides(other.m_readStrides),
      m_randomPhase(other.m_randomPhase),
      m_phase(other.m_phase),
      m_random(other.m_random),
      m_instantFunctions(other.m_instantFunctions),
      m_maximumFunctions(other.m_maximumFunctions),
      m_curves(other.m_curves.GetCount()),
      m_curveFlags(other.m_curveFlags.GetCount()),
      m_analysisChanged(other.m_analysisChanged),
      m_minFrequency(other.m_minFrequency),
      m_maxFrequency(other.m_maxFrequency),
      m_minGain(other.m_minGain)
{
    Bind();
}

CSpectrumAnalyzer::~CSpectrumAnalyzer() = default;

// Links each channel's two curves to the functions of the analyser that serves it. With two merged
// channels, entries 0 and 2 share m_instantFunctions[0], and entries 1 and 3 share
// m_maximumFunctions[0]. A random phase is drawn once, outside the analyser loop, so that all
// analysers share it.
void CSpectrumAnalyzer::Bind()
{
    const int32_t analyzers = GetAnalyzersCount();
    for (int32_t j = 0; j < m_channels; ++j)
    {
        // Channels without an analyser of their own show the merged analysis.
        const size_t source = size_t(j < analyzers ? j : 0);
        m_curves.Set(2 * j, &m_instantFunctions[source]);
        m_curves.Set(2 * j + 1, &m_maximumFunctions[source]);
    }
    if (m_randomPhase)
        m_phase = m_random.UniformFloat(0, 1);
    for (CAnalyzer& analyzer : m_analyzers)
        SetUpAnalyzer(analyzer);
}

void CSpectrumAnalyzer::SetUpAnalyzer(CAnalyzer& analyzer) const
{
    if (m_randomPhase)
        analyzer.SetPhase(m_phase);
    analyzer.SetFloor(kFloor);
}

IFilter* CSpectrumAnalyzer::Clone() const { return new CSpectrumAnalyzer(*this); }

const IConstFilterProductInfo& CSpectrumAnalyzer::GetProductInfo() const
{
    static const System::TModuleStatic<CFilterProductInfo> info("Tarsk", "Spectrum Analyzer", "1.0", "Tarsk",
                                                                "Spectrum Analyzer", 13, "");
    return info.Get();
}

// The first analyser can speak for all, as OnInputsChanged gives each the same configuration. An
// unmerged filter without channels has none.
int32_t CSpectrumAnalyzer::GetTailSize() const
{
    return m_analyzers.empty() ? 0 : m_analyzers.front().GetTailSize();
}

// Compares the ideal size with the midpoint between the two neighbouring powers of two. At 48000
// Hz and precision 7 the ideal is 48000 / 44100 x 2048, about 2229; v is 4096, and as the midpoint
// 3072 is not below 2229, the result is 2048.
int32_t CSpectrumAnalyzer::FFTSizeFor(double sampleRate, double precision)
{
    const int32_t p = int32_t(Clamp(precision, 1, 10));
    // Adding 0.5 makes the later truncation round to nearest. The cap of 2^30 keeps bit_ceil and v
    // + v / 2 within uint32 and the result within int32.
    const double wanted = Clamp(sampleRate / 44100 * std::ldexp(1.0, p + 4) + 0.5, 0, 1 << 30);
    const uint32_t u = uint32_t(TruncateSamples(wanted));
    const uint32_t v = u == 0 ? 1 : (u == 1 ? 2 : std::bit_ceil(u));
    uint32_t n = (v + v / 2) / 2 < u ? v : v / 2;
    // A transform needs two points at least (tiny rates only).
    if (n < 2)
        n = 2;
    return int32_t(n);
}

// The FFT length in seconds times a speed factor, rounded, gives the count. At 44100 Hz and speed
// 100 the factor is 10.5: size 16384 gives 3.9 and so 4 windows, while size 2048 gives 0.49 and is
// raised to 1.
int32_t CSpectrumAnalyzer::WindowsCountFor(int32_t fftSize, double speed, double sampleRate)
{
    if (!(sampleRate > 0))
        return 1;
    const double e = fftSize * (1 + 0.095 * Clamp(speed, 0, 200)) / sampleRate;
    return TruncateSamples((e > 1 ? e : 1) + 0.5);
}

// Bins lie sampleRate / fftSize apart, and the final 1 adds the point at 0 Hz. For size 2048 at
// 44100 Hz, 1021.7 rounds to 1022, which makes 1023 points.
int32_t CSpectrumAnalyzer::BinsCountFor(int32_t fftSize, double sampleRate)
{
    if (!(sampleRate > 0))
        return 1;
    return TruncateSamples(fftSize * kHighestFrequency / sampleRate + 0.5) + 1;
}

// The sizes never shrink as precision and speed rise, so the maxima 10 and 200 bound whatever
// OnInputsChanged can request at this rate. At 44100 Hz that is size 16384, 7 windows and 8174
// bins. A higher rate can need more, so the reservation holds only for the current one.
void CSpectrumAnalyzer::ReserveAnalyzers()
{
    const double rate = GetSampleRate();
    if (!(rate > 0))
        return;
    const int32_t fftSize = FFTSizeFor(rate, 10);
    const int32_t windows = WindowsCountFor(fftSize, 200, rate);
    const int32_t bins = BinsCountFor(fftSize, rate);
    for (CAnalyzer& analyzer : m_analyzers)
        analyzer.Reserve(fftSize, windows, bins);
}

void CSpectrumAnalyzer::OnInputsChanged(const IConstParamsValues& values)
{
    const double rate = GetSampleRate();
    if (rate == 0)
        return;
    const int32_t fftSize = FFTSizeFor(rate, values.GetValue(kPrecision));
    const int32_t windows = WindowsCountFor(fftSize, values.GetValue(kSpeed), rate);
    // Times turn from milliseconds into samples: a release of 300 ms at 44100 Hz is 13230 samples.
    const double attack = values.GetValue(kAttack) * 0.001 * rate;
    const double release = values.GetValue(kRelease) * 0.001 * rate;
    // Dividing by 10 rather than 20 gives a power ratio, so -120 dB becomes 1e-12.
    const double absolute = std::pow(10.0, values.GetValue(kAbsThreshold) / 10);
    const double relative = values.GetValue(kRelThreshold) * 0.01;
    // The fall is in dB per sample: 60 dB/s at 48000 Hz gives 0.00125.
    const double fall = values.GetValue(kPeakReset) / rate;
    for (CAnalyzer& analyzer : m_analyzers)
    {
        analyzer.Configure(fftSize, windows, rate, attack, release, kHighestFrequency);
        analyzer.SetThresholds(absolute, relative);
        analyzer.SetPeakFall(fall);
    }
}

void CSpectrumAnalyzer::SkipSamples(int32_t frames)
{
    for (CAnalyzer& analyzer : m_analyzers)
        analyzer.Skip(frames);
}

// The flag is only raised here and is cleared by UpdateOutputObjects, so a change is kept until it
// has been copied, and several refreshes in between lead to one copy.
void CSpectrumAnalyzer::UpdateOutputCurves()
{
    for (int32_t j = 0; j < GetAnalyzersCount(); ++j)
        if (m_analyzers[size_t(j)].UpdateCurves())
            m_analysisChanged[j] = true;
}

// Resizes the table only when the count differs, so ordinary refreshes reuse its storage. The
// guards are updated after the copy, once the new values are in place.
void CSpectrumAnalyzer::CopyCurve(const double* values, int32_t count, double highest, CCurveFunction& function)
{
    Math::DoubleSplineTable& table = function.GetTable();
    if (table.GetCount() != count)
        table.SetCount(count);
    if (count > 0)
        std::memcpy(table.GetValues(), values, sizeof(double) * size_t(count));
    table.UpdateGuards();
    table.SetRange(0, highest);
}

// Copies the analysers whose flag is raised and then, when merged, spreads dirty flags 0 and 1 to
// the other channels, whose curves share the same functions. With three channels, flag 0 goes to 2
// and 4, flag 1 to 3 and 5. The spread tests the dirty flags because m_analysisChanged is already
// cleared by then.
void CSpectrumAnalyzer::UpdateOutputObjects()
{
    // A merged filter without channels has one analyser but no functions to copy into, hence the
    // smaller count.
    const int32_t analyzers = GetAnalyzersCount() < m_channels ? GetAnalyzersCount() : m_channels;
    for (int32_t j = 0; j < analyzers; ++j)
    {
        if (!m_analysisChanged[j])
            continue;
        m_analysisChanged[j] = false;
        const CAnalyzer& analyzer = m_analyzers[size_t(j)];
        CopyCurve(analyzer.GetInstantValues(), analyzer.GetBinsCount(), analyzer.GetHighestPointFrequency(),
                  m_instantFunctions[size_t(j)]);
        CopyCurve(analyzer.GetMaximumValues(), analyzer.GetBinsCount(), analyzer.GetHighestPointFrequency(),
                  m_maximumFunctions[size_t(j)]);
        m_curveFlags.Get(2 * j).SetDirty();
        m_curveFlags.Get(2 * j + 1).SetDirty();
    }
    // Every channel shows the merged analysis.
    if (m_merged && m_channels > 0)
        for (int32_t k = 0; k < 2; ++k)
            if (m_curveFlags.Get(k).IsDirty())
                for (int32_t j = 1; j < m_channels; ++j)
                    m_curveFlags.Get(2 * j + k).SetDirty();
}

// An unmerged filter follows the actual input count. Only added analysers need the phase and
// floor, and after a shrink the loop does nothing. Reserving comes last so that added analysers
// get buffers too.
void CSpectrumAnalyzer::Prepare(const CFilterInitConfig&, double)
{
    if (!m_merged)
    {
        const size_t before = m_analyzers.size();
        m_analyzers.resize(size_t(GetInputsCount() > 0 ? GetInputsCount() : 0));
        for (size_t i = before; i < m_analyzers.size(); ++i)
        {
            m_analyzers[i].SetPhase(m_phase);
            SetUpAnalyzer(m_analyzers[i]);
        }
    }
    ReserveAnalyzers();
}

void CSpectrumAnalyzer::DoReset()
{
    for (CAnalyzer& analyzer : m_analyzers)
        analyzer.Reset();
}

void CSpectrumAnalyzer::DoProcess(const CProcessBlock& block)
{
    // Analyze saw no streams: the block's input changes still take effect.
    if ((!block.inputs || !block.outputs) && block.variations)
        SetInputs(block.variations->GetNextProperties());
}

// Checks all needed streams before feeding the first sample, so a block is analysed for all
// channels or for none. The current properties apply before the samples and the next ones after
// them.
void CSpectrumAnalyzer::Analyze(const IAudioStreams& inputs, const IAudioStreams&, int32_t frames,
                                const IConstFilterPropertiesVariations* variations)
{
    // Merging reads every channel for its one analyser, so counting analysers would demand too few
    // streams here.
    const int32_t needed = m_merged ? m_channels : GetAnalyzersCount();
    bool served = inputs.GetCount() >= needed && frames >= 0;
    for (int32_t c = 0; served && c < needed; ++c)
    {
        const IAudioStream& stream = inputs.Get(c);
        served = stream.GetConstData() && stream.GetLength() >= frames;
    }
    if (!served)
    {
        // Nothing to analyse, but the block's input changes are not lost.
        if (variations)
            SetInputs(variations->GetNextProperties());
        return;
    }
    if (variations)
        SetInputs(variations->GetCurrentProperties());

    if (m_merged)
    {
        if (!m_analyzers.empty())
        {
            CAnalyzer& analyzer = m_analyzers.front();
            // The pointers and strides are fetched once per block, which keeps stream calls out of
            // the sample loop; the arrays were sized in the constructor.
            for (int32_t c = 0; c < m_channels; ++c)
            {
                m_readData[c] = inputs.Get(c).GetConstData();
                m_readStrides[c] = inputs.Get(c).GetStride();
                m_readPositions[c] = 0;
            }
            for (int32_t i = 0; i < frames; ++i)
            {
                // Two channels holding 0.5 and 0.1 sum to 0.6, and the gain of 0.5 feeds their
                // average, 0.3.
                float sum = 0;
                for (int32_t c = 0; c < m_channels; ++c)
                {
                    sum += m_readData[c][m_readPositions[c]];
                    m_readPositions[c] += m_readStrides[c];
                }
                analyzer.Feed(sum * m_mergeGain);
            }
        }
    }
    else
    {
        for (int32_t c = 0; c < GetAnalyzersCount(); ++c)
        {
            CAnalyzer& analyzer = m_analyzers[size_t(c)];
            const IAudioStream& stream = inputs.Get(c);
            const float* data = stream.GetConstData();
            const int32_t stride = stream.GetStride();
            // The stride counts floats: a stride of 2 reads elements 0, 2, 4 and so on.
            for (int32_t i = 0, position = 0; i < frames; ++i, position += stride)
                analyzer.Feed(data[position]);
        }
    }

    if (variations)
        SetInputs(variations->GetNextProperties());
}

}  // namespace Tarsk::Audio::DSP::Filters
