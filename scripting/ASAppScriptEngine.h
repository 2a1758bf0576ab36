#pragma once
// The script engine of one skin model: turns the model's named objects into script globals of the
// namespace "Ts" (every inner node of the id tree a generated class, every object a proxy laid out in one
// shared block), loads the skin's scripts and turns script actions into commands.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Command.h"
#include "scripting/ASEngine.h"
#include "scripting/ASProxies.h"
#include "scripting/AppScriptEngine.h"

namespace Tarsk::AppEngineAngelScript
{

class CASAppScriptEngine : public virtual AppEngine::IAppScriptEngine
{
public:
    // Collection indexes at or above this are not exposed: "[k]" components beyond it are skipped.
    static constexpr int64_t kMaxCollectionIndex = 65535;
    // Ids of more components are not exposed: the object tree is walked recursively.
    static constexpr size_t kMaxIdComponents = 64;
    // A skin's scripts run on the user-interface thread: each run (a timer's, a trigger's, an action's) is
    // bounded so that the interface stays responsive, and scripts that keep running into the bound stop.
    static constexpr uint32_t kRunTimeBudgetMs = 50;
    static constexpr int32_t kOverrunsBeforeStop = 3;

    // The log is the default of every operation given none; may be null. The budget is shared with the other
    // engines of a skin (none: the engine's own).
    explicit CASAppScriptEngine(Core::IMessageLog* log = nullptr,
                                std::shared_ptr<AngelScriptEngine::CScriptBudget> budget = nullptr);
    ~CASAppScriptEngine() override;
    CASAppScriptEngine(const CASAppScriptEngine&) = delete;
    CASAppScriptEngine& operator=(const CASAppScriptEngine&) = delete;

    // A fresh script engine with the generic proxy types; false when it cannot be made.
    bool Init();

    void Disconnect() override;
    bool PreCompileScriptModel(const Runtime::IConstDynamicObjectsDictionary& objects) override;
    bool BuildScriptModel(const Runtime::IConstDynamicObjectsDictionary& objects) override;
    void SetMessageLog(Core::IMessageLog* log) override { m_engine.SetMessageLog(log); }

    bool AddScriptFile(const char* path, Core::IMessageLog* log) override;
    bool AddScriptSection(const char* sectionName, const char* code, Core::IMessageLog* log) override;
    bool ImportLibrary(const char* name) override;
    Core::ICommand* CreateCommand(const char* code, const char* thisName, const char* sectionName,
                                  int32_t line) override;
    bool Compile(Core::IMessageLog* log) override;

    // Folders the scripts may read and write files in (none by default).
    void SetFileAccessRoots(const std::vector<std::string>& readRoots,
                            const std::vector<std::string>& writeRoots, const char* baseFolder)
    {
        m_engine.SetFileAccessRoots(readRoots, writeRoots, baseFolder);
    }
    void SetFileAccessRules(const System::CFileAccessRules& rules) override { m_engine.SetFileAccessRules(rules); }

    AngelScriptEngine::CASEngine& GetEngine() { return m_engine; }
    // The block of the model's first build (null before it).
    CASProxyBlock* GetBlock() const { return m_layers.empty() ? nullptr : m_layers.front().block; }
    int32_t GetBlockSize() const { return m_layers.empty() ? m_blockSize : m_layers.front().blockSize; }

    // Every standing word "this" (not part of a longer identifier) replaced by thisName.
    static std::string ReplaceThis(const std::string& code, const std::string& thisName);

private:
    struct SNode
    {
        std::map<std::string, std::unique_ptr<SNode>> named;
        std::map<std::string, std::unique_ptr<SNode>> indexed;
        Runtime::IDynamicObject* object = nullptr;
        std::string typePath;
        bool root = false;
        // The measured layout.
        int32_t kind = kProxyObject;
        std::string type;
        int32_t size = 0;
        int32_t offset = 0;        // from the parent's start (the block's for the root's children)
        bool placed = false;       // part of the parent's layout
        SNode* element = nullptr;  // the indexed child that stands for every element
    };

    class CAppCommand;
    struct SPendingCommand
    {
        std::string thisName;
        std::string code;
        std::string sectionName;
        int32_t line;
        CAppCommand* command;  // not owned; may have been deleted (see the registry)
    };

