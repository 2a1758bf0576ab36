#pragma once
// A resizable frame of nine images: four corners at their natural size, four edges and a centre that
// fill the space between them, tiled or stretched. Display only.

#include <cstdint>
#include <memory>

#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/ImageGraphics.h"

namespace Tarsk::DataModel::GUIWidgets
{

class CImageGroupBoxGraphics : public Graphics::C2DGraphicsBase
{
public:
    enum ERegion
    {
        kTopLeft = 0,
        kTop,
        kTopRight,
        kLeft,
        kCenter,
        kRight,
        kBottomLeft,
        kBottom,
        kBottomRight,
        kRegionsCount
    };

    CImageGroupBoxGraphics();
    ~CImageGroupBoxGraphics() override;

    // An index outside the nine regions is ignored. The regions are laid out again at the next SetSize.
    void SetImage(int32_t index, const Graphics::ISharedBitmap* image, const Graphics::ISharedBitmap* mask);
    void SetAlphaImage(int32_t index, const Graphics::ISharedBitmap* image, const Graphics::ISharedBitmap* mask,
                       uint8_t alpha);
    // Drawing mode of the edges and the centre: 0 plain, 1 tiled, 2 stretched. Corners stay plain.
    void SetEdgeMode(int32_t mode);
    int32_t GetEdgeMode() const { return m_edgeMode; }

    // Stores the size and lays the nine regions out over it.
    void SetSize(const Core::C2DSize& size) override;
    bool SetOpacity(double opacity) override;
    void Draw(Graphics::IDrawSurface& surface) override;
    // Each region tests the point moved into it, and only inside its own rectangle.
    bool HitTest(const Core::C2DPoint& point) override;
    bool IsTransparent() const override;

    Core::C2DPoint GetRegionPosition(int32_t index) const;
    Core::C2DSize GetRegionSize(int32_t index) const;

private:
    bool IsEmpty(int32_t index) const;

    std::unique_ptr<Graphics::CImageGraphics> m_drawers[kRegionsCount];
    Core::C2DPoint m_positions[kRegionsCount];
    Core::C2DSize m_sizes[kRegionsCount];
    int32_t m_edgeMode = Graphics::CImageGraphics::kTiled;
};

// IMAGE_GROUP_BOX.
class CGUIImageGroupBox : public GUI::CLightWidget
{
public:
    CGUIImageGroupBox();
    ~CGUIImageGroupBox() override;

    Graphics::I2DGraphics* GetGraphics() override { return &m_graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_graphics; }
    CImageGroupBoxGraphics& GetGroupBoxGraphics() { return m_graphics; }

private:
    CImageGroupBoxGraphics m_graphics;
};

}  // namespace Tarsk::DataModel::GUIWidgets
