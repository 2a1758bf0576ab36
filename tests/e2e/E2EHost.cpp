/*
 * Plays the plug-in host: loads a module, creates its effect and drives it from two kinds of
 * worker thread. One GUI thread serves the hosts of the whole program and also ticks the open
 * editor, while each host has an audio thread of its own. Work reaches them through Post, which
 * queues a task and waits a limited time, so a plug-in stuck in a call does not hang the test. The
 * plug-in's calls come back through Callback to Answer, which replies to questions and logs the
 * rest. The log, the dispatch times and the host's copy of the control values share one lock, and
 * the workers' queues have their own.
 */
#include "tests/e2e/E2EHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "hosting/HostedText.h"

namespace E2E
{

namespace
{

// The host whose entry call is running: the plug-in may call back before its record is known.
std::atomic<CHost*> g_creating{nullptr};
// The host whose editor the GUI thread idles (one at a time in this program); set and cleared on the GUI
// thread.
CHost* g_idled = nullptr;
// The hosts alive, whose controls the GUI thread reads again when their plug-in asks; used on the GUI thread.
std::vector<CHost*> g_hosts;

// Hosts keep a plug-in file loaded once they loaded it; so do we, one handle per file for the process.
void* LoadModule(const char* path, std::string* error)
{
    // Shared by the hosts of the program and locked, since Create runs on the caller's thread.
    static std::mutex lock;
    static std::map<std::string, void*> modules;
    std::lock_guard<std::mutex> guard(lock);
    // A reference into the map: a handle that loads is remembered, while a failed load leaves
    // null, so the next call tries again.
    void*& handle = modules[path];
    if (!handle)
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle && error)
    {
        const char* reason = dlerror();
        *error = std::string("cannot load ") + path + ": " + (reason ? reason : "");
    }
    return handle;
}

// Null for an opcode outside this list; DescribeCall then prints its number.
const char* OpcodeName(VstInt32 opcode)
{
    switch (opcode)
    {
        case audioMasterAutomate:
            return "Automate";
        case audioMasterBeginEdit:
            return "BeginEdit";
        case audioMasterEndEdit:
            return "EndEdit";
        case audioMasterUpdateDisplay:
            return "UpdateDisplay";
        case audioMasterSizeWindow:
            return "SizeWindow";
        case audioMasterIOChanged:
            return "IOChanged";
        default:
            return nullptr;
    }
}

}  // namespace

const char* VariantName(EVariant variant)
{
    return variant == EVariant::kStereo ? "stereo" : "mono";
}

const char* ModulePath(EVariant variant)
{
    // Another build of the modules may stand in, to run the same cases against it.
    const char* other =
        std::getenv(variant == EVariant::kStereo ? "TARSK_E2E_STEREO_MODULE" : "TARSK_E2E_MONO_MODULE");
    // A variable that is set but empty counts as not set.
    if (other && *other)
        return other;
    return variant == EVariant::kStereo ? TARSK_VST_STEREO_MODULE : TARSK_VST_MONO_MODULE;
}

// One line for a failure message: parameter 1 automated to 0.5 from the GUI thread reads
// "Automate(1, 0.500000) gui". Calls made during the entry call or effOpen get the phase added at
// the end.
std::string DescribeCall(const SHostCall& call)
{
    const char* name = OpcodeName(call.opcode);
    std::string text = name ? name : "opcode " + std::to_string(call.opcode);
    text += "(" + std::to_string(call.index);
    if (call.opcode == audioMasterAutomate)
        text += ", " + std::to_string(call.opt);
    text += ")";
    text += call.thread == EThread::kGUI ? " gui" : call.thread == EThread::kAudio ? " audio" : " other";
    text += call.phase == EPhase::kEntry ? " entry" : call.phase == EPhase::kOpen ? " open" : "";
    return text;
}

CHost::CHost(EVariant variant) : m_variant(variant)
{
    // Called for its side effect: the shared GUI thread starts with the first host.
    GUIWorker();
    m_audio.thread = std::thread([this] { AudioLoop(); });
}

