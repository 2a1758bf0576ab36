#pragma once
// The knob: a parameter shown as one frame of a film strip (one strip per look: disabled, normal, focus,
// hover, pushed) and edited by dragging, the wheel, the keys, a reset click and a fine-edit dialog. Its
// mouse and keyboard handlers serve the slider and the parameter text control too.

#include <cstdint>
#include <memory>

#include "core/Command.h"
#include "datamodel/ParamControl.h"
#include "gui/InputTargets.h"
#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/ImageDrawers.h"
#include "widgets/FineEditDialogs.h"
#include "widgets/PushableWidgetState.h"

namespace Tarsk::DataModel::GUIWidgets
{

class CParamKnobGraphics : public Graphics::C2DGraphicsBase
{
public:
    static constexpr int32_t kStatesCount = 5;

    // Both must outlive the graphics.
    CParamKnobGraphics(Controls::IParamViewer& viewer, const Core::TIConstValue<int32_t>& state);
    ~CParamKnobGraphics() override;

    // Frames in each strip; also the viewer's positions count.
    void SetImagesCount(int32_t count);
    int32_t GetFramesCount() const { return m_FramesCount; }
    void SetStateImage(int32_t state, const Graphics::ISharedBitmap* image, const Graphics::ISharedBitmap* mask);
    void SetStateImageWithOpacity(int32_t state, const Graphics::ISharedBitmap* image,
                                  const Graphics::ISharedBitmap* mask, uint8_t alpha);
    // 0 frames side by side, 1 stacked.
    void SetImageOrientation(int32_t orientation);
    // One frame of the largest strip.
    void UpdateSize();

    void Draw(Graphics::IDrawSurface& surface) override { m_Drawer.Draw(surface); }
    bool HitTest(const Core::C2DPoint& point) override { return m_Drawer.HitTest(point); }
    bool SetOpacity(double opacity) override { return m_Drawer.SetOpacity(opacity); }
    bool IsTransparent() const override { return m_Drawer.IsTransparent(); }
    void SetSize(const Core::C2DSize& size) override;

    const Graphics::CMultiFilmStripDrawer& GetDrawer() const { return m_Drawer; }

private:
    void Refresh();
    void ForwardRedraw(const Core::C2DRectangle& rect) { Redraw(rect); }

    Controls::IParamViewer& m_Viewer;
    const Core::TIConstValue<int32_t>& m_State;
    Graphics::CMultiFilmStripDrawer m_Drawer;
    int32_t m_FramesCount = 2;
    Core::TCommand<CParamKnobGraphics> m_RefreshCommand;
    Core::TArgCommand<CParamKnobGraphics, const Core::C2DRectangle&> m_RedrawForwarder;
};

// Drag, wheel, reset click and double click of a parameter control. Every event goes on to the parent.
class CParamKnobMouseControl : public GUI::CMouseTarget
{
public:
    static constexpr double kDefaultPixelRange = 60.0;

    CParamKnobMouseControl(GUI::IMouseTarget* pParent, GUI::CLightWidget& widget, CPushableWidgetState& state,
                           Controls::IParamControl& control);
    ~CParamKnobMouseControl() override;

    void SetOrientation(bool bHorizontal) { m_bHorizontal = bHorizontal; }
    bool IsHorizontal() const { return m_bHorizontal; }
    void SetPixelRange(int32_t pixels) { m_PixelRange = double(pixels); }
    double GetPixelRange() const { return m_PixelRange; }
    void SetResetModifierKey(int32_t index) { m_ResetModifier = index; }
    int32_t GetResetModifierKey() const { return m_ResetModifier; }
    bool IsDragging() const { return m_bDragging; }
    CGUISysParamFineEditDialog* GetFineEditDialog() const { return m_pDialog.get(); }

