/*
 * Registers runtime objects under string identifiers, keeps those handed over alive, and pauses,
 * wakes, saves and restores them as one unit. ISkinModel is the contract and CSkinModel the
 * implementation: an Expose call puts an object and its sub-objects into the dictionary of all
 * objects, and AddPersistentObject and AddExposedObject can then pick from it by identifier, so
 * exposing comes first. A model starts asleep, and Enable(true) sets it going. Changes of
 * persistent values reach listeners through the value and state events. Teardown has two stages,
 * Clear to disconnect and DestroyObjects to release, after which the same model can be refilled.
 */
#pragma once
// The data model of one loaded skin, sub-skin, collection item or model document: every named object
// under its identifier together with the sub-objects that expose its descriptor, edit state, metadata
// and change event; the persistent objects whose values make the saved state; the exposed objects handed
// to scripts and importing models; the links, animations and triggers that pause while the model sleeps;
// the script engine, created on demand.
//
// Expose operations take (identifier, object, referenced ids or null, owned). The referenced ids filter
// the object and each of its sub-objects by full identifier; an object handed over (owned 1) belongs to
// the model whatever the outcome. They answer true when everything that the filter let through was
// registered.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include <boost/unordered_map.hpp>

#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/SkinBudget.h"
#include "SkinEngine/DestroyAdapter.h"
#include "SkinEngine/ModelState.h"
#include "SkinEngine/SkinModelExposure.h"
#include "core/CharString.h"
#include "core/Command.h"
#include "core/DataStream.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "core/NamedAttributes.h"
#include "core/ThreadInvoker.h"
#include "core/TimerProvider.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObjectProxy.h"
#include "datamodel/CaptureObjectWrapper.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/Collection.h"
#include "datamodel/DisconnectAndPause.h"
#include "datamodel/ModelDynamicObjectBuilder.h"
#include "datamodel/ObjectsGroup.h"
#include "scripting/AppScriptEngine.h"

namespace Tarsk::AppEngine
{

// A forward declaration is enough here because the class appears only behind pointers. Code that
// deletes a chain returned by BuildMetadataWatchers needs the full definition, since deleting
// through an incomplete type would not run the destructor properly.
class MetadataHelperCallback;

// The object kinds the Expose operations take.
namespace SkinModelTypes
{
using namespace DataModel;
// Read-only proxies need a single interface, for example TConstProxy<IConstCaptureParam>.
template <class CO>
using TConstProxy = TIConstCaptureObjectProxy<CO>;
// Writable proxies take the read-only interface first and the writable one second, as in
// TProxy<IConstCaptureParam, ICaptureParam>. The order matters: swapping the two names a
// different, unrelated type.
template <class CO, class O>
using TProxy = TICaptureObjectProxy<CO, O>;
// The timer variants are separate types from the plain proxies, so each has its own Expose method
// and the caller chooses by the type it holds.
template <class CO>
using TConstTimerProxy = TIConstCaptureObjectTimerProxy<CO>;
// Same argument order as TProxy: read-only interface first, writable interface second.
template <class CO, class O>
using TTimerProxy = TICaptureObjectTimerProxy<CO, O>;

using IParamWrapperObject = TICaptureObjectWrapper<double, Objects::IConstParamInfo>;
using IConstParamWrapperObject = TIConstCaptureObjectWrapper<double, Objects::IConstParamInfo>;
using IConstCurveWrapperObject = TIConstCaptureObjectWrapper<const Math::IFunction&, Objects::IConstCurveInfo>;
using IStringWrapperObject = TICaptureObjectWrapper<const char*, Objects::IConstStringInfo>;
using IConstStringWrapperObject = TIConstCaptureObjectWrapper<const char*, Objects::IConstStringInfo>;
using IConstSurfaceWrapperObject =
    TIConstCaptureObjectWrapper<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;
}  // namespace SkinModelTypes

// Both bases are inherited virtually, so a class that also reaches ISerializable or IEnable by
// another route has one shared base object and one answer to IsEnabled. The aliases below let
// implementations and callers use the short interface names without opening the DataModel
// namespace.
class ISkinModel : public virtual Serialization::ISerializable, public virtual Core::IEnable
{
public:
    using IConstAction = DataModel::Objects::IConstAction;
    using IConstCaptureParam = DataModel::IConstCaptureParam;
    using ICaptureParam = DataModel::ICaptureParam;
    using IConstCaptureCurve = DataModel::IConstCaptureCurve;
    using ICaptureCurve = DataModel::ICaptureCurve;
    using IConstCaptureString = DataModel::IConstCaptureString;
    using ICaptureString = DataModel::ICaptureString;
    using IConstCaptureSurface = DataModel::IConstCaptureSurface;
    using ICaptureSurface = DataModel::ICaptureSurface;
    using IConstCaptureCustomProperty = DataModel::IConstCaptureCustomProperty;
    using ICaptureCustomProperty = DataModel::ICaptureCustomProperty;
    using ISkinModelExposurePtr = const ISkinModelExposure*;

