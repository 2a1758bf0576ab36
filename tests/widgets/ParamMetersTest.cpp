/*
 * Checks a strip meter and a linear meter, both driven by a real parameter between 0 and 1, by
 * asking their graphics for geometry and by reading pixels off a canvas. SMeterParam holds the
 * parameter, and SLinearMeter builds a whole linear meter around one with a solid colour per part,
 * so that a pixel tells which image was drawn there. The tests change the parameter's value or the
 * widget's enabled state and then read the graphics, with no update call between. The images
 * belong to the tests and reach the graphics as raw pointers; UpdateSize follows once they are
 * set.
 */
#include <gtest/gtest.h>

#include <memory>

#include "datamodel/CaptureObjects.h"
#include "tests/widgets/DisplayTestSupport.h"
#include "tests/widgets/LinearWidgetsTestSupport.h"
#include "widgets/ParamMeters.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::GUIWidgets;
using Tarsk::DataModel::Objects::CCaptureParam;
using WidgetsTest::CCanvas;
using WidgetsTest::CRedrawCounter;
using namespace LinearWidgetsTest;

namespace
{

struct SMeterParam
{
    explicit SMeterParam(double value = 0.0)
    {
        // The range goes in before the value, so that the value is set against 0 to 1 and not
        // against the range the parameter was built with.
        param.GetInfo().SetMax(1.0);
        param.GetInfo().SetMin(0.0);
        param.SetValue(value);
    }
    CCaptureParam param;
};

// Frame f of a strip of 4 × 4 frames stacked: active strips carry f × 20 in red, inactive ones in blue.
uint32_t FrameColour(bool active, int32_t frame)
{
    // Frame 5 gives 0xFF640000 when active and 0xFF000064 when inactive. A channel has 8 bits, so
    // a strip can have 13 frames at most: frame 13 would give 260 and spill into the next channel.
    return 0xFF000000u | uint32_t(frame * 20) << (active ? 16 : 0);
}

std::unique_ptr<Graphics::CDIBBitmap> MakeMeterStrip(bool active, int32_t frames)
{
    // Integer division gives rows 4f to 4f + 3 to frame f, so 10 frames make an image of 4 × 40.
    return MakeImage(4, 4 * frames, [active](int32_t, int32_t y) { return FrameColour(active, y / 4); });
}

}  // namespace

TEST(ImageParamMeter, ShowsTheFrameOfThePositionRoundedToWholeFrames)
{
    SMeterParam p(0.5);
    CGUIImageParamMeter meter(&p.param);
    EXPECT_FALSE(meter.AcceptsMouse());
    auto active = MakeMeterStrip(true, 10), inactive = MakeMeterStrip(false, 10);
    CGUIImageParamMeterGraphics& g = meter.GetMeterGraphics();
    g.SetImagesCount(10);
    g.SetStateImage(1, active.get(), nullptr);
    g.SetStateImage(0, inactive.get(), nullptr);
    // The frame's height is the strip's height divided by the images count, 40 / 10 = 4, so both
    // are set before this call.
    g.UpdateSize();
    EXPECT_EQ(Core::C2DSize(4, 4), g.GetSize());
    // Ten frames have nine steps between them: 0.5 × 9 = 4.5 rounds up to frame 5, and the viewer
    // reports that frame's position, not the raw 0.5.
    EXPECT_DOUBLE_EQ(5.0 / 9.0, meter.GetViewer().GetPosition());
    EXPECT_EQ(5, g.GetFrameIndex());
    CCanvas canvas(4, 4);
    canvas.DrawGraphics(g, "image_meter");
    EXPECT_EQ(FrameColour(true, 5), canvas.Pixel(1, 1));

    struct SCase
    {
        double value;
        int32_t frame;
    };
    // Values close to the rounding: 0.05 × 9 = 0.45 stays at frame 0, 0.06 × 9 = 0.54 goes to 1,
    // and 0.94 × 9 = 8.46 stays at 8.
    for (const SCase& c : {SCase{0.0, 0}, SCase{1.0, 9}, SCase{0.05, 0}, SCase{0.06, 1}, SCase{0.94, 8}})
    {
        p.param.SetValue(c.value);
        EXPECT_EQ(c.frame, g.GetFrameIndex()) << c.value;
    }
}

