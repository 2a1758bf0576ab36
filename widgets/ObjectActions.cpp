/*
 * Saves model objects to export files, pastes them from the clipboard, and runs the dialogs in
 * which the user picks a file to save or load. MakeExportText builds the document for every save,
 * complete in memory before a file is written. Each dialog action owns an inner save or load
 * action that it connects and disconnects along with itself, and hands it the path once the dialog
 * has answered. Between Connect and Disconnect the paste action can also poll the clipboard, to
 * keep a model parameter telling whether a paste is possible. Objects found by Connect are not
 * owned and are cleared by Disconnect.
 */
#include "widgets/ObjectActions.h"

#include <memory>
#include <string>

#include "core/Clipboard.h"
#include "core/DataStream.h"
#include "core/FilePath.h"
#include "core/AtomicFileSave.h"
#include "core/ObjectClipboard.h"
#include "core/TimerProvider.h"
#include "core/XmlDataObject.h"
#include "datamodel/DataModelPersistencyPolicy.h"
#include "datamodel/MetaDataValueSerializer.h"
#include "datamodel/StoredCodeLoads.h"
#include "gui/FileDialogs.h"
#include "gui/GUIUtils.h"
#include "gui/UserGesture.h"

namespace Tarsk::AppEngine::GUIActions
{

namespace
{

constexpr const char* kObjectLookupWord = "object";
constexpr const char* kModelAliveId = "alive";
constexpr const char* kEnabledSuffix = ".enabled";
constexpr const char* kPasteErrorText = "Could not paste data from clipboard.";
constexpr const char* kPasteErrorTitle = "Paste Error";

// Export and paste share this policy, and the copy and load actions use the same instance, so all
// of them agree on what is stored.
const DataModel::IDataModelPersistencyPolicy* ObjectPersistencyPolicy()
{
    return &DataModel::CDataModelPersistencyPolicy::GetInstance();
}

// Reads the content entry of a clipboard document into the object.
class CPastedContentReader : public virtual Serialization::IDeSerialize
{
public:
    // Holds only a reference, so the object has to outlive the paste call the reader is made for.
    explicit CPastedContentReader(Runtime::IDynamicObject& object) : m_object(object) {}
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        return Serialization::DeSerializeValueWithMetaData(stream, kObjectContentEntry, &m_object, ObjectPersistencyPolicy());
    }

private:
    Runtime::IDynamicObject& m_object;
};

}  // namespace

// The path is used as it stands, without root folders or access rules, so the caller must have
// settled it before.
bool WriteExportFile(const Runtime::IDynamicObject& object, const char* path, const char* applicativeType,
                     const char* saveContext)
{
    std::string text;
    // The text is complete before the path is touched: an object that cannot be serialized leaves
    // an existing file as it was. A null or empty path fails without building anything.
    return path && *path && MakeExportText(object, applicativeType, saveContext, text) &&
           Serialization::SaveTextAtomically(path, text);
}

bool MakeExportText(const Runtime::IDynamicObject& object, const char* applicativeType, const char* saveContext,
                    std::string& text)
{
    // Cleared first, so that a failure before the printing leaves an empty text and not the
    // caller's old one.
    text.clear();
    const char* kind = Serialization::GetCaptureValueTypeInfo(&object);
    // An object without a kind is refused, since the load action compares the stored "data_type"
    // with the kind of its own object.
    if (!kind)
        return false;
    // The context is declared next to the document, outside the if below, because the document is
    // given its address and uses it while the content is written.
    Serialization::CXmlDataObject document(kExportRootName, 0);
    Containers::CNamedAttributes context;
    if (saveContext && *saveContext)
    {
        context.SetValue(Serialization::kApplicativeContext, saveContext);
        document.SetContext(&context);
    }
    // The chain stops at the first write that fails, and a document written in part is never
    // printed. "applicative_type" is written even without a type, then as an empty string.
    const bool written = document.WriteString("applicative_type", applicativeType ? applicativeType : "") &&
                         document.WriteString("data_type", kind) &&
                         Serialization::SerializeValueWithMetaData(document, kObjectContentEntry, &object, ObjectPersistencyPolicy());
    return written && document.PrintFileText(text);
}

// ---- paste object

