/*
 * Exposes a dictionary of dynamic objects to AngelScript as global variables with nested members.
 * PreCompileScriptModel turns the dotted ids into a tree, measures it and registers script
 * classes; BuildScriptModel then constructs proxies in a memory block at exactly the measured
 * offsets, and Compile gives scripts to the commands made by CreateCommand. Init has to come
 * first, and measuring before building. Each build that adds objects adds a layer, and older
 * layers stay in place because compiled scripts refer to their addresses. Changes in collections
 * rebuild the tree and update the layers, and Disconnect undoes everything.
 */
#include "scripting/ASAppScriptEngine.h"

#include <angelscript.h>

#include <cstring>

using namespace AngelScript;

namespace Tarsk::AppEngineAngelScript
{

namespace
{

// Plain ASCII ranges, independent of the locale; ReplaceThis uses it to find word boundaries.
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
        // Copied, because the pointer belongs to the engine and the next call replaces the default
        // namespace.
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

// Null for a null object, which is how a proxy slot is made without a target. The cast is
// unchecked, so it relies on GetInterface returning a TInterface for that type's id.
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
        // The registry holds raw pointers to living commands; the destructor takes the command out
        // again. Looking a pointer up there is how Compile learns whether a command still exists
        // before touching it.
        m_registry->commands.insert(this);
    }
    ~CAppCommand() override { m_registry->commands.erase(this); }
    CAppCommand(const CAppCommand&) = delete;
    CAppCommand& operator=(const CAppCommand&) = delete;

private:
    // Shared with the engine, since a command may outlive it and its destructor still needs the
    // registry.
    std::shared_ptr<SCommandRegistry> m_registry;
};

// The two change handlers are bound to this object and passed by address to the collection
// proxies, so both must stay where they are while proxies exist.
CASAppScriptEngine::CASAppScriptEngine(Core::IMessageLog* log, std::shared_ptr<AngelScriptEngine::CScriptBudget> budget)
    : m_engine(std::move(budget)),
      m_changeBegins(this, &CASAppScriptEngine::OnCollectionChangeBegins),
      m_changeEnds(this, &CASAppScriptEngine::OnCollectionChangeEnds),
      m_commands(std::make_shared<SCommandRegistry>())
{
    m_engine.SetMessageLog(log);
}

CASAppScriptEngine::~CASAppScriptEngine()
{
    // Done in the body, before any member is destroyed: commands held elsewhere must let go of
    // their scripts while the script engine still exists.
    Disconnect();
}

bool CASAppScriptEngine::Init()
{
    // Makes a repeated Init start from an empty state.
    Disconnect();
    if (!m_engine.CreateEngine(nullptr) || !m_engine.GetEngine())
        return false;
    m_engine.SetScriptTimeout(kRunTimeBudgetMs);
    m_engine.SetOverrunLimit(kOverrunsBeforeStop);
    asIScriptEngine* engine = m_engine.GetEngine();
    // In the lines below the registration stands to the left of "&& ok", so all of them run even
    // after one has failed, and the result is false if any did.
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
    // Lets the next Compile build a module again instead of adding single scripts.
    m_built = false;
    // Every command made here lets go of its script while the functions' engine still exists.
    for (CAppCommand* command : m_commands->commands)
        command->GetScript().Set(nullptr, false);
    // The entries hold raw command pointers and code meant for the engine that is going away.
    m_pendingCommands.clear();
    for (SLayer& layer : m_layers)
    {
        // The proxies are cut off from their objects before the block is released, so they no
        // longer reach the model even if the block is still held elsewhere.
        layer.block->DisconnectAll();
        layer.block->Release();
    }
    m_layers.clear();
    m_blockSize = 0;
    m_dictionary = nullptr;
    m_pendingChanges = 0;
    m_measured.reset();
    m_globalTypes.clear();
    m_refusedNames.clear();
    // Comes last, because the scripts and proxies let go above belong to this engine.
    m_engine.ReleaseEngine();
}

// ---- the object tree

