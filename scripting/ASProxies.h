#pragma once
// Script proxies of model objects: small native objects, laid out in one shared block per model, that the
// scripts of a skin see as the types of the namespace "Ts" (Param, String, Curve, Surface, Action, Event,
// collections and their constant forms). A proxy forwards the script's operators to its model object;
// once disconnected every use raises the script exception "Dead object access".

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "core/Command.h"
#include "core/DynamicObject.h"
#include "core/EventProvider.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/Collection.h"

namespace AngelScript
{
class asIScriptEngine;
class asIScriptFunction;
}  // namespace AngelScript

namespace Tarsk::AppEngineAngelScript
{

// Kinds of model objects, by the first interface a model object offers in this order.
enum EProxyKind : int32_t
{
    kProxyObject = 0,
    kProxyParam = 1,
    kProxyConstParam = 2,
    kProxyString = 3,
    kProxyConstString = 4,
    kProxyCurve = 5,
    kProxyConstCurve = 6,
    kProxySurface = 7,
    kProxyConstSurface = 8,
    kProxyAction = 9,
    kProxyCollection = 10,
    kProxyEvent = 11,
};

// Blocks align every proxy to this; footprints are multiples of it.
constexpr int32_t kProxyAlignment = static_cast<int32_t>(alignof(std::max_align_t));

// kProxyObject for a null object or one offering none of the kinds' interfaces.
int32_t GetProxyKind(Runtime::IDynamicObject* object);
// The generic script type name of a kind ("Object" outside 1 to 11).
const char* GetProxyTypeName(int32_t kind);
// The memory a kind's proxy takes in a block (that of kind 0 outside 1 to 11).
int32_t GetProxyFootprint(int32_t kind);

class CASProxyBase;

// Memory in which the proxies of one model (or of one collection element) are constructed in place. The
// count starts at 1; every script handle to a proxy in the block holds one more. Used on the scripts' thread
// only.
class CASProxyBlock
{
public:
    // A new block with one reference; size 0 gives a block without memory.
    static CASProxyBlock* Create(int32_t size);

    int32_t AddRef() { return ++m_refCount; }
    int32_t Release();
    int32_t GetRefCount() const { return m_refCount; }

    void DisconnectAll();
    void SetInitialised() { m_initialised = true; }
    bool IsInitialised() const { return m_initialised; }
    int32_t GetSize() const { return m_size; }
    // Null without memory or when the offset lies outside the block.
    void* GetAddress(int32_t offset) const;
    // True when size bytes from offset lie inside the block.
    bool Fits(int32_t offset, int32_t size) const;

    // Constructs a proxy at offset; null when its footprint does not fit there.
    template <class TProxy, class... TArgs>
    TProxy* Construct(int32_t offset, TArgs&&... args)
    {
        if (!Fits(offset, GetProxyFootprint(TProxy::kKind)))
            return nullptr;
        return new (GetAddress(offset)) TProxy(this, std::forward<TArgs>(args)...);
    }

    // The proxy constructed at offset, or null.
    CASProxyBase* FindProxy(int32_t offset) const;

    const std::vector<CASProxyBase*>& GetProxies() const { return m_proxies; }

private:
    friend class CASProxyBase;

    explicit CASProxyBlock(int32_t size);
    ~CASProxyBlock();
    CASProxyBlock(const CASProxyBlock&) = delete;
    CASProxyBlock& operator=(const CASProxyBlock&) = delete;

    std::vector<CASProxyBase*> m_proxies;  // in construction order
    int32_t m_refCount = 1;
    std::byte* m_memory = nullptr;
    int32_t m_size = 0;
    bool m_initialised = false;
};

// The generic "Object": a model object with none of the kinds' interfaces, or a grouping node.
class CASProxyBase
{
public:
    static constexpr int32_t kKind = kProxyObject;

    explicit CASProxyBase(CASProxyBlock* block) : CASProxyBase(block, kProxyObject) {}
    virtual void Disconnect() {}
    virtual ~CASProxyBase() = default;
    CASProxyBase(const CASProxyBase&) = delete;
    CASProxyBase& operator=(const CASProxyBase&) = delete;

