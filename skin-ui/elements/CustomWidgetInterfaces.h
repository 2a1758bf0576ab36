#pragma once
// Widget elements of a host's own: the host registers a factory under an element name, and every element
// of that name creates one of its widgets, shown as a light widget of the skin. The widget draws into the
// native graphics context (the cairo context on this platform), takes mouse and keyboard events and finds
// the skin model's objects by identifier.

#include <cstdint>

#include "SkinEngine/CustomActionFactory.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"
#include "gui/InputEvents.h"

namespace Tarsk::AppEngine
{

class CSkinUIElementsHandler;

// Asks the light widget that shows a custom widget for a redraw of a rectangle, in its own coordinates.
class IAppGuiNotifier
{
public:
    virtual void Invalidate(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual ~IAppGuiNotifier() {}
};

// The skin model as a custom widget sees it, and the widget that shows it.
class IAppGuiConnect : public virtual IAppModelConnect
{
public:
    virtual IAppGuiNotifier* GetGuiNotifier() = 0;
};

class ICustomWidgetGraphics
{
public:
    // -1: not fixed.
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual void SetWidth(int32_t width) = 0;
    virtual void SetHeight(int32_t height) = 0;
    // The native graphics context: a cairo_t* here.
    virtual void Draw(void* nativeContext) = 0;
    virtual bool IsTransparent() = 0;
    virtual bool HitTest(int32_t x, int32_t y) = 0;
    virtual ~ICustomWidgetGraphics() {}
};

// Each answers true when it handled the event.
class ICustomWidgetMouseHandler
{
public:
    virtual bool OnLeftButtonDown(const GUI::IMouseEvent& event) = 0;
    virtual bool OnLeftButtonUp(const GUI::IMouseEvent& event) = 0;
    virtual bool OnLeftClick(const GUI::IMouseEvent& event) = 0;
    virtual bool OnLeftDoubleClick(const GUI::IMouseEvent& event) = 0;
    virtual bool OnRightButtonDown(const GUI::IMouseEvent& event) = 0;
    virtual bool OnRightButtonUp(const GUI::IMouseEvent& event) = 0;
    virtual bool OnRightClick(const GUI::IMouseEvent& event) = 0;
    virtual bool OnRightDoubleClick(const GUI::IMouseEvent& event) = 0;
    virtual bool OnMouseEnter(const GUI::IMouseEvent& event) = 0;
    virtual bool OnMouseMove(const GUI::IMouseEvent& event) = 0;
    virtual bool OnMouseHover(const GUI::IMouseEvent& event) = 0;
    virtual bool OnMouseLeave(const GUI::IEvent& event) = 0;
    virtual bool OnMouseDrag(const GUI::IMouseEvent& event) = 0;
    virtual bool OnMouseWheel(const GUI::IMouseWheelEvent& event) = 0;
    virtual ~ICustomWidgetMouseHandler() {}
};

class ICustomWidgetKeyboardHandler
{
public:
    virtual bool WantsKey(const GUI::IKeyEvent& event) = 0;
    virtual bool OnKeyDown(const GUI::IKeyEvent& event) = 0;
    virtual bool OnKeyUp(const GUI::IKeyEvent& event) = 0;
    virtual void OnFocusGained(const GUI::IEvent& event) = 0;
    virtual void OnFocusLost(const GUI::IEvent& event) = 0;
    virtual ~ICustomWidgetKeyboardHandler() {}
};

class ICustomWidget
{
public:
    // Answers the previous log.
    virtual Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) = 0;
    // Finds what the widget shows; false when it cannot work.
    virtual bool Connect(IAppGuiConnect& connect) = 0;
    virtual void Disconnect() = 0;
    // Each none when the widget lacks that part.
    virtual ICustomWidgetGraphics* GetGraphics() = 0;
    virtual ICustomWidgetKeyboardHandler* GetKeyboardHandler() = 0;
    virtual ICustomWidgetMouseHandler* GetMouseHandler() = 0;
    virtual ~ICustomWidget() {}
};

class ICustomWidgetFactory
{
public:
    // A new widget from the element's attributes, owned by the caller; none when it cannot make one.
    virtual ICustomWidget* CreateWidget(const Containers::IConstNamedAttributes& attributes) const = 0;
    virtual ~ICustomWidgetFactory() {}
};

// One registered factory and the handlers of its element, created by the element handler through the
// core's object factory (the class lives in the skin-widget library).
class ICustomWidgetRecord
{
public:
    static constexpr const char* kTypeId = "{9D3A61E4-2B7C-4F08-B5D9-71E0C4A8F6B2}";
    static constexpr const char* kTypeName = "ICustomWidgetRecord";
    // The record class registered under this id.
    static constexpr const char* kRecordClassId = "{E47B0C95-6A13-4D2E-8F7C-3B95A1D0E684}";

    virtual void Initialize(const char* name, const ICustomWidgetFactory* factory, bool owned,
                            CSkinUIElementsHandler& handler) = 0;
    virtual const char* GetName() const = 0;
    // The element's open handler and the generic close handler, on the handler's parser.
    virtual void RegisterElementHandlers() = 0;
    // The element's handler of the model pre-parse.
    virtual void RegisterPreParseHandlers() = 0;
    virtual ~ICustomWidgetRecord() {}
};

}  // namespace Tarsk::AppEngine
