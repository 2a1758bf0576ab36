#pragma once
// The "General" page of the settings dialog: the skin file with a "Browse..." button and, depending on what
// the opener hands over, the "Use global skin" switch (preset settings) or the output data refresh rate
// (global settings). Every change goes at once into the opener's working objects. While "Use global skin"
// is checked the path field and "Browse..." are disabled. User-interface thread only.

#include <memory>
#include <string>
#include <vector>

#include "core/Command.h"
#include "core/Enable.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CaptureText.h"
#include "datamodel/MultipleCaptureParamLink.h"
#include "datamodel/Value.h"
#include "gui/Buttons.h"
#include "gui/Completion.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/ScrollablePane.h"
#include "gui/TextEditBox.h"
#include "gui/TextLightWidget.h"

namespace Tarsk::DataModel::GUIWidgets
{
class CGUISysParamCheckBox;
class CGUISysParamTextEditBox;
}

namespace Tarsk::Audio::Plugin
{

class CGeneralSettingsPane : public GUI::Widgets::CScrollablePane, public GUI::CWidgetEventsTarget
{
public:
    // Nothing is owned. Either value may be null: its row is then left out.
    CGeneralSettingsPane(DataModel::CCaptureText& skinPath, Core::TIValue<bool>* useGlobalSkin,
                         Core::TIValue<double>* refreshRate);
    ~CGeneralSettingsPane() override;

    CGeneralSettingsPane(const CGeneralSettingsPane&) = delete;
    CGeneralSettingsPane& operator=(const CGeneralSettingsPane&) = delete;

    GUI::IWidgetEventsTarget* GetEventsTarget() override { return this; }
    // Builds the page inside the pane's new native view.
    bool OnOpen(const GUI::IWindowCreateEvent& event) override;
    void OnClose(const GUI::IEvent& event) override;

    // Lets the user pick a skin file; a confirmed pick becomes the skin path text.
    void Browse();
    // With a "Use global skin" switch, the control is disabled while the switch is on.
    void TieEnabled(Core::IEnable& control);
    // Lets go of the enable ties and the labels that the last opening made.
    void ReleaseContent();

    // The controls, for the opener and for tests (the switch and the rate field may be null).
    GUI::Widgets::CTextEditBoxBase& GetSkinPathField() { return m_PathField; }
    GUI::Widgets::CButton& GetBrowseButton() { return m_BrowseButton; }
    DataModel::GUIWidgets::CGUISysParamCheckBox* GetUseGlobalSkinBox() const { return m_pUseGlobalBox.get(); }
    DataModel::GUIWidgets::CGUISysParamTextEditBox* GetRefreshRateField() const { return m_pRefreshField.get(); }
    GUI::CLightWidgetAdapter& GetContent() { return m_Content; }
    // The texts of the labels the last opening showed, top to bottom.
    std::vector<std::string> GetShownLabels() const;

private:
    GUI::LightWidgets::CTextLightWidget& ShowLabel(GUI::LightWidgets::CTextLightWidget& label);
    template <class TControl>
    TControl& CreateControl(TControl& control);

    Core::TCommand<CGeneralSettingsPane> m_BrowseCommand;
    GUI::CLightWidgetAdapter m_Content;
    DataModel::CCaptureText& m_SkinPath;
    GUI::Widgets::CTextEditBoxBase m_PathField;
    GUI::LightWidgets::CTextLightWidget m_PathLabel;
    GUI::Widgets::CButton m_BrowseButton;
    std::unique_ptr<DataModel::GUIWidgets::CGUISysParamCheckBox> m_pUseGlobalBox;
    GUI::LightWidgets::CTextLightWidget m_UseGlobalLabel;
    std::unique_ptr<DataModel::GUIWidgets::CGUISysParamTextEditBox> m_pRefreshField;
    GUI::LightWidgets::CTextLightWidget m_RefreshLabel;
    GUI::LightWidgets::CTextLightWidget m_HzLabel;
    std::unique_ptr<DataModel::Objects::CMultipleCaptureParamLink> m_pGlobalSkinLink;
    std::unique_ptr<DataModel::ICaptureParam> m_pUseGlobalParam;
    std::unique_ptr<DataModel::ICaptureParam> m_pRefreshParam;
    std::vector<std::unique_ptr<DataModel::ICaptureParam>> m_EnableWrappers;
    std::vector<GUI::LightWidgets::CTextLightWidget*> m_ShownLabels;
    // The skin file dialog goes with the pane, unanswered.
    GUI::CCompletionGuard m_Dialogs;
};

}  // namespace Tarsk::Audio::Plugin
