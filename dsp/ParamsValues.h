#pragma once
// Vectors of doubles indexed like a descriptor list: input parameter values handed to blocks, output
// parameter values they publish, and the values of legacy presets.

#include <cstdint>

#include "core/DynamicVector.h"
#include "dsp/ValueVector.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

using IConstParamsValues = Containers::IConstValueVector<double>;
using IParamsValues = Containers::IValueVector<double>;

// A fixed number of values. Reads outside the vector give 0 and writes outside are ignored, so a value
// list that does not match its descriptor list can never reach outside its storage.
class CParamsValues : public virtual IParamsValues
{
public:
    // Without values every entry is 0.
    explicit CParamsValues(int32_t count = 0, const double* values = nullptr);
    explicit CParamsValues(const IConstParamsValues& values);
    CParamsValues(const CParamsValues& other);
    CParamsValues& operator=(const CParamsValues& other);
    ~CParamsValues() override;

    int32_t GetCount() const override { return m_count; }
    double GetValue(int32_t index) const override
    {
        return index >= 0 && index < m_count ? m_values[index] : 0.0;
    }
    double SetValue(int32_t index, double value) override
    {
        if (index >= 0 && index < m_count)
            m_values[index] = value;
        return value;
    }

private:
    void Allocate(int32_t count);

    int32_t m_count = 0;
    double* m_values = nullptr;
};

// A growable vector of values for owners that keep indexes inside the count.
class CDynamicParamsValues : public virtual IParamsValues
{
public:
    using Values = Core::TDynamicVector<double, Core::CStepGrowthStrategy, Core::TMemoryCopier<double>>;

    explicit CDynamicParamsValues(int32_t count = 0, const double* values = nullptr);
    explicit CDynamicParamsValues(const IConstParamsValues& values);
    CDynamicParamsValues(const CDynamicParamsValues& other);
    CDynamicParamsValues& operator=(const CDynamicParamsValues& other);
    ~CDynamicParamsValues() override;

    int32_t GetCount() const override { return m_values.m_size; }
    double GetValue(int32_t index) const override { return m_values.m_data[index]; }
    double SetValue(int32_t index, double value) override { return m_values.m_data[index] = value; }

    // Entries gained are 0; storage is kept when the count drops.
    void SetCount(int32_t count);
    double* GetData() { return m_values.m_data; }
    const double* GetData() const { return m_values.m_data; }

private:
    Values m_values;
};

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
