/*
 * Paints one image, kept in slot 0 of an image catalog, plainly, as tiles or stretched, and
 * hit-tests it according to the same mode. Plain and tiled drawing go straight to the catalog,
 * while stretched drawing copies from a bitmap that holds the image already scaled. The image
 * setters mark that bitmap stale, and the next stretched draw or hit test rebuilds it, as it does
 * after a change of size.
 */
#include "gui/graphics/ImageGraphics.h"

#include <memory>

#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/DrawUtils.h"

namespace Tarsk::Graphics
{

namespace
{

// Applies to the plain and tiled hit tests; the stretched one does not use it.
constexpr float kImageHitThreshold = 0.2f;

}  // namespace

CImageGraphics::CImageGraphics(bool hitTestable)
    : m_Catalog(1), m_StretchCache(Core::C2DSize(0, 0), 32), m_bHitTestable(hitTestable)
{
    // Puts an empty bitmap in slot 0, so the slot has been filled before a caller sets an image.
    CSharedBitmap empty;
    m_Catalog.SetAlphaImage(0, &empty, nullptr, 255);
}

void CImageGraphics::Draw(IDrawSurface& surface)
{
    if (m_nDrawMode == kStretched)
    {
        UpdateStretchCache();
        const Core::C2DSize size = GetSize();
        // The copy without alpha needs both an opaque image and full opacity. Otherwise opacity
        // becomes a byte, rounded by the added half: 0.5 gives 128.
        if (!m_Catalog.IsTransparent(0) && m_dOpacity >= 1.0)
            DrawUtils::DrawBitmap(surface, m_StretchCache, Core::C2DPoint(0, 0), Core::C2DPoint(0, 0), size);
        else
            DrawUtils::DrawBitmapWithAlpha(surface, m_StretchCache, Core::C2DPoint(0, 0), Core::C2DPoint(0, 0), size,
                                           int32_t(int64_t(m_dOpacity * 255.0 + 0.5) & 0xFF));
        return;
    }
    if (m_nDrawMode == kTiled)
    {
        DrawTiles(surface);
        return;
    }
    m_Catalog.DrawImage(0, surface, Core::C2DRectangle(Core::C2DPoint(0, 0), GetSize()), Core::C2DPoint(0, 0),
                        m_dOpacity);
}

void CImageGraphics::DrawTiles(IDrawSurface& surface)
{
    const Core::C2DSize image = m_Catalog.GetImageSize(0);
    const Core::C2DSize size = GetSize();
    // The loops advance by these sides, so a zero width or height would keep them from ever
    // ending.
    if (image.width <= 0 || image.height <= 0)
        return;
    for (int32_t y = 0; y < size.height;)
    {
        // The last row and column are cut to what remains: a 40 x 30 image over 100 x 50 gives
        // rows of 30 and 20 and columns of 40, 40 and 20.
        const int32_t rowHeight = image.height < size.height - y ? image.height : size.height - y;
        for (int32_t x = 0; x < size.width;)
        {
            const int32_t columnWidth = image.width < size.width - x ? image.width : size.width - x;
            m_Catalog.DrawImage(0, surface, Core::C2DRectangle(0, 0, columnWidth, rowHeight), Core::C2DPoint(x, y),
                                m_dOpacity);
            x += columnWidth;
        }
        y += rowHeight;
    }
}

void CImageGraphics::UpdateStretchCache()
{
    const Core::C2DSize size = GetSize();
    if (m_StretchCache.GetSize() != size)
    {
        m_StretchCache.SetSize(size);
        m_bRebuildCache = true;
    }
    if (!m_bRebuildCache)
        return;
    // Cleared first: a new image with transparent parts must not show the old one through them.
    m_StretchCache.Clear();
    if (ISharedBitmap* image = m_Catalog.GetImage(0))
    {
        std::unique_ptr<IDrawSurface> surface(m_StretchCache.CreateDrawSurface());
        if (surface)
            DrawUtils::DrawBitmapScaled(*surface, *image, Core::C2DRectangle(Core::C2DPoint(0, 0), image->GetSize()),
                                        Core::C2DRectangle(Core::C2DPoint(0, 0), m_StretchCache.GetSize()), 3, 1.0);
    }
    m_bRebuildCache = false;
}

bool CImageGraphics::HitTest(const Core::C2DPoint& point)
{
    if (!m_bHitTestable)
        return false;
    // Every point passed in counts as a hit here, with no look at the pixels.
    if (m_nDrawMode == kStretched)
    {
        UpdateStretchCache();
        return true;
    }
    if (m_nDrawMode == kTiled)
    {
        const Core::C2DSize image = m_Catalog.GetImageSize(0);
        if (image.width == 0 || image.height == 0)
            return false;
        // Folds the point back into the first tile: with a 40 x 30 image, (95, 40) tests pixel
        // (15, 10).
        return m_Catalog.HitTest(0, Core::C2DPoint(point.x % image.width, point.y % image.height),
                                 Core::C2DPoint(0, 0), kImageHitThreshold);
    }
    return m_Catalog.HitTest(0, point, Core::C2DPoint(0, 0), kImageHitThreshold);
}

bool CImageGraphics::SetOpacity(double opacity)
{
    m_dOpacity = opacity;
    return true;
}

bool CImageGraphics::IsTransparent() const { return m_Catalog.IsTransparent(0); }

void CImageGraphics::SetImage(const ISharedBitmap* image, const ISharedBitmap* mask)
{
    m_Catalog.SetImage(0, image, mask);
    // Needed because a new image at an unchanged object size would not show up in the cache's size
    // comparison.
    m_bRebuildCache = true;
}

void CImageGraphics::SetAlphaImage(const ISharedBitmap* image, const ISharedBitmap* mask, uint8_t alpha)
{
    m_Catalog.SetAlphaImage(0, image, mask, alpha);
    m_bRebuildCache = true;
}

void CImageGraphics::SetDrawMode(int32_t mode)
{
    // Setting the current mode again costs no redraw.
    if (mode == m_nDrawMode)
        return;
    m_nDrawMode = mode;
    Redraw();
}

Core::C2DSize CImageGraphics::GetImageSize() const { return m_Catalog.GetImageSize(0); }

void CImageGraphics::FitSizeToImage() { SetSize(GetImageSize()); }

}  // namespace Tarsk::Graphics
