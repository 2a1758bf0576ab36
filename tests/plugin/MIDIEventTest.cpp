/*
 * Tests the helpers that read and write the fields of a short MIDI event held in a buffer of four
 * bytes. The status byte carries the message type in its upper half and the channel in its lower
 * half, and the data bytes hold seven bits each. Table-driven cases check these conversions in
 * both directions. The last test sets the rule for short events: a byte outside the event's size
 * is neither read nor written, even where the buffer has room for it.
 */
#include <gtest/gtest.h>

#include "plugin/MIDIEvent.h"

using namespace Tarsk::Audio::MIDI;

namespace
{

// An event that holds no data at all.
class CNoDataEvent : public virtual IMIDIEvent
{
public:
    // Claims three bytes while GetData returns null, so a helper that checks the size alone would
    // follow the null pointer.
    int32_t GetSize() const override { return 3; }
    const uint8_t* GetData() const override { return nullptr; }
    uint8_t* GetData() override { return nullptr; }
    double GetTimeStamp() const override { return 0.0; }
    void SetSize(int32_t) override {}
    void SetTimeStamp(double) override {}
};

// Writes straight into the event's buffer, so the list must hold at most four bytes. The size is
// set afterwards, because a fresh event says 3 whatever was written.
CMIDIEvent MakeEvent(std::initializer_list<uint8_t> bytes)
{
    CMIDIEvent event;
    int32_t i = 0;
    for (uint8_t byte : bytes)
        event.GetData()[i++] = byte;
    event.SetSize(static_cast<int32_t>(bytes.size()));
    return event;
}

}  // namespace

TEST(MIDIEventTest, DefaultAndCopies)
{
    CMIDIEvent event;
    EXPECT_EQ(3, event.GetSize());
    EXPECT_EQ(0.0, event.GetTimeStamp());
    EXPECT_EQ(0, event.GetData()[0] | event.GetData()[1] | event.GetData()[2] | event.GetData()[3]);

    CMIDIEvent source(0x91, 60, 100, 12.5);
    // This byte lies past the size of 3, so a copy that went by the size would lose it.
    source.GetData()[3] = 7;
    const IConstMIDIEvent& asInterface = source;
    CMIDIEvent copy(asInterface);
    EXPECT_EQ(3, copy.GetSize());
    EXPECT_EQ(12.5, copy.GetTimeStamp());
    EXPECT_EQ(7, copy.GetData()[3]);  // all four bytes travel

    // The size stays within the four bytes.
    copy.SetSize(9);
    EXPECT_EQ(4, copy.GetSize());
    copy.SetSize(-2);
    EXPECT_EQ(0, copy.GetSize());
}

TEST(MIDIEventTest, MessageTypesByStatus)
{
    const struct
    {
        // The upper half decides: 0x9F is a note-on on the last channel. 0x40 has no status bit
        // and 0xF0 names no channel message, so both count as "other".
        uint8_t status;
        int32_t type;
    } cases[] = {{0x80, kMIDINoteOff},        {0x9F, kMIDINoteOn},         {0xB5, kMIDIControlChange},
                 {0xC0, kMIDIProgramChange},  {0xE3, kMIDIPitchBend},      {0xA1, kMIDIPolyPressure},
                 {0xD0, kMIDIChannelPressure}, {0xF0, kMIDIOtherMessage}, {0x40, kMIDIOtherMessage}};
    for (const auto& c : cases)
        EXPECT_EQ(c.type, GetMessageType(MakeEvent({c.status, 0, 0}))) << std::hex << int(c.status);

    for (int32_t type = 0; type < 7; ++type)
    {
        CMIDIEvent event = MakeEvent({0x84, 1, 2});
        SetMessageType(event, type);
        EXPECT_EQ(type, GetMessageType(event));
        EXPECT_EQ(5, GetChannel(event));  // the channel nibble is kept
    }
    CMIDIEvent event = MakeEvent({0x84, 1, 2});
    SetMessageType(event, 5);
    // Type 5 gives 0xA as the upper half, so the type numbers do not follow the order of the
    // status bytes and cannot be worked out by a shift.
    EXPECT_EQ(0xA4, event.GetData()[0]);
    // Types outside 0 to 6 leave the status byte as it was.
    SetMessageType(event, 7);
    SetMessageType(event, -1);
    EXPECT_EQ(0xA4, event.GetData()[0]);
}

