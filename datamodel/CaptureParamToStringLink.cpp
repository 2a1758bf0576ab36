/*
 * Keeps a string equal to the formatted value of a parameter. Transfer has the converter build the
 * text and writes it to the target. Descriptor changes take a detour: they are copied into the
 * converter, and it is the converter's changed event that leads to Transfer.
 */
#include "datamodel/CaptureParamToStringLink.h"

namespace Tarsk::DataModel::Objects
{

CCaptureParamToStringLink::CCaptureParamToStringLink(const IConstCaptureParam* source, ICaptureString* target)
    : TBaseCaptureObjectLink<IConstCaptureParam, ICaptureString>(source, target),
      m_converter("%.1f", false, "{text_value} {unit}"),
      m_converterListener(this, &CCaptureParamToStringLink::OnConverterChanged),
      m_sourceInfoListener(this, &CCaptureParamToStringLink::UpdateConverterInfo)
{
    m_converter.GetChangedEvent()->AddListener(m_converterListener);
    // The base class cannot reach this class's hooks while it is being built.
    OnSourceAttached();
}

CCaptureParamToStringLink::~CCaptureParamToStringLink()
{
    // Only the listener is removed. OnSourceDetaching would also touch the converter, whose
    // listener could then write the target during destruction.
    if (m_source)
        m_source->GetInfo().GetEventProvider()->RemoveAllListeners(&m_sourceInfoListener);
    m_converter.GetChangedEvent()->RemoveAllListeners(&m_converterListener);
}

void CCaptureParamToStringLink::Transfer()
{
    if (!m_source || !m_target)
        return;
    char* text = nullptr;
    // The converter hands over an array that is freed below; a null text is written as an empty
    // string.
    m_converter.ValueToText(&text, m_source->GetValue());
    m_target->SetValue(text ? text : "");
    delete[] text;
}

void CCaptureParamToStringLink::OnSourceDetaching()
{
    if (m_source)
        m_source->GetInfo().GetEventProvider()->RemoveAllListeners(&m_sourceInfoListener);
    UpdateConverterInfo();
}

void CCaptureParamToStringLink::OnSourceAttached()
{
    if (m_source)
        m_source->GetInfo().GetEventProvider()->AddListener(m_sourceInfoListener);
    UpdateConverterInfo();
}

void CCaptureParamToStringLink::UpdateConverterInfo()
{
    if (m_source)
        m_converter.SetParamInfo(m_source->GetInfo());
    else
        m_converter.SetParamInfo(CParamInfo());
}

void CCaptureParamToStringLink::OnConverterChanged()
{
    // The text can change while the value does not, so the target is rewritten without waiting for
    // the source.
    if (!m_modifyOnly)
        Transfer();
}

}  // namespace Tarsk::DataModel::Objects
