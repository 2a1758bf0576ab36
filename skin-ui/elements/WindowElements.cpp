/*
 * Builds native windows from the window tags of a skin, then shows, hides, centres and runs them
 * modally. Opening such a tag creates the window, applies its attributes, pushes its controller as
 * the open list and opens the content under a derived id; closing pops the open list and both
 * elements. While the window has no native handle the controller holds commands back; showing runs
 * them and then centres the window on the axes without a position. The controller and its centre
 * command each hold a plain pointer to the window, so both must be cleared together.
 */
#include "skin-ui/elements/WindowElements.h"

#include <algorithm>
#include <string>

#include "SkinEngine/CaptureValueWrapper.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinParser.h"
#include "SkinEngine/SkinUI.h"
#include "skin-ui/elements/CaptureValueSubStructWrapper.h"
#include "skin-ui/elements/ElementCommands.h"
#include "skin-ui/elements/ElementHelpers.h"
#include "skin-ui/elements/SubObjectExposure.h"
#include "skin-ui/elements/SubSkinElements.h"
#include "core/CStringFunctions.h"
#include "datamodel/StringInfo.h"
#include "gui/LightWidget.h"
#include "gui/Window.h"
#include "gui/graphics/2DGraphics.h"

using Tarsk::Core::C2DPoint;
using Tarsk::GUI::IWindow;

// ---------------------------------------------------------------------------------------------------
// Centre command and controller

bool CenterWindowCommand::Execute()
{
    // A missing window counts as success, so the command can still be executed after the
    // controller's Disconnect.
    if (!m_window)
        return true;
    // Center moves both axes, so the old position is kept to put back the axis that is not to be
    // centred. With only h_position given and the window at (40, 0), a centred place of (300, 200)
    // ends as (40, 200).
    const C2DPoint before = m_window->GetPosition();
    if (centerHorizontally || centerVertically)
        if (auto* window = dynamic_cast<Tarsk::GUI::CWindowBase*>(m_window))
            window->Center();
    C2DPoint position = m_window->GetPosition();
    if (!centerHorizontally)
    {
        position.x = before.x;
        m_window->SetPosition(position);
    }
    if (!centerVertically)
    {
        position.y = before.y;
        m_window->SetPosition(position);
    }
    return true;
}

CWindowController::CWindowController(IWindow* window) : m_center(window), m_window(window) {}

CWindowController::~CWindowController()
{
    m_openList.clear();
}

// The centre command has its own copy of the pointer and would go on using the window if only the
// controller's were cleared. Queued commands stay in the list, but SetVisible now returns before
// running them.
void CWindowController::Disconnect()
{
    m_window = nullptr;
    m_center.m_window = nullptr;
}

// Takes ownership of the command in either case. A non-null answer is a borrowed pointer, valid
// until the entry is run or removed; null means there was no command or it has already run and
// been destroyed, so the caller must not touch it again. Without a window the command is queued
// too.
Tarsk::Core::ICommand* CWindowController::AddOpenCommand(const void* key, Tarsk::Core::ICommand* command)
{
    if (!command)
        return nullptr;
    if (m_window && m_window->GetNativeHandle())
    {
        std::unique_ptr<Tarsk::Core::ICommand> now(command);
        now->Execute();
        return nullptr;
    }
    m_openList.push_back(SEntry{key, std::unique_ptr<Tarsk::Core::ICommand>(command)});
    return command;
}

// Drops the first entry with this key without executing it. Two commands queued under one key need
// two calls; an unknown key changes nothing.
void CWindowController::RemoveOpenCommand(const void* key)
{
    const auto found =
        std::find_if(m_openList.begin(), m_openList.end(), [key](const SEntry& entry) { return entry.key == key; });
    if (found != m_openList.end())
        m_openList.erase(found);
}

// With multiple inheritance an IWidget pointer can differ from the address of the whole object, so
// comparing it directly could miss the entry. The cast reads the object's run-time type, so the
// widget must still be intact when this is called.
void CWindowController::RemoveWidget(Tarsk::GUI::IWidget* widget)
{
    // The key the element handler queued the widget under: its most derived object.
    RemoveOpenCommand(widget ? dynamic_cast<const void*>(widget) : nullptr);
}

void CWindowController::OpenWidgets()
{
    // A command may queue more (a nested build opening at once): run until the list stays empty.
    while (!m_openList.empty())
    {
        // The batch is moved out before it runs, so commands queued meanwhile do not disturb the
        // list being walked. If A in the batch A, B queues C, the order is A, B, C; once the
        // native window exists, AddOpenCommand runs C at once instead.
        std::list<SEntry> entries;
        entries.swap(m_openList);
        for (SEntry& entry : entries)
            entry.command->Execute();
    }
}

