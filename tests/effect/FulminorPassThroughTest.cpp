// Bands at 0 dB and combs at a mix of 0 pass their input through. When a setting leaves the identity after a
// stretch in it, the stage must come back without a click: the output may jump no more than it does for the
// same change made to a stage that ran all along (one a hair away from the identity), and it renders what
// that stage renders.

#include <cmath>
#include <cstdint>
#include <memory>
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

constexpr int32_t kPassFrames = 256;
constexpr int32_t kPassBlocks = 40;
constexpr int32_t kChangeBlock = 24;

// Drives the stereo effect with a two-tone signal and records the left output.
class CPassThroughRender
{
public:
    CPassThroughRender() : m_fx(new CStereoFulminor())
    {
        CFilterInitConfig config;
        config.maxBlockSize = kPassFrames;
        m_fx->Initialize(config, 48000);
        m_variations.Reset(*m_fx, 1);
        m_variations.ApplyPendingChanges();
        const IIOConfiguration& current = m_fx->GetCurrentIOConfiguration();
        m_in.SetCount(current.GetInputsInfo().GetCount(), true);
        m_out.SetCount(current.GetOutputsInfo().GetCount(), true);
        SetStreamsLength(m_in, kPassFrames);
        SetStreamsLength(m_out, kPassFrames);
    }

    void Set(int32_t input, double value) { m_variations.GetNext().SetParam(input, value); }

    // Renders every block with `input` at `before`, then at `after` from block kChangeBlock on.
    std::vector<float> Render(int32_t input, double before, double after)
    {
        Set(input, before);
        std::vector<float> left;
        for (int32_t b = 0; b < kPassBlocks; ++b)
        {
            if (b == kChangeBlock)
                Set(input, after);
            for (int32_t c = 0; c < m_in.GetCount(); ++c)
            {
                float* data = m_in.GetItem(c).GetData();
                for (int32_t i = 0; i < kPassFrames; ++i)
                {
                    const double t = double(b * kPassFrames + i);
                    data[i] = float(0.3 * std::sin(0.004 * t + c));
                }
            }
            const bool changed = m_variations.GetNext().HasParamChanges();
            if (changed)
                m_variations.ComputeVariations(kPassFrames);
            CProcessBlock block;
            block.inputs = &m_in;
            block.outputs = &m_out;
            block.framesCount = kPassFrames;
            if (changed)
                block.variations = &m_variations;
            m_fx->Process(block);
            if (changed)
                m_variations.ApplyPendingChanges();
            left.insert(left.end(), m_out.Get(0).GetConstData(), m_out.Get(0).GetConstData() + kPassFrames);
        }
        return left;
    }

private:
    std::unique_ptr<CStereoFulminor> m_fx;
    CFilterPropertiesVariations m_variations;
    CDynamicAudioStreams m_in;
    CDynamicAudioStreams m_out;
};

// The largest second difference from the change on: a click is a kink in an otherwise smooth signal.
double LargestKinkAfterChange(const std::vector<float>& samples)
{
    double largest = 0;
    for (size_t i = size_t(kChangeBlock * kPassFrames); i < samples.size(); ++i)
    {
        const double kink = std::fabs(double(samples[i]) - 2.0 * samples[i - 1] + samples[i - 2]);
        largest = kink > largest ? kink : largest;
    }
    return largest;
}

struct CIdentityCase
{
    const char* name;
    int32_t input;
    double identity;      // the setting at which the stage is an identity
    double nearIdentity;  // a hair away: the stage runs all along
    double target;
};

TEST(FulminorPassThroughTest, LeavingTheIdentityClicksNoMoreThanTheSameChangeOfARunningStage)
{
    const int32_t post = 53;
    const CIdentityCase cases[] = {
        {"pre peak 1 gain", 18, 0.0, 1e-9, 6.0},
        {"pre low shelf gain", 15, 0.0, 1e-9, -8.0},
        {"pre high shelf gain", 26, 0.0, 1e-9, 9.0},
        {"post peak 2 gain", 21 + post, 0.0, 1e-9, -6.0},
        {"pre comb mix", 30, 0.0, 1e-9, 40.0},
    };
    for (const CIdentityCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<float> passed = CPassThroughRender().Render(c.input, c.identity, c.target);
        const std::vector<float> running = CPassThroughRender().Render(c.input, c.nearIdentity, c.target);
        ASSERT_EQ(passed.size(), running.size());
        for (float s : passed)
            ASSERT_TRUE(std::isfinite(s));
        const double passedKink = LargestKinkAfterChange(passed);
        const double runningKink = LargestKinkAfterChange(running);
        EXPECT_LE(passedKink, runningKink * 1.001 + 1e-6) << "passed through " << passedKink << ", running "
                                                          << runningKink;
        // A stage that came back at once renders what the stage that ran all along renders.
        double apart = 0;
        for (size_t i = 0; i < passed.size(); ++i)
            apart = std::fmax(apart, std::fabs(double(passed[i]) - running[i]));
        EXPECT_LT(apart, 1e-6);
    }
}

}  // namespace
