#pragma once
// Where the toolkit's own top-level windows belong. A plug-in's editor lives inside a window of another
// program (the host's), where the window manager knows nothing of us: a dialog, a message box or a value
// box opened from that editor must name the host's top-level window as the one it is transient for, so
// that the window manager keeps it above the host and places it with it, and it opens centred over the
// editor rather than somewhere on the screen. A window opened over one of our own windows belongs to that
// one. No Xlib types here.

#include "core/Geometry.h"
#include "gui/x11/X11View.h"

namespace Tarsk::GUI::Private
{

struct SWindowAnchor
{
    // The top-level window to name in WM_TRANSIENT_FOR (0: none).
    TX11WindowId transientFor = 0;
    // What to centre over, in root coordinates: the owner's client area or the editor; the screen when
    // there is neither.
    Tarsk::Core::C2DRectangle over;
};

// A view host whose window is a child of another program's window (an editor in a host) was made, or the
// user pressed a key or a button in it: windows opened without an owner of ours belong to it from now on.
void NoteEmbeddedWindowActive(TX11WindowId window);
// Its window is going away.
void ForgetEmbeddedWindow(TX11WindowId window);
// Whether the window is a child of a window that is not ours (an editor's window in a host).
bool IsEmbeddedInForeignWindow(TX11WindowId parent);
// The embedded editor's window the user touched last (or that was made last); 0 for none.
TX11WindowId GetActiveEmbeddedWindow();

// The anchor of a top-level window owned by owner (one of our X windows: a top level, or an editor's window
// inside a host, which stands for the host's top level; 0 for none: the editor the user touched last).
SWindowAnchor FindWindowAnchor(TX11WindowId owner);
// Sets WM_TRANSIENT_FOR of a window of ours that has no owner of ours to the anchor's window (removes it
// when there is none); holder: the window it belongs to (0: the editor the user touched last).
void ApplyAnchorTransientFor(TX11WindowId window, TX11WindowId holder = 0);
// The top-left corner that centres a window of the size (its frame included) over the anchor, kept on
// the screen.
Tarsk::Core::C2DPoint CentreOver(const SWindowAnchor& anchor, const Tarsk::Core::C2DSize& size);

// The part of the screen windows may take: the window manager's work area of the current desktop
// (_NET_WORKAREA) where it gives one on the screen, else the whole screen; empty without a display.
Tarsk::Core::C2DRectangle ScreenWorkArea();
// The top-left corner that centres a window of the size (its frame included) in the work area, kept in it.
Tarsk::Core::C2DPoint CentreInWorkArea(const Tarsk::Core::C2DSize& size);

// WM_NORMAL_HINTS of a window whose size the user cannot change (minimum equal to maximum) follow the
// size its content was given; other hints are left as they are.
void UpdateFixedSizeHints(TX11WindowId window, const Tarsk::Core::C2DSize& size);

}  // namespace Tarsk::GUI::Private
