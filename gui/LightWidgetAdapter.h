#pragma once
// The native widget that hosts a tree of light widgets: one view that paints the root's subtree through
// an off-screen bitmap and routes mouse and keyboard input to the light widget under the pointer, to the
// one holding the mouse capture or to the one holding the keyboard focus.

#include <functional>

#include "core/Command.h"
#include "core/Ownership.h"
#include "gui/LightWidget.h"
#include "gui/Widget.h"

namespace Tarsk::GUI
{

class CLightWidgetAdapter : public CWidget, public CWidgetEventsTarget
{
public:
    class CMouseTarget;

    // Focus, capture and mouse-over of the whole tree.
    class CInputManager : public virtual IInputManager
    {
    public:
        CInputManager(CLightWidgetAdapter* pHost, CMouseTarget* pMouseTarget)
            : m_pHost(pHost), m_pMouseTarget(pMouseTarget)
        {
        }

        ILightWidget* SetFocus(ILightWidget* pWidget) override;
        ILightWidget* GetFocus() override { return m_pFocus; }
        ILightWidget* SetCapture(ILightWidget* pWidget) override;
        ILightWidget* GetCapture() override { return m_pCapture; }
        bool IsCapture(ILightWidget* pWidget) override { return pWidget == m_pCapture; }
        void Forget(ILightWidget* pWidget) override;

        // Takes the focused widget out without telling anyone.
        ILightWidget* TakeFocus();

    private:
        ILightWidget* m_pFocus = nullptr;    // not owned
        ILightWidget* m_pCapture = nullptr;  // not owned
        CLightWidgetAdapter* m_pHost;        // not owned
        CMouseTarget* m_pMouseTarget;        // not owned
    };

    class CMouseTarget : public virtual IMouseTarget
    {
    public:
        CMouseTarget(ILightWidget* pRoot, CInputManager* pManager) : m_pRoot(pRoot), m_pManager(pManager) {}

        void OnLeftButtonDown(const IMouseEvent& event) override;
        void OnLeftButtonUp(const IMouseEvent& event) override;
        void OnLeftClick(const IMouseEvent&) override {}
        void OnLeftDoubleClick(const IMouseEvent& event) override;
        void OnRightButtonDown(const IMouseEvent& event) override;
        void OnRightButtonUp(const IMouseEvent& event) override;
        void OnRightClick(const IMouseEvent&) override {}
        void OnRightDoubleClick(const IMouseEvent& event) override;
        void OnMouseEnter(const IMouseEvent& event) override;
        void OnMouseMove(const IMouseEvent& event) override;
        void OnMouseHover(const IMouseEvent& event) override;
        void OnMouseLeave(const IEvent& event) override;
        void OnMouseDrag(const IMouseEvent& event) override;
        void OnMouseWheel(const IMouseWheelEvent& event) override;

        ILightWidget* m_pRoot;               // not owned
        ILightWidget* m_pMouseOver = nullptr;  // not owned
        CInputManager* m_pManager;           // not owned
        std::function<bool(ILightWidget&)> m_ContextClickHandler;
        // A right press that the context-click handler took: its release is not the widget's either.
        bool m_bRightPressTaken = false;

    private:
        void ButtonDown(const IMouseEvent& event, bool bLeft);
        void ButtonUp(const IMouseEvent& event, bool bLeft);
    };

    class CKeyboardTarget : public virtual IKeyboardTarget
    {
    public:
        explicit CKeyboardTarget(CInputManager* pManager) : m_pManager(pManager) {}

        void OnKeyDown(const IKeyEvent& event) override;
        void OnKeyUp(const IKeyEvent& event) override;
        void OnCharacter(const IKeyEvent& event) override;
        bool WantsKey(const IKeyEvent& event) override;
        void OnFocusGained(const IEvent& event) override;
        void OnFocusLost(const IEvent& event) override;

    private:
        CInputManager* m_pManager;  // not owned
    };

    // Attaches the root and follows its graphics' size and its enabled state.
    CLightWidgetAdapter(ILightWidget* pRoot, bool bOwned);
    // Detaches the root (deleted when owned), then the native tear-down.
    ~CLightWidgetAdapter() override;

    bool Create(IWidget* pParent) override;
    void SetAcceptsMouse(bool bAccepts) override;
    // Goes to the root light widget.
    void SetCursor(const ICursor* pCursor) override;
    // The cursor of the light widget under the mouse; none without one.
    ICursor* GetCursor() const override;
    // True exactly where a light widget would take the mouse, so clicks elsewhere reach the views below.
    bool ContainsPoint(const Tarsk::Core::C2DPoint& point) override;
    Tarsk::Graphics::I2DGraphics* GetGraphics() override;
    IWidgetEventsTarget* GetEventsTarget() override { return this; }
    IMouseTarget* GetMouseTarget() override { return &m_LightMouseTarget; }
    IKeyboardTarget* GetKeyboardTarget() override { return &m_LightKeyboardTarget; }
    ILightWidget* GetRootLightWidget() { return m_Root.Get(); }
    CInputManager& GetInputManager() { return m_InputManager; }
    ILightWidget* GetMouseOverWidget() const { return m_LightMouseTarget.m_pMouseOver; }
    // Asked with the light widget under the pointer before a right press reaches it; when it answers true,
    // it has dealt with the press (opened a menu of its own, say), and neither the press nor its release
    // goes to the widget. Empty: every right press goes to the widget.
    void SetContextClickHandler(std::function<bool(ILightWidget&)> handler)
    {
        m_LightMouseTarget.m_ContextClickHandler = std::move(handler);
    }

    void OnSize(const ISizeEvent& event) override;
    void OnEnable(const IEnableEvent& event) override;
    void OnClose(const IEvent& event) override;

    // Drops focus and mouse-over, then removes every child of the root.
    void Clear();

    // The light widget that takes the mouse at a point in host coordinates; none when none does.
    static ILightWidget* FindWidget(ILightWidget* pRoot, const Tarsk::Core::C2DPoint& point);

private:
    void DropFocusAndMouseOver();
    void OnRootSizeChanged();
    void OnRootEnabledChanged();

    Tarsk::Core::TOwnership<ILightWidget> m_Root;
    CInputManager m_InputManager;
    CMouseTarget m_LightMouseTarget;
    CKeyboardTarget m_LightKeyboardTarget;
    Tarsk::Core::TCommand<CLightWidgetAdapter> m_SizeFollowCommand;
    Tarsk::Core::TCommand<CLightWidgetAdapter> m_EnableFollowCommand;
};

}  // namespace Tarsk::GUI
