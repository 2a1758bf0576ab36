#pragma once
// The parameter-to-parameter link: the target's value is the source's through a transfer function, with
// optional normalisation to the two ranges, reversal and a difference mode that moves the target by the
// source's mapped change instead of setting it.

#include <cstdint>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Ownership.h"
#include "datamodel/CaptureObjectLink.h"
#include "datamodel/Reverse.h"
#include "math/Function.h"

namespace Tarsk::DataModel::Objects
{

class CCaptureParamLink : public TCaptureObjectLink<IConstCaptureParam, ICaptureParam>, public virtual IReverse
{
public:
    CCaptureParamLink(const IConstCaptureParam* source = nullptr, ICaptureParam* target = nullptr);
    ~CCaptureParamLink() override;

    // The setters below write the target at once (unless modify-only), also while the link is disabled
    // or paused.

    // owned = 1 hands the function over; null stands for the identity.
    void SetTransferFunction(const Math::IFunction* function, int32_t owned);
    // The position-to-value function of the response-curve kind (shared, not owned).
    void SetResponseCurve(int32_t kind);
    void SetNormalized(bool normalized);
    // Switching it off writes the plain mapped value; switching it on writes nothing.
    void SetDiffMode(bool diffMode);
    bool IsDiffMode() const { return m_diffMode; }
    bool IsNormalized() const { return m_normalized; }
    const Math::IFunction* GetTransferFunction() const { return m_transferFunction.Get(); }

    void SetReverse(bool reverse) override;
    bool IsReverse() const override { return m_reverse; }
    Core::IEventProvider* GetReverseChangedEventProvider() const override { return &m_reverseChangedEvent; }

    // The target value for a source value.
    double Map(double value) const;

protected:
    void Transfer() override;
    void OnEnabled() override;
    // A change of the target's range re-writes it.
    void OnTargetDetaching() override;
    void OnTargetAttached() override;

private:
    void OnTargetInfoChanged();

    Core::TOwnership<const Math::IFunction> m_transferFunction;
    bool m_reverse = false;
    mutable Core::CEventProvider m_reverseChangedEvent;
    bool m_normalized = false;
    bool m_diffMode = false;
    double m_lastSourceValue = 0.0;  // seen at the previous transfer or at enabling
    Core::TCommand<CCaptureParamLink> m_targetInfoListener;
};

}  // namespace Tarsk::DataModel::Objects
