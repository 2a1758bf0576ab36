#pragma once
// The object a VST 2.4 host talks to. It owns one plug-in core and translates between the host's view (a
// flat list of normalized parameters, one program whose data is a chunk, float buffers, VST events) and
// the core's (model objects, the XML state, audio streams, MIDI events).
//
// Host index 0 is the core's "Bypass", 1 to n the effect's inputs, n + 1 to n + m its public outputs.
// Host calls arrive on the audio thread (blocks, events, automation), the host's user-interface thread
// (editor, texts, edits) and others (chunks, suspend, resume). The wrapper takes no lock of its own: the
// core's process lock serializes blocks and reconfigurations, the adapters guard the values, and the
// latency flag is the one field written by two threads.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/CharString.h"
#include "core/Command.h"
#include "core/DataStream.h"
#include "dsp/AudioStream.h"
#include "plugin/AudioPluginDescription.h"
#include "plugin/AudioPluginInternals.h"
#include "plugin/MIDICCMessage.h"
#include "plugin/MIDIEvent.h"
#include "plugin/vst/AudioEffect.h"
#include "plugin/vst/VSTHostNotifier.h"
#include "plugin/vst/VSTMIDITarget.h"
#include "plugin/vst/VSTParamAdapter.h"

namespace TarskExt::VSTPlugin
{

class CVSTPlug : public AudioEffectX, public virtual Tarsk::Serialization::ISerializable
{
public:
    // Events kept per block in each direction.
    static constexpr int32_t kMaxMIDIEvents = 2048;
    static constexpr int32_t kLatencyTimerMs = 100;
    static constexpr double kSilenceThreshold = 1e-10;

    // The description must carry a processor, already initialised once; the core takes it over.
    CVSTPlug(audioMasterCallback audioMaster,
             const Tarsk::Audio::Plugin::AudioPluginDescription& description);
    ~CVSTPlug() override;

    // --- Host operations ---
    void open() override;
    void suspend() override;
    void resume() override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    VstInt32 processEvents(VstEvents* events) override;

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setParameterAutomated(VstInt32 index, float value) override;
    bool canParameterBeAutomated(VstInt32) override { return true; }
    // At most 23 characters each.
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;

    void setProgram(VstInt32) override {}
    void setProgramName(char*) override {}
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool setSpeakerArrangement(VstSpeakerArrangement* pluginInput,
                               VstSpeakerArrangement* pluginOutput) override;
    bool setBypass(bool onOff) override;

    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstPlugCategory getPlugCategory() override;
    VstInt32 canDo(char* text) override;
    VstInt32 getGetTailSize() override;
    VstInt32 getNumMidiInputChannels() override { return 16; }
    VstInt32 getNumMidiOutputChannels() override { return 16; }

    // --- Own operations ---
    // The pass-through of configurations without outputs: host output i takes host input i, or the last
    // input.
    virtual void CopyInputsToOutputs(float** inputs, float** outputs, VstInt32 frames);
    // The core's state when the description asks for it; otherwise nothing, successfully.
    virtual bool SerializeState(Tarsk::Serialization::IWriteDataStream& stream) const;
    // The core's state, with no host notification of the restored values.
    virtual bool DeserializeState(const Tarsk::Serialization::IReadDataStream& stream);
    // Latency a derived wrapper adds to the processor's.
    virtual int32_t GetExtraLatency() const { return 0; }

    bool Serialize(Tarsk::Serialization::IWriteDataStream& stream) const override
    {
        return SerializeState(stream);
    }
    bool DeSerialize(const Tarsk::Serialization::IReadDataStream& stream) override
    {
        return DeserializeState(stream);
    }

    const Tarsk::Audio::Plugin::IPluginGUIConnections& GetGUIConnections() const
    {
        return m_core.GetGUIConnections();
    }
    // The processor's supported configuration for the host's channel counts, or -1.
    int32_t FindIOConfiguration() const;
    // Output values, automation and controller messages to the host when the refresh clock is due, and the
    // core's other outputs; runs under the core's process lock.
    void PublishOutputsToHost();
    // The core's idle update changed the processor's state while the host was not processing.
    void OnPropertiesChanged();
    // Tells the host of a latency change, at most once per change, off the audio thread.
    void OnLatencyTimer();

