// Plug-ins nobody on this project wrote, hosted through the hosting API: Debian's VST 2.4 plug-ins (DPF,
// LSP, dragonfly) and a VST3 instrument built on DPF's own VST3 implementation. Each test skips where its
// plug-in is not installed (scripts/install-deps.sh installs them).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/MemDataObject.h"
#include "gui/x11/X11EventLoop.h"
#include "hosting/BufferMIDITarget.h"
#include "hosting/PluginEditorWindow.h"
#include "hosting/vst/VSTAudioProcessor.h"
#include "hosting/vst/VSTPluginAdapter.h"
#include "hosting/vst/VSTPluginPropertyValue.h"
#include "hosting/vst3/VST3AudioProcessor.h"
#include "hosting/vst3/VST3EditorAdapter.h"
#include "hosting/vst3/VST3PluginAdapter.h"
#include "hosting/vst3/VST3PluginPropertyValue.h"
#include "plugin/AudioInit.h"
#include "plugin/MIDIEvent.h"
#include "tests/hosting/StreamsHelper.h"
#include "tests/plugin-ui/OnScreenSupport.h"
#include "tests/support/XvfbServer.h"

// Xlib after GoogleTest and our own declarations.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
using namespace Tarsk;
using Audio::DSP::CProcessBlock;
using Audio::MIDI::CBufferMIDITarget;
using Audio::MIDI::CMIDIEvent;
using HostingTest::CChannels;

bool Installed(const std::string& path)
{
    return access(path.c_str(), R_OK) == 0;
}

#define TARSK_REQUIRE_INSTALLED(path)                                                     \
    do                                                                                    \
    {                                                                                     \
        if (!Installed(path))                                                             \
            GTEST_SKIP() << (path) << " is not installed (scripts/install-deps.sh)";      \
    } while (false)

#ifdef TARSK_DPF_PROBE_BUNDLE
const char* const kProbeBundle = TARSK_DPF_PROBE_BUNDLE;
#else
const char* const kProbeBundle = "/nonexistent/TarskDPFProbe.vst3";
#endif

// The probe's editor's colours (see tests/data/hosting/dpfprobe).
constexpr uint32_t kProbeGreen = 0x20C040;
constexpr uint32_t kProbeMagenta = 0xE010A0;

Audio::DSP::AudioInitSettings Settings(double sampleRate, int32_t blockSize, int32_t inputs, int32_t outputs)
{
    Audio::DSP::AudioInitSettings settings;
    settings.sampleRate = sampleRate;
    settings.maxBlockSize = blockSize;
    settings.inputCount = inputs;
    settings.outputCount = outputs;
    return settings;
}

void Process(Audio::Plugin::IAudioProcessor& processor, CChannels& inputs, CChannels& outputs, int32_t frames,
             CBufferMIDITarget* midi = nullptr)
{
    CProcessBlock block;
    block.inputs = &inputs.List();
    block.outputs = &outputs.List();
    block.framesCount = frames;
    block.midiInput = midi ? &midi->GetConstEvents() : nullptr;
    processor.Process(block);
}

// The fundamental of a periodic signal by autocorrelation, searched between the two frequencies.
double Fundamental(const std::vector<float>& signal, double sampleRate, double lowest, double highest)
{
    const int32_t minLag = int32_t(sampleRate / highest);
    const int32_t maxLag = int32_t(sampleRate / lowest);
    const int32_t length = int32_t(signal.size()) - maxLag;
    double best = -1.0;
    int32_t bestLag = 0;
    for (int32_t lag = minLag; lag <= maxLag && length > 0; ++lag)
    {
        double sum = 0.0, energy = 0.0;
        for (int32_t i = 0; i < length; ++i)
        {
            sum += double(signal[size_t(i)]) * signal[size_t(i + lag)];
            energy += double(signal[size_t(i + lag)]) * signal[size_t(i + lag)];
        }
        const double score = energy > 0.0 ? sum / std::sqrt(energy) : 0.0;
        if (score > best)
        {
            best = score;
            bestLag = lag;
        }
    }
    if (bestLag <= minLag || bestLag >= maxLag)
        return bestLag > 0 ? sampleRate / bestLag : 0.0;
    // The peak between samples, from its neighbours.
    auto at = [&](int32_t lag) {
        double sum = 0.0;
        for (int32_t i = 0; i < length; ++i)
            sum += double(signal[size_t(i)]) * signal[size_t(i + lag)];
        return sum;
    };
    const double left = at(bestLag - 1), middle = at(bestLag), right = at(bestLag + 1);
    const double denominator = left - 2.0 * middle + right;
    const double shift = denominator != 0.0 ? 0.5 * (left - right) / denominator : 0.0;
    return sampleRate / (bestLag + shift);
}

