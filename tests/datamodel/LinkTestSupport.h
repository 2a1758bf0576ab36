#pragma once
// Helpers of the link tests: parameters with a range, and a clock and timers stepped together by hand.

#include <cstdint>

#include "core/HostClock.h"
#include "datamodel/CaptureObjects.h"
#include "tests/datamodel/ThreadingTestSupport.h"

namespace Tarsk::DataModelTests
{

// A parameter with the range [min, max] holding value.
class CRangedParam : public DataModel::Objects::CCaptureParam
{
public:
    CRangedParam(double min, double max, double value)
    {
        SetRange(min, max);
        SetValue(value);
    }

    void SetRange(double min, double max)
    {
        GetInfo().SetMax(max);
        GetInfo().SetMin(min);
        GetInfo().SetMax(max);
    }
};

// The host clock and the timer provider move on together, one millisecond at a time, so that a timer
// command reads the time at which it is due.
class CSteppedTime
{
public:
    void Advance(int32_t ms)
    {
        for (int32_t i = 0; i < ms; ++i)
        {
            clock.AdvanceMilliseconds(1);
            timers.Advance(1);
        }
    }

    System::CManualHostClock clock;
    CManualTimerProvider timers;
};

}  // namespace Tarsk::DataModelTests
