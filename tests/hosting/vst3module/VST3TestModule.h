#pragma once
// A VST3 module of our own for the host's tests: a processor class and a controller class whose parameters,
// buses, latency and answers are set by a configuration, and which log the calls they receive. The tests
// create its classes through its factory; the bundle builds choose their variant by build definitions.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "hosting/vst3/VST3Interfaces.h"

namespace VST3TestModule
{

struct ParamSpec
{
    Steinberg::Vst::ParamID id = 0;
    std::string title;
    std::string units;
    int32_t stepCount = 0;
    double defaultNormalized = 0;
    int32_t flags = Steinberg::Vst::ParameterInfo::kCanAutomate;
    double plainMin = 0;
    double plainMax = 1;
    bool infoFails = false;    // getParameterInfo answers kResultFalse
    bool stringFails = false;  // getParamStringByValue answers kResultFalse
};

enum class ArrangementPolicy
{
    AcceptAll,        // every arrangement
    AcceptOwnOnly,    // only the buses' own channel counts (all buses active)
    AcceptMonoOrOwn,  // the own counts, or mono on every bus
    AcceptAllUnchanged,  // every arrangement, while the buses keep their own (no new configuration)
};

struct Config
{
    std::vector<ParamSpec> params;
    // Channels of each audio bus, as getBusInfo declares them until another arrangement is accepted (its
    // speaker arrangement holds 64 speakers at most); every bus is active by default.
    std::vector<int32_t> inputBuses{2};
    std::vector<int32_t> outputBuses{2};
    int32_t eventInputBuses = 1;
    int32_t eventOutputBuses = 1;
    ArrangementPolicy arrangements = ArrangementPolicy::AcceptOwnOnly;
    uint32_t latency = 0;
    uint32_t tail = 0;
    bool hasController = true;
    bool midiMapping = true;      // controller n (0-129) maps to parameter id 1000 + n
    bool singleComponent = false; // the processor class is its own controller
    // Events and parameter changes the processor puts out in each non-empty block.
    std::vector<Steinberg::Vst::Event> outputEvents;
    bool outputParamChange = false;  // a change of the first parameter to 1.0
    int32_t processorCount = 1;      // processor classes in the factory
    bool recordProcess = true;       // log what process receives (allocates; off for allocation checks)
    std::string subCategories = "Fx|Delay";
    bool factory2 = true;                  // the factory answers IPluginFactory2
    bool initializeFails = false;          // the processor's initialize answers kResultFalse
    bool controllerGetStateFails = false;
    bool controllerClassIdFails = false;   // getControllerClassId answers kResultFalse  // the controller's getState answers kResultFalse
    int32_t stateValue = 0;                // written after the processor state's tag; setState stores what it reads
    // The view's size before and after attached (width 0: unchanged by attached).
    int32_t viewWidth = 300;
    int32_t viewHeight = 200;
    int32_t attachedWidth = 0;
    int32_t attachedHeight = 0;
    // While attached, the view ticks a timer of this period (ms) on its frame's run loop; 0: none.
    uint32_t viewTimerMs = 0;
    // The call that throws a std::runtime_error whenever it is made ("initialize", "getBusInfo",
    // "setBusArrangements", "setupProcessing", "setActive", "process", "setState", "getState",
    // "setProcessing", "getLatencySamples", "activateBus"; the controller's "getParameterInfo",
    // "getParamStringByValue", "getParamValueByString", "getParamNormalized", "setParamNormalized",
    // "normalizedParamToPlain", "plainParamToNormalized", "controller.setState", "controller.getState",
    // "setComponentState", "getProgramName"; the view's "getSize", "attached", "onSize", "removed"); empty:
    // none.
    std::string throwFrom;
    // True: every text the module writes for the host (parameter, bus, unit, program list and program names,
    // value strings, class and factory descriptions) is kLongTextLength characters with its terminator,
    // written whole past the field it was given, as a plug-in that ignores the limits does.
    bool longTexts = false;
};

constexpr int32_t kLongTextLength = 1024;

// Set before instances are created; the tests' fixture resets it.
Config& GetConfig();
void ResetConfig();
// The configuration a build of the module that is told by its environment starts from (see
// tests/data/hosting/vst3fixture); defined by that build only.
void ReadEnvironmentConfig(Config& config);

struct ReceivedPoint
{
    Steinberg::Vst::ParamID id;
    int32_t offset;
    double value;
};

// What the module received, shared by all its instances; guarded by its lock.
struct CallLog
{
    std::mutex lock;
    std::vector<std::string> calls;
    std::vector<int32_t> blockSizes;  // numSamples of every process call, zero-length ones included
    std::vector<ReceivedPoint> points;
    std::vector<Steinberg::Vst::Event> events;
    std::vector<std::vector<Steinberg::Vst::SpeakerArrangement>> triedInputs;
    std::vector<std::vector<Steinberg::Vst::SpeakerArrangement>> triedOutputs;
    // Calls of getBusInfo, the work a host's search of the arrangements asks of the plug-in.
    std::atomic<int64_t> busInfoCalls{0};
    std::vector<Steinberg::Vst::ProcessSetup> setups;
    std::vector<Steinberg::Vst::ProcessContext> contexts;
    std::atomic<int32_t> instances{0};

    void Add(const std::string& call);
    int32_t Count(const std::string& call);
    void Clear();
};

}  // namespace VST3TestModule

extern "C" VST3TestModule::CallLog* TarskVST3TestModuleLog();
// The configuration of the module (of a loaded bundle, when looked up in it).
extern "C" VST3TestModule::Config* TarskVST3TestModuleConfig();

namespace VST3TestModule
{

// The module's controller, for tests that drive its edits (its component handler) directly.
class IEditDriver
{
public:
    // beginEdit, performEdit for each value, endEdit through the controller's component handler.
    virtual void Edit(Steinberg::Vst::ParamID id, const std::vector<double>& values) = 0;
    virtual Steinberg::Vst::IComponentHandler* GetHandler() = 0;
    virtual ~IEditDriver() = default;
};

extern const Steinberg::IID16 kProcessorCid;
extern const Steinberg::IID16 kControllerCid;

}  // namespace VST3TestModule