    int32_t GetKind() const { return m_kind; }
    CASProxyBlock* GetBlock() const { return m_block; }

    // With a null class name the generic type "Object"; otherwise a per-object class of that name with an
    // implicit cast to "Object@". False without an engine.
    static bool RegisterType(AngelScript::asIScriptEngine* engine, const char* className);

protected:
    CASProxyBase(CASProxyBlock* block, int32_t kind);

private:
    int32_t m_kind;
    CASProxyBlock* m_block;  // not owned
};

// A read-only proxy over one interface of its model object.
template <class IConstObject, int32_t Kind>
class TASConstObjectProxy : public CASProxyBase
{
public:
    static constexpr int32_t kKind = Kind;

    TASConstObjectProxy(CASProxyBlock* block, IConstObject* object) : TASConstObjectProxy(block, object, Kind)
    {
    }
    void Disconnect() override { m_constObject = nullptr; }
    IConstObject* GetConstObject() const { return m_constObject; }

protected:
    TASConstObjectProxy(CASProxyBlock* block, IConstObject* object, int32_t kind)
        : CASProxyBase(block, kind), m_constObject(object)
    {
    }

    IConstObject* m_constObject;  // not owned; null once disconnected
};

// A writable proxy: the read-only part and the writable interface of the same object.
template <class TConstProxy, class IObject, int32_t Kind>
class TASObjectProxy : public TConstProxy
{
public:
    static constexpr int32_t kKind = Kind;

    TASObjectProxy(CASProxyBlock* block, IObject* object) : TConstProxy(block, object, Kind), m_object(object)
    {
    }
    void Disconnect() override
    {
        TConstProxy::Disconnect();
        m_object = nullptr;
    }
    IObject* GetObject() const { return m_object; }

private:
    IObject* m_object;  // not owned; null once disconnected
};

class CASConstCaptureParamProxy : public TASConstObjectProxy<DataModel::IConstCaptureParam, kProxyConstParam>
{
public:
    using TASConstObjectProxy::TASConstObjectProxy;
    static bool RegisterType(AngelScript::asIScriptEngine* engine, const char* className);
};

class CASCaptureParamProxy
    : public TASObjectProxy<CASConstCaptureParamProxy, DataModel::ICaptureParam, kProxyParam>
{
public:
    using TASObjectProxy::TASObjectProxy;
    static bool RegisterType(AngelScript::asIScriptEngine* engine, const char* className);
};

class CASConstCaptureStringProxy
    : public TASConstObjectProxy<DataModel::IConstCaptureString, kProxyConstString>
{
public:
    using TASConstObjectProxy::TASConstObjectProxy;
    static bool RegisterType(AngelScript::asIScriptEngine* engine, const char* className);
};

class CASCaptureStringProxy
    : public TASObjectProxy<CASConstCaptureStringProxy, DataModel::ICaptureString, kProxyString>
{
public:
    using TASObjectProxy::TASObjectProxy;
    static bool RegisterType(AngelScript::asIScriptEngine* engine, const char* className);
};

class CASConstCaptureCurveProxy : public TASConstObjectProxy<DataModel::IConstCaptureCurve, kProxyConstCurve>
{
public:
    using TASConstObjectProxy::TASConstObjectProxy;
    static bool RegisterType(AngelScript::asIScriptEngine* engine, const char* className);
};

class CASCaptureCurveProxy
    : public TASObjectProxy<CASConstCaptureCurveProxy, DataModel::ICaptureCurve, kProxyCurve>
{
public:
    using TASObjectProxy::TASObjectProxy;
    static bool RegisterType(AngelScript::asIScriptEngine* engine, const char* className);
};

class CASConstCaptureSurfaceProxy
    : public TASConstObjectProxy<DataModel::IConstCaptureSurface, kProxyConstSurface>
{
public:
    using TASConstObjectProxy::TASConstObjectProxy;
    static bool RegisterType(AngelScript::asIScriptEngine* engine, const char* className);
};

class CASCaptureSurfaceProxy
    : public TASObjectProxy<CASConstCaptureSurfaceProxy, DataModel::ICaptureSurface, kProxySurface>
{
public:
    using TASObjectProxy::TASObjectProxy;
    static bool RegisterType(AngelScript::asIScriptEngine* engine, const char* className);
};

class CASConstActionProxy : public TASConstObjectProxy<DataModel::Objects::IConstAction, kProxyAction>
{
public:
    using TASConstObjectProxy::TASConstObjectProxy;
    static bool RegisterType(AngelScript::asIScriptEngine* engine, const char* className);
};

// The elements of a collection, one block per index, each of the element footprint. Follows the
// collection's count: elements beyond a new, smaller count are disconnected before the items go.
class CASCollectionProxy : public CASProxyBase
{
public:
    static constexpr int32_t kKind = kProxyCollection;

