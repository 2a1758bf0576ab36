// A hosted VST 2.4 plug-in whose declarations and answers come from the fuzzer (fuzz/hostedplug), loaded,
// listed, set up, run, bypassed and stored by the host as a skin's load-plug-in action does: a plug-in is
// hosted exactly when its record is an effect whose counts and latency are within what can be hosted, a
// refused one says why when it declared too much, and whatever a hosted one answers later (pins and latency
// it takes after set-up among it), the host's buffers stay within those bounds and the plug-in is never
// handed a missing or short channel array (the sanitizers watch every access).
//
// The first byte chooses the host's block size and channels; the rest is the plug-in's script.

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/MemDataObject.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/hostedplug/FuzzedVSTPlug.h"
#include "hosting/vst/VSTPluginAdapter.h"
#include "tests/hosting/StreamsHelper.h"

using namespace Tarsk;
using Audio::VSTHost::CVSTPluginAdapter;

namespace
{

FuzzedVSTPlug::SetScriptProc g_setScript = nullptr;
FuzzedVSTPlug::ReleaseAllProc g_releaseAll = nullptr;

bool WithinBounds(const FuzzedVSTPlug::SDeclarations& d)
{
    auto inRange = [](int32_t value, int32_t max) { return value >= 0 && value <= max; };
    return inRange(d.numParams, CVSTPluginAdapter::kMaxParamsCount) &&
           inRange(d.numPrograms, CVSTPluginAdapter::kMaxProgramsCount) &&
           inRange(d.numInputs, CVSTPluginAdapter::kMaxChannelsCount) &&
           inRange(d.numOutputs, CVSTPluginAdapter::kMaxChannelsCount) &&
           d.initialDelay <= CVSTPluginAdapter::kMaxLatency;
}

void CheckBypassLine(CVSTPluginAdapter& adapter)
{
    const auto& processor = adapter.GetVSTProcessor();
    TARSK_FUZZ_CHECK(processor.GetLatency() >= 0 && processor.GetLatency() <= CVSTPluginAdapter::kMaxLatency,
                     "the latency compensated stays within its bound");
    const auto& line = processor.GetBypassLine();
    TARSK_FUZZ_CHECK(line.GetChannelsCount() <= CVSTPluginAdapter::kMaxChannelsCount,
                     "the bypass line has no more channels than can be hosted");
    for (int32_t c = 0; c < line.GetChannelsCount(); ++c)
        TARSK_FUZZ_CHECK(line.GetChannel(c).GetSize() <= 262144, "a bypass history is no longer than the latency bound");
    // Pins it takes after set-up are followed within what can be hosted.
    const auto& info = processor.GetProcessInfo();
    TARSK_FUZZ_CHECK(info.GetInputsInfo().GetCount() <= CVSTPluginAdapter::kMaxChannelsCount &&
                         info.GetOutputsInfo().GetCount() <= CVSTPluginAdapter::kMaxChannelsCount,
                     "the channels set up are no more than can be hosted");
}

void Run(CVSTPluginAdapter& adapter, uint8_t options)
{
    auto& processor = adapter.GetVSTProcessor();
    const int32_t blockSizes[] = {1, 64, 256, 512};
    const int32_t blockSize = blockSizes[options % 4];
    Audio::DSP::CFilterInitConfig config;
    config.maxBlockSize = blockSize;
    // All of the plug-in's channels, or a host that offers fewer or more than it has.
    config.inputsCount = (options & 0x10) ? int32_t(options >> 5) : -1;
    config.outputsCount = (options & 0x10) ? int32_t(options >> 6) : -1;
    processor.Initialize(config, 44100.0);
    CheckBypassLine(adapter);

    const int32_t streams = 1 + (options >> 4) % 5;
    HostingTest::CChannels inputs(streams, blockSize * 2), outputs(streams, blockSize * 2);
    for (int32_t c = 0; c < streams; ++c)
        inputs.Set(c, std::vector<float>(size_t(blockSize * 2), 0.25f));
    for (int step = 0; step < 6; ++step)
    {
        if (step == 2)
            processor.SetBypass(true);
        if (step == 4)
            processor.SetBypass(false);
        Audio::DSP::CProcessBlock block;
        block.inputs = &inputs.List();
        block.outputs = &outputs.List();
        // Twice the announced size now and then: the host slices it.
        block.framesCount = step == 3 ? blockSize * 2 : blockSize;
        processor.Process(block);
        CheckBypassLine(adapter);
    }
    processor.Stop();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Kept loaded for the whole run: the host's loads and unloads only count references, and the module's
    // coverage counters stay where the fuzzer registered them.
    void* module = dlopen(TARSK_FUZZED_VST_PLUG, RTLD_NOW | RTLD_LOCAL);
    if (!module)
    {
        std::fprintf(stderr, "%s\n", dlerror());
        std::abort();
    }
    g_setScript = reinterpret_cast<FuzzedVSTPlug::SetScriptProc>(dlsym(module, FuzzedVSTPlug::kSetScriptName));
    g_releaseAll = reinterpret_cast<FuzzedVSTPlug::ReleaseAllProc>(dlsym(module, FuzzedVSTPlug::kReleaseAllName));
    TARSK_FUZZ_CHECK(g_setScript && g_releaseAll, "the fuzzed plug-in's controls are found");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t options = data[0];
    const uint8_t* script = data + 1;
    const size_t scriptSize = size - 1;
    const FuzzedVSTPlug::SDeclarations declared = FuzzedVSTPlug::ReadDeclarations(script, scriptSize);
    const bool isEffect = !declared.noEffect && !declared.wrongMagic;

    g_setScript(script, scriptSize);
    std::string refusal = "unset";
    std::unique_ptr<CVSTPluginAdapter> adapter(
        CVSTPluginAdapter::LoadFromFile(TARSK_FUZZED_VST_PLUG, 0, 44100.0, 256, &refusal));
    TARSK_FUZZ_CHECK((adapter != nullptr) == (isEffect && WithinBounds(declared)),
                     "a plug-in is hosted exactly when it is an effect within what can be hosted");
    if (!adapter)
    {
        if (isEffect)
            TARSK_FUZZ_CHECK(refusal.rfind("The plug-in declares ", 0) == 0, "a refusal for a declaration says why");
        else
            TARSK_FUZZ_CHECK(refusal.empty(), "what is no effect gives no reason of its own");
    }
    else
    {
        TARSK_FUZZ_CHECK(refusal.empty(), "a hosted plug-in leaves no refusal");
        const auto& info = adapter->GetProductInfo();
        for (const char* text : {info.GetName(), info.GetVendor(), info.GetComment()})
            TARSK_FUZZ_CHECK(text && std::string(text).size() <= 255, "the plug-in's texts are cut");
        auto& presets = adapter->GetPresets();
        for (int32_t i = 0; i < std::min(presets.GetCount(), 4); ++i)
            TARSK_FUZZ_CHECK(std::string(presets.Get(i).GetName()).size() <= 255, "program names are cut");
        Run(*adapter, options);

        // Its state stored and given back, as the plug-in's own state chunk carries it.
        Serialization::CMemDataObject state;
        adapter->Serialize(state);
        adapter->DeSerialize(state);
        CheckBypassLine(*adapter);
    }
    adapter.reset();

    // The file's plug-ins, as the load action lists them before it loads one.
    g_setScript(script, scriptSize);
    const auto listed = CVSTPluginAdapter::ListPlugins(TARSK_FUZZED_VST_PLUG);
    TARSK_FUZZ_CHECK(listed.size() <= size_t(CVSTPluginAdapter::kMaxShellEntries), "a listing ends");
    g_releaseAll();
    return 0;
}
