/*
 * Shapes audio with a level-dependent transfer curve and feeds the meters and curves that display
 * it. Settings are scaled into cooked sets: set 0 holds the current values, higher sets the
 * per-step differences of a ramp, and envelope, curve and phase-shift coefficients are derived
 * from set 0. In each frame the side-chain level drives the envelope, whose output becomes the
 * curve's exponent; the main channels go through phase shift, oversampled shaping, decimation and
 * the mix with a delay-matched dry path. This runs either frame by frame or in short runs, and
 * both share the same filter states, histograms and waveform ring. The display side then copies
 * what has changed and marks those curves dirty.
 */
#include "effect/FulminorCore.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "dsp/Denormals.h"
#include "dsp/FilterPropertiesVariations.h"
#include "math/FunctionsLibrary.h"

namespace PluginsFilters
{

using namespace Fulminor;
using Tarsk::Audio::DSP::CFilterInitConfig;
using Tarsk::Audio::DSP::CProcessBlock;
using Tarsk::Audio::DSP::IConstParamsValues;
using Tarsk::Audio::DSP::Algorithm::DecimatorProc;
using Tarsk::Audio::DSP::Algorithm::OversamplerProc;

namespace
{

// Enumerated and integer settings: add 0.5 and truncate toward zero, then keep inside the range the core
// has room for (values from hosts or stored states are not trusted to be in range).
int32_t RoundSetting(double value, int32_t min, int32_t max)
{
    // 2.5 gives 3 and -0.7 gives 0. The converted number is not used for NaN, which the
    // self-comparison below catches and turns into min.
    const int32_t rounded = Tarsk::Math::FunctionsLibrary::TruncateToInt32(value + 0.5);
    if (value != value)
        return min;
    return rounded < min ? min : (rounded > max ? max : rounded);
}

// 2^(bits - 1) as a signed 32-bit value: 32 bits gives -2^31, the value that switches quantisation off.
double StepCount(int32_t bits)
{
    // 16 bits give 32768 and 1 bit gives 1. The argument must lie in 1 to 32, since a shift by a
    // negative count or by 32 and more is undefined; the caller limits it with RoundSetting.
    const uint32_t steps = uint32_t(1) << (bits - 1);
    return double(float(int32_t(steps)));
}

double ClampPercent(double value)
{
    if (value > 100)
        return 100;
    return value < 0 ? 0 : value;
}

constexpr int32_t kOversampleCoefficients = 3;
// Per channel group and frame of a run: phase-shifted, dry and wet samples and the oversampling scratch.
constexpr int32_t kRunValues = 9;
// Just below half the sample rate, in radians per sample.
constexpr double kMaxShiftOmega = 0.9999 * std::numbers::pi;

}  // namespace

// The frame loop of the base's frame buffer drives the core through these four operations.
class CFulminorCore::CFrameProcessor
{
public:
    // Lives on the stack of DoProcess for one call and keeps nothing of its own; all ramp state
    // sits in the core.
    explicit CFrameProcessor(CFulminorCore& core) : m_core(core) {}

