#pragma once
// Response curves: named curve shapes, each a pair of functions of [0, 1] (position to normalized value,
// normalized value to position) that controls, viewers and links apply between a position and a value.
// Kind 6 - n and kind 6 + n use the same two functions in swapped roles.

#include <cstdint>

#include "math/Function.h"

namespace Tarsk::DataModel::Objects
{

enum EResponseCurve : uint32_t
{
    kResponseCurveLog3 = 0,
    kResponseCurveLog2 = 1,
    kResponseCurveLog1 = 2,
    kResponseCurveSquareRoot = 4,
    kResponseCurveLog = 5,
    kResponseCurveLinear = 6,
    kResponseCurveExp = 7,
    kResponseCurveSquare = 8,
    kResponseCurveExp1 = 10,
    kResponseCurveExp2 = 11,
    kResponseCurveExp3 = 12,
};

// Writes the kind's pair of shared functions (never owned by the caller; unknown kinds give the identity
// twice). Either pointer may be null.
void GetResponseCurveFunctions(uint32_t kind, const Math::IFunction** positionToValue,
                               const Math::IFunction** valueToPosition);

// The kind a skin's response-curve attribute names: "log3", "log2", "log1", "square_root", "log", "exp",
// "square", "exp1", "exp2", "exp3"; anything else (or null) is linear (6).
uint32_t ResponseCurveFromName(const char* name);

}  // namespace Tarsk::DataModel::Objects