std::unique_ptr<CASAppScriptEngine::SNode> CASAppScriptEngine::BuildTree(
    const Runtime::IConstDynamicObjectsDictionary& objects, bool report) const
{
    // The root stands for the global scope and has no object of its own. It is returned even when
    // there is nothing to iterate, so callers need no null test.
    auto root = std::make_unique<SNode>();
    root->root = true;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(objects.CreateNamesIterator());
    if (!names)
        return root;
    for (bool more = names->First(); more; more = names->Next())
    {
        const char* id = names->GetCurrent();
        // Only a build that asks for a report logs refused ids; the trees rebuilt for refreshing
        // would repeat the same messages.
        if (id)
            if (!AddObjectToTree(*root, id, objects.Find(id)) && report)
                Log(std::string(id) + ": not a script name, the object is not exposed to scripts");
    }
    return root;
}

bool CASAppScriptEngine::IsScriptName(const std::string& name) const
{
    asIScriptEngine* engine = m_engine.GetEngine();
    // Without an engine there is no configuration that a bad name could spoil, so all names pass.
    if (!engine)
        return true;
    asUINT length = 0;
    // The parser reads just the first token, hence the length test: "gain-2" starts with the
    // identifier "gain", but 4 of 6 characters is not the whole name. Reserved words come back as
    // another token class.
    return engine->ParseToken(name.c_str(), name.size(), &length) == asTC_IDENTIFIER && length == name.size();
}

bool CASAppScriptEngine::AddObjectToTree(SNode& root, const char* id, Runtime::IDynamicObject* object) const
{
    // The id is split at dots and then at opening brackets: "a.b[0][1].c" becomes "a", "b", "[0]",
    // "[1]", "c".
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
            // The search consumed the bracket, so it is put back; it marks the component as an
            // index further down. A part that begins with a bracket yields an empty first piece,
            // which is refused below.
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

    // Each component is one tree level, and measuring, placing and refreshing recurse once per
    // level, so this also bounds their depth.
    if (components.size() > kMaxIdComponents)
        return false;

    SNode* node = &root;
    std::string typePath;
    for (std::string component : components)
    {
        // "default" is a reserved word in AngelScript, so scripts see such an object as
        // "defaultValue". The loop variable is a copy for this reason.
        if (component == "default")
            component = "defaultValue";
        if (component.empty())
            return false;
        std::map<std::string, std::unique_ptr<SNode>>* children = &node->named;
        if (component[0] == '[')
        {
            // The closing bracket must be the first one found and the last character, so "[0]x" is
            // refused. "[]" passes here, but ReadIndex later gives it no position.
            if (component.find(']') != component.size() - 1)
                return false;
            children = &node->indexed;
            // The index is left out of the type path, so "a[0].b" and "a[7].b" share "a.[].b" and
            // a clash between them is logged once.
            typePath += typePath.empty() ? "[]" : ".[]";
        }
        else
        {
            // A reserved word or a non-identifier would make the engine refuse its whole configuration.
            if (!IsScriptName(component))
                return false;
            typePath += typePath.empty() ? component : "." + component;
        }
        // Creates missing levels on the way, so ids may arrive in any order: "a.b" before "a"
        // leaves "a" without an object until its own id comes. Levels made before a later
        // component is refused stay in the tree.
        std::unique_ptr<SNode>& child = (*children)[component];
        if (!child)
        {
            child = std::make_unique<SNode>();
            child->typePath = typePath;
        }
        node = child.get();
    }
    node->object = object;
    return true;
}

// Returns -1 for a component that is no plain number and -2 for one above the limit, so that the
// caller can log the second case. "[12]" is read as 1, then 12.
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
        // Checked after each digit, which keeps the value small enough that the next
        // multiplication cannot overflow.
        if (value > kMaxCollectionIndex)
            return -2;
    }
    return static_cast<int32_t>(value);
}

// ---- measuring and class generation

