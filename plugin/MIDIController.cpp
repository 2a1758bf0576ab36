/*
 * Sizes both lists at construction, taking a negative count as 0, which gives an empty list.
 */
#include "plugin/MIDIController.h"

namespace Tarsk::Audio::Plugin
{

CMIDIController::CMIDIController(int32_t inputsCount, int32_t outputsCount)
    : m_inputSettings(inputsCount > 0 ? inputsCount : 0), m_outputSettings(outputsCount > 0 ? outputsCount : 0)
{
}

CMIDIController::~CMIDIController() = default;

}  // namespace Tarsk::Audio::Plugin
