/*
 * Maps a descriptor interface at compile time to everything that differs between the model object
 * kinds, and builds the layered read-only and read-write interfaces on that map. The interface
 * templates take their ids and names from TCaptureKind, while TCaptureObject takes its value type,
 * equality rule and starting value from the same specialization. The general TCaptureKind is only
 * declared, so a descriptor interface without a specialization fails to compile as soon as its
 * traits are used.
 */
#pragma once
// The interfaces of the model objects: a value with its value-changed event, the state of a user's edit
// gesture ("capture") and the descriptor. Five kinds: parameter, string, curve, surface and custom
// property. Saved data and factories name the kinds by the interface ids below, so they never change.

#include "core/Capture.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/ObjectInfo.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"
#include "datamodel/Value.h"
#include "datamodel/ValueEquals.h"
#include "math/Function.h"

namespace Tarsk::DataModel
{

// What each kind is, keyed by its descriptor interface: the value type, the equality rule, the interface
// ids and short names, and the descriptor's default value.
template <class IConstInfo>
struct TCaptureKind;

// A double travels by value, so a reader keeps its own number; the other four kinds hand out a
// pointer or a reference to something stored elsewhere.
template <>
struct TCaptureKind<Objects::IConstParamInfo>
{
    using TValueType = double;
    using TEqual = Objects::ParamFloatEquals;
    static constexpr const char* kConstId = "{99671D9A-E4F3-4fd8-BCCD-6F28E23A6B3F}";
    static constexpr const char* kConstName = "IConstCaptureParam";
    static constexpr const char* kId = "{0EDF723E-2CF6-4a83-A57A-8BEA35A7C866}";
    static constexpr const char* kName = "ICaptureParam";
    // TCaptureObject calls this from its constructor with its embedded, still empty descriptor, so
    // a default written to the descriptor later does not reach the value by this path.
    static double GetDefault(const Objects::IConstParamInfo& info) { return info.GetDefault(); }
};

// A plain == on const char* would compare addresses instead of characters, so this kind needs an
// equality rule of its own.
template <>
struct TCaptureKind<Objects::IConstStringInfo>
{
    using TValueType = const char*;
    using TEqual = Objects::StringEquals;
    static constexpr const char* kConstId = "{30196F3F-B5D5-4571-930A-83D3F0E32D16}";
    static constexpr const char* kConstName = "IConstCaptureString";
    static constexpr const char* kId = "{1D41C51D-D802-4836-BFC9-14D33EDE6974}";
    static constexpr const char* kName = "ICaptureString";
    static const char* GetDefault(const Objects::IConstStringInfo& info) { return info.GetDefaultValue(); }
};

template <>
struct TCaptureKind<Objects::IConstCurveInfo>
{
    using TValueType = const Math::IFunction&;
    using TEqual = Objects::MathFunctionEquals;
    static constexpr const char* kConstId = "{AAFF14E1-90D5-4e7b-96A5-FB6FE8A42F04}";
    static constexpr const char* kConstName = "IConstCaptureCurve";
    static constexpr const char* kId = "{AED469E0-03FF-49c1-B1C6-EE8EFB1A691B}";
    static constexpr const char* kName = "ICaptureCurve";
    // Returns a reference without copying, so the result is usable only while the descriptor keeps
    // that default function.
    static const Math::IFunction& GetDefault(const Objects::IConstCurveInfo& info)
    {
        return info.GetDefaultFunction();
    }
};

template <>
struct TCaptureKind<Objects::IConstSurfaceInfo>
{
    using TValueType = const Math::IBinaryFunction&;
    using TEqual = Objects::MathBinaryFunctionEquals;
    static constexpr const char* kConstId = "{72BCFC64-1048-4321-BA13-3A56808BD2F3}";
    static constexpr const char* kConstName = "IConstCaptureSurface";
    static constexpr const char* kId = "{98B642F9-935C-4f63-94FD-66A23E6E11B2}";
    static constexpr const char* kName = "ICaptureSurface";
    static const Math::IBinaryFunction& GetDefault(const Objects::IConstSurfaceInfo& info)
    {
        return info.GetDefaultFunction();
    }
};

// The value is reached through an abstract interface, so TValueCopy's reference case applies to
// it, as it does to curves and surfaces: an owned copy is a pointer to a clone.
template <>
struct TCaptureKind<Objects::IConstCustomPropertyInfo>
{
    using TValueType = const Objects::IDynamicPropertyValue&;
    using TEqual = Objects::DynamicPropertyValueEquals;
    static constexpr const char* kConstId = "{3DBC9638-F75F-40c4-866D-74377031ECC8}";
    static constexpr const char* kConstName = "IConstCaptureCustomProperty";
    static constexpr const char* kId = "{D6F430BF-27F2-4412-95D9-BFCACAB3FDDD}";
    static constexpr const char* kName = "ICaptureCustomProperty";
    // The descriptors name their getters GetDefault, GetDefaultValue or GetDefaultFunction; this
    // one shared name lets template code ask any kind.
    static const Objects::IDynamicPropertyValue& GetDefault(const Objects::IConstCustomPropertyInfo& info)
    {
        return info.GetDefaultValue();
    }
};

template <class T>
class TIConstCaptureValue : public virtual Core::TIConstValue<T>, public virtual Core::IConstCapture
{
};

template <class T>
class TICaptureValue : public virtual Core::TIValue<T>, public virtual TIConstCaptureValue<T>, public virtual Core::ICapture
{
};

// T must equal TCaptureKind<IConstInfo>::TValueType, which nothing here checks. TCaptureObject
// fills T in from the traits, so an alias written with another type would name an unrelated
// interface that the object does not implement.
template <class T, class IConstInfo>
class TIConstCaptureObject : public virtual TIConstCaptureValue<T>
{
public:
    static constexpr const char* kTypeId = TCaptureKind<IConstInfo>::kConstId;
    static constexpr const char* kTypeName = TCaptureKind<IConstInfo>::kConstName;

