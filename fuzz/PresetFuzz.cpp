// The plug-in's preset files, read by the presets manager into a plug-in core over the real effect: any
// file is loaded or refused; after a load every input is a number within its range and the preset's name
// no longer than a file's, and the preset the core then saves loads again and saves to the same document.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/MTCaptureObjects.h"
#include "effect/Fulminor.h"
#include "fuzz/FuzzSupport.h"
#include "plugin/AudioPluginConfig.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/AudioPluginDescription.h"
#include "plugin/AudioPluginInternals.h"
#include "plugin/PluginProductInfo.h"
#include "tests/plugin/ScratchDataPaths.h"

using namespace Tarsk;
using namespace Tarsk::Audio::Plugin;
namespace DSP = Tarsk::Audio::DSP;

namespace
{

using TarskTest::CScratchDataPaths;

// The host's parameter objects, one per input of the core.
class CParams : public virtual IInputParams
{
public:
    explicit CParams(const DSP::IConstParamInfos& infos)
    {
        for (int32_t i = 0; i < infos.GetCount(); ++i)
        {
            auto param = std::make_unique<DataModel::Objects::CMTCaptureParam>(nullptr);
            param->GetInfo().CopyFrom(infos.Get(i));
            param->SetValue(infos.Get(i).GetDefault());
            m_ranges.push_back({std::min(param->GetInfo().GetMin(), param->GetInfo().GetMax()),
                                std::max(param->GetInfo().GetMin(), param->GetInfo().GetMax())});
            m_params.push_back(std::move(param));
        }
    }
    int32_t GetCount() const override { return static_cast<int32_t>(m_params.size()); }
    const DataModel::ICaptureParam& Get(int32_t index) const override { return *m_params[size_t(index)]; }
    DataModel::ICaptureParam& Get(int32_t index) override { return *m_params[size_t(index)]; }
    // The lowest and highest value of an input.
    std::pair<double, double> GetRange(int32_t index) const { return m_ranges[size_t(index)]; }

private:
    std::vector<std::pair<double, double>> m_ranges;
    std::vector<std::unique_ptr<DataModel::Objects::CMTCaptureParam>> m_params;
};

struct SCore
{
    std::string root;
    std::unique_ptr<TAudioPluginConfig<CScratchDataPaths>> config;
    std::unique_ptr<CAudioPluginInternals> core;
    std::unique_ptr<CParams> params;
};

SCore* g_core = nullptr;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_core = new SCore;
    g_core->root = TarskFuzz::ScratchFolder();
    g_core->config = std::make_unique<TAudioPluginConfig<CScratchDataPaths>>(g_core->root);
    AudioPluginDescription description;
    description.processor = new PluginsFilters::CStereoFulminor();
    description.productInfo = &GetPluginProductInfo(false);
    description.packageInfo = &GetPluginPackageInfo();
    description.options.serializeState = true;
    DSP::CFilterInitConfig init;
    init.variationFrames = 2;
    description.processor->Initialize(init, 44100.0);
    g_core->core = std::make_unique<CAudioPluginInternals>(description, *g_core->config);
    g_core->params = std::make_unique<CParams>(g_core->core->GetInputParamsInfo());
    g_core->core->Connect(g_core->params.get(), nullptr, nullptr, nullptr);
    DSP::CFilterInitConfig setup;
    setup.maxBlockSize = 512;
    setup.variationFrames = 1;
    g_core->core->Setup(setup, 48000.0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = g_core->root + "/user/Presets/input.preset";
    const std::string saved = g_core->root + "/user/Presets/saved.preset";
    TARSK_FUZZ_CHECK(TarskFuzz::WriteFile(input, data, size), "scratch file written");
    IPresetsManager& presets = g_core->core->GetPresetsManager();
    if (!presets.LoadPresetFile(input.c_str()))
        return 0;
    // Whatever name the file carries, no more than a file's name is kept.
    char* name = presets.GetCurrentPresetName();
    const size_t nameLength = name ? std::strlen(name) : 0;
    delete[] name;
    TARSK_FUZZ_CHECK(nameLength <= CPresetsManager::kMaxPresetNameBytes, "a preset name is cut to a file name's length");
    const CParams& params = *g_core->params;
    for (int32_t i = 0; i < params.GetCount(); ++i)
    {
        const double value = params.Get(i).GetValue();
        TARSK_FUZZ_CHECK(std::isfinite(value), "a loaded input is a number");
        TARSK_FUZZ_CHECK(value >= params.GetRange(i).first && value <= params.GetRange(i).second,
                         "a loaded input lies within its range");
    }
    // A file's name is its preset's name: both saves go to the same file.
    TARSK_FUZZ_CHECK(presets.SavePresetFile(saved.c_str()), "a loaded preset saves");
    const std::string first = ReadText(saved);
    TARSK_FUZZ_CHECK(presets.LoadPresetFile(saved.c_str()), "a saved preset loads");
    TARSK_FUZZ_CHECK(presets.SavePresetFile(saved.c_str()), "a reloaded preset saves");
    TARSK_FUZZ_CHECK(!first.empty() && ReadText(saved) == first, "load, save, load, save gives the same document");
    return 0;
}
