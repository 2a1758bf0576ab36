#pragma once
// Windowless widgets: a tree of widgets that draw through graphics objects into the surface of the
// native widget that hosts them, and receive the input that host routes to them. The order of a
// widget's children is their z-order, first = bottom. User-interface thread only.

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Iterator.h"
#include "core/Ownership.h"
#include "datamodel/Value.h"
#include "gui/InputTargets.h"
#include "gui/WidgetInterfaces.h"

namespace Tarsk::Graphics
{
class CDIBBitmap;
class CImageGraphics;
}  // namespace Tarsk::Graphics

namespace Tarsk::GUI
{

class ILightWidget;

typedef Tarsk::Containers::I2WaysIterator<ILightWidget> ILightWidgetIterator;
typedef Tarsk::Core::TValue<IWidgetBase::EWidgetState, Tarsk::Core::CEventProvider> TWidgetStateValue;

// The three references a host keeps for its whole tree: the widget with the keyboard focus, the one
// holding the mouse capture and the one under the mouse.
class IInputManager
{
public:
    // Both answer the previous widget.
    virtual ILightWidget* SetFocus(ILightWidget* pWidget) = 0;
    virtual ILightWidget* GetFocus() = 0;
    virtual ILightWidget* SetCapture(ILightWidget* pWidget) = 0;
    virtual ILightWidget* GetCapture() = 0;
    virtual bool IsCapture(ILightWidget* pWidget) = 0;
    // Drops every reference to the widget, without notifications.
    virtual void Forget(ILightWidget* pWidget) = 0;
    virtual ~IInputManager() {}
};

class ILightWidget : public virtual IWidgetBase
{
public:
    // The native widget that draws the tree; asked through the parents. None when not attached.
    virtual IWidgetBase* GetHostWidget() = 0;
    virtual IInputManager* GetInputManager() = 0;
    // Makes the widget a root: it leaves its parent and keeps the host and the input manager.
    virtual void AttachToHost(IWidgetBase* pHost, IInputManager* pInputManager) = 0;
    virtual Tarsk::Core::IEventProvider& GetShownChangedEvent() = 0;
    virtual void NotifyShownChanged() = 0;
    virtual void NotifyPositionInHostChanged() = 0;
    virtual ILightWidget* GetParent() = 0;
    virtual void SetParent(ILightWidget* pParent, bool bOwned) = 0;
    // A widget that is already a child keeps its place; only its ownership changes.
    virtual void AddChild(ILightWidget* pChild, bool bOwned) = 0;
    // Answers whether the parent owned the child (ownership passes to the caller); false when not a child.
    virtual bool RemoveChild(ILightWidget* pChild) = 0;
    virtual void RemoveAllChildren() = 0;
    // Owned by the caller; first = bottom.
    virtual ILightWidgetIterator* CreateChildrenIterator() = 0;
    // The widget's own graphics, without its children.
    virtual Tarsk::Graphics::I2DGraphics* GetGraphics() = 0;
    virtual const Tarsk::Graphics::I2DGraphics* GetGraphics() const = 0;
    // Draws the widget and its children.
    virtual Tarsk::Graphics::I2DGraphics* GetRecursiveGraphics() = 0;
    virtual const Tarsk::Graphics::I2DGraphics* GetRecursiveGraphics() const = 0;
    // What the host calls with positions in the widget's own coordinates.
    virtual IKeyboardTarget* GetKeyboardTarget() = 0;
    virtual IMouseTarget* GetMouseTarget() = 0;
    virtual TWidgetStateValue& GetStateValue() = 0;
    // An off-screen cache of the subtree; switching it off frees the cache.
    virtual void SetBuffered(bool bBuffered) = 0;
    virtual bool IsBuffered() const = 0;
};

class CLightWidget : public virtual ILightWidget
{
public:
    // Draws a widget's subtree, directly or through a 32-bit cache.
    class CRecursiveGraphics : public virtual Tarsk::Graphics::I2DGraphics
    {
    public:
        explicit CRecursiveGraphics(CLightWidget* pWidget);
        ~CRecursiveGraphics() override;

        CRecursiveGraphics(const CRecursiveGraphics&) = delete;
        CRecursiveGraphics& operator=(const CRecursiveGraphics&) = delete;

        void Draw(Tarsk::Graphics::IDrawSurface& surface) override;
        bool HitTest(const Tarsk::Core::C2DPoint& point) override;
        bool SetOpacity(double opacity) override;
        Tarsk::Graphics::TRedrawEventProvider& GetRedrawEvent() const override { return m_RedrawEvent; }
        bool IsTransparent() const override;
        void SetSize(const Tarsk::Core::C2DSize& size) override;
        Tarsk::Core::C2DSize GetSize() const override;
        Tarsk::Core::IEventProvider& GetSizeChangedEvent() const override;

