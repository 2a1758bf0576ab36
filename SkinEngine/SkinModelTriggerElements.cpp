// The MODEL elements that run things and repeat them: timers, action triggers, function invocations, collections and for-each blocks.
#include "SkinEngine/SkinModelFactory.h"

#include "SkinEngine/SkinModelFactoryDetail.h"
#include "SkinEngine/SkinGesture.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

using namespace FactoryDetail;

// Turns timer, trigger, action, collection and for-each elements into objects that the target
// model exposes or keeps. The pre-parse handlers must run before the building ones: they collect
// the ids that are referred to in m_referencedIds and store compiled conditions in
// m_compiledFormulas, and the building handlers read both. Connections to objects named by id are
// queued as link commands instead of being made on the spot. Collections and for-each blocks
// record their content between open and close; the close handler then turns the recording into an
// item factory, or in pre-parse replays it. A handler returns false when its element could not be
// built as written.
bool CSkinModelFactory::OnTimer(const IConstNamedAttributes& attributes)
{
    const std::string id = Text(attributes.GetValue("id"));
    if (id.empty())
    {
        Log(Core::IMessageLog::kError, "Cannot create timer, id field is empty.");
        return false;
    }
    auto* timer = new CAppEngineTimer(m_target->GetTimerProvider());
    ReadEnabledAttribute(*timer, attributes);
    ReadRefreshTimeAttribute(*timer, attributes);
    // The event is published under a name derived from the id: a timer "clock" offers
    // "clock.elapsed", which is the name an event_id has to use.
    m_target->ExposeEventProvider((id + ".elapsed").c_str(), timer->GetElapsedEvent(), m_referencedIds, 0);
    m_target->AddOwnedObject(CoreUtilities::MakeDestroyAdapter<CAppEngineTimer>(timer));
    return true;
}

// Builds one trigger for each event id, all sharing one action and one condition. The action is
// either made here from the script or looked up later through action_id. The condition comes from
// the formula that OnActionTriggerPreParse compiled and kept under the same text.
bool CSkinModelFactory::OnActionTrigger(const IConstNamedAttributes& attributes)
{
    const std::string actionId = Text(attributes.GetValue("action_id"));
    // Kept as the raw pointer because a missing attribute is told apart from a present one further
    // down; the test here treats missing and empty alike.
    const char* script = attributes.GetValue("script");
    if (actionId.empty() && Text(script).empty())
    {
        Log(Core::IMessageLog::kError, "Cannot create action trigger: empty 'action_id' and 'script' attributes.");
        return false;
    }
    const std::string eventIds = Text(attributes.GetValue("event_ids"));
    const std::string eventId = Text(attributes.GetValue("event_id"));
    if (eventIds.empty() && eventId.empty())
    {
        Log(Core::IMessageLog::kError, "Cannot create action trigger: 'event_id' field is empty.");
        return false;
    }
    bool ok = true;
    DataModel::Objects::IConstAction* scriptAction = nullptr;
    if (script)
    {
        IAppScriptEngine* engine = Scope().GetOrCreateScriptEngine();
        if (!engine)
            Log(Core::IMessageLog::kError, "no script engine available, cannot use script actions.");
        else
        {
            // The ids a script requires go to the exposed set here, while the pre-parse handler
            // adds the same list to the referenced set.
            AddIdList(attributes.GetValue("requires"), m_exposedIds);
            Core::ICommand* command = nullptr;
            // In a template build the script is not turned into a command. The action is still
            // created around a null command, so the triggers below have something to be set to.
            if (!m_templateBuild)
                command = engine->CreateCommand(script, nullptr, m_parser->GetCurrentFilePath(),
                                                m_parser->GetCurrentLineNumber() - 1);
            auto* action = new DataModel::Objects::CAction(command, true);
            m_target->AddDisconnectable(action, 1);
            scriptAction = action;
        }
    }
    CActionTrigger::ICondition* condition = nullptr;
    if (const char* conditionText = attributes.GetValue("condition_formula"))
    {
        // Taking the formula releases it from its smart pointer, so from here on it is a raw
        // pointer that CFormulaParam receives. The lookup key is the exact attribute text used in
        // pre-parse.
        Math::TIParametrizedFunction<Math::IConstant>* formula =
            m_compiledFormulas->Take<Math::IConstant>(conditionText).release();
        if (!formula)
        {
            Log(Core::IMessageLog::kError, "Cannot create action trigger, invalid condition formula.");
            // The method goes on after a bad formula: the triggers are still created, with a null
            // condition, and only the result reports the failure.
            ok = false;
        }
        else
        {
            // Handed to the model before its triggers: the model destroys it after them, once.
            auto* object = new DataModel::Objects::CFormulaParam(formula);
            m_target->AddDisconnectable(object, 1);
            condition = object;
            QueueFormulaBindings(object);
        }
    }
    const bool async = IsTrue(attributes, "async");
    // event_ids wins when both attributes are given, and event_id is then ignored. Either one goes
    // through the same split, so two ids give two triggers.
    for (const std::string& event : SplitIdList(eventIds.empty() ? eventId : eventIds))
    {
        auto* trigger = new CActionTrigger(m_target->GetThreadInvoker(), m_skinUI, async);
        m_target->AddActiveObject(trigger, 1);
        trigger->SetCondition(condition);
        // A script action already exists and is set directly. An action_id is only a name at this
        // point, so a queued command connects it, as is done for the event provider below.
        if (scriptAction)
            trigger->SetAction(scriptAction);
        else
            AddLinkCommand(NewConnectCommand(*m_objects, trigger, &CActionTrigger::SetAction, actionId.c_str()));
        AddLinkCommand(NewConnectCommand(*m_objects, trigger, &CActionTrigger::SetEventProvider, event.c_str()));
    }
    return ok;
}

