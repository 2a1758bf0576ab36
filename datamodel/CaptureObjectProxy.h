#pragma once
// The interfaces of proxies: model objects that stand in, on one thread, for an object that lives on
// another. A proxy refreshes its copy on demand and can stop refreshing; a timer proxy also has the period
// at which it looks at its source.

#include "core/RefreshTime.h"
#include "datamodel/CaptureInterfaces.h"

namespace Tarsk::DataModel
{

class IProxyValueUpdate
{
public:
    // Publishes what changed on the source since the last update.
    virtual void UpdateValue() = 0;
    // While disabled the proxy serves its last copy and publishes nothing.
    virtual void EnableUpdate(bool enable) = 0;
    virtual ~IProxyValueUpdate() {}
};

// What a capture object interface is made of.
template <class O>
struct TCaptureObjectTraits;

template <class T, class IConstInfo>
struct TCaptureObjectTraits<TIConstCaptureObject<T, IConstInfo>>
{
    using TValueType = T;
    using TInfo = IConstInfo;
};

template <class T, class IConstInfo>
struct TCaptureObjectTraits<TICaptureObject<T, IConstInfo>>
{
    using TValueType = T;
    using TInfo = IConstInfo;
};

// The ids under which factories hand out proxies as their proxy interfaces.
template <class IConstInfo>
struct TCaptureProxyKind;

template <>
struct TCaptureProxyKind<Objects::IConstParamInfo>
{
    static constexpr const char* kConstProxyId = "{BAC12AE3-7DDA-424B-A108-5576161281A6}";
    static constexpr const char* kProxyId = "{A8AA2B66-EB69-4C72-9AC9-37369F16311C}";
};

template <>
struct TCaptureProxyKind<Objects::IConstStringInfo>
{
    static constexpr const char* kConstProxyId = "{38FB6757-9CDB-44F1-AAF0-873477AE0819}";
    static constexpr const char* kProxyId = "{F1B8BEA2-6A67-4A55-8861-D6F8FC80CB85}";
};

template <>
struct TCaptureProxyKind<Objects::IConstCurveInfo>
{
    static constexpr const char* kConstProxyId = "{C4A61C8A-65F0-4933-8949-A12FDCE557FD}";
    static constexpr const char* kProxyId = "{7DA8231B-9D60-4743-AF67-5D5DF1D40180}";
};

template <>
struct TCaptureProxyKind<Objects::IConstSurfaceInfo>
{
    static constexpr const char* kConstProxyId = "{91338A77-B291-40CF-8C1F-05E09722D0B5}";
    static constexpr const char* kProxyId = "{2492DF0E-0252-4F8E-9EBA-88F489CF775E}";
};

template <>
struct TCaptureProxyKind<Objects::IConstCustomPropertyInfo>
{
    static constexpr const char* kConstProxyId = "{EF6F657A-84DA-4B14-B207-16850C0956A4}";
    static constexpr const char* kProxyId = "{2224A92F-9E26-465A-910E-FEF1186B5FF1}";
};

// A read-only model object that is a proxy; O is the read-only capture object interface.
template <class O>
class TIConstCaptureObjectProxy : public virtual O, public virtual IProxyValueUpdate
{
public:
    static constexpr const char* kTypeId =
        TCaptureProxyKind<typename TCaptureObjectTraits<O>::TInfo>::kConstProxyId;
};

// The writable counterpart; CO is the read-only interface beside the writable O.
template <class CO, class O>
class TICaptureObjectProxy : public virtual TIConstCaptureObjectProxy<CO>, public virtual O
{
public:
    static constexpr const char* kTypeId = TCaptureProxyKind<typename TCaptureObjectTraits<O>::TInfo>::kProxyId;
};

template <class O>
class TIConstCaptureObjectTimerProxy : public virtual TIConstCaptureObjectProxy<O>, public virtual Core::IRefreshTime
{
};

template <class CO, class O>
class TICaptureObjectTimerProxy : public virtual TIConstCaptureObjectTimerProxy<CO>,
                                  public virtual TICaptureObjectProxy<CO, O>
{
};

}  // namespace Tarsk::DataModel
