/*
 * Feeds mouse events straight to the mouse targets of an XY pad and a zoom selector, without a
 * window, and checks what they write to their parameters. SPadParam pairs a parameter with
 * counters of its begin and end events, which separates plain writes from gestures. The pad writes
 * positions as the pointer hovers. The selector turns a press, drag and release into a zoom and an
 * offset per axis, and the tests put those back through View to see whether the selection's centre
 * lands in the middle, at 0.5.
 */
#include <gtest/gtest.h>

#include <vector>

#include "datamodel/CaptureObjects.h"
#include "tests/widgets/ZoomedWidgetsTestSupport.h"
#include "widgets/GUIParamMouseCoordinates.h"
#include "widgets/GUIXYZoomSelector.h"

using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using Tarsk::DataModel::GUIWidgets::CGUIParamMouseCoordinates;
using Tarsk::DataModel::GUIWidgets::CGUIXYZoomSelector;
using Tarsk::DataModel::Objects::CCaptureParam;
using ZoomedWidgetsTest::CMouseEvent;
using ZoomedWidgetsTest::CPicture;
using ZoomedWidgetsTest::kControl;
using ZoomedWidgetsTest::kOption;
using ZoomedWidgetsTest::kShift;

namespace
{

struct SCounter : public Tarsk::Core::ICommand
{
    void Execute() override { ++count; }
    int count = 0;
};

// A parameter from min to max with a default, counting its gestures.
struct SPadParam
{
    SPadParam(double min, double max, double defaultValue)
    {
        param.GetInfo().SetMax(max);
        param.GetInfo().SetMin(min);
        param.GetInfo().SetDefault(defaultValue);
        param.SetValue(defaultValue);
        param.GetBeginCaptureEventProvider()->AddListener(begins);
        param.GetEndCaptureEventProvider()->AddListener(ends);
    }
    // The counters are declared after the parameter and so are destroyed before it; they are
    // unregistered here while both still exist.
    ~SPadParam()
    {
        param.GetBeginCaptureEventProvider()->RemoveAllListeners(&begins);
        param.GetEndCaptureEventProvider()->RemoveAllListeners(&ends);
    }
    double Value() const { return param.GetValue(); }

    CCaptureParam param;
    SCounter begins;
    SCounter ends;
};

TEST(XYPad, HoverPositionBecomesTheTwoParametersWithoutAGesture)
{
    SPadParam x(0, 1, 0.3);
    SPadParam y(0, 1, 0.3);
    CGUIParamMouseCoordinates pad(&x.param, &y.param);
    pad.SetSize(C2DSize(101, 101));
    struct SCase
    {
        int px, py;
        double x, y;
    };
    // A pad of 101 pixels has positions 0 to 100, so pixel p stands for p / 100. The vertical axis
    // is turned over: row 75 gives 1 - 75 / 100 = 0.25.
    for (const SCase& c :
         {SCase{0, 100, 0, 0}, SCase{100, 0, 1, 1}, SCase{50, 50, 0.5, 0.5}, SCase{25, 75, 0.25, 0.25}})
    {
        pad.GetMouseTarget()->OnMouseMove(CMouseEvent(c.px, c.py));
        EXPECT_DOUBLE_EQ(c.x, x.Value()) << c.px << "," << c.py;
        EXPECT_DOUBLE_EQ(c.y, y.Value()) << c.px << "," << c.py;
    }
    EXPECT_EQ(0, x.begins.count + y.begins.count);

    // Outside the pad and with a button held nothing is written.
    pad.GetMouseTarget()->OnMouseMove(CMouseEvent(101, 20));
    pad.GetMouseTarget()->OnMouseMove(CMouseEvent(-1, 20));
    pad.GetMouseTarget()->OnMouseDrag(CMouseEvent(10, 10, true));
    pad.GetMouseTarget()->OnMouseMove(CMouseEvent(10, 10, true));  // a drag reported as a move
    EXPECT_DOUBLE_EQ(0.25, x.Value());
    EXPECT_DOUBLE_EQ(0.25, y.Value());
    // The pad is transparent and yet answers a hit test.
    EXPECT_TRUE(pad.GetGraphics()->HitTest(Tarsk::Core::C2DPoint(5, 5)));
    EXPECT_TRUE(pad.GetGraphics()->IsTransparent());
}

TEST(XYPad, ADegenerateAxisIsNotWritten)
{
    SPadParam x(0, 1, 0.3);
    SPadParam y(0, 1, 0.3);
    CGUIParamMouseCoordinates pad(&x.param, &y.param);
    pad.SetSize(C2DSize(1, 11));
    // Positions are divided by the extent less one, which is 0 for a width of 1, so x keeps its
    // 0.3. Row 1 of 11 gives y = 1 - 1 / 10 = 0.9. The second half swaps the two axes.
    pad.GetMouseTarget()->OnMouseMove(CMouseEvent(0, 1));
    EXPECT_DOUBLE_EQ(0.3, x.Value());
    EXPECT_DOUBLE_EQ(0.9, y.Value());
    pad.SetSize(C2DSize(11, 1));
    pad.GetMouseTarget()->OnMouseMove(CMouseEvent(10, 0));
    EXPECT_DOUBLE_EQ(1, x.Value());
    EXPECT_DOUBLE_EQ(0.9, y.Value());
}

// A 200 × 100 selector over unzoomed axes; zooms from 1 to 16, offsets from 0 to 1.
struct SSelectorFixture : public ::testing::Test
{
    SSelectorFixture() { selector.SetSize(C2DSize(200, 100)); }

