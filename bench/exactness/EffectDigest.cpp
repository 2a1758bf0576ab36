// Digests of everything the effect gives out, one line per scenario, for comparing two builds: a change that
// is meant to make the effect cheaper without changing what it does must leave every line as it was.
//
//   tarsk-effect-digest [module.so] > digests.txt
//
// The effect itself (this program's own build of it): outputs of every block, and at every publication
// (50 times a second of audio) the public and private output values (meters) and the output curves
// (histograms, waveform, transfer and equaliser curves, sampled; the analysers' spectra, whose windows start
// at random, left out), over a table of scenarios: one to three
// channels, every oversampling, the defaults, every stage, a busy core, a driven core, settings leaving and
// re-entering their defaults, settings moving in every block, blocks of 512 and 333 frames, noise and
// sines, loud passages, silences, denormal and non-finite bursts.
// A module (the argument, the stereo build): the outputs through the binary interface and the program and
// bank chunks after the rendering, at the defaults, at seeded random settings and with automation; then
// chunks given back (its own and variations of them) with the answers, parameters and chunks that follow.

#include <dlfcn.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dsp/DynamicAudioStream.h"
#include "dsp/FilterPropertiesVariations.h"
#include "dsp/ProcessInfo.h"
#include "effect/Fulminor.h"
#include "plugin/vst/VSTInterface.h"

namespace
{

using namespace Tarsk::Audio::DSP;
using PluginsFilters::CFulminor;

constexpr double kSampleRate = 48000;
constexpr int32_t kPublishFrames = 960;
constexpr int32_t kPostOffset = 53;
constexpr int32_t kOversample = 41;

class CDigest
{
public:
    void Add(const void* data, size_t bytes)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < bytes; ++i)
        {
            m_hash ^= p[i];
            m_hash *= 0x100000001B3ull;
        }
    }
    void Add(double value) { Add(&value, sizeof value); }
    uint64_t Get() const { return m_hash; }

private:
    uint64_t m_hash = 0xCBF29CE484222325ull;
};

using TSettings = std::vector<std::pair<int32_t, double>>;

TSettings EveryStage()
{
    TSettings s = {{1, 3}, {2, -40}, {3, 4}, {6, -18}, {7, 0.5}, {43, 100}};
    const std::pair<int32_t, double> bands[] = {{13, 2},  {15, 3},    {18, 4}, {21, -3}, {24, 2},
                                                {26, -2}, {27, 9000}, {28, 3}, {30, 20}, {32, 1}};
    for (const auto& band : bands)
    {
        s.push_back(band);
        s.push_back({band.first + kPostOffset, band.second});
    }
    return s;
}

TSettings BusyCore()
{
    TSettings s = EveryStage();
    const TSettings core = {{34, 60}, {39, 10}, {40, 80}, {42, 800}, {44, 0.2}, {45, 0.4}, {46, 0.6}, {47, 0.8},
                            {54, 0},  {55, 40}, {56, 20}, {57, 12},  {59, 3},   {60, 1},   {61, 3},   {62, 80}};
    s.insert(s.end(), core.begin(), core.end());
    return s;
}

// The core alone bent: drive and a knee, every other stage at its default.
TSettings DrivenCore() { return {{59, 4}, {55, 30}, {44, 0.3}, {45, 0.5}}; }

enum ESignal
{
    kNoiseAndSine,
    kLoud,
    kGaps  // silences, a denormal stretch and a non-finite burst between noise
};

class CEffectRender
{
public:
    CEffectRender(int32_t channels, int32_t frames) : m_fx(channels), m_frames(frames)
    {
        CFilterInitConfig config;
        config.maxBlockSize = frames;
        m_fx.Initialize(config, kSampleRate);
        m_variations.Reset(m_fx, 1);
        m_variations.ApplyPendingChanges();
        const IIOConfiguration& current = m_fx.GetCurrentIOConfiguration();
        m_in.SetCount(current.GetInputsInfo().GetCount(), true);
        m_out.SetCount(current.GetOutputsInfo().GetCount(), true);
        SetStreamsLength(m_in, frames);
        SetStreamsLength(m_out, frames);
    }

