/*
 * Converts between parameter values and positions with a scale cached from the range; the setters
 * for either limit recompute it.
 */
#include "datamodel/LinearPositionMapper.h"

#include "datamodel/ParamValueHelpers.h"

namespace Tarsk::DataModel::Objects
{

CLinearPositionMapper::CLinearPositionMapper(int32_t type, double min, double max)
    : m_type(type), m_min(min), m_max(max), m_scale(1)
{
    UpdateScale();
}

double CLinearPositionMapper::ValueToPosition(double value) const
{
    // In the range 20 to 40 the scale is 0.05, so a snapped value of 30 gives (30 - 20) * 0.05 =
    // 0.5.
    return (SnapParamValue(static_cast<uint32_t>(m_type), value, m_min, m_max) - m_min) * m_scale;
}

double CLinearPositionMapper::PositionToValue(double position) const
{
    // Uses the range and not m_scale, so with equal limits every finite position yields min before
    // snapping.
    return SnapParamValue(static_cast<uint32_t>(m_type), position * (m_max - m_min) + m_min, m_min, m_max);
}

IParamPositionMapper* CLinearPositionMapper::Clone() const
{
    return new CLinearPositionMapper(*this);
}

void CLinearPositionMapper::SetMin(double min)
{
    m_min = min;
    UpdateScale();
}

void CLinearPositionMapper::SetMax(double max)
{
    m_max = max;
    UpdateScale();
}

void CLinearPositionMapper::UpdateScale()
{
    // Equal limits would divide by zero; with 1 the position is the snapped value minus min.
    m_scale = m_max == m_min ? 1.0 : 1.0 / (m_max - m_min);
}

}  // namespace Tarsk::DataModel::Objects