// ---- VST 2.4 plug-ins from Debian

// A synth created for 48 kHz plays in tune: it learns the rate while it is created, not only later.
TEST(ThirdPartyVST2, ASynthCreatedFor48kHzPlaysInTune)
{
    const std::string path = "/usr/lib/vst/Nekobi-vst.so";
    TARSK_REQUIRE_INSTALLED(path);
    Audio::VSTHost::CVSTPluginPropertyValue value;
    value.SetAudioInit(Settings(48000.0, 512, 0, 2));
    ASSERT_TRUE(value.LoadPlugin(path.c_str(), 0));
    Audio::Plugin::IAudioProcessor& processor = *value.GetAdapter()->GetProcessor();
    CChannels inputs(0, 512), outputs(2, 512);
    CBufferMIDITarget midi(4);
    midi.SendMIDIEvent(CMIDIEvent(0x90, 60, 100, 0.0));
    std::vector<float> played;
    for (int32_t block = 0; block < 24; ++block)
    {
        Process(processor, inputs, outputs, 512, block == 0 ? &midi : nullptr);
        const std::vector<float> left = outputs.Samples(0);
        played.insert(played.end(), left.begin(), left.end());
    }
    // Past the attack, a stretch of the held note.
    const std::vector<float> stretch(played.begin() + 2048, played.begin() + 2048 + 8192);
    const double pitch = Fundamental(stretch, 48000.0, 150.0, 400.0);
    EXPECT_NEAR(pitch, 261.63, 261.63 * 0.01) << "note 60 at 48 kHz";
}

// The limiter's check, in the child process: 0 when the bypassed output is the input delayed by the latency.
int CheckLimiterBypass(const std::string& path)
{
    Audio::VSTHost::CVSTPluginPropertyValue value;
    value.SetAudioInit(Settings(48000.0, 256, 2, 2));
    if (!value.LoadPlugin(path.c_str(), 0))
        return 10;
    Audio::Plugin::IAudioProcessor& processor = *value.GetAdapter()->GetProcessor();
    const int32_t loadLatency = processor.GetLatency();
    CChannels inputs(2, 256);
    CChannels outputs(2, 256);
    // A quiet ramp that the limiter leaves untouched, so that its output is its input delayed.
    std::vector<float> in;
    std::vector<float> out;
    float next = 0.0f;
    for (int32_t block = 0; block < 64; ++block)
    {
        if (block == 40)
            processor.SetBypass(true);
        std::vector<float> ramp(256);
        for (float& sample : ramp)
        {
            sample = 0.001f * std::sin(next);
            next += 0.01f;
        }
        inputs.Set(0, ramp);
        inputs.Set(1, ramp);
        Process(processor, inputs, outputs, 256);
        in.insert(in.end(), ramp.begin(), ramp.end());
        const std::vector<float> left = outputs.Samples(0);
        out.insert(out.end(), left.begin(), left.end());
    }
    const int32_t latency = processor.GetLatency();
    if (latency <= 0 || latency == loadLatency)
        return 11;
    // The bypassed blocks: exactly the input delayed by the latency.
    for (size_t t = 40 * 256; t < out.size(); ++t)
        if (out[t] != in[t - size_t(latency)])
            return 12;
    return 0;
}

// A limiter reports its latency only once it runs: bypassing it then delays the dry signal by the same
// amount, so the bypassed output continues the processed one in time. That plug-in keeps memory of its own
// library after it is closed; a child process keeps that out of this program's leak report.
TEST(ThirdPartyVST2, BypassOfALimiterThatReportsItsLatencyLateStaysAligned)
{
    const std::string path = "/usr/lib/vst/lsp-plugins/limiter-stereo.so";
    TARSK_REQUIRE_INSTALLED(path);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(CheckLimiterBypass(path)), ::testing::ExitedWithCode(0), "");
}

