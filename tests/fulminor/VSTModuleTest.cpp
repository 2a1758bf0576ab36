// The two plug-in modules as a host sees them: loaded with dlopen, created through their exported entry
// points and driven only through the VST 2.4 binary interface by the project's offline host.

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/AllocationCounter.h"
#include "tests/support/XvfbServer.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tools/OfflineRender.h"
#include "tools/SoundFile.h"
#include "tools/VSTHostEffect.h"
#include "tools/VSTModule.h"
#include "tools/VSTPresetFile.h"

using namespace Tarsk::Tools;

namespace
{

struct CModuleCase
{
    const char* path;
    const char* effectName;
    int32_t inputs;
    int32_t outputs;
};

const CModuleCase kModules[] = {{TARSK_VST_STEREO_MODULE, "VH Fulminor", 4, 2},
                                {TARSK_VST_MONO_MODULE, "VH Fulminor (Mono)", 2, 1}};

// Hosts on this platform keep a plug-in file mapped once loaded.
void LoadModule(CVSTModule& module, const char* path)
{
    std::string error;
    ASSERT_TRUE(module.Load(path, &error, true)) << error;
}

void CreateEffect(CVSTHostEffect& effect, const CVSTModule& module)
{
    std::string error;
    ASSERT_TRUE(effect.Create(module.GetEntry(), &error)) << error;
}

int32_t CountModuleThreads()
{
    int32_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// Answers the program's exit status and its standard output.
int RunProgram(const std::vector<std::string>& arguments, std::string& output)
{
    return TarskTest::RunProgram(arguments, Tarsk::PluginTests::MakeTempFolder("vsthost") + "/stdout.txt", output);
}

TEST(VSTModules, TheEntryPointsRefuseAHostOfVersionZero)
{
    for (const auto& m : kModules)
    {
        void* handle = dlopen(m.path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        ASSERT_NE(handle, nullptr) << dlerror();
        for (const char* name : {"VSTPluginMain", "main"})
        {
            auto entry = reinterpret_cast<VSTPluginMainProc>(dlsym(handle, name));
            ASSERT_NE(entry, nullptr) << name;
            CHostSettings refusing;
            refusing.version = 0;
            CVSTHostEffect none(refusing);
            std::string error;
            EXPECT_FALSE(none.Create(entry, &error)) << m.path << " " << name;

            CVSTHostEffect effect;
            ASSERT_TRUE(effect.Create(entry, &error)) << error;
            EXPECT_EQ(effect.GetEffect()->magic, VstFourCC('V', 's', 't', 'P'));
            EXPECT_NE(effect.GetEffect()->object, nullptr);
        }
        // Nothing else leaves the module: neither the main unit nor the framework inside it.
        for (const char* hidden :
             {"_Z18CreatePluginEffectPFlP7AEffectiilPvfE",
              "_ZN8TarskExt9VSTPlugin13CreateVSTPlugEPFlP7AEffectiilPvfEiRKN5Tarsk5Audio6Plugin"
              "22AudioPluginDescriptionE"})
            EXPECT_EQ(dlsym(handle, hidden), nullptr) << hidden;
        dlclose(handle);
    }
}

TEST(VSTModules, BothBuildsIntroduceThemselves)
{
    int32_t ids[2] = {};
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& m = kModules[i];
        CVSTModule module;
        LoadModule(module, m.path);
        CVSTHostEffect effect;
        CreateEffect(effect, module);
        SCOPED_TRACE(m.path);
        EXPECT_EQ(effect.GetNumInputs(), m.inputs);
        EXPECT_EQ(effect.GetNumOutputs(), m.outputs);
        EXPECT_EQ(effect.GetNumParams(), 89);
        EXPECT_EQ(effect.GetNumPrograms(), 1);
        EXPECT_EQ(effect.GetProgramName(), "User Program");
        char indexed[64] = {};
        EXPECT_EQ(effect.Dispatch(effGetProgramNameIndexed, 0, 0, indexed), 1);
        EXPECT_STREQ(indexed, "User Program");
        EXPECT_EQ(effect.GetEffectName(), m.effectName);
        EXPECT_EQ(effect.GetVendorString(), "Varnhold Audio");
        EXPECT_EQ(effect.GetVendorVersion(), 1110);
        EXPECT_EQ(effect.GetVstVersion(), 2400);
        EXPECT_EQ(effect.GetPlugCategory(), kPlugCategEffect);
        EXPECT_EQ(effect.Dispatch(effGetNumMidiInputChannels), 16);
        EXPECT_EQ(effect.Dispatch(effGetNumMidiOutputChannels), 16);
        // Chunks, replacing processing and the skin editor.
        EXPECT_EQ(effect.GetFlags(), effFlagsCanReplacing | effFlagsProgramChunks | effFlagsHasEditor);
        ids[i] = effect.GetUniqueID();
        EXPECT_NE(ids[i], 0);
    }
    EXPECT_NE(ids[0], ids[1]);
}

TEST(VSTModules, ParametersBypassAndCapabilities)
{
    for (const auto& m : kModules)
    {
        SCOPED_TRACE(m.path);
        CVSTModule module;
        LoadModule(module, m.path);
        CVSTHostEffect effect;
        CreateEffect(effect, module);
        EXPECT_EQ(effect.GetParameterName(0), "Bypass");
        EXPECT_EQ(effect.GetParameterDisplay(0), "Off");
        EXPECT_EQ(effect.GetParameterLabel(0), "");
        EXPECT_EQ(effect.GetParameterName(2), "Side Chain");
        EXPECT_EQ(effect.GetParameterDisplay(2), "Input");
        EXPECT_EQ(effect.GetParameterName(89), "Unknown");
        for (int32_t i = 0; i < 89; ++i)
            ASSERT_LE(effect.GetParameterName(i).size(), 23u) << i;
        EXPECT_EQ(effect.Dispatch(effCanBeAutomated, 12), 1);

        EXPECT_EQ(effect.Dispatch(effSetBypass, 0, 1), 1);
        EXPECT_EQ(effect.GetParameter(0), 1.0f);
        EXPECT_EQ(effect.GetParameterDisplay(0), "On");
        effect.Dispatch(effSetBypass, 0, 0);
        EXPECT_EQ(effect.GetParameter(0), 0.0f);

        struct CCase
        {
            const char* text;
            VstIntPtr answer;
        };
        const CCase cases[] = {{"bypass", 1},
                               {"receiveVstTimeInfo", 1},
                               {"offline", 0},
                               {"hasCockosViewAsConfig", VstInt32(0xbeef0000)},
                               {"receiveVstMidiEvent", 1},
                               {"sendVstMidiEvent", 1},
                               {"sizeWindow", 1},
                               {"midiProgramNames", 0}};
        for (const auto& c : cases)
            EXPECT_EQ(effect.CanDo(c.text), c.answer) << c.text;
        EXPECT_EQ(effect.Dispatch(effCanDo, 0, 0, nullptr), 0);
    }
}

// Every parameter to a value of its own, so that a lost one shows.
void SetEveryParameter(CVSTHostEffect& effect)
{
    for (int32_t i = 1; i < effect.GetNumParams(); ++i)
        effect.SetParameter(i, float((i * 37) % 100) / 100.0f);
}

std::vector<float> ReadParameters(CVSTHostEffect& effect)
{
    std::vector<float> values;
    for (int32_t i = 0; i < effect.GetNumParams(); ++i)
        values.push_back(effect.GetParameter(i));
    return values;
}

TEST(VSTModules, TheChunkIsCompactXmlThatRestoresEveryParameterAndBadChunksChangeNothing)
{
    CVSTModule module;
    LoadModule(module, TARSK_VST_STEREO_MODULE);
    CVSTHostEffect source, target;
    CreateEffect(source, module);
    CreateEffect(target, module);
    SetEveryParameter(source);
    source.SetParameter(0, 1.0f);
    const std::vector<float> expected = ReadParameters(source);

    for (bool isPreset : {false, true})
    {
        const std::vector<char> chunk = source.GetChunk(isPreset);
        ASSERT_GT(chunk.size(), 1u);
        EXPECT_EQ(chunk.back(), 0);
        EXPECT_EQ(std::strlen(chunk.data()) + 1, chunk.size());
        EXPECT_EQ(std::string(chunk.data()).find('\n'), std::string::npos) << "printed without indentation";
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(chunk.data()), tinyxml2::XML_SUCCESS);
        const tinyxml2::XMLElement* root = document.RootElement();
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(root->Name(), "Preset");
        EXPECT_EQ(root->IntAttribute("version"), 4);
        const tinyxml2::XMLElement* inputs = root->FirstChildElement("inputParams");
        ASSERT_NE(inputs, nullptr);
        EXPECT_EQ(inputs->IntAttribute("count"), 89);
        EXPECT_NE(inputs->Attribute("p88"), nullptr);
        EXPECT_EQ(inputs->Attribute("p89"), nullptr);
    }

    const std::vector<char> chunk = source.GetChunk();
    const std::vector<float> before = ReadParameters(target);
    // Refused: no bytes, noise, and a chunk cut short; the target keeps its values.
    EXPECT_EQ(target.SetChunk(chunk.data(), 0), 0);
    std::vector<char> noise(4096);
    uint32_t state = 12345;
    for (char& byte : noise)
    {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    EXPECT_EQ(target.SetChunk(noise.data(), int32_t(noise.size())), 0);
    EXPECT_EQ(target.SetChunk(chunk.data(), int32_t(chunk.size() / 2)), 0);
    // Well-formed XML under another root is not a state either.
    std::string foreign(chunk.data());
    foreign.replace(foreign.find("<Preset"), 7, "<Presex");
    foreign.replace(foreign.rfind("</Preset>"), 9, "</Presex>");
    EXPECT_EQ(target.SetChunk(foreign.data(), int32_t(foreign.size() + 1)), 0);
    EXPECT_EQ(ReadParameters(target), before);

    ASSERT_EQ(target.SetChunk(chunk.data(), int32_t(chunk.size())), 1);
    EXPECT_EQ(ReadParameters(target), expected);
    EXPECT_EQ(target.GetParameterDisplay(0), "On");
}

// Sets the stored value of parameter index in a chunk's text.
std::string WithStoredValue(std::string chunk, int32_t index, const std::string& value)
{
    const std::string key = " p" + std::to_string(index) + "=\"";
    const size_t at = chunk.find(key);
    EXPECT_NE(at, std::string::npos) << key;
    if (at == std::string::npos)
        return chunk;
    const size_t start = at + key.size();
    chunk.replace(start, chunk.find('"', start) - start, value);
    return chunk;
}

// A second of a loud sine rendered through the effect: every sample finite and within full scale.
void ExpectFiniteWithinFullScale(const CAudioBuffer& output)
{
    ASSERT_GT(output.frames, 0);
    float peak = 0;
    for (int32_t c = 0; c < output.channels; ++c)
        for (int32_t i = 0; i < output.frames; ++i)
        {
            const float v = output.At(c, i);
            ASSERT_TRUE(std::isfinite(v)) << c << " " << i;
            peak = std::max(peak, std::fabs(v));
        }
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.1f);
}

// A state whose gains hold 1000 dB and "nan": the values go through the descriptors (the gains end at
// their maximum, the unreadable one keeps its value) and the rendered sound stays finite.
TEST(VSTModules, HostileStateValuesAreKeptInRangeAndTheSoundStaysFinite)
{
    CVSTModule module;
    LoadModule(module, TARSK_VST_STEREO_MODULE);
    const std::string folder = Tarsk::PluginTests::MakeTempFolder("hostile");
    for (int kind = 0; kind < 3; ++kind)
    {
        const char* kinds[] = {"bank chunk", "program chunk", "program file"};
        SCOPED_TRACE(kinds[kind]);
        CVSTHostEffect effect;
        CreateEffect(effect, module);
        const int32_t in = effect.FindParameter("In Gain");
        const int32_t gain = effect.FindParameter("Gain");
        const int32_t out = effect.FindParameter("Out Gain");
        ASSERT_GE(in, 0);
        ASSERT_GE(gain, 0);
        ASSERT_GE(out, 0);
        effect.SetParameter(gain, 0.75f);
        const float gainBefore = effect.GetParameter(gain);
        std::vector<char> chunk = effect.GetChunk(kind == 1);
        std::string text = WithStoredValue(chunk.data(), in, "1000");
        text = WithStoredValue(text, gain, "nan");
        text = WithStoredValue(text, out, "1000");

        if (kind < 2)
        {
            ASSERT_EQ(effect.SetChunk(text.c_str(), int32_t(text.size() + 1), kind == 1), 1);
            EXPECT_EQ(effect.GetParameter(in), 1.0f);
            EXPECT_EQ(effect.GetParameter(gain), gainBefore);
            EXPECT_EQ(effect.GetParameter(out), 1.0f);
            const CAudioBuffer sine = MakeSine(440.0, 0.9, 1.0, 44100.0, 2);
            CAudioBuffer output;
            CRenderReport report;
            ASSERT_TRUE(RenderOffline(effect, sine, nullptr, 512, output, report));
            ExpectFiniteWithinFullScale(output);
            continue;
        }
        // The offline host loads a program file as a host does, renders and meters.
        const std::vector<char> stored(text.c_str(), text.c_str() + text.size() + 1);
        const std::string fxp = folder + "/hostile.fxp", wav = folder + "/out.wav",
                          saved = folder + "/saved.chunk";
        ASSERT_TRUE(WriteWholeFile(fxp, WriteVSTChunkProgramFile(effect.GetUniqueID(), 1, effect.GetNumParams(),
                                                                 "Hostile", stored)));
        std::string printed;
        ASSERT_EQ(RunProgram({TARSK_VSTHOST_PROGRAM, TARSK_VST_STEREO_MODULE, "--load", fxp, "--sine",
                              "440:0.9:1", "--out", wav, "--save-chunk", saved, "--meters"},
                             printed),
                  0)
            << printed;
        EXPECT_EQ(printed.find("non-finite"), std::string::npos) << printed;
        CAudioBuffer output;
        std::string error;
        ASSERT_TRUE(ReadSoundFile(wav, output, &error)) << error;
        ExpectFiniteWithinFullScale(output);
        // The state it ends with holds the maximum gains (40 dB) and the unchanged one.
        std::vector<char> after;
        ASSERT_TRUE(ReadWholeFile(saved, after));
        after.push_back(0);
        const std::string state(after.data());
        EXPECT_NE(state.find(" p" + std::to_string(in) + "=\"40\""), std::string::npos) << state;
        EXPECT_NE(state.find(" p" + std::to_string(out) + "=\"40\""), std::string::npos) << state;
        EXPECT_EQ(state.find("nan"), std::string::npos) << state;
    }
}

TEST(VSTModules, SpeakerArrangementsAndPins)
{
    CVSTModule module;
    LoadModule(module, TARSK_VST_STEREO_MODULE);
    CVSTHostEffect effect;
    CreateEffect(effect, module);
    for (int32_t i = 0; i < 4; ++i)
    {
        VstPinProperties pin{};
        ASSERT_EQ(effect.Dispatch(effGetInputProperties, i, 0, &pin), 1) << i;
        EXPECT_TRUE(pin.flags & kVstPinIsActive) << i;
        EXPECT_EQ(bool(pin.flags & kVstPinIsStereo), i == 0 || i == 2) << i;
        EXPECT_EQ(pin.arrangementType, kSpeakerArrStereo) << i;
    }
    VstPinProperties outPin{};
    EXPECT_EQ(effect.Dispatch(effGetOutputProperties, 0, 0, &outPin), 1);
    EXPECT_TRUE(outPin.flags & kVstPinIsStereo);

    VstSpeakerArrangement in{}, out{};
    in.type = kSpeakerArrStereo;
    in.numChannels = 2;
    out.type = kSpeakerArrStereo;
    out.numChannels = 2;
    EXPECT_EQ(effect.Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
    in.numChannels = 8;
    EXPECT_EQ(effect.Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 0);
    EXPECT_EQ(effect.GetNumInputs(), 4);

    // One main and one side-chain input, one output.
    in.type = kSpeakerArrMono;
    in.numChannels = 1;
    out.type = kSpeakerArrMono;
    out.numChannels = 1;
    EXPECT_EQ(effect.Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
    for (int32_t i = 0; i < 4; ++i)
    {
        VstPinProperties pin{};
        ASSERT_EQ(effect.Dispatch(effGetInputProperties, i, 0, &pin), 1) << i;
        EXPECT_EQ(bool(pin.flags & kVstPinIsActive), i < 2) << i;
        EXPECT_NE(pin.label[0], 0) << i;
    }
    VstPinProperties beyond{};
    EXPECT_EQ(effect.Dispatch(effGetInputProperties, 4, 0, &beyond), 0);
    EXPECT_EQ(effect.Dispatch(effGetInputProperties, -1, 0, &beyond), 0);
}

TEST(VSTModules, SilenceComesOutExactlyWhileQuietInputGoesThrough)
{
    CVSTModule module;
    LoadModule(module, TARSK_VST_STEREO_MODULE);
    CVSTHostEffect effect;
    CreateEffect(effect, module);
    effect.SetSampleRate(44100);
    effect.SetBlockSize(256);
    effect.Resume();
    std::vector<std::vector<float>> in(4, std::vector<float>(256)), out(2, std::vector<float>(256, 5.0f));
    float* inputs[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    auto fill = [&](float magnitude)
    {
        for (auto& channel : in)
            for (size_t k = 0; k < channel.size(); ++k)
                channel[k] = k % 2 ? magnitude : -magnitude;
    };
    // Samples within 1e-10: the silence path hands the effect empty inputs, nothing comes out.
    fill(1e-10f);
    for (int block = 0; block < 3; ++block)
    {
        effect.ProcessReplacing(inputs, outputs, 256);
        for (const auto& channel : out)
            for (float s : channel)
                ASSERT_EQ(s, 0.0f);
    }
    // A quiet signal above the threshold is processed and comes through.
    fill(1e-6f);
    effect.ProcessReplacing(inputs, outputs, 256);
    double energy = 0;
    for (float s : out[0])
        energy += double(s) * s;
    EXPECT_GT(energy, 0.0);
}

TEST(VSTModules, InstancesAreIndependent)
{
    CVSTModule module;
    LoadModule(module, TARSK_VST_STEREO_MODULE);
    CVSTHostEffect first, second;
    CreateEffect(first, module);
    CreateEffect(second, module);
    const int32_t gain = first.FindParameter("Out Gain");
    ASSERT_GT(gain, 0);
    const float original = second.GetParameter(gain);
    first.SetParameter(gain, 0.0f);
    EXPECT_EQ(second.GetParameter(gain), original);

    const CAudioBuffer sine = MakeSine(1000, 0.5, 0.05, 44100, 2);
    CAudioBuffer silent = sine;
    std::fill(silent.samples.begin(), silent.samples.end(), 0.0f);
    CAudioBuffer outFirst, outSecond;
    CRenderReport report;
    ASSERT_TRUE(RenderOffline(first, sine, nullptr, 256, outFirst, report));
    ASSERT_TRUE(RenderOffline(second, silent, nullptr, 256, outSecond, report));
    EXPECT_GT(MeasureChannels(outFirst)[0].peak, 0.0);
    EXPECT_EQ(MeasureChannels(outSecond)[0].peak, 0.0);
    EXPECT_NE(first.GetChunk(), second.GetChunk());
}

// The chunks of both modules, at the defaults and with every parameter moved, byte for byte as stored (the
// state format must not drift when the code behind it changes). TARSK_WRITE_CHUNK_REFERENCE writes them
// again from the current code.
TEST(VSTModules, ChunksMatchTheStoredBytes)
{
    const bool write = std::getenv("TARSK_WRITE_CHUNK_REFERENCE") != nullptr;
    for (const CModuleCase& c : kModules)
    {
        CVSTModule module;
        LoadModule(module, c.path);
        CVSTHostEffect effect;
        CreateEffect(effect, module);
        for (int32_t state = 0; state < 2; ++state)
        {
            if (state == 1)
                SetEveryParameter(effect);
            for (bool isPreset : {false, true})
            {
                const std::vector<char> chunk = effect.GetChunk(isPreset);
                const std::string path = std::string(TARSK_TEST_DATA_DIR "/plugin/chunk-") +
                                         std::to_string(c.inputs) + (state ? "-edited" : "-default") +
                                         (isPreset ? "-program" : "-bank") + ".bin";
                if (write)
                {
                    std::ofstream(path, std::ios::binary).write(chunk.data(), std::streamsize(chunk.size()));
                    continue;
                }
                std::ifstream file(path, std::ios::binary);
                ASSERT_TRUE(file.good()) << path;
                const std::vector<char> stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
                EXPECT_EQ(chunk, stored) << path;
            }
        }
    }
}

TEST(VSTModules, HundredLoadProcessUnloadCyclesLeaveNoThreadBehind)
{
    const CAudioBuffer sine = MakeSine(440, 0.5, 0.02, 44100, 2);
    // One cycle first, so that threads a runtime starts once on first use (a sanitizer's, say) are
    // already there when the count is taken.
    int32_t threadsBefore = 0;
    for (int cycle = -1; cycle < 100; ++cycle)
    {
        if (cycle == 0)
            threadsBefore = CountModuleThreads();
        for (const auto& m : kModules)
        {
            CVSTModule module;
            LoadModule(module, m.path);
            CVSTHostEffect effect;
            CreateEffect(effect, module);
            CAudioBuffer output;
            CRenderReport report;
            ASSERT_TRUE(RenderOffline(effect, sine, nullptr, 256, output, report));
            effect.Close();
            module.Unload();
        }
    }
    EXPECT_EQ(CountModuleThreads(), threadsBefore);
}

// One figure line of the host's cycle mode:
// "cycle N  rss K KB  heap H B  threads T  files F  mapped M".
struct CCycleFigures
{
    int cycle = -1;
    long long residentKB = -1;
    long long heapBytes = -1;
    int threads = -1;
    int files = -1;
    int mapped = -1;
};

// The heap figure is the allocator's own count of bytes handed out and not freed (a sanitizer's allocator
// counts exactly too). Resident memory says nothing under a sanitizer, whose allocator keeps freed blocks
// and shadow memory resident.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kResidentMemoryIsMeaningful = false;
#else
constexpr bool kResidentMemoryIsMeaningful = true;
#endif
#else
constexpr bool kResidentMemoryIsMeaningful = true;
#endif

std::vector<CCycleFigures> ParseCycleFigures(const std::string& text)
{
    std::vector<CCycleFigures> figures;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        CCycleFigures f;
        char title[16] = {};
        if (std::sscanf(line.c_str(), "%15s %d rss %lld KB heap %lld B threads %d files %d mapped %d", title,
                        &f.cycle, &f.residentKB, &f.heapBytes, &f.threads, &f.files, &f.mapped) == 7)
            figures.push_back(f);
    }
    return figures;
}

// A host that unloads the module for good (plain dlclose, no RTLD_NODELETE), 200 times in one process,
// as it does when it scans plug-ins or closes sessions, without and with opening the editor in every
// cycle: every cycle must give back what it took, the module must really leave the process (a
// thread-local object with a destructor on the host's thread, say, keeps it mapped), and a closed
// editor keeps no connection or descriptor open. A sanitized build also reports, at the program's exit,
// any allocation of the module that nothing frees, and fails the program. The figures are printed for
// the record.
TEST(VSTModules, TwoHundredPlainUnloadCyclesLeaveNothingBehind)
{
    constexpr int kCycles = 200;
    constexpr int kWarmUp = 10;
    for (const bool editor : {false, true})
    {
        SCOPED_TRACE(editor ? "with the editor" : "without the editor");
        std::vector<std::string> arguments = {TARSK_VSTHOST_PROGRAM, TARSK_VST_STEREO_MODULE, "--cycles",
                                              std::to_string(kCycles), "--block", "512"};
        if (editor)
        {
            TARSK_REQUIRE_XVFB();
            arguments.push_back("--editor");
        }
        std::string text;
        const int status = RunProgram(arguments, text);
        ASSERT_EQ(status, 0) << text;
        const std::vector<CCycleFigures> figures = ParseCycleFigures(text);
        ASSERT_EQ(figures.size(), size_t(kCycles + 1)) << text;
        const CCycleFigures& before = figures.front();
        const CCycleFigures& settled = figures[kWarmUp];
        const CCycleFigures& last = figures.back();
        ASSERT_GT(before.residentKB, 0) << text;
        ASSERT_GE(before.heapBytes, 0) << text;
        const double heapPerCycle = double(last.heapBytes - settled.heapBytes) / (kCycles - kWarmUp);
        const double residentPerCycle = double(last.residentKB - settled.residentKB) * 1024.0 / (kCycles - kWarmUp);
        std::printf("unload cycles %s the editor: heap %lld B before, %lld B after cycle %d, %lld B after cycle "
                    "%d (%+.0f B a cycle); resident %+.0f B a cycle%s; threads %d, files %d before and after; "
                    "module mapped after %d of %d cycles\n",
                    editor ? "with" : "without", before.heapBytes, settled.heapBytes, kWarmUp, last.heapBytes, kCycles,
                    heapPerCycle, residentPerCycle, kResidentMemoryIsMeaningful ? "" : " (not meaningful here)",
                    before.threads, before.files,
                    int(std::count_if(figures.begin() + 1, figures.end(), [](const auto& f) { return f.mapped != 0; })),
                    kCycles);
        // Less than 1 KB a cycle once the process has settled. What is left is the dynamic loader's own: the
        // scope lists of the system libraries that keep themselves loaded (Xerces, ICU, GLib...), about
        // 100 B a cycle. Resident memory also counts the pages of the main heap those lists come to lie
        // on, which keeps growing by a little more than 1 KB a cycle for the first few hundred cycles of a
        // release build, then less; it is held to a wider bound.
        EXPECT_LT(heapPerCycle, 1024.0) << "heap in use from " << settled.heapBytes << " B after cycle " << kWarmUp
                                        << " to " << last.heapBytes << " B";
        if (kResidentMemoryIsMeaningful)
        {
            EXPECT_LT(residentPerCycle, 4096.0) << "resident memory from " << settled.residentKB << " KB after cycle "
                                                << kWarmUp << " to " << last.residentKB << " KB";
        }
        // Against the first cycle: a runtime may start a thread of its own once, on first use (a sanitizer's).
        const CCycleFigures& first = figures[1];
        EXPECT_LE(first.threads, before.threads + 1);
        EXPECT_EQ(first.files, before.files);
        for (size_t i = 1; i < figures.size(); ++i)
        {
            EXPECT_EQ(figures[i].threads, first.threads) << "after cycle " << figures[i].cycle;
            EXPECT_EQ(figures[i].files, first.files) << "after cycle " << figures[i].cycle;
            EXPECT_EQ(figures[i].mapped, 0) << "the module is still mapped after cycle " << figures[i].cycle;
        }
    }
}

// A host that quits without closing its plug-in, the editor open and the audio stopped for a while (so
// that the instance's own thread does its idle work), while its own exit handlers take their time: the
// plug-in's threads go on running while the process's exit handlers run, and nothing they use may be
// destroyed under them. A sanitized build fails the program at the first use of freed memory.
TEST(VSTModules, AHostQuittingWithAnOpenEditorEndsCleanly)
{
    TARSK_REQUIRE_XVFB();
    for (const auto& m : kModules)
    {
        SCOPED_TRACE(m.path);
        std::string text;
        const int status =
            RunProgram({TARSK_VSTHOST_PROGRAM, m.path, "--editor", "--idle", "2000", "--quit-open"}, text);
        EXPECT_EQ(status, 0) << text;
    }
}

// The static transfer curve with sharp knees, as the distortion core computes it from its break points:
// one half-wave from (xDown, yDown), (xUp, yUp) and yMax; inputs below zero use the negative half mirrored.
struct CHalfCurve
{
    double xDown, yDown, xUp, yUp, yMax;

    double operator()(double x) const
    {
        double xd = xDown, yd = yDown, xu = xUp, yu = yUp;
        if (xd > xu)
            std::swap(xd, xu), std::swap(yd, yu);
        const double lower = xd != 0 ? yd / xd : 1;
        const double middle = xu != xd ? (yu - yd) / (xu - xd) : 1;
        const double upper = xUp != 1 ? (yMax - yu) / (1 - xu) : middle;
        if (x >= xu)
            return yu + upper * (x - xu);
        if (x >= xd)
            return yd + middle * (x - xd);
        return lower * x;
    }
};

TEST(VSTModules, TheOfflineHostRendersASineThroughTheTransferCurve)
{
    const std::string folder = Tarsk::PluginTests::MakeTempFolder("curve");
    const std::string in = folder + "/in.wav", out = folder + "/out.wav";
    // Break points of both half-waves through normalized values: the positive ones span 0 to 1, the
    // negative ones -1 to 0. "Symmetric" off, so that the halves differ.
    const std::vector<std::pair<std::string, float>> settings = {
        {"X+ Down", 0.2f}, {"Y+ Down", 0.4f}, {"X+ Up", 0.6f},    {"Y+ Up", 0.7f},
        {"Y+ Max", 0.8f},  {"X- Down", 0.7f}, {"Y- Down", 0.9f},  {"X- Up", 0.3f},
        {"Y- Up", 0.5f},   {"Y- Max", 0.1f},  {"Symmetric", 0.0f}};
    std::vector<std::string> command = {TARSK_VSTHOST_PROGRAM,
                                        TARSK_VST_STEREO_MODULE,
                                        "--sine",
                                        "441:0.9:0.5",
                                        "--write-input",
                                        in,
                                        "--out",
                                        out,
                                        "--block",
                                        "300",
                                        "--meters"};
    for (const auto& s : settings)
    {
        command.push_back("--set");
        command.push_back(s.first + "=" + std::to_string(s.second));
    }
    std::string text;
    ASSERT_EQ(RunProgram(command, text), 0) << text;
    EXPECT_NE(text.find("render 22050 frames in 74 blocks of 300"), std::string::npos) << text;
    EXPECT_NE(text.find("set  45 X+ Down"), std::string::npos) << text;

    CAudioBuffer input, output;
    std::string error;
    ASSERT_TRUE(ReadSoundFile(in, input, &error)) << error;
    ASSERT_TRUE(ReadSoundFile(out, output, &error)) << error;
    ASSERT_EQ(output.channels, 2);
    ASSERT_EQ(output.frames, input.frames);

    // The values the normalized floats stand for.
    auto positive = [](float n) { return double(float(n)); };
    auto negative = [](float n) { return 1.0 - double(float(n)); };  // magnitude of n - 1
    const CHalfCurve upper{positive(0.2f), positive(0.4f), positive(0.6f), positive(0.7f), positive(0.8f)};
    const CHalfCurve lower{negative(0.7f), negative(0.9f), negative(0.3f), negative(0.5f), negative(0.1f)};
    // Every stage hands 32-bit floats to the next: about twenty roundings of at most 2^-24 relative,
    // plus the flat equalizer sections' coefficient rounding, stay far below 1e-5; a break point off by
    // even 1e-3 moves the output by more than that.
    const double tolerance = 1e-5;
    double worst = 0;
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < input.frames; ++i)
        {
            const double x = input.At(c, i);
            const double expected = x >= 0 ? upper(x) : -lower(-x);
            worst = std::max(worst, std::fabs(output.At(c, i) - expected));
            ASSERT_NEAR(output.At(c, i), expected, tolerance)
                << "channel " << c << " frame " << i << " input " << x;
        }
    RecordProperty("worst_error", std::to_string(worst));
}

TEST(VSTModules, ASteadyBlockOfTheRealEffectAllocatesNothing)
{
    for (const auto& m : kModules)
    {
        SCOPED_TRACE(m.path);
        CVSTModule module;
        LoadModule(module, m.path);
        CVSTHostEffect effect;
        CreateEffect(effect, module);
        // Every stage busy: oversampling, phase shift, a bent curve, both equalizers' analysis.
        for (const char* name : {"Oversample", "Shift Amount", "X+ Down", "Pre Analysis"})
        {
            const int32_t index = effect.FindParameter(name);
            ASSERT_GE(index, 0) << name;
            effect.SetParameter(index, 1.0f);
        }
        effect.SetSampleRate(48000);
        effect.SetBlockSize(512);
        effect.Resume();
        std::vector<std::vector<float>> in(size_t(m.inputs), std::vector<float>(512)),
            out(size_t(m.outputs), std::vector<float>(512));
        std::vector<float*> inputs, outputs;
        for (auto& channel : in)
        {
            for (size_t k = 0; k < channel.size(); ++k)
                channel[k] = float(0.5 * std::sin(0.05 * double(k)));
            inputs.push_back(channel.data());
        }
        for (auto& channel : out)
            outputs.push_back(channel.data());
        for (int block = 0; block < 8; ++block)
            effect.ProcessReplacing(inputs.data(), outputs.data(), 512);
        for (int block = 0; block < 4; ++block)
        {
            TarskTest::CAllocationCounter counter;
            effect.ProcessReplacing(inputs.data(), outputs.data(), 512);
            EXPECT_EQ(counter.GetCount(), 0) << "block " << block;
        }
        // The counter does see what the module allocates: a chunk is built on the heap.
        void* data = nullptr;
        TarskTest::CAllocationCounter counter;
        effect.Dispatch(effGetChunk, 0, 0, &data);
        EXPECT_GT(counter.GetCount(), 0);
    }
}

}  // namespace
