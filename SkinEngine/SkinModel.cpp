/*
 * Registers parameters, curves, strings, surfaces, custom properties, actions, groups, collections
 * and events under text ids, so that a skin can find them together with details derived from them,
 * such as "gain.max" or "gain.value_changed". The typed Expose methods mostly pass through one
 * shared template, which wraps the object, adds it to m_allObjects and then registers the
 * sub-objects that the filter accepts. Objects handed over to the model wait in m_owned and are
 * destroyed newest first, once the registries are empty. Persistent objects are what the saved
 * state covers, and two commands turn their changes into events of the model. Enable refreshes
 * proxies and resumes or pauses active objects; Clear cuts the connections and has to run before
 * DestroyObjects frees anything, which is why DestroyObjects calls it first.
 */
#include "SkinEngine/SkinModel.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "SkinEngine/SkinModelHelpers.h"
#include "SkinEngine/SubObjectWrappers.h"
#include "core/Iterator.h"
#include "datamodel/DataModelPersistencyPolicy.h"
#include "datamodel/ParamValueHelpers.h"
#include "datamodel/ResponseCurves.h"

namespace Tarsk::DataModel
{
// The ".length" sub-object: a string's byte length as a read-only parameter.
using CStringLengthParamWrapper =
    TConstCaptureValueWrapper<AppEngine::CStringLength, Objects::IConstParamInfo, Objects::CParamInfo, int32_t>;
// The explicit instantiation compiles the members of this wrapper here, for ExposeLength further
// down. It has to stand in a namespace that encloses the template, hence the separate DataModel
// block ahead of the AppEngine one.
template class TConstCaptureValueWrapper<AppEngine::CStringLength, Objects::IConstParamInfo, Objects::CParamInfo,
                                         int32_t>;
}  // namespace Tarsk::DataModel

namespace Tarsk::AppEngine
{

namespace
{
// The interface id under which Expose attaches the refresh-time interface of a timer proxy to its
// dynamic object. A query for that interface has to use the same text.
constexpr const char* kRefreshTimeId = "{27D125AE-F5BF-49a3-BFC1-50C5E94910B9}";
}  // namespace

using namespace DataModel;
using Objects::CParamInfo;
using Objects::CStringInfo;
using Objects::IConstParamInfo;
using Objects::IParamInfo;
using Filter = const ISkinModelExposure*;

// Everything the Expose family shares, kept out of the header.
struct SkinModelDetail
{
    // What a variant adds to the common rule.
    struct SVariant
    {
        // When set, Clear disconnects the object through this pointer; if the registration fails,
        // Expose disconnects it at once instead.
        Core::IDisconnect* disconnect = nullptr;
        // When set, the proxy joins m_proxies, so Enable(true) refreshes its value and
        // EnableProxyUpdates switches its updates.
        IProxyValueUpdate* proxy = nullptr;
        // Besides adding an interface to the dynamic object, a non-null value moves the proxy into
        // m_proxies earlier, before the sub-objects are made.
        Core::IRefreshTime* refresh = nullptr;  // timer proxies
    };

    // A null filter accepts everything. Otherwise an id is registered only if the filter contains
    // it, and sub-objects are tested by their own full id: with a filter holding just "gain.max",
    // the parameter "gain" is skipped while its maximum is still exposed.
    static bool Accepted(Filter filter, const std::string& id) { return !filter || filter->Contains(id.c_str()); }

    // Dynamic objects by kind; the model object is borrowed.
    static Runtime::CDynamicObject* Build(const CModelDynamicObjectBuilder& b, ICaptureParam* o, int32_t extra)
    {
        // The overload is picked by the static type of the pointer, so registering the same object
        // as ICaptureParam or as IConstCaptureParam decides whether the writable or the read-only
        // builder call is used. The extra argument asks for room for interfaces that the caller
        // adds afterwards, 1 for a timer proxy and 0 otherwise.
        return b.BuildParamDynamicObject(o, false, extra);
    }
    static Runtime::CDynamicObject* Build(const CModelDynamicObjectBuilder& b, IConstCaptureParam* o, int32_t extra)
    {
        return b.BuildConstParamDynamicObject(o, false, extra);
    }
    static Runtime::CDynamicObject* Build(const CModelDynamicObjectBuilder& b, ICaptureCurve* o, int32_t extra)
    {
        return b.BuildCurveDynamicObject(o, false, extra);
    }
    static Runtime::CDynamicObject* Build(const CModelDynamicObjectBuilder& b, IConstCaptureCurve* o, int32_t extra)
    {
        return b.BuildConstCurveDynamicObject(o, false, extra);
    }
    static Runtime::CDynamicObject* Build(const CModelDynamicObjectBuilder& b, ICaptureString* o, int32_t extra)
    {
        return b.BuildStringDynamicObject(o, false, extra);
    }
    static Runtime::CDynamicObject* Build(const CModelDynamicObjectBuilder& b, IConstCaptureString* o, int32_t extra)
    {
        return b.BuildConstStringDynamicObject(o, false, extra);
    }
    static Runtime::CDynamicObject* Build(const CModelDynamicObjectBuilder& b, ICaptureSurface* o, int32_t extra)
    {
        return b.BuildSurfaceDynamicObject(o, false, extra);
    }
    static Runtime::CDynamicObject* Build(const CModelDynamicObjectBuilder& b, IConstCaptureSurface* o, int32_t extra)
    {
        return b.BuildConstSurfaceDynamicObject(o, false, extra);
    }
    static Runtime::CDynamicObject* Build(const CModelDynamicObjectBuilder& b, ICaptureCustomProperty* o, int32_t extra)
    {
        return b.BuildCustomPropertyDynamicObject(o, false, extra);
    }
    static Runtime::CDynamicObject* Build(const CModelDynamicObjectBuilder& b, IConstCaptureCustomProperty* o,
                                          int32_t extra)
    {
        return b.BuildConstCustomPropertyDynamicObject(o, false, extra);
    }
    static Runtime::CDynamicObject* Build(const CModelDynamicObjectBuilder& b, IObjectsGroup* o, int32_t extra)
    {
        return b.BuildObjectsGroupDynamicObject(o, false, extra);
    }
    static Runtime::CDynamicObject* Build(const CModelDynamicObjectBuilder& b, IConstObjectsGroup* o, int32_t extra)
    {
        return b.BuildConstObjectsGroupDynamicObject(o, false, extra);
    }
    static Runtime::CDynamicObject* Build(const CModelDynamicObjectBuilder&, Objects::IConstAction* o, int32_t extra)
    {
        // Actions are assembled by hand: one slot for the action, one for its descriptor, plus the
        // extra ones.
        auto* object = new Runtime::CDynamicObject(2 + extra);
        object->AddInterface(o, false);
        // Publishing the descriptor under the general object-info id lets WatchPersistentObject
        // find it and watch its metadata. The holder is told not to own it, as the descriptor
        // belongs to the action; the cast only satisfies the holder's non-const pointer.
        object->AddInterface(new Core::TOwnership<IConstObjectInfo>(
                                 const_cast<Objects::IConstActionInfo*>(&o->GetInfo()), false),
                             IConstObjectInfo::kTypeId);
        return object;
    }

    // ".info", ".x_info", ".y_info", ".z_info": the descriptor itself, borrowed.
    static bool ExposeInfo(CSkinModel& m, const IConstParamInfo& info, const std::string& id, Filter filter)
    {
        // An id that nobody refers to counts as success, here and in the helpers below. False is
        // kept for real failures such as an id that is already taken, because Expose gives up on
        // false.
        if (!Accepted(filter, id))
            return true;
        auto* object = new Runtime::CDynamicObject(1);
        object->AddInterface(new Core::TOwnership<IConstParamInfo>(const_cast<IConstParamInfo*>(&info), false),
                             IConstParamInfo::kTypeId);
        return m.m_allObjects.Add(id.c_str(), object, true);
    }

