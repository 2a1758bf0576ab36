#pragma once
// Prepares a custom-property value before use: it learns its descriptor's metadata, reaches the objects
// of a model across threads, and gets the current sample rate and audio set-up. Every step runs only when
// its argument is given and the value offers the interface; nothing is reported.

#include "core/Dictionary.h"
#include "core/ThreadInvoker.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/NamedObjectsFactory.h"
#include "plugin/AudioInit.h"

namespace Tarsk::Audio::Plugin
{

// Connects a value to the metadata of its property (the value keeps what it needs; the metadata is
// borrowed until Disconnect).
class IMetadataConnect
{
public:
    static constexpr const char* kTypeId = "{0C7CC0AC-17AF-464C-B487-4463DAC47516}";
    static constexpr const char* kTypeName = "IMetadataConnect";

    virtual void Connect(const Runtime::IClonableNamedObjectsFactory* metadata) = 0;
    virtual void Disconnect() = 0;
    virtual ~IMetadataConnect() = default;
};

// Connects a value to the objects of a model through a factory of cross-thread proxies. The factory only
// lives for the call: the value creates at once the proxies it keeps.
class IPreferencesConnect
{
public:
    static constexpr const char* kTypeId = "{E00CA5A9-58FA-4e78-B724-556D1F9F9E2D}";
    static constexpr const char* kTypeName = "IPreferencesConnect";

    virtual void Connect(const Runtime::INamedObjectsFactory& preferences) = 0;
    virtual void Disconnect() = 0;
    virtual ~IPreferencesConnect() = default;
};

// The model whose objects a value may reach: its dictionary of dynamic objects and the invoker of the
// thread those objects live on.
class ICustomPropertyModel
{
public:
    virtual const Runtime::IConstDynamicObjectsDictionary* GetObjectsDictionary() const = 0;
    virtual System::IThreadInvoker* GetThreadInvoker() const = 0;
    virtual ~ICustomPropertyModel() = default;
};

// Hands the value, in this order, the descriptor's metadata, a proxy factory over the model, the
// record's sample rate (only when the value's own rate differs) and a copy of the whole record.
void SetupCustomPropertyValue(DataModel::Objects::IDynamicPropertyValue* value,
                              const DataModel::Objects::IConstCustomPropertyInfo* info, const ICustomPropertyModel* model,
                              const DSP::AudioInitSettings* settings);

}  // namespace Tarsk::Audio::Plugin
