#pragma once
// The host's side of the end-to-end editor tests: a plug-in module loaded with dlopen, one effect made by
// its entry point and driven only through its AEffect record, the way a small host drives it. The host has
// a user-interface thread (it creates the effect, opens, idles every 20 ms and closes the editor, as hosts
// do from their GUI thread) and an audio thread (MIDI events and blocks of a sine), and a callback that
// logs every call the plug-in makes with the thread it came from and the host's phase at that moment.
//
// The test's own thread plays the user: it sends input to the X server and watches the log, the
// parameters and the screen, while the plug-in may sit in a modal loop on the host's GUI thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugin/vst/VSTInterface.h"

namespace E2E
{

enum class EVariant
{
    kStereo,
    kMono,
};

const char* VariantName(EVariant variant);
const char* ModulePath(EVariant variant);

// Which of the host's threads a callback came from.
enum class EThread
{
    kGUI,
    kAudio,
    kOther,
};

// Where the host was when the plug-in called it.
enum class EPhase
{
    kEntry,    // inside VSTPluginMain
    kOpen,     // inside effOpen
    kRunning,  // afterwards
};

struct SHostCall
{
    VstInt32 opcode = 0;
    VstInt32 index = 0;
    VstIntPtr value = 0;
    float opt = 0.0f;
    EThread thread = EThread::kOther;
    EPhase phase = EPhase::kRunning;
};

// Names of the calls a log reader cares about, for messages.
std::string DescribeCall(const SHostCall& call);

// One call the host made into the plug-in's dispatcher, with when it began and when it returned: the host's
// own log of how long the plug-in held each of its calls.
struct SDispatch
{
    VstInt32 opcode = 0;
    EThread thread = EThread::kOther;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point end;
};

class CHost
{
public:
    explicit CHost(EVariant variant);
    // Closes the editor and the effect on the GUI thread, then stops both threads.
    ~CHost();
    CHost(const CHost&) = delete;
    CHost& operator=(const CHost&) = delete;

    EVariant GetVariant() const { return m_variant; }

    // On the GUI thread: the module's entry point, effOpen, sample rate, block size and resume. False, with
    // the reason, when the module gives no effect.
    bool Create(std::string* error);
    AEffect* GetEffect() const { return m_effect; }
    int32_t GetNumParams() const { return m_effect ? m_effect->numParams : 0; }

    // Runs the task on the host's GUI thread and waits for it, at most the timeout; false when it did not
    // finish in time (the plug-in is in a modal loop of its own): it then runs when the loop ends.
    bool OnGUI(std::function<void()> task, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The same on the audio thread.
    bool OnAudio(std::function<void()> task, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::thread::id GetGUIThreadId() const;

    // The editor opened by the GUI thread in the given window (a host's container window), then idled
    // every 20 ms until closed. Answers effEditOpen's result, false when the plug-in held the call past
    // OnGUI's wait.
    bool OpenEditor(unsigned long parentWindow);
    void CloseEditor();
    bool IsEditorOpen() const { return m_editorOpen.load(); }
    // Idle calls stop (a host that idles by hand) or start again.
    void SetIdling(bool idling) { m_idling.store(idling); }
    // The editor's size as effEditGetRect gives it (asked on the GUI thread).
    bool GetEditorSize(int& width, int& height);

    // Blocks of a quiet sine through processReplacing on the audio thread, the events handed over before
    // the first one (effProcessEvents).
    void Process(int blocks, const std::vector<VstMidiEvent>& events = {});
    static VstMidiEvent ControlChange(int channel, int number, int value);

    // Parameters, as a host reads and writes them.
    float GetParameter(int32_t index) const;
    void SetParameter(int32_t index, float value);
    std::string GetParameterName(int32_t index);
    std::string GetParameterDisplay(int32_t index);
    std::string GetParameterLabel(int32_t index);
    // What a host shows of the parameter: its display and label joined by one blank (the label left out when
    // empty).
    std::string GetParameterShown(int32_t index);
    int32_t FindParameter(const std::string& name);

    // The state chunk as a host saves it into a project, and its restore (on the GUI thread, or on a thread
    // of its own as hosts that load projects or presets in the background do); a call the plug-in holds past
    // OnGUI's wait answers empty or false.
    std::string GetChunk();
    bool SetChunk(const std::string& chunk, EThread thread = EThread::kGUI);
    // effSetChunk on the calling thread, as a host restoring a project from a worker thread does.
    bool SetChunkOnThisThread(const std::string& chunk);

    // The host's own controls of the parameters (its generic editor, its automation lanes): what each
    // shows, as such a host keeps them: read when the effect is made, moved by the plug-in's automation,
    // and read again on the host's GUI thread after the plug-in asks for a display update.
    std::vector<float> GetHostControls() const;

    // The host's calls into the plug-in that have returned, in the order they returned.
    std::vector<SDispatch> GetDispatches() const;
    void ClearDispatches();

    // The log of the plug-in's calls.
    std::vector<SHostCall> GetCalls() const;
    void ClearCalls();
    // The calls of one opcode (and, when index >= 0, one parameter).
    std::vector<SHostCall> CallsOf(VstInt32 opcode, VstInt32 index = -1) const;

private:
    static VstIntPtr Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt);
    VstIntPtr Answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    void Log(VstInt32 opcode, VstInt32 index, VstIntPtr value, float opt);
    void ReadHostControls();
    EThread ThreadOfCaller() const;
    // A parameter's text of one of the three opcodes (name, display, label).
    std::string GetParameterText(int32_t opcode, int32_t index);
    VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    struct SWorker
    {
        std::thread thread;
        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::function<void()>> tasks;
        bool stop = false;
    };
    static bool Post(SWorker& worker, std::function<void()> task, std::chrono::milliseconds timeout);
    // One GUI thread for the program, as a host has one for its life: the plug-in's toolkit binds its
    // loop to the thread that first drove it.
    static SWorker& GUIWorker();
    static void GUILoop(SWorker& worker);
    void AudioLoop();

    EVariant m_variant;
    void* m_module = nullptr;
    AEffect* m_effect = nullptr;
    std::atomic<EPhase> m_phase{EPhase::kEntry};
    std::atomic<bool> m_editorOpen{false};
    std::atomic<bool> m_idling{true};
    double m_sampleRate = 44100.0;
    int32_t m_blockSize = 256;
    double m_sinePhase = 0.0;
    VstTimeInfo m_timeInfo{};

    mutable std::mutex m_logLock;
    std::vector<SHostCall> m_calls;
    std::vector<float> m_controls;
    std::atomic<bool> m_rereadWanted{false};
    std::vector<SDispatch> m_dispatches;

    SWorker m_audio;
};

}  // namespace E2E
