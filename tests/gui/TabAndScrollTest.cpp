/*
 * Drives a tab widget and a scrollable pane inside an X11 window and compares what they report
 * with what their native views show. The tests make the window, create the control in its content
 * area, give it pages or a document, then send clicks and wheel notches. Two themes run through
 * them: what a call made before the native view exists still achieves later, and who deletes the
 * child widgets. Both suites run on the same fixture class under two alias names.
 */
#include <gtest/gtest.h>

#include "gui/IsolationWidget.h"
#include "gui/ScrollablePane.h"
#include "gui/TabWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/x11/X11View.h"
#include "tests/gui/NativeControlsSupport.h"
#include "tests/gui/WidgetTestSupport.h"

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using Tarsk::Graphics::CColorDrawer;
using Tarsk::Graphics::CRGBColor;
using namespace Tarsk::GUI;
using namespace Tarsk::GUI::Widgets;
using namespace ControlsTest;

namespace
{

// Asks the native view, not the widget, because a page may not be hidden itself and still sit
// under a hidden parent. A widget without a view counts as not shown.
bool IsShownOnScreen(IWidget& widget)
{
    CX11View* pView = CX11View::FromHandle(widget.GetNativeHandle());
    return pView && !pView->IsHiddenOrHasHiddenAncestor();
}

// A plain widget filled with one colour.
WidgetTest::CShowWidget* MakeFilled(const C2DSize& size, const CRGBColor& colour)
{
    auto* pWidget = new WidgetTest::CShowWidget(new CColorDrawer(colour, true));
    pWidget->SetSize(size);
    // The caller owns the result: the tests either wrap it in a unique_ptr or hand it to a pane
    // with the owning flag.
    return pWidget;
}

using TabWidget = ControlsOnScreen;

TEST_F(TabWidget, FirstTabShowsRememberedIndicesAndClicksSwitch)
{
    MakeWindow(260, 220);
    CTabWidget tabs;
    EXPECT_EQ(tabs.GetSize(), C2DSize(200, 200));
    // With no tab and nothing selected yet, -1 is the answer.
    EXPECT_EQ(tabs.GetSelectedTab(), -1);
    tabs.SetSize(C2DSize(240, 200));
    tabs.SetPosition(C2DPoint(10, 10));
    ASSERT_TRUE(tabs.Create(Content()));
    // Locals are destroyed in reverse order, so the pages go before the tab widget declared above
    // them.
    std::unique_ptr<WidgetTest::CShowWidget> general(MakeFilled(C2DSize(120, 80), CRGBColor(200, 60, 60)));
    std::unique_ptr<WidgetTest::CShowWidget> midi(MakeFilled(C2DSize(120, 80), CRGBColor(60, 160, 60)));
    std::unique_ptr<WidgetTest::CShowWidget> about(MakeFilled(C2DSize(120, 80), CRGBColor(60, 60, 200)));
    tabs.AddTab(general.get(), "General");
    EXPECT_EQ(tabs.GetSelectedTab(), 0);  // the first tab is selected by itself
    tabs.AddTab(midi.get(), "MIDI");
    tabs.AddTab(about.get(), "About");
    EXPECT_TRUE(general->IsCreated());
    EXPECT_EQ(general->GetPosition(), C2DPoint(0, 0));
    EXPECT_TRUE(IsShownOnScreen(*general));
    EXPECT_FALSE(IsShownOnScreen(*midi));

    // An index without a tab is only remembered; the shown tab answers.
    tabs.SelectTab(5);
    EXPECT_EQ(tabs.GetSelectedTab(), 0);
    Settle();
    Save("TabWidget");

    // Index 1 is the MIDI tab. Its rectangle is asked for at run time and clicked in the middle,
    // so the test does not depend on label widths.
    const Tarsk::Core::C2DRectangle second = tabs.GetTabRect(1);
    ClickAt(&tabs, second.origin.x + second.size.width / 2, second.origin.y + second.size.height / 2);
    EXPECT_TRUE(IsShownOnScreen(*midi));
    EXPECT_FALSE(IsShownOnScreen(*general));
    EXPECT_EQ(tabs.GetSelectedTab(), 1);

    tabs.RemoveAllTabs();
    EXPECT_EQ(tabs.GetTabsCount(), 0);
    // The click replaced the remembered 5 with 1, and with no tab left that stored index is the
    // answer again.
    EXPECT_EQ(tabs.GetSelectedTab(), 1);  // remembered
}

TEST_F(TabWidget, SelectionBeforeCreationIsAppliedWhenTheTabExists)
{
    MakeWindow(260, 220);
    CTabWidget tabs;
    tabs.SelectTab(1);
    EXPECT_EQ(tabs.GetSelectedTab(), 1);
    ASSERT_TRUE(tabs.Create(Content()));
    std::unique_ptr<WidgetTest::CShowWidget> a(MakeFilled(C2DSize(50, 50), CRGBColor(1, 2, 3)));
    std::unique_ptr<WidgetTest::CShowWidget> b(MakeFilled(C2DSize(50, 50), CRGBColor(1, 2, 3)));
    tabs.AddTab(a.get(), "A");
    tabs.AddTab(b.get(), "B");
    // Adding A, index 0, must not overwrite the early choice of 1; once B exists that choice takes
    // effect.
    EXPECT_EQ(tabs.GetSelectedTab(), 1);
    EXPECT_TRUE(IsShownOnScreen(*b));
}

using ScrollablePane = ControlsOnScreen;

TEST_F(ScrollablePane, BarsWheelStepsAndTheDocumentsTop)
{
    MakeWindow(260, 240);
    CScrollablePane pane;
    pane.SetSize(C2DSize(200, 200));
    pane.SetPosition(C2DPoint(10, 10));
    pane.SetVerticalScroller(false);  // no view yet: no effect
    pane.SetVerticalLineScroll(20);
    ASSERT_TRUE(pane.Create(Content()));
    EXPECT_EQ(pane.GetVerticalLineStep(), 20);
    auto* pContent = MakeFilled(C2DSize(150, 600), CRGBColor(90, 140, 210));
    ASSERT_TRUE(pContent->Create(&pane));
    // The content already has its native view inside the pane. Passing true hands over ownership,
    // which is why a raw pointer is enough here.
    pane.SetContent(pContent, true);
    // The 600 pixel height exceeds the 200 pixel pane, so the bar appears despite the early call
    // to hide it. The 150 pixel width still fits beside it.
    EXPECT_TRUE(pane.IsVerticalBarShown());
    EXPECT_FALSE(pane.IsHorizontalBarShown());
    EXPECT_EQ(pane.GetScrollOffset(), C2DPoint(0, 0));
    Settle();
    Save("ScrollablePane");

    // X11 reports the wheel as buttons 5 (down) and 4 (up). One notch moves by the line step of
    // 20, so the content's native position becomes -20.
    ClickAt(pContent, 50, 50, 5);  // one notch down
    EXPECT_EQ(pane.GetScrollOffset(), C2DPoint(0, 20));
    EXPECT_EQ(pContent->GetNativePosition(), C2DPoint(0, -20));
    ClickAt(pContent, 50, 50, 4);
    EXPECT_EQ(pane.GetScrollOffset(), C2DPoint(0, 0));

    // A wider content brings the horizontal bar; hiding the vertical one takes it away.
    pContent->SetSize(C2DSize(300, 600));
    EXPECT_TRUE(pane.IsHorizontalBarShown());
    pane.SetVerticalScroller(false);
    EXPECT_FALSE(pane.IsVerticalBarShown());
    // At 100 by 100 the content is smaller than the pane both ways, so nothing is left to scroll
    // sideways.
    pContent->SetSize(C2DSize(100, 100));
    EXPECT_FALSE(pane.IsHorizontalBarShown());
}

TEST_F(ScrollablePane, ContentOwnership)
{
    MakeWindow();
    CScrollablePane pane;
    ASSERT_TRUE(pane.Create(Content()));
    bool bOwnedGone = false;
    // Turns the deletion of a widget into a flag, since the widget itself can't be asked once it
    // is gone.
    struct CGone : public Tarsk::Core::ICommand
    {
        bool* p;
        explicit CGone(bool* b) : p(b) {}
        void Execute() override { *p = true; }
    } gone(&bOwnedGone);

    auto* pOwned = new CIsolationWidget;
    pOwned->GetDeletedEvent().AddListener(&gone);
    pane.SetContent(pOwned, true);
    // A pane that deleted its old content without comparing pointers would destroy the very widget
    // it is being given.
    pane.SetContent(pOwned, true);  // the same content: kept
    EXPECT_FALSE(bOwnedGone);
    EXPECT_EQ(pane.GetContent(), pOwned);

    CIsolationWidget borrowed;
    pane.SetContent(&borrowed, false);  // replacing an owned content deletes it
    EXPECT_TRUE(bOwnedGone);
    pane.SetContent(nullptr, false);  // a borrowed one survives
    EXPECT_EQ(pane.GetContent(), nullptr);
    // Using the widget after its release shows that the pane did not delete it; it lives on the
    // stack and must not be.
    borrowed.SetSize(C2DSize(5, 5));
}

}  // namespace

namespace
{

TEST_F(ScrollablePane, ContentSetBeforeCreationBecomesTheDocument)
{
    MakeWindow();
    CScrollablePane pane;
    pane.SetSize(C2DSize(100, 100));
    std::unique_ptr<WidgetTest::CShowWidget> content(MakeFilled(C2DSize(80, 400), CRGBColor(10, 20, 30)));
    // The content's view starts out in the window's content area, as the pane has no view of its
    // own yet.
    ASSERT_TRUE(content->Create(Content()));
    pane.SetContent(content.get(), false);
    ASSERT_TRUE(pane.Create(Content()));
    EXPECT_TRUE(pane.IsVerticalBarShown());
    EXPECT_EQ(content->GetNativePosition(), C2DPoint(0, 0));
    pane.ScrollTo(C2DPoint(0, 1000));  // kept inside the document
    // The largest offset is the document height less the visible height: 400 - 100 = 300.
    EXPECT_EQ(pane.GetScrollOffset(), C2DPoint(0, 300));
    // A borrowed content that goes first is forgotten.
    content.reset();
    EXPECT_EQ(pane.GetContent(), nullptr);
    EXPECT_FALSE(pane.IsVerticalBarShown());
}

}  // namespace
