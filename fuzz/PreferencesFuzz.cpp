// The plug-in's global preferences ("global.pref": the global skin, the folders skins were loaded from,
// the MIDI controller settings, the refresh rate and the program-change channel), loaded from any bytes:
// a file is taken or left; what is loaded lies within range (a finite rate of 0 or more, a channel from -1
// to 16, at most the bound of trusted folders, each absolute) and what is then saved loads into fresh
// settings that save the same file.

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/ParamInfo.h"
#include "fuzz/FuzzSupport.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/AudioPluginDefaultSettings.h"

using namespace Tarsk;
using namespace Tarsk::Audio::Plugin;

namespace
{

class CScratchDataPaths : public CAudioPluginFilePathsBase
{
public:
    explicit CScratchDataPaths(const std::string& root)
    {
        for (const char* folder : {"/factory", "/factory/Skins", "/user", "/prefs"})
            ::mkdir((root + folder).c_str(), 0700);
        m_factoryDataFolder = (root + "/factory").c_str();
        m_factorySkinsFolder = (root + "/factory/Skins/").c_str();
        m_defaultSkinFile = (root + "/factory/Skins/default.xml").c_str();
        m_userDataFolder = (root + "/user/").c_str();
        m_preferencesFolder = (root + "/prefs/").c_str();
        m_globalSettingsFile = (root + "/prefs/global.pref").c_str();
    }
};

// Three inputs and two outputs with ranges of their own, as a small plug-in has them.
class CInfos : public virtual Containers::IConstVector<DataModel::Objects::IConstParamInfo>
{
public:
    explicit CInfos(std::initializer_list<std::pair<double, double>> ranges)
    {
        for (const auto& [min, max] : ranges)
        {
            m_infos.push_back(std::make_unique<DataModel::Objects::CParamInfo>(DataModel::Objects::kParamTypeReal, "p",
                                                                               "", "", nullptr, min, max, min));
        }
    }
    int32_t GetCount() const override { return int32_t(m_infos.size()); }
    const DataModel::Objects::IConstParamInfo& Get(int32_t index) const override { return *m_infos[size_t(index)]; }

private:
    std::vector<std::unique_ptr<DataModel::Objects::CParamInfo>> m_infos;
};

std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Settings over the scratch paths, loaded from the file there.
std::unique_ptr<CAudioPluginDefaultSettings> LoadSettings(const CScratchDataPaths& paths, bool& loaded)
{
    static const CInfos inputs{{0.0, 1.0}, {-60.0, 6.0}, {20.0, 20000.0}};
    static const CInfos outputs{{-90.0, 0.0}, {0.0, 1.0}};
    auto settings = std::make_unique<CAudioPluginDefaultSettings>(paths);
    settings->BuildDefaultCCSettings(inputs, outputs);
    loaded = settings->Load();
    return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const CScratchDataPaths paths(TarskFuzz::ScratchFolder());
    const std::string file = paths.GetGlobalSettingsFilePath();
    TARSK_FUZZ_CHECK(TarskFuzz::WriteFile(file, data, size), "the preferences file is written");
    bool loaded = false;
    const auto settings = LoadSettings(paths, loaded);
    const double rate = settings->GetOutputRefreshRate();
    TARSK_FUZZ_CHECK(std::isfinite(rate) && rate >= 0.0, "a usable refresh rate");
    const int32_t channel = settings->GetProgramChangeChannel();
    TARSK_FUZZ_CHECK(channel >= -1 && channel <= 16, "a program-change channel in range");
    const std::vector<std::string> folders = settings->GetTrustedSkinFolders();
    TARSK_FUZZ_CHECK(folders.size() <= CAudioPluginDefaultSettings::kMaxTrustedSkinFolders, "a bounded folder list");
    for (const std::string& folder : folders)
        TARSK_FUZZ_CHECK(!folder.empty() && folder[0] == '/', "trusted folders are absolute");
    if (!loaded)
    {
        TARSK_FUZZ_CHECK(ReadWhole(file) == std::string(reinterpret_cast<const char*>(data), size),
                         "a file that is not taken stays as it is");
        return 0;
    }

    TARSK_FUZZ_CHECK(settings->Save(), "loaded settings save");
    const std::string saved = ReadWhole(file);
    bool reloaded = false;
    const auto again = LoadSettings(paths, reloaded);
    TARSK_FUZZ_CHECK(reloaded, "saved settings load");
    TARSK_FUZZ_CHECK(again->Save(), "reloaded settings save");
    TARSK_FUZZ_CHECK(ReadWhole(file) == saved, "settings saved, loaded and saved again give the same file");
    return 0;
}
