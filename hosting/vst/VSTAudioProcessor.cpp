#include "hosting/vst/VSTAudioProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>

#include "dsp/TransportInfo.h"
#include "hosting/HostedPluginLimits.h"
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
    if (!data || stream.IsSilent())
    {
        std::fill(destination, destination + frames, 0.0f);
        return;
    }
    if (stride == 0)
    {
        std::fill(destination, destination + frames, data[0]);
        return;
    }
    const float* source = data + ptrdiff_t(offset) * stride;
    for (int32_t i = 0; i < frames; ++i)
        destination[i] = source[ptrdiff_t(i) * stride];
}

void CopyOut(const float* source, int32_t offset, int32_t frames, DSP::IAudioStream& stream)
{
    float* data = stream.GetData();
    const int32_t stride = stream.GetStride();
    if (!data || frames < 1)
        return;
    if (stride == 0)
    {
        data[0] = source[frames - 1];
        return;
    }
    float* destination = data + ptrdiff_t(offset) * stride;
    for (int32_t i = 0; i < frames; ++i)
        destination[ptrdiff_t(i) * stride] = source[i];
}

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

}  // namespace

CVSTAudioProcessor::CVSTAudioProcessor(AEffect* effect, audioMasterCallback hostCallback)
    : m_params(effect, hostCallback),
      m_effect(effect),
      m_processInfo(ClampCount(effect->numInputs, kMaxChannels), ClampCount(effect->numOutputs, kMaxChannels))
{
    m_eventsStorage.assign(offsetof(VstEvents, events) + size_t(kMaxEvents) * sizeof(VstEvent*), 0);
    m_events = reinterpret_cast<VstEvents*>(m_eventsStorage.data());
    m_midiEvents.assign(size_t(kMaxEvents), VstMidiEvent{});
    m_eventFrames.assign(size_t(kMaxEvents), 0);
    FinishTimeInfo();

    const int32_t inputs = m_processInfo.GetInputInfos().GetCount();
    const int32_t outputs = m_processInfo.GetOutputInfos().GetCount();
    for (int32_t i = 0; i < inputs + outputs; ++i)
    {
        VstPinProperties pin{};
        const bool isInput = i < inputs;
        const int32_t index = isInput ? i : i - inputs;
        if (!m_effect->dispatcher(m_effect, isInput ? effGetInputProperties : effGetOutputProperties, index, 0, &pin,
                                  0.0f))
            continue;
        pin.label[kVstMaxLabelLen - 1] = 0;
        if (isInput)
            m_processInfo.GetInputInfos().GetItem(index).SetName(pin.label);
        else
            m_processInfo.GetOutputInfos().GetItem(index).SetName(pin.label);
    }
    m_currentConfig = m_processInfo;
    AllocateChannelBuffers();

    m_canBypass = m_effect->dispatcher(m_effect, effCanDo, 0, 0, const_cast<char*>("bypass"), 0.0f) == 1;
    // The capability plug-ins answer is "receiveVstTimeInfo".
    m_wantsTimeInfo =
        m_effect->dispatcher(m_effect, effCanDo, 0, 0, const_cast<char*>("receiveVstTimeInfo"), 0.0f) == 1;
}

CVSTAudioProcessor::~CVSTAudioProcessor() = default;

int32_t CVSTAudioProcessor::GetTailSize() const
{
    const VstIntPtr tail = m_effect->dispatcher(m_effect, effGetTailSize, 0, 0, nullptr, 0.0f);
    if (tail == 0)
        return -1;
    if (tail == 1)
        return 0;
    if (tail < 0 || tail > INT32_MAX)
        return -1;
    return static_cast<int32_t>(tail);
}

int32_t CVSTAudioProcessor::GetLatency() const
{
    return ClampCount(m_effect->initialDelay, kMaxLatency);
}

void CVSTAudioProcessor::SetCreationSettings(double sampleRate, int32_t maxBlockSize)
{
    if (sampleRate > 0.0)
        m_sampleRate = sampleRate;
    if (maxBlockSize > 0)
        m_maxBlockSize = maxBlockSize;
    m_timeInfo.sampleRate = m_sampleRate;
}

void CVSTAudioProcessor::OnLatencyChanged()
{
    if (t_processing != this)
        MakeRoomForLatency();
}

