/*
 * Turns skin markup into layout cells, widgets and bindings through callbacks registered with the
 * parser. Open handlers push the current widget, layout parent, table and text style on stacks and
 * queue commands; close handlers pop them again. Nothing queued takes effect until CloseSkin,
 * which finishes the model, activates the layout, opens the widgets and runs the post-open
 * commands, in that order. Where a stack is empty, the getters fall back to m_state, which is how
 * a collection item goes on from the place where the one before it ended. A separate set of
 * pre-parse handlers records the identifiers that elements refer to.
 */
#include "skin-ui/elements/SkinUIElementsHandler.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "SkinEngine/ConnectCommand.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinParser.h"
#include "SkinEngine/SkinUI.h"
#include "skin-ui/elements/CustomWidgetInterfaces.h"
#include "skin-ui/elements/OpenCommands.h"
#include "skin-ui/elements/ActionButtonElements.h"
#include "skin-ui/elements/CollectionElements.h"
#include "skin-ui/elements/GraphElements.h"
#include "skin-ui/elements/MenuElements.h"
#include "skin-ui/elements/PadElements.h"
#include "skin-ui/elements/ParamWidgetElements.h"
#include "skin-ui/elements/ScriptCanvasElement.h"
#include "skin-ui/elements/SubSkinElements.h"
#include "skin-ui/elements/SkinUICollection.h"
#include "skin-ui/elements/TextElements.h"
#include "skin-ui/elements/View3DElements.h"
#include "skin-ui/elements/WindowElements.h"
#include "core/MessageLog.h"
#include "datamodel/DropConnection.h"
#include "datamodel/ParamViewerConfig.h"
#include "gui/LightWidget.h"
#include "gui/Window.h"
#include "gui/WidgetInterfaces.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/TableLayoutCell.h"
#include "scripting/ASAppScriptEngine.h"
#include "widgets/GUIActionFactories.h"
#include "skin-ui/elements/ElementHelpers.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;

