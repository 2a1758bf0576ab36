/*
 * Publishes the values of a plug-in to a skin model under string ids, so that skins can read and,
 * for inputs, change them. ExposePluginObjects gathers the shared arguments in one SPublication
 * and passes it to a publishing function per kind of value: fixed figures, parameters, then
 * curves, strings, surfaces and custom properties, and finally the MIDI control objects. Each
 * wanted value gets a timer proxy over its source, which is handed to the model. Inputs also get
 * change listeners, on the proxy and on the values in their metadata. The sources are referred to
 * by pointer and must outlive the model's use of them.
 */
#include "plugin-ui/publication/ExposePluginObjects.h"

#include <limits>
#include <memory>
#include <string>

#include "core/DataStream.h"
#include "core/Iterator.h"
#include "datamodel/CaptureObjectTimerProxy.h"
#include "datamodel/CaptureParamTimerProxy.h"
#include "datamodel/NamedObject.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/Value.h"
#include "dsp/IOConfigurationMatching.h"
#include "dsp/ProcessInfo.h"
#include "plugin-ui/publication/MIDIControlParams.h"
#include "plugin-ui/publication/PluginValueWrappers.h"
#include "plugin-ui/publication/PublicationHelpers.h"

namespace Tarsk::Audio::Plugin
{

namespace
{

using namespace PublicationDetail;
using AppEngine::ISkinModel;
using AppEngine::ISkinModelExposure;
using DataModel::Objects::CCaptureParamTimerProxy;
using DataModel::Objects::CConstCaptureParamTimerProxy;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

// Upper end of the count figures when the connections give no process info.
constexpr int32_t kNoCountLimit = std::numeric_limits<int32_t>::max();

// What every step of one publication needs.
struct SPublication
{
    ISkinModel& model;
    const ISkinModelExposure* exposure;
    // Not null here: ExposePluginObjects returns early for a model without a timer provider.
    System::ITimerProvider* timerProvider;
    // Hears changes of input values, triggers included, and of their metadata. The state listener
    // gets the same except for the values of triggers.
    Core::ICommand* changeListener;
    Core::ICommand* stateListener;
    // Applied to the proxies of figures and parameters; those of curves, strings, surfaces and
    // properties are created without it.
    bool alwaysPoll;

