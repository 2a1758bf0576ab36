#pragma once
// Publication of the running plug-in into a skin model: every value the plug-in offers its user interfaces
// becomes a named object of the model ("dsp." and "midi." identifiers), reached on the model's thread
// through timer proxies. A change of a plug-in object only raises a flag of its proxy; the proxies read
// and notify at the ticks of the model's timer provider. Everything made here belongs to the model; the
// plug-in's objects behind the proxies must outlive it.

#include <cstdint>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "core/Command.h"
#include "datamodel/ObjectInfo.h"
#include "plugin/GUIConnections.h"

namespace Tarsk::Audio::Plugin
{

// Metadata nested deeper than this is not followed (metadata comes from skins and model documents, and
// may lead back to itself).
inline constexpr int32_t kMaxMetadataListenerDepth = 8;

// Publishes what the record gives into the model: only the identifiers that the exposure set names (null:
// all), each indexed object with its pause switch X + ".paused". The change and state listeners follow the
// input objects and the MIDI settings (the state listener skips inputs of parameter type 3), the MIDI
// listeners the settings of their direction; any listener may be null and none is owned. alwaysPoll makes
// every parameter proxy read its source at each tick. Nothing is reported; a null record or model, or a
// model without a timer provider, publishes nothing.
void ExposePluginObjects(const IPluginGUIConnections* connections, AppEngine::ISkinModel* model,
                         const AppEngine::ISkinModelExposure* exposure, Core::ICommand* changeListener,
                         Core::ICommand* stateListener, Core::ICommand* midiInputListener,
                         Core::ICommand* midiOutputListener, bool alwaysPoll);

// Attaches the listeners to the value-changed events of the descriptor's metadata entries that hold a
// value, and of those in metadata nested inside them, down to kMaxMetadataListenerDepth levels. The event
// objects deliver on the model's thread and belong to the model. Answers how many events were followed.
int32_t AttachMetadataListeners(AppEngine::ISkinModel& model, const DataModel::IConstObjectInfo& descriptor,
                                Core::ICommand* changeListener, Core::ICommand* stateListener);

}  // namespace Tarsk::Audio::Plugin
