#pragma once
// Descriptor pieces shared by the stock filter blocks: the frequency and gain parameters with their
// converters and mappers, and the axes of the frequency response curves.

#include "datamodel/CurveInfo.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/ParamValueToText.h"

namespace Tarsk::Audio::DSP::Filters
{

// "%.2f" with SI prefixes, 3 significant digits, trailing zeros removed and a blank before the prefix
// ("1.5 k"). A new object for the descriptor to own.
DataModel::Objects::CParamValueToText* CreateFrequencyToText();

// A real frequency parameter in "Hz" with the frequency converter and a logarithmic mapper over its range.
DataModel::Objects::CParamInfo MakeFrequencyParamInfo(const char* name, double min, double max,
                                                      double defaultValue);

// A real gain parameter in "dB", -40 to 40, default 0, printed with "%+.1f" and mapped linearly.
DataModel::Objects::CParamInfo MakeGainParamInfo(const char* name);

// The x axis of every response curve: "Frequency" in "Hz", 20 to 22000, default 20.
DataModel::Objects::CParamInfo MakeResponseFrequencyAxis();

// The y axes of the response curves: linear gain ("Gain" in "dB", 0.01 to 100, default 1: the values are
// linear gains shown in decibels) and gain in decibels (-40 to 40, default 0).
DataModel::Objects::CParamInfo MakeLinearGainAxis();
DataModel::Objects::CParamInfo MakeGaindBAxis();

// A response curve with the frequency x axis and the given y axis; the comment is empty.
DataModel::Objects::CCurveInfo MakeResponseCurveInfo(const char* name,
                                                     const DataModel::Objects::CParamInfo& yAxis);

}  // namespace Tarsk::Audio::DSP::Filters
