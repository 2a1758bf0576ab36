// Evaluation runs on the audio thread: no function object may allocate while it evaluates.

#include <memory>
#include <vector>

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
#include "tests/support/AllocationCounter.h"

namespace
{

using namespace Tarsk::Math;

// The inputs run from a negative value through zero to a fraction and a whole number, so
// evaluations outside the usual domain of a logarithm or a square root are counted along with the
// ordinary ones.
TEST(FunctionEvaluation, AllocatesNothing)
{
    // Everything is built (shared instances included) before counting starts.
    std::vector<std::unique_ptr<IFunction>> curves;
    curves.emplace_back(new CConstantFunction(2.5));
    for (const IFunction* f : {GetIdentity(), GetNegate(), GetSquare(), GetSquareRoot(), GetExp(), GetLog(),
                               GetNormExp(), GetNormLog(), GetNormExp1(), GetNormLog1(), GetNormExp2(),
                               GetNormLog2(), GetNormExp3(), GetNormLog3(), GetTodB(), GetNot(), GetCos(), GetSin(),
                               GetTan(), GetCosh(), GetSinh(), GetTanh(), GetFloor(), GetCeil(), GetRound(), GetAbs()})
        curves.emplace_back(f->Clone());
    curves.emplace_back(new TFunction<&FunctionsLibrary::FromdB>);
    // The true flag hands the entries to the composition, so each one it receives here is a clone
    // or a new object. The composition itself is then freed through the vector of unique pointers.
    auto* chain = new CFunctionsComposition(5, true);
    chain->SetFunction(0, GetSin()->Clone());
    chain->SetFunction(1, GetSquare()->Clone());
    chain->SetFunction(3, GetAbs()->Clone());  // entry 2 stays null
    // Two levels of ownership meet here: the chain owns the combination, but the combination only
    // borrows the three shared instances, so freeing the chain leaves them alive.
    chain->SetFunction(4, new CFunctionsCombination(GetExp(), GetIdentity(), GetProduct(), false));
    curves.emplace_back(chain);
    // Entry 1 is never set, so the sum is also measured while it steps over a null entry.
    auto* sum = new CFunctionsSum(true);
    sum->SetCount(3);
    sum->SetFunction(0, new CConstantFunction(1.0));
    sum->SetFunction(2, new CFunctionProxy(GetCos(), false));
    curves.emplace_back(sum);
    // A division without entries covers the empty aggregate.
    curves.emplace_back(new CFunctionsDivision(false));

    std::vector<std::unique_ptr<IBinaryFunction>> surfaces;
    surfaces.emplace_back(new CConstantBinaryFunction(1.0));
    for (const IBinaryFunction* f : {GetAverage(), GetMax(), GetMin(), GetSum(), GetDifference(), GetProduct(),
                                     GetPower(), GetDivision(), GetEquality(), GetNotEqual(), GetLowerThan(),
                                     GetLowerThanEqual(), GetGreaterThan(), GetGreaterThanEqual(), GetAnd(), GetOr(),
                                     GetModulo(), GetX(), GetY()})
        surfaces.emplace_back(f->Clone());
    surfaces.emplace_back(new TBinaryFunction<&FunctionsLibrary::Module>);
    surfaces.emplace_back(new TBinaryFunction<&FunctionsLibrary::Distance>);
    surfaces.emplace_back(new CBinaryFunctionComposition(GetTanh(), GetPower(), false));
    surfaces.emplace_back(new CBinaryFunctionProxy);
    surfaces.emplace_back(new CBinaryFunctionsCombination(GetX(), GetY(), GetModulo(), false));

    std::vector<std::unique_ptr<IConstant>> constants;
    constants.emplace_back(new CConstant(3.0));
    constants.emplace_back(new CConstantComposition);
    constants.emplace_back(new CConstantsCombination);

    double sink = 0.0;
    // The counter starts only once the three vectors are full, because their growth allocates as
    // well as the objects they hold.
    TarskTest::CAllocationCounter counter;
    for (double x : {-1.5, 0.0, 0.25, 2.0})
    {
        for (const auto& f : curves)
            sink += f->Evaluate(x);
        for (const auto& f : surfaces)
            sink += f->Evaluate(x, 0.75);
        for (const auto& c : constants)
            sink += c->Evaluate();
    }
    // The count is copied before the first EXPECT, so whatever the test framework allocates cannot
    // enter it.
    const int64_t allocations = counter.GetCount();
    EXPECT_EQ(allocations, 0);
    // The value 1.0 has no meaning of its own. A NaN total passes too, since NaN compares unequal
    // to everything.
    EXPECT_NE(sink, 1.0);  // keeps the evaluations

    // The counter does see the allocations of this code: a clone is one.
    TarskTest::CAllocationCounter cloning;
    // The pair of clone and delete must read exactly 1, so the free is not counted. Without this
    // check, a counter that is stuck at zero would let the expectation above pass.
    delete GetIdentity()->Clone();
    EXPECT_EQ(cloning.GetCount(), 1);
}

}  // namespace
