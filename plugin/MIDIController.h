#pragma once
// The MIDI control of one plug-in instance: a setting per host input parameter (the core's "Bypass"
// included) and per public output parameter, and the last CC message received from the host.

#include <cstdint>

#include "core/EventProvider.h"
#include "plugin/MIDICCMessage.h"
#include "plugin/MIDICCSetting.h"

namespace Tarsk::Audio::Plugin
{

class IMIDIController
{
public:
    virtual IMIDICCSettings& GetInputSettings() = 0;
    virtual const IConstMIDICCSettings& GetConstInputSettings() const = 0;
    virtual IMIDICCSettings& GetOutputSettings() = 0;
    virtual const IConstMIDICCSettings& GetConstOutputSettings() const = 0;
    virtual const IConstMIDICCMessage& GetLastMessage() const = 0;
    virtual ~IMIDIController() = default;
    virtual Core::IEventProvider* GetEventProvider() = 0;
};

class CMIDIController : public virtual IMIDIController
{
public:
    // Both lists sized exactly, every element fresh: inputs with automation on, outputs with it off.
    CMIDIController(int32_t inputsCount, int32_t outputsCount);
    ~CMIDIController() override;

    CMIDIController(const CMIDIController&) = delete;
    CMIDIController& operator=(const CMIDIController&) = delete;

    IMIDICCSettings& GetInputSettings() override { return m_inputSettings; }
    const IConstMIDICCSettings& GetConstInputSettings() const override { return m_inputSettings; }
    IMIDICCSettings& GetOutputSettings() override { return m_outputSettings; }
    const IConstMIDICCSettings& GetConstOutputSettings() const override { return m_outputSettings; }
    const IConstMIDICCMessage& GetLastMessage() const override { return m_lastMessage; }
    Core::IEventProvider* GetEventProvider() override { return &m_eventProvider; }

    // The writable last message, which the host wrapper sets once per MIDI delivery.
    IMIDICCMessage& GetLastMessageForWriting() { return m_lastMessage; }
    CInputMIDICCSettings& GetInputSettingsCollection() { return m_inputSettings; }
    CMIDICCSettings& GetOutputSettingsCollection() { return m_outputSettings; }

private:
    CInputMIDICCSettings m_inputSettings;
    CMIDICCSettings m_outputSettings;
    CMIDICCMessage m_lastMessage;
    Core::CEventProvider m_eventProvider;
};

}  // namespace Tarsk::Audio::Plugin
