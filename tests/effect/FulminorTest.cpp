// The effect chain: its lists (inputs, meters, curves, I/O configurations), which stages run, the
// side-chain routing, the equalizer response curves, copies, silence and allocation-free processing.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datamodel/CaptureInterfaces.h"
#include "datamodel/NamedObject.h"
#include "datamodel/ParamInfo.h"
#include "dsp/DynamicAudioStream.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/FilterPropertiesVariations.h"
#include "dsp/ProcessInfo.h"
#include "effect/Fulminor.h"
#include "math/Function.h"
#include "tests/support/AllocationCounter.h"

namespace
{

using namespace Tarsk::Audio::DSP;
using PluginsFilters::CFulminor;
using PluginsFilters::CStereoFulminor;
using Tarsk::DataModel::Objects::IConstParamInfo;

// Input positions used below.
enum EInput : int32_t
{
    // These numbers are list positions and must agree with the table in InputParametersInOrder. A
    // shifted entry would make the other tests drive a different input without any error from the
    // compiler.
    kInGain = 0,
    kSideChain = 1,
    kGateThreshold = 2,
    kGateRatio = 3,
    kCompThreshold = 6,
    kCompRatio = 7,
    kMakeupGain = 10,
    kPreEnable = 11,
    kPreLCSlope = 13,
    kPreLSGain = 15,
    kPreP1Frequency = 16,
    kPreP1Gain = 18,
    kPreP2Gain = 21,
    kPreP3Gain = 24,
    kPreHSGain = 26,
    kPreHCFrequency = 27,
    kPreHCSlope = 28,
    kPreCombMix = 30,
    kPreGain = 31,
    kPreAnalysis = 32,
    kFulmination = 33,
    kDynRange = 34,
    kOversample = 41,
    kShiftAmount = 43,
    kDrive = 59,
    kDistGain = 63,
    kPostEnable = 64,
    // A distance and not a position: as a position, 53 is "Y- Max". It equals the 21 inputs of the
    // first equalizer plus the 32 inputs between the two, so kPreP1Gain 18 becomes 71, "Post P1
    // Gain".
    kPostOffset = 53,  // a post-distortion band input is its pre-distortion twin + 53
    kOutGain = 86,
    kLimiter = 87,
};

// Stereo meter positions.
constexpr int32_t kDynLevelMeter = 14;

// Formats a value through the descriptor's own converter. The converter returns a new[] buffer
// through the pointer, which this helper copies and then releases. A converter that leaves the
// pointer null yields "<null>", which matches no expected text.
std::string Text(const IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText()->ValueToText(&text, value);
    std::string result = text ? text : "<null>";
    delete[] text;
    return result;
}

// The "locked" metadata value of a descriptor; -1 without metadata.
double Locked(const IConstParamInfo& info)
{
    if (!info.GetMetadata())
        return -1;
    // Looks the entry up by name in the metadata. An absent entry gives -1 as well, so the result
    // does not tell missing metadata from metadata without "locked".
    Tarsk::Runtime::TNamedObject<Tarsk::DataModel::IConstCaptureParam> locked(info.GetMetadata(), "locked");
    return locked ? locked->GetValue() : -1;
}

// Collects names in list order, so that comparing two results checks both the contents and the
// positions.
std::vector<std::string> InputNames(const IFilter& filter)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < filter.GetInputParamsInfo().GetCount(); ++i)
        names.push_back(filter.GetInputParamsInfo().Get(i).GetName());
    return names;
}

// The meters sit in the private output parameters. The public output list of the effect is empty,
// as MetersAndCurvesOfBothBuilds checks.
std::vector<std::string> MeterNames(const IFilter& filter)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < filter.GetPrivateOutputParamsInfo().GetCount(); ++i)
        names.push_back(filter.GetPrivateOutputParamsInfo().Get(i).GetName());
    return names;
}

std::vector<std::string> CurveNames(const IFilter& filter)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < filter.GetOutputCurvesInfo().GetCount(); ++i)
        names.push_back(filter.GetOutputCurvesInfo().Get(i).GetName());
    return names;
}

// An effect initialised for a configuration, with the input record the plug-in core keeps beside it.
class CHarness
{
public:
    using CInput = std::function<float(int32_t channel, int32_t frame)>;

    // Takes ownership of the effect. A negative configuration leaves the channel counts of the
    // init record at their defaults; otherwise the index must be one the effect lists, because it
    // is used here to look the counts up.
    explicit CHarness(CFulminor* effect, double sampleRate = 48000, int32_t configuration = -1,
                      int32_t maxBlock = 512)
        : fx(effect)
    {
        CFilterInitConfig config;
        config.maxBlockSize = maxBlock;
        config.configurationIndex = configuration;
        if (configuration >= 0)
        {
            // Read before Initialize, since the channel counts of the chosen configuration have to
            // be in the record passed to it.
            const IIOConfiguration& chosen = fx->GetProcessInfo().GetIOConfigurations().Get(configuration);
            config.inputsCount = chosen.GetInputsInfo().GetCount();
            config.outputsCount = chosen.GetOutputsInfo().GetCount();
        }
        fx->Initialize(config, sampleRate);
        // The record is built from the effect's own inputs and its initial changes are committed
        // at once, so the first block sees just what the test sets.
        variations.Reset(*fx, 1);
        variations.ApplyPendingChanges();
        const IIOConfiguration& current = fx->GetCurrentIOConfiguration();
        // Sized from the configuration that came into force, which covers the case where no index
        // was given. The stereo effect then has 4 inputs, main channels 0 and 1 followed by
        // side-chain channels 2 and 3.
        in.SetCount(current.GetInputsInfo().GetCount(), true);
        out.SetCount(current.GetOutputsInfo().GetCount(), true);
        SetStreamsLength(in, maxBlock);
        SetStreamsLength(out, maxBlock);
    }

    // Takes effect over the next block.
    void Set(int32_t input, double value) { variations.GetNext().SetParam(input, value); }
    double Value(int32_t input) const
    {
        return variations.GetCurrentProperties().GetParamsValues().GetValue(input);
    }

    // Sets the block length on both sides and writes all input channels, side chain included. An
    // empty function gives silence. The frame number passed to the function starts at 0 in each
    // block, so a continuous signal needs the block number from the caller.
    void Fill(int32_t frames, const CInput& input)
    {
        for (int32_t c = 0; c < in.GetCount(); ++c)
        {
            in.GetItem(c).SetLength(frames);
            float* data = in.GetItem(c).GetData();
            for (int32_t i = 0; i < frames; ++i)
                data[i] = input ? input(c, i) : 0.0f;
        }
        for (int32_t c = 0; c < out.GetCount(); ++c)
            out.GetItem(c).SetLength(frames);
    }

    // One block through Process with the pending changes.
    void Run(int32_t frames, const CInput& input = nullptr)
    {
        Fill(frames, input);
        Process(frames);
    }

    // Kept apart from Fill so that a test can alter single samples first, or count allocations
    // without counting the preparation of the input.
    void Process(int32_t frames)
    {
        // The answer is stored because ApplyPendingChanges comes after Process, and the same
        // decision must hold at all three places: compute the ramps, pass them, commit them.
        const bool changed = variations.GetNext().HasParamChanges();
        if (changed)
            variations.ComputeVariations(frames);
        // Without changes the variations member keeps its initial value, so the effect is told of
        // no parameter movement.
        CProcessBlock block;
        block.inputs = &in;
        block.outputs = &out;
        block.framesCount = frames;
        if (changed)
            block.variations = &variations;
        fx->Process(block);
        if (changed)
            variations.ApplyPendingChanges();
    }

    // A block of silence as the plug-in core hands it over: no input streams.
    bool RunSilence(int32_t frames)
    {
        // The outputs still need their length, as the effect writes into them. Changes set before
        // this call are neither computed nor committed here: they wait for the next Process. The
        // result tells whether the effect still sounds.
        for (int32_t c = 0; c < out.GetCount(); ++c)
            out.GetItem(c).SetLength(frames);
        CProcessBlock block;
        block.outputs = &out;
        block.framesCount = frames;
        return fx->ProcessSilence(block);
    }

    // Applies the pending changes on a short silent block and ends the switch fades they started, so
    // that what follows runs in the new steady state.
    void Settle()
    {
        // The block has to come first. The pending values live in this harness and reach the
        // effect through Process, so a Reset alone would leave the changes, and their fades, to
        // the first block of the actual test.
        Run(16);
        fx->Reset();
    }

    double Meter(int32_t index)
    {
        // The meter values are read after an explicit update, which brings them up to the blocks
        // processed so far.
        fx->UpdateOutputs();
        return fx->GetPrivateOutputParamsValues().GetValue(index);
    }

    std::vector<float> Output(int32_t channel) const
    {
        const IAudioStream& stream = out.Get(channel);
        // A copy, so the result stays valid and unchanged while further blocks are rendered. The
        // copy allocates, which matters to the tests that count allocations.
        return std::vector<float>(stream.GetConstData(), stream.GetConstData() + stream.GetLength());
    }

    // Largest magnitude over all output channels of the last block. std::fmax returns the other
    // operand when one is NaN, so a NaN sample goes unnoticed here; use AllFinite for that
    // question.
    double Peak() const
    {
        double peak = 0;
        for (int32_t c = 0; c < out.GetCount(); ++c)
            for (float v : Output(c))
                peak = std::fmax(peak, std::fabs(v));
        return peak;
    }

