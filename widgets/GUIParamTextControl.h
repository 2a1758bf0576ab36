#pragma once
// A parameter's value as text: the text control also edits it as a knob does (drag, wheel, keys, reset,
// fine-edit dialog) and colours its text by its look; the text widget only shows it.

#include <cstdint>
#include <optional>

#include "core/Command.h"
#include "datamodel/ParamControl.h"
#include "datamodel/ParamTextViewer.h"
#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/Color.h"
#include "gui/graphics/TextDrawer.h"
#include "widgets/GUIImageParamKnob.h"
#include "widgets/PushableWidgetState.h"

namespace Tarsk::DataModel::GUIWidgets
{

// The text colours a skin gives a text control; the missing ones follow the cascade normal → disabled,
// normal → hover → focus → pushed.
struct CTextControlColors
{
    Graphics::CRGBColor normal;
    std::optional<Graphics::CRGBColor> disabled;
    std::optional<Graphics::CRGBColor> hover;
    std::optional<Graphics::CRGBColor> focus;
    std::optional<Graphics::CRGBColor> pushed;

    // Indexed by the look: 0 disabled, 1 normal, 2 focus, 3 hover, 4 pushed.
    void Resolve(Graphics::CRGBColor (&colors)[5]) const;
};

class CTextControlGraphics : public Graphics::C2DGraphicsBase
{
public:
    static constexpr int32_t kStatesCount = 5;

    // Both must outlive the graphics.
    CTextControlGraphics(const Graphics::ITextSource& text, const Core::TIConstValue<int32_t>& state);
    ~CTextControlGraphics() override;

    // An index outside 0 to 4 is ignored.
    void SetStateTextColor(int32_t state, const Graphics::CRGBColor& color);
    void SetStateTextColors(const CTextControlColors& colors);
    const Graphics::CRGBColor& GetStateTextColor(int32_t state) const;

    void Draw(Graphics::IDrawSurface& surface) override { m_Drawer.Draw(surface); }
    bool HitTest(const Core::C2DPoint&) override { return true; }
    bool SetOpacity(double opacity) override { return m_Drawer.SetOpacity(opacity); }
    bool IsTransparent() const override { return m_Drawer.IsTransparent(); }
    void SetSize(const Core::C2DSize& size) override;

    Graphics::CTextDrawer& GetDrawer() { return m_Drawer; }

private:
    void ForwardRedraw(const Core::C2DRectangle& rect) { Redraw(rect); }
    void FollowSize();
    void FollowState();

    Graphics::CTextDrawer m_Drawer;
    Graphics::CRGBColor m_Colors[kStatesCount];
    const Core::TIConstValue<int32_t>& m_State;
    Core::TArgCommand<CTextControlGraphics, const Core::C2DRectangle&> m_RedrawForwarder;
    Core::TCommand<CTextControlGraphics> m_SizeFollower;
    Core::TCommand<CTextControlGraphics> m_StateFollower;
};

// Sizes a text drawer: -1 in a dimension makes it follow the text in that dimension (one line).
void SetTextDrawerSize(Graphics::CTextDrawer& drawer, int32_t width, int32_t height);

// PARAM_TEXT_CONTROL.
class CGUIParamTextControl : public GUI::CLightWidget
{
public:
    CGUIParamTextControl(ICaptureParam* param, bool bTransparent);
    ~CGUIParamTextControl() override;

    void SetPixelRange(int32_t pixels);
    void SetOrientation(bool bHorizontal) { m_MouseControl.SetOrientation(bHorizontal); }
    void SetResetModifierKey(int32_t index) { m_MouseControl.SetResetModifierKey(index); }
    void SetTextSize(int32_t width, int32_t height) { SetTextDrawerSize(m_Graphics.GetDrawer(), width, height); }

    Graphics::I2DGraphics* GetGraphics() override { return &m_Graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_Graphics; }
    GUI::IMouseTarget* GetMouseHandler() override { return &m_MouseControl; }
    GUI::IKeyboardTarget* GetKeyboardHandler() override { return &m_KeyboardControl; }

    Controls::CParamControl& GetControl() { return m_Control; }
    Controls::CBaseParamTextViewer& GetTextViewer() { return m_TextViewer; }
    CPushableWidgetState& GetPushableState() { return m_State; }
    CTextControlGraphics& GetTextGraphics() { return m_Graphics; }
    CParamKnobMouseControl& GetMouseControl() { return m_MouseControl; }
    CParamKnobKeyboardControl& GetKeyboardControl() { return m_KeyboardControl; }

private:
    Controls::CParamControl m_Control;
    Controls::CBaseParamTextViewer m_TextViewer;
    CPushableWidgetState m_State;
    CTextControlGraphics m_Graphics;
    CParamKnobMouseControl m_MouseControl;
    CParamKnobKeyboardControl m_KeyboardControl;
};

// PARAM_TEXT.
class CGUIParamTextWidget : public GUI::CLightWidget
{
public:
    explicit CGUIParamTextWidget(const IConstCaptureParam* param);
    ~CGUIParamTextWidget() override;

    void SetTextSize(int32_t width, int32_t height) { SetTextDrawerSize(m_Drawer, width, height); }

    Graphics::I2DGraphics* GetGraphics() override { return &m_Drawer; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_Drawer; }
    Controls::CBaseParamTextViewer& GetTextViewer() { return m_TextViewer; }
    Graphics::CTextDrawer& GetDrawer() { return m_Drawer; }

private:
    Controls::CBaseParamTextViewer m_TextViewer;
    Graphics::CTextDrawer m_Drawer;
};

}  // namespace Tarsk::DataModel::GUIWidgets
