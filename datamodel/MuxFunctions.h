#pragma once
// The merge functions of parameter multi-links: each reads the values of a walk and answers one value.
// They are named as the skin's "mux_function" attribute names them.

#include <cstddef>
#include <vector>

#include "core/Iterator.h"
#include "datamodel/Value.h"

namespace Tarsk::DataModel::Objects
{

using TMuxValuesIterator = Containers::IConstIterator<Core::TIConstValue<double>>;
using TMuxFunction = double (*)(TMuxValuesIterator& values);

// "max", "min", "mean": 0 without values. "-max", "-min", "-mean": the negation (-0 without values).
double MuxMax(TMuxValuesIterator& values);
double MuxMin(TMuxValuesIterator& values);
double MuxMean(TMuxValuesIterator& values);
double MuxNegMax(TMuxValuesIterator& values);
double MuxNegMin(TMuxValuesIterator& values);
double MuxNegMean(TMuxValuesIterator& values);
// "<", "<=", ">", ">=", "=": 1 when every value stands in that order to the next one in list order, else
// 0; one value (or none) gives 1.
double MuxLower(TMuxValuesIterator& values);
double MuxLowerEqual(TMuxValuesIterator& values);
double MuxGreater(TMuxValuesIterator& values);
double MuxGreaterEqual(TMuxValuesIterator& values);
double MuxEqual(TMuxValuesIterator& values);

// The function of a name above; null for null or an unknown name.
TMuxFunction FindMuxFunction(const char* name);
// The same, with "mean" for null or an unknown name, as the skin reads the attribute.
TMuxFunction MuxFunctionFromName(const char* name);

}  // namespace Tarsk::DataModel::Objects

namespace Tarsk::Containers
{

// A walk over a list of borrowed items, in list order. The list must not change during the walk.
template <class T>
class TStdVectorConstIterator : public virtual IConstIterator<T>
{
public:
    explicit TStdVectorConstIterator(const std::vector<const T*>& items) : m_items(items), m_index(items.size()) {}

    bool IsDone() const override { return m_index >= m_items.size(); }
    void Close() override { m_index = m_items.size(); }
    bool First() override
    {
        m_index = 0;
        return !IsDone();
    }
    bool Next() override
    {
        if (!IsDone())
            ++m_index;
        return !IsDone();
    }
    const T* GetCurrent() const override { return m_items[m_index]; }

private:
    const std::vector<const T*>& m_items;
    size_t m_index;
};

}  // namespace Tarsk::Containers
