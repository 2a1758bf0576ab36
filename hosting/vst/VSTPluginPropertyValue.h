#pragma once
// A hosted VST 2.4 plug-in as the value of a skin's custom property: it names the plug-in by file path and
// unique id, holds the loaded plug-in and saves and restores it with its state and I/O map. A plug-in whose
// file is missing (or lies outside the plug-in folders) keeps its state, so that a document opened on a
// machine without it loses nothing. Paths are stored relative to the plug-ins folder, which the hosting
// plug-in's "vst_plugins_path" preference may replace. A loaded plug-in that gives no state when it is saved
// (it throws, or answers a chunk that is none) has the state it last gave, or was restored with, saved in its
// place: its slot keeps its identity, so that the document loads it again.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/CharString.h"
#include "core/CriticalSection.h"
#include "datamodel/CaptureInterfaces.h"
#include "hosting/AudioPluginPropertyValue.h"
#include "hosting/vst/VSTPluginAdapter.h"
#include "hosting/vst/VSTStateData.h"

namespace Tarsk::Runtime
{
class CObjectsFactory;
}

namespace Tarsk::Audio::VSTHost
{

class CVSTPluginPropertyValue : public PluginHost::CAudioPluginPropertyValue
{
public:
    static constexpr const char* kTypeId = "{37B3E375-2258-4189-8507-350088B68F4C}";
    static constexpr const char* kTypeName = "CVSTPluginPropertyValue";
    // The preference that replaces the plug-ins folder, and the name it has in older preference files.
    static constexpr const char* kPluginsPathPreference = "vst_plugins_path";
    static constexpr const char* kPluginsPathPreference64 = "vst_plugins_path_x64";

    using IPreferenceItem = Core::IRefCountItem<const DataModel::IConstCaptureString&>;

    CVSTPluginPropertyValue() = default;
    // Copies path, name, id and the kept state; shares the plug-in and the preference.
    CVSTPluginPropertyValue(const CVSTPluginPropertyValue& other);
    CVSTPluginPropertyValue& operator=(const CVSTPluginPropertyValue&) = delete;
    ~CVSTPluginPropertyValue() override;

    void* GetInterface(const char* interfaceId) override;
    const void* GetConstInterface(const char* interfaceId) const override;
    IDynamicPropertyValue* Clone() const override { return new CVSTPluginPropertyValue(*this); }
    // The base answer, then the same plug-in id and path.
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    // The loaded plug-in's name, else the stored one, else the file name without extension.
    const char* GetPluginName() const override;

    // Takes the "vst_plugins_path" preference (else "vst_plugins_path_x64"); nothing when already connected.
    void Connect(const Runtime::INamedObjectsFactory& preferences) override;
    using CAudioPluginPropertyValue::Connect;
    // Lets go of the preference and of the metadata's adjuster.
    void Disconnect() override;

    const char* GetTypeId() const override { return kTypeId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // The folder stored paths are relative to: the preference's text when connected and not empty, else
    // the default plug-ins folder; normalized.
    std::string GetPluginsFolder() const;
    // The folders a path named by stored data may be loaded from, in the order a relative one is looked for:
    // the plug-ins folder, the system and local folders of both Linux conventions (/usr/lib/vst,
    // /usr/lib/lxvst, /usr/local/lib/vst, /usr/local/lib/lxvst), "~/.vst", "~/.lxvst" and the absolute
    // folders listed in VST_PATH and LXVST_PATH.
    std::vector<std::string> GetPluginFolders() const;

    // Loads the plug-in a user chose (id picks one plug-in of a shell, 0 otherwise); true when a plug-in is
    // held afterwards. A failed load keeps the path, id and kept state.
    bool LoadPlugin(const char* path, int32_t id);
    // The same plug-in found at another place; false, with nothing changed, when the file holds another one.
    bool RelocatePlugin(const char* path);

    const char* GetPath() const { return m_path.GetCString(); }
    int32_t GetPluginID() const { return m_pluginID; }
    bool HasPendingState() const { return m_pendingState != nullptr; }
    const CVSTStateData* GetPendingState() const { return m_pendingState.get(); }
    // The state the loaded plug-in last gave, or was restored with; null when it gave none yet.
    const CVSTStateData* GetLastGivenState() const { return m_lastGivenState.get(); }
    CVSTPluginAdapter* GetAdapter() const;
    bool IsConnectedToPreferences() const { return m_preference != nullptr; }

    // The stored form of a path: relative to the plug-ins folder when inside it, without extension.
    std::string MakeStoredPath(const char* path) const;
    // The plug-in path of a stored form.
    std::string ResolveStoredPath(const char* stored) const;

private:
    // The adapter of a file, created for the value's audio settings when they are known.
    CVSTPluginAdapter* LoadAdapter(const char* path, int32_t id) const;
    // A stored relative path that the plug-ins folder lacks, in the first search folder that has it;
    // otherwise the resolved path as it is.
    std::string FindStoredPlugin(const std::string& stored, const std::string& resolved) const;
    void InstallPlugin(CVSTPluginAdapter* adapter, const char* path, int32_t id);
    void KeepStateOfRefusedPlugin(Plugin::IAudioPlugin& plugin) override;
    bool KeepsPluginState() const override { return m_pendingState != nullptr; }
    // The plug-in's state now, or the one it last gave when it gives none; null when there is neither.
    std::unique_ptr<CVSTStateData> CurrentStateOf() const;
    void SetLastGivenState(std::shared_ptr<const CVSTStateData> state) const;
    // LoadPlugin's steps; loadPath is the file actually opened, null for one that must not be.
    bool LoadPlugin(const char* path, int32_t id, const char* loadPath);

    Core::CCharString m_path;
    Core::CCharString m_storedName;
    int32_t m_pluginID = 0;
    IPreferenceItem* m_preference = nullptr;
    mutable System::CCriticalSection m_lock;
    std::unique_ptr<CVSTStateData> m_pendingState;
    // Shared by the copies of the value (as the plug-in is); replaced, never changed, by each save that
    // takes a whole state.
    mutable std::shared_ptr<const CVSTStateData> m_lastGivenState;
    mutable std::string m_fileName;
};

// Registers the value in the object factory for the property-value interfaces.
bool RegisterVSTObjectTypes(Runtime::CObjectsFactory& registry);

}  // namespace Tarsk::Audio::VSTHost
