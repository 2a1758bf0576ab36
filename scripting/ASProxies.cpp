/*
 * Exposes data model objects to AngelScript as reference types in the namespace "Ts".
 * RegisterProxyType picks a proxy class by kind, and its RegisterType binds script operators to
 * the free functions near the top, which check the proxy's kind and live object before they touch
 * the model. Proxies live in the memory of a CASProxyBlock, which holds the reference count for
 * its proxies and destroys them with itself. Collections keep one block per element and event
 * proxies keep a list of script callbacks, both driven by listeners on the model. A disconnected
 * proxy stays addressable, but use of it from a script raises an exception.
 */
#include "scripting/ASProxies.h"

#include <angelscript.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/TypeInfo.h"

using namespace AngelScript;

namespace Tarsk::AppEngineAngelScript
{

namespace
{

// Rounds up to the next multiple of the proxy alignment, so that proxies laid end to end each
// start aligned. With an alignment of 16, a size of 20 gives (20 + 15) / 16 * 16 = 32, and a size
// of 32 stays 32.
constexpr int32_t RoundUp(size_t size)
{
    return static_cast<int32_t>((size + kProxyAlignment - 1) / kProxyAlignment * kProxyAlignment);
}

// Indexed by proxy kind, so the order has to follow the kind constants, just as kTypeNames and the
// id list in GetProxyKind do. A new kind needs an entry at the same place in each of the three.
constexpr int32_t kFootprints[] = {
    RoundUp(sizeof(CASProxyBase)),
    RoundUp(sizeof(CASCaptureParamProxy)),
    RoundUp(sizeof(CASConstCaptureParamProxy)),
    RoundUp(sizeof(CASCaptureStringProxy)),
    RoundUp(sizeof(CASConstCaptureStringProxy)),
    RoundUp(sizeof(CASCaptureCurveProxy)),
    RoundUp(sizeof(CASConstCaptureCurveProxy)),
    RoundUp(sizeof(CASCaptureSurfaceProxy)),
    RoundUp(sizeof(CASConstCaptureSurfaceProxy)),
    RoundUp(sizeof(CASConstActionProxy)),
    RoundUp(sizeof(CASCollectionProxy)),
    RoundUp(sizeof(CASEventProviderProxy)),
};

// Same order as kFootprints. These are also the names the RegisterType methods fall back to when
// no class name is passed, so a change here has to be made there too.
const char* const kTypeNames[] = {"Object",     "Param",   "ConstParam",   "String", "ConstString", "Curve",
                                  "ConstCurve", "Surface", "ConstSurface", "Action", "Collection",  "Event"};

// Leaves out kProxyObject, which the lookups below use as the fallback for a kind outside this
// range.
bool IsKnownKind(int32_t kind)
{
    return kind >= kProxyParam && kind <= kProxyEvent;
}

// ---- failures inside scripts

void RaiseException(const char* text)
{
    // Without a running context there is no script to stop and the call does nothing. Otherwise
    // the script aborts once the native function has returned, so callers still have to return
    // some harmless value.
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException(text);
}

void RaiseDead()
{
    RaiseException("Dead object access");
}

// The live read-only object of a proxy whose kind is one of the two given, else null with the exception
// raised. The kind check keeps a member from reading a proxy of another kind as its own.
template <class TProxy>
auto ConstObjectOf(const TProxy* self, int32_t kind1, int32_t kind2) -> decltype(self->GetConstObject())
{
    if (self && (self->GetKind() == kind1 || self->GetKind() == kind2))
        if (auto* object = self->GetConstObject())
            return object;
    // A null proxy, a proxy of another kind and a disconnected object all end here with the same
    // message.
    RaiseDead();
    return nullptr;
}

// The writable counterpart of ConstObjectOf. It accepts exactly one kind, the one the proxy class
// declares, so a read-only proxy that reaches a writing function raises the exception instead of
// being written through.
template <class TProxy>
auto ObjectOf(const TProxy* self) -> decltype(self->GetObject())
{
    if (self && self->GetKind() == TProxy::kKind)
        if (auto* object = self->GetObject())
            return object;
    RaiseDead();
    return nullptr;
}

// ---- behaviours and casts shared by every type

void ProxyAddRef(CASProxyBase* self)
{
    // The count belongs to the block, so a script handle to one proxy keeps its neighbours in the
    // same block alive too. A zeroed place in a block has no block pointer and is not counted.
    if (CASProxyBlock* block = self->GetBlock())
        block->AddRef();
}

void ProxyRelease(CASProxyBase* self)
{
    // May free the whole block and this proxy with it, so nothing may touch self afterwards.
    if (CASProxyBlock* block = self->GetBlock())
        block->Release();
}

// A handle to the proxy itself; the handle holds a block reference.
CASProxyBase* ProxyImplCast(CASProxyBase* self)
{
    ProxyAddRef(self);
    return self;
}

// ---- Param

const DataModel::IConstCaptureParam* ParamOf(const CASConstCaptureParamProxy* self)
{
    // Both kinds pass because the reading operators are registered for the writable type as well
    // as for the read-only one.
    return ConstObjectOf(self, kProxyParam, kProxyConstParam);
}

double ParamConv(const CASConstCaptureParamProxy* self)
{
    const auto* object = ParamOf(self);
    return object ? object->GetValue() : 0.0;
}

double ParamAdd(const CASConstCaptureParamProxy* self, double x)
{
    // A dead object gives 0.0 rather than x. The value is only a filler, as the exception is
    // already set by then.
    const auto* object = ParamOf(self);
    return object ? object->GetValue() + x : 0.0;
}

double ParamSub(const CASConstCaptureParamProxy* self, double x)
{
    const auto* object = ParamOf(self);
    return object ? object->GetValue() - x : 0.0;
}

double ParamMul(const CASConstCaptureParamProxy* self, double x)
{
    const auto* object = ParamOf(self);
    return object ? object->GetValue() * x : 0.0;
}

double ParamDiv(const CASConstCaptureParamProxy* self, double x)
{
    const auto* object = ParamOf(self);
    return object ? object->GetValue() / x : 0.0;
}

// Shared body of the writing operators: reads the current value, combines it with x through Op and
// stores the result. With 10 stored, OpDiv and x = 4 store 2.5. The proxy is returned even after a
// failure, because the script declaration promises a reference.
template <double (*Op)(double, double)>
CASCaptureParamProxy* ParamWrite(CASCaptureParamProxy* self, double x)
{
    if (auto* object = ObjectOf(self))
        object->SetValue(Op(object->GetValue(), x));
    return self;
}

// Ignores the old value, which lets plain assignment go through ParamWrite like the compound
// operators.
double OpSet(double, double x)
{
    return x;
}
double OpAdd(double value, double x)
{
    return value + x;
}
double OpSub(double value, double x)
{
    return value - x;
}
double OpMul(double value, double x)
{
    return value * x;
}
double OpDiv(double value, double x)
{
    return value / x;
}

CASCaptureParamProxy* ParamAssignBool(CASCaptureParamProxy* self, bool x)
{
    // True is stored as 1.0 and false as 0.0, since the model value is a double.
    return ParamWrite<OpSet>(self, x ? 1.0 : 0.0);
}

CASCaptureParamProxy* ParamPostInc(CASCaptureParamProxy* self)
{
    // The proxy itself is returned, not a copy of the old value, so with 3 stored the expression
    // refers to a parameter that now reads 4.
    return ParamWrite<OpAdd>(self, 1.0);
}

CASCaptureParamProxy* ParamPostDec(CASCaptureParamProxy* self)
{
    return ParamWrite<OpSub>(self, 1.0);
}

// ---- String

const DataModel::IConstCaptureString* StringOf(const CASConstCaptureStringProxy* self)
{
    return ConstObjectOf(self, kProxyString, kProxyConstString);
}

std::string TextOf(const DataModel::IConstCaptureString* object)
{
    // A missing object and a null text both become an empty string, so std::string is never built
    // from a null pointer.
    const char* text = object ? object->GetValue() : nullptr;
    return text ? std::string(text) : std::string();
}

std::string StringConv(const CASConstCaptureStringProxy* self)
{
    return TextOf(StringOf(self));
}

std::string StringAddText(const CASConstCaptureStringProxy* self, const std::string& other)
{
    const auto* object = StringOf(self);
    // The object is tested here although TextOf accepts null, because a dead left side would
    // otherwise yield the right side alone.
    return object ? TextOf(object) + other : std::string();
}

std::string StringAddString(const CASConstCaptureStringProxy* self, const CASConstCaptureStringProxy& other)
{
    const auto* object = StringOf(self);
    // Both sides are looked up before either is used, and one dead side is enough to make the
    // result empty.
    const auto* otherObject = StringOf(&other);
    return object && otherObject ? TextOf(object) + TextOf(otherObject) : std::string();
}

// The text is copied before the write, so that a string assigned to itself stays intact.
CASCaptureStringProxy* StringAssignText(CASCaptureStringProxy* self, const std::string& text)
{
    if (auto* object = ObjectOf(self))
        object->SetValue(text.c_str());
    return self;
}

CASCaptureStringProxy* StringAssignString(CASCaptureStringProxy* self,
                                          const CASConstCaptureStringProxy& other)
{
    auto* object = ObjectOf(self);
    // The source is looked up only if the target is live, so a dead target raises one exception
    // and not two.
    const auto* otherObject = object ? StringOf(&other) : nullptr;
    // TextOf makes a temporary copy that lives until SetValue has returned. The model may
    // therefore drop its old text during the write even when both proxies refer to the same
    // string.
    if (object && otherObject)
        object->SetValue(TextOf(otherObject).c_str());
    return self;
}

CASCaptureStringProxy* StringAddAssignText(CASCaptureStringProxy* self, const std::string& text)
{
    if (auto* object = ObjectOf(self))
        object->SetValue((TextOf(object) + text).c_str());
    return self;
}

CASCaptureStringProxy* StringAddAssignString(CASCaptureStringProxy* self,
                                             const CASConstCaptureStringProxy& other)
{
    auto* object = ObjectOf(self);
    const auto* otherObject = object ? StringOf(&other) : nullptr;
    if (object && otherObject)
        object->SetValue((TextOf(object) + TextOf(otherObject)).c_str());
    return self;
}

// ---- Curve and Surface

double CurveCall(const CASConstCaptureCurveProxy* self, double x)
{
    const auto* object = ConstObjectOf(self, kProxyCurve, kProxyConstCurve);
    return object ? object->GetValue().Evaluate(x) : 0.0;
}

// The function is cloned first: the model may free its current function while it stores the new one.
CASCaptureCurveProxy* CurveAssign(CASCaptureCurveProxy* self, const CASConstCaptureCurveProxy& other)
{
    // Target first, then source, as in the string assignments. Both the writable and the read-only
    // curve kind are accepted as the source, which lets one function serve the two opAssign
    // overloads.
    auto* object = ObjectOf(self);
    const auto* otherObject = object ? ConstObjectOf(&other, kProxyCurve, kProxyConstCurve) : nullptr;
    if (object && otherObject)
    {
        std::unique_ptr<Math::IFunction> copy(otherObject->GetValue().Clone());
        // A clone that comes back null leaves the target as it was. The clone is only lent to
        // SetValue and is freed at the end of this block.
        if (copy)
            object->SetValue(*copy);
    }
    return self;
}

double SurfaceCall(const CASConstCaptureSurfaceProxy* self, double x, double y)
{
    const auto* object = ConstObjectOf(self, kProxySurface, kProxyConstSurface);
    return object ? object->GetValue().Evaluate(x, y) : 0.0;
}

CASCaptureSurfaceProxy* SurfaceAssign(CASCaptureSurfaceProxy* self, const CASConstCaptureSurfaceProxy& other)
{
    auto* object = ObjectOf(self);
    const auto* otherObject = object ? ConstObjectOf(&other, kProxySurface, kProxyConstSurface) : nullptr;
    if (object && otherObject)
    {
        // Cloned before the write for the same reason as in CurveAssign: the source may be the
        // very function that the target is about to replace.
        std::unique_ptr<Math::IBinaryFunction> copy(otherObject->GetValue().Clone());
        if (copy)
            object->SetValue(*copy);
    }
    return self;
}

// ---- Action, Collection, Event

void ActionCall(CASConstActionProxy* self)
{
    // An action has a single kind, so it is passed twice to satisfy the two-kind check. Execute is
    // then called through the ICommand base.
    if (auto* action = ConstObjectOf(self, kProxyAction, kProxyAction))
        static_cast<Core::ICommand*>(action)->Execute();
}

void* CollectionIndex(const CASCollectionProxy* self, uint32_t index)
{
    // Only the kind is checked here. A disconnected collection has no elements left, so indexing
    // it ends in the "Index out of bounds" exception of GetElementProxy and not in the dead object
    // message.
    if (!self || self->GetKind() != kProxyCollection)
    {
        RaiseDead();
        return nullptr;
    }
    return self->GetElementProxy(index);
}

// Gives back the proxy only while it still has a provider, so the two event operators share one
// test and one exception.
CASEventProviderProxy* LiveEvent(CASEventProviderProxy* self)
{
    if (self && self->GetKind() == kProxyEvent && self->GetProvider())
        return self;
    RaiseDead();
    return nullptr;
}

// The callback handle arrives with a reference that this function has to dispose of. AddCallback
// takes it over on a live proxy; on a dead one it is released here, or the function object would
// leak.
CASEventProviderProxy* EventAdd(CASEventProviderProxy* self, asIScriptFunction* callback)
{
    if (CASEventProviderProxy* live = LiveEvent(self))
        live->AddCallback(callback);
    else if (callback)
        callback->Release();
    return self;
}

CASEventProviderProxy* EventRemove(CASEventProviderProxy* self, asIScriptFunction* callback)
{
    if (CASEventProviderProxy* live = LiveEvent(self))
        live->RemoveCallback(callback);
    // RemoveCallback does not take the reference it is given, unlike AddCallback, so the argument
    // is released here whether or not the proxy was live.
    if (callback)
        callback->Release();
    return self;
}

// Text by which RemoveCallback compares callbacks. A delegate is replaced by the method it wraps,
// so two delegate objects made from the same method compare equal; the object a delegate is bound
// to takes no part.
std::string DeclarationOf(asIScriptFunction* function)
{
    if (function->GetFuncType() == asFUNC_DELEGATE && function->GetDelegateFunction())
        function = function->GetDelegateFunction();
    const char* declaration = function->GetDeclaration(true, true, true);
    return declaration ? declaration : "";
}

// ---- registration helpers

bool HasCallbackFuncdef(asIScriptEngine* engine)
{
    // A funcdef of the same name in another namespace does not count, hence the comparison of both
    // strings.
    for (asUINT i = 0; i < engine->GetFuncdefCount(); ++i)
    {
        asITypeInfo* funcdef = engine->GetFuncdefByIndex(i);
        const char* name = funcdef ? funcdef->GetName() : nullptr;
        const char* nameSpace = funcdef ? funcdef->GetNamespace() : nullptr;
        if (name && nameSpace && std::strcmp(name, "CallbackFunc") == 0 && std::strcmp(nameSpace, "Ts") == 0)
            return true;
    }
    return false;
}

// Registers in the namespace "Ts" and puts the engine's default namespace back afterwards.
class CTsNamespace
{
public:
    explicit CTsNamespace(asIScriptEngine* engine) : m_engine(engine)
    {
        const char* previous = engine->GetDefaultNamespace();
        // Copied, since the engine's pointer need not stay valid once the default namespace is
        // changed. Scopes may nest: an inner one saves "Ts" and puts "Ts" back, and the outermost
        // one restores what was there before.
        m_previous = previous ? previous : "";
        engine->SetDefaultNamespace("Ts");
    }
    ~CTsNamespace() { m_engine->SetDefaultNamespace(m_previous.c_str()); }
    CTsNamespace(const CTsNamespace&) = delete;
    CTsNamespace& operator=(const CTsNamespace&) = delete;

private:
    asIScriptEngine* m_engine;
    std::string m_previous;
};

void RegisterMethod(asIScriptEngine* engine, const char* type, const std::string& declaration,
                    const asSFuncPtr& function)
{
    // With this calling convention the script object arrives as the first argument, which is why
    // the operators above are free functions that take self.
    engine->RegisterObjectMethod(type, declaration.c_str(), function, asCALL_CDECL_OBJFIRST);
}

void RegisterCast(asIScriptEngine* engine, const char* type, const char* target)
{
    // One native function serves every target type, because a cast leaves the address unchanged
    // and only the script type differs. The target type must already be registered, as the
    // declaration names it.
    RegisterMethod(engine, type, std::string(target) + "@ opImplCast()", asFUNCTION(ProxyImplCast));
}

}  // namespace

// ---- kinds

int32_t GetProxyKind(Runtime::IDynamicObject* object)
{
    // Null counts as a plain object rather than as an error.
    if (!object)
        return kProxyObject;
    const char* const ids[] = {
        DataModel::ICaptureParam::kTypeId,
        DataModel::IConstCaptureParam::kTypeId,
        DataModel::ICaptureString::kTypeId,
        DataModel::IConstCaptureString::kTypeId,
        DataModel::ICaptureCurve::kTypeId,
        DataModel::IConstCaptureCurve::kTypeId,
        DataModel::ICaptureSurface::kTypeId,
        DataModel::IConstCaptureSurface::kTypeId,
        DataModel::Objects::IConstAction::kTypeId,
        DataModel::IConstCollection::kTypeId,
        Runtime::TTypeTraits<Core::IEventProvider>::GetId(),
    };
    // The first match wins, and each writable interface is listed before its read-only form, so an
    // object that offers both is reported as writable. A match on ICaptureString at index 2
    // returns kind 3; the 1 added skips the plain object kind.
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(ids) / sizeof(ids[0])); ++i)
        if (object->GetInterface(ids[i]))
            return i + 1;
    return kProxyObject;
}