void CVSTAudioProcessor::MakeRoomForLatency()
{
    const int32_t latency = GetLatency();
    if (latency <= m_delayLine.GetMaxDelay())
        return;
    Core::CAutoLock lock(m_delayLock);
    m_delayLine.Grow(RoomFor(latency));
}

int32_t CVSTAudioProcessor::GetBlockSize() const
{
    return m_maxBlockSize > 0 ? m_maxBlockSize : kDefaultMaxBlockSize;
}

void CVSTAudioProcessor::Initialize(const DSP::CFilterInitConfig& config, double sampleRate)
{
    Stop();
    m_sampleRate = sampleRate;
    m_timeInfo.sampleRate = sampleRate;
    m_effect->dispatcher(m_effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    m_maxBlockSize = config.maxBlockSize < 0 ? 0 : config.maxBlockSize;
    m_effect->dispatcher(m_effect, effSetBlockSize, 0, config.maxBlockSize > 0 ? config.maxBlockSize : 1024, nullptr,
                         0.0f);
    m_scratchLength = GetBlockSize();
    for (auto& channel : m_inputScratch)
        channel.resize(size_t(m_scratchLength), 0.0f);
    for (auto& channel : m_outputScratch)
        channel.resize(size_t(m_scratchLength), 0.0f);

    const int32_t pluginInputs = m_processInfo.GetInputInfos().GetCount();
    const int32_t pluginOutputs = m_processInfo.GetOutputInfos().GetCount();
    // A negative count asks for every channel of the plug-in.
    const int32_t inputs = config.inputsCount < 0 ? pluginInputs : std::min(config.inputsCount, pluginInputs);
    const int32_t outputs = config.outputsCount < 0 ? pluginOutputs : std::min(config.outputsCount, pluginOutputs);
    std::vector<uint8_t> inputArrangement = MakeArrangement(inputs);
    std::vector<uint8_t> outputArrangement = MakeArrangement(outputs);
    const VstIntPtr accepted =
        m_effect->dispatcher(m_effect, effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(inputArrangement.data()),
                             outputArrangement.data(), 0.0f);
    if (accepted)
        m_currentConfig = DSP::CIOConfiguration(inputs, outputs, "Main");
    else
        m_currentConfig = m_processInfo;

    Start();
    AllocateChannelBuffers();
}

void CVSTAudioProcessor::Start()
{
    if (m_started)
        return;
    m_started = true;
    m_effect->dispatcher(m_effect, effMainsChanged, 0, 1, nullptr, 0.0f);
}

void CVSTAudioProcessor::Stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_effect->dispatcher(m_effect, effMainsChanged, 0, 0, nullptr, 0.0f);
}

void CVSTAudioProcessor::SetBypass(bool bypassed)
{
    // A latency reported from the audio thread beyond the prepared room gets its room now, before the bypass
    // path is heard.
    if (t_processing != this)
        MakeRoomForLatency();
    if (m_canBypass)
        m_effect->dispatcher(m_effect, effSetBypass, 0, bypassed ? 1 : 0, nullptr, 0.0f);
    m_bypassed = bypassed;
}

void CVSTAudioProcessor::SetParamValue(int32_t index, double value)
{
    if (CVSTHostParamAdapter* param = m_params.GetAdapter(index))
        param->SetRawValue(value);
}

void CVSTAudioProcessor::AllocateChannelBuffers()
{
    const int32_t inputs = ClampCount(m_effect->numInputs, kMaxChannels);
    const int32_t outputs = ClampCount(m_effect->numOutputs, kMaxChannels);
    if (m_scratchLength < 1)
        m_scratchLength = GetBlockSize();
    if (inputs > 0 && inputs != m_allocatedInputs)
    {
        m_inputPointers.assign(size_t(inputs), nullptr);
        m_inputScratch.resize(size_t(inputs));
        m_allocatedInputs = inputs;
    }
    if (outputs > 0 && outputs != m_allocatedOutputs)
    {
        m_outputPointers.assign(size_t(outputs), nullptr);
        m_outputScratch.resize(size_t(outputs));
        m_allocatedOutputs = outputs;
    }
    for (auto& channel : m_inputScratch)
        channel.resize(size_t(m_scratchLength), 0.0f);
    for (auto& channel : m_outputScratch)
        channel.resize(size_t(m_scratchLength), 0.0f);
    Core::CAutoLock lock(m_delayLock);
    m_delayLine.Configure(RoomFor(GetLatency()), std::min(m_allocatedInputs, m_allocatedOutputs));
}

