/*
 * Holds three axis descriptors and a default function, and turns a change of an axis into a change
 * of the surface. The default is either a stored clone or a constant built on request from the z
 * axis and cached until an axis changes or a default is stored. Copying replaces axes and default
 * together under a single notification.
 */
#include "datamodel/SurfaceInfo.h"

namespace Tarsk::DataModel::Objects
{

CSurfaceInfo::CSurfaceInfo(const char* name, const char* comment)
    : CObjectInfo(name, comment), m_axisListener(this, &CSurfaceInfo::OnAxisChanged)
{
    ListenToAxes();
}

CSurfaceInfo::CSurfaceInfo(const IConstSurfaceInfo& other)
    : CObjectInfo(other),
      m_xInfo(other.GetXInfo()),
      m_yInfo(other.GetYInfo()),
      m_zInfo(other.GetZInfo()),
      m_axisListener(this, &CSurfaceInfo::OnAxisChanged),
      m_defaultFunction(other.GetDefaultFunction().Clone(), true)
{
    ListenToAxes();
}

CSurfaceInfo::CSurfaceInfo(const CSurfaceInfo& other)
    : IConstObjectInfo(),
      IObjectInfo(),
      IConstSurfaceInfo(),
      ISurfaceInfo(),
      CObjectInfo(other),
      m_xInfo(other.m_xInfo),
      m_yInfo(other.m_yInfo),
      m_zInfo(other.m_zInfo),
      m_axisListener(this, &CSurfaceInfo::OnAxisChanged),
      m_defaultFunction(other.GetDefaultFunction().Clone(), true)
{
    ListenToAxes();
}

CSurfaceInfo::~CSurfaceInfo()
{
    // m_axisListener is declared after the axes and so destroyed before them; their event
    // providers must let go of it first.
    StopListeningToAxes();
}

CSurfaceInfo& CSurfaceInfo::operator=(const CSurfaceInfo& other)
{
    CopyFrom(static_cast<const IConstSurfaceInfo&>(other));
    return *this;
}

CSurfaceInfo& CSurfaceInfo::operator=(const IConstSurfaceInfo& other)
{
    CopyFrom(other);
    return *this;
}

// The values of a surface are described by its z axis, so the derived default is the z axis's default.
const Math::IBinaryFunction& CSurfaceInfo::GetDefaultFunction() const
{
    if (m_defaultFunction.IsSet())
        return *m_defaultFunction.Get();
    // With a z default of 2.5 the first call builds a constant 2.5; raising it to 3 drops that
    // object through OnAxisChanged, and the next call builds 3.
    if (!m_constantDefault.IsSet())
        m_constantDefault.Set(new Math::CConstantBinaryFunction(m_zInfo.GetDefault()), true);
    return *m_constantDefault.Get();
}

void CSurfaceInfo::SetXInfo(const IConstParamInfo& info)
{
    m_xInfo.CopyFrom(info);  // notifies through the axis listener
}

void CSurfaceInfo::SetYInfo(const IConstParamInfo& info)
{
    m_yInfo.CopyFrom(info);
}

void CSurfaceInfo::SetZInfo(const IConstParamInfo& info)
{
    m_zInfo.CopyFrom(info);
}

void CSurfaceInfo::SetDefaultFunction(const Math::IBinaryFunction& function)
{
    Math::IBinaryFunction* clone = function.Clone();  // first: the argument may be what is replaced
    m_constantDefault.Set(nullptr, true);
    m_defaultFunction.Set(clone, true);
    NotifyChanged();
}

void CSurfaceInfo::CopyFrom(const IConstSurfaceInfo& source)
{
    // Copying onto itself would turn a derived default into a stored one, so only the notification
    // is left to do.
    if (&source == static_cast<const IConstSurfaceInfo*>(this))
    {
        NotifyChanged();
        return;
    }
    // Otherwise each axis copy could notify while the descriptor is half replaced.
    StopListeningToAxes();
    AssignWithoutNotify(source);
    m_xInfo.CopyFrom(source.GetXInfo());
    m_yInfo.CopyFrom(source.GetYInfo());
    m_zInfo.CopyFrom(source.GetZInfo());
    // A constant derived by the source becomes a stored default here, so later changes of this z
    // axis no longer alter it.
    Math::IBinaryFunction* clone = source.GetDefaultFunction().Clone();
    m_constantDefault.Set(nullptr, true);
    m_defaultFunction.Set(clone, true);
    ListenToAxes();
    NotifyChanged();
}

void CSurfaceInfo::ListenToAxes()
{
    for (CParamInfo* axis : {&m_xInfo, &m_yInfo, &m_zInfo})
    {
        // Removing first keeps a single registration however often this runs.
        axis->GetEventProvider()->RemoveAllListeners(&m_axisListener);
        axis->GetEventProvider()->AddListener(&m_axisListener);
    }
}

void CSurfaceInfo::StopListeningToAxes()
{
    for (CParamInfo* axis : {&m_xInfo, &m_yInfo, &m_zInfo})
        axis->GetEventProvider()->RemoveAllListeners(&m_axisListener);
}

void CSurfaceInfo::OnAxisChanged()
{
    // Dropped before notifying, so a listener that asks for the default gets no outdated constant.
    m_constantDefault.Set(nullptr, true);
    NotifyChanged();
}

}  // namespace Tarsk::DataModel::Objects
