#pragma once
// A hosted plug-in as the value of a custom property: it names the plug-in, shares the loaded plug-in among
// its copies, carries the routing of the hosting plug-in's channels to the hosted ones and keeps the hosted
// processor initialised with the hosting plug-in's audio settings. Each host kind derives its own value from
// CAudioPluginPropertyValue.
//
// A value crosses to the audio thread as an immutable shared item: every change makes a new value (Clone
// plus changes), and the audio thread keeps the one it works with while the user-interface thread may
// already hold the next. Both share the plug-in, which lives until the last of them lets go; the counts are
// atomic, and whichever thread releases the last reference deletes the plug-in.
//
// A plug-in that throws while the value loads it, restores its state or sets it up is refused there: the
// value lets it go, keeps its stored state (as for a missing plug-in) and its load error says why. One that
// throws later is refused by its guard (nothing more of it is called) and let go the same way when the
// slot's user interface finds it refused (LetGoOfRefusedPlugin). A plug-in that gives no state when it is
// saved has the state it last gave, or was restored with, saved in its place, and the user is told.

#include <cstdint>
#include <functional>
#include <string>

#include "core/MemDataObject.h"
#include "core/Ownership.h"
#include "datamodel/DynamicPropertyValue.h"
#include "dsp/ProcessorIOMap.h"
#include "hosting/AudioInitConfig.h"
#include "hosting/AudioPlugin.h"
#include "plugin/AudioInit.h"
#include "plugin/CustomPropertySetup.h"

namespace Tarsk::Audio::PluginHost
{

class IAudioPluginPropertyValue : public virtual DataModel::Objects::IDynamicPropertyValue,
                                  public virtual DSP::IAudioInit,
                                  public virtual Plugin::IPreferencesConnect,
                                  public virtual Plugin::IMetadataConnect
{
public:
    static constexpr const char* kTypeId = "{1CB9A905-C305-400d-8779-1D74B17255AB}";
    static constexpr const char* kTypeName = "IAudioPluginPropertyValue";

    using IPluginItem = Core::IRefCountItem<Plugin::IAudioPlugin&>;

    // The loaded plug-in's name, else the stored one, else one made from the stored path.
    virtual const char* GetPluginName() const = 0;
    // Null when no plug-in is loaded. A holder that keeps the plug-in beyond the value adds a reference.
    virtual IPluginItem* GetPlugin() const = 0;
    virtual const DSP::CProcessorIOMap& GetIOMap() const = 0;
    // Re-initialises the processor when the map differs from the stored one.
    virtual void SetIOMap(const DSP::CProcessorIOMap& map) = 0;
};

class CAudioPluginPropertyValue : public virtual IAudioPluginPropertyValue
{
public:
    static constexpr const char* kTypeId = "{5E522DDD-C426-466f-ACBD-6CBAA35C2FE6}";
    static constexpr const char* kTypeName = "CAudioPluginPropertyValue";
    // The id under which the value answers its I/O map.
    static constexpr const char* kIOMapId = "{9CBE95AB-0FFA-4D53-BDC3-E36467C9CCC0}";
    // The metadata object that adjusts the audio settings, when the property has one.
    static constexpr const char* kAudioInitConfigName = "AudioInitConfig";
    // The longest plug-in name kept from a state, in bytes (no format names its plug-ins at greater length);
    // a longer one is cut between two characters.
    static constexpr size_t kMaxPluginNameBytes = 255;

    using IAdjusterItem = Core::IRefCountItem<DSP::IAudioInitConfig&>;

    CAudioPluginPropertyValue();
    // Copies the settings and the I/O map and shares the plug-in and the adjuster.
    CAudioPluginPropertyValue(const CAudioPluginPropertyValue& other);
    CAudioPluginPropertyValue& operator=(const CAudioPluginPropertyValue&) = delete;
    ~CAudioPluginPropertyValue() override;

    void* GetInterface(const char* interfaceId) override;
    const void* GetConstInterface(const char* interfaceId) const override;
    // Never true: every assignment of a plug-in value counts as a change.
    bool IsEqual(const IDynamicPropertyValue& other) const override;

