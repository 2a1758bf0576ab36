/*
 * Pins the generator to fixed output values and checks that its uniform helpers scale those same
 * outputs into the asked range, so stored or replayed sequences stay reproducible.
 */
#include "core/Random.h"

#include <gtest/gtest.h>

using Tarsk::Core::CRandomGenerator;

TEST(RandomGenerator, UnseededGivesTheReferenceSequence)
{
    CRandomGenerator gen;
    EXPECT_EQ(gen.NextInt32(), 3499211612u);
    EXPECT_EQ(gen.NextInt32(), 581869302u);
    EXPECT_EQ(gen.NextInt32(), 3890346734u);
    uint32_t value = 0;
    // Three outputs are already taken, so a count from 4 ends on the 10000th.
    for (int i = 4; i <= 10000; ++i)
        value = gen.NextInt32();
    EXPECT_EQ(value, 4123659995u);
}

TEST(RandomGenerator, ExplicitSeedRestartsTheSequence)
{
    CRandomGenerator a;
    a.NextInt32();
    // This seed gives the same first output as an unseeded generator, although one value was drawn
    // before.
    a.Seed(5489u);
    EXPECT_EQ(a.NextInt32(), 3499211612u);

    CRandomGenerator b, c;
    b.Seed(1000u);
    c.Seed(1001u);
    bool differs = false;
    for (int i = 0; i < 8; ++i)
        differs |= b.NextInt32() != c.NextInt32();
    EXPECT_TRUE(differs);
}

TEST(RandomGenerator, UniformValuesStayInRange)
{
    CRandomGenerator gen;
    gen.Seed(42u);
    for (int i = 0; i < 10000; ++i)
    {
        const double d = gen.UniformDouble(-2.0, 3.0);
        EXPECT_GE(d, -2.0);
        EXPECT_LE(d, 3.0);
        const float f = gen.UniformFloat(1.0f, 2.0f);
        EXPECT_GE(f, 1.0f);
        EXPECT_LE(f, 2.0f);
    }
}

TEST(RandomGenerator, UniformDoubleScalesTheOutput)
{
    // The first reference output, mapped onto [10, 20].
    CRandomGenerator gen;
    // 3499211612 / 4294967295 is about 0.8147, so the result is about 18.147; the next call uses
    // the second output.
    EXPECT_NEAR(gen.UniformDouble(10.0, 20.0), 10.0 + 10.0 * (3499211612.0 / 4294967295.0), 1e-12);
    EXPECT_NEAR(gen.UniformFloat(0.0f, 1.0f), 581869302.0 / 4294967296.0, 1e-6);
}
