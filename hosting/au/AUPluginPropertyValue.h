#pragma once
// A hosted Audio Unit as the value of a skin's custom property: the unit's identity, its display name and,
// while no unit could be opened, a copy of its saved state, which is written back unchanged. Units cannot be
// opened on this platform, so documents made where they can keep their hosted units' state untouched.

#include <memory>
#include <string>

#include "core/CharString.h"
#include "hosting/AudioPluginPropertyValue.h"
#include "hosting/au/AUComponent.h"

namespace Tarsk::Runtime
{
class CObjectsFactory;
}

namespace Tarsk::Audio::AUHost
{

class CAUPluginPropertyValue : public PluginHost::CAudioPluginPropertyValue
{
public:
    static constexpr const char* kTypeId = "{79935EFF-4C1D-46F0-8D57-A07A821A3345}";
    static constexpr const char* kTypeName = "CAUPluginPropertyValue";

    CAUPluginPropertyValue() = default;
    // Shares the plug-in; copies the identity, the name and the kept state.
    CAUPluginPropertyValue(const CAUPluginPropertyValue& other);
    CAUPluginPropertyValue& operator=(const CAUPluginPropertyValue&) = delete;
    ~CAUPluginPropertyValue() override;

    void* GetInterface(const char* interfaceId) override;
    const void* GetConstInterface(const char* interfaceId) const override;
    IDynamicPropertyValue* Clone() const override { return new CAUPluginPropertyValue(*this); }
    // The base answer, then the same identity.
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    // The loaded unit's name, else the stored one.
    const char* GetPluginName() const override;
    // A unit needs no folder setting.
    void Connect(const Runtime::INamedObjectsFactory&) override {}
    using CAudioPluginPropertyValue::Connect;

    const char* GetTypeId() const override { return kTypeId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // Replaces the unit; without one an empty kept state waits for a stored state. True when a unit is loaded.
    bool LoadPlugin(const AUComponentID& id, const char* name);
    // "plugin_<type>_<manufacturer>_<subType>", each code in unsigned decimal.
    std::string GetStateKey() const;

    const AUComponentID& GetComponentID() const { return m_id; }
    const CAUStateData* GetStateData() const { return m_stateData.get(); }

protected:
    // The unit's adapter, or null (CAUPluginAdapter::Create).
    virtual Plugin::IAudioPlugin* CreateAdapter(const AUComponentID& id) const;

private:
    AUComponentID m_id;
    Core::CCharString m_name;
    std::unique_ptr<CAUStateData> m_stateData;
};

// Registers the value in the object factory for the property-value interfaces.
bool RegisterAUObjectTypes(Runtime::CObjectsFactory& registry);

}  // namespace Tarsk::Audio::AUHost
