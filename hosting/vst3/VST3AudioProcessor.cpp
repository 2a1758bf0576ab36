/*
 * Runs a hosted VST 3 plug-in as an audio processor: it finds the bus layouts the plug-in accepts,
 * sets one up, and turns the host's blocks into process calls. The constructor fills m_processInfo
 * and m_records, which share their indices, and Initialize picks one record and activates the
 * plug-in, after which Process may run. Parameter changes reach the plug-in by comparing the
 * mirror values of m_params with m_lastSent. Values the plug-in reports go back through atomics to
 * a timer. m_lock guards the interfaces, and its value tells whether the host is processing; while
 * it is not, OnTimer delivers the changes.
 */
#include "hosting/vst3/VST3AudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "core/Lock.h"
#include "dsp/IOConfigurationMatching.h"
#include "dsp/TransportInfo.h"
#include "hosting/HostedPluginFailure.h"
#include "hosting/HostedPluginLimits.h"
#include "hosting/HostedText.h"
#include "plugin/MIDIEvent.h"

namespace Tarsk::Audio::VST3Host
{
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// The sustain pedal and local control, of the controllers a plug-in maps to its parameters.
constexpr int32_t kSustainController = 64;
constexpr int32_t kLocalControlController = 122;

int64 MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds are widened before the multiplication, so the product is formed in 64 bits: 12 s
    // and 5 ns give 12000000005.
    return int64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Each set bit of an arrangement is one speaker, so 0x3F, with six bits set, has 6 channels.
int32_t ChannelsOf(SpeakerArrangement arrangement) { return __builtin_popcountll(arrangement); }

uint8_t ToMIDIByte(double value)
{
    // Rounds to the nearest step: 0.5 gives 63.5 + 0.5 = 64. The clamp then holds values outside 0
    // to 1 to the range of a data byte.
    const double scaled = std::floor(value * 127.0 + 0.5);
    return static_cast<uint8_t>(std::clamp(scaled, 0.0, 127.0));
}

// Takes the pointer by reference and clears it after the release, so a second call does nothing.
// If release throws, the pointer stays set; Close clears it afterwards.
template <class T>
void ReleaseInterface(T*& object)
{
    if (object)
    {
        object->release();
        object = nullptr;
    }
}
}  // namespace

// For 0 to 64 channels the mask has exactly that many bits set. Initialize relies on this when it
// gets the channel counts back from the arrangements with ChannelsOf, so a new case must keep it.
SpeakerArrangement CVST3AudioProcessor::DefaultArrangement(int32_t channels)
{
    switch (channels)
    {
    case 0: return 0;
    case 1: return 0x80000;
    case 2: return 0x3;
    case 3: return 0x7;
    case 4: return 0x107;
    case 5: return 0x37;
    case 6: return 0x3F;
    case 7: return 0x13F;
    case 8: return 0xFF;
    case 9: return 0x2D037;
    case 10: return 0x2D03F;
    case 11: return 0x2D83F;
    case 12: return 0x2F83F;
    case 13: return 0x2FE37;
    case 14: return 0x2FE3F;
    case 24: return 0x7307FFFF;
    // Sets the lowest bits, for example 0xFFFF for 16 channels. Shifting a 64-bit value by 64 is
    // undefined, so 64 channels take the all-ones mask instead, as do counts out of range.
    default: return channels < 0 || channels >= 64 ? ~SpeakerArrangement(0) : (SpeakerArrangement(1) << channels) - 1;
    }
}

// Uses the guard it is given, or makes one of its own. m_guard and m_params are initialized from
// members before them, and since members are initialized in the order the class declares them,
// that order must stay m_ownGuard, m_guard, m_params. Each interface passed in gets its own
// reference, given back in Close.
CVST3AudioProcessor::CVST3AudioProcessor(Vst::IAudioProcessor* processor, IComponent* component,
                                         IEditController* controller, bool startTimer,
                                         PluginHost::CHostedPluginGuard* guard)
    : m_ownGuard(guard ? nullptr : std::make_unique<PluginHost::CHostedPluginGuard>()),
      m_guard(guard ? guard : m_ownGuard.get()),
      m_params(controller, m_guard),
      m_processor(processor),
      m_controller(controller),
      m_component(component)
{
    if (m_processor)
        m_processor->addRef();
    if (m_component)
        m_component->addRef();
    if (m_controller)
    {
        m_controller->addRef();
        // The mapping is optional: without it AddControllerPoint returns at once and no MIDI
        // controller reaches the plug-in.
        m_controller->queryInterface(IMidiMapping::iid.bytes, reinterpret_cast<void**>(&m_midiMapping));
    }
    m_inputEvents = new EventList(kMaxEvents);
    m_outputEvents = new EventList(kMaxEvents);
    m_inputChanges = new ParameterChanges(m_params.GetControllerParamCount());
    m_outputChanges = new ParameterChanges(m_params.GetControllerParamCount());
    try
    {
        Construct(startTimer);
    }
    catch (...)
    {
        // A plug-in that throws while it is discovered leaves nothing of ours behind; the caller hears of it.
        Close();
        // The destructor does not run for an object whose constructor throws, so its three steps
        // are done here, in the same order.
        ReleaseLists();
        m_loopHolder.Release();
        throw;
    }
}

// The part of construction that calls into the plug-in and may throw; the constructor cleans up if
// it does. The timers are started last, because their callbacks may run on the message loop's
// thread as soon as they are added and use everything set up before.
void CVST3AudioProcessor::Construct(bool startTimer)
{
    DiscoverConfigurations();

    if (m_controller)
    {
        const int32 count = m_params.GetControllerParamCount();
        PluginHost::THostedRecord<ParameterInfo> answer;
        for (int32 i = 0; i < count; ++i)
        {
            // Cleared before each question, so that nothing of the previous parameter's answer is
            // taken for this one's.
            answer.Clear();
            if (m_controller->getParameterInfo(i, answer.Get()) != kResultOk)
                continue;
            const ParameterInfo& info = answer.Get();
            if (info.flags & ParameterInfo::kIsBypass)
            {
                m_bypassParam = i;
                break;
            }
            if (info.flags & ParameterInfo::kIsProgramChange)
            {
                m_programParam = i;
                break;
            }
        }
    }
    // Starting from the current mirror values means the first AddChangedValues sends only what
    // changed since construction, not every parameter.
    m_lastSent.resize(static_cast<size_t>(m_params.GetControllerParamCount()));
    for (int32_t i = 0; i < m_params.GetControllerParamCount(); ++i)
        m_lastSent[i] = m_params.GetMirrorValue(i);
    const size_t controllerParams = static_cast<size_t>(m_params.GetControllerParamCount());
    // One value and one flag for each controller parameter, handed from KeepOutputValues to
    // DeliverOutputValues without a lock. The value is stored before its flag is raised, and the
    // flag is taken before the value is read.
    m_outputValues = std::make_unique<std::atomic<double>[]>(controllerParams);
    m_outputPending = std::make_unique<std::atomic<bool>[]>(controllerParams);
    for (size_t i = 0; i < controllerParams; ++i)
    {
        // Relaxed stores are enough here, as no timer has been started yet.
        m_outputValues[i].store(0.0, std::memory_order_relaxed);
        m_outputPending[i].store(false, std::memory_order_relaxed);
    }

    if (startTimer)
    {
        // Without a message loop no timer runs: changes then reach the plug-in only through
        // Process, and its output values are not passed to the controller.
        if (System::CMessageLoopThread* loop = m_loopHolder.Acquire())
        {
            m_timerCommand = std::make_unique<Core::TCommand<CVST3AudioProcessor>>(this, &CVST3AudioProcessor::OnTimer);
            loop->AddTimer(kTimerPeriodMs, m_timerCommand.get());
            m_outputCommand =
                std::make_unique<Core::TCommand<CVST3AudioProcessor>>(this, &CVST3AudioProcessor::DeliverOutputValues);
            loop->AddTimer(kOutputPeriodMs, m_outputCommand.get());
        }
    }
}

// Close comes first, since the timers it removes use the lists, and the loop holder is released
// last because Close still asks it for the loop.
CVST3AudioProcessor::~CVST3AudioProcessor()
{
    Close();
    ReleaseLists();
    m_loopHolder.Release();
}

