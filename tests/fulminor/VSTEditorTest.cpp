// The effect's editor as a host drives it: both real modules loaded with dlopen, the editor opened inside
// a window of the host's own X connection, idled, resized, closed and opened again.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <dirent.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/X11Windows.h"
#include "tools/VSTHostEffect.h"
#include "tools/VSTModule.h"
#include "tests/support/ScopedEnvironment.h"

using namespace Tarsk::Tools;

namespace
{

constexpr unsigned long kSentinel = 0xFF00FF;
// The size the factory default skin declares.
constexpr int kSkinWidth = 1200;
constexpr int kSkinHeight = 700;

int CountThreads()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// Open file descriptors of this process.
int CountDescriptors()
{
    int count = 0;
    if (DIR* descriptors = opendir("/proc/self/fd"))
    {
        while (const dirent* entry = readdir(descriptors))
            count += entry->d_name[0] != '.';
        closedir(descriptors);
    }
    return count - 1;  // the listing's own
}

const char* const kEditorModulePaths[] = {TARSK_VST_STEREO_MODULE, TARSK_VST_MONO_MODULE};

class VSTEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        m_home = Tarsk::PluginTests::MakeTempFolder("editorhome");
        m_environment.Set("HOME", m_home);
        m_environment.Set("XDG_CONFIG_HOME", m_home + "/.config");
        m_environment.Set("XDG_DATA_HOME", m_home + "/.local/share");
        // One connection for the whole program, as a host has it.
        static Display* display = XOpenDisplay(nullptr);
        m_display = display;
        ASSERT_NE(m_display, nullptr);
        m_host = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1300, 900, 0, 0, kSentinel);
        XMapWindow(m_display, m_host);
        XSync(m_display, False);
    }
    void TearDown() override
    {
        if (m_display)
        {
            XDestroyWindow(m_display, m_host);
            XSync(m_display, False);
        }
    }

    std::vector<Window> Children()
    {
        XSync(m_display, False);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;
        if (XQueryTree(m_display, m_host, &root, &parent, &children, &count))
            result.assign(children, children + count);
        if (children)
            XFree(children);
        return result;
    }

    // Idle calls until the child shows no sentinel pixel (bounded: a slow machine only waits longer).
    bool IdleUntilPainted(CVSTHostEffect& effect, Window child, int width, int height)
    {
        for (int attempt = 0; attempt < 400; ++attempt)
        {
            effect.Dispatch(effEditIdle);
            XSync(m_display, False);
            if (CountSentinelPixels(child, width, height) == 0)
                return true;
            usleep(5000);
        }
        return false;
    }

    // The window's pixels, row by row.
    std::vector<unsigned long> Capture(Window window, int width, int height)
    {
        XSync(m_display, False);
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(m_display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        pixels.reserve(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }

    // Idle calls until two pictures a few idles apart are the same: the editor has caught up with
    // every change. Answers the settled picture (empty when it never settled).
    std::vector<unsigned long> IdleUntilSettled(CVSTHostEffect& effect, Window child, int width, int height)
    {
        std::vector<unsigned long> previous;
        for (int attempt = 0; attempt < 200; ++attempt)
        {
            for (int i = 0; i < 3; ++i)
            {
                effect.Dispatch(effEditIdle);
                usleep(10000);
            }
            std::vector<unsigned long> current = Capture(child, width, height);
            if (!current.empty() && current == previous)
                return current;
            previous = std::move(current);
        }
        return {};
    }

    long CountSentinelPixels(Window window, int width, int height)
    {
        XImage* image = XGetImage(m_display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (!image)
            return -1;
        long count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                count += (XGetPixel(image, x, y) & 0xFFFFFF) == kSentinel;
        XDestroyImage(image);
        return count;
    }

    // A viewable top-level window of the screen with the title (the plug-in's boxes have their own
    // connection); 0 for none.
    Window FindTopLevel(const std::string& title) { return TarskTest::FindTopLevel(m_display, title); }

    // A picture of the window for a person to look at, when a picture folder is set.
    void SavePicture(Window window, int width, int height, const char* name)
    {
        TarskTest::SaveAreaPicture(m_display, window, 0, 0, width, height, name);
    }

    std::string m_home;
    TarskTest::CScopedEnvironment m_environment;
    Display* m_display = nullptr;
    Window m_host = 0;
};

TEST_F(VSTEditor, OpensPaintsClosesAndReopensInTheHostWindow)
{
    for (const char* path : kEditorModulePaths)
    {
        SCOPED_TRACE(path);
        CVSTModule module;
        std::string error;
        ASSERT_TRUE(module.Load(path, &error, true)) << error;
        CVSTHostEffect effect;
        ASSERT_TRUE(effect.Create(module.GetEntry(), &error)) << error;

        EXPECT_NE(effect.GetFlags() & effFlagsHasEditor, 0);
        char question[] = "hasCockosViewAsConfig";
        // Hosts read the answer's low 32 bits.
        EXPECT_EQ(uint32_t(effect.Dispatch(effCanDo, 0, 0, question)), 0xbeef0000u);

        ERect* rect = nullptr;
        ASSERT_EQ(effect.Dispatch(effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        const int width = rect->right - rect->left;
        const int height = rect->bottom - rect->top;
        // The size the factory default skin declares, known before anything opens.
        EXPECT_EQ(width, kSkinWidth);
        EXPECT_EQ(height, kSkinHeight);

        const int threadsBefore = CountThreads();
        const int descriptorsBefore = CountDescriptors();
        for (int cycle = 0; cycle < 50; ++cycle)
        {
            SCOPED_TRACE(cycle);
            ASSERT_EQ(effect.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(m_host)), 1);
            const std::vector<Window> children = Children();
            ASSERT_EQ(children.size(), 1u) << "exactly one child window of the editor";
            XWindowAttributes attributes{};
            ASSERT_TRUE(XGetWindowAttributes(m_display, children[0], &attributes));
            EXPECT_EQ(attributes.width, width);
            EXPECT_EQ(attributes.height, height);
            // Open, idled: every pixel of the editor is painted.
            XSetWindowBackground(m_display, m_host, kSentinel);
            XClearWindow(m_display, m_host);
            EXPECT_TRUE(IdleUntilPainted(effect, children[0], width, height));
            if (cycle == 0)
                SavePicture(children[0], width, height, path == kEditorModulePaths[0] ? "editor-stereo" : "editor-mono");

            // The host resizes its window (as after a size request); the editor keeps running.
            XResizeWindow(m_display, m_host, unsigned(1300 + cycle), unsigned(900 + cycle));
            for (int i = 0; i < 3; ++i)
                effect.Dispatch(effEditIdle);

            effect.Dispatch(effEditClose);
            effect.Dispatch(effEditIdle);  // a host may idle a closed editor: nothing happens
            EXPECT_TRUE(Children().empty()) << "the editor's window is gone after closing";
            // Its connection to the display and what its event loop waits on are closed with it.
            EXPECT_EQ(CountDescriptors(), descriptorsBefore);
        }
        // A null parent opens nothing.
        EXPECT_EQ(effect.Dispatch(effEditOpen, 0, 0, nullptr), 0);
        EXPECT_TRUE(Children().empty());
        // Closing stopped whatever an open started.
        EXPECT_EQ(CountThreads(), threadsBefore);
    }
}

TEST_F(VSTEditor, AHostParameterChangeShowsAndAReopenedEditorShowsTheSameSkinAndValues)
{
    for (const char* path : kEditorModulePaths)
    {
        SCOPED_TRACE(path);
        CVSTModule module;
        std::string error;
        ASSERT_TRUE(module.Load(path, &error, true)) << error;
        CVSTHostEffect effect;
        ASSERT_TRUE(effect.Create(module.GetEntry(), &error)) << error;

        ASSERT_EQ(effect.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(m_host)), 1);
        std::vector<Window> children = Children();
        ASSERT_EQ(children.size(), 1u);
        const std::vector<unsigned long> before = IdleUntilSettled(effect, children[0], kSkinWidth, kSkinHeight);
        ASSERT_FALSE(before.empty());

        // The input gain (parameter 1) to its top: its knob and value text change at the next idles.
        effect.SetParameter(1, 1.0f);
        const std::vector<unsigned long> after = IdleUntilSettled(effect, children[0], kSkinWidth, kSkinHeight);
        ASSERT_EQ(after.size(), before.size());
        long changed = 0;
        for (size_t i = 0; i < after.size(); ++i)
            changed += after[i] != before[i];
        EXPECT_GT(changed, 50) << "the host's change shows in the editor";
        SavePicture(children[0], kSkinWidth, kSkinHeight, path == kEditorModulePaths[0] ? "editor-gain-stereo" : "editor-gain-mono");

        effect.Dispatch(effEditClose);
        EXPECT_TRUE(Children().empty());
        ASSERT_EQ(effect.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(m_host)), 1);
        children = Children();
        ASSERT_EQ(children.size(), 1u);
        const std::vector<unsigned long> reopened = IdleUntilSettled(effect, children[0], kSkinWidth, kSkinHeight);
        EXPECT_TRUE(reopened == after) << "the same skin with the same values";
        effect.Dispatch(effEditClose);
    }
}

// With its analyser on and sound going through, an equaliser's graph shows the spectrum (pixels of its
// colour appear, wherever the skin puts the graph); with the analysers off, none do.
TEST_F(VSTEditor, AnAnalyserThatRunsDrawsItsSpectrum)
{
    for (const char* path : kEditorModulePaths)
    {
        SCOPED_TRACE(path);
        CVSTModule module;
        std::string error;
        ASSERT_TRUE(module.Load(path, &error, true)) << error;
        CVSTHostEffect effect;
        ASSERT_TRUE(effect.Create(module.GetEntry(), &error)) << error;
        constexpr int32_t kBlock = 512;
        effect.SetBlockSize(kBlock);
        effect.Resume();
        std::vector<std::vector<float>> inputs(size_t(effect.GetNumInputs()), std::vector<float>(kBlock));
        std::vector<std::vector<float>> outputs(size_t(effect.GetNumOutputs()), std::vector<float>(kBlock));
        std::vector<float*> in, out;
        for (auto& channel : inputs)
            in.push_back(channel.data());
        for (auto& channel : outputs)
            out.push_back(channel.data());
        double phase = 0;
        auto play = [&](int blocks) {
            for (int b = 0; b < blocks; ++b)
            {
                for (int32_t i = 0; i < kBlock; ++i, phase += 2 * 3.141592653589793 * 220.0 / effect.GetSampleRate())
                    for (auto& channel : inputs)
                        channel[size_t(i)] = float(0.3 * std::sin(phase) + 0.1 * std::sin(7 * phase));
                effect.ProcessReplacing(in.data(), out.data(), kBlock);
            }
        };
        // The spectra's fill colour of the factory skin.
        auto countSpectrumPixels = [&](const std::vector<unsigned long>& pixels) {
            long count = 0;
            for (unsigned long pixel : pixels)
                count += pixel == 0x27445C;
            return count;
        };

        ASSERT_EQ(effect.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(m_host)), 1);
        std::vector<Window> children = Children();
        ASSERT_EQ(children.size(), 1u);
        play(20);
        std::vector<unsigned long> pixels = IdleUntilSettled(effect, children[0], kSkinWidth, kSkinHeight);
        ASSERT_FALSE(pixels.empty());
        EXPECT_EQ(countSpectrumPixels(pixels), 0) << "no spectrum while the analysers are off";

        for (const char* analysis : {"Pre Analysis", "Post Analysis"})
        {
            const int32_t index = effect.FindParameter(analysis);
            ASSERT_GE(index, 0) << analysis;
            effect.SetParameter(index, 1.0f);
        }
        long shown = 0;
        for (int attempt = 0; attempt < 200 && shown < 2000; ++attempt)
        {
            play(2);
            effect.Dispatch(effEditIdle);
            usleep(10000);
            shown = countSpectrumPixels(Capture(children[0], kSkinWidth, kSkinHeight));
        }
        EXPECT_GE(shown, 2000) << "both spectra fill part of their graphs";
        SavePicture(children[0], kSkinWidth, kSkinHeight, path == kEditorModulePaths[0] ? "editor-spectra-stereo"
                                                                                        : "editor-spectra-mono");
        effect.Dispatch(effEditClose);
        effect.Suspend();
    }
}