    // The step that runs right after the object's own registration.
    static bool DescriptorStep(CSkinModel& m, const std::string& id, IConstCaptureParam* object, Filter filter)
    {
        // A parameter "gain" gets "gain.info". The text is built even when the filter then rejects
        // it, since the filter needs the full id.
        return ExposeInfo(m, object->GetInfo(), id + ".info", filter);
    }
    static bool DescriptorStep(CSkinModel& m, const std::string& id, IConstCaptureCurve* object, Filter filter)
    {
        const Objects::IConstCurveInfo& info = object->GetInfo();
        // The chain stops at the first axis that fails, unlike the later steps, which run to the
        // end and collect their results. Expose treats a failure here as a refusal of the whole
        // object.
        return ExposeInfo(m, info.GetXInfo(), id + ".x_info", filter) &&
               ExposeInfo(m, info.GetYInfo(), id + ".y_info", filter);
    }
    static bool DescriptorStep(CSkinModel& m, const std::string& id, IConstCaptureSurface* object, Filter filter)
    {
        const Objects::IConstSurfaceInfo& info = object->GetInfo();
        return ExposeInfo(m, info.GetXInfo(), id + ".x_info", filter) &&
               ExposeInfo(m, info.GetYInfo(), id + ".y_info", filter) &&
               ExposeInfo(m, info.GetZInfo(), id + ".z_info", filter);
    }
    template <class TObject>
    static bool DescriptorStep(CSkinModel&, const std::string&, TObject*, Filter)
    {
        // The catch-all for kinds without a numeric descriptor to publish: strings, custom
        // properties, actions and groups. Being a template, it loses to the overloads above only
        // when the argument has exactly their pointer type.
        return true;
    }

    // Registers a wrapper sub-object; on a clash the wrapper and its auxiliary object are destroyed.
    template <class TWrapperInterface>
    static bool AddWrapper(CSkinModel& m, const std::string& id, TWrapperInterface* wrapper, Core::IDestroy* auxiliary,
                           Filter filter)
    {
        // The callers name the wrapper interface explicitly. If it were deduced from the concrete
        // wrapper class, none of the comparisons below would match and the last branch would be
        // taken for every kind.
        Runtime::IDynamicObject* object;
        if constexpr (std::is_same_v<TWrapperInterface, IParamWrapper>)
            object = m.m_builder.CreateParamDynamicObject(wrapper, false);
        else if constexpr (std::is_same_v<TWrapperInterface, IConstParamWrapper>)
            object = m.m_builder.CreateConstParamDynamicObject(wrapper, false);
        else if constexpr (std::is_same_v<TWrapperInterface, IStringWrapper>)
            object = m.m_builder.CreateStringDynamicObject(wrapper, false);
        else
            object = m.m_builder.CreateConstStringDynamicObject(wrapper, false);
        if (!m.m_allObjects.Add(id.c_str(), object, true))
        {
            // The wrapper goes first because it may still be listening to the auxiliary object, as
            // the capturing wrapper does with its event multiplexer. The auxiliary pointer is
            // often null, which delete accepts.
            delete wrapper;
            delete auxiliary;
            return false;
        }
        // The auxiliary object is added before the wrapper because m_owned is emptied from the
        // newest entry: the wrapper is then destroyed while the event source it uses still exists.
        if (auxiliary)
            m.AddOwnedObject(auxiliary);
        m.AddOwnedObject(CoreUtilities::MakeDestroyAdapter(wrapper));
        // A wrapper gets only this one sub-object, for example "gain.max.value_changed". It
        // receives no bounds or name of its own, so the derivation ends here and cannot go on as
        // "gain.max.max".
        return ExposeValueChanged(m, id, wrapper, filter);
    }

    static std::string NameWith(const IConstObjectInfo& info, const char* suffix)
    {
        // Builds display names: a parameter named "Gain" gives "Gain Max" for its maximum and
        // "Gain Unit" for its unit.
        return std::string(info.GetName()) + suffix;
    }

    // ".default", ".min", ".max": which value and how its descriptor is shaped.
    enum EBound
    {
        // These values index the suffix and name tables below as well as the getter and setter
        // tables of the two descriptor functions, and the loops run from kDefault to kMax. A new
        // bound or another order has to be carried through all of them together.
        kDefault,
        kMin,
        kMax
    };
    // Appended to the id of the parameter to form the id of the sub-object, while the next table
    // is appended to its display name.
    static constexpr const char* kBoundSuffix[] = {".default", ".min", ".max"};
    static constexpr const char* kBoundName[] = {" Default", " Min", " Max"};

    static void ShapeReadOnlyBound(CParamInfo& info, EBound bound)
    {
        // A bound that cannot be changed is described as a range of one point. For a parameter
        // from -60 to 6 with default 0, ".min" becomes -60 to -60 with default -60 and ".max"
        // becomes 6 to 6 with default 6. The descriptor of ".default" keeps the full range, since
        // a default may lie anywhere inside it.
        if (bound == kMin)
        {
            info.SetMax(info.GetMin());
            info.SetDefault(info.GetMin());
        }
        else if (bound == kMax)
        {
            info.SetMin(info.GetMax());
            info.SetDefault(info.GetMax());
        }
    }

    static void ShapeWritableBound(CParamInfo& info, const IConstParamInfo& source, EBound bound)
    {
        // The range is opened to all finite doubles, because the old limits must not restrict a
        // new limit: with the range copied from a parameter of -60 to 6, ".max" could not be
        // described as going up to 12. The default records the value the source has now, so ".min"
        // of that parameter gets the default -60.
        constexpr double largest = std::numeric_limits<double>::max();
        info.SetMin(-largest);
        info.SetMax(largest);
        info.SetDefault(bound == kMin ? source.GetMin() : bound == kMax ? source.GetMax() : source.GetDefault());
    }

    static bool ExposeReadOnlyDescriptor(CSkinModel& m, const std::string& id, const IConstParamInfo& info,
                                         Filter filter)
    {
        // The wrappers take a non-const pointer, but only const getters are called through it
        // here.
        auto* target = const_cast<IConstParamInfo*>(&info);
        // One event of the descriptor serves all the wrappers made below, so a change to any part
        // of the descriptor is announced by each of them.
        Core::IEventProvider* event = info.GetEventProvider();
        using Getter = double (IConstParamInfo::*)() const;
        // Pointers to getters rather than values: the wrappers ask the descriptor when they are
        // read, so a range that changes after registration shows up in ".min" and ".max".
        const Getter getters[] = {&IConstParamInfo::GetDefault, &IConstParamInfo::GetMin, &IConstParamInfo::GetMax};
        bool ok = true;
        for (int bound = kDefault; bound <= kMax; ++bound)
        {
            const std::string subId = id + kBoundSuffix[bound];
            // Tested before anything is allocated, so sub-objects that a skin never mentions cost
            // no more than building the id.
            if (!Accepted(filter, subId))
                continue;
            // Starts as a full copy, which carries over unit, type and comment; only the name and,
            // for the limits, the range are then changed. It lives for one pass of the loop, so
            // its content is copied into the wrapper's own descriptor.
            CParamInfo descriptor(info);
            descriptor.SetName(NameWith(info, kBoundName[bound]).c_str());
            ShapeReadOnlyBound(descriptor, static_cast<EBound>(bound));
            auto* wrapper = new CConstParamInfoValueWrapper(target, getters[bound], event);
            wrapper->GetInfo().CopyFrom(static_cast<const IConstParamInfo&>(descriptor));
            // AddWrapper stands on the left so that it runs even after an earlier failure. Written
            // the other way round, one clash on ".default" would also suppress ".min" and ".max".
            ok = AddWrapper<IConstParamWrapper>(m, subId, wrapper, nullptr, filter) && ok;
        }
        const std::string unitId = id + ".unit";
        if (Accepted(filter, unitId))
        {
            auto* wrapper = new CConstParamInfoUnitWrapper(target, &IConstParamInfo::GetUnit, event);
            // The unit is a text, so it is described by a string descriptor whose last argument is
            // the unit at this moment; the value itself is read through GetUnit.
            wrapper->GetInfo().CopyFrom(CStringInfo(NameWith(info, " Unit").c_str(), "", info.GetUnit()));
            ok = AddWrapper<IConstStringWrapper>(m, unitId, wrapper, nullptr, filter) && ok;
        }
        ok = ExposeReadOnlyName(m, id, info, filter) && ok;
        return ok;
    }

    static bool ExposeReadOnlyName(CSkinModel& m, const std::string& id, const IConstObjectInfo& info, Filter filter)
    {
        const std::string nameId = id + ".name";
        if (!Accepted(filter, nameId))
            return true;
        // Takes the general object descriptor, which lets actions use this function as well as
        // parameters.
        auto* wrapper = new CConstObjectNameWrapper(const_cast<IConstObjectInfo*>(&info), &IConstObjectInfo::GetName,
                                                    info.GetEventProvider());
        wrapper->GetInfo().CopyFrom(CStringInfo(NameWith(info, " Name").c_str(), "", info.GetName()));
        return AddWrapper<IConstStringWrapper>(m, nameId, wrapper, nullptr, filter);
    }

