/*
 * Drives a VST 2 effect from a host's block-based processing. A configuring thread sets rate,
 * block size and arrangement, reads the pins and sizes the buffers under m_setupLock; Process
 * merely tries that lock and passes the block in silence when it is taken. A block then goes
 * through FillEvents, is cut into slices of at most the prepared length, and each slice sends its
 * own events before ProcessSlice hands over the audio. While the effect is not called because of
 * the bypass, note and pedal releases are remembered and sent ahead of the first processed block's
 * events. Changed pins or latency are marked as owed until the configuring thread can follow them.
 */
#include "hosting/vst/VSTAudioProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>

#include "dsp/AudioStream.h"
#include "dsp/TransportInfo.h"
#include "hosting/HostedPluginLimits.h"
#include "hosting/HostedText.h"
#include "plugin/MIDIEvent.h"

namespace Tarsk::Audio::VSTHost
{

namespace
{

// Channel counts and latencies beyond these are refused when the plug-in is loaded; here they only bound the
// arrays and the bypass path's delay, should the plug-in change them later.
constexpr int32_t kMaxChannels = PluginHost::kMaxHostedChannels;
constexpr int32_t kMaxLatency = PluginHost::kMaxHostedLatency;
// The least room the bypass path prepares: plug-ins may report their latency only once they run (from the
// audio thread, where the line cannot grow). A larger latency known when the line is configured gets its own
// length and no more, and one reported later grows the line from the configuring thread.

// The processor whose Process runs on this thread, if any: the plug-in's reports from inside it come from
// the audio thread.
thread_local const void* t_processing = nullptr;

int32_t RoomFor(int32_t latency)
{
    return PluginHost::LatencyRoomFor(latency);
}

int32_t ClampCount(int32_t count, int32_t max)
{
    return count < 0 ? 0 : (count > max ? max : count);
}

// Just mono and stereo are named to the plug-in. From three channels on the type is user defined,
// so that no particular surround layout is claimed: 6 channels are announced as six undefined
// speakers, not as 5.1.
int32_t ArrangementType(int32_t channels)
{
    switch (channels)
    {
        case 0: return kSpeakerArrEmpty;
        case 1: return kSpeakerArrMono;
        case 2: return kSpeakerArrStereo;
        default: return kSpeakerArrUserDefined;
    }
}

// A zero-filled arrangement record with room for max(channels, 8) speakers.
std::vector<uint8_t> MakeArrangement(int32_t channels)
{
    const size_t speakers = size_t(std::max(channels, 8));
    std::vector<uint8_t> storage(offsetof(VstSpeakerArrangement, speakers) + speakers * sizeof(VstSpeakerProperties),
                                 0);
    auto* arrangement = reinterpret_cast<VstSpeakerArrangement*>(storage.data());
    arrangement->type = ArrangementType(channels);
    arrangement->numChannels = channels;
    // The record declares eight speakers and is allocated longer: the speakers are reached through the
    // storage, not past the declared array.
    auto* speakerRecords =
        reinterpret_cast<VstSpeakerProperties*>(storage.data() + offsetof(VstSpeakerArrangement, speakers));
    for (int32_t i = 0; i < channels; ++i)
        speakerRecords[i].type = kSpeakerUndefined;
    return storage;
}

// frames samples of a strided channel from `offset` on into a contiguous buffer.
void CopyIn(const DSP::IAudioStream& stream, int32_t offset, int32_t frames, float* destination)
{
    const float* data = stream.GetConstData();
    const int32_t stride = stream.GetStride();
    // The silent flag wins over the samples: a stream marked silent is not read, whatever its
    // memory holds.
    if (!data || stream.IsSilent())
    {
        std::fill(destination, destination + frames, 0.0f);
        return;
    }
    // A stride of 0 means that one value stands for the whole channel, so the offset plays no
    // part.
    if (stride == 0)
    {
        std::fill(destination, destination + frames, data[0]);
        return;
    }
    // The offset counts frames, not floats: offset 512 at stride 2 starts at float 1024. Widening
    // before the multiplication keeps large products out of 32-bit overflow.
    const float* source = data + ptrdiff_t(offset) * stride;
    for (int32_t i = 0; i < frames; ++i)
        destination[i] = source[ptrdiff_t(i) * stride];
}

// The counterpart of CopyIn. The offset applies to the stream alone; source holds one slice and is
// read from its own first sample.
void CopyOut(const float* source, int32_t offset, int32_t frames, DSP::IAudioStream& stream)
{
    float* data = stream.GetData();
    const int32_t stride = stream.GetStride();
    if (!data || frames < 1)
        return;
    // A stream of stride 0 has room for one value, so the slice's last sample is kept. Later
    // slices overwrite it, which leaves the last sample of the block.
    if (stride == 0)
    {
        data[0] = source[frames - 1];
        return;
    }
    float* destination = data + ptrdiff_t(offset) * stride;
    for (int32_t i = 0; i < frames; ++i)
        destination[ptrdiff_t(i) * stride] = source[i];
}

// Unknown codes give -1 and not 0, because 0 is itself a valid VST rate (24 fps). RefreshTimeInfo
// tests for rate >= 0 before it marks the SMPTE fields valid.
int32_t SmpteRate(int32_t code)
{
    switch (code)
    {
        case 1: return kVstSmpte24fps;
        case 2: return kVstSmpte25fps;
        case 3: return kVstSmpte2997fps;
        case 4: return kVstSmpte2997dfps;
        case 5: return kVstSmpte30fps;
        case 6: return kVstSmpte30dfps;
        case 7: return kVstSmpte239fps;
        case 8: return kVstSmpte249fps;
        case 9: return kVstSmpte599fps;
        case 10: return kVstSmpte60fps;
        default: return -1;
    }
}

// A note-on with velocity 0 counts as a release, as MIDI defines it: 0x93 0x3C 0x00 releases note
// 60 on channel index 3. IsNoteOn leaves out the same case, so no message is both.
bool IsNoteOff(const uint8_t* data)
{
    const uint8_t type = data[0] & 0xF0;
    return type == 0x80 || (type == 0x90 && data[2] == 0);
}

bool IsNoteOn(const uint8_t* data)
{
    return (data[0] & 0xF0) == 0x90 && data[2] != 0;
}

bool IsSustain(const uint8_t* data)
{
    return (data[0] & 0xF0) == 0xB0 && data[1] == 64;
}

constexpr uint8_t kLocalControl = 122;

// The pins' labels as the plug-in gives them, as the channels' names.
void NamePins(const CVSTEffectCalls& calls, DSP::CProcessInfo& info)
{
    const int32_t inputs = info.GetInputInfos().GetCount();
    const int32_t outputs = info.GetOutputInfos().GetCount();
    PluginHost::THostedRecord<VstPinProperties> pin;
    for (int32_t i = 0; i < inputs + outputs; ++i)
    {
        // Cleared for each pin, so that a label left by the previous pin cannot be taken for this
        // one's.
        pin.Clear();
        const bool isInput = i < inputs;
        // One loop runs over the inputs and then the outputs: with 2 inputs, i = 3 is output 1. A
        // pin the plug-in does not describe keeps the name the process info already had.
        const int32_t index = isInput ? i : i - inputs;
        if (!calls.Dispatch(isInput ? effGetInputProperties : effGetOutputProperties, index, 0, &pin.Get()))
            continue;
        const std::string label = PluginHost::ReadHostedText(pin->label, kVstMaxLabelLen - 1);
        if (isInput)
            info.GetInputInfos().GetItem(index).SetName(label.c_str());
        else
            info.GetOutputInfos().GetItem(index).SetName(label.c_str());
    }
}

}  // namespace

// The initializers run in the order of the members' declaration, and m_processInfo reads m_effect,
// so m_effect must stay declared before it. The counts are clamped here because a negative or huge
// one would otherwise size the process info.
CVSTAudioProcessor::CVSTAudioProcessor(const CVSTEffectCalls& calls, audioMasterCallback hostCallback)
    : m_params(calls, hostCallback),
      m_calls(calls),
      m_effect(calls.GetEffect()),
      m_processInfo(ClampCount(m_effect->numInputs, kMaxChannels),
                    ClampCount(m_effect->numOutputs, kMaxChannels))
{
    // The event record, the MIDI records and their frames get their full size once and are not
    // resized afterwards. Process can therefore store pointers into m_midiEvents without
    // allocating and without seeing them move.
    m_eventsStorage.assign(offsetof(VstEvents, events) + size_t(kMaxEvents) * sizeof(VstEvent*), 0);
    m_events = reinterpret_cast<VstEvents*>(m_eventsStorage.data());
    m_midiEvents.assign(size_t(kMaxEvents), VstMidiEvent{});
    m_eventFrames.assign(size_t(kMaxEvents), 0);
    // Gives the record its default tempo and time signature, so that a plug-in asking before the
    // first block does not find zeros there.
    FinishTimeInfo();
    m_inputPointers.assign(size_t(kMaxChannels), nullptr);
    m_outputPointers.assign(size_t(kMaxChannels), nullptr);

    NamePins(m_calls, m_processInfo);
    m_currentConfig = m_processInfo;
    {
        Core::CAutoLock lock(m_setupLock);
        AllocateChannelBuffers();
    }

    // effCanDo answers 1 for yes, 0 for unknown and -1 for no; anything but a clear yes counts as
    // no. Without it Process takes the bypass through the delay line.
    m_canBypass = m_calls.Dispatch(effCanDo, 0, 0, const_cast<char*>("bypass")) == 1;
    // The capability plug-ins answer is "receiveVstTimeInfo".
    m_wantsTimeInfo = m_calls.Dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstTimeInfo")) == 1;
}

CVSTAudioProcessor::~CVSTAudioProcessor() = default;

// VST 2 uses 0 for "not told" and 1 for "no tail", so the values are translated: 0 becomes -1, 1
// becomes 0, and 44100 stays 44100. Negative values and those beyond 32 bits are reported as -1 as
// well.
int32_t CVSTAudioProcessor::GetTailSize() const
{
    const VstIntPtr tail = m_calls.Dispatch(effGetTailSize);
    if (tail == 0)
        return -1;
    if (tail == 1)
        return 0;
    if (tail < 0 || tail > INT32_MAX)
        return -1;
    return static_cast<int32_t>(tail);
}

// Read from the effect at each call and not cached, so a latency changed while running shows at
// once. Negative values become 0.
int32_t CVSTAudioProcessor::GetLatency() const
{
    return ClampCount(m_effect->initialDelay, kMaxLatency);
}

// Values of 0 or less leave the present setting alone. Nothing is sent to the plug-in here and no
// buffer is resized; Initialize does both.
void CVSTAudioProcessor::SetCreationSettings(double sampleRate, int32_t maxBlockSize)
{
    if (sampleRate > 0.0)
        m_sampleRate = sampleRate;
    if (maxBlockSize > 0)
        m_maxBlockSize = maxBlockSize;
    m_timeInfo.sampleRate = m_sampleRate;
}

int32_t CVSTAudioProcessor::DeclaredInputs() const
{
    return ClampCount(m_effect->numInputs, kMaxChannels);
}

int32_t CVSTAudioProcessor::DeclaredOutputs() const
{
    return ClampCount(m_effect->numOutputs, kMaxChannels);
}

// The plug-in may call this from inside its own processing, while Process holds the set-up lock
// and the buffers are in use. t_processing recognises that case, and the change is then noted
// instead of followed.
void CVSTAudioProcessor::OnIOChanged()
{
    if (t_processing == this)
        m_setUpOwed = true;
    else
        FollowChanges();
}

void CVSTAudioProcessor::FollowChanges()
{
    // A block in progress holds the set-up: nothing waits for it, the change stays owed.
    if (!m_setupLock.TryLock())
    {
        m_setUpOwed = true;
        return;
    }
    // Cleared before the counts and the latency are read: a change reported during the work below
    // sets the flag again and is not lost. Clearing it at the end would wipe out such a report.
    m_setUpOwed = false;
    // New channel counts need all buffers sized again, which also configures the delay line
    // afresh. With the same counts just the line's room is looked at, and what it holds is kept.
    if (DeclaredInputs() != m_allocatedInputs || DeclaredOutputs() != m_allocatedOutputs)
    {
        ReadPins();
        AllocateChannelBuffers();
    }
    else
        MakeRoomForLatency();
    m_setupLock.Unlock();
}

// The counts alone decide: labels are read again when the number of inputs or outputs differs from
// the process info, and otherwise nothing is touched. AllocateChannelBuffers sizes from the
// process info, so this has to run before it.
void CVSTAudioProcessor::ReadPins()
{
    const int32_t inputs = DeclaredInputs();
    const int32_t outputs = DeclaredOutputs();
    if (inputs == m_processInfo.GetInputInfos().GetCount() && outputs == m_processInfo.GetOutputInfos().GetCount())
        return;
    DSP::CProcessInfo info(inputs, outputs);
    NamePins(m_calls, info);
    // The channels in use can shrink here but not grow unless all are in use. If the host asked
    // for 2 of 8 outputs and the plug-in now declares 1, one stays in use; if it declares 16, it
    // is still two.
    m_processInfo = info;
    // The channels in use stay those the host asked for, as far as the plug-in still has them; a plug-in that
    // refused the arrangement uses all of its channels.
    if (m_allChannelsInUse)
        m_currentConfig = m_processInfo;
    else
        m_currentConfig = DSP::CIOConfiguration(std::min(m_currentConfig.GetInputInfos().GetCount(), inputs),
                                                std::min(m_currentConfig.GetOutputInfos().GetCount(), outputs),
                                                "Main");
}

// The room only grows here. A smaller latency needs no change, since Process sets the delay
// actually used for each block.
void CVSTAudioProcessor::MakeRoomForLatency()
{
    const int32_t latency = GetLatency();
    if (latency > m_delayLine.GetMaxDelay())
        m_delayLine.Grow(RoomFor(latency));
}

// Both 0 (declared without a limit) and the initial -1 fall back to the default, so the result is
// positive and can size buffers.
int32_t CVSTAudioProcessor::GetBlockSize() const
{
    return m_maxBlockSize > 0 ? m_maxBlockSize : kDefaultMaxBlockSize;
}

// The order matters: the plug-in is switched off, told rate, block size and arrangement, switched
// on again, and then asked for its pins once more, since it may change them in answer to either
// step. The buffers are sized last, from those final pins.
void CVSTAudioProcessor::Initialize(const DSP::CFilterInitConfig& config, double sampleRate)
{
    Stop();
    ReadPins();
    m_sampleRate = sampleRate;
    m_timeInfo.sampleRate = sampleRate;
    m_calls.Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    // The block size is kept as 0 when none was declared, while the plug-in is told 1024 in that
    // case, because it needs a real figure.
    m_maxBlockSize = config.maxBlockSize < 0 ? 0 : config.maxBlockSize;
    m_calls.Dispatch(effSetBlockSize, 0, config.maxBlockSize > 0 ? config.maxBlockSize : 1024);
    m_scratchLength = GetBlockSize();
    for (auto& channel : m_inputScratch)
        channel.resize(size_t(m_scratchLength), 0.0f);
    for (auto& channel : m_outputScratch)
        channel.resize(size_t(m_scratchLength), 0.0f);

    const int32_t pluginInputs = m_processInfo.GetInputInfos().GetCount();
    const int32_t pluginOutputs = m_processInfo.GetOutputInfos().GetCount();
    // A negative count asks for every channel of the plug-in.
    const int32_t inputs = config.inputsCount < 0 ? pluginInputs : std::min(config.inputsCount, pluginInputs);
    // The host cannot get more channels than the plug-in has: asking for 6 outputs of a stereo
    // plug-in gives 2, and asking for -1 gives 2 as well.
    const int32_t outputs = config.outputsCount < 0 ? pluginOutputs : std::min(config.outputsCount, pluginOutputs);
    std::vector<uint8_t> inputArrangement = MakeArrangement(inputs);
    std::vector<uint8_t> outputArrangement = MakeArrangement(outputs);
    const VstIntPtr accepted =
        m_calls.Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(inputArrangement.data()),
                         outputArrangement.data());
    // Refused, or asked for every channel: the channels in use follow the plug-in's pins from here.
    m_allChannelsInUse = accepted == 0 || (config.inputsCount < 0 && config.outputsCount < 0);
    // An accepted arrangement makes the requested counts the channels in use. After a refusal the
    // plug-in still works with its own pins, so the configuration has to show those.
    if (accepted)
        m_currentConfig = DSP::CIOConfiguration(inputs, outputs, "Main");
    else
        m_currentConfig = m_processInfo;

