// The stereo effect's output compared with a stored rendering, sample by sample: at its defaults at every
// oversampling, with every stage, with a busy core, with settings moving in every block, and with a band
// leaving 0 dB after a stretch at 0 dB. The rendering holds float samples; set TARSK_WRITE_RENDER_REFERENCE
// to write it again from the current code (only when a change of sound is intended).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/DynamicAudioStream.h"
#include "dsp/FilterPropertiesVariations.h"
#include "dsp/ProcessInfo.h"
#include "effect/Fulminor.h"

namespace
{

using namespace Tarsk::Audio::DSP;
using PluginsFilters::CStereoFulminor;

// Frames per block. With 24 blocks and two output channels a single render appends 2 * 24 * 512 =
// 24576 floats, and the nine renders of RenderAll make 221184. Changing this or kBlocks changes
// that total, so the stored rendering must be written again.
constexpr int32_t kFrames = 512;
constexpr int32_t kBlocks = 24;
constexpr int32_t kRenderPostOffset = 53;
constexpr int32_t kRenderOversample = 41;

typedef std::vector<std::pair<int32_t, double>> TSettings;

const TSettings& EveryStage()
{
    static const TSettings settings = [] {
        // Pairs of input position and value. Side chain source 3 is taken, gate ratio 4 and
        // compressor ratio 0.5 leave their neutral 1, and input 43 is the shift amount.
        TSettings s = {{1, 3}, {2, -40}, {3, 4}, {6, -18}, {7, 0.5}, {43, 100}};
        const std::pair<int32_t, double> bands[] = {{13, 2},  {15, 3},    {18, 4}, {21, -3}, {24, 2},
                                                    {26, -2}, {27, 9000}, {28, 3}, {30, 20}, {32, 1}};
        for (const auto& band : bands)
        {
            s.push_back(band);
            // The post-distortion twin gets the same value: 13 + 53 = 66 is the post low-cut
            // slope.
            s.push_back({band.first + kRenderPostOffset, band.second});
        }
        return s;
    }();
    return settings;
}

const TSettings& BusyCore()
{
    // Applied on top of EveryStage. Input 54 at 0 turns the symmetric mode off, and input 57 at 12
    // lowers the bit depth from its default of 32.
    static const TSettings settings = {
        {34, 60}, {39, 10}, {40, 80}, {42, 800}, {44, 0.2}, {45, 0.4}, {46, 0.6}, {47, 0.8},
        {54, 0},  {55, 40}, {56, 20}, {57, 12},  {59, 3},   {60, 1},   {61, 3},   {62, 80},
    };
    return settings;
}

// Renders kBlocks blocks of a noise-and-sine mix; `perBlock` may change inputs before each block.
class CRender
{
public:
    CRender() : fx(new CStereoFulminor())
    {
        CFilterInitConfig config;
        config.maxBlockSize = kFrames;
        fx->Initialize(config, 48000);
        variations.Reset(*fx, 1);
        variations.ApplyPendingChanges();
        const IIOConfiguration& current = fx->GetCurrentIOConfiguration();
        // The counts come from the configuration chosen by Initialize, so side-chain inputs get
        // streams as well.
        in.SetCount(current.GetInputsInfo().GetCount(), true);
        out.SetCount(current.GetOutputsInfo().GetCount(), true);
        SetStreamsLength(in, kFrames);
        SetStreamsLength(out, kFrames);
    }

    // Writes to the pending record. Render hands it to the effect with the next block.
    void Set(int32_t input, double value) { variations.GetNext().SetParam(input, value); }
    void Set(const TSettings& settings)
    {
        for (const auto& s : settings)
            Set(s.first, s.second);
    }

    template <class F>
    void Render(std::vector<float>& into, F perBlock)
    {
        // The seed restarts with every call, so each render hears the same input and differs from
        // the others only through its settings.
        uint32_t seed = 7;
        for (int32_t b = 0; b < kBlocks; ++b)
        {
            perBlock(b);
            for (int32_t c = 0; c < in.GetCount(); ++c)
            {
                float* data = in.GetItem(c).GetData();
                for (int32_t i = 0; i < kFrames; ++i)
                {
                    // Unsigned arithmetic wraps modulo 2^32. Read as signed and divided by 2^31,
                    // the result lies in [-1, 1). The seed runs on from channel to channel, so the
                    // channels get different noise.
                    seed = seed * 1664525u + 1013904223u;
                    const double noise = double(int32_t(seed)) / 2147483648.0;
                    // The phase counts frames from the start of the render, which keeps the sine
                    // continuous over block edges. The channel number shifts it by one radian per
                    // channel.
                    data[i] = float(0.3 * noise + 0.4 * std::sin(0.021 * (b * kFrames + i) + c));
                }
            }
            // Asked before ApplyPendingChanges below, and kept, because both the variations
            // pointer and the later commit depend on the same answer.
            const bool changed = variations.GetNext().HasParamChanges();
            if (changed)
                variations.ComputeVariations(kFrames);
            CProcessBlock block;
            block.inputs = &in;
            block.outputs = &out;
            block.framesCount = kFrames;
            if (changed)
                block.variations = &variations;
            fx->Process(block);
            if (changed)
                variations.ApplyPendingChanges();
            // Samples are stored block by block, and within a block channel after channel. Index
            // 1536 is thus block 1, channel 1, frame 0, which helps to place the sample a failure
            // reports.
            for (int32_t c = 0; c < out.GetCount(); ++c)
                into.insert(into.end(), out.Get(c).GetConstData(), out.Get(c).GetConstData() + kFrames);
        }
    }

