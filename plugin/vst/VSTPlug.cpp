/*
 * Wraps a plug-in core as a VST effect: host calls arrive here, parameters pass through two sets
 * of adapters, and audio and MIDI pass through one process block. Host parameter indices cover the
 * inputs first, with bypass at 0, and then the outputs. Events from processEvents queue up until
 * processReplacing consumes them and empties the queue. Bypass, tail size and latency changes
 * cross threads through atomic members. The core is set up at construction, on resume and on a new
 * speaker arrangement.
 */
#include "plugin/vst/VSTPlug.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/CompactXml.h"
#include "datamodel/ParamValueToText.h"
#include "plugin/vst/AEffEditor.h"
#include "plugin/vst/VSTPlugRules.h"
#include "plugin/vst/VSTTransportInfo.h"

namespace TarskExt::VSTPlugin
{

using Tarsk::Audio::DSP::CAudioStream;
using Tarsk::Audio::DSP::CAudioStreams;
using Tarsk::Audio::DSP::CFilterInitConfig;
using Tarsk::Audio::DSP::CProcessBlock;
using Tarsk::Audio::DSP::IIOConfiguration;
using Tarsk::Audio::MIDI::CMIDIEvent;

namespace
{

// Host texts of parameters: 23 characters and the terminating zero.
constexpr size_t kParamTextChars = 23;

// Reads the description rather than the core because the base class is constructed, with its
// parameter count, before m_core exists. A description without a processor counts as zero
// parameters.
int32_t InputParamsCount(const Tarsk::Audio::Plugin::AudioPluginDescription& description)
{
    return description.processor ? description.processor->GetInputParamsInfo().GetCount() : 0;
}

int32_t OutputParamsCount(const Tarsk::Audio::Plugin::AudioPluginDescription& description)
{
    return description.processor ? description.processor->GetOutputParamsInfo().GetCount() : 0;
}

}  // namespace

// The extra one in the parameter count is bypass. With 5 processor inputs and 2 outputs the host
// is told 8 parameters: bypass at 0, the inputs at 1 to 5 and the outputs at 6 and 7.
CVSTPlug::CVSTPlug(audioMasterCallback audioMaster,
                   const Tarsk::Audio::Plugin::AudioPluginDescription& description)
    : AudioEffectX(audioMaster, 1, InputParamsCount(description) + 1 + OutputParamsCount(description)),
      m_core(description),
      m_inputStreamsCount(m_core.GetProcessor()->GetProcessInfo().GetInputsInfo().GetCount()),
      m_outputStreamsCount(m_core.GetProcessor()->GetProcessInfo().GetOutputsInfo().GetCount()),
      m_inputStreams(new CAudioStream[size_t(m_inputStreamsCount > 0 ? m_inputStreamsCount : 0)]),
      m_outputStreams(new CAudioStream[size_t(m_outputStreamsCount > 0 ? m_outputStreamsCount : 0)]),
      m_inputAdapters(this, m_core.GetInputParamsInfo(), &m_core.GetMIDIController().GetConstInputSettings(),
                      0),
      m_outputAdapters(this, m_core.GetOutputParamsInfo(),
                       &m_core.GetMIDIController().GetConstOutputSettings(),
                       m_core.GetInputParamsInfo().GetCount()),
      m_midiInput(new CMIDIEvent[kMaxMIDIEvents]),
      m_propertiesChangedCommand(this, &CVSTPlug::OnPropertiesChanged),
      m_latencyTimerCommand(this, &CVSTPlug::OnLatencyTimer)
{
    programsAreChunks();

    m_core.GetChannelCounts(m_hostInputs, m_hostOutputs);
    setNumInputs(m_hostInputs);
    setNumOutputs(m_hostOutputs);
    canProcessReplacing();
    if (m_core.GetProductInfo().GetCategory() == 10)
        isSynth();

    // Nothing reaches the host before it has the effect open (the default preset loads below).
    m_hostNotifier.SetEffect(this);
    // Both sides need the notifier before Connect and Setup, since an adapter without one passes
    // every gesture straight to the host as begin-edit and end-edit.
    m_inputAdapters.SetNotifier(&m_hostNotifier);
    m_outputAdapters.SetNotifier(&m_hostNotifier);
    m_core.Connect(&m_inputAdapters, &m_outputAdapters, nullptr, &m_propertiesChangedCommand);
    m_core.Setup(MakeSetupConfig(true, -1), getSampleRate());

    ReportLatency();
    m_tailSize.store(Processor().GetTailSize());
    m_numPrograms = 1;
    m_effect.numPrograms = 1;
    m_curProgram = 0;
    // The result is kept so that the destructor removes the timer only if it was really added.
    m_latencyTimerRegistered = m_core.GetTimerProvider().AddTimer(kLatencyTimerMs, &m_latencyTimerCommand);
}

CVSTPlug::~CVSTPlug()
{
    // The timer goes first because its command is a member that calls back into this object. The
    // editor is deleted before the core shuts down, and the base class is then left with no
    // pointer to it.
    if (m_latencyTimerRegistered)
        m_core.GetTimerProvider().RemoveTimer(&m_latencyTimerCommand, false);
    delete m_editor;
    setEditor(nullptr);
    m_core.Shutdown();
    m_chunkText.Clear(true);
}

CFilterInitConfig CVSTPlug::MakeSetupConfig(bool loadDefaults, int32_t maxBlockSize) const
{
    // At construction the defaults are loaded and both channel counts are passed as -1. Later
    // setups keep the current values and pass the channel counts agreed with the host, so
    // m_hostInputs and m_hostOutputs must be up to date before this is called.
    CFilterInitConfig config;
    config.applyDefaults = loadDefaults;
    config.maxBlockSize = maxBlockSize;
    config.variationFrames = 1;
    config.configurationIndex = FindIOConfiguration();
    config.inputsCount = loadDefaults ? -1 : m_hostInputs;
    config.outputsCount = loadDefaults ? -1 : m_hostOutputs;
    return config;
}

int32_t CVSTPlug::FindIOConfiguration() const
{
    // The full qualification is needed: the member has the same name as the namespace function and
    // hides it, so an unqualified call would not reach it.
    return TarskExt::VSTPlugin::FindIOConfiguration(Processor().GetProcessInfo(), m_hostInputs,
                                                    m_hostOutputs);
}

void CVSTPlug::ReportLatency()
{
    setInitialDelay(Processor().GetLatency() + GetExtraLatency());
}

void CVSTPlug::CheckLatency()
{
    // Compares with the delay the host was last given, so an unchanged latency costs nothing. The
    // new delay is stored at once, but this also runs at the end of an audio block, so the
    // ioChanged call is left to OnLatencyTimer through the flag.
    const int32_t latency = m_core.GetBypassManager().GetLatency() + GetExtraLatency();
    if (latency != m_effect.initialDelay)
    {
        setInitialDelay(latency);
        m_latencyChanged.exchange(1);
    }
}

// --- Life cycle -------------------------------------------------------------------------------------------

void CVSTPlug::open()
{
    // The answer decides whether a process block gets a transport at all, see processReplacing.
    char question[] = "sendVstTimeInfo";
    m_hostSendsTimeInfo = canHostDo(question);
    // The host has the effect from here on: it hears of parameters after this call returns.
    m_hostNotifier.SetListening(true);
}

void CVSTPlug::ReportPendingAutomation()
{
    // One shared flag spares the walk over the adapters when nothing waits. When it is set, each
    // adapter checks its own pending flag, so only values that really wait are reported.
    if (m_hostNotifier.TakePending())
    {
        m_inputAdapters.ReportPending();
        m_outputAdapters.ReportPending();
    }
    m_hostNotifier.ReportDisplayUpdate();
}

void CVSTPlug::resume()
{
    // Setup comes before the latency report because the block size and sample rate it applies can
    // change the latency. Publishing the outputs here, inside the same begin and end pair as a
    // block, gives the host values before the first block runs.
    m_chunkText.Clear(true);
    m_core.Setup(MakeSetupConfig(false, getBlockSize()), getSampleRate());
    ReportLatency();
    m_core.BeginProcessing();
    PublishOutputsToHost();
    m_core.EndProcessing();
    AudioEffectX::resume();
}

void CVSTPlug::suspend()
{
    // PublishOutputsToHost opens a capture on each output with automation enabled and never closes
    // it, so the captures end here. StopCapture does nothing on an adapter that is not captured.
    for (int32_t i = 0; i < m_outputAdapters.GetAdaptersCount(); ++i)
        m_outputAdapters.GetAdapter(i).StopCapture();
    m_core.Suspend();
}

// --- Block processing
// ---------------------------------------------------------------------------------------

void CVSTPlug::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (sampleFrames < 0)
        return;
    const int32_t frames = sampleFrames;
    m_core.BeginProcessing();
    auto& bypass = m_core.GetBypassManager();
    bypass.SetBypass(m_bypassed.load());

