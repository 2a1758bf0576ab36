#pragma once
// Builds a skin model from the MODEL section of a document. The factory reads no XML itself: it
// registers element handlers with a skin parser, queues every connection by identifier while the
// elements are read, and runs the queued work in fixed build phases when MODEL (or SKIN) closes.
//
// Documents are read twice as a rule: the pre-parse collects the identifiers the document refers to
// into the model's referenced ids, so that the loader can create just those outside objects; the full
// pass then builds.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <boost/unordered_map.hpp>
#include "SkinEngine/SkinFolders.h"
#include "SkinEngine/SkinModelExposure.h"
#include "core/CharString.h"
#include "core/Command.h"
#include "core/NamedAttributes.h"
#include "core/Ownership.h"
#include "core/StringHash.h"

namespace Tarsk::Core
{
class IMessageLog;
class IEnable;
class IRefreshTime;
}  // namespace Tarsk::Core

namespace Tarsk::DataModel
{
class IObjectInfo;
class IReverse;
namespace Objects
{
class CParamValueToText;
class IParamInfo;
}
}  // namespace Tarsk::DataModel

namespace Tarsk::AppEngine
{

class CSkinParser;
class CSkinCollectionBase;
class CSkinCollection;
class CForEachSkinCollection;
class ISkinCollectionItemFactory;
class IParsedTemplate;
class ISkinModel;
class ISkinUI;
class CModelState;
class ICustomActionFactory;
class IAppObjectsDictionary;
class IAppScriptEngine;
class IAppScriptEngineFactory;
class CCompiledFormulas;

class CSkinModelFactory
{
public:
    // With a parent model, identifiers are looked up and scripts run in the parent's scope while the
    // objects go into the target model.
    CSkinModelFactory(Core::IMessageLog* log, CSkinParser* parser, ISkinModel* target, ISkinModel* parent);
    virtual ~CSkinModelFactory();
    CSkinModelFactory(const CSkinModelFactory&) = delete;
    CSkinModelFactory& operator=(const CSkinModelFactory&) = delete;

    void SetLocalModel(ISkinModel* parent);
    // The parser counts its work against the budget of the model's skin (done before every parse).
    void UseBudgetForParses();
    void SetSkinUIFactory(ISkinUI* skinUI) { m_skinUI = skinUI; }
    ISkinUI* GetSkinUI() const { return m_skinUI; }
    virtual IAppScriptEngineFactory* SetScriptEngineFactory(IAppScriptEngineFactory* factory);
    IAppScriptEngine* GetScriptEngine() const;
    // The engine of the scope, made on first use when a factory is set; null without one.
    IAppScriptEngine* GetOrCreateScriptEngine() const;
    void SetStateToRestore(CModelState* state) { m_stateToRestore = state; }
    void SetWakeModelAfterBuild(bool wake) { m_wakeModelAfterBuild = wake; }

    // The factory first receives this factory's message log. A name already taken gives false and the
    // new factory is destroyed when owned.
    bool AddCustomActionFactory(const char* typeName, ICustomActionFactory* factory, bool owned);
    bool RemoveCustomActionFactory(const char* typeName);
    ICustomActionFactory* FindCustomActionFactory(const char* typeName) const;

    void RegisterElementHandlers();
    void RegisterPreParseHandlers();
    void ExportDefinesToParser();
    const Containers::CNamedAttributes& GetDefines() const { return m_defines; }
    void SetDefine(const char* name, const char* value) { m_defines.SetValue(name, value); }

    bool Parse(const char* path, bool preParseFirst);
    bool PreParse(const char* path);
    bool IsPreParsed() const { return m_preParsed; }
    void Reset();

    bool ReadModelRootAttributes(const Containers::IConstNamedAttributes& attributes, bool templateBuild);
    bool CloseModelElement();
    bool IsTemplateBuild() const { return m_templateBuild; }

