#pragma once
// The bits of a double, for tests that compare results exactly (NaN with NaN, -0 apart from +0).

#include <bit>
#include <cstdint>

namespace TarskTest
{

inline uint64_t BitsOf(double value)
{
    return std::bit_cast<uint64_t>(value);
}

}  // namespace TarskTest
