// A small VST 2.4 effect for the offline host's own tests: two inputs, two outputs, a "Gain" parameter
// (0 to 2 times), a "Polarity" switch, a text chunk "gain=<value>;polarity=<0|1>", a latency of 16
// samples, and every MIDI note it receives sent back to the host one sample later.

#include <cstdio>
#include <cstring>
#include <string>

#include "plugin/vst/AudioEffect.h"

namespace
{

// Holds a gain stored as 0 to 1 and a polarity flag; the parameter calls, the chunk and the audio
// loop share both. MIDI takes a separate path: processEvents queues copies, and the next
// processReplacing sends them to the host and empties the queue.
class CGainTestPlug : public AudioEffectX
{
public:
    explicit CGainTestPlug(audioMasterCallback host) : AudioEffectX(host, 1, 2)
    {
        setNumInputs(2);
        setNumOutputs(2);
        setUniqueID(VstFourCC('T', 'g', 'a', 'n'));
        canProcessReplacing();
        programsAreChunks();
        setInitialDelay(16);
        // processReplacing fills in just the count and the pointers, so the reserved field keeps
        // the zero written here.
        std::memset(&m_list, 0, sizeof(m_list));
    }

    void setParameter(VstInt32 index, float value) override
    {
        // Indexes other than 0 and 1 are ignored. The switch turns on above 0.5, so exactly 0.5
        // means normal polarity.
        if (index == 0)
            m_gain = value;
        else if (index == 1)
            m_polarity = value > 0.5f;
    }
    float getParameter(VstInt32 index) override
    {
        return index == 0 ? m_gain : index == 1 ? (m_polarity ? 1.0f : 0.0f) : 0.0f;
    }
    void getParameterName(VstInt32 index, char* text) override
    {
        CopyVSTText(text, index == 0 ? "Gain" : index == 1 ? "Polarity" : "", 23);
    }
    void getParameterDisplay(VstInt32 index, char* text) override
    {
        char value[32];
        // Shows the factor rather than the stored value: the default 0.5 reads "1.00", with the
        // "x" coming from getParameterLabel.
        if (index == 0)
            std::snprintf(value, sizeof(value), "%.2f", 2.0 * m_gain);
        else
            std::snprintf(value, sizeof(value), "%s", index == 1 ? (m_polarity ? "Inverted" : "Normal") : "");
        CopyVSTText(text, value, 23);
    }
    void getParameterLabel(VstInt32 index, char* text) override
    {
        CopyVSTText(text, index == 0 ? "x" : "", 23);
    }
    void getProgramName(char* name) override { CopyVSTText(name, "Test Program", kVstMaxProgNameLen); }
    bool getEffectName(char* name) override
    {
        CopyVSTText(name, "Gain Test", kVstMaxEffectNameLen - 1);
        return true;
    }
    bool getVendorString(char* text) override
    {
        CopyVSTText(text, "Tarsk Tests", kVstMaxVendorStrLen - 1);
        return true;
    }
    VstInt32 getVendorVersion() override { return 1000; }
    VstPlugCategory getPlugCategory() override { return kPlugCategEffect; }
    VstInt32 canDo(char* text) override
    {
        return std::strcmp(text, "receiveVstMidiEvent") == 0 || std::strcmp(text, "sendVstMidiEvent") == 0
                   ? 1
                   : 0;
    }

    VstInt32 getChunk(void** data, bool) override
    {
        char text[64];
        std::snprintf(text, sizeof(text), "gain=%.6f;polarity=%d", double(m_gain), m_polarity ? 1 : 0);
        // The host receives a pointer into this member, so the text must outlive the call; the
        // next getChunk overwrites it.
        m_chunk = text;
        *data = m_chunk.data();
        // The size counts the terminating zero, which setChunk insists on:
        // "gain=0.500000;polarity=0" has 24 characters and returns 25.
        return VstInt32(m_chunk.size() + 1);
    }
    VstInt32 setChunk(void* data, VstInt32 size, bool) override
    {
        // The size test comes first so that the index size - 1 is valid. The final zero keeps
        // sscanf from reading past the data.
        if (size < 1 || static_cast<const char*>(data)[size - 1] != 0)
            return 0;
        float gain = 0;
        int polarity = 0;
        // Both values are parsed into locals, so a rejected chunk leaves the current settings
        // untouched. The gain here is the stored 0 to 1 value, not the displayed factor.
        if (std::sscanf(static_cast<const char*>(data), "gain=%f;polarity=%d", &gain, &polarity) != 2 ||
            gain < 0 || gain > 1)
            return 0;
        m_gain = gain;
        m_polarity = polarity != 0;
        return 1;
    }

    VstInt32 processEvents(VstEvents* events) override
    {
        // The queue holds kMaxEvents entries across calls; once it is full, further events are
        // dropped until processReplacing empties it.
        for (VstInt32 i = 0; i < events->numEvents && m_pending < kMaxEvents; ++i)
        {
            const VstEvent* event = VstEventSlots(events)[i];
            if (event && event->type == kVstMidiType)
            {
                // Copied by value, so the queue does not depend on the host's record after this
                // call, and the shift below leaves that record unchanged.
                m_events[m_pending] = *reinterpret_cast<const VstMidiEvent*>(event);
                m_events[m_pending].deltaFrames += 1;
                ++m_pending;
            }
        }
        return 1;
    }

    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override
    {
        // The default gain of 0.5 gives a factor of 1, which passes the signal unchanged, or -1
        // when inverted.
        const float factor = 2.0f * m_gain * (m_polarity ? -1.0f : 1.0f);
        for (int c = 0; c < 2; ++c)
            for (VstInt32 i = 0; i < frames; ++i)
                outputs[c][i] = inputs[c][i] * factor;
        if (m_pending)
        {
            m_list.numEvents = m_pending;
            for (int i = 0; i < m_pending; ++i)
                m_list.events[i] = reinterpret_cast<VstEvent*>(&m_events[i]);
            // CEventList begins with the same fields as VstEvents and only has a longer pointer
            // array, which is what this cast relies on. Its layout must stay in step.
            sendVstEventsToHost(reinterpret_cast<VstEvents*>(&m_list));
            m_pending = 0;
        }
    }

private:
    static constexpr int kMaxEvents = 16;
    // A VstEvents record with room for kMaxEvents pointers.
    struct CEventList
    {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[kMaxEvents];
    };

    float m_gain = 0.5f;
    bool m_polarity = false;
    std::string m_chunk;
    VstMidiEvent m_events[kMaxEvents];
    int m_pending = 0;
    CEventList m_list;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host)
{
    // No effect is created without a callback, or when the host answers the version query with 0.
    if (!host || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    return (new CGainTestPlug(host))->getAeffect();
}
