#pragma once
// Joins a framework widget to a native view: a view class made at run time per widget kind and native
// superclass whose methods call back into the widget, the widget attached to its view, the view's frame
// and the pointer over it watched, a thread invoker and a timer provider bound to the thread that owns
// the view, and the view's disappearance handled.

#include <memory>

#include "core/Command.h"
#include "gui/WidgetRoot.h"

namespace Tarsk::GUI
{

class CX11Class;
class CX11Object;
class COSXThreadInvoker;
class COSXTimerProvider;
struct SWidgetBaseNative;

class CWidgetBase : public CWidgetRoot
{
public:
    CWidgetBase();
    // Detaches from the view and takes it out of its parent when one is still attached.
    ~CWidgetBase() override;

    Tarsk::System::ITimerProvider* GetTimerProvider() override;
    Tarsk::System::IThreadInvoker* GetThreadInvoker() override;

    // The view class for the superclass and the base name, made and registered on first use; the
    // superclass becomes the widget's native superclass. Null when neither exists nor can be made.
    CX11Class* GetNativeClass(CX11Class* pSuperclass, const char* baseName);
    virtual CX11Class* CreateNativeClass(CX11Class* pSuperclass, const char* className);
    virtual void StartTracking();
    virtual void StopTracking();
    // The view's own deallocation.
    virtual void OnNativeDestroyed(INativeEvent& nativeEvent);
    // Runs the native superclass's implementation of the event's message.
    void DefaultProc(INativeEvent& nativeEvent) override;
    virtual void OnNativeInput(INativeEvent& nativeEvent);
    virtual void OnNativeTracking(INativeEvent& nativeEvent);
    virtual void OnNativeDetach(INativeEvent& nativeEvent);
    virtual void OnFrameChanged();
    virtual void OnHitTest(INativeEvent& nativeEvent);
    virtual void OnAcceptsFirstResponder(INativeEvent& nativeEvent);
    virtual void OnBecomeFirstResponder(INativeEvent& nativeEvent);
    virtual void OnResignFirstResponder(INativeEvent& nativeEvent);
    virtual void OnNativeEnable(INativeEvent& nativeEvent);

    void Invalidate(const Tarsk::Core::C2DRectangle& rect) override;
    void InvalidateAll() override;
    void SetOpacity(float opacity) override;
    bool CanBecomeKeyView() override;
    void SetCanBecomeKeyView(bool bCan) override { m_bCanBecomeKeyView = bCan; }
    bool SetDeferredDisplay(bool bDeferred) override;
    void DestroyNative() override;
    void ReservedHook() override {}

    // Binds the thread invoker and the timer provider to the calling thread and its loop.
    void AttachToCurrentThread();
    bool IsInMainThread();
    bool IsDisplayPending() const { return m_bDisplayPending; }
    CX11Class* GetNativeSuperclass() const { return m_pNativeSuperclass; }
    bool IsTrackingInstalled() const { return m_bTrackingInstalled; }

    // The framework widget of a view: the one attached to it, else the adapter recorded for it.
    static CWidgetBase* FromView(void* pView);

protected:
    // Reads the frame, moves nothing (views are top-left), stores it, tells OnFrameChanged, then the
    // size-changed and position-changed events and the native-event listeners.
    void HandleFrameChange();
    // Forgets the view, the native superclass and the should-not-move flag.
    void ForgetView();
    void DisplayIfNeeded();

    CX11Class* m_pNativeSuperclass = nullptr;
    std::unique_ptr<COSXTimerProvider> m_pTimerProvider;
    std::unique_ptr<COSXThreadInvoker> m_pThreadInvoker;
    CX11Object* m_pAreaTracker = nullptr;  // owned
    bool m_bHasFocus = false;
    bool m_bTrackingInstalled = false;
    Tarsk::Core::C2DSize m_LastKnownSize;
    Tarsk::Core::C2DPoint m_LastKnownPosition;
    bool m_bCanBecomeKeyView = false;
    bool m_bShouldNotMoveWhileResize = false;
    bool m_bDisplayPending = false;
    bool m_bDeferredDisplay = false;
    Tarsk::Core::TCommand<CWidgetBase> m_DisplayCommand;

private:
    friend struct SWidgetBaseNative;
};

}  // namespace Tarsk::GUI
