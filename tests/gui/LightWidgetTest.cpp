/*
 * Runs light-widget trees without a real window and checks their repaint requests, child order,
 * ownership, focus, drawing and hit tests. The fixture builds a white root and attaches it to a
 * host that records the rectangles it is asked to repaint, and to a plain input manager. Tests
 * change a widget and compare the host's list with rectangles worked out by hand. That list only
 * grows, so it has to be cleared before the step being measured. The drawing tests share the same
 * tree but render it into canvases and read pixels back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/LightWidget.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/ImageGraphics.h"
#include "tests/gui/GraphicsTestSupport.h"
#include "tests/gui/LightWidgetTestSupport.h"

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using Tarsk::Core::C2DVector;
using Tarsk::Graphics::C2DEmptyGraphics;
using Tarsk::Graphics::CColorDrawer;
using Tarsk::Graphics::CRGBColor;
using Tarsk::GUI::CLightWidget;
using Tarsk::GUI::CLightWidgetAdapter;
using Tarsk::GUI::ILightWidget;
using Tarsk::GUI::ILightWidgetIterator;
using Tarsk::GUI::IWidgetBase;
using Tarsk::GUI::LightWidgets::CGraphicsLightWidget;
using namespace LightWidgetTest;

namespace
{

const CRGBColor kRed(255, 0, 0);
const CRGBColor kBlue(0, 0, 255);
const CRGBColor kWhite(255, 255, 255);

class CCount : public Tarsk::Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

// Keeps a copy of each rectangle, so a test can check both the number of requests and their
// contents, which are in the coordinates of the widget that sent them.
class CRectLog : public Tarsk::Core::TIArgCommand<const C2DRectangle&>
{
public:
    void Execute(const C2DRectangle& rect) override { rects.push_back(rect); }
    std::vector<C2DRectangle> rects;
};

// The caller owns the result and either passes it to AddChild with true or keeps it in a
// unique_ptr. The position counts from the parent's origin, not the host's.
CGraphicsLightWidget* MakeColor(const C2DRectangle& rect, const CRGBColor& color)
{
    auto* pWidget = new CGraphicsLightWidget(new CColorDrawer(color, true), true);
    pWidget->SetPosition(rect.origin);
    pWidget->SetSize(rect.size);
    return pWidget;
}

// The counterpart of MakeColor for a sibling that lies on top without hiding what is below it.
CGraphicsLightWidget* MakeClear(const C2DRectangle& rect)
{
    auto* pWidget = new CGraphicsLightWidget(new C2DEmptyGraphics(true, false), true);
    pWidget->SetPosition(rect.origin);
    pWidget->SetSize(rect.size);
    return pWidget;
}

// Lists the direct children from the bottom to the top, so the last entry is the front widget.
// Without children, First answers false and the list stays empty. The iterator belongs to the
// caller, hence the unique_ptr.
std::vector<ILightWidget*> Children(ILightWidget& widget)
{
    std::vector<ILightWidget*> children;
    std::unique_ptr<ILightWidgetIterator> pIt(widget.CreateChildrenIterator());
    for (bool bMore = pIt->First(); bMore; bMore = pIt->Next())
        children.push_back(pIt->GetCurrent());
    return children;
}

// A 200 × 100 white root attached to a recording host.
class LightWidgetTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.reset(MakeColor(C2DRectangle(0, 0, 200, 100), kWhite));
        // Without a host a widget does not count as shown and its invalidations go nowhere, so the
        // tree has to be attached before a test measures anything.
        root->AttachToHost(&host, &manager);
    }
    // Ends the tree while the host and the manager it points at still exist; widgets that go still
    // report to both.
    void TearDown() override { root.reset(); }

    // Adds and forgets the repaint that the addition asked for.
    CGraphicsLightWidget* Add(CGraphicsLightWidget* pChild, ILightWidget* pParent = nullptr)
    {
        (pParent ? pParent : root.get())->AddChild(pChild, true);
        // Empties the whole list, not just the entry of this addition, so earlier requests have to
        // be checked before the next Add.
        host.invalidated.clear();
        return pChild;
    }

    // Declared before root: members are destroyed in reverse order, so the host and the manager
    // outlive the tree.
    CRecordingHost host;
    CSimpleInputManager manager;
    std::unique_ptr<CGraphicsLightWidget> root;
};

TEST_F(LightWidgetTree, InvalidationIsClippedAndReducedByOpaqueSiblingsAbove)
{
    CGraphicsLightWidget* pChild = Add(MakeColor(C2DRectangle(10, 10, 50, 50), kRed));
    CCount invalidated;
    CRectLog requests;
    pChild->GetInvalidatedEvent().AddListener(invalidated);
    pChild->GetRedrawRequestEvent().AddListener(requests);

    // Nothing at all for an empty rectangle.
    pChild->Invalidate(C2DRectangle(5, 5, 0, 10));
    // Zero width above, zero height here: either one alone makes the rectangle empty.
    pChild->Invalidate(C2DRectangle(5, 5, 10, 0));
    EXPECT_TRUE(host.invalidated.empty());
    EXPECT_EQ(0, invalidated.count);
    EXPECT_TRUE(requests.rects.empty());

    // In the parent's coordinates, cut at the parent's edge.
    pChild->SetPosition(C2DPoint(180, 90));
    // The move itself asked for repaints; without this the size check below would count them too.
    host.invalidated.clear();
    pChild->Invalidate(C2DRectangle(0, 0, 50, 50));
    ASSERT_EQ(1u, host.invalidated.size());
    // The root ends at 200 × 100, so a child at (180, 90) has 200 - 180 = 20 columns and 100 - 90
    // = 10 rows left of its 50 × 50.
    EXPECT_EQ(C2DRectangle(180, 90, 20, 10), host.invalidated[0]);
    // The child's own event carries the rectangle as it was asked for, uncut and from the child's
    // origin.
    EXPECT_EQ(C2DRectangle(0, 0, 50, 50), requests.rects.back());
    pChild->SetPosition(C2DPoint(10, 10));

    // Wholly under an opaque sibling: nothing reaches the parent, the child still hears of it.
    CGraphicsLightWidget* pCover = Add(MakeColor(C2DRectangle(0, 0, 100, 100), kBlue));
    // Moving the child back may have notified these two listeners, so both start afresh and the
    // counts below belong to InvalidateAll alone.
    invalidated.count = 0;
    requests.rects.clear();
    pChild->InvalidateAll();
    EXPECT_TRUE(host.invalidated.empty());
    EXPECT_EQ(1, invalidated.count);
    ASSERT_EQ(1u, requests.rects.size());
    EXPECT_EQ(C2DRectangle(0, 0, 50, 50), requests.rects[0]);

    // An opaque sibling covering the whole height of the left part takes that band away.
    pCover->SetSize(C2DSize(30, 100));
    host.invalidated.clear();
    pChild->InvalidateAll();
    ASSERT_EQ(1u, host.invalidated.size());
    // The child spans columns 10 to 60 and the cover 0 to 30 over its full height. The 20 columns
    // from 10 to 30 fall away, which leaves 60 - 30 = 30 columns starting at x = 30.
    EXPECT_EQ(C2DRectangle(30, 10, 30, 50), host.invalidated[0]);

    // One lying inside the rectangle leaves it whole.
    pCover->SetPosition(C2DPoint(20, 20));
    pCover->SetSize(C2DSize(10, 10));
    host.invalidated.clear();
    pChild->InvalidateAll();
    ASSERT_EQ(1u, host.invalidated.size());
    // The cover now spans 20 to 30 on both axes, inside the child's 10 to 60. What is left around
    // it is a frame, which one rectangle cannot describe, so the request goes out uncut.
    EXPECT_EQ(C2DRectangle(10, 10, 50, 50), host.invalidated[0]);
}

TEST_F(LightWidgetTree, TransparentSiblingHidesOnlyThroughItsOpaqueChildren)
{
    CGraphicsLightWidget* pChild = Add(MakeColor(C2DRectangle(10, 10, 50, 50), kRed));
    CGraphicsLightWidget* pGlass = Add(MakeClear(C2DRectangle(0, 0, 150, 100)));
    pChild->InvalidateAll();
    ASSERT_EQ(1u, host.invalidated.size());
    // The glass spans the whole child, so an opaque widget in its place would have swallowed this
    // request.
    EXPECT_EQ(C2DRectangle(10, 10, 50, 50), host.invalidated[0]);

    // Its opaque child covers the left 20 columns of the rectangle over the whole height.
    Add(MakeColor(C2DRectangle(5, 0, 25, 100), kBlue), pGlass);
    // No clear is needed here, as Add has just emptied the list.
    pChild->InvalidateAll();
    ASSERT_EQ(1u, host.invalidated.size());
    // The blue widget spans columns 5 to 30 of the glass, and the glass sits at (0, 0), so the
    // same columns apply in the root. Of the child's 10 to 60, the part from 30 to 60 is left.
    EXPECT_EQ(C2DRectangle(30, 10, 30, 50), host.invalidated[0]);

    // A hidden cover hides nothing.
    pGlass->SetVisible(false);
    // Hiding the glass asks for a repaint of its own, which must not be counted below.
    host.invalidated.clear();
    pChild->InvalidateAll();
    ASSERT_EQ(1u, host.invalidated.size());
    EXPECT_EQ(C2DRectangle(10, 10, 50, 50), host.invalidated[0]);
}

TEST_F(LightWidgetTree, DetachedOrHiddenWidgetsInvalidateNothing)
{
    // Never attached to a host, and owned by the test since no parent takes it.
    std::unique_ptr<CGraphicsLightWidget> pLoose(MakeColor(C2DRectangle(0, 0, 10, 10), kRed));
    CCount invalidated;
    pLoose->GetInvalidatedEvent().AddListener(invalidated);
    pLoose->InvalidateAll();
    EXPECT_FALSE(pLoose->IsShown());
    EXPECT_EQ(0, invalidated.count);

    // Writes the flag without sending an event, so the root has to learn of it by asking the host.
    host.shown = false;
    root->InvalidateAll();
    EXPECT_TRUE(host.invalidated.empty());
}

TEST_F(LightWidgetTree, VisibilityPositionAndFrontChanges)
{
    CGraphicsLightWidget* pA = Add(MakeColor(C2DRectangle(10, 10, 50, 50), kRed));
    CGraphicsLightWidget* pGrandChild = Add(MakeColor(C2DRectangle(0, 0, 5, 5), kBlue), pA);
    CCount shown;
    pGrandChild->GetShownChangedEvent().AddListener(shown);

    pA->SetVisible(false);
    ASSERT_EQ(1u, host.invalidated.size());
    EXPECT_EQ(C2DRectangle(10, 10, 50, 50), host.invalidated[0]);
    // The grandchild's own visibility was not touched. It is shown only while its ancestors are,
    // so the change travels down to it.
    EXPECT_EQ(1, shown.count);
    EXPECT_FALSE(pGrandChild->IsShown());
    // Hiding a hidden widget is no change, so the list keeps the single entry of the first call.
    pA->SetVisible(false);
    EXPECT_EQ(1u, host.invalidated.size());
    pA->SetVisible(true);
    // One notice for hiding and one for showing; the repeated SetVisible(false) in between added
    // none.
    EXPECT_EQ(2, shown.count);
    host.invalidated.clear();

    // Moving by nothing changes nothing; a real move repaints the old and the new area.
    CCount moved;
    pGrandChild->GetPositionInHostChangedEvent().AddListener(moved);
    pA->MoveBy(C2DVector(0, 0));
    EXPECT_EQ(0, moved.count);
    EXPECT_TRUE(host.invalidated.empty());
    pA->MoveBy(C2DVector(5, 0));
    EXPECT_EQ(1, moved.count);
    // The grandchild sits at (0, 0) in its parent, which moved from x = 10 to x = 15, so its place
    // in the host changes although its own position does not.
    EXPECT_EQ(C2DPoint(15, 10), pGrandChild->GetPositionInHost());
    ASSERT_EQ(2u, host.invalidated.size());
    EXPECT_EQ(C2DRectangle(10, 10, 50, 50), host.invalidated[0]);
    // The old area comes first. The two overlap from column 15 to 60 and are still sent as
    // separate requests.
    EXPECT_EQ(C2DRectangle(15, 10, 50, 50), host.invalidated[1]);
}

TEST_F(LightWidgetTree, ChildrenKeepTheirPlaceAndOwnership)
{
    CGraphicsLightWidget* pA = Add(MakeColor(C2DRectangle(0, 0, 10, 10), kRed));
    CGraphicsLightWidget* pB = Add(MakeColor(C2DRectangle(5, 5, 10, 10), kBlue));
    // Adding an existing child again leaves it at its place in the order; here it only takes the
    // ownership away from the root.
    root->AddChild(pA, false);
    EXPECT_EQ((std::vector<ILightWidget*>{pA, pB}), Children(*root));

    // The ownership the parent held comes back with the removal.
    EXPECT_FALSE(root->RemoveChild(pA));
    EXPECT_EQ(nullptr, pA->GetParent());
    // No longer a child: this is false as well, so the answer does not tell an unowned child from
    // a stranger.
    EXPECT_FALSE(root->RemoveChild(pA));
    // After a removal this is a new addition, which goes to the top of the order, behind pB in the
    // list.
    root->AddChild(pA, true);
    EXPECT_EQ((std::vector<ILightWidget*>{pB, pA}), Children(*root));

    pB->BringToFront();
    EXPECT_EQ((std::vector<ILightWidget*>{pA, pB}), Children(*root));
    // True hands the ownership back, so the test has to delete pB itself.
    EXPECT_TRUE(root->RemoveChild(pB));
    delete pB;

    // Walking backwards from the top, and past the first.
    CGraphicsLightWidget* pC = Add(MakeColor(C2DRectangle(0, 0, 1, 1), kRed));
    std::unique_ptr<ILightWidgetIterator> pIt(root->CreateChildrenIterator());
    EXPECT_TRUE(pIt->Last());
    EXPECT_EQ(pC, pIt->GetCurrent());
    EXPECT_TRUE(pIt->Previous());
    EXPECT_EQ(pA, pIt->GetCurrent());
    // Only pA and pC are left, so the second step back runs off the front. The iterator is then
    // done, and further steps keep answering false.
    EXPECT_FALSE(pIt->Previous());
    EXPECT_TRUE(pIt->IsDone());
    EXPECT_FALSE(pIt->Previous());
}

TEST_F(LightWidgetTree, CrowdedParentKeepsPlaceOwnershipAndOcclusion)
{
    // Enough children for the parent to look them up differently; every change is checked against
    // the order it must give.
    std::vector<ILightWidget*> expected;
    // The widgets are owned by the root. The comparisons go by pointer, so the positions serve
    // only to keep them all in row 0, away from the occlusion check further down.
    for (int i = 0; i < 40; ++i)
        expected.push_back(Add(MakeColor(C2DRectangle(i, 0, 1, 1), kRed)));
    EXPECT_EQ(expected, Children(*root));

    // Adding a child again only changes who owns it.
    ILightWidget* pTenth = expected[10];
    root->AddChild(pTenth, false);
    EXPECT_EQ(expected, Children(*root));
    // False the first time because the root had given up the ownership, and false the second time
    // because the widget is no longer a child.
    EXPECT_FALSE(root->RemoveChild(pTenth));
    EXPECT_FALSE(root->RemoveChild(pTenth));
    expected.erase(expected.begin() + 10);
    EXPECT_EQ(expected, Children(*root));
    root->AddChild(pTenth, true);
    expected.push_back(pTenth);

    // Deleted while attached; moved to the front; moved to another parent.
    delete expected[0];
    expected.erase(expected.begin());
    expected[5]->BringToFront();
    // Copied to the end before the erase; the other way round, index 5 would already name the next
    // widget.
    expected.push_back(expected[5]);
    expected.erase(expected.begin() + 5);
    std::unique_ptr<CGraphicsLightWidget> other(MakeColor(C2DRectangle(0, 0, 10, 10), kWhite));
    ILightWidget* pMoved = expected[20];
    // One call takes the widget from the root and puts it under the other parent, which now owns
    // it and deletes it when the test ends.
    pMoved->SetParent(other.get(), true);
    expected.erase(expected.begin() + 20);
    EXPECT_EQ(expected, Children(*root));
    EXPECT_EQ((std::vector<ILightWidget*>{pMoved}), Children(*other));

    // A repaint is still cut by what lies above the widget, and only by that.
    CGraphicsLightWidget* pUnder = Add(MakeColor(C2DRectangle(100, 50, 20, 20), kRed));
    CGraphicsLightWidget* pCover = Add(MakeColor(C2DRectangle(100, 50, 20, 20), kBlue));
    pUnder->InvalidateAll();
    // The cover has the same rectangle as pUnder, so nothing of the request is left.
    EXPECT_TRUE(host.invalidated.empty());
    pCover->InvalidateAll();
    // Siblings lower in the order do not cut a request, so pUnder takes nothing from the cover's.
    EXPECT_EQ((std::vector<C2DRectangle>{C2DRectangle(100, 50, 20, 20)}), host.invalidated);
    expected.push_back(pUnder);
    expected.push_back(pCover);

    // Down to a few children and up again.
    while (expected.size() > 3)
    {
        // Takes the middle one each time, never the first or the last: 40 children give index 20,
        // and 4 give index 2. The root owns all of them, so each removal answers true.
        ILightWidget* pChild = expected[expected.size() / 2];
        EXPECT_TRUE(root->RemoveChild(pChild));
        delete pChild;
        expected.erase(expected.begin() + expected.size() / 2);
    }
    EXPECT_EQ(expected, Children(*root));
    // Grows the list from 3 to 33, after which one more is taken from near its start.
    for (int i = 0; i < 30; ++i)
        expected.push_back(Add(MakeColor(C2DRectangle(i, 20, 1, 1), kRed)));
    EXPECT_TRUE(root->RemoveChild(expected[1]));
    delete expected[1];
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(expected, Children(*root));
}

TEST_F(LightWidgetTree, RemovedSubtreesAreForgottenByTheInputManager)
{
    CGraphicsLightWidget* pA = Add(MakeColor(C2DRectangle(0, 0, 50, 50), kRed));
    CGraphicsLightWidget* pInner = Add(MakeColor(C2DRectangle(0, 0, 5, 5), kBlue), pA);
    // The focus goes to the grandchild, so removing pA has to deal with widgets below the removed
    // one too.
    pInner->SetFocus(true);
    EXPECT_TRUE(pInner->HasFocus());
    // Set straight in the manager's field; the widget itself takes no part.
    manager.capture = pInner;

    EXPECT_TRUE(root->RemoveChild(pA));
    EXPECT_EQ(nullptr, manager.focus);
    EXPECT_EQ(nullptr, manager.capture);
    // The manager is told about the inner widget by name, although only its parent was removed.
    EXPECT_NE(manager.forgotten.end(), std::find(manager.forgotten.begin(), manager.forgotten.end(), pInner));
    EXPECT_FALSE(pInner->HasFocus());
    // The removal returned the ownership of pA; pA in turn owns pInner, which goes with it.
    delete pA;

    // A child deleted while still in the tree leaves its parent and the manager.
    CGraphicsLightWidget* pB = Add(MakeColor(C2DRectangle(20, 20, 10, 10), kRed));
    pB->SetFocus(true);
    delete pB;
    EXPECT_TRUE(Children(*root).empty());
    EXPECT_EQ(nullptr, manager.focus);
    ASSERT_FALSE(host.invalidated.empty());
    // The area the deleted widget leaves behind still has to be repainted, and its request comes
    // last.
    EXPECT_EQ(C2DRectangle(20, 20, 10, 10), host.invalidated.back());
}

TEST_F(LightWidgetTree, StateFollowsEnabledFocusAndMouse)
{
    CGraphicsLightWidget* pA = Add(MakeColor(C2DRectangle(0, 0, 50, 50), kRed));
    CCount changes;
    pA->GetStateValue().GetValueChangedEventProvider()->AddListener(changes);
    EXPECT_EQ(IWidgetBase::kStateNormal, pA->GetStateValue().GetValue());

    pA->SetFocus(true);
    // The states have a rank: disabled beats mouse over, which beats focused, which beats normal.
    // The steps below raise and drop them one at a time.
    EXPECT_EQ(IWidgetBase::kStateFocused, pA->GetStateValue().GetValue());
    pA->SetEnabled(false);
    EXPECT_EQ(IWidgetBase::kStateDisabled, pA->GetStateValue().GetValue());
    // Called on the mouse target directly, as no adapter routes input here. The widget remembers
    // the mouse while disabled, yet the state value does not change, so no notice goes out.
    pA->GetMouseTarget()->OnMouseEnter(CMouseEvent(1, 1));
    EXPECT_TRUE(pA->IsMouseOver());
    EXPECT_EQ(IWidgetBase::kStateDisabled, pA->GetStateValue().GetValue());
    pA->SetEnabled(true);
    // Focus and mouse over both hold now and mouse over wins; once the mouse leaves, the focus
    // shows again.
    EXPECT_EQ(IWidgetBase::kStateMouseOver, pA->GetStateValue().GetValue());
    pA->GetMouseTarget()->OnMouseLeave(CMouseEvent());
    EXPECT_EQ(IWidgetBase::kStateFocused, pA->GetStateValue().GetValue());
    // Normal, focused, disabled, mouse over, focused: each change notified once.
    EXPECT_EQ(4, changes.count);
}

// Pictures of trees drawn into a white 100 × 60 canvas.
class LightWidgetDrawing : public LightWidgetTree
{
protected:
    void Draw(ILightWidget& widget, TarskTest::CCanvas& canvas)
    {
        // A widget draws from its own origin, so its position is added as a translation. Saving
        // and restoring the state keeps that translation from adding to the next drawing on the
        // same canvas.
        canvas.surface->SaveState();
        const C2DPoint position = widget.GetPosition();
        canvas.surface->GetTransform()->Translate(position.x, position.y);
        widget.GetRecursiveGraphics()->Draw(*canvas.surface);
        canvas.surface->RestoreState();
    }
};

TEST_F(LightWidgetDrawing, HalfOpacityDrawsDirectlyOrThroughTheCache)
{
    // Without children the colour drawer takes the opacity itself.
    std::unique_ptr<CGraphicsLightWidget> pPlain(MakeColor(C2DRectangle(0, 0, 40, 40), kRed));
    pPlain->SetOpacity(0.5f);
    TarskTest::CCanvas direct(100, 60);
    Draw(*pPlain, direct);
    EXPECT_EQ(nullptr, pPlain->GetRecursiveGraphicsObject().GetCache());
    EXPECT_NEAR(255, direct.Red(20, 20), 1);
    // Half of red's green, 0, and half of white's, 255, give 127.5; the tolerance of 1 allows
    // rounding either way. Red is 255 in both colours and stays there.
    EXPECT_NEAR(127, direct.Green(20, 20), 1);

    // With a child the subtree goes through a cache drawn at alpha 128.
    std::unique_ptr<CGraphicsLightWidget> pParent(MakeColor(C2DRectangle(10, 10, 60, 40), kRed));
    // At x = 30 in a parent placed at 10, the blue child covers canvas columns 40 to 70 and hides
    // the parent's red there.
    pParent->AddChild(MakeColor(C2DRectangle(30, 0, 30, 40), kBlue), true);
    pParent->SetOpacity(0.5f);
    // The drawer's colour is opaque, but any opacity below 1 checked here makes the widget count
    // as transparent.
    EXPECT_TRUE(pParent->IsTransparent());
    TarskTest::CCanvas cached(100, 60);
    Draw(*pParent, cached);
    cached.Save("LightWidgetHalfOpacity");
    EXPECT_NE(nullptr, pParent->GetRecursiveGraphicsObject().GetCache());
    EXPECT_NEAR(255, cached.Red(20, 20), 1);
    EXPECT_NEAR(127, cached.Green(20, 20), 1);
    EXPECT_NEAR(127, cached.Blue(20, 20), 1);
    // Blue replaces red inside the cache, and the result is blended with white once: (127, 127,
    // 255). Blending the two widgets one after the other would let red through and give about
    // (127, 63, 191).
    EXPECT_NEAR(127, cached.Red(50, 20), 1);
    EXPECT_NEAR(127, cached.Green(50, 20), 1);
    EXPECT_NEAR(255, cached.Blue(50, 20), 1);
    // Outside the parent, which begins at (10, 10), so the canvas keeps its white.
    EXPECT_EQ(255, cached.Green(5, 5));

    // Fully transparent: nothing at all.
    pParent->SetOpacity(0.0f);
    EXPECT_TRUE(pParent->IsTransparent());
    TarskTest::CCanvas none(100, 60);
    Draw(*pParent, none);
    EXPECT_EQ(255, none.Green(20, 20));
    EXPECT_EQ(255, none.Green(50, 20));
}

TEST_F(LightWidgetDrawing, BufferedWidgetRedrawsItsCacheOnlyWhenInvalidated)
{
    CGraphicsLightWidget* pA = Add(MakeColor(C2DRectangle(0, 0, 40, 40), kRed));
    auto* pDrawer = dynamic_cast<CColorDrawer*>(pA->GetGraphics());
    ASSERT_NE(nullptr, pDrawer);
    pA->SetBuffered(true);
    TarskTest::CCanvas first(100, 60);
    Draw(*pA, first);
    EXPECT_EQ(255, first.Red(10, 10));
    // Drawing filled the cache, which stays valid until the widget is invalidated.
    EXPECT_FALSE(pA->GetRecursiveGraphicsObject().IsCacheDirty());

    pA->InvalidateAll();
    // The invalidation only marks the cache; it is not refilled before another drawing.
    EXPECT_TRUE(pA->GetRecursiveGraphicsObject().IsCacheDirty());
    pA->SetBuffered(false);
    // Switching the buffer off drops the cache at once, without waiting for a drawing.
    EXPECT_EQ(nullptr, pA->GetRecursiveGraphicsObject().GetCache());
}

TEST_F(LightWidgetDrawing, TheFrontWidgetIsDrawnLastAndHitFirst)
{
    CGraphicsLightWidget* pRed = Add(MakeColor(C2DRectangle(10, 10, 40, 40), kRed));
    CGraphicsLightWidget* pBlue = Add(MakeColor(C2DRectangle(30, 10, 40, 40), kBlue));
    // Red spans columns 10 to 50 and blue 30 to 70, so x = 40 lies in both and the later child
    // wins.
    EXPECT_EQ(pBlue, CLightWidgetAdapter::FindWidget(root.get(), C2DPoint(40, 20)));
    pRed->BringToFront();
    // Coming to the front asks for a repaint of the widget's own rectangle, in the root's
    // coordinates.
    EXPECT_EQ(C2DRectangle(10, 10, 40, 40), host.invalidated.back());

    TarskTest::CCanvas canvas(200, 100);
    Draw(*root, canvas);
    canvas.Save("LightWidgetFront");
    EXPECT_EQ(255, canvas.Red(40, 20));
    EXPECT_EQ(0, canvas.Blue(40, 20));
    // At x = 60 only blue is present, so the new order changes nothing there.
    EXPECT_EQ(255, canvas.Blue(60, 20));
    EXPECT_EQ(pRed, CLightWidgetAdapter::FindWidget(root.get(), C2DPoint(40, 20)));

    // A hidden child is neither drawn nor hit.
    pRed->SetVisible(false);
    // A fresh canvas, since the red pixels of the earlier picture would otherwise remain in the
    // comparison.
    TarskTest::CCanvas hidden(200, 100);
    Draw(*root, hidden);
    EXPECT_EQ(255, hidden.Blue(40, 20));
    EXPECT_EQ(pBlue, CLightWidgetAdapter::FindWidget(root.get(), C2DPoint(40, 20)));
}

TEST_F(LightWidgetDrawing, SearchEdgesAndSkippedWidgets)
{
    CGraphicsLightWidget* pA = Add(MakeColor(C2DRectangle(20, 20, 40, 40), kRed));
    CGraphicsLightWidget* pInner = Add(MakeColor(C2DRectangle(10, 10, 10, 10), kBlue), pA);
    struct SCase
    {
        C2DPoint point;
        ILightWidget* expected;
    };
    // In the root's coordinates pA spans 20 to 60 and pInner 20 + 10 = 30 to 40. The far edges are
    // outside, so (39, 39) still hits pInner while (40, 40) falls back to pA.
    const SCase cases[] = {
        {C2DPoint(20, 30), pA},          // left edge is inside
        {C2DPoint(60, 30), root.get()},  // left + width is outside
        {C2DPoint(59, 59), pA},
        {C2DPoint(30, 30), pInner},
        {C2DPoint(39, 39), pInner},
        {C2DPoint(40, 40), pA},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.expected, CLightWidgetAdapter::FindWidget(root.get(), c.point)) << c.point.x << "," << c.point.y;

    // A disabled widget is skipped, its children are still searched.
    pA->SetEnabled(false);
    // Inside pA but outside pInner, so with pA skipped the search ends at the root.
    EXPECT_EQ(root.get(), CLightWidgetAdapter::FindWidget(root.get(), C2DPoint(25, 25)));
    EXPECT_EQ(pInner, CLightWidgetAdapter::FindWidget(root.get(), C2DPoint(35, 35)));
    // Enabled again first, so that refusing the mouse is the one reason left for the next miss.
    pA->SetEnabled(true);
    pA->SetAcceptsMouse(false);
    EXPECT_EQ(root.get(), CLightWidgetAdapter::FindWidget(root.get(), C2DPoint(25, 25)));
}

TEST_F(LightWidgetDrawing, BitmapWidgetIsHitWhereItsImageIsOpaque)
{
    // Green, with a mask that lets the mouse hit the left half only.
    Tarsk::Graphics::CDIBBitmap image(40, 20, 32);
    Tarsk::Graphics::CDIBBitmap mask(40, 20, 32);
    for (auto* pBitmap : {&image, &mask})
    {
        std::unique_ptr<Tarsk::Graphics::IDrawSurface> pSurface(pBitmap->CreateDrawSurface());
        // Fills the whole bitmap: green for the image, black for the mask. The white rectangle
        // that follows is painted on the mask only.
        pSurface->GetSource()->SetRGB(0, pBitmap == &image ? 1 : 0, 0);
        pSurface->Paint();
        pSurface->GetSource()->SetRGB(1, 1, 1);
        pSurface->GetPath()->Rectangle(0, 0, 20, 20);
        if (pBitmap == &mask)
            pSurface->FillPath();
        pSurface->Flush();
    }
    auto* pImage = new Tarsk::GUI::LightWidgets::CBitmapLightWidget;
    pImage->GetImageGraphics().SetImage(&image, &mask);
    // Gives the widget the size of its image, 40 × 20, which the hit tests below rely on.
    pImage->GetImageGraphics().FitSizeToImage();
    pImage->SetPosition(C2DPoint(10, 10));
    root->AddChild(pImage, true);
    EXPECT_EQ(C2DSize(40, 20), pImage->GetSize());
    EXPECT_EQ(pImage, CLightWidgetAdapter::FindWidget(root.get(), C2DPoint(15, 15)));
    // The widget starts at x = 10, so x = 15 is image column 5, in the white half of the mask.
    // Here x = 45 is column 35, past the 20 white columns, and the hit falls through to the root.
    EXPECT_EQ(root.get(), CLightWidgetAdapter::FindWidget(root.get(), C2DPoint(45, 15)));

    TarskTest::CCanvas canvas(200, 100);
    Draw(*root, canvas);
    canvas.Save("LightWidgetBitmap");
    EXPECT_EQ(255, canvas.Green(15, 15));
    EXPECT_EQ(0, canvas.Red(15, 15));
}

}  // namespace
