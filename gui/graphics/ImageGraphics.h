/*
 * Declares the graphics object, which keeps the source image in a catalog and, for stretched mode,
 * a scaled copy beside it.
 */
#pragma once
// A graphics object showing one image plainly, tiled or stretched to its size.

#include <cstdint>

#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/ImageCatalog.h"

namespace Tarsk::Graphics
{

class CImageGraphics : public C2DGraphicsBase
{
public:
    enum EDrawMode
    {
        kPlain = 0,
        kTiled = 1,
        kStretched = 2
    };

    explicit CImageGraphics(bool hitTestable);

    void Draw(IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) override;
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override;

    void SetImage(const ISharedBitmap* image, const ISharedBitmap* mask);
    void SetAlphaImage(const ISharedBitmap* image, const ISharedBitmap* mask, uint8_t alpha);
    void SetDrawMode(int32_t mode);
    int32_t GetDrawMode() const { return m_nDrawMode; }
    Core::C2DSize GetImageSize() const;
    void FitSizeToImage();

private:
    void UpdateStretchCache();
    void DrawTiles(IDrawSurface& surface);

    CDynamicImageCatalog m_Catalog;
    int32_t m_nDrawMode = kPlain;
    // Follows the object's size, not the image's, and is brought up to date only when stretched
    // mode needs it.
    CDIBBitmap m_StretchCache;
    // Can start false because the cache starts at 0 x 0, so the first different size forces a
    // build.
    bool m_bRebuildCache = false;
    double m_dOpacity = 1.0;
    // When false, HitTest rejects every point in every mode.
    bool m_bHitTestable;
};

}  // namespace Tarsk::Graphics
