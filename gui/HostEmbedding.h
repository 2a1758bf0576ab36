#pragma once
// What a plug-in editor needs of the platform to live inside a host's native window: the host window
// as a view of ours, and a pass of the user-interface event loop from the host's idle call.

#include <cstdint>

namespace Tarsk::GUI::HostEmbedding
{

// The view standing for the host's native window (an X window id on this platform); null without a
// display or for a window that does not exist.
void* GetHostWindowView(uintptr_t nativeWindow);
// Lets go of the record of the host's window once none of our views lives in it (the host may keep the
// window long after the editor closed).
void ReleaseHostWindowView(uintptr_t nativeWindow);
// The native window (an X window id on this platform) of the top level that holds one of our views: what a
// foreign editor is opened in. 0 for none.
uintptr_t GetViewNativeWindow(void* view);
// One pass of the user-interface loop without blocking: events, posted work, due timers. The number of
// things that ran.
int32_t RunPendingEvents();

}  // namespace Tarsk::GUI::HostEmbedding
