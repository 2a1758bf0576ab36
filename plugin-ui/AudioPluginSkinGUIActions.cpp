// The editor's built-in actions: the commands skins and menus run, with their enabled rules.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/HistoryManager.h"
#include "datamodel/ActionWrapper.h"
#include "plugin-ui/AudioPluginSkinGUI.h"

namespace Tarsk::Audio::Plugin
{

namespace
{
// Runs on the caller's thread.
using CEditorAction = DataModel::Objects::TActionWrapper<CAudioPluginSkinGUI>;
// Queued on the host view's thread: the menus, the about box and the history, which a skin button may ask
// for from inside its own mouse handling or from a script.
using CPostedEditorAction = DataModel::Objects::TConstAsyncActionWrapper<CAudioPluginSkinGUI>;
}  // namespace

struct CAudioPluginSkinGUI::SActions
{
    // Identifier and action, in publication order; identifiers of actions no skin sees start with '#'.
    std::vector<std::pair<std::string, std::unique_ptr<DataModel::Objects::CActionWrapperBase>>> actions;
};

void CAudioPluginSkinGUI::SActionsDeleter::operator()(SActions* actions) const
{
    delete actions;
}

void CAudioPluginSkinGUI::CreateBuiltInActions()
{
    DestroyBuiltInActions();
    auto actions = std::unique_ptr<SActions, SActionsDeleter>(new SActions);
    auto add = [&actions, this](const char* id, const char* label, CEditorAction::TExecuteFunction run,
                                CEditorAction::TEnabledGetter enabled = nullptr) {
        actions->actions.emplace_back(id, std::make_unique<CEditorAction>(this, run, enabled, nullptr, nullptr, label));
    };
    auto post = [&actions, this](const char* id, const char* label, CPostedEditorAction::TExecuteFunction run,
                                 CPostedEditorAction::TEnabledGetter enabled = nullptr,
                                 CPostedEditorAction::TEnabledEventGetter enabledEvent = nullptr)
    {
        auto action =
            std::make_unique<CPostedEditorAction>(this, run, nullptr, label, "", enabled, enabledEvent);
        action->SetThreadInvokerGetter(&CAudioPluginSkinGUI::GetThreadInvoker);
        actions->actions.emplace_back(id, std::move(action));
    };
    post("OpenMenu", "", &CAudioPluginSkinGUI::OpenMenu);
    post("OpenPresetsMenu", "Presets", &CAudioPluginSkinGUI::OpenPresetsMenu);
    post("DisplayAbout", "About", &CAudioPluginSkinGUI::ShowAbout);
    add("OpenManual", "User Manual", &CAudioPluginSkinGUI::OpenManual);
    add("OpenWebsite", "Check for Updates", &CAudioPluginSkinGUI::OpenWebSite);
    if (m_connections.GetHistory())
    {
        post("Undo", "Undo", &CAudioPluginSkinGUI::RunUndo, &CAudioPluginSkinGUI::CanRunUndo,
             &CAudioPluginSkinGUI::GetUndoStateChangedEvent);
        post("Redo", "Redo", &CAudioPluginSkinGUI::RunRedo, &CAudioPluginSkinGUI::CanRunRedo,
             &CAudioPluginSkinGUI::GetRedoStateChangedEvent);
    }
    if (m_connections.GetPresetsManager())
    {
        add("LoadPreset", "Load...", &CAudioPluginSkinGUI::LoadPresetFile);
        add("SavePreset", "Save As...", &CAudioPluginSkinGUI::SavePresetAs, &CAudioPluginSkinGUI::CanSavePresetAs);
        add("SaveCurrentPreset", "Save", &CAudioPluginSkinGUI::SaveCurrentPreset,
            &CAudioPluginSkinGUI::CanSaveCurrentPreset);
        add("SaveAsDefaultPreset", "Save As User Default", &CAudioPluginSkinGUI::SaveAsUserDefault,
            &CAudioPluginSkinGUI::CanSavePresetAs);
        // After the button's own gesture: a preset loaded inside it would count as the user's edit.
        post("NextPreset", "Next Preset", &CAudioPluginSkinGUI::NextPreset);
        post("PreviousPreset", "Previous Preset", &CAudioPluginSkinGUI::PreviousPreset);
    }
    add("ResetPresetMIDISettings", "", &CAudioPluginSkinGUI::ResetPresetMIDISettings);
    add("#ClearUserDefault", "Clear User Default", &CAudioPluginSkinGUI::ClearUserDefault);
    add("#OpenLegalInformation", "Legal Information", &CAudioPluginSkinGUI::OpenLegalInformation);
    add("#CopyPreset", "Copy", &CAudioPluginSkinGUI::CopyPreset);
    add("#PastePreset", "Paste", &CAudioPluginSkinGUI::PastePreset, &CAudioPluginSkinGUI::CanPastePreset);
    for (auto& [id, action] : actions->actions)
        if (id[0] != '#')
            SetSkinAction(id.c_str(), action.get());
    m_pActions = std::move(actions);
}

void CAudioPluginSkinGUI::DestroyBuiltInActions()
{
    if (!m_pActions)
        return;
    // Only our own entries go: an action set by someone else under the same identifier stays.
    for (const auto& entry : m_pActions->actions)
    {
        const DataModel::Objects::IConstAction* action = entry.second.get();
        auto it = std::find_if(m_skinActions.begin(), m_skinActions.end(),
                               [action](const auto& skinEntry) { return skinEntry.second == action; });
        if (it != m_skinActions.end())
            m_skinActions.erase(it);
    }
    m_pActions.reset();
}

DataModel::Objects::IConstAction* CAudioPluginSkinGUI::GetBuiltInAction(const char* id) const
{
    if (!m_pActions || !id)
        return nullptr;
    for (auto& [name, action] : m_pActions->actions)
        if (name == id || (name[0] == '#' && name.compare(1, std::string::npos, id) == 0))
            return action.get();
    return nullptr;
}

void CAudioPluginSkinGUI::NotifyBuiltInActionEnabledChanged(const char* id)
{
    if (!m_pActions || !id)
        return;
    for (auto& [name, action] : m_pActions->actions)
        if (name == id)
            if (auto* event = dynamic_cast<Core::INotify*>(action->GetEnabledChangedEvent()))
                event->Notify();
}

bool CAudioPluginSkinGUI::CanSavePresetAs() const
{
    return m_connections.GetOptions().serializeState;
}

bool CAudioPluginSkinGUI::CanSaveCurrentPreset() const
{
    return CanSavePresetAs() && !GetSaveablePresetPath().empty();
}

bool CAudioPluginSkinGUI::CanRunUndo() const
{
    const Serialization::IHistoryManager* history = m_connections.GetHistory();
    return history && history->CanUndo();
}

bool CAudioPluginSkinGUI::CanRunRedo() const
{
    const Serialization::IHistoryManager* history = m_connections.GetHistory();
    return history && history->CanRedo();
}

Core::IEventProvider* CAudioPluginSkinGUI::GetUndoStateChangedEvent()
{
    Serialization::IHistoryManager* history = m_connections.GetHistory();
    return history ? &history->GetUndoStateChangedEvent() : nullptr;
}

Core::IEventProvider* CAudioPluginSkinGUI::GetRedoStateChangedEvent()
{
    Serialization::IHistoryManager* history = m_connections.GetHistory();
    return history ? &history->GetRedoStateChangedEvent() : nullptr;
}

void CAudioPluginSkinGUI::RunUndo()
{
    if (Serialization::IHistoryManager* history = m_connections.GetHistory())
        history->Undo();
    AfterHistoryStep();
}

void CAudioPluginSkinGUI::RunRedo()
{
    if (Serialization::IHistoryManager* history = m_connections.GetHistory())
        history->Redo();
    AfterHistoryStep();
}

void CAudioPluginSkinGUI::AfterHistoryStep()
{
    // The step restored its mark with its values (a step that did not change the mark hands none on): values
    // of a step without the mark are those of the loaded preset, and the skin hearing of them later marks
    // nothing.
    if (!m_changedSincePresetLoaded)
        RememberUnchangedValues();
}

}  // namespace Tarsk::Audio::Plugin