    virtual const char* GetName() const = 0;
    virtual void SetName(const char* name) = 0;

    // Objects named "?" for what is missing; never registered, never null.
    virtual ICaptureParam* GetMissingParam() = 0;
    virtual ICaptureCurve* GetMissingCurve() = 0;
    virtual ICaptureString* GetMissingString() = 0;
    virtual ICaptureSurface* GetMissingSurface() = 0;
    virtual IConstAction* GetMissingAction() = 0;

    // The timer provider and the thread invoker are borrowed from whoever built the model, so both
    // have to outlive it. Nothing in this interface replaces them later, unlike the two factories.
    virtual System::ITimerProvider* GetTimerProvider() const = 0;
    virtual System::IThreadInvoker* GetThreadInvoker() const = 0;
    // Null when the model was built without a factory and none has been set since, so callers have
    // to check before using it.
    virtual ICustomPropertyInitFactory* GetPropertyValueFactory() const = 0;
    // Both return the previous factory.
    virtual ICustomPropertyInitFactory* SetPropertyValueFactory(ICustomPropertyInitFactory* factory) = 0;
    // The engine is made on the first successful GetOrCreateScriptEngine call, so a factory has to
    // be set before that call to have a say in which engine the model gets. The factory stays the
    // caller's property and must live as long as the model may still ask it.
    virtual IAppScriptEngineFactory* SetScriptEngineFactory(IAppScriptEngineFactory* factory) = 0;
    // Created on first call through the factory; null without a factory, or when it gave nothing (it is
    // asked again next time).
    virtual IAppScriptEngine* GetOrCreateScriptEngine() = 0;
    // A plain query that never creates anything: it stays null until GetOrCreateScriptEngine has
    // succeeded. Use it where the mere question should not bring an engine into being.
    virtual IAppScriptEngine* GetScriptEngine() const = 0;
    // The account through which the model charges the budget of the loaded skin it belongs to (none set:
    // everything is allowed). Sub-skins and collection items charge the same budget as their skin.
    virtual CSkinBudget::CAccount& GetBudgetAccount() = 0;
    // Both shortcuts go through the virtual GetBudgetAccount, so an implementation overrides that
    // one method and these follow. The raw pointer does not keep the budget alive.
    CSkinBudget* GetBudget() { return GetBudgetAccount().GetBudget(); }
    // Returns a reference to the account's own shared pointer. Copy it when the budget has to
    // outlast the model or a change of the account.
    const std::shared_ptr<CSkinBudget>& GetSharedBudget() { return GetBudgetAccount().GetSharedBudget(); }

    // The record collects the persistent values (context may be null).
    virtual void SaveState(CModelState& record, const Containers::IConstNamedAttributes* context) const = 0;
    // Applies the record to the persistent objects while the model sleeps.
    virtual void LoadState(CModelState& record, const Containers::IConstNamedAttributes* context,
                           bool incremental) = 0;

