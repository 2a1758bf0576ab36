#pragma once
// Meters: widgets that show a model parameter without editing it. The image meter shows one frame of a
// film strip per position; the linear meter a track cut at the position with an optional thumb on it.
// The track-and-thumb graphics are shared with the linear slider. Neither meter writes its parameter,
// and neither takes the mouse unless the skin asks. User-interface thread only.

#include <algorithm>
#include <cstdint>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Update.h"
#include "datamodel/ParamViewer.h"
#include "datamodel/Value.h"
#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/ImageDrawers.h"
#include "widgets/MultiBitmapLinearDrawer.h"

namespace Tarsk::DataModel::GUIWidgets
{

namespace InactiveWidget
{
enum EStateValue : int32_t
{
    kInactive = 0,  // the widget is disabled
    kActive = 1,
};
}  // namespace InactiveWidget

// Active while the widget is enabled. Published as a plain 32-bit value so that state-image drawers can
// follow it. Listens to the widget's state value, so it must go before the widget does.
class CInactiveWidgetState : public Core::TValue<int32_t, Core::CEventProvider>, public virtual Core::IUpdate
{
public:
    explicit CInactiveWidgetState(GUI::ILightWidget& widget);
    ~CInactiveWidgetState() override;

    void Update() override;
    InactiveWidget::EStateValue GetState() const { return InactiveWidget::EStateValue(GetValue()); }

private:
    GUI::ILightWidget& m_Widget;
    Core::TCommand<CInactiveWidgetState> m_UpdateCommand;
};

// One frame of a film strip per position; strip 0 while inactive, strip 1 while active.
class CGUIImageParamMeterGraphics : public Graphics::C2DGraphicsBase
{
public:
    static constexpr int32_t kStripsCount = 2;

    // The viewer and the state must outlive the graphics.
    CGUIImageParamMeterGraphics(Controls::IParamViewer& viewer, const Core::TIConstValue<int32_t>& state);
    ~CGUIImageParamMeterGraphics() override;

    void Draw(Graphics::IDrawSurface& surface) override { m_Drawer.Draw(surface); }
    bool HitTest(const Core::C2DPoint& point) override { return m_Drawer.HitTest(point); }
    bool SetOpacity(double opacity) override { return m_Drawer.SetOpacity(opacity); }
    bool IsTransparent() const override { return m_Drawer.IsTransparent(); }
    void SetSize(const Core::C2DSize& size) override;

    // The viewer's positions count and the frames count together, so that positions fall on frames.
    void SetImagesCount(int32_t count);
    int32_t GetImagesCount() const { return m_nFramesCount; }
    void SetStateImage(int32_t state, const Graphics::ISharedBitmap* image, const Graphics::ISharedBitmap* mask);
    void SetStateImageWithOpacity(int32_t state, const Graphics::ISharedBitmap* image,
                                  const Graphics::ISharedBitmap* mask, uint8_t alpha);
    // 0 frames side by side, 1 stacked.
    void SetImageOrientation(int32_t orientation);
    // One frame's size.
    void UpdateSize();
    int32_t GetFrameIndex() const { return m_Drawer.GetFrameIndex(); }
    int32_t GetImageIndex() const { return m_Drawer.GetImageIndex(); }

private:
    void Refresh();
    void ForwardRedraw(const Core::C2DRectangle& rect) const { Redraw(rect); }

    Controls::IParamViewer& m_Viewer;
    const Core::TIConstValue<int32_t>& m_State;
    Graphics::CMultiFilmStripDrawer m_Drawer;
    int32_t m_nFramesCount = 2;
    Core::TCommand<CGUIImageParamMeterGraphics> m_RefreshCommand;
    Core::TConstArgCommand<CGUIImageParamMeterGraphics, const Core::C2DRectangle&> m_RedrawForwarder;
};

class CGUIImageParamMeter : public GUI::CLightWidget
{
public:
    // The placeholder parameter of the skin model; the element handler connects the real one.
    explicit CGUIImageParamMeter(const IConstCaptureParam* param);
    ~CGUIImageParamMeter() override;

    Graphics::I2DGraphics* GetGraphics() override { return &m_Graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_Graphics; }
    CGUIImageParamMeterGraphics& GetMeterGraphics() { return m_Graphics; }
    Controls::CBaseParamViewer& GetViewer() { return m_Viewer; }
    CInactiveWidgetState& GetInactiveState() { return m_State; }

private:
    Controls::CBaseParamViewer m_Viewer;
    CInactiveWidgetState m_State;
    CGUIImageParamMeterGraphics m_Graphics;
};

// The track-and-thumb graphics of the linear meter and the slider, apart from the widget state's type.
// Lengths are along the orientation; "before" and "after" are the track's margins at position 0 (left,
// or bottom when vertical) and position 1.
class CLinearMeterGraphicsBase : public Graphics::C2DGraphicsBase
{
public:
    // A coordinate of -1 in the track axis or the thumb's hot spot means the middle of that image.
    static constexpr int32_t kCentered = -1;

