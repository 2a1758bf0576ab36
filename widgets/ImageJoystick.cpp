#include "widgets/ImageJoystick.h"

#include "gui/graphics/DrawSurface.h"

namespace Tarsk::DataModel::GUIWidgets
{

namespace
{
constexpr float kJoystickHitThreshold = 0.2f;
constexpr int32_t kNormalLook = 1;
}  // namespace

CImageJoystickGraphics::CImageJoystickGraphics(const Core::TIConstValue<int32_t>& state, Controls::IParamViewer& x,
                                               Controls::IParamViewer& y)
    : m_Images(kLooksCount), m_State(state), m_X(x), m_Y(y),
      m_HandleMoveCommand(this, &CImageJoystickGraphics::OnHandleMoved),
      m_RedrawCommand(this, &CImageJoystickGraphics::OnLookChanged)
{
    m_X.GetPositionChangedEvent()->AddListener(m_HandleMoveCommand);
    m_Y.GetPositionChangedEvent()->AddListener(m_HandleMoveCommand);
    GetSizeChangedEvent().AddListener(m_HandleMoveCommand);
    m_State.GetValueChangedEventProvider()->AddListener(m_RedrawCommand);
    m_LastHandlePosition = GetHandlePosition();
}

CImageJoystickGraphics::~CImageJoystickGraphics()
{
    m_X.GetPositionChangedEvent()->RemoveAllListeners(&m_HandleMoveCommand);
    m_Y.GetPositionChangedEvent()->RemoveAllListeners(&m_HandleMoveCommand);
    GetSizeChangedEvent().RemoveAllListeners(&m_HandleMoveCommand);
    m_State.GetValueChangedEventProvider()->RemoveAllListeners(&m_RedrawCommand);
}

Core::C2DSize CImageJoystickGraphics::GetHandleSize() const { return m_Images.GetImageSize(kNormalLook); }

Core::C2DPoint CImageJoystickGraphics::GetHandlePosition() const
{
    const Core::C2DSize size = GetSize(), image = GetHandleSize();
    const int32_t hx = m_HotSpot.x == kCentered ? image.width / 2 : m_HotSpot.x;
    const int32_t hy = m_HotSpot.y == kCentered ? image.height / 2 : m_HotSpot.y;
    // The top of the widget is the y maximum.
    const int32_t x = int32_t((size.width - 2 * m_XMargin) * m_X.GetPosition() + 0.5) - hx + m_XMargin;
    const int32_t y = int32_t((size.height - 2 * m_YMargin) * (1.0 - m_Y.GetPosition()) + 0.5) - hy + m_YMargin;
    return Core::C2DPoint(x, y);
}

void CImageJoystickGraphics::OnHandleMoved()
{
    const Core::C2DPoint position = GetHandlePosition();
    const Core::C2DSize image = GetHandleSize();
    Redraw(Core::C2DRectangle(m_LastHandlePosition, image));
    Redraw(Core::C2DRectangle(position, image));
    m_LastHandlePosition = position;
}

void CImageJoystickGraphics::Draw(Graphics::IDrawSurface& surface)
{
    const Core::C2DPoint position = GetHandlePosition();
    const Core::C2DSize image = GetHandleSize();
    if (image.width <= 0 || image.height <= 0)
        return;
    surface.SaveState();
    surface.GetPath()->Clear();
    surface.GetPath()->Rectangle(position.x, position.y, image.width, image.height);
    surface.ClipWithPath();
    surface.GetPath()->Clear();
    m_Images.DrawImage(m_State.GetValue(), surface, Core::C2DRectangle(Core::C2DPoint(0, 0), image), position,
                       m_dOpacity);
    surface.RestoreState();
}

bool CImageJoystickGraphics::HitTest(const Core::C2DPoint& point)
{
    return m_Images.HitTest(m_State.GetValue(), point, GetHandlePosition(), kJoystickHitThreshold);
}

bool CImageJoystickGraphics::SetOpacity(double opacity)
{
    m_dOpacity = opacity;
    return true;
}

void CImageJoystickGraphics::SetImage(int32_t look, const Graphics::ISharedBitmap* image,
                                      const Graphics::ISharedBitmap* mask)
{
    m_Images.SetImage(look, image, mask);
    Redraw();
}

void CImageJoystickGraphics::SetAlphaImage(int32_t look, const Graphics::ISharedBitmap* image,
                                           const Graphics::ISharedBitmap* mask, uint8_t alpha)
{
    m_Images.SetAlphaImage(look, image, mask, alpha);
    Redraw();
}

void CImageJoystickGraphics::SetHotSpot(const Core::C2DPoint& hotSpot)
{
    if (hotSpot == m_HotSpot)
        return;
    m_HotSpot = hotSpot;
    m_LastHandlePosition = GetHandlePosition();
    Redraw();
}

void CImageJoystickGraphics::SetXMargin(int32_t margin)
{
    if (margin == m_XMargin)
        return;
    m_XMargin = margin;
    m_LastHandlePosition = GetHandlePosition();
    m_MarginsChangedEvent.Notify();
    Redraw();
}

void CImageJoystickGraphics::SetYMargin(int32_t margin)
{
    if (margin == m_YMargin)
        return;
    m_YMargin = margin;
    m_LastHandlePosition = GetHandlePosition();
    m_MarginsChangedEvent.Notify();
    Redraw();
}

// ---- CGUIImageParamJoystick

CGUIImageParamJoystick::CGUIImageParamJoystick(ICaptureParam* x, ICaptureParam* y, ICaptureParam* z)
    : m_X(x), m_Y(y), m_Z(z), m_State(*this), m_Graphics(m_State, m_X, m_Y),
      m_MouseControl(CLightWidget::GetMouseHandler(), *this, m_X, m_Y, m_Z),
      m_KeyboardControl(CLightWidget::GetKeyboardHandler(), *this, m_X, m_Y, m_Z),
      m_RangeCommand(this, &CGUIImageParamJoystick::UpdatePixelRanges)
{
    m_Graphics.GetSizeChangedEvent().AddListener(m_RangeCommand);
    m_Graphics.GetMarginsChangedEvent().AddListener(m_RangeCommand);
    ConnectGraphics();
    SetFocusOnMouseOver(true);
}

CGUIImageParamJoystick::~CGUIImageParamJoystick()
{
    DisconnectGraphics();
    m_Graphics.GetSizeChangedEvent().RemoveAllListeners(&m_RangeCommand);
    m_Graphics.GetMarginsChangedEvent().RemoveAllListeners(&m_RangeCommand);
}

void CGUIImageParamJoystick::SetZEnabled(bool enabled)
{
    m_MouseControl.SetZEnabled(enabled);
    m_KeyboardControl.SetZEnabled(enabled);
}

void CGUIImageParamJoystick::UpdatePixelRanges()
{
    const Core::C2DSize size = m_Graphics.GetSize();
    const double x = size.width - 2 * m_Graphics.GetXMargin();
    const double y = size.height - 2 * m_Graphics.GetYMargin();
    m_MouseControl.SetXPixelRange(x);
    m_MouseControl.SetYPixelRange(y);
    m_KeyboardControl.SetXPixelRange(x);
    m_KeyboardControl.SetYPixelRange(y);
}

}  // namespace Tarsk::DataModel::GUIWidgets