// Holds the single GUI thread in a function-local static, started on first use and ended at
// program exit. A plug-in thus sees the same GUI thread for each of its instances, as in a real
// host.
CHost::SWorker& CHost::GUIWorker()
{
    struct SGUIWorker : SWorker
    {
        SGUIWorker()
        {
            thread = std::thread(
                [this]
                {
                    GUILoop(*this);
                    // Tells the destructor that the loop is over and a join will return promptly.
                    finished.store(true);
                });
        }
        ~SGUIWorker()
        {
            {
                std::lock_guard<std::mutex> guard(lock);
                stop = true;
            }
            // Wakes the loop so that it sees the stop flag without waiting for its next tick.
            wake.notify_all();
            // A plug-in left in a modal loop of its own keeps the thread: the program ends all the same.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!finished.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (finished.load())
                thread.join();
            else
                thread.detach();
        }
        std::atomic<bool> finished{false};
    };
    static SGUIWorker worker;
    return worker;
}

std::thread::id CHost::GetGUIThreadId() const
{
    return GUIWorker().thread.get_id();
}

// Shuts the effect down on the GUI thread, then ends this host's audio thread.
CHost::~CHost()
{
    if (m_effect)
    {
        OnGUI(
            [this]
            {
                // The host leaves the idle slot and the list before the effect closes, so the GUI
                // loop finds no pointer to it afterwards. Both belong to the GUI thread, which is
                // why no lock is taken.
                if (g_idled == this)
                    g_idled = nullptr;
                g_hosts.erase(std::remove(g_hosts.begin(), g_hosts.end(), this), g_hosts.end());
                if (m_editorOpen.exchange(false))
                    Dispatch(effEditClose);
                // The order matters to the plug-in: editor closed first, processing switched off
                // next, and effClose last, as the effect may not be used after it.
                Dispatch(effMainsChanged, 0, 0);
                Dispatch(effClose);
            });
        m_effect = nullptr;
    }
    {
        // The flag is set under the lock, so the audio thread cannot miss it between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> guard(m_audio.lock);
        m_audio.stop = true;
    }
    m_audio.wake.notify_all();
    // Tasks still queued run before the thread ends, so the join may wait for them.
    m_audio.thread.join();
}

// Queues a task for a worker and polls until it has run; false means the time ran out. The task is
// not withdrawn then and may still run later, so one that could be late must own what it touches.
// A call from the worker's own thread waits for itself and runs into the timeout.
bool CHost::Post(SWorker& worker, std::function<void()> task, std::chrono::milliseconds timeout)
{
    // Shared with the task, because it may be set after this function has given up and returned.
    auto done = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard<std::mutex> guard(worker.lock);
        worker.tasks.push_back(
            [task = std::move(task), done]
            {
                task();
                done->store(true);
            });
    }
    worker.wake.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done->load())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool CHost::OnGUI(std::function<void()> task, std::chrono::milliseconds timeout)
{
    return Post(GUIWorker(), std::move(task), timeout);
}

bool CHost::OnAudio(std::function<void()> task, std::chrono::milliseconds timeout)
{
    return Post(m_audio, std::move(task), timeout);
}

// Runs queued tasks as they arrive and ticks the idled editor about every 20 ms. The queue's lock
// is released around a task and around the idle call: either can sit in a modal loop, and Post
// would then block on the lock instead of timing out.
void CHost::GUILoop(SWorker& worker)
{
    using namespace std::chrono;
    auto nextIdle = steady_clock::now();
    std::unique_lock<std::mutex> guard(worker.lock);
    for (;;)
    {
        // Wakes for a task, a stop or the next tick, whichever comes first.
        worker.wake.wait_until(guard, nextIdle, [&] { return worker.stop || !worker.tasks.empty(); });
        // A stop takes effect once the queue is empty, so tasks posted before it still run.
        if (worker.stop && worker.tasks.empty())
            return;
        while (!worker.tasks.empty())
        {
            // Taken out of the queue before the lock is released, since other threads may add
            // tasks meanwhile.
            std::function<void()> task = std::move(worker.tasks.front());
            worker.tasks.pop_front();
            guard.unlock();
            task();
            guard.lock();
        }
        if (steady_clock::now() >= nextIdle)
        {
            // Like a host's 20 ms editor timer: late ticks are not made up for.
            nextIdle = steady_clock::now() + milliseconds(20);
            // The flag is cleared before the values are read, so a request that arrives during the
            // reading leads to another one on a later tick. The queue's lock is held here, so
            // nothing in this loop may post to the GUI thread.
            for (CHost* asked : g_hosts)
                if (asked->m_rereadWanted.exchange(false))
                    asked->ReadHostControls();
            // CloseEditor leaves g_idled as it is, so the open flag decides whether there is an
            // editor to tick.
            CHost* host = g_idled;
            if (host && host->m_editorOpen.load() && host->m_idling.load())
            {
                guard.unlock();
                host->Dispatch(effEditIdle);
                guard.lock();
            }
        }
    }
}

