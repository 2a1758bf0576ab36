#pragma once
// A windowless widget showing one line of text: it owns the text value and the drawer over it; owners
// write the text into the value and configure the drawer.

#include "datamodel/CaptureText.h"
#include "gui/LightWidget.h"
#include "gui/graphics/TextDrawer.h"

namespace Tarsk::GUI::LightWidgets
{

class CTextLightWidget : public CLightWidget
{
public:
    // The system's control background behind the system's text colour, unless transparent.
    explicit CTextLightWidget(bool bTransparent);
    ~CTextLightWidget() override;

    Tarsk::Graphics::I2DGraphics* GetGraphics() override { return &m_Drawer; }
    const Tarsk::Graphics::I2DGraphics* GetGraphics() const override { return &m_Drawer; }

    Tarsk::DataModel::CCaptureText m_Text;
    Tarsk::Graphics::CTextDrawer m_Drawer;
};

}  // namespace Tarsk::GUI::LightWidgets