CPasteObjectAction::CPasteObjectAction(const char* objectId, const char* applicativeType, const char* pasteContext,
                                       const char* actionId)
    : m_pasteContext(pasteContext ? pasteContext : ""),
      m_applicativeType(applicativeType ? applicativeType : ""),
      m_objectId(objectId ? objectId : ""),
      m_pollCommand(this, &CPasteObjectAction::UpdateEnabledParam)
{
    // An action with the id "paste" looks for the parameter "paste.enabled". Without an id the
    // parameter's name stays empty, and Connect then neither looks it up nor starts the timer.
    if (actionId && *actionId)
        m_enabledParamId = (std::string(actionId) + kEnabledSuffix).c_str();
}

CPasteObjectAction::~CPasteObjectAction()
{
    // The timer holds the address of m_pollCommand, a member of this action, so it has to be
    // removed before the members go.
    Disconnect();
}

bool CPasteObjectAction::Connect(IAppModelConnect& model)
{
    // Also removes the timer of an earlier connection, so connecting twice does not leave two
    // polls running.
    Disconnect();
    Core::IMessageLog* log = GetMessageLog();
    m_object = model.GetObject(m_objectId.GetCString());
    if (!m_object)
        ReportLookupFailure(log, m_objectId.GetCString(), nullptr);
    m_alive = FindTypedObject<DataModel::ICaptureParam>(model, log, kModelAliveId, kObjectLookupWord);
    m_timerProvider = model.GetTimerProvider();
    // Optional, and so looked up without a report: a skin that has no such parameter gets no
    // message about it.
    if (!m_enabledParamId.IsEmpty())
        m_enabledParam = Runtime::QueryInterface<DataModel::ICaptureParam>(model.GetObject(m_enabledParamId.GetCString()));
    if (m_enabledParam)
    {
        // Resets the remembered count, so that the direct call below sets the parameter at once
        // and does not take the clipboard for unchanged since an earlier connection.
        m_lastChangeCount = -1;
        // Without a timer provider the parameter still gets its first value below, but is not
        // polled afterwards.
        if (m_timerProvider)
            m_timerProvider->AddTimer(kPollPeriodMs, &m_pollCommand);
        UpdateEnabledParam();
    }
    // "alive" counts here, unlike in the load and copy actions, although Execute also runs without
    // it.
    return m_object && m_alive;
}

void CPasteObjectAction::Disconnect()
{
    // The test matches the one under which Connect added the timer. It needs both pointers, so it
    // has to come before they are cleared.
    if (m_enabledParam && m_timerProvider)
        m_timerProvider->RemoveTimer(&m_pollCommand, false);
    m_object = nullptr;
    m_alive = nullptr;
    m_enabledParam = nullptr;
    m_timerProvider = nullptr;
}

// Runs once from Connect and then at each tick of the timer. Most of the cost is avoided by
// comparing the clipboard's change count first; the content is examined only after a change.
void CPasteObjectAction::UpdateEnabledParam()
{
    if (!m_enabledParam)
        return;
    System::CClipboard& system = System::CClipboard::GetInstance();
    const int32_t count = system.GetChangeCount();
    if (count == m_lastChangeCount)
        return;
    // Remembered before the content is examined, so each change is examined once, whatever the
    // result.
    m_lastChangeCount = count;

    Serialization::CObjectClipboard clipboard(system);
    Containers::CNamedAttributes context;
    if (!m_pasteContext.IsEmpty())
    {
        context.SetValue(Serialization::kApplicativeContext, m_pasteContext.GetCString());
        clipboard.SetContext(&context);
    }
    // A gesture the user holds on the parameter is left to the user.
    const bool inGesture = m_enabledParam->IsCaptured();
    // The captured state was read before this call, so that it tells of a capture begun elsewhere
    // and not of this one.
    m_enabledParam->BeginCapture();
    // Asks with the same data type, applicative type and context that Execute pastes with, so the
    // parameter and the paste judge the clipboard alike.
    const bool canPaste = clipboard.CanPaste(ObjectClipboardDataType(m_object).c_str(),
                                             m_applicativeType.IsEmpty() ? nullptr : m_applicativeType.GetCString());
    m_enabledParam->SetValue(canPaste ? 1.0 : 0.0);
    if (!inGesture)
        m_enabledParam->EndCapture();
}

