#include "datamodel/ParamTextViewer.h"

#include <cmath>

#include "datamodel/ParamValueHelpers.h"

namespace Tarsk::DataModel::Controls
{

CBaseParamTextViewer::CBaseParamTextViewer(const IConstCaptureParam* param)
    : m_converter("%.1f", false, "{text_value} {unit}"),
      m_valueListener(this, &CBaseParamTextViewer::OnValueChanged),
      m_beginListener(this, &CBaseParamTextViewer::OnParamBegin),
      m_endListener(this, &CBaseParamTextViewer::OnParamEnd),
      m_infoListener(this, &CBaseParamTextViewer::OnInfoChanged),
      m_converterListener(this, &CBaseParamTextViewer::Update)
{
    SetParam(param);
    if (param)
    {
        const uint32_t type = param->GetInfo().GetType();
        if (type == Objects::kParamTypeBoolean || type == Objects::kParamTypeInteger ||
            type == Objects::kParamTypeBoolean2)
            m_converter.SetFormat("%.0f");
    }
    m_converter.GetChangedEvent()->AddListener(m_converterListener);
    UpdateText();
}

CBaseParamTextViewer::~CBaseParamTextViewer()
{
    DetachParam();
    m_converter.GetChangedEvent()->RemoveAllListeners(&m_converterListener);
}

void CBaseParamTextViewer::DetachParam()
{
    if (!m_param)
        return;
    m_param->GetValueChangedEventProvider()->RemoveAllListeners(&m_valueListener);
    m_param->GetBeginCaptureEventProvider()->RemoveAllListeners(&m_beginListener);
    m_param->GetEndCaptureEventProvider()->RemoveAllListeners(&m_endListener);
    m_param->GetInfo().GetEventProvider()->RemoveAllListeners(&m_infoListener);
    m_param = nullptr;
}

void CBaseParamTextViewer::SetParam(const IConstCaptureParam* param)
{
    DetachParam();
    m_param = param;
    if (!m_param)
        return;
    m_param->GetValueChangedEventProvider()->AddListener(m_valueListener);
    m_param->GetBeginCaptureEventProvider()->AddListener(m_beginListener);
    m_param->GetEndCaptureEventProvider()->AddListener(m_endListener);
    m_param->GetInfo().GetEventProvider()->AddListener(m_infoListener);
    m_converter.SetParamInfo(m_param->GetInfo());
    UpdateText();
}

void CBaseParamTextViewer::UpdateText()
{
    if (!m_param)
        return;
    char* text = nullptr;
    m_converter.ValueToText(&text, m_param->GetValue());
    if (m_text != text)
        ShowText(text);
    delete[] text;
}

void CBaseParamTextViewer::ShowText(const char* text)
{
    m_text = text;
    m_textChangedEvent.Notify();
}

void CBaseParamTextViewer::OnValueChanged()
{
    if (!m_holdText)
        Update();
}

void CBaseParamTextViewer::OnInfoChanged()
{
    if (!m_param)
        return;
    m_converter.SetParamInfo(m_param->GetInfo());
    UpdateText();
}

CParamTextControl::CParamTextControl(ICaptureParam* param) : CBaseParamTextViewer(param)
{
    SetParam(param);
}

CParamTextControl::~CParamTextControl() = default;

void CParamTextControl::SetParam(ICaptureParam* param)
{
    m_writableParam = param;
    CBaseParamTextViewer::SetParam(param);
}

void CParamTextControl::BeginCapture()
{
    if (m_writableParam)
        m_writableParam->BeginCapture();
}

void CParamTextControl::EndCapture()
{
    if (m_writableParam)
        m_writableParam->EndCapture();
}

void CParamTextControl::SetValue(const char* text)
{
    SetText(text);
}

bool CParamTextControl::SetText(const char* text)
{
    // Copied first: the text may be this control's own.
    const Core::CCharString typed(text);
    double value = 0;
    bool written = false;
    if (m_writableParam && GetConverter().TextToValue(typed, &value) && !std::isnan(value))
    {
        const Objects::IConstParamInfo& info = m_writableParam->GetInfo();
        if (value < info.GetMin())
            value = info.GetMin();
        if (value > info.GetMax())
            value = info.GetMax();
        const bool ownGesture = !m_writableParam->IsCaptured();
        m_holdText = true;
        if (ownGesture)
            m_writableParam->BeginCapture();
        m_writableParam->SetValue(value);
        if (ownGesture)
            m_writableParam->EndCapture();
        m_holdText = false;
        written = true;
    }
    ShowText(typed);
    UpdateText();
    return written;
}

}  // namespace Tarsk::DataModel::Controls
