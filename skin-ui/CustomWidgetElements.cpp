/*
 * Lets a host's custom widget take part in a skin as an ordinary light widget. While the skin is
 * parsed, the record's open handler asks the factory for a widget, wraps it, places it in the
 * layout and queues a command that connects it to the model at link time. From then on the
 * wrapper's graphics, mouse and keyboard targets ask the widget for its own handler on each call
 * and fall back to the light widget's behaviour where it has none. The model pre-parse takes a
 * shorter path, in which a temporary widget is connected and dropped.
 */
#include "skin-ui/CustomWidgetElements.h"

#include <algorithm>
#include <cstring>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "SkinEngine/SkinUI.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "gui/graphics/DrawSurface.h"
#include "gui/layout/LightWidgetLayoutCell.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;

// ---- graphics

void CCustomWidgetGraphics::Draw(Graphics::IDrawSurface& surface)
{
    // On this platform the native graphics context a custom widget draws with is the cairo context.
    if (ICustomWidgetGraphics* graphics = Graphics())
        graphics->Draw(surface.GetInterface(Graphics::IDrawSurface::kCairoContextId));
}

bool CCustomWidgetGraphics::HitTest(const Core::C2DPoint& point)
{
    ICustomWidgetGraphics* graphics = Graphics();
    return graphics && graphics->HitTest(point.x, point.y);
}

// Without graphics nothing is painted, so the answer is transparent.
bool CCustomWidgetGraphics::IsTransparent() const
{
    ICustomWidgetGraphics* graphics = Graphics();
    return !graphics || graphics->IsTransparent();
}

void CCustomWidgetGraphics::SetSize(const Core::C2DSize& size)
{
    if (ICustomWidgetGraphics* graphics = Graphics())
    {
        // Only the widget sees the raised sides; the base class is given the size as it came. A
        // size of -1 by 40 reaches the widget as 0 by 40.
        graphics->SetWidth(std::max(size.width, 0));
        graphics->SetHeight(std::max(size.height, 0));
    }
    Graphics::C2DGraphicsBase::SetSize(size);
}

// ---- mouse and keyboard

#define TARSK_CUSTOM_MOUSE_EVENT(Name, Event)                                                                         \
    void CCustomWidgetMouseHandler::Name(const Event& event)                                                          \
    {                                                                                                                  \
        ICustomWidgetMouseHandler* handler = Handler();                                                                \
        if (!handler || !handler->Name(event))                                                                         \
            GUI::CMouseTarget::Name(event);                                                                            \
    }

// Each expansion forwards to the widget's method of the same name. A false answer, or no handler,
// sends the event to the base class, which holds the parent target, so an event takes one route or
// both but is never dropped here.
TARSK_CUSTOM_MOUSE_EVENT(OnLeftButtonDown, GUI::IMouseEvent)
TARSK_CUSTOM_MOUSE_EVENT(OnLeftButtonUp, GUI::IMouseEvent)
TARSK_CUSTOM_MOUSE_EVENT(OnLeftClick, GUI::IMouseEvent)
TARSK_CUSTOM_MOUSE_EVENT(OnLeftDoubleClick, GUI::IMouseEvent)
TARSK_CUSTOM_MOUSE_EVENT(OnRightButtonDown, GUI::IMouseEvent)
TARSK_CUSTOM_MOUSE_EVENT(OnRightButtonUp, GUI::IMouseEvent)
TARSK_CUSTOM_MOUSE_EVENT(OnRightClick, GUI::IMouseEvent)
TARSK_CUSTOM_MOUSE_EVENT(OnRightDoubleClick, GUI::IMouseEvent)
TARSK_CUSTOM_MOUSE_EVENT(OnMouseEnter, GUI::IMouseEvent)
TARSK_CUSTOM_MOUSE_EVENT(OnMouseMove, GUI::IMouseEvent)
TARSK_CUSTOM_MOUSE_EVENT(OnMouseHover, GUI::IMouseEvent)
TARSK_CUSTOM_MOUSE_EVENT(OnMouseLeave, GUI::IEvent)
TARSK_CUSTOM_MOUSE_EVENT(OnMouseDrag, GUI::IMouseEvent)
TARSK_CUSTOM_MOUSE_EVENT(OnMouseWheel, GUI::IMouseWheelEvent)

#undef TARSK_CUSTOM_MOUSE_EVENT