bool CASAppScriptEngine::PreCompileScriptModel(const Runtime::IConstDynamicObjectsDictionary& objects)
{
    // Kept until BuildScriptModel moves it into a layer; the offsets written here are the ones
    // used for placing.
    m_measured = BuildTree(objects, true);
    // A name the engine has already would make it refuse its whole configuration; one an earlier build
    // declared stays where the compiled scripts know it.
    std::unordered_set<std::string> declared;
    // Only placed names were offered to the scripts; a name that was measured but left out may be
    // tried again.
    for (const SLayer& layer : m_layers)
        for (const auto& [name, child] : layer.measured->named)
            if (child->placed)
                declared.insert(name);
    const std::unordered_set<std::string> taken = TakenGlobalNames();
    for (auto it = m_measured->named.begin(); it != m_measured->named.end();)
    {
        const bool known = declared.count(it->first) != 0;
        // The insertion succeeds once per name, which limits the message to the first build that
        // meets it. Names known from an earlier layer are dropped without a message.
        if (!known && taken.count(it->first) != 0 && m_refusedNames.insert(it->first).second)
            Log(it->second->typePath + ": the script engine has a name \"" + it->first +
                "\" already, the object is not exposed to scripts");
        if (known || taken.count(it->first) != 0)
            it = m_measured->named.erase(it);
        else
            ++it;
    }
    // Runs before measuring, so that dropped members take up no space and are not registered.
    for (auto& [name, child] : m_measured->named)
        DropClashingMembers(*child);
    // MeasureNode adds with emplace, which keeps an existing entry, so types from an earlier
    // measurement have to go first.
    m_globalTypes.clear();
    MeasureNode(*m_measured, std::string());
    return true;
}

// Collects what already occupies the engine's global namespace: functions, properties, object
// types, funcdefs, enums and typedefs. Without an engine the set is empty.
std::unordered_set<std::string> CASAppScriptEngine::TakenGlobalNames() const
{
    std::unordered_set<std::string> names;
    asIScriptEngine* engine = m_engine.GetEngine();
    if (!engine)
        return names;
    auto addGlobal = [&names](const char* name, const char* nameSpace) {
        // Names inside a namespace are left out, since they do not collide with a global of the
        // same name.
        if (name && (!nameSpace || !*nameSpace))
            names.insert(name);
    };
    for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i)
        if (const asIScriptFunction* function = engine->GetGlobalFunctionByIndex(i))
            addGlobal(function->GetName(), function->GetNamespace());
    for (asUINT i = 0; i < engine->GetGlobalPropertyCount(); ++i)
    {
        const char* name = nullptr;
        const char* nameSpace = nullptr;
        if (engine->GetGlobalPropertyByIndex(i, &name, &nameSpace) >= 0)
            addGlobal(name, nameSpace);
    }
    auto addTypes = [&](asUINT count, auto get) {
        for (asUINT i = 0; i < count; ++i)
            if (const asITypeInfo* type = get(i))
                addGlobal(type->GetName(), type->GetNamespace());
    };
    addTypes(engine->GetObjectTypeCount(), [engine](asUINT i) { return engine->GetObjectTypeByIndex(i); });
    addTypes(engine->GetFuncdefCount(), [engine](asUINT i) { return engine->GetFuncdefByIndex(i); });
    addTypes(engine->GetEnumCount(), [engine](asUINT i) { return engine->GetEnumByIndex(i); });
    addTypes(engine->GetTypedefCount(), [engine](asUINT i) { return engine->GetTypedefByIndex(i); });
    // The namespace of the model's own types.
    names.insert("Ts");
    return names;
}

// Reads the names from the registered type itself rather than from a list kept here, so new proxy
// methods are respected at once. An unknown type gives an empty set.
std::unordered_set<std::string> CASAppScriptEngine::TakenMemberNames(const std::string& typeName) const
{
    std::unordered_set<std::string> names;
    asIScriptEngine* engine = m_engine.GetEngine();
    const asITypeInfo* type = engine ? engine->GetTypeInfoByDecl(("Ts::" + typeName).c_str()) : nullptr;
    if (!type)
        return names;
    for (asUINT i = 0; i < type->GetMethodCount(); ++i)
    {
        const asIScriptFunction* method = type->GetMethodByIndex(i);
        if (!method || !method->GetName())
            continue;
        std::string name = method->GetName();
        names.insert(name);
        // "get_x" and "set_x" make a property "x" of the type.
        if (name.size() > 4 && (name.compare(0, 4, "get_") == 0 || name.compare(0, 4, "set_") == 0))
            names.insert(name.substr(4));
    }
    for (asUINT i = 0; i < type->GetPropertyCount(); ++i)
    {
        const char* name = nullptr;
        if (type->GetProperty(i, &name) >= 0 && name)
            names.insert(name);
    }
    return names;
}

