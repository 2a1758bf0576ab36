#include "dsp/filters/AttenuationMeter.h"

#include "core/ModuleUse.h"
#include "datamodel/ParamInfo.h"

namespace Tarsk::Audio::DSP::Filters
{

const CBaseCoreDSPFilter::CParamInfos& AttenuationMeterOutputs()
{
    using DataModel::Objects::CParamInfo;
    using DataModel::Objects::kParamTypeReal;
    static const System::TModuleStatic<CBaseCoreDSPFilter::CParamInfos> list(
        []
        {
            CBaseCoreDSPFilter::CParamInfos infos;
            infos.SetCount(1, true);
            infos.GetItem(0) = CParamInfo(kParamTypeReal, "Attenuation", "dB", "", nullptr, -60, 0, 0);
            return infos;
        }());
    return list.Get();
}

}  // namespace Tarsk::Audio::DSP::Filters
