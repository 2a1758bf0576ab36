#pragma once
// Position mappers other than the linear one: logarithmic (frequencies) and through a pair of functions
// (any other law).

#include <cstdint>

#include "datamodel/ParamConverters.h"
#include "math/Function.h"

namespace Tarsk::DataModel::Objects
{

// Spreads positions evenly over the ratio max / min: position p gives min^(1 - p) * max^p. The range is
// meant to be strictly positive or strictly negative; a range from 0 maps every position below 1 to 0
// and position 1 to the maximum; bounds of different signs give NaN. Nothing is clamped.
class CLogPositionMapper : public virtual IParamPositionMapper
{
public:
    CLogPositionMapper(int32_t type, double min, double max);
    ~CLogPositionMapper() override;

    double ValueToPosition(double value) const override;
    double PositionToValue(double position) const override;
    IParamPositionMapper* Clone() const override;

    int32_t GetType() const { return m_type; }
    double GetMin() const { return m_min; }
    double GetMax() const { return m_max; }

private:
    int32_t m_type;
    double m_min;
    double m_max;
    double m_scale;  // 1 / ln(max / min), or 1 when min is 0 or NaN or equals max
};

// Maps through two functions of [0, 1]: positionToValue turns a position into a normalized value,
// valueToPosition a normalized value into a position; they are meant to be inverse to each other.
class CFunctionPositionMapper : public virtual IParamPositionMapper
{
public:
    // Takes both functions over as owned (callers pass clones); a null function acts as the identity.
    CFunctionPositionMapper(int32_t type, Math::IFunction* positionToValue, Math::IFunction* valueToPosition,
                            double min, double max);
    CFunctionPositionMapper(const CFunctionPositionMapper& other);
    ~CFunctionPositionMapper() override;

    CFunctionPositionMapper& operator=(const CFunctionPositionMapper&) = delete;

    double ValueToPosition(double value) const override;
    double PositionToValue(double position) const override;
    IParamPositionMapper* Clone() const override;

    const Math::IFunction* GetPositionToValueFunction() const { return m_positionToValue; }
    const Math::IFunction* GetValueToPositionFunction() const { return m_valueToPosition; }

private:
    int32_t m_type;
    double m_min;
    double m_max;
    double m_scale;  // 1 / (max - min), or 1 when they are equal
    Math::IFunction* m_positionToValue;
    Math::IFunction* m_valueToPosition;
};

}  // namespace Tarsk::DataModel::Objects