    // Switched on only after the settings above, as VST 2 plug-ins expect rate and block size to
    // change while they are off.
    Start();
    // Pins the plug-in took for the arrangement or while switching on count from here.
    ReadPins();
    // Unlike FollowChanges this waits for a block in progress, as the set-up has to be complete
    // when Initialize returns.
    Core::CAutoLock lock(m_setupLock);
    m_setUpOwed = false;
    AllocateChannelBuffers();
}

// Start and Stop share m_started, so repeated calls send nothing and the plug-in sees on and off
// strictly in turn. Initialize relies on this when it calls Stop on a processor that was not
// started yet.
void CVSTAudioProcessor::Start()
{
    if (m_started)
        return;
    m_started = true;
    m_calls.Dispatch(effMainsChanged, 0, 1);
}

void CVSTAudioProcessor::Stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_calls.Dispatch(effMainsChanged, 0, 0);
}

void CVSTAudioProcessor::SetBypass(bool bypassed)
{
    // A latency reported from the audio thread beyond the prepared room gets its room now, before the bypass
    // path is heard, and pins changed meanwhile their buffers.
    if (t_processing != this)
        FollowChanges();
    // A plug-in that can bypass itself is told, and Process goes on calling it as before. For the
    // others m_bypassed alone decides, and Process plays the delay line in place of the plug-in.
    if (m_canBypass)
        m_calls.Dispatch(effSetBypass, 0, bypassed ? 1 : 0);
    m_bypassed = bypassed;
}

