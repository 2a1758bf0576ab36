/*
 * Implements drawable objects that paint in their own coordinates, with the origin at (0, 0) and
 * the extent taken from GetSize(). A change of size or outline colour is announced through events,
 * and the host answers a redraw event by calling for a repaint. Draw reads colour, opacity and
 * size afresh each time.
 */
#include "gui/graphics/2DGraphics.h"

#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/DrawUtils.h"

namespace Tarsk::Graphics
{

// The redraw event, declared last, empties its listener list before the size-changed provider goes.
C2DGraphicsBase::~C2DGraphicsBase() = default;

bool C2DGraphicsBase::SetOpacity(double /*opacity*/) { return false; }

void C2DGraphicsBase::SetSize(const Core::C2DSize& size)
{
    if (size == m_Size)
        return;
    // A size of (-5, 10) is stored as (0, 10), so drawing and hit tests never see a negative
    // extent.
    m_Size = Core::C2DSize(size.width < 0 ? 0 : size.width, size.height < 0 ? 0 : size.height);
    m_SizeChangedEvent.Notify();
}

void C2DGraphicsBase::Redraw() const
{
    const Core::C2DSize size = GetSize();
    m_RedrawEvent.Notify(Core::C2DRectangle(0, 0, size.width, size.height));
}

// ---- C2DRectangleGraphics

void C2DRectangleGraphics::Draw(IDrawSurface& surface)
{
    const Core::C2DSize size = GetSize();
    // Only an area empty in both directions is skipped; 0 by 20 is still stroked.
    if (size.width == 0 && size.height == 0)
        return;
    DrawUtils::SetSourceColor(surface, m_Color, m_dOpacity);
    DrawUtils::SetAntialias(surface, m_nAntialias);
    surface.GetSettings()->SetLineWidth(1.0);
    DrawUtils::StrokeRectangle(surface, Core::C2DRectangle(Core::C2DPoint(0, 0), size));
}

bool C2DRectangleGraphics::HitTest(const Core::C2DPoint& /*point*/) { return false; }

bool C2DRectangleGraphics::SetOpacity(double opacity)
{
    // No redraw is requested here; the new opacity shows at the next Draw.
    m_dOpacity = opacity;
    return true;
}

void C2DRectangleGraphics::SetColor(const CRGBColor& color)
{
    if (color == m_Color)
        return;
    m_Color = color;
    Redraw();
}

// ---- CColorDrawer

void CColorDrawer::Draw(IDrawSurface& surface)
{
    DrawUtils::SetSourceColor(surface, m_Color, m_dOpacity);
    DrawUtils::FillRectangle(surface, Core::C2DRectangle(Core::C2DPoint(0, 0), GetSize()));
}

// The point is ignored, so a caller that cares about the bounds has to check them itself.
bool CColorDrawer::HitTest(const Core::C2DPoint& /*point*/) { return m_bHit; }

bool CColorDrawer::SetOpacity(double opacity)
{
    m_dOpacity = opacity;
    return true;
}

// ---- C2DEmptyGraphics

bool C2DEmptyGraphics::HitTest(const Core::C2DPoint& point)
{
    const Core::C2DSize size = GetSize();
    // The far edges are excluded: with width 10, x = 9 hits and x = 10 does not, so adjoining
    // areas never share a point.
    return m_bHit && point.x >= 0 && point.y >= 0 && point.x < size.width && point.y < size.height;
}

}  // namespace Tarsk::Graphics
