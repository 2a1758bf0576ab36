/*
 * Drives an image toggle switch and invisible buttons and switches with pointer and key input,
 * then checks the parameter, its capture state, the logged gestures and the painted pixels. The
 * fixture puts the image switch on screen before a test body runs, so tests that show a control of
 * their own hide it first and hide theirs again at the end. Where a press changes the picture, the
 * test waits for a paint before it reads a pixel.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datamodel/Action.h"
#include "datamodel/CaptureObjects.h"
#include "gui/graphics/Bitmap.h"
#include "tests/widgets/ControlsOnScreen.h"
#include "widgets/ToggleSwitch.h"

// Xlib after GoogleTest.
#include <X11/keysym.h>

using Tarsk::Core::C2DSize;
using Tarsk::DataModel::GUIWidgets::CGUIImageParamToggleSwitch;
using Tarsk::DataModel::GUIWidgets::CGUIInvisibleActionButton;
using Tarsk::DataModel::GUIWidgets::CGUIInvisibleParamButton;
using Tarsk::DataModel::GUIWidgets::CGUIInvisibleParamToggleSwitch;
using Tarsk::DataModel::Objects::CAction;
using Tarsk::DataModel::Objects::CCaptureParam;
using Tarsk::Graphics::CDIBBitmap;
using ToggleSwitchEntries = std::vector<std::string>;
using namespace WidgetsTest;

namespace
{

constexpr uint32_t kReleased = 0x404040;
constexpr uint32_t kPushedColour = 0xE02020;

std::unique_ptr<CDIBBitmap> Plain(uint32_t colour)
{
    auto image = std::make_unique<CDIBBitmap>(40, 30, 32);
    // The stride counts bytes, so the row offset is added to a byte pointer and only then is the
    // row read as 32-bit pixels. The top byte is forced to 0xFF to make each pixel opaque.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image->GetPixels()) + y * image->GetStride())[x] =
                0xFF000000u | colour;
    return image;
}

class ToggleSwitch : public ControlsOnScreen
{
protected:
    void SetUp() override
    {
        ControlsOnScreen::SetUp();
        // A fatal failure or a skip in the base SetUp only leaves that function, so it has to be
        // checked here before controls are built on a missing screen.
        if (HasFatalFailure() || IsSkipped())
            return;
        SetRange(param, -12, 12, 0, -12);
        released = Plain(kReleased);
        pushed = Plain(kPushedColour);
        toggle = std::make_unique<CGUIImageParamToggleSwitch>(&param);
        // Images 0 to 3 are the released colour and image 4 the pushed one, so a single pixel
        // tells the two states apart.
        for (int32_t look = 0; look < 4; ++look)
            toggle->GetImages().SetImage(look, released.get(), nullptr);
        toggle->GetImages().SetImage(4, pushed.get(), nullptr);
        toggle->GetImages().FitSizeToImages();
        Show(toggle.get());
    }
    void TearDown() override
    {
        Hide();
        toggle.reset();
        ControlsOnScreen::TearDown();
    }

    // Declared before the switch that is given its address, so it is destroyed after it.
    CCaptureParam param;
    std::unique_ptr<CDIBBitmap> released, pushed;
    std::unique_ptr<CGUIImageParamToggleSwitch> toggle;
};

TEST_F(ToggleSwitch, HeldWritesTheMaximumReleasedTheMinimumInOneGesture)
{
    CParamLog log(param);
    MoveTo(20, 15);
    Button(1, true);
    EXPECT_EQ(12, param.GetValue());
    EXPECT_TRUE(param.IsCaptured());
    ASSERT_TRUE(WaitForPaint());
    EXPECT_EQ(kPushedColour, PixelAt(20, 15));
    SavePicture("toggle_switch_held", 80, 50);
    Button(1, false);
    EXPECT_EQ(-12, param.GetValue());
    EXPECT_EQ((ToggleSwitchEntries{"begin", "set 12.0000*", "set -12.0000*", "end"}), log.entries);
    ASSERT_TRUE(WaitForPaint());
    EXPECT_EQ(kReleased, PixelAt(20, 15));
}

TEST_F(ToggleSwitch, DraggingOutReleasesAndComingBackPushesAgain)
{
    CParamLog log(param);
    MoveTo(20, 15);
    Button(1, true);
    MoveTo(120, 100);
    EXPECT_EQ(-12, param.GetValue());
    EXPECT_FALSE(param.IsCaptured());
    // The button is still down, so re-entering pushes again and opens a second gesture. That is
    // why two begins and two ends are expected below, and why the final release outside adds none.
    MoveTo(21, 15);
    EXPECT_EQ(12, param.GetValue());
    MoveTo(120, 100);
    Button(1, false);
    EXPECT_EQ(-12, param.GetValue());
    EXPECT_FALSE(param.IsCaptured());
    EXPECT_EQ(2, log.Count("begin"));
    EXPECT_EQ(2, log.Count("end"));
    EXPECT_TRUE(log.AllWritesCaptured());
}

TEST_F(ToggleSwitch, SwitchKeysHoldItAndSpaceDoesNothing)
{
    MoveTo(20, 15);
    ClickAt(20, 15);  // the focus
    FocusHost();
    ASSERT_TRUE(PumpUntil([this] { return toggle->HasFocus(); }));
    // Started only after the click that gave the focus, so the log holds just the three key
    // gestures.
    CParamLog log(param);
    for (unsigned long keysym : {XK_Return, XK_Up, XK_Next})
    {
        Key(keysym, true);
        Pump(20);
        EXPECT_EQ(12, param.GetValue()) << keysym;
        EXPECT_TRUE(toggle->GetPushableState().IsPushed());
        Key(keysym, false);
        EXPECT_EQ(-12, param.GetValue()) << keysym;
        EXPECT_FALSE(param.IsCaptured());
    }
    EXPECT_EQ(3, log.Count("begin"));
    log.entries.clear();
    TapKey(XK_space);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(ToggleSwitch, InvisibleControlsDrawNothingAndTakeTheirWholeRectangle)
{
    Hide();
    CCaptureParam stepped;
    SetRange(stepped, 0, 1, 0, 0);
    CGUIInvisibleParamButton button(&stepped);
    button.GetControl().SetPositionsCount(2);
    button.SetSize(C2DSize(40, 20));
    Show(&button);
    const uint32_t background = PixelAt(150, 150);
    for (int y : {0, 10, 19})
        for (int x : {0, 20, 39})
            EXPECT_EQ(background, PixelAt(x, y)) << x << "," << y;

    // The clicks build on each other: with two positions over 0 to 1, a hit flips the value,
    // giving 1, 0, 1. The last two miss the 40 × 20 rectangle, at x = 45 and y = 25, and leave it
    // at 1.
    struct
    {
        int x, y;
        double expected;
    } const clicks[] = {{0, 0, 1}, {39, 19, 0}, {20, 10, 1}, {45, 10, 1}, {20, 25, 1}};
    for (const auto& c : clicks)
    {
        ClickAt(c.x, c.y);
        ResetClicks();
        EXPECT_EQ(c.expected, stepped.GetValue()) << c.x << "," << c.y;
    }
    Hide();

    CGUIInvisibleParamToggleSwitch invisibleToggle(&param);
    invisibleToggle.SetSize(C2DSize(40, 20));
    Show(&invisibleToggle);
    // The last pixel inside the 40 × 20 rectangle, where a press must still count.
    MoveTo(39, 19);
    Button(1, true);
    EXPECT_EQ(12, param.GetValue());
    Button(1, false);
    EXPECT_EQ(-12, param.GetValue());
    Hide();
}

TEST_F(ToggleSwitch, InvisibleActionButtonFollowsItsAction)
{
    Hide();
    int runs = 0;
    struct CRun : Tarsk::Core::ICommand
    {
        explicit CRun(int* p) : pRuns(p) {}
        void Execute() override { ++*pRuns; }
        int* pRuns;
    } run(&runs);
    CAction action(&run);
    // Disabled before the button exists, so the button has to pick up the state when it is built.
    // The later calls check that it also follows changes.
    action.SetEnabled(false);
    CGUIInvisibleActionButton button(action);
    EXPECT_FALSE(button.IsEnabled());
    button.SetSize(C2DSize(40, 20));
    Show(&button);
    ClickAt(20, 10);
    EXPECT_EQ(0, runs);

    action.SetEnabled(true);
    EXPECT_TRUE(button.IsEnabled());
    ResetClicks();
    MoveTo(20, 10);
    Button(1, true);
    EXPECT_EQ(0, runs);  // on release
    Button(1, false);
    EXPECT_EQ(1, runs);
    action.SetEnabled(false);
    EXPECT_FALSE(button.IsEnabled());
    Hide();
}

}  // namespace