const char* GetProxyTypeName(int32_t kind)
{
    return kTypeNames[IsKnownKind(kind) ? kind : kProxyObject];
}

int32_t GetProxyFootprint(int32_t kind)
{
    return kFootprints[IsKnownKind(kind) ? kind : kProxyObject];
}

// ---- block

CASProxyBlock* CASProxyBlock::Create(int32_t size)
{
    return new CASProxyBlock(size);
}

// A size of zero or less gives a block without memory, for which GetAddress returns null and Fits
// returns false.
CASProxyBlock::CASProxyBlock(int32_t size) : m_size(size > 0 ? size : 0)
{
    if (m_size > 0)
    {
        m_memory = static_cast<std::byte*>(
            ::operator new(static_cast<size_t>(m_size), std::align_val_t(kProxyAlignment)));
        // Places the layout leaves empty read as disconnected objects of no block.
        std::memset(m_memory, 0, static_cast<size_t>(m_size));
    }
}

CASProxyBlock::~CASProxyBlock()
{
    // Two passes, so that every proxy of the block has dropped its model object and listeners
    // before the first one is destroyed.
    for (CASProxyBase* proxy : m_proxies)
        proxy->Disconnect();
    // The proxies sit inside raw memory that the delete below merely frees, so their destructors
    // have to be called by hand.
    for (CASProxyBase* proxy : m_proxies)
        proxy->~CASProxyBase();
    m_proxies.clear();
    // Memory from the aligned operator new must go back through the aligned operator delete with
    // the same alignment.
    if (m_memory)
        ::operator delete(m_memory, std::align_val_t(kProxyAlignment));
}

