/*
 * Clicks two kinds of image button on screen and compares both the data behind them and the colour
 * that gets painted. The first button is bound to a parameter, whose value selects a frame of a
 * strip; the second is bound to an action, whose enabled flag joins mouse and push state in
 * selecting one of five images. Frames are 40 × 30 in one solid colour, so the single pixel at
 * (20, 15) tells which one is showing. State can be read at once after a change, but a pixel is
 * read after waiting for the paint.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datamodel/Action.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/ParamValueHelpers.h"
#include "gui/graphics/Bitmap.h"
#include "tests/widgets/ControlsOnScreen.h"
#include "widgets/ImageButtons.h"

// Xlib after GoogleTest.
#include <X11/keysym.h>

using Tarsk::Core::C2DSize;
using Tarsk::DataModel::GUIWidgets::CGUIImageActionButton;
using Tarsk::DataModel::GUIWidgets::CGUIImageParamButton;
using Tarsk::DataModel::Objects::CAction;
using Tarsk::DataModel::Objects::CCaptureParam;
using Tarsk::Graphics::CDIBBitmap;
using namespace Tarsk::DataModel::GUIWidgets::PushableWidget;
using namespace WidgetsTest;

namespace
{

// A vertical strip of 40 × 30 frames, frame i of colours[i].
std::unique_ptr<CDIBBitmap> MakeStrip(const std::vector<uint32_t>& colours)
{
    const int32_t frames = int32_t(colours.size());
    auto image = std::make_unique<CDIBBitmap>(40, 30 * frames, 32);
    for (int32_t y = 0; y < 30 * frames; ++y)
    {
        // The stride counts bytes, so the row address is computed on a byte pointer before the
        // cast to 32-bit pixels. With two colours, rows 0 to 29 give y / 30 = 0 and rows 30 to 59
        // give 1.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image->GetPixels()) + y * image->GetStride());
        for (int32_t x = 0; x < 40; ++x)
            row[x] = 0xFF000000u | colours[size_t(y / 30)];
    }
    return image;
}

constexpr uint32_t kOff = 0x202080;
constexpr uint32_t kOn = 0x20C020;

class ImageParamButton : public ControlsOnScreen
{
protected:
    void SetUp() override
    {
        ControlsOnScreen::SetUp();
        // A fatal failure or a skip in the base SetUp returns from that call only, so it has to be
        // checked here before a button is built and shown.
        if (HasFatalFailure() || IsSkipped())
            return;
        param.GetInfo().SetType(Tarsk::DataModel::Objects::kParamTypeBoolean);
        param.GetInfo().SetMax(1);
        strip = MakeStrip({kOff, kOn});
        button = std::make_unique<CGUIImageParamButton>(&param);
        button->GetKnobGraphics().SetImagesCount(2);
        // All five looks share the strip, so hovering or pressing cannot change the colour; a
        // difference in the pixel comes from the value.
        for (int32_t look = 0; look < 5; ++look)
            button->GetKnobGraphics().SetStateImage(look, strip.get(), nullptr);
        // The size is computed from the images and their count, so this follows both settings and
        // precedes GetSize.
        button->GetKnobGraphics().UpdateSize();
        button->SetSize(button->GetKnobGraphics().GetSize());
        Show(button.get());
    }
    void TearDown() override
    {
        // The button leaves the host before it is destroyed, and the base class is torn down last.
        Hide();
        button.reset();
        ControlsOnScreen::TearDown();
    }
    uint32_t Shown()
    {
        // EXPECT instead of ASSERT, because GoogleTest's ASSERT macros need a function that
        // returns void.
        EXPECT_TRUE(WaitForPaint());
        return PixelAt(20, 15);
    }

    CCaptureParam param;
    std::unique_ptr<CDIBBitmap> strip;
    std::unique_ptr<CGUIImageParamButton> button;
};

TEST_F(ImageParamButton, ClicksToggleABooleanAndTheFrameFollows)
{
    EXPECT_EQ(kOff, Shown());
    for (double expected : {1.0, 0.0, 1.0})
    {
        ClickAt(20, 15);
        ResetClicks();
        EXPECT_EQ(expected, param.GetValue());
        EXPECT_EQ(expected > 0 ? kOn : kOff, Shown());
    }
    SavePicture("image_param_button_on", 80, 50);

    // The loop above ends at 1. With looping on, the next click would go back to 0; with it off
    // the value has to stay at 1 through three more clicks.
    button->SetLoop(false);
    for (int i = 0; i < 3; ++i)
    {
        ClickAt(20, 15);
        ResetClicks();
        EXPECT_EQ(1, param.GetValue());  // switches on only
    }
}

TEST_F(ImageParamButton, ControlResetModifierResetsAndOptionSteps)
{
    button->GetUserControl().SetResetModifierKey(2);
    param.SetValue(1);
    struct
    {
        // Control resets and Alt steps. Starting from 1 the values run 0, 1, 0: the Alt click in
        // the middle puts the value back to 1, so that the last Control click has something to
        // reset.
        unsigned long modifier;
        double expected;
    } const cases[] = {{XK_Control_L, 0}, {XK_Alt_L, 1}, {XK_Control_L, 0}};
    MoveTo(20, 15);
    for (const auto& c : cases)
    {
        // The modifier goes down before the press and up after the release, so both halves of the
        // click happen with it held.
        Key(c.modifier, true);
        Button(1, true);
        Button(1, false);
        Key(c.modifier, false);
        ResetClicks();
        EXPECT_EQ(c.expected, param.GetValue()) << c.modifier;
        EXPECT_FALSE(param.IsCaptured());
    }
}

// Indexed by the look constants such as kNormal and kDisabled; the colours differ, so a pixel
// identifies its look.
constexpr uint32_t kLooks[5] = {0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0xFF0000};

struct CCountRuns : Tarsk::Core::ICommand
{
    void Execute() override { ++runs; }
    int runs = 0;
};

using ImageActionButton = ControlsOnScreen;

TEST_F(ImageActionButton, FollowsItsActionAndRunsOnRelease)
{
    CCountRuns run;
    CAction action(&run);
    CGUIImageActionButton button(action);
    std::vector<std::unique_ptr<CDIBBitmap>> images;
    for (uint32_t colour : kLooks)
    {
        images.push_back(MakeStrip({colour}));
        // The image was just appended, so size() - 1 is the index of its colour in kLooks.
        button.GetImages().SetImage(int32_t(images.size() - 1), images.back().get(), nullptr);
    }
    button.GetImages().FitSizeToImages();
    Show(&button);
    ASSERT_TRUE(WaitForPaint());
    EXPECT_EQ(kLooks[kNormal], PixelAt(20, 15));

    action.SetEnabled(false);
    EXPECT_EQ(kDisabled, button.GetPushableState().GetState());
    ASSERT_TRUE(WaitForPaint());
    EXPECT_EQ(kLooks[kDisabled], PixelAt(20, 15));
    SavePicture("image_action_button_disabled", 80, 50);
    ClickAt(20, 15);
    EXPECT_EQ(0, run.runs);

    // Enabled again: the look comes back from the flag, the mouse (over it) and the focus.
    action.SetEnabled(true);
    // The pointer has stayed at (20, 15) since the click on the disabled button, yet the look
    // expected here is normal. Leaving to (150, 150) and coming back is what brings the hover look
    // below.
    EXPECT_EQ(kNormal, button.GetPushableState().GetState());
    ASSERT_TRUE(WaitForPaint());
    EXPECT_EQ(kLooks[kNormal], PixelAt(20, 15));
    MoveTo(150, 150);
    MoveTo(20, 15);
    EXPECT_EQ(kHover, button.GetPushableState().GetState());
    action.SetEnabled(false);
    action.SetEnabled(true);
    EXPECT_EQ(kHover, button.GetPushableState().GetState());
    // The pushed flag is set directly, without a mouse press, to show that it outlasts a disable
    // and enable and takes precedence over hover.
    button.GetPushableState().SetPushed(true);
    action.SetEnabled(false);
    action.SetEnabled(true);
    EXPECT_EQ(kPushed, button.GetPushableState().GetState());
    button.GetPushableState().SetPushed(false);
    MoveTo(150, 150);
    // Just the hover look is ruled out, so the pixel below is compared with whichever look the
    // state now names.
    EXPECT_NE(kHover, button.GetPushableState().GetState());
    ASSERT_TRUE(WaitForPaint());
    EXPECT_EQ(kLooks[button.GetPushableState().GetState()], PixelAt(20, 15));

    ResetClicks();
    MoveTo(20, 15);
    Button(1, true);
    EXPECT_EQ(0, run.runs);
    Button(1, false);
    EXPECT_EQ(1, run.runs);
    // Released elsewhere: nothing runs.
    ResetClicks();
    Button(1, true);
    MoveTo(150, 150);
    Button(1, false);
    EXPECT_EQ(1, run.runs);
    // The button is a local of this test while the host belongs to the fixture, so it is taken off
    // the host before it goes out of scope.
    Hide();
}

}  // namespace
