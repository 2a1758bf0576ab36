#include "widgets/LinearSlider.h"

namespace Tarsk::DataModel::GUIWidgets
{

CParamSliderMouseTarget::CParamSliderMouseTarget(GUI::IMouseTarget* pParent, GUI::CLightWidget& widget,
                                                 CPushableWidgetState& state, Controls::IParamControl& control,
                                                 CSkinParamLinearSliderGraphics& graphics)
    : CParamKnobMouseControl(pParent, widget, state, control), m_Graphics(graphics)
{
}

void CParamSliderMouseTarget::OnLeftButtonDown(const GUI::IMouseEvent& event)
{
    const Core::C2DPoint point = event.GetPosition();
    const Core::C2DPoint thumb = m_Graphics.GetThumbOffset();
    const bool onThumb = m_Graphics.GetThumb().HitTest(Core::C2DPoint(point.x - thumb.x, point.y - thumb.y));
    if (!onThumb && !event.IsModifierKeyDown(m_ResetModifier))
    {
        // Jump to the pressed point; the drag that follows starts from there.
        m_Control.BeginCapture();
        const CMultiBitmapLinearDrawer& track = m_Graphics.GetTrack();
        const Core::C2DPoint offset = m_Graphics.GetTrackOffset();
        const int32_t length = track.GetInnerLength();
        double position = 0.0;
        if (length > 0)
        {
            if (track.IsHorizontal())
                position = double(point.x - track.GetMarginBefore() - offset.x) / length;
            else
                position = 1.0 - double(point.y - track.GetMarginAfter() - offset.y) / length;
        }
        m_Control.SetPosition(position);
    }
    CParamKnobMouseControl::OnLeftButtonDown(event);
}

CSkinLinearParamSlider::CSkinLinearParamSlider(ICaptureParam* param)
    : m_Control(param), m_State(*this), m_Graphics(m_Control, GetStateValue()),
      m_MouseControl(CLightWidget::GetMouseHandler(), *this, m_State, m_Control, m_Graphics),
      m_KeyboardControl(CLightWidget::GetKeyboardHandler(), *this, m_Control),
      m_PixelRangeCommand(this, &CSkinLinearParamSlider::OnTrackRedraw),
      m_TrackResizedCommand(this, &CSkinLinearParamSlider::UpdatePixelRange)
{
    m_Graphics.OnStateChanged();
    m_Graphics.OnPositionChanged();
    SetFocusOnMouseOver(true);
    ConnectGraphics();
    m_Graphics.GetTrack().GetRedrawEvent().AddListener(m_PixelRangeCommand);
    m_Graphics.GetTrack().GetSizeChangedEvent().AddListener(m_TrackResizedCommand);
}

CSkinLinearParamSlider::~CSkinLinearParamSlider()
{
    m_Graphics.GetTrack().GetRedrawEvent().RemoveAllListeners(&m_PixelRangeCommand);
    m_Graphics.GetTrack().GetSizeChangedEvent().RemoveAllListeners(&m_TrackResizedCommand);
    DisconnectGraphics();
}

void CSkinLinearParamSlider::SetOrientation(bool bHorizontal)
{
    m_Graphics.SetHorizontal(bHorizontal);
    m_MouseControl.SetOrientation(bHorizontal);
}

void CSkinLinearParamSlider::SetPixelRange(int32_t pixels)
{
    m_MouseControl.SetPixelRange(pixels);
    m_KeyboardControl.SetPixelRange(pixels);
}

void CSkinLinearParamSlider::UpdatePixelRange() { SetPixelRange(m_Graphics.GetTrack().GetInnerLength()); }

}  // namespace Tarsk::DataModel::GUIWidgets
