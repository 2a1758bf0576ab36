/*
 * Checks that a MIDI event buffer of fixed capacity keeps the first events that fit, in the order
 * they arrive, and answers false when some are left out. The tests also check that it stores
 * copies, lets them be edited in place, and allocates nothing while it is filled and cleared. The
 * list class supplies batches whose time stamps continue a running number, so a kept event shows
 * its place among all those sent.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "hosting/BufferMIDITarget.h"
#include "tests/support/AllocationCounter.h"

using Tarsk::Audio::MIDI::CBufferMIDITarget;
using Tarsk::Audio::MIDI::CMIDIEvent;
using Tarsk::Audio::MIDI::IConstMIDIEvent;

namespace
{

// A list of events as the hosts hand them over.
class CEventList : public virtual Tarsk::Containers::IConstVector<IConstMIDIEvent>
{
public:
    explicit CEventList(int32_t count, int32_t firstNote = 0)
    {
        // The note wraps at 128 while the time stamp does not: event 130 has note 2 and time 130.
        for (int32_t i = 0; i < count; ++i)
            events.emplace_back(0x90, uint8_t((firstNote + i) & 0x7F), 100, double(firstNote + i));
    }
    int32_t GetCount() const override { return static_cast<int32_t>(events.size()); }
    const IConstMIDIEvent& Get(int32_t index) const override { return events[size_t(index)]; }

    std::vector<CMIDIEvent> events;
};

}  // namespace

TEST(BufferMIDITarget, KeepsWhatFitsInArrivalOrder)
{
    struct Case
    {
        const char* name;
        int32_t capacity;
        std::vector<int32_t> batches;  // a batch of 0 is one single event
        // Compared with the answer to the final send only, as each send overwrites the one before.
        bool lastAnswer;
        int32_t kept;
    };
    // A batch that does not fit is taken in part: with capacity 8 and batches of 3 and 6, five of
    // the six are kept and the answer is false.
    const Case cases[] = {
        {"one overfull batch", 2048, {2050}, false, 2048},
        {"batches that fit", 8, {3, 5}, true, 8},
        {"a batch that overflows", 8, {3, 6}, false, 8},
        {"single events up to the end", 2, {0, 0}, true, 2},
        {"a single event into a full buffer", 2, {2, 0}, false, 2},
        {"an empty batch", 2, {2, -1}, true, 2},
        {"no room at all", 0, {0}, false, 0},
        {"a negative capacity", -3, {1}, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CBufferMIDITarget target(c.capacity);
        int32_t sent = 0;
        bool answer = true;
        for (int32_t batch : c.batches)
        {
            if (batch == 0)
            {
                answer = target.SendMIDIEvent(CMIDIEvent(0x90, uint8_t(sent & 0x7F), 100, double(sent)));
                ++sent;
            }
            else
            {
                // A batch of -1 gives an empty list, since 0 already stands for a single event.
                const CEventList list(batch < 0 ? 0 : batch, sent);
                answer = target.SendMIDIEvents(list);
                sent += list.GetCount();
            }
        }
        EXPECT_EQ(c.lastAnswer, answer);
        // Fatal on mismatch, so the loop below never asks for an index past the end.
        ASSERT_EQ(c.kept, target.GetCount());
        ASSERT_EQ(c.kept, target.GetEvents().GetCount());
        ASSERT_EQ(c.kept, target.GetConstEvents().GetCount());
        for (int32_t i = 0; i < c.kept; ++i)
        {
            const IConstMIDIEvent& event = target.GetConstEvents().Get(i);
            ASSERT_EQ(double(i), event.GetTimeStamp()) << i;
            ASSERT_EQ(uint8_t(i & 0x7F), event.GetData()[1]) << i;
        }
    }
}

TEST(BufferMIDITarget, CopiesEveryFieldAndAllowsEditsInPlace)
{
    CBufferMIDITarget target(4);
    CMIDIEvent event(0xB3, 7, 99, 12.5);
    // With a size of 2, the third byte must still arrive as 99.
    event.SetSize(2);
    EXPECT_TRUE(target.SendMIDIEvent(event));
    event.GetData()[1] = 1;  // the buffer holds its own copy

    auto& events = target.GetEvents();
    ASSERT_EQ(1, events.GetCount());
    EXPECT_EQ(2, events.Get(0).GetSize());
    EXPECT_EQ(12.5, events.Get(0).GetTimeStamp());
    const uint8_t* data = events.Get(0).GetData();
    EXPECT_EQ(0xB3, data[0]);
    EXPECT_EQ(7, data[1]);
    EXPECT_EQ(99, data[2]);

    // An edit through one view must show in the other.
    events.Get(0).SetTimeStamp(3.0);
    EXPECT_EQ(3.0, target.GetConstEvents().Get(0).GetTimeStamp());
}

TEST(BufferMIDITarget, FillingAndEmptyingAllocatesNothing)
{
    CBufferMIDITarget target(2048);
    const CEventList batch(1500);
    const CMIDIEvent single(0x80, 60, 0, 1.0);

    // Created after the buffer and the events, whose own allocations must not count.
    TarskTest::CAllocationCounter counter;
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_TRUE(target.SendMIDIEvents(batch));
        // Only 548 of these 1500 still fit, which fills the buffer.
        EXPECT_FALSE(target.SendMIDIEvents(batch));
        EXPECT_FALSE(target.SendMIDIEvent(single));
        EXPECT_EQ(2048, target.GetCount());
        target.Clear();
        EXPECT_EQ(0, target.GetCount());
        EXPECT_EQ(2048, target.GetCapacity());
        EXPECT_TRUE(target.SendMIDIEvent(single));
        target.Clear();
    }
    EXPECT_EQ(0, counter.GetCount());
}