    // Cooks step sets 1 and 2; further orders of difference have no room and are ignored.
    void SetRampRecord(int32_t record, const IConstParamsValues& steps)
    {
        // Records must arrive in order from 0: record 0 fills set 1 and is accepted while
        // m_stepSets is 0, record 1 needs it to be 1. Once a record is refused, the later ones no
        // longer match the count and are ignored too, so AdvanceSteps never adds a set that was
        // not cooked.
        if (record == m_core.m_stepSets && record < kCookedSets - 1 && m_core.CookParameters(steps, record + 1))
            m_core.m_stepSets = record + 1;
    }
    void ProcessFrame(double* frame) { m_core.ProcessFrame(frame); }
    void ProcessBlock(int32_t frames) { m_core.ProcessBlock(frames); }
    void AdvanceRamps() { m_core.AdvanceSteps(); }
    void UpdateCoefficients()
    {
        // Without a ramp the derived values are still those of the last ApplyCookedSettings, so
        // the costly recalculation is skipped.
        if (m_core.m_stepSets > 0)
            m_core.UpdateDerivedValues();
    }

private:
    CFulminorCore& m_core;
};

// At least one channel is enforced here. The buffers below are sized from m_channels, and members
// are initialised in the order of their declaration, so it has to be declared ahead of them.
CFulminorCore::CFulminorCore(int32_t channels)
    : m_channels(channels < 1 ? 1 : channels),
      m_frameBuffer(2 * m_channels, m_channels, 0),
      m_wet(m_channels, OversamplerProc::kMaxStages),
      m_dry(m_channels, OversamplerProc::kMaxStages),
      m_decimators(m_channels),
      m_phaseShift(m_channels, kMaxShiftOrder),
      m_meters(kMetersCount),
      m_curveFlags(kOutputCurvesCount),
      m_curves(kOutputCurvesCount)
{
    BuildProcessInfo();
    SetInputParams(Fulminor::GetInputParamsInfo());
    SetOutputCurves(Fulminor::GetOutputCurvesInfo());
    BindOutputCurves();
}

// The curve list is built anew instead of copied, because it holds pointers to members: copied
// entries would point into the other object. Cooked settings and histogram contents are not taken
// over either, so the copy needs its own parameter change and preparation before it works like the
// source.
CFulminorCore::CFulminorCore(const CFulminorCore& other)
    : IFilter(),
      CBaseCoreDSPFilter(other),
      m_channels(other.m_channels),
      m_frameBuffer(other.m_frameBuffer),
      m_wet(other.m_wet),
      m_dry(other.m_dry),
      m_processInfo(other.m_processInfo),
      m_envelope(other.m_envelope),
      m_transfer(other.m_transfer),
      m_decimators(other.m_decimators),
      m_phaseShift(other.m_phaseShift),
      m_frameScratch(other.m_frameScratch),
      m_pairScratch(other.m_pairScratch),
      m_singleScratch(other.m_singleScratch),
      m_runAmounts(other.m_runAmounts),
      m_meters(other.m_meters),
      m_response(other.m_response),
      m_curveFlags(other.m_curveFlags),
      m_curves(kOutputCurvesCount)
{
    BindOutputCurves();
}

CFulminorCore::~CFulminorCore() = default;

// Creates the copy on the heap and keeps no reference to it, so its lifetime is up to the caller.
Tarsk::Audio::DSP::IFilter* CFulminorCore::Clone() const
{
    return new CFulminorCore(*this);
}

const Tarsk::Audio::DSP::IConstFilterProductInfo& CFulminorCore::GetProductInfo() const
{
    return Fulminor::GetProductInfo();
}

int32_t CFulminorCore::GetTailSize() const
{
    // Two seconds in whole samples, 88200 at 44100 Hz; 0 as long as no sample rate is known.
    return Tarsk::Math::FunctionsLibrary::TruncateToInt32(2.0 * m_sampleRate + 0.5);
}

const Tarsk::Audio::DSP::IConstParamInfos& CFulminorCore::GetPrivateOutputParamsInfo() const
{
    return Fulminor::GetMetersInfo();
}

void CFulminorCore::BuildProcessInfo()
{
    using Tarsk::Audio::DSP::CBusInfo;
    using Tarsk::Audio::DSP::CIOConfiguration;
    // Inputs come as the main channels followed by equally many side-chain channels, so 2 outputs
    // mean 4 inputs with the side chain starting at input 2. Prepare relies on this layout when it
    // halves the input count.
    const int32_t n = m_channels;
    const CBusInfo buses[2] = {CBusInfo("", 0, n), CBusInfo("Side Chain", n, n)};
    m_processInfo = Tarsk::Audio::DSP::CProcessInfo(2 * n, n, nullptr, nullptr, 2, 0, buses, nullptr);
    if (n < 2)
        return;
    // Adds one arrangement for each width up to the full one: with n = 2 these are 2 inputs to 1
    // output and 4 inputs to 2 outputs.
    for (int32_t k = 1; k <= n; ++k)
    {
        const CBusInfo kBuses[2] = {CBusInfo("", 0, k), CBusInfo("Side Chain", k, k)};
        m_processInfo.AddIOConfiguration(CIOConfiguration(2 * k, k, "", nullptr, nullptr, 2, 0, kBuses, nullptr));
    }
}

void CFulminorCore::BindOutputCurves()
{
    // The list gets addresses inside this object, so each constructor has to call this for itself.
    // Waveform and histograms are shown through separate display copies that change only in
    // UpdateOutputObjects, while the two response curves are exposed directly.
    m_curves.Set(kInputWaveformCurve, &m_waveformDisplay);
    m_curves.Set(kInputValuesCurve, &m_inputDisplay.GetFunction());
    m_curves.Set(kResponseCurve, &m_response);
    m_curves.Set(kFullResponseCurve, &m_transfer);
    m_curves.Set(kOutputValuesCurve, &m_outputDisplay.GetFunction());
    for (CHistogram* histogram : {&m_inputHistogram, &m_outputHistogram})
    {
        histogram->SetSize(kHistogramBins);
        histogram->SetRange(-1.0f, 1.0f);
        histogram->ClearBins();
        histogram->ClearRing();
    }
    // Both histograms have just been emptied and are therefore equal, which is the condition for
    // letting the output one follow the input one without being counted.
    m_outputFollowsInput = true;
    // The display copies get their final size now, so that copying into them never allocates.
    m_inputDisplay = m_inputHistogram.GetDisplay();
    m_outputDisplay = m_outputHistogram.GetDisplay();
}

// ---- Parameters ------------------------------------------------------------------------------------------------

bool CFulminorCore::CookParameters(const IConstParamsValues& values, int32_t set)
{
    // Set 0 takes parameter values, the higher sets take differences between values. On a wrong
    // count or set number nothing is written, so the previous contents stay in force.
    if (values.GetCount() != kParamsCount || set < 0 || set >= kCookedSets)
        return false;
    double* cooked = m_cooked[set];
    for (int32_t i = 0; i < kParamsCount; ++i)
        cooked[i] = values.GetValue(i);
    // A constant offset cancels out in a difference. A shape value of 50 cooks to 1.5 in set 0,
    // but a step of 50 to 0.5, so that adding the step later does not add the 1 again.
    const double shapeOffset = set == 0 ? 1.0 : 0.0;
    cooked[kDynRange] *= 0.01;
    // Milliseconds become samples: 10 ms at 48000 Hz are 480.
    cooked[kDynAttack] *= m_samplesPerMs;
    cooked[kDynRelease] *= m_samplesPerMs;
    cooked[kDynAttackShape] = cooked[kDynAttackShape] * 0.01 + shapeOffset;
    cooked[kDynReleaseShape] = cooked[kDynReleaseShape] * 0.01 + shapeOffset;
    cooked[kDynThreshold] *= 0.01;
    cooked[kDynCeiling] *= 0.01;
    cooked[kShiftFreq] *= m_radiansPerSample;
    // Flips the sign of the negative half's points so that SetPoints can treat them like the
    // positive ones. The loop runs over the enumerators, so those from kXMinusDown to kYMinusMax
    // must stay adjacent, with no other parameter among them.
    for (int32_t i = kXMinusDown; i <= kYMinusMax; ++i)
        cooked[i] = -cooked[i];
    cooked[kSmooth] *= 0.01;
    // UpdateDerivedValues adds 1 afterwards, so 0 ends as 1, 50 as 0 and 100 as -1. Leaving the 1
    // out here lets steps use the same scaling.
    cooked[kRectify] *= -0.02;
    cooked[kShapeMix] *= 0.01;
    // The drive is the one setting cooked to a gain instead of a scaled number. A difference in dB
    // becomes a ratio, a step of 0 becomes the factor 1, and AdvanceSteps therefore multiplies
    // this entry.
    cooked[kDrive] = Tarsk::Math::FunctionsLibrary::FromdB(-6.0 * cooked[kDrive]);
    cooked[kMix] *= 0.01;
    return true;
}

void CFulminorCore::OnInputsChanged(const IConstParamsValues& values)
{
    // Times and frequencies are scaled by the sample rate, so values arriving before it is known
    // cannot be cooked.
    if (m_sampleRate == 0)
        return;
    if (!CookParameters(values, 0))
        return;
    // Tells Prepare that set 0 holds real settings it may apply again.
    m_cookedValid = true;
    // Has to be compared before ApplyCookedSettings, which overwrites largestAmount with the new
    // value; afterwards the two would always match.
    m_shapeMixChanged = m_envelope.largestAmount != m_cooked[0][kShapeMix];
    ApplyCookedSettings();
}

void CFulminorCore::ApplyCookedSettings()
{
    const double* p = m_cooked[0];
    // Stage counts are set only here and not in UpdateDerivedValues, so a running ramp leaves the
    // oversampling and decimation structure alone. Wet and dry get the same type, which keeps
    // their delays equal.
    const int32_t stages = RoundSetting(p[kOversample], 0, OversamplerProc::kMaxStages);
    m_wet.SetType(stages, kOversampleCoefficients, true);
    m_dry.SetType(stages, kOversampleCoefficients, true);

    UpdateDerivedValues();

    const int32_t decimation = RoundSetting(p[kDecimation], 0, DecimatorProc::kStages);
    const int32_t antiAlias = RoundSetting(p[kAntiAlias], 0, DecimatorProc::kMaxAntiAlias);
    for (int32_t c = 0; c < m_decimators.GetSize(); ++c)
    {
        m_decimators[c].SetActiveStages(decimation);
        m_decimators[c].SetAntiAlias(antiAlias);
    }

    // The display curve: the same break points without the drive.
    m_response.GetPositive().SetPoints(p[kXPlusDown], p[kYPlusDown], p[kXPlusUp], p[kYPlusUp], p[kSmooth], 1.0,
                                       p[kYPlusMax]);
    // Switches arrive as numbers; anything above 0.5 counts as on.
    if (p[kSymmetric] > 0.5)
        m_response.GetNegative() = m_response.GetPositive();
    else
        m_response.GetNegative().SetPoints(p[kXMinusDown], p[kYMinusDown], p[kXMinusUp], p[kYMinusUp], p[kSmooth],
                                           1.0, p[kYMinusMax]);
}

// Recomputes everything that can move during a ramp from set 0 alone. It is called for ramp steps
// as well as after a parameter change, so settings that must not change in mid-ramp belong in
// ApplyCookedSettings.
void CFulminorCore::UpdateDerivedValues()
{
    using Tarsk::Audio::DSP::Algorithm::ShapedEnvelopeProc;
    const double* p = m_cooked[0];

    m_envelope.attackCoefficient = ShapedEnvelopeProc<double>::CoefficientFor(p[kDynAttack]);
    m_envelope.attackShape = p[kDynAttackShape];
    m_envelope.releaseCoefficient = ShapedEnvelopeProc<double>::CoefficientFor(p[kDynRelease]);
    m_envelope.releaseShape = p[kDynReleaseShape];
    m_envelope.largestAmount = p[kShapeMix];

    // Rounded on each call, so a ramp of the bit depth moves in whole bits. 16 bits give a
    // maxValue of 32768.
    m_transfer.maxValue = StepCount(RoundSetting(p[kBitDepth], 1, 32));
    m_transfer.rectify = 1.0 + p[kRectify];

    CWaveShapingFunction& positive = m_transfer.GetResponseCurve().GetPositive();
    positive.SetPoints(p[kXPlusDown], p[kYPlusDown], p[kXPlusUp], p[kYPlusUp], p[kSmooth], p[kDrive], p[kYPlusMax]);
    // The positive half has to be set up first, because the symmetric case copies it.
    if (p[kSymmetric] > 0.5)
        m_transfer.GetResponseCurve().GetNegative() = positive;
    else
        m_transfer.GetResponseCurve().GetNegative().SetPoints(p[kXMinusDown], p[kYMinusDown], p[kXMinusUp],
                                                              p[kYMinusUp], p[kSmooth], p[kDrive], p[kYMinusMax]);

    m_envelope.range = p[kDynRange];
    m_envelope.threshold = p[kDynThreshold];
    m_envelope.ceiling = p[kDynCeiling];

    DesignPhaseShift(p[kShiftAmount], p[kShiftFreq]);
}

// Designs a cascade of all-pass filters whose order may be fractional: the next higher whole order
// is built and its newest part is blended in by the fractional part of the amount, so that
// sweeping the amount does not jump.
void CFulminorCore::DesignPhaseShift(double amount, double omega)
{
    // The cascade has room for order 100; anything beyond (or NaN) is kept inside.
    if (!(amount > 0))
        amount = 0;
    else if (amount > kMaxShiftOrder)
        amount = kMaxShiftOrder;
    // An amount of 2.5 gives order 3, fraction 0.5, one second-order section and an odd order. An
    // amount of 0 gives order 0, no sections and both mixes at 0, so the cascade has nothing to
    // do.
    const int32_t order = int32_t(std::ceil(amount));
    const double fraction = order - amount;
    const int32_t sections = order / 2;
    const bool odd = (order & 1) != 0;
    // Above half the sample rate (possible below 44.1 kHz) the sections would become unstable.
    if (!(omega > 0))
        omega = 0;
    else if (omega > kMaxShiftOmega)
        omega = kMaxShiftOmega;

    Tarsk::Audio::DSP::Algorithm::ButterworthFilterProc<double>& cascade = m_phaseShift;
    cascade.sections.SetSize(sections);
    cascade.odd = odd;
    if (odd)
    {
        cascade.lastSectionMix = 0;
        // For 2.5 the first-order filter is mixed in at 0.5, and at exactly 3 it is fully in.
        cascade.firstOrderMix = 1 - fraction;
    }
    else
    {
        // Between 3 and 4 the first-order filter fades out while the added second-order section
        // fades in: 3.5 gives 0.5 for both, and 4 gives 1 for the section and 0 for the
        // first-order filter.
        cascade.lastSectionMix = sections > 0 ? 1 - fraction : 0;
        cascade.firstOrderMix = fraction;
    }

    const double sinW = std::sin(omega), cosW = std::cos(omega);
    for (int32_t k = 0; k < sections; ++k)
    {
        // The feed-forward coefficients mirror the feedback ones, which makes the section
        // all-pass: phase moves, magnitude stays. With amount 2 and omega at pi / 2, r is 0.7071,
        // b0 is 0.1716, b1 is 0 and c2 is -0.1716. The division by amount is harmless, as a
        // section exists only for amounts above 1.
        const double r = sinW * std::sin((k + 0.5) * std::numbers::pi / amount);
        Tarsk::Audio::DSP::Algorithm::CBiquadCoefficients& c = cascade.sections[k];
        c.b0 = (1 - r) / (1 + r);
        c.b1 = -2 * cosW / (1 + r);
        c.b2 = 1;
        c.c1 = 2 * cosW / (1 + r);
        c.c2 = -(1 - r) / (1 + r);
    }
    if (cascade.firstOrderMix != 0)
    {
        // Equals (tan(omega / 2) - 1) / (tan(omega / 2) + 1), so at pi / 2 q is 0 and the filter
        // is a plain one-sample delay. At omega = pi both numerator terms and the denominator
        // would lose their meaning (the denominator becomes 0), which the limit on omega prevents.
        const double q = (sinW - 1 - cosW) / (sinW + 1 + cosW);
        cascade.b0 = q;
        cascade.b1 = 1;
        cascade.c1 = -q;
    }
    cascade.UpdateChannelStates();
}

// ---- Preparation -----------------------------------------------------------------------------------------------

void CFulminorCore::Prepare(const CFilterInitConfig& /*config*/, double sampleRate)
{
    // Sizes all buffers for the current channel counts and sample rate, so this has to run before
    // audio is processed in runs. Until then ProcessBlock falls back to single frames.
    const int32_t inputs = m_inputsCount, outputs = m_outputsCount;
    m_frameBuffer.SetChannelsCount(inputs, outputs);

    const int32_t configuredInputs = GetCurrentIOConfiguration().GetInputsInfo().GetCount();
    // Taken from the configured layout and not from the inputs actually delivered: 4 configured
    // inputs put the side chain at index 2 even if fewer are connected.
    m_firstSideChain = configuredInputs / 2;

    m_phaseShift.Prepare(outputs, kMaxShiftOrder);
    // Three lanes of one value per output: shifted, dry and wet, as ProcessFrame divides them.
    m_frameScratch.SetSize(3 * outputs);
    m_frameScratch.Trim();
    // Two outputs share one scratch area whose elements hold a pair of samples; an odd last output
    // gets the single-valued scratch below. Three outputs thus need one pair area and one single
    // area.
    m_pairScratch.SetSize((outputs / 2) * kRunValues * kBlockFrames);
    m_pairScratch.Trim();
    m_singleScratch.SetSize((outputs % 2) * kRunValues * kBlockFrames);
    m_singleScratch.Trim();
    m_runAmounts.SetSize(kBlockFrames);
    m_runAmounts.Trim();

    m_decimators.SetSize(outputs);
    m_decimators.Trim();
    m_wet.SetChannels(outputs);
    m_dry.SetChannels(outputs);

    m_samplesPerMs = sampleRate * 0.001;
    // A rate of 0 keeps the former factor, which avoids a division by zero.
    if (sampleRate != 0)
        m_radiansPerSample = 2 * std::numbers::pi / sampleRate;

    // 0.2 s of frames; at least one, so that the ring always has a slot to write.
    int32_t frames = Tarsk::Math::FunctionsLibrary::TruncateToInt32(0.2 * sampleRate);
    if (frames < 1)
        frames = 1;
    // Equal before, equal after: both rings are emptied alike and the bins kept.
    const bool follows = m_outputFollowsInput;
    // While the output histogram follows, its own contents are out of date. They are brought up to
    // date before the window changes; the call also ends the following, hence the saved flag.
    SyncOutputHistogram(true);
    // The window counts values and not frames: at 48000 Hz 0.2 s are 9600 frames, with two outputs
    // 19200 values.
    m_inputHistogram.SetWindow(outputs * frames);
    m_outputHistogram.SetWindow(outputs * frames);
    m_outputFollowsInput = follows;

    Tarsk::Math::FloatNearestTable& table = m_waveform.GetTable();
    // Read before the resize so that only slots added by growing are cleared and the existing
    // trace survives.
    const int32_t before = table.GetCount();
    m_waveform.SetCount(frames);
    table.SetRange(-0.2f, 0.0f);
    for (int32_t i = before; i < frames; ++i)
        table.GetValues()[i] = 0;
    if (m_waveform.GetCurrentIndex() >= frames)
        m_waveform.SetCurrentIndex(0);
    // A full copy gives the display its final size and makes both rings equal. From here on
    // m_waveformDisplayIndex and m_waveformWritten describe exactly the slots that have changed
    // since.
    m_waveformDisplay = m_waveform;
    m_waveformWritten = 0;
    m_waveformDisplayIndex = m_waveform.GetCurrentIndex();

    const int32_t sideChannels = inputs - m_firstSideChain;
    // Without connected side-chain inputs the factor is 0 instead of a division by zero.
    m_averaging = sideChannels > 0 ? 1.0 / sideChannels : 0.0;

    // The stages and the cascade were resized above: bring them back to the settings in force, if any.
    if (m_cookedValid)
        ApplyCookedSettings();
}

// Clears signal history only. The cooked settings stay, and so does the waveform ring, which new
// audio overwrites slot by slot.
void CFulminorCore::DoReset()
{
    for (int32_t c = 0; c < m_decimators.GetSize(); ++c)
        m_decimators[c].Reset();
    m_envelope.Reset();
    m_phaseShift.Reset();
    m_wet.Reset();
    m_dry.Reset();
    for (CHistogram* histogram : {&m_inputHistogram, &m_outputHistogram})
    {
        histogram->ClearBins();
        histogram->ClearRing();
    }
    m_outputFollowsInput = true;
}

// ---- Processing ------------------------------------------------------------------------------------------------

void CFulminorCore::OversampledShape(OversamplerProc& oversampler, const CTransferFunction& transfer,
                                     double& sample, int32_t channel, int32_t depth)
{
    // Evaluate reads the exponent stored in the transfer function, so the frame's envelope amount
    // must be installed before this call.
    auto shape = [&transfer](double& s) { s = transfer.Evaluate(s); };
    oversampler.Process(sample, channel, depth, shape);
}

void CFulminorCore::CompensateDry(double& sample, int32_t channel)
{
    // Sends the dry signal through the same oversampling without shaping. It picks up the same
    // delay and filtering as the wet one; otherwise mixing the two would cause comb filtering.
    auto nothing = [](double&) {};
    m_dry.Process(sample, channel, m_dry.GetActiveStages(), nothing);
}

void CFulminorCore::DoProcess(const CProcessBlock& block)
{
    // With audio coming in, the envelope sets the exponent itself, so the amount from a pending
    // mix change no longer has to stand in for it.
    if (block.inputs && block.inputs->GetCount() > 0 && block.framesCount > 0)
        m_shapeMixChanged = false;
    // Steps are valid for one block only. SetRampRecord counts from 0, and a count left over from
    // the previous block would make it refuse the new record 0.
    m_stepSets = 0;
    CFrameProcessor processor(*this);
    m_frameBuffer.ProcessFrames(block, *this, processor);
    m_stepSets = 0;
}

void CFulminorCore::AdvanceSteps()
{
    // Goes from the highest order down, so each set is advanced before the one below uses it. With
    // value 0, step 1 and second step 2 the step becomes 3 and the value 3, then 5 and 8. The
    // reverse order would give a different path.
    for (int32_t k = m_stepSets; k >= 1; --k)
    {
        double* lower = m_cooked[k - 1];
        const double* steps = m_cooked[k];
        for (int32_t i = 0; i < kParamsCount; ++i)
        {
            if (i == kDrive)
                lower[i] *= steps[i];
            else
                lower[i] += steps[i];
        }
    }
}

// Handles one frame in place: on entry it holds the inputs, on return its first slots hold the
// outputs. ProcessRun is the faster equivalent and has to give the same results, so a change to
// one needs the same change in the other.
void CFulminorCore::ProcessFrame(double* frame)
{
    const int32_t inputs = m_frameBuffer.GetInputsCount();
    const int32_t outputs = m_frameBuffer.GetOutputsCount();

    // Mean absolute value of the side-chain channels: 0.5 and -0.3 give 0.4.
    double level = 0;
    for (int32_t i = m_firstSideChain; i < inputs; ++i)
        level += std::fabs(frame[i]);
    level *= m_averaging;

    // The whole frame is shaped with this one amount, including all its oversampled samples, so it
    // must be set before the wet path runs.
    const double amount = m_envelope.Process(level);
    m_transfer.exponent = amount;

    const double mix = m_cooked[0][kMix];
    const int32_t depth = m_wet.GetActiveStages();
    // Every stage that carries state runs over the channels two at a time: each is a long chain of dependent
    // operations, and the processor overlaps two of them. Channels never meet, so the results are those of
    // one channel after the other.
    double* shifted = m_frameScratch.GetData();
    double* dry = shifted + outputs;
    double* wet = dry + outputs;
    // Two copies are needed because the phase shift works in place and affects only the wet path;
    // the dry path keeps the unshifted input.
    for (int32_t c = 0; c < outputs; ++c)
    {
        shifted[c] = frame[c];
        dry[c] = frame[c];
    }
    auto nothing = [](double&) {};
    auto shape = [this](double& sample) { sample = m_transfer.Evaluate(sample); };
    const int32_t dryDepth = m_dry.GetActiveStages();
    int32_t c = 0;
    for (; c + 1 < outputs; c += 2)
    {
        m_phaseShift.ProcessSamplePair(m_phaseShift.channelStates[c], shifted[c], m_phaseShift.channelStates[c + 1],
                                       shifted[c + 1]);
        m_dry.ProcessPair(dry[c], dry[c + 1], c, c + 1, dryDepth, nothing);
        wet[c] = shifted[c];
        wet[c + 1] = shifted[c + 1];
        m_wet.ProcessPair(wet[c], wet[c + 1], c, c + 1, depth, shape);
    }
    if (c < outputs)
    {
        m_phaseShift.ProcessSample(m_phaseShift.channelStates[c], shifted[c]);
        CompensateDry(dry[c], c);
        wet[c] = shifted[c];
        OversampledShape(m_wet, m_transfer, wet[c], c, depth);
    }

    double waveformSum = 0;
    // The values added below are not compared with each other, so the output histogram must first
    // become a complete one of its own, and the count of matching values starts over.
    SyncOutputHistogram(true);
    m_twinValues = 0;
    for (c = 0; c < outputs; ++c)
    {
        // The input histogram sees the signal just before shaping, the output histogram the shaped
        // signal before decimation and mix, so the pair shows the effect of the curve alone.
        m_inputHistogram.Add(shifted[c]);
        m_outputHistogram.Add(wet[c]);
        double s = m_decimators[c].Process(wet[c]);
        s = Tarsk::Audio::DSP::FlushDenormal(s);
        // A dry value of 0.2 and a wet one of 0.6 give 0.3 at a mix of 0.25.
        frame[c] = dry[c] + (s - dry[c]) * mix;
        waveformSum += shifted[c];
    }

    PushWaveformValue(waveformSum);
}

void CFulminorCore::PushWaveformValue(double sum)
{
    const int32_t size = m_waveform.GetCount();
    if (size <= 0)
        return;  // not prepared yet
    int32_t index = m_waveform.GetCurrentIndex();
    // The write has to be noted along with the stored value, because CopyWaveformToDisplay copies
    // only as many slots as were noted.
    m_waveform.GetTable().GetValues()[index] = float(sum * m_averaging);
    NoteWaveformWrites(1);
    if (++index >= size)
        index -= size;
    m_waveform.SetCurrentIndex(index);
}

void CFulminorCore::ProcessBlock(int32_t frames)
{
    const int32_t outputs = m_frameBuffer.GetOutputsCount();
    // The channel counts can differ from those the scratch was sized for, so all three sizes are
    // checked before any run uses them.
    const bool sized = m_runAmounts.GetSize() >= kBlockFrames &&
                       m_pairScratch.GetSize() >= (outputs / 2) * kRunValues * kBlockFrames &&
                       m_singleScratch.GetSize() >= (outputs % 2) * kRunValues * kBlockFrames;
    if (!sized)
    {
        // Not prepared for these channels: the frame loop needs no scratch of its own.
        m_frameBuffer.ProcessEachFrame(frames, [this](double* frame) { ProcessFrame(frame); });
        return;
    }
    // Cuts the block into runs of at most kBlockFrames, which is what the scratch lanes hold; the
    // last run may be shorter.
    for (int32_t start = 0; start < frames; start += kBlockFrames)
        ProcessRun(start, frames - start < kBlockFrames ? frames - start : kBlockFrames);
    // Counts what the runs have left waiting, so no values stay behind between blocks.
    CountPendingValues();
}

void CFulminorCore::CountPendingValues()
{
    // Equal histograms receiving equal values remain equal, so one count is enough and the output
    // histogram catches up when somebody needs it.
    if (m_outputFollowsInput && m_pendingTwin)
        m_inputHistogram.AddNarrowed(m_pendingInputValues.data(), m_pendingValues);
    else
    {
        // Must come before the two counts: the output histogram first takes over the state it was
        // following and only then receives values of its own.
        SyncOutputHistogram(true);
        m_inputHistogram.AddNarrowed(m_pendingInputValues.data(), m_pendingValues);
        m_outputHistogram.AddNarrowed(m_pendingOutputValues.data(), m_pendingValues);
        // A batch with possibly differing values resets the count. Otherwise it grows and stops at
        // INT32_MAX instead of overflowing.
        m_twinValues = !m_pendingTwin ? 0 : std::min(m_twinValues, INT32_MAX - m_pendingValues) + m_pendingValues;
        // A window of values of equal bins leaves both rings' windows, and so their bins, alike.
        if (m_twinValues >= m_inputHistogram.GetWindow())
            m_outputFollowsInput = true;
    }
    // An empty batch counts as matching; ProcessRun withdraws this as soon as it adds shaped
    // values.
    m_pendingValues = 0;
    m_pendingTwin = true;
}

// A whole copy ends the following, since the caller is about to add values to the output histogram
// itself. Otherwise the output is only refreshed for display and goes on following. Does nothing
// if the output histogram is already counted on its own.
void CFulminorCore::SyncOutputHistogram(bool whole)
{
    if (!m_outputFollowsInput)
        return;
    m_outputHistogram.CopyCountsFrom(m_inputHistogram, whole);
    if (whole)
    {
        m_outputFollowsInput = false;
        m_twinValues = 0;
    }
}

void CFulminorCore::ProcessRun(int32_t start, int32_t count)
{
    using Tarsk::Audio::DSP::DoublePair;
    // Processes up to kBlockFrames frames stage by stage instead of frame by frame. Inputs of all
    // channels are read into scratch before any output is written, so output buffers may be the
    // same memory as the inputs.
    const int32_t inputs = m_frameBuffer.GetInputsCount();
    const int32_t outputs = m_frameBuffer.GetOutputsCount();
    // The frame loop's frame: inputs as doubles, main channels without an input at 0.
    auto input = [this, inputs, start](int32_t c, int32_t i) -> double {
        if (c >= inputs)
            return 0;
        return m_frameBuffer.GetInputData(c)[size_t(start + i) * size_t(m_frameBuffer.GetInputStride(c))];
    };

    // The side-chain levels of the run channel after channel (each frame's sum keeps the channel order),
    // then the envelope over the run.
    double* amounts = m_runAmounts.GetData();
    for (int32_t i = 0; i < count; ++i)
        amounts[i] = 0;
    for (int32_t c = m_firstSideChain; c < inputs; ++c)
    {
        const size_t stride = size_t(m_frameBuffer.GetInputStride(c));
        const float* data = m_frameBuffer.GetInputData(c) + size_t(start) * stride;
        for (int32_t i = 0; i < count; ++i)
            amounts[i] += std::fabs(double(data[size_t(i) * stride]));
    }
    const double averaging = m_averaging;
    for (int32_t i = 0; i < count; ++i)
        amounts[i] *= averaging;
    // Works in place: the levels go in and the blend amount of each frame comes out. This must
    // happen even for runs that are passed through, to keep the envelope's state moving.
    m_envelope.ProcessRun(amounts, count);

    const int32_t depth = m_wet.GetActiveStages();
    const int32_t dryDepth = m_dry.GetActiveStages();
    const bool shifting = !m_phaseShift.IsIdentity();
    // The shortcut is tried only when phase shift and oversampling leave samples and their own
    // state alone. If it declines, it has changed nothing and the run continues normally.
    if (!shifting && depth == 0 && dryDepth == 0 && PassRunThrough(start, count, amounts))
        return;
    // The shaper on a run at the high rate: 2^depth samples per frame, each frame with its own amount.
    auto shapePairs = [this, amounts, depth](DoublePair* samples, int32_t high) {
        // With depth 2 a run of 32 frames arrives here as 128 samples, and samples 4 to 7 all use
        // the amount of frame 1.
        const int32_t perFrame = 1 << depth;
        bool fullBlend = true;
        for (int32_t i = 0; i < high >> depth; ++i)
            fullBlend = fullBlend && amounts[i] == 1.0;
        // The joint version needs an amount of exactly 1 in every frame; if it returns false, the
        // loop below shapes sample by sample.
        if (fullBlend && m_transfer.ShapePairsAtFullBlend(samples, high))
            return;
        for (int32_t i = 0, k = 0; k < high; ++i)
        {
            m_transfer.exponent = amounts[i];
            for (int32_t end = k + perFrame; k < end; ++k)
            {
                samples[k][0] = m_transfer.Shape(samples[k][0]);
                samples[k][1] = m_transfer.Shape(samples[k][1]);
            }
        }
    };
    auto shapeSingles = [this, amounts, depth](double* samples, int32_t high) {
        const int32_t perFrame = 1 << depth;
        for (int32_t i = 0, k = 0; k < high; ++i)
        {
            m_transfer.exponent = amounts[i];
            for (int32_t end = k + perFrame; k < end; ++k)
                samples[k] = m_transfer.Shape(samples[k]);
        }
    };
    auto nothingPairs = [](DoublePair*, int32_t) {};
    auto nothingSingles = [](double*, int32_t) {};

    const int32_t pairs = outputs / 2;
    for (int32_t p = 0; p < pairs; ++p)
    {
        const int32_t c = 2 * p;
        // Lanes of kBlockFrames pairs each: shifted, dry and wet take the first three of
        // kRunValues, and the remaining six serve the oversampler. The offsets used further down
        // for the histograms and the mix depend on this order.
        DoublePair* shifted = m_pairScratch.GetData() + p * kRunValues * kBlockFrames;
        DoublePair* dry = shifted + kBlockFrames;
        DoublePair* wet = dry + kBlockFrames;
        DoublePair* scratch = wet + kBlockFrames;
        for (int32_t i = 0; i < count; ++i)
            shifted[i] = dry[i] = DoublePair{input(c, i), input(c + 1, i)};
        if (shifting)
            m_phaseShift.ProcessBlockPair(m_phaseShift.channelStates[c], m_phaseShift.channelStates[c + 1], shifted,
                                          count);
        if (dryDepth > 0)
            m_dry.ProcessBlockPair(dry, count, c, c + 1, dryDepth, scratch, nothingPairs);
        // The shaper overwrites its lane, while the shifted samples are still needed for the input
        // histogram and the waveform.
        for (int32_t i = 0; i < count; ++i)
            wet[i] = shifted[i];
        // Called at depth 0 as well, unlike the dry path, because the shaping itself happens
        // inside this call.
        m_wet.ProcessBlockPair(wet, count, c, c + 1, depth, scratch, shapePairs);
    }
    double* single = m_singleScratch.GetData();
    if (outputs % 2 != 0)
    {
        const int32_t c = outputs - 1;
        double* shifted = single;
        double* dry = shifted + kBlockFrames;
        double* wet = dry + kBlockFrames;
        double* scratch = wet + kBlockFrames;
        for (int32_t i = 0; i < count; ++i)
            shifted[i] = dry[i] = input(c, i);
        if (shifting)
            m_phaseShift.ProcessBlock(m_phaseShift.channelStates[c], shifted, count);
        if (dryDepth > 0)
            m_dry.ProcessBlock(dry, count, c, dryDepth, scratch, nothingSingles);
        for (int32_t i = 0; i < count; ++i)
            wet[i] = shifted[i];
        m_wet.ProcessBlock(wet, count, c, depth, scratch, shapeSingles);
    }
    // The frame loop leaves the last frame's amount in the transfer function.
    m_transfer.exponent = amounts[count - 1];

    // With one or two channels the histograms' values wait, narrowed and in the frame loop's order (frame by
    // frame, channel by channel), to be counted in one go at the end of the block; before the decimators
    // work on the wet run in place.
    const bool histogramsByBlock = outputs <= 2;
    if (histogramsByBlock)
    {
        // Empties the waiting arrays first if this run would not fit behind what they already
        // hold.
        if (m_pendingValues + outputs * count > kHistogramPending)
            CountPendingValues();
        float* in = m_pendingInputValues.data() + m_pendingValues;
        float* out = m_pendingOutputValues.data() + m_pendingValues;
        // Applies to the whole batch: if earlier runs in it were passed through unchanged, they
        // are counted separately for both histograms all the same.
        m_pendingTwin = false;
        if (outputs == 2)
        {
            const DoublePair* shifted = m_pairScratch.GetData();
            const DoublePair* wet = shifted + 2 * kBlockFrames;
            for (int32_t i = 0; i < count; ++i)
            {
                in[2 * i] = float(shifted[i][0]);
                in[2 * i + 1] = float(shifted[i][1]);
                out[2 * i] = float(wet[i][0]);
                out[2 * i + 1] = float(wet[i][1]);
            }
        }
        else
            for (int32_t i = 0; i < count; ++i)
            {
                in[i] = float(single[i]);
                out[i] = float(single[2 * kBlockFrames + i]);
            }
        m_pendingValues += outputs * count;
    }

    // Read once for the run, as no ramp step is taken within it.
    const double mix = m_cooked[0][kMix];
    const int32_t size = m_waveform.GetCount();
    if (histogramsByBlock)
    {
        // Channels never meet in the decimators and the mix: channel after channel, each over the run.
        for (int32_t p = 0; p < pairs; ++p)
        {
            DoublePair* shifted = m_pairScratch.GetData() + p * kRunValues * kBlockFrames;
            // The decimators overwrite the wet lane, so this must follow the copy of the wet
            // values for the histograms.
            FinishPair(2 * p, start, count, shifted + kBlockFrames, shifted + 2 * kBlockFrames, mix);
        }
        if (outputs % 2 != 0)
            FinishSingle(outputs - 1, start, count, single + kBlockFrames, single + 2 * kBlockFrames, mix);
        if (size <= 0)
            return;  // not prepared yet
        // The waveform takes each frame's sum over the channels in channel order, written up to the end of
        // the ring and then on from its start.
        float* ring = m_waveform.GetTable().GetValues();
        int32_t index = m_waveform.GetCurrentIndex();
        // Uses the index before it is corrected below: if it was out of range, the writes do not
        // continue from where the display copy expects them, and a full copy is requested.
        NoteWaveformWrites(count, index >= 0 && index < size);
        if (index < 0 || index >= size)
            index = 0;
        const double averaging = m_averaging;
        for (int32_t i = 0; i < count;)
        {
            // The number of slots up to the end of the ring. With size 9600, index 9590 and 32
            // frames the first pass writes 10 slots and the second 22 from slot 0.
            const int32_t n = size - index < count - i ? size - index : count - i;
            float* slot = ring + index;
            for (int32_t k = 0; k < n; ++k)
            {
                double waveformSum = 0;
                for (int32_t p = 0; p < pairs; ++p)
                {
                    const DoublePair* shifted = m_pairScratch.GetData() + p * kRunValues * kBlockFrames;
                    waveformSum += shifted[i + k][0];
                    waveformSum += shifted[i + k][1];
                }
                if (outputs % 2 != 0)
                    waveformSum += single[i + k];
                slot[k] = float(waveformSum * averaging);
            }
            i += n;
            index += n;
            if (index >= size)
                index -= size;
        }
        m_waveform.SetCurrentIndex(index);
        return;
    }

    // Decimators and the mix frame by frame and channel by channel, in the frame loop's order.
    SyncOutputHistogram(true);
    m_twinValues = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        double waveformSum = 0;
        auto finish = [&](int32_t c, double shifted, double dry, double wet)
        {
            m_inputHistogram.Add(shifted);
            m_outputHistogram.Add(wet);
            // Without active stages the decimator hands its input back.
            Tarsk::Audio::DSP::Algorithm::DecimatorProc& decimator = m_decimators[c];
            double s = decimator.GetActiveStages() == 0 ? wet : decimator.Process(wet);
            s = Tarsk::Audio::DSP::FlushDenormal(s);
            const double out = dry + (s - dry) * mix;
            m_frameBuffer.GetOutputData(c)[size_t(start + i) * size_t(m_frameBuffer.GetOutputStride(c))] =
                Tarsk::Audio::DSP::ToOutputSample(out);
            waveformSum += shifted;
        };
        for (int32_t p = 0; p < pairs; ++p)
        {
            const DoublePair* shifted = m_pairScratch.GetData() + p * kRunValues * kBlockFrames;
            const DoublePair* dry = shifted + kBlockFrames;
            const DoublePair* wet = dry + kBlockFrames;
            finish(2 * p, shifted[i][0], dry[i][0], wet[i][0]);
            finish(2 * p + 1, shifted[i][1], dry[i][1], wet[i][1]);
        }
        if (outputs % 2 != 0)
            finish(outputs - 1, single[i], single[kBlockFrames + i], single[2 * kBlockFrames + i]);
        PushWaveformValue(waveformSum);
    }
}

