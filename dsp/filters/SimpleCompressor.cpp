/*
 * Supplies the compressor's parameter list, identity and cloning; the signal path is the shared
 * dynamics filter with the compressor law. With a threshold of -20 dB and a Ratio of 0.25, a level
 * of -8 dB lies 12 dB above the threshold and leaves 3 dB above it, at -17 dB.
 */
#include "dsp/filters/SimpleCompressor.h"

#include "core/ModuleUse.h"
#include "datamodel/LinearPositionMapper.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/RatioToText.h"
#include "dsp/FilterProductInfo.h"

namespace Tarsk::Audio::DSP::Filters
{

namespace
{

using namespace DataModel::Objects;

// The mapper's ends are swapped (1, then 0), so turning the control up lowers Ratio and compresses
// more.
const CBaseCoreDSPFilter::CParamInfos& CompressorInputs()
{
    // A control at rest (position 0) means no compression.
    static const System::TModuleStatic<CBaseCoreDSPFilter::CParamInfos> list(
        MakeDynamicsInputs(-60, 0,
                           CParamInfo(kParamTypeReal, "Ratio", "", "", new CRatioToText("%.2f"), 0, 1, 1,
                                      new CLinearPositionMapper(kParamTypeReal, 1, 0))));
    return list.Get();
}

}  // namespace

CSimpleCompressor::CSimpleCompressor(int32_t channels)
    : TSimpleDynamicsFilter<CCompressorLaw>(channels, CompressorInputs())
{
}

// As the most derived class this one must construct the virtual base IFilter; the initializer for
// it in the template's copy constructor is then skipped.
CSimpleCompressor::CSimpleCompressor(const CSimpleCompressor& other)
    : IFilter(), TSimpleDynamicsFilter<CCompressorLaw>(other)
{
}

CSimpleCompressor::~CSimpleCompressor() = default;

IFilter* CSimpleCompressor::Clone() const { return new CSimpleCompressor(*this); }

const IConstFilterProductInfo& CSimpleCompressor::GetProductInfo() const
{
    static const System::TModuleStatic<CFilterProductInfo> info("Tarsk", "Simple Compressor", "1.0", "Tarsk",
                                                                "", 13, "");
    return info.Get();
}

}  // namespace Tarsk::Audio::DSP::Filters
