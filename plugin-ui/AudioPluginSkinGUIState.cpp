// The skin user interface's choice of skin as the host and the stored state set it.
#include "core/FilePath.h"
#include "plugin-ui/AudioPluginSkinGUI.h"

namespace Tarsk::Audio::Plugin
{

void CAudioPluginSkinGUI::SetSkinFile(const char* path)
{
    if (!path || !*path)
        return;
    System::CFilePath normalized(path);
    normalized.Normalize();
    if (m_skinFile == normalized.GetPath())
        return;
    m_skinFile = normalized.GetPath();
}

}  // namespace Tarsk::Audio::Plugin
