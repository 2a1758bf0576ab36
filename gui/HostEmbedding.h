#pragma once
// What a plug-in editor needs of the platform to live inside a host's native window: the host window
// as a view of ours, and a pass of the user-interface event loop from the host's idle call.

#include <cstdint>

namespace Tarsk::GUI::HostEmbedding
{

// The view standing for the host's native window (an X window id on this platform); null without a
// display or for a window that does not exist.
void* GetHostWindowView(uintptr_t nativeWindow);
// Whether the host's window is on the screen (mapped, and every window it is inside too): a window placed
// over the editor before then goes where the host has not put it yet (a host may open the editor in a new
// window that it shows, and the window manager places, only afterwards).
bool IsHostWindowShown(uintptr_t nativeWindow);
// Lets go of the record of the host's window once none of our views lives in it (the host may keep the
// window long after the editor closed).
void ReleaseHostWindowView(uintptr_t nativeWindow);
// A plain native child window (an X window id on this platform) at the top-left corner of the top level
// that holds one of our views, for a foreign editor to open in: none of our views paints there, so any
// editor, ours included, treats it as a host's window. 0 when it cannot be made.
uintptr_t CreateEmbeddingWindow(void* view, int32_t width, int32_t height);
void SetEmbeddingWindowSize(uintptr_t window, int32_t width, int32_t height);
// Destroys the window and forgets what was recorded of it.
void DestroyEmbeddingWindow(uintptr_t window);
// One pass of the user-interface loop without blocking: events, posted work, due timers. The number of
// things that ran.
int32_t RunPendingEvents();
// Closes the connection to the display, and what the loop waits on, once nothing of ours lives there any
// more (the last editor in this host closed), so that a closed editor holds nothing of the system's; the
// next editor connects again. True when nothing stays open.
bool CloseConnectionIfUnused();

}  // namespace Tarsk::GUI::HostEmbedding