void CASAppScriptEngine::DropClashingMembers(SNode& node)
{
    if (!node.named.empty())
    {
        // The generated class for a node is based on the proxy type of its kind, so a child named
        // like one of that type's members could not be registered beside it.
        const std::unordered_set<std::string> taken =
            TakenMemberNames(GetProxyTypeName(GetProxyKind(node.object)));
        for (auto it = node.named.begin(); it != node.named.end();)
        {
            if (taken.count(it->first) != 0)
            {
                if (m_refusedNames.insert(it->second->typePath).second)
                    Log(it->second->typePath + ": \"" + it->first +
                        "\" is a member of the object's script type, the object is not exposed to scripts");
                // Erasing a child removes its whole subtree, so objects below a clashing name are
                // not exposed either. The recursion below sees just the survivors.
                it = node.named.erase(it);
            }
            else
                ++it;
        }
    }
    for (auto& [childName, child] : node.named)
        DropClashingMembers(*child);
    for (auto& [childName, child] : node.indexed)
        DropClashingMembers(*child);
}

// Works from the leaves up, since a parent needs the size and type name of its children. Children
// follow the node's proxy in memory: with a footprint of 32 and children of 32 and 64 bytes, the
// offsets are 32 and 64 and the node's size is 128.
void CASAppScriptEngine::MeasureNode(SNode& node, const std::string& name)
{
    // Children with a size, a type and a name are laid out behind the node's own proxy, in name order.
    std::vector<SNode*> kept;
    for (auto& [childName, child] : node.named)
    {
        // Also registers the child's class, which must exist before the parent declares a property
        // of that type.
        MeasureNode(*child, childName);
        if (child->size != 0 && !child->type.empty() && !childName.empty())
        {
            child->placed = true;
            kept.push_back(child.get());
        }
    }
    // The first element in text order stands for every element.
    node.element = node.indexed.empty() ? nullptr : node.indexed.begin()->second.get();
    // "[10]" comes before "[2]" in text order, so the model element need not be the lowest index.
    // Members found only in other elements are not part of the element type.
    if (node.element)
    {
        MeasureNode(*node.element, node.indexed.begin()->first);
        node.element->placed = true;
        // An element starts at 0 because it lives in a block of its own, not in that of its
        // collection.
        node.element->offset = 0;
    }

    // The root has no proxy, so its children are packed from offset 0 and become the globals;
    // their total is the size that BuildScriptModel allocates.
    if (node.root)
    {
        int32_t total = 0;
        for (auto& [childName, child] : node.named)
        {
            if (!child->placed)
                continue;
            child->offset = total;
            m_globalTypes.emplace(childName, child->type);
            total += child->size;
        }
        m_blockSize = total;
        return;
    }

    node.kind = GetProxyKind(node.object);
    node.type = GetProxyTypeName(node.kind);
    node.size = GetProxyFootprint(node.kind);
    int32_t offset = node.size;
    for (SNode* child : kept)
    {
        child->offset = offset;
        offset += child->size;
    }
    asIScriptEngine* engine = m_engine.GetEngine();
    // A node without placed members or elements keeps the shared proxy type; a class is generated
    // just where there is something to add.
    const bool hasClass =
        !kept.empty() || (node.element && node.element->size != 0 && !node.element->type.empty());
    if (hasClass && !name.empty() && engine)
    {
        // Classes of earlier builds remain registered in the engine, so the number goes on
        // counting across builds to keep the names distinct.
        ++m_classCounter;
        std::string type("_");
        type.append(GetProxyTypeName(node.kind)).append("_Class").append(std::to_string(m_classCounter));
        node.type = std::move(type);
        AngelScriptEngine::CScriptCompileContext& context = m_engine.GetCompileContext();
        context.RegisterProxyType(engine, node.kind, node.type.c_str(),
                                  node.element ? node.element->type.c_str() : nullptr);
        // Child type names are written unqualified in the declarations below, so they have to be
        // resolved in "Ts".
        CNamespaceScope scope(engine, "Ts");
        // The offsets are relative to the start of this node; PlaceNode adds the node's own offset
        // to reach the same addresses. Changing one side alone would make scripts read the wrong
        // memory.
        for (auto& [childName, child] : node.named)
            if (child->placed)
                context.RegisterObjectProperty(engine, node.type.c_str(),
                                               (child->type + " " + childName).c_str(), child->offset);
    }
    // Set last, as the footprint alone was needed to start the children's offsets.
    node.size = offset;
}

