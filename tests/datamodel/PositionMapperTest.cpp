/*
 * Checks the conversion between a parameter's value and its normalised position, both for a
 * logarithmic mapper and for one built from a pair of functions. The mapper tests also cover
 * clones and a mapper held by a descriptor. The last two tests look up the curves that can feed
 * such a mapper: a kind number gives two mutually inverse functions, and an attribute name gives
 * the kind number.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "datamodel/ParamInfo.h"
#include "datamodel/PositionMappers.h"
#include "datamodel/ResponseCurves.h"
#include "math/TFunction.h"

using namespace Tarsk::DataModel::Objects;

TEST(LogPositionMapperTest, Table)
{
    // The position is ln(value / min) / ln(max / min): 200 in 20..20000 gives ln 10 / ln 1000 =
    // 1/3. Nothing is clamped, so 2e5 lands at 4/3, and two negative ends work because the ratios
    // stay positive. With min equal to max the divisor would be zero, and plain ln(10 / 5) is
    // expected.
    struct
    {
        int type;
        double min;
        double max;
        double value;
        double position;
    } toPosition[] = {
        {2, 20, 20000, 200, 1.0 / 3}, {2, 20, 20000, 20, 0},  {2, 20, 20000, 20000, 1}, {2, 20, 20000, 2e5, 4.0 / 3},
        {2, 0, 1, 1, 1},              {2, 0, 1, 0.999, 0},    {2, -20, -20000, -200, 1.0 / 3},
        {2, 5, 5, 10, std::log(2.0)},
    };
    for (const auto& c : toPosition)
        EXPECT_NEAR(CLogPositionMapper(c.type, c.min, c.max).ValueToPosition(c.value), c.position, 1e-12)
            << c.min << ".." << c.max << " " << c.value;

    // The inverse is min * (max / min) ^ position: 20 * 1000 ^ 0.5 = 632.4555, which type 1 turns
    // into the whole number 632.
    struct
    {
        int type;
        double min;
        double max;
        double position;
        double value;
    } toValue[] = {
        {2, 20, 20000, 0.5, 632.455532}, {1, 20, 20000, 0.5, 632},  {2, 20, 20000, 0, 20}, {2, 20, 20000, 1, 20000},
        {2, 0, 1, 0.5, 0},               {2, 0, 1, 1, 1},           {2, -20, -20000, 0.5, -632.455532},
    };
    for (const auto& c : toValue)
        EXPECT_NEAR(CLogPositionMapper(c.type, c.min, c.max).PositionToValue(c.position), c.value, 1e-6)
            << c.min << ".." << c.max << " " << c.position;

    // Ends of opposite sign make max / min negative, and its square root is not a real number.
    EXPECT_TRUE(std::isnan(CLogPositionMapper(2, -1, 1).PositionToValue(0.5)));
    std::unique_ptr<IParamPositionMapper> clone(CLogPositionMapper(1, 20, 20000).Clone());
    EXPECT_EQ(clone->PositionToValue(0.5), 632);
}

TEST(FunctionPositionMapperTest, MapsThroughItsFunctions)
{
    // The first function turns a position into a value and the second goes back, so they have to
    // be inverses of each other. At 0.5 the first gives log2(1.5), about 0.585, which the range
    // scales to 585.
    CFunctionPositionMapper mapper(2, Tarsk::Math::GetNormLog()->Clone(), Tarsk::Math::GetNormExp()->Clone(), 0,
                                   1000);
    EXPECT_DOUBLE_EQ(mapper.PositionToValue(1), 1000);
    EXPECT_DOUBLE_EQ(mapper.PositionToValue(0), 0);
    EXPECT_DOUBLE_EQ(mapper.ValueToPosition(1000), 1);
    EXPECT_DOUBLE_EQ(mapper.ValueToPosition(0), 0);
    EXPECT_NEAR(mapper.PositionToValue(0.5), 1000 * std::log2(1.5), 1e-9);
    EXPECT_NEAR(mapper.ValueToPosition(mapper.PositionToValue(0.3)), 0.3, 1e-12);

    std::unique_ptr<IParamPositionMapper> clone(mapper.Clone());
    EXPECT_DOUBLE_EQ(clone->PositionToValue(0.5), mapper.PositionToValue(0.5));

    CFunctionPositionMapper integer(1, Tarsk::Math::GetSquare()->Clone(), Tarsk::Math::GetSquareRoot()->Clone(), 0,
                                    10);
    EXPECT_EQ(integer.PositionToValue(0.5), 3);  // 2.5 rounds away from zero
    EXPECT_DOUBLE_EQ(integer.ValueToPosition(10), 1);

    // Null functions mean a linear mapping, and Clone has to accept them too.
    CFunctionPositionMapper withoutFunctions(2, nullptr, nullptr, 0, 10);
    EXPECT_DOUBLE_EQ(withoutFunctions.PositionToValue(0.5), 5);
    std::unique_ptr<IParamPositionMapper> emptyClone(withoutFunctions.Clone());
    EXPECT_DOUBLE_EQ(emptyClone->ValueToPosition(5), 0.5);
}

TEST(FunctionPositionMapperTest, OwnedByADescriptor)
{
    CParamInfo info(2, "Time", "ms", "", nullptr, 0, 1000, 10,
                    new CFunctionPositionMapper(2, Tarsk::Math::GetSquare()->Clone(),
                                                Tarsk::Math::GetSquareRoot()->Clone(), 0, 1000));
    CParamInfo copy(info);
    // Two descriptors sharing one mapper would both own it, so copying has to clone it.
    EXPECT_NE(copy.GetPositionMapper(), info.GetPositionMapper());
    EXPECT_DOUBLE_EQ(copy.GetPositionMapper()->PositionToValue(0.5), 250);
}

TEST(ResponseCurvesTest, KindsGiveTheirFunctionPairs)
{
    using namespace Tarsk::Math;
    // Kinds k and 12 - k hold the same pair swapped: 4 is square root then square, 8 the reverse.
    // Pointers can be compared because the getters return the same object at each call.
    struct
    {
        uint32_t kind;
        const IFunction* positionToValue;
        const IFunction* valueToPosition;
    } cases[] = {
        {0, GetNormLog3(), GetNormExp3()},   {1, GetNormLog2(), GetNormExp2()}, {2, GetNormLog1(), GetNormExp1()},
        {3, GetIdentity(), GetIdentity()},   {4, GetSquareRoot(), GetSquare()}, {5, GetNormLog(), GetNormExp()},
        {6, GetIdentity(), GetIdentity()},   {7, GetNormExp(), GetNormLog()},   {8, GetSquare(), GetSquareRoot()},
        {9, GetIdentity(), GetIdentity()},   {10, GetNormExp1(), GetNormLog1()}, {11, GetNormExp2(), GetNormLog2()},
        {12, GetNormExp3(), GetNormLog3()},  {13, GetIdentity(), GetIdentity()}, {0xFFFFFFFF, GetIdentity(), GetIdentity()},
    };
    for (const auto& c : cases)
    {
        const IFunction* first = nullptr;
        const IFunction* second = nullptr;
        GetResponseCurveFunctions(c.kind, &first, &second);
        EXPECT_EQ(first, c.positionToValue) << c.kind;
        EXPECT_EQ(second, c.valueToPosition) << c.kind;
        // Every pair maps the ends onto themselves and inverts itself inside.
        EXPECT_NEAR(first->Evaluate(0), 0, 1e-12);
        EXPECT_NEAR(first->Evaluate(1), 1, 1e-12);
        EXPECT_NEAR(second->Evaluate(first->Evaluate(0.3)), 0.3, 1e-12) << c.kind;
    }
    // The second output may be null when a caller needs one direction.
    const IFunction* only = nullptr;
    GetResponseCurveFunctions(4, &only, nullptr);
    EXPECT_EQ(only, GetSquareRoot());
}

TEST(ResponseCurvesTest, AttributeNames)
{
    // Matching is case-sensitive, and an unknown, empty or null name falls back to 6, the linear
    // kind.
    struct
    {
        const char* name;
        uint32_t kind;
    } cases[] = {
        {"log3", 0},   {"log2", 1},  {"log1", 2},  {"square_root", 4}, {"log", 5},     {"exp", 7},
        {"square", 8}, {"exp1", 10}, {"exp2", 11}, {"exp3", 12},       {"linear", 6},  {"LOG", 6},
        {"", 6},       {nullptr, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResponseCurveFromName(c.name), c.kind) << (c.name ? c.name : "<null>");
}