void CWindowController::SetVisible(bool visible)
{
    if (!m_window)
        return;
    if (visible)
    {
        // Centring follows only a showing during which the native handle appears. Later showings
        // keep the place the window was moved to.
        const bool hadNative = m_window->GetNativeHandle() != nullptr;
        OpenWidgets();
        if (!hadNative && m_window && m_window->GetNativeHandle())
            m_center.Execute();
    }
    // The commands just run may have disconnected the controller, so the pointer is tested again.
    if (!m_window)
        return;
    m_window->SetVisible(visible);
    // The window is modal only while visible: hiding passes false, while m_modal keeps the setting
    // for the next showing.
    m_window->SetModal(visible && m_modal);
}

bool CWindowController::IsVisible() const
{
    return m_window && m_window->IsVisible();
}

void CWindowController::SetModal(bool modal)
{
    if (modal == m_modal)
        return;
    m_modal = modal;
    if (m_window)
        m_window->SetModal(m_window->IsVisible() && m_modal);
}

bool CWindowController::Show()
{
    SetVisible(true);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Elements

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;

namespace
{

using namespace ElementHelpers;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;
using DataModel::Objects::kParamTypeBoolean;
using DataModel::Objects::kParamTypeInteger;
using DataModel::Objects::kParamTypeReal;

using CWindowObjectFlagWrapper = DataModel::TCaptureValueWrapper<GUI::IObject, IConstParamInfo, CParamInfo, bool, bool>;
using CWindowOpacityWrapper = DataModel::TCaptureValueWrapper<GUI::IObject, IConstParamInfo, CParamInfo, float, float>;
using CWindowControllerFlagWrapper =
    DataModel::TCaptureValueWrapper<CWindowController, IConstParamInfo, CParamInfo, bool, bool>;
using CWindowTitleWrapper = DataModel::TCaptureValueWrapper<GUI::IWindow, DataModel::Objects::IConstStringInfo,
                                                            DataModel::Objects::CStringInfo, const char*, const char*>;
using CWindowPositionWrapper =
    DataModel::TCaptureValueSubStructWrapper<GUI::IObject, IConstParamInfo, CParamInfo, Core::C2DPoint, int32_t>;

// The largest int32_t, which a double holds exactly, so the range of both position parameters ends
// where the coordinate type does.
constexpr double kWindowCoordinateMax = 2147483647.0;

bool WindowAttributeIsFalse(const IConstNamedAttributes& attributes, const char* name)
{
    return Equals(attributes, name, "false");
}

// Treats an empty attribute like a missing one: h_position="" leaves the axis to be centred, and
// id="" gets no ".content".
const char* NonEmptyWindowAttribute(const IConstNamedAttributes& attributes, const char* name)
{
    const char* value = attributes.GetValue(name);
    return value && *value ? value : nullptr;
}

// These free functions are handed to CWindowPositionWrapper. Both position parameters share the
// pair for the whole point and differ only in the pair that reads or replaces x or y.
Core::C2DPoint WindowPositionOf(GUI::IObject& object)
{
    return object.GetPosition();
}
void SetWindowPositionOf(GUI::IObject& object, const Core::C2DPoint& position)
{
    object.SetPosition(position);
}
int32_t WindowXOf(const Core::C2DPoint& point)
{
    return point.x;
}
int32_t WindowYOf(const Core::C2DPoint& point)
{
    return point.y;
}
void SetWindowXOf(Core::C2DPoint& point, int32_t x)
{
    point.x = x;
}
void SetWindowYOf(Core::C2DPoint& point, int32_t y)
{
    point.y = y;
}

// The title: a string sub-object, registered only when referenced.
bool ExposeWindowTitle(CSkinUIElementsHandler& handler, GUI::IWindow& window, const std::string& name)
{
    CSkinModelFactory& builder = handler.GetModelBuilder();
    ISkinModel* model = builder.GetTargetModel();
    ISkinModelExposure* referenced = builder.GetReferencedIds();
    // A title that nothing refers to is not an error, so this answers true without creating a
    // wrapper.
    if (!model || !referenced || !referenced->Contains(name.c_str()))
        return true;
    auto* wrapper = new CWindowTitleWrapper(&window, &GUI::IWindow::GetTitle, &GUI::IWindow::SetTitle, nullptr,
                                            nullptr, nullptr);
    wrapper->GetInfo().SetName(name.c_str());
    // The current title becomes the default value, so the title attribute must have been applied
    // before this runs.
    wrapper->GetInfo().SetDefaultValue(window.GetTitle());
    if (model->ExposeDisconnectableString(name.c_str(), wrapper, referenced, 1))
        return true;
    wrapper->Disconnect();
    return false;
}

// Opens two levels, the window and on top of it the content, which is why CloseWindowElement
// closes two elements. The subSkin flag decides only how the content is built.
bool OpenWindowWithContent(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes, bool subSkin)
{
    // A window starts from the default font; size mode, colour and escapement carry on.
    handler.PushTextStyle(attributes, true);
    auto* window = new GUI::CGenericWindow();
    window->SetHideOnClose(true);
    ReadWindowStyleAttributes(*window, attributes);
    OpenWindow(handler, *window, attributes);
    Containers::CNamedAttributes content;
    MakeWindowContentAttributes(content, attributes);
    return subSkin ? OpenSubSkinWidgetElement(handler, content) : OpenWidgetElement(handler, content);
}

bool OpenWindowElementEntry(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    return OpenWindowElement(handler, attributes);
}

bool OpenSubSkinWindowElementEntry(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    return OpenSubSkinWindowElement(handler, attributes);
}

// Both window tags need this handler of their own because closing them also pops the open list and
// a second element.
class CWindowCloseCommand : public virtual CSkinUIElementsHandler::CCloseHandler
{
public:
    explicit CWindowCloseCommand(CSkinUIElementsHandler& handler) : m_handler(handler) {}
    bool Execute() override { return CloseWindowElement(m_handler); }

private:
    CSkinUIElementsHandler& m_handler;
};

// Derives the content's attributes with the same function as the real build, so both passes see
// the same id, such as "main.content" for "main".
bool PreParseSubSkinWindow(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    Containers::CNamedAttributes content;
    MakeWindowContentAttributes(content, attributes);
    return PreParseSubSkinElement(handler, content);
}

}  // namespace

bool OpenWidgetElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* graphics = new Graphics::C2DEmptyGraphics(true, Equals(attributes, "mouse_sensitive", "true"));
    auto* widget = new GUI::LightWidgets::CGraphicsLightWidget(graphics, true);
    // -1 stands for a side that was not given. With width 200 and no height, CreateLightWidget
    // gets the size (200, 0) with the flags false and true, and the graphics gets no size of its
    // own.
    const int32_t width = ReadInt(attributes, "width", -1);
    const int32_t height = ReadInt(attributes, "height", -1);
    const bool ok = handler.CreateLightWidget(widget, attributes, false,
                                              Core::C2DSize(std::max(0, width), std::max(0, height)), width == -1,
                                              height == -1, true, true);
    if (width != -1 && height != -1)
        graphics->SetSize(Core::C2DSize(width, height));
    return ok;
}