VstTimeInfo* CVSTAudioProcessor::GetTimeInfo()
{
    m_wantsTimeInfo = true;
    return &m_timeInfo;
}

void CVSTAudioProcessor::FinishTimeInfo()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    m_timeInfo.nanoSeconds = double(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    m_timeInfo.flags |= kVstNanosValid;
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
        int32_t flags = info.flags & ~(kVstTransportPlaying | kVstTransportRecording | kVstTransportChanged |
                                       kVstTransportCycleActive | kVstCyclePosValid | kVstSmpteValid);
        flags |= state;
        if (state != m_lastTransportFlags)
            flags |= kVstTransportChanged;
        m_lastTransportFlags = state;
        if (transport->IsCycleActive())
        {
            info.cycleStartPos = transport->GetCycleStartPosition();
            info.cycleEndPos = transport->GetCycleEndPosition();
            flags |= kVstTransportCycleActive | kVstCyclePosValid;
        }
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
        std::memset(&m_timeInfo, 0, sizeof(m_timeInfo));
        m_timeInfo.sampleRate = m_sampleRate;
        m_lastTransportFlags = 0;
    }
    FinishTimeInfo();
}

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
        if (!event || event->type != kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        MIDI::CMIDIEvent converted(uint8_t(midi->midiData[0]), uint8_t(midi->midiData[1]), uint8_t(midi->midiData[2]),
                                   double(midi->deltaFrames));
        converted.GetData()[3] = uint8_t(midi->midiData[3]);
        if (!target->SendMIDIEvent(converted))
            accepted = false;
    }
    return accepted;
}

void CVSTAudioProcessor::TrackSent(const uint8_t* data)
{
    const size_t channel = data[0] & 0x0F;
    if (IsNoteOn(data))
        m_heldNotes.set(channel * 128 + (data[1] & 0x7F));
    else if (IsNoteOff(data))
        m_heldNotes.reset(channel * 128 + (data[1] & 0x7F));
    else if (IsSustain(data))
        m_heldSustain.set(channel, data[2] >= 64);
}

void CVSTAudioProcessor::TrackBypassed(const DSP::CProcessBlock& block)
{
    if (!block.midiInput)
        return;
    const int32_t count = block.midiInput->GetCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const MIDI::IConstMIDIEvent& event = block.midiInput->Get(i);
        if (event.GetSize() < 3)
            continue;
        const uint8_t* data = event.GetData();
        const size_t channel = data[0] & 0x0F;
        if (IsNoteOff(data))
        {
            const size_t key = channel * 128 + (data[1] & 0x7F);
            if (m_heldNotes.test(key))
            {
                m_heldNotes.reset(key);
                m_pendingNoteOffs.set(key);
            }
        }
        else if (IsSustain(data) && data[2] < 64 && m_heldSustain.test(channel))
        {
            m_heldSustain.reset(channel);
            m_pendingSustainOffs.set(channel);
        }
    }
}

int32_t CVSTAudioProcessor::FillEvents(const DSP::CProcessBlock& block)
{
    int32_t count = 0;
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
    if (block.midiInput)
    {
        const int32_t available = block.midiInput->GetCount();
        for (int32_t i = 0; i < available && count < kMaxEvents; ++i)
        {
            const MIDI::IConstMIDIEvent& event = block.midiInput->Get(i);
            const double stamp = event.GetTimeStamp();
            const int32_t frame = stamp >= double(INT32_MAX) ? INT32_MAX : (stamp > 0.0 ? int32_t(stamp) : 0);
            add(event.GetData(), std::min(event.GetSize(), 4), frame);
        }
    }
    return count;
}

