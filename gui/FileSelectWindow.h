#pragma once
// The toolkit's own file dialog, shown when the system has no file panel: the current folder's entries
// in a drop-down list (its parent and sub-folders first, then the files of the allowed types), a name
// field, and the buttons "Ok" and "Cancel". Picking a folder goes into it, picking a file puts its name
// in the field; Return confirms. User-interface thread only.

#include <cstdint>
#include <vector>

#include "core/CharString.h"

namespace Tarsk::GUI::Dialogs
{

// Runs the dialog modally. kind: CX11FilePanel's kinds (open, save, folder); types: the allowed
// extensions, none for every type. True when the user confirmed, chosen then holding the path.
bool RunOwnFileDialog(int32_t kind, const char* title, const char* folder, const char* file,
                      const std::vector<Core::CCharString>* pTypes, Core::CCharString& chosen);

}  // namespace Tarsk::GUI::Dialogs
