// The shaped envelope follower: a run processed in one go gives the amounts and the state of the same run
// processed sample by sample, to the bit.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "effect/ShapedEnvelopeProc.h"
#include "tests/support/BitPattern.h"

namespace
{

using Envelope = Tarsk::Audio::DSP::Algorithm::ShapedEnvelopeProc<double>;
using TarskTest::BitsOf;

// One row of follower settings. The rows include a ceiling equal to or below the threshold and a
// NaN range, where ordering tests and limits are easiest to get different between the two ways of
// processing.
struct CEnvelopeCase
{
    const char* name;
    double attack;
    double release;
    double attackShape;
    double releaseShape;
    int32_t hold;
    double range;
    double threshold;
    double ceiling;
    double largest;
};

// Levels that rise, fall, hold, cross the threshold and ceiling, and include values that are not finite.
std::vector<double> EnvelopeLevels()
{
    // The list has 174 levels: 150 from the sine product, which stay between 0 and 1, then two
    // that are not finite, 20 at or near zero, and finally 2 and 0.
    std::vector<double> levels;
    for (int32_t i = 0; i < 150; ++i)
        levels.push_back(0.5 + 0.5 * std::sin(0.09 * i) * std::sin(0.013 * i));
    levels.push_back(std::numeric_limits<double>::quiet_NaN());
    levels.push_back(std::numeric_limits<double>::infinity());
    // 1e-310 is a denormal, below the smallest normal double of about 2.2e-308, so flushing it to
    // zero on one path only could show up in the bits.
    for (int32_t i = 0; i < 20; ++i)
        levels.push_back(i % 3 == 0 ? 1e-310 : 0.0);
    levels.push_back(2.0);
    levels.push_back(0.0);
    return levels;
}

TEST(ShapedEnvelopeProc, RunMatchesSampleBySampleToTheBit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CEnvelopeCase cases[] = {
        {"defaults", 0.1, 0.01, 1, 1, 0, 0, 0, 1, 1},
        {"range and window", 0.3, 0.02, 1, 1, 0, 0.6, 0.2, 0.7, 0.8},
        {"shaped laws and hold", 0.05, 0.2, 0.5, 1.7, 5, 1, 0.1, 0.4, 0.5},
        {"ceiling below threshold", 0.5, 0.5, 1, 1, 2, 0.5, 0.8, 0.3, 1},
        {"empty window", 1, 1, 1, 1, 0, 0.7, 0.5, 0.5, 1},
        {"NaN settings", 0.2, 0.1, 1, 1, 0, nan, 0.1, 0.9, 1},
    };
    const std::vector<double> levels = EnvelopeLevels();
    for (const CEnvelopeCase& c : cases)
    {
        // A count of 63 splits the 174 levels into runs of 63, 63 and 48, so the state has to
        // carry over between calls. The last count takes everything in one call.
        for (int32_t count : {1, 2, 63, 64, int32_t(levels.size())})
        {
            SCOPED_TRACE(testing::Message() << c.name << ", runs of " << count);
            Envelope single;
            single.attackCoefficient = c.attack;
            single.releaseCoefficient = c.release;
            single.attackShape = c.attackShape;
            single.releaseShape = c.releaseShape;
            single.holdLength = c.hold;
            single.range = c.range;
            single.threshold = c.threshold;
            single.ceiling = c.ceiling;
            single.largestAmount = c.largest;
            // Copied before any sample is processed, so both followers start from the same
            // settings and state.
            Envelope run = single;

            std::vector<double> values = levels;
            for (size_t start = 0; start < values.size(); start += size_t(count))
            {
                const int32_t n = int32_t(std::min(values.size() - start, size_t(count)));
                run.ProcessRun(values.data() + start, n);
            }
            // ProcessRun has replaced the levels in values with amounts, so the input comes from
            // the untouched list. Bits are compared because NaN never equals itself and 0.0 ==
            // -0.0.
            for (size_t i = 0; i < levels.size(); ++i)
                ASSERT_EQ(BitsOf(single.Process(levels[i])), BitsOf(values[i])) << "sample " << i;
            EXPECT_EQ(BitsOf(single.level), BitsOf(run.level));
            EXPECT_EQ(single.holdCounter, run.holdCounter);
        }
    }
}

}  // namespace
