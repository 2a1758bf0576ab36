/*
 * Turns the elements of a skin model file into model objects and connects them to each other. The
 * same file can be read twice: a pre-parse with its own set of handlers, then a build pass whose
 * handlers can consult the referenced ids and leave out what nothing refers to. Handlers queue
 * commands for connections, because an element may name an object that appears further down, and
 * closing the MODEL element runs the queues in a fixed order. With a parent model, ids and objects
 * are looked up in the parent, while new objects still go to the target. Scope, budget, handlers
 * and defines therefore have to be in place before the parser starts.
 */
#include "SkinEngine/SkinModelFactory.h"

#include "SkinEngine/SkinModelFactoryDetail.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

using namespace FactoryDetail;

namespace
{

// Adds one member to a group. A group never holds itself, directly or through other groups: every walk
// over it would go on without end.
class CGroupMemberCommand
    : public TConnectByRefWithIdCommand<DataModel::CObjectsGroup, Runtime::IDynamicObject, bool>
{
public:
    CGroupMemberCommand(const IConstAppObjectsDictionary& dictionary, DataModel::CObjectsGroup* group,
                        const char* groupId, const char* identifier, const char* alias, Core::IMessageLog* log)
        : TConnectByRefWithIdCommand(dictionary, group, &DataModel::CObjectsGroup::AddObject, identifier, alias),
          m_groupId(groupId), m_log(log)
    {
    }

protected:
    // Refuses a member that is the receiving group or leads back to it. Commands run one after
    // another, so each check sees the members added by the earlier ones: once A holds B, adding A
    // to B walks A, finds B, which is the receiver, and is refused. An object that is not a group
    // has no members to follow and passes at once.
    bool Accept(Runtime::IDynamicObject* found) override
    {
        auto* member = Runtime::QueryInterface<DataModel::IConstObjectsGroup>(found);
        std::set<const DataModel::IConstObjectsGroup*> visited;
        if (!member || !Holds(member, visited))
            return true;
        if (m_log)
            m_log->AddMessage(Core::IMessageLog::kError, (m_groupId + ": a group cannot contain itself").c_str(), 0);
        return false;
    }

private:
    // Whether group is the receiving group or holds it through its members.
    bool Holds(const DataModel::IConstObjectsGroup* group, std::set<const DataModel::IConstObjectsGroup*>& visited)
    {
        // Compared before the visited set is consulted, so a group named as its own member is
        // caught on the first call, before any member is walked.
        if (group == static_cast<const DataModel::IConstObjectsGroup*>(m_receiver))
            return true;
        // A group reached by a second path has already been searched or is being searched further
        // up the call chain. Skipping it ends the recursion even on a ring that does not include
        // the receiver, and keeps groups shared by many others from being walked again and again.
        if (!visited.insert(group).second)
            return false;
        std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> members(group->GetObjects().CreateIterator());
        if (members)
            for (bool more = members->First(); more; more = members->Next())
                if (auto* inner = Runtime::QueryInterface<DataModel::IConstObjectsGroup>(members->GetCurrent()))
                    if (Holds(inner, visited))
                        return true;
        return false;
    }

    // Held as a string of its own because the command runs when the MODEL element closes, long
    // after the handler's local id is gone.
    std::string m_groupId;
    // Not owned, and may be null; then the refusal is silent.
    Core::IMessageLog* m_log;
};

}  // namespace

// Log, parser, target and parent may each be null here; the steps that need a missing one are
// skipped. The build handlers are registered at once, and PreParse and Parse replace them with the
// set their pass needs.
CSkinModelFactory::CSkinModelFactory(Core::IMessageLog* log, CSkinParser* parser, ISkinModel* target,
                                     ISkinModel* parent)
    : m_log(log), m_parser(parser), m_target(target), m_parent(parent)
{
    CacheScope();
    if (!m_parent && m_target)
    {
        // Only a model without a parent gets a script engine factory and a budget of its own here.
        // With a parent, parses are charged to the parent's budget instead.
        m_target->SetScriptEngineFactory(&AppEngineAngelScript::CASAppScriptEngineFactory::GetInstance());
        // A model built on its own (no skin around it gave it a budget) gets one here, where it is built:
        // what it builds is bounded whether or not a user interface follows.
        if (!m_target->GetBudget())
            m_target->GetBudgetAccount().SetBudget(std::make_shared<CSkinBudget>());
    }
    // Comes after the block above, because the parser is given the budget the scope holds at this
    // moment, and for a model on its own that one may have just been made.
    UseBudgetForParses();
    if (m_parser)
    {
        const Containers::CNamedAttributes& variables = m_parser->GetVariables();
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(variables.CreateNamesIterator());
        if (names)
            for (bool more = names->First(); more; more = names->Next())
                m_defines.SetValue(names->GetCurrent(), variables.GetValue(names->GetCurrent()));
    }
    // Written after the parser's variables have been copied, so this is the last value set under
    // that name.
    m_defines.SetValue("_PARAM_MAX_", LargestDoubleText().c_str());
    m_customActionFactories.max_load_factor(1.0f);
    m_compiledFormulas = std::make_unique<CCompiledFormulas>();
    RegisterElementHandlers();
}