// Handles a run that the effect would leave unchanged: input is copied to output, and histograms,
// waveform and exponent are updated as the stages would have done. All checks come before the
// first write, so after a return of false the caller can process the run from the start.
bool CFulminorCore::PassRunThrough(int32_t start, int32_t count, const double* amounts)
{
    const int32_t inputs = m_frameBuffer.GetInputsCount();
    const int32_t outputs = m_frameBuffer.GetOutputsCount();
    // The histograms' values wait for the block with one or two channels only; every output needs an input.
    if (outputs < 1 || outputs > 2 || inputs < outputs || m_cooked[0][kMix] != 1.0 ||
        !m_transfer.IsIdentityAtFullBlend())
        return false;
    // An active decimator would alter the samples and its state, and the plain pointers below step
    // by one float, so contiguous buffers are required.
    for (int32_t c = 0; c < outputs; ++c)
        if (m_decimators[c].GetActiveStages() != 0 || m_frameBuffer.GetInputStride(c) != 1 ||
            m_frameBuffer.GetOutputStride(c) != 1)
            return false;
    // The curve is an identity only at full blend, so a single frame with another amount sends the
    // run through the stages.
    bool fullBlend = true;
    for (int32_t i = 0; i < count; ++i)
        fullBlend = fullBlend && amounts[i] == 1.0;
    if (!fullBlend)
        return false;
    const float* in[2] = {};
    float* out[2] = {};
    for (int32_t c = 0; c < outputs; ++c)
    {
        in[c] = m_frameBuffer.GetInputData(c) + start;
        out[c] = m_frameBuffer.GetOutputData(c) + start;
        // Infinities would come out of the mix as NaN: those runs take the stages.
        uint32_t nonFinite = 0;
        // All exponent bits set marks infinity or NaN, whatever the sign.
        for (int32_t i = 0; i < count; ++i)
            nonFinite |= uint32_t((std::bit_cast<uint32_t>(in[c][i]) & 0x7F800000u) == 0x7F800000u);
        if (nonFinite != 0)
            return false;
    }
    const float* a = in[0];
    // With one output this is the same pointer as a.
    const float* b = in[outputs - 1];

    // The values the histograms would take, frame by frame and channel by channel: the input, and the
    // shaped input, whose zeros are +0.
    if (m_pendingValues + outputs * count > kHistogramPending)
        CountPendingValues();
    float* pendingIn = m_pendingInputValues.data() + m_pendingValues;
    float* pendingOut = m_pendingOutputValues.data() + m_pendingValues;
    if (outputs == 2)
        for (int32_t i = 0; i < count; ++i)
        {
            pendingIn[2 * i] = a[i];
            pendingIn[2 * i + 1] = b[i];
            // Adding +0 turns -0 into +0 and leaves other finite values as they are.
            pendingOut[2 * i] = a[i] + 0.0f;
            pendingOut[2 * i + 1] = b[i] + 0.0f;
        }
    else
        for (int32_t i = 0; i < count; ++i)
        {
            pendingIn[i] = a[i];
            pendingOut[i] = a[i] + 0.0f;
        }
    // m_pendingTwin is deliberately not cleared here, because both arrays hold equal values. A
    // block made only of such runs is counted once.
    m_pendingValues += outputs * count;

    // The waveform's frame sums, before the outputs may overwrite the inputs in place.
    const int32_t size = m_waveform.GetCount();
    if (size > 0)
    {
        float* ring = m_waveform.GetTable().GetValues();
        int32_t index = m_waveform.GetCurrentIndex();
        NoteWaveformWrites(count, index >= 0 && index < size);
        if (index < 0 || index >= size)
            index = 0;
        const double averaging = m_averaging;
        for (int32_t i = 0; i < count;)
        {
            const int32_t n = size - index < count - i ? size - index : count - i;
            float* slot = ring + index;
            if (outputs == 2)
                for (int32_t k = 0; k < n; ++k)
                    slot[k] = float(((0.0 + double(a[i + k])) + double(b[i + k])) * averaging);
            else
                for (int32_t k = 0; k < n; ++k)
                    slot[k] = float((0.0 + double(a[i + k])) * averaging);
            i += n;
            index += n;
            if (index >= size)
                index -= size;
        }
        m_waveform.SetCurrentIndex(index);
    }

    // dry + (wet - dry) * 1 with wet the input (+0 for zeros) is the input, zeros as +0; narrowed for the
    // output, which writes zeros and denormal floats as +0.
    for (int32_t c = 0; c < outputs; ++c)
    {
        const float* from = in[c];
        float* to = out[c];
        for (int32_t i = 0; i < count; ++i)
            to[i] = (std::bit_cast<uint32_t>(from[i]) & 0x7F800000u) == 0 ? 0.0f : from[i];
    }
    m_transfer.exponent = amounts[count - 1];
    return true;
}