void CPasteObjectAction::Execute()
{
    if (!m_object)
        return;
    Serialization::CObjectClipboard clipboard(System::CClipboard::GetInstance());
    Containers::CNamedAttributes context;
    if (!m_pasteContext.IsEmpty())
    {
        context.SetValue(Serialization::kApplicativeContext, m_pasteContext.GetCString());
        clipboard.SetContext(&context);
    }
    // The model does not react while the value is only partly read.
    const bool slept = m_alive && m_alive->GetValue() != 0;
    // A model that was already asleep is left alone here and is not woken below.
    if (slept)
        m_alive->SetValue(0);
    CPastedContentReader reader(*m_object);
    bool pasted = false;
    // Kept outside the block because the scope object that counts the refusals ends with it, while
    // the message is chosen only after the model is awake again.
    int32_t refusedLoads = 0;
    {
        // What the clipboard names to load (a hosted plug-in) is loaded only for the user's click on the skin.
        const DataModel::CStoredCodeLoads::CScope loads(GUI::CUserGesture::IsActive(GetGestureOwner()));
        pasted = clipboard.PasteObject(reader, ObjectClipboardDataType(m_object).c_str(),
                                       m_applicativeType.IsEmpty() ? nullptr : m_applicativeType.GetCString());
        // Read after the paste, when all refusals have been counted, and before the closing brace
        // ends the scope.
        refusedLoads = loads.GetRefusedCount();
    }
    // Reached after a failed paste too, as nothing returns in between, so the model does not stay
    // asleep.
    if (slept)
        m_alive->SetValue(1);
    // A refused load goes to the log and shows no box. Any other failure shows the box only if the
    // gesture can be taken, so a paste run without the user does not open one.
    if (refusedLoads > 0)
        ReportOnce(Core::IMessageLog::kError, "PasteObject: the clipboard names a plug-in to load, which a skin "
                                              "loads only when the user clicks; nothing was pasted");
    else if (!pasted && TakeUserGesture(kPasteErrorTitle))
        GUI::GUIUtils::ShowErrorMessage(nullptr, kPasteErrorText, kPasteErrorTitle,
                                        AnswerThenRest<int32_t>(m_boxes, [](int32_t) {}));
}

ICustomAction* CPasteObjectActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    // The action's own "id" attribute is passed as well, since the name of the enabled parameter
    // is derived from it.
    return new CPasteObjectAction(GetAttributeText(attributes, "object_id"),
                                  GetAttributeText(attributes, "applicative_type"),
                                  GetAttributeText(attributes, "paste_context"), GetAttributeText(attributes, "id"));
}

// ---- save object

CSaveObjectAction::CSaveObjectAction(const char* objectId, const char* filePath, const char* filePathStringId,
                                     const char* rootPathText, const char* rootIndexParamId,
                                     const char* applicativeType, const char* saveContext)
    : m_applicativeType(applicativeType ? applicativeType : ""),
      m_saveContext(saveContext ? saveContext : ""),
      m_file(filePath, filePathStringId, rootPathText, rootIndexParamId),
      m_objectId(objectId ? objectId : "")
{
}

bool CSaveObjectAction::Connect(IAppModelConnect& model)
{
    Disconnect();
    Core::IMessageLog* log = GetMessageLog();
    m_object = model.GetObject(m_objectId.GetCString());
    if (!m_object)
        ReportLookupFailure(log, m_objectId.GetCString(), nullptr);
    // Kept in a variable so that the file's objects are looked up, and reported if missing, even
    // when the model object was not found.
    const bool fileOk = m_file.Connect(model, log);
    return m_object != nullptr && fileOk;
}

void CSaveObjectAction::Disconnect()
{
    m_object = nullptr;
    m_file.Disconnect();
}

void CSaveObjectAction::Execute()
{
    // False, because the file to be written need not exist yet under any of the roots.
    const Core::CCharString path = m_file.Resolve(false);
    std::string text;
    // A missing object, an empty path or a failed export ends the action here without a message.
    // The order matters: the object is dereferenced only after the null test.
    if (!m_object || path.IsEmpty() ||
        !MakeExportText(*m_object, m_applicativeType.GetCString(), m_saveContext.GetCString(), text))
        return;
    // The skin names the file: it is written only where the skin may write, never into a skin folder.
    std::string error;
    // A refusal of the skin's write quota is in the log once already (error empty).
    if (!GetSkinFolders().GetRules().SaveFile(path.GetCString(), text, error) && !error.empty())
        ReportOnce(Core::IMessageLog::kWarning, "SaveObject: " + error);
}

// The path is read back with GetFilePath and not with Resolve, so no root folder is put before a
// path the user chose. A failure is not reported here; the caller learns of it from the result.
bool CSaveObjectAction::SaveTo(const char* path)
{
    SetFilePath(path);
    std::string text;
    std::string error;
    return m_object && MakeExportText(*m_object, m_applicativeType.GetCString(), m_saveContext.GetCString(), text) &&
           GetSkinFolders().GetRules().SaveFile(m_file.GetFilePath(), text, error);
}

