#pragma once
// Finding and answering the top-level windows a test's code puts on the screen, as a user or a window
// manager would: by title, a key sent to the window, a request to close it. Xlib's types stay out, as in
// XTestInput.h: a window is an unsigned long, a key symbol too.
#include <string>

struct _XDisplay;

namespace TarskTest
{

// A viewable child of the root window whose title (_NET_WM_NAME, else WM_NAME) is the text; 0 for none.
// Syncs the connection first, so that what was asked of the server so far counts.
unsigned long FindTopLevel(_XDisplay* display, const std::string& title);

// A press of the key, sent to the window as if it had the input focus.
void SendKeyPress(_XDisplay* display, unsigned long window, unsigned long keysym);

// WM_DELETE_WINDOW, what a window manager sends for the close box.
void SendCloseRequest(_XDisplay* display, unsigned long window);

}  // namespace TarskTest
