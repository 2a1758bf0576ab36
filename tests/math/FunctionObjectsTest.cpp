// Evaluation, cloning and ownership of the function objects.

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "math/BinaryFunctionComposition.h"
#include "math/BinaryFunctionProxy.h"
#include "math/BinaryFunctionsCombination.h"
#include "math/Constant.h"
#include "math/ConstantComposition.h"
#include "math/FunctionProxy.h"
#include "math/FunctionsAggregate.h"
#include "math/FunctionsCombination.h"
#include "math/TBinaryFunction.h"
#include "math/TFunction.h"

namespace
{

using namespace Tarsk::Math;
using L = FunctionsLibrary;

// Counts its instances, to show that composites free what they own and only that.
class CCountedFunction : public IFunction
{
public:
    static constexpr const char* kTypeId = "{00000000-0000-0000-0000-00000000C0DE}";
    // One count for the whole program. A test that relies on it sets it to 0 first and then
    // compares absolute numbers, so no instance may be alive at that moment.
    static inline int s_alive = 0;

    explicit CCountedFunction(double offset = 0.0) : m_offset(offset) { ++s_alive; }
    ~CCountedFunction() override { --s_alive; }
    bool Serialize(Tarsk::Serialization::IWriteDataStream&) const override { return true; }
    const char* GetTypeId() const override { return kTypeId; }
    // Offsets add up along a composition, so the result shows which instances took part: offsets
    // 1, 10 and 1 turn 0 into 12.
    double Evaluate(double x) const override { return x + m_offset; }
    // Goes through the counting constructor. The implicit copy constructor would not raise
    // s_alive, while the destructor would still lower it.
    IFunction* Clone() const override { return new CCountedFunction(m_offset); }
    bool DeSerialize(const Tarsk::Serialization::IReadDataStream&) override { return true; }

private:
    double m_offset;
};

// One row of the table: a shared instance, the library function it must agree with, and the type
// id expected from both the instance and its clones.
struct SUnaryMember
{
    const IFunction* shared;
    UnaryLibraryFunction f;
    const char* id;
};

TEST(Functions, ElementaryClassesWrapTheLibraryAndShareOneInstance)
{
    // The ids are written out as literals instead of being read from the classes, so a changed id
    // fails here.
    const SUnaryMember members[] = {
        {GetIdentity(), L::Identity, "{83A9F6B1-2360-44f2-9EA2-C0A75A47A554}"},
        {GetNegate(), L::Negate, "{69196412-EAD8-45aa-B0F6-BD128B2E5E8E}"},
        {GetSquare(), L::Square, "{F31A0DDB-1670-420a-AA0B-4AED41271DBC}"},
        {GetSquareRoot(), L::SquareRoot, "{9BA5267D-D300-4315-8C25-BDF46423F139}"},
        {GetExp(), L::Exp, "{40211AEA-B310-4254-BE94-B7E5B99CE707}"},
        {GetLog(), L::Log, "{7367BBAB-A156-48b9-A512-4F1912C56839}"},
        {GetNormExp(), L::NormExp, "{FB1F81BF-F8E7-40ba-8EBE-403988A2E994}"},
        {GetNormLog(), L::NormLog, "{94E073D9-BACD-49be-B08C-A70980F5E84E}"},
        {GetNormExp1(), L::NormExp1, "{8D0E0F88-5C79-4f48-AD24-1C6BE1A8904B}"},
        {GetNormLog1(), L::NormLog1, "{10DF14BD-357A-4458-905B-369AD2FD8B21}"},
        {GetNormExp2(), L::NormExp2, "{47C095AC-4502-4b60-97D3-B3D3F3A7A87A}"},
        {GetNormLog2(), L::NormLog2, "{716AB1B3-FEA8-4dec-B3EA-99B1CCDF852D}"},
        {GetNormExp3(), L::NormExp3, "{F9CA1474-22AE-400b-AFC8-D9A077738A81}"},
        {GetNormLog3(), L::NormLog3, "{7F4CF089-3DF2-40e4-83F3-736603B40160}"},
        {GetTodB(), L::TodB, "{9C5BC273-DBD2-4900-B2C7-BAA8A4284487}"},
        {GetNot(), L::Not, "{F6D3F1CB-9FC7-414e-A0EF-A5D60928AC52}"},
        {GetCos(), L::Cos, "{8D84EA0E-1D78-4169-96A2-A6C37A8ACD46}"},
        {GetSin(), L::Sin, "{50F1B4E0-13CD-42b1-AD49-4D63F0CF2432}"},
        {GetTan(), L::Tan, "{4E0F4888-B561-4e5a-9563-315B667D1E18}"},
        {GetCosh(), L::Cosh, "{83C7C189-D7BB-4b92-899F-892D82545E44}"},
        {GetSinh(), L::Sinh, "{07429AE8-D018-4df8-B2F3-C9534773818F}"},
        {GetTanh(), L::Tanh, "{37350F24-0D6A-43ac-BAF2-EC78838DA237}"},
        {GetFloor(), L::Floor, "{D40F8690-718C-4618-8C0F-0557C0DE4093}"},
        {GetCeil(), L::Ceil, "{BC7532AE-67AC-4498-9173-B49FBADBBCD8}"},
        {GetRound(), L::Round, "{D5FB4F0A-614D-422e-877F-87FB9894ADCB}"},
        {GetAbs(), L::Abs, "{7D162F87-5903-4052-9DE6-1A40211A5812}"},
    };
    for (const SUnaryMember& m : members)
    {
        // Stops the test on a null instance, as the following lines dereference it.
        ASSERT_NE(m.shared, nullptr);
        EXPECT_STREQ(m.shared->GetTypeId(), m.id);
        for (double x : {-2.5, 0.0, 0.5, 3.0})
        {
            const double expected = m.f(x);
            const double actual = m.shared->Evaluate(x);
            // NaN is not equal to itself, so two NaN results are accepted as agreement by a
            // separate check. Infinities of the same sign already pass the plain comparison.
            EXPECT_TRUE(actual == expected || (std::isnan(actual) && std::isnan(expected))) << m.id << " at " << x;
        }
        // Clone returns a separate object that the caller must delete; the shared instance stays
        // where it is.
        IFunction* clone = m.shared->Clone();
        EXPECT_NE(clone, m.shared);
        EXPECT_STREQ(clone->GetTypeId(), m.id);
        EXPECT_EQ(clone->Evaluate(0.5), m.shared->Evaluate(0.5));
        delete clone;
    }
    EXPECT_EQ(GetIdentity(), GetIdentity());
    EXPECT_EQ(GetIdentity()->Evaluate(4.0), 4.0);  // still usable after its clones went
    TFunction<&L::FromdB> fromdB;
    EXPECT_STREQ(fromdB.GetTypeId(), "{18C4A2D7-BD79-486a-B12E-B21F32FBBF0F}");
    // Decibels to amplitude: 10^(-6/20) = 10^-0.3, about 0.501187.
    EXPECT_NEAR(fromdB.Evaluate(-6.0), 0.501187, 1e-6);
}

TEST(Functions, CompositionAppliesTheFirstEntryFirst)
{
    // 3 is squared to 9 and then negated to -9. With the entries swapped, as below, 3 becomes -3
    // and then 9, so the two results tell the orders apart.
    CFunctionsComposition squareThenNegate(2, false);
    squareThenNegate.SetFunction(0, GetSquare());
    squareThenNegate.SetFunction(1, GetNegate());
    EXPECT_EQ(squareThenNegate.Evaluate(3.0), -9.0);

    CFunctionsComposition negateThenSquare(2, false);
    negateThenSquare.SetFunction(0, GetNegate());
    negateThenSquare.SetFunction(1, GetSquare());
    EXPECT_EQ(negateThenSquare.Evaluate(3.0), 9.0);

    // With no entries the argument comes back unchanged.
    CFunctionsComposition empty;
    EXPECT_EQ(empty.Evaluate(7.5), 7.5);

    // Entry 1 is null and acts as the identity: 3 becomes 9 at entry 0 and -9 at entry 2.
    CFunctionsComposition withNull(3, false);
    withNull.SetFunction(0, GetSquare());
    withNull.SetFunction(2, GetNegate());
    EXPECT_EQ(withNull.Evaluate(3.0), -9.0);
    // Valid indexes run from 0 to count - 1. SetFunction reports others by returning false and
    // does not grow the aggregate.
    EXPECT_FALSE(withNull.SetFunction(3, GetSquare()));
    EXPECT_FALSE(withNull.SetFunction(-1, GetSquare()));
}

TEST(Functions, OperationsFoldFromTheLeftAndSkipNullEntries)
{
    // These live on the stack and are handed to default-constructed aggregates, which therefore
    // have to borrow their entries. They are declared first so that they outlive the aggregates.
    CConstantFunction one(1.0), two(2.0);
    CFunctionsDifference difference;
    // For x = 10 the left fold gives (10 - 1) - 2 = 7, while a fold from the right would give 10 -
    // (1 - 2) = 11.
    difference.SetCount(3);
    difference.SetFunction(0, GetIdentity());
    difference.SetFunction(1, &one);
    difference.SetFunction(2, &two);
    for (double x : {-1.0, 0.0, 10.0})
        EXPECT_EQ(difference.Evaluate(x), x - 3.0);

    CFunctionsDivision division;
    division.SetCount(3);
    division.SetFunction(0, GetIdentity());
    division.SetFunction(1, &two);
    division.SetFunction(2, &two);
    // (8 / 2) / 2 = 2; grouping from the right would give 8 / (2 / 2) = 8.
    EXPECT_EQ(division.Evaluate(8.0), 2.0);

    CFunctionsSum sum;
    sum.SetCount(3);  // first entry stays null: counts as 0
    sum.SetFunction(1, GetSquare());
    sum.SetFunction(2, &two);
    // 0 for the null first entry, plus 9 from the square, plus 2.
    EXPECT_EQ(sum.Evaluate(3.0), 11.0);

    CFunctionsProduct product;
    // An empty product is 0 here, not the mathematical neutral value 1.
    EXPECT_EQ(product.Evaluate(5.0), 0.0);
    product.SetCount(2);
    product.SetFunction(0, &two);
    product.SetFunction(1, GetIdentity());
    EXPECT_EQ(product.Evaluate(5.0), 10.0);

    EXPECT_STREQ(CFunctionsSum::kTypeId, "{B8280134-87FF-44ae-809E-1B645160B214}");
    EXPECT_STREQ(difference.GetTypeId(), "{F95377FF-6828-4a2d-8CB9-2A63C47EA65D}");
    EXPECT_STREQ(product.GetTypeId(), "{3D5E106B-C306-476c-8817-24E755168A5C}");
    EXPECT_STREQ(division.GetTypeId(), "{41B8F3B2-540C-4c85-B874-FFA435C71129}");
}

// Follows the number of live instances through each operation that can free or copy entries, first
// for an aggregate that owns its entries and then for one that borrows them.
TEST(Functions, AggregateOwnershipOnSetCountSetFunctionAndClone)
{
    CCountedFunction::s_alive = 0;
    {
        CFunctionsComposition owned(3, true);
        for (int i = 0; i < 3; ++i)
            owned.SetFunction(i, new CCountedFunction(1.0));
        EXPECT_EQ(CCountedFunction::s_alive, 3);
        EXPECT_EQ(owned.Evaluate(0.0), 3.0);

        // The count rises to 4 when the new object is built and falls back to 3 when the old entry
        // is freed.
        owned.SetFunction(1, new CCountedFunction(10.0));  // the replaced entry is freed
        EXPECT_EQ(CCountedFunction::s_alive, 3);
        // Freeing the old entry without comparing pointers first would leave the slot pointing at
        // a dead object.
        owned.SetFunction(1, owned.GetFunction(1));  // the same pointer again is kept
        EXPECT_EQ(CCountedFunction::s_alive, 3);

        // Three originals and three clones make 6. The result 0 + 1 + 10 + 1 = 12 shows that the
        // copy took the replaced middle entry.
        IFunction* copy = owned.Clone();
        EXPECT_EQ(CCountedFunction::s_alive, 6);
        EXPECT_EQ(copy->Evaluate(0.0), 12.0);
        delete copy;
        EXPECT_EQ(CCountedFunction::s_alive, 3);

        // Shrinking an owning aggregate frees the entries that are cut off, here 1 and 2.
        owned.SetCount(1);
        EXPECT_EQ(CCountedFunction::s_alive, 1);
        owned.SetCount(3);  // regained slots are null, not the freed pointers
        EXPECT_EQ(owned.GetFunction(1), nullptr);
        EXPECT_EQ(owned.GetFunction(2), nullptr);
        // Only entry 0 is left, with offset 1; the two null slots are skipped.
        EXPECT_EQ(owned.Evaluate(0.0), 1.0);
        owned.SetCount(0);
        EXPECT_EQ(CCountedFunction::s_alive, 0);
    }
    {
        // Declared before the aggregate that borrows them, so they are destroyed after it.
        CCountedFunction a(1.0), b(2.0);
        CFunctionsComposition borrowing(2, false);
        borrowing.SetFunction(0, &a);
        borrowing.SetFunction(1, &b);
        // Two stack objects plus two clones make 4, although the source owns nothing.
        IFunction* copy = borrowing.Clone();  // deep: the copy owns clones
        EXPECT_EQ(CCountedFunction::s_alive, 4);
        borrowing.SetCount(0);  // frees nothing it borrowed
        EXPECT_EQ(CCountedFunction::s_alive, 4);
        // The copy still gives 0 + 1 + 2 = 3 after its source was emptied, so it does not depend
        // on the source's entries.
        EXPECT_EQ(copy->Evaluate(0.0), 3.0);
        // Takes the two clones with it and leaves the two stack objects.
        delete copy;
        EXPECT_EQ(CCountedFunction::s_alive, 2);
    }
}

TEST(Functions, CombinationEvaluatesFunc1ThenFunc2)
{
    CFunctionsCombination byDefault;
    // (3.5 + 3.5) / 2 = 3.5.
    EXPECT_EQ(byDefault.Evaluate(3.5), 3.5);  // average of x and x
    EXPECT_FALSE(byDefault.IsOwned());
    EXPECT_EQ(byDefault.GetFunc1(), GetIdentity());
    EXPECT_EQ(byDefault.GetCombineFunction(), GetAverage());

    CFunctionsCombination squareMinusX(GetSquare(), GetIdentity(), GetDifference(), false);
    // 9 - 3 = 6; with the operands swapped it would be -6.
    EXPECT_EQ(squareMinusX.Evaluate(3.0), 6.0);  // f - g, not g - f

    // The source borrows its operands, yet the clone owns its own: both operand and combine
    // pointers differ from the shared instances.
    IFunction* clone = squareMinusX.Clone();
    const auto* combination = dynamic_cast<const CFunctionsCombination*>(clone);
    // The cast yields null if Clone returned another type, and the assertion then leaves the test
    // before the pointer is used.
    ASSERT_NE(combination, nullptr);
    EXPECT_TRUE(combination->IsOwned());
    EXPECT_NE(combination->GetFunc1(), GetSquare());
    EXPECT_NE(combination->GetCombineFunction(), GetDifference());
    EXPECT_EQ(clone->Evaluate(3.0), 6.0);
    delete clone;
    // The clone has just freed everything it owned. If it had held the shared instances
    // themselves, these calls would use dead objects.
    EXPECT_EQ(GetSquare()->Evaluate(3.0), 9.0);
    EXPECT_EQ(GetDifference()->Evaluate(3.0, 1.0), 2.0);

    // Null operands never reach evaluation.
    CFunctionsCombination withNulls(nullptr, nullptr, nullptr, true);
    // Each null is replaced by a default, and the average of 2 and 2 is 2.
    EXPECT_EQ(withNulls.Evaluate(2.0), 2.0);
    // Holding the shared identity with the owned flag set would free it in the destructor.
    EXPECT_NE(withNulls.GetFunc1(), GetIdentity());  // owned operands are objects of its own
}

TEST(Functions, ProxyForwardsAndReplacesItsTarget)
{
    CCountedFunction::s_alive = 0;
    // A new proxy borrows the shared identity, so evaluation has a target before SetFunction is
    // called.
    CFunctionProxy proxy;
    EXPECT_EQ(proxy.GetFunction(), GetIdentity());
    EXPECT_FALSE(proxy.IsOwned());
    EXPECT_EQ(proxy.Evaluate(2.0), 2.0);

    proxy.SetFunction(new CCountedFunction(1.0), true);
    EXPECT_EQ(proxy.Evaluate(2.0), 3.0);
    // Cloning the proxy clones its target as well, which makes two live instances.
    IFunction* clone = proxy.Clone();
    EXPECT_EQ(CCountedFunction::s_alive, 2);
    proxy.SetFunction(GetSquare(), false);  // frees the owned target
    // The one left is the clone's own target, which still answers 2 + 1 = 3 below.
    EXPECT_EQ(CCountedFunction::s_alive, 1);
    EXPECT_EQ(proxy.Evaluate(3.0), 9.0);
    EXPECT_EQ(clone->Evaluate(2.0), 3.0);
    delete clone;
    EXPECT_EQ(CCountedFunction::s_alive, 0);
    // The true flag is ignored for a null target: the proxy falls back to the shared identity,
    // which it must not free, and reports itself as not owning.
    proxy.SetFunction(nullptr, true);
    EXPECT_EQ(proxy.GetFunction(), GetIdentity());
    EXPECT_FALSE(proxy.IsOwned());
}

TEST(Functions, ConstantsAndCompositeConstants)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    CConstantFunction c(2.5);
    // NaN and the infinities show that the argument enters no arithmetic: even 2.5 + 0 * x would
    // turn into NaN for them.
    for (double x : {0.0, -1e300, nan, inf, -inf})
        EXPECT_EQ(c.Evaluate(x), 2.5);
    // SetValue returns the value now held, and the copy constructed below takes over that 4 rather
    // than the initial 2.5.
    EXPECT_EQ(c.SetValue(4.0), 4.0);
    CConstantFunction copy(c);
    EXPECT_EQ(copy.GetValue(), 4.0);