    void OnLeftButtonDown(const GUI::IMouseEvent& event) override;
    void OnLeftButtonUp(const GUI::IMouseEvent& event) override;
    void OnLeftDoubleClick(const GUI::IMouseEvent& event) override;
    void OnRightButtonDown(const GUI::IMouseEvent& event) override;
    void OnRightButtonUp(const GUI::IMouseEvent& event) override;
    void OnMouseDrag(const GUI::IMouseEvent& event) override;
    void OnMouseWheel(const GUI::IMouseWheelEvent& event) override;

protected:
    // 1, or a tenth (the fine ratio) in fine mode.
    double SpeedFactor() const;

    GUI::CLightWidget& m_Widget;
    Controls::IParamControl& m_Control;
    CPushableWidgetState& m_State;
    bool m_bDragging = false;
    bool m_bLastFineMode = false;
    int32_t m_ResetModifier = 0;
    Core::C2DPoint m_StartPoint;
    Core::C2DPoint m_LastPoint;
    double m_StartPosition = 0;
    double m_PixelRange = kDefaultPixelRange;
    bool m_bHorizontal = false;
    std::unique_ptr<CGUISysParamFineEditDialog> m_pDialog;
};

// Arrows, page keys, "+", "-", "D" (default) and "E" (fine-edit dialog) of a parameter control.
class CParamKnobKeyboardControl : public GUI::CKeyboardTarget
{
public:
    CParamKnobKeyboardControl(GUI::IKeyboardTarget* pParent, GUI::CLightWidget& widget,
                              Controls::IParamControl& control);
    ~CParamKnobKeyboardControl() override;

    void SetPixelRange(int32_t pixels) { m_PixelRange = double(pixels); }
    CGUISysParamFineEditDialog* GetFineEditDialog() const { return m_pDialog.get(); }

    bool WantsKey(const GUI::IKeyEvent& event) override;
    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    void OnFocusLost(const GUI::IEvent& event) override;

    // Moves by whole steps: one position of a discrete control, one pixel range's step of a continuous one.
    void Step(int32_t count);
    void PageStep(int32_t count);

private:
    bool Claims(const GUI::IKeyEvent& event) const;
    double StepSize() const;

    Controls::IParamControl& m_Control;
    double m_PixelRange = CParamKnobMouseControl::kDefaultPixelRange;
    // Gestures begun by key steps and not yet ended by their key-up.
    int32_t m_OpenCaptures = 0;
    std::unique_ptr<CGUISysParamFineEditDialog> m_pDialog;
    GUI::CLightWidget& m_Widget;
};

// IMAGE_PARAM_KNOB.
class CGUIImageParamKnob : public GUI::CLightWidget
{
public:
    // Usually the skin model's placeholder parameter, connected later through the control.
    explicit CGUIImageParamKnob(ICaptureParam* param);
    ~CGUIImageParamKnob() override;

    void SetOrientation(bool bHorizontal) { m_MouseControl.SetOrientation(bHorizontal); }
    void SetPixelRange(int32_t pixels);
    void SetResetModifierKey(int32_t index) { m_MouseControl.SetResetModifierKey(index); }

    Graphics::I2DGraphics* GetGraphics() override { return &m_Graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_Graphics; }
    GUI::IMouseTarget* GetMouseHandler() override { return &m_MouseControl; }
    GUI::IKeyboardTarget* GetKeyboardHandler() override { return &m_KeyboardControl; }

    Controls::CParamControl& GetControl() { return m_Control; }
    CPushableWidgetState& GetPushableState() { return m_State; }
    CParamKnobGraphics& GetKnobGraphics() { return m_Graphics; }
    CParamKnobMouseControl& GetMouseControl() { return m_MouseControl; }
    CParamKnobKeyboardControl& GetKeyboardControl() { return m_KeyboardControl; }

private:
    Controls::CParamControl m_Control;
    CPushableWidgetState m_State;
    CParamKnobGraphics m_Graphics;
    CParamKnobMouseControl m_MouseControl;
    CParamKnobKeyboardControl m_KeyboardControl;
};

}  // namespace Tarsk::DataModel::GUIWidgets