    const IIOConfiguration& configuration = Processor().GetCurrentIOConfiguration();
    int32_t inputsCount = configuration.GetInputsInfo().GetCount();
    int32_t outputsCount = configuration.GetOutputsInfo().GetCount();
    // Never more channels than the streams the wrapper holds or the buffers the host hands over.
    inputsCount = std::min({inputsCount, m_inputStreamsCount, m_effect.numInputs});
    outputsCount = std::min({outputsCount, m_outputStreamsCount, m_effect.numOutputs});
    // Without an input array the block runs as if it had no inputs. It then takes the normal
    // Process path, since the silent path needs at least one input.
    if (!inputs)
        inputsCount = 0;
    bool buffersPresent = outputs != nullptr || outputsCount == 0;
    for (int32_t i = 0; i < inputsCount; ++i)
        buffersPresent = buffersPresent && inputs[i];
    for (int32_t j = 0; outputs && j < outputsCount; ++j)
        buffersPresent = buffersPresent && outputs[j];
    // One missing channel buffer skips the whole block. The core's begin call still needs its
    // matching end, and the queued MIDI is dropped so that it does not sound late in a following
    // block.
    if (!buffersPresent)
    {
        m_core.EndProcessing();
        m_midiInputCount = 0;
        return;
    }

    // The threshold as a host writes it in a float: a sample of 1e-10f counts as silent.
    const double threshold = double(float(kSilenceThreshold));
    // The flag spans all channels: the first sample above the threshold ends the scan of its
    // channel and skips the scan of those after it, while their streams are still attached to the
    // host's buffers.
    bool silent = true;
    for (int32_t i = 0; i < inputsCount; ++i)
    {
        const float* samples = inputs[i];
        for (int32_t k = 0; silent && k < frames; ++k)
            if (std::fabs(double(samples[k])) > threshold)
                silent = false;
        m_inputStreams[size_t(i)].SetBuffer(inputs[i], frames, 0, 1, false);
    }
    for (int32_t j = 0; j < outputsCount; ++j)
    {
        m_outputStreams[size_t(j)].SetBuffer(outputs[j], frames, 0, 1, false);
    }