        void SetBuffered(bool bBuffered);
        bool IsBuffered() const { return m_bBuffered; }
        // The cache bitmap; none until a draw needed one.
        const Tarsk::Graphics::CDIBBitmap* GetCache() const { return m_pCache; }
        bool IsCacheDirty() const { return m_bCacheDirty; }

    private:
        void OnRedrawRequest(const Tarsk::Core::C2DRectangle& rect);
        void DrawDirect(Tarsk::Graphics::IDrawSurface& surface);

        CLightWidget* m_pWidget;  // not owned
        mutable Tarsk::Core::TArgEventProvider<const Tarsk::Core::C2DRectangle&> m_RedrawEvent;
        Tarsk::Core::TArgCommand<CRecursiveGraphics, const Tarsk::Core::C2DRectangle&> m_RedrawRequestCommand;
        bool m_bBuffered = false;
        Tarsk::Graphics::CDIBBitmap* m_pCache = nullptr;  // owned
        bool m_bCacheDirty = true;
    };

    // The widget's reactions to the mouse; positions are in the widget's coordinates.
    class CLightMouseTarget : public virtual IMouseTarget
    {
    public:
        explicit CLightMouseTarget(CLightWidget* pWidget) : m_pWidget(pWidget) {}

        void OnLeftButtonDown(const IMouseEvent& event) override;
        void OnLeftButtonUp(const IMouseEvent& event) override;
        void OnLeftClick(const IMouseEvent& event) override;
        void OnLeftDoubleClick(const IMouseEvent& event) override;
        void OnRightButtonDown(const IMouseEvent& event) override;
        void OnRightButtonUp(const IMouseEvent& event) override;
        void OnRightClick(const IMouseEvent& event) override;
        void OnRightDoubleClick(const IMouseEvent& event) override;
        void OnMouseEnter(const IMouseEvent& event) override;
        void OnMouseMove(const IMouseEvent& event) override;
        void OnMouseHover(const IMouseEvent& event) override;
        void OnMouseLeave(const IEvent& event) override;
        void OnMouseDrag(const IMouseEvent& event) override;
        void OnMouseWheel(const IMouseWheelEvent& event) override;

        bool m_bMouseOver = false;
        bool m_bFocusOnMouseOver = false;

    private:
        void ButtonDown(const IMouseEvent& event, bool bLeft);
        CLightWidget* m_pWidget;  // not owned
    };

    class CLightKeyboardTarget : public virtual IKeyboardTarget
    {
    public:
        explicit CLightKeyboardTarget(CLightWidget* pWidget) : m_pWidget(pWidget) {}

        void OnKeyDown(const IKeyEvent& event) override;
        void OnKeyUp(const IKeyEvent& event) override;
        void OnCharacter(const IKeyEvent& event) override;
        bool WantsKey(const IKeyEvent& event) override;
        void OnFocusGained(const IEvent& event) override;
        void OnFocusLost(const IEvent& event) override;

    private:
        CLightWidget* m_pWidget;  // not owned
    };

    // Makes no connection to the graphics: derived classes call ConnectGraphics last in their
    // constructors and DisconnectGraphics first in their tear-downs.
    CLightWidget();
    // Removes (and deletes the owned) children and leaves the parent.
    ~CLightWidget() override;

    CLightWidget(const CLightWidget&) = delete;
    CLightWidget& operator=(const CLightWidget&) = delete;

    // IObject
    bool IsEnabled() const override { return m_bEnabled; }
    Tarsk::Core::IEventProvider& GetEnabledChangedEvent() override { return m_EnabledChangedEvent; }
    void SetEnabled(bool bEnabled) override;
    void* GetNativeWindow() override;
    void SetVisible(bool bVisible) override;
    bool IsVisible() const override { return m_bVisible; }
    bool IsShown() override;
    Tarsk::Core::IEventProvider& GetVisibilityChangedEvent() override { return m_VisibilityChangedEvent; }
    void SetPosition(const Tarsk::Core::C2DPoint& position) override;
    void MoveBy(const Tarsk::Core::C2DVector& offset) override;
    Tarsk::Core::C2DPoint GetPosition() override { return m_Position; }
    void BringToFront() override;
    bool IsTransparent() override;
    void SetFocus(bool bFocus) override;
    bool HasFocus() override;
    Tarsk::Core::IEventProvider& GetFocusChangedEvent() override { return m_FocusChangedEvent; }
    void SetOpacity(float opacity) override;
    float GetOpacity() const override { return m_Opacity; }
    Tarsk::Core::IEventProvider& GetOpacityChangedEvent() override { return m_OpacityChangedEvent; }
    TInputEventProvider& GetInputEvent() override { return m_InputEvent; }