    IPluginItem* GetPlugin() const override { return m_plugin; }
    const DSP::CProcessorIOMap& GetIOMap() const override { return m_ioMap; }
    void SetIOMap(const DSP::CProcessorIOMap& map) override;

    // Takes the metadata's "AudioInitConfig", if any, as the adjuster of the next initialisations.
    void Connect(const Runtime::IClonableNamedObjectsFactory* metadata) override;
    // Lets go of the adjuster. Shared by both connections: hosts that keep preference objects extend it and
    // call this one.
    void Disconnect() override;
    using Plugin::IPreferencesConnect::Connect;

    // Re-initialises the processor when the settings differ from the stored ones.
    void SetAudioInit(const DSP::AudioInitSettings& settings) override;

    const DSP::AudioInitSettings& GetAudioInitSettings() const { return m_settings; }
    IAdjusterItem* GetAdjuster() const { return m_adjuster; }
    // Why the last load refused the plug-in (for what it declares, or because it threw), or why the plug-in
    // was let go since, in words for the user; empty after a load that gave a plug-in or found none at all.
    const std::string& GetLoadError() const { return m_loadError; }
    // Whether the loaded plug-in was refused by its guard (it threw) and is to be let go.
    bool IsPluginRefused() const;
    // Lets go of a refused plug-in as a failed load does: its state is kept (what it gave last), and the load
    // error says why ("<name> failed: <what> (in <call>)."). False when the plug-in works, or none is loaded.
    bool LetGoOfRefusedPlugin();

protected:
    // Installs a newly loaded plug-in (the value takes it over; null unloads), releasing the previous one
    // first, and initialises it when the sample rate is known; a plug-in that throws then is refused.
    void InstallPlugin(Plugin::IAudioPlugin* plugin);
    // Runs a step that calls into the loaded plug-in; true when it returned with the plug-in working. When it
    // throws, or its guard refused the plug-in, the plug-in is refused: its state is kept
    // (KeepStateOfRefusedPlugin) and it is let go, and the load error says why (while restoring, so).
    bool RunPluginStep(const std::function<void()>& step);
    // The loaded plug-in's state as it gives it now, into `state`; true when it gave a whole one. When it
    // gives none (it threw, or answered a state that is none), its guard gets one note for the user naming
    // it and saying what is saved in its place (`keptInstead`: a state kept from it, else none).
    bool TakePluginState(Serialization::CMemDataObject& state, bool keptInstead) const;
    // The words for a plug-in that failed (its guard's reason, or the text of what it threw): "<name>
    // failed: ..." or, while a state is restored, "<name> failed while restoring its state: ...".
    std::string DescribeFailure(const std::string& pluginName, const std::string& failure) const;
    // Keeps what can be kept of a plug-in being refused, as the state of a missing one; called before it
    // goes. Kinds that keep the state of missing plug-ins override it.
    virtual void KeepStateOfRefusedPlugin(Plugin::IAudioPlugin&) {}
    // Whether a state of the plug-in is kept while none is loaded (kinds that keep none: always).
    virtual bool KeepsPluginState() const { return true; }
    // The loaded plug-in's display name, or null.
    const char* GetLoadedPluginName() const;
    // The name of a plug-in known only by its (normalized) path: the file name without its extension, cut
    // as a stored name is, so that what is written reads back the same.
    static std::string NameOfPluginPath(const std::string& path);
    // Initialises the processor with the settings in force (see the .cpp); nothing without a plug-in.
    void InitializeAudio(bool applyDefaults);

    mutable std::string m_loadError;
    // Set while DeSerialize restores a stored state: failures then say so, naming the plug-in by its stored
    // name until it is loaded.
    bool m_restoring = false;
    std::string m_restoringName;

private:
    DSP::AudioInitSettings m_settings;
    IPluginItem* m_plugin = nullptr;
    DSP::CProcessorIOMap m_ioMap;
    IAdjusterItem* m_adjuster = nullptr;
};

}  // namespace Tarsk::Audio::PluginHost