ICustomAction* CSaveObjectActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    // The attributes are passed in the constructor's order. All are texts of the same type, so two
    // that are swapped would still compile.
    return new CSaveObjectAction(GetAttributeText(attributes, "object_id"), GetAttributeText(attributes, "file_path"),
                                 GetAttributeText(attributes, "file_path_string_id"),
                                 GetAttributeText(attributes, "root_path"),
                                 GetAttributeText(attributes, "root_path_index_param_id"),
                                 GetAttributeText(attributes, "applicative_type"),
                                 GetAttributeText(attributes, "save_context"));
}

// ---- object dialogs

CLaunchObjectDialogAction::CLaunchObjectDialogAction(const char* fileTypes, bool openBundles, const char* title,
                                                     const char* defaultFolder, const char* resultParamId)
    : m_openBundles(openBundles),
      m_title(title ? title : ""),
      m_defaultFolder(defaultFolder ? defaultFolder : ""),
      m_resultParamId(resultParamId ? resultParamId : ""),
      m_fileTypes(fileTypes ? fileTypes : "*")
{
}

bool CLaunchObjectDialogAction::ConnectResultParam(IAppModelConnect& model)
{
    // Cleared first, so that a failed lookup does not leave the parameter of an earlier model. No
    // id at all counts as success, as the result is optional.
    m_resultParam = nullptr;
    if (m_resultParamId.IsEmpty())
        return true;
    m_resultParam = FindWritableParam(model, GetMessageLog(), m_resultParamId.GetCString());
    return m_resultParam != nullptr;
}

void CLaunchObjectDialogAction::WriteResult(double result)
{
    // Without a result parameter the outcome is simply dropped, so callers need not test for one.
    if (m_resultParam)
        m_resultParam->SetValue(result);
}

namespace
{
// Shows the dialog with the action's settings; the chosen path (null: none) reaches done.
void ShowObjectDialog(GUI::Dialogs::CFileDialog& dialog, bool openBundles, const Core::CCharString& defaultFolder,
                      const Core::CCharString& title, const Core::CCharString& fileTypes,
                      const System::CFileAccessRules& rules, GUI::TCompletion<const char*> done)
{
    dialog.SetOpenBundles(openBundles);
    // A folder named by the skin is only created where the skin may write.
    std::string error;
    // The folder is created if need be and handed to the dialog only when that succeeded.
    // Otherwise the dialog opens without a default folder, and the error text is not reported.
    if (!defaultFolder.IsEmpty() && rules.CreateFolder(defaultFolder.GetCString(), error))
        dialog.SetDefaultFolder(defaultFolder.GetCString());
    dialog.SetTitle(title.GetCString());
    dialog.SetFileTypes(fileTypes.GetCString(), fileTypes.GetCString());
    // The choice comes back through done and not as a return value, so whatever depends on it
    // belongs in the completion.
    dialog.Show(nullptr, std::move(done));
}
}  // namespace

CLaunchObjectSaveDialogAction::CLaunchObjectSaveDialogAction(const char* objectId, const char* fileTypes,
                                                             bool openBundles, const char* title,
                                                             const char* defaultFolder, const char* resultParamId,
                                                             const char* applicativeType, const char* saveContext)
    : CLaunchObjectDialogAction(fileTypes, openBundles, title, defaultFolder, resultParamId),
      m_save(objectId, "", "", "", "", applicativeType, saveContext)
{
}

bool CLaunchObjectSaveDialogAction::Connect(IAppModelConnect& model)
{
    // Derived from the list of file types, which is fixed at construction; an empty result leaves
    // the dialog without a default extension.
    m_defaultExtension = DefaultExtensionOf(m_fileTypes.GetCString()).c_str();
    const bool saveOk = m_save.Connect(model);
    // saveOk is computed beforehand and tested last, so the result parameter is looked up and
    // reported even when the save action could not connect.
    return ConnectResultParam(model) && saveOk;
}

void CLaunchObjectSaveDialogAction::Disconnect()
{
    m_save.Disconnect();
    m_resultParam = nullptr;
}

void CLaunchObjectSaveDialogAction::Execute()
{
    // The dialog opens only in answer to the user; a timer or another automatic event ends here.
    if (!TakeUserGesture("Save dialog"))
        return;
    GUI::Dialogs::CFileSaveDialog dialog;
    if (!m_defaultExtension.IsEmpty())
        dialog.SetDefaultExtension(m_defaultExtension.GetCString());
    // The handler captures this, so it must not run after the action is gone. It is therefore
    // passed through m_dialogs, which belongs to the action.
    ShowObjectDialog(dialog, m_openBundles, m_defaultFolder, m_title, m_fileTypes, GetSkinFolders().GetRules(),
                     AnswerThenRest<const char*>(m_dialogs, [this](const char* chosen) { OnChosenFile(chosen); }));
}

