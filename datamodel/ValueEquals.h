#pragma once
// The equality rules of the model values. A value holder stores and notifies only when its rule says the
// new value differs from the held one.

#include <cstring>

#include "datamodel/DynamicPropertyValue.h"
#include "math/Function.h"

namespace Tarsk::DataModel::Objects
{

// Unordered comparisons count as equal, so a NaN never changes a parameter.
struct ParamFloatEquals
{
    bool operator()(double a, double b) const { return !(a < b) && !(a > b); }
};

// Byte comparison; null is equal to null only.
struct StringEquals
{
    bool operator()(const char* a, const char* b) const
    {
        if (!a || !b)
            return a == b;
        return std::strcmp(a, b) == 0;
    }
};

// Functions compare by identity: only the very object held is equal (evaluating them would be costly and
// undecidable in general).
struct MathFunctionEquals
{
    bool operator()(const Math::IFunction* held, const Math::IFunction& value) const { return held == &value; }
};

struct MathBinaryFunctionEquals
{
    bool operator()(const Math::IBinaryFunction* held, const Math::IBinaryFunction& value) const
    {
        return held == &value;
    }
};

// The held value's own comparison; never equal while nothing is held.
struct DynamicPropertyValueEquals
{
    bool operator()(const IDynamicPropertyValue* held, const IDynamicPropertyValue& value) const
    {
        return held && held->IsEqual(value);
    }
};

}  // namespace Tarsk::DataModel::Objects
