// The distortion core: declarations, parameter cooking, block processing, meters and display curves.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/DynamicAudioStream.h"
#include "dsp/FilterPropertiesVariations.h"
#include "dsp/ProcessInfo.h"
#include "effect/FulminorCore.h"
#include "math/FunctionsLibrary.h"
#include "math/TFunction.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/BitPattern.h"

namespace
{

using namespace Tarsk::Audio::DSP;
using namespace PluginsFilters::Fulminor;
using PluginsFilters::CFulminorCore;
using Tarsk::Math::FunctionsLibrary;

// The text comes back through a char pointer as an array the caller owns, so it is copied into a
// std::string and then released with delete[]. A null text turns into "<null>", because building a
// std::string from a null pointer is undefined; deleting the null pointer afterwards does nothing.
std::string CoreText(const Tarsk::DataModel::Objects::IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText()->ValueToText(&text, value);
    std::string result = text ? text : "<null>";
    delete[] text;
    return result;
}

// A core initialised with its defaults and the input record the plug-in core keeps beside it.
class CCoreHarness
{
public:
    // The core must be initialised before the variations are reset from it, since Reset takes the
    // core as its argument. Calling ApplyPendingChanges() at the end leaves nothing pending when
    // the first test block runs.
    explicit CCoreHarness(int32_t channels = 2, double sampleRate = 48000) : core(channels)
    {
        CFilterInitConfig config;
        core.Initialize(config, sampleRate);
        variations.Reset(core, 1);
        variations.ApplyPendingChanges();
    }

    // Changes take effect over the next block.
    void Set(int32_t param, double value) { variations.GetNext().SetParam(param, value); }

    // Settles every pending change at once (a block of one frame of silence on every channel).
    void Apply()
    {
        // A block of one frame makes a glide a single step, so the next block starts on the target
        // values. The silent frame still passes through Run() and is counted like any other audio,
        // which is why tests that depend on the position of their first sample call core.Reset()
        // afterwards.
        Run(1, [](int32_t, int32_t) { return 0.0f; });
    }

    // Runs one block; input(channel, frame) gives every input sample. Returns the outputs per channel.
    std::vector<std::vector<float>> Run(int32_t frames, const std::function<float(int32_t, int32_t)>& input)
    {
        // A core with n channels has 2n inputs: first the n main channels, then the n side-chain
        // channels. The input lambdas of the tests rely on this order, so with two channels c < 2
        // is the main signal and c >= 2 the side chain.
        const int32_t inputs = core.GetInputsCount(), outputs = core.GetOutputsCount();
        CDynamicAudioStreams in(inputs), out(outputs);
        for (int32_t c = 0; c < inputs; ++c)
        {
            in.GetItem(c).SetLength(frames);
            for (int32_t i = 0; i < frames; ++i)
                in.GetItem(c).GetData()[i] = input(c, i);
        }
        for (int32_t c = 0; c < outputs; ++c)
            out.GetItem(c).SetLength(frames);
        // The steps of a glide depend on the block length, so they are computed for this very
        // frame count before Process() uses them. The pending values are applied after Process();
        // applying them earlier would leave no glide for the block to perform.
        variations.ComputeVariations(frames);
        CProcessBlock block;
        block.inputs = &in;
        block.outputs = &out;
        block.framesCount = frames;
        block.variations = &variations;
        core.Process(block);
        variations.ApplyPendingChanges();
        // The output streams are local to this call, so their samples are copied out before they
        // are destroyed.
        std::vector<std::vector<float>> result(outputs);
        for (int32_t c = 0; c < outputs; ++c)
            result[c].assign(out.Get(c).GetConstData(), out.Get(c).GetConstData() + frames);
        return result;
    }

