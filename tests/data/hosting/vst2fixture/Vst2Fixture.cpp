// The test plug-in of the VST 2.4 host tests (see Vst2Fixture.h).

#include "Vst2Fixture.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

namespace
{

using namespace Vst2Fixture;

State& GetState()
{
    // Reset runs before first use because it reserves the capacity of the record vectors. The
    // recorders append only while size is below capacity, so a State that was merely constructed
    // would record nothing.
    static State state = [] {
        State s;
        s.Reset();
        return s;
    }();
    return state;
}

// The editor's own X connection, opened by effEditOpen and closed by CloseEditor, which sets it
// back to null. It lives outside State, so Reset leaves it as it is.
Display* g_display = nullptr;

// The call the configuration says throws, when it is this one.
void ThrowIfAsked(const char* call)
{
    // The whole string must match, so "effGetChunk" and "effGetChunk(program)" are two different
    // requests. The Dispatcher makes a separate check for the second one.
    if (std::strcmp(GetState().config.throwFrom, call) == 0)
        throw std::runtime_error(std::string("the fixture throws in ") + call);
}

// A text answer: `text` within the interface's limit (bytes with the terminator), or a long one.
void WriteText(void* destination, int32_t limit, const char* text)
{
    if (!destination)
        return;
    auto* out = static_cast<char*>(destination);
    if (GetState().config.longTexts)
    {
        // The limit is ignored on purpose here: 1024 letters and a terminator are written, so the
        // destination needs room for 1025 bytes.
        std::memset(out, 'L', kLongTextLength);
        out[kLongTextLength] = '\0';
        return;
    }
    // snprintf counts the terminator in the limit, so a limit of 9 leaves 8 characters: "Param 10"
    // fits whole, while "Param 100" is cut to "Param 10".
    std::snprintf(out, size_t(limit), "%s", text);
}

// The names are spelled exactly like the constants because ThrowIfAsked compares them with
// Config::throwFrom. An opcode that a test wants to throw by name needs a case here.
const char* OpcodeName(VstInt32 opcode)
{
    switch (opcode)
    {
        case effOpen:
            return "effOpen";
        case effClose:
            return "effClose";
        case effSetProgram:
            return "effSetProgram";
        case effGetProgram:
            return "effGetProgram";
        case effSetProgramName:
            return "effSetProgramName";
        case effGetProgramName:
            return "effGetProgramName";
        case effGetParamLabel:
            return "effGetParamLabel";
        case effGetParamDisplay:
            return "effGetParamDisplay";
        case effGetParamName:
            return "effGetParamName";
        case effSetSampleRate:
            return "effSetSampleRate";
        case effSetBlockSize:
            return "effSetBlockSize";
        case effMainsChanged:
            return "effMainsChanged";
        case effEditGetRect:
            return "effEditGetRect";
        case effEditOpen:
            return "effEditOpen";
        case effEditClose:
            return "effEditClose";
        case effEditIdle:
            return "effEditIdle";
        case effGetChunk:
            return "effGetChunk";
        case effSetChunk:
            return "effSetChunk";
        case effProcessEvents:
            return "effProcessEvents";
        case effCanBeAutomated:
            return "effCanBeAutomated";
        case effGetProgramNameIndexed:
            return "effGetProgramNameIndexed";
        case effGetInputProperties:
            return "effGetInputProperties";
        case effGetOutputProperties:
            return "effGetOutputProperties";
        case effGetPlugCategory:
            return "effGetPlugCategory";
        case effSetSpeakerArrangement:
            return "effSetSpeakerArrangement";
        case effSetBypass:
            return "effSetBypass";
        case effGetEffectName:
            return "effGetEffectName";
        case effGetVendorString:
            return "effGetVendorString";
        case effGetProductString:
            return "effGetProductString";
        case effCanDo:
            return "effCanDo";
        case effGetTailSize:
            return "effGetTailSize";
        case effIdle:
            return "effIdle";
        case effShellGetNextPlugin:
            return "effShellGetNextPlugin";
        default:
            return "";
    }
}

// Words separated by spaces, each a name and a value:
//   throw=CALL            that call throws (see Config::throwFrom)
//   long-texts=1          every text is a kilobyte long
//   chunks=1              the effect keeps its state as a chunk (effFlagsProgramChunks), and the chunk it is
//                         given is the one it gives back
//   chunk-length=N        effGetChunk answers N bytes as they are (-1 among them); with "null-chunk=1" and
//                         no data
//   chunk=TEXT            the chunk it gives (before it is given one)
//   name=TEXT             its effect name
//   params=N              its parameter count
void ReadEnvironment(Config& config, State& state)
{
    const char* text = std::getenv("TARSK_VST2_FIXTURE");
    if (!text)
        return;
    std::stringstream words(text);
    std::string word;
    // Extraction stops at whitespace, so no value can contain a space.
    while (words >> word)
    {
        // The split is at the first equals sign, so "chunk=a=b" gives the name "chunk" and the
        // value "a=b". A word without one is skipped.
        const size_t equals = word.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = word.substr(0, equals);
        const std::string value = word.substr(equals + 1);
        if (name == "throw")
            std::snprintf(config.throwFrom, sizeof(config.throwFrom), "%s", value.c_str());
        else if (name == "long-texts")
            config.longTexts = value == "1";
        else if (name == "chunks" && value == "1")
        {
            // The flag is added to the default ones, so the effect keeps its editor and its
            // replacing process call. A value other than 1 changes nothing.
            config.flags |= effFlagsProgramChunks;
            config.keepsSetChunk = true;
        }
        else if (name == "chunk-length")
        {
            // Base 0 lets the length be written in decimal or, with a 0x prefix, in hexadecimal:
            // "0x10" is 16.
            state.chunkLength = VstIntPtr(std::strtoll(value.c_str(), nullptr, 0));
            // Without this, a length of -1 would be taken as "answer the chunk's real size"
            // instead of being answered itself.
            config.chunkLengthAsIs = true;
        }
        else if (name == "null-chunk")
            config.nullChunk = value == "1";
        else if (name == "chunk")
            state.chunk.assign(value.begin(), value.end());
        else if (name == "name")
            std::snprintf(config.name, sizeof(config.name), "%s", value.c_str());
        else if (name == "params")
            config.numParams = int32_t(std::strtol(value.c_str(), nullptr, 10));
    }
}

// A size the editor is to take with its next idle call, asked for from another thread (0: none).
std::atomic<int32_t> g_requestedWidth{0};
std::atomic<int32_t> g_requestedHeight{0};

// The editor takes the size asked for and tells the host (audioMasterSizeWindow), as an editor that resizes
// itself does.
void TakeRequestedSize(AEffect* effect)
{
    // Taking the value and leaving 0 in one step makes a request count once; later idle calls find
    // 0 and return below.
    const int32_t width = g_requestedWidth.exchange(0);
    const int32_t height = g_requestedHeight.exchange(0);
    if (width <= 0 || height <= 0)
        return;
    State& state = GetState();
    // The rectangle is ordered top, left, bottom, right, so a request for 640 by 480 becomes {0,
    // 0, 480, 640}. effEditGetRect hands out this same record and so reports the new size from
    // here on.
    state.config.rect = ERect{0, 0, VstInt16(height), VstInt16(width)};
    // With no window open, only the rectangle changes, and the host is still told below.
    if (g_display && state.childWindow)
    {
        XResizeWindow(g_display, state.childWindow, unsigned(width), unsigned(height));
        // Waits until the X server has handled the resize, so the window already has its new size
        // when the host is called.
        XSync(g_display, False);
    }
    if (state.host)
        state.host(effect, audioMasterSizeWindow, width, height, nullptr, 0.0f);
}

// Effects live in a fixed pool, so that a record the host refuses (and so never closes) leaks nothing.
constexpr int kPoolSize = 16;
// Static storage keeps each record's address fixed for as long as the module is loaded; the host
// holds pointers into this array.
AEffect g_pool[kPoolSize];
bool g_used[kPoolSize];

// Hands out the lowest free slot, or null when all 16 are taken; NewEffect passes that null on to
// the host.
AEffect* AllocateEffect()
{
    for (int i = 0; i < kPoolSize; ++i)
    {
        if (!g_used[i])
        {
            g_used[i] = true;
            // A reused slot still holds its former effect's fields, so it is cleared before
            // NewEffect fills it.
            g_pool[i] = AEffect{};
            return &g_pool[i];
        }
    }
    return nullptr;
}

// Only marks the slot free; the record keeps its contents until it is allocated again. A pointer
// from outside the pool changes nothing.
void FreeEffect(AEffect* effect)
{
    for (int i = 0; i < kPoolSize; ++i)
        if (&g_pool[i] == effect)
            g_used[i] = false;
}

// State::Reset calls this through its freeAll pointer, which Vst2FixtureGetState sets. Slots are
// freed even if a host still holds them, so a Reset belongs after the host has dropped its
// effects.
extern "C" void Vst2FixtureFreeAll()
{
    for (bool& used : g_used)
        used = false;
}

// Declared early because NewEffect stores its address before the definition appears.
VstIntPtr Dispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

void SetParameter(AEffect*, VstInt32 index, float value)
{
    ThrowIfAsked("setParameter");
    State& state = GetState();
    // Appending only within the reserved capacity means the vector never reallocates during a call
    // from the host. Once it is full, further changes are applied but not recorded.
    if (state.setParams.size() < state.setParams.capacity())
        state.setParams.emplace_back(index, value);
    // A change outside the 64 stored values is still recorded above, but stored nowhere.
    if (index >= 0 && index < 64)
        state.params[index] = value;
}

float GetParameter(AEffect*, VstInt32 index)
{
    ThrowIfAsked("getParameter");
    // An effect may announce far more than 64 parameters (kHugeCounts announces 1048576); those
    // past the stored ones read as 0.
    return index >= 0 && index < 64 ? GetState().params[index] : 0.0f;
}

// The fixture's own reads of its parameters, which never throw.
float ParameterValue(VstInt32 index)
{
    return index >= 0 && index < 64 ? GetState().params[index] : 0.0f;
}

void ProcessReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
{
    ThrowIfAsked("processReplacing");
    State& state = GetState();
    // The number of blocks recorded so far also dates the MIDI events: see Event::block in
    // effProcessEvents.
    if (state.blocks.size() < state.blocks.capacity())
        state.blocks.push_back(frames);
    // Keeps at most 16 frames of at most 8 inputs. A block shorter than 16 frames leaves the older
    // samples in the remaining places.
    for (int32_t c = 0; c < effect->numInputs && c < 8; ++c)
        for (int32_t i = 0; i < 16 && i < frames; ++i)
            state.lastInputs[c][i] = inputs[c][i];
    // The comparison makes the change, and the call to the host, happen once: from the next block
    // on, initialDelay already equals the configured latency.
    if (state.config.latencyWhileProcessing >= 0 && effect->initialDelay != state.config.latencyWhileProcessing)
    {
        // Set before the host is called, so that a host reading the effect inside
        // audioMasterIOChanged sees the new latency.
        effect->initialDelay = state.config.latencyWhileProcessing;
        state.ioChangedAnswer = state.host(effect, audioMasterIOChanged, 0, 0, nullptr, 0.0f);
    }
    if (state.config.delayOutputs)
    {
        // Every history holds 2^20 frames, far more than any delay the tests use.
        constexpr int64_t kMask = (1 << 20) - 1;
        // Keeps the histories from earlier blocks; memory is allocated only when an output is met
        // for the first time.
        state.outputHistory.resize(size_t(effect->numOutputs));
        for (int32_t c = 0; c < effect->numOutputs; ++c)
        {
            std::vector<float>& history = state.outputHistory[size_t(c)];
            history.resize(size_t(kMask + 1), 0.0f);
            for (int32_t i = 0; i < frames; ++i)
            {
                // The frame's position since processing began, not within this block, so a delay
                // can reach back over block borders.
                const int64_t frame = state.outputFrames + i;
                // The history is a ring: the mask turns frame 1048576 back into index 0. The new
                // sample is stored before the read below, so a delay of 0 gives back the current
                // sample.
                history[size_t(frame & kMask)] = effect->numInputs > 0 ? inputs[c % effect->numInputs][i] : 0.25f;
                // With a delay of 100, frames 0 to 99 are silent and frame 100 plays input frame
                // 0. The comparison also keeps the difference from going negative.
                outputs[c][i] = frame >= effect->initialDelay ? history[size_t((frame - effect->initialDelay) & kMask)]
                                                              : 0.0f;
            }
        }
        // Advanced only after all outputs are written, since each of them starts from the same
        // frame.
        state.outputFrames += frames;
    }
    else
    {
        // Outputs beyond the inputs start over from the first: one input feeds both of two
        // outputs. With no inputs, the constant 0.25 makes the effect's output recognisable.
        for (int32_t c = 0; c < effect->numOutputs; ++c)
            for (int32_t i = 0; i < frames; ++i)
                outputs[c][i] = effect->numInputs > 0 ? inputs[c % effect->numInputs][i] : 0.25f;
    }
    if (state.config.askTime && state.host)
    {
        auto* info = reinterpret_cast<VstTimeInfo*>(state.host(effect, audioMasterGetTime, 0, 0, nullptr, 0.0f));
        // The record is copied during the call, so the state does not depend on how long the
        // host's pointer stays valid. A null answer records nothing.
        if (info && state.times.size() < state.times.capacity())
            state.times.push_back(*info);
    }
}

// Makes either the shell itself or an ordinary effect. A shell announces no inputs, outputs or
// flags, and hence no editor; only the effects made from its ids have them.
AEffect* NewEffect(int32_t uniqueID, bool shell)
{
    State& state = GetState();
    AEffect* effect = AllocateEffect();
    if (!effect)
        return nullptr;
    effect->magic = state.config.kind == kWrongMagic ? VstFourCC('N', 'o', 'p', 'e') : kEffectMagic;
    effect->dispatcher = &Dispatcher;
    effect->setParameter = &SetParameter;
    effect->getParameter = &GetParameter;
    effect->processReplacing = &ProcessReplacing;
    effect->numPrograms = state.config.numPrograms;
    effect->numParams = state.config.kind == kHugeCounts ? 1 << 20 : state.config.numParams;
    effect->numInputs = shell ? 0 : state.config.numInputs;
    effect->numOutputs = shell ? 0 : state.config.numOutputs;
    effect->flags = shell ? 0 : state.config.flags;
    effect->initialDelay = state.config.initialDelay;
    effect->uniqueID = uniqueID;
    effect->version = 1;
    // A mark, not an address: the Dispatcher only tests it against null to tell a shell from an
    // effect, and it must not be dereferenced.
    effect->object = shell ? reinterpret_cast<void*>(1) : nullptr;
    // effClose takes this back, so a value above 0 shows effects that were created but not closed.
    // An exhausted pool returned earlier and is not counted.
    ++state.liveEffects;
    state.effect = effect;
    return effect;
}

VstIntPtr ShellNext(char* name)
{
    State& state = GetState();
    // The count is kept in the state rather than per effect, so a second scan goes on where the
    // first stopped unless the state is Reset.
    const int32_t call = state.shellCalls++;
    switch (state.config.kind)
    {
        case kShell:
            // Calls 0, 1 and 2 give the ids 1000 to 1002, named "Shell Plug-in 1" to "Shell
            // Plug-in 3"; after that, 0 ends the list.
            if (call >= 3)
                return 0;
            std::snprintf(name, 64, "Shell Plug-in %d", call + 1);
            return 1000 + call;
        case kEndlessShell:
            std::snprintf(name, 64, "Endless %d", call);
            // Gives a new id every time and never 0, so the host has to end the scan itself.
            return 5000 + call;
        case kRepeatingShell:
            std::snprintf(name, 64, "Again");
            // The same id each time, again without an end.
            return 77;
        case kShellOfLongNames:
            if (call >= 2)
                return 0;
            WriteText(name, 64, "Long");
            return 2000 + call;
        // kEmptyShell lands here: its list is over at the first question.
        default: return 0;
    }
}

// Reached from both effEditClose and effClose. It clears the connection and the window id, so a
// second call finds nothing left to do.
void CloseEditor()
{
    State& state = GetState();
    if (g_display && state.childWindow)
    {
        // The window may be gone with its parent (the host closed its window while the editor threw from
        // effEditClose): that is no error of the host's.
        int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        // Xlib reports errors late and its default handler ends the process. The XSync brings any
        // error from this request in while the quiet handler is still installed; restoring the old
        // one earlier would let the error reach it.
        XDestroyWindow(g_display, state.childWindow);
        XSync(g_display, False);
        XSetErrorHandler(previous);
    }
    if (g_display)
        XCloseDisplay(g_display);
    g_display = nullptr;
    state.childWindow = 0;
}

VstIntPtr Dispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    State& state = GetState();
    // Recorded before the checks that may throw, so State::Count includes calls that ended in an
    // exception.
    if (state.opcodes.size() < state.opcodes.capacity())
        state.opcodes.push_back(opcode);
    // Closing never throws here: the host's guard is tested on every other call. A program's chunk alone (a
    // preset file's, not the state's) throws for "effGetChunk(program)".
    if (opcode != effClose)
        ThrowIfAsked(OpcodeName(opcode));
    if (opcode == effGetChunk && index == 1)
        ThrowIfAsked("effGetChunk(program)");
    const bool shell = effect->object != nullptr;
    switch (opcode)
    {
        case effOpen:
            if (state.host)
            {
                // These answers are kept so that tests can see what the host says while the effect
                // is still being opened.
                state.sampleRateBeforeReady = state.host(effect, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f);
                state.blockSizeBeforeReady = state.host(effect, audioMasterGetBlockSize, 0, 0, nullptr, 0.0f);
                const auto* info =
                    reinterpret_cast<const VstTimeInfo*>(state.host(effect, audioMasterGetTime, 0, 0, nullptr, 0.0f));
                state.timeSampleRateBeforeReady = info ? info->sampleRate : -1.0;
            }
            return 0;
        case effClose:
            // Covers a host that closes the effect without closing its editor first.
            CloseEditor();
            --state.liveEffects;
            // With several effects alive, state.effect is the one created last; closing an older
            // one must not clear it.
            if (state.effect == effect)
                state.effect = nullptr;
            FreeEffect(effect);
            return 0;
        case effGetParamName:
            WriteText(ptr, 9, ("Param " + std::to_string(index)).c_str());
            return 0;
        case effGetParamLabel:
            WriteText(ptr, 9, "dB");
            return 0;
        case effCanBeAutomated:
            // The shift binds before the mask, so an automatable value of 5 (bits 0 and 2) says
            // yes for parameters 0 and 2. The range check keeps the shift below the 64 bits of the
            // value.
            return index >= 0 && index < 64 && (state.config.automatable >> index & 1) != 0 ? 1 : 0;
        case effGetParamDisplay:
        {
            char display[32];
            // A value of 0.5 becomes "v0.500". ParameterValue is used so that a configured throw
            // in getParameter does not also strike here.
            std::snprintf(display, sizeof(display), "v%.3f", double(ParameterValue(index)));
            WriteText(ptr, 9, display);
            return 0;
        }
        case effGetEffectName:
            // WriteText does not look at the limit or the text when longTexts is set, hence the 0
            // and the empty string. Otherwise the whole 300-byte name array is copied, so the
            // host's buffer must hold that much.
            if (state.config.longTexts)
                WriteText(ptr, 0, "");
            else
                std::memcpy(ptr, state.config.name, sizeof(state.config.name));
            return 1;
        case effGetVendorString:
            WriteText(ptr, 64, "Fixture Maker");
            return 1;
        case effGetProductString:
            WriteText(ptr, 64, "Fixture Product");
            return 1;
        case effGetPlugCategory:
            return shell ? kPlugCategShell : state.config.category;
        case effShellGetNextPlugin: return ShellNext(static_cast<char*>(ptr));
        case effCanDo:
        {
            const char* text = static_cast<const char*>(ptr);
            if (std::strcmp(text, "bypass") == 0)
                return state.config.canBypass;
            if (std::strcmp(text, "receiveVstTimeInfo") == 0)
                return state.config.canTimeInfo;
            return 0;
        }
        case effGetTailSize: return state.config.tail;
        case effSetBypass: state.bypassValue = value; return 1;
        case effGetInputProperties:
        case effGetOutputProperties:
        {
            auto* pin = static_cast<VstPinProperties*>(ptr);
            // Pins are numbered from 1 in their labels: index 0 gives "In 1" or "Out 1".
            const std::string label =
                std::string(opcode == effGetInputProperties ? "In " : "Out ") + std::to_string(index + 1);
            WriteText(pin->label, int32_t(sizeof(pin->label)), label.c_str());
            WriteText(pin->shortLabel, int32_t(sizeof(pin->shortLabel)), label.c_str());
            return 1;
        }
        case effSetSpeakerArrangement:
        {
            // The two arrangements arrive by different arguments, the input's as an integer in
            // value and the output's in ptr. They are only recorded; the effect's channel counts
            // stay as they were.
            auto* input = reinterpret_cast<VstSpeakerArrangement*>(value);
            auto* output = static_cast<VstSpeakerArrangement*>(ptr);
            state.inputArrangementType = input->type;
            state.inputArrangementChannels = input->numChannels;
            state.outputArrangementType = output->type;
            state.outputArrangementChannels = output->numChannels;
            return state.config.speakerAnswer;
        }
        case effProcessEvents:
        {
            const auto* events = static_cast<const VstEvents*>(ptr);
            if (state.eventsPerCall.size() < state.eventsPerCall.capacity())
                state.eventsPerCall.push_back(events->numEvents);
            for (int32_t i = 0; i < events->numEvents; ++i)
            {
                const auto* midi = reinterpret_cast<const VstMidiEvent*>(VstEventSlots(events)[i]);
                Event event;
                // The events belong to the block that follows them: after two recorded blocks, an
                // event gets 2, the index its own block will have in state.blocks.
                event.block = int32_t(state.blocks.size());
                event.deltaFrames = midi->deltaFrames;
                event.byteSize = midi->byteSize;
                std::memcpy(event.data, midi->midiData, 4);
                if (state.events.size() < state.events.capacity())
                    state.events.push_back(event);
            }
            // Sends the host its own event list back while its effProcessEvents call is still
            // running.
            if (state.config.echoMidi && state.host)
                state.host(effect, audioMasterProcessEvents, 0, 0, ptr, 0.0f);
            return 1;
        }
        // Hands out a pointer into the state, which outlives the call, so the host need not free
        // it.
        case effEditGetRect: *static_cast<ERect**>(ptr) = &state.config.rect; return 1;
        case effEditOpen:
        {
            // Noted before any early return, so tests without a display can still check which
            // parent they passed.
            state.parentWindow = reinterpret_cast<unsigned long>(ptr);
            // Small ids stand for windows of tests that run without a display.
            if (state.parentWindow < 0x100)
                return 0;
            // A connection separate from the host's, to the display named by the environment.
            g_display = XOpenDisplay(nullptr);
            if (!g_display)
                return 0;
            const ERect& r = state.config.rect;
            state.childWindow = XCreateSimpleWindow(g_display, state.parentWindow, 0, 0, unsigned(r.right - r.left),
                                                    unsigned(r.bottom - r.top), 0, 0, 0x336699);
            XMapWindow(g_display, state.childWindow);
            // The window exists on the server before the host gets its answer; without this the
            // requests could still be waiting in this connection's buffer.
            XSync(g_display, False);
            return 1;
        }
        case effEditClose: CloseEditor(); return 0;
        case effEditIdle: TakeRequestedSize(effect); return 0;
        case effSetProgram:
            if (value >= 0 && value < 8)
            {
                // The live values are saved under the old program before currentProgram changes,
                // then the new program's values are loaded. Going from 0 to 1 and back thus
                // restores what was set in 0. Eight programs are kept, whatever numPrograms
                // announces.
                std::memcpy(state.programParams[state.currentProgram], state.params, sizeof(state.params));
                state.currentProgram = int32_t(value);
                std::memcpy(state.params, state.programParams[value], sizeof(state.params));
                if (state.programOrder.size() < state.programOrder.capacity())
                    state.programOrder.push_back(int32_t(value));
            }
            return 0;
        case effGetProgram: return state.currentProgram;
        case effSetProgramName:
            // Keeps at most 24 characters and the terminator.
            std::snprintf(state.programNames[state.currentProgram], 25, "%s", static_cast<const char*>(ptr));
            return 0;
        case effGetProgramName:
            WriteText(ptr, 25, state.programNames[state.currentProgram]);
            return 0;
        case effGetProgramNameIndexed:
            // Answers 0 and leaves the host's buffer untouched.
            if (state.silentNames || index < 0 || index >= 8)
                return 0;
            WriteText(ptr, 25, state.programNames[index]);
            return 1;
        case effGetChunk:
            *static_cast<void**>(ptr) = state.chunk.empty() || state.config.nullChunk ? nullptr : state.chunk.data();
            // With a 5-byte chunk, chunkLength -1 answers 5 and chunkLength 10 answers 10,
            // whatever data there is. With chunkLengthAsIs, -1 is answered as -1.
            return state.chunkLength != -1 || state.config.chunkLengthAsIs ? state.chunkLength
                                                                           : VstIntPtr(state.chunk.size());
        case effSetChunk:
            state.lastChunkIndex = index;
            // The bytes are copied, since the data belongs to the host; ptr must point to at least
            // value readable bytes.
            state.lastChunk.assign(static_cast<const char*>(ptr), static_cast<const char*>(ptr) + value);
            if (state.config.keepsSetChunk)
                state.chunk = state.lastChunk;
            return 1;
        default: (void)opt; return 0;
    }
}

}  // namespace

