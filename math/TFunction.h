/*
 * Gives each listed library function of one variable a class that implements IFunction, selected
 * at compile time by the function's address. A getter at the end leads to GetShared, which builds
 * the object on the first call and returns the same pointer from then on. Evaluate forwards to the
 * library function, while the save and load methods move no data because the class alone
 * identifies the function. Adding a function takes an id entry in the table and, if it is to be
 * borrowed by name, a getter.
 */
#pragma once
// Elementary functions of one variable: each wraps one unary function of the library. They hold no data, so
// their saved form is their class id alone. Every member but FromdB offers a process-wide shared instance
// that composites borrow as their default operand.

#include "core/NeverDestroyed.h"
#include "math/Function.h"
#include "math/FunctionsLibrary.h"

namespace Tarsk::Math
{

// The class id of the wrapper of each library function; ids are stored in saved data and never change.
template <UnaryLibraryFunction F>
struct TFunctionTypeId;

// Binds one library function to its id. The entries have to stand in this namespace and ahead of
// any use of the wrapper for that function, since a specialization must be declared before it is
// first needed.
#define TARSK_FUNCTION_TYPE_ID(name, id)                        \
    template <>                                                 \
    struct TFunctionTypeId<&FunctionsLibrary::name>             \
    {                                                           \
        static constexpr const char* kTypeId = id;              \
    };

// The ids are plain strings, so their spelling, including the mix of upper and lower case, is part
// of the value and is to be kept exactly.
TARSK_FUNCTION_TYPE_ID(Identity, "{83A9F6B1-2360-44f2-9EA2-C0A75A47A554}")
TARSK_FUNCTION_TYPE_ID(Negate, "{69196412-EAD8-45aa-B0F6-BD128B2E5E8E}")
TARSK_FUNCTION_TYPE_ID(Square, "{F31A0DDB-1670-420a-AA0B-4AED41271DBC}")
TARSK_FUNCTION_TYPE_ID(SquareRoot, "{9BA5267D-D300-4315-8C25-BDF46423F139}")
TARSK_FUNCTION_TYPE_ID(Exp, "{40211AEA-B310-4254-BE94-B7E5B99CE707}")
TARSK_FUNCTION_TYPE_ID(Log, "{7367BBAB-A156-48b9-A512-4F1912C56839}")
TARSK_FUNCTION_TYPE_ID(NormExp, "{FB1F81BF-F8E7-40ba-8EBE-403988A2E994}")
TARSK_FUNCTION_TYPE_ID(NormLog, "{94E073D9-BACD-49be-B08C-A70980F5E84E}")
TARSK_FUNCTION_TYPE_ID(NormExp1, "{8D0E0F88-5C79-4f48-AD24-1C6BE1A8904B}")
TARSK_FUNCTION_TYPE_ID(NormLog1, "{10DF14BD-357A-4458-905B-369AD2FD8B21}")
TARSK_FUNCTION_TYPE_ID(NormExp2, "{47C095AC-4502-4b60-97D3-B3D3F3A7A87A}")
TARSK_FUNCTION_TYPE_ID(NormLog2, "{716AB1B3-FEA8-4dec-B3EA-99B1CCDF852D}")
TARSK_FUNCTION_TYPE_ID(NormExp3, "{F9CA1474-22AE-400b-AFC8-D9A077738A81}")
TARSK_FUNCTION_TYPE_ID(NormLog3, "{7F4CF089-3DF2-40e4-83F3-736603B40160}")
TARSK_FUNCTION_TYPE_ID(TodB, "{9C5BC273-DBD2-4900-B2C7-BAA8A4284487}")
TARSK_FUNCTION_TYPE_ID(FromdB, "{18C4A2D7-BD79-486a-B12E-B21F32FBBF0F}")
TARSK_FUNCTION_TYPE_ID(Not, "{F6D3F1CB-9FC7-414e-A0EF-A5D60928AC52}")
TARSK_FUNCTION_TYPE_ID(Cos, "{8D84EA0E-1D78-4169-96A2-A6C37A8ACD46}")
TARSK_FUNCTION_TYPE_ID(Sin, "{50F1B4E0-13CD-42b1-AD49-4D63F0CF2432}")
TARSK_FUNCTION_TYPE_ID(Tan, "{4E0F4888-B561-4e5a-9563-315B667D1E18}")
TARSK_FUNCTION_TYPE_ID(Cosh, "{83C7C189-D7BB-4b92-899F-892D82545E44}")
TARSK_FUNCTION_TYPE_ID(Sinh, "{07429AE8-D018-4df8-B2F3-C9534773818F}")
TARSK_FUNCTION_TYPE_ID(Tanh, "{37350F24-0D6A-43ac-BAF2-EC78838DA237}")
TARSK_FUNCTION_TYPE_ID(Floor, "{D40F8690-718C-4618-8C0F-0557C0DE4093}")
TARSK_FUNCTION_TYPE_ID(Ceil, "{BC7532AE-67AC-4498-9173-B49FBADBBCD8}")
TARSK_FUNCTION_TYPE_ID(Round, "{D5FB4F0A-614D-422e-877F-87FB9894ADCB}")
TARSK_FUNCTION_TYPE_ID(Abs, "{7D162F87-5903-4052-9DE6-1A40211A5812}")

#undef TARSK_FUNCTION_TYPE_ID

template <UnaryLibraryFunction F>
class TFunction : public virtual IFunction
{
public:
    // Fails to compile for a function without an entry in the table above, because the primary
    // template has no definition.
    static constexpr const char* kTypeId = TFunctionTypeId<F>::kTypeId;

