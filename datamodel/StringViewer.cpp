/*
 * Relays a model string to listeners and, in the control, passes writes and gestures on to it. One
 * listener follows the bound string and moves with each rebind. The control keeps a second,
 * writable pointer to the same string, so its own SetString must be used to keep both in step.
 */
#include "datamodel/StringViewer.h"

#include "core/CharString.h"

namespace Tarsk::DataModel::Controls
{

CBaseStringViewer::CBaseStringViewer(const IConstCaptureString* string)
    : m_textListener(this, &CBaseStringViewer::OnTextChanged)
{
    SetString(string);
}

CBaseStringViewer::~CBaseStringViewer()
{
    if (m_string)
        m_string->GetValueChangedEventProvider()->RemoveAllListeners(&m_textListener);
}

const char* CBaseStringViewer::GetValue() const
{
    const char* text = m_string ? m_string->GetValue() : nullptr;
    return text ? text : "";
}

const IConstObjectInfo& CBaseStringViewer::GetObjectInfo() const
{
    return GetInfo();
}

const Objects::IConstStringInfo& CBaseStringViewer::GetInfo() const
{
    return m_string ? m_string->GetInfo() : m_noInfo;
}

void CBaseStringViewer::SetString(const IConstCaptureString* string)
{
    if (m_string)
        m_string->GetValueChangedEventProvider()->RemoveAllListeners(&m_textListener);
    // Taken before m_string changes, because GetValue reads through that pointer.
    const Core::CCharString oldText(GetValue());
    m_string = string;
    if (m_string)
        m_string->GetValueChangedEventProvider()->AddListener(m_textListener);
    if (oldText != GetValue())
        m_textChangedEvent.Notify();
}

CStringControl::CStringControl(ICaptureString* string) : CBaseStringViewer(string), m_writableString(string)
{
    CBaseStringViewer::SetString(string);
}

CStringControl::~CStringControl()
{
    if (m_captured && m_writableString)
    {
        // The string's gesture is closed without raising the control's own end event.
        m_captured = false;
        m_writableString->EndCapture();
    }
}

void CStringControl::SetValue(const char* text)
{
    if (m_writableString)
        m_writableString->SetValue(text);
}

void CStringControl::BeginCapture()
{
    if (m_captured)
        return;
    // Set before any handler runs, so a nested BeginCapture returns at once and IsCaptured already
    // answers true.
    m_captured = true;
    m_beginCaptureEvent.Notify();
    if (m_writableString)
        m_writableString->BeginCapture();
}

void CStringControl::EndCapture()
{
    if (!m_captured)
        return;
    m_captured = false;
    m_endCaptureEvent.Notify();
    if (m_writableString)
        m_writableString->EndCapture();
}

void CStringControl::SetString(ICaptureString* string)
{
    // The old string gets its EndCapture while m_writableString still points to it; rebinding the
    // same string leaves the gesture open.
    if (m_captured && string != m_writableString)
        EndCapture();
    m_writableString = string;
    CBaseStringViewer::SetString(string);
}

}  // namespace Tarsk::DataModel::Controls
