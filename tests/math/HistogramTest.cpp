// The sliding-window histogram: values added a run at a time count exactly as the same values added one by
// one, whatever the window, the run length and the values.

#include "math/Histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "math/LUTFunction.h"

namespace
{

using CFloatHistogram = Tarsk::Math::THistogram<Tarsk::Math::FloatNearestTable>;

void PrepareHistogram(CFloatHistogram& histogram, int32_t bins, int32_t window, float min = -1.0f,
                      float max = 1.0f)
{
    histogram.SetSize(bins);
    histogram.SetRange(min, max);
    histogram.SetWindow(window);
}

std::vector<float> BinsOf(const CFloatHistogram& histogram)
{
    const float* bins = histogram.GetTable().GetValues();
    return std::vector<float>(bins, bins + histogram.GetCount());
}

// A slow sine (neighbours share bins), noise, out-of-range values and NaN.
std::vector<double> HistogramValues(int32_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-1.5, 1.5);
    std::vector<double> values(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k)
    {
        if (k % 97 == 13)
            values[size_t(k)] = std::numeric_limits<double>::quiet_NaN();
        else if (k % 3 == 0)
            values[size_t(k)] = noise(random);
        else
            values[size_t(k)] = 0.9 * std::sin(0.01 * k);
    }
    return values;
}

TEST(HistogramRuns, CountLikeTheValuesAddedOneByOne)
{
    struct SCase
    {
        int32_t bins;
        int32_t window;
        int32_t run;  // values per AddBlock call
        float min = -1.0f;
        float max = 1.0f;
    };
    const SCase cases[] = {
        {151, 19200, 128},              // the effect's: runs much shorter than the window
        {151, 200, 128},                // a few runs fill the window
        {151, 100, 333},                // runs longer than the window
        {151, 1, 7},                    // every value replaces the one before
        {7, 1000, 1000},                // runs longer than one internal pass
        {1, 50, 64},                    // a single bin
        {151, 500, 128, 0.25f, 0.25f},  // an empty range
        {31, 300, 64, 1.0f, -1.0f},     // an inverted range
        {151, 500, 128, 0.0f, 1e-30f},  // a tiny range: a huge scale
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bins << " bins, window " << c.window << ", runs of " << c.run
                                        << ", range " << c.min << " to " << c.max);
        CFloatHistogram single, runs;
        PrepareHistogram(single, c.bins, c.window, c.min, c.max);
        PrepareHistogram(runs, c.bins, c.window, c.min, c.max);
        const std::vector<double> values = HistogramValues(5000, uint32_t(c.window));
        for (size_t start = 0; start < values.size(); start += size_t(c.run))
        {
            const int32_t n = int32_t(std::min(values.size() - start, size_t(c.run)));
            for (int32_t k = 0; k < n; ++k)
                single.Add(values[start + size_t(k)]);
            runs.AddBlock(values.data() + start, n);
            ASSERT_EQ(BinsOf(runs), BinsOf(single)) << "after value " << start + size_t(n);
        }
        // The rings hold the same history: the same values leave as the window moves on.
        for (int32_t k = 0; k < c.window + 5; ++k)
        {
            single.Add(0.5);
            const double half = 0.5;
            runs.AddBlock(&half, 1);
        }
        EXPECT_EQ(BinsOf(runs), BinsOf(single));
        single.Normalize();
        runs.Normalize();
        EXPECT_EQ(runs.GetDisplay().GetScale(), single.GetDisplay().GetScale());
    }
}

TEST(HistogramRuns, ANewWindowOrBinCountKeepsRunsExact)
{
    CFloatHistogram single, runs;
    PrepareHistogram(single, 31, 64);
    PrepareHistogram(runs, 31, 64);
    const std::vector<double> values = HistogramValues(600, 7);
    auto addBoth = [&](size_t from, size_t to)
    {
        for (size_t k = from; k < to; ++k)
            single.Add(values[k]);
        runs.AddBlock(values.data() + from, int32_t(to - from));
    };
    addBoth(0, 200);
    // A new window empties the ring and keeps the bins.
    single.SetWindow(300);
    runs.SetWindow(300);
    addBoth(200, 400);
    EXPECT_EQ(BinsOf(runs), BinsOf(single));
    // Bins resized through the table alone: the ring still names old bins, which are skipped as they leave.
    single.GetTable().SetCount(11);
    runs.GetTable().SetCount(11);
    single.ClearBins();
    runs.ClearBins();
    addBoth(400, 600);
    EXPECT_EQ(BinsOf(runs), BinsOf(single));
}

TEST(HistogramRuns, NothingCountsWithoutAWindow)
{
    CFloatHistogram histogram;
    PrepareHistogram(histogram, 11, 0);
    const std::vector<double> values = HistogramValues(100, 3);
    histogram.AddBlock(values.data(), 100);
    EXPECT_EQ(BinsOf(histogram), std::vector<float>(11, 0.0f));
}

}  // namespace