// Compiles the condition once for OnActionTrigger to take later, and marks what the trigger refers
// to. The marks matter to elements such as OnFunctionInvokeAction, which builds nothing for an id
// that is not marked.
bool CSkinModelFactory::OnActionTriggerPreParse(const IConstNamedAttributes& attributes)
{
    bool ok = true;
    if (const char* conditionText = attributes.GetValue("condition_formula"))
    {
        auto formula = m_compiledFormulas->New<Math::IConstant>(conditionText);
        if (!formula)
        {
            Log(Core::IMessageLog::kError, "ACTION_TRIGGER: cannot create object (invalid formula)");
            ok = false;
        }
        else
        {
            // The names must be read before the formula is moved into the store two lines down;
            // after the move the local pointer is empty.
            for (const std::string& name : FormulaNames(*formula))
                m_referencedIds->Add(name.c_str());
            m_compiledFormulas->Keep(conditionText, nullptr, nullptr, std::move(formula));
        }
    }
    AddReferencedObjectId(attributes, "action_id");
    AddIdList(attributes.GetValue("event_id"));
    AddIdList(attributes.GetValue("event_ids"));
    AddIdList(attributes.GetValue("requires"));
    return ok;
}

// Exposes an action that runs the one supported function, OpenUrl. Its address is either a quoted
// literal or the id of a string object that is connected later.
bool CSkinModelFactory::OnFunctionInvokeAction(const IConstNamedAttributes& attributes)
{
    const std::string id = Text(attributes.GetValue("id"));
    if (id.empty())
    {
        Log(Core::IMessageLog::kError, "Cannot create action, id field is empty.");
        return false;
    }
    // An action nobody refers to is skipped and counts as success. This comes before the remaining
    // checks, so an unknown function or a missing arg_url is reported only for actions in use.
    if (!m_referencedIds->Contains(id.c_str()))
        return true;
    const std::string function = Text(attributes.GetValue("function"));
    if (function.empty())
    {
        Log(Core::IMessageLog::kError, "Cannot create action, 'function' field is empty.");
        return false;
    }
    if (function != "OpenUrl")
    {
        Log(Core::IMessageLog::kError, function + ": unkown function");
        return false;
    }
    const char* url = attributes.GetValue("arg_url");
    if (!url)
    {
        Log(Core::IMessageLog::kError, "Cannot create action, 'arg_url' field is empty.");
        return false;
    }
    auto* command = new COpenUrlFunctionWrapperCommand(GetSkinFolders(), m_target->GetObjects().GetMessageLog(),
                                                       GestureOwnerOf(m_target));
    m_target->AddDisconnectable(command, 0);
    const size_t length = std::strlen(url);
    // The length test keeps a lone quote from matching as both the opening and the closing one,
    // which would make length - 2 wrap around. For 'abc' the length is 5, so three characters from
    // index 1 are kept.
    if (length > 1 && url[0] == '\'' && url[length - 1] == '\'')
    {
        // A literal address: a string of the model's own holds it.
        auto* text = new DataModel::Objects::CCaptureString;
        text->SetValue(std::string(url + 1, length - 2).c_str());
        m_target->AddOwnedObject(CoreUtilities::MakeDestroyAdapter<DataModel::Objects::CCaptureString>(text));
        command->Connect(*text);
    }
    else
        AddLinkCommand(new TConnectByRefCommand<COpenUrlFunctionWrapperCommand, DataModel::IConstCaptureString>(
            *m_objects, command, &COpenUrlFunctionWrapperCommand::Connect, url));
    auto* action = new DataModel::Objects::CAction(command, true);
    m_target->ExposeAction(id.c_str(), action, m_referencedIds, 1);
    return true;
}

