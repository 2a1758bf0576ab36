/*
 * Compiles the lookup-table curve classes for their supported table types and enters each in an
 * object factory under its class id and IFunction's. A constant at the end runs the registration
 * at load, and callers may repeat it or pass a registry of their own.
 */
#include "math/LUTFunction.h"

#include "core/ObjectsFactory.h"

namespace Tarsk::Math
{

// Keep this list in step with the header's extern template declarations: a class declared there
// but not instantiated here fails to link where it is used.
template class TLUTFunction<FloatNearestTable>;
template class TLUTFunction<FloatLinearTable>;
template class TLUTFunction<FloatSplineTable>;
template class TCircularLUTFunction<FloatNearestTable>;
template class TCircularLUTFunction<FloatLinearTable>;
template class TCircularLUTFunction<FloatSplineTable>;
template class TDeprecatedCircularLUTFunction<FloatSplineTable>;
template class TLUTFunction<DoubleNearestTable>;
template class TLUTFunction<DoubleLinearTable>;
template class TLUTFunction<DoubleSplineTable>;
template class TCircularLUTFunction<DoubleSplineTable>;

namespace
{

template <class TClass>
bool Register(Runtime::CObjectsFactory& registry)
{
    // A false first result is not yet a failure: the pair may be present from an earlier run, and
    // the lookup then turns the repeat into success.
    return Runtime::RegisterObjectType<TClass, IFunction>(registry) ||
           registry.IsRegistered(TClass::kTypeId, IFunction::kTypeId);
}

}  // namespace

bool RegisterLUTFunctionTypes(Runtime::CObjectsFactory& registry)
{
    bool ok = Register<TLUTFunction<FloatNearestTable>>(registry);
    // The call stands left of && so that it runs even when ok is already false; one failure does
    // not skip the remaining classes.
    ok = Register<TLUTFunction<FloatLinearTable>>(registry) && ok;
    ok = Register<TLUTFunction<FloatSplineTable>>(registry) && ok;
    ok = Register<TCircularLUTFunction<FloatNearestTable>>(registry) && ok;
    ok = Register<TCircularLUTFunction<FloatLinearTable>>(registry) && ok;
    ok = Register<TCircularLUTFunction<FloatSplineTable>>(registry) && ok;
    ok = Register<TDeprecatedCircularLUTFunction<FloatSplineTable>>(registry) && ok;
    ok = Register<TLUTFunction<DoubleNearestTable>>(registry) && ok;
    ok = Register<TLUTFunction<DoubleLinearTable>>(registry) && ok;
    ok = Register<TLUTFunction<DoubleSplineTable>>(registry) && ok;
    ok = Register<TCircularLUTFunction<DoubleSplineTable>>(registry) && ok;
    return ok;
}

bool RegisterLUTFunctionTypes()
{
    // Runs during static initialisation too, possibly before other units' globals are constructed.
    return RegisterLUTFunctionTypes(Runtime::CObjectsFactory::GetInstance());
}

namespace
{

// The explicit instantiations above hold the classes' virtual tables, so every program that creates one of
// them links this unit and runs this registration at load.
[[maybe_unused]] const bool lutTypesRegistered = RegisterLUTFunctionTypes();

}  // namespace

}  // namespace Tarsk::Math