    // Expose family.
    virtual bool ExposeParam(const char* id, DataModel::Objects::CCaptureParam* object, ISkinModelExposurePtr referenced,
                             int32_t owned) = 0;
    // Most kinds come in up to four variants: plain, Disconnectable for a wrapper, Proxy, and
    // TimerProxy, each again with Const when the value can only be read. Choose by the most
    // specific type of the object, because the extra abilities of a wrapper or proxy are visible
    // only to the method that takes that type.
    virtual bool ExposeDisconnectableParam(const char* id, SkinModelTypes::IParamWrapperObject* object,
                                           ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeProxyParam(const char* id, SkinModelTypes::TProxy<IConstCaptureParam, ICaptureParam>* object,
                                  ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeTimerProxyParam(const char* id,
                                       SkinModelTypes::TTimerProxy<IConstCaptureParam, ICaptureParam>* object,
                                       ISkinModelExposurePtr referenced, int32_t owned) = 0;
    // A true answer does not prove that the identifier is now registered: when the referenced ids
    // let nothing through, nothing failed and the answer is still true. Look the identifier up in
    // GetObjects when its presence matters.
    virtual bool ExposeConstParam(const char* id, IConstCaptureParam* object, ISkinModelExposurePtr referenced,
                                  int32_t owned) = 0;
    virtual bool ExposeDisconnectableConstParam(const char* id, SkinModelTypes::IConstParamWrapperObject* object,
                                                ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeProxyConstParam(const char* id, SkinModelTypes::TConstProxy<IConstCaptureParam>* object,
                                       ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeTimerProxyConstParam(const char* id,
                                            SkinModelTypes::TConstTimerProxy<IConstCaptureParam>* object,
                                            ISkinModelExposurePtr referenced, int32_t owned) = 0;
    // Writable curves have no Disconnectable variant; a disconnectable curve goes in as a const
    // one, through ExposeDisconnectableConstCurve.
    virtual bool ExposeCurve(const char* id, ICaptureCurve* object, ISkinModelExposurePtr referenced,
                             int32_t owned) = 0;
    virtual bool ExposeProxyCurve(const char* id, SkinModelTypes::TProxy<IConstCaptureCurve, ICaptureCurve>* object,
                                  ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeTimerProxyCurve(const char* id,
                                       SkinModelTypes::TTimerProxy<IConstCaptureCurve, ICaptureCurve>* object,
                                       ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeConstCurve(const char* id, IConstCaptureCurve* object, ISkinModelExposurePtr referenced,
                                  int32_t owned) = 0;
    virtual bool ExposeDisconnectableConstCurve(const char* id, SkinModelTypes::IConstCurveWrapperObject* object,
                                                ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeProxyConstCurve(const char* id, SkinModelTypes::TConstProxy<IConstCaptureCurve>* object,
                                       ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeTimerProxyConstCurve(const char* id,
                                            SkinModelTypes::TConstTimerProxy<IConstCaptureCurve>* object,
                                            ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeString(const char* id, ICaptureString* object, ISkinModelExposurePtr referenced,
                              int32_t owned) = 0;
    // Strings, like parameters, have the full set of eight methods, because a wrapper type exists
    // for both the writable and the read-only form.
    virtual bool ExposeDisconnectableString(const char* id, SkinModelTypes::IStringWrapperObject* object,
                                            ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeProxyString(const char* id,
                                   SkinModelTypes::TProxy<IConstCaptureString, ICaptureString>* object,
                                   ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeTimerProxyString(const char* id,
                                        SkinModelTypes::TTimerProxy<IConstCaptureString, ICaptureString>* object,
                                        ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeConstString(const char* id, IConstCaptureString* object, ISkinModelExposurePtr referenced,
                                   int32_t owned) = 0;
    virtual bool ExposeDisconnectableConstString(const char* id, SkinModelTypes::IConstStringWrapperObject* object,
                                                 ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeProxyConstString(const char* id, SkinModelTypes::TConstProxy<IConstCaptureString>* object,
                                        ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeTimerProxyConstString(const char* id,
                                             SkinModelTypes::TConstTimerProxy<IConstCaptureString>* object,
                                             ISkinModelExposurePtr referenced, int32_t owned) = 0;
    // As with curves, the Disconnectable variant exists only for the read-only form, since
    // SkinModelTypes defines a surface wrapper for that form alone.
    virtual bool ExposeSurface(const char* id, ICaptureSurface* object, ISkinModelExposurePtr referenced,
                               int32_t owned) = 0;
    virtual bool ExposeProxySurface(const char* id,
                                    SkinModelTypes::TProxy<IConstCaptureSurface, ICaptureSurface>* object,
                                    ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeTimerProxySurface(const char* id,
                                         SkinModelTypes::TTimerProxy<IConstCaptureSurface, ICaptureSurface>* object,
                                         ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeConstSurface(const char* id, IConstCaptureSurface* object, ISkinModelExposurePtr referenced,
                                    int32_t owned) = 0;
    virtual bool ExposeDisconnectableConstSurface(const char* id,
                                                  SkinModelTypes::IConstSurfaceWrapperObject* object,
                                                  ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeProxyConstSurface(const char* id, SkinModelTypes::TConstProxy<IConstCaptureSurface>* object,
                                         ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeTimerProxyConstSurface(const char* id,
                                              SkinModelTypes::TConstTimerProxy<IConstCaptureSurface>* object,
                                              ISkinModelExposurePtr referenced, int32_t owned) = 0;
    // Custom properties have no Disconnectable variant at all; they come as plain objects, proxies
    // or timer proxies.
    virtual bool ExposeProperty(const char* id, ICaptureCustomProperty* object, ISkinModelExposurePtr referenced,
                                int32_t owned) = 0;
    virtual bool ExposeProxyProperty(const char* id,
                                     SkinModelTypes::TProxy<IConstCaptureCustomProperty, ICaptureCustomProperty>* object,
                                     ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeTimerProxyProperty(
        const char* id, SkinModelTypes::TTimerProxy<IConstCaptureCustomProperty, ICaptureCustomProperty>* object,
        ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeConstProperty(const char* id, IConstCaptureCustomProperty* object,
                                     ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeProxyConstProperty(const char* id,
                                          SkinModelTypes::TConstProxy<IConstCaptureCustomProperty>* object,
                                          ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeTimerProxyConstProperty(const char* id,
                                               SkinModelTypes::TConstTimerProxy<IConstCaptureCustomProperty>* object,
                                               ISkinModelExposurePtr referenced, int32_t owned) = 0;
    // Actions are taken through their const interface only, so there is no separate writable form
    // to choose.
    virtual bool ExposeAction(const char* id, IConstAction* object, ISkinModelExposurePtr referenced,
                              int32_t owned) = 0;
    virtual bool ExposeDisconnectableAction(const char* id, DataModel::Objects::IConstActionWrapper* object,
                                            ISkinModelExposurePtr referenced, int32_t owned) = 0;
    // Collections and object groups have a const and a writable method each and no proxy forms. A
    // holder of the writable interface should call the writable method, so that the object is
    // registered with everything it offers.
    virtual bool ExposeConstCollection(const char* id, DataModel::IConstCollection* object,
                                       ISkinModelExposurePtr referenced, int32_t owned) = 0;
    virtual bool ExposeCollection(const char* id, DataModel::ICollection* object, ISkinModelExposurePtr referenced,
                                  int32_t owned) = 0;
    // No filter and no sub-objects: the provider goes in as it is (owned 1: deleted with its entry).
    virtual bool ExposeEventProvider(const char* id, Core::IEventProvider* object, ISkinModelExposurePtr referenced,
                                     int32_t owned) = 0;
    virtual bool ExposeObjectsGroup(const char* id, DataModel::IObjectsGroup* object, ISkinModelExposurePtr referenced,
                                    int32_t owned) = 0;
    virtual bool ExposeConstObjectsGroup(const char* id, DataModel::IConstObjectsGroup* object,
                                         ISkinModelExposurePtr referenced, int32_t owned) = 0;

    // Paused at once while the model sleeps.
    virtual void AddActiveObject(DataModel::IDisconnectAndPause* object, int32_t owned) = 0;
    // Disconnected by Clear; an object may be listed more than once.
    virtual void AddDisconnectable(Core::IDisconnect* object, int32_t owned) = 0;
    // Removes every listing; destroys nothing.
    virtual void RemoveDisconnectable(Core::IDisconnect* object) = 0;
    // Destroyed by DestroyObjects, newest first.
    virtual void AddOwnedObject(Core::IDestroy* holder) = 0;
    // The two identifier sets have the same type as the filter argument of the Expose methods, so
    // the address of either can be passed straight in as that argument. They are returned by
    // reference and live as long as the model.
    virtual ISkinModelExposure& GetReferencedIds() = 0;
    virtual ISkinModelExposure& GetExposedIds() = 0;
    virtual void EnableProxyUpdates(bool enable) = 0;
    // Without an object, the one registered under the id; false when there is none or the id is taken.
    virtual bool AddPersistentObject(const char* id, Runtime::IDynamicObject* object, bool trackState) = 0;
    // Without an object, the one registered under the id; false only when there is none.
    virtual bool AddExposedObject(const char* id, Runtime::IDynamicObject* object) = 0;
    // The three dictionaries differ in ownership: the one behind GetObjects owns its entries,
    // while the exposed and persistent ones borrow theirs. A pointer taken from any of them is
    // good only while the underlying object stays registered.
    virtual const IAppObjectsDictionary& GetExposedObjects() const = 0;
    virtual IAppObjectsDictionary& GetExposedObjects() = 0;
    // These are the objects SaveState reads and LoadState writes. Registration through
    // AddPersistentObject is what also carries the choice of state tracking, which a bare
    // dictionary entry does not express.
    virtual const IAppObjectsDictionary& GetPersistentObjects() const = 0;
    virtual IAppObjectsDictionary& GetPersistentObjects() = 0;
    virtual const IAppObjectsDictionary& GetObjects() const = 0;
    virtual IAppObjectsDictionary& GetObjects() = 0;
    // Gives no answer, so a caller that needs to know whether the identifier existed has to look
    // it up beforehand. Pointers to the object obtained earlier must not be used after the call.
    virtual void RemoveObject(const char* id) = 0;
    // After a change of the value, or of a watched metadata item, of a persistent object.
    virtual Core::IEventProvider* GetValueChangedEvent() = 0;
    // The same, for persistent objects added with state tracking.
    virtual Core::IEventProvider* GetStateChangedEvent() = 0;
};

// One thread (the owner's) uses a model; it takes no lock.
class CSkinModel : public virtual ISkinModel
{
public:
    // Nested metadata items are exposed this deep; deeper ones are left out.
    static constexpr int32_t kMaxMetadataDepth = 16;

    // All borrowed; the factory and the log may be null.
    CSkinModel(System::ITimerProvider* timerProvider, System::IThreadInvoker* threadInvoker,
               ICustomPropertyInitFactory* propertyValueFactory, Core::IMessageLog* log);
    // The override compiles only because a base has a virtual destructor, so deleting a model
    // through an ISkinModel pointer destroys the whole of it. Virtual calls made during
    // destruction stop at this class: a derived override of Clear or DestroyObjects is no longer
    // reached, and a derived class with its own teardown has to run it in its own destructor.
    ~CSkinModel() override;

    // A copy would hold the same owned raw pointers and destroy them a second time. Declaring the
    // copy operations also suppresses the implicit moves, so a model stays at one address and the
    // pointers it hands out to its own members stay valid for its lifetime.
    CSkinModel(const CSkinModel&) = delete;
    CSkinModel& operator=(const CSkinModel&) = delete;

    // Replaces the log of the dictionary of all objects; returns the previous one.
    Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) { return m_allObjects.SetMessageLog(log); }

    // Has to write what DeSerialize looks for, an object named "state"; changing the name on one
    // side alone would make every saved stream look as if it had no state, and loading it would
    // reset the persistent objects.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;

    // The characters belong to m_name, so copy them if they are needed after the next SetName.
    const char* GetName() const override { return m_name.GetCString(); }
    // A null name is stored as an empty one, so the string is never assigned from a null pointer
    // and a name can be cleared by passing null.
    void SetName(const char* name) override { m_name = name ? name : ""; }

    // Every caller gets the same placeholder, not a fresh one, so a value written through it is
    // seen by everyone else who fell back on it. The address is that of a member, which makes the
    // result non-null and valid until the model is destroyed.
    ICaptureParam* GetMissingParam() override { return &m_missingParam; }
    ICaptureCurve* GetMissingCurve() override { return &m_missingCurve; }
    ICaptureString* GetMissingString() override { return &m_missingString; }
    ICaptureSurface* GetMissingSurface() override { return &m_missingSurface; }
    IConstAction* GetMissingAction() override { return &m_missingAction; }

    System::ITimerProvider* GetTimerProvider() const override { return m_timerProvider; }
    System::IThreadInvoker* GetThreadInvoker() const override { return m_threadInvoker; }
    ICustomPropertyInitFactory* GetPropertyValueFactory() const override { return m_propertyValueFactory; }
    ICustomPropertyInitFactory* SetPropertyValueFactory(ICustomPropertyInitFactory* factory) override;
    IAppScriptEngineFactory* SetScriptEngineFactory(IAppScriptEngineFactory* factory) override;
    // An engine that exists is handed back again, so repeated calls share one instance. The result
    // can be null on one call and valid on a later one, for instance after a factory has been set,
    // so callers should not remember a failure as final.
    IAppScriptEngine* GetOrCreateScriptEngine() override;
    IAppScriptEngine* GetScriptEngine() const override { return m_scriptEngine; }
    CSkinBudget::CAccount& GetBudgetAccount() override { return m_budgetAccount; }

    // Being const, saving leaves the registrations and the sleep state of the model alone; the
    // record is the only thing meant to change.
    void SaveState(CModelState& record, const Containers::IConstNamedAttributes* context) const override;
    // Sleeping during the load keeps the active links and animations from running while some
    // values are already restored and others still hold their old content.
    void LoadState(CModelState& record, const Containers::IConstNamedAttributes* context, bool incremental) override;

    // Takes the concrete CCaptureParam, whereas most other methods take an interface. A parameter
    // known only as ICaptureParam goes through ExposeWritableParam instead.
    bool ExposeParam(const char* id, DataModel::Objects::CCaptureParam* object, ISkinModelExposurePtr referenced,
                     int32_t owned) override;
    bool ExposeDisconnectableParam(const char* id, SkinModelTypes::IParamWrapperObject* object,
                                   ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeProxyParam(const char* id, SkinModelTypes::TProxy<IConstCaptureParam, ICaptureParam>* object,
                          ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeTimerProxyParam(const char* id, SkinModelTypes::TTimerProxy<IConstCaptureParam, ICaptureParam>* object,
                               ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeConstParam(const char* id, IConstCaptureParam* object, ISkinModelExposurePtr referenced,
                          int32_t owned) override;
    bool ExposeDisconnectableConstParam(const char* id, SkinModelTypes::IConstParamWrapperObject* object,
                                        ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeProxyConstParam(const char* id, SkinModelTypes::TConstProxy<IConstCaptureParam>* object,
                               ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeTimerProxyConstParam(const char* id, SkinModelTypes::TConstTimerProxy<IConstCaptureParam>* object,
                                    ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeCurve(const char* id, ICaptureCurve* object, ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeProxyCurve(const char* id, SkinModelTypes::TProxy<IConstCaptureCurve, ICaptureCurve>* object,
                          ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeTimerProxyCurve(const char* id, SkinModelTypes::TTimerProxy<IConstCaptureCurve, ICaptureCurve>* object,
                               ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeConstCurve(const char* id, IConstCaptureCurve* object, ISkinModelExposurePtr referenced,
                          int32_t owned) override;
    bool ExposeDisconnectableConstCurve(const char* id, SkinModelTypes::IConstCurveWrapperObject* object,
                                        ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeProxyConstCurve(const char* id, SkinModelTypes::TConstProxy<IConstCaptureCurve>* object,
                               ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeTimerProxyConstCurve(const char* id, SkinModelTypes::TConstTimerProxy<IConstCaptureCurve>* object,
                                    ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeString(const char* id, ICaptureString* object, ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeDisconnectableString(const char* id, SkinModelTypes::IStringWrapperObject* object,
                                    ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeProxyString(const char* id, SkinModelTypes::TProxy<IConstCaptureString, ICaptureString>* object,
                           ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeTimerProxyString(const char* id,
                                SkinModelTypes::TTimerProxy<IConstCaptureString, ICaptureString>* object,
                                ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeConstString(const char* id, IConstCaptureString* object, ISkinModelExposurePtr referenced,
                           int32_t owned) override;
    bool ExposeDisconnectableConstString(const char* id, SkinModelTypes::IConstStringWrapperObject* object,
                                         ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeProxyConstString(const char* id, SkinModelTypes::TConstProxy<IConstCaptureString>* object,
                                ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeTimerProxyConstString(const char* id, SkinModelTypes::TConstTimerProxy<IConstCaptureString>* object,
                                     ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeSurface(const char* id, ICaptureSurface* object, ISkinModelExposurePtr referenced,
                       int32_t owned) override;
    bool ExposeProxySurface(const char* id, SkinModelTypes::TProxy<IConstCaptureSurface, ICaptureSurface>* object,
                            ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeTimerProxySurface(const char* id,
                                 SkinModelTypes::TTimerProxy<IConstCaptureSurface, ICaptureSurface>* object,
                                 ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeConstSurface(const char* id, IConstCaptureSurface* object, ISkinModelExposurePtr referenced,
                            int32_t owned) override;
    bool ExposeDisconnectableConstSurface(const char* id, SkinModelTypes::IConstSurfaceWrapperObject* object,
                                          ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeProxyConstSurface(const char* id, SkinModelTypes::TConstProxy<IConstCaptureSurface>* object,
                                 ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeTimerProxyConstSurface(const char* id, SkinModelTypes::TConstTimerProxy<IConstCaptureSurface>* object,
                                      ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeProperty(const char* id, ICaptureCustomProperty* object, ISkinModelExposurePtr referenced,
                        int32_t owned) override;
    bool ExposeProxyProperty(const char* id,
                             SkinModelTypes::TProxy<IConstCaptureCustomProperty, ICaptureCustomProperty>* object,
                             ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeTimerProxyProperty(
        const char* id, SkinModelTypes::TTimerProxy<IConstCaptureCustomProperty, ICaptureCustomProperty>* object,
        ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeConstProperty(const char* id, IConstCaptureCustomProperty* object, ISkinModelExposurePtr referenced,
                             int32_t owned) override;
    bool ExposeProxyConstProperty(const char* id, SkinModelTypes::TConstProxy<IConstCaptureCustomProperty>* object,
                                  ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeTimerProxyConstProperty(const char* id,
                                       SkinModelTypes::TConstTimerProxy<IConstCaptureCustomProperty>* object,
                                       ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeAction(const char* id, IConstAction* object, ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeDisconnectableAction(const char* id, DataModel::Objects::IConstActionWrapper* object,
                                    ISkinModelExposurePtr referenced, int32_t owned) override;
    bool ExposeConstCollection(const char* id, DataModel::IConstCollection* object, ISkinModelExposurePtr referenced,
                               int32_t owned) override;
    bool ExposeCollection(const char* id, DataModel::ICollection* object, ISkinModelExposurePtr referenced,
                          int32_t owned) override;
    // With owned 1 the provider lives exactly as long as its dictionary entry, so whoever kept the
    // pointer or is subscribed to it has to let go before RemoveObject or DestroyObjects is
    // called.
    bool ExposeEventProvider(const char* id, Core::IEventProvider* object, ISkinModelExposurePtr referenced,
                             int32_t owned) override;
    bool ExposeObjectsGroup(const char* id, DataModel::IObjectsGroup* object, ISkinModelExposurePtr referenced,
                            int32_t owned) override;
    bool ExposeConstObjectsGroup(const char* id, DataModel::IConstObjectsGroup* object,
                                 ISkinModelExposurePtr referenced, int32_t owned) override;

    // A parameter whose descriptor is read-only, with nothing more to track (metadata items).
    bool ExposeWritableParam(const char* id, ICaptureParam* object, ISkinModelExposurePtr referenced, int32_t owned);

    // Because a model starts asleep, an object added before the first Enable(true) is paused
    // straight away and resumes with the others when the model wakes. Objects added to a waking
    // model keep running.
    void AddActiveObject(DataModel::IDisconnectAndPause* object, int32_t owned) override;
    void AddDisconnectable(Core::IDisconnect* object, int32_t owned) override;
    // An object listed twice adds two to GetDisconnectCount, and one call here takes both away.
    // Call it before destroying a listed object the model does not own, or Clear would reach a
    // dead pointer. For an object handed over with owned 1 it ends the listing, not the ownership.
    void RemoveDisconnectable(Core::IDisconnect* object) override;
    // The holder belongs to the model from here on, and the caller must not destroy it. Add a
    // given holder once: unlike the disconnect list, this one stands for a single act of
    // destruction per entry.
    void AddOwnedObject(Core::IDestroy* holder) override;
    ISkinModelExposure& GetReferencedIds() override { return m_referencedIds; }
    ISkinModelExposure& GetExposedIds() override { return m_exposedIds; }
    void EnableProxyUpdates(bool enable) override;
    // With a null object the identifier itself is looked up among all objects, so the matching
    // Expose call has to come first. An identifier that is already persistent is refused, which
    // keeps one saved value per identifier; AddExposedObject is more lenient and does not fail on
    // a repeated identifier.
    bool AddPersistentObject(const char* id, Runtime::IDynamicObject* object, bool trackState) override;
    bool AddExposedObject(const char* id, Runtime::IDynamicObject* object) override;
    const IAppObjectsDictionary& GetExposedObjects() const override { return m_exposedObjects; }
    IAppObjectsDictionary& GetExposedObjects() override { return m_exposedObjects; }
    const IAppObjectsDictionary& GetPersistentObjects() const override { return m_persistentObjects; }
    IAppObjectsDictionary& GetPersistentObjects() override { return m_persistentObjects; }
    const IAppObjectsDictionary& GetObjects() const override { return m_allObjects; }
    IAppObjectsDictionary& GetObjects() override { return m_allObjects; }
    // The dictionary of all objects is the owner, so the borrowed entries and the watcher of an
    // object have to be gone before the entry that keeps it alive is dropped. In the opposite
    // order they would point to a destroyed object.
    void RemoveObject(const char* id) override;
    // An object added with trackState false is reported here alone; one added with true is
    // reported here and through the state event. Listen to the state event to learn that something
    // worth saving has changed, and to this one to follow every persistent value.
    Core::IEventProvider* GetValueChangedEvent() override { return &m_valueChangedEvent; }
    Core::IEventProvider* GetStateChangedEvent() override { return &m_stateChangedEvent; }

    // Disconnects everything and puts the model to sleep; every object stays registered and alive.
    virtual void Clear();
    // Clear, then empties the dictionaries and the identifier sets and destroys the owned objects, newest
    // first. The model can be filled again.
    virtual void DestroyObjects();
    // Reads the object "state"; a complete stream without one resets the persistent objects.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
    bool IsEnabled() const override { return m_alive; }
    // Waking refreshes every proxy, then resumes the active objects; nothing happens for the current state.
    void Enable(bool alive) override;
    // Both getters return the same event. This one serves callers that know the model only as an
    // IEnable, the other is a direct name for users of the class.
    Core::IEventProvider* GetEnableEventProvider() override { return &m_enabledChangedEvent; }
    Core::IEventProvider* GetEnabledChangedEvent() { return &m_enabledChangedEvent; }

    // A new chain that follows the serializable metadata items of the descriptor (nested ones too) with
    // the model's change commands; owned by the caller, null when there is nothing to follow.
    MetadataHelperCallback* BuildMetadataWatchers(const DataModel::IConstObjectInfo& descriptor, bool trackState);

    // How many objects the model owns and how many listings its lists hold.
    int32_t GetOwnedCount() const { return static_cast<int32_t>(m_owned.size()); }
    // Counts listings and not distinct objects, so an object added twice counts as two.
    int32_t GetActiveCount() const { return static_cast<int32_t>(m_active.size()); }
    int32_t GetDisconnectCount() const { return static_cast<int32_t>(m_disconnect.size()); }
    int32_t GetProxyCount() const { return static_cast<int32_t>(m_proxies.size()); }
    // The map is keyed by object, so an object contributes at most one to this count however many
    // metadata items its chain follows.
    int32_t GetWatchedCount() const { return static_cast<int32_t>(m_watchMap.size()); }

private:
    // This struct can reach the private lists, dictionaries and counters directly, so a change to
    // the rules they obey has to be checked against its code as well as against the methods here.
    friend struct SkinModelDetail;

    // Takes no argument, so listeners are told that some persistent value changed but not which
    // one; they have to look for themselves.
    void NotifyValueChanged();
    void NotifyStateChanged();
    // The trackState flag decides whether changes also count as state changes. It belongs to the
    // moment of registration: to change it for an object, the old watcher has to be removed first.
    void WatchPersistentObject(Runtime::IDynamicObject* object, bool trackState);
    // Must run while the object is still alive, because the watchers are tied to it and the map
    // entry is found by its address.
    void UnwatchPersistentObject(Runtime::IDynamicObject* object);

    // Holds bare pointers without an ownership flag; what the model has to destroy is kept in
    // m_owned. An object destroyed elsewhere must not remain here, or the next Enable would call
    // into it.
    std::vector<DataModel::IDisconnectAndPause*> m_active;
    std::vector<Core::IDisconnect*> m_disconnect;
    // There is no public method to add to this list, unlike the active and disconnect lists, so
    // proxies get here through the class itself or its friend. Waking goes through it before
    // resuming m_active, so that resumed objects see refreshed values and not those from before
    // the sleep.
    std::vector<DataModel::IProxyValueUpdate*> m_proxies;
    // Objects added as A, B, C are destroyed as C, B, A, so a later object may safely depend on an
    // earlier one during its own destruction. New entries therefore go to the front, and a list
    // does that without moving the others.
    std::list<Core::IDestroy*> m_owned;  // owned; newest first
    // The key is an address, so an entry must leave before its object is destroyed; a new object
    // placed at the same address would otherwise be taken for one already watched. The map does
    // not delete the chains by itself.
    boost::unordered_map<Runtime::IDynamicObject*, MetadataHelperCallback*> m_watchMap;  // chains owned
    // The placeholders are declared before the dictionaries and so are destroyed after them.
    // Registered objects that fell back on a placeholder can still reach it while the dictionaries
    // go.
    DataModel::Objects::CCaptureParam m_missingParam;
    DataModel::Objects::CCaptureCurve m_missingCurve;
    DataModel::Objects::CCaptureSurface m_missingSurface;
    DataModel::Objects::CCaptureString m_missingString;
    DataModel::Objects::CAction m_missingAction;
    System::ITimerProvider* m_timerProvider;    // not owned
    System::IThreadInvoker* m_threadInvoker;    // not owned
    CAppObjectsDictionary m_persistentObjects;  // borrowed entries
    CAppObjectsDictionary m_exposedObjects;     // borrowed entries
    // Declared last of the three dictionaries, it is destroyed first, while the two borrowing ones
    // still exist. They have to be emptied before the owned objects go, so that no borrowed entry
    // is used after its object.
    CAppObjectsDictionary m_allObjects;         // owned dynamic objects
    Core::CCharString m_name;
    Core::CEventProvider m_stateChangedEvent;
    Core::CEventProvider m_valueChangedEvent;
    Core::CEventProvider m_enabledChangedEvent;
    // Both commands are tied to this one model and are declared after the events, so they are
    // destroyed before them. They are the commands the watcher chains trigger, and a chain must
    // not outlive them.
    Core::TCommand<CSkinModel> m_valueChangedCommand;
    Core::TCommand<CSkinModel> m_stateChangedCommand;
    // False from the start, so a model can be filled completely before anything in it runs. Enable
    // compares with it and does nothing when the requested state is the current one.
    bool m_alive = false;
    // Both sets survive Clear and are emptied by DestroyObjects, in step with the dictionaries.
    CSkinModelExposure m_referencedIds;
    CSkinModelExposure m_exposedIds;
    IAppScriptEngineFactory* m_scriptEngineFactory = nullptr;  // not owned
    // A second pointer to an entry of m_owned, so it must not be deleted through this field. It
    // has to return to null when the owned list is emptied; otherwise GetOrCreateScriptEngine
    // would hand out a destroyed engine after a refill.
    IAppScriptEngine* m_scriptEngine = nullptr;                // owned through the owned list
    // Held by value, so each model has an account of its own, while the budget behind it is shared
    // with the skin and its other models.
    CSkinBudget::CAccount m_budgetAccount;
    ICustomPropertyInitFactory* m_propertyValueFactory;        // not owned
    // Declared after the dictionaries, events and commands, so these exist when it is constructed
    // and still exist when it is destroyed.
    DataModel::CModelDynamicObjectBuilder m_builder;
    // Measured against kMaxMetadataDepth, which keeps the recursion finite when metadata items
    // carry metadata of their own. It is zero between outermost Expose calls, and every step down
    // has to be undone on the way back, early returns included: a count left at 3 would leave
    // later calls 13 levels instead of 16.
    int32_t m_metadataDepth = 0;  // nesting of the metadata item being exposed
};

// The response curve kind an attribute names ("square_root" 4, "exp3" 12 ...); linear (6) when the
// attribute is missing or names nothing known.
uint32_t ParseResponseCurveKind(const Containers::IConstNamedAttributes& attributes, const char* name);
// "boolean" 0, "integer" and "enumeration" 1; anything else, or nothing, real (2).
uint32_t ParseParamType(const Containers::IConstNamedAttributes& attributes, const char* name);

}  // namespace Tarsk::AppEngine