    // The core is declared before the variations, so it is constructed first and destroyed last,
    // and it exists for as long as the record that was reset from it.
    CFulminorCore core;
    CFilterPropertiesVariations variations;
};

// ---- Declarations ---------------------------------------------------------------------------------------------

TEST(FulminorCoreDeclarations, InputParameters)
{
    // One expected declaration. A null defaultText means that the text of the default value is not
    // checked for that row.
    struct SParam
    {
        const char* name;
        uint32_t type;
        const char* unit;
        double min, max, defaultValue;
        const char* defaultText;
    };
    // The rows stand in the order of the parameter indices, because row i is compared with
    // infos.Get(i). A parameter inserted in the middle needs its row at the same place, and the
    // count of 29 used here and in the tests that build a CParamsValues has to follow.
    const SParam params[] = {
        {"Dyn Range", 2, "%", 0, 100, 0, "0"},
        {"Dyn Attack", 2, "ms", 0, 500, 5, "5.0"},
        {"Dyn Release", 2, "ms", 0, 5000, 1000, "1000.0"},
        {"Dyn Attack Shape", 2, "%", -100, 100, 0, "+0"},
        {"Dyn Release Shape", 2, "%", -100, 100, 0, "+0"},
        {"Dyn Threshold", 2, "%", 0, 100, 0, "0"},
        {"Dyn Ceiling", 2, "%", 0, 100, 100, "100"},
        {"Oversample", 1, "", 0, 2, 0, "None"},
        {"Shift Freq", 2, "Hz", 20, 22000, 20, nullptr},
        {"Shift Amount", 1, "", 0, 100, 0, nullptr},
        {"X+ Down", 2, "", 0, 1, 0, nullptr},
        {"Y+ Down", 2, "", 0, 1, 0, nullptr},
        {"X+ Up", 2, "", 0, 1, 1, nullptr},
        {"Y+ Up", 2, "", 0, 1, 1, nullptr},
        {"Y+ Max", 2, "", 0, 1, 1, nullptr},
        {"X- Down", 2, "", -1, 0, 0, nullptr},
        {"Y- Down", 2, "", -1, 0, 0, nullptr},
        {"X- Up", 2, "", -1, 0, -1, nullptr},
        {"Y- Up", 2, "", -1, 0, -1, nullptr},
        {"Y- Max", 2, "", -1, 0, -1, nullptr},
        {"Symmetric", 0, "", 0, 1, 1, "Yes"},
        {"Smooth", 2, "%", 0, 100, 0, "0"},
        {"Rectify", 2, "%", 0, 100, 0, "0"},
        {"Bit Depth", 1, "", 1, 32, 32, "Off"},
        {"Shape Mix", 2, "%", 0, 100, 100, "100"},
        {"Drive", 2, "", 0, 11, 0, "0.0"},
        {"Decimation", 1, "", 0, 8, 0, "None"},
        {"Anti Alias", 1, "", 0, 6, 0, "None"},
        {"Mix", 2, "%", 0, 100, 100, "100"},
    };
    CFulminorCore core(2);
    const IConstParamInfos& infos = core.GetInputParamsInfo();
    // This is an ASSERT because the loop below reads 29 declarations and would run past the end of
    // a shorter list.
    ASSERT_EQ(infos.GetCount(), 29);
    for (int32_t i = 0; i < 29; ++i)
    {
        const SParam& p = params[i];
        const auto& info = infos.Get(i);
        SCOPED_TRACE(p.name);
        EXPECT_STREQ(info.GetName(), p.name);
        EXPECT_STREQ(info.GetComment(), "");
        EXPECT_EQ(info.GetType(), p.type);
        // A null unit and an empty one both count as "no unit" here. EXPECT_STREQ alone would
        // treat the two as different.
        EXPECT_STREQ(info.GetUnit() ? info.GetUnit() : "", p.unit);
        EXPECT_EQ(info.GetMin(), p.min);
        EXPECT_EQ(info.GetMax(), p.max);
        EXPECT_EQ(info.GetDefault(), p.defaultValue);
        if (p.defaultText)
        {
            EXPECT_EQ(CoreText(info, p.defaultValue), p.defaultText);
        }
    }

    struct SText
    {
        int32_t index;
        double value;
        const char* text;
    };
    // Stage counts read as powers of two: oversampling 2 gives 2^2 = "4x" and decimation 8 gives
    // 2^8 = "256x". The drive of 3.25 is exact in binary and lies halfway between two one-decimal
    // texts; the expected one is "3.2", with the even digit.
    const SText texts[] = {
        {kBitDepth, 1, "1 bit"},        {kBitDepth, 2, "2 bits"},    {kBitDepth, 31, "31 bits"},
        {kBitDepth, 32, "Off"},         {kDecimation, 8, "256x"},    {kDecimation, 1, "2x"},
        {kOversample, 2, "4x"},         {kAntiAlias, 6, "Full"},     {kAntiAlias, 3, "Normal"},
        {kSymmetric, 0, "No"},          {kDynAttackShape, -50, "-50"}, {kDrive, 3.25, "3.2"},
    };
    for (const SText& t : texts)
    {
        EXPECT_EQ(CoreText(infos.Get(t.index), t.value), t.text) << t.index << " " << t.value;
    }

    // Time parameters map positions through NormExp3, the shift frequency logarithmically.
    const auto* attack = infos.Get(kDynAttack).GetPositionMapper();
    // The mapping is checked in both directions at different positions, 0.5 forwards and 0.25
    // backwards, so two functions that are wrong in the same way at one point do not hide each
    // other.
    EXPECT_NEAR(attack->PositionToValue(0.5), 500 * FunctionsLibrary::NormExp3(0.5), 1e-9);
    EXPECT_NEAR(attack->ValueToPosition(500 * FunctionsLibrary::NormExp3(0.25)), 0.25, 1e-9);
    // The far end of the range must come out at position 1, which also requires NormExp3(1) to be
    // 1 within the tolerance.
    EXPECT_NEAR(infos.Get(kDynRelease).GetPositionMapper()->PositionToValue(1), 5000, 1e-9);
    const auto* frequency = infos.Get(kShiftFreq).GetPositionMapper();
    EXPECT_NEAR(frequency->ValueToPosition(20), 0, 1e-12);
    // On a logarithmic scale the middle position is the geometric mean of the ends: sqrt(20 *
    // 22000) is about 663.3 Hz, which is 33.17 times 20 Hz and as many times below 22000 Hz.
    EXPECT_NEAR(frequency->ValueToPosition(std::sqrt(20.0 * 22000)), 0.5, 1e-12);
}

TEST(FulminorCoreDeclarations, MetersCurvesAndProductAreSharedDeclarations)
{
    CFulminorCore core(1);
    const IConstParamInfos& meters = core.GetPrivateOutputParamsInfo();
    // The second core is a temporary that exists at the same time as the first, so equal addresses
    // mean that the declarations belong to neither instance. The channel counts differ on purpose:
    // the declarations must not depend on them.
    EXPECT_EQ(&meters, &CFulminorCore(2).GetPrivateOutputParamsInfo());
    ASSERT_EQ(meters.GetCount(), 2);
    const char* meterNames[] = {"Dyn Level", "Dist Level"};
    for (int32_t i = 0; i < 2; ++i)
    {
        EXPECT_STREQ(meters.Get(i).GetName(), meterNames[i]);
        EXPECT_STREQ(meters.Get(i).GetUnit(), "%");
        EXPECT_EQ(meters.Get(i).GetMax(), 100);
        EXPECT_EQ(meters.Get(i).GetType(), 2u);
    }
    EXPECT_EQ(core.GetOutputParamsInfo().GetCount(), 0);
    EXPECT_EQ(core.GetInputCurvesInfo().GetCount(), 0);
    // There are two meter values to match the two declarations above; kDynLevel and kDistLevel
    // index both lists.
    EXPECT_EQ(core.GetPrivateOutputParamsValues().GetCount(), 2);

    struct SCurve
    {
        const char* name;
        const char* xName;
        const char* xUnit;
        double xMin, xMax;
        const char* yName;
        double yMin, yMax;
    };
    // The rows follow the curve indices, such as kInputWaveformCurve and kFullResponseCurve. The
    // waveform's x axis runs from -0.2 to 0 because it shows time before the present, the newest
    // sample being at the right end.
    const SCurve curves[] = {
        {"Input Waveform", "time", "s", -0.2, 0, "value", -1, 1},
        {"Input Values", "", "", -1, 1, "count", 0, 1},
        {"Response", "In", "", -1, 1, "Out", -1, 1},
        {"Full Response", "In", "", -1, 1, "Out", -1, 1},
        {"Output Values", "", "", -1, 1, "count", 0, 1},
    };
    const IConstCurveInfos& infos = core.GetOutputCurvesInfo();
    ASSERT_EQ(infos.GetCount(), 5);
    // The declarations, the curves and the dirty flags are three parallel lists that share one
    // index, so their counts have to agree.
    ASSERT_EQ(core.GetOutputCurves().GetCount(), 5);
    ASSERT_EQ(core.GetOutputCurvesDirtyFlags().GetCount(), 5);
    for (int32_t i = 0; i < 5; ++i)
    {
        const SCurve& c = curves[i];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(infos.Get(i).GetName(), c.name);
        EXPECT_STREQ(infos.Get(i).GetXInfo().GetName(), c.xName);
        EXPECT_STREQ(infos.Get(i).GetXInfo().GetUnit() ? infos.Get(i).GetXInfo().GetUnit() : "", c.xUnit);
        EXPECT_EQ(infos.Get(i).GetXInfo().GetMin(), c.xMin);
        EXPECT_EQ(infos.Get(i).GetXInfo().GetMax(), c.xMax);
        EXPECT_STREQ(infos.Get(i).GetYInfo().GetName(), c.yName);
        EXPECT_EQ(infos.Get(i).GetYInfo().GetMin(), c.yMin);
        EXPECT_EQ(infos.Get(i).GetYInfo().GetMax(), c.yMax);
        // No curve is marked on a core that has published nothing yet; the first publication is
        // what marks them.
        EXPECT_FALSE(core.GetOutputCurvesDirtyFlags().Get(i).IsDirty());
    }
    // "Full Response" is the transfer function used on the audio.
    EXPECT_EQ(&core.GetOutputCurves().GetValue(kFullResponseCurve),
              static_cast<const Tarsk::Math::IFunction*>(&core.GetTransferFunction()));

    const IConstFilterProductInfo& product = core.GetProductInfo();
    EXPECT_EQ(&product, &CFulminorCore(2).GetProductInfo());
    EXPECT_STREQ(product.GetVendor(), "Varnhold Audio");
    EXPECT_STREQ(product.GetName(), "FulminorCore");
    EXPECT_STREQ(product.GetVersion(), "1.0");
    EXPECT_STREQ(product.GetComment(), "");
    EXPECT_EQ(product.GetCategory(), 13);
}

TEST(FulminorCoreDeclarations, BusesAndConfigurations)
{
    // For n = 3 the core has 6 inputs and 3 outputs, and the side-chain bus starts at input 3,
    // right after the main bus. Every bus check below follows from this layout.
    for (int32_t n : {1, 2, 3})
    {
        SCOPED_TRACE(n);
        CFulminorCore core(n);
        const IProcessInfo& info = core.GetProcessInfo();
        EXPECT_EQ(info.GetInputsInfo().GetCount(), 2 * n);
        EXPECT_EQ(info.GetOutputsInfo().GetCount(), n);
        EXPECT_EQ(info.GetCurrentIOConfigurationIndex(), -1);
        const auto& buses = info.GetInputBuses();
        ASSERT_EQ(buses.GetCount(), 2);
        EXPECT_STREQ(buses.Get(0).GetName(), "");
        EXPECT_EQ(buses.Get(0).GetChannelsCount(), n);
        EXPECT_STREQ(buses.Get(1).GetName(), "Side Chain");
        EXPECT_EQ(buses.Get(1).GetFirstChannel(), n);
        EXPECT_EQ(buses.Get(1).GetChannelsCount(), n);

        const auto& configurations = info.GetIOConfigurations();
        // A mono core offers no configurations. From two channels on there is one for each smaller
        // or equal channel count, so n = 3 gives the three configurations with 1, 2 and 3
        // channels.
        ASSERT_EQ(configurations.GetCount(), n < 2 ? 0 : n);
        for (int32_t k = 1; k <= configurations.GetCount(); ++k)
        {
            // Configurations are stored by channel count, starting with one channel at index 0, so
            // k channels are found at index k - 1. Each has its own side-chain bus, which starts
            // at k and not at the core's own n.
            const IIOConfiguration& configuration = configurations.Get(k - 1);
            EXPECT_EQ(configuration.GetInputsInfo().GetCount(), 2 * k);
            EXPECT_EQ(configuration.GetOutputsInfo().GetCount(), k);
            ASSERT_EQ(configuration.GetInputBuses().GetCount(), 2);
            EXPECT_STREQ(configuration.GetInputBuses().Get(1).GetName(), "Side Chain");
            EXPECT_EQ(configuration.GetInputBuses().Get(1).GetFirstChannel(), k);
        }
    }
}

TEST(FulminorCoreDeclarations, TailIsTwoSecondsAndLatencyZero)
{
    // The tail is two seconds in frames. The odd rate shows the rounding: 2 * 22050.3 = 44100.6
    // must give 44101, where cutting off the fraction would give 44100.
    for (const auto& c : {std::pair{44100.0, 88200}, std::pair{48000.0, 96000}, std::pair{22050.3, 44101}})
    {
        CFulminorCore core(2);
        core.Initialize(CFilterInitConfig(), c.first);
        EXPECT_EQ(core.GetTailSize(), c.second);
        EXPECT_EQ(core.GetLatency(), 0);
    }
}

// ---- Cooking and derived values ---------------------------------------------------------------------------------

TEST(FulminorCoreParameters, CookingConvertsIntoInternalUnits)
{
    CCoreHarness h(2, 48000);
    // Cooking takes a complete set, so the values start from the declared defaults of all 29
    // parameters and only the interesting ones are replaced.
    CParamsValues values(29);
    for (int32_t i = 0; i < 29; ++i)
        values.SetValue(i, h.core.GetInputParamsInfo().Get(i).GetDefault());
    values.SetValue(kDynAttack, 10);
    values.SetValue(kDynAttackShape, -50);
    values.SetValue(kShiftFreq, 1000);
    values.SetValue(kXMinusDown, -0.25);
    values.SetValue(kRectify, 50);
    values.SetValue(kDrive, 2);
    values.SetValue(kMix, 40);
    ASSERT_TRUE(h.core.CookParameters(values, 0));
    // Times become frames: 10 ms at 48000 Hz are 480 frames.
    EXPECT_DOUBLE_EQ(h.core.GetCookedValue(0, kDynAttack), 480);
    // In the set of values a shape is stored with 1 added, so -50 % becomes 1 - 0.5 = 0.5.
    EXPECT_DOUBLE_EQ(h.core.GetCookedValue(0, kDynAttackShape), 0.5);
    // Frequencies become radians per sample; 1000 Hz at 48000 Hz is about 0.1309.
    EXPECT_DOUBLE_EQ(h.core.GetCookedValue(0, kShiftFreq), 2 * M_PI * 1000 / 48000);
    // The points of the negative half are stored as magnitudes, so the sign of -0.25 is dropped.
    EXPECT_EQ(h.core.GetCookedValue(0, kXMinusDown), 0.25);
    EXPECT_EQ(h.core.GetCookedValue(0, kRectify), -1);
    // One unit of drive is 6 dB, and the cooked factor is the inverse of the gain: drive 2 gives
    // -12 dB, a factor of about 0.251 by which the curve's x points shrink.
    EXPECT_EQ(h.core.GetCookedValue(0, kDrive), FunctionsLibrary::FromdB(-12));
    EXPECT_DOUBLE_EQ(h.core.GetCookedValue(0, kMix), 0.4);
    // Step sets take no shape offset.
    ASSERT_TRUE(h.core.CookParameters(values, 1));
    // Set 1 holds changes per frame and not values, so -50 % stays at -0.5. With the offset of 1
    // included, every frame of a glide would move the shape by 1 too much.
    EXPECT_DOUBLE_EQ(h.core.GetCookedValue(1, kDynAttackShape), -0.5);

    // A set of another size, or a set index without room, changes nothing.
    CParamsValues shortSet(28);
    EXPECT_FALSE(h.core.CookParameters(shortSet, 0));
    // Set 0 holds the values, and the sets after it hold the first-order and second-order steps,
    // so index 3 is the first one without room.
    EXPECT_FALSE(h.core.CookParameters(values, 3));
    h.core.OnInputsChanged(shortSet);
    // One set is a parameter too short and the other one too long. The mix of 0.4 cooked above
    // must survive both calls, and the two refused cooks before them.
    h.core.OnInputsChanged(CParamsValues(30));
    EXPECT_DOUBLE_EQ(h.core.GetCookedValue(0, kMix), 0.4);
}

TEST(FulminorCoreParameters, BitDepthSetsTheQuantiserStepCount)
{
    CCoreHarness h;
    // A depth of n bits gives 2^(n-1) steps: 16 bits give 32768 and 31 bits give 2^30. At 32, the
    // setting shown as "Off", the count is the negative value -2^31. Settings outside the range
    // are limited first, so 0 acts like 1 and 40 like 32. Fractions are rounded: 30.6 gives the
    // count of 31 bits, not that of 30.
    const std::pair<double, double> cases[] = {{1, 1},    {2, 2},     {16, 32768},  {31, 1073741824},
                                               {32, -2147483648.0}, {0, 1}, {40, -2147483648.0}, {30.6, 1073741824}};
    for (const auto& c : cases)
    {
        h.Set(kBitDepth, c.first);
        h.Apply();
        EXPECT_EQ(h.core.GetTransferFunction().maxValue, c.second) << c.first;
    }
    h.Set(kBitDepth, 1);
    h.Apply();
    // With a step count of 1 the quantiser rounds to whole numbers, and the halfway point goes up:
    // 0.49 falls to 0 while 0.5 reaches 1.
    EXPECT_EQ(h.core.GetTransferFunction().Evaluate(0.49), 0.0);
    EXPECT_EQ(h.core.GetTransferFunction().Evaluate(0.5), 1.0);
}

TEST(FulminorCoreParameters, CurveRectifyAndDisplayResponse)
{
    CCoreHarness h;
    h.Set(kXPlusDown, 0.2);
    h.Set(kYPlusDown, 0.4);
    h.Set(kXPlusUp, 0.5);
    h.Set(kYPlusUp, 0.5);
    h.Set(kYPlusMax, 0.8);
    h.Set(kDrive, 1);
    h.Set(kRectify, 25);
    h.Set(kSymmetric, 0);
    h.Set(kXMinusUp, -0.5);
    h.Set(kYMinusUp, -0.25);
    h.Set(kYMinusMax, -0.5);
    h.Apply();
    // Drive 1 is a factor of about 0.501, so the lower point at x = 0.2 moves to about 0.1002 in
    // the curve used on the audio.
    const double drive = FunctionsLibrary::FromdB(-6);
    // This is a reference into the core, so the checks after the second Apply() below see the new
    // curve without fetching it again.
    const auto& transfer = h.core.GetTransferFunction();
    EXPECT_DOUBLE_EQ(transfer.GetResponseCurve().GetPositive().GetXDown(), 0.2 * drive);
    EXPECT_DOUBLE_EQ(transfer.GetResponseCurve().GetPositive().GetXUp(), 0.5);  // on the diagonal
    // The upper point of the negative half lies at (-0.5, -0.25), off the diagonal, so drive moves
    // it. The upper point of the positive half at (0.5, 0.5) lies on the diagonal and stays where
    // it is. This rule is what keeps a straight curve straight under drive.
    EXPECT_DOUBLE_EQ(transfer.GetResponseCurve().GetNegative().GetXUp(), 0.5 * drive);
    EXPECT_EQ(transfer.rectify, 0.5);
    // The display curve is the same without drive.
    EXPECT_DOUBLE_EQ(h.core.GetResponse().GetPositive().GetXDown(), 0.2);
    EXPECT_DOUBLE_EQ(h.core.GetResponse().Evaluate(1.0), 0.8);
    // At full scale each half ends on its own "Max" setting: 0.8 on the positive side, -0.5 on the
    // negative side.
    EXPECT_DOUBLE_EQ(h.core.GetResponse().Evaluate(-1.0), -0.5);

    // The settings of the negative half are still in place and differ from the positive ones.
    // Symmetric has to override them, so that both curves become odd functions again.
    h.Set(kSymmetric, 1);
    h.Apply();
    EXPECT_EQ(h.core.GetResponse().Evaluate(-0.3), -h.core.GetResponse().Evaluate(0.3));
    EXPECT_EQ(transfer.GetResponseCurve().Evaluate(-0.7), -transfer.GetResponseCurve().Evaluate(0.7));
}

TEST(FulminorCoreParameters, OutOfRangeSettingsStayInsideTheRoomThereIs)
{
    CCoreHarness h;
    h.Set(kOversample, 7);
    h.Set(kDecimation, 20);
    h.Set(kAntiAlias, -3);
    h.Set(kShiftAmount, 250);
    h.Apply();
    // The settings are limited to the largest number of stages there is: 7 becomes 2 for
    // oversampling and 20 becomes 8 for decimation.
    EXPECT_EQ(h.core.GetWetOversampler().GetActiveStages(), 2);
    EXPECT_EQ(h.core.GetDecimator(0).GetActiveStages(), 8);
    // The setting of -3 is limited to 0, which means no anti-alias filter.
    EXPECT_FALSE(h.core.GetDecimator(1).antiAlias);
    // The shift amount of 250 is limited to 100. Each second-order section accounts for two units
    // of the amount, which makes 50 sections.
    EXPECT_EQ(h.core.GetPhaseShifter().sections.GetSize(), 50);
    // The run makes the stages work with the limited counts, so a count that was limited for
    // display but not for processing would show up here.
    const auto out = h.Run(64, [](int32_t c, int32_t i) { return c < 2 ? float(std::sin(0.1 * i)) : 0.0f; });
    for (float v : out[0])
        EXPECT_TRUE(std::isfinite(v));
}

// ---- Processing -----------------------------------------------------------------------------------------------

TEST(FulminorCoreProcessing, DefaultSettingsPassAudioBitIdentical)
{
    for (int32_t channels : {1, 2})
    {
        CCoreHarness h(channels, 44100);
        // The seeds are fixed and differ by channel count, so a failure can be repeated with the
        // same samples.
        std::mt19937 random(17u + channels);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        std::vector<float> samples(4 * 1024);
        for (float& s : samples)
            s = uniform(random);
        // These positions hold the values whose bits are easily lost: two subnormals of either
        // sign, a negative zero and both full-scale values.
        samples[3] = std::bit_cast<float>(0x00000F00u);  // subnormal
        samples[5] = -std::bit_cast<float>(0x00400000u);
        samples[7] = -0.0f;
        samples[9] = 1.0f;
        samples[11] = -1.0f;
        for (int32_t block = 0; block < 4; ++block)
        {
            // The main channels read the same 4096 samples with an offset of 97 per channel, so
            // swapped channels do not go unnoticed. The index wraps around in the last block:
            // block 3, frame 1000, channel 1 gives 4169, which reads sample 73. The side chain
            // gets separate noise, which must leave no trace in the output.
            const auto out = h.Run(1024, [&](int32_t c, int32_t i) {
                return c < channels ? samples[(block * 1024 + i + 97 * c) % samples.size()] : uniform(random);
            });
            for (int32_t c = 0; c < channels; ++c)
                for (int32_t i = 0; i < 1024; ++i)
                {
                    // The index has to stay the same expression as in the input lambda above,
                    // since it finds the sample that went in at this frame.
                    const float in = samples[(block * 1024 + i + 97 * c) % samples.size()];
                    const uint32_t bits = std::bit_cast<uint32_t>(in);
                    // Exponent bits that are all zero mean a zero or a subnormal, and both come
                    // out as positive zero. So the sample -0.0f is expected with all bits clear,
                    // and "bit-identical" holds for every other value.
                    const float expected = (bits & 0x7F800000u) == 0 ? 0.0f : in;
                    // The bits are compared because == would accept -0.0f in place of 0.0f.
                    ASSERT_EQ(std::bit_cast<uint32_t>(out[c][i]), std::bit_cast<uint32_t>(expected))
                        << "channel " << c << " frame " << i;
                }
        }
    }
}

// The same core fed through streams of stride 2, which every stage takes but the pass-through of identity
// runs does not: it gives the reference for what a pass-through run must leave behind.
class CStridedCoreHarness
{
public:
    // The set-up is the same as in CCoreHarness, step for step. A difference here would show up as
    // a difference between the two cores, although the processing agrees.
    CStridedCoreHarness(int32_t channels, double sampleRate) : core(channels)
    {
        CFilterInitConfig config;
        core.Initialize(config, sampleRate);
        variations.Reset(core, 1);
        variations.ApplyPendingChanges();
    }

