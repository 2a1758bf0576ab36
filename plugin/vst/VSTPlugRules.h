#pragma once
// The answers of the VST wrapper that follow from its inputs alone: the vendor version from a version
// text, the host category of a product category, the capability answers, the tail answer, the choice of
// an I/O configuration for the host's channel counts and the description of input and output pins.

#include <cstdint>

#include "dsp/ProcessInfo.h"
#include "plugin/vst/VSTInterface.h"

namespace TarskExt::VSTPlugin
{

// "1.11" gives 1110, "1.2.3" 1230, "2" 2000: thousands for the first part, then each further part in the
// next decimal places, its leading zeros pushing it further right. A null text gives 0.
VstInt32 ComputeVendorVersion(const char* versionText);
// The framework's product categories (0 analyzer ... 14 other) as VST categories; unknown ones give 0.
VstPlugCategory MapPlugCategory(int32_t category);
// The capability answers of the effect; hasCockosViewAsConfig (0xbeef0000) only with an editor.
VstInt32 AnswerCanDo(const char* text, bool hasEditor);
// A tail of 0 answers 1 (no tail), -1 answers 0 (host default), anything else itself.
VstInt32 AnswerTailSize(int32_t tail);

// A zero count takes the other count; two zero counts give 2 and 2.
void NormalizeChannelCounts(int32_t& inputs, int32_t& outputs);
// The supported configuration with the smallest surplus of channels over the host's counts (the first of
// equals), or -1 when none has enough channels or none is declared.
int32_t FindIOConfiguration(const Tarsk::Audio::DSP::IProcessInfo& processInfo, int32_t hostInputs,
                            int32_t hostOutputs);

// Describes input (or output) pin `index`: active pins of the current configuration with their bus
// layout and the host's arrangement (-1: none in force), inactive pins for the remaining channels of the
// process information. False, leaving the record untouched, beyond those.
bool FillPinProperties(const Tarsk::Audio::DSP::IProcessInfo& processInfo,
                       const Tarsk::Audio::DSP::IIOConfiguration& current, bool input, int32_t index,
                       int32_t arrangementType, int32_t hostCount, VstPinProperties& pin);

}  // namespace TarskExt::VSTPlugin
