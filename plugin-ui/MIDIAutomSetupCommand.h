#pragma once
// The per-parameter MIDI and automation menu of the editor: "MIDI Learn", "MIDI Unlearn", "Enable
// Automation", "Control Settings..." and "All Controls Settings...", shown at the mouse over the skin.
// Each use is one gesture of the skin. The learner and the control setup dialog it opens are kept until
// the command goes (with the skin it was made for); while the learner waits, the control the menu was
// opened on wears the learning mark. User-interface thread only.

#include <memory>

#include "core/Capture.h"
#include "core/Command.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/Value.h"
#include "gui/Completion.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin-ui/LearningMark.h"
#include "plugin/MIDICCMessage.h"
#include "plugin/MIDICCSetting.h"
#include "plugin/MIDILearner.h"

namespace Tarsk::GUI
{
class IWidget;
class CPopupMenu;
}

namespace Tarsk::Audio::Plugin
{

class CGUIControlSetupDialog;

class CAudioPluginSkinGUI::CMIDIAutomSetupCommand : public Core::ICommand
{
public:
    // The menu's items, in their order.
    enum EItem : int32_t
    {
        kItemLearn = 0,
        kItemUnlearn = 1,
        kItemAutomation = 2,
        kItemControlSettings = 3,
        kItemAllControlsSettings = 4,
    };
    // Below them, for an input parameter, why "Enable Automation" cannot be changed.
    static constexpr const char* kInputAutomationNote = "Inputs are always automatable by the host";

    // Nothing is owned; everything must outlive the command. The use-default flag may be null. The relay
    // listens to the setting and the flag while the command lives.
    CMIDIAutomSetupCommand(GUI::IWidget& parent, IMIDICCSetting& setting, const IConstMIDICCMessage& lastMessage,
                           const DataModel::IConstCaptureParam& param, Core::ICapture& capture,
                           Core::TIValue<bool>* useDefault, bool isOutput, Core::ICommand& relay,
                           Core::ICommand& allControlsSettings);
    ~CMIDIAutomSetupCommand() override;

    CMIDIAutomSetupCommand(const CMIDIAutomSetupCommand&) = delete;
    CMIDIAutomSetupCommand& operator=(const CMIDIAutomSetupCommand&) = delete;

    // The menu at the mouse position; the chosen item's work follows the pick.
    void Execute() override;
    // What the chosen item does (one gesture of the skin).
    void OnChosen(int32_t item);
    // The menu while it is up; none otherwise.
    GUI::CPopupMenu* GetOpenMenu() const;

    bool IsLearning() const { return m_pLearner != nullptr; }
    // The control the menu was opened on (borrowed; it must outlive the command, as the skin's controls
    // do), which wears the learning mark while learning waits for a controller; none: no mark.
    void SetControl(GUI::ILightWidget* control) { m_pControl = control; }
    const CLearningMark* GetLearningMark() const { return m_pMark.get(); }
    bool IsOutput() const { return m_bIsOutput; }
    // The control setup dialog once "Control Settings..." made it.
    CGUIControlSetupDialog* GetControlSetupDialog() const { return m_pDialog.get(); }

private:
    void StopLearning();
    void ShowControlSettings();
    // A change made in the control setup dialog: the preset no longer follows the default settings.
    void OnDialogChange();
    void ClearUseDefault();

    GUI::IWidget& m_Parent;
    IMIDICCSetting& m_Setting;
    const IConstMIDICCMessage& m_LastMessage;
    const DataModel::IConstCaptureParam& m_Param;
    Core::ICapture& m_Capture;
    Core::TIValue<bool>* m_pUseDefault;
    const bool m_bIsOutput;
    std::unique_ptr<CMIDILearner> m_pLearner;
    GUI::ILightWidget* m_pControl = nullptr;
    std::unique_ptr<CLearningMark> m_pMark;
    std::unique_ptr<CGUIControlSetupDialog> m_pDialog;
    Core::ICommand& m_Relay;
    Core::ICommand& m_AllControlsSettings;
    Core::TCommand<CMIDIAutomSetupCommand> m_DialogListener;
    std::unique_ptr<GUI::CPopupMenu> m_pMenu;
    GUI::CCompletionGuard m_Menus;
};

}  // namespace Tarsk::Audio::Plugin