    const Tarsk::Audio::DSP::IConstFilterPropertiesVariations* variations = m_core.GetInputVariations(frames);
    CAudioStreams inputStreams(m_inputStreams.get(), inputsCount, false);
    CAudioStreams outputStreams(m_outputStreams.get(), outputsCount, false);
    CMIDIQueueView midiInput(m_midiInput.get(), m_midiInputCount);
    CVSTMIDITarget midiOutput(m_midiOutput);
    CVSTTransportInfo transport(*this);
    CProcessBlock block;
    block.inputs = &inputStreams;
    block.outputs = &outputStreams;
    block.framesCount = frames;
    block.variations = variations;
    block.midiInput = &midiInput;
    block.midiOutput = &midiOutput;
    if (m_hostSendsTimeInfo)
        block.transport = &transport;
    // The target writes into this shared list, so it has to be empty before the processor runs;
    // otherwise events from an earlier use would go out again.
    m_midiOutput.Clear();

    // The lock covers the processor's run and is released before PublishOutputsToHost, which takes
    // it again around UpdateOutputs.
    m_core.LockProcessing();
    if (inputsCount > 0 && silent)
        bypass.ProcessSilence(block);
    else
        bypass.Process(block);
    m_core.UnlockProcessing();

    m_core.EndOfBlock(frames);
    if (variations)
        m_core.ApplyPendingInputChanges();
    // Sent and cleared before the outputs are published, because PublishOutputsToHost adds
    // controller messages to the same list and sends the whole of it. Without the clear the host
    // would get the block's events twice.
    if (m_midiOutput.GetCount() > 0)
    {
        sendVstEventsToHost(m_midiOutput.GetEvents());
        m_midiOutput.Clear();
    }
    PublishOutputsToHost();
    // A configuration without outputs leaves the host's output buffers unwritten by the processor,
    // so the input is passed through instead.
    if (Processor().GetCurrentIOConfiguration().GetOutputsInfo().GetCount() == 0)
        CopyInputsToOutputs(inputs, outputs, frames);
    m_tailSize.store(Processor().GetTailSize());
    m_core.EndProcessing();
    m_midiInputCount = 0;
    CheckLatency();
    // Without an editor that the host idles (none, or one the host hides) nothing runs on the host's
    // user-interface thread: values that changed on other threads (MIDI control, a program change) are
    // reported from here, as hosts accept, rather than wait for the editor to be shown again.
    if (!m_hostNotifier.IsEditorIdled())
        ReportPendingAutomation();
}

