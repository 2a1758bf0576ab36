/*
 * Builds a text widget whose drawer reads the widget's own text value and starts with system
 * colours.
 */
#include "gui/TextLightWidget.h"

#include "gui/GUIUtils.h"

namespace Tarsk::GUI::LightWidgets
{

using Tarsk::Graphics::CRGBColor;

CTextLightWidget::CTextLightWidget(bool bTransparent) : m_Drawer(m_Text)
{
    m_Drawer.SetTransparent(bTransparent);
    m_Drawer.SetBackgroundColor(CRGBColor::FromPacked(GUIUtils::GetSystemColor(kSystemColorControlBackground)));
    m_Drawer.SetTextColor(CRGBColor::FromPacked(GUIUtils::GetSystemColor(kSystemColorText)));
    ConnectGraphics();
}

CTextLightWidget::~CTextLightWidget()
{
    // Done in the destructor body, while the drawer and the text still exist; members are
    // destroyed after it.
    DisconnectGraphics();
}

}  // namespace Tarsk::GUI::LightWidgets
