#include "plugin-ui/PluginUIObjectTypes.h"

#include "core/ObjectsFactory.h"
#include "plugin-ui/AudioPluginSkinGUI.h"

namespace Tarsk::Audio::Plugin
{

bool RegisterPluginUIObjectTypes()
{
    Runtime::RegisterObjectType<CAudioPluginSkinGUI, ICustomPluginGUI>();
    return Runtime::IsObjectTypeRegistered(ICustomPluginGUI::kSkinGUIClassId, ICustomPluginGUI::kTypeId);
}

}  // namespace Tarsk::Audio::Plugin