// Ends a run for two neighbouring channels: decimate, flush denormals, mix with dry and write the
// output. The wet lane is used as working memory and no longer holds the shaped signal afterwards.
void CFulminorCore::FinishPair(int32_t c, int32_t start, int32_t count, const Tarsk::Audio::DSP::DoublePair* dry,
                               Tarsk::Audio::DSP::DoublePair* wet, double mix)
{
    using Tarsk::Audio::DSP::DoublePair;
    using Tarsk::Audio::DSP::ToOutputSample;
    DecimatorProc& decimatorA = m_decimators[c];
    DecimatorProc& decimatorB = m_decimators[c + 1];
    // Without active stages a decimator hands its input back.
    if (decimatorA.GetActiveStages() != 0)
        for (int32_t i = 0; i < count; ++i)
            wet[i][0] = decimatorA.Process(wet[i][0]);
    if (decimatorB.GetActiveStages() != 0)
        for (int32_t i = 0; i < count; ++i)
            wet[i][1] = decimatorB.Process(wet[i][1]);
    const size_t strideA = size_t(m_frameBuffer.GetOutputStride(c));
    const size_t strideB = size_t(m_frameBuffer.GetOutputStride(c + 1));
    float* outA = m_frameBuffer.GetOutputData(c) + size_t(start) * strideA;
    float* outB = m_frameBuffer.GetOutputData(c + 1) + size_t(start) * strideB;
    const DoublePair mixes = {mix, mix};
    for (int32_t i = 0; i < count; ++i)
    {
        // Flushing comes before the mix, as in ProcessFrame, so both ways give the same sample.
        const DoublePair s = Tarsk::Audio::DSP::FlushDenormal(wet[i]);
        const DoublePair out = dry[i] + (s - dry[i]) * mixes;
        outA[size_t(i) * strideA] = ToOutputSample(out[0]);
        outB[size_t(i) * strideB] = ToOutputSample(out[1]);
    }
}

