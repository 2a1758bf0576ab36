/*
 * Builds and copies a block's main configuration together with the list of alternatives it
 * supports, and can derive the main channel and bus lists from those alternatives. The main
 * configuration is the inherited base; the alternatives are separate entries beside it, and the
 * chosen index is only carried along. Alternatives are added first and the two update methods
 * called afterwards, because adding an entry does not refresh the main lists.
 */
#include "dsp/ProcessInfo.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

namespace
{

// Index of the configuration with the most buses, then the most channels, on one side; -1 when none has
// any bus or channel there.
template <class TBuses, class TChannels>
int32_t Richest(const Containers::IConstVector<IIOConfiguration>& configurations, TBuses buses, TChannels channels)
{
    // The zero start and the strict comparisons make the earliest entry win a tie. With
    // buses/channels of 1/2, 2/2, 2/6 and 2/6, best goes 0, 1, 2 and stays 2. An entry with no
    // buses but some channels still beats the start values, as its bus count equals 0 and its
    // channel count is larger.
    int32_t best = -1, bestBuses = 0, bestChannels = 0;
    for (int32_t i = 0; i < configurations.GetCount(); ++i)
    {
        const IIOConfiguration& configuration = configurations.Get(i);
        const int32_t b = buses(configuration).GetCount();
        const int32_t c = channels(configuration).GetCount();
        if (b > bestBuses || (b == bestBuses && c > bestChannels))
        {
            best = i;
            bestBuses = b;
            bestChannels = c;
        }
    }
    return best;
}

void CopyBuses(CIOConfiguration::CBusInfos& target, const Containers::IConstVector<IBusInfo>& source)
{
    // An empty source empties the target, which happens when the richest configuration has
    // channels but no buses.
    target.SetCount(source.GetCount(), true);
    for (int32_t i = 0; i < source.GetCount(); ++i)
        target.GetItem(i).CopyFrom(source.Get(i));
}

}  // namespace

CProcessInfo::CProcessInfo() : CIOConfiguration(0, 0, "") {}

CProcessInfo::CProcessInfo(int32_t inputs, int32_t outputs, const CInputInfo* inputInfos,
                           const COutputInfo* outputInfos)
    : CIOConfiguration(inputs, outputs, "Main", inputInfos, outputInfos)
{
}

CProcessInfo::CProcessInfo(int32_t inputs, int32_t outputs, const CInputInfo* inputInfos,
                           const COutputInfo* outputInfos, int32_t inputBuses, int32_t outputBuses,
                           const CBusInfo* inputBusInfos, const CBusInfo* outputBusInfos)
    : CIOConfiguration(inputs, outputs, "Main", inputInfos, outputInfos, inputBuses, outputBuses, inputBusInfos,
                       outputBusInfos)
{
}

// Copies through the interface, so the source may be another implementation. The cast selects the
// base constructor that takes a configuration; the alternatives are then filled entry by entry,
// since only their read-only view is available.
CProcessInfo::CProcessInfo(const IProcessInfo& other)
    : CIOConfiguration(static_cast<const IIOConfiguration&>(other)),
      m_currentIndex(other.GetCurrentIOConfigurationIndex())
{
    const Containers::IConstVector<IIOConfiguration>& configurations = other.GetIOConfigurations();
    m_configurations.SetCount(configurations.GetCount(), true);
    for (int32_t i = 0; i < configurations.GetCount(); ++i)
    {
        CIOConfiguration& target = m_configurations.GetItem(i);
        // An entry is copied in two halves, its object information and its lists; leaving one out
        // would give a target that describes the source only partly.
        target.CObjectInfo::CopyFrom(static_cast<const DataModel::IConstObjectInfo&>(configurations.Get(i)));
        target.CopyListsFrom(configurations.Get(i));
    }
}

CProcessInfo& CProcessInfo::operator=(const CProcessInfo& other)
{
    if (this != &other)
    {
        CIOConfiguration::operator=(other);
        m_configurations = other.m_configurations;
        m_currentIndex = other.m_currentIndex;
    }
    return *this;
}

void CProcessInfo::AddIOConfiguration(const IIOConfiguration& configuration)
{
    // The old count is the index of the new last slot. Both halves of that slot are written below,
    // so nothing from earlier use of the storage matters.
    const int32_t index = m_configurations.GetCount();
    m_configurations.SetCount(index + 1, false);
    CIOConfiguration& target = m_configurations.GetItem(index);
    target.CObjectInfo::CopyFrom(static_cast<const DataModel::IConstObjectInfo&>(configuration));
    target.CopyListsFrom(configuration);
}

void CProcessInfo::ReserveIOConfigurations(int32_t count)
{
    // The list grows by one at a time: sized up once, and back down without giving the room back.
    const int32_t listed = m_configurations.GetCount();
    // Without this return a smaller count would first cut the list short and drop listed entries.
    if (count <= listed)
        return;
    m_configurations.SetCount(count, false);
    m_configurations.SetCount(listed, false);
}

void CProcessInfo::UpdateChannelsFromConfigurations()
{
    // Each side takes its own maximum, so the result may match no single configuration: 1 in/2 out
    // and 2 in/1 out give 2 in/2 out. With no configurations both maxima stay 0 and the main lists
    // become empty.
    int32_t inputs = 0, outputs = 0;
    for (int32_t i = 0; i < m_configurations.GetCount(); ++i)
    {
        const IIOConfiguration& configuration = m_configurations.Get(i);
        if (configuration.GetInputsInfo().GetCount() > inputs)
            inputs = configuration.GetInputsInfo().GetCount();
        if (configuration.GetOutputsInfo().GetCount() > outputs)
            outputs = configuration.GetOutputsInfo().GetCount();
    }
    // Entries gained by growing are fresh defaults, whatever the storage held before.
    CInputInfos& inputInfos = GetInputInfos();
    // The count before resizing marks where the gained entries begin; when the list shrinks or
    // keeps its size the loop below does nothing.
    const int32_t inputsBefore = inputInfos.GetCount();
    inputInfos.SetCount(inputs, true);
    for (int32_t i = inputsBefore; i < inputs; ++i)
        inputInfos.GetItem(i) = CInputInfo();
    COutputInfos& outputInfos = GetOutputInfos();
    const int32_t outputsBefore = outputInfos.GetCount();
    outputInfos.SetCount(outputs, true);
    for (int32_t i = outputsBefore; i < outputs; ++i)
        outputInfos.GetItem(i) = COutputInfo();
}

void CProcessInfo::UpdateBusesFromConfigurations()
{
    // Inputs and outputs are searched separately and may come from different configurations. The
    // lambdas return references so that the configuration's own lists are counted, not copies.
    const int32_t input = Richest(
        m_configurations, [](const IIOConfiguration& c) -> const auto& { return c.GetInputBuses(); },
        [](const IIOConfiguration& c) -> const auto& { return c.GetInputsInfo(); });
    const int32_t output = Richest(
        m_configurations, [](const IIOConfiguration& c) -> const auto& { return c.GetOutputBuses(); },
        [](const IIOConfiguration& c) -> const auto& { return c.GetOutputsInfo(); });
    if (input >= 0)
        CopyBuses(GetInputBusInfos(), m_configurations.Get(input).GetInputBuses());
    if (output >= 0)
        CopyBuses(GetOutputBusInfos(), m_configurations.Get(output).GetOutputBuses());
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
