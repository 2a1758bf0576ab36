// Native creation of the toolkit's own dialogs.

#include "gui/DropDownDialog.h"
#include "gui/FileSelectWindow.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11FilePanel.h"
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

namespace Tarsk::GUI::Dialogs
{

bool CFileSelectWindow::CreateInNativeWindow(void* pOwnerWindow)
{
    return CreateWindow(pOwnerWindow, OSXGUIUtils::GetClassByName(kX11WindowClassName), "CWindow",
                        kStyleTitled | kStyleClosable);
}

bool RunOwnFileDialog(int32_t kind, const char* title, const char* folder, const char* file,
                      const std::vector<Core::CCharString>* pTypes, Core::CCharString& chosen,
                      bool bBundlesAreItems)
{
    // Without a display there is nothing to show: the dialog counts as cancelled.
    if (!CX11EventLoop::Get().OpenDisplay())
        return false;
    CFileSelectWindow window(kind, pTypes);
    if (title != nullptr && *title != '\0')
        window.SetTitle(title);
    else
        window.SetTitle(kind == CX11FilePanel::kSave ? "Save" : kind == CX11FilePanel::kFolder ? "Choose a Folder" : "Open");
    window.SetStart(folder, file);
    window.SetBundlesAreItems(bBundlesAreItems);
    if (!window.CreateInNativeWindow(nullptr))
        return false;
    return window.Run(chosen);
}

}  // namespace Tarsk::GUI::Dialogs