// The pointers stay set afterwards, so this must run only once for an object: from the destructor,
// or from the constructor's handler when construction fails.
void CVST3AudioProcessor::ReleaseLists()
{
    m_inputEvents->release();
    m_outputEvents->release();
    m_inputChanges->release();
    m_outputChanges->release();
}

// Takes the timers off before it locks, so that no new tick starts while the interfaces go.
// Afterwards m_processor is null, which makes Process, OnTimer and Initialize return early.
void CVST3AudioProcessor::Close()
{
    if (m_timerCommand)
    {
        if (System::CMessageLoopThread* loop = m_loopHolder.Acquire())
            loop->RemoveTimer(m_timerCommand.get(), false);
        m_timerCommand.reset();
    }
    if (m_outputCommand)
    {
        if (System::CMessageLoopThread* loop = m_loopHolder.Acquire())
            loop->RemoveTimer(m_outputCommand.get(), false);
        m_outputCommand.reset();
    }
    // Waits for a block in progress, so that no interface is released while Process uses it.
    Core::CAutoLock lock(m_lock);
    // Each part is let go even when the plug-in throws from an earlier one, or was refused.
    m_guard->RunToRelease("release", [this] { m_params.Detach(); });
    m_guard->RunToRelease("release", [this] { ReleaseInterface(m_processor); });
    m_guard->RunToRelease("release", [this] { ReleaseInterface(m_component); });
    m_guard->RunToRelease("release", [this] { ReleaseInterface(m_midiMapping); });
    m_guard->RunToRelease("release", [this] { ReleaseInterface(m_controller); });
    // A release that threw skipped the reset in ReleaseInterface. Clearing the pointers here keeps
    // a later call from using or releasing them again.
    m_processor = nullptr;
    m_component = nullptr;
    m_midiMapping = nullptr;
    m_controller = nullptr;
}

// ---- configurations

namespace
{
// What a bus of the plug-in declares, in words for the user.
std::string Declared(int64_t count, const char* what)
{
    return "The plug-in declares " + std::to_string(count) + " " + what + "; at most " +
           std::to_string(PluginHost::kMaxHostedChannels) + " can be hosted.";
}

// The channels of the first buses of the infos, as a configuration's key, after the two bus counts; the
// caller has held each count to the bounds.
void AddChannelsToKey(const std::vector<BusInfo>& infos, int32_t buses, std::vector<int32_t>& key)
{
    for (int32_t i = 0; i < buses; ++i)
        key.push_back(infos[size_t(i)].channelCount);
}

// Callers have already checked the channel counts against the bounds, so the sum cannot overflow.
int32_t SumChannels(const std::vector<BusInfo>& infos, int32_t buses)
{
    int32_t sum = 0;
    for (int32_t i = 0; i < buses; ++i)
        sum += infos[size_t(i)].channelCount;
    return sum;
}

// Whether each of the first buses has 0 to 64 channels and they have at most 64 together.
bool WithinChannelBounds(const std::vector<BusInfo>& infos, int32_t buses)
{
    int32_t sum = 0;
    for (int32_t i = 0; i < buses; ++i)
    {
        // Each count is checked before it is added, which keeps a huge or negative value from
        // distorting the sum.
        const int32_t channels = infos[size_t(i)].channelCount;
        if (channels < 0 || channels > PluginHost::kMaxHostedChannels)
            return false;
        sum += channels;
    }
    return sum <= PluginHost::kMaxHostedChannels;
}
}  // namespace

// Reads the bus counts, the buses, the parameter count and the latency once and holds each to its
// limit. On false, m_refusal holds the text for the user and DiscoverConfigurations lists nothing,
// so m_records stays empty and Initialize does nothing.
bool CVST3AudioProcessor::ReadDeclarations(std::vector<BusInfo>& inputs, std::vector<BusInfo>& outputs)
{
    const int32 counts[2] = {m_component->getBusCount(kAudio, kInput), m_component->getBusCount(kAudio, kOutput)};
    for (int32_t side = 0; side < 2; ++side)
    {
        // Checked before the counts are used as vector sizes: a negative one would turn into a
        // huge size.
        if (counts[side] < 0 || counts[side] > PluginHost::kMaxHostedBuses)
        {
            m_refusal = "The plug-in declares " + std::to_string(counts[side]) +
                        (side == 0 ? " audio input buses" : " audio output buses") + "; at most " +
                        std::to_string(PluginHost::kMaxHostedBuses) + " can be hosted.";
            return false;
        }
    }
    m_audioInputBusCount = counts[0];
    m_audioOutputBusCount = counts[1];
    // Event buses are only tested for being present, so a negative count is taken as none instead
    // of refusing the plug-in.
    m_eventInputBusCount = std::max(0, m_component->getBusCount(kEvent, kInput));
    m_eventOutputBusCount = std::max(0, m_component->getBusCount(kEvent, kOutput));
    for (int32_t side = 0; side < 2; ++side)
    {
        std::vector<BusInfo>& infos = side == 0 ? inputs : outputs;
        infos.assign(size_t(counts[side]), BusInfo{});
        int64_t total = 0;
        PluginHost::THostedRecord<BusInfo> answer;
        for (int32_t i = 0; i < counts[side]; ++i)
        {
            // The result of getBusInfo is not looked at, so the record is cleared first: a call
            // that fills in nothing must not repeat the previous bus.
            answer.Clear();
            m_component->getBusInfo(kAudio, side == 0 ? kInput : kOutput, i, answer.Get());
            BusInfo& info = infos[size_t(i)];
            info = answer.Get();
            // Ends the name within its 128 characters, because ListConfiguration converts it as
            // terminated text.
            info.name[127] = 0;
            if (info.channelCount < 0 || info.channelCount > PluginHost::kMaxHostedChannels)
            {
                m_refusal = std::string("The plug-in declares an audio ") + (side == 0 ? "input" : "output") +
                            " bus of " + std::to_string(info.channelCount) + " channels; at most " +
                            std::to_string(PluginHost::kMaxHostedChannels) + " can be hosted.";
                return false;
            }
            total += info.channelCount;
        }
        if (total > PluginHost::kMaxHostedChannels)
        {
            m_refusal = Declared(total, side == 0 ? "audio input channels" : "audio output channels");
            return false;
        }
    }
    if (m_params.GetDeclaredParamCount() > PluginHost::kMaxHostedParameters)
    {
        m_refusal = "The plug-in declares " + std::to_string(m_params.GetDeclaredParamCount()) +
                    " parameters; at most " + std::to_string(PluginHost::kMaxHostedParameters) + " can be hosted.";
        return false;
    }
    const uint32 latency = m_processor->getLatencySamples();
    // Compared as unsigned, so a latency the plug-in meant as -1 arrives as 4294967295 and is
    // refused as too large.
    if (latency > uint32(PluginHost::kMaxHostedLatency))
    {
        m_refusal = "The plug-in declares a latency of " + std::to_string(latency) + " samples; at most " +
                    std::to_string(PluginHost::kMaxHostedLatency) + " can be compensated.";
        return false;
    }
    return true;
}

// True the first time a layout is seen, false for a repeat. The key starts with the bus counts,
// because the channels alone are ambiguous: one stereo input with two stereo outputs gives 1, 2,
// 2, 2, 2, and two inputs with one output gives 2, 1, 2, 2, 2.
bool CVST3AudioProcessor::ClaimConfiguration(const std::vector<BusInfo>& inputs, int32_t inputBuses,
                                             const std::vector<BusInfo>& outputs, int32_t outputBuses)
{
    std::vector<int32_t> key{inputBuses, outputBuses};
    AddChannelsToKey(inputs, inputBuses, key);
    AddChannelsToKey(outputs, outputBuses, key);
    return m_listedConfigurations.insert(std::move(key)).second;
}