// An index for which there is no adapter is ignored.
void CVSTAudioProcessor::SetParamValue(int32_t index, double value)
{
    if (CVSTHostParamAdapter* param = m_params.GetAdapter(index))
        param->SetRawValue(value);
}

void CVSTAudioProcessor::AllocateChannelBuffers()
{
    // The channels of the process info, which follows the pins the plug-in declares.
    const int32_t inputs = m_processInfo.GetInputInfos().GetCount();
    const int32_t outputs = m_processInfo.GetOutputInfos().GetCount();
    // Before the first Initialize there is no slice length yet, so it is taken from the block size
    // known at this point.
    if (m_scratchLength < 1)
        m_scratchLength = GetBlockSize();
    m_inputScratch.resize(size_t(inputs));
    m_outputScratch.resize(size_t(outputs));
    m_allocatedInputs = inputs;
    m_allocatedOutputs = outputs;
    for (auto& channel : m_inputScratch)
        channel.resize(size_t(m_scratchLength), 0.0f);
    for (auto& channel : m_outputScratch)
        channel.resize(size_t(m_scratchLength), 0.0f);
    m_spareInput.assign(size_t(m_scratchLength), 0.0f);
    m_spareOutput.assign(size_t(m_scratchLength), 0.0f);
    // Every slot is pointed at a spare channel, and ProcessSlice then replaces those of the
    // channels set up. This has to follow the two assigns above, which may move the spare buffers
    // and leave older pointers dangling.
    std::fill(m_inputPointers.begin(), m_inputPointers.end(), m_spareInput.data());
    std::fill(m_outputPointers.begin(), m_outputPointers.end(), m_spareOutput.data());
    // The bypass path carries only channels that have both an input and an output: 1 input and 2
    // outputs make one delayed channel.
    m_delayLine.Configure(RoomFor(GetLatency()), std::min(inputs, outputs));
}