CSkinModelFactory::~CSkinModelFactory()
{
    // Runs while the members are still alive: Reset goes through m_compiledFormulas, which is
    // destroyed only after this body.
    Reset();
}

bool CSkinModelFactory::AddCustomActionFactory(const char* typeName, ICustomActionFactory* factory, bool owned)
{
    // The holder takes the factory before the checks, so ownership is settled on the failing paths
    // too. When the name is already registered, emplace keeps the earlier factory and the call
    // returns false.
    Core::TOwnership<ICustomActionFactory> holder(factory, owned);
    if (!typeName || !factory)
        return false;
    factory->SetMessageLog(m_log);
    return m_customActionFactories.emplace(Core::CCharString(typeName), std::move(holder)).second;
}

bool CSkinModelFactory::RemoveCustomActionFactory(const char* typeName)
{
    // erase returns the number of entries removed, so an unknown name gives false, as a null one
    // does.
    return typeName && m_customActionFactories.erase(Core::CCharString(typeName)) > 0;
}

// The result is borrowed: the map keeps its holder, so the pointer should not be kept beyond a
// removal of that name.
ICustomActionFactory* CSkinModelFactory::FindCustomActionFactory(const char* typeName) const
{
    if (!typeName)
        return nullptr;
    auto found = m_customActionFactories.find(Core::CCharString(typeName));
    return found == m_customActionFactories.end() ? nullptr : found->second.m_object;
}

void CSkinModelFactory::CacheScope()
{
    // The parent wins when there is one, so an item built inside a skin resolves its ids against
    // the whole skin and not just against itself.
    ISkinModel* scope = m_parent ? m_parent : m_target;
    if (!scope)
        return;
    // These point into the scope model, so they have to be taken again whenever the parent
    // changes, and the scope has to outlive their use. Without a parent and a target they stay as
    // they were.
    m_objects = &scope->GetObjects();
    m_referencedIds = &scope->GetReferencedIds();
    m_exposedIds = &scope->GetExposedIds();
}

void CSkinModelFactory::SetLocalModel(ISkinModel* parent)
{
    // Set before the two calls below, as both choose between parent and target by it.
    m_parent = parent;
    CacheScope();
    UseBudgetForParses();
}

// Passes on the budget the scope holds at the time of the call. One that is replaced later reaches
// the parser only through another call, which is why PreParse and Parse each make one.
void CSkinModelFactory::UseBudgetForParses()
{
    ISkinModel* scope = m_parent ? m_parent : m_target;
    if (m_parser && scope)
        m_parser->SetBudget(scope->GetSharedBudget());
}

IAppScriptEngineFactory* CSkinModelFactory::SetScriptEngineFactory(IAppScriptEngineFactory* factory)
{
    return Scope().SetScriptEngineFactory(factory);
}

IAppScriptEngine* CSkinModelFactory::GetScriptEngine() const
{
    return Scope().GetScriptEngine();
}

IAppScriptEngine* CSkinModelFactory::GetOrCreateScriptEngine() const
{
    return Scope().GetOrCreateScriptEngine();
}

CSkinFolders CSkinModelFactory::GetSkinFolders() const
{
    return m_parser ? m_parser->GetSkinFolders() : CSkinFolders();
}

void CSkinModelFactory::Log(int32_t kind, const std::string& text) const
{
    // A null log drops the message, so callers need not check for it.
    if (m_log)
        m_log->AddMessage(kind, text.c_str(), 0);
}

