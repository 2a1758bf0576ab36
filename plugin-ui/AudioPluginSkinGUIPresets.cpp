// The editor's preset commands and its presets menu.

#include <functional>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Clipboard.h"
#include "core/FilePath.h"
#include "core/HistoryManager.h"
#include "core/ObjectClipboard.h"
#include "datamodel/PackageInfo.h"
#include "dsp/FilterProductInfo.h"
#include "gui/FileDialogs.h"
#include "gui/GUIUtils.h"
#include "gui/Menu.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin-ui/MenuCommandItems.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/AudioPluginDefaultSettings.h"
#include "plugin/PresetEntry.h"
#include "plugin/PresetsManager.h"
#include "skin-ui/GUISkinWidget.h"

namespace Tarsk::Audio::Plugin
{

namespace
{

// The label shown in the dialogs and the pattern that filters the files. Load and Save As share
// both.
constexpr const char* kPresetFileTypes = "Presets Files (*.preset)";
constexpr const char* kPresetFilePattern = "*.preset";
// One wording for the three commands that write a preset: Save, Save As and Save As User Default.
constexpr const char* kPresetSaveErrorText = "Could not save preset file.";
constexpr const char* kPresetSaveErrorTitle = "Save Preset Error";
// Program change numbers stop at 127: later presets of a bank cannot be reached by a program change.
constexpr int32_t kLastProgramNumber = 127;

// Takes over a new[] text from the presets manager.
std::string TakePresetText(char* text)
{
    // Null gives an empty string. The text must come from new[], because the caller's pointer is
    // freed here and may not be used again.
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

std::string NormalizedPresetPath(const char* path)
{
    // Null counts as an empty path. Paths are compared as text further down, so both sides have to
    // pass through here first.
    System::CFilePath normalized(path ? path : "");
    normalized.Normalize();
    return normalized.GetPath();
}

// True when path lies inside folder (both normalized; the folder itself counts).
bool PresetPathIsInside(const std::string& path, std::string folder)
{
    // An empty folder contains nothing. Without this test back() would be called on an empty
    // string.
    if (folder.empty())
        return false;
    // The slash keeps the match to whole names: for the folder "/p/Factory", the path
    // "/p/Factory/a.preset" is inside and "/p/Factory2/a.preset" is not. The second comparison
    // below covers the folder itself, given without a slash.
    if (folder.back() != '/')
        folder += '/';
    return path.compare(0, folder.size(), folder) == 0 || path + "/" == folder;
}

// One more entry of the presets menu (a preset or a folder), or the listing is cut: left goes to -1 then.
bool TakeListedItem(int32_t& left)
{
    // Zero still means that everything fitted; only asking for one more gives -1. With a limit of
    // 2, two entries leave 0 and the menu is complete, while a third turns it to -1 and is
    // refused.
    if (left <= 0)
    {
        left = -1;
        return false;
    }
    --left;
    return true;
}

// Shows a file dialog for the window; chosen runs with the path when the user confirms one (never after the
// guard cancelled).
void ShowPresetFileDialog(GUI::Dialogs::CFileDialog& dialog, void* parent, GUI::CCompletionGuard& guard,
                          std::function<void(const std::string&)> chosen)
{
    // A null or empty path means that no file was picked, and chosen is then not called.
    dialog.Show(parent, GUI::TCompletion<const char*>(guard, [chosen](const char* path) {
                    if (path != nullptr && *path != '\0')
                        chosen(path);
                }));
}

}  // namespace

void CAudioPluginSkinGUI::ClearPresetChangedFlag()
{
    // The flag is kept elsewhere and reached through an optional hook; without one this does
    // nothing.
    if (m_menuHooks.clearChangedFlag)
        m_menuHooks.clearChangedFlag();
}

// Records the present state as a step to undo to. Callers do this after the preset has been
// applied, so that the step holds the new settings.
void CAudioPluginSkinGUI::AddPresetHistoryPoint()
{
    // The hook replaces the history manager. Doing both would record the same change twice.
    if (m_menuHooks.addHistoryPoint)
    {
        m_menuHooks.addHistoryPoint();
        return;
    }
    Serialization::IHistoryManager* history = m_connections.GetHistory();
    // While the history is putting back a state, saving would record that restore as a new step.
    if (history && !history->IsRestoring())
        history->SaveState();
}

void CAudioPluginSkinGUI::ShowPresetError(const char* text, const char* title) const
{
    // The message belongs to the skin's window, or to none when no skin is shown.
    GUI::GUIUtils::ShowErrorMessage(m_skin ? m_skin->GetNativeHandle() : nullptr, text, title);
}

// Gives the file that Save may write to. The result is empty when there is no manager, when the
// current preset has no file, or when the file lies in the factory folder. The menu greys out Save
// on an empty result, and the dialogs then propose a name in the user folder.
std::string CAudioPluginSkinGUI::GetSaveablePresetPath() const
{
    IPresetsManager* presets = m_connections.GetPresetsManager();
    if (!presets)
        return std::string();
    const std::string path = NormalizedPresetPath(TakePresetText(presets->GetCurrentPresetPath()).c_str());
    if (path.empty())
        return path;
    // Without data paths there is no factory folder to compare with, and the path is returned as
    // it is.
    if (const IAudioPluginDataPath* paths = m_connections.GetDataPaths())
        if (PresetPathIsInside(path, NormalizedPresetPath(paths->GetFactoryPresetsFolder())))
            return std::string();
    return path;
}

// Copying, pasting and the test for pasting all use this text, so a preset is only accepted where
// the same text is built. Package details come first and product details second; with neither it
// is just "Preset_".
std::string CAudioPluginSkinGUI::GetPresetClipboardType() const
{
    std::string type = "Preset_";
    if (const IPackageInfo* package = m_connections.GetPackageInfo())
    {
        type += package->GetCompanyName();
        type += "_";
        type += package->GetPackageName();
        type += "_";
        type += package->GetPackageSubFolder();
    }
    else if (const DSP::IConstFilterProductInfo* product = m_connections.GetProductInfo())
    {
        const char* vendor = product->GetVendor();
        const char* shortName = product->GetShortName();
        // A missing short name falls back to the full name. With vendor "V" and short name "S" the
        // type is "Preset_V_S_".
        if (shortName == nullptr || *shortName == '\0')
            shortName = product->GetName();
        type += vendor ? vendor : "";
        type += "_";
        type += shortName ? shortName : "";
        type += "_";
    }
    return type;
}

// Asks for a file and loads it once the user has confirmed. The dialog starts at the current
// preset's own file if that can be saved to, otherwise in the user presets folder.
void CAudioPluginSkinGUI::LoadPresetFile()
{
    IPresetsManager* presets = m_connections.GetPresetsManager();
    if (!presets)
        return;
    GUI::Dialogs::CFileOpenDialog dialog;
    dialog.SetTitle("Load Preset");
    if (const IAudioPluginDataPath* paths = m_connections.GetDataPaths())
    {
        std::string initial = GetSaveablePresetPath();
        if (initial.empty())
        {
            System::CFilePath folder(paths->GetUserPresetsFolder());
            folder.AppendComponent("Preset File");
            initial = folder.GetPath();
        }
        dialog.SetDefaultFilePath(initial.c_str());
    }
    dialog.SetFileTypes(kPresetFileTypes, kPresetFilePattern);
    // The path arrives through a completion tied to m_pieces, so it is not delivered once that
    // guard has cancelled. The manager is fetched again inside because the earlier pointer is not
    // carried along.
    ShowPresetFileDialog(dialog, m_skin ? m_skin->GetNativeHandle() : nullptr, m_pieces, [this](const std::string& path) {
        IPresetsManager* manager = m_connections.GetPresetsManager();
        if (!manager)
            return;
        // A refused file leaves the preset as it was: its changes stay marked as unsaved.
        std::string refusal;
        if (!manager->LoadPresetFile(path.c_str(), refusal))
        {
            // A file refused before it was read (too large, not a regular file) says why.
            const std::string text =
                refusal.empty() ? std::string("Could not load preset file. Invalid preset file.")
                                : "Could not load preset file. " + refusal + ".";
            ShowPresetError(text.c_str(), "Load Preset Error");
            return;
        }
        // This is reached only after a successful load. The settings now match a file, so the mark
        // goes before the history step is taken.
        ClearPresetChangedFlag();
        AddPresetHistoryPoint();
    });
}

// Writes over the current preset's own file without asking. The menu entry is already disabled
// when there is no such file, but the test is repeated here for other callers.
void CAudioPluginSkinGUI::SaveCurrentPreset()
{
    IPresetsManager* presets = m_connections.GetPresetsManager();
    const std::string path = GetSaveablePresetPath();
    if (!presets || path.empty())
        return;
    // The flag is cleared only once the file is written, so that a failed save keeps the changes marked.
    if (!presets->SavePresetFile(path.c_str()))
    {
        ShowPresetError(kPresetSaveErrorText, kPresetSaveErrorTitle);
        return;
    }
    ClearPresetChangedFlag();
}

// Asks for a name and writes the preset there. A preset without a saveable file, such as a factory
// one, is proposed under its current name in the user presets folder.
void CAudioPluginSkinGUI::SavePresetAs()
{
    IPresetsManager* presets = m_connections.GetPresetsManager();
    if (!presets)
        return;
    GUI::Dialogs::CFileSaveDialog dialog;
    dialog.SetTitle("Save Preset As");
    std::string initial = GetSaveablePresetPath();
    if (initial.empty())
    {
        if (const IAudioPluginDataPath* paths = m_connections.GetDataPaths())
        {
            System::CFilePath proposed(paths->GetUserPresetsFolder());
            proposed.AppendComponent(TakePresetText(presets->GetCurrentPresetName()).c_str());
            initial = proposed.GetPath();
        }
    }
    // With no saveable path and no data paths there is nothing to propose, and the dialog keeps
    // its own starting point.
    if (!initial.empty())
        dialog.SetDefaultFilePath(initial.c_str());
    dialog.SetFileTypes(kPresetFileTypes, kPresetFilePattern);
    dialog.SetDefaultExtension("preset");
    ShowPresetFileDialog(dialog, m_skin ? m_skin->GetNativeHandle() : nullptr, m_pieces, [this](const std::string& path) {
        IPresetsManager* manager = m_connections.GetPresetsManager();
        if (!manager)
            return;
        // On failure both the unsaved mark and the history stay as they were.
        if (!manager->SavePresetFile(path.c_str()))
        {
            ShowPresetError(kPresetSaveErrorText, kPresetSaveErrorTitle);
            return;
        }
        ClearPresetChangedFlag();
        AddPresetHistoryPoint();
    });
}

// Follows the same order as the other saves: write first, then clear the mark and add a history
// step only if that worked.
void CAudioPluginSkinGUI::SaveAsUserDefault()
{
    IPresetsManager* presets = m_connections.GetPresetsManager();
    if (!presets)
        return;
    if (!presets->SaveAsUserDefault())
    {
        ShowPresetError(kPresetSaveErrorText, kPresetSaveErrorTitle);
        return;
    }
    ClearPresetChangedFlag();
    AddPresetHistoryPoint();
}

// Leaves the current settings alone, so neither the changed mark nor the history is touched.
void CAudioPluginSkinGUI::ClearUserDefault()
{
    if (IPresetsManager* presets = m_connections.GetPresetsManager())
        presets->ClearUserDefault();
}

// Stepping to another preset replaces the settings, so the mark is cleared afterwards and the
// result becomes a history step. Changes not yet saved are not asked about.
void CAudioPluginSkinGUI::NextPreset()
{
    IPresetsManager* presets = m_connections.GetPresetsManager();
    if (!presets)
        return;
    presets->NextPreset();
    ClearPresetChangedFlag();
    AddPresetHistoryPoint();
}

// The same sequence as NextPreset, in the other direction.
void CAudioPluginSkinGUI::PreviousPreset()
{
    IPresetsManager* presets = m_connections.GetPresetsManager();
    if (!presets)
        return;
    presets->PreviousPreset();
    ClearPresetChangedFlag();
    AddPresetHistoryPoint();
}

// Puts the whole applicative state on the clipboard under the preset type.
void CAudioPluginSkinGUI::CopyPreset()
{
    Serialization::ISerializable* state = m_connections.GetApplicativeState();
    if (!state)
        return;
    Serialization::CObjectClipboard clipboard(System::CClipboard::GetInstance());
    const std::string type = GetPresetClipboardType();
    // If clearing fails, the copy is not tried; either failure gives the same message.
    if (!clipboard.Clear() || !clipboard.CopyObject(*state, type.c_str(), nullptr))
        ShowPresetError("Failed to copy preset to clipboard.", "Copy Preset Error");
}

// Reads the state back from the clipboard. A failed paste adds no history step. A successful one
// does, but does not clear the changed mark, since no preset file was read or written.
void CAudioPluginSkinGUI::PastePreset()
{
    Serialization::ISerializable* state = m_connections.GetApplicativeState();
    if (!state)
        return;
    Serialization::CObjectClipboard clipboard(System::CClipboard::GetInstance());
    const std::string type = GetPresetClipboardType();
    if (!clipboard.PasteObject(*state, type.c_str(), nullptr))
    {
        ShowPresetError("Could not paste preset from clipboard.", "Paste Preset Error");
        return;
    }
    AddPresetHistoryPoint();
}

// Tells the menu whether to enable Paste, using the same type text that PastePreset will ask for.
bool CAudioPluginSkinGUI::CanPastePreset() const
{
    if (!m_connections.GetApplicativeState())
        return false;
    Serialization::CObjectClipboard clipboard(System::CClipboard::GetInstance());
    return clipboard.CanPaste(GetPresetClipboardType().c_str(), nullptr);
}

// Runs when a preset is picked in the menu. The load comes first, so that the history step holds
// the new preset.
void CAudioPluginSkinGUI::ApplyPreset(IPreset& preset)
{
    preset.Load();
    ClearPresetChangedFlag();
    AddPresetHistoryPoint();
}

// The menu passes -1 for disabled, 0 for all channels and 1 to 16 for a single one. The choice is
// saved at once.
void CAudioPluginSkinGUI::SetProgramChangeChannel(int32_t channel)
{
    IAudioPluginDefaultSettings* settings = m_connections.GetGlobalSettings();
    if (!settings)
        return;
    settings->SetProgramChangeChannel(channel);
    settings->Save();
}

// Adds one folder as a submenu and returns how many presets were placed under it. A bank of -1
// means no numbering; otherwise bank 2 puts "002 - " before the folder's name. The offset belongs
// to the caller and runs on through nested folders.
int32_t CAudioPluginSkinGUI::FillFolderSubMenu(GUI::IMenu& menu, const Containers::IFolder<int>& folder,
                                               Containers::IVector<IPreset>& list, int32_t bank, int32_t& offset,
                                               const std::shared_ptr<const void>& keepAlive)
{
    std::string title;
    if (bank != -1)
    {
        char number[32];
        std::snprintf(number, sizeof(number), "%.3d - ", bank);
        title = number;
    }
    title += folder.GetName();
    // A folder uses up one entry of the limit itself. This is checked before the submenu is made,
    // so a cut listing leaves no empty submenu behind.
    if (!TakeListedItem(m_menuItemsLeft))
        return 0;
    auto* submenu = new GUI::CMenu(title.c_str());
    menu.AddSubMenu(submenu, true);
    // A folder that holds only empty folders still counts as filled and lists them. "(None)"
    // appears only when there is nothing at all inside.
    if (folder.GetSubFolders().GetCount() > 0 || folder.GetItems().GetCount() > 0)
        return FillFolderContent(*submenu, folder, list, bank, offset, false, keepAlive);
    const int32_t none = submenu->AddItem("(None)", nullptr);
    submenu->SetItemEnabled(none, false);
    return 0;
}

// Lists the subfolders first, then the folder's own presets, and returns the number of presets
// placed. Numbers follow this order: in a bank 0 with one subfolder of 3 presets, these are
// 000/000 to 000/002 and the first loose preset is 000/003.
int32_t CAudioPluginSkinGUI::FillFolderContent(GUI::IMenu& menu, const Containers::IFolder<int>& folder,
                                               Containers::IVector<IPreset>& list, int32_t bank, int32_t& offset,
                                               bool topLevel, const std::shared_ptr<const void>& keepAlive)
{
    int32_t placed = 0;
    const Containers::IConstVector<Containers::IFolder<int>>& subFolders = folder.GetSubFolders();
    // The test lets a count of 0 through, so that the next entry can turn it to -1 and show that
    // something was left out.
    for (int32_t i = 0; i < subFolders.GetCount() && m_menuItemsLeft >= 0; ++i)
    {
        placed += FillFolderSubMenu(menu, subFolders.Get(i), list, bank, offset, keepAlive);
        // Each top-level folder is a bank of its own; the presets lying beside them form the next one.
        if (topLevel && bank != -1)
        {
            // An empty folder takes a bank number too. With user folders A and B starting at bank
            // 1, A is 1, B is 2 and the loose presets are bank 3, each counting from 0. The bank
            // is passed by value, so only this level sees the increase.
            ++bank;
            offset = 0;
        }
    }
    const Containers::IConstVector<int>& items = folder.GetItems();
    for (int32_t i = 0; i < items.GetCount() && m_menuItemsLeft >= 0; ++i)
    {
        // Folders hold positions in the list, not presets. One outside the list is skipped and
        // uses up neither a program number nor an entry of the limit.
        const int32_t index = items.Get(i);
        if (index < 0 || index >= list.GetCount())
            continue;
        if (!TakeListedItem(m_menuItemsLeft))
            break;
        IPreset* preset = &list.Get(index);
        std::string label;
        // Bank 1 and offset 5 give "001/005 - ". From offset 128 on, the preset is listed by name
        // alone.
        if (bank != -1 && offset <= kLastProgramNumber)
        {
            char number[32];
            std::snprintf(number, sizeof(number), "%.3d/%.3d - ", bank, offset);
            label = number;
        }
        label += preset->GetName();
        if (bank != -1)
            ++offset;
        // The entry holds a plain pointer into the list, so it also captures keepAlive, which
        // keeps a user scan alive as long as the entry exists. The factory list passes an empty
        // one.
        const int32_t item =
            AddFunctionMenuItem(menu, label.c_str(), true, [this, preset, keepAlive] { ApplyPreset(*preset); });
        if (IsCurrentPresetEntry(*preset))
            menu.SetItemChecked(item, true);
        ++placed;
    }
    return placed;
}

// Decides which entry gets the tick, from the details FillPresetsMenu stored before listing.
// Entries of another class than CXMLPresetFile are never ticked.
bool CAudioPluginSkinGUI::IsCurrentPresetEntry(const IPreset& preset) const
{
    const auto* file = dynamic_cast<const CXMLPresetFile*>(&preset);
    if (!file)
        return false;
    const SCurrentPreset& current = m_menuCurrentPreset;
    // When the current preset has a path, that alone decides. Both sides are normalized as text,
    // so "/p/a/../x.preset" and "/p/x.preset" are the same file; the disk is not consulted.
    if (!current.path.empty())
        return std::filesystem::path(current.path).lexically_normal() ==
               std::filesystem::path(file->GetPath() ? file->GetPath() : "").lexically_normal();
    // Without a path, index and name must both agree, so a different preset at the same position
    // is not ticked.
    return current.index >= 0 && file->GetIndex() == current.index && current.name == file->GetName();
}

// Builds the whole menu: presets, program change channels, then the file, clipboard and default
// commands. The order matters, because the rescan, the current preset's details and the entry
// limit must be ready before the folder functions read them.
void CAudioPluginSkinGUI::FillPresetsMenu(GUI::IMenu& menu)
{
    IPresetsManager* presets = m_connections.GetPresetsManager();
    if (!presets)
        return;
    IAudioPluginDefaultSettings* settings = m_connections.GetGlobalSettings();
    // Channel 0 stands for all channels and still turns numbering on. Only a negative channel, or
    // no settings, lists the presets without numbers.
    const int32_t channel = settings ? settings->GetProgramChangeChannel() : -1;
    const bool programChange = settings && channel >= 0;

    // The preset folders are scanned again at each opening, before anything is listed, so that files
    // added meanwhile show and "(None)" is not shown beside them.
    presets->RefreshPresetsList();
    // Entries keep the scan they point into alive: a later rescan replaces the user list.
    std::shared_ptr<const void> userScan;
    Containers::IVector<IPreset>* userList = nullptr;
    const Containers::IFolder<int>* userFolder = nullptr;
    // This manager can hand out its user scan as a shared snapshot, which the entries can hold on
    // to. If it has none, the user list stays null and counts as empty.
    if (auto* manager = dynamic_cast<CPresetsManager*>(presets))
    {
        std::shared_ptr<CUserPresets> snapshot = manager->GetUserPresetsSnapshot();
        if (snapshot)
        {
            userList = &snapshot->GetPresets();
            userFolder = &snapshot->GetFolder();
            userScan = snapshot;
        }
    }
    else
    {
        userList = &presets->GetUserPresets();
        userFolder = &presets->GetUserPresetsFolder();
    }
    Containers::IVector<IPreset>& factoryList = presets->GetFactoryPresets();
    const bool noUserPresets = !userList || userList->GetCount() == 0;

    // The current preset's entry gets a tick.
    m_menuCurrentPreset = SCurrentPreset();
    // Copies a text given out by the manager and frees it, with null becoming an empty string.
    auto take = [](char* text) {
        std::string copy = text ? text : "";
        delete[] text;
        return copy;
    };
    m_menuCurrentPreset.name = take(presets->GetCurrentPresetName());
    m_menuCurrentPreset.path = take(presets->GetCurrentPresetPath());
    // Only this class reports an index, which IsCurrentPresetEntry uses when the current preset
    // has no path.
    if (auto* manager = dynamic_cast<CPresetsManager*>(presets))
        m_menuCurrentPreset.index = manager->GetCurrentPresetIndex();

    // However many files the folders hold, the menu lists a bounded number of them.
    m_menuItemsLeft = GUI::kMaxListedItems;
    if (factoryList.GetCount() == 0 && noUserPresets)
    {
        const int32_t none = menu.AddItem("(None)", nullptr);
        menu.SetItemEnabled(none, false);
    }
    if (factoryList.GetCount() > 0)
    {
        // All factory presets form bank 0: they sit in one submenu and share this counter, however
        // deep their folders go.
        int32_t offset = 0;
        FillFolderSubMenu(menu, presets->GetFactoryPresetsFolder(), factoryList, programChange ? 0 : -1, offset,
                          nullptr);
    }
    if (userList && userFolder)
    {
        // User banks start at 1, after the factory bank. The user folder's content goes straight
        // into the menu, without a submenu around it, and each of its top folders is a bank.
        int32_t offset = 0;
        FillFolderContent(menu, *userFolder, *userList, programChange ? 1 : -1, offset, true, userScan);
    }
    // The arrows and program changes still reach every preset; the menu says that it lists only some.
    if (m_menuItemsLeft < 0)
        GUI::AddItemsNotShownItem(menu);
    menu.AddSeparator();

    if (settings)
    {
        auto* channels = new GUI::CMenu("MIDI Program Change");
        // Runs from -1 (disabled) through 0 (all) to 16. Each entry captures its own c by value,
        // because the loop variable is gone by the time it is picked.
        for (int32_t c = -1; c <= 16; ++c)
        {
            char label[32];
            if (c == -1)
                std::snprintf(label, sizeof(label), "Disabled");
            else if (c == 0)
                std::snprintf(label, sizeof(label), "All Channels");
            else
                std::snprintf(label, sizeof(label), "Channel %d", c);
            AddFunctionMenuItem(*channels, label, true, [this, c] { SetProgramChangeChannel(c); });
        }
        // Entries are ticked by position, which is one more than the channel: -1 is at 0, all
        // channels at 1 and channel 16 at 17.
        channels->SetItemChecked(channel + 1, true);
        menu.AddSubMenu(channels, true);
        menu.AddSeparator();
    }

    // These commands read or replace the applicative state, so without one none of them is listed.
    if (m_connections.GetApplicativeState())
    {
        // Commands that write a preset are greyed out when the options do not allow the state to
        // be serialized. Load, Copy and Clear User Default stay enabled.
        const bool serializeState = m_connections.GetOptions().serializeState;
        AddFunctionMenuItem(menu, "Load...", true, [this] { LoadPresetFile(); });
        AddFunctionMenuItem(menu, "Save", serializeState && !GetSaveablePresetPath().empty(),
                            [this] { SaveCurrentPreset(); });
        AddFunctionMenuItem(menu, "Save As...", serializeState, [this] { SavePresetAs(); });
        menu.AddSeparator();
        AddFunctionMenuItem(menu, "Copy", true, [this] { CopyPreset(); });
        // The clipboard is looked at once, while the menu is being filled. If its content changes
        // before the click, PastePreset reports the failure itself.
        AddFunctionMenuItem(menu, "Paste", CanPastePreset(), [this] { PastePreset(); });
        menu.AddSeparator();
        AddFunctionMenuItem(menu, "Save As User Default", serializeState, [this] { SaveAsUserDefault(); });
        AddFunctionMenuItem(menu, "Clear User Default", true, [this] { ClearUserDefault(); });
    }
}

}  // namespace Tarsk::Audio::Plugin