    void AddReferencedObjectId(const Containers::IConstNamedAttributes& attributes, const char* name);
    void AddIdList(const char* text, ISkinModelExposure* target = nullptr);
    void AddPersistentObjectId(const char* id) { m_persistentIds.Add(id); }
    // At the close of a user-interface COLLECTION or FOREACH: the pending collection receives the item
    // factory, which is destroyed when none is pending. Always true.
    bool CloseUICollection(ISkinCollectionItemFactory* itemFactory);
    bool CloseUIForEach(ISkinCollectionItemFactory* itemFactory);
    // The collection whose content the parser records, between the open and the close of its element.
    void SetCurrentCollection(CSkinCollection* collection) { m_currentCollection = collection; }
    void SetCurrentForEach(CForEachSkinCollection* collection) { m_currentForEach = collection; }
    // A collection declared in this build (the model owns it), pre-compiled in the build phases.
    void AddCollection(CSkinCollectionBase* collection) { m_collections.push_back(collection); }
    // Run in the "Setting up collections count..." phase when everything before went well.
    void AddCountCommand(Core::ICommand* command) { m_countCommands.emplace_back(command); }
    const CSkinModelExposure& GetPersistentIds() const { return m_persistentIds; }

    // Queued work; the factory owns the commands.
    void AddPreLinkCommand(Core::TIReturnCommand<bool>* command) { m_preLinkCommands.emplace_back(command); }
    void AddLinkCommand(Core::TIReturnCommand<bool>* command) { m_linkCommands.emplace_back(command); }
    void AddPostBuildCommand(Core::TIReturnCommand<bool>* command) { m_postBuildCommands.emplace_back(command); }

    // Attribute readers shared by the element handlers.
    bool ReadLinkEnds(const Containers::IConstNamedAttributes& attributes, std::string& from, std::string& to);
    bool ReadConnectionEnds(const Containers::IConstNamedAttributes& attributes, std::string& id1,
                            std::string& id2);
    bool ReadValueFormatAttributes(DataModel::Objects::CParamValueToText& converter,
                                   const Containers::IConstNamedAttributes& attributes);
    bool ReadReverseAttribute(DataModel::IReverse& object, const Containers::IConstNamedAttributes& attributes,
                              const char* prefix = nullptr);
    bool ReadEnabledAttribute(Core::IEnable& object, const Containers::IConstNamedAttributes& attributes,
                              const char* prefix = nullptr);
    bool ReadRefreshTimeAttribute(Core::IRefreshTime& object, const Containers::IConstNamedAttributes& attributes,
                                  const char* name = nullptr);
    bool ReadObjectInfoAttributes(DataModel::IObjectInfo& info, const Containers::IConstNamedAttributes& attributes,
                                  const char* prefix = nullptr);
    // Range, default, unit, names and number format of a parameter. The enumeration names become a model
    // string, published as id + ".enum_values" when referenced.
    bool ReadParamDescriptor(DataModel::Objects::IParamInfo& info, const Containers::IConstNamedAttributes& attributes,
                             const char* prefix = nullptr);

    // Reads a whole regular file of at most kMaxTextFileSize bytes at a path checked with its links resolved
    // (System::OpenResolvedFile: no link is followed). An empty file gives true and a null
    // text; otherwise the text is a zero-terminated array the caller frees with delete[]. On failure
    // nothing stays allocated.
    static constexpr int64_t kMaxTextFileSize = int64_t(64) << 20;
    static bool LoadTextFile(const char* path, char*& text, Core::IMessageLog* log);

    Core::IMessageLog* GetMessageLog() const { return m_log; }
    CSkinParser* GetParser() const { return m_parser; }
    // Where the skin's files may be (none without a parser).
    CSkinFolders GetSkinFolders() const;
    ISkinModel* GetTargetModel() const { return m_target; }
    ISkinModel* GetParentModel() const { return m_parent; }
    IAppObjectsDictionary* GetObjects() const { return m_objects; }
    ISkinModelExposure* GetReferencedIds() const { return m_referencedIds; }
    ISkinModelExposure* GetExposedIds() const { return m_exposedIds; }

private:
    using CCommands = std::vector<std::unique_ptr<Core::TIReturnCommand<bool>>>;

