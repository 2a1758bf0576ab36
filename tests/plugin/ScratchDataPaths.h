#pragma once
// Every data folder of a plug-in below one scratch folder, made on construction: "<root>/factory/Presets/",
// "<root>/user/Presets/" and the preferences folder "<root>/prefs/" with its "global.pref". For the tests,
// the fuzz programs and the small programs the tests start.

#include <sys/stat.h>

#include <string>

#include "plugin/AudioPluginDataPath.h"

namespace TarskTest
{

class CScratchDataPaths : public Tarsk::Audio::Plugin::CAudioPluginFilePathsBase
{
public:
    explicit CScratchDataPaths(const std::string& root)
    {
        for (const char* folder : {"/factory", "/factory/Presets", "/user", "/user/Presets", "/prefs"})
            ::mkdir((root + folder).c_str(), 0700);
        m_factoryDataFolder = (root + "/factory").c_str();
        m_factoryPresetsFolder = (root + "/factory/Presets/").c_str();
        m_userDataFolder = (root + "/user/").c_str();
        m_userPresetsFolder = (root + "/user/Presets/").c_str();
        m_preferencesFolder = (root + "/prefs/").c_str();
        m_globalSettingsFile = (root + "/prefs/global.pref").c_str();
    }
};

}  // namespace TarskTest
