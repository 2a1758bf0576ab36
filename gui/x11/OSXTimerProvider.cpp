/*
 * Keeps one timer per command, keyed by the command's address, and mirrors that map into the
 * current run loop if there is one.
 */
#include "gui/x11/OSXTimerProvider.h"

namespace Tarsk::GUI
{

COSXTimerProvider::COSXTimerProvider(CX11EventLoop* pLoop) : m_pLoop(pLoop) {}

COSXTimerProvider::~COSXTimerProvider()
{
    if (m_pLoop)
        for (auto& entry : m_Timers)
            m_pLoop->RemoveTimer(entry.second);
    m_Timers.clear();
}

bool COSXTimerProvider::AddTimer(int32_t periodMs, Tarsk::Core::ICommand* pCommand)
{
    if (!pCommand)
        return false;
    // Without this, emplace would keep the old entry; false keeps the command alive for reuse.
    RemoveTimer(pCommand, false);
    // Milliseconds become nanoseconds, 16 giving 16000000; widening first matters, since 2148 ms
    // would already overflow 32 bits.
    const int64_t interval = periodMs > 0 ? static_cast<int64_t>(periodMs) * 1000000 : 0;
    auto pTimer = std::make_shared<CX11Timer>(CX11EventLoop::Now() + interval, interval, pCommand);
    if (m_pLoop)
        m_pLoop->AddTimer(pTimer, kX11ModesCommon);
    m_Timers.emplace(pCommand, std::move(pTimer));
    return true;
}

void COSXTimerProvider::RemoveTimer(Tarsk::Core::ICommand* pCommand, bool bDestroy)
{
    auto it = m_Timers.find(pCommand);
    if (it != m_Timers.end())
    {
        if (m_pLoop)
            m_pLoop->RemoveTimer(it->second);
        m_Timers.erase(it);
    }
    // Deleted last, once neither map nor loop holds its timer.
    if (bDestroy)
        delete pCommand;
}

void COSXTimerProvider::SetRunLoop(CX11EventLoop* pLoop)
{
    if (pLoop == m_pLoop)
        return;
    for (auto& entry : m_Timers)
    {
        if (m_pLoop)
            m_pLoop->RemoveTimer(entry.second);
        // The same timer object moves over, so no new due time is computed here.
        if (pLoop)
            pLoop->AddTimer(entry.second, kX11ModesCommon);
    }
    m_pLoop = pLoop;
}

}  // namespace Tarsk::GUI
