/*
 * Connects model strings and parameter texts to text drawers and tooltips. Each widget builds its
 * viewer or control first and hands it to the drawer, which takes its text from there. The
 * editable widget adds a mouse handler that works on the same control, either through a dialog or
 * by writing the default text directly.
 */
#include "widgets/StringViewers.h"

namespace Tarsk::DataModel::GUIWidgets
{

CGUIStringViewer::CGUIStringViewer(const IConstCaptureString* string, bool bTransparent)
    : m_Viewer(string), m_Drawer(m_Viewer)
{
    m_Drawer.SetTransparent(bTransparent);
    ConnectGraphics();
}

// The drawer is a member and dies after this body, so the graphics are disconnected first.
CGUIStringViewer::~CGUIStringViewer() { DisconnectGraphics(); }

CGUIStringEditableViewer::CGUIStringEditableViewer(ICaptureString* string, bool bTransparent)
    : m_Control(string), m_Drawer(m_Control), m_MouseEvents(CLightWidget::GetMouseHandler(), *this)
{
    // The mouse handler was given the base class's handler as its parent, through a qualified call
    // that bypasses the override returning m_MouseEvents itself.
    m_Drawer.SetTransparent(bTransparent);
    SetAcceptsMouse(true);
    ConnectGraphics();
}

CGUIStringEditableViewer::~CGUIStringEditableViewer() { DisconnectGraphics(); }

CGUIStringEditableViewer::CMouseEvents::CMouseEvents(GUI::IMouseTarget* pParent, CGUIStringEditableViewer& viewer)
    : CMouseTarget(pParent), m_Viewer(viewer)
{
}

CGUIStringEditableViewer::CMouseEvents::~CMouseEvents() = default;

void CGUIStringEditableViewer::CMouseEvents::OpenEditDialog(const Core::C2DPoint& point)
{
    // The old dialog is destroyed before the new one is built; assignment alone would have both
    // alive on the same control for a moment.
    m_pDialog.reset();
    m_pDialog = std::make_unique<CGUISysStringFineEditDialog>(m_Viewer.m_Control);
    // A dialog that fails to open is dropped, so GetDialog returns null instead of one that never
    // appeared.
    if (!m_pDialog->OpenAt(m_Viewer, point))
        m_pDialog.reset();
}

void CGUIStringEditableViewer::CMouseEvents::OnLeftClick(const GUI::IMouseEvent& event)
{
    if (m_Viewer.m_bOpenOnClick)
        OpenEditDialog(event.GetPosition());
    CMouseTarget::OnLeftClick(event);
}

void CGUIStringEditableViewer::CMouseEvents::OnLeftDoubleClick(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnLeftDoubleClick(event);
}

// The default text in one gesture; the press is not passed on.
void CGUIStringEditableViewer::CMouseEvents::OnRightButtonDown(const GUI::IMouseEvent&)
{
    Controls::CStringControl& control = m_Viewer.m_Control;
    control.BeginCapture();
    control.SetValue(control.GetInfo().GetDefaultValue());
    control.EndCapture();
}

CGUISysParamTooltip::CGUISysParamTooltip(const IConstCaptureParam* param, bool)
    : THolder<Controls::CBaseParamTextViewer>(param), CTooltipBase(&GetHeld())
{
}

CGUISysParamTooltip::~CGUISysParamTooltip() = default;

CGUISysStringTooltip::CGUISysStringTooltip(const IConstCaptureString* string, bool)
    : THolder<Controls::CBaseStringViewer>(string), CTooltipBase(&GetHeld())
{
}

CGUISysStringTooltip::~CGUISysStringTooltip() = default;

}  // namespace Tarsk::DataModel::GUIWidgets
