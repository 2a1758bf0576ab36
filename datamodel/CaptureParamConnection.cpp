/*
 * Keeps two parameters in step by carrying value changes and gestures from either one to the
 * other. Enable attaches listeners to both and at once pushes the first parameter's value to the
 * second, so the first wins when they disagree. Each value event goes through Propagate, which
 * converts with Map and guards against echoes by its depth. Changes to the mapping push the first
 * value again, and replacing a parameter goes through a disable and enable so that listeners leave
 * the object they were added to.
 */
#include "datamodel/CaptureParamConnection.h"

#include "datamodel/ResponseCurves.h"
#include "math/FunctionsLibrary.h"

namespace Tarsk::DataModel::Objects
{

CCaptureParamConnection::CCaptureParamConnection(ICaptureParam* second, ICaptureParam* first)
    : m_first(first), m_second(second)
{
    GetResponseCurveFunctions(kResponseCurveLinear, &m_positionToValue, &m_valueToPosition);
}

CCaptureParamConnection::~CCaptureParamConnection()
{
    Enable(false);
}

void CCaptureParamConnection::Enable(bool enable)
{
    const bool changed = enable != m_enabled;
    // With either parameter absent only the flag changes; the listeners are attached when a setter
    // supplies the absent one and enables again.
    if (m_first && m_second)
    {
        if (enable && !m_enabled)
        {
            // A gesture already running is forwarded before the receiving parameter gets its
            // listeners, so its begin event is not echoed. The state is read first because
            // forwarding puts the second parameter in a gesture too, which must not count as its
            // own.
            const bool firstCaptured = m_first->IsCaptured();
            if (firstCaptured)
                OnFirstBeginCapture();
            AddListeners(m_first, m_firstValueChanged, m_firstBeginCapture, m_firstEndCapture,
                         &CCaptureParamConnection::OnFirstValueChanged, &CCaptureParamConnection::OnFirstBeginCapture,
                         &CCaptureParamConnection::OnFirstEndCapture);
            if (!firstCaptured && m_second->IsCaptured())
                OnSecondBeginCapture();
            AddListeners(m_second, m_secondValueChanged, m_secondBeginCapture, m_secondEndCapture,
                         &CCaptureParamConnection::OnSecondValueChanged,
                         &CCaptureParamConnection::OnSecondBeginCapture, &CCaptureParamConnection::OnSecondEndCapture);
            m_enabled = true;
            // With fresh last values the push below is a zero step in difference mode and leaves
            // the second parameter where it is.
            StoreLastValues();
            OnFirstValueChanged();
        }
        else if (!enable)
        {
            // Listeners go first, so the end events of the forwarded gestures closed below do not
            // come back here.
            RemoveListeners(m_first, m_firstValueChanged, m_firstBeginCapture, m_firstEndCapture);
            RemoveListeners(m_second, m_secondValueChanged, m_secondBeginCapture, m_secondEndCapture);
            OnFirstEndCapture();
            OnSecondEndCapture();
        }
    }
    m_enabled = enable;
    if (changed)
        m_enableChangedEvent.Notify();
}

void CCaptureParamConnection::Pause(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    // Values may have drifted apart during the pause. Enabling afresh records new last values and
    // pushes the first one, and also raises the enable-changed event twice.
    if (!paused && m_enabled)
    {
        Enable(false);
        Enable(true);
    }
}

void CCaptureParamConnection::Disconnect()
{
    // The enabled flag survives, so two parameters set later are connected without another Enable
    // call.
    SetFirstParam(nullptr);
    SetSecondParam(nullptr);
}

void CCaptureParamConnection::SetReverse(bool reverse)
{
    if (reverse == m_reverse)
        return;
    m_reverse = reverse;
    if (m_enabled)
        OnFirstValueChanged();
    m_reverseChangedEvent.Notify();
}

void CCaptureParamConnection::SetFirstParam(ICaptureParam* param)
{
    const bool wasEnabled = m_enabled;
    // Must run while m_first is still the old parameter, since the listeners are removed from
    // whatever it points to.
    Enable(false);
    m_first = param;
    Enable(wasEnabled);
}

void CCaptureParamConnection::SetSecondParam(ICaptureParam* param)
{
    const bool wasEnabled = m_enabled;
    Enable(false);
    m_second = param;
    Enable(wasEnabled);
}

void CCaptureParamConnection::SetResponseCurve(int32_t kind)
{
    GetResponseCurveFunctions(static_cast<uint32_t>(kind), &m_positionToValue, &m_valueToPosition);
    if (m_enabled)
        OnFirstValueChanged();
}

void CCaptureParamConnection::SetNormalized(bool normalized)
{
    if (normalized == m_normalized)
        return;
    m_normalized = normalized;
    if (m_enabled)
        OnFirstValueChanged();
}

void CCaptureParamConnection::SetDiffMode(bool diffMode)
{
    if (diffMode == m_diffMode)
        return;
    m_diffMode = diffMode;
    // Switching difference mode on moves nothing; switching it off drops the offset, so the second
    // parameter jumps to the mapped first value.
    if (!diffMode && m_enabled)
        OnFirstValueChanged();
}

double CCaptureParamConnection::Map(const ICaptureParam& from, const ICaptureParam& to, double value) const
{
    const double toMin = to.GetInfo().GetMin();
    const double toMax = to.GetInfo().GetMax();
    // Example with a curve that returns its input: 2.5 in 0 to 10 becomes 0.25, reversed 0.75, and
    // in a target range of 0 to 100 that is 75.
    if (m_normalized)
    {
        double y = m_positionToValue->Evaluate(
            Math::FunctionsLibrary::Normalize(value, from.GetInfo().GetMin(), from.GetInfo().GetMax()));
        if (m_reverse)
            y = 1.0 - y;
        return Math::FunctionsLibrary::Denormalize(y, toMin, toMax);
    }
    // Without normalization the curve gets the raw value, and reversing mirrors it within the
    // target range: 30 in 20 to 100 becomes 100 - 30 + 20 = 90.
    double y = m_positionToValue->Evaluate(value);
    if (m_reverse)
        y = toMax - y + toMin;
    return y;
}

// The depth is the loop guard: a change that the receiving parameter's notification sends back while a
// propagation runs is dropped, except with the constraint, where the value a parameter clamped to is
// carried back once.
void CCaptureParamConnection::Propagate(ICaptureParam* from, ICaptureParam* to, double last)
{
    if (m_paused)
        return;
    ++m_depth;
    if ((m_depth == 1 || (m_constrained && !m_diffMode)) && from && to)
    {
        // Difference mode adds only the mapped movement and so keeps the offset: with an identity
        // mapping, a move from 2 to 5 takes a target at 40 to 43.
        const double x = from->GetValue();
        if (m_diffMode)
            to->SetValue(Map(*from, *to, x) - Map(*from, *to, last) + to->GetValue());
        else
        {
            const double y = Map(*from, *to, x);
            to->SetValue(y);
            // Read back because the target may clamp. If it already sits at its maximum of 10 and
            // gets 12, it may raise no event, and only this comparison returns the 10 to the
            // sender. The 0.0 passed as last is unused, as this branch runs only outside
            // difference mode.
            const double taken = to->GetValue();
            if ((taken < y || taken > y) && m_constrained && m_depth <= 1)
                Propagate(to, from, 0.0);
        }
        // Stores what the parameters really hold after clamping, so the next difference starts
        // from there.
        StoreLastValues();
    }
    --m_depth;
}

void CCaptureParamConnection::StoreLastValues()
{
    if (m_first)
        m_lastFirst = m_first->GetValue();
    if (m_second)
        m_lastSecond = m_second->GetValue();
}

void CCaptureParamConnection::OnFirstValueChanged()
{
    Propagate(m_first, m_second, m_lastFirst);
}

void CCaptureParamConnection::OnSecondValueChanged()
{
    Propagate(m_second, m_first, m_lastSecond);
}

// Only a gesture the connection itself opens is closed by it: a parameter already in a gesture of its own
// is left alone.
void CCaptureParamConnection::OnFirstBeginCapture()
{
    if (!m_second || m_firstGestureForwarded || m_second->IsCaptured())
        return;
    // Set before the call, so a begin event arriving again meanwhile does not open a second
    // gesture.
    m_firstGestureForwarded = true;
    m_second->BeginCapture();
}

void CCaptureParamConnection::OnFirstEndCapture()
{
    if (!m_firstGestureForwarded)
        return;
    // Cleared before the call for the same reason: a nested end event then finds nothing left to
    // close.
    m_firstGestureForwarded = false;
    if (m_second)
        m_second->EndCapture();
}

void CCaptureParamConnection::OnSecondBeginCapture()
{
    if (!m_first || m_secondGestureForwarded || m_first->IsCaptured())
        return;
    m_secondGestureForwarded = true;
    m_first->BeginCapture();
}

void CCaptureParamConnection::OnSecondEndCapture()
{
    if (!m_secondGestureForwarded)
        return;
    m_secondGestureForwarded = false;
    if (m_first)
        m_first->EndCapture();
}

// The new commands are left in the caller's pointers, which RemoveListeners needs to find the same
// listeners again.
void CCaptureParamConnection::AddListeners(ICaptureParam* param, Core::ICommand*& valueChanged,
                                           Core::ICommand*& beginCapture, Core::ICommand*& endCapture,
                                           void (CCaptureParamConnection::*onValue)(),
                                           void (CCaptureParamConnection::*onBegin)(),
                                           void (CCaptureParamConnection::*onEnd)())
{
    valueChanged = new Core::TCommand<CCaptureParamConnection>(this, onValue);
    beginCapture = new Core::TCommand<CCaptureParamConnection>(this, onBegin);
    endCapture = new Core::TCommand<CCaptureParamConnection>(this, onEnd);
    param->GetValueChangedEventProvider()->AddListener(valueChanged);
    param->GetBeginCaptureEventProvider()->AddListener(beginCapture);
    param->GetEndCaptureEventProvider()->AddListener(endCapture);
}

// The parameter must be the one the listeners were added to; null pointers are skipped, since
// Enable(false) also gets here when nothing was enabled.
void CCaptureParamConnection::RemoveListeners(ICaptureParam* param, Core::ICommand*& valueChanged,
                                              Core::ICommand*& beginCapture, Core::ICommand*& endCapture)
{
    if (valueChanged)
        param->GetValueChangedEventProvider()->RemoveListener(valueChanged, true);
    if (beginCapture)
        param->GetBeginCaptureEventProvider()->RemoveListener(beginCapture, true);
    if (endCapture)
        param->GetEndCaptureEventProvider()->RemoveListener(endCapture, true);
}

}  // namespace Tarsk::DataModel::Objects
