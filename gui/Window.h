#pragma once
// Top-level windows of the toolkit. IWindow is what every window offers (skin windows, dialogs, the
// plug-in's own windows); CWindowRoot keeps a window's state in fields so that it can be configured
// before its native window exists; CWindowBase joins it to a native window (its notifications,
// modality, owner window, keys nobody took); CWindow adds the creation operations, the Escape key
// and the events target; CGenericWindow is created from window-style flags. A modal window never holds
// its caller: it is shown and served by the loop's passes, and its owner takes no input meanwhile (see
// Completion.h). User-interface thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "core/CharString.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Ownership.h"
#include "gui/Completion.h"
#include "gui/DefaultButtonManager.h"
#include "gui/InputTargets.h"
#include "gui/WidgetInterfaces.h"

namespace Tarsk::GUI
{

class CX11Class;
class COSXThreadInvoker;
class COSXTimerProvider;
struct SWindowBaseNative;

class IWindow : public virtual IObject, public virtual ISystemObject
{
public:
    // The native window; none before creation and after closing.
    virtual void* GetNativeHandle() const = 0;
    virtual void SetTopMost() = 0;
    // Fired when the user's close request has closed the window.
    virtual Tarsk::Core::IEventProvider& GetCloseRequestedEvent() = 0;
    // Fired when the window moved or was resized.
    virtual Tarsk::Core::IEventProvider& GetFrameChangedEvent() = 0;
    virtual void SetTitle(const char* title) = 0;
    virtual const char* GetTitle() = 0;
    virtual IWidget* GetContentWidget() = 0;
    virtual void SetContentWidget(IWidget* pWidget, bool bOwned) = 0;
    virtual CDefaultButtonManager& GetDefaultButtonManager() = 0;
    virtual void SetCloseOnEscape(bool bClose) = 0;
    virtual void SetOwnerWindow(void* pOwnerWindow) = 0;
    // Shows the window as a modal dialog and returns at once: until EndModal, or until the window closes or
    // goes, the window it belongs to takes no input and the keyboard is this window's.
    virtual void BeginModal() = 0;
    virtual void EndModal() = 0;
    // Modal while shown (BeginModal now, or once the window is created), or not.
    virtual void SetModal(bool bModal) = 0;
};

class ICreatableWindow : public virtual IWindow, public virtual IChildCreate
{
};

class CWindowRoot : public virtual IWindow, public virtual IWindowProc
{
public:
    CWindowRoot();
    // Unregisters the default buttons, fires the deleted event and deletes an owned content widget.
    ~CWindowRoot() override;

    CWindowRoot(const CWindowRoot&) = delete;
    CWindowRoot& operator=(const CWindowRoot&) = delete;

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
    Tarsk::Core::C2DPoint GetPosition() override;
    void BringToFront() override;
    bool IsTransparent() override;
    void SetFocus(bool bFocus) override;
    bool HasFocus() override;
    Tarsk::Core::IEventProvider& GetFocusChangedEvent() override { return m_FocusChangedEvent; }
    void SetOpacity(float opacity) override;
    float GetOpacity() const override { return m_Opacity; }
    Tarsk::Core::IEventProvider& GetOpacityChangedEvent() override { return m_OpacityChangedEvent; }
    TInputEventProvider& GetInputEvent() override { return m_NativeEvent; }

    // IWindow
    void* GetNativeHandle() const override { return m_pNativeWindow; }
    void SetTopMost() override;
    Tarsk::Core::IEventProvider& GetCloseRequestedEvent() override { return m_CloseRequestedEvent; }
    Tarsk::Core::IEventProvider& GetFrameChangedEvent() override { return m_FrameChangedEvent; }
    void SetTitle(const char* title) override;
    const char* GetTitle() override;
    CDefaultButtonManager& GetDefaultButtonManager() override { return m_DefaultButtonManager; }
    void SetCloseOnEscape(bool bClose) override { m_bCloseOnEscape = bClose; }
    // Return (or Enter) that no control took closes a window without a default button, as its one answer.
    void SetCloseOnReturn(bool bClose) { m_bCloseOnReturn = bClose; }

