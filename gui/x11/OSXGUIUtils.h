#pragma once
// The X11 bodies of the platform facade, and the native operations on views and windows that the widget
// and window roots call directly. Handles are untyped: views are CX11View records, windows CX11Window
// records, cursors the facade's own cursor records; anything else (or none) is no object, so setters do
// nothing and getters answer zero values. X is top-left already: no vertical flips happen here, and
// conversions go through the view frames up to their top level, then through the X server.
// User-interface thread only. No Xlib types in this header.

#include <cstdint>

#include "core/CharString.h"
#include "core/Command.h"
#include "core/Geometry.h"
#include "gui/GUIUtils.h"
#include "gui/x11/X11Class.h"

namespace Tarsk::GUI
{

class CWidgetBase;
class IWidget;
class IWindow;

// Marks a rectangle of the receiving view (argument: C2DRectangle*, view coordinates) for the next paint.
inline constexpr const char* kX11SelectorSetNeedsDisplayInRect = "setNeedsDisplayInRect:";

namespace OSXGUIUtils
{

// Views --------------------------------------------------------------------------------------------------
void InvalidateViewRect(void* view, const Core::C2DRectangle& rect);
void InvalidateView(void* view);
void MoveViewBy(void* view, int32_t dx, int32_t dy);
void SetViewPosition(void* view, const Core::C2DPoint& position);
Core::C2DPoint GetViewPosition(void* view);
Core::C2DSize GetViewSize(void* view);
Core::C2DRectangle GetViewClientRect(void* view);
Core::C2DPoint GetViewScreenPosition(void* view);
void SetViewSize(void* view, const Core::C2DSize& size);
void ShowView(void* view, bool visible);
bool IsViewVisible(void* view);
void EnableView(void* view, bool enabled);
bool IsViewOpaque(void* view);
// Takes the view out of its parent and deletes it with its sub-views.
void DestroyView(void* view);
void BringViewToFront(void* view);
void PlaceViewAbove(void* view, void* below);
void FocusView(void* view);
bool ViewHasFocus(void* view);
void SetViewParent(void* view, void* parent);
void* GetParentView(void* view);
void* GetViewWindow(void* view);
bool ViewHitTest(void* view, const Core::C2DPoint& point);
void ScreenToView(void* view, Core::C2DPoint& point);
void ViewToScreen(void* view, Core::C2DPoint& point);
void AttachWidget(void* view, CWidgetBase* widget);

// Windows ------------------------------------------------------------------------------------------------
void MoveWindowBy(void* window, int32_t dx, int32_t dy);
void SetWindowPosition(void* window, const Core::C2DPoint& position);
void SetWindowSize(void* window, const Core::C2DSize& size);
void SetWindowContentSize(void* window, const Core::C2DSize& size);
Core::C2DSize GetWindowSize(void* window);
Core::C2DSize GetWindowClientSize(void* window);
// The content area in top-left screen coordinates.
Core::C2DRectangle GetWindowClientRect(void* window);
Core::C2DPoint GetWindowPosition(void* window);
void ShowWindow(void* window, bool show);
bool IsWindowVisible(void* window);
void ActivateWindow(void* window);
void MakeWindowKey(void* window);
bool IsWindowKey(void* window);
void SetWindowTopMost(void* window);
// Adds or removes one of the window manager's state atoms (_NET_WM_STATE_...) by name.
void SetWindowState(void* window, const char* stateName, bool bOn);
void SetWindowAlpha(void* window, float opacity);
bool IsWindowOpaque(void* window);
void SetWindowTitle(void* window, const char* title);
void GetWindowTitle(void* window, Core::CCharString& title);
// Records the owner (WM_TRANSIENT_FOR for the window manager); none removes it.
void SetOwningWindow(void* window, void* owner);
void* GetOwningWindow(void* window);
// Leaves the owner, destroys the X window and deletes the record with its content view.
void DestroyWindow(void* window);
void AttachWindow(void* window, void* frameworkWindow);

// Framework objects of native handles ---------------------------------------------------------------------
// The framework widget attached to a view, else the adapter of an adopted foreign view; none for none.
IWidget* GetWidgetFromView(void* view);
// The framework window attached to a window record; none for none or a plain record.
IWindow* GetWindowFromNative(void* window);

// Facade bodies ------------------------------------------------------------------------------------------
void ShowInformationMessage(void* parent, const char* text, const char* title, TCompletion<int32_t> done);
void ShowWarningMessage(void* parent, const char* text, const char* title, TCompletion<int32_t> done);
void ShowErrorMessage(void* parent, const char* text, const char* title, TCompletion<int32_t> done);
void ShowMessageBox(const CMessageBoxSettings& settings, TCompletion<int32_t> done, void* parent);

void* GetCurrentCursor();
void SetCurrentCursor(void* cursor);
Core::C2DPoint GetMouseScreenPosition();
Core::C2DRectangle GetScreenWorkArea();
void* CreateCursorFromFile(const char* path);
// The shared cursor of a kind, not retained.
void* GetStandardCursor(int32_t kind);
// The shared cursor of a kind with one reference for the caller.
void* CreateStandardCursor(int32_t kind);
void RetainCursor(void* cursor);
void ReleaseCursor(void* cursor);
// The X cursor of a cursor record (0 for none or when there is no display).
unsigned long GetX11Cursor(void* cursor);
// The X cursor's name of a kind ("left_ptr" for the kinds shown as the arrow).
const char* GetCursorShapeName(int32_t kind);

uint32_t GetSystemColor(int32_t kind);

// A new action target whose "onAction:" runs the command (not owned); its class is shared by the module.
CX11Object* CreateActionTarget(Core::ICommand* command);
CX11Class* GetActionTargetClass();

// Called by the event loop before it closes its connection: X resources made on it are forgotten.
void OnConnectionClosing();

}  // namespace OSXGUIUtils
}  // namespace Tarsk::GUI
