/*
 * Runs a modal chooser for files and folders, built from the toolkit's own widgets. SetStart
 * settles on an existing folder, CreateContent builds the controls when the window opens, and
 * FillEntries keeps m_Entries and the drop-down list in step, index for index. A pick changes the
 * folder or the name field; Confirm checks the typed name and sets m_Chosen. Ok, Cancel and a
 * closed window meet in Finish, which takes m_Done out of the window before closing it, so the
 * caller hears one answer. Dismiss and the destructor drop m_Done instead, without an answer.
 */
#include "gui/FileSelectWindow.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/DirectoryWalker.h"
#include "core/FilePath.h"
#include "core/ThreadInvoker.h"
#include "gui/GUIUtils.h"
#include "gui/graphics/TextDrawer.h"
#include "gui/layout/WidgetLayoutCell.h"
#include "gui/x11/X11Modality.h"

namespace Tarsk::GUI::Dialogs
{

namespace
{

constexpr int32_t kWindowHMargin = 20;
constexpr int32_t kWindowVMargin = 10;
constexpr int32_t kWindowSpacing = 8;
constexpr int32_t kRowSpacing = 5;
constexpr int32_t kWindowButtonSpacing = 10;
constexpr int32_t kCaptionWidth = 60;
constexpr int32_t kValueWidth = 320;
constexpr int32_t kRowHeight = 23;

// The kinds, as the system panel numbers them.
constexpr int32_t kOpen = 0;
constexpr int32_t kSave = 1;
constexpr int32_t kFolder = 2;

// Trailing slashes go so that ParentOf and the last-component searches find a name after the last
// "/". The size test keeps the root: "/" stays "/".
std::string Normalized(const std::string& path)
{
    System::CFilePath normalized(path.c_str());
    normalized.Normalize();
    std::string text = normalized.GetPath();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// An absolute name replaces the folder, so a full path typed in the field works from wherever the
// dialog stands.
std::string Join(const std::string& folder, const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return Normalized(name);
    return Normalized(folder + "/" + name);
}

// Cuts at the last slash: "/a/b" gives "/a". For "/a" the slash is at 0 and the cut would leave an
// empty string, so the root is returned; the root is its own parent.
std::string ParentOf(const std::string& folder)
{
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return folder.substr(0, slash);
}

// Strips spaces and tabs at both ends; null and blank text give an empty string. For "  ab " first
// is 2 and last is 3, so 3 - 2 + 1 = 2 characters are kept.
std::string Trimmed(const char* text)
{
    std::string result = text != nullptr ? text : "";
    const size_t first = result.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = result.find_last_not_of(" \t");
    return result.substr(first, last - first + 1);
}

// A caption or value: fixed size, left-aligned, shortened with an ellipsis when too long.
void SetUpLabel(LightWidgets::CTextLightWidget& label, const char* text, int32_t width)
{
    label.m_Text.SetValue(text);
    label.m_Drawer.SetAutoSize(false);
    Graphics::CTextFormat format;
    format.hAlign = Graphics::CTextFormat::kLeft;
    label.m_Drawer.SetTextFormat(format);
    label.m_Drawer.SetFitTextMode(Graphics::CTextDrawer::kFitEllipsis);
    label.m_Drawer.SetSize(Core::C2DSize(width, kRowHeight));
}

}  // namespace

// Null types allow every file, while a list that is there but empty allows none. The types are
// copied into strings of the window's own, so the caller's list need not outlive this call.
CFileSelectWindow::CFileSelectWindow(int32_t kind, const std::vector<Core::CCharString>* pTypes)
    : CWidgetEventsTarget(&m_EventsHandler)
    , m_Kind(kind)
    , m_bAllTypes(pTypes == nullptr)
    , m_EntryPickedCommand(this, &CFileSelectWindow::OnEntryPicked)
    , m_OkCommand(this, &CFileSelectWindow::Confirm)
    , m_CancelCommand(this, &CFileSelectWindow::OnCancel)
{
    if (pTypes != nullptr)
    {
        for (const Core::CCharString& type : *pTypes)
            m_Types.emplace_back(type.GetCString());
    }
    GetDefaultButtonManager().AddButton(&m_OkButton);
    GetDefaultButtonManager().AddButton(&m_CancelButton);
    SetCloseOnEscape(true);
}

CFileSelectWindow::~CFileSelectWindow()
{
    // Dropped before Destroy, so that OnModalEnded, should closing reach it, finds no completion
    // to answer.
    m_Done = TCompletion<const char*>();
    m_Tie.Untie();
    m_BoxGuard.CancelAll();
    if (IsCreated())
        Destroy();
    GetDefaultButtonManager().RemoveAllButtons();
    if (m_bListening)
    {
        // The commands are members that call back into this window, so the events let go of them
        // before they are destroyed.
        m_EntryList.GetSelectionEvent().RemoveAllListeners(&m_EntryPickedCommand);
        m_OkButton.GetClickEvent().RemoveAllListeners(&m_OkCommand);
        m_CancelButton.GetClickEvent().RemoveAllListeners(&m_CancelCommand);
        m_NameField.GetReturnKeyEvent().RemoveAllListeners(&m_OkCommand);
    }
    // The layout cells hold pointers to the member widgets, so they go while those still exist.
    m_pLayout.reset();
}

void CFileSelectWindow::SetStart(const char* folder, const char* file)
{
    std::string start = folder != nullptr ? folder : "";
    if (start.empty())
    {
        // HOME counts when it is an absolute path; unset, empty or relative, it gives way to the
        // root.
        const char* home = getenv("HOME");
        start = home != nullptr && home[0] == '/' ? home : "/";
    }
    if (start[0] != '/')
    {
        // With a null buffer getcwd allocates the result, hence the free below, which accepts null
        // too. If it fails, the relative path is taken from the root.
        char* cwd = getcwd(nullptr, 0);
        start = std::string(cwd != nullptr ? cwd : "") + "/" + start;
        free(cwd);
    }
    // The path is absolute from here on, so each ParentOf step in the loop shortens it until it
    // reaches "/", where the loop ends. With "/a/b/c" asked for and just "/a" there, it tries
    // "/a/b" and stops at "/a".
    start = Normalized(start);
    // The nearest folder that is there.
    while (start != "/" && !System::IsDirectory(start.c_str()))
        start = ParentOf(start);
    m_Folder = start;
    m_StartName = file != nullptr ? file : "";
}

void CFileSelectWindow::Show(TCompletion<const char*> done, std::function<void()> whenClosed)
{
    m_Done = std::move(done);
    m_WhenClosed = std::move(whenClosed);
    m_Chosen.clear();
    // A window that was not created cannot go up as a dialog; the request ends as a cancelled one,
    // so done and whenClosed are still handed on.
    if (!IsCreated())
    {
        Finish(false);
        return;
    }
    m_Tie.Tie(this, m_Done);
    BeginModal();
}

// Closes without an answer: done is dropped, not called with null. The owner is still told through
// whenClosed, from a later pass, because it may let go of the window there.
void CFileSelectWindow::Dismiss()
{
    m_Done = TCompletion<const char*>();
    m_Tie.Untie();
    m_BoxGuard.CancelAll();
    CWindow::Dismiss();
    if (std::function<void()> whenClosed = std::move(m_WhenClosed))
        Private::DeliverLater(whenClosed);
}

// Finish empties m_Done before it closes the window, so a completion still wanted here means that
// neither Ok nor Cancel has answered.
void CFileSelectWindow::OnModalEnded()
{
    // Closed by Escape or its close box: cancelled.
    if (m_Done.IsWanted())
        Finish(false);
}

bool CFileSelectWindow::OnOpen(const IWindowCreateEvent& event)
{
    if (!CWidgetEventsTarget::OnOpen(event))
        return false;
    return CreateContent();
}

bool CFileSelectWindow::CreateContent()
{
    IWidget* pContent = GetContentWidget();
    if (pContent == nullptr)
        return false;
    // SetStart leaves at least "/" in m_Folder, so an empty one means it was not called, or got no
    // further than its default.
    if (m_Folder.empty())
        SetStart(nullptr, m_StartName.c_str());

    SetUpLabel(m_FolderCaption, "Folder:", kCaptionWidth);
    SetUpLabel(m_FolderLabel, m_Folder.c_str(), kValueWidth);
    // In the folder dialog the field itself is captioned "Folder:", so the line above it, the
    // folder being looked at, becomes "In:".
    SetUpLabel(m_NameCaption, m_Kind == kFolder ? "Folder:" : "Name:", kCaptionWidth);
    if (m_Kind == kFolder)
        m_FolderCaption.m_Text.SetValue("In:");
    // As wide as a caption, the gap and a value together, 60 + 5 + 320 = 385, so the list spans
    // both columns of the rows around it.
    m_EntryList.SetSize(Core::C2DSize(kCaptionWidth + kRowSpacing + kValueWidth, 25));
    m_NameField.SetSize(Core::C2DSize(kValueWidth, kRowHeight));
    m_NameField.GetTextCapture()->SetValue(m_StartName.c_str());
    if (!m_FolderCaptionAdapter.Create(pContent) || !m_FolderLabelAdapter.Create(pContent) ||
        !m_EntryList.Create(pContent) || !m_NameCaptionAdapter.Create(pContent) || !m_NameField.Create(pContent) ||
        !m_OkButton.Create(pContent) || !m_CancelButton.Create(pContent))
        return false;
    m_OkButton.SetText("Ok");
    m_CancelButton.SetText("Cancel");
    GetDefaultButtonManager().SetDefaultButton(&m_OkButton);
    FillEntries();
    // The proposed file, when it is there, shows as the list's choice.
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (!m_Entries[i].bFolder && m_Entries[i].name == m_StartName)
            m_EntryList.SelectItem(int32_t(i));
    }

