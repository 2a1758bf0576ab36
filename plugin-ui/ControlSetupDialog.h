#pragma once
// The small modeless window in which the user ties one plug-in parameter to MIDI and host automation. Every
// edit goes straight into the parameter's CC setting; there is no Ok or Cancel. The fields of the setting
// are value wrappers in a private model, and the controls are the model's parameter controls, found back by
// identifier. Closing destroys the native window and the controls; the object and its model stay and can be
// opened again. User-interface thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "SkinEngine/SkinModel.h"
#include "core/Capture.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/ParamInfo.h"
#include "gui/LightWidget.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/Window.h"
#include "plugin/MIDICCMessage.h"
#include "plugin/MIDICCSetting.h"
#include "plugin/MIDILearner.h"

namespace Tarsk::Layout
{
class CTableLayoutCell;
}
namespace Tarsk::Graphics
{
class IFont;
}

namespace Tarsk::DataModel::GUIWidgets
{
class CGUIParamTextControl;
class CGUISysParamDropDownList;
}

namespace Tarsk::Audio::Plugin
{

// The items of a curve list that is created: the curve names from "Fast 5" for what is received, from
// "Slow 5" for what is sent (an output's curve index counts from the slow end).
void FillCurveList(DataModel::GUIWidgets::CGUISysParamDropDownList& list, bool isOutput);
// The look and feel of the minimum and maximum texts: unit shown when there is one, right-aligned, 70
// pixels wide, dragged over 100 pixels with the up-down cursor.
void SetUpRangeText(DataModel::GUIWidgets::CGUIParamTextControl& text,
                    const DataModel::Objects::IConstParamInfo& paramInfo, const Graphics::IFont& font);

// The shown name of a response curve index 0 to 12 ("Fast 5" ... "Linear" ... "Slow 5"); null outside.
const char* GetControlCurveTitle(int32_t curve);

class CGUIControlSetupDialog : public GUI::CWindow, public GUI::CWidgetEventsTarget
{
public:
    // Nothing is owned; the setting, the message, the descriptor and the capture must outlive the dialog.
    CGUIControlSetupDialog(IMIDICCSetting& setting, const IConstMIDICCMessage& messageSource,
                           const DataModel::Objects::IConstParamInfo& paramInfo, Core::ICapture& capture,
                           bool isOutput);
    ~CGUIControlSetupDialog() override;

    CGUIControlSetupDialog(const CGUIControlSetupDialog&) = delete;
    CGUIControlSetupDialog& operator=(const CGUIControlSetupDialog&) = delete;

    // A titled, closable utility panel without minimise and zoom buttons.
    bool CreateInNativeWindow(void* pOwnerWindow) override;
    GUI::IWidgetEventsTarget* GetEventsTarget() override { return this; }

    // Builds the header and control rows; false when the window has no content widget.
    bool OnOpen(const GUI::IWindowCreateEvent& event) override;
    void OnClose(const GUI::IEvent& event) override;

    // Stops learning, removes the dialog's listeners and deletes the controls.
    void ReleaseControls();

    // Notified each time the user begins an edit on any control.
    Core::IEventProvider& GetChangeEvent() { return m_ChangeEvent; }

    bool IsOutput() const { return m_bIsOutput; }
    AppEngine::CSkinModel& GetModel() { return m_Model; }
    CMIDILearner& GetLearner() { return m_Learner; }
    // The controls made by the last opening, in row order; empty while closed.
    const std::vector<std::unique_ptr<GUI::IWidget>>& GetNativeControls() const { return m_NativeControls; }
    const std::vector<std::unique_ptr<GUI::ILightWidget>>& GetLightControls() const { return m_LightControls; }
    // The header texts, in the order they were made.
    const std::vector<std::unique_ptr<GUI::ILightWidget>>& GetLabels() const { return m_Labels; }
    // The container of the texts and controls (null while closed).
    GUI::CLightWidgetAdapter* GetContainer() const { return m_pContainer.get(); }

private:
    void AddModelObjects();
    void BuildHeader(Layout::CTableLayoutCell& table, const Graphics::IFont& bold, const Graphics::IFont& normal);
    void BuildControls(Layout::CTableLayoutCell& table, const Graphics::IFont& normal);
    GUI::ILightWidget& AddLabel(const char* text, const Graphics::IFont& font);
    void Listen(const Core::IConstCapture* pCapture);
    void OnBeginEdit() { m_Capture.BeginCapture(); }
    void OnEndEdit() { m_Capture.EndCapture(); }
    void NotifyChange() { m_ChangeEvent.Notify(); }

    const IConstMIDICCMessage& m_MessageSource;
    IMIDICCSetting& m_Setting;
    const DataModel::Objects::IConstParamInfo& m_ParamInfo;
    Core::ICapture& m_Capture;
    const bool m_bIsOutput;
    AppEngine::CSkinModel m_Model;
    CMIDILearner m_Learner;
    std::unique_ptr<GUI::CLightWidgetAdapter> m_pContainer;
    GUI::ILightWidget* m_pContainerRoot = nullptr;  // owned by the container
    std::vector<std::unique_ptr<GUI::ILightWidget>> m_Labels;
    std::vector<std::unique_ptr<GUI::ILightWidget>> m_LightControls;
    std::vector<std::unique_ptr<GUI::IWidget>> m_NativeControls;
    Core::TCommand<CGUIControlSetupDialog> m_BeginCommand;
    Core::TCommand<CGUIControlSetupDialog> m_EndCommand;
    std::vector<const Core::IConstCapture*> m_Listened;
    Core::CEventProvider m_ChangeEvent;
    Core::TCommand<CGUIControlSetupDialog> m_NotifyChangeCommand;
};

}  // namespace Tarsk::Audio::Plugin