// Creates and exposes the collection, then leaves it in m_currentCollection for the close handler.
// Recording starts ahead of the id check, so it is already running when the method returns false
// for an empty id.
bool CSkinModelFactory::OnCollectionOpen(const IConstNamedAttributes& attributes)
{
    m_parser->StartRecordingContent(&attributes);
    const std::string id = Text(attributes.GetValue("id"));
    if (id.empty())
    {
        Log(Core::IMessageLog::kError, "Cannot create collection, id field is empty.");
        return false;
    }
    auto* collection = new CSkinCollection(id.c_str());
    collection->SetMessageLog(m_objects->GetMessageLog());
    m_currentCollection = collection;
    if (const char* itemName = attributes.GetValue("item_name"))
        collection->SetItemName(itemName);
    m_target->ExposeCollection(id.c_str(), collection, nullptr, 1);
    if (IsTrue(attributes, "persistent"))
        m_persistentIds.Add(id.c_str());
    if (IsTrue(attributes, "exposed"))
    {
        m_exposedIds->Add(id.c_str());
        m_exposedIds->Add((id + ".count").c_str());
    }
    const int32_t min = Containers::GetIntAttribute(attributes, "min_count", 0);
    const int32_t max = Containers::GetIntAttribute(attributes, "max_count", INT32_MAX);
    // The upper bound is applied last and so wins over the lower one. With min_count 2 and
    // max_count 10, a count of 20 becomes 10 and a missing count becomes 2; with min_count 5 and
    // max_count 3 the result is 3.
    const int32_t count = std::min(std::max(Containers::GetIntAttribute(attributes, "count", 0), min), max);
    const bool ok = ExposeCount(collection, true, min, max);
    // The count is applied once the whole build has gone well.
    using CSetCount = Core::TArgCommand<CSkinCollection, int32_t>;
    AddCollection(collection);
    AddCountCommand(new Core::TArgCommandWrapper<CSetCount>(CSetCount(collection, &CSkinCollection::SetCount),
                                                            count));
    return ok;
}

// Creates a collection fed by the collections named in collection_id. Unlike a plain collection it
// may lack an id; it is then handed to the model without being exposed under a name.
bool CSkinModelFactory::OnForEachOpen(const IConstNamedAttributes& attributes)
{
    m_parser->StartRecordingContent(&attributes);
    const char* sources = attributes.GetValue("collection_id");
    if (!sources)
    {
        Log(Core::IMessageLog::kError, "Cannot create \"foreach\" collection, collection_id field is empty.");
        return false;
    }
    const std::string id = Text(attributes.GetValue("id"));
    auto* collection = new CForEachSkinCollection(id.c_str());
    collection->SetMessageLog(m_objects->GetMessageLog());
    m_currentForEach = collection;
    if (const char* itemName = attributes.GetValue("item_name"))
        collection->SetItemName(itemName);
    if (!id.empty())
        m_target->ExposeConstCollection(id.c_str(), collection, nullptr, 1);
    else
        m_target->AddDisconnectable(collection, 1);
    if (IsTrue(attributes, "exposed"))
        m_exposedIds->Add((id + ".count").c_str());
    // Without an id there is no name to expose a count under, so that step is skipped and counts
    // as success.
    const bool ok = id.empty() || ExposeCount(collection, false, 0, INT32_MAX);
    // Each source gets its own command in the pre-link queue, so sources are attached by id when
    // that queue runs, not here.
    for (const std::string& source : SplitIdList(sources))
        AddPreLinkCommand(new TConnectByRefWithIdCommand<CForEachSkinCollection, DataModel::IConstCollection>(
            *m_objects, collection, &CForEachSkinCollection::AddSourceCollection, source.c_str(), nullptr));
    AddCollection(collection);
    return ok;
}

// The item factory over what the parser recorded since the element opened; null when nothing was.
ISkinCollectionItemFactory* CSkinModelFactory::TakeRecordedItemFactory()
{
    IParsedTemplate* content = m_parser->StopRecordingContent();
    if (!content)
        return nullptr;
    // Items are built against the parent model when there is one, otherwise against the model
    // being built.
    return new CSkinModelCollectionItemFactory(m_parent ? m_parent : m_target, content, *m_parser);
}

