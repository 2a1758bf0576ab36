/*
 * Binds a viewer to a parameter and keeps its clamped position up to date. Value events reach
 * UpdatePosition through Update, descriptor and mapping changes through the configuration's
 * changed event, and the parameter's gesture events drive the mirrored capture. SetParam detaches
 * the old parameter before it attaches the new one, so listeners are not left on a parameter that
 * may go away.
 */
#include "datamodel/ParamViewer.h"

namespace Tarsk::DataModel::Controls
{

CBaseParamViewer::CBaseParamViewer(const IConstCaptureParam* param)
    : CParamViewerConfig(param ? &param->GetInfo() : nullptr),
      m_valueListener(this, &CBaseParamViewer::Update),
      m_paramBeginListener(&m_paramCapture, &Core::CCapture::BeginCapture),
      m_paramEndListener(&m_paramCapture, &Core::CCapture::EndCapture),
      m_configListener(this, &CBaseParamViewer::UpdatePosition)
{
    GetConfigChangedEvent()->AddListener(m_configListener);
    SetParam(param);
}

CBaseParamViewer::~CBaseParamViewer()
{
    DetachParam();
    GetConfigChangedEvent()->RemoveAllListeners(&m_configListener);
}

void CBaseParamViewer::DetachParam()
{
    if (!m_param)
        return;
    m_param->GetValueChangedEventProvider()->RemoveAllListeners(&m_valueListener);
    m_param->GetBeginCaptureEventProvider()->RemoveAllListeners(&m_paramBeginListener);
    m_param->GetEndCaptureEventProvider()->RemoveAllListeners(&m_paramEndListener);
    m_param = nullptr;
}

void CBaseParamViewer::ForgetParam()
{
    DetachParam();
    m_paramCapture.EndCapture();
    ForgetParamInfo();
}

void CBaseParamViewer::SetParam(const IConstCaptureParam* param)
{
    DetachParam();
    // Set before SetParamInfo, whose configuration event already runs UpdatePosition on the new
    // parameter.
    m_param = param;
    if (m_param)
    {
        m_param->GetValueChangedEventProvider()->AddListener(m_valueListener);
        m_param->GetBeginCaptureEventProvider()->AddListener(m_paramBeginListener);
        m_param->GetEndCaptureEventProvider()->AddListener(m_paramEndListener);
    }
    // The mirror takes the new parameter's state, so that a gesture of the old one cannot stay open.
    if (m_param && m_param->IsCaptured())
        m_paramCapture.BeginCapture();
    else
        m_paramCapture.EndCapture();
    SetParamInfo(m_param ? &m_param->GetInfo() : nullptr);
    UpdatePosition();
}

void CBaseParamViewer::Update()
{
    UpdatePosition();
}

void CBaseParamViewer::UpdatePosition()
{
    // Without a parameter the last position stays.
    if (!m_param)
        return;
    const double position = ValueToPosition(true, m_param->GetValue());
    // Clamping turns NaN into 0, so this comparison can settle and does not notify forever.
    if (position == m_position)
        return;
    m_position = position;
    m_positionChangedEvent.Notify();
}

}  // namespace Tarsk::DataModel::Controls
