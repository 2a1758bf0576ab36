/*
 * Keeps a curve's two axes and its default function behind one change event. A single listener
 * sits on both axes, so an edit of either arrives in OnAxisChanged and is passed on as a change of
 * the curve. Functions taken from outside are cloned.
 */
#include "datamodel/CurveInfo.h"

namespace Tarsk::DataModel::Objects
{

CCurveInfo::CCurveInfo(const char* name, const char* comment)
    : CObjectInfo(name, comment), m_axisListener(this, &CCurveInfo::OnAxisChanged)
{
    ListenToAxes();
}

CCurveInfo::CCurveInfo(const char* name, const char* comment, const IConstParamInfo& xInfo,
                       const IConstParamInfo& yInfo, const Math::IFunction* defaultFunction)
    : CObjectInfo(name, comment),
      m_xInfo(xInfo),
      m_yInfo(yInfo),
      m_axisListener(this, &CCurveInfo::OnAxisChanged),
      m_defaultFunction(defaultFunction ? defaultFunction->Clone() : nullptr, true)
{
    ListenToAxes();
}

CCurveInfo::CCurveInfo(const CCurveInfo& other)
    : IConstObjectInfo(),
      IObjectInfo(),
      IConstCurveInfo(),
      ICurveInfo(),
      CObjectInfo(other),
      m_xInfo(other.m_xInfo),
      m_yInfo(other.m_yInfo),
      m_axisListener(this, &CCurveInfo::OnAxisChanged),
      m_defaultFunction(other.m_defaultFunction.IsSet() ? other.m_defaultFunction.Get()->Clone() : nullptr, true)
{
    ListenToAxes();
}

CCurveInfo::~CCurveInfo()
{
    StopListeningToAxes();
}

CCurveInfo& CCurveInfo::operator=(const CCurveInfo& other)
{
    CopyFrom(static_cast<const IConstCurveInfo&>(other));
    return *this;
}

CCurveInfo& CCurveInfo::operator=(const IConstCurveInfo& other)
{
    CopyFrom(other);
    return *this;
}

const Math::IFunction& CCurveInfo::GetDefaultFunction() const
{
    if (m_defaultFunction.IsSet())
        return *m_defaultFunction.Get();
    // Built on first need: with a y default of 0.5 the function is 0.5 at every x. An axis change
    // or a new default function drops it, so the returned reference must not be kept across such
    // calls.
    if (!m_constantDefault.IsSet())
        m_constantDefault.Set(new Math::CConstantFunction(m_yInfo.GetDefault()), true);
    return *m_constantDefault.Get();
}

void CCurveInfo::SetXInfo(const IConstParamInfo& info)
{
    m_xInfo.CopyFrom(info);  // notifies through the axis listener
}

void CCurveInfo::SetYInfo(const IConstParamInfo& info)
{
    m_yInfo.CopyFrom(info);
}

void CCurveInfo::SetDefaultFunction(const Math::IFunction& function)
{
    Math::IFunction* clone = function.Clone();  // first: the argument may be what is replaced
    m_constantDefault.Set(nullptr, true);
    m_defaultFunction.Set(clone, true);
    NotifyChanged();
}

void CCurveInfo::CopyFrom(const IConstCurveInfo& source)
{
    if (&source == static_cast<const IConstCurveInfo*>(this))
    {
        // Going on would store a clone of the cached constant as an own default, and later changes
        // of the y default would no longer show.
        NotifyChanged();
        return;
    }
    // With the listener left on, an axis copy could notify while the descriptor is only half
    // copied.
    StopListeningToAxes();
    AssignWithoutNotify(source);
    m_xInfo.CopyFrom(source.GetXInfo());
    m_yInfo.CopyFrom(source.GetYInfo());
    // The clone becomes an own default even if the source had none: copied from a y default of 2,
    // the function stays 2 after this y default is set to 3.
    Math::IFunction* clone = source.GetDefaultFunction().Clone();
    m_constantDefault.Set(nullptr, true);
    m_defaultFunction.Set(clone, true);
    ListenToAxes();
    NotifyChanged();
}

void CCurveInfo::ListenToAxes()
{
    for (CParamInfo* axis : {&m_xInfo, &m_yInfo})
    {
        // Removing first keeps the listener from being attached twice to one axis.
        axis->GetEventProvider()->RemoveAllListeners(&m_axisListener);
        axis->GetEventProvider()->AddListener(&m_axisListener);
    }
}

void CCurveInfo::StopListeningToAxes()
{
    for (CParamInfo* axis : {&m_xInfo, &m_yInfo})
        axis->GetEventProvider()->RemoveAllListeners(&m_axisListener);
}

void CCurveInfo::OnAxisChanged()
{
    m_constantDefault.Set(nullptr, true);
    NotifyChanged();
}

}  // namespace Tarsk::DataModel::Objects
