#pragma once
// The one interface through which every DSP block is driven, leaf or composite, and the two records that
// cross it: the initialisation record and the block record.
//
// Calling order: construction (descriptor lists filled) -> Initialize (again whenever the sample rate,
// block size or channel layout changes) -> any number of SetInputs, Process, ProcessSilence, UpdateOutputs
// and UpdateOutputObjects -> Reset at any time between blocks -> Terminate when processing is suspended.
// The descriptor lists never change after construction; callers may keep references to them and to the
// value vectors for the block's lifetime. No block takes a lock: the plug-in core serialises all calls.

#include <cstdint>

#include "core/Vector.h"
#include "dsp/AudioStream.h"
#include "dsp/Dirty.h"
#include "dsp/MIDITarget.h"
#include "dsp/ParamsValues.h"
#include "dsp/ValueVector.h"

namespace Tarsk
{
namespace Math
{
class IFunction;
class IBinaryFunction;
}  // namespace Math
namespace Serialization
{
class ISerializable;
}  // namespace Serialization
namespace DataModel
{
namespace Objects
{
class IConstParamInfo;
class IConstStringInfo;
class IConstCurveInfo;
class IConstSurfaceInfo;
class IConstCustomPropertyInfo;
class IDynamicPropertyValue;
}  // namespace Objects
}  // namespace DataModel

namespace Audio
{
namespace DSP
{

class ITransportInfo;
class IConstFilterProperties;
class IConstFilterPropertiesVariations;
class IConstFilterProductInfo;
class IProcessInfo;
class IIOConfiguration;
class IOutputDataSync;
class ILegacyPresets;

struct CFilterInitConfig
{
    // Initialize sets every input to its descriptor's default.
    bool applyDefaults = true;
    // Largest number of frames of one Process call; -1 when not given.
    int32_t maxBlockSize = -1;
    // Variation records preallocated per kind by the variations record.
    int32_t variationFrames = 1;
    // Index into the process info's supported configurations; -1 selects the main configuration.
    int32_t configurationIndex = -1;
    // Channels to use; -1 takes the count of the current configuration.
    int32_t inputsCount = -1;
    int32_t outputsCount = -1;
};

// Copied by value whenever a caller redirects one of its fields; what it points to belongs to the caller.
struct CProcessBlock
{
    IAudioStreams* inputs = nullptr;
    IAudioStreams* outputs = nullptr;
    int32_t framesCount = 0;
    // Input changes taking effect during this block; null when nothing changed.
    const IConstFilterPropertiesVariations* variations = nullptr;
    const Containers::IConstVector<MIDI::IConstMIDIEvent>* midiInput = nullptr;
    MIDI::IMIDITarget* midiOutput = nullptr;
    const ITransportInfo* transport = nullptr;
};

using IConstParamInfos = Containers::IConstVector<DataModel::Objects::IConstParamInfo>;
using IConstStringInfos = Containers::IConstVector<DataModel::Objects::IConstStringInfo>;
using IConstCurveInfos = Containers::IConstVector<DataModel::Objects::IConstCurveInfo>;
using IConstSurfaceInfos = Containers::IConstVector<DataModel::Objects::IConstSurfaceInfo>;
using IConstCustomPropertyInfos = Containers::IConstVector<DataModel::Objects::IConstCustomPropertyInfo>;
using IConstStringValues = Containers::IConstValueVector<const char*>;
using IConstCurveValues = Containers::IConstValueVector<const Math::IFunction&>;
using IConstSurfaceValues = Containers::IConstValueVector<const Math::IBinaryFunction&>;
using IConstCustomPropertyValues = Containers::IConstValueVector<const DataModel::Objects::IDynamicPropertyValue&>;
// Writable so that the reader can clear the flags of the objects it has taken.
using IDirtyFlags = Containers::IVector<Core::IDirty>;

class IFilter
{
public:
    // A new copy owned by the caller.
    virtual IFilter* Clone() const = 0;
    virtual const IConstFilterProductInfo& GetProductInfo() const = 0;
    virtual void Initialize(const CFilterInitConfig& config, double sampleRate) = 0;
    virtual void Terminate() = 0;