    CLinearMeterGraphicsBase(Controls::IParamViewer& viewer, int32_t imagesCount);
    ~CLinearMeterGraphicsBase() override;

    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) override;
    bool IsTransparent() const override;
    // Stores the size, then fits the track along the orientation between the thumb's overhangs.
    void SetSize(const Core::C2DSize& size) override;

    virtual int32_t StateToImageIndex() const = 0;

    CMultiBitmapLinearDrawer& GetTrack() { return m_Track; }
    Graphics::CMultiImageDrawer& GetThumb() { return m_Thumb; }
    const CMultiBitmapLinearDrawer& GetTrack() const { return m_Track; }
    const Graphics::CMultiImageDrawer& GetThumb() const { return m_Thumb; }
    void SetHorizontal(bool horizontal) { m_Track.SetHorizontal(horizontal); }
    bool IsHorizontal() const { return m_Track.IsHorizontal(); }
    void SetTrackAxis(const Core::C2DPoint& axis);
    void SetThumbHotSpot(const Core::C2DPoint& hotSpot);
    Core::C2DPoint GetTrackAxis() const { return m_TrackAxis; }
    Core::C2DPoint GetThumbHotSpot() const { return m_ThumbHotSpot; }

    Core::C2DPoint GetTrackOffset() const;
    Core::C2DPoint GetThumbOffset() const;
    // The track's size plus the thumb's overhang at both ends and across.
    Core::C2DSize GetNaturalSize() const;
    // The drawers fitted to their images, then the graphics to the natural size.
    void UpdateSize();

    void OnPositionChanged();
    void OnStateChanged();

private:
    Core::C2DPoint ResolvedAxis() const;
    Core::C2DPoint ResolvedHotSpot() const;
    // The thumb's overhang beyond the track at the position-0 end plus at the position-1 end.
    int32_t Overhang() const;
    Core::C2DRectangle ThumbRect() const { return Core::C2DRectangle(GetThumbOffset(), m_Thumb.GetSize()); }
    Core::C2DRectangle TrackRect() const { return Core::C2DRectangle(GetTrackOffset(), m_Track.GetSize()); }

    Controls::IParamViewer& m_Viewer;
    Core::C2DPoint m_TrackAxis = Core::C2DPoint(kCentered, kCentered);
    Core::C2DPoint m_ThumbHotSpot = Core::C2DPoint(kCentered, kCentered);
    CMultiBitmapLinearDrawer m_Track;
    Graphics::CMultiImageDrawer m_Thumb;
    Core::TCommand<CLinearMeterGraphicsBase> m_PositionCommand;
};

// TStateValue is the widget state's value type; kImages the number of state images of each catalog.
template <class TStateValue, int32_t kImages>
class TGUISkinParamLinearMeterGraphics : public CLinearMeterGraphicsBase
{
public:
    static constexpr int32_t kImagesCount = kImages;

    // The viewer and the state must outlive the graphics.
    TGUISkinParamLinearMeterGraphics(Controls::IParamViewer& viewer, const Core::TIConstValue<TStateValue>& state)
        : CLinearMeterGraphicsBase(viewer, kImages), m_State(state),
          m_StateCommand(this, &CLinearMeterGraphicsBase::OnStateChanged)
    {
        m_State.GetValueChangedEventProvider()->AddListener(m_StateCommand);
    }
    ~TGUISkinParamLinearMeterGraphics() override
    {
        m_State.GetValueChangedEventProvider()->RemoveAllListeners(&m_StateCommand);
    }

protected:
    TStateValue GetState() const { return m_State.GetValue(); }

private:
    const Core::TIConstValue<TStateValue>& m_State;
    Core::TCommand<CLinearMeterGraphicsBase> m_StateCommand;
};

// Two images per catalog: 0 while the widget is disabled, 1 otherwise.
class CGUIImageParamLinearMeterGraphics
    : public TGUISkinParamLinearMeterGraphics<GUI::IWidgetBase::EWidgetState, 2>
{
public:
    using TGUISkinParamLinearMeterGraphics::TGUISkinParamLinearMeterGraphics;
    int32_t StateToImageIndex() const override { return GetState() == GUI::IWidgetBase::kStateDisabled ? 0 : 1; }
};

class CGUIImageParamLinearMeter : public GUI::CLightWidget
{
public:
    explicit CGUIImageParamLinearMeter(const IConstCaptureParam* param);
    ~CGUIImageParamLinearMeter() override;

    Graphics::I2DGraphics* GetGraphics() override { return &m_Graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_Graphics; }
    CGUIImageParamLinearMeterGraphics& GetMeterGraphics() { return m_Graphics; }
    Controls::CBaseParamViewer& GetViewer() { return m_Viewer; }

private:
    Controls::CBaseParamViewer m_Viewer;
    CGUIImageParamLinearMeterGraphics m_Graphics;
};

}  // namespace Tarsk::DataModel::GUIWidgets
