/*
 * Fills a fixed list of VST events for the host: the constructor ties each list slot to one
 * preallocated record, and both send methods end in Add, which takes the next slot, so sending
 * allocates nothing. The count rises with each Add and falls only in Clear, so the owner has to
 * clear the list between blocks.
 */
#include "plugin/vst/VSTMIDITarget.h"

#include <cmath>
#include <cstring>

namespace TarskExt::VSTPlugin
{

CVSTMIDIOutputList::CVSTMIDIOutputList() : m_list(new CList()), m_records(new VstMidiEvent[kCapacity])
{
    std::memset(m_list, 0, sizeof(CList));
    std::memset(m_records, 0, sizeof(VstMidiEvent) * kCapacity);
    for (int32_t i = 0; i < kCapacity; ++i)
        m_list->events[i] = reinterpret_cast<VstEvent*>(&m_records[i]);
}

CVSTMIDIOutputList::~CVSTMIDIOutputList()
{
    delete[] m_records;
    delete m_list;
}

VstMidiEvent* CVSTMIDIOutputList::Add(const uint8_t* data, int32_t size, int32_t maxBytes, double timeStamp)
{
    if (m_list->numEvents >= kCapacity)
        return nullptr;
    VstMidiEvent* record = &m_records[m_list->numEvents];
    // The pointer may have been changed by a host that writes into lists it receives.
    m_list->events[m_list->numEvents] = reinterpret_cast<VstEvent*>(record);
    std::memset(record, 0, sizeof(VstMidiEvent));
    record->type = kVstMidiType;
    record->byteSize = sizeof(VstMidiEvent);
    int32_t count = size < 0 ? 0 : size;
    if (count > maxBytes)
        count = maxBytes;
    // The record holds four data bytes, so this bound protects the copy whatever the caller
    // allows: size 6 with maxBytes 8 still copies 4.
    if (count > 4)
        count = 4;
    if (data && count)
        std::memcpy(record->midiData, data, size_t(count));
    // Truncated toward zero; a stamp beyond 32 bits or not a number gives 0.
    record->deltaFrames = std::fabs(timeStamp) < 2.0e9 ? VstInt32(timeStamp) : 0;
    ++m_list->numEvents;
    return record;
}

bool CVSTMIDITarget::SendMIDIEvent(const Tarsk::Audio::MIDI::IConstMIDIEvent& event)
{
    return m_list.Add(event.GetData(), event.GetSize(), 4, event.GetTimeStamp()) != nullptr;
}

bool CVSTMIDITarget::SendMIDIEvents(
    const Tarsk::Containers::IConstVector<Tarsk::Audio::MIDI::IConstMIDIEvent>& events)
{
    // Events sent before a refusal stay in the list, so false means partly sent.
    const int32_t count = events.GetCount();
    for (int32_t i = 0; i < count; ++i)
        if (!SendMIDIEvent(events.Get(i)))
            return false;
    return true;
}

}  // namespace TarskExt::VSTPlugin
