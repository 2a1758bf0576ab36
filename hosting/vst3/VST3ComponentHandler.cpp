/*
 * Passes a plug-in controller's edits on to the host's parameter objects. Each call loads the
 * parameters pointer once into a local, so a Clear arriving midway cannot turn it null between the
 * check and the use. Gestures go to the one automatable parameter with the id, while values go to
 * the collection with the raw id.
 */
#include "hosting/vst3/VST3ComponentHandler.h"

namespace Tarsk::Audio::VST3Host
{
using namespace Steinberg;
using namespace Steinberg::Vst;

tresult CVST3ComponentHandler::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    // FUnknown is reached through several bases, so the cast has to name one of them, and asking
    // for it gives the same pointer each time.
    if (IsSameTUID(iid, IComponentHandler::iid.bytes) || IsSameTUID(iid, FUnknown::iid.bytes))
        *obj = static_cast<IComponentHandler*>(this);
    else if (IsSameTUID(iid, IComponentHandler2::iid.bytes))
        *obj = static_cast<IComponentHandler2*>(this);
    else if (IsSameTUID(iid, IUnitHandler::iid.bytes))
        *obj = static_cast<IUnitHandler*>(this);
    else
    {
        *obj = nullptr;
        return kNoInterface;
    }
    AddRef();
    return kResultOk;
}

CVST3HostParamAdapter* CVST3ComponentHandler::FindAutomatable(ParamID id) const
{
    CVST3HostParamsAdapter* params = m_params.load();
    if (!params)
        return nullptr;
    // An id without an automatable parameter ends as null here, and its gesture is dropped.
    const int32_t index = params->IndexOfAutomatable(id);
    return index >= 0 && index < params->GetCount() ? &params->GetParam(index) : nullptr;
}

tresult CVST3ComponentHandler::beginEdit(ParamID id)
{
    if (CVST3HostParamAdapter* param = FindAutomatable(id))
        param->BeginCapture();
    return kResultOk;
}

tresult CVST3ComponentHandler::performEdit(ParamID id, ParamValue value)
{
    if (CVST3HostParamsAdapter* params = m_params.load())
        params->OnPluginPerformEdit(id, value);
    return kResultOk;
}

tresult CVST3ComponentHandler::endEdit(ParamID id)
{
    if (CVST3HostParamAdapter* param = FindAutomatable(id))
        param->EndCapture();
    return kResultOk;
}

}  // namespace Tarsk::Audio::VST3Host
