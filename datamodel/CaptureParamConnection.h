#pragma once
// Two writable parameters tied together in both directions: a change of either is mapped and written into
// the other, and an edit gesture on either is opened and closed on the other. With the constraint, a value
// the receiving parameter cannot take (it clamps) is sent back, so that both stay consistent.

#include <cstdint>

#include "core/Command.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/DisconnectAndPause.h"
#include "datamodel/Reverse.h"
#include "math/Function.h"

namespace Tarsk::DataModel::Objects
{

class CCaptureParamConnection : public virtual Core::IEnable, public virtual IReverse, public virtual IDisconnectAndPause
{
public:
    // The second parameter comes first; either may be null. A new connection is disabled.
    CCaptureParamConnection(ICaptureParam* second = nullptr, ICaptureParam* first = nullptr);
    // Disables: listeners removed, gestures it opened closed.
    ~CCaptureParamConnection() override;

    CCaptureParamConnection(const CCaptureParamConnection&) = delete;
    CCaptureParamConnection& operator=(const CCaptureParamConnection&) = delete;

    bool IsEnabled() const override { return m_enabled; }
    Core::IEventProvider* GetEnableEventProvider() override { return &m_enableChangedEvent; }
    Core::IEventProvider* GetEnableChangedEventProvider() { return &m_enableChangedEvent; }
    // Enabling with both parameters set pushes the first one's value into the second.
    void Enable(bool enable) override;
    // While paused, values do not travel; gestures still do. Resuming pushes the first value again.
    void Pause(bool paused) override;
    // Detaches both parameters; the enabled state is kept.
    void Disconnect() override;

    void SetReverse(bool reverse) override;
    bool IsReverse() const override { return m_reverse; }
    Core::IEventProvider* GetReverseChangedEventProvider() const override { return &m_reverseChangedEvent; }

    void SetFirstParam(ICaptureParam* param);
    void SetSecondParam(ICaptureParam* param);
    ICaptureParam* GetFirstParam() const { return m_first; }
    ICaptureParam* GetSecondParam() const { return m_second; }

    // The kind's position-to-value function maps in both directions.
    void SetResponseCurve(int32_t kind);
    void SetNormalized(bool normalized);
    void SetDiffMode(bool diffMode);
    bool IsDiffMode() const { return m_diffMode; }
    void SetConstrained(bool constrained) { m_constrained = constrained; }
    bool IsConstrained() const { return m_constrained; }
    bool IsPaused() const { return m_paused; }

    // The value for the receiving parameter.
    double Map(const ICaptureParam& from, const ICaptureParam& to, double value) const;

protected:
    virtual void OnFirstBeginCapture();
    virtual void OnFirstValueChanged();
    virtual void OnFirstEndCapture();
    virtual void OnSecondBeginCapture();
    virtual void OnSecondValueChanged();
    virtual void OnSecondEndCapture();

private:
    void Propagate(ICaptureParam* from, ICaptureParam* to, double last);
    void AddListeners(ICaptureParam* param, Core::ICommand*& valueChanged, Core::ICommand*& beginCapture,
                      Core::ICommand*& endCapture, void (CCaptureParamConnection::*onValue)(),
                      void (CCaptureParamConnection::*onBegin)(), void (CCaptureParamConnection::*onEnd)());
    static void RemoveListeners(ICaptureParam* param, Core::ICommand*& valueChanged, Core::ICommand*& beginCapture,
                                Core::ICommand*& endCapture);
    void StoreLastValues();

    ICaptureParam* m_first = nullptr;   // not owned
    ICaptureParam* m_second = nullptr;  // not owned
    Core::ICommand* m_firstValueChanged = nullptr;
    Core::ICommand* m_firstBeginCapture = nullptr;
    Core::ICommand* m_firstEndCapture = nullptr;
    Core::ICommand* m_secondValueChanged = nullptr;
    Core::ICommand* m_secondBeginCapture = nullptr;
    Core::ICommand* m_secondEndCapture = nullptr;
    bool m_enabled = false;
    const Math::IFunction* m_positionToValue;  // shared, not owned
    const Math::IFunction* m_valueToPosition;  // shared, not owned; kept, not applied
    bool m_reverse = false;
    mutable Core::CEventProvider m_reverseChangedEvent;
    bool m_normalized = false;
    bool m_constrained = false;
    int32_t m_depth = 0;  // nesting of propagations in progress
    bool m_diffMode = false;
    double m_lastFirst = 0.0;
    double m_lastSecond = 0.0;
    Core::CEventProvider m_enableChangedEvent;
    bool m_paused = false;
    bool m_firstGestureForwarded = false;   // opened on the second parameter for the first
    bool m_secondGestureForwarded = false;  // opened on the first parameter for the second
};

}  // namespace Tarsk::DataModel::Objects