// Ends the recording begun in OnCollectionOpen. With content, CloseUICollection finishes the job
// with the new factory; with none, the current collection is merely forgotten and the element is
// complete.
bool CSkinModelFactory::OnCollectionClose()
{
    if (ISkinCollectionItemFactory* itemFactory = TakeRecordedItemFactory())
        return CloseUICollection(itemFactory);
    m_currentCollection = nullptr;
    return true;
}

// The for-each counterpart of OnCollectionClose, working on m_currentForEach.
bool CSkinModelFactory::OnForEachClose()
{
    if (ISkinCollectionItemFactory* itemFactory = TakeRecordedItemFactory())
        return CloseUIForEach(itemFactory);
    m_currentForEach = nullptr;
    return true;
}

// Adds the value whole, without splitting it, so it suits attributes that hold a single id. A
// missing attribute adds nothing.
void CSkinModelFactory::AddReferencedObjectId(const IConstNamedAttributes& attributes, const char* name)
{
    if (const char* value = attributes.GetValue(name))
        m_referencedIds->Add(value);
}

// Splits at semicolons and adds each piece to the target, or to m_referencedIds when the target is
// null. Pieces are not trimmed: "a; b" adds "a" and " b". Null or empty text adds nothing.
void CSkinModelFactory::AddIdList(const char* text, ISkinModelExposure* target)
{
    if (!text)
        return;
    ISkinModelExposure* set = target ? target : m_referencedIds;
    std::string item;
    std::istringstream stream{std::string(text)};
    while (std::getline(stream, item, ';'))
        set->Add(item.c_str());
}

bool CSkinModelFactory::OnCollectionPreParse(const IConstNamedAttributes& attributes)
{
    m_parser->StartRecordingContent(&attributes);
    const std::string id = Text(attributes.GetValue("id"));
    // The count of a persistent or exposed collection is marked as referenced even if no element
    // mentions it. The id test avoids marking a bare ".count".
    if (!id.empty() && (IsTrue(attributes, "persistent") || IsTrue(attributes, "exposed")))
        m_referencedIds->Add((id + ".count").c_str());
    return true;
}

// The content is replayed once with every item identifier made a pattern, so that one pass marks what
// all items refer to.
bool CSkinModelFactory::ReplayForPreParse(const Containers::CNamedAttributes& replacements, IParsedTemplate* content)
{
    // Ownership is taken first, so the content is freed on every way out, and callers may pass
    // null.
    std::unique_ptr<IParsedTemplate> owned(content);
    if (!owned)
        return true;
    // Declared after the template, so the instance is destroyed before the template it was created
    // from.
    std::unique_ptr<IParsedTemplateInstance> instance(owned->CreateRootInstance(replacements, m_parser));
    if (instance)
        instance->Continue();
    return true;
}

// Replays the recorded content with the item name standing for every item. For a collection "rows"
// without an item_name, item_id is replaced by "rows[*]".
bool CSkinModelFactory::OnCollectionPreParseClose()
{
    const IConstNamedAttributes* attributes = nullptr;
    IParsedTemplate* content = m_parser->StopRecordingContent(&attributes);
    // Content may exist without attributes, so it is still passed on with no replacements, which
    // also frees it.
    if (!content || !attributes)
        return ReplayForPreParse(Containers::CNamedAttributes(), content);
    const char* itemName = attributes->GetValue("item_name");
    if (!itemName)
        itemName = "item_id";
    Containers::CNamedAttributes replacements;
    replacements.SetValue(itemName, (Text(attributes->GetValue("id")) + "[*]").c_str());
    return ReplayForPreParse(replacements, content);
}

// Works like OnCollectionPreParseClose, but adds a replacement for each source, so that references
// to source items are marked as well.
bool CSkinModelFactory::OnForEachPreParseClose()
{
    const IConstNamedAttributes* attributes = nullptr;
    IParsedTemplate* content = m_parser->StopRecordingContent(&attributes);
    if (!content || !attributes)
        return ReplayForPreParse(Containers::CNamedAttributes(), content);
    const char* itemName = attributes->GetValue("item_name");
    if (!itemName)
        itemName = "item_id";
    Containers::CNamedAttributes replacements;
    replacements.SetValue(itemName, (Text(attributes->GetValue("id")) + "[*]").c_str());
    if (const char* sources = attributes->GetValue("collection_id"))
        for (const std::string& source : SplitIdList(sources))
            replacements.SetValue((source + "_" + itemName).c_str(), (source + "[*]").c_str());
    return ReplayForPreParse(replacements, content);
}

}  // namespace Tarsk::AppEngine