VstInt32 CVSTPlug::processEvents(VstEvents* events)
{
    if (!events)
        return 1;
    bool controllerSeen = false;
    for (VstInt32 i = 0; i < events->numEvents; ++i)
    {
        const VstEvent* event = VstEventSlots(events)[i];
        if (!event || event->type != kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        uint8_t* data = m_inputScratch.GetData();
        // All four bytes are copied but the size is set to 3, so the fourth is not part of the
        // message. The scratch event is reused for each host event, which avoids building a new
        // one on the audio path.
        for (int b = 0; b < 4; ++b)
            data[b] = uint8_t(midi->midiData[b]);
        m_inputScratch.SetSize(3);
        m_inputScratch.SetTimeStamp(double(midi->deltaFrames));
        // A full queue drops the event for the processor only; it is still offered to the core
        // below as a possible controller.
        if (m_midiInputCount < kMaxMIDIEvents)
            m_midiInput[size_t(m_midiInputCount++)] = m_inputScratch;
        if (m_core.HandleMIDIEvent(m_inputScratch, m_ccScratch))
            controllerSeen = true;
    }
    // Written once after the loop, so of several controller messages in one call the last one
    // handled is what gets shown.
    if (controllerSeen)
        m_core.GetMIDIController().GetLastMessageForWriting().Set(m_ccScratch, true);
    return 1;
}

void CVSTPlug::PublishOutputsToHost()
{
    Tarsk::Audio::DSP::IOutputDataSync& clock = m_core.GetOutputDataSync();
    // Runs on every block, but values are refreshed only when the clock is due. The lock keeps
    // UpdateOutputs apart from the processor's run.
    if (clock.IsDue())
    {
        clock.Reset();
        m_core.LockProcessing();
        Processor().UpdateOutputs();
        m_core.UnlockProcessing();
        const auto& values = Processor().GetOutputParamsValues();
        const int32_t count = m_outputAdapters.GetAdaptersCount();
        for (int32_t i = 0; i < count; ++i)
        {
            CVSTParamAdapter& adapter = m_outputAdapters.GetAdapter(i);
            const double value = i < values.GetCount() ? values.GetValue(i) : 0.0;
            // An output with automation enabled is held in one long capture: the first pass opens
            // it and later calls find it open. Other outputs are written as plain values that
            // never become automation.
            if (adapter.GetSetting() && adapter.GetSetting()->IsAutomationEnabled())
            {
                adapter.StartCapture();
                adapter.SetValue(value);
            }
            else
                adapter.SetOutputValue(value);
            if (m_core.GetOutputMIDICC(i, m_outputScratch) && m_outputScratch.GetSize() > 0)
                m_midiOutput.Add(m_outputScratch.GetData(), m_outputScratch.GetSize(), 3,
                                 m_outputScratch.GetTimeStamp());
        }
        if (m_midiOutput.GetCount() > 0)
            sendVstEventsToHost(m_midiOutput.GetEvents());
        m_midiOutput.Clear();
        m_publicationPending = !m_core.PublishOutputs(false);
    }
    // A false answer from PublishOutputs keeps the flag set, so the publication is tried again
    // here on later blocks without waiting for the clock.
    if (m_publicationPending)
        m_publicationPending = !m_core.PublishOutputs(false);
}

void CVSTPlug::CopyInputsToOutputs(float** inputs, float** outputs, VstInt32 frames)
{
    if (m_hostInputs <= 0 || m_hostOutputs <= 0 || !inputs || !outputs || frames <= 0)
        return;
    const int32_t inputsCount = std::min(m_hostInputs, m_effect.numInputs);
    const int32_t outputsCount = std::min(m_hostOutputs, m_effect.numOutputs);
    for (int32_t i = 0; i < outputsCount; ++i)
    {
        // Outputs beyond the last input repeat that input: with 1 input and 2 outputs both get
        // input 0, and with 2 inputs and 1 output only input 0 is used. A host may process in
        // place, so a channel that is its own source is skipped and memmove allows overlap.
        const float* source = inputs[std::min(i, inputsCount - 1)];
        if (source && outputs[i] && source != outputs[i])
            std::memmove(outputs[i], source, sizeof(float) * size_t(frames));
    }
}

void CVSTPlug::OnPropertiesChanged()
{
    // Run by the core through the command given to Connect. The output values are written with
    // SetOutputValue so that a change of properties is not recorded as automation.
    m_tailSize.store(Processor().GetTailSize());
    CheckLatency();
    const auto& values = Processor().GetOutputParamsValues();
    for (int32_t i = 0; i < m_outputAdapters.GetAdaptersCount(); ++i)
        m_outputAdapters.GetAdapter(i).SetOutputValue(i < values.GetCount() ? values.GetValue(i) : 0.0);
}

void CVSTPlug::OnLatencyTimer()
{
    // Exchanging 1 for 0 takes the request exactly once, so several latency changes between two
    // ticks lead to a single ioChanged call.
    int32_t expected = 1;
    if (m_latencyChanged.compare_exchange_strong(expected, 0))
        ioChanged();
}

// --- Parameters
// -----------------------------------------------------------------------------------------------

void CVSTPlug::setParameter(VstInt32 index, float value)
{
    const int32_t inputs = m_inputAdapters.GetAdaptersCount();
    if (index < 0)
        return;
    if (index < inputs)
    {
        CVSTParamAdapter& adapter = m_inputAdapters.GetAdapter(index);
        adapter.SetFromHost(value);
        // Mirrors the adapter's value into the flag that processReplacing reads at the start of a
        // block. It is read back from the adapter because SetFromHost clamps the value and ignores
        // one that is not a number.
        if (index == 0)
            m_bypassed.store(float(adapter.GetValue()) > 0.5f);
    }
    else if (index - inputs < m_outputAdapters.GetAdaptersCount())
        m_outputAdapters.GetAdapter(index - inputs).SetFromHost(value);
}

float CVSTPlug::getParameter(VstInt32 index)
{
    const CVSTParamAdapter* adapter = nullptr;
    InfoOf(index, &adapter);
    return adapter ? adapter->GetHostValue() : 0.0f;
}

void CVSTPlug::setParameterAutomated(VstInt32 index, float value)
{
    const int32_t inputs = m_inputAdapters.GetAdaptersCount();
    // Adapters call this method for their own writes as well. An output without enabled automation
    // is only stored, so the host does not record it.
    if (index >= inputs && index - inputs < m_outputAdapters.GetAdaptersCount())
    {
        const auto* setting = m_outputAdapters.GetAdapter(index - inputs).GetSetting();
        if (!setting || !setting->IsAutomationEnabled())
        {
            setParameter(index, value);
            return;
        }
    }
    AudioEffectX::setParameterAutomated(index, value);
}

// Maps a host index to its descriptor and adapter. With 6 inputs and 2 outputs, index 7 is output
// 1, while 8 and negative indices give null for both. The adapter pointer is written in every
// case, so callers need to test only one of the two.
const Tarsk::DataModel::Objects::IConstParamInfo* CVSTPlug::InfoOf(VstInt32 index,
                                                                   const CVSTParamAdapter** adapter) const
{
    *adapter = nullptr;
    const int32_t inputs = m_inputAdapters.GetAdaptersCount();
    if (index < 0)
        return nullptr;
    if (index < inputs)
    {
        *adapter = &m_inputAdapters.GetAdapter(index);
        return &m_core.GetInputParamsInfo().Get(index);
    }
    if (index - inputs < m_outputAdapters.GetAdaptersCount())
    {
        *adapter = &m_outputAdapters.GetAdapter(index - inputs);
        return &m_core.GetOutputParamsInfo().Get(index - inputs);
    }
    return nullptr;
}

void CVSTPlug::getParameterName(VstInt32 index, char* text)
{
    const CVSTParamAdapter* adapter = nullptr;
    const auto* info = InfoOf(index, &adapter);
    if (!info)
    {
        CopyVSTText(text, "Unknown", kParamTextChars);
        return;
    }
    if (index < m_inputAdapters.GetAdaptersCount())
    {
        CopyVSTText(text, info->GetName(), kParamTextChars);
        return;
    }
    char name[kParamTextChars + 1];
    // The prefix takes 4 of the 23 characters, so a longer output name is cut to its first 19.
    std::snprintf(name, sizeof(name), "OUT:%s", info->GetName() ? info->GetName() : "");
    CopyVSTText(text, name, kParamTextChars);
}

void CVSTPlug::DisplayAndLabel(VstInt32 index, std::string& display, std::string& label) const
{
    display.clear();
    label.clear();
    if (index == 0)
    {
        display = m_bypassed.load() ? "On" : "Off";
        return;
    }
    const CVSTParamAdapter* adapter = nullptr;
    const auto* info = InfoOf(index, &adapter);
    if (!info)
        return;
    // Stays null when the descriptor has no converter. Otherwise the text belongs to this method,
    // which frees it after the split.
    char* text = nullptr;
    if (adapter && info->GetValueToText())
        info->GetValueToText()->ValueToText(&text, adapter->GetValue());
    std::string multiplier;
    Tarsk::DataModel::Objects::SplitValueText(text, display, multiplier);
    delete[] text;
    const char* unit = info->GetUnit() ? info->GetUnit() : "";
    // The multiplier normally joins the unit: a split into 1.5 and k with the unit Hz gives the
    // display 1.5 and the label kHz. Without a unit it moves to the display, giving 1.5 k and an
    // empty label.
    if (*unit == '\0' && !multiplier.empty())
        display += " " + multiplier;
    else
        label = multiplier + unit;
}

void CVSTPlug::getParameterLabel(VstInt32 index, char* text)
{
    std::string display, label;
    DisplayAndLabel(index, display, label);
    CopyVSTText(text, label.c_str(), kParamTextChars);
}

void CVSTPlug::getParameterDisplay(VstInt32 index, char* text)
{
    std::string display, label;
    DisplayAndLabel(index, display, label);
    CopyVSTText(text, display.c_str(), kParamTextChars);
}

bool CVSTPlug::setBypass(bool onOff)
{
    // Goes through the parameter so that the adapter's value and m_bypassed stay in step.
    setParameter(0, onOff ? 1.0f : 0.0f);
    return true;
}

// --- Program and state
// ----------------------------------------------------------------------------------------

void CVSTPlug::getProgramName(char* name)
{
    CopyVSTText(name, "User Program", kVstMaxProgNameLen);
}

bool CVSTPlug::getProgramNameIndexed(VstInt32, VstInt32, char* text)
{
    CopyVSTText(text, "User Program", kVstMaxProgNameLen);
    return true;
}

bool CVSTPlug::SerializeState(Tarsk::Serialization::IWriteDataStream& stream) const
{
    // Success with nothing written: getChunk then still returns a Preset document, just without
    // state in it.
    if (!m_core.GetOptions().serializeState)
        return true;
    return m_core.Serialize(stream);
}

bool CVSTPlug::DeserializeState(const Tarsk::Serialization::IReadDataStream& stream)
{
    // While notifications are off, the adapters treat writes as restored values: they reach the
    // effect through setParameter, not as automation. They must be on again before the display
    // update, whether or not the read succeeded.
    m_inputAdapters.EnableNotifications(false);
    m_outputAdapters.EnableNotifications(false);
    const bool done = m_core.Deserialize(stream);
    m_inputAdapters.EnableNotifications(true);
    m_outputAdapters.EnableNotifications(true);
    // The host reads the restored values again, from the thread it called on.
    m_hostNotifier.ReportDisplayUpdate();
    return done;
}

VstInt32 CVSTPlug::getChunk(void** data, bool)
{
    // The host receives a pointer into m_chunkText, which keeps ownership. It stays valid until
    // the next getChunk, a resume or the destructor clears the text.
    m_chunkText.Clear(true);
    Tarsk::Serialization::CCompactXmlWriter document("Preset");
    if (SerializeState(document))
    {
        char* text = nullptr;
        if (document.PrintToString(text))
            m_chunkText.Adopt(text);
        else
            delete[] text;
    }
    *data = const_cast<char*>(m_chunkText.GetCString());
    // The size includes the terminating zero, which setChunk takes off again.
    return m_chunkText.GetLength() + 1;
}

VstInt32 CVSTPlug::setChunk(void* data, VstInt32 byteSize, bool)
{
    if (byteSize < 1 || !data)
        return 0;
    // The core refuses text that is not a "Preset" document and then leaves the state untouched.
    m_inputAdapters.EnableNotifications(false);
    m_outputAdapters.EnableNotifications(false);
    // The last byte is taken as the terminating zero and left out: a chunk of 101 bytes is read as
    // 100 characters.
    const bool done = m_core.ReadStateChunk(static_cast<const char*>(data), size_t(byteSize - 1));
    m_inputAdapters.EnableNotifications(true);
    m_outputAdapters.EnableNotifications(true);
    // The host reads the restored values again, from the thread it called on, whether an editor shows
    // them or not.
    m_hostNotifier.ReportDisplayUpdate();
    return done ? 1 : 0;
}

// --- I/O configuration
// ----------------------------------------------------------------------------------------

bool CVSTPlug::getInputProperties(VstInt32 index, VstPinProperties* properties)
{
    return properties &&
           FillPinProperties(Processor().GetProcessInfo(), Processor().GetCurrentIOConfiguration(), true,
                             index, m_inputArrangement, m_hostInputs, *properties);
}

bool CVSTPlug::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    return properties &&
           FillPinProperties(Processor().GetProcessInfo(), Processor().GetCurrentIOConfiguration(), false,
                             index, m_outputArrangement, m_hostOutputs, *properties);
}