// Returns the member itself, not a copy, so the pointer lives as long as the processor and later
// blocks rewrite what it points to. The first request gets the record as it was last left, and the
// refresh starts with the next block.
VstTimeInfo* CVSTAudioProcessor::GetTimeInfo()
{
    m_wantsTimeInfo = true;
    return &m_timeInfo;
}

// Completes the record after RefreshTimeInfo or the constructor has filled it. The time comes from
// a steady clock, which suits measuring intervals but is not the time of day.
void CVSTAudioProcessor::FinishTimeInfo()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    m_timeInfo.nanoSeconds = double(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    m_timeInfo.flags |= kVstNanosValid;
    // A tempo of 0 means the host gave none. The plug-in then finds 100 in the field, so a
    // division by the tempo still works, while the cleared flag tells it that the value is not the
    // host's. The time signature is handled in the same way with 4/4.
    if (m_timeInfo.tempo == 0.0)
    {
        m_timeInfo.tempo = 100.0;
        m_timeInfo.flags &= ~kVstTempoValid;
    }
    else
        m_timeInfo.flags |= kVstTempoValid;
    if (m_timeInfo.timeSigNumerator == 0 || m_timeInfo.timeSigDenominator == 0)
    {
        m_timeInfo.timeSigNumerator = 4;
        m_timeInfo.timeSigDenominator = 4;
        m_timeInfo.flags &= ~kVstTimeSigValid;
    }
    else
        m_timeInfo.flags |= kVstTimeSigValid;
    m_timeInfo.flags |= kVstPpqPosValid | kVstBarsValid;
}

