#include "gui/FileSelectWindow.h"

namespace Tarsk::GUI::Dialogs
{

bool RunOwnFileDialog(int32_t, const char*, const char*, const char*, const std::vector<Core::CCharString>*,
                      Core::CCharString&)
{
    return false;
}

}  // namespace Tarsk::GUI::Dialogs
