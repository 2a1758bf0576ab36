#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "core/HostClock.h"
#include "datamodel/CaptureObjects.h"
#include "math/Function.h"
#include "tests/support/ManualTimerProvider.h"
#include "tests/widgets/ZoomedWidgetsTestSupport.h"
#include "widgets/GUICurveOverTimeColorMap.h"

using Tarsk::Core::C2DSize;
using Tarsk::DataModel::GUIWidgets::CGUICurveOverTimeColorMap;
using Tarsk::DataModel::GUIWidgets::CGUICurveOverTimeColorMapDrawer;
using Tarsk::DataModel::Objects::CCaptureCurve;
using Tarsk::Graphics::CRGBColor;
using Tarsk::System::CManualHostClock;
using TarskTest::CManualTimerProvider;
using ZoomedWidgetsTest::BitmapPixel;
using ZoomedWidgetsTest::CPicture;

namespace
{

// A curve whose every point has the value the test sets (shared by its clones), or x itself.
class CSettableCurve : public Tarsk::Math::IFunction
{
public:
    explicit CSettableCurve(const double* pValue) : m_pValue(pValue) {}
    bool Serialize(Tarsk::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Tarsk::Serialization::IReadDataStream&) override { return true; }
    const char* GetTypeId() const override { return "{settable curve}"; }
    double Evaluate(double x) const override { return *m_pValue < 0 ? x : *m_pValue; }
    IFunction* Clone() const override { return new CSettableCurve(m_pValue); }

private:
    const double* m_pValue;
};

// An opaque grey of value v (0 to 1), each channel within one step of it.
::testing::AssertionResult IsGrey(uint32_t pixel, double v)
{
    const int expected = int(v * 255 + 0.5);
    const int channels[3] = {int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF)};
    bool ok = (pixel >> 24) == 0xFF;
    for (int channel : channels)
        ok = ok && std::abs(channel - expected) <= 1;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << std::hex << "pixel 0x" << pixel << " is not grey " << std::dec << expected;
}

struct SOverTimeFixture : public ::testing::Test
{
    SOverTimeFixture()
        : curve(new CSettableCurve(&value), 1), widget(timers, &curve, &clock), drawer(widget.GetDrawer())
    {
        curve.GetInfo().GetXInfo().SetMax(1);
        curve.GetInfo().GetYInfo().SetMax(1);
        widget.SetSize(C2DSize(200, 100));
    }

    // One tick of the timer after the clock moved on by the same time.
    void Tick(uint64_t ms = 50)
    {
        clock.AdvanceMilliseconds(ms);
        timers.Advance(int32_t(ms));
    }

    uint32_t ImagePixel(int32_t x, int32_t y) const { return BitmapPixel(*drawer.GetImage(), x, y); }

    double value = 0;
    CManualHostClock clock{1000000000};
    CManualTimerProvider timers;
    CCaptureCurve curve;
    CGUICurveOverTimeColorMap widget;
    CGUICurveOverTimeColorMapDrawer& drawer;
};

using CurveOverTime = SOverTimeFixture;

TEST_F(CurveOverTime, EachTickWritesTheDueColumnsInterpolatingTheSkippedOnes)
{
    EXPECT_EQ(50, timers.GetOnlyPeriod());
    EXPECT_EQ(50, widget.GetTickPeriod());
    Tick();  // the first sizing starts the history
    EXPECT_EQ(C2DSize(200, 100), drawer.GetImageSize());
    EXPECT_EQ(0, drawer.GetCurrentColumn());

    // 200 columns over 5 s: one per 25 ms, two per tick.
    value = 0.8;
    Tick();
    EXPECT_EQ(2, drawer.GetCurrentColumn());
    for (int row : {0, 50, 99})
    {
        EXPECT_TRUE(IsGrey(ImagePixel(2, row), 0.8));
        EXPECT_TRUE(IsGrey(ImagePixel(1, row), 0.4));  // halfway from the previous samples (0)
        EXPECT_EQ(0u, ImagePixel(0, row));             // never written: transparent
    }
    value = 0.2;
    Tick();
    EXPECT_EQ(4, drawer.GetCurrentColumn());
    EXPECT_TRUE(IsGrey(ImagePixel(3, 10), 0.5));
    EXPECT_TRUE(IsGrey(ImagePixel(4, 10), 0.2));

    // A late tick catches up with every column that fell due.
    Tick(250);
    EXPECT_EQ(14, drawer.GetCurrentColumn());

    // The newest column is drawn at the right edge.
    CPicture picture(200, 100);
    drawer.Draw(*picture.surface);
    picture.Save("curve-over-time-horizontal");
    EXPECT_TRUE(IsGrey(picture.Pixel(199, 50), 0.2));
    EXPECT_TRUE(IsGrey(picture.Pixel(188, 50), 0.5));
    EXPECT_TRUE(IsGrey(picture.Pixel(189, 50), 0.2));
    EXPECT_EQ(0xFFFFFFFFu, picture.Pixel(185, 50));  // the transparent column 0 shows the background
    EXPECT_EQ(0xFFFFFFFFu, picture.Pixel(10, 50));   // not yet written
}

TEST_F(CurveOverTime, CurveXRunsUpTheImageAndPositionsCountGivesTheRows)
{
    value = -1;  // the curve is x itself
    curve.GetInfo().GetXInfo().SetMax(1);
    widget.GetViewer().GetXConfig().SetPositionsCount(16);
    Tick();
    Tick();
    EXPECT_EQ(C2DSize(200, 16), drawer.GetImageSize());
    EXPECT_EQ(C2DSize(200, 16), drawer.GetImage()->GetSize());
    EXPECT_TRUE(IsGrey(ImagePixel(2, 15), 0));  // position 0 at the bottom
    EXPECT_TRUE(IsGrey(ImagePixel(2, 0), 1));   // position 1 at the top
    EXPECT_TRUE(IsGrey(ImagePixel(2, 14), 1.0 / 15));
}

