// Writes the factory presets of the plug-in from their definitions. Every preset is the state of a fresh
// instance with the listed settings, saved by the plug-in's own preset save, so the files always follow the
// state format of the build that made them.
//
//   tarsk-factory-presets DEFINITIONS OUTPUT_FOLDER   write the presets
//   tarsk-factory-presets --list                      the settings: name, unit, minimum, maximum, default
//   tarsk-factory-presets --manual-table DESCRIPTIONS OUTPUT_FILE
//                                                     the manual's table of host parameters (tbl source)
//
// Definitions are plain text: "[Folder/Name]" starts a preset (the folder may be empty or nested), then one
// "Setting = value" line per setting that differs from its default, in the setting's own unit (an option's
// number counts from its minimum). "#" starts a comment. Both builds share the definitions: every setting
// means the same in mono and in stereo.
//
// The manual's table has one row per host parameter, in the host's order: the number, the name, the range
// and the default as the plug-in itself prints them, and the description kept in DESCRIPTIONS under the
// setting's name ("[Name]" lines, several in a row sharing the text below them). A parameter without a
// description fails the build, so that no setting goes undocumented.

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "datamodel/ParamConverters.h"
#include "plugin/PluginProductInfo.h"
#include "plugin/vst/VSTPlug.h"
#include "fulminor/PluginMain.h"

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

// Descriptions by setting name: "[Name]" lines, then the text (lines joined with a space). Several names
// in a row share the text that follows them.
bool ReadDescriptions(const char* path, std::map<std::string, std::string>& descriptions)
{
    std::ifstream file(path);
    if (!file)
    {
        std::fprintf(stderr, "%s: cannot be read\n", path);
        return false;
    }
    std::vector<std::string> names;
    bool inText = false;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number)
    {
        line = Trim(line);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[')
        {
            if (line.back() != ']' || line.size() < 3)
            {
                std::fprintf(stderr, "%s:%d: a setting's header is \"[Name]\"\n", path, number);
                return false;
            }
            if (inText)
                names.clear();
            inText = false;
            names.push_back(Trim(line.substr(1, line.size() - 2)));
            if (descriptions.count(names.back()) != 0)
            {
                std::fprintf(stderr, "%s:%d: \"%s\" is described twice\n", path, number, names.back().c_str());
                return false;
            }
            descriptions[names.back()];
            continue;
        }
        if (names.empty())
        {
            std::fprintf(stderr, "%s:%d: text before the first \"[Name]\"\n", path, number);
            return false;
        }
        inText = true;
        for (const std::string& name : names)
        {
            std::string& text = descriptions[name];
            text += (text.empty() ? "" : " ") + line;
        }
    }
    for (const auto& [name, text] : descriptions)
        if (text.empty())
        {
            std::fprintf(stderr, "%s: \"%s\" has no text\n", path, name.c_str());
            return false;
        }
    return true;
}

// Text for troff inside a table: backslashes escaped, a hyphen before a digit becomes a minus sign, and a
// control character at the start of a line is defused.
std::string TroffText(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\\')
            out += "\\e";
        else if (c == '-' && i + 1 < text.size() && (std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0 ||
                                                      text[i + 1] == '.'))
            out += "\\-";
        else if (c == '|' || c == '\t')
            out += ' ';  // the column separator
        else
            out += c;
    }
    if (!out.empty() && (out.front() == '.' || out.front() == '\''))
        out.insert(0, "\\&");
    return out;
}

// A value as the plug-in prints it, followed by the unit ("22.0 k" and "Hz" make "22.0 kHz").
std::string ValueText(const Tarsk::DataModel::Objects::IConstParamInfo& info, double value)
{
    std::string text;
    if (Tarsk::DataModel::Objects::IParamValueToText* converter = info.GetValueToText())
    {
        char* printed = nullptr;
        converter->ValueToText(&printed, value);
        if (printed)
            text = Trim(printed);
        delete[] printed;
    }
    if (text.empty())
    {
        char number[32];
        std::snprintf(number, sizeof(number), "%g", value);
        text = number;
    }
    const std::string unit = info.GetUnit() ? info.GetUnit() : "";
    if (!unit.empty())
    {
        // A unit prefix is a letter after a blank: "22.0 k".
        const bool prefixed = text.size() > 2 && std::isalpha(static_cast<unsigned char>(text.back())) != 0 &&
                              text[text.size() - 2] == ' ';
        text += (prefixed ? "" : " ") + unit;
    }
    return text;
}

