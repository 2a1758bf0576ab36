/*
 * Keeps two meter displays in step with a parameter viewer and with the widget's state. Change
 * events arrive through commands: the image meter turns the position into a frame index and the
 * state into a strip index, while the linear meter hands both to its track and thumb drawers and
 * redraws the areas touched. The linear geometry is worked out on demand from the drawers' current
 * sizes, the track axis and the thumb's hot spot, so drawing, hit testing and sizing share the
 * same offsets. Events report only changes, so each object also reads the present value once while
 * it is set up, and each one drops its listeners when destroyed.
 */
#include "widgets/ParamMeters.h"

#include <algorithm>

namespace Tarsk::DataModel::GUIWidgets
{

namespace
{
// trunc(length × fraction + 0.5): the product in single precision, the rounding in double, as the track
// cuts its images.
int32_t Scaled(int32_t length, double fraction) { return int32_t(double(float(length) * float(fraction)) + 0.5); }
}  // namespace

// ---- CInactiveWidgetState

CInactiveWidgetState::CInactiveWidgetState(GUI::ILightWidget& widget)
    : m_Widget(widget), m_UpdateCommand(this, &CInactiveWidgetState::Update)
{
    SetValue(InactiveWidget::kActive);
    m_Widget.GetStateValue().GetValueChangedEventProvider()->AddListener(m_UpdateCommand);
    Update();
}

CInactiveWidgetState::~CInactiveWidgetState()
{
    // The widget outlives this object, so a listener left behind would be called after its target
    // is gone.
    m_Widget.GetStateValue().GetValueChangedEventProvider()->RemoveAllListeners(&m_UpdateCommand);
}

void CInactiveWidgetState::Update()
{
    SetValue(m_Widget.IsEnabled() ? InactiveWidget::kActive : InactiveWidget::kInactive);
}

// ---- CGUIImageParamMeterGraphics

CGUIImageParamMeterGraphics::CGUIImageParamMeterGraphics(Controls::IParamViewer& viewer,
                                                         const Core::TIConstValue<int32_t>& state)
    : m_Viewer(viewer), m_State(state), m_RefreshCommand(this, &CGUIImageParamMeterGraphics::Refresh),
      m_RedrawForwarder(this, &CGUIImageParamMeterGraphics::ForwardRedraw)
{
    m_Drawer.GetCatalog().SetImagesCount(kStripsCount);
    // The frame count is held both here and in the drawer. Refresh computes the index from this
    // copy, so the two must change together, as SetImagesCount does.
    m_Drawer.m_nFramesCount = m_nFramesCount;
    m_Viewer.GetPositionChangedEvent()->AddListener(m_RefreshCommand);
    m_State.GetValueChangedEventProvider()->AddListener(m_RefreshCommand);
    m_Drawer.GetRedrawEvent().AddListener(m_RedrawForwarder);
    Refresh();
}

CGUIImageParamMeterGraphics::~CGUIImageParamMeterGraphics()
{
    m_Viewer.GetPositionChangedEvent()->RemoveAllListeners(&m_RefreshCommand);
    m_State.GetValueChangedEventProvider()->RemoveAllListeners(&m_RefreshCommand);
    m_Drawer.GetRedrawEvent().RemoveAllListeners(&m_RedrawForwarder);
}

void CGUIImageParamMeterGraphics::SetSize(const Core::C2DSize& size)
{
    C2DGraphicsBase::SetSize(size);
    // The drawer gets the size the base has stored, not the argument, so both work with the same
    // one.
    m_Drawer.SetSize(GetSize());
}

void CGUIImageParamMeterGraphics::SetImagesCount(int32_t count)
{
    m_Viewer.SetPositionsCount(count);
    m_nFramesCount = count;
    m_Drawer.m_nFramesCount = count;
    // The frame index depends on the count even when the position stays put: at position 1, going
    // from 2 to 5 frames moves the index from 1 to 4.
    Refresh();
}

void CGUIImageParamMeterGraphics::SetStateImage(int32_t state, const Graphics::ISharedBitmap* image,
                                                const Graphics::ISharedBitmap* mask)
{
    m_Drawer.GetCatalog().SetImage(state, image, mask);
    Redraw();
}

void CGUIImageParamMeterGraphics::SetStateImageWithOpacity(int32_t state, const Graphics::ISharedBitmap* image,
                                                           const Graphics::ISharedBitmap* mask, uint8_t alpha)
{
    m_Drawer.GetCatalog().SetAlphaImage(state, image, mask, alpha);
    Redraw();
}

void CGUIImageParamMeterGraphics::SetImageOrientation(int32_t orientation)
{
    // Any value other than 0 counts as stacked.
    const bool vertical = orientation != 0;
    if (vertical == m_Drawer.m_bVertical)
        return;
    m_Drawer.m_bVertical = vertical;
    Redraw();
}

// The drawer must be fitted first, because its new size is what SetSize then stores for the
// graphics.
void CGUIImageParamMeterGraphics::UpdateSize()
{
    m_Drawer.FitSizeToImages();
    SetSize(m_Drawer.GetSize());
}

void CGUIImageParamMeterGraphics::Refresh()
{
    const int32_t frames = std::max(m_nFramesCount, 1);
    // Rounds to the nearest frame by adding a half and cutting the fraction. With 5 frames,
    // position 0.6 gives 2.9 and so frame 2, and 0.63 gives 3.02 and so frame 3. The lower limit
    // of 1 on the count keeps the last index from dropping below 0.
    m_Drawer.SetFrameIndex(int32_t(double(frames - 1) * m_Viewer.GetPosition() + 0.5));
    m_Drawer.SetImageIndex(m_State.GetValue());
}

// ---- CGUIImageParamMeter

CGUIImageParamMeter::CGUIImageParamMeter(const IConstCaptureParam* param)
    : m_Viewer(param), m_State(*this), m_Graphics(m_Viewer, m_State)
{
    SetAcceptsMouse(false);
    ConnectGraphics();
}

// The graphics must be disconnected while they still exist. The members then go in reverse order
// of declaration, so the graphics drop their listeners before the state and the viewer they refer
// to are destroyed.
CGUIImageParamMeter::~CGUIImageParamMeter() { DisconnectGraphics(); }

// ---- CLinearMeterGraphicsBase

CLinearMeterGraphicsBase::CLinearMeterGraphicsBase(Controls::IParamViewer& viewer, int32_t imagesCount)
    : m_Viewer(viewer), m_PositionCommand(this, &CLinearMeterGraphicsBase::OnPositionChanged)
{
    // All three catalogs get the same count because OnStateChanged applies one state index to the
    // track and the thumb alike.
    m_Track.GetImages().SetImagesCount(imagesCount);
    m_Track.GetSelectedImages().SetImagesCount(imagesCount);
    m_Thumb.GetCatalog().SetImagesCount(imagesCount);
    m_Viewer.GetPositionChangedEvent()->AddListener(m_PositionCommand);
    // Direction and position share one handler, which reads both from the viewer whichever of them
    // changed.
    m_Viewer.GetReverseChangedEventProvider()->AddListener(m_PositionCommand);
}

CLinearMeterGraphicsBase::~CLinearMeterGraphicsBase()
{
    m_Viewer.GetPositionChangedEvent()->RemoveAllListeners(&m_PositionCommand);
    m_Viewer.GetReverseChangedEventProvider()->RemoveAllListeners(&m_PositionCommand);
}

// Each coordinate is resolved on its own and at every call, so a centred axis follows a change of
// image size. The middle of 21 pixels is 10 and of 20 pixels is 9; an empty image gives 0, since
// -1 / 2 is cut to 0.
Core::C2DPoint CLinearMeterGraphicsBase::ResolvedAxis() const
{
    const Core::C2DSize t = m_Track.GetSize();
    return Core::C2DPoint(m_TrackAxis.x == kCentered ? (t.width - 1) / 2 : m_TrackAxis.x,
                          m_TrackAxis.y == kCentered ? (t.height - 1) / 2 : m_TrackAxis.y);
}

Core::C2DPoint CLinearMeterGraphicsBase::ResolvedHotSpot() const
{
    const Core::C2DSize u = m_Thumb.GetSize();
    return Core::C2DPoint(m_ThumbHotSpot.x == kCentered ? (u.width - 1) / 2 : m_ThumbHotSpot.x,
                          m_ThumbHotSpot.y == kCentered ? (u.height - 1) / 2 : m_ThumbHotSpot.y);
}

// A margin absorbs the part of the thumb that reaches past the hot spot, and only the excess
// counts. With a thumb 21 wide, hot spot 10 and margins 4 and 6, the ends add 6 and 4, so 10. When
// vertical, the top is the position-1 end, so the part above the hot spot is set against the
// margin after.
int32_t CLinearMeterGraphicsBase::Overhang() const
{
    const Core::C2DSize u = m_Thumb.GetSize();
    const Core::C2DPoint h = ResolvedHotSpot();
    const int32_t before = m_Track.GetMarginBefore(), after = m_Track.GetMarginAfter();
    if (m_Track.IsHorizontal())
        return u.width == 0 ? 0 : std::max(0, h.x - before) + std::max(0, u.width - 1 - h.x - after);
    return u.height == 0 ? 0 : std::max(0, h.y - after) + std::max(0, u.height - 1 - h.y - before);
}

// Along the orientation the track moves in by the thumb's overhang at the left or top. Across it,
// the axis and the hot spot are laid on one line: with the axis at 5 and the hot spot at 8, the
// track moves by 3 and the thumb by 0.
Core::C2DPoint CLinearMeterGraphicsBase::GetTrackOffset() const
{
    const Core::C2DPoint a = ResolvedAxis(), h = ResolvedHotSpot();
    if (m_Track.IsHorizontal())
        return Core::C2DPoint(std::max(0, h.x - m_Track.GetMarginBefore()), std::max(h.y, a.y) - a.y);
    return Core::C2DPoint(std::max(h.x, a.x) - a.x, std::max(0, h.y - m_Track.GetMarginAfter()));
}

// Places the hot spot on the position. A track 101 wide with margins 4 and 6 leaves a travel of
// 90; at 0.5, with track offset 6 and hot spot 10, the thumb starts at 6 + 4 + 45 - 10 = 45.
// Vertical travel uses 1 - p because y grows downwards while position 1 is at the top.
Core::C2DPoint CLinearMeterGraphicsBase::GetThumbOffset() const
{
    const Core::C2DPoint a = ResolvedAxis(), h = ResolvedHotSpot(), track = GetTrackOffset();
    const Core::C2DSize t = m_Track.GetSize();
    const int32_t before = m_Track.GetMarginBefore(), after = m_Track.GetMarginAfter();
    const double p = m_Track.GetPosition();
    if (m_Track.IsHorizontal())
        return Core::C2DPoint(track.x + before + Scaled(t.width - 1 - before - after, p) - h.x,
                              std::max(h.y, a.y) - h.y);
    return Core::C2DPoint(std::max(h.x, a.x) - h.x,
                          track.y + after + Scaled(t.height - 1 - after - before, 1.0 - p) - h.y);
}

// Across the orientation this adds the larger reach on each side of the shared line. A track 11
// high with axis 5 and a thumb 21 high with hot spot 10 need 11 + 10 = 21.
Core::C2DSize CLinearMeterGraphicsBase::GetNaturalSize() const
{
    const Core::C2DPoint a = ResolvedAxis(), h = ResolvedHotSpot();
    const Core::C2DSize t = m_Track.GetSize(), u = m_Thumb.GetSize();
    if (m_Track.IsHorizontal())
        return Core::C2DSize(t.width + Overhang(), std::max(t.height - a.y, u.height - h.y) + std::max(a.y, h.y));
    return Core::C2DSize(std::max(t.width - a.x, u.width - h.x) + std::max(a.x, h.x), t.height + Overhang());
}

// Only the track's length follows the given size; its breadth stays as it was. A width of 111 with
// an overhang of 10 leaves a track of 101, and a size smaller than the overhang leaves 0.
void CLinearMeterGraphicsBase::SetSize(const Core::C2DSize& size)
{
    C2DGraphicsBase::SetSize(size);
    const Core::C2DSize s = GetSize();
    Core::C2DSize track = m_Track.GetSize();
    if (m_Track.IsHorizontal())
        track.width = std::max(0, s.width - Overhang());
    else
        track.height = std::max(0, s.height - Overhang());
    m_Track.SetSize(track);
}

void CLinearMeterGraphicsBase::UpdateSize()
{
    // Both drawers must be fitted before the natural size is read from them. SetSize then takes
    // the overhang off again, which gives the track back its fitted length.
    m_Track.UpdateSize();
    m_Thumb.FitSizeToImages();
    SetSize(GetNaturalSize());
}

void CLinearMeterGraphicsBase::SetTrackAxis(const Core::C2DPoint& axis)
{
    if (axis == m_TrackAxis)
        return;
    // Neither the graphics' size nor the track's length follows the new axis until SetSize or
    // UpdateSize runs.
    m_TrackAxis = axis;
    Redraw();
}

void CLinearMeterGraphicsBase::SetThumbHotSpot(const Core::C2DPoint& hotSpot)
{
    if (hotSpot == m_ThumbHotSpot)
        return;
    m_ThumbHotSpot = hotSpot;
    Redraw();
}

void CLinearMeterGraphicsBase::Draw(Graphics::IDrawSurface& surface)
{
    const Core::C2DPoint track = GetTrackOffset(), thumb = GetThumbOffset();
    surface.GetTransform()->Translate(track.x, track.y);
    m_Track.Draw(surface);
    // Each shift is undone by its opposite, so the thumb's offset starts from the caller's origin
    // and the surface is handed back as it came. The thumb is drawn last to lie over the track.
    surface.GetTransform()->Translate(-track.x, -track.y);
    surface.GetTransform()->Translate(thumb.x, thumb.y);
    m_Thumb.Draw(surface);
    surface.GetTransform()->Translate(-thumb.x, -thumb.y);
}

bool CLinearMeterGraphicsBase::HitTest(const Core::C2DPoint& point)
{
    // The point is moved into each drawer's own coordinates with the offsets Draw uses, so hits
    // match what is seen.
    const Core::C2DPoint track = GetTrackOffset(), thumb = GetThumbOffset();
    return m_Track.HitTest(Core::C2DPoint(point.x - track.x, point.y - track.y)) ||
           m_Thumb.HitTest(Core::C2DPoint(point.x - thumb.x, point.y - thumb.y));
}

bool CLinearMeterGraphicsBase::IsTransparent() const
{
    const Core::C2DSize track = m_Track.GetSize(), natural = GetNaturalSize();
    // Even an opaque track leaves gaps beside it when the thumb makes the natural size larger, so
    // whatever lies behind must be drawn too.
    return m_Track.IsTransparent() || track.width < natural.width || track.height < natural.height;
}

void CLinearMeterGraphicsBase::OnPositionChanged()
{
    // ThumbRect reads the position held by the track, so the old place must be marked before
    // SetPosition and the new one after it.
    Redraw(ThumbRect());
    m_Track.SetPosition(float(m_Viewer.GetPosition()));
    m_Track.SetReversed(m_Viewer.IsReverse());
    Redraw(ThumbRect());
    Redraw(TrackRect());
}

void CLinearMeterGraphicsBase::OnStateChanged()
{
    const int32_t index = StateToImageIndex();
    m_Track.SetImageIndex(index);
    m_Thumb.SetImageIndex(index);
    // The thumb may reach beyond the track, so the track's rectangle alone would not cover it.
    Redraw(ThumbRect());
    Redraw(TrackRect());
}

// ---- CGUIImageParamLinearMeter

CGUIImageParamLinearMeter::CGUIImageParamLinearMeter(const IConstCaptureParam* param)
    : m_Viewer(param), m_Graphics(m_Viewer, GetStateValue())
{
    // The base constructor cannot do this, because StateToImageIndex is still pure virtual there.
    m_Graphics.OnStateChanged();
    m_Graphics.OnPositionChanged();
    SetAcceptsMouse(false);
    ConnectGraphics();
}

CGUIImageParamLinearMeter::~CGUIImageParamLinearMeter() { DisconnectGraphics(); }

}  // namespace Tarsk::DataModel::GUIWidgets