void CVSTAudioProcessor::RefreshTimeInfo(const DSP::ITransportInfo* transport)
{
    if (transport)
    {
        VstTimeInfo& info = m_timeInfo;
        info.sampleRate = m_sampleRate;
        info.samplePos = double(transport->GetSamplePosition());
        info.tempo = transport->GetTempo();
        info.timeSigNumerator = transport->GetTimeSigNumerator();
        info.timeSigDenominator = transport->GetTimeSigDenominator();
        info.ppqPos = transport->GetPPQPosition();
        info.barStartPos = transport->GetBarStartPosition();
        int32_t state = 0;
        if (transport->IsPlaying())
            state |= kVstTransportPlaying;
        if (transport->IsRecording())
            state |= kVstTransportRecording;
        // These bits describe the present block alone and are built anew. Without the mask a
        // playing or cycle bit from an earlier block would stay set after the transport stopped.
        int32_t flags = info.flags & ~(kVstTransportPlaying | kVstTransportRecording | kVstTransportChanged |
                                       kVstTransportCycleActive | kVstCyclePosValid | kVstSmpteValid);
        flags |= state;
        // The changed bit lasts for one block: going from stopped to playing sets it, and the next
        // block finds the same state and leaves it off. Play and record count for this, the cycle
        // does not.
        if (state != m_lastTransportFlags)
            flags |= kVstTransportChanged;
        m_lastTransportFlags = state;
        if (transport->IsCycleActive())
        {
            info.cycleStartPos = transport->GetCycleStartPosition();
            info.cycleEndPos = transport->GetCycleEndPosition();
            flags |= kVstTransportCycleActive | kVstCyclePosValid;
        }
        // VST 2 counts the SMPTE offset in 1/80 of a frame: 1.5 frames become 120. The cast drops
        // any smaller fraction.
        info.smpteOffset = static_cast<int32_t>(transport->GetSMPTEOffset() * 80.0);
        const int32_t rate = SmpteRate(transport->GetSMPTEFrameRate());
        if (rate >= 0)
        {
            info.smpteFrameRate = rate;
            flags |= kVstSmpteValid;
        }
        else
            info.smpteFrameRate = 0;
        info.flags = flags;
    }
    else
    {
        // Without a transport nothing of the previous one may remain, so the whole record is
        // zeroed. FinishTimeInfo then fills in the default tempo and signature and leaves them
        // flagged as not valid.
        std::memset(&m_timeInfo, 0, sizeof(m_timeInfo));
        m_timeInfo.sampleRate = m_sampleRate;
        m_lastTransportFlags = 0;
    }
    FinishTimeInfo();
}