void CCustomWidgetKeyboardHandler::OnKeyDown(const GUI::IKeyEvent& event)
{
    ICustomWidgetKeyboardHandler* handler = Handler();
    if (!handler || !handler->OnKeyDown(event))
        GUI::CKeyboardTarget::OnKeyDown(event);
}

void CCustomWidgetKeyboardHandler::OnKeyUp(const GUI::IKeyEvent& event)
{
    ICustomWidgetKeyboardHandler* handler = Handler();
    if (!handler || !handler->OnKeyUp(event))
        GUI::CKeyboardTarget::OnKeyUp(event);
}

bool CCustomWidgetKeyboardHandler::WantsKey(const GUI::IKeyEvent& event)
{
    // A false answer from the widget is final: the parent is asked only when there is no handler
    // at all.
    if (ICustomWidgetKeyboardHandler* handler = Handler())
        return handler->WantsKey(event);
    return GUI::CKeyboardTarget::WantsKey(event);
}

void CCustomWidgetKeyboardHandler::OnFocusGained(const GUI::IEvent& event)
{
    // Focus changes are told to both sides, unlike key events: the widget cannot consume them, and
    // the base class has to follow the focus in any case.
    if (ICustomWidgetKeyboardHandler* handler = Handler())
        handler->OnFocusGained(event);
    GUI::CKeyboardTarget::OnFocusGained(event);
}

void CCustomWidgetKeyboardHandler::OnFocusLost(const GUI::IEvent& event)
{
    if (ICustomWidgetKeyboardHandler* handler = Handler())
        handler->OnFocusLost(event);
    GUI::CKeyboardTarget::OnFocusLost(event);
}

// ---- wrapper

CCustomWidgetWrapper::CCustomWidgetWrapper(ICustomWidget* widget)
    : m_widget(widget),
      m_graphics(widget),
      m_mouseHandler(widget, CLightWidget::GetMouseHandler()),
      m_keyboardHandler(widget, CLightWidget::GetKeyboardHandler())
{
    // The parents of both input targets are fetched with the base class named explicitly. The
    // wrapper's own overrides return m_mouseHandler and m_keyboardHandler, which would make each
    // target its own parent and send unhandled events round in a circle.
    ConnectGraphics();
}

CCustomWidgetWrapper::~CCustomWidgetWrapper()
{
    // Done in the destructor's body because m_graphics is still alive here; it is destroyed before
    // the base class's destructor runs.
    DisconnectGraphics();
}

void CCustomWidgetWrapper::Invalidate(int32_t x, int32_t y, int32_t width, int32_t height)
{
    CLightWidget::Invalidate(Core::C2DRectangle(x, y, width, height));
}

void CCustomWidgetWrapper::Disconnect()
{
    if (m_widget)
        m_widget->Disconnect();
}

bool CCustomWidgetConnect::Execute()
{
    // A wrapper without a widget makes the command fail.
    ICustomWidget* widget = m_wrapper ? m_wrapper->GetCustomWidget() : nullptr;
    if (!widget)
        return false;
    CLinkGuiConnect connect(m_factory, m_wrapper);
    // The skin's log is lent for the length of Connect only, and the widget's previous log is put
    // back whatever the result.
    Core::IMessageLog* previous = widget->SetMessageLog(m_factory.GetMessageLog());
    const bool ok = widget->Connect(connect);
    widget->SetMessageLog(previous);
    return ok;
}

// ---- record

namespace
{
using CRecordOpen = Core::TArgReturnCommand<CCustomWidgetParser, bool, const IConstNamedAttributes&>;
using CHandlerClose = Core::TReturnCommand<CSkinUIElementsHandler, bool>;
}  // namespace

void CCustomWidgetParser::Initialize(const char* name, const ICustomWidgetFactory* factory, bool owned,
                                     CSkinUIElementsHandler& handler)
{
    m_name = name ? name : "";
    m_factory.Set(factory, owned);
    m_handler = &handler;
}

void CCustomWidgetParser::RegisterElementHandlers()
{
    CSkinParser* parser = m_handler ? m_handler->GetParser() : nullptr;
    if (!parser || m_name.IsEmpty())
        return;
    // Opening is handled by this record, which knows the factory; closing needs nothing from it
    // and goes to the shared handler.
    parser->RegisterOpenElementHandler(m_name.GetCString(), new CRecordOpen(this, &CCustomWidgetParser::OnOpen));
    parser->RegisterCloseElementHandler(m_name.GetCString(),
                                        new CHandlerClose(m_handler, &CSkinUIElementsHandler::CloseElement));
}