    using Layout::CGroupLayoutCell;
    using Layout::CLayoutOptions;
    CLayoutOptions left;
    left.SetHAlign(Core::Align::kLeft);
    auto row = [](IWidget& caption, IWidget& value) {
        auto* pRow = new CGroupLayoutCell(0, 0, 0, 0, kRowSpacing, Layout::kHorizontal);
        pRow->AddChild(new CWidgetLayoutCell(&caption, 0, 0, 0, Layout::kHorizontal), CLayoutOptions(), true);
        pRow->AddChild(new CWidgetLayoutCell(&value, 0, 0, 0, Layout::kHorizontal), CLayoutOptions(), true);
        return pRow;
    };
    m_pLayout = std::make_unique<CWidgetLayoutCell>(pContent, kWindowHMargin, kWindowVMargin, kWindowSpacing, Layout::kVertical);
    m_pLayout->AddChild(row(m_FolderCaptionAdapter, m_FolderLabelAdapter), left, true);
    CLayoutOptions fullWidth;
    fullWidth.SetRelativeWidth(1.0f);
    m_pLayout->AddChild(new CWidgetLayoutCell(&m_EntryList, 0, 0, 0, Layout::kVertical), fullWidth, true);
    m_pLayout->AddChild(row(m_NameCaptionAdapter, m_NameField), left, true);
    m_pLayout->AddChild(new CGroupLayoutCell(0, 0, 0, 0, 0, Layout::kVertical), CLayoutOptions(), true);
    auto* pButtons = new CGroupLayoutCell(0, 0, 0, 0, kWindowButtonSpacing, Layout::kHorizontal);
    pButtons->AddChild(new CWidgetLayoutCell(&m_OkButton, 0, 0, 0, Layout::kHorizontal), CLayoutOptions(), true);
    pButtons->AddChild(new CWidgetLayoutCell(&m_CancelButton, 0, 0, 0, Layout::kHorizontal), CLayoutOptions(), true);
    CLayoutOptions rightAligned;
    rightAligned.SetHAlign(Core::Align::kRight);
    m_pLayout->AddChild(pButtons, rightAligned, true);
    m_pLayout->SetAutoWidth(true);
    m_pLayout->SetAutoHeight(true);
    m_pLayout->UpdateLayoutAt(Core::C2DPoint(0, 0));
    Center();

