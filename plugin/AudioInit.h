#pragma once
// What a custom-property value that processes audio (a hosted plug-in, for instance) is told about the
// audio set-up around it. Values offer these interfaces through their dynamic-object lookup.

#include <cstdint>

namespace Tarsk::Audio::DSP
{

struct AudioInitSettings
{
    // Hz; 0 while not known.
    double sampleRate = 0.0;
    int32_t maxBlockSize = 0;
    // Main channels; -1 while not set.
    int32_t inputCount = -1;
    int32_t outputCount = -1;
    // Side-chain channels, or the bus counts where the plug-in core fills the record.
    int32_t sideChainInputCount = 0;
    int32_t sideChainOutputCount = 0;

    bool operator==(const AudioInitSettings& other) const
    {
        return sampleRate == other.sampleRate && maxBlockSize == other.maxBlockSize &&
               inputCount == other.inputCount && outputCount == other.outputCount &&
               sideChainInputCount == other.sideChainInputCount && sideChainOutputCount == other.sideChainOutputCount;
    }
    bool operator!=(const AudioInitSettings& other) const { return !(*this == other); }
};

// Receives the whole audio set-up.
class IAudioInit
{
public:
    static constexpr const char* kTypeId = "{8A9E5CCD-CA2F-4624-9AB6-BFC70768FEBE}";
    static constexpr const char* kTypeName = "IAudioInit";

    virtual void SetAudioInit(const AudioInitSettings& settings) = 0;
    virtual ~IAudioInit() = default;
};

// Reads and sets the sample rate alone.
class ISampleRate
{
public:
    static constexpr const char* kTypeId = "{574C8AD2-6323-4f69-8F26-2E156B5F914C}";
    static constexpr const char* kTypeName = "ISampleRate";

    virtual double GetSampleRate() const = 0;
    virtual void SetSampleRate(double sampleRate) = 0;
    virtual ~ISampleRate() = default;
};

}  // namespace Tarsk::Audio::DSP
