#pragma once
// Constants shared by the numeric code.

#include <numbers>

namespace Tarsk::Math
{

inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace Tarsk::Math