void CFulminorCore::FinishSingle(int32_t c, int32_t start, int32_t count, const double* dry, double* wet,
                                 double mix)
{
    // The counterpart of FinishPair for the last channel of an odd count, with plain doubles
    // instead of pairs.
    DecimatorProc& decimator = m_decimators[c];
    if (decimator.GetActiveStages() != 0)
        for (int32_t i = 0; i < count; ++i)
            wet[i] = decimator.Process(wet[i]);
    const size_t stride = size_t(m_frameBuffer.GetOutputStride(c));
    float* out = m_frameBuffer.GetOutputData(c) + size_t(start) * stride;
    for (int32_t i = 0; i < count; ++i)
    {
        const double s = Tarsk::Audio::DSP::FlushDenormal(wet[i]);
        out[size_t(i) * stride] = Tarsk::Audio::DSP::ToOutputSample(dry[i] + (s - dry[i]) * mix);
    }
}

// ---- Outputs ---------------------------------------------------------------------------------------------------

void CFulminorCore::UpdateOutputParams()
{
    m_meters.SetValue(kDynLevel, ClampPercent(m_envelope.level * 100));
    // After a "Shape Mix" change without audio the curve refresh that follows installs the new amount; the
    // meter shows it already.
    const double amount = m_shapeMixChanged ? m_envelope.largestAmount : m_transfer.exponent;
    m_meters.SetValue(kDistLevel, ClampPercent(amount * 100));
}

