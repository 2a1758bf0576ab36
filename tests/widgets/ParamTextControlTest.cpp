/*
 * Drives a text control with pointer moves and button presses while it is shown, and checks its
 * colours, its text and the gestures the parameter hears; a text widget is checked for its width.
 * The fixture shows one control over a parameter from 0 to 10 and takes it down again after the
 * test. Pictures are saved only once WaitForPaint has succeeded.
 */
#include <gtest/gtest.h>

#include <memory>

#include "datamodel/CaptureObjects.h"
#include "gui/graphics/Color.h"
#include "tests/widgets/ControlsOnScreen.h"
#include "widgets/GUIParamTextControl.h"

// Xlib after GoogleTest.
#include <X11/keysym.h>

using Tarsk::Core::C2DSize;
using Tarsk::DataModel::GUIWidgets::CGUIParamTextControl;
using Tarsk::DataModel::GUIWidgets::CGUIParamTextWidget;
using Tarsk::DataModel::GUIWidgets::CTextControlColors;
using Tarsk::DataModel::Objects::CCaptureParam;
using Tarsk::Graphics::CRGBColor;
using namespace Tarsk::DataModel::GUIWidgets::PushableWidget;
using namespace WidgetsTest;

namespace
{

constexpr CRGBColor kNormalColour(10, 20, 30);
constexpr CRGBColor kHoverColour(200, 0, 0);

class ParamTextControl : public ControlsOnScreen
{
protected:
    void SetUp() override
    {
        ControlsOnScreen::SetUp();
        // A failure or skip in the base leaves only the base's SetUp, so it is checked here before
        // anything is shown. TearDown still runs in that case, with a null control.
        if (HasFatalFailure() || IsSkipped())
            return;
        SetRange(param, 0, 10, 0, 0);
        control = std::make_unique<CGUIParamTextControl>(&param, false);
        control->SetTextSize(80, 20);
        CTextControlColors colors;
        colors.normal = kNormalColour;
        colors.hover = kHoverColour;
        control->GetTextGraphics().SetStateTextColors(colors);
        Show(control.get());
    }
    void TearDown() override
    {
        // Off the screen first, then destroyed, and the base's part last: the reverse of SetUp.
        Hide();
        control.reset();
        ControlsOnScreen::TearDown();
    }
    uint32_t TextColour() { return control->GetTextGraphics().GetDrawer().GetTextColor(); }

    // Declared before the control, which is given its address, so that it is destroyed after it.
    CCaptureParam param;
    std::unique_ptr<CGUIParamTextControl> control;
};

}  // namespace

TEST_F(ParamTextControl, HoverColourCascadesToFocusAndPushed)
{
    struct SCase
    {
        CTextControlColors colours;
        // In the order Resolve fills: disabled, normal, focus, hover, pushed. A colour not given
        // falls back, disabled and hover to normal, focus and pushed to hover.
        CRGBColor expected[5];
    };
    CTextControlColors onlyHover;
    onlyHover.normal = kNormalColour;
    onlyHover.hover = kHoverColour;
    CTextControlColors all = onlyHover;
    all.disabled = CRGBColor(1, 1, 1);
    all.focus = CRGBColor(2, 2, 2);
    all.pushed = CRGBColor(3, 3, 3);
    CTextControlColors none;
    none.normal = kNormalColour;
    const SCase cases[] = {
        {onlyHover, {kNormalColour, kNormalColour, kHoverColour, kHoverColour, kHoverColour}},
        {all, {CRGBColor(1, 1, 1), kNormalColour, CRGBColor(2, 2, 2), kHoverColour, CRGBColor(3, 3, 3)}},
        {none, {kNormalColour, kNormalColour, kNormalColour, kNormalColour, kNormalColour}},
    };
    for (const SCase& c : cases)
    {
        CRGBColor resolved[5];
        c.colours.Resolve(resolved);
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(resolved[i] == c.expected[i]) << i;
    }

    // On screen, with only the hover colour given.
    EXPECT_EQ(kNormalColour.ToPacked(), TextColour());
    control->SetFocus(true);
    EXPECT_EQ(kFocus, control->GetPushableState().GetState());
    EXPECT_EQ(kHoverColour.ToPacked(), TextColour());
    // Hover wins over focus. Both show the same colour here, so only the state tells them apart.
    MoveTo(40, 10);
    EXPECT_EQ(kHover, control->GetPushableState().GetState());
    EXPECT_EQ(kHoverColour.ToPacked(), TextColour());
    ResetClicks();
    Button(1, true);
    EXPECT_EQ(kPushed, control->GetPushableState().GetState());
    EXPECT_EQ(kHoverColour.ToPacked(), TextColour());
    ASSERT_TRUE(WaitForPaint());
    SavePicture("param_text_control_pushed", 120, 40);
    Button(1, false);
    control->SetEnabled(false);
    // No disabled colour was given, so the normal one shows.
    EXPECT_EQ(kNormalColour.ToPacked(), TextColour());
    control->SetEnabled(true);
}

TEST_F(ParamTextControl, DraggingUpThirtyPixelsMovesHalfTheRange)
{
    CParamLog log(param);
    MoveTo(40, 15);
    ResetClicks();
    Button(1, true);
    // Six steps take y from 15 to -15, through negative coordinates, within a single gesture. The
    // 30 px give 5 of 10, so the whole range takes 60 px.
    for (int y = 10; y >= -15; y -= 5)
        MoveTo(40, y);
    Button(1, false);
    EXPECT_DOUBLE_EQ(5, param.GetValue());
    EXPECT_EQ(1, log.Count("begin"));
    EXPECT_EQ(1, log.Count("end"));
    ASSERT_TRUE(WaitForPaint());
    EXPECT_STREQ("5.00 ", control->GetTextViewer().GetValue());  // number and (empty) unit
}

TEST_F(ParamTextControl, TextWidgetFollowsItsTextUnlessGivenAWidth)
{
    Hide();
    CGUIParamTextWidget widget(&param);
    // A size of -1 leaves that side to the text.
    widget.SetTextSize(-1, -1);
    Show(&widget);
    const double narrow = widget.GetSize().width;
    EXPECT_GT(narrow, 0);
    // The maximum is raised first, so that 12345.678 lies within the range.
    param.GetInfo().SetMax(100000);
    param.SetValue(12345.678);
    const double wide = widget.GetSize().width;
    EXPECT_GT(wide, narrow);
    ASSERT_TRUE(WaitForPaint());
    SavePicture("param_text_widget", 120, 40);
    param.SetValue(1);
    EXPECT_LT(widget.GetSize().width, wide);

    widget.SetTextSize(80, -1);
    EXPECT_EQ(80, widget.GetSize().width);
    param.SetValue(12345.678);
    EXPECT_EQ(80, widget.GetSize().width);
    EXPECT_FALSE(widget.AcceptsMouse());
    // The widget is local to the test and must leave the screen before it is destroyed.
    Hide();
}
