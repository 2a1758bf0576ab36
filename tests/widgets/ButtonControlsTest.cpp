/*
 * Checks pressable widgets on screen: which of five look images shows, and how presses, releases,
 * double clicks and keys become steps of a parameter or runs of an action. CTestButton joins a
 * control, a state, graphics and an input handler: input goes to the handler, which works on the
 * control and the state, and the graphics are built on that state. The fixture shows a
 * five-position parameter button before each test and takes it down afterwards; the action test
 * hides it and shows its own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "datamodel/Action.h"
#include "datamodel/CaptureObjects.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/ImageDrawers.h"
#include "tests/widgets/ControlsOnScreen.h"
#include "widgets/ActionControl.h"
#include "widgets/PushableWidgetState.h"

// Xlib after GoogleTest.
#include <X11/keysym.h>

using Tarsk::Core::C2DSize;
using Tarsk::DataModel::Controls::CActionControl;
using Tarsk::DataModel::Controls::CParamControl;
using Tarsk::DataModel::GUIWidgets::CActionButtonUserControl;
using Tarsk::DataModel::GUIWidgets::CButtonUserControl;
using Tarsk::DataModel::GUIWidgets::CPushableImageWidgetGraphics;
using Tarsk::DataModel::GUIWidgets::CPushableWidgetState;
using Tarsk::DataModel::Objects::CAction;
using Tarsk::DataModel::Objects::CCaptureParam;
using Tarsk::Graphics::CDIBBitmap;
using namespace Tarsk::DataModel::GUIWidgets::PushableWidget;
using namespace WidgetsTest;

namespace
{

// Indexed by the look constants, such as kDisabled and kHover. The five colours differ, so one
// pixel read back tells which look was drawn.
constexpr uint32_t kLookColours[5] = {0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0xFF0000};

// Five 40 × 30 images of one colour, one per look.
struct SLookImages
{
    SLookImages()
    {
        for (uint32_t colour : kLookColours)
        {
            auto image = std::make_unique<CDIBBitmap>(40, 30, 32);
            // The row is found in bytes, as y times the stride, before the cast to 32-bit pixels,
            // because a row may take more than 40 × 4 = 160 bytes. The 0xFF000000 makes each pixel
            // opaque.
            for (int32_t y = 0; y < 30; ++y)
                for (int32_t x = 0; x < 40; ++x)
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image->GetPixels()) + y * image->GetStride())[x] =
                        0xFF000000u | colour;
            images.push_back(std::move(image));
        }
    }
    std::vector<std::unique_ptr<CDIBBitmap>> images;
};

// The make of the pressable widgets: the state, the look images and the button handler.
template <class TControl, class TUserControl>
class CTestButton : public Tarsk::GUI::CLightWidget
{
public:
    // The forwarded target lets one template take either a parameter's address or an action by
    // reference. The handler is given the base class's mouse and keyboard handlers by qualified
    // name, because the overrides below return the handler itself.
    template <class TTarget>
    explicit CTestButton(TTarget&& target)
        : control(std::forward<TTarget>(target)),
          state(*this),
          graphics(state),
          user(CLightWidget::GetMouseHandler(), CLightWidget::GetKeyboardHandler(), *this, control, state)
    {
        // Built once for each kind of button and kept until the program ends, since the graphics
        // get plain pointers to the images.
        static SLookImages looks;
        for (int32_t i = 0; i < 5; ++i)
            graphics.SetImage(i, looks.images[i].get(), nullptr);
        ConnectGraphics();
        graphics.FitSizeToImages();
    }
    // Runs before the members are destroyed, so the graphics are disconnected while they still
    // exist.
    ~CTestButton() override { DisconnectGraphics(); }

    Tarsk::Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    const Tarsk::Graphics::I2DGraphics* GetGraphics() const override { return &graphics; }
    Tarsk::GUI::IMouseTarget* GetMouseHandler() override { return &user; }
    Tarsk::GUI::IKeyboardTarget* GetKeyboardHandler() override { return &user; }

    // The order of declaration matters: graphics is built from state, and user from control and
    // state.
    TControl control;
    CPushableWidgetState state;
    CPushableImageWidgetGraphics graphics;
    TUserControl user;
};

typedef CTestButton<CParamControl, CButtonUserControl> CParamButton;
typedef CTestButton<CActionControl, CActionButtonUserControl> CActionButton;

class CCount : public Tarsk::Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

class ButtonControls : public ControlsOnScreen
{
protected:
    void SetUp() override
    {
        ControlsOnScreen::SetUp();
        // GoogleTest calls TearDown even after a failed or skipped set-up, so button may still be
        // null there.
        if (HasFatalFailure() || IsSkipped())
            return;
        SetRange(param, 0, 1, 0, 0);
        button = std::make_unique<CParamButton>(&param);
        // Five positions over 0 to 1 lie 1 / (5 - 1) = 0.25 apart, the step that the tests below
        // count with.
        button->control.SetPositionsCount(5);
        Show(button.get());
    }
    void TearDown() override
    {
        // The widget leaves the screen before it is destroyed, and the base class closes down
        // last.
        Hide();
        button.reset();
        ControlsOnScreen::TearDown();
    }

    CCaptureParam param;
    std::unique_ptr<CParamButton> button;
};

}  // namespace

TEST_F(ButtonControls, DisabledLookWinsAndPushedFlagNotifiesOnlyChanges)
{
    CCount pushedChanges;
    button->state.GetPushedChangedEvent().AddListener(pushedChanges);
    EXPECT_EQ(kNormal, button->state.GetState());
    button->state.SetPushed(true);
    // The flag is already set, so this call must not notify: the count stays at 1.
    button->state.SetPushed(true);
    EXPECT_EQ(1, pushedChanges.count);
    EXPECT_EQ(kPushed, button->state.GetState());
    // Disabling hides the pushed look without clearing the flag, so the pushed look is back as
    // soon as the button is enabled.
    button->SetEnabled(false);
    EXPECT_EQ(kDisabled, button->state.GetState());
    ASSERT_TRUE(WaitForPaint());
    EXPECT_EQ(kLookColours[kDisabled], PixelAt(20, 15));
    button->SetEnabled(true);
    EXPECT_EQ(kPushed, button->state.GetState());
    ASSERT_TRUE(WaitForPaint());
    EXPECT_EQ(kLookColours[kPushed], PixelAt(20, 15));
    SavePicture("button_pushed", 80, 50);
    button->state.SetPushed(false);
    EXPECT_EQ(2, pushedChanges.count);
    // pushedChanges ends with this test, but the button lives until TearDown, so the listener has
    // to go first.
    button->state.GetPushedChangedEvent().RemoveAllListeners(&pushedChanges);
}

TEST_F(ButtonControls, CommittedClicksWalkThePositionsAndWrap)
{
    CParamLog log(param);
    std::vector<double> seen;
    for (int i = 0; i < 5; ++i)
    {
        ClickAt(20, 15);
        seen.push_back(param.GetValue());
    }
    // Each click adds 0.25, and the fifth goes from 1 back to 0. Each has its own begin and end.
    EXPECT_EQ((std::vector<double>{0.25, 0.5, 0.75, 1, 0}), seen);
    EXPECT_EQ(5, log.Count("begin"));
    EXPECT_EQ(5, log.Count("end"));
    EXPECT_TRUE(log.AllWritesCaptured());

    // Two positions without loop: stays at the last one.
    button->control.SetPositionsCount(2);
    // The value is 0 after the wrap. The first click takes it to 1, and the other two must leave
    // it there.
    button->user.SetLoop(false);
    for (int i = 0; i < 3; ++i)
        ClickAt(20, 15);
    EXPECT_EQ(1, param.GetValue());

    // The mouse is still over it: hover look.
    ASSERT_TRUE(WaitForPaint());
    EXPECT_EQ(kLookColours[kHover], PixelAt(20, 15));
}

TEST_F(ButtonControls, LeavingAndComingBackMakesTwoGesturesAndOneStep)
{
    CParamLog log(param);
    MoveTo(20, 15);
    Button(1, true);
    EXPECT_TRUE(button->state.IsPushed());
    // Leaving with the button held ends the gesture and the pushed look. Coming back begins a new
    // gesture, and only the release inside writes the value, so one step lies between two begins.
    MoveTo(100, 100);
    EXPECT_FALSE(button->state.IsPushed());
    EXPECT_FALSE(param.IsCaptured());
    MoveTo(21, 15);
    EXPECT_TRUE(button->state.IsPushed());
    Button(1, false);
    EXPECT_EQ(0.25, param.GetValue());
    EXPECT_EQ((std::vector<std::string>{"begin", "end", "begin", "set 0.2500*", "end"}), log.entries);

    // Released outside: nothing written, the look is no longer pushed (the press gave the focus).
    log.entries.clear();
    MoveTo(20, 15);
    Button(1, true);
    MoveTo(100, 100);
    Button(1, false);
    EXPECT_EQ(0, log.Writes());
    EXPECT_EQ(kFocus, button->state.GetState());
}

TEST_F(ButtonControls, ResetModifierClickResetsWithoutPushing)
{
    param.SetValue(0.75);
    // The default differs from both the current 0.75 and the next step, 1, so a value of 0.25 can
    // only come from the reset.
    param.GetInfo().SetDefault(0.25);
    CParamLog log(param);
    MoveTo(20, 15);
    Key(XK_Alt_L, true);
    Button(1, true);
    EXPECT_FALSE(button->state.IsPushed());
    // The reset happens on the press. The release that follows must add neither a step nor a
    // second write.
    EXPECT_EQ(0.25, param.GetValue());
    Button(1, false);
    Key(XK_Alt_L, false);
    EXPECT_EQ(0.25, param.GetValue());
    EXPECT_EQ((std::vector<std::string>{"begin", "set 0.2500*", "end"}), log.entries);
}

TEST_F(ButtonControls, KeysStepOncePerPressAndDResetsWithoutGesture)
{
    MoveTo(20, 15);
    ClickAt(20, 15);  // focus, 0.25
    FocusHost();
    ASSERT_TRUE(PumpUntil([this] { return button->HasFocus(); }));
    // Made after the click that gave the focus, so that click's gesture is not counted.
    CParamLog log(param);
    struct SCase
    {
        unsigned long keysym;
        double expected;
    } cases[] = {{XK_Return, 0.5}, {XK_Up, 0.75}, {XK_Down, 1}, {XK_Left, 0}, {XK_Right, 0.25},
                 {XK_Prior, 0.5}, {XK_Next, 0.75}, {XK_space, 0.75}};
    // Each row starts from the value the row before left, beginning at 0.25. Down and Left step
    // forward like the others: Down goes from 0.75 to 1, and Left then wraps to 0. Space changes
    // nothing, so eight keys give seven gestures.
    for (const SCase& c : cases)
    {
        Key(c.keysym, true);
        Key(c.keysym, false);
        EXPECT_DOUBLE_EQ(c.expected, param.GetValue()) << c.keysym;
    }
    EXPECT_EQ(7, log.Count("begin"));
    EXPECT_EQ(7, log.Count("end"));
    log.entries.clear();
    TapKey(XK_d);
    EXPECT_EQ(0, param.GetValue());
    // A reset by key is the user's gesture, as the reset click.
    EXPECT_EQ((std::vector<std::string>{"begin", "set 0.0000*", "end"}), log.entries);
}

TEST_F(ButtonControls, ADoubleClickStepsTwice)
{
    DoubleClickAt(20, 15);
    // Both presses count: 0 to 0.25, then to 0.5.
    EXPECT_EQ(0.5, param.GetValue());
    EXPECT_FALSE(param.IsCaptured());
}

TEST_F(ButtonControls, ActionButtonRunsOnReleaseOrOnPress)
{
    // Makes room for the action button, which is clicked at the same coordinates.
    Hide();
    CCount runs;
    CAction action(&runs, false);
    CActionButton actionButton(action);
    Show(&actionButton);

    MoveTo(20, 15);
    Button(1, true);
    EXPECT_EQ(0, runs.count);
    Button(1, false);
    EXPECT_EQ(1, runs.count);
    // Released outside: not run.
    Button(1, true);
    MoveTo(100, 100);
    Button(1, false);
    EXPECT_EQ(1, runs.count);
    // A double click runs it twice.
    DoubleClickAt(20, 15);
    // One run from before plus two for the double click.
    EXPECT_EQ(3, runs.count);

    actionButton.user.SetExecuteOnMouseDown(true);
    MoveTo(20, 15);
    ResetClicks();
    Button(1, true);
    // The press runs it at once, and the release must not run it again.
    EXPECT_EQ(4, runs.count);
    Button(1, false);
    EXPECT_EQ(4, runs.count);

    // Return runs it once per press: on key-down with execute on mouse down, on key-up without.
    FocusHost();
    ASSERT_TRUE(PumpUntil([&actionButton] { return actionButton.HasFocus(); }));
    Key(XK_Return, true);
    EXPECT_EQ(5, runs.count);
    Key(XK_Return, false);
    EXPECT_EQ(5, runs.count);
    // Back to running on release: the same key now adds nothing when pressed and one run when let
    // go.
    actionButton.user.SetExecuteOnMouseDown(false);
    Key(XK_Return, true);
    EXPECT_EQ(5, runs.count);
    Key(XK_Return, false);
    EXPECT_EQ(6, runs.count);
    // actionButton is a local variable, so it is taken off the screen before it is destroyed.
    Hide();
}