    // The same descriptor seen through two interfaces.
    virtual const IConstObjectInfo& GetObjectInfo() const = 0;
    virtual const IConstInfo& GetInfo() const = 0;
};

// TIConstCaptureValue<T> is reached both through the read-only object and through TICaptureValue;
// virtual inheritance keeps it a single base, so converting to it stays unambiguous.
template <class T, class IConstInfo>
class TICaptureObject : public virtual TIConstCaptureObject<T, IConstInfo>, public virtual TICaptureValue<T>
{
public:
    // Hides the read-only constant of the same name. Without it, ICaptureParam::kTypeId would
    // resolve to kConstId and a read-write parameter would be identified as IConstCaptureParam.
    static constexpr const char* kTypeId = TCaptureKind<IConstInfo>::kId;
    static constexpr const char* kTypeName = TCaptureKind<IConstInfo>::kName;
};

// The ten interfaces by their short names.
using IConstCaptureParam = TIConstCaptureObject<double, Objects::IConstParamInfo>;
using ICaptureParam = TICaptureObject<double, Objects::IConstParamInfo>;
using IConstCaptureString = TIConstCaptureObject<const char*, Objects::IConstStringInfo>;
using ICaptureString = TICaptureObject<const char*, Objects::IConstStringInfo>;
using IConstCaptureCurve = TIConstCaptureObject<const Math::IFunction&, Objects::IConstCurveInfo>;
using ICaptureCurve = TICaptureObject<const Math::IFunction&, Objects::IConstCurveInfo>;
using IConstCaptureSurface = TIConstCaptureObject<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;
using ICaptureSurface = TICaptureObject<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;
using IConstCaptureCustomProperty =
    TIConstCaptureObject<const Objects::IDynamicPropertyValue&, Objects::IConstCustomPropertyInfo>;
using ICaptureCustomProperty =
    TICaptureObject<const Objects::IDynamicPropertyValue&, Objects::IConstCustomPropertyInfo>;

}  // namespace Tarsk::DataModel
