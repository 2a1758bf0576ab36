#pragma once

#include <atomic>
#include <cstdint>

namespace Tarsk::System
{

// The host's monotonic tick counter. Everything that measures periods reads it through this
// interface, so that tests can step time by hand.
class IHostClock
{
public:
    // Monotonic ticks; they never go back.
    virtual uint64_t GetTicks() const = 0;
    // Tick-to-nanosecond ratio: nanoseconds = ticks * numerator / denominator.
    virtual void GetTimebase(uint32_t& numerator, uint32_t& denominator) const = 0;
    virtual ~IHostClock() {}
};

// CLOCK_MONOTONIC, one tick per nanosecond.
class CHostClock : public virtual IHostClock
{
public:
    uint64_t GetTicks() const override;
    void GetTimebase(uint32_t& numerator, uint32_t& denominator) const override;

    // The process-wide instance used when nobody injects a clock; lives until the process ends.
    static IHostClock* GetDefault();
};

// A clock that only moves when told to; one tick per nanosecond. Safe to read from any thread.
class CManualHostClock : public virtual IHostClock
{
public:
    explicit CManualHostClock(uint64_t ticks = 0) : m_nTicks(ticks) {}

    uint64_t GetTicks() const override { return m_nTicks.load(); }
    void GetTimebase(uint32_t& numerator, uint32_t& denominator) const override
    {
        numerator = 1;
        denominator = 1;
    }

    void SetTicks(uint64_t ticks) { m_nTicks.store(ticks); }
    void AdvanceTicks(uint64_t ticks) { m_nTicks.fetch_add(ticks); }
    void AdvanceMilliseconds(uint64_t ms) { AdvanceTicks(ms * 1000000ULL); }

private:
    std::atomic<uint64_t> m_nTicks;
};

// Stopwatch on the host's tick counter.
class CPreciseCPUWatch
{
public:
    // A null clock means the host's monotonic clock.
    explicit CPreciseCPUWatch(const IHostClock* pClock = nullptr);
    virtual ~CPreciseCPUWatch() {}

    // Starts counting from now.
    void Start();
    // Starts counting from the given tick.
    void StartAt(uint64_t ticks);
    // Freezes the elapsed time.
    void Stop();
    // Start = stop = now, not running: the elapsed time reads 0 until the next Start.
    void Reset();
    void ResetAt(uint64_t ticks);

    bool IsRunning() const { return m_bRunning; }
    uint64_t GetStartTicks() const { return m_nStart; }

    // (now when running, else stop) - start; 0 when the clock reads earlier than start.
    uint64_t GetElapsedTicks() const;
    // The same at a tick read by the caller, so that one reading serves several watches.
    uint64_t GetElapsedTicksAt(uint64_t now) const;
    double GetElapsedMilliseconds() const;

    uint64_t GetNow() const { return m_pClock->GetTicks(); }
    uint32_t GetTimebaseNumerator() const { return m_nNumerator; }
    uint32_t GetTimebaseDenominator() const { return m_nDenominator; }
    const IHostClock* GetClock() const { return m_pClock; }

    // Milliseconds to ticks in the clock's timebase, truncated; negative values give 0.
    uint64_t MillisecondsToTicks(double ms) const;
    // Ticks to whole milliseconds, truncated.
    int64_t TicksToMilliseconds(uint64_t ticks) const;

private:
    const IHostClock* m_pClock;
    uint64_t m_nStart = 0;
    uint64_t m_nStop = 0;
    bool m_bRunning = false;
    uint32_t m_nNumerator = 1;
    uint32_t m_nDenominator = 1;
};

}  // namespace Tarsk::System
