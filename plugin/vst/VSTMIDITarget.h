#pragma once
// MIDI on its way to the host: a VST event list with room for 2048 MIDI events whose records are
// allocated once, and the MIDI target through which an effect fills it during a block.

#include <cstdint>
#include <memory>

#include "dsp/MIDITarget.h"
#include "plugin/MIDIEvent.h"
#include "plugin/vst/VSTInterface.h"

namespace TarskExt::VSTPlugin
{

class CVSTMIDIOutputList
{
public:
    static constexpr int32_t kCapacity = 2048;

    CVSTMIDIOutputList();
    CVSTMIDIOutputList(const CVSTMIDIOutputList&) = delete;
    CVSTMIDIOutputList& operator=(const CVSTMIDIOutputList&) = delete;
    ~CVSTMIDIOutputList();

    int32_t GetCount() const { return m_list->numEvents; }
    void Clear() { m_list->numEvents = 0; }
    // The next record, cleared and set up as a MIDI event with the given bytes (at most 3 are kept when
    // maxBytes says so) and delta frames; null when the list is full.
    VstMidiEvent* Add(const uint8_t* data, int32_t size, int32_t maxBytes, double timeStamp);
    VstEvents* GetEvents() { return reinterpret_cast<VstEvents*>(m_list); }
    const VstMidiEvent& GetEvent(int32_t index) const { return m_records[index]; }

private:
    // A VstEvents record long enough for kCapacity pointers.
    struct CList
    {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[kCapacity];
    };

    CList* m_list;
    VstMidiEvent* m_records;
};

// Built on the stack for one block.
class CVSTMIDITarget : public virtual Tarsk::Audio::MIDI::IMIDITarget
{
public:
    explicit CVSTMIDITarget(CVSTMIDIOutputList& list) : m_list(list) {}

    // False when the list is full.
    bool SendMIDIEvent(const Tarsk::Audio::MIDI::IConstMIDIEvent& event) override;
    // Stops at the first refusal; true when every event went (an empty list included).
    bool SendMIDIEvents(
        const Tarsk::Containers::IConstVector<Tarsk::Audio::MIDI::IConstMIDIEvent>& events) override;

private:
    CVSTMIDIOutputList& m_list;
};

}  // namespace TarskExt::VSTPlugin
