// The skin user interface's skin loading with fallbacks, the skin file dialog, the skin folders of the
// "Preset Skin" menu and the skin commands behind it.
#include <cctype>
#include <functional>
#include <memory>

#include "core/Command.h"
#include "core/DirectoryWalker.h"
#include "core/FilePath.h"
#include "core/Lock.h"
#include "datamodel/Action.h"
#include "gui/FileDialogs.h"
#include "gui/GUIUtils.h"
#include "gui/IsolationWidget.h"
#include "gui/Menu.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/AudioPluginDefaultSettings.h"
#include "skin-ui/GUISkinWidget.h"

namespace Tarsk::Audio::Plugin
{

namespace
{
constexpr const char* kSkinLoadFailedText = "Could not load skin. Please choose a valid skin file or cancel.";

// Cuts the name at its last dot and capitalises the first letter: "blue.steel.xml" becomes
// "Blue.steel". A dot in first place does not count, so ".xml" stays whole. Null gives an empty
// name.
std::string SkinDisplayName(const char* entryName)
{
    std::string name = entryName ? entryName : "";
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    // The cast matters: toupper is undefined for negative values, which a plain char can have for
    // non-ASCII letters.
    if (!name.empty())
        name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// Looks at the text from the last dot on and respects case: "a.xml" passes, "a.XML" and
// "a.xml.bak" do not.
bool HasSkinExtension(const char* entryName)
{
    const std::string name = entryName ? entryName : "";
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && name.compare(dot, std::string::npos, ".xml") == 0;
}

// A menu entry's command: selects one skin file.
class CSelectSkinFileCommand : public virtual Core::ICommand
{
public:
    // Keeps a reference to the editor, so the menu that holds this command must not outlive it.
    CSelectSkinFileCommand(CAudioPluginSkinGUI& gui, std::string path) : m_gui(gui), m_path(std::move(path)) {}
    void Execute() override { m_gui.SelectSkinFile(m_path.c_str()); }

private:
    CAudioPluginSkinGUI& m_gui;
    std::string m_path;
};
}  // namespace

void CAudioPluginSkinGUI::ShowBox(const char* text, const char* title, bool error, std::function<void()> then) const
{
    // The box belongs to the editor's window and holds nobody; what follows it waits for its answer.
    void* parent = m_root ? m_root->GetNativeHandle() : nullptr;
    GUI::TCompletion<int32_t> done;
    // Tied to m_fallbackGuard, so CancelAll also drops the step that waits behind an open box.
    // Without a next step, the box gets an empty completion.
    if (then)
        done = GUI::TCompletion<int32_t>(m_fallbackGuard, [then](int32_t) { then(); });
    if (error)
        GUI::GUIUtils::ShowErrorMessage(parent, text, title, std::move(done));
    else
        GUI::GUIUtils::ShowInformationMessage(parent, text, title, std::move(done));
}

void CAudioPluginSkinGUI::ApplyExtraDefines(AppEngine::CGUISkinWidget& skin) const
{
    const int32_t count = m_extraDefines.GetCount();
    if (count == 0)
        return;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(m_extraDefines.CreateNamesIterator());
    // Runs no pass if there is no iterator or First() finds nothing; a null name is skipped.
    for (bool more = names && names->First(); more; more = names->Next())
        if (const char* name = names->GetCurrent())
            skin.SetSkinDefine(name, m_extraDefines.GetValue(name));
}

// One attempt, without messages or fallbacks. The old skin is destroyed even if the new one then
// fails, so a caller that wants it back has to load it again.
bool CAudioPluginSkinGUI::AttemptLoad()
{
    if (!m_root)
        return false;
    // The widget of the previous skin goes, its values kept for the new one.
    DestroySkin();
    m_loadedSkinFile.clear();
    const std::string path = CurrentSkinPath();
    return !path.empty() && BuildModelAndLoadSkin(path);
}

// Tries the chosen file and, if it fails, brings back the skin that showed. The paths are taken by
// value on purpose: callers pass m_skinFile and m_loadedSkinFile, which are overwritten during the
// attempt.
bool CAudioPluginSkinGUI::AttemptChosenLoad(std::string chosen, std::string shown, bool shownGlobal,
                                            std::function<void()> then)
{
    // Read now, because AttemptLoad destroys the widget that knows it.
    const Core::C2DPoint position = m_skin ? m_skin->GetPosition() : Core::C2DPoint(0, 0);
    m_skinFile = chosen;
    m_useGlobalSkin = false;
    if (AttemptLoad())
        return true;
    // What the skin's log said first, before the skin that showed is loaded again over it.
    std::string reason;
    const CoreUtilities::CMemMessageLog::CRecords& records = m_loadLog.GetRecords();
    for (int32_t i = 0; i < records.GetSize() && reason.empty(); ++i)
        if (records[i].kind == Core::IMessageLog::kError)
            reason = records[i].text.GetCString();
    m_skinFile = shown;
    m_useGlobalSkin = shownGlobal;
    // If even the previous skin no longer loads, the full chain of fallbacks takes over.
    if (AttemptLoad())
    {
        if (m_skin)
            m_skin->SetPosition(position);
    }
    else
        LoadSkinWithFallbacks();
    // The logged reason follows on a line of its own after a colon; without one the sentence ends
    // with a full stop.
    const std::string text = "Could not load the skin \"" + chosen + "\"" + (reason.empty() ? "." : ":\n" + reason) +
                             "\n\nThe current skin stays.";
    ShowBox(text.c_str(), "Error", true, std::move(then));
    return false;
}

// Loads the current choice and, on failure, starts a chain of boxes and dialogs that goes on after
// this returns. done may therefore be called at once or much later, and not at all if a newer load
// cancels the chain.
void CAudioPluginSkinGUI::LoadSkinWithFallbacks(std::function<void(bool)> done)
{
    // Steps of the chain call each other while holding this lock and take it again, so it has to
    // be re-entrant.
    Core::CAutoLock lock(m_guiLock);
    // A new load replaces a chain still waiting for the user.
    m_fallbackGuard.CancelAll();
    IAudioPluginDefaultSettings* settings = m_connections.GetGlobalSettings();
    // A preset without a skin file of its own is switched to the global skin.
    if (m_skinFile.empty() || m_useGlobalSkin)
    {
        if (settings)
            m_skinFile = GlobalSkinFile();
        m_useGlobalSkin = true;
    }
    // Closed: the choice is kept for the next open, which loads it.
    if (!m_root)
    {
        if (done)
            done(false);
        return;
    }
    if (AttemptLoad())
    {
        if (done)
            done(true);
        return;
    }
    // The chain goes on as the user answers: the error box, the skin dialog, then the global and the factory
    // skin, each failure told in a box of its own. Nothing waits for it.
    ShowBox(kSkinLoadFailedText, "Error", true, [this, done] {
        ChooseSkinFile([this, done](bool chosen) { FallBackAfterChoice(chosen, done); });
    });
}

// The second stage, after the file dialog: a successful pick ends the chain, a cancel leads to the
// global skin and then to the factory skin.
void CAudioPluginSkinGUI::FallBackAfterChoice(bool chosenByUser, std::function<void(bool)> done)
{
    Core::CAutoLock lock(m_guiLock);
    // Only a skin the user picked may become the global skin: the factory default reached after a passing
    // failure must not replace the user's choice.
    if (chosenByUser)
    {
        FinishFallbacks(true, true, done);
        return;
    }
    // The global skin is the one that has just failed, so trying it again is skipped.
    if (m_useGlobalSkin)
    {
        LoadFactorySkin(done);
        return;
    }
    m_useGlobalSkin = true;
    ShowBox("Loading global skin.", "Information", false, [this, done] {
        Core::CAutoLock lock(m_guiLock);
        // Read only after the user has closed the box, so a global skin changed meanwhile is used.
        if (m_connections.GetGlobalSettings())
            m_skinFile = GlobalSkinFile();
        if (AttemptLoad())
        {
            // Passes false for the user's choice, so this fallback is not written to the settings.
            FinishFallbacks(true, false, done);
            return;
        }
        ShowBox("Could not load global skin. Loading factory default skin instead.", "Error", true,
                [this, done] { LoadFactorySkin(done); });
    });
}

// The last resort: the factory file named by the settings or, if that is null or empty,
// DefaultSkinPath(). The text is copied before it is freed.
void CAudioPluginSkinGUI::LoadFactorySkin(std::function<void(bool)> done)
{
    Core::CAutoLock lock(m_guiLock);
    char* text = nullptr;
    if (IAudioPluginDefaultSettings* settings = m_connections.GetGlobalSettings())
        settings->GetDefaultSkinFile(text);
    m_skinFile = text && *text ? std::string(text) : DefaultSkinPath();
    delete[] text;
    if (AttemptLoad())
    {
        FinishFallbacks(true, false, done);
        return;
    }
    ShowBox("Could not load factory default skin. Please reinstall the software.", "Error", true,
            [this, done] { FinishFallbacks(false, false, done); });
}

// Ends the chain. The skin becomes the stored global skin only if the user picked it while the
// global skin was in use and it differs from the stored one. A pick for a single preset's skin is
// not stored here.
void CAudioPluginSkinGUI::FinishFallbacks(bool loaded, bool chosenByUser, const std::function<void(bool)>& done)
{
    Core::CAutoLock lock(m_guiLock);
    IAudioPluginDefaultSettings* settings = m_connections.GetGlobalSettings();
    if (loaded && m_useGlobalSkin && chosenByUser && settings && m_skinFile != GlobalSkinFile())
    {
        settings->SetSkinFile(m_skinFile.c_str());
        settings->Save();
    }
    if (done)
        done(loaded);
}

void CAudioPluginSkinGUI::ChooseSkinFile(std::function<void(bool)> done)
{
    AskForSkinFile(m_skinFile, std::move(done));
}

// Asks again after each failed pick, so done hears true only after a load and false only after a
// cancel.
void CAudioPluginSkinGUI::AskForSkinFile(const std::string& initial, std::function<void(bool)> done)
{
    GUI::Dialogs::CFileOpenDialog dialog;
    dialog.SetTitle(m_useGlobalSkin ? "Choose global skin" : "Choose skin for current preset");
    dialog.SetFileTypes("Skin Files (*.xml)", "*.xml");
    // A file that no longer exists is not offered as the starting point.
    if (!initial.empty() && System::PathExists(initial.c_str()))
        dialog.SetDefaultFilePath(initial.c_str());
    dialog.Show(m_root ? m_root->GetNativeHandle() : nullptr,
                GUI::TCompletion<const char*>(m_fallbackGuard, [this, initial, done](const char* chosen) {
                    // The answer can come after the caller has released its lock, so the lock is
                    // taken here again. initial was captured by copy for the same reason.
                    Core::CAutoLock lock(m_guiLock);
                    if (!chosen)
                    {
                        done(false);
                        return;
                    }
                    System::CFilePath path(chosen);
                    path.Normalize();
                    m_chosenSkinFiles.insert(path.GetPath());
                    // A skin shows: it stays until the chosen one has loaded, and the dialog opens again
                    // once the user has read why it did not.
                    if (!m_loadedSkinFile.empty())
                    {
                        // On failure the box has been shown and the dialog opens again behind it,
                        // so done is not called yet.
                        if (!AttemptChosenLoad(path.GetPath(), m_loadedSkinFile, m_useGlobalSkin,
                                               [this, initial, done] { AskForSkinFile(initial, done); }))
                            return;
                        TrustChosenSkin(m_skinFile);
                        done(true);
                        return;
                    }
                    // Unlike the branch above, this leaves m_useGlobalSkin alone, so
                    // FinishFallbacks can still make the pick the global skin.
                    m_skinFile = path.GetPath();
                    if (AttemptLoad())
                    {
                        TrustChosenSkin(m_skinFile);
                        done(true);
                        return;
                    }
                    // The dialog opens again once the user has read why.
                    ShowBox(kSkinLoadFailedText, "Error", true, [this, initial, done] { AskForSkinFile(initial, done); });
                }));
}

void CAudioPluginSkinGUI::TrustChosenSkin(const std::string& path)
{
    IAudioPluginDefaultSettings* settings = m_connections.GetGlobalSettings();
    System::CFilePath folder(path.c_str());
    folder.RemoveLastComponent();
    if (!settings || !folder.IsAbsolute())
        return;
    // A copy from before the call, so that the settings are saved only if the list really changed.
    const std::vector<std::string> before = settings->GetTrustedSkinFolders();
    settings->AddTrustedSkinFolder(folder.GetPath());
    if (settings->GetTrustedSkinFolders() != before)
        settings->Save();
}

// Collects the skin files of a folder and returns how many it found, those in subfolders included.
// It goes one level deep at most, as the inner call passes false. A null or empty path gives 0.
int32_t CAudioPluginSkinGUI::ListSkinFolder(const char* folderPath, SkinFolder& folder, bool includeSubfolders)
{
    if (!folderPath || !*folderPath)
        return 0;
    std::string base = folderPath;
    // "/skins//" becomes "/skins"; the size check keeps a lone "/" intact.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    int32_t count = 0;
    System::CDirectoryWalker walker(base.c_str());
    for (bool more = walker.First(); more; more = walker.Next())
    {
        const char* name = walker.GetName();
        if (!name)
            continue;
        const std::string fullPath = base + "/" + name;
        if (includeSubfolders && walker.IsDirectory())
        {
            // These entries would list the folder itself and its parent.
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            SkinFolder sub(SkinDisplayName(name).c_str());
            const int32_t found = ListSkinFolder(fullPath.c_str(), sub, false);
            // Two or more skins get a submenu. A single one becomes a plain item under the
            // folder's name: "dark" with just main.xml shows as "Dark". A folder without skins is
            // left out.
            if (found >= 2)
                folder.AddSubFolder(sub.GetName()) = sub;
            else if (found == 1)
                folder.AddItem(SkinFile{sub.GetName(), sub.GetItems().Get(0).path});
            count += found;
            continue;
        }
        // Folders get here when subfolders are not wanted, and are skipped even if their name ends
        // in .xml.
        if (walker.IsDirectory() || !HasSkinExtension(name))
            continue;
        folder.AddItem(SkinFile{SkinDisplayName(name), fullPath});
        ++count;
    }
    return count;
}

// Turns a folder into menu entries, submenus first, and returns the number of skins, not counting
// the submenus themselves.
int32_t CAudioPluginSkinGUI::AddSkinFolderItems(GUI::IMenu& menu, const Containers::IFolder<SkinFile>& folder)
{
    int32_t added = 0;
    const auto& subFolders = folder.GetSubFolders();
    for (int32_t i = 0; i < subFolders.GetCount(); ++i)
    {
        const Containers::IFolder<SkinFile>& sub = subFolders.Get(i);
        auto* submenu = new GUI::CMenu(sub.GetName());
        added += AddSkinFolderItems(*submenu, sub);
        // A negative result means the menu did not take the submenu, so it is still ours to
        // delete. The same goes for the actions below.
        if (menu.AddSubMenu(submenu, true) < 0)
            delete submenu;
    }
    const auto& items = folder.GetItems();
    for (int32_t i = 0; i < items.GetCount(); ++i)
    {
        const SkinFile& item = items.Get(i);
        auto* action = new DataModel::Objects::CAction(new CSelectSkinFileCommand(*this, item.path), true);
        action->GetInfo().SetName(item.name.c_str());
        if (menu.AddActionItem(action, true, nullptr) >= 0)
            ++added;
        else
            delete action;
    }
    return added;
}

// Lists both folders before touching the menu, so without any skins the menu stays as it was. Each
// group that added something is followed by a separator: 3 factory skins and no user skins give 3
// entries and one separator.
int32_t CAudioPluginSkinGUI::AddPresetSkinItems(GUI::IMenu& menu)
{
    const IAudioPluginDataPath* paths = m_connections.GetDataPaths();
    if (!paths)
        return 0;
    SkinFolder factorySkins("Factory");
    SkinFolder userSkins("User");
    const int32_t found = ListSkinFolder(paths->GetFactorySkinsFolder(), factorySkins, false) +
                          ListSkinFolder(paths->GetUserSkinsFolder(), userSkins, true);
    if (found == 0)
        return 0;
    int32_t added = 0;
    for (const SkinFolder* folder : {&factorySkins, &userSkins})
    {
        const int32_t groupAdded = AddSkinFolderItems(menu, *folder);
        if (groupAdded > 0)
            menu.AddSeparator();
        added += groupAdded;
    }
    return added;
}

void CAudioPluginSkinGUI::SelectSkinFile(const char* path)
{
    if (!path || !*path)
        return;
    Core::CAutoLock lock(m_guiLock);
    const Core::C2DPoint position = m_skin ? m_skin->GetPosition() : Core::C2DPoint(0, 0);
    System::CFilePath normalized(path);
    normalized.Normalize();
    // Kept before the fields change below, as AttemptChosenLoad needs both to return to the skin
    // that shows.
    const std::string shown = m_loadedSkinFile;
    const bool shownGlobal = m_useGlobalSkin;
    m_skinFile = normalized.GetPath();
    m_chosenSkinFiles.insert(m_skinFile);
    m_useGlobalSkin = false;
    // Runs only once the choice stands, and possibly later than this call, so the position is
    // captured by value.
    auto selected = [this, position] {
        Core::CAutoLock lock(m_guiLock);
        if (m_skin)
            m_skin->SetPosition(position);
        SetChangedSincePresetLoaded(true);
        AddHistoryPoint();
    };
    // With the editor closed the choice is only recorded and loaded at the next open, but it
    // counts as a change already.
    if (!m_root)
    {
        selected();
        return;
    }
    // The skin that shows stays until the chosen one has loaded; a skin that fails is told in one box.
    if (!shown.empty())
    {
        // Drops a chain still waiting for an answer, which could otherwise load another skin over
        // this one.
        m_fallbackGuard.CancelAll();
        // On failure the old path and global flag are already back, so neither a change mark nor a
        // history point is made.
        if (AttemptChosenLoad(m_skinFile, shown, shownGlobal))
            selected();
        return;
    }
    LoadSkinWithFallbacks([selected](bool loaded) {
        if (loaded)
            selected();
    });
}

void CAudioPluginSkinGUI::LoadSkin()
{
    Core::CAutoLock lock(m_guiLock);
    const std::string previousPath = m_skinFile;
    const bool previousGlobal = m_useGlobalSkin;
    const Core::C2DPoint position = m_skin ? m_skin->GetPosition() : Core::C2DPoint(0, 0);
    // Cleared before the dialog opens, because the dialog's title depends on it and the pick is
    // meant for this preset alone.
    m_useGlobalSkin = false;
    m_fallbackGuard.CancelAll();
    ChooseSkinFile([this, previousPath, previousGlobal, position](bool loaded) {
        Core::CAutoLock lock(m_guiLock);
        if (!loaded && m_skinFile != previousPath)
        {
            // Failed picks replaced the skin: the one before comes back.
            m_skinFile = previousPath;
            m_useGlobalSkin = previousGlobal;
            // The fallbacks may switch the flag to global, so it is set back once more when they
            // are done.
            LoadSkinWithFallbacks([this, previousGlobal](bool) { m_useGlobalSkin = previousGlobal; });
            return;
        }
        // After a cancel without any failed pick only the flag has to be restored; the skin has
        // not changed.
        m_useGlobalSkin = loaded ? false : previousGlobal;
        if (!loaded)
            return;
        if (m_skin)
            m_skin->SetPosition(position);
        SetChangedSincePresetLoaded(true);
        AddHistoryPoint();
    });
}

void CAudioPluginSkinGUI::UseGlobalSkin()
{
    Core::CAutoLock lock(m_guiLock);
    if (m_useGlobalSkin)
        return;
    m_useGlobalSkin = true;
    const std::string previousPath = m_skinFile;
    if (m_connections.GetGlobalSettings())
        m_skinFile = GlobalSkinFile();
    // The preset's own file is the global one already, so there is no reload and no history point,
    // just the flag.
    if (m_skinFile == previousPath)
        return;
    auto changed = [this] {
        Core::CAutoLock lock(m_guiLock);
        SetChangedSincePresetLoaded(true);
        AddHistoryPoint();
    };
    if (!m_root)
    {
        changed();
        return;
    }
    // The result is ignored: switching to the global skin is a change of the preset even if a
    // fallback shows in the end.
    LoadSkinWithFallbacks([changed](bool) { changed(); });
}

void CAudioPluginSkinGUI::SaveAsGlobalSkin()
{
    Core::CAutoLock lock(m_guiLock);
    IAudioPluginDefaultSettings* settings = m_connections.GetGlobalSettings();
    if (!settings)
        return;
    // Has to read the flag before the next line sets it: the preset changes only if it used a skin
    // of its own until now.
    SetChangedSincePresetLoaded(!m_useGlobalSkin);
    m_useGlobalSkin = true;
    // Stored and saved only if it differs. No reload is needed, as the file in use stays the same.
    if (GlobalSkinFile() != m_skinFile)
    {
        settings->SetSkinFile(m_skinFile.c_str());
        settings->Save();
    }
}

}  // namespace Tarsk::Audio::Plugin