// A plug-in that Debian installs into /usr/lib/lxvst is loaded back from a stored document without any
// search path set.
TEST(ThirdPartyVST2, APluginFromTheLinuxVSTFolderIsRestored)
{
    const std::string path = "/usr/lib/lxvst/DragonflyRoomReverb-vst.so";
    TARSK_REQUIRE_INSTALLED(path);
    const char* saved = getenv("VST_PATH");
    const std::string savedPath = saved ? saved : "";
    unsetenv("VST_PATH");
    unsetenv("LXVST_PATH");
    Serialization::CMemDataObject document;
    {
        Audio::VSTHost::CVSTPluginPropertyValue value;
        ASSERT_TRUE(value.LoadPlugin(path.c_str(), 0));
        ASSERT_TRUE(value.Serialize(document));
    }
    Audio::VSTHost::CVSTPluginPropertyValue restored;
    EXPECT_TRUE(restored.DeSerialize(document));
    EXPECT_NE(restored.GetPlugin(), nullptr) << "Plug-In Missing";
    EXPECT_EQ(std::string(restored.GetPath()), path);
    if (saved)
        setenv("VST_PATH", savedPath.c_str(), 1);
}

// ---- A VST3 module of another maker's framework

class ThirdPartyVST3 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Installed(kProbeBundle))
            GTEST_SKIP() << "the DPF probe module was not built (Debian's dpf-source is not installed)";
        const Audio::VST3Host::VST3ClassList classes = Audio::VST3Host::CVST3PluginAdapter::ListPlugins(kProbeBundle);
        ASSERT_EQ(classes.size(), 1u);
        m_classId = classes[0].classId;
    }

    std::unique_ptr<Audio::VST3Host::CVST3PluginPropertyValue> Load(double sampleRate = 48000.0)
    {
        auto value = std::make_unique<Audio::VST3Host::CVST3PluginPropertyValue>();
        value->SetAudioInit(Settings(sampleRate, 256, 2, 2));
        EXPECT_TRUE(value->LoadPlugin(kProbeBundle, m_classId));
        return value;
    }

    // The controller's parameter of that title (the probe's own, and those DPF adds, such as its read-only
    // "Sample Rate"); its id, or -1.
    static int64_t ParamId(Audio::VST3Host::CVST3PluginAdapter& adapter, const char* title)
    {
        Steinberg::Vst::IEditController* controller = adapter.GetController();
        for (int32_t i = 0; i < controller->getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info{};
            if (controller->getParameterInfo(i, info) == Steinberg::kResultOk &&
                Audio::VST3Host::UTF16ToUTF8(info.title) == title)
                return info.id;
        }
        return -1;
    }
    // The controller's plain value of the parameter of that title.
    static double PlainValue(Audio::VST3Host::CVST3PluginAdapter& adapter, const char* title)
    {
        Steinberg::Vst::IEditController* controller = adapter.GetController();
        const int64_t id = ParamId(adapter, title);
        if (id < 0)
            return -1.0;
        const auto param = Steinberg::Vst::ParamID(id);
        return controller->normalizedParamToPlain(param, controller->getParamNormalized(param));
    }

    Steinberg::FUID m_classId;
};

