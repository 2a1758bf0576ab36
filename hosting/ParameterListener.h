#pragma once
// A listener of one hosted parameter's gesture and value events. Hosted parameters report on the hosted
// plug-in's threads (its editor, automation, the audio thread); the listener only posts its handlers to
// the skin model's thread invoker, so every handler runs on the user-interface thread. Disconnected
// listeners are deleted through the same invoker, after any handler call already queued for them.

#include <cstdint>

#include "core/AsyncCommand.h"
#include "datamodel/CaptureInterfaces.h"

namespace Tarsk::System
{
class IThreadInvoker;
}

namespace Tarsk::Audio::PluginHost
{

class CParameterListener
{
public:
    // Registers the three commands on the parameter's events; neither is owned.
    CParameterListener(DataModel::ICaptureParam* param, System::IThreadInvoker* invoker);
    virtual ~CParameterListener();
    CParameterListener(const CParameterListener&) = delete;
    CParameterListener& operator=(const CParameterListener&) = delete;

    // Unregisters the commands and forgets the parameter; repeating it does nothing.
    virtual void Disconnect();
    virtual void OnBeginGesture() {}
    virtual void OnValueChanged() {}
    virtual void OnEndGesture() {}

    DataModel::ICaptureParam* GetParam() const { return m_param; }

    // Disconnects the listener, then deletes it through the invoker (at once without one).
    static void Dispose(CParameterListener* listener, System::IThreadInvoker* invoker);

protected:
    DataModel::ICaptureParam* m_param;

private:
    System::TAsyncCommand<CParameterListener> m_beginGesture;
    System::TAsyncCommand<CParameterListener> m_valueChanged;
    System::TAsyncCommand<CParameterListener> m_endGesture;
};

}  // namespace Tarsk::Audio::PluginHost