    CConstantBinaryFunction surface(-1.5);
    EXPECT_EQ(surface.Evaluate(nan, 3.0), -1.5);
    CConstant constant;
    EXPECT_EQ(constant.Evaluate(), 0.0);

    CConstant three(3.0);
    // The constant is evaluated first and its result goes through the function: 3 becomes 9. The
    // false flag matters because the operand is on the stack.
    CConstantComposition squareOfThree(GetSquare(), &three, false);
    EXPECT_EQ(squareOfThree.Evaluate(), 9.0);

    CConstant six(6.0), two(2.0);
    // 6 / 2 = 3 and 6 - 2 = 4 both depend on the operand order. The same two constants serve both
    // temporaries, so the first one must not free them.
    EXPECT_EQ(CConstantsCombination(&six, &two, GetDivision(), false).Evaluate(), 3.0);
    EXPECT_EQ(CConstantsCombination(&six, &two, GetDifference(), false).Evaluate(), 4.0);

    // Factory defaults own their operands: freeing them leaves the shared instances alone.
    auto* byDefault = new CConstantsCombination;
    EXPECT_EQ(byDefault->Evaluate(), 0.0);
    // Unlike a default CFunctionsCombination, which borrows shared instances, this one owns its
    // operands, so its combine function has to be a separate object.
    EXPECT_TRUE(byDefault->IsOwned());
    EXPECT_NE(byDefault->GetCombineFunction(), GetAverage());
    delete byDefault;
    auto* composition = new CConstantComposition;
    EXPECT_EQ(composition->Evaluate(), 0.0);
    EXPECT_NE(composition->GetFunction(), GetIdentity());
    // The clone is evaluated after its source is deleted, which only works if it holds copies of
    // both the function and the constant.
    IConstant* clone = composition->Clone();
    delete composition;
    EXPECT_EQ(clone->Evaluate(), 0.0);
    delete clone;
    EXPECT_EQ(GetAverage()->Evaluate(1.0, 3.0), 2.0);
}