    static bool ExposeWritableDescriptor(CSkinModel& m, const std::string& id, IParamInfo& info, Filter filter)
    {
        Core::IEventProvider* event = info.GetEventProvider();
        using Getter = double (IConstParamInfo::*)() const;
        using Setter = void (IParamInfo::*)(double);
        // Both tables follow the order of EBound, so an index reads and writes the same property.
        const Getter getters[] = {&IConstParamInfo::GetDefault, &IConstParamInfo::GetMin, &IConstParamInfo::GetMax};
        const Setter setters[] = {&IParamInfo::SetDefault, &IParamInfo::SetMin, &IParamInfo::SetMax};
        bool ok = true;
        for (int bound = kDefault; bound <= kMax; ++bound)
        {
            const std::string subId = id + kBoundSuffix[bound];
            if (!Accepted(filter, subId))
                continue;
            CParamInfo descriptor(static_cast<const IConstParamInfo&>(info));
            descriptor.SetName(NameWith(info, kBoundName[bound]).c_str());
            ShapeWritableBound(descriptor, info, static_cast<EBound>(bound));
            // Writes go through the setter into the parameter's own descriptor. Setting "gain.max"
            // therefore changes the range of "gain" itself, and the descriptor's event informs
            // whoever watches it.
            auto* wrapper = new CParamInfoValueWrapper(&info, getters[bound], setters[bound], nullptr, nullptr, event);
            wrapper->GetInfo().CopyFrom(static_cast<const IConstParamInfo&>(descriptor));
            ok = AddWrapper<IParamWrapper>(m, subId, wrapper, nullptr, filter) && ok;
        }
        const std::string unitId = id + ".unit";
        if (Accepted(filter, unitId))
        {
            // Unit and name are writable here too, which is the second difference from the
            // read-only version besides the opened ranges of the bounds.
            auto* wrapper = new CParamInfoUnitWrapper(&info, &IConstParamInfo::GetUnit, &IParamInfo::SetUnit, nullptr,
                                                      nullptr, event);
            wrapper->GetInfo().CopyFrom(CStringInfo(NameWith(info, " Unit").c_str(), "", info.GetUnit()));
            ok = AddWrapper<IStringWrapper>(m, unitId, wrapper, nullptr, filter) && ok;
        }
        const std::string nameId = id + ".name";
        if (Accepted(filter, nameId))
        {
            auto* wrapper = new CObjectNameWrapper(&info, &IConstObjectInfo::GetName, &IObjectInfo::SetName, nullptr,
                                                   nullptr, event);
            wrapper->GetInfo().CopyFrom(CStringInfo(NameWith(info, " Name").c_str(), "", info.GetName()));
            ok = AddWrapper<IStringWrapper>(m, nameId, wrapper, nullptr, filter) && ok;
        }
        return ok;
    }

    static bool ExposeCapturing(CSkinModel& m, const std::string& id, Core::IConstCapture* capture, Filter filter)
    {
        const std::string subId = id + ".capturing";
        if (!Accepted(filter, subId))
            return true;
        // Capture begins and ends with two separate events, while a wrapper listens to one. The
        // multiplexer joins them, so ".capturing" is announced when it becomes 1 and again when it
        // returns to 0.
        auto* mux = new CoreUtilities::CEventProviderMux(capture->GetBeginCaptureEventProvider(),
                                                         capture->GetEndCaptureEventProvider());
        auto* wrapper = new CCapturingParamWrapper(capture, &Core::IConstCapture::IsCaptured, mux);
        // The name is built from the id, "gain Capturing", because the capture interface passed in
        // is not asked for a descriptor. The value is a boolean parameter with the range 0 to 1
        // and the default 0.
        wrapper->GetInfo().CopyFrom(static_cast<const IConstParamInfo&>(
            CParamInfo(Objects::kParamTypeBoolean, (id + " Capturing").c_str(), "", "", nullptr, 0, 1, 0)));
        // The multiplexer is passed as the auxiliary object, which leaves AddWrapper to keep it or
        // to delete it together with the wrapper.
        return AddWrapper<IConstParamWrapper>(m, subId, wrapper, CoreUtilities::MakeDestroyAdapter(mux), filter);
    }

    static bool ExposeLength(CSkinModel& m, const std::string& id, IConstCaptureString* string, Filter filter)
    {
        const std::string subId = id + ".length";
        if (!Accepted(filter, subId))
            return true;
        // A small object turns the string into a number source, because the wrapper needs an
        // object with a getter that returns the length.
        auto* length = new CStringLength(string);
        // The model owns the length object from here on, before the wrapper is registered. That is
        // why no auxiliary object is passed below: AddWrapper would delete it on a clash and the
        // model would delete it a second time. Being added earlier, it also outlives the wrapper
        // when m_owned is emptied.
        m.AddOwnedObject(CoreUtilities::MakeDestroyAdapter(length));
        // The length has no event of its own and borrows the one of the string, so each change of
        // the text is announced as a change of the length, even when the length stays equal.
        auto* wrapper = new CStringLengthParamWrapper(length, &CStringLength::GetLength,
                                                      string->GetValueChangedEventProvider());
        wrapper->GetInfo().CopyFrom(static_cast<const IConstParamInfo&>(
            CParamInfo(Objects::kParamTypeReal, NameWith(string->GetObjectInfo(), " Length").c_str(), "", "", nullptr,
                       0, 1e16, 0)));
        return AddWrapper<IConstParamWrapper>(m, subId, wrapper, nullptr, filter);
    }

    static bool ExposeRunning(CSkinModel& m, const std::string& id, Objects::IConstAction* action, Filter filter)
    {
        const std::string subId = id + ".running";
        if (!Accepted(filter, subId))
            return true;
        // The execution event is used as the change event of the wrapper, which then reads
        // IsExecuting anew.
        auto* wrapper =
            new CActionRunningParamWrapper(action, &Objects::IConstAction::IsExecuting, action->GetExecutionEvent());
        wrapper->GetInfo().CopyFrom(static_cast<const IConstParamInfo&>(CParamInfo(
            Objects::kParamTypeBoolean, NameWith(action->GetInfo(), " Running").c_str(), "", "", nullptr, 0, 1, 0)));
        return AddWrapper<IConstParamWrapper>(m, subId, wrapper, nullptr, filter);
    }

    static bool ExposeValueChanged(CSkinModel& m, const std::string& id, const Core::IValueChangedEventProvider* object,
                                   Filter filter)
    {
        const std::string subId = id + ".value_changed";
        if (!Accepted(filter, subId))
            return true;
        // The event stays the property of the object, hence the 0 for owned. No filter is passed
        // because it was tested just above and ExposeEventProvider does not look at it. An object
        // that returns a null event makes this step, and with it the registration, report failure.
        return m.ExposeEventProvider(subId.c_str(), object->GetValueChangedEventProvider(), nullptr, 0);
    }

    // One metadata item exposed as the first kind it offers; true when it offers none.
    template <class TInterface>
    static bool TryItem(CSkinModel& m, const Runtime::INamedObjectsFactory& metadata, const char* name,
                        const std::string& id, Filter filter, bool& done,
                        bool (CSkinModel::*expose)(const char*, TInterface*, Filter, int32_t))
    {
        // An earlier call already claimed this item under another interface; reporting success
        // keeps the caller's result as it was.
        if (done)
            return true;
        void* object = metadata.CreateObject(name, TInterface::kTypeId, m.m_threadInvoker);
        if (!object)
            return true;
        // Set before the attempt to expose, so an item whose registration fails is not created
        // again under the next interface.
        done = true;
        // The object was created for this call, so it is handed over with owned 1: the model
        // deletes it even if the registration is refused.
        return (m.*expose)(id.c_str(), static_cast<TInterface*>(object), filter, 1);
    }

