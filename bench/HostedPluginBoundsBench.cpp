// What a hosted plug-in that declares much, or a large preset file, costs the host's user-interface thread:
// - BM_VST3ArrangementSearch/<inputs>/<outputs>/<policy>: the construction of the hosted VST3 processor over
//   the VST3 test module (compiled in) with that many stereo buses each way (mono past 32), which accepts every arrangement
//   it is offered (policy 0: its buses then take it, every try a new configuration until the list is full;
//   1: its buses keep their own, so that no try gives a new one and the search runs to its last try) or none
//   but its own (2): the search of the configurations it accepts, as at "Load VST3..." and at each state
//   restore;
// - BM_PresetFileOf1GiB/<case>: loading a sparse preset file of 1 GiB: a ".fxp" chunk program made for
//   another plug-in (0), one made for the plug-in itself (1: its chunk is read and handed over), and a
//   ".vstpreset" of another class (2).
// Each reports "peak_MB": the most resident memory during an iteration above what the process held just
// before (the kernel's high-water mark, reset before each one), the largest of its iterations.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosting/vst/VSTPresetFile.h"
#include "hosting/vst3/VST3AudioProcessor.h"
#include "hosting/vst3/VST3PresetFile.h"
#include "tests/hosting/vst3module/VST3TestModule.h"
#include "tests/support/ProcessMeasures.h"

extern "C" Steinberg::IPluginFactory* GetPluginFactory();

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;
using Tarsk::Audio::VST3Host::CVST3AudioProcessor;

void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakMBAbove(int64_t residentBeforeKiB)
{
    return double(TarskTest::ProcessStatusKiB("VmHWM:") - residentBeforeKiB) / 1024.0;
}

// One instance of the test module's processor class, with its controller.
struct CTestInstance
{
    CTestInstance()
    {
        IPluginFactory* factory = GetPluginFactory();
        factory->createInstance(VST3TestModule::kProcessorCid.bytes, IComponent::iid.bytes,
                                reinterpret_cast<void**>(&component));
        component->initialize(nullptr);
        component->queryInterface(IAudioProcessor::iid.bytes, reinterpret_cast<void**>(&processor));
        TUID controllerCid;
        if (component->getControllerClassId(controllerCid) == kResultOk &&
            factory->createInstance(controllerCid, IEditController::iid.bytes, reinterpret_cast<void**>(&controller)) ==
                kResultOk)
            controller->initialize(nullptr);
    }
    ~CTestInstance()
    {
        if (controller)
        {
            controller->terminate();
            controller->release();
        }
        processor->release();
        component->terminate();
        component->release();
    }
    CTestInstance(const CTestInstance&) = delete;
    CTestInstance& operator=(const CTestInstance&) = delete;

    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
};

void BM_VST3ArrangementSearch(benchmark::State& state)
{
    VST3TestModule::ResetConfig();
    VST3TestModule::Config& config = VST3TestModule::GetConfig();
    // Stereo buses, mono ones where stereo would be more channels than can be hosted.
    const int32_t channels = std::max(state.range(0), state.range(1)) > 32 ? 1 : 2;
    config.inputBuses.assign(size_t(state.range(0)), channels);
    config.outputBuses.assign(size_t(state.range(1)), channels);
    const VST3TestModule::ArrangementPolicy policies[] = {VST3TestModule::ArrangementPolicy::AcceptAll,
                                                          VST3TestModule::ArrangementPolicy::AcceptAllUnchanged,
                                                          VST3TestModule::ArrangementPolicy::AcceptOwnOnly};
    config.arrangements = policies[state.range(2)];
    CTestInstance instance;
    double peak = 0;
    int64_t configurations = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        TarskVST3TestModuleLog()->Clear();
        ResetPeakResident();
        const int64_t before = TarskTest::ProcessStatusKiB("VmRSS:");
        state.ResumeTiming();
        CVST3AudioProcessor processor(instance.processor, instance.component, instance.controller, false);
        configurations = processor.GetProcessInfo().GetIOConfigurations().GetCount();
        processor.Close();
        state.PauseTiming();
        peak = std::max(peak, PeakMBAbove(before));
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["configurations"] = double(configurations);
    state.counters["tried"] = double(TarskVST3TestModuleLog()->triedInputs.size());
    VST3TestModule::ResetConfig();
}
BENCHMARK(BM_VST3ArrangementSearch)
    ->Args({1, 16, 0})
    ->Args({4, 4, 0})
    ->Args({8, 8, 0})
    ->Args({16, 16, 0})
    ->Args({16, 16, 1})
    ->Args({16, 16, 2})
    ->Args({64, 64, 1})
    ->Unit(benchmark::kMillisecond);

// A VST 2.4 effect record that takes chunks and answers nothing else.
VstIntPtr SilentDispatcher(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float)
{
    return 0;
}

void PutBigEndian(std::vector<char>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(value >> (24 - 8 * i));
}

void BM_PresetFileOf1GiB(benchmark::State& state)
{
    constexpr int64_t kGiB = int64_t(1) << 30;
    const int64_t kind = state.range(0);
    AEffect effect{};
    effect.magic = kEffectMagic;
    effect.dispatcher = SilentDispatcher;
    effect.uniqueID = 0x46783031;
    effect.flags = effFlagsProgramChunks;
    const std::string path = std::filesystem::temp_directory_path().string() + "/tarsk-bench-preset-" +
                             std::to_string(getpid()) + (kind == 2 ? ".vstpreset" : ".fxp");
    std::vector<char> header;
    if (kind == 2)
    {
        header.assign(48, 0);
        std::memcpy(header.data(), "VST3", 4);
        header[4] = 1;
        std::memcpy(header.data() + 8, "0123456789ABCDEF0123456789ABCDEF", 32);
        for (int i = 0; i < 8; ++i)
            header[40 + size_t(i)] = char(((kGiB - 8) >> (8 * i)) & 0xFF);
    }
    else
    {
        header.assign(60, 0);
        std::memcpy(header.data(), "CcnK", 4);
        std::memcpy(header.data() + 8, "FPCh", 4);
        PutBigEndian(header, 12, 1);
        PutBigEndian(header, 16, uint32_t(effect.uniqueID + (kind == 0 ? 1 : 0)));
        PutBigEndian(header, 56, uint32_t(kGiB - 60));
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(header.data(), std::streamsize(header.size()));
    if (truncate(path.c_str(), off_t(kGiB)) != 0)
    {
        state.SkipWithError("the sparse file could not be made");
        return;
    }
    Tarsk::Audio::VSTHost::CVSTPresetFile fxp(&effect);
    CTestInstance instance;
    Tarsk::Audio::VST3Host::CVST3PresetFile vstpreset(FUID(VST3TestModule::kProcessorCid.bytes), instance.component,
                                                      nullptr);
    double peak = 0;
    bool loaded = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        ResetPeakResident();
        const int64_t before = TarskTest::ProcessStatusKiB("VmRSS:");
        state.ResumeTiming();
        loaded = kind == 2 ? vstpreset.LoadFile(path.c_str()) : fxp.LoadFile(path.c_str());
        state.PauseTiming();
        peak = std::max(peak, PeakMBAbove(before));
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["loaded"] = loaded ? 1 : 0;
    std::filesystem::remove(path);
}
BENCHMARK(BM_PresetFileOf1GiB)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
