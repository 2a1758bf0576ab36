// A VST 2.4 instrument of the hosting tests that sounds its notes as a synth does: a key held, or released
// while the channel's sustain pedal is down, keeps sounding. It follows the channel-mode messages: all sound
// off (120) silences the channel, reset all controllers (121) lifts its pedal, all notes off (123) and the
// omni and mono/poly messages (124 to 127) release its keys (the pedal still holds what it held). Both
// outputs carry 1/8 per sounding note, so a note left hanging shows in the signal; its one parameter,
// "Sounding", reads the count over 128.

#include <bitset>
#include <cstdio>
#include <cstring>

#include "plugin/vst/VSTInterface.h"

namespace
{

// Everything one instance knows. A note sits in at most one of keys and sustained: pressing it
// moves it into keys, and releasing it moves it to sustained or drops it. A bit in sustained
// exists only while its channel's pedal is down, because lifting the pedal clears them.
struct SSynth
{
    AEffect effect{};
    // Bit channel * 128 + note, so channel 2, note 60 is bit 316; sustained is laid out the same
    // way.
    std::bitset<16 * 128> keys;
    std::bitset<16 * 128> sustained;
    std::bitset<16> pedals;
};

// Relies on the object pointer that VSTPluginMain stores, which holds until effClose deletes the
// instance.
SSynth& Of(AEffect* effect)
{
    return *static_cast<SSynth*>(effect->object);
}

// Applies one MIDI message by its status byte; types other than note on, note off and controller
// change nothing.
void Receive(SSynth& synth, const uint8_t* data)
{
    const size_t channel = data[0] & 0x0F;
    const uint8_t type = data[0] & 0xF0;
    const size_t first = channel * 128;
    // Skips notes whose key is up: without that test a pedal held down would mark all 128 notes of
    // the channel as sustained.
    auto releaseKeys = [&] {
        for (size_t note = first; note < first + 128; ++note)
            if (synth.keys.test(note))
            {
                synth.keys.reset(note);
                synth.sustained.set(note, synth.pedals.test(channel));
            }
    };
    // A note on with velocity 0 is a release, so it falls through to the next branch.
    if (type == 0x90 && data[2] > 0)
    {
        synth.keys.set(first + (data[1] & 0x7F));
        synth.sustained.reset(first + (data[1] & 0x7F));
    }
    else if (type == 0x80 || type == 0x90)
    {
        // A release counts only for a held key; otherwise a stray note off under a pressed pedal
        // would start a note.
        const size_t note = first + (data[1] & 0x7F);
        if (synth.keys.test(note))
        {
            synth.keys.reset(note);
            synth.sustained.set(note, synth.pedals.test(channel));
        }
    }
    else if (type == 0xB0)
    {
        const uint8_t controller = data[1] & 0x7F;
        if (controller == 64 || controller == 121)
        {
            // Controller 121 gives false whatever its value; controller 64 gives false up to 63
            // and true from 64.
            const bool down = controller == 64 && data[2] >= 64;
            synth.pedals.set(channel, down);
            if (!down)
                for (size_t note = first; note < first + 128; ++note)
                    synth.sustained.reset(note);
        }
        else if (controller == 120)
            for (size_t note = first; note < first + 128; ++note)
            {
                // The pedal keeps its state here, so a key pressed and released afterwards can
                // still be sustained.
                synth.keys.reset(note);
                synth.sustained.reset(note);
            }
        else if (controller >= 123)
            releaseKeys();
    }
}

// The union counts a note once, whichever set holds it.
size_t Sounding(const SSynth& synth)
{
    return (synth.keys | synth.sustained).count();
}

VstIntPtr Dispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float)
{
    switch (opcode)
    {
        // The AEffect is a member of the deleted object, so the host's pointer is dead after this
        // call.
        case effClose: delete &Of(effect); return 0;
        case effGetParamName:
            if (index == 0)
                std::snprintf(static_cast<char*>(ptr), 9, "Sounding");
            return 0;
        case effGetEffectName: std::snprintf(static_cast<char*>(ptr), 32, "Fixture Synth"); return 1;
        case effGetVendorString: std::snprintf(static_cast<char*>(ptr), 64, "Fixture Maker"); return 1;
        case effGetPlugCategory: return kPlugCategSynth;
        case effGetOutputProperties:
            std::snprintf(static_cast<VstPinProperties*>(ptr)->label, kVstMaxLabelLen, "Out %d", index + 1);
            return 1;
        case effCanDo:
        {
            const char* text = static_cast<const char*>(ptr);
            for (const char* can : {"receiveVstEvents", "receiveVstMidiEvent"})
                if (text && std::strcmp(text, can) == 0)
                    return 1;
            // Also the answer to a null text.
            return -1;
        }
        case effProcessEvents:
        {
            const auto* events = static_cast<const VstEvents*>(ptr);
            // A null list handles no event. Notes change at once, without regard to an event's
            // offset in the block.
            for (int32_t i = 0; events && i < events->numEvents; ++i)
            {
                const VstEvent* event = VstEventSlots(events)[i];
                if (event && event->type == kVstMidiType)
                    Receive(Of(effect), reinterpret_cast<const uint8_t*>(
                                            reinterpret_cast<const VstMidiEvent*>(event)->midiData));
            }
            return 1;
        }
        case effSetSpeakerArrangement: return 1;
        case effGetVstVersion: return kVstVersion;
        default: return 0;
    }
}

// The parameter is computed from the notes, so a written value is dropped.
void SetParameter(AEffect*, VstInt32, float) {}

float GetParameter(AEffect* effect, VstInt32 index)
{
    return index == 0 ? float(Sounding(Of(effect))) / 128.0f : 0.0f;
}

void ProcessReplacing(AEffect* effect, float**, float** outputs, VstInt32 frames)
{
    // Read once per block, so the level is constant within it: 3 notes give 0.375.
    const float level = float(Sounding(Of(effect))) / 8.0f;
    for (int32_t c = 0; c < effect->numOutputs; ++c)
        for (int32_t i = 0; i < frames; ++i)
            outputs[c][i] = level;
}

}  // namespace

// The instance owns the returned effect and lives until the host sends effClose.
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback)
{
    auto* synth = new SSynth;
    AEffect& effect = synth->effect;
    effect.magic = kEffectMagic;
    effect.dispatcher = &Dispatcher;
    effect.setParameter = &SetParameter;
    effect.getParameter = &GetParameter;
    effect.processReplacing = &ProcessReplacing;
    effect.numParams = 1;
    effect.numInputs = 0;
    effect.numOutputs = 2;
    effect.flags = effFlagsCanReplacing | effFlagsIsSynth;
    effect.uniqueID = VstFourCC('F', 'x', 'S', 'y');
    effect.version = 1;
    effect.object = synth;
    return &effect;
}
