#pragma once
// The modal settings window of the editor (modal for the editor, holding nobody) ("Current Preset Settings" and "Global Settings"): the tabs
// "General", "Control Input" and "Control Output" above "Ok" and "Cancel". It edits working copies that the
// opener prepared and answers whether the user confirmed; the opener applies the copies. Each optional
// control is shown only when the opener gives its value object, and a MIDI tab only for a non-empty list of
// settings. The selected tab is the dialog's own state, kept by the opener between runs.
// User-interface thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Command.h"
#include "core/DataStream.h"
#include "datamodel/CaptureText.h"
#include "datamodel/Value.h"
#include "gui/Buttons.h"
#include "gui/Completion.h"
#include "gui/TabWidget.h"
#include "gui/Window.h"
#include "plugin-ui/GeneralSettingsPane.h"
#include "plugin-ui/MIDICCSettingsPane.h"
#include "plugin/MIDICCMessage.h"
#include "plugin/MIDICCSetting.h"

namespace Tarsk::Audio::Plugin
{

class CPluginSettingsDialog : public virtual Serialization::ISerializable,
                              public GUI::CWindow,
                              public GUI::CWidgetEventsTarget
{
public:
    using TParams = std::vector<const DataModel::IConstCaptureParam*>;

    // The tab view's and the panes' least sizes, and where a pane sits in its tab.
    static constexpr int32_t kTabViewWidth = 710;
    static constexpr int32_t kTabViewHeight = 540;
    static constexpr int32_t kPaneWidth = 695;
    static constexpr int32_t kPaneHeight = 510;
    // The panes widen to their tables up to this (a dialog still inside a 1280-pixel screen).
    static constexpr int32_t kMaxPaneWidth = 1080;
    static constexpr int32_t kPaneLeft = 5;
    static constexpr int32_t kPaneTop = 24;

    // Nothing is owned; every object must outlive the dialog. The four values may be null.
    CPluginSettingsDialog(const IConstMIDICCMessage& messageSource, DataModel::CCaptureText& skinPath,
                          const TParams& inputParams, IMIDICCSettings& inputSettings, const TParams& outputParams,
                          IMIDICCSettings& outputSettings, Core::TIValue<double>* refreshRate,
                          Core::TIValue<bool>* useGlobalSkin, Core::TIValue<bool>* inputUseDefault,
                          Core::TIValue<bool>* outputUseDefault);
    ~CPluginSettingsDialog() override;

    CPluginSettingsDialog(const CPluginSettingsDialog&) = delete;
    CPluginSettingsDialog& operator=(const CPluginSettingsDialog&) = delete;

    // A titled dialog with a close box.
    bool CreateInNativeWindow(void* pOwnerWindow) override;
    GUI::IWidgetEventsTarget* GetEventsTarget() override { return this; }

    // Shows the created window as a modal dialog and returns at once (see gui/Completion.h): done hears true
    // only when it was closed with "Ok", once it has closed.
    void Show(GUI::TCompletion<bool> done);
    void Dismiss() override;
    // "v" (0) and "tab", the selected tab.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Selects the stored tab when both values are there; answers whether they were.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
    // A negative index changes nothing.
    void SelectTab(int32_t index);

    // Builds the tabs and buttons; false when the window has no content widget.
    bool OnOpen(const GUI::IWindowCreateEvent& event) override;
    // Removes the tabs.
    void OnClose(const GUI::IEvent& event) override;
    void OnOk() { Finish(true); }
    void OnCancel() { Finish(false); }

    bool GetResult() const { return m_bResult; }
    GUI::Widgets::CTabWidget& GetTabWidget() { return m_TabWidget; }
    CGeneralSettingsPane& GetGeneralPane() { return m_GeneralPane; }
    CMIDICCSettingsPane& GetInputPane() { return m_InputPane; }
    CMIDICCSettingsPane& GetOutputPane() { return m_OutputPane; }
    GUI::Widgets::CButton& GetOkButton() { return m_OkButton; }
    GUI::Widgets::CButton& GetCancelButton() { return m_CancelButton; }

private:
    void Finish(bool bConfirmed);
    void OnModalEnded() override;

    std::unique_ptr<Core::TCommand<CPluginSettingsDialog>> m_pOkCommand;
    std::unique_ptr<Core::TCommand<CPluginSettingsDialog>> m_pCancelCommand;
    // Mutable: the tab view answers its selection through a non-const query.
    mutable GUI::Widgets::CTabWidget m_TabWidget;
    CGeneralSettingsPane m_GeneralPane;
    CMIDICCSettingsPane m_InputPane;
    CMIDICCSettingsPane m_OutputPane;
    IMIDICCSettings& m_InputSettings;
    IMIDICCSettings& m_OutputSettings;
    GUI::Widgets::CButton m_OkButton;
    GUI::Widgets::CButton m_CancelButton;
    bool m_bResult = false;
    GUI::TCompletion<bool> m_Done;
    GUI::CPieceTie m_Tie;
};

}  // namespace Tarsk::Audio::Plugin
