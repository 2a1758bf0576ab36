/*
 * Builds descriptors in layers: the parameter functions attach converters and mappers, and the
 * response curve combines the fixed frequency axis with a gain axis chosen by the caller.
 */
#include "dsp/filters/StockFilterDescriptors.h"

#include "datamodel/PositionMappers.h"
#include "math/FunctionsLibrary.h"

namespace Tarsk::Audio::DSP::Filters
{

using DataModel::Objects::CCurveInfo;
using DataModel::Objects::CLogPositionMapper;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::CParamValueToText;
using DataModel::Objects::kParamTypeReal;

CParamValueToText* CreateFrequencyToText()
{
    auto* toText = new CParamValueToText("%.2f", true, "{value}");
    toText->SetSignificantDigits(3);
    toText->SetRemoveTrailingZeros(true);
    toText->SetSpaceBeforePrefix(true);
    return toText;
}

// The mapper gets the same min and max as the parameter, and both must be above 0 for their
// logarithms to exist. On a logarithmic scale from 20 to 20000 the midpoint is about 632, not
// 10010.
CParamInfo MakeFrequencyParamInfo(const char* name, double min, double max, double defaultValue)
{
    return CParamInfo(kParamTypeReal, name, "Hz", "", CreateFrequencyToText(), min, max, defaultValue,
                      new CLogPositionMapper(kParamTypeReal, min, max));
}

CParamInfo MakeGainParamInfo(const char* name)
{
    return CParamInfo(kParamTypeReal, name, "dB", "", new CParamValueToText("%+.1f", false, "{value}"), -40,
                      40, 0);
}

CParamInfo MakeResponseFrequencyAxis()
{
    return CParamInfo(kParamTypeReal, "Frequency", "Hz", "", nullptr, 20, 22000, 20);
}

// A curve on this axis must return amplitude factors: 40 dB is 10^(40 / 20) = 100. Curves that
// return decibels need MakeGaindBAxis.
CParamInfo MakeLinearGainAxis()
{
    using Math::FunctionsLibrary;
    return CParamInfo(kParamTypeReal, "Gain", "dB", "", nullptr, FunctionsLibrary::FromdB(-40),
                      FunctionsLibrary::FromdB(40), FunctionsLibrary::FromdB(0));
}

CParamInfo MakeGaindBAxis()
{
    return CParamInfo(kParamTypeReal, "Gain", "dB", "", nullptr, -40, 40, 0);
}

CCurveInfo MakeResponseCurveInfo(const char* name, const CParamInfo& yAxis)
{
    return CCurveInfo(name, "", MakeResponseFrequencyAxis(), yAxis, nullptr);
}

}  // namespace Tarsk::Audio::DSP::Filters