void CLaunchObjectSaveDialogAction::OnChosenFile(const char* chosen)
{
    // The user chose the file: it is written wherever it is.
    if (!chosen || !*chosen)
    {
        // A cancelled dialog writes 0, the same value as a failed save.
        WriteResult(0);
        return;
    }
    // Must come before SaveTo, which writes through the access rules and would otherwise be judged
    // by the skin's own permissions.
    GrantUserChoice(chosen);
    WriteResult(m_save.SaveTo(chosen) ? 1 : 0);
}

CLaunchObjectLoadDialogAction::CLaunchObjectLoadDialogAction(const char* objectId, const char* fileTypes,
                                                             bool openBundles, const char* title,
                                                             const char* defaultFolder, const char* resultParamId,
                                                             const char* applicativeType, const char* loadContext)
    : CLaunchObjectDialogAction(fileTypes, openBundles, title, defaultFolder, resultParamId),
      m_load(objectId, "", "", "", "", applicativeType, loadContext)
{
}

bool CLaunchObjectLoadDialogAction::Connect(IAppModelConnect& model)
{
    // The inner action reports its own missing objects; its result is kept so that the result
    // parameter is looked up in either case.
    const bool loadOk = m_load.Connect(model);
    return ConnectResultParam(model) && loadOk;
}

void CLaunchObjectLoadDialogAction::Disconnect()
{
    m_load.Disconnect();
    m_resultParam = nullptr;
}

void CLaunchObjectLoadDialogAction::Execute()
{
    if (!TakeUserGesture("Load dialog"))
        return;
    GUI::Dialogs::CFileOpenDialog dialog;
    dialog.SetOpenOption(true);
    ShowObjectDialog(dialog, m_openBundles, m_defaultFolder, m_title, m_fileTypes, GetSkinFolders().GetRules(),
                     AnswerThenRest<const char*>(m_dialogs, [this](const char* chosen) { OnChosenFile(chosen); }));
}

void CLaunchObjectLoadDialogAction::OnChosenFile(const char* chosen)
{
    if (!chosen || !*chosen)
    {
        // Written also when the dialog is cancelled, so the parameter does not keep the result of
        // an earlier choice.
        WriteResult(0);
        return;
    }
    // The user chose the file: it is read wherever it is, and one that cannot be read shows the load
    // action's error box.
    GrantUserChoice(chosen);
    // Relies on the grant made just before, as the file is read through the access rules.
    m_load.LoadChosenFile(chosen);
    // Tells that a file was chosen, not that it was loaded: LoadChosenFile returns nothing and
    // shows a failure itself. The save dialog differs, writing 1 only after a successful save.
    WriteResult(1);
}

namespace
{
// Serves both dialog factories, whose constructors take the same arguments; only the name of the
// context attribute differs.
template <class TAction>
TAction* CreateObjectDialogAction(const Containers::IConstNamedAttributes& attributes, const char* contextName)
{
    // Read directly, without GetAttributeText, so that an absent attribute can be seen as null and
    // replaced by "*".
    const char* fileTypes = attributes.GetValue("file_types");
    // Bundles are opened unless the attribute says "false". The text made by GetPathAttribute is a
    // temporary that lives until the constructor has finished, and the constructor copies it into
    // a member.
    return new TAction(GetAttributeText(attributes, "object_id"), fileTypes ? fileTypes : "*",
                       !Containers::AttributeEquals(attributes, "open_bundles", "false"),
                       GetAttributeText(attributes, "title"), GetPathAttribute(attributes, "default_path").GetCString(),
                       GetAttributeText(attributes, "result_param_id"), GetAttributeText(attributes, "applicative_type"),
                       GetAttributeText(attributes, contextName));
}
}  // namespace

ICustomAction* CLaunchObjectSaveDialogActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    return CreateObjectDialogAction<CLaunchObjectSaveDialogAction>(attributes, "save_context");
}

ICustomAction* CLaunchObjectLoadDialogActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    return CreateObjectDialogAction<CLaunchObjectLoadDialogAction>(attributes, "load_context");
}

}  // namespace Tarsk::AppEngine::GUIActions