// The two-argument counterpart of SUnaryMember.
struct SBinaryMember
{
    const IBinaryFunction* function;
    BinaryLibraryFunction f;
    const char* id;
};

TEST(BinaryFunctions, OperatorClassesWrapTheLibrary)
{
    // The table stores the addresses of these two objects, so they must outlive it.
    TBinaryFunction<&L::Module> module;
    TBinaryFunction<&L::Distance> distance;
    const SBinaryMember members[] = {
        {GetAverage(), L::Average, "{9038848C-7E52-4f6e-AE4A-ED90434DA85A}"},
        {GetMax(), L::Max, "{B48E24EF-CB0D-4bc6-B55E-370474A89CE7}"},
        {GetMin(), L::Min, "{95C6E20A-3D3C-4087-AE9E-33900A0BE55C}"},
        {GetSum(), L::Sum, "{A5E6BA89-DBC5-4659-BCAB-6CAD11C0FDB3}"},
        {GetDifference(), L::Difference, "{B32E9916-D75D-4a9f-B240-C07B49A87E16}"},
        {GetProduct(), L::Product, "{6CD1764A-CCA1-4872-B522-E5D286388A08}"},
        {GetPower(), L::Power, "{F9BD87B6-6B43-4678-BF35-84EB34DC47C2}"},
        {GetDivision(), L::Division, "{B5669294-5F80-4c67-B405-5D4B61363532}"},
        {&module, L::Module, "{5300A115-1DD0-4694-B21A-6D6E1232AF8A}"},
        {&distance, L::Distance, "{9704DD1D-629D-45ea-AB62-D54657D47EC9}"},
        {GetEquality(), L::Equality, "{63B8D979-D152-438a-87B6-B48231AA2B6E}"},
        {GetNotEqual(), L::NotEqual, "{BA4B3571-18B4-41af-90BE-C43889CFB186}"},
        {GetLowerThan(), L::LowerThan, "{A8DC6D2E-36B4-4c13-859A-A79594E40ABA}"},
        {GetLowerThanEqual(), L::LowerThanEqual, "{AEE0F237-8EEC-43fc-B440-EFA3DC05AA2E}"},
        {GetGreaterThan(), L::GreaterThan, "{7C4EE5B2-03D0-4d5c-A040-35E565535C0A}"},
        {GetGreaterThanEqual(), L::GreaterThanEqual, "{1840E00F-B2A7-46e7-B48B-79ECC2E61AEA}"},
        {GetAnd(), L::And, "{CB069C1A-0CF5-46e2-B43F-E0DDDCDC739F}"},
        {GetOr(), L::Or, "{31547569-62DE-4f2d-817B-E272ACD7E188}"},
        {GetModulo(), L::Modulo, "{531FD5C1-F795-41af-8E20-BB3B4C1DAEA4}"},
        {GetX(), L::X, "{665E9CCB-3130-40d1-A010-CF45501EF826}"},
        {GetY(), L::Y, "{5B8476AC-CC3B-4cd5-9F3B-3AB71CE7E2D0}"},
    };
    for (const SBinaryMember& m : members)
    {
        EXPECT_STREQ(m.function->GetTypeId(), m.id);
        // The nine pairs include a zero divisor and a negative base with a fractional exponent,
        // where infinity or NaN is a possible result; the class only has to match the library
        // function.
        for (double x : {-2.0, 0.0, 3.0})
            for (double y : {-1.5, 0.0, 4.0})
            {
                const double expected = m.f(x, y);
                const double actual = m.function->Evaluate(x, y);
                EXPECT_TRUE(actual == expected || (std::isnan(actual) && std::isnan(expected)))
                    << m.id << " at " << x << ", " << y;
            }
        IBinaryFunction* clone = m.function->Clone();
        EXPECT_NE(clone, m.function);
        EXPECT_STREQ(clone->GetTypeId(), m.id);
        delete clone;
    }
    // The length of the vector (3, 4): sqrt(9 + 16) = 5.
    EXPECT_EQ(module.Evaluate(3.0, 4.0), 5.0);
}

