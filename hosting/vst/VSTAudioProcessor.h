#pragma once
// The audio side of a hosted VST 2.4 plug-in: configuration (sample rate, block size, speaker arrangement),
// switching on and off, the block's streams and MIDI handed to processReplacing, the plug-in's MIDI and
// transport requests, and a latency-compensated bypass for plug-ins that cannot bypass themselves.
// Everything Process needs is prepared by the configuring thread: the audio thread never allocates.

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <vector>

#include "core/CriticalSection.h"
#include "hosting/AudioPlugin.h"
#include "hosting/BufferMIDITarget.h"
#include "hosting/KeptChannelModes.h"
#include "hosting/MultiChannelDelayLine.h"
#include "hosting/vst/VSTEffectCalls.h"
#include "hosting/vst/VSTHostParams.h"
#include "plugin/vst/VSTInterface.h"

namespace Tarsk::Audio::VSTHost
{

class CVSTAudioProcessor : public virtual Plugin::IAudioProcessor
{
public:
    static constexpr int32_t kMaxEvents = 2048;

    // Reads the parameters' names, the pins' labels and two capabilities of the plug-in.
    CVSTAudioProcessor(const CVSTEffectCalls& calls, audioMasterCallback hostCallback);
    CVSTAudioProcessor(const CVSTAudioProcessor&) = delete;
    CVSTAudioProcessor& operator=(const CVSTAudioProcessor&) = delete;
    // Never calls the plug-in: the plug-in adapter closes it.
    ~CVSTAudioProcessor() override;

    const DSP::CProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    const DSP::CIOConfiguration& GetCurrentIOConfiguration() const override { return m_currentConfig; }
    int32_t GetTailSize() const override;
    int32_t GetLatency() const override;
    void Initialize(const DSP::CFilterInitConfig& config, double sampleRate) override;
    void Start() override;
    void Process(const DSP::CProcessBlock& block) override;
    void Reset() override {}
    void Stop() override;
    void SetBypass(bool bypassed) override;
    bool IsBypassed() const override { return m_bypassed; }
    Plugin::IAudioProcessorParams& GetParams() override { return m_params; }
    const Plugin::IAudioProcessorParams& GetParams() const override { return m_params; }
    void SetParamValue(int32_t index, double value) override;

    CVSTHostParamsAdapter& GetParamsAdapter() { return m_params; }
    // The audio settings the plug-in was created for (0: unknown), answered until Initialize.
    void SetCreationSettings(double sampleRate, int32_t maxBlockSize);
    // The plug-in reported a change of its latency or its pins (audioMasterIOChanged), from any thread. From
    // the audio thread the change is noted: the bypass path takes the new latency with the next block (within
    // the room prepared for it) and the blocks keep the channels they were set up with. From any other thread
    // the change is followed at once (FollowChanges).
    void OnIOChanged();
    // Configuring thread: sizes the channel buffers for the pins the plug-in declares now and the bypass path
    // for its latency, where the set-up does not cover them. Never waits for a block: while one is being
    // processed the change stays owed, to the next call (SetBypass and Initialize make it too).
    void FollowChanges();
    // A change of pins or latency noted and not followed yet.
    bool IsSetUpOwed() const { return m_setUpOwed.load(); }
    double GetSampleRate() const { return m_sampleRate; }
    // The maximum block size, 1024 when none was declared.
    int32_t GetBlockSize() const;
    // The plug-in's transport request: from then on every block refreshes the record.
    VstTimeInfo* GetTimeInfo();
    // MIDI sent by the plug-in, from any thread; false when some event was refused.
    bool ReceiveEventsFromPlugin(const VstEvents* events);
    bool CanBypass() const { return m_canBypass; }
    // The bypass path's delay line, for tests that look at its size.
    const DSP::CMultiChannelDelayLine& GetBypassLine() const { return m_delayLine; }
    bool IsStarted() const { return m_started; }

private:
    // The channel counts the plug-in declares now, held to what can be hosted.
    int32_t DeclaredInputs() const;
    int32_t DeclaredOutputs() const;
    // The process info (and the channels in use) for the pins the plug-in declares now, when they changed.
    void ReadPins();
    // Sizes the channel buffers for the pins the plug-in declares now, and the bypass path; the caller holds
    // the set-up lock.
    void AllocateChannelBuffers();
    // Grows the bypass path's room, keeping what it holds, when the latency outgrew it; the caller holds the
    // set-up lock.
    void MakeRoomForLatency();
    // Outputs of the block silent from offset on, for frames.
    static void Silence(const DSP::CProcessBlock& block, int32_t offset, int32_t frames);
    void RefreshTimeInfo(const DSP::ITransportInfo* transport);
    void FinishTimeInfo();
    // processReplacing over frames of the block from offset on.
    void ProcessSlice(const DSP::CProcessBlock& block, int32_t offset, int32_t frames);
    // Keeps track of the notes and sustain pedals the plug-in holds, from what it is sent.
    void TrackSent(const uint8_t* data);
    // While bypassed: releases of held notes and pedals, and channel-mode messages, are kept for the first
    // processed block.
    void TrackBypassed(const DSP::CProcessBlock& block);
    int32_t FillEvents(const DSP::CProcessBlock& block);

