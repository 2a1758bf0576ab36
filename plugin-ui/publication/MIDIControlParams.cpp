/*
 * Turns the MIDI controller of the plug-in into parameters that a skin model can show and edit.
 * For a CC setting the chain is a wrapper that calls one getter and setter pair, a descriptor that
 * gives it name, range and text, and a timer proxy in front that the model exposes and the
 * listeners follow. For the last received message the order is reversed: one timer proxy stands
 * over the message, and the channel and controller wrappers read from that proxy. The field enum
 * ties the steps together, since its values select the identifier suffix, the descriptor and the
 * accessors alike.
 */
#include "plugin-ui/publication/MIDIControlParams.h"

#include <string>

#include "core/DynamicObject.h"
#include "core/Ownership.h"
#include "core/RefreshTime.h"
#include "datamodel/CaptureParamTimerProxy.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamValueToText.h"
#include "plugin-ui/publication/PublicationHelpers.h"
#include "plugin/MIDICCMessageTimerProxy.h"

namespace Tarsk::Audio::Plugin
{

namespace
{

using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;
using namespace PublicationDetail;

// Key under which the "midi.last_message" object offers its Core::IRefreshTime interface.
constexpr const char* kRefreshTimeId = "{27D125AE-F5BF-49a3-BFC1-50C5E94910B9}";
// Indexed by EMIDICCSettingField, so the order must stay that of the enum; a swap would publish
// one field under the identifier of another.
constexpr const char* kFieldSuffixes[kMIDICCSettingFieldCount] = {"channel", "cc", "min", "max", "enabled"};

// Integers written as whole numbers, without unit prefixes.
DataModel::Objects::IParamValueToText* NewIntegerConverter()
{
    // "%.0f" prints the double value of a parameter without decimals, so 65.0 reads "65". Each
    // call makes a new converter, so no two descriptors share one.
    return new DataModel::Objects::CParamValueToText("%.0f", false, "{value}");
}

// The suffix brings its own leading space: "Cutoff" with " CC" gives "Cutoff CC". The parameter's
// name must not be null, as a std::string is built from it.
std::string NameOf(const IConstParamInfo& paramInfo, const char* suffix)
{
    return std::string(paramInfo.GetName()) + suffix;
}

// One list of settings with the parameters that name them.
template <class TParams>
void ExposeSettings(IMIDICCSettings& settings, const TParams* params, const char* prefix,
                    AppEngine::ISkinModel& model, const AppEngine::ISkinModelExposure* exposure,
                    Core::ICommand* changeListener, Core::ICommand* stateListener,
                    Core::ICommand* directionListener, bool alwaysPoll)
{
    // Not checked here: the only caller has already returned when the model has no timer provider.
    System::ITimerProvider* timerProvider = model.GetTimerProvider();
    // Settings and parameters are paired by index alone. With 10 settings and 8 parameters,
    // indices 8 and 9 are passed over; with null params nothing is published for this direction.
    for (int32_t i = 0; i < settings.GetCount(); ++i)
    {
        // A setting without a parameter at its index has no name to take.
        if (!params || i >= params->GetCount())
            continue;
        const IConstParamInfo& paramInfo = params->Get(i).GetInfo();
        for (int32_t field = 0; field < kMIDICCSettingFieldCount; ++field)
        {
            // For prefix "midi.output", index 2 and field 3 this gives "midi.output2.max".
            const std::string id = IndexedId(prefix, i, ".") + kFieldSuffixes[field];
            // Tested before anything is allocated, so a field the skin does not name costs neither
            // a wrapper nor a proxy.
            if (!IsWanted(exposure, id))
                continue;
            // The cast is valid because the loop runs over 0 to 4, exactly the values of the enum.
            IParamWrapper* wrapper = CreateMIDICCSettingWrapper(
                settings.Get(i), static_cast<EMIDICCSettingField>(field), paramInfo);
            // The factory leaves the wrapper to its caller, so it is handed to the model here. The
            // proxy below works on the same pointer and does not own it.
            model.AddOwnedObject(new CoreUtilities::TDestroyAdapter<IParamWrapper>(wrapper));
            auto* proxy = new DataModel::Objects::CCaptureParamTimerProxy(wrapper, timerProvider);
            proxy->SetPolling(alwaysPoll);
            model.ExposeTimerProxyParam(id.c_str(), proxy, exposure, 1);
            // Listeners follow the proxy's event, not that of the setting: the setting may change
            // on another thread, while the proxy notifies at the timer ticks of the model. Null
            // commands are skipped, and a command passed in two roles is attached twice.
            Core::IEventProvider* event = proxy->GetValueChangedEventProvider();
            AttachListener(model, event, changeListener);
            AttachListener(model, event, stateListener);
            AttachListener(model, event, directionListener);
        }
    }
}

}  // namespace

// The pointer refers to a string literal, so it stays valid and must not be freed. Field 1 gives
// "cc"; -1 and 5 give null.
const char* GetMIDICCSettingFieldSuffix(int32_t field)
{
    if (field < 0 || field >= kMIDICCSettingFieldCount)
        return nullptr;
    return kFieldSuffixes[field];
}

// Each case begins with CopyFrom and then sets what differs; the copy has to come first, or it
// would overwrite the name and range. A field outside the enum leaves info untouched.
void BuildMIDICCSettingInfo(EMIDICCSettingField field, const IConstParamInfo& paramInfo, CParamInfo& info)
{
    switch (field)
    {
        case kMIDICCSettingChannel:
            info.CopyFrom(static_cast<const IConstParamInfo&>(CParamInfo()));
            info.SetName(NameOf(paramInfo, " Channel").c_str());
            info.SetMin(0);
            // Channel 0 is accepted here and is the default, so there are 17 values, whereas the
            // descriptor of a received message starts at 1.
            info.SetMax(16);
            info.SetDefault(0);
            info.SetType(DataModel::Objects::kParamTypeInteger);
            info.SetValueToText(NewIntegerConverter(), 1);
            break;
        case kMIDICCSettingNumber:
            info.CopyFrom(static_cast<const IConstParamInfo&>(CParamInfo()));
            info.SetName(NameOf(paramInfo, " CC").c_str());
            info.SetMin(0);
            info.SetMax(127);
            info.SetDefault(65);
            info.SetType(DataModel::Objects::kParamTypeInteger);
            info.SetValueToText(NewIntegerConverter(), 1);
            break;
        case kMIDICCSettingMin:
        case kMIDICCSettingMax:
            // Only the name differs from the parameter's descriptor, so both limits are edited in
            // the parameter's own units. A "Gain" from -60 to 12 gives "Gain min" and "Gain max",
            // each ranging from -60 to 12.
            info.CopyFrom(paramInfo);
            info.SetName(NameOf(paramInfo, field == kMIDICCSettingMin ? " min" : " max").c_str());
            break;
        case kMIDICCSettingEnabled:
            info.CopyFrom(static_cast<const IConstParamInfo&>(CParamInfo()));
            info.SetName(NameOf(paramInfo, " Enabled").c_str());
            info.SetMin(0);
            info.SetMax(1);
            info.SetDefault(0);
            info.SetType(DataModel::Objects::kParamTypeBoolean);
            info.SetValueToText(new DataModel::Objects::CEnumToText("Off;On", 0), 1);
            break;
    }
}

// Any field other than the channel is described as the controller number. The names carry no
// parameter name, because a received message belongs to no particular parameter.
void BuildMIDIMessageInfo(EMIDIMessageField field, CParamInfo& info)
{
    const bool channel = field == kMIDIMessageChannel;
    info.CopyFrom(static_cast<const IConstParamInfo&>(CParamInfo()));
    info.SetName(channel ? "Channel" : "CC");
    info.SetMin(channel ? 1 : 0);
    info.SetMax(channel ? 16 : 127);
    info.SetDefault(channel ? 1 : 0);
    info.SetType(DataModel::Objects::kParamTypeInteger);
}

// The value type of the accessors decides the wrapper class: int32_t for channel and number,
// double for the limits, bool for the switch. A field outside the enum yields null.
IParamWrapper* CreateMIDICCSettingWrapper(IMIDICCSetting& setting, EMIDICCSettingField field,
                                          const IConstParamInfo& paramInfo)
{
    // A setting has one change event for all its fields, so a change of its minimum also notifies
    // the wrappers of its channel, number, maximum and switch.
    Core::IEventProvider* changed = setting.GetChangedEventProvider();
    IParamWrapper* result = nullptr;
    // The wrapper classes differ, so each case keeps a pointer to the descriptor inside its
    // wrapper, and one call after the switch fills it.
    CParamInfo* info = nullptr;
    switch (field)
    {
        case kMIDICCSettingChannel:
        case kMIDICCSettingNumber:
        {
            const bool channel = field == kMIDICCSettingChannel;
            auto* wrapper = new CMIDICCSettingIntWrapper(
                &setting, channel ? &IMIDICCSetting::GetChannel : &IMIDICCSetting::GetNumber,
                channel ? &IMIDICCSetting::SetChannel : &IMIDICCSetting::SetNumber, nullptr, nullptr,
                changed);
            info = &wrapper->GetInfo();
            result = wrapper;
            break;
        }
        case kMIDICCSettingMin:
        case kMIDICCSettingMax:
        {
            const bool min = field == kMIDICCSettingMin;
            auto* wrapper = new CMIDICCSettingDoubleWrapper(
                &setting, min ? &IMIDICCSetting::GetMin : &IMIDICCSetting::GetMax,
                min ? &IMIDICCSetting::SetMin : &IMIDICCSetting::SetMax, nullptr, nullptr, changed);
            info = &wrapper->GetInfo();
            result = wrapper;
            break;
        }
        case kMIDICCSettingEnabled:
        {
            auto* wrapper =
                new CMIDICCSettingBoolWrapper(&setting, &IMIDICCSetting::IsMIDIEnabled,
                                              &IMIDICCSetting::SetMIDIEnabled, nullptr, nullptr, changed);
            info = &wrapper->GetInfo();
            result = wrapper;
            break;
        }
    }
    if (info)
        BuildMIDICCSettingInfo(field, paramInfo, *info);
    return result;
}

IConstParamWrapper* CreateMIDIMessageWrapper(IConstMIDICCMessage& message, EMIDIMessageField field)
{
    // The wrapper keeps the address of the message, which must therefore outlive it.
    auto* wrapper = new CMIDIMessageIntWrapper(
        &message,
        field == kMIDIMessageChannel ? &IConstMIDICCMessage::GetChannel : &IConstMIDICCMessage::GetNumber,
        message.GetChangedEventProvider());
    BuildMIDIMessageInfo(field, wrapper->GetInfo());
    return wrapper;
}

void ExposeMIDIControlObjects(IMIDIController& controller, const IInputParams* inputParams,
                              const IConstOutputParams* outputParams, AppEngine::ISkinModel& model,
                              const AppEngine::ISkinModelExposure* exposure, Core::ICommand* changeListener,
                              Core::ICommand* stateListener, Core::ICommand* midiInputListener,
                              Core::ICommand* midiOutputListener, bool alwaysPoll)
{
    System::ITimerProvider* timerProvider = model.GetTimerProvider();
    // Must come before the provider is dereferenced below. Without one not even
    // "midi.last_message" is made.
    if (!timerProvider)
        return;

    // The last message is always there: skins reach its refresh time without naming it.
    auto* lastMessage = new CConstMIDICCMessageTimerProxy(controller.GetLastMessage(), *timerProvider);
    model.AddOwnedObject(new CoreUtilities::TDestroyAdapter<CConstMIDICCMessageTimerProxy>(lastMessage));
    auto* lastMessageObject = new Runtime::CDynamicObject(1);
    // The false marks the proxy as borrowed: the adapter registered above already destroys it, and
    // a second owner would destroy it twice.
    lastMessageObject->AddInterface(
        new Core::TOwnership<Core::IRefreshTime>(static_cast<Core::IRefreshTime*>(lastMessage), false),
        kRefreshTimeId);
    model.GetObjects().Add("midi.last_message", lastMessageObject, true);

    // Runs parallel to messageIds; the loop pairs the two arrays by index.
    const EMIDIMessageField messageFields[] = {kMIDIMessageChannel, kMIDIMessageNumber};
    const char* messageIds[] = {"midi.last_message.channel", "midi.last_message.cc"};
    for (int32_t field = 0; field < 2; ++field)
    {
        if (!IsWanted(exposure, messageIds[field]))
            continue;
        // The wrapper reads the proxy instead of the controller's own message, so it is notified
        // on the model's thread and needs no further proxy. No listener is attached to these two
        // values.
        model.ExposeDisconnectableConstParam(
            messageIds[field], CreateMIDIMessageWrapper(*lastMessage, messageFields[field]), exposure, 1);
    }

    // The two directions differ in settings, parameter type, prefix and last listener; the change
    // and state listeners follow both.
    ExposeSettings(controller.GetInputSettings(), inputParams, "midi.input", model, exposure, changeListener,
                   stateListener, midiInputListener, alwaysPoll);
    ExposeSettings(controller.GetOutputSettings(), outputParams, "midi.output", model, exposure,
                   changeListener, stateListener, midiOutputListener, alwaysPoll);
}

}  // namespace Tarsk::Audio::Plugin
