#pragma once
// The configuration that every plug-in instance of the process shares: one data-path record and one
// global-settings object over it. The first instance initialises it, which builds the default MIDI
// assignments from its parameter descriptors and reads "global.pref"; later instances find it ready.

#include <atomic>
#include <mutex>
#include <utility>

#include "datamodel/PackageInfo.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/AudioPluginDefaultSettings.h"

namespace Tarsk::Audio::Plugin
{

class IStaticSettings
{
public:
    // Runs once per object: builds the default CC lists from the descriptors and loads the settings
    // file. Later calls, and calls made while another thread runs it, return once it is done.
    virtual void InitOnce(const IConstParamInfoList& inputs, const IConstParamInfoList& outputs) = 0;
    virtual CAudioPluginDefaultSettings& GetDefaultSettings() = 0;
    virtual const IAudioPluginDataPath& GetDataPaths() const = 0;
    virtual ~IStaticSettings() = default;
};

template <class TDataPaths>
class TAudioPluginConfig : public virtual IStaticSettings
{
public:
    // The arguments build the data-path record (which creates the per-user folders) before the settings.
    template <class... TArgs>
    explicit TAudioPluginConfig(TArgs&&... args)
        : m_dataPaths(std::forward<TArgs>(args)...), m_defaultSettings(m_dataPaths)
    {
    }
    ~TAudioPluginConfig() override = default;

    TAudioPluginConfig(const TAudioPluginConfig&) = delete;
    TAudioPluginConfig& operator=(const TAudioPluginConfig&) = delete;

    void InitOnce(const IConstParamInfoList& inputs, const IConstParamInfoList& outputs) override
    {
        if (m_initialized.load())
            return;
        // Two first instances built at the same time: the second waits for the first to finish, so that
        // it never copies half-built lists and the file is read once.
        std::lock_guard<std::mutex> lock(m_initMutex);
        if (m_initialized.load())
            return;
        m_defaultSettings.BuildDefaultCCSettings(inputs, outputs);
        m_defaultSettings.Load();
        m_initialized.store(true);
    }

    CAudioPluginDefaultSettings& GetDefaultSettings() override { return m_defaultSettings; }
    const IAudioPluginDataPath& GetDataPaths() const override { return m_dataPaths; }
    bool IsInitialized() const { return m_initialized.load(); }

private:
    TDataPaths m_dataPaths;
    CAudioPluginDefaultSettings m_defaultSettings;
    std::atomic<bool> m_initialized{false};
    std::mutex m_initMutex;
};

using CAudioPluginConfig = TAudioPluginConfig<CAudioPluginDllFilePaths>;

// The process's one configuration, created by the first call (later calls ignore their argument) and
// destroyed when the library is unloaded; nothing is saved then.
CAudioPluginConfig& GetAudioPluginConfig(const IPackageInfo* packageInfo);

}  // namespace Tarsk::Audio::Plugin