namespace
{

using namespace ElementHelpers;

// The most derived object: one key for a widget whichever interface it was given through.
template <class T>
const void* KeyOf(T* object)
{
    // Under multiple inheritance the interfaces of one object can have different addresses.
    // QueueWidgetOpening makes its key from an ICreatableWidget and RemoveWidget from an IWidget;
    // the cast to void brings both to the start of the whole object, so the lookup matches.
    return object ? dynamic_cast<const void*>(object) : nullptr;
}

const char* TextOrEmpty(const char* text)
{
    // Building a std::string from a null pointer is undefined, so a missing text becomes an empty
    // one first.
    return text ? text : "";
}

// Connects the target back to a placeholder the model keeps, when the skin is unloaded. When the skin
// data is cleared the target is destroyed right after: one that can drop its binding quietly does so,
// which spares moving thousands of listeners to the placeholder and their refreshes.
template <class TKind>
class TReleaseConnectCommand : public virtual ITeardownCommand
{
public:
    TReleaseConnectCommand(Core::TIConnect<TKind>* target, TKind* placeholder)
        : m_target(target), m_placeholder(placeholder)
    {
    }
    void Execute() override
    {
        // Without a placeholder there is nothing to connect to, and the target keeps its present
        // binding.
        if (m_target && m_placeholder)
            m_target->Connect(*m_placeholder);
    }
    void ExecuteForTeardown() override
    {
        // A null target gives a null cast and ends in Execute, which does its own check. Execute
        // is also the fallback when the target has no quiet way to drop its binding or
        // DropConnection reports false.
        auto* droppable = dynamic_cast<Core::IDropConnection*>(m_target);
        if (!droppable || !droppable->DropConnection())
            Execute();
    }

private:
    // Must still exist when the unload commands run.
    Core::TIConnect<TKind>* m_target;  // not owned
    TKind* m_placeholder;              // owned by the model
};

// Records the values of a fixed set of attributes as referenced identifiers.
class CReferencedIdsRecorder : public virtual Core::TIArgReturnCommand<bool, const IConstNamedAttributes&>
{
public:
    // Keeps a reference to the builder, which is a member of the handler, so the command must not
    // run after the handler is gone.
    CReferencedIdsRecorder(CSkinModelFactory& builder, std::vector<std::string> names)
        : m_builder(builder), m_names(std::move(names))
    {
    }
    bool Execute(const IConstNamedAttributes& attributes) override
    {
        for (const std::string& name : m_names)
            m_builder.AddReferencedObjectId(attributes, name.c_str());
        return true;
    }

private:
    CSkinModelFactory& m_builder;
    std::vector<std::string> m_names;
};

using CHandlerOpen = Core::TArgReturnCommand<CSkinUIElementsHandler, bool, const IConstNamedAttributes&>;

// The integer read from the start of the text (sign and digits), saturated to 64 bits; false when the
// text does not start with one.
bool ReadLeadingInteger(const char* text, int64_t& value)
{
    if (!text)
        return false;
    // Text after the number is accepted: "12px" gives 12, "150%" gives 150 and "+3" gives 3.
    // Callers look for the percent or sign character in the text themselves.
    char* end = nullptr;
    errno = 0;
    const long long read = std::strtoll(text, &end, 10);
    // No digits were read, as with "abc" or an empty text. The caller's value is left untouched.
    if (end == text)
        return false;
    value = read;  // strtoll saturates on overflow
    return true;
}

int32_t Saturate(int64_t value)
{
    // Clamps instead of cutting off high bits: 3000000000 becomes 2147483647, not a negative size.
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Handler state

CSkinUIElementsHandler::CHandlerState::CHandlerState() : font(Graphics::GetFontManager())
{
    // The same settings that font_weight "normal" and text_decoration "none" produce, so the base
    // font is defined before any attribute is read.
    font.GetDescription().SetWeight(400);
    font.GetDescription().SetUnderline(false);
}

CSkinUIElementsHandler::CHandlerState::CHandlerState(const CSkinUIElementsHandler& handler)
    : CHandlerState(handler.m_state)
{
    // m_state records where the handler started, while the cells have moved on since, so the
    // positions are read from the live cells. The stacks are not consulted: the snapshot fits a
    // handler whose elements are closed, and CreateFor adds the stack values itself.
    if (rootLayoutParent)
        layoutValue = rootLayoutParent->GetCurrentChild();
    if (currentTable)
        currentRow = currentTable->GetCurrentRow();
    baseLastClosedItem = handler.m_lastClosedItem;
}

// ---------------------------------------------------------------------------------------------------
// Construction and tear-down

CSkinUIElementsHandler::CSkinUIElementsHandler(Core::IMessageLog* log, CSkinParser* parser, ISkinUI* skinData,
                                               ISkinResources* resources, ISkinUI* enclosingSkinData)
    : m_parser(parser), m_log(log), m_resources(resources),
      m_modelBuilder(log, parser, skinData ? skinData->GetModel() : nullptr,
                     enclosingSkinData ? enclosingSkinData->GetModel() : nullptr),
      m_skinData(skinData), m_enclosingSkinData(enclosingSkinData)
{
    // A null skinData is accepted: the builder gets a null model, and the Bind methods leave out
    // their unload commands.
    m_modelBuilder.SetSkinUIFactory(skinData);
    ResetState();
    GUIActions::AddGUIActionFactories(m_modelBuilder);
    RegisterElementHandlers();
}

CSkinUIElementsHandler::~CSkinUIElementsHandler()
{
    // A build that never reached its close leaves no factory queuing on this handler's list.
    ReleaseCollectionFactories();
    // Openings still queued are destroyed without being run. They go before the cells and orphan
    // widgets below, so no queued command outlives those.
    ResetState();
    m_postOpenCommands.clear();
    m_rootLevelCells.clear();
    m_orphanWidgets.clear();
}

void CSkinUIElementsHandler::Log(int32_t kind, const std::string& text) const
{
    // Without a log, messages are dropped and the build goes on.
    if (m_log)
        m_log->AddMessage(kind, text.c_str(), 0);
}

// ---------------------------------------------------------------------------------------------------
// Registration

void CSkinUIElementsHandler::RegisterElementHandlers()
{
    // A handler without a parser can still hold state and queue openings, but no markup reaches
    // it.
    if (!m_parser)
        return;
    m_modelBuilder.RegisterElementHandlers();
    using CHandlerClose = Core::TReturnCommand<CSkinUIElementsHandler, bool>;
    struct SContainer
    {
        const char* name;
        bool (CSkinUIElementsHandler::*open)(const IConstNamedAttributes&);
        bool (CSkinUIElementsHandler::*close)();
    };
    // Each close has to undo what its open pushed; a wrong pair would leave the following siblings
    // in the wrong parent.
    static const SContainer kContainers[] = {
        {"COLUMN", &CSkinUIElementsHandler::OpenColumnElement, &CSkinUIElementsHandler::CloseGroupContainer},
        {"ROW", &CSkinUIElementsHandler::OpenRowElement, &CSkinUIElementsHandler::CloseGroupContainer},
        {"CELL", &CSkinUIElementsHandler::OpenCellElement, &CSkinUIElementsHandler::CloseGroupContainer},
        {"LAYER_STACK", &CSkinUIElementsHandler::OpenLayerStackElement, &CSkinUIElementsHandler::CloseGroupContainer},
        {"TABLE", &CSkinUIElementsHandler::OpenTableElement, &CSkinUIElementsHandler::CloseTableElement},
        {"TABLE_ROW", &CSkinUIElementsHandler::OpenTableRowElement, &CSkinUIElementsHandler::CloseTableRowElement},
        {"IMAGE_GROUP_BOX", &CSkinUIElementsHandler::OpenImageGroupBoxElement, &CSkinUIElementsHandler::CloseElement},
    };
    for (const SContainer& container : kContainers)
    {
        // Both commands call back into this handler through a raw pointer, so the parser must not
        // deliver elements after the handler is gone.
        m_parser->RegisterOpenElementHandler(container.name, new CHandlerOpen(this, container.open));
        m_parser->RegisterCloseElementHandler(container.name, new CHandlerClose(this, container.close));
    }
    // The user-interface elements and then the custom widget names follow here, in that order, so that a
    // custom name replaces a built-in element of the same name.
    RegisterTextElements(*this);
    RegisterParamWidgetElements(*this);
    RegisterGraphElements(*this);
    RegisterPadElements(*this);
    RegisterScriptCanvasElement(*this);
    RegisterView3DElements(*this);
    RegisterCollectionElements(*this);
    RegisterSubSkinElements(*this);
    RegisterWindowElements(*this);
    RegisterActionButtonElements(*this);
    RegisterMenuElements(*this);
    for (const std::unique_ptr<ICustomWidgetRecord>& record : m_customWidgets)
        record->RegisterElementHandlers();
}

void CSkinUIElementsHandler::RegisterPreParse(const char* element, std::vector<std::string> attributes)
{
    // Uses m_parser unchecked; RegisterPreParseHandlers has returned early when there is none.
    m_parser->RegisterOpenElementHandler(element, new CReferencedIdsRecorder(m_modelBuilder, std::move(attributes)));
}

void CSkinUIElementsHandler::RegisterPreParseHandlers()
{
    if (!m_parser)
        return;
    // What is recorded in this pass decides later what gets exposed. The canvas, for one, offers
    // its Invalidate action only when the referenced identifiers contain that name, so a new
    // attribute that names an object needs an entry here.
    m_modelBuilder.RegisterPreParseHandlers();
    // Puts each prefix before the base name: "x_" and "y_" with "curve_id" give x_curve_id and
    // y_curve_id.
    auto prefixed = [](std::initializer_list<const char*> prefixes, const char* base) {
        std::vector<std::string> names;
        for (const char* prefix : prefixes)
            names.push_back(std::string(prefix) + base);
        return names;
    };
    // Sub-skins pre-parse their own content with their own element.
    RegisterSubSkinPreParse(*this);
    RegisterWindowPreParse(*this);
    for (const char* name : {"TEXT", "TEXT_FIELD", "TEXT_EDIT_BOX", "TOOLTIP"})
        RegisterPreParse(name, {"string_id"});
    m_parser->RegisterOpenElementHandler("CANVAS", new CHandlerOpen(this, &CSkinUIElementsHandler::OnRequiresPreParse));
    for (const char* name :
         {"IMAGE_PARAM_BUTTON", "IMAGE_PARAM_TOGGLE_SWITCH", "INVISIBLE_PARAM_TOGGLE_SWITCH", "IMAGE_PARAM_SLIDER",
          "IMAGE_PARAM_METER", "IMAGE_PARAM_LINEAR_METER", "IMAGE_PARAM_KNOB", "IMAGE_PARAM_MENU_BUTTON",
          "INVISIBLE_PARAM_MENU_BUTTON", "PARAM_TEXT", "PARAM_TEXT_EDIT_BOX", "INVISIBLE_PARAM_BUTTON",
          "PARAM_TEXT_CONTROL", "PARAM_TOOLTIP", "SYSTEM_PARAM_CHECKBOX", "SYSTEM_PARAM_DROPDOWN_LIST"})
        RegisterPreParse(name, {"param_id"});
    for (const char* name : {"XYZ_PARAM_SCRATCH_PAD", "XYZ_IMAGE_PARAM_JOYSTICK", "XY_PARAM_PAD"})
        RegisterPreParse(name, prefixed({"x_", "y_", "z_"}, "param_id"));
    {
        // Six names in the end: x_ and y_ each with param_id, zoom_param_id and offset_param_id.
        std::vector<std::string> names = prefixed({"x_", "y_"}, "param_id");
        for (const std::string& name : prefixed({"x_", "y_"}, "zoom_param_id"))
            names.push_back(name);
        for (const std::string& name : prefixed({"x_", "y_"}, "offset_param_id"))
            names.push_back(name);
        RegisterPreParse("XY_ZOOM_SELECT_PAD", names);
    }
    for (const char* name : {"COLOR_SCALE", "RULER"})
        RegisterPreParse(name, {"param_info_id"});
    for (const char* name : {"GRID", "GRID_3D"})
        RegisterPreParse(name, prefixed({"x_", "y_", "z_"}, "param_info_id"));
    RegisterPreParse("CURVE_GRAPH", {"curve_id"});
    RegisterPreParse("XY_CURVES_GRAPH", prefixed({"x_", "y_"}, "curve_id"));
    for (const char* name : {"CURVE_GRID", "CURVE_XSCALE", "CURVE_YSCALE", "CURVE_OVER_TIME_COLOR_MAP"})
        RegisterPreParse(name, {"curve_id"});
    for (const char* name : {"SURFACE_COLORMAP_2DPLOT", "COLOR_SURFACE_3D"})
        RegisterPreParse(name, {"surface_id"});
    // Both spellings are recorded because BindAction accepts either.
    for (const char* name : {"IMAGE_ACTION_BUTTON", "INVISIBLE_ACTION_BUTTON", "SYSTEM_ACTION_BUTTON"})
        RegisterPreParse(name, {"action_id", "action"});
    RegisterPreParse("MENU_ITEM", {"action_id", "action", "checked_param_id"});
    RegisterPreParse("FILE_SELECT_MENU", {"file_path_string_id", "file_name_string_id"});
    RegisterPreParse("XY_CURVES_3D", prefixed({"x_", "y_"}, "curve_id"));
    m_parser->RegisterOpenElementHandler("VIEW_3D", new CHandlerOpen(this, &CSkinUIElementsHandler::OnView3DPreParse));
    m_parser->RegisterOpenElementHandler("GL_OBJECT_3D",
                                         new CHandlerOpen(this, &CSkinUIElementsHandler::OnRequiresPreParse));
    // Custom widget names register their own pre-parse handlers here, last.
    for (const std::unique_ptr<ICustomWidgetRecord>& record : m_customWidgets)
        record->RegisterPreParseHandlers();
}

bool CSkinUIElementsHandler::OnRequiresPreParse(const IConstNamedAttributes& attributes)
{
    // One attribute holds a whole list here, hence AddIdList instead of a recorder for single
    // names. An element without it adds nothing and still succeeds.
    if (const char* required = attributes.GetValue("requires"))
        m_modelBuilder.AddIdList(required);
    return true;
}

bool CSkinUIElementsHandler::OnView3DPreParse(const IConstNamedAttributes& attributes)
{
    const char* id = attributes.GetValue("id");
    // Without an id there is no name to build, and a viewpoint that is not persistent needs none
    // recorded. Neither case is an error, so parsing goes on.
    if (!id || !*id || !Containers::AttributeEquals(attributes, "persistent_viewpoint", "true"))
        return true;
    ISkinModelExposure* referenced = m_modelBuilder.GetReferencedIds();
    if (!referenced)
        return true;
    // An id of "view" records view.transform.tx to view.transform.tz and view.transform.rx to
    // view.transform.rz, six names in all.
    for (const char* suffix : {".transform.tx", ".transform.ty", ".transform.tz", ".transform.rx", ".transform.ry",
                               ".transform.rz"})
        referenced->Add((std::string(id) + suffix).c_str());
    return true;
}

// ---------------------------------------------------------------------------------------------------
// State

void CSkinUIElementsHandler::ResetState()
{
    // Dropping the entries destroys their commands unrun. m_state is left alone, so the getters
    // answer with the base values after a reset.
    m_openList.clear();
    m_layoutStack.clear();
    m_tableStack.clear();
    m_widgetStack.clear();
    m_fontStack.clear();
    m_escapementStack.clear();
    m_textColorStack.clear();
    m_postOpenCommands.clear();
    m_modelBuilder.Reset();
}

void CSkinUIElementsHandler::SetHandlerState(const CHandlerState& state)
{
    // Only the copy is skipped for the handler's own state; the cells below are still moved back
    // to the recorded positions.
    if (&state != &m_state)
    {
        m_state.rootLayoutParent = state.rootLayoutParent;
        m_state.layoutValue = state.layoutValue;
        m_state.currentTable = state.currentTable;
        m_state.currentRow = state.currentRow;
        m_state.baseWidgetItem = state.baseWidgetItem;
        m_state.baseLastClosedItem = state.baseLastClosedItem;
        m_state.base3D = state.base3D;
        m_state.baseOpenList = state.baseOpenList;
        m_state.font = state.font;
        m_state.fontSizeMode = state.fontSizeMode;
        m_state.fontEscapement = state.fontEscapement;
        m_state.textColor = state.textColor;
        m_state.lightWidgets = state.lightWidgets;
    }
    // The cells are shared with whatever was built before, so their insertion point has to be set
    // again. Without this, new children would go wherever the last user of the container left off.
    if (m_state.rootLayoutParent)
        m_state.rootLayoutParent->SetCurrentChild(m_state.layoutValue);
    if (m_state.currentTable)
        m_state.currentTable->SetCurrentRow(m_state.currentRow);
    // The first widget opened from this state needs the sibling that came before it, which may
    // have been closed by another handler.
    m_lastClosedItem = m_state.baseLastClosedItem;
}

void CSkinUIElementsHandler::PopWidgetOpenList()
{
    if (!m_openListStack.empty())
        m_openListStack.pop_back();
}

bool CSkinUIElementsHandler::ReadRootAttributes(const IConstNamedAttributes& attributes, bool templateBuild)
{
    const bool ok = m_modelBuilder.ReadModelRootAttributes(attributes, templateBuild);
    // Done after the root attributes are read, so the enclosing skin's priority is the one that
    // holds.
    if (m_enclosingSkinData && m_skinData)
        m_skinData->SetRefreshPriority(m_enclosingSkinData->GetRefreshPriority());
    return ok;
}

bool CSkinUIElementsHandler::CloseElement()
{
    if (!m_widgetStack.empty())
    {
        // The closed widget becomes the previous sibling that QueueWidgetOpening hands to the next
        // one.
        m_lastClosedItem = m_widgetStack.back();
        m_widgetStack.pop_back();
    }
    else
        m_lastClosedItem = m_state.baseLastClosedItem;
    PopElementState();
    return true;
}

void CSkinUIElementsHandler::PopElementState()
{
    // Takes one level off four stacks: font, escapement, text color and layout parent. An open
    // handler that ends in this generic close must have pushed one of each, even when it failed,
    // or its parent's entries are popped instead. Tables and 3D contexts are popped separately.
    if (!m_fontStack.empty())
        m_fontStack.pop_back();
    if (!m_escapementStack.empty())
        m_escapementStack.pop_back();
    if (!m_textColorStack.empty())
        m_textColorStack.pop_back();
    if (!m_layoutStack.empty())
        m_layoutStack.pop_back();
}

bool CSkinUIElementsHandler::CloseSkin()
{
    // The scripts get the skin's file rules before they are compiled and first run. Collection items run in
    // the enclosing skin's engine and leave it.
    if (!m_enclosingSkinData && m_parser)
        if (IAppScriptEngine* engine = m_modelBuilder.GetScriptEngine())
            engine->SetFileAccessRules(m_parser->GetSkinFolders().GetRules());
    // 1. The model build phases, with the link commands.
    bool ok = m_modelBuilder.CloseModelElement();
    // 2. The root layout comes alive, for sub-skins and collection items as for whole skins: the layout
    // cells know of no top level.
    if (!m_preParsing)
    {
        // Comes before the openings, so the widgets open into a layout that is already active. A
        // pre-parse run opens nothing and leaves the layout inactive.
        if (m_state.rootLayoutParent)
            m_state.rootLayoutParent->SetActive(true);
        for (Layout::ILayoutCell* cell : m_rootLevelCells)
            cell->SetActive(true);
    }
    m_rootLevelCells.clear();
    // 3. The widgets open in markup order.
    Log(Core::IMessageLog::kInformation, "Building widgets...");
    std::list<COpenEntry> entries;
    // Swapped out first: an opening that adds or removes commands then changes the emptied member,
    // not the list being walked.
    entries.swap(m_openList);
    if (!m_preParsing)
        for (COpenEntry& entry : entries)
            entry.command->Execute();
    entries.clear();
    // 4.
    Log(Core::IMessageLog::kInformation, "Executing Post Open Commands");
    std::vector<std::unique_ptr<Core::TIReturnCommand<bool>>> postOpen;
    postOpen.swap(m_postOpenCommands);
    // Execute stands before the flag so that each command runs even after a failure: results of
    // true, false and true run all three and give false. The openings above report nothing and do
    // not count in the result.
    for (auto& command : postOpen)
        ok = command->Execute() && ok;
    postOpen.clear();
    // 5. Items made from now on open their own widgets.
    ReleaseCollectionFactories();
    return ok;
}

void CSkinUIElementsHandler::AddCollectionFactory(CSkinUICollectionItemFactory* factory)
{
    // Listing a factory twice with the same handler changes nothing, so it cannot appear in the
    // list two times.
    if (!factory || factory->GetListingHandler() == this)
        return;
    // A factory is listed with one handler at a time. The old handler clears the link while
    // removing it, so the new link has to be set last.
    if (CSkinUIElementsHandler* other = factory->GetListingHandler())
        other->RemoveCollectionFactory(factory);
    m_collectionFactories.push_back(factory);
    factory->SetListingHandler(this);
}

void CSkinUIElementsHandler::RemoveCollectionFactory(CSkinUICollectionItemFactory* factory)
{
    const auto found = std::find(m_collectionFactories.begin(), m_collectionFactories.end(), factory);
    // A factory that is not listed here may belong to another handler, so its link is left as it
    // is.
    if (found == m_collectionFactories.end())
        return;
    m_collectionFactories.erase(found);
    factory->SetListingHandler(nullptr);
}

void CSkinUIElementsHandler::ReleaseCollectionFactories()
{
    std::vector<CSkinUICollectionItemFactory*> factories;
    // The list is emptied before the factories are touched, so a second call, from the destructor
    // after CloseSkin, finds nothing to do.
    factories.swap(m_collectionFactories);
    for (CSkinUICollectionItemFactory* factory : factories)
    {
        // Clears the way back, since a factory can outlive this handler and its destructor would
        // otherwise call into it.
        factory->SetListingHandler(nullptr);
        auto* list = dynamic_cast<IWidgetOpenCommandList*>(factory->GetWidgetOpenList());
        // Only a list that reports itself as a loading list is taken away; a factory with another
        // kind of list goes on queuing there.
        if (list && list->IsLoadingList())
            factory->SetWidgetOpenList(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------
// Open list

Core::ICommand* CSkinUIElementsHandler::AddOpenCommand(const void* key, Core::ICommand* command)
{
    // The list takes ownership of the command. The returned pointer is good only until the entry
    // is removed, run or reset.
    m_openList.push_back(COpenEntry{key, std::unique_ptr<Core::ICommand>(command)});
    return command;
}

void CSkinUIElementsHandler::RemoveOpenCommand(const void* key)
{
    // Removes the first entry with the key and destroys its command unrun. An unknown key is
    // ignored, which covers widgets that were never queued or whose opening has already been taken
    // out to run.
    auto it = std::find_if(m_openList.begin(), m_openList.end(),
                           [key](const COpenEntry& entry) { return entry.key == key; });
    if (it != m_openList.end())
        m_openList.erase(it);
}

void CSkinUIElementsHandler::AddWidget(GUI::IWidget* widget)
{
    // A widget without the ICreatableWidget interface gives null here, which QueueWidgetOpening
    // ignores.
    QueueWidgetOpening(dynamic_cast<GUI::ICreatableWidget*>(widget));
}

void CSkinUIElementsHandler::RemoveWidget(GUI::IWidget* widget)
{
    RemoveOpenCommand(KeyOf(widget));
}

IWidgetOpenCommandList* CSkinUIElementsHandler::GetCurrentOpenList()
{
    // A pushed list comes first, then the one from the state, then the handler's own. A null on
    // top of the stack falls through to the state's list, not to the entry below it.
    if (!m_openListStack.empty() && m_openListStack.back())
        return m_openListStack.back();
    if (m_state.baseOpenList)
        return m_state.baseOpenList;
    return this;
}

template <class TMake>
Core::ICommand* CSkinUIElementsHandler::MakeOpenCommand(TMake make) const
{
    // The opening command is a template on its parent's type, so make is instantiated for each of
    // the three kinds of parent. The order decides when an item carries more than one: a light
    // host wins over a widget, and a widget over a window. With none of them the result is null
    // and the callers queue nothing.
    const CWidgetItem& parent = GetCurrentWidgetItem();
    if (parent.lightHost)
        return make(parent.lightHost);
    if (parent.widget)
        return make(parent.widget);
    if (parent.window)
        return make(parent.window);
    return nullptr;
}

void CSkinUIElementsHandler::QueueWidgetOpening(GUI::ICreatableWidget* widget)
{
    if (!widget || m_preParsing)
        return;
    // Read now and captured by value: by the time the command runs, many more elements have closed
    // and m_lastClosedItem names another widget.
    GUI::IWidget* previous = m_lastClosedItem.widget;
    Core::ICommand* command = MakeOpenCommand([widget, previous](auto* parent) -> Core::ICommand* {
        using TParent = std::remove_pointer_t<decltype(parent)>;
        return new TOpenWidgetCommand<TParent>(widget, parent, previous);
    });
    // The key is the widget's, not the command's, so that RemoveWidget can withdraw the opening
    // later.
    if (command)
        GetCurrentOpenList()->AddOpenCommand(KeyOf(widget), command);
}

void CSkinUIElementsHandler::QueueChildOpening(GUI::IChildCreate* child)
{
    if (!child || m_preParsing)
        return;
    // Same path as for widgets, but without a previous sibling.
    Core::ICommand* command = MakeOpenCommand([child](auto* parent) -> Core::ICommand* {
        using TParent = std::remove_pointer_t<decltype(parent)>;
        return new TOpenWindowCommand<TParent>(child, parent);
    });
    if (command)
        GetCurrentOpenList()->AddOpenCommand(KeyOf(child), command);
}

// ---------------------------------------------------------------------------------------------------
// Stacks

const CSkinUIElementsHandler::CWidgetItem& CSkinUIElementsHandler::GetCurrentWidgetItem() const
{
    // An empty stack means the handler is at the root of its own content. The base item is then
    // the parent, which for a collection item is the widget around the collection element.
    return m_widgetStack.empty() ? m_state.baseWidgetItem : m_widgetStack.back();
}

Layout::IGroupLayoutCell* CSkinUIElementsHandler::GetCurrentLayoutParent() const
{
    // Null when there is neither an open container nor a root cell, so callers have to check it.
    return m_layoutStack.empty() ? m_state.rootLayoutParent : m_layoutStack.back();
}

void CSkinUIElementsHandler::PopTable()
{
    // PopElementState does not touch this stack: whoever pushed a table has to pop it. A surplus
    // call is harmless.
    if (!m_tableStack.empty())
        m_tableStack.pop_back();
}

Layout::CTableLayoutCell* CSkinUIElementsHandler::GetCurrentTable() const
{
    return m_tableStack.empty() ? m_state.currentTable : m_tableStack.back();
}

void CSkinUIElementsHandler::Pop3D()
{
    // Kept apart in the same way, for the elements that pushed a 3D context.
    if (!m_3DStack.empty())
        m_3DStack.pop_back();
}

void* CSkinUIElementsHandler::GetCurrent3D() const
{
    return m_3DStack.empty() ? m_state.base3D : m_3DStack.back();
}

// ---------------------------------------------------------------------------------------------------
// Text style

const CSkinUIElementsHandler::CFontEntry& CSkinUIElementsHandler::GetCurrentFont() const
{
    if (!m_fontStack.empty())
        return m_fontStack.back();
    // The result is a reference, so the base font is first put in a member that outlives the call.
    // The next fallback overwrites it; PushTextStyle takes a copy for that reason.
    m_stateFontEntry.font = m_state.font;
    m_stateFontEntry.sizeMode = m_state.fontSizeMode;
    return m_stateFontEntry;
}

double CSkinUIElementsHandler::GetCurrentFontEscapement() const
{
    return m_escapementStack.empty() ? m_state.fontEscapement : m_escapementStack.back();
}

uint32_t CSkinUIElementsHandler::GetCurrentTextColor() const
{
    return m_textColorStack.empty() ? m_state.textColor : m_textColorStack.back();
}

Graphics::CFont& CSkinUIElementsHandler::GetTooltipFont()
{
    // Made at first use and then shared, so a change made through the reference shows for later
    // callers too.
    if (!m_tooltipFont)
        m_tooltipFont = std::make_unique<Graphics::CFont>();
    return *m_tooltipFont;
}

bool CSkinUIElementsHandler::PushTextStyle(const IConstNamedAttributes& attributes, bool resetFont)
{
    // Starts from a copy of the inherited style, so that missing attributes keep the parent's
    // values and relative sizes are taken from the parent's size.
    CFontEntry entry = GetCurrentFont();
    // Only the description goes back to its defaults; the inherited size mode stays.
    if (resetFont)
        entry.font.SetDescription(Graphics::CFontDescription());
    ReadFontAttributes(attributes, entry);
    m_fontStack.push_back(entry);
    // Keeps the low 24 bits, of a given color as well as an inherited one: 0xFF102030 is stored as
    // 0x00102030. This push and the ones beside it add one level to each of the three style
    // stacks, which PopElementState expects.
    m_textColorStack.push_back(Containers::GetColorAttribute(attributes, "text_color", GetCurrentTextColor()) &
                               0x00FFFFFFu);
    m_escapementStack.push_back(
        Containers::GetDoubleAttribute(attributes, "font_escapement", GetCurrentFontEscapement()));
    return true;
}

void CSkinUIElementsHandler::ReadFontAttributes(const IConstNamedAttributes& attributes, CFontEntry& entry)
{
    Graphics::IFontDescription& description = entry.font.GetDescription();
    if (const char* face = attributes.GetValue("font_face"))
        if (!description.GetFaceName() || std::strcmp(description.GetFaceName(), face) != 0)
            description.SetFaceName(face);

    // Only "character" selects mode 1; another value, or none, keeps the inherited mode.
    const int32_t mode = Containers::AttributeEquals(attributes, "font_size_mode", "character") ? 1 : entry.sizeMode;
    const char* sizeText = nullptr;
    int64_t n = 0;
    // font_size wins when it starts with a number. A font_size such as "large" does not, and
    // font_height is tried instead.
    if (ReadLeadingInteger(attributes.GetValue("font_size"), n))
        sizeText = attributes.GetValue("font_size");
    else if (ReadLeadingInteger(attributes.GetValue("font_height"), n))
        sizeText = attributes.GetValue("font_height");
    if (sizeText)
    {
        // 64 bits: a large percentage of a large size must not wrap.
        const int64_t current = description.GetSize();
        int64_t size = n;
        bool relative = false;
        if (std::strchr(sizeText, '%'))
        {
            // With a current size of 12, "150%" gives 12 * 150 / 100 = 18. The division cuts off
            // the fraction, so 11 gives 16.
            const __int128 product = __int128(current) * n / 100;
            size = int64_t(std::clamp<__int128>(product, INT64_MIN, INT64_MAX));
            relative = true;
        }
        if (std::strchr(sizeText, '+') || std::strchr(sizeText, '-'))
        {
            // The parsed number already carries its sign, so one addition serves both directions:
            // from 12, "+3" gives 15 and "-4" gives 8, while "-20" stops at 0.
            size = std::max<int64_t>(0, current + n);
            relative = true;
        }
        // A relative size is computed from a number that was meant in the inherited mode, so
        // changing the mode at the same time mixes two units. The size is still applied after the
        // warning.
        if (relative && mode != entry.sizeMode)
            Log(Core::IMessageLog::kWarning, std::string(TextOrEmpty(m_parser ? m_parser->GetCurrentElementName()
                                                                                : nullptr)) +
                                                 " font_size=" + sizeText +
                                                 ": mixing font size modes may result in unexpected font size");
        description.SetSize(Saturate(size), mode == 1);
    }
    // Stored even when no size was given, so that nested elements inherit the mode.
    entry.sizeMode = mode;

    // Without the attribute the inherited weight stays, so an element inside a bold one has to say
    // "normal" to get rid of it. Underline and italic below follow the same rule.
    if (Containers::AttributeEquals(attributes, "font_weight", "bold"))
        description.SetWeight(700);
    else if (Containers::AttributeEquals(attributes, "font_weight", "normal"))
        description.SetWeight(400);
    if (Containers::AttributeEquals(attributes, "text_decoration", "underline"))
        description.SetUnderline(true);
    else if (Containers::AttributeEquals(attributes, "text_decoration", "none"))
        description.SetUnderline(false);
    if (Containers::AttributeEquals(attributes, "font_style", "italic"))
        description.SetItalic(true);
    else if (Containers::AttributeEquals(attributes, "font_style", "normal"))
        description.SetItalic(false);
    static const struct
    {
        const char* text;
        int32_t quality;
    } kQualities[] = {{"cleartype", 2}, {"anti_alias", 1}, {"no_anti_alias", 3}, {"default", 0}};
    // A text that is not in the table matches no row and leaves the inherited quality.
    for (const auto& quality : kQualities)
        if (Containers::AttributeEquals(attributes, "font_quality", quality.text))
            description.SetQuality(quality.quality);
}

// ---------------------------------------------------------------------------------------------------
// Binding by identifier

template <class TKind>
void CSkinUIElementsHandler::Bind(Core::TIConnect<TKind>* target, const char* identifier, TKind* placeholder)
{
    if (!target)
        return;
    // The identifier is not looked up here. The link command does it when CloseSkin finishes the
    // model, after the elements have been read, so the object need not exist yet while this
    // element is open.
    if (IAppObjectsDictionary* objects = m_modelBuilder.GetObjects())
        m_modelBuilder.AddLinkCommand(new TConnectByRefCommand<Core::TIConnect<TKind>, TKind>(
            *objects, target, &Core::TIConnect<TKind>::Connect, identifier));
    // The counterpart of the link: on unload the target must let go of an object that may be
    // destroyed with the model.
    if (m_skinData)
        m_skinData->AddUnloadCommand(new TReleaseConnectCommand<TKind>(target, placeholder));
}

namespace
{

}  // namespace

void CSkinUIElementsHandler::BindParamById(Core::TIConnect<DataModel::ICaptureParam>* target,
                                           const IConstNamedAttributes& attributes, const char* prefix)
{
    ISkinModel* model = ModelOf(m_skinData);
    // With the prefix "x_" the attribute read is x_param_id, which is also the name recorded by
    // the pre-parse handlers; the two have to agree.
    Bind<DataModel::ICaptureParam>(target, attributes.GetValue(Prefixed(prefix, "param_id").c_str()),
                                   model ? model->GetMissingParam() : nullptr);
}

void CSkinUIElementsHandler::BindConstParamById(Core::TIConnect<DataModel::IConstCaptureParam>* target,
                                                const IConstNamedAttributes& attributes)
{
    ISkinModel* model = ModelOf(m_skinData);
    // The model keeps one missing parameter, which serves read-only targets here and writable ones
    // in BindParamById.
    Bind<DataModel::IConstCaptureParam>(target, attributes.GetValue("param_id"),
                                        model ? model->GetMissingParam() : nullptr);
}

void CSkinUIElementsHandler::BindString(Core::TIConnect<DataModel::ICaptureString>* target,
                                        const IConstNamedAttributes& attributes, const char* prefix)
{
    ISkinModel* model = ModelOf(m_skinData);
    Bind<DataModel::ICaptureString>(target, attributes.GetValue(Prefixed(prefix, "string_id").c_str()),
                                    model ? model->GetMissingString() : nullptr);
}

void CSkinUIElementsHandler::BindConstString(Core::TIConnect<DataModel::IConstCaptureString>* target,
                                             const IConstNamedAttributes& attributes, const char* prefix)
{
    ISkinModel* model = ModelOf(m_skinData);
    // Uses the same attribute name and placeholder as BindString; only the interface the target
    // connects to differs.
    Bind<DataModel::IConstCaptureString>(target, attributes.GetValue(Prefixed(prefix, "string_id").c_str()),
                                         model ? model->GetMissingString() : nullptr);
}

void CSkinUIElementsHandler::BindCurve(Core::TIConnect<DataModel::IConstCaptureCurve>* target,
                                       const IConstNamedAttributes& attributes, const char* prefix)
{
    ISkinModel* model = ModelOf(m_skinData);
    Bind<DataModel::IConstCaptureCurve>(target, attributes.GetValue(Prefixed(prefix, "curve_id").c_str()),
                                        model ? model->GetMissingCurve() : nullptr);
}

void CSkinUIElementsHandler::BindSurface(Core::TIConnect<DataModel::IConstCaptureSurface>* target,
                                         const IConstNamedAttributes& attributes)
{
    ISkinModel* model = ModelOf(m_skinData);
    // Takes no prefix, like the pre-parse entries for surface_id.
    Bind<DataModel::IConstCaptureSurface>(target, attributes.GetValue("surface_id"),
                                          model ? model->GetMissingSurface() : nullptr);
}

void CSkinUIElementsHandler::BindAction(Core::TIConnect<DataModel::Objects::IConstAction>* target,
                                        const IConstNamedAttributes& attributes)
{
    const char* identifier = attributes.GetValue("action");
    // Only a missing "action" leads to "action_id"; one that is present but empty is still used as
    // the identifier.
    if (!identifier)
        identifier = attributes.GetValue("action_id");
    ISkinModel* model = ModelOf(m_skinData);
    Bind<DataModel::Objects::IConstAction>(target, identifier, model ? model->GetMissingAction() : nullptr);
}

void CSkinUIElementsHandler::BindParamInfo(DataModel::Controls::CParamViewerConfig* target,
                                           const IConstNamedAttributes& attributes, const char* prefix)
{
    if (!target)
        return;
    using CConfig = DataModel::Controls::CParamViewerConfig;
    const char* identifier = attributes.GetValue(Prefixed(prefix, "param_info_id").c_str());
    // Does not go through Bind, because the config takes its object by pointer through
    // SetParamInfo and has no Connect.
    if (IAppObjectsDictionary* objects = m_modelBuilder.GetObjects())
        m_modelBuilder.AddLinkCommand(new TConnectCommand<CConfig, const DataModel::Objects::IConstParamInfo>(
            *objects, target, &CConfig::SetParamInfo, identifier));
    ISkinModel* model = ModelOf(m_skinData);
    // Points into the model's missing parameter instead of copying its info, so it is valid only
    // as long as the model keeps that parameter. Null when there is no model or no such parameter.
    const DataModel::Objects::IConstParamInfo* missing =
        model && model->GetMissingParam() ? &model->GetMissingParam()->GetInfo() : nullptr;
    if (m_skinData)
        m_skinData->AddUnloadCommand(
            new Core::TArgCommandWrapper<Core::TArgCommand<CConfig, const DataModel::Objects::IConstParamInfo*>>(
                Core::TArgCommand<CConfig, const DataModel::Objects::IConstParamInfo*>(target, &CConfig::SetParamInfo),
                missing, 0));
}

}  // namespace Tarsk::AppEngine