    void Set(int32_t param, double value) { variations.GetNext().SetParam(param, value); }

    std::vector<std::vector<float>> Run(int32_t frames, const std::function<float(int32_t, int32_t)>& input)
    {
        const int32_t inputs = core.GetInputsCount(), outputs = core.GetOutputsCount();
        // Each stream gets two floats per frame and uses the even ones. With 300 frames, channel 1
        // starts at float 600 and its frame 10 is float 620. The streams work on pointers into
        // these two vectors, so the vectors must not be resized until the outputs have been read.
        std::vector<float> inData(size_t(inputs) * size_t(frames) * 2), outData(size_t(outputs) * size_t(frames) * 2);
        std::vector<CAudioStream> in(static_cast<size_t>(inputs)), out(static_cast<size_t>(outputs));
        for (int32_t c = 0; c < inputs; ++c)
        {
            float* data = inData.data() + size_t(c) * size_t(frames) * 2;
            for (int32_t i = 0; i < frames; ++i)
                data[2 * i] = input(c, i);
            // The length is given in floats, gaps included, which is why it is 2 * frames for a
            // stride of 2.
            in[size_t(c)].SetBuffer(data, 2 * frames, 0, 2, false);
        }
        for (int32_t c = 0; c < outputs; ++c)
            out[size_t(c)].SetBuffer(outData.data() + size_t(c) * size_t(frames) * 2, 2 * frames, 0, 2, false);
        CAudioStreams inStreams(in.data(), inputs, false), outStreams(out.data(), outputs, false);
        // The answer is taken once, before the block runs, so that computing, attaching and
        // applying the changes agree with each other. CCoreHarness attaches its variations to
        // every block, so comparing the two also covers blocks with an idle record against blocks
        // without one.
        const bool changed = variations.GetNext().HasParamChanges();
        if (changed)
            variations.ComputeVariations(frames);
        CProcessBlock block;
        block.inputs = &inStreams;
        block.outputs = &outStreams;
        block.framesCount = frames;
        if (changed)
            block.variations = &variations;
        core.Process(block);
        if (changed)
            variations.ApplyPendingChanges();
        // The frames are gathered from the even floats, so the result has the same shape as that
        // of CCoreHarness::Run() and can be compared with it index by index.
        std::vector<std::vector<float>> result(static_cast<size_t>(outputs), std::vector<float>(static_cast<size_t>(frames)));
        for (int32_t c = 0; c < outputs; ++c)
            for (int32_t i = 0; i < frames; ++i)
                result[size_t(c)][size_t(i)] = outData[size_t(c) * size_t(frames) * 2 + 2 * size_t(i)];
        return result;
    }

