#include "core/Capture.h"

namespace Tarsk::Core
{

IEventProvider* CCapture::GetBeginCaptureEventProvider() const
{
    return &m_BeginCaptureEventProvider;
}

IEventProvider* CCapture::GetEndCaptureEventProvider() const
{
    return &m_EndCaptureEventProvider;
}

bool CCapture::IsCaptured() const
{
    return m_bCaptured;
}

// The flag changes before the notification so that listeners already see the new state.
void CCapture::BeginCapture()
{
    if (m_bCaptured)
        return;
    m_bCaptured = true;
    m_BeginCaptureEventProvider.Notify();
}

void CCapture::EndCapture()
{
    if (!m_bCaptured)
        return;
    m_bCaptured = false;
    m_EndCaptureEventProvider.Notify();
}

}  // namespace Tarsk::Core
