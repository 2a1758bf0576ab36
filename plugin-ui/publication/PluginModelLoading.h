#pragma once
// Filling the plug-in's own models from their MODEL documents, outside any skin, and the "PLUGIN_"
// defines that describe the plug-in to markup. The loaders create no thread: they run on the thread of the
// model they fill.

#include "SkinEngine/SkinModel.h"
#include "core/Command.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"
#include "plugin/GUIConnections.h"

namespace Tarsk::Audio::Plugin
{

// Sets, in this order: the audio input and output counts of the processor's I/O description (only with
// one), the product's name, version, copyright and manufacturer (only with a product information), the
// factory data folder, the user documents folder (only with data paths) and nine object counts ("0" for a
// vector the record lacks). A name already present takes the new value.
void SetPluginDefines(const IPluginGUIConnections& connections, Containers::INamedAttributes& defines);

// Pre-parses the document, publishes into the model the plug-in objects it refers to (no polling, no MIDI
// listeners), makes the exposed objects of the shared and then the global model visible in it (both may be
// null; they must live on the model's thread) and parses it. False when the pre-parse or the parse failed;
// after a failed pre-parse nothing was published.
bool LoadPluginModel(const char* path, AppEngine::ISkinModel& model, const IPluginGUIConnections& connections,
                     Core::IMessageLog* messageLog, Core::ICommand* changeListener, Core::ICommand* stateListener,
                     AppEngine::ISkinModel* sharedModel, AppEngine::ISkinModel* globalModel);

}  // namespace Tarsk::Audio::Plugin

namespace Tarsk::AppEngine
{

// A plain model document into an existing model: no plug-in object, no define. True when it parsed.
bool LoadModelFile(const char* path, ISkinModel& model, Core::IMessageLog* messageLog);

}  // namespace Tarsk::AppEngine