    CFulminorCore core;
    CFilterPropertiesVariations variations;
};

// Where every stage hands its input back (the defaults, also under drive, whose points stay on the
// diagonal) runs are passed through; outputs, both histograms, the waveform and the published curves must
// be those of the stages, over zeros of both signs, denormals, full-scale and louder samples, an infinity
// (which leaves its run to the stages), a stretch where a bent curve parts the histograms and the window of
// pass-through values that brings them together again.
TEST(FulminorCoreProcessing, RunsPassedThroughLeaveWhatTheStagesLeave)
{
    for (int32_t channels : {1, 2})
    {
        SCOPED_TRACE("channels " + std::to_string(channels));
        // The low rate keeps the window short enough to be filled and emptied several times within
        // the 40 blocks.
        CCoreHarness direct(channels, 8000);  // a window of 1600 values per channel
        CStridedCoreHarness strided(channels, 8000);
        std::mt19937 random(23u + channels);
        std::uniform_real_distribution<float> uniform(-1.4f, 1.4f);
        // The blocks go through four phases: the defaults up to 4, drive on a straight curve from
        // 5, a bent curve from 12, and the defaults again from 20. The curve glides back during
        // block 20, so blocks 21 to 24 are the first with a window's worth of straight values: 300
        // + 517 + 517 + 300 = 1634 frames, more than the 1600 needed.
        for (int32_t block = 0; block < 40; ++block)
        {
            std::vector<std::pair<int32_t, double>> changes;
            if (block == 5)
                changes = {{kDrive, 5}};
            else if (block == 12)
                changes = {{kSmooth, 50}, {kXPlusDown, 0.3}};
            else if (block == 20)
                changes = {{kSmooth, 0}, {kXPlusDown, 0}, {kDrive, 0}};
            for (const auto& change : changes)
            {
                direct.Set(change.first, change.second);
                strided.Set(change.first, change.second);
            }
            // Changing between two lengths makes the block borders fall at different positions in
            // the histogram and waveform rings.
            const int32_t frames = block % 3 == 0 ? 300 : 517;
            std::vector<float> samples(size_t(2 * channels) * size_t(frames));
            for (size_t k = 0; k < samples.size(); ++k)
            {
                float x = uniform(random);
                // The special values recur every 61 samples over all channels in one sequence. As
                // 61 divides neither block length, they hit different frames in each channel: with
                // 300 frames the -0.0f falls on frame 3 of channel 0 but on frame 8 of channel 1.
                switch (k % 61)
                {
                    case 3: x = -0.0f; break;
                    case 7: x = 0.0f; break;
                    // The index varies the bits. It stays below 4 * 517 = 2068, so the sum never
                    // reaches the exponent bits and the value remains subnormal.
                    case 11: x = std::bit_cast<float>(0x00000F00u + uint32_t(k)); break;
                    case 13: x = -std::bit_cast<float>(0x00400000u); break;
                    case 17: x = 1.0f; break;
                    case 19: x = -1.0f; break;
                    case 23: x = 3.0e6f; break;
                    default: break;
                }
                // Block 30 has 300 frames, so sample 40 is frame 40 of the first main channel. A
                // single infinity is enough to take that run away from the pass-through, and the
                // blocks after it show whether both cores go on from the same state.
                if (block == 30 && k == 40)
                    x = INFINITY;
                samples[k] = x;
            }
            auto input = [&](int32_t c, int32_t i) { return samples[size_t(c) * size_t(frames) + size_t(i)]; };
            // Both cores read the same prepared samples. Drawing random numbers inside the input
            // lambda would feed them different signals.
            const auto a = direct.Run(frames, input);
            const auto b = strided.Run(frames, input);
            const std::string where = "block " + std::to_string(block);
            for (int32_t c = 0; c < channels; ++c)
                for (int32_t i = 0; i < frames; ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(a[size_t(c)][size_t(i)]),
                              std::bit_cast<uint32_t>(b[size_t(c)][size_t(i)]))
                        << where << ", channel " << c << ", frame " << i;
            // The histograms are compared after every block and not just at the end, so a failure
            // names the block in which the two first part.
            for (int32_t k = 0; k < 151; ++k)
            {
                ASSERT_EQ(direct.core.GetInputHistogram().GetTable().GetValues()[k],
                          strided.core.GetInputHistogram().GetTable().GetValues()[k])
                    << where << ", bin " << k;
                ASSERT_EQ(direct.core.GetOutputHistogram().GetTable().GetValues()[k],
                          strided.core.GetOutputHistogram().GetTable().GetValues()[k])
                    << where << ", bin " << k;
            }
            // The waveforms are compared slot by slot in storage order, which works only if both
            // rings have advanced by the same number of frames.
            ASSERT_EQ(direct.core.GetWaveform().GetCurrentIndex(), strided.core.GetWaveform().GetCurrentIndex());
            for (int32_t k = 0; k < direct.core.GetWaveform().GetCount(); ++k)
                ASSERT_EQ(std::bit_cast<uint32_t>(direct.core.GetWaveform().GetTable().GetValues()[k]),
                          std::bit_cast<uint32_t>(strided.core.GetWaveform().GetTable().GetValues()[k]))
                    << where << ", waveform slot " << k;
            // Publishing in every fourth block leaves several blocks of audio to gather between
            // two publications.
            if (block % 4 == 1)
            {
                for (CFulminorCore* core : {&direct.core, &strided.core})
                {
                    // UpdateOutputs() comes before UpdateOutputObjects() in every publication of
                    // these tests; keep this order for both cores.
                    core->UpdateOutputs();
                    core->UpdateOutputObjects();
                }
                for (int32_t curve = 0; curve < direct.core.GetOutputCurves().GetCount(); ++curve)
                    for (int32_t k = 0; k <= 64; ++k)
                    {
                        // The 65 points run from -1.1 to 1.1, with k = 32 at zero, so they also
                        // cover what the curves give just outside their declared range.
                        const double x = -1.1 + 2.2 * k / 64;
                        ASSERT_EQ(TarskTest::BitsOf(direct.core.GetOutputCurves().GetValue(curve).Evaluate(x)),
                                  TarskTest::BitsOf(strided.core.GetOutputCurves().GetValue(curve).Evaluate(x)))
                            << where << ", curve " << curve << " at " << x;
                    }
            }
        }
    }
}

TEST(FulminorCoreProcessing, EnvelopeAttackReachesNinetyPercentInTheAttackTime)
{
    CCoreHarness h(2, 48000);
    h.Set(kDynAttack, 10);
    h.Set(kDynAttackShape, 0);
    h.Apply();
    // The frame run by Apply() was silent on the side chain, so the attack starts from exactly 0.
    EXPECT_EQ(h.core.GetEnvelope().level, 0.0);
    // Main channels silent, side chain steps to 1.
    h.Run(480, [](int32_t c, int32_t) { return c >= 2 ? 1.0f : 0.0f; });
    // An attack of 10 ms at 48000 Hz is 480 frames, the length of the block. The attack time is
    // the time to 90 % of the step, not to its end, hence 0.9.
    EXPECT_NEAR(h.core.GetEnvelope().level, 0.9, 1e-12);

    // An attack time of zero frames must jump to the input within one frame, without a division by
    // the time going wrong. 0.75 is exact in a float, so equality can be asked for.
    CCoreHarness jump(2, 48000);
    jump.Set(kDynAttack, 0);
    jump.Apply();
    jump.Run(1, [](int32_t c, int32_t) { return c >= 2 ? 0.75f : 0.0f; });
    EXPECT_EQ(jump.core.GetEnvelope().level, 0.75);

    // The level is the average of the side-chain channels.
    CCoreHarness average(2, 48000);
    average.Set(kDynAttack, 0);
    average.Apply();
    // The absolute values are averaged: (1 + 0.5) / 2 = 0.75, where a signed average would give
    // 0.25. The 0.3 on the main channels must not count.
    average.Run(1, [](int32_t c, int32_t) { return c == 2 ? 1.0f : (c == 3 ? -0.5f : 0.3f); });
    EXPECT_EQ(average.core.GetEnvelope().level, 0.75);
}

TEST(FulminorCoreProcessing, EnvelopeRecoversFromNonFiniteSideChainSamples)
{
    CCoreHarness h(1, 48000);
    // Times of 1 ms are 48 frames, so the 200 frames after each bad sample are more than four
    // times as long and the level has time to settle.
    h.Set(kDynAttack, 1);
    h.Set(kDynRelease, 1);
    h.Apply();
    for (float bad : {std::nanf(""), INFINITY, -INFINITY})
    {
        // Channel 1 is the side chain of a mono core, and just frame 1 carries the bad value. The
        // level is computed from its own previous value, so without special treatment one NaN
        // would stay in it for good.
        h.Run(4, [&](int32_t c, int32_t i) { return c == 1 ? (i == 1 ? bad : 0.5f) : 0.0f; });
        h.Run(200, [](int32_t c, int32_t) { return c == 1 ? 0.5f : 0.0f; });
        EXPECT_NEAR(h.core.GetEnvelope().level, 0.5, 1e-3) << bad;
        h.core.UpdateOutputs();
        // The meter shows the level in percent, and it is read after UpdateOutputs(), which
        // refreshes it.
        EXPECT_NEAR(h.core.GetPrivateOutputParamsValues().GetValue(kDynLevel), 50, 0.1);
    }
}

TEST(FulminorCoreProcessing, ReleaseShapeAndRangeSetTheAmount)
{
    CCoreHarness h(1, 48000);
    // With both times at zero the envelope follows the side chain within one frame, so each case
    // below needs just a block of one frame.
    h.Set(kDynAttack, 0);
    h.Set(kDynRelease, 0);
    h.Set(kDynRange, 100);
    h.Set(kDynThreshold, 20);
    h.Set(kDynCeiling, 60);
    h.Set(kShapeMix, 80);
    h.Apply();
    struct SCase
    {
        float side;
        double amount;
    };
    // amount = 0.8 * clamp((e - 0.2) / 0.4, 0, 1)
    const SCase cases[] = {{0.1f, 0}, {0.4f, 0.4}, {0.6f, 0.8}, {1.5f, 0.8}, {0.0f, 0}};
    for (const SCase& c : cases)
    {
        h.Run(1, [&](int32_t ch, int32_t) { return ch == 1 ? c.side : 0.0f; });
        EXPECT_NEAR(h.core.GetTransferFunction().exponent, c.amount, 1e-6) << c.side;
    }

    // Threshold equal to the ceiling makes a step.
    h.Set(kDynCeiling, 20);
    h.Apply();
    // The width of the ramp is now zero, so the formula above would divide by zero. The float 0.2f
    // is slightly larger than 0.2 and falls on the upper side of the step, which gives the full
    // 0.8.
    h.Run(1, [](int32_t ch, int32_t) { return ch == 1 ? 0.2f : 0.0f; });
    EXPECT_NEAR(h.core.GetTransferFunction().exponent, 0.8, 1e-7);
    h.Run(1, [](int32_t ch, int32_t) { return ch == 1 ? 0.1f : 0.0f; });
    EXPECT_EQ(h.core.GetTransferFunction().exponent, 0.0);

    // A silent side chain with full range leaves the shaper transparent.
    h.Set(kDynCeiling, 100);
    h.Set(kDynThreshold, 0);
    // The point at (0.1, 0.9) bends the curve strongly, so even a small remaining amount would
    // change the ramp of inputs from 0 to 0.75.
    h.Set(kXPlusDown, 0.1);
    h.Set(kYPlusDown, 0.9);
    h.Apply();
    const auto out = h.Run(16, [](int32_t ch, int32_t i) { return ch == 0 ? 0.05f * float(i) : 0.0f; });
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(out[0][i], 0.05f * float(i));
}

TEST(FulminorCoreProcessing, ShiftAmountOneIsAFirstOrderAllpass)
{
    CCoreHarness h(1, 48000);
    h.Set(kShiftAmount, 1);
    h.Set(kShiftFreq, 1000);
    h.Apply();
    const double w = 2 * M_PI * 1000 / 48000;
    // This is the usual first-order allpass coefficient (tan(w/2) - 1) / (tan(w/2) + 1) written
    // with sine and cosine of w. At 1000 Hz and 48000 Hz it is about -0.877.
    const double q = (std::sin(w) - 1 - std::cos(w)) / (std::sin(w) + 1 + std::cos(w));
    const auto out = h.Run(64, [](int32_t c, int32_t i) { return c == 0 && i == 0 ? 1.0f : 0.0f; });
    double expected = q;  // y = q x + x1 - q y1
    EXPECT_NEAR(out[0][0], expected, 1e-7);
    // The first output of the impulse is q. The second is 1 - q * q, about 0.231, since the stored
    // input contributes 1 and the feedback -q * q. From there on each output is the one before
    // times -q.
    expected = 1 - q * q;
    for (int32_t i = 1; i < 64; ++i)
    {
        EXPECT_NEAR(out[0][i], expected, 1e-7) << i;
        expected *= -q;
    }
}

// A reset clears every state the core keeps, the phase-shift cascade included: an impulse after the reset
// gives exactly what it gives a fresh core.
TEST(FulminorCoreProcessing, ResetClearsThePhaseShiftState)
{
    // One core gets a past and the other does not; everything else is done to both alike.
    CCoreHarness used(1, 48000), fresh(1, 48000);
    for (CCoreHarness* h : {&used, &fresh})
    {
        // The full amount uses every section of the cascade, so a section left out of the reset
        // would still ring in the impulse response.
        h->Set(kShiftAmount, 100);
        h->Set(kShiftFreq, 500);
        h->Apply();
    }
    used.Run(512, [](int32_t, int32_t i) { return float(0.8 * std::sin(0.05 * i)); });
    used.core.Reset();
    fresh.core.Reset();
    auto impulse = [](int32_t c, int32_t i) { return c == 0 && i == 0 ? 1.0f : 0.0f; };
    // The comparison is exact. A remainder of the sine too small for a tolerance would still be
    // found.
    EXPECT_EQ(used.Run(256, impulse), fresh.Run(256, impulse));
}

TEST(FulminorCoreProcessing, ShiftAmountTwoIsOneSecondOrderAllpass)
{
    CCoreHarness h(1, 44100);
    h.Set(kShiftAmount, 2);
    h.Set(kShiftFreq, 3000);
    h.Apply();
    const double w = 2 * M_PI * 3000 / 44100;
    const double r = std::sin(w) * std::sin(M_PI / 4);
    // The feedback coefficients a1 and a2 already carry their sign, so the recursion below adds
    // them. The feedforward coefficient of x2 is 1, which is why x2 appears there without a
    // factor.
    const double b0 = (1 - r) / (1 + r), b1 = -2 * std::cos(w) / (1 + r), a1 = 2 * std::cos(w) / (1 + r),
                 a2 = -(1 - r) / (1 + r);
    const auto out = h.Run(64, [](int32_t c, int32_t i) { return c == 0 && i == 0 ? 1.0f : 0.0f; });
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, energy = 0;
    for (int32_t i = 0; i < 64; ++i)
    {
        const double x = i == 0 ? 1 : 0;
        const double y = b0 * x + b1 * x1 + x2 + a1 * y1 + a2 * y2;
        // The older values have to move first: x2 takes x1 before x1 takes the new input, and
        // likewise for y.
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        EXPECT_NEAR(out[0][i], y, 1e-6) << i;
        energy += double(out[0][i]) * out[0][i];
    }
    // The sum ends after 64 frames, so the tolerance has to leave room for the rest of the impulse
    // response.
    EXPECT_NEAR(energy, 1.0, 1e-2);  // an allpass keeps the energy of the impulse
}

TEST(FulminorCoreProcessing, ShiftAmountGlideFadesSectionsInAndOut)
{
    CCoreHarness h(1, 48000);
    h.Set(kShiftAmount, 3.5);
    h.Set(kShiftFreq, 500);
    h.Apply();
    const auto& cascade = h.core.GetPhaseShifter();
    // Amounts 3 and 4 use one first-order plus one second-order section, and two second-order
    // sections. Halfway between them, at 3.5, the second section is already there with a mix of
    // 0.5 while the first-order section is half faded out.
    EXPECT_EQ(cascade.sections.GetSize(), 2);
    EXPECT_DOUBLE_EQ(cascade.lastSectionMix, 0.5);
    EXPECT_DOUBLE_EQ(cascade.firstOrderMix, 0.5);
    h.Set(kShiftAmount, 2.25);
    h.Apply();
    // Between 2 and 3 the single second-order section is complete and nothing is fading in the
    // cascade of sections, so the fraction of 2.25 goes to the first-order section alone: a mix of
    // 0.25.
    EXPECT_EQ(cascade.sections.GetSize(), 1);
    EXPECT_TRUE(cascade.odd);
    EXPECT_EQ(cascade.lastSectionMix, 0);
    EXPECT_DOUBLE_EQ(cascade.firstOrderMix, 0.25);
    h.Set(kShiftAmount, 0);
    h.Apply();
    EXPECT_EQ(cascade.sections.GetSize(), 0);
    EXPECT_EQ(cascade.firstOrderMix, 0);
}

TEST(FulminorCoreProcessing, ShiftFrequencyAboveHalfTheSampleRateStaysStable)
{
    CCoreHarness h(1, 22050);
    h.Set(kShiftAmount, 5);
    // Half the sample rate is 11025 Hz, so this setting, although within the parameter's range,
    // lies above what the filters can represent.
    h.Set(kShiftFreq, 22000);
    h.Apply();
    std::vector<std::vector<float>> out;
    // Each block replaces the previous result, so the last of 10240 frames are the ones checked.
    // An unstable filter would have had time to grow far beyond the bound of 4.
    for (int32_t block = 0; block < 20; ++block)
        out = h.Run(512, [](int32_t c, int32_t i) { return c == 0 ? float(std::sin(0.3 * i)) : 0.0f; });
    for (float v : out[0])
        ASSERT_LT(std::fabs(v), 4.0f);
}

TEST(FulminorCoreProcessing, DriveGlidesMultiplicativelyAndEndsOnTheTarget)
{
    CCoreHarness h(1, 48000);
    h.Set(kXPlusDown, 0.5);
    h.Set(kYPlusDown, 0.25);
    h.Apply();
    // Below the lower break point the curve is 0.25 / (0.5 d) x for drive factor d.
    h.Set(kDrive, 1);
    // Set() leaves the change pending, so this block performs the glide from drive 0 to drive 1.
    // Calling Apply() first would end it before the measurement.
    const int32_t frames = 64;
    const auto out = h.Run(frames, [](int32_t c, int32_t) { return c == 0 ? 0.1f : 0.0f; });
    for (int32_t i = 0; i < frames; i += 9)
    {
        // The glide is linear in decibels, so the factor is multiplied by the same amount in every
        // frame. Frame 0 still has the old factor 1 and gives 0.05; frame 63 is at about -5.9 dB
        // and gives about 0.0987. The input of 0.1 stays below the moving break point, which ends
        // near 0.25.
        const double d = FunctionsLibrary::FromdB(-6.0 * i / frames);
        EXPECT_NEAR(out[0][i], 0.05 / d, 1e-6) << i;
    }
    // Equality is asked for because the block has to finish on the target itself. The product of
    // 64 rounded steps alone may miss it slightly.
    EXPECT_EQ(h.core.GetCookedValue(0, kDrive), FunctionsLibrary::FromdB(-6.0));
    EXPECT_EQ(h.core.GetTransferFunction().GetResponseCurve().GetPositive().GetXDown(),
              0.5 * FunctionsLibrary::FromdB(-6.0));
}

TEST(FulminorCoreProcessing, SecondOrderStepsAreUsedAndFurtherOnesIgnored)
{
    CCoreHarness h(1, 48000);
    h.Set(kXPlusDown, 0.5);
    h.Set(kYPlusDown, 0.25);
    h.Apply();
    // A hand-made block: Y+ Down glides with first-order step a and second-order step b; a third record
    // finds no room.
    const int32_t frames = 16;
    const double a = 0.01, b = 0.002;
    // The target is where the steps lead after 16 frames: 0.25 + 0.16 + 0.002 * 136 = 0.682.
    h.variations.GetNext().SetParam(kYPlusDown, 0.25 + frames * a + b * frames * (frames + 1) / 2);
    // The variations are computed first so that the record is in the state Process() expects; the
    // list of steps is then overwritten by hand.
    h.variations.ComputeVariations(frames);
    auto& records = h.variations.GetVariationsList(kInputParams);
    records.SetCount(3, true);
    for (int32_t r = 0; r < 3; ++r)
    {
        // Each record needs a value for all 29 parameters, and the zeros keep every other
        // parameter still.
        records.GetItem(r).SetCount(29);
        for (int32_t i = 0; i < 29; ++i)
            records.GetItem(r).SetValue(i, 0);
    }
    records.GetItem(0).SetValue(kYPlusDown, a);
    records.GetItem(1).SetValue(kYPlusDown, b);
    // A step of 0.5 per frame would be far outside the tolerance if the third record were used.
    records.GetItem(2).SetValue(kYPlusDown, 0.5);

    CDynamicAudioStreams in(2), out(1);
    for (int32_t c = 0; c < 2; ++c)
    {
        in.GetItem(c).SetLength(frames);
        for (int32_t i = 0; i < frames; ++i)
            in.GetItem(c).GetData()[i] = c == 0 ? 0.1f : 0.0f;
    }
    out.GetItem(0).SetLength(frames);
    CProcessBlock block;
    block.inputs = &in;
    block.outputs = &out;
    block.framesCount = frames;
    block.variations = &h.variations;
    h.core.Process(block);
    for (int32_t k = 0; k < frames; ++k)
    {
        // The second-order step is added to the first-order one before that is added to the value,
        // which gives the sum k * (k + 1) / 2. After one step y is 0.25 + 0.01 + 0.002 = 0.262,
        // after two it is 0.276, and the output for k = 2 is 0.1 * 0.276 / 0.5 = 0.0552.
        const double y = 0.25 + k * a + b * k * (k + 1) / 2.0;  // after k steps
        EXPECT_NEAR(out.Get(0).GetConstData()[k], 0.1 * y / 0.5, 1e-6) << k;
    }
}

TEST(FulminorCoreProcessing, DryPathMatchesTheOversamplingFiltersAtMixZero)
{
    CCoreHarness h(2, 48000);
    h.Set(kOversample, 2);
    h.Set(kMix, 0);
    // The bent curve makes the wet signal clearly different, so any part of it in the output would
    // break the exact comparison.
    h.Set(kXPlusDown, 0.1);
    h.Set(kYPlusDown, 0.7);
    h.Apply();
    h.core.Reset();

    Tarsk::Audio::DSP::Algorithm::OversamplerProc reference(2, 2);
    reference.SetChannels(2);
    reference.SetType(2, 3, true);
    reference.Reset();
    // The callback is where a shaper would work on the oversampled values. Doing nothing there
    // leaves the pure effect of the filters, which the dry signal goes through as well.
    auto nothing = [](double&) {};
    auto input = [](int32_t c, int32_t i) { return float(0.8 * std::sin(0.05 * i + c)); };
    const auto out = h.Run(300, input);
    for (int32_t i = 0; i < 300; ++i)
        for (int32_t c = 0; c < 2; ++c)
        {
            // Process() replaces x in place, and the filter states are kept per channel, so the
            // frames of each channel have to arrive in order.
            double x = input(c, i);
            reference.Process(x, c, 2, nothing);
            // The reference goes through the same conversion to float as the core's output, so the
            // two can be compared for equality.
            ASSERT_EQ(out[c][i], ToOutputSample(x)) << c << " " << i;
        }
}

TEST(FulminorCoreProcessing, ConstantSettlesToItselfThroughOversampling)
{
    for (int32_t stages : {1, 2})
    {
        CCoreHarness h(2, 44100);
        h.Set(kOversample, stages);
        h.Apply();
        std::vector<std::vector<float>> out;
        // The filters need time to settle after the step from silence to 0.5, so just the last of
        // 4096 frames is checked. It shows that the up and down filters together have a gain of 1
        // for a constant.
        for (int32_t block = 0; block < 8; ++block)
            out = h.Run(512, [](int32_t c, int32_t) { return c < 2 ? 0.5f : 0.0f; });
        EXPECT_NEAR(out[0].back(), 0.5f, 1e-6) << stages;
        EXPECT_NEAR(out[1].back(), 0.5f, 1e-6) << stages;
    }
}

TEST(FulminorCoreProcessing, OversamplingReducesAliasing)
{
    // A hard clip of a high sine: the 4x shaper leaves less energy away from the harmonics than 1x.
    auto aliasEnergy = [](int32_t stages) {
        // Each measurement gets a new core, so no filter state is carried over from one stage
        // count to the next.
        CCoreHarness h(1, 48000);
        h.Set(kOversample, stages);
        h.Set(kXPlusDown, 0.2);
        h.Set(kYPlusDown, 0.2);
        h.Set(kXPlusUp, 0.3);
        h.Set(kYPlusUp, 0.5);
        h.Set(kYPlusMax, 0.5);
        h.Apply();
        // The frequency is in cycles per sample and is used for the signal alone.
        const double f = 7001.0 / 48000;
        std::vector<float> signal;
        for (int32_t block = 0; block < 8; ++block)
        {
            // The phase runs on across the blocks through block * 1024 + i. A restart in each
            // block would add clicks whose energy hides the alias.
            const auto out = h.Run(1024, [&](int32_t c, int32_t i) {
                return c == 0 ? float(0.9 * std::sin(2 * M_PI * f * (block * 1024 + i))) : 0.0f;
            });
            // The first four blocks are left out while the filters settle, which keeps 4096 frames
            // for the measurement.
            if (block >= 4)
                signal.insert(signal.end(), out[0].begin(), out[0].end());
        }
        // Energy where the 7th harmonic folds back: 7 x 7001 - 48000 = 1007 Hz.
        double re = 0, im = 0;
        for (size_t n = 0; n < signal.size(); ++n)
        {
            // This is one bin of a Fourier transform at 1007 Hz. The sum of both squares does not
            // depend on the phase of the alias, so it does not matter at which frame the measured
            // part starts.
            re += signal[n] * std::cos(2 * M_PI * 1007.0 / 48000 * n);
            im += signal[n] * std::sin(2 * M_PI * 1007.0 / 48000 * n);
        }
        return re * re + im * im;
    };
    const double none = aliasEnergy(0);
    // The values are energies, so a factor of 0.1 asks for at least 10 dB less alias.
    EXPECT_LT(aliasEnergy(1), 0.1 * none);
    EXPECT_LT(aliasEnergy(2), 0.1 * none);
}

TEST(FulminorCoreProcessing, BlocksWithoutEnoughStreamsWriteNothingButKeepTheNewValues)
{
    CCoreHarness h(2, 48000);
    // A stereo core needs four inputs, and three are given: the second side-chain channel is
    // missing.
    CDynamicAudioStreams in(3), out(2);
    for (int32_t c = 0; c < 3; ++c)
        in.GetItem(c).SetLength(8);
    for (int32_t c = 0; c < 2; ++c)
    {
        out.GetItem(c).SetLength(8);
        // The outputs are filled with a value that processing would not give for silent inputs, so
        // both a written result and a cleared buffer would be noticed.
        for (int32_t i = 0; i < 8; ++i)
            out.GetItem(c).GetData()[i] = 7;
    }
    h.Set(kMix, 25);
    h.variations.ComputeVariations(8);
    CProcessBlock block;
    block.inputs = &in;
    block.outputs = &out;
    block.framesCount = 8;
    block.variations = &h.variations;
    h.core.Process(block);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_EQ(out.Get(c).GetConstData()[i], 7.0f);
    // The mix of 25 % has been taken over although no audio was written, so the next complete
    // block starts from the new settings and not from the old ones.
    EXPECT_DOUBLE_EQ(h.core.GetCookedValue(0, kMix), 0.25);
}

TEST(FulminorCoreProcessing, DecimationHoldsSamples)
{
    CCoreHarness h(1, 48000);
    h.Set(kDecimation, 2);
    h.Apply();
    // Apply() has already run one frame through the decimator, so the reset brings the hold back
    // to its starting point. Without it the pairs checked below could shift.
    h.core.Reset();
    // The ramp gives every frame a different value, so two equal neighbours can come only from
    // holding.
    const auto out = h.Run(64, [](int32_t c, int32_t i) { return c == 0 ? float(i + 1) / 64 : 0.0f; });
    EXPECT_EQ(out[0][0], 1.0f / 64);
    EXPECT_EQ(out[0][1], 2.0f / 64);
    EXPECT_EQ(out[0][2], 3.0f / 64);
    // After the first three frames the pairs start at odd positions: 3 with 4, 5 with 6, up to 61
    // with 62. The bound keeps i + 1 within the 64 frames.
    for (int32_t i = 3; i + 1 < 64; i += 2)
        EXPECT_EQ(out[0][i], out[0][i + 1]) << i;
}

// ---- Outputs --------------------------------------------------------------------------------------------------

TEST(FulminorCoreOutputs, ConstantInputFillsOneHistogramBin)
{
    CCoreHarness h(2, 48000);
    // Publishing before any audio covers the empty histogram, whose peak is 0. The curves have to
    // read 0 and not the result of dividing by that peak.
    h.core.UpdateOutputs();
    h.core.UpdateOutputObjects();
    const auto& curves = h.core.GetOutputCurves();
    for (double x : {-1.0, -0.3, 0.0, 0.5, 1.0})
    {
        EXPECT_EQ(curves.GetValue(kInputValuesCurve).Evaluate(x), 0.0);
        EXPECT_EQ(curves.GetValue(kOutputValuesCurve).Evaluate(x), 0.0);
    }

    h.Run(1000, [](int32_t c, int32_t) { return c < 2 ? 0.5f : 0.0f; });
    const float* bins = h.core.GetInputHistogram().GetTable().GetValues();
    for (int32_t b = 0; b < 151; ++b)
    {
        // Both channels are counted together, which gives 2 * 1000 = 2000 values. The input 0.5
        // lies three quarters of the way from -1 to 1, which falls into bin 113 of the 151.
        EXPECT_EQ(bins[b], b == 113 ? 2000.0f : 0.0f) << b;
    }
    h.core.UpdateOutputs();
    h.core.UpdateOutputObjects();
    // Marks stay until somebody clears them. The response curves have not changed between the two
    // publications, but they still carry the mark of the first one.
    for (int32_t i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(h.core.GetOutputCurvesDirtyFlags().Get(i).IsDirty());
    }
    // The peak is 1 up to the single-precision display scale.
    EXPECT_NEAR(curves.GetValue(kInputValuesCurve).Evaluate(0.5), 1.0, 1e-6);
    // A bin is about 0.013 wide, so 0.45 lies several bins away from the filled one and shows that
    // the peak is not smeared.
    EXPECT_EQ(curves.GetValue(kInputValuesCurve).Evaluate(0.45), 0.0);
    EXPECT_NEAR(curves.GetValue(kOutputValuesCurve).Evaluate(0.5), 1.0, 1e-6);
    // Clones of the published curves are independent of later processing.
    std::unique_ptr<Tarsk::Math::IFunction> clone(curves.GetValue(kInputValuesCurve).Clone());
    // The window is 0.2 s of both channels, 0.2 * 48000 * 2 = 19200 values. This run brings 20000,
    // so every 0.5 has left the histogram and just the clone still shows it.
    h.Run(10000, [](int32_t c, int32_t) { return c < 2 ? -0.5f : 0.0f; });
    h.core.UpdateOutputs();
    h.core.UpdateOutputObjects();
    EXPECT_NEAR(clone->Evaluate(0.5), 1.0, 1e-6);
    EXPECT_NEAR(curves.GetValue(kInputValuesCurve).Evaluate(-0.5), 1.0, 1e-6);
    EXPECT_EQ(curves.GetValue(kInputValuesCurve).Evaluate(0.5), 0.0);
}

// A publication marks only the curves that show something else since the last one: at rest (silence, past
// the histograms' window and the waveform's length) none; a sound marks the histograms and the waveform, a
// setting of the curve the response curves.
TEST(FulminorCoreOutputs, OnlyCurvesThatShowSomethingNewAreMarked)
{
    CCoreHarness h(2, 1000);  // windows of 0.2 s: 400 values, a waveform of 200 frames
    // Each call publishes, notes the marks and clears them, so its result tells what changed since
    // the call before. The order matters: clearing before reading would lose the marks.
    auto publish = [&h] {
        h.core.UpdateOutputs();
        h.core.UpdateOutputObjects();
        std::vector<bool> marked;
        for (int32_t i = 0; i < h.core.GetOutputCurvesDirtyFlags().GetCount(); ++i)
        {
            marked.push_back(h.core.GetOutputCurvesDirtyFlags().Get(i).IsDirty());
            h.core.GetOutputCurvesDirtyFlags().Get(i).Clear();
        }
        return marked;
    };
    auto silence = [](int32_t, int32_t) { return 0.0f; };
    const std::vector<bool> all(5, true), none(5, false);
    EXPECT_EQ(publish(), all);  // the first publication marks every curve
    // The 300 frames bring 600 values for a window of 400 and pass the 200 frames of the waveform,
    // so afterwards both hold nothing but silence. This publication still reports the change from
    // empty to silent histograms, and its result is dropped.
    h.Run(300, silence);
    publish();
    h.Run(300, silence);
    EXPECT_EQ(publish(), none);
    h.Run(250, silence);
    EXPECT_EQ(publish(), none);  // the waveform moved on, over zeros only

    // The samples step through seven values from 0 to 1.8. No setting changes, so the two response
    // curves must stay unmarked although audio has run.
    h.Run(50, [](int32_t c, int32_t i) { return c < 2 ? 0.3f * float(i % 7) : 0.0f; });
    std::vector<bool> marked = publish();
    EXPECT_TRUE(marked[kInputWaveformCurve]);
    EXPECT_TRUE(marked[kInputValuesCurve]);
    EXPECT_TRUE(marked[kOutputValuesCurve]);
    EXPECT_FALSE(marked[kResponseCurve]);
    EXPECT_FALSE(marked[kFullResponseCurve]);

    // The lower point moves off the diagonal to (0.4, 0.2), which changes the display response and
    // the transfer function alike.
    h.Set(kXPlusDown, 0.4);
    h.Set(kYPlusDown, 0.2);
    h.Apply();
    marked = publish();
    EXPECT_TRUE(marked[kResponseCurve]);
    EXPECT_TRUE(marked[kFullResponseCurve]);
    // The curves that changed read their new shapes.
    EXPECT_NEAR(h.core.GetOutputCurves().GetValue(kResponseCurve).Evaluate(0.4), 0.2, 1e-12);
}

TEST(FulminorCoreOutputs, HistogramCountsTheLastWindowOfValues)
{
    CCoreHarness h(1, 1000);  // window: 0.2 s of one channel = 200 values
    EXPECT_EQ(h.core.GetInputHistogram().GetWindow(), 200);
    // The ring has room for the next power of two above the window of 200.
    EXPECT_EQ(h.core.GetInputHistogram().GetRingCapacity(), 256);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(-1.5f, 1.5f);
    // Five blocks of 97 bring 485 values, so both the window and the ring have wrapped. As 97 does
    // not divide 200, the window starts in the middle of a block.
    for (int32_t block = 0; block < 5; ++block)
        h.Run(97, [&](int32_t, int32_t) { return uniform(random); });
    double sum = 0;
    const float* bins = h.core.GetInputHistogram().GetTable().GetValues();
    for (int32_t b = 0; b < 151; ++b)
        sum += bins[b];
    // Whole numbers of this size are exact in a float, so the sum must be exactly the window: each
    // new value has to push out exactly one old one.
    EXPECT_EQ(sum, 200);
    // Values beyond the range count in the outer bins, NaN in bin 0.
    h.core.Reset();
    // The pointer to the bins was fetched before the reset and is still used below, so the table
    // has to keep its storage. Of the three values, 3 goes to the last bin, while -3 and the NaN
    // meet in bin 0.
    h.Run(3, [](int32_t c, int32_t i) {
        return c == 1 ? 0.0f : (i == 0 ? 3.0f : (i == 1 ? -3.0f : std::nanf("")));
    });
    EXPECT_EQ(bins[150], 1.0f);
    EXPECT_EQ(bins[0], 2.0f);
}

TEST(FulminorCoreOutputs, WaveformHoldsTheLastFifthOfASecond)
{
    CCoreHarness h(2, 1000);  // 200 frames
    EXPECT_EQ(h.core.GetWaveform().GetCount(), 200);
    // Of 250 frames the first 50 are overwritten in a waveform of 200. Each frame carries its own
    // number divided by 1000, the same on both channels, so a value read from the curve tells
    // which frame it came from: x = -0.1 is frame 250 - 100 = 150.
    h.Run(250, [](int32_t c, int32_t i) { return c < 2 ? float(i) / 1000 : 0.0f; });
    h.core.UpdateOutputs();
    h.core.UpdateOutputObjects();
    const auto& waveform = h.core.GetOutputCurves().GetValue(kInputWaveformCurve);
    // Oldest at -0.2 (the average of both channels: frame 50), newest just before 0 (frame 249).
    EXPECT_NEAR(waveform.Evaluate(-0.2), 0.050, 1e-6);
    EXPECT_NEAR(waveform.Evaluate(-0.1), 0.150, 1e-6);
    EXPECT_NEAR(waveform.Evaluate(-0.001), 0.249, 1e-6);
}

TEST(FulminorCoreOutputs, MetersAndShapeMixChangeWithoutAudio)
{
    CCoreHarness h(1, 48000);
    h.Set(kDynAttack, 0);
    h.Apply();
    h.Run(1, [](int32_t c, int32_t) { return c == 1 ? 1.7f : 0.0f; });
    h.core.UpdateOutputs();
    // The side-chain level of 1.7 is above full scale, and the meter stops at 100. The second
    // meter is at 100 because Dyn Range 0 leaves the amount to Shape Mix, which defaults to 100 %.
    EXPECT_EQ(h.core.GetPrivateOutputParamsValues().GetValue(kDynLevel), 100);
    EXPECT_EQ(h.core.GetPrivateOutputParamsValues().GetValue(kDistLevel), 100);

    // "Shape Mix" changes while no audio runs: the next refresh shows the new amount.
    CParamsValues values(29);
    // OnInputsChanged() ignores a set that has not all 29 values, so the set is filled from the
    // defaults first.
    for (int32_t i = 0; i < 29; ++i)
        values.SetValue(i, h.core.GetInputParamsInfo().Get(i).GetDefault());
    values.SetValue(kDynAttack, 0);
    values.SetValue(kShapeMix, 50);
    h.core.OnInputsChanged(values);
    // The change is only noted here; UpdateOutputs() picks it up and clears the note, which is how
    // the amount can follow the setting without a call to Process().
    EXPECT_TRUE(h.core.IsShapeMixChanged());
    h.core.UpdateOutputs();
    EXPECT_FALSE(h.core.IsShapeMixChanged());
    EXPECT_EQ(h.core.GetPrivateOutputParamsValues().GetValue(kDistLevel), 50);
    EXPECT_EQ(h.core.GetTransferFunction().exponent, 0.5);
    // The curve is still the straight default, and a mix of the input with a straight curve gives
    // the input for any amount, so 0.25 must come back unchanged.
    EXPECT_NEAR(h.core.GetOutputCurves().GetValue(kFullResponseCurve).Evaluate(0.25), 0.25, 1e-15);
}

TEST(FulminorCoreOutputs, ClonesTakeSettingsButNoHistory)
{
    CCoreHarness h(2, 48000);
    h.Set(kOversample, 1);
    h.Set(kBitDepth, 4);
    h.Apply();
    // These frames give the original a history in its histograms and filters that the clone must
    // not take along.
    h.Run(500, [](int32_t c, int32_t) { return c < 2 ? 0.25f : 0.0f; });
    std::unique_ptr<IFilter> clone(h.core.Clone());
    // The cast to a reference throws if the clone is of another type, which ends the test here and
    // not in a later access.
    auto& copy = dynamic_cast<CFulminorCore&>(*clone);
    EXPECT_EQ(copy.GetInputParamsInfo().GetCount(), 29);
    // Four bits give 2^3 = 8 steps, which shows that the clone has the derived value and not just
    // the setting.
    EXPECT_EQ(copy.GetTransferFunction().maxValue, 8);
    EXPECT_EQ(copy.GetWetOversampler().GetActiveStages(), 1);
    // The window is 0 because it depends on the sample rate, which a clone receives through
    // Initialize(). The 151 bins do not depend on it and are there at once.
    EXPECT_EQ(copy.GetInputHistogram().GetWindow(), 0);
    EXPECT_EQ(copy.GetInputHistogram().GetCount(), 151);
    // The clone's curve list has to refer to the clone's own transfer function. A pointer copied
    // from the original would show the wrong core and would dangle once the original is gone.
    EXPECT_EQ(&copy.GetOutputCurves().GetValue(kFullResponseCurve),
              static_cast<const Tarsk::Math::IFunction*>(&copy.GetTransferFunction()));

    // Prepared and given its inputs, the copy processes like the original.
    copy.Initialize(CFilterInitConfig(), 48000);
    CFilterPropertiesVariations variations;
    variations.Reset(copy, 1);
    // The record of the copy starts with the defaults, so the two changed settings are entered
    // again before SetInputs() hands over the complete set.
    variations.GetCurrent().SetParam(kOversample, 1);
    variations.GetCurrent().SetParam(kBitDepth, 4);
    copy.SetInputs(variations.GetCurrentProperties());
    // Both cores are reset so that the 500 frames of the original do not count; from here on just
    // the settings can make a difference.
    h.core.Reset();
    copy.Reset();
    CDynamicAudioStreams in(4), outA(2), outB(2);
    for (int32_t c = 0; c < 4; ++c)
    {
        in.GetItem(c).SetLength(64);
        for (int32_t i = 0; i < 64; ++i)
            in.GetItem(c).GetData()[i] = float(std::sin(0.2 * i + c));
    }
    for (CDynamicAudioStreams* out : {&outA, &outB})
        for (int32_t c = 0; c < 2; ++c)
            out->GetItem(c).SetLength(64);
    // The block carries no variations, so each core uses the settings it already holds. The same
    // block serves both cores, with only the outputs exchanged.
    CProcessBlock block;
    block.inputs = &in;
    block.framesCount = 64;
    block.outputs = &outA;
    h.core.Process(block);
    block.outputs = &outB;
    copy.Process(block);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 64; ++i)
            ASSERT_EQ(outA.Get(c).GetConstData()[i], outB.Get(c).GetConstData()[i]);
}

