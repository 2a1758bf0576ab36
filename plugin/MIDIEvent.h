#pragma once
// Short MIDI messages (up to four bytes, status byte first) with a time stamp in samples, and the helpers
// that read and write their fields. The helpers treat an event without data as empty: readers give their
// empty answer and writers change nothing; no helper reads or writes past the event's size.

#include <cstdint>

namespace Tarsk::Audio::MIDI
{

class IConstMIDIEvent
{
public:
    // Number of valid data bytes, 0 to 4.
    virtual int32_t GetSize() const = 0;
    // The four data bytes; null when the event has no data.
    virtual const uint8_t* GetData() const = 0;
    virtual double GetTimeStamp() const = 0;
    virtual ~IConstMIDIEvent() = default;
};

class IMIDIEvent : public virtual IConstMIDIEvent
{
public:
    using IConstMIDIEvent::GetData;

    virtual void SetSize(int32_t size) = 0;
    virtual uint8_t* GetData() = 0;
    virtual void SetTimeStamp(double timeStamp) = 0;
};

class CMIDIEvent : public virtual IMIDIEvent
{
public:
    static constexpr int32_t kMaxSize = 4;

    // Size 3, zero bytes, time 0.
    CMIDIEvent() = default;
    CMIDIEvent(uint8_t status, uint8_t data1, uint8_t data2, double timeStamp = 0.0);
    // Size, time stamp and all four bytes of the other event.
    CMIDIEvent(const IConstMIDIEvent& other);  // NOLINT: events convert freely, as the host queues need
    CMIDIEvent(const CMIDIEvent& other);
    CMIDIEvent& operator=(const CMIDIEvent& other);
    CMIDIEvent& operator=(const IConstMIDIEvent& other);
    ~CMIDIEvent() override = default;

    int32_t GetSize() const override { return m_size; }
    const uint8_t* GetData() const override { return m_data; }
    uint8_t* GetData() override { return m_data; }
    double GetTimeStamp() const override { return m_timeStamp; }
    // Kept within 0 to 4 so that no reader of the bytes can run past them.
    void SetSize(int32_t size) override;
    void SetTimeStamp(double timeStamp) override { m_timeStamp = timeStamp; }

private:
    void CopyFrom(const IConstMIDIEvent& other);

    uint8_t m_data[kMaxSize] = {0, 0, 0, 0};
    int32_t m_size = 3;
    double m_timeStamp = 0.0;
};

// Message types of GetMessageType and SetMessageType.
enum EMIDIMessageType : int32_t
{
    kMIDINoteOff = 0,
    kMIDINoteOn = 1,
    kMIDIControlChange = 2,
    kMIDIProgramChange = 3,
    kMIDIPitchBend = 4,
    kMIDIPolyPressure = 5,
    kMIDIChannelPressure = 6,
    kMIDIOtherMessage = 7,
};

int32_t GetMessageType(const IConstMIDIEvent& event);
// Writes the status nibble of the type and keeps the channel; other types change nothing.
void SetMessageType(IMIDIEvent& event, int32_t type);
// 1 to 16; 0 without data.
int32_t GetChannel(const IConstMIDIEvent& event);
// Channels 1 to 16 (higher ones wrap on the low nibble); 0 or less changes nothing.
void SetChannel(IMIDIEvent& event, int32_t channel);
// Data byte 1 (7 bits) when the event has at least 2 bytes, else -1.
int32_t GetNoteNumber(const IConstMIDIEvent& event);
int32_t GetControllerNumber(const IConstMIDIEvent& event);
int32_t GetProgramNumber(const IConstMIDIEvent& event);
int32_t GetChannelPressure(const IConstMIDIEvent& event);
void SetNoteNumber(IMIDIEvent& event, int32_t number);
void SetControllerNumber(IMIDIEvent& event, int32_t number);
// Data byte 2 (7 bits) when the event has at least 3 bytes, else -1.
int32_t GetVelocity(const IConstMIDIEvent& event);
int32_t GetControllerValue(const IConstMIDIEvent& event);
void SetVelocity(IMIDIEvent& event, int32_t velocity);
void SetControllerValue(IMIDIEvent& event, int32_t value);
// -8192 to 8191 (centre 0) when the event has at least 3 bytes, else 0.
int32_t GetPitchBendValue(const IConstMIDIEvent& event);

}  // namespace Tarsk::Audio::MIDI
