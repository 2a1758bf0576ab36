#pragma once
// When the plug-in tells its host about parameters, and from which thread, as the hosts that record
// automation expect: nothing before the host has the effect open; begin-edit and end-edit only around a
// user's gesture in the editor, from the host's user-interface thread (the thread that opens and idles
// the editor); automation once for each value that changes. A value that changes on another thread (a
// MIDI controller on the audio thread, the core's own threads) is marked on its adapter and reported from
// the user-interface thread at the editor's next idle call, or at the end of the next audio block while
// no editor is open.

#include <atomic>
#include <thread>

namespace TarskExt::VSTPlugin
{

class CVSTHostNotifier
{
public:
    // From the end of effOpen on: the host has the effect and may hear of it.
    void SetListening(bool listening) { m_listening.store(listening); }
    bool IsListening() const { return m_listening.load(); }

    // The thread that opens and idles the editor is the host's user-interface thread.
    void NoteGUIThread() { m_guiThread.store(std::this_thread::get_id()); }
    bool IsGUIThread() const { return m_guiThread.load() == std::this_thread::get_id(); }
    void SetEditorOpen(bool open) { m_editorOpen.store(open); }
    bool IsEditorOpen() const { return m_editorOpen.load(); }

    // Whether a gesture opened now is a user's that the host must hear of as begin-edit and end-edit.
    bool IsUserGestureHere() const;
    // Whether an automated value may be reported right now, from this thread.
    bool CanReportHere() const { return IsListening() && IsGUIThread(); }

    // A value waits to be reported; the wrapper reports the waiting ones at its next chance.
    void NotePending() { m_pending.store(true); }
    bool TakePending() { return m_pending.exchange(false); }

private:
    std::atomic<bool> m_listening{false};
    std::atomic<std::thread::id> m_guiThread{};
    std::atomic<bool> m_editorOpen{false};
    std::atomic<bool> m_pending{false};
};

}  // namespace TarskExt::VSTPlugin