    // I2DSize and ISystemObject
    void SetSize(const Tarsk::Core::C2DSize& size) override;
    // The frame size; (0, 0) without a window.
    Tarsk::Core::C2DSize GetSize() const override;
    Tarsk::Core::IEventProvider& GetSizeChangedEvent() const override { return m_SizeChangedEvent; }
    void SetHideOnClose(bool bHide) { m_bHideOnClose = bHide; }
    virtual void Destroy();
    void DestroyNative() override { Destroy(); }
    Tarsk::Core::IEventProvider& GetClosedEvent() { return m_ClosedEvent; }
    Tarsk::Core::IEventProvider& GetNativeDestroyedEvent() override { return m_ClosedEvent; }
    bool IsCreated() const override { return m_pNativeWindow != nullptr; }
    Tarsk::Core::C2DSize GetClientSize() override;
    Tarsk::Core::C2DRectangle GetClientRect() override;
    Tarsk::Core::IEventProvider& GetDeletedEvent() { return m_DeletedEvent; }

    bool IsCloseOnEscape() const { return m_bCloseOnEscape; }
    bool IsHideOnClose() const { return m_bHideOnClose; }

protected:
    // Sizes the window so that its content area has the content widget's size.
    void OnContentSizeChanged();
    // A borrowed content widget that goes first is forgotten, never touched again.
    void OnContentDeleted();
    void WatchContentDeletion(IWidget* pWidget, bool bWatch);

    void* m_pNativeWindow = nullptr;
    Tarsk::Core::CEventProvider m_DeletedEvent;
    Tarsk::Core::CEventProvider m_ClosedEvent;
    mutable Tarsk::Core::CEventProvider m_SizeChangedEvent;
    Tarsk::Core::CEventProvider m_FocusChangedEvent;
    Tarsk::Core::CEventProvider m_OpacityChangedEvent;
    Tarsk::Core::CEventProvider m_EnabledChangedEvent;
    Tarsk::Core::CEventProvider m_VisibilityChangedEvent;
    Tarsk::Core::CEventProvider m_CloseRequestedEvent;
    Tarsk::Core::CEventProvider m_FrameChangedEvent;
    TInputEventProvider m_NativeEvent;
    Tarsk::Core::CCharString m_Title;
    bool m_bEnabled = true;
    mutable Tarsk::Core::C2DSize m_Size;
    bool m_bVisible = true;
    Tarsk::Core::C2DPoint m_Position;
    float m_Opacity = 1.0f;
    Tarsk::Core::TOwnership<IWidget> m_ContentWidget;
    Tarsk::Core::TCommand<CWindowRoot> m_ContentSizeListener;
    Tarsk::Core::TCommand<CWindowRoot> m_ContentDeletedListener;
    CDefaultButtonManager m_DefaultButtonManager;
    bool m_bCloseOnEscape = false;
    bool m_bCloseOnReturn = false;
    bool m_bCloseRequested = false;
    bool m_bHideOnClose = false;
};

class CWindowBase : public CWindowRoot, public virtual IModalPiece
{
public:
    CWindowBase();
    // Ends a modal run, detaches from the native window and closes it.
    ~CWindowBase() override;

    Tarsk::System::ITimerProvider* GetTimerProvider() override;
    Tarsk::System::IThreadInvoker* GetThreadInvoker() override;

