#pragma once
// The audio side of a hosted VST3 plug-in: discovers the I/O configurations it accepts, prepares it for a
// configuration, sample rate and block size, runs it on the framework's blocks (channels mapped onto its
// buses, edits and MIDI turned into parameter changes and events, MIDI output handed back) and bypasses it
// through a dry delay when it has no bypass parameter. A timer on the process-wide message-loop thread keeps
// edits flowing to the plug-in while the host does not process.
//
// What the plug-in declares (buses, their channels, its latency) is read once and held to the bounds of
// hosted plug-ins before anything is sized by it; beyond them the processor holds no configuration and says
// why (GetRefusal), and the plug-in adapter refuses the plug-in. The search for the arrangements it accepts
// is bounded by construction: each arrangement is tried once, bus counts from the fewest up, at most
// kMaxArrangementTries of them, and it stops once kMaxConfigurations are listed.
//
// Every call into the plug-in after its creation goes through the plug-in's guard: one that throws (a block,
// the timer's edits, the set-up) refuses the plug-in, whose outputs are silent from then on.
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/MessageLoop.h"
#include "dsp/ProcessInfo.h"
#include "hosting/AudioPlugin.h"
#include "hosting/HostedPluginGuard.h"
#include "hosting/KeptChannelModes.h"
#include "hosting/MultiChannelDelayLine.h"
#include "hosting/vst3/VST3HostParams.h"
#include "hosting/vst3/VST3Utilities.h"

namespace Tarsk::Audio::VST3Host
{

class CVST3AudioProcessor : public virtual Plugin::IAudioProcessor
{
public:
    static constexpr int32_t kTimerPeriodMs = 150;
    static constexpr int32_t kIdleStopMs = 1500;
    static constexpr int32_t kMaxEvents = 2048;
    // How often the values the plug-in reports as output parameters go to its controller and the host's side.
    static constexpr int32_t kOutputPeriodMs = 40;
    // The search for the configurations a plug-in accepts: arrangements tried, configurations listed (the
    // main one among them). A plug-in with up to two buses each way is searched whole.
    static constexpr int32_t kMaxArrangementTries = 8192;
    static constexpr int32_t kMaxConfigurations = 1024;

    // Takes a reference to each interface (the controller may be null), discovers the configurations and,
    // unless told not to, starts the timer. The guard is the plug-in adapter's (none: one of its own).
    CVST3AudioProcessor(Steinberg::Vst::IAudioProcessor* processor, Steinberg::Vst::IComponent* component,
                        Steinberg::Vst::IEditController* controller, bool startTimer = true,
                        PluginHost::CHostedPluginGuard* guard = nullptr);
    CVST3AudioProcessor(const CVST3AudioProcessor&) = delete;
    CVST3AudioProcessor& operator=(const CVST3AudioProcessor&) = delete;
    ~CVST3AudioProcessor() override;

    const DSP::CProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    const DSP::CIOConfiguration& GetCurrentIOConfiguration() const override;
    int32_t GetTailSize() const override;
    int32_t GetLatency() const override;
    void Initialize(const DSP::CFilterInitConfig& config, double sampleRate) override;
    void Start() override;
    void Process(const DSP::CProcessBlock& block) override;
    void Reset() override {}
    void Stop() override;
    void SetBypass(bool bypassed) override;
    bool IsBypassed() const override;
    Plugin::IAudioProcessorParams& GetParams() override { return m_params; }
    const Plugin::IAudioProcessorParams& GetParams() const override { return m_params; }
    void SetParamValue(int32_t index, double value) override;

    // Removes the timer, detaches the parameters and releases the plug-in.
    void Close();

    // One tick of the timer; public so that tests can tick without waiting.
    void OnTimer();
    // Hands the values the plug-in reported as output parameters since the last call to its controller and
    // notifies the host's parameter objects; runs on the timer's thread (public so that tests can call it).
    void DeliverOutputValues();
    // Whether the host counts as processing (a block came within the idle time).
    bool IsHostProcessing();
    CVST3HostParamsAdapter& GetParamsAdapter() { return m_params; }
    int32_t GetBypassParamIndex() const { return m_bypassParam; }
    int32_t GetProgramChangeParamIndex() const { return m_programParam; }

    // The default speaker arrangement of a channel count.
    static Steinberg::Vst::SpeakerArrangement DefaultArrangement(int32_t channels);

    // Why the plug-in cannot be hosted for what it declares, in words for the user; empty when it can.
    const std::string& GetRefusal() const { return m_refusal; }
    // True once the plug-in threw (from processing, the timer's delivery of edits, or any other call through
    // its guard): from then on the processor calls it no more and its outputs are silent.
    bool HasFailed() const { return m_guard->IsRefused(); }
    PluginHost::CHostedPluginGuard& GetGuard() const { return *m_guard; }

private:
    struct CArrangementRecord
    {
        std::vector<uint8_t> inputActive;
        std::vector<Steinberg::Vst::SpeakerArrangement> inputs;
        std::vector<uint8_t> outputActive;
        std::vector<Steinberg::Vst::SpeakerArrangement> outputs;
    };