    // The process-wide instance: built once on first use (also when threads race) in static storage (see
    // TNeverDestroyed). Holders only borrow it; whoever needs an object of its own clones it.
    static const IFunction* GetShared()
    {
        // One static exists for each F, so the shared objects of Sin and Cos are independent and
        // each is built only when its own getter is first called.
        static const Core::TNeverDestroyed<TFunction> instance;
        // IFunction is a virtual base: the conversion to it is implicit here, but going back from
        // IFunction to the concrete class needs dynamic_cast, as static_cast is not allowed from a
        // virtual base.
        return &instance.Get();
    }

    // Success with nothing written: there is no state, and the id is taken from GetTypeId by the
    // code that saves.
    bool Serialize(Serialization::IWriteDataStream& /*stream*/) const override { return true; }
    const char* GetTypeId() const override { return kTypeId; }
    // No range check is made before the call, so the result for an argument outside the function's
    // domain is whatever F returns.
    double Evaluate(double x) const override { return F(x); }
    // Returns a separate object that the caller must delete, unlike the pointer from GetShared,
    // which must never be deleted.
    IFunction* Clone() const override { return new TFunction; }
    // Leaves the stream untouched, which matches Serialize having written nothing; the two must
    // change together if data is ever added.
    bool DeSerialize(const Serialization::IReadDataStream& /*stream*/) override { return true; }
};

// Shared instances.
inline const IFunction* GetIdentity() { return TFunction<&FunctionsLibrary::Identity>::GetShared(); }
// The formula builder clones this object for the Negate token, the minus with a single operand.
inline const IFunction* GetNegate() { return TFunction<&FunctionsLibrary::Negate>::GetShared(); }
inline const IFunction* GetSquare() { return TFunction<&FunctionsLibrary::Square>::GetShared(); }
// Known in formulas as "sqrt"; the name there differs from the name of the library function.
inline const IFunction* GetSquareRoot() { return TFunction<&FunctionsLibrary::SquareRoot>::GetShared(); }
// Several of these getters are stored by address in the formula builder's table of names, so they
// have to keep the signature without parameters that returns const IFunction*.
inline const IFunction* GetExp() { return TFunction<&FunctionsLibrary::Exp>::GetShared(); }
inline const IFunction* GetLog() { return TFunction<&FunctionsLibrary::Log>::GetShared(); }
// The Norm functions without a number and those numbered 1 to 3 are separate classes with separate
// ids, so replacing one by another changes what is saved.
inline const IFunction* GetNormExp() { return TFunction<&FunctionsLibrary::NormExp>::GetShared(); }
inline const IFunction* GetNormLog() { return TFunction<&FunctionsLibrary::NormLog>::GetShared(); }
inline const IFunction* GetNormExp1() { return TFunction<&FunctionsLibrary::NormExp1>::GetShared(); }
inline const IFunction* GetNormLog1() { return TFunction<&FunctionsLibrary::NormLog1>::GetShared(); }
inline const IFunction* GetNormExp2() { return TFunction<&FunctionsLibrary::NormExp2>::GetShared(); }
inline const IFunction* GetNormLog2() { return TFunction<&FunctionsLibrary::NormLog2>::GetShared(); }
inline const IFunction* GetNormExp3() { return TFunction<&FunctionsLibrary::NormExp3>::GetShared(); }
inline const IFunction* GetNormLog3() { return TFunction<&FunctionsLibrary::NormLog3>::GetShared(); }
inline const IFunction* GetTodB() { return TFunction<&FunctionsLibrary::TodB>::GetShared(); }
// Cloned for the Not token of formulas; it has no callable name in the builder's table.
inline const IFunction* GetNot() { return TFunction<&FunctionsLibrary::Not>::GetShared(); }
inline const IFunction* GetCos() { return TFunction<&FunctionsLibrary::Cos>::GetShared(); }
inline const IFunction* GetSin() { return TFunction<&FunctionsLibrary::Sin>::GetShared(); }
inline const IFunction* GetTan() { return TFunction<&FunctionsLibrary::Tan>::GetShared(); }
inline const IFunction* GetCosh() { return TFunction<&FunctionsLibrary::Cosh>::GetShared(); }
inline const IFunction* GetSinh() { return TFunction<&FunctionsLibrary::Sinh>::GetShared(); }
inline const IFunction* GetTanh() { return TFunction<&FunctionsLibrary::Tanh>::GetShared(); }
inline const IFunction* GetFloor() { return TFunction<&FunctionsLibrary::Floor>::GetShared(); }
inline const IFunction* GetCeil() { return TFunction<&FunctionsLibrary::Ceil>::GetShared(); }
inline const IFunction* GetRound() { return TFunction<&FunctionsLibrary::Round>::GetShared(); }
inline const IFunction* GetAbs() { return TFunction<&FunctionsLibrary::Abs>::GetShared(); }

}  // namespace Tarsk::Math
