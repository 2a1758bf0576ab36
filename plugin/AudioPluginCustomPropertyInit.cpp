/*
 * Converts the source's processing values to integer counts and hands them, with the property's
 * metadata and the model, to the set-up of each new value. Every initialiser shares its factory's
 * source. SetObjectInfo has to come before Execute, because m_info starts as null and is passed on
 * as it is.
 */
#include "plugin/AudioPluginCustomPropertyInit.h"

#include <cmath>
#include <limits>

namespace Tarsk::Audio::Plugin
{

namespace
{

int32_t RoundCount(double value)
{
    // 511.5 becomes 512.0 and gives 512, while 511.4 becomes 511.9 and is cut to 511.
    const double rounded = std::trunc(value + 0.5);
    if (std::isnan(rounded))
        return 0;
    // The limits are tested before the cast, since converting a double outside the int32_t range
    // is undefined behaviour.
    if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

}  // namespace

DSP::AudioInitSettings MakeAudioInitSettings(const SAudioProcessingValues& values)
{
    DSP::AudioInitSettings settings;
    settings.sampleRate = values.sampleRate;
    settings.maxBlockSize = RoundCount(values.maxBlockSize);
    settings.inputCount = RoundCount(values.inputChannelsCount);
    settings.outputCount = RoundCount(values.outputChannelsCount);
    settings.sideChainInputCount = RoundCount(values.inputBusesCount);
    settings.sideChainOutputCount = RoundCount(values.outputBusesCount);
    return settings;
}

CAudioPluginCustomPropertyInit::CAudioPluginCustomPropertyInit(const ICustomPropertyInitSource& source)
    : m_source(source)
{
}

CAudioPluginCustomPropertyInit::~CAudioPluginCustomPropertyInit() = default;

void CAudioPluginCustomPropertyInit::Execute(DataModel::Objects::IDynamicPropertyValue* value)
{
    if (!value)
        return;
    // Asked for on each call, so a value gets what the source reports at that moment.
    const DSP::AudioInitSettings settings = MakeAudioInitSettings(m_source.GetAudioProcessingValues());
    SetupCustomPropertyValue(value, m_info, m_source.GetCustomPropertyModel(), &settings);
}

CAudioCustomPropInitFactory::~CAudioCustomPropInitFactory() = default;

ICustomPropertyInit* CAudioCustomPropInitFactory::CreateValueObserver()
{
    return new CAudioPluginCustomPropertyInit(m_source);
}

}  // namespace Tarsk::Audio::Plugin
