/*
 * Shows catalog images chosen by an index, either whole or as one frame cut from a strip, with hit
 * tests made on the same part that is drawn. Setting a different index asks for a redraw; changing
 * the opacity or the catalog's contents does not. The pushable widget's graphics wraps an image
 * drawer: a state change sets the drawer's index, and the redraw this raises is forwarded as the
 * wrapper's own.
 */
#include "gui/graphics/ImageDrawers.h"

#include <algorithm>

namespace Tarsk::Graphics
{

namespace
{

// Compared with the mask's grey as a fraction, so a pixel must be brighter than about 51 of 255 to
// be hit.
constexpr float kHitThreshold = 0.2f;

// Width and height are maximised separately: 40 x 10 and 20 x 30 give 40 x 30, which no single
// image need have.
Core::C2DSize MaxImageSize(const CImageCatalog& catalog)
{
    Core::C2DSize size;
    for (int32_t i = 0; i < catalog.GetImagesCount(); ++i)
    {
        const Core::C2DSize image = catalog.GetImageSize(i);
        size.width = std::max(size.width, image.width);
        size.height = std::max(size.height, image.height);
    }
    return size;
}

}  // namespace

// ---- CMultiImageDrawer

void CMultiImageDrawer::Draw(IDrawSurface& surface)
{
    // The source is as large as the drawer and the element cuts it to the image, so nothing is
    // scaled.
    m_Catalog.DrawImage(m_nImageIndex, surface, Core::C2DRectangle(Core::C2DPoint(0, 0), GetSize()),
                        Core::C2DPoint(0, 0), m_dOpacity);
}

bool CMultiImageDrawer::HitTest(const Core::C2DPoint& point)
{
    return m_Catalog.HitTest(m_nImageIndex, point, Core::C2DPoint(0, 0), kHitThreshold);
}

bool CMultiImageDrawer::SetOpacity(double opacity)
{
    m_dOpacity = opacity;
    return true;
}

bool CMultiImageDrawer::IsTransparent() const { return m_Catalog.IsTransparent(m_nImageIndex); }

void CMultiImageDrawer::SetImageIndex(int32_t index)
{
    if (index == m_nImageIndex)
        return;
    // Any index is accepted; one without an image simply draws nothing.
    m_nImageIndex = index;
    Redraw();
}

Core::C2DSize CMultiImageDrawer::GetMaxImageSize() const { return MaxImageSize(m_Catalog); }

// Measures the images present now, so it has to be called again after they change.
void CMultiImageDrawer::FitSizeToImages() { SetSize(GetMaxImageSize()); }

// ---- CMultiFilmStripDrawer

Core::C2DPoint CMultiFilmStripDrawer::GetFrameOffset() const
{
    const Core::C2DSize strip = m_Catalog.GetImageSize(m_nImageIndex);
    const int64_t frames = GetFramesCount();
    // Multiplying before dividing spreads the remainder over the strip: with 7 frames in 100
    // pixels, frame 6 starts at 600 / 7 = 85, not 6 * 14 = 84. The 64-bit product cannot overflow.
    if (m_bVertical)
        return Core::C2DPoint(0, int32_t(int64_t(m_nFrameIndex) * strip.height / frames));
    return Core::C2DPoint(int32_t(int64_t(m_nFrameIndex) * strip.width / frames), 0);
}

void CMultiFilmStripDrawer::Draw(IDrawSurface& surface)
{
    m_Catalog.DrawImage(m_nImageIndex, surface, Core::C2DRectangle(GetFrameOffset(), GetSize()), Core::C2DPoint(0, 0),
                        m_dOpacity);
}

bool CMultiFilmStripDrawer::HitTest(const Core::C2DPoint& point)
{
    const Core::C2DPoint offset = GetFrameOffset();
    // The mask covers the whole strip, so the point is moved into the current frame first.
    return m_Catalog.HitTest(m_nImageIndex, Core::C2DPoint(point.x + offset.x, point.y + offset.y),
                             Core::C2DPoint(0, 0), kHitThreshold);
}

bool CMultiFilmStripDrawer::SetOpacity(double opacity)
{
    m_dOpacity = opacity;
    return true;
}

bool CMultiFilmStripDrawer::IsTransparent() const { return m_Catalog.IsTransparent(m_nImageIndex); }

void CMultiFilmStripDrawer::SetImageIndex(int32_t index)
{
    if (index == m_nImageIndex)
        return;
    m_nImageIndex = index;
    Redraw();
}

void CMultiFilmStripDrawer::SetFrameIndex(int32_t index)
{
    if (index == m_nFrameIndex)
        return;
    m_nFrameIndex = index;
    Redraw();
}

void CMultiFilmStripDrawer::FitSizeToImages()
{
    Core::C2DSize size = MaxImageSize(m_Catalog);
    // Only the side along the strip is divided, and the remainder is dropped: 100 pixels in 7
    // frames give 14.
    if (m_bVertical)
        size.height /= GetFramesCount();
    else
        size.width /= GetFramesCount();
    SetSize(size);
}

}  // namespace Tarsk::Graphics

namespace Tarsk::DataModel::GUIWidgets
{

CPushableImageWidgetGraphics::CPushableImageWidgetGraphics(const Core::TIConstValue<int32_t>& state)
    : m_State(state), m_StateListener(this, &CPushableImageWidgetGraphics::OnStateChanged),
      m_RedrawForwarder(this, &CPushableImageWidgetGraphics::ForwardRedraw)
{
    // The slots must exist before any image is set, as SetImage ignores an index beyond the count.
    m_Drawer.GetCatalog().SetImagesCount(kStatesCount);
    m_State.GetValueChangedEventProvider()->AddListener(m_StateListener);
    m_Drawer.GetRedrawEvent().AddListener(m_RedrawForwarder);
    // The listener hears only of changes, so the present state is fetched here.
    m_Drawer.SetImageIndex(m_State.GetValue());
}

CPushableImageWidgetGraphics::~CPushableImageWidgetGraphics()
{
    // The state outlives this object and would otherwise go on calling a destroyed listener.
    Core::ICommand* listener = &m_StateListener;
    m_State.GetValueChangedEventProvider()->RemoveListener(listener, false);
    m_Drawer.GetRedrawEvent().RemoveAllListeners(&m_RedrawForwarder);
}

void CPushableImageWidgetGraphics::SetImage(int32_t state, const Graphics::ISharedBitmap* image,
                                            const Graphics::ISharedBitmap* mask)
{
    m_Drawer.GetCatalog().SetImage(state, image, mask);
}

void CPushableImageWidgetGraphics::SetAlphaImage(int32_t state, const Graphics::ISharedBitmap* image,
                                                 const Graphics::ISharedBitmap* mask, uint8_t alpha)
{
    m_Drawer.GetCatalog().SetAlphaImage(state, image, mask, alpha);
}

void CPushableImageWidgetGraphics::SetSize(const Core::C2DSize& size)
{
    m_Drawer.SetSize(size);
    C2DGraphicsBase::SetSize(size);
}

void CPushableImageWidgetGraphics::FitSizeToImages()
{
    m_Drawer.FitSizeToImages();
    // Passes the fitted size through SetSize so that the wrapper's own size agrees with the inner
    // drawer's.
    SetSize(m_Drawer.GetSize());
}

// The state's value is itself the slot index, so a value outside the slots shows nothing.
void CPushableImageWidgetGraphics::OnStateChanged() { m_Drawer.SetImageIndex(m_State.GetValue()); }

}  // namespace Tarsk::DataModel::GUIWidgets
