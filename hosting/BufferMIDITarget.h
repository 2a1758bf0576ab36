#pragma once
// A bounded collector of MIDI events: a hosted processor hands it out as the target of the events its plug-in
// sends during a block, then forwards what was gathered and empties it. The array is allocated once, so
// collecting never allocates; a full buffer drops further events. There is no lock: the owner keeps filling
// and emptying apart.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/MIDITarget.h"
#include "plugin/MIDIEvent.h"

namespace Tarsk::Audio::MIDI
{

class CBufferMIDITarget : public virtual IMIDITarget
{
public:
    // Room for `capacity` events (a negative capacity holds none).
    explicit CBufferMIDITarget(int32_t capacity);
    CBufferMIDITarget(const CBufferMIDITarget&) = delete;
    CBufferMIDITarget& operator=(const CBufferMIDITarget&) = delete;
    ~CBufferMIDITarget() override;

    // Copies the event after the buffered ones; false (and dropped) when full.
    bool SendMIDIEvent(const IConstMIDIEvent& event) override;
    // Copies, in order, the events that fit; true when all did.
    bool SendMIDIEvents(const Containers::IConstVector<IConstMIDIEvent>& events) override;

    // The buffered events in arrival order: element i is event i.
    Containers::IVector<IMIDIEvent>& GetEvents() { return m_writableView; }
    const Containers::IConstVector<IConstMIDIEvent>& GetConstEvents() const { return m_constView; }
    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return static_cast<int32_t>(m_events.size()); }
    // Forgets the buffered events and keeps the array.
    void Clear() { m_count = 0; }

private:
    class CConstView : public virtual Containers::IConstVector<IConstMIDIEvent>
    {
    public:
        explicit CConstView(const CBufferMIDITarget& owner) : m_owner(owner) {}
        int32_t GetCount() const override { return m_owner.m_count; }
        const IConstMIDIEvent& Get(int32_t index) const override { return m_owner.m_events[size_t(index)]; }

    private:
        const CBufferMIDITarget& m_owner;
    };

    class CWritableView : public virtual Containers::IVector<IMIDIEvent>
    {
    public:
        explicit CWritableView(CBufferMIDITarget& owner) : m_owner(owner) {}
        int32_t GetCount() const override { return m_owner.m_count; }
        const IMIDIEvent& Get(int32_t index) const override { return m_owner.m_events[size_t(index)]; }
        IMIDIEvent& Get(int32_t index) override { return m_owner.m_events[size_t(index)]; }

    private:
        CBufferMIDITarget& m_owner;
    };

    std::vector<CMIDIEvent> m_events;
    int32_t m_count = 0;
    CConstView m_constView{*this};
    CWritableView m_writableView{*this};
};

}  // namespace Tarsk::Audio::MIDI
