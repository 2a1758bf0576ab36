/*
 * Stores a short MIDI message as raw bytes with a size and a time stamp, and decodes or edits such
 * messages through free functions. These work on the event interfaces, so they serve other
 * implementations too. Each access first passes a check that the event has data and enough bytes;
 * if not, getters return a fallback and setters do nothing.
 */
#include "plugin/MIDIEvent.h"

#include <cstring>

namespace Tarsk::Audio::MIDI
{

CMIDIEvent::CMIDIEvent(uint8_t status, uint8_t data1, uint8_t data2, double timeStamp)
    : m_data{status, data1, data2, 0}, m_size(3), m_timeStamp(timeStamp)
{
}

CMIDIEvent::CMIDIEvent(const IConstMIDIEvent& other) : IConstMIDIEvent(), IMIDIEvent()
{
    CopyFrom(other);
}

CMIDIEvent::CMIDIEvent(const CMIDIEvent& other) : IConstMIDIEvent(), IMIDIEvent()
{
    CopyFrom(other);
}

CMIDIEvent& CMIDIEvent::operator=(const CMIDIEvent& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

CMIDIEvent& CMIDIEvent::operator=(const IConstMIDIEvent& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void CMIDIEvent::SetSize(int32_t size)
{
    // Keeps the size within 0 to kMaxSize, also for sizes taken from another event in CopyFrom.
    m_size = size < 0 ? 0 : (size > kMaxSize ? kMaxSize : size);
}

void CMIDIEvent::CopyFrom(const IConstMIDIEvent& other)
{
    SetSize(other.GetSize());
    m_timeStamp = other.GetTimeStamp();
    const uint8_t* data = other.GetData();
    // The whole buffer is copied whatever the size says, so a non-null pointer must have
    // sizeof(m_data) readable bytes behind it. Without data the bytes become zero, but size and
    // time stamp are still taken over.
    if (data)
        std::memcpy(m_data, data, sizeof(m_data));
    else
        std::memset(m_data, 0, sizeof(m_data));
}

namespace
{

// The bytes of an event when it holds at least minSize of them, else null.
const uint8_t* ReadableBytes(const IConstMIDIEvent& event, int32_t minSize)
{
    const uint8_t* data = event.GetData();
    return data && event.GetSize() >= minSize ? data : nullptr;
}

uint8_t* WritableBytes(IMIDIEvent& event, int32_t minSize)
{
    uint8_t* data = event.GetData();
    return data && event.GetSize() >= minSize ? data : nullptr;
}

int32_t ReadByte(const IConstMIDIEvent& event, int32_t index)
{
    // Byte index needs a size of index + 1, so reading byte 2 takes three bytes. The result is 0
    // to 127, which keeps -1 free for an unreadable event.
    const uint8_t* data = ReadableBytes(event, index + 1);
    return data ? (data[index] & 0x7F) : -1;
}

void WriteByte(IMIDIEvent& event, int32_t index, int32_t value)
{
    // Only the low seven bits are kept, so 200 is written as 72 instead of being clamped to 127.
    if (uint8_t* data = WritableBytes(event, index + 1))
        data[index] = static_cast<uint8_t>(value & 0x7F);
}

}  // namespace

int32_t GetMessageType(const IConstMIDIEvent& event)
{
    const uint8_t* data = ReadableBytes(event, 1);
    if (!data)
        return kMIDIOtherMessage;
    // The high four bits hold the kind and the low four the channel: 0x93 is a note-on. A note-on
    // with velocity 0 is still reported as kMIDINoteOn.
    switch (data[0] & 0xF0)
    {
    case 0x80:
        return kMIDINoteOff;
    case 0x90:
        return kMIDINoteOn;
    case 0xB0:
        return kMIDIControlChange;
    case 0xC0:
        return kMIDIProgramChange;
    case 0xE0:
        return kMIDIPitchBend;
    case 0xA0:
        return kMIDIPolyPressure;
    case 0xD0:
        return kMIDIChannelPressure;
    default:
        return kMIDIOtherMessage;
    }
}

void SetMessageType(IMIDIEvent& event, int32_t type)
{
    // Indexed by the message type, so the order must follow the type constants, not the status
    // values.
    static const uint8_t kStatus[] = {0x80, 0x90, 0xB0, 0xC0, 0xE0, 0xA0, 0xD0};
    uint8_t* data = WritableBytes(event, 1);
    if (!data || type < 0 || type >= static_cast<int32_t>(sizeof(kStatus)))
        return;
    // The channel bits survive: type 2 turns 0x93 into 0xB3.
    data[0] = static_cast<uint8_t>(kStatus[type] | (data[0] & 0x0F));
}

int32_t GetChannel(const IConstMIDIEvent& event)
{
    const uint8_t* data = ReadableBytes(event, 1);
    // Channels count from 1, so 0x9F gives 16 and 0 is left to mean unreadable.
    return data ? (data[0] & 0x0F) + 1 : 0;
}

void SetChannel(IMIDIEvent& event, int32_t channel)
{
    uint8_t* data = WritableBytes(event, 1);
    if (!data || channel <= 0)
        return;
    // Channels above 16 wrap: 17 becomes channel 1.
    data[0] = static_cast<uint8_t>((data[0] & 0xF0) | ((channel - 1) & 0x0F));
}

// These accessors do not look at the message type: note, controller, program and pressure all read
// byte 1, so the caller checks GetMessageType first.
int32_t GetNoteNumber(const IConstMIDIEvent& event) { return ReadByte(event, 1); }
int32_t GetControllerNumber(const IConstMIDIEvent& event) { return ReadByte(event, 1); }
int32_t GetProgramNumber(const IConstMIDIEvent& event) { return ReadByte(event, 1); }
int32_t GetChannelPressure(const IConstMIDIEvent& event) { return ReadByte(event, 1); }
void SetNoteNumber(IMIDIEvent& event, int32_t number) { WriteByte(event, 1, number); }
void SetControllerNumber(IMIDIEvent& event, int32_t number) { WriteByte(event, 1, number); }
int32_t GetVelocity(const IConstMIDIEvent& event) { return ReadByte(event, 2); }
int32_t GetControllerValue(const IConstMIDIEvent& event) { return ReadByte(event, 2); }
void SetVelocity(IMIDIEvent& event, int32_t velocity) { WriteByte(event, 2, velocity); }
void SetControllerValue(IMIDIEvent& event, int32_t value) { WriteByte(event, 2, value); }

int32_t GetPitchBendValue(const IConstMIDIEvent& event)
{
    const uint8_t* data = ReadableBytes(event, 3);
    if (!data)
        return 0;
    // Byte 1 holds the low seven bits and byte 2 the high seven. Bytes 0 and 64 give 64 * 128 -
    // 8192 = 0, the centre; the range is -8192 to 8191. An unreadable event also gives 0.
    return ((data[2] & 0x7F) * 128 + (data[1] & 0x7F)) - 8192;
}

}  // namespace Tarsk::Audio::MIDI
