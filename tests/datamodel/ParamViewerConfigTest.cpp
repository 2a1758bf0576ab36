/*
 * Exercises the object that converts between a parameter's value and a position on a control,
 * where 0 to 1 is the visible span. The result depends on the descriptor's type and range, an
 * optional log scale or mapper, a response curve, the direction, zoom and offset, and a number of
 * discrete positions. The config listens to the descriptor it is bound to, so range changes alter
 * later results without another call to the config. Each descriptor is declared before its config
 * and therefore outlives it. Event counters check that setters announce real changes and stay
 * silent otherwise.
 */
#include <climits>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "datamodel/ParamInfo.h"
#include "datamodel/ParamViewerConfig.h"
#include "datamodel/PositionMappers.h"
#include "datamodel/ResponseCurves.h"
#include "math/Constant.h"
#include "math/TFunction.h"
#include "tests/datamodel/DataModelTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::Controls;
using namespace Tarsk::DataModel::Objects;
using Tarsk::DataModelTests::CEventCounter;

namespace
{

// Invalid input for the zoom, offset and value tests. NaN is unequal even to itself, so an
// equality check alone does not filter it out.
constexpr double kViewerNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kViewerInf = std::numeric_limits<double>::infinity();

// No mapper is passed, so the results depend on type, range and default alone. The default stays 0
// even for ranges that do not contain it, such as 1 to 3.
CParamInfo MakeInfo(uint32_t type, double min, double max, double defaultValue = 0)
{
    return CParamInfo(type, "p", "", "", nullptr, min, max, defaultValue);
}

// Shared by both directions: value is the input and position the expectation in one test, and the
// reverse in the other. The rows are not always inverses, because discrete types snap: 2.6 maps to
// 0.75, but 0.75 would give 3 back.
struct SMappingCase
{
    uint32_t type;
    double min;
    double max;
    double value;     // shown at...
    double position;  // ...this position
};

TEST(ParamViewerConfig, MapsValuesToPositionsByType)
{
    const SMappingCase cases[] = {
        {kParamTypeReal, 0, 10, 5, 0.5},
        {kParamTypeReal, 0, 10, 2.5, 0.25},
        {kParamTypeReal, -10, 10, 0, 0.5},
        {kParamTypeInteger, 0, 4, 2.6, 0.75},  // snapped to 3 first
        {kParamTypeInteger, 0, 4, 1, 0.25},
        {kParamTypeBoolean, 0, 1, 0.4, 0},
        {kParamTypeBoolean, 0, 1, 0.6, 1},
        {kParamTypeBoolean2, 0, 1, 1, 1},
    };
    for (const SMappingCase& c : cases)
    {
        const CParamInfo info = MakeInfo(c.type, c.min, c.max);
        CParamViewerConfig config(&info);
        // With true the position is limited to 0 to 1; with false it may lie outside. For the
        // integer row 2.6 becomes 3, and 3 / 4 is 0.75.
        EXPECT_DOUBLE_EQ(c.position, config.ValueToPosition(true, c.value))
            << "type " << c.type << " value " << c.value;
    }
}

TEST(ParamViewerConfig, MapsPositionsToValuesByType)
{
    // Integers are rounded to the nearest step: 0.6 * 4 + 0.5 = 2.9 gives 2, and 0.9 * 4 + 0.5 =
    // 4.1 gives 4. Booleans take the maximum above the middle position and the minimum below it.
    const SMappingCase cases[] = {
        {kParamTypeReal, 0, 10, 2.5, 0.25},
        {kParamTypeReal, 0, 10, 10, 1},
        {kParamTypeInteger, 0, 4, 1, 0.3},  // 0.3 * 4 + 0.5 truncated to 1
        {kParamTypeInteger, 0, 4, 2, 0.6},
        {kParamTypeInteger, 0, 4, 4, 0.9},
        {kParamTypeBoolean, 0, 1, 1, 0.6},
        {kParamTypeBoolean, 0, 1, 0, 0.4},
        {kParamTypeBoolean2, 0, 1, 1, 0.51},
    };
    for (const SMappingCase& c : cases)
    {
        const CParamInfo info = MakeInfo(c.type, c.min, c.max);
        CParamViewerConfig config(&info);
        EXPECT_DOUBLE_EQ(c.value, config.PositionToValue(c.position))
            << "type " << c.type << " position " << c.position;
    }
}

TEST(ParamViewerConfig, NaturalPositionsCountFollowsTheType)
{
    // A count of -1 means that the positions are continuous or cannot be counted. An integer range
    // counts whole steps from its minimum: -2 to 2.5 holds -2, -1, 0, 1 and 2, so 5.
    const struct
    {
        uint32_t type;
        double min;
        double max;
        int count;
    } cases[] = {
        {kParamTypeReal, 0, 10, -1},   {kParamTypeInteger, 0, 4, 5},   {kParamTypeInteger, -2, 2.5, 5},
        {kParamTypeBoolean, 0, 1, 2},  {kParamTypeBoolean2, 0, 1, 2},  {7, 0, 4, -1},
        {kParamTypeInteger, 4, 0, -1},  // an inverted range has no positions
    };
    for (const auto& c : cases)
    {
        const CParamInfo info = MakeInfo(c.type, c.min, c.max);
        CParamViewerConfig config(&info);
        EXPECT_EQ(c.count, config.GetPositionsCount()) << "type " << c.type;
    }
}

TEST(ParamViewerConfig, BooleanThresholdIsTheMidpointOfTheRange)
{
    // Without the descriptor's mapper the raw value decides; a range not starting at 0 must still be able
    // to reach its minimum.
    const CParamInfo info = MakeInfo(kParamTypeBoolean, 1, 3);
    CParamViewerConfig config(&info);
    config.SetUseParameterCurve(false);
    // With a fixed threshold of 0.5 each raw value from 1 to 3 would count as true, and the
    // minimum could not be reached.
    EXPECT_EQ(1, config.PositionToValue(0));
    EXPECT_EQ(3, config.PositionToValue(1));

    // Response curves that land between the ends: 1.6 is below the midpoint 2, 2.4 above it.
    const struct
    {
        double normalized;
        double value;
    } cases[] = {{0.3, 1}, {0.5, 1}, {0.7, 3}};
    for (const auto& c : cases)
    {
        // The constant function ignores the position, so each row fixes the raw value as 1 + 2 *
        // normalized whatever position is passed. The 0.5 row gives exactly 2, which shows that
        // the midpoint itself belongs to the minimum.
        const Math::CConstantFunction toValue(c.normalized);
        config.SetResponseCurveFunctions(&toValue, nullptr);
        EXPECT_EQ(c.value, config.PositionToValue(0)) << c.normalized;
    }
    // toValue has gone out of scope with the loop, so a built-in curve takes its place.
    config.SetResponseCurve(kResponseCurveLinear);
}

TEST(ParamViewerConfig, PositionsCountSettersCapAndNotifyOnChangeOnly)
{
    CParamInfo info = MakeInfo(kParamTypeInteger, 0, 4);
    CParamViewerConfig config(&info);
    CEventCounter changed(config.GetConfigChangedEvent());

    // The request is capped to 5 before it is compared with the current count, which is also 5, so
    // nothing is announced.
    config.SetPositionsCount(9);  // above the natural count
    EXPECT_EQ(5, config.GetPositionsCount());
    EXPECT_EQ(0, changed.count);

    config.SetPositionsCount(3);
    EXPECT_EQ(3, config.GetPositionsCount());
    EXPECT_EQ(1, changed.count);

    config.SetPositionsCount(0);
    EXPECT_EQ(1, config.GetPositionsCount());
    EXPECT_EQ(1, config.GetEffectivePositionsCount());
    // One position leaves no interval to divide by (count - 1 is 0), so even the maximum maps to
    // 0.
    EXPECT_EQ(0, config.ValueToPosition(true, 4));  // a single position

    config.ResetPositionsCount();
    EXPECT_EQ(5, config.GetPositionsCount());

    const CParamInfo real = MakeInfo(kParamTypeReal, 0, 10);
    CParamViewerConfig realConfig(&real);
    // A real type has no natural count to cap at. Zero is still raised to 1, but any negative
    // count, here -7, is stored as -1 and makes the positions continuous again.
    realConfig.SetPositionsCount(0);
    EXPECT_EQ(1, realConfig.GetPositionsCount());
    realConfig.SetPositionsCount(-7);
    EXPECT_EQ(-1, realConfig.GetPositionsCount());
    // 11 positions leave 10 intervals, so both directions snap to tenths: 3.14 becomes 0.314 and
    // then 0.3, and 0.68 becomes 6.8 and then 7.
    realConfig.SetPositionsCount(11);
    EXPECT_DOUBLE_EQ(0.3, realConfig.ValueToPosition(true, 3.14));
    EXPECT_DOUBLE_EQ(7, realConfig.PositionToValue(0.68));
}

TEST(ParamViewerConfig, DescriptorChangesRecomputeAndResetDiscreteCounts)
{
    CParamInfo info = MakeInfo(kParamTypeInteger, 0, 4);
    CParamInfo real = MakeInfo(kParamTypeReal, 0, 1);
    CParamViewerConfig config(&info);
    config.SetPositionsCount(3);
    CEventCounter changed(config.GetConfigChangedEvent());
    CEventCounter infoChanged(config.GetParamInfoChangedEvent());

    // The same descriptor object changes, so only the general event fires and not the one for a
    // replaced descriptor. The count of 3 set above is dropped for the natural 9.
    info.SetMax(8);
    EXPECT_EQ(9, config.GetPositionsCount());  // a discrete type takes its natural count again
    EXPECT_DOUBLE_EQ(0.5, config.ValueToPosition(true, 4));
    EXPECT_EQ(1, changed.count);
    EXPECT_EQ(0, infoChanged.count);

    // A real descriptor keeps the count that was set.
    config.SetParamInfo(&real);
    EXPECT_EQ(1, infoChanged.count);
    config.SetPositionsCount(11);
    // A real range sets no limit on the count, so the 11 stays valid after the maximum moves.
    real.SetMax(100);
    EXPECT_EQ(11, config.GetPositionsCount());

    // The old descriptor is no longer followed.
    const int before = changed.count;
    // Changing the first descriptor must not reach the config, or it would recompute from a range
    // it no longer uses.
    info.SetMax(2);
    EXPECT_EQ(before, changed.count);
}

TEST(ParamViewerConfig, ZoomAndOffset)
{
    const CParamInfo info = MakeInfo(kParamTypeReal, 0, 10);
    CParamViewerConfig config(&info);
    // Each setter raises its own event and the general one, so one zoom and one offset change add
    // up to two general notifications.
    CEventCounter zoomChanged(config.GetZoomChangedEvent());
    CEventCounter offsetChanged(config.GetOffsetChangedEvent());
    CEventCounter changed(config.GetConfigChangedEvent());

    config.SetZoom(2);
    config.SetOffset(0.5);
    EXPECT_EQ(1, zoomChanged.count);
    EXPECT_EQ(1, offsetChanged.count);
    EXPECT_EQ(2, changed.count);

    // position = 2p - 0.5
    EXPECT_DOUBLE_EQ(0, config.ValueToPosition(true, 2.5));
    EXPECT_DOUBLE_EQ(1, config.ValueToPosition(true, 7.5));
    EXPECT_DOUBLE_EQ(0.5, config.ValueToPosition(true, 5));
    // Without limiting, the part scrolled out of view keeps its true place: 2 * 0 - 0.5 = -0.5.
    EXPECT_DOUBLE_EQ(-0.5, config.ValueToPosition(false, 0));
    EXPECT_DOUBLE_EQ(0, config.ValueToPosition(true, 0));
    EXPECT_DOUBLE_EQ(1, config.ValueToPosition(true, 10));
    // The inverse is p = (position + 0.5) / 2, so position 0 gives 0.25 and the value 2.5. The
    // visible span covers values 2.5 to 7.5.
    EXPECT_DOUBLE_EQ(2.5, config.PositionToValue(0));
    EXPECT_DOUBLE_EQ(7.5, config.PositionToValue(1));

    // Equal, NaN and infinite values change nothing.
    config.SetZoom(2);
    // NaN differs from the stored 2, so a plain check for a changed value would accept it and
    // spoil every later position.
    config.SetZoom(kViewerNaN);
    config.SetZoom(kViewerInf);
    config.SetOffset(0.5);
    config.SetOffset(kViewerNaN);
    config.SetOffset(-kViewerInf);
    EXPECT_EQ(2, changed.count);
    EXPECT_EQ(2, config.GetZoom());
    EXPECT_EQ(0.5, config.GetOffset());
}

TEST(ParamViewerConfig, ZoomBelowOneIsStoredAsOneAndStillNotifies)
{
    const CParamInfo info = MakeInfo(kParamTypeReal, 0, 10);
    CParamViewerConfig config(&info);
    CEventCounter zoomChanged(config.GetZoomChangedEvent());
    CEventCounter changed(config.GetConfigChangedEvent());
    // The check for a change looks at the 0.5 passed in, not at the 1 that gets stored. A listener
    // may therefore be called although the zoom it reads is the same as before.
    config.SetZoom(0.5);
    EXPECT_EQ(1, config.GetZoom());
    EXPECT_EQ(1, zoomChanged.count);
    EXPECT_EQ(1, changed.count);
    EXPECT_DOUBLE_EQ(0.5, config.ValueToPosition(true, 5));
}

TEST(ParamViewerConfig, ReverseSwapsTheEnds)
{
    const CParamInfo info = MakeInfo(kParamTypeReal, 0, 10, 2);
    CParamViewerConfig config(&info);
    CEventCounter reverseChanged(config.GetReverseChangedEventProvider());
    CEventCounter changed(config.GetConfigChangedEvent());

    EXPECT_DOUBLE_EQ(0, config.GetStartPosition(true));
    EXPECT_DOUBLE_EQ(1, config.GetEndPosition(true));
    // The default is 2 in a range of 0 to 10, hence 0.2; reversing turns it into 1 - 0.2 = 0.8.
    EXPECT_DOUBLE_EQ(0.2, config.GetDefaultPosition(true));

    config.SetReverse(true);
    config.SetReverse(true);
    EXPECT_EQ(1, reverseChanged.count);
    EXPECT_EQ(1, changed.count);
    EXPECT_TRUE(config.IsReverse());
    EXPECT_DOUBLE_EQ(1, config.ValueToPosition(true, 0));
    EXPECT_DOUBLE_EQ(1, config.GetStartPosition(true));
    EXPECT_DOUBLE_EQ(0, config.GetEndPosition(true));
    EXPECT_DOUBLE_EQ(0.8, config.GetDefaultPosition(true));
    // Reversal is undone before the range is applied: 1 - 0.2 = 0.8, which gives 8.
    EXPECT_DOUBLE_EQ(8, config.PositionToValue(0.2));
}

TEST(ParamViewerConfig, PositionsZoomMultipliesTheCount)
{
    const struct
    {
        bool enabled;
        // The factor is the largest power of this base that does not exceed the zoom. Base 1 has
        // no growing powers and uses the whole part of the zoom instead, 3 for 3.7; base 3 at zoom
        // 2 stays at 3 to the power 0, which is 1.
        int base;
        // -1 means no cap, while 0 is a real cap.
        int maxZoom;
        double zoom;
        // Intervals are multiplied, not positions: 10 intervals times factor 4, plus 1, gives 41.
        int effective;
        // The share of the intervals in view, plus one: at zoom 5 and factor 4 that is 4 / 5 * 10
        // + 1 = 9. It need not be whole.
        double visible;
    } cases[] = {
        {false, 2, -1, 5, 11, 0.2 * 10 + 1},
        {true, 2, -1, 5, 41, 4 * 0.2 * 10 + 1},  // the largest power of 2 not above 5
        {true, 2, -1, 8, 81, 11},                // an exact power is reached
        {true, 1, -1, 3.7, 31, 3 / 3.7 * 10 + 1},
        {true, 2, 2, 5, 21, 2 * 0.2 * 10 + 1},  // capped
        {true, 2, 0, 5, 11, 0.2 * 10 + 1},      // a cap below 1 gives factor 1
        {true, 3, -1, 2, 11, 0.5 * 10 + 1},
    };
    const CParamInfo info = MakeInfo(kParamTypeReal, 0, 10);
    for (const auto& c : cases)
    {
        CParamViewerConfig config(&info);
        config.SetPositionsCount(11);
        config.SetPositionsZoomEnabled(c.enabled);
        config.SetPositionsZoomBaseFactor(c.base);
        config.SetMaxPositionsZoom(c.maxZoom);
        config.SetZoom(c.zoom);
        EXPECT_EQ(c.effective, config.GetEffectivePositionsCount()) << "zoom " << c.zoom << " base " << c.base;
        EXPECT_DOUBLE_EQ(c.visible, config.GetVisiblePositionsCount()) << "zoom " << c.zoom << " base " << c.base;
    }
}

TEST(ParamViewerConfig, HugeCountsStayWithinRange)
{
    // A huge integer range or zoom must not overflow the counts.
    const CParamInfo wide = MakeInfo(kParamTypeInteger, 0, 1e12);
    CParamViewerConfig wideConfig(&wide);
    // The range holds 1e12 + 1 steps. Converting a double that does not fit into int is undefined,
    // so the limit has to be applied first.
    EXPECT_EQ(INT_MAX, wideConfig.GetPositionsCount());

    const CParamInfo info = MakeInfo(kParamTypeReal, 0, 10);
    CParamViewerConfig config(&info);
    config.SetPositionsCount(11);
    config.SetPositionsZoomEnabled(true);
    config.SetZoom(1e300);
    EXPECT_EQ(INT_MAX, config.GetEffectivePositionsCount());
    // Even at the largest count the conversion still returns a usable position.
    EXPECT_EQ(0, config.ValueToPosition(true, 0));
}

TEST(ParamViewerConfig, LogScaleAndParameterCurve)
{
    // A descriptor with a logarithmic mapper of its own.
    CParamInfo info(kParamTypeReal, "f", "Hz", "", nullptr, 10, 1000, 100, new CLogPositionMapper(2, 10, 1000));
    CParamViewerConfig config(&info);
    // 100 is the geometric middle of 10 and 1000: one decade of two gives 0.5.
    EXPECT_NEAR(0.5, config.ValueToPosition(true, 100), 1e-12);

    // Without the mapper the range is linear, so 100 lies at 90 / 990 and the middle is 10 + 0.5 *
    // 990 = 505.
    config.SetUseParameterCurve(false);
    EXPECT_NEAR(90.0 / 990.0, config.ValueToPosition(true, 100), 1e-12);
    EXPECT_NEAR(505, config.PositionToValue(0.5), 1e-9);

    config.SetLogScale(true);
    EXPECT_NEAR(0.5, config.ValueToPosition(true, 100), 1e-12);
    EXPECT_NEAR(100, config.PositionToValue(0.5), 1e-9);

    // The log scale takes precedence over the descriptor's mapper.
    config.SetUseParameterCurve(true);
    // With the mapper removed, 0.5 can only come from the log scale; a linear mapping would give
    // about 0.09.
    info.SetPositionMapper(nullptr, 0);
    EXPECT_NEAR(0.5, config.ValueToPosition(true, 100), 1e-12);

    // A minimum of 0 gives position 0 and the minimum back.
    info.SetMin(0);
    // A logarithm has no value at 0, so the log scale cannot cover this range. The fallback also
    // applies when limiting is off.
    EXPECT_EQ(0, config.ValueToPosition(true, 100));
    EXPECT_EQ(0, config.ValueToPosition(false, 100));
    EXPECT_EQ(0, config.PositionToValue(0.5));
}

TEST(ParamViewerConfig, ResponseCurveShapesTheMapping)
{
    const CParamInfo info = MakeInfo(kParamTypeReal, 0, 1);
    CParamViewerConfig config(&info);
    CEventCounter changed(config.GetConfigChangedEvent());

    // The first function serves position to value, the second value to position. They have to be
    // inverses for a round trip: 0.5 squared is 0.25, and the root of 0.25 is 0.5 again.
    config.SetResponseCurveFunctions(Math::GetSquareRoot(), Math::GetSquare());
    EXPECT_EQ(1, changed.count);
    EXPECT_DOUBLE_EQ(0.25, config.ValueToPosition(true, 0.5));
    EXPECT_DOUBLE_EQ(0.5, config.PositionToValue(0.25));

    // A missing function acts as the identity.
    config.SetResponseCurveFunctions(nullptr, nullptr);
    EXPECT_DOUBLE_EQ(0.3, config.ValueToPosition(true, 0.3));

    config.SetResponseCurve(kResponseCurveLinear);
    // Each of the three calls notified, although the last two give the same straight mapping.
    EXPECT_EQ(3, changed.count);
    EXPECT_DOUBLE_EQ(0.3, config.ValueToPosition(true, 0.3));
}

TEST(ParamViewerConfig, EmptyRangeAndMissingDescriptorGivePositionZero)
{
    const CParamInfo empty = MakeInfo(kParamTypeReal, 3, 3);
    CParamViewerConfig config(&empty);
    config.SetUseParameterCurve(false);
    // The range has no width to divide by, so any value maps to 0, even 7 with limiting off, and
    // any position returns the single value 3.
    EXPECT_EQ(0, config.ValueToPosition(false, 7));
    EXPECT_EQ(3, config.PositionToValue(0.5));

    CParamViewerConfig unbound(nullptr);
    EXPECT_EQ(nullptr, unbound.GetParamInfo());
    // Without a descriptor there is no range and no type, so the count reads as continuous and
    // both directions return 0.
    EXPECT_EQ(-1, unbound.GetPositionsCount());
    EXPECT_EQ(0, unbound.ValueToPosition(true, 5));
    EXPECT_EQ(0, unbound.GetDefaultPosition(true));
    EXPECT_EQ(0, unbound.PositionToValue(0.5));

    // NaN values land at 0 when clamped.
    const CParamInfo info = MakeInfo(kParamTypeReal, 0, 10);
    CParamViewerConfig real(&info);
    EXPECT_EQ(0, real.ValueToPosition(true, kViewerNaN));
    // Without limiting, NaN passes through, so a caller that passes false has to expect it.
    EXPECT_TRUE(std::isnan(real.ValueToPosition(false, kViewerNaN)));
}

}  // namespace