int32_t CASProxyBlock::Release()
{
    // The count is kept in a local because the member is gone after the delete.
    const int32_t count = --m_refCount;
    if (count == 0)
        delete this;
    return count;
}

void CASProxyBlock::DisconnectAll()
{
    // Goes by index and reads the size again each time, so the loop stays valid if the list grows
    // while a proxy disconnects.
    for (size_t i = 0; i < m_proxies.size(); ++i)
        m_proxies[i]->Disconnect();
}

// The offset must lie inside the block; one equal to the size is already outside and gives null.
// Alignment is not checked here but in Fits.
void* CASProxyBlock::GetAddress(int32_t offset) const
{
    if (!m_memory || offset < 0 || offset >= m_size)
        return nullptr;
    return m_memory + offset;
}

bool CASProxyBlock::Fits(int32_t offset, int32_t size) const
{
    // Written as a subtraction so that a large offset plus size cannot overflow. In a block of 64,
    // a size of 32 fits at offset 32 but not at 48, since 48 > 64 - 32.
    return m_memory && offset >= 0 && size >= 0 && offset % kProxyAlignment == 0 && offset <= m_size - size;
}

// Compares the base pointer with the address, so it relies on CASProxyBase lying at the very start
// of each proxy. An offset outside the block gives a null address, which matches nothing.
CASProxyBase* CASProxyBlock::FindProxy(int32_t offset) const
{
    const void* address = GetAddress(offset);
    for (CASProxyBase* proxy : m_proxies)
        if (static_cast<const void*>(proxy) == address)
            return proxy;
    return nullptr;
}