// ---- placing

// Proxies are placed where the measured layout put them, in the kind they were measured as, whatever the
// dictionary given now holds: every slot the scripts were compiled against holds a proxy of its type, and
// one whose object is missing or of another kind now is disconnected from the start.

bool CASAppScriptEngine::BuildScriptModel(const Runtime::IConstDynamicObjectsDictionary& objects)
{
    // The pointer is kept for later collection changes, so the dictionary must stay alive until
    // Disconnect or the next build.
    m_dictionary = &objects;
    std::unique_ptr<SNode> root = BuildTree(objects);
    // The proxies of earlier builds stay where the scripts compiled against them find them; their
    // collections follow what the dictionary holds now.
    RefreshLayers(*root);
    // With nothing newly measured a further build ends here. The first build goes on even when
    // empty, so that a layer exists.
    if (!m_layers.empty() && (!m_measured || m_measured->named.empty()))
    {
        m_measured.reset();
        m_globalTypes.clear();
        return true;
    }
    SLayer layer;
    layer.block = CASProxyBlock::Create(m_blockSize);
    layer.blockSize = m_blockSize;
    // Moving the tree leaves m_measured null, so the same measurement cannot be placed twice.
    layer.measured = m_measured ? std::move(m_measured) : std::make_unique<SNode>();
    PlaceRoot(layer, *root);
    m_layers.push_back(std::move(layer));
    m_globalTypes.clear();
    return true;
}

void CASAppScriptEngine::PlaceRoot(SLayer& layer, SNode& root)
{
    asIScriptEngine* engine = m_engine.GetEngine();
    // Without memory for the block nothing is constructed, and so no global is registered that
    // would point nowhere.
    if (!engine || !layer.block->GetAddress(0))
        return;
    layer.block->SetInitialised();
    // Announces the block before its globals, which are registered below with both an address and
    // an offset in it.
    m_engine.GetCompileContext().BeginGlobalBlock(layer.blockSize);
    for (auto& [name, measured] : layer.measured->named)
    {
        if (!measured->placed)
            continue;
        // A name that was measured but is missing now gives a null node, so its slot gets a
        // disconnected proxy.
        const auto found = root.named.find(name);
        const bool placed = PlaceNode(*measured, found == root.named.end() ? nullptr : found->second.get(),
                                      *layer.block, measured->offset);
        const auto global = m_globalTypes.find(name);
        // A global is registered only after its proxy has been constructed, as scripts will use
        // that address directly.
        if (placed && global != m_globalTypes.end())
            m_engine.GetCompileContext().RegisterGlobalProperty(
                engine, ("Ts::" + global->second + " " + name).c_str(),
                layer.block->GetAddress(measured->offset), measured->offset);
    }
}

