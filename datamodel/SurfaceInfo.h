#pragma once
// The descriptor of a surface (a function of two variables): its three axes and its default function.

#include "core/Command.h"
#include "core/Ownership.h"
#include "datamodel/ObjectInfo.h"
#include "datamodel/ParamInfo.h"
#include "math/Constant.h"
#include "math/Function.h"

namespace Tarsk::DataModel::Objects
{

class IConstSurfaceInfo : public virtual IConstObjectInfo
{
public:
    virtual const IConstParamInfo& GetXInfo() const = 0;
    virtual const IConstParamInfo& GetYInfo() const = 0;
    // The axis of the surface's values.
    virtual const IConstParamInfo& GetZInfo() const = 0;
    // The default function; without one of its own, a constant of the z axis's default.
    virtual const Math::IBinaryFunction& GetDefaultFunction() const = 0;
};

class ISurfaceInfo : public virtual IConstSurfaceInfo, public virtual IObjectInfo
{
public:
    using IConstSurfaceInfo::GetXInfo;
    using IConstSurfaceInfo::GetYInfo;
    using IConstSurfaceInfo::GetZInfo;
    using IObjectInfo::CopyFrom;

    // The axes themselves: a change made through them notifies the surface's change event too.
    virtual IParamInfo& GetXInfo() = 0;
    virtual IParamInfo& GetYInfo() = 0;
    virtual IParamInfo& GetZInfo() = 0;
    virtual void SetXInfo(const IConstParamInfo& info) = 0;
    virtual void SetYInfo(const IConstParamInfo& info) = 0;
    virtual void SetZInfo(const IConstParamInfo& info) = 0;
    // Stores a clone; notifies.
    virtual void SetDefaultFunction(const Math::IBinaryFunction& function) = 0;
    virtual void CopyFrom(const IConstSurfaceInfo& source) = 0;
};

// Any change of an axis descriptor drops the cached constant default and notifies the surface's change
// event.
class CSurfaceInfo : public CObjectInfo, public virtual ISurfaceInfo
{
public:
    using CObjectInfo::CopyFrom;

    // Three empty real axes, no default function.
    explicit CSurfaceInfo(const char* name = "", const char* comment = "");
    // Copies the axes and takes a clone of the source's default function (its constant when it has none
    // of its own).
    explicit CSurfaceInfo(const IConstSurfaceInfo& other);
    CSurfaceInfo(const CSurfaceInfo& other);
    ~CSurfaceInfo() override;

    CSurfaceInfo& operator=(const CSurfaceInfo& other);
    CSurfaceInfo& operator=(const IConstSurfaceInfo& other);

    const IConstParamInfo& GetXInfo() const override { return m_xInfo; }
    const IConstParamInfo& GetYInfo() const override { return m_yInfo; }
    const IConstParamInfo& GetZInfo() const override { return m_zInfo; }
    IParamInfo& GetXInfo() override { return m_xInfo; }
    IParamInfo& GetYInfo() override { return m_yInfo; }
    IParamInfo& GetZInfo() override { return m_zInfo; }
    const Math::IBinaryFunction& GetDefaultFunction() const override;
    void SetXInfo(const IConstParamInfo& info) override;
    void SetYInfo(const IConstParamInfo& info) override;
    void SetZInfo(const IConstParamInfo& info) override;
    void SetDefaultFunction(const Math::IBinaryFunction& function) override;
    void CopyFrom(const IConstSurfaceInfo& source) override;

    bool HasOwnDefaultFunction() const { return m_defaultFunction.IsSet(); }

private:
    void ListenToAxes();
    void StopListeningToAxes();
    void OnAxisChanged();

    CParamInfo m_xInfo;
    CParamInfo m_yInfo;
    CParamInfo m_zInfo;
    Core::TCommand<CSurfaceInfo> m_axisListener;
    Core::TOwnership<Math::IBinaryFunction> m_defaultFunction;
    mutable Core::TOwnership<Math::CConstantBinaryFunction> m_constantDefault;
};

}  // namespace Tarsk::DataModel::Objects
