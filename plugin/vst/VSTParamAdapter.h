#pragma once
// Host parameters as model objects. Each adapter is at once the plug-in's model object of one parameter
// (read and written by the user interface, MIDI control, the state code and the core) and the host's
// view of it as a normalized float: a write from inside the plug-in reaches the host, as automation
// while an edit gesture is open, and gestures become the host's begin-edit and end-edit calls.
//
// Threads: the audio thread (host automation), the host's user-interface thread (edits, gestures) and the
// core's threads (MIDI, state, output publication). The value is one atomic double; each event provider
// notifies under its own lock on the calling thread.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/MTEventProvider.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/ParamInfo.h"
#include "dsp/Filter.h"
#include "plugin/GUIConnections.h"
#include "plugin/MIDICCSetting.h"

class AudioEffect;

namespace TarskExt::VSTPlugin
{

class CVSTHostNotifier;

class CVSTParamAdapter : public virtual Tarsk::DataModel::ICaptureParam
{
public:
    CVSTParamAdapter();
    CVSTParamAdapter(const CVSTParamAdapter&) = delete;
    CVSTParamAdapter& operator=(const CVSTParamAdapter&) = delete;
    ~CVSTParamAdapter() override = default;

    // Takes the value of the descriptor's default. The descriptor, the effect and the setting are borrowed
    // (a null setting normalizes through the descriptor's own position mapper). The descriptor is read only,
    // never changed, and must outlive every use of the adapter: the plug-in's come from its core, which keeps
    // them until it shuts down. Before Init the adapter answers an empty descriptor.
    void Init(AudioEffect* effect, int32_t hostIndex, const Tarsk::DataModel::Objects::IConstParamInfo& info,
              const Tarsk::Audio::Plugin::IMIDICCSetting* setting);
    // With a notifier (borrowed; the wrapper's), the host hears what the notifier allows, from where it
    // allows it: gestures of the user only, values once per change. Without one, every gesture is the
    // host's begin-edit and end-edit and a value is automation while a gesture is open.
    void SetNotifier(CVSTHostNotifier* notifier) { m_notifier = notifier; }

    // The model object.
    Tarsk::Core::IEventProvider* GetValueChangedEvent() const { return &m_valueChanged; }
    double GetValue() const override { return m_value.load(); }
    const Tarsk::DataModel::Objects::IConstParamInfo& GetInfo() const override { return *m_info; }
    const Tarsk::DataModel::IConstObjectInfo& GetObjectInfo() const override { return *m_info; }
    // A write from inside the plug-in: the host hears of it (as automation during a gesture); listeners
    // are notified when the value changed. A value that is not a number is ignored.
    void SetValue(double value) override;
    // Each reports its edge to the host once.
    void StartCapture();
    void StopCapture();
    bool IsCaptured() const override { return m_captured.load(); }
    Tarsk::Core::IEventProvider* GetStartCaptureEvent() const { return &m_captureStarted; }
    Tarsk::Core::IEventProvider* GetStopCaptureEvent() const { return &m_captureStopped; }

    Tarsk::Core::IEventProvider* GetValueChangedEventProvider() const override
    {
        return GetValueChangedEvent();
    }
    Tarsk::Core::IEventProvider* GetBeginCaptureEventProvider() const override
    {
        return GetStartCaptureEvent();
    }
    Tarsk::Core::IEventProvider* GetEndCaptureEventProvider() const override { return GetStopCaptureEvent(); }
    void BeginCapture() override { StartCapture(); }
    void EndCapture() override { StopCapture(); }

    // The host side. A host value outside [0, 1] is clamped; one that is not a number is ignored. No host
    // call is made.
    void SetFromHost(float normalized);
    float GetHostValue() const { return float(Normalize(GetValue())); }
    // Output publication: as SetValue, but never as automation.
    void SetOutputValue(double value);
    // A flag with nothing to order around it: a plain store rather than a fence per adapter at every
    // state the wrapper reads.
    void EnableNotifications(bool enabled) { m_notifications.store(enabled, std::memory_order_release); }
    bool AreNotificationsEnabled() const { return m_notifications.load(); }
    // Reports the value to the host when it changed where it could not be reported (another thread).
    void ReportPending();

    int32_t GetHostIndex() const { return m_hostIndex; }
    const Tarsk::Audio::Plugin::IMIDICCSetting* GetSetting() const { return m_setting; }
    double Normalize(double value) const;
    double Denormalize(double normalized) const;

private:
    void Write(double value, bool automate);

    std::atomic<bool> m_notifications{true};
    int32_t m_hostIndex = 0;
    AudioEffect* m_effect = nullptr;
    CVSTHostNotifier* m_notifier = nullptr;
    // The open gesture was reported to the host (begin-edit sent): end-edit follows it.
    std::atomic<bool> m_hostGesture{false};
    // A changed value waits to be reported from the user-interface thread.
    std::atomic<bool> m_pending{false};
    // Shared with the core rather than copied: a copy per adapter (with a clone of the descriptor's
    // metadata) made most of an instance's creation and close.
    const Tarsk::DataModel::Objects::IConstParamInfo* m_info;
    const Tarsk::Audio::Plugin::IMIDICCSetting* m_setting = nullptr;
    mutable Tarsk::System::CMTEventProvider m_valueChanged;
    mutable Tarsk::System::CMTEventProvider m_captureStarted;
    mutable Tarsk::System::CMTEventProvider m_captureStopped;
    std::atomic<bool> m_captured{false};
    std::atomic<double> m_value{0.0};
};

// The adapters of one side, sized once at construction: adapter j borrows descriptor j, takes setting j
// (when the list has one) and answers host index base + j.
class CVSTParamAdapters
{
public:
    CVSTParamAdapters(AudioEffect* effect, const Tarsk::Audio::DSP::IConstParamInfos& infos,
                      const Tarsk::Audio::Plugin::IConstMIDICCSettings* settings, int32_t baseIndex);
    CVSTParamAdapters(const CVSTParamAdapters&) = delete;
    CVSTParamAdapters& operator=(const CVSTParamAdapters&) = delete;

    int32_t GetAdaptersCount() const { return m_count; }
    CVSTParamAdapter& GetAdapter(int32_t index) { return m_adapters[size_t(index)]; }
    const CVSTParamAdapter& GetAdapter(int32_t index) const { return m_adapters[size_t(index)]; }
    void EnableNotifications(bool enabled);
    void SetNotifier(CVSTHostNotifier* notifier);
    void ReportPending();

private:
    std::unique_ptr<CVSTParamAdapter[]> m_adapters;
    int32_t m_count;
};

// The input side, "Bypass" first: the core's writable parameter objects.
class CVSTParamsAdapter : public CVSTParamAdapters, public virtual Tarsk::Audio::Plugin::IInputParams
{
public:
    using CVSTParamAdapters::CVSTParamAdapters;

    int32_t GetCount() const override { return GetAdaptersCount(); }
    const Tarsk::DataModel::ICaptureParam& Get(int32_t index) const override { return GetAdapter(index); }
    Tarsk::DataModel::ICaptureParam& Get(int32_t index) override { return GetAdapter(index); }
};

// The public outputs, read-only for the plug-in's readers.
class CConstVSTParamsAdapter : public CVSTParamAdapters,
                               public virtual Tarsk::Audio::Plugin::IConstOutputParams
{
public:
    using CVSTParamAdapters::CVSTParamAdapters;

    int32_t GetCount() const override { return GetAdaptersCount(); }
    const Tarsk::DataModel::IConstCaptureParam& Get(int32_t index) const override
    {
        return GetAdapter(index);
    }
};

}  // namespace TarskExt::VSTPlugin
