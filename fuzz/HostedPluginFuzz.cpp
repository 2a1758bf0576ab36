// A hosted VST 2.4 plug-in whose declarations and answers come from the fuzzer (fuzz/hostedplug), loaded,
// listed, set up, run, bypassed and stored by the host as a skin's load-plug-in action does: a plug-in is
// hosted exactly when its record is an effect whose counts and latency are within what can be hosted, a
// refused one says why when it declared too much, and whatever a hosted one answers later (pins and latency
// it takes after set-up among it), the host's buffers stay within those bounds and the plug-in is never
// handed a missing or short channel array (the sanitizers watch every access).
//
// A plug-in that misbehaves (see fuzz/hostedplug) writes texts of any length the host's text buffers hold,
// answers chunks of every bad form and throws from any call: every text the host keeps is cut within its
// bound, a throw refuses the plug-in naming the call (at its creation: it is not hosted, and says so), what
// it cannot give is saved neither as its state nor as a preset file, the slot holding it keeps its identity
// and its last state, and what the host writes it reads back.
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
#include "hosting/HostedPluginGuard.h"
#include "hosting/vst/VSTPluginAdapter.h"
#include "hosting/vst/VSTPluginPropertyValue.h"
#include "hosting/vst/VSTPresetFile.h"
#include "tests/hosting/StreamsHelper.h"

using namespace Tarsk;
using Audio::VSTHost::CVSTPluginAdapter;
using Audio::VSTHost::CVSTPluginPropertyValue;
using Audio::VSTHost::CVSTPresetFile;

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

// A refused plug-in says which call it threw from.
void CheckRefusal(CVSTPluginAdapter& adapter)
{
    const Audio::PluginHost::CHostedPluginGuard& guard = *adapter.GetGuard();
    if (!guard.IsRefused())
        return;
    TARSK_FUZZ_CHECK(guard.GetFailedCall() != nullptr && guard.GetFailure().find("(in ") != std::string::npos,
                     "a refusal names the call");
}

// Its texts, each within its bound.
void CheckTexts(CVSTPluginAdapter& adapter)
{
    const auto& info = adapter.GetProductInfo();
    for (const char* text : {info.GetName(), info.GetVendor(), info.GetComment()})
        TARSK_FUZZ_CHECK(text && std::string(text).size() <= 255, "the plug-in's texts are cut");
    auto& presets = adapter.GetPresets();
    for (int32_t i = 0; i < std::min(presets.GetCount(), 4); ++i)
        TARSK_FUZZ_CHECK(std::string(presets.Get(i).GetName()).size() <= 255, "program names are cut");
    auto& params = adapter.GetVSTProcessor().GetParams();
    for (int32_t i = 0; i < std::min(params.GetCount(), 4); ++i)
    {
        const auto& param = params.Get(i);
        TARSK_FUZZ_CHECK(std::string(param.GetInfo().GetName()).size() <= 255 &&
                             std::string(param.GetInfo().GetUnit()).size() <= 255,
                         "parameter names and units are cut");
        char* text = nullptr;
        param.GetInfo().GetValueToText()->ValueToText(&text, param.GetValue());
        TARSK_FUZZ_CHECK(!text || std::string(text).size() <= 255, "parameter displays are cut");
        delete[] text;
    }
    const auto& pins = adapter.GetVSTProcessor().GetProcessInfo().GetInputsInfo();
    for (int32_t i = 0; i < std::min(pins.GetCount(), 4); ++i)
        TARSK_FUZZ_CHECK(std::string(pins.Get(i).GetName()).size() < size_t(kVstMaxLabelLen),
                         "pin labels are cut");
}

// Its program and bank files as they would be saved: written only when the plug-in gives what they hold,
// read back whole, and handed to it again.
void CheckPresetFiles(CVSTPluginAdapter& adapter, const FuzzedVSTPlug::SDeclarations& declared)
{
    auto* file = dynamic_cast<CVSTPresetFile*>(adapter.GetFileSaver());
    TARSK_FUZZ_CHECK(file != nullptr, "a hosted plug-in has its preset files");
    for (const bool bank : {false, true})
    {
        // A bank of every program's values is as large as its counts make it (the bound of banks is another
        // property's): only small ones here.
        if (bank && int64_t(std::max(declared.numParams, 0)) * std::max(declared.numPrograms, 1) > (1 << 16))
            continue;
        std::vector<char> bytes;
        std::string error;
        if (!file->BuildFile(bank, bytes, &error))
        {
            TARSK_FUZZ_CHECK(!error.empty(), "a preset file not written says why");
            continue;
        }
        Audio::VSTHost::VSTPresetFileContents contents;
        TARSK_FUZZ_CHECK(Audio::VSTHost::ParseVSTPresetFile(bytes.data(), bytes.size(), contents, &error),
                         "a preset file written is read back");
        file->Apply(std::move(contents));
    }
}

