#pragma once
// What a DSP block offers on its audio side: the main configuration, the alternative configurations it
// also supports and the index of the one chosen.

#include <cstdint>

#include "dsp/IOConfiguration.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

class IProcessInfo : public virtual IIOConfiguration
{
public:
    virtual const Containers::IConstVector<IIOConfiguration>& GetIOConfigurations() const = 0;
    // -1 when none is chosen.
    virtual int32_t GetCurrentIOConfigurationIndex() const = 0;
};

class CProcessInfo : public CIOConfiguration, public virtual IProcessInfo
{
public:
    using CConfigurations = CoreUtilities::TDynamicCollection<CIOConfiguration, IIOConfiguration>;

    // No name, no channels, no buses, no alternatives, index -1.
    CProcessInfo();
    // The main configuration "Main" from counts, optionally with descriptor arrays.
    CProcessInfo(int32_t inputs, int32_t outputs, const CInputInfo* inputInfos = nullptr,
                 const COutputInfo* outputInfos = nullptr);
    // The main configuration "Main" with explicit buses.
    CProcessInfo(int32_t inputs, int32_t outputs, const CInputInfo* inputInfos, const COutputInfo* outputInfos,
                 int32_t inputBuses, int32_t outputBuses, const CBusInfo* inputBusInfos,
                 const CBusInfo* outputBusInfos);
    CProcessInfo(const CProcessInfo& other) = default;
    explicit CProcessInfo(const IProcessInfo& other);
    CProcessInfo& operator=(const CProcessInfo& other);

    const Containers::IConstVector<IIOConfiguration>& GetIOConfigurations() const override
    {
        return m_configurations;
    }
    int32_t GetCurrentIOConfigurationIndex() const override { return m_currentIndex; }

    CConfigurations& GetIOConfigurationsList() { return m_configurations; }
    void AddIOConfiguration(const IIOConfiguration& configuration);
    // Room for this many configurations in all, so that adding up to them moves none of those listed.
    void ReserveIOConfigurations(int32_t count);
    void SetCurrentIOConfigurationIndex(int32_t index) { m_currentIndex = index; }

    // Sizes the main channel lists to the largest counts among the supported configurations (existing
    // descriptors kept, defaults added).
    void UpdateChannelsFromConfigurations();
    // Per side, takes the buses of the supported configuration with the most buses (then the most
    // channels; the earlier one on a tie). A side where no configuration has any bus or channel stays.
    void UpdateBusesFromConfigurations();

private:
    CConfigurations m_configurations;
    int32_t m_currentIndex = -1;
};

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
