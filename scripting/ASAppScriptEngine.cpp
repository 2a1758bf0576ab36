#include "scripting/ASAppScriptEngine.h"

#include <angelscript.h>

#include <cstring>

using namespace AngelScript;

namespace Tarsk::AppEngineAngelScript
{

namespace
{

bool IsIdentifierCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Runs registrations in the namespace "Ts" and puts the engine's default namespace back afterwards.
class CNamespaceScope
{
public:
    CNamespaceScope(asIScriptEngine* engine, const char* name) : m_engine(engine)
    {
        const char* previous = engine->GetDefaultNamespace();
        m_previous = previous ? previous : "";
        engine->SetDefaultNamespace(name);
    }
    ~CNamespaceScope() { m_engine->SetDefaultNamespace(m_previous.c_str()); }
    CNamespaceScope(const CNamespaceScope&) = delete;
    CNamespaceScope& operator=(const CNamespaceScope&) = delete;

private:
    asIScriptEngine* m_engine;
    std::string m_previous;
};

template <class TInterface>
TInterface* InterfaceOf(Runtime::IDynamicObject* object)
{
    return object ? static_cast<TInterface*>(object->GetInterface(TInterface::kTypeId)) : nullptr;
}

}  // namespace

// A script command that the engine can empty when it disconnects, so that no command outlives the
// functions of its script engine.
class CASAppScriptEngine::CAppCommand : public AngelScriptEngine::CASCommand
{
public:
    explicit CAppCommand(std::shared_ptr<SCommandRegistry> registry) : m_registry(std::move(registry))
    {
        m_registry->commands.insert(this);
    }
    ~CAppCommand() override { m_registry->commands.erase(this); }
    CAppCommand(const CAppCommand&) = delete;
    CAppCommand& operator=(const CAppCommand&) = delete;

private:
    std::shared_ptr<SCommandRegistry> m_registry;
};

CASAppScriptEngine::CASAppScriptEngine(Core::IMessageLog* log)
    : m_changeBegins(this, &CASAppScriptEngine::OnCollectionChangeBegins),
      m_changeEnds(this, &CASAppScriptEngine::OnCollectionChangeEnds),
      m_commands(std::make_shared<SCommandRegistry>())
{
    m_engine.SetMessageLog(log);
}

CASAppScriptEngine::~CASAppScriptEngine()
{
    Disconnect();
}

bool CASAppScriptEngine::Init()
{
    Disconnect();
    if (!m_engine.CreateEngine(nullptr) || !m_engine.GetEngine())
        return false;
    asIScriptEngine* engine = m_engine.GetEngine();
    bool ok = CASProxyBase::RegisterType(engine, nullptr);
    ok = CASEventProviderProxy::RegisterType(engine, nullptr) && ok;
    ok = CASConstCaptureParamProxy::RegisterType(engine, nullptr) && ok;
    ok = CASCaptureParamProxy::RegisterType(engine, nullptr) && ok;
    ok = CASConstCaptureCurveProxy::RegisterType(engine, nullptr) && ok;
    ok = CASCaptureCurveProxy::RegisterType(engine, nullptr) && ok;
    ok = CASConstCaptureSurfaceProxy::RegisterType(engine, nullptr) && ok;
    ok = CASCaptureSurfaceProxy::RegisterType(engine, nullptr) && ok;
    ok = CASConstCaptureStringProxy::RegisterType(engine, nullptr) && ok;
    ok = CASCaptureStringProxy::RegisterType(engine, nullptr) && ok;
    ok = CASConstActionProxy::RegisterType(engine, nullptr) && ok;
    return ok;
}

void CASAppScriptEngine::Disconnect()
{
    m_built = false;
    // Every command made here lets go of its script while the functions' engine still exists.
    for (CAppCommand* command : m_commands->commands)
        command->GetScript().Set(nullptr, false);
    m_pendingCommands.clear();
    if (m_block)
    {
        m_block->DisconnectAll();
        m_block->Release();
        m_block = nullptr;
    }
    m_blockSize = 0;
    m_dictionary = nullptr;
    m_pendingChanges = 0;
    m_elementFootprints.clear();
    m_globalTypes.clear();
    m_engine.ReleaseEngine();
}

// ---- the object tree

std::unique_ptr<CASAppScriptEngine::SNode> CASAppScriptEngine::BuildTree(
    const Runtime::IConstDynamicObjectsDictionary& objects) const
{
    auto root = std::make_unique<SNode>();
    root->root = true;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(objects.CreateNamesIterator());
    if (!names)
        return root;
    for (bool more = names->First(); more; more = names->Next())
    {
        const char* id = names->GetCurrent();
        if (id)
            AddObjectToTree(*root, id, objects.Find(id));
    }
    return root;
}

bool CASAppScriptEngine::IsScriptName(const std::string& name) const
{
    asIScriptEngine* engine = m_engine.GetEngine();
    if (!engine)
        return true;
    asUINT length = 0;
    return engine->ParseToken(name.c_str(), name.size(), &length) == asTC_IDENTIFIER && length == name.size();
}

void CASAppScriptEngine::AddObjectToTree(SNode& root, const char* id, Runtime::IDynamicObject* object) const
{
    std::vector<std::string> components;
    const std::string text(id);
    size_t partStart = 0;
    while (true)
    {
        const size_t dot = text.find('.', partStart);
        const std::string part =
            text.substr(partStart, dot == std::string::npos ? std::string::npos : dot - partStart);
        size_t pieceStart = 0;
        bool first = true;
        while (true)
        {
            const size_t bracket = part.find('[', pieceStart);
            const std::string piece = part.substr(
                pieceStart, bracket == std::string::npos ? std::string::npos : bracket - pieceStart);
            components.push_back(first ? piece : "[" + piece);
            first = false;
            if (bracket == std::string::npos)
                break;
            pieceStart = bracket + 1;
        }
        if (dot == std::string::npos)
            break;
        partStart = dot + 1;
    }

    SNode* node = &root;
    std::string typePath;
    for (std::string component : components)
    {
        if (component == "default")
            component = "defaultValue";
        if (component.empty())
            return;
        std::map<std::string, std::unique_ptr<SNode>>* children = &node->named;
        if (component[0] == '[')
        {
            if (component.find(']') != component.size() - 1)
                return;
            children = &node->indexed;
            typePath += typePath.empty() ? "[]" : ".[]";
        }
        else
        {
            // A reserved word or a non-identifier would make the engine refuse its whole configuration.
            if (!IsScriptName(component))
                return;
            typePath += typePath.empty() ? component : "." + component;
        }
        std::unique_ptr<SNode>& child = (*children)[component];
        if (!child)
        {
            child = std::make_unique<SNode>();
            child->typePath = typePath;
        }
        node = child.get();
    }
    node->object = object;
}

int32_t CASAppScriptEngine::ReadIndex(const std::string& component)
{
    // "[" digits "]"
    if (component.size() < 3 || component.front() != '[' || component.back() != ']')
        return -1;
    int64_t value = 0;
    for (size_t i = 1; i + 1 < component.size(); ++i)
    {
        const char c = component[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
        if (value > kMaxCollectionIndex)
            return -2;
    }
    return static_cast<int32_t>(value);
}

// ---- measuring and class generation

bool CASAppScriptEngine::PreCompileScriptModel(const Runtime::IConstDynamicObjectsDictionary& objects)
{
    std::unique_ptr<SNode> root = BuildTree(objects);
    MeasureNode(*root, std::string());
    return true;
}

CASAppScriptEngine::SMeasure CASAppScriptEngine::MeasureNode(SNode& node, const std::string& name)
{
    struct SKept
    {
        std::string type;
        std::string name;
        int32_t size;
    };
    std::vector<SKept> kept;
    for (auto& [childName, child] : node.named)
    {
        SMeasure measure = MeasureNode(*child, childName);
        if (measure.size != 0 && !measure.type.empty() && !childName.empty())
            kept.push_back({measure.type, childName, measure.size});
    }
    SMeasure element;
    const bool hasElement = !node.indexed.empty();
    if (hasElement)
        element = MeasureNode(*node.indexed.begin()->second, node.indexed.begin()->first);

    SMeasure result;
    if (node.root)
    {
        for (const SKept& child : kept)
        {
            m_globalTypes.emplace(child.name, child.type);
            result.size += child.size;
        }
        m_blockSize = result.size;
        return result;
    }

    const int32_t kind = GetProxyKind(node.object);
    result.type = GetProxyTypeName(kind);
    result.size = GetProxyFootprint(kind);
    asIScriptEngine* engine = m_engine.GetEngine();
    const bool hasClass = !kept.empty() || (hasElement && element.size != 0 && !element.type.empty());
    if (hasClass && !name.empty() && engine)
    {
        ++m_classCounter;
        std::string type("_");
        type.append(GetProxyTypeName(kind)).append("_Class").append(std::to_string(m_classCounter));
        result.type = std::move(type);
        RegisterProxyType(engine, kind, result.type.c_str(), hasElement ? element.type.c_str() : nullptr);
        if (hasElement && !node.typePath.empty())
            m_elementFootprints.emplace(node.typePath, element.size);
        CNamespaceScope scope(engine, "Ts");
        int32_t offset = result.size;
        for (const SKept& child : kept)
        {
            engine->RegisterObjectProperty(result.type.c_str(), (child.type + " " + child.name).c_str(),
                                           offset);
            offset += child.size;
        }
    }
    for (const SKept& child : kept)
        result.size += child.size;
    return result;
}

// ---- placing

bool CASAppScriptEngine::BuildScriptModel(const Runtime::IConstDynamicObjectsDictionary& objects)
{
    m_dictionary = &objects;
    std::unique_ptr<SNode> root = BuildTree(objects);
    if (m_block)
    {
        m_block->DisconnectAll();
        m_block->Release();
    }
    m_block = CASProxyBlock::Create(m_blockSize);
    PlaceRoot(*root);
    m_globalTypes.clear();
    return true;
}

void CASAppScriptEngine::PlaceRoot(SNode& root)
{
    asIScriptEngine* engine = m_engine.GetEngine();
    if (!engine || !m_block || !m_block->GetAddress(0))
        return;
    m_block->SetInitialised();
    int32_t offset = 0;
    for (auto& [name, child] : root.named)
    {
        bool fits = true;
        const int32_t size = PlaceNode(*child, *m_block, offset, fits);
        const auto global = m_globalTypes.find(name);
        // A global whose layout does not lie whole inside the block would let scripts reach past it.
        if (size != 0 && fits && global != m_globalTypes.end())
            engine->RegisterGlobalProperty(("Ts::" + global->second + " " + name).c_str(),
                                           m_block->GetAddress(offset));
        offset += size;
    }
}

int32_t CASAppScriptEngine::PlaceNode(SNode& node, CASProxyBlock& block, int32_t offset, bool& fits)
{
    if (!m_engine.GetEngine() || !block.GetAddress(0))
    {
        fits = false;
        return 0;
    }
    const int32_t kind = GetProxyKind(node.object);
    const int32_t footprint = GetProxyFootprint(kind);
    Runtime::IDynamicObject* object = node.object;
    CASProxyBase* proxy = nullptr;
    switch (kind)
    {
        case kProxyParam:
            proxy =
                block.Construct<CASCaptureParamProxy>(offset, InterfaceOf<DataModel::ICaptureParam>(object));
            break;
        case kProxyConstParam:
            proxy = block.Construct<CASConstCaptureParamProxy>(
                offset, InterfaceOf<DataModel::IConstCaptureParam>(object));
            break;
        case kProxyString:
            proxy = block.Construct<CASCaptureStringProxy>(offset,
                                                           InterfaceOf<DataModel::ICaptureString>(object));
            break;
        case kProxyConstString:
            proxy = block.Construct<CASConstCaptureStringProxy>(
                offset, InterfaceOf<DataModel::IConstCaptureString>(object));
            break;
        case kProxyCurve:
            proxy =
                block.Construct<CASCaptureCurveProxy>(offset, InterfaceOf<DataModel::ICaptureCurve>(object));
            break;
        case kProxyConstCurve:
            proxy = block.Construct<CASConstCaptureCurveProxy>(
                offset, InterfaceOf<DataModel::IConstCaptureCurve>(object));
            break;
        case kProxySurface:
            proxy = block.Construct<CASCaptureSurfaceProxy>(offset,
                                                            InterfaceOf<DataModel::ICaptureSurface>(object));
            break;
        case kProxyConstSurface:
            proxy = block.Construct<CASConstCaptureSurfaceProxy>(
                offset, InterfaceOf<DataModel::IConstCaptureSurface>(object));
            break;
        case kProxyAction:
            proxy = block.Construct<CASConstActionProxy>(
                offset, InterfaceOf<DataModel::Objects::IConstAction>(object));
            break;
        case kProxyCollection:
        {
            const auto footprintIt = m_elementFootprints.find(node.typePath);
            CASCollectionProxy* collection = block.Construct<CASCollectionProxy>(
                offset, InterfaceOf<DataModel::IConstCollection>(object),
                footprintIt == m_elementFootprints.end() ? 0 : footprintIt->second, &m_changeBegins,
                &m_changeEnds);
            proxy = collection;
            if (collection)
                ForEachElement(node, *collection,
                               [&](int32_t index, SNode& element)
                               { PlaceElement(element, *collection, index); });
            break;
        }
        case kProxyEvent:
            proxy = block.Construct<CASEventProviderProxy>(
                offset, static_cast<Core::IEventProvider*>(
                            object->GetInterface(Runtime::TTypeTraits<Core::IEventProvider>::GetId())));
            break;
        default:
            proxy = block.Construct<CASProxyBase>(offset);
            break;
    }
    if (!proxy)
        fits = false;
    int32_t size = footprint;
    for (auto& entry : node.named)
        size += PlaceNode(*entry.second, block, offset + size, fits);
    return size;
}

template <class THandle>
void CASAppScriptEngine::ForEachElement(SNode& node, CASCollectionProxy& collection, THandle handle)
{
    std::vector<std::pair<int32_t, SNode*>> elements;
    int32_t count = 0;
    for (auto& [component, child] : node.indexed)
    {
        const int32_t index = ReadIndex(component);
        if (index == -2)
            Log(node.typePath + component +
                ": collection index too large, the item is not exposed to scripts");
        if (index < 0)
            continue;
        elements.emplace_back(index, child.get());
        if (index >= count)
            count = index + 1;
    }
    collection.SetCount(count);
    for (auto& [index, child] : elements)
        handle(index, *child);
}

void CASAppScriptEngine::PlaceElement(SNode& element, CASCollectionProxy& collection, int32_t index)
{
    CASProxyBlock* block = collection.GetElement(index);
    if (!block)
        return;
    // A block is filled once: one that holds proxies already is replaced.
    if (block->IsInitialised() || !block->GetProxies().empty())
        block = collection.RenewElement(index);
    bool fits = true;
    PlaceNode(element, *block, 0, fits);
    if (fits)
        block->SetInitialised();
}

// ---- collection changes

void CASAppScriptEngine::OnCollectionChangeBegins()
{
    ++m_pendingChanges;
}

void CASAppScriptEngine::OnCollectionChangeEnds()
{
    if (m_pendingChanges > 0 && --m_pendingChanges > 0)
        return;
    if (!m_dictionary || !m_block)
        return;
    std::unique_ptr<SNode> root = BuildTree(*m_dictionary);
    int32_t offset = 0;
    for (auto& entry : root->named)
        offset += RefreshNode(*entry.second, *m_block, offset);
}

int32_t CASAppScriptEngine::RefreshNode(SNode& node, CASProxyBlock& block, int32_t offset)
{
    const int32_t kind = GetProxyKind(node.object);
    if (kind == kProxyCollection)
    {
        CASProxyBase* proxy = block.FindProxy(offset);
        auto* collection =
            proxy && proxy->GetKind() == kProxyCollection ? static_cast<CASCollectionProxy*>(proxy) : nullptr;
        // Only the proxy placed for this very collection is refreshed.
        if (collection && collection->GetCollection() &&
            collection->GetCollection() == InterfaceOf<DataModel::IConstCollection>(node.object))
        {
            const int32_t oldCount = collection->GetCount();
            ForEachElement(node, *collection,
                           [&](int32_t index, SNode& element)
                           {
                               CASProxyBlock* elementBlock = collection->GetElement(index);
                               if (index < oldCount && elementBlock && elementBlock->IsInitialised())
                                   RefreshNode(element, *elementBlock, 0);
                               else
                                   PlaceElement(element, *collection, index);
                           });
        }
    }
    int32_t size = GetProxyFootprint(kind);
    for (auto& entry : node.named)
        size += RefreshNode(*entry.second, block, offset + size);
    return size;
}

void CASAppScriptEngine::Log(const std::string& text)
{
    if (Core::IMessageLog* log = m_engine.GetMessageLog())
        log->AddMessage(Core::IMessageLog::kWarning, text.c_str(), 0);
}

// ---- scripts and commands

bool CASAppScriptEngine::AddScriptFile(const char* path, Core::IMessageLog* log)
{
    return m_engine.AddScriptFile(path, log);
}

bool CASAppScriptEngine::AddScriptSection(const char* sectionName, const char* code, Core::IMessageLog* log)
{
    return m_engine.AddScriptSection(sectionName, code, log);
}

bool CASAppScriptEngine::ImportLibrary(const char* name)
{
    return m_engine.ImportLibrary(name);
}

std::string CASAppScriptEngine::ReplaceThis(const std::string& code, const std::string& thisName)
{
    if (thisName.empty())
        return code;
    static const std::string kWord = "this";
    std::string result;
    result.reserve(code.size());
    size_t position = 0;
    while (true)
    {
        const size_t found = code.find(kWord, position);
        if (found == std::string::npos)
            break;
        const size_t end = found + kWord.size();
        const bool standing = (found == 0 || !IsIdentifierCharacter(code[found - 1])) &&
                              (end == code.size() || !IsIdentifierCharacter(code[end]));
        result.append(code, position, found - position);
        result += standing ? thisName : kWord;
        position = end;
    }
    result.append(code, position, std::string::npos);
    return result;
}

Core::ICommand* CASAppScriptEngine::CreateCommand(const char* code, const char* thisName,
                                                  const char* sectionName, int32_t line)
{
    auto* command = new CAppCommand(m_commands);
    const std::string name = thisName ? thisName : "";
    m_pendingCommands.push_back(
        {name, ReplaceThis(code ? code : "", name), sectionName ? sectionName : "", line, command});
    return command;
}

bool CASAppScriptEngine::Compile(Core::IMessageLog* log)
{
    if (!m_built)
    {
        m_built = true;
        if (!m_engine.Build(log))
            return false;
    }
    bool ok = true;
    for (SPendingCommand& pending : m_pendingCommands)
    {
        // A command its owner deleted before compiling is left out.
        CAppCommand* command = pending.command;
        if (m_commands->commands.count(command) == 0 || command->GetScript().IsSet())
            continue;
        AngelScriptEngine::IASScript* script = m_engine.CreateScript(
            pending.code.c_str(), log, pending.sectionName.empty() ? nullptr : pending.sectionName.c_str(),
            pending.line);
        if (script)
            command->GetScript().Set(script, true);
        else
            ok = false;
        pending.code.clear();
        pending.thisName.clear();
        pending.sectionName.clear();
    }
    m_pendingCommands.clear();
    return ok;
}

// ---- factory

CASAppScriptEngineFactory& CASAppScriptEngineFactory::GetInstance()
{
    static CASAppScriptEngineFactory instance;
    return instance;
}

AppEngine::IAppScriptEngine* CASAppScriptEngineFactory::CreateAppScriptEngine()
{
    auto* engine = new CASAppScriptEngine(nullptr);
    if (!engine->Init())
    {
        delete engine;
        return nullptr;
    }
    return engine;
}

}  // namespace Tarsk::AppEngineAngelScript
