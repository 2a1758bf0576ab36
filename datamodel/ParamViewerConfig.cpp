/*
 * Maps parameter values to control positions and back, through the range, an optional logarithmic
 * or parameter curve, a response function, reversal, a step count and a zoom window. Recompute
 * caches the range terms whenever the descriptor is set or reports a change, and the conversions
 * work from that cache. PositionToValue undoes the stages of ValueToPosition in the opposite
 * order, so a stage changed in one needs its counterpart changed in the other. Setters refresh
 * derived values before they notify, because listeners may convert at once.
 */
#include "datamodel/ParamViewerConfig.h"

#include <climits>
#include <cmath>

#include "datamodel/ParamValueHelpers.h"
#include "datamodel/ResponseCurves.h"

namespace Tarsk::DataModel::Controls
{

namespace
{

// Counts are ints: anything the range or the zoom would push beyond is held at the largest int.
int ClampCount(double count)
{
    // Converting NaN or an out-of-range double to int is undefined, so those cases are settled
    // before the cast. -1 stands for a continuous control without steps.
    if (std::isnan(count))
        return -1;
    if (count >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (count <= -1)
        return -1;
    return static_cast<int>(count);
}

// A missing response function acts as the identity.
double Apply(const Math::IFunction* function, double x)
{
    return function ? function->Evaluate(x) : x;
}

bool IsBooleanType(uint32_t type)
{
    return type == Objects::kParamTypeBoolean || type == Objects::kParamTypeBoolean2;
}

}  // namespace

CParamViewerConfig::CParamViewerConfig(const Objects::IConstParamInfo* info)
    : m_infoListener(this, &CParamViewerConfig::Recompute)
{
    Objects::GetResponseCurveFunctions(Objects::kResponseCurveLinear, &m_toValue, &m_toPosition);
    // Runs even for null, which sets up an empty range from 0 to 0.
    SetParamInfo(info);
}

CParamViewerConfig::~CParamViewerConfig()
{
    // The descriptor must still exist here, unless ForgetParamInfo has let go of it before.
    if (m_info)
        m_info->GetEventProvider()->RemoveAllListeners(&m_infoListener);
}

void CParamViewerConfig::SetParamInfo(const Objects::IConstParamInfo* info)
{
    // Removing first also keeps the listener from being added twice when the same descriptor is
    // set again.
    if (m_info)
        m_info->GetEventProvider()->RemoveAllListeners(&m_infoListener);
    m_info = info;
    if (m_info)
        m_info->GetEventProvider()->AddListener(m_infoListener);
    // The range is refreshed first, so listeners of the event below already see the new
    // descriptor's mapping.
    Recompute();
    m_paramInfoChangedEvent.Notify();
}

void CParamViewerConfig::ForgetParamInfo()
{
    if (m_info)
        m_info->GetEventProvider()->RemoveAllListeners(&m_infoListener);
    m_info = nullptr;
    // Whoever edits the same parameter beside this control (a value box it opened) must let go of it
    // too: the parameter is about to be destroyed. Nothing is recomputed for a descriptor that is gone.
    m_paramInfoChangedEvent.Notify();
}

uint32_t CParamViewerConfig::GetParamType() const
{
    return m_info ? m_info->GetType() : static_cast<uint32_t>(Objects::kParamTypeReal);
}

int CParamViewerConfig::GetNaturalPositionsCount() const
{
    if (!m_info)
        return -1;
    const uint32_t type = m_info->GetType();
    if (IsBooleanType(type))
        return 2;
    // Both ends count: a range from -5 to 5 gives 5 + 1 + 5 = 11 positions.
    if (type == Objects::kParamTypeInteger)
        return ClampCount(std::trunc(m_info->GetMax() + 1 - m_info->GetMin()));
    return -1;
}

void CParamViewerConfig::Recompute()
{
    const int natural = GetNaturalPositionsCount();
    // The descriptor's own count wins when it has one. A count chosen for a real parameter has no
    // natural count against it and is kept.
    ApplyPositionsCount(m_positionsCount == -1 || natural != -1 ? natural : m_positionsCount);

    m_min = m_info ? m_info->GetMin() : 0;
    m_max = m_info ? m_info->GetMax() : 0;
    const double range = m_max - m_min;
    // An empty range gets 0 instead of a division by zero, so linear mapping puts each finite
    // value at 0 before the response function.
    m_inverseRange = range != 0 ? 1 / range : 0;
    m_ratio = 0;
    m_inverseLogRatio = 0;
    // The logarithmic scale measures from the minimum and needs it nonzero. For 20 to 20000 the
    // ratio is 1000, and the value 200 lands at ln 10 / ln 1000, one third of the way.
    if (m_min != 0)
    {
        m_ratio = m_max / m_min;
        if (m_ratio != 1)
            m_inverseLogRatio = 1 / std::log(m_ratio);
    }
    NotifyConfigChanged();
}

bool CParamViewerConfig::ApplyPositionsCount(int count)
{
    int candidate = count;
    if (GetParamType() != Objects::kParamTypeReal)
    {
        const int natural = GetNaturalPositionsCount();
        // Types other than real accept only counts below their natural one: with 11 natural
        // positions 5 is kept, while 20 and -1 both become 11.
        if (!(count >= 0 && count < natural))
            candidate = natural;
    }
    // A count of 0 would leave no position at all, so it becomes 1; anything below -1 means
    // continuous.
    if (candidate == 0)
        candidate = 1;
    else if (candidate < -1)
        candidate = -1;
    // Only reports the change. SetPositionsCount notifies on true, while Recompute notifies in any
    // case.
    if (candidate == m_positionsCount)
        return false;
    m_positionsCount = candidate;
    return true;
}

void CParamViewerConfig::SetReverse(bool reverse)
{
    if (reverse == m_reverse)
        return;
    m_reverse = reverse;
    m_reverseChangedEvent.Notify();
    NotifyConfigChanged();
}

void CParamViewerConfig::SetResponseCurve(int kind)
{
    Objects::GetResponseCurveFunctions(static_cast<uint32_t>(kind), &m_toValue, &m_toPosition);
    NotifyConfigChanged();
}

void CParamViewerConfig::SetResponseCurveFunctions(const Math::IFunction* toValue, const Math::IFunction* toPosition)
{
    // Null acts as the identity. The two functions should be inverses, or a position computed from
    // a value does not lead back to it.
    m_toValue = toValue;
    m_toPosition = toPosition;
    NotifyConfigChanged();
}

void CParamViewerConfig::SetLogScale(bool logScale)
{
    if (logScale == m_logScale)
        return;
    m_logScale = logScale;
    NotifyConfigChanged();
}

void CParamViewerConfig::SetUseParameterCurve(bool use)
{
    if (use == m_useParameterCurve)
        return;
    m_useParameterCurve = use;
    NotifyConfigChanged();
}

void CParamViewerConfig::SetZoom(double zoom)
{
    // An infinite zoom would turn every position into NaN.
    if (!std::isfinite(zoom) || zoom == m_zoom)
        return;
    m_zoom = zoom < 1 ? 1 : zoom;
    m_inverseZoom = 1 / m_zoom;
    // The shift places the zoom window: with zoom 4 and offset 0.5 it is 1.5, and the visible part
    // runs from 0.375 to 0.625. Offset 0 shows the start of the range and offset 1 its end.
    m_offsetShift = (m_zoom - 1) * m_offset;
    m_zoomChangedEvent.Notify();
    NotifyConfigChanged();
}

void CParamViewerConfig::SetOffset(double offset)
{
    if (!std::isfinite(offset) || offset == m_offset)
        return;
    m_offset = offset;
    m_offsetShift = (m_zoom - 1) * m_offset;
    m_offsetChangedEvent.Notify();
    NotifyConfigChanged();
}

void CParamViewerConfig::SetPositionsZoomEnabled(bool enabled)
{
    if (enabled == m_positionsZoomEnabled)
        return;
    m_positionsZoomEnabled = enabled;
    NotifyConfigChanged();
}

void CParamViewerConfig::SetPositionsZoomBaseFactor(int factor)
{
    if (static_cast<double>(factor) == m_positionsZoomBaseFactor)
        return;
    m_positionsZoomBaseFactor = factor;
    NotifyConfigChanged();
}

void CParamViewerConfig::SetMaxPositionsZoom(int maxZoom)
{
    if (static_cast<double>(maxZoom) == m_maxPositionsZoom)
        return;
    m_maxPositionsZoom = maxZoom;
    NotifyConfigChanged();
}

void CParamViewerConfig::SetPositionsCount(int count)
{
    if (ApplyPositionsCount(count))
        NotifyConfigChanged();
}

void CParamViewerConfig::ResetPositionsCount()
{
    SetPositionsCount(GetNaturalPositionsCount());
}

double CParamViewerConfig::GetPositionsZoomFactor() const
{
    if (!m_positionsZoomEnabled || !(m_zoom >= 1))
        return 1;
    // With zoom 5, a base of 1 or less gives factor 5, and base 2 gives 4 because 8 would exceed
    // the zoom. A maximum of 3 then limits either to 3, and a maximum of -1 sets no limit.
    double factor = 1;
    if (m_positionsZoomBaseFactor <= 1)
        factor = std::floor(m_zoom);
    else
    {
        // The largest power of the base not above the zoom, by multiplication so that exact powers are
        // not lost to the rounding of logarithms.
        while (factor * m_positionsZoomBaseFactor <= m_zoom)
            factor *= m_positionsZoomBaseFactor;
    }
    if (m_maxPositionsZoom != -1 && factor > m_maxPositionsZoom)
        factor = m_maxPositionsZoom;
    if (factor < 1)
        factor = 1;
    return factor;
}

int CParamViewerConfig::GetEffectivePositionsCount() const
{
    if (m_positionsCount <= 0)
        return m_positionsCount;
    // The factor multiplies the gaps, not the positions, so the old steps stay on the finer grid:
    // 11 positions at factor 4 give 4 * 10 + 1 = 41.
    return ClampCount(std::trunc(GetPositionsZoomFactor()) * (m_positionsCount - 1.0) + 1);
}

double CParamViewerConfig::GetVisiblePositionsCount() const
{
    if (m_positionsCount <= 0)
        return m_positionsCount;
    // How many steps fit into the zoom window, possibly a fraction: 11 positions at zoom 5 and
    // factor 4 give 4 / 5 * 10 + 1 = 9.
    return GetPositionsZoomFactor() * m_inverseZoom * (m_positionsCount - 1.0) + 1;
}

double CParamViewerConfig::GetDefaultPosition(bool clamp) const
{
    return ValueToPosition(clamp, m_info ? m_info->GetDefault() : 0);
}

double CParamViewerConfig::GetStartPosition(bool clamp) const
{
    return ValueToPosition(clamp, m_min);
}

double CParamViewerConfig::GetEndPosition(bool clamp) const
{
    return ValueToPosition(clamp, m_max);
}

double CParamViewerConfig::ValueToPosition(bool clamp, double value) const
{
    double normalized;
    if (m_logScale)
        normalized = m_min != 0 ? std::log(value / m_min) * m_inverseLogRatio : 0;
    else if (m_useParameterCurve && m_info)
        normalized = m_info->GetPositionMapper()->ValueToPosition(value);
    else
        normalized = (value - m_min) * m_inverseRange;

    double position = Apply(m_toPosition, normalized);
    if (m_reverse)
        position = 1 - position;
    if (m_positionsCount != -1)
    {
        const int count = GetEffectivePositionsCount();
        // Snaps to the nearest step: with 11 positions 0.234 becomes trunc(2.84) = 2, then 0.2. A
        // single position always gives 0, and the division is skipped because there is no gap.
        position = std::trunc(position * (count - 1.0) + 0.5);
        if (count >= 2)
            position /= count - 1.0;
    }
    // The zoom comes after snapping, so steps belong to the whole range and not to the window.
    // Unclamped results outside 0 to 1 lie beyond the visible part.
    position = position * m_zoom - m_offsetShift;
    if (clamp)
    {
        if (position > 1)
            position = 1;
        // Written as a negation so that NaN, such as the logarithm of a negative ratio, also ends
        // at 0.
        if (!(position >= 0))
            position = 0;
    }
    return position;
}

double CParamViewerConfig::PositionToValue(double position) const
{
    // Leaves the zoom window first, since the steps below are counted over the whole range.
    double p = (position + m_offsetShift) * m_inverseZoom;
    const int count = GetEffectivePositionsCount();
    if (count >= 2)
    {
        const double steps = static_cast<float>(count - 1);
        p = std::trunc(p * steps + 0.5) / steps;
    }
    else if (count == 1)
        p = 0;
    // Reversal follows snapping here and precedes it in ValueToPosition; the evenly spaced steps
    // mirror onto themselves.
    if (m_reverse)
        p = 1 - p;

    const double normalized = Apply(m_toValue, p);
    double value;
    // Inverse of the logarithm: halfway through 20 to 20000 is 20 * sqrt(1000), about 632.
    if (m_logScale)
        value = m_min != 0 ? std::pow(m_ratio, normalized) * m_min : m_min;
    else if (m_useParameterCurve && m_info)
        value = m_info->GetPositionMapper()->PositionToValue(normalized);
    else
        value = m_min + (m_max - m_min) * normalized;

    const uint32_t type = GetParamType();
    if (type == Objects::kParamTypeReal)
        return value;
    if (IsBooleanType(type))
        // The midpoint of the range, so that a range not starting at 0 can still reach its minimum.
        return value > m_min + (m_max - m_min) * 0.5 ? m_max : m_min;
    // Fewer steps than integers can land between two of them: 5 positions over 0 to 10 give 2.5
    // for the second, which rounds to 3.
    return std::round(value);
}

}  // namespace Tarsk::DataModel::Controls
