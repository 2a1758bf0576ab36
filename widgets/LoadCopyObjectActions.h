#pragma once
// The skin actions that read a model object's value from an export file and put a model object's value on
// the system clipboard, both with the object's metadata under the data-model persistency policy.

#include <cstdint>

#include "core/CharString.h"
#include "widgets/GUIActions.h"

namespace Tarsk::AppEngine::GUIActions
{

// The clipboard data type of a copied model object is this prefix followed by its kind name.
inline constexpr const char* kObjectDataTypePrefix = "{A94BDC9F-2AAA-4E3B-B357-9653AF2678CC}";
// Export files and clipboard documents hold the object's value and metadata under this entry.
inline constexpr const char* kObjectContentEntry = "content";

class CLoadObjectAction : public CBaseCustomAction
{
public:
    // Larger files are refused unread.
    static constexpr uint64_t kMaxFileSize = 64u << 20;

    // The file path and the root folders are normalized here.
    CLoadObjectAction(const char* objectId, const char* filePath, const char* filePathStringId,
                      const char* rootPathText, const char* rootIndexParamId, const char* applicativeType,
                      const char* loadContext);

    // True when the object and every optional object asked for were found; "alive" does not count.
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    // Failures show one error box; the object keeps its value.
    void Execute() override;

    const TStringList& GetRootFolders() const { return m_rootFolders; }
    // Normalized here; the object load dialog sets the chosen file.
    void SetFilePath(const char* path);

private:
    // Reads the file into the object; false for any failure.
    bool Load();

    Core::CCharString m_applicativeType;
    Core::CCharString m_loadContext;
    Core::CCharString m_filePath;
    Core::CCharString m_rootIndexParamId;
    TStringList m_rootFolders;
    Runtime::IDynamicObject* m_object = nullptr;  // not owned, nor the three below
    DataModel::ICaptureParam* m_alive = nullptr;
    DataModel::IConstCaptureString* m_filePathString = nullptr;
    DataModel::IConstCaptureParam* m_rootIndexParam = nullptr;
    Core::CCharString m_objectId;
    Core::CCharString m_filePathStringId;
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
