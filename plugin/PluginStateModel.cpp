/*
 * Allocates a separate empty model for each call, so cores share none.
 */
#include "plugin/PluginStateModel.h"

namespace Tarsk::Audio::Plugin
{

IPluginStateModel* CreatePluginStateModel() { return new CEmptyPluginStateModel(); }

}  // namespace Tarsk::Audio::Plugin
