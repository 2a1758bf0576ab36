#pragma once
// Shows a function of no variable as a read-only model parameter; the skin model's formula parameters are
// built on it.

#include <cstdint>

#include "core/EventProvider.h"
#include "core/Ownership.h"
#include "datamodel/CaptureInterfaces.h"
#include "math/Function.h"

namespace Tarsk::DataModel::Objects
{

// GetValue evaluates the constant at every call; nothing is cached. The adapter never notifies by itself:
// its owner knows when the formula's inputs change or are being edited and signals it through the
// Notify operations. The captured flag stays false.
class CConstantToCaptureParamAdapter : public virtual IConstCaptureParam
{
public:
    // Takes the constant with the given ownership (1: owned); null gives an owned constant 0.
    explicit CConstantToCaptureParamAdapter(const Math::IConstant* constant = nullptr, int32_t ownership = 1);
    ~CConstantToCaptureParamAdapter() override;

    CConstantToCaptureParamAdapter(const CConstantToCaptureParamAdapter&) = delete;
    CConstantToCaptureParamAdapter& operator=(const CConstantToCaptureParamAdapter&) = delete;

    Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_valueChangedEvent; }
    double GetValue() const override { return m_constant.Get()->Evaluate(); }
    const IConstObjectInfo& GetObjectInfo() const override { return m_info; }
    const IConstParamInfo& GetInfo() const override { return m_info; }
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }
    bool IsCaptured() const override { return m_captured; }

    // The owner fills the descriptor.
    CParamInfo& GetInfo() { return m_info; }
    const Math::IConstant& GetConstant() const { return *m_constant.Get(); }

    void NotifyValueChanged() const { m_valueChangedEvent.Notify(); }
    void NotifyBeginCapture() const { m_beginCaptureEvent.Notify(); }
    void NotifyEndCapture() const { m_endCaptureEvent.Notify(); }
    // An event the adapter itself never notifies; its owner may use it for its own signals.
    Core::IEventProvider* GetOwnerEventProvider() const { return &m_ownerEvent; }

private:
    CParamInfo m_info;
    Core::TOwnershipWithClone<const Math::IConstant> m_constant;  // never null
    bool m_captured = false;
    mutable Core::CEventProvider m_valueChangedEvent;
    mutable Core::CEventProvider m_beginCaptureEvent;
    mutable Core::CEventProvider m_endCaptureEvent;
    mutable Core::CEventProvider m_ownerEvent;
};

}  // namespace Tarsk::DataModel::Objects
