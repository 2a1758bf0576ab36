/*
 * Stateless rules that turn plain inputs into the values a VST host expects; nothing is remembered
 * between calls, so they may be called in any order. The private helpers parse one part of a
 * version text, build powers of ten and pick the input or output side of a configuration. The
 * version, category, capability and tail answers stand alone. The channel rules build on one
 * another: zero counts are normalised before a configuration is compared with the host's counts,
 * and a pin is looked up in the current configuration before the wider process information.
 */
#include "plugin/vst/VSTPlugRules.h"

#include <climits>
#include <cstring>
#include <string>

#include "plugin/vst/AudioEffect.h"

namespace TarskExt::VSTPlugin
{

namespace
{

// The decimal value of a version part; digits only, saturating far below any overflow.
int64_t PartValue(const std::string& part)
{
    // Stops at the first character that is no digit, so "12b" gives 12 and an empty part gives 0.
    int64_t value = 0;
    for (char c : part)
    {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        // Tested after each digit, so the product above stays near ten times the cap and cannot
        // overflow 64 bits.
        if (value > 1000000000)
            return 1000000000;
    }
    return value;
}

// Ends at 10^18 at the latest, the last power before a further step would overflow. An exponent of
// zero or less gives 1, so the result can be used as a divisor.
int64_t PowerOfTen(int32_t exponent)
{
    int64_t result = 1;
    for (int32_t i = 0; i < exponent && result < INT64_MAX / 10; ++i)
        result *= 10;
    return result;
}

// The index must exist on the chosen side; FillPinProperties checks it against ChannelCount first.
// Process information is passed here as well as a single configuration.
const char* ChannelName(const Tarsk::Audio::DSP::IIOConfiguration& configuration, bool input, int32_t index)
{
    return input ? configuration.GetInputsInfo().Get(index).GetName()
                 : configuration.GetOutputsInfo().Get(index).GetName();
}

int32_t ChannelCount(const Tarsk::Audio::DSP::IIOConfiguration& configuration, bool input)
{
    return input ? configuration.GetInputsInfo().GetCount() : configuration.GetOutputsInfo().GetCount();
}

}  // namespace

VstInt32 ComputeVendorVersion(const char* versionText)
{
    if (!versionText)
        return 0;
    std::string text(versionText);
    std::string parts[16];
    int32_t count = 0;
    size_t start = 0;
    // At most 16 parts are split off; whatever follows the sixteenth is ignored.
    while (count < 16)
    {
        const size_t dot = text.find('.', start);
        parts[count++] = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // An empty text still yields one empty part from the loop, hence the separate test.
    if (count == 0 || text.empty())
        return 0;
    int64_t result = PartValue(parts[0]) * 1000;
    int64_t weight = 100;
    // Once the weight has been divided down to 0, no further part can add anything, so the loop
    // ends early.
    for (int32_t i = 1; i < count && weight > 0; ++i)
    {
        const std::string& part = parts[i];
        // Leading zeros vanish in the numeric value, so they are counted apart: "05" has one zero
        // and the value 5.
        int32_t zeros = 0;
        while (zeros < int32_t(part.size()) && part[size_t(zeros)] == '0')
            ++zeros;
        const int64_t value = PartValue(part);
        int32_t digits = 1;
        for (int64_t v = value; v >= 10; v /= 10)
            ++digits;
        // The scale moves the part's first digit to the current decimal place. For "1.11" it is
        // 10, which adds 100 * 11 / 10 = 110; for "1.05" it is 10 as well, from the zero, and adds
        // 50.
        const int64_t scale = PowerOfTen(zeros + digits - 1);
        // Multiplying before dividing keeps the lower digits: 100 / 10 * 11 would give the same
        // here, but a weight of 1 would be lost.
        result += weight * value / scale;
        weight = weight / 10 / scale;
    }
    // A large first part exceeds the 32-bit range: "3000000" makes 3000000000, which is cut to
    // INT_MAX.
    return result > INT_MAX ? INT_MAX : VstInt32(result);
}

VstPlugCategory MapPlugCategory(int32_t category)
{
    // The position in the table is the category number, so entries must keep their order. The
    // bound below is taken from the table's size and follows when entries are appended.
    static const VstPlugCategory categories[] = {
        kPlugCategAnalysis, kPlugCategMastering, kPlugCategEffect,  kPlugCategMastering, kPlugCategEffect,
        kPlugCategEffect,   kPlugCategRoomFx,    kPlugCategRoomFx,  kPlugCategEffect,    kPlugCategUnknown,
        kPlugCategSynth,    kPlugCategGenerator, kPlugCategUnknown, kPlugCategUnknown,   kPlugCategUnknown};
    return category >= 0 && category < int32_t(sizeof(categories) / sizeof(categories[0]))
               ? categories[category]
               : kPlugCategUnknown;
}

VstInt32 AnswerCanDo(const char* text, bool hasEditor)
{
    if (!text)
        return 0;
    // Matched exactly, case included; a text found in neither this list nor the test below answers
    // 0.
    static const char* const yes[] = {
        "sizeWindow",       "conformsToWindowRules", "sendVstEvents",      "sendVstMidiEvent",
        "receiveVstEvents", "receiveVstMidiEvent",   "receiveVstTimeInfo", "bypass"};
    for (const char* answer : yes)
        if (std::strcmp(text, answer) == 0)
            return 1;
    // The value has its top bit set, so it is negative as a VstInt32; a caller testing for a
    // positive answer would miss it.
    if (std::strcmp(text, "hasCockosViewAsConfig") == 0)
        return hasEditor ? VstInt32(0xbeef0000u) : 0;
    return 0;
}

VstInt32 AnswerTailSize(int32_t tail)
{
    if (tail == 0)
        return 1;
    if (tail == -1)
        return 0;
    // A tail of 1 also passes through here and reads the same to the host as a tail of 0.
    return tail;
}

void NormalizeChannelCounts(int32_t& inputs, int32_t& outputs)
{
    if (inputs == 0 && outputs == 0)
    {
        inputs = 2;
        outputs = 2;
    }
    else if (inputs == 0)
        inputs = outputs;
    else if (outputs == 0)
        outputs = inputs;
}

int32_t FindIOConfiguration(const Tarsk::Audio::DSP::IProcessInfo& processInfo, int32_t hostInputs,
                            int32_t hostOutputs)
{
    const auto& configurations = processInfo.GetIOConfigurations();
    int32_t best = -1;
    // These hold the surplus of the best candidate so far, not its channel counts.
    int32_t bestInputs = 0, bestOutputs = 0;
    for (int32_t k = 0; k < configurations.GetCount(); ++k)
    {
        int32_t inputs = configurations.Get(k).GetInputsInfo().GetCount();
        int32_t outputs = configurations.Get(k).GetOutputsInfo().GetCount();
        // Works on local copies, so a configuration declaring 0 inputs and 2 outputs competes as 2
        // and 2.
        NormalizeChannelCounts(inputs, outputs);
        const int32_t surplusIn = inputs - hostInputs;
        const int32_t surplusOut = outputs - hostOutputs;
        if (surplusIn < 0 || surplusOut < 0)
            continue;
        // A later candidate must be strictly smaller on both sides to win. For a host with 2 and
        // 2, a 4/4 configuration (surplus 2 and 2) gives way to 2/2 but not to 2/4.
        if (best < 0 || (surplusIn < bestInputs && surplusOut < bestOutputs))
        {
            best = k;
            bestInputs = surplusIn;
            bestOutputs = surplusOut;
        }
    }
    return best;
}

bool FillPinProperties(const Tarsk::Audio::DSP::IProcessInfo& processInfo,
                       const Tarsk::Audio::DSP::IIOConfiguration& current, bool input, int32_t index,
                       int32_t arrangementType, int32_t hostCount, VstPinProperties& pin)
{
    if (index < 0)
        return false;
    if (index < ChannelCount(current, input))
    {
        pin.flags = kVstPinIsActive;
        CopyVSTText(pin.label, ChannelName(current, input, index), kVstMaxLabelLen - 1);
        const auto& buses = input ? current.GetInputBuses() : current.GetOutputBuses();
        // Relies on the buses being ordered by first channel, as the break shows. With a stereo
        // bus at 0 and a mono bus at 2, pin 0 gets the stereo flag, pin 1 only the stereo
        // arrangement, and pin 2 the mono one.
        for (int32_t b = 0; b < buses.GetCount(); ++b)
        {
            const int32_t first = buses.Get(b).GetFirstChannel();
            const int32_t count = buses.Get(b).GetChannelsCount();
            if (first > index)
                break;
            if (count == 2 && first == index)
                pin.flags |= kVstPinIsStereo;
            if (index < first + count)
                pin.arrangementType = count == 2   ? kSpeakerArrStereo
                                      : count == 1 ? kSpeakerArrMono
                                                   : kSpeakerArrUserDefined;
        }
        // The host's arrangement replaces the one derived from the bus, so this must come after
        // the loop.
        if (arrangementType != -1)
        {
            pin.flags |= kVstPinUseSpeaker;
            pin.arrangementType = arrangementType;
        }
        else if (hostCount >= 2 && pin.arrangementType == kSpeakerArrUserDefined)
            pin.flags |= kVstPinIsStereo;
        return true;
    }
    // Reached when the process information has more channels than the current configuration; such
    // a pin has a label but no active flag, and its arrangement is left as the caller set it.
    if (index < ChannelCount(processInfo, input))
    {
        pin.flags = 0;
        CopyVSTText(pin.label, ChannelName(processInfo, input, index), kVstMaxLabelLen - 1);
        return true;
    }
    return false;
}

}  // namespace TarskExt::VSTPlugin