TEST(ImageParamMeter, DisabledMeterShowsItsInactiveStrip)
{
    SMeterParam p(1.0);
    CGUIImageParamMeter meter(&p.param);
    auto active = MakeMeterStrip(true, 3), inactive = MakeMeterStrip(false, 3);
    CGUIImageParamMeterGraphics& g = meter.GetMeterGraphics();
    g.SetImagesCount(3);
    g.SetStateImage(1, active.get(), nullptr);
    g.SetStateImage(0, inactive.get(), nullptr);
    g.UpdateSize();
    // Attached after the setup, so that the count holds only what disabling the meter causes.
    CRedrawCounter redraws(g);
    meter.SetEnabled(false);
    EXPECT_EQ(InactiveWidget::kInactive, meter.GetInactiveState().GetState());
    EXPECT_GE(redraws.count, 1);
    CCanvas off(4, 4);
    off.DrawGraphics(g, "image_meter_disabled");
    // The value still picks the frame while the meter is disabled: 1.0 of three frames is frame 2,
    // now from the blue strip.
    EXPECT_EQ(FrameColour(false, 2), off.Pixel(1, 1));
    meter.SetEnabled(true);
    CCanvas on(4, 4);
    on.DrawGraphics(g);
    EXPECT_EQ(FrameColour(true, 2), on.Pixel(1, 1));
}

namespace
{

// A linear meter with one image per state: plain blue, selected red, thumb green.
struct SLinearMeter
{
    // A thumb of width 0 stands for a meter without one: no thumb image is made and none is set.
    // Margins and images go in before UpdateSize, because the natural size is worked out from
    // them.
    SLinearMeter(bool horizontal, Core::C2DSize track, Core::C2DSize thumb, int32_t before = 0, int32_t after = 0)
        : meter(&p.param)
    {
        plain = MakeSolid(track.width, track.height, kBlue);
        selected = MakeSolid(track.width, track.height, kRed);
        thumbImage = thumb.width > 0 ? MakeSolid(thumb.width, thumb.height, kGreen) : nullptr;
        CGUIImageParamLinearMeterGraphics& g = meter.GetMeterGraphics();
        g.SetHorizontal(horizontal);
        g.GetTrack().SetMarginBefore(before);
        g.GetTrack().SetMarginAfter(after);
        // Both states get the same images, so a test that must tell disabled from enabled has to
        // replace those of index 0.
        for (int32_t i = 0; i < 2; ++i)
        {
            g.GetTrack().GetImages().SetImage(i, plain.get(), nullptr);
            g.GetTrack().GetSelectedImages().SetImage(i, selected.get(), nullptr);
            if (thumbImage)
                g.GetThumb().GetCatalog().SetImage(i, thumbImage.get(), nullptr);
        }
        g.UpdateSize();
    }
    CGUIImageParamLinearMeterGraphics& G() { return meter.GetMeterGraphics(); }

    // The order matters: the meter takes the parameter's address when built, and members are
    // destroyed in reverse, so the parameter and the images outlive the meter that points to them.
    SMeterParam p;
    std::unique_ptr<Graphics::CDIBBitmap> plain, selected, thumbImage;
    CGUIImageParamLinearMeter meter;
};

}  // namespace