// Adds the configuration and its arrangement record together, so that both have the same index.
// Initialize depends on this when it looks up a record by the index of a configuration in the
// process info's list.
void CVST3AudioProcessor::ListConfiguration(const std::vector<BusInfo>& inputs, int32_t inputBuses,
                                            const std::vector<BusInfo>& outputs, int32_t outputBuses,
                                            const char* name, CArrangementRecord record)
{
    std::vector<DSP::CBusInfo> ins, outs;
    // The running first channel of each bus: buses of 2 and 6 channels start at 0 and 2.
    int32_t first = 0;
    for (int32_t i = 0; i < inputBuses; ++i)
    {
        ins.emplace_back(UTF16ToUTF8(inputs[size_t(i)].name).c_str(), first, inputs[size_t(i)].channelCount);
        first += inputs[size_t(i)].channelCount;
    }
    first = 0;
    for (int32_t i = 0; i < outputBuses; ++i)
    {
        outs.emplace_back(UTF16ToUTF8(outputs[size_t(i)].name).c_str(), first, outputs[size_t(i)].channelCount);
        first += outputs[size_t(i)].channelCount;
    }
    const DSP::CIOConfiguration configuration(SumChannels(inputs, inputBuses), SumChannels(outputs, outputBuses),
                                              name, nullptr, nullptr, inputBuses, outputBuses,
                                              ins.empty() ? nullptr : ins.data(), outs.empty() ? nullptr : outs.data());
    // The first call decides the main configuration, so DiscoverConfigurations must list the
    // declared layout before it searches for others.
    if (m_records.empty())
    {
        // The main configuration: the process info's own, and the first of the list.
        m_processInfo = DSP::CProcessInfo(configuration.GetInputsInfo().GetCount(),
                                          configuration.GetOutputsInfo().GetCount());
        m_processInfo.CopyListsFrom(configuration);
    }
    m_discovered.push_back(configuration);
    m_records.push_back(std::move(record));
}

// Lists the layout the plug-in declares as configuration 0, then those found by asking. If an
// interface is missing or the declarations are refused, m_records stays empty.
void CVST3AudioProcessor::DiscoverConfigurations()
{
    if (!m_processor || !m_component)
        return;
    std::vector<BusInfo> inputs, outputs;
    if (!ReadDeclarations(inputs, outputs))
        return;

    // The main configuration and record 0, from the declarations just checked.
    CArrangementRecord main;
    // Index of the last bus active by default, or -1 for none, so that adding 1 gives a bus count.
    // With buses 0 and 2 of three active, the configuration spans 3 buses, while the record still
    // marks bus 1 as inactive.
    int32_t lastActiveIn = -1, lastActiveOut = -1;
    for (int32_t side = 0; side < 2; ++side)
    {
        const std::vector<BusInfo>& infos = side == 0 ? inputs : outputs;
        for (int32_t i = 0; i < int32_t(infos.size()); ++i)
        {
            SpeakerArrangement arrangement = 0;
            // The channels the bus declares are the ones set up: an arrangement that holds another number of
            // speakers gives way to the default one of that number.
            if (m_processor->getBusArrangement(side == 0 ? kInput : kOutput, i, arrangement) != kResultOk ||
                ChannelsOf(arrangement) != infos[size_t(i)].channelCount)
                arrangement = DefaultArrangement(infos[size_t(i)].channelCount);
            const bool active = (infos[size_t(i)].flags & BusInfo::kDefaultActive) != 0;
            if (active)
                (side == 0 ? lastActiveIn : lastActiveOut) = i;
            (side == 0 ? main.inputs : main.outputs).push_back(arrangement);
            (side == 0 ? main.inputActive : main.outputActive).push_back(active);
        }
    }
    // Claimed so that the search does not list the main layout a second time. The result does not
    // matter, as nothing has been claimed before.
    ClaimConfiguration(inputs, lastActiveIn + 1, outputs, lastActiveOut + 1);
    ListConfiguration(inputs, lastActiveIn + 1, outputs, lastActiveOut + 1, "Main", std::move(main));

    SearchConfigurations();
    // Listed in one go: the list moves what it holds each time it grows.
    m_processInfo.ReserveIOConfigurations(int32_t(m_discovered.size()));
    for (const DSP::CIOConfiguration& configuration : m_discovered)
        m_processInfo.AddIOConfiguration(configuration);
    m_discovered.clear();
    m_discovered.shrink_to_fit();
    // Both updates work from the whole list, so they follow the last addition.
    m_processInfo.UpdateChannelsFromConfigurations();
    m_processInfo.UpdateBusesFromConfigurations();
}

// Finds layouts by trying them: each combination of active bus counts and channel counts is put to
// setBusArrangements, and those accepted are listed by AddConfigurations. The plug-in is left with
// whatever it accepted last; Initialize sends the chosen arrangement again.
void CVST3AudioProcessor::SearchConfigurations()
{
    const int32_t nIn = m_audioInputBusCount;
    const int32_t nOut = m_audioOutputBusCount;
    // Bus classes: the first input bus, the other inputs, the first output bus, the other outputs. Each class
    // in use takes 1 to 8 channels; buses past the active ones take none.
    enum
    {
        kFirstIn,
        kOtherIns,
        kFirstOut,
        kOtherOuts,
        kClasses
    };
    // A side that has buses keeps at least its first one in use; a side without buses takes part
    // with 0.
    const int32_t minIn = nIn > 0 ? 1 : 0;
    const int32_t minOut = nOut > 0 ? 1 : 0;
    std::vector<SpeakerArrangement> triedIn(static_cast<size_t>(nIn)), triedOut(static_cast<size_t>(nOut));
    int32_t tries = 0;
    auto full = [&] {
        // Bounds both the calls to the plug-in and the length of the list. The loops test it at
        // each level, so the whole search ends once either limit is reached.
        return tries >= kMaxArrangementTries || int32_t(m_records.size()) >= kMaxConfigurations;
    };
    // Bus counts from the fewest up, so that the small configurations hosts ask for are found whatever the
    // bus counts; each arrangement once: only the classes of active buses vary.
    for (int32_t sum = minIn + minOut; sum <= nIn + nOut && !full(); ++sum)
    {
        for (int32_t j = minIn; j <= nIn && !full(); ++j)
        {
            // Outputs take what the inputs leave of the sum. With 2 inputs and 1 output, sum 2
            // tries 1 and 1; sum 3 skips 1 and 2, which has too many outputs, and tries 2 and 1.
            const int32_t k = sum - j;
            if (k < minOut || k > nOut)
                continue;
            const bool used[kClasses] = {j >= 1, j >= 2, k >= 1, k >= 2};
            // Eight channel counts for each class in use: one input and one output bus give 64
            // candidates, a second input bus makes it 512.
            int32_t candidates = 1;
            for (bool inUse : used)
                if (inUse)
                    candidates *= 8;
            for (int32_t t = 0; t < candidates && !full(); ++t)
            {
                int32_t channels[kClasses] = {0, 0, 0, 0};
                // Reads t as a number in base 8 with one digit for each class in use. With one
                // input and one output bus, t = 9 gives 9 % 8 + 1 = 2 input channels, then 1 % 8 +
                // 1 = 2 output channels.
                int32_t rest = t;
                for (int32_t c = 0; c < kClasses; ++c)
                {
                    if (!used[c])
                        continue;
                    channels[c] = rest % 8 + 1;
                    rest /= 8;
                }
                // Beyond the channels a plug-in may have: not worth asking.
                if (channels[kFirstIn] + (j - 1) * channels[kOtherIns] > PluginHost::kMaxHostedChannels ||
                    channels[kFirstOut] + (k - 1) * channels[kOtherOuts] > PluginHost::kMaxHostedChannels)
                    continue;
                // The call names all of the plug-in's buses, so those beyond the active ones are
                // passed with an empty arrangement.
                for (int32_t i = 0; i < nIn; ++i)
                    triedIn[size_t(i)] = i < j ? DefaultArrangement(channels[i == 0 ? kFirstIn : kOtherIns]) : 0;
                for (int32_t i = 0; i < nOut; ++i)
                    triedOut[size_t(i)] = i < k ? DefaultArrangement(channels[i == 0 ? kFirstOut : kOtherOuts]) : 0;
                // Only arrangements really put to the plug-in count as tries; those skipped for
                // too many channels do not.
                ++tries;
                if (m_processor->setBusArrangements(triedIn.data(), nIn, triedOut.data(), nOut) == kResultOk)
                    AddConfigurations(j, k, triedIn, triedOut);
            }
        }
    }
}

