#pragma once
// The entries of the presets lists: presets stored as XML files, and presets compiled into the effect
// ("legacy" presets). An entry has a name to show and one operation that makes it the current preset and
// applies it.

#include <cstdint>

#include "core/CharString.h"
#include "core/DynamicCollection.h"
#include "core/DynamicVector.h"
#include "core/FilePath.h"
#include "core/Vector.h"

namespace Tarsk::Audio::Plugin
{

class CPresetsManager;

class IPreset
{
public:
    // Owned by the entry; "" when there is none, never null.
    virtual const char* GetName() const = 0;
    // Makes the preset current and applies it.
    virtual void Load() = 0;
    virtual ~IPreset() = default;
};

using IPresets = Containers::IVector<IPreset>;

// A preset file. Name and path come from the file's path alone; the file is read only when the preset is
// loaded.
class CXMLPresetFile : public virtual IPreset
{
public:
    CXMLPresetFile() = default;
    CXMLPresetFile(const CXMLPresetFile& other) = default;
    CXMLPresetFile(CXMLPresetFile&& other) noexcept = default;
    CXMLPresetFile& operator=(const CXMLPresetFile& other) = default;
    CXMLPresetFile& operator=(CXMLPresetFile&& other) noexcept = default;
    ~CXMLPresetFile() override = default;

    void SetOwner(CPresetsManager* owner) { m_owner = owner; }
    // The name becomes the path's last component cut at its last ".".
    void SetFile(int32_t index, const char* path);

    const char* GetName() const override { return m_name.GetCString(); }
    // Makes the entry's index current (listeners see the new name first), then reads the file. Nothing
    // without an owner.
    void Load() override;

    const char* GetPath() const { return m_path.GetPath(); }
    int32_t GetIndex() const { return m_index; }
    CPresetsManager* GetOwner() const { return m_owner; }

private:
    System::CFilePath m_path;
    Core::CCharString m_name;
    int32_t m_index = -1;
    CPresetsManager* m_owner = nullptr;  // not owned
};

// A list of preset files kept by value. The manager fills a list once and never changes it afterwards.
using CXMLPresetFiles = CoreUtilities::TDynamicCollection<CXMLPresetFile, IPreset, IPresets>;

// One preset of the effect's own list, read from the effect at every use, so that an entry whose preset
// has gone is named "" and loads nothing.
class CAudioPluginLegacyPreset : public virtual IPreset
{
public:
    // Preset format of the effect's legacy presets.
    static constexpr int32_t kValuesPreset = 0;
    static constexpr int32_t kRandomPreset = 1;

    CAudioPluginLegacyPreset() = default;
    CAudioPluginLegacyPreset(CPresetsManager* owner, int32_t index) : m_owner(owner), m_index(index) {}
    CAudioPluginLegacyPreset(const CAudioPluginLegacyPreset& other) = default;
    CAudioPluginLegacyPreset& operator=(const CAudioPluginLegacyPreset& other) = default;
    ~CAudioPluginLegacyPreset() override = default;

    const char* GetName() const override;
    // Makes the index current, turns bypass off and sets the effect's inputs: a values preset sets input
    // i to value i - 1; a random preset draws a value within the input's range for each input whose
    // value is not 0, and leaves the others alone. Each input is set inside its own edit gesture.
    void Load() override;

    int32_t GetIndex() const { return m_index; }

private:
    CPresetsManager* m_owner = nullptr;  // not owned
    int32_t m_index = -1;
};

// One entry per legacy preset of the effect, in the effect's order; made once with the manager.
class CAudioPluginLegacyPresets
    : public CoreUtilities::TDynamicCollection<CAudioPluginLegacyPreset, IPreset, IPresets,
                                               Core::TNCDynamicVector<CAudioPluginLegacyPreset>>
{
public:
    explicit CAudioPluginLegacyPresets(CPresetsManager& owner);
    ~CAudioPluginLegacyPresets() override = default;
};

}  // namespace Tarsk::Audio::Plugin