bool OpenWindowElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    return OpenWindowWithContent(handler, attributes, false);
}

bool OpenSubSkinWindowElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    return OpenWindowWithContent(handler, attributes, true);
}

bool CloseWindowElement(CSkinUIElementsHandler& handler)
{
    // Pre-parsing pushed no open list, so popping here would take one that belongs to someone
    // else.
    if (!handler.IsPreParsing())
        handler.PopWidgetOpenList();
    // The content's widget item and state, then the window's.
    handler.CloseElement();
    handler.CloseElement();
    return true;
}

void ReadWindowStyleAttributes(GUI::CGenericWindow& window, const IConstNamedAttributes& attributes)
{
    using GUI::CWindow;
    // Close, minimize, maximize, system menu and title bar are on unless the text is "false";
    // borderless, floating and resize are off unless it is "true". The flags do not affect each
    // other: borderless="true" alone still leaves the title bar flag set.
    uint32_t flags = 0;
    if (!WindowAttributeIsFalse(attributes, "enable_close"))
        flags |= CWindow::kFlagClose;
    if (!WindowAttributeIsFalse(attributes, "enable_minimize"))
        flags |= CWindow::kFlagMinimize;
    if (!WindowAttributeIsFalse(attributes, "enable_maximize"))
        flags |= CWindow::kFlagMaximize;
    if (Equals(attributes, "borderless", "true"))
        flags |= CWindow::kFlagBorderless;
    if (!WindowAttributeIsFalse(attributes, "enable_sys_menu"))
        flags |= CWindow::kFlagSysMenu;
    if (!WindowAttributeIsFalse(attributes, "enable_titlebar"))
        flags |= CWindow::kFlagTitleBar;
    if (Equals(attributes, "floating", "true"))
        flags |= CWindow::kFlagFloating;
    if (Equals(attributes, "enable_resize", "true"))
        flags |= CWindow::kFlagResize;
    window.SetWindowFlags(flags);
}

