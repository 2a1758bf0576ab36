#pragma once
// The dialogs in which the user picks a file to open, a file to save or a folder. Callers configure a
// dialog object and call Show, which returns at once (see Completion.h); the chosen path reaches the
// completion. The system's panel is used when there is one (see x11/X11FilePanel.h); otherwise the toolkit's
// own file dialog stands in. Settings persist between showings, and the dialog object may go as soon as
// Show returns. User-interface thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/CharString.h"
#include "gui/Completion.h"

namespace Tarsk::GUI
{
class CX11FilePanel;
}

namespace Tarsk::GUI::Dialogs
{

class CFileDialog
{
public:
    virtual ~CFileDialog();
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // Shows the dialog for the parent's window (a view or a window of ours; none: the editor the user used
    // last), which takes no input while it is up. done hears the chosen path in UTF-8 (the default extension
    // appended when the chosen name has none), or null when the user cancelled.
    void Show(void* pParentWindow, TCompletion<const char*> done);

    // UTF-8 or none.
    void SetTitle(const char* title);
    // None empties the stored value; otherwise the path is normalized and stored.
    void SetDefaultFolder(const char* path);
    void SetDefaultFilePath(const char* path);
    // Patterns such as "*.preset" or "*.fxp;*.fxb"; the types accumulate over calls until a "*" piece
    // (or "*.*") allows every type again. The description is not shown on this platform.
    void SetFileTypes(const char* description, const char* patterns);
    // Without "."; appended (after a ".") to a chosen name that has no extension.
    void SetDefaultExtension(const char* extension);
    // True (the default): bundles (folders named like files of an allowed type, such as "Name.vst3") are
    // folders to go into; false: an open dialog offers them as items to choose.
    void SetOpenBundles(bool bOpen) { m_bBrowsePackages = bOpen; }

    // The allowed extensions; none when every type is allowed.
    const std::vector<Core::CCharString>* GetFileTypes() const { return m_pFileTypes.get(); }
    const char* GetTitle() const { return m_Title.GetCString(); }
    const char* GetDefaultFolder() const { return m_DefaultFolder.GetCString(); }
    const char* GetDefaultFilePath() const { return m_DefaultFilePath.GetCString(); }
    const char* GetDefaultExtension() const { return m_DefaultExtension.GetCString(); }
    bool GetOpenBundles() const { return m_bBrowsePackages; }

protected:
    // kind: one of CX11FilePanel's kinds.
    explicit CFileDialog(int32_t kind);
    // The panel for the default folder and file.
    void ShowPanel(void* pParentWindow, TCompletion<const char*> done);

    std::unique_ptr<CX11FilePanel> m_pPanel;
    std::unique_ptr<std::vector<Core::CCharString>> m_pFileTypes;
    Core::CCharString m_DefaultFolder;
    Core::CCharString m_DefaultFilePath;
    Core::CCharString m_DefaultExtension;
    bool m_bBrowsePackages = true;
    Core::CCharString m_Title;
};

class CFileOpenDialog : public CFileDialog
{
public:
    CFileOpenDialog();
    // No effect on this platform.
    void SetOpenOption(bool) {}
};

class CFileSaveDialog : public CFileDialog
{
public:
    CFileSaveDialog();
};

class CFolderSelectDialog
{
public:
    CFolderSelectDialog();
    virtual ~CFolderSelectDialog();
    CFolderSelectDialog(const CFolderSelectDialog&) = delete;
    CFolderSelectDialog& operator=(const CFolderSelectDialog&) = delete;

    // None empties it; otherwise normalized and stored. Empty: the system's choice.
    void SetDefaultFolder(const char* path);
    const char* GetDefaultFolder() const { return m_DefaultFolder.GetCString(); }
    // As CFileDialog::Show: done hears the folder's path, or null when the user cancelled.
    void Show(void* pParentWindow, TCompletion<const char*> done);

private:
    std::unique_ptr<CX11FilePanel> m_pPanel;
    Core::CCharString m_DefaultFolder;
};

}  // namespace Tarsk::GUI::Dialogs
