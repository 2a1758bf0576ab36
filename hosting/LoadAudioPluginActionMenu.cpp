// The load-plug-in action's menu and what it runs: loading a plug-in of each kind, relocating a missing one,
// presets, copy and paste, renaming and the folder menus.
#include "hosting/LoadAudioPluginAction.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <map>

#include "core/Clipboard.h"
#include "core/FilePath.h"
#include "core/ObjectsFactory.h"
#include "core/ObjectClipboard.h"
#include "core/RefreshTime.h"
#include "core/StringTokenizer.h"
#include "core/ThreadInvoker.h"
#include "datamodel/Action.h"
#include "datamodel/ActionWrapper.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/DynamicPropertyValue.h"
#include "gui/DirectoryMenuBuilder.h"
#include "gui/DropDownDialog.h"
#include "gui/FileDialogs.h"
#include "gui/GUIUtils.h"
#include "gui/Menu.h"
#include "gui/WidgetInterfaces.h"
#include "hosting/FileLoaderSaver.h"
#include "hosting/HostedPluginFailure.h"
#include "hosting/LoadAudioPluginMapping.h"
#include "hosting/ParamsMappingTable.h"
#include "hosting/PluginEditorWindow.h"
#include "hosting/au/AUComponent.h"
#include "hosting/au/AUPluginPropertyValue.h"
#include "hosting/vst/VSTPluginAdapter.h"
#include "hosting/vst/VSTPluginPropertyValue.h"
#include "hosting/vst3/VST3PluginAdapter.h"
#include "hosting/vst3/VST3PluginPropertyValue.h"
#include "plugin/CustomPluginGUI.h"
#include "plugin/GUIConnections.h"
#include "widgets/FineEditDialogs.h"
#include "widgets/GUIActions.h"
#include "widgets/LoadCopyObjectActions.h"
#include "skin-ui/GUISkinWidget.h"

