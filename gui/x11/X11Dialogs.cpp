// Native creation of the toolkit's own dialogs.

#include "gui/DropDownDialog.h"
#include "gui/FileSelectWindow.h"
#include <algorithm>
#include <memory>
#include <vector>

#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11FilePanel.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/X11SystemClasses.h"

namespace Tarsk::GUI::Dialogs
{

// Answers whatever CreateWindow does, so a failed creation reaches the caller as false. The window
// gets a title bar and a close button and no other style.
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

namespace
{
// The own dialogs up now; each goes from a later pass once it has closed.
std::vector<std::unique_ptr<CFileSelectWindow>>& OwnDialogs()
{
    // Built on the first call. No lock guards the list, so its users have to stay on one thread.
    static std::vector<std::unique_ptr<CFileSelectWindow>> dialogs;
    return dialogs;
}
}  // namespace

// On either failure done runs with null before this function returns, so a caller must be ready
// for its completion inside the call.
void ShowOwnFileDialog(int32_t kind, const char* title, const char* folder, const char* file,
                       const std::vector<Core::CCharString>* pTypes, TCompletion<const char*> done,
                       bool bBundlesAreItems, void* parent, const char* defaultExtension)
{
    // Without a display there is nothing to show: the dialog counts as cancelled.
    if (!CX11EventLoop::Get().OpenDisplay())
    {
        done(nullptr);
        return;
    }
    auto window = std::make_unique<CFileSelectWindow>(kind, pTypes);
    // A null or empty title falls back on the kind; a kind that is neither save nor folder reads
    // "Open".
    if (title != nullptr && *title != '\0')
        window->SetTitle(title);
    else
        window->SetTitle(kind == CX11FilePanel::kSave ? "Save" : kind == CX11FilePanel::kFolder ? "Choose a Folder" : "Open");
    window->SetStart(folder, file);
    window->SetBundlesAreItems(bBundlesAreItems);
    window->SetDefaultExtension(defaultExtension);
    window->SetDialogType(true);
    window->SetHolderView(parent);
    // Taken before the move below, which leaves window empty; the list then owns the dialog.
    CFileSelectWindow* pWindow = window.get();
    OwnDialogs().push_back(std::move(window));
    // Destroys the dialog, found by address: pWindow dangles afterwards. A second call finds no
    // match and erases nothing.
    auto release = [pWindow] {
        std::vector<std::unique_ptr<CFileSelectWindow>>& dialogs = OwnDialogs();
        dialogs.erase(std::remove_if(dialogs.begin(), dialogs.end(),
                                     [pWindow](const std::unique_ptr<CFileSelectWindow>& dialog) {
                                         return dialog.get() == pWindow;
                                     }),
                      dialogs.end());
    };
    if (!pWindow->CreateInNativeWindow(nullptr))
    {
        // Released first, so that done already sees a dialog count without the failed one.
        release();
        done(nullptr);
        return;
    }
    // done is moved only here, since the failure path above still needs it.
    pWindow->Show(std::move(done), release);
}

// Includes a closed dialog until its release has run.
int32_t GetOwnFileDialogCount()
{
    return int32_t(OwnDialogs().size());
}

}  // namespace Tarsk::GUI::Dialogs
