/*
 * Runs a value through three independent stages, one for each optional argument, and finds what
 * the value supports by interface query, so a missing argument or interface skips only its own
 * stage.
 */
#include "plugin/CustomPropertySetup.h"

#include "core/DynamicObject.h"
#include "datamodel/NamedObjectsMTProxyFactory.h"

namespace Tarsk::Audio::Plugin
{

void SetupCustomPropertyValue(DataModel::Objects::IDynamicPropertyValue* value,
                              const DataModel::Objects::IConstCustomPropertyInfo* info, const ICustomPropertyModel* model,
                              const DSP::AudioInitSettings* settings)
{
    if (!value)
        return;

    if (info)
    {
        const Runtime::IClonableNamedObjectsFactory* metadata = info->GetMetadata();
        auto* connect = Runtime::QueryInterface<IMetadataConnect>(value);
        if (metadata && connect)
            connect->Connect(metadata);
    }

    if (model)
    {
        if (auto* connect = Runtime::QueryInterface<IPreferencesConnect>(value))
        {
            const DataModel::Objects::CNamedObjectsMTProxyFactory preferences(model->GetObjectsDictionary(),
                                                                             model->GetThreadInvoker());
            connect->Connect(preferences);
        }
    }

    if (settings)
    {
        if (auto* sampleRate = Runtime::QueryInterface<DSP::ISampleRate>(value))
        {
            // Equal rates are skipped: a value already at 48000 gets no SetSampleRate call for
            // 48000, yet the IAudioInit step below still runs.
            if (sampleRate->GetSampleRate() != settings->sampleRate)
                sampleRate->SetSampleRate(settings->sampleRate);
        }
        if (auto* audioInit = Runtime::QueryInterface<DSP::IAudioInit>(value))
        {
            // The argument is a local that ends with this block, so a value that needs the record
            // later must take its own copy.
            const DSP::AudioInitSettings copy = *settings;
            audioInit->SetAudioInit(copy);
        }
    }
}

}  // namespace Tarsk::Audio::Plugin