// During a block that has a MIDI output the events go straight to it; otherwise they are collected
// in m_midiBuffer, which the next block with an output sends on. The lock keeps Process from
// withdrawing the output while it is in use here.
bool CVSTAudioProcessor::ReceiveEventsFromPlugin(const VstEvents* events)
{
    if (!events || events->numEvents < 1)
        return false;
    Core::CAutoLock lock(m_midiLock);
    MIDI::IMIDITarget* target = m_currentMidiOutput ? m_currentMidiOutput : &m_midiBuffer;
    bool accepted = true;
    for (int32_t i = 0; i < events->numEvents; ++i)
    {
        const VstEvent* event = VstEventSlots(events)[i];
        // Empty slots and events other than short MIDI messages are passed over and do not count
        // as refused.
        if (!event || event->type != kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        MIDI::CMIDIEvent converted(uint8_t(midi->midiData[0]), uint8_t(midi->midiData[1]), uint8_t(midi->midiData[2]),
                                   double(midi->deltaFrames));
        // The constructor takes three bytes, so the record's fourth is added by hand.
        converted.GetData()[3] = uint8_t(midi->midiData[3]);
        if (!target->SendMIDIEvent(converted))
            accepted = false;
    }
    return accepted;
}

// Called by FillEvents for every event it queues, so the sets show what the plug-in itself has
// heard. TrackBypassed needs this to tell which releases are owed. The bit is channel x 128 +
// note: note 60 on channel index 2 is bit 316.
void CVSTAudioProcessor::TrackSent(const uint8_t* data)
{
    const size_t channel = data[0] & 0x0F;
    if (IsNoteOn(data))
        m_heldNotes.set(channel * 128 + (data[1] & 0x7F));
    else if (IsNoteOff(data))
        m_heldNotes.reset(channel * 128 + (data[1] & 0x7F));
    else if (IsSustain(data))
        m_heldSustain.set(channel, data[2] >= 64);
    else if (PluginHost::CKeptChannelModes::IsChannelMode(data))
    {
        // Every channel-mode message but local control ends the channel's notes; resetting the controllers
        // also lifts its pedal.
        const uint8_t controller = data[1] & 0x7F;
        if (controller != kLocalControl)
            for (size_t note = 0; note < 128; ++note)
                m_heldNotes.reset(channel * 128 + note);
        if (controller == PluginHost::CKeptChannelModes::kResetAllControllers)
            m_heldSustain.reset(channel);
    }
}

// A release is kept only for a note or pedal the plug-in holds. A note both started and ended
// during the bypass was never sent, so its release is not owed either.
void CVSTAudioProcessor::TrackBypassed(const DSP::CProcessBlock& block)
{
    if (!block.midiInput)
        return;
    const int32_t count = block.midiInput->GetCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const MIDI::IConstMIDIEvent& event = block.midiInput->Get(i);
        // The tests below read three bytes, so shorter events are skipped.
        if (event.GetSize() < 3)
            continue;
        const uint8_t* data = event.GetData();
        const size_t channel = data[0] & 0x0F;
        if (IsNoteOff(data))
        {
            const size_t key = channel * 128 + (data[1] & 0x7F);
            if (m_heldNotes.test(key))
            {
                // Moving the bit from held to pending means that a second release of the same note
                // finds nothing held and adds nothing.
                m_heldNotes.reset(key);
                m_pendingNoteOffs.set(key);
            }
        }
        else if (IsSustain(data) && data[2] < 64 && m_heldSustain.test(channel))
        {
            m_heldSustain.reset(channel);
            m_pendingSustainOffs.set(channel);
        }
        else
            m_keptModes.Keep(data);
    }
}

// Gathers everything the plug-in is to get with this block into m_midiEvents and m_eventFrames and
// returns how many there are, at most kMaxEvents. Process later sets each record's deltaFrames,
// which depend on the slice.
int32_t CVSTAudioProcessor::FillEvents(const DSP::CProcessBlock& block)
{
    int32_t count = 0;
    // Writes at index count without testing for room, so each caller checks count against
    // kMaxEvents first.
    auto add = [&](const uint8_t* data, int32_t size, int32_t frame) {
        VstMidiEvent& record = m_midiEvents[size_t(count)];
        record = VstMidiEvent{};
        record.type = kVstMidiType;
        record.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent));
        for (int32_t b = 0; b < size && b < 4; ++b)
            record.midiData[b] = char(data[b]);
        m_eventFrames[size_t(count)] = frame;
        TrackSent(data);
        ++count;
    };
    // Releases owed from the bypassed blocks come first, at the block's start.
    if (m_pendingNoteOffs.any() || m_pendingSustainOffs.any())
    {
        for (size_t key = 0; key < m_pendingNoteOffs.size() && count < kMaxEvents; ++key)
        {
            if (!m_pendingNoteOffs.test(key))
                continue;
            // Turns the bit back into a message: key 316 gives status 0x82 and note 60. Sent at
            // frame 0 and ahead of the block's own events, the release cannot cut off a note that
            // the block starts again.
            const uint8_t data[3] = {uint8_t(0x80 | (key / 128)), uint8_t(key % 128), 0};
            add(data, 3, 0);
        }
        for (size_t channel = 0; channel < 16 && count < kMaxEvents; ++channel)
        {
            if (!m_pendingSustainOffs.test(channel))
                continue;
            const uint8_t data[3] = {uint8_t(0xB0 | channel), 64, 0};
            add(data, 3, 0);
        }
        m_pendingNoteOffs.reset();
        m_pendingSustainOffs.reset();
    }
    // Then the channel-mode messages of those blocks, in their order.
    m_keptModes.Release([&](uint8_t status, uint8_t controller, uint8_t value) {
        const uint8_t data[3] = {status, controller, value};
        if (count < kMaxEvents)
            add(data, 3, 0);
    });
    if (block.midiInput)
    {
        const int32_t available = block.midiInput->GetCount();
        for (int32_t i = 0; i < available && count < kMaxEvents; ++i)
        {
            const MIDI::IConstMIDIEvent& event = block.midiInput->Get(i);
            const double stamp = event.GetTimeStamp();
            // Limited before the cast, as converting a double outside the int32_t range is
            // undefined. Negative stamps become 0, and fractions are dropped: 12.9 is frame 12.
            const int32_t frame = stamp >= double(INT32_MAX) ? INT32_MAX : (stamp > 0.0 ? int32_t(stamp) : 0);
            add(event.GetData(), std::min(event.GetSize(), 4), frame);
        }
    }
    return count;
}

