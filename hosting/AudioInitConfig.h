#pragma once
// An extension point of a custom property's metadata: given what a hosted processor supports and the audio
// settings handed to the property, it answers the settings to initialise the processor with. Without one
// the settings are used as they are.

#include "dsp/ProcessInfo.h"
#include "plugin/AudioInit.h"

namespace Tarsk::Audio::DSP
{

class IAudioInitConfig
{
public:
    static constexpr const char* kTypeId = "{A0BE585B-1E48-4115-926B-735420DD2024}";
    static constexpr const char* kTypeName = "IAudioInitConfig";

    virtual AudioInitSettings GetInitSettings(const IProcessInfo& processInfo,
                                              const AudioInitSettings& stored) const = 0;
    virtual ~IAudioInitConfig() = default;
};

}  // namespace Tarsk::Audio::DSP