// Handlers of the build pass. Each command holds a pointer to this factory, so the parser must not
// run them once the factory is gone.
void CSkinModelFactory::RegisterElementHandlers()
{
    if (!m_parser)
        return;
    using COpen = Core::TArgReturnCommand<CSkinModelFactory, bool, const IConstNamedAttributes&>;
    using CClose = Core::TReturnCommand<CSkinModelFactory, bool>;
    m_parser->RegisterOpenElementHandler("MODEL", new COpen(this, &CSkinModelFactory::OnModelOpen));
    // MODEL, COLLECTION and FOREACH have close handlers as well, since their work can be finished
    // only when the elements inside them have been read.
    m_parser->RegisterCloseElementHandler("MODEL", new CClose(this, &CSkinModelFactory::CloseModelElement));
    m_parser->RegisterOpenElementHandler("PARAM_LINK", new COpen(this, &CSkinModelFactory::OnParamLink));
    m_parser->RegisterOpenElementHandler("PARAM_TO_STRING_LINK",
                                         new COpen(this, &CSkinModelFactory::OnParamToStringLink));
    m_parser->RegisterOpenElementHandler("PARAM_MULTI_LINK", new COpen(this, &CSkinModelFactory::OnParamMultiLink));
    m_parser->RegisterOpenElementHandler("PARAM_CONNECTION", new COpen(this, &CSkinModelFactory::OnParamConnection));
    using namespace DataModel::Objects;
    // The plain links share one handler template and differ only in the link type given to it.
    m_parser->RegisterOpenElementHandler("CURVE_LINK",
                                         new COpen(this, &CSkinModelFactory::OnPlainLink<CCaptureCurveLink>));
    m_parser->RegisterOpenElementHandler("SURFACE_LINK",
                                         new COpen(this, &CSkinModelFactory::OnPlainLink<CCaptureSurfaceLink>));
    m_parser->RegisterOpenElementHandler("CURVE_MULTI_LINK", new COpen(this, &CSkinModelFactory::OnCurveMultiLink));
    m_parser->RegisterOpenElementHandler("STRING_LINK",
                                         new COpen(this, &CSkinModelFactory::OnPlainLink<CCaptureStringLink>));
    m_parser->RegisterOpenElementHandler("STRING_MULTI_LINK",
                                         new COpen(this, &CSkinModelFactory::OnStringMultiLink));
    m_parser->RegisterOpenElementHandler("PARAM_ANIMATED_LINK",
                                         new COpen(this, &CSkinModelFactory::OnParamAnimatedLink));
    m_parser->RegisterOpenElementHandler(
        "PROPERTY_LINK", new COpen(this, &CSkinModelFactory::OnPlainLink<CCaptureCustomPropertyLink>));
    m_parser->RegisterOpenElementHandler("FUNCTION_INVOKE_ACTION",
                                         new COpen(this, &CSkinModelFactory::OnFunctionInvokeAction));
    m_parser->RegisterOpenElementHandler("COLLECTION", new COpen(this, &CSkinModelFactory::OnCollectionOpen));
    m_parser->RegisterCloseElementHandler("COLLECTION", new CClose(this, &CSkinModelFactory::OnCollectionClose));
    m_parser->RegisterOpenElementHandler("FOREACH", new COpen(this, &CSkinModelFactory::OnForEachOpen));
    m_parser->RegisterCloseElementHandler("FOREACH", new CClose(this, &CSkinModelFactory::OnForEachClose));
    m_parser->RegisterOpenElementHandler("GROUP", new COpen(this, &CSkinModelFactory::OnGroup));
    m_parser->RegisterOpenElementHandler("TIMER", new COpen(this, &CSkinModelFactory::OnTimer));
    m_parser->RegisterOpenElementHandler("PARAM", new COpen(this, &CSkinModelFactory::OnParam));
    m_parser->RegisterOpenElementHandler("CURVE", new COpen(this, &CSkinModelFactory::OnCurve));
    m_parser->RegisterOpenElementHandler("SURFACE", new COpen(this, &CSkinModelFactory::OnSurface));
    m_parser->RegisterOpenElementHandler("STRING", new COpen(this, &CSkinModelFactory::OnString));
    m_parser->RegisterOpenElementHandler("PROPERTY", new COpen(this, &CSkinModelFactory::OnProperty));
    m_parser->RegisterOpenElementHandler("CURVE_VALUE_PARAM", new COpen(this, &CSkinModelFactory::OnCurveValueParam));
    m_parser->RegisterOpenElementHandler("SURFACE_VALUE_PARAM",
                                         new COpen(this, &CSkinModelFactory::OnSurfaceValueParam));
    m_parser->RegisterOpenElementHandler("PARAM_ANIMATOR", new COpen(this, &CSkinModelFactory::OnParamAnimator));
    m_parser->RegisterOpenElementHandler("CURVE_FROM_PARAM_OVER_TIME",
                                         new COpen(this, &CSkinModelFactory::OnCurveFromParamOverTime));
    m_parser->RegisterOpenElementHandler("SURFACE_FROM_CURVE_OVER_TIME",
                                         new COpen(this, &CSkinModelFactory::OnSurfaceFromCurveOverTime));
    m_parser->RegisterOpenElementHandler("FORMULA_PARAM", new COpen(this, &CSkinModelFactory::OnFormulaParam));
    m_parser->RegisterOpenElementHandler("FORMULA_CURVE", new COpen(this, &CSkinModelFactory::OnFormulaCurve));
    m_parser->RegisterOpenElementHandler("FORMULA_SURFACE", new COpen(this, &CSkinModelFactory::OnFormulaSurface));
    m_parser->RegisterOpenElementHandler("ACTION_TRIGGER", new COpen(this, &CSkinModelFactory::OnActionTrigger));
    RegisterActionElementHandlers();
}

