#pragma once
// MIDI learn for one parameter: while enabled, every change of the watched message writes the message's
// controller number and then its channel into the parameter's setting.

#include <atomic>

#include "core/Command.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "plugin/MIDICCMessage.h"
#include "plugin/MIDICCSetting.h"

namespace Tarsk::Audio::Plugin
{

class CMIDILearner : public virtual Core::IEnable
{
public:
    // Neither is owned; the learner must be deleted before the message it watches.
    CMIDILearner(const IConstMIDICCMessage& message, IMIDICCSetting& setting, bool enabled);
    ~CMIDILearner() override;

    CMIDILearner(const CMIDILearner&) = delete;
    CMIDILearner& operator=(const CMIDILearner&) = delete;

    bool IsEnabled() const override { return m_enabled.load(); }
    Core::IEventProvider* GetEnableEventProvider() override { return &m_enableEvent; }
    // Notifies the enable event when the flag changes.
    void Enable(bool enabled) override;
    void SetEnabled(bool enabled) { Enable(enabled); }

private:
    void OnMessageChanged();

    const IConstMIDICCMessage& m_message;
    IMIDICCSetting& m_setting;
    Core::TCommand<CMIDILearner> m_learnCommand;
    // Written by the user interface, read on the thread that notifies the message.
    std::atomic<bool> m_enabled;
    Core::CEventProvider m_enableEvent;
};

}  // namespace Tarsk::Audio::Plugin
