// The state chunk of the real stereo module, loaded and driven as a host does: a chunk is refused without
// changing anything, or accepted; an accepted state processes to finite audio, and the chunk the effect
// then gives is accepted by a fresh instance, which gives the same chunk and parameters back.

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "tools/VSTHostEffect.h"
#include "tools/VSTModule.h"

using namespace Tarsk::Tools;

namespace
{

constexpr int32_t kBlock = 256;

CVSTModule* g_module = nullptr;

void Open(CVSTHostEffect& effect)
{
    std::string error;
    TARSK_FUZZ_CHECK(effect.Create(g_module->GetEntry(), &error), "the module creates an effect");
    effect.SetSampleRate(44100.0);
    effect.SetBlockSize(kBlock);
    effect.Resume();
}

std::vector<float> ReadParameters(CVSTHostEffect& effect)
{
    std::vector<float> values;
    for (int32_t i = 0; i < effect.GetNumParams(); ++i)
        values.push_back(effect.GetParameter(i));
    return values;
}

// A few blocks of a loud sine on every input; every output sample must be a finite number.
void ProcessAndCheck(CVSTHostEffect& effect)
{
    std::vector<std::vector<float>> in(size_t(effect.GetNumInputs()), std::vector<float>(kBlock)),
        out(size_t(effect.GetNumOutputs()), std::vector<float>(kBlock));
    std::vector<float*> inputs, outputs;
    for (auto& channel : in)
        inputs.push_back(channel.data());
    for (auto& channel : out)
        outputs.push_back(channel.data());
    int64_t frame = 0;
    for (int block = 0; block < 4; ++block)
    {
        for (auto& channel : in)
            for (int32_t k = 0; k < kBlock; ++k)
                channel[size_t(k)] = float(0.9 * std::sin(0.031 * double(frame + k)));
        frame += kBlock;
        effect.ProcessReplacing(inputs.data(), outputs.data(), kBlock);
        for (const auto& channel : out)
            for (float sample : channel)
                TARSK_FUZZ_CHECK(std::isfinite(sample), "finite audio after an accepted state");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The module keeps its preferences and user presets below the home folder: a private one.
    const std::string home = TarskFuzz::ScratchFolder() + "/home";
    TARSK_FUZZ_CHECK(mkdir(home.c_str(), 0700) == 0, "scratch home made");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    g_module = new CVSTModule;
    std::string error;
    if (!g_module->Load(TARSK_FUZZ_STEREO_MODULE, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CVSTHostEffect effect;
    Open(effect);
    const std::vector<char> before = effect.GetChunk();
    const std::vector<float> parametersBefore = ReadParameters(effect);
    if (effect.SetChunk(data, int32_t(size)) == 0)
    {
        TARSK_FUZZ_CHECK(effect.GetChunk() == before, "a refused chunk changes no state");
        TARSK_FUZZ_CHECK(ReadParameters(effect) == parametersBefore, "a refused chunk changes no parameter");
        return 0;
    }
    ProcessAndCheck(effect);
    const std::vector<char> chunk = effect.GetChunk();
    const std::vector<float> parameters = ReadParameters(effect);
    for (float value : parameters)
        TARSK_FUZZ_CHECK(value >= 0.0f && value <= 1.0f, "normalized parameters within [0, 1]");

    CVSTHostEffect copy;
    Open(copy);
    TARSK_FUZZ_CHECK(copy.SetChunk(chunk.data(), int32_t(chunk.size())) == 1, "a given chunk is accepted");
    TARSK_FUZZ_CHECK(copy.GetChunk() == chunk, "set, get, set again: the same chunk");
    TARSK_FUZZ_CHECK(ReadParameters(copy) == parameters, "set, get, set again: the same parameters");
    ProcessAndCheck(copy);
    return 0;
}