// From any thread: the open editor resizes itself to that size with its next idle call.
extern "C" __attribute__((visibility("default"))) void Vst2FixtureRequestEditorSize(int32_t width, int32_t height)
{
    // Only the numbers are left here. The window and the host are touched later, in
    // TakeRequestedSize, on the thread that makes the idle call.
    g_requestedHeight.store(height);
    g_requestedWidth.store(width);
}

extern "C" __attribute__((visibility("default"))) Vst2Fixture::State* Vst2FixtureGetState()
{
    // Set on every request, so a test that gets the state here can call Reset and have the pool
    // emptied as well.
    GetState().freeAll = &Vst2FixtureFreeAll;
    return &GetState();
}

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host)
{
    State& state = GetState();
    // A host process of its own tells the fixture what to do through its environment, once.
    static bool environmentRead = false;
    if (!environmentRead)
    {
        // Marked once per loaded module, so a later Reset is not overruled by the environment at
        // the next entry.
        environmentRead = true;
        ReadEnvironment(state.config, state);
    }
    // Comes after the environment is read, so that "throw=VSTPluginMain" already works at the
    // first entry.
    ThrowIfAsked("VSTPluginMain");
    state.host = host;
    // Asked with a null effect because none exists yet. For a shell, the answer decides below what
    // is created.
    state.currentIdDuringEntry = host(nullptr, audioMasterCurrentId, 0, 0, nullptr, 0.0f);
    switch (state.config.kind)
    {
        case kNoEffect: return nullptr;
        case kShell:
        case kEmptyShell:
        case kEndlessShell:
        case kRepeatingShell:
        case kShellOfLongNames:
            // An id such as 1001 asks for that plug-in of the shell and gives an ordinary effect
            // with uniqueID 1001; 0 gives the shell itself, ready to be scanned.
            if (state.currentIdDuringEntry != 0)
                return NewEffect(int32_t(state.currentIdDuringEntry), false);
            return NewEffect(0, true);
        default: return NewEffect(state.config.uniqueID, false);
    }
}