void CVSTAudioProcessor::Silence(const DSP::CProcessBlock& block, int32_t offset, int32_t frames)
{
    if (!block.outputs || frames < 1)
        return;
    for (int32_t j = 0; j < block.outputs->GetCount(); ++j)
    {
        DSP::IAudioStream& stream = block.outputs->Get(j);
        // The silent flag covers a stream as a whole, so it is set only when the range is the
        // entire block. For a single slice the samples are zeroed instead, which leaves the slices
        // already processed audible.
        if (offset == 0 && frames >= block.framesCount)
            stream.SetSilent(true);
        else if (float* data = stream.GetData(); data && stream.GetStride() > 0)
            DSP::ZeroSamples(data + ptrdiff_t(offset) * stream.GetStride(), stream.GetStride(), frames);
    }
}

// Prepares one pointer per channel and calls the plug-in for a single slice. frames must not
// exceed m_scratchLength, the size of the scratch and spare buffers; Process cuts its slices
// accordingly.
void CVSTAudioProcessor::ProcessSlice(const DSP::CProcessBlock& block, int32_t offset, int32_t frames)
{
    // The plug-in is called only with a slot for every channel it has now (it may have changed them in this
    // block: with the events, in an earlier slice, from another thread).
    if (!m_effect->processReplacing || m_effect->numInputs > kMaxChannels || m_effect->numOutputs > kMaxChannels)
    {
        Silence(block, offset, frames);
        return;
    }
    const int32_t blockInputs = block.inputs ? block.inputs->GetCount() : 0;
    const int32_t blockOutputs = block.outputs ? block.outputs->GetCount() : 0;
    for (int32_t c = 0; c < m_allocatedInputs; ++c)
    {
        float* scratch = m_inputScratch[size_t(c)].data();
        // Contiguous streams with sound are handed over in place, without a copy. Silent or
        // strided ones go through the scratch channel. Where the block has a single input it feeds
        // the plug-in's remaining inputs too, so a mono track reaches both sides of a stereo
        // plug-in; other inputs without a stream get silence.
        if (c < blockInputs)
        {
            const DSP::IAudioStream& stream = block.inputs->Get(c);
            const float* data = stream.GetConstData();
            if (data && stream.GetStride() == 1 && !stream.IsSilent())
            {
                m_inputPointers[size_t(c)] = const_cast<float*>(data) + offset;
                continue;
            }
            CopyIn(stream, offset, frames, scratch);
        }
        else if (blockInputs == 1)
            CopyIn(block.inputs->Get(0), offset, frames, scratch);
        else
            std::fill(scratch, scratch + frames, 0.0f);
        m_inputPointers[size_t(c)] = scratch;
    }
    // Inputs taken since the set-up read silence (the plug-in may have written into what it read before).
    if (m_effect->numInputs > m_allocatedInputs)
        std::fill(m_spareInput.begin(), m_spareInput.begin() + frames, 0.0f);
    for (int32_t j = 0; j < m_allocatedOutputs; ++j)
    {
        m_outputPointers[size_t(j)] = m_outputScratch[size_t(j)].data();
        if (j < blockOutputs)
        {
            DSP::IAudioStream& stream = block.outputs->Get(j);
            // Contiguous outputs are written by the plug-in directly; the rest land in the scratch
            // channel and are copied out after the call.
            if (stream.GetStride() == 1)
                if (float* data = stream.GetData())
                    m_outputPointers[size_t(j)] = data + offset;
        }
    }
    // A plug-in that throws is silent from here on (the guard refuses it).
    if (!m_calls.ProcessReplacing(m_inputPointers.data(), m_outputPointers.data(), frames))
    {
        // The call may have stopped halfway and left some outputs partly written, so the slice is
        // silenced on all of them.
        Silence(block, offset, frames);
        return;
    }
    const int32_t copied = std::min(blockOutputs, m_currentConfig.GetOutputInfos().GetCount());
    for (int32_t j = 0; j < copied && j < m_allocatedOutputs; ++j)
    {
        DSP::IAudioStream& stream = block.outputs->Get(j);
        // The pointer tells where the plug-in wrote. Copying the scratch over a stream that was
        // written directly would replace its sound with old samples.
        if (stream.GetStride() != 1 || m_outputPointers[size_t(j)] == m_outputScratch[size_t(j)].data())
            CopyOut(m_outputScratch[size_t(j)].data(), offset, frames, stream);
    }
}

