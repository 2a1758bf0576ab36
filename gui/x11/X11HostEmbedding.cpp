#include "gui/HostEmbedding.h"

#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11ViewHost.h"

namespace Tarsk::GUI::HostEmbedding
{

void* GetHostWindowView(uintptr_t nativeWindow)
{
    if (!nativeWindow || !CX11EventLoop::Get().OpenDisplay())
        return nullptr;
    CX11View* view = Private::GetForeignView(TX11WindowId(nativeWindow));
    return view ? static_cast<CX11Object*>(view) : nullptr;
}

void ReleaseHostWindowView(uintptr_t nativeWindow)
{
    CX11View* view = nativeWindow ? Private::FindForeignView(TX11WindowId(nativeWindow)) : nullptr;
    if (view && view->GetSubviews().empty())
        Private::ForgetForeignView(TX11WindowId(nativeWindow));
}

uintptr_t GetViewNativeWindow(void* view)
{
    CX11View* pView = view ? CX11View::FromObject(static_cast<CX11Object*>(view)) : nullptr;
    CX11View* pTop = pView ? pView->GetTopLevel() : nullptr;
    return pTop ? uintptr_t(pTop->GetX11Window()) : 0;
}

int32_t RunPendingEvents()
{
    CX11EventLoop& loop = CX11EventLoop::Get();
    if (!loop.GetDisplay())
        return 0;
    return loop.RunPending();
}

}  // namespace Tarsk::GUI::HostEmbedding
