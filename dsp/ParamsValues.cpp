/*
 * Two arrays of parameter values: one whose size changes only by assignment, kept in a plain owned
 * buffer, and one that can be resized through SetCount. In both, elements start at 0 unless values
 * are supplied, and a count of zero or less makes the fixed array empty.
 */
#include "dsp/ParamsValues.h"

#include <cstring>

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

// The array must hold count values; without one the zeros from Allocate remain.
CParamsValues::CParamsValues(int32_t count, const double* values)
{
    Allocate(count);
    if (values && m_count > 0)
        std::memcpy(m_values, values, sizeof(double) * size_t(m_count));
}

// Reads value by value through the interface, since the source may store its values in any way.
CParamsValues::CParamsValues(const IConstParamsValues& values)
{
    Allocate(values.GetCount());
    for (int32_t i = 0; i < m_count; ++i)
        m_values[i] = values.GetValue(i);
}

CParamsValues::CParamsValues(const CParamsValues& other) : IConstCount(), IConstParamsValues(), IParamsValues()
{
    Allocate(other.m_count);
    if (m_count > 0)
        std::memcpy(m_values, other.m_values, sizeof(double) * size_t(m_count));
}

CParamsValues& CParamsValues::operator=(const CParamsValues& other)
{
    if (this != &other)
    {
        // An equal count reuses the buffer. Otherwise the old one is freed here, and the pointer
        // is cleared so that the destructor does not free it again if the new allocation throws.
        if (other.m_count != m_count)
        {
            delete[] m_values;
            m_values = nullptr;
            Allocate(other.m_count);
        }
        if (m_count > 0)
            std::memcpy(m_values, other.m_values, sizeof(double) * size_t(m_count));
    }
    return *this;
}

CParamsValues::~CParamsValues() { delete[] m_values; }

// Overwrites the pointer without freeing it, so a caller that already owns a buffer must delete it
// first. The empty parentheses zero the new elements.
void CParamsValues::Allocate(int32_t count)
{
    m_count = count > 0 ? count : 0;
    m_values = m_count > 0 ? new double[m_count]() : nullptr;
}

CDynamicParamsValues::CDynamicParamsValues(int32_t count, const double* values)
{
    SetCount(count);
    if (values && m_values.m_size > 0)
        std::memcpy(m_values.m_data, values, sizeof(double) * size_t(m_values.m_size));
}

CDynamicParamsValues::CDynamicParamsValues(const IConstParamsValues& values)
{
    SetCount(values.GetCount());
    for (int32_t i = 0; i < m_values.m_size; ++i)
        m_values.m_data[i] = values.GetValue(i);
}

CDynamicParamsValues::CDynamicParamsValues(const CDynamicParamsValues& other)
    : IConstCount(), IConstParamsValues(), IParamsValues(), m_values(other.m_values)
{
}

CDynamicParamsValues& CDynamicParamsValues::operator=(const CDynamicParamsValues& other)
{
    if (this != &other)
    {
        SetCount(other.m_values.m_size);
        if (m_values.m_size > 0)
            std::memcpy(m_values.m_data, other.m_values.m_data, sizeof(double) * size_t(m_values.m_size));
    }
    return *this;
}

CDynamicParamsValues::~CDynamicParamsValues() = default;

// Zeroes only the elements beyond the former size: growing from 2 to 4 clears indexes 2 and 3, and
// shrinking clears nothing. The loop goes by the size the storage reports after the call, not by
// the argument.
void CDynamicParamsValues::SetCount(int32_t count)
{
    const int32_t before = m_values.m_size;
    m_values.SetSize(count, false);
    for (int32_t i = before; i < m_values.m_size; ++i)
        m_values.m_data[i] = 0;
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
