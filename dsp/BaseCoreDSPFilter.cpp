/*
 * Carries a leaf block through its life and decides, block by block, whether it has to run at all.
 * Initialize settles the configuration and channel counts before calling the hooks, since those
 * may read them. Afterwards each block enters through Process or ProcessSilence; both work on the
 * same count of silent frames, which the first resets and the second advances until the tail has
 * passed. Hooks do nothing by default, and the output getters fall back on shared empty objects,
 * so a derived block overrides just what it uses.
 */
#include "dsp/BaseCoreDSPFilter.h"

#include <limits>

#include "core/ModuleUse.h"
#include "datamodel/DynamicPropertyValue.h"
#include "dsp/AudioStreamFunctions.h"
#include "dsp/EmptyStream.h"
#include "dsp/FilterProperties.h"
#include "dsp/FilterPropertiesVariations.h"
#include "dsp/LegacyPresets.h"
#include "dsp/ProcessInfo.h"
#include "math/Function.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

namespace
{

// The empty outputs of blocks that publish none of a kind: created once, never written.
const CParamsValues& NoValues()
{
    static const System::TModuleStatic<CParamsValues> values;
    return values.Get();
}

// One mutable object stands behind the default flag getters for strings, curves, surfaces and
// custom properties, in all blocks. A block that publishes one of these kinds must therefore
// override its flags getter along with its values getter, or its flags would be shared with other
// blocks.
Core::CDirtyFlags& NoFlags()
{
    static System::TModuleStatic<Core::CDirtyFlags> flags;
    return flags.Get();
}

// Stops at the largest value instead of wrapping: a negative silent count would fall below the
// tail and start processing again. Comparing with max - frames avoids the overflow itself, which
// is undefined for signed integers. Counts of zero or less add nothing.
int64_t SaturatingAdd(int64_t count, int32_t frames)
{
    if (frames <= 0)
        return count;
    return count > std::numeric_limits<int64_t>::max() - frames ? std::numeric_limits<int64_t>::max()
                                                                  : count + frames;
}

}  // namespace

CBaseCoreDSPFilter::CBaseCoreDSPFilter() = default;

// Copies the running state too, such as the bypass flag, silent count and configuration index, so
// the copy needs no Initialize to hold the same settings. A new member has to be added to this
// list by hand, or the copy silently gets its default value.
CBaseCoreDSPFilter::CBaseCoreDSPFilter(const CBaseCoreDSPFilter& other)
    : IFilter(),
      m_sampleRate(other.m_sampleRate),
      m_tailSize(other.m_tailSize),
      m_latency(other.m_latency),
      m_bypassed(other.m_bypassed),
      m_inputsCount(other.m_inputsCount),
      m_outputsCount(other.m_outputsCount),
      m_inputParams(other.m_inputParams),
      m_inputStrings(other.m_inputStrings),
      m_inputCurves(other.m_inputCurves),
      m_inputSurfaces(other.m_inputSurfaces),
      m_inputCustomProperties(other.m_inputCustomProperties),
      m_outputParams(other.m_outputParams),
      m_privateOutputParams(other.m_privateOutputParams),
      m_outputStrings(other.m_outputStrings),
      m_outputCurves(other.m_outputCurves),
      m_outputSurfaces(other.m_outputSurfaces),
      m_outputCustomProperties(other.m_outputCustomProperties),
      m_silentFramesCount(other.m_silentFramesCount),
      m_configurationIndex(other.m_configurationIndex)
{
}

CBaseCoreDSPFilter::~CBaseCoreDSPFilter() = default;

void CBaseCoreDSPFilter::Initialize(const CFilterInitConfig& config, double sampleRate)
{
    // Has to be stored before GetCurrentIOConfiguration is called below, which reads it.
    m_configurationIndex = config.configurationIndex;
    m_inputsCount = config.inputsCount;
    m_outputsCount = config.outputsCount;
    const IIOConfiguration& configuration = GetCurrentIOConfiguration();
    const int32_t inputs = configuration.GetInputsInfo().GetCount();
    const int32_t outputs = configuration.GetOutputsInfo().GetCount();
    // A count out of range means the configuration's full count: with 2 inputs, -1 and 5 both
    // become 2, while 0 and 1 are kept.
    if (m_inputsCount < 0 || m_inputsCount > inputs)
        m_inputsCount = inputs;
    if (m_outputsCount < 0 || m_outputsCount > outputs)
        m_outputsCount = outputs;

    m_sampleRate = sampleRate;
    Prepare(config, sampleRate);

    if (config.applyDefaults)
    {
        // Defaults travel the same way as later input changes, and only after Prepare, so
        // OnInputsChanged can rely on what Prepare set up.
        CFilterProperties defaults;
        defaults.SetDefaults(*this);
        SetInputs(defaults);
    }
    m_silentFramesCount = 0;
    // Resetting last lets the block's state start from the rate, counts and inputs set above.
    DoReset();
}

void CBaseCoreDSPFilter::Terminate() {}

void CBaseCoreDSPFilter::SetInputs(const IConstFilterProperties& properties)
{
    // One changed parameter is enough: the hook then gets the whole set of values, and the return
    // keeps it to one call however many flags are dirty.
    const Containers::IConstVector<Core::IDirty>& flags = properties.GetChangeFlags(kInputParams);
    for (int32_t i = 0; i < flags.GetCount(); ++i)
        if (flags.Get(i).IsDirty())
        {
            OnInputsChanged(properties.GetParamsValues());
            return;
        }
}

