#include "dsp/filters/SimpleGate.h"

#include "datamodel/ParamInfo.h"
#include "datamodel/ParamValueToText.h"
#include "datamodel/PositionMappers.h"
#include "datamodel/RatioToText.h"
#include "dsp/FilterProductInfo.h"
#include "math/TFunction.h"

namespace Tarsk::Audio::DSP::Filters
{

namespace
{

using namespace DataModel::Objects;

const CBaseCoreDSPFilter::CParamInfos& GateInputs()
{
    static const CBaseCoreDSPFilter::CParamInfos list = [] {
        auto number = [] { return new CParamValueToText("%.1f", false, "{value}"); };
        // Times are mapped so that short times get most of a control's travel.
        auto time = [] {
            return new CFunctionPositionMapper(kParamTypeReal, Math::GetNormExp3()->Clone(),
                                               Math::GetNormLog3()->Clone(), 0, 1000);
        };
        CBaseCoreDSPFilter::CParamInfos infos;
        infos.SetCount(4, true);
        infos.GetItem(0) = CParamInfo(kParamTypeReal, "Threshold", "dB", "", number(), -80, 0, -60);
        infos.GetItem(1) = CParamInfo(kParamTypeReal, "Ratio", "", "", new CRatioToText("%.1f"), 1, 30, 1);
        infos.GetItem(2) = CParamInfo(kParamTypeReal, "Attack", "ms", "", number(), 0, 1000, 10, time());
        infos.GetItem(3) = CParamInfo(kParamTypeReal, "Release", "ms", "", number(), 0, 1000, 400, time());
        return infos;
    }();
    return list;
}

}  // namespace

CSimpleGate::CSimpleGate(int32_t channels) : TSimpleDynamicsFilter<CGateLaw>(channels, GateInputs()) {}

CSimpleGate::CSimpleGate(const CSimpleGate& other) : IFilter(), TSimpleDynamicsFilter<CGateLaw>(other) {}

CSimpleGate::~CSimpleGate() = default;

IFilter* CSimpleGate::Clone() const { return new CSimpleGate(*this); }

const IConstFilterProductInfo& CSimpleGate::GetProductInfo() const
{
    static const CFilterProductInfo info("Tarsk", "Simple Gate", "1.0", "Tarsk", "", 13, "");
    return info;
}

}  // namespace Tarsk::Audio::DSP::Filters
