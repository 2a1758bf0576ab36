// The probe instrument: every output is its input plus the offset plus 1/8 per held note (a key down, or let
// go while the sustain pedal is down), so that a note left hanging shows in the signal; it reports its
// sample rate and its held notes as output parameters. It follows the sustain pedal and the channel-mode
// messages as a synth does (see Control).
#include "DistrhoPlugin.hpp"

START_NAMESPACE_DISTRHO

class CProbe : public Plugin
{
public:
    CProbe() : Plugin(kProbeParamCount, 0, 0) {}

protected:
    const char* getLabel() const override { return "TarskDPFProbe"; }
    const char* getMaker() const override { return "Tarsk Tests"; }
    const char* getLicense() const override { return "ISC"; }
    uint32_t getVersion() const override { return d_version(1, 0, 0); }
    int64_t getUniqueId() const override { return d_cconst('T', 'P', 'r', 'b'); }

    void initParameter(uint32_t index, Parameter& parameter) override
    {
        parameter.ranges.min = 0.0f;
        parameter.ranges.def = 0.0f;
        switch (index)
        {
            case kProbeOffset:
                parameter.hints = kParameterIsAutomatable;
                parameter.name = "Offset";
                parameter.symbol = "offset";
                parameter.ranges.max = 1.0f;
                break;
            case kProbeSampleRate:
                parameter.hints = kParameterIsOutput;
                parameter.name = "Probe Rate";
                parameter.symbol = "rate";
                parameter.ranges.max = 400000.0f;
                break;
            default:
                parameter.hints = kParameterIsOutput | kParameterIsInteger;
                parameter.name = "Held Notes";
                parameter.symbol = "held";
                parameter.ranges.max = 128.0f;
                break;
        }
    }

    float getParameterValue(uint32_t index) const override
    {
        switch (index)
        {
            case kProbeOffset: return m_offset;
            case kProbeSampleRate: return m_rate;
            default: return float(m_heldCount);
        }
    }

    void setParameterValue(uint32_t index, float value) override
    {
        if (index == kProbeOffset)
            m_offset = value;
    }

    void run(const float** inputs, float** outputs, uint32_t frames, const MidiEvent* events, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (events[i].size < 3)
                continue;
            const uint8_t status = events[i].data[0] & 0xF0;
            const uint8_t data1 = events[i].data[1] & 0x7F;
            if (status == 0x90 && events[i].data[2] > 0)
            {
                m_held[data1] = true;
                m_sustained[data1] = false;
            }
            else if (status == 0x80 || status == 0x90)
                Release(data1);
            else if (status == 0xB0)
                Control(data1, events[i].data[2]);
        }
        m_heldCount = 0;
        for (int note = 0; note < 128; ++note)
            m_heldCount += m_held[note] || m_sustained[note] ? 1 : 0;
        m_rate = float(getSampleRate());
        const float add = m_offset + 0.125f * float(m_heldCount);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t f = 0; f < frames; ++f)
                outputs[c][f] = inputs[c][f] + add;
    }

private:
    // A key let go while the pedal is down keeps sounding until the pedal lifts.
    void Release(uint8_t note)
    {
        if (m_held[note])
            m_sustained[note] = m_pedal;
        m_held[note] = false;
    }

    // The sustain pedal and the channel-mode messages: all sound off silences, reset all controllers lifts
    // the pedal, all notes off and the mode messages let go of the keys.
    void Control(uint8_t controller, uint8_t value)
    {
        if (controller == 64 || controller == 121)
        {
            m_pedal = controller == 64 && value >= 64;
            if (!m_pedal)
                for (bool& sustained : m_sustained)
                    sustained = false;
        }
        else if (controller == 120)
            for (int note = 0; note < 128; ++note)
                m_held[note] = m_sustained[note] = false;
        else if (controller >= 123)
            for (uint8_t note = 0; note < 128; ++note)
                Release(note);
    }

    float m_offset = 0.0f;
    float m_rate = 0.0f;
    int m_heldCount = 0;
    bool m_held[128] = {};
    bool m_sustained[128] = {};
    bool m_pedal = false;
};

Plugin* createPlugin() { return new CProbe(); }

END_NAMESPACE_DISTRHO