// ---- proxies

CASProxyBase::CASProxyBase(CASProxyBlock* block, int32_t kind) : m_kind(kind), m_block(block)
{
    // From here on the block disconnects and destroys this proxy. With a null block it has no such
    // owner, and script references to it are not counted.
    if (block)
        block->m_proxies.push_back(this);
}

CASCollectionProxy::CASCollectionProxy(CASProxyBlock* block, DataModel::IConstCollection* collection,
                                       int32_t elementFootprint, Core::ICommand* changeBegins,
                                       Core::ICommand* changeEnds)
    : CASProxyBase(block, kProxyCollection),
      m_collection(collection),
      m_elementFootprint(elementFootprint > 0 ? elementFootprint : 0),
      m_changeBegins(changeBegins),
      m_changeEnds(changeEnds),
      m_countChangeListener(this, &CASCollectionProxy::OnCountChange),
      m_changedListener(this, &CASCollectionProxy::OnChanged)
{
    // Without a collection the proxy is created disconnected and has nothing to listen to.
    if (m_collection)
    {
        m_collection->GetCountChangingEvent()->AddListener(&m_countChangeListener);
        m_collection->GetCountChangedEvent()->AddListener(&m_changedListener);
    }
}

CASCollectionProxy::~CASCollectionProxy()
{
    // The listeners are members of this object, so they leave the model's events before they are
    // destroyed. SetCount(0) may only park the elements if a script is running, hence the final
    // ReleaseRetired.
    Unsubscribe();
    SetCount(0);
    ReleaseRetired();
}