TEST(ImageParamLinearMeter, NaturalSizeMakesRoomForTheThumb)
{
    struct SCase
    {
        bool horizontal;
        Core::C2DSize track, thumb;
        int32_t before, after;
        Core::C2DSize natural;
        Core::C2DPoint trackOffset;
    };
    // With margins 5 and 3 the 5 px overhang is covered fully before the track and by 3 px after
    // it, which leaves 2: 40 + 2 = 42 long, with the track at 0. Across, the thumb's hot spot 4
    // less the track's axis 2 gives the offset 2.
    const SCase cases[] = {
        // 11 px thumb, hot spot 5: 5 px each side; across, the 10 px thumb centred on the 6 px track.
        {true, {40, 6}, {11, 10}, 0, 0, {50, 10}, {5, 2}},
        // Margins take in the overhang.
        {true, {40, 6}, {11, 10}, 5, 3, {42, 10}, {0, 2}},
        {false, {6, 40}, {10, 11}, 0, 0, {10, 50}, {2, 5}},
        // Without a thumb: the track alone.
        {true, {40, 6}, {0, 0}, 0, 0, {40, 6}, {0, 0}},
    };
    for (const SCase& c : cases)
    {
        SLinearMeter m(c.horizontal, c.track, c.thumb, c.before, c.after);
        EXPECT_EQ(c.natural, m.G().GetNaturalSize()) << c.horizontal << " " << c.before << "," << c.after;
        EXPECT_EQ(c.natural, m.G().GetSize());
        EXPECT_EQ(c.track, m.G().GetTrack().GetSize());
        EXPECT_EQ(c.trackOffset, m.G().GetTrackOffset());
    }
}

TEST(ImageParamLinearMeter, VerticalThumbHotSpotRunsBetweenTheMargins)
{
    // On a vertical meter the margin before lies at the bottom, where value 0 is.
    SLinearMeter m(false, {6, 50}, {10, 5}, 4, 0);
    const Core::C2DPoint hot(4, 2);  // (10 - 1) / 2, (5 - 1) / 2
    const int32_t trackTop = m.G().GetTrackOffset().y;
    EXPECT_EQ(2, trackTop);
    const int32_t trackBottom = trackTop + 49;
    struct SCase
    {
        double value;
        int32_t hotY;
    };
    // The hot spot has 49 - 4 = 45 px to run. Half of that is 22.5, which lands 23 px below the
    // top.
    for (const SCase& c : {SCase{0.0, trackBottom - 4}, SCase{1.0, trackTop}, SCase{0.5, trackTop + 23}})
    {
        m.p.param.SetValue(c.value);
        EXPECT_EQ(c.hotY, m.G().GetThumbOffset().y + hot.y) << c.value;
        // Across, the hot spot sits on the track's axis (x 2 of the track).
        EXPECT_EQ(m.G().GetTrackOffset().x + 2, m.G().GetThumbOffset().x + hot.x) << c.value;
    }
}

TEST(ImageParamLinearMeter, DrawsTrackCutAtTheValueAndTheThumbOverIt)
{
    SLinearMeter m(true, {40, 6}, {11, 10});
    m.p.param.SetValue(0.5);
    // Track at x 5; cut after trunc(40 × 0.5 + 0.5) = 20 columns; thumb's hot spot at 5 + trunc(39 × 0.5 + 0.5).
    EXPECT_EQ(Core::C2DPoint(20, 0), m.G().GetThumbOffset());
    CCanvas canvas(50, 10);
    canvas.DrawGraphics(m.G(), "linear_meter");
    // The thumb covers columns 20 to 30 and hides the cut at column 25, so red is looked for up to
    // 19 and blue from 31 to the track's last column, 44.
    EXPECT_EQ(kRed, canvas.Pixel(6, 3));
    EXPECT_EQ(kRed, canvas.Pixel(19, 3));
    EXPECT_EQ(kGreen, canvas.Pixel(20, 0));
    EXPECT_EQ(kGreen, canvas.Pixel(30, 9));
    EXPECT_EQ(kBlue, canvas.Pixel(31, 3));
    EXPECT_EQ(kBlue, canvas.Pixel(44, 3));
    EXPECT_EQ(0xFFFFFFFFu, canvas.Pixel(2, 3));   // left of the track
    EXPECT_EQ(0xFFFFFFFFu, canvas.Pixel(10, 0));  // above the track
    EXPECT_TRUE(m.G().IsTransparent());

    // Hit on the track and the thumb only.
    EXPECT_TRUE(m.G().HitTest(Core::C2DPoint(10, 3)));
    // Row 0 lies above the track, which fills rows 2 to 7, so this point hits through the thumb
    // alone.
    EXPECT_TRUE(m.G().HitTest(Core::C2DPoint(25, 0)));
    EXPECT_FALSE(m.G().HitTest(Core::C2DPoint(10, 0)));
    EXPECT_FALSE(m.meter.AcceptsMouse());
}

