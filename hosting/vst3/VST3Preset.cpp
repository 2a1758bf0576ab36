#include "hosting/vst3/VST3Preset.h"

#include <algorithm>

#include "hosting/HostedPluginLimits.h"

namespace Tarsk::Audio::VST3Host
{
using namespace Steinberg;
using namespace Steinberg::Vst;

void CVST3Preset::Load()
{
    if (m_paramId < 0)
        return;
    if (m_controller)
        m_controller->setParamNormalized(static_cast<ParamID>(m_paramId), m_value);
    if (m_handler)
        m_handler->performEdit(static_cast<ParamID>(m_paramId), m_value);
}

void CVST3Presets::Build(IEditController* controller, CVST3ComponentHandler* handler)
{
    m_items.clear();
    if (!controller)
        return;
    // The plug-in's counts bound no loop of ours beyond what can be hosted.
    constexpr int32 kMost = PluginHost::kMaxHostedParameters;
    int32_t programParam = -1;
    const int32 paramCount = std::min(controller->getParameterCount(), kMost);
    for (int32 i = 0; i < paramCount && programParam < 0; ++i)
    {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk && (info.flags & ParameterInfo::kIsProgramChange) &&
            info.unitId == kRootUnitId)
            programParam = static_cast<int32_t>(info.id);
    }
    if (programParam < 0)
        return;
    IUnitInfo* units = nullptr;
    if (controller->queryInterface(IUnitInfo::iid.bytes, reinterpret_cast<void**>(&units)) != kResultOk || !units)
        return;
    const int32 unitCount = std::min(units->getUnitCount(), kMost);
    for (int32 j = 0; j < unitCount; ++j)
    {
        UnitInfo unit{};
        if (units->getUnitInfo(j, unit) != kResultOk || unit.id != kRootUnitId)
            continue;
        if (unit.programListId != kNoProgramListId)
        {
            const int32 listCount = std::min(units->getProgramListCount(), kMost);
            for (int32 k = 0; k < listCount; ++k)
            {
                ProgramListInfo list{};
                if (units->getProgramListInfo(k, list) != kResultOk || list.id != unit.programListId)
                    continue;
                for (int32 i = 0; i < std::min(list.programCount, kMost); ++i)
                {
                    String128 name{};
                    if (units->getProgramName(list.id, i, name) != kResultOk)
                        name[0] = 0;
                    const double value = list.programCount > 1 ? double(i) / double(list.programCount - 1) : 0.0;
                    m_items.push_back(std::make_unique<CVST3Preset>(programParam, value, controller, handler,
                                                                    UTF16ToUTF8(name).c_str()));
                }
                break;
            }
        }
        break;
    }
    units->release();
}

}  // namespace Tarsk::Audio::VST3Host
