#pragma once
// Small native helpers beside the event objects: the flipped-view subclass, the target object of
// pop-up menu items and the registry of adapted foreign views.

#include <cstddef>

#include "core/Command.h"

namespace Tarsk::GUI
{

class CX11Class;
class CX11Object;
class IObjectAdapter;

namespace OSXGUIUtils
{

// The subclass of a view class whose "isFlipped" answers YES, made once per class and module.
// Every X11 view is flipped already; the subclass keeps the callers that ask for one working.
CX11Class* GetFlippedSubclass(CX11Class* pViewClass);

}  // namespace OSXGUIUtils

// The target of pop-up menu items: "menuItemSelected:" (argument: the item) asks the menu for the
// item's index ("indexOfItem:", answering -1 for a stranger) and runs the command with it. Neither
// the command nor the menu is owned.
namespace CMenuItemTarget
{

inline constexpr const char* kSelectorItemSelected = "menuItemSelected:";
inline constexpr const char* kSelectorIndexOfItem = "indexOfItem:";

CX11Class* GetClass();
// A new target, deleted by the caller.
CX11Object* Create(Tarsk::Core::TIArgCommand<int>* pCommand, CX11Object* pMenu);
void SetMenu(CX11Object* pTarget, CX11Object* pMenu);

}  // namespace CMenuItemTarget

// Adapted foreign views, walked when the library unloads so that every foreign view gets its own
// behaviour back before our code goes away.
namespace CAdaptedViewRegistry
{

void Add(IObjectAdapter* pAdapter);
// Removes every occurrence.
void Remove(IObjectAdapter* pAdapter);
size_t GetCount();
bool Contains(IObjectAdapter* pAdapter);
// In the order added: Detach, then delete; the list is empty afterwards.
void ReleaseAll();

}  // namespace CAdaptedViewRegistry

// What the library's unloading does: adapted views released, the loop's requests, timers and
// connection dropped, the class records disposed. Nothing of the toolkit may be in use.
void UnloadApplicationFramework();

}  // namespace Tarsk::GUI
