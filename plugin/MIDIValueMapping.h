#pragma once
// Mapping between a controller position in [0, 1] and a parameter value through a MIDI control setting:
// the setting's min and max are placed on the parameter's own position scale and the setting's response
// curve bends the way between them. Called on the audio thread: nothing here allocates or locks.

#include "datamodel/ParamInfo.h"
#include "plugin/MIDICCSetting.h"

namespace Tarsk::Audio::Plugin
{

// Position x (0 gives the setting's min, 1 its max) to a parameter value.
double DenormalizeParamValue(const DataModel::Objects::IConstParamInfo& info, const IMIDICCSetting& setting,
                             double x);
// A parameter value to a position in [0, 1]; a value outside the setting's range gives 0 or 1, a NaN
// position 1. With min equal to max the plain position difference is used.
double NormalizeParamValue(const DataModel::Objects::IConstParamInfo& info, const IMIDICCSetting& setting,
                           double value);

}  // namespace Tarsk::Audio::Plugin
