#pragma once
// A loaded plug-in of another maker (VST 2.4, VST3 or Audio Unit) as the rest of the system uses it: its
// state, product information, audio processor, editor, presets and preset files. Each host adapts its
// format to these interfaces.

#include <cstdint>
#include <string>

#include "core/DataStream.h"
#include "core/Vector.h"
#include "datamodel/CaptureInterfaces.h"
#include "dsp/Filter.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/ProcessInfo.h"
#include "plugin/PluginEditor.h"
#include "plugin/PresetEntry.h"

namespace Tarsk::System
{
class IFileLoader;
class IFileSaver;
}  // namespace Tarsk::System

namespace Tarsk::Audio::PluginHost
{
class CHostedPluginGuard;
}

namespace Tarsk::Audio::Plugin
{

// The hosted plug-in's parameters as model objects (their values in the form of the host's parameter
// objects).
using IAudioProcessorParams = Containers::IVector<DataModel::ICaptureParam>;

// What a hosted parameter says of its use. A parameter the plug-in keeps for itself (read-only or hidden,
// or one it declares not automatable) is still listed, but a user is not offered to steer it.
class IHostedParamUse
{
public:
    virtual bool IsUserSettable() const = 0;
    virtual ~IHostedParamUse() = default;
};

// True unless the parameter says it is not for the user to set.
inline bool IsUserSettable(const DataModel::IConstCaptureParam& param)
{
    const auto* use = dynamic_cast<const IHostedParamUse*>(&param);
    return !use || use->IsUserSettable();
}

// The audio side of a hosted plug-in. Initialised from the configuring thread, processed on the audio thread;
// each host keeps the two apart with its own locks.
class IAudioProcessor
{
public:
    // What Initialize takes a maximum block size below 1 for.
    static constexpr int32_t kDefaultMaxBlockSize = 1024;
    static int32_t GetMaxBlockSize(const DSP::CFilterInitConfig& config)
    {
        return config.maxBlockSize < 1 ? kDefaultMaxBlockSize : config.maxBlockSize;
    }

    // Supported configurations and the largest channel counts.
    virtual const DSP::CProcessInfo& GetProcessInfo() const = 0;
    virtual const DSP::CIOConfiguration& GetCurrentIOConfiguration() const = 0;
    // Samples; -1 when the plug-in gives none, 0 for no tail.
    virtual int32_t GetTailSize() const = 0;
    virtual int32_t GetLatency() const = 0;
    // Stops the processor if it runs, then prepares it for the configuration and sample rate.
    virtual void Initialize(const DSP::CFilterInitConfig& config, double sampleRate) = 0;
    // A second Start while started does nothing.
    virtual void Start() = 0;
    virtual void Process(const DSP::CProcessBlock& block) = 0;
    // Clears processing state between blocks where the format allows it; hosts that cannot leave it empty.
    virtual void Reset() = 0;
    // Does nothing when not started.
    virtual void Stop() = 0;
    virtual void SetBypass(bool bypassed) = 0;
    virtual bool IsBypassed() const = 0;
    virtual IAudioProcessorParams& GetParams() = 0;
    virtual const IAudioProcessorParams& GetParams() const = 0;
    // Writes the value straight to the plug-in, without comparing or notifying; an index out of range is
    // ignored.
    virtual void SetParamValue(int32_t index, double value) = 0;
    virtual ~IAudioProcessor() = default;
};

// One loaded plug-in. Deleting it closes the hosted plug-in. Its own state is what Serialize writes.
class IAudioPlugin : public virtual Serialization::ISerializable
{
public:
    static constexpr const char* kTypeId = "{E900AD5C-B0A3-480f-A963-328411029EE6}";
    static constexpr const char* kTypeName = "IAudioPlugin";

    // The name is the plug-in's display name.
    virtual const DSP::CFilterProductInfo& GetProductInfo() const = 0;
    // Never null once the plug-in is loaded.
    virtual IAudioProcessor* GetProcessor() = 0;
    // Null when the plug-in has no editor of its own.
    virtual IPluginEditor* GetEditor() = 0;
    virtual IPresets& GetPresets() = 0;
    // Loads and saves the plug-in's preset and bank files.
    virtual System::IFileLoader* GetFileLoader() = 0;
    virtual System::IFileSaver* GetFileSaver() = 0;
    // The guard every call into the plug-in goes through (a plug-in that threw is refused there); null for a
    // kind without one.
    virtual PluginHost::CHostedPluginGuard* GetGuard() { return nullptr; }
    // Why the last Serialize gave no whole state of the plug-in (it threw, or answered a state that is
    // none), in words for the user: "<what> (in <call>)"; empty after one that did.
    virtual std::string GetStateFailure() const { return std::string(); }
};

}  // namespace Tarsk::Audio::Plugin