// The transfer view draws the whole shaping: every setting that changes how an input level maps onto an output
// level moves the curve drawn, also while the host plays nothing. The curve is found by its colour in the
// factory skin, wherever the skin puts it.
TEST_F(VSTEditor, TheTransferViewFollowsEverySettingThatChangesTheShape)
{
    CVSTModule module;
    std::string error;
    ASSERT_TRUE(module.Load(kEditorModulePaths[0], &error, true)) << error;
    CVSTHostEffect effect;
    ASSERT_TRUE(effect.Create(module.GetEntry(), &error)) << error;
    ASSERT_EQ(effect.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(m_host)), 1);
    const std::vector<Window> children = Children();
    ASSERT_EQ(children.size(), 1u);
    auto curvePixels = [&] {
        const std::vector<unsigned long> pixels = Capture(children[0], kSkinWidth, kSkinHeight);
        std::vector<size_t> at;
        for (size_t i = 0; i < pixels.size(); ++i)
            if (pixels[i] == 0x60B8F0)
                at.push_back(i);
        return at;
    };
    // Silence goes through, as while a host plays, so that the displays follow at once.
    constexpr int32_t kBlock = 512;
    effect.SetBlockSize(kBlock);
    effect.Resume();
    std::vector<std::vector<float>> buffers(size_t(effect.GetNumInputs() + effect.GetNumOutputs()),
                                            std::vector<float>(kBlock));
    std::vector<float*> in, out;
    for (size_t i = 0; i < buffers.size(); ++i)
        (int32_t(i) < effect.GetNumInputs() ? in : out).push_back(buffers[i].data());
    // Idles until the curve's pixels meet the condition (bounded).
    auto idleUntil = [&](const std::function<bool(const std::vector<size_t>&)>& condition) {
        for (int attempt = 0; attempt < 600; ++attempt)
        {
            effect.ProcessReplacing(in.data(), out.data(), kBlock);
            effect.ProcessReplacing(in.data(), out.data(), kBlock);
            effect.Dispatch(effEditIdle);
            usleep(10000);
            if (condition(curvePixels()))
                return true;
        }
        return false;
    };
    auto set = [&](const char* name, float value) {
        const int32_t index = effect.FindParameter(name);
        EXPECT_GE(index, 0) << name;
        if (index >= 0)
            effect.SetParameter(index, value);
    };

    ASSERT_TRUE(IdleUntilPainted(effect, children[0], kSkinWidth, kSkinHeight));
    const std::vector<size_t> straight = curvePixels();
    ASSERT_GT(straight.size(), 100u) << "the transfer curve is drawn";
    // A bent curve with halves of their own, so that knees, halves and blends show (normalized values).
    set("Symmetric", 0.0f);
    set("X+ Up", 0.5f);
    set("Y+ Up", 0.8f);
    set("X- Up", 0.6f);
    set("Y- Up", 0.3f);
    ASSERT_TRUE(idleUntil([&](const std::vector<size_t>& at) { return at != straight; }));
    for (int i = 0; i < 10; ++i)
        effect.Dispatch(effEditIdle);
    const std::vector<size_t> bent = curvePixels();

    const struct
    {
        const char* name;
        float value;
    } settings[] = {{"Drive", 3.0f / 11},   {"X+ Down", 0.2f}, {"Y+ Down", 0.4f},   {"X+ Up", 0.3f},
                    {"Y+ Up", 0.6f},        {"Y+ Max", 0.9f},  {"X- Down", 0.8f},   {"Y- Down", 0.6f},
                    {"X- Up", 0.7f},        {"Y- Up", 0.4f},   {"Y- Max", 0.1f},    {"Symmetric", 1.0f},
                    {"Smooth", 0.8f},       {"Rectify", 1.0f}, {"Bit Depth", 1.0f / 31}, {"Shape Mix", 0.3f}};
    for (const auto& setting : settings)
    {
        SCOPED_TRACE(setting.name);
        const int32_t index = effect.FindParameter(setting.name);
        ASSERT_GE(index, 0);
        const float old = effect.GetParameter(index);
        effect.SetParameter(index, setting.value);
        EXPECT_TRUE(idleUntil([&](const std::vector<size_t>& at) { return at != bent; })) << "the curve stays";
        effect.SetParameter(index, old);
        ASSERT_TRUE(idleUntil([&](const std::vector<size_t>& at) { return at == bent; }));
    }
    effect.Dispatch(effEditClose);
    effect.Suspend();
}

