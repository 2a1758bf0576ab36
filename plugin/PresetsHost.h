#pragma once
// What the presets manager needs of the plug-in core that owns it. The core implements this interface
// and hands itself to its CPresetsManager.

#include "core/DataStream.h"
#include "core/Vector.h"
#include "datamodel/CaptureInterfaces.h"
#include "dsp/LegacyPresets.h"

namespace Tarsk::Audio::Plugin
{

// Input parameter objects in host order: object 0 is the core's "Bypass", then the effect's inputs.
using IInputParamObjects = Containers::IVector<DataModel::ICaptureParam>;

class IPresetsHost : public virtual Serialization::ISerializable
{
public:
    // From ISerializable: Serialize writes the plug-in state into a preset document and answers false
    // when a write failed; DeSerialize reads the state back (the stream's context "ApplicativeContext" is
    // "Preset"). Reading the state sets the current preset name through the manager, under its lock.

    // The description's serialize-state option: without it a saved preset holds only its root element.
    virtual bool IsStateSavedInPresets() const = 0;
    // Every input back to its default value; used when there is no default preset.
    virtual void ResetToDefaults() = 0;
    // The effect's own presets; null when it has none.
    virtual const DSP::ILegacyPresets* GetLegacyPresets() const = 0;
    // Null while the host's parameter objects are not connected.
    virtual IInputParamObjects* GetInputParamObjects() = 0;
    // Folder paths ("" when there is none); read again at every scan.
    virtual const char* GetFactoryPresetsFolder() const = 0;
    virtual const char* GetUserPresetsFolder() const = 0;

    ~IPresetsHost() override = default;
};

}  // namespace Tarsk::Audio::Plugin
