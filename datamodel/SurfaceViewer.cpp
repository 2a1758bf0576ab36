/*
 * Shows a surface through three axis configurations and merges their events with the surface's
 * own. Listeners on the configurations stay for the viewer's lifetime, while those on the surface
 * move with each SetSurface. A configuration change raises both its own event and the changed
 * event; zoom and gesture events are passed on separately.
 */
#include "datamodel/SurfaceViewer.h"

namespace Tarsk::DataModel::Controls
{

CSurfaceViewer::CSurfaceViewer(const IConstCaptureSurface* surface)
    : m_xConfig(surface ? &surface->GetInfo().GetXInfo() : nullptr),
      m_yConfig(surface ? &surface->GetInfo().GetYInfo() : nullptr),
      m_zConfig(surface ? &surface->GetInfo().GetZInfo() : nullptr),
      m_valueListener(this, &CSurfaceViewer::Update),
      m_beginListener(this, &CSurfaceViewer::OnSurfaceBegin),
      m_endListener(this, &CSurfaceViewer::OnSurfaceEnd),
      m_configListener(this, &CSurfaceViewer::OnConfigChanged),
      m_zoomListener(this, &CSurfaceViewer::OnZoomChanged)
{
    for (CParamViewerConfig* config : {&m_xConfig, &m_yConfig, &m_zConfig})
    {
        config->GetConfigChangedEvent()->AddListener(m_configListener);
        config->GetZoomChangedEvent()->AddListener(m_zoomListener);
    }
    // m_surface is still null, so nothing is detached. The call is virtual, yet during
    // construction it runs this class's version, not an override.
    SetSurface(surface);
}

CSurfaceViewer::~CSurfaceViewer()
{
    DetachSurface();
    for (CParamViewerConfig* config : {&m_xConfig, &m_yConfig, &m_zConfig})
    {
        config->GetConfigChangedEvent()->RemoveAllListeners(&m_configListener);
        config->GetZoomChangedEvent()->RemoveAllListeners(&m_zoomListener);
    }
}

void CSurfaceViewer::DetachSurface()
{
    if (!m_surface)
        return;
    m_surface->GetValueChangedEventProvider()->RemoveAllListeners(&m_valueListener);
    m_surface->GetBeginCaptureEventProvider()->RemoveAllListeners(&m_beginListener);
    m_surface->GetEndCaptureEventProvider()->RemoveAllListeners(&m_endListener);
    m_surface = nullptr;
}

void CSurfaceViewer::SetSurface(const IConstCaptureSurface* surface)
{
    DetachSurface();
    m_surface = surface;
    if (m_surface)
    {
        m_surface->GetValueChangedEventProvider()->AddListener(m_valueListener);
        m_surface->GetBeginCaptureEventProvider()->AddListener(m_beginListener);
        m_surface->GetEndCaptureEventProvider()->AddListener(m_endListener);
    }
    // m_surface is replaced by now, because handlers set off by these calls may ask GetZPosition,
    // which reads it.
    m_xConfig.SetParamInfo(m_surface ? &m_surface->GetInfo().GetXInfo() : nullptr);
    m_yConfig.SetParamInfo(m_surface ? &m_surface->GetInfo().GetYInfo() : nullptr);
    m_zConfig.SetParamInfo(m_surface ? &m_surface->GetInfo().GetZInfo() : nullptr);
}

void CSurfaceViewer::Update()
{
    m_changedEvent.Notify();
}

void CSurfaceViewer::OnConfigChanged()
{
    m_configChangedEvent.Notify();
    m_changedEvent.Notify();
}

double CSurfaceViewer::GetZPosition(bool clamp, double xPosition, double yPosition) const
{
    if (!m_surface)
        return 0;
    const double x = m_xConfig.PositionToValue(xPosition);
    const double y = m_yConfig.PositionToValue(yPosition);
    // If the axes turn the positions into x = 10 and y = 2, the surface is evaluated at (10, 2)
    // and the z axis maps the result back to a position. The clamp flag reaches only this last
    // step.
    return m_zConfig.ValueToPosition(clamp, m_surface->GetValue().Evaluate(x, y));
}

void CSurfaceViewer::ResetPositionsCounts()
{
    // No event is sent from here; listeners hear only what the configurations notify.
    m_xConfig.ResetPositionsCount();
    m_yConfig.ResetPositionsCount();
    m_zConfig.ResetPositionsCount();
}

}  // namespace Tarsk::DataModel::Controls
