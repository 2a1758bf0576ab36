#pragma once
// Test doubles of the presets tests: a fake plug-in core behind the presets host interface, a folder
// tree in a temporary folder, parameter objects and a listener command.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Command.h"
#include "core/NamedAttributes.h"
#include "datamodel/CaptureObjects.h"
#include "dsp/LegacyPresets.h"
#include "plugin/PresetsHost.h"
#include "plugin/PresetsManager.h"

namespace PresetsTest
{

using namespace Tarsk;
using namespace Tarsk::Audio::Plugin;
namespace DSP = Tarsk::Audio::DSP;

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline bool Exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Entry names in the order the system lists them, without "." and "..".
inline std::vector<std::string> ListNames(const std::string& folder, bool directories)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat info;
            const bool isDirectory = ::lstat((folder + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            if (isDirectory == directories)
                names.push_back(name);
        }
        closedir(dir);
    }
    // The manager lists names case-insensitively sorted; these fixtures use names where that is byte order.
    std::sort(names.begin(), names.end());
    return names;
}

// A preset document as the plug-in writes it: the name and one value.
inline std::string PresetDocument(const std::string& name, double value)
{
    std::ostringstream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset progName=\"" << name << "\" value=\"" << value
         << "\"/>\n";
    return text.str();
}

// A fresh temporary folder, removed with everything in it at the end of the test.
class CTempFolder
{
public:
    CTempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/presets-test-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr)
            m_path = buffer.data();
    }
    ~CTempFolder()
    {
        if (!m_path.empty())
            RemoveTree(m_path);
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::string& Path() const { return m_path; }

    // Creates the folder and its parents below the temporary folder; answers the full path.
    std::string MakeFolder(const std::string& relative) const
    {
        std::string path = m_path;
        std::stringstream parts(relative);
        std::string part;
        while (std::getline(parts, part, '/'))
        {
            if (part.empty())
                continue;
            path += "/" + part;
            ::mkdir(path.c_str(), 0700);
        }
        return path;
    }

    // A preset file holding its own name and a value; answers the full path.
    std::string MakePreset(const std::string& relative, double value = 0.0) const
    {
        const std::string path = m_path + "/" + relative;
        const size_t slash = relative.rfind('/');
        if (slash != std::string::npos)
            MakeFolder(relative.substr(0, slash));
        std::string name = relative.substr(slash == std::string::npos ? 0 : slash + 1);
        name = name.substr(0, name.rfind('.'));
        WriteText(path, PresetDocument(name, value));
        return path;
    }

private:
    static void RemoveTree(const std::string& path)
    {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0)
            return;
        if (S_ISDIR(info.st_mode))
        {
            if (DIR* dir = opendir(path.c_str()))
            {
                std::vector<std::string> names;
                while (dirent* entry = readdir(dir))
                {
                    const std::string name = entry->d_name;
                    if (name != "." && name != "..")
                        names.push_back(name);
                }
                closedir(dir);
                for (const std::string& name : names)
                    RemoveTree(path + "/" + name);
            }
            ::rmdir(path.c_str());
        }
        else
            ::unlink(path.c_str());
    }

    std::string m_path;
};

class CLambdaCommand : public virtual Core::ICommand
{
public:
    explicit CLambdaCommand(std::function<void()> action) : m_action(std::move(action)) {}
    void Execute() override { m_action(); }

private:
    std::function<void()> m_action;
};

// Parameter objects in host order, "Bypass" first.
class CParamObjects : public virtual IInputParamObjects
{
public:
    // One (min, max, default) per parameter; every value starts at its default.
    struct SRange
    {
        double min;
        double max;
        double defaultValue;
    };

    explicit CParamObjects(const std::vector<SRange>& ranges)
    {
        for (const SRange& range : ranges)
        {
            auto param = std::make_unique<DataModel::Objects::CCaptureParam>();
            param->GetInfo().SetMin(range.min);
            param->GetInfo().SetMax(range.max);
            param->GetInfo().SetDefault(range.defaultValue);
            param->SetValue(range.defaultValue);
            m_params.push_back(std::move(param));
        }
    }