bool CASAppScriptEngine::PlaceNode(const SNode& measured, SNode* node, CASProxyBlock& block, int32_t offset)
{
    // The measured size includes all nested members, so this one test covers the whole subtree.
    if (!m_engine.GetEngine() || !block.Fits(offset, measured.size))
        return false;
    // An object whose kind differs from the measured one counts as missing. The proxy is still
    // constructed, since the scripts were compiled against its type.
    Runtime::IDynamicObject* object =
        node && GetProxyKind(node->object) == measured.kind ? node->object : nullptr;
    // The switch follows the measured kind, not the present object, and must construct the type
    // whose footprint MeasureNode used for that kind.
    switch (measured.kind)
    {
        case kProxyParam:
            block.Construct<CASCaptureParamProxy>(offset, InterfaceOf<DataModel::ICaptureParam>(object));
            break;
        case kProxyConstParam:
            block.Construct<CASConstCaptureParamProxy>(offset,
                                                       InterfaceOf<DataModel::IConstCaptureParam>(object));
            break;
        case kProxyString:
            block.Construct<CASCaptureStringProxy>(offset, InterfaceOf<DataModel::ICaptureString>(object));
            break;
        case kProxyConstString:
            block.Construct<CASConstCaptureStringProxy>(offset,
                                                        InterfaceOf<DataModel::IConstCaptureString>(object));
            break;
        case kProxyCurve:
            block.Construct<CASCaptureCurveProxy>(offset, InterfaceOf<DataModel::ICaptureCurve>(object));
            break;
        case kProxyConstCurve:
            block.Construct<CASConstCaptureCurveProxy>(offset,
                                                       InterfaceOf<DataModel::IConstCaptureCurve>(object));
            break;
        case kProxySurface:
            block.Construct<CASCaptureSurfaceProxy>(offset, InterfaceOf<DataModel::ICaptureSurface>(object));
            break;
        case kProxyConstSurface:
            block.Construct<CASConstCaptureSurfaceProxy>(
                offset, InterfaceOf<DataModel::IConstCaptureSurface>(object));
            break;
        case kProxyAction:
            block.Construct<CASConstActionProxy>(offset,
                                                 InterfaceOf<DataModel::Objects::IConstAction>(object));
            break;
        case kProxyCollection:
        {
            // The collection gets the size of one element, for the element blocks, and the two
            // handlers through which it reports changes to this engine.
            CASCollectionProxy* collection = block.Construct<CASCollectionProxy>(
                offset, InterfaceOf<DataModel::IConstCollection>(object),
                measured.element ? measured.element->size : 0, &m_changeBegins, &m_changeEnds);
            // A non-null object implies a non-null node, so the dereference holds. Without a
            // measured element there is no layout to place elements with.
            if (collection && object && measured.element)
                ForEachElement(*node, *collection,
                               [&](int32_t index, SNode& element)
                               { PlaceElement(*measured.element, element, *collection, index); });
            break;
        }
        case kProxyEvent:
            // The id of this interface comes from the type traits instead of a kTypeId member, so
            // InterfaceOf does not fit here.
            block.Construct<CASEventProviderProxy>(
                offset, object ? static_cast<Core::IEventProvider*>(object->GetInterface(
                                     Runtime::TTypeTraits<Core::IEventProvider>::GetId()))
                               : nullptr);
            break;
        default:
            block.Construct<CASProxyBase>(offset);
            break;
    }
    // Walks the measured children rather than the present ones: members that are new in the
    // dictionary have no slot, and missing ones are placed with a null node.
    for (const auto& [name, child] : measured.named)
    {
        if (!child->placed)
            continue;
        SNode* current = nullptr;
        if (node)
        {
            const auto found = node->named.find(name);
            current = found == node->named.end() ? nullptr : found->second.get();
        }
        PlaceNode(*child, current, block, offset + child->offset);
    }
    return true;
}

// Collects first and calls the handler afterwards, because the count must be set before elements
// are fetched. Indices "[0]" and "[3]" give a count of 4, and positions 1 and 2 are not handed to
// the handler. With no usable index the count becomes 0.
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
        // The map is in text order, so the highest index may come anywhere; the maximum is tracked
        // instead of taking the last one.
        if (index >= count)
            count = index + 1;
    }
    collection.SetCount(count);
    for (auto& [index, child] : elements)
        handle(index, *child);
}

