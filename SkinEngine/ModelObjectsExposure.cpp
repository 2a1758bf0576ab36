/*
 * Places the objects of one skin model in another, either as they are or behind cross-thread
 * proxies. Each exposing function walks a dictionary of the source with ForEachEntry, builds the
 * target identifier and drops it if the exposure lacks it. AddObjects then adds the object itself,
 * while ExposeThroughProxy probes its interfaces through TryKind and hands a new proxy to the
 * target. A refused object turns the result false without ending the walk, so after false other
 * objects may still be in place. RemoveModelObjects keeps no record of earlier calls and goes by
 * the source's dictionary as it stands.
 */
#include "SkinEngine/ModelObjectsExposure.h"

#include <memory>
#include <string>
#include <vector>

#include "core/DynamicObject.h"
#include "core/Iterator.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CaptureObjectMTProxy.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"

namespace Tarsk::AppEngine
{

namespace
{

using namespace DataModel;
using namespace DataModel::Objects;

using Filter = const ISkinModelExposure*;

// The identifier an object of the source takes in the target.
std::string TargetId(const ISkinModel& source, const char* identifier)
{
    // A source named "eq" turns "gain" into "eq.gain", and that full form is what the exposure is
    // asked for. A null name counts as empty, and then no dot is added.
    const char* name = source.GetName();
    std::string id = name ? name : "";
    if (!id.empty())
        id += '.';
    id += identifier ? identifier : "";
    return id;
}

// Walks a dictionary's identifiers and objects in step.
template <class F>
void ForEachEntry(const IAppObjectsDictionary& dictionary, F&& visit)
{
    // The two iterators are paired by position alone, so the dictionary must list names and
    // objects in the same order. The visitor runs while both are open.
    std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> objects(dictionary.CreateIterator());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(dictionary.CreateNamesIterator());
    if (!objects || !names)
        return;
    for (bool more = objects->First() && names->First(); more; more = objects->Next() && names->Next())
        visit(names->GetCurrent(), objects->GetCurrent());
}

// The two ends of a proxy: client is the target's invoker, source the invoker of the model being
// exposed.
struct SInvokers
{
    System::IThreadInvoker* client;
    System::IThreadInvoker* source;
};

// Tries the writable interface, then the read-only one, of one kind. Answers whether the object offered
// either; placed receives the Expose operation's result.
template <class IConstObject, class IObject, class CInfo, class FExpose, class FExposeConst>
bool TryKind(Runtime::IDynamicObject* object, const SInvokers& invokers, FExpose&& expose,
             FExposeConst&& exposeConst, bool& placed)
{
    // The order matters for an object that offers both interfaces: asked for the read-only one
    // first, it would get a constant proxy.
    if (auto* writable = Runtime::QueryInterface<IObject>(object))
    {
        placed = expose(new TCaptureObjectMTProxy<IObject, IConstObject, CInfo>(writable, invokers.client,
                                                                                invokers.source));
        return true;
    }
    if (auto* readOnly = Runtime::QueryInterface<IConstObject>(object))
    {
        placed = exposeConst(new TConstCaptureObjectMTProxy<IConstObject, CInfo>(readOnly, invokers.client,
                                                                                 invokers.source));
        return true;
    }
    return false;
}

// False when the object offers no capture interface (nothing tried) or its proxy was refused.
bool ExposeThroughProxy(ISkinModel& target, const char* id, Runtime::IDynamicObject* object,
                        const SInvokers& invokers, Filter exposure, bool& tried)
{
    bool placed = true;
    tried = true;
    // The chain stops at the first kind that matches, even when the target refuses that proxy, so
    // an object offering both a surface and a curve interface is tried as a surface and not as a
    // curve.
    if (TryKind<IConstCaptureSurface, ICaptureSurface, CSurfaceInfo>(
            object, invokers, [&](auto* p) { return target.ExposeProxySurface(id, p, exposure, 1); },
            [&](auto* p) { return target.ExposeProxyConstSurface(id, p, exposure, 1); }, placed))
        return placed;
    if (TryKind<IConstCaptureCurve, ICaptureCurve, CCurveInfo>(
            object, invokers, [&](auto* p) { return target.ExposeProxyCurve(id, p, exposure, 1); },
            [&](auto* p) { return target.ExposeProxyConstCurve(id, p, exposure, 1); }, placed))
        return placed;
    if (TryKind<IConstCaptureCustomProperty, ICaptureCustomProperty, CCustomPropertyInfo>(
            object, invokers, [&](auto* p) { return target.ExposeProxyProperty(id, p, exposure, 1); },
            [&](auto* p) { return target.ExposeProxyConstProperty(id, p, exposure, 1); }, placed))
        return placed;
    if (TryKind<IConstCaptureParam, ICaptureParam, CParamInfo>(
            object, invokers, [&](auto* p) { return target.ExposeProxyParam(id, p, exposure, 1); },
            [&](auto* p) { return target.ExposeProxyConstParam(id, p, exposure, 1); }, placed))
        return placed;
    if (TryKind<IConstCaptureString, ICaptureString, CStringInfo>(
            object, invokers, [&](auto* p) { return target.ExposeProxyString(id, p, exposure, 1); },
            [&](auto* p) { return target.ExposeProxyConstString(id, p, exposure, 1); }, placed))
        return placed;
    // Nothing matched. Answering true keeps an object without capture interfaces from turning the
    // caller's overall result false.
    tried = false;
    return true;
}

bool AddObjects(ISkinModel& target, ISkinModel& source, const IAppObjectsDictionary& dictionary, Filter exposure)
{
    bool result = true;
    ForEachEntry(dictionary, [&](const char* identifier, Runtime::IDynamicObject* object) {
        const std::string id = TargetId(source, identifier);
        if (exposure && !exposure->Contains(id.c_str()))
            return;
        // Add stands left of && so that it runs even after an earlier failure. The false marks the
        // object as not owned, which leaves its lifetime with the source.
        result = target.GetObjects().Add(id.c_str(), object, false) && result;
    });
    return result;
}

}  // namespace

bool ExposeModelObjectsThroughProxies(ISkinModel& target, ISkinModel& source, const ISkinModelExposure* exposure)
{
    const SInvokers invokers{target.GetThreadInvoker(), source.GetThreadInvoker()};
    if (!invokers.source)
        return false;  // a proxy cannot reach a source without its thread
    bool result = true;
    ForEachEntry(source.GetExposedObjects(), [&](const char* identifier, Runtime::IDynamicObject* object) {
        const std::string id = TargetId(source, identifier);
        if (exposure && !exposure->Contains(id.c_str()))
            return;
        bool tried = false;
        // The call comes before && result, so one refused proxy does not keep the later objects
        // from being tried.
        result = ExposeThroughProxy(target, id.c_str(), object, invokers, exposure, tried) && result;
    });
    return result;
}

bool ExposeModelObjects(ISkinModel& target, ISkinModel& source, const ISkinModelExposure* exposure)
{
    return AddObjects(target, source, source.GetExposedObjects(), exposure);
}

bool ExposeAllModelObjects(ISkinModel& target, ISkinModel& source, const ISkinModelExposure* exposure)
{
    return AddObjects(target, source, source.GetObjects(), exposure);
}

void RemoveModelObjects(ISkinModel& target, ISkinModel& source)
{
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(source.GetObjects().CreateNamesIterator());
    if (!names)
        return;
    // Copied first: the target may be the source itself, whose dictionary changes under the walk.
    std::vector<std::string> ids;
    for (bool more = names->First(); more; more = names->Next())
        ids.emplace_back(names->GetCurrent());
    // The iterator is released before the first removal, so this walk is no longer open on a
    // dictionary that is being changed.
    names.reset();
    for (const std::string& id : ids)
        target.RemoveObject(id.c_str());
}

}  // namespace Tarsk::AppEngine
