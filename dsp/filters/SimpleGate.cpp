/*
 * Supplies the gate with its parameter list and product info; the signal processing is left to
 * TSimpleDynamicsFilter with CGateLaw as its law.
 */
#include "dsp/filters/SimpleGate.h"

#include "core/ModuleUse.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/RatioToText.h"
#include "dsp/FilterProductInfo.h"

namespace Tarsk::Audio::DSP::Filters
{

namespace
{

using namespace DataModel::Objects;

// Ratio defaults to 1, so the gate leaves the level unchanged until the ratio is raised.
const CBaseCoreDSPFilter::CParamInfos& GateInputs()
{
    static const System::TModuleStatic<CBaseCoreDSPFilter::CParamInfos> list(MakeDynamicsInputs(
        -80, -60, CParamInfo(kParamTypeReal, "Ratio", "", "", new CRatioToText("%.1f"), 1, 30, 1)));
    return list.Get();
}

}  // namespace

CSimpleGate::CSimpleGate(int32_t channels) : TSimpleDynamicsFilter<CGateLaw>(channels, GateInputs()) {}

// IFilter is a virtual base, so the most derived class initialises it here, ahead of the
// template's copy constructor.
CSimpleGate::CSimpleGate(const CSimpleGate& other) : IFilter(), TSimpleDynamicsFilter<CGateLaw>(other) {}

CSimpleGate::~CSimpleGate() = default;

IFilter* CSimpleGate::Clone() const { return new CSimpleGate(*this); }

const IConstFilterProductInfo& CSimpleGate::GetProductInfo() const
{
    static const System::TModuleStatic<CFilterProductInfo> info("Tarsk", "Simple Gate", "1.0", "Tarsk", "",
                                                                13, "");
    return info.Get();
}

}  // namespace Tarsk::Audio::DSP::Filters
