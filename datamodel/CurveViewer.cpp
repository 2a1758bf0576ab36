/*
 * Follows one curve and turns its events, and those of the two axis configurations, into the
 * viewer's own. SetCurve moves the value and gesture listeners from the old curve to the new one,
 * while the configuration listeners stay for the viewer's whole life.
 */
#include "datamodel/CurveViewer.h"

namespace Tarsk::DataModel::Controls
{

CCurveViewer::CCurveViewer(const IConstCaptureCurve* curve)
    : m_xConfig(curve ? &curve->GetInfo().GetXInfo() : nullptr),
      m_yConfig(curve ? &curve->GetInfo().GetYInfo() : nullptr),
      m_valueListener(this, &CCurveViewer::Update),
      m_beginListener(this, &CCurveViewer::OnCurveBegin),
      m_endListener(this, &CCurveViewer::OnCurveEnd),
      m_configListener(this, &CCurveViewer::OnConfigChanged),
      m_zoomListener(this, &CCurveViewer::OnZoomChanged)
{
    for (CParamViewerConfig* config : {&m_xConfig, &m_yConfig})
    {
        // Attached before SetCurve, so that events the configurations raise while it hands them
        // the axes are passed on too.
        config->GetConfigChangedEvent()->AddListener(m_configListener);
        config->GetZoomChangedEvent()->AddListener(m_zoomListener);
    }
    SetCurve(curve);
}

CCurveViewer::~CCurveViewer()
{
    // The listeners are members, so the curve must let go of them before they are destroyed.
    DetachCurve();
    for (CParamViewerConfig* config : {&m_xConfig, &m_yConfig})
    {
        config->GetConfigChangedEvent()->RemoveAllListeners(&m_configListener);
        config->GetZoomChangedEvent()->RemoveAllListeners(&m_zoomListener);
    }
}

void CCurveViewer::DetachCurve()
{
    if (!m_curve)
        return;
    m_curve->GetValueChangedEventProvider()->RemoveAllListeners(&m_valueListener);
    m_curve->GetBeginCaptureEventProvider()->RemoveAllListeners(&m_beginListener);
    m_curve->GetEndCaptureEventProvider()->RemoveAllListeners(&m_endListener);
    m_curve = nullptr;
}

void CCurveViewer::SetCurve(const IConstCaptureCurve* curve)
{
    // Detaching comes first even for the same curve, so its listeners are never attached twice.
    DetachCurve();
    m_curve = curve;
    if (m_curve)
    {
        m_curve->GetValueChangedEventProvider()->AddListener(m_valueListener);
        m_curve->GetBeginCaptureEventProvider()->AddListener(m_beginListener);
        m_curve->GetEndCaptureEventProvider()->AddListener(m_endListener);
    }
    m_xConfig.SetParamInfo(m_curve ? &m_curve->GetInfo().GetXInfo() : nullptr);
    m_yConfig.SetParamInfo(m_curve ? &m_curve->GetInfo().GetYInfo() : nullptr);
    m_changedEvent.Notify();
}

void CCurveViewer::Update()
{
    m_changedEvent.Notify();
}

void CCurveViewer::OnConfigChanged()
{
    // Listeners of the configuration event hear of the change before those of the general one.
    m_configChangedEvent.Notify();
    m_changedEvent.Notify();
}

void CCurveViewer::SetVertical(bool vertical)
{
    if (vertical == m_vertical)
        return;
    m_vertical = vertical;
    m_configChangedEvent.Notify();
    m_changedEvent.Notify();
}

double CCurveViewer::GetYPosition(bool clamp, double xPosition) const
{
    if (!m_curve)
        return 0;
    // If the x configuration maps position 0.25 to value 2.5 and the curve gives 7 there, the
    // result is the y configuration's position for 7. The clamp flag acts only on that last step.
    const double x = m_xConfig.PositionToValue(xPosition);
    return m_yConfig.ValueToPosition(clamp, m_curve->GetValue().Evaluate(x));
}

void CCurveViewer::ResetPositionsCounts()
{
    m_xConfig.ResetPositionsCount();
    m_yConfig.ResetPositionsCount();
}

}  // namespace Tarsk::DataModel::Controls
