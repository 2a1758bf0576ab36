#pragma once
// The surface colour map: a function of two variables drawn as a plot whose colours run from a low to a
// high colour through HSV space. The surface is sampled on a grid into a cached image that is scaled to
// the widget.

#include <cstdint>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/SurfaceViewer.h"
#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/Color.h"
#include "gui/graphics/HSVColorRange.h"
#include "widgets/ExtraPixels.h"

namespace Tarsk::DataModel::GUIWidgets
{

class CGUISurfaceColorMapDrawer : public Tarsk::Graphics::C2DGraphicsBase, public virtual IExtraPixels
{
public:
    // The viewer is not owned and must outlive the drawer.
    explicit CGUISurfaceColorMapDrawer(Controls::CSurfaceViewer& viewer);
    ~CGUISurfaceColorMapDrawer() override;

    // Samples the surface on the grid, then draws the image scaled to the drawer. Axes with fewer than
    // two grid points draw nothing.
    void Draw(Tarsk::Graphics::IDrawSurface& surface) override;
    bool HitTest(const Tarsk::Core::C2DPoint&) override { return true; }
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override { return false; }

    void SetLowColor(const Tarsk::Graphics::CRGBColor& color);
    void SetHighColor(const Tarsk::Graphics::CRGBColor& color);
    // Grid points per pixel along axes without positions.
    void SetSampleRate(float rate);
    float GetSampleRate() const { return m_SampleRate; }
    // Stored and announced; the scaling is bilinear either way.
    void SetAntiAlias(bool antiAlias);
    bool IsAntiAlias() const { return m_bAntiAlias; }
    // 0: the surface's x runs horizontally; 1: axes swapped, the surface's x runs from bottom to top.
    void SetOrientation(int32_t orientation);
    int32_t GetOrientation() const { return m_Orientation; }

    double GetXExtraPixels() const override;
    double GetYExtraPixels() const override;
    // Fired after every redraw request of the drawer and every zoom change of the viewer.
    Tarsk::Core::IEventProvider& GetChangedEvent() const override { return m_ChangedEvent; }
    // Fired when the sample rate, the anti-alias flag or a colour changes.
    Tarsk::Core::IEventProvider& GetSettingsEvent() const { return m_SettingsEvent; }

    // The grid of the next draw: (columns, rows) after the orientation swap. Markup sizes the work, so
    // each axis holds at most max(1024, 4 × the widget's length along it) points.
    Tarsk::Core::C2DSize ComputeGrid() const;
    // The cached image (top-left columns × rows hold the last grid); it only grows.
    const Tarsk::Graphics::CDIBBitmap& GetImage() const { return m_Image; }

private:
    void OnChanged() { m_ChangedEvent.Notify(); }
    void OnRedrawRequest(const Tarsk::Core::C2DRectangle&) { m_ChangedEvent.Notify(); }
    void OnViewerChanged() { Redraw(); }

    Controls::CSurfaceViewer& m_Viewer;
    Tarsk::Graphics::CRGBColor m_LowColor = Tarsk::Graphics::CRGBColor(0, 0, 0);
    Tarsk::Graphics::CRGBColor m_HighColor = Tarsk::Graphics::CRGBColor(255, 255, 255);
    mutable Tarsk::Core::CEventProvider m_SettingsEvent;
    mutable Tarsk::Core::CEventProvider m_ChangedEvent;
    float m_SampleRate = 1.0f;
    bool m_bAntiAlias = false;
    Tarsk::Graphics::CDIBBitmap m_Image;
    Tarsk::Graphics::CHSVColorRange m_ColorRange;
    int32_t m_Orientation = 0;
    double m_Opacity = 1.0;
    Tarsk::Core::TArgCommand<CGUISurfaceColorMapDrawer, const Tarsk::Core::C2DRectangle&> m_RedrawListener;
    Tarsk::Core::TCommand<CGUISurfaceColorMapDrawer> m_ZoomListener;
    Tarsk::Core::TCommand<CGUISurfaceColorMapDrawer> m_ViewerListener;
};

class CGUISurfaceColorMap : public Tarsk::GUI::CLightWidget
{
public:
    explicit CGUISurfaceColorMap(const IConstCaptureSurface* pSurface);
    ~CGUISurfaceColorMap() override;

    Tarsk::Graphics::I2DGraphics* GetGraphics() override { return &m_Drawer; }
    const Tarsk::Graphics::I2DGraphics* GetGraphics() const override { return &m_Drawer; }

    Controls::CSurfaceViewer& GetViewer() { return m_Viewer; }
    CGUISurfaceColorMapDrawer& GetDrawer() { return m_Drawer; }

private:
    Controls::CSurfaceViewer m_Viewer;
    CGUISurfaceColorMapDrawer m_Drawer;
};

}  // namespace Tarsk::DataModel::GUIWidgets
