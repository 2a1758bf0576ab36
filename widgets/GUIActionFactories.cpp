/*
 * Gives a skin model factory one newly made maker for each GUI action type declared in
 * widgets/GUIActions.h, so that the factory can turn a type name into an action. It keeps no state
 * of its own: what it makes is handed over in the calls.
 */
#include "widgets/GUIActionFactories.h"

#include "SkinEngine/SkinModelFactory.h"
#include "widgets/FileDialogActions.h"
#include "widgets/LoadCopyObjectActions.h"
#include "widgets/ObjectActions.h"
#include "widgets/SystemActions.h"

namespace Tarsk::AppEngine::GUIActions
{

bool AddGUIActionFactories(CSkinModelFactory& factory)
{
    bool ok = factory.AddCustomActionFactory(kFileOpenDialogType, new CLaunchFileOpenDialogActionFactory, true);
    // The &= evaluates its right side whatever ok holds, so a refused type name does not keep the
    // later ones from being registered. The result tells that some call failed, not which.
    ok &= factory.AddCustomActionFactory(kFileSaveDialogType, new CLaunchFileSaveDialogActionFactory, true);
    ok &= factory.AddCustomActionFactory(kFolderSelectDialogType, new CLaunchFolderSelectDialogActionFactory, true);
    ok &= factory.AddCustomActionFactory(kMessageBoxType, new CShowMessageBoxActionFactory, true);
    ok &= factory.AddCustomActionFactory(kOpenUrlType, new COpenURLActionFactory, true);
    ok &= factory.AddCustomActionFactory(kOpenDirectoryType, new COpenDirectoryActionFactory, true);
    ok &= factory.AddCustomActionFactory(kObjectLoadDialogType, new CLaunchObjectLoadDialogActionFactory, true);
    ok &= factory.AddCustomActionFactory(kObjectSaveDialogType, new CLaunchObjectSaveDialogActionFactory, true);
    ok &= factory.AddCustomActionFactory(kCopyObjectType, new CCopyObjectActionFactory, true);
    ok &= factory.AddCustomActionFactory(kPasteObjectType, new CPasteObjectActionFactory, true);
    ok &= factory.AddCustomActionFactory(kLoadObjectType, new CLoadObjectActionFactory, true);
    ok &= factory.AddCustomActionFactory(kSaveObjectType, new CSaveObjectActionFactory, true);
    return ok;
}

}  // namespace Tarsk::AppEngine::GUIActions
