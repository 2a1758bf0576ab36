#pragma once
// Tooltip rectangles of views: a view registers rectangles with an owner that is asked for the text when
// the pointer has rested in one for the rectangle's delay; the text then shows in an override-redirect
// window near the pointer until the pointer leaves the rectangle, a button or key is pressed, or the
// registration goes. The view hosts feed pointer moves and dismissals in. No Xlib types here.

#include <cstdint>
#include <string>

#include "core/Geometry.h"

namespace Tarsk::GUI
{

class CX11View;

class IX11TooltipOwner
{
public:
    // The text for a point of the view (view coordinates) in the rectangle of the tag; false for none.
    virtual bool GetTooltipText(CX11View* pView, int64_t tag, const Tarsk::Core::C2DPoint& point, void* pUserData,
                                std::string& text) = 0;
    virtual ~IX11TooltipOwner() {}
};

namespace Private::Tooltips
{

// Registers a rectangle (view coordinates) and answers its tag (never -1); -1 for a null view or owner.
int64_t AddRect(CX11View* pView, const Tarsk::Core::C2DRectangle& rect, IX11TooltipOwner* pOwner, void* pUserData,
                int32_t delayMs);
// Removes the registration; the tooltip it shows goes with it.
void RemoveRect(int64_t tag);
int32_t GetRectCount();

// From the view hosts: the pointer at a point of a top level (its coordinates) and on the screen.
void PointerMoved(CX11View* pTopLevel, const Tarsk::Core::C2DPoint& point, const Tarsk::Core::C2DPoint& screenPoint);
// A press or a key (the pointer stays: nothing shows again until it enters another rectangle), the
// pointer leaving (bForget: entering the rectangle again starts anew): the shown tooltip hides and the
// pending one is dropped.
void Dismiss(bool bForget = false);

// What is shown now: the text (empty for none) and the window's frame on the screen.
std::string GetShownText();
Tarsk::Core::C2DRectangle GetShownFrame();
// Called when the connection closes: the window is forgotten.
void OnConnectionClosing();

}  // namespace Private::Tooltips

}  // namespace Tarsk::GUI