void CVSTAudioProcessor::ProcessSlice(const DSP::CProcessBlock& block, int32_t offset, int32_t frames)
{
    const int32_t blockInputs = block.inputs ? block.inputs->GetCount() : 0;
    const int32_t blockOutputs = block.outputs ? block.outputs->GetCount() : 0;
    for (int32_t c = 0; c < m_allocatedInputs; ++c)
    {
        float* scratch = m_inputScratch[size_t(c)].data();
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
    for (int32_t j = 0; j < m_allocatedOutputs; ++j)
    {
        m_outputPointers[size_t(j)] = m_outputScratch[size_t(j)].data();
        if (j < blockOutputs)
        {
            DSP::IAudioStream& stream = block.outputs->Get(j);
            if (stream.GetStride() == 1)
                if (float* data = stream.GetData())
                    m_outputPointers[size_t(j)] = data + offset;
        }
    }
    m_effect->processReplacing(m_effect, m_inputPointers.data(), m_outputPointers.data(), frames);
    const int32_t copied = std::min(blockOutputs, m_currentConfig.GetOutputInfos().GetCount());
    for (int32_t j = 0; j < copied && j < m_allocatedOutputs; ++j)
    {
        DSP::IAudioStream& stream = block.outputs->Get(j);
        if (stream.GetStride() != 1 || m_outputPointers[size_t(j)] == m_outputScratch[size_t(j)].data())
            CopyOut(m_outputScratch[size_t(j)].data(), offset, frames, stream);
    }
}

void CVSTAudioProcessor::Process(const DSP::CProcessBlock& block)
{
    struct CProcessingScope
    {
        explicit CProcessingScope(const void* processor) : saved(t_processing) { t_processing = processor; }
        ~CProcessingScope() { t_processing = saved; }
        const void* saved;
    } processing(this);

    // A plug-in that grew its channels since the last configuration would read and write beyond the
    // prepared arrays: it is not called until it is initialised again.
    const bool channelsFit =
        m_effect->numInputs <= m_allocatedInputs && m_effect->numOutputs <= m_allocatedOutputs &&
        m_effect->processReplacing != nullptr;

    if (m_wantsTimeInfo)
        RefreshTimeInfo(block.transport);

    {
        Core::CAutoLock lock(m_midiLock);
        m_currentMidiOutput = block.midiOutput;
        if (block.midiOutput && m_midiBuffer.GetCount() > 0)
        {
            block.midiOutput->SendMIDIEvents(m_midiBuffer.GetConstEvents());
            m_midiBuffer.Clear();
        }
    }

    if (!m_canBypass)
    {
        // The line is busy only while a configuring thread grows it: the block then passes without it.
        const bool lineTaken = m_delayLock.TryLock();
        if (lineTaken)
            m_delayLine.SetDelay(std::min(GetLatency(), m_delayLine.GetMaxDelay()));
        if (m_bypassed || !channelsFit)
        {
            if (lineTaken)
                m_delayLine.Process(block);
            else if (block.outputs)
                for (int32_t j = 0; j < block.outputs->GetCount(); ++j)
                    block.outputs->Get(j).SetSilent(true);
            if (lineTaken)
                m_delayLock.Unlock();
            TrackBypassed(block);
            Core::CAutoLock lock(m_midiLock);
            m_currentMidiOutput = nullptr;
            return;
        }
        if (lineTaken)
        {
            m_delayLine.Feed(block);
            m_delayLock.Unlock();
        }
    }
    else if (!channelsFit)
    {
        if (block.outputs)
            for (int32_t j = 0; j < block.outputs->GetCount(); ++j)
                block.outputs->Get(j).SetSilent(true);
        Core::CAutoLock lock(m_midiLock);
        m_currentMidiOutput = nullptr;
        return;
    }

    const int32_t eventCount = FillEvents(block);
    const int32_t frames = block.framesCount > 0 ? block.framesCount : 0;
    const int32_t sliceLength = std::max(1, std::min(GetBlockSize(), m_scratchLength));
    for (int32_t offset = 0; offset < frames || (offset == 0 && eventCount > 0 && frames == 0); offset += sliceLength)
    {
        const int32_t length = std::min(sliceLength, frames - offset);
        const bool first = offset == 0;
        const bool last = offset + length >= frames;
        int32_t sent = 0;
        for (int32_t i = 0; i < eventCount; ++i)
        {
            const int32_t frame = m_eventFrames[size_t(i)];
            if ((frame >= offset || first) && (frame < offset + length || last))
            {
                VstMidiEvent& record = m_midiEvents[size_t(i)];
                record.deltaFrames = std::clamp(frame - offset, 0, std::max(length - 1, 0));
                VstEventSlots(m_events)[sent++] = reinterpret_cast<VstEvent*>(&record);
            }
        }
        if (sent > 0)
        {
            m_events->numEvents = sent;
            m_effect->dispatcher(m_effect, effProcessEvents, 0, 0, m_events, 0.0f);
        }
        if (length > 0)
            ProcessSlice(block, offset, length);
        if (length <= 0)
            break;
    }

    Core::CAutoLock lock(m_midiLock);
    m_currentMidiOutput = nullptr;
}

}  // namespace Tarsk::Audio::VSTHost
