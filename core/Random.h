#pragma once

#include <cstdint>

namespace Tarsk::Core
{

// MT19937 with the reference outputs; a generator that was never seeded behaves as if seeded with 5489.
class CRandomGenerator
{
public:
    static constexpr int32_t kStateSize = 624;
    static constexpr uint32_t kDefaultSeed = 5489u;

    CRandomGenerator() = default;

    // Seeds from the calendar time in seconds, truncated to 32 bits.
    void Seed();
    void Seed(uint32_t seed);

    uint32_t NextInt32();

    // low + (high - low) * 2^-32 * next output, in single precision.
    float UniformFloat(float low, float high);
    // low + next output * ((high - low) / (2^32 - 1)), in double precision; both ends can be reached.
    double UniformDouble(double low, double high);

private:
    void Regenerate();

    uint32_t m_state[kStateSize] = {};
    int32_t m_index =
        kStateSize + 1;  // kStateSize + 1: never seeded; kStateSize: regenerate before the next output
};

}  // namespace Tarsk::Core
