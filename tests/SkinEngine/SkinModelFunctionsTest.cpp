// The merge operations of curve links.
// (Kept apart from the model headers: core/Vector.h and datamodel/Count.h both declare the count
// interfaces, so one file cannot include both.)

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "math/Constant.h"
#include "math/FunctionsAggregate.h"
#include "math/TFunction.h"

namespace SkinModelTest
{
namespace
{

using namespace Tarsk;
using namespace Tarsk::Math;

// Slots combine from slot 0 onwards and unset slots are skipped, so onlyFirst, with one of its
// three slots set, is expected to return x unchanged.
TEST(SkinModelFunctions, OperationsFoldFromTheFirstSlotAndSkipEmptyOnes)
{
    CConstantFunction zero(0.0), two(2.0), four(4.0);
    CFunctionsSum none;
    CFunctionsDifference onlyFirst;
    onlyFirst.SetCount(3);
    onlyFirst.SetFunction(0, GetIdentity());
    CFunctionsDivision byZero;
    byZero.SetCount(2);
    byZero.SetFunction(0, &four);
    byZero.SetFunction(1, GetIdentity());
    CFunctionsDivision emptyFirst;
    // Slot 0 is the starting value, so leaving it unset gives 0.0 whatever slot 1 holds.
    emptyFirst.SetCount(2);
    emptyFirst.SetFunction(1, &two);

    for (double x : {-3.0, 0.0, 0.5, 100.0})
    {
        EXPECT_EQ(none.Evaluate(x), 0.0) << x;
        EXPECT_EQ(onlyFirst.Evaluate(x), x) << x;
        EXPECT_EQ(emptyFirst.Evaluate(x), 0.0) << x;
    }
    // byZero is 4 / x: infinite at 0, and 4 / 2 = 2 at 2. With zero put in slot 0 it becomes 0 /
    // 0, which is NaN.
    EXPECT_TRUE(std::isinf(byZero.Evaluate(0.0)));
    EXPECT_EQ(byZero.Evaluate(2.0), 2.0);
    byZero.SetFunction(0, &zero);
    EXPECT_TRUE(std::isnan(byZero.Evaluate(0.0)));
}

TEST(SkinModelFunctions, ACloneKeepsItsOwnSlots)
{
    CConstantFunction one(1.0), two(2.0);
    CFunctionsSum sum;
    sum.SetCount(2);
    sum.SetFunction(0, &one);
    sum.SetFunction(1, &two);
    std::unique_ptr<IFunction> clone(sum.Clone());
    // Both changes come after the clone. Shared slots would give 1 + 1 = 2 and shared functions 1
    // + 50 = 51; a deep copy still gives 1 + 2 = 3.
    sum.SetFunction(1, &one);
    two.SetValue(50.0);
    EXPECT_EQ(clone->Evaluate(0.0), 3.0);
    EXPECT_STREQ(clone->GetTypeId(), CFunctionsSum::kTypeId);
}

}  // namespace
}  // namespace SkinModelTest
