/*
 * Holds images in slots of owned elements and draws, measures and hit-tests them by index.
 * GetElement turns an index out of range into null, the same as an empty slot, so the methods
 * built on it need a single test. An element owns its image and mask, and the dynamic catalog
 * fills slots with clones, leaving the caller's references to the caller. Drawing goes from the
 * catalog to the element, which cuts the source to its image and chooses the constant alpha.
 */
#include "gui/graphics/ImageCatalog.h"

#include <memory>

#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawUtils.h"
#include "gui/graphics/PixelAccess.h"

namespace Tarsk::Graphics
{

namespace
{

// Rounds to the nearest byte, 127.5 to 128. Only the low eight bits are kept, so the value passed
// should lie within 0 to 255.
uint8_t AlphaByte(double value) { return uint8_t(int64_t(value + 0.5) & 0xFF); }

}  // namespace

// ---- Elements

CImageElement::~CImageElement()
{
    // Both references were taken over by the constructor; deleting a null mask does nothing.
    delete m_pImage;
    delete m_pMask;
}

Core::C2DSize CImageElement::GetImageSize() const { return m_pImage ? m_pImage->GetSize() : Core::C2DSize(); }

// Callers may ask for more than the image has: a source of 100 x 100 at the origin of a 64 x 48
// image becomes 64 x 48.
Core::C2DRectangle CImageElement::ClipToImage(const Core::C2DRectangle& source) const
{
    return source.Intersection(Core::C2DRectangle(Core::C2DPoint(0, 0), GetImageSize()));
}

void CNormalImageElement::Draw(IDrawSurface& surface, const Core::C2DPoint& position, double opacity)
{
    DrawPart(surface, Core::C2DRectangle(Core::C2DPoint(0, 0), GetImageSize()), position, opacity);
}

void CNormalImageElement::DrawPart(IDrawSurface& surface, const Core::C2DRectangle& source,
                                   const Core::C2DPoint& position, double opacity)
{
    if (!m_pImage)
        return;
    const Core::C2DRectangle part = ClipToImage(source);
    // Full opacity needs no constant alpha. Below it the product stays under 255, so AlphaByte
    // cannot wrap.
    if (opacity >= 1.0)
        DrawUtils::DrawBitmap(surface, *m_pImage, part.origin, position, part.size);
    else
        DrawUtils::DrawBitmapWithAlpha(surface, *m_pImage, part.origin, position, part.size,
                                       AlphaByte(opacity * 255.0));
}

void CAlphaImageElement::Draw(IDrawSurface& surface, const Core::C2DPoint& position, double opacity)
{
    DrawPart(surface, Core::C2DRectangle(Core::C2DPoint(0, 0), GetImageSize()), position, opacity);
}

void CAlphaImageElement::DrawPart(IDrawSurface& surface, const Core::C2DRectangle& source,
                                  const Core::C2DPoint& position, double opacity)
{
    if (!m_pImage)
        return;
    const Core::C2DRectangle part = ClipToImage(source);
    // The element's own alpha is scaled by the opacity: 128 at 0.5 draws with 64.
    DrawUtils::DrawBitmapWithAlpha(surface, *m_pImage, part.origin, position, part.size,
                                   AlphaByte(m_nAlpha * opacity));
}

// ---- CImageCatalog

CImageCatalog::CImageCatalog(int32_t count) : m_Elements(count > 0 ? count : 0)
{
    // The slots must be null from the start, because the destructor and Replace delete whatever
    // they hold.
    for (int32_t i = 0; i < m_Elements.GetSize(); ++i)
        m_Elements[i] = nullptr;
}

CImageCatalog::~CImageCatalog()
{
    for (int32_t i = 0; i < m_Elements.GetSize(); ++i)
        delete m_Elements[i];
}

CImageElement* CImageCatalog::GetElement(int32_t index) const
{
    return index >= 0 && index < m_Elements.GetSize() ? m_Elements[index] : nullptr;
}

void CImageCatalog::DrawImage(int32_t index, IDrawSurface& surface, const Core::C2DRectangle& source,
                              const Core::C2DPoint& position, double opacity) const
{
    if (CImageElement* element = GetElement(index))
        element->DrawPart(surface, source, position, opacity);
}

bool CImageCatalog::HitTest(int32_t index, const Core::C2DPoint& point, const Core::C2DPoint& origin,
                            float threshold) const
{
    CImageElement* element = GetElement(index);
    if (!element)
        return false;
    const int32_t x = point.x - origin.x;
    const int32_t y = point.y - origin.y;
    // With a mask, the mask's own size bounds the test, not the image's.
    if (ISharedBitmap* mask = element->GetMask())
    {
        const Core::C2DSize size = mask->GetSize();
        if (x < 0 || y < 0 || x >= size.width || y >= size.height)
            return false;
        // The pixel access belongs to this call and is freed on every return.
        std::unique_ptr<const IRGBPixelAccess> access(static_cast<const IBitmap*>(mask)->CreatePixelAccess());
        if (!access)
            return false;
        const CRGBColor c = access->GetPixel(Core::C2DPoint(x, y));
        // Green counts twice: white gives 1020 >> 2 = 255, pure green 510 >> 2 = 127. The
        // comparison below is strict, so a threshold of 1.0 is never exceeded.
        const int32_t grey = (c.blue + 2 * c.green + c.red) >> 2;
        return float(grey) * (1.0f / 255.0f) > threshold;
    }
    const Core::C2DSize size = element->GetImageSize();
    return x >= 0 && y >= 0 && x < size.width && y < size.height;
}

bool CImageCatalog::IsTransparent(int32_t index) const
{
    CImageElement* element = GetElement(index);
    // An empty slot paints nothing, so whatever lies behind it shows.
    return element ? element->IsTransparent() : true;
}

Core::C2DSize CImageCatalog::GetImageSize(int32_t index) const
{
    CImageElement* element = GetElement(index);
    return element ? element->GetImageSize() : Core::C2DSize();
}

ISharedBitmap* CImageCatalog::GetImage(int32_t index) const
{
    CImageElement* element = GetElement(index);
    // The element keeps ownership: the pointer must not be deleted, and it dies when the slot is
    // replaced.
    return element ? element->GetImage() : nullptr;
}

bool CImageCatalog::HaveSameSize(int32_t index1, int32_t index2) const
{
    CImageElement* a = GetElement(index1);
    CImageElement* b = GetElement(index2);
    // Two empty slots do not count as equal in size.
    return a && b && a->GetImage() && b->GetImage() && a->GetImageSize() == b->GetImageSize();
}

// ---- CDynamicImageCatalog

void CDynamicImageCatalog::Replace(int32_t index, CImageElement* element)
{
    // Does not check the index; the callers have done so.
    delete m_Elements[index];
    m_Elements[index] = element;
}

void CDynamicImageCatalog::SetImage(int32_t index, const ISharedBitmap* image, const ISharedBitmap* mask)
{
    if (index < 0 || index >= m_Elements.GetSize())
        return;
    // The clones are made before Replace deletes the old element, so the slot's own image may be
    // passed back in. A mask without an image is dropped.
    Replace(index, image ? new CNormalImageElement(image->Clone(), mask ? mask->Clone() : nullptr) : nullptr);
}

void CDynamicImageCatalog::SetAlphaImage(int32_t index, const ISharedBitmap* image, const ISharedBitmap* mask,
                                         uint8_t alpha)
{
    if (index < 0 || index >= m_Elements.GetSize())
        return;
    Replace(index, image ? new CAlphaImageElement(image->Clone(), mask ? mask->Clone() : nullptr, alpha) : nullptr);
}

void CDynamicImageCatalog::SetImagesCount(int32_t count)
{
    if (count < 0)
        count = 0;
    const int32_t old = m_Elements.GetSize();
    // The slots hold bare pointers, so elements beyond the new count are deleted before the vector
    // shrinks: going from 5 to 3 deletes 3 and 4.
    for (int32_t i = count; i < old; ++i)
    {
        delete m_Elements[i];
        m_Elements[i] = nullptr;
    }
    m_Elements.SetSize(count, true);
    // Slots gained by growing become empty, as in the constructor.
    for (int32_t i = old; i < count; ++i)
        m_Elements[i] = nullptr;
}

}  // namespace Tarsk::Graphics