// The named choices of an integer setting with at most a dozen of them (none when they are plain numbers).
std::string ChoicesText(const Tarsk::DataModel::Objects::IConstParamInfo& info)
{
    using namespace Tarsk::DataModel::Objects;
    if (info.GetType() == kParamTypeReal || info.GetMax() - info.GetMin() > 11 || info.GetMax() - info.GetMin() < 2)
        return {};
    std::string choices;
    for (double value = info.GetMin(); value <= info.GetMax(); ++value)
    {
        const std::string text = ValueText(info, value);
        if (text.find_first_not_of("0123456789") == std::string::npos)
            return {};
        choices += (choices.empty() ? "" : ", ") + text;
    }
    return choices;
}

void AddRow(std::string& table, int32_t index, const std::string& name, const std::string& range,
            const std::string& defaultText, const std::string& description)
{
    if (index > 0)
        table += ".sp 2p\n";
    table += std::to_string(index) + "|" + TroffText(name) + "|T{\n" + TroffText(range) + "\nT}|" +
             TroffText(defaultText) + "|T{\n" + TroffText(description) + "\nT}\n";
}

int ManualTable(const char* descriptionsPath, const char* outputPath)
{
    std::map<std::string, std::string> descriptions;
    if (!ReadDescriptions(descriptionsPath, descriptions))
        return 1;
    CInstance instance;
    if (!instance.IsValid())
    {
        std::fprintf(stderr, "the plug-in could not be created\n");
        return 1;
    }
    std::string table =
        ".\\\" The host parameters of the plug-in, made at build time from its own descriptors.\n"
        ".ds version " + std::string(Tarsk::Audio::Plugin::kPluginVersion) + "\n"
        ".TS H\n"
        "tab(|);\n"
        "rb2 lb2 lb2 lb2 lb\n"
        "r2 lw(1.2i)2 lw(1.3i)2 lw(0.62i)2 lw(2.3i).\n"
        "_\n"
        "#|Setting|Range|Default|What it does\n"
        "_\n"
        ".TH\n";
    int missing = 0;
    auto describe = [&](const char* name) -> std::string {
        const auto found = descriptions.find(name ? name : "");
        if (found != descriptions.end())
            return found->second;
        std::fprintf(stderr, "%s: no description of the setting \"%s\"\n", descriptionsPath, name ? name : "");
        ++missing;
        return {};
    };
    const auto& inputs = *instance.Core().GetInputParams();
    int32_t index = 0;
    for (int32_t i = 0; i < inputs.GetCount(); ++i, ++index)
    {
        const auto& info = inputs.Get(i).GetInfo();
        std::string description = describe(info.GetName());
        const std::string choices = ChoicesText(info);
        if (!choices.empty())
            description += " Choices: " + choices + ".";
        AddRow(table, index, info.GetName(), ValueText(info, info.GetMin()) + " to " + ValueText(info, info.GetMax()),
               ValueText(info, info.GetDefault()), description);
    }
    const auto& outputs = instance.Core().GetOutputParamsInfo();
    for (int32_t i = 0; i < outputs.GetCount(); ++i, ++index)
    {
        const auto& info = outputs.Get(i);
        AddRow(table, index, std::string("OUT:") + info.GetName(),
               ValueText(info, info.GetMin()) + " to " + ValueText(info, info.GetMax()), "read only",
               describe(info.GetName()));
    }
    table += "_\n.TE\n";
    if (missing > 0)
        return 1;
    std::FILE* file = std::fopen(outputPath, "w");
    if (!file)
    {
        std::fprintf(stderr, "%s: cannot be written\n", outputPath);
        return 1;
    }
    const bool written = std::fwrite(table.data(), 1, table.size(), file) == table.size();
    if (std::fclose(file) != 0 || !written)
    {
        std::fprintf(stderr, "%s: cannot be written\n", outputPath);
        std::remove(outputPath);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0)
        return List();
    if (argc == 4 && std::strcmp(argv[1], "--manual-table") == 0)
        return ManualTable(argv[2], argv[3]);
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s DEFINITIONS OUTPUT_FOLDER | --list | --manual-table DESCRIPTIONS OUTPUT_FILE\n",
                     argv[0]);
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