    static bool ExposeMetadata(CSkinModel& m, const std::string& id, const IConstObjectInfo& info, Filter filter)
    {
        const Runtime::INamedObjectsFactory* metadata = info.GetMetadata();
        if (!metadata)
            return true;
        // Exposing an item runs the same steps on that item, and so reaches its own metadata,
        // giving ids such as "gain.meta.a.meta.b". Metadata that refers to itself would never end,
        // so the depth is limited. Reaching the limit is logged but counts as success, which keeps
        // the outer object registered.
        if (m.m_metadataDepth >= CSkinModel::kMaxMetadataDepth)
        {
            if (Core::IMessageLog* log = m.m_allObjects.GetMessageLog())
                log->AddMessage(Core::IMessageLog::kWarning,
                                (id + ": metadata nested too deep, inner items are not exposed.").c_str());
            return true;
        }
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(metadata->CreateNamesIterator());
        if (!names)
            return true;
        // Raised only after the early returns and lowered after the loop, so the counter is back
        // at its old value whenever this function ends normally.
        ++m.m_metadataDepth;
        bool ok = true;
        for (bool more = names->First(); more; more = names->Next())
        {
            const char* name = names->GetCurrent();
            const std::string itemId = id + ".meta." + (name ? name : "");
            // The filter is asked for the full id of the item itself. If a skin refers only to
            // something below an item, the item is skipped with everything under it unless the
            // filter also contains the item's id.
            if (!name || !Accepted(filter, itemId))
                continue;
            bool done = false;
            // For every kind the writable interface is tried before the read-only one. An item
            // that offers both is thus exposed as writable; in the opposite order it would be
            // claimed as read-only and its writable side would be lost.
            ok = TryItem<ICaptureParam>(m, *metadata, name, itemId, filter, done, &CSkinModel::ExposeWritableParam) && ok;
            ok = TryItem<IConstCaptureParam>(m, *metadata, name, itemId, filter, done, &CSkinModel::ExposeConstParam) &&
                 ok;
            ok = TryItem<ICaptureString>(m, *metadata, name, itemId, filter, done, &CSkinModel::ExposeString) && ok;
            ok = TryItem<IConstCaptureString>(m, *metadata, name, itemId, filter, done, &CSkinModel::ExposeConstString) &&
                 ok;
            ok = TryItem<ICaptureCurve>(m, *metadata, name, itemId, filter, done, &CSkinModel::ExposeCurve) && ok;
            ok = TryItem<IConstCaptureCurve>(m, *metadata, name, itemId, filter, done, &CSkinModel::ExposeConstCurve) &&
                 ok;
            ok = TryItem<ICaptureSurface>(m, *metadata, name, itemId, filter, done, &CSkinModel::ExposeSurface) && ok;
            ok = TryItem<IConstCaptureSurface>(m, *metadata, name, itemId, filter, done,
                                               &CSkinModel::ExposeConstSurface) &&
                 ok;
            ok = TryItem<ICaptureCustomProperty>(m, *metadata, name, itemId, filter, done, &CSkinModel::ExposeProperty) &&
                 ok;
            ok = TryItem<IConstCaptureCustomProperty>(m, *metadata, name, itemId, filter, done,
                                                      &CSkinModel::ExposeConstProperty) &&
                 ok;
        }
        --m.m_metadataDepth;
        return ok;
    }

    // What follows a successful registration, by kind.
    static bool RestStep(CSkinModel& m, const std::string& id, IConstCaptureParam* object, Filter filter,
                         IParamInfo* writableInfo)
    {
        // Only ExposeParam supplies a writable descriptor. With one, ".min", ".max", ".default",
        // ".unit" and ".name" can be written; without one, the same ids exist but can only be
        // read.
        bool ok = writableInfo ? ExposeWritableDescriptor(m, id, *writableInfo, filter)
                               : ExposeReadOnlyDescriptor(m, id, object->GetInfo(), filter);
        // From here on every step runs whatever the earlier ones returned, so one clash does not
        // hide the remaining sub-objects; the results are joined at the end.
        ok = ExposeCapturing(m, id, object, filter) && ok;
        ok = ExposeMetadata(m, id, object->GetObjectInfo(), filter) && ok;
        return ExposeValueChanged(m, id, object, filter) && ok;
    }
    static bool RestStep(CSkinModel& m, const std::string& id, IConstCaptureString* object, Filter filter, IParamInfo*)
    {
        // Strings have no range or unit to publish, so ".length" takes the place of the bounds.
        // The last parameter is unused and exists so that Expose can call every overload in the
        // same way.
        bool ok = ExposeLength(m, id, object, filter);
        ok = ExposeCapturing(m, id, object, filter) && ok;
        ok = ExposeMetadata(m, id, object->GetObjectInfo(), filter) && ok;
        return ExposeValueChanged(m, id, object, filter) && ok;
    }
    static bool RestStep(CSkinModel& m, const std::string& id, Objects::IConstAction* object, Filter filter,
                         IParamInfo*)
    {
        // An action has no value, so there is no ".value_changed" for the action itself; a skin
        // can follow "id.running.value_changed" instead, which comes with the wrapper.
        bool ok = ExposeRunning(m, id, object, filter);
        ok = ExposeReadOnlyName(m, id, object->GetInfo(), filter) && ok;
        return ExposeMetadata(m, id, object->GetInfo(), filter) && ok;
    }
    static bool RestStep(CSkinModel& m, const std::string& id, IConstObjectsGroup* object, Filter filter, IParamInfo*)
    {
        // A group is asked for its descriptor with GetInfo, while the template below uses
        // GetObjectInfo; that difference is what this overload is for.
        bool ok = ExposeMetadata(m, id, object->GetInfo(), filter);
        return ExposeValueChanged(m, id, object, filter) && ok;
    }
    // Curves, surfaces and custom properties.
    template <class TObject>
    static bool RestStep(CSkinModel& m, const std::string& id, TObject* object, Filter filter, IParamInfo*)
    {
        bool ok = ExposeMetadata(m, id, object->GetObjectInfo(), filter);
        return ExposeValueChanged(m, id, object, filter) && ok;
    }

    // The common rule. TI is the interface the object is registered as, TOwned the type the model deletes it
    // through; the sub-objects are made on TConstI, the read-only face.
    template <class TConstI, class TI, class TOwned>
    static bool Expose(CSkinModel& m, const char* id, TI* object, TOwned* ownedObject, Filter filter, int32_t owned,
                       const SVariant& variant, IParamInfo* writableInfo = nullptr)
    {
        // With owned 1 the object is taken over even though the call fails. The rule holds on
        // every path of this function, so a caller must not delete the object after false.
        if (!id || !object)
        {
            if (owned == 1 && ownedObject)
                m.AddOwnedObject(CoreUtilities::MakeDestroyAdapter(ownedObject));
            return false;
        }
        const std::string key(id);
        const bool accepted = Accepted(filter, key);
        // An object that is not accepted goes on with ok still true, because its sub-objects may
        // be wanted although the object itself is not.
        bool ok = true;
        if (accepted)
        {
            // A timer proxy needs one slot more, for the interface added in the next step.
            Runtime::CDynamicObject* dynamicObject = Build(m.m_builder, object, variant.refresh ? 1 : 0);
            if (dynamicObject && variant.refresh)
                dynamicObject->AddInterface(new Core::TOwnership<Core::IRefreshTime>(variant.refresh, false),
                                            kRefreshTimeId);
            // The registry owns the dynamic object, which in turn only borrows the model object.
            // The persistent and exposed lists refer to the same dynamic object without owning it.
            ok = dynamicObject && m.m_allObjects.Add(id, dynamicObject, true);
        }
        // The conversion decides which overloads of DescriptorStep and RestStep run. Given an
        // ICaptureParam pointer, the catch-all templates would be an exact match and win over the
        // functions for IConstCaptureParam, so ".info", the bounds and ".capturing" would silently
        // not be registered.
        TConstI* readOnly = object;
        if (ok)
            ok = DescriptorStep(m, key, readOnly, filter);
        // Done before the sub-objects are made: m_owned is emptied from the newest entry, so the
        // wrappers created in RestStep are destroyed before the object they read and listen to.
        // Moving this below RestStep would reverse that.
        if (owned == 1)
            m.AddOwnedObject(CoreUtilities::MakeDestroyAdapter(ownedObject));
        if (!ok)
        {
            // Refused (an identifier taken twice, say): never part of the model, so let go of what it watches
            // now; it may outlive what it watches among the objects the model destroys.
            if (variant.disconnect)
                variant.disconnect->Disconnect();
            return false;
        }
        // A timer proxy is listed as soon as it is registered, whatever happens to its
        // sub-objects. The condition further down leaves it out, so that it is not listed twice.
        if (accepted && variant.refresh)
            m.m_proxies.push_back(variant.proxy);
        // A failure from here on makes the result false but does not take back the registration of
        // the object itself.
        ok = RestStep(m, key, readOnly, filter, writableInfo);
        if (ok && accepted)
        {
            // Listed only after full success. In the other case the object is disconnected right
            // below, and Clear need not do it again.
            if (variant.disconnect)
                m.m_disconnect.push_back(variant.disconnect);
            if (variant.proxy && !variant.refresh)
                m.m_proxies.push_back(variant.proxy);
        }
        else if (!ok && variant.disconnect)
            variant.disconnect->Disconnect();
        return ok;
    }

    template <class TObject>
    static SVariant Disconnectable(TObject* object)
    {
        SVariant variant;
        // The concrete type converts to the interface here, at the only place where it is still
        // known. The three helpers differ just in which fields they fill.
        variant.disconnect = object;
        return variant;
    }
    template <class TObject>
    static SVariant Proxy(TObject* object)
    {
        SVariant variant;
        variant.proxy = object;
        return variant;
    }
    template <class TObject>
    static SVariant TimerProxy(TObject* object)
    {
        SVariant variant;
        variant.proxy = object;
        // The same object is stored under both interfaces; the refresh pointer is what marks it as
        // a timer proxy in Expose.
        variant.refresh = object;
        return variant;
    }