    // What the host may hear of parameters, and from where; the editor names the host's user-interface
    // thread and reports waiting values at its idle calls.
    CVSTHostNotifier& GetHostNotifier() { return m_hostNotifier; }
    // The values that changed where they could not be reported, as automation now, and the display update
    // a restore left waiting.
    void ReportPendingAutomation();

    Tarsk::Audio::Plugin::CAudioPluginInternals& GetCore() { return m_core; }
    CVSTParamsAdapter& GetInputAdapters() { return m_inputAdapters; }
    CConstVSTParamsAdapter& GetOutputAdapters() { return m_outputAdapters; }
    int32_t GetHostInputsCount() const { return m_hostInputs; }
    int32_t GetHostOutputsCount() const { return m_hostOutputs; }
    bool IsBypassed() const { return m_bypassed.load(); }

private:
    // The queued MIDI of the block, as the effect reads it.
    class CMIDIQueueView : public virtual Tarsk::Containers::IConstVector<Tarsk::Audio::MIDI::IConstMIDIEvent>
    {
    public:
        CMIDIQueueView(const Tarsk::Audio::MIDI::CMIDIEvent* events, int32_t count)
            : m_events(events), m_count(count)
        {
        }
        int32_t GetCount() const override { return m_count; }
        const Tarsk::Audio::MIDI::IConstMIDIEvent& Get(int32_t index) const override
        {
            return m_events[index];
        }

    private:
        const Tarsk::Audio::MIDI::CMIDIEvent* m_events;
        int32_t m_count;
    };

    Tarsk::Audio::DSP::IFilter& Processor() const { return *m_core.GetProcessor(); }
    Tarsk::Audio::DSP::CFilterInitConfig MakeSetupConfig(bool loadDefaults, int32_t maxBlockSize) const;
    void ReportLatency();
    void CheckLatency();
    // The input descriptor of host index i (0 .. n), or the output descriptor of i (n + 1 .. n + m).
    // What a host shows of a parameter, display and label, which it joins with one blank: the number
    // ("800", "1.00") and the multiplier with the unit ("Hz", "kHz"); without a unit the value text whole.
    void DisplayAndLabel(VstInt32 index, std::string& display, std::string& label) const;
    const Tarsk::DataModel::Objects::IConstParamInfo* InfoOf(VstInt32 index,
                                                             const CVSTParamAdapter** adapter) const;

    CVSTHostNotifier m_hostNotifier;
    Tarsk::Audio::Plugin::CAudioPluginInternals m_core;
    std::atomic<bool> m_bypassed{false};
    int32_t m_inputStreamsCount;
    int32_t m_outputStreamsCount;
    std::unique_ptr<Tarsk::Audio::DSP::CAudioStream[]> m_inputStreams;
    std::unique_ptr<Tarsk::Audio::DSP::CAudioStream[]> m_outputStreams;
    CVSTParamsAdapter m_inputAdapters;
    CConstVSTParamsAdapter m_outputAdapters;
    int32_t m_hostInputs = 0;
    int32_t m_hostOutputs = 0;
    int32_t m_inputArrangement = -1;
    int32_t m_outputArrangement = -1;
    std::atomic<int32_t> m_latencyChanged{0};
    std::atomic<int32_t> m_tailSize{0};
    CVSTMIDIOutputList m_midiOutput;
    // Filled by processEvents, emptied by the block that follows; never reallocated.
    std::unique_ptr<Tarsk::Audio::MIDI::CMIDIEvent[]> m_midiInput;
    int32_t m_midiInputCount = 0;
    Tarsk::Audio::MIDI::CMIDIEvent m_inputScratch;
    Tarsk::Audio::MIDI::CMIDIEvent m_outputScratch;
    Tarsk::Audio::Plugin::CMIDICCMessage m_ccScratch;
    // The last chunk handed to the host; valid until the next getChunk or resume.
    Tarsk::Core::CCharString m_chunkText;
    bool m_publicationPending = false;
    Tarsk::Core::TCommand<CVSTPlug> m_propertiesChangedCommand;
    Tarsk::Core::TCommand<CVSTPlug> m_latencyTimerCommand;
    bool m_hostSendsTimeInfo = false;
    bool m_latencyTimerRegistered = false;
};

}  // namespace TarskExt::VSTPlugin