// Lists an accepted arrangement once for each number of leading buses that may be active. If 2
// inputs and 1 output were accepted, this gives 1 in with 1 out and 2 in with 1 out, unless that
// layout is already listed.
void CVST3AudioProcessor::AddConfigurations(int32_t activeInputs, int32_t activeOutputs,
                                            const std::vector<SpeakerArrangement>& inputs,
                                            const std::vector<SpeakerArrangement>& outputs)
{
    // The buses as the accepted arrangement made them, read once; a plug-in that answers beyond the bounds
    // gives no configuration.
    std::vector<BusInfo> ins(static_cast<size_t>(activeInputs)), outs(static_cast<size_t>(activeOutputs));
    PluginHost::THostedRecord<BusInfo> answer;
    for (int32_t i = 0; i < activeInputs + activeOutputs; ++i)
    {
        const bool input = i < activeInputs;
        // Cleared for each bus because the result of the call is not checked and an unfilled
        // answer must not show the previous bus.
        answer.Clear();
        m_component->getBusInfo(kAudio, input ? kInput : kOutput, input ? i : i - activeInputs, answer.Get());
        (input ? ins[size_t(i)] : outs[size_t(i - activeInputs)]) = answer.Get();
    }
    for (BusInfo& info : ins)
        info.name[127] = 0;
    for (BusInfo& info : outs)
        info.name[127] = 0;
    // Checked before the channel counts become keys and sums.
    if (!WithinChannelBounds(ins, activeInputs) || !WithinChannelBounds(outs, activeOutputs))
        return;
    for (int32_t a = m_audioInputBusCount > 0 ? 1 : 0; a <= activeInputs; ++a)
    {
        for (int32_t b = m_audioOutputBusCount > 0 ? 1 : 0; b <= activeOutputs; ++b)
        {
            if (int32_t(m_records.size()) >= kMaxConfigurations)
                return;
            if (!ClaimConfiguration(ins, a, outs, b))
                continue;
            // Keeps the whole accepted arrangement and switches off the buses from a and b on
            // through the active flags alone. Initialize thus repeats a request the plug-in has
            // already accepted.
            CArrangementRecord record;
            for (int32_t i = 0; i < m_audioInputBusCount; ++i)
            {
                record.inputs.push_back(i < activeInputs ? inputs[size_t(i)] : 0);
                record.inputActive.push_back(i < a);
            }
            for (int32_t i = 0; i < m_audioOutputBusCount; ++i)
            {
                record.outputs.push_back(i < activeOutputs ? outputs[size_t(i)] : 0);
                record.outputActive.push_back(i < b);
            }
            ListConfiguration(ins, a, outs, b, "", std::move(record));
        }
    }
}

const DSP::CIOConfiguration& CVST3AudioProcessor::GetCurrentIOConfiguration() const
{
    // Without a configuration chosen by index the process info itself answers, which holds the
    // main layout.
    return m_currentConfiguration ? *m_currentConfiguration : m_processInfo;
}

int32_t CVST3AudioProcessor::GetTailSize() const
{
    if (!m_processor)
        return 0;
    const uint32 tail = m_guard->Ask("IAudioProcessor::getTailSamples", uint32(0),
                                     [this] { return m_processor->getTailSamples(); });
    // An endless tail is reported as -1. Other lengths are held to INT32_MAX, since a larger
    // unsigned value would turn negative in the cast.
    return tail == kInfiniteTail ? -1 : static_cast<int32_t>(std::min<uint32>(tail, INT32_MAX));
}

int32_t CVST3AudioProcessor::GetLatency() const
{
    // The bypass path's histories are as long as the latency: it is compensated up to what a host can use.
    if (!m_processor)
        return 0;
    const uint32 latency = m_guard->Ask("IAudioProcessor::getLatencySamples", uint32(0),
                                        [this] { return m_processor->getLatencySamples(); });
    return static_cast<int32_t>(std::min<uint32>(latency, uint32(PluginHost::kMaxHostedLatency)));
}

// ---- set-up

void CVST3AudioProcessor::Initialize(const DSP::CFilterInitConfig& config, double sampleRate)
{
    // Held throughout, so that no block or timer flush meets buffers that are half set up.
    Core::CAutoLock lock(m_lock);
    m_blockSeen = true;
    // Marks the host as processing, which keeps OnTimer from flushing changes on its own.
    m_lock.SetValue(true);
    // Refused for what it declares, or failed while it ran: nothing to set up.
    if (!m_processor || !m_component || m_records.empty() || HasFailed())
        return;
    // VST 3 wants processing stopped and the component inactive before its set-up or bus
    // arrangements change. The end of this method goes the other way: active first, then
    // processing.
    Stop();
    PluginHost::CHostedPluginGuard& guard = *m_guard;
    guard.Run("IComponent::setActive", [this] { m_component->setActive(false); });

    m_sampleRate = sampleRate;
    m_maxBlockSize = std::max(config.maxBlockSize, 0);
    // The largest number of samples given to the plug-in in one call. ProcessSlices cuts longer
    // blocks to it, and the scratch buffers have this length.
    m_sliceSize = Plugin::IAudioProcessor::GetMaxBlockSize(config);
    ProcessSetup setup{kRealtime, kSample32, m_sliceSize, sampleRate};
    guard.Run("IAudioProcessor::setupProcessing", [&] { m_processor->setupProcessing(setup); });

    m_currentConfiguration = nullptr;
    const CArrangementRecord* record = &m_records[0];
    const auto& list = m_processInfo.GetIOConfigurationsList();
    // An index the host chose selects the configuration and its record together. Otherwise the
    // best match for the process info's channel counts supplies the record, and record 0 remains
    // if there is none.
    if (config.configurationIndex >= 0 && config.configurationIndex < list.GetCount())
    {
        m_currentConfiguration = &list.GetItem(config.configurationIndex);
        record = &m_records[config.configurationIndex];
    }
    else
    {
        const int32_t best = DSP::FindBestIOConfiguration(m_processInfo, m_processInfo.GetInputsInfo().GetCount(),
                                                          m_processInfo.GetOutputsInfo().GetCount(),
                                                          m_audioInputBusCount, m_audioOutputBusCount);
        if (best >= 0 && best < static_cast<int32_t>(m_records.size()))
            record = &m_records[best];
    }
    // Copied because setBusArrangements takes pointers that are not const; the stored record stays
    // as it was for the next set-up.
    std::vector<SpeakerArrangement> inputs = record->inputs, outputs = record->outputs;
    guard.Run("IAudioProcessor::setBusArrangements",
              [&]
              {
                  m_processor->setBusArrangements(inputs.data(), m_audioInputBusCount, outputs.data(),
                                                  m_audioOutputBusCount);
              });

    // Activates the buses of one direction and prepares their buffers, returning the channel count
    // over all of them. Inactive buses are counted too, so that every bus keeps its place in the
    // pointer array.
    auto setUpBuses = [&](BusDirection dir, const std::vector<SpeakerArrangement>& arrangements,
                          const std::vector<uint8_t>& active, int32_t wanted, std::vector<AudioBusBuffers>& buses,
                          std::vector<AudioBusBuffers>& flushBuses, std::vector<float*>& pointers) {
        int32_t total = 0;
        buses.assign(arrangements.size(), AudioBusBuffers());
        flushBuses.assign(arrangements.size(), AudioBusBuffers());
        for (size_t i = 0; i < arrangements.size(); ++i)
        {
            // With a wanted count, a bus may be active only while the buses before it have not
            // reached that count. For three stereo buses and 4 wanted, the totals before them are
            // 0, 2 and 4, so the third is switched off. A negative count leaves the choice to the
            // record.
            const bool state = (wanted < 0 || total < wanted) ? active[i] != 0 : false;
            guard.Run("IComponent::activateBus",
                      [&] { m_component->activateBus(kAudio, dir, static_cast<int32>(i), state); });
            const int32_t channels = ChannelsOf(arrangements[i]);
            buses[i].numChannels = channels;
            flushBuses[i].numChannels = channels;
            total += channels;
        }
        pointers.assign(static_cast<size_t>(total), nullptr);
        return total;
    };
    m_inputChannelCount = setUpBuses(kInput, inputs, record->inputActive, config.inputsCount, m_inputBuses,
                                     m_flushInputBuses, m_inputPointers);
    m_outputChannelCount = setUpBuses(kOutput, outputs, record->outputActive, config.outputsCount, m_outputBuses,
                                      m_flushOutputBuses, m_outputPointers);
    // All buses of a flush share this one array of null pointers, so it is as long as the larger
    // side and covers whichever bus is widest.
    m_nullPointers.assign(static_cast<size_t>(std::max(m_inputChannelCount, m_outputChannelCount)), nullptr);
    // Each bus points at its own part of the pointer array, so buses of 2 and 6 channels begin at
    // entries 0 and 2. ProcessSlices changes the entries only; resizing the array would leave
    // these addresses dangling.
    int32_t first = 0;
    for (auto& bus : m_inputBuses)
    {
        bus.channelBuffers32 = m_inputPointers.data() + first;
        first += bus.numChannels;
    }
    first = 0;
    for (auto& bus : m_outputBuses)
    {
        bus.channelBuffers32 = m_outputPointers.data() + first;
        first += bus.numChannels;
    }
    for (auto& bus : m_flushInputBuses)
        bus.channelBuffers32 = m_nullPointers.data();
    for (auto& bus : m_flushOutputBuses)
        bus.channelBuffers32 = m_nullPointers.data();

    // One buffer per channel index, shared by the input and the output of that index. The plug-in
    // then works in place when both are in use.
    m_scratch.assign(static_cast<size_t>(std::max(m_inputChannelCount, m_outputChannelCount)),
                     std::vector<float>(static_cast<size_t>(m_sliceSize), 0.0f));
    m_dryDelay.Configure(0, std::min(m_inputChannelCount, m_outputChannelCount));

    guard.Run("IComponent::setActive", [this] { m_component->setActive(true); });
    Start();
    // Room for a latency reported later, followed by Process without allocating.
    m_dryDelay.Configure(PluginHost::LatencyRoomFor(GetLatency()), -1);
    // Set last, as Process and OnTimer do nothing before the first set-up is complete.
    m_active = true;
}

