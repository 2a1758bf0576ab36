/*
 * Turns mouse and keyboard input over a widget into position changes of three parameter controls.
 * The widget owns the controls and two handlers that refer to them, so drags, wheel turns and key
 * steps meet in the same x, y and z. Edits are bracketed by BeginCapture and EndCapture: a drag
 * holds its gesture from press to release, the wheel opens and closes one per event, and keys keep
 * theirs until a release. Fine mode follows Shift and must be set before a step is computed,
 * because the step size reads it back from the control.
 */
#include "widgets/ScratchPad.h"

#include <utility>

namespace Tarsk::DataModel::GUIWidgets
{

using GUI::IKeyEvent;
using GUI::IMouseEvent;
using GUI::IMouseWheelEvent;

namespace
{
// Multiplies a single step for the page keys: with 11 visible positions one step is 0.1, so a page
// moves 0.5.
constexpr double kScratchPadPageFactor = 5.0;

// A range below one pixel moves nothing rather than jumping across the whole range.
bool UsablePixelRange(double pixels) { return pixels >= 1.0; }

// A fine ratio of 10 gives 0.1 in fine mode. A ratio below 1 counts as full speed, which also
// keeps zero out of the division.
double FineFactor(const Controls::IParamControl& control)
{
    const int ratio = control.GetFineRatio();
    return control.IsFineMode() && ratio >= 1 ? 1.0 / ratio : 1.0;
}

// One position of a discrete control, one pixel range's step (finer in fine mode) of a continuous one.
double StepOf(const Controls::IParamControl& control, double pixelRange)
{
    // Five visible positions lie 1/4 = 0.25 apart, and a single position has nowhere to go, so its
    // step is 0. A continuous control with a range of 40 steps by 0.025, or by 0.0025 in fine mode
    // with a ratio of 10.
    const double n = control.GetVisiblePositionsCount();
    if (n > 0)
        return n > 1 ? 1.0 / (n - 1) : 0.0;
    return UsablePixelRange(pixelRange) ? FineFactor(control) / pixelRange : 0.0;
}

}  // namespace

// ---- CScratchPadMouseControl

CScratchPadMouseControl::CScratchPadMouseControl(GUI::IMouseTarget* pParent, GUI::CLightWidget& widget,
                                                 Controls::IParamControl& x, Controls::IParamControl& y,
                                                 Controls::IParamControl& z)
    : CMouseTarget(pParent), m_Widget(widget), m_X(x), m_Y(y), m_Z(z)
{
}

CScratchPadMouseControl::~CScratchPadMouseControl() = default;

void CScratchPadMouseControl::OnLeftButtonDown(const IMouseEvent& event)
{
    // A press with the reset modifier leaves m_bDragging false, so the moves and the release that
    // follow neither drag nor end a capture.
    if (event.IsModifierKeyDown(m_ResetModifier))
        Controls::ResetAsGesture({&m_X, &m_Y, &m_Z});
    else
    {
        m_bDragging = true;
        // The drag is computed from these anchors, so they are taken before any movement.
        m_XStartPosition = m_X.GetPosition();
        m_YStartPosition = m_Y.GetPosition();
        m_StartPoint = m_LastPoint = event.GetPosition();
        const bool shift = event.IsModifierKeyDown(GUI::ModifierShift);
        m_X.SetFineMode(shift);
        m_Y.SetFineMode(shift);
        // Read back from the controls with the same test as OnMouseDrag, so the first drag event
        // re-anchors only if the mode has changed since the press.
        m_bLastFineMode = m_X.IsFineMode() || m_Y.IsFineMode();
        m_X.BeginCapture();
        m_Y.BeginCapture();
    }
    CMouseTarget::OnLeftButtonDown(event);
}

void CScratchPadMouseControl::OnMouseDrag(const IMouseEvent& event)
{
    if (m_bDragging)
    {
        const bool shift = event.IsModifierKeyDown(GUI::ModifierShift);
        m_X.SetFineMode(shift);
        m_Y.SetFineMode(shift);
        const bool fine = m_X.IsFineMode() || m_Y.IsFineMode();
        // A change of speed re-anchors the drag where the mouse is, so the values never jump.
        if (fine != m_bLastFineMode)
        {
            // The anchor is the previous event's point, not the current one, so the travel between
            // the two events already counts at the new speed.
            m_StartPoint = m_LastPoint;
            m_XStartPosition = m_X.GetPosition();
            m_YStartPosition = m_Y.GetPosition();
        }
        const double xFactor = fine && m_X.GetFineRatio() >= 1 ? 1.0 / m_X.GetFineRatio() : 1.0;
        const double yFactor = fine && m_Y.GetFineRatio() >= 1 ? 1.0 / m_Y.GetFineRatio() : 1.0;
        // Positions are worked out from the anchor instead of adding up small moves, so nothing is
        // lost when a control rounds its position. From 0.5 with a range of 40, 10 pixels to the
        // right give 0.75, or 0.525 at a fine ratio of 10.
        const Core::C2DPoint point = event.GetPosition();
        if (m_XPixelRange != 0)
            m_X.SetPosition(m_XStartPosition + (point.x - m_StartPoint.x) * xFactor / m_XPixelRange);
        // Moving up increases y.
        if (m_YPixelRange != 0)
            m_Y.SetPosition(m_YStartPosition + (m_StartPoint.y - point.y) * yFactor / m_YPixelRange);
        // Stored only after the positions are set, since the re-anchoring above needs the point of
        // the event before.
        m_LastPoint = point;
        m_bLastFineMode = fine;
    }
    if (GUI::IMouseTarget* pParent = GetParentTarget())
        pParent->OnMouseMove(event);
}

void CScratchPadMouseControl::OnLeftButtonUp(const IMouseEvent& event)
{
    // Captures are ended only if the press began a drag; a reset press opened none here.
    if (m_bDragging)
    {
        m_bDragging = false;
        m_X.EndCapture();
        m_Y.EndCapture();
    }
    const bool shift = event.IsModifierKeyDown(GUI::ModifierShift);
    m_X.SetFineMode(shift);
    m_Y.SetFineMode(shift);
    CMouseTarget::OnLeftButtonUp(event);
}

void CScratchPadMouseControl::OnRightButtonDown(const IMouseEvent& event)
{
    // The captures opened here stay open while the button is held, and OnRightButtonUp ends all
    // three.
    for (Controls::IParamControl* control : {&m_X, &m_Y, &m_Z})
    {
        control->BeginCapture();
        control->ResetToDefault();
    }
    CMouseTarget::OnRightButtonDown(event);
}

void CScratchPadMouseControl::OnRightButtonUp(const IMouseEvent& event)
{
    m_X.EndCapture();
    m_Y.EndCapture();
    m_Z.EndCapture();
    CMouseTarget::OnRightButtonUp(event);
}

void CScratchPadMouseControl::OnMouseWheel(const IMouseWheelEvent& event)
{
    // Each wheel event is a complete gesture of its own, as no later event marks the end of a
    // turn.
    m_Z.BeginCapture();
    m_Z.SetFineMode(event.IsModifierKeyDown(GUI::ModifierShift));
    // The delta scales the step: with five visible positions a delta of 1 moves z by 0.25, and on
    // a continuous z with a range of 40 a delta of 2 moves it by 0.05.
    const double delta = event.GetWheelDelta();
    const double n = m_Z.GetVisiblePositionsCount();
    double step = 0;
    if (n > 0)
        step = n > 1 ? delta / (n - 1) : 0.0;
    else if (m_ZPixelRange != 0)
        step = delta * FineFactor(m_Z) / m_ZPixelRange;
    m_Z.SetPosition(m_Z.GetPosition() + step);
    m_Z.SetFineMode(false);
    m_Z.EndCapture();
    CMouseTarget::OnMouseWheel(event);
}

void CScratchPadMouseControl::OnLeftDoubleClick(const IMouseEvent& event)
{
    // Disabling z withholds the dialog; the wheel and the resets do not look at this flag.
    if (m_bZEnabled)
        OpenParamFineEditDialog(m_pDialog, m_Widget, m_Z, event.GetPosition());
    CMouseTarget::OnLeftDoubleClick(event);
}

// ---- CScratchPadKeyboardControl

CScratchPadKeyboardControl::CScratchPadKeyboardControl(GUI::IKeyboardTarget* pParent, GUI::CLightWidget& widget,
                                                       Controls::IParamControl& x, Controls::IParamControl& y,
                                                       Controls::IParamControl& z)
    : CKeyboardTarget(pParent), m_Widget(widget), m_X(x), m_Y(y), m_Z(z)
{
}

CScratchPadKeyboardControl::~CScratchPadKeyboardControl() = default;

// Shared by WantsKey and OnKeyUp. A key newly handled in OnKeyDown must be added here too, or its
// release will not close the gesture that Step opened.
bool CScratchPadKeyboardControl::Claims(const IKeyEvent& event)
{
    switch (event.GetKeyCode())
    {
    case GUI::KeyUp:
    case GUI::KeyDown:
    case GUI::KeyLeft:
    case GUI::KeyRight:
    case GUI::KeyPageUp:
    case GUI::KeyPageDown:
        return true;
    case GUI::KeyCharacter:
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

bool CScratchPadKeyboardControl::WantsKey(const IKeyEvent& event)
{
    return Claims(event) || CKeyboardTarget::WantsKey(event);
}

void CScratchPadKeyboardControl::Step(Controls::IParamControl& control, double pixelRange, int32_t count,
                                      double factor)
{
    // The gesture is opened and flagged even when the step turns out to be 0, so the release has a
    // matching capture to end. The flag is chosen by the control's address, and anything other
    // than x or y counts as z.
    control.BeginCapture();
    (&control == &m_X ? m_bXKeyGesture : &control == &m_Y ? m_bYKeyGesture : m_bZKeyGesture) = true;
    const double step = StepOf(control, pixelRange);
    if (step != 0)
        control.SetPosition(control.GetPosition() + count * step * factor);
}

void CScratchPadKeyboardControl::OnKeyDown(const IKeyEvent& event)
{
    // Set before any Step call, because StepOf takes the fine factor from the control's current
    // mode.
    const bool shift = event.IsModifierKeyDown(GUI::ModifierShift);
    m_X.SetFineMode(shift);
    m_Y.SetFineMode(shift);
    m_Z.SetFineMode(shift);
    // A repeat count of 0 or less still moves one step; a count of 3 merges three steps into one
    // change.
    const int32_t count = event.GetRepeatCount() > 0 ? event.GetRepeatCount() : 1;
    switch (event.GetKeyCode())
    {
    case GUI::KeyRight:
        Step(m_X, m_XPixelRange, count, 1.0);
        break;
    case GUI::KeyLeft:
        Step(m_X, m_XPixelRange, -count, 1.0);
        break;
    case GUI::KeyUp:
        Step(m_Y, m_YPixelRange, count, 1.0);
        break;
    case GUI::KeyDown:
        Step(m_Y, m_YPixelRange, -count, 1.0);
        break;
    case GUI::KeyPageUp:
        Step(m_Y, m_YPixelRange, count, kScratchPadPageFactor);
        break;
    case GUI::KeyPageDown:
        Step(m_Y, m_YPixelRange, -count, kScratchPadPageFactor);
        break;
    case GUI::KeyCharacter:
        switch (event.GetCharacter())
        {
        case '+':
            // On a reversed control the sign is flipped, so "+" lowers the position and "-" raises
            // it.
            Step(m_Z, m_ZPixelRange, m_Z.IsReverse() ? -count : count, 1.0);
            break;
        case '-':
            Step(m_Z, m_ZPixelRange, m_Z.IsReverse() ? count : -count, 1.0);
            break;
        case 'D':
        case 'd':
            // As a reset click: one gesture of the user's that the host and the undo history hear.
            Controls::ResetAsGesture({&m_X, &m_Y, &m_Z});
            break;
        case 'E':
        case 'e':
            if (m_bZEnabled)
            {
                // A key press has no mouse point, so the dialog is placed at the middle of the
                // widget: (100, 50) for a size of 200 by 100.
                const Core::C2DSize size = m_Widget.GetSize();
                OpenParamFineEditDialog(m_pDialog, m_Widget, m_Z,
                                        Core::C2DPoint(size.width / 2, size.height / 2));
            }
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

void CScratchPadKeyboardControl::OnKeyUp(const IKeyEvent& event)
{
    // The release of any claimed key closes every axis gesture that is flagged. The exchange
    // clears the flag as it reads it, so a second release does not end the same capture again.
    if (Claims(event))
    {
        // Only what the keys opened: ending z here would cut the gesture of a fine-edit dialog that "E"
        // has just opened.
        if (std::exchange(m_bXKeyGesture, false))
            m_X.EndCapture();
        if (std::exchange(m_bYKeyGesture, false))
            m_Y.EndCapture();
        if (std::exchange(m_bZKeyGesture, false))
            m_Z.EndCapture();
    }
    const bool shift = event.IsModifierKeyDown(GUI::ModifierShift);
    m_X.SetFineMode(shift);
    m_Y.SetFineMode(shift);
    m_Z.SetFineMode(shift);
    CKeyboardTarget::OnKeyUp(event);
}

void CScratchPadKeyboardControl::OnFocusLost(const GUI::IEvent& event) { CKeyboardTarget::OnFocusLost(event); }

// ---- CParamScratchPad

CParamScratchPad::CParamScratchPad(ICaptureParam* x, ICaptureParam* y, ICaptureParam* z)
    : m_X(x), m_Y(y), m_Z(z), m_Graphics(true, true),
      m_MouseControl(CLightWidget::GetMouseHandler(), *this, m_X, m_Y, m_Z),
      m_KeyboardControl(CLightWidget::GetKeyboardHandler(), *this, m_X, m_Y, m_Z)
{
    // The handlers have the base class's handlers as parents. The qualified calls in the
    // initializer list matter: this class's overrides return the very handlers being built, which
    // would become their own parents.
    SetFocusOnMouseOver(true);
    ConnectGraphics();
}

// Disconnected in the body, while m_Graphics still exists; the members are destroyed after it.
CParamScratchPad::~CParamScratchPad() { DisconnectGraphics(); }

// A range of 0 stops the drag on this axis, and the keys too if the control is continuous; a
// discrete control still steps by position.
void CParamScratchPad::SetXPixelRange(int32_t pixels)
{
    m_MouseControl.SetXPixelRange(pixels);
    m_KeyboardControl.SetXPixelRange(pixels);
}

void CParamScratchPad::SetYPixelRange(int32_t pixels)
{
    m_MouseControl.SetYPixelRange(pixels);
    m_KeyboardControl.SetYPixelRange(pixels);
}

void CParamScratchPad::SetZPixelRange(int32_t pixels)
{
    m_MouseControl.SetZPixelRange(pixels);
    m_KeyboardControl.SetZPixelRange(pixels);
}

int32_t CParamScratchPad::GetXPixelRange() const { return int32_t(m_MouseControl.GetXPixelRange() + 0.5); }
int32_t CParamScratchPad::GetYPixelRange() const { return int32_t(m_MouseControl.GetYPixelRange() + 0.5); }
int32_t CParamScratchPad::GetZPixelRange() const { return int32_t(m_MouseControl.GetZPixelRange() + 0.5); }

void CParamScratchPad::SetZEnabled(bool enabled)
{
    m_MouseControl.SetZEnabled(enabled);
    m_KeyboardControl.SetZEnabled(enabled);
}

}  // namespace Tarsk::DataModel::GUIWidgets
