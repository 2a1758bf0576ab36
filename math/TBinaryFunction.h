/*
 * Makes objects out of library functions of two variables, with the function's address as the
 * template argument, so that each listed function gets a class of its own. The table of class ids
 * comes first, because the wrapper reads its id from there when it is instantiated. The getters at
 * the end return a borrowed pointer to the one shared object of a wrapper, built on first use.
 * Code that must own an operand calls Clone on that pointer, and Evaluate passes both arguments
 * straight to the library function.
 */
#pragma once
// Elementary functions of two variables: each wraps one binary function of the library. They hold no data,
// so their saved form is their class id alone. All but Module and Distance offer a process-wide shared
// instance that composites borrow as their default operand (Average) and the formula builders clone.

#include "core/NeverDestroyed.h"
#include "math/Function.h"
#include "math/FunctionsLibrary.h"

namespace Tarsk::Math
{

// Declared but not defined, so wrapping a function that has no id entry below fails to compile
// instead of producing an object without a class id.
template <BinaryLibraryFunction F>
struct TBinaryFunctionTypeId;

// Expands to a full specialization keyed by the function's address. A second entry for the same
// name is a redefinition error, but a repeated id compiles unnoticed.
#define TARSK_BINARY_FUNCTION_TYPE_ID(name, id)                 \
    template <>                                                 \
    struct TBinaryFunctionTypeId<&FunctionsLibrary::name>       \
    {                                                           \
        static constexpr const char* kTypeId = id;              \
    };

// Each id must stay unique and unchanged: it is the whole saved form, so nothing else would tell
// two of these functions apart.
TARSK_BINARY_FUNCTION_TYPE_ID(Average, "{9038848C-7E52-4f6e-AE4A-ED90434DA85A}")
TARSK_BINARY_FUNCTION_TYPE_ID(Max, "{B48E24EF-CB0D-4bc6-B55E-370474A89CE7}")
TARSK_BINARY_FUNCTION_TYPE_ID(Min, "{95C6E20A-3D3C-4087-AE9E-33900A0BE55C}")
TARSK_BINARY_FUNCTION_TYPE_ID(Sum, "{A5E6BA89-DBC5-4659-BCAB-6CAD11C0FDB3}")
TARSK_BINARY_FUNCTION_TYPE_ID(Difference, "{B32E9916-D75D-4a9f-B240-C07B49A87E16}")
TARSK_BINARY_FUNCTION_TYPE_ID(Product, "{6CD1764A-CCA1-4872-B522-E5D286388A08}")
TARSK_BINARY_FUNCTION_TYPE_ID(Power, "{F9BD87B6-6B43-4678-BF35-84EB34DC47C2}")
TARSK_BINARY_FUNCTION_TYPE_ID(Division, "{B5669294-5F80-4c67-B405-5D4B61363532}")
TARSK_BINARY_FUNCTION_TYPE_ID(Module, "{5300A115-1DD0-4694-B21A-6D6E1232AF8A}")
TARSK_BINARY_FUNCTION_TYPE_ID(Distance, "{9704DD1D-629D-45ea-AB62-D54657D47EC9}")
TARSK_BINARY_FUNCTION_TYPE_ID(Equality, "{63B8D979-D152-438a-87B6-B48231AA2B6E}")
TARSK_BINARY_FUNCTION_TYPE_ID(NotEqual, "{BA4B3571-18B4-41af-90BE-C43889CFB186}")
TARSK_BINARY_FUNCTION_TYPE_ID(LowerThan, "{A8DC6D2E-36B4-4c13-859A-A79594E40ABA}")
TARSK_BINARY_FUNCTION_TYPE_ID(LowerThanEqual, "{AEE0F237-8EEC-43fc-B440-EFA3DC05AA2E}")
TARSK_BINARY_FUNCTION_TYPE_ID(GreaterThan, "{7C4EE5B2-03D0-4d5c-A040-35E565535C0A}")
TARSK_BINARY_FUNCTION_TYPE_ID(GreaterThanEqual, "{1840E00F-B2A7-46e7-B48B-79ECC2E61AEA}")
TARSK_BINARY_FUNCTION_TYPE_ID(And, "{CB069C1A-0CF5-46e2-B43F-E0DDDCDC739F}")
TARSK_BINARY_FUNCTION_TYPE_ID(Or, "{31547569-62DE-4f2d-817B-E272ACD7E188}")
TARSK_BINARY_FUNCTION_TYPE_ID(Modulo, "{531FD5C1-F795-41af-8E20-BB3B4C1DAEA4}")
TARSK_BINARY_FUNCTION_TYPE_ID(X, "{665E9CCB-3130-40d1-A010-CF45501EF826}")
TARSK_BINARY_FUNCTION_TYPE_ID(Y, "{5B8476AC-CC3B-4cd5-9F3B-3AB71CE7E2D0}")

#undef TARSK_BINARY_FUNCTION_TYPE_ID

template <BinaryLibraryFunction F>
class TBinaryFunction : public IBinaryFunction
{
public:
    // Available without an object; GetTypeId returns the same string for code that holds only the
    // interface.
    static constexpr const char* kTypeId = TBinaryFunctionTypeId<F>::kTypeId;

