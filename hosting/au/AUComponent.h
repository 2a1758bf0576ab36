#pragma once
// Audio Units: the identity of a unit, the lines of a bundle listing, the adapter's entry points and the
// kept state of a unit. No Audio Unit system exists on this platform: no unit is ever found or opened, and
// the stored forms are kept so that documents made where units exist keep their hosted units' state.

#include <cstdint>
#include <string>
#include <vector>

#include "core/CharString.h"
#include "core/DataStream.h"
#include "core/MemDataObject.h"
#include "hosting/AudioPlugin.h"

namespace Tarsk::Audio::AUHost
{

// Three four-character codes; all zero names no unit.
struct AUComponentID
{
    uint32_t type = 0;
    uint32_t subType = 0;
    uint32_t manufacturer = 0;

    bool IsEmpty() const { return type == 0 && subType == 0 && manufacturer == 0; }
    bool operator==(const AUComponentID& other) const
    {
        return type == other.type && subType == other.subType && manufacturer == other.manufacturer;
    }
    bool operator!=(const AUComponentID& other) const { return !(*this == other); }
};

// One line of a bundle listing.
struct AUComponentEntry
{
    AUComponentID id;
    Core::CCharString name;
};

// The folder of the system's Audio Unit bundles, where the load dialog opens.
const char* GetComponentsFolder();

// The first four characters, the first in the most significant byte; missing ones give 0 bytes, and no
// text gives 0.
uint32_t FourCharCodeFromText(const char* text);
// True for the six component types a listing accepts (effect, music effect, generator, MIDI processor,
// music device, panner).
bool IsAcceptedComponentType(uint32_t type);
// The product category of a component type: 2 for effects, 10 music device, 11 generator, 12 MIDI
// processor, 13 panner, 14 any other.
int32_t GetComponentTypeCategory(uint32_t type);
// Splits a component's name "Maker: Product" at its first ':' when that stands at index 1 or later; without
// one there, the whole name is the plug-in name and the maker is empty.
void SplitComponentName(const char* name, Core::CCharString& pluginName, Core::CCharString& maker);

// The entry points of the Audio Unit host. Units cannot be opened here, so no adapter instance exists.
class CAUPluginAdapter
{
public:
    // The units a component bundle declares that the system knows: always none here.
    static std::vector<AUComponentEntry> ListComponents(const char* path);
    // A new adapter for the unit, owned by the caller, or null: always null here ("none found").
    static Plugin::IAudioPlugin* Create(const AUComponentID& id);

    CAUPluginAdapter() = delete;
};

// The saved state of a unit that could not be opened: its values are kept by name and written back
// unchanged; nothing is applied anywhere.
class CAUStateData : public virtual Serialization::ISerializable
{
public:
    // Largest "chunk" kept from a stored state.
    static constexpr uint64_t kMaxChunkSize = uint64_t(1) << 30;

    CAUStateData() = default;
    CAUStateData(const CAUStateData& other) = default;
    CAUStateData& operator=(const CAUStateData& other) = default;

    // Writes every kept value; true when every write succeeded.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Keeps "version", "bypassed", "auId.type", "auId.subType", "auId.manufacturer" and "chunk": a present
    // value replaces the kept one, an absent one is dropped unless the reader is incremental. True when all
    // six were present, else the reader's incremental flag.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    const Serialization::CMemDataObject& GetValues() const { return m_values; }

private:
    Serialization::CMemDataObject m_values;
};

}  // namespace Tarsk::Audio::AUHost