bool CVSTPlug::setSpeakerArrangement(VstSpeakerArrangement* pluginInput, VstSpeakerArrangement* pluginOutput)
{
    if (!pluginInput || !pluginOutput)
        return false;
    bool accepted = true;
    m_inputArrangement = pluginInput->type;
    m_outputArrangement = pluginOutput->type;
    const int32_t requestedInputs = std::max(pluginInput->numChannels, 0);
    const int32_t requestedOutputs = std::max(pluginOutput->numChannels, 0);
    // A request is cut to what the effect offers, and negative counts become 0. If the host asks
    // for 6 inputs and the effect has 2, m_hostInputs becomes 2, the arrangement becomes -1 and
    // the answer is false. The core is set up with the cut counts even then.
    m_hostInputs = std::min(m_effect.numInputs, requestedInputs);
    m_hostOutputs = std::min(m_effect.numOutputs, requestedOutputs);
    if (requestedInputs > m_effect.numInputs)
    {
        accepted = false;
        m_inputArrangement = -1;
    }
    if (requestedOutputs > m_effect.numOutputs)
    {
        accepted = false;
        m_outputArrangement = -1;
    }
    m_core.Setup(MakeSetupConfig(false, getBlockSize()), getSampleRate());
    return accepted;
}

// --- Identity
// -------------------------------------------------------------------------------------------------

