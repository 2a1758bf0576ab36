/*
 * Checks the in-place real transform against direct sums, pure tones and round trips, and checks
 * how it manages the tables in the caller's work areas. A forward call packs the spectrum into the
 * same n values: a[0] and a[1] hold the cosine sums for bins 0 and n/2, and each bin k between
 * them has its cosine sum in a[2k] and its sine sum in a[2k+1]. A backward call takes that layout
 * and leaves the result n/2 times too large. Tables are built on demand, with ip[0] = 0 asking for
 * a fresh build, and later calls share them.
 */
#include "math/RealFFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tests/support/AllocationCounter.h"

using Tarsk::Math::RealFFT;

namespace
{

const double kPi = std::acos(-1.0);

// Work areas of exactly the documented minimum size, so that the sanitizer catches any access beyond them.
struct WorkAreas
{
    // For n = 4096 this gives ip 2 + ceil(45.25) = 48 entries and w 2048. The -7 fill makes
    // entries that were never written recognizable.
    explicit WorkAreas(int32_t n)
        : ip(2 + static_cast<size_t>(std::ceil(std::sqrt(n / 2.0))), -7), w(std::max(1, n / 2), -7.0)
    {
        // Must replace the fill value before the first call: zero means that no tables exist yet.
        ip[0] = 0;
    }
    std::vector<int32_t> ip;
    std::vector<double> w;
};

std::vector<double> RandomBlock(int32_t n, unsigned seed)
{
    // A fixed seed makes a failure repeatable.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = dist(gen);
    return x;
}

// cos and sin of 2 pi m / n for m = 0 ... n-1, in extended precision.
struct UnitCircle
{
    explicit UnitCircle(int32_t n) : cosines(n), sines(n)
    {
        const long double pi = std::acos(-1.0L);
        for (int32_t m = 0; m < n; ++m)
        {
            cosines[m] = std::cos(2.0L * pi * m / n);
            sines[m] = std::sin(2.0L * pi * m / n);
        }
    }
    std::vector<long double> cosines, sines;
};

// The packed forward result computed from its definition.
std::vector<double> DirectForward(const std::vector<double>& x)
{
    const int32_t n = static_cast<int32_t>(x.size());
    const UnitCircle circle(n);
    std::vector<double> out(n, 0.0);
    // Bins above n/2 are left out because, for real input, they only mirror the lower ones.
    for (int32_t k = 0; k <= n / 2; ++k)
    {
        long double re = 0, im = 0;
        for (int32_t j = 0; j < n; ++j)
        {
            // The angle repeats every n steps, so the index is reduced: for n = 8, j = 5, k = 3 it
            // is 15 % 8 = 7. The 64-bit product keeps large lengths from overflowing.
            const int32_t m = static_cast<int32_t>((int64_t(j) * k) % n);
            re += x[j] * circle.cosines[m];
            // The sine sum is added with a plus sign, so a sine tone gives a positive value in its
            // slot.
            im += x[j] * circle.sines[m];
        }
        // The sine sums of bins 0 and n/2 are zero, so they need no slot. That is why the cosine
        // sum of bin n/2 fits into out[1].
        if (k == 0)
            out[0] = double(re);
        else if (k == n / 2)
            out[1] = double(re);
        else
        {
            out[2 * k] = double(re);
            out[2 * k + 1] = double(im);
        }
    }
    return out;
}

// The backward result computed from its definition, from a packed spectrum.
std::vector<double> DirectBackward(const std::vector<double>& a)
{
    const int32_t n = static_cast<int32_t>(a.size());
    const UnitCircle circle(n);
    std::vector<double> out(n);
    for (int32_t j = 0; j < n; ++j)
    {
        // Bins 0 and n/2 count half, and the cosine of bin n/2 is just +1 or -1 by turns. For n =
        // 2 and a = {8, -2} this gives 3 and 5, and the loop below does not run.
        long double sum = (a[0] + a[1] * ((j & 1) ? -1.0 : 1.0)) / 2.0;
        for (int32_t k = 1; k < n / 2; ++k)
        {
            const int32_t m = static_cast<int32_t>((int64_t(j) * k) % n);
            sum += a[2 * k] * circle.cosines[m] + a[2 * k + 1] * circle.sines[m];
        }
        out[j] = double(sum);
    }
    return out;
}

double MaxAbs(const std::vector<double>& v)
{
    double m = 0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

}  // namespace

TEST(RealFFT, TwoPointsGiveSumAndDifferenceAndTouchOnlyTheCounts)
{
    double a[2] = {3.0, 5.0};
    int32_t ip[4] = {0, -7, -7, -7};
    double w[4] = {-7, -7, -7, -7};
    RealFFT(2, 1, a, ip, w);
    EXPECT_EQ(8.0, a[0]);
    EXPECT_EQ(-2.0, a[1]);
    // Length 2 needs no tables, so nothing past the two counts in ip, and nothing in w, may be
    // written.
    EXPECT_EQ(-7, ip[2]);
    EXPECT_EQ(-7, ip[3]);
    for (double v : w)
        EXPECT_EQ(-7.0, v);

    RealFFT(2, -1, a, ip, w);
    EXPECT_EQ(3.0, a[0]);  // unscaled: 2/n is 1 here
    EXPECT_EQ(5.0, a[1]);
}

TEST(RealFFT, FourPointsPacking)
{
    // Each input is a single 1 at position j, so the output shows the packing directly. For j = 1,
    // bin 0 gives 1, bin 2 gives cos(pi) = -1, and bin 1 gives cosine 0 and sine 1.
    struct Case
    {
        double in[4];
        double out[4];
    } cases[] = {
        {{1, 0, 0, 0}, {1, 1, 1, 0}},
        {{0, 1, 0, 0}, {1, -1, 0, 1}},
        {{0, 0, 1, 0}, {1, 1, -1, 0}},
        {{0, 0, 0, 1}, {1, -1, 0, -1}},
    };
    for (const Case& c : cases)
    {
        WorkAreas work(4);
        double a[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        // Direction 0 means forward as well; only a negative value selects backward.
        RealFFT(4, 0, a, work.ip.data(), work.w.data());
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.out[i], a[i], 1e-15) << "input " << c.in[0] << c.in[1] << c.in[2] << c.in[3] << " @" << i;
    }
}

TEST(RealFFT, MatchesTheDefinitionInBothDirections)
{
    for (int32_t n = 2; n <= 2048; n *= 2)
    {
        WorkAreas work(n);
        std::vector<double> x = RandomBlock(n, 1000 + n);
        std::vector<double> expected = DirectForward(x);
        std::vector<double> a = x;
        RealFFT(n, 1, a.data(), work.ip.data(), work.w.data());
        // Rounding errors add up over the sums, so the tolerance grows with n, to about 2e-10 at
        // 2048.
        const double tol = 1e-13 * n;
        for (int32_t i = 0; i < n; ++i)
            ASSERT_NEAR(expected[i], a[i], tol) << "forward n=" << n << " i=" << i;

        // A fresh random spectrum is used instead of the forward result, so that an error common
        // to both directions cannot cancel out.
        std::vector<double> spectrum = RandomBlock(n, 2000 + n);
        expected = DirectBackward(spectrum);
        a = spectrum;
        RealFFT(n, -1, a.data(), work.ip.data(), work.w.data());
        for (int32_t i = 0; i < n; ++i)
            ASSERT_NEAR(expected[i], a[i], tol) << "backward n=" << n << " i=" << i;
    }
}

TEST(RealFFT, PureTonesLandInTheirBin)
{
    for (int32_t n : {8, 16, 32, 64, 1024, 4096})
    {
        WorkAreas work(n);
        // These bins lie strictly between 0 and n/2, where both a cosine and a sine slot exist.
        // For n = 8 they are 1, 3, 2 and 3.
        for (int32_t k : {1, 3, n / 4, n / 2 - 1})
        {
            for (bool sine : {false, true})
            {
                std::vector<double> a(n);
                for (int32_t j = 0; j < n; ++j)
                {
                    // Reducing j * k modulo n first keeps the angle below 2 pi, so large products
                    // cost no precision.
                    const double phase = 2 * kPi * ((int64_t(j) * k) % n) / n;
                    a[j] = sine ? std::sin(phase) : std::cos(phase);
                }
                RealFFT(n, 0, a.data(), work.ip.data(), work.w.data());
                // For n = 8 and k = 3 the cosine tone gives 4 in a[6] and the sine tone gives 4 in
                // a[7], with zeros elsewhere.
                const int32_t bin = sine ? 2 * k + 1 : 2 * k;
                for (int32_t i = 0; i < n; ++i)
                    ASSERT_NEAR(i == bin ? n / 2.0 : 0.0, a[i], 1e-10 * n)
                        << "n=" << n << " k=" << k << (sine ? " sin" : " cos") << " i=" << i;
            }
        }
        // A constant block has only bin 0, which holds the plain sum: for n = 8 that is 2.
        std::vector<double> a(n, 0.25);
        RealFFT(n, 0, a.data(), work.ip.data(), work.w.data());
        EXPECT_NEAR(n * 0.25, a[0], 1e-12 * n);
        EXPECT_NEAR(0.0, MaxAbs(std::vector<double>(a.begin() + 1, a.end())), 1e-12 * n);
    }
}

TEST(RealFFT, RoundTripRestoresEveryLength)
{
    for (int32_t n = 2; n <= 65536; n *= 2)
    {
        WorkAreas work(n);
        const std::vector<double> x = RandomBlock(n, n);
        std::vector<double> a = x;
        RealFFT(n, 1, a.data(), work.ip.data(), work.w.data());
        RealFFT(n, -1, a.data(), work.ip.data(), work.w.data());
        double err = 0;
        // Forward and backward together multiply by n/2, so 2/n undoes it; for n = 8 the raw
        // values are 4 times the input.
        for (int32_t i = 0; i < n; ++i)
            err = std::max(err, std::fabs(a[i] * 2.0 / n - x[i]));
        EXPECT_LT(err / MaxAbs(x), 1e-12) << "n=" << n;
    }
}

TEST(RealFFT, TablesAreRebuiltOnResetAndReusedForShorterLengths)
{
    WorkAreas work(4096);
    std::vector<double> a = RandomBlock(4096, 7);
    RealFFT(4096, 1, a.data(), work.ip.data(), work.w.data());
    // Both counts are n / 4, here 4096 / 4. Their sum, 2048, is just the size WorkAreas gives w.
    EXPECT_EQ(1024, work.ip[0]);
    EXPECT_EQ(1024, work.ip[1]);

    const std::vector<double> x = RandomBlock(1024, 8);
    const std::vector<double> expected = DirectForward(x);

    // Without a reset the longer tables serve the shorter length.
    a = x;
    RealFFT(1024, 1, a.data(), work.ip.data(), work.w.data());
    // An unchanged count proves that the longer tables were used and not rebuilt.
    EXPECT_EQ(1024, work.ip[0]);
    for (int32_t i = 0; i < 1024; ++i)
        ASSERT_NEAR(expected[i], a[i], 1e-10) << i;

    // A reset rebuilds them for the new length.
    work.ip[0] = 0;
    a = x;
    RealFFT(1024, 1, a.data(), work.ip.data(), work.w.data());
    EXPECT_EQ(256, work.ip[0]);
    EXPECT_EQ(256, work.ip[1]);
    for (int32_t i = 0; i < 1024; ++i)
        ASSERT_NEAR(expected[i], a[i], 1e-10) << i;

    // A longer length than the tables hold rebuilds them without a reset.
    std::vector<double> longer = RandomBlock(2048, 9);
    const std::vector<double> longerExpected = DirectForward(longer);
    // Length 2048 needs counts of 512 but the tables hold 256, so they must grow. The work areas
    // were sized for 4096, so there is room.
    RealFFT(2048, 1, longer.data(), work.ip.data(), work.w.data());
    EXPECT_EQ(512, work.ip[0]);
    EXPECT_EQ(512, work.ip[1]);
    for (int32_t i = 0; i < 2048; ++i)
        ASSERT_NEAR(longerExpected[i], longer[i], 1e-10) << i;
}

TEST(RealFFT, OutsideLengthsChangeNothing)
{
    // Lengths below 2 or not a power of two must return before any access: the buffers hold 16
    // values, far fewer than 1000.
    for (int32_t n : {-4, 0, 1, 3, 6, 12, 1000})
    {
        double a[16];
        std::fill(a, a + 16, 1.5);
        int32_t ip[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        double w[16] = {};
        RealFFT(n, 1, a, ip, w);
        for (double v : a)
            ASSERT_EQ(1.5, v) << n;
        // A count still at zero shows that no tables were built either.
        ASSERT_EQ(0, ip[0]) << n;
    }
}

TEST(RealFFT, SteadyFramesDoNotAllocate)
{
    // All buffers and the first tables are made before the counter starts, so their allocations
    // are not counted.
    WorkAreas work(4096);
    std::vector<double> a = RandomBlock(4096, 3);
    RealFFT(4096, 1, a.data(), work.ip.data(), work.w.data());  // builds the tables

    TarskTest::CAllocationCounter counter;
    int* volatile probe = new int(1);  // the counter sees allocations (volatile: the pair may not be elided)...
    delete probe;
    EXPECT_EQ(1, counter.GetCount());
    for (int i = 0; i < 4; ++i)
    {
        RealFFT(4096, 1, a.data(), work.ip.data(), work.w.data());
        RealFFT(4096, -1, a.data(), work.ip.data(), work.w.data());
    }
    // Forces a table rebuild while the counter is running, so that building is covered as well.
    work.ip[0] = 0;
    RealFFT(1024, 1, a.data(), work.ip.data(), work.w.data());
    EXPECT_EQ(1, counter.GetCount());  // ...and the transforms, table building included, made none
}
