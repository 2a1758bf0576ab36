#pragma once
// The declarations of the distortion core shared by every core of the process: its 29 input parameters,
// its two meters, its five output curves and its product information. Each list is built on first use
// (thread-safe) and lives until process exit; cores copy the input and curve lists into their own and hand
// out the meter list and the product information by reference.

#include <cstdint>

#include "core/DynamicCollection.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/ParamInfo.h"
#include "dsp/FilterProductInfo.h"

namespace PluginsFilters
{
namespace Fulminor
{

using CParamInfos = Tarsk::CoreUtilities::TDynamicCollection<Tarsk::DataModel::Objects::CParamInfo,
                                                             Tarsk::DataModel::Objects::IConstParamInfo>;
using CCurveInfos = Tarsk::CoreUtilities::TDynamicCollection<Tarsk::DataModel::Objects::CCurveInfo,
                                                             Tarsk::DataModel::Objects::IConstCurveInfo>;

// Input parameters, in the order of every value set handed to the core.
enum EInputParam : int32_t
{
    kDynRange = 0,
    kDynAttack,
    kDynRelease,
    kDynAttackShape,
    kDynReleaseShape,
    kDynThreshold,
    kDynCeiling,
    kOversample,
    kShiftFreq,
    kShiftAmount,
    kXPlusDown,
    kYPlusDown,
    kXPlusUp,
    kYPlusUp,
    kYPlusMax,
    kXMinusDown,
    kYMinusDown,
    kXMinusUp,
    kYMinusUp,
    kYMinusMax,
    kSymmetric,
    kSmooth,
    kRectify,
    kBitDepth,
    kShapeMix,
    kDrive,
    kDecimation,
    kAntiAlias,
    kMix,
    kInputParamsCount
};

enum EMeter : int32_t
{
    kDynLevel = 0,
    kDistLevel,
    kMetersCount
};

enum EOutputCurve : int32_t
{
    kInputWaveformCurve = 0,
    kInputValuesCurve,
    kResponseCurve,
    kFullResponseCurve,
    kOutputValuesCurve,
    kOutputCurvesCount
};

const CParamInfos& GetInputParamsInfo();
const CParamInfos& GetMetersInfo();
const CCurveInfos& GetOutputCurvesInfo();
const Tarsk::Audio::DSP::CFilterProductInfo& GetProductInfo();

}  // namespace Fulminor
}  // namespace PluginsFilters