    void Set(int32_t input, double value)
    {
        if (input < m_fx.GetInputParamsInfo().GetCount())
            m_variations.GetNext().SetParam(input, value);
    }
    void Set(const TSettings& settings)
    {
        for (const auto& s : settings)
            Set(s.first, s.second);
    }
    const IConstParamInfos& Inputs() const { return m_fx.GetInputParamsInfo(); }

    void Render(int32_t blocks, ESignal signal, const std::function<void(int32_t)>& perBlock)
    {
        for (int32_t b = 0; b < blocks; ++b)
        {
            if (perBlock)
                perBlock(b);
            Fill(b, signal);
            const bool changed = m_variations.GetNext().HasParamChanges();
            if (changed)
                m_variations.ComputeVariations(m_frames);
            CProcessBlock block;
            block.inputs = &m_in;
            block.outputs = &m_out;
            block.framesCount = m_frames;
            if (changed)
                block.variations = &m_variations;
            m_fx.Process(block);
            if (changed)
                m_variations.ApplyPendingChanges();
            for (int32_t c = 0; c < m_out.GetCount(); ++c)
                m_digest.Add(m_out.Get(c).GetConstData(), sizeof(float) * size_t(m_frames));
            m_sincePublish += m_frames;
            if (m_sincePublish >= kPublishFrames)
            {
                m_sincePublish -= kPublishFrames;
                Publish();
            }
        }
        Publish();
    }

    uint64_t Digest() const { return m_digest.Get(); }

private:
    void Fill(int32_t b, ESignal signal)
    {
        for (int32_t c = 0; c < m_in.GetCount(); ++c)
        {
            float* data = m_in.GetItem(c).GetData();
            for (int32_t i = 0; i < m_frames; ++i)
            {
                m_seed = m_seed * 1664525u + 1013904223u;
                const double noise = double(int32_t(m_seed)) / 2147483648.0;
                const double t = double(b) * m_frames + i;
                double v = 0.3 * noise + 0.4 * std::sin(0.021 * t + c);
                if (signal == kLoud)
                    v *= 4;
                float sample = float(v);
                if (signal == kGaps)
                {
                    const int32_t phase = b % 40;
                    if (phase >= 10 && phase < 22)
                        sample = 0.0f;  // longer than the meters' holds take to run out at 333 frames
                    else if (phase == 22)
                        sample = (i % 3 == 0) ? -0.0f : std::bit_cast<float>(uint32_t(0x00000F00u + i));
                    else if (phase == 30 && i % 97 == 5)
                        sample = i % 2 ? std::numeric_limits<float>::infinity()
                                       : std::numeric_limits<float>::quiet_NaN();
                }
                data[i] = sample;
            }
        }
    }

    void Publish()
    {
        m_fx.UpdateOutputs();
        m_fx.UpdateOutputObjects();
        const IConstParamsValues& values = m_fx.GetOutputParamsValues();
        for (int32_t i = 0; i < values.GetCount(); ++i)
            m_digest.Add(values.GetValue(i));
        const IConstParamsValues& meters = m_fx.GetPrivateOutputParamsValues();
        for (int32_t i = 0; i < meters.GetCount(); ++i)
            m_digest.Add(meters.GetValue(i));
        const IConstCurveValues& curves = m_fx.GetOutputCurves();
        for (int32_t k = 0; k < curves.GetCount(); ++k)
        {
            // The analysers start their windows at a random place of their own.
            if (std::strstr(m_fx.GetOutputCurvesInfo().Get(k).GetName(), "Spectrum"))
                continue;
            const Tarsk::Math::IFunction& f = curves.GetValue(k);
            for (int32_t i = 0; i <= 96; ++i)
                m_digest.Add(f.Evaluate(-1.2 + 2.4 * i / 96));
            for (int32_t i = 0; i < 32; ++i)
                m_digest.Add(f.Evaluate(10 * std::pow(2400.0, i / 31.0)));
        }
    }

