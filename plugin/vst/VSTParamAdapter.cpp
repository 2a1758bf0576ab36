#include "plugin/vst/VSTParamAdapter.h"

#include <cmath>

#include "core/ModuleUse.h"
#include "plugin/MIDIValueMapping.h"
#include "plugin/PluginDrivenChange.h"
#include "plugin/vst/AudioEffect.h"
#include "plugin/vst/VSTHostNotifier.h"

namespace TarskExt::VSTPlugin
{

namespace
{
double Clamp01(double x)
{
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

// The adapter whose write is being handed to the effect on this thread, and the host value it handed: the
// effect's setParameter comes straight back to SetFromHost with it, which then has nothing to do.
thread_local const CVSTParamAdapter* t_writingAdapter = nullptr;
thread_local float t_writtenHostValue = 0.0f;

const Tarsk::DataModel::Objects::IConstParamInfo& EmptyParamInfo()
{
    static const Tarsk::System::TModuleStatic<Tarsk::DataModel::Objects::CParamInfo> empty;
    return empty.Get();
}
}  // namespace

CVSTParamAdapter::CVSTParamAdapter() : m_info(&EmptyParamInfo()) {}

void CVSTParamAdapter::Init(AudioEffect* effect, int32_t hostIndex,
                            const Tarsk::DataModel::Objects::IConstParamInfo& info,
                            const Tarsk::Audio::Plugin::IMIDICCSetting* setting)
{
    m_info = &info;
    m_effect = effect;
    m_hostIndex = hostIndex;
    m_setting = setting;
    m_value.store(info.GetDefault());
}

double CVSTParamAdapter::Normalize(double value) const
{
    if (m_setting)
        return Tarsk::Audio::Plugin::NormalizeParamValue(*m_info, *m_setting, value);
    const double position = m_info->GetPositionMapper()->ValueToPosition(value);
    return std::isnan(position) ? 1.0 : Clamp01(position);
}

double CVSTParamAdapter::Denormalize(double normalized) const
{
    if (m_setting)
        return Tarsk::Audio::Plugin::DenormalizeParamValue(*m_info, *m_setting, normalized);
    return m_info->GetPositionMapper()->PositionToValue(normalized);
}

void CVSTParamAdapter::Write(double value, bool automate)
{
    if (std::isnan(value))
        return;
    const double old = m_value.exchange(value);
    const float normalized = float(Normalize(value));
    if (m_effect)
    {
        // A restored value is the plug-in's own, never automation: the host reads it again instead.
        const bool restored =
            !m_notifications.load() || Tarsk::Audio::Plugin::CPluginDrivenChange::IsRestoring();
        bool report = automate && !restored;
        if (m_notifier)
        {
            const bool shownChange = normalized != float(Normalize(old));
            if (restored && shownChange)
            {
                // A controller's value still waiting to be reported is replaced by the restored one.
                m_pending.store(false);
                m_notifier->NoteRestoredValue();
            }
            // Once per change the host can see, and only where and when the host may hear of it.
            report = report && m_notifier->IsListening() && shownChange;
            if (report && !m_notifier->CanReportHere())
            {
                report = false;
                m_pending.store(true);
                m_notifier->NotePending();
            }
        }
        else
            report = report && m_captured.load();
        const CVSTParamAdapter* outer = t_writingAdapter;
        const float outerValue = t_writtenHostValue;
        t_writingAdapter = this;
        t_writtenHostValue = normalized;
        if (report)
            m_effect->setParameterAutomated(m_hostIndex, normalized);
        else
            m_effect->setParameter(m_hostIndex, normalized);
        t_writingAdapter = outer;
        t_writtenHostValue = outerValue;
    }
    if (value != old)
        m_valueChanged.Notify();
}

void CVSTParamAdapter::ReportPending()
{
    if (!m_pending.exchange(false) || !m_effect || !m_notifications.load() ||
        Tarsk::Audio::Plugin::CPluginDrivenChange::IsRestoring())
        return;
    const float normalized = GetHostValue();
    const CVSTParamAdapter* outer = t_writingAdapter;
    const float outerValue = t_writtenHostValue;
    t_writingAdapter = this;
    t_writtenHostValue = normalized;
    m_effect->setParameterAutomated(m_hostIndex, normalized);
    t_writingAdapter = outer;
    t_writtenHostValue = outerValue;
}

void CVSTParamAdapter::SetValue(double value)
{
    Write(value, true);
}

void CVSTParamAdapter::SetOutputValue(double value)
{
    Write(value, false);
}

void CVSTParamAdapter::SetFromHost(float normalized)
{
    if (std::isnan(normalized))
        return;
    const float h = float(Clamp01(normalized));
    // Our own write coming back through the effect: the value is already stored.
    if (t_writingAdapter == this && h == t_writtenHostValue)
        return;
    const double current = m_value.load();
    if (h == float(Normalize(current)))
        return;
    const double value = Denormalize(h);
    if (std::isnan(value) || value == current)
        return;
    m_value.store(value);
    m_valueChanged.Notify();
}

void CVSTParamAdapter::StartCapture()
{
    bool expected = false;
    if (!m_captured.compare_exchange_strong(expected, true))
        return;
    // A gesture the plug-in makes by itself (a preset it loads, a controller), or one on another thread,
    // stays inside the plug-in: hosts take begin-edit for a user's hand on a control.
    const bool toHost =
        m_effect && (!m_notifier || (m_notifications.load() && m_notifier->IsUserGestureHere()));
    m_hostGesture.store(toHost);
    if (toHost)
        m_effect->beginEdit(m_hostIndex);
    m_captureStarted.Notify();
}

void CVSTParamAdapter::StopCapture()
{
    bool expected = true;
    if (!m_captured.compare_exchange_strong(expected, false))
        return;
    if (m_hostGesture.exchange(false) && m_effect)
        m_effect->endEdit(m_hostIndex);
    m_captureStopped.Notify();
}

CVSTParamAdapters::CVSTParamAdapters(AudioEffect* effect, const Tarsk::Audio::DSP::IConstParamInfos& infos,
                                     const Tarsk::Audio::Plugin::IConstMIDICCSettings* settings,
                                     int32_t baseIndex)
    : m_count(infos.GetCount() > 0 ? infos.GetCount() : 0)
{
    m_adapters.reset(new CVSTParamAdapter[size_t(m_count)]);
    const int32_t settingsCount = settings ? settings->GetCount() : 0;
    for (int32_t j = 0; j < m_count; ++j)
        m_adapters[size_t(j)].Init(effect, baseIndex + j, infos.Get(j),
                                   j < settingsCount ? &settings->Get(j) : nullptr);
}

void CVSTParamAdapters::SetNotifier(CVSTHostNotifier* notifier)
{
    for (int32_t j = 0; j < m_count; ++j)
        m_adapters[size_t(j)].SetNotifier(notifier);
}

void CVSTParamAdapters::ReportPending()
{
    for (int32_t j = 0; j < m_count; ++j)
        m_adapters[size_t(j)].ReportPending();
}

void CVSTParamAdapters::EnableNotifications(bool enabled)
{
    for (int32_t j = 0; j < m_count; ++j)
        m_adapters[size_t(j)].EnableNotifications(enabled);
}

}  // namespace TarskExt::VSTPlugin
