// Native creation of the toolkit's own dialogs.

#include "gui/DropDownDialog.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/X11SystemClasses.h"

namespace Tarsk::GUI::Dialogs
{

bool CDropDownDialog::CreateInNativeWindow(void* pOwnerWindow)
{
    return CreateWindow(pOwnerWindow, OSXGUIUtils::GetClassByName(kX11WindowClassName), "CWindow",
                        kStyleTitled | kStyleClosable);
}

}  // namespace Tarsk::GUI::Dialogs
