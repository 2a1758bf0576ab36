#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "gui/x11/X11SystemClasses.h"
#include "gui/x11/X11View.h"

namespace
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::GUI::CX11View;

// A tree: top (0,0 300x200) > a (30,40 100x80) > b (10,5 20x20); top > c (50,50 100x100) above a.
struct SViewTree
{
    std::unique_ptr<CX11View> top{new CX11View(nullptr, C2DRectangle(100, 200, 300, 200))};
    CX11View* a = new CX11View(nullptr, C2DRectangle(30, 40, 100, 80));
    CX11View* b = new CX11View(nullptr, C2DRectangle(10, 5, 20, 20));
    CX11View* c = new CX11View(nullptr, C2DRectangle(50, 50, 100, 100));

    SViewTree()
    {
        top->AddSubview(a);
        a->AddSubview(b);
        top->AddSubview(c);
    }
};

TEST(X11View, SubviewsKeepStackingOrderAndMoveBetweenParents)
{
    SViewTree tree;
    ASSERT_EQ(tree.top->GetSubviews().size(), 2u);
    EXPECT_EQ(tree.top->GetSubviews()[0], tree.a);
    EXPECT_EQ(tree.c->GetIndexInSuperview(), 1);

    // Insert at the bottom, then move b from a to the top of top.
    CX11View* d = new CX11View();
    ASSERT_TRUE(tree.top->AddSubview(d, 0));
    EXPECT_EQ(tree.top->GetSubviews()[0], d);
    ASSERT_TRUE(tree.top->AddSubview(tree.b));
    EXPECT_TRUE(tree.a->GetSubviews().empty());
    EXPECT_EQ(tree.top->GetSubviews().back(), tree.b);
    EXPECT_EQ(tree.b->GetSuperview(), tree.top.get());

    // No cycles, no self, no null.
    EXPECT_FALSE(tree.a->AddSubview(tree.top.get()));
    EXPECT_FALSE(tree.a->AddSubview(tree.a));
    EXPECT_FALSE(tree.a->AddSubview(nullptr));

    // A removed view is the caller's again; deleting a view takes it out of its parent.
    tree.c->RemoveFromSuperview();
    EXPECT_EQ(tree.c->GetSuperview(), nullptr);
    EXPECT_EQ(tree.c->GetIndexInSuperview(), -1);
    delete tree.c;
    delete d;
    EXPECT_EQ(tree.top->GetSubviews().size(), 2u);  // a and b remain; top deletes them
}

TEST(X11View, ConvertsThroughFramesUpToTheTopLevel)
{
    SViewTree tree;
    // The top level's own origin is its place on screen, not part of its coordinates.
    EXPECT_EQ(tree.b->ConvertToTopLevel(C2DPoint(1, 2)), C2DPoint(41, 47));
    EXPECT_EQ(tree.b->ConvertFromTopLevel(C2DPoint(41, 47)), C2DPoint(1, 2));
    EXPECT_EQ(tree.b->GetFrameInTopLevel(), C2DRectangle(40, 45, 20, 20));
    EXPECT_EQ(tree.top->GetTopLevel(), tree.top.get());
    EXPECT_EQ(tree.b->GetTopLevel(), tree.top.get());

    C2DPoint result;
    ASSERT_TRUE(tree.c->ConvertFromView(C2DPoint(0, 0), tree.b, result));
    EXPECT_EQ(result, C2DPoint(-10, -5));
    ASSERT_TRUE(tree.a->ConvertFromView(C2DPoint(30, 40), nullptr, result));
    EXPECT_EQ(result, C2DPoint(0, 0));
    CX11View other;
    EXPECT_FALSE(other.ConvertFromView(C2DPoint(), tree.b, result));
}

TEST(X11View, DefaultHitTestFindsTheTopMostShownView)
{
    SViewTree tree;
    struct SCase
    {
        C2DPoint point;  // in the top level
        CX11View* expected;
    };
    const SCase cases[] = {
        {{45, 50}, tree.b},          // inside b, c does not cover it
        {{60, 60}, tree.c},          // c lies above a
        {{35, 45}, tree.a},          // a only
        {{5, 5}, tree.top.get()},    // background
        {{300, 10}, nullptr},        // right edge is outside
    };
    for (const SCase& test : cases)
    {
        C2DPoint point(test.point.x + 100, test.point.y + 200);  // hit tests take the parent's coordinates
        EXPECT_EQ(tree.top->HitTest(point), test.expected) << test.point.x << "," << test.point.y;
    }
    tree.c->SetHidden(true);
    EXPECT_EQ(tree.top->HitTest(C2DPoint(160, 260)), tree.a);
    tree.a->SetHidden(true);
    EXPECT_TRUE(tree.b->IsHiddenOrHasHiddenAncestor());
    EXPECT_FALSE(tree.b->IsHidden());
    EXPECT_EQ(tree.top->HitTest(C2DPoint(145, 250)), tree.top.get());
}

TEST(X11View, StateDefaultsAndAlphaClamp)
{
    CX11View view;
    EXPECT_EQ(view.GetClass(), Tarsk::GUI::OSXGUIUtils::GetClassByName(Tarsk::GUI::kX11ViewClassName));
    EXPECT_TRUE(view.IsEnabled());
    EXPECT_FALSE(view.IsHidden());
    EXPECT_EQ(view.GetAlpha(), 1.0);
    EXPECT_EQ(view.GetX11Window(), 0u);
    EXPECT_EQ(view.GetFrameworkWidget(), nullptr);
    const double cases[][2] = {{0.5, 0.5}, {1.7, 1.0}, {-0.2, 0.0}, {NAN, 1.0}};
    for (const auto& test : cases)
    {
        view.SetAlpha(test[0]);
        EXPECT_EQ(view.GetAlpha(), test[1]) << test[0];
    }
    EXPECT_EQ(view.Send(Tarsk::GUI::kX11SelectorIsFlipped), 1);
}

}  // namespace
