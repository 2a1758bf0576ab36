#pragma once
// The model a plug-in core owns next to its effect: objects whose persistent values travel with the
// plug-in state under "model". The core only connects it, puts it to sleep while a state is read, saves
// and restores it and listens to its persistent-value event; the skin-based model implements this
// interface, and the plug-in description names it. Without one the core uses the empty model below.

#include "core/DataStream.h"
#include "core/EventProvider.h"
#include "core/MTEventProvider.h"

namespace Tarsk::Audio::Plugin
{

class IPluginGUIConnections;

class IPluginStateModel : public virtual Serialization::ISerializable
{
public:
    // The plug-in's interfaces (borrowed until the next call); null releases everything the model holds.
    virtual void Connect(const IPluginGUIConnections* connections) = 0;
    // A disabled model is asleep: it does not react to its values changing.
    virtual void Enable(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;
    // Raised when one of the model's persistent values changed.
    virtual Core::IEventProvider* GetPersistentValueChangedEvent() = 0;
    ~IPluginStateModel() override = default;
};

// No objects: writes nothing into its "model" object and accepts any state.
class CEmptyPluginStateModel : public virtual IPluginStateModel
{
public:
    CEmptyPluginStateModel() = default;
    ~CEmptyPluginStateModel() override = default;

    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }
    void Connect(const IPluginGUIConnections*) override {}
    void Enable(bool enabled) override { m_enabled = enabled; }
    bool IsEnabled() const override { return m_enabled; }
    Core::IEventProvider* GetPersistentValueChangedEvent() override { return &m_persistentValueChanged; }

private:
    bool m_enabled = true;
    System::CMTEventProvider m_persistentValueChanged;
};

// The model a new core owns when its description names none (the caller owns the result).
IPluginStateModel* CreatePluginStateModel();

}  // namespace Tarsk::Audio::Plugin
