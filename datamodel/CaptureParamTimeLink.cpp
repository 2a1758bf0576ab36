/*
 * Glides the target between two end points that StartTransition fixes and StepTransition
 * interpolates; both report whether the target still differs from the end value.
 */
#include "datamodel/CaptureParamTimeLink.h"

#include "datamodel/ValueEquals.h"

namespace Tarsk::DataModel::Objects
{

CCaptureParamTimeLink::CCaptureParamTimeLink(System::ITimerProvider* timer, const IConstCaptureParam* source,
                                             ICaptureParam* target, const System::IHostClock* clock)
    : TCaptureObjectTimeLink<IConstCaptureParam, ICaptureParam>(timer, source, target, clock)
{
    SetRefreshTime(kDefaultRefreshTime);
}

CCaptureParamTimeLink::~CCaptureParamTimeLink() = default;

bool CCaptureParamTimeLink::StartTransition()
{
    if (!m_source || !m_target)
        return false;
    m_start = m_target->GetValue();
    m_end = m_source->GetValue();
    return !ParamFloatEquals()(m_start, m_end);
}

bool CCaptureParamTimeLink::StepTransition(double progress)
{
    if (!m_target)
        return true;
    // A target that is already there is not written again.
    if (ParamFloatEquals()(m_target->GetValue(), m_end))
        return false;
    // From 2 to 10, a progress of 0.25 gives 2 + 8 * 0.25 = 4.
    m_target->SetValue(m_start + (m_end - m_start) * progress);
    return !ParamFloatEquals()(m_target->GetValue(), m_end);
}

}  // namespace Tarsk::DataModel::Objects
