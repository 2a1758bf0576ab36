#pragma once
// Fills a menu with the files found in a list of folders (sub-folders become submenus), keeps one of
// them as the current selection and mirrors it into bound model objects: the file's path (relative to
// the root folder it lies under), its name, its index and the index of that root. Picking an item,
// changing the bound path or changing the bound index all select a file. User-interface thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/CharString.h"
#include "core/Command.h"
#include "core/NamedAttributes.h"
#include "core/StringList.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/Disconnect.h"

namespace Tarsk::GUI
{
class CMenu;
class IMenu;
}  // namespace Tarsk::GUI

namespace Tarsk::AppEngine
{

class CDirectoryMenuBuilder : public virtual Core::IDisconnect
{
public:
    // One menu item made for a file.
    struct SFileEntry
    {
        Core::CCharString path;  // relative to its root, otherwise as found
        Core::CCharString name;  // the file name without extension
        int32_t itemIndex = -1;
        GUI::IMenu* pMenu = nullptr;  // the (sub)menu holding the item
        int32_t rootIndex = -1;
    };

    // The menu must outlive the builder.
    explicit CDirectoryMenuBuilder(GUI::IMenu* pMenu);
    // Detaches from the bound objects; the menu and its items are left alone (a later pick of one of
    // this builder's items does nothing).
    ~CDirectoryMenuBuilder() override;
    CDirectoryMenuBuilder(const CDirectoryMenuBuilder&) = delete;
    CDirectoryMenuBuilder& operator=(const CDirectoryMenuBuilder&) = delete;

    // Reads "directories", "file_types" and "root_path"; meant to run once, right after construction.
    void SetAttributes(const Containers::IConstNamedAttributes& attributes);
    // "directories=[…]-filetypes=[…]-root_path=[…]": builders of elements with equal keys can be shared.
    static Core::CCharString GetDescriptor(const Containers::IConstNamedAttributes& attributes);

    // Binding; null unbinds. Binding a path string selects the file it names at once.
    void SetPathString(DataModel::ICaptureString* pString);
    void SetIndexParam(DataModel::Objects::CCaptureParam* pParam);
    void SetNameString(DataModel::ICaptureString* pString);
    void SetRootIndexParam(DataModel::ICaptureParam* pParam);
    // Detaches both listeners and unbinds all four objects.
    void Disconnect() override;

    // Which folders may be listed (the named ones and every sub-folder reached, links included): false leaves
    // the folder out. Without a check every folder is listed; content from outside gets one that keeps it
    // inside the folders it may read.
    typedef std::function<bool(const char* folder)> TFolderCheck;
    void SetFolderCheck(TFolderCheck check) { m_FolderCheck = std::move(check); }

    // Rescans the folders and rebuilds the menu, keeping the selection when its file is still there.
    void Build();
    // What the last build left out: named folders the check refused, and whether it stopped at kMaxEntries.
    const CoreUtilities::TStringList& GetRefusedDirectories() const { return m_RefusedDirectories; }
    bool WasCut() const { return m_bCut; }
    // Adds one folder's content to a menu: sub-folders first (as submenus, recursively), then the files
    // of the accepted types.
    void AddDirectory(const char* directory, GUI::IMenu* pMenu);
    // The file with that path (exact comparison), preferring one under the given root; -1 for none.
    int32_t FindFile(const char* path, int32_t rootIndex) const;
    // Writes the bound objects for the file (each in an edit gesture) and moves the check mark; an
    // index outside the file list does nothing.
    void SelectFile(int32_t index);

    // On: the selected file's item carries the check mark and the current index is kept.
    void SetCheckSelection(bool bCheck) { m_bCheckSelection = bCheck; }
    bool GetCheckSelection() const { return m_bCheckSelection; }

    const std::vector<SFileEntry>& GetFiles() const { return m_Files; }
    int32_t GetCurrentIndex() const { return m_CurrentIndex; }
    const CoreUtilities::TStringList& GetDirectories() const { return m_Directories; }
    const std::set<std::string>& GetFileTypes() const { return m_FileTypes; }
    const CoreUtilities::TStringList& GetRootPaths() const { return m_RootPaths; }

    // Folders nested deeper than this below a listed folder are not scanned.
    static constexpr int32_t kMaxDepth = 32;
    // Items (files and sub-folders) of one build at the most: a folder of any size costs a bounded menu. A
    // build cut there ends the menu with a disabled item that says the rest is not shown.
    static constexpr int32_t kMaxEntries = 4096;

private:
    void OnIndexParamChanged();
    void OnPathStringChanged();
    void AddDirectoryAt(const char* directory, GUI::IMenu* pMenu, int32_t depth);
    int32_t GetRootIndexValue() const;
    bool IsValidIndex(int32_t index) const { return index >= 0 && size_t(index) < m_Files.size(); }

    CoreUtilities::TStringList m_Directories;
    std::set<std::string> m_FileTypes;  // with their leading dot; empty: every file
    CoreUtilities::TStringList m_RootPaths;
    GUI::IMenu* m_pMenu;
    bool m_bCheckSelection = true;
    Core::TCommand<CDirectoryMenuBuilder> m_IndexChangedCommand;
    Core::TCommand<CDirectoryMenuBuilder> m_PathChangedCommand;
    std::vector<SFileEntry> m_Files;
    DataModel::ICaptureString* m_pPathString = nullptr;
    DataModel::ICaptureString* m_pNameString = nullptr;
    DataModel::Objects::CCaptureParam* m_pIndexParam = nullptr;
    DataModel::ICaptureParam* m_pRootIndexParam = nullptr;
    int32_t m_CurrentIndex = -1;
    TFolderCheck m_FolderCheck;
    CoreUtilities::TStringList m_RefusedDirectories;
    int32_t m_EntryCount = 0;
    bool m_bCut = false;
    // Shared with the menu items' commands, which outlive the builder in the menu.
    std::shared_ptr<CDirectoryMenuBuilder*> m_pSelf;
};

}  // namespace Tarsk::AppEngine