    template <class TConst, class TWritable, class TCollection>
    static bool ExposeCollection(CSkinModel& m, const char* id, TCollection* object, Filter filter, int32_t owned)
    {
        // Ownership follows the rule of Expose: a collection passed with owned 1 belongs to the
        // model even if it has no id or its id is refused.
        if (!id || !object)
        {
            if (owned == 1 && object)
                m.AddOwnedObject(CoreUtilities::MakeDestroyAdapter(object));
            return false;
        }
        const bool accepted = Accepted(filter, id);
        bool ok = true;
        if (accepted)
        {
            // Collections get no sub-objects, so there is no descriptor step and no rest step. A
            // read-only collection is published under IConstCollection alone, and
            // WatchPersistentObject, which asks for ICollection, will not watch its count.
            auto* dynamicObject = new Runtime::CDynamicObject(2);
            dynamicObject->AddInterface(static_cast<IConstCollection*>(object), false);
            if constexpr (!std::is_same_v<TWritable, void>)
                dynamicObject->AddInterface(static_cast<ICollection*>(object), false);
            ok = m.m_allObjects.Add(id, dynamicObject, true);
        }
        if (owned == 1)
            m.AddOwnedObject(CoreUtilities::MakeDestroyAdapter(object));
        // Clear will disconnect the collection, which must happen while the objects it refers to
        // still exist.
        if (ok && accepted)
            m.m_disconnect.push_back(object);
        return ok;
    }
};

// --- construction ---------------------------------------------------------------------------------------

CSkinModel::CSkinModel(System::ITimerProvider* timerProvider, System::IThreadInvoker* threadInvoker,
                       ICustomPropertyInitFactory* propertyValueFactory, Core::IMessageLog* log)
    : m_timerProvider(timerProvider),
      m_threadInvoker(threadInvoker),
      m_allObjects(log),
      m_valueChangedCommand(this, &CSkinModel::NotifyValueChanged),
      m_stateChangedCommand(this, &CSkinModel::NotifyStateChanged),
      m_propertyValueFactory(propertyValueFactory),
      m_builder(&DataModel::CDataModelPersistencyPolicy::GetInstance(), propertyValueFactory)
{
    // Fills the placeholders for things that are not found. This one is a real parameter with the
    // range 0 to 0 and the value 0, described by "?" as its name and unit.
    CParamInfo& paramInfo = m_missingParam.GetInfo();
    paramInfo.SetType(Objects::kParamTypeReal);
    paramInfo.SetName("?");
    paramInfo.SetComment("Parameter not found");
    paramInfo.SetUnit("?");
    paramInfo.SetMin(0);
    paramInfo.SetMax(0);
    paramInfo.SetDefault(0);
    m_missingParam.SetValue(0);

    Objects::CCurveInfo& curveInfo = m_missingCurve.GetInfo();
    curveInfo.SetName("?");
    curveInfo.SetComment("Curve not found");
    // The axes reuse the parameter descriptor, which therefore has to be complete by now; they
    // show "?" and the range 0 to 0 as well.
    curveInfo.GetXInfo().CopyFrom(static_cast<const IConstParamInfo&>(paramInfo));
    curveInfo.GetYInfo().CopyFrom(static_cast<const IConstParamInfo&>(paramInfo));
    // Without a function of its own: the descriptor's default, 0 everywhere.
    m_missingCurve.SetValue(curveInfo.GetDefaultFunction());

    Objects::CStringInfo& stringInfo = m_missingString.GetInfo();
    stringInfo.SetName("?");
    stringInfo.SetComment("String not found");
    m_missingString.SetValue("?");

    Objects::CSurfaceInfo& surfaceInfo = m_missingSurface.GetInfo();
    surfaceInfo.SetName("?");
    surfaceInfo.SetComment("Surface not found");
    // All three axes again copy the descriptor of the missing parameter. No value is set for the
    // surface.
    surfaceInfo.GetXInfo().CopyFrom(static_cast<const IConstParamInfo&>(paramInfo));
    surfaceInfo.GetYInfo().CopyFrom(static_cast<const IConstParamInfo&>(paramInfo));
    surfaceInfo.GetZInfo().CopyFrom(static_cast<const IConstParamInfo&>(paramInfo));

    m_missingAction.GetInfo().SetName("?");
    m_missingAction.GetInfo().SetComment("Action not found");
}

CSkinModel::~CSkinModel()
{
    // Listeners are removed and objects let go of each other before the first of them is deleted.
    // DestroyObjects repeats the call for those who use it directly; by then the lists of
    // connections have been emptied.
    Clear();
    DestroyObjects();
}

// --- state ----------------------------------------------------------------------------------------------

bool CSkinModel::Serialize(Serialization::IWriteDataStream& stream) const
{
    // The state goes through a separate record, so the stream never deals with the live objects.
    // The context of the stream is passed on to the record.
    CModelState record(m_propertyValueFactory);
    SaveState(record, stream.GetContext());
    return stream.WriteObject("state", record);
}

bool CSkinModel::DeSerialize(const Serialization::IReadDataStream& stream)
{
    CModelState record(m_propertyValueFactory);
    const bool incremental = stream.IsIncremental();
    // An incremental stream is read over the current state. What it does not mention then keeps
    // its present value instead of falling back to that of an empty record.
    if (incremental)
        SaveState(record, stream.GetContext());
    const bool read = stream.ReadObject("state", record);
    // A failed full read may have left the record half filled, so it is emptied. The record is
    // still applied below, and the caller learns of the failure only from the result.
    if (!read && !incremental)
        record.Clear();
    LoadState(record, stream.GetContext(), incremental);
    return read;
}

void CSkinModel::SaveState(CModelState& record, const Containers::IConstNamedAttributes* context) const
{
    record.Store(m_persistentObjects, context);
}

void CSkinModel::LoadState(CModelState& record, const Containers::IConstNamedAttributes* context, bool incremental)
{
    // The model is switched off while values are restored, so active objects are paused and do not
    // react to a half-restored state. Switching it on again refreshes the proxies from the new
    // values. A model that was off stays off. Both switches raise the enabled-changed event.
    const bool wasAlive = m_alive;
    if (wasAlive)
        Enable(false);
    record.Restore(m_persistentObjects, context, incremental);
    if (wasAlive)
        Enable(true);
}

ICustomPropertyInitFactory* CSkinModel::SetPropertyValueFactory(ICustomPropertyInitFactory* factory)
{
    ICustomPropertyInitFactory* previous = m_propertyValueFactory;
    m_propertyValueFactory = factory;
    // The builder was given the old factory when it was made, so it is built anew. Dynamic objects
    // that are already registered stay as they are.
    m_builder = DataModel::CModelDynamicObjectBuilder(&DataModel::CDataModelPersistencyPolicy::GetInstance(), factory);
    return previous;
}

IAppScriptEngineFactory* CSkinModel::SetScriptEngineFactory(IAppScriptEngineFactory* factory)
{
    // The factory is used only when an engine is first needed. An engine that exists already is
    // kept until DestroyObjects forgets it.
    IAppScriptEngineFactory* previous = m_scriptEngineFactory;
    m_scriptEngineFactory = factory;
    return previous;
}

IAppScriptEngine* CSkinModel::GetOrCreateScriptEngine()
{
    // The engine is created on first use and then shared by all callers. If there is no factory,
    // or it returns null, nothing is remembered and the next call tries again.
    if (m_scriptEngine)
        return m_scriptEngine;
    if (!m_scriptEngineFactory)
        return nullptr;
    // The engines of one skin share what its scripts may use.
    CSkinBudget* budget = GetBudget();
    // Without a budget the engine is created on its own and shares its limits with no other
    // engine.
    m_scriptEngine = budget ? m_scriptEngineFactory->CreateAppScriptEngineSharing(budget->GetScripts())
                            : m_scriptEngineFactory->CreateAppScriptEngine();
    if (m_scriptEngine)
    {
        // Runs of timers and triggers report to the skin's log.
        m_scriptEngine->SetMessageLog(m_allObjects.GetMessageLog());
        // This adds the engine to two lists: Clear disconnects it and DestroyObjects deletes it.
        // The member is only a shortcut and does not own it.
        AddDisconnectable(m_scriptEngine, 1);
    }
    return m_scriptEngine;
}

// --- Expose family --------------------------------------------------------------------------------------

using D = SkinModelDetail;

bool CSkinModel::ExposeParam(const char* id, Objects::CCaptureParam* object, Filter referenced, int32_t owned)
{
    // The concrete parameter class gives access to its descriptor for writing, which makes the
    // bounds, unit and name writable too. The test for null is needed because the arguments are
    // evaluated before Expose can reject a null object.
    return D::Expose<IConstCaptureParam, ICaptureParam>(*this, id,
                                                        static_cast<ICaptureParam*>(object), object, referenced, owned,
                                                        {}, object ? &object->GetInfo() : nullptr);
}
bool CSkinModel::ExposeWritableParam(const char* id, ICaptureParam* object, Filter referenced, int32_t owned)
{
    // The value can be written, but through this interface no writable descriptor is passed, so
    // ".min", ".max", ".name" and the like are read-only.
    return D::Expose<IConstCaptureParam, ICaptureParam>(*this, id, object, object, referenced, owned, {});
}
bool CSkinModel::ExposeDisconnectableParam(const char* id, SkinModelTypes::IParamWrapperObject* object,
                                           Filter referenced, int32_t owned)
{
    // The object is passed twice: as the interface it is registered under and as the type the
    // model deletes it through.
    return D::Expose<IConstCaptureParam, ICaptureParam>(*this, id, static_cast<ICaptureParam*>(object), object,
                                                        referenced, owned, D::Disconnectable(object));
}
bool CSkinModel::ExposeProxyParam(const char* id, SkinModelTypes::TProxy<IConstCaptureParam, ICaptureParam>* object,
                                  Filter referenced, int32_t owned)
{
    // A proxy is refreshed when the model is enabled, through the list that Expose fills after
    // success.
    return D::Expose<IConstCaptureParam, ICaptureParam>(*this, id, static_cast<ICaptureParam*>(object), object,
                                                        referenced, owned, D::Proxy(object));
}
bool CSkinModel::ExposeTimerProxyParam(const char* id,
                                       SkinModelTypes::TTimerProxy<IConstCaptureParam, ICaptureParam>* object,
                                       Filter referenced, int32_t owned)
{
    // Differs from a plain proxy in that its refresh time can be queried from the registered
    // object.
    return D::Expose<IConstCaptureParam, ICaptureParam>(*this, id, static_cast<ICaptureParam*>(object), object,
                                                        referenced, owned, D::TimerProxy(object));
}
bool CSkinModel::ExposeConstParam(const char* id, IConstCaptureParam* object, Filter referenced, int32_t owned)
{
    // Both interface arguments are the read-only one, so the dynamic object is made by the
    // read-only builder call even if the object behind the pointer could be written.
    return D::Expose<IConstCaptureParam, IConstCaptureParam>(*this, id, object, object, referenced, owned, {});
}
bool CSkinModel::ExposeDisconnectableConstParam(const char* id, SkinModelTypes::IConstParamWrapperObject* object,
                                                Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureParam, IConstCaptureParam>(*this, id, static_cast<IConstCaptureParam*>(object),
                                                             object, referenced, owned, D::Disconnectable(object));
}
bool CSkinModel::ExposeProxyConstParam(const char* id, SkinModelTypes::TConstProxy<IConstCaptureParam>* object,
                                       Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureParam, IConstCaptureParam>(*this, id, static_cast<IConstCaptureParam*>(object),
                                                             object, referenced, owned, D::Proxy(object));
}
bool CSkinModel::ExposeTimerProxyConstParam(const char* id,
                                            SkinModelTypes::TConstTimerProxy<IConstCaptureParam>* object,
                                            Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureParam, IConstCaptureParam>(*this, id, static_cast<IConstCaptureParam*>(object),
                                                             object, referenced, owned, D::TimerProxy(object));
}

bool CSkinModel::ExposeCurve(const char* id, ICaptureCurve* object, Filter referenced, int32_t owned)
{
    // Curves publish ".x_info" and ".y_info" in place of ".info", and no bounds or ".capturing".
    return D::Expose<IConstCaptureCurve, ICaptureCurve>(*this, id, object, object, referenced, owned, {});
}
bool CSkinModel::ExposeProxyCurve(const char* id, SkinModelTypes::TProxy<IConstCaptureCurve, ICaptureCurve>* object,
                                  Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureCurve, ICaptureCurve>(*this, id, static_cast<ICaptureCurve*>(object), object,
                                                        referenced, owned, D::Proxy(object));
}
bool CSkinModel::ExposeTimerProxyCurve(const char* id,
                                       SkinModelTypes::TTimerProxy<IConstCaptureCurve, ICaptureCurve>* object,
                                       Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureCurve, ICaptureCurve>(*this, id, static_cast<ICaptureCurve*>(object), object,
                                                        referenced, owned, D::TimerProxy(object));
}
bool CSkinModel::ExposeConstCurve(const char* id, IConstCaptureCurve* object, Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureCurve, IConstCaptureCurve>(*this, id, object, object, referenced, owned, {});
}
bool CSkinModel::ExposeDisconnectableConstCurve(const char* id, SkinModelTypes::IConstCurveWrapperObject* object,
                                                Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureCurve, IConstCaptureCurve>(*this, id, static_cast<IConstCaptureCurve*>(object),
                                                             object, referenced, owned, D::Disconnectable(object));
}
bool CSkinModel::ExposeProxyConstCurve(const char* id, SkinModelTypes::TConstProxy<IConstCaptureCurve>* object,
                                       Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureCurve, IConstCaptureCurve>(*this, id, static_cast<IConstCaptureCurve*>(object),
                                                             object, referenced, owned, D::Proxy(object));
}
bool CSkinModel::ExposeTimerProxyConstCurve(const char* id,
                                            SkinModelTypes::TConstTimerProxy<IConstCaptureCurve>* object,
                                            Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureCurve, IConstCaptureCurve>(*this, id, static_cast<IConstCaptureCurve*>(object),
                                                             object, referenced, owned, D::TimerProxy(object));
}

bool CSkinModel::ExposeString(const char* id, ICaptureString* object, Filter referenced, int32_t owned)
{
    // Besides the string itself this can register ".length", ".capturing", ".value_changed" and
    // its metadata items.
    return D::Expose<IConstCaptureString, ICaptureString>(*this, id, object, object, referenced, owned, {});
}
bool CSkinModel::ExposeDisconnectableString(const char* id, SkinModelTypes::IStringWrapperObject* object,
                                            Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureString, ICaptureString>(*this, id, static_cast<ICaptureString*>(object), object,
                                                          referenced, owned, D::Disconnectable(object));
}
bool CSkinModel::ExposeProxyString(const char* id, SkinModelTypes::TProxy<IConstCaptureString, ICaptureString>* object,
                                   Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureString, ICaptureString>(*this, id, static_cast<ICaptureString*>(object), object,
                                                          referenced, owned, D::Proxy(object));
}
bool CSkinModel::ExposeTimerProxyString(const char* id,
                                        SkinModelTypes::TTimerProxy<IConstCaptureString, ICaptureString>* object,
                                        Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureString, ICaptureString>(*this, id, static_cast<ICaptureString*>(object), object,
                                                          referenced, owned, D::TimerProxy(object));
}
bool CSkinModel::ExposeConstString(const char* id, IConstCaptureString* object, Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureString, IConstCaptureString>(*this, id, object, object, referenced, owned, {});
}
bool CSkinModel::ExposeDisconnectableConstString(const char* id, SkinModelTypes::IConstStringWrapperObject* object,
                                                 Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureString, IConstCaptureString>(*this, id, static_cast<IConstCaptureString*>(object),
                                                               object, referenced, owned, D::Disconnectable(object));
}
bool CSkinModel::ExposeProxyConstString(const char* id, SkinModelTypes::TConstProxy<IConstCaptureString>* object,
                                        Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureString, IConstCaptureString>(*this, id, static_cast<IConstCaptureString*>(object),
                                                               object, referenced, owned, D::Proxy(object));
}
bool CSkinModel::ExposeTimerProxyConstString(const char* id,
                                             SkinModelTypes::TConstTimerProxy<IConstCaptureString>* object,
                                             Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureString, IConstCaptureString>(*this, id, static_cast<IConstCaptureString*>(object),
                                                               object, referenced, owned, D::TimerProxy(object));
}

bool CSkinModel::ExposeSurface(const char* id, ICaptureSurface* object, Filter referenced, int32_t owned)
{
    // A surface has three axis descriptors, ".x_info", ".y_info" and ".z_info"; if one of them
    // clashes, the call fails and the remaining steps are not run.
    return D::Expose<IConstCaptureSurface, ICaptureSurface>(*this, id, object, object, referenced, owned, {});
}
bool CSkinModel::ExposeProxySurface(const char* id,
                                    SkinModelTypes::TProxy<IConstCaptureSurface, ICaptureSurface>* object,
                                    Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureSurface, ICaptureSurface>(*this, id, static_cast<ICaptureSurface*>(object), object,
                                                            referenced, owned, D::Proxy(object));
}
bool CSkinModel::ExposeTimerProxySurface(const char* id,
                                         SkinModelTypes::TTimerProxy<IConstCaptureSurface, ICaptureSurface>* object,
                                         Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureSurface, ICaptureSurface>(*this, id, static_cast<ICaptureSurface*>(object), object,
                                                            referenced, owned, D::TimerProxy(object));
}
bool CSkinModel::ExposeConstSurface(const char* id, IConstCaptureSurface* object, Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureSurface, IConstCaptureSurface>(*this, id, object, object, referenced, owned, {});
}
bool CSkinModel::ExposeDisconnectableConstSurface(const char* id, SkinModelTypes::IConstSurfaceWrapperObject* object,
                                                  Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureSurface, IConstCaptureSurface>(
        *this, id, static_cast<IConstCaptureSurface*>(object), object, referenced, owned, D::Disconnectable(object));
}
bool CSkinModel::ExposeProxyConstSurface(const char* id, SkinModelTypes::TConstProxy<IConstCaptureSurface>* object,
                                         Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureSurface, IConstCaptureSurface>(
        *this, id, static_cast<IConstCaptureSurface*>(object), object, referenced, owned, D::Proxy(object));
}
bool CSkinModel::ExposeTimerProxyConstSurface(const char* id,
                                              SkinModelTypes::TConstTimerProxy<IConstCaptureSurface>* object,
                                              Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureSurface, IConstCaptureSurface>(
        *this, id, static_cast<IConstCaptureSurface*>(object), object, referenced, owned, D::TimerProxy(object));
}

bool CSkinModel::ExposeProperty(const char* id, ICaptureCustomProperty* object, Filter referenced, int32_t owned)
{
    // Custom properties have no numeric descriptor, so only metadata and ".value_changed" can
    // follow the property.
    return D::Expose<IConstCaptureCustomProperty, ICaptureCustomProperty>(*this, id, object, object, referenced, owned,
                                                                          {});
}
bool CSkinModel::ExposeProxyProperty(
    const char* id, SkinModelTypes::TProxy<IConstCaptureCustomProperty, ICaptureCustomProperty>* object,
    Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureCustomProperty, ICaptureCustomProperty>(
        *this, id, static_cast<ICaptureCustomProperty*>(object), object, referenced, owned, D::Proxy(object));
}
bool CSkinModel::ExposeTimerProxyProperty(
    const char* id, SkinModelTypes::TTimerProxy<IConstCaptureCustomProperty, ICaptureCustomProperty>* object,
    Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureCustomProperty, ICaptureCustomProperty>(
        *this, id, static_cast<ICaptureCustomProperty*>(object), object, referenced, owned, D::TimerProxy(object));
}
bool CSkinModel::ExposeConstProperty(const char* id, IConstCaptureCustomProperty* object, Filter referenced,
                                     int32_t owned)
{
    return D::Expose<IConstCaptureCustomProperty, IConstCaptureCustomProperty>(*this, id, object, object, referenced,
                                                                               owned, {});
}
bool CSkinModel::ExposeProxyConstProperty(const char* id,
                                          SkinModelTypes::TConstProxy<IConstCaptureCustomProperty>* object,
                                          Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureCustomProperty, IConstCaptureCustomProperty>(
        *this, id, static_cast<IConstCaptureCustomProperty*>(object), object, referenced, owned, D::Proxy(object));
}
bool CSkinModel::ExposeTimerProxyConstProperty(const char* id,
                                               SkinModelTypes::TConstTimerProxy<IConstCaptureCustomProperty>* object,
                                               Filter referenced, int32_t owned)
{
    return D::Expose<IConstCaptureCustomProperty, IConstCaptureCustomProperty>(
        *this, id, static_cast<IConstCaptureCustomProperty*>(object), object, referenced, owned,
        D::TimerProxy(object));
}

bool CSkinModel::ExposeAction(const char* id, IConstAction* object, Filter referenced, int32_t owned)
{
    // An action is always registered through its read-only interface; there is no writable variant
    // in this family.
    return D::Expose<IConstAction, IConstAction>(*this, id, object, object, referenced, owned, {});
}
bool CSkinModel::ExposeDisconnectableAction(const char* id, Objects::IConstActionWrapper* object, Filter referenced,
                                            int32_t owned)
{
    return D::Expose<IConstAction, IConstAction>(*this, id, static_cast<IConstAction*>(object), object, referenced,
                                                 owned, D::Disconnectable(object));
}

bool CSkinModel::ExposeConstCollection(const char* id, IConstCollection* object, Filter referenced, int32_t owned)
{
    // The void argument stands for the missing writable interface and leaves ICollection out of
    // the dynamic object.
    return D::ExposeCollection<IConstCollection, void>(*this, id, object, referenced, owned);
}
bool CSkinModel::ExposeCollection(const char* id, ICollection* object, Filter referenced, int32_t owned)
{
    return D::ExposeCollection<IConstCollection, ICollection>(*this, id, object, referenced, owned);
}

bool CSkinModel::ExposeEventProvider(const char* id, Core::IEventProvider* object, Filter, int32_t owned)
{
    // The filter argument is ignored here, so a caller with a filter has to test it first, as
    // ExposeValueChanged does.
    if (!object)
        return false;
    if (!id)
    {
        if (owned == 1)
            delete object;
        return false;
    }
    auto* dynamicObject = new Runtime::CDynamicObject(1);
    // With owned 1 the event belongs to its dynamic object and not to m_owned. It is therefore
    // freed when the registry lets go of the entry, earlier than objects taken over by the other
    // Expose methods.
    dynamicObject->AddInterface(object, owned == 1);
    return m_allObjects.Add(id, dynamicObject, true);
}

bool CSkinModel::ExposeObjectsGroup(const char* id, IObjectsGroup* object, Filter referenced, int32_t owned)
{
    // Groups are always disconnectable: there is no plain variant, and Clear disconnects every
    // group registered here.
    return D::Expose<IConstObjectsGroup, IObjectsGroup>(*this, id, object, object, referenced, owned,
                                                        D::Disconnectable(static_cast<Core::IDisconnect*>(object)));
}
bool CSkinModel::ExposeConstObjectsGroup(const char* id, IConstObjectsGroup* object, Filter referenced, int32_t owned)
{
    return D::Expose<IConstObjectsGroup, IConstObjectsGroup>(
        *this, id, object, object, referenced, owned, D::Disconnectable(static_cast<Core::IDisconnect*>(object)));
}

// --- lists ----------------------------------------------------------------------------------------------

void CSkinModel::AddActiveObject(IDisconnectAndPause* object, int32_t owned)
{
    if (!object)
        return;
    // An object that joins a disabled model is paused at once, to match the others; the next
    // Enable(true) resumes it. In an enabled model it is left as it is.
    if (!m_alive)
        object->Pause(true);
    m_active.push_back(object);
    if (owned == 1)
        AddOwnedObject(CoreUtilities::MakeDestroyAdapter(object));
}

void CSkinModel::AddDisconnectable(Core::IDisconnect* object, int32_t owned)
{
    if (!object)
        return;
    // The order of this list is the order in which Clear disconnects, oldest first, while deletion
    // goes newest first.
    m_disconnect.push_back(object);
    if (owned == 1)
        AddOwnedObject(CoreUtilities::MakeDestroyAdapter(object));
}

void CSkinModel::RemoveDisconnectable(Core::IDisconnect* object)
{
    // Removes every occurrence of the pointer, and only from this list. An object that was added
    // with owned 1 is still deleted by DestroyObjects.
    m_disconnect.erase(std::remove(m_disconnect.begin(), m_disconnect.end(), object), m_disconnect.end());
}

void CSkinModel::AddOwnedObject(Core::IDestroy* holder)
{
    // New holders go to the front, and destruction starts at the front. If an object, a
    // multiplexer and a wrapper are added in that order, they are destroyed as wrapper,
    // multiplexer, object, so what was added later may depend on what was there before.
    if (holder)
        m_owned.push_front(holder);
}

void CSkinModel::EnableProxyUpdates(bool enable)
{
    // Changes only whether the proxies update; it does not refresh their values and is independent
    // of the enabled state of the model.
    for (IProxyValueUpdate* proxy : m_proxies)
        proxy->EnableUpdate(enable);
}

// --- persistent and exposed objects ---------------------------------------------------------------------

bool CSkinModel::AddPersistentObject(const char* id, Runtime::IDynamicObject* object, bool trackState)
{
    if (!id)
        return false;
    // Without an object the id has to name one that is registered already; this is the usual way
    // to make an exposed object persistent.
    if (!object)
        object = m_allObjects.Find(id);
    if (!object)
        return false;
    // Listeners are attached only after the list has accepted the object, so a refused id leaves
    // no listener behind. The list does not own the object.
    if (!m_persistentObjects.Add(id, object, false))
        return false;
    WatchPersistentObject(object, trackState);
    return true;
}

void CSkinModel::WatchPersistentObject(Runtime::IDynamicObject* object, bool trackState)
{
    // An object is watched through its value event or, failing that, through the count of a
    // writable collection. One that offers neither is saved with the rest, but its own changes
    // raise no event of the model.
    if (auto* value = Runtime::QueryInterface<Core::IValueChangedEventProvider>(object))
    {
        Core::IEventProvider* event = value->GetValueChangedEventProvider();
        event->AddListener(&m_valueChangedCommand);
        // State changes are reported only for objects that ask for it, so a value can be saved
        // without marking the state as changed.
        if (trackState)
            event->AddListener(&m_stateChangedCommand);
    }
    else if (auto* collection = Runtime::QueryInterface<ICollection>(object))
    {
        Core::IEventProvider* event = collection->GetCountChangedEvent();
        event->AddListener(&m_valueChangedCommand);
        if (trackState)
            event->AddListener(&m_stateChangedCommand);
    }
    auto* info = Runtime::QueryInterface<IConstObjectInfo>(object);
    // An object may be persistent under more than one id, but its metadata gets one chain of
    // watchers, the one built first. A second chain would have no place in the map, and nothing
    // would delete it.
    if (info && m_watchMap.find(object) == m_watchMap.end())
    {
        // A null result means there is nothing to watch, and no entry is made.
        if (MetadataHelperCallback* chain = BuildMetadataWatchers(*info, trackState))
            m_watchMap.emplace(object, chain);
    }
}

MetadataHelperCallback* CSkinModel::BuildMetadataWatchers(const IConstObjectInfo& descriptor, bool trackState)
{
    // The watchers receive the same two commands as the objects, so a change in the metadata
    // raises the same events of the model as a change of the value.
    return MetadataHelperCallback::Build(descriptor, trackState, &m_valueChangedCommand, &m_stateChangedCommand,
                                         m_threadInvoker);
}

void CSkinModel::UnwatchPersistentObject(Runtime::IDynamicObject* object)
{
    Core::IEventProvider* event = nullptr;
    // The event is chosen by the same tests in the same order as in WatchPersistentObject. If the
    // two differed, the commands would stay attached to an event after the model has gone.
    if (auto* value = Runtime::QueryInterface<Core::IValueChangedEventProvider>(object))
        event = value->GetValueChangedEventProvider();
    else if (auto* collection = Runtime::QueryInterface<ICollection>(object))
        event = collection->GetCountChangedEvent();
    if (event)
    {
        // All registrations are removed, as an object that is persistent under several ids may
        // have been added more than once. Removing the state command from an object that was never
        // tracked is expected here and needs no check.
        event->RemoveAllListeners(&m_valueChangedCommand);
        event->RemoveAllListeners(&m_stateChangedCommand);
    }
    auto found = m_watchMap.find(object);
    if (found != m_watchMap.end())
    {
        MetadataHelperCallback* chain = found->second;
        // The entry leaves the map before the chain is deleted, so the map never holds a pointer
        // to freed memory.
        m_watchMap.erase(found);
        delete chain;
    }
}

bool CSkinModel::AddExposedObject(const char* id, Runtime::IDynamicObject* object)
{
    if (!id)
        return false;
    // As with persistent objects, a null pointer means the object already registered under this
    // id.
    if (!object)
        object = m_allObjects.Find(id);
    if (!object)
        return false;
    // The object is only borrowed and no listeners are attached, so RemoveObject has nothing more
    // to undo for this list.
    m_exposedObjects.Add(id, object, false);
    return true;
}

void CSkinModel::RemoveObject(const char* id)
{
    if (!id)
        return;
    // Removing the listeners needs the interfaces of the object, so it comes before the registry
    // frees the dynamic object.
    if (Runtime::IDynamicObject* object = m_allObjects.Find(id))
        UnwatchPersistentObject(object);
    // The two borrowing lists let go first and the owning registry last; otherwise they would hold
    // a dangling pointer for a moment. The model object itself stays in m_owned until
    // DestroyObjects, and sub-objects such as "gain.max" are registered under ids of their own,
    // which are not passed here.
    m_exposedObjects.Remove(id);
    m_persistentObjects.Remove(id);
    m_allObjects.Remove(id);
}

void CSkinModel::NotifyValueChanged()
{
    // Runs when a watched object or one of its metadata items fires its event, and passes the news
    // on without saying which object it was.
    m_valueChangedEvent.Notify();
}

void CSkinModel::NotifyStateChanged()
{
    m_stateChangedEvent.Notify();
}

// --- life cycle -----------------------------------------------------------------------------------------

void CSkinModel::Enable(bool alive)
{
    // Repeated calls do nothing, so the event is raised only on a real change, and Clear can
    // switch the model off without asking first.
    if (alive == m_alive)
        return;
    if (alive)
    {
        // Copies, as listeners may add objects while they run.
        const std::vector<IProxyValueUpdate*> proxies = m_proxies;
        // Proxies are brought up to date first, so that active objects find current values when
        // they resume.
        for (IProxyValueUpdate* proxy : proxies)
            proxy->UpdateValue();
        const std::vector<IDisconnectAndPause*> active = m_active;
        for (IDisconnectAndPause* object : active)
            object->Pause(false);
        // The flag and the event come last: whoever hears that the model is enabled finds
        // refreshed proxies and running objects.
        m_alive = true;
        m_enabledChangedEvent.Notify();
    }
    else
    {
        // The reverse order of enabling: the flag falls and listeners are told while the active
        // objects still run, and only then are these paused.
        m_alive = false;
        m_enabledChangedEvent.Notify();
        const std::vector<IDisconnectAndPause*> active = m_active;
        for (IDisconnectAndPause* object : active)
            object->Pause(true);
    }
}

void CSkinModel::Clear()
{
    // Pauses the active objects and informs listeners while all connections still exist.
    Enable(false);
    // The objects are gathered first, so the iterator is already gone when listeners are removed
    // and watcher chains are deleted.
    std::vector<Runtime::IDynamicObject*> persistent;
    {
        std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> objects(m_persistentObjects.CreateIterator());
        if (objects)
            for (bool more = objects->First(); more; more = objects->Next())
                persistent.push_back(objects->GetCurrent());
    }
    for (Runtime::IDynamicObject* object : persistent)
        UnwatchPersistentObject(object);
    // Takes the chains that are left, those whose object is no longer in the persistent list and
    // was not reached by the loop above.
    for (auto& entry : m_watchMap)
        delete entry.second;
    m_watchMap.clear();
    // Works on a copy, so the loop stays valid if an object that is being disconnected changes the
    // list, for instance through RemoveDisconnectable.
    const std::vector<Core::IDisconnect*> disconnect = m_disconnect;
    for (Core::IDisconnect* object : disconnect)
        object->Disconnect();
    const std::vector<IDisconnectAndPause*> active = m_active;
    // Active objects are disconnected after the plain disconnectable ones. They are paused by now,
    // as the model was switched off at the start.
    for (IDisconnectAndPause* object : active)
        object->Disconnect();
    // Only the connections are gone after this: the objects remain allocated and registered, and
    // DestroyObjects frees them.
    m_active.clear();
    m_disconnect.clear();
    m_proxies.clear();
}

void CSkinModel::DestroyObjects()
{
    Clear();
    // The lists that borrow dynamic objects are emptied before m_allObjects, which owns them. The
    // model objects come after that, since the dynamic objects still point to them.
    m_exposedObjects.RemoveAll();
    m_persistentObjects.RemoveAll();
    m_allObjects.RemoveAll();
    // Holders destroyed while others are destroyed may not add to the list: take it first.
    while (!m_owned.empty())
    {
        Core::IDestroy* holder = m_owned.front();
        m_owned.pop_front();
        delete holder;
    }
    m_referencedIds.Clear();
    m_exposedIds.Clear();
    // The engine was deleted together with m_owned, so the pointer is reset.
    // GetOrCreateScriptEngine can then make a new one if the model is filled again.
    m_scriptEngine = nullptr;
}

// --- attribute readers ----------------------------------------------------------------------------------

uint32_t ParseResponseCurveKind(const Containers::IConstNamedAttributes& attributes, const char* name)
{
    // A null attribute name is never passed to GetValue; the conversion receives null in its place
    // and decides the result.
    return Objects::ResponseCurveFromName(name ? attributes.GetValue(name) : nullptr);
}

uint32_t ParseParamType(const Containers::IConstNamedAttributes& attributes, const char* name)
{
    return Objects::ParamTypeFromName(name ? attributes.GetValue(name) : nullptr);
}

}  // namespace Tarsk::AppEngine