// Handlers of the pre-parse, under many of the same element names as the build pass. MODEL gets no
// close handler here, so CloseModelElement does not run and nothing is linked at the end of this
// pass.
void CSkinModelFactory::RegisterPreParseHandlers()
{
    if (!m_parser)
        return;
    using COpen = Core::TArgReturnCommand<CSkinModelFactory, bool, const IConstNamedAttributes&>;
    auto add = [this](const char* name, bool (CSkinModelFactory::*handler)(const IConstNamedAttributes&)) {
        m_parser->RegisterOpenElementHandler(name, new COpen(this, handler));
    };
    add("MODEL", &CSkinModelFactory::OnModelPreParse);
    for (const char* name : {"PARAM_LINK", "PARAM_TO_STRING_LINK", "CURVE_LINK", "SURFACE_LINK", "STRING_LINK",
                             "PARAM_ANIMATED_LINK", "PROPERTY_LINK"})
        add(name, &CSkinModelFactory::OnLinkPreParse);
    for (const char* name : {"PARAM_MULTI_LINK", "CURVE_MULTI_LINK", "STRING_MULTI_LINK"})
        add(name, &CSkinModelFactory::OnMultiLinkPreParse);
    add("PARAM_CONNECTION", &CSkinModelFactory::OnConnectionPreParse);
    for (const char* name : {"PARAM", "CURVE", "SURFACE", "STRING", "PROPERTY"})
        add(name, &CSkinModelFactory::OnPersistentOrExposedPreParse);
    for (const char* name : {"PERSISTENT_PARAMS", "PERSISTENT_OBJECTS", "EXPOSED_OBJECTS"})
        add(name, &CSkinModelFactory::OnIdListsPreParse);
    add("SCRIPT", &CSkinModelFactory::OnScriptPreParse);
    for (const char* name : {"PARAM_ANIMATOR", "CURVE_FROM_PARAM_OVER_TIME", "CURVE_VALUE_PARAM",
                             "SURFACE_FROM_CURVE_OVER_TIME", "SURFACE_VALUE_PARAM", "GROUP"})
        add(name, &CSkinModelFactory::OnSourcesPreParse);
    add("FUNCTION_INVOKE_ACTION", &CSkinModelFactory::OnFunctionInvokePreParse);
    add("ACTION_TRIGGER", &CSkinModelFactory::OnActionTriggerPreParse);
    for (const char* name : {"FORMULA_PARAM", "FORMULA_CURVE", "FORMULA_SURFACE"})
        add(name, &CSkinModelFactory::OnFormulaPreParse);
    using CClose = Core::TReturnCommand<CSkinModelFactory, bool>;
    add("COLLECTION", &CSkinModelFactory::OnCollectionPreParse);
    add("FOREACH", &CSkinModelFactory::OnCollectionPreParse);
    m_parser->RegisterCloseElementHandler("COLLECTION",
                                          new CClose(this, &CSkinModelFactory::OnCollectionPreParseClose));
    m_parser->RegisterCloseElementHandler("FOREACH", new CClose(this, &CSkinModelFactory::OnForEachPreParseClose));
    RegisterActionPreParseHandlers();
}

// Called by both PreParse and Parse just before the file is read, so that either pass sees the
// defines gathered here, including those copied from the parser in the constructor.
void CSkinModelFactory::ExportDefinesToParser()
{
    if (!m_parser)
        return;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(m_defines.CreateNamesIterator());
    if (names)
        for (bool more = names->First(); more; more = names->Next())
            m_parser->SetDefine(names->GetCurrent(), m_defines.GetValue(names->GetCurrent()));
}