// What the processor reports as output parameters reaches the edit controller and the host's side: the
// probe's sample rate and its held notes.
TEST_F(ThirdPartyVST3, OutputParametersReachTheControllerAndTheHost)
{
    auto value = Load(48000.0);
    Audio::VST3Host::CVST3PluginAdapter& adapter = *value->GetAdapter();
    Audio::VST3Host::CVST3AudioProcessor& processor = adapter.GetVST3Processor();
    EXPECT_NE(PlainValue(adapter, "Sample Rate"), 48000.0) << "nothing processed yet";
    EXPECT_NE(PlainValue(adapter, "Probe Rate"), 48000.0);
    CChannels inputs(2, 256), outputs(2, 256);
    CBufferMIDITarget midi(4);
    midi.SendMIDIEvent(CMIDIEvent(0x90, 60, 100, 0.0));
    midi.SendMIDIEvent(CMIDIEvent(0x90, 64, 100, 3.0));
    Process(processor, inputs, outputs, 256, &midi);
    processor.DeliverOutputValues();
    // DPF's own read-only parameters and the probe's output parameters.
    EXPECT_NEAR(PlainValue(adapter, "Sample Rate"), 48000.0, 1.0);
    EXPECT_NEAR(PlainValue(adapter, "Probe Rate"), 48000.0, 1.0);
    EXPECT_NEAR(PlainValue(adapter, "Held Notes"), 2.0, 1e-3);
    Audio::VST3Host::CVST3HostParamsAdapter& params = processor.GetParamsAdapter();
    const int32_t held = params.IndexOf(Steinberg::Vst::ParamID(ParamId(adapter, "Held Notes")));
    ASSERT_GE(held, 0);
    EXPECT_NEAR(params.GetMirrorValue(held), 2.0 / 128.0, 1e-6);

    // The last value of each block counts; nothing is delivered twice.
    midi.Clear();
    midi.SendMIDIEvent(CMIDIEvent(0x80, 60, 0, 0.0));
    Process(processor, inputs, outputs, 256, &midi);
    processor.DeliverOutputValues();
    EXPECT_NEAR(PlainValue(adapter, "Held Notes"), 1.0, 1e-3);
}

// A note released with a note-on of velocity 0 while the plug-in is bypassed is released once bypass ends.
TEST_F(ThirdPartyVST3, ANoteReleasedByVelocityZeroDuringBypassDoesNotHang)
{
    auto value = Load(48000.0);
    Audio::VST3Host::CVST3AudioProcessor& processor = value->GetAdapter()->GetVST3Processor();
    ASSERT_LT(processor.GetBypassParamIndex(), 0) << "bypassed by the host's own path";
    CChannels inputs(2, 64), outputs(2, 64);
    CBufferMIDITarget midi(4);
    midi.SendMIDIEvent(CMIDIEvent(0x90, 60, 100, 0.0));
    Process(processor, inputs, outputs, 64, &midi);
    EXPECT_EQ(outputs.Samples(0).back(), 0.125f) << "one note held";

    processor.SetBypass(true);
    midi.Clear();
    midi.SendMIDIEvent(CMIDIEvent(0x90, 60, 0, 5.0));
    Process(processor, inputs, outputs, 64, &midi);
    processor.SetBypass(false);
    Process(processor, inputs, outputs, 64);
    EXPECT_EQ(outputs.Samples(0).back(), 0.0f) << "the note still sounds";
}

// The pedal lifted, and channel-mode messages sent, while the probe is bypassed by the host reach it once the
// bypass ends (as controllers it maps to its parameters): nothing they ended keeps sounding.
TEST_F(ThirdPartyVST3, ThePedalAndChannelModeMessagesDuringBypassReachTheProbeAfterIt)
{
    struct Case
    {
        const char* what;
        std::vector<CMIDIEvent> played;
        std::vector<CMIDIEvent> whileBypassed;
        float heldBefore, heldAfter;
    };
    const Case cases[] = {
        {"all notes off", {{0x90, 60, 100, 0.0}, {0x90, 64, 100, 1.0}}, {{0xB0, 123, 0, 2.0}}, 2.0f, 0.0f},
        {"all sound off ends what the pedal holds",
         {{0xB0, 64, 127, 0.0}, {0x90, 60, 100, 1.0}, {0x80, 60, 0, 2.0}},
         {{0xB0, 120, 0, 3.0}},
         1.0f,
         0.0f},
        {"the pedal lifts", {{0xB0, 64, 127, 0.0}, {0x90, 60, 100, 1.0}, {0x80, 60, 0, 2.0}}, {{0xB0, 64, 0, 3.0}}, 1.0f, 0.0f},
        {"reset all controllers", {{0xB0, 64, 127, 0.0}, {0x90, 62, 100, 1.0}, {0x80, 62, 0, 2.0}}, {{0xB0, 121, 0, 3.0}}, 1.0f, 0.0f},
        {"another controller stays behind", {{0x90, 60, 100, 0.0}}, {{0xB0, 7, 20, 3.0}}, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto value = Load(48000.0);
        Audio::VST3Host::CVST3AudioProcessor& processor = value->GetAdapter()->GetVST3Processor();
        ASSERT_LT(processor.GetBypassParamIndex(), 0) << "bypassed by the host's own path";
        CChannels inputs(2, 64), outputs(2, 64);
        CBufferMIDITarget midi(8);
        for (const CMIDIEvent& event : c.played)
            midi.SendMIDIEvent(event);
        Process(processor, inputs, outputs, 64, &midi);
        EXPECT_EQ(outputs.Samples(0).back(), 0.125f * c.heldBefore);

        processor.SetBypass(true);
        midi.Clear();
        for (const CMIDIEvent& event : c.whileBypassed)
            midi.SendMIDIEvent(event);
        Process(processor, inputs, outputs, 64, &midi);
        processor.SetBypass(false);
        Process(processor, inputs, outputs, 64);
        EXPECT_EQ(outputs.Samples(0).back(), 0.125f * c.heldAfter);
    }
}

// The pixel of a window at (x, y), as on the screen.
uint32_t PixelAt(Display* display, Window window, int x, int y)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0xFFFFFFFF;
    const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return pixel;
}

