/*
 * Checks points, sizes, vectors and rectangles, above all the arithmetic at rectangle edges.
 * Rectangles are given as left, top, width and height, and the right and bottom edges lie just
 * outside the covered area. The table tests compare whole rectangles, so the position of an empty
 * result counts as well. PrintTo stands in the rectangle's own namespace because GoogleTest finds
 * it there by the argument's type.
 */
#include "core/Geometry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace Tarsk::Core
{
// Readable failure messages.
void PrintTo(const C2DRectangle& r, std::ostream* os)
{
    *os << "(" << r.GetLeft() << ", " << r.GetTop() << ", " << r.GetWidth() << ", " << r.GetHeight() << ")";
}
}  // namespace Tarsk::Core

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using Tarsk::Core::C2DVector;

// Left 10 with width 5 covers 10 to 14, so 15 is already outside. With width 0 not even the left
// top corner is inside.
TEST(Geometry, InsideTestKeepsLeftTopInsideAndRightBottomOutside)
{
    const C2DRectangle rect(10, 10, 5, 5);
    EXPECT_TRUE(C2DPoint(10, 10).IsInside(rect));
    EXPECT_TRUE(C2DPoint(14, 14).IsInside(rect));
    EXPECT_FALSE(C2DPoint(15, 10).IsInside(rect));
    EXPECT_FALSE(C2DPoint(10, 15).IsInside(rect));
    EXPECT_FALSE(C2DPoint(9, 12).IsInside(rect));
    EXPECT_FALSE(C2DPoint(0, 0).IsInside(C2DRectangle(0, 0, 0, 5)));
}

// Both corner points belong to the rectangle, so the width is 4 - 2 + 1 = 3 and the height 7 - 3 +
// 1 = 5.
TEST(Geometry, ConstructionFromCornersIncludesBoth)
{
    EXPECT_EQ(C2DRectangle(C2DPoint(2, 3), C2DPoint(4, 7)), C2DRectangle(2, 3, 3, 5));
    EXPECT_EQ(C2DRectangle(C2DPoint(2, 3), C2DSize(3, 5)), C2DRectangle(2, 3, 3, 5));
}

TEST(Geometry, PointVectorAndSizeOperations)
{
    C2DPoint p(1, 2);
    p += C2DPoint(10, 20);
    EXPECT_EQ(p, C2DPoint(11, 22));
    EXPECT_TRUE(p != C2DPoint(11, 23));

    C2DVector v(3, -4);
    v.Negate();
    EXPECT_EQ(v, C2DVector(-3, 4));

    // The negated vector is (-3, 4), which moves the corner from (1, 1) to (-2, 5) and leaves the
    // size alone.
    C2DRectangle r(1, 1, 2, 2);
    r.Offset(v);
    EXPECT_EQ(r, C2DRectangle(-2, 5, 2, 2));

    EXPECT_TRUE(C2DSize(1, 2) == C2DSize(1, 2));
    EXPECT_TRUE(C2DSize(1, 2) != C2DSize(2, 1));
}

TEST(Geometry, Normalize)
{
    // A negative size extends to the left and upwards: the corner becomes 10 - 4 = 6 and 10 - 6 =
    // 4, and the sizes turn positive.
    C2DRectangle r(10, 10, -4, -6);
    r.Normalize();
    EXPECT_EQ(r, C2DRectangle(6, 4, 4, 6));

    C2DRectangle positive(1, 2, 3, 4);
    positive.Normalize();
    EXPECT_EQ(positive, C2DRectangle(1, 2, 3, 4));
}

TEST(Geometry, Intersection)
{
    struct Case
    {
        C2DRectangle a, b, expected;
    };
    // An empty result still has a position, made of the larger left and the larger top. For the
    // rectangles that lie apart the width would be 10 - 20 = -10, and it is held at 0.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {20, 20, 5, 5}, {20, 20, 0, 0}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
        // Touching edges share no pixel.
        {{0, 0, 10, 10}, {10, 0, 5, 10}, {10, 0, 0, 10}},
        {{-5, -5, 10, 10}, {0, -10, 3, 30}, {0, -5, 3, 10}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a.Intersection(c.b), c.expected);
        EXPECT_EQ(c.b.Intersection(c.a), c.expected);
    }
}

TEST(Geometry, Subtract)
{
    // The result has to be one rectangle, so a cut happens only where the other one spans the full
    // width or height and reaches over an edge. In the second row its right edge is -1 + 4 = 3,
    // which leaves left 3 and width 7. Full cover moves the top to the other's bottom, -1 + 20 =
    // 19, with height 0.
    struct Case
    {
        C2DRectangle base, other, expected;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, -1, 10, 20}, {0, 0, 5, 10}},    // right part cut off
        {{0, 0, 10, 10}, {-1, -1, 4, 20}, {3, 0, 7, 10}},    // left part cut off
        {{0, 0, 10, 10}, {-1, 6, 20, 10}, {0, 0, 10, 6}},    // bottom part cut off
        {{0, 0, 10, 10}, {-1, -1, 20, 5}, {0, 4, 10, 6}},    // top part cut off
        {{0, 0, 10, 10}, {2, 2, 3, 3}, {0, 0, 10, 10}},      // inside: no rectangle left, unchanged
        {{0, 0, 10, 10}, {3, -1, 3, 20}, {0, 0, 10, 10}},    // vertical stripe through the middle
        {{0, 0, 10, 10}, {-1, -1, 20, 20}, {0, 19, 10, 0}},  // covered completely: empty
        {{0, 0, 10, 10}, {20, 20, 5, 5}, {0, 0, 10, 10}},    // apart
        {{0, 0, 10, 10}, {12, -1, 5, 20}, {0, 0, 10, 10}},   // beside on the right
        {{0, 0, 10, 10}, {-6, -1, 5, 20}, {0, 0, 10, 10}},   // beside on the left
    };
    for (const Case& c : cases)
    {
        C2DRectangle r = c.base;
        r.Subtract(c.other);
        EXPECT_EQ(r, c.expected) << "minus (" << c.other.GetLeft() << ", " << c.other.GetTop() << ", "
                                 << c.other.GetWidth() << ", " << c.other.GetHeight() << ")";
    }
}
