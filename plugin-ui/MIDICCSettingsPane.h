#pragma once
// The scrollable page of the settings dialog that shows the CC settings of all input (or all output)
// parameters: a header, an "All Parameters " row whose controls set a column of every row at once, then
// one row per parameter. Edits go straight into the given settings (the opener's working copies). The
// wiring between controls is made of parameter links: the all-parameters columns, the exclusive "Learn"
// buttons and the global-setting switch that disables every control. User-interface thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Capture.h"
#include "core/Command.h"
#include "core/Enable.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CaptureParamLink.h"
#include "datamodel/MultipleCaptureParamLink.h"
#include "datamodel/Value.h"
#include "gui/LightWidget.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/ScrollablePane.h"
#include "plugin/MIDICCMessage.h"
#include "plugin/MIDICCSetting.h"

namespace Tarsk::Graphics
{
class IFont;
}
namespace Tarsk::Layout
{
class CTableLayoutCell;
}

namespace Tarsk::Audio::Plugin
{

class CMIDICCSettingsPane : public GUI::Widgets::CScrollablePane, public GUI::CWidgetEventsTarget
{
public:
    // Row i shows parameter i with setting i, for as many rows as both lists have. Nothing is owned; the
    // use-default value may be null (no "Use global setting" switch then).
    CMIDICCSettingsPane(const IConstMIDICCMessage& messageSource,
                        const std::vector<const DataModel::IConstCaptureParam*>& params, IMIDICCSettings& settings,
                        Core::TIValue<bool>* useDefault);
    ~CMIDICCSettingsPane() override;

    CMIDICCSettingsPane(const CMIDICCSettingsPane&) = delete;
    CMIDICCSettingsPane& operator=(const CMIDICCSettingsPane&) = delete;

    GUI::IWidgetEventsTarget* GetEventsTarget() override { return this; }
    bool OnOpen(const GUI::IWindowCreateEvent& event) override;
    void OnClose(const GUI::IEvent& event) override;

    void SetOutput(bool isOutput) { m_bIsOutput = isOutput; }
    bool IsOutput() const { return m_bIsOutput; }

    // Disconnects and deletes everything the opening made.
    void ReleaseContent();
    // With a use-default value, the control is disabled while the global setting is on.
    void TieEnabled(Core::IEnable& control);

    // What the last opening made, for the opener and for tests.
    struct SRow
    {
        GUI::IWidget* automation = nullptr;  // outputs only
        GUI::IWidget* midi = nullptr;
        GUI::IWidget* channel = nullptr;
        GUI::IWidget* number = nullptr;
        GUI::IWidget* learn = nullptr;
        GUI::IWidget* curve = nullptr;
        GUI::ILightWidget* min = nullptr;
        GUI::ILightWidget* max = nullptr;
    };
    const std::vector<SRow>& GetRows() const { return m_Rows; }
    // The "All Parameters " row (no CC, learn, min or max there).
    const SRow& GetAllRow() const { return m_AllRow; }
    GUI::IWidget* GetUseGlobalBox() const { return m_pUseGlobalBox; }
    GUI::CLightWidgetAdapter* GetContainer() const { return m_pContent.get(); }

private:
    // Writes 0 into every learn button but the one pressed.
    static double MuxZero(DataModel::Objects::TMuxValuesIterator& values);

    DataModel::Objects::CMultipleCaptureParamLink* NewLink(bool connected, bool refresh);
    DataModel::ICaptureParam* Keep(DataModel::ICaptureParam* param);
    GUI::ILightWidget& AddLabel(const char* text, const Graphics::IFont& font);
    template <class TControl>
    TControl* AddNative(TControl* control, Layout::CTableLayoutCell& table);
    GUI::IWidget* AddCheckBox(DataModel::ICaptureParam* param, Layout::CTableLayoutCell& table, bool learn);
    GUI::IWidget* AddEditBox(DataModel::ICaptureParam* param, Layout::CTableLayoutCell& table);
    GUI::IWidget* AddCurveList(DataModel::ICaptureParam* param, Layout::CTableLayoutCell& table,
                               const Graphics::IFont& font);
    void AddEmpty(Layout::CTableLayoutCell& table, int32_t count);
    void BuildPage();
    // A controller arrived: the row that learns takes its channel and number, turns MIDI control on and
    // stops learning. Pressing "Learn" itself changes nothing.
    void OnMessage();

    // The model objects of a row that learning writes.
    struct SLearning
    {
        DataModel::ICaptureParam* learn = nullptr;
        DataModel::ICaptureParam* midi = nullptr;
        DataModel::ICaptureParam* channel = nullptr;
        DataModel::ICaptureParam* number = nullptr;
    };

    std::vector<const DataModel::IConstCaptureParam*> m_Params;
    IMIDICCSettings& m_Settings;
    const IConstMIDICCMessage& m_MessageSource;
    bool m_bIsOutput = false;
    Core::TIValue<bool>* m_pUseDefault;
    std::unique_ptr<GUI::CLightWidgetAdapter> m_pContent;
    GUI::ILightWidget* m_pContentRoot = nullptr;  // owned by the content
    std::vector<std::unique_ptr<GUI::IWidget>> m_NativeControls;
    std::vector<std::unique_ptr<GUI::ILightWidget>> m_LightWidgets;
    std::vector<std::unique_ptr<DataModel::ICaptureParam>> m_ModelObjects;
    std::vector<std::unique_ptr<DataModel::IConstCaptureParam>> m_ConstModelObjects;
    std::vector<std::unique_ptr<DataModel::Objects::CCaptureParamLink>> m_ParamLinks;
    std::vector<std::unique_ptr<DataModel::Objects::CMultipleCaptureParamLink>> m_MultipleLinks;
    DataModel::Objects::CMultipleCaptureParamLink* m_pGlobalLink = nullptr;
    std::vector<SRow> m_Rows;
    SRow m_AllRow;
    GUI::IWidget* m_pUseGlobalBox = nullptr;
    std::vector<SLearning> m_Learning;
    Core::TCommand<CMIDICCSettingsPane> m_MessageListener;
    bool m_bListeningToMessages = false;
};

}  // namespace Tarsk::Audio::Plugin
