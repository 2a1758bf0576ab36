#pragma once
// The last MIDI control-change message received from the host: channel, controller number and value,
// with a changed event (a field took a new value) and a received event (a message arrived at all).

#include <atomic>
#include <cstdint>

#include "core/EventProvider.h"
#include "core/MTEventProvider.h"

namespace Tarsk::Audio::Plugin
{

class IConstMIDICCMessage
{
public:
    virtual int32_t GetChannel() const = 0;
    virtual int32_t GetNumber() const = 0;
    virtual int32_t GetValue() const = 0;
    virtual Core::IEventProvider* GetChangedEventProvider() const = 0;
    virtual Core::IEventProvider* GetReceivedEventProvider() const = 0;
    virtual ~IConstMIDICCMessage() = default;
};

class IMIDICCMessage : public virtual IConstMIDICCMessage
{
public:
    // Each stores and notifies the changed event when the value differs, then always notifies the
    // received event.
    virtual void SetChannel(int32_t channel) = 0;
    virtual void SetNumber(int32_t number) = 0;
    virtual void SetValue(int32_t value) = 0;
    // Takes the other's value, channel and number; notifies the changed event when forced or when any of
    // them differs, then always the received event.
    virtual void Set(const IConstMIDICCMessage& other, bool force) = 0;
};

// Written on the thread that delivers MIDI and read elsewhere, so the fields are atomic words.
class CMIDICCMessage : public virtual IMIDICCMessage
{
public:
    CMIDICCMessage() = default;
    ~CMIDICCMessage() override;

    CMIDICCMessage(const CMIDICCMessage&) = delete;
    CMIDICCMessage& operator=(const CMIDICCMessage&) = delete;

    int32_t GetChannel() const override { return m_channel.load(std::memory_order_relaxed); }
    int32_t GetNumber() const override { return m_number.load(std::memory_order_relaxed); }
    int32_t GetValue() const override { return m_value.load(std::memory_order_relaxed); }
    Core::IEventProvider* GetChangedEventProvider() const override { return &m_changedEvent; }
    Core::IEventProvider* GetReceivedEventProvider() const override { return &m_receivedEvent; }

    void SetChannel(int32_t channel) override;
    void SetNumber(int32_t number) override;
    void SetValue(int32_t value) override;
    void Set(const IConstMIDICCMessage& other, bool force) override;

private:
    void SetField(std::atomic<int32_t>& field, int32_t value);

    std::atomic<int32_t> m_channel{0};
    std::atomic<int32_t> m_number{0};
    std::atomic<int32_t> m_value{0};
    mutable System::CMTEventProvider m_changedEvent;
    mutable System::CMTEventProvider m_receivedEvent;
};

}  // namespace Tarsk::Audio::Plugin
