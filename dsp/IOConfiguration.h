#pragma once
// Channel layouts of DSP blocks: a descriptor per input and output channel, grouped into named buses.

#include <cstdint>

#include "core/DynamicCollection.h"
#include "core/Vector.h"
#include "datamodel/ObjectInfo.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

class IInputInfo : public virtual DataModel::IConstObjectInfo
{
};

class IOutputInfo : public virtual DataModel::IConstObjectInfo
{
};

// One input channel; a default one is named "In".
class CInputInfo : public DataModel::CObjectInfo, public virtual IInputInfo
{
public:
    explicit CInputInfo(const char* name = "In", const char* comment = "") : CObjectInfo(name, comment) {}
    CInputInfo(const CInputInfo& other) = default;
    CInputInfo& operator=(const CInputInfo& other) = default;
};

// One output channel; a default one is named "Out".
class COutputInfo : public DataModel::CObjectInfo, public virtual IOutputInfo
{
public:
    explicit COutputInfo(const char* name = "Out", const char* comment = "") : CObjectInfo(name, comment) {}
    COutputInfo(const COutputInfo& other) = default;
    COutputInfo& operator=(const COutputInfo& other) = default;
};

// A run of adjacent channels of one side of a configuration.
class IBusInfo : public virtual DataModel::IConstObjectInfo
{
public:
    virtual int32_t GetFirstChannel() const = 0;
    virtual int32_t GetChannelsCount() const = 0;
};

class CBusInfo : public DataModel::CObjectInfo, public virtual IBusInfo
{
public:
    using CObjectInfo::CopyFrom;

    explicit CBusInfo(const char* name = "", int32_t firstChannel = 0, int32_t channelsCount = 0,
                      const char* comment = "");
    CBusInfo(const CBusInfo& other) = default;
    CBusInfo& operator=(const CBusInfo& other);

    // Name, comment and a metadata clone, then first channel and channels count.
    virtual void CopyFrom(const IBusInfo& source);
    int32_t GetFirstChannel() const override { return m_firstChannel; }
    int32_t GetChannelsCount() const override { return m_channelsCount; }

    void SetFirstChannel(int32_t firstChannel) { m_firstChannel = firstChannel; }
    void SetChannelsCount(int32_t channelsCount) { m_channelsCount = channelsCount; }

private:
    int32_t m_firstChannel;
    int32_t m_channelsCount;
};

class IIOConfiguration : public virtual DataModel::IConstObjectInfo
{
public:
    // The length of each channel list is that side's channel count.
    virtual const Containers::IConstVector<IInputInfo>& GetInputsInfo() const = 0;
    virtual const Containers::IConstVector<IOutputInfo>& GetOutputsInfo() const = 0;
    // Buses in channel order; each side's buses are contiguous.
    virtual const Containers::IConstVector<IBusInfo>& GetInputBuses() const = 0;
    virtual const Containers::IConstVector<IBusInfo>& GetOutputBuses() const = 0;
};

class CIOConfiguration : public DataModel::CObjectInfo, public virtual IIOConfiguration
{
public:
    using CInputInfos = CoreUtilities::TDynamicCollection<CInputInfo, IInputInfo>;
    using COutputInfos = CoreUtilities::TDynamicCollection<COutputInfo, IOutputInfo>;
    using CBusInfos = CoreUtilities::TDynamicCollection<CBusInfo, IBusInfo>;

    // Default descriptors ("In", "Out") unless arrays of as many descriptors are given; a side with
    // channels gets one bus covering them all, "Input" or "Output". Negative counts count as 0.
    CIOConfiguration(int32_t inputs = 0, int32_t outputs = 0, const char* name = "",
                     const CInputInfo* inputInfos = nullptr, const COutputInfo* outputInfos = nullptr);
    // With explicit buses: bus count entries per side, copied from the arrays when given (their first
    // channels recomputed as the running sum of the counts before them), default buses otherwise. A side
    // with a bus count of 0 falls back to the single bus above.
    CIOConfiguration(int32_t inputs, int32_t outputs, const char* name, const CInputInfo* inputInfos,
                     const COutputInfo* outputInfos, int32_t inputBuses, int32_t outputBuses,
                     const CBusInfo* inputBusInfos, const CBusInfo* outputBusInfos);
    CIOConfiguration(const CIOConfiguration& other) = default;
    explicit CIOConfiguration(const IIOConfiguration& other);
    CIOConfiguration& operator=(const CIOConfiguration& other);

    const Containers::IConstVector<IInputInfo>& GetInputsInfo() const override { return m_inputs; }
    const Containers::IConstVector<IOutputInfo>& GetOutputsInfo() const override { return m_outputs; }
    const Containers::IConstVector<IBusInfo>& GetInputBuses() const override { return m_inputBuses; }
    const Containers::IConstVector<IBusInfo>& GetOutputBuses() const override { return m_outputBuses; }

    // The lists themselves, for owners that fill a configuration from outside.
    CInputInfos& GetInputInfos() { return m_inputs; }
    COutputInfos& GetOutputInfos() { return m_outputs; }
    CBusInfos& GetInputBusInfos() { return m_inputBuses; }
    CBusInfos& GetOutputBusInfos() { return m_outputBuses; }

    // Copies every list of any configuration (names, comments, metadata, bus channels as they are).
    void CopyListsFrom(const IIOConfiguration& source);

private:
    void Build(int32_t inputs, int32_t outputs, const CInputInfo* inputInfos, const COutputInfo* outputInfos);

    CInputInfos m_inputs;
    COutputInfos m_outputs;
    CBusInfos m_inputBuses;
    CBusInfos m_outputBuses;
};

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