    CFulminor m_fx;
    int32_t m_frames;
    CFilterPropertiesVariations m_variations;
    CDynamicAudioStreams m_in;
    CDynamicAudioStreams m_out;
    CDigest m_digest;
    uint32_t m_seed = 7;
    int32_t m_sincePublish = 0;
};

void EffectScenarios()
{
    struct SSetting
    {
        const char* name;
        TSettings settings;
    };
    const SSetting settings[] = {
        {"defaults", {}}, {"every-stage", EveryStage()}, {"busy-core", BusyCore()}, {"driven-core", DrivenCore()}};
    const char* signalNames[] = {"noise", "loud", "gaps"};
    for (int32_t channels = 1; channels <= 3; ++channels)
        for (int32_t oversample = 0; oversample <= 2; ++oversample)
            for (const SSetting& setting : settings)
                for (int32_t moving = 0; moving <= 1; ++moving)
                    for (int32_t frames : {512, 333})
                        for (int32_t signal = kNoiseAndSine; signal <= kGaps; ++signal)
                        {
                            CEffectRender r(channels, frames);
                            r.Set(setting.settings);
                            r.Set(kOversample, oversample);
                            const TSettings base = setting.settings;
                            std::function<void(int32_t)> perBlock;
                            if (moving)
                                perBlock = [&r, &base](int32_t b) {
                                    // Every real input of the scenario and the gains glide back and forth.
                                    const double sign = b % 2 ? 1 : -1;
                                    for (const auto& s : base)
                                    {
                                        const auto& info = r.Inputs().Get(s.first);
                                        double v = s.second + sign * 0.02 * (info.GetMax() - info.GetMin());
                                        v = v < info.GetMin() ? info.GetMin() : (v > info.GetMax() ? info.GetMax() : v);
                                        r.Set(s.first, v);
                                    }
                                    r.Set(0, 0.25 * sign);
                                };
                            r.Render(signal == kGaps ? 160 : 60, ESignal(signal), perBlock);
                            std::printf("effect ch%d os%d %s %s frames%d %s %016llx\n", channels, oversample,
                                        setting.name, moving ? "moving" : "static", frames, signalNames[signal],
                                        (unsigned long long)r.Digest());
                        }
    // Stages leaving their identities and coming back, so that meters of one signal part and meet again.
    for (int32_t channels = 1; channels <= 3; ++channels)
        for (int32_t frames : {512, 333})
        {
            CEffectRender r(channels, frames);
            r.Render(480, kNoiseAndSine, [&r](int32_t b) {
                switch (b)
                {
                    case 40:
                        r.Set(0, 6);  // input gain
                        break;
                    case 80:
                        r.Set(0, 0);
                        r.Set(18, 6);  // a pre-equaliser band
                        break;
                    case 120:
                        r.Set(18, 0);
                        r.Set(59, 3);  // drive
                        r.Set(44, 0.2);
                        break;
                    case 200:
                        r.Set(59, 0);
                        r.Set(44, 0);
                        r.Set(18 + kPostOffset, -6);
                        break;
                    case 260:
                        r.Set(18 + kPostOffset, 0);
                        r.Set(41, 1);  // oversampling on and off
                        break;
                    case 300:
                        r.Set(41, 0);
                        r.Set(86, 12);  // output gain into the limiter
                        break;
                    case 380:
                        r.Set(86, 0);
                        break;
                    default:
                        break;
                }
            });
            std::printf("effect ch%d leave-and-return frames%d %016llx\n", channels, frames,
                        (unsigned long long)r.Digest());
        }
}

// ---- A module through its binary interface ----------------------------------------------------------------

VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    switch (opcode)
    {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterGetSampleRate:
            return VstIntPtr(kSampleRate);
        default:
            return 0;
    }
}

void ChunkScenarios(VSTPluginMainProc entry);

