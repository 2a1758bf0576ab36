#pragma once
// The curve-over-time colour map: every 50 ms the curve is sampled along its x axis and written, as
// colours between a low and a high colour, as one new column of an image that works as a ring buffer;
// the widget shows the curve over the last few seconds, time along one axis and the curve's x along the
// other. Elapsed time comes from the host clock, so late ticks produce several (interpolated) columns.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/HostClock.h"
#include "core/TimerProvider.h"
#include "datamodel/CurveViewer.h"
#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/Color.h"
#include "gui/graphics/HSVColorRange.h"
#include "widgets/ExtraPixels.h"

namespace Tarsk::DataModel::GUIWidgets
{

class CGUICurveOverTimeColorMapDrawer : public Tarsk::Graphics::C2DGraphicsBase, public virtual IExtraPixels
{
public:
    enum EOrientation : int32_t
    {
        kHorizontal = 0,  // time along x, newest at the right edge, curve x from bottom to top
        kVertical = 1     // time along y, newest at the bottom edge, curve x from left to right
    };

    // The viewer is not owned and must outlive the drawer; a null clock is the host's monotonic clock.
    explicit CGUICurveOverTimeColorMapDrawer(Controls::CCurveViewer& viewer,
                                             const Tarsk::System::IHostClock* pClock = nullptr);
    ~CGUICurveOverTimeColorMapDrawer() override;

    void Draw(Tarsk::Graphics::IDrawSurface& surface) override;
    bool HitTest(const Tarsk::Core::C2DPoint&) override { return true; }
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override { return false; }

    void SetLowColor(const Tarsk::Graphics::CRGBColor& color);
    void SetHighColor(const Tarsk::Graphics::CRGBColor& color);
    // Image pixels per widget pixel, in both directions.
    void SetSampleRate(float rate);
    float GetSampleRate() const { return m_SampleRate; }
    // Stored only.
    void SetAntiAlias(bool antiAlias);
    bool IsAntiAlias() const { return m_bAntiAlias; }
    // Any value but 0 or 1 draws and updates nothing.
    void SetOrientation(int32_t orientation);
    int32_t GetOrientation() const { return m_Orientation; }
    // Milliseconds shown across the whole time axis; below 1 nothing is written.
    void SetDuration(int32_t ms);
    int32_t GetDuration() const { return m_Duration; }
    // Resuming starts the history again from an empty image.
    void SetPaused(bool paused);
    bool IsPaused() const { return !m_bRunning; }

    double GetXExtraPixels() const override;
    double GetYExtraPixels() const override;
    // Fired after every redraw request of the drawer and every zoom change of the viewer.
    Tarsk::Core::IEventProvider& GetChangedEvent() const override { return m_ChangedEvent; }

    // The 50 ms step: new columns for the time elapsed since the last one.
    void OnTick();

    // The part of the image in use: (time slots, positions) when horizontal, (positions, time slots)
    // when vertical. Markup sizes the work: each axis holds at most max(1024, 4 × the widget's length).
    Tarsk::Core::C2DSize GetImageSize() const { return m_ImageSize; }
    // Index of the newest column (row when vertical); -1 while nothing was written.
    int32_t GetCurrentColumn() const { return m_CurrentColumn; }
    // The ring buffer; null before the first sizing.
    const Tarsk::Graphics::CDIBBitmap* GetImage() const { return m_pImage.get(); }

private:
    void Restart();
    void Resize();
    void Update();
    void WriteSample(int32_t slot, int32_t position, int32_t positions, double value);
    bool IsDrawable() const { return m_Orientation == kHorizontal || m_Orientation == kVertical; }
    void OnChanged() { m_ChangedEvent.Notify(); }
    void OnRedrawRequest(const Tarsk::Core::C2DRectangle&) { m_ChangedEvent.Notify(); }

    Controls::CCurveViewer& m_Viewer;
    Tarsk::Graphics::CRGBColor m_LowColor = Tarsk::Graphics::CRGBColor(0, 0, 0);
    Tarsk::Graphics::CRGBColor m_HighColor = Tarsk::Graphics::CRGBColor(255, 255, 255);
    mutable Tarsk::Core::CEventProvider m_ChangedEvent;
    float m_SampleRate = 1.0f;
    bool m_bAntiAlias = false;
    double m_Opacity = 1.0;
    Tarsk::Core::TCommand<CGUICurveOverTimeColorMapDrawer> m_ZoomForwarder;
    Tarsk::Core::TArgCommand<CGUICurveOverTimeColorMapDrawer, const Tarsk::Core::C2DRectangle&>
        m_RedrawForwarder;
    Tarsk::Graphics::CHSVColorRange m_ColorRange;
    int32_t m_Orientation = kHorizontal;
    int32_t m_Duration = 5000;
    bool m_bRunning = true;
    Tarsk::System::CPreciseCPUWatch m_Clock;
    double m_ConsumedMs = 0;
    int32_t m_CurrentColumn = -1;
    std::unique_ptr<Tarsk::Graphics::CDIBBitmap> m_pImage;
    Tarsk::Core::C2DSize m_ImageSize;
    // The size last asked of the bitmap (an empty bitmap reports none).
    Tarsk::Core::C2DSize m_RequestedSize;
    int32_t m_Toggle = 0;
    // Per position along the curve axis: the samples of the newest column and of the one before, in
    // the slots that the toggle selects.
    std::vector<std::pair<double, double>> m_Values;
};

class CGUICurveOverTimeColorMap : public Tarsk::GUI::CLightWidget
{
public:
    // The tick runs on the timer provider (the skin's, on the user-interface thread) every 50 ms.
    CGUICurveOverTimeColorMap(Tarsk::System::ITimerProvider& timerProvider, const IConstCaptureCurve* pCurve,
                              const Tarsk::System::IHostClock* pClock = nullptr);
    ~CGUICurveOverTimeColorMap() override;

    Tarsk::Graphics::I2DGraphics* GetGraphics() override { return &m_Drawer; }
    const Tarsk::Graphics::I2DGraphics* GetGraphics() const override { return &m_Drawer; }

    Controls::CCurveViewer& GetViewer() { return m_Viewer; }
    CGUICurveOverTimeColorMapDrawer& GetDrawer() { return m_Drawer; }
    int32_t GetTickPeriod() const { return m_TickPeriod; }

private:
    Controls::CCurveViewer m_Viewer;
    CGUICurveOverTimeColorMapDrawer m_Drawer;
    Tarsk::System::ITimerProvider& m_TimerProvider;
    Tarsk::Core::TCommand<CGUICurveOverTimeColorMapDrawer> m_TickCommand;
    int32_t m_TickPeriod = 0;
};

}  // namespace Tarsk::DataModel::GUIWidgets