// Like the GUI loop but without a timer: it sleeps until there is a task or a stop, and empties
// the queue before it ends.
void CHost::AudioLoop()
{
    std::unique_lock<std::mutex> guard(m_audio.lock);
    for (;;)
    {
        m_audio.wake.wait(guard, [this] { return m_audio.stop || !m_audio.tasks.empty(); });
        if (m_audio.stop && m_audio.tasks.empty())
            return;
        std::function<void()> task = std::move(m_audio.tasks.front());
        m_audio.tasks.pop_front();
        guard.unlock();
        task();
        guard.lock();
    }
}

// Loads the module and, on the GUI thread, takes the effect from entry to processing. On failure
// m_effect stays null, and the methods that use the effect then do nothing or return an empty
// value.
bool CHost::Create(std::string* error)
{
    void* module = LoadModule(ModulePath(m_variant), error);
    if (!module)
        return false;
    auto entry = reinterpret_cast<VSTPluginMainProc>(dlsym(module, "VSTPluginMain"));
    if (!entry)
    {
        if (error)
            *error = "no VSTPluginMain";
        return false;
    }
    bool created = false;
    OnGUI(
        [&]
        {
            m_phase.store(EPhase::kEntry);
            // The plug-in may call back inside its entry function, before there is an effect whose
            // user field leads to this host; Callback falls back to this pointer until then.
            g_creating.store(this);
            AEffect* effect = entry(&CHost::Callback);
            g_creating.store(nullptr);
            if (!effect || effect->magic != kEffectMagic)
                return;
            // From here on Callback finds the host through the effect, so it has to be set before
            // effOpen, in which the plug-in may call back again.
            effect->user = this;
            m_effect = effect;
            m_phase.store(EPhase::kOpen);
            Dispatch(effOpen);
            m_phase.store(EPhase::kRunning);
            // Sample rate and block size are given before processing is switched on, so that the
            // plug-in can prepare its buffers for them.
            Dispatch(effSetSampleRate, 0, 0, nullptr, float(m_sampleRate));
            Dispatch(effSetBlockSize, 0, m_blockSize);
            Dispatch(effMainsChanged, 0, 1);
            // Gives the host its first set of control values; until then m_controls is empty and
            // automation leaves it so.
            ReadHostControls();
            g_hosts.push_back(this);
            created = true;
        });
    if (!created && error)
        *error = "the plug-in created no effect";
    return created;
}

// Passes a call to the plug-in and records its thread and duration. The entry is added after the
// call returns, so a call still in progress is missing from the list and one made inside another
// comes before it.
VstIntPtr CHost::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (!m_effect)
        return 0;
    SDispatch call;
    call.opcode = opcode;
    call.thread = ThreadOfCaller();
    call.start = std::chrono::steady_clock::now();
    const VstIntPtr result = m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt);
    call.end = std::chrono::steady_clock::now();
    // Locked only after the plug-in has returned: during the call it may call back into Log, which
    // takes the same lock.
    std::lock_guard<std::mutex> guard(m_logLock);
    m_dispatches.push_back(call);
    return result;
}

// Opens the editor on the GUI thread; true means that the plug-in accepted within the time
// allowed.
bool CHost::OpenEditor(unsigned long parentWindow)
{
    // The task may outlive the wait (a plug-in that holds the call): it keeps what it writes.
    auto opened = std::make_shared<bool>(false);
    const bool returned = OnGUI(
        [this, parentWindow, opened]
        {
            ERect* rect = nullptr;
            // Hosts commonly ask for the size before they open an editor; the answer is not used
            // here.
            Dispatch(effEditGetRect, 0, 0, &rect);
            *opened = Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parentWindow)) != 0;
            // Set after the plug-in has answered, so a refused open leaves nothing to idle or to
            // close. The latest host to open an editor takes over the idle slot.
            m_editorOpen.store(*opened);
            if (*opened)
                g_idled = this;
        });
    return returned && *opened;
}

void CHost::CloseEditor()
{
    OnGUI(
        [this]
        {
            // Clearing the flag and testing it in one step makes a second close, here or in the
            // destructor, do nothing.
            if (m_editorOpen.exchange(false))
                Dispatch(effEditClose);
        });
}

