#pragma once
// A model string or a parameter's text on screen: the text widget shows a string, the text field also
// edits it (a click opens the fine-edit dialog, a right press restores the default text), and the two
// tooltips show a parameter's formatted value or a string, kept up to date. User-interface thread only.

#include <memory>

#include "core/Holder.h"
#include "datamodel/ParamTextViewer.h"
#include "datamodel/StringViewer.h"
#include "gui/InputTargets.h"
#include "gui/LightWidget.h"
#include "gui/Tooltip.h"
#include "gui/graphics/TextDrawer.h"
#include "widgets/FineEditDialogs.h"

namespace Tarsk::DataModel::GUIWidgets
{

// TEXT with a string.
class CGUIStringViewer : public GUI::CLightWidget
{
public:
    // The string is not owned.
    CGUIStringViewer(const IConstCaptureString* string, bool bTransparent);
    ~CGUIStringViewer() override;

    Graphics::I2DGraphics* GetGraphics() override { return &m_Drawer; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_Drawer; }
    Controls::CBaseStringViewer& GetViewer() { return m_Viewer; }
    Graphics::CTextDrawer& GetDrawer() { return m_Drawer; }

private:
    Controls::CBaseStringViewer m_Viewer;
    Graphics::CTextDrawer m_Drawer;
};

// TEXT_FIELD.
class CGUIStringEditableViewer : public GUI::CLightWidget
{
public:
    class CMouseEvents : public GUI::CMouseTarget
    {
    public:
        CMouseEvents(GUI::IMouseTarget* pParent, CGUIStringEditableViewer& viewer);
        ~CMouseEvents() override;

        void OnLeftClick(const GUI::IMouseEvent& event) override;
        void OnLeftDoubleClick(const GUI::IMouseEvent& event) override;
        void OnRightButtonDown(const GUI::IMouseEvent& event) override;

        // Replaces the dialog held, if any, with a new one at the point (widget coordinates).
        void OpenEditDialog(const Core::C2DPoint& point);
        CGUISysStringFineEditDialog* GetDialog() const { return m_pDialog.get(); }

    private:
        CGUIStringEditableViewer& m_Viewer;
        std::unique_ptr<CGUISysStringFineEditDialog> m_pDialog;
    };

    // The string is not owned.
    CGUIStringEditableViewer(ICaptureString* string, bool bTransparent);
    ~CGUIStringEditableViewer() override;

    void SetOpenOnClick(bool bOpen) { m_bOpenOnClick = bOpen; }
    bool GetOpenOnClick() const { return m_bOpenOnClick; }

    Graphics::I2DGraphics* GetGraphics() override { return &m_Drawer; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_Drawer; }
    GUI::IMouseTarget* GetMouseHandler() override { return &m_MouseEvents; }
    Controls::CStringControl& GetControl() { return m_Control; }
    Graphics::CTextDrawer& GetDrawer() { return m_Drawer; }
    CMouseEvents& GetMouseEvents() { return m_MouseEvents; }

private:
    Controls::CStringControl m_Control;
    Graphics::CTextDrawer m_Drawer;
    CMouseEvents m_MouseEvents;
    bool m_bOpenOnClick = true;
};

// PARAM_TOOLTIP. The balloon style is accepted and not applied: tooltips keep the toolkit's look.
class CGUISysParamTooltip : private Core::THolder<Controls::CBaseParamTextViewer>, public GUI::Widgets::CTooltipBase
{
public:
    CGUISysParamTooltip(const IConstCaptureParam* param, bool bBalloon);
    ~CGUISysParamTooltip() override;

    // The viewer is held by the first base, so that it is built before the tooltip and destroyed after it.
    Controls::CBaseParamTextViewer& GetTextViewer() { return GetHeld(); }
    const char* GetText() const { return GetHeld().GetValue(); }
};

// TOOLTIP with a string; the balloon style as above.
class CGUISysStringTooltip : private Core::THolder<Controls::CBaseStringViewer>, public GUI::Widgets::CTooltipBase
{
public:
    CGUISysStringTooltip(const IConstCaptureString* string, bool bBalloon);
    ~CGUISysStringTooltip() override;

    Controls::CBaseStringViewer& GetViewer() { return GetHeld(); }
    const char* GetText() const { return GetHeld().GetValue(); }
};

}  // namespace Tarsk::DataModel::GUIWidgets