void CASCollectionProxy::Unsubscribe()
{
    if (!m_collection)
        return;
    m_collection->GetCountChangingEvent()->RemoveAllListeners(&m_countChangeListener);
    m_collection->GetCountChangedEvent()->RemoveAllListeners(&m_changedListener);
    // Clearing the pointer makes a second call harmless, which matters because the destructor runs
    // after Disconnect has already been here.
    m_collection = nullptr;
}

void CASCollectionProxy::Disconnect()
{
    Unsubscribe();
    SetCount(0);
}

// Shrinks from the end and grows with empty blocks. Going from 5 to 3 retires the elements at 4
// and then 3, while the first three keep their blocks. New blocks hold no proxies yet, and
// GetElementProxy refuses one until it is initialised.
void CASCollectionProxy::SetCount(int32_t n)
{
    // The point where blocks parked during an earlier script run are freed, because no script can
    // hold a bare reference into them now.
    if (!asGetActiveContext())
        ReleaseRetired();
    if (n < 0)
        n = 0;
    const size_t count = static_cast<size_t>(n);
    while (m_elements.size() > count)
    {
        // Taken off the list before it is retired, so the list does not contain a block that is
        // being disconnected or freed.
        CASProxyBlock* element = m_elements.back();
        m_elements.pop_back();
        RetireElement(element);
    }
    while (m_elements.size() < count)
        m_elements.push_back(CASProxyBlock::Create(m_elementFootprint));
}

CASProxyBlock* CASCollectionProxy::GetElement(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_elements.size())
        return nullptr;
    return m_elements[static_cast<size_t>(index)];
}

void CASCollectionProxy::RetireElement(CASProxyBlock* element)
{
    // Disconnecting comes first, so a script that still holds a reference gets the dead object
    // exception instead of a value of the removed element.
    element->DisconnectAll();
    // A running script may still use a reference into the element (indexing hands out references without
    // a count): the block stays until no script runs.
    if (asGetActiveContext())
        m_retired.push_back(element);
    else
        element->Release();
}

void CASCollectionProxy::ReleaseRetired()
{
    // The list is emptied before the releases, because destroying a block runs proxy destructors,
    // and any code they reach should not see pointers that are being released.
    std::vector<CASProxyBlock*> retired;
    retired.swap(m_retired);
    for (CASProxyBlock* element : retired)
        element->Release();
}

// Replaces one element by an empty block and leaves the count and the other elements alone.
// Scripts that hold a handle to the old element keep its block, now disconnected. The caller fills
// the returned block; an index out of range gives null.
CASProxyBlock* CASCollectionProxy::RenewElement(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_elements.size())
        return nullptr;
    CASProxyBlock*& element = m_elements[static_cast<size_t>(index)];
    RetireElement(element);
    element = CASProxyBlock::Create(m_elementFootprint);
    return element;
}

void* CASCollectionProxy::GetElementProxy(uint32_t index) const
{
    // The index is unsigned, so a script index of -1 arrives as 4294967295 and fails this test as
    // well.
    if (index >= m_elements.size())
    {
        RaiseException("Index out of bounds");
        return nullptr;
    }
    CASProxyBlock* element = m_elements[index];
    if (!element->IsInitialised())
    {
        RaiseException("Uninitialized element at Index");
        return nullptr;
    }
    // An element's own proxy is expected at offset 0 of its block, and the script receives this
    // address as its reference.
    return element->GetAddress(0);
}

