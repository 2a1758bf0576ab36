/*
 * Turns the programs of a hosted plug-in's root unit into preset objects and applies one on
 * request. Build works in three steps, each needing the one before: the program-change parameter,
 * then the root unit, then the program list whose id that unit names. Every preset holds the same
 * parameter id and its own normalized value, which Load passes first to the controller and then to
 * the component handler. The presets keep the pointers and the guard reference given to Build, so
 * they must be cleared before those objects go.
 */
#include "hosting/vst3/VST3Preset.h"

#include <algorithm>

#include "hosting/HostedPluginFailure.h"
#include "hosting/HostedPluginLimits.h"
#include "hosting/HostedText.h"

namespace Tarsk::Audio::VST3Host
{
using namespace Steinberg;
using namespace Steinberg::Vst;

void CVST3Preset::Load()
{
    if (m_paramId < 0)
        return;
    if (m_guard.IsRefused())
        return;
    if (m_controller)
        m_guard.Run("IEditController::setParamNormalized",
                    [&] { m_controller->setParamNormalized(static_cast<ParamID>(m_paramId), m_value); });
    if (m_handler)
        m_handler->performEdit(static_cast<ParamID>(m_paramId), m_value);
}

void CVST3Presets::Build(IEditController* controller, CVST3ComponentHandler* handler,
                         PluginHost::CHostedPluginGuard& guard)
{
    m_items.clear();
    if (!controller)
        return;
    // The plug-in's counts bound no loop of ours beyond what can be hosted.
    constexpr int32 kMost = PluginHost::kMaxHostedParameters;
    int32_t programParam = -1;
    // A negative count from the plug-in needs no check of its own: the loop then runs zero times.
    const int32 paramCount = std::min(controller->getParameterCount(), kMost);
    PluginHost::THostedRecord<ParameterInfo> info;
    for (int32 i = 0; i < paramCount && programParam < 0; ++i)
    {
        info.Clear();
        if (controller->getParameterInfo(i, info.Get()) == kResultOk &&
            (info->flags & ParameterInfo::kIsProgramChange) && info->unitId == kRootUnitId)
            programParam = static_cast<int32_t>(info->id);
    }
    if (programParam < 0)
        return;
    IUnitInfo* units = nullptr;
    if (controller->queryInterface(IUnitInfo::iid.bytes, reinterpret_cast<void**>(&units)) != kResultOk || !units)
        return;
    // Given back however the listing ends (the plug-in may throw from it).
    struct CUnitsReference
    {
        IUnitInfo* units;
        ~CUnitsReference()
        {
            PluginHost::RunHostedStep([this] { units->release(); });
        }
    } reference{units};
    const int32 unitCount = std::min(units->getUnitCount(), kMost);
    PluginHost::THostedRecord<UnitInfo> unitAnswer;
    PluginHost::THostedRecord<ProgramListInfo> listAnswer;
    PluginHost::CHostedText16 name;
    for (int32 j = 0; j < unitCount; ++j)
    {
        unitAnswer.Clear();
        if (units->getUnitInfo(j, unitAnswer.Get()) != kResultOk || unitAnswer->id != kRootUnitId)
            continue;
        const UnitInfo& unit = unitAnswer.Get();
        if (unit.programListId != kNoProgramListId)
        {
            const int32 listCount = std::min(units->getProgramListCount(), kMost);
            for (int32 k = 0; k < listCount; ++k)
            {
                listAnswer.Clear();
                if (units->getProgramListInfo(k, listAnswer.Get()) != kResultOk ||
                    listAnswer->id != unit.programListId)
                    continue;
                const ProgramListInfo& list = listAnswer.Get();
                // The loop is capped but the value below is divided by the uncapped count, so a
                // list that is cut short still gives its programs their right values.
                for (int32 i = 0; i < std::min(list.programCount, kMost); ++i)
                {
                    name.Clear();
                    const bool named = units->getProgramName(list.id, i, name.Get()) == kResultOk;
                    // A program whose name cannot be had is still added, with an empty name, so
                    // that a preset's index stays equal to its program number.
                    const std::string text = named ? UTF16ToUTF8(name.Get(), 128) : std::string();
                    // Spreads the programs evenly over 0 to 1: of five, number 0 gives 0.0, number
                    // 2 gives 0.5 and number 4 gives 1.0. A single program gives 0.0 without a
                    // division by zero.
                    const double value = list.programCount > 1 ? double(i) / double(list.programCount - 1) : 0.0;
                    m_items.push_back(std::make_unique<CVST3Preset>(programParam, value, controller, handler,
                                                                    text.c_str(), guard));
                }
                break;
            }
        }
        // The root unit has been dealt with, with or without a list, so the units after it are not
        // asked.
        break;
    }
}

}  // namespace Tarsk::Audio::VST3Host
