#pragma once
// A hosted VST3 plug-in as the value of a skin's custom property: it names one class of a module by path and
// class id, holds the loaded plug-in and saves and restores it with its state. A plug-in whose module is
// missing keeps its state, so that a document opened on a machine without it loses nothing.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/CharString.h"
#include "core/MemDataObject.h"
#include "hosting/AudioPluginPropertyValue.h"
#include "hosting/vst3/VST3PluginAdapter.h"

namespace Tarsk::Runtime
{
class CObjectsFactory;
}

namespace Tarsk::Audio::VST3Host
{

// The system folder of VST3 modules and their file extension.
const char* GetSystemPluginsFolder();
const char* GetPluginFileExtension();
// The folders modules named by stored documents may be loaded from: the system and local folders,
// "~/.vst3" and the folders listed in VST3_PATH.
std::vector<std::string> GetPluginFolders();

// The 32 upper-case hexadecimal digits of a class id's bytes.
std::string ClassIdToText(const Steinberg::FUID& classId);
// Exactly 32 characters are read, two per byte (a pair that is not hexadecimal gives 0); anything else
// leaves the id as it was and answers false.
bool ClassIdFromText(const char* text, Steinberg::FUID& classId);

class CVST3PluginPropertyValue : public PluginHost::CAudioPluginPropertyValue
{
public:
    static constexpr const char* kTypeId = "{F3E2022D-A285-4F68-9D9A-9BD01C3C1479}";
    static constexpr const char* kTypeName = "CVST3PluginPropertyValue";

    CVST3PluginPropertyValue() = default;
    CVST3PluginPropertyValue(const CVST3PluginPropertyValue& other);
    CVST3PluginPropertyValue& operator=(const CVST3PluginPropertyValue&) = delete;
    ~CVST3PluginPropertyValue() override;

    void* GetInterface(const char* interfaceId) override;
    const void* GetConstInterface(const char* interfaceId) const override;
    IDynamicPropertyValue* Clone() const override { return new CVST3PluginPropertyValue(*this); }
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    const char* GetPluginName() const override;
    void Connect(const Runtime::INamedObjectsFactory&) override {}
    using CAudioPluginPropertyValue::Connect;
    const char* GetTypeId() const override { return kTypeId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // Loads a class of a module chosen by the user; true when a plug-in is held afterwards.
    bool LoadPlugin(const char* path, const Steinberg::FUID& classId);
    // The same plug-in found at another place; false (nothing changed) when it cannot be created there.
    bool RelocatePlugin(const char* path);

    const char* GetPath() const { return m_path.GetCString(); }
    const Steinberg::FUID& GetClassId() const { return m_classId; }
    bool HasPendingState() const { return m_pendingState != nullptr; }
    // The state the loaded plug-in last gave, or was restored with; null when it gave none yet.
    std::shared_ptr<const CVST3StateData> GetLastGivenState() const;
    CVST3PluginAdapter* GetAdapter() const;

    // The stored form of a module path: relative to the system folder when inside it, without extension.
    static std::string MakeStoredPath(const char* path);
    // The module path of a stored form.
    static std::string ResolveStoredPath(const char* stored);

private:
    void InstallPlugin(CVST3PluginAdapter* adapter, const char* path, const Steinberg::FUID& classId);
    void KeepStateOfRefusedPlugin(Plugin::IAudioPlugin& plugin) override;
    bool KeepsPluginState() const override { return m_pendingState != nullptr; }
    bool LoadPlugin(const char* path, const Steinberg::FUID& classId, const char* loadPath);
    // The plug-in's state now, or the one it last gave when it gives none; null when there is neither.
    std::unique_ptr<CVST3StateData> CurrentStateOf() const;
    void SetLastGivenState(std::shared_ptr<const CVST3StateData> state) const;

    Core::CCharString m_path;
    Core::CCharString m_storedName;
    Steinberg::FUID m_classId;
    std::unique_ptr<CVST3StateData> m_pendingState;
    // Shared by the copies of the value (as the plug-in is); replaced, never changed, by each save that takes
    // a whole state.
    mutable std::mutex m_lastGivenLock;
    mutable std::shared_ptr<const CVST3StateData> m_lastGivenState;
    mutable std::string m_fileName;
};

// Registers the value in the object factory for the property-value interfaces.
bool RegisterVST3ObjectTypes(Runtime::CObjectsFactory& registry);

}  // namespace Tarsk::Audio::VST3Host
