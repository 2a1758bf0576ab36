/*
 * Carries the toolkit's platform-neutral calls to the platform layer behind OSXGUIUtils. Apart
 * from GetNativeHandle, which reads memory itself, each function passes its arguments on unchanged
 * and hands back the answer, so rules on null handles, units and ownership are settled there. No
 * state is kept here.
 */
#include "gui/GUIUtils.h"

#include "gui/x11/OSXGUIUtils.h"

namespace Tarsk::GUI::GUIUtils
{

void ScreenToWidget(void* view, Core::C2DPoint& point)
{
    OSXGUIUtils::ScreenToView(view, point);
}

void* GetParentWidget(void* view)
{
    return OSXGUIUtils::GetParentView(view);
}

void* GetNativeHandle(const void* handleRecord)
{
    // The record must begin with the handle, since exactly one pointer is read from its start. The
    // const covers the record, not the object the handle names.
    return handleRecord ? *static_cast<void* const*>(handleRecord) : nullptr;
}

void ShowInformationMessage(void* parent, const char* text, const char* title, TCompletion<int32_t> done)
{
    // done arrives by value and is moved on, so it must not be used here after the call.
    OSXGUIUtils::ShowInformationMessage(parent, text, title, std::move(done));
}

void ShowWarningMessage(void* parent, const char* text, const char* title, TCompletion<int32_t> done)
{
    OSXGUIUtils::ShowWarningMessage(parent, text, title, std::move(done));
}

void ShowErrorMessage(void* parent, const char* text, const char* title, TCompletion<int32_t> done)
{
    OSXGUIUtils::ShowErrorMessage(parent, text, title, std::move(done));
}

void ShowMessageBox(const CMessageBoxSettings& settings, TCompletion<int32_t> done, void* parent)
{
    OSXGUIUtils::ShowMessageBox(settings, std::move(done), parent);
}

void* GetCurrentCursor()
{
    return OSXGUIUtils::GetCurrentCursor();
}

void SetCurrentCursor(void* cursor)
{
    OSXGUIUtils::SetCurrentCursor(cursor);
}

void* CreateCursorFromFile(const char* path)
{
    return OSXGUIUtils::CreateCursorFromFile(path);
}

void* CreateStandardCursor(int32_t kind)
{
    return OSXGUIUtils::CreateStandardCursor(kind);
}

void RetainCursor(void* cursor)
{
    OSXGUIUtils::RetainCursor(cursor);
}

void ReleaseCursor(void* cursor)
{
    // Gives back one reference, so each CreateStandardCursor or RetainCursor needs exactly one
    // call of this.
    OSXGUIUtils::ReleaseCursor(cursor);
}

Core::C2DPoint GetMouseScreenPosition()
{
    return OSXGUIUtils::GetMouseScreenPosition();
}

Core::C2DRectangle GetScreenWorkArea()
{
    return OSXGUIUtils::GetScreenWorkArea();
}

uint32_t GetSystemColor(int32_t kind)
{
    return OSXGUIUtils::GetSystemColor(kind);
}

}  // namespace Tarsk::GUI::GUIUtils
