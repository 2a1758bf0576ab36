#pragma once
// The parameter multi-link: the sources' values are merged by a mux function, passed through a transfer
// function, optionally normalised to the ranges and reversed, and written to the targets. Trigger bounds
// restrict which changes are carried over.

#include <cstdint>

#include "core/EventProvider.h"
#include "core/Ownership.h"
#include "datamodel/MultipleCaptureObjectLink.h"
#include "datamodel/MuxFunctions.h"
#include "datamodel/Reverse.h"
#include "math/Function.h"

namespace Tarsk::DataModel::Objects
{

class CMultipleCaptureParamLink : public TMultipleCaptureObjectLink<IConstCaptureParam, ICaptureParam>,
                                  public virtual IReverse
{
public:
    // Mux "max", the identity transfer function, not normalised, not reversed, no trigger test.
    CMultipleCaptureParamLink();
    ~CMultipleCaptureParamLink() override;

    // Null merges nothing: the targets are then left alone.
    void SetMuxFunction(TMuxFunction function);
    TMuxFunction GetMuxFunction() const { return m_muxFunction; }
    // The position-to-value function of the response-curve kind (shared, not owned).
    void SetResponseCurve(int32_t kind);
    // owned = 1 hands the function over; null stands for the identity. Updates the targets unless
    // modify-only, also while disabled.
    void SetTransferFunction(const Math::IFunction* function, int32_t owned);
    void SetNormalized(bool normalized);
    bool IsNormalized() const { return m_normalized; }

    void SetReverse(bool reverse) override;
    bool IsReverse() const override { return m_reverse; }
    Core::IEventProvider* GetReverseChangedEventProvider() const override { return &m_reverseChangedEvent; }

    // Inclusive bounds on the changed source's value (normalised when the link is); neither the bounds nor
    // their switches update anything.
    void SetTriggerMin(double value) { m_triggerMin = value; }
    void SetTriggerMax(double value) { m_triggerMax = value; }
    void EnableTriggerMin(bool enable) { m_triggerMinSet = enable; }
    void EnableTriggerMax(bool enable) { m_triggerMaxSet = enable; }

    // The merged value before denormalisation to a target's range.
    double MergedValue() const;

protected:
    void Update(const IConstCaptureParam* changed) override;

private:
    bool InTriggerRange(const IConstCaptureParam* object) const;
    void ReplaceTransferFunction(const Math::IFunction* function, int32_t owned);
    double TargetValue(const ICaptureParam& target, double merged) const;

    Core::TOwnership<const Math::IFunction> m_transferFunction;
    bool m_reverse = false;
    TMuxFunction m_muxFunction;
    mutable Core::CEventProvider m_reverseChangedEvent;
    bool m_normalized = false;
    double m_triggerMin = 0.0;
    double m_triggerMax = 0.0;
    bool m_triggerMinSet = false;
    bool m_triggerMaxSet = false;
};

}  // namespace Tarsk::DataModel::Objects
