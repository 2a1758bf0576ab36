#pragma once
// Receivers of the MIDI events that blocks produce.

#include "core/Vector.h"

namespace Tarsk
{
namespace Audio
{
namespace MIDI
{

class IConstMIDIEvent;

class IMIDITarget
{
public:
    // Each answers true when the events were accepted.
    virtual bool SendMIDIEvent(const IConstMIDIEvent& event) = 0;
    virtual bool SendMIDIEvents(const Containers::IConstVector<IConstMIDIEvent>& events) = 0;
    virtual ~IMIDITarget() = default;
};

}  // namespace MIDI
}  // namespace Audio
}  // namespace Tarsk

// Accepts and discards everything.
class CDummyMidiTarget : public virtual Tarsk::Audio::MIDI::IMIDITarget
{
public:
    bool SendMIDIEvent(const Tarsk::Audio::MIDI::IConstMIDIEvent&) override { return true; }
    bool SendMIDIEvents(const Tarsk::Containers::IConstVector<Tarsk::Audio::MIDI::IConstMIDIEvent>&) override
    {
        return true;
    }
};