// Width and height keep the caller's values when the plug-in gives no rectangle.
bool CHost::GetEditorSize(int& width, int& height)
{
    bool known = false;
    OnGUI(
        [&]
        {
            ERect* rect = nullptr;
            if (Dispatch(effEditGetRect, 0, 0, &rect) && rect)
            {
                width = rect->right - rect->left;
                height = rect->bottom - rect->top;
                known = true;
            }
        });
    return known;
}

// Builds a controller message for a channel counted from 1: channel 2, controller 7, value 100
// gives the bytes B1 07 64 in hex. The masks keep data bytes below 128, so a value of 200 would be
// sent as 72.
VstMidiEvent CHost::ControlChange(int channel, int number, int value)
{
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.midiData[0] = char(0xB0 | ((channel - 1) & 0x0F));
    event.midiData[1] = char(number & 0x7F);
    event.midiData[2] = char(value & 0x7F);
    return event;
}

// Runs the given number of blocks on the audio thread as one task, with the events handed over
// before the first block. With no blocks the events are not delivered.
void CHost::Process(int blocks, const std::vector<VstMidiEvent>& events)
{
    OnAudio(
        [this, blocks, events]
        {
            if (!m_effect)
                return;
            const int inputs = m_effect->numInputs;
            const int outputs = m_effect->numOutputs;
            std::vector<std::vector<float>> in(static_cast<size_t>(inputs),
                                               std::vector<float>(static_cast<size_t>(m_blockSize)));
            std::vector<std::vector<float>> out(static_cast<size_t>(outputs),
                                                std::vector<float>(static_cast<size_t>(m_blockSize)));
            std::vector<float*> inPointers, outPointers;
            for (auto& channel : in)
                inPointers.push_back(channel.data());
            for (auto& channel : out)
                outPointers.push_back(channel.data());
            std::vector<VstMidiEvent> midi = events;
            // The event list is a struct of variable length: a header followed by one pointer per
            // event, so it is laid out in a byte buffer with room for two pointers to spare.
            std::vector<char> list(sizeof(VstEvents) + sizeof(VstEvent*) * (midi.size() + 2));
            auto* vstEvents = reinterpret_cast<VstEvents*>(list.data());
            vstEvents->numEvents = VstInt32(midi.size());
            // The slots point into midi, which has to stay alive and unchanged until the blocks
            // are processed.
            for (size_t i = 0; i < midi.size(); ++i)
                VstEventSlots(vstEvents)[i] = reinterpret_cast<VstEvent*>(&midi[i]);
            for (int b = 0; b < blocks; ++b)
            {
                // A 440 Hz sine at -20 dB on the main inputs; a side chain stays silent.
                for (int k = 0; k < m_blockSize; ++k)
                {
                    // An amplitude of 0.1 is -20 dB, as 20 * log10(0.1) = -20.
                    const float sample = float(0.1 * std::sin(m_sinePhase));
                    // The phase is a member, so the sine runs on without a jump between blocks and
                    // between calls. At 48 kHz one sample adds about 0.0576.
                    m_sinePhase += 2.0 * M_PI * 440.0 / m_sampleRate;
                    for (int c = 0; c < std::min(inputs, 2); ++c)
                        in[size_t(c)][size_t(k)] = sample;
                }
                if (b == 0 && !midi.empty())
                    Dispatch(effProcessEvents, 0, 0, vstEvents);
                m_effect->processReplacing(m_effect, inPointers.data(), outPointers.data(), m_blockSize);
                // Moves the position that the plug-in reads through audioMasterGetTime.
                m_timeInfo.samplePos += m_blockSize;
            }
        });
}

// Asks the plug-in directly on the caller's thread, without a task or a dispatch entry.
float CHost::GetParameter(int32_t index) const
{
    return m_effect ? m_effect->getParameter(m_effect, index) : 0.0f;
}

// Sets the value on the caller's thread and stores what the plug-in reports back rather than what
// was passed, since a stepped parameter may settle on another value.
void CHost::SetParameter(int32_t index, float value)
{
    if (!m_effect)
        return;
    m_effect->setParameter(m_effect, index, value);
    // The host's own control is where the host put it.
    std::lock_guard<std::mutex> guard(m_logLock);
    if (index >= 0 && size_t(index) < m_controls.size())
        m_controls[size_t(index)] = m_effect->getParameter(m_effect, index);
}