void CASCollectionProxy::OnCountChange(int32_t count)
{
    if (m_changeBegins)
        m_changeBegins->Execute();
    // Surplus elements are dropped while the change is being announced, before the changed event
    // arrives. Growth is not handled here: with 3 elements, a count of 5 leaves 3 and a count of 2
    // leaves 2.
    if (count < GetCount())
        SetCount(count);
}

void CASCollectionProxy::OnChanged()
{
    if (m_changeEnds)
        m_changeEnds->Execute();
}

CASEventProviderProxy::CASEventProviderProxy(CASProxyBlock* block, Core::IEventProvider* provider)
    : CASProxyBase(block, kProxyEvent),
      m_provider(provider),
      m_listener(this, &CASEventProviderProxy::OnNotify)
{
}

CASEventProviderProxy::~CASEventProviderProxy()
{
    Disconnect();
}

void CASEventProviderProxy::Disconnect()
{
    // The listener is attached only while there are callbacks, so an empty list means there is
    // nothing to remove. Clearing the provider at the end makes a repeated call do nothing.
    if (m_provider && !m_callbacks.empty())
        m_provider->RemoveAllListeners(&m_listener);
    ReleaseCallbacks();
    m_provider = nullptr;
}

void CASEventProviderProxy::ReleaseCallbacks()
{
    // Swapped out first, as in ReleaseRetired, so that code run by a release finds an empty list.
    std::vector<asIScriptFunction*> callbacks;
    callbacks.swap(m_callbacks);
    for (asIScriptFunction* callback : callbacks)
        callback->Release();
}

// Takes over the caller's reference: it is either stored in the list or released when there is no
// provider. Duplicates are kept, so a callback added twice runs twice.
void CASEventProviderProxy::AddCallback(asIScriptFunction* callback)
{
    if (!callback)
        return;
    if (!m_provider)
    {
        callback->Release();
        return;
    }
    m_callbacks.push_back(callback);
    // Only the step from zero to one attaches the listener; attaching it again for later callbacks
    // would notify the proxy more than once per event.
    if (m_callbacks.size() == 1)
        m_provider->AddListener(&m_listener);
}

// Removes at most one callback, the most recently added one with the same declaration. From A, B,
// A, removing A leaves A, B. The argument is only compared, and its reference stays with the
// caller.
void CASEventProviderProxy::RemoveCallback(asIScriptFunction* callback)
{
    if (!callback || !m_provider || m_callbacks.empty())
        return;
    const std::string declaration = DeclarationOf(callback);
    // The test lowers i after comparing it, so a list of 3 is visited as 2, 1, 0 without the
    // unsigned index wrapping inside the loop.
    for (size_t i = m_callbacks.size(); i-- > 0;)
    {
        if (DeclarationOf(m_callbacks[i]) != declaration)
            continue;
        asIScriptFunction* removed = m_callbacks[i];
        m_callbacks.erase(m_callbacks.begin() + static_cast<std::ptrdiff_t>(i));
        // Gives up the reference the list took over in AddCallback.
        removed->Release();
        break;
    }
    // Counterpart of the attach in AddCallback: the listener leaves when the last callback goes.
    if (m_callbacks.empty())
        m_provider->RemoveAllListeners(&m_listener);
}

void CASEventProviderProxy::OnNotify()
{
    asIScriptContext* context = asGetActiveContext();
    // Callbacks run on the context of the script already executing, so a notification that arrives
    // outside a script calls none of them.
    if (!context || m_callbacks.empty())
        return;
    // A callback may add or remove callbacks, or disconnect the proxy: run a counted copy of the list.
    std::vector<asIScriptFunction*> callbacks = m_callbacks;
    for (asIScriptFunction* callback : callbacks)
        callback->AddRef();
    for (asIScriptFunction* callback : callbacks)
    {
        // A context can only prepare functions of its own engine.
        if (callback->GetEngine() != context->GetEngine())
            continue;
        // Saves the running script's call state so that the same context can run the callback. If
        // that fails nothing was pushed, so PopState has to be skipped too.
        if (context->PushState() < 0)
            continue;
        if (context->Prepare(callback) >= 0)
            context->Execute();
        // Reached whether or not Prepare succeeded, as each successful push needs its pop before
        // the outer script goes on. The result of Execute is not used, so a callback that ends in
        // an exception does not keep the next one from running.
        context->PopState();
    }
    for (asIScriptFunction* callback : callbacks)
        callback->Release();
}

// ---- registrations

bool CASProxyBase::RegisterType(asIScriptEngine* engine, const char* className)
{
    if (!engine)
        return false;
    CTsNamespace scope(engine);
    const char* name = className ? className : "Object";
    engine->RegisterObjectType(name, 0, asOBJ_REF);
    engine->RegisterObjectBehaviour(name, asBEHAVE_ADDREF, "void f()", asFUNCTION(ProxyAddRef),
                                    asCALL_CDECL_OBJFIRST);
    engine->RegisterObjectBehaviour(name, asBEHAVE_RELEASE, "void f()", asFUNCTION(ProxyRelease),
                                    asCALL_CDECL_OBJFIRST);
    if (className)
        RegisterCast(engine, name, "Object");
    return true;
}

