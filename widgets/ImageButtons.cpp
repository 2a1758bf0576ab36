#include "widgets/ImageButtons.h"

namespace Tarsk::DataModel::GUIWidgets
{

CGUIImageParamButton::CGUIImageParamButton(ICaptureParam* param)
    : m_Control(param),
      m_State(*this),
      m_Graphics(m_Control, m_State),
      m_UserControl(CLightWidget::GetMouseHandler(), CLightWidget::GetKeyboardHandler(), *this, m_Control, m_State)
{
    SetFocusOnMouseOver(true);
    ConnectGraphics();
}

CGUIImageParamButton::~CGUIImageParamButton() { DisconnectGraphics(); }

CGUIImageActionButton::CGUIImageActionButton(Objects::IConstAction& action)
    : m_Control(action),
      m_State(*this),
      m_Graphics(m_State),
      m_UserControl(CLightWidget::GetMouseHandler(), CLightWidget::GetKeyboardHandler(), *this, m_Control, m_State),
      m_EnableCommand(this, &CGUIImageActionButton::UpdateEnabled)
{
    Construct();
}

CGUIImageActionButton::CGUIImageActionButton(Objects::IConstAction& action, int32_t)
    : m_Control(action),
      m_State(*this),
      m_Graphics(m_State),
      m_UserControl(CLightWidget::GetMouseHandler(), CLightWidget::GetKeyboardHandler(), *this, m_Control, m_State),
      m_EnableCommand(this, &CGUIImageActionButton::UpdateEnabled)
{
    Construct();
}

void CGUIImageActionButton::Construct()
{
    SetFocusOnMouseOver(true);
    ConnectGraphics();
    m_Control.GetEnableChangedEvent().AddListener(m_EnableCommand);
    UpdateEnabled();
}

CGUIImageActionButton::~CGUIImageActionButton()
{
    DisconnectGraphics();
    m_Control.GetEnableChangedEvent().RemoveAllListeners(&m_EnableCommand);
}

void CGUIImageActionButton::UpdateEnabled() { SetEnabled(m_Control.IsEnabled()); }

}  // namespace Tarsk::DataModel::GUIWidgets
