#pragma once

#include <cstdint>

#include "datamodel/ParamConverters.h"

namespace Tarsk::DataModel::Objects
{

// Maps [min, max] linearly onto [0, 1] after snapping by the parameter type. Positions and values are
// not clamped: values outside the range give positions outside [0, 1].
class CLinearPositionMapper : public virtual IParamPositionMapper
{
public:
    CLinearPositionMapper(int32_t type = 2, double min = 0, double max = 0);
    ~CLinearPositionMapper() override = default;

    double ValueToPosition(double value) const override;
    double PositionToValue(double position) const override;
    IParamPositionMapper* Clone() const override;

    // Kept equal to the embedding descriptor's type and range.
    void SetType(int32_t type) { m_type = type; }
    void SetMin(double min);
    void SetMax(double max);

    int32_t GetType() const { return m_type; }
    double GetMin() const { return m_min; }
    double GetMax() const { return m_max; }
    double GetScale() const { return m_scale; }

private:
    void UpdateScale();

    int32_t m_type;
    double m_min;
    double m_max;
    double m_scale;  // 1 / (max - min), or 1 when they are equal
};

}  // namespace Tarsk::DataModel::Objects