TEST(MIDIEventTest, ChannelNibble)
{
    CMIDIEvent event = MakeEvent({0xB5, 7, 64});
    // Channels count from 1 while the stored half byte counts from 0, so 5 reads as 6 and channel
    // 16 is written as 0xF.
    EXPECT_EQ(6, GetChannel(event));
    SetChannel(event, 16);
    EXPECT_EQ(0xBF, event.GetData()[0]);
    SetChannel(event, 1);
    EXPECT_EQ(0xB0, event.GetData()[0]);
    // Numbers below 1 have no half byte to match and are ignored, not wrapped.
    SetChannel(event, 0);
    SetChannel(event, -3);
    EXPECT_EQ(0xB0, event.GetData()[0]);
}

TEST(MIDIEventTest, DataBytesAndPitchBend)
{
    // The value is msb * 128 + lsb - 8192. For 0x00, 0x40 that is 64 * 128 - 8192 = 0, and two
    // bytes of 0x7F give 16383 - 8192 = 8191.
    const struct
    {
        uint8_t lsb;
        uint8_t msb;
        int32_t value;
    } bends[] = {{0x00, 0x40, 0}, {0x7F, 0x7F, 8191}, {0x00, 0x00, -8192}, {0x01, 0x40, 1}};
    for (const auto& b : bends)
        EXPECT_EQ(b.value, GetPitchBendValue(MakeEvent({0xE0, b.lsb, b.msb})));

    CMIDIEvent cc = MakeEvent({0xB0, 0x87, 0xFF});
    EXPECT_EQ(7, GetControllerNumber(cc));  // seven bits only
    EXPECT_EQ(127, GetControllerValue(cc));
    // Values too large are masked, not limited: 200 becomes 72 and 130 becomes 2. The top bit must
    // stay clear, since it marks a status byte.
    SetControllerNumber(cc, 200);
    SetControllerValue(cc, 130);
    EXPECT_EQ(200 & 0x7F, cc.GetData()[1]);
    EXPECT_EQ(130 & 0x7F, cc.GetData()[2]);

    CMIDIEvent note = MakeEvent({0x90, 60, 100});
    EXPECT_EQ(60, GetNoteNumber(note));
    EXPECT_EQ(100, GetVelocity(note));
    SetNoteNumber(note, 61);
    SetVelocity(note, 0);
    EXPECT_EQ(61, GetNoteNumber(note));
    EXPECT_EQ(0, GetVelocity(note));
}

TEST(MIDIEventTest, ShortAndEmptyEventsAreNeitherReadNorWrittenPastTheirSize)
{
    // Two bytes long, so the velocity and controller value at index 2 do not exist and read as -1.
    CMIDIEvent program = MakeEvent({0xC3, 5});
    EXPECT_EQ(5, GetProgramNumber(program));
    EXPECT_EQ(-1, GetVelocity(program));
    EXPECT_EQ(-1, GetControllerValue(program));
    // Falls back to 0, the centre position, because -1 would be a valid bend.
    EXPECT_EQ(0, GetPitchBendValue(program));
    // Puts a mark in the spare buffer byte past the size; the setter below has to leave it
    // untouched.
    program.GetData()[2] = 0x55;
    SetVelocity(program, 9);
    EXPECT_EQ(0x55, program.GetData()[2]);

    CMIDIEvent statusOnly = MakeEvent({0xD2});
    EXPECT_EQ(-1, GetChannelPressure(statusOnly));
    EXPECT_EQ(3, GetChannel(statusOnly));
    statusOnly.GetData()[1] = 0x11;
    SetNoteNumber(statusOnly, 3);
    EXPECT_EQ(0x11, statusOnly.GetData()[1]);

    // Without even a status byte the type is "other" and the channel 0, which no real channel
    // uses.
    CMIDIEvent empty = MakeEvent({});
    EXPECT_EQ(kMIDIOtherMessage, GetMessageType(empty));
    EXPECT_EQ(0, GetChannel(empty));

    CNoDataEvent none;
    EXPECT_EQ(kMIDIOtherMessage, GetMessageType(none));
    EXPECT_EQ(0, GetChannel(none));
    EXPECT_EQ(-1, GetNoteNumber(none));
    EXPECT_EQ(-1, GetVelocity(none));
    EXPECT_EQ(0, GetPitchBendValue(none));
    SetChannel(none, 3);
    SetMessageType(none, 2);
    SetControllerValue(none, 3);  // nothing to write: must not crash
}