    virtual const IConstParamInfos& GetInputParamsInfo() const = 0;
    virtual const IConstStringInfos& GetInputStringsInfo() const = 0;
    virtual const IConstCurveInfos& GetInputCurvesInfo() const = 0;
    virtual const IConstSurfaceInfos& GetInputSurfacesInfo() const = 0;
    virtual const IConstCustomPropertyInfos& GetInputCustomPropertiesInfo() const = 0;
    virtual void SetInputs(const IConstFilterProperties& properties) = 0;

    virtual const IProcessInfo& GetProcessInfo() const = 0;
    virtual const IIOConfiguration& GetCurrentIOConfiguration() const = 0;
    // Samples; -1 means the output never decays to silence.
    virtual int32_t GetTailSize() const = 0;
    virtual int32_t GetLatency() const = 0;

    virtual void Process(const CProcessBlock& block) = 0;
    // Called when every input sample of the block is silent; answers false when the block was skipped
    // (its outputs cleared) rather than processed.
    virtual bool ProcessSilence(const CProcessBlock& block) = 0;
    virtual void Reset() = 0;
    // A block that answers true is run by the bypass manager without ramps or dry path.
    virtual bool HandlesOwnBypass() const = 0;
    // Called by the bypass manager instead of ProcessSilence on every block in which the block is switched
    // off and its dry input is passed on unchanged. A block whose current settings make it an exact identity
    // may take the block's input changes and bring its state to what running on that input would have left
    // (answering true), so that it can be switched on again at once, without fades, as if it had run all
    // along. Answers false, changing nothing, otherwise.
    virtual bool FollowBypassedInput(const CProcessBlock& /*block*/) { return false; }
    virtual void SetBypass(bool bypassed) = 0;
    // Saved and restored by the plug-in core when not null.
    virtual Serialization::ISerializable* GetInternalState() = 0;
    // Null: the plug-in core's own refresh counter is used.
    virtual IOutputDataSync* GetOutputDataSync() = 0;
    virtual void UpdateOutputs() = 0;
    virtual void UpdateOutputObjects() = 0;

    // Every value vector has one entry per descriptor of its list, in the same order; every dirty-flag
    // vector one flag per output object, raised when the block replaced its value.
    virtual const IConstParamInfos& GetOutputParamsInfo() const = 0;
    virtual const IConstParamsValues& GetOutputParamsValues() const = 0;
    virtual const IConstParamInfos& GetPrivateOutputParamsInfo() const = 0;
    virtual const IConstParamsValues& GetPrivateOutputParamsValues() const = 0;
    virtual const IConstStringInfos& GetOutputStringsInfo() const = 0;
    virtual const IConstStringValues& GetOutputStrings() const = 0;
    virtual IDirtyFlags& GetOutputStringsDirtyFlags() = 0;
    virtual const IConstCurveInfos& GetOutputCurvesInfo() const = 0;
    virtual const IConstCurveValues& GetOutputCurves() const = 0;
    virtual IDirtyFlags& GetOutputCurvesDirtyFlags() = 0;
    virtual const IConstSurfaceInfos& GetOutputSurfacesInfo() const = 0;
    virtual const IConstSurfaceValues& GetOutputSurfaces() const = 0;
    virtual IDirtyFlags& GetOutputSurfacesDirtyFlags() = 0;
    virtual const IConstCustomPropertyInfos& GetOutputCustomPropertiesInfo() const = 0;
    virtual const IConstCustomPropertyValues& GetOutputCustomProperties() const = 0;
    virtual IDirtyFlags& GetOutputCustomPropertiesDirtyFlags() = 0;
    virtual const ILegacyPresets& GetLegacyPresets() const = 0;

    virtual ~IFilter() = default;
};

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