TEST_F(CurveOverTime, VerticalPutsTheNewestRowAtTheBottomAndCurveXLeftToRight)
{
    value = -1;
    drawer.SetOrientation(1);
    Tick();
    Tick();  // 100 rows over 5 s: one row per 50 ms
    EXPECT_EQ(C2DSize(200, 100), drawer.GetImageSize());
    EXPECT_EQ(1, drawer.GetCurrentColumn());
    EXPECT_TRUE(IsGrey(ImagePixel(0, 1), 0));
    EXPECT_TRUE(IsGrey(ImagePixel(199, 1), 1));
    CPicture picture(200, 100);
    drawer.Draw(*picture.surface);
    picture.Save("curve-over-time-vertical");
    EXPECT_TRUE(IsGrey(picture.Pixel(199, 99), 1));
    EXPECT_TRUE(IsGrey(picture.Pixel(0, 99), 0));
    EXPECT_EQ(0xFFFFFFFFu, picture.Pixel(100, 50));
}

TEST_F(CurveOverTime, GradientRunsThroughHueNotAroundIt)
{
    drawer.SetLowColor(CRGBColor(255, 0, 0));
    drawer.SetHighColor(CRGBColor(0, 0, 255));
    value = 0.5;
    Tick();
    Tick();
    EXPECT_EQ(0xFF00FF00u, ImagePixel(2, 50));
}

TEST_F(CurveOverTime, PausingFreezesAndResumingClears)
{
    value = 1;
    Tick();
    Tick();
    ASSERT_TRUE(IsGrey(ImagePixel(2, 0), 1));
    drawer.SetPaused(true);
    EXPECT_TRUE(drawer.IsPaused());
    Tick(500);
    EXPECT_EQ(2, drawer.GetCurrentColumn());
    EXPECT_TRUE(IsGrey(ImagePixel(2, 0), 1));
    drawer.SetPaused(false);
    EXPECT_EQ(-1, drawer.GetCurrentColumn());
    EXPECT_EQ(0u, ImagePixel(2, 0));
    // The history starts again from the resume, not from the pause.
    Tick();
    EXPECT_EQ(2, drawer.GetCurrentColumn());
}

TEST_F(CurveOverTime, OtherOrientationsAndEmptyDurationsWriteNothing)
{
    value = 1;
    struct SCase
    {
        int32_t orientation;
        int32_t duration;
    };
    for (const SCase& c : {SCase{2, 5000}, SCase{-1, 5000}, SCase{0, 0}, SCase{1, -20}})
    {
        drawer.SetOrientation(c.orientation);
        drawer.SetDuration(c.duration);
        Tick();
        Tick();
        EXPECT_LT(drawer.GetCurrentColumn(), 1) << c.orientation << " " << c.duration;
        CPicture picture(200, 100);
        drawer.Draw(*picture.surface);
        EXPECT_EQ(0xFFFFFFFFu, picture.Pixel(199, 50)) << c.orientation << " " << c.duration;
        drawer.SetOrientation(0);
        drawer.SetDuration(5000);
    }
}

TEST_F(CurveOverTime, ResizingResamplesAndAnOverdueHistoryWritesNothing)
{
    value = 0.6;
    Tick();
    // 37.5 ms round to two columns: the consumed time (50 ms) runs ahead of the clock.
    clock.AdvanceTicks(37500000);
    timers.Advance(50);
    ASSERT_EQ(2, drawer.GetCurrentColumn());

    // Five times wider: the newest column moves with the scale; the overdue time writes nothing.
    widget.SetSize(C2DSize(1000, 100));
    timers.Advance(50);
    EXPECT_EQ(C2DSize(1000, 100), drawer.GetImageSize());
    EXPECT_EQ(10, drawer.GetCurrentColumn());
    EXPECT_NE(0u, ImagePixel(10, 50));  // the old columns, stretched
    EXPECT_EQ(0u, ImagePixel(30, 50));

    // Fewer positions: the history is resampled, then the next columns follow the clock again.
    widget.SetSize(C2DSize(1000, 40));
    Tick(50);
    EXPECT_EQ(C2DSize(1000, 40), drawer.GetImage()->GetSize());
    EXPECT_GT(drawer.GetCurrentColumn(), 10);
    EXPECT_TRUE(IsGrey(ImagePixel(drawer.GetCurrentColumn(), 20), 0.6));

    // A size from markup cannot make the image unbounded.
    drawer.SetSampleRate(1e6f);
    Tick();
    EXPECT_EQ(C2DSize(4000, 1024), drawer.GetImageSize());
}

TEST_F(CurveOverTime, ExtraPixelsFollowTheZoomAndTheTimerLeavesWithTheWidget)
{
    struct SCounter : public Tarsk::Core::ICommand
    {
        void Execute() override { ++count; }
        int count = 0;
    } changed;
    drawer.GetChangedEvent().AddListener(changed);
    widget.GetViewer().GetYConfig().SetZoom(2);
    EXPECT_EQ(1, changed.count);
    EXPECT_DOUBLE_EQ(100, drawer.GetYExtraPixels());
    EXPECT_DOUBLE_EQ(0, drawer.GetXExtraPixels());
    drawer.GetChangedEvent().RemoveAllListeners(&changed);
    EXPECT_FALSE(widget.AcceptsMouse());

    CManualTimerProvider own;
    {
        CGUICurveOverTimeColorMap other(own, &curve, &clock);
        EXPECT_EQ(1, own.GetTimersCount());
    }
    EXPECT_EQ(0, own.GetTimersCount());
}

}  // namespace
