#pragma once
// When the plug-in tells its host about parameters, and from which thread, as the hosts that record
// automation expect: nothing before the host has the effect open; begin-edit and end-edit only around a
// user's gesture in the editor, from the host's user-interface thread (the thread that opens and idles
// the editor); automation once for each value that changes. A value that changes on another thread (a
// MIDI controller on the audio thread, the core's own threads) is marked on its adapter and reported from
// the user-interface thread at the editor's next idle call, or at the end of the next audio block while
// the editor is not being idled (closed, or hidden by a host that stops idling it).
//
// Values the plug-in restores itself (a state, a preset, an undo step) are never automation: the host is
// asked once to read its parameters again (a display update) when the restore ends, right away on the
// host's user-interface thread, else at the next of those chances.

#include <atomic>
#include <cstdint>
#include <thread>

#include "plugin/PluginDrivenChange.h"

class AudioEffectX;

namespace TarskExt::VSTPlugin
{

class CVSTHostNotifier : public Tarsk::Audio::Plugin::IRestoreEndListener
{
public:
    // The effect that calls the host; borrowed.
    void SetEffect(AudioEffectX* effect) { m_effect = effect; }

    // From the end of effOpen on: the host has the effect and may hear of it.
    void SetListening(bool listening) { m_listening.store(listening); }
    bool IsListening() const { return m_listening.load(); }

    // The thread that opens and idles the editor is the host's user-interface thread.
    void NoteGUIThread() { m_guiThread.store(std::this_thread::get_id()); }
    bool IsGUIThread() const { return m_guiThread.load() == std::this_thread::get_id(); }
    void SetEditorOpen(bool open);
    bool IsEditorOpen() const { return m_editorOpen.load(); }
    // The host idles the open editor now.
    void NoteEditorIdle();
    // Whether the editor's idle calls come (an open editor idled lately): they then report what waits.
    bool IsEditorIdled() const;

    // Whether a gesture opened now is a user's that the host must hear of as begin-edit and end-edit.
    bool IsUserGestureHere() const;
    // Whether an automated value may be reported right now, from this thread.
    bool CanReportHere() const { return IsListening() && IsGUIThread(); }

    // A value waits to be reported; the wrapper reports the waiting ones at its next chance.
    void NotePending() { m_pending.store(true); }
    bool TakePending() { return m_pending.exchange(false); }

    // A value the plug-in restored changed what the host shows of a parameter.
    void NoteRestoredValue();
    // Asks the host to read its parameters again when a restored value waits for it; from a thread of
    // the host's.
    void ReportDisplayUpdate();
    void OnRestoreEnded() override;

    // Since when an open editor counts as no longer idled without an idle call.
    static constexpr int64_t kIdleLapseNs = 250'000'000;

private:
    AudioEffectX* m_effect = nullptr;
    std::atomic<bool> m_listening{false};
    std::atomic<std::thread::id> m_guiThread{};
    std::atomic<bool> m_editorOpen{false};
    std::atomic<int64_t> m_lastIdleNs{0};
    std::atomic<bool> m_pending{false};
    std::atomic<bool> m_displayPending{false};
};

}  // namespace TarskExt::VSTPlugin
