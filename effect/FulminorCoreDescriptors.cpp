/*
 * Describes the distortion core's inputs, meters and curves (ranges, units, defaults, value texts
 * and position mappers) and its product data. A getter for a list goes through Shared, which runs
 * one builder on first use; the builder hands a braced list to Fill, which sizes the collection
 * and assigns the entries by position. That position is what ties an entry to its enumerator in
 * the header, so both orders have to change together.
 */
#include "effect/FulminorCoreDescriptors.h"

#include "core/ModuleUse.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamValueToText.h"
#include "datamodel/PositionMappers.h"
#include "math/TFunction.h"

namespace PluginsFilters
{
namespace Fulminor
{

using namespace Tarsk::DataModel::Objects;

namespace
{

constexpr uint32_t kBoolean = kParamTypeBoolean;
constexpr uint32_t kInteger = kParamTypeInteger;
constexpr uint32_t kReal = kParamTypeReal;

IParamValueToText* Format(const char* format)
{
    return new CParamValueToText(format, false, "{value}");
}

// The names, separated by semicolons, stand for consecutive values from firstValue on, so a list
// needs max - min + 1 of them: "None;2x;4x" serves the range 0 to 2.
IParamValueToText* Enum(const char* names, int32_t firstValue = 0)
{
    return new CEnumToText(names, firstValue);
}

// min + (max - min) NormExp3(p): fine resolution for short times.
IParamPositionMapper* TimeMapper(double max)
{
    // The mapper gets clones of the exponential and of its logarithm, one for each direction; they
    // have to stay a matching pair, or a position and its value would disagree.
    return new CFunctionPositionMapper(kReal, Tarsk::Math::GetNormExp3()->Clone(), Tarsk::Math::GetNormLog3()->Clone(),
                                       0, max);
}

IParamValueToText* FrequencyText()
{
    // Significant digits suit a range from 20 to 22000 better than fixed decimals, because the
    // relative rounding error stays alike at both ends.
    auto* text = new CParamValueToText("%.2f", true, "{value}");
    text->SetSignificantDigits(3);
    text->SetRemoveTrailingZeros(true);
    text->SetSpaceBeforePrefix(true);
    return text;
}

CParamInfo Param(uint32_t type, const char* name, const char* unit, double min, double max, double defaultValue,
                 IParamValueToText* text = nullptr, IParamPositionMapper* mapper = nullptr)
{
    return CParamInfo(type, name, unit, "", text, min, max, defaultValue, mapper);
}

CParamInfo Axis(const char* name, const char* unit, double min, double max)
{
    return CParamInfo(kReal, name, unit, "", nullptr, min, max, 0, nullptr);
}

template <class TCollection, class TItem, int32_t N>
void Fill(TCollection& list, TItem (&&items)[N])
{
    // N is deduced from the braced list, so the size follows the entries. They are temporaries of
    // the call, and the collection keeps what assignment gives it.
    list.SetCount(N, true);
    for (int32_t i = 0; i < N; ++i)
        list.GetItem(i) = items[i];
}

// Thirty-two names for the values 1 to 32, which is why the list is used with a first value of 1:
// value 16 shows "16 bits" and 32, the default, shows "Off".
const char* const kBitDepthNames =
    "1 bit;2 bits;3 bits;4 bits;5 bits;6 bits;7 bits;8 bits;9 bits;10 bits;11 bits;12 bits;13 bits;14 bits;"
    "15 bits;16 bits;17 bits;18 bits;19 bits;20 bits;21 bits;22 bits;23 bits;24 bits;25 bits;26 bits;27 bits;"
    "28 bits;29 bits;30 bits;31 bits;Off";

// Holders built on first use and destroyed at process exit, after every core (cores are owned by objects
// that are torn down before static destruction).
template <class TCollection, void (*Build)(TCollection&)>
const TCollection& Shared()
{
    struct CHolder
    {
        CHolder() { Build(list); }
        TCollection list;
    };
    // Each pair of collection type and builder is its own instantiation with its own static, so
    // inputs and meters get separate lists although both are CParamInfos.
    static const Tarsk::System::TModuleStatic<CHolder> holder;
    return holder.Get().list;
}

void BuildInputs(CParamInfos& infos)
{
    // Mapper bounds repeat the parameter's own bounds (500, 5000, 20 to 22000) and have to change
    // with them. For Oversample and Decimation the value is a power of two: Decimation 3 shows
    // "8x" and 8 shows "256x". By default the curve points lie at (0, 0), (1, 1) and (-1, -1), on
    // the diagonal.
    Fill(infos, {
            Param(kReal, "Dyn Range", "%", 0, 100, 0, Format("%.0f")),
            Param(kReal, "Dyn Attack", "ms", 0, 500, 5, Format("%.1f"), TimeMapper(500)),
            Param(kReal, "Dyn Release", "ms", 0, 5000, 1000, Format("%.1f"), TimeMapper(5000)),
            Param(kReal, "Dyn Attack Shape", "%", -100, 100, 0, Format("%+.0f")),
            Param(kReal, "Dyn Release Shape", "%", -100, 100, 0, Format("%+.0f")),
            Param(kReal, "Dyn Threshold", "%", 0, 100, 0, Format("%.0f")),
            Param(kReal, "Dyn Ceiling", "%", 0, 100, 100, Format("%.0f")),
            Param(kInteger, "Oversample", "", 0, 2, 0, Enum("None;2x;4x")),
            Param(kReal, "Shift Freq", "Hz", 20, 22000, 20, FrequencyText(), new CLogPositionMapper(kReal, 20, 22000)),
            Param(kInteger, "Shift Amount", "", 0, 100, 0),
            Param(kReal, "X+ Down", "", 0, 1, 0),
            Param(kReal, "Y+ Down", "", 0, 1, 0),
            Param(kReal, "X+ Up", "", 0, 1, 1),
            Param(kReal, "Y+ Up", "", 0, 1, 1),
            Param(kReal, "Y+ Max", "", 0, 1, 1),
            Param(kReal, "X- Down", "", -1, 0, 0),
            Param(kReal, "Y- Down", "", -1, 0, 0),
            Param(kReal, "X- Up", "", -1, 0, -1),
            Param(kReal, "Y- Up", "", -1, 0, -1),
            Param(kReal, "Y- Max", "", -1, 0, -1),
            Param(kBoolean, "Symmetric", "", 0, 1, 1, Enum("No;Yes")),
            Param(kReal, "Smooth", "%", 0, 100, 0, Format("%.0f")),
            Param(kReal, "Rectify", "%", 0, 100, 0, Format("%.0f")),
            Param(kInteger, "Bit Depth", "", 1, 32, 32, Enum(kBitDepthNames, 1)),
            Param(kReal, "Shape Mix", "%", 0, 100, 100, Format("%.0f")),
            Param(kReal, "Drive", "", 0, 11, 0, Format("%.1f")),
            Param(kInteger, "Decimation", "", 0, 8, 0, Enum("None;2x;4x;8x;16x;32x;64x;128x;256x")),
            Param(kInteger, "Anti Alias", "", 0, 6, 0, Enum("None;Weak;Light;Normal;Medium;Strong;Full")),
            Param(kReal, "Mix", "%", 0, 100, 100, Format("%.0f")),
        });
}

void BuildMeters(CParamInfos& infos)
{
    Fill(infos, {
            Param(kReal, "Dyn Level", "%", 0, 100, 0),
            Param(kReal, "Dist Level", "%", 0, 100, 0),
        });
}

void BuildCurves(CCurveInfos& infos)
{
    Fill(infos, {
            CCurveInfo("Input Waveform", "", Axis("time", "s", -0.2, 0), Axis("value", "", -1, 1), nullptr),
            CCurveInfo("Input Values", "", Axis("", "", -1, 1), Axis("count", "", 0, 1), nullptr),
            CCurveInfo("Response", "", Axis("In", "", -1, 1), Axis("Out", "", -1, 1), nullptr),
            CCurveInfo("Full Response", "", Axis("In", "", -1, 1), Axis("Out", "", -1, 1), nullptr),
            CCurveInfo("Output Values", "", Axis("", "", -1, 1), Axis("count", "", 0, 1), nullptr),
        });
}

}  // namespace

const CParamInfos& GetInputParamsInfo()
{
    return Shared<CParamInfos, &BuildInputs>();
}

const CParamInfos& GetMetersInfo()
{
    return Shared<CParamInfos, &BuildMeters>();
}

const CCurveInfos& GetOutputCurvesInfo()
{
    return Shared<CCurveInfos, &BuildCurves>();
}

const Tarsk::Audio::DSP::CFilterProductInfo& GetProductInfo()
{
    static const Tarsk::System::TModuleStatic<Tarsk::Audio::DSP::CFilterProductInfo> info(
        "Varnhold Audio", "FulminorCore", "1.0", "Copyright (c) Varnhold Audio", "", 13, "");
    return info.Get();
}

}  // namespace Fulminor
}  // namespace PluginsFilters