// Runs on the audio thread. Each way out from the point where m_currentMidiOutput is set has to go
// through endBlock, and a new early return needs it too.
void CVSTAudioProcessor::Process(const DSP::CProcessBlock& block)
{
    struct CProcessingScope
    {
        // The former value is restored instead of nullptr, so that a processor run from inside
        // another's Process on the same thread leaves the outer one's mark in place.
        explicit CProcessingScope(const void* processor) : saved(t_processing) { t_processing = processor; }
        ~CProcessingScope() { t_processing = saved; }
        const void* saved;
    } processing(this);

    if (m_wantsTimeInfo)
        RefreshTimeInfo(block.transport);

    {
        Core::CAutoLock lock(m_midiLock);
        m_currentMidiOutput = block.midiOutput;
        // MIDI the plug-in sent between blocks, or during blocks without an output, is delivered
        // first and therefore precedes what it sends in this one.
        if (block.midiOutput && m_midiBuffer.GetCount() > 0)
        {
            block.midiOutput->SendMIDIEvents(m_midiBuffer.GetConstEvents());
            m_midiBuffer.Clear();
        }
    }
    // The output belongs to the caller's block. Once it is withdrawn, events the plug-in sends
    // from other threads go to the buffer and not through a pointer that may no longer be valid.
    auto endBlock = [this] {
        Core::CAutoLock lock(m_midiLock);
        m_currentMidiOutput = nullptr;
    };

    // The set-up is the configuring thread's while it changes: the block then passes in silence, the
    // plug-in not called and the releases it is owed kept.
    if (!m_setupLock.TryLock())
    {
        Silence(block, 0, block.framesCount);
        TrackBypassed(block);
        endBlock();
        return;
    }
    // Takes over the lock that TryLock has already won, and releases it on every return below.
    struct CSetUpHeld
    {
        explicit CSetUpHeld(System::CCriticalSection& section) : lock(section) {}
        ~CSetUpHeld() { lock.Unlock(); }
        System::CCriticalSection& lock;
    } held(m_setupLock);

    // Pins changed since the set-up keep the channels set up until the configuring thread follows them.
    if (DeclaredInputs() != m_allocatedInputs || DeclaredOutputs() != m_allocatedOutputs)
        m_setUpOwed = true;
    // Re-read for each block, as the plug-in may change these fields at any time. Above
    // kMaxChannels the pointer arrays would have too few slots for it.
    const bool callable = m_effect->processReplacing != nullptr && m_effect->numInputs <= kMaxChannels &&
                          m_effect->numOutputs <= kMaxChannels;
    // A refused plug-in (it threw) falls silent.
    if (m_calls.IsRefused())
    {
        Silence(block, 0, block.framesCount);
        endBlock();
        return;
    }

    if (!m_canBypass)
    {
        // Limited to the room prepared, because the line cannot grow on this thread. A larger
        // latency gets its full delay once the configuring thread has made the room.
        m_delayLine.SetDelay(std::min(GetLatency(), m_delayLine.GetMaxDelay()));
        if (m_bypassed || !callable)
        {
            m_delayLine.Process(block);
            TrackBypassed(block);
            endBlock();
            return;
        }
        // The line also takes in the blocks the plug-in processes, so that it already holds the
        // preceding input when the bypass begins. This comes before the plug-in runs, which may
        // overwrite the input where both share memory.
        m_delayLine.Feed(block);
    }
    else if (!callable)
    {
        Silence(block, 0, block.framesCount);
        TrackBypassed(block);
        endBlock();
        return;
    }

    const int32_t eventCount = FillEvents(block);
    const int32_t frames = block.framesCount > 0 ? block.framesCount : 0;
    // Both limits count: the plug-in was promised blocks no longer than GetBlockSize, and the
    // buffers hold m_scratchLength. With buffers of 1024 and a block size since declared as 4096,
    // the slices are 1024 long.
    const int32_t sliceLength = std::max(1, std::min(GetBlockSize(), m_scratchLength));
    // A block without frames still makes one pass when events are waiting, so that they reach the
    // plug-in; the pass then ends at the break.
    for (int32_t offset = 0; offset < frames || (offset == 0 && eventCount > 0 && frames == 0); offset += sliceLength)
    {
        const int32_t length = std::min(sliceLength, frames - offset);
        const bool first = offset == 0;
        const bool last = offset + length >= frames;
        int32_t sent = 0;
        for (int32_t i = 0; i < eventCount; ++i)
        {
            const int32_t frame = m_eventFrames[size_t(i)];
            // Each event falls into exactly one slice. With 1000 frames in slices of 512, frame
            // 600 belongs to the second. The last slice also takes events stamped beyond the
            // block's end, so none is dropped.
            if ((frame >= offset || first) && (frame < offset + length || last))
            {
                VstMidiEvent& record = m_midiEvents[size_t(i)];
                // Frames are counted from the slice's start: frame 600 becomes 88 in the slice
                // from 512. An event stamped 1200 is held to that slice's last frame, 487, and an
                // empty block gives 0.
                record.deltaFrames = std::clamp(frame - offset, 0, std::max(length - 1, 0));
                VstEventSlots(m_events)[sent++] = reinterpret_cast<VstEvent*>(&record);
            }
        }
        if (sent > 0)
        {
            m_events->numEvents = sent;
            // The events go before the slice's audio, since VST 2 applies them to the
            // processReplacing call that follows.
            m_calls.Dispatch(effProcessEvents, 0, 0, m_events);
        }
        if (length > 0)
            ProcessSlice(block, offset, length);
        if (length <= 0)
            break;
    }
    endBlock();
}

}  // namespace Tarsk::Audio::VSTHost
