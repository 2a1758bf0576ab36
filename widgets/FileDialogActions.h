#pragma once
// The skin actions that ask the user for a file to open, a file to save or a folder, and keep the answer
// in model strings and parameters (paths relative to the root folder they lie under).

#include <cstdint>

#include "core/CharString.h"
#include "gui/Completion.h"
#include "widgets/GUIActions.h"

namespace Tarsk::GUI::Dialogs
{
class CFileDialog;
}

namespace Tarsk::AppEngine::GUIActions
{

class CLaunchFileDialogAction : public CBaseCustomAction
{
public:
    CLaunchFileDialogAction(const char* pathStringId, const char* fileTypes);

    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;

    void SetOpenBundles(bool open) { m_openBundles = open; }
    void SetTitle(const char* title) { m_title = title; }
    void SetFileNameStringId(const char* id) { m_fileNameStringId = id; }
    void SetResultParamId(const char* id) { m_resultParamId = id; }
    void SetRootIndexParamId(const char* id) { m_rootIndexParamId = id; }
    // Normalized by the caller.
    void SetDefaultFolder(const char* folder) { m_defaultFolder = folder; }
    void SetRootFolders(const char* rootPathText);
    const TStringList& GetRootFolders() const { return m_rootFolders; }

protected:
    // Prepares the dialog from the model's strings and parameters and shows it; the answer is written back
    // when the user gives it.
    void RunDialog(GUI::Dialogs::CFileDialog& dialog);
    // Where the user's answer arrives (the chosen path, null when cancelled): the one place that keeps it
    // in the skin's objects.
    void StoreChosenFile(const char* chosenPath);

    bool m_openBundles = true;
    Core::CCharString m_title;
    TStringList m_rootFolders;
    Core::CCharString m_defaultFolder;
    Core::CCharString m_fileNameStringId;
    Core::CCharString m_resultParamId;
    Core::CCharString m_rootIndexParamId;
    DataModel::ICaptureString* m_pathString = nullptr;  // not owned
    DataModel::ICaptureString* m_nameString = nullptr;
    DataModel::ICaptureParam* m_resultParam = nullptr;
    DataModel::ICaptureParam* m_rootIndexParam = nullptr;
    Core::CCharString m_filePathStringId;
    Core::CCharString m_fileTypes;
    bool m_isOpenDialog = false;
    // The dialog shown last goes with the action, unanswered.
    GUI::CCompletionGuard m_dialogs;
};

class CLaunchFileOpenDialogAction : public CLaunchFileDialogAction
{
public:
    using CLaunchFileDialogAction::CLaunchFileDialogAction;
    void Execute() override;
};

class CLaunchFileSaveDialogAction : public CLaunchFileDialogAction
{
public:
    using CLaunchFileDialogAction::CLaunchFileDialogAction;
    // Takes the default extension from the first file type first.
    bool Connect(IAppModelConnect& model) override;
    void Execute() override;
    const char* GetDefaultExtension() const { return m_defaultExtension.GetCString(); }

private:
    Core::CCharString m_defaultExtension;
};

class CLaunchFileDialogActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
    // The concrete action of the factory's kind.
    virtual CLaunchFileDialogAction* CreateDialogAction(const Containers::IConstNamedAttributes& attributes,
                                                        const char* pathStringId, const char* fileTypes) = 0;
};

class CLaunchFileOpenDialogActionFactory : public CLaunchFileDialogActionFactory
{
public:
    CLaunchFileDialogAction* CreateDialogAction(const Containers::IConstNamedAttributes& attributes,
                                                const char* pathStringId, const char* fileTypes) override;
};

class CLaunchFileSaveDialogActionFactory : public CLaunchFileDialogActionFactory
{
public:
    CLaunchFileDialogAction* CreateDialogAction(const Containers::IConstNamedAttributes& attributes,
                                                const char* pathStringId, const char* fileTypes) override;
};

class CLaunchFolderSelectDialogAction : public CBaseCustomAction
{
public:
    CLaunchFolderSelectDialogAction(const char* pathStringId, const char* rootPathText);

    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override { m_pathString = nullptr; }
    void Execute() override;

private:
    // Where the user's answer arrives (the chosen folder, null when cancelled).
    void StoreChosenFolder(const char* chosenPath);

    TStringList m_rootFolders;
    DataModel::ICaptureString* m_pathString = nullptr;  // not owned
    Core::CCharString m_pathStringId;
    GUI::CCompletionGuard m_dialogs;
};

class CLaunchFolderSelectDialogActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

}  // namespace Tarsk::AppEngine::GUIActions