bool CSkinModelFactory::PreParse(const char* path)
{
    if (!m_parser)
        return false;
    // Both passes register under the same element names, and the constructor has already put the
    // build handlers in place. They have to go first, or this pass would meet handlers that create
    // objects.
    m_parser->ResetElementHandlers();
    m_parser->SetRootElementName("MODEL");
    UseBudgetForParses();
    Log(Core::IMessageLog::kInformation, "Pre-Parsing the model...");
    RegisterPreParseHandlers();
    ExportDefinesToParser();
    // Remembered for Parse. It stays set until the next pre-parse or until Reset, which runs at
    // the end of CloseModelElement.
    m_preParsed = m_parser->ParseFile(path);
    return m_preParsed;
}

// Linking happens inside the last ParseFile call: the parser reaches the end of MODEL there and
// runs CloseModelElement. When this returns true, the queues have already been run and emptied,
// and a saved state, if any, has been loaded.
bool CSkinModelFactory::Parse(const char* path, bool preParseFirst)
{
    if (!m_parser)
        return false;
    // The pattern '*' matches every identifier, so each later Contains check on the referenced ids
    // succeeds and no element is left out as unreferenced.
    if (m_preParsed || !preParseFirst)
        m_referencedIds->Add("*");
    else if (!PreParse(path))
    {
        Log(Core::IMessageLog::kError, "Fatal error: model parsing failed");
        return false;
    }
    Log(Core::IMessageLog::kInformation, "Parsing the model...");
    // A pre-parse leaves its own handlers in the parser. Without this step the second pass would
    // gather once more and build nothing.
    m_parser->ResetElementHandlers();
    m_parser->SetRootElementName("MODEL");
    UseBudgetForParses();
    RegisterElementHandlers();
    ExportDefinesToParser();
    if (!m_parser->ParseFile(path))
    {
        Log(Core::IMessageLog::kError, "Fatal error: model parsing failed");
        return false;
    }
    return true;
}

// Drops what one build has gathered. The referenced and exposed ids stay, because they belong to
// the scope model and not to this factory.
void CSkinModelFactory::Reset()
{
    m_persistentIds.Clear();
    m_preParsed = false;
    m_scriptSectionCounts.clear();
    m_preLinkCommands.clear();
    m_countCommands.clear();
    m_linkCommands.clear();
    m_compiledFormulas->Clear();
}

bool CSkinModelFactory::OnModelOpen(const IConstNamedAttributes& attributes)
{
    // A model read from a file is not a template build, so closing it also stores objects, sets
    // the collection counts, restores the state and wakes the model if asked to.
    ReadModelRootAttributes(attributes, false);
    return true;
}

bool CSkinModelFactory::ReadModelRootAttributes(const IConstNamedAttributes& attributes, bool templateBuild)
{
    m_templateBuild = templateBuild;
    // Keeps the target asleep while it is incomplete. CloseModelElement enables it as its last
    // step, and only if m_wakeModelAfterBuild is set and this is not a template build.
    m_target->Enable(false);
    // Here and below, -1 means the attribute is missing, so writing -1 in the skin changes nothing
    // either.
    const int32_t refreshTime = Containers::GetIntAttribute(attributes, "refresh_time_ms", -1);

    // Covers only the objects already in the target before the elements inside MODEL are read;
    // objects built by those elements are not reached from here.
    const IAppObjectsDictionary& objects = m_target->GetObjects();
    std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> iterator(objects.CreateIterator());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(objects.CreateNamesIterator());
    if (iterator && names)
    {
        // Names and objects come from two iterators moved in step, which relies on both giving the
        // same order. The walk ends as soon as either one does.
        for (bool more = iterator->First() && names->First(); more; more = iterator->Next() && names->Next())
        {
            Runtime::IDynamicObject* object = iterator->GetCurrent();
            auto* refresh = object ? static_cast<Core::IRefreshTime*>(object->GetInterface(kRefreshTimeInterfaceId))
                                   : nullptr;
            if (!refresh)
                continue;
            // An object's own attribute beats the common one. With refresh_time_ms at 50 and
            // meter_refresh_time at 20, the object named meter gets 20 and the others get 50; with
            // neither attribute an object keeps the time it has.
            const std::string name = Text(names->GetCurrent()) + "_refresh_time";
            const int32_t own = Containers::GetIntAttribute(attributes, name.c_str(), -1);
            if (own != -1)
                refresh->SetRefreshTime(own);
            else if (refreshTime != -1)
                refresh->SetRefreshTime(refreshTime);
        }
    }
    m_target->SetName(attributes.GetValue("id"));
    if (!m_parent && m_referencedIds->Contains("alive"))
        ExposeAlive();
    return true;
}