void CVST3AudioProcessor::Start()
{
    // The exchange makes repeated calls harmless: setProcessing is called only when the state
    // really changes.
    if (!m_processing.exchange(true) && m_processor)
        m_guard->Run("IAudioProcessor::setProcessing", [this] { m_processor->setProcessing(true); });
}

void CVST3AudioProcessor::Stop()
{
    // Only a plug-in that was started is stopped, so the first Initialize makes no such call.
    if (m_processing.exchange(false) && m_processor)
        m_guard->Run("IAudioProcessor::setProcessing", [this] { m_processor->setProcessing(false); });
}

// ---- processing

bool CVST3AudioProcessor::AddChangedValues()
{
    // Starts from an empty list, so this must come before anything else adds points for the block;
    // AddPendingNoteOffs and ConvertInputEvents add theirs later.
    m_inputChanges->clearQueue();
    bool added = false;
    for (int32_t i = 0; i < m_params.GetControllerParamCount(); ++i)
    {
        const double value = m_params.GetMirrorValue(i);
        // A parameter is sent only when its mirror value differs from the last one sent.
        // KeepOutputValues sets both to the same value, which is why the plug-in's own reports are
        // not sent back here.
        if (value == m_lastSent[i])
            continue;
        m_lastSent[i] = value;
        int32 index = 0;
        if (IParamValueQueue* queue = m_inputChanges->addParameterData(m_params.GetParamID(i), index))
        {
            // Changes made between blocks have no time of their own and apply from the first
            // sample.
            queue->addPoint(0, value, index);
            added = true;
        }
    }
    return added;
}

// VST 3 has no controller events: the plug-in names the parameter for a channel and controller,
// and the value becomes a point for it. Controllers it does not map are dropped, as are all of
// them without an event input.
void CVST3AudioProcessor::AddControllerPoint(int32_t channel, int32_t controller, double value, int32_t offset)
{
    if (!m_midiMapping || m_eventInputBusCount < 1)
        return;
    ParamID id = 0;
    if (m_midiMapping->getMidiControllerAssignment(0, static_cast<int16>(channel), static_cast<CtrlNumber>(controller),
                                                   id) != kResultOk)
        return;
    int32 index = 0;
    if (IParamValueQueue* queue = m_inputChanges->addParameterData(id, index))
        queue->addPoint(offset, value, index);
}

// Translates the MIDI events that fall into one slice, with offsets counted from the slice's
// start. It also records which notes and pedals the plug-in holds, so that they can be released
// after a bypass.
void CVST3AudioProcessor::ConvertInputEvents(const DSP::CProcessBlock& block, int32_t start, int32_t length)
{
    if (!block.midiInput)
        return;
    const int32_t count = std::min(block.midiInput->GetCount(), kMaxEvents);
    for (int32_t i = 0; i < count; ++i)
    {
        const MIDI::IConstMIDIEvent& midi = block.midiInput->Get(i);
        const double time = midi.GetTimeStamp();
        // Each event belongs to one slice: at time 600 it is skipped by the slice from 0 to 511
        // and gets offset 88 in the one starting at 512. The negated test also drops a time that
        // is not a number.
        if (!(time >= start && time < start + length))
            continue;
        const int32_t offset = static_cast<int32_t>(time) - start;
        // MIDI channels are counted from 1 here and from 0 in the plug-in; a message without a
        // valid channel is skipped.
        const int32_t channel = MIDI::GetChannel(midi) - 1;
        if (channel < 0 || channel > 15)
            continue;
        Event e{};
        e.sampleOffset = offset;
        switch (MIDI::GetMessageType(midi))
        {
        case MIDI::kMIDINoteOn:
        case MIDI::kMIDINoteOff:
        {
            const int32_t note = MIDI::GetNoteNumber(midi);
            const int32_t velocity = std::max(0, MIDI::GetVelocity(midi));
            if (note < 0)
                break;
            // A note-on of velocity 0 is a note-off.
            const bool on = MIDI::GetMessageType(midi) == MIDI::kMIDINoteOn && velocity > 0;
            if (on)
            {
                e.type = Event::kNoteOnEvent;
                e.noteOn.channel = static_cast<int16>(channel);
                e.noteOn.pitch = static_cast<int16>(note);
                e.noteOn.velocity = velocity / 127.0f;
                e.noteOn.noteId = -1;
            }
            else
            {
                e.type = Event::kNoteOffEvent;
                e.noteOff.channel = static_cast<int16>(channel);
                e.noteOff.pitch = static_cast<int16>(note);
                e.noteOff.velocity = velocity / 127.0f;
                e.noteOff.noteId = -1;
            }
            // A note counts as held or released only if the list took the event, so the record
            // matches what the plug-in was told.
            if (m_inputEvents->addEvent(e) == kResultOk)
                m_heldNotes[channel][note] = on;
            break;
        }
        case MIDI::kMIDIPolyPressure:
        {
            const int32_t note = MIDI::GetNoteNumber(midi);
            if (note < 0)
                break;
            e.type = Event::kPolyPressureEvent;
            e.polyPressure.channel = static_cast<int16>(channel);
            e.polyPressure.pitch = static_cast<int16>(note);
            e.polyPressure.pressure = std::max(0, MIDI::GetVelocity(midi)) / 127.0f;
            e.polyPressure.noteId = -1;
            m_inputEvents->addEvent(e);
            break;
        }
        case MIDI::kMIDIControlChange:
        {
            const int32_t controller = MIDI::GetControllerNumber(midi);
            if (controller < 0)
                break;
            const int32_t value = std::max(0, MIDI::GetControllerValue(midi));
            AddControllerPoint(channel, controller, value / 127.0, offset);
            // Values from 64 up mean pedal down. The state is kept even when the plug-in maps no
            // parameter to the pedal.
            if (controller == kSustainController)
                m_heldSustain[channel] = value >= 64;
            else if (controller >= PluginHost::CKeptChannelModes::kFirstController)
                EndChannelNotes(channel, controller);
            break;
        }
        case MIDI::kMIDIChannelPressure:
            // Pressure and pitch bend have no controller number in MIDI; VST 3 gives them numbers
            // of their own above 127, so they can use the same mapping.
            AddControllerPoint(channel, kAfterTouch, std::max(0, MIDI::GetChannelPressure(midi)) / 127.0, offset);
            break;
        case MIDI::kMIDIPitchBend:
            // Moves -8192 to 8191 into 0 to just under 1, with the centre position at exactly 0.5.
            AddControllerPoint(channel, kPitchBend, (MIDI::GetPitchBendValue(midi) + 8192) / 16384.0, offset);
            break;
        case MIDI::kMIDIProgramChange:
        {
            const int32_t program = MIDI::GetProgramNumber(midi);
            if (m_programParam < 0 || !m_controller || program < 0)
                break;
            // In place, with room for an overlong text: nothing is allocated here.
            PluginHost::THostedRecord<ParameterInfo> answer;
            if (m_controller->getParameterInfo(m_programParam, answer.Get()) != kResultOk ||
                answer->stepCount <= 0 || program > answer->stepCount)
                break;
            const ParameterInfo& info = answer.Get();
            int32 index = 0;
            // The step count is the highest program number, so program 64 of 127 steps becomes 64
            // / 127, about 0.504. Programs above it were dropped before.
            if (IParamValueQueue* queue = m_inputChanges->addParameterData(info.id, index))
                queue->addPoint(offset, double(program) / info.stepCount, index);
            break;
        }
        default:
            break;
        }
    }
}