void ModuleScenarios(const char* path)
{
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    auto entry = handle ? reinterpret_cast<VSTPluginMainProc>(dlsym(handle, "VSTPluginMain")) : nullptr;
    if (!entry)
    {
        std::printf("module does not load: %s\n", path);
        return;
    }
    for (int32_t scenario = 0; scenario < 12; ++scenario)
        for (int32_t frames : {512, 333})
        {
            AEffect* effect = entry(HostCallback);
            if (!effect)
                continue;
            auto dispatch = [effect](VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                                     float opt = 0.0f) { return effect->dispatcher(effect, opcode, index, value, ptr, opt); };
            dispatch(effOpen);
            dispatch(effSetSampleRate, 0, 0, nullptr, float(kSampleRate));
            dispatch(effSetBlockSize, 0, frames);
            dispatch(effMainsChanged, 0, 1);
            uint32_t seed = 1234u + uint32_t(scenario);
            auto random = [&seed] {
                seed = seed * 1664525u + 1013904223u;
                return float(seed >> 8) / float(1 << 24);
            };
            // Scenario 0: the defaults; 1 to 7: every parameter at a seeded random value (the bypass left
            // off); 8 to 11: the defaults with a few parameters automated in every block.
            const VstInt32 params = effect->numParams;
            if (scenario >= 1 && scenario <= 7)
                for (VstInt32 p = 1; p < params; ++p)
                    effect->setParameter(effect, p, random());
            std::vector<std::vector<float>> in(size_t(effect->numInputs), std::vector<float>(size_t(frames)));
            std::vector<std::vector<float>> out(size_t(effect->numOutputs), std::vector<float>(size_t(frames)));
            std::vector<float*> inputs, outputs;
            for (auto& v : in)
                inputs.push_back(v.data());
            for (auto& v : out)
                outputs.push_back(v.data());
            CDigest digest;
            uint32_t noise = 99;
            for (int32_t b = 0; b < 300; ++b)
            {
                if (scenario >= 8)
                    for (VstInt32 p = 1 + scenario; p < params; p += 9)
                        effect->setParameter(effect, p, random());
                for (size_t c = 0; c < in.size(); ++c)
                    for (int32_t i = 0; i < frames; ++i)
                    {
                        noise = noise * 1664525u + 1013904223u;
                        const double t = double(b) * frames + i;
                        const bool quiet = (b / 30) % 4 == 3;
                        in[c][size_t(i)] = quiet ? 0.0f
                                                 : float(0.25 * double(int32_t(noise)) / 2147483648.0 +
                                                         0.5 * std::sin(0.013 * t + double(c)));
                    }
                effect->processReplacing(effect, inputs.data(), outputs.data(), frames);
                for (auto& v : out)
                    digest.Add(v.data(), sizeof(float) * v.size());
            }
            for (VstInt32 index : {0, 1})
            {
                void* data = nullptr;
                const VstIntPtr bytes = dispatch(effGetChunk, index, 0, &data);
                if (data && bytes > 0)
                    digest.Add(data, size_t(bytes));
            }
            for (VstInt32 p = 0; p < params; ++p)
            {
                const float value = effect->getParameter(effect, p);
                digest.Add(&value, sizeof value);
            }
            std::printf("module scenario%d frames%d %016llx\n", scenario, frames, (unsigned long long)digest.Get());
            dispatch(effMainsChanged, 0, 0);
            dispatch(effClose);
        }
    ChunkScenarios(entry);
}

// The text with the nth occurrence of a piece replaced (unchanged when there is none).
std::string Replaced(std::string text, const std::string& piece, const std::string& by, int nth = 0)
{
    size_t at = text.find(piece);
    for (; at != std::string::npos && nth > 0; --nth)
        at = text.find(piece, at + piece.size());
    return at == std::string::npos ? text : text.replace(at, piece.size(), by);
}