bool OpenWindow(CSkinUIElementsHandler& handler, GUI::CGenericWindow& window, const IConstNamedAttributes& attributes)
{
    ReadWindowAttributes(handler, window, attributes);
    // The window takes no place in an enclosing layout: its content's cell is a root-level cell.
    handler.PushLayoutParent(nullptr);
    // Outside pre-parsing the open list is already pushed here and no content is built yet, so the
    // window is queued ahead of its children. A window that already exists natively needs no
    // queuing.
    if (!window.GetNativeHandle())
    {
        handler.QueueChildOpening(&window);
        if (ISkinUI* skinData = handler.GetSkinData())
            skinData->AddWindow(&window);
    }
    handler.PushWidgetItem(CSkinUIElementsHandler::CWidgetItem{&window, nullptr, nullptr, false});
    return true;
}

// The order matters: modality overrides visibility, the decision to show after opening needs both,
// and the sub-objects take their defaults from the values applied before them.
bool ReadWindowAttributes(CSkinUIElementsHandler& handler, GUI::CGenericWindow& window,
                          const IConstNamedAttributes& attributes)
{
    auto* controller = new CWindowController(&window);
    ISkinModel* model = ModelOf(handler);
    if (model)
        model->AddDisconnectable(controller, 1);
    // Without a model nobody would own the controller, so it lives only until this function
    // returns. That is why the post-open command, the open list and the sub-objects are given the
    // controller only when there is a model.
    std::unique_ptr<CWindowController> orphan(model ? nullptr : controller);
    // The new controller has nothing queued yet, so this only sets the window's state; the content
    // is opened later by Show or the "visible" sub-object.
    if (attributes.GetValue("visible"))
        controller->SetVisible(!Equals(attributes, "visible", "false"));
    if (attributes.GetValue("modal"))
    {
        const bool modal = Equals(attributes, "modal", "true");
        if (modal)
        {
            // A modal window starts hidden whatever "visible" says: it is shown by its visible sub-object.
            window.SetVisible(false);
            window.SetModal(false);
        }
        // The window is hidden by now if modal is true, so the controller only remembers the flag.
        // With visible="true" modal="true" the window stays hidden and becomes modal when the
        // controller shows it.
        controller->SetModal(modal);
    }
    handler.GetModelBuilder().ReadEnabledAttribute(window, attributes);
    const double opacity = CSkinUIElementsHandler::ReadOpacityText(attributes.GetValue("opacity"));
    if (opacity >= 0.0)
        window.SetOpacity(float(opacity));
    window.SetTitle(attributes.GetValue("title"));
    // Showing has to wait until the content has been queued, so it becomes a post-open command.
    if (window.IsVisible() && model)
        handler.AddPostOpenCommand(new Core::TReturnCommand<CWindowController, bool>(controller, &CWindowController::Show));

    // Starts from the present position so that an axis without an attribute keeps its value until
    // it is centred.
    Core::C2DPoint position = window.GetPosition();
    const char* h = NonEmptyWindowAttribute(attributes, "h_position");
    const char* v = NonEmptyWindowAttribute(attributes, "v_position");
    // A text that starts with no digit reads 0 (and still counts as placed).
    if (h)
    {
        int32_t x = 0;
        position.x = Core::ParseInt(h, x) > 0 ? x : 0;
    }
    if (v)
    {
        int32_t y = 0;
        position.y = Core::ParseInt(v, y) > 0 ? y : 0;
    }
    window.SetPosition(position);
    // The presence of the text decides, not its value: h_position="0" pins the window to 0, while
    // a missing or empty one has it centred.
    controller->GetCenterCommand().centerHorizontally = !h;
    controller->GetCenterCommand().centerVertically = !v;

    // One entry is pushed even without a model, a null one, because CloseWindowElement pops one
    // regardless.
    if (!handler.IsPreParsing() && model)
        handler.PushWidgetOpenList(controller);
    else if (!handler.IsPreParsing())
        handler.PushWidgetOpenList(nullptr);

    CSubObjectExposure exposure(handler.GetModelBuilder(), attributes);
    if (!exposure.IsActive() || !model)
        return true;
    GUI::IObject* object = &window;
    exposure.Expose<CWindowObjectFlagWrapper>("focus", {nullptr, kParamTypeBoolean, 0, 1, nullptr, "%.2f"}, 0.0,
                                              object, &GUI::IObject::HasFocus, &GUI::IObject::SetFocus, nullptr,
                                              nullptr, &window.GetFocusChangedEvent());
    exposure.Expose<CWindowOpacityWrapper>("opacity", {nullptr, kParamTypeReal, 0, 1, nullptr, "%.2f"},
                                           double(window.GetOpacity()), object, &GUI::IObject::GetOpacity,
                                           &GUI::IObject::SetOpacity, nullptr, nullptr,
                                           &window.GetOpacityChangedEvent());
    // "visible" and "modal" go through the controller rather than the window, since showing must
    // first run the queued commands and modality must wait for visibility. Focus and opacity act
    // on the window directly.
    exposure.Expose<CWindowControllerFlagWrapper>(
        "visible", {nullptr, kParamTypeBoolean, 0, 1, nullptr, "%.2f"}, window.IsVisible() ? 1.0 : 0.0, controller,
        &CWindowController::IsVisible, &CWindowController::SetVisible, nullptr, nullptr,
        &window.GetVisibilityChangedEvent());
    exposure.Expose<CWindowControllerFlagWrapper>("modal", {nullptr, kParamTypeBoolean, 0, 1, nullptr, "%.2f"},
                                                  controller->IsModal() ? 1.0 : 0.0, controller,
                                                  &CWindowController::IsModal, &CWindowController::SetModal, nullptr,
                                                  nullptr, nullptr);
    bool ok = exposure.IsOk();
    if (ok)
        ok = ExposeWindowTitle(handler, window, IdOf(attributes) + ".title");
    if (ok)
    {
        // The defaults are the position from the markup; centring at the first showing comes later
        // and does not change them.
        const Core::C2DPoint at = window.GetPosition();
        exposure.Expose<CWindowPositionWrapper>("h_position", {"H Position", kParamTypeInteger, 0,
                                                               kWindowCoordinateMax, nullptr, "%.0f"},
                                                double(at.x), object, &WindowPositionOf, &SetWindowPositionOf,
                                                &WindowXOf, &SetWindowXOf, nullptr, nullptr, nullptr);
        exposure.Expose<CWindowPositionWrapper>("v_position", {"V Position", kParamTypeInteger, 0,
                                                               kWindowCoordinateMax, nullptr, "%.0f"},
                                                double(at.y), object, &WindowPositionOf, &SetWindowPositionOf,
                                                &WindowYOf, &SetWindowYOf, nullptr, nullptr, nullptr);
        ok = exposure.IsOk();
    }
    return ok;
}