TEST(ImageParamLinearMeter, ValueChangeRedrawsOldAndNewThumbAndTheTrack)
{
    SLinearMeter m(true, {40, 6}, {11, 10});
    CRedrawCounter redraws(m.G());
    std::vector<Core::C2DRectangle> rects;
    struct SRecorder : Core::TIArgCommand<const Core::C2DRectangle&>
    {
        explicit SRecorder(std::vector<Core::C2DRectangle>& r) : rects(r) {}
        void Execute(const Core::C2DRectangle& rect) override { rects.push_back(rect); }
        std::vector<Core::C2DRectangle>& rects;
    } recorder(rects);
    m.G().GetRedrawEvent().AddListener(recorder);
    m.p.param.SetValue(1.0);
    // At value 0 the hot spot is at 5 and the thumb starts at 0; at 1 it is at 5 + 39 = 44 and the
    // thumb starts at 39. ASSERT stops the test on another count, since the next lines index the
    // vector.
    ASSERT_EQ(3u, rects.size());
    EXPECT_EQ(Core::C2DRectangle(0, 0, 11, 10), rects[0]);
    EXPECT_EQ(Core::C2DRectangle(39, 0, 11, 10), rects[1]);
    EXPECT_EQ(Core::C2DRectangle(5, 2, 40, 6), rects[2]);
    // The recorder is declared after the meter and so is destroyed before it; it must be off the
    // event by then.
    m.G().GetRedrawEvent().RemoveAllListeners(&recorder);

    // The reverse flag of the viewer swaps the images.
    m.meter.GetViewer().SetReverse(true);
    EXPECT_TRUE(m.G().GetTrack().IsReversed());
}

TEST(ImageParamLinearMeter, SizeGivenBySkinStretchesTheTrackAlongItsLength)
{
    SLinearMeter m(true, {40, 6}, {11, 10});
    m.G().SetSize(Core::C2DSize(80, 10));
    // The thumb's overhang takes 5 px at each end, 80 - 10 = 70; the thickness stays 6.
    EXPECT_EQ(Core::C2DSize(70, 6), m.G().GetTrack().GetSize());
    // Shorter than the two overhangs together: the track's length stops at 0 rather than going to
    // -6.
    m.G().SetSize(Core::C2DSize(4, 10));
    EXPECT_EQ(Core::C2DSize(0, 6), m.G().GetTrack().GetSize());
}

TEST(ImageParamLinearMeter, DisabledMeterShowsImagesOfIndexZero)
{
    SLinearMeter m(true, {40, 6}, {0, 0});
    auto grey = MakeSolid(40, 6, 0xFF808080u);
    // Grey in both the plain and the selected image makes the pixel below independent of where the
    // value cuts the track.
    m.G().GetTrack().GetImages().SetImage(0, grey.get(), nullptr);
    m.G().GetTrack().GetSelectedImages().SetImage(0, grey.get(), nullptr);
    EXPECT_EQ(1, m.G().GetTrack().GetImageIndex());
    m.meter.SetEnabled(false);
    EXPECT_EQ(0, m.G().GetTrack().GetImageIndex());
    CCanvas canvas(40, 6);
    canvas.DrawGraphics(m.G(), "linear_meter_disabled");
    EXPECT_EQ(0xFF808080u, canvas.Pixel(20, 3));
    m.meter.SetEnabled(true);
    EXPECT_EQ(1, m.G().GetTrack().GetImageIndex());
}