    // A window opened again must not add its commands twice, or one click would confirm twice. On
    // the first opening this also comes after the list was filled and preselected, so that
    // selection does not count as the user's pick.
    if (!m_bListening)
    {
        m_EntryList.GetSelectionEvent().AddListener(m_EntryPickedCommand);
        m_OkButton.GetClickEvent().AddListener(m_OkCommand);
        m_CancelButton.GetClickEvent().AddListener(m_CancelCommand);
        // Return in the field confirms, as the default button would.
        m_NameField.GetReturnKeyEvent().AddListener(m_OkCommand);
        m_bListening = true;
    }
    // With the proposed name selected, typing replaces it.
    m_NameField.SetFocus(true);
    m_NameField.SelectAll();
    return true;
}

// Compares the end of the name with each type, case included, and wants a dot before it. For
// "a.fxp" and "fxp", 5 > 3 + 1 holds, the last three characters match and name[1] is the dot.
// ".fxp" fails the size test, as nothing precedes its dot. That test also keeps the unsigned
// subtractions from wrapping.
bool CFileSelectWindow::IsAllowed(const std::string& name) const
{
    if (m_bAllTypes)
        return true;
    for (const std::string& type : m_Types)
    {
        if (name.size() > type.size() + 1 && name.compare(name.size() - type.size(), type.size(), type) == 0 &&
            name[name.size() - type.size() - 1] == '.')
            return true;
    }
    return false;
}

// Needs a type list: with every type allowed, each folder would pass IsAllowed and none could be
// gone into.
bool CFileSelectWindow::IsBundleItem(const std::string& name) const
{
    return m_bBundlesAreItems && m_Kind == kOpen && !m_bAllTypes && IsAllowed(name);
}

void CFileSelectWindow::FillEntries()
{
    m_Entries.clear();
    std::vector<SEntry> folders, files;
    System::CDirectoryWalker walker(m_Folder.c_str());
    for (bool more = walker.First(); more; more = walker.Next())
    {
        const char* name = walker.GetName();
        // Hidden entries (and "." and "..") are not listed; a hidden name can still be typed.
        if (name[0] == '.')
            continue;
        // The walker gives bare names, so the folder is put in front before the file system is
        // asked.
        const bool bFolder = System::IsDirectory(Join(m_Folder, name).c_str());
        // A bundle is entered as a file (bFolder false). It is therefore sorted among the files,
        // and picking it puts its name in the field.
        if (bFolder && IsBundleItem(name))
            files.push_back({name, false});
        else if (bFolder)
            folders.push_back({name, true});
        else if (m_Kind != kFolder && IsAllowed(name))
            files.push_back({name, false});
    }
    auto byName = [](const SEntry& a, const SEntry& b) { return strcasecmp(a.name.c_str(), b.name.c_str()) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    // The root has no parent to offer. Elsewhere ".." takes index 0, so with two sub-folders the
    // first file is at index 3.
    if (m_Folder != "/")
        m_Entries.push_back({"..", true});
    m_Entries.insert(m_Entries.end(), folders.begin(), folders.end());
    m_Entries.insert(m_Entries.end(), files.begin(), files.end());

    // The items are added in the order of m_Entries, since a pick comes back as an index into it.
    // The "/" after a folder is for display; the stored name goes without it.
    m_EntryList.RemoveAllItems();
    for (const SEntry& entry : m_Entries)
        m_EntryList.AddItem(entry.bFolder ? (entry.name + "/").c_str() : entry.name.c_str());
    m_EntryList.SelectItem(-1);
    m_FolderLabel.m_Text.SetValue(m_Folder.c_str());
}

void CFileSelectWindow::ShowFolder(const std::string& folder)
{
    m_Folder = folder;
    FillEntries();
}

// Remembers the pick and leaves the work to OnEntryPickedLater. When the call cannot be queued it
// runs at once, so the pick is not lost.
void CFileSelectWindow::OnEntryPicked()
{
    m_PendingEntry = m_EntryList.GetSelectedIndex();
    // The list's menu is still finishing the pick: the list is changed once it is done.
    System::IThreadInvoker* pInvoker = GetThreadInvoker();
    if (pInvoker == nullptr ||
        !pInvoker->InvokeAsync(new Core::TCommand<CFileSelectWindow>(this, &CFileSelectWindow::OnEntryPickedLater), 1))
        OnEntryPickedLater();
}

void CFileSelectWindow::OnEntryPickedLater()
{
    const int32_t index = m_PendingEntry;
    // Taking the index clears it: after two quick picks the first call handles the latest one and
    // the second finds -1 and returns.
    m_PendingEntry = -1;
    if (index < 0 || size_t(index) >= m_Entries.size())
        return;
    const SEntry entry = m_Entries[size_t(index)];
    if (entry.bFolder)
    {
        ShowFolder(entry.name == ".." ? ParentOf(m_Folder) : Join(m_Folder, entry.name));
        // An emptied field makes Ok choose the folder just entered; a name left there would be
        // looked for inside it. The file dialogs keep the typed name, so a save name survives
        // changing folders.
        if (m_Kind == kFolder)
            m_NameField.GetTextCapture()->SetValue("");
        return;
    }
    m_NameField.GetTextCapture()->SetValue(entry.name.c_str());
}

// Either sets m_Chosen and calls Finish(true), or returns with the window still open so that the
// user can correct the name.
void CFileSelectWindow::Confirm()
{
    const std::string name = Trimmed(m_NameField.GetTextCapture()->GetValue());
    const char* title = GetTitle();
    if (m_Kind == kFolder)
    {
        // An empty field means the folder being shown.
        const std::string path = name.empty() ? m_Folder : Join(m_Folder, name);
        if (!System::IsDirectory(path.c_str()))
        {
            GUIUtils::ShowErrorMessage(GetNativeHandle(), ("There is no folder \"" + path + "\".").c_str(), title);
            return;
        }
        m_Chosen = path;
        Finish(true);
        return;
    }
    if (name.empty())
        return;
    std::string path = Join(m_Folder, name);
    const size_t slash = path.find_last_of('/');
    // The bundle test takes the last component, because the typed text may hold a whole path.
    if (System::IsDirectory(path.c_str()) && !IsBundleItem(path.substr(slash + 1)))
    {
        // A folder typed as the name is gone into, as a picked one is.
        ShowFolder(path);
        m_NameField.GetTextCapture()->SetValue("");
        return;
    }
    if (m_Kind == kOpen && !System::PathExists(path.c_str()))
    {
        GUIUtils::ShowErrorMessage(GetNativeHandle(), ("There is no file \"" + path + "\".").c_str(), title);
        return;
    }
    if (m_Kind == kSave)
    {
        // The name as it will be written: a question about the name without its extension would be about
        // another file.
        path = WithDefaultExtension(path, m_DefaultExtension);
        // The typed name may itself lead through folders, as in "sub/Sound", so the parent of the
        // finished path is checked rather than m_Folder.
        if (!System::IsDirectory(ParentOf(path).c_str()))
        {
            GUIUtils::ShowErrorMessage(GetNativeHandle(), ("There is no folder \"" + ParentOf(path) + "\".").c_str(),
                                       title);
            return;
        }
        if (System::PathExists(path.c_str()))
        {
            // The window waits for the answer (it takes no input meanwhile): only "Replace" chooses the file.
            AskToReplace(path.substr(path.find_last_of('/') + 1), title, GetNativeHandle(),
                         TCompletion<int32_t>(m_BoxGuard, [this, path](int32_t answer) {
                             if (answer != 0)
                                 return;
                             m_Chosen = path;
                             Finish(true);
                         }));
            return;
        }
    }
    m_Chosen = path;
    Finish(true);
}

// Any dot in the last component counts as an extension: "/p/Sound" with "fxp" becomes
// "/p/Sound.fxp", while "/p/Sound.v2" and "/p/.Sound" stay as they are.
std::string WithDefaultExtension(const std::string& path, const std::string& extension)
{
    if (extension.empty())
        return path;
    // The chosen name, not the whole path, gets it: "…/my.presets/Sound" still lacks one.
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.find('.') == std::string::npos ? path + "." + extension : path;
}

void AskToReplace(const std::string& name, const char* title, void* parent, TCompletion<int32_t> done)
{
    const std::string question = "\"" + name + "\" already exists. Do you want to replace it?";
    CMessageBoxSettings settings;
    settings.title = title;
    settings.text = question.c_str();
    // The button order carries the meaning: Confirm takes answer 0, the first button, as leave to
    // replace.
    settings.buttons[0] = "Replace";
    settings.buttons[1] = "Cancel";
    settings.buttonCount = 2;
    settings.type = CMessageBoxSettings::kTypeWarning;
    GUIUtils::ShowMessageBox(settings, std::move(done), parent);
}

void CFileSelectWindow::OnCancel()
{
    Finish(false);
}

void CFileSelectWindow::Finish(bool bConfirmed)
{
    // Everything the answer needs is moved or copied into locals, since the delivery runs later
    // and must not reach into a window that may be gone. A moved-from member has no defined
    // content, so both are also set empty.
    TCompletion<const char*> done = std::move(m_Done);
    m_Done = TCompletion<const char*>();
    m_Tie.Untie();
    m_BoxGuard.CancelAll();
    std::function<void()> whenClosed = std::move(m_WhenClosed);
    m_WhenClosed = nullptr;
    const std::string chosen = m_Chosen;
    // A button is still inside its click: the window closes now, the answer follows from a later pass.
    CloseAndDeliver(
        [done, bConfirmed, chosen, whenClosed]() mutable {
            // Null tells a cancel from a choice. The caller is answered before whenClosed, in
            // which the owner may release the window.
            done(bConfirmed ? chosen.c_str() : nullptr);
            if (whenClosed)
                whenClosed();
        },
        true);
}

}  // namespace Tarsk::GUI::Dialogs