    // Presses at the first point, drags by way of the midpoint to the second and releases there.
    // Two equal points make a click.
    void Drag(int x0, int y0, int x1, int y1, uint32_t modifiers = 0)
    {
        auto* target = selector.GetMouseTarget();
        target->OnLeftButtonDown(CMouseEvent(x0, y0, true, modifiers));
        target->OnMouseDrag(CMouseEvent((x0 + x1) / 2, (y0 + y1) / 2, true, modifiers));
        target->OnMouseDrag(CMouseEvent(x1, y1, true, modifiers));
        target->OnLeftButtonUp(CMouseEvent(x1, y1, false, modifiers));
    }

    // Where the display shows an absolute position for a zoom and offset.
    static double View(double p, double zoom, double offset) { return p * zoom - (zoom - 1) * offset; }

    SPadParam x{0, 1, 0};
    SPadParam y{0, 1, 0};
    SPadParam xZoom{1, 16, 1};
    SPadParam xOffset{0, 1, 0};
    SPadParam yZoom{1, 16, 1};
    SPadParam yOffset{0, 1, 0};
    // Declared last because it is given the addresses of the parameters above, which are then
    // destroyed after it.
    CGUIXYZoomSelector selector{&x.param,       &y.param,     &xZoom.param,
                                &xOffset.param, &yZoom.param, &yOffset.param};
};

using XYZoomSelector = SSelectorFixture;

TEST_F(XYZoomSelector, DraggedRectangleFillsTheView)
{
    // Both end pixels belong to the selection: columns 10 to 59 are 50, so the zoom is 200 / 50 =
    // 4, and rows 10 to 29 are 20, so it is 100 / 20 = 5.
    Drag(10, 10, 59, 29);
    EXPECT_DOUBLE_EQ(4, xZoom.Value());
    EXPECT_DOUBLE_EQ(5, yZoom.Value());
    // The selection spans the pixel edges 10 and 60, with its middle at 35, or 35 / 199 = 0.1759.
    // At zoom 4 the offset that brings it to 0.5 is (4 × 0.1759 - 0.5) / 3, about 0.068.
    const double cx = (10 + 60) / 2.0 / 199;
    EXPECT_NEAR(0.5, View(cx, 4, xOffset.Value()), 1e-12);
    const double cy = 1 - (10 + 30) / 2.0 / 99;  // pixel rows grow downwards
    EXPECT_NEAR(0.5, View(cy, 5, yOffset.Value()), 1e-12);
    // One gesture on each of the four, none on the coordinates, which followed the pointer.
    for (SPadParam* p : {&xZoom, &yZoom, &xOffset, &yOffset})
    {
        EXPECT_EQ(1, p->begins.count);
        EXPECT_EQ(1, p->ends.count);
    }
    EXPECT_EQ(0, x.begins.count);
    // The pointer ended at column 59 and row 29, and the row is counted from the bottom: 1 - 29 /
    // 99 = 70 / 99.
    EXPECT_DOUBLE_EQ(59.0 / 199, x.Value());
    EXPECT_DOUBLE_EQ(70.0 / 99, y.Value());
    EXPECT_FALSE(selector.GetMouseControl().IsSelecting());
    EXPECT_EQ(C2DSize(0, 0), selector.GetSelectorGraphics().GetSelection().size);
}

TEST_F(XYZoomSelector, ClickRecentresAZoomedAxisAndLeavesAnUnzoomedOne)
{
    // Set on the axis control and on its parameter alike, so that the two agree before the click.
    selector.GetXControl().SetZoom(2);
    xZoom.param.SetValue(2);
    selector.GetXControl().SetOffset(0.25);
    xOffset.param.SetValue(0.25);
    Drag(150, 40, 150, 40);
    EXPECT_DOUBLE_EQ(2, xZoom.Value());
    // The clicked pixel's absolute position is now in the middle of the view.
    const double clicked = ((2 - 1) * 0.25 + 150.5 / 199) / 2;
    // The middle of pixel 150 is at 0.7563 of the view, which is the absolute position (0.25 +
    // 0.7563) / 2 = 0.5031. Centring it at zoom 2 takes an offset of about 0.506.
    EXPECT_NEAR(0.5, View(clicked, 2, xOffset.Value()), 1e-12);
    // The unzoomed y axis is left alone.
    EXPECT_DOUBLE_EQ(1, yZoom.Value());
    // At zoom 1 the offset drops out of View, so there is nothing to recentre.
    EXPECT_DOUBLE_EQ(0, yOffset.Value());
}

TEST_F(XYZoomSelector, OffsetsUseTheZoomTheParameterAccepted)
{
    xZoom.param.GetInfo().SetMax(3);
    Drag(10, 10, 59, 29);
    // The selection asks for 4 but the parameter stops at 3. An offset worked out for 4, about
    // 0.068, would show the centre at 0.392 instead of 0.5, so the accepted zoom has to be read
    // back first.
    EXPECT_DOUBLE_EQ(3, xZoom.Value());
    const double cx = (10 + 60) / 2.0 / 199;
    EXPECT_NEAR(0.5, View(cx, 3, xOffset.Value()), 1e-12);
}

TEST_F(XYZoomSelector, SelectionEndsAtTheDisplaysFullRange)
{
    // Unzoomed, a drag past the right edge stops at the last column.
    Drag(100, 10, 500, 29);
    EXPECT_DOUBLE_EQ(2, xZoom.Value());  // 200 / (199 - 100 + 1)
}

TEST_F(XYZoomSelector, ResetsFromRightClicksAndTheResetModifier)
{
    struct SCase
    {
        int32_t resetKey;
        uint32_t modifiers;
        bool right;
        bool resets;
    };
    // A right click resets whatever modifiers are held. A left press resets only with the modifier
    // whose index is the reset key: index 0 is Option and index 2 is Control, so Option does
    // nothing special once the key is 2.
    const SCase cases[] = {
        {0, 0, true, true},         {0, kOption | kShift | kControl, true, true},
        {0, kOption, false, true},  {0, kControl, false, false},
        {2, kControl, false, true}, {2, kOption, false, false},
    };
    for (const SCase& c : cases)
    {
        xZoom.param.SetValue(3);
        yZoom.param.SetValue(4);
        xOffset.param.SetValue(0.5);
        yOffset.param.SetValue(0.25);
        selector.GetMouseControl().SetResetModifierKey(c.resetKey);
        auto* target = selector.GetMouseTarget();
        // The parameters are shared by all cases, so the gesture count is compared with its value
        // before this one.
        const int before = xZoom.begins.count;
        if (c.right)
        {
            target->OnRightButtonDown(CMouseEvent(20, 20, true, c.modifiers));
            EXPECT_TRUE(xZoom.param.IsCaptured());
            target->OnRightButtonUp(CMouseEvent(20, 20, false, c.modifiers));
        }
        else
        {
            // A resetting press finishes its gesture at once and starts no selection, so no
            // release is sent for it. Any other left press starts a selection that stays open
            // until the release.
            target->OnLeftButtonDown(CMouseEvent(20, 20, true, c.modifiers));
            EXPECT_EQ(!c.resets, selector.GetMouseControl().IsSelecting());
            if (!c.resets)
                target->OnLeftButtonUp(CMouseEvent(20, 20, false, c.modifiers));
        }
        EXPECT_EQ(before + 1, xZoom.begins.count);
        EXPECT_FALSE(xZoom.param.IsCaptured() || yOffset.param.IsCaptured());
        if (c.resets)
        {
            EXPECT_DOUBLE_EQ(1, xZoom.Value()) << c.resetKey << " " << c.modifiers;
            EXPECT_DOUBLE_EQ(1, yZoom.Value());
            EXPECT_DOUBLE_EQ(0, xOffset.Value());
            EXPECT_DOUBLE_EQ(0, yOffset.Value());
        }
        else
        {
            // A click on the unzoomed display: the zooms read back 1 and the offsets stay.
            EXPECT_DOUBLE_EQ(1, xZoom.Value()) << c.resetKey << " " << c.modifiers;
            EXPECT_DOUBLE_EQ(0.5, xOffset.Value());
            EXPECT_DOUBLE_EQ(0.25, yOffset.Value());
        }
    }
}

TEST_F(XYZoomSelector, TooSmallAWidgetWritesNothingButEndsTheGestures)
{
    // An extent of 1 or 0 leaves no distance to divide by, so no zoom or offset can be derived.
    // The captures begun by the press must still be closed on release.
    for (C2DSize size : {C2DSize(1, 50), C2DSize(50, 1), C2DSize(0, 0)})
    {
        selector.SetSize(size);
        Drag(0, 0, 0, 0);
        EXPECT_DOUBLE_EQ(1, xZoom.Value());
        EXPECT_DOUBLE_EQ(0, xOffset.Value());
        EXPECT_FALSE(xZoom.param.IsCaptured() || yZoom.param.IsCaptured() || xOffset.param.IsCaptured() ||
                     yOffset.param.IsCaptured());
    }
}

TEST_F(XYZoomSelector, SelectionRedrawsTheOldAndTheNewRectangleAndIsDrawn)
{
    std::vector<C2DRectangle> requests;
    struct SRecorder : public Tarsk::Core::TIArgCommand<const C2DRectangle&>
    {
        explicit SRecorder(std::vector<C2DRectangle>& list) : m_list(list) {}
        void Execute(const C2DRectangle& rect) override { m_list.push_back(rect); }
        std::vector<C2DRectangle>& m_list;
    } recorder(requests);
    auto& graphics = selector.GetSelectorGraphics();
    graphics.GetRedrawEvent().AddListener(recorder);

    graphics.SetSelection(C2DRectangle(10, 20, 30, 40));
    ASSERT_EQ(2u, requests.size());
    // The old rectangle is requested first, then the new one; before the first selection the old
    // one is empty.
    EXPECT_EQ(C2DRectangle(0, 0, 0, 0), requests[0]);
    EXPECT_EQ(C2DRectangle(10, 20, 30, 40), requests[1]);
    graphics.SetSelection(C2DRectangle(10, 20, 30, 40));
    EXPECT_EQ(2u, requests.size());
    graphics.SetSelection(C2DRectangle(12, 20, 30, 40));  // moved only
    ASSERT_EQ(4u, requests.size());
    // The old area has to be repainted too, or its outline would stay on screen.
    EXPECT_EQ(C2DRectangle(10, 20, 30, 40), requests[2]);
    EXPECT_EQ(C2DRectangle(12, 20, 30, 40), requests[3]);

    graphics.GetOutline().SetColor(Tarsk::Graphics::CRGBColor(255, 0, 0));
    CPicture picture(200, 100);
    graphics.Draw(*picture.surface);
    picture.Save("zoom-selector-outline");
    // The selection now covers columns 12 to 41 and rows 20 to 59. Only its border is red; the
    // inside keeps the opaque white that CPicture starts with.
    EXPECT_EQ(0xFFFF0000u, picture.Pixel(12, 40));  // left edge
    EXPECT_EQ(0xFFFF0000u, picture.Pixel(25, 20));  // top edge
    EXPECT_EQ(0xFFFFFFFFu, picture.Pixel(25, 40));  // inside
    graphics.GetRedrawEvent().RemoveAllListeners(&recorder);
}

}  // namespace
