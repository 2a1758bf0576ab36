/*
 * Wraps a cairo region behind the toolkit's rectangle type. Rectangles go in through ToCairo,
 * which clamps negative extents, and come out through BoundsOf. A null m_pRegion stands for a
 * region cairo could not create: queries then report it as empty and changes to it do nothing.
 */
#include "gui/graphics/Simple2DRegion.h"

namespace Tarsk::Graphics
{

namespace
{

// Cairo rejects negative extents; an empty rectangle adds nothing.
cairo_rectangle_int_t ToCairo(const Core::C2DRectangle& rect)
{
    cairo_rectangle_int_t r;
    r.x = rect.origin.x;
    r.y = rect.origin.y;
    r.width = rect.size.width > 0 ? rect.size.width : 0;
    r.height = rect.size.height > 0 ? rect.size.height : 0;
    return r;
}

// Null and empty regions both give a default rectangle, so callers need not tell them apart.
Core::C2DRectangle BoundsOf(const cairo_region_t* region)
{
    if (!region || cairo_region_is_empty(region))
        return Core::C2DRectangle();
    cairo_rectangle_int_t r;
    cairo_region_get_extents(region, &r);
    return Core::C2DRectangle(r.x, r.y, r.width, r.height);
}

}  // namespace

CSimple2DRegion::CSimple2DRegion(const Core::C2DRectangle& rect) : m_pRegion(nullptr), m_bOwned(true)
{
    const cairo_rectangle_int_t r = ToCairo(rect);
    m_pRegion = cairo_region_create_rectangle(&r);
    // Cairo reports failure through a status rather than a null pointer; turning it into null lets
    // the other methods test one thing.
    if (cairo_region_status(m_pRegion) != CAIRO_STATUS_SUCCESS)
    {
        cairo_region_destroy(m_pRegion);
        m_pRegion = nullptr;
    }
}

CSimple2DRegion::~CSimple2DRegion()
{
    if (m_pRegion && m_bOwned)
        cairo_region_destroy(m_pRegion);
}

Core::C2DRectangle CSimple2DRegion::GetBounds() const { return BoundsOf(m_pRegion); }

bool CSimple2DRegion::IsEmpty() const { return !m_pRegion || cairo_region_is_empty(m_pRegion); }

// The copy is independent of this region and belongs to the caller. If there is nothing to copy or
// copying fails, the result is an empty region, never null.
ISimple2DRegion* CSimple2DRegion::Clone() const
{
    if (!m_pRegion)
        return new CSimple2DRegion(Core::C2DRectangle(0, 0, 0, 0));
    cairo_region_t* copy = cairo_region_copy(m_pRegion);
    if (cairo_region_status(copy) != CAIRO_STATUS_SUCCESS)
    {
        cairo_region_destroy(copy);
        return new CSimple2DRegion(Core::C2DRectangle(0, 0, 0, 0));
    }
    return new CSimple2DRegion(copy, true);
}

// A rectangle without area empties the region, whereas in Union it changes nothing.
void CSimple2DRegion::Intersect(const Core::C2DRectangle& rect)
{
    if (!m_pRegion)
        return;
    const cairo_rectangle_int_t r = ToCairo(rect);
    cairo_region_intersect_rectangle(m_pRegion, &r);
}

void CSimple2DRegion::Union(const Core::C2DRectangle& rect)
{
    if (!m_pRegion)
        return;
    const cairo_rectangle_int_t r = ToCairo(rect);
    cairo_region_union_rectangle(m_pRegion, &r);
}

void CSimple2DRegion::Offset(int32_t dx, int32_t dy)
{
    if (m_pRegion)
        cairo_region_translate(m_pRegion, dx, dy);
}

// Intersects a temporary copy, leaving this region as it was. The result bounds the true overlap,
// which can be smaller than the overlap with GetBounds: for 10 x 10 squares at x = 0 and x = 20, a
// 10 x 10 rectangle at x = 5 gives x 5 to 10, not 5 to 15.
Core::C2DRectangle CSimple2DRegion::GetIntersectionBounds(const Core::C2DRectangle& rect) const
{
    if (!m_pRegion)
        return Core::C2DRectangle();
    cairo_region_t* copy = cairo_region_copy(m_pRegion);
    const cairo_rectangle_int_t r = ToCairo(rect);
    cairo_region_intersect_rectangle(copy, &r);
    const Core::C2DRectangle bounds = BoundsOf(copy);
    cairo_region_destroy(copy);
    return bounds;
}

}  // namespace Tarsk::Graphics