    int32_t GetCount() const override { return static_cast<int32_t>(m_params.size()); }
    const DataModel::ICaptureParam& Get(int32_t index) const override { return *m_params[index]; }
    DataModel::ICaptureParam& Get(int32_t index) override { return *m_params[index]; }
    double Value(int32_t index) const { return m_params[index]->GetValue(); }

private:
    std::vector<std::unique_ptr<DataModel::Objects::CCaptureParam>> m_params;
};

// Stands in for the plug-in core: its state is the preset name and one value, written and read like
// the core's own state ("progName" sets the current name, a preset read clears the path).
class CFakePresetsHost : public virtual IPresetsHost
{
public:
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        ++writes;
        if (failWrite)
            return false;
        char* name = manager->GetCurrentPresetName();
        const bool written = stream.WriteString("progName", name);
        delete[] name;
        return written && stream.WriteDouble("value", value);
    }

    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        ++reads;
        const Containers::IConstNamedAttributes* context = stream.GetContext();
        const char* use = context ? context->GetValue("ApplicativeContext") : nullptr;
        lastContext = use ? use : "";
        char* name = nullptr;
        {
            Core::CAutoLock lock(manager->GetPresetsLock());
            if (stream.ReadString("progName", name))
                manager->SetCurrentPresetName(name);
            else
                manager->SetCurrentPresetName("Default");
            manager->SetCurrentPresetPath("");
        }
        delete[] name;
        manager->NotifyPresetChanged();
        double read = 0.0;
        value = stream.ReadDouble("value", read) ? read : 0.0;
        return true;
    }

    bool IsStateSavedInPresets() const override { return saveState; }
    void ResetToDefaults() override
    {
        ++resets;
        value = 0.0;
    }
    const DSP::ILegacyPresets* GetLegacyPresets() const override { return legacy; }
    IInputParamObjects* GetInputParamObjects() override { return inputs; }
    const char* GetFactoryPresetsFolder() const override { return factoryFolder.c_str(); }
    const char* GetUserPresetsFolder() const override { return userFolder.c_str(); }

    CPresetsManager* manager = nullptr;
    double value = 0.0;
    bool saveState = true;
    bool failWrite = false;
    mutable int writes = 0;
    int reads = 0;
    int resets = 0;
    std::string lastContext;
    std::string factoryFolder;
    std::string userFolder;
    const DSP::ILegacyPresets* legacy = nullptr;
    IInputParamObjects* inputs = nullptr;
};

// A manager over a fake core whose factory and user folders lie in one temporary folder.
class PresetsFixture : public ::testing::Test
{
protected:
    PresetsFixture()
    {
        host.factoryFolder = temp.MakeFolder("factory") + "/";
        host.userFolder = temp.MakeFolder("user") + "/";
    }

    CPresetsManager& Manager()
    {
        if (!m_manager)
        {
            m_manager = std::make_unique<CPresetsManager>(host);
            host.manager = m_manager.get();
            m_manager->Initialize();
        }
        return *m_manager;
    }

    std::string CurrentName()
    {
        char* text = Manager().GetCurrentPresetName();
        std::string result = text;
        delete[] text;
        return result;
    }

    std::string CurrentPath()
    {
        char* text = Manager().GetCurrentPresetPath();
        std::string result = text;
        delete[] text;
        return result;
    }

    // Counts preset-changed notifications from now on.
    void CountNotifications()
    {
        Manager().GetPresetChangedEvent()->AddListener(m_counter);
    }

    ~PresetsFixture() override
    {
        if (m_manager)
            m_manager->GetPresetChangedEvent()->RemoveAllListeners(&m_counter);
    }

    CTempFolder temp;
    CFakePresetsHost host;
    int notifications = 0;

private:
    CLambdaCommand m_counter{[this] { ++notifications; }};
    std::unique_ptr<CPresetsManager> m_manager;
};

}  // namespace PresetsTest
