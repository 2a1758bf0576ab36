/*
 * Enters the math function classes into an object factory as pairs of class id and interface id.
 * The public function taking a registry walks fixed lists of library functions and single classes,
 * and small templates turn each list entry into a class and register it. One flag gathers the
 * results, so a failed pair makes the final answer false but does not stop the pairs after it. The
 * overload without arguments runs the same lists on the process-wide factory.
 */
#include "math/MathObjectTypes.h"

#include "core/ObjectsFactory.h"
#include "math/BinaryFunctionComposition.h"
#include "math/BinaryFunctionProxy.h"
#include "math/BinaryFunctionsCombination.h"
#include "math/Constant.h"
#include "math/ConstantComposition.h"
#include "math/FunctionProxy.h"
#include "math/FunctionsAggregate.h"
#include "math/FunctionsCombination.h"
#include "math/LUTFunction.h"
#include "math/SweptValues.h"
#include "math/TBinaryFunction.h"
#include "math/TFunction.h"

namespace Tarsk::Math
{

namespace
{

template <class TClass, class TInterface>
bool Register(Runtime::CObjectsFactory& registry)
{
    // A false result from the first call is not yet a failure: the lookup still gives true when
    // the pair is present, so running the registration again can succeed.
    return Runtime::RegisterObjectType<TClass, TInterface>(registry) ||
           registry.IsRegistered(TClass::kTypeId, TInterface::kTypeId);
}

// Each function pointer is a template argument, so every listed library function gets a class of
// its own.
template <UnaryLibraryFunction... Fs>
bool RegisterFunctions(Runtime::CObjectsFactory& registry)
{
    // Register stands left of && so that it runs even after a failure. With three functions and
    // the second failing, ok goes true, false, false, yet the third is still registered.
    bool ok = true;
    ((ok = Register<TFunction<Fs>, IFunction>(registry) && ok), ...);
    return ok;
}

template <BinaryLibraryFunction... Fs>
bool RegisterBinaryFunctions(Runtime::CObjectsFactory& registry)
{
    bool ok = true;
    ((ok = Register<TBinaryFunction<Fs>, IBinaryFunction>(registry) && ok), ...);
    return ok;
}

// Takes two-argument library functions but registers the resulting classes as IFunction, not
// IBinaryFunction.
template <BinaryLibraryFunction... Ops>
bool RegisterOperations(Runtime::CObjectsFactory& registry)
{
    bool ok = true;
    ((ok = Register<TFunctionsOperation<Ops>, IFunction>(registry) && ok), ...);
    return ok;
}

}  // namespace

bool RegisterMathObjectTypes(Runtime::CObjectsFactory& registry)
{
    using L = FunctionsLibrary;
    bool ok = RegisterFunctions<&L::Identity, &L::Negate, &L::Square, &L::SquareRoot, &L::Exp, &L::Log, &L::NormExp,
                                &L::NormLog, &L::NormExp1, &L::NormLog1, &L::NormExp2, &L::NormLog2, &L::NormExp3,
                                &L::NormLog3, &L::TodB, &L::FromdB, &L::Not, &L::Cos, &L::Sin, &L::Tan, &L::Cosh,
                                &L::Sinh, &L::Tanh, &L::Floor, &L::Ceil, &L::Round, &L::Abs>(registry);
    ok = Register<CFunctionProxy, IFunction>(registry) && ok;
    ok = Register<CFunctionsCombination, IFunction>(registry) && ok;
    ok = Register<CFunctionsComposition, IFunction>(registry) && ok;
    // These four operations appear again in the binary list below, there as TBinaryFunction under
    // IBinaryFunction, so the two entries are separate pairs.
    ok = RegisterOperations<&L::Sum, &L::Difference, &L::Product, &L::Division>(registry) && ok;
    ok = Register<CConstantFunction, IFunction>(registry) && ok;

    ok = RegisterBinaryFunctions<&L::Average, &L::Max, &L::Min, &L::Sum, &L::Difference, &L::Product, &L::Power,
                                 &L::Division, &L::Module, &L::Distance, &L::Equality, &L::NotEqual, &L::LowerThan,
                                 &L::LowerThanEqual, &L::GreaterThan, &L::GreaterThanEqual, &L::And, &L::Or,
                                 &L::Modulo, &L::X, &L::Y>(registry) &&
         ok;
    ok = Register<CConstantBinaryFunction, IBinaryFunction>(registry) && ok;
    ok = Register<CBinaryFunctionComposition, IBinaryFunction>(registry) && ok;
    ok = Register<CBinaryFunctionProxy, IBinaryFunction>(registry) && ok;
    ok = Register<CBinaryFunctionsCombination, IBinaryFunction>(registry) && ok;

    ok = Register<CConstant, IConstant>(registry) && ok;
    ok = Register<CConstantComposition, IConstant>(registry) && ok;
    ok = Register<CConstantsCombination, IConstant>(registry) && ok;

    // The table and swept types register through their own functions, which must receive this same
    // registry.
    ok = RegisterLUTFunctionTypes(registry) && ok;
    ok = RegisterSweptFunctionTypes(registry) && ok;
    return ok;
}

bool RegisterMathObjectTypes()
{
    return RegisterMathObjectTypes(Runtime::CObjectsFactory::GetInstance());
}

}  // namespace Tarsk::Math
