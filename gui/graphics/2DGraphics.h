#pragma once
// The base of graphics objects and the two simplest ones: an outline and a filled area; and an
// object that draws nothing.

#include "core/EventProvider.h"
#include "datamodel/2DGraphics.h"
#include "gui/graphics/Color.h"

namespace Tarsk::Graphics
{

class C2DGraphicsBase : public virtual I2DGraphics
{
public:
    C2DGraphicsBase() = default;
    ~C2DGraphicsBase() override;

    C2DGraphicsBase(const C2DGraphicsBase&) = delete;
    C2DGraphicsBase& operator=(const C2DGraphicsBase&) = delete;

    bool SetOpacity(double opacity) override;
    TRedrawEventProvider& GetRedrawEvent() const override { return m_RedrawEvent; }

    // Negative components are stored as 0; notifies only on a change.
    void SetSize(const Core::C2DSize& size) override;
    Core::C2DSize GetSize() const override { return m_Size; }
    Core::IEventProvider& GetSizeChangedEvent() const override { return m_SizeChangedEvent; }

protected:
    // Asks the host to repaint the whole object, or a part of it.
    void Redraw() const;
    void Redraw(const Core::C2DRectangle& rect) const { m_RedrawEvent.Notify(rect); }

private:
    Core::C2DSize m_Size;
    mutable Core::CEventProvider m_SizeChangedEvent;
    mutable Core::TArgEventProvider<const Core::C2DRectangle&> m_RedrawEvent;
};

// A one-pixel outline of the whole area.
class C2DRectangleGraphics : public C2DGraphicsBase
{
public:
    C2DRectangleGraphics() = default;

    void Draw(IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) override;
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override { return true; }

    void SetColor(const CRGBColor& color);
    const CRGBColor& GetColor() const { return m_Color; }

private:
    CRGBColor m_Color = CRGBColor(255, 255, 255);
    int32_t m_nAntialias = 0;
    double m_dOpacity = 1.0;
};

// The whole area filled with one colour.
class CColorDrawer : public C2DGraphicsBase
{
public:
    CColorDrawer(const CRGBColor& color, bool hitTestable) : m_Color(color), m_bHit(hitTestable) {}

    void Draw(IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) override;
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override { return false; }

private:
    CRGBColor m_Color;
    bool m_bHit;
    double m_dOpacity = 1.0;
};

// Draws nothing; hit inside its size only when asked to be.
class C2DEmptyGraphics : public C2DGraphicsBase
{
public:
    C2DEmptyGraphics(bool transparent, bool hitTestable) : m_bTransparent(transparent), m_bHit(hitTestable) {}

    void Draw(IDrawSurface&) override {}
    bool HitTest(const Core::C2DPoint& point) override;
    bool SetOpacity(double) override { return true; }
    bool IsTransparent() const override { return m_bTransparent; }

private:
    bool m_bTransparent;
    bool m_bHit;
};

}  // namespace Tarsk::Graphics
