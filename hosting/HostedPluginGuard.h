#pragma once
// The one guard every call into a loaded hosted plug-in goes through (its adapter owns it; the processor,
// parameters, editor, presets and preset files of the adapter share it). A call that throws refuses the
// plug-in: from then on nothing of it is called but what lets it go (close, terminate, release), every
// other call answers as one that did nothing, and the guard says which call failed and what the plug-in
// said. The rest of the host's work goes on: the slot lets the plug-in go with its state kept, and the user
// is told.
//
// Any thread may call through the guard, the audio thread among them: a refusal is recorded without
// allocating or locking (the call's name and the first 255 bytes of the plug-in's text, in place). Notes
// for the user (a state the plug-in would not give) are kept under a lock, never from the audio thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>

namespace Tarsk::Audio::PluginHost
{

class CHostedPluginGuard
{
public:
    CHostedPluginGuard() = default;
    CHostedPluginGuard(const CHostedPluginGuard&) = delete;
    CHostedPluginGuard& operator=(const CHostedPluginGuard&) = delete;

    // Runs one call into the plug-in, named for the user ("effGetChunk", "IPlugView::attached"); nothing once
    // the plug-in is refused. A throw refuses it. True when the call ran and returned.
    template <class TCall>
    bool Run(const char* call, TCall&& body) noexcept
    {
        if (IsRefused())
            return false;
        try
        {
            body();
            return true;
        }
        catch (...)
        {
            RefuseForCurrentException(call);
        }
        return false;
    }
    // A call's answer, or `otherwise` when it was not made or threw.
    template <class TCall, class TAnswer = std::invoke_result_t<TCall&>>
    TAnswer Ask(const char* call, std::type_identity_t<TAnswer> otherwise, TCall&& body) noexcept
    {
        TAnswer answer = otherwise;
        if (!Run(call, [&] { answer = body(); }))
            return otherwise;
        return answer;
    }
    // The calls that let the plug-in go (effClose, terminate, release, an editor's close): made even once it
    // is refused, so that it can free what it holds. A throw refuses it (when it was not already).
    template <class TCall>
    bool RunToRelease(const char* call, TCall&& body) noexcept
    {
        try
        {
            body();
            return true;
        }
        catch (...)
        {
            RefuseForCurrentException(call);
        }
        return false;
    }

    // Refuses the plug-in for an answer that breaks the interface (a record it should not give), in words
    // for the user. The first refusal stays.
    void Refuse(const char* call, const char* reason) noexcept;
    bool IsRefused() const noexcept { return m_state.load(std::memory_order_acquire) != kWorking; }
    // Why it was refused, for the user: "<its text> (in <call>)", "it threw in <call>"; empty while it works.
    std::string GetFailure() const;
    // The call that refused it (null while it works).
    const char* GetFailedCall() const noexcept;

    // A message for the user about the plug-in that did not refuse it (a state it would not give); the
    // slot's user interface shows each once, and the same words added again in a row are dropped. Not from
    // the audio thread.
    void AddNote(const std::string& text);
    // The notes added since the last call, one a line.
    std::string TakeNotes();

private:
    // Called inside a catch block: the exception's text, copied in place.
    void RefuseForCurrentException(const char* call) noexcept;
    // Takes the refusal when none was recorded yet; false when one was.
    bool BeginRefusal() noexcept;
    void EndRefusal(const char* call, const char* text, bool threw) noexcept;

    static constexpr int kWorking = 0;
    static constexpr int kRecording = 1;
    static constexpr int kRefused = 2;
    static constexpr size_t kMaxTextBytes = 255;

    std::atomic<int> m_state{kWorking};
    // Written once by the refusing thread before the state says kRefused; read only after.
    const char* m_call = nullptr;
    bool m_threw = false;
    char m_text[kMaxTextBytes + 1] = {};

    mutable std::mutex m_notesLock;
    std::string m_notes;
    std::string m_lastNote;
};

// "<name> failed: <failure>." for a plug-in refused while it ran; "<name> failed while restoring its state:
// <failure>." while a stored state was being restored (its load, set-up or the state itself). The name is
// the plug-in's, or "The plug-in" when it has none.
std::string DescribePluginFailure(const std::string& pluginName, const std::string& failure, bool restoring);

}  // namespace Tarsk::Audio::PluginHost
