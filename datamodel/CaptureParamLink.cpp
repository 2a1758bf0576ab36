/*
 * Turns the source parameter's value into the target's. Transfer reads the source, sends the value
 * through Map and writes the result; the setters call it too, so a new mapping does not wait for
 * the next source change. Transfer and OnEnabled share m_lastSourceValue, the baseline for both
 * difference mode and modify-only.
 */
#include "datamodel/CaptureParamLink.h"

#include "datamodel/ResponseCurves.h"
#include "math/FunctionsLibrary.h"
#include "math/TFunction.h"

namespace Tarsk::DataModel::Objects
{

CCaptureParamLink::CCaptureParamLink(const IConstCaptureParam* source, ICaptureParam* target)
    : TCaptureObjectLink<IConstCaptureParam, ICaptureParam>(source, target),
      m_transferFunction(Math::GetIdentity(), false),
      m_targetInfoListener(this, &CCaptureParamLink::OnTargetInfoChanged)
{
    // The base class cannot reach this class's hooks while it is being built.
    OnTargetAttached();
}

CCaptureParamLink::~CCaptureParamLink()
{
    // Called here because a base destructor no longer reaches this override, and the target's
    // descriptor would keep a listener that is being destroyed.
    OnTargetDetaching();
}

void CCaptureParamLink::SetTransferFunction(const Math::IFunction* function, int32_t owned)
{
    if (!function)
    {
        // The identity is shared, so ownership is dropped whatever the caller passed.
        function = Math::GetIdentity();
        owned = 0;
    }
    m_transferFunction.Set(function, owned == 1);
    if (!m_modifyOnly)
        Transfer();
}

void CCaptureParamLink::SetResponseCurve(int32_t kind)
{
    const Math::IFunction* positionToValue = nullptr;
    GetResponseCurveFunctions(static_cast<uint32_t>(kind), &positionToValue, nullptr);
    SetTransferFunction(positionToValue, 0);
}

void CCaptureParamLink::SetNormalized(bool normalized)
{
    if (normalized == m_normalized)
        return;
    m_normalized = normalized;
    if (!m_modifyOnly)
        Transfer();
}

void CCaptureParamLink::SetDiffMode(bool diffMode)
{
    if (diffMode == m_diffMode)
        return;
    m_diffMode = diffMode;
    if (!diffMode && !m_modifyOnly)
        Transfer();
}

void CCaptureParamLink::SetReverse(bool reverse)
{
    if (reverse == m_reverse)
        return;
    m_reverse = reverse;
    if (!m_modifyOnly)
        Transfer();
    m_reverseChangedEvent.Notify();
}

double CCaptureParamLink::Map(double value) const
{
    const IConstParamInfo& sourceInfo = m_source->GetInfo();
    const IConstParamInfo& targetInfo = m_target->GetInfo();
    const double targetMin = targetInfo.GetMin();
    const double targetMax = targetInfo.GetMax();
    if (m_normalized)
    {
        double y = m_transferFunction.Get()->Evaluate(
            Math::FunctionsLibrary::Normalize(value, sourceInfo.GetMin(), sourceInfo.GetMax()));
        if (m_reverse)
            y = 1.0 - y;
        return Math::FunctionsLibrary::Denormalize(y, targetMin, targetMax);
    }
    double y = m_transferFunction.Get()->Evaluate(value);
    // Mirrors within the target's range: with a range of 10 to 30, a mapped 12 becomes 30 - 12 +
    // 10 = 28.
    if (m_reverse)
        y = targetMax - y + targetMin;
    return y;
}

void CCaptureParamLink::Transfer()
{
    if (!m_source)
        return;
    const double x = m_source->GetValue();
    // Written with two comparisons so that a NaN counts as unchanged and modify-only does not
    // write it.
    const bool unchanged = !(x < m_lastSourceValue) && !(x > m_lastSourceValue);
    if (!(m_modifyOnly && unchanged) && m_target)
    {
        double value = Map(x);
        // If Map returns its input, a source going from 3 to 5 moves a target at 10 to 5 - 3 + 10
        // = 12. With an unmoved source the target gets its own value back.
        if (m_diffMode)
            value = value - Map(m_lastSourceValue) + m_target->GetValue();
        m_target->SetValue(value);
    }
    // Stored even when nothing was written, so the next difference starts from here.
    m_lastSourceValue = x;
}

void CCaptureParamLink::OnEnabled()
{
    // Source changes made before this point count neither as a modification nor as a difference.
    if (m_source)
        m_lastSourceValue = m_source->GetValue();
}

void CCaptureParamLink::OnTargetDetaching()
{
    if (m_target)
        m_target->GetInfo().GetEventProvider()->RemoveAllListeners(&m_targetInfoListener);
}

void CCaptureParamLink::OnTargetAttached()
{
    if (m_target)
        m_target->GetInfo().GetEventProvider()->AddListener(m_targetInfoListener);
}

void CCaptureParamLink::OnTargetInfoChanged()
{
    if (!m_modifyOnly)
        OnSourceValueChanged();
}

}  // namespace Tarsk::DataModel::Objects