// A state naming a missing skin, restored while the editor is open (from another thread, as a host loading a
// project in the background does, or from the host's own thread), returns at once; the editor's idle calls
// then show the notice as a box of its own, which goes with the editor.
TEST_F(VSTEditor, AStateNamingAMissingSkinReturnsAndItsNoticeShowsAtTheNextIdles)
{
    CVSTModule module;
    std::string error;
    ASSERT_TRUE(module.Load(kEditorModulePaths[0], &error, true)) << error;
    CVSTHostEffect effect;
    ASSERT_TRUE(effect.Create(module.GetEntry(), &error)) << error;
    ASSERT_EQ(effect.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(m_host)), 1);
    const std::vector<Window> children = Children();
    ASSERT_EQ(children.size(), 1u);
    ASSERT_TRUE(IdleUntilPainted(effect, children[0], kSkinWidth, kSkinHeight));

    const std::vector<char> saved = effect.GetChunk();
    const std::string state(saved.begin(), saved.end());
    const auto naming = [&](const char* file)
    {
        std::string text = state;
        const std::string global = "useDefault=\"1\"";
        const size_t at = text.find(global);
        if (at != std::string::npos)
            text.replace(at, global.size(), "useDefault=\"0\" skinFile=\"" + m_home + "/" + file + "\"");
        return text;
    };
    const auto idleUntil = [&](const std::function<bool()>& condition)
    {
        for (int attempt = 0; attempt < 2000; ++attempt)
        {
            if (condition())
                return true;
            effect.Dispatch(effEditIdle);
            usleep(5000);
        }
        return condition();
    };
    const char* const kNotice = "Skin Not Loaded";

    // From another thread while the host's thread goes on idling.
    const std::string fromWorker = naming("missing-worker.xml");
    ASSERT_NE(fromWorker, state);
    std::atomic<bool> restored{false};
    VstIntPtr accepted = 0;
    std::thread worker(
        [&]
        {
            accepted = effect.SetChunk(fromWorker.data(), int32_t(fromWorker.size()));
            restored.store(true);
        });
    const bool told = idleUntil([&] { return restored.load() && FindTopLevel(kNotice) != 0; });
    worker.join();
    EXPECT_EQ(accepted, 1);
    ASSERT_TRUE(told) << "the notice shows at the next idles";
    // Answered like any box: Return on it.
    const Window box = FindTopLevel(kNotice);
    TarskTest::SendKeyPress(m_display, box, XK_Return);
    EXPECT_TRUE(idleUntil([&] { return FindTopLevel(kNotice) == 0; })) << "Return answers it";

    // From the host's thread: the call returns with the notice still to show; closing the editor takes it.
    const std::string fromHost = naming("missing-host.xml");
    EXPECT_EQ(effect.SetChunk(fromHost.data(), int32_t(fromHost.size())), 1);
    ASSERT_TRUE(idleUntil([&] { return FindTopLevel(kNotice) != 0; }));
    effect.Dispatch(effEditClose);
    EXPECT_EQ(FindTopLevel(kNotice), 0u) << "no box outlives its editor";
}

TEST_F(VSTEditor, ClosingTheEffectWhileTheEditorIsOpenLeavesNoWindow)
{
    CVSTModule module;
    std::string error;
    ASSERT_TRUE(module.Load(kEditorModulePaths[0], &error, true)) << error;
    {
        CVSTHostEffect effect;
        ASSERT_TRUE(effect.Create(module.GetEntry(), &error)) << error;
        ASSERT_EQ(effect.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(m_host)), 1);
        effect.Dispatch(effEditIdle);
        EXPECT_EQ(Children().size(), 1u);
    }
    EXPECT_TRUE(Children().empty());
}

}  // namespace