    // The process-wide instance: built once on first use (also when threads race) in static storage (see
    // TNeverDestroyed).
    static const IBinaryFunction* GetShared()
    {
        // Each F is a separate class and so has a separate static: the instances of Max and Min
        // are different objects.
        static const Core::TNeverDestroyed<TBinaryFunction> instance;
        // The pointer is borrowed and must not be deleted; it stays the same for the life of the
        // process.
        return &instance.Get();
    }

    // Writes nothing, so the class id has to be recorded by the code that saves the object.
    bool Serialize(Serialization::IWriteDataStream& /*stream*/) const override { return true; }
    const char* GetTypeId() const override { return kTypeId; }
    // The arguments are not checked here; a zero divisor or a NaN is left to F.
    double Evaluate(double x, double y) const override { return F(x, y); }
    // The caller owns the new object. With no data to copy, a default-constructed one is a
    // complete copy.
    IBinaryFunction* Clone() const override { return new TBinaryFunction; }
    // Consumes nothing from the stream and cannot fail.
    bool DeSerialize(const Serialization::IReadDataStream& /*stream*/) override { return true; }
};

// Shared instances.
inline const IBinaryFunction* GetAverage() { return TBinaryFunction<&FunctionsLibrary::Average>::GetShared(); }
// The formula names "max" and "min" resolve to clones of this object and the next.
inline const IBinaryFunction* GetMax() { return TBinaryFunction<&FunctionsLibrary::Max>::GetShared(); }
inline const IBinaryFunction* GetMin() { return TBinaryFunction<&FunctionsLibrary::Min>::GetShared(); }
inline const IBinaryFunction* GetSum() { return TBinaryFunction<&FunctionsLibrary::Sum>::GetShared(); }
inline const IBinaryFunction* GetDifference() { return TBinaryFunction<&FunctionsLibrary::Difference>::GetShared(); }
inline const IBinaryFunction* GetProduct() { return TBinaryFunction<&FunctionsLibrary::Product>::GetShared(); }
inline const IBinaryFunction* GetPower() { return TBinaryFunction<&FunctionsLibrary::Power>::GetShared(); }
inline const IBinaryFunction* GetDivision() { return TBinaryFunction<&FunctionsLibrary::Division>::GetShared(); }
inline const IBinaryFunction* GetEquality() { return TBinaryFunction<&FunctionsLibrary::Equality>::GetShared(); }
inline const IBinaryFunction* GetNotEqual() { return TBinaryFunction<&FunctionsLibrary::NotEqual>::GetShared(); }
inline const IBinaryFunction* GetLowerThan() { return TBinaryFunction<&FunctionsLibrary::LowerThan>::GetShared(); }
inline const IBinaryFunction* GetLowerThanEqual()
{
    return TBinaryFunction<&FunctionsLibrary::LowerThanEqual>::GetShared();
}
inline const IBinaryFunction* GetGreaterThan() { return TBinaryFunction<&FunctionsLibrary::GreaterThan>::GetShared(); }
inline const IBinaryFunction* GetGreaterThanEqual()
{
    return TBinaryFunction<&FunctionsLibrary::GreaterThanEqual>::GetShared();
}
inline const IBinaryFunction* GetAnd() { return TBinaryFunction<&FunctionsLibrary::And>::GetShared(); }
inline const IBinaryFunction* GetOr() { return TBinaryFunction<&FunctionsLibrary::Or>::GetShared(); }
// The formula builder uses this one for its Mod operator. Module is a different library function
// with its own id, so the two are not interchangeable.
inline const IBinaryFunction* GetModulo() { return TBinaryFunction<&FunctionsLibrary::Modulo>::GetShared(); }
inline const IBinaryFunction* GetX() { return TBinaryFunction<&FunctionsLibrary::X>::GetShared(); }
inline const IBinaryFunction* GetY() { return TBinaryFunction<&FunctionsLibrary::Y>::GetShared(); }

}  // namespace Tarsk::Math
