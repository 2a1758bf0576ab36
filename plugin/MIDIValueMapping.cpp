/*
 * Converts between controller positions and parameter values by linear interpolation on the
 * mapper's position scale, bending the controller side with the response curve one way and its
 * inverse the other.
 */
#include "plugin/MIDIValueMapping.h"

#include <cmath>
#include <cstdint>

#include "datamodel/ResponseCurves.h"

namespace Tarsk::Audio::Plugin
{

using DataModel::Objects::GetResponseCurveFunctions;
using DataModel::Objects::IParamPositionMapper;

double DenormalizeParamValue(const DataModel::Objects::IConstParamInfo& info, const IMIDICCSetting& setting,
                             double x)
{
    const Math::IFunction* curve = nullptr;
    GetResponseCurveFunctions(static_cast<uint32_t>(setting.GetCurve()), &curve, nullptr);
    const IParamPositionMapper* mapper = info.GetPositionMapper();
    const double a = mapper->ValueToPosition(setting.GetMin());
    const double b = mapper->ValueToPosition(setting.GetMax());
    const double shaped = curve ? curve->Evaluate(x) : x;
    // With a = 0.2, b = 0.6 and shaped = 0.5 the position is 0.4.
    return mapper->PositionToValue(a + (b - a) * shaped);
}

double NormalizeParamValue(const DataModel::Objects::IConstParamInfo& info, const IMIDICCSetting& setting,
                           double value)
{
    const Math::IFunction* inverse = nullptr;
    GetResponseCurveFunctions(static_cast<uint32_t>(setting.GetCurve()), nullptr, &inverse);
    const IParamPositionMapper* mapper = info.GetPositionMapper();
    const double a = mapper->ValueToPosition(setting.GetMin());
    const double b = mapper->ValueToPosition(setting.GetMax());
    double p = mapper->ValueToPosition(value) - a;
    // A reversed range works because the signs cancel: a = 0.8, b = 0.2 and a value at 0.5 give
    // -0.3 / -0.6 = 0.5.
    if (a != b)
        p /= b - a;
    // NaN fails both comparisons below, so without this test it would reach the inverse curve.
    if (std::isnan(p))
        p = 1.0;
    else if (p < 0.0)
        p = 0.0;
    else if (p > 1.0)
        p = 1.0;
    return inverse ? inverse->Evaluate(p) : p;
}

}  // namespace Tarsk::Audio::Plugin