TEST(BinaryFunctions, CompositionProxyAndCombination)
{
    CBinaryFunctionComposition byDefault;
    // The default is the identity of the average: (1 + 4) / 2 = 2.5.
    EXPECT_EQ(byDefault.Evaluate(1.0, 4.0), 2.5);
    CBinaryFunctionComposition identityOfProduct(GetIdentity(), new TBinaryFunction<&L::Product>, false);
    // The product object was handed in borrowed: the test keeps it alive and frees it.
    const IBinaryFunction* product = identityOfProduct.GetBinaryFunction();
    EXPECT_EQ(identityOfProduct.Evaluate(3.0, 4.0), 12.0);
    CBinaryFunctionComposition negatedSum(GetNegate(), GetSum(), false);
    // The binary function runs first and the unary one on its result: -(3 + 4) = -7.
    EXPECT_EQ(negatedSum.Evaluate(3.0, 4.0), -7.0);
    IBinaryFunction* clone = negatedSum.Clone();
    const auto* composition = dynamic_cast<const CBinaryFunctionComposition*>(clone);
    ASSERT_NE(composition, nullptr);
    EXPECT_NE(composition->GetFunction(), GetNegate());
    EXPECT_NE(composition->GetBinaryFunction(), GetSum());
    EXPECT_EQ(clone->Evaluate(3.0, 4.0), -7.0);
    delete clone;
    // identityOfProduct keeps this pointer until the test ends, so it must not be evaluated or
    // cloned after this line.
    delete product;

    CBinaryFunctionProxy proxy;
    EXPECT_EQ(proxy.GetFunction(), GetAverage());
    EXPECT_EQ(proxy.Evaluate(2.0, 4.0), 3.0);
    // The proxy takes over the fresh clone. The pair 2 and 4 tells the targets apart: the average
    // is 3, the maximum 4.
    proxy.SetFunction(GetMax()->Clone(), true);
    EXPECT_EQ(proxy.Evaluate(2.0, 4.0), 4.0);
    IBinaryFunction* proxyClone = proxy.Clone();
    // Null brings back the shared average. The earlier proxy clone still gives 4, because it has
    // its own maximum function.
    proxy.SetFunction(nullptr, false);
    EXPECT_EQ(proxy.GetFunction(), GetAverage());
    EXPECT_EQ(proxyClone->Evaluate(2.0, 4.0), 4.0);
    delete proxyClone;

    CBinaryFunctionsCombination mean;
    EXPECT_EQ(mean.Evaluate(1.0, 4.0), 2.5);  // the mean of two means
    // The two operands pick out 5 and 2, so the combine step gets them in that order: 5 - 2 = 3.
    CBinaryFunctionsCombination xMinusY(GetX(), GetY(), GetDifference(), false);
    EXPECT_EQ(xMinusY.Evaluate(5.0, 2.0), 3.0);
    IBinaryFunction* combinationClone = mean.Clone();
    const auto* owned = dynamic_cast<const CBinaryFunctionsCombination*>(combinationClone);
    ASSERT_NE(owned, nullptr);
    EXPECT_TRUE(owned->IsOwned());
    // Deleting the clone frees all three functions, so none of them may be the shared average; the
    // evaluation after the delete confirms that it survived.
    EXPECT_NE(owned->GetFunc1(), GetAverage());
    EXPECT_NE(owned->GetFunc2(), GetAverage());
    EXPECT_NE(owned->GetCombineFunction(), GetAverage());
    delete combinationClone;
    EXPECT_EQ(GetAverage()->Evaluate(1.0, 4.0), 2.5);

    // Returns a new object of the same type as the shared average, and the caller has to free it.
    IBinaryFunction* created = mean.CreateDefaultFunction();
    EXPECT_NE(created, GetAverage());
    EXPECT_STREQ(created->GetTypeId(), GetAverage()->GetTypeId());
    delete created;
}

}  // namespace
