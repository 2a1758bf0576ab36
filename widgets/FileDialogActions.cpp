/*
 * Runs the file and folder dialogs that a skin asks for, in two stages. Execute needs a user
 * gesture, prepares the dialog from the bound strings and the root folders, and shows it. The
 * answer arrives later in StoreChosenFile or StoreChosenFolder, which passes the choice to
 * GrantUserChoice and then writes it to the model. Connect must have bound the model objects
 * before; whatever is unbound is skipped, so each id is optional. The factories turn markup
 * attributes into configured actions.
 */
#include "widgets/FileDialogActions.h"

#include <cmath>
#include <memory>
#include <string>

#include "core/FilePath.h"
#include "gui/FileDialogs.h"

namespace Tarsk::AppEngine::GUIActions
{

namespace
{

// Null text counts as empty, so an unset string takes the same way as an empty one.
std::string Normalized(const char* text)
{
    System::CFilePath path(text ? text : "");
    path.Normalize();
    return path.GetPath();
}

// The folder part of a path (up to and including its last "/") exists.
bool FolderPartExists(const std::string& path)
{
    System::CFilePath file(path.c_str());
    std::unique_ptr<char[]> folder(file.CreateFolderPath());
    // A null or empty folder part counts as missing. The file itself is not tested, so the path of
    // a file still to be saved can pass.
    return folder && *folder.get() && System::IsDirectory(folder.get());
}

std::string LastComponent(const std::string& path)
{
    System::CFilePath file(path.c_str());
    std::unique_ptr<char[]> name(file.CreateFileName());
    return name ? name.get() : "";
}

std::string UnderRoot(const Core::CCharString& root, const std::string& path)
{
    System::CFilePath candidate(path.c_str());
    candidate.MakeAbsolute(root.GetCString());
    return candidate.GetPath();
}

}  // namespace

// ---- file dialogs

CLaunchFileDialogAction::CLaunchFileDialogAction(const char* pathStringId, const char* fileTypes)
    : m_filePathStringId(pathStringId ? pathStringId : ""), m_fileTypes(fileTypes ? fileTypes : "")
{
}

void CLaunchFileDialogAction::SetRootFolders(const char* rootPathText)
{
    // Cleared first, so that a second call replaces the folders of the first.
    m_rootFolders.clear();
    ParseRootPathList(m_rootFolders, rootPathText);
}

bool CLaunchFileDialogAction::Connect(IAppModelConnect& model)
{
    // Drops earlier bindings first: a pointer whose id is now empty would otherwise keep its old
    // object.
    Disconnect();
    bool ok = true;
    Core::IMessageLog* log = GetMessageLog();
    // The results are combined with &=, which does not short-circuit, so one id that is not found
    // still lets the others bind. Connect then returns false with the found objects in place.
    if (!m_filePathStringId.IsEmpty())
        ok &= (m_pathString = FindWritableString(model, log, m_filePathStringId.GetCString())) != nullptr;
    if (!m_fileNameStringId.IsEmpty())
        ok &= (m_nameString = FindWritableString(model, log, m_fileNameStringId.GetCString())) != nullptr;
    if (!m_resultParamId.IsEmpty())
        ok &= (m_resultParam = FindWritableParam(model, log, m_resultParamId.GetCString())) != nullptr;
    if (!m_rootIndexParamId.IsEmpty())
        ok &= (m_rootIndexParam = FindWritableParam(model, log, m_rootIndexParamId.GetCString())) != nullptr;
    return ok;
}

void CLaunchFileDialogAction::Disconnect()
{
    m_pathString = nullptr;
    m_nameString = nullptr;
    m_resultParam = nullptr;
    m_rootIndexParam = nullptr;
}

void CLaunchFileDialogAction::RunDialog(GUI::Dialogs::CFileDialog& dialog)
{
    // Without a user gesture nothing is shown and no model object is written, the result parameter
    // included.
    if (!TakeUserGesture(m_isOpenDialog ? "File open dialog" : "File save dialog"))
        return;
    dialog.SetOpenBundles(m_openBundles);

    const int32_t rootCount = int32_t(m_rootFolders.size());
    int32_t rootIndex = -1;
    if (m_rootIndexParam)
    {
        // With two roots, 1.9 selects root 1, while 2 or -1 leaves the index at -1, meaning no
        // preferred root. NaN fails both comparisons and does the same.
        const double value = std::trunc(m_rootIndexParam->GetValue());
        if (value >= 0 && value < rootCount)
            rootIndex = int32_t(value);
    }
    const char* nameValue = m_nameString ? m_nameString->GetValue() : nullptr;
    const std::string name = nameValue ? nameValue : "";

    if (m_pathString)
    {
        std::string path = Normalized(m_pathString->GetValue());
        // Set once the folder part of the path is found to exist; otherwise the default folder is
        // used below.
        bool resolved = false;
        if (!path.empty())
        {
            if (path[0] == '/')
                resolved = FolderPartExists(path);
            else
            {
                // The preferred root is tried first, then the roots in list order. With three
                // roots and index 2 the order is 2, 0, 1, 2; the repeat costs one more test and
                // cannot change the outcome.
                std::vector<int32_t> order;
                if (rootIndex >= 0)
                    order.push_back(rootIndex);
                for (int32_t i = 0; i < rootCount; ++i)
                    order.push_back(i);
                for (int32_t i : order)
                {
                    const std::string candidate = UnderRoot(m_rootFolders[size_t(i)], path);
                    if (FolderPartExists(candidate))
                    {
                        // The first root that has the folder wins, so a folder present under
                        // several roots opens under the earliest one in this order.
                        path = candidate;
                        resolved = true;
                        break;
                    }
                }
            }
        }
        if (resolved)
            dialog.SetDefaultFilePath(path.c_str());
        else
        {
            std::string folder = m_defaultFolder.GetCString();
            // Without a default folder the preferred root stands in, or the first root when no
            // index was usable.
            if (folder.empty() && rootCount > 0)
                folder = m_rootFolders[size_t(rootIndex >= 0 ? rootIndex : 0)].GetCString();
            // A folder named by the skin is only created where the skin may write.
            if (!folder.empty() && CreateSkinFolder(folder.c_str()))
                dialog.SetDefaultFolder(folder.c_str());
            // A save dialog still proposes a file name when the stored folder is gone: a path
            // ending in Old/Lead.txt keeps Lead.txt, now placed in the fallback folder. The bound
            // name is used only when the path yields none. An open dialog gets no proposal.
            if (!m_isOpenDialog && (!path.empty() || !name.empty()))
            {
                std::string file = LastComponent(path);
                if (file.empty())
                    file = name;
                System::CFilePath proposed(folder.c_str());
                proposed.AppendComponent(file.c_str());
                proposed.Normalize();
                dialog.SetDefaultFilePath(proposed.GetPath());
            }
        }
    }

    dialog.SetFileTypes(m_fileTypes.GetCString(), m_fileTypes.GetCString());
    dialog.SetTitle(m_title.GetCString());

    // The dialog holds nobody: the user's answer comes back later, to the one place that keeps it.
    dialog.Show(nullptr, AnswerThenRest<const char*>(m_dialogs, [this](const char* chosen) { StoreChosenFile(chosen); }));
}

void CLaunchFileDialogAction::StoreChosenFile(const char* chosenText)
{
    // Stays 0 on cancel, when only the result parameter is written and the strings and the root
    // index keep their values.
    double result = 0;
    if (chosenText)
    {
        // Takes the full path, before it is shortened, and comes ahead of the model writes, so
        // that whatever reacts to them finds the choice already granted.
        GrantUserChoice(chosenText);
        if (m_pathString || m_rootIndexParam)
        {
            // A working copy, because FindRootPathIndex edits its argument to make it relative to
            // the root found. The untouched chosenText is needed again for the name below.
            Core::CCharString relative(chosenText);
            const int32_t index = FindRootPathIndex(m_rootFolders, relative);
            // The index goes first: a listener on the path string then reads the root that belongs
            // to the new path.
            if (m_rootIndexParam)
                WriteInGesture(*m_rootIndexParam, index);
            if (m_pathString)
                m_pathString->SetValue(relative.GetCString());
        }
        if (m_nameString)
        {
            System::CFilePath file(chosenText);
            std::unique_ptr<char[]> bare(file.CreateFileNameWithoutExtension());
            // Stored without folder and extension; empty if no name can be taken from the path.
            m_nameString->SetValue(bare ? bare.get() : "");
        }
        result = 1;
    }
    // Written last, so a listener that sees 1 finds the path, index and name already stored.
    if (m_resultParam)
        WriteInGesture(*m_resultParam, result);
}

void CLaunchFileOpenDialogAction::Execute()
{
    // Must be set before RunDialog, which reads it to label the gesture and to leave out the
    // proposed file name.
    m_isOpenDialog = true;
    GUI::Dialogs::CFileOpenDialog dialog;
    dialog.SetOpenOption(true);
    RunDialog(dialog);
}

bool CLaunchFileSaveDialogAction::Connect(IAppModelConnect& model)
{
    // Depends on the file types alone, so it is set even when binding to the model fails.
    m_defaultExtension = DefaultExtensionOf(m_fileTypes.GetCString()).c_str();
    return CLaunchFileDialogAction::Connect(model);
}

void CLaunchFileSaveDialogAction::Execute()
{
    GUI::Dialogs::CFileSaveDialog dialog;
    // Has to be set before RunDialog, since that also shows the dialog.
    if (!m_defaultExtension.IsEmpty())
        dialog.SetDefaultExtension(m_defaultExtension.GetCString());
    RunDialog(dialog);
}

ICustomAction* CLaunchFileDialogActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    // Markup without file types gets the wildcard "*".
    const char* fileTypes = attributes.GetValue("file_types");
    CLaunchFileDialogAction* action =
        CreateDialogAction(attributes, GetAttributeText(attributes, "file_path_string_id"), fileTypes ? fileTypes : "*");
    // A concrete factory may decline by returning null; the setters below need an action.
    if (!action)
        return nullptr;
    action->SetOpenBundles(!Containers::AttributeEquals(attributes, "open_bundles", "false"));
    action->SetFileNameStringId(GetAttributeText(attributes, "file_name_string_id"));
    action->SetTitle(GetAttributeText(attributes, "title"));
    action->SetResultParamId(GetAttributeText(attributes, "result_param_id"));
    action->SetRootIndexParamId(GetAttributeText(attributes, "root_path_index_param_id"));
    // Goes through GetPathAttribute, unlike the plain texts around it, because SetDefaultFolder
    // expects a normalized path.
    action->SetDefaultFolder(GetPathAttribute(attributes, "default_path").GetCString());
    action->SetRootFolders(GetAttributeText(attributes, "root_path"));
    return action;
}

