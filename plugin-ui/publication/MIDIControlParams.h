#pragma once
// The plug-in's MIDI control as parameters of a skin model: the last CC message received ("midi.last_message"
// with its ".channel" and ".cc") and, for every CC setting of an input or output parameter, its channel,
// controller number, minimum, maximum and enable switch ("midi.input%d.channel" ... "midi.output%d.enabled").
// The settings dialogs build their own controls over the same wrappers and descriptors.

#include <cstdint>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "core/Command.h"
#include "datamodel/ParamInfo.h"
#include "plugin-ui/publication/PluginValueWrappers.h"
#include "plugin/GUIConnections.h"
#include "plugin/MIDIController.h"

namespace Tarsk::Audio::Plugin
{

// The fields of a CC setting in the order they are published; the suffix of each identifier.
enum EMIDICCSettingField : int32_t
{
    kMIDICCSettingChannel = 0,
    kMIDICCSettingNumber,
    kMIDICCSettingMin,
    kMIDICCSettingMax,
    kMIDICCSettingEnabled,
};
inline constexpr int32_t kMIDICCSettingFieldCount = 5;
// "channel", "cc", "min", "max", "enabled"; null outside the range.
const char* GetMIDICCSettingFieldSuffix(int32_t field);

enum EMIDIMessageField : int32_t
{
    kMIDIMessageChannel = 0,
    kMIDIMessageNumber,
};

// The descriptor of a setting's field for the parameter it belongs to: the channel and controller number
// as integers shown without decimals, the minimum and maximum as copies of the parameter's own descriptor,
// the switch as "Off;On"; each named after the parameter.
void BuildMIDICCSettingInfo(EMIDICCSettingField field, const DataModel::Objects::IConstParamInfo& paramInfo,
                            DataModel::Objects::CParamInfo& info);
// "Channel" 1 to 16, "CC" 0 to 127.
void BuildMIDIMessageInfo(EMIDIMessageField field, DataModel::Objects::CParamInfo& info);

// A new wrapper over one field of the setting, with the descriptor above, owned by the caller. It follows
// the setting's change event; a write reaches the setting's setter converted but not clamped.
IParamWrapper* CreateMIDICCSettingWrapper(IMIDICCSetting& setting, EMIDICCSettingField field,
                                          const DataModel::Objects::IConstParamInfo& paramInfo);
// A new read-only wrapper over the message's channel or controller number, owned by the caller.
IConstParamWrapper* CreateMIDIMessageWrapper(IConstMIDICCMessage& message, EMIDIMessageField field);

// Every "midi." object into the model (see the header comment). The last-message proxy and its object
// "midi.last_message" are made whatever the exposure set holds; every other object only when the set names
// it (a null set names everything). The names come from the parameter at the setting's index; settings
// beyond the parameters of their direction are skipped. Listeners may be null; they follow the proxies.
void ExposeMIDIControlObjects(IMIDIController& controller, const IInputParams* inputParams,
                              const IConstOutputParams* outputParams, AppEngine::ISkinModel& model,
                              const AppEngine::ISkinModelExposure* exposure, Core::ICommand* changeListener,
                              Core::ICommand* stateListener, Core::ICommand* midiInputListener,
                              Core::ICommand* midiOutputListener, bool alwaysPoll);

}  // namespace Tarsk::Audio::Plugin
