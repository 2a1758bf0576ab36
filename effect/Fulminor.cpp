/*
 * Assembles a distortion effect from member blocks strung in one serial chain, and keeps
 * infinities and NaN from spreading through it. Both constructors end in BuildChain, which adds
 * the stages, exposes their inputs, meters and curves, and records the item indices of the taps
 * and the core. AdjustInitConfig and GetStageOutputsCount use those indices to give each stage its
 * channel count. Initialize sizes the buffer that CleanInputs fills for Process when a block holds
 * non-finite input. UpdateOutputObjects rebinds the two equalizer response curves and passes the
 * blocks' change flags on to them.
 */
#include "effect/Fulminor.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/ModuleUse.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/EnumToText.h"
#include "datamodel/MTSharedMetadata.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/PositionMappers.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/IOConfigurationMatching.h"
#include "dsp/ProcessInfo.h"
#include "dsp/filters/StockFilterDescriptors.h"
#include "math/TFunction.h"

namespace PluginsFilters
{

namespace
{

using Tarsk::Audio::DSP::CBusInfo;
using Tarsk::Audio::DSP::CFilterInitConfig;
using Tarsk::Audio::DSP::CIOConfiguration;
using Tarsk::Audio::DSP::CProcessBlock;
using Tarsk::Audio::DSP::CProcessInfo;
using Tarsk::Audio::DSP::IFilter;
using Tarsk::DataModel::Objects::CCurveInfo;
using Tarsk::DataModel::Objects::CEnumToText;
using Tarsk::DataModel::Objects::CLogPositionMapper;
using Tarsk::DataModel::Objects::CMTSharedMetadata;
using Tarsk::DataModel::Objects::CParamInfo;
using Tarsk::DataModel::Objects::kParamTypeInteger;
using Tarsk::DataModel::Objects::kParamTypeReal;
namespace Filters = Tarsk::Audio::DSP::Filters;

// Handed to the chain base by both constructors; BuildChain adds nineteen stages, so this leaves
// some room.
constexpr int32_t kReservedStages = 24;

Filters::CGain::CConfig GainConfig(int32_t channels)
{
    Filters::CGain::CConfig config;
    config.channelsCount = channels;
    config.minGain = -40;
    config.maxGain = 40;
    config.format = "%+.1f";
    return config;
}

Filters::CPeakMeter::CConfig MeterConfig(int32_t channels)
{
    Filters::CPeakMeter::CConfig config;
    config.channels = channels;
    config.floor = -60;
    config.ceiling = 0;
    config.maxCeiling = 10;
    config.privateOutputs = true;
    return config;
}

Filters::CSideChainSelector::CConfig TapConfig(int32_t channels)
{
    Filters::CSideChainSelector::CConfig config;
    config.channels = channels;
    return config;
}

Filters::CSpectrumAnalyzer::CConfig AnalyzerConfig(int32_t channels)
{
    Filters::CSpectrumAnalyzer::CConfig config;
    config.channels = channels;
    config.minFrequency = 20;
    config.maxFrequency = 22000;
    config.minGain = -120;
    config.mergeChannels = true;
    // A random start of the analysis windows.
    config.phase = -1;
    return config;
}

const Tarsk::Audio::DSP::CFilterProductInfo& ProductInfo()
{
    // Built on the first call and shared by every effect created afterwards.
    static const Tarsk::System::TModuleStatic<Tarsk::Audio::DSP::CFilterProductInfo> info(
        "Varnhold Audio", "Fulminor", "1.0", "Copyright (c) Varnhold Audio. All rights reserved.",
        "Flexible Distortion", 13, "");
    return info.Get();
}

// Main configuration: n main and n side-chain inputs, n outputs. Alternatives for every width k up to n,
// each with and without the side chain.
CProcessInfo MakeProcessInfo(int32_t n)
{
    // A bus is given by its first channel and its width: for n = 2 the main bus covers channels 0
    // and 1, the side chain 2 and 3, which makes 4 inputs and 2 outputs.
    const CBusInfo buses[2] = {CBusInfo("", 0, n), CBusInfo("Side Chain", n, n)};
    CProcessInfo info(2 * n, n, nullptr, nullptr, 2, 0, buses, nullptr);
    if (n < 2)
        return info;
    // For n = 2 this adds, as inputs to outputs, 2 to 1 and 1 to 1, then 4 to 2 and 2 to 2. The
    // forms without a side chain name no buses.
    for (int32_t k = 1; k <= n; ++k)
    {
        const CBusInfo kBuses[2] = {CBusInfo("", 0, k), CBusInfo("Side Chain", k, k)};
        info.AddIOConfiguration(CIOConfiguration(2 * k, k, "", nullptr, nullptr, 2, 0, kBuses, nullptr));
        info.AddIOConfiguration(CIOConfiguration(k, k, ""));
    }
    return info;
}

CParamInfo SideChainInfo()
{
    // The labels stand in the order of ESideChainSource, since the value is the index of its
    // label: 0 is Input, 4 is External. Reordering one without the other would select the wrong
    // tap.
    return CParamInfo(kParamTypeInteger, "Side Chain", "", "", new CEnumToText("Input;Gate;Comp;Preamp;External", 0),
                      0, 4, 0);
}

// Axes shared by both equalizers' overall response: 20 to 22000 Hz across, -40 to 40 dB up, the
// same gain range as GainConfig.
CCurveInfo ResponseCurveInfo()
{
    const CParamInfo frequency(kParamTypeReal, "Freq", "Hz", "", nullptr, 20, 22000, 20);
    const CParamInfo gain(kParamTypeReal, "Gain", "dB", "", nullptr, -40, 40, 0);
    return CCurveInfo("Input EQ", "", frequency, gain, nullptr);
}

// True when one of the first frames samples of a channel is an infinity or NaN. Contiguous channels are
// checked on the exponent bits: an all-ones exponent plus one carries into the top bit, which no finite
// sample reaches, so one OR over the block tells; a loop the compiler runs on whole vectors.
bool HasNonFiniteSample(const float* data, int32_t stride, int32_t frames)
{
    constexpr uint32_t kExponent = 0x7f800000u;
    constexpr uint32_t kExponentOne = 0x00800000u;
    // No data counts as finite, so callers need no check of their own for an empty block.
    if (data == nullptr || frames <= 0)
        return false;
    // With stride 0 every frame reads the same stored sample, so one test covers the block.
    if (stride == 0)
        return !std::isfinite(data[0]);
    if (stride != 1)
    {
        for (int32_t i = 0; i < frames; ++i)
            if (!std::isfinite(data[size_t(i) * size_t(stride)]))
                return true;
        return false;
    }
    // Sign and mantissa are masked off, so both infinities and every NaN look alike. For 1.0 the
    // sum is 0x3f800000 + 0x00800000 = 0x40000000; the largest finite exponent gives 0x7f800000;
    // an infinity gives 0x80000000, the one case that sets the tested bit.
    uint32_t carries = 0;
    for (int32_t i = 0; i < frames; ++i)
    {
        uint32_t bits;
        // Copying the bytes reads the bit pattern without breaking the aliasing rules, as a
        // pointer cast would.
        std::memcpy(&bits, data + i, sizeof(bits));
        carries |= (bits & kExponent) + kExponentOne;
    }
    return (carries & 0x80000000u) != 0;
}

bool HasNonFiniteSample(const Tarsk::Audio::DSP::IAudioStreams* streams, int32_t channels, int32_t frames)
{
    if (streams == nullptr)
        return false;
    // Never looks past the streams that exist, even when more channels are asked for.
    const int32_t count = channels < streams->GetCount() ? channels : streams->GetCount();
    for (int32_t c = 0; c < count; ++c)
    {
        const Tarsk::Audio::DSP::IAudioStream& stream = streams->Get(c);
        // A silent stream holds zeros.
        if (!stream.IsSilent() && HasNonFiniteSample(stream.GetConstData(), stream.GetStride(), frames))
            return true;
    }
    return false;
}

// Enable tests for BindFilterEnableParam. They compare exactly, so a value of 0.001 already
// differs from 0, and NaN differs from both 0 and 1.
bool DiffersFromZero(double value) { return value != 0; }
bool DiffersFromOne(double value) { return value != 1; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Equalizer

CFulminor::CEqualizer::CEqualizer(int32_t channels)
    : chain(kEqualizerStagesCount),
      gain(GainConfig(channels)),
      highPass({channels, 20}),
      lowShelf(channels),
      peaks{{Filters::CPeakFilter(channels), Filters::CPeakFilter(channels), Filters::CPeakFilter(channels)}},
      highShelf(channels),
      lowPass({channels, 20}),
      comb(channels),
      analyzer(AnalyzerConfig(channels)),
      meter(MeterConfig(channels))
{
}

// The chain is not copied because its entries point at the other equalizer's blocks. It starts
// empty here, and BuildEqualizer fills it with pointers to the copies.
CFulminor::CEqualizer::CEqualizer(const CEqualizer& other)
    : chain(kEqualizerStagesCount),
      gain(other.gain),
      highPass(other.highPass),
      lowShelf(other.lowShelf),
      peaks(other.peaks),
      highShelf(other.highShelf),
      lowPass(other.lowPass),
      comb(other.comb),
      analyzer(other.analyzer),
      meter(other.meter)
{
}

// The pointers refer to members and last as long as this equalizer. The gain comes first here
// although it follows the comb in the chain, which is harmless as the responses are multiplied.
// Analyser and meter are left out, as they add no response.
std::array<IFilter*, CFulminor::kResponseBandsCount> CFulminor::CEqualizer::ResponseBlocks()
{
    return {&gain, &highPass, &lowShelf, &peaks[0], &peaks[1], &peaks[2], &highShelf, &lowPass, &comb};
}

// ---------------------------------------------------------------------------------------------------------
// Effect

CFulminor::CFulminor(int32_t channels)
    : CFilterChain(kReservedStages),
      m_channels(channels > 1 ? channels : 1),
      m_inputGain(GainConfig(m_channels)),
      m_inputMeter(MeterConfig(m_channels)),
      m_taps{{Filters::CSideChainSelector(TapConfig(m_channels)), Filters::CSideChainSelector(TapConfig(m_channels)),
              Filters::CSideChainSelector(TapConfig(m_channels)), Filters::CSideChainSelector(TapConfig(m_channels)),
              Filters::CSideChainSelector(TapConfig(m_channels))}},
      m_gate(m_channels),
      m_compressor(m_channels),
      m_makeupGain(GainConfig(m_channels)),
      m_makeupMeter(MeterConfig(m_channels)),
      m_preEq(m_channels),
      m_core(m_channels),
      m_distortionGain(GainConfig(m_channels)),
      m_distortionMeter(MeterConfig(m_channels)),
      m_postEq(m_channels),
      m_outputGain(GainConfig(m_channels)),
      m_limiter({m_channels, 1}),
      m_outputMeter(MeterConfig(m_channels))
{
    // Has to wait until all members exist, as it stores their addresses and reads the core's
    // process info.
    BuildChain();
}

// The chain base is constructed afresh instead of copied, since the other chain's entries point at
// the other effect's blocks. The meter group, response functions, item indices and input buffer
// are not copied either; they begin in their default state.
CFulminor::CFulminor(const CFulminor& other)
    : IFilter(),
      CFilterChain(kReservedStages),
      m_channels(other.m_channels),
      m_inputGain(other.m_inputGain),
      m_inputMeter(other.m_inputMeter),
      m_taps(other.m_taps),
      m_gate(other.m_gate),
      m_compressor(other.m_compressor),
      m_makeupGain(other.m_makeupGain),
      m_makeupMeter(other.m_makeupMeter),
      m_preEq(other.m_preEq),
      m_core(other.m_core),
      m_distortionGain(other.m_distortionGain),
      m_distortionMeter(other.m_distortionMeter),
      m_postEq(other.m_postEq),
      m_outputGain(other.m_outputGain),
      m_limiter(other.m_limiter),
      m_outputMeter(other.m_outputMeter)
{
    // Fills in what was left at its defaults above, with pointers to this object's own blocks.
    BuildChain();
}

// Members go in reverse order, then the chain base, which holds the blocks without owning them.
CFulminor::~CFulminor() = default;

IFilter* CFulminor::Clone() const { return new CFulminor(*this); }

void CFulminor::Initialize(const CFilterInitConfig& config, double sampleRate)
{
    // The base goes first, so that GetInputsCount is asked after the chain has taken the new
    // configuration.
    CFilterChain::Initialize(config, sampleRate);
    Tarsk::Audio::DSP::SetStreamsCount(m_cleanInputs, GetInputsCount());
    // A block size of zero or less gives empty streams, which CleanInputs then lengthens when it
    // needs them.
    Tarsk::Audio::DSP::SetStreamsLength(m_cleanInputs, config.maxBlockSize > 0 ? config.maxBlockSize : 0);
}

// Needs non-null inputs, which Process checks beforehand. The result refers to a member and is
// overwritten by the next call.
const CProcessBlock& CFulminor::CleanInputs(const CProcessBlock& block)
{
    using Tarsk::Audio::DSP::IAudioStream;
    const int32_t frames = block.framesCount;
    const int32_t channels = block.inputs->GetCount();
    // Only a block longer than announced, or more channels than configured, makes this allocate.
    if (m_cleanInputs.GetCount() != channels)
        Tarsk::Audio::DSP::SetStreamsCount(m_cleanInputs, channels);
    for (int32_t c = 0; c < channels; ++c)
    {
        const IAudioStream& source = block.inputs->Get(c);
        Tarsk::Audio::DSP::CDynamicAudioStream& target = m_cleanInputs.GetItem(c);
        // Streams grow but are not shortened here, so blocks of changing length do not reallocate
        // each time.
        if (target.GetLength() < frames)
            target.SetLength(frames);
        if (source.IsSilent())
        {
            // A silent channel is just marked as such; its samples need no copying.
            target.SetSilent(true);
            continue;
        }
        const float* in = source.GetConstData();
        // The source may be interleaved or, with stride 0, one repeated sample; the copy is always
        // contiguous.
        const size_t stride = size_t(source.GetStride());
        float* out = target.GetData();
        for (int32_t i = 0; i < frames; ++i)
        {
            // Samples are replaced one by one, so 0.5, NaN, -0.25 becomes 0.5, 0, -0.25 and the
            // sound around a bad sample survives.
            const float x = in[size_t(i) * stride];
            out[i] = std::isfinite(x) ? x : 0.0f;
        }
    }
    // Everything but the inputs still comes from the caller's block, so the chain writes straight
    // into the caller's outputs.
    m_cleanBlock = block;
    m_cleanBlock.inputs = &m_cleanInputs;
    return m_cleanBlock;
}

void CFulminor::Process(const CProcessBlock& block)
{
    const int32_t frames = block.framesCount;
    // The copy is made just for blocks that need it; a block without inputs goes to the chain
    // unchanged.
    if (block.inputs != nullptr && HasNonFiniteSample(block.inputs, block.inputs->GetCount(), frames))
        CFilterChain::Process(CleanInputs(block));
    else
        CFilterChain::Process(block);
    // Comes after the chain, when the meter stages have seen the block, and before the repair and
    // reset below.
    m_meterGroup.Measure();

    if (block.outputs == nullptr || !HasNonFiniteSample(block.outputs, block.outputs->GetCount(), frames))
        return;
    for (int32_t c = 0; c < block.outputs->GetCount(); ++c)
    {
        Tarsk::Audio::DSP::IAudioStream& stream = block.outputs->Get(c);
        if (stream.IsSilent())
            continue;
        float* data = stream.GetData();
        const size_t stride = size_t(stream.GetStride());
        // A stream with stride 0 stores a single sample, so there is just one to repair.
        const int32_t count = stride == 0 ? 1 : frames;
        for (int32_t i = 0; i < count; ++i)
            if (!std::isfinite(data[size_t(i) * stride]))
                data[size_t(i) * stride] = 0.0f;
    }
    // Zeroing the output is not enough: a recursive filter feeds its state back, so a NaN kept
    // there would return in every later block. Being last, the reset leaves the samples already
    // written alone.
    Reset();
}

int32_t CFulminor::SideChainSource(double value)
{
    // NaN reads as the default source.
    if (!(value >= 0))
        return kSourceInput;
    // Tested before the cast because converting a double beyond the int32_t range is undefined.
    // Infinity ends here too.
    if (value >= kSourcesCount - 1)
        return kSourceExternal;
    // Rounds to the nearest source: 1.4 becomes 1.9 and gives 1, while 1.5 becomes 2.0 and gives
    // 2. The value lies between 0 and 4 here, so the result stays within the sources.
    return static_cast<int32_t>(value + 0.5);
}

// Runs once per object, from a constructor. The mapping and binding calls name no stage: they
// apply to the one added last, so each group has to stay directly behind its AddFilter. The false
// passed there leaves ownership with the members.
void CFulminor::BuildChain()
{
    SetProductInfo(ProductInfo());
    // The width is read from the core, so the published layouts follow what the core puts out.
    SetProcessInfo(MakeProcessInfo(m_core.GetProcessInfo().GetOutputsInfo().GetCount()));

    const CCurveInfo responseInfo = ResponseCurveInfo();
    // Input and output gains stay as they are when a preset loads; everything else follows the preset
    // unless the user locks it.
    CMTSharedMetadata locked;
    locked.AddLockedParam();
    CMTSharedMetadata unlocked;
    unlocked.AddLockedParam(false);

    const int32_t n = m_channels;
    // Exposes two values per channel of the meter just added, with channels in sequence: for two
    // channels, peak 0, hold 0, peak 1, hold 1. The index steps over whatever else a meter reports
    // per channel.
    auto mapMeterLevels = [this, n] {
        for (int32_t c = 0; c < n; ++c)
        {
            MapPrivateOutputParam(Filters::CPeakMeter::kOutputsPerChannel * c + Filters::CPeakMeter::kPeak);
            MapPrivateOutputParam(Filters::CPeakMeter::kOutputsPerChannel * c + Filters::CPeakMeter::kPeakHold);
        }
    };
    int32_t sideChain = -1;
    // Holds sideChain by reference, so it may be called only after the "Side Chain" input has been
    // added; until then the index is -1.
    auto addTap = [this, &sideChain](int32_t source) {
        AddFilter(&m_taps[size_t(source)], false);
        // Must directly follow AddFilter, while the tap is still the last item.
        m_tapItems[size_t(source)] = GetItemsCount() - 1;
        // Only the external tap passes the host's side chain; the others copy the main signal onto it.
        SetFilterParamValue(0, source == kSourceExternal ? 1.0 : 0.0);
        // The inner function takes source by value, because it is called long after addTap has
        // returned. All five taps watch the same input, and SideChainSource maps any value to one
        // source, so a value of 2 enables the Comp tap alone.
        BindFilterEnableParam(sideChain, [source](double value) { return SideChainSource(value) == source; });
    };

    // The group starts empty in a copied effect too, so each effect measures its own meters.
    for (Filters::CPeakMeter* meter :
         {&m_inputMeter, &m_makeupMeter, &m_preEq.meter, &m_distortionMeter, &m_postEq.meter, &m_outputMeter})
        m_meterGroup.Add(*meter);

    AddFilter(&m_inputGain, false);
    MapInputParams("In ", nullptr, &locked);

    AddFilter(&m_inputMeter, false);
    mapMeterLevels();
    CParamInfo sideChainInfo = SideChainInfo();
    sideChainInfo.SetMetadata(&unlocked);
    // Comes before the first tap, since every tap binds its enable test to this index.
    sideChain = AddInputParam(sideChainInfo);

    // A tap's place in the chain decides what it hears. These two follow the input gain, the Gate
    // tap follows the gate, the Comp tap the makeup gain and its meter, and the Preamp tap the
    // first equalizer.
    addTap(kSourceExternal);
    addTap(kSourceInput);

    AddFilter(&m_gate, false);
    int32_t last = MapInputParams("G ", nullptr, &unlocked);
    MapPrivateOutputParams("G ");
    // MapInputParams yields the index of the last input it exposed, so this is the third from the
    // end of the gate's inputs. The stage is enabled while that value is not 1. A change in the
    // gate's input list would move the binding to another input.
    BindFilterEnableParam(last - 2, DiffersFromOne);

    addTap(kSourceGate);

    AddFilter(&m_compressor, false);
    last = MapInputParams("C ", nullptr, &unlocked);
    MapPrivateOutputParams();
    // The same rule as for the gate, counted from the end of the compressor's inputs.
    BindFilterEnableParam(last - 2, DiffersFromOne);

    AddFilter(&m_makeupGain, false);
    MapInputParams("Makeup ", nullptr, &unlocked);

    AddFilter(&m_makeupMeter, false);
    mapMeterLevels();

    addTap(kSourceComp);

    // The sub-chain has to be filled before the calls below, which republish what it exposes.
    BuildEqualizer(m_preEq);
    AddFilter(&m_preEq.chain, false);
    AddFilterEnableParam("Pre Enable", true, &unlocked);
    MapInputParams("Pre ", nullptr, &unlocked);
    MapPrivateOutputParams("Pre ");
    // The overall response takes its place ahead of the nine curves the sub-chain maps, eight from
    // the bands and one from the analyser. The index is kept for SetOwnOutputCurve and for raising
    // the curve's flag.
    m_preResponseIndex = AddOutputCurve(responseInfo);
    MapOutputCurves("Pre ");

    addTap(kSourcePreamp);

    AddFilter(&m_core, false);
    m_coreItem = GetItemsCount() - 1;
    // The index is kept because the distortion gain and its meter follow the same switch: turning
    // it off disables all three stages, and no further input is exposed for the other two.
    const int32_t fulmination = AddFilterEnableParam("Fulmination", true, &unlocked);
    MapInputParams(nullptr, nullptr, &unlocked);
    MapPrivateOutputParams();
    MapOutputCurves();
    MapOutputParams();

    AddFilter(&m_distortionGain, false);
    MapInputParams(nullptr, nullptr, &unlocked);
    BindFilterEnableParam(fulmination);

    AddFilter(&m_distortionMeter, false);
    mapMeterLevels();
    BindFilterEnableParam(fulmination);

    BuildEqualizer(m_postEq);
    AddFilter(&m_postEq.chain, false);
    AddFilterEnableParam("Post Enable", true, &unlocked);
    MapInputParams("Post ", nullptr, &unlocked);
    MapPrivateOutputParams("Post ");
    m_postResponseIndex = AddOutputCurve(responseInfo);
    MapOutputCurves("Post ");

    AddFilter(&m_outputGain, false);
    MapInputParams("Out ", nullptr, &locked);

    AddFilter(&m_limiter, false);
    AddFilterEnableParam("Limiter", true, nullptr);
    MapPrivateOutputParams();

    AddFilter(&m_outputMeter, false);
    mapMeterLevels();

    // Needs the indices AddOutputCurve returned. The curves are members, so the chain refers to
    // objects that this effect owns.
    SetOwnOutputCurve(m_preResponseIndex, &m_preResponseCurve);
    SetOwnOutputCurve(m_postResponseIndex, &m_postResponseCurve);
    // Bound now, so that the curves read right before the first output update.
    UpdateResponseFunctions();
}

// Fills one sub-chain, with the same layout for both equalizers; the caller adds the "Pre " or
// "Post " prefix when it republishes the entries. Each of the eight bands is enabled only while
// the input mapped last for it differs from 0.
void CFulminor::BuildEqualizer(CEqualizer& equalizer)
{
    Tarsk::Audio::DSP::CFilterChain& chain = equalizer.chain;
    // The bands' frequencies and bandwidths are exposed with ranges of their own.
    CParamInfo frequency = Filters::MakeFrequencyParamInfo("", 20, 22000, 20);
    // Bandwidths run from 0.01 to 10 octaves, starting at 1, on a logarithmic scale that gives
    // narrow bands as much travel as wide ones.
    CParamInfo bandwidth(kParamTypeReal, "", "Oct", "", Filters::CreateFrequencyToText(), 0.01, 10, 1,
                         new CLogPositionMapper(kParamTypeReal, 0.01, 10));
    // One description is renamed for band after band, and the returned pointer refers to that
    // local object. Use it within the same MapInputParam call, before the next call changes it.
    auto frequencyAs = [&frequency](const char* name, double defaultValue) -> const CParamInfo* {
        frequency.SetName(name);
        frequency.SetDefault(defaultValue);
        return &frequency;
    };
    auto bandwidthAs = [&bandwidth](const char* name) -> const CParamInfo* {
        bandwidth.SetName(name);
        return &bandwidth;
    };
    // The bands publish their curve 1, in dB. Curve 0 is the linear response, which BindResponse
    // multiplies.
    constexpr int32_t kGainDbCurve = 1;

    chain.AddFilter(&equalizer.highPass, false);
    int32_t last = chain.MapInputParams("LC ");
    chain.MapOutputCurve(kGainDbCurve);
    // Here last is an index into the sub-chain's own inputs, not the effect's.
    chain.BindFilterEnableParam(last, DiffersFromZero);

    chain.AddFilter(&equalizer.lowShelf, false);
    chain.MapInputParam(0, frequencyAs("LS Frequency", 125));
    last = chain.MapInputParam(1, "LS ", nullptr, nullptr);
    chain.MapOutputCurve(kGainDbCurve);
    chain.BindFilterEnableParam(last, DiffersFromZero);

    struct CPeakBand
    {
        const char* frequency;
        double defaultFrequency;
        const char* bandwidth;
        const char* prefix;
    };
    // With the shelves and the comb, the default frequencies rise by octaves: 125 for the low
    // shelf, 250, 500 and 1000 here, 2000 for the high shelf, 4000 for the comb.
    static const CPeakBand kPeakBands[3] = {
        {"P1 Frequency", 250, "P1 Bandwidth", "P1 "},
        {"P2 Frequency", 500, "P2 Bandwidth", "P2 "},
        {"P3 Frequency", 1000, "P3 Bandwidth", "P3 "},
    };
    for (size_t p = 0; p < 3; ++p)
    {
        chain.AddFilter(&equalizer.peaks[p], false);
        chain.MapInputParam(0, frequencyAs(kPeakBands[p].frequency, kPeakBands[p].defaultFrequency));
        chain.MapInputParam(1, bandwidthAs(kPeakBands[p].bandwidth));
        // A peak's gain is its input 2, after frequency and bandwidth; the shelves and the comb
        // have theirs at 1.
        last = chain.MapInputParam(2, kPeakBands[p].prefix, nullptr, nullptr);
        chain.MapOutputCurve(kGainDbCurve);
        chain.BindFilterEnableParam(last, DiffersFromZero);
    }

    chain.AddFilter(&equalizer.highShelf, false);
    chain.MapInputParam(0, frequencyAs("HS Frequency", 2000));
    last = chain.MapInputParam(1, "HS ", nullptr, nullptr);
    chain.MapOutputCurve(kGainDbCurve);
    chain.BindFilterEnableParam(last, DiffersFromZero);

    chain.AddFilter(&equalizer.lowPass, false);
    last = chain.MapInputParams("HC ");
    chain.MapOutputCurve(kGainDbCurve);
    chain.BindFilterEnableParam(last, DiffersFromZero);

    chain.AddFilter(&equalizer.comb, false);
    chain.MapInputParam(0, frequencyAs("Comb Frequency", 4000));
    last = chain.MapInputParam(1, "Comb ", nullptr, nullptr);
    chain.MapOutputCurve(kGainDbCurve);
    chain.BindFilterEnableParam(last, DiffersFromZero);

    // Unlike the bands, the gain has no enable binding and publishes no curve of its own, though
    // it does count in the overall response.
    chain.AddFilter(&equalizer.gain, false);
    chain.MapInputParams();

    chain.AddFilter(&equalizer.analyzer, false);
    // Off by default, unlike the other switches. The analyser stands behind the gain, so it sees
    // the equalizer's finished signal.
    chain.AddFilterEnableParam("Analysis", false, nullptr);
    chain.MapOutputCurve(0);

    chain.AddFilter(&equalizer.meter, false);
    // The same selection and order as mapMeterLevels in BuildChain, but exposed on the sub-chain,
    // from where the effect republishes it.
    for (int32_t c = 0; c < m_channels; ++c)
    {
        chain.MapPrivateOutputParam(Filters::CPeakMeter::kOutputsPerChannel * c + Filters::CPeakMeter::kPeak);
        chain.MapPrivateOutputParam(Filters::CPeakMeter::kOutputsPerChannel * c + Filters::CPeakMeter::kPeakHold);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Channel counts

bool CFulminor::IsTapItem(int32_t itemIndex) const
{
    // Gives a true answer only once BuildChain has recorded all five taps: the entries start at 0,
    // which is the input gain's index.
    for (int32_t item : m_tapItems)
        if (item == itemIndex)
            return true;
    return false;
}

int32_t CFulminor::SideChainWidth() const
{
    // With 2 outputs and 4 inputs this is 4. With 2 outputs and only 2 inputs it is still 4, so
    // that a tap has side-chain channels to copy the main signal onto.
    const int32_t doubled = 2 * GetOutputsCount();
    return doubled > GetInputsCount() ? doubled : GetInputsCount();
}

void CFulminor::AdjustInitConfig(CFilterInitConfig& config, int32_t itemIndex)
{
    if (IsTapItem(itemIndex))
    {
        config.inputsCount = SideChainWidth();
        config.outputsCount = config.inputsCount;
    }
    else if (itemIndex == m_coreItem)
    {
        // Only the inputs are widened; the core reads the side chain but does not pass it on.
        config.inputsCount = SideChainWidth();
    }
    else
    {
        // With 4 inputs, 2 of them on the main bus, a stage gets 2. The total input count is the
        // upper limit.
        const int32_t mainBus = Tarsk::Audio::DSP::GetInputBusChannelsCount(GetCurrentIOConfiguration(), 0);
        config.inputsCount = GetInputsCount() < mainBus ? GetInputsCount() : mainBus;
    }
    // The base comes last, so that it works with the corrected counts.
    CFilterChain::AdjustInitConfig(config, itemIndex);
}

int32_t CFulminor::GetStageOutputsCount(int32_t itemIndex) const
{
    // Has to agree with the output count AdjustInitConfig gives a tap, or the stages behind it
    // would be set up for the wrong width.
    if (IsTapItem(itemIndex))
        return SideChainWidth();
    return CFilterChain::GetStageOutputsCount(itemIndex);
}

// ---------------------------------------------------------------------------------------------------------
// Response curves

void CFulminor::BindResponse(CEqualizer& equalizer, Tarsk::Math::CFunctionsProduct& product,
                             Tarsk::Math::CFunctionsComposition& curve)
{
    product.SetCount(kResponseBandsCount);
    const std::array<IFilter*, kResponseBandsCount> blocks = equalizer.ResponseBlocks();
    // Curve 0 of each block is its linear gain over frequency, so the product is the gain of all
    // nine in series.
    for (int32_t i = 0; i < kResponseBandsCount; ++i)
        product.SetFunction(i, &blocks[size_t(i)]->GetOutputCurves().GetValue(0));
    curve.SetCount(2);
    // The product is evaluated first and then turned into decibels: gains of 2 and 0.5 at some
    // frequency multiply to 1, which shows as 0 dB.
    curve.SetFunction(0, &product);
    curve.SetFunction(1, Tarsk::Math::GetTodB());
}

void CFulminor::UpdateResponseFunctions()
{
    BindResponse(m_preEq, m_preResponseProduct, m_preResponseCurve);
    BindResponse(m_postEq, m_postResponseProduct, m_postResponseCurve);
}

void CFulminor::CollectResponseChanges(CEqualizer& equalizer, int32_t curveIndex)
{
    const std::array<IFilter*, kResponseBandsCount> blocks = equalizer.ResponseBlocks();
    bool changed = false;
    for (IFilter* block : blocks)
        changed = block->GetOutputCurvesDirtyFlags().Get(0).IsDirty() || changed;
    if (!changed)
        return;
    // The chain knows nothing of how this curve depends on the blocks, so its flag is raised by
    // hand.
    m_outputCurveFlags.GetItem(curveIndex).SetDirty();
    // Without this the response would count as changed on every later update. Just the flags of
    // curve 0 are lowered; those of the published dB curves are left alone.
    for (IFilter* block : blocks)
        block->GetOutputCurvesDirtyFlags().Get(0).Clear();
}

void CFulminor::UpdateOutputObjects()
{
    // The order matters: the base update lets the stages refresh their curves, then the products
    // are pointed at the current ones, and only then are the change flags collected.
    CFilterChain::UpdateOutputObjects();
    UpdateResponseFunctions();
    CollectResponseChanges(m_preEq, m_preResponseIndex);
    CollectResponseChanges(m_postEq, m_postResponseIndex);
}

// ---------------------------------------------------------------------------------------------------------
// Stereo build

CStereoFulminor::CStereoFulminor() : CFulminor(2) {}

CStereoFulminor::~CStereoFulminor() = default;

}  // namespace PluginsFilters