bool CVSTPlug::getEffectName(char* name)
{
    // The limit is one less than the SDK's length, which leaves room for the terminating zero.
    CopyVSTText(name, m_core.GetProductInfo().GetShortName(), kVstMaxEffectNameLen - 1);
    return true;
}

bool CVSTPlug::getVendorString(char* text)
{
    CopyVSTText(text, m_core.GetProductInfo().GetVendor(), kVstMaxVendorStrLen - 1);
    return true;
}

bool CVSTPlug::getProductString(char* text)
{
    CopyVSTText(text, m_core.GetProductInfo().GetName(), kVstMaxProductStrLen - 1);
    return true;
}

VstInt32 CVSTPlug::getVendorVersion()
{
    // One product per library: computed at the first query and kept for the process.
    static const VstInt32 version = ComputeVendorVersion(m_core.GetProductInfo().GetVersion());
    return version;
}

VstPlugCategory CVSTPlug::getPlugCategory()
{
    return MapPlugCategory(m_core.GetProductInfo().GetCategory());
}

VstInt32 CVSTPlug::canDo(char* text)
{
    // The answer depends on whether an editor exists at the time of the query.
    return AnswerCanDo(text, m_editor != nullptr);
}

VstInt32 CVSTPlug::getGetTailSize()
{
    // Reads the stored copy, refreshed after each processed block and on property changes, so the
    // query does not touch the processor while it may be running.
    return AnswerTailSize(m_tailSize.load());
}

}  // namespace TarskExt::VSTPlugin
