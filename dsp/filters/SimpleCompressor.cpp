#include "dsp/filters/SimpleCompressor.h"

#include "datamodel/LinearPositionMapper.h"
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

const CBaseCoreDSPFilter::CParamInfos& CompressorInputs()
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
        infos.GetItem(0) = CParamInfo(kParamTypeReal, "Threshold", "dB", "", number(), -60, 0, 0);
        // A control at rest (position 0) means no compression.
        infos.GetItem(1) = CParamInfo(kParamTypeReal, "Ratio", "", "", new CRatioToText("%.2f"), 0, 1, 1,
                                      new CLinearPositionMapper(kParamTypeReal, 1, 0));
        infos.GetItem(2) = CParamInfo(kParamTypeReal, "Attack", "ms", "", number(), 0, 1000, 10, time());
        infos.GetItem(3) = CParamInfo(kParamTypeReal, "Release", "ms", "", number(), 0, 1000, 400, time());
        return infos;
    }();
    return list;
}

}  // namespace

CSimpleCompressor::CSimpleCompressor(int32_t channels)
    : TSimpleDynamicsFilter<CCompressorLaw>(channels, CompressorInputs())
{
}

CSimpleCompressor::CSimpleCompressor(const CSimpleCompressor& other)
    : IFilter(), TSimpleDynamicsFilter<CCompressorLaw>(other)
{
}

CSimpleCompressor::~CSimpleCompressor() = default;

IFilter* CSimpleCompressor::Clone() const { return new CSimpleCompressor(*this); }

const IConstFilterProductInfo& CSimpleCompressor::GetProductInfo() const
{
    static const CFilterProductInfo info("Tarsk", "Simple Compressor", "1.0", "Tarsk", "", 13, "");
    return info;
}

}  // namespace Tarsk::Audio::DSP::Filters
