/*
 * Turns mouse and keyboard input into new positions of a parameter control and shows the current
 * position as one frame of a film strip. The input handlers do not pick the frame themselves: they
 * write to the control, whose position event makes the graphics choose a frame, while the pushable
 * state chooses the strip. Edits run between BeginCapture and EndCapture, which for drags and key
 * steps fall in different event handlers. Fine mode is read again from Shift at most events,
 * because it lives in the control that both handlers share.
 */
#include "widgets/GUIImageParamKnob.h"

#include <cmath>

namespace Tarsk::DataModel::GUIWidgets
{

using namespace GUI;

namespace
{
// A page key moves five ordinary steps, so on a control with 11 positions it moves 5 × 0.1 = 0.5.
constexpr double kPageStepFactor = 5.0;

// Below one pixel a drag or a continuous step writes nothing.
bool HasPixelRange(double pixels) { return pixels >= 1.0; }
}  // namespace

CParamKnobGraphics::CParamKnobGraphics(Controls::IParamViewer& viewer, const Core::TIConstValue<int32_t>& state)
    : m_Viewer(viewer),
      m_State(state),
      m_RefreshCommand(this, &CParamKnobGraphics::Refresh),
      m_RedrawForwarder(this, &CParamKnobGraphics::ForwardRedraw)
{
    // The catalog needs a slot for each state before Refresh selects one by index.
    m_Drawer.GetCatalog().SetImagesCount(kStatesCount);
    m_Drawer.m_nFramesCount = m_FramesCount;
    m_Viewer.GetPositionChangedEvent()->AddListener(m_RefreshCommand);
    m_State.GetValueChangedEventProvider()->AddListener(m_RefreshCommand);
    m_Drawer.GetRedrawEvent().AddListener(m_RedrawForwarder);
    // The events report later changes only, so the first frame and strip are set by hand.
    Refresh();
}

CParamKnobGraphics::~CParamKnobGraphics()
{
    // The viewer and the state outlive this object, so their events must drop the commands before
    // these are destroyed as members.
    m_Drawer.GetRedrawEvent().RemoveAllListeners(&m_RedrawForwarder);
    m_State.GetValueChangedEventProvider()->RemoveAllListeners(&m_RefreshCommand);
    m_Viewer.GetPositionChangedEvent()->RemoveAllListeners(&m_RefreshCommand);
}

void CParamKnobGraphics::SetImagesCount(int32_t count)
{
    m_Drawer.GetCatalog().SetImagesCount(kStatesCount);
    // If this raises a position event, Refresh still runs with the old frame count; the explicit
    // Refresh below settles the frame with the new one.
    m_Viewer.SetPositionsCount(count);
    m_FramesCount = count;
    m_Drawer.m_nFramesCount = count;
    Refresh();
    Redraw();
}

void CParamKnobGraphics::SetStateImage(int32_t state, const Graphics::ISharedBitmap* image,
                                       const Graphics::ISharedBitmap* mask)
{
    // States outside 0 to 4 are ignored, which keeps the index within the catalog's slots.
    if (state < 0 || state >= kStatesCount)
        return;
    m_Drawer.GetCatalog().SetImage(state, image, mask);
    Redraw();
}

void CParamKnobGraphics::SetStateImageWithOpacity(int32_t state, const Graphics::ISharedBitmap* image,
                                                  const Graphics::ISharedBitmap* mask, uint8_t alpha)
{
    if (state < 0 || state >= kStatesCount)
        return;
    m_Drawer.GetCatalog().SetAlphaImage(state, image, mask, alpha);
    Redraw();
}

void CParamKnobGraphics::SetImageOrientation(int32_t orientation)
{
    const bool bVertical = orientation != 0;
    if (bVertical == m_Drawer.m_bVertical)
        return;
    m_Drawer.m_bVertical = bVertical;
    Redraw();
}

void CParamKnobGraphics::UpdateSize()
{
    m_Drawer.FitSizeToImages();
    SetSize(m_Drawer.GetSize());
}

// The drawer and the base class each hold a size, and both must be set or drawing and layout would
// disagree.
void CParamKnobGraphics::SetSize(const Core::C2DSize& size)
{
    m_Drawer.SetSize(size);
    C2DGraphicsBase::SetSize(size);
}

void CParamKnobGraphics::Refresh()
{
    double position = m_Viewer.GetPosition();
    // Written as a negated comparison so that a NaN position also becomes 0 before it is cast to
    // an integer.
    if (!(position >= 0))
        position = 0;
    if (position > 1)
        position = 1;
    const int32_t frames = m_FramesCount < 1 ? 1 : m_FramesCount;
    // Adding 0.5 rounds to the nearest frame: with 5 frames and position 0.6, 4 × 0.6 + 0.5 = 2.9
    // gives frame 2. Position 1 gives the last frame, 4.
    m_Drawer.SetFrameIndex(int32_t((frames - 1) * position + 0.5));
    m_Drawer.SetImageIndex(m_State.GetValue());
}

// ---------------------------------------------------------------------------------------------------

CParamKnobMouseControl::CParamKnobMouseControl(IMouseTarget* pParent, CLightWidget& widget,
                                               CPushableWidgetState& state, Controls::IParamControl& control)
    : CMouseTarget(pParent), m_Widget(widget), m_Control(control), m_State(state)
{
}

CParamKnobMouseControl::~CParamKnobMouseControl() = default;

double CParamKnobMouseControl::SpeedFactor() const
{
    // A ratio of 10 slows fine mode to 0.1; a ratio of 0 or less leaves full speed instead of
    // dividing by it.
    const int ratio = m_Control.GetFineRatio();
    return m_Control.IsFineMode() && ratio > 0 ? 1.0 / ratio : 1.0;
}

void CParamKnobMouseControl::OnLeftButtonDown(const IMouseEvent& event)
{
    m_Control.SetFineMode(event.IsModifierKeyDown(ModifierShift));
    if (event.IsModifierKeyDown(m_ResetModifier))
        Controls::ResetAsGesture({&m_Control});
    else
    {
        m_bDragging = true;
        // The drag is measured from this anchor, not added up move by move, so rounding of single
        // moves cannot accumulate.
        m_StartPosition = m_Control.GetPosition();
        m_StartPoint = m_LastPoint = event.GetPosition();
        m_bLastFineMode = m_Control.IsFineMode();
        m_Control.BeginCapture();
        m_State.SetPushed(true);
    }
    CMouseTarget::OnLeftButtonDown(event);
}

void CParamKnobMouseControl::OnMouseDrag(const IMouseEvent& event)
{
    if (m_bDragging)
    {
        m_Control.SetFineMode(event.IsModifierKeyDown(ModifierShift));
        const bool bFine = m_Control.IsFineMode();
        const Core::C2DPoint point = event.GetPosition();
        // A change of speed re-anchors the drag where the mouse is, so the value never jumps.
        if (bFine != m_bLastFineMode)
        {
            // The anchor is the previous point, so the movement of the current event already
            // counts at the new speed.
            m_StartPoint = m_LastPoint;
            m_StartPosition = m_Control.GetPosition();
        }
        // Widget y grows downwards, hence the swapped subtraction: up raises the value. With a
        // range of 60, dragging up 30 pixels adds 0.5, or 0.05 in fine mode with a ratio of 10.
        const double delta = m_bHorizontal ? point.x - m_StartPoint.x : m_StartPoint.y - point.y;
        if (HasPixelRange(m_PixelRange))
            m_Control.SetPosition(m_StartPosition + delta * SpeedFactor() / m_PixelRange);
        m_LastPoint = point;
        m_bLastFineMode = bFine;
    }
    CMouseTarget::OnMouseMove(event);
}

void CParamKnobMouseControl::OnLeftButtonUp(const IMouseEvent& event)
{
    m_Control.SetFineMode(event.IsModifierKeyDown(ModifierShift));
    m_bDragging = false;
    m_Control.EndCapture();
    m_State.SetPushed(false);
    CMouseTarget::OnLeftButtonUp(event);
}

void CParamKnobMouseControl::OnLeftDoubleClick(const IMouseEvent& event)
{
    OpenParamFineEditDialog(m_pDialog, m_Widget, m_Control, event.GetPosition());
    CMouseTarget::OnLeftDoubleClick(event);
}

void CParamKnobMouseControl::OnRightButtonDown(const IMouseEvent& event)
{
    // The gesture opens before the reset and stays open until OnRightButtonUp ends it.
    m_Control.BeginCapture();
    m_Control.ResetToDefault();
    CMouseTarget::OnRightButtonDown(event);
}

void CParamKnobMouseControl::OnRightButtonUp(const IMouseEvent& event)
{
    m_Control.EndCapture();
    CMouseTarget::OnRightButtonUp(event);
}

void CParamKnobMouseControl::OnMouseWheel(const IMouseWheelEvent& event)
{
    m_Control.SetFineMode(event.IsModifierKeyDown(ModifierShift));
    const double units = event.GetWheelDelta();
    // A positive count means a discrete control, where one wheel unit moves one position whatever
    // the fine mode: 5 positions give 0.25. A single position gives no step, which avoids dividing
    // by zero. Otherwise a unit counts as one pixel of the drag range.
    const double n = m_Control.GetVisiblePositionsCount();
    double step = 0;
    if (n > 0)
        step = n > 1 ? units / (n - 1) : 0;
    else if (HasPixelRange(m_PixelRange))
        step = units * SpeedFactor() / m_PixelRange;
    // A wheel turn has no release event, so its gesture opens and closes here, and fine mode is
    // switched off afterwards.
    m_Control.BeginCapture();
    m_Control.SetPosition(m_Control.GetPosition() + step);
    m_Control.EndCapture();
    m_Control.SetFineMode(false);
    CMouseTarget::OnMouseWheel(event);
}

// ---------------------------------------------------------------------------------------------------

CParamKnobKeyboardControl::CParamKnobKeyboardControl(IKeyboardTarget* pParent, CLightWidget& widget,
                                                     Controls::IParamControl& control)
    : CKeyboardTarget(pParent), m_Control(control), m_Widget(widget)
{
}

CParamKnobKeyboardControl::~CParamKnobKeyboardControl() = default;

// Keys acted on in OnKeyDown must be listed here too: OnKeyUp closes open gestures only for
// claimed keys.
bool CParamKnobKeyboardControl::Claims(const IKeyEvent& event) const
{
    switch (event.GetKeyCode())
    {
    // Shift makes no step, but claiming it lets both key handlers read the fine mode again.
    case KeyShift:
    case KeyUp:
    case KeyDown:
    case KeyLeft:
    case KeyRight:
    case KeyPageUp:
    case KeyPageDown:
        return true;
    case KeyCharacter:
        switch (event.GetCharacter())
        {
        case '+':
        case '-':
        case 'D':
        case 'd':
        case 'E':
        case 'e':
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

bool CParamKnobKeyboardControl::WantsKey(const IKeyEvent& event)
{
    return Claims(event) || CKeyboardTarget::WantsKey(event);
}

// Returns the distance of one step, or 0 when the control cannot move. Eleven positions give 0.1;
// a continuous control with a range of 60 gives 1/60, or 1/600 in fine mode with a ratio of 10.
double CParamKnobKeyboardControl::StepSize() const
{
    const double n = m_Control.GetVisiblePositionsCount();
    if (n > 0)
        return n > 1 ? 1.0 / (n - 1) : 0;
    if (!HasPixelRange(m_PixelRange))
        return 0;
    const int ratio = m_Control.GetFineRatio();
    const double factor = m_Control.IsFineMode() && ratio > 0 ? 1.0 / ratio : 1.0;
    return factor / m_PixelRange;
}

void CParamKnobKeyboardControl::Step(int32_t count)
{
    // Every key-down opens a gesture, repeats included, even when the step is 0. The counter lets
    // OnKeyUp end exactly as many: three repeats are followed by three EndCapture calls.
    m_Control.BeginCapture();
    ++m_OpenCaptures;
    const double step = StepSize();
    if (step != 0)
        m_Control.SetPosition(m_Control.GetPosition() + count * step);
}

void CParamKnobKeyboardControl::PageStep(int32_t count)
{
    m_Control.BeginCapture();
    ++m_OpenCaptures;
    const double step = StepSize();
    if (step != 0)
        m_Control.SetPosition(m_Control.GetPosition() + count * step * kPageStepFactor);
}

void CParamKnobKeyboardControl::OnKeyDown(const IKeyEvent& event)
{
    m_Control.SetFineMode(event.IsModifierKeyDown(ModifierShift));
    // A repeat count below 1 is taken as a single press, so the key still steps.
    const int32_t count = event.GetRepeatCount() > 0 ? event.GetRepeatCount() : 1;
    // Reversal swaps only "+" and "-"; arrows and page keys keep their direction.
    const bool bReverse = m_Control.IsReverse();
    switch (event.GetKeyCode())
    {
    case KeyUp:
    case KeyRight:
        Step(count);
        break;
    case KeyDown:
    case KeyLeft:
        Step(-count);
        break;
    case KeyPageUp:
        PageStep(count);
        break;
    case KeyPageDown:
        PageStep(-count);
        break;
    case KeyCharacter:
        switch (event.GetCharacter())
        {
        case '+':
            Step(bReverse ? -count : count);
            break;
        case '-':
            Step(bReverse ? count : -count);
            break;
        case 'D':
        case 'd':
            // A key press is the user's gesture like a click: the host hears of the reset as one, and
            // the editor counts it as an edit.
            Controls::ResetAsGesture({&m_Control});
            break;
        case 'E':
        case 'e':
            OpenParamFineEditDialog(m_pDialog, m_Widget, m_Control, Core::C2DPoint(0, 0));
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    CKeyboardTarget::OnKeyDown(event);
}

void CParamKnobKeyboardControl::OnKeyUp(const IKeyEvent& event)
{
    m_Control.SetFineMode(event.IsModifierKeyDown(ModifierShift));
    // Only the gestures the steps opened end here: "E" hands its gesture to the dialog it opens.
    if (Claims(event))
        for (; m_OpenCaptures > 0; --m_OpenCaptures)
            m_Control.EndCapture();
    CKeyboardTarget::OnKeyUp(event);
}

void CParamKnobKeyboardControl::OnFocusLost(const IEvent& event) { CKeyboardTarget::OnFocusLost(event); }

// ---------------------------------------------------------------------------------------------------

CGUIImageParamKnob::CGUIImageParamKnob(ICaptureParam* param)
    : m_Control(param),
      m_State(*this),
      m_Graphics(m_Control, m_State),
      m_MouseControl(CLightWidget::GetMouseHandler(), *this, m_State, m_Control),
      m_KeyboardControl(CLightWidget::GetKeyboardHandler(), *this, m_Control)
{
    // By now the control and state exist, as they are declared before the graphics and handlers
    // that keep references to them.
    ConnectGraphics();
    SetFocusOnMouseOver(true);
    // The graphics already starts with two frames; this call also passes that count on to the
    // control as its positions count.
    m_Graphics.SetImagesCount(2);
}

CGUIImageParamKnob::~CGUIImageParamKnob() { DisconnectGraphics(); }

// Each handler keeps its own copy of the range, so both are set to keep drag, wheel and key steps
// alike. Below 1, continuous controls ignore all three.
void CGUIImageParamKnob::SetPixelRange(int32_t pixels)
{
    m_MouseControl.SetPixelRange(pixels);
    m_KeyboardControl.SetPixelRange(pixels);
}

}  // namespace Tarsk::DataModel::GUIWidgets
