#pragma once
// The skin actions that paste a model object's value from the system clipboard, save it into an export
// file, and ask the user for the export file to save into or to load from. Export files and clipboard
// documents are those that the copy and load actions use.

#include <cstdint>

#include "core/CharString.h"
#include "core/Command.h"
#include "gui/Completion.h"
#include "widgets/GUIActions.h"
#include "widgets/LoadCopyObjectActions.h"

namespace Tarsk::System
{
class ITimerProvider;
}

namespace Tarsk::AppEngine::GUIActions
{

// The root element of export files.
inline constexpr const char* kExportRootName = "Export";

// Writes the object's export file at the path: "applicative_type", "data_type" (the object's kind name)
// and "content" (its value with its metadata); the save context, when not empty, is the document's
// "ApplicativeContext". The file is replaced only when all three were written and the document was
// saved whole. No checks of the path here.
bool WriteExportFile(const Runtime::IDynamicObject& object, const char* path, const char* applicativeType,
                     const char* saveContext);
// The text of that export file; false when a value could not be written.
bool MakeExportText(const Runtime::IDynamicObject& object, const char* applicativeType, const char* saveContext,
                    std::string& text);

class CPasteObjectAction : public CBaseCustomAction
{
public:
    static constexpr int32_t kPollPeriodMs = 500;

    // enabledParamId: the action's own identifier; the parameter of that name followed by ".enabled"
    // follows whether the clipboard holds something to paste. Empty: no such parameter.
    CPasteObjectAction(const char* objectId, const char* applicativeType, const char* pasteContext,
                       const char* actionId);
    ~CPasteObjectAction() override;

    // True when the object and the model's "alive" were found.
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    // Failures show one error box; the object keeps its value. A hosted plug-in the clipboard names is loaded
    // only during the user's gesture: otherwise nothing is pasted, and the log says so once.
    void Execute() override;
    // The poll: re-evaluates the enabled parameter once the clipboard changed.
    void UpdateEnabledParam();

private:
    Core::CCharString m_pasteContext;
    Core::CCharString m_applicativeType;
    Core::CCharString m_enabledParamId;
    Runtime::IDynamicObject* m_object = nullptr;  // not owned, nor the three below
    DataModel::ICaptureParam* m_alive = nullptr;
    DataModel::ICaptureParam* m_enabledParam = nullptr;
    Core::CCharString m_objectId;
    System::ITimerProvider* m_timerProvider = nullptr;
    int32_t m_lastChangeCount = -1;
    Core::TCommand<CPasteObjectAction> m_pollCommand;
    // The error box shown last goes with the action.
    GUI::CCompletionGuard m_boxes;
};

class CPasteObjectActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

class CSaveObjectAction : public CBaseCustomAction
{
public:
    // The file path and the root folders are normalized here.
    CSaveObjectAction(const char* objectId, const char* filePath, const char* filePathStringId,
                      const char* rootPathText, const char* rootIndexParamId, const char* applicativeType,
                      const char* saveContext);

    // True when the object and every optional object asked for were found.
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    // Resolves the path under the roots and writes the export file, only where the skin may write (a data
    // folder of the application's, or a file the user picked); a refusal goes to the log once, other failures
    // are silent.
    void Execute() override;
    // Writes the export file at a path the user chose (and the dialog granted). True when it was written.
    bool SaveTo(const char* path);

    void SetFilePath(const char* path) { m_file.SetFilePath(path); }
    const char* GetFilePath() const { return m_file.GetFilePath(); }
    const TStringList& GetRootFolders() const { return m_file.GetRootFolders(); }

private:
    Core::CCharString m_applicativeType;
    Core::CCharString m_saveContext;
    CExportFilePath m_file;
    Runtime::IDynamicObject* m_object = nullptr;  // not owned
    Core::CCharString m_objectId;
};

class CSaveObjectActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

// What the two object dialogs share: the dialog's settings and the result parameter.
class CLaunchObjectDialogAction : public CBaseCustomAction
{
public:
    CLaunchObjectDialogAction(const char* fileTypes, bool openBundles, const char* title, const char* defaultFolder,
                              const char* resultParamId);

protected:
    // Looks the result parameter up (reported); true when not wanted or found.
    bool ConnectResultParam(IAppModelConnect& model);
    void WriteResult(double result);

    bool m_openBundles = true;
    Core::CCharString m_title;
    Core::CCharString m_defaultFolder;
    Core::CCharString m_resultParamId;
    Core::CCharString m_fileTypes;
    DataModel::ICaptureParam* m_resultParam = nullptr;  // not owned
    // The dialog shown last goes with the action, unanswered.
    GUI::CCompletionGuard m_dialogs;
};

class CLaunchObjectSaveDialogAction : public CLaunchObjectDialogAction
{
public:
    CLaunchObjectSaveDialogAction(const char* objectId, const char* fileTypes, bool openBundles, const char* title,
                                  const char* defaultFolder, const char* resultParamId, const char* applicativeType,
                                  const char* saveContext);

    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    // The result parameter becomes 1 only when the chosen file was written.
    void Execute() override;
    const char* GetDefaultExtension() const { return m_defaultExtension.GetCString(); }
    void SetSkinFolders(const CSkinFolders& folders) override
    {
        CLaunchObjectDialogAction::SetSkinFolders(folders);
        m_save.SetSkinFolders(folders);
    }

private:
    // Where the user's answer arrives (the chosen path, null when cancelled).
    void OnChosenFile(const char* chosen);

    CSaveObjectAction m_save;
    Core::CCharString m_defaultExtension;
};

class CLaunchObjectLoadDialogAction : public CLaunchObjectDialogAction
{
public:
    CLaunchObjectLoadDialogAction(const char* objectId, const char* fileTypes, bool openBundles, const char* title,
                                  const char* defaultFolder, const char* resultParamId, const char* applicativeType,
                                  const char* loadContext);

    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;
    void SetSkinFolders(const CSkinFolders& folders) override
    {
        CLaunchObjectDialogAction::SetSkinFolders(folders);
        m_load.SetSkinFolders(folders);
    }

private:
    // Where the user's answer arrives (the chosen path, null when cancelled).
    void OnChosenFile(const char* chosen);

    CLoadObjectAction m_load;
};

class CLaunchObjectSaveDialogActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

class CLaunchObjectLoadDialogActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

}  // namespace Tarsk::AppEngine::GUIActions