// Only updates the record of held notes and pedals; the message itself has gone to the plug-in
// through AddControllerPoint.
void CVST3AudioProcessor::EndChannelNotes(int32_t channel, int32_t controller)
{
    // Every channel-mode message but local control ends the channel's notes; resetting the controllers also
    // lifts its pedal.
    if (controller != kLocalControlController)
        for (bool& held : m_heldNotes[channel])
            held = false;
    if (controller == PluginHost::CKeptChannelModes::kResetAllControllers)
        m_heldSustain[channel] = false;
}

// While bypassed through the dry path the plug-in receives no events. Releases that arrive
// meanwhile are remembered here and sent by AddPendingNoteOffs with the next block it processes;
// otherwise its notes would hang. New notes are not kept.
void CVST3AudioProcessor::KeepNoteOffsWhileBypassed(const DSP::CProcessBlock& block)
{
    if (!block.midiInput)
        return;
    const int32_t count = std::min(block.midiInput->GetCount(), kMaxEvents);
    for (int32_t i = 0; i < count; ++i)
    {
        const MIDI::IConstMIDIEvent& midi = block.midiInput->Get(i);
        const int32_t type = MIDI::GetMessageType(midi);
        const int32_t channel = MIDI::GetChannel(midi) - 1;
        // Three bytes are required because the whole message may be handed to m_keptModes.
        if (type == MIDI::kMIDIControlChange && channel >= 0 && channel <= 15 && midi.GetSize() >= 3)
        {
            const int32_t controller = MIDI::GetControllerNumber(midi);
            if (controller == kSustainController && MIDI::GetControllerValue(midi) < 64 && m_heldSustain[channel])
            {
                m_heldSustain[channel] = false;
                m_pendingSustainOffs[channel] = true;
                m_hasPendingNoteOffs = true;
            }
            else
                m_keptModes.Keep(midi.GetData());
            continue;
        }
        const int32_t note = MIDI::GetNoteNumber(midi);
        if (channel < 0 || channel > 15 || note < 0)
            continue;
        // As in ConvertInputEvents, a note-on of velocity 0 counts as a release.
        const bool off = type == MIDI::kMIDINoteOff || (type == MIDI::kMIDINoteOn && MIDI::GetVelocity(midi) <= 0);
        // Only notes the plug-in was told of need a release. A note that began during the bypass
        // is not marked as held, so its end is ignored.
        if (off && m_heldNotes[channel][note])
        {
            m_pendingNoteOffs[channel][note] = true;
            m_hasPendingNoteOffs = true;
        }
    }
}

// Runs before the first slice's own events are converted, so the late releases are listed ahead of
// new notes at the same offset.
void CVST3AudioProcessor::AddPendingNoteOffs()
{
    // The channel-mode messages come after the releases, in their order.
    auto releaseModes = [this] {
        m_keptModes.Release([this](uint8_t status, uint8_t controller, uint8_t value) {
            AddControllerPoint(status & 0x0F, controller, value / 127.0, 0);
            EndChannelNotes(status & 0x0F, controller);
        });
    };
    // The flag spares the search through 16 channels of 128 notes in blocks where nothing is
    // waiting.
    if (!m_hasPendingNoteOffs)
    {
        releaseModes();
        return;
    }
    m_hasPendingNoteOffs = false;
    for (int16 channel = 0; channel < 16; ++channel)
    {
        for (int16 note = 0; note < 128; ++note)
        {
            if (!m_pendingNoteOffs[channel][note])
                continue;
            m_pendingNoteOffs[channel][note] = false;
            m_heldNotes[channel][note] = false;
            // Zero-initialized, so the release has offset 0 and velocity 0.
            Event e{};
            e.type = Event::kNoteOffEvent;
            e.noteOff.channel = channel;
            e.noteOff.pitch = note;
            e.noteOff.noteId = -1;
            m_inputEvents->addEvent(e);
        }
    }
    for (int32_t channel = 0; channel < 16; ++channel)
    {
        if (!m_pendingSustainOffs[channel])
            continue;
        m_pendingSustainOffs[channel] = false;
        AddControllerPoint(channel, kSustainController, 0.0, 0);
    }
    releaseModes();
}

void CVST3AudioProcessor::SendOutputEvents(const DSP::CProcessBlock& block, int32_t start)
{
    const int32_t count = m_outputEvents->getEventCount();
    // Without a MIDI output nothing is converted, but the lists below are still emptied; otherwise
    // the events would pile up from slice to slice.
    for (int32_t i = 0; block.midiOutput && i < count; ++i)
    {
        const Event& e = *m_outputEvents->getEventByIndex(i);
        uint8_t status;
        int16 channel;
        int16 pitch;
        float value;
        switch (e.type)
        {
        case Event::kNoteOnEvent:
            status = 0x90, channel = e.noteOn.channel, pitch = e.noteOn.pitch, value = e.noteOn.velocity;
            break;
        case Event::kNoteOffEvent:
            status = 0x80, channel = e.noteOff.channel, pitch = e.noteOff.pitch, value = e.noteOff.velocity;
            break;
        case Event::kPolyPressureEvent:
            status = 0xA0, channel = e.polyPressure.channel, pitch = e.polyPressure.pitch,
            value = e.polyPressure.pressure;
            break;
        default:
            // Leaves the switch and goes on with the next event, as the variables above have no
            // values for other types.
            continue;
        }
        // A channel outside 0 to 15 would spill into the status bits, so it becomes the first
        // channel.
        const uint8_t midiChannel = channel >= 0 && channel < 16 ? static_cast<uint8_t>(channel) : 0;
        // Status and channel share a byte: a note-on for channel 2 is 0x92. The time counts from
        // the block's start, so offset 10 in a slice starting at 512 is sent as 522.
        const MIDI::CMIDIEvent midi(static_cast<uint8_t>(status | midiChannel),
                                    static_cast<uint8_t>(std::clamp<int>(pitch, 0, 127)), ToMIDIByte(value),
                                    double(start + e.sampleOffset));
        block.midiOutput->SendMIDIEvent(midi);
    }
    m_outputEvents->clear();
    // Must come before the queue is cleared, since it reads the values from it.
    KeepOutputValues();
    m_outputChanges->clearQueue();
}

void CVST3AudioProcessor::KeepOutputValues()
{
    const int32_t count = m_outputChanges->getParameterCount();
    for (int32_t i = 0; i < count; ++i)
    {
        IParamValueQueue* queue = m_outputChanges->getParameterData(i);
        const int32 points = queue ? queue->getPointCount() : 0;
        if (points < 1)
            continue;
        int32 offset = 0;
        ParamValue value = 0.0;
        // The last point is the value at the end of the call and the only one kept. The range test
        // is written so that it also refuses a value that is not a number.
        if (queue->getPoint(points - 1, offset, value) != kResultOk || !(value >= 0.0 && value <= 1.0))
            continue;
        const int32_t index = m_params.IndexOf(queue->getParameterId());
        if (index < 0 || index >= m_params.GetControllerParamCount())
            continue;
        // The host's side sees the value at once; it is not sent back to the plug-in as an edit.
        m_params.SetMirrorValue(index, value);
        m_lastSent[index] = value;
        // The value is stored first, then its flag, then the common flag. With release order, a
        // timer that sees a flag also sees the value stored before it.
        m_outputValues[index].store(value, std::memory_order_relaxed);
        m_outputPending[index].store(true, std::memory_order_release);
        m_anyOutputPending.store(true, std::memory_order_release);
    }
}

