#pragma once
// The images of a widget by index, each with an optional hit-test mask and an optional constant alpha.

#include <cstdint>

#include "core/DynamicVector.h"
#include "core/Geometry.h"

namespace Tarsk::Graphics
{

class IDrawSurface;
class ISharedBitmap;

class CImageElement
{
public:
    // Takes over the two references (the mask may be null).
    CImageElement(ISharedBitmap* image, ISharedBitmap* mask) : m_pImage(image), m_pMask(mask) {}
    virtual ~CImageElement();

    CImageElement(const CImageElement&) = delete;
    CImageElement& operator=(const CImageElement&) = delete;

    virtual void Draw(IDrawSurface& surface, const Core::C2DPoint& position, double opacity) = 0;
    virtual void DrawPart(IDrawSurface& surface, const Core::C2DRectangle& source, const Core::C2DPoint& position,
                          double opacity) = 0;
    virtual bool IsTransparent() const = 0;

    ISharedBitmap* GetImage() const { return m_pImage; }
    ISharedBitmap* GetMask() const { return m_pMask; }
    Core::C2DSize GetImageSize() const;

protected:
    // The source rectangle cut to the image.
    Core::C2DRectangle ClipToImage(const Core::C2DRectangle& source) const;

    ISharedBitmap* m_pImage;
    ISharedBitmap* m_pMask;
};

class CNormalImageElement : public CImageElement
{
public:
    using CImageElement::CImageElement;

    void Draw(IDrawSurface& surface, const Core::C2DPoint& position, double opacity) override;
    void DrawPart(IDrawSurface& surface, const Core::C2DRectangle& source, const Core::C2DPoint& position,
                  double opacity) override;
    bool IsTransparent() const override { return false; }
};

class CAlphaImageElement : public CImageElement
{
public:
    CAlphaImageElement(ISharedBitmap* image, ISharedBitmap* mask, uint8_t alpha)
        : CImageElement(image, mask), m_nAlpha(alpha)
    {
    }

    void Draw(IDrawSurface& surface, const Core::C2DPoint& position, double opacity) override;
    void DrawPart(IDrawSurface& surface, const Core::C2DRectangle& source, const Core::C2DPoint& position,
                  double opacity) override;
    bool IsTransparent() const override { return true; }

    uint8_t GetAlpha() const { return m_nAlpha; }

private:
    uint8_t m_nAlpha;
};

class CImageCatalog
{
public:
    explicit CImageCatalog(int32_t count = 0);
    virtual ~CImageCatalog();

    CImageCatalog(const CImageCatalog&) = delete;
    CImageCatalog& operator=(const CImageCatalog&) = delete;

    int32_t GetImagesCount() const { return m_Elements.GetSize(); }

    // Indexes outside the catalog count as empty slots everywhere.
    void DrawImage(int32_t index, IDrawSurface& surface, const Core::C2DRectangle& source,
                   const Core::C2DPoint& position, double opacity) const;
    // The point relative to the origin hits a mask pixel brighter than the threshold, or without a mask
    // any pixel of the image.
    bool HitTest(int32_t index, const Core::C2DPoint& point, const Core::C2DPoint& origin, float threshold) const;
    bool IsTransparent(int32_t index) const;
    Core::C2DSize GetImageSize(int32_t index) const;
    ISharedBitmap* GetImage(int32_t index) const;
    bool HaveSameSize(int32_t index1, int32_t index2) const;

protected:
    CImageElement* GetElement(int32_t index) const;

    Core::TDynamicVector<CImageElement*> m_Elements;
};

class CDynamicImageCatalog : public CImageCatalog
{
public:
    explicit CDynamicImageCatalog(int32_t count = 0) : CImageCatalog(count) {}

    // A plain element holding clones of the image and the mask; no image leaves the slot empty.
    void SetImage(int32_t index, const ISharedBitmap* image, const ISharedBitmap* mask);
    void SetAlphaImage(int32_t index, const ISharedBitmap* image, const ISharedBitmap* mask, uint8_t alpha);
    void SetImagesCount(int32_t count);

private:
    void Replace(int32_t index, CImageElement* element);
};

}  // namespace Tarsk::Graphics
