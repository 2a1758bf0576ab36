/*
 * Presents a curve evaluated at one parameter, or a surface evaluated at two, as a parameter of
 * its own. The value is not stored: GetValue computes it from the sources at each call. Every
 * source sits in a CSource, which connects its value event to the owner's single listener and
 * tracks its gesture. The owner's gesture spans those of its sources, from the first begin to the
 * last end. A separate listener keeps m_info in step with the curve's Y or the surface's Z
 * descriptor.
 */
#include "datamodel/CaptureValueParams.h"

namespace Tarsk::DataModel::Objects
{

CBaseCaptureValueParam::CBaseCaptureValueParam() : m_valueListener(this, &CBaseCaptureValueParam::OnSourceValueChanged)
{
}

CBaseCaptureValueParam::~CBaseCaptureValueParam() = default;

CBaseCaptureValueParam::CSource::CSource(CBaseCaptureValueParam* owner)
    : m_owner(owner), m_beginListener(this, &CSource::OnBegin), m_endListener(this, &CSource::OnEnd)
{
}

// Sends no end event. The owners' destructors call Disconnect first, and its Attach calls have by
// then closed the gestures.
CBaseCaptureValueParam::CSource::~CSource()
{
    if (m_value)
        m_value->GetValueChangedEventProvider()->RemoveAllListeners(&m_owner->m_valueListener);
    if (m_capture)
    {
        m_capture->GetBeginCaptureEventProvider()->RemoveAllListeners(&m_beginListener);
        m_capture->GetEndCaptureEventProvider()->RemoveAllListeners(&m_endListener);
    }
}

// Replaces the source, with null meaning none. The old listeners go first, so the outgoing source
// can no longer report into the new state.
void CBaseCaptureValueParam::CSource::Attach(const Core::IValueChangedEventProvider* value,
                                             const Core::IConstCapture* capture)
{
    if (m_value)
        m_value->GetValueChangedEventProvider()->RemoveAllListeners(&m_owner->m_valueListener);
    if (m_capture)
    {
        m_capture->GetBeginCaptureEventProvider()->RemoveAllListeners(&m_beginListener);
        m_capture->GetEndCaptureEventProvider()->RemoveAllListeners(&m_endListener);
    }
    // A gesture counted for the source that goes is over as far as this parameter is concerned.
    if (m_captured)
        OnEnd();
    m_value = value;
    m_capture = capture;
    if (value)
        value->GetValueChangedEventProvider()->AddListener(m_owner->m_valueListener);
    if (capture)
    {
        capture->GetBeginCaptureEventProvider()->AddListener(m_beginListener);
        capture->GetEndCaptureEventProvider()->AddListener(m_endListener);
    }
}

void CBaseCaptureValueParam::CSource::OnBegin()
{
    // Asked before this source is marked, so only the first of overlapping gestures is announced:
    // if X is held and the curve begins too, the second begin is silent.
    const bool wasCaptured = m_owner->AnySourceCaptured();
    m_captured = true;
    if (!wasCaptured)
        m_owner->m_beginCaptureEvent.Notify();
}

void CBaseCaptureValueParam::CSource::OnEnd()
{
    const bool wasCaptured = m_owner->AnySourceCaptured();
    m_captured = false;
    // With X and the curve both held, the end of X is silent and the end of the curve notifies. An
    // end without a begin changes nothing.
    if (wasCaptured && !m_owner->AnySourceCaptured())
        m_owner->m_endCaptureEvent.Notify();
}

CCaptureCurveValueParam::CCaptureCurveValueParam(const IConstCaptureCurve* curve, const IConstCaptureParam* x)
    : m_xSource(this), m_curveSource(this), m_curveInfoListener(this, &CCaptureCurveValueParam::OnCurveInfoChanged)
{
    SetCurve(curve);
    SetXParam(x);
}

CCaptureCurveValueParam::~CCaptureCurveValueParam()
{
    // Must run while this class is intact: closing a gesture calls the virtual AnySourceCaptured,
    // which reads both source members.
    Disconnect();
}

double CCaptureCurveValueParam::GetValue() const
{
    // Both sources are needed. After a disconnect the default is that of the last curve, since
    // clearing the curve leaves m_info as it was.
    if (!m_curve || !m_x)
        return m_info.GetDefault();
    return m_curve->GetValue().Evaluate(m_x->GetValue());
}

void CCaptureCurveValueParam::Disconnect()
{
    SetCurve(nullptr);
    SetXParam(nullptr);
}

void CCaptureCurveValueParam::SetCurve(const IConstCaptureCurve* curve)
{
    if (m_curve)
        m_curve->GetInfo().GetEventProvider()->RemoveAllListeners(&m_curveInfoListener);
    // Detached while m_curve still points to the old curve, so a listener of the resulting end
    // event can still read a value from it.
    m_curveSource.Attach(nullptr, nullptr);
    m_curve = curve;
    if (!curve)
        return;
    // Copied before the new curve is attached, so its first notification finds the matching
    // descriptor.
    m_info.CopyFrom(curve->GetInfo().GetYInfo());
    m_curveSource.Attach(curve, curve);
    curve->GetInfo().GetEventProvider()->AddListener(m_curveInfoListener);
}

void CCaptureCurveValueParam::SetXParam(const IConstCaptureParam* x)
{
    // Attached before m_x changes: an end event sent for the old parameter is still answered with
    // that parameter's value.
    m_xSource.Attach(x, x);
    m_x = x;
}

bool CCaptureCurveValueParam::AnySourceCaptured() const
{
    return m_xSource.IsCaptured() || m_curveSource.IsCaptured();
}

void CCaptureCurveValueParam::OnCurveInfoChanged()
{
    if (m_curve)
        m_info.CopyFrom(m_curve->GetInfo().GetYInfo());
}

CCaptureSurfaceValueParam::CCaptureSurfaceValueParam(const IConstCaptureSurface* surface, const IConstCaptureParam* x,
                                                     const IConstCaptureParam* y)
    : m_xSource(this),
      m_ySource(this),
      m_surfaceSource(this),
      m_surfaceInfoListener(this, &CCaptureSurfaceValueParam::OnSurfaceInfoChanged)
{
    SetSurface(surface);
    SetXParam(x);
    SetYParam(y);
}

CCaptureSurfaceValueParam::~CCaptureSurfaceValueParam()
{
    Disconnect();
}

double CCaptureSurfaceValueParam::GetValue() const
{
    // One missing source is enough for the default, for example a surface with X set but Y null.
    if (!m_surface || !m_x || !m_y)
        return m_info.GetDefault();
    return m_surface->GetValue().Evaluate(m_x->GetValue(), m_y->GetValue());
}

void CCaptureSurfaceValueParam::Disconnect()
{
    SetSurface(nullptr);
    SetXParam(nullptr);
    SetYParam(nullptr);
}

void CCaptureSurfaceValueParam::SetSurface(const IConstCaptureSurface* surface)
{
    if (m_surface)
        m_surface->GetInfo().GetEventProvider()->RemoveAllListeners(&m_surfaceInfoListener);
    // Follows the order of SetCurve: close the old surface's gesture, switch the pointer, copy the
    // descriptor, then listen to the new one.
    m_surfaceSource.Attach(nullptr, nullptr);
    m_surface = surface;
    if (!surface)
        return;
    m_info.CopyFrom(surface->GetInfo().GetZInfo());
    m_surfaceSource.Attach(surface, surface);
    surface->GetInfo().GetEventProvider()->AddListener(m_surfaceInfoListener);
}

void CCaptureSurfaceValueParam::SetXParam(const IConstCaptureParam* x)
{
    m_xSource.Attach(x, x);
    m_x = x;
}

void CCaptureSurfaceValueParam::SetYParam(const IConstCaptureParam* y)
{
    m_ySource.Attach(y, y);
    m_y = y;
}

bool CCaptureSurfaceValueParam::AnySourceCaptured() const
{
    // The end event waits until all three are released, in whatever order that happens.
    return m_xSource.IsCaptured() || m_ySource.IsCaptured() || m_surfaceSource.IsCaptured();
}

void CCaptureSurfaceValueParam::OnSurfaceInfoChanged()
{
    if (m_surface)
        m_info.CopyFrom(m_surface->GetInfo().GetZInfo());
}

}  // namespace Tarsk::DataModel::Objects
