/*
 * Registers three function classes in an object factory, each as itself and as IFunction. The
 * overload without arguments does the same on the process-wide instance.
 */
#include "effect/EffectObjectTypes.h"

#include "core/ObjectsFactory.h"
#include "effect/TransferFunction.h"
#include "math/Function.h"

namespace PluginsFilters
{

namespace
{

template <class TClass, class TInterface>
bool Register(Tarsk::Runtime::CObjectsFactory& registry)
{
    // A refused registration still counts as success when the pair is already there, so a second
    // call returns true as well.
    return Tarsk::Runtime::RegisterObjectType<TClass, TInterface>(registry) ||
           registry.IsRegistered(TClass::kTypeId, Tarsk::Runtime::TTypeTraits<TInterface>::GetId());
}

template <class TClass>
bool RegisterFunction(Tarsk::Runtime::CObjectsFactory& registry)
{
    const bool self = Register<TClass, TClass>(registry);
    const bool asFunction = Register<TClass, Tarsk::Math::IFunction>(registry);
    return self && asFunction;
}

}  // namespace

bool RegisterEffectObjectTypes(Tarsk::Runtime::CObjectsFactory& registry)
{
    bool ok = RegisterFunction<Fulminor::CWaveShapingFunction>(registry);
    // The call stands left of the && so that it runs even after an earlier failure.
    ok = RegisterFunction<Fulminor::CAsymWaveShapingFunction>(registry) && ok;
    ok = RegisterFunction<Fulminor::CTransferFunction>(registry) && ok;
    return ok;
}

bool RegisterEffectObjectTypes()
{
    return RegisterEffectObjectTypes(Tarsk::Runtime::CObjectsFactory::GetInstance());
}

}  // namespace PluginsFilters
