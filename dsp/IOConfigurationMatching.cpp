/*
 * Selects a supported configuration by comparing channel surpluses first and bus differences
 * second, and answers small questions about the buses of a configuration. FitInitConfig applies
 * the selection to an initialization record, falling back to the process information itself, which
 * serves as the main configuration. Matching counts a side that has channels but no listed bus as
 * one bus, whereas the maximum functions count listed buses only.
 */
#include "dsp/IOConfigurationMatching.h"

#include "dsp/Filter.h"
#include "dsp/ProcessInfo.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

namespace
{

// A side without buses but with channels counts as one bus.
int32_t InputBuses(const IIOConfiguration& configuration)
{
    const int32_t buses = configuration.GetInputBuses().GetCount();
    return buses > 0 ? buses : (configuration.GetInputsInfo().GetCount() > 0 ? 1 : 0);
}

int32_t OutputBuses(const IIOConfiguration& configuration)
{
    const int32_t buses = configuration.GetOutputBuses().GetCount();
    return buses > 0 ? buses : (configuration.GetOutputsInfo().GetCount() > 0 ? 1 : 0);
}

// In 64 bits: counts and wishes come from hosts and stored states.
int64_t Abs(int64_t value) { return value < 0 ? -value : value; }

}  // namespace

// One pass that keeps the best candidate so far together with its four differences (offered minus
// wanted). Any negative wanted channel count, not just -1, stands for the main configuration's own
// count.
int32_t FindBestIOConfiguration(const IProcessInfo& processInfo, int32_t wantedInputs, int32_t wantedOutputs,
                                int32_t wantedInputBuses, int32_t wantedOutputBuses)
{
    const int64_t in = wantedInputs >= 0 ? wantedInputs : processInfo.GetInputsInfo().GetCount();
    const int64_t out = wantedOutputs >= 0 ? wantedOutputs : processInfo.GetOutputsInfo().GetCount();

    int32_t best = -1;
    // The starting bar is the main counts plus the wanted ones, so a candidate with too large a
    // surplus is refused even when it is the only one. With 2 in and 2 out both as main and as
    // wanted counts the bar is 8; an 8 in, 8 out configuration has surplus 12 and the result stays
    // -1.
    int64_t bestIn = processInfo.GetInputsInfo().GetCount() + in;
    int64_t bestOut = processInfo.GetOutputsInfo().GetCount() + out;
    int64_t bestBusIn = int64_t(InputBuses(processInfo)) + wantedInputBuses;
    int64_t bestBusOut = int64_t(OutputBuses(processInfo)) + wantedOutputBuses;

    const Containers::IConstVector<IIOConfiguration>& configurations = processInfo.GetIOConfigurations();
    for (int32_t k = 0; k < configurations.GetCount(); ++k)
    {
        const IIOConfiguration& configuration = configurations.Get(k);
        const int64_t dIn = configuration.GetInputsInfo().GetCount() - in;
        const int64_t dOut = configuration.GetOutputsInfo().GetCount() - out;
        // A wish of 0 forces the difference to 0, so that side affects neither the exact test nor
        // a tie between candidates.
        const int64_t bIn = wantedInputBuses != 0 ? int64_t(InputBuses(configuration)) - wantedInputBuses : 0;
        const int64_t bOut = wantedOutputBuses != 0 ? int64_t(OutputBuses(configuration)) - wantedOutputBuses : 0;

        if (dIn == 0 && dOut == 0 && bIn == 0 && bOut == 0)
            return k;
        // Past this point both channel differences are zero or positive, so the sum is a pure
        // surplus and a shortage on one side cannot be offset by the other.
        if (dIn < 0 || dOut < 0)
            continue;
        const int64_t sum = Abs(dIn) + Abs(dOut);
        const int64_t bestSum = Abs(bestIn) + Abs(bestOut);
        bool better = sum < bestSum;
        // On equal surplus the smaller total bus difference wins, but a candidate short of buses
        // on a side may replace only a best that is short there too. A best with bIn = 2 is kept
        // against bIn = -1, although 1 is less than 2. The strict comparison leaves full ties with
        // the earlier index.
        if (sum == bestSum)
            better = (bestBusIn < 0 || bIn >= 0) && (bestBusOut < 0 || bOut >= 0) &&
                     Abs(bIn) + Abs(bOut) < Abs(bestBusIn) + Abs(bestBusOut);
        if (better)
        {
            best = k;
            bestIn = dIn;
            bestOut = dOut;
            bestBusIn = bIn;
            bestBusOut = bOut;
        }
    }
    return best;
}

void FitInitConfig(const IProcessInfo& processInfo, CFilterInitConfig& config)
{
    const int32_t index = FindBestIOConfiguration(processInfo, config.inputsCount, config.outputsCount, 0, 0);
    const IIOConfiguration& chosen =
        index >= 0 ? processInfo.GetIOConfigurations().Get(index) : static_cast<const IIOConfiguration&>(processInfo);
    const int32_t inputs = chosen.GetInputsInfo().GetCount();
    const int32_t outputs = chosen.GetOutputsInfo().GetCount();
    // Takes effect only with the main configuration, since a supported one is chosen only if it
    // has enough channels. Wanting 8 where only 2 exist gives 2; wanting 2 from a configuration
    // with 4 stays 2.
    if (config.inputsCount > inputs)
        config.inputsCount = inputs;
    if (config.outputsCount > outputs)
        config.outputsCount = outputs;
    config.configurationIndex = index;
}

bool HasInputs(const IIOConfiguration& configuration)
{
    return configuration.GetInputBuses().GetCount() > 0 || configuration.GetInputsInfo().GetCount() > 0;
}

bool HasOutputs(const IIOConfiguration& configuration)
{
    return configuration.GetOutputBuses().GetCount() > 0 || configuration.GetOutputsInfo().GetCount() > 0;
}

// With 2 inputs and no listed bus, bus 0 gives 2 and bus 1 gives 0. Once buses are listed, only
// their own counts are used; an index outside the list gives 0.
int32_t GetInputBusChannelsCount(const IIOConfiguration& configuration, int32_t busIndex)
{
    const Containers::IConstVector<IBusInfo>& buses = configuration.GetInputBuses();
    if (busIndex >= 0 && busIndex < buses.GetCount())
        return buses.Get(busIndex).GetChannelsCount();
    if (busIndex == 0 && buses.GetCount() == 0)
        return configuration.GetInputsInfo().GetCount();
    return 0;
}

// A configuration with inputs but no listed input bus contributes 0 here, not the 1 that matching
// assumes.
int32_t GetMaxInputBusesCount(const IProcessInfo& processInfo)
{
    int32_t most = processInfo.GetInputBuses().GetCount();
    const Containers::IConstVector<IIOConfiguration>& configurations = processInfo.GetIOConfigurations();
    for (int32_t k = 0; k < configurations.GetCount(); ++k)
        if (configurations.Get(k).GetInputBuses().GetCount() > most)
            most = configurations.Get(k).GetInputBuses().GetCount();
    return most;
}

int32_t GetMaxOutputBusesCount(const IProcessInfo& processInfo)
{
    int32_t most = processInfo.GetOutputBuses().GetCount();
    const Containers::IConstVector<IIOConfiguration>& configurations = processInfo.GetIOConfigurations();
    for (int32_t k = 0; k < configurations.GetCount(); ++k)
        if (configurations.Get(k).GetOutputBuses().GetCount() > most)
            most = configurations.Get(k).GetOutputBuses().GetCount();
    return most;
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
