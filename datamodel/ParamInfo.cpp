#include "datamodel/ParamInfo.h"

#include <cstring>

#include "datamodel/ParamValueToText.h"
#include "core/TextCopy.h"

namespace Tarsk::DataModel::Objects
{

namespace
{

IParamValueToText* CreateDefaultValueToText(uint32_t type)
{
    return new CParamValueToText(GetDefaultTextFormat(type), false, "{value}");
}

// A different value by an ordered comparison; NaN on either side is never a change.
bool Differs(double a, double b)
{
    return a < b || a > b;
}

// True when the source maps through a plain linear mapper over its own type and range, which is what
// a descriptor without a mapper of its own has.
bool FollowsOwnRange(const IConstParamInfo& source)
{
    const auto* linear = dynamic_cast<const CLinearPositionMapper*>(source.GetPositionMapper());
    return linear && static_cast<uint32_t>(linear->GetType()) == source.GetType() &&
           linear->GetMin() == source.GetMin() && linear->GetMax() == source.GetMax();
}

}  // namespace

CParamInfo::CParamInfo(uint32_t type, const char* name, const char* unit, const char* comment,
                       IParamValueToText* valueToText, double min, double max, double defaultValue,
                       IParamPositionMapper* positionMapper)
    : CObjectInfo(name, comment),
      m_type(type),
      m_unit(CoreUtilities::CopyText(unit)),
      m_min(min),
      m_max(max),
      m_default(defaultValue),
      m_linearMapper(static_cast<int32_t>(type), min, max),
      m_valueToText(valueToText ? valueToText : CreateDefaultValueToText(type), true)
{
    if (positionMapper)
        m_positionMapper.Set(positionMapper, true);
    else
        m_positionMapper.Set(&m_linearMapper, false);
}

CParamInfo::CParamInfo(const CParamInfo& other)
    : IConstObjectInfo(),
      IObjectInfo(),
      IConstParamInfo(),
      IParamInfo(),
      CObjectInfo(other),
      m_type(other.m_type),
      m_unit(CoreUtilities::CopyText(other.m_unit)),
      m_min(other.m_min),
      m_max(other.m_max),
      m_default(other.m_default),
      m_linearMapper(other.m_linearMapper),
      m_valueToText(other.GetValueToText()->Clone(), true)
{
    TakeMapperOf(other);
}

CParamInfo::CParamInfo(const IConstParamInfo& other)
    : CObjectInfo(other),
      m_type(other.GetType()),
      m_unit(CoreUtilities::CopyText(other.GetUnit())),
      m_min(other.GetMin()),
      m_max(other.GetMax()),
      m_default(other.GetDefault()),
      m_linearMapper(static_cast<int32_t>(m_type), m_min, m_max),
      m_valueToText(other.GetValueToText()->Clone(), true)
{
    TakeMapperOf(other);
}

CParamInfo::~CParamInfo()
{
    // The mapper may point at the embedded one; let go of it before the members die.
    m_positionMapper.Set(nullptr, false);
    delete[] m_unit;
}

CParamInfo& CParamInfo::operator=(const CParamInfo& other)
{
    CopyFrom(static_cast<const IConstParamInfo&>(other));
    return *this;
}

CParamInfo& CParamInfo::operator=(const IConstParamInfo& other)
{
    CopyFrom(other);
    return *this;
}

void CParamInfo::SetType(uint32_t type)
{
    if (type == m_type)
        return;
    m_type = type;
    m_linearMapper.SetType(static_cast<int32_t>(type));
    NotifyChanged();
}

void CParamInfo::SetUnit(const char* unit)
{
    StoreUnit(unit);
    NotifyChanged();
}

void CParamInfo::SetMin(double min)
{
    if (!Differs(min, m_min))
        return;
    m_min = min;
    m_linearMapper.SetMin(min);
    NotifyChanged();
}

void CParamInfo::SetDefault(double value)
{
    if (!Differs(value, m_default))
        return;
    m_default = value;
    NotifyChanged();
}

void CParamInfo::SetMax(double max)
{
    if (!Differs(max, m_max))
        return;
    m_max = max;
    m_linearMapper.SetMax(max);
    NotifyChanged();
}

void CParamInfo::SetValueToText(IParamValueToText* valueToText, int32_t owned)
{
    if (valueToText)
        m_valueToText.Set(valueToText, owned == 1);
    else
        m_valueToText.Set(CreateDefaultValueToText(m_type), true);
    NotifyChanged();
}

void CParamInfo::SetPositionMapper(IParamPositionMapper* positionMapper, int32_t owned)
{
    if (positionMapper)
        m_positionMapper.Set(positionMapper, owned == 1);
    else
        m_positionMapper.Set(&m_linearMapper, false);
    NotifyChanged();
}

void CParamInfo::CopyFrom(const IConstParamInfo& source)
{
    if (&source == static_cast<const IConstParamInfo*>(this))
    {
        NotifyChanged();
        return;
    }
    AssignWithoutNotify(source);
    CopyNumbersFrom(source);
    NotifyChanged();
}

void CParamInfo::CopyValuesFrom(const IConstParamInfo& source)
{
    if (&source == static_cast<const IConstParamInfo*>(this))
    {
        NotifyChanged();
        return;
    }
    CopyTextsWithoutNotify(source);
    CopyNumbersFrom(source);
    NotifyChanged();
}

void CParamInfo::CopyNumbersFrom(const IConstParamInfo& source)
{
    m_default = source.GetDefault();
    m_max = source.GetMax();
    m_linearMapper.SetMax(m_max);
    m_min = source.GetMin();
    m_linearMapper.SetMin(m_min);
    m_type = source.GetType();
    m_linearMapper.SetType(static_cast<int32_t>(m_type));
    StoreUnit(source.GetUnit());
    m_valueToText.Set(source.GetValueToText()->Clone(), true);
    TakeMapperOf(source);
}

void CParamInfo::StoreUnit(const char* unit)
{
    char* copy = CoreUtilities::CopyText(unit);  // before freeing: the text may be our own
    delete[] m_unit;
    m_unit = copy;
}

// A source that maps through a linear mapper over its own type and range gets this descriptor's embedded
// mapper, so that the copy keeps following its own range when it is changed later; a clone of that
// mapper would go on mapping the range it was copied with. Any other mapper is cloned and owned.
void CParamInfo::TakeMapperOf(const IConstParamInfo& source)
{
    if (FollowsOwnRange(source))
        m_positionMapper.Set(&m_linearMapper, false);
    else
        m_positionMapper.Set(source.GetPositionMapper()->Clone(), true);
}

}  // namespace Tarsk::DataModel::Objects
