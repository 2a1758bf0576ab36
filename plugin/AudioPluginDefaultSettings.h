#pragma once
// The settings that hold for every instance of the plug-in in the process: the global skin, the default
// MIDI controller assignments of the input and output parameters, the output refresh rate and the MIDI
// program-change channel, and the folders of skins the user picked on this computer. They live in "global.pref" (root element "GlobalSettings") in the preferences
// folder, which is read once per process and written only when the user changes a global setting.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/CharString.h"
#include "core/CriticalSection.h"
#include "core/DataStream.h"
#include "core/DynamicVector.h"
#include "core/EventProvider.h"
#include "core/MTEventProvider.h"
#include "core/Vector.h"
#include "datamodel/ParamInfo.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/MIDICCSetting.h"

namespace Tarsk::Audio::Plugin
{

using IConstParamInfoList = Containers::IConstVector<DataModel::Objects::IConstParamInfo>;

class IAudioPluginDefaultSettings
{
public:
    // Resets the skin, both CC lists and the refresh rate to their defaults, then reads "global.pref";
    // false when there was no file to read or it was not a global settings document.
    virtual bool Load() = 0;
    // Writes "global.pref" (through a temporary file); false when it could not be written in full.
    virtual bool Save() = 0;
    // No event.
    virtual void SetSkinFile(const char* skinFile) = 0;
    // Copies the entries both lists have into the stored list (neither is resized), then raises the
    // list's event.
    virtual void SetInputCCSettings(const IConstMIDICCSettings& settings) = 0;
    virtual void SetOutputCCSettings(const IConstMIDICCSettings& settings) = 0;
    // Raises the refresh-rate event when the rate changes; a negative or non-finite rate is ignored, and 0
    // publishes the outputs after every block.
    virtual void SetOutputRefreshRate(double rate) = 0;
    // -1 off, 0 all channels, 1 to 16 one channel; no event.
    virtual void SetProgramChangeChannel(int32_t channel) = 0;
    // Records the folder of a skin file the user picked in a skin dialog on this computer: skins a stored
    // state names there are taken like those of the skin folders. The newest first, at most
    // kMaxTrustedSkinFolders; no event (Save writes it).
    virtual void AddTrustedSkinFolder(const char* folder) = 0;
    virtual std::vector<std::string> GetTrustedSkinFolders() const = 0;
    // What the last Load found malformed in the file it read (a list declaring more entries than the file
    // holds), in words for the user; empty when nothing was.
    virtual std::string GetLoadProblem() const = 0;
    // A new[] copy that the caller frees.
    virtual void GetSkinFile(char*& skinFile) const = 0;
    // Copy the stored entries into the caller's list, for as many entries as both have.
    virtual void GetInputCCSettings(IMIDICCSettings& settings) const = 0;
    virtual void GetOutputCCSettings(IMIDICCSettings& settings) const = 0;
    virtual double GetOutputRefreshRate() const = 0;
    virtual int32_t GetProgramChangeChannel() const = 0;
    virtual void GetDefaultSkinFile(char*& skinFile) const = 0;
    // Overwrite the caller's entries with the default assignments, through the settings' setters.
    virtual void GetDefaultInputCCSettings(IMIDICCSettings& settings) const = 0;
    virtual void GetDefaultOutputCCSettings(IMIDICCSettings& settings) const = 0;
    virtual double GetDefaultOutputRefreshRate() const = 0;
    virtual Core::IEventProvider* GetInputCCSettingsChangedEvent() = 0;
    virtual Core::IEventProvider* GetOutputCCSettingsChangedEvent() = 0;
    // Raised by nothing; kept for listeners that subscribe to every settings event.
    virtual Core::IEventProvider* GetSpareChangedEvent() = 0;
    virtual Core::IEventProvider* GetOutputRefreshRateChangedEvent() = 0;
    virtual ~IAudioPluginDefaultSettings() = default;
};

// The two lists and the skin file each have their own recursive lock; list events are raised while the
// list's lock is held, so a listener may read the list again. The rates and the channel are atomic words.
class CAudioPluginDefaultSettings : public virtual IAudioPluginDefaultSettings,
                                    public virtual Serialization::ISerializable
{
public:
    static constexpr int32_t kVersion = 4;
    static constexpr double kDefaultOutputRefreshRate = 50.0;
    static constexpr const char* kRootElement = "GlobalSettings";
    static constexpr size_t kMaxTrustedSkinFolders = 16;

    // The data paths are not owned and must outlive the settings.
    explicit CAudioPluginDefaultSettings(const IAudioPluginDataPath& dataPaths);
    ~CAudioPluginDefaultSettings() override;

    CAudioPluginDefaultSettings(const CAudioPluginDefaultSettings&) = delete;
    CAudioPluginDefaultSettings& operator=(const CAudioPluginDefaultSettings&) = delete;

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    bool Load() override;
    bool Save() override;
    void SetSkinFile(const char* skinFile) override;
    void SetInputCCSettings(const IConstMIDICCSettings& settings) override;
    void SetOutputCCSettings(const IConstMIDICCSettings& settings) override;
    void SetOutputRefreshRate(double rate) override;
    void SetProgramChangeChannel(int32_t channel) override;
    void AddTrustedSkinFolder(const char* folder) override;
    std::vector<std::string> GetTrustedSkinFolders() const override;
    std::string GetLoadProblem() const override;
    void GetSkinFile(char*& skinFile) const override;
    void GetInputCCSettings(IMIDICCSettings& settings) const override;
    void GetOutputCCSettings(IMIDICCSettings& settings) const override;
    double GetOutputRefreshRate() const override { return m_outputRefreshRate.load(); }
    int32_t GetProgramChangeChannel() const override { return m_programChangeChannel.load(); }
    void GetDefaultSkinFile(char*& skinFile) const override;
    void GetDefaultInputCCSettings(IMIDICCSettings& settings) const override;
    void GetDefaultOutputCCSettings(IMIDICCSettings& settings) const override;
    void SetDefaultOutputRefreshRate(double rate);
    double GetDefaultOutputRefreshRate() const override { return m_defaultOutputRefreshRate.load(); }
    Core::IEventProvider* GetInputCCSettingsChangedEvent() override { return &m_inputCCEvent; }
    Core::IEventProvider* GetOutputCCSettingsChangedEvent() override { return &m_outputCCEvent; }
    Core::IEventProvider* GetSpareChangedEvent() override { return &m_spareEvent; }
    Core::IEventProvider* GetOutputRefreshRateChangedEvent() override { return &m_outputRefreshRateEvent; }

    // Keeps copies of the descriptors (they give each entry its range) and sizes and fills both lists
    // with the default assignments.
    void BuildDefaultCCSettings(const IConstParamInfoList& inputs, const IConstParamInfoList& outputs);

    int32_t GetInputCCSettingsCount() const;
    int32_t GetOutputCCSettingsCount() const;
    // The factory data folder without a trailing "/": the base of relative skin paths.
    const char* GetFactoryDataFolder() const { return m_factoryDataFolder.GetCString(); }

private:
    bool DeSerializeList(const Serialization::IReadDataStream& stream, const char* name, CMIDICCSettings& list,
                         System::CCriticalSection& lock);

    CMIDICCSettings m_inputCCSettings;
    CMIDICCSettings m_outputCCSettings;
    Core::CCharString m_skinFile;
    std::vector<std::string> m_trustedSkinFolders;  // under m_skinLock
    std::string m_loadProblem;                      // under m_skinLock
    const IAudioPluginDataPath& m_dataPaths;
    std::atomic<int32_t> m_programChangeChannel{-1};
    System::CMTEventProvider m_inputCCEvent;
    System::CMTEventProvider m_outputCCEvent;
    System::CMTEventProvider m_spareEvent;
    System::CMTEventProvider m_outputRefreshRateEvent;
    Core::TDynamicVector<DataModel::Objects::CParamInfo> m_inputInfos;
    Core::TDynamicVector<DataModel::Objects::CParamInfo> m_outputInfos;
    mutable System::CCriticalSection m_inputCCLock;
    mutable System::CCriticalSection m_outputCCLock;
    mutable System::CCriticalSection m_skinLock;
    Core::CCharString m_factoryDataFolder;
    std::atomic<double> m_outputRefreshRate{kDefaultOutputRefreshRate};
    std::atomic<double> m_defaultOutputRefreshRate{kDefaultOutputRefreshRate};
};

}  // namespace Tarsk::Audio::Plugin