    // The window class for the superclass and the class name, with the methods that call back here.
    virtual CX11Class* CreateNativeClass(CX11Class* pSuperclass, const char* className);
    virtual void StartObserving();
    virtual void StopObserving();
    virtual void OnNativeClosed(INativeEvent& nativeEvent);
    virtual void OnNativeKey(INativeEvent& nativeEvent);
    void DefaultProc(INativeEvent& nativeEvent) override;
    virtual void OnNativeDetach(INativeEvent& nativeEvent);
    // A key no view took (the event carries the X event).
    virtual void OnKey(INativeEvent& nativeEvent);
    virtual void OnResized() {}
    virtual void OnMoved() {}
    virtual void OnAcceptsFirstResponder(INativeEvent& nativeEvent);
    virtual void OnCanBecomeKeyWindow(INativeEvent& nativeEvent);
    virtual void OnWillClose() {}
    // The open notification of a new window; false closes it again.
    virtual bool NotifyOpen(const IWindowCreateEvent& event);
    void AttachToCurrentThread();
    // Ties the window to an owner: as child it moves with it; otherwise it closes when the owner closes.
    virtual void SetParentWindow(void* pOwnerWindow, bool bAsChild);
    virtual void* GetParentWindow();

    IWidget* GetContentWidget() override;
    void SetContentWidget(IWidget* pWidget, bool bOwned) override;
    void SetOwnerWindow(void* pOwnerWindow) override { SetParentWindow(pOwnerWindow, false); }
    void BeginModal() override;
    void EndModal() override;
    void SetModal(bool bModal) override;
    void Destroy() override;
    // Closed without an answer because what the window belongs to went: closes it. Dialogs that answer
    // through a completion let go of it first.
    void Dismiss() override { Destroy(); }
    // Before creation: a view of the window the dialog belongs to (the editor it is opened from), when its
    // owner window is none of ours.
    void SetHolderView(void* pView) { m_pHolderView = pView; }
    // Before creation: the window manager sees a dialog (with its modal state while modal).
    void SetDialogType(bool bDialog) { m_bDialogType = bDialog; }

    // The top-level view that fills the window and holds the content widget's view; none without a window.
    void* GetContentView() const;
    bool IsModalRunning() const { return m_bModalRunning; }
    CX11Class* GetNativeSuperclass() const { return m_pNativeSuperclass; }
    // Centres the window over what it belongs to (its owner, else the editor it was opened from; the screen
    // without either), and again at its size when it maps and when its content gets its size.
    void Center();
    // Centres the window in the screen's work area (GUIUtils::GetScreenWorkArea) at its size now, whatever
    // it belongs to; it is not centred again later, so a window the user moved stays where the user put it.
    void CenterOnScreen();

    // Style bits of CreateWindow.
    enum : uint32_t
    {
        kStyleTitled = 1,
        kStyleClosable = 2,
        kStyleMiniaturizable = 4,
        kStyleResizable = 8,
        kStyleUtility = 0x10,
    };
    // Title-bar buttons that can be hidden or disabled after creation.
    enum EWindowButton : int32_t
    {
        kButtonClose = 0,
        kButtonMiniaturize = 1,
        kButtonZoom = 2,
    };
    // Takes the button's function away from the window (the window manager hides or greys it).
    void RemoveWindowButton(EWindowButton button);

protected:
    // Creation with a native superclass (window or panel class) and the style bits above.
    bool CreateWindow(void* pOwnerWindow, CX11Class* pSuperclass, const char* baseName, uint32_t styleMask);
    // A modal run ended (EndModal, the window closed or went); nothing by default.
    virtual void OnModalEnded() {}
    // For dialogs that answer through a completion: closes the window and runs deliver from a later pass of
    // the loop, inside the gesture carried from the chain that showed the dialog when the user answered.
    // deliver must not reach this window: it may be gone by then.
    void CloseAndDeliver(std::function<void()> deliver, bool byUser);
    // The window whose input the modal window holds.
    unsigned long FindHolderWindow();
    // What the user's close request does: false keeps the window (hide on close).
    bool HandleCloseRequest(INativeEvent& nativeEvent);
    void HandleWillClose();

