/*
 * Loads a model object from an exported XML file and copies a model object to the system
 * clipboard. Connect looks the object up by its id, Execute works on the pointers found, and
 * Disconnect clears them. In a load the path goes from CExportFilePath through the skin's access
 * rules to a text, which Load parses, compares with the expected types and only then reads into
 * the object. A copy writes the same "content" entry through a small serializer, so files and
 * clipboard documents share one layout. The factories build the actions from named attributes.
 */
#include "widgets/LoadCopyObjectActions.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/Clipboard.h"
#include "core/ConfinedFile.h"
#include "core/DataStream.h"
#include "core/FilePath.h"
#include "core/ObjectClipboard.h"
#include "core/XmlDataObject.h"
#include "datamodel/DataModelPersistencyPolicy.h"
#include "datamodel/StoredCodeLoads.h"
#include "datamodel/MetaDataValueSerializer.h"
#include "gui/GUIUtils.h"
#include "gui/UserGesture.h"

namespace Tarsk::AppEngine::GUIActions
{

namespace
{

constexpr const char* kObjectWord = "object";
constexpr const char* kAliveId = "alive";
constexpr const char* kLoadErrorText = "Could not load data from file.";
constexpr const char* kLoadErrorTitle = "Load File Error";

// Null text is taken as an empty path. The constructor, SetFilePath and Resolve all go through
// here, so a fixed path and one read from the model reach the root search in the same form.
std::string NormalizedExportPath(const char* text)
{
    System::CFilePath path(text ? text : "");
    path.Normalize();
    return path.GetPath();
}

// Compares a string value of the document with the expected text; true when the document has no such value.
bool StoredStringMatches(const Serialization::IReadDataStream& document, const char* name, const char* expected)
{
    char* stored = nullptr;
    // A missing value passes, so a document that does not state its type is not refused for that;
    // only a value that is present and different is.
    if (!document.ReadString(name, stored))
        return true;
    // The array ReadString hands over is owned from here on, so it is freed after the comparison.
    // The null test below covers a read that succeeds without giving a text.
    std::unique_ptr<char[]> holder(stored);
    return std::strcmp(stored ? stored : "", expected) == 0;
}

// Writes the object's value with its metadata as the content entry.
class CContentSerializer : public virtual Serialization::ISerialize
{
public:
    explicit CContentSerializer(const Runtime::IDynamicObject& object) : m_object(object) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        // Entry name and persistency policy must stay the same as in Load and in the paste reader,
        // or what is written here could not be read back.
        return Serialization::SerializeValueWithMetaData(stream, kObjectContentEntry, &m_object,
                                                         &DataModel::CDataModelPersistencyPolicy::GetInstance());
    }

private:
    const Runtime::IDynamicObject& m_object;
};

}  // namespace

// Copy and paste both build the type through this function, so two objects of the same kind give
// the same string on both sides. For a kind "X" the result is the prefix directly followed by "X",
// with no separator.
std::string ObjectClipboardDataType(const Runtime::IDynamicObject* object)
{
    std::string type = kObjectDataTypePrefix;
    if (const char* kind = object ? Serialization::GetCaptureValueTypeInfo(object) : nullptr)
        type += kind;
    return type;
}

// ---- export file path

CExportFilePath::CExportFilePath(const char* filePath, const char* filePathStringId, const char* rootPathText,
                                 const char* rootIndexParamId)
    : m_filePath(NormalizedExportPath(filePath).c_str()),
      m_filePathStringId(filePathStringId ? filePathStringId : ""),
      m_rootIndexParamId(rootIndexParamId ? rootIndexParamId : "")
{
    // The roots are parsed once and stay for the life of the object; SetFilePath replaces only the
    // path.
    ParseRootPathList(m_rootFolders, rootPathText);
}

