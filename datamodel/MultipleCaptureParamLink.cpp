/*
 * Merges several parameter values into one number and writes it to the targets. A change passes
 * the trigger test first, then MergedValue applies the mux function, the transfer function, the
 * clamp and the reversal in that order, and TargetValue maps the result to each target's range
 * when the link is normalised. Setters that change this calculation end in a full update, which
 * treats the trigger bounds differently from a source change.
 */
#include "datamodel/MultipleCaptureParamLink.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "datamodel/ResponseCurves.h"
#include "math/FunctionsLibrary.h"
#include "math/TFunction.h"

namespace Tarsk::DataModel::Objects
{

namespace
{

using CNormalizedValue = Core::TValue<double, Core::CEventProvider>;

}  // namespace

CMultipleCaptureParamLink::CMultipleCaptureParamLink() : m_muxFunction(&MuxMax)
{
    const Math::IFunction* positionToValue = nullptr;
    GetResponseCurveFunctions(kResponseCurveLinear, &positionToValue, nullptr);
    m_transferFunction.Set(positionToValue, false);
}

CMultipleCaptureParamLink::~CMultipleCaptureParamLink() = default;

void CMultipleCaptureParamLink::SetMuxFunction(TMuxFunction function)
{
    m_muxFunction = function;
    if (IsEnabled() && !m_modifyOnly)
        GuardedUpdate(nullptr);
}

void CMultipleCaptureParamLink::SetResponseCurve(int32_t kind)
{
    const Math::IFunction* positionToValue = nullptr;
    GetResponseCurveFunctions(static_cast<uint32_t>(kind), &positionToValue, nullptr);
    // Passing 0 leaves the shared curve function undeleted; a null result of the lookup falls back
    // to the identity.
    ReplaceTransferFunction(positionToValue, 0);
    if (IsEnabled() && !m_modifyOnly)
        GuardedUpdate(nullptr);
}

void CMultipleCaptureParamLink::SetTransferFunction(const Math::IFunction* function, int32_t owned)
{
    ReplaceTransferFunction(function, owned);
    if (!m_modifyOnly)
        GuardedUpdate(nullptr);
}

void CMultipleCaptureParamLink::SetNormalized(bool normalized)
{
    if (normalized == m_normalized)
        return;
    m_normalized = normalized;
    if (IsEnabled() && !m_modifyOnly)
        GuardedUpdate(nullptr);
}

void CMultipleCaptureParamLink::SetReverse(bool reverse)
{
    if (reverse == m_reverse)
        return;
    m_reverse = reverse;
    if (IsEnabled() && !m_modifyOnly)
        GuardedUpdate(nullptr);
    // Listeners are told after the targets have been written, and also when the link is disabled
    // and wrote nothing.
    m_reverseChangedEvent.Notify();
}

void CMultipleCaptureParamLink::ReplaceTransferFunction(const Math::IFunction* function, int32_t owned)
{
    if (!function)
    {
        // The identity is shared, so ownership is dropped even if the caller passed 1 along with
        // null.
        function = Math::GetIdentity();
        owned = 0;
    }
    m_transferFunction.Set(function, owned == 1);
}

bool CMultipleCaptureParamLink::InTriggerRange(const IConstCaptureParam* object) const
{
    // Null stands for a full update, which no single source can block.
    if (!object)
        return true;
    double value = object->GetValue();
    if (m_normalized)
        value = Math::FunctionsLibrary::Normalize(value, object->GetInfo().GetMin(), object->GetInfo().GetMax());
    // With a minimum of 0.2, a value of 0.2 passes and 0.1 is refused; a bound whose switch is off
    // is not tested.
    if (m_triggerMinSet && value < m_triggerMin)
        return false;
    if (m_triggerMaxSet && value > m_triggerMax)
        return false;
    return true;
}

double CMultipleCaptureParamLink::MergedValue() const
{
    double merged;
    if (m_normalized)
    {
        // A deque keeps its elements in place as it grows, so the pointers collected in values
        // stay valid. A growing vector could move them.
        std::deque<CNormalizedValue> normalized;
        std::vector<const Core::TIConstValue<double>*> values;
        values.reserve(m_sources.size());
        for (const auto& item : m_sources)
        {
            const IConstParamInfo& info = item->source->GetInfo();
            CNormalizedValue& value = normalized.emplace_back();
            value.SetValue(Math::FunctionsLibrary::Normalize(item->source->GetValue(), info.GetMin(), info.GetMax()));
            values.push_back(&value);
        }
        Containers::TStdVectorConstIterator<Core::TIConstValue<double>> iterator(values);
        merged = m_muxFunction(iterator);
    }
    else
    {
        std::vector<const Core::TIConstValue<double>*> values;
        values.reserve(m_sources.size());
        for (const auto& item : m_sources)
            values.push_back(item->source);
        Containers::TStdVectorConstIterator<Core::TIConstValue<double>> iterator(values);
        merged = m_muxFunction(iterator);
    }

    double y = m_transferFunction.Get()->Evaluate(merged);
    // Clamping comes before reversing: 1.3 becomes 1.0 and then 0.0, where reversing first would
    // give -0.3.
    if (m_normalized)
        y = std::clamp(y, 0.0, 1.0);
    if (m_reverse)
        y = 1.0 - y;
    return y;
}

double CMultipleCaptureParamLink::TargetValue(const ICaptureParam& target, double merged) const
{
    if (!m_normalized)
        return merged;
    return Math::FunctionsLibrary::Denormalize(merged, target.GetInfo().GetMin(), target.GetInfo().GetMax());
}

void CMultipleCaptureParamLink::Update(const IConstCaptureParam* changed)
{
    if (!InTriggerRange(changed))
        return;
    // With nothing to merge the targets keep their values.
    if (m_sources.empty() || !m_muxFunction)
        return;
    // Merged once before any write, so a target that is also a source cannot feed its new value
    // into the targets after it.
    const double merged = MergedValue();

    if (changed)
    {
        for (size_t i = 0; i < m_targets.size(); ++i)
        {
            ICaptureParam* target = m_targets[i].target;
            if (!IsSameObject(target, changed))
                target->SetValue(TargetValue(*target, merged));
        }
        return;
    }

    // A full update with a trigger test writes only the targets that are outside the trigger range.
    const bool triggerTest = m_triggerMinSet || m_triggerMaxSet;
    for (size_t i = 0; i < m_targets.size(); ++i)
    {
        ICaptureParam* target = m_targets[i].target;
        // With only a minimum of 0.5 set, a target at 0.3 is written and one at 0.7 is left alone.
        if (triggerTest && InTriggerRange(target))
            continue;
        target->SetValue(TargetValue(*target, merged));
    }
}

}  // namespace Tarsk::DataModel::Objects