    std::unique_ptr<CFulminor> fx;
    CFilterPropertiesVariations variations;
    CDynamicAudioStreams in;
    CDynamicAudioStreams out;
};

// A sine of amplitude 0.5, with the frequency in cycles per frame: 0.013 at 48000 Hz is 624 Hz.
// Fed with block-local frame numbers it restarts at phase 0 in each block, which is enough for
// tests that look at levels.
float Sine(int32_t frame, double cycles = 0.013) { return float(0.5 * std::sin(2 * M_PI * cycles * frame)); }

// Items of the chain that are switched off.
std::vector<int32_t> BypassedItems(const CFilterChain& chain)
{
    // Looks at one chain level. The equalizers are single items of the main chain with chains of
    // their own, so their bands need a separate call.
    std::vector<int32_t> items;
    for (int32_t i = 0; i < chain.GetItemsCount(); ++i)
        if (chain.GetItem(i).bypassed)
            items.push_back(i);
    return items;
}

// Chain items of the top-level stages.
enum EItem : int32_t
{
    kItemInputGain = 0,
    kItemInputMeter,
    // The external tap stands first among the taps in the chain although it is the last source in
    // number. Use GetTapItemIndex or the table in the tap test to get from a source to its item.
    kItemTapExternal,
    kItemTapInput,
    kItemGate,
    kItemTapGate,
    kItemCompressor,
    kItemMakeupGain,
    kItemMakeupMeter,
    kItemTapComp,
    kItemPreEq,
    kItemTapPreamp,
    kItemCore,
    kItemDistortionGain,
    kItemDistortionMeter,
    kItemPostEq,
    kItemOutputGain,
    kItemLimiter,
    kItemOutputMeter,
    kItemsCount
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Lists

TEST(FulminorTest, InputParametersInOrder)
{
    // name: the block's name before the prefix; type: 0 boolean, 1 integer, 2 real; text: the text of
    // `textValue`; locked: the "locked" metadata default (-1: no metadata).
    struct Row
    {
        const char* name;
        uint32_t type;
        const char* unit;
        double min, max, defaultValue;
        double textValue;
        const char* text;
        double locked;
    };
    // These 21 rows serve both equalizers, without the "Pre" or "Post" prefix. They describe
    // range, default and text, while the full names are checked against the written-out list
    // below.
    std::vector<Row> equalizer = {
        {"LC Frequency", 2, "Hz", 20, 22000, 20, 1000, "1.00 k", 0},
        {"LC Slope", 1, "dB/oct", 0, 20, 0, 3, "18", 0},
        {"LS Frequency", 2, "Hz", 20, 22000, 125, 1000, "1.00 k", 0},
        {"LS Gain", 2, "dB", -40, 40, 0, -3, "-3.0", 0},
        {"P1 Frequency", 2, "Hz", 20, 22000, 250, 1000, "1.00 k", 0},
        {"P1 Bandwidth", 2, "Oct", 0.01, 10, 1, 1000, "1.00 k", 0},
        {"P1 Gain", 2, "dB", -40, 40, 0, 0, "+0.0", 0},
        {"P2 Frequency", 2, "Hz", 20, 22000, 500, 1000, "1.00 k", 0},
        {"P2 Bandwidth", 2, "Oct", 0.01, 10, 1, 1000, "1.00 k", 0},
        {"P2 Gain", 2, "dB", -40, 40, 0, 0, "+0.0", 0},
        {"P3 Frequency", 2, "Hz", 20, 22000, 1000, 1000, "1.00 k", 0},
        {"P3 Bandwidth", 2, "Oct", 0.01, 10, 1, 1000, "1.00 k", 0},
        {"P3 Gain", 2, "dB", -40, 40, 0, 0, "+0.0", 0},
        {"HS Frequency", 2, "Hz", 20, 22000, 2000, 1000, "1.00 k", 0},
        {"HS Gain", 2, "dB", -40, 40, 0, 0, "+0.0", 0},
        {"HC Frequency", 2, "Hz", 20, 22000, 22000, 1000, "1.00 k", 0},
        {"HC Slope", 1, "dB/oct", 0, 20, 0, 20, "120", 0},
        {"Comb Frequency", 2, "Hz", 20, 22000, 4000, 1000, "1.00 k", 0},
        {"Comb Mix", 2, "%", -100, 100, 0, 50, "+50", 0},
        {"Gain", 2, "dB", -40, 40, 0, 0, "+0.0", 0},
        {"Analysis", 0, "", 0, 1, 0, 0, "Off", 0},
    };
    std::vector<Row> rows = {
        {"In Gain", 2, "dB", -40, 40, 0, 12, "+12.0", 1},
        {"Side Chain", 1, "", 0, 4, 0, 4, "External", 0},
        {"G Threshold", 2, "dB", -80, 0, -60, -60, "-60.0", 0},
        {"G Ratio", 2, "", 1, 30, 1, 1, "1:1", 0},
        {"G Attack", 2, "ms", 0, 1000, 10, 10, "10.0", 0},
        {"G Release", 2, "ms", 0, 1000, 400, 400, "400.0", 0},
        {"C Threshold", 2, "dB", -60, 0, 0, 0, "0.0", 0},
        {"C Ratio", 2, "", 0, 1, 1, 1, "1:1", 0},
        {"C Attack", 2, "ms", 0, 1000, 10, 10, "10.0", 0},
        {"C Release", 2, "ms", 0, 1000, 400, 400, "400.0", 0},
        {"Makeup Gain", 2, "dB", -40, 40, 0, 0, "+0.0", 0},
        {"Pre Enable", 0, "", 0, 1, 1, 1, "On", 0},
    };
    // Twelve rows come before, so the first equalizer starts at 12. The 32 core rows follow, which
    // puts the second one at 12 + 21 + 32 = 65, exactly 53 further on.
    rows.insert(rows.end(), equalizer.begin(), equalizer.end());
    const std::vector<Row> core = {
        {"Fulmination", 0, "", 0, 1, 1, 0, "Off", 0},
        {"Dyn Range", 2, "%", 0, 100, 0, 0, "0", 0},
        {"Dyn Attack", 2, "ms", 0, 500, 5, 5, "5.0", 0},
        {"Dyn Release", 2, "ms", 0, 5000, 1000, 1000, "1000.0", 0},
        {"Dyn Attack Shape", 2, "%", -100, 100, 0, 0, "+0", 0},
        {"Dyn Release Shape", 2, "%", -100, 100, 0, 0, "+0", 0},
        {"Dyn Threshold", 2, "%", 0, 100, 0, 0, "0", 0},
        {"Dyn Ceiling", 2, "%", 0, 100, 100, 100, "100", 0},
        {"Oversample", 1, "", 0, 2, 0, 2, "4x", 0},
        {"Shift Freq", 2, "Hz", 20, 22000, 20, 1000, "1.00 k", 0},
        {"Shift Amount", 1, "", 0, 100, 0, 0, "0", 0},
        {"X+ Down", 2, "", 0, 1, 0, 0, "0.00", 0},
        {"Y+ Down", 2, "", 0, 1, 0, 0, "0.00", 0},
        {"X+ Up", 2, "", 0, 1, 1, 1, "1.00", 0},
        {"Y+ Up", 2, "", 0, 1, 1, 1, "1.00", 0},
        {"Y+ Max", 2, "", 0, 1, 1, 1, "1.00", 0},
        {"X- Down", 2, "", -1, 0, 0, 0, "0.00", 0},
        {"Y- Down", 2, "", -1, 0, 0, 0, "0.00", 0},
        {"X- Up", 2, "", -1, 0, -1, -1, "-1.00", 0},
        {"Y- Up", 2, "", -1, 0, -1, -1, "-1.00", 0},
        {"Y- Max", 2, "", -1, 0, -1, -1, "-1.00", 0},
        {"Symmetric", 0, "", 0, 1, 1, 1, "Yes", 0},
        {"Smooth", 2, "%", 0, 100, 0, 0, "0", 0},
        {"Rectify", 2, "%", 0, 100, 0, 0, "0", 0},
        {"Bit Depth", 1, "", 1, 32, 32, 32, "Off", 0},
        {"Shape Mix", 2, "%", 0, 100, 100, 100, "100", 0},
        {"Drive", 2, "", 0, 11, 0, 0, "0.0", 0},
        {"Decimation", 1, "", 0, 8, 0, 8, "256x", 0},
        {"Anti Alias", 1, "", 0, 6, 0, 6, "Full", 0},
        {"Mix", 2, "%", 0, 100, 100, 100, "100", 0},
        {"Gain", 2, "dB", -40, 40, 0, -6, "-6.0", 0},
        {"Post Enable", 0, "", 0, 1, 1, 1, "On", 0},
    };
    rows.insert(rows.end(), core.begin(), core.end());
    rows.insert(rows.end(), equalizer.begin(), equalizer.end());
    // Like "In Gain", this input carries a "locked" default of 1, while the rows between them have
    // 0. The limiter has no metadata, which Locked reports as -1.
    rows.push_back({"Out Gain", 2, "dB", -40, 40, 0, -40, "-40.0", 1});
    rows.push_back({"Limiter", 0, "", 0, 1, 1, 1, "On", -1});
    // Fatal, because the loop below indexes the rows up to 87. The sum is 12 + 21 + 32 + 21 + 2.
    ASSERT_EQ(rows.size(), 88u);

    // The expected names, written out: skins and saved states address inputs by these positions.
    const char* const names[88] = {
        "In Gain", "Side Chain", "G Threshold", "G Ratio", "G Attack", "G Release", "C Threshold", "C Ratio",
        "C Attack", "C Release", "Makeup Gain", "Pre Enable", "Pre LC Frequency", "Pre LC Slope",
        "Pre LS Frequency", "Pre LS Gain", "Pre P1 Frequency", "Pre P1 Bandwidth", "Pre P1 Gain",
        "Pre P2 Frequency", "Pre P2 Bandwidth", "Pre P2 Gain", "Pre P3 Frequency", "Pre P3 Bandwidth",
        "Pre P3 Gain", "Pre HS Frequency", "Pre HS Gain", "Pre HC Frequency", "Pre HC Slope",
        "Pre Comb Frequency", "Pre Comb Mix", "Pre Gain", "Pre Analysis", "Fulmination", "Dyn Range",
        "Dyn Attack", "Dyn Release", "Dyn Attack Shape", "Dyn Release Shape", "Dyn Threshold", "Dyn Ceiling",
        "Oversample", "Shift Freq", "Shift Amount", "X+ Down", "Y+ Down", "X+ Up", "Y+ Up", "Y+ Max",
        "X- Down", "Y- Down", "X- Up", "Y- Up", "Y- Max", "Symmetric", "Smooth", "Rectify", "Bit Depth",
        "Shape Mix", "Drive", "Decimation", "Anti Alias", "Mix", "Gain", "Post Enable", "Post LC Frequency",
        "Post LC Slope", "Post LS Frequency", "Post LS Gain", "Post P1 Frequency", "Post P1 Bandwidth",
        "Post P1 Gain", "Post P2 Frequency", "Post P2 Bandwidth", "Post P2 Gain", "Post P3 Frequency",
        "Post P3 Bandwidth", "Post P3 Gain", "Post HS Frequency", "Post HS Gain", "Post HC Frequency",
        "Post HC Slope", "Post Comb Frequency", "Post Comb Mix", "Post Gain", "Post Analysis", "Out Gain",
        "Limiter"};

    // The input list does not depend on the channel count, so the same rows must hold for both
    // builds. Settings can therefore address a mono and a stereo effect alike.
    for (int32_t channels : {2, 1})
    {
        CFulminor fx(channels);
        const IConstParamInfos& inputs = fx.GetInputParamsInfo();
        ASSERT_EQ(inputs.GetCount(), 88);
        for (int32_t i = 0; i < 88; ++i)
        {
            const Row& row = rows[size_t(i)];
            const IConstParamInfo& info = inputs.Get(i);
            SCOPED_TRACE("input " + std::to_string(i) + " in " + std::to_string(channels) + " channels");
            EXPECT_STREQ(info.GetName(), names[i]);
            EXPECT_EQ(info.GetType(), row.type);
            // A descriptor without a unit may return null; it is treated like an empty unit, as a
            // null pointer would not match the empty string.
            EXPECT_STREQ(info.GetUnit() ? info.GetUnit() : "", row.unit);
            EXPECT_EQ(info.GetMin(), row.min);
            EXPECT_EQ(info.GetMax(), row.max);
            EXPECT_EQ(info.GetDefault(), row.defaultValue);
            EXPECT_EQ(Text(info, row.textValue), row.text);
            EXPECT_EQ(Locked(info), row.locked);
        }
    }
}

TEST(FulminorTest, ExposedBandDescriptorsFollowTheirBlocksWhereNotReplaced)
{
    CFulminor fx(2);
    const IConstParamInfos& inputs = fx.GetInputParamsInfo();
    // The replaced frequencies use the same converter as the filters' own frequency inputs and a
    // logarithmic mapping over 20 Hz to 22 kHz.
    for (int32_t i : {14, 16, 19, 22, 25, 29, 67, 69, 72, 75, 78, 82})
    {
        SCOPED_TRACE(inputs.Get(i).GetName());
        // The two ends, a default and a value with decimals, so that the choice of unit and the
        // rounding of the text are both compared with input 12, the low-cut frequency.
        for (double value : {20.0, 125.0, 1234.5, 22000.0})
            EXPECT_EQ(Text(inputs.Get(i), value), Text(inputs.Get(12), value));
        // The geometric mean of the range, about 663 Hz, lies halfway on a logarithmic scale. A
        // linear mapping would put it near 0.03.
        EXPECT_NEAR(inputs.Get(i).GetPositionMapper()->ValueToPosition(std::sqrt(20.0 * 22000.0)), 0.5, 1e-12);
    }
    for (int32_t i : {17, 20, 23, 70, 73, 76})
    {
        SCOPED_TRACE(inputs.Get(i).GetName());
        // Bandwidths run from 0.01 to 10, which is three decades. The value 1 lies two decades
        // above the lower end, hence position 2/3 on a logarithmic scale.
        EXPECT_NEAR(inputs.Get(i).GetPositionMapper()->ValueToPosition(1.0), 2.0 / 3.0, 1e-12);
        EXPECT_EQ(Text(inputs.Get(i), 0.5), Text(inputs.Get(12), 0.5));
    }
    // The slopes keep the Butterworth blocks' names: 0 to 120 dB/oct in steps of 6.
    EXPECT_EQ(Text(inputs.Get(13), 0), "0");
    // Input 81 is the high-cut slope of the second equalizer, 28 + 53. Step 20 at 6 dB per octave
    // each gives 120.
    EXPECT_EQ(Text(inputs.Get(81), 20), "120");
}

TEST(FulminorTest, MetersAndCurvesOfBothBuilds)
{
    // The order follows the chain. Six level meters have a peak and a hold per channel, and five
    // values are single: two attenuations in front, two core levels and the limiter's attenuation.
    // That makes 6 * 4 + 5 = 29 here and 6 * 2 + 5 = 17 in mono.
    const std::vector<std::string> stereoMeters = {
        "Peak(1)",      "Peak Hold(1)",      "Peak(2)",      "Peak Hold(2)",      "G Attenuation",
        "Attenuation",  "Peak(1)",           "Peak Hold(1)", "Peak(2)",           "Peak Hold(2)",
        "Pre Peak(1)",  "Pre Peak Hold(1)",  "Pre Peak(2)",  "Pre Peak Hold(2)",  "Dyn Level",
        "Dist Level",   "Peak(1)",           "Peak Hold(1)", "Peak(2)",           "Peak Hold(2)",
        "Post Peak(1)", "Post Peak Hold(1)", "Post Peak(2)", "Post Peak Hold(2)", "Attenuation",
        "Peak(1)",      "Peak Hold(1)",      "Peak(2)",      "Peak Hold(2)"};
    const std::vector<std::string> monoMeters = {
        "Peak",      "Peak Hold", "G Attenuation", "Attenuation", "Peak",     "Peak Hold",
        "Pre Peak",  "Pre Peak Hold", "Dyn Level", "Dist Level",  "Peak",     "Peak Hold",
        "Post Peak", "Post Peak Hold", "Attenuation", "Peak",     "Peak Hold"};
    auto curves = [](const char* spectrumSuffix) {
        // An equalizer contributes ten curves: its total response, eight bands and a spectrum.
        // With the five core curves between them the second total lands at 10 + 5 = 15, the index
        // checked below, and the whole list has 25 entries.
        std::vector<std::string> names = {"Input EQ"};
        for (int i = 0; i < 8; ++i)
            names.push_back("Pre Frequency Response (Gain dB)");
        names.push_back(std::string("Pre Instant Spectrum") + spectrumSuffix);
        for (const char* core : {"Input Waveform", "Input Values", "Response", "Full Response", "Output Values"})
            names.push_back(core);
        names.push_back("Input EQ");
        for (int i = 0; i < 8; ++i)
            names.push_back("Post Frequency Response (Gain dB)");
        names.push_back(std::string("Post Instant Spectrum") + spectrumSuffix);
        return names;
    };

    CStereoFulminor stereo;
    CFulminor mono(1);
    EXPECT_EQ(MeterNames(stereo), stereoMeters);
    EXPECT_EQ(MeterNames(mono), monoMeters);
    EXPECT_EQ(CurveNames(stereo), curves("(1)"));
    EXPECT_EQ(CurveNames(mono), curves(""));
    EXPECT_EQ(InputNames(stereo), InputNames(mono));
    // The element type is spelled out because the two addresses have different pointer types, from
    // which a braced list could not deduce one.
    for (const CFulminor* fx : std::vector<const CFulminor*>{&stereo, &mono})
    {
        EXPECT_EQ(fx->GetOutputParamsInfo().GetCount(), 0);
        EXPECT_EQ(fx->GetInputCurvesInfo().GetCount(), 0);
        EXPECT_EQ(fx->GetInputStringsInfo().GetCount(), 0);
        EXPECT_EQ(fx->GetOutputStringsInfo().GetCount(), 0);
        EXPECT_EQ(fx->GetOutputSurfacesInfo().GetCount(), 0);
        EXPECT_EQ(fx->GetPreResponseCurveIndex(), 0);
        // Ten curves of the first equalizer and five of the core come before it.
        EXPECT_EQ(fx->GetPostResponseCurveIndex(), 15);
        // Every meter level runs from -60 to 0 dB.
        EXPECT_EQ(fx->GetPrivateOutputParamsInfo().Get(0).GetMin(), -60);
        EXPECT_EQ(fx->GetPrivateOutputParamsInfo().Get(0).GetMax(), 0);
        const Tarsk::DataModel::Objects::IConstCurveInfo& eq = fx->GetOutputCurvesInfo().Get(0);
        EXPECT_STREQ(eq.GetXInfo().GetName(), "Freq");
        EXPECT_STREQ(eq.GetXInfo().GetUnit(), "Hz");
        EXPECT_EQ(eq.GetXInfo().GetMin(), 20);
        EXPECT_EQ(eq.GetXInfo().GetMax(), 22000);
        EXPECT_STREQ(eq.GetYInfo().GetName(), "Gain");
        EXPECT_EQ(eq.GetYInfo().GetMin(), -40);
        EXPECT_EQ(eq.GetYInfo().GetMax(), 40);

        const IConstFilterProductInfo& product = fx->GetProductInfo();
        EXPECT_STREQ(product.GetVendor(), "Varnhold Audio");
        EXPECT_STREQ(product.GetName(), "Fulminor");
        EXPECT_STREQ(product.GetShortName(), "Fulminor");  // none of its own
        EXPECT_STREQ(product.GetVersion(), "1.0");
        EXPECT_STREQ(product.GetComment(), "Flexible Distortion");
        EXPECT_EQ(product.GetCategory(), 13);
    }
}

TEST(FulminorTest, IOConfigurations)
{
    struct Config
    {
        int32_t inputs, outputs;
        std::vector<std::string> inputBuses;
    };
    // Turns a bus into text of the form name:first+count. "Side Chain:2+2" is the bus that starts
    // at channel 2 and has 2 channels, so one comparison covers name, position and width.
    auto describe = [](const IIOConfiguration& c) {
        Config d{c.GetInputsInfo().GetCount(), c.GetOutputsInfo().GetCount(), {}};
        for (int32_t b = 0; b < c.GetInputBuses().GetCount(); ++b)
            d.inputBuses.push_back(std::string(c.GetInputBuses().Get(b).GetName()) + ":" +
                                   std::to_string(c.GetInputBuses().Get(b).GetFirstChannel()) + "+" +
                                   std::to_string(c.GetInputBuses().Get(b).GetChannelsCount()));
        return d;
    };
    auto expectConfig = [&](const IIOConfiguration& c, const Config& expected) {
        const Config d = describe(c);
        EXPECT_EQ(d.inputs, expected.inputs);
        EXPECT_EQ(d.outputs, expected.outputs);
        // An empty list of expected buses does not mean that no bus exists; it stands for a
        // configuration without a side chain, which may have one bus or none.
        if (!expected.inputBuses.empty())
            EXPECT_EQ(d.inputBuses, expected.inputBuses);
        else
            EXPECT_LE(c.GetInputBuses().GetCount(), 1);  // no side-chain bus
        // A fatal check inside a lambda returns from the lambda alone. It still protects the
        // access to bus 0 on the next line, while the test goes on with the next configuration.
        ASSERT_EQ(c.GetOutputBuses().GetCount(), 1);
        EXPECT_STREQ(c.GetOutputBuses().Get(0).GetName(), "Output");
    };

    CFulminor mono(1);
    // One main channel and one side-chain channel. The mono build offers no alternatives to this
    // layout, so its list is empty and the current index stays -1.
    expectConfig(mono.GetProcessInfo(), {2, 1, {":0+1", "Side Chain:1+1"}});
    EXPECT_STREQ(mono.GetProcessInfo().GetName(), "Main");
    EXPECT_EQ(mono.GetProcessInfo().GetIOConfigurations().GetCount(), 0);
    EXPECT_EQ(mono.GetProcessInfo().GetCurrentIOConfigurationIndex(), -1);

    CStereoFulminor stereo;
    const IProcessInfo& info = stereo.GetProcessInfo();
    expectConfig(info, {4, 2, {":0+2", "Side Chain:2+2"}});
    EXPECT_EQ(info.GetCurrentIOConfigurationIndex(), -1);
    // The position in this table is the configuration index used by the tests below: 0 and 1 have
    // one main channel, 2 and 3 have two, and the even ones add a side chain of the same width.
    const Config expected[] = {
        {2, 1, {":0+1", "Side Chain:1+1"}},
        {1, 1, {}},
        {4, 2, {":0+2", "Side Chain:2+2"}},
        {2, 2, {}},
    };
    ASSERT_EQ(info.GetIOConfigurations().GetCount(), 4);
    for (int32_t k = 0; k < 4; ++k)
    {
        SCOPED_TRACE("configuration " + std::to_string(k));
        expectConfig(info.GetIOConfigurations().Get(k), expected[k]);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Stages

TEST(FulminorTest, DefaultsRunOnlyTheUnconditionalStages)
{
    for (int32_t channels : {2, 1})
    {
        // The harness processes no block here, so this is the selection as Initialize leaves it.
        CHarness h(new CFulminor(channels));
        // At the defaults both ratios are 1, so gate and compressor have nothing to do, and side
        // chain value 0 selects the input tap and leaves the other four off.
        EXPECT_EQ(BypassedItems(*h.fx), (std::vector<int32_t>{kItemTapExternal, kItemGate, kItemTapGate,
                                                               kItemCompressor, kItemTapComp, kItemTapPreamp}));
        // In each equalizer only the gain and the meter run.
        for (const CFulminor::CEqualizer* eq : {&h.fx->GetPreEqualizer(), &h.fx->GetPostEqualizer()})
            EXPECT_EQ(BypassedItems(eq->chain), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 9}));
        // The core takes part in the chain as an ordinary item: the item's filter is the very
        // object that GetCore returns, not a copy.
        EXPECT_EQ(h.fx->GetItem(kItemCore).GetFilter(), &h.fx->GetCore());
        EXPECT_EQ(h.fx->GetCoreItemIndex(), kItemCore);
    }
}

TEST(FulminorTest, SwitchesAndRulesSelectTheStages)
{
    struct Case
    {
        int32_t input;
        double value;
        std::vector<int32_t> bypassed;
    };
    const std::vector<int32_t> defaults = {kItemTapExternal, kItemGate,  kItemTapGate,
                                           kItemCompressor,  kItemTapComp, kItemTapPreamp};
    // The gate works above ratio 1 and the compressor below it, so 1 is the neutral value of both.
    // The value 1.0001 shows that the gate needs no minimum distance. Switching the fulmination
    // off takes the core's gain and meter along with it.
    const Case cases[] = {
        {kGateRatio, 1.0001, {kItemTapExternal, kItemTapGate, kItemCompressor, kItemTapComp, kItemTapPreamp}},
        {kCompRatio, 0.5, {kItemTapExternal, kItemGate, kItemTapGate, kItemTapComp, kItemTapPreamp}},
        {kCompRatio, 1, defaults},
        {kFulmination, 0,
         {kItemTapExternal, kItemGate, kItemTapGate, kItemCompressor, kItemTapComp, kItemTapPreamp, kItemCore,
          kItemDistortionGain, kItemDistortionMeter}},
        {kPreEnable, 0,
         {kItemTapExternal, kItemGate, kItemTapGate, kItemCompressor, kItemTapComp, kItemPreEq, kItemTapPreamp}},
        {kPostEnable, 0,
         {kItemTapExternal, kItemGate, kItemTapGate, kItemCompressor, kItemTapComp, kItemTapPreamp, kItemPostEq}},
        {kLimiter, 0,
         {kItemTapExternal, kItemGate, kItemTapGate, kItemCompressor, kItemTapComp, kItemTapPreamp, kItemLimiter}},
        // Gains never switch.
        {kDistGain, -40, defaults},
    };
    // One effect for every case: each case's input goes back to its default afterwards.
    CHarness h(new CStereoFulminor());
    // A block has to run after each change, since the selection is made when the effect receives
    // the new values.
    for (const Case& c : cases)
    {
        SCOPED_TRACE("input " + std::to_string(c.input) + " = " + std::to_string(c.value));
        h.Set(c.input, c.value);
        h.Run(64);
        EXPECT_EQ(BypassedItems(*h.fx), c.bypassed);
        // Going back to the default, followed by the check below, proves that the stage also
        // switches off again and that no case influences the next one.
        h.Set(c.input, h.fx->GetInputParamsInfo().Get(c.input).GetDefault());
        h.Run(64);
        EXPECT_EQ(BypassedItems(*h.fx), defaults);
    }

    // Each band switches on when its slope, gain or mix leaves 0; the analyser with its own switch.
    struct Band
    {
        int32_t input;
        double value;
        int32_t item;
    };
    // The last number is the item's place inside the equalizer chain. Places 0 to 7 are the bands
    // and 9 is the analyser; place 8 holds the gain, which does not switch. Negative gains and
    // mixes count as leaving 0 just like positive ones.
    const Band bands[] = {{kPreLCSlope, 2, 0},   {kPreLSGain, 3, 1}, {kPreP1Gain, -3, 2}, {kPreP2Gain, 1, 3},
                          {kPreP3Gain, 0.5, 4},  {kPreHSGain, 6, 5}, {kPreHCSlope, 1, 6}, {kPreCombMix, -20, 7},
                          {kPreAnalysis, 1, 9}};
    for (const Band& band : bands)
        for (bool post : {false, true})
        {
            SCOPED_TRACE("band input " + std::to_string(band.input) + (post ? " (post)" : " (pre)"));
            // The same case is run on both equalizers. For the comb mix this is input 30, then
            // input 30 + 53 = 83.
            const int32_t input = band.input + (post ? kPostOffset : 0);
            h.Set(input, band.value);
            h.Run(64);
            const CFilterChain& changed = post ? h.fx->GetPostEqualizer().chain : h.fx->GetPreEqualizer().chain;
            const CFilterChain& other = post ? h.fx->GetPreEqualizer().chain : h.fx->GetPostEqualizer().chain;
            EXPECT_FALSE(changed.GetItem(band.item).bypassed);
            // Nine items are off in an untouched equalizer. One band switched on leaves eight, and
            // the other equalizer must keep its nine, which shows that the two do not share their
            // switches.
            EXPECT_EQ(BypassedItems(changed).size(), 8u);
            EXPECT_EQ(BypassedItems(other).size(), 9u);
            // Zero is the default of all inputs in this table, so the next band starts from an
            // untouched equalizer.
            h.Set(input, 0);
            h.Run(64);
            EXPECT_TRUE(changed.GetItem(band.item).bypassed);
        }
}

TEST(FulminorTest, SideChainValueActivatesExactlyOneTap)
{
    struct Case
    {
        double value;
        int32_t source;
    };
    // Besides the five steps this covers rounding (2.2 to 2, 2.6 to 3), clamping (-3 to 0, 17 to
    // 4) and NaN, which falls back to the input tap. Without a defined result for these, no tap or
    // a wrong one could be active.
    const Case cases[] = {
        {0, CFulminor::kSourceInput},     {1, CFulminor::kSourceGate},
        {2, CFulminor::kSourceComp},      {3, CFulminor::kSourcePreamp},
        {4, CFulminor::kSourceExternal},
        // Values between the steps or outside the range still choose one source.
        {2.2, CFulminor::kSourceComp},    {2.6, CFulminor::kSourcePreamp},
        {-3, CFulminor::kSourceInput},    {17, CFulminor::kSourceExternal},
        {std::nan(""), CFulminor::kSourceInput},
    };
    // Indexed by source number, in the order input, gate, compressor, preamp, external. It is
    // compared with GetTapItemIndex first, so the loop below may rely on it.
    const int32_t tapItems[CFulminor::kSourcesCount] = {kItemTapInput, kItemTapGate, kItemTapComp, kItemTapPreamp,
                                                        kItemTapExternal};
    CHarness h(new CStereoFulminor());
    for (int32_t source = 0; source < CFulminor::kSourcesCount; ++source)
        EXPECT_EQ(h.fx->GetTapItemIndex(source), tapItems[source]);
    for (const Case& c : cases)
    {
        SCOPED_TRACE("Side Chain " + std::to_string(c.value));
        h.Set(kSideChain, c.value);
        h.Run(16);
        // Checks all taps in each case: a tap left on from the previous case would fail here too,
        // not just a missing one.
        for (int32_t source = 0; source < CFulminor::kSourcesCount; ++source)
            EXPECT_EQ(h.fx->GetItem(tapItems[source]).bypassed, source != c.source) << "tap " << source;
    }
    // Only the external tap passes the host's side chain; the others copy the main signal onto it.
    for (int32_t source = 0; source < CFulminor::kSourcesCount; ++source)
        EXPECT_EQ(h.fx->GetTap(source).IsSideChainSelected(), source == CFulminor::kSourceExternal);
}

// ---------------------------------------------------------------------------------------------------------
// Side-chain routing

TEST(FulminorTest, ExternalSideChainDrivesTheEnvelopeAndNothingElse)
{
    // Signal on the host's side-chain channels only.
    auto sideOnly = [](int32_t channels) {
        // The host's side chain follows the main channels, so channels from `channels` on belong
        // to it. With two main channels, 0 and 1 are silent and 2 and 3 carry the sine.
        return [channels](int32_t c, int32_t i) { return c >= channels ? Sine(i) : 0.0f; };
    };
    struct Case
    {
        // The number of channels the effect is built with. It can exceed mainChannels: a stereo
        // effect in configuration 0 has one main channel.
        int32_t channels;
        int32_t configuration;
        int32_t mainChannels;
        double source;
        bool moves;
    };
    // Each external case must move the envelope. The internal sources read the main path, which is
    // silent here, so they must leave the level at exactly 0.
    const Case cases[] = {
        {2, -1, 2, CFulminor::kSourceExternal, true}, {2, -1, 2, CFulminor::kSourceInput, false},
        {2, -1, 2, CFulminor::kSourcePreamp, false},  {1, -1, 1, CFulminor::kSourceExternal, true},
        {1, -1, 1, CFulminor::kSourceGate, false},    {2, 2, 2, CFulminor::kSourceExternal, true},
        {2, 0, 1, CFulminor::kSourceExternal, true},  {2, 0, 1, CFulminor::kSourceComp, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("channels " + std::to_string(c.channels) + " configuration " +
                     std::to_string(c.configuration) + " source " + std::to_string(c.source));
        CHarness h(new CFulminor(c.channels), 48000, c.configuration);
        // These configurations have a side chain as wide as the main signal. The check makes sure
        // that the generator above addresses the channels it means.
        ASSERT_EQ(h.in.GetCount(), 2 * c.mainChannels);
        h.Set(kSideChain, c.source);
        // Main-path gains must not reach the side chain.
        h.Set(kInGain, 20);
        h.Set(kMakeupGain, -20);
        // Ends the fade from the previous source before any signal arrives. Otherwise the old tap
        // could still contribute for a while and blur the expected zero.
        h.Settle();
        for (int32_t block = 0; block < 4; ++block)
            h.Run(256, sideOnly(c.mainChannels));
        // The meter position depends on how the effect was built, not on the configuration in use:
        // 14 in the stereo list, 8 in the mono list. Configuration 0 of the stereo effect
        // therefore still reads 14.
        const double level = h.Meter(c.channels == 2 ? kDynLevelMeter : 8);
        if (c.moves)
            EXPECT_GT(level, 1.0);
        else
            EXPECT_EQ(level, 0.0);
        // The side chain never reaches the outputs.
        EXPECT_EQ(h.Peak(), 0.0);
    }
}

TEST(FulminorTest, InternalSourcesFollowTheMainPathAndExternalWithoutHostSideChainIsSilent)
{
    auto mainOnly = [](int32_t channels) {
        // The counterpart of the generator in the test before: signal on the main channels,
        // silence on the host's side chain where there is one.
        return [channels](int32_t c, int32_t i) { return c < channels ? Sine(i) : 0.0f; };
    };
    struct Case
    {
        int32_t configuration;
        int32_t mainChannels;
        double source;
        bool moves;
    };
    // With signal on the main path the expectations turn round: internal sources move the envelope
    // and the external one stays at 0, whether its inputs exist but are silent or do not exist at
    // all.
    const Case cases[] = {
        {-1, 2, CFulminor::kSourceInput, true}, {-1, 2, CFulminor::kSourceGate, true},
        {-1, 2, CFulminor::kSourceComp, true},  {-1, 2, CFulminor::kSourcePreamp, true},
        {-1, 2, CFulminor::kSourceExternal, false},
        // Configurations without side-chain inputs: the chain's own side channels start silent.
        {3, 2, CFulminor::kSourceExternal, false}, {3, 2, CFulminor::kSourceInput, true},
        {1, 1, CFulminor::kSourceExternal, false}, {1, 1, CFulminor::kSourcePreamp, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("configuration " + std::to_string(c.configuration) + " source " + std::to_string(c.source));
        CHarness h(new CStereoFulminor(), 48000, c.configuration);
        // Configurations 0 and 2 and the default layout double the input count for the side chain,
        // while 1 and 3 have the main channels alone. Configuration 3 thus gives 2 inputs and the
        // default gives 4.
        ASSERT_EQ(h.in.GetCount(), c.configuration == -1 || c.configuration == 0 || c.configuration == 2
                                       ? 2 * c.mainChannels
                                       : c.mainChannels);
        h.Set(kSideChain, c.source);
        h.Settle();
        for (int32_t block = 0; block < 4; ++block)
            h.Run(256, mainOnly(c.mainChannels));
        const double level = h.Meter(kDynLevelMeter);
        if (c.moves)
            EXPECT_GT(level, 1.0);
        else
            EXPECT_EQ(level, 0.0);
        // The main signal has to come through in all cases. This rules out that an envelope level
        // of 0 is merely the result of an effect that renders nothing.
        EXPECT_GT(h.Peak(), 0.1);
    }
}

TEST(FulminorTest, TheEnvelopeHearsTheSignalWhereItsTapSits)
{
    // Make-up gain lies between the "Input" and "Comp" taps: only sources after it hear it.
    auto level = [](double source, double makeup) {
        // A fresh effect per measurement, so that no envelope level is left over from the previous
        // one.
        CHarness h(new CStereoFulminor());
        h.Set(kSideChain, source);
        h.Set(kMakeupGain, makeup);
        // The output gain comes after all the taps in the chain, so turning it down keeps the
        // output low without changing what any source hears.
        h.Set(kOutGain, -40);
        h.Settle();
        for (int32_t block = 0; block < 8; ++block)
            h.Run(256, [](int32_t c, int32_t i) { return c < 2 ? 0.1f * Sine(i) : 0.0f; });
        return h.Meter(kDynLevelMeter);
    };
    // The input tap lies before the make-up gain, so 12 dB of it must make no difference to this
    // source.
    EXPECT_NEAR(level(CFulminor::kSourceInput, 12), level(CFulminor::kSourceInput, 0), 1e-9);
    // 12 dB is a factor of 10^(12/20), about 3.98. The limit of 3 leaves room for an envelope that
    // does not follow the level in exact proportion.
    EXPECT_GT(level(CFulminor::kSourceComp, 12), 3 * level(CFulminor::kSourceComp, 0));
    EXPECT_GT(level(CFulminor::kSourcePreamp, 12), 3 * level(CFulminor::kSourceInput, 12));
}

// ---------------------------------------------------------------------------------------------------------
// Response curves

TEST(FulminorTest, ResponseCurvesMultiplyTheBandsAndRaiseTheirFlagOnChange)
{
    CHarness h(new CStereoFulminor());
    CFulminor& fx = *h.fx;
    const IConstCurveValues& curves = fx.GetOutputCurves();
    IDirtyFlags& flags = fx.GetOutputCurvesDirtyFlags();
    // Includes both ends of the curve's range, 20 and 22000 Hz, and the 250 Hz centre of the first
    // peak band.
    const double frequencies[] = {20, 90, 250, 1000, 3700, 12000, 22000};

    // Flat before any output update.
    for (int32_t own : {0, 15})
        for (double f : frequencies)
            EXPECT_NEAR(curves.GetValue(own).Evaluate(f), 0.0, 1e-9);

    // The first update may raise the flags because the curves are new. They are cleared after it,
    // so the second update shows whether a call without a change leaves them down.
    fx.UpdateOutputObjects();
    flags.Get(0).Clear();
    flags.Get(15).Clear();
    fx.UpdateOutputObjects();
    EXPECT_FALSE(flags.Get(0).IsDirty());
    EXPECT_FALSE(flags.Get(15).IsDirty());

    h.Set(kPreP1Frequency, 250);
    h.Set(kPreP1Gain, 12);
    h.Set(kPreHSGain, -6);
    h.Set(kPreLCSlope, 2);
    h.Set(kPreCombMix, 30);
    h.Set(kPreGain, 3);
    // The changes wait in the harness until a block carries them to the effect; without it the
    // update below would find the old settings.
    h.Run(64);
    fx.UpdateOutputObjects();
    EXPECT_TRUE(flags.Get(0).IsDirty());
    EXPECT_FALSE(flags.Get(15).IsDirty());
    // The response in dB is the sum of the eight bands' dB curves and the gain.
    for (double f : frequencies)
    {
        // Starts with the 3 dB of the equalizer's gain, which has no curve of its own. The stages
        // run one after the other, so their factors multiply and their decibels add up.
        double sum = 3;
        // Curves 1 to 8 are the bands and curve 0 is their total. Bands left at their defaults are
        // part of the sum as well.
        for (int32_t band = 1; band <= 8; ++band)
            sum += curves.GetValue(band).Evaluate(f);
        EXPECT_NEAR(curves.GetValue(0).Evaluate(f), sum, 1e-6) << f << " Hz";
        EXPECT_NEAR(curves.GetValue(15).Evaluate(f), 0.0, 1e-9);
    }
    // The peak band gives 12 dB at its centre and the gain adds 3, together 15. The limit leaves 1
    // dB for what the other bands take away at this frequency.
    EXPECT_GT(curves.GetValue(0).Evaluate(250), 14);

    // Read once: the next update without a change leaves the flag down.
    flags.Get(0).Clear();
    fx.UpdateOutputObjects();
    EXPECT_FALSE(flags.Get(0).IsDirty());

    // Switching the equalizer off changes neither the curve nor its flag.
    const double before = curves.GetValue(0).Evaluate(250);
    // The curve shows the settings of the bands. The enable switch bypasses the whole equalizer
    // item in the chain and touches none of those settings.
    h.Set(kPreEnable, 0);
    h.Run(64);
    fx.UpdateOutputObjects();
    EXPECT_FALSE(flags.Get(0).IsDirty());
    EXPECT_EQ(curves.GetValue(0).Evaluate(250), before);

    // A post-distortion band raises only the post curve.
    h.Set(kPreP1Gain + kPostOffset, -9);
    // Changes input 18 + 53 = 71. The frequency of that band is still at its default of 250 Hz, so
    // the value read there below is the peak of the band.
    h.Run(64);
    fx.UpdateOutputObjects();
    EXPECT_FALSE(flags.Get(0).IsDirty());
    EXPECT_TRUE(flags.Get(15).IsDirty());
    EXPECT_NEAR(curves.GetValue(15).Evaluate(250), -9, 1.0);
}

// ---------------------------------------------------------------------------------------------------------
// Copies

TEST(FulminorTest, CloneHasTheSameListsAndProcessesIndependently)
{
    // Held by pointer because the test destroys this effect halfway through, while its clone keeps
    // running.
    auto source = std::make_unique<CHarness>(new CStereoFulminor());
    source->Set(kPreP1Gain, 6);
    source->Set(kDrive, 4);
    // Gives the source signal history and settings other than the defaults before it is cloned, so
    // that anything the clone shared or carried over could show in the comparison below.
    source->Run(128, [](int32_t c, int32_t i) { return c < 2 ? Sine(i) : 0.0f; });

    std::unique_ptr<IFilter> copy(source->fx->Clone());
    // Cloning the stereo class yields the general class with two channels. The configuration list
    // is carried over even so, as the count of 4 below checks.
    auto* clone = dynamic_cast<CFulminor*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(dynamic_cast<CStereoFulminor*>(copy.get()), nullptr);
    EXPECT_EQ(InputNames(*clone), InputNames(*source->fx));
    EXPECT_EQ(MeterNames(*clone), MeterNames(*source->fx));
    EXPECT_EQ(CurveNames(*clone), CurveNames(*source->fx));
    EXPECT_EQ(clone->GetChannelsCount(), 2);
    EXPECT_EQ(clone->GetProcessInfo().GetIOConfigurations().GetCount(), 4);
    // Different addresses show that the clone has built curves of its own and does not refer to
    // those of the source, which would dangle once the source is destroyed.
    EXPECT_NE(&clone->GetOutputCurves().GetValue(0), &source->fx->GetOutputCurves().GetValue(0));
    for (int32_t i = 0; i < clone->GetItemsCount(); ++i)
        EXPECT_NE(clone->GetItem(i).GetFilter(), source->fx->GetItem(i).GetFilter());
    // `clone` points to the same object, and the harness below takes ownership of it. Without the
    // release the effect would be deleted twice. Up to here the unique_ptr frees it if a fatal
    // check ends the test early.
    copy.release();

    // The clone and a fresh effect, given the same inputs, stay identical while the source is changed
    // and then destroyed.
    CHarness twin(clone);
    CHarness fresh(new CStereoFulminor());
    auto input = [](int32_t c, int32_t i) { return float(0.7 * std::sin(0.02 * i + c)); };
    for (int32_t block = 0; block < 6; ++block)
    {
        // Two blocks are compared while the source exists and four after it is gone. Changing and
        // running it first would reveal shared parameters or buffers, and destroying it a leftover
        // reference.
        if (block == 2)
        {
            source->Set(kOutGain, -30);
            source->Set(kPreGain, 12);
            source->Run(128, input);
            source.reset();
        }
        for (CHarness* h : {&twin, &fresh})
        {
            // Both effects get new values in each block: drive 1 to 6 and the second peak band
            // from 0 to 5 dB. Their ramps and the band's switching on are thus compared too.
            h->Set(kDrive, 1 + block);
            h->Set(kPreP2Gain, block);
            h->Run(128, input);
        }
        // Compared for exact equality: the same code with the same state and input has no reason
        // to differ in even the last bit.
        for (int32_t c = 0; c < 2; ++c)
            EXPECT_EQ(twin.Output(c), fresh.Output(c)) << "block " << block << " channel " << c;
    }
    // The clone's curves are its own blocks' curves.
    twin.fx->UpdateOutputObjects();
    fresh.fx->UpdateOutputObjects();
    // The complete list, 10 curves of each equalizer and 5 of the core.
    for (int32_t i = 0; i < 25; ++i)
        EXPECT_EQ(twin.fx->GetOutputCurves().GetValue(i).Evaluate(440),
                  fresh.fx->GetOutputCurves().GetValue(i).Evaluate(440))
            << "curve " << i;
}

// ---------------------------------------------------------------------------------------------------------
// Silence and real-time safety

TEST(FulminorTest, SilencePastTheTailSkipsTheChain)
{
    // A low rate keeps the tail short in frames.
    constexpr double kRate = 2000;
    // A quarter of a second at this rate.
    constexpr int32_t kBlock = 500;
    CHarness h(new CStereoFulminor(), kRate, -1, kBlock);
    // 0.05 cycles per frame are 100 Hz at 2000 Hz. The block brings the filters and envelopes into
    // motion, so that there is a tail to run out.
    h.Run(kBlock, [](int32_t c, int32_t i) { return c < 2 ? Sine(i, 0.05) : 0.0f; });
    const int32_t tail = h.fx->GetTailSize();
    ASSERT_GT(tail, 0);

    // Counts the silent frames handed over. The loop ends when the effect reports silence, or when
    // the bound is passed, so an effect that never goes quiet fails the test and does not hang it.
    // With a tail of 1200 frames the third block (1500 <= 1700) would be the last one allowed.
    int64_t frames = 0;
    bool sounding = true;
    while (sounding && frames <= tail + kBlock)
    {
        sounding = h.RunSilence(kBlock);
        frames += kBlock;
    }
    EXPECT_FALSE(sounding);
    EXPECT_LE(frames, tail + kBlock);
    // Looks at the output of the block for which silence was reported: it must be exactly zero,
    // not just very low.
    EXPECT_EQ(h.Peak(), 0.0);
    // Once quiet, the effect has to stay quiet for further silence.
    EXPECT_FALSE(h.RunSilence(kBlock));
}

TEST(FulminorTest, ProcessingAllocatesNothing)
{
    CHarness h(new CStereoFulminor());
    // Every stage on, the heaviest core settings.
    const std::pair<int32_t, double> settings[] = {
        {kSideChain, 1},      {kGateRatio, 4},        {kGateThreshold, -30}, {kCompRatio, 0.5},
        {kCompThreshold, -20}, {kPreLCSlope, 2},       {kPreLSGain, 3},       {kPreP1Gain, 4},
        {kPreP2Gain, -3},      {kPreP3Gain, 2},        {kPreHSGain, -2},      {kPreHCSlope, 3},
        {kPreHCFrequency, 9000}, {kPreCombMix, 20},    {kPreAnalysis, 1},     {kDynRange, 80},
        {kOversample, 2},      {kShiftAmount, 100},    {kDrive, 3},           {57, 12},
        {60, 1},               {61, 3},
    };
    for (const auto& s : settings)
    {
        h.Set(s.first, s.second);
        // The range 12 to 32 is the first equalizer, whose settings are copied to the second.
        // Other inputs have no twin: gate ratio 3 + 53 would be 56, "Rectify".
        if (s.first > kPreEnable && s.first <= kPreAnalysis)
            h.Set(s.first + kPostOffset, s.second);
    }
    auto input = [](int32_t c, int32_t i) { return float(0.6 * std::sin(0.01 * (c + 1) * i)); };
    // Runs all the stages before counting starts, so that anything set up on first use is not
    // mistaken for an allocation during steady processing.
    for (int32_t block = 0; block < 4; ++block)
    {
        h.Run(512, input);
        h.fx->UpdateOutputs();
        h.fx->UpdateOutputObjects();
    }

    // Done before the counter exists, because wrapping the lambda in a std::function may allocate.
    // The loop below therefore calls Process and uses the same input samples throughout.
    h.Fill(512, input);
    TarskTest::CAllocationCounter counter;
    // The count covers more than the effect: setting values, computing the ramps and committing
    // them belong to the same real-time path and must not allocate either.
    for (int32_t block = 0; block < 6; ++block)
    {
        // Every input moves, switches and sources included.
        for (int32_t i = 0; i < 88; ++i)
        {
            const IConstParamInfo& info = h.fx->GetInputParamsInfo().Get(i);
            // Type 2 marks the real-valued inputs. They move from 30 % to 55 % of their range over
            // the six blocks; the input gain, for example, goes from -16 to 4 dB.
            if (info.GetType() == 2)
                h.Set(i, info.GetMin() + (info.GetMax() - info.GetMin()) * (0.3 + 0.05 * block));
        }
        // Six blocks visit all five sources and come back to the first. Together with the switches
        // below, each block starts several fades at once. The first equalizer and the core
        // alternate, so one is switched off as the other comes on.
        h.Set(kSideChain, block % 5);
        h.Set(kOversample, block % 3);
        h.Set(kPreEnable, block % 2);
        h.Set(kFulmination, (block + 1) % 2);
        h.Process(512);
        h.fx->UpdateOutputs();
        h.fx->UpdateOutputObjects();
        // Also covers the way from sound to silence and back, as the next round of the loop
        // processes signal again.
        h.RunSilence(512);
    }
    EXPECT_EQ(counter.GetCount(), 0);
}

TEST(FulminorTest, OddInitRecordsAndShortBlocksAreServedSafely)
{
    struct Case
    {
        // The first three describe the init record, the next two the number of streams in the
        // processed block, and the last the announced block size. The two sides disagree on
        // purpose in several cases.
        int32_t configuration, inputs, outputs, blockInputs, blockOutputs, maxBlock;
    };
    // Each entry breaks one assumption a host is expected to keep. What is asked of the effect is
    // to survive and to deliver finite samples, not a particular sound.
    const Case cases[] = {
        {-1, 4, 4, 4, 4, 256},   // more outputs than the effect has
        {-1, 8, 1, 8, 1, 256},   // more inputs than the effect has
        {9, -1, -1, 4, 2, 256},  // a configuration index the effect does not list
        {-1, -1, -1, 2, 2, 256}, // the host hands over no side-chain streams
        {-1, -1, -1, 0, 2, -1},  // no input streams at all, no block size given
        {-1, -1, -1, 4, 1, 256}, // too few outputs: the block gets silence
        {1, 1, 1, 1, 1, 64},     // a narrow configuration, then a longer block than announced
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("configuration " + std::to_string(c.configuration) + " record " + std::to_string(c.inputs) +
                     "/" + std::to_string(c.outputs) + " block " + std::to_string(c.blockInputs) + "/" +
                     std::to_string(c.blockOutputs));
        CStereoFulminor fx;
        CFilterInitConfig config;
        config.configurationIndex = c.configuration;
        config.inputsCount = c.inputs;
        config.outputsCount = c.outputs;
        config.maxBlockSize = c.maxBlock;
        fx.Initialize(config, 44100);
        // Longer than every block size in the table, so an effect that sizes its buffers by the
        // announced value and relies on it is caught in all the cases.
        constexpr int32_t kFrames = 300;
        CDynamicAudioStreams in(c.blockInputs), out(c.blockOutputs);
        SetStreamsLength(in, kFrames);
        SetStreamsLength(out, kFrames);
        for (int32_t ch = 0; ch < c.blockInputs; ++ch)
            for (int32_t i = 0; i < kFrames; ++i)
                in.GetItem(ch).GetData()[i] = Sine(i);
        CProcessBlock block;
        block.inputs = &in;
        block.outputs = &out;
        block.framesCount = kFrames;
        // The block has no variations, so the effect runs with its initial settings. Several
        // rounds let state from one block meet the next.
        for (int32_t k = 0; k < 3; ++k)
            fx.Process(block);
        // Uses the same block with its input streams still attached, unlike CHarness::RunSilence,
        // which passes none.
        fx.ProcessSilence(block);
        fx.UpdateOutputs();
        fx.UpdateOutputObjects();
        for (int32_t ch = 0; ch < c.blockOutputs; ++ch)
            for (int32_t i = 0; i < kFrames; ++i)
                ASSERT_TRUE(std::isfinite(out.Get(ch).GetConstData()[i])) << ch << " " << i;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Non-finite samples

// Every recursive stage running: gate and compressor envelopes, both equalizers' cuts, bands and comb,
// oversampling, the phase shift and the limiter.
void SetEveryRecursiveStage(CHarness& h)
{
    // Thresholds of -30 and -20 dB lie below the level of the test signals used with them, and the
    // shift amount is at its maximum of 100.
    const std::pair<int32_t, double> settings[] = {
        {kGateRatio, 4},      {kGateThreshold, -30}, {kCompRatio, 0.5},        {kCompThreshold, -20},
        {kPreLCSlope, 2},     {kPreLSGain, 3},       {kPreP1Gain, 4},          {kPreP2Gain, -3},
        {kPreP3Gain, 2},      {kPreHSGain, -2},      {kPreHCSlope, 3},         {kPreHCFrequency, 9000},
        {kPreCombMix, 20},    {kDynRange, 80},       {kOversample, 2},         {kShiftAmount, 100},
        {kDrive, 3},
    };
    for (const auto& setting : settings)
    {
        h.Set(setting.first, setting.second);
        if (setting.first > kPreEnable && setting.first <= kPreAnalysis)
            h.Set(setting.first + kPostOffset, setting.second);
    }
    // Starts the callers from a settled state, so that two harnesses prepared here are alike and
    // no switch fade runs into the measured blocks.
    h.Settle();
}

bool AllFinite(const CHarness& h)
{
    // Works on copies of the outputs and therefore allocates. Keep calls to it outside the part
    // measured by an allocation counter.
    for (int32_t c = 0; c < h.out.GetCount(); ++c)
        for (float v : h.Output(c))
            if (!std::isfinite(v))
                return false;
    return true;
}

TEST(FulminorTest, NonFiniteInputSamplesAreTakenAsSilence)
{
    constexpr int32_t kBlock = 512;
    constexpr int32_t kHitBlock = 3;
    // The number of blocks that covers one second: 48000 / 512 is 93 in integer division, and one
    // more gives 94 blocks or 48128 frames.
    constexpr int32_t kSecond = 48000 / kBlock + 1;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Where the bad samples go, all in one block: channel, frame, value.
    struct SHit
    {
        int32_t channel;
        int32_t frame;
        float value;
    };
    const std::vector<std::vector<SHit>> cases = {
        {{0, 200, nan}},
        {{1, 300, inf}},
        {{0, 100, -inf}, {1, 101, nan}, {2, 102, inf}},  // the side chain too
    };
    for (size_t k = 0; k < cases.size(); ++k)
    {
        SCOPED_TRACE("case " + std::to_string(k));
        // Two effects with equal settings run side by side. One gets the bad samples, the other
        // zeros in the same places, so the second shows what the output should be if bad samples
        // count as silence.
        CHarness hit(new CStereoFulminor());
        CHarness clean(new CStereoFulminor());
        SetEveryRecursiveStage(hit);
        SetEveryRecursiveStage(clean);
        // Set after the settling, so the switch to the external source happens during the first
        // block. It must be done to both effects, or their envelopes would differ from the start.
        hit.Set(kSideChain, 4);  // the external side chain feeds the envelope
        clean.Set(kSideChain, 4);
        for (int32_t block = 0; block <= kHitBlock + kSecond; ++block)
        {
            SCOPED_TRACE("block " + std::to_string(block));
            // Counts frames from the beginning of the test, so the sine runs on over block edges.
            // Each channel has its own frequency, a multiple of the first.
            auto input = [block](int32_t c, int32_t i) {
                return float(0.6 * std::sin(0.013 * (c + 1) * (block * kBlock + i)));
            };
            clean.Fill(kBlock, input);
            hit.Fill(kBlock, input);
            if (block == kHitBlock)
                for (const SHit& h : cases[k])
                {
                    // Written after Fill, which would overwrite it, and straight into the streams,
                    // so that the two inputs differ in nothing but these samples.
                    hit.in.GetItem(h.channel).GetData()[h.frame] = h.value;
                    clean.in.GetItem(h.channel).GetData()[h.frame] = 0.0f;
                }
            clean.Process(kBlock);
            hit.Process(kBlock);
            // Checked in every block. A NaN caught in a recursive filter would keep coming back
            // and would show here long before the comparison at the end.
            ASSERT_TRUE(AllFinite(hit));
            // The outputs are compared once, in the last block, a second after the hit. By then a
            // state that had been disturbed for good would still differ from the undisturbed one.
            if (block == kHitBlock + kSecond)
            {
                double worst = 0;
                for (int32_t c = 0; c < 2; ++c)
                {
                    const std::vector<float> a = hit.Output(c), b = clean.Output(c);
                    for (size_t i = 0; i < a.size(); ++i)
                        worst = std::fmax(worst, std::fabs(double(a[i]) - double(b[i])));
                }
                EXPECT_LE(worst, 1e-4);
                // Two silent outputs would agree as well; this makes sure that the effect still
                // sounds.
                EXPECT_GT(hit.Peak(), 0.01);
            }
        }
    }
}

// Finite input can still overflow a 32-bit stage (the largest float, raised by 40 dB): the block's
// non-finite output samples become 0, every state is reset, and the next block is finite and sounds.
TEST(FulminorTest, AStateThatTurnsNonFiniteIsResetAtTheEndOfTheBlock)
{
    constexpr int32_t kBlock = 512;
    CHarness h(new CStereoFulminor());
    SetEveryRecursiveStage(h);
    // 40 dB is a factor of 100. The largest float multiplied by it exceeds the range of a float,
    // while the sine of amplitude 0.01 merely rises to 1.
    h.Set(kInGain, 40);
    auto sine = [](int32_t c, int32_t i) { return float(0.01 * std::sin(0.02 * (c + 1) * i)); };
    // Lets the gain finish its move to 40 dB. The block with the extreme samples then meets the
    // full gain from its first frame.
    h.Run(kBlock, sine);
    h.Fill(kBlock, sine);
    // Both main channels are hit, at different frames and with opposite signs. The values are
    // finite, so a check of the input alone lets them pass.
    h.in.GetItem(0).GetData()[50] = std::numeric_limits<float>::max();
    h.in.GetItem(1).GetData()[60] = -std::numeric_limits<float>::max();
    {
        // The scope ends the counting before AllFinite is called, which allocates by itself. It
        // also shows that the recovery takes place without an allocation.
        TarskTest::CAllocationCounter counter;
        h.Process(kBlock);
        EXPECT_EQ(counter.GetCount(), 0);
    }
    EXPECT_TRUE(AllFinite(h));
    // The blocks after the overflow have to be finite from the first one on, and the level check
    // below demands that the effect has not stayed silent.
    for (int32_t block = 0; block < 4; ++block)
    {
        h.Run(kBlock, sine);
        ASSERT_TRUE(AllFinite(h)) << block;
    }
    EXPECT_GT(h.Peak(), 0.01);

    // Cleaning the inputs of a block allocates nothing either.
    h.Fill(kBlock, sine);
    h.in.GetItem(0).GetData()[7] = std::numeric_limits<float>::quiet_NaN();
    TarskTest::CAllocationCounter counter;
    h.Process(kBlock);
    EXPECT_EQ(counter.GetCount(), 0);
    EXPECT_TRUE(AllFinite(h));
}

// The core works on its channels two at a time; every channel must come out as a core of one channel
// would make it.
TEST(FulminorCoreChannels, StereoChannelsMatchMonoCores)
{
    namespace Core = PluginsFilters::Fulminor;
    // The positions come from the core's own list, not from EInput. The shaper is set asymmetric
    // and the positive and negative halves get different points, so that samples of either sign
    // take different paths.
    const std::pair<int32_t, double> settings[] = {
        {Core::kOversample, 2},  {Core::kShiftAmount, 37}, {Core::kShiftFreq, 900}, {Core::kDynRange, 60}, {Core::kDynCeiling, 70},
        {Core::kSmooth, 30},     {Core::kSymmetric, 0},    {Core::kXPlusDown, 0.2}, {Core::kYPlusDown, 0.5}, {Core::kXMinusUp, -0.7},
        {Core::kDecimation, 1},  {Core::kAntiAlias, 3},    {Core::kMix, 70},        {Core::kBitDepth, 14},  {Core::kDrive, 2},
    };
    constexpr int32_t kFrames = 256;
    // The two channels get different signals, so an exchange or a mix-up of the channels could not
    // go unnoticed.
    auto left = [](int32_t i) { return float(0.6 * std::sin(0.03 * i)); };
    auto right = [](int32_t i) { return float(0.4 * std::sin(0.071 * i + 1) + 0.1 * std::sin(0.5 * i)); };
    auto side = [](int32_t i) { return float(0.5 * std::sin(0.002 * i)); };

    struct CCore
    {
        // The core expects its side-chain channels behind its main channels, hence twice as many
        // inputs as outputs.
        explicit CCore(int32_t channels) : core(channels), in(2 * channels), out(channels)
        {
            core.Initialize(CFilterInitConfig(), 48000);
            variations.Reset(core, 1);
            variations.ApplyPendingChanges();
            SetStreamsLength(in, kFrames);
            SetStreamsLength(out, kFrames);
        }
        void Run()
        {
            // Computed and passed for each block, changed or not, unlike in CHarness. All three
            // cores are treated alike, so the comparison is not affected.
            variations.ComputeVariations(kFrames);
            CProcessBlock block;
            block.inputs = &in;
            block.outputs = &out;
            block.framesCount = kFrames;
            block.variations = &variations;
            core.Process(block);
            variations.ApplyPendingChanges();
        }
        PluginsFilters::CFulminorCore core;
        CFilterPropertiesVariations variations;
        CDynamicAudioStreams in, out;
    };
    CCore stereo(2), monoLeft(1), monoRight(1);
    // The settings stay pending until the first Run, so the ramps away from the defaults are part
    // of what is compared.
    for (CCore* c : {&stereo, &monoLeft, &monoRight})
        for (const auto& s : settings)
            c->variations.GetNext().SetParam(s.first, s.second);
    for (int32_t block = 0; block < 4; ++block)
    {
        for (int32_t i = 0; i < kFrames; ++i)
        {
            const int32_t t = block * kFrames + i;
            stereo.in.GetItem(0).GetData()[i] = monoLeft.in.GetItem(0).GetData()[i] = left(t);
            stereo.in.GetItem(1).GetData()[i] = monoRight.in.GetItem(0).GetData()[i] = right(t);
            // Both side channels carry the signal that the mono cores get on their single one. The
            // control signal is therefore the same everywhere, and a difference in the output must
            // come from the handling of the main channels.
            stereo.in.GetItem(2).GetData()[i] = stereo.in.GetItem(3).GetData()[i] = side(t);
            monoLeft.in.GetItem(1).GetData()[i] = monoRight.in.GetItem(1).GetData()[i] = side(t);
        }
        // Moves the drive from 2 to 5 during the third block, so that the ramp of a changing
        // setting is compared as well as the steady state before and after it.
        if (block == 2)
            for (CCore* c : {&stereo, &monoLeft, &monoRight})
                c->variations.GetNext().SetParam(Core::kDrive, 5);
        for (CCore* c : {&stereo, &monoLeft, &monoRight})
            c->Run();
        // Exact equality is asked for: working on two channels at once must not change even the
        // rounding of a sample.
        for (int32_t i = 0; i < kFrames; ++i)
        {
            ASSERT_EQ(stereo.out.Get(0).GetConstData()[i], monoLeft.out.Get(0).GetConstData()[i]) << block << " " << i;
            ASSERT_EQ(stereo.out.Get(1).GetConstData()[i], monoRight.out.Get(0).GetConstData()[i]) << block << " " << i;
        }
    }
}