namespace Tarsk::Audio::PluginHost
{

namespace
{

// The texts of each kind of plug-in, in the order of EPluginKind.
struct SLoadPluginKindTexts
{
    const char* menuTitle;
    const char* description;
    const char* patterns;
    const char* shellTitle;
    const char* errorWord;
};

// The arrays are indexed by kind without a bounds check here, so a caller must have checked the
// kind first, as LoadPlugin does. A new kind needs its row at the same position.
constexpr SLoadPluginKindTexts kLoadPluginKinds[] = {
    // Linux VST 2.4 plug-ins are shared objects.
    {"Load VST...", "VST Plug-In", "*.so", "VST Plug-In Shell - Select", "VST plug-in."},
    {"Load VST3...", "VST3 Plug-In", "*.vst3", "VST3 Plug-In Shell - Select", "VST3 plug-in."},
    {"Load AU...", "Audio Unit", "*.component", "AU Plug-In Shell - Select", "Audio Unit plug-in."},
};

constexpr const char* kLoadPluginBitsSuffix = " (64-bit)";
// With fewer than 20 presets the entries sit directly in the Presets menu. From 20 on they go into
// submenus of 20, so 45 presets make three submenus holding 20, 20 and 5.
constexpr int32_t kLoadPluginPresetsPerMenu = 20;
constexpr int32_t kLoadPluginRenameWidth = 120;

// A menu entry that runs a member function of the action.
DataModel::Objects::TActionWrapper<CLoadAudioPluginAction>* MakeLoadPluginEntry(
    CLoadAudioPluginAction* action, void (CLoadAudioPluginAction::*call)(), const char* title, bool enabled = true)
{
    auto* entry = new DataModel::Objects::TActionWrapper<CLoadAudioPluginAction>(action, call);
    entry->GetInfo().SetName(title);
    entry->SetEnabled(enabled);
    return entry;
}

// Shows a file dialog for the parent's window; chosen runs with the path once the user confirms one (never
// after the guard went).
void ShowPluginFileDialog(GUI::Dialogs::CFileDialog& dialog, void* parentWindow, GUI::CCompletionGuard& guard,
                          std::function<void(const std::string&)> chosen)
{
    // The callback holds its own copy of chosen, since it can run after this function has
    // returned. A null path means that no file was picked, and chosen is then not called.
    dialog.Show(parentWindow, GUI::TCompletion<const char*>(guard, [chosen](const char* path) {
                    if (path)
                        chosen(path);
                }));
}

// A preset file dialog that starts at the last preset file while it exists, else in the plug-in's folder.
void ShowPresetFileDialog(GUI::Dialogs::CFileDialog& dialog, void* parentWindow, const char* title,
                          const std::string& lastPath, const char* defaultFolder, const char* patterns,
                          GUI::CCompletionGuard& guard, std::function<void(const std::string&)> chosen)
{
    dialog.SetTitle(title);
    // Loading and saving both pass m_lastPresetPath here. It is empty until a preset file has been
    // picked, and the file may have been deleted or never written since, so both cases fall back
    // to the plug-in's folder.
    if (!lastPath.empty() && System::PathExists(lastPath.c_str()))
        dialog.SetDefaultFilePath(lastPath.c_str());
    else
        dialog.SetDefaultFolder(defaultFolder);
    dialog.SetFileTypes("", patterns);
    ShowPluginFileDialog(dialog, parentWindow, guard, std::move(chosen));
}

}  // namespace

// What one plug-in file offers, gathered by LoadPluginFile. The names run parallel to one of the
// other three lists, the one of the file's kind, while the other two stay empty. An index picked
// by name is therefore valid in that list too, as long as both are filled together.
struct CLoadAudioPluginAction::SPluginEntries
{
    std::vector<std::string> names;
    std::vector<int32_t> vstIds;
    VST3Host::VST3ClassList vst3Classes;
    std::vector<AUHost::AUComponentEntry> auEntries;
};

// BuildMenu asks this before it adds a load entry, so a kind that the platform lacks never gets
// into the menu. A number outside the known kinds gives false.
bool CLoadAudioPluginAction::IsKindAvailable(int32_t kind)
{
#if defined(__APPLE__)
    return kind >= kVST && kind <= kAU;
#else
    // Audio Units exist only on macOS.
    return kind == kVST || kind == kVST3;
#endif
}

// True when the property feeds a numbered input of the processing. BuildMenu adds a disabled note
// to the menu when this is false, but still offers the load entries.
bool CLoadAudioPluginAction::IsInAudioPath() const
{
    // The plug-in publishes its processing's custom-property inputs ("dsp.input_property<n>") as timer
    // proxies; a property that a skin or a model declares is no input of anything.
    return m_property && m_pluginInputIndex >= 0 && dynamic_cast<const Core::IRefreshTime*>(m_property);
}

// The folder where the VST file dialogs start. A user path counts only when the string exists and
// is not empty; a missing string, a null value and "" all lead to the adapter's default folder.
std::string CLoadAudioPluginAction::GetVSTFolder() const
{
    const char* folder = m_vstPathString ? m_vstPathString->GetValue() : nullptr;
    if (folder && *folder)
        return folder;
    return VSTHost::CVSTPluginAdapter::GetDefaultPluginsFolder();
}

// First of three steps: this picks a file, LoadPluginFile finds out what is in it, and
// LoadPluginEntry loads one entry and puts it in the slot. The present plug-in stays untouched
// until that last step has succeeded, so the user can cancel at any dialog.
void CLoadAudioPluginAction::LoadPlugin(int32_t kind)
{
    // The range check has to come before the table below is indexed with the kind.
    if (kind < kVST || kind > kAU || !m_property)
        return;
    const SLoadPluginKindTexts& texts = kLoadPluginKinds[kind];
    const std::string description = std::string(texts.description) + kLoadPluginBitsSuffix;
    GUI::Dialogs::CFileOpenDialog dialog;
    dialog.SetTitle(("Open " + description).c_str());
    dialog.SetFileTypes(description.c_str(), texts.patterns);
    if (kind == kVST)
        dialog.SetDefaultFolder(GetVSTFolder().c_str());
    else if (kind == kVST3)
    {
        dialog.SetDefaultFolder(VST3Host::GetSystemPluginsFolder());
        // A ".vst3" bundle is one item to choose.
        dialog.SetOpenBundles(false);
    }
    else
        dialog.SetDefaultFolder(AUHost::GetComponentsFolder());
    // The kind is captured by value because the path arrives in a callback. Tying that callback to
    // m_dialogs keeps it from running on an action that is gone.
    ShowPluginFileDialog(dialog, GetParentWindow(), m_dialogs,
                         [this, kind](const std::string& path) { LoadPluginFile(kind, path); });
}

// Lists the entries of a file and decides whether the user must choose. The names drive that
// choice, while the ids, classes or components stored beside them are what LoadPluginEntry loads
// from.
void CLoadAudioPluginAction::LoadPluginFile(int32_t kind, const std::string& path)
{
    const SLoadPluginKindTexts& texts = kLoadPluginKinds[kind];
    // The entries of the file; a shell asks which one.
    auto entries = std::make_shared<SPluginEntries>();
    if (kind == kVST)
    {
        // A file whose plug-in throws while it is listed offers nothing; loading it says why.
        std::vector<VSTHost::ShellPluginEntry> listed;
        // If this step fails, the list stays empty. The code below then passes a choice of -1, and
        // LoadPluginEntry still tries the file, which gives it a value to take an error text from.
        PluginHost::RunHostedStep([&] { listed = VSTHost::CVSTPluginAdapter::ListPlugins(path.c_str()); });
        for (const VSTHost::ShellPluginEntry& entry : listed)
        {
            entries->names.push_back(entry.name.GetCString() ? entry.name.GetCString() : "");
            entries->vstIds.push_back(entry.uniqueID);
        }
    }
    else if (kind == kVST3)
    {
        entries->vst3Classes = VST3Host::CVST3PluginAdapter::ListPlugins(path.c_str());
        for (const VST3Host::VST3ClassEntry& entry : entries->vst3Classes)
            entries->names.push_back(entry.name.GetCString() ? entry.name.GetCString() : "");
    }
    else
    {
        entries->auEntries = AUHost::CAUPluginAdapter::ListComponents(path.c_str());
        for (const AUHost::AUComponentEntry& entry : entries->auEntries)
            entries->names.push_back(entry.name.GetCString() ? entry.name.GetCString() : "");
    }
    // There is nothing to ask with one entry or none, and no view to hold the dialog without a
    // widget. An empty list gives -1 and a single entry gives 0; a shell of five entries with no
    // widget also gives 0, so its first plug-in is loaded.
    if (entries->names.size() <= 1 || !m_widget)
    {
        LoadPluginEntry(kind, path, *entries, entries->names.empty() ? -1 : 0);
        return;
    }
    // The dialog is kept in a member because it has to outlive this call: the answer comes through
    // a completion.
    m_shellDialog = std::make_shared<GUI::Dialogs::CDropDownDialog>();
    m_shellDialog->SetTitle(texts.shellTitle);
    m_shellDialog->SetMessage("Please select the plug-in to insert:");
    for (const std::string& name : entries->names)
        m_shellDialog->AddChoice(name.c_str());
    m_shellDialog->SetVisible(false);
    m_shellDialog->SetHolderView(m_widget->GetNativeHandle());
    m_shellDialog->CreateInNativeWindow(GetParentWindow());
    // The lambda shares ownership of the entries, since the local pointer is gone by the time the
    // user answers. The path and the kind are copied for the same reason.
    m_shellDialog->Show(GUI::TCompletion<GUI::Dialogs::CDropDownDialog::SAnswer>(
        m_dialogs, [this, kind, path, entries](GUI::Dialogs::CDropDownDialog::SAnswer answer) {
            m_shellDialog.reset();
            // Three names accept the indexes 0 to 2. A cancelled dialog or an index without a name
            // loads nothing, and the slot keeps what it had.
            if (answer.confirmed && answer.selectedIndex >= 0 && size_t(answer.selectedIndex) < entries->names.size())
                LoadPluginEntry(kind, path, *entries, answer.selectedIndex);
        }));
}

// Builds a new value of the kind, loads the plug-in into it and only then replaces the slot's
// value. A negative choice means that the file listed nothing. If the load fails, the old plug-in
// with its mappings and custom name stays in place, and the user is told why when there is a
// widget.
void CLoadAudioPluginAction::LoadPluginEntry(int32_t kind, const std::string& path, const SPluginEntries& entries,
                                             int32_t choice)
{
    const SLoadPluginKindTexts& texts = kLoadPluginKinds[kind];
    std::unique_ptr<IAudioPluginPropertyValue> value;
    bool loaded = false;
    if (kind == kVST)
    {
        auto vst = std::make_unique<VSTHost::CVSTPluginPropertyValue>();
        SetupNewValue(*vst);
        // With nothing listed there is no id to name, so 0 is passed. This attempt may still
        // succeed, unlike the VST3 branch, where a missing choice always counts as not loaded.
        loaded = vst->LoadPlugin(path.c_str(), choice < 0 ? 0 : entries.vstIds[size_t(choice)]);
        value = std::move(vst);
    }
    else if (kind == kVST3)
    {
        auto vst3 = std::make_unique<VST3Host::CVST3PluginPropertyValue>();
        SetupNewValue(*vst3);
        loaded = choice >= 0 && vst3->LoadPlugin(path.c_str(), entries.vst3Classes[size_t(choice)].classId);
        // No class was listed, so the load is tried with an empty class id. Its result is dropped
        // on purpose: loaded stays false and the error part below asks this same value for its
        // name and its error.
        if (choice < 0)
            vst3->LoadPlugin(path.c_str(), Steinberg::FUID());
        value = std::move(vst3);
    }
    else
    {
        auto au = std::make_unique<AUHost::CAUPluginPropertyValue>();
        SetupNewValue(*au);
        if (choice >= 0)
            loaded = au->LoadPlugin(entries.auEntries[size_t(choice)].id, entries.auEntries[size_t(choice)].name.GetCString());
        else
        {
            // The file name without folder and extension stands in for the missing component name.
            // "/Library/Synth.v2.component" becomes "Synth.v2.component" and then "Synth.v2". A
            // path without a slash works too, because npos + 1 wraps to 0 and the whole string is
            // taken.
            std::string name = path.substr(path.find_last_of('/') + 1);
            name = name.substr(0, name.find_last_of('.'));
            loaded = au->LoadPlugin(AUHost::AUComponentID(), name.c_str());
        }
        value = std::move(au);
    }

    if (loaded)
    {
        // Must be read before the value changes, because it tells whether the user had the editor
        // open for the old plug-in. Only when it was not shown is the editor, or the load error,
        // brought up explicitly.
        const bool editorShown = m_editorWindow && m_editorWindow->IsVisible();
        // The new plug-in's parameters share nothing with the old one's but their indexes.
        ReleaseOwnMappings();
        SetCustomName("");
        AssignValue(*value);
        if (!editorShown)
            ShowEditorOrLoadError(true);
        return;
    }
    if (m_widget)
    {
        // The name is asked from the value that failed to load, not from the slot, and may be
        // null. The message then shows an empty pair of quotes.
        const char* name = value->GetPluginName();
        // A plug-in refused for what it declares, or because it failed, says so.
        const auto* refused = dynamic_cast<const CAudioPluginPropertyValue*>(value.get());
        // The value's own load error takes precedence, since it is more exact. The general
        // sentence about a compatible 64-bit file is used when the value has no such text or is
        // not of the type that keeps one.
        const std::string reason = refused && !refused->GetLoadError().empty()
                                       ? refused->GetLoadError()
                                       : std::string("Please check that this is a compatible 64-bit ") + texts.errorWord;
        const std::string text = std::string("Could not load \"") + (name ? name : "") + "\"\n\n" + reason;
        GUI::GUIUtils::ShowErrorMessage(GetParentWindow(), text.c_str(), "Error Loading the Plug-In");
    }
}

// Serves a slot that has a value but no running plug-in, as when the file was moved. BuildMenu
// offers the entry under the same conditions: no loaded plug-in, and a VST or VST3 value.
void CLoadAudioPluginAction::RelocatePlugin()
{
    IAudioPluginPropertyValue* current = GetPluginValue();
    if (!current || GetLoadedPlugin())
        return;
    auto* vst = dynamic_cast<VSTHost::CVSTPluginPropertyValue*>(current);
    auto* vst3 = dynamic_cast<VST3Host::CVST3PluginPropertyValue*>(current);
    if (!vst && !vst3)
        return;
    // Relocation is tried on a clone, so a wrong file leaves the slot's own value as it is. The
    // clone is shared because the file dialog and the error box that may follow each need it in a
    // callback.
    std::shared_ptr<DataModel::Objects::IDynamicPropertyValue> copy(current->Clone());
    const char* pluginName = current->GetPluginName();
    const std::string name = std::string(pluginName ? pluginName : "") + kLoadPluginBitsSuffix;
    AskForPluginLocation(copy, name, vst != nullptr);
}

// Asks for the file and, on failure, shows an error whose completion calls this method again with
// the same copy. The loop ends when a file fits or when the user cancels the file dialog, since
// chosen is then not called.
void CLoadAudioPluginAction::AskForPluginLocation(std::shared_ptr<DataModel::Objects::IDynamicPropertyValue> copy,
                                                  const std::string& name, bool isVST)
{
    const SLoadPluginKindTexts& texts = kLoadPluginKinds[isVST ? kVST : kVST3];
    const std::string description = std::string(texts.description) + kLoadPluginBitsSuffix;
    GUI::Dialogs::CFileOpenDialog dialog;
    dialog.SetTitle(("Locate " + name).c_str());
    dialog.SetFileTypes(description.c_str(), texts.patterns);
    // The string that GetVSTFolder returns is a temporary. It lives until the end of this full
    // expression, so its pointer may be passed to the call but must not be kept in a variable of
    // its own.
    dialog.SetDefaultFolder(isVST ? GetVSTFolder().c_str() : VST3Host::GetSystemPluginsFolder());
    dialog.SetOpenBundles(isVST);
    ShowPluginFileDialog(dialog, GetParentWindow(), m_dialogs, [this, copy, name, isVST](const std::string& path) {
        bool relocated = false;
        // The copy's real type decides which relocation runs. If it is neither of the two,
        // relocated stays false and the user gets the error text.
        if (auto* vstCopy = dynamic_cast<VSTHost::CVSTPluginPropertyValue*>(copy.get()))
            relocated = vstCopy->RelocatePlugin(path.c_str());
        else if (auto* vst3Copy = dynamic_cast<VST3Host::CVST3PluginPropertyValue*>(copy.get()))
            relocated = vst3Copy->RelocatePlugin(path.c_str());
        if (relocated)
        {
            const bool editorShown = m_editorWindow && m_editorWindow->IsVisible();
            // Neither the mappings nor the custom name are cleared here, unlike after a fresh
            // load: it is the same plug-in found again, so its parameter indexes still mean the
            // same.
            AssignValue(*copy);
            if (!editorShown)
                ShowEditorOrLoadError(true);
            return;
        }
        const std::string text = "Could not reload \"" + name + "\" from this file.\n\nPlease select a compatible plug-in.";
        // The dialog opens again once the user has read why.
        GUI::GUIUtils::ShowErrorMessage(GetParentWindow(), text.c_str(), "Error Relocating the Plug-In",
                                        GUI::TCompletion<int32_t>(m_dialogs, [this, copy, name, isVST](int32_t) {
                                            AskForPluginLocation(copy, name, isVST);
                                        }));
    });
}

// Empties the slot in the same order as a load fills it: the mapping entries and the custom name
// of the old plug-in go first, then the value. Cut relies on this to take away what Copy has just
// stored.
void CLoadAudioPluginAction::UnloadPlugin()
{
    if (!m_property)
        return;
    ReleaseOwnMappings();
    SetCustomName("");
    DataModel::Objects::CEmptyDynamicPropertyValue empty;
    AssignValue(empty);
}

// Takes the first pattern of a list and strips its "*." prefix, so "*.fxp;*.fxb" gives "fxp".
// Without a semicolon the whole text is the first pattern, a text without the prefix comes back
// unchanged, and null gives an empty string.
std::string CLoadAudioPluginAction::GetDefaultExtension(const char* patterns)
{
    std::string first = patterns ? patterns : "";
    first = first.substr(0, first.find(';'));
    if (first.compare(0, 2, "*.") == 0)
        first = first.substr(2);
    return first;
}

// Lets the user pick a preset file and hands it to the plug-in's own loader. A plug-in without a
// loader has no such entry in the menu, and this method returns early for it as well.
void CLoadAudioPluginAction::LoadPreset()
{
    Plugin::IAudioPlugin* plugin = GetLoadedPlugin();
    System::IFileLoader* loader = plugin ? plugin->GetFileLoader() : nullptr;
    if (!loader)
        return;
    GUI::Dialogs::CFileOpenDialog dialog;
    ShowPresetFileDialog(dialog, GetParentWindow(), "Open Preset File", m_lastPresetPath, loader->GetDefaultFolder(),
                         loader->GetFileFilter(), m_dialogs, [this](const std::string& path) {
                             // The plug-in may have gone while the dialog was up.
                             Plugin::IAudioPlugin* chosenFor = GetLoadedPlugin();
                             // Plug-in and loader are looked up again instead of being captured,
                             // because a pointer taken before the dialog could point to a plug-in
                             // that has since been removed.
                             System::IFileLoader* fileLoader = chosenFor ? chosenFor->GetFileLoader() : nullptr;
                             if (!fileLoader)
                                 return;
                             bool loaded = false;
                             std::string failure;
                             // The plug-in's code runs inside RunHostedStep, which puts what went
                             // wrong into failure. That text is preferred to the loader's own
                             // error, and a general sentence naming the file is the last resort.
                             PluginHost::RunHostedStep([&] { loaded = fileLoader->LoadFile(path.c_str()); },
                                                       &failure);
                             if (!loaded)
                             {
                                 // A file of another plug-in or a damaged one changes nothing; the user learns why.
                                 std::string reason = failure.empty() ? fileLoader->GetLoadError() : failure;
                                 if (reason.empty())
                                     reason = "The preset \"" + path + "\" could not be loaded.";
                                 GUI::GUIUtils::ShowErrorMessage(GetParentWindow(), reason.c_str(), "Preset Not Loaded");
                             }
                             // Remembered after a failed load too, so the next preset dialog
                             // starts at the file the user last picked.
                             m_lastPresetPath = path;
                             // A plug-in that threw while it took the preset is let go.
                             CheckHostedPlugin();
                         });
}

// Mirrors LoadPreset with the plug-in's saver, including the second lookup once the path is known.
void CLoadAudioPluginAction::SavePreset()
{
    Plugin::IAudioPlugin* plugin = GetLoadedPlugin();
    System::IFileSaver* saver = plugin ? plugin->GetFileSaver() : nullptr;
    if (!saver)
        return;
    GUI::Dialogs::CFileSaveDialog dialog;
    // The extension comes from the first pattern of the saver's filter, so a filter of several
    // patterns saves as the first one unless the user types another.
    dialog.SetDefaultExtension(GetDefaultExtension(saver->GetFileFilter()).c_str());
    ShowPresetFileDialog(dialog, GetParentWindow(), "Save Preset File", m_lastPresetPath, saver->GetDefaultFolder(),
                         saver->GetFileFilter(), m_dialogs, [this](const std::string& path) {
                             Plugin::IAudioPlugin* chosenFor = GetLoadedPlugin();
                             System::IFileSaver* fileSaver = chosenFor ? chosenFor->GetFileSaver() : nullptr;
                             if (!fileSaver)
                                 return;
                             bool saved = false;
                             std::string failure;
                             PluginHost::RunHostedStep([&] { saved = fileSaver->SaveFile(path.c_str()); },
                                                       &failure);
                             if (!saved)
                             {
                                 // Nothing was written (an old file stays); the user learns why.
                                 std::string reason = failure.empty() ? fileSaver->GetSaveError() : failure;
                                 if (reason.empty())
                                     reason = "The preset \"" + path + "\" could not be saved.";
                                 GUI::GUIUtils::ShowErrorMessage(GetParentWindow(), reason.c_str(),
                                                                 "Preset Not Saved");
                             }
                             // Stored whether or not the file was written. If it does not exist at
                             // the next dialog, ShowPresetFileDialog starts in the default folder
                             // instead.
                             m_lastPresetPath = path;
                             // Has to stay last: it may let the plug-in go, and fileSaver was
                             // obtained from that plug-in.
                             CheckHostedPlugin();
                         });
}

// The index was fixed when the menu was built, so it is checked against the present plug-in again.
// With five presets 0 to 4 are accepted, and any other index is ignored.
void CLoadAudioPluginAction::ApplyPreset(int32_t index)
{
    Plugin::IAudioPlugin* plugin = GetLoadedPlugin();
    if (plugin && index >= 0 && index < plugin->GetPresets().GetCount())
        plugin->GetPresets().Get(index).Load();
}

// Puts up to three things on the clipboard: the plug-in value, the custom name and the list of
// mapped parameters. Paste takes the first two, and PasteWithMap also reads the third.
void CLoadAudioPluginAction::Copy()
{
    IAudioPluginPropertyValue* value = GetPluginValue();
    if (!value)
        return;
    System::IClipboard& clipboard = System::CClipboard::GetInstance();
    Serialization::CObjectClipboard objects(clipboard);
    objects.CopyTypedObject(*value, IAudioPluginPropertyValue::kTypeId, nullptr);
    const char* customName = m_customNameString ? m_customNameString->GetValue() : nullptr;
    // The terminating zero is stored with the text, so "Lead" takes five bytes, and Paste cuts at
    // that zero. An empty name is left out, which Paste treats as no custom name.
    if (customName && *customName)
        clipboard.SetData(customName, std::strlen(customName) + 1, kPluginNameFormat);
    if (const CParamsMappingTable* table = GetMappingTable())
    {
        // The hosted parameters of this plug-in input, in table order.
        std::list<int32_t> mapped;
        // Only entries of this input count, since the table is shared with other inputs. For input
        // 2 the entries (2,5), free, (0,1), (2,3) give the list 5, 3. The slots themselves are not
        // stored, so a paste hands out slots anew.
        for (const CParamsMappingTable::PluginParamIndex& entry : table->GetEntries())
            if (!entry.IsFree() && entry.pluginPropIndex == m_pluginInputIndex)
                mapped.push_back(entry.paramIndex);
        // A small adapter that lets the clipboard serialize the list. It keeps a reference, so it
        // must not outlive mapped; here it exists just for the one CopyObject call.
        class CListWriter : public virtual Serialization::ISerialize
        {
        public:
            explicit CListWriter(const std::list<int32_t>& list) : m_list(list) {}
            bool Serialize(Serialization::IWriteDataStream& stream) const override
            {
                return CParamsMappingTable::WriteParamsList(stream, m_list);
            }

        private:
            const std::list<int32_t>& m_list;
        };
        objects.CopyObject(CListWriter(mapped), CParamsMappingTable::kClipboardListType, nullptr);
    }
}

// Copy must come first. UnloadPlugin replaces the value and clears the custom name and the
// mappings, which are the things Copy reads.
void CLoadAudioPluginAction::Cut()
{
    Copy();
    UnloadPlugin();
}

// Builds the pasted value completely before it touches the slot. A clipboard of another type, a
// failed creation or unreadable data returns early and leaves the present plug-in with its name
// and mappings.
void CLoadAudioPluginAction::Paste()
{
    if (!m_property)
        return;
    System::IClipboard& clipboard = System::CClipboard::GetInstance();
    Serialization::CObjectClipboard objects(clipboard);
    if (!objects.CanPasteAs(IAudioPluginPropertyValue::kTypeId, nullptr))
        return;
    std::unique_ptr<IAudioPluginPropertyValue> value(
        static_cast<IAudioPluginPropertyValue*>(objects.CreatePastedObject(IAudioPluginPropertyValue::kTypeId, nullptr)));
    if (!value)
        return;
    // The value is set up before its data is read into it, in the same order as LoadPluginEntry
    // sets up a value before loading.
    SetupNewValue(*value);
    if (!objects.PasteObject(*value, IAudioPluginPropertyValue::kTypeId, nullptr))
        return;
    std::string customName;
    // The name is a separate clipboard item and may be missing. customName then stays empty, which
    // clears the old plug-in's name instead of leaving it on the new one.
    if (std::unique_ptr<Core::IConstBuffer> data{clipboard.GetData(kPluginNameFormat)})
    {
        const char* bytes = static_cast<const char*>(data->GetData());
        const uint64_t size = data->GetSize();
        if (bytes && size > 0)
            customName.assign(bytes, size_t(size));
        customName = customName.c_str();  // up to the terminating zero
    }
    const bool editorShown = m_editorWindow && m_editorWindow->IsVisible();
    // The old mappings go before the new value arrives, since they refer to parameters by index
    // and would otherwise bind unrelated parameters of the pasted plug-in.
    ReleaseOwnMappings();
    SetCustomName(customName.c_str());
    AssignValue(*value);
    if (!editorShown)
        ShowEditorOrLoadError(true);
}

void CLoadAudioPluginAction::SaveAs()
{
    if (m_saveAction)
        m_saveAction->Execute();
}

// Opens a small edit field for the custom name at the place where the menu was last opened, as
// recorded by Execute.
void CLoadAudioPluginAction::Rename()
{
    if (!m_customNameString || !m_widget)
        return;
    // Drops an earlier rename field first, so at most one is open for this action.
    m_renameDialog.reset();
    auto dialog = std::make_unique<DataModel::GUIWidgets::CGUISysStringFineEditDialog>(*m_customNameString);
    dialog->SetEditWidth(kLoadPluginRenameWidth);
    dialog->SetPosition(m_menuPosition);
    if (!dialog->CreateInNativeWindow(GetParentWindow()))
        return;
    dialog->SetVisible(true);
    // Ownership moves to the member only once the field exists in the window. If creation failed
    // above, the local pointer has deleted it and the member is empty.
    m_renameDialog = std::move(dialog);
}

// Runs when the folder menu writes the path of the picked file into m_folderChoice. The load
// itself is left to m_loadAction; this method adds the mapping clean-up and the editor handling
// that the other ways of loading also do.
void CLoadAudioPluginAction::OnFolderSelection()
{
    const char* path = m_folderChoice->GetValue();
    // An empty string is no pick, and without a load action there is nobody to load the file.
    if (!m_loadAction || !path || !*path)
        return;
    const bool editorShown = m_editorWindow && m_editorWindow->IsVisible();
    // The item is remembered to tell afterwards whether the file brought in another plug-in. If
    // m_plugin is still the same, the mappings are kept, since they still belong to it.
    const IAudioPluginPropertyValue::IPluginItem* before = m_plugin;
    // The user picked the file in the folder menu.
    m_loadAction->LoadChosenFile(path);
    // A file that brought another plug-in leaves nothing of the old one's mapping on it.
    if (m_plugin != before)
        ReleaseOwnMappings();
    if (!editorShown)
        ShowEditorOrLoadError(true);
}

// The menu --------------------------------------------------------------------------------------------------

GUI::CPopupMenu* CLoadAudioPluginAction::BuildMenu()
{
    using Self = CLoadAudioPluginAction;
    // Made afresh for each opening, so titles, check marks and enabled states reflect the present
    // moment. The caller takes ownership of the returned menu.
    auto* menu = new GUI::CPopupMenu;
    IAudioPluginPropertyValue* value = GetPluginValue();
    Plugin::IAudioPlugin* plugin = GetLoadedPlugin();
    // A slot can have a value without a running plug-in. It then gets "More Info", perhaps
    // "Relocate..." and a disabled Bypass, while presets, cut, copy and the editor position need
    // the plug-in itself.
    if (value)
    {
        const char* editorTitle = "More Info";
        if (plugin)
        {
            // A parameter that controls the editor is asked first, and the window's own state is
            // used only when there is none. The title names what the click will do, not the
            // present state.
            const bool shown = m_showEditorParam ? m_showEditorParam->GetValue() != 0 : IsEditorVisible();
            editorTitle = shown ? "Hide Editor" : "Show Editor";
        }
        menu->AddActionItem(MakeLoadPluginEntry(this, &Self::ToggleEditor, editorTitle), true, nullptr);
        const bool relocatable = dynamic_cast<VSTHost::CVSTPluginPropertyValue*>(value) ||
                                 dynamic_cast<VST3Host::CVST3PluginPropertyValue*>(value);
        if (!plugin && relocatable)
            menu->AddActionItem(MakeLoadPluginEntry(this, &Self::RelocatePlugin, "Relocate..."), true, nullptr);
        Plugin::IAudioProcessor* processor = plugin ? plugin->GetProcessor() : nullptr;
        const int32_t bypass =
            menu->AddActionItem(MakeLoadPluginEntry(this, &Self::ToggleBypass, "Bypass", plugin != nullptr), true, nullptr);
        menu->SetItemChecked(bypass, processor && processor->IsBypassed());
        if (plugin)
        {
            auto* presetsMenu = new GUI::CMenu("Presets");
            const bool hasLoader = plugin->GetFileLoader() != nullptr;
            const bool hasSaver = plugin->GetFileSaver() != nullptr;
            if (hasLoader)
                presetsMenu->AddActionItem(MakeLoadPluginEntry(this, &Self::LoadPreset, "Load Preset..."), true, nullptr);
            if (hasSaver)
                presetsMenu->AddActionItem(MakeLoadPluginEntry(this, &Self::SavePreset, "Save Preset As..."), true,
                                           nullptr);
            Plugin::IPresets& presets = plugin->GetPresets();
            const int32_t count = presets.GetCount();
            if ((hasLoader || hasSaver) && count > 0)
                presetsMenu->AddSeparator();
            GUI::IMenu* target = presetsMenu;
            for (int32_t i = 0; i < count; ++i)
            {
                const char* name = presets.Get(i).GetName();
                // A new group starts at each multiple of 20 and is named after its first preset.
                // With 45 presets that happens at 0, 20 and 40, and target then makes the
                // following entries land in the newest group.
                if (count >= kLoadPluginPresetsPerMenu && i % kLoadPluginPresetsPerMenu == 0)
                {
                    auto* group = new GUI::CMenu((std::string(name ? name : "") + " ...").c_str());
                    presetsMenu->AddSubMenu(group, true);
                    target = group;
                }
                // The preset's index is bound into the command, as one method serves all the
                // entries.
                auto* entry = new DataModel::Objects::CAction(
                    new Core::TArgCommandWrapper<Core::TArgCommand<Self, int32_t>>(
                        Core::TArgCommand<Self, int32_t>(this, &Self::ApplyPreset), i),
                    true);
                entry->GetInfo().SetName(name ? name : "");
                target->AddActionItem(entry, true, nullptr);
            }
            const int32_t presetsIndex = menu->AddSubMenu(presetsMenu, true);
            menu->SetItemEnabled(presetsIndex, count > 0 || hasLoader || hasSaver);
            menu->AddActionItem(MakeLoadPluginEntry(this, &Self::Cut, "Cut"), true, nullptr);
            menu->AddActionItem(MakeLoadPluginEntry(this, &Self::Copy, "Copy"), true, nullptr);
            if (m_saveAction)
                menu->AddActionItem(MakeLoadPluginEntry(this, &Self::SaveAs, "Save As..."), true, nullptr);
            menu->AddActionItem(MakeLoadPluginEntry(this, &Self::CenterEditor, "Center Editor"), true, nullptr);
        }
        menu->AddSeparator();
    }
    if (m_folderMenu && m_folderMenu->GetMenu() && m_folderMenu->GetBuilder())
    {
        // The folder menu is filled again at each opening. It is m_folderMenu's own menu rather
        // than one made here, and it is passed with false where the submenus made here are passed
        // with true.
        m_folderMenu->GetBuilder()->Build();
        menu->AddSubMenu(m_folderMenu->GetMenu(), false);
    }
    if (!IsInAudioPath())
        menu->SetItemEnabled(menu->AddItem(kNotInAudioPathNote, nullptr), false);
    // Relies on the kinds being consecutive numbers from kVST to kAU, which also makes each one
    // the index of its title.
    for (int32_t kind = kVST; kind <= kAU; ++kind)
    {
        if (!IsKindAvailable(kind))
            continue;
        auto* entry = new DataModel::Objects::CAction(
            new Core::TArgCommandWrapper<Core::TArgCommand<Self, int32_t>>(
                Core::TArgCommand<Self, int32_t>(this, &Self::LoadPlugin), kind),
            true);
        entry->GetInfo().SetName(kLoadPluginKinds[kind].menuTitle);
        menu->AddActionItem(entry, true, nullptr);
    }
    Serialization::CObjectClipboard objects(System::CClipboard::GetInstance());
    const bool canPaste = objects.CanPasteAs(IAudioPluginPropertyValue::kTypeId, nullptr);
    menu->AddActionItem(MakeLoadPluginEntry(this, &Self::Paste, "Paste", canPaste), true, nullptr);
    if (!m_attributes.paramMappingPropertyId.empty())
    {
        // The mapped list alone is not enough: it holds bare parameter indexes, which mean
        // something only together with the plug-in they were copied from.
        const bool canPasteMap = canPaste && objects.CanPaste(CParamsMappingTable::kClipboardListType, nullptr);
        menu->AddActionItem(MakeLoadPluginEntry(this, &Self::PasteWithMap, "Paste with Map", canPasteMap), true,
                            nullptr);
    }
    if (value)
        menu->AddActionItem(MakeLoadPluginEntry(this, &Self::UnloadPlugin, kNoPluginName), true, nullptr);
    menu->AddSeparator();
    // Mapping entries and MIDI routes name the plug-in by its input index, so without one neither
    // menu has anything to refer to.
    if (plugin && m_pluginInputIndex >= 0)
    {
        // BuildParamsMapMenu sets this flag while it builds, so the check mark can only be set
        // after that call. The two MIDI menus below report their state in the same way.
        bool anyMapped = false;
        Plugin::IAudioProcessor* processor = plugin->GetProcessor();
        const bool hasParams = processor && !GetOfferedParams().empty();
        const int32_t paramsMap = menu->AddSubMenu(BuildParamsMapMenu(anyMapped), true);
        menu->SetItemEnabled(paramsMap, hasParams);
        menu->SetItemChecked(paramsMap, anyMapped);
        if (m_routingProperty)
        {
            bool inputRouted = false;
            bool outputRouted = false;
            const int32_t input = menu->AddSubMenu(BuildMIDIInputMenu(inputRouted), true);
            menu->SetItemChecked(input, inputRouted);
            const int32_t output = menu->AddSubMenu(BuildMIDIOutputMenu(outputRouted), true);
            menu->SetItemChecked(output, outputRouted);
        }
    }
    if (plugin)
    {
        menu->AddActionItem(MakeLoadPluginEntry(this, &Self::EditAudioIO, "Audio I/O..."), true, nullptr);
        menu->AddSeparator();
    }
    if (plugin && m_customNameString && m_nameString)
        menu->AddActionItem(MakeLoadPluginEntry(this, &Self::Rename, "Rename..."), true, nullptr);
    const int32_t undo =
        menu->AddActionItem(MakeLoadPluginEntry(this, &Self::ToggleUndoTracking, "Track Undo"), true, nullptr);
    menu->SetItemChecked(undo, m_undoTracking);
    return menu;
}

// Opens the menu without waiting for a pick. Each entry runs its own command, and the completion
// then calls EndMenu. The order before that matters: failed plug-ins are let go, the previous menu
// is cleaned up, and only then is the new one built.
void CLoadAudioPluginAction::Execute()
{
    if (!m_widget)
        return;
    // The menu is shown to the user as a box is: only for a click or a key press on the skin's control.
    if (!TakeUserGesture("Plug-in menu"))
        return;
    // A plug-in refused since the last look is let go first: the menu is that of a failed slot.
    CheckHostedPlugin();
    // Takes the folder listener of an earlier menu off before one is added below, so that a single
    // pick does not call OnFolderSelection twice.
    EndMenu();
    m_openMenu = std::shared_ptr<GUI::CPopupMenu>(BuildMenu());
    AppEngine::CDirectoryMenuBuilder* builder = m_folderMenu ? m_folderMenu->GetBuilder() : nullptr;
    if (builder)
    {
        // Cleared before the listener is added, so the clearing itself does not count as a pick.
        // It also makes picking the same file as last time a change of value again.
        m_folderChoice->SetValue("");
        builder->SetPathString(m_folderChoice.get());
        m_folderChoice->GetValueChangedEventProvider()->AddListener(m_folderSelectionListener);
        m_folderListening = true;
    }
    // Kept in a member because Rename places its edit field at the same spot.
    m_menuPosition = GUI::GUIUtils::GetMouseScreenPosition();
    // The menu stays the action's while it is up; what a pick runs comes first, the clean-up after.
    m_openMenu->TrackPopup(m_widget, m_menuPosition, GUI::TCompletion<int32_t>(m_dialogs, [this](int32_t) { EndMenu(); }));
}

// Undoes what Execute set up for the folder menu and lets go of the menu. It runs before each new
// menu and after each closed one, and the listening flag makes a second call in a row skip the
// listener part.
void CLoadAudioPluginAction::EndMenu()
{
    if (m_folderListening)
    {
        m_folderListening = false;
        m_folderChoice->GetValueChangedEventProvider()->RemoveAllListeners(&m_folderSelectionListener);
        // The builder must stop writing into m_folderChoice once nobody here listens to it.
        if (AppEngine::CDirectoryMenuBuilder* builder = m_folderMenu ? m_folderMenu->GetBuilder() : nullptr)
            builder->SetPathString(nullptr);
    }
    // A menu that is still on the screen is not destroyed here.
    if (m_openMenu && !m_openMenu->IsShown())
        m_openMenu.reset();
}

}  // namespace Tarsk::Audio::PluginHost
