#pragma once

#include <cstdint>

namespace Tarsk::Core
{

class C2DRectangle;

// An offset between two pixel positions.
class C2DVector
{
public:
    int32_t dx = 0;
    int32_t dy = 0;

    C2DVector() = default;
    C2DVector(int32_t deltaX, int32_t deltaY) : dx(deltaX), dy(deltaY) {}

    int32_t GetDX() const { return dx; }
    int32_t GetDY() const { return dy; }

    bool operator==(const C2DVector& other) const { return dx == other.dx && dy == other.dy; }
    bool operator!=(const C2DVector& other) const { return !(*this == other); }

    void Negate()
    {
        dx = -dx;
        dy = -dy;
    }
};

// A pixel position.
class C2DPoint
{
public:
    int32_t x = 0;
    int32_t y = 0;

    C2DPoint() = default;
    C2DPoint(int32_t px, int32_t py) : x(px), y(py) {}

    int32_t GetX() const { return x; }
    int32_t GetY() const { return y; }
    void SetX(int32_t value) { x = value; }
    void SetY(int32_t value) { y = value; }

    bool operator==(const C2DPoint& other) const { return x == other.x && y == other.y; }
    bool operator!=(const C2DPoint& other) const { return !(*this == other); }

    C2DPoint& operator+=(const C2DPoint& other)
    {
        x += other.x;
        y += other.y;
        return *this;
    }
    C2DPoint& operator+=(const C2DVector& offset)
    {
        x += offset.dx;
        y += offset.dy;
        return *this;
    }

    // Left and top edges are inside, right and bottom edges outside.
    bool IsInside(const C2DRectangle& rect) const;
};

// A width and a height; zero or negative in either means empty.
class C2DSize
{
public:
    int32_t width = 0;
    int32_t height = 0;

    C2DSize() = default;
    C2DSize(int32_t w, int32_t h) : width(w), height(h) {}

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    void SetWidth(int32_t value) { width = value; }
    void SetHeight(int32_t value) { height = value; }

    bool operator==(const C2DSize& other) const { return width == other.width && height == other.height; }
    bool operator!=(const C2DSize& other) const { return !(*this == other); }
};

// A point with real coordinates, for curve drawing.
class C2DRealPoint
{
public:
    double x = 0.0;
    double y = 0.0;

    C2DRealPoint() = default;
    C2DRealPoint(double px, double py) : x(px), y(py) {}
};

// Covers columns left .. left + width - 1 and rows top .. top + height - 1.
class C2DRectangle
{
public:
    C2DPoint origin;
    C2DSize size;

    C2DRectangle() = default;
    C2DRectangle(const C2DPoint& topLeft, const C2DSize& extent) : origin(topLeft), size(extent) {}
    C2DRectangle(int32_t left, int32_t top, int32_t width, int32_t height)
        : origin(left, top), size(width, height)
    {
    }
    // Both corners lie inside the rectangle.
    C2DRectangle(const C2DPoint& topLeft, const C2DPoint& bottomRight)
        : origin(topLeft), size(bottomRight.x - topLeft.x + 1, bottomRight.y - topLeft.y + 1)
    {
    }

    int32_t GetLeft() const { return origin.x; }
    int32_t GetTop() const { return origin.y; }
    int32_t GetWidth() const { return size.width; }
    int32_t GetHeight() const { return size.height; }
    // The outside edges.
    int32_t GetRight() const { return origin.x + size.width; }
    int32_t GetBottom() const { return origin.y + size.height; }
    bool IsEmpty() const { return size.width <= 0 || size.height <= 0; }

    bool operator==(const C2DRectangle& other) const { return origin == other.origin && size == other.size; }
    bool operator!=(const C2DRectangle& other) const { return !(*this == other); }

    void Offset(const C2DVector& offset) { origin += offset; }

    // Turns negative extents into positive ones covering the same pixels.
    void Normalize();

    // The rectangle common to both; an empty one at the larger left/top when they do not meet.
    C2DRectangle Intersection(const C2DRectangle& other) const;

    // Cuts this rectangle back by the other one where the rest is still a rectangle.
    void Subtract(const C2DRectangle& other);
};

inline bool C2DPoint::IsInside(const C2DRectangle& rect) const
{
    return rect.origin.x <= x && x < rect.GetRight() && rect.origin.y <= y && y < rect.GetBottom();
}

}  // namespace Tarsk::Core
