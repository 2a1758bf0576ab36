#pragma once
// The toolkit's own file dialog, shown when the system has no file panel: the current folder's path, its
// entries in a drop-down list (the parent folder and the sub-folders first, then the files of the
// allowed types, each group by name), a name field, and the buttons "Ok" (the default) and "Cancel".
// Picking a folder goes into it, picking a file puts its name in the field; Ok or Return in the field
// confirms. A typed name that is a folder goes into it in the file dialogs; the save dialog gives a name
// its default extension and asks before replacing a file (and stays open when the user does not want it). Escape and the close box cancel. Shown as a modal dialog that never holds the caller.
// User-interface thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/CharString.h"
#include "core/Command.h"
#include "gui/Completion.h"
#include "gui/Buttons.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/TextEditBox.h"
#include "gui/TextLightWidget.h"
#include "gui/Window.h"

namespace Tarsk::GUI
{
class CWidgetLayoutCell;
}

namespace Tarsk::GUI::Dialogs
{

class CFileSelectWindow : public CWindow, public CWidgetEventsTarget
{
public:
    // kind: CX11FilePanel's kinds (open, save, folder); types: the allowed extensions without "*.", none
    // for every type.
    CFileSelectWindow(int32_t kind, const std::vector<Core::CCharString>* pTypes);
    ~CFileSelectWindow() override;
    CFileSelectWindow(const CFileSelectWindow&) = delete;
    CFileSelectWindow& operator=(const CFileSelectWindow&) = delete;

    // Before creation: the folder shown first (the nearest existing one; the home folder when empty) and
    // the name proposed in the field.
    void SetStart(const char* folder, const char* file);
    // Before creation, for a save dialog: the extension (without ".") a typed name without one gets before
    // the dialog looks whether the file is there.
    void SetDefaultExtension(const char* extension) { m_DefaultExtension = extension != nullptr ? extension : ""; }
    // Before creation, for an open dialog with file types: a folder whose name has an allowed extension (a
    // bundle, such as a ".vst3" module) is an item to choose, not a folder to go into.
    void SetBundlesAreItems(bool bItems) { m_bBundlesAreItems = bItems; }
    // Shows the created window as a modal dialog and returns at once: done hears the chosen path, or null
    // when the user cancelled (see Completion.h). whenClosed runs from a later pass once the window has
    // closed, answered or not (its owner may let go of it then).
    void Show(TCompletion<const char*> done, std::function<void()> whenClosed = {});
    void Dismiss() override;

    bool CreateInNativeWindow(void* pOwnerWindow) override;
    IWidgetEventsTarget* GetEventsTarget() override { return this; }
    bool OnOpen(const IWindowCreateEvent& event) override;

    // The parts and the state, for tests.
    const std::string& GetFolder() const { return m_Folder; }
    struct SEntry
    {
        std::string name;
        bool bFolder = false;
    };
    const std::vector<SEntry>& GetEntries() const { return m_Entries; }
    Widgets::CDropDownList& GetEntryList() { return m_EntryList; }
    Widgets::CTextEditBox& GetNameField() { return m_NameField; }
    Widgets::CButton& GetOkButton() { return m_OkButton; }
    Widgets::CButton& GetCancelButton() { return m_CancelButton; }
    // Goes into a folder (the list is filled again).
    void ShowFolder(const std::string& folder);
    // What Ok does.
    void Confirm();

private:
    bool CreateContent();
    void FillEntries();
    bool IsAllowed(const std::string& name) const;
    // A folder chosen as an item rather than gone into (see SetBundlesAreItems).
    bool IsBundleItem(const std::string& name) const;
    void OnEntryPicked();
    void OnEntryPickedLater();
    void OnCancel();
    void Finish(bool bConfirmed);
    void OnModalEnded() override;

    int32_t m_Kind;
    bool m_bAllTypes;
    bool m_bBundlesAreItems = false;
    std::vector<std::string> m_Types;
    std::string m_Folder;
    std::string m_StartName;
    std::string m_DefaultExtension;
    std::vector<SEntry> m_Entries;
    int32_t m_PendingEntry = -1;
    std::string m_Chosen;
    TCompletion<const char*> m_Done;
    CPieceTie m_Tie;
    std::function<void()> m_WhenClosed;

    LightWidgets::CTextLightWidget m_FolderCaption{true};
    CLightWidgetAdapter m_FolderCaptionAdapter{&m_FolderCaption, false};
    LightWidgets::CTextLightWidget m_FolderLabel{true};
    CLightWidgetAdapter m_FolderLabelAdapter{&m_FolderLabel, false};
    Widgets::CDropDownList m_EntryList;
    LightWidgets::CTextLightWidget m_NameCaption{true};
    CLightWidgetAdapter m_NameCaptionAdapter{&m_NameCaption, false};
    Widgets::CTextEditBox m_NameField;
    Widgets::CButton m_OkButton;
    Widgets::CButton m_CancelButton;
    Core::TCommand<CFileSelectWindow> m_EntryPickedCommand;
    Core::TCommand<CFileSelectWindow> m_OkCommand;
    Core::TCommand<CFileSelectWindow> m_CancelCommand;
    bool m_bListening = false;
    std::unique_ptr<CWidgetLayoutCell> m_pLayout;
    // The boxes the window asks its questions with go before it.
    CCompletionGuard m_BoxGuard;
};

// The path with ".extension" appended when its last component has no "." (an empty extension adds nothing).
std::string WithDefaultExtension(const std::string& path, const std::string& extension);
// Asks whether the file named name may be replaced, in a warning box over the parent's window: done hears 0
// for "Replace", anything else for "Cancel".
void AskToReplace(const std::string& name, const char* title, void* parent, TCompletion<int32_t> done);

// Shows the own dialog and returns at once; it belongs to the parent's window (a view or a window of ours;
// none: the editor the user used last). kind: CX11FilePanel's kinds; types: the allowed extensions, none for
// every type. done hears the chosen path, or null when the user cancelled or no window can be shown (no
// display: at once).
void ShowOwnFileDialog(int32_t kind, const char* title, const char* folder, const char* file,
                       const std::vector<Core::CCharString>* pTypes, TCompletion<const char*> done,
                       bool bBundlesAreItems = false, void* parent = nullptr, const char* defaultExtension = nullptr);
// Own dialogs shown and not closed yet.
int32_t GetOwnFileDialogCount();

}  // namespace Tarsk::GUI::Dialogs
