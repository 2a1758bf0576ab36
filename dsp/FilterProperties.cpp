/*
 * Stores one value and one change flag per input of a filter: numbers directly, objects as raw
 * pointers to reference-counted items. Resize fits values and flags to the filter's input lists
 * and has to run before the indexed writers, which rely on valid indexes. Each object writer puts
 * a new item in the slot and raises the flag, so an item that another set still shares stays as it
 * was. A filled slot owns one reference; the replace and share helpers keep that count right, and
 * the destructor gives back what is left.
 */
#include "dsp/FilterProperties.h"

#include "core/ModuleUse.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"
#include "dsp/Filter.h"
#include "math/Function.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

namespace
{

using CStringItem = Core::RefCountItem<const char*, Core::CCharString>;
using CCurveItem = Core::RefCountItem<const Math::IFunction&, Core::OwnedPtr<const Math::IFunction>>;
using CSurfaceItem = Core::RefCountItem<const Math::IBinaryFunction&, Core::OwnedPtr<const Math::IBinaryFunction>>;
using CCustomPropertyItem = Core::RefCountItem<const DataModel::Objects::IDynamicPropertyValue&,
                                               Core::OwnedPtr<const DataModel::Objects::IDynamicPropertyValue>>;

// Takes over the caller's reference to the item and drops the slot's old one. The release comes
// first and could delete the old item, so passing the item already in the slot needs an extra
// reference held for it.
template <class TItem>
void Replace(CFilterProperties::TItems<TItem>& items, int32_t index, TItem* item)
{
    TItem*& slot = items.GetItem(index);
    if (slot)
        slot->Release();
    slot = item;
}

// Releases the items dropped by shrinking; entries gained by growing start null.
template <class TItem>
void ResizeItems(CFilterProperties::TItems<TItem>& items, int32_t count)
{
    // References go back before the count shrinks, while the slots can still be reached. Going
    // from 5 entries to 3 releases entries 3 and 4.
    const int32_t before = items.GetCount();
    for (int32_t i = count; i < before; ++i)
        Replace<TItem>(items, i, nullptr);
    items.SetCount(count, false);
    // Replace releases whatever non-null pointer it finds, so a gained slot has to be null before
    // its first use.
    for (int32_t i = before; i < items.GetCount(); ++i)
        items.GetItem(i) = nullptr;
}

template <class TItem>
void ReleaseItems(CFilterProperties::TItems<TItem>& items)
{
    for (int32_t i = 0; i < items.GetCount(); ++i)
        Replace<TItem>(items, i, nullptr);
}

template <class TItem>
void Share(CFilterProperties::TItems<TItem>& items, int32_t index, TItem* shared)
{
    // With the same item on both sides the slot already owns its reference; two null slots end
    // here as well.
    if (items.GetItem(index) == shared)
        return;
    // Replace takes over one reference and adds none, so the slot's own is added first.
    if (shared)
        shared->AddRef();
    Replace<TItem>(items, index, shared);
}

void RaiseAll(Core::CDirtyFlags& flags)
{
    for (int32_t i = 0; i < flags.GetCount(); ++i)
        flags.GetItem(i).SetDirty();
}

bool AnyRaised(const Core::CDirtyFlags& flags)
{
    for (int32_t i = 0; i < flags.GetCount(); ++i)
        if (flags.GetItem(i).IsDirty())
            return true;
    return false;
}

const Core::CDirtyFlags& NoInputFlags()
{
    static const System::TModuleStatic<Core::CDirtyFlags> empty;
    return empty.Get();
}

}  // namespace

IStringItem* CreateStringItem(const char* text) { return new CStringItem(text); }

ICurveItem* CreateCurveItem(const Math::IFunction& function) { return new CCurveItem(function.Clone()); }

ISurfaceItem* CreateSurfaceItem(const Math::IBinaryFunction& function) { return new CSurfaceItem(function.Clone()); }

ICustomPropertyItem* CreateCustomPropertyItem(const DataModel::Objects::IDynamicPropertyValue& value)
{
    return new CCustomPropertyItem(value.Clone());
}

CFilterProperties::CFilterProperties() = default;

CFilterProperties::~CFilterProperties() { ReleaseObjects(); }

// Kinds 0 to 4 select a flag list; -1 or 5 answers an empty one, so a loop over its count does
// nothing.
const Containers::IConstVector<Core::IDirty>& CFilterProperties::GetChangeFlags(int32_t kind) const
{
    return kind >= 0 && kind < kInputKindsCount ? m_flags[kind] : NoInputFlags();
}

Containers::IVector<Core::IDirty>& CFilterProperties::GetChangeFlags(int32_t kind)
{
    // An unknown kind answers a vector without entries; nothing can be written through it.
    static System::TModuleStatic<Core::CDirtyFlags> none;
    return kind >= 0 && kind < kInputKindsCount ? m_flags[kind] : none.Get();
}

