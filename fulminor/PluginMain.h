#pragma once
// The plug-in's main unit, as the entry points call it.

#include "plugin/vst/AudioEffect.h"

// A new effect instance for the host, or null.
AudioEffect* CreatePluginEffect(audioMasterCallback audioMaster);