    // The commands alive, shared with them so that each can leave it when it dies before the engine.
    struct SCommandRegistry
    {
        std::unordered_set<CAppCommand*> commands;
    };

    // report: ids that cannot be exposed go to the log.
    std::unique_ptr<SNode> BuildTree(const Runtime::IConstDynamicObjectsDictionary& objects,
                                     bool report = false) const;
    // False when the id cannot be exposed.
    bool AddObjectToTree(SNode& root, const char* id, Runtime::IDynamicObject* object) const;
    // A name scripts can use: an identifier, not a reserved word.
    bool IsScriptName(const std::string& name) const;
    // The index of a "[k]" component, or -1 when it is not a decimal in range.
    static int32_t ReadIndex(const std::string& component);

    // One build of the script model: the measured tree of the globals it declared and the block that holds
    // their proxies. Compiled scripts keep the addresses of those globals, so a block lives as long as the
    // engine; a later build only adds the names the earlier ones did not declare.
    struct SLayer
    {
        std::unique_ptr<SNode> measured;
        CASProxyBlock* block = nullptr;  // one reference held
        int32_t blockSize = 0;
    };

    // The global names scripts already know: the engine's own functions, properties and types, and the
    // globals of earlier builds. A model object under one of them is not exposed.
    std::unordered_set<std::string> TakenGlobalNames() const;
    // Names of the methods and properties of the registered type, which a member may not take.
    std::unordered_set<std::string> TakenMemberNames(const std::string& typeName) const;
    // Leaves out the members whose names the proxy type of their parent has already.
    void DropClashingMembers(SNode& node);

    void MeasureNode(SNode& node, const std::string& name);
    void PlaceRoot(SLayer& layer, SNode& root);
    // Places the measured node's proxy at offset, over the object node holds when it is of the measured kind
    // (node may be null); false when the layout does not fit there.
    bool PlaceNode(const SNode& measured, SNode* node, CASProxyBlock& block, int32_t offset);
    void PlaceElement(const SNode& measured, SNode& element, CASCollectionProxy& collection, int32_t index);
    void RefreshNode(const SNode& measured, SNode& node, CASProxyBlock& block, int32_t offset);
    void RefreshLayers(SNode& root);
    // Sizes the element list for the node's indexed children and calls handle(index, child) for each
    // child with a valid index.
    template <class THandle>
    void ForEachElement(SNode& node, CASCollectionProxy& collection, THandle handle);

    void OnCollectionChangeBegins();
    void OnCollectionChangeEnds();
    void Log(const std::string& text) const;

    uint32_t m_classCounter = 0;
    std::unordered_map<std::string, std::string> m_globalTypes;
    std::unique_ptr<SNode> m_measured;  // the tree of the last PreCompileScriptModel, with its layout
    int32_t m_blockSize = 0;            // the size m_measured needs
    AngelScriptEngine::CASEngine m_engine;
    std::vector<SLayer> m_layers;
    std::unordered_set<std::string> m_refusedNames;  // reported once, whatever the builds
    const Runtime::IConstDynamicObjectsDictionary* m_dictionary = nullptr;  // not owned
    Core::TCommand<CASAppScriptEngine> m_changeBegins;
    Core::TCommand<CASAppScriptEngine> m_changeEnds;
    int32_t m_pendingChanges = 0;
    std::vector<SPendingCommand> m_pendingCommands;
    std::shared_ptr<SCommandRegistry> m_commands;
    bool m_built = false;
};

// Makes the engines of the skin models: one factory per copy of the library.
class CASAppScriptEngineFactory : public virtual AppEngine::IAppScriptEngineFactory
{
public:
    static CASAppScriptEngineFactory& GetInstance();

    AppEngine::IAppScriptEngine* CreateAppScriptEngine() override;
    AppEngine::IAppScriptEngine* CreateAppScriptEngineSharing(
        const std::shared_ptr<AngelScriptEngine::CScriptBudget>& budget) override;

private:
    CASAppScriptEngineFactory() = default;
};

}  // namespace Tarsk::AppEngineAngelScript
