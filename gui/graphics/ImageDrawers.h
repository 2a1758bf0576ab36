#pragma once
// Graphics objects that show images of a catalog: one image at a time, one frame of a film strip, and
// the image matching the state of a pushable widget.

#include <cstdint>

#include "core/Command.h"
#include "datamodel/Value.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/ImageCatalog.h"

namespace Tarsk::Graphics
{

class CMultiImageDrawer : public C2DGraphicsBase
{
public:
    CMultiImageDrawer() = default;

    void Draw(IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) override;
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override;

    CDynamicImageCatalog& GetCatalog() { return m_Catalog; }
    int32_t GetImageIndex() const { return m_nImageIndex; }
    void SetImageIndex(int32_t index);
    // The largest width and the largest height over the images.
    Core::C2DSize GetMaxImageSize() const;
    void FitSizeToImages();

private:
    CDynamicImageCatalog m_Catalog;
    int32_t m_nImageIndex = 0;
    double m_dOpacity = 1.0;
};

class CMultiFilmStripDrawer : public C2DGraphicsBase
{
public:
    CMultiFilmStripDrawer() = default;

    void Draw(IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) override;
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override;

    CDynamicImageCatalog& GetCatalog() { return m_Catalog; }
    void SetImageIndex(int32_t index);
    void SetFrameIndex(int32_t index);
    int32_t GetImageIndex() const { return m_nImageIndex; }
    int32_t GetFrameIndex() const { return m_nFrameIndex; }
    // One frame's size: the strip's length divided by the frames count.
    void FitSizeToImages();

    // Written by the owning widget before the first draw; no redraw.
    int32_t m_nFramesCount = 1;
    bool m_bVertical = true;

private:
    // Where the current frame starts in the strip.
    Core::C2DPoint GetFrameOffset() const;
    // The frames count as used: at least 1, since it divides.
    int32_t GetFramesCount() const { return m_nFramesCount < 1 ? 1 : m_nFramesCount; }

    CDynamicImageCatalog m_Catalog;
    int32_t m_nImageIndex = 0;
    int32_t m_nFrameIndex = 0;
    double m_dOpacity = 1.0;
};

}  // namespace Tarsk::Graphics

namespace Tarsk::DataModel::GUIWidgets
{

// The image of a pushable widget's state (0 disabled, 1 normal, 2 focused, 3 hovered, 4 pushed),
// following the state by itself. The state must outlive the graphics.
class CPushableImageWidgetGraphics : public Graphics::C2DGraphicsBase
{
public:
    static constexpr int32_t kStatesCount = 5;

    explicit CPushableImageWidgetGraphics(const Core::TIConstValue<int32_t>& state);
    ~CPushableImageWidgetGraphics() override;

    void Draw(Graphics::IDrawSurface& surface) override { m_Drawer.Draw(surface); }
    bool HitTest(const Core::C2DPoint& point) override { return m_Drawer.HitTest(point); }
    bool SetOpacity(double opacity) override { return m_Drawer.SetOpacity(opacity); }
    bool IsTransparent() const override { return m_Drawer.IsTransparent(); }
    // The inner drawer takes the same size, so that it draws and redraws the whole area.
    void SetSize(const Core::C2DSize& size) override;

    void SetImage(int32_t state, const Graphics::ISharedBitmap* image, const Graphics::ISharedBitmap* mask);
    void SetAlphaImage(int32_t state, const Graphics::ISharedBitmap* image, const Graphics::ISharedBitmap* mask,
                       uint8_t alpha);
    void FitSizeToImages();

private:
    void OnStateChanged();
    void ForwardRedraw(const Core::C2DRectangle& rect) const { Redraw(rect); }

    const Core::TIConstValue<int32_t>& m_State;
    Graphics::CMultiImageDrawer m_Drawer;
    Core::TCommand<CPushableImageWidgetGraphics> m_StateListener;
    Core::TConstArgCommand<CPushableImageWidgetGraphics, const Core::C2DRectangle&> m_RedrawForwarder;
};

}  // namespace Tarsk::DataModel::GUIWidgets
