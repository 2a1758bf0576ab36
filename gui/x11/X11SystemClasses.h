#pragma once
// The system classes: the records that hold the toolkit's own default behaviour of views, controls
// and windows. Run-time subclasses name them as superclass; an override reaches the default through
// SendToClass(superclass, ...).

#include <functional>

#include "gui/x11/X11Class.h"

namespace Tarsk::GUI
{

inline constexpr const char* kX11RootClassName = "NSObject";
inline constexpr const char* kX11ResponderClassName = "NSResponder";
inline constexpr const char* kX11ViewClassName = "NSView";
inline constexpr const char* kX11ControlClassName = "NSControl";
inline constexpr const char* kX11ScrollViewClassName = "NSScrollView";
inline constexpr const char* kX11TextFieldClassName = "NSTextField";
inline constexpr const char* kX11ButtonClassName = "NSButton";
inline constexpr const char* kX11PopUpButtonClassName = "NSPopUpButton";
inline constexpr const char* kX11TabViewClassName = "NSTabView";
inline constexpr const char* kX11OpenGLViewClassName = "NSOpenGLView";
inline constexpr const char* kX11WindowClassName = "NSWindow";
inline constexpr const char* kX11PanelClassName = "NSPanel";

// Selectors the system classes answer.
inline constexpr const char* kX11SelectorDealloc = "dealloc";
inline constexpr const char* kX11SelectorIsFlipped = "isFlipped";  // BOOL
inline constexpr const char* kX11SelectorIsOpaque = "isOpaque";    // BOOL
inline constexpr const char* kX11SelectorDrawRect = "drawRect:";   // argument: C2DRectangle*
// Argument: C2DPoint* in the receiver's parent coordinates; answers the CX11View* hit or 0.
inline constexpr const char* kX11SelectorHitTest = "hitTest:";
inline constexpr const char* kX11SelectorAcceptsFirstResponder = "acceptsFirstResponder";
inline constexpr const char* kX11SelectorBecomeFirstResponder = "becomeFirstResponder";
inline constexpr const char* kX11SelectorResignFirstResponder = "resignFirstResponder";
inline constexpr const char* kX11SelectorAcceptsFirstMouse = "acceptsFirstMouse:";
inline constexpr const char* kX11SelectorCanBecomeKeyWindow = "canBecomeKeyWindow";
inline constexpr const char* kX11SelectorCanBecomeMainWindow = "canBecomeMainWindow";
inline constexpr const char* kX11SelectorWindowShouldClose = "windowShouldClose:";
// Paints the view's top level now when it has damage.
inline constexpr const char* kX11SelectorDisplayIfNeeded = "displayIfNeeded";
inline constexpr const char* kX11SelectorCanBecomeKeyView = "canBecomeKeyView";

// Input selectors (argument: the X event). The responder default hands them to the next responder:
// a view's parent view; a top level drops them.
inline constexpr const char* kX11InputSelectors[] = {
    "mouseDown:",      "mouseUp:",          "rightMouseDown:",    "rightMouseUp:",  "otherMouseDown:",
    "otherMouseUp:",   "mouseMoved:",       "mouseDragged:",      "rightMouseDragged:",
    "otherMouseDragged:", "mouseEntered:",  "mouseExited:",       "scrollWheel:",   "keyDown:",
    "keyUp:",          "flagsChanged:"};

// Builds the system classes with the registry's own allocate and register steps (called once by
// the registry, under its lock).
void MakeSystemClasses(const std::function<CX11Class*(const char*, CX11Class*)>& allocate,
                       const std::function<bool(CX11Class*)>& registerClass);

}  // namespace Tarsk::GUI