void CFulminorCore::UpdateOutputCurves()
{
    // Only refreshes the output histogram for display; the following continues, so drawing does
    // not cost the single count in CountPendingValues.
    SyncOutputHistogram(false);
    m_inputHistogram.Normalize();
    m_outputHistogram.Normalize();
    const int32_t index = m_waveform.GetCurrentIndex();
    // The slot to be written next holds the oldest value, so reading from there shows the trace
    // from old to new. The limit at the same place makes the whole ring valid.
    m_waveform.SetOffset(index);
    m_waveform.SetLimit(index);
    // Without audio no envelope value reaches the curve, so a changed mix would not be visible;
    // the largest amount is shown until audio runs again.
    if (m_shapeMixChanged)
        m_transfer.exponent = m_envelope.largestAmount;
    m_shapeMixChanged = false;
}

namespace
{

// Whether two histogram displays show the same: the same bins to the bit, range and scale.
bool SameDisplay(const CFulminorCore::CHistogramFunction& a, const CFulminorCore::CHistogramFunction& b)
{
    // Bit patterns are compared instead of numbers, so identical NaNs count as equal and -0
    // differs from +0. Values are looked at only once the counts agree, which keeps memcmp within
    // both tables.
    const Tarsk::Math::FloatNearestTable& x = a.GetTable();
    const Tarsk::Math::FloatNearestTable& y = b.GetTable();
    return x.GetCount() == y.GetCount() && std::bit_cast<uint32_t>(x.GetMin()) == std::bit_cast<uint32_t>(y.GetMin()) &&
           std::bit_cast<uint32_t>(x.GetMax()) == std::bit_cast<uint32_t>(y.GetMax()) &&
           std::bit_cast<uint32_t>(x.GetScale()) == std::bit_cast<uint32_t>(y.GetScale()) &&
           std::bit_cast<uint64_t>(a.GetScale()) == std::bit_cast<uint64_t>(b.GetScale()) &&
           (x.GetCount() <= 0 ||
            std::memcmp(x.GetValues(), y.GetValues(), sizeof(float) * size_t(x.GetCount())) == 0);
}

// Every one of the values the same to the bit as the first.
bool AllAlike(const float* values, int32_t count)
{
    // An empty table has nothing that differs. Otherwise any bit that deviates from the first
    // value stays set in differs.
    if (count <= 0)
        return true;
    const uint32_t first = std::bit_cast<uint32_t>(values[0]);
    uint32_t differs = 0;
    for (int32_t i = 1; i < count; ++i)
        differs |= std::bit_cast<uint32_t>(values[i]) ^ first;
    return differs == 0;
}

}  // namespace