const IIOConfiguration& CBaseCoreDSPFilter::GetCurrentIOConfiguration() const
{
    const IProcessInfo& info = GetProcessInfo();
    const Containers::IConstVector<IIOConfiguration>& configurations = info.GetIOConfigurations();
    // The index starts at -1, so before Initialize, or with an index beyond the list, the process
    // info itself serves as the configuration.
    if (m_configurationIndex >= 0 && m_configurationIndex < configurations.GetCount())
        return configurations.Get(m_configurationIndex);
    return info;
}

void CBaseCoreDSPFilter::Process(const CProcessBlock& block)
{
    // Sound has arrived, so the tail has to be waited out again from the start.
    m_silentFramesCount = 0;
    // Analyze takes references and needs both sides. DoProcess runs even when one is missing, so
    // an override has to check the pointers it uses.
    if (block.inputs && block.outputs)
        Analyze(*block.inputs, *block.outputs, block.framesCount, block.variations);
    DoProcess(block);
}

bool CBaseCoreDSPFilter::ProcessSilence(const CProcessBlock& block)
{
    if (!block.outputs)
        return false;
    const int32_t tail = GetTailSize();
    // The count covers earlier silent blocks only. With a tail of 1000 and blocks of 512 frames,
    // the blocks starting at 0 and 512 are processed and the one starting at 1024 is skipped; a
    // tail of 0 skips the first silent block. A negative tail is never skipped.
    if (tail >= 0 && m_silentFramesCount >= tail && !KeepsProcessingWhenSilent())
    {
        // Skipped blocks still end on the new input values.
        if (block.variations)
            SetInputs(block.variations->GetCurrentProperties());
        // Runs between the block's current and next inputs, so a block that advances its own
        // clocks here does so with the values the skipped frames began with.
        SkipSamples(block.framesCount);
        ClearAudioStreams(*block.outputs);
        m_silentFramesCount = SaturatingAdd(m_silentFramesCount, block.framesCount);
        if (block.variations)
            SetInputs(block.variations->GetNextProperties());
        return false;
    }
    // Advanced before the hooks run, so GetSilentFramesCount already includes this block when they
    // ask, and a restart made by a hook is not overwritten.
    m_silentFramesCount = SaturatingAdd(m_silentFramesCount, block.framesCount);
    CEmptyStreams silence(GetCurrentIOConfiguration().GetInputsInfo().GetCount(), block.framesCount);
    Analyze(silence, *block.outputs, block.framesCount, block.variations);
    // The caller's block is const, so the inputs are replaced in a copy. The empty streams live on
    // this stack frame, so DoProcess must not keep the pointer.
    CProcessBlock silentBlock = block;
    silentBlock.inputs = &silence;
    DoProcess(silentBlock);
    return true;
}

// Leaves the silent count as it is, unlike Initialize.
void CBaseCoreDSPFilter::Reset() { DoReset(); }

void CBaseCoreDSPFilter::UpdateOutputs()
{
    UpdateOutputParams();
    UpdateOutputCurves();
}

void CBaseCoreDSPFilter::UpdateOutputObjects() {}

const IConstParamsValues& CBaseCoreDSPFilter::GetOutputParamsValues() const { return NoValues(); }

const IConstParamsValues& CBaseCoreDSPFilter::GetPrivateOutputParamsValues() const { return NoValues(); }

const IConstStringValues& CBaseCoreDSPFilter::GetOutputStrings() const
{
    static const System::TModuleStatic<Containers::CTextsValueVector> none;
    return none.Get();
}

IDirtyFlags& CBaseCoreDSPFilter::GetOutputStringsDirtyFlags() { return NoFlags(); }

const IConstCurveValues& CBaseCoreDSPFilter::GetOutputCurves() const
{
    static const System::TModuleStatic<Containers::TPointersValueVector<Math::IFunction>> none;
    return none.Get();
}

IDirtyFlags& CBaseCoreDSPFilter::GetOutputCurvesDirtyFlags() { return NoFlags(); }

const IConstSurfaceValues& CBaseCoreDSPFilter::GetOutputSurfaces() const
{
    static const System::TModuleStatic<Containers::TPointersValueVector<Math::IBinaryFunction>> none;
    return none.Get();
}

IDirtyFlags& CBaseCoreDSPFilter::GetOutputSurfacesDirtyFlags() { return NoFlags(); }

const IConstCustomPropertyValues& CBaseCoreDSPFilter::GetOutputCustomProperties() const
{
    static const System::TModuleStatic<
        Containers::TPointersValueVector<DataModel::Objects::IDynamicPropertyValue>>
        none;
    return none.Get();
}

IDirtyFlags& CBaseCoreDSPFilter::GetOutputCustomPropertiesDirtyFlags() { return NoFlags(); }

const ILegacyPresets& CBaseCoreDSPFilter::GetLegacyPresets() const { return CLegacyPresets::GetEmpty(); }

// Empty defaults for the hooks. A block without its own DoProcess writes nothing to its outputs.
void CBaseCoreDSPFilter::OnInputsChanged(const IConstParamsValues&) {}
void CBaseCoreDSPFilter::SkipSamples(int32_t) {}
void CBaseCoreDSPFilter::UpdateOutputParams() {}
void CBaseCoreDSPFilter::UpdateOutputCurves() {}
void CBaseCoreDSPFilter::Prepare(const CFilterInitConfig&, double) {}
void CBaseCoreDSPFilter::DoReset() {}
void CBaseCoreDSPFilter::DoProcess(const CProcessBlock&) {}
bool CBaseCoreDSPFilter::KeepsProcessingWhenSilent() const { return false; }
void CBaseCoreDSPFilter::Analyze(const IAudioStreams&, const IAudioStreams&, int32_t,
                                 const IConstFilterPropertiesVariations*)
{
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