void CFilterProperties::Resize(const IFilter& filter)
{
    // The order must match EInputKind, because the kind serves as the index below.
    const int32_t counts[kInputKindsCount] = {
        filter.GetInputParamsInfo().GetCount(), filter.GetInputStringsInfo().GetCount(),
        filter.GetInputCurvesInfo().GetCount(), filter.GetInputSurfacesInfo().GetCount(),
        filter.GetInputCustomPropertiesInfo().GetCount()};
    m_params.SetCount(counts[kInputParams]);
    ResizeItems(m_strings, counts[kInputStrings]);
    ResizeItems(m_curves, counts[kInputCurves]);
    ResizeItems(m_surfaces, counts[kInputSurfaces]);
    ResizeItems(m_customProperties, counts[kInputCustomProperties]);
    // Flags get the same counts as the values, so an index valid for a value also reaches its
    // flag.
    for (int32_t kind = 0; kind < kInputKindsCount; ++kind)
        m_flags[kind].SetSize(counts[kind]);
}

void CFilterProperties::SetDefaults(const IFilter& filter)
{
    Resize(filter);
    const IConstParamInfos& params = filter.GetInputParamsInfo();
    for (int32_t i = 0; i < m_params.GetCount(); ++i)
        m_params.SetValue(i, params.Get(i).GetDefault());
    const IConstStringInfos& strings = filter.GetInputStringsInfo();
    for (int32_t i = 0; i < m_strings.GetCount(); ++i)
        Replace<IStringItem>(m_strings, i, CreateStringItem(strings.Get(i).GetDefaultValue()));
    const IConstCurveInfos& curves = filter.GetInputCurvesInfo();
    for (int32_t i = 0; i < m_curves.GetCount(); ++i)
        Replace<ICurveItem>(m_curves, i, CreateCurveItem(curves.Get(i).GetDefaultFunction()));
    const IConstSurfaceInfos& surfaces = filter.GetInputSurfacesInfo();
    for (int32_t i = 0; i < m_surfaces.GetCount(); ++i)
        Replace<ISurfaceItem>(m_surfaces, i, CreateSurfaceItem(surfaces.Get(i).GetDefaultFunction()));
    const IConstCustomPropertyInfos& properties = filter.GetInputCustomPropertiesInfo();
    for (int32_t i = 0; i < m_customProperties.GetCount(); ++i)
        Replace<ICustomPropertyItem>(m_customProperties, i,
                                     CreateCustomPropertyItem(properties.Get(i).GetDefaultValue()));
    // Raised even where the default equals the old value, so a reader that follows the flags takes
    // in the whole set.
    for (Core::CDirtyFlags& flags : m_flags)
        RaiseAll(flags);
}

// Null slots are passed over, so a call before the destructor's own one releases nothing twice.
void CFilterProperties::ReleaseObjects()
{
    ReleaseItems(m_strings);
    ReleaseItems(m_curves);
    ReleaseItems(m_surfaces);
    ReleaseItems(m_customProperties);
}

void CFilterProperties::ClearChangeFlags()
{
    for (Core::CDirtyFlags& flags : m_flags)
        for (int32_t i = 0; i < flags.GetCount(); ++i)
            flags.GetItem(i).Clear();
}

bool CFilterProperties::HasParamChanges() const { return AnyRaised(m_flags[kInputParams]); }

bool CFilterProperties::HasChanges(int32_t kind) const
{
    return kind >= 0 && kind < kInputKindsCount && AnyRaised(m_flags[kind]);
}

// The flag goes up even when the value is the same as before.
void CFilterProperties::SetParam(int32_t index, double value)
{
    m_params.SetValue(index, value);
    m_flags[kInputParams].GetItem(index).SetDirty();
}

// The new item is built before Replace releases the old one, so the text may come from the very
// item being replaced.
void CFilterProperties::SetString(int32_t index, const char* text)
{
    Replace<IStringItem>(m_strings, index, CreateStringItem(text));
    m_flags[kInputStrings].GetItem(index).SetDirty();
}

void CFilterProperties::SetCurve(int32_t index, const Math::IFunction& function)
{
    Replace<ICurveItem>(m_curves, index, CreateCurveItem(function));
    m_flags[kInputCurves].GetItem(index).SetDirty();
}

void CFilterProperties::SetSurface(int32_t index, const Math::IBinaryFunction& function)
{
    Replace<ISurfaceItem>(m_surfaces, index, CreateSurfaceItem(function));
    m_flags[kInputSurfaces].GetItem(index).SetDirty();
}

void CFilterProperties::SetCustomProperty(int32_t index, const DataModel::Objects::IDynamicPropertyValue& value)
{
    Replace<ICustomPropertyItem>(m_customProperties, index, CreateCustomPropertyItem(value));
    m_flags[kInputCustomProperties].GetItem(index).SetDirty();
}

// The flags of both sets stay as they are. Both slots then point to one item, which lives until
// its last holder releases it.
void CFilterProperties::ShareItem(int32_t kind, int32_t index, const CFilterProperties& other)
{
    switch (kind)
    {
    case kInputStrings:
        Share(m_strings, index, other.m_strings.GetItem(index));
        break;
    case kInputCurves:
        Share(m_curves, index, other.m_curves.GetItem(index));
        break;
    case kInputSurfaces:
        Share(m_surfaces, index, other.m_surfaces.GetItem(index));
        break;
    case kInputCustomProperties:
        Share(m_customProperties, index, other.m_customProperties.GetItem(index));
        break;
    // Parameters are plain numbers without an item, so kind 0 ends here along with unknown kinds.
    default:
        break;
    }
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
