#include "plugin/vst/VSTHostNotifier.h"

#include <time.h>

#include "plugin/vst/AudioEffect.h"

namespace TarskExt::VSTPlugin
{

namespace
{
// The monotonic clock, as the audio thread may read it (no lock, no allocation).
int64_t NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
}  // namespace

bool CVSTHostNotifier::IsUserGestureHere() const
{
    return CanReportHere() && !Tarsk::Audio::Plugin::CPluginDrivenChange::IsActive();
}

void CVSTHostNotifier::SetEditorOpen(bool open)
{
    // An editor just opened counts as idled until its idle calls have had time to come.
    m_lastIdleNs.store(NowNs());
    m_editorOpen.store(open);
}

void CVSTHostNotifier::NoteEditorIdle()
{
    m_lastIdleNs.store(NowNs());
}

bool CVSTHostNotifier::IsEditorIdled() const
{
    return m_editorOpen.load() && NowNs() - m_lastIdleNs.load() < kIdleLapseNs;
}

void CVSTHostNotifier::NoteRestoredValue()
{
    // Before the host has the effect it reads everything anyway.
    if (!IsListening())
        return;
    m_displayPending.store(true);
    Tarsk::Audio::Plugin::CPluginDrivenChange::NotifyAtRestoreEnd(*this);
}

void CVSTHostNotifier::OnRestoreEnded()
{
    if (CanReportHere())
        ReportDisplayUpdate();
}

void CVSTHostNotifier::ReportDisplayUpdate()
{
    if (!IsListening() || !m_displayPending.exchange(false) || !m_effect)
        return;
    m_effect->updateDisplay();
}

}  // namespace TarskExt::VSTPlugin
