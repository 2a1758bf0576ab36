/*
 * Produces pseudo-random numbers from a state of 624 words. Seed fills the state, NextInt32 hands
 * out one scrambled word per call and has Regenerate renew them all once they are spent, and the
 * uniform functions scale one output each.
 */
#include "core/Random.h"

#include <ctime>

namespace Tarsk::Core
{

namespace
{
constexpr int32_t kMiddleWord = 397;
constexpr uint32_t kMatrix = 0x9908b0dfu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7fffffffu;
}  // namespace

void CRandomGenerator::Seed()
{
    Seed(static_cast<uint32_t>(std::time(nullptr)));
}

void CRandomGenerator::Seed(uint32_t seed)
{
    m_state[0] = seed;
    for (int32_t i = 1; i < kStateSize; ++i)
    {
        const uint32_t previous = m_state[i - 1];
        m_state[i] = 1812433253u * (previous ^ (previous >> 30)) + static_cast<uint32_t>(i);
    }
    m_index = kStateSize;
}

void CRandomGenerator::Regenerate()
{
    // Ascending order matters because the update is in place: from i = 227 on, the word 397 ahead
    // wraps round to index 0 and is already a new one.
    for (int32_t i = 0; i < kStateSize; ++i)
    {
        const uint32_t y = (m_state[i] & kUpperMask) | (m_state[(i + 1) % kStateSize] & kLowerMask);
        m_state[i] = m_state[(i + kMiddleWord) % kStateSize] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
}

uint32_t CRandomGenerator::NextInt32()
{
    if (m_index >= kStateSize)
    {
        if (m_index == kStateSize + 1)
            Seed(kDefaultSeed);
        Regenerate();
        m_index = 0;
    }

    uint32_t y = m_state[m_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

float CRandomGenerator::UniformFloat(float low, float high)
{
    constexpr float kTwoToMinus32 = 1.0f / 4294967296.0f;
    // The largest outputs round up to 2^32 as a float, so high itself can be returned.
    return low + (high - low) * kTwoToMinus32 * static_cast<float>(NextInt32());
}

double CRandomGenerator::UniformDouble(double low, double high)
{
    return low + static_cast<double>(NextInt32()) * ((high - low) / 4294967295.0);
}

}  // namespace Tarsk::Core