// Runs on the message loop, so that the edit controller is told of output values outside the audio
// thread.
void CVST3AudioProcessor::DeliverOutputValues()
{
    // The common flag is taken before the scan: a value reported during the scan raises it again
    // and is delivered on the next tick at the latest.
    if (!m_anyOutputPending.exchange(false, std::memory_order_acq_rel) || !m_controller || HasFailed())
        return;
    m_guard->Run("IEditController::setParamNormalized",
                 [this]
                 {
                     for (int32_t i = 0; i < m_params.GetControllerParamCount(); ++i)
                     {
                         // Taking the flag before reading the value means a newer report is either
                         // read now or flagged again, so the latest value is not lost.
                         if (!m_outputPending[i].exchange(false, std::memory_order_acq_rel))
                             continue;
                         const ParamID id = m_params.GetParamID(i);
                         m_controller->setParamNormalized(id,
                                                          m_outputValues[i].load(std::memory_order_relaxed));
                         const int32_t automatable = m_params.IndexOfAutomatable(id);
                         // Only automatable parameters have a model object to notify; the others
                         // end with the call to the controller.
                         if (automatable >= 0 && automatable < m_params.GetCount())
                             m_params.GetParam(automatable).OnPluginEdit();
                     }
                 });
}

// Describes the start of the block; AdvanceContext then carries it from slice to slice. Without a
// transport only the sample rate and the system time are given, and the state flags say so.
void CVST3AudioProcessor::BuildContext(const DSP::CProcessBlock& block)
{
    m_context = ProcessContext{};
    m_context.sampleRate = m_sampleRate;
    if (const DSP::ITransportInfo* transport = block.transport)
    {
        m_context.state = ProcessContext::kProjectTimeMusicValid | ProcessContext::kTempoValid |
                          ProcessContext::kBarPositionValid | ProcessContext::kTimeSigValid;
        m_context.projectTimeSamples = transport->GetSamplePosition();
        m_context.tempo = transport->GetTempo();
        m_context.timeSigNumerator = transport->GetTimeSigNumerator();
        m_context.timeSigDenominator = transport->GetTimeSigDenominator();
        m_context.projectTimeMusic = transport->GetPPQPosition();
        m_context.barPositionMusic = transport->GetBarStartPosition();
        if (transport->IsPlaying())
            m_context.state |= ProcessContext::kPlaying;
        if (transport->IsRecording())
            m_context.state |= ProcessContext::kRecording;
        if (transport->IsCycleActive())
        {
            m_context.cycleStartMusic = transport->GetCycleStartPosition();
            m_context.cycleEndMusic = transport->GetCycleEndPosition();
            m_context.state |= ProcessContext::kCycleActive | ProcessContext::kCycleValid;
        }
    }
    m_context.systemTime = MonotonicNanoseconds();
    m_context.state |= ProcessContext::kSystemTimeValid;
}

void CVST3AudioProcessor::AdvanceContext(int32_t frames)
{
    // While the transport stands still the song position does too; only the system time goes on.
    if (m_context.state & (ProcessContext::kPlaying | ProcessContext::kRecording))
    {
        m_context.projectTimeSamples += frames;
        const double quarter = m_context.timeSigDenominator != 0 ? 4.0 / m_context.timeSigDenominator : 1.0;
        if (m_context.sampleRate > 1)
            m_context.projectTimeMusic += frames / m_context.sampleRate * m_context.tempo / 60.0 * quarter;
        const double barLength = m_context.timeSigNumerator * quarter;
        // Moves the bar start up to the last bar reached: in 4/4, from 4 to 8 once the position is
        // 8.1. A bar length of 0 or an infinite position would never end the loop, so both are
        // kept out.
        if (barLength > 0 && std::isfinite(m_context.projectTimeMusic))
            while (m_context.barPositionMusic + barLength <= m_context.projectTimeMusic)
                m_context.barPositionMusic += barLength;
    }
    // Seconds to nanoseconds: 480 frames at 48000 Hz add 10000000.
    if (m_context.sampleRate > 1)
        m_context.systemTime += static_cast<int64>(frames / m_context.sampleRate * 1e9);
}

// Hands over parameter changes without audio, by a process call of 0 samples as VST 3 provides
// for. Callers hold m_lock and have filled m_inputChanges through AddChangedValues. With true, the
// context must have been built already.
void CVST3AudioProcessor::FlushChanges(bool withTransportContext)
{
    if (!withTransportContext)
    {
        m_context = ProcessContext{};
        m_context.sampleRate = m_sampleRate;
        m_context.systemTime = MonotonicNanoseconds();
        m_context.state = ProcessContext::kSystemTimeValid;
    }
    m_inputEvents->clear();
    ProcessData data;
    data.numSamples = 0;
    data.numInputs = m_audioInputBusCount;
    data.numOutputs = m_audioOutputBusCount;
    // The flush buses have their real channel counts but null channels, as no sample is read or
    // written.
    data.inputs = m_flushInputBuses.empty() ? nullptr : m_flushInputBuses.data();
    data.outputs = m_flushOutputBuses.empty() ? nullptr : m_flushOutputBuses.data();
    data.inputParameterChanges = m_inputChanges;
    // Plug-ins report their output values from these calls too, and some insist on the list.
    data.outputParameterChanges = m_outputChanges;
    data.inputEvents = m_inputEvents;
    data.processContext = &m_context;
    m_processor->process(data);
    m_inputChanges->clearQueue();
    KeepOutputValues();
    m_outputChanges->clearQueue();
}

// Feeds the block to the plug-in in pieces of at most m_sliceSize: 1000 frames with slices of 512
// become 512 and 488. The parameter changes found before go with the first piece only.
void CVST3AudioProcessor::ProcessSlices(const DSP::CProcessBlock& block, bool pointsAdded)
{
    const int32_t frames = block.framesCount;
    const int32_t blockInputs = block.inputs ? block.inputs->GetCount() : 0;
    const int32_t blockOutputs = block.outputs ? block.outputs->GetCount() : 0;
    bool changesPending = pointsAdded;
    BuildContext(block);
    // A block of 0 frames still makes one pass, so waiting changes and releases are delivered; the
    // break at the end stops it there.
    for (int32_t start = 0; start < frames || (start == 0 && frames == 0); start += m_sliceSize)
    {
        const int32_t length = std::min(m_sliceSize, frames - start);
        // Inputs: in place when contiguous, otherwise copied into the channel's scratch.
        for (int32_t j = 0; j < m_inputChannelCount; ++j)
        {
            float* scratch = m_scratch[j].data();
            if (j < blockInputs)
            {
                DSP::IAudioStream& stream = block.inputs->Get(j);
                const float* data = stream.GetConstData();
                if (data && stream.GetStride() == 1)
                {
                    // The cast is needed because the plug-in's buffer type has no const pointers.
                    m_inputPointers[j] = const_cast<float*>(data) + start;
                    continue;
                }
                const int32_t stride = stream.GetStride();
                for (int32_t n = 0; n < length; ++n)
                    scratch[n] = data ? data[(start + n) * stride] : 0.0f;
            }
            else if (blockInputs == 1)
            {
                // A block with a single input feeds it to all further inputs of the plug-in.
                DSP::IAudioStream& stream = block.inputs->Get(0);
                const float* data = stream.GetConstData();
                const int32_t stride = stream.GetStride();
                for (int32_t n = 0; n < length; ++n)
                    scratch[n] = data ? data[(start + n) * stride] : 0.0f;
            }
            else
                std::fill(scratch, scratch + length, 0.0f);
            m_inputPointers[j] = scratch;
        }
        for (int32_t k = 0; k < m_outputChannelCount; ++k)
        {
            if (k < blockOutputs)
            {
                DSP::IAudioStream& stream = block.outputs->Get(k);
                if (stream.GetStride() == 1)
                {
                    if (float* data = stream.GetData())
                    {
                        m_outputPointers[k] = data + start;
                        continue;
                    }
                }
            }
            // Used for a channel the block lacks or one whose samples are not contiguous. The
            // plug-in always gets somewhere to write.
            m_outputPointers[k] = m_scratch[k].data();
        }

        if (start == 0)
            AddPendingNoteOffs();
        ConvertInputEvents(block, start, length);
        // Tested after the releases and MIDI were added, as both may have put points into the
        // list.
        changesPending = changesPending || m_inputChanges->getParameterCount() > 0;

        ProcessData data;
        data.numSamples = length;
        data.numInputs = m_audioInputBusCount;
        data.numOutputs = m_audioOutputBusCount;
        data.inputs = m_inputBuses.empty() ? nullptr : m_inputBuses.data();
        data.outputs = m_outputBuses.empty() ? nullptr : m_outputBuses.data();
        // No list at all when nothing changed.
        data.inputParameterChanges = changesPending ? m_inputChanges : nullptr;
        data.outputParameterChanges = m_outputChanges;
        data.inputEvents = m_inputEvents;
        data.outputEvents = m_outputEvents;
        data.processContext = &m_context;
        m_processor->process(data);
        m_inputEvents->clear();
        // Emptied after each call; the points of the first slice would otherwise be applied again
        // in the next.
        m_inputChanges->clearQueue();
        changesPending = false;
        SendOutputEvents(block, start);

        // Outputs that could not be written in place receive their scratch.
        for (int32_t k = 0; k < m_outputChannelCount && k < blockOutputs; ++k)
        {
            DSP::IAudioStream& stream = block.outputs->Get(k);
            // Skips channels the plug-in wrote directly. What remains is copied out with the
            // stream's stride.
            if (m_outputPointers[k] != m_scratch[k].data() || stream.GetStride() == 1)
                continue;
            float* out = stream.GetData();
            const int32_t stride = stream.GetStride();
            if (!out)
                continue;
            for (int32_t n = 0; n < length; ++n)
                out[(start + n) * stride] = m_scratch[k][n];
        }
        AdvanceContext(length);
        if (frames == 0)
            break;
    }
    // Outputs the plug-in does not have.
    for (int32_t k = m_outputChannelCount; k < blockOutputs; ++k)
    {
        DSP::IAudioStream& stream = block.outputs->Get(k);
        float* out = stream.GetData();
        if (!out)
            continue;
        const int32_t stride = stream.GetStride();
        // A mono plug-in is heard on every output of the block; with more channels, the outputs it
        // lacks are silenced.
        if (m_outputChannelCount == 1 && blockOutputs > 0)
        {
            const float* source = block.outputs->Get(0).GetConstData();
            const int32_t sourceStride = block.outputs->Get(0).GetStride();
            for (int32_t n = 0; source && n < frames; ++n)
                out[n * stride] = source[n * sourceStride];
        }
        else
            DSP::ZeroSamples(out, stride, frames);
    }
}