bool CSkinModelFactory::ExposeAlive()
{
    // A model built again already holds "alive" and its sub-objects: they make way for the new ones
    // instead of clashing with them.
    std::vector<std::string> previous{"alive"};
    {
        // Names are collected first and removed afterwards, when this iterator is gone, because
        // removing objects would change the dictionary while it is walked.
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(
            m_target->GetObjects().CreateNamesIterator());
        // The six characters compared include the dot, so alive.x counts as a sub-object while
        // alive2 is left alone.
        if (names)
            for (bool more = names->First(); more; more = names->Next())
                if (std::strncmp(names->GetCurrent(), "alive.", 6) == 0)
                    previous.emplace_back(names->GetCurrent());
    }
    for (const std::string& id : previous)
        m_target->RemoveObject(id.c_str());
    Core::IEnable* enable = m_target;
    // Getter, setter and change event all belong to the target's own enable interface, so writing
    // the parameter puts the model itself to sleep or wakes it.
    auto* wrapper = new CEnableWrapper(enable, &Core::IConstEnable::IsEnabled, &Core::IEnable::Enable, nullptr,
                                       nullptr, enable->GetEnableEventProvider());
    SetWrapperInfo(wrapper->GetInfo(), kBooleanType, 1, 1, "asleep;alive", nullptr);
    return m_target->ExposeDisconnectableParam("alive", wrapper, m_referencedIds, 1);
}

bool CSkinModelFactory::RunCommands(CCommands& commands)
{
    bool ok = true;
    // Execute stands to the left of && ok, so one failure does not keep the rest from running.
    // With results true, false, true all three commands run and the queue as a whole returns
    // false.
    for (auto& command : commands)
        ok = command->Execute() && ok;
    // The queue is emptied even after a failure, so no command runs a second time in a later
    // build.
    commands.clear();
    return ok;
}

// Finishes the build in stages that depend on their order. A failed stage makes the result false
// but does not stop the later ones, apart from the collection counts, which are then left out.
bool CSkinModelFactory::CloseModelElement()
{
    bool ok = true;
    IAppObjectsDictionary& objects = m_target->GetObjects();
    // The visitor must not add to or remove from the target's objects, as both iterators are
    // walking them.
    auto forEachObject = [&objects](auto&& visit) {
        std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> iterator(objects.CreateIterator());
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(objects.CreateNamesIterator());
        if (!iterator || !names)
            return;
        for (bool more = iterator->First() && names->First(); more; more = iterator->Next() && names->Next())
            visit(names->GetCurrent(), iterator->GetCurrent());
    };

    // 1. The item's objects become reachable from the rest of the skin.
    if (m_parent)
        forEachObject([&](const char* id, Runtime::IDynamicObject* object) {
            ok = m_parent->GetObjects().Add(id, object, false) && ok;
        });

    // 2.
    Log(Core::IMessageLog::kInformation, "Pre-Linking objects (managing dynamic collections)...");
    ok = RunCommands(m_preLinkCommands) && ok;

    // 3. Collections and the script model's pre-compilation.
    if (!m_parent || m_templateBuild)
    {
        // Reached by a model without a parent and by template builds. An ordinary item inside a
        // skin skips this whole stage.
        Log(Core::IMessageLog::kInformation, "Pre-Compiling Collections...");
        for (CSkinCollectionBase* collection : m_collections)
            ok = collection->PreCompile() && ok;
        IAppScriptEngine* engine = m_target->GetScriptEngine();
        if (!m_parent && engine)
        {
            Log(Core::IMessageLog::kInformation, "Pre-Compiling Script Model...");
            // A temporary dictionary made just for pre-compilation. The target's exposed objects
            // are completed only in step 4, so the objects whose ids are exposed are picked out by
            // hand here and joined with those already exposed.
            CAppObjectsDictionary visible(nullptr);
            forEachObject([&](const char* id, Runtime::IDynamicObject* object) {
                if (m_exposedIds->Contains(id))
                    visible.Add(id, object, false);
            });
            const IAppObjectsDictionary& exposed = m_target->GetExposedObjects();
            std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> iterator(exposed.CreateIterator());
            std::unique_ptr<Containers::IConstValueIterator<const char*>> names(exposed.CreateNamesIterator());
            if (iterator && names)
                for (bool more = iterator->First() && names->First(); more;
                     more = iterator->Next() && names->Next())
                    visible.Add(names->GetCurrent(), iterator->GetCurrent(), false);
            ok = engine->PreCompileScriptModel(visible) && ok;
        }
        // The template items were there for the script model only.
        if (!m_templateBuild)
        {
            // All template items are disconnected before the first is removed, so none goes away
            // while another is still connected.
            for (CSkinCollectionBase* collection : m_collections)
                collection->DisconnectTemplateItem();
            for (CSkinCollectionBase* collection : m_collections)
                collection->RemoveTemplateItem();
        }
        // Empties the list of pointers, not the collections themselves, so that a later build does
        // not pre-compile them again.
        m_collections.clear();
    }

    // 4. What is stored with the state and what scripts see.
    if (!m_templateBuild)
    {
        Log(Core::IMessageLog::kInformation, "Storing objects information...");
        ISkinModel& scope = Scope();
        // Ids are matched only now, when the elements have all been read, so an exposed pattern
        // such as knob_* also covers objects built after the element that named it.
        forEachObject([&](const char* id, Runtime::IDynamicObject* object) {
            if (m_persistentIds.Contains(id))
                scope.AddPersistentObject(id, object, true);
            if (m_exposedIds->Contains(id))
                scope.AddExposedObject(id, object);
        });
        if (IAppScriptEngine* engine = scope.GetScriptEngine())
        {
            if (!m_parent)
            {
                // Has to follow the walk above, which fills the exposed objects the script model
                // is built from. An item with a parent leaves the script model as it is and only
                // has the scripts compiled.
                Log(Core::IMessageLog::kInformation, "Building Script Model...");
                ok = engine->BuildScriptModel(m_target->GetExposedObjects()) && ok;
            }
            Log(Core::IMessageLog::kInformation, "Compiling Scripts...");
            ok = engine->Compile(m_log) && ok;
        }
    }

    // 5. Collection counts are set only when everything before went well.
    Log(Core::IMessageLog::kInformation, "Setting up collections count...");
    if (ok && !m_templateBuild)
        for (auto& command : m_countCommands)
            command->Execute();
    // Cleared even when they were not run, so that the counts of a failed or template build do not
    // leak into the next one.
    m_countCommands.clear();

    // 6.-8.
    Log(Core::IMessageLog::kInformation, "Linking objects...");
    // Links wait until here because they may name objects declared further down or, through the
    // scope, objects elsewhere in the skin. By now the target's own objects have been offered to
    // the parent too.
    ok = RunCommands(m_linkCommands) && ok;
    Log(Core::IMessageLog::kInformation, "Executing Post Build Commands");
    ok = RunCommands(m_postBuildCommands) && ok;
    Log(Core::IMessageLog::kInformation, "Cleaning...");
    // Also sets m_preParsed back, so the next Parse that asks for a pre-parse reads the file for
    // its ids again.
    Reset();

    // 9.
    if (!m_templateBuild)
    {
        // The state goes in before the model is enabled, so the model wakes with its restored
        // values.
        if (m_stateToRestore)
            m_target->LoadState(*m_stateToRestore, nullptr, false);
        if (m_wakeModelAfterBuild)
            m_target->Enable(true);
    }
    return ok;
}

