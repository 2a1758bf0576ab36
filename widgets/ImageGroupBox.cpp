#include "widgets/ImageGroupBox.h"

#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/DrawUtils.h"

namespace Tarsk::DataModel::GUIWidgets
{

namespace
{

constexpr int32_t kEdges[] = {CImageGroupBoxGraphics::kTop, CImageGroupBoxGraphics::kBottom,
                              CImageGroupBoxGraphics::kLeft, CImageGroupBoxGraphics::kRight,
                              CImageGroupBoxGraphics::kCenter};

int32_t NotNegative(int32_t value) { return value < 0 ? 0 : value; }

bool IsRegion(int32_t index) { return index >= 0 && index < CImageGroupBoxGraphics::kRegionsCount; }

}  // namespace

CImageGroupBoxGraphics::CImageGroupBoxGraphics()
{
    for (std::unique_ptr<Graphics::CImageGraphics>& drawer : m_drawers)
        drawer = std::make_unique<Graphics::CImageGraphics>(true);
    SetEdgeMode(m_edgeMode);
}

CImageGroupBoxGraphics::~CImageGroupBoxGraphics() = default;

void CImageGroupBoxGraphics::SetImage(int32_t index, const Graphics::ISharedBitmap* image,
                                      const Graphics::ISharedBitmap* mask)
{
    if (!IsRegion(index))
        return;
    m_drawers[index]->SetImage(image, mask);
    Redraw();
}

void CImageGroupBoxGraphics::SetAlphaImage(int32_t index, const Graphics::ISharedBitmap* image,
                                           const Graphics::ISharedBitmap* mask, uint8_t alpha)
{
    if (!IsRegion(index))
        return;
    m_drawers[index]->SetAlphaImage(image, mask, alpha);
    Redraw();
}

void CImageGroupBoxGraphics::SetEdgeMode(int32_t mode)
{
    const bool changed = mode != m_edgeMode;
    m_edgeMode = mode;
    for (int32_t index : kEdges)
        m_drawers[index]->SetDrawMode(mode);
    if (changed)
        Redraw();
}

void CImageGroupBoxGraphics::SetSize(const Core::C2DSize& size)
{
    C2DGraphicsBase::SetSize(size);
    const Core::C2DSize box = GetSize();
    Core::C2DSize natural[kRegionsCount];
    for (int32_t i = 0; i < kRegionsCount; ++i)
    {
        natural[i] = m_drawers[i]->GetImageSize();
        m_sizes[i] = natural[i];
    }
    auto w = [&](int32_t i) { return natural[i].width; };
    auto h = [&](int32_t i) { return natural[i].height; };
    const int32_t W = box.width;
    const int32_t H = box.height;
    m_positions[kTopLeft] = Core::C2DPoint(0, 0);
    m_positions[kTop] = Core::C2DPoint(w(kTopLeft), 0);
    m_positions[kTopRight] = Core::C2DPoint(W - w(kTopRight), 0);
    m_positions[kLeft] = Core::C2DPoint(0, h(kTopLeft));
    m_positions[kCenter] = Core::C2DPoint(w(kLeft), h(kTop));
    m_positions[kRight] = Core::C2DPoint(W - w(kRight), h(kTopRight));
    m_positions[kBottomLeft] = Core::C2DPoint(0, H - h(kBottomLeft));
    m_positions[kBottom] = Core::C2DPoint(w(kBottomLeft), H - h(kBottom));
    m_positions[kBottomRight] = Core::C2DPoint(W - w(kBottomRight), H - h(kBottomRight));

    m_sizes[kTop].width = NotNegative(W - w(kTopLeft) - w(kTopRight));
    m_sizes[kLeft].height = NotNegative(H - h(kTopLeft) - h(kBottomLeft));
    m_sizes[kCenter].height = NotNegative(H - h(kTop) - h(kBottom));
    m_sizes[kCenter].width = NotNegative(W - w(kLeft) - w(kRight));
    m_sizes[kRight].height = NotNegative(H - h(kTopRight) - h(kBottomRight));
    m_sizes[kBottom].width = NotNegative(W - w(kBottomLeft) - w(kBottomRight));
    for (int32_t i = 0; i < kRegionsCount; ++i)
        m_drawers[i]->SetSize(m_sizes[i]);
}

bool CImageGroupBoxGraphics::SetOpacity(double opacity)
{
    bool all = true;
    for (std::unique_ptr<Graphics::CImageGraphics>& drawer : m_drawers)
        all = drawer->SetOpacity(opacity) && all;
    return all;
}

void CImageGroupBoxGraphics::Draw(Graphics::IDrawSurface& surface)
{
    for (int32_t i = 0; i < kRegionsCount; ++i)
    {
        surface.SaveState();
        Graphics::DrawUtils::ClipToRectangle(surface, Core::C2DRectangle(m_positions[i], m_sizes[i]));
        if (!Graphics::DrawUtils::IsClipEmpty(surface))
        {
            surface.GetTransform()->Translate(m_positions[i].x, m_positions[i].y);
            m_drawers[i]->Draw(surface);
        }
        surface.RestoreState();
    }
}

bool CImageGroupBoxGraphics::HitTest(const Core::C2DPoint& point)
{
    for (int32_t i = 0; i < kRegionsCount; ++i)
    {
        if (!point.IsInside(Core::C2DRectangle(m_positions[i], m_sizes[i])))
            continue;
        if (m_drawers[i]->HitTest(Core::C2DPoint(point.x - m_positions[i].x, point.y - m_positions[i].y)))
            return true;
    }
    return false;
}

bool CImageGroupBoxGraphics::IsEmpty(int32_t index) const
{
    const Core::C2DSize size = m_drawers[index]->GetImageSize();
    return size.width <= 0 || size.height <= 0;
}

bool CImageGroupBoxGraphics::IsTransparent() const
{
    // A region without image is a gap, not a transparent image: the rows and columns below decide.
    int32_t emptyCount = 0;
    for (int32_t i = 0; i < kRegionsCount; ++i)
    {
        if (IsEmpty(i))
            ++emptyCount;
        else if (m_drawers[i]->IsTransparent())
            return true;
    }
    if (emptyCount == kRegionsCount)
        return true;
    if (emptyCount == kRegionsCount - 1 && !IsEmpty(kCenter))
        return false;
    auto mixed = [&](int32_t a, int32_t b, int32_t c) {
        const bool ea = IsEmpty(a), eb = IsEmpty(b), ec = IsEmpty(c);
        return !(ea == eb && eb == ec);
    };
    for (int32_t k = 0; k < 3; ++k)
        if (mixed(3 * k, 3 * k + 1, 3 * k + 2) || mixed(k, k + 3, k + 6))
            return true;
    return false;
}

Core::C2DPoint CImageGroupBoxGraphics::GetRegionPosition(int32_t index) const
{
    return IsRegion(index) ? m_positions[index] : Core::C2DPoint();
}

Core::C2DSize CImageGroupBoxGraphics::GetRegionSize(int32_t index) const
{
    return IsRegion(index) ? m_sizes[index] : Core::C2DSize();
}

CGUIImageGroupBox::CGUIImageGroupBox()
{
    ConnectGraphics();
    SetAcceptsMouse(false);
}

CGUIImageGroupBox::~CGUIImageGroupBox() { DisconnectGraphics(); }

}  // namespace Tarsk::DataModel::GUIWidgets