// An empty id means that the object is not wanted, which counts as success. After a failed first
// lookup the second still runs, so that one Connect reports both missing objects.
bool CExportFilePath::Connect(IAppModelConnect& model, Core::IMessageLog* log)
{
    // Old pointers are dropped first: an id that is not looked up or not found then leaves null,
    // not a pointer into the model connected before.
    Disconnect();
    bool ok = true;
    if (!m_filePathStringId.IsEmpty())
    {
        m_filePathString = FindTypedObject<DataModel::IConstCaptureString>(model, log, m_filePathStringId.GetCString(),
                                                                           kObjectWord);
        ok &= m_filePathString != nullptr;
    }
    if (!m_rootIndexParamId.IsEmpty())
    {
        m_rootIndexParam = FindTypedObject<DataModel::IConstCaptureParam>(model, log, m_rootIndexParamId.GetCString(),
                                                                          kParamWord);
        ok &= m_rootIndexParam != nullptr;
    }
    return ok;
}

void CExportFilePath::Disconnect()
{
    m_filePathString = nullptr;
    m_rootIndexParam = nullptr;
}

Core::CCharString CExportFilePath::Resolve(bool mustExist) const
{
    // A connected string object takes full precedence over the fixed path. When its value is null
    // or empty the path is empty too, without falling back to m_filePath.
    const char* stringValue = m_filePathString ? m_filePathString->GetValue() : nullptr;
    Core::CCharString path(
        NormalizedExportPath(m_filePathString ? (stringValue ? stringValue : "") : m_filePath.GetCString()).c_str());
    // The fraction is cut toward zero, so 2.9 selects root 2 and -0.5 selects root 0. Without an
    // index parameter -1 is passed, which is no position in the list.
    const int32_t index = m_rootIndexParam ? int32_t(std::trunc(m_rootIndexParam->GetValue())) : -1;
    ResolveRootPath(m_rootFolders, path, mustExist, index);
    return path;
}

void CExportFilePath::SetFilePath(const char* path)
{
    // This path has an effect on Resolve only while no string object is connected.
    m_filePath = NormalizedExportPath(path).c_str();
}

// ---- load object

CLoadObjectAction::CLoadObjectAction(const char* objectId, const char* filePath, const char* filePathStringId,
                                     const char* rootPathText, const char* rootIndexParamId,
                                     const char* applicativeType, const char* loadContext)
    : m_applicativeType(applicativeType ? applicativeType : ""),
      m_loadContext(loadContext ? loadContext : ""),
      m_file(filePath, filePathStringId, rootPathText, rootIndexParamId),
      m_objectId(objectId ? objectId : "")
{
}

// The file's objects are looked up even when the model object is missing, so that every failed
// lookup is reported at once. "alive" is left out of the result because Load can do without it.
bool CLoadObjectAction::Connect(IAppModelConnect& model)
{
    Disconnect();
    Core::IMessageLog* log = GetMessageLog();
    m_object = model.GetObject(m_objectId.GetCString());
    if (!m_object)
        ReportLookupFailure(log, m_objectId.GetCString(), nullptr);
    const bool fileOk = m_file.Connect(model, log);
    m_alive = FindTypedObject<DataModel::ICaptureParam>(model, log, kAliveId, kObjectWord);
    return m_object != nullptr && fileOk;
}

void CLoadObjectAction::Disconnect()
{
    m_object = nullptr;
    m_alive = nullptr;
    m_file.Disconnect();
}