    CX11Class* m_pNativeSuperclass = nullptr;
    std::unique_ptr<COSXTimerProvider> m_pTimerProvider;
    std::unique_ptr<COSXThreadInvoker> m_pThreadInvoker;
    bool m_bContentListenerInstalled = false;
    void* m_pObservedOwner = nullptr;
    bool m_bModalRunning = false;
    bool m_bModalRequested = false;
    bool m_bObserving = false;
    bool m_bDialogType = false;
    void* m_pHolderView = nullptr;
    // While the window closes (Destroy, or its native close).
    bool m_bClosing = false;
    class CClosing
    {
    public:
        explicit CClosing(CWindowBase& window) : m_pAlive(window.m_pAlive), m_Window(window), m_bWas(window.m_bClosing)
        {
            window.m_bClosing = true;
        }
        ~CClosing()
        {
            if (*m_pAlive)
                m_Window.m_bClosing = m_bWas;
        }

    private:
        std::shared_ptr<bool> m_pAlive;
        CWindowBase& m_Window;
        bool m_bWas;
    };
    // Taken when the modal run begins: the chain that showed the window.
    CCarriedGesture m_CarriedGesture;
    uint32_t m_StyleMask = 0;
    uint32_t m_RemovedButtons = 0;  // bits 1 << EWindowButton
    // Lets deferred requests and nested loops notice that the window object went away.
    std::shared_ptr<bool> m_pAlive;

private:
    friend struct SWindowBaseNative;
    void ApplyStyle();
    // The window's size with the size its content asked for, what centring places.
    Tarsk::Core::C2DSize AskedFrameSize();
};

class CWindow : public CWindowBase, public virtual ICreatableWindow
{
public:
    CWindow();
    ~CWindow() override;

    // IChildCreate
    bool CreateInLightWidget(ILightWidget* pParent) override;
    bool Create(IWidget* pParent) override;
    bool CreateInWindow(IWindow* pParent) override;
    // Creation over an owner window; what kind of window is the subclass's choice.
    virtual bool CreateInNativeWindow(void* pOwnerWindow) = 0;
    virtual IWidgetEventsTarget* GetEventsTarget() { return &m_EventsHandler; }
    virtual IKeyboardTarget* GetKeyboardTarget() { return &m_KeyboardTarget; }

    // Window-style flags of skin WINDOW elements.
    enum : uint32_t
    {
        kFlagClose = 0x1,
        kFlagMinimize = 0x2,
        kFlagMaximize = 0x4,
        kFlagBorderless = 0x8,
        kFlagSysMenu = 0x10,
        kFlagTitleBar = 0x20,
        kFlagFloating = 0x40,
        kFlagResize = 0x80,
    };

    // Each answers whether a native window exists afterwards.
    bool CreateAsDialog(void* pOwnerWindow);
    bool CreateTitledWindow(void* pOwnerWindow);
    bool CreateAsUtilityWindow(void* pOwnerWindow);
    bool CreateAsFixedUtilityWindow(void* pOwnerWindow);
    // A small transient panel without a frame or title bar of the window manager's (a value box).
    bool CreateAsPopupPanel(void* pOwnerWindow);
    bool CreateWithFlags(void* pOwnerWindow, uint32_t flags);

    void OnKey(INativeEvent& nativeEvent) override;
    void OnCanBecomeKeyWindow(INativeEvent& nativeEvent) override;
    void OnNativeDetach(INativeEvent& nativeEvent) override;
    bool NotifyOpen(const IWindowCreateEvent& event) override;

protected:
    CNativeWidgetEventsHandler m_EventsHandler;
    CNativeKeyboardTarget m_KeyboardTarget;
    bool m_bForwardingKeyDown = false;
    bool m_bForwardingKeyUp = false;
};

class CGenericWindow : public CWindow
{
public:
    void SetWindowFlags(uint32_t flags) { m_WindowFlags = flags; }
    uint32_t GetWindowFlags() const { return m_WindowFlags; }
    bool CreateInNativeWindow(void* pOwnerWindow) override { return CreateWithFlags(pOwnerWindow, m_WindowFlags); }

private:
    uint32_t m_WindowFlags = 0;
};

}  // namespace Tarsk::GUI
