#pragma once
// The scratch pad: an invisible rectangle that edits up to three parameters. Dragging moves x and y
// relative to where the drag started (like two knobs at once), the wheel and the "+" and "-" keys move
// z, and a fine-edit dialog edits z. Its mouse and keyboard handlers also serve the image joystick.
// User-interface thread only.

#include <cstdint>
#include <memory>

#include "datamodel/ParamControl.h"
#include "gui/InputTargets.h"
#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "widgets/FineEditDialogs.h"

namespace Tarsk::DataModel::GUIWidgets
{

// Pixels of mouse travel (or key steps) for the whole range of each axis, by default.
constexpr double kScratchPadDefaultPixelRange = 40.0;

// Every event goes on to the parent afterwards (a drag as a move).
class CScratchPadMouseControl : public GUI::CMouseTarget
{
public:
    // The widget and the three controls must outlive the handler.
    CScratchPadMouseControl(GUI::IMouseTarget* pParent, GUI::CLightWidget& widget, Controls::IParamControl& x,
                            Controls::IParamControl& y, Controls::IParamControl& z);
    ~CScratchPadMouseControl() override;

    // 0 Option (Alt), 1 Shift, 2 Control.
    void SetResetModifierKey(int32_t index) { m_ResetModifier = index; }
    int32_t GetResetModifierKey() const { return m_ResetModifier; }
    void SetXPixelRange(double pixels) { m_XPixelRange = pixels; }
    void SetYPixelRange(double pixels) { m_YPixelRange = pixels; }
    void SetZPixelRange(double pixels) { m_ZPixelRange = pixels; }
    double GetXPixelRange() const { return m_XPixelRange; }
    double GetYPixelRange() const { return m_YPixelRange; }
    double GetZPixelRange() const { return m_ZPixelRange; }
    void SetZEnabled(bool enabled) { m_bZEnabled = enabled; }
    bool IsZEnabled() const { return m_bZEnabled; }
    bool IsDragging() const { return m_bDragging; }
    CGUISysParamFineEditDialog* GetFineEditDialog() const { return m_pDialog.get(); }

    void OnLeftButtonDown(const GUI::IMouseEvent& event) override;
    void OnLeftButtonUp(const GUI::IMouseEvent& event) override;
    void OnLeftDoubleClick(const GUI::IMouseEvent& event) override;
    void OnRightButtonDown(const GUI::IMouseEvent& event) override;
    void OnRightButtonUp(const GUI::IMouseEvent& event) override;
    void OnMouseDrag(const GUI::IMouseEvent& event) override;
    void OnMouseWheel(const GUI::IMouseWheelEvent& event) override;

private:
    GUI::CLightWidget& m_Widget;
    Controls::IParamControl& m_X;
    Controls::IParamControl& m_Y;
    Controls::IParamControl& m_Z;
    bool m_bDragging = false;
    bool m_bLastFineMode = false;
    int32_t m_ResetModifier = 0;
    Core::C2DPoint m_StartPoint;
    Core::C2DPoint m_LastPoint;
    double m_XStartPosition = 0;
    double m_YStartPosition = 0;
    double m_XPixelRange = kScratchPadDefaultPixelRange;
    double m_YPixelRange = kScratchPadDefaultPixelRange;
    double m_ZPixelRange = kScratchPadDefaultPixelRange;
    bool m_bZEnabled = true;
    std::unique_ptr<CGUISysParamFineEditDialog> m_pDialog;
};

// Arrows move x and y, page keys y by five steps, "+" and "-" z, "D" resets all three, "E" opens the
// fine-edit dialog of z. Every event goes on to the parent afterwards.
class CScratchPadKeyboardControl : public GUI::CKeyboardTarget
{
public:
    CScratchPadKeyboardControl(GUI::IKeyboardTarget* pParent, GUI::CLightWidget& widget,
                               Controls::IParamControl& x, Controls::IParamControl& y,
                               Controls::IParamControl& z);
    ~CScratchPadKeyboardControl() override;

    void SetXPixelRange(double pixels) { m_XPixelRange = pixels; }
    void SetYPixelRange(double pixels) { m_YPixelRange = pixels; }
    void SetZPixelRange(double pixels) { m_ZPixelRange = pixels; }
    void SetZEnabled(bool enabled) { m_bZEnabled = enabled; }
    CGUISysParamFineEditDialog* GetFineEditDialog() const { return m_pDialog.get(); }

    bool WantsKey(const GUI::IKeyEvent& event) override;
    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    void OnFocusLost(const GUI::IEvent& event) override;

private:
    static bool Claims(const GUI::IKeyEvent& event);
    // Opens the control's gesture and moves it by count steps (times the page factor when asked).
    void Step(Controls::IParamControl& control, double pixelRange, int32_t count, double factor);

    GUI::CLightWidget& m_Widget;
    Controls::IParamControl& m_X;
    Controls::IParamControl& m_Y;
    Controls::IParamControl& m_Z;
    double m_XPixelRange = kScratchPadDefaultPixelRange;
    double m_YPixelRange = kScratchPadDefaultPixelRange;
    double m_ZPixelRange = kScratchPadDefaultPixelRange;
    bool m_bZEnabled = true;
    std::unique_ptr<CGUISysParamFineEditDialog> m_pDialog;
    // The gestures the keys opened, closed on the key's release; a dialog's gesture is the dialog's.
    bool m_bXKeyGesture = false;
    bool m_bYKeyGesture = false;
    bool m_bZKeyGesture = false;
};

// XYZ_PARAM_SCRATCH_PAD.
class CParamScratchPad : public GUI::CLightWidget
{
public:
    // Usually the skin model's placeholder parameters, connected later through the controls.
    CParamScratchPad(ICaptureParam* x, ICaptureParam* y, ICaptureParam* z);
    ~CParamScratchPad() override;

    // Stored in both handlers; the getters round to whole pixels.
    void SetXPixelRange(int32_t pixels);
    void SetYPixelRange(int32_t pixels);
    void SetZPixelRange(int32_t pixels);
    int32_t GetXPixelRange() const;
    int32_t GetYPixelRange() const;
    int32_t GetZPixelRange() const;
    void SetZEnabled(bool enabled);
    void SetResetModifierKey(int32_t index) { m_MouseControl.SetResetModifierKey(index); }

    Graphics::I2DGraphics* GetGraphics() override { return &m_Graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_Graphics; }
    GUI::IMouseTarget* GetMouseHandler() override { return &m_MouseControl; }
    GUI::IKeyboardTarget* GetKeyboardHandler() override { return &m_KeyboardControl; }

    Controls::CParamControl& GetXControl() { return m_X; }
    Controls::CParamControl& GetYControl() { return m_Y; }
    Controls::CParamControl& GetZControl() { return m_Z; }
    CScratchPadMouseControl& GetMouseControl() { return m_MouseControl; }
    CScratchPadKeyboardControl& GetKeyboardControl() { return m_KeyboardControl; }

private:
    Controls::CParamControl m_X;
    Controls::CParamControl m_Y;
    Controls::CParamControl m_Z;
    Graphics::C2DEmptyGraphics m_Graphics;
    CScratchPadMouseControl m_MouseControl;
    CScratchPadKeyboardControl m_KeyboardControl;
};

}  // namespace Tarsk::DataModel::GUIWidgets
