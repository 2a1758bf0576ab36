#pragma once
// The stereo plug-in's real core, connected to host parameter objects as the wrapper connects it, with its
// folders below a temporary folder of the test home.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>

#include "PublicationTestSupport.h"
#include "effect/Fulminor.h"
#include "plugin-ui/AudioPluginModel.h"
#include "plugin/AudioPluginConfig.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/AudioPluginInternals.h"
#include "plugin/PluginProductInfo.h"

namespace PublicationTest
{

// The core's folders below one temporary folder of the test home.
class CCorePaths : public CAudioPluginFilePathsBase
{
public:
    explicit CCorePaths(const std::string& root)
    {
        for (const char* folder : {"/factory", "/factory/Presets", "/user", "/user/Presets", "/user/Skins", "/prefs"})
            ::mkdir((root + folder).c_str(), 0700);
        m_factoryDataFolder = (root + "/factory").c_str();
        m_factoryPresetsFolder = (root + "/factory/Presets/").c_str();
        m_userDataFolder = (root + "/user/").c_str();
        m_userPresetsFolder = (root + "/user/Presets/").c_str();
        m_userSkinsFolder = (root + "/user/Skins/").c_str();
        m_preferencesFolder = (root + "/prefs/").c_str();
        m_globalSettingsFile = (root + "/prefs/global.pref").c_str();
        m_modelFile = (root + "/factory/Model/model.model").c_str();
        m_globalModelFile = (root + "/factory/Model/global.model").c_str();
    }
};

inline std::string MakeCoreFolder()
{
    std::string pattern = std::string(getenv("HOME")) + "/core-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// The stereo plug-in's core, connected to host parameter objects as the wrapper connects it.
struct SStereoCore
{
    // With a document, the core's plug-in model is loaded from it; prepare runs on the core's folders
    // before the core scans them. With mono set, the core is the mono build's instead.
    explicit SStereoCore(const std::string& modelDocument = std::string(),
                         const std::function<void(const std::string&)>& prepare = nullptr, bool mono = false)
        : root(MakeCoreFolder()), config(root)
    {
        if (prepare)
            prepare(root);
        if (!modelDocument.empty())
        {
            std::filesystem::create_directories(root + "/factory/Model");
            std::ofstream(root + "/factory/Model/model.model") << modelDocument;
        }
        AudioPluginDescription description;
        description.createPluginModel = &CreateAudioPluginModel;
        description.processor = mono ? static_cast<Audio::DSP::IFilter*>(new PluginsFilters::CFulminor(1))
                                     : new PluginsFilters::CStereoFulminor();
        description.productInfo = &GetPluginProductInfo(mono);
        description.packageInfo = &GetPluginPackageInfo();
        Audio::DSP::CFilterInitConfig init;
        init.variationFrames = 2;
        description.processor->Initialize(init, 44100.0);
        core = std::make_unique<CAudioPluginInternals>(description, config);
        const Audio::DSP::IConstParamInfos& inputInfos = core->GetInputParamsInfo();
        for (int32_t i = 0; i < inputInfos.GetCount(); ++i)
            inputs.items.push_back(MakeHostParam(inputInfos.Get(i)));
        const Audio::DSP::IConstParamInfos& outputInfos = core->GetOutputParamsInfo();
        for (int32_t i = 0; i < outputInfos.GetCount(); ++i)
            outputs.items.push_back(MakeHostParam(outputInfos.Get(i)));
        core->Connect(&inputs, &outputs, nullptr, &outputsUpdated);
        Audio::DSP::CFilterInitConfig setup;
        setup.maxBlockSize = 256;
        core->Setup(setup, 48000.0);
    }
    ~SStereoCore()
    {
        core.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    static std::unique_ptr<DataModel::Objects::CMTCaptureParam> MakeHostParam(
        const DataModel::Objects::IConstParamInfo& info)
    {
        auto param = std::make_unique<DataModel::Objects::CMTCaptureParam>(nullptr);
        param->GetInfo().CopyFrom(info);
        param->SetValue(info.GetDefault());
        return param;
    }

    std::string root;
    TAudioPluginConfig<CCorePaths> config;
    CParams inputs;
    CConstParams outputs;
    CCountingCommand outputsUpdated;
    std::unique_ptr<CAudioPluginInternals> core;
};

}  // namespace PublicationTest
