// Reaching the framework widget or window behind a native handle, and the services that prefer it.

#include "gui/Window.h"
#include "gui/WidgetBase.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/X11Window.h"

namespace Tarsk::GUI
{

IWidget* OSXGUIUtils::GetWidgetFromView(void* view)
{
    return CWidgetBase::FromView(view);
}

// A null handle skips the lookup, and a handle with no CX11Window behind it gives null too, so the
// callers below can branch on the result alone.
IWindow* OSXGUIUtils::GetWindowFromNative(void* window)
{
    CX11Window* pWindow = window ? CX11Window::FromObject(static_cast<CX11Object*>(window)) : nullptr;
    return pWindow ? static_cast<IWindow*>(pWindow->GetFrameworkWindow()) : nullptr;
}

IWidget* GUIUtils::GetWidgetFromNative(void* view)
{
    return OSXGUIUtils::GetWidgetFromView(view);
}

IWindow* GUIUtils::GetWindowFromNative(void* window)
{
    return OSXGUIUtils::GetWindowFromNative(window);
}

// The framework's own SetParent is used only when both handles have widgets. With a plain native
// view on either side the two views are linked natively.
void GUIUtils::SetWidgetParent(void* view, void* parentView)
{
    IWidget* pChild = GetWidgetFromNative(view);
    IWidget* pParent = GetWidgetFromNative(parentView);
    if (pChild && pParent)
        pChild->SetParent(pParent);
    else
        OSXGUIUtils::SetViewParent(view, parentView);
}

// The widget's size wins; the native view is measured only when no widget stands behind the
// handle.
Core::C2DSize GUIUtils::GetWidgetSize(void* view)
{
    if (IWidget* pWidget = GetWidgetFromNative(view))
        return pWidget->GetSize();
    return OSXGUIUtils::GetViewSize(view);
}

void GUIUtils::SetWindowOpacity(void* window, float opacity)
{
    if (IWindow* pWindow = GetWindowFromNative(window))
        pWindow->SetOpacity(opacity);
    else
        OSXGUIUtils::SetWindowAlpha(window, opacity);
}

// The framework answers for transparency, hence the negation, while the native fallback answers
// for opacity directly.
bool GUIUtils::IsWindowOpaque(void* window)
{
    if (IWindow* pWindow = GetWindowFromNative(window))
        return !pWindow->IsTransparent();
    return OSXGUIUtils::IsWindowOpaque(window);
}

}  // namespace Tarsk::GUI
