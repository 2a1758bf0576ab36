/*
 * Checks how several sources are merged into one or more targets: first the mux functions on plain
 * numbers, then links that carry parameters, curves and strings. A link listens to its sources,
 * merges their current values, shapes the result and writes it to its targets. Most cases read a
 * target straight after a setter, because an enabled link updates synchronously with no queue to
 * drain. The parameter cases also cover what holds a write back, such as trigger bounds or a
 * pause, and how gestures on sources are mirrored on targets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "datamodel/CaptureObjects.h"
#include "datamodel/MultipleCaptureObjectLinks.h"
#include "datamodel/MultipleCaptureParamLink.h"
#include "datamodel/MuxFunctions.h"
#include "datamodel/ResponseCurves.h"
#include "math/Constant.h"
#include "math/TFunction.h"
#include "tests/datamodel/DataModelTestSupport.h"
#include "tests/datamodel/LinkTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::Objects;
using Tarsk::DataModelTests::CEventCounter;
using Tarsk::DataModelTests::CRangedParam;

namespace
{

// Runs a mux function over plain values.
double Mux(TMuxFunction function, const std::vector<double>& numbers)
{
    // A deque keeps earlier elements in place when it grows at the end, so the pointers collected
    // below stay valid. A vector could reallocate on the third number and leave the first two
    // pointers dangling.
    std::deque<Core::TValue<double, Core::CEventProvider>> values;
    std::vector<const Core::TIConstValue<double>*> pointers;
    for (double number : numbers)
    {
        values.emplace_back().SetValue(number);
        pointers.push_back(&values.back());
    }
    Containers::TStdVectorConstIterator<Core::TIConstValue<double>> iterator(pointers);
    return function(iterator);
}

struct SMuxCase
{
    // The lookup name, also used as the trace label. Comparison functions answer with 1 or 0 as a
    // double, so they fit the same table as the merges.
    const char* name;
    std::vector<double> values;
    double expected;
};

// The comparisons test neighbouring values in order: {1, 3, 2} passes 1 < 3 but fails 3 < 2, so
// "<" gives 0. A single value has no pair that could fail and gives 1. An empty list gives 0 for
// the three plain merges.
TEST(MuxFunctions, MergeValuesByName)
{
    const SMuxCase cases[] = {
        {"max", {0.2, 0.7, 0.5}, 0.7},
        {"min", {0.2, 0.7, 0.5}, 0.2},
        {"mean", {0.2, 0.7, 0.5}, 1.4 / 3.0},
        {"-max", {0.2, 0.7, 0.5}, -0.7},
        {"-min", {0.2, 0.7, 0.5}, -0.2},
        {"-mean", {0.2, 0.7, 0.5}, -1.4 / 3.0},
        {"<", {1, 2, 3}, 1},
        {"<", {1, 3, 2}, 0},
        {"<", {1, 1, 2}, 0},
        {"<=", {1, 1, 2}, 1},
        {"<=", {2, 1, 3}, 0},
        {">", {3, 2, 1}, 1},
        {">", {3, 3, 1}, 0},
        {">=", {3, 3, 1}, 1},
        {">=", {1, 3, 1}, 0},
        {"=", {2, 2, 2}, 1},
        {"=", {2, 2, 3}, 0},
        {"<", {5}, 1},
        {"<=", {5}, 1},
        {">", {5}, 1},
        {">=", {5}, 1},
        {"=", {5}, 1},
        {"max", {}, 0},
        {"min", {}, 0},
        {"mean", {}, 0},
    };
    for (const SMuxCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TMuxFunction function = FindMuxFunction(c.name);
        // The assertion stops the test before a null function pointer is called in the next line.
        ASSERT_NE(nullptr, function);
        EXPECT_NEAR(c.expected, Mux(function, c.values), 1e-12);
    }
    // The negated merges of nothing are negative zero.
    for (const char* name : {"-max", "-min", "-mean"})
    {
        const double result = Mux(FindMuxFunction(name), {});
        // Negative zero compares equal to 0.0, so this check alone cannot tell the sign; signbit
        // does that.
        EXPECT_EQ(0.0, result);
        EXPECT_TRUE(std::signbit(result)) << name;
    }
}

TEST(MuxFunctions, UnknownNamesReadAsTheMean)
{
    // The two lookups differ in how they fail: FindMuxFunction reports an unknown or null name
    // with null, while MuxFunctionFromName falls back to the mean and can be called without a
    // check.
    EXPECT_EQ(nullptr, FindMuxFunction("median"));
    EXPECT_EQ(nullptr, FindMuxFunction(nullptr));
    EXPECT_EQ(&MuxMean, MuxFunctionFromName("median"));
    EXPECT_EQ(&MuxMean, MuxFunctionFromName(nullptr));
    EXPECT_EQ(&MuxNegMin, MuxFunctionFromName("-min"));
}

// Three sources in [0, 1] and one target.
class ParamMultiLinkTest : public ::testing::Test
{
protected:
    // The target's range reaches down to -1 so that the negated merges can be stored without being
    // cut off at 0.
    ParamMultiLinkTest() : a(0, 1, 0.2), b(0, 1, 0.7), c(0, 1, 0.5), target(-1, 1, 0)
    {
        link.AddSource(&a);
        link.AddSource(&b);
        link.AddSource(&c);
        link.AddTarget(&target);
    }

    CRangedParam a, b, c, target;
    // Declared after the parameters, so it is destroyed before them and can still detach from the
    // objects it was given by address.
    CMultipleCaptureParamLink link;
};

TEST_F(ParamMultiLinkTest, WritesTheMergedValueWhenEnabledAndOnEveryChange)
{
    EXPECT_DOUBLE_EQ(0.0, target.GetValue());
    link.Enable(true);
    EXPECT_DOUBLE_EQ(0.7, target.GetValue());  // "max" by default

    link.SetMuxFunction(&MuxMean);
    EXPECT_NEAR(0.4667, target.GetValue(), 1e-4);
    link.SetMuxFunction(&MuxNegMin);
    EXPECT_DOUBLE_EQ(-0.2, target.GetValue());

    a.SetValue(0.1);
    EXPECT_DOUBLE_EQ(-0.1, target.GetValue());

    // Reversed, not normalised: 1 - y.
    link.SetMuxFunction(&MuxMin);
    // The minimum is now 0.1, so the target gets 1 - 0.1 = 0.9. Mirroring within the target's own
    // range of -1 to 1 would have given -0.1 instead.
    link.SetReverse(true);
    EXPECT_DOUBLE_EQ(0.9, target.GetValue());
}

TEST_F(ParamMultiLinkTest, ReversedPlainMergeWritesOneMinusTheValue)
{
    a.SetValue(0.3);
    b.SetValue(0.3);
    c.SetValue(0.3);
    // Reversal is set while the link is still disabled, so the first write on enabling must
    // already include it: 1 - 0.3 = 0.7.
    link.SetReverse(true);
    link.Enable(true);
    EXPECT_DOUBLE_EQ(0.7, target.GetValue());
}

TEST(ParamMultiLink, NormalisesEachSourceByItsOwnRange)
{
    CRangedParam wide(0, 10, 5);
    CRangedParam narrow(0, 1, 0.25);
    CRangedParam target(0, 100, 0);
    CMultipleCaptureParamLink link;
    link.SetNormalized(true);
    link.Enable(true);
    link.AddSource(&wide);
    link.AddSource(&narrow);
    link.AddTarget(&target);
    // The sources normalise to 5 / 10 = 0.5 and 0.25, the default maximum picks 0.5, and the
    // target's range of 0 to 100 turns that into 50. Without normalising, the raw maximum would be
    // 5.
    EXPECT_DOUBLE_EQ(50.0, target.GetValue());

    // The transfer function runs on the merged value; the result is held in [0, 1].
    link.SetTransferFunction(new Math::CConstantFunction(3.0), 1);
    EXPECT_DOUBLE_EQ(100.0, target.GetValue());
    // Choosing a response curve displaces the constant function: 0.5 squared is 0.25, which is 25
    // in the target's range. The constant would have kept the target at 100.
    link.SetResponseCurve(kResponseCurveSquare);
    EXPECT_DOUBLE_EQ(25.0, target.GetValue());
}

TEST(ParamMultiLink, TriggerBoundsRestrictWhatIsCarried)
{
    CRangedParam source(0, 1, 0.6);
    CRangedParam low(0, 1, 0.2);
    CRangedParam high(0, 1, 0.9);
    CMultipleCaptureParamLink link;
    link.SetTriggerMin(0.5);
    link.EnableTriggerMin(true);
    link.AddSource(&source);
    link.AddTarget(&low);
    link.AddTarget(&high);

    // A full update writes only the targets outside the trigger range.
    link.Enable(true);
    // The low target starts at 0.2, below the minimum of 0.5, and is written; the high one at 0.9
    // already lies within the trigger range and is left alone.
    EXPECT_DOUBLE_EQ(0.6, low.GetValue());
    EXPECT_DOUBLE_EQ(0.9, high.GetValue());

    // A source value of 0.4 is below the minimum, so neither target follows. At 0.55 both are
    // written, including the high one, since a source change is judged by the source value and not
    // by where the target stands.
    source.SetValue(0.4);
    EXPECT_DOUBLE_EQ(0.6, low.GetValue());
    EXPECT_DOUBLE_EQ(0.9, high.GetValue());
    source.SetValue(0.55);
    EXPECT_DOUBLE_EQ(0.55, low.GetValue());
    EXPECT_DOUBLE_EQ(0.55, high.GetValue());

    // Both bounds are inclusive.
    link.SetTriggerMax(0.7);
    link.EnableTriggerMax(true);
    source.SetValue(0.7);
    EXPECT_DOUBLE_EQ(0.7, low.GetValue());
    source.SetValue(0.71);
    EXPECT_DOUBLE_EQ(0.7, low.GetValue());
    source.SetValue(0.5);
    EXPECT_DOUBLE_EQ(0.5, low.GetValue());
}

TEST(ParamMultiLink, ATargetThatIsAlsoASourceIsNotWrittenByItsOwnChange)
{
    CRangedParam a(0, 1, 0.2);
    CRangedParam b(0, 1, 0.4);
    CMultipleCaptureParamLink link;
    link.SetMuxFunction(&MuxMean);
    link.AddSource(&a);
    link.AddSource(&b);
    link.AddTarget(&a);
    link.AddTarget(&b);
    link.Enable(true);
    // Both targets get the mean of the original values, (0.2 + 0.4) / 2. If writing the first
    // target started another merge, the mean would become (0.3 + 0.4) / 2 = 0.35.
    EXPECT_NEAR(0.3, a.GetValue(), 1e-12);
    EXPECT_NEAR(0.3, b.GetValue(), 1e-12);

    // The changed parameter keeps its 0.9, and the other one gets (0.9 + 0.3) / 2 = 0.6.
    a.SetValue(0.9);
    EXPECT_DOUBLE_EQ(0.9, a.GetValue());
    EXPECT_NEAR(0.6, b.GetValue(), 1e-12);
}

TEST(ParamMultiLink, ModifyOnlyAndPauseHoldWritesBack)
{
    CRangedParam source(0, 1, 0.3);
    CRangedParam target(0, 1, 0.9);
    CMultipleCaptureParamLink link;
    // With this flag set, enabling, adding objects and changing the reversal leave the target
    // alone; a change of the source is what writes, giving 1 - 0.4 = 0.6.
    link.m_modifyOnly = true;
    link.Enable(true);
    link.AddSource(&source);
    link.AddTarget(&target);
    link.SetReverse(true);
    EXPECT_DOUBLE_EQ(0.9, target.GetValue());
    source.SetValue(0.4);
    EXPECT_DOUBLE_EQ(0.6, target.GetValue());

    link.m_modifyOnly = false;
    link.Pause(true);
    source.SetValue(0.1);
    EXPECT_DOUBLE_EQ(0.6, target.GetValue());
    // Lifting the pause writes the change that was held back, 1 - 0.1 = 0.9, without another
    // change of the source.
    link.Pause(false);
    EXPECT_DOUBLE_EQ(0.9, target.GetValue());
}

TEST(ParamMultiLink, DisconnectLetsGoOfEverything)
{
    CRangedParam source(0, 1, 0.3);
    CRangedParam target(0, 1, 0);
    CMultipleCaptureParamLink link;
    link.Enable(true);
    link.AddSource(&source);
    link.AddTarget(&target);
    // Null objects are ignored rather than stored, so both counts stay at 1.
    link.AddSource(nullptr);
    link.AddTarget(nullptr);
    EXPECT_EQ(1u, link.GetSourcesCount());
    EXPECT_EQ(1u, link.GetTargetsCount());
    link.Disconnect();
    EXPECT_EQ(0u, link.GetSourcesCount());
    EXPECT_EQ(0u, link.GetTargetsCount());
    // Disconnecting drops the objects but not the enabled state, so objects added later would be
    // linked at once.
    EXPECT_TRUE(link.IsEnabled());
    source.SetValue(0.8);
    EXPECT_DOUBLE_EQ(0.3, target.GetValue());
}

TEST(ParamMultiLink, GesturesOfTheSourcesAreOpenedAndClosedOnTheTargets)
{
    CRangedParam a(0, 1, 0);
    CRangedParam b(0, 1, 0);
    CRangedParam first(0, 1, 0);
    CRangedParam second(0, 1, 0);
    CEventCounter begun(first.GetBeginCaptureEventProvider());
    CEventCounter ended(first.GetEndCaptureEventProvider());
    // Held by pointer so that the test can destroy the link in the middle of a gesture.
    auto link = std::make_unique<CMultipleCaptureParamLink>();
    link->AddSource(&a);
    link->AddSource(&b);
    link->AddTarget(&first);
    link->AddTarget(&second);
    link->Enable(true);

    // Not counted per source: the first end closes the targets' gestures.
    EXPECT_FALSE(link->IsCaptured());
    a.BeginCapture();
    b.BeginCapture();
    EXPECT_TRUE(link->IsCaptured());
    EXPECT_TRUE(first.IsCaptured());
    EXPECT_TRUE(second.IsCaptured());
    // The second source's gesture does not open the target again while it is already captured.
    EXPECT_EQ(1, begun.count);
    a.EndCapture();
    EXPECT_FALSE(link->IsCaptured());
    EXPECT_FALSE(first.IsCaptured());
    EXPECT_FALSE(second.IsCaptured());
    b.EndCapture();
    EXPECT_EQ(1, ended.count);

    // Disabling closes what the link opened; enabling during a gesture opens it again.
    a.BeginCapture();
    link->Enable(false);
    EXPECT_FALSE(first.IsCaptured());
    link->Enable(true);
    EXPECT_TRUE(first.IsCaptured());

    // Tear-down closes it too, but never a gesture that the link did not open.
    a.EndCapture();
    // This gesture is opened by the test before the link reacts to the source, so the link finds
    // the target already captured and must not close it on destruction.
    second.BeginCapture();
    a.BeginCapture();
    link.reset();
    EXPECT_FALSE(first.IsCaptured());
    EXPECT_TRUE(second.IsCaptured());
    EXPECT_EQ(begun.count, ended.count);
    second.EndCapture();
    a.EndCapture();
}

TEST(ParamMultiLink, AGestureOpenedWhilePausedIsStillClosed)
{
    CRangedParam source(0, 1, 0);
    CRangedParam target(0, 1, 0);
    CMultipleCaptureParamLink link;
    link.AddSource(&source);
    link.AddTarget(&target);
    link.Enable(true);
    source.BeginCapture();
    // A pause holds back values but not the end of a gesture; otherwise the target would stay
    // captured after its source was released.
    link.Pause(true);
    source.EndCapture();
    EXPECT_FALSE(target.IsCaptured());
}

TEST(CurveMultiLink, CombinesTheSourceFunctionsPointByPoint)
{
    CCaptureCurve f(Math::GetSquare()->Clone(), 1);
    CCaptureCurve g(Math::GetIdentity()->Clone(), 1);
    CCaptureCurve target(new Math::CConstantFunction(7.0), 1);
    CMultipleCaptureCurveLink link;
    link.Enable(true);
    link.AddTarget(&target);
    // The link was enabled before it had a target, so adding one writes at once and replaces the
    // constant 7.
    EXPECT_DOUBLE_EQ(0.0, target.GetValue().Evaluate(3));  // no source: the zero function

    link.AddSource(&f);
    link.AddSource(&g);
    EXPECT_DOUBLE_EQ(12.0, target.GetValue().Evaluate(3));  // the sum by default

    struct SCase
    {
        const char* name;
        double expected;
    };
    // At 3 the sources give 9 and 3. Subtraction and division depend on the order in which sources
    // were added: 9 - 3 = 6 and 9 / 3 = 3.
    const SCase cases[] = {{"+", 12.0}, {"-", 6.0}, {"*", 27.0}, {"/", 3.0}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TCurveMuxOperation> operation(CreateCurveMuxOperation(c.name));
        ASSERT_NE(nullptr, operation);
        // The operation is destroyed at the end of each pass while the link goes on using it, so
        // the link must hold its own copy.
        link.SetMuxOperation(*operation);
        EXPECT_DOUBLE_EQ(c.expected, target.GetValue().Evaluate(3));
    }
    EXPECT_EQ(nullptr, CreateCurveMuxOperation("%"));
    EXPECT_EQ(nullptr, CreateCurveMuxOperation(nullptr));

    // The operation keeps no operand between updates; the target has its own copy.
    EXPECT_EQ(0, link.GetMuxOperation().GetCount());
    // Division is still selected from the last pass, so the new constant gives 9 / 1 = 9.
    g.SetValue(Math::CConstantFunction(1.0));
    EXPECT_DOUBLE_EQ(9.0, target.GetValue().Evaluate(3));
}

TEST(StringMultiLink, JoinsTheSourceTextsWithTheSeparator)
{
    CCaptureString a("a");
    CCaptureString b("b");
    CCaptureString c("c");
    CCaptureString target("x");
    CMultipleCaptureStringLink link;
    link.Enable(true);
    link.AddTarget(&target);
    EXPECT_STREQ("", target.GetValue());
    link.SetSeparator(", ");
    link.AddSource(&a);
    link.AddSource(&b);
    link.AddSource(&c);
    EXPECT_STREQ("a, b, c", target.GetValue());
    b.SetValue("bee");
    EXPECT_STREQ("a, bee, c", target.GetValue());
    // A null separator is stored as an empty string, and the texts are joined again at once
    // without a source change.
    link.SetSeparator(nullptr);
    EXPECT_STREQ("", link.GetSeparator());
    EXPECT_STREQ("abeec", target.GetValue());
}

}  // namespace
