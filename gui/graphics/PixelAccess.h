#pragma once
// Pixel-by-pixel reading and writing of a bitmap's pixels in the framework's RGB bytes.

#include <cstdint>

#include "core/Geometry.h"
#include "gui/graphics/Color.h"

namespace Tarsk::Graphics
{

class IRGBPixelAccess
{
public:
    // The point must lie inside the bitmap.
    virtual CRGBColor GetPixel(const Core::C2DPoint& point) const = 0;
    virtual void SetPixel(const Core::C2DPoint& point, const CRGBColor& color) = 0;
    virtual ~IRGBPixelAccess() {}
};

// One pixel layout, a pointer into pixels it does not own, their size, the row stride in elements and
// an origin offset.
template <class TIterator>
class TDIBPixelAccess : public virtual IRGBPixelAccess
{
public:
    typedef typename TIterator::TElement TElement;

    TDIBPixelAccess(TElement* pixels, const Core::C2DSize& size, int32_t stride)
        : m_pPixels(pixels), m_Size(size), m_nStride(stride)
    {
    }

    CRGBColor GetPixel(const Core::C2DPoint& point) const override { return TIterator::Get(Element(point)); }
    void SetPixel(const Core::C2DPoint& point, const CRGBColor& color) override
    {
        TIterator::Set(Element(point), color);
    }

    const Core::C2DSize& GetSize() const { return m_Size; }
    void SetOrigin(const Core::C2DPoint& origin) { m_Origin = origin; }

private:
    TElement* Element(const Core::C2DPoint& point) const
    {
        const int64_t index = int64_t(point.x + m_Origin.x) * TIterator::kElementsPerPixel +
                              int64_t(point.y + m_Origin.y) * m_nStride;
        return m_pPixels + index;
    }

    TElement* m_pPixels;
    Core::C2DSize m_Size;
    int32_t m_nStride;
    Core::C2DPoint m_Origin;
};

// 32-bit words 0xAARRGGBB (bytes B, G, R, A in memory); writing makes the pixel opaque.
struct CDIB32BGRIterator
{
    typedef uint32_t TElement;
    static constexpr int kElementsPerPixel = 1;
    static CRGBColor Get(const uint32_t* p)
    {
        return CRGBColor(uint8_t((*p >> 16) & 0xFF), uint8_t((*p >> 8) & 0xFF), uint8_t(*p & 0xFF));
    }
    static void Set(uint32_t* p, const CRGBColor& c)
    {
        *p = 0xFF000000u | (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | c.blue;
    }
};

// Three bytes blue, green, red.
struct CDIB24BGRIterator
{
    typedef uint8_t TElement;
    static constexpr int kElementsPerPixel = 3;
    static CRGBColor Get(const uint8_t* p) { return CRGBColor(p[2], p[1], p[0]); }
    static void Set(uint8_t* p, const CRGBColor& c)
    {
        p[0] = c.blue;
        p[1] = c.green;
        p[2] = c.red;
    }
};

// 16-bit words x1r5g5b5: reads give the five-bit fields, writes take the top five bits.
struct CDIB16BGRIterator
{
    typedef uint16_t TElement;
    static constexpr int kElementsPerPixel = 1;
    static CRGBColor Get(const uint16_t* p)
    {
        return CRGBColor(uint8_t((*p >> 10) & 0x1F), uint8_t((*p >> 5) & 0x1F), uint8_t(*p & 0x1F));
    }
    static void Set(uint16_t* p, const CRGBColor& c)
    {
        *p = uint16_t(((uint32_t(c.red) << 7) & 0x7C00) | ((uint32_t(c.green) << 2) & 0x3E0) | (c.blue >> 3));
    }
};

// One grey byte: (r + 2g + b) / 4.
struct CDIB8MonoIterator
{
    typedef uint8_t TElement;
    static constexpr int kElementsPerPixel = 1;
    static CRGBColor Get(const uint8_t* p) { return CRGBColor(*p, *p, *p); }
    static void Set(uint8_t* p, const CRGBColor& c)
    {
        *p = uint8_t((uint32_t(c.red) + 2 * uint32_t(c.green) + uint32_t(c.blue)) >> 2);
    }
};

typedef TDIBPixelAccess<CDIB32BGRIterator> CDIB32PixelAccess;
typedef TDIBPixelAccess<CDIB24BGRIterator> CDIB24PixelAccess;
typedef TDIBPixelAccess<CDIB16BGRIterator> CDIB16PixelAccess;
typedef TDIBPixelAccess<CDIB8MonoIterator> CDIB8PixelAccess;

// The access matching the depth over pixels of that size and row stride in bytes; null for other
// depths or no pixels.
IRGBPixelAccess* CreateDIBPixelAccess(void* pixels, int32_t bitsPerPixel, const Core::C2DSize& size,
                                      int32_t strideBytes);

}  // namespace Tarsk::Graphics