bool CASConstCaptureParamProxy::RegisterType(asIScriptEngine* engine, const char* className)
{
    if (!engine)
        return false;
    CTsNamespace scope(engine);
    const char* name = className ? className : "ConstParam";
    // Passes the resolved name, never null, so the base step adds the cast to "Object" even when
    // this is the default type "ConstParam".
    CASProxyBase::RegisterType(engine, name);
    RegisterMethod(engine, name, "double opImplConv() const", asFUNCTION(ParamConv));
    RegisterMethod(engine, name, "double opAdd(double) const", asFUNCTION(ParamAdd));
    RegisterMethod(engine, name, "double opSub(double) const", asFUNCTION(ParamSub));
    RegisterMethod(engine, name, "double opMul(double) const", asFUNCTION(ParamMul));
    RegisterMethod(engine, name, "double opDiv(double) const", asFUNCTION(ParamDiv));
    if (className)
        RegisterCast(engine, name, "ConstParam");
    return true;
}

bool CASCaptureParamProxy::RegisterType(asIScriptEngine* engine, const char* className)
{
    if (!engine)
        return false;
    CTsNamespace scope(engine);
    const char* name = className ? className : "Param";
    // Called with a non-null name, so the type gains the reading operators and the casts to
    // "ConstParam" and "Object". The cast to "Param" further down is added only for a named type,
    // as "Param" needs none to itself.
    CASConstCaptureParamProxy::RegisterType(engine, name);
    // The declarations return "Param" even for a type of another name, so "Param" has to be
    // registered before any named type built on it.
    RegisterMethod(engine, name, "Param &opAssign(double)", asFUNCTION(ParamWrite<OpSet>));
    RegisterMethod(engine, name, "Param &opAssign(bool)", asFUNCTION(ParamAssignBool));
    RegisterMethod(engine, name, "Param &opPostInc()", asFUNCTION(ParamPostInc));
    RegisterMethod(engine, name, "Param &opPostDec()", asFUNCTION(ParamPostDec));
    RegisterMethod(engine, name, "Param &opAddAssign(double)", asFUNCTION(ParamWrite<OpAdd>));
    RegisterMethod(engine, name, "Param &opSubAssign(double)", asFUNCTION(ParamWrite<OpSub>));
    RegisterMethod(engine, name, "Param &opMulAssign(double)", asFUNCTION(ParamWrite<OpMul>));
    RegisterMethod(engine, name, "Param &opDivAssign(double)", asFUNCTION(ParamWrite<OpDiv>));
    if (className)
        RegisterCast(engine, name, "Param");
    return true;
}

bool CASConstCaptureStringProxy::RegisterType(asIScriptEngine* engine, const char* className)
{
    if (!engine)
        return false;
    CTsNamespace scope(engine);
    const char* name = className ? className : "ConstString";
    CASProxyBase::RegisterType(engine, name);
    RegisterMethod(engine, name, "string opImplConv() const", asFUNCTION(StringConv));
    RegisterMethod(engine, name, "string opAdd(const ConstString &in) const", asFUNCTION(StringAddString));
    RegisterMethod(engine, name, "string opAdd(const string &in) const", asFUNCTION(StringAddText));
    if (className)
        RegisterCast(engine, name, "ConstString");
    return true;
}

bool CASCaptureStringProxy::RegisterType(asIScriptEngine* engine, const char* className)
{
    if (!engine)
        return false;
    CTsNamespace scope(engine);
    const char* name = className ? className : "String";
    // The same chain as for parameters: the reading operators and the casts to "ConstString" and
    // "Object" come from this call.
    CASConstCaptureStringProxy::RegisterType(engine, name);
    RegisterMethod(engine, name, "String &opAssign(const string&)", asFUNCTION(StringAssignText));
    RegisterMethod(engine, name, "String &opAssign(const ConstString&)", asFUNCTION(StringAssignString));
    RegisterMethod(engine, name, "String &opAddAssign(const ConstString&)",
                   asFUNCTION(StringAddAssignString));
    RegisterMethod(engine, name, "String &opAddAssign(const string&)", asFUNCTION(StringAddAssignText));
    if (className)
        RegisterCast(engine, name, "String");
    return true;
}

bool CASConstCaptureCurveProxy::RegisterType(asIScriptEngine* engine, const char* className)
{
    if (!engine)
        return false;
    CTsNamespace scope(engine);
    const char* name = className ? className : "ConstCurve";
    CASProxyBase::RegisterType(engine, name);
    RegisterMethod(engine, name, "double opCall(double)const", asFUNCTION(CurveCall));
    if (className)
        RegisterCast(engine, name, "ConstCurve");
    return true;
}

bool CASCaptureCurveProxy::RegisterType(asIScriptEngine* engine, const char* className)
{
    if (!engine)
        return false;
    CTsNamespace scope(engine);
    const char* name = className ? className : "Curve";
    // Goes straight to the base and adds the call operator and the "ConstCurve" cast itself, which
    // yields the same reading members as a call through the read-only class would.
    CASProxyBase::RegisterType(engine, name);
    RegisterMethod(engine, name, "double opCall(double)const", asFUNCTION(CurveCall));
    RegisterCast(engine, name, "ConstCurve");
    // Both overloads bind to CurveAssign, which tells writable from read-only sources by the
    // proxy's kind at run time.
    RegisterMethod(engine, name, "Curve &opAssign(const Curve & )", asFUNCTION(CurveAssign));
    RegisterMethod(engine, name, "Curve &opAssign(const ConstCurve & )", asFUNCTION(CurveAssign));
    if (className)
        RegisterCast(engine, name, "Curve");
    return true;
}

