/*
 * Checks parameters whose value is computed from a curve or a surface and the parameters that
 * supply its coordinates. Such a value takes its descriptor from the value axis, falls back to
 * that axis's default while a source is not connected, and passes on the sources' changes and
 * gestures. The gesture tests treat several sources as one: the first begin opens the gesture, the
 * last end or a detachment closes it. Sources are declared before the value that points at them,
 * so they outlive it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "datamodel/CaptureObjects.h"
#include "datamodel/CaptureValueParams.h"
#include "math/Constant.h"
#include "math/TBinaryFunction.h"
#include "math/TFunction.h"
#include "tests/datamodel/DataModelTestSupport.h"
#include "tests/datamodel/LinkTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::Objects;
using Tarsk::DataModelTests::CEventCounter;
using Tarsk::DataModelTests::CRangedParam;

namespace
{

TEST(CurveValueParam, MissingSourcesReadAsTheDefault)
{
    CCaptureCurveValueParam empty;
    // With no curve there is no axis to take a default from, so the value is 0.
    EXPECT_DOUBLE_EQ(0.0, empty.GetValue());
    EXPECT_FALSE(empty.IsCaptured());

    // A curve without its x parameter: the default of the curve's y axis, nothing dereferenced.
    CCaptureCurve curve(Math::GetSquare()->Clone(), 1);
    curve.GetInfo().GetYInfo().SetMax(100);
    // A default other than 0 tells this case from the empty one above.
    curve.GetInfo().GetYInfo().SetDefault(7);
    CCaptureCurveValueParam withoutX(&curve, nullptr);
    EXPECT_DOUBLE_EQ(7.0, withoutX.GetValue());
}

TEST(CurveValueParam, ReadsTheCurveAtTheParameterAndTakesItsValueAxis)
{
    CCaptureCurve curve(Math::GetSquare()->Clone(), 1);
    IParamInfo& yAxis = curve.GetInfo().GetYInfo();
    yAxis.SetName("gain");
    yAxis.SetUnit("dB");
    yAxis.SetMin(-24);
    yAxis.SetMax(24);
    yAxis.SetDefault(1);
    CRangedParam x(0, 10, 3);
    CCaptureCurveValueParam value(&curve, &x);
    EXPECT_STREQ("gain", value.GetInfo().GetName());
    EXPECT_STREQ("dB", value.GetInfo().GetUnit());
    EXPECT_DOUBLE_EQ(-24.0, value.GetInfo().GetMin());
    EXPECT_DOUBLE_EQ(24.0, value.GetInfo().GetMax());
    EXPECT_DOUBLE_EQ(1.0, value.GetInfo().GetDefault());

    // Computed at every read, not clamped to the range.
    EXPECT_DOUBLE_EQ(9.0, value.GetValue());
    // The square of 6 is 36, above the axis maximum of 24, and must come through unclamped.
    x.SetValue(6);
    EXPECT_DOUBLE_EQ(36.0, value.GetValue());

    // A later change of the curve's y axis is followed.
    CEventCounter infoChanged(value.GetInfo().GetEventProvider());
    yAxis.SetUnit("%");
    EXPECT_STREQ("%", value.GetInfo().GetUnit());
    // One change of the axis may raise more than one event, so just a lower bound is checked.
    EXPECT_GE(infoChanged.count, 1);
}

TEST(CurveValueParam, EveryChangeOfASourceNotifies)
{
    CCaptureCurve curve(new Math::CConstantFunction(2.0), 1);
    CRangedParam x(0, 10, 3);
    CCaptureCurveValueParam value;
    // Listens before the sources are attached, so an event raised by connecting would be counted.
    CEventCounter changed(value.GetValueChangedEventProvider());
    value.SetCurve(&curve);
    value.SetXParam(&x);
    EXPECT_EQ(0, changed.count);  // connecting notifies nothing

    x.SetValue(4);  // the curve is flat: notified all the same
    EXPECT_EQ(1, changed.count);
    curve.SetValue(Math::CConstantFunction(5.0));
    EXPECT_EQ(2, changed.count);
    EXPECT_DOUBLE_EQ(5.0, value.GetValue());

    // After this the sources still change, but the count must stay at 2.
    value.Disconnect();
    x.SetValue(5);
    curve.SetValue(Math::CConstantFunction(1.0));
    EXPECT_EQ(2, changed.count);
    EXPECT_EQ(nullptr, value.GetCurve());
}

TEST(CurveValueParam, OverlappingGesturesAreOneGesture)
{
    CCaptureCurve curve;
    CRangedParam x(0, 1, 0);
    CCaptureCurveValueParam value(&curve, &x);
    CEventCounter begun(value.GetBeginCaptureEventProvider());
    CEventCounter ended(value.GetEndCaptureEventProvider());

    // The gestures overlap without nesting: x begins first and also ends first. Closing the
    // value's gesture at the first end would be wrong, as the curve is still held.
    x.BeginCapture();
    curve.BeginCapture();
    EXPECT_TRUE(value.IsCaptured());
    x.EndCapture();
    EXPECT_TRUE(value.IsCaptured());
    curve.EndCapture();
    EXPECT_FALSE(value.IsCaptured());
    EXPECT_EQ(1, begun.count);
    EXPECT_EQ(1, ended.count);
}

TEST(CurveValueParam, OnlyGesturesBegunAfterConnectingCount)
{
    CCaptureCurve curve;
    CRangedParam x(0, 1, 0);
    // Begun before the value listens. Its later end has no begin on the value's side and must not
    // be passed on as an end without a begin.
    x.BeginCapture();
    CCaptureCurveValueParam value(&curve, &x);
    CEventCounter ended(value.GetEndCaptureEventProvider());
    EXPECT_FALSE(value.IsCaptured());
    x.EndCapture();
    EXPECT_EQ(0, ended.count);
}

TEST(CurveValueParam, DetachingASourceInAGestureEndsIt)
{
    CCaptureCurve curve;
    CRangedParam x(0, 1, 0);
    auto value = std::make_unique<CCaptureCurveValueParam>(&curve, &x);
    CEventCounter ended(value->GetEndCaptureEventProvider());
    x.BeginCapture();
    // The end of x can no longer arrive through the value, so detaching has to send it; the real
    // end further down must not count again.
    value->SetXParam(nullptr);
    EXPECT_FALSE(value->IsCaptured());
    EXPECT_EQ(1, ended.count);
    x.EndCapture();
    EXPECT_EQ(1, ended.count);

    curve.BeginCapture();
    // The same rule for a full disconnect while the curve is the source being held.
    value->Disconnect();
    EXPECT_EQ(2, ended.count);
    curve.EndCapture();
}

TEST(SurfaceValueParam, ReadsTheSurfaceAtBothParameters)
{
    CCaptureSurface surface(Math::TBinaryFunction<&Math::FunctionsLibrary::Difference>::GetShared()->Clone(), 1);
    surface.GetInfo().GetZInfo().SetUnit("dB");
    surface.GetInfo().GetZInfo().SetMin(-5);
    surface.GetInfo().GetZInfo().SetDefault(-2);
    CRangedParam x(0, 10, 7);
    CRangedParam y(0, 10, 2);
    CCaptureSurfaceValueParam value(&surface, &x, nullptr);
    EXPECT_STREQ("dB", value.GetInfo().GetUnit());
    EXPECT_DOUBLE_EQ(-2.0, value.GetValue());  // no y parameter yet

    value.SetYParam(&y);
    // Difference takes y from x: 7 - 2 = 5, and 7 - 4 = 3 after the change below.
    EXPECT_DOUBLE_EQ(5.0, value.GetValue());
    CEventCounter changed(value.GetValueChangedEventProvider());
    CEventCounter begun(value.GetBeginCaptureEventProvider());
    y.SetValue(4);
    EXPECT_EQ(1, changed.count);
    EXPECT_DOUBLE_EQ(3.0, value.GetValue());

    y.BeginCapture();
    surface.BeginCapture();
    x.BeginCapture();
    EXPECT_EQ(1, begun.count);
    // Three sources are held at once; disconnecting drops them together.
    value.Disconnect();
    EXPECT_FALSE(value.IsCaptured());
    // The default taken from the z axis is kept after disconnecting, so the value reads -2 and not
    // 0.
    EXPECT_DOUBLE_EQ(-2.0, value.GetValue());
    y.EndCapture();
    surface.EndCapture();
    x.EndCapture();
}

}  // namespace