void MakeWindowContentAttributes(Containers::CNamedAttributes& target, const IConstNamedAttributes& attributes)
{
    target = attributes;
    if (const char* id = NonEmptyWindowAttribute(attributes, "id"))
        target.SetValue("id", (std::string(id) + ".content").c_str());
    // The window has already applied its visibility, opacity and position. Left in place, an
    // opacity of 0.5 would be given to the window and again to its content.
    for (const char* name : {"display", "visible", "opacity", "h_position", "v_position"})
        target.RemoveValue(name);
    target.SetValue("mouse_sensitive", "true");
}

void RegisterWindowElements(CSkinUIElementsHandler& handler)
{
    static const SElementEntry kElements[] = {
        {"WIDGET", &OpenWidgetElement, SElementEntry::kGenericClose},
        {"WINDOW", &OpenWindowElementEntry, SElementEntry::kNoClose},
        {"ORVEL_WINDOW", &OpenSubSkinWindowElementEntry, SElementEntry::kNoClose},
    };
    RegisterElementTable(handler, kElements);
    // The table registers both window tags with kNoClose, so their close handlers are added here;
    // without a parser there is nothing to add them to.
    if (CSkinParser* parser = handler.GetParser())
        for (const char* name : {"WINDOW", "ORVEL_WINDOW"})
            parser->RegisterCloseElementHandler(name, new CWindowCloseCommand(handler));
}

// WINDOW is left out because its content is a plain container with no sub-skin to pre-parse.
void RegisterWindowPreParse(CSkinUIElementsHandler& handler)
{
    if (CSkinParser* parser = handler.GetParser())
        parser->RegisterOpenElementHandler("ORVEL_WINDOW", new CElementOpenCommand(handler, &PreParseSubSkinWindow));
}

}  // namespace Tarsk::AppEngine
