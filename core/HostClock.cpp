/*
 * Reads the monotonic clock as nanoseconds and builds a stopwatch on it. The watch keeps a start
 * tick, a stop tick and a running flag; elapsed time is measured to the clock while it runs and to
 * the stop tick afterwards. The clock's ratio is read once, in the constructor, and the
 * conversions use that copy.
 */
#include "core/HostClock.h"

#include <time.h>

#include "core/NeverDestroyed.h"

namespace Tarsk::System
{

uint64_t CHostClock::GetTicks() const
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);
}

void CHostClock::GetTimebase(uint32_t& numerator, uint32_t& denominator) const
{
    numerator = 1;
    denominator = 1;
}

IHostClock* CHostClock::GetDefault()
{
    // Never destroyed: threads may still read it while static objects are torn down at exit.
    static Core::TNeverDestroyed<CHostClock> s_clock;
    return &s_clock.Get();
}

CPreciseCPUWatch::CPreciseCPUWatch(const IHostClock* pClock) : m_pClock(pClock ? pClock : CHostClock::GetDefault())
{
    m_pClock->GetTimebase(m_nNumerator, m_nDenominator);
    // Either value can end up as a divisor, so a zero in one replaces both by 1.
    if (m_nNumerator == 0 || m_nDenominator == 0)
        m_nNumerator = m_nDenominator = 1;
}

void CPreciseCPUWatch::Start()
{
    StartAt(m_pClock->GetTicks());
}

void CPreciseCPUWatch::StartAt(uint64_t ticks)
{
    m_nStart = ticks;
    m_nStop = ticks;
    m_bRunning = true;
}

void CPreciseCPUWatch::Stop()
{
    // A second Stop keeps the first stop tick.
    if (!m_bRunning)
        return;
    m_nStop = m_pClock->GetTicks();
    m_bRunning = false;
}

void CPreciseCPUWatch::Reset()
{
    ResetAt(m_pClock->GetTicks());
}

void CPreciseCPUWatch::ResetAt(uint64_t ticks)
{
    m_nStart = m_nStop = ticks;
    m_bRunning = false;
}

uint64_t CPreciseCPUWatch::GetElapsedTicks() const
{
    return GetElapsedTicksAt(m_bRunning ? m_pClock->GetTicks() : m_nStop);
}

uint64_t CPreciseCPUWatch::GetElapsedTicksAt(uint64_t now) const
{
    const uint64_t end = m_bRunning ? now : m_nStop;
    // The subtraction is unsigned, so an end before the start would wrap to a huge value.
    return end > m_nStart ? end - m_nStart : 0;
}

double CPreciseCPUWatch::GetElapsedMilliseconds() const
{
    return static_cast<double>(GetElapsedTicks()) * m_nNumerator / (static_cast<double>(m_nDenominator) * 1e6);
}

uint64_t CPreciseCPUWatch::MillisecondsToTicks(double ms) const
{
    // Written as a negation so that NaN gives 0 too.
    if (!(ms > 0))
        return 0;
    // At a ratio of 125/3, 1 ms gives 1000000 * 3 / 125 = 24000 ticks.
    const double ticks = ms * 1e6 * (static_cast<double>(m_nDenominator) / m_nNumerator);
    // As a double the literal rounds to 2^64, so whatever passes this test fits the cast.
    if (ticks >= 18446744073709551615.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(ticks);
}

int64_t CPreciseCPUWatch::TicksToMilliseconds(uint64_t ticks) const
{
    // 128-bit intermediate: ticks * numerator may not fit 64 bits for long waits.
    const unsigned __int128 ns = static_cast<unsigned __int128>(ticks) * m_nNumerator;
    return static_cast<int64_t>(ns / (static_cast<unsigned __int128>(m_nDenominator) * 1000000u));
}

}  // namespace Tarsk::System