    // The steps of construction that call the plug-in.
    void Construct(bool startTimer);
    void DiscoverConfigurations();
    // Reads the buses and the latency the plug-in declares into the infos; false, with the refusal set, when
    // they are beyond what can be hosted.
    bool ReadDeclarations(std::vector<Steinberg::Vst::BusInfo>& inputs, std::vector<Steinberg::Vst::BusInfo>& outputs);
    void SearchConfigurations();
    void AddConfigurations(int32_t activeInputs, int32_t activeOutputs,
                           const std::vector<Steinberg::Vst::SpeakerArrangement>& inputs,
                           const std::vector<Steinberg::Vst::SpeakerArrangement>& outputs);
    // True, and the configuration of the first buses of the infos counts as listed, unless an equal one is.
    bool ClaimConfiguration(const std::vector<Steinberg::Vst::BusInfo>& inputs, int32_t inputBuses,
                            const std::vector<Steinberg::Vst::BusInfo>& outputs, int32_t outputBuses);
    // Lists the configuration of the first buses of the infos with its arrangement record.
    void ListConfiguration(const std::vector<Steinberg::Vst::BusInfo>& inputs, int32_t inputBuses,
                           const std::vector<Steinberg::Vst::BusInfo>& outputs, int32_t outputBuses,
                           const char* name, CArrangementRecord record);
    void SilenceOutputs(const DSP::CProcessBlock& block);
    void ReleaseLists();
    bool AddChangedValues();
    void ConvertInputEvents(const DSP::CProcessBlock& block, int32_t start, int32_t length);
    void AddPendingNoteOffs();
    // While bypassed: releases of held notes and pedals, and channel-mode messages, are kept for the first
    // processed block.
    void KeepNoteOffsWhileBypassed(const DSP::CProcessBlock& block);
    void AddControllerPoint(int32_t channel, int32_t controller, double value, int32_t offset);
    // A channel-mode message sent on the channel: the notes (and pedal) it ends are no longer held.
    void EndChannelNotes(int32_t channel, int32_t controller);
    void SendOutputEvents(const DSP::CProcessBlock& block, int32_t start);
    // Keeps the last value of each output parameter change of the block for DeliverOutputValues (audio thread).
    void KeepOutputValues();
    void BuildContext(const DSP::CProcessBlock& block);
    void AdvanceContext(int32_t frames);
    void FlushChanges(bool withTransportContext);
    void ProcessSlices(const DSP::CProcessBlock& block, bool pointsAdded);

    std::unique_ptr<PluginHost::CHostedPluginGuard> m_ownGuard;
    PluginHost::CHostedPluginGuard* m_guard;
    CVST3HostParamsAdapter m_params;
    DSP::CProcessInfo m_processInfo;
    const DSP::CIOConfiguration* m_currentConfiguration = nullptr;
    Steinberg::Vst::IAudioProcessor* m_processor = nullptr;
    Steinberg::Vst::IEditController* m_controller = nullptr;
    Steinberg::Vst::IComponent* m_component = nullptr;
    Steinberg::Vst::IMidiMapping* m_midiMapping = nullptr;
    Steinberg::Vst::EventList* m_inputEvents;
    Steinberg::Vst::EventList* m_outputEvents;
    Steinberg::Vst::ParameterChanges* m_inputChanges;
    Steinberg::Vst::ParameterChanges* m_outputChanges;
    std::vector<Steinberg::Vst::AudioBusBuffers> m_inputBuses;
    std::vector<Steinberg::Vst::AudioBusBuffers> m_outputBuses;
    std::vector<Steinberg::Vst::AudioBusBuffers> m_flushInputBuses;
    std::vector<Steinberg::Vst::AudioBusBuffers> m_flushOutputBuses;
    std::vector<float*> m_inputPointers;
    std::vector<float*> m_outputPointers;
    std::vector<float*> m_nullPointers;
    int32_t m_audioInputBusCount = 0;
    int32_t m_audioOutputBusCount = 0;
    int32_t m_inputChannelCount = 0;
    int32_t m_outputChannelCount = 0;
    int32_t m_eventInputBusCount = 0;
    int32_t m_eventOutputBusCount = 0;
    std::vector<CArrangementRecord> m_records;
    // The channel counts of the listed configurations' buses (input bus count, output bus count, then each
    // bus's channels), so that an equal one is found at once.
    std::set<std::vector<int32_t>> m_listedConfigurations;
    // The configurations found while they are searched, listed once the search ends.
    std::vector<DSP::CIOConfiguration> m_discovered;
    std::string m_refusal;
    int32_t m_bypassParam = -1;
    int32_t m_programParam = -1;
    double m_sampleRate = 44100;
    DSP::CMultiChannelDelayLine m_dryDelay{1};
    std::vector<std::vector<float>> m_scratch;
    int32_t m_maxBlockSize = 0;
    int32_t m_sliceSize = Plugin::IAudioProcessor::kDefaultMaxBlockSize;
    std::atomic<bool> m_processing{false};
    mutable std::atomic<bool> m_bypassed{false};
    std::vector<double> m_lastSent;
    std::unique_ptr<Core::TCommand<CVST3AudioProcessor>> m_timerCommand;
    std::unique_ptr<Core::TCommand<CVST3AudioProcessor>> m_outputCommand;
    // Output parameter values reported by the plug-in and not yet delivered, per controller parameter.
    std::unique_ptr<std::atomic<double>[]> m_outputValues;
    std::unique_ptr<std::atomic<bool>[]> m_outputPending;
    std::atomic<bool> m_anyOutputPending{false};
    System::TSharedMessageLoopHolder m_loopHolder;
    std::atomic<bool> m_blockSeen{false};
    System::CLockableBool m_lock;
    int32_t m_idleTicks = 0;
    std::atomic<bool> m_active{false};
    Steinberg::Vst::ProcessContext m_context{};
    // Notes and sustain pedals the plug-in holds (per channel and pitch), and the releases and channel-mode
    // messages kept while it was bypassed.
    bool m_heldNotes[16][128] = {};
    bool m_pendingNoteOffs[16][128] = {};
    bool m_heldSustain[16] = {};
    bool m_pendingSustainOffs[16] = {};
    bool m_hasPendingNoteOffs = false;
    PluginHost::CKeptChannelModes m_keptModes;
};

}  // namespace Tarsk::Audio::VST3Host
