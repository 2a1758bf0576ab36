#pragma once
// Small platform services in platform-neutral terms: coordinate conversion, message boxes, mouse
// cursors, system colours and the mouse position. Native handles are untyped; a handle of the wrong kind
// (or none) is taken as no object. User-interface thread only.

#include <cstdint>

#include "core/Geometry.h"
#include "gui/Completion.h"

namespace Tarsk::GUI
{

// What a message box shows. The record belongs to the caller and is only read; null texts show as "".
class CMessageBoxSettings
{
public:
    // Message box types.
    static constexpr int32_t kTypeNone = 0;
    static constexpr int32_t kTypeInformation = 1;
    static constexpr int32_t kTypeError = 2;
    static constexpr int32_t kTypeWarning = 3;

    void* reserved = nullptr;  // not read by the message box
    const char* text = nullptr;
    const char* title = nullptr;
    const char* buttons[4] = {nullptr, nullptr, nullptr, nullptr};
    // Only the first four buttons are shown; none shows one default button.
    int32_t buttonCount = 0;
    // Seconds after which the box closes by itself, answering -1; 0 or less: never.
    int32_t autoCloseSeconds = 0;
    int32_t type = kTypeNone;
};

// Cursor kinds, as skins name them after "system::".
enum ECursorKind : int32_t
{
    kCursorNormal = 0,
    kCursorHand = 1,
    kCursorCross = 2,
    kCursorWait = 3,
    kCursorUp = 4,
    kCursorSize = 5,
    kCursorSizeH = 6,
    kCursorSizeV = 7,
    kCursorSizeUpLeft = 8,
    kCursorSizeUpRight = 9,
    kCursorNo = 10,
    kCursorWorking = 11,
    kCursorIBeam = 12,
    kCursorOpenHand = 13,
};

// System colour kinds.
enum ESystemColor : int32_t
{
    kSystemColorText = 0,
    kSystemColorTextBackground = 1,
    kSystemColorWindowBackground = 2,
    kSystemColorControlBackground = 3,
};

class IWidget;
class IWindow;

namespace GUIUtils
{

// The framework objects behind native handles (none for none or a handle without one).
IWidget* GetWidgetFromNative(void* view);
IWindow* GetWindowFromNative(void* window);
// Through the framework widgets when both views carry one, else on the views themselves.
void SetWidgetParent(void* view, void* parentView);
Core::C2DSize GetWidgetSize(void* view);
// A framework window clamps to 0 .. 1 and notifies; a plain native window takes the value as given.
void SetWindowOpacity(void* window, float opacity);
bool IsWindowOpaque(void* window);

// Top-left screen point to the view's own top-left coordinates; unchanged without a view on screen.
void ScreenToWidget(void* view, Core::C2DPoint& point);
void* GetParentWidget(void* view);
// The native handle stored first in a system object's handle record; none for none.
void* GetNativeHandle(const void* handleRecord);

// Message boxes show and return at once (see Completion.h). A box belongs to the parent's window (a view or
// a window of ours; none: the editor the user used last), which takes no input while the box is up; the
// boxes of one window show one after another. Boxes without buttons of their own: done, when given, hears
// that the box closed (0; -1 when it closed by itself).
void ShowInformationMessage(void* parent, const char* text, const char* title, TCompletion<int32_t> done = {});
void ShowWarningMessage(void* parent, const char* text, const char* title, TCompletion<int32_t> done = {});
// The common way in which a failed user operation is reported.
void ShowErrorMessage(void* parent, const char* text, const char* title, TCompletion<int32_t> done = {});
// done hears the chosen button's index 0 to 3; -1 when the box closed without a choice (auto-close); 0 for
// the default button of a box without buttons of its own. The settings' texts are copied at once.
void ShowMessageBox(const CMessageBoxSettings& settings, TCompletion<int32_t> done = {}, void* parent = nullptr);

// Native cursors are shared records: CreateStandardCursor hands the caller one reference, which it gives
// back with ReleaseCursor; RetainCursor adds one.
void* GetCurrentCursor();
// Makes the cursor current (shown over the toolkit's window under the pointer) unless it already is.
void SetCurrentCursor(void* cursor);
void* CreateCursorFromFile(const char* path);
void* CreateStandardCursor(int32_t kind);
void RetainCursor(void* cursor);
void ReleaseCursor(void* cursor);

// Top-left screen coordinates of the main screen.
Core::C2DPoint GetMouseScreenPosition();
// The part of the main screen windows may take, in screen coordinates: the window manager's work area
// (without its panels and docks) where it gives one, else the whole screen; empty without a display.
Core::C2DRectangle GetScreenWorkArea();

// Packed 0x00BBGGRR; 0 for an unknown kind.
uint32_t GetSystemColor(int32_t kind);

}  // namespace GUIUtils
}  // namespace Tarsk::GUI
