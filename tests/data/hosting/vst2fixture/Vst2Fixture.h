#pragma once
// The test plug-in of the VST 2.4 host tests: what it does is set through its state before it is loaded,
// and it records the calls and events it receives there. Tests reach the state through the exported
// function Vst2FixtureGetState of the loaded module. A host started as a separate process tells it what to do
// through the environment variable TARSK_VST2_FIXTURE, read at its first entry (see Vst2Fixture.cpp).

#include <cstdint>
#include <utility>
#include <vector>

#include "plugin/vst/VSTInterface.h"

namespace Vst2Fixture
{

enum Kind : int32_t
{
    kEffect = 0,
    kShell,
    kEmptyShell,
    kEndlessShell,
    kRepeatingShell,
    kWrongMagic,
    kNoEffect,
    kHugeCounts,
    // A shell whose plug-ins' names are long texts (with longTexts).
    kShellOfLongNames,
};

struct Config
{
    int32_t kind = kEffect;
    int32_t numInputs = 2;
    int32_t numOutputs = 2;
    int32_t numParams = 3;
    int32_t numPrograms = 2;
    int32_t initialDelay = 0;
    int32_t flags = effFlagsHasEditor | effFlagsCanReplacing;
    int32_t category = kPlugCategEffect;
    int32_t uniqueID = VstFourCC('F', 'x', '0', '1');
    VstIntPtr canBypass = -1;
    VstIntPtr canTimeInfo = 0;
    VstIntPtr tail = 0;
    VstIntPtr speakerAnswer = 1;
    ERect rect{0, 0, 300, 400};
    bool askTime = false;
    bool echoMidi = false;
    // Bit i set: effCanBeAutomated says yes for parameter i. 0: the question is left unanswered.
    uint64_t automatable = 0;
    // True: the outputs are the inputs delayed by the effect's initialDelay (otherwise undelayed copies).
    bool delayOutputs = false;
    // Not -1: the latency the effect takes, and reports through audioMasterIOChanged, in processReplacing.
    int32_t latencyWhileProcessing = -1;
    // Written into the name buffer: longer than the interface's limit to show the host cuts it.
    char name[300] = "Fixture Effect";
    // True: every text the effect is asked for (names, labels, displays, program names, effect, vendor and
    // product names, shell names, pin labels) is kLongTextLength characters, written whole with its
    // terminator whatever the interface's limit.
    bool longTexts = false;
    // The call that throws a std::runtime_error whenever it is made: a dispatcher opcode's name
    // ("effGetChunk", "effEditOpen", ...), "VSTPluginMain", "processReplacing", "getParameter" or
    // "setParameter"; "effGetChunk(program)" for a program's chunk alone; empty: none.
    char throwFrom[64] = "";
    // True: effGetChunk answers chunkLength as it is, -1 among the values (else -1 means the chunk's size).
    bool chunkLengthAsIs = false;
    // True: effSetChunk also makes what it got the chunk effGetChunk gives.
    bool keepsSetChunk = false;
    // True: effGetChunk answers no data, whatever length it answers.
    bool nullChunk = false;
};

// The length of a long text (kLongTexts), a kilobyte.
constexpr int32_t kLongTextLength = 1024;

struct Event
{
    int32_t block = 0;
    int32_t deltaFrames = 0;
    int32_t byteSize = 0;
    uint8_t data[4] = {0, 0, 0, 0};
};

struct State
{
    Config config;
    audioMasterCallback host = nullptr;
    AEffect* effect = nullptr;
    int32_t liveEffects = 0;
    VstIntPtr currentIdDuringEntry = -1;
    VstIntPtr sampleRateBeforeReady = 0;
    VstIntPtr blockSizeBeforeReady = 0;
    // The sample rate of the transport record asked for during effOpen; -1: no record.
    double timeSampleRateBeforeReady = -1.0;
    // What the host answered to audioMasterIOChanged.
    VstIntPtr ioChangedAnswer = -1;
    // The delayed outputs' histories (delayOutputs), one per output, and the frames written so far.
    std::vector<std::vector<float>> outputHistory;
    int64_t outputFrames = 0;
    std::vector<int32_t> opcodes;
    std::vector<int32_t> blocks;
    std::vector<Event> events;
    std::vector<int32_t> eventsPerCall;
    std::vector<VstTimeInfo> times;
    std::vector<std::pair<int32_t, float>> setParams;
    float params[64] = {};
    int32_t inputArrangementType = 99, inputArrangementChannels = -1;
    int32_t outputArrangementType = 99, outputArrangementChannels = -1;
    VstIntPtr bypassValue = -1;
    // The first frames of every input of the last processReplacing call.
    float lastInputs[8][16] = {};
    unsigned long parentWindow = 0;
    unsigned long childWindow = 0;
    int32_t shellCalls = 0;
    void (*freeAll)() = nullptr;
    // Programs: the current one's values are params; the others are kept here.
    int32_t currentProgram = 0;
    char programNames[8][32] = {};
    float programParams[8][64] = {};
    // The programs selected, in order.
    std::vector<int32_t> programOrder;
    // True: effGetProgramNameIndexed writes nothing.
    bool silentNames = false;
    // What effGetChunk gives, and what the last effSetChunk brought (index -1: none).
    std::vector<char> chunk;
    std::vector<char> lastChunk;
    int32_t lastChunkIndex = -1;
    // Not -1: the length effGetChunk answers instead of the chunk's.
    VstIntPtr chunkLength = -1;

    // Forgets every record and returns to the default configuration.
    void Reset()
    {
        void (*keep)() = freeAll;
        *this = State();
        freeAll = keep;
        // Records the host refused and never closed go back to the pool.
        if (freeAll)
            freeAll();
        opcodes.reserve(100000);
        blocks.reserve(100000);
        events.reserve(100000);
        eventsPerCall.reserve(100000);
        times.reserve(100000);
        setParams.reserve(100000);
        programOrder.reserve(1000);
    }
    int32_t Count(int32_t opcode) const
    {
        int32_t count = 0;
        for (int32_t recorded : opcodes)
            count += recorded == opcode;
        return count;
    }
};

using GetStateProc = State* (*)();
// Vst2FixtureRequestEditorSize: the open editor takes the size (width, height) with its next idle call and
// tells the host, from any thread.
using RequestEditorSizeProc = void (*)(int32_t, int32_t);

}  // namespace Vst2Fixture
