#pragma once
// The time of the user's gestures under a test's control: while alive, gestures end on a clock of the
// test's own that starts far from every earlier one, so that no click of another test still counts.
// Header-only; the test program links the GUI library.

#include <cstdint>

#include "core/HostClock.h"
#include "gui/UserGesture.h"

namespace TarskTest
{

class CGestureTime : public virtual Tarsk::System::IHostClock
{
public:
    CGestureTime() { Tarsk::GUI::CUserGesture::SetClock(this); }
    ~CGestureTime() override { Tarsk::GUI::CUserGesture::SetClock(nullptr); }
    CGestureTime(const CGestureTime&) = delete;
    CGestureTime& operator=(const CGestureTime&) = delete;

    uint64_t GetTicks() const override { return m_ms * 1000000; }
    void GetTimebase(uint32_t& numerator, uint32_t& denominator) const override
    {
        numerator = 1;
        denominator = 1;
    }
    void Advance(uint64_t milliseconds) { m_ms += milliseconds; }

private:
    // Later than any real clock's reading, by far.
    uint64_t m_ms = uint64_t(1) << 50;
};

}  // namespace TarskTest