    CASCollectionProxy(CASProxyBlock* block, DataModel::IConstCollection* collection,
                       int32_t elementFootprint, Core::ICommand* changeBegins, Core::ICommand* changeEnds);
    ~CASCollectionProxy() override;

    void Disconnect() override;

    DataModel::IConstCollection* GetCollection() const { return m_collection; }
    int32_t GetCount() const { return static_cast<int32_t>(m_elements.size()); }
    // Elements beyond n are disconnected and released; new ones get empty, uninitialised blocks.
    void SetCount(int32_t n);
    // Null outside the list.
    CASProxyBlock* GetElement(int32_t index) const;
    // Replaces element index's block by a new, empty one (the old one is disconnected and released); null
    // outside the list.
    CASProxyBlock* RenewElement(int32_t index);

    // The proxy at the start of element index's block; raises a script exception and answers null for an
    // index out of bounds or an element the engine has not filled.
    void* GetElementProxy(uint32_t index) const;

    // With an element type name, the indexing operators returning that type.
    static bool RegisterType(AngelScript::asIScriptEngine* engine, const char* className,
                             const char* elementTypeName);

private:
    void OnCountChange(int32_t count);
    void OnChanged();
    void Unsubscribe();
    void RetireElement(CASProxyBlock* element);
    void ReleaseRetired();

    DataModel::IConstCollection* m_collection;  // not owned
    int32_t m_elementFootprint;
    std::vector<CASProxyBlock*> m_elements;  // one reference held on each
    std::vector<CASProxyBlock*> m_retired;   // dropped while a script ran; one reference held on each
    Core::ICommand* m_changeBegins;          // not owned
    Core::ICommand* m_changeEnds;            // not owned
    Core::TArgCommand<CASCollectionProxy, int32_t> m_countChangeListener;
    Core::TCommand<CASCollectionProxy> m_changedListener;
};

// A model event that script callbacks can follow. Callbacks run only while a script runs on this thread
// (they run nested in that script's context).
class CASEventProviderProxy : public CASProxyBase
{
public:
    static constexpr int32_t kKind = kProxyEvent;

    CASEventProviderProxy(CASProxyBlock* block, Core::IEventProvider* provider);
    ~CASEventProviderProxy() override;

    void Disconnect() override;

    Core::IEventProvider* GetProvider() const { return m_provider; }
    int32_t GetCallbacksCount() const { return static_cast<int32_t>(m_callbacks.size()); }

    // Take over the caller's reference of callback.
    void AddCallback(AngelScript::asIScriptFunction* callback);
    void RemoveCallback(AngelScript::asIScriptFunction* callback);

    // The funcdef "void CallbackFunc()" is registered once per engine and shared by every event class.
    static bool RegisterType(AngelScript::asIScriptEngine* engine, const char* className);

private:
    void OnNotify();
    void ReleaseCallbacks();

    Core::IEventProvider* m_provider;  // not owned
    Core::TCommand<CASEventProviderProxy> m_listener;
    std::vector<AngelScript::asIScriptFunction*> m_callbacks;  // one reference held on each
};

// The kind's RegisterType; an element type name serves collections only.
bool RegisterProxyType(AngelScript::asIScriptEngine* engine, int32_t kind, const char* className,
                       const char* elementTypeName = nullptr);

}  // namespace Tarsk::AppEngineAngelScript