// The plug-in's editor opens in the editor window with what it draws itself, follows its own resize and
// leaves nothing registered with the run loop once closed. Its timers and its X connection are served by
// the toolkit's event loop through the run loop that the frame offers under its published id.
TEST_F(ThirdPartyVST3, TheEditorOpensDrawsResizesAndClosesInTheEditorWindow)
{
    TARSK_REQUIRE_XVFB();
    GUI::CX11EventLoop& loop = GUI::CX11EventLoop::Get();
    ASSERT_TRUE(loop.OpenDisplay());
    auto value = Load(48000.0);
    Audio::VST3Host::CVST3PluginAdapter& adapter = *value->GetAdapter();
    Audio::VST3Host::CVST3EditorAdapter* editor = adapter.GetEditorAdapter();
    ASSERT_NE(editor, nullptr);
    void* runLoop = nullptr;
    ASSERT_EQ(editor->queryInterface(Steinberg::Linux::IRunLoop::iid.bytes, &runLoop), Steinberg::kResultOk)
        << "the product's frames offer the run loop";
    static_cast<Steinberg::Linux::IRunLoop*>(runLoop)->release();

    {
        Audio::PluginHost::CPluginEditorWindow window;
        window.SetTitlePrefix("Probe - ");
        ASSERT_TRUE(window.SetEditor(editor, &adapter.GetProductInfo(), nullptr)) << "the editor refused to open";
        EXPECT_EQ(editor->GetSize(), Core::C2DSize(320, 200));
        EXPECT_GT(editor->GetRunLoopRegistrationCount(), 0) << "the view's timer and descriptor";
        Display* display = loop.GetDisplay();
        const Window parent = Window(reinterpret_cast<uintptr_t>(editor->GetParent()));
        ASSERT_NE(parent, 0u);
        EXPECT_TRUE(PluginUITest::PumpUntil([&] {
            return PixelAt(display, parent, 10, 10) == kProbeGreen && PixelAt(display, parent, 60, 60) == kProbeMagenta;
        })) << std::hex << PixelAt(display, parent, 10, 10);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, parent, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        PluginUITest::SaveScreen("vst3_dpf_probe_editor", std::max(0, x - 20), std::max(0, y - 40), 440, 320);

        // The plug-in grows its view after its first idle calls; the window follows.
        EXPECT_TRUE(PluginUITest::PumpUntil([&] { return editor->GetSize() == Core::C2DSize(400, 260); }))
            << editor->GetSize().width << " x " << editor->GetSize().height;
        EXPECT_TRUE(PluginUITest::PumpUntil([&] { return window.GetClientSize() == Core::C2DSize(400, 260); }));
        EXPECT_TRUE(PluginUITest::PumpUntil([&] { return PixelAt(display, parent, 380, 240) == kProbeGreen; }));
        PluginUITest::SaveScreen("vst3_dpf_probe_editor_resized", std::max(0, x - 20), std::max(0, y - 40), 440,
                                 320);
        window.Destroy();
    }
    EXPECT_EQ(editor->GetRunLoopRegistrationCount(), 0);
    PluginUITest::Pump(5);
}

}  // namespace