    bool Wants(const std::string& id) const { return IsWanted(exposure, id); }
};

// A descriptor of a plug-in figure, built as a fresh real descriptor and then shaped.
CParamInfo MakeFigureInfo(const char* name, const char* unit, uint32_t type, double max)
{
    CParamInfo info(DataModel::Objects::kParamTypeReal, "", "", "");
    info.SetName(name);
    info.SetUnit(unit);
    // The figures are rates, sizes and counts, so they share the lower end 0 and differ in the
    // upper one.
    info.SetMin(0);
    info.SetMax(max);
    info.SetType(type);
    return info;
}

// A read-only figure of the plug-in behind a value wrapper and a parameter timer proxy.
template <class TWrapper, class T>
void PublishFigure(const SPublication& p, const char* id, const Core::TIConstValue<T>* value,
                   const CParamInfo& info)
{
    // Both tests come before the first allocation, so a skipped figure leaves nothing to release.
    if (!value || !p.Wants(id))
        return;
    // The wrapper takes a non-const source, but the one value accessor bound to it is GetValue, so
    // the figure is not written through it.
    auto* source = const_cast<Core::TIConstValue<T>*>(value);
    auto* wrapper =
        new TWrapper(source, &Core::TIConstValue<T>::GetValue, source->GetValueChangedEventProvider());
    // The descriptor is a temporary of the caller, so its content is copied into the wrapper's
    // own. This happens before the proxy is built over the wrapper.
    wrapper->GetInfo().CopyFrom(static_cast<const IConstParamInfo&>(info));
    // The model takes over the wrapper because the proxy keeps using it after this function
    // returns.
    p.model.AddOwnedObject(new CoreUtilities::TDestroyAdapter<IConstParamWrapper>(wrapper));
    auto* proxy = new CConstCaptureParamTimerProxy(wrapper, p.timerProvider);
    proxy->SetPolling(p.alwaysPoll);
    p.model.ExposeTimerProxyConstParam(id, proxy, p.exposure, 1);
}

// The switch X + ".paused" over the proxy of X. Output parameters name theirs after X itself.
template <class TProxy>
void PublishPauseSwitch(const SPublication& p, const std::string& id, TProxy* proxy, bool namedAfterObject)
{
    // The switch has an id of its own, so an exposure can want X without its switch. The reverse
    // does not work: callers get here after X itself was found wanted, so a switch wanted alone is
    // not published.
    const std::string switchId = id + ".paused";
    if (!p.Wants(switchId))
        return;
    CParamInfo info(DataModel::Objects::kParamTypeReal, "", "", "");
    info.SetName(namedAfterObject ? id.c_str() : switchId.c_str());
    info.SetMin(0);
    info.SetMax(1);
    info.SetType(DataModel::Objects::kParamTypeBoolean);
    // The wrapper reads and sets the pause state by calling IsPaused and SetPaused on the proxy,
    // which must therefore live as long as the switch.
    auto* wrapper = new TPauseSwitchWrapper<TProxy>(proxy, &TProxy::IsPaused, &TProxy::SetPaused, nullptr,
                                                    nullptr, nullptr);
    wrapper->GetInfo().CopyFrom(static_cast<const IConstParamInfo&>(info));
    p.model.ExposeDisconnectableParam(switchId.c_str(), wrapper, p.exposure, 1);
}

// Input parameters are the one kind that separates the two listeners, because of triggers.
void PublishInputParams(const SPublication& p, IInputParams* params)
{
    if (!params)
        return;
    for (int32_t i = 0; i < params->GetCount(); ++i)
    {
        // The id is built from the position in the source list, not from a count of published
        // entries. If parameter 1 is unwanted, 0 and 2 still keep their own ids, which skins rely
        // on.
        const std::string id = IndexedId("dsp.input", i);
        if (!p.Wants(id))
            continue;
        auto* proxy = new CCaptureParamTimerProxy(&params->Get(i), p.timerProvider);
        proxy->SetPolling(p.alwaysPoll);
        p.model.ExposeTimerProxyParam(id.c_str(), proxy, p.exposure, 1);
        // The listeners attach to the proxy's event and not to the parameter's, so they hear
        // changes as the proxy reports them.
        Core::IEventProvider* event = proxy->GetValueChangedEventProvider();
        AttachListener(p.model, event, p.changeListener);
        // Type 3 parameters are triggers: moving one changes nothing worth saving.
        if (proxy->GetInfo().GetType() != DataModel::Objects::kParamTypeBoolean2)
            AttachListener(p.model, event, p.stateListener);
        PublishPauseSwitch(p, id, proxy, false);
        // Metadata changes go to both listeners even for a trigger, since the type test above
        // covers its value alone.
        AttachMetadataListeners(p.model, proxy->GetInfo(), p.changeListener, p.stateListener);
    }
}

// Outputs are results of the plug-in and not edits, so no listener is attached to them or to their
// metadata. Public and private outputs are separate lists, each numbered from 0 under its own
// prefix.
void PublishOutputParams(const SPublication& p, const IConstOutputParams* params, const char* prefix)
{
    if (!params)
        return;
    for (int32_t i = 0; i < params->GetCount(); ++i)
    {
        const std::string id = IndexedId(prefix, i);
        if (!p.Wants(id))
            continue;
        // The cast fits the proxy's constructor; the proxy is the const kind and is exposed as a
        // read-only parameter.
        auto* source = const_cast<DataModel::IConstCaptureParam*>(&params->Get(i));
        auto* proxy = new CConstCaptureParamTimerProxy(source, p.timerProvider);
        proxy->SetPolling(p.alwaysPoll);
        p.model.ExposeTimerProxyConstParam(id.c_str(), proxy, p.exposure, 1);
        PublishPauseSwitch(p, id, proxy, true);
    }
}

// Writable curves, strings, surfaces and custom properties.
template <class V, class IConstInfo, class TExpose>
void PublishInputObjects(const SPublication& p,
                         Containers::IVector<DataModel::TICaptureObjectFactory<V, IConstInfo>>* sources,
                         const char* prefix, TExpose expose)
{
    // A plug-in without this kind of object gives a null list, and nothing is published for it.
    // The value type is deduced from the list, and the expose argument names the model method for
    // that type, so the two have to match at the call.
    if (!sources)
        return;
    using TProxy = DataModel::TCaptureObjectTimerProxy<V, IConstInfo>;
    using TConstProxy = DataModel::TConstCaptureObjectTimerProxy<V, IConstInfo>;
    for (int32_t i = 0; i < sources->GetCount(); ++i)
    {
        const std::string id = IndexedId(prefix, i);
        if (!p.Wants(id))
            continue;
        auto* proxy = new TProxy(&sources->Get(i), p.timerProvider);
        (p.model.*expose)(id.c_str(), proxy, p.exposure, 1);
        Core::IEventProvider* event = proxy->GetValueChangedEventProvider();
        AttachListener(p.model, event, p.changeListener);
        // Unlike parameters, these objects have no trigger type, so each change of value reaches
        // the state listener too.
        AttachListener(p.model, event, p.stateListener);
        // The switch is typed on the read-only proxy, to which the writable one converts. Writable
        // and read-only objects of one value type thus share a single switch wrapper type.
        PublishPauseSwitch<TConstProxy>(p, id, proxy, false);
        AttachMetadataListeners(p.model, proxy->GetInfo(), p.changeListener, p.stateListener);
    }
}

// The read-only counterpart of PublishInputObjects: the same ids, proxies and pause switches, but
// no listeners.
template <class V, class IConstInfo, class TExpose>
void PublishOutputObjects(
    const SPublication& p,
    const Containers::IConstVector<DataModel::TIConstCaptureObjectFactory<V, IConstInfo>>* sources,
    const char* prefix, TExpose expose)
{
    if (!sources)
        return;
    using TConstProxy = DataModel::TConstCaptureObjectTimerProxy<V, IConstInfo>;
    for (int32_t i = 0; i < sources->GetCount(); ++i)
    {
        const std::string id = IndexedId(prefix, i);
        if (!p.Wants(id))
            continue;
        auto* proxy = new TConstProxy(&sources->Get(i), p.timerProvider);
        (p.model.*expose)(id.c_str(), proxy, p.exposure, 1);
        // Passing false names the switch by its full id with ".paused", whereas output parameters
        // pass true and name it after the object.
        PublishPauseSwitch<TConstProxy>(p, id, proxy, false);
    }
}

// Walks the named metadata entries of a descriptor, attaches the listeners to those that hold a
// value, and descends into entries that are descriptors themselves. The result adds up all levels:
// two followed entries, one of them a descriptor with three followed entries of its own, give 2 +
// 3 = 5.
int32_t AttachMetadataListenersAt(ISkinModel& model, const DataModel::IConstObjectInfo& descriptor,
                                  Core::ICommand* changeListener, Core::ICommand* stateListener,
                                  int32_t depth)
{
    const Runtime::IClonableNamedObjectsFactory* metadata = descriptor.GetMetadata();
    // The depth limit ends the recursion for metadata that nests very deeply or leads back to
    // itself. Without any listener there is nothing to attach, so no objects are created.
    if (!metadata || (!changeListener && !stateListener) || depth >= kMaxMetadataListenerDepth)
        return 0;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(metadata->CreateNamesIterator());
    if (!names)
        return 0;
    int32_t followed = 0;
    for (bool more = names->First(); more; more = names->Next())
    {
        const char* name = names->GetCurrent();
        if (!name)
            continue;
        // Only entries that hold a value have changes worth following.
        {
            // The probe merely tests whether the entry can be created as a value. Its block ends
            // before the object that is listened to gets created. An entry that fails is skipped
            // entirely, including any descriptor below it.
            Runtime::TNamedObject<Serialization::IValueSerializable> probe(
                metadata, name, Serialization::kIValueSerializableId);
            if (!probe)
                continue;
        }
        // The same entry is created again, now as a source of change events and with the model's
        // thread invoker. An entry that lacks this interface is not counted, but it is still
        // searched for a nested descriptor below.
        if (void* object = metadata->CreateObject(name, Core::IValueChangedEventProvider::kTypeId,
                                                  model.GetThreadInvoker()))
        {
            auto* value = static_cast<Core::IValueChangedEventProvider*>(object);
            // The created object has to outlast this call for its events to be heard, so the model
            // takes it over before the listeners are attached.
            model.AddOwnedObject(new CoreUtilities::TDestroyAdapter<Core::IValueChangedEventProvider>(value));
            AttachListener(model, value->GetValueChangedEventProvider(), changeListener);
            AttachListener(model, value->GetValueChangedEventProvider(), stateListener);
            ++followed;
        }
        // This object is needed for the current pass of the loop only; whatever the deeper call
        // listens to is owned by the model.
        Runtime::TNamedObject<DataModel::IConstObjectInfo> nested(metadata, name,
                                                                  DataModel::IConstObjectInfo::kTypeId);
        if (nested)
            followed +=
                AttachMetadataListenersAt(model, *nested.Get(), changeListener, stateListener, depth + 1);
    }
    return followed;
}

}  // namespace

void ExposePluginObjects(const IPluginGUIConnections* connections, ISkinModel* model,
                         const ISkinModelExposure* exposure, Core::ICommand* changeListener,
                         Core::ICommand* stateListener, Core::ICommand* midiInputListener,
                         Core::ICommand* midiOutputListener, bool alwaysPoll)
{
    // Nothing is published in part: without connections, a model or its timer provider the call
    // has no effect.
    if (!connections || !model || !model->GetTimerProvider())
        return;
    // The values follow the field order of SPublication. The two listeners have the same type, so
    // exchanging them would still compile.
    const SPublication p{*model,         exposure,      model->GetTimerProvider(),
                         changeListener, stateListener, alwaysPoll};
    using DataModel::Objects::kParamTypeInteger;
    using DataModel::Objects::kParamTypeReal;
    // Sample rate and block size have no limit known here, so their range is left open upwards.
    constexpr double largest = std::numeric_limits<double>::max();

    PublishFigure<CConstDoubleValueWrapper>(p, "dsp.sample_rate", connections->GetSampleRate(),
                                            MakeFigureInfo("Sample Rate", "Hz", kParamTypeReal, largest));
    PublishFigure<CConstDoubleValueWrapper>(
        p, "dsp.max_block_size", connections->GetMaxBlockSize(),
        MakeFigureInfo("Max Block Size", "samples", kParamTypeReal, largest));

    const DSP::IProcessInfo* processInfo = connections->GetProcessInfo();
    // The process info supplies the ranges and not the values. With two inputs described, the
    // connected inputs run from 0 to 2; without process info the upper end is 2147483647.
    const int32_t maxInputs = processInfo ? processInfo->GetInputsInfo().GetCount() : kNoCountLimit;
    const int32_t maxOutputs = processInfo ? processInfo->GetOutputsInfo().GetCount() : kNoCountLimit;
    const int32_t maxInputBuses = processInfo ? DSP::GetMaxInputBusesCount(*processInfo) : kNoCountLimit;
    const int32_t maxOutputBuses = processInfo ? DSP::GetMaxOutputBusesCount(*processInfo) : kNoCountLimit;
    PublishFigure<CConstIntValueWrapper>(
        p, "dsp.connected_inputs_count", connections->GetInputChannelsCount(),
        MakeFigureInfo("Connected Audio Inputs", "", kParamTypeInteger, maxInputs));
    PublishFigure<CConstIntValueWrapper>(
        p, "dsp.connected_outputs_count", connections->GetOutputChannelsCount(),
        MakeFigureInfo("Connected Audio Outputs", "", kParamTypeInteger, maxOutputs));
    PublishFigure<CConstIntValueWrapper>(
        p, "dsp.input_busses_count", connections->GetInputBusesCount(),
        MakeFigureInfo("Audio Input Busses", "", kParamTypeInteger, maxInputBuses));
    PublishFigure<CConstIntValueWrapper>(
        p, "dsp.output_busses_count", connections->GetOutputBusesCount(),
        MakeFigureInfo("Audio Output Busses", "", kParamTypeInteger, maxOutputBuses));

    PublishInputParams(p, connections->GetInputParams());
    PublishOutputParams(p, connections->GetOutputParams(), "dsp.output");
    PublishOutputParams(p, connections->GetPrivateOutputParams(), "dsp.private_output");

    // From here on, each kind of object is published as a pair, inputs before outputs, with the
    // writable and the const expose method of the model.
    PublishInputObjects(p, connections->GetInputCurves(), "dsp.input_curve",
                        &ISkinModel::ExposeTimerProxyCurve);
    PublishOutputObjects(p, connections->GetOutputCurves(), "dsp.output_curve",
                         &ISkinModel::ExposeTimerProxyConstCurve);
    PublishInputObjects(p, connections->GetInputStrings(), "dsp.input_string",
                        &ISkinModel::ExposeTimerProxyString);
    PublishOutputObjects(p, connections->GetOutputStrings(), "dsp.output_string",
                         &ISkinModel::ExposeTimerProxyConstString);
    PublishInputObjects(p, connections->GetInputSurfaces(), "dsp.input_surface",
                        &ISkinModel::ExposeTimerProxySurface);
    PublishOutputObjects(p, connections->GetOutputSurfaces(), "dsp.output_surface",
                         &ISkinModel::ExposeTimerProxyConstSurface);
    PublishInputObjects(p, connections->GetInputCustomProperties(), "dsp.input_property",
                        &ISkinModel::ExposeTimerProxyProperty);
    PublishOutputObjects(p, connections->GetOutputCustomProperties(), "dsp.output_property",
                         &ISkinModel::ExposeTimerProxyConstProperty);

    // A plug-in without a MIDI controller gets no MIDI control objects. The two MIDI listeners are
    // used nowhere else in this function.
    if (IMIDIController* controller = connections->GetMIDIController())
        ExposeMIDIControlObjects(*controller, connections->GetInputParams(), connections->GetOutputParams(),
                                 *model, exposure, changeListener, stateListener, midiInputListener,
                                 midiOutputListener, alwaysPoll);
}

int32_t AttachMetadataListeners(ISkinModel& model, const DataModel::IConstObjectInfo& descriptor,
                                Core::ICommand* changeListener, Core::ICommand* stateListener)
{
    // The recursion starts at depth 0, so the descriptor's own entries form the first level
    // counted against the limit.
    return AttachMetadataListenersAt(model, descriptor, changeListener, stateListener, 0);
}

}  // namespace Tarsk::Audio::Plugin
