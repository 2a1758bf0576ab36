/*
 * Puts the biquad, mono-quad, comb and cascade response classes into an object factory, all under
 * the function interface. The overload without arguments does the same on the shared registry.
 */
#include "dsp/DspObjectTypes.h"

#include "core/ObjectsFactory.h"
#include "dsp/BiquadFrequencyResponse.h"
#include "dsp/CombFilterFrequencyResponse.h"
#include "dsp/FilterCascadeGainResponse.h"
#include "dsp/MonoQuadFrequencyResponse.h"
#include "math/Function.h"

namespace Tarsk::Audio::DSP
{

namespace
{

template <class TClass, class TInterface>
bool Register(Runtime::CObjectsFactory& registry)
{
    // A refused registration still counts as success if the pair is already present, so repeated
    // calls keep answering true.
    return Runtime::RegisterObjectType<TClass, TInterface>(registry) ||
           registry.IsRegistered(TClass::kTypeId, TInterface::kTypeId);
}

}  // namespace

bool RegisterDspObjectTypes(Runtime::CObjectsFactory& registry)
{
    using Math::IFunction;
    bool ok = Register<Functions::CBiquadGain, IFunction>(registry);
    // The call stands before "&& ok" so that one failure does not skip the classes after it.
    ok = Register<Functions::CBiquadPhaseShift, IFunction>(registry) && ok;
    ok = Register<Functions::CMonoQuadGain, IFunction>(registry) && ok;
    ok = Register<Functions::CMonoQuadPhaseShift, IFunction>(registry) && ok;
    ok = Register<Functions::CCombFilterGain, IFunction>(registry) && ok;
    ok = Register<Functions::CFilterCascadeGainResponse, IFunction>(registry) && ok;
    return ok;
}

bool RegisterDspObjectTypes()
{
    return RegisterDspObjectTypes(Runtime::CObjectsFactory::GetInstance());
}

}  // namespace Tarsk::Audio::DSP