std::string CHost::GetParameterText(int32_t opcode, int32_t index)
{
    // As every host of the project reads a plug-in's texts.
    Tarsk::Audio::PluginHost::CHostedText text;
    Dispatch(opcode, index, 0, text.Get());
    return text.Read();
}

std::string CHost::GetParameterName(int32_t index)
{
    return GetParameterText(effGetParamName, index);
}

std::string CHost::GetParameterDisplay(int32_t index)
{
    return GetParameterText(effGetParamDisplay, index);
}

std::string CHost::GetParameterLabel(int32_t index)
{
    return GetParameterText(effGetParamLabel, index);
}

// A label is set off by a space: "-6.0" with "dB" gives "-6.0 dB". Without a label there is no
// trailing space.
std::string CHost::GetParameterShown(int32_t index)
{
    const std::string label = GetParameterLabel(index);
    return GetParameterDisplay(index) + (label.empty() ? "" : " " + label);
}

// Asks the plug-in for one name after another and takes the first exact match; -1 when there is
// none or no effect.
int32_t CHost::FindParameter(const std::string& name)
{
    for (int32_t i = 0; i < GetNumParams(); ++i)
        if (GetParameterName(i) == name)
            return i;
    return -1;
}

// Empty when the plug-in gives no state or does not return in time.
std::string CHost::GetChunk()
{
    auto chunk = std::make_shared<std::string>();
    const bool returned = OnGUI(
        [this, chunk]
        {
            void* data = nullptr;
            const VstIntPtr size = Dispatch(effGetChunk, 0, 0, &data);
            // The data belongs to the plug-in, so it is copied inside the task, before a later
            // call can replace it.
            if (data && size > 0)
                chunk->assign(static_cast<const char*>(data), size_t(size));
        });
    return returned ? *chunk : std::string();
}

// Restores a state on the chosen thread. On the two workers the wait is limited; any other choice
// gets a thread of its own, which is joined however long the plug-in takes.
bool CHost::SetChunk(const std::string& chunk, EThread thread)
{
    // Held by shared pointers: a restore the plug-in holds past the wait writes nothing into this frame.
    auto state = std::make_shared<std::string>(chunk);
    auto accepted = std::make_shared<bool>(false);
    const auto load = [this, state, accepted]
    { *accepted = Dispatch(effSetChunk, 0, VstIntPtr(state->size()), state->data()) != 0; };
    bool returned = true;
    if (thread == EThread::kGUI)
        returned = OnGUI(load);
    else if (thread == EThread::kAudio)
        returned = OnAudio(load);
    else
        std::thread(load).join();
    return returned && *accepted;
}

bool CHost::SetChunkOnThisThread(const std::string& chunk)
{
    // The caller's string is passed without a copy, which works because the call is over before
    // this function returns. The dispatcher takes a plain void pointer, hence the cast.
    return Dispatch(effSetChunk, 0, VstIntPtr(chunk.size()), const_cast<char*>(chunk.data())) != 0;
}

// Returns a copy made under the lock, so the caller can go through it while other threads add
// entries.
std::vector<SDispatch> CHost::GetDispatches() const
{
    std::lock_guard<std::mutex> guard(m_logLock);
    return m_dispatches;
}

void CHost::ClearDispatches()
{
    std::lock_guard<std::mutex> guard(m_logLock);
    m_dispatches.clear();
}

std::vector<float> CHost::GetHostControls() const
{
    std::lock_guard<std::mutex> guard(m_logLock);
    return m_controls;
}

// Collects the values before it takes the log's lock, so plug-in code runs without it, and then
// replaces the old set in one step.
void CHost::ReadHostControls()
{
    std::vector<float> values;
    for (int32_t i = 0; i < GetNumParams(); ++i)
        values.push_back(GetParameter(i));
    std::lock_guard<std::mutex> guard(m_logLock);
    m_controls = std::move(values);
}

std::vector<SHostCall> CHost::GetCalls() const
{
    std::lock_guard<std::mutex> guard(m_logLock);
    return m_calls;
}

void CHost::ClearCalls()
{
    std::lock_guard<std::mutex> guard(m_logLock);
    m_calls.clear();
}