bool CASConstCaptureSurfaceProxy::RegisterType(asIScriptEngine* engine, const char* className)
{
    if (!engine)
        return false;
    CTsNamespace scope(engine);
    const char* name = className ? className : "ConstSurface";
    CASProxyBase::RegisterType(engine, name);
    RegisterMethod(engine, name, "double opCall(double,double)const", asFUNCTION(SurfaceCall));
    if (className)
        RegisterCast(engine, name, "ConstSurface");
    return true;
}

bool CASCaptureSurfaceProxy::RegisterType(asIScriptEngine* engine, const char* className)
{
    if (!engine)
        return false;
    CTsNamespace scope(engine);
    const char* name = className ? className : "Surface";
    CASProxyBase::RegisterType(engine, name);
    RegisterMethod(engine, name, "double opCall(double,double)const", asFUNCTION(SurfaceCall));
    RegisterCast(engine, name, "ConstSurface");
    // As with curves, one native function takes both source types.
    RegisterMethod(engine, name, "Surface &opAssign(const Surface & )", asFUNCTION(SurfaceAssign));
    RegisterMethod(engine, name, "Surface &opAssign(const ConstSurface & )", asFUNCTION(SurfaceAssign));
    if (className)
        RegisterCast(engine, name, "Surface");
    return true;
}

bool CASConstActionProxy::RegisterType(asIScriptEngine* engine, const char* className)
{
    if (!engine)
        return false;
    CTsNamespace scope(engine);
    const char* name = className ? className : "Action";
    CASProxyBase::RegisterType(engine, name);
    RegisterMethod(engine, name, "void opCall()", asFUNCTION(ActionCall));
    if (className)
        RegisterCast(engine, name, "Action");
    return true;
}

bool CASCollectionProxy::RegisterType(asIScriptEngine* engine, const char* className,
                                      const char* elementTypeName)
{
    if (!engine)
        return false;
    CTsNamespace scope(engine);
    const char* name = className ? className : "Collection";
    CASProxyBase::RegisterType(engine, name);
    // Without an element type name the collection type gets no index operator. A given name must
    // belong to a type already registered, since it becomes part of the declaration.
    if (elementTypeName && *elementTypeName)
    {
        const std::string element(elementTypeName);
        RegisterMethod(engine, name, element + "& opIndex(uint)", asFUNCTION(CollectionIndex));
        // Both overloads share one native function; only the declaration makes the element of a
        // const collection const.
        RegisterMethod(engine, name, "const " + element + "& opIndex(uint)const",
                       asFUNCTION(CollectionIndex));
    }
    return true;
}

bool CASEventProviderProxy::RegisterType(asIScriptEngine* engine, const char* className)
{
    if (!engine)
        return false;
    CTsNamespace scope(engine);
    const char* name = className ? className : "Event";
    CASProxyBase::RegisterType(engine, name);
    // A second registration of the funcdef is a configuration error that makes the engine unusable.
    if (!HasCallbackFuncdef(engine))
        engine->RegisterFuncdef("void CallbackFunc()");
    // The funcdef must exist by now, because both declarations name it. They find it without a
    // prefix as the default namespace is "Ts" here.
    RegisterMethod(engine, name, "Event& opAddAssign(CallbackFunc@ cb)", asFUNCTION(EventAdd));
    RegisterMethod(engine, name, "Event& opSubAssign(CallbackFunc@ cb)", asFUNCTION(EventRemove));
    if (className)
        RegisterCast(engine, name, "Event");
    return true;
}

// The base types go first, with a null class name, and the named types follow: a named parameter
// type refers to "Object", "ConstParam" and "Param". The element type name matters only for
// collections. False comes back only for a null engine.
bool RegisterProxyType(asIScriptEngine* engine, int32_t kind, const char* className,
                       const char* elementTypeName)
{
    switch (kind)
    {
        case kProxyParam:
            return CASCaptureParamProxy::RegisterType(engine, className);
        case kProxyConstParam:
            return CASConstCaptureParamProxy::RegisterType(engine, className);
        case kProxyString:
            return CASCaptureStringProxy::RegisterType(engine, className);
        case kProxyConstString:
            return CASConstCaptureStringProxy::RegisterType(engine, className);
        case kProxyCurve:
            return CASCaptureCurveProxy::RegisterType(engine, className);
        case kProxyConstCurve:
            return CASConstCaptureCurveProxy::RegisterType(engine, className);
        case kProxySurface:
            return CASCaptureSurfaceProxy::RegisterType(engine, className);
        case kProxyConstSurface:
            return CASConstCaptureSurfaceProxy::RegisterType(engine, className);
        case kProxyAction:
            return CASConstActionProxy::RegisterType(engine, className);
        case kProxyCollection:
            return CASCollectionProxy::RegisterType(engine, className, elementTypeName);
        case kProxyEvent:
            return CASEventProviderProxy::RegisterType(engine, className);
        // The plain object kind and unknown values both register a bare type with reference
        // counting and, if named, the cast to "Object".
        default:
            return CASProxyBase::RegisterType(engine, className);
    }
}

}  // namespace Tarsk::AppEngineAngelScript
