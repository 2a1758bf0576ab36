// Writes the factory presets of the plug-in from their definitions. Every preset is the state of a fresh
// instance with the listed settings, saved by the plug-in's own preset save, so the files always follow the
// state format of the build that made them.
//
//   tarsk-factory-presets DEFINITIONS OUTPUT_FOLDER   write the presets
//   tarsk-factory-presets --list                      the settings: name, unit, minimum, maximum, default
//
// Definitions are plain text: "[Folder/Name]" starts a preset (the folder may be empty or nested), then one
// "Setting = value" line per setting that differs from its default, in the setting's own unit (an option's
// number counts from its minimum). "#" starts a comment. Both builds share the definitions: every setting
// means the same in mono and in stereo.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "plugin/vst/VSTPlug.h"
#include "plugin/vst/entry/PluginMain.h"

namespace
{

using Tarsk::Audio::Plugin::CAudioPluginInternals;

struct SSetting
{
    std::string name;
    double value = 0;
    int line = 0;
};

struct SPreset
{
    std::string path;  // "Folder/Name" relative to the output folder, without extension
    std::vector<SSetting> settings;
    int line = 0;
};

VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// One plug-in instance, opened as a host opens it and closed at the end.
class CInstance
{
public:
    CInstance() : m_effect(CreatePluginEffect(HostCallback))
    {
        if (m_effect)
            Dispatch(effOpen);
    }
    ~CInstance()
    {
        if (m_effect)
            Dispatch(effClose);  // the effect deletes itself
    }
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    bool IsValid() const { return m_effect != nullptr; }
    CAudioPluginInternals& Core() { return static_cast<TarskExt::VSTPlugin::CVSTPlug*>(m_effect)->GetCore(); }

private:
    void Dispatch(VstInt32 opcode)
    {
        AEffect* effect = m_effect->getAeffect();
        effect->dispatcher(effect, opcode, 0, 0, nullptr, 0.0f);
    }

    AudioEffect* m_effect;
};

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool ReadDefinitions(const char* path, std::vector<SPreset>& presets)
{
    std::ifstream file(path);
    if (!file)
    {
        std::fprintf(stderr, "%s: cannot be read\n", path);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(file, line); ++number)
    {
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.erase(comment);
        line = Trim(line);
        if (line.empty())
            continue;
        if (line.front() == '[')
        {
            SPreset preset;
            preset.line = number;
            std::string rest = line.substr(1);
            if (rest.empty() || rest.back() != ']')
            {
                std::fprintf(stderr, "%s:%d: a preset header ends with \"]\"\n", path, number);
                return false;
            }
            rest.pop_back();
            preset.path = Trim(rest);
            if (preset.path.empty() || preset.path.front() == '/' || preset.path.find("..") != std::string::npos)
            {
                std::fprintf(stderr, "%s:%d: \"%s\" is not a preset name below the presets folder\n", path, number,
                             preset.path.c_str());
                return false;
            }
            presets.push_back(std::move(preset));
            continue;
        }
        const size_t equals = line.find('=');
        if (presets.empty() || equals == std::string::npos)
        {
            std::fprintf(stderr, "%s:%d: expected \"[Folder/Name]\" or \"Setting = value\"\n", path, number);
            return false;
        }
        SSetting setting;
        setting.name = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        char* end = nullptr;
        setting.value = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !std::isfinite(setting.value))
        {
            std::fprintf(stderr, "%s:%d: \"%s\" is not a number\n", path, number, value.c_str());
            return false;
        }
        setting.line = number;
        presets.back().settings.push_back(std::move(setting));
    }
    return true;
}

bool MakeFolders(const std::string& filePath)
{
    for (size_t slash = filePath.find('/', 1); slash != std::string::npos; slash = filePath.find('/', slash + 1))
    {
        const std::string folder = filePath.substr(0, slash);
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool WritePreset(const char* definitions, const SPreset& preset, const std::string& outputFolder)
{
    CInstance instance;
    if (!instance.IsValid())
    {
        std::fprintf(stderr, "the plug-in could not be created\n");
        return false;
    }
    auto& params = *instance.Core().GetInputParams();
    for (const SSetting& setting : preset.settings)
    {
        int32_t index = 0;
        while (index < params.GetCount() && setting.name != params.Get(index).GetInfo().GetName())
            ++index;
        if (index == params.GetCount())
        {
            std::fprintf(stderr, "%s:%d: no setting is named \"%s\"\n", definitions, setting.line,
                         setting.name.c_str());
            return false;
        }
        auto& param = params.Get(index);
        const auto& info = param.GetInfo();
        if (setting.value < info.GetMin() || setting.value > info.GetMax())
        {
            std::fprintf(stderr, "%s:%d: \"%s\" goes from %g to %g\n", definitions, setting.line, setting.name.c_str(),
                         info.GetMin(), info.GetMax());
            return false;
        }
        param.SetValue(setting.value);
    }
    const std::string file = outputFolder + "/" + preset.path + ".preset";
    if (!MakeFolders(file) || !instance.Core().GetPresetsManager().SavePresetFile(file.c_str()))
    {
        std::fprintf(stderr, "%s: cannot be written\n", file.c_str());
        return false;
    }
    return true;
}

int List()
{
    CInstance instance;
    if (!instance.IsValid())
        return 1;
    const auto& params = *instance.Core().GetInputParams();
    for (int32_t i = 0; i < params.GetCount(); ++i)
    {
        const auto& info = params.Get(i).GetInfo();
        std::printf("%-20s %-8s %10g %10g %10g\n", info.GetName(), info.GetUnit(), info.GetMin(), info.GetMax(),
                    info.GetDefault());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0)
        return List();
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s DEFINITIONS OUTPUT_FOLDER | --list\n", argv[0]);
        return 2;
    }
    std::vector<SPreset> presets;
    if (!ReadDefinitions(argv[1], presets))
        return 1;
    std::string output = argv[2];
    if (output.empty() || output.front() != '/')
    {
        std::fprintf(stderr, "the output folder must be a full path\n");
        return 2;
    }
    int written = 0;
    for (const SPreset& preset : presets)
    {
        if (!WritePreset(argv[1], preset, output))
            return 1;
        ++written;
    }
    std::printf("%d factory presets in %s\n", written, output.c_str());
    return 0;
}
