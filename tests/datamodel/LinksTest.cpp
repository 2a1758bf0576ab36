/*
 * Checks the links that carry the value of one captured object over to another, mapping it on the
 * way when both are parameters or turning it into text. A test attaches a source and a target,
 * enables the link, changes one end and reads the other. Attaching, enabling, resuming and
 * changing an option can each cause a write, so the order of the calls is part of what is tested.
 * Parameter links also pass on capture gestures and have to close what they opened, even when they
 * are paused, disabled or destroyed halfway.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "datamodel/CaptureObjectLinks.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/CaptureParamLink.h"
#include "datamodel/CaptureParamToStringLink.h"
#include "datamodel/ConstantToCaptureParamAdapter.h"
#include "datamodel/ResponseCurves.h"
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

TEST(ParamLink, WritesNothingUntilEnabledThenFollowsTheSource)
{
    CRangedParam source(0, 1, 0.25);
    CRangedParam target(0, 1, 0.0);
    CCaptureParamLink link;
    link.SetLinkedObject(&source);
    link.SetTarget(&target);
    EXPECT_FALSE(link.IsEnabled());
    EXPECT_DOUBLE_EQ(0.0, target.GetValue());
    source.SetValue(0.5);
    EXPECT_DOUBLE_EQ(0.0, target.GetValue());

    // Attached before the first Enable so that it catches the switch. Enabling a second time below
    // must not raise it again, since the state stays the same.
    CEventCounter enableChanged(link.GetEnableEventProvider());
    // Enabling writes the source's present 0.5 at once, without waiting for its next change.
    link.Enable(true);
    EXPECT_EQ(1, enableChanged.count);
    EXPECT_DOUBLE_EQ(0.5, target.GetValue());
    source.SetValue(0.75);
    EXPECT_DOUBLE_EQ(0.75, target.GetValue());

    link.Enable(true);
    EXPECT_EQ(1, enableChanged.count);
    // A disabled link leaves the target at its last written 0.75; it neither follows the source
    // nor restores an earlier value.
    link.Enable(false);
    source.SetValue(0.1);
    EXPECT_DOUBLE_EQ(0.75, target.GetValue());
}

TEST(ParamLink, SkinOrderWritesTheTargetWhenItIsAttached)
{
    // Built with nothing, enabled, then the source and target attached once all objects exist.
    CRangedParam source(0, 10, 4);
    CRangedParam target(0, 10, 0);
    CCaptureParamLink link;
    // Enabling with neither end attached is allowed and is remembered, so the write happens as
    // soon as the second end arrives.
    link.Enable(true);
    link.SetLinkedObject(&source);
    EXPECT_TRUE(link.IsEnabled());
    EXPECT_DOUBLE_EQ(0.0, target.GetValue());
    link.SetTarget(&target);
    EXPECT_DOUBLE_EQ(4.0, target.GetValue());
}

// One row of the mapping table: both ranges, the two options, the source's value and what the
// target should then hold.
struct SMapCase
{
    const char* name;
    double sourceMin, sourceMax, targetMin, targetMax;
    bool normalized, reversed;
    double sourceValue, expected;
};

TEST(ParamLink, MapsThroughRangesAndReversal)
{
    // Normalised, 5 in 0 to 10 is 0.5, which gives 100 + 0.5 * 100 = 150; reversed, 0 becomes 1
    // and gives 200. Without normalising the value is passed on as it is and reversal mirrors it
    // in the target's range: 2 + 4 - 2.5 = 3.5, where the source's range would have given 7.5. The
    // plain 5 is cut to 1 by the target itself.
    const SMapCase cases[] = {
        {"normalised", 0, 10, 100, 200, true, false, 5, 150},
        {"normalised reversed at 5", 0, 10, 100, 200, true, true, 5, 150},
        {"normalised reversed at 0", 0, 10, 100, 200, true, true, 0, 200},
        {"normalised at the top", 0, 10, 100, 200, true, false, 10, 200},
        {"plain reversed", 0, 1, 0, 1, false, true, 0.25, 0.75},
        {"plain, target clamps", 0, 10, 0, 1, false, false, 5, 1},
        {"plain reversed in an offset range", 0, 10, 2, 4, false, true, 2.5, 3.5},
    };
    for (const SMapCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRangedParam source(c.sourceMin, c.sourceMax, c.sourceValue);
        // The target starts at its minimum, which differs from the expected value in each row, so
        // a link that writes nothing fails.
        CRangedParam target(c.targetMin, c.targetMax, c.targetMin);
        CCaptureParamLink link(&source, &target);
        link.SetNormalized(c.normalized);
        link.SetReverse(c.reversed);
        link.Enable(true);
        EXPECT_DOUBLE_EQ(c.expected, target.GetValue());
    }
}

TEST(ParamLink, EmptySourceRangeNormalisesBySubtractingTheMinimum)
{
    // A read-only source is not held in its range, so it can stand above an empty one.
    CConstantToCaptureParamAdapter source(new Math::CConstant(2.5), 1);
    source.GetInfo().SetMin(2);
    // With minimum and maximum both 2 there is no width to divide by. The normalised value is then
    // 2.5 - 2 = 0.5, which lands at 50 in the target's range of 0 to 100.
    source.GetInfo().SetMax(2);
    CRangedParam target(0, 100, 0);
    CCaptureParamLink link(&source, &target);
    link.SetNormalized(true);
    link.Enable(true);
    EXPECT_DOUBLE_EQ(50.0, target.GetValue());
}

TEST(ParamLink, DifferenceModeMovesTheTargetByTheSourcesChange)
{
    CRangedParam source(0, 100, 3);
    CRangedParam target(0, 100, 10);
    CCaptureParamLink link(&source, &target);
    link.SetDiffMode(true);
    EXPECT_TRUE(link.IsDiffMode());
    // In difference mode enabling only takes the source's 3 as the reference and leaves the target
    // at 10.
    link.Enable(true);
    EXPECT_DOUBLE_EQ(10.0, target.GetValue());

    // The target moves by 5 - 3 = 2 to 12. The next change is measured from 5, not from the first
    // reference, so 4 takes it down by 1 to 11.
    source.SetValue(5);
    EXPECT_DOUBLE_EQ(12.0, target.GetValue());
    source.SetValue(4);
    EXPECT_DOUBLE_EQ(11.0, target.GetValue());

    // Off: the plain mapped value at once; on again: nothing written.
    link.SetDiffMode(false);
    EXPECT_DOUBLE_EQ(4.0, target.GetValue());
    // Moves the target away from the source on purpose. Turning the mode on again takes 4 as the
    // new reference, so the step to 6 adds 2 to this 20.
    target.SetValue(20);
    link.SetDiffMode(true);
    EXPECT_DOUBLE_EQ(20.0, target.GetValue());
    source.SetValue(6);
    EXPECT_DOUBLE_EQ(22.0, target.GetValue());
}

TEST(ParamLink, ModifyOnlyWritesOnlyOnSourceChanges)
{
    CRangedParam source(0, 1, 0.3);
    CRangedParam target(0, 1, 0.9);
    CCaptureParamLink link;
    // Set before enabling and attaching, because either of them could otherwise write 0.3 to the
    // target.
    link.m_modifyOnly = true;
    link.Enable(true);
    link.SetLinkedObject(&source);
    link.SetTarget(&target);
    EXPECT_DOUBLE_EQ(0.9, target.GetValue());

    // Each call from here to the range change is one that makes an ordinary link write; with
    // modify-only set the target has to stay at 0.9 through all of them.
    link.SetNormalized(true);
    link.SetReverse(true);
    link.SetResponseCurve(kResponseCurveSquare);
    link.Pause(true);
    link.Pause(false);
    link.Enable(false);
    link.Enable(true);
    target.GetInfo().SetMax(2);
    EXPECT_DOUBLE_EQ(0.9, target.GetValue());

    source.SetValue(0.5);  // reversed square of 0.5 in the target's new range [0, 2]
    // The curve is applied before the reversal: 0.5 squared is 0.25, reversed 0.75, and in a range
    // of 0 to 2 that is 1.5. The other order would give 0.5.
    EXPECT_DOUBLE_EQ(1.5, target.GetValue());
}

TEST(ParamLink, ModifyOnlyIgnoresANotificationWithoutAChange)
{
    CConstantToCaptureParamAdapter source(new Math::CConstant(0.4), 1);
    source.GetInfo().SetMax(1);
    CRangedParam target(0, 1, 0.9);
    CCaptureParamLink link(&source, &target);
    link.m_modifyOnly = true;
    link.Enable(true);
    // Raises the event while the value stays at 0.4. In modify-only mode the link therefore cannot
    // rely on the event alone and has to see that the value differs.
    source.NotifyValueChanged();
    EXPECT_DOUBLE_EQ(0.9, target.GetValue());

    // The same notification without modify-only writes.
    link.m_modifyOnly = false;
    source.NotifyValueChanged();
    EXPECT_DOUBLE_EQ(0.4, target.GetValue());
}

TEST(ParamLink, SettersWriteAlsoWhileDisabled)
{
    CRangedParam source(0, 1, 0.5);
    CRangedParam target(0, 1, 0);
    CCaptureParamLink link(&source, &target);
    // The link has not been enabled at any point, yet setting the curve writes 0.5 squared, 0.25,
    // to the target.
    link.SetResponseCurve(kResponseCurveSquare);
    EXPECT_DOUBLE_EQ(0.25, target.GetValue());

    // An owned function is the link's to free; null stands for the identity.
    link.SetTransferFunction(Math::GetSquareRoot()->Clone(), 1);
    EXPECT_NEAR(0.70710678, target.GetValue(), 1e-8);
    link.SetTransferFunction(nullptr, 1);
    EXPECT_DOUBLE_EQ(0.5, target.GetValue());
    EXPECT_EQ(Math::GetIdentity(), link.GetTransferFunction());
}

TEST(ParamLink, ATargetRangeChangeRewritesTheTarget)
{
    CRangedParam source(0, 1, 0.5);
    CRangedParam target(0, 10, 0);
    CRangedParam other(0, 1, 0);
    CCaptureParamLink link(&source, &target);
    link.SetNormalized(true);
    link.Enable(true);
    EXPECT_DOUBLE_EQ(5.0, target.GetValue());
    // The source has not moved, but its normalised 0.5 now stands for 10 instead of 5, so the
    // target is written again.
    target.GetInfo().SetMax(20);
    EXPECT_DOUBLE_EQ(10.0, target.GetValue());

    // Once detached, the old target's descriptor is no longer followed.
    link.SetTarget(&other);
    // A link still following this descriptor would have a reason to write here, and 0.5 of the new
    // range would be 20.
    target.GetInfo().SetMax(40);
    EXPECT_DOUBLE_EQ(10.0, target.GetValue());
}

TEST(ParamLink, PauseIgnoresChangesAndResumingResynchronises)
{
    CRangedParam source(0, 1, 0.2);
    CRangedParam target(0, 1, 0);
    CCaptureParamLink link(&source, &target);
    link.Enable(true);
    link.Pause(true);
    EXPECT_TRUE(link.IsPaused());
    source.SetValue(0.6);
    EXPECT_DOUBLE_EQ(0.2, target.GetValue());
    // Pausing does not clear the enabled state. On resuming, the link writes the 0.6 it passed
    // over, so the target does not wait for another source change.
    link.Pause(false);
    EXPECT_TRUE(link.IsEnabled());
    EXPECT_DOUBLE_EQ(0.6, target.GetValue());
}

TEST(ParamLink, ForwardsGesturesAndAlwaysClosesThem)
{
    CRangedParam source(0, 1, 0);
    CRangedParam target(0, 1, 0);
    CEventCounter begun(target.GetBeginCaptureEventProvider());
    CEventCounter ended(target.GetEndCaptureEventProvider());
    // Held by pointer so that it can be destroyed in the middle of a gesture, while the parameters
    // and the counters live on.
    auto link = std::make_unique<CCaptureParamLink>(&source, &target);
    link->Enable(true);

    source.BeginCapture();
    EXPECT_TRUE(target.IsCaptured());
    source.EndCapture();
    EXPECT_FALSE(target.IsCaptured());

    // Disabled in the middle of a gesture: closed; enabled while the source is in one: opened.
    source.BeginCapture();
    link->Enable(false);
    EXPECT_FALSE(target.IsCaptured());
    link->Enable(true);
    EXPECT_TRUE(target.IsCaptured());

    // Paused, the source's end still closes what the link opened.
    link->Pause(true);
    source.EndCapture();
    EXPECT_FALSE(target.IsCaptured());
    link->Pause(false);

    // Torn down in the middle of a gesture: closed.
    source.BeginCapture();
    EXPECT_TRUE(target.IsCaptured());
    // The destructor has to end the gesture on the target, since no link is left to pass on the
    // source's end.
    link.reset();
    EXPECT_FALSE(target.IsCaptured());
    EXPECT_EQ(begun.count, ended.count);
    // The four are the plain gesture, the one cut short by disabling, the one opened by enabling
    // again and the one cut short by destruction.
    EXPECT_EQ(4, begun.count);
    source.EndCapture();
}

TEST(ParamLink, ReplacingOrDetachingTheTargetMovesAnOpenGesture)
{
    CRangedParam source(0, 1, 0);
    CRangedParam first(0, 1, 0);
    CRangedParam second(0, 1, 0);
    CCaptureParamLink link(&source, &first);
    link.Enable(true);
    source.BeginCapture();
    // The gesture moves with the link: it is ended on the old target, which would otherwise stay
    // captured, and opened on the new one because the source is still in it.
    link.SetTarget(&second);
    EXPECT_FALSE(first.IsCaptured());
    EXPECT_TRUE(second.IsCaptured());
    // Drops the attached objects and closes the gesture but keeps the enabled state, so a link
    // attached again later would work at once.
    link.Disconnect();
    EXPECT_FALSE(second.IsCaptured());
    EXPECT_TRUE(link.IsEnabled());
    EXPECT_EQ(nullptr, link.GetLinkedObject());
    source.EndCapture();
}

TEST(ParamLink, ALinkDoesNotEndAGestureItDidNotOpen)
{
    CRangedParam source(0, 1, 0);
    CRangedParam target(0, 1, 0);
    CCaptureParamLink link(&source, &target);
    // Paused before it is enabled, so the source's begin is not passed on and the link has no
    // gesture of its own to close.
    link.Pause(true);
    link.Enable(true);
    source.BeginCapture();
    target.BeginCapture();  // the user's own gesture on the target
    source.EndCapture();
    EXPECT_TRUE(target.IsCaptured());
    target.EndCapture();
}

TEST(ParamLink, TwoLinksFeedingEachOtherSettle)
{
    CRangedParam a(0, 1, 0);
    CRangedParam b(0, 1, 0);
    CCaptureParamLink ab(&a, &b);
    CCaptureParamLink ba(&b, &a);
    ab.Enable(true);
    ba.Enable(true);
    // The 0.3 goes to b and from there back to a, which already holds it. The round has to stop at
    // that point, or the two links would call each other without end.
    a.SetValue(0.3);
    EXPECT_DOUBLE_EQ(0.3, b.GetValue());
    b.SetValue(0.8);
    EXPECT_DOUBLE_EQ(0.8, a.GetValue());
}

TEST(CopyLinks, TargetsTakeTheSourcesValue)
{
    CCaptureString sourceText("abc");
    CCaptureString targetText("");
    CCaptureStringLink stringLink(&sourceText, &targetText);
    stringLink.Enable(true);
    EXPECT_STREQ("abc", targetText.GetValue());
    sourceText.SetValue("def");
    EXPECT_STREQ("def", targetText.GetValue());

    CCaptureCurve sourceCurve(Math::GetSquare()->Clone(), 1);
    CCaptureCurve targetCurve;
    CCaptureCurveLink curveLink(&sourceCurve, &targetCurve);
    curveLink.Enable(true);
    // The addresses differ because the target gets a function object of its own, so it does not
    // depend on the source curve's lifetime.
    EXPECT_NE(&sourceCurve.GetValue(), &targetCurve.GetValue());
    EXPECT_DOUBLE_EQ(9.0, targetCurve.GetValue().Evaluate(3));

    // The shared product function is cloned because the surface is given ownership of what it
    // receives; 2 * 3 = 6 is read from the target below.
    CCaptureSurface sourceSurface(Math::TBinaryFunction<&Math::FunctionsLibrary::Product>::GetShared()->Clone(), 1);
    CCaptureSurface targetSurface;
    CCaptureSurfaceLink surfaceLink;
    surfaceLink.SetLinkedObject(&sourceSurface);
    surfaceLink.SetTarget(&targetSurface);
    surfaceLink.Enable(true);
    EXPECT_DOUBLE_EQ(6.0, targetSurface.GetValue().Evaluate(2, 3));

    CCaptureCustomProperty sourceProperty;
    CCaptureCustomProperty targetProperty;
    CCaptureCustomPropertyLink propertyLink(&sourceProperty, &targetProperty);
    propertyLink.Enable(true);
    EXPECT_TRUE(targetProperty.GetValue().IsEqual(sourceProperty.GetValue()));
}

// The text the link writes: the descriptor's own text of the value, a blank and the unit.
std::string ExpectedText(const IConstParamInfo& info, double value)
{
    char* text = nullptr;
    // Fills the pointer with a newly allocated array, which has to be released with delete[] once
    // the text has been copied.
    info.GetValueToText()->ValueToText(&text, value);
    // A missing unit is treated as an empty text, so the result then ends in the blank.
    std::string result = std::string(text) + " " + (info.GetUnit() ? info.GetUnit() : "");
    delete[] text;
    return result;
}

TEST(ParamToStringLink, FollowsTheValueAndTheDescriptor)
{
    CRangedParam source(0, 100, 12.5);
    source.GetInfo().SetUnit("dB");
    CCaptureString target("");
    CCaptureParamToStringLink link;
    link.Enable(true);
    link.SetLinkedObject(&source);
    link.SetTarget(&target);
    EXPECT_EQ(ExpectedText(source.GetInfo(), 12.5), target.GetValue());
    EXPECT_NE(std::string::npos, std::string(target.GetValue()).find("dB"));

    source.SetValue(40);
    EXPECT_EQ(ExpectedText(source.GetInfo(), 40), target.GetValue());

    // A unit change re-writes the text without a value change.
    source.GetInfo().SetUnit("Hz");
    // The value is still 40, so only following the descriptor can have brought the new unit into
    // the text.
    EXPECT_EQ(ExpectedText(source.GetInfo(), 40), target.GetValue());
    EXPECT_NE(std::string::npos, std::string(target.GetValue()).find("Hz"));

    // Detached, the source's descriptor is no longer followed.
    link.SetLinkedObject(nullptr);
    // Kept as a copy, so that a rewrite of the target's text could not change both sides of the
    // comparison.
    const std::string before = target.GetValue();
    source.GetInfo().SetUnit("s");
    EXPECT_EQ(before, target.GetValue());
}

TEST(ParamToStringLink, ModifyOnlyLeavesTheTextUntilTheValueChanges)
{
    CRangedParam source(0, 100, 1);
    source.GetInfo().SetUnit("dB");
    CCaptureString target("unchanged");
    CCaptureParamToStringLink link;
    link.m_modifyOnly = true;
    link.Enable(true);
    link.SetLinkedObject(&source);
    link.SetTarget(&target);
    // A descriptor change alone does not count as a change of the value here. The new unit shows
    // up together with the next value, 2.
    source.GetInfo().SetUnit("Hz");
    EXPECT_STREQ("unchanged", target.GetValue());
    source.SetValue(2);
    EXPECT_EQ(ExpectedText(source.GetInfo(), 2), target.GetValue());
}

}  // namespace
