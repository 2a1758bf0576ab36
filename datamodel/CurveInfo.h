#pragma once
// The descriptor of a curve (a function of one variable): its two axes and its default function.

#include "core/Command.h"
#include "core/Ownership.h"
#include "datamodel/ObjectInfo.h"
#include "datamodel/ParamInfo.h"
#include "math/Constant.h"
#include "math/Function.h"

namespace Tarsk::DataModel::Objects
{

class IConstCurveInfo : public virtual IConstObjectInfo
{
public:
    virtual const IConstParamInfo& GetXInfo() const = 0;
    virtual const IConstParamInfo& GetYInfo() const = 0;
    // The default function; without one of its own, a constant of the y axis's default.
    virtual const Math::IFunction& GetDefaultFunction() const = 0;
};

class ICurveInfo : public virtual IConstCurveInfo, public virtual IObjectInfo
{
public:
    using IConstCurveInfo::GetXInfo;
    using IConstCurveInfo::GetYInfo;
    using IObjectInfo::CopyFrom;

    // The axes themselves: a change made through them notifies the curve's change event too.
    virtual IParamInfo& GetXInfo() = 0;
    virtual IParamInfo& GetYInfo() = 0;
    virtual void SetXInfo(const IConstParamInfo& info) = 0;
    virtual void SetYInfo(const IConstParamInfo& info) = 0;
    // Stores a clone; notifies.
    virtual void SetDefaultFunction(const Math::IFunction& function) = 0;
    virtual void CopyFrom(const IConstCurveInfo& source) = 0;
};

// Any change of an axis descriptor drops the cached constant default and notifies the curve's change
// event.
class CCurveInfo : public CObjectInfo, public virtual ICurveInfo
{
public:
    using CObjectInfo::CopyFrom;

    // Both axes the empty real descriptor, no default function.
    explicit CCurveInfo(const char* name = "", const char* comment = "");
    // Copies both axes and clones the default function when one is given.
    CCurveInfo(const char* name, const char* comment, const IConstParamInfo& xInfo, const IConstParamInfo& yInfo,
               const Math::IFunction* defaultFunction);
    // Clones the source's own default function only (never its cached constant).
    CCurveInfo(const CCurveInfo& other);
    ~CCurveInfo() override;

    CCurveInfo& operator=(const CCurveInfo& other);
    CCurveInfo& operator=(const IConstCurveInfo& other);

    const IConstParamInfo& GetXInfo() const override { return m_xInfo; }
    const IConstParamInfo& GetYInfo() const override { return m_yInfo; }
    IParamInfo& GetXInfo() override { return m_xInfo; }
    IParamInfo& GetYInfo() override { return m_yInfo; }
    const Math::IFunction& GetDefaultFunction() const override;
    void SetXInfo(const IConstParamInfo& info) override;
    void SetYInfo(const IConstParamInfo& info) override;
    void SetDefaultFunction(const Math::IFunction& function) override;
    // A source without a default of its own gives its current constant, which the copy keeps.
    void CopyFrom(const IConstCurveInfo& source) override;

    bool HasOwnDefaultFunction() const { return m_defaultFunction.IsSet(); }

private:
    void ListenToAxes();
    void StopListeningToAxes();
    void OnAxisChanged();

    CParamInfo m_xInfo;
    CParamInfo m_yInfo;
    Core::TCommand<CCurveInfo> m_axisListener;
    Core::TOwnership<Math::IFunction> m_defaultFunction;
    mutable Core::TOwnership<Math::CConstantFunction> m_constantDefault;
};

}  // namespace Tarsk::DataModel::Objects
