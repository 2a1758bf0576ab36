/*
 * Lets code that knows only plain window numbers and untyped pointers work with the toolkit's X11
 * views, in both directions. A foreign window can be wrapped in a view and released again, and a
 * plain child window can be made inside a view's top level, resized and destroyed. The remaining
 * calls let the caller drive the event loop and close its connection.
 */
#include "gui/HostEmbedding.h"

#include <algorithm>

#include <X11/Xlib.h>

#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11ViewHost.h"

namespace Tarsk::GUI::HostEmbedding
{

void* GetHostWindowView(uintptr_t nativeWindow)
{
    if (!nativeWindow || !CX11EventLoop::Get().OpenDisplay())
        return nullptr;
    CX11View* view = Private::GetForeignView(TX11WindowId(nativeWindow));
    // Converted to CX11Object first because CreateEmbeddingWindow casts the untyped pointer back
    // to exactly that type.
    return view ? static_cast<CX11Object*>(view) : nullptr;
}

bool IsHostWindowShown(uintptr_t nativeWindow)
{
    Display* pDisplay = CX11EventLoop::Get().GetDisplay();
    XWindowAttributes attributes{};
    // IsViewable requires all ancestors to be mapped too; a mapped window in an unmapped parent
    // gives false.
    return nativeWindow && pDisplay && XGetWindowAttributes(pDisplay, Window(nativeWindow), &attributes) &&
           attributes.map_state == IsViewable;
}

void ReleaseHostWindowView(uintptr_t nativeWindow)
{
    CX11View* view = nativeWindow ? Private::FindForeignView(TX11WindowId(nativeWindow)) : nullptr;
    // The view stays while it has subviews.
    if (view && view->GetSubviews().empty())
        Private::ForgetForeignView(TX11WindowId(nativeWindow));
}

uintptr_t CreateEmbeddingWindow(void* view, int32_t width, int32_t height)
{
    CX11View* pView = view ? CX11View::FromObject(static_cast<CX11Object*>(view)) : nullptr;
    CX11View* pTop = pView ? pView->GetTopLevel() : nullptr;
    CX11EventLoop& loop = CX11EventLoop::Get();
    Display* pDisplay = loop.GetDisplay();
    if (!pTop || !pTop->GetX11Window() || !pDisplay)
        return 0;
    // As the id alone proves nothing, success is judged by an unchanged error count after the
    // XSync.
    const uint64_t errors = CX11EventLoop::GetErrorCount();
    const Window window = XCreateSimpleWindow(pDisplay, pTop->GetX11Window(), 0, 0, unsigned(std::max(width, 1)),
                                              unsigned(std::max(height, 1)), 0, 0, 0);
    XSync(pDisplay, False);
    if (!window || CX11EventLoop::GetErrorCount() != errors)
        return 0;
    XMapWindow(pDisplay, window);
    XFlush(pDisplay);
    return uintptr_t(window);
}

void SetEmbeddingWindowSize(uintptr_t window, int32_t width, int32_t height)
{
    Display* pDisplay = CX11EventLoop::Get().GetDisplay();
    if (!window || !pDisplay)
        return;
    // Sizes below 1 are raised to 1, since X rejects zero.
    XResizeWindow(pDisplay, Window(window), unsigned(std::max(width, 1)), unsigned(std::max(height, 1)));
    XFlush(pDisplay);
}

void DestroyEmbeddingWindow(uintptr_t window)
{
    Display* pDisplay = CX11EventLoop::Get().GetDisplay();
    if (!window || !pDisplay)
        return;
    // The view wrapped around the window is forgotten before the window goes, here even if it has
    // subviews.
    if (Private::FindForeignView(TX11WindowId(window)))
        Private::ForgetForeignView(TX11WindowId(window));
    XDestroyWindow(pDisplay, Window(window));
    XSync(pDisplay, False);
}

int32_t RunPendingEvents()
{
    CX11EventLoop& loop = CX11EventLoop::Get();
    // Without an open connection there is nothing to run, and none is opened for it.
    if (!loop.GetDisplay())
        return 0;
    return loop.RunPending();
}

bool CloseConnectionIfUnused()
{
    return CX11EventLoop::Get().CloseIfUnused();
}

}  // namespace Tarsk::GUI::HostEmbedding