void CLoadObjectAction::Execute()
{
    // The skin names the file (a relative path from the skin's folder): it is read only where the skin may
    // read (its folders, the data folders, a file the user picked), checked as it is opened.
    const System::CFileAccessRules& rules = GetSkinFolders().GetRules();
    // Resolved at each execution, because the string object and the index parameter may have
    // changed since the last one.
    const std::string named = m_file.Resolve(true).GetCString();
    std::string content;
    std::string error;
    std::string refusal;
    bool read = false;
    if (!named.empty())
    {
        std::string resolved;
        // The check and the read are separate steps here so that a refusal can be told from a
        // failed read. The read uses the path the rules gave back in resolved, not the name the
        // skin gave, so the file opened is the one that was checked.
        if (rules.ResolveForReading(named.c_str(), resolved, error))
            read = System::ReadResolvedFile(resolved.c_str(), kMaxFileSize, content, error);
        else if (const std::string absolute = rules.MakeAbsolute(named.c_str());
                 !absolute.empty() && System::PathExists(absolute.c_str()))
            refusal = error;  // a file the skin may not read: the log says why, the user sees a failed load
    }
    if (read)
    {
        // What the file names to load (a hosted plug-in) is loaded only for the user's click on the skin.
        const bool userAsked = GUI::CUserGesture::IsActive(GetGestureOwner());
        // The scope has to stay alive through Load, as the loads refused while the object is read
        // are counted in it and asked for afterwards.
        const DataModel::CStoredCodeLoads::CScope loads(userAsked);
        if (Load(content))
            return;
        // This message takes the place of the general load error, and the early return leaves the
        // gesture unconsumed.
        if (loads.GetRefusedCount() > 0)
        {
            ReportOnce(Core::IMessageLog::kError,
                       "LoadObject: " + named + ": names a plug-in to load, which a skin loads only when the user "
                       "clicks; nothing was loaded");
            return;
        }
    }
    // The reason for a refusal is logged whether or not the user caused the load. After it comes
    // either the error box or nothing more: the general log line is kept for failures without a
    // refusal, so one failure is not logged twice.
    if (!refusal.empty())
        ReportOnce(Core::IMessageLog::kError, "LoadObject: " + refusal);
    // A failure the user caused shows a box; one of a timer goes to the log, once.
    if (GUI::CUserGesture::Consume(GetGestureOwner()))
        ShowLoadError();
    else if (refusal.empty())
        ReportOnce(Core::IMessageLog::kError,
                   std::string("LoadObject: ") + (named.empty() ? "no file" : named) + ": " + kLoadErrorText);
}

// Unlike Execute, this does not ask for a gesture before showing the box, since it serves a file
// the user has just chosen.
void CLoadObjectAction::LoadChosenFile(const char* path)
{
    // The chosen path replaces the configured one for good, so a later Execute without a string
    // object starts from it as well.
    SetFilePath(path);
    std::string content;
    std::string error;
    if (!GetSkinFolders().GetRules().ReadFile(m_file.Resolve(true).GetCString(), kMaxFileSize, content, error) ||
        !Load(content))
        ShowLoadError();
}

void CLoadObjectAction::ShowLoadError()
{
    // The box has only one outcome, so the answer handler is empty; it is passed to let the rest
    // of the event continue after the box closes.
    GUI::GUIUtils::ShowErrorMessage(nullptr, kLoadErrorText, kLoadErrorTitle,
                                    AnswerThenRest<int32_t>(m_boxes, [](int32_t) {}));
}

// All checks on the document come before the object is touched, so a file refused by them leaves
// the value and the "alive" state as they were. Only a failure inside the final read comes after
// the change has begun.
bool CLoadObjectAction::Load(const std::string& content)
{
    // The document is given the address of context, so context is declared at function level, not
    // inside the if, and lives through both the parse and the read.
    Serialization::CXmlDataObject document("Root", 0);
    Containers::CNamedAttributes context;
    if (!m_loadContext.IsEmpty())
    {
        context.SetValue(Serialization::kApplicativeContext, m_loadContext.GetCString());
        document.SetContext(&context);
    }
    if (!document.Parse(content.data(), content.size()))
        return false;
    // Without a connected object a file that parses counts as loaded, and its types and content
    // are not looked at.
    if (!m_object)
        return true;

    bool ok = true;
    // Compared only when the action was given a type. With type "A", a file storing "B" is
    // refused, while a file without "applicative_type" passes.
    if (!m_applicativeType.IsEmpty())
        ok = StoredStringMatches(document, "applicative_type", m_applicativeType.GetCString());
    const char* kind = Serialization::GetCaptureValueTypeInfo(m_object);
    // An object without a kind name skips this check. The kind is the object's own, so it guards
    // against reading the value of one kind of object into another.
    if (kind && *kind)
        ok = ok && StoredStringMatches(document, "data_type", kind);
    // A file without the entry would reset the object to its defaults: it is refused untouched.
    if (!ok || !document.HasValue(kObjectContentEntry))
        return false;

    // The model sleeps while the object changes, so that nothing follows the value half read.
    const bool slept = m_alive && m_alive->GetValue() != 0;
    // Only a model found awake is put to sleep, so one that already slept is not woken by the
    // load.
    if (slept)
        m_alive->SetValue(0);
    ok = Serialization::DeSerializeValueWithMetaData(document, kObjectContentEntry, m_object,
                                                     &DataModel::CDataModelPersistencyPolicy::GetInstance());
    // Runs whether or not the read succeeded: a return placed between the two writes would leave
    // the model asleep.
    if (slept)
        m_alive->SetValue(1);
    return ok;
}