void CVST3AudioProcessor::Process(const DSP::CProcessBlock& block)
{
    Core::CAutoLock lock(m_lock);
    // Set again at the end, so that a tick of OnTimer that falls into a long block does not make
    // the host look idle.
    m_blockSeen = true;
    m_lock.SetValue(true);
    if (!m_processor || !m_active)
        return;
    // A failed plug-in is not called again, and its outputs are zeroed instead of keeping old
    // samples.
    if (HasFailed())
    {
        SilenceOutputs(block);
        return;
    }
    // Nothing above the audio thread would catch what the plug-in throws: the guard refuses it, and it is
    // silent from here on.
    const bool processed =
        m_guard->Run("IAudioProcessor::process",
                     [&]
                     {
                         const bool pointsAdded = AddChangedValues();
                         // A plug-in with a bypass parameter does its own bypass and is processed
                         // as usual. For others the delay line stands in, delayed by the plug-in's
                         // latency so that the timing stays the same.
                         if (m_bypassParam < 0)
                         {
                             // The latency may change while running. It is held to the room
                             // reserved in Initialize, so that nothing is allocated here.
                             m_dryDelay.SetDelay(std::min(GetLatency(), m_dryDelay.GetMaxDelay()));
                             if (m_bypassed)
                             {
                                 m_dryDelay.Process(block);
                                 KeepNoteOffsWhileBypassed(block);
                                 // Parameter changes still reach a bypassed plug-in, so it is up
                                 // to date when the bypass ends.
                                 if (pointsAdded)
                                 {
                                     BuildContext(block);
                                     FlushChanges(true);
                                 }
                                 return;
                             }
                             // The delay line is fed during normal processing as well, so
                             // switching to bypass continues with past input and not with a gap.
                             m_dryDelay.Feed(block);
                         }
                         ProcessSlices(block, pointsAdded);
                     });
    // A call that was broken off may have written part of the outputs, so all of them are zeroed.
    if (!processed)
        SilenceOutputs(block);
    m_blockSeen = true;
}

void CVST3AudioProcessor::SilenceOutputs(const DSP::CProcessBlock& block)
{
    const int32_t outputs = block.outputs ? block.outputs->GetCount() : 0;
    for (int32_t k = 0; k < outputs; ++k)
    {
        DSP::IAudioStream& stream = block.outputs->Get(k);
        if (float* out = stream.GetData())
            DSP::ZeroSamples(out, stream.GetStride(), block.framesCount);
    }
}

// ---- timer

bool CVST3AudioProcessor::IsHostProcessing()
{
    Core::CAutoLock lock(m_lock);
    // Set by Initialize and Process, and cleared by OnTimer once no block has come for
    // kIdleStopMs.
    return m_lock.GetValue();
}

// Has two tasks: to notice that the host has stopped sending blocks, and from then on to deliver
// parameter changes in its place. It only ever tries the lock; when a block is in progress, the
// next tick tries again.
void CVST3AudioProcessor::OnTimer()
{
    if (!m_active)
        return;
    // Taking the flag asks whether a block came since the last tick; one is enough to start the
    // idle count anew.
    if (m_blockSeen.exchange(false))
        m_idleTicks = 0;
    else
    {
        bool processing = false;
        if (m_lock.TryLock())
        {
            processing = m_lock.GetValue();
            m_lock.Unlock();
        }
        if (processing)
        {
            ++m_idleTicks;
            // The time is counted in ticks. If the lock is busy the count is kept, and the next
            // tick tries again.
            if (m_idleTicks * kTimerPeriodMs >= kIdleStopMs && m_lock.TryLock())
            {
                m_idleTicks = 0;
                m_lock.SetValue(false);
                m_lock.Unlock();
            }
        }
        else
            m_idleTicks = 0;
    }
    if (!m_lock.TryLock())
        return;
    // While the host is processing, its blocks carry the changes, and a flush from here would be a
    // second source of process calls.
    if (m_lock.GetValue() || !m_processor || HasFailed())
    {
        m_lock.Unlock();
        return;
    }
    // On the message-loop thread, where nothing above would catch what the plug-in throws.
    m_guard->Run("IAudioProcessor::process",
                 [this]
                 {
                     if (AddChangedValues())
                         FlushChanges(false);
                 });
    m_lock.Unlock();
}

// ---- bypass and values

void CVST3AudioProcessor::SetBypass(bool bypassed)
{
    if (m_bypassParam >= 0 && m_controller && m_bypassParam < m_params.GetCount())
    {
        CVST3HostParamAdapter& param = m_params.GetParam(m_bypassParam);
        const auto& info = param.GetInfo();
        param.SetValue(bypassed ? info.GetMax() : info.GetMin());
    }
    else if (m_bypassParam >= 0 && m_controller)
    {
        // A bypass parameter that is not automatable has no model object: set it directly.
        const ParamID id = m_params.GetParamID(m_bypassParam);
        const double normalized = bypassed ? 1.0 : 0.0;
        // The mirror value is what AddChangedValues compares, so the processor hears of the change
        // with the next block or flush; the call below tells the controller.
        m_params.SetMirrorValue(m_bypassParam, normalized);
        m_guard->Run("IEditController::setParamNormalized",
                     [&] { m_controller->setParamNormalized(id, normalized); });
    }
    // Kept for plug-ins without a bypass parameter too: Process reads it to choose the dry path.
    m_bypassed = bypassed;
}

bool CVST3AudioProcessor::IsBypassed() const
{
    if (m_bypassParam >= 0 && m_controller && !m_guard->IsRefused())
    {
        const ParamID id = m_params.GetParamID(m_bypassParam);
        double value = 0.0;
        // The plug-in may have changed its bypass itself, so the controller is asked. If the call
        // fails, the last known state is returned.
        if (m_guard->Run("IEditController::getParamNormalized",
                         [&] { value = m_controller->getParamNormalized(id); }))
            m_bypassed = value > 0.5;
    }
    return m_bypassed;
}

void CVST3AudioProcessor::SetParamValue(int32_t index, double value)
{
    // Counts among the automatable parameters; an index outside them is ignored.
    if (index >= 0 && index < m_params.GetCount())
        m_params.GetParam(index).SetRawValue(value);
}

}  // namespace Tarsk::Audio::VST3Host
