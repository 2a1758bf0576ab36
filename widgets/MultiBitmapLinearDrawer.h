#pragma once
// The track of linear meters and sliders: a bar of two images of the same layout, a plain one and a
// selected (filled) one, cut at a fraction. From the position-0 end (left, or bottom when vertical) up
// to the fraction the selected image shows, beyond it the plain one; the two margins at the ends show
// whole from one image or the other. A reverse flag swaps the images' roles.

#include <cstdint>

#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/ImageCatalog.h"

namespace Tarsk::DataModel::GUIWidgets
{

class CMultiBitmapLinearDrawer : public Graphics::C2DGraphicsBase
{
public:
    CMultiBitmapLinearDrawer() = default;

    void Draw(Graphics::IDrawSurface& surface) override;
    // Tests the image whose piece is drawn at the point, as Draw lays them out.
    bool HitTest(const Core::C2DPoint& point) override;
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override;

    // Each setter redraws the whole bar only when the value changes.
    void SetHorizontal(bool horizontal);
    void SetMarginBefore(int32_t margin);
    void SetMarginAfter(int32_t margin);
    void SetPosition(float position);
    void SetImageIndex(int32_t index);
    void SetReversed(bool reversed);

    bool IsHorizontal() const { return m_bHorizontal; }
    int32_t GetMarginBefore() const { return m_nMarginBefore; }
    int32_t GetMarginAfter() const { return m_nMarginAfter; }
    float GetPosition() const { return m_Position; }
    int32_t GetImageIndex() const { return m_nImageIndex; }
    bool IsReversed() const { return m_bReversed; }
    // The bar's length along its orientation minus both margins (may be negative).
    int32_t GetInnerLength() const;

    Graphics::CDynamicImageCatalog& GetImages() { return m_Images; }
    Graphics::CDynamicImageCatalog& GetSelectedImages() { return m_SelectedImages; }
    // The largest width and the largest height over both catalogs.
    Core::C2DSize GetMaxImageSize() const;
    void UpdateSize() { SetSize(GetMaxImageSize()); }

private:
    struct SPiece
    {
        Core::C2DRectangle dest;
        Core::C2DPoint source;  // top-left of the part of the image shown
        bool selected;          // from the selected role (before the reverse swap)
    };
    static constexpr int32_t kPiecesCount = 4;

    // The four pieces in drawing order; pieces of zero or negative size are kept and skipped by users.
    void GetPieces(SPiece (&pieces)[kPiecesCount]) const;
    const Graphics::CDynamicImageCatalog& CatalogOf(bool selected) const;
    void Changed() const { Redraw(); }

    Graphics::CDynamicImageCatalog m_Images;
    Graphics::CDynamicImageCatalog m_SelectedImages;
    float m_Position = 0.0f;
    int32_t m_nImageIndex = 0;
    bool m_bReversed = false;
    bool m_bHorizontal = false;
    int32_t m_nMarginBefore = 0;
    int32_t m_nMarginAfter = 0;
    double m_dOpacity = 1.0;
};

}  // namespace Tarsk::DataModel::GUIWidgets
