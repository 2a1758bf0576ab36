/*
 * Draws a bar as four rectangles cut from a plain and a selected image, and answers hit tests on
 * it. GetPieces turns size, margins and position into the rectangles, and both Draw and HitTest
 * start from it, so what is clicked agrees with what is seen. CatalogOf is the one place where the
 * reverse flag takes effect.
 */
#include "widgets/MultiBitmapLinearDrawer.h"

#include <algorithm>

namespace Tarsk::DataModel::GUIWidgets
{

namespace
{
constexpr float kHitThreshold = 0.2f;

// The right and bottom edges are outside, so neighbouring pieces do not both claim a pixel: an
// origin of 10 with width 5 covers 10 to 14. An empty or negative rectangle contains nothing.
bool Contains(const Core::C2DRectangle& r, const Core::C2DPoint& p)
{
    return r.size.width > 0 && r.size.height > 0 && p.x >= r.origin.x && p.y >= r.origin.y &&
           p.x < r.origin.x + r.size.width && p.y < r.origin.y + r.size.height;
}
}  // namespace

int32_t CMultiBitmapLinearDrawer::GetInnerLength() const
{
    const Core::C2DSize size = GetSize();
    return (m_bHorizontal ? size.width : size.height) - m_nMarginBefore - m_nMarginAfter;
}

const Graphics::CDynamicImageCatalog& CMultiBitmapLinearDrawer::CatalogOf(bool selected) const
{
    // The reverse flag flips the choice: a selected piece of a reversed bar comes from the plain
    // images, and a plain piece from the selected ones.
    return selected != m_bReversed ? m_SelectedImages : m_Images;
}

void CMultiBitmapLinearDrawer::GetPieces(SPiece (&pieces)[kPiecesCount]) const
{
    const Core::C2DSize size = GetSize();
    const int32_t W = size.width, H = size.height;
    const int32_t mb = m_nMarginBefore, ma = m_nMarginAfter;
    // For a horizontal bar 100 wide with margins of 10, L is 80. At position 0.25 the cut g is
    // int(20.5) = 20, so the pieces cover 0-10, 10-30, 30-90 and 90-100.
    const int32_t L = GetInnerLength();
    // The product in single precision, the rounding in double, so that the cut matches the thumb's.
    const int32_t g = int32_t(double(float(L) * m_Position) + 0.5);
    // Exact comparisons are meant: the margin at the start turns selected as soon as the position
    // leaves 0, and the one at the end only when it is exactly 1, so 0.99 still leaves it plain.
    const bool atStart = m_Position == 0.0f;
    const bool atEnd = m_Position == 1.0f;
    if (m_bHorizontal)
    {
        // A wider selected image is drawn aligned with the bar's right edge.
        const int32_t shift = CatalogOf(true).GetImageSize(m_nImageIndex).width - W;
        pieces[0] = {Core::C2DRectangle(0, 0, mb, H), Core::C2DPoint(0, 0), !atStart};
        // With a bar 100 wide, a selected image 110 wide and a start margin of 10, shift is 10 and
        // this piece reads its image from x = 20.
        pieces[1] = {Core::C2DRectangle(mb, 0, g, H), Core::C2DPoint(mb + shift, 0), true};
        pieces[2] = {Core::C2DRectangle(mb + g, 0, L - g, H), Core::C2DPoint(mb + g, 0), false};
        pieces[3] = {Core::C2DRectangle(W - ma, 0, ma, H), Core::C2DPoint(W - ma, 0), atEnd};
    }
    else
    {
        // Vertically the pieces run from top to bottom while the position grows upward, so the end
        // margin comes first. With H 100, mb 10, ma 20 and position 0.5, L is 70 and g is 35:
        // plain covers 20-55, selected 55-90 and the start margin 90-100.
        pieces[0] = {Core::C2DRectangle(0, 0, W, ma), Core::C2DPoint(0, 0), atEnd};
        pieces[1] = {Core::C2DRectangle(0, ma, W, L - g), Core::C2DPoint(0, ma), false};
        pieces[2] = {Core::C2DRectangle(0, ma + L - g, W, g), Core::C2DPoint(0, ma + L - g), true};
        pieces[3] = {Core::C2DRectangle(0, H - mb, W, mb), Core::C2DPoint(0, H - mb), !atStart};
    }
}

void CMultiBitmapLinearDrawer::Draw(Graphics::IDrawSurface& surface)
{
    SPiece pieces[kPiecesCount];
    GetPieces(pieces);
    for (const SPiece& piece : pieces)
    {
        // Happens in ordinary use: a zero margin, or a position at either end, gives a piece
        // without length.
        if (piece.dest.size.width <= 0 || piece.dest.size.height <= 0)
            continue;
        // The source rectangle takes the size of the destination, so the image is cut and not
        // scaled.
        CatalogOf(piece.selected)
            .DrawImage(m_nImageIndex, surface, Core::C2DRectangle(piece.source, piece.dest.size), piece.dest.origin,
                       m_dOpacity);
    }
}

bool CMultiBitmapLinearDrawer::HitTest(const Core::C2DPoint& point)
{
    SPiece pieces[kPiecesCount];
    GetPieces(pieces);
    // The piece drawn last at the point is the one seen there.
    for (int32_t i = kPiecesCount - 1; i >= 0; --i)
    {
        const SPiece& piece = pieces[i];
        if (!Contains(piece.dest, point))
            continue;
        // Moves the point from the bar into the image. With a piece at x = 10 that reads from x =
        // 20, a point at 15 tests image column 25.
        const Core::C2DPoint inImage(point.x - piece.dest.origin.x + piece.source.x,
                                     point.y - piece.dest.origin.y + piece.source.y);
        // The first piece found decides. A miss in its image does not go on to a piece lying below
        // it.
        return CatalogOf(piece.selected).HitTest(m_nImageIndex, inImage, Core::C2DPoint(0, 0), kHitThreshold);
    }
    return false;
}

bool CMultiBitmapLinearDrawer::SetOpacity(double opacity)
{
    m_dOpacity = opacity;
    return true;
}

bool CMultiBitmapLinearDrawer::IsTransparent() const
{
    // Both images can show at the same time, so one transparent image is enough.
    return m_Images.IsTransparent(m_nImageIndex) || m_SelectedImages.IsTransparent(m_nImageIndex);
}

void CMultiBitmapLinearDrawer::SetHorizontal(bool horizontal)
{
    if (horizontal == m_bHorizontal)
        return;
    m_bHorizontal = horizontal;
    Changed();
}

void CMultiBitmapLinearDrawer::SetMarginBefore(int32_t margin)
{
    if (margin == m_nMarginBefore)
        return;
    m_nMarginBefore = margin;
    Changed();
}

void CMultiBitmapLinearDrawer::SetMarginAfter(int32_t margin)
{
    if (margin == m_nMarginAfter)
        return;
    m_nMarginAfter = margin;
    Changed();
}

void CMultiBitmapLinearDrawer::SetPosition(float position)
{
    // The value is stored as given, so keeping it between 0 and 1 is up to the caller.
    if (position == m_Position)
        return;
    m_Position = position;
    Changed();
}

void CMultiBitmapLinearDrawer::SetImageIndex(int32_t index)
{
    if (index == m_nImageIndex)
        return;
    m_nImageIndex = index;
    Changed();
}

void CMultiBitmapLinearDrawer::SetReversed(bool reversed)
{
    if (reversed == m_bReversed)
        return;
    m_bReversed = reversed;
    Changed();
}

Core::C2DSize CMultiBitmapLinearDrawer::GetMaxImageSize() const
{
    Core::C2DSize size(0, 0);
    for (const Graphics::CImageCatalog* catalog : {&m_Images, &m_SelectedImages})
        for (int32_t i = 0; i < catalog->GetImagesCount(); ++i)
        {
            const Core::C2DSize image = catalog->GetImageSize(i);
            // Width and height are taken separately: images of 10x50 and 30x20 give 30x50, a size
            // no single image has. Empty catalogs give 0x0.
            size.width = std::max(size.width, image.width);
            size.height = std::max(size.height, image.height);
        }
    return size;
}

}  // namespace Tarsk::DataModel::GUIWidgets
