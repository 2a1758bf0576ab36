#include "plugin-ui/PluginUIObjectTypes.h"

#include "core/ObjectsFactory.h"
#include "hosting/HostingObjectTypes.h"
#include "plugin-ui/AudioPluginSkinGUI.h"

namespace Tarsk::Audio::Plugin
{

bool RegisterPluginUIObjectTypes()
{
    Runtime::RegisterObjectType<CAudioPluginSkinGUI, ICustomPluginGUI>();
    // The editor's skins may hold hosted plug-ins, whose stored values are created by their type.
    const bool hosting = PluginHost::RegisterHostingObjectTypes();
    return Runtime::IsObjectTypeRegistered(ICustomPluginGUI::kSkinGUIClassId, ICustomPluginGUI::kTypeId) && hosting;
}

}  // namespace Tarsk::Audio::Plugin
