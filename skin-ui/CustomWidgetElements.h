#pragma once
// What turns a host's custom widget into a light widget of the skin and into a participant of the
// skin's model pre-parse and linking: the record of one registered factory with its element handlers,
// the light widget that owns the custom widget, and that widget's graphics, mouse and keyboard targets.

#include <cstdint>
#include <memory>

#include "SkinEngine/CustomActions.h"
#include "skin-ui/elements/CustomWidgetInterfaces.h"
#include "core/CharString.h"
#include "core/Command.h"
#include "core/Connect.h"
#include "core/Ownership.h"
#include "gui/InputTargets.h"
#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"

namespace Tarsk::GUI
{
class CLightWidgetLayoutCell;
}

namespace Tarsk::AppEngine
{

class CSkinModelFactory;

// Draws through the custom widget's graphics into the native context of the draw surface.
class CCustomWidgetGraphics : public Graphics::C2DGraphicsBase
{
public:
    explicit CCustomWidgetGraphics(ICustomWidget* widget) : m_widget(widget) {}

    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) override;
    bool IsTransparent() const override;
    // Tells the widget first, with negative sides raised to 0.
    void SetSize(const Core::C2DSize& size) override;

private:
    ICustomWidgetGraphics* Graphics() const { return m_widget ? m_widget->GetGraphics() : nullptr; }

    ICustomWidget* m_widget;  // not owned
};

// Events the custom widget handles end there; the others go to the parent target.
class CCustomWidgetMouseHandler : public GUI::CMouseTarget
{
public:
    CCustomWidgetMouseHandler(ICustomWidget* widget, GUI::IMouseTarget* parent)
        : GUI::CMouseTarget(parent), m_widget(widget)
    {
    }

    void OnLeftButtonDown(const GUI::IMouseEvent& event) override;
    void OnLeftButtonUp(const GUI::IMouseEvent& event) override;
    void OnLeftClick(const GUI::IMouseEvent& event) override;
    void OnLeftDoubleClick(const GUI::IMouseEvent& event) override;
    void OnRightButtonDown(const GUI::IMouseEvent& event) override;
    void OnRightButtonUp(const GUI::IMouseEvent& event) override;
    void OnRightClick(const GUI::IMouseEvent& event) override;
    void OnRightDoubleClick(const GUI::IMouseEvent& event) override;
    void OnMouseEnter(const GUI::IMouseEvent& event) override;
    void OnMouseMove(const GUI::IMouseEvent& event) override;
    void OnMouseHover(const GUI::IMouseEvent& event) override;
    void OnMouseLeave(const GUI::IEvent& event) override;
    void OnMouseDrag(const GUI::IMouseEvent& event) override;
    void OnMouseWheel(const GUI::IMouseWheelEvent& event) override;

private:
    ICustomWidgetMouseHandler* Handler() const { return m_widget ? m_widget->GetMouseHandler() : nullptr; }

    ICustomWidget* m_widget;  // not owned
};

class CCustomWidgetKeyboardHandler : public GUI::CKeyboardTarget
{
public:
    CCustomWidgetKeyboardHandler(ICustomWidget* widget, GUI::IKeyboardTarget* parent)
        : GUI::CKeyboardTarget(parent), m_widget(widget)
    {
    }

    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    // The widget's answer alone when it has a handler.
    bool WantsKey(const GUI::IKeyEvent& event) override;
    void OnFocusGained(const GUI::IEvent& event) override;
    void OnFocusLost(const GUI::IEvent& event) override;

private:
    ICustomWidgetKeyboardHandler* Handler() const { return m_widget ? m_widget->GetKeyboardHandler() : nullptr; }

    ICustomWidget* m_widget;  // not owned
};