// A negative index matches calls of any index. The result keeps the order of the log.
std::vector<SHostCall> CHost::CallsOf(VstInt32 opcode, VstInt32 index) const
{
    std::vector<SHostCall> calls;
    for (const SHostCall& call : GetCalls())
        if (call.opcode == opcode && (index < 0 || call.index == index))
            calls.push_back(call);
    return calls;
}

// Records a call with its thread and the phase the host is in, and lets the host's controls follow
// the plug-in's automation.
void CHost::Log(VstInt32 opcode, VstInt32 index, VstIntPtr value, float opt)
{
    SHostCall call;
    call.opcode = opcode;
    call.index = index;
    call.value = value;
    call.opt = opt;
    call.thread = ThreadOfCaller();
    call.phase = m_phase.load();
    // Only a flag is raised here: the call may come from any thread and from inside the plug-in's
    // own code, so the GUI loop reads the values on its next tick.
    if (opcode == audioMasterUpdateDisplay)
        m_rereadWanted.store(true);
    std::lock_guard<std::mutex> guard(m_logLock);
    m_calls.push_back(call);
    // An automated parameter moves the host's control at once; an index outside the known controls
    // is logged but changes none.
    if (opcode == audioMasterAutomate && index >= 0 && size_t(index) < m_controls.size())
        m_controls[size_t(index)] = opt;
}

// Whatever is neither the shared GUI thread nor this host's audio thread counts as other,
// including the audio thread of another host.
EThread CHost::ThreadOfCaller() const
{
    const std::thread::id self = std::this_thread::get_id();
    return self == GUIWorker().thread.get_id() ? EThread::kGUI
           : self == m_audio.thread.get_id()   ? EThread::kAudio
                                               : EThread::kOther;
}

VstIntPtr CHost::Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                          float opt)
{
    // The effect's user field is empty until Create sets it, so earlier calls go to the host being
    // created. With neither, the version is the one question that gets an answer.
    CHost* host = effect && effect->user ? static_cast<CHost*>(effect->user) : g_creating.load();
    if (!host)
        return opcode == audioMasterVersion ? kVstVersion : 0;
    return host->Answer(opcode, index, value, ptr, opt);
}

VstIntPtr CHost::Answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Questions are answered without a log entry; what the plug-in tells the host is logged.
    switch (opcode)
    {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterCurrentId:
            return 0;
        case audioMasterGetSampleRate:
            return VstIntPtr(m_sampleRate);
        case audioMasterGetBlockSize:
            return m_blockSize;
        case audioMasterGetCurrentProcessLevel:
            // Depends on the calling thread, so the plug-in can tell the audio thread from the
            // rest.
            return std::this_thread::get_id() == m_audio.thread.get_id() ? 2 : 1;
        case audioMasterGetAutomationState:
            return 1;
        case audioMasterGetTime:
            m_timeInfo.sampleRate = m_sampleRate;
            m_timeInfo.tempo = 120.0;
            m_timeInfo.timeSigNumerator = 4;
            m_timeInfo.timeSigDenominator = 4;
            m_timeInfo.flags = kVstTempoValid | kVstTimeSigValid;
            // Points at a member that the next such call overwrites and that lives as long as the
            // host. The flags mark tempo and time signature as valid, beside the position kept by
            // Process.
            return reinterpret_cast<VstIntPtr>(&m_timeInfo);
        case audioMasterCanDo:
        {
            const char* text = static_cast<const char*>(ptr);
            // A capability outside this list, or a null text, gets 0.
            for (const char* yes : {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo",
                                    "receiveVstEvents", "receiveVstMidiEvent", "sizeWindow", "supplyIdle"})
                if (text && std::strcmp(text, yes) == 0)
                    return 1;
            return 0;
        }
        case audioMasterGetVendorString:
        case audioMasterGetProductString:
            if (ptr)
                std::strcpy(static_cast<char*>(ptr), "E2E Host");
            return 1;
        case audioMasterGetVendorVersion:
            return 1;
        case audioMasterGetLanguage:
            return 1;
        default:
            break;
    }
    // Reached by opcodes without a case of their own. A size request is logged and accepted, but
    // no window is resized here; a test finds it in the calls.
    Log(opcode, index, value, opt);
    return opcode == audioMasterSizeWindow || opcode == audioMasterBeginEdit ||
                   opcode == audioMasterEndEdit || opcode == audioMasterUpdateDisplay ||
                   opcode == audioMasterIOChanged
               ? 1
               : 0;
}

}  // namespace E2E
