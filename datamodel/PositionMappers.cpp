/*
 * Converts parameter values to positions and back under two laws: logarithmic, and through a pair
 * of functions. Values pass through SnapParamValue with the type and bounds in both directions, on
 * the way in before the curve and on the way out after it. The scale is worked out once in each
 * constructor, so a conversion needs no division by the range.
 */
#include "datamodel/PositionMappers.h"

#include <cmath>

#include "datamodel/ParamValueHelpers.h"

namespace Tarsk::DataModel::Objects
{

CLogPositionMapper::CLogPositionMapper(int32_t type, double min, double max)
    : m_type(type), m_min(min), m_max(max), m_scale(1)
{
    // Without this test an empty range would divide by ln(1), which is 0.
    if (min != 0 && !std::isnan(min) && min != max)
        m_scale = 1 / std::log(max / min);
}

CLogPositionMapper::~CLogPositionMapper() = default;

double CLogPositionMapper::ValueToPosition(double value) const
{
    // A zero minimum has no finite ratio to take a logarithm of, so only the exact maximum gets
    // position 1.
    if (m_min == 0 || std::isnan(m_min))
        return value == m_max ? 1 : 0;
    // For 20 to 20000, a value of about 632.5 gives ln(31.6) / ln(1000) = 0.5. Two negative bounds
    // also work, since their ratio is positive.
    return std::log(SnapParamValue(static_cast<uint32_t>(m_type), value, m_min, m_max) / m_min) * m_scale;
}

double CLogPositionMapper::PositionToValue(double position) const
{
    double value;
    if (m_min < 0 && m_max < 0)
    {
        // Powers of negative bases have no real result: a negative range maps its magnitudes.
        value = -(std::pow(-m_min, 1 - position) * std::pow(-m_max, position));
    }
    else
        value = std::pow(m_min, 1 - position) * std::pow(m_max, position);
    // With a minimum of 0, pow(0, 0) is 1, so position 1 still reaches the maximum.
    return SnapParamValue(static_cast<uint32_t>(m_type), value, m_min, m_max);
}

IParamPositionMapper* CLogPositionMapper::Clone() const
{
    return new CLogPositionMapper(*this);
}

CFunctionPositionMapper::CFunctionPositionMapper(int32_t type, Math::IFunction* positionToValue,
                                                 Math::IFunction* valueToPosition, double min, double max)
    : m_type(type),
      m_min(min),
      m_max(max),
      m_scale(max == min ? 1 : 1 / (max - min)),
      m_positionToValue(positionToValue),
      m_valueToPosition(valueToPosition)
{
}

// Clones both functions because each mapper deletes its own pair; shared pointers would be deleted
// twice.
CFunctionPositionMapper::CFunctionPositionMapper(const CFunctionPositionMapper& other)
    : IParamPositionMapper(),
      m_type(other.m_type),
      m_min(other.m_min),
      m_max(other.m_max),
      m_scale(other.m_scale),
      m_positionToValue(other.m_positionToValue ? other.m_positionToValue->Clone() : nullptr),
      m_valueToPosition(other.m_valueToPosition ? other.m_valueToPosition->Clone() : nullptr)
{
}

CFunctionPositionMapper::~CFunctionPositionMapper()
{
    delete m_positionToValue;
    delete m_valueToPosition;
}

double CFunctionPositionMapper::ValueToPosition(double value) const
{
    // For 10 to 30 the scale is 0.05, so 25 becomes 0.75 before the curve is applied.
    double normalized = (SnapParamValue(static_cast<uint32_t>(m_type), value, m_min, m_max) - m_min) * m_scale;
    return m_valueToPosition ? m_valueToPosition->Evaluate(normalized) : normalized;
}

double CFunctionPositionMapper::PositionToValue(double position) const
{
    double normalized = m_positionToValue ? m_positionToValue->Evaluate(position) : position;
    return SnapParamValue(static_cast<uint32_t>(m_type), normalized * (m_max - m_min) + m_min, m_min, m_max);
}

IParamPositionMapper* CFunctionPositionMapper::Clone() const
{
    return new CFunctionPositionMapper(*this);
}

}  // namespace Tarsk::DataModel::Objects