// The light widget that owns and shows one custom widget (none allowed: it then shows nothing).
class CCustomWidgetWrapper : public GUI::CLightWidget, public virtual IAppGuiNotifier, public virtual Core::IDisconnect
{
public:
    explicit CCustomWidgetWrapper(ICustomWidget* widget);
    ~CCustomWidgetWrapper() override;

    CCustomWidgetWrapper(const CCustomWidgetWrapper&) = delete;
    CCustomWidgetWrapper& operator=(const CCustomWidgetWrapper&) = delete;

    ICustomWidget* GetCustomWidget() const { return m_widget.get(); }
    using GUI::CLightWidget::Invalidate;
    void Invalidate(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void Disconnect() override;

    Graphics::I2DGraphics* GetGraphics() override { return &m_graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_graphics; }
    GUI::IMouseTarget* GetMouseHandler() override { return &m_mouseHandler; }
    GUI::IKeyboardTarget* GetKeyboardHandler() override { return &m_keyboardHandler; }

    // The cell that places the wrapper in the skin's layout (not owned).
    void SetLayoutCell(GUI::CLightWidgetLayoutCell* cell) { m_cell = cell; }
    GUI::CLightWidgetLayoutCell* GetLayoutCell() const { return m_cell; }

private:
    std::unique_ptr<ICustomWidget> m_widget;
    CCustomWidgetGraphics m_graphics;
    CCustomWidgetMouseHandler m_mouseHandler;
    CCustomWidgetKeyboardHandler m_keyboardHandler;
    GUI::CLightWidgetLayoutCell* m_cell = nullptr;
};

// The skin model as the custom widget sees it while the model is linked: identifiers are looked up.
class CLinkGuiConnect : public CLinkAppModel, public virtual IAppGuiConnect
{
public:
    CLinkGuiConnect(CSkinModelFactory& factory, IAppGuiNotifier* notifier) : CLinkAppModel(factory), m_notifier(notifier)
    {
    }
    IAppGuiNotifier* GetGuiNotifier() override { return m_notifier; }

private:
    IAppGuiNotifier* m_notifier;  // not owned
};

// ... and during the model pre-parse: identifiers are only recorded as referenced.
class CPreProGuiConnect : public CPreProAppModel, public virtual IAppGuiConnect
{
public:
    CPreProGuiConnect(CSkinModelFactory& factory, IAppGuiNotifier* notifier)
        : CPreProAppModel(factory), m_notifier(notifier)
    {
    }
    IAppGuiNotifier* GetGuiNotifier() override { return m_notifier; }

private:
    IAppGuiNotifier* m_notifier;  // not owned
};

// Connects the custom widget once the model is built, with its messages going to the skin's log.
class CCustomWidgetConnect : public Core::TIReturnCommand<bool>
{
public:
    CCustomWidgetConnect(CSkinModelFactory& factory, CCustomWidgetWrapper* wrapper) : m_factory(factory), m_wrapper(wrapper)
    {
    }
    bool Execute() override;

private:
    CSkinModelFactory& m_factory;
    CCustomWidgetWrapper* m_wrapper;  // not owned
};

// One registered factory and the handlers of its element.
class CCustomWidgetParser : public virtual ICustomWidgetRecord
{
public:
    static constexpr const char* kTypeId = ICustomWidgetRecord::kRecordClassId;

    CCustomWidgetParser() = default;

    void Initialize(const char* name, const ICustomWidgetFactory* factory, bool owned,
                    CSkinUIElementsHandler& handler) override;
    const char* GetName() const override { return m_name.GetCString(); }
    void RegisterElementHandlers() override;
    void RegisterPreParseHandlers() override;

    bool OnOpen(const Containers::IConstNamedAttributes& attributes);
    bool OnPreParse(const Containers::IConstNamedAttributes& attributes);

private:
    Core::TOwnership<const ICustomWidgetFactory> m_factory;
    CSkinUIElementsHandler* m_handler = nullptr;  // not owned
    Core::CCharString m_name;
};

}  // namespace Tarsk::AppEngine