void CFulminorCore::UpdateOutputObjects()
{
    // A curve whose display shows what it showed at the last publication is not marked: its readers would
    // only draw it again.
    const bool all = !m_curvesPublished;
    m_curvesPublished = true;
    SyncOutputHistogram(false);
    if (all || !SameDisplay(m_inputDisplay, m_inputHistogram.GetDisplay()))
    {
        // The display is updated before the flag is set, so a reader reacting to the flag finds
        // the new contents.
        m_inputDisplay = m_inputHistogram.GetDisplay();
        m_curveFlags.Get(kInputValuesCurve).SetDirty();
    }
    if (all || !SameDisplay(m_outputDisplay, m_outputHistogram.GetDisplay()))
    {
        m_outputDisplay = m_outputHistogram.GetDisplay();
        m_curveFlags.Get(kOutputValuesCurve).SetDirty();
    }
    // The call has to stand first in the condition: with all in front, a first publication would
    // skip the copy.
    if (CopyWaveformToDisplay() || all)
        m_curveFlags.Get(kInputWaveformCurve).SetDirty();
    // Readers use m_response itself; the published copy exists only to detect the next change. The
    // same goes for the transfer function below.
    if (all || !m_response.IsSameAs(m_publishedResponse))
    {
        m_publishedResponse = m_response;
        m_curveFlags.Get(kResponseCurve).SetDirty();
    }
    if (all || !m_transfer.IsSameAs(m_publishedTransfer))
    {
        m_publishedTransfer = m_transfer;
        m_curveFlags.Get(kFullResponseCurve).SetDirty();
    }
}

