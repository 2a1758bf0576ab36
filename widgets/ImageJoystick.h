#pragma once
// The image joystick: a handle image placed at the point given by the x and y parameters' positions,
// dragged like the scratch pad (whose mouse and keyboard handlers it uses), the wheel moving z. The
// handlers' pixel ranges follow the widget's size, so that the handle stays under the pointer.
// User-interface thread only.

#include <cstdint>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/ParamControl.h"
#include "datamodel/Value.h"
#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/ImageCatalog.h"
#include "widgets/PushableWidgetState.h"
#include "widgets/ScratchPad.h"

namespace Tarsk::DataModel::GUIWidgets
{

class CImageJoystickGraphics : public Graphics::C2DGraphicsBase
{
public:
    static constexpr int32_t kLooksCount = 5;
    // A hot spot coordinate of -1 means half the handle's size.
    static constexpr int32_t kCentered = -1;

    // The state and the two viewers must outlive the graphics.
    CImageJoystickGraphics(const Core::TIConstValue<int32_t>& state, Controls::IParamViewer& x,
                           Controls::IParamViewer& y);
    ~CImageJoystickGraphics() override;

    void Draw(Graphics::IDrawSurface& surface) override;
    // Only the handle's opaque pixels take the mouse.
    bool HitTest(const Core::C2DPoint& point) override;
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override { return true; }

    void SetImage(int32_t look, const Graphics::ISharedBitmap* image, const Graphics::ISharedBitmap* mask);
    void SetAlphaImage(int32_t look, const Graphics::ISharedBitmap* image, const Graphics::ISharedBitmap* mask,
                       uint8_t alpha);
    void SetHotSpot(const Core::C2DPoint& hotSpot);
    Core::C2DPoint GetHotSpot() const { return m_HotSpot; }
    // Pixels kept free on each side.
    void SetXMargin(int32_t margin);
    void SetYMargin(int32_t margin);
    int32_t GetXMargin() const { return m_XMargin; }
    int32_t GetYMargin() const { return m_YMargin; }
    Core::IEventProvider& GetMarginsChangedEvent() { return m_MarginsChangedEvent; }

    // Top-left of the handle image.
    Core::C2DPoint GetHandlePosition() const;
    // The normal look's size, which every look is drawn and redrawn within.
    Core::C2DSize GetHandleSize() const;

private:
    void OnHandleMoved();
    void OnLookChanged() { Redraw(); }

    Core::C2DPoint m_LastHandlePosition;
    Core::C2DPoint m_HotSpot = Core::C2DPoint(kCentered, kCentered);
    Graphics::CDynamicImageCatalog m_Images;
    const Core::TIConstValue<int32_t>& m_State;
    Controls::IParamViewer& m_X;
    Controls::IParamViewer& m_Y;
    int32_t m_XMargin = 0;
    int32_t m_YMargin = 0;
    Core::TCommand<CImageJoystickGraphics> m_HandleMoveCommand;
    Core::TCommand<CImageJoystickGraphics> m_RedrawCommand;
    Core::CEventProvider m_MarginsChangedEvent;
    double m_dOpacity = 1.0;
};

// XYZ_IMAGE_PARAM_JOYSTICK.
class CGUIImageParamJoystick : public GUI::CLightWidget
{
public:
    // Usually the skin model's placeholder parameters, connected later through the controls.
    CGUIImageParamJoystick(ICaptureParam* x, ICaptureParam* y, ICaptureParam* z);
    ~CGUIImageParamJoystick() override;

    void SetZEnabled(bool enabled);
    void SetResetModifierKey(int32_t index) { m_MouseControl.SetResetModifierKey(index); }

    Graphics::I2DGraphics* GetGraphics() override { return &m_Graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_Graphics; }
    GUI::IMouseTarget* GetMouseHandler() override { return &m_MouseControl; }
    GUI::IKeyboardTarget* GetKeyboardHandler() override { return &m_KeyboardControl; }

    Controls::CParamControl& GetXControl() { return m_X; }
    Controls::CParamControl& GetYControl() { return m_Y; }
    Controls::CParamControl& GetZControl() { return m_Z; }
    CPushableWidgetState& GetPushableState() { return m_State; }
    CImageJoystickGraphics& GetJoystickGraphics() { return m_Graphics; }
    CScratchPadMouseControl& GetMouseControl() { return m_MouseControl; }
    CScratchPadKeyboardControl& GetKeyboardControl() { return m_KeyboardControl; }

private:
    // The drag spans the same pixels as the handle's travel.
    void UpdatePixelRanges();

    Controls::CParamControl m_X;
    Controls::CParamControl m_Y;
    Controls::CParamControl m_Z;
    CPushableWidgetState m_State;
    CImageJoystickGraphics m_Graphics;
    CScratchPadMouseControl m_MouseControl;
    CScratchPadKeyboardControl m_KeyboardControl;
    Core::TCommand<CGUIImageParamJoystick> m_RangeCommand;
};

}  // namespace Tarsk::DataModel::GUIWidgets
