#pragma once
// Choosing, among the configurations a block supports, the one that best serves wanted channel and bus
// counts, and reading bus counts of configurations.

#include <cstdint>

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

class IIOConfiguration;
class IProcessInfo;
struct CFilterInitConfig;

// The index of the supported configuration that serves the wanted counts with the smallest surplus (the
// first exact match wins at once; a configuration with fewer channels than wanted never serves), or -1
// when none is taken. A wanted channel count of -1 uses the process information's own count; a wanted
// bus count of 0 means any.
int32_t FindBestIOConfiguration(const IProcessInfo& processInfo, int32_t wantedInputs, int32_t wantedOutputs,
                                int32_t wantedInputBuses = 0, int32_t wantedOutputBuses = 0);

// Picks the configuration for the record's channel counts, stores its index (-1: the main configuration)
// and lowers each count to what that configuration has; a count of -1 stays -1.
void FitInitConfig(const IProcessInfo& processInfo, CFilterInitConfig& config);

// At least one bus or one channel on that side.
bool HasInputs(const IIOConfiguration& configuration);
bool HasOutputs(const IIOConfiguration& configuration);

// The channel count of an input bus; bus 0 of a configuration without input buses is all its inputs.
int32_t GetInputBusChannelsCount(const IIOConfiguration& configuration, int32_t busIndex);

// The largest number of buses listed on that side, over the main and every supported configuration.
int32_t GetMaxInputBusesCount(const IProcessInfo& processInfo);
int32_t GetMaxOutputBusesCount(const IProcessInfo& processInfo);

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
