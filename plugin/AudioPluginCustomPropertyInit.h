#pragma once
// Prepares the custom-property values that a model creates for the plug-in's properties: each new value
// gets its property's metadata, the plug-in model's objects and the plug-in's current audio set-up.

#include <cstdint>

#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/ModelDynamicObjectBuilder.h"
#include "datamodel/ModelValueSerializers.h"
#include "plugin/AudioInit.h"
#include "plugin/CustomPropertySetup.h"

namespace Tarsk::Audio::Plugin
{

// The initialiser of values of one custom property, and the factory that makes one per property.
using ICustomPropertyInit = DataModel::IDynamicPropertyValueObserver;
using ICustomPropertyInitFactory = DataModel::IDynamicPropertyValueObserverProvider;

// The processing values the plug-in core publishes (doubles, as they are shown), in this order.
struct SAudioProcessingValues
{
    double sampleRate = 0.0;
    double maxBlockSize = 0.0;
    double inputChannelsCount = 0.0;
    double outputChannelsCount = 0.0;
    double inputBusesCount = 0.0;
    double outputBusesCount = 0.0;
};

// What an initialiser asks of the plug-in core.
class ICustomPropertyInitSource
{
public:
    virtual SAudioProcessingValues GetAudioProcessingValues() const = 0;
    // The model whose objects new values may reach; null when there is none.
    virtual const ICustomPropertyModel* GetCustomPropertyModel() const = 0;
    virtual ~ICustomPropertyInitSource() = default;
};

// The audio set-up record of published values: the sample rate as it is, every count rounded (plus 0.5,
// truncated) and kept within the 32-bit range (a NaN count gives 0).
DSP::AudioInitSettings MakeAudioInitSettings(const SAudioProcessingValues& values);

class CAudioPluginCustomPropertyInit : public virtual ICustomPropertyInit
{
public:
    // The source is not owned and must outlive the initialiser.
    explicit CAudioPluginCustomPropertyInit(const ICustomPropertyInitSource& source);
    ~CAudioPluginCustomPropertyInit() override;

    // Keeps the descriptor (not owned) of the property whose values it prepares.
    void SetObjectInfo(const DataModel::Objects::IConstCustomPropertyInfo& info) override { m_info = &info; }
    void Connect(const DataModel::Objects::IConstCustomPropertyInfo& info) { SetObjectInfo(info); }
    // Nothing for a null value.
    void Execute(DataModel::Objects::IDynamicPropertyValue* value) override;

private:
    const ICustomPropertyInitSource& m_source;
    const DataModel::Objects::IConstCustomPropertyInfo* m_info = nullptr;
};

class CAudioCustomPropInitFactory : public virtual ICustomPropertyInitFactory
{
public:
    explicit CAudioCustomPropInitFactory(const ICustomPropertyInitSource& source) : m_source(source) {}
    ~CAudioCustomPropInitFactory() override;

    // A new initialiser owned by the caller.
    ICustomPropertyInit* CreateValueObserver() override;

private:
    const ICustomPropertyInitSource& m_source;
};

}  // namespace Tarsk::Audio::Plugin