// Chunks given back to one instance, one after the other, as program and as bank: its own at the defaults
// and at seeded random settings, and variations of them a host or a hand could make (locked flags, missing
// metadata and values, numbers out of range or no numbers, other spacing, repeated names, another root,
// cut short). Each line digests the answer, every parameter and both chunks taken back.
void ChunkScenarios(VSTPluginMainProc entry)
{
    AEffect* effect = entry(HostCallback);
    if (!effect)
        return;
    auto dispatch = [effect](VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                             float opt = 0.0f) { return effect->dispatcher(effect, opcode, index, value, ptr, opt); };
    auto take = [&dispatch](VstInt32 index) {
        void* data = nullptr;
        const VstIntPtr bytes = dispatch(effGetChunk, index, 0, &data);
        return data && bytes > 0 ? std::string(static_cast<const char*>(data), size_t(bytes)) : std::string();
    };
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, float(kSampleRate));
    dispatch(effMainsChanged, 0, 1);
    const std::string defaults = take(1);
    uint32_t seed = 77;
    for (VstInt32 p = 1; p < effect->numParams; ++p)
    {
        seed = seed * 1664525u + 1013904223u;
        effect->setParameter(effect, p, float(seed >> 8) / float(1 << 24));
    }
    const std::string settings = take(0);
    const std::string p3 = "p3=\"-60\"";
    const std::string chunks[] = {
        defaults,
        settings,
        Replaced(defaults, "locked=\"0\"", "locked=\"1\"", 3),
        Replaced(settings, "locked=\"0\"", "locked=\"1\"", 10),
        Replaced(defaults, "locked=\"1\"", "locked=\"0\""),
        Replaced(defaults, "locked=\"0\"", "locked=\"0.7\"", 5),
        Replaced(defaults, "<p3.meta locked=\"0\"/>", ""),
        Replaced(defaults, "<p4.meta locked=\"0\"/>", "<p4.meta locked=\"0\" persistent=\"0\"/>"),
        Replaced(defaults, " p5=\"10\"", ""),
        Replaced(defaults, " count=\"89\"", ""),
        Replaced(defaults, p3, "p3=\"nan\""),
        Replaced(defaults, p3, "p3=\"1e400\""),
        Replaced(defaults, p3, "p3=\"-0\""),
        Replaced(defaults, p3, "p3=\" -12.5\""),
        Replaced(defaults, p3, "p3=\"+3\""),
        Replaced(defaults, p3, "p3=\"0x10\""),
        Replaced(defaults, p3, "p3=\"-7.123456789012345678\""),
        Replaced(defaults, p3, "p3=\"junk\""),
        Replaced(defaults, "p6=\"400\"", "p6=\"1234567890123456\""),
        Replaced(defaults, "MIDIInputDefault=\"1\"", "MIDIInputDefault=\"0\""),
        Replaced(defaults, "version=\"4\"", "version=\"2\""),
        Replaced(defaults, "progName=\"Default Settings\"", "progName=\"a &amp; b &lt;c&gt; &quot;d&quot;&#xD;\""),
        Replaced(defaults, "<inputParams ", "<inputParams  "),
        Replaced(defaults, "><p0.meta", ">\n<p0.meta"),
        Replaced(defaults, " p7=\"0\"", " p7=\"0\" p7=\"1\""),
        Replaced(defaults, "<p5.meta locked=\"0\"/>", "<p5.meta locked=\"0\"/><p5.meta locked=\"1\"/>"),
        Replaced(defaults, " p9=\"10\"", " p9=\"10\" _x0041_=\"3\""),
        Replaced(defaults, "<Preset ", "<Other "),
        defaults.substr(0, defaults.size() / 2),
        settings,
    };
    int32_t variant = 0;
    for (const std::string& chunk : chunks)
    {
        for (VstInt32 index : {1, 0})
        {
            std::string given = chunk;
            CDigest digest;
            const VstIntPtr answer = dispatch(effSetChunk, index, VstIntPtr(given.size()), given.data());
            digest.Add(&answer, sizeof answer);
            for (VstInt32 p = 0; p < effect->numParams; ++p)
            {
                const float value = effect->getParameter(effect, p);
                digest.Add(&value, sizeof value);
            }
            for (VstInt32 back : {0, 1})
            {
                const std::string taken = take(back);
                digest.Add(taken.data(), taken.size());
            }
            std::printf("chunk variant%d as %s %016llx\n", variant, index ? "program" : "bank",
                        (unsigned long long)digest.Get());
        }
        ++variant;
    }
    dispatch(effMainsChanged, 0, 0);
    dispatch(effClose);
}

}  // namespace

int main(int argc, char** argv)
{
    EffectScenarios();
    if (argc > 1)
        ModuleScenarios(argv[1]);
    return 0;
}
