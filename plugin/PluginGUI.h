#pragma once
// What the plug-in core and the host wrapper's editor need of a plug-in user interface. The skin-based
// user interface implements it; the core owns the object from the plug-in description on.

#include <cstdint>

#include "core/DataStream.h"
#include "core/EventProvider.h"

namespace Tarsk::Audio::Plugin
{

class IPluginGUIConnections;

class IPluginGUI : public virtual Serialization::ISerializable
{
public:
    // The plug-in's interfaces (borrowed until the next call); null disconnects. A repeated call first
    // lets go of the record it had.
    virtual void Connect(const IPluginGUIConnections* connections) = 0;
    // Raised whenever a part of the interface's own saved state changes.
    virtual Core::IEventProvider* GetStateChangedEvent() = 0;
    // Bracket the reading of a plug-in state, so that the interface does not react to intermediate
    // values. Safe on any thread.
    virtual void BeginStateLoad() = 0;
    virtual void EndStateLoad() = 0;

    // Pixels.
    virtual void GetSize(int32_t& width, int32_t& height) const = 0;
    virtual Core::IEventProvider* GetSizeChangedEvent() = 0;
    // Shows the interface inside the host's native view; true when a parent was given.
    virtual bool Open(void* parentView) = 0;
    virtual void SetVisible(bool visible) = 0;
    // Destroys the native views; the interface can be opened again.
    virtual void Close() = 0;
    // The native view that hosts the interface, or null while none exists.
    virtual void* GetNativeView() const = 0;
    // The host's periodic call on the user-interface thread: the interface pumps its events and repaints.
    virtual void Idle() {}

    ~IPluginGUI() override = default;
};

}  // namespace Tarsk::Audio::Plugin
