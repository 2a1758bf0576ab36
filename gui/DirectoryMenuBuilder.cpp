/*
 * Fills a menu with the files of the configured folders, sub-folders as submenus, and keeps one
 * chosen file in step with the bound path, name, index and root index objects. Attributes come
 * first, then Build walks the folders and records each file with its menu and item position. A
 * menu click, a change of the index parameter and a change of the path string all end in
 * SelectFile, which writes the bound objects and moves the check mark. Those writes can call back
 * into the builder, so the handlers and SelectFile compare with m_CurrentIndex and check indices
 * again.
 */
#include "gui/DirectoryMenuBuilder.h"

#include <cmath>
#include <cstring>

#include "core/DirectoryWalker.h"
#include "core/FilePath.h"
#include "core/StringTokenizer.h"
#include "datamodel/Action.h"
#include "gui/Menu.h"
#include "gui/RootPathList.h"

namespace Tarsk::AppEngine
{

static_assert(CDirectoryMenuBuilder::kMaxEntries == GUI::kMaxListedItems,
              "one bound for the menus of folders");

namespace
{

// The command of a file's menu item. The menu owns it and may outlive the builder, so it reaches the
// builder through a shared slot that the builder empties when it goes.
class CSelectFileCommand : public virtual Core::ICommand
{
public:
    CSelectFileCommand(std::shared_ptr<CDirectoryMenuBuilder*> pBuilder, int32_t index)
        : m_pBuilder(std::move(pBuilder)), m_Index(index)
    {
    }
    void Execute() override
    {
        if (*m_pBuilder != nullptr)
            (*m_pBuilder)->SelectFile(m_Index);
    }

private:
    std::shared_ptr<CDirectoryMenuBuilder*> m_pBuilder;
    // Position in m_Files as of the build that made the item; SelectFile checks its range.
    int32_t m_Index;
};

const char* AttributeText(const Containers::IConstNamedAttributes& attributes, const char* name)
{
    const char* value = attributes.GetValue(name);
    return value != nullptr ? value : "";
}

// Paths are compared as plain text, so configured folders and the path string's value both pass
// through here before they meet in FindFile.
Core::CCharString NormalizedPath(const char* text)
{
    System::CFilePath path(text);
    path.Normalize();
    return Core::CCharString(path.GetPath());
}

// Walks the ';'-separated items of a text, handing each to the function.
template <class TFunction>
void ForEachItem(const char* text, TFunction function)
{
    const Core::CCharString source(text);
    Core::CStringTokenizer items(source, ';');
    for (bool more = items.First(); more; more = items.Next())
    {
        // False from the function ends the walk, which lets a type standing for every file skip
        // the remaining items.
        if (!function(items.GetToken()))
            break;
    }
}

// A "file_types" item with every "*." turned into "."; true when it stands for every file.
bool FileTypeOf(const Core::CCharString& item, std::string& type)
{
    Core::CCharString text(item);
    // "*.wav" becomes ".wav", the form compared with a file's extension, and "*.*" becomes ".*",
    // which stands for every file.
    text.Replace("*.", ".");
    type = text.GetCString();
    return type == ".*";
}

// Writes a value inside an edit gesture.
template <class TObject, class TValue>
void WriteInGesture(TObject* pObject, TValue value)
{
    pObject->BeginCapture();
    pObject->SetValue(value);
    pObject->EndCapture();
}

void NotifyItemSelected(GUI::IMenu* pMenu)
{
    // The event is reached through its provider interface; when that object does not also
    // implement INotify, nothing is sent.
    if (auto* pNotify = dynamic_cast<Core::INotify*>(&pMenu->GetItemSelectedEvent()))
        pNotify->Notify();
}

}  // namespace

CDirectoryMenuBuilder::CDirectoryMenuBuilder(GUI::IMenu* pMenu)
    : m_pMenu(pMenu)
    , m_IndexChangedCommand(this, &CDirectoryMenuBuilder::OnIndexParamChanged)
    , m_PathChangedCommand(this, &CDirectoryMenuBuilder::OnPathStringChanged)
    , m_pSelf(std::make_shared<CDirectoryMenuBuilder*>(this))
{
}

CDirectoryMenuBuilder::~CDirectoryMenuBuilder()
{
    // The two change commands are members of this object, so they must leave the bound objects'
    // listener lists before they are destroyed.
    Disconnect();
    *m_pSelf = nullptr;
}

void CDirectoryMenuBuilder::SetAttributes(const Containers::IConstNamedAttributes& attributes)
{
    // Folders are appended to those already held, in the order of the text, which is also the
    // order Build adds them.
    ForEachItem(AttributeText(attributes, "directories"), [this](const Core::CCharString& item) {
        // An empty item names no folder.
        if (!item.IsEmpty())
            m_Directories.push_back(NormalizedPath(item.GetCString()));
        return true;
    });
    ForEachItem(AttributeText(attributes, "file_types"), [this](const Core::CCharString& item) {
        std::string type;
        if (FileTypeOf(item, type))
        {
            // An empty set accepts every file. With "*.wav;*.*;*.aif" the set holds ".wav", is
            // emptied at the second item, and the third is not read.
            m_FileTypes.clear();
            return false;
        }
        // An empty item (two separators in a row, a trailing one) adds nothing, as in the descriptor.
        if (!type.empty())
            m_FileTypes.insert(type);
        return true;
    });
    GUIActions::ParseRootPathList(m_RootPaths, AttributeText(attributes, "root_path"));
}

Core::CCharString CDirectoryMenuBuilder::GetDescriptor(const Containers::IConstNamedAttributes& attributes)
{
    Core::CCharString descriptor("directories=[");
    ForEachItem(AttributeText(attributes, "directories"), [&descriptor](const Core::CCharString& item) {
        descriptor += NormalizedPath(item.GetCString()).GetCString();
        return true;
    });
    descriptor += "]-filetypes=[";
    std::string types;
    ForEachItem(AttributeText(attributes, "file_types"), [&types](const Core::CCharString& item) {
        std::string type;
        if (FileTypeOf(item, type))
        {
            // Follows SetAttributes: a type standing for every file empties the list, so
            // "*.wav;*.*" gives "filetypes=[]", while "*.wav;*.aif" gives "filetypes=[.wav.aif]".
            types.clear();
            return false;
        }
        types += type;
        return true;
    });
    descriptor += types.c_str();
    descriptor += "]-root_path=[";
    CoreUtilities::TStringList roots;
    GUIActions::ParseRootPathList(roots, AttributeText(attributes, "root_path"));
    for (const Core::CCharString& root : roots)
        descriptor += root.GetCString();
    descriptor += "]";
    return descriptor;
}

void CDirectoryMenuBuilder::SetPathString(DataModel::ICaptureString* pString)
{
    if (m_pPathString != nullptr)
        m_pPathString->GetValueChangedEventProvider()->RemoveAllListeners(&m_PathChangedCommand);
    m_pPathString = pString;
    // The new string's value is taken in before the listener is added, so SelectFile's write back
    // to the same string does not return through this binding.
    OnPathStringChanged();
    if (m_pPathString != nullptr)
        m_pPathString->GetValueChangedEventProvider()->AddListener(m_PathChangedCommand);
}

void CDirectoryMenuBuilder::SetIndexParam(DataModel::Objects::CCaptureParam* pParam)
{
    if (m_pIndexParam != nullptr)
        m_pIndexParam->GetValueChangedEventProvider()->RemoveAllListeners(&m_IndexChangedCommand);
    // The parameter's present value selects nothing; only later changes do, and its maximum is set
    // by the next Build.
    m_pIndexParam = pParam;
    if (m_pIndexParam != nullptr)
        m_pIndexParam->GetValueChangedEventProvider()->AddListener(m_IndexChangedCommand);
}

void CDirectoryMenuBuilder::SetNameString(DataModel::ICaptureString* pString)
{
    // Only written, by SelectFile; a change of the name does not select a file.
    m_pNameString = pString;
}

void CDirectoryMenuBuilder::SetRootIndexParam(DataModel::ICaptureParam* pParam)
{
    // Read when a path is looked up and written by SelectFile, but not listened to: changing it
    // alone selects nothing.
    m_pRootIndexParam = pParam;
}

void CDirectoryMenuBuilder::Disconnect()
{
    if (m_pPathString != nullptr)
        m_pPathString->GetValueChangedEventProvider()->RemoveAllListeners(&m_PathChangedCommand);
    if (m_pIndexParam != nullptr)
        m_pIndexParam->GetValueChangedEventProvider()->RemoveAllListeners(&m_IndexChangedCommand);
    m_pPathString = nullptr;
    m_pNameString = nullptr;
    m_pIndexParam = nullptr;
    m_pRootIndexParam = nullptr;
}

int32_t CDirectoryMenuBuilder::GetRootIndexValue() const
{
    if (m_pRootIndexParam == nullptr)
        return -1;
    const double value = std::trunc(m_pRootIndexParam->GetValue());
    // The range is checked before the cast, since converting a double outside int32_t is
    // undefined. The negated form also turns NaN into -1, which FindFile takes as any root; 2.9
    // gives 2.
    if (!(value >= double(INT32_MIN) && value <= double(INT32_MAX)))
        return -1;
    return int32_t(value);
}

void CDirectoryMenuBuilder::Build()
{
    Core::CCharString selected;
    // The chosen file is remembered by path, because its index may mean another file after the
    // rebuild. A bound path string takes precedence over it.
    if (IsValidIndex(m_CurrentIndex))
        selected = m_Files[size_t(m_CurrentIndex)].path;
    else
        m_CurrentIndex = -1;
    if (m_pPathString != nullptr)
        selected = NormalizedPath(m_pPathString->GetValue());

    m_RefusedDirectories.clear();
    m_EntryCount = 0;
    m_bCut = false;
    if (m_pMenu != nullptr)
    {
        m_pMenu->Clear(true);
        // The entries hold menu pointers and item positions of the old content, so they go
        // together with it.
        m_Files.clear();
        for (const Core::CCharString& directory : m_Directories)
        {
            // A refused top folder is recorded in m_RefusedDirectories; a refused sub-folder is
            // left out without a record.
            if (m_FolderCheck && !m_FolderCheck(directory.GetCString()))
                m_RefusedDirectories.push_back(directory);
            else
                AddDirectory(directory.GetCString(), m_pMenu);
        }
        // Added once, to the top menu, however deep in the folders the limit was reached.
        if (m_bCut)
            GUI::AddItemsNotShownItem(*m_pMenu);
    }
    else
    {
        m_Files.clear();
    }

    // The highest valid index: 12 files give 11, and an empty list gives -1.
    if (m_pIndexParam != nullptr)
        m_pIndexParam->GetInfo().SetMax(double(m_Files.size()) - 1.0);

    const int32_t found = FindFile(selected.GetCString(), GetRootIndexValue());
    const int32_t previous = m_CurrentIndex;
    // The old index belongs to the old list. Cleared here, it keeps SelectFile from unchecking an
    // item of the new menu or from returning early as if the file were already chosen.
    m_CurrentIndex = -1;
    // If the chosen file moved from 4 to 6, SelectFile(6) writes the bound objects and sets the
    // mark. If it is gone, SelectFile(-1) does nothing and no file stays current.
    if (found != previous)
    {
        SelectFile(found);
    }
    else if (found != -1 && m_bCheckSelection)
    {
        // The menu was rebuilt: the same file keeps its mark, the bound objects already hold it.
        const SFileEntry& entry = m_Files[size_t(found)];
        if (entry.pMenu != nullptr)
            entry.pMenu->SetItemChecked(entry.itemIndex, true);
        m_CurrentIndex = found;
    }
}

void CDirectoryMenuBuilder::AddDirectory(const char* directory, GUI::IMenu* pMenu)
{
    AddDirectoryAt(directory, pMenu, 0);
}

void CDirectoryMenuBuilder::AddDirectoryAt(const char* directory, GUI::IMenu* pMenu, int32_t depth)
{
    if (directory == nullptr || pMenu == nullptr)
        return;
    // One more item, or the build is cut here.
    auto room = [this] {
        // The count covers submenus and files of all folders together, since only Build resets it.
        // Once it is at the limit each further request is refused, so the outer levels of the
        // recursion stop at their next item as well.
        if (m_EntryCount >= kMaxEntries)
        {
            m_bCut = true;
            return false;
        }
        ++m_EntryCount;
        return true;
    };
    System::CDirectoryWalker walker(directory);
    // Sub-folders first, each as a submenu of its own.
    for (bool more = walker.First(); more; more = walker.Next())
    {
        const char* name = walker.GetName();
        // Following "." or ".." would walk the same folder or its parent again.
        if (!walker.IsDirectory() || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        System::CFilePath subfolder(directory);
        subfolder.AppendComponent(name);
        if (m_FolderCheck && !m_FolderCheck(subfolder.GetPath()))
            continue;
        if (!room())
            return;
        auto* pSubmenu = new GUI::CMenu(name);
        if (pMenu->AddSubMenu(pSubmenu, true) < 0)
        {
            // A negative answer means the menu did not take the submenu, so it is still ours to
            // delete. Its place in the entry count stays used.
            delete pSubmenu;
            continue;
        }
        // Bounds the recursion: a folder found at depth kMaxDepth still gets its submenu, but that
        // submenu stays empty.
        if (depth < kMaxDepth)
            AddDirectoryAt(subfolder.GetPath(), pSubmenu, depth + 1);
    }
    // The same walker starts over for the files, so they follow the submenus in the menu.
    for (bool more = walker.First(); more; more = walker.Next())
    {
        if (walker.IsDirectory())
            continue;
        System::CFilePath path(directory);
        path.AppendComponent(walker.GetName());
        if (!m_FileTypes.empty())
        {
            Core::CCharString extension(path.CreateExtension(), true);
            if (m_FileTypes.find(extension.GetCString()) == m_FileTypes.end())
                continue;
        }
        Core::CCharString title(path.CreateFileNameWithoutExtension(), true);
        if (title.IsEmpty())
            continue;
        if (!room())
            return;

        SFileEntry entry;
        entry.path = path.GetPath();
        // The root is derived from the path, so two entries with equal paths carry the same root
        // index.
        entry.rootIndex = GUIActions::FindRootPathIndex(m_RootPaths, entry.path);
        entry.name = title;
        entry.pMenu = pMenu;
        // The position the entry will take in m_Files. If the menu refuses the item, nothing is
        // pushed and the next file uses the same number, so commands and entries stay aligned.
        const auto fileIndex = int32_t(m_Files.size());
        auto* pAction = new DataModel::Objects::CAction(new CSelectFileCommand(m_pSelf, fileIndex), true);
        pAction->GetInfo().SetName(title.GetCString());
        entry.itemIndex = pMenu->AddActionItem(pAction, true, "");
        if (entry.itemIndex < 0)
        {
            delete pAction;
            continue;
        }
        m_Files.push_back(entry);
    }
}

int32_t CDirectoryMenuBuilder::FindFile(const char* path, int32_t rootIndex) const
{
    const char* wanted = path != nullptr ? path : "";
    int32_t anyRoot = -1;
    for (size_t i = 0; i < m_Files.size(); ++i)
    {
        if (strcmp(m_Files[i].path.GetCString(), wanted) != 0)
            continue;
        if (rootIndex == -1 || m_Files[i].rootIndex == rootIndex)
            return int32_t(i);
        // Remembers the first file with the right path but another root, so an outdated root index
        // does not lose the file. If entries 2 and 5 have the path with root 0 and root 3 is asked
        // for, the answer is 2.
        if (anyRoot == -1)
            anyRoot = int32_t(i);
    }
    return anyRoot;
}

void CDirectoryMenuBuilder::SelectFile(int32_t index)
{
    // Nothing outside the list: no object is written and the check mark stays where it was.
    if (!IsValidIndex(index))
        return;
    {
        // Copies: writing the objects notifies listeners, which may rebuild the list.
        const SFileEntry entry = m_Files[size_t(index)];
        // The root index goes first: writing the path can run OnPathStringChanged, which looks the
        // file up with the root index read at that moment.
        if (m_pRootIndexParam != nullptr)
            WriteInGesture(m_pRootIndexParam, double(entry.rootIndex));
        if (m_pPathString != nullptr)
            WriteInGesture(m_pPathString, entry.path.GetCString());
        if (m_pNameString != nullptr)
            WriteInGesture(m_pNameString, entry.name.GetCString());
        if (DataModel::Objects::CCaptureParam* pIndexParam = m_pIndexParam)
        {
            // Unbound while written, so that the builder's own handler ignores the change.
            pIndexParam->BeginCapture();
            m_pIndexParam = nullptr;
            pIndexParam->SetValue(double(index));
            m_pIndexParam = pIndexParam;
            pIndexParam->EndCapture();
        }
    }
    // The writes above may have selected this file already or rebuilt a shorter list, so the index
    // is checked again. With m_bCheckSelection off, m_CurrentIndex is not updated either.
    if (!m_bCheckSelection || index == m_CurrentIndex || !IsValidIndex(index))
        return;
    if (IsValidIndex(m_CurrentIndex))
    {
        const SFileEntry& current = m_Files[size_t(m_CurrentIndex)];
        if (current.pMenu != nullptr)
            current.pMenu->SetItemChecked(current.itemIndex, false);
    }
    const SFileEntry& chosen = m_Files[size_t(index)];
    if (chosen.pMenu != nullptr)
        chosen.pMenu->SetItemChecked(chosen.itemIndex, true);
    m_CurrentIndex = index;
}

void CDirectoryMenuBuilder::OnIndexParamChanged()
{
    if (m_pIndexParam == nullptr)
        return;
    const double value = std::trunc(m_pIndexParam->GetValue());
    // With 4 files, 3.7 selects file 3, while 4.0, -1.0 and NaN are ignored; the comparison also
    // fails for an empty list.
    if (!(value >= 0.0 && value < double(m_Files.size())))
        return;
    SelectFile(int32_t(value));
    // Selecting through the parameter involves no click on the menu, so its listeners are told
    // here, even when the file was already the current one.
    if (m_pMenu != nullptr)
        NotifyItemSelected(m_pMenu);
}

void CDirectoryMenuBuilder::OnPathStringChanged()
{
    if (m_pPathString == nullptr)
        return;
    const Core::CCharString text = NormalizedPath(m_pPathString->GetValue());
    // Stops the echo of a selection: when the current file already has this path, nothing is
    // written again.
    if (IsValidIndex(m_CurrentIndex) && m_Files[size_t(m_CurrentIndex)].path == text)
        return;
    // A path not in the list gives -1, which SelectFile ignores, so the earlier file keeps its
    // mark.
    SelectFile(FindFile(text.GetCString(), GetRootIndexValue()));
}

}  // namespace Tarsk::AppEngine