    // IWidgetBase
    void SetFocusOnMouseOver(bool bFocus) override;
    bool IsFocusOnMouseOver() const override { return m_MouseTarget.m_bFocusOnMouseOver; }
    bool IsMouseOver() const override { return m_MouseTarget.m_bMouseOver; }
    // The own graphics only, not the children.
    bool HitTest(const Tarsk::Core::C2DPoint& point) override;
    THoverPointEventProvider& GetHoverPointEvent() override { return m_HoverPointEvent; }
    Tarsk::Core::IEventProvider& GetMouseOverChangedEvent() override { return m_MouseOverChangedEvent; }
    void SetAcceptsMouse(bool bAccepts) override { m_bAcceptsMouse = bAccepts; }
    bool AcceptsMouse() const override { return m_bAcceptsMouse; }
    // Clipped to the parent and reduced by the opaque siblings above, then handed up to the host.
    void Invalidate(const Tarsk::Core::C2DRectangle& rect) override;
    void InvalidateAll() override;
    void SetCursor(const ICursor* pCursor) override;
    ICursor* GetCursor() const override { return m_pCursor; }
    Tarsk::Core::C2DPoint GetPositionInHost() override;
    Tarsk::Core::IEventProvider& GetPositionInHostChangedEvent() override { return m_PositionInHostChangedEvent; }

    // ILightWidget
    IWidgetBase* GetHostWidget() override;
    IInputManager* GetInputManager() override;
    void AttachToHost(IWidgetBase* pHost, IInputManager* pInputManager) override;
    Tarsk::Core::IEventProvider& GetShownChangedEvent() override { return m_ShownChangedEvent; }
    void NotifyShownChanged() override;
    void NotifyPositionInHostChanged() override;
    ILightWidget* GetParent() override { return m_pParent; }
    void SetParent(ILightWidget* pParent, bool bOwned) override;
    void AddChild(ILightWidget* pChild, bool bOwned) override;
    bool RemoveChild(ILightWidget* pChild) override;
    void RemoveAllChildren() override;
    ILightWidgetIterator* CreateChildrenIterator() override;
    Tarsk::Graphics::I2DGraphics* GetRecursiveGraphics() override { return &m_RecursiveGraphics; }
    const Tarsk::Graphics::I2DGraphics* GetRecursiveGraphics() const override { return &m_RecursiveGraphics; }
    IKeyboardTarget* GetKeyboardTarget() override { return &m_KeyboardTarget; }
    IMouseTarget* GetMouseTarget() override { return &m_MouseTarget; }
    TWidgetStateValue& GetStateValue() override { return m_State; }
    void SetBuffered(bool bBuffered) override { m_RecursiveGraphics.SetBuffered(bBuffered); }
    bool IsBuffered() const override { return m_RecursiveGraphics.IsBuffered(); }

    // I2DSize: the graphics' size. The widget itself never raises its size event; follow the graphics'.
    void SetSize(const Tarsk::Core::C2DSize& size) override;
    Tarsk::Core::C2DSize GetSize() const override;
    Tarsk::Core::IEventProvider& GetSizeChangedEvent() const override { return m_SizeChangedEvent; }

    // Without a host (0, 0); else the point of the widget in top-left screen coordinates.
    Tarsk::Core::C2DPoint ClientToScreen(const Tarsk::Core::C2DPoint& point);
    Tarsk::Core::IEventProvider& GetInvalidatedEvent() { return m_InvalidatedEvent; }
    Tarsk::Core::TArgEventProvider<const Tarsk::Core::C2DRectangle&>& GetRedrawRequestEvent()
    {
        return m_RedrawRequestEvent;
    }
    // Where the widget's own handling of input goes; the defaults ignore everything.
    virtual IKeyboardTarget* GetKeyboardHandler() { return &m_DefaultKeyboardHandler; }
    virtual IMouseTarget* GetMouseHandler() { return &m_DefaultMouseHandler; }

    bool HasChildren() const { return !m_Children.empty(); }
    const CRecursiveGraphics& GetRecursiveGraphicsObject() const { return m_RecursiveGraphics; }

protected:
    void ConnectGraphics();
    void DisconnectGraphics();
    void UpdateState();

private:
    typedef Tarsk::Core::TOwnership<ILightWidget> THolder;
    class CChildrenIterator;

