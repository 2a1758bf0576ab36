/*
 * Stores incoming MIDI events in an array sized at construction; m_count says how many of its
 * elements are in use.
 */
#include "hosting/BufferMIDITarget.h"

namespace Tarsk::Audio::MIDI
{

CBufferMIDITarget::CBufferMIDITarget(int32_t capacity) : m_events(size_t(capacity > 0 ? capacity : 0)) {}

CBufferMIDITarget::~CBufferMIDITarget() = default;

bool CBufferMIDITarget::SendMIDIEvent(const IConstMIDIEvent& event)
{
    if (m_count >= GetCapacity())
        return false;
    m_events[size_t(m_count)] = event;
    ++m_count;
    return true;
}

bool CBufferMIDITarget::SendMIDIEvents(const Containers::IConstVector<IConstMIDIEvent>& events)
{
    const int32_t offered = events.GetCount();
    const int32_t room = GetCapacity() - m_count;
    // With capacity 8, 6 events buffered and 5 offered, room is 2: the first two are stored and
    // the answer is false.
    const int32_t taken = offered < room ? offered : room;
    for (int32_t i = 0; i < taken; ++i)
        m_events[size_t(m_count + i)] = events.Get(i);
    m_count += taken > 0 ? taken : 0;
    return taken == offered;
}

}  // namespace Tarsk::Audio::MIDI