void CFulminorCore::NoteWaveformWrites(int32_t slots, bool fromCurrentIndex)
{
    // INT32_MAX stands for an unknown set of slots and is at least as large as any ring, so the
    // next copy takes everything. The sum stops there too instead of overflowing when the display
    // is not refreshed for long.
    if (!fromCurrentIndex)
        m_waveformWritten = INT32_MAX;
    else
        m_waveformWritten = slots > INT32_MAX - m_waveformWritten ? INT32_MAX : m_waveformWritten + slots;
}

bool CFulminorCore::CopyWaveformToDisplay()
{
    const Tarsk::Math::FloatNearestTable& from = m_waveform.GetTable();
    Tarsk::Math::FloatNearestTable& to = m_waveformDisplay.GetTable();
    const int32_t size = m_waveform.GetCount();
    // Size, range and scale must agree before single slots can be copied or values compared.
    const bool alike = m_waveformDisplay.GetCount() == size && to.GetCount() == size && from.GetCount() == size &&
                       to.GetMin() == from.GetMin() && to.GetMax() == from.GetMax() &&
                       to.GetScale() == from.GetScale();
    // The display shows the same when both rings read alike from where each starts (the window of valid
    // positions covering all of each): the same values from the same place, or one value everywhere.
    bool same = false;
    if (alike && m_waveformDisplay.GetLimit() == m_waveformDisplay.GetCurrentIndex() &&
        m_waveform.GetLimit() == m_waveform.GetCurrentIndex())
    {
        // Compared before the copy, which would destroy the old display state. With different
        // offsets only constant rings can look the same, for example during silence, when the
        // index moves on but nothing changes in the picture.
        if (m_waveformDisplay.GetOffset() == m_waveform.GetOffset())
            same = size <= 0 || std::memcmp(to.GetValues(), from.GetValues(), sizeof(float) * size_t(size)) == 0;
        else
            same = AllAlike(from.GetValues(), size) && AllAlike(to.GetValues(), size) &&
                   (size <= 0 || std::bit_cast<uint32_t>(from.GetValues()[0]) ==
                                     std::bit_cast<uint32_t>(to.GetValues()[0]));
    }
    const int32_t start = m_waveformDisplayIndex;
    // Takes the full copy if the layouts differ, if the writers went round the ring at least once,
    // or if the starting slot is not valid for this size.
    if (!alike || m_waveformWritten >= size || start < 0 || start >= size)
        m_waveformDisplay = m_waveform;
    else
    {
        // The ring's writers go on from the current index, so these are the only slots that differ.
        const float* source = from.GetValues();
        float* target = to.GetValues();
        int32_t done = 0;
        while (done < m_waveformWritten)
        {
            // Copies up to the end of the ring and goes on from its start: with size 9600, start
            // 9500 and 300 writes it copies 100 slots from 9500 and then 200 from slot 0.
            const int32_t slot = (start + done) % size;
            const int32_t part = std::min(m_waveformWritten - done, size - slot);
            std::copy(source + slot, source + slot + part, target + slot);
            done += part;
        }
        // The positions are needed as well as the values, since they decide where the display
        // begins to read.
        m_waveformDisplay.SetOffset(m_waveform.GetOffset());
        m_waveformDisplay.SetCurrentIndex(m_waveform.GetCurrentIndex());
        m_waveformDisplay.SetLimit(m_waveform.GetLimit());
    }
    // Display and ring are equal again, so counting restarts at the slot written next.
    m_waveformWritten = 0;
    m_waveformDisplayIndex = m_waveform.GetCurrentIndex();
    return !same;
}

}  // namespace PluginsFilters