    void CacheScope();
    ISkinModel& Scope() const { return m_parent ? *m_parent : *m_target; }
    void Log(int32_t kind, const std::string& text) const;
    bool RunCommands(CCommands& commands);
    bool OnModelOpen(const Containers::IConstNamedAttributes& attributes);
    bool OnParamLink(const Containers::IConstNamedAttributes& attributes);
    bool OnParamConnection(const Containers::IConstNamedAttributes& attributes);
    bool OnParamToStringLink(const Containers::IConstNamedAttributes& attributes);
    bool OnParamAnimatedLink(const Containers::IConstNamedAttributes& attributes);
    bool OnParamMultiLink(const Containers::IConstNamedAttributes& attributes);
    bool OnCurveMultiLink(const Containers::IConstNamedAttributes& attributes);
    bool OnStringMultiLink(const Containers::IConstNamedAttributes& attributes);
    template <class TLink>
    bool SetUpMultiLink(TLink* link, const Containers::IConstNamedAttributes& attributes);
    // "formula" (a function of "variable", "x" by default) or else "response_curve" as the link's
    // transfer function; false when the formula does not compile.
    template <class TLink>
    bool ReadTransferFunction(TLink& link, const Containers::IConstNamedAttributes& attributes);
    template <class TLink>
    bool OnPlainLink(const Containers::IConstNamedAttributes& attributes);
    template <class TLink>
    bool ExposeMode(TLink* link, const Containers::IConstNamedAttributes& attributes, bool ok);
    bool OnGroup(const Containers::IConstNamedAttributes& attributes);
    bool OnParam(const Containers::IConstNamedAttributes& attributes);
    bool OnCurve(const Containers::IConstNamedAttributes& attributes);
    bool OnSurface(const Containers::IConstNamedAttributes& attributes);
    bool OnString(const Containers::IConstNamedAttributes& attributes);
    bool OnProperty(const Containers::IConstNamedAttributes& attributes);
    bool OnCurveValueParam(const Containers::IConstNamedAttributes& attributes);
    bool OnSurfaceValueParam(const Containers::IConstNamedAttributes& attributes);
    // Rules shared by the object elements: an id is required (its message otherwise), and an object the
    // skin does not refer to is not made. False in id: fail; true with id empty: succeed with nothing.
    bool CheckObjectId(const Containers::IConstNamedAttributes& attributes, const char* message, std::string& id,
                       bool& skip);
    bool OnParamAnimator(const Containers::IConstNamedAttributes& attributes);
    bool OnCurveFromParamOverTime(const Containers::IConstNamedAttributes& attributes);
    bool OnSurfaceFromCurveOverTime(const Containers::IConstNamedAttributes& attributes);
    template <class TRecorder>
    bool ExposePaused(TRecorder* recorder, const std::string& id);
    template <class TRecorder>
    bool SetUpRecorder(TRecorder* recorder, const Containers::IConstNamedAttributes& attributes);
    bool OnFormulaParam(const Containers::IConstNamedAttributes& attributes);
    bool OnFormulaCurve(const Containers::IConstNamedAttributes& attributes);
    bool OnFormulaSurface(const Containers::IConstNamedAttributes& attributes);
    // Rule shared by the object elements: "persistent" and "exposed" once the object is registered.
    void ApplyPersistentAndExposed(const Containers::IConstNamedAttributes& attributes, const char* id);
    // One connection by identifier per named parameter of the formula: numbers, curves, then surfaces.
    template <class TObject>
    void QueueFormulaBindings(TObject* object);
    bool OnFormulaPreParse(const Containers::IConstNamedAttributes& attributes);
    bool OnTimer(const Containers::IConstNamedAttributes& attributes);
    bool OnActionTrigger(const Containers::IConstNamedAttributes& attributes);
    bool OnActionTriggerPreParse(const Containers::IConstNamedAttributes& attributes);
    bool OnFunctionInvokeAction(const Containers::IConstNamedAttributes& attributes);
    bool OnCollectionOpen(const Containers::IConstNamedAttributes& attributes);
    bool OnForEachOpen(const Containers::IConstNamedAttributes& attributes);
    bool OnCollectionClose();
    bool OnForEachClose();
    ISkinCollectionItemFactory* TakeRecordedItemFactory();
    bool ExposeCount(CSkinCollectionBase* collection, bool writable, int32_t min, int32_t max);
    bool OnCollectionPreParse(const Containers::IConstNamedAttributes& attributes);
    bool OnCollectionPreParseClose();
    bool OnForEachPreParseClose();
    bool ReplayForPreParse(const Containers::CNamedAttributes& replacements, IParsedTemplate* content);
    bool OnModelPreParse(const Containers::IConstNamedAttributes& attributes);
    bool OnLinkPreParse(const Containers::IConstNamedAttributes& attributes);
    bool OnMultiLinkPreParse(const Containers::IConstNamedAttributes& attributes);
    bool OnConnectionPreParse(const Containers::IConstNamedAttributes& attributes);
    bool OnIdListsPreParse(const Containers::IConstNamedAttributes& attributes);
    bool OnPersistentOrExposedPreParse(const Containers::IConstNamedAttributes& attributes);
    bool OnSourcesPreParse(const Containers::IConstNamedAttributes& attributes);
    bool OnFunctionInvokePreParse(const Containers::IConstNamedAttributes& attributes);
    bool OnScriptPreParse(const Containers::IConstNamedAttributes& attributes);
    bool ExposeAlive();
    // ACTION, SCRIPT and the identifier-list elements (ModelActionElements.cpp).
    bool OnAction(const Containers::IConstNamedAttributes& attributes);
    bool OnActionPreParse(const Containers::IConstNamedAttributes& attributes);
    bool OnScript(const Containers::IConstNamedAttributes& attributes);
    bool OnPersistentIds(const Containers::IConstNamedAttributes& attributes);
    bool OnExposedIds(const Containers::IConstNamedAttributes& attributes);
    void ReadPersistentAndExposed(const Containers::IConstNamedAttributes& attributes);
    // The file a SCRIPT names, inside the folders the parser may read; false with a message otherwise.
    bool ResolveScriptPath(const char* source, std::string& resolved, bool& missing);
    void RegisterActionElementHandlers();
    void RegisterActionPreParseHandlers();