// The caller gives itemFactory away: an open collection receives it, and with none open it is
// deleted here. A null factory leaves the collection as it is. Either way no collection is current
// afterwards.
bool CSkinModelFactory::CloseUICollection(ISkinCollectionItemFactory* itemFactory)
{
    CSkinCollection* collection = m_currentCollection;
    m_currentCollection = nullptr;
    if (collection && itemFactory)
        collection->SetItemFactory(itemFactory);
    else if (!collection)
        delete itemFactory;
    return true;
}

// The same hand-over as in CloseUICollection, with a separate current pointer so that an open
// FOREACH and an open COLLECTION do not get mixed up.
bool CSkinModelFactory::CloseUIForEach(ISkinCollectionItemFactory* itemFactory)
{
    CForEachSkinCollection* collection = m_currentForEach;
    m_currentForEach = nullptr;
    if (collection && itemFactory)
        collection->SetItemFactory(itemFactory);
    else if (!collection)
        delete itemFactory;
    return true;
}

// id + ".count" of a collection, when the skin refers to it.
bool CSkinModelFactory::ExposeCount(CSkinCollectionBase* collection, bool writable, int32_t min, int32_t max)
{
    // A collection with the id voices gives voices.count. Because adding an id also adds its
    // prefixes, a skin that mentions only voices.count.x makes this check succeed as well.
    const std::string countId = Text(collection->GetId()) + ".count";
    if (!m_referencedIds->Contains(countId.c_str()))
        return true;
    if (writable)
    {
        // The cast is unchecked: writable may be true only for a CSkinCollection, as the base type
        // is not enough for the setter used below.
        auto* counted = static_cast<CSkinCollection*>(collection);
        using CWrapper = DataModel::TCaptureValueWrapper<DataModel::ICollection, IConstParamInfo, CParamInfo, int32_t,
                                                         int32_t>;
        auto* wrapper = new CWrapper(counted, &Containers::IConstCount::GetCount, &Containers::ICount::SetCount,
                                     nullptr, nullptr, counted->GetCountChangedEvent());
        SetWrapperInfo(wrapper->GetInfo(), kIntegerType, max, counted->GetCount(), nullptr, nullptr);
        // SetWrapperInfo is given the maximum and the current count but no minimum, so that goes
        // in separately, before the parameter is exposed.
        wrapper->GetInfo().SetMin(min);
        return m_target->ExposeDisconnectableParam(countId.c_str(), wrapper, m_referencedIds, 1);
    }
    using CWrapper = DataModel::TConstCaptureValueWrapper<DataModel::IConstCollection, IConstParamInfo, CParamInfo,
                                                          int32_t>;
    // The read-only form works through the const interface and has no setter, so what the skin
    // gets is a const parameter it can follow but not write.
    DataModel::IConstCollection* counted = collection;
    auto* wrapper = new CWrapper(counted, &Containers::IConstCount::GetCount, counted->GetCountChangedEvent());
    SetWrapperInfo(wrapper->GetInfo(), kIntegerType, max, counted->GetCount(), nullptr, nullptr);
    wrapper->GetInfo().SetMin(min);
    return m_target->ExposeDisconnectableConstParam(countId.c_str(), wrapper, m_referencedIds, 1);
}

