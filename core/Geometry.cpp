/*
 * Makes negative sizes positive, intersects rectangles and cuts one out of another. Intersection
 * and Subtract compare edges as they stand without calling Normalize, so a rectangle with a
 * negative size must be normalized beforehand.
 */
#include "core/Geometry.h"

#include <algorithm>

namespace Tarsk::Core
{

void C2DRectangle::Normalize()
{
    if (size.width < 0)
    {
        // Moves the origin while the width is still negative: x 10 with width -4 becomes x 6 with
        // width 4.
        origin.x += size.width;
        size.width = -size.width;
    }
    if (size.height < 0)
    {
        origin.y += size.height;
        size.height = -size.height;
    }
}

C2DRectangle C2DRectangle::Intersection(const C2DRectangle& other) const
{
    const int32_t left = std::max(GetLeft(), other.GetLeft());
    const int32_t top = std::max(GetTop(), other.GetTop());
    const int32_t width = std::min(GetRight(), other.GetRight()) - left;
    const int32_t height = std::min(GetBottom(), other.GetBottom()) - top;
    // Disjoint rectangles give a negative extent, which becomes 0: spans 0 to 10 and 20 to 30 give
    // 10 - 20 = -10.
    return C2DRectangle(left, top, std::max(width, 0), std::max(height, 0));
}

void C2DRectangle::Subtract(const C2DRectangle& other)
{
    const int32_t left = GetLeft();
    const int32_t top = GetTop();
    const int32_t right = GetRight();
    const int32_t bottom = GetBottom();
    // The result must stay one rectangle, so a cut spanning neither axis fully changes nothing.
    const bool spansHorizontally = other.GetLeft() <= left && other.GetRight() >= right;

    if (!spansHorizontally)
    {
        const bool spansVertically = other.GetTop() <= top && other.GetBottom() >= bottom;
        if (spansVertically)
        {
            if (left < other.GetLeft())
            {
                // Only a cut reaching past our right edge leaves a rectangle.
                if (other.GetRight() >= right && other.GetLeft() < right)
                    size.width = other.GetLeft() - left;
            }
            else if (left < other.GetRight())
            {
                // With left 10, width 20 and a cut ending at 15, x becomes 15 and width 15.
                origin.x = other.GetRight();
                size.width -= other.GetRight() - left;
            }
        }
    }
    else
    {
        if (top < other.GetTop())
        {
            if (other.GetBottom() >= bottom && other.GetTop() < bottom)
                size.height = other.GetTop() - top;
        }
        else if (top < other.GetBottom())
        {
            origin.y = other.GetBottom();
            size.height -= other.GetBottom() - top;
        }
    }

    // A cut reaching past the far edge makes the size negative; it ends as empty.
    size.width = std::max(size.width, 0);
    size.height = std::max(size.height, 0);
}

}  // namespace Tarsk::Core
