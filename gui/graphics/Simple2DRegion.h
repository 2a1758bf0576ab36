/*
 * Declares the region interface and its cairo implementation. Intersect, Union and Offset change
 * the region in place; GetIntersectionBounds answers a question about an overlap without changing
 * it.
 */
#pragma once
// A region of integer pixels built from rectangles, for clipping and invalidation.

#include <cairo.h>

#include "core/Geometry.h"

namespace Tarsk::Graphics
{

class ISimple2DRegion
{
public:
    virtual Core::C2DRectangle GetBounds() const = 0;
    virtual bool IsEmpty() const = 0;
    // Returns a new object that the caller deletes.
    virtual ISimple2DRegion* Clone() const = 0;
    virtual void Intersect(const Core::C2DRectangle& rect) = 0;
    virtual void Offset(int32_t dx, int32_t dy) = 0;
    // The bounding box of the overlap, which may contain pixels outside the region.
    virtual Core::C2DRectangle GetIntersectionBounds(const Core::C2DRectangle& rect) const = 0;
    virtual ~ISimple2DRegion() {}
    virtual void Union(const Core::C2DRectangle& rect) = 0;
};

class CSimple2DRegion : public virtual ISimple2DRegion
{
public:
    explicit CSimple2DRegion(const Core::C2DRectangle& rect);
    ~CSimple2DRegion() override;

    CSimple2DRegion(const CSimple2DRegion&) = delete;
    CSimple2DRegion& operator=(const CSimple2DRegion&) = delete;

    Core::C2DRectangle GetBounds() const override;
    bool IsEmpty() const override;
    ISimple2DRegion* Clone() const override;
    void Intersect(const Core::C2DRectangle& rect) override;
    void Offset(int32_t dx, int32_t dy) override;
    Core::C2DRectangle GetIntersectionBounds(const Core::C2DRectangle& rect) const override;
    void Union(const Core::C2DRectangle& rect) override;

    // Still owned by this object, so valid no longer than it, and null when the region could not
    // be created.
    const cairo_region_t* GetNativeRegion() const { return m_pRegion; }

private:
    // Takes over the region.
    CSimple2DRegion(cairo_region_t* region, bool owned) : m_pRegion(region), m_bOwned(owned) {}

    // Null means a failed creation and is treated as an empty region.
    cairo_region_t* m_pRegion;
    // Whether the destructor destroys the cairo region.
    bool m_bOwned;
};

}  // namespace Tarsk::Graphics
