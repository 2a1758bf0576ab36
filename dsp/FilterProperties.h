#pragma once
// Sets of input values as blocks receive them: the parameter values and shared, reference-counted string,
// curve, surface and custom-property values, each entry with a change flag. Blocks never read model
// objects; these sets are all they see of their inputs.

#include <cstdint>

#include "core/CharString.h"
#include "core/DynamicCollection.h"
#include "core/Ownership.h"
#include "core/Vector.h"
#include "dsp/Dirty.h"
#include "dsp/ParamsValues.h"

namespace Tarsk
{
namespace Math
{
class IFunction;
class IBinaryFunction;
}  // namespace Math
namespace DataModel
{
namespace Objects
{
class IDynamicPropertyValue;
}  // namespace Objects
}  // namespace DataModel

namespace Audio
{
namespace DSP
{

class IFilter;

// Kinds of input; every kind-indexed operation takes one of these.
enum EInputKind : int32_t
{
    kInputParams = 0,
    kInputStrings = 1,
    kInputCurves = 2,
    kInputSurfaces = 3,
    kInputCustomProperties = 4,
    kInputKindsCount = 5
};

// Shared values: created with one reference, deleted by the release that drops the last one, never
// modified after creation. The counters are plain: both sets of a record are used by one thread at a time.
using IStringItem = Core::IRefCountItem<const char*>;
using ICurveItem = Core::IRefCountItem<const Math::IFunction&>;
using ISurfaceItem = Core::IRefCountItem<const Math::IBinaryFunction&>;
using ICustomPropertyItem = Core::IRefCountItem<const DataModel::Objects::IDynamicPropertyValue&>;

// A copy of the text.
IStringItem* CreateStringItem(const char* text);
// Each holds a clone of the object.
ICurveItem* CreateCurveItem(const Math::IFunction& function);
ISurfaceItem* CreateSurfaceItem(const Math::IBinaryFunction& function);
ICustomPropertyItem* CreateCustomPropertyItem(const DataModel::Objects::IDynamicPropertyValue& value);

class IConstFilterProperties
{
public:
    virtual const IConstParamsValues& GetParamsValues() const = 0;
    // Entries may be null (released objects).
    virtual const Containers::IConstVector<IStringItem*>& GetStrings() const = 0;
    virtual const Containers::IConstVector<ICurveItem*>& GetCurves() const = 0;
    virtual const Containers::IConstVector<ISurfaceItem*>& GetSurfaces() const = 0;
    virtual const Containers::IConstVector<ICustomPropertyItem*>& GetCustomProperties() const = 0;
    // An empty vector for an unknown kind.
    virtual const Containers::IConstVector<Core::IDirty>& GetChangeFlags(int32_t kind) const = 0;
    virtual ~IConstFilterProperties() = default;
};

// Writers that replace an item pointer take over one reference of the new item and release the old one.
class IFilterProperties : public virtual IConstFilterProperties
{
public:
    using IConstFilterProperties::GetChangeFlags;
    using IConstFilterProperties::GetCurves;
    using IConstFilterProperties::GetCustomProperties;
    using IConstFilterProperties::GetParamsValues;
    using IConstFilterProperties::GetStrings;
    using IConstFilterProperties::GetSurfaces;

    virtual IParamsValues& GetParamsValues() = 0;
    virtual Containers::IVector<IStringItem*>& GetStrings() = 0;
    virtual Containers::IVector<ICurveItem*>& GetCurves() = 0;
    virtual Containers::IVector<ISurfaceItem*>& GetSurfaces() = 0;
    virtual Containers::IVector<ICustomPropertyItem*>& GetCustomProperties() = 0;
    virtual Containers::IVector<Core::IDirty>& GetChangeFlags(int32_t kind) = 0;
};

class CFilterProperties : public virtual IFilterProperties
{
public:
    template <class TItem>
    using TItems = CoreUtilities::TDynamicCollection<TItem*, TItem*, Containers::IVector<TItem*>,
                                                     Core::TDynamicVector<TItem*, Core::CStepGrowthStrategy,
                                                                          Core::TMemoryCopier<TItem*>>>;

    CFilterProperties();
    CFilterProperties(const CFilterProperties&) = delete;
    CFilterProperties& operator=(const CFilterProperties&) = delete;
    ~CFilterProperties() override;

    const IConstParamsValues& GetParamsValues() const override { return m_params; }
    const Containers::IConstVector<IStringItem*>& GetStrings() const override { return m_strings; }
    const Containers::IConstVector<ICurveItem*>& GetCurves() const override { return m_curves; }
    const Containers::IConstVector<ISurfaceItem*>& GetSurfaces() const override { return m_surfaces; }
    const Containers::IConstVector<ICustomPropertyItem*>& GetCustomProperties() const override
    {
        return m_customProperties;
    }
    const Containers::IConstVector<Core::IDirty>& GetChangeFlags(int32_t kind) const override;

    IParamsValues& GetParamsValues() override { return m_params; }
    Containers::IVector<IStringItem*>& GetStrings() override { return m_strings; }
    Containers::IVector<ICurveItem*>& GetCurves() override { return m_curves; }
    Containers::IVector<ISurfaceItem*>& GetSurfaces() override { return m_surfaces; }
    Containers::IVector<ICustomPropertyItem*>& GetCustomProperties() override { return m_customProperties; }
    Containers::IVector<Core::IDirty>& GetChangeFlags(int32_t kind) override;

    // One entry per descriptor of the filter's input lists, keeping existing entries; new values are 0,
    // new items null, new flags clear; items dropped by shrinking are released.
    void Resize(const IFilter& filter);
    // As Resize, then every entry takes its descriptor's default (new items) and every flag is raised.
    void SetDefaults(const IFilter& filter);
    // Releases every item and leaves the entries null; parameter values stay.
    void ReleaseObjects();
    void ClearChangeFlags();
    bool HasParamChanges() const;
    // True when any flag of the kind is raised.
    bool HasChanges(int32_t kind) const;

    // Writers for the owner: each stores the value (objects as new items holding copies) and raises the
    // entry's change flag. Indexes are trusted.
    void SetParam(int32_t index, double value);
    void SetString(int32_t index, const char* text);
    void SetCurve(int32_t index, const Math::IFunction& function);
    void SetSurface(int32_t index, const Math::IBinaryFunction& function);
    void SetCustomProperty(int32_t index, const DataModel::Objects::IDynamicPropertyValue& value);

    // Makes this set share the other set's item of that kind and index (one more reference), releasing
    // its own. Kinds 1 to 4.
    void ShareItem(int32_t kind, int32_t index, const CFilterProperties& other);

    CDynamicParamsValues& GetParams() { return m_params; }
    Core::CDirtyFlags& GetFlags(int32_t kind) { return m_flags[kind]; }

private:
    CDynamicParamsValues m_params;
    TItems<IStringItem> m_strings;
    TItems<ICurveItem> m_curves;
    TItems<ISurfaceItem> m_surfaces;
    TItems<ICustomPropertyItem> m_customProperties;
    Core::CDirtyFlags m_flags[kInputKindsCount];
};

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