    CModelState* m_stateToRestore = nullptr;
    CCommands m_preLinkCommands;
    std::vector<CSkinCollectionBase*> m_collections;  // not owned
    std::vector<std::unique_ptr<Core::ICommand>> m_countCommands;
    CCommands m_linkCommands;
    CCommands m_postBuildCommands;
    CSkinModelExposure m_persistentIds;
    Core::IMessageLog* m_log;
    CSkinParser* m_parser;
    ISkinModel* m_target;
    ISkinModel* m_parent;
    IAppObjectsDictionary* m_objects = nullptr;
    ISkinModelExposure* m_referencedIds = nullptr;
    ISkinModelExposure* m_exposedIds = nullptr;
    bool m_preParsed = false;
    CForEachSkinCollection* m_currentForEach = nullptr;  // not owned
    CSkinCollection* m_currentCollection = nullptr;      // not owned
    Containers::CNamedAttributes m_defines;
    std::map<std::string, int> m_scriptSectionCounts;
    boost::unordered_map<Core::CCharString, Core::TOwnership<ICustomActionFactory>, CoreUtilities::CCharStringHash,
                         CoreUtilities::CCharStringEquals>
        m_customActionFactories;
    bool m_wakeModelAfterBuild = true;
    ISkinUI* m_skinUI = nullptr;
    bool m_templateBuild = false;
    // What the pre-parse compiled, kept for the full pass of the same text.
    std::unique_ptr<CCompiledFormulas> m_compiledFormulas;
};

}  // namespace Tarsk::AppEngine