TEST(FulminorCoreOutputs, ProcessingAndPublishingAllocateNothing)
{
    CCoreHarness h(2, 48000);
    // The streams are set up by hand, since CCoreHarness::Run() creates streams and vectors of its
    // own and its allocations would be counted.
    CDynamicAudioStreams in(4), out(2);
    for (int32_t c = 0; c < 4; ++c)
    {
        in.GetItem(c).SetLength(256);
        for (int32_t i = 0; i < 256; ++i)
            in.GetItem(c).GetData()[i] = float(0.7 * std::sin(0.01 * i * (c + 1)));
    }
    for (int32_t c = 0; c < 2; ++c)
        out.GetItem(c).SetLength(256);
    CProcessBlock block;
    block.inputs = &in;
    block.outputs = &out;
    block.framesCount = 256;
    block.variations = &h.variations;
    // The rows jump between small and large stage counts. The shift amount goes from 7.5 to 100,
    // so a cascade that grew its storage on demand would be caught in the second row.
    const double settings[][6] = {
        // Oversample, Shift Amount, Drive, Decimation, Anti Alias, Bit Depth
        {2, 7.5, 3, 3, 2, 8}, {0, 100, 0, 8, 6, 32}, {1, 0, 11, 0, 0, 1}, {2, 33, 5, 1, 0, 12},
    };
    // One publication runs before the counter is created, so the count covers repeated publishing
    // and not the first time.
    h.core.UpdateOutputs();
    h.core.UpdateOutputObjects();
    TarskTest::CAllocationCounter counter;
    for (const auto& s : settings)
    {
        h.Set(kOversample, s[0]);
        h.Set(kShiftAmount, s[1]);
        h.Set(kDrive, s[2]);
        h.Set(kDecimation, s[3]);
        h.Set(kAntiAlias, s[4]);
        h.Set(kBitDepth, s[5]);
        h.Set(kDynRange, 50);
        h.variations.ComputeVariations(256);
        // Each row is processed twice: first with the glide to the new settings, then with the
        // changes applied and nothing pending. The two cases may take different paths through the
        // core, and neither may allocate.
        h.core.Process(block);
        h.variations.ApplyPendingChanges();
        h.core.Process(block);
        h.core.UpdateOutputs();
        h.core.UpdateOutputObjects();
    }
    EXPECT_EQ(counter.GetCount(), 0);
}

}  // namespace