void CCustomWidgetParser::RegisterPreParseHandlers()
{
    CSkinParser* parser = m_handler ? m_handler->GetParser() : nullptr;
    if (!parser || m_name.IsEmpty())
        return;
    // No close handler is needed here, because OnPreParse pushes nothing that would have to be
    // popped.
    parser->RegisterOpenElementHandler(m_name.GetCString(), new CRecordOpen(this, &CCustomWidgetParser::OnPreParse));
}

bool CCustomWidgetParser::OnOpen(const IConstNamedAttributes& attributes)
{
    const ICustomWidgetFactory* factory = m_factory.Get();
    ICustomWidget* widget = factory ? factory->CreateWidget(attributes) : nullptr;
    // Leaving before the text style is pushed keeps the handler's stack as it was.
    if (!widget)
        return false;
    // From here on the element is open: the generic close handler pops what is pushed now.
    bool ok = m_handler->PushTextStyle(attributes);
    // The wrapper owns the widget from here on, so the later uses of the plain widget pointer hold
    // only as long as the wrapper lives.
    auto* wrapper = new CCustomWidgetWrapper(widget);
    CSkinModelFactory& builder = m_handler->GetModelBuilder();
    // The command runs after parsing and keeps a plain pointer to the wrapper, which must still
    // exist then.
    builder.AddLinkCommand(new CCustomWidgetConnect(builder, wrapper));

    // Here -1 means that no size is given. With width 100 in the element, no height, and graphics
    // of 64 by -1, the width stays 100 and the height stays -1: the size becomes 100 by 0, the
    // height is passed on as open, and applySize is true. With no attributes and graphics of 64 by
    // 32, applySize is false and the graphics are set to 64 by 32 at once.
    int32_t width = Containers::GetIntAttribute(attributes, "width", -1);
    int32_t height = Containers::GetIntAttribute(attributes, "height", -1);
    ICustomWidgetGraphics* graphics = widget->GetGraphics();
    const int32_t graphicsWidth = graphics ? graphics->GetWidth() : 0;
    const int32_t graphicsHeight = graphics ? graphics->GetHeight() : 0;
    // The layout imposes its size on a widget whose graphics have no fixed side, or when the element
    // gives one; otherwise the cell takes the widget's own size.
    const bool applySize = graphicsWidth == -1 || graphicsHeight == -1 || width != -1 || height != -1;
    if (width == -1)
        width = graphicsWidth;
    if (height == -1)
        height = graphicsHeight;
    const Core::C2DSize size(std::max(width, 0), std::max(height, 0));
    if (!applySize)
        wrapper->GetGraphics()->SetSize(size);

    // The host (or its adapter) and the skin data release the wrapper.
    ok = m_handler->CreateLightWidget(wrapper, attributes, widget->GetMouseHandler() != nullptr, size, width == -1,
                                      height == -1, applySize, true) &&
         ok;
    // Looked up after CreateLightWidget, since the wrapper has no cell before it. The comparison
    // keeps out a cell that belongs to another widget, for instance when the placing failed.
    auto* cell = dynamic_cast<GUI::CLightWidgetLayoutCell*>(m_handler->GetCurrentLayoutParent());
    wrapper->SetLayoutCell(cell && cell->GetWidget() == wrapper ? cell : nullptr);
    if (ISkinModel* model = builder.GetTargetModel())
        model->AddDisconnectable(wrapper, 0);
    // A failed text style does not stop the widget from being built; it only turns the answer to
    // false.
    return ok;
}

bool CCustomWidgetParser::OnPreParse(const IConstNamedAttributes& attributes)
{
    const ICustomWidgetFactory* factory = m_factory.Get();
    ICustomWidget* widget = factory ? factory->CreateWidget(attributes) : nullptr;
    if (!widget)
        return false;
    // The wrapper lives on the stack and deletes the widget on return, so the widget must be
    // disconnected before that. Its log is taken away meanwhile, and the result of Connect is
    // ignored: only the identifiers it refers to matter in this pass.
    CCustomWidgetWrapper wrapper(widget);
    CPreProGuiConnect connect(m_handler->GetModelBuilder(), &wrapper);
    Core::IMessageLog* previous = widget->SetMessageLog(nullptr);
    widget->Connect(connect);
    widget->Disconnect();
    widget->SetMessageLog(previous);
    return true;
}

}  // namespace Tarsk::AppEngine