CLaunchFileDialogAction* CLaunchFileOpenDialogActionFactory::CreateDialogAction(
    const Containers::IConstNamedAttributes&, const char* pathStringId, const char* fileTypes)
{
    return new CLaunchFileOpenDialogAction(pathStringId, fileTypes);
}

CLaunchFileDialogAction* CLaunchFileSaveDialogActionFactory::CreateDialogAction(
    const Containers::IConstNamedAttributes&, const char* pathStringId, const char* fileTypes)
{
    return new CLaunchFileSaveDialogAction(pathStringId, fileTypes);
}

// ---- folder dialog

CLaunchFolderSelectDialogAction::CLaunchFolderSelectDialogAction(const char* pathStringId, const char* rootPathText)
    : m_pathStringId(pathStringId ? pathStringId : "")
{
    ParseRootPathList(m_rootFolders, rootPathText);
}

bool CLaunchFolderSelectDialogAction::Connect(IAppModelConnect& model)
{
    m_pathString = nullptr;
    // No id is not a failure: the dialog still runs and its choice is still granted, but no string
    // receives it.
    if (m_pathStringId.IsEmpty())
        return true;
    m_pathString = FindWritableString(model, GetMessageLog(), m_pathStringId.GetCString());
    return m_pathString != nullptr;
}

