#pragma once
// Registration of the user-interface library's classes with the run-time object factory. Called by the
// plug-in's entry unit and by hosts that create the skin user interface by its class id
// (ICustomPluginGUI::kSkinGUIClassId); repeated calls are harmless.

namespace Tarsk::Audio::Plugin
{

// True when the skin user interface and the hosted plug-in values its skins may hold are registered (now or
// before).
bool RegisterPluginUIObjectTypes();

}  // namespace Tarsk::Audio::Plugin