ICustomAction* CLoadObjectActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    // Goes through the virtual method so that a derived factory can supply its own kind of load
    // action without repeating this one.
    return CreateLoadObjectAction(attributes);
}

CLoadObjectAction* CLoadObjectActionFactory::CreateLoadObjectAction(const Containers::IConstNamedAttributes& attributes)
{
    return new CLoadObjectAction(GetAttributeText(attributes, "object_id"), GetAttributeText(attributes, "file_path"),
                                 GetAttributeText(attributes, "file_path_string_id"),
                                 GetAttributeText(attributes, "root_path"),
                                 GetAttributeText(attributes, "root_path_index_param_id"),
                                 GetAttributeText(attributes, "applicative_type"),
                                 GetAttributeText(attributes, "load_context"));
}

// ---- copy object

CCopyObjectAction::CCopyObjectAction(const char* objectId, const char* applicativeType, const char* copyContext)
    : m_copyContext(copyContext ? copyContext : ""),
      m_applicativeType(applicativeType ? applicativeType : ""),
      m_objectId(objectId ? objectId : "")
{
}

bool CCopyObjectAction::Connect(IAppModelConnect& model)
{
    Disconnect();
    // The pointer belongs to the model and is valid only until Disconnect, which also runs at the
    // start of each new Connect.
    m_object = model.GetObject(m_objectId.GetCString());
    if (!m_object)
        ReportLookupFailure(GetMessageLog(), m_objectId.GetCString(), nullptr);
    m_alive = FindTypedObject<DataModel::ICaptureParam>(model, GetMessageLog(), kAliveId, kObjectWord);
    return m_object != nullptr;
}

void CCopyObjectAction::Disconnect()
{
    m_object = nullptr;
    m_alive = nullptr;
}

void CCopyObjectAction::Execute()
{
    if (!m_object)
        return;
    // The wrapper is made anew for each copy around the one system clipboard, so no context of an
    // earlier copy carries over.
    Serialization::CObjectClipboard clipboard(System::CClipboard::GetInstance());
    Containers::CNamedAttributes context;
    if (!m_copyContext.IsEmpty())
    {
        context.SetValue(Serialization::kApplicativeContext, m_copyContext.GetCString());
        clipboard.SetContext(&context);
    }
    // The old content goes before the object is serialized, so it does not come back if
    // serializing fails.
    clipboard.Clear();
    const CContentSerializer content(*m_object);
    // An empty applicative type is passed as null, to mean that none was given. The temporary type
    // string lives until the call returns, which keeps its c_str() pointer valid.
    clipboard.CopyObject(content, ObjectClipboardDataType(m_object).c_str(), m_applicativeType.IsEmpty() ? nullptr : m_applicativeType.GetCString());
}

ICustomAction* CCopyObjectActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    return new CCopyObjectAction(GetAttributeText(attributes, "object_id"),
                                 GetAttributeText(attributes, "applicative_type"),
                                 GetAttributeText(attributes, "copy_context"));
}

}  // namespace Tarsk::AppEngine::GUIActions