void CLaunchFolderSelectDialogAction::Execute()
{
    if (!TakeUserGesture("Folder dialog"))
        return;
    GUI::Dialogs::CFolderSelectDialog dialog;
    if (m_pathString)
    {
        // The stored path is normalized first and then resolved in place against the roots, so the
        // dialog starts from the result and the model's string stays unchanged.
        Core::CCharString path(Normalized(m_pathString->GetValue()).c_str());
        ResolveRootPath(m_rootFolders, path, true, -1);
        dialog.SetDefaultFolder(path.GetCString());
    }
    dialog.Show(nullptr,
                AnswerThenRest<const char*>(m_dialogs, [this](const char* chosen) { StoreChosenFolder(chosen); }));
}

void CLaunchFolderSelectDialogAction::StoreChosenFolder(const char* chosenText)
{
    // Cancelling leaves the string as it was.
    if (!chosenText)
        return;
    // Comes before the test for a bound string, so the choice is granted even if it is stored
    // nowhere.
    GrantUserChoice(chosenText);
    if (!m_pathString)
        return;
    Core::CCharString relative(chosenText);
    // Called for its effect on the path alone; this action has no parameter for the index.
    FindRootPathIndex(m_rootFolders, relative);
    m_pathString->SetValue(relative.GetCString());
}

ICustomAction* CLaunchFolderSelectDialogActionFactory::CreateAction(
    const Containers::IConstNamedAttributes& attributes)
{
    return new CLaunchFolderSelectDialogAction(GetAttributeText(attributes, "file_path_string_id"),
                                               GetAttributeText(attributes, "root_path"));
}

}  // namespace Tarsk::AppEngine::GUIActions
