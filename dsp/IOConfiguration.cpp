/*
 * Builds and copies the channel layout of a block: one descriptor per channel on each side, and
 * the buses that group them. The constructors fill the channel lists through Build first and
 * create the buses afterwards, because a default bus takes its size from the finished list.
 * Copying from another configuration goes element by element through the interfaces, so the source
 * may be any implementation.
 */
#include "dsp/IOConfiguration.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

namespace
{

int32_t ZeroIfNegative(int32_t n) { return n > 0 ? n : 0; }

// The array, when given, must hold count entries. Their stored first channels are ignored and
// replaced by a running sum: channel counts 2, 1, 2 give first channels 0, 2, 3.
void SetBuses(CIOConfiguration::CBusInfos& buses, int32_t count, const CBusInfo* infos)
{
    buses.SetCount(ZeroIfNegative(count), true);
    int32_t first = 0;
    for (int32_t i = 0; i < buses.GetCount(); ++i)
    {
        CBusInfo& bus = buses.GetItem(i);
        if (infos)
        {
            // The cast selects the overload that also brings the channel numbers; the sum below
            // needs the copied count.
            bus.CopyFrom(static_cast<const IBusInfo&>(infos[i]));
            bus.SetFirstChannel(first);
            first += bus.GetChannelsCount();
        }
    }
}

void SingleBus(CIOConfiguration::CBusInfos& buses, const char* name, int32_t channels)
{
    buses.SetCount(1, true);
    buses.GetItem(0) = CBusInfo(name, 0, channels);
}

// The interface type of the source element selects the CopyFrom overload, so buses bring their
// first channel and count along while plain channels bring only the object info.
template <class TCollection, class TInterface>
void CopyList(TCollection& target, const Containers::IConstVector<TInterface>& source)
{
    target.SetCount(source.GetCount(), true);
    for (int32_t i = 0; i < source.GetCount(); ++i)
        target.GetItem(i).CopyFrom(source.Get(i));
}

}  // namespace

CBusInfo::CBusInfo(const char* name, int32_t firstChannel, int32_t channelsCount, const char* comment)
    : CObjectInfo(name, comment), m_firstChannel(firstChannel), m_channelsCount(channelsCount)
{
}

CBusInfo& CBusInfo::operator=(const CBusInfo& other)
{
    if (this != &other)
        CopyFrom(static_cast<const IBusInfo&>(other));
    return *this;
}

void CBusInfo::CopyFrom(const IBusInfo& source)
{
    // The qualified call runs the base version directly and leaves the two channel numbers to the
    // lines below.
    CObjectInfo::CopyFrom(static_cast<const DataModel::IConstObjectInfo&>(source));
    m_firstChannel = source.GetFirstChannel();
    m_channelsCount = source.GetChannelsCount();
}

CIOConfiguration::CIOConfiguration(int32_t inputs, int32_t outputs, const char* name, const CInputInfo* inputInfos,
                                   const COutputInfo* outputInfos)
    : CObjectInfo(name)
{
    Build(inputs, outputs, inputInfos, outputInfos);
    // Tests the list and not the argument: inputs = -3 has become an empty list, which gets no
    // bus.
    if (m_inputs.GetCount() > 0)
        SingleBus(m_inputBuses, "Input", m_inputs.GetCount());
    if (m_outputs.GetCount() > 0)
        SingleBus(m_outputBuses, "Output", m_outputs.GetCount());
}

CIOConfiguration::CIOConfiguration(int32_t inputs, int32_t outputs, const char* name, const CInputInfo* inputInfos,
                                   const COutputInfo* outputInfos, int32_t inputBuses, int32_t outputBuses,
                                   const CBusInfo* inputBusInfos, const CBusInfo* outputBusInfos)
    : CObjectInfo(name)
{
    Build(inputs, outputs, inputInfos, outputInfos);
    SetBuses(m_inputBuses, inputBuses, inputBusInfos);
    SetBuses(m_outputBuses, outputBuses, outputBusInfos);
    // Runs after SetBuses, so the single bus appears only where no explicit one was requested.
    if (m_inputBuses.GetCount() == 0 && m_inputs.GetCount() > 0)
        SingleBus(m_inputBuses, "Input", m_inputs.GetCount());
    if (m_outputBuses.GetCount() == 0 && m_outputs.GetCount() > 0)
        SingleBus(m_outputBuses, "Output", m_outputs.GetCount());
}

CIOConfiguration::CIOConfiguration(const IIOConfiguration& other) : CObjectInfo(other) { CopyListsFrom(other); }

CIOConfiguration& CIOConfiguration::operator=(const CIOConfiguration& other)
{
    if (this != &other)
    {
        CObjectInfo::operator=(other);
        m_inputs = other.m_inputs;
        m_outputs = other.m_outputs;
        m_inputBuses = other.m_inputBuses;
        m_outputBuses = other.m_outputBuses;
    }
    return *this;
}

// Replaces the four lists only; the name and comment of this object stay, which is why the
// converting constructor passes the source to CObjectInfo as well.
void CIOConfiguration::CopyListsFrom(const IIOConfiguration& source)
{
    if (&source == static_cast<const IIOConfiguration*>(this))
        return;
    CopyList(m_inputs, source.GetInputsInfo());
    CopyList(m_outputs, source.GetOutputsInfo());
    CopyList(m_inputBuses, source.GetInputBuses());
    CopyList(m_outputBuses, source.GetOutputBuses());
}

// Fills the channel lists and leaves the buses to the constructors. A given array must hold at
// least as many descriptors as its count; a null one leaves the default descriptors.
void CIOConfiguration::Build(int32_t inputs, int32_t outputs, const CInputInfo* inputInfos,
                             const COutputInfo* outputInfos)
{
    m_inputs.SetCount(ZeroIfNegative(inputs), true);
    m_outputs.SetCount(ZeroIfNegative(outputs), true);
    if (inputInfos)
        for (int32_t i = 0; i < m_inputs.GetCount(); ++i)
            m_inputs.GetItem(i).CopyFrom(static_cast<const DataModel::IConstObjectInfo&>(inputInfos[i]));
    if (outputInfos)
        for (int32_t i = 0; i < m_outputs.GetCount(); ++i)
            m_outputs.GetItem(i).CopyFrom(static_cast<const DataModel::IConstObjectInfo&>(outputInfos[i]));
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