void CASAppScriptEngine::PlaceElement(const SNode& measured, SNode& element, CASCollectionProxy& collection,
                                      int32_t index)
{
    CASProxyBlock* block = collection.GetElement(index);
    if (!block)
        return;
    // A block is filled once: one that holds proxies already is replaced.
    if (block->IsInitialised() || !block->GetProxies().empty())
        block = collection.RenewElement(index);
    // Marked only after successful placing: RefreshNode goes by this mark when it decides between
    // updating an element and placing it anew.
    if (PlaceNode(measured, &element, *block, 0))
        block->SetInitialised();
}

// ---- collection changes

void CASAppScriptEngine::OnCollectionChangeBegins()
{
    // A counter rather than a flag, so that overlapping changes of several collections end in one
    // refresh.
    ++m_pendingChanges;
}

void CASAppScriptEngine::OnCollectionChangeEnds()
{
    // With two changes open, the first end lowers the count to 1 and returns, and the second
    // reaches 0 and refreshes. An end without a beginning refreshes too and leaves the count at 0.
    if (m_pendingChanges > 0 && --m_pendingChanges > 0)
        return;
    if (!m_dictionary || m_layers.empty())
        return;
    // Built anew from the dictionary, because the ids in it may have changed along with the
    // collection.
    std::unique_ptr<SNode> root = BuildTree(*m_dictionary);
    RefreshLayers(*root);
}

// Touches objects that are both placed and present now; slots whose object has disappeared are
// left as they are.
void CASAppScriptEngine::RefreshLayers(SNode& root)
{
    for (SLayer& layer : m_layers)
        for (auto& [name, measured] : layer.measured->named)
        {
            const auto found = root.named.find(name);
            if (measured->placed && found != root.named.end())
                RefreshNode(*measured, *found->second, *layer.block, measured->offset);
        }
}

// Replaces no proxy of the node itself; it descends through the measured layout to find
// collections and brings their elements up to date.
void CASAppScriptEngine::RefreshNode(const SNode& measured, SNode& node, CASProxyBlock& block, int32_t offset)
{
    if (measured.kind == kProxyCollection && measured.element)
    {
        CASProxyBase* proxy = block.FindProxy(offset);
        auto* collection =
            proxy && proxy->GetKind() == kProxyCollection ? static_cast<CASCollectionProxy*>(proxy) : nullptr;
        // Only the proxy placed for this very collection is refreshed.
        if (collection && collection->GetCollection() &&
            collection->GetCollection() == InterfaceOf<DataModel::IConstCollection>(node.object))
        {
            // Read before ForEachElement, which sets the new count. When a collection grows from 2
            // to 3, elements 0 and 1 are refreshed in place, so scripts keep their proxies, and
            // element 2 is placed.
            const int32_t oldCount = collection->GetCount();
            ForEachElement(node, *collection,
                           [&](int32_t index, SNode& element)
                           {
                               CASProxyBlock* elementBlock = collection->GetElement(index);
                               if (index < oldCount && elementBlock && elementBlock->IsInitialised())
                                   RefreshNode(*measured.element, element, *elementBlock, 0);
                               else
                                   PlaceElement(*measured.element, element, *collection, index);
                           });
        }
    }
    // Collections may sit deeper inside members, so the descent goes on with the same offsets that
    // PlaceNode used.
    for (const auto& [name, child] : measured.named)
    {
        const auto found = node.named.find(name);
        if (child->placed && found != node.named.end())
            RefreshNode(*child, *found->second, block, offset + child->offset);
    }
}

void CASAppScriptEngine::Log(const std::string& text) const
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

// Replaces "this" where it stands as a whole word: with the name "gain", "this.value + thisOne"
// becomes "gain.value + thisOne". It works on plain text, so string literals and comments in the
// code are changed as well.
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
        // The neighbours are looked up in the original code, not in the result, so earlier
        // replacements cannot affect the test.
        const bool standing = (found == 0 || !IsIdentifierCharacter(code[found - 1])) &&
                              (end == code.size() || !IsIdentifierCharacter(code[end]));
        result.append(code, position, found - position);
        result += standing ? thisName : kWord;
        // Continues behind the word that was found; a name that itself contains "this" is
        // therefore not replaced again.
        position = end;
    }
    result.append(code, position, std::string::npos);
    return result;
}