// A slot holding the plug-in saves its identity whatever the plug-in gives, and reads back.
void CheckSlot()
{
    CVSTPluginPropertyValue value;
    if (!value.LoadPlugin(TARSK_FUZZED_VST_PLUG, 0))
        return;
    Serialization::CMemDataObject written;
    TARSK_FUZZ_CHECK(value.Serialize(written), "a slot is saved");
    int32_t id = 0;
    TARSK_FUZZ_CHECK(written.HasValue("path") && written.ReadInt("pluginID", id) && id == value.GetPluginID(),
                     "the slot keeps its plug-in's identity");
    bool saved = false;
    written.ReadBool("savedState", saved);
    const std::string key = "plugin" + std::to_string(uint32_t(id));
    TARSK_FUZZ_CHECK(saved == written.HasValue(key.c_str()),
                     "a state is saved exactly when it is said to be");
    value.LetGoOfRefusedPlugin();
    Serialization::CMemDataObject again;
    TARSK_FUZZ_CHECK(value.Serialize(again) && again.HasValue("path"),
                     "a slot let go of its plug-in keeps it");
    CVSTPluginPropertyValue reopened;
    reopened.DeSerialize(written);
    if (reopened.GetPlugin())
        CheckRefusal(*reopened.GetAdapter());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A slot's stored plug-in loads from the plug-in folders only: the fuzzed plug-in's folder is one.
    const std::string path = TARSK_FUZZED_VST_PLUG;
    setenv("VST_PATH", path.substr(0, path.find_last_of('/')).c_str(), 1);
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
    std::string refusal = "unset", failure = "unset";
    std::unique_ptr<CVSTPluginAdapter> adapter(
        CVSTPluginAdapter::LoadFromFile(TARSK_FUZZED_VST_PLUG, 0, 44100.0, 256, &refusal, &failure));
    if (!failure.empty())
    {
        // It threw while it was created: not hosted, and told.
        TARSK_FUZZ_CHECK(!adapter && declared.throwAt > 0,
                         "only a plug-in that throws is refused for a throw");
        TARSK_FUZZ_CHECK(
            failure.find("(in ") != std::string::npos && refusal.find(" failed: ") != std::string::npos,
            "a throw at creation is told, naming the call");
    }
    else
    {
        TARSK_FUZZ_CHECK((adapter != nullptr) == (isEffect && WithinBounds(declared)),
                         "a plug-in is hosted exactly when it is an effect within what can be hosted");
    }
    if (!adapter && failure.empty())
    {
        if (isEffect)
            TARSK_FUZZ_CHECK(refusal.rfind("The plug-in declares ", 0) == 0, "a refusal for a declaration says why");
        else
            TARSK_FUZZ_CHECK(refusal.empty(), "what is no effect gives no reason of its own");
    }
    else if (adapter)
    {
        TARSK_FUZZ_CHECK(refusal.empty(), "a hosted plug-in leaves no refusal");
        CheckTexts(*adapter);
        Run(*adapter, options);
        CheckPresetFiles(*adapter, declared);

        // Its state stored and given back, as the plug-in's own state chunk carries it; one it cannot give
        // is no state, and says why.
        Serialization::CMemDataObject state;
        if (adapter->Serialize(state))
            adapter->DeSerialize(state);
        else
            TARSK_FUZZ_CHECK(!adapter->GetStateFailure().empty(), "a state not given says why");
        CheckBypassLine(*adapter);
        CheckRefusal(*adapter);
        TARSK_FUZZ_CHECK(!adapter->GetGuard()->IsRefused() || declared.throwAt > 0,
                         "only a plug-in that throws is refused");
    }
    adapter.reset();

    // A slot holding it, saved and read again: twice more loaded, so only for a plug-in of a few channels (the
    // widest is set up above; its bypass line alone is 64 MiB).
    if (int64_t(declared.numInputs) + int64_t(declared.numOutputs) <= 8)
    {
        g_setScript(script, scriptSize);
        CheckSlot();
    }

    // The file's plug-ins, as the load action lists them before it loads one.
    g_setScript(script, scriptSize);
    const auto listed = CVSTPluginAdapter::ListPlugins(TARSK_FUZZED_VST_PLUG);
    TARSK_FUZZ_CHECK(listed.size() <= size_t(CVSTPluginAdapter::kMaxShellEntries), "a listing ends");
    g_releaseAll();
    return 0;
}
