/*
 * Holds three independent atomic fields and two events. The single setters share SetField, while
 * Set compares and replaces all three fields itself. In both paths the stores come before the
 * notifications, and the changed event comes before the received one.
 */
#include "plugin/MIDICCMessage.h"

namespace Tarsk::Audio::Plugin
{

CMIDICCMessage::~CMIDICCMessage() = default;

void CMIDICCMessage::SetField(std::atomic<int32_t>& field, int32_t value)
{
    if (field.load(std::memory_order_relaxed) != value)
    {
        field.store(value, std::memory_order_relaxed);
        m_changedEvent.Notify();
    }
    m_receivedEvent.Notify();
}

void CMIDICCMessage::SetChannel(int32_t channel) { SetField(m_channel, channel); }
void CMIDICCMessage::SetNumber(int32_t number) { SetField(m_number, number); }
void CMIDICCMessage::SetValue(int32_t value) { SetField(m_value, value); }

void CMIDICCMessage::Set(const IConstMIDICCMessage& other, bool force)
{
    const int32_t value = other.GetValue();
    const int32_t channel = other.GetChannel();
    const int32_t number = other.GetNumber();
    if (force || value != GetValue() || channel != GetChannel() || number != GetNumber())
    {
        // Storing directly instead of through SetField gives one notification per event for the
        // whole message, not up to three.
        m_value.store(value, std::memory_order_relaxed);
        m_channel.store(channel, std::memory_order_relaxed);
        m_number.store(number, std::memory_order_relaxed);
        m_changedEvent.Notify();
    }
    m_receivedEvent.Notify();
}

}  // namespace Tarsk::Audio::Plugin
