/*
 * Subscribes to the message for the learner's whole lifetime; the enabled flag gates only the
 * callback, so changes arriving while disabled are dropped, not replayed.
 */
#include "plugin/MIDILearner.h"

namespace Tarsk::Audio::Plugin
{

CMIDILearner::CMIDILearner(const IConstMIDICCMessage& message, IMIDICCSetting& setting, bool enabled)
    : m_message(message), m_setting(setting), m_learnCommand(this, &CMIDILearner::OnMessageChanged),
      m_enabled(enabled)
{
    m_message.GetChangedEventProvider()->AddListener(m_learnCommand);
}

CMIDILearner::~CMIDILearner() { m_message.GetChangedEventProvider()->RemoveAllListeners(&m_learnCommand); }

void CMIDILearner::Enable(bool enabled)
{
    // The exchange returns the old flag, so of two racing calls with the same value only one
    // notifies.
    if (m_enabled.exchange(enabled) == enabled)
        return;
    m_enableEvent.Notify();
}

void CMIDILearner::OnMessageChanged()
{
    if (!m_enabled.load())
        return;
    m_setting.SetNumber(m_message.GetNumber());
    m_setting.SetChannel(m_message.GetChannel());
}

}  // namespace Tarsk::Audio::Plugin