    void OnInvalidateCommand(const Tarsk::Core::C2DRectangle& rect) { Invalidate(rect); }
    void OnGraphicsResized();
    // Drops the widget and everything below it from the input manager.
    void ForgetSubtree(IInputManager* pManager);
    static void ForgetTree(IInputManager* pManager, ILightWidget* pWidget);
    std::list<THolder>::iterator Find(ILightWidget* pChild);
    void AppendChild(ILightWidget* pChild, bool bOwned);
    void EraseChild(std::list<THolder>::iterator it, const ILightWidget* pChild);
    // Reduces rect by a sibling drawn above; all three in the parent's coordinates. Each widget looked at
    // takes one of budget; none is looked at once it is spent.
    static void Occlude(Tarsk::Core::C2DRectangle& rect, ILightWidget* pSibling, const Tarsk::Core::C2DRectangle& clip,
                        int32_t& budget);
    // How many widgets above an invalidated one (siblings and what they hold) are looked at, at each level,
    // to cut what it asks to repaint. The cut saves painting what is covered and must not cost more than that
    // painting: among thousands of siblings, every child's repaint would look at every one above it.
    static constexpr int32_t kOcclusionBudget = 8;

    std::list<THolder> m_Children;
    // Where each child stands in m_Children, kept once there are many children: a container of a
    // thousand widgets must not search its list whenever one of them moves, invalidates or goes.
    typedef std::unordered_map<const ILightWidget*, std::list<THolder>::iterator> TChildIndex;
    static constexpr size_t kIndexChildrenFrom = 16;
    std::unique_ptr<TChildIndex> m_pChildIndex;
    bool m_bVisible = true;
    bool m_bEnabled = true;
    bool m_bAcceptsMouse = true;
    Tarsk::Core::C2DPoint m_Position;
    float m_Opacity = 1.0f;
    TWidgetStateValue m_State;
    ICursor* m_pCursor = nullptr;  // owned
    ILightWidget* m_pParent = nullptr;
    IWidgetBase* m_pHost = nullptr;
    IInputManager* m_pInputManager = nullptr;

    Tarsk::Core::CEventProvider m_VisibilityChangedEvent;
    Tarsk::Core::CEventProvider m_EnabledChangedEvent;
    Tarsk::Core::CEventProvider m_PositionChangedEvent;
    Tarsk::Core::CEventProvider m_InvalidatedEvent;
    mutable Tarsk::Core::CEventProvider m_SizeChangedEvent;
    Tarsk::Core::CEventProvider m_MouseOverChangedEvent;
    Tarsk::Core::CEventProvider m_FocusChangedEvent;
    Tarsk::Core::CEventProvider m_OpacityChangedEvent;
    Tarsk::Core::CEventProvider m_PositionInHostChangedEvent;
    Tarsk::Core::CEventProvider m_ShownChangedEvent;
    Tarsk::Core::TArgEventProvider<const Tarsk::Core::C2DRectangle&> m_RedrawRequestEvent;
    THoverPointEventProvider m_HoverPointEvent;
    TInputEventProvider m_InputEvent;

    CKeyboardTarget m_DefaultKeyboardHandler;
    CMouseTarget m_DefaultMouseHandler;
    CLightMouseTarget m_MouseTarget;
    CLightKeyboardTarget m_KeyboardTarget;
    CRecursiveGraphics m_RecursiveGraphics;

    Tarsk::Core::TArgCommand<CLightWidget, const Tarsk::Core::C2DRectangle&> m_InvalidateCommand;
    Tarsk::Core::TCommand<CLightWidget> m_ResizeCommand;
    Tarsk::Core::C2DSize m_LastSize;
    bool m_bGraphicsConnected = false;

    friend class CRecursiveGraphics;
    friend class CLightMouseTarget;
    friend class CLightKeyboardTarget;
};

namespace LightWidgets
{

// Shows an image; hit only where the image is opaque enough.
class CBitmapLightWidget : public CLightWidget
{
public:
    CBitmapLightWidget();
    ~CBitmapLightWidget() override;

    Tarsk::Graphics::I2DGraphics* GetGraphics() override;
    const Tarsk::Graphics::I2DGraphics* GetGraphics() const override;
    Tarsk::Graphics::CImageGraphics& GetImageGraphics() { return *m_pImage; }

private:
    Tarsk::Graphics::CImageGraphics* m_pImage;  // owned
};

// Shows any graphics object, owned or borrowed.
class CGraphicsLightWidget : public CLightWidget
{
public:
    CGraphicsLightWidget(Tarsk::Graphics::I2DGraphics* pGraphics, bool bOwned);
    ~CGraphicsLightWidget() override;

    Tarsk::Graphics::I2DGraphics* GetGraphics() override { return m_Graphics.Get(); }
    const Tarsk::Graphics::I2DGraphics* GetGraphics() const override { return m_Graphics.Get(); }

private:
    Tarsk::Core::TOwnership<Tarsk::Graphics::I2DGraphics> m_Graphics;
};

}  // namespace LightWidgets
}  // namespace Tarsk::GUI
