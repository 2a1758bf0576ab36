#include "datamodel/CaptureText.h"

namespace Tarsk::DataModel
{

CCaptureText::CCaptureText(const char* text) : m_text(text ? text : "") {}

CCaptureText::~CCaptureText() = default;

void CCaptureText::SetValue(const char* text)
{
    // Through a copy: the argument may be the held text itself.
    Core::CCharString copy(text ? text : "");
    m_text = copy;
    m_valueChangedEvent.Notify();
}

void CCaptureText::BeginCapture()
{
    if (m_captured)
        return;
    m_captured = true;
    m_beginCaptureEvent.Notify();
}

void CCaptureText::EndCapture()
{
    if (!m_captured)
        return;
    m_captured = false;
    m_endCaptureEvent.Notify();
}

}  // namespace Tarsk::DataModel