    CVSTHostParamsAdapter m_params;
    CVSTEffectCalls m_calls;
    AEffect* m_effect;
    DSP::CProcessInfo m_processInfo;
    DSP::CIOConfiguration m_currentConfig;
    double m_sampleRate = 44100.0;
    DSP::CMultiChannelDelayLine m_delayLine{1};
    // Guards the set-up (channel buffers, bypass path) between the configuring threads and Process, which
    // holds it for a block when it gets it without waiting.
    System::CCriticalSection m_setupLock;
    // A change of pins or latency the set-up does not cover yet.
    std::atomic<bool> m_setUpOwed{false};
    // The channel pointers handed to processReplacing: a slot for every channel a plug-in may have, so that
    // one whose pins change after set-up never reads past them. Slots beyond the channels set up lead to the
    // spare channels: a silent input and an output nobody hears.
    std::vector<float*> m_inputPointers;
    std::vector<float*> m_outputPointers;
    // One scratch channel per plug-in input and per plug-in output set up, of the processing slice's length.
    std::vector<std::vector<float>> m_inputScratch;
    std::vector<std::vector<float>> m_outputScratch;
    std::vector<float> m_spareInput;
    std::vector<float> m_spareOutput;
    int32_t m_scratchLength = 0;
    // The events record with room for every event pointer, and the records themselves.
    std::vector<uint8_t> m_eventsStorage;
    VstEvents* m_events = nullptr;
    std::vector<VstMidiEvent> m_midiEvents;
    std::vector<int32_t> m_eventFrames;
    bool m_started = false;
    bool m_bypassed = false;
    bool m_wasBypassed = false;
    System::CCriticalSection m_midiLock;
    MIDI::IMIDITarget* m_currentMidiOutput = nullptr;
    // Every channel of the plug-in is in use (the arrangement was refused, or all were asked for).
    bool m_allChannelsInUse = true;
    // The plug-in's channels the buffers were set up for.
    int32_t m_allocatedInputs = 0;
    int32_t m_allocatedOutputs = 0;
    int32_t m_maxBlockSize = -1;
    MIDI::CBufferMIDITarget m_midiBuffer{kMaxEvents};
    bool m_canBypass = false;
    bool m_wantsTimeInfo = false;
    VstTimeInfo m_timeInfo{};
    int32_t m_lastTransportFlags = 0;
    // Notes (channel x 128 + note) and sustain pedals the plug-in holds, and the releases owed to it.
    std::bitset<16 * 128> m_heldNotes;
    std::bitset<16 * 128> m_pendingNoteOffs;
    std::bitset<16> m_heldSustain;
    std::bitset<16> m_pendingSustainOffs;
    // Channel-mode messages that came while the plug-in was not called.
    PluginHost::CKeptChannelModes m_keptModes;
};

}  // namespace Tarsk::Audio::VSTHost
