// The transfer-curve function objects: shapes, quantiser, blend, stored forms and registration.

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ObjectsFactory.h"
#include "core/TypeSerializer.h"
#include "core/XmlDataObject.h"
#include "effect/EffectObjectTypes.h"
#include "effect/TransferFunction.h"
#include "math/Function.h"
#include "tests/support/BitPattern.h"

namespace
{

using namespace PluginsFilters::Fulminor;
using Tarsk::Math::IFunction;
using Tarsk::Serialization::CXmlDataObject;
using TarskTest::BitsOf;

TEST(TransferCurves, DefaultObjectsAreTheIdentity)
{
    const CWaveShapingFunction half;
    const CAsymWaveShapingFunction asym;
    const CTransferFunction transfer;
    // The comparisons are exact, so even 1e-300 must come back unchanged. The half curve is only
    // asked for x from 0 up, because the asymmetric curve handles the sign.
    for (double x : {-3.0, -1.0, -0.75, -0.5, -1e-300, 0.0, 1e-300, 0.3, 0.5, 0.999, 1.0, 2.5})
    {
        SCOPED_TRACE(x);
        EXPECT_EQ(asym.Evaluate(x), x);
        EXPECT_EQ(transfer.Evaluate(x), x);
        if (x >= 0)
        {
            EXPECT_EQ(half.Evaluate(x), x);
        }
    }
    EXPECT_EQ(transfer.rectify, 1.0);
    // A negative step count leaves the quantiser off: with this default, the loop above gets 0.3
    // back without rounding.
    EXPECT_EQ(transfer.maxValue, -2147483648.0);
    EXPECT_EQ(transfer.exponent, 1.0);
}

TEST(TransferCurves, SetPointsPlacesBreakPointsSlopesAndKnees)
{
    // The first seven numbers are the arguments of SetPoints in order: one point (a, b), another
    // point (k, d), then smooth, drive and yMax. The rest are the values the curve must derive
    // from them.
    struct SCase
    {
        const char* name;
        double a, b, k, d, smooth, drive, yMax;
        double xDown, yDown, xUp, yUp, downRatio, midRatio, upRatio, downKnee, upKnee;
    };
    // In the first row the upper slope is (0.8 - 0.5) / (1 - 0.5) = 0.6. With the upper point at x
    // = 1 that division has no width, so the second row takes over the middle slope, (0.7 - 0.1) /
    // (1 - 0.2) = 0.75. Points given in falling x are swapped. Drive 0.5 moves the lower x from
    // 0.2 to 0.1, which makes the lower slope 0.4 / 0.1 = 4. A lower point at x = 0 gets slope 1
    // instead of a division by zero.
    const SCase cases[] = {
        {"upper slope from yMax", 0, 0, 0.5, 0.5, 0, 1, 0.8, 0, 0, 0.5, 0.5, 1, 1, 0.6, 0, 0},
        {"x up at 1 ignores yMax", 0.2, 0.1, 1.0, 0.7, 0, 1, 0.2, 0.2, 0.1, 1.0, 0.7, 0.5, 0.75, 0.75, 0, 0},
        {"points exchanged", 0.2, 0.4, 0.1, 0.1, 0, 1, 1, 0.1, 0.1, 0.2, 0.4, 1, 3, 0.75, 0, 0},
        {"drive moves off-diagonal points only", 0.2, 0.4, 0.3, 0.3, 0, 0.5, 1, 0.1, 0.4, 0.3, 0.3, 4, -0.5,
         1, 0, 0},
        {"knees limited to half the distance", 0.2, 0.2, 0.6, 0.6, 1, 1, 1, 0.2, 0.2, 0.6, 0.6, 1, 1, 1, 0.2,
         0.2},
        {"lower point at 0", 0, 0.3, 0.5, 0.5, 0, 1, 1, 0, 0.3, 0.5, 0.5, 1, 0.4, 1, 0, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CWaveShapingFunction f;
        f.SetPoints(c.a, c.b, c.k, c.d, c.smooth, c.drive, c.yMax);
        EXPECT_DOUBLE_EQ(f.GetXDown(), c.xDown);
        EXPECT_DOUBLE_EQ(f.GetYDown(), c.yDown);
        EXPECT_DOUBLE_EQ(f.GetXUp(), c.xUp);
        EXPECT_DOUBLE_EQ(f.GetYUp(), c.yUp);
        EXPECT_DOUBLE_EQ(f.GetDownRatio(), c.downRatio);
        EXPECT_DOUBLE_EQ(f.GetMidRatio(), c.midRatio);
        EXPECT_DOUBLE_EQ(f.GetUpRatio(), c.upRatio);
        // The knees are half widths. In the row with smooth 1 the points are 0.4 apart, so each
        // knee stops at 0.2 and the two meet without overlapping.
        EXPECT_DOUBLE_EQ(f.GetDownKnee(), c.downKnee);
        EXPECT_DOUBLE_EQ(f.GetUpKnee(), c.upKnee);
    }
}

TEST(TransferCurves, UpperSegmentReachesYMax)
{
    CWaveShapingFunction f;
    f.SetPoints(0, 0, 0.5, 0.5, 0, 1, 0.8);
    EXPECT_DOUBLE_EQ(f.Evaluate(0.25), 0.25);
    EXPECT_DOUBLE_EQ(f.Evaluate(0.5), 0.5);
    // Above the upper point the slope is 0.6, so 0.75 gives 0.5 + 0.6 * 0.25 = 0.65.
    EXPECT_DOUBLE_EQ(f.Evaluate(0.75), 0.65);
    EXPECT_DOUBLE_EQ(f.Evaluate(1.0), 0.8);
}

TEST(TransferCurves, KneesJoinTheSegmentsWithEqualValueAndSlope)
{
    CWaveShapingFunction f;
    // The three slopes are 0.4 / 0.2 = 2, 0.3 / 0.4 = 0.75 and 0.2 / 0.4 = 0.5.
    f.SetPoints(0.2, 0.4, 0.6, 0.7, 1, 1, 0.9);  // both knees 0.2 wide on each side
    ASSERT_DOUBLE_EQ(f.GetUpKnee(), 0.2);
    ASSERT_DOUBLE_EQ(f.GetDownKnee(), 0.2);
    // The one-sided slopes are measured over this step. A corner between segments would change the
    // slope by 1.25 or 0.25, far above the 1e-5 allowed below.
    const double h = 1e-7;
    for (double edge : {0.0, 0.4, 0.8})  // both ends of both knees (0.4 is shared)
    {
        SCOPED_TRACE(edge);
        EXPECT_NEAR(f.Evaluate(edge - 1e-12), f.Evaluate(edge + 1e-12), 1e-10);
        const double left = (f.Evaluate(edge) - f.Evaluate(edge - h)) / h;
        const double right = (f.Evaluate(edge + h) - f.Evaluate(edge)) / h;
        EXPECT_NEAR(left, right, 1e-5);
    }
    // Outside the knees the straight segments hold.
    EXPECT_DOUBLE_EQ(f.Evaluate(0.9), 0.7 + 0.5 * 0.3);
    // The upper segment ends at 0.7 + 0.5 * 0.4 = 0.9, the yMax given above. A small tolerance is
    // left for rounding.
    EXPECT_NEAR(f.Evaluate(1.0), 0.9, 1e-15);
}

TEST(TransferCurves, UpperPointExchangedToFullScaleStaysFinite)
{
    // The lower point lands at x = 1 and becomes the upper one: no slope towards yMax exists there.
    CWaveShapingFunction f;
    // After the exchange the lower point is (0.5, 0.5) and the upper one (1, 0.5). The slope
    // towards yMax would be 0.3 / 0, so 1.5 is tried as well to reach beyond the upper point.
    f.SetPoints(1.0, 0.5, 0.5, 0.5, 0, 1, 0.8);
    for (double x : {0.25, 0.75, 1.0, 1.5})
    {
        SCOPED_TRACE(x);
        EXPECT_TRUE(std::isfinite(f.Evaluate(x)));
    }
    // The break point wins over yMax here: the curve gives its y of 0.5 at full scale, not 0.8.
    EXPECT_DOUBLE_EQ(f.Evaluate(1.0), 0.5);
}

TEST(TransferCurves, AsymmetricCurveMirrorsTheNegativeHalf)
{
    CAsymWaveShapingFunction f;
    f.GetPositive().SetPoints(0, 0, 0.5, 0.5, 0, 1, 0.8);
    // The negative half is set up with positive numbers too. The curve feeds it the magnitude and
    // negates the answer: its slope up to 0.5 is 0.25 / 0.5 = 0.5, so -0.25 gives -(0.5 * 0.25) =
    // -0.125.
    f.GetNegative().SetPoints(0, 0, 0.5, 0.25, 0, 1, 0.5);
    EXPECT_DOUBLE_EQ(f.Evaluate(0.75), 0.65);
    EXPECT_DOUBLE_EQ(f.Evaluate(-0.25), -0.125);
    EXPECT_DOUBLE_EQ(f.Evaluate(-1.0), -0.5);
    // NaN belongs to neither half and must come out as NaN, not as a value from one of them.
    EXPECT_TRUE(std::isnan(f.Evaluate(std::nan(""))));
}

TEST(TransferCurves, RectifyScalesNegativeOutputs)
{
    struct SCase
    {
        double rectify, x, expected;
    };
    // The factor applies to negative outputs alone: 1 keeps them, 0 removes them and -1 folds them
    // up. Positive outputs stay as they are for every factor.
    const SCase cases[] = {{1, -0.5, -0.5}, {0, -0.5, 0}, {-1, -0.5, 0.5}, {0, 0.5, 0.5}, {-1, 0.25, 0.25}};
    for (const SCase& c : cases)
    {
        CTransferFunction f;
        f.rectify = c.rectify;
        EXPECT_DOUBLE_EQ(f.Evaluate(c.x), c.expected) << "rectify " << c.rectify << " x " << c.x;
    }
}

TEST(TransferCurves, QuantiserRoundsToStepsHalvesAwayFromZero)
{
    struct SCase
    {
        double steps, u, expected;
    };
    // At this step count, 2^30, a value of 3 scales beyond the 32-bit integer range. The count is
    // held at 2147483647 or -2147483648 before dividing back, so 3 comes out just under 2 and -3
    // exactly at -2.
    const double big = 1073741824.0;  // 31 bits
    // The value is multiplied by the step count, rounded and divided back. With 4 steps, -0.375
    // becomes -1.5, rounds away from zero to -2 and gives -0.5.
    const SCase cases[] = {
        {1, 0.49, 0},   {1, 0.5, 1},      {1, -0.5, -1},           {1, -0.49, 0},      {1, 0.99, 1},
        {4, 0.3, 0.25}, {4, -0.375, -0.5}, {big, 0.75, 0.75},       {big, 3.0, 2147483647.0 / big},
        {big, -3.0, -2.0}, {1, 1e300, 2147483647.0}, {1, -1e300, -2147483648.0},
    };
    for (const SCase& c : cases)
    {
        EXPECT_DOUBLE_EQ(CTransferFunction::Quantize(c.u, c.steps), c.expected) << c.steps << " " << c.u;
    }
    // NaN has no integer value, so the quantiser turns it into 0, whereas the asymmetric curve
    // passes it on.
    EXPECT_EQ(CTransferFunction::Quantize(std::nan(""), 8), 0.0);

    CTransferFunction f;
    // Evaluate uses maxValue as the step count, so with 1 the outputs land on whole numbers.
    f.maxValue = 1;
    EXPECT_EQ(f.Evaluate(0.49), 0.0);
    EXPECT_EQ(f.Evaluate(0.5), 1.0);
    EXPECT_EQ(f.Evaluate(-0.5), -1.0);
    // A step count of 0 from stored data never divides by zero.
    f.maxValue = 0;
    EXPECT_EQ(f.Evaluate(0.3), 0.3);
}

TEST(TransferCurves, ExponentBlendsMagnitudeGeometricallyAndSignLinearly)
{
    // The exponent p mixes the input with the shaped value. The magnitude is |shaped|^p * |x|^(1 -
    // p), and the sign factor is p times the shaped sign plus (1 - p) times the input sign.
    CTransferFunction f;
    f.GetResponseCurve().GetPositive().SetPoints(0.25, 1, 1, 1, 0, 1, 1);  // 0.25 -> 1
    f.GetResponseCurve().GetNegative().SetPoints(0.25, 1, 1, 1, 0, 1, 1);
    f.rectify = -1;  // negative outputs fold up: -0.25 -> +1
    struct SCase
    {
        double p, x, expected;
    };
    // For p = 0.5 and x = -0.25 the shaped value is +1, so the magnitude is 0.5 but the sign
    // factor is 0.5 - 0.5 = 0. At p = 0 the input passes unchanged, and at p = 1 the shaped value
    // stands alone.
    const SCase cases[] = {
        {0.5, 0.25, 0.5},   // sqrt(1 * 0.25), same signs
        {0.5, -0.25, 0.0},  // opposite signs meet at 0
        {0.0, -0.25, -0.25},
        {1.0, -0.25, 1.0},
        {0.25, 0.25, std::pow(0.25, 0.75)},
        {0.5, 0.0, 0.0},
    };
    for (const SCase& c : cases)
    {
        f.exponent = c.p;
        EXPECT_NEAR(f.Evaluate(c.x), c.expected, 1e-15) << "p " << c.p << " x " << c.x;
    }
}

// The two-lane shaper at exponent 1 gives Shape's bits for every sample, signed zeros, infinities, NaN and
// denormals included, and declines the settings it does not cover.
TEST(TransferCurves, PairShaperAtFullBlendMatchesShapeToTheBit)
{
    struct SCase
    {
        const char* name;
        double a, b, k, d, smooth, drive, yMax;
        double negativeDrive;
        double rectify;
        double maxValue;
        bool covered;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A step count of 0 or NaN means no quantising, so those rows are still covered. Knees and a
    // real step count of 8 are declined.
    const SCase cases[] = {
        {"identity points", 0, 0, 1, 1, 0, 0, 1, 0, 1, CTransferFunction::kNoQuantization, true},
        {"break points and drive", 0.2, 0.4, 0.3, 0.3, 0, 0.5, 1, 2, 0.4, CTransferFunction::kNoQuantization, true},
        {"rectified negatives", 0, 0.3, 0.5, 0.5, 0, 1, 0.8, 1, -0.7, 0, true},
        {"NaN step count", 0.1, 0.1, 0.6, 0.9, 0, 1, 1, 3, 0, nan, true},
        {"knees", 0.2, 0.2, 0.6, 0.6, 1, 1, 1, 1, 1, CTransferFunction::kNoQuantization, false},
        {"quantised", 0.2, 0.4, 0.3, 0.3, 0, 0.5, 1, 1, 1, 8, false},
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Neighbours form one pair. In pairs such as 0.35 and -0.35 the lanes need different halves of
    // the curve at once, while 0.3 and 0.3 use the same half in both.
    const std::vector<double> inputs = {0.0,  -0.0, 1e-310, -1e-310, 0.05, -0.05, 0.2,  -0.2, 0.35, -0.35,
                                        0.61, -0.61, 0.9,   -0.9,    1.0,  -1.0,  1.7,  -2.5, inf,  -inf,
                                        nan,  -nan,  0.3,   0.3,     0.6,  -0.6,  0.45};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTransferFunction transfer;
        transfer.GetResponseCurve().GetPositive().SetPoints(c.a, c.b, c.k, c.d, c.smooth, c.drive, c.yMax);
        // a and b change places and the drive differs, so a lane that took the wrong half would
        // usually give another value.
        transfer.GetResponseCurve().GetNegative().SetPoints(c.b, c.a, c.k, c.d, c.smooth, c.negativeDrive, 1);
        transfer.rectify = c.rectify;
        transfer.maxValue = c.maxValue;
        transfer.exponent = 1;
        std::vector<Tarsk::Audio::DSP::DoublePair> pairs;
        for (size_t i = 0; i + 1 < inputs.size(); i += 2)
            pairs.push_back(Tarsk::Audio::DSP::MakePair(inputs[i], inputs[i + 1]));
        // The shaper works in place, so the inputs are kept here for the comparison.
        const std::vector<Tarsk::Audio::DSP::DoublePair> before = pairs;
        ASSERT_EQ(c.covered, transfer.ShapePairsAtFullBlend(pairs.data(), int32_t(pairs.size())));
        for (size_t k = 0; k < pairs.size(); ++k)
            for (int lane = 0; lane < 2; ++lane)
            {
                const double x = before[k][lane];
                // When the call declines, the pairs must still hold their inputs, so a caller can
                // shape them another way.
                const double expected = c.covered ? transfer.Shape(x) : x;
                EXPECT_EQ(BitsOf(expected), BitsOf(double(pairs[k][lane]))) << "input " << x;
            }
    }
}

TEST(TransferCurves, ClonesAreIndependentCopies)
{
    CTransferFunction f;
    f.GetResponseCurve().GetPositive().SetPoints(0.1, 0.3, 0.6, 0.8, 0.5, 0.7, 0.9);
    f.rectify = 0.25;
    f.maxValue = 16;
    f.exponent = 0.75;
    // Clone hands over ownership of a new object, and the unique_ptr deletes it.
    std::unique_ptr<IFunction> clone(f.Clone());
    for (double x : {-0.9, -0.2, 0.05, 0.3, 0.55, 0.95})
    {
        EXPECT_EQ(clone->Evaluate(x), f.Evaluate(x));
    }
    // Changing the source afterwards must not reach the clone. The source now gives 0.3 * 16 =
    // 4.8, rounded to 5, so 0.3125, while the clone keeps its own curve and blend.
    f.exponent = 1;
    f.GetResponseCurve().GetPositive() = CWaveShapingFunction();
    EXPECT_NE(clone->Evaluate(0.3), f.Evaluate(0.3));
    EXPECT_STREQ(clone->GetTypeId(), CTransferFunction::kTypeId);
}

TEST(TransferCurves, StoredFormsRoundTrip)
{
    // The exponent is left at 1, the value a new object has too, so the comparison below does not
    // depend on it being stored.
    CTransferFunction f;
    f.GetResponseCurve().GetPositive().SetPoints(0.2, 0.4, 0.6, 0.7, 1, 0.8, 0.9);
    f.GetResponseCurve().GetNegative().SetPoints(0.1, 0.05, 0.5, 0.9, 0.3, 0.8, 1);
    f.rectify = 0.5;
    f.maxValue = 64;
    // Makes sure that the round trip really includes a curve with knees.
    ASSERT_GT(f.GetResponseCurve().GetPositive().GetUpKnee(), 0.0);

    CXmlDataObject xml("Root");
    ASSERT_TRUE(f.Serialize(xml));
    for (const char* key : {"responseCurve", "rectify", "maxValue"})
    {
        EXPECT_TRUE(xml.HasValue(key)) << key;
    }

    CTransferFunction read;
    ASSERT_TRUE(read.DeSerialize(xml));
    // The results must be equal exactly, so the stored text has to keep enough digits to restore
    // each double. The range goes past 1 on both sides to reach the outer segments.
    for (double x = -1.2; x <= 1.2; x += 0.01)
    {
        EXPECT_EQ(read.Evaluate(x), f.Evaluate(x)) << x;
    }

    // Each half alone, with its nine keys.
    CXmlDataObject half("Half");
    ASSERT_TRUE(f.GetResponseCurve().GetPositive().Serialize(half));
    // The keys hold the derived points, slopes and knees, not the smooth, drive or yMax passed to
    // SetPoints. Reading therefore restores the curve without those arguments.
    for (const char* key :
         {"upKnee", "downKnee", "xUp", "yUp", "upRatio", "midRatio", "xDown", "yDown", "downRatio"})
    {
        EXPECT_TRUE(half.HasValue(key)) << key;
    }
    CWaveShapingFunction readHalf;
    ASSERT_TRUE(readHalf.DeSerialize(half));
    for (double x = 0; x <= 1.2; x += 0.005)
    {
        EXPECT_EQ(readHalf.Evaluate(x), f.GetResponseCurve().GetPositive().Evaluate(x)) << x;
    }
}

TEST(TransferCurves, ReadingAnswersAsDocumented)
{
    // A half missing one value fails but keeps everything else it read.
    CXmlDataObject partial("Half");
    CWaveShapingFunction source;
    source.SetPoints(0, 0, 0.5, 0.5, 0, 1, 0.8);
    ASSERT_TRUE(source.Serialize(partial));
    ASSERT_TRUE(partial.RemoveValue("downRatio"));
    CWaveShapingFunction half;
    EXPECT_FALSE(half.DeSerialize(partial));
    // The upper point and slope were still read, which gives 0.5 + 0.6 * 0.25 = 0.65. A caller
    // that sees false may hold a partly changed object.
    EXPECT_DOUBLE_EQ(half.Evaluate(0.75), 0.65);

    // The asymmetric curve answers for its negative half; the transfer function for "maxValue".
    CXmlDataObject asymXml("Asym");
    CAsymWaveShapingFunction asym;
    ASSERT_TRUE(asym.Serialize(asymXml));
    ASSERT_TRUE(asymXml.RemoveValue("positiveFunction"));
    // A true answer does not prove that all values were found: the positive half is missing here
    // and reading still succeeds.
    EXPECT_TRUE(CAsymWaveShapingFunction().DeSerialize(asymXml));
    ASSERT_TRUE(asymXml.RemoveValue("negativeFunction"));
    EXPECT_FALSE(CAsymWaveShapingFunction().DeSerialize(asymXml));

    CXmlDataObject transferXml("Transfer");
    CTransferFunction transfer;
    transfer.rectify = 0.5;
    ASSERT_TRUE(transfer.Serialize(transferXml));
    ASSERT_TRUE(transferXml.RemoveValue("responseCurve"));
    CTransferFunction read;
    // Losing the whole response curve does not count as a failure either, and rectify is still
    // taken over.
    EXPECT_TRUE(read.DeSerialize(transferXml));
    EXPECT_EQ(read.rectify, 0.5);
    ASSERT_TRUE(transferXml.RemoveValue("maxValue"));
    EXPECT_FALSE(read.DeSerialize(transferXml));
}

TEST(TransferCurves, ClassesAreRegisteredUnderTheirIdAndAsFunctions)
{
    // This call fills the shared factory, the next one a local factory. Both are needed, because
    // CreateObjectAs below is given no factory.
    ASSERT_TRUE(PluginsFilters::RegisterEffectObjectTypes());
    Tarsk::Runtime::CObjectsFactory local;
    ASSERT_TRUE(PluginsFilters::RegisterEffectObjectTypes(local));
    EXPECT_TRUE(PluginsFilters::RegisterEffectObjectTypes(local));  // again: harmless

    const char* ids[] = {"{F85A01EE-14A2-433e-B0B0-1C0D7E087306}", "{F1C8A05E-D89E-4400-85C0-5983F727E7AF}",
                         "{97DFF935-BDCD-4e40-AE60-1457A78D9611}"};
    for (const char* id : ids)
    {
        SCOPED_TRACE(id);
        // Registration is by pairs of class id and requested type id. Each class is entered once
        // under its own id and once as IFunction.
        EXPECT_TRUE(local.IsRegistered(id, id));
        EXPECT_TRUE(local.IsRegistered(id, IFunction::kTypeId));
        std::unique_ptr<IFunction> f(Tarsk::Runtime::CreateObjectAs<IFunction>(id));
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->GetTypeId(), id);
        EXPECT_EQ(f->Evaluate(0.37), 0.37);
        EXPECT_EQ(f->Evaluate(-0.81), -0.81);
    }
    // A factory answers only its own pair.
    EXPECT_EQ(local.CreateObject(ids[0], ids[1]), nullptr);
    EXPECT_EQ(local.CreateObject(ids[2], "{00000000-0000-0000-0000-000000000000}"), nullptr);
    // The object arrives as a void pointer, which carries no type. It has to be cast back to the
    // class registered under this id before it is deleted.
    void* self = local.CreateObject(ids[2]);
    ASSERT_NE(self, nullptr);
    delete static_cast<CTransferFunction*>(self);
}

TEST(TransferCurves, TypedRoundTripRecreatesTheClass)
{
    // The reader creates the object from its stored type id, so the classes must be registered
    // first.
    ASSERT_TRUE(PluginsFilters::RegisterEffectObjectTypes());
    CAsymWaveShapingFunction f;
    f.GetPositive().SetPoints(0.3, 0.5, 0.7, 0.9, 0.4, 1, 1);
    CXmlDataObject xml("Root");
    Tarsk::Serialization::CTypeSerializer writer(&f);
    ASSERT_TRUE(xml.WriteObject("curve", writer));

    // The reader fills in this pointer through its address. The unique_ptr takes the object over
    // before the later checks, which may leave the test early.
    IFunction* read = nullptr;
    Tarsk::Serialization::TRuntimeDeSerializer<IFunction> reader(&read);
    ASSERT_TRUE(xml.ReadObject("curve", reader));
    std::unique_ptr<IFunction> owned(read);
    ASSERT_NE(owned, nullptr);
    EXPECT_STREQ(owned->GetTypeId(), CAsymWaveShapingFunction::kTypeId);
    // 0.69 and 0.72 lie on either side of the upper break point at 0.7, and -0.5 uses the negative
    // half, which was left at its default.
    for (double x : {-0.5, 0.1, 0.5, 0.69, 0.72, 1.0})
    {
        EXPECT_EQ(owned->Evaluate(x), f.Evaluate(x)) << x;
    }
}

}  // namespace