// Returns a command that has no script yet; a later Compile supplies it. The engine keeps just a
// raw pointer, so the caller may delete the command before then. Null texts are taken as empty.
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
    // The commands made since the last call that their owners still hold.
    std::vector<SPendingCommand> pending;
    // The registry test has to come first, as the pointer may belong to a command that has been
    // deleted.
    for (SPendingCommand& command : m_pendingCommands)
        if (m_commands->commands.count(command.command) != 0 && !command.command->GetScript().IsSet())
            pending.push_back(std::move(command));
    m_pendingCommands.clear();
    std::vector<AngelScriptEngine::CASEngine::SScriptSource> sources;
    // Builds one source per pending command in the same order; the indices of pending, sources and
    // scripts are matched up again below.
    for (SPendingCommand& command : pending)
    {
        AngelScriptEngine::CASEngine::SScriptSource source;
        source.code = std::move(command.code);
        source.section = std::move(command.sectionName);
        source.line = command.line;
        // A message names a command by where it is written, else by the object it belongs to.
        if (source.section.empty() && !command.thisName.empty())
            source.name = "the script of \"" + command.thisName + "\"";
        sources.push_back(std::move(source));
    }
    std::vector<std::unique_ptr<AngelScriptEngine::CASEngine::CASScript>> scripts;
    bool ok;
    if (!m_built)
    {
        // The module is built once, with the commands known by then; when it is not, they wait for the next
        // call.
        m_built = true;
        bool built = false;
        ok = m_engine.BuildWithScripts(sources, scripts, log, &built);
        if (!built)
        {
            // The texts were moved into the sources, so they are moved back before the commands
            // are queued again. As m_built is already set, the next call compiles them one by one.
            for (size_t i = 0; i < pending.size(); ++i)
            {
                pending[i].code = std::move(sources[i].code);
                pending[i].sectionName = std::move(sources[i].section);
            }
            m_pendingCommands = std::move(pending);
            return false;
        }
    }
    else
    {
        // The module exists, so each command is compiled on its own. A failure leaves a null
        // entry, which keeps the indices aligned and does not stop the others.
        ok = true;
        for (const auto& source : sources)
        {
            scripts.emplace_back(m_engine.CreateScript(
                source.code.c_str(), log, source.section.empty() ? nullptr : source.section.c_str(),
                source.line, source.name));
            ok = scripts.back() != nullptr && ok;
        }
    }
    // The global variables' set-up ran scripts meanwhile: only commands still held get theirs.
    for (size_t i = 0; i < pending.size() && i < scripts.size(); ++i)
        if (scripts[i] && m_commands->commands.count(pending[i].command) != 0)
            pending[i].command->GetScript().Set(scripts[i].release(), true);
    return ok;
}

// ---- factory

CASAppScriptEngineFactory& CASAppScriptEngineFactory::GetInstance()
{
    // Created on first use and shared by all callers; C++ makes this initialisation thread-safe.
    static CASAppScriptEngineFactory instance;
    return instance;
}

AppEngine::IAppScriptEngine* CASAppScriptEngineFactory::CreateAppScriptEngine()
{
    // A null budget means that the engine shares none with others.
    return CreateAppScriptEngineSharing(nullptr);
}

// The caller receives the new engine, or null when Init fails.
AppEngine::IAppScriptEngine* CASAppScriptEngineFactory::CreateAppScriptEngineSharing(
    const std::shared_ptr<AngelScriptEngine::CScriptBudget>& budget)
{
    auto* engine = new CASAppScriptEngine(nullptr, budget);
    if (!engine->Init())
    {
        // The destructor runs Disconnect, which copes with an engine that was only partly set up.
        delete engine;
        return nullptr;
    }
    // The engines of skins: their scripts come from strangers.
    engine->GetEngine().SetCompileChecked(true);
    return engine;
}

}  // namespace Tarsk::AppEngineAngelScript
