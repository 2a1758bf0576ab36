/*
 * Drives a skinned linear slider bound to a 0 to 1 parameter by calling its mouse and keyboard
 * handlers directly, so no window or event loop is needed. SSlider holds the parameter, the
 * solid-colour images and the slider; a test turns a track point into a mouse event, sends it,
 * then reads the parameter's value and its counts of begun and ended gestures. The expected values
 * come from the pixel range, which is the track's length less its margins. The last test draws the
 * slider on a canvas and checks pixels instead.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tests/widgets/DisplayTestSupport.h"
#include "tests/widgets/LinearWidgetsInput.h"
#include "tests/widgets/LinearWidgetsTestSupport.h"
#include "tests/widgets/ZoomedWidgetsTestSupport.h"
#include "widgets/LinearSlider.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::GUIWidgets;
using namespace LinearWidgetsTest;
using WidgetsTest::CCanvas;
using ZoomedWidgetsTest::CMouseEvent;
using ZoomedWidgetsTest::kControl;
using ZoomedWidgetsTest::kOption;

namespace
{

// A slider with a track of the given length (6 px across) and an 11 × 10 thumb (hot spot 5, 4), the
// same images for every state: plain blue, selected red, thumb green.
struct SSlider
{
    // The default is 0.25, which differs from the start values used here, so a reset to the
    // default can be told from a press that did nothing.
    SSlider(bool horizontal, int32_t length, double value = 0.0) : p(0.25, value), slider(&p.param)
    {
        const Core::C2DSize track = horizontal ? Core::C2DSize(length, 6) : Core::C2DSize(6, length);
        const Core::C2DSize thumb = horizontal ? Core::C2DSize(11, 10) : Core::C2DSize(10, 11);
        // MakeSolid fills the whole bitmap, so one sampled pixel is enough to tell which image was
        // drawn there.
        plain = MakeSolid(track.width, track.height, kBlue);
        selected = MakeSolid(track.width, track.height, kRed);
        thumbImage = MakeSolid(thumb.width, thumb.height, kGreen);
        slider.SetOrientation(horizontal);
        CSkinParamLinearSliderGraphics& g = G();
        for (int32_t state = 0; state < CSkinParamLinearSliderGraphics::kImagesCount; ++state)
        {
            g.GetTrack().GetImages().SetImage(state, plain.get(), nullptr);
            g.GetTrack().GetSelectedImages().SetImage(state, selected.get(), nullptr);
            g.GetThumb().GetCatalog().SetImage(state, thumbImage.get(), nullptr);
        }
        // The graphics can take their size from the images only once these are set, and the slider
        // then copies that size. Swapping the steps would size the slider before its images are
        // known.
        g.UpdateSize();
        slider.SetSize(g.GetSize());
    }
    CSkinParamLinearSliderGraphics& G() { return slider.GetSliderGraphics(); }
    GUI::IMouseTarget& Mouse() { return *slider.GetMouseHandler(); }
    // A point of the track in the widget's coordinates.
    CMouseEvent AtTrack(int32_t x, int32_t y, bool down = true, uint32_t modifiers = 0)
    {
        // The track does not start at the widget's corner, since the thumb hangs over its ends.
        // The offset is read for each event, so it stays right after a test has changed the
        // layout.
        const Core::C2DPoint offset = G().GetTrackOffset();
        return CMouseEvent(offset.x + x, offset.y + y, down, modifiers);
    }

    // Members are destroyed in reverse order, so the slider goes first, while the parameter and
    // the bitmaps it was given by raw pointer still exist.
    SParam p;
    std::unique_ptr<Graphics::CDIBBitmap> plain, selected, thumbImage;
    CSkinLinearParamSlider slider;
};

}  // namespace

TEST(LinearSlider, PressOnTheTrackJumpsToThePoint)
{
    struct SCase
    {
        bool horizontal;
        int32_t positions;  // -1 continuous
        int32_t x, y;       // in the track
        double value;
    };
    // A horizontal press at x gives x / 101. A vertical track grows upwards, so a press at y gives
    // 1 - y / 101: y 60 gives 41/101. The last pixel, 100, therefore stops one step short of the
    // end of the range.
    const SCase cases[] = {
        {true, -1, 50, 3, 50.0 / 101},
        {true, 11, 50, 3, 0.5},  // 50/101 rounded to a tenth
        {true, -1, 100, 3, 100.0 / 101},
        {false, -1, 3, 0, 1.0},  // the top of a vertical track
        {false, -1, 3, 100, 1.0 / 101},
        {false, -1, 3, 60, 41.0 / 101},
    };
    for (const SCase& c : cases)
    {
        SSlider s(c.horizontal, 101, c.horizontal ? 0.0 : 0.5);  // the thumb away from the pressed points
        // With 11 positions the steps are tenths: 50/101 is about 0.495, and the nearest tenth is
        // 0.5.
        if (c.positions > 0)
            s.slider.GetControl().SetPositionsCount(c.positions);
        s.Mouse().OnLeftButtonDown(s.AtTrack(c.x, c.y));
        EXPECT_NEAR(c.value, s.p.Value(), 1e-9) << c.horizontal << " " << c.positions << " " << c.x << "," << c.y;
        // The jump belongs to the gesture the press opens. The release closes that gesture, so a
        // click makes one begin and one end.
        EXPECT_EQ(1, s.p.begins.count);
        s.Mouse().OnLeftButtonUp(s.AtTrack(c.x, c.y, false));
        EXPECT_EQ(1, s.p.ends.count);
    }
}

TEST(LinearSlider, DragOfTheTracksLengthCoversTheRange)
{
    SSlider s(true, 101, 0.0);
    EXPECT_DOUBLE_EQ(101, s.slider.GetMouseControl().GetPixelRange());
    // The thumb's hot spot is at track x 0: a press there does not jump.
    s.Mouse().OnLeftButtonDown(s.AtTrack(0, 3));
    EXPECT_EQ(0.0, s.p.Value());
    // The drag is measured from the press at x 0, so 50 px of the 101 px range gives 50/101.
    s.Mouse().OnMouseDrag(s.AtTrack(50, 3));
    EXPECT_NEAR(50.0 / 101, s.p.Value(), 1e-9);
    // Track x 101 is one past the last pixel. Only a drag of the full 101 px reaches 1.0.
    s.Mouse().OnMouseDrag(s.AtTrack(101, 3));
    EXPECT_NEAR(1.0, s.p.Value(), 1e-9);
    s.Mouse().OnLeftButtonUp(s.AtTrack(101, 3, false));
    EXPECT_EQ(1, s.p.begins.count);
    EXPECT_EQ(1, s.p.ends.count);
}

TEST(LinearSlider, PressOnTheThumbOrWithTheResetKeyDoesNotJump)
{
    {
        SSlider s(true, 101, 0.5);
        // Thumb from track x 45 to 55; the track point 47 would be 47/101.
        s.Mouse().OnLeftButtonDown(s.AtTrack(47, 3));
        // Exact equality is meant: the press must leave the value untouched, not move it to a
        // nearby one.
        EXPECT_EQ(0.5, s.p.Value());
        s.Mouse().OnLeftButtonUp(s.AtTrack(47, 3, false));
    }
    struct SCase
    {
        int32_t resetKey;
        uint32_t modifiers;
    };
    // Each case pairs a reset key setting with the modifier held during the press.
    for (const SCase& c : {SCase{0, kOption}, SCase{2, kControl}})
    {
        // At 0.9 the thumb is near x 91, so the press at x 10 lands on bare track. Without the
        // reset it would jump to 10/101.
        SSlider s(true, 101, 0.9);
        s.slider.SetResetModifierKey(c.resetKey);
        s.Mouse().OnLeftButtonDown(s.AtTrack(10, 3, true, c.modifiers));
        EXPECT_EQ(0.25, s.p.Value()) << c.resetKey;
        EXPECT_EQ(1, s.p.begins.count);
        // The end is counted before the button is released: a reset is a whole gesture within the
        // press.
        EXPECT_EQ(1, s.p.ends.count);
        s.Mouse().OnLeftButtonUp(s.AtTrack(10, 3, false, c.modifiers));
    }
}

TEST(LinearSlider, PixelRangeFollowsTheTrackOnceItChanges)
{
    SSlider s(true, 101, 0.0);
    // A range set by hand holds until the track next changes, as the checks below show.
    s.slider.SetPixelRange(300);
    EXPECT_DOUBLE_EQ(300, s.slider.GetMouseControl().GetPixelRange());
    s.Mouse().OnLeftButtonDown(s.AtTrack(0, 3));
    s.Mouse().OnMouseDrag(s.AtTrack(30, 3));
    EXPECT_NEAR(0.1, s.p.Value(), 1e-9);  // 30 of 300 pixels
    s.Mouse().OnLeftButtonUp(s.AtTrack(30, 3, false));
    // The value moved the track: the range is the track's again, margins taken off.
    EXPECT_DOUBLE_EQ(101, s.slider.GetMouseControl().GetPixelRange());
    s.G().GetTrack().SetMarginBefore(10);
    s.G().GetTrack().SetMarginAfter(1);
    // 101 - 10 - 1 = 90: the margins are not part of the thumb's travel.
    EXPECT_DOUBLE_EQ(90, s.slider.GetMouseControl().GetPixelRange());
    // Keys step one pixel range's step.
    s.p.param.SetValue(0.0);
    const CKeyEvent right(GUI::KeyRight);
    s.slider.GetKeyboardHandler()->OnKeyDown(right);
    s.slider.GetKeyboardHandler()->OnKeyUp(right);
    EXPECT_NEAR(1.0 / 90, s.p.Value(), 1e-9);
    // A track resized by the skin changes the range too; the margins now hold all but 4 px of the
    // thumb's overhang (5 - 10 before, 11 - 1 - 5 - 1 after).
    s.G().SetSize(Core::C2DSize(211, 10));
    EXPECT_EQ(207, s.G().GetTrack().GetSize().width);
    // 207 - 10 - 1 = 196, the resized track less the same two margins.
    EXPECT_DOUBLE_EQ(196, s.slider.GetMouseControl().GetPixelRange());
}

TEST(LinearSlider, TrackTooShortForItsMarginsGivesZero)
{
    // The margins add up to 30 on a 20 px track, so no travel is left to divide by. Starting from
    // 0.5 makes the fall to 0 visible.
    SSlider s(true, 20, 0.5);
    s.G().GetTrack().SetMarginBefore(15);
    s.G().GetTrack().SetMarginAfter(15);
    s.Mouse().OnLeftButtonDown(s.AtTrack(2, 3));
    EXPECT_EQ(0.0, s.p.Value());
    s.Mouse().OnLeftButtonUp(s.AtTrack(2, 3, false));
}

TEST(LinearSlider, ShowsTheImagesOfTheWidgetState)
{
    SSlider s(false, 60, 0.5);
    CCanvas canvas(s.G().GetSize().width, s.G().GetSize().height);
    canvas.DrawGraphics(s.G(), "linear_slider");
    const Core::C2DPoint track = s.G().GetTrackOffset();
    // At 0.5 the 60 px vertical track changes colour near its middle, so y 5 is in the plain upper
    // part and y 55 in the selected lower part.
    EXPECT_EQ(kBlue, canvas.Pixel(track.x + 1, track.y + 5));
    EXPECT_EQ(kRed, canvas.Pixel(track.x + 1, track.y + 55));
    EXPECT_EQ(kGreen, canvas.Pixel(track.x + 1, s.G().GetThumbOffset().y + 5));
    auto grey = MakeSolid(6, 60, 0xFF808080u);
    // Only image 0 turns grey. Finding grey after disabling shows that the disabled state picks
    // index 0, while the other states keep their blue image.
    s.G().GetTrack().GetImages().SetImage(0, grey.get(), nullptr);
    s.slider.SetEnabled(false);
    EXPECT_EQ(0, s.G().GetTrack().GetImageIndex());
    CCanvas off(s.G().GetSize().width, s.G().GetSize().height);
    off.DrawGraphics(s.G(), "linear_slider_disabled");
    EXPECT_EQ(0xFF808080u, off.Pixel(track.x + 1, track.y + 5));
}