    std::unique_ptr<CStereoFulminor> fx;
    CFilterPropertiesVariations variations;
    CDynamicAudioStreams in;
    CDynamicAudioStreams out;
};

std::vector<float> RenderAll()
{
    std::vector<float> all;
    for (int32_t oversample = 0; oversample <= 2; ++oversample)
    {
        // A new effect per setting, so no filter or envelope state passes from one render to the
        // next. The order of the renders is part of the reference layout.
        CRender r;
        r.Set(kRenderOversample, oversample);
        r.Render(all, [](int32_t) {});
    }
    for (int32_t oversample = 0; oversample <= 2; ++oversample)
    {
        CRender r;
        r.Set(EveryStage());
        r.Set(kRenderOversample, oversample);
        r.Render(all, [](int32_t) {});
    }
    {
        CRender r;
        r.Set(EveryStage());
        r.Set(BusyCore());
        r.Set(kRenderOversample, 1);
        r.Render(all, [](int32_t) {});
    }
    {
        // Settings moving in every block.
        CRender r;
        r.Set(EveryStage());
        r.Render(all, [&r](int32_t b) {
            // Over blocks 0 to 23 this band gain falls from 4 to -2.9 dB, crossing 0 between
            // blocks 13 and 14.
            r.Set(18, 4 - 0.3 * b);
            r.Set(6, -18 + 0.5 * b);
            r.Set(43, 100 - 2 * b);
            r.Set(0, 0.25 * b);
        });
    }
    {
        // Bands at 0 dB for a stretch, then leaving it; a comb mix from 0; a compressor ratio leaving 1.
        CRender r;
        r.Render(all, [&r](int32_t b) {
            if (b == 8)
            {
                // Input 18 holds 6 dB from block 8 to block 19 and returns to 0 in block 20, so
                // the band is both entered and left.
                r.Set(18, 6);
                r.Set(15, -4);
                r.Set(18 + kRenderPostOffset, 3);
            }
            if (b == 12)
                r.Set(30, 15);
            if (b == 16)
            {
                r.Set(7, 0.5);
                r.Set(6, -20);
            }
            if (b == 20)
                r.Set(18, 0);
        });
    }
    return all;
}

// The macro has to be a string literal, since it is joined to the rest of the path by the
// preprocessor's literal concatenation.
const char* ReferencePath() { return TARSK_TEST_DATA_DIR "/effect/render-reference.f32"; }

TEST(FulminorRenderTest, OutputMatchesTheStoredRendering)
{
    const std::vector<float> rendered = RenderAll();
    // Presence alone counts, whatever the value. The run then ends as skipped, so writing a
    // reference does not show up as a passed comparison.
    if (std::getenv("TARSK_WRITE_RENDER_REFERENCE"))
    {
        FILE* file = std::fopen(ReferencePath(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(rendered.data(), sizeof(float), rendered.size(), file), rendered.size());
        std::fclose(file);
        GTEST_SKIP() << "reference written";
    }
    FILE* file = std::fopen(ReferencePath(), "rb");
    ASSERT_NE(file, nullptr) << ReferencePath();
    // One element more than needed, so that a file that is too long reads as size + 1 and fails
    // the count check below, just as a short one does.
    std::vector<float> reference(rendered.size() + 1);
    const size_t read = std::fread(reference.data(), sizeof(float), reference.size(), file);
    std::fclose(file);
    ASSERT_EQ(read, rendered.size());
    size_t worst = 0;
    double worstDifference = 0;
    for (size_t i = 0; i < rendered.size(); ++i)
    {
        // A NaN difference compares false with everything and would slip past the maximum, so
        // finiteness is asserted first.
        ASSERT_TRUE(std::isfinite(rendered[i])) << i;
        const double difference = std::fabs(double(rendered[i]) - double(reference[i]));
        if (difference > worstDifference)
        {
            worstDifference = difference;
            worst = i;
        }
    }
    EXPECT_LE(worstDifference, 1e-6) << "sample " << worst << " of " << rendered.size();
}

}  // namespace