bool CSkinModelFactory::OnGroup(const IConstNamedAttributes& attributes)
{
    const std::string id = Text(attributes.GetValue("id"));
    if (id.empty())
    {
        Log(Core::IMessageLog::kError, "Cannot create group, id field is empty.");
        return false;
    }
    // A group that nothing refers to is left out, which counts as success; only a missing id is an
    // error.
    if (!m_referencedIds->Contains(id.c_str()))
        return true;
    auto* group = new DataModel::CObjectsGroup;
    ReadObjectInfoAttributes(group->GetInfo(), attributes);
    bool ok = true;
    const char* ids = attributes.GetValue("object_ids");
    const char* aliasList = attributes.GetValue("object_aliases");
    const std::vector<std::string> aliases = aliasList ? SplitIdList(aliasList) : std::vector<std::string>();
    if (ids)
    {
        size_t index = 0;
        for (const std::string& member : SplitIdList(ids))
        {
            const char* alias = nullptr;
            // Aliases go with members by position. With members a, b, c and aliases x, y, the
            // third member is linked with a null alias.
            if (index < aliases.size())
            {
                alias = aliases[index].c_str();
                if (aliases[index].empty())
                {
                    Log(Core::IMessageLog::kError, "Cannot create group with empty alias.");
                    ok = false;
                    alias = nullptr;
                }
            }
            // Moves on after an empty alias too, so the members that follow keep their own
            // aliases.
            ++index;
            // Members are looked up when the MODEL element closes, so a group may list objects and
            // other groups that are declared below it.
            AddLinkCommand(new CGroupMemberCommand(*m_objects, group, id.c_str(), member.c_str(), alias, m_log));
        }
    }
    m_target->ExposeObjectsGroup(id.c_str(), group, m_referencedIds, 1);
    if (IsTrue(attributes, "persistent"))
        m_persistentIds.Add(id.c_str());
    if (IsTrue(attributes, "exposed"))
        m_exposedIds->Add(id.c_str());
    return ok;
}

void CSkinModelFactory::ApplyPersistentAndExposed(const IConstNamedAttributes& attributes, const char* id)
{
    if (IsTrue(attributes, "persistent"))
        AddPersistentObjectId(id);
    // Only the id is noted; the object is exposed in step 4 of CloseModelElement. Add brings in
    // the prefixes as well, so exposing osc.pitch also exposes osc.
    if (IsTrue(attributes, "exposed"))
        m_exposedIds->Add(id);
}

// Has three outcomes, so callers must look at both results: false for a missing id, with the
// message logged; true with skip set when nothing refers to the object and it need not be built;
// true without skip when it should be built.
bool CSkinModelFactory::CheckObjectId(const IConstNamedAttributes& attributes, const char* message, std::string& id,
                                      bool& skip)
{
    id = Text(attributes.GetValue("id"));
    // Set before the check, so it has a defined value on the failing path too.
    skip = false;
    if (id.empty())
    {
        Log(Core::IMessageLog::kError, message);
        return false;
    }
    skip = !m_referencedIds->Contains(id.c_str());
    return true;
}

}  // namespace Tarsk::AppEngine
