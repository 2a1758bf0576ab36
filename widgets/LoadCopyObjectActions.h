#pragma once
// The skin actions that read a model object's value from an export file and put a model object's value on
// the system clipboard, both with the object's metadata under the data-model persistency policy.

#include <cstdint>
#include <string>

#include "core/CharString.h"
#include "widgets/GUIActions.h"

namespace Tarsk::AppEngine::GUIActions
{

// The clipboard data type of a copied model object is this prefix followed by its kind name.
inline constexpr const char* kObjectDataTypePrefix = "{A94BDC9F-2AAA-4E3B-B357-9653AF2678CC}";
// The clipboard data type of the object; the bare prefix for none or one without a kind.
std::string ObjectClipboardDataType(const Runtime::IDynamicObject* object);
// Export files and clipboard documents hold the object's value and metadata under this entry.
inline constexpr const char* kObjectContentEntry = "content";

// Where the load and save actions find their export file: a fixed path or the value of a string object of
// the model, resolved under root folders, the one an optional parameter indexes tried first.
class CExportFilePath
{
public:
    // The file path and the root folders are normalized here.
    CExportFilePath(const char* filePath, const char* filePathStringId, const char* rootPathText,
                    const char* rootIndexParamId);

    // Looks the string object and the index parameter up where asked for (reported); true when all were found.
    bool Connect(IAppModelConnect& model, Core::IMessageLog* log);
    void Disconnect();

    // The path now, normalized and resolved under the roots; mustExist: only a root in which the file exists.
    Core::CCharString Resolve(bool mustExist) const;

    // Normalized here.
    void SetFilePath(const char* path);
    const char* GetFilePath() const { return m_filePath.GetCString(); }
    const TStringList& GetRootFolders() const { return m_rootFolders; }

private:
    Core::CCharString m_filePath;
    Core::CCharString m_filePathStringId;
    Core::CCharString m_rootIndexParamId;
    TStringList m_rootFolders;
    DataModel::IConstCaptureString* m_filePathString = nullptr;  // not owned, nor the one below
    DataModel::IConstCaptureParam* m_rootIndexParam = nullptr;
};

class CLoadObjectAction : public CBaseCustomAction
{
public:
    // Larger files are refused unread.
    static constexpr int64_t kMaxFileSize = int64_t(64) << 20;

    // The file path and the root folders are normalized here.
    CLoadObjectAction(const char* objectId, const char* filePath, const char* filePathStringId,
                      const char* rootPathText, const char* rootIndexParamId, const char* applicativeType,
                      const char* loadContext);

    // True when the object and every optional object asked for were found; "alive" does not count.
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    // Reads the file the skin names, which must be a regular file the skin may read (its folders, the data
    // folders, a file the user picked). A failure during a gesture of the user shows one error box (a file
    // the skin may not read too, the log saying why), any other goes to the log once; the object keeps its
    // value. A file naming a hosted plug-in loads it only during the user's gesture: otherwise nothing of it
    // is taken, and the log says so once.
    void Execute() override;
    // Reads the file the user chose (the object load dialog, which granted it); a failure shows the error box.
    void LoadChosenFile(const char* path);

    const TStringList& GetRootFolders() const { return m_file.GetRootFolders(); }
    // Normalized here.
    void SetFilePath(const char* path) { m_file.SetFilePath(path); }

private:
    // Reads an export file's text into the object; false for any failure.
    bool Load(const std::string& content);
    // The error box; what the event runs after the action waits for it to close.
    void ShowLoadError();

    Core::CCharString m_applicativeType;
    Core::CCharString m_loadContext;
    CExportFilePath m_file;
    Runtime::IDynamicObject* m_object = nullptr;  // not owned, nor the one below
    DataModel::ICaptureParam* m_alive = nullptr;
    Core::CCharString m_objectId;
    // The error box shown last goes with the action.
    GUI::CCompletionGuard m_boxes;
};

class CLoadObjectActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
    virtual CLoadObjectAction* CreateLoadObjectAction(const Containers::IConstNamedAttributes& attributes);
};

class CCopyObjectAction : public CBaseCustomAction
{
public:
    CCopyObjectAction(const char* objectId, const char* applicativeType, const char* copyContext);

    // True when the object was found; "alive" does not count.
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    // Replaces the clipboard's content with the object; reports nothing.
    void Execute() override;

private:
    Core::CCharString m_copyContext;
    Core::CCharString m_applicativeType;
    Runtime::IDynamicObject* m_object = nullptr;  // not owned
    DataModel::ICaptureParam* m_alive = nullptr;  // not owned
    Core::CCharString m_objectId;
};

class CCopyObjectActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

}  // namespace Tarsk::AppEngine::GUIActions
